// The previews of one edit window's side panels, played, stopped and restarted together.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** What a component that plays a preview offers the preview set of its edit window. */
class FilePreviewSetCallback
{
public:
    virtual ~FilePreviewSetCallback() = default;

    /** Plays the component's current preview from its start; nothing while the
        component is not showing.
    */
    virtual void startPreview() = 0;

    /** Stops the component's preview. */
    virtual void stopPreview() = 0;

    /** True while the component's preview player plays. */
    virtual bool isPreviewPlaying() = 0;
};

//==============================================================================
/** Every preview of an edit window's side panels (the file list's and the search
    pane's), so that they can be played, stopped and restarted as one. Selecting the
    set shows its preview controls. Message thread only.
*/
class FilePreviewSet  : public quorvelle_engine::Selectable
{
public:
    explicit FilePreviewSet (quorvelle_engine::Edit&);
    ~FilePreviewSet() override;

    juce::String getSelectableDescription() override;

    /** A previewing component registers once, in its constructor. */
    void addCallback (FilePreviewSetCallback*);

    /** Removes the first registration of the component (its destructor calls this). */
    void removeCallback (FilePreviewSetCallback*);

    /** Stops every registered preview, then starts each again, in registration order. */
    void playAll();

    /** Stops every registered preview. */
    void stopAll();

    /** Restarts the previews that are playing, together and from their start; calls
        made while it runs (from the previews it restarts) return at once.
    */
    void retriggerPlayingPreviews();

    /** The library names of the user setting "libraryOrder" (default "loop preset
        plugin"), split at every single white-space character, so that runs of white
        space give empty names; an empty stored text gives an empty list.
    */
    static juce::StringArray getLibraryOrder();

    quorvelle_engine::Edit& edit;
    juce::Array<FilePreviewSetCallback*> callbacks;

private:
    bool retriggering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePreviewSet)
};
