// Warp markers of wave clips: marker limits, time conversions, regions, shared managers,
// warped renders, and the transient scan that offers places for markers.

#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_ClipEffectTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeManager.h>
#include <quorvelle_engine/model/clips/quorvelle_TransientDetectionJob.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeRendering.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectRenderJobs.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double clickRate = 44100.0;

    /** A mono file of silence with a short decaying burst at each of the given frames. */
    juce::File writeClickFile (const juce::File& file, int numFrames, const juce::Array<int>& clickFrames, float level = 0.8f)
    {
        juce::AudioBuffer<float> b (1, numFrames);
        b.clear();

        for (auto frame : clickFrames)
            for (int i = 0; i < 64 && frame + i < numFrames; ++i)
                b.setSample (0, frame + i, level * std::exp (-i / 12.0f) * (i % 2 == 0 ? 1.0f : -1.0f));

        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), clickRate, 1, 32, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, numFrames));
        }

        w.reset();
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    }

    /** A WARPTIME tree holding the markers. */
    juce::ValueTree makeWarpState (std::initializer_list<WarpPoint> points, double warpEnd)
    {
        juce::ValueTree warp (ModelIds::WARPTIME), list (ModelIds::WARPMARKERS);
        warp.setProperty (ModelIds::warpEndMarkerTime, warpEnd, nullptr);

        for (auto p : points)
        {
            juce::ValueTree m (ModelIds::WARPMARKER);
            m.setProperty (ModelIds::sourceTime, p.sourceTime, nullptr);
            m.setProperty (ModelIds::warpTime, p.warpTime, nullptr);
            list.appendChild (m, nullptr);
        }

        warp.appendChild (list, nullptr);
        return warp;
    }

    /** The frames at which the signal's magnitude rises above the threshold, each at
        least minGap frames after the one before.
    */
    juce::Array<int> findOnsets (const juce::AudioBuffer<float>& b, float threshold, int minGap)
    {
        juce::Array<int> onsets;

        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold && (onsets.isEmpty() || i - onsets.getLast() >= minGap))
                onsets.add (i);

        return onsets;
    }
}

class WarpTimeTest  : public AudioClipTestBase
{
protected:
    ScopedTempFolder temp;

    /** A wave clip of a two-second click file, with the given markers when any. */
    WaveAudioClip* addWarpClip (const juce::ValueTree& warpState = {}, const juce::String& name = "clicks.wav")
    {
        const auto file = writeClickFile (temp.folder.getChildFile (name), 2 * (int) clickRate, { 100 });
        auto* c = addClip (0.0, 2.0, 0.0, {}, file);

        if (c != nullptr && warpState.isValid())
            c->state.appendChild (warpState.createCopy(), nullptr);

        return c;
    }
};

TEST_F (WarpTimeTest, ANewClipGetsEndMarkersAtItsSourceLengthAndUnreadableSourcesGetTwoAtZero)
{
    auto* clip = addWarpClip();
    ASSERT_NE (clip, nullptr);
    auto* m = clip->getWarpTimeManager();
    ASSERT_NE (m, nullptr);

    ASSERT_EQ (m->getNumMarkers(), 2);
    EXPECT_DOUBLE_EQ (m->getMarker (1)->sourceTime, 2.0);
    EXPECT_DOUBLE_EQ (m->getMarker (1)->warpTime, 2.0);
    EXPECT_DOUBLE_EQ (m->getWarpEndMarkerTime(), 2.0);
    EXPECT_DOUBLE_EQ ((double) clip->state.getChildWithName (ModelIds::WARPTIME)
                                  .getProperty (ModelIds::warpEndMarkerTime), 2.0);

    // With the default markers half the source plays at half the time; past the end
    // marker both points of the segment are the end, which converts to 0.
    EXPECT_DOUBLE_EQ (m->warpTimeToSourceTime (1.0), 1.0);
    EXPECT_DOUBLE_EQ (m->warpTimeToSourceTime (2.5), 0.0);

    auto* missing = addClip (3.0, 1.0, 0.0, {}, temp.folder.getChildFile ("gone.wav"));
    ASSERT_NE (missing, nullptr);
    auto* mm = missing->getWarpTimeManager();
    ASSERT_NE (mm, nullptr);
    ASSERT_EQ (mm->getNumMarkers(), 2);
    EXPECT_EQ (mm->getMarker (1)->sourceTime, 0.0);
    EXPECT_FALSE (missing->state.getChildWithName (ModelIds::WARPTIME).hasProperty (ModelIds::warpEndMarkerTime));
}

TEST_F (WarpTimeTest, MovingAMarkerKeepsTheStretchOnBothSidesWithinLimitsAndIsUndoable)
{
    struct Case { int index; double asked, expected; };
    const Case cases[] = {
        { 1, 0.05, 0.10001 },               // the segment before would be too short
        { 1, 1.95, 2.0 - 0.10001 },         // the segment after would be too short
        { 1, 1.5, 1.5 },
        { 2, -1.0, 1.10001 },               // the last marker, limited by the one before
        { 2, 100.0, 1.0 + 19.9999 },        // too long a segment before it
        { 0, 0.95, 1.0 - 0.10001 },         // the first marker: only the segment after counts
        { 7, 0.3, 0.3 },                    // no marker: nothing changes
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto* clip = addWarpClip (makeWarpState ({ { 0, 0 }, { 1, 1 }, { 2, 2 } }, 2.0), "move" + juce::String (c.index) + ".wav");
        ASSERT_NE (clip, nullptr);
        auto* m = clip->getWarpTimeManager();
        ASSERT_EQ (m->getNumMarkers(), 3);
        const auto before = m->getMarkerPoints();

        edit->getUndoManager().beginNewTransaction();
        EXPECT_NEAR (m->moveMarker (c.index, c.asked), c.expected, 1e-9);

        if (c.index < m->getNumMarkers())
        {
            EXPECT_NEAR (m->getMarker (c.index)->warpTime, c.expected, 1e-9);
            EXPECT_NEAR ((double) m->getMarker (c.index)->state.getProperty (ModelIds::warpTime), c.expected, 1e-9);

            edit->getUndoManager().undo();
            EXPECT_DOUBLE_EQ (m->getMarker (c.index)->warpTime, before[c.index].warpTime);
        }

        audioTrack().state.removeChild (clip->state, nullptr);
    }
}

TEST_F (WarpTimeTest, TimesConvertBothWaysAcrossMarkersAndBeyondTheLast)
{
    auto* clip = addWarpClip (makeWarpState ({ { 0, 0 }, { 1, 0.5 }, { 1.5, 2.5 } }, 2.5));
    ASSERT_NE (clip, nullptr);
    auto* m = clip->getWarpTimeManager();

    struct Case { double warp, source; };
    const Case inside[] = { { 0.25, 0.5 }, { 0.5, 1.0 }, { 1.5, 1.25 }, { 2.5, 1.5 } };

    for (auto& c : inside)
    {
        EXPECT_NEAR (m->warpTimeToSourceTime (c.warp), c.source, 1e-12) << c.warp;
        EXPECT_NEAR (m->sourceTimeToWarpTime (c.source), c.warp, 1e-12) << c.source;
    }

    // After the last marker the source runs on towards (L, L), L = 2 s of source.
    EXPECT_NEAR (m->warpTimeToSourceTime (2.75), 1.5 + (2.75 - 2.5) / (2.0 - 2.5) * 0.5, 1e-12);

    // A source time past the last pair extrapolates that pair's stretch.
    EXPECT_NEAR (m->sourceTimeToWarpTime (2.0), 0.5 + (2.0 - 1.0) / 0.5 * 2.0, 1e-12);

    // A marker edit reaches the conversions through the tree.
    clip->state.getChildWithName (ModelIds::WARPTIME).getChildWithName (ModelIds::WARPMARKERS)
        .getChild (1).setProperty (ModelIds::warpTime, 1.0, nullptr);
    EXPECT_NEAR (m->warpTimeToSourceTime (0.5), 0.5, 1e-12);
}

TEST_F (WarpTimeTest, RegionsAreCutAtEveryMarkerAndEndAtTheLast)
{
    auto* clip = addWarpClip (makeWarpState ({ { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, 3.0));
    ASSERT_NE (clip, nullptr);
    auto* m = clip->getWarpTimeManager();

    using Pieces = std::vector<std::pair<double, double>>;
    auto pieces = [m] (double start, double end)
    {
        Pieces result;

        for (auto r : m->getWarpTimeRegions ({ start, end }))
            result.push_back ({ r.getStart(), r.getEnd() });

        return result;
    };

    EXPECT_EQ (pieces (0.5, 3.5), (Pieces { { 0.5, 1.0 }, { 1.0, 2.0 }, { 2.0, 3.0 } }));
    EXPECT_EQ (pieces (1.0, 2.0), (Pieces { { 1.0, 2.0 } }));
    EXPECT_EQ (pieces (1.2, 1.7), (Pieces { { 1.2, 1.7 } }));
    EXPECT_EQ (pieces (3.5, 4.0), Pieces());

    // Without markers the range is returned whole.
    edit->getUndoManager().beginNewTransaction();
    auto list = clip->state.getChildWithName (ModelIds::WARPTIME).getChildWithName (ModelIds::WARPMARKERS);
    list.removeAllChildren (&edit->getUndoManager());
    EXPECT_EQ (m->getNumMarkers(), 0);
    EXPECT_EQ (pieces (0.5, 3.5), (Pieces { { 0.5, 3.5 } }));
    EXPECT_DOUBLE_EQ (m->warpTimeToSourceTime (1.7), 1.7);

    m->resetMarkers();
    ASSERT_EQ (m->getNumMarkers(), 2);
    EXPECT_DOUBLE_EQ (m->getMarker (1)->warpTime, 2.0);
}

TEST_F (WarpTimeTest, EachClipHasOneSharedManagerThatOutlivesItsClipSafely)
{
    auto* a = addWarpClip();
    auto* b = addClip (3.0, 1.0, 0.0, {}, a->getSourceItemFile());
    ASSERT_NE (b, nullptr);

    auto* ma = a->getWarpTimeManager();
    EXPECT_EQ (a->getWarpTimeManager(), ma);
    EXPECT_EQ (WarpTimeFactory::getInstance()->findManagerForClip (*a).get(), ma);
    auto* mb = b->getWarpTimeManager();
    EXPECT_NE (ma, mb);

    // The marker editor may keep a manager after its clip has gone.
    WarpTimeManager::Ptr held (mb);
    const int managersBefore = WarpTimeFactory::getInstance()->getNumManagers();
    audioTrack().state.removeChild (b->state, nullptr);
    EXPECT_EQ (held->getClip(), nullptr);
    EXPECT_DOUBLE_EQ (held->getSourceLength(), 2.0);
    EXPECT_NEAR (held->warpTimeToSourceTime (2.5), 0.0, 1e-12);
    held = nullptr;
    EXPECT_EQ (WarpTimeFactory::getInstance()->getNumManagers(), managersBefore - 1);
}

TEST_F (WarpTimeTest, AWarpedRenderPlaysEachClickAtItsWarpTime)
{
    // Clicks every quarter second of a two-second source; the first second is stretched
    // to 1.5 s and the second played at its own speed after it.
    juce::Array<int> clicks;

    for (int k = 1; k < 8; ++k)
        clicks.add (k * (int) clickRate / 4);

    const auto file = writeClickFile (temp.folder.getChildFile ("grid.wav"), 2 * (int) clickRate, clicks);
    auto* clip = addClip (0.0, 2.5, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    clip->state.appendChild (makeWarpState ({ { 0, 0 }, { 1, 1.5 }, { 2, 2.5 } }, 2.5), nullptr);
    auto* m = clip->getWarpTimeManager();
    mapFile (file);

    const auto source = AudioFile (file);
    AudioClipBase::LoopRenderInfo info;
    info.loopData = *createWarpTimeLoopData (*m, source.getInfo());
    ASSERT_EQ (info.loopData.segments.size(), 2);
    info.end = m->getWarpEndMarkerTime();
    info.mode = TimeStretcher::elastiquePro;

    const auto out = AudioFile (temp.folder.getChildFile ("warped.wav"));
    std::atomic<float> progress { 0 };

    {
        AudioFileWriter w (out, AudioFileFormatManager::getInstance()->formatWav.get(), 1, clickRate, 32, {}, 0);
        ASSERT_TRUE (AudioClipBase::render (info, source, w, nullptr, progress));
    }

    const auto rendered = readWholeFile (out.file);
    const auto onsets = findOnsets (rendered, 0.2f, (int) (0.1 * clickRate));
    ASSERT_EQ (onsets.size(), clicks.size());

    for (int i = 0; i < clicks.size(); ++i)
    {
        const double sourceTime = clicks[i] / clickRate;
        const double expected = sourceTime <= 1.0 ? sourceTime * 1.5 : 1.5 + (sourceTime - 1.0);
        EXPECT_NEAR (onsets[i] / clickRate, expected, 0.005) << "click " << i;
    }
}

TEST_F (WarpTimeTest, WarpSegmentsFollowTheRegionsAndOverlapByTheCrossfade)
{
    auto* clip = addWarpClip (makeWarpState ({ { 0, 0 }, { 1, 0.5 }, { 2, 2.5 } }, 2.5));
    ASSERT_NE (clip, nullptr);
    auto* m = clip->getWarpTimeManager();
    const auto data = createWarpTimeLoopData (*m, AudioFile (clip->getSourceItemFile()).getInfo());
    ASSERT_EQ (data->segments.size(), 2);

    const auto& first = data->segments.getReference (0);
    const auto& second = data->segments.getReference (1);
    EXPECT_DOUBLE_EQ (first.start, 0.0);
    EXPECT_DOUBLE_EQ (first.length, 0.5 + data->crossfadeLength);
    EXPECT_EQ (first.sourceStart, 0);
    EXPECT_FLOAT_EQ (first.stretchRatio, 2.0f);
    EXPECT_TRUE (first.fadeOut);
    EXPECT_FALSE (first.fadeIn);

    EXPECT_DOUBLE_EQ (second.start, 0.5);
    EXPECT_DOUBLE_EQ (second.length, 2.0);
    EXPECT_EQ (second.sourceStart, (juce::int64) clickRate);
    EXPECT_EQ (second.sourceLength, (juce::int64) clickRate);
    EXPECT_FLOAT_EQ (second.stretchRatio, 0.5f);
    EXPECT_TRUE (second.fadeIn);
    EXPECT_FALSE (second.fadeOut);

    // A source whose rate is unknown gives nothing to render.
    EXPECT_TRUE (createWarpTimeLoopData (*m, AudioFileInfo())->segments.isEmpty());
}

TEST_F (WarpTimeTest, AnEffectsManagerGetsItsMarkersFromItsSourceAndKeepsEndsInside)
{
    juce::ValueTree effect (ModelIds::EFFECT);
    WarpTimeManager::Ptr m (new WarpTimeManager (*edit, effect));
    EXPECT_TRUE (effect.getChildWithName (ModelIds::WARPTIME).getChildWithName (ModelIds::WARPMARKERS).isValid());
    EXPECT_EQ (m->getNumMarkers(), 0);
    EXPECT_EQ (m->getClip(), nullptr);

    // A source that can't be read leaves it without markers.
    m->attachSourceFile (AudioFile (temp.folder.getChildFile ("none.wav")));
    EXPECT_EQ (m->getNumMarkers(), 0);

    const auto file = writeClickFile (temp.folder.getChildFile ("fx.wav"), 2 * (int) clickRate, { 100 });
    m->attachSourceFile (AudioFile (file));
    ASSERT_EQ (m->getNumMarkers(), 2);
    EXPECT_DOUBLE_EQ (m->getMarker (1)->warpTime, 2.0);
    EXPECT_DOUBLE_EQ ((double) m->state.getProperty (ModelIds::warpEndMarkerTime), 2.0);
    EXPECT_DOUBLE_EQ (m->getWarpEndMarkerTime(), 2.0);

    // The end markers stay within the source.
    EXPECT_DOUBLE_EQ (m->moveMarker (1, 3.0), 2.0);
    EXPECT_DOUBLE_EQ (m->moveMarker (0, -0.5), 0.0);
    m->insertMarker (1, { 1.0, 1.0 });
    EXPECT_NEAR (m->moveMarker (2, -1.0), 1.10001, 1e-9);

    // A new source leaves existing markers alone.
    const auto other = writeClickFile (temp.folder.getChildFile ("fx2.wav"), (int) clickRate, { 100 });
    m->attachSourceFile (AudioFile (other));
    EXPECT_EQ (m->getNumMarkers(), 3);
    EXPECT_DOUBLE_EQ (m->getWarpEndMarkerTime(), 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return m->areTransientsReady(); }, 30000));
}

//==============================================================================
class TransientDetectionTest  : public WarpTimeTest
{
protected:
    /** Runs a scan of the file to its end; the job, or null when it did not finish. */
    TransientDetectionJob::Ptr scan (const juce::File& file)
    {
        TransientDetectionJob::Ptr job (new TransientDetectionJob (AudioFile (file), 0.5f));

        if (! pumpUntil ([&] { return job->isFinished(); }, 30000))
            return {};

        return job;
    }
};

TEST_F (TransientDetectionTest, ClicksAreFoundWithinAMillisecondAtAnyLevel)
{
    juce::Array<int> clicks { 4410, 30000, 52000, 90000 };

    for (float level : { 0.9f, 0.05f })
    {
        SCOPED_TRACE (level);
        const auto file = writeClickFile (temp.folder.getChildFile ("c" + juce::String (level) + ".wav"), 100000, clicks, level);
        auto job = scan (file);
        ASSERT_NE (job, nullptr);
        EXPECT_TRUE (job->hasCompletedOk());

        const auto times = job->getTransientTimes();
        ASSERT_EQ (times.size(), clicks.size());

        for (int i = 0; i < clicks.size(); ++i)
        {
            EXPECT_NEAR (times[i], clicks[i] / clickRate, 0.001);
            // Half a millisecond before the crossing sample, truncated.
            EXPECT_DOUBLE_EQ (times[i], (int) (clicks[i] - 0.0005 * clickRate) / clickRate);
        }

        // Read in blocks of at most 32768 frames, twice over.
        EXPECT_EQ (job->getBlockSizes(), (juce::Array<int> { 32768, 32768, 32768, 1696, 32768, 32768, 32768, 1696 }));
        EXPECT_FLOAT_EQ (job->getCurrentTaskProgress(), 1.0f);
    }
}

TEST_F (TransientDetectionTest, NearbyOnsetsSilenceAndUnreadableFiles)
{
    // A click at the very start is placed at 0. Of two clicks 60 ms apart the hold-off
    // keeps the second from being taken; of two 95 ms apart both are taken and the
    // earlier is dropped as too close.
    struct Case { int second; int kept; };
    const Case cases[] = { { 20000 + (int) (0.06 * clickRate), 20000 }, { 20000 + (int) (0.095 * clickRate), 20000 + (int) (0.095 * clickRate) } };

    for (auto& c : cases)
    {
        const auto file = writeClickFile (temp.folder.getChildFile ("near" + juce::String (c.second) + ".wav"), 40000, { 5, 20000, c.second });
        auto job = scan (file);
        ASSERT_NE (job, nullptr);
        EXPECT_EQ (job->getTransientTimes(), (juce::Array<double> { 0.0, (int) (c.kept - 0.0005 * clickRate) / clickRate }));
        EXPECT_EQ (job->getBlockSizes(), (juce::Array<int> { 32768, 7232, 32768, 7232 }));
    }

    auto silent = scan (writeClickFile (temp.folder.getChildFile ("silent.wav"), 40000, {}));
    ASSERT_NE (silent, nullptr);
    EXPECT_TRUE (silent->hasCompletedOk());
    EXPECT_TRUE (silent->getTransientTimes().isEmpty());

    auto missing = scan (temp.folder.getChildFile ("nothing.wav"));
    ASSERT_NE (missing, nullptr);
    EXPECT_FALSE (missing->hasCompletedOk());
    EXPECT_TRUE (missing->getTransientTimes().isEmpty());
}

TEST_F (TransientDetectionTest, ThinningKeepsTheLaterOfCloseOnsets)
{
    struct Case { juce::Array<double> in, out; };
    const Case cases[] = {
        { {}, {} },
        { { 0.5 }, { 0.5 } },
        { { 0.0, 0.05, 0.3, 0.35, 0.38, 1.0 }, { 0.05, 0.38, 1.0 } },
        { { 0.0, 0.09, 0.18, 0.27 }, { 0.09, 0.27 } },   // each is measured against the one kept after it
    };

    for (auto& c : cases)
    {
        auto times = c.in;
        TransientDetectionJob::thinTransients (times);
        EXPECT_EQ (times, c.out);
    }
}

TEST_F (TransientDetectionTest, AClipsManagerScansItsSourceOnceTheEditHasLoaded)
{
    const auto file = writeClickFile (temp.folder.getChildFile ("managed.wav"), 60000, { 1000, 30000 });
    auto* a = addClip (0.0, 1.0, 0.0, {}, file);
    auto* b = addClip (2.0, 1.0, 0.0, {}, file);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    auto* ma = a->getWarpTimeManager();
    auto* mb = b->getWarpTimeManager();
    EXPECT_FALSE (ma->areTransientsReady());

    ASSERT_TRUE (pumpUntil ([&] { return ma->areTransientsReady() && mb->areTransientsReady(); }, 30000));
    const juce::Array<double> expected { (int) (1000 - 0.0005 * clickRate) / clickRate, (int) (30000 - 0.0005 * clickRate) / clickRate };
    EXPECT_EQ (ma->getTransientTimes(), expected);
    EXPECT_EQ (mb->getTransientTimes(), expected);

    // A manager of an unreadable source never gets transients.
    auto* c = addClip (4.0, 1.0, 0.0, {}, temp.folder.getChildFile ("absent.wav"));
    auto* mc = c->getWarpTimeManager();
    pumpUntil ([] { return false; }, 300);
    EXPECT_FALSE (mc->areTransientsReady());
}

//==============================================================================
class WarpRenderTest  : public WarpTimeTest
{
protected:
    void TearDown() override
    {
        pumpUntil ([] { return false; }, 50);
        WarpTimeTest::TearDown();
    }

    /** Clicks every quarter second of a two-second file. */
    juce::File writeClickGrid (juce::Array<int>& clicks)
    {
        for (int k = 1; k < 8; ++k)
            clicks.add (k * (int) clickRate / 4);

        return writeClickFile (temp.folder.getChildFile ("grid.wav"), 2 * (int) clickRate, clicks);
    }

    /** A clip of the click grid, warped by (0, 0), (1, 1.5), (2, 2.5) with its end at 2.5 s. */
    WaveAudioClip* addWarpedGridClip (juce::Array<int>& clicks)
    {
        auto* clip = addClip (0.0, 2.5, 0.0, {}, writeClickGrid (clicks));

        if (clip != nullptr)
        {
            clip->state.appendChild (makeWarpState ({ { 0, 0 }, { 1, 1.5 }, { 2, 2.5 } }, 2.5), nullptr);
            clip->setWarpTime (true);
        }

        return clip;
    }

    /** True once the clip plays a finished "render_" file and no render job is left. */
    static bool playsFinishedRender (WaveAudioClip& clip)
    {
        const auto f = clip.getAudioFile();
        return clip.getRenderJob() == nullptr && f.file.getFileName().startsWith ("render_") && f.file.existsAsFile();
    }

    /** A warped grid clip once it plays its first finished render; null, with a failure,
        when it never does.
    */
    WaveAudioClip* addRenderedWarpedGridClip (juce::Array<int>& clicks)
    {
        auto* clip = addWarpedGridClip (clicks);

        if (clip == nullptr || ! pumpUntil ([&] { return playsFinishedRender (*clip); }, 60000))
        {
            ADD_FAILURE() << "the warped clip's first render did not finish";
            return nullptr;
        }

        return clip;
    }

    /** Moves a warp marker of the clip as a new undo step; returns where the marker went, or
        -1 with a failure for a clip without a warp manager.
    */
    double moveMarkerAsNewStep (WaveAudioClip& clip, int marker, double time)
    {
        auto* manager = clip.getWarpTimeManager();

        if (manager == nullptr)
        {
            ADD_FAILURE() << "the clip has no warp manager";
            return -1.0;
        }

        edit->getUndoManager().beginNewTransaction();
        return manager->moveMarker (marker, time);
    }

    /** Checks that the rendered clicks sit where the warp function puts them. */
    static void expectClicksAt (const juce::AudioBuffer<float>& rendered, const juce::Array<int>& clicks,
                                const std::function<double (double)>& warp)
    {
        // Squeezed clicks come out of the stretcher smeared and lower.
        const auto onsets = findOnsets (rendered, 0.08f, (int) (0.1 * clickRate));
        juce::String found;

        for (auto o : onsets)
            found << o / clickRate << " ";

        ASSERT_EQ (onsets.size(), clicks.size()) << found << " of " << rendered.getNumSamples() / clickRate << " s";

        for (int i = 0; i < clicks.size(); ++i)
            EXPECT_NEAR (onsets[i] / clickRate, warp (clicks[i] / clickRate), 0.005) << "click " << i;
    }
};

TEST_F (WarpRenderTest, AWarpedClipRendersItsPlaybackFileThroughItsMarkers)
{
    juce::Array<int> clicks;
    auto* clip = addWarpedGridClip (clicks);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (clip->needsRenderedFile());
    ASSERT_TRUE (pumpUntil ([&] { return playsFinishedRender (*clip); }, 60000));

    EXPECT_FALSE (clip->lastRenderFailed);
    const auto rendered = readWholeFile (clip->getAudioFile().file);
    EXPECT_GE (rendered.getNumSamples(), (int) (2.5 * clickRate));
    expectClicksAt (rendered, clicks, [] (double t) { return t <= 1.0 ? t * 1.5 : 1.5 + (t - 1.0); });
}

TEST_F (WarpRenderTest, MovingAMarkerOfAWarpedClipRendersItAnew)
{
    juce::Array<int> clicks;
    auto* clip = addRenderedWarpedGridClip (clicks);
    ASSERT_NE (clip, nullptr);
    auto renderedFile = [&] { return playsFinishedRender (*clip); };
    const auto first = clip->getAudioFile().file;
    const auto hashBefore = clip->getHash();

    // The middle marker moves from 1.5 s to 1.25 s: a new render file with the clicks
    // where the new markers put them.
    EXPECT_NEAR (moveMarkerAsNewStep (*clip, 1, 1.25), 1.25, 1.0e-9);
    EXPECT_NE (clip->getHash(), hashBefore);

    ASSERT_TRUE (pumpUntil ([&] { return renderedFile() && clip->getAudioFile().file != first; }, 60000));
    EXPECT_FALSE (clip->lastRenderFailed);
    expectClicksAt (readWholeFile (clip->getAudioFile().file), clicks,
                    [] (double t) { return t <= 1.0 ? t * 1.25 : 1.25 + (t - 1.0) * 1.25; });

    // Undo puts the marker back, and the clip plays the first render again.
    edit->getUndoManager().undo();
    EXPECT_EQ (clip->getHash(), hashBefore);
    ASSERT_TRUE (pumpUntil ([&] { return renderedFile() && clip->getAudioFile().file == first; }, 60000));
}

TEST_F (WarpRenderTest, AfterAWarpChangeTheGraphWaitsQuietlyForTheNewRenderAndThenPlaysIt)
{
    CapturingLogger log;
    juce::Array<int> clicks;
    auto* clip = addRenderedWarpedGridClip (clicks);
    ASSERT_NE (clip, nullptr);
    auto renderedFile = [&] { return playsFinishedRender (*clip); };
    const auto first = clip->getAudioFile().file;
    moveMarkerAsNewStep (*clip, 1, 1.25);

    // The clip takes its new render file (as its file timer does), whose render is
    // queued but has not run.
    clip->updateSourceFile();
    ASSERT_NE (clip->getAudioFile().file, first);

    // The graph rebuilt for the change, before the new render has written anything:
    // silent and not ready, and the file it plays is not tried, not even by a read that
    // maps on its own thread.
    const auto pending = clip->getProxyFileForClip();
    ASSERT_FALSE (pending.file.existsAsFile());
    auto waiting = clip->createAudioNode();
    ASSERT_NE (waiting, nullptr);
    EXPECT_EQ (renderChain (*waiting, 0.0, 4096, 512, 2, clickRate, false).getMagnitude (0, 4096), 0.0f);
    EXPECT_FALSE (waiting->isReadyToRender());

    auto probe = AudioFileManager::getInstance()->cache.createReader (pending);
    ASSERT_NE (probe, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    EXPECT_FALSE (probe->readSamples (512, block, 0, true, true, -1));
    probe = nullptr;

    // Once the render is written, the graph rebuilt for it plays the clicks where the
    // moved marker puts them.
    ASSERT_TRUE (pumpUntil ([&] { return renderedFile() && clip->getAudioFile().file != first; }, 60000));
    waiting = nullptr;
    auto playing = clip->createAudioNode();
    ASSERT_NE (playing, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return playing->isReadyToRender(); }, 10000));
    expectClicksAt (renderChain (*playing, 0.0, (int) (2.5 * clickRate), 512, 2, clickRate),
                    clicks, [] (double t) { return t <= 1.0 ? t * 1.25 : 1.25 + (t - 1.0) * 1.25; });

    juce::StringArray unread;

    for (auto& line : log.getLines())
        if (line.contains ("Unable to read the audio file"))
            unread.add (line);

    EXPECT_TRUE (unread.isEmpty()) << unread.joinIntoString ("\n");
}

TEST_F (WarpRenderTest, TheWarpEffectBendsTheAudioThatReachesItAndHashesItsMarkers)
{
    juce::Array<int> clicks;
    const auto file = writeClickGrid (clicks);
    auto* clip = addClip (0.0, 2.0, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);

    // The effect is rendered here alone, not by the clip's own chain render.
    clip->stopFileTimerForGood();

    juce::ValueTree list (ModelIds::EFFECTS), effectState (ModelIds::EFFECT);
    effectState.setProperty (ModelIds::type, "warpTime", nullptr);
    list.appendChild (effectState, nullptr);
    clip->state.appendChild (list, nullptr);
    ASSERT_NE (clip->getClipEffects(), nullptr);

    auto* effect = dynamic_cast<WarpTimeEffect*> (clip->getClipEffects()->getEffects().getFirst());
    ASSERT_NE (effect, nullptr);
    auto& m = effect->getWarpTimeManager();

    // The markers come from the clip's unprocessed file once the edit has loaded.
    ASSERT_TRUE (pumpUntil ([&] { return m.getNumMarkers() == 2; }, 5000));
    EXPECT_DOUBLE_EQ (m.getMarker (1)->warpTime, 2.0);
    EXPECT_DOUBLE_EQ ((double) m.state.getProperty (ModelIds::warpEndMarkerTime), 2.0);

    // The first second is squeezed into half a second, the second one spread over 1.5 s.
    const auto hashBefore = effect->getOwnHash();
    m.insertMarker (1, { 1.0, 0.5 });
    const auto hashAfter = effect->getOwnHash();
    EXPECT_NE (hashAfter, hashBefore);
    m.moveMarker (1, 0.6);
    EXPECT_NE (effect->getOwnHash(), hashAfter);
    m.moveMarker (1, 0.5);
    EXPECT_EQ (effect->getOwnHash(), hashAfter);

    auto job = effect->createRenderJob (AudioFile (file), 2.0);
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (runClipEffectStep (*job));

    const auto rendered = readWholeFile (job->destinationFile.file);
    expectClicksAt (rendered, clicks, [] (double s) { return s <= 1.0 ? s * 0.5 : 0.5 + (s - 1.0) * 1.5; });
}

TEST_F (WarpRenderTest, AWarpEffectsRenderWaitingForItsSourceStopsAtOnceAndNeverHoldsUpTheMessageThread)
{
    juce::Array<int> clicks;
    const auto file = writeClickGrid (clicks);
    auto* clip = addClip (0.0, 2.0, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    clip->stopFileTimerForGood();

    juce::ValueTree list (ModelIds::EFFECTS), effectState (ModelIds::EFFECT);
    effectState.setProperty (ModelIds::type, "warpTime", nullptr);
    list.appendChild (effectState, nullptr);
    clip->state.appendChild (list, nullptr);
    ASSERT_NE (clip->getClipEffects(), nullptr);
    auto* effect = dynamic_cast<WarpTimeEffect*> (clip->getClipEffects()->getEffects().getFirst());
    ASSERT_NE (effect, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return effect->getWarpTimeManager().getNumMarkers() == 2; }, 5000));

    // The source is still being written (by the effect before, say): every read of it
    // waits for it.
    auto& cache = AudioFileManager::getInstance()->cache;
    const AudioFile source (file);
    cache.beginWritingFile (source);

    juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> steps;
    steps.add (effect->createRenderJob (source, 2.0));
    const AudioFile dest (temp.folder.getChildFile ("warped.wav"));
    RenderManager::Job::Ptr job (new AggregateJob (dest, source, steps, "Warping"));
    steps.clear();
    const auto hash = dest.hash;

    // Into its wait: started on the pool, and a moment later.
    ASSERT_TRUE (pumpUntil ([&] { return BackgroundJobManager::getInstance()->getThreadPool().contains (job.get()); }, 5000));
    pumpUntil ([] { return false; }, 300);
    ASSERT_FALSE (job->isFinished());

    // The last reference goes on the message thread, as when an undo removes the clip.
    const juce::ThreadPoolJob* const running = job.get();
    auto& pool = BackgroundJobManager::getInstance()->getThreadPool();
    const auto before = juce::Time::getMillisecondCounterHiRes();
    job = nullptr;
    const auto held = juce::Time::getMillisecondCounterHiRes() - before;

    auto& renders = *RenderManager::getInstance();
    const bool gone = pumpUntil ([&]
    {
        return ! renders.isStoppingJobFor (hash) && ! pool.contains (running);
    }, 3000);
    const auto stopped = juce::Time::getMillisecondCounterHiRes() - before;
    cache.endWritingFile (source);

    // Generous bounds: a wait for the file alone takes five seconds.
    EXPECT_LT (held, 1000.0);
    EXPECT_TRUE (gone) << "after " << stopped << " ms";
    EXPECT_LT (stopped, 2000.0);
    EXPECT_FALSE (dest.file.exists());
}
