// Creating the edit clips of an edit dropped on a track, once the drop has finished.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine { class Edit; class EditClip; class Track; }

//==============================================================================
/** One clip to create: what it plays and where it goes. */
struct NewClipInfo
{
    juce::String name;
    int type = 0;                                           // the clip type (3 for an edit)
    quorvelle_engine::ProjectItemID source;                 // the edit the clip plays
    double startTime = 0.0, endTime = 0.0;                  // seconds
    juce::Array<quorvelle_engine::ProjectItemID> selectedTracks;

    /** "New Audio Clip", "New MIDI Clip", "New Edit Clip", "New Step Clip" or
        "New Marker" for the types 1 to 5; empty for any other.
    */
    static juce::String getNameForType (int type);
};

//==============================================================================
/** Posted by a drop of edits on a track: when the message thread delivers it, one edit
    clip is made on the track for each dropped edit.

    For a source edit open in a tab it first offers to save that edit when it has not
    been saved, and takes the audio tracks selected in that tab; when any were selected,
    a menu asks whether the new clips play all their source's tracks or only those. The
    first edit clip placed on an edit whose audio tracks hold nothing yet offers to take
    over its source's tempo. Edits from another project and empty edits are skipped and
    named together in one error bubble.

    The track is held weakly: a track deleted before the message arrives, or while the
    menu is up, makes the callback do nothing more.
*/
class NewClipsCallback  : public juce::CallbackMessage
{
public:
    explicit NewClipsCallback (quorvelle_engine::Track&);
    ~NewClipsCallback() override;

    void messageCallback() override;

    /** Offers to give the edit's first tempo the tempo of the clip's source edit, when
        both are known and they differ; the change can be undone.
    */
    static void matchTempo (quorvelle_engine::Edit&, quorvelle_engine::EditClip&);

    juce::WeakReference<quorvelle_engine::Track> track;
    juce::OwnedArray<NewClipInfo> clips;

private:
    JUCE_DECLARE_NON_COPYABLE (NewClipsCallback)
};
