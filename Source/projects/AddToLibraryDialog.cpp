// The "Add to Library" dialog and its job.

#include "AddToLibraryDialog.h"

#include <misc/UIInteraction.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/settings/LoopSettingsPanel.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // These texts name the rows in the constructor and are matched again in getProperty and
    // setProperty, so both sides must use the same constants.
    const char* const nameRow = "Name";
    const char* const libraryTagsRow = "Tags";
    const char* const newTagRow = "Add Tag";

    // Captions are compared with the translated label, not with the plain constant, so a row is
    // still recognised when the interface is in another language.
    bool isCaptionOf (const juce::String& caption, const char* label)    { return caption == translateLabel (PropertyID (label)); }

    /** True when the clip plays a file made from its source (its current comp) that can be
        read: the clip then keeps playing that file after its audio went to the library.
    */
    bool usesGeneratedSource (AudioClipBase& clip)
    {
        // A clip of another kind fails the cast and gives false. A sample rate above zero serves
        // as the test that the file could be read.
        auto* wave = dynamic_cast<WaveAudioClip*> (&clip);
        return wave != nullptr && wave->isCurrentTakeComp() && AudioFile (wave->getOriginalFile()).getInfo().sampleRate > 0.0;
    }

    /** The first LOOP of the library whose path is that text, or an invalid tree. */
    juce::ValueTree findLoop (LoopLibrary& library, const juce::String& path)
    {
        // The path has to match exactly, letter case included. Callers test the returned tree with
        // isValid to tell a loop of the library from any other file.
        if (! library.state.isValid())
            return {};

        for (const auto& child : library.state)
            if (child.hasType (ModelIds::LOOP) && child[ModelIds::path].toString() == path)
                return child;

        return {};
    }

    /** "Name.wav" in the folder, or "Name (2).wav", "Name (3).wav" ... when it exists. */
    juce::File findNewLoopFile (const juce::File& folder, const juce::String& name)
    {
        // Numbering starts at 2: with "Beat.wav" and "Beat (2).wav" present the result is "Beat
        // (3).wav". The file is not created here, so the name is only known to be free at this
        // moment.
        auto file = folder.getChildFile (name + ".wav");

        for (int n = 2; file.exists(); ++n)
            file = folder.getChildFile (name + " (" + juce::String (n) + ").wav");

        return file;
    }

    juce::AudioFormat* findWavFormat()
    {
        // The probe is there for its extension and need not exist. The first format in the list
        // that accepts it wins; null comes back when there is no manager or no match.
        const juce::File probe ("/loop.wav");

        if (auto* manager = AudioFileFormatManager::getInstance())
            for (auto* format : manager->formatList)
                if (format != nullptr && format->canHandleFile (probe))
                    return format;

        return nullptr;
    }
}

//==============================================================================
AddToLibraryDialogue::AddToLibraryDialogue (juce::File& result, AudioClipBase* c)
    : OkCancelDialogBox (TRANS("Add to Library"), 24, 17, 26, TRANS("Cancel"), TRANS("OK")),
      ThreadPoolJobWithProgress (TRANS("Add to Library")),
      resultFile (result), clip (c)
{
    CRASH_TRACER;
    setName (TRANS("Add to Library"));

    // Without a clip the result file plays two parts: it names the source now and receives the
    // written loop at the end of runJob.
    const auto sourcePath = clip != nullptr ? clip->getOriginalFile().getFullPathName() : resultFile.getFullPathName();
    juce::StringArray initialTags;

    if (auto entry = findLoop (*loopLibrary, sourcePath); entry.isValid())
    {
        const juce::File source (sourcePath);
        // Only a writable WAV file that is already in the library can be updated in place. For any
        // other source createNewFile stays true, and okPressed does not offer the update.
        createNewFile = ! source.hasWriteAccess() || ! source.getFileExtension().equalsIgnoreCase (".wav");
        loopName = source.getFileNameWithoutExtension();
        initialTags = getTagsFromTree (entry);
    }
    else
    {
        initialTags = getTagsForFile (juce::File (sourcePath));
    }

    for (auto& tag : initialTags)
    {
        tagManager.updateTags();

        // A tag the file carries but the manager does not list is entered as a new one first, so
        // that it is known by the time the selection is made after the loop.
        if (! tagManager.availableTags.contains (tag))
        {
            tagManager.newTags.addIfNotAlreadyThere (tag.trim());
            tagManager.tagsDirty = true;
            tagManager.sendChangeMessage();
        }
    }

    tagManager.selectTags (initialTags);
    tagComponent.content->updateTags();

    auto& set = *internalSelectable->propertySet;
    set.addProperty (new StringPropertyComp (PropertyID (nameRow), TRANS("The name for the loop"), set.selection,
                                             false, false, 4.0f),
                     0, 0, 24, 1);
    // The member keeps its own reference to this row beside the one the property set may hold, so
    // the destructor can still reach the row and detach the tag component from it.
    tagsRowComp = new CustomPropertyComp (PropertyID (libraryTagsRow), TRANS("Existing tags in the library to add"), set.selection);
    tagsRowComp->setContentComponent (&tagComponent);
    set.addProperty (tagsRowComp.get(), 0, 1, 24, 12);
    set.addProperty (new StringPropertyComp (PropertyID (newTagRow), TRANS("Type in a new tag to add and press enter"),
                                             set.selection, false, false, 4.0f),
                     0, 14, 24, 1);
    createButtons();
}

AddToLibraryDialogue::~AddToLibraryDialogue()
{
    // Cancel deletes the dialog while its modal loop is still running, so the modal state is ended
    // here. After OK it has already ended and this is skipped. Passing false also counts a dialog
    // that has another modal window in front of it.
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);

    // The row lets go of the tag component before the component goes.
    if (tagsRowComp != nullptr)
        tagsRowComp->setContentComponent (nullptr);
}

juce::var AddToLibraryDialogue::getProperty (const juce::String& caption)
{
    if (isCaptionOf (caption, nameRow))
        return loopName;

    return juce::String();
}

void AddToLibraryDialogue::setProperty (const juce::String& caption, const juce::var& value)
{
    const auto text = value.toString();

    if (isCaptionOf (caption, nameRow))
    {
        // Writing back the same text changes nothing. A real change sets the flag for good: going
        // from "Beat" to "Beat 2" and back to "Beat" still writes a new file.
        if (text != loopName)
        {
            loopName = text;
            createNewFile = true;
        }
    }
    else if (isCaptionOf (caption, newTagRow))
    {
        // Blanks alone name no tag.
        if (text.trim().isEmpty())
            return;

        tagManager.addNewTag (text);
        tagComponent.content->updateTags();
        tagComponent.resized();
        refreshDialogPropertyComps (getContentComponent());
    }
}

void AddToLibraryDialogue::run (juce::File& file, AudioClipBase* c)
{
    // OK and Cancel delete the dialog themselves, which clears the safe pointer. If it is still
    // set after the modal loop, the run ended another way and the dialog is deleted here, so it is
    // not deleted twice.
    juce::Component::SafePointer<AddToLibraryDialogue> dialog (new AddToLibraryDialogue (file, c));
    dialog->runModal();

    if (dialog != nullptr)
        delete dialog.getComponent();
}

void AddToLibraryDialogue::closeButtonPressed()
{
    delete this;
}

void AddToLibraryDialogue::okPressed()
{
    CRASH_TRACER;
    const auto legalName = juce::File::createLegalFileName (loopName);

    if (legalName.isEmpty())
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Error"), TRANS("You must enter a file name"));
        return;
    }

    // From here to the copy of the loop information, all that runJob needs is gathered into
    // members, so the job has no need to read the clip or the tag controls.
    tagManager.updateTags();
    tags = tagManager.selectedTags;

    sourceFile = clip != nullptr ? clip->getOriginalFile() : resultFile;
    const auto userFolder = LoopSettingsPanel::getUserLoopFolder (true);
    bool update = false;

    // Only the answer 1 overwrites the source. Any other answer leaves update false and leads to a
    // new file in the user folder.
    if (! createNewFile)
        update = showYesNoCancelBoxAsync (TRANS("Update loop"), TRANS("Do you want to update this loop or create a new one?"),
                                          TRANS("Update"), TRANS("Create new"), {}) == 1;

    destinationFile = update ? sourceFile : findNewLoopFile (userFolder, legalName);

    if (clip != nullptr)
        clipLoopInfo = clip->loopInfo;

    // The window gives up its modal state and disappears before the progress overlay runs, but the
    // object has to live on, because it is the job itself.
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);

    for (auto* transport : TransportControl::getAllActiveTransports())
        transport->stop (false, true, true, false);

    // The job works on this object's members, so the delete comes after the call. Nothing may
    // touch a member after it; run sees the deletion through its safe pointer.
    runTaskWithProgressBar (nullptr, *this);
    delete this;
}

//==============================================================================
juce::StringPairArray AddToLibraryDialogue::createLoopMetadata (const juce::StringPairArray& sourceMetadata,
                                                                const LoopInfo& loop, const AudioFileInfo& sourceInfo,
                                                                const juce::StringArray& loopTags)
{
    // Starts from the source's own values. Each set below replaces an entry with the same key, and
    // the remaining entries are carried over.
    auto metadata = sourceMetadata;
    const int rootNote = loop.getRootNote();

    metadata.set ("acid one shot", "0");
    // A root note of -1 means that none is known. The file then says "0" here, while the note
    // itself is still written as -1.
    metadata.set ("acid root set", rootNote == -1 ? "0" : "1");
    metadata.set ("acid stretch", "1");
    metadata.set ("acid disk based", "0");
    metadata.set ("acid root note", juce::String (rootNote));
    metadata.set ("acid beats", juce::String (loop.getNumBeats()));
    metadata.set ("acid denominator", juce::String (loop.getDenominator()));
    metadata.set ("acid numerator", juce::String (loop.getNumerator()));
    // The loop information gives beats per second and the acid value is per minute: 2 beats per
    // second is written as 120.
    metadata.set ("acid tempo", juce::String (loop.getBeatsPerSecond (sourceInfo) * 60.0));

    // The new file is the loop: its markers cover all of it, and it carries the tags.
    LoopInfo stored (loop);
    // The markers of the clip count samples in the old source and would point to the wrong place
    // in a file that holds just the loop. An out marker of -1 stands for the end of the file, as
    // writeLoopFile also reads it.
    stored.setInt64 (ModelIds::inMarker, 0);
    stored.setInt64 (ModelIds::outMarker, -1);

    {
        // The old tags are removed first, so the file ends up with the chosen tags and not a
        // mixture of both. Removing a child that is not there does nothing.
        const LoopInfo::ScopedLock sl (stored.getLock());
        auto state = stored.getState();
        state.removeChild (state.getChildWithName (ModelIds::TAGS), nullptr);
    }

    for (auto& tag : loopTags)
        stored.addTag (tag);

    // The framework's WAV writer keeps loop information only under its own key, which is
    // where the loop library reads the tags back from.
    if (auto xml = stored.getState().createXml())
        metadata.set (juce::WavAudioFormat::tracktionLoopInfo, xml->toString (juce::XmlElement::TextFormat().singleLine()));

    return metadata;
}

bool AddToLibraryDialogue::writeLoopFile (juce::AudioFormatReader& reader, const juce::StringPairArray& metadata)
{
    CRASH_TRACER;
    // An in marker of 1000 and an out marker of -1 in a source of 44100 samples select samples
    // 1000 to 44099, which is 43100 samples. The end itself is not included.
    const juce::int64 start = clipLoopInfo.getInMarker();
    const juce::int64 out = clipLoopInfo.getOutMarker();
    const juce::int64 end = out < 0 ? reader.lengthInSamples : out;
    const auto numChannels = (int) reader.numChannels;

    // Written beside its place and renamed over it only once complete, so that a failed
    // write never leaves a damaged loop where the old one was.
    juce::TemporaryFile temp (destinationFile, 0);

    {
        // The writer lives in an inner scope so that it is gone before the rename. On an early
        // return it is destroyed before the temporary file, which then deletes what was written so
        // far.
        AudioFileWriter writer (AudioFile (temp.getFile()), findWavFormat(), numChannels, reader.sampleRate,
                                (int) reader.bitsPerSample, metadata, 0);

        if (! writer.isOpen())
            return false;

        constexpr int blockSize = 65536;
        juce::AudioBuffer<float> block (juce::jmax (1, numChannels), blockSize);

        for (juce::int64 pos = start; pos < end;)
        {
            // A region of 150000 samples is copied as 65536, 65536 and 18928, and the progress
            // after the first block is about 0.44.
            const auto num = (int) juce::jmin ((juce::int64) blockSize, end - pos);

            if (! reader.read (&block, 0, num, pos, true, true) || ! writer.appendBuffer (block, num))
                return false;

            pos += num;
            progress = (float) (pos - start) / (float) juce::jmax ((juce::int64) 1, end - start);
        }

        // Closing is checked too, since a write can still fail while the file is being finished.
        // Only after that may the file replace an old loop.
        if (writer.close().failed())
            return false;
    }

    // The manager is told to release the destination before the file is replaced and to look for
    // changes afterwards. When updating, the destination is the very file the loop was read from.
    if (auto* manager = AudioFileManager::getInstance())
        manager->releaseFile (AudioFile (destinationFile));

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    if (auto* manager = AudioFileManager::getInstance())
        manager->checkFileForChangesAsync (AudioFile (destinationFile));

    return true;
}

juce::ThreadPoolJob::JobStatus AddToLibraryDialogue::runJob()
{
    CRASH_TRACER;
    const auto info = AudioFile (sourceFile).getInfo();
    auto reader = createReaderForFile (sourceFile);

    // A source no format reads gives no loop, silently.
    if (reader == nullptr)
        return jobHasFinished;

    const auto metadata = createLoopMetadata (reader->metadataValues, clipLoopInfo, info, tags);

    if (! writeLoopFile (*reader, metadata))
    {
        // The message is queued for the message thread, as this is the job's thread. The lambda
        // captures nothing, because the dialog may be deleted before it runs.
        juce::MessageManager::callAsync ([]
        {
            UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Unable to add Loop"),
                                           TRANS("There was a problem creating the loop, ensure you have write access "
                                                 "to your User Loops Path and try again"));
        });

        return jobHasFinished;
    }

    const auto written = destinationFile;
    const auto loopTags = tags;

    // The file has to be in the library before its tags are set: the second call finds the entry
    // by its path, and there is none until this one has run.
    callBlocking ([this, written] { loopLibrary->addLoopFile (written); });

    if (! loopTags.isEmpty())
    {
        callBlocking ([this, written, loopTags]
        {
            auto entry = findLoop (*loopLibrary, written.getFullPathName());
            setTagsProperty (entry, loopTags);
        });
    }

    // Set only on success, as the last step. Every failure above returns before it, and
    // showAddToLibraryDialog recognises a written loop by this file.
    resultFile = written;
    return jobHasFinished;
}

//==============================================================================
void showAddToLibraryDialog (AudioClipBase& clip)
{
    CRASH_TRACER;
    // Keeps the clip alive while the dialog runs, even if something else lets go of it meanwhile.
    // The code below still uses it.
    AudioClipBase::Ptr held (&clip);
    juce::File result;

    AddToLibraryDialogue::run (result, &clip);

    // The result starts as an empty file name, which does not exist, so a cancelled or failed run
    // leaves here without touching the clip or the undo history.
    if (! result.existsAsFile())
        return;

    auto& undoManager = clip.edit.getUndoManager();
    undoManager.beginNewTransaction (TRANS("Add to Library"));

    if (! usesGeneratedSource (clip)
         && ! clip.getOriginalFile().getFullPathName().equalsIgnoreCase (result.getFullPathName()))
    {
        // Reached only when the clip's file really changes. After an update in place the paths
        // agree and the clip already names the right file.
        clip.setSourceFile (result, true);

        // An edit outside any project has no item to name the file: the clip then names
        // the file itself.
        if (clip.getOriginalFile() != result)
            clip.setSourceItemFile (result);
    }

    LoopInfo loop (clip.loopInfo);
    loop.setInt64 (ModelIds::inMarker, 0);
    loop.setInt64 (ModelIds::outMarker, -1);
    clip.setLoopInfo (loop);

    // The new file starts with the loop.
    if (! clip.autoTempo.get())
        clip.setPosition (clip.getStartTime(), clip.getLength(), 0.0);

    // Closes the step, so that the next edit does not join it and undo takes back the changes
    // above together.
    undoManager.beginNewTransaction();
    SelectionManager::refreshSelectionsContaining (&clip);
}
