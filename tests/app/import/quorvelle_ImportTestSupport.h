#pragma once

// The fixture of the import tests: a listed project in a temporary folder, an edit of
// it, and sample files (WAV, MIDI, damaged) written where a test wants them.

#include "../quorvelle_AppTestSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include "quorvelle_TestEdits.h"

namespace quorvelle_app_test
{
    class ImportTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            manager = quorvelle_engine::ProjectManager::getInstance();
            manager->loadList();
            project = createListedProject (*manager, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
            outside = temp.folder.getChildFile ("outside");
            outside.createDirectory();
        }

        void TearDown() override
        {
            // Bubbles and checks posted by an import arrive here, not in a later test.
            auto delivered = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([delivered] { *delivered = true; });
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return *delivered; }));

            edit.reset();
            project = nullptr;
            manager->loadList();
            AppTest::TearDown();
        }

        /** An edit of the project with the given number of audio tracks. */
        quorvelle_engine::Edit& makeEdit (int numAudioTracks)
        {
            edit = quorvelle_engine::Edit::createNewEdit (project->createNewEdit()->getID());
            auto audio = edit->getTracksOfType<quorvelle_engine::AudioTrack>();

            for (int i = audio.size(); --i >= numAudioTracks;)
                edit->deleteTrack (audio[i]);

            edit->ensureNumberOfAudioTracks (numAudioTracks);
            return *edit;
        }

        /** A readable stereo WAV file of the given length. */
        static juce::File writeWave (const juce::File& f, double seconds = 1.0, int seed = 1)
        {
            quorvelle_test::WaveFileFormat format;
            format.seconds = seconds;
            f.getParentDirectory().createDirectory();
            quorvelle_test::getGeneratedWaveFile (seed, format).copyFileTo (f);
            return f;
        }

        static juce::File writeMidi (const juce::File& f)
        {
            juce::MidiMessageSequence seq;
            seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            seq.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (960);
            midi.addTrack (seq);
            f.getParentDirectory().createDirectory();
            f.deleteFile();
            juce::FileOutputStream out (f);
            midi.writeTo (out);
            return f;
        }

        /** The first half of a readable WAV file. */
        static juce::File writeTruncatedWave (const juce::File& f)
        {
            juce::MemoryBlock data;
            writeWave (f, 2.0).loadFileAsData (data);
            f.replaceWithData (data.getData(), data.getSize() / 2);
            return f;
        }

        int numItems() const   { return project->getNumProjectItems(); }

        quorvelle_engine::ProjectManager* manager = nullptr;
        quorvelle_engine::Project::Ptr project;
        std::unique_ptr<quorvelle_engine::Edit> edit;
        juce::File outside;
    };
}
