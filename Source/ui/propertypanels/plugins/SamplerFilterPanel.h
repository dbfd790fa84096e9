// The sampler's panel: its editor of the list of sounds, pasting clips onto the sampler,
// and importing audio files as new sounds.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

#include "CircularKnob.h"
#include "RangeSelectionComp.h"
#include "RootNoteComp.h"
#include "SamplerKeyboardComp.h"
#include "SamplerWaveformComp.h"

#include <ui/widgets/StandardButton.h>

namespace quorvelle_engine { class SamplerFilter; }

class FramedComponent;

/** Imports an audio file into the project of the sampler's edit and appends it as a new
    sound covering the whole file. False, silently, for a missing file, a folder or an
    edit without a project, or when the copy question is cancelled; a file that cannot
    be read, or one too large to be held in memory, gives a warning box; a full sampler a
    bubble over the feedback component. The sampler's sounds are unchanged on failure.
*/
bool importFileIntoSampler (quorvelle_engine::SamplerFilter&, const juce::File&, juce::Component* feedback);

/** The largest file importFileIntoSampler takes: the sampler decodes whole excerpts
    into memory.
*/
constexpr juce::int64 maxSamplerFileBytes = (juce::int64) 1 << 31;

//==============================================================================
class SamplerFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Adds the clipboard's copied clips and project items as sounds of the first selected
        sampler; without any, the base's paste.
    */
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    /** Adds the sounds of the CLIPSET elements among the entries; true when any held a CLIP. */
    static bool pasteClipSets (quorvelle_engine::SamplerFilter&, const juce::OwnedArray<juce::XmlElement>& entries);
};

//==============================================================================
/** The sampler editor: the list of sounds with "Add", "Remove" and "Rename", a keyboard
    with markers of the selected sound's key range and root key (the other sounds'
    ranges drawn faintly above it), the selected sound's waveform, gain and pan knobs
    and "Ignore release" switch, and an information text; audio files dropped on it
    become new sounds.
*/
class SamplerComponent  : public PropertyComp,
                          public juce::ListBoxModel,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::FileDragAndDropTarget
{
public:
    SamplerComponent (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~SamplerComponent() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override     { return true; }
    void filesDropped (const juce::StringArray&, int x, int y) override;

    void refresh() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Selects a row, follows the selected sound in the controls. */
    void updateControls();

    /** The list's selected row: the sound the markers, knobs and waveform work on. */
    int getSelectedSoundIndex() const               { return getSelectedRow(); }

    /** The x of the centre of a key's 1/128 slot of the keyboard, in this editor's space. */
    int getKeyPosition (int key) const;

    /** A sound's keys as the sampler plays them: each limited to 0 .. 127 and the range
        in order, also for keys that a damaged edit stored otherwise. An index without a
        sound reads as key 0.
    */
    struct SoundKeys { int low = 0, high = 0, root = 0; };
    static SoundKeys getSoundKeys (const quorvelle_engine::SamplerFilter&, int index);

    /** The information text for the selected row (the help text for an empty sampler). */
    juce::String getInfoText() const;

    juce::ListBox& getList() noexcept               { return list; }
    StandardButton& getAddButton() noexcept         { return addButton; }
    StandardButton& getRemoveButton() noexcept      { return removeButton; }
    StandardButton& getRenameButton() noexcept      { return renameButton; }
    StandardButton& getIgnoreReleaseButton() noexcept { return ignoreReleaseButton; }
    VolKnob& getVolumeKnob() noexcept               { return volumeKnob; }
    PanKnob& getPanKnob() noexcept                  { return panKnob; }
    SamplerWaveformComp& getWaveform() noexcept     { return waveform; }
    SamplerKeyboardComp& getKeyboard() noexcept     { return keyboard; }
    RangeSelectionComp& getRangeMarker() noexcept   { return rangeMarker; }
    RootNoteComp& getRootMarker() noexcept          { return rootMarker; }

    /** The name of a key with its octave (C4 for 60 at the usual middle-C octave); empty
        outside 0 .. 127.
    */
    static juce::String getKeyName (int key);

    /** The list of sounds. Audio files dragged onto it from the application's own lists
        (a file list drag) become new sounds; it glows while such a drag is over it.
    */
    class SampleListBox  : public juce::ListBox,
                           public juce::DragAndDropTarget
    {
    public:
        explicit SampleListBox (SamplerComponent&);

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;

        /** Imports every dragged audio file (a path that is not empty and whose file has
            a sample rate), in order; a file that fails does not stop the others.
        */
        void itemDropped (const SourceDetails&) override;
        void paintOverChildren (juce::Graphics&) override;

        bool isDragOver() const noexcept    { return dragOver; }

    private:
        SamplerComponent& editor;
        bool dragOver = false;
    };

    SampleListBox& getSampleList() noexcept         { return list; }

private:
    int getSelectedRow() const;

    SampleListBox list { *this };
    std::unique_ptr<FramedComponent> frame;
    quorvelle_engine::SamplerFilter* const sampler;
    SamplerKeyboardComp keyboard;
    RangeSelectionComp rangeMarker;
    RootNoteComp rootMarker;
    StandardButton addButton, removeButton, renameButton;
    VolKnob volumeKnob;
    PanKnob panKnob;
    SamplerWaveformComp waveform;
    StandardButton ignoreReleaseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerComponent)
};
