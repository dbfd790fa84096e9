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
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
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

    ProjectItem::Ptr importFileIntoProject (Project& project, const juce::File& file, bool offerLocalCopy, bool& alreadyAsked)
    {
        // A drop asks about files of removable or network drives at most once.
        const bool ask = offerLocalCopy && ! alreadyAsked
                           && Import::isRemovableOrNetworkVolumeType (Import::getVolumeTypeName (file));
        alreadyAsked = alreadyAsked || ask;
        bool copyFiles = false;
        return Import::importFileIntoProject (project, file, ask, copyFiles);
    }

    static double getAudioLength (const juce::File& f)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (AudioFileFormatManager::getInstance()->createReaderFor (f));

        if (reader == nullptr || reader->sampleRate <= 0)
            return 0.0;

        return (double) reader->lengthInSamples / reader->sampleRate;
    }

    juce::Array<Clip*> importDroppedFiles (EditViewState& viewState, const juce::StringArray& paths,
                                           bool askPlacement, int mode, bool noAlt)
    {
        juce::ignoreUnused (noAlt);
        juce::Array<Clip*> made;
        auto& edit = viewState.edit;
        auto project = edit.getProject();

        juce::Array<juce::File> files;

        for (auto& p : paths)
        {
            const juce::File f (p);

            if (const auto problem = findProblem (f); problem.isNotEmpty())
                reportProblem (f, problem);
            else
                files.add (f);
        }

        if (files.isEmpty() || project == nullptr)
            return made;

        if (! askPlacement && files.size() > 1)
        {
            const bool oneTrack = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                                   TRANS("Add multiple files"),
                                                                   TRANS("Do you want to add multiple files to one track or to separate tracks?"),
                                                                   TRANS("One track"), TRANS("Separate tracks"), nullptr);
            mode = oneTrack ? 0 : 1;
        }

        Track::Ptr insertTrack;
        double time = 0.0;
        viewState.chooseInsertPoint (insertTrack, time, false, false);

        auto allTracks = edit.getAllTracks (true);
        int position = insertTrack != nullptr ? allTracks.indexOf (insertTrack.get()) : allTracks.size();
        edit.restartUndoTransactionTimer();

        bool alreadyAsked = false;
        double t = juce::jmax (0.0, time);

        for (auto& f : files)
        {
            auto item = importFileIntoProject (*project, f, true, alreadyAsked);

            if (item == nullptr)
                continue;

            if (isMidiFile (f))
            {
                if (auto* c = importMidiFileAsClips (edit, f, item->getID(), t, 0.0, {}, juce::jmax (0, position), false))
                {
                    made.add (c);

                    if (mode == 0)
                        t = c->getEndTime();
                }
            }
            else if (auto* track = edit.findOrAppendAudioTrack (juce::jmax (0, position)))
            {
                const double length = getAudioLength (f);

                if (auto* c = insertNewClipWithNewID (*track, f.getFileNameWithoutExtension(), TrackItem::Type::wave,
                                                      item->getID(), false, false, t, length, 0.0, {}))
                {
                    made.add (c);

                    if (mode == 0)
                        t = c->getEndTime();
                }

                position = edit.getAllTracks (true).indexOf (track);
            }

            if (mode == 1)
                ++position;
        }

        return made;
    }
}
