// The audio clip's node chain: what comes out of it compared with samples computed
// directly from the file and the gain, pan and fade formulas; which nodes it is built of;
// and what a clip plays when its file is missing, its loop is empty or its derived file
// has not been made.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The longest unlooped read in the chain test is offset 1.0 s plus length 2.0 s, so the file
    // must hold at least 3 s at clipTestRate. A shorter file would send whole.getSample() past the
    // end of its buffer.
    constexpr int fileFrames = 3 * 32768;

    /** The gain of a fade shape at a position 0..1, written out from its definition. */
    double fadeShape (int type, double x)
    {
        // A quarter turn, so the sine and cosine shapes run from exactly 0 at x = 0 to 1 at x = 1.
        const double h = juce::MathConstants<double>::halfPi;

        // At x = 0.5, type 2 gives 0.707 (above the straight line) and type 3 gives 0.293 (below
        // it). Type 4 slides from the type 3 curve to the type 2 curve as x grows: 0.5 * 0.707 +
        // 0.5 * 0.293 = 0.5. Type 1, like any other number, takes the linear default.
        switch (type)
        {
            case 2:  return std::sin (x * h);
            case 3:  return 1.0 - std::cos (x * h);
            case 4:  return x * std::sin (x * h) + (1.0 - x) * (1.0 - std::cos (x * h));
            default: return x;
        }
    }

    // Gives each test a fresh two-channel file on disk and the same samples in memory, so that
    // rendered output can be checked frame by frame.
    class AudioClipPlaybackTest  : public AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            stereo = writeGeneratedFile (temp.folder.getChildFile ("stereo.wav"), 2, fileFrames);
            mapFile (stereo);
            // Read back from the file instead of taken from the generator, so the expected values
            // hold whatever the file format did to the samples. The exact comparisons below depend
            // on that.
            whole = readWholeFile (stereo);
        }

        ScopedTempFolder temp;
        juce::File stereo;
        juce::AudioBuffer<float> whole;
    };
}

TEST_F (AudioClipPlaybackTest, TheChainPlaysTheFileWithGainPanFadesAndLoops)
{
    struct Case
    {
        // Names the row in failure output through SCOPED_TRACE.
        const char* name;
        double start, length, offset;
        float gainDb, pan;
        double fadeIn, fadeOut;
        int fadeInType, fadeOutType;
        double loopStart, loopLength;   // seconds of the source; 0 length for none
        // Empty plays each source channel to its own output; "l" or "r" feeds both outputs from
        // that one source channel.
        const char* channels;
        // Sizes such as 37 and 100 put block boundaries at uneven places within fades and loop
        // passes, where a gain or position computed per block would show a jump.
        int blockSize;
    };

    const Case cases[] = {
        { "plain, offset into the file",    1.0,  1.5,  0.25,  0.0f,  0.0f,  0.0,   0.0,   1, 1, 0.0,  0.0,  "",  128 },
        { "gain and pan",                   0.5,  1.0,  0.0,  -6.0f,  0.5f,  0.0,   0.0,   1, 1, 0.0,  0.0,  "",  100 },
        { "full left pan",                  0.0,  0.5,  0.5,   3.0f, -1.0f,  0.0,   0.0,   1, 1, 0.0,  0.0,  "",  64 },
        { "linear in, convex out",          1.0,  1.0,  0.125, 0.0f,  0.0f,  0.25,  0.25,  1, 2, 0.0,  0.0,  "",  128 },
        { "concave in, S-curve out",        2.0,  1.25, 0.0,  -3.0f,  0.25f, 0.5,   0.125, 3, 4, 0.0,  0.0,  "",  37 },
        { "S-curve in, linear out",         0.0,  2.0,  1.0,   0.0f,  0.0f,  0.375, 0.5,   4, 1, 0.0,  0.0,  "",  512 },
        { "looped section with an offset",  1.0,  2.0,  0.1,   0.0f,  0.0f,  0.0,   0.0,   1, 1, 0.5,  0.25, "",  128 },
        { "looped with fades",              0.0,  1.5,  0.0,  -1.0f,  0.0f,  0.125, 0.25,  2, 3, 1.0,  0.5,  "",  100 },
        { "left channel only",              0.0,  1.0,  0.0,   0.0f,  0.0f,  0.0,   0.0,   1, 1, 0.0,  0.0,  "l", 128 },
        { "right channel only",             0.0,  1.0,  0.0,   0.0f,  0.0f,  0.0,   0.0,   1, 1, 0.0,  0.0,  "r", 128 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (c.start, c.length, c.offset,
                              { { "gain", c.gainDb }, { "pan", c.pan }, { "fadeIn", c.fadeIn }, { "fadeOut", c.fadeOut },
                                { "fadeInType", c.fadeInType }, { "fadeOutType", c.fadeOutType },
                                { "loopStart", c.loopStart }, { "loopLength", c.loopLength }, { "channels", c.channels } },
                              stereo);
        ASSERT_NE (clip, nullptr);

        // Each row renders its own clip's node directly, so the clips of earlier rows do not mix
        // into the output.
        auto node = clip->createAudioNode();
        ASSERT_NE (node, nullptr);

        const int numSamples = (int) std::lround (c.length * clipTestRate);
        // Rendering starts at the clip's own start, so output sample 0 is the clip's first sample
        // and i needs no shift below.
        const auto out = renderChain (*node, c.start, numSamples, c.blockSize);

        // Decibels to a linear factor: -6 dB gives about 0.501, and 0 dB gives exactly 1.
        const double g = std::pow (10.0, c.gainDb / 20.0);
        // The pan law is linear and not power-preserving. At -6 dB and pan 0.5 the left gain is
        // 0.501 - 0.251 = 0.251 and the right 0.752; at pan -1 the left doubles and the right is
        // zero.
        const double gains[2] = { g - c.pan * g, g + c.pan * g };
        const int firstFrame = (int) std::lround (c.offset * clipTestRate);
        const int loopStart = (int) std::lround (c.loopStart * clipTestRate);
        const int loopLength = (int) std::lround (c.loopLength * clipTestRate);

        for (int i = 0; i < numSamples; ++i)
        {
            // In a loop the offset counts from the loop's start, not the file's. With loop start
            // 0.5 s, length 0.25 s and offset 0.1 s, playback begins at 0.6 s, reaches 0.75 s and
            // wraps to 0.5 s. Testing loopLength first also keeps the modulo from dividing by
            // zero.
            const int frame = loopLength > 0 ? loopStart + (firstFrame + i) % loopLength : firstFrame + i;
            const double t = i / clipTestRate;   // seconds into the clip
            double fade = 1.0;

            // The first test keeps a zero-length fade from being divided by.
            if (c.fadeIn > 0.0 && t < c.fadeIn)
                fade *= fadeShape (c.fadeInType, t / c.fadeIn);

            // The position runs backwards, from 1 where the fade begins to 0 at the clip's end.
            // For a 1 s clip with a 0.25 s fade, t = 0.875 gives 1 - 0.125 / 0.25 = 0.5, which
            // type 2 turns into 0.707. It multiplies the fade-in, so overlapping fades would
            // combine.
            if (c.fadeOut > 0.0 && t >= c.length - c.fadeOut)
                fade *= fadeShape (c.fadeOutType, 1.0 - (t - (c.length - c.fadeOut)) / c.fadeOut);

            for (int ch = 0; ch < 2; ++ch)
            {
                const int sourceChannel = juce::String (c.channels) == "l" ? 0 : (juce::String (c.channels) == "r" ? 1 : ch);
                // The gain follows the output channel, not the source channel, so pan would still
                // apply when one source channel feeds both outputs.
                const double expected = whole.getSample (sourceChannel, frame) * gains[ch] * fade;

                // With unity gain and no fades the samples must pass through bit for bit.
                // Otherwise a small tolerance covers the difference between float processing and
                // this double calculation.
                if (c.fadeIn == 0.0 && c.fadeOut == 0.0 && c.gainDb == 0.0f && c.pan == 0.0f)
                    ASSERT_EQ (out.getSample (ch, i), (float) expected) << "sample " << i << " channel " << ch;
                else
                    ASSERT_NEAR (out.getSample (ch, i), expected, 2.0e-6) << "sample " << i << " channel " << ch;
            }
        }
    }
}

TEST_F (AudioClipPlaybackTest, FadesSilenceWhatLiesOutsideTheClip)
{
    // The blocks that reach the fades begin before the clip and end after it.
    auto* clip = addClip (1.0, 1.0, 0.0, { { "fadeIn", 0.125 }, { "fadeOut", 0.125 } }, stereo);
    auto node = clip->createAudioNode();
    // With blocks of 256, the first block holds 100 samples before the clip and 156 inside it. The
    // 2000 extra samples leave 1900 after the clip's end.
    constexpr int before = 100;
    const auto out = renderChain (*node, 1.0 - before / clipTestRate, (int) clipTestRate + 2000, 256);

    const int clipStart = before, clipEnd = before + (int) clipTestRate;
    EXPECT_EQ (out.getMagnitude (0, clipStart), 0.0f);
    EXPECT_EQ (out.getMagnitude (clipEnd, out.getNumSamples() - clipEnd), 0.0f);
    // Guards the two silence checks: a chain that rendered nothing at all would pass them.
    EXPECT_GT (out.getMagnitude (clipStart, clipEnd - clipStart), 0.1f);
}

TEST_F (AudioClipPlaybackTest, TheChainIsBuiltOfTheNodesTheSettingsNeed)
{
    // No fades and no neighbour: the file player alone.
    auto* plain = addClip (0.0, 1.0, 0.0, {}, stereo);
    auto node = plain->createAudioNode();
    EXPECT_NE (dynamic_cast<WaveAudioNode*> (node.get()), nullptr);

    // A gain fade: a fade node around the file player.
    auto* faded = addClip (2.0, 1.0, 0.0, { { "fadeOut", 0.5 } }, stereo);
    node = faded->createAudioNode();
    auto* fadeNode = dynamic_cast<FadeInOutAudioNode*> (node.get());
    // An assertion, because the next line dereferences the pointer.
    ASSERT_NE (fadeNode, nullptr);
    EXPECT_NE (dynamic_cast<WaveAudioNode*> (fadeNode->getInput()), nullptr);

    // The Melodyne mode plays through a host this platform lacks: nothing.
    auto* melodyne = addClip (4.0, 1.0, 0.0, { { "elastiqueMode", 5 } }, stereo);
    EXPECT_EQ (melodyne->createAudioNode(), nullptr);

    // No file at all: nothing.
    auto* empty = addClip (6.0, 1.0);
    EXPECT_EQ (empty->createAudioNode(), nullptr);
}

TEST_F (AudioClipPlaybackTest, LevelChangesAreHeardWithoutRebuildingTheChain)
{
    auto* clip = addClip (0.0, 2.0, 0.0, {}, stereo);
    // Built before the levels change and never rebuilt, so what is heard later can only come from
    // levels the node reads while playing.
    auto node = clip->createAudioNode();
    clip->setGainDb (-96.0f);
    clip->setMuted (true);
    const auto muted = renderChain (*node, 0.0, 4096, 512);
    EXPECT_EQ (muted.getMagnitude (0, 4096), 0.0f);

    clip->setMuted (false);
    clip->setGainDb (0.0f);
    const auto loud = renderChain (*node, 0.0, 4096, 512);
    // Clip start and offset are both zero, so output frame 100 is file frame 100; at 0 dB it must
    // match exactly.
    EXPECT_EQ (loud.getSample (1, 100), whole.getSample (1, 100));

    // The chain keeps the levels alive after the clip has gone.
    clip->removeFromParent();
    // Lets work posted by the removal run before the chain is rendered again. The clip pointer
    // must not be used from here on.
    pumpMessageLoop (20);
    const auto after = renderChain (*node, 0.0, 512, 512);
    EXPECT_EQ (after.getSample (0, 10), whole.getSample (0, 10));
}

TEST_F (AudioClipPlaybackTest, AMissingFilePlaysNothingAndIsReported)
{
    // In place before the chain is requested, so that it catches the message written during that
    // call.
    CapturingLogger log;
    const auto missing = temp.folder.getChildFile ("gone.wav");
    // The fade matters: a missing file must give no node at all, not a fade node wrapped around
    // nothing.
    auto* clip = addClip (0.0, 1.0, 0.0, { { "fadeIn", 0.1 } }, missing);

    // The clip leaves itself out of the graph: nothing plays and nothing waits for it.
    EXPECT_EQ (clip->createAudioNode(), nullptr);
    EXPECT_TRUE (log.contains ("*** ERROR: Audio file missing: " + missing.getFullPathName()));

    // Once the file is there the clip plays it again.
    writeGeneratedFile (missing, 2, 8192);
    // Nothing on the clip was changed in between, so the file's presence has to be looked up
    // afresh on this call.
    auto node = clip->createAudioNode();
    ASSERT_NE (node, nullptr);
    const auto out = renderChain (*node, 0.0, 8192, 512, 2, clipTestRate, true);
    // Measured over the second half only, away from the quiet start of the fade-in.
    EXPECT_GT (out.getMagnitude (0, 4096, 4096), 0.1f);
}

TEST_F (AudioClipPlaybackTest, AnEmptyOrTinyLoopNeverStallsPlayback)
{
    struct Case { const char* name; double loopStart, loopLength; };

    // A length of 1.0e-7 s rounds to zero samples at any ordinary audio rate, so it must be
    // survived just like the truly empty loop.
    const Case cases[] = {
        { "empty loop with a start",        0.5, 0.0 },
        { "loop shorter than a sample",     0.5, 1.0e-7 },
        { "loop past the file's end",       2.9, 0.5 },
        { "loop of one sample",             0.5, 1.0 / clipTestRate },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (0.0, 1.0, 0.0, { { "loopStart", c.loopStart }, { "loopLength", c.loopLength } }, stereo);
        auto node = clip->createAudioNode();
        ASSERT_NE (node, nullptr);

        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        const auto out = renderChain (*node, 0.0, 32768, 512);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - startTime, 5000.0);
        // Only the output's validity is checked here; what a degenerate loop should sound like is
        // not laid down.
        EXPECT_FALSE (std::isnan (out.getSample (0, 1000)));
    }
}

TEST_F (AudioClipPlaybackTest, AFileInASlowFormatIsDecodedAsItPlaysUntilItsProxyIsMade)
{
    // Written with 16 bits, where one step is 1/32768, about 3.1e-5. The tolerance of 1.0e-4 in
    // the comparison below therefore allows roughly three steps.
    const auto flac = writeGeneratedFile (temp.folder.getChildFile ("slow.flac"), 2, 8192, clipTestRate, 16);
    auto* clip = addClip (0.0, 0.25, 0.0, {}, flac);

    const auto proxy = clip->getProxyFileForClip();
    ASSERT_TRUE (proxy.file.getFileName().startsWith ("proxy_"));

    // The count is compared with its earlier value because adding the clip or asking for its proxy
    // may already have started the timer.
    const int startsBefore = clip->getNumFileTimerStarts();
    auto node = clip->createAudioNode();
    ASSERT_NE (node, nullptr);
    EXPECT_GT (clip->getNumFileTimerStarts(), startsBefore);

    // With no proxy file on disk the clip plays its compressed source. Rendered offline,
    // so that reads wait for the decoder: a live read gives up after a few milliseconds
    // and plays silence, which a loaded machine turns into a false failure.
    const auto out = renderChain (*node, 0.0, 4096, 512, 2, clipTestRate, true);

    // Compared with the generator's formula, since this file is never read into a buffer. Every
    // fifth frame is enough to show a shift or a gap.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; i += 5)
            ASSERT_NEAR (out.getSample (ch, i), generatedSample (ch, i), 1.0e-4f) << "channel " << ch << " frame " << i;
}

TEST_F (AudioClipPlaybackTest, TheSourceFileComesFromTheClipsProjectItem)
{
    auto* pm = ProjectManager::getInstance();
    ASSERT_NE (pm, nullptr);
    pm->loadList();
    const auto projectFile = temp.folder.getChildFile ("p.quorvelle");
    ASSERT_TRUE (projectFile.create());

    {
        // The inner scope drops this project before the manager loads the same file, so the one
        // used below is built from what was saved.
        Project::Ptr fresh (new Project (projectFile));
        fresh->createNewProjectId();
        ASSERT_TRUE (fresh->save());
    }

    auto project = pm->loadProject (projectFile, false, pm->getActiveProjectsNode(), -1);
    ASSERT_NE (project, nullptr);
    auto item = project->createNewItem (stereo, "wave", "stereo", {}, 0, false);
    ASSERT_NE (item, nullptr);

    // No file is passed, only the item's ID as text, so the clip can find its audio only by
    // looking the ID up in the loaded project.
    auto* clip = addClip (0.0, 1.0, 0.0, { { "source", item->getID().toString() } });
    EXPECT_EQ (clip->getAudioFile().file.getFullPathName(), stereo.getFullPathName());
    EXPECT_EQ (clip->getSourceItemFile().getFullPathName(), stereo.getFullPathName());

    auto node = clip->createAudioNode();
    ASSERT_NE (node, nullptr);
    const auto out = renderChain (*node, 0.0, 1024, 512);
    EXPECT_EQ (out.getSample (0, 500), whole.getSample (0, 500));

    pm->loadList();
}
