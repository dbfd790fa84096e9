// The "Add to Library" dialog: writes the loop region of an audio clip's source (or a
// rendered file) as a tagged WAV loop into the user loop folder and adds it to the loop
// library.
#pragma once

#include "LibraryManager.h"
#include "TagManager.h"

#include <ui/MiscComponents.h>
#include <ui/properties/CustomPropertyComp.h>
#include <ui/widgets/StandardDialogueBox.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

/** Names the loop and chooses its tags. On OK the source's samples from the loop's in
    marker to its out marker are written, with acid metadata and the loop information
    (tags included) under "quorvelle loop info", as a new WAV file in the user loop folder
    (or over the loop file itself when the source is a writable WAV loop of the library
    and the user chooses "Update"), and the file is added to the loop library with the
    chosen tags. The file is written beside its final place and renamed over it once
    every write has succeeded, so a failed write leaves any old loop as it was.

    The dialog is its own job: OK stops every transport and runs it under the progress
    overlay, then deletes the dialog. Cancel deletes it at once and writes nothing.
*/
class AddToLibraryDialogue  : public OkCancelDialogBox,
                              public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    /** The clip may be null (a rendered file): the result file then names the source. The
        result file receives the written loop and is left alone when nothing was written.
    */
    AddToLibraryDialogue (juce::File& resultFile, quorvelle_engine::AudioClipBase* clip);
    ~AddToLibraryDialogue() override;

    /** Makes a dialog for the file and clip and runs it modally; returns when it has gone
        (a run that ends without OK or Cancel, by Escape say, deletes it like Cancel).
    */
    static void run (juce::File& resultFile, quorvelle_engine::AudioClipBase* clip);

    void closeButtonPressed() override;
    void okPressed() override;

    /** "Name": a different name always writes a new file. "Add Tag": the typed text
        (trimmed) becomes a new tag, selected at once.
    */
    void setProperty (const juce::String& caption, const juce::var& value) override;

    /** "Name" reads as the loop's name, "Add Tag" as empty text. */
    juce::var getProperty (const juce::String& caption) override;

    /** Reads the source and writes the loop; then adds it to the library on the message
        thread. Runs on the thread of the progress overlay.
    */
    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return progress; }

    /** The metadata the loop file is written with: the source's own, then the acid
        values and the loop information of the new file (markers 0 and -1, the tags).
    */
    static juce::StringPairArray createLoopMetadata (const juce::StringPairArray& sourceMetadata,
                                                     const quorvelle_engine::LoopInfo& clipLoopInfo,
                                                     const quorvelle_engine::AudioFileInfo& sourceInfo,
                                                     const juce::StringArray& tags);

    juce::File& resultFile;
    quorvelle_engine::AudioClipBase::Ptr clip;
    juce::SharedResourcePointer<LibraryManager> libraryManager;
    juce::SharedResourcePointer<LoopLibrary> loopLibrary;
    TagManager tagManager;
    TagComponent<TagManager> tagComponent { tagManager };
    juce::StringArray tags;
    juce::String loopName;
    bool createNewFile = true;
    std::atomic<float> progress { 0.0f };
    juce::File sourceFile, destinationFile;

    /** The clip's loop information, copied on the message thread before the job runs. */
    quorvelle_engine::LoopInfo clipLoopInfo;

private:
    juce::ReferenceCountedObjectPtr<CustomPropertyComp> tagsRowComp;

    bool writeLoopFile (juce::AudioFormatReader&, const juce::StringPairArray& metadata);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddToLibraryDialogue)
};

/** Runs the dialog for the clip; when it wrote a loop, the clip plays the new file from
    its start (unless it plays a comp made from its source), as one undoable step.
    Message thread.
*/
void showAddToLibraryDialog (quorvelle_engine::AudioClipBase& clip);
