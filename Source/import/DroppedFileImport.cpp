// Bringing files dropped on an edit into its project and onto its tracks as clips.
#include "DroppedFileImport.h"

#include "Import.h"

#include "../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileChecks.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace DroppedFileImport
{
    void reportProblem (const juce::File& f, const juce::String& problem)
    {
        showBubbleMessageError (TRANS("Can't add the file") + " \"" + f.getFileName() + "\": " + problem);
    }

    bool isMidiFile (const juce::File& f)
    {
        return f.hasFileExtension ("mid;midi;rmi;rmid");
    }

    static juce::String findMidiProblem (const juce::File& f)
    {
        juce::FileInputStream in (f);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() == 0)
            return TRANS("it is not a readable MIDI file");

        return {};
    }

    static juce::String findAudioProblem (const juce::File& f)
    {
        auto* formats = AudioFileFormatManager::getInstance();
        std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (f));

        if (reader == nullptr)
            return TRANS("it is not an audio file this program can read");

        if (reader->lengthInSamples <= 0)
            return TRANS("it holds no audio");

        // Headers can claim more samples than the file holds: a file cut short in copying
        // still opens (its readers deliver only the frames that are there). All the frames
        // its header claims must be there.
        if (auto* format = formats->findReadableFormatForFile (f))
        {
            juce::int64 framesClaimed = 0;

            if (auto checked = AudioFileChecks::createReader (*format, f, nullptr, &framesClaimed))
                if (framesClaimed > checked->lengthInSamples)
                    return TRANS("it is truncated");
        }

        return {};
    }

    juce::String findProblem (const juce::File& f)
    {
        if (! f.existsAsFile())
            return TRANS("it does not exist");

        if (f.getSize() == 0)
            return TRANS("it is empty");

        return isMidiFile (f) ? findMidiProblem (f) : findAudioProblem (f);
    }

    juce::Array<Clip*> importDroppedFiles (EditViewState& viewState, const juce::StringArray& paths,
                                           bool silent, int multiFilePlacement, bool movePlayheadToEnd)
    {
        CRASH_TRACER;
        auto& edit = viewState.edit;
        auto project = edit.getProject();

        juce::Array<juce::File> usable;

        for (auto& p : paths)
        {
            const juce::File f (p);

            if (const auto problem = findProblem (f); problem.isNotEmpty())
                reportProblem (f, problem);
            else
                usable.add (f);
        }

        if (project == nullptr || usable.isEmpty())
            return {};

        // The files come in as any list of files does: each one from outside the project
        // brings the question whether to copy it into the project folder (MIDI files
        // excepted). Cancel there drops the whole drop: nothing is placed in the edit.
        Import::ResultList items;

        if (! Import::importFiles (*project, usable, items, true) || items.isEmpty())
            return {};

        // The items go through the edit's paste as a copy of them would, so the paste
        // lays the files out, asks about broadcast-wave time stamps and MIDI tempo maps
        // when not silent, and closes the whole drop as one undo step.
        edit.restartUndoTransactionTimer();
        return Import::pasteItemsIntoEdit (viewState, items, silent, true, multiFilePlacement, movePlayheadToEnd);
    }
}
