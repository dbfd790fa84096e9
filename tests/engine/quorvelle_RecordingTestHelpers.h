#pragma once

// Shared by the recording tests: a project of its own, an edit that belongs to it, and the
// signal the tests feed into the inputs.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputRecording.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

namespace quorvelle_test
{

/** A new project "Song" in the folder, loaded into the project list. */
inline quorvelle_engine::Project::Ptr createSongProject (const juce::File& parentFolder)
{
    using namespace quorvelle_engine;
    auto* pm = ProjectManager::getInstance();
    pm->loadList();
    const auto folder = parentFolder.getChildFile ("Song");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Song.quorvelle");

    if (! file.create())
        return {};

    {
        Project::Ptr p (new Project (file));
        p->createNewProjectId();
        p->setProjectProperty ("name", "Song");

        if (! p->save())
            return {};
    }

    return pm->loadProject (file, false, pm->getActiveProjectsNode(), -1);
}

/** The value a test feeds as sample g of an input: a ramp of 65536 steps between -0.25
    and 0.25, each of which a 24-bit file stores and gives back exactly.
*/
inline float rampValue (juce::int64 g)
{
    return (float) ((int) (g % 65536) - 32768) / 131072.0f;
}

/** The ramp step a value stands for. */
inline int rampStep (float v)
{
    return juce::roundToInt (v * 131072.0f) + 32768;
}

/** Recording through blocks driven by hand (512 samples at 44100 Hz): an edit of a
    project of its own with the master volume off, and a disk that never runs out.
*/
struct ProjectRecordingTest  : public PlaybackTest
{
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    void SetUp() override
    {
        using namespace quorvelle_engine;
        PlaybackTest::SetUp();
        DiskSpaceCheckTask::freeSpaceReader() = [] (const juce::File&) { return (juce::int64) 1 << 40; };

        project = createSongProject (temp.folder);
        ASSERT_NE (project, nullptr);
        auto item = project->createNewEdit();
        ASSERT_NE (item, nullptr);
        editName = item->getName();

        startDevices (false, blockSize);
        edit = Edit::createNewEdit (item->getID());
        edit->getMasterVolumeFilter()->setEnabled (false);
    }

    void TearDown() override
    {
        using namespace quorvelle_engine;
        edit.reset();
        manager.reset();
        DiskSpaceCheckTask::freeSpaceReader() = [] (const juce::File& f) { return f.getParentDirectory().getBytesFreeOnVolume(); };
        ProjectManager::getInstance()->loadList();
        PlaybackTest::TearDown();
    }

    quorvelle_engine::AudioTrack& track (int i)   { return *edit->getTracksOfType<quorvelle_engine::AudioTrack>()[i]; }

    /** Runs blocks through the callback, the first input carrying the values (the second
        their negation); the last block's outputs are kept in `outputs`, and every block's
        first output channel is appended to `played`.
    */
    void feedBlocks (int count, std::function<float (juce::int64)> value = rampValue)
    {
        std::vector<float> in1 (blockSize), in2 (blockSize);
        outputs.assign (2, std::vector<float> (blockSize));

        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                in1[(size_t) i] = value (fed + i);
                in2[(size_t) i] = -in1[(size_t) i];
            }

            const float* ins[] = { in1.data(), in2.data() };
            float* outs[] = { outputs[0].data(), outputs[1].data() };
            manager->currentLoad = 0.0;
            manager->audioDeviceIOCallback (ins, 2, outs, 2, blockSize);
            played.insert (played.end(), outputs[0].begin(), outputs[0].end());
            fed += blockSize;
        }
    }

    /** Every channel of a WAV file; empty when it cannot be read. */
    static juce::AudioBuffer<float> readAllChannels (const juce::File& f)
    {
        auto stream = f.createInputStream();

        if (stream == nullptr)   // no such file
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (stream.release(), true));

        if (r == nullptr)
            return {};

        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        return b;
    }

    /** The samples of a file's first channel. */
    static std::vector<float> readFile (const juce::File& f)
    {
        const auto b = readAllChannels (f);

        if (b.getNumChannels() == 0 || b.getNumSamples() == 0)
            return {};

        return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
    }

    /** The number of whole blocks of pre-roll before a record start: 0.2 s in blocks. */
    static int preRollBlocks()      { return (int) (0.2 / (blockSize / sampleRate)); }

    juce::File recordedFolder() const   { return project->getDirectoryForMedia (quorvelle_engine::ProjectItem::recorded); }

    ScopedTempFolder temp;
    quorvelle_engine::Project::Ptr project;
    juce::String editName;
    juce::int64 fed = 0;
    std::vector<std::vector<float>> outputs;
    std::vector<float> played;
};

/** Stands in for the screen's clip class: notes what the selection asks it to keep on
    screen (register it for clips with a SelectableClass::ClassInstance).
*/
struct ClipsKeptOnScreen  : public quorvelle_engine::SelectableClass
{
    juce::String getDescriptionOfSelectedGroup (const quorvelle_engine::SelectableList&) override   { return "clips"; }

    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList& items) override
    {
        for (auto* s : items)
            keptOnScreen.add (s);
    }

    juce::Array<quorvelle_engine::Selectable*> keptOnScreen;
};

} // namespace quorvelle_test
