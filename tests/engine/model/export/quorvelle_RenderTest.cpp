#include "quorvelle_AudioNodeTestNodes.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include "quorvelle_TestEdits.h"

#include <sys/stat.h>
#include <thread>

using namespace quorvelle_engine;
using quorvelle_test::NoiseSourceNode;

namespace
{
    constexpr double renderSeconds = 0.5;

    /** A mix of noise sources, some with MIDI. */
    std::unique_ptr<AudioNode> createNoiseGraph (int numSources = 6)
    {
        auto mixer = std::make_unique<MixerAudioNode> (true, true);

        for (int i = 0; i < numSources; ++i)
            mixer->addInput (new NoiseSourceNode (100 + i, 2, i == 0));

        return mixer;
    }

    /** The sum of the sources of createNoiseGraph at one sample. */
    float expectedNoiseSum (int channel, juce::int64 frame, int numSources = 6)
    {
        double sum = 0.0;

        for (int i = 0; i < numSources; ++i)
            sum += NoiseSourceNode::valueAt (100 + i, channel, frame);

        return (float) sum;
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& f)
    {
        return AudioFileFormatManager::getInstance()->createReaderFor (f);
    }

    juce::AudioBuffer<float> readAll (const juce::File& f, double* rate = nullptr)
    {
        auto r = openReader (f);

        if (r == nullptr)
            return {};

        if (rate != nullptr)
            *rate = r->sampleRate;

        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        return b;
    }

    class RenderTest  : public quorvelle_test::AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            dest = temp.folder.getChildFile ("out.wav");
        }

        void TearDown() override
        {
            quorvelle_test::TestCallouts::get().numCpus = 4;
            MultiCPU::updateNumCPUs();
            UserSettings::getInstance().setValue ("compCrossfadeMs", 20);
            AudioClipTestBase::TearDown();
        }

        Renderer::Parameters makeParams (juce::AudioFormat* format, const juce::File& file)
        {
            Renderer::Parameters p (*edit);
            p.audioFormat = format;
            p.destFile = file;
            p.time = { 0.0, renderSeconds };
            p.bitDepth = 24;
            p.blockSize = 256;
            return p;
        }

        /** Renders every track of the edit to a 32-bit float WAV file at the given rate
            and reads it back; empty, with a failure added, when the render failed.
        */
        juce::AudioBuffer<float> renderAllTracks (double rate, bool useMasterPlugins = false)
        {
            auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
            p.sampleRate = rate;
            p.bitDepth = 32;
            p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);
            p.useMasterPlugins = useMasterPlugins;

            bool completed = false;
            juce::String error;
            Renderer::render ("Rendering", p, &error, &completed);

            if (! completed)
            {
                ADD_FAILURE() << "the render failed: " << error;
                return {};
            }

            return readAll (dest);
        }

        /** Renders a graph of noise sources through a render task. */
        bool renderNoise (const Renderer::Parameters& p, juce::String* error = nullptr)
        {
            Renderer::RenderTask task ("Render", p, createNoiseGraph());

            while (task.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain) {}

            if (error != nullptr)
                *error = task.getErrorMessage();

            EXPECT_EQ (task.getCurrentTaskProgress(), task.hasCompleted() ? 1.0f : task.getCurrentTaskProgress());
            return task.hasCompleted();
        }

        /** Bytes that no render writes, standing for the result of an earlier one. */
        static juce::MemoryBlock olderFileContent (int seed = 0)
        {
            juce::MemoryOutputStream o;
            juce::Random r (1000 + seed);

            for (int i = 0; i < 5000; ++i)
                o.writeByte ((char) r.nextInt (256));

            return o.getMemoryBlock();
        }

        static juce::MemoryBlock readBytes (const juce::File& f)
        {
            juce::MemoryBlock b;
            f.loadFileAsData (b);
            return b;
        }

        /** The files in the test folder other than the given ones. */
        juce::StringArray strayFiles (const juce::StringArray& expected = {}) const
        {
            juce::StringArray names;

            for (auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
                if (! expected.contains (f.getFileName()))
                    names.add (f.getFileName());

            return names;
        }

        quorvelle_test::ScopedTempFolder temp;
        juce::File dest;
    };
}

//==============================================================================
TEST_F (RenderTest, RendersToEveryFormatAtTheAskedRateAndDepth)
{
    auto* fm = AudioFileFormatManager::getInstance();

    struct Case { juce::AudioFormat* format; const char* name; double rate; int bits; float tolerance; };
    const Case cases[] =
    {
        { fm->formatWav.get(),  "a.wav",  44100.0, 16, 1.0f / 16000.0f },
        { fm->formatWav.get(),  "b.wav",  48000.0, 24, 1.0e-6f },
        { fm->formatWav.get(),  "c.wav",  96000.0, 32, 0.0f },
        { fm->formatAiff.get(), "d.aiff", 44100.0, 24, 1.0e-6f },
        { fm->formatFlac.get(), "e.flac", 48000.0, 16, 1.0f / 16000.0f },
        { fm->formatFlac.get(), "f.flac", 44100.0, 24, 1.0e-6f },
        { fm->formatOgg.get(),  "g.ogg",  44100.0, 16, -1.0f },   // lossy: checked by level
    };

    for (auto& c : cases)
    {
        auto file = temp.folder.getChildFile (c.name);
        auto p = makeParams (c.format, file);
        p.sampleRate = c.rate;
        p.bitDepth = c.bits;

        juce::String error;
        ASSERT_TRUE (renderNoise (p, &error)) << c.name << ": " << error;

        double rate = 0.0;
        auto b = readAll (file, &rate);
        EXPECT_EQ (rate, c.rate) << c.name;
        ASSERT_EQ (b.getNumChannels(), 2) << c.name;
        ASSERT_EQ (b.getNumSamples(), (int) std::llround (renderSeconds * c.rate)) << c.name;

        if (c.tolerance < 0.0f)
        {
            EXPECT_GT (b.getRMSLevel (0, 0, b.getNumSamples()), 0.1f) << c.name;
            continue;
        }

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (b.getSample (ch, i) - expectedNoiseSum (ch, i)));

        EXPECT_LE (worst, c.tolerance) << c.name;
    }

    EXPECT_TRUE (strayFiles ({ "a.wav", "b.wav", "c.wav", "d.aiff", "e.flac", "f.flac", "g.ogg" }).isEmpty());
}

TEST_F (RenderTest, MonoRenderWritesTheAverageOfBothSides)
{
    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
    p.stereo = false;
    p.bitDepth = 32;
    ASSERT_TRUE (renderNoise (p));

    auto b = readAll (dest);
    ASSERT_EQ (b.getNumChannels(), 1);

    for (int i = 0; i < b.getNumSamples(); i += 97)
        EXPECT_FLOAT_EQ (b.getSample (0, i), 0.5f * (expectedNoiseSum (0, i) + expectedNoiseSum (1, i)));
}

TEST_F (RenderTest, OfflineRendersAreTheSameBytesForAnyRunAndThreadCount)
{
    auto* fm = AudioFileFormatManager::getInstance();

    for (auto* format : { fm->formatWav.get(), fm->formatFlac.get(), fm->formatAiff.get() })
    {
        juce::MemoryBlock first;

        for (int run = 0; run < 4; ++run)
        {
            quorvelle_test::TestCallouts::get().numCpus = run < 2 ? 1 : 4;
            MultiCPU::updateNumCPUs();
            ASSERT_EQ (MultiCPU::MixerThreadPool::getInstance().getNumThreads(), run < 2 ? 0 : 3);

            // Dithered: its noise too is the same on every run.
            auto file = temp.folder.getChildFile ("det" + juce::String (run) + format->getFileExtensions()[0]);
            auto p = makeParams (format, file);
            p.dither = true;
            ASSERT_TRUE (renderNoise (p)) << format->getFormatName();

            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            ASSERT_GT (bytes.getSize(), 1000u);

            if (run == 0)
                first = bytes;
            else
                EXPECT_TRUE (bytes == first) << format->getFormatName() << " run " << run;
        }
    }
}

TEST_F (RenderTest, BlocksSlowerAndQuickerThanTheWritersLookAreAllWrittenInOrder)
{
    // A block that takes longer to render than the file writer's millisecond look wakes
    // the writer as it is queued, after which the writer sleeps until it is woken; quicker
    // blocks wait in the queue for its look. A render that goes from one kind of block to
    // the other must still write every block, in order.
    struct PacedNoiseNode : NoiseSourceNode
    {
        PacedNoiseNode (int seedToUse, std::function<bool (int)> slow) : NoiseSourceNode (seedToUse), isSlow (std::move (slow)) {}

        void renderAdding (const AudioRenderContext& rc) override
        {
            busyMicroseconds = isSlow (numRenders.load()) ? 3000 : 0;
            NoiseSourceNode::renderAdding (rc);
        }

        std::function<bool (int)> isSlow;
    };

    struct Case { const char* name; std::function<bool (int)> slowBlock; };
    const Case cases[] = {
        { "every block slow",       [] (int) { return true; } },
        { "slow, then quick",       [] (int b) { return b < 3; } },
        { "quick, then slow",       [] (int b) { return b >= 6; } },
        { "slow and quick in turn", [] (int b) { return b % 2 == 0; } },
    };

    quorvelle_test::TestCallouts::get().numCpus = 1;
    MultiCPU::updateNumCPUs();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mixer = std::make_unique<MixerAudioNode> (true, true);
        mixer->addInput (new PacedNoiseNode (100, c.slowBlock));

        for (int i = 1; i < 6; ++i)
            mixer->addInput (new NoiseSourceNode (100 + i));

        // Eleven blocks of the offline render's least block size.
        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.sampleRate = 44100.0;
        p.bitDepth = 32;
        p.time = { 0.0, 4.0 };
        Renderer::RenderTask task ("Render", p, std::move (mixer));

        while (task.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain) {}

        ASSERT_TRUE (task.hasCompleted()) << task.getErrorMessage();
        const auto b = readAll (dest);
        ASSERT_EQ (b.getNumSamples(), (int) (4.0 * 44100.0));
        int wrong = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (std::abs (b.getSample (ch, i) - expectedNoiseSum (ch, i)) > 1.0e-6f)
                    ++wrong;

        EXPECT_EQ (wrong, 0);
    }
}

TEST_F (RenderTest, BlocksAfterTheSoundEndsAreSilentWhateverTheBlocksBeforeThemHeld)
{
    // The blocks are rendered straight into the file writer's queue of a few buffers,
    // each buffer over and over: every block rendered after the sound has ended must be
    // silent, although the buffer it is rendered into held a block that sounded, on one
    // processor and when the mixer threads sum the blocks.
    struct EndingNoiseNode : NoiseSourceNode
    {
        EndingNoiseNode (int seedToUse, juce::int64 end) : NoiseSourceNode (seedToUse), endFrame (end) {}

        void renderAdding (const AudioRenderContext& rc) override
        {
            if (std::llround (rc.streamTime.getStart() * sampleRate) < endFrame)
                NoiseSourceNode::renderAdding (rc);
        }

        const juce::int64 endFrame;
    };

    constexpr int numSources = 8, blocksThatSound = 10, numBlocks = 14;
    constexpr int blockSize = Renderer::RenderTask::minimumBlockSize;
    constexpr juce::int64 endFrame = (juce::int64) blocksThatSound * blockSize;

    for (const int numCpus : { 1, 4 })
    {
        SCOPED_TRACE (juce::String (numCpus) + " processors");
        quorvelle_test::TestCallouts::get().numCpus = numCpus;
        MultiCPU::updateNumCPUs();

        auto mixer = std::make_unique<MixerAudioNode> (true, true);

        for (int i = 0; i < numSources; ++i)
        {
            auto* source = new EndingNoiseNode (100 + i, endFrame);
            source->busyMicroseconds = 300;   // worth sharing
            mixer->addInput (source);
        }

        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.sampleRate = 44100.0;
        p.bitDepth = 32;
        p.time = { 0.0, numBlocks * blockSize / 44100.0 };
        Renderer::RenderTask task ("Render", p, std::move (mixer));

        while (task.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain) {}

        ASSERT_TRUE (task.hasCompleted()) << task.getErrorMessage();
        const auto b = readAll (dest);
        ASSERT_EQ (b.getNumSamples(), numBlocks * blockSize);
        int wrongWhileSounding = 0, soundAfterTheEnd = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                if (i >= endFrame)
                    soundAfterTheEnd += b.getSample (ch, i) != 0.0f ? 1 : 0;
                else if (std::abs (b.getSample (ch, i) - expectedNoiseSum (ch, i, numSources)) > 1.0e-6f)
                    ++wrongWhileSounding;
            }

        EXPECT_EQ (wrongWhileSounding, 0);
        EXPECT_EQ (soundAfterTheEnd, 0);
    }

    quorvelle_test::TestCallouts::get().numCpus = 1;
    MultiCPU::updateNumCPUs();
}

TEST_F (RenderTest, ARenderOfWaveTracksIsTheSumOfEachTrackAloneForAnyProcessorCount)
{
    // Tracks of WAV clips through volume and pan. Each track rendered alone to a float
    // file gives its output; the render of all of them must be their sum in double
    // precision, in track order, with any number of processors.
    constexpr int numTracks = 6;
    constexpr double seconds = 2.0;
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = numTracks;
    setup.role = Edit::roleNotLiveEdit;
    setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { 44100.0, 24, seconds }); };
    setup.addFilters = [] (int t, AudioFilterList& list)
    {
        quorvelle_test::addVolumeAndPan (list, 0.4f + 0.1f * (float) t, (float) t / 3.0f - 0.8f);
    };
    auto tracksEdit = quorvelle_test::createTestEdit (setup);

    juce::Array<Track*> allTracks;
    tracksEdit->findAllTracks (allTracks, true);
    auto audioTracks = tracksEdit->getTracksOfType<AudioTrack>();

    auto renderTracks = [&] (const juce::BigInteger& tracks, int numCpus, const juce::String& name)
    {
        quorvelle_test::TestCallouts::get().numCpus = numCpus;
        MultiCPU::updateNumCPUs();

        Renderer::Parameters p (*tracksEdit);
        p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
        p.destFile = temp.folder.getChildFile (name);
        p.bitDepth = 32;
        p.blockSize = 512;
        p.time = { 0.0, seconds };
        p.tracksToRender = tracks;

        bool completed = false;
        juce::String error;
        Renderer::render ("Render", p, &error, &completed);
        EXPECT_TRUE (completed) << name << ": " << error;
        return readAll (p.destFile);
    };

    const int numFrames = (int) (seconds * 44100.0);
    juce::AudioBuffer<double> sum (2, numFrames);
    sum.clear();
    juce::BigInteger everyTrack;

    for (auto* track : audioTracks)
    {
        const int index = allTracks.indexOf (track);
        everyTrack.setBit (index);
        juce::BigInteger one;
        one.setBit (index);
        auto alone = renderTracks (one, 1, "track" + juce::String (index) + ".wav");
        ASSERT_EQ (alone.getNumSamples(), numFrames);
        ASSERT_GT (alone.getMagnitude (0, numFrames), 0.01f) << "the clip played";

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numFrames; ++i)
                sum.getWritePointer (c)[i] += (double) alone.getSample (c, i);
    }

    for (const int numCpus : { 1, 2, 4, 8 })
    {
        auto mix = renderTracks (everyTrack, numCpus, "mix" + juce::String (numCpus) + ".wav");
        ASSERT_EQ (mix.getNumSamples(), numFrames);
        int wrong = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numFrames; ++i)
                if (mix.getSample (c, i) != (float) sum.getSample (c, i))
                    ++wrong;

        EXPECT_EQ (wrong, 0) << numCpus << " processors";
    }
}

TEST_F (RenderTest, AStoppedRenderKeepsTheOlderFileAndLeavesNothingElse)
{
    const auto older = olderFileContent();

    // Stopped before it ran at all, before its first block, and part-way.
    enum Stop { neverRun, beforeTheFirstBlock, partWay };

    for (auto stop : { neverRun, beforeTheFirstBlock, partWay })
    {
        SCOPED_TRACE ((int) stop);
        ASSERT_TRUE (dest.replaceWithData (older.getData(), older.getSize()));

        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.time = { 0.0, 600.0 };

        {
            Renderer::RenderTask task ("Render", p, createNoiseGraph());

            if (stop == partWay)
            {
                ASSERT_EQ (task.runJob(), juce::ThreadPoolJob::jobNeedsRunningAgain);

                const float progress = task.getCurrentTaskProgress();
                EXPECT_GT (progress, 0.0f);
                EXPECT_LT (progress, 1.0f);
                EXPECT_EQ (strayFiles ({ "out.wav" }).size(), 1) << "the render writes to a temporary sibling";
            }

            if (stop != neverRun)
            {
                task.signalJobShouldExit();
                EXPECT_EQ (task.runJob(), juce::ThreadPoolJob::jobHasFinished);
                EXPECT_FALSE (task.hasCompleted());
            }
        }

        EXPECT_EQ (readBytes (dest), older);
        EXPECT_TRUE (strayFiles ({ "out.wav" }).isEmpty()) << strayFiles ({ "out.wav" }).joinIntoString (", ");
    }
}

TEST_F (RenderTest, AFailedRenderSaysWhyAndLeavesNoFile)
{
    auto* fm = AudioFileFormatManager::getInstance();
    auto blocker = temp.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    struct Case { juce::AudioFormat* format; juce::File file; int bits; double rate; const char* reason; };
    const Case cases[] =
    {
        { fm->formatFlac.get(), temp.folder.getChildFile ("x.flac"), 32, 44100.0, "bit depth" },
        { fm->formatWav.get(),  temp.folder.getChildFile ("x.wav"),  24, 0.0,     "sample rate" },
        { fm->formatOgg.get(),  temp.folder.getChildFile ("x.ogg"),  16, 12345.0, "sample rate" },
        { fm->formatWav.get(),  blocker.getChildFile ("sub").getChildFile ("x.wav"), 24, 44100.0, "folder" },
    };

    for (auto& c : cases)
    {
        auto p = makeParams (c.format, c.file);
        p.bitDepth = c.bits;
        p.sampleRate = c.rate;

        juce::String error;
        EXPECT_FALSE (renderNoise (p, &error)) << c.reason;
        EXPECT_TRUE (error.containsIgnoreCase (c.reason)) << error;
        EXPECT_FALSE (c.file.exists()) << c.reason;
    }

    EXPECT_EQ (strayFiles ({ "not-a-folder" }).joinIntoString (", "), "");

    // A failed render keeps an older file at its destination.
    const auto older = olderFileContent();
    ASSERT_TRUE (dest.replaceWithData (older.getData(), older.getSize()));
    auto p = makeParams (fm->formatFlac.get(), dest);
    p.bitDepth = 32;
    EXPECT_FALSE (renderNoise (p));
    EXPECT_EQ (readBytes (dest), older);
}

TEST_F (RenderTest, AnAudioFileCutShortByAFullDiskIsAFailedRenderThatKeepsTheOlderFile)
{
    const auto older = olderFileContent();

    // Blocks written while later ones render, and a held result written at the end.
    struct Case { bool normalise; const char* name; };
    const Case cases[] = { { false, "written as it renders" }, { true, "normalised" } };

    for (auto& c : cases)
    {
        ASSERT_TRUE (dest.replaceWithData (older.getData(), older.getSize()));
        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.time = { 0.0, 2.0 };
        p.normalise = c.normalise;
        juce::String error;
        bool rendered = true;

        {
            quorvelle_test::ScopedFileSizeLimit limit (60000);
            rendered = renderNoise (p, &error);
        }

        EXPECT_FALSE (rendered) << c.name;
        EXPECT_EQ (error, "Couldn't write to the file (the disk may be full)") << c.name;
        EXPECT_EQ (readBytes (dest), older) << c.name;
        EXPECT_TRUE (strayFiles ({ "out.wav" }).isEmpty()) << c.name << ": " << strayFiles ({ "out.wav" }).joinIntoString (", ");
    }
}

TEST_F (RenderTest, ARenderWhoseLastWritesFailIsAFailedRenderThatKeepsTheOlderFile)
{
    // The last bytes of a file reach the disk when the writer goes (its buffer, and the
    // header that is written again with the final length). A limit just below the size
    // of the complete file fails only those.
    const auto older = olderFileContent();
    auto* wav = AudioFileFormatManager::getInstance()->formatWav.get();

    for (bool normalise : { false, true })
    {
        SCOPED_TRACE (normalise ? "normalised" : "written as it renders");

        auto p = makeParams (wav, temp.folder.getChildFile ("complete.wav"));
        p.time = { 0.0, 10.0 };
        p.bitDepth = 16;
        p.normalise = normalise;
        p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

        bool completed = false;
        juce::String error;
        Renderer::render ("Rendering", p, &error, &completed);
        ASSERT_TRUE (completed) << error;
        const auto complete = readBytes (p.destFile);
        ASSERT_GT (complete.getSize(), (size_t) 10 * 44100 * 4);
        ASSERT_TRUE (p.destFile.deleteFile());

        p.destFile = dest;

        for (size_t shortBy : { (size_t) 1, (size_t) 3, (size_t) 1000 })
        {
            SCOPED_TRACE (juce::String ((int) shortBy) + " bytes short");
            ASSERT_TRUE (dest.replaceWithData (older.getData(), older.getSize()));

            {
                quorvelle_test::ScopedFileSizeLimit limit (complete.getSize() - shortBy);
                Renderer::render ("Rendering", p, &error, &completed);
            }

            EXPECT_FALSE (completed);
            EXPECT_EQ (error, "Couldn't write to the file (the disk may be full)");
            EXPECT_EQ (readBytes (dest), older);
            EXPECT_TRUE (strayFiles ({ "out.wav" }).isEmpty()) << strayFiles ({ "out.wav" }).joinIntoString (", ");
        }

        // With room for the whole file, the same render completes and replaces the older one.
        {
            quorvelle_test::ScopedFileSizeLimit limit (complete.getSize());
            Renderer::render ("Rendering", p, &error, &completed);
        }

        EXPECT_TRUE (completed) << error;
        EXPECT_EQ (readBytes (dest), complete);
        EXPECT_TRUE (strayFiles ({ "out.wav" }).isEmpty()) << strayFiles ({ "out.wav" }).joinIntoString (", ");
    }
}

TEST_F (RenderTest, AStoppedOrFailedRenderOfSeparateTracksKeepsEveryOlderFile)
{
    using quorvelle_test::clipTestRate;

    // Sixteen tracks, each with a clip of its own and a file of an older render.
    constexpr int numTracks = 16;
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
    auto tracks = edit->getTracksOfType<AudioTrack>();

    while (tracks.size() < numTracks)
    {
        ASSERT_NE (edit->insertNewAudioTrack (TrackPlacement ({}, tracks.getLast()->itemID), nullptr), nullptr);
        tracks = edit->getTracksOfType<AudioTrack>();
    }

    ASSERT_EQ (tracks.size(), numTracks);

    for (int i = 0; i < numTracks; ++i)
    {
        tracks[i]->setName ("Stem " + juce::String (i + 1));
        ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, src, tracks[i]), nullptr);
    }

    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
    p.separateTracks = true;
    p.sampleRate = clipTestRate;
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

    juce::StringArray stemNames;
    std::vector<juce::MemoryBlock> olderStems;

    for (int i = 0; i < numTracks; ++i)
    {
        stemNames.add ("out - Stem " + juce::String (i + 1) + ".wav");
        olderStems.push_back (olderFileContent (i));
    }

    auto expectedNames = stemNames;
    expectedNames.add ("src.wav");

    auto writeOlderStems = [&]
    {
        for (int i = 0; i < numTracks; ++i)
            ASSERT_TRUE (temp.folder.getChildFile (stemNames[i]).replaceWithData (olderStems[(size_t) i].getData(),
                                                                                   olderStems[(size_t) i].getSize()));
    };

    auto expectOlderStems = [&]
    {
        for (int i = 0; i < numTracks; ++i)
            EXPECT_EQ (readBytes (temp.folder.getChildFile (stemNames[i])), olderStems[(size_t) i]) << stemNames[i];

        EXPECT_TRUE (strayFiles (expectedNames).isEmpty()) << strayFiles (expectedNames).joinIntoString (", ");
    };

    // Stopped before the list ran, and with the render held at the first block of a stem:
    // the first (nothing written yet), the fifth (a quarter of the stems done) and the
    // last (every other stem done), of a long render and of one of a single block, whose
    // held block is its last. The stop is asked while the block is held, so it lands
    // there however quickly the machine renders the stems.
    struct StopCase { const char* name; int heldStem; double seconds; };
    const StopCase stops[] = {
        { "before the list ran", -1, 300.0 },
        { "in the first stem", 0, 300.0 },
        { "once a quarter of the stems were done", numTracks / 4, 300.0 },
        { "in the last stem", numTracks - 1, 300.0 },
        { "in the last block of the last stem", numTracks - 1, 0.25 },
    };

    for (const auto& stop : stops)
    {
        SCOPED_TRACE (stop.name);
        writeOlderStems();
        auto longer = p;
        longer.time = { 0.0, stop.seconds };

        if (stop.seconds < 1.0)
            ASSERT_LE (stop.seconds * clipTestRate, (double) Renderer::RenderTask::minimumBlockSize) << "a single block";

        std::unique_ptr<quorvelle_test::RenderGate> gate;

        if (stop.heldStem >= 0)
            gate = std::make_unique<quorvelle_test::RenderGate> (*tracks[stop.heldStem]);

        {
            Renderer::RenderTaskList list ("Render", longer);

            if (gate == nullptr)
            {
                list.signalJobShouldExit();
                EXPECT_EQ (list.runJob(), juce::ThreadPoolJob::jobHasFinished);
            }
            else
            {
                // Run as the progress window runs it, on a thread of its own.
                std::thread runner ([&list] { while (list.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain) {} });
                const bool held = gate->waitUntilHeld();
                EXPECT_TRUE (held) << "the held stem's render began";

                if (held)
                {
                    EXPECT_EQ (list.getCurrentTaskProgress(), (float) stop.heldStem / (float) numTracks);
                    EXPECT_EQ (strayFiles (expectedNames).size(), stop.heldStem + 1)
                        << "the stems done and the one under way wait beside their destinations: "
                        << strayFiles (expectedNames).joinIntoString (", ");
                }

                list.signalJobShouldExit();
                gate->release();
                runner.join();
            }

            EXPECT_FALSE (list.hasCompleted());
            list.discardResults();
        }

        gate.reset();
        expectOlderStems();
    }

    // Failing: a write of the first stem, or the move into place of the ninth, which
    // comes after eight stems have been moved.
    for (bool failsToMove : { false, true })
    {
        SCOPED_TRACE (failsToMove ? "a stem that cannot be moved into place" : "a full disk");
        writeOlderStems();
        const auto blocked = temp.folder.getChildFile (stemNames[8]);

        if (failsToMove)
        {
            ASSERT_TRUE (blocked.deleteFile());
            ASSERT_TRUE (blocked.getChildFile ("in the way").createDirectory());
        }

        bool completed = true;
        juce::String error;

        {
            std::unique_ptr<quorvelle_test::ScopedFileSizeLimit> limit;

            if (! failsToMove)
                limit = std::make_unique<quorvelle_test::ScopedFileSizeLimit> (50000);

            Renderer::render ("Rendering", p, &error, &completed);
        }

        EXPECT_FALSE (completed);
        EXPECT_FALSE (error.isEmpty());

        if (failsToMove)
        {
            EXPECT_TRUE (blocked.getChildFile ("in the way").isDirectory());
            ASSERT_TRUE (blocked.deleteRecursively());
            ASSERT_TRUE (blocked.replaceWithData (olderStems[8].getData(), olderStems[8].getSize()));
        }
        else
        {
            EXPECT_EQ (error, "Couldn't write to the file (the disk may be full)");
        }

        expectOlderStems();
    }

    // Complete, every stem is new.
    {
        bool completed = false;
        juce::String error;
        Renderer::render ("Rendering", p, &error, &completed);
        ASSERT_TRUE (completed) << error;

        for (int i = 0; i < numTracks; ++i)
        {
            auto b = readAll (temp.folder.getChildFile (stemNames[i]));
            EXPECT_EQ (b.getNumSamples(), (int) (renderSeconds * clipTestRate)) << stemNames[i];
        }

        EXPECT_TRUE (strayFiles (expectedNames).isEmpty()) << strayFiles (expectedNames).joinIntoString (", ");
    }
}

TEST_F (RenderTest, MidiOutputRendersToAMidiFile)
{
    auto file = temp.folder.getChildFile ("out.mid");
    auto p = makeParams (nullptr, file);
    ASSERT_TRUE (renderNoise (p));

    juce::FileInputStream in (file);
    juce::MidiFile midiFile;
    ASSERT_TRUE (midiFile.readFrom (in));
    midiFile.convertTimestampTicksToSeconds();
    ASSERT_EQ (midiFile.getNumTracks(), 1);

    // One note-on per block from the first source, at each block's start.
    auto* track = midiFile.getTrack (0);
    juce::Array<double> noteTimes;

    for (auto* e : *track)
        if (e->message.isNoteOn())
            noteTimes.add (e->message.getTimeStamp());

    const int numBlocks = (int) std::ceil (renderSeconds * 44100.0 / 256.0);
    ASSERT_EQ (noteTimes.size(), numBlocks);
    EXPECT_NEAR (noteTimes[0], 0.0, 0.001);
    EXPECT_NEAR (noteTimes[10], 10 * 256 / 44100.0, 0.001);
}

TEST_F (RenderTest, AMidiFileCutShortByAFullDiskIsAFailedRender)
{
    auto file = temp.folder.getChildFile ("out.mid");
    auto p = makeParams (nullptr, file);
    juce::String error;
    bool rendered = true;

    {
        quorvelle_test::ScopedFileSizeLimit limit (100);
        rendered = renderNoise (p, &error);
    }

    EXPECT_FALSE (rendered);
    EXPECT_EQ (error, "Couldn't write the MIDI file");
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

TEST_F (RenderTest, Mp3GoesThroughTheLameProgram)
{
    // The encoder found afresh, not one that an earlier test installed.
    const quorvelle_test::ScopedNoMp3Encoder noEncoder;
    juce::String error;
    auto* mp3 = Renderer::getMp3Format (&error);

    if (Renderer::findLameProgram() == juce::File())
    {
        EXPECT_EQ (mp3, nullptr);
        EXPECT_TRUE (error.contains ("lame")) << error;
        GTEST_SKIP() << "the lame program is not installed";
    }

    ASSERT_NE (mp3, nullptr);
    EXPECT_TRUE (AudioFileFormatManager::getInstance()->isOutputFormat (mp3));

    auto file = temp.folder.getChildFile ("out.mp3");
    auto p = makeParams (mp3, file);
    p.bitDepth = 16;
    p.quality = 10;
    ASSERT_TRUE (renderNoise (p, &error)) << error;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 2000u);
    auto* d = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_TRUE ((d[0] == 'I' && d[1] == 'D' && d[2] == '3') || (d[0] == 0xff && (d[1] & 0xe0) == 0xe0));
    EXPECT_TRUE (strayFiles ({ "out.mp3" }).isEmpty()) << strayFiles().joinIntoString (", ");
}

TEST_F (RenderTest, TheLameProgramMustBeARegularExecutableNotWritableByOthers)
{
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    auto bin = temp.folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    auto fake = bin.getChildFile ("lame");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\n"));

    auto candidates = [&] (mode_t mode)
    {
        ::chmod (fake.getFullPathName().toRawUTF8(), mode);
        ::setenv ("PATH", ("relative/dir:" + bin.getFullPathName()).toRawUTF8(), 1);
        auto found = Renderer::findLameProgram();
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        return found;
    };

    EXPECT_EQ (candidates (0755), fake);
    EXPECT_EQ (candidates (0644), juce::File()) << "not executable";
    EXPECT_EQ (candidates (0757), juce::File()) << "writable by others";

    fake.deleteFile();
    ASSERT_TRUE (fake.createDirectory());
    EXPECT_EQ (candidates (0755), juce::File()) << "a folder";
}

//==============================================================================
TEST_F (RenderTest, RendersAnEditWithAWavClipAndAFlacClip)
{
    using quorvelle_test::generatedSample;
    using quorvelle_test::clipTestRate;

    auto wav = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
    auto flac = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.flac"), 2, (int) clipTestRate,
                                                    clipTestRate, 24);

    // A normal edit: its FLAC clip would play a decoded proxy, which nothing has made yet,
    // so the clip must decode its source as it plays.
    edit = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();

    // The WAV clip from 0.25 s on the first track, the FLAC clip from 0.5 s on the second.
    auto* wavClip = addClip (0.25, 0.5, 0.0, {}, wav);
    ASSERT_NE (wavClip, nullptr);

    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::start, 0.5, nullptr);
    v.setProperty (ModelIds::length, 0.5, nullptr);
    tracks[1]->state.appendChild (v, nullptr);
    auto* flacClip = dynamic_cast<WaveAudioClip*> (tracks[1]->getClips().getLast());
    ASSERT_NE (flacClip, nullptr);
    flacClip->setSourceItemFile (flac);

    ASSERT_TRUE (flacClip->getProxyFileForClip().file.getFileName().startsWith ("proxy_"));
    ASSERT_FALSE (flacClip->getProxyFileForClip().file.existsAsFile());

    auto out = temp.folder.getChildFile ("edit.wav");
    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), out);
    p.sampleRate = clipTestRate;
    p.bitDepth = 32;
    p.time = { 0.0, 1.25 };
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

    juce::String error;
    bool completed = false;
    EXPECT_EQ (Renderer::render ("Rendering", p, &error, &completed), nullptr);
    ASSERT_TRUE (completed) << error;

    auto b = readAll (out);
    ASSERT_EQ (b.getNumSamples(), (int) (1.25 * clipTestRate));

    const int wavStart = (int) (0.25 * clipTestRate), flacStart = (int) (0.5 * clipTestRate);
    const int clipLength = (int) (0.5 * clipTestRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < b.getNumSamples(); i += 7)
        {
            float expected = 0.0f;

            if (i >= wavStart && i < wavStart + clipLength)
                expected += generatedSample (ch, i - wavStart);

            if (i >= flacStart && i < flacStart + clipLength)
                expected += generatedSample (ch, i - flacStart);

            ASSERT_NEAR (b.getSample (ch, i), expected, 1.0e-5f) << "channel " << ch << " frame " << i;
        }
    }

    // Rendering only the second track (and only its clip) gives the FLAC clip alone.
    p.tracksToRender.clear();
    p.tracksToRender.setBit (tracks[1]->getIndexInEditTrackList());
    p.destFile = temp.folder.getChildFile ("second.wav");
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    auto second = readAll (p.destFile);
    EXPECT_NEAR (second.getSample (0, wavStart + 10), 0.0f, 1.0e-6f);
    EXPECT_NEAR (second.getSample (0, flacStart + 10), generatedSample (0, 10), 1.0e-5f);

    // getMagnitude measures the same material, rendered at 44100 Hz.
    juce::BigInteger both;
    both.setRange (0, edit->getTotalNumTracks(), true);
    p.tracksToRender = both;
    p.sampleRate = 44100.0;
    p.destFile = temp.folder.getChildFile ("at44100.wav");
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    auto at44100 = readAll (p.destFile);

    const float peak = Renderer::getMagnitude ("Analysing edit...", *edit, both, false, 256, 0.0, 1.25);
    EXPECT_NEAR (peak, at44100.getMagnitude (0, at44100.getNumSamples()), 1.0e-5f);
    EXPECT_GT (peak, 0.5f);
    EXPECT_GT (Renderer::getMagnitude ("Analysing edit...", *edit, both, true, 256, 0.0, 1.25), 0.0f);
    EXPECT_EQ (Renderer::getMagnitude ("Analysing edit...", *edit, {}, false, 256, 0.0, 1.25), 0.0f);
}

TEST_F (RenderTest, ARenderGivesTheMaterialUnchangedFromItsFirstSample)
{
    using quorvelle_test::generatedSample;
    using quorvelle_test::clipTestRate;

    // The file's first samples are far from zero, so any ramp where the render starts
    // shows; a render that starts inside the clip must not ramp either. The tolerance is
    // the rounding of the track's unity gain, far below the smallest step of a ramp.
    auto wav = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
    ASSERT_GT (std::abs (generatedSample (0, 0)), 0.5f);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, wav), nullptr);

    struct Case { const char* what; double renderStart; };
    const Case cases[] = {
        { "a render from the clip's start", 0.0 },
        { "a render from inside the clip",  0.125 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.sampleRate = clipTestRate;
        p.bitDepth = 32;
        p.time = { c.renderStart, c.renderStart + 0.25 };
        p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

        juce::String error;
        bool completed = false;
        Renderer::render ("Rendering", p, &error, &completed);
        ASSERT_TRUE (completed) << error;

        const auto b = readAll (dest);
        ASSERT_EQ (b.getNumSamples(), (int) (0.25 * clipTestRate));
        const int first = (int) (c.renderStart * clipTestRate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
                ASSERT_NEAR (b.getSample (ch, i), generatedSample (ch, first + i), 1.0e-6f) << "channel " << ch << " frame " << i;
    }
}

TEST_F (RenderTest, MutedTracksAreSilentAndTracksFeedingARenderedTrackAreHeardOnce)
{
    auto wav = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_NE (addClip (0.0, 0.5, 0.0, {}, wav), nullptr);

    // The first track plays into the second.
    tracks[0]->getOutput().setOutputToTrack (tracks[1]);
    ASSERT_EQ (tracks[0]->getOutput().getDestinationTrack(), tracks[1]);

    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
    p.sampleRate = quorvelle_test::clipTestRate;
    p.bitDepth = 32;
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

    bool completed = false;
    juce::String error;
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    auto b = readAll (dest);
    EXPECT_NEAR (b.getSample (1, 100), quorvelle_test::generatedSample (1, 100), 1.0e-5f);

    tracks[1]->setMute (true);
    edit->updateMuteSoloStatuses();
    Renderer::render ("Rendering", p, nullptr, &completed);
    ASSERT_TRUE (completed);
    b = readAll (dest);
    EXPECT_EQ (b.getMagnitude (0, b.getNumSamples()), 0.0f);
}

TEST_F (RenderTest, ARenderWithoutPluginsLeavesOutThoseOfABusTrackThatOtherTracksFeed)
{
    using quorvelle_test::TestGainFilter;
    auto wav = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_NE (addClip (0.0, 0.5, 0.0, {}, wav), nullptr);

    // The first track, with the clip, plays into the second, which has no clips.
    tracks[0]->getOutput().setOutputToTrack (tracks[1]);
    ASSERT_EQ (tracks[0]->getOutput().getDestinationTrack(), tracks[1]);

    const float gains[] = { 3.0f, 2.0f };

    for (int i = 0; i < 2; ++i)
    {
        auto* gain = quorvelle_test::insertTestFilter<TestGainFilter> (*tracks[i]->getFilterList());
        ASSERT_NE (gain, nullptr);
        gain->gainParam->setParameter (gains[i], false);
    }

    const struct { bool usePlugins; float factor; } cases[] = { { true, 6.0f }, { false, 1.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.usePlugins ? "with plug-ins" : "without plug-ins");
        auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
        p.sampleRate = quorvelle_test::clipTestRate;
        p.bitDepth = 32;
        p.usePlugins = c.usePlugins;
        p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

        bool completed = false;
        juce::String error;
        Renderer::render ("Rendering", p, &error, &completed);
        ASSERT_TRUE (completed) << error;
        const auto b = readAll (dest);
        ASSERT_GT (b.getNumSamples(), 1000);

        for (int ch = 0; ch < 2; ++ch)
            for (int i : { 100, 1000 })
                EXPECT_NEAR (b.getSample (ch, i), c.factor * quorvelle_test::generatedSample (ch, i), 1.0e-5f)
                    << "channel " << ch << ", frame " << i;
    }
}

TEST_F (RenderTest, ACompPlaysEachTrackOnlyInsideItsSections)
{
    using quorvelle_test::generatedSample;
    const double rate = quorvelle_test::clipTestRate;
    auto wav = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("take.wav"), 2, (int) (3 * rate));

    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();

    // Two takes of the same file, the second one half a second further into it.
    ASSERT_NE (addClip (0.0, 2.0, 0.0, {}, wav), nullptr);
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 2.0, nullptr);
    v.setProperty (ModelIds::offset, 0.5, nullptr);
    tracks[1]->state.appendChild (v, nullptr);
    dynamic_cast<WaveAudioClip*> (tracks[1]->getClips().getLast())->setSourceItemFile (wav);

    auto& comps = edit->getTrackCompManager();
    ASSERT_EQ (comps.addGroup ("takes"), 0);
    auto* comp = comps.getTrackComp (0);
    comp->addSection (tracks[0], 1.0);
    comp->addSection (tracks[1], 1.5);
    comp->addSection (nullptr, 2.0);
    tracks[0]->compGroup = 0;
    tracks[1]->compGroup = 0;

    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), dest);
    p.sampleRate = rate;
    p.bitDepth = 32;
    p.time = { 0.0, 2.0 };
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

    auto takeA = [] (int ch, int i) { return generatedSample (ch, i); };
    auto takeB = [rate] (int ch, int i) { return generatedSample (ch, i + (int) (0.5 * rate)); };

    // Without a crossfade the takes switch at the section borders.
    UserSettings::getInstance().setValue ("compCrossfadeMs", 0);
    bool completed = false;
    juce::String error;
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    auto b = readAll (dest);
    ASSERT_EQ (b.getNumSamples(), (int) (2 * rate));

    const int border = (int) rate, end = (int) (1.5 * rate);

    for (int i = 0; i < b.getNumSamples(); i += 5)
    {
        // The clip's own edge at frame 0 is the clip chain's business, not the comp's.
        if (i < (int) (0.01 * rate) || std::abs (i - border) < 3 || std::abs (i - end) < 3)
            continue;

        const float expected = i < border ? takeA (0, i) : (i < end ? takeB (0, i) : 0.0f);
        ASSERT_NEAR (b.getSample (0, i), expected, 1.0e-5f) << "frame " << i;
    }

    // With the default 20 ms, each take fades across its borders; away from them the
    // takes play unchanged.
    UserSettings::getInstance().setValue ("compCrossfadeMs", 20);
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    b = readAll (dest);

    const int before = (int) (0.97 * rate), after = (int) (1.03 * rate), inFade = (int) (0.995 * rate);
    EXPECT_NEAR (b.getSample (0, before), takeA (0, before), 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, after), takeB (0, after), 1.0e-5f);
    EXPECT_LT (std::abs (b.getSample (1, inFade)), std::abs (takeA (1, inFade)) * 0.9f);
    EXPECT_EQ (b.getMagnitude (0, (int) (1.52 * rate), (int) (0.4 * rate)), 0.0f) << "the gap is silent";
}

//==============================================================================
namespace
{
    /** A float WAV file in which every frame holds the given value on each channel. */
    juce::File writeConstantFile (const juce::File& file, std::vector<float> values, int frames, double rate)
    {
        juce::AudioBuffer<float> b ((int) values.size(), frames);

        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), values[(size_t) c], frames);

        juce::WavAudioFormat wav;
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                         (unsigned int) values.size(), 32, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, frames));
        }

        w.reset();
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    }
}

TEST_F (RenderTest, TheMasterChainShapesTheMixOnlyWhenAsked)
{
    using quorvelle_test::TestGainFilter;
    const double rate = quorvelle_test::clipTestRate;
    const float input[] = { 0.5f, 0.25f };

    // One track with one clip of constant level, a second longer than the rendered range.
    auto file = writeConstantFile (temp.folder.getChildFile ("level.wav"), { input[0], input[1] }, (int) rate, rate);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, file), nullptr);

    const double minus6 = std::pow (10.0, -6.0 / 20.0);
    const int fadeFrames = (int) (0.25 * rate);

    // What each case multiplies the input by, per channel and frame. The default pan law
    // is linear: the left gain is g (1 - pan), the right g (1 + pan).
    using Gain = std::function<double (int channel, int frame)>;
    struct Case { const char* what; bool useMaster; bool gainPlugin; float pan; double fadeIn; Gain gain; };
    const Case cases[] =
    {
        { "without the master chain", false, true, -1.0f, 0.25, [] (int, int) { return 1.0; } },
        { "the master volume", true, false, 0.0f, 0.0, [=] (int, int) { return minus6; } },
        { "the master pan", true, false, -1.0f, 0.0, [=] (int c, int) { return c == 0 ? 2.0 * minus6 : 0.0; } },
        { "a master plug-in", true, true, 0.0f, 0.0, [=] (int, int) { return 2.0 * minus6; } },
        { "the master fade-in", true, false, 0.0f, 0.25,
          [=] (int, int i) { return minus6 * std::min (1.0, i / (double) fadeFrames); } },
    };

    auto* master = dynamic_cast<VolumeAndPanFilter*> (edit->getMasterVolumeFilter());
    ASSERT_NE (master, nullptr);
    auto masterVolumeState = edit->state.getChildWithName (ModelIds::MASTERVOLUME);
    auto& masterList = *edit->getMasterFilterList();

    for (auto& c : cases)
    {
        // -6 dB by the fader law, position = exp ((dB - 6) / 20).
        master->volumeParameter->setParameter ((float) std::exp (-12.0 * 0.05), false);
        master->panParameter->setParameter (c.pan, false);
        masterVolumeState.setProperty (ModelIds::fadeIn, c.fadeIn, nullptr);
        masterVolumeState.setProperty (ModelIds::fadeInType, AudioFadeCurve::linear, nullptr);

        masterList.removeAllFilters();
        TestGainFilter* gain = nullptr;

        if (c.gainPlugin)
        {
            gain = quorvelle_test::insertTestFilter<TestGainFilter> (masterList);
            ASSERT_NE (gain, nullptr);
            gain->gainParam->setParameter (2.0f, false);
            gain->captured.setSize (2, 1);
        }

        auto b = renderAllTracks (rate, c.useMaster);
        ASSERT_EQ (b.getNumSamples(), (int) (renderSeconds * rate)) << c.what;
        ASSERT_EQ (b.getNumChannels(), 2) << c.what;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_NEAR (b.getSample (ch, i), input[ch] * c.gain (ch, i), 2.0e-6)
                    << c.what << ", channel " << ch << ", frame " << i;

        // The plug-in works on the mix before the master volume scales it.
        if (gain != nullptr && c.useMaster)
        {
            EXPECT_NEAR (gain->captured.getSample (1, 0), input[1], 1.0e-6f) << c.what;
        }
    }
}

TEST_F (RenderTest, AutomationMovesInShortStepsAlsoBesideAPluginThatTakesWholeBlocks)
{
    // A plug-in whose list has one that takes whole blocks (a send, a rack) is not split
    // into short steps: its automation moves once per block of the render, so renders of
    // such lists keep short blocks.
    using quorvelle_test::TestGainFilter;
    const double rate = quorvelle_test::clipTestRate;
    auto file = writeConstantFile (temp.folder.getChildFile ("level.wav"), { 0.25f, 0.25f }, (int) rate, rate);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, file), nullptr);

    struct Case { const char* what; bool wholeBlockSibling; int longestStep; };
    const Case cases[] = {
        { "alone in its list",                 false, 1024 },
        { "beside a whole-block plug-in",      true,  4096 },
    };

    for (auto& c : cases)
    {
        auto& list = *audioTrack().getFilterList();
        list.removeAllFilters();
        auto* gain = quorvelle_test::insertTestFilter<TestGainFilter> (list);
        ASSERT_NE (gain, nullptr);
        gain->recordCalls = false;

        auto& curve = gain->gainParam->getCurve();
        curve.addPoint (0.0, 1.0f, 0.0f);
        curve.addPoint (1.0, 2.0f, 0.0f);
        gain->updateInterpolatedPoints();
        ASSERT_TRUE (gain->hasActiveAutomation()) << c.what;

        if (c.wholeBlockSibling)
        {
            auto* sibling = quorvelle_test::insertTestFilter<TestGainFilter> (list);
            ASSERT_NE (sibling, nullptr);
            sibling->recordCalls = false;
            sibling->wholeBlocks = true;
        }

        auto b = renderAllTracks (rate);
        ASSERT_EQ (b.getNumSamples(), (int) (renderSeconds * rate)) << c.what;

        // Over the first fifth of a second the level rises with the gain, and never stays
        // the same for longer than a step.
        const int rising = (int) (0.2 * rate);
        int longestRun = 1, run = 1;

        for (int i = 1; i < rising; ++i)
        {
            ASSERT_GE (b.getSample (0, i), b.getSample (0, i - 1)) << c.what << ", frame " << i;
            run = b.getSample (0, i) == b.getSample (0, i - 1) ? run + 1 : 1;
            longestRun = std::max (longestRun, run);
        }

        EXPECT_NEAR (b.getSample (0, 0), 0.25f, 1.0e-3f) << c.what;
        EXPECT_GT (b.getSample (0, rising - 1), 0.26f) << c.what;
        EXPECT_LE (longestRun, c.longestStep) << c.what;
    }
}

TEST_F (RenderTest, AClipWhoseFileIsMissingRendersAsSilenceAndTheRestIsHeard)
{
    using quorvelle_test::generatedSample;
    using quorvelle_test::clipTestRate;

    quorvelle_test::CapturingLogger log;
    auto heard = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("heard.wav"), 2, (int) clipTestRate);
    auto gone = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("gone.wav"), 2, (int) clipTestRate);

    edit = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_NE (addClip (0.0, 0.25, 0.0, {}, heard), nullptr);

    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 0.5, nullptr);
    tracks[1]->state.appendChild (v, nullptr);
    auto* missing = dynamic_cast<WaveAudioClip*> (tracks[1]->getClips().getLast());
    ASSERT_NE (missing, nullptr);
    missing->setSourceItemFile (gone);
    ASSERT_TRUE (gone.deleteFile());
    const auto storedBefore = missing->state.toXmlString();

    auto p = makeParams (AudioFileFormatManager::getInstance()->formatWav.get(), temp.folder.getChildFile ("edit.wav"));
    p.sampleRate = clipTestRate;
    p.bitDepth = 32;
    p.time = { 0.0, 0.5 };
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

    // The missing clip is not in the graph at all: nothing in it waits for data, so the
    // first block is ready at once rather than after the wait for slow files.
    {
        auto graph = Renderer::createRenderingAudioNode (p);
        ASSERT_NE (graph, nullptr);

        struct CountFilePlayers  : public AudioNode::Visitor
        {
            void visit (AudioNode& n) override      { count += dynamic_cast<WaveAudioNode*> (&n) != nullptr ? 1 : 0; }
            int count = 0;
        } players;

        graph->visitNodes (players);
        EXPECT_EQ (players.count, 1);

        juce::Array<AudioNode*> roots { graph.get() };
        PlayHead playHead;
        playHead.play (0.0, 0.5, false);
        AudioNodePrepareInfo info;
        info.sampleRate = p.sampleRate;
        info.blockSizeSamples = p.blockSize;
        info.rootNodes = &roots;
        info.playHead = &playHead;
        graph->prepareAudioNodeToPlay (info);
        EXPECT_TRUE (graph->isReadyToRender());
        graph->releaseAudioNodeResources();
    }

    juce::String error;
    bool completed = false;
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;
    EXPECT_FALSE (log.contains ("could not be read within"));

    auto b = readAll (p.destFile);
    ASSERT_EQ (b.getNumSamples(), (int) (0.5 * clipTestRate));
    const int end = (int) (0.25 * clipTestRate);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_NEAR (b.getSample (ch, i), i < end ? generatedSample (ch, i) : 0.0f, 1.0e-6f) << "channel " << ch << " frame " << i;

    // The clip still says what is wrong, and keeps what it stores.
    EXPECT_TRUE (log.contains ("*** ERROR: Audio file missing: " + gone.getFullPathName()));
    EXPECT_EQ (missing->state.toXmlString(), storedBefore);
    EXPECT_EQ (missing->getOriginalFile(), gone);
}
