// Freezing audio tracks: the individual freeze and its freeze point, what a frozen track
// plays, the group freeze files and the purge of the edit's temporary files.

#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_FakeAudioDevice.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double freezeRate = 44100.0;   // the rate freezes render at without a device


    AudioNodeBuildParams playbackParams()
    {
        AudioNodeBuildParams p;
        p.forRender = false;
        p.includePlugins = true;
        return p;
    }

    // Finds the freeze point by its type and returns its place among the track's filters, or -1
    // when there is none. A test that uses the result as an index needs a freeze point to be
    // present.
    int indexOfFreezePoint (AudioTrack& t)
    {
        const auto filters = t.getFilterList()->getFilters();

        for (int i = 0; i < filters.size(); ++i)
            if (dynamic_cast<FreezePointFilter*> (filters[i]) != nullptr)
                return i;

        return -1;
    }
}

class TrackFreezeTest  : public AudioClipTestBase
{
protected:
    // Each test starts from the same track: one volume and pan plug-in at index 0 and one clip.
    // The plug-ins the track came with are removed first, since the tests count filters and
    // address them by index.
    void SetUp() override
    {
        AudioClipTestBase::SetUp();
        UserSettings::getInstance().setValue ("freezePoint", 1);
        auto& list = *audioTrack().getFilterList();

        for (auto* f : list.getFilters())
            f->removeAllReferences();

        addVolumeAndPan (list, 0.6f, 0.4f);
        // The source is one second long, 44100 stereo frames at 44100 Hz. The clip uses the first
        // half of it: source frames 0 to 22049 sound at edit frames 11025 to 33074, and the sample
        // windows in the tests follow from these numbers.
        source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 44100, freezeRate, 16);
        clip = addClip (0.25, 0.5, 0.0, {}, source);
        mapFile (source);
    }

    // The edit is needed to find its temporary folder, so the freeze files go before the base
    // class tears down.
    void TearDown() override
    {
        edit->getTempDirectory (false).deleteRecursively();
        AudioClipTestBase::TearDown();
    }


    /** The freeze file as the engine's own format reader gives it. */
    juce::AudioBuffer<float> readFreezeFile()
    {
        // The result is one second of stereo whatever the file holds: a shorter file leaves
        // silence at its end, and a file that cannot be opened gives silence throughout.
        auto r = AudioFileFormatManager::getInstance()->createReaderFor (audioTrack().getFreezeFile());
        juce::AudioBuffer<float> b (2, 44100);
        b.clear();

        if (r != nullptr)
            r->read (&b, 0, (int) juce::jmin ((juce::int64) 44100, r->lengthInSamples), 0, true, true);

        return b;
    }

    // Compares two channels over the length of the shorter buffer. The assertion stops at the
    // first differing sample, but it leaves only this helper: the calling test goes on and is
    // marked as failed.
    static void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << ch << " " << i;
    }

    // A new node is built on each call, so the output reflects the track's state at that moment,
    // such as a freeze made or undone since the last call.
    juce::AudioBuffer<float> play()
    {
        std::unique_ptr<AudioNode> node (audioTrack().createAudioNode (playbackParams()));
        return renderChain (*node, 0.0, 44100, 512, 2, freezeRate, false);
    }

    ScopedTempFolder temp;
    juce::File source;
    WaveAudioClip* clip = nullptr;
};

TEST_F (TrackFreezeTest, AFrozenTrackPlaysItsFreezeFileAndSoundsTheSame)
{
    auto& track = audioTrack();
    // The clip alone: its source placed from 0.25 s to 0.75 s.
    const auto sourceFrames = readWholeFile (source);
    juce::AudioBuffer<float> clipsAlone (2, 44100);
    clipsAlone.clear();

    for (int ch = 0; ch < 2; ++ch)
        clipsAlone.copyFrom (ch, 11025, sourceFrames, ch, 0, 22050);

    track.setFrozen (true, Track::individualFreeze);
    ASSERT_TRUE (track.isFrozen (Track::individualFreeze));
    ASSERT_TRUE (track.getFreezeFile().existsAsFile());
    EXPECT_EQ (track.getFreezeFile().getParentDirectory(), edit->getTempDirectory (false));
    EXPECT_EQ (track.getFreezeFile().getFileName(), "trackFreeze_" + track.itemID.toFileNameForm() + ".freeze");

    // The freeze point went in before the volume plug-in, which keeps running live: the
    // file holds the clips alone.
    const auto filters = track.getFilterList()->getFilters();
    ASSERT_EQ (filters.size(), 2);
    EXPECT_NE (dynamic_cast<FreezePointFilter*> (filters[0]), nullptr);
    EXPECT_FALSE (filters[1]->frozen.get());
    EXPECT_TRUE (filters[1]->isEnabled());
    // The tolerance is far below one step of the 16-bit source, about 3.0e-5, so any trace of the
    // volume plug-in in the file would be noticed.
    expectSame (readFreezeFile(), clipsAlone, 1.0e-6f);

    // The clip's file is no longer read: the freeze file and the live volume stand in,
    // heard where the clip is and nowhere else.
    AudioFile (source).deleteFile();
    mapFile (track.getFreezeFile());
    const auto after = play();
    // The loud window runs from frame 11100 to 33000, 75 frames inside either end of the clip. The
    // silent windows stop 25 frames before the clip and begin 25 frames after it, and they must be
    // exactly zero.
    EXPECT_GT (after.getMagnitude (0, 11100, 21900), 0.01f);
    EXPECT_EQ (after.getMagnitude (0, 0, 11000), 0.0f);
    EXPECT_EQ (after.getMagnitude (0, 33100, 10000), 0.0f);
}

// With the clip at time zero there is no silence in front of it, so a fade or ramp at the start of
// the render would show in the very first frames. They are compared for exact equality, without a
// tolerance.
TEST_F (TrackFreezeTest, AFreezeHoldsAClipAtTheEditsStartUnchangedFromItsFirstSample)
{
    auto& track = audioTrack();
    clip->setPosition (0.0, clip->getLength(), 0.0);
    ASSERT_EQ (clip->getStartTime(), 0.0);

    track.setFrozen (true, Track::individualFreeze);
    ASSERT_TRUE (track.isFrozen (Track::individualFreeze));

    const auto sourceFrames = readWholeFile (source);
    // The source has to start loud for this test to mean anything: if its first sample were near
    // zero, a fade-in could go unnoticed.
    ASSERT_GT (std::abs (sourceFrames.getSample (1, 0)), 0.5f);
    const auto frozen = readFreezeFile();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (frozen.getSample (ch, i), sourceFrames.getSample (ch, i)) << "channel " << ch << " frame " << i;
}

// A freeze point that freezing itself put in is taken out again by unfreezing.
// PluginsBeforeTheFreezePointAreRenderedIntoTheFile covers the other case, a point that was there
// before the freeze.
TEST_F (TrackFreezeTest, UnfreezingRemovesTheAddedFreezePointAndPlaysTheClipsAgain)
{
    auto& track = audioTrack();
    EXPECT_FALSE (track.containsFreezePoint());
    track.setFrozen (true, Track::individualFreeze);
    ASSERT_EQ (indexOfFreezePoint (track), 0);
    EXPECT_TRUE (track.containsFreezePoint());

    track.setFrozen (false, Track::individualFreeze);
    EXPECT_FALSE (track.isFrozen (Track::anyFreeze));
    EXPECT_EQ (indexOfFreezePoint (track), -1);
    EXPECT_FALSE (track.containsFreezePoint());

    for (auto* f : track.getFilterList()->getFilters())
        EXPECT_FALSE (f->frozen.get());

    // The clip plays again: a changed source is heard.
    writeGeneratedFile (source, 2, 44100, freezeRate, 16);
    const auto out = play();
    EXPECT_GT (out.getMagnitude (0, 11025, 22050), 0.01f);
    EXPECT_LT (out.getMagnitude (0, 0, 11000), 1.0e-6f);
}

TEST_F (TrackFreezeTest, PluginsBeforeTheFreezePointAreRenderedIntoTheFile)
{
    auto& track = audioTrack();
    auto& list = *track.getFilterList();
    auto* volume = list.getFilters()[0];
    track.insertFreezePointAfter (*volume);
    // The volume stays at index 0 and the point takes index 1. Freezing must use this point and
    // not add one in front, which is why the index is checked again afterwards.
    ASSERT_EQ (indexOfFreezePoint (track), 1);

    track.setFrozen (true, Track::individualFreeze);
    ASSERT_TRUE (track.isFrozen (Track::individualFreeze));
    EXPECT_EQ (indexOfFreezePoint (track), 1);
    EXPECT_TRUE (volume->frozen.get());
    EXPECT_TRUE (volume->isEnabled());

    // The file holds the volume's work (it turns the clip down), and playing it passes
    // the frozen volume by.
    const auto frozenFile = readFreezeFile();
    const auto sourceFrames = readWholeFile (source);
    // The lower bound rules out a silent file, which would also be quieter than the source. The
    // upper one, 0.9 of the source's peak over the half second that the clip uses, shows that the
    // gain went in.
    EXPECT_GT (frozenFile.getMagnitude (1, 11100, 21900), 0.01f);
    EXPECT_LT (frozenFile.getMagnitude (1, 11100, 21900), 0.9f * sourceFrames.getMagnitude (1, 0, 22050));
    mapFile (track.getFreezeFile());
    // If the volume were applied a second time during playback, the output would be quieter than
    // the file and this comparison would fail.
    expectSame (play(), frozenFile, 1.0e-6f);

    // A freeze point the user placed stays when the track is unfrozen.
    track.setFrozen (false, Track::individualFreeze);
    EXPECT_EQ (indexOfFreezePoint (track), 1);
    EXPECT_FALSE (volume->frozen.get());
}

TEST_F (TrackFreezeTest, DeletingTheFreezePointUnfreezesTheTrack)
{
    auto& track = audioTrack();
    track.setFrozen (true, Track::individualFreeze);
    ASSERT_TRUE (track.isFrozen (Track::individualFreeze));

    // Other changes keep it frozen.
    track.state.setProperty ("colour", "ff00ff00", nullptr);
    // The wait gives a deferred reaction to the property change time to run; without it, a wrongly
    // triggered unfreeze could come after the check.
    pumpMessageLoop (50);
    EXPECT_TRUE (track.isFrozen (Track::individualFreeze));

    track.getFilterList()->getFilters()[indexOfFreezePoint (track)]->removeAllReferences();
    ASSERT_TRUE (pumpUntil ([&] { return ! track.isFrozen (Track::individualFreeze); }));
}

TEST_F (TrackFreezeTest, FreezingIsRefusedForTracksThatFeedAnotherTrackAndForNothing)
{
    auto& track = audioTrack();
    auto* second = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, &track);
    track.getOutput().setOutputToTrack (second);

    track.setFrozen (true, Track::individualFreeze);
    EXPECT_FALSE (track.isFrozen (Track::anyFreeze));
    EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), 1);

    // The track it feeds has no clips of its own but plays its input's: that freezes.
    // An empty track has nothing to freeze.
    auto* empty = edit->insertNewAudioTrack ({}, nullptr);
    empty->setFrozen (true, Track::individualFreeze);
    EXPECT_FALSE (empty->isFrozen (Track::individualFreeze));
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.contains ("Nothing to freeze"));
    // A refused freeze must leave no freeze point behind in the list.
    EXPECT_EQ (indexOfFreezePoint (*empty), -1);
}

// The range checks use five volume plug-ins, one from SetUp and four added here, at indices 0 to
// 4. The last is switched off beforehand, to tell a plug-in that the disabler turned off from one
// that was off already.
TEST_F (TrackFreezeTest, FreezePointIsNeverBypassedAndTheDisablerKeepsToItsRange)
{
    auto& list = *audioTrack().getFilterList();

    for (int i = 0; i < 4; ++i)
        addVolumeAndPan (list, 0.5f, 0.0f);

    ASSERT_EQ (list.size(), 5);
    list.getFilters()[4]->setEnabled (false);

    {
        // The range 3 to 99 runs past the end of the list, so only 3 and 4 are there to be
        // affected. apply (true) brings 3 back but leaves 4 off, its state before the disabler
        // came.
        ScopedFilterDisabler d (audioTrack(), 3, 99);
        const auto f = list.getFilters();
        EXPECT_TRUE (f[0]->isEnabled() && f[1]->isEnabled() && f[2]->isEnabled());
        EXPECT_FALSE (f[3]->isEnabled() || f[4]->isEnabled());
        d.apply (true);
        EXPECT_TRUE (f[3]->isEnabled());
        EXPECT_FALSE (f[4]->isEnabled());
    }

    {
        // A range that starts past the list and ends before its own start touches nothing: index 3
        // stays on while the disabler is alive.
        ScopedFilterDisabler d (audioTrack(), 6, 2);
        EXPECT_TRUE (list.getFilters()[3]->isEnabled());
    }

    auto fp = list.insertFilter (FreezePointFilter::create(), 0);
    ASSERT_NE (fp, nullptr);
    fp->setEnabled (false);
    EXPECT_TRUE (fp->isEnabled());
}

TEST_F (TrackFreezeTest, MovingTheFreezePointOfAFrozenTrackFreezesItAgain)
{
    auto& track = audioTrack();
    auto& list = *track.getFilterList();
    addVolumeAndPan (list, 0.5f, 0.0f);
    track.setFrozen (true, Track::individualFreeze);
    ASSERT_EQ (indexOfFreezePoint (track), 0);

    auto* fp = dynamic_cast<FreezePointFilter*> (list.getFilters()[0]);
    ASSERT_NE (fp, nullptr);
    // The move is made on the state tree, whose child indices need not match the filter indices,
    // so both positions are taken from the tree. The point goes from before the two volumes to the
    // last place, filter index 2.
    fp->state.getParent().moveChild (fp->state.getParent().indexOf (fp->state), fp->state.getParent().getNumChildren() - 1, nullptr);
    ASSERT_EQ (indexOfFreezePoint (track), 2);

    // The unfreeze is immediate and can be checked before the message loop runs; the new freeze
    // comes later, from the loop. The wait for it also asks for the frozen mark on index 1, which
    // the old freeze did not set.
    fp->updateFreezeIndex();
    EXPECT_FALSE (track.isFrozen (Track::individualFreeze));

    // Frozen again up to the new place: both volume plug-ins are in the file now.
    ASSERT_TRUE (pumpUntil ([&] { return track.isFrozen (Track::individualFreeze) && list.getFilters()[1]->frozen.get(); }));
    EXPECT_TRUE (track.getFreezeFile().existsAsFile());
    EXPECT_EQ (fp->getFreezeIndex(), 2);

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (list.getFilters()[i]->frozen.get()) << i;
}

// Neither the solo of another track nor the track's own mute may reach the freeze file. Both are
// set before freezing and must still be set afterwards.
TEST_F (TrackFreezeTest, SoloOfOtherTracksDoesNotSilenceTheFreeze)
{
    auto& track = audioTrack();
    auto* other = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (other, &track);
    other->setSolo (true);
    track.setMute (true);

    track.setFrozen (true, Track::individualFreeze);
    ASSERT_TRUE (track.isFrozen (Track::individualFreeze));
    EXPECT_TRUE (other->isSolo (false));
    EXPECT_TRUE (track.isMuted (false));

    AudioFile freeze (track.getFreezeFile());
    mapFile (freeze.file);
    auto reader = AudioFileManager::getInstance()->cache.createReader (freeze);
    juce::AudioBuffer<float> b (2, 4410);
    // Frames 15000 to 19409 lie well inside the clip, so silence here would mean that the solo or
    // mute had been rendered.
    reader->readPosition = 15000;
    reader->readSamples (4410, b, 0, true, true, 5000);
    EXPECT_GT (b.getMagnitude (0, 0, 4410), 0.01f);
}

// The test puts a ready-made group freeze file in place and builds the playback graph for its
// device directly, once for each combination of solo and mute.
TEST_F (TrackFreezeTest, AGroupFreezeFollowsTheSoloAndMuteOfTheTracksItHolds)
{
    FakeMidiPorts ports;
    auto fake = std::make_shared<FakeAudioDeviceSetup>();
    DeviceManager devices;
    // The fake device type is added before initialise, so that initialise can find its outputs.
    devices.deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (fake));
    devices.initialise();
    devices.deviceManager.removeAudioCallback (&devices);
    ASSERT_FALSE (devices.waveOutputs.isEmpty());
    auto& output = *devices.waveOutputs[0];

    auto& frozen = audioTrack();
    auto* other = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (other, nullptr);

    for (auto* t : edit->getTracksOfType<AudioTrack>())
        t->getOutput().setOutputToDefaultDevice (false);

    // The device's group freeze: a constant level of 0.5 on both channels.
    const auto freezeFile = edit->getTempDirectory (true).getChildFile (Edit::getFreezeFilePrefix (edit->getProjectItemID())
                                                                        + devices.getOutputDeviceID (output) + ".freeze");
    {
        // A FileOutputStream appends to a file that exists, so an old one is deleted first. The
        // writer owns the stream and completes the file when it is destroyed, which is why its
        // block ends before mapFile.
        freezeFile.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (AudioFileFormatManager::getInstance()->formatFloat
                                                       ->createWriterFor (new juce::FileOutputStream (freezeFile), freezeRate, 2, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> level (2, 44100);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.5f, 44100);

        ASSERT_TRUE (w->writeFromAudioSampleBuffer (level, 0, 44100));
    }

    mapFile (freezeFile);
    // The property is set with the edit marked as loading, and the file written above takes the
    // place of a rendered one. The assertion confirms that the track now counts as group-frozen.
    edit->isLoadInProgress = true;
    frozen.frozen = true;
    edit->isLoadInProgress = false;
    ASSERT_TRUE (frozen.isFrozen (Track::groupFreeze));

    // Only the freeze plays: the unfrozen track gives nothing.
    struct RestoreSources
    {
        // The node sources are shared beyond this test, so the old ones are put back by a
        // destructor, which also runs when an assertion ends the test early.
        ~RestoreSources()   { PlaybackGraphSources::get() = saved; }
        PlaybackGraphSources saved = PlaybackGraphSources::get();
    } restoreSources;

    PlaybackGraphSources::get().createAudioTrackNode = [] (AudioTrack&, const AudioNodeBuildParams&) { return nullptr; };
    EditPlaybackContext context (edit->getViewState());

    struct Case { const char* what; bool soloOther, soloFrozen, muteFrozen, audible; };
    const Case cases[] = {
        { "nothing soloed",              false, false, false, true },
        { "another track soloed",        true,  false, false, false },
        { "the frozen track soloed",     false, true,  false, true },
        { "both soloed",                 true,  true,  false, true },
        { "the frozen track muted",      false, false, true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All three switches are set in every case, so none carries over from the one before.
        other->setSolo (c.soloOther);
        frozen.setSolo (c.soloFrozen);
        frozen.setMute (c.muteFrozen);

        std::unique_ptr<AudioNode> root (context.createPlaybackAudioNode (edit->getViewState(), output,
                                                                          [] (AudioNode* n) { return n; }, false));
        ASSERT_NE (root, nullptr);
        const auto played = renderChain (*root, 0.1, 4096, 512, 2, freezeRate, false);
        // Only the second half of the 4096 frames is measured, which leaves the first 2048 for a
        // level that is still settling. The file was written at 0.5, well above the 0.1 asked for.
        const float peak = played.getMagnitude (0, 2048, 2048);

        if (c.audible)
            EXPECT_GT (peak, 0.1f);
        else
            EXPECT_EQ (peak, 0.0f);
    }
}

//==============================================================================
TEST_F (TrackFreezeTest, PurgeDeletesOnlyFilesThatNothingUses)
{
    const auto folder = edit->getTempDirectory (true);
    const auto trackID = audioTrack().itemID.toFileNameForm();
    const auto clipFile = AudioFile (clip->getProxyFileForClip());

    struct Case { juce::String name; bool kept; };
    const Case cases[] = {
        { "clip_1_2_abcdef.wav",              false },   // no such clip
        { "comp_1_2_abcdef.wav",              false },
        { "Clip_1_2_abcdef.wav",              true },    // not an engine name
        { "proxy_1_2_abcdef.wav",             true },    // proxies stay
        { "trackFreeze_1_2.freeze",           true },    // the track is gone: kept
        { "trackFreeze_" + trackID + ".freeze", false }, // the track is not frozen
        { "render_12345.wav",                 false },   // no clip uses it
        { "render_1_2_x.wav",                 true },    // reads as having an id
        { "freeze_1_2_abc.freeze",            true },    // device freezes are the check's
        { "clip_" + clip->itemID.toFileNameForm() + "_1.wav", false },   // its clip uses another file
    };

    for (auto& c : cases)
        ASSERT_TRUE (folder.getChildFile (c.name).replaceWithText ("x"));

    // This name would be purged inside the edit's folder, as render_12345.wav is; lying elsewhere,
    // it must be left alone.
    const auto outside = temp.folder.getChildFile ("render_1.wav");
    ASSERT_TRUE (outside.replaceWithText ("x"));

    edit->purgeOrphanFreezeAndProxyFiles();

    for (auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), c.kept) << c.name;

    EXPECT_TRUE (outside.exists());
}

// The same check runs twice on one stale file: first with no device manager, where it must change
// nothing, then with one that does not know the device, where it deletes the file and unfreezes
// the track.
TEST_F (TrackFreezeTest, GroupFreezeFilesForMissingDevicesAreDroppedAndTracksUnfrozen)
{
    // The test starts before any device manager exists, and ends the one it makes, after
    // which the process gets none: it needs a process of its own.
    if (! quorvelle_test::runsInAProcessOfItsOwn())
        return;

    auto& track = audioTrack();
    edit->isLoadInProgress = true;
    track.frozen = true;
    edit->isLoadInProgress = false;

    const auto folder = edit->getTempDirectory (true);
    const auto stale = folder.getChildFile (Edit::getFreezeFilePrefix (edit->getProjectItemID()) + "nosuchdevice.freeze");
    ASSERT_TRUE (stale.replaceWithText ("x"));

    // Before any device manager exists nothing can be judged, and none is started.
    edit->checkFrozenTracksFiles();
    EXPECT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    EXPECT_TRUE (stale.exists());
    EXPECT_TRUE (track.isFrozen (Track::groupFreeze));

    DeviceManager devices;   // no device of that name
    edit->checkFrozenTracksFiles();
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (track.isFrozen (Track::groupFreeze));
}

// The old freeze file shows whether the update has run: while it exists, the update is still
// waiting.
TEST_F (TrackFreezeTest, AGroupFreezeAskedForWhilePlaybackIsSuspendedOrTheEditIsBeingRenderedWaitsForIt)
{
    const auto folder = edit->getTempDirectory (true);
    const auto old = folder.getChildFile (Edit::getFreezeFilePrefix (edit->getProjectItemID()) + "abc.freeze");

    const struct { const char* hold; void (Edit::*set) (bool) noexcept; } holds[] =
    {
        { "suspended playback", &Edit::setPlaybackSuspended },
        { "the Render dialog's mark", &Edit::setBeingRendered },
    };

    for (auto& h : holds)
    {
        SCOPED_TRACE (h.hold);
        ASSERT_TRUE (old.replaceWithText ("x"));

        ((*edit).*h.set) (true);
        edit->updateFrozenTracks();
        // The condition is never true, so this runs the message loop for the full 100 ms and gives
        // a premature update the chance to show itself.
        pumpUntil ([] { return false; }, 100);
        EXPECT_TRUE (old.exists());

        // Released, the update runs: it starts by deleting the old freeze files.
        ((*edit).*h.set) (false);
        // The update is not asked for again: the request made during the hold has to survive until
        // the release.
        ASSERT_TRUE (pumpUntil ([&] { return ! old.exists(); }));
        EXPECT_FALSE (edit->isPlaybackSuspended());
        EXPECT_FALSE (edit->isBeingRendered());
    }

    // Both held: the update waits for the second to go.
    ASSERT_TRUE (old.replaceWithText ("x"));
    edit->setPlaybackSuspended (true);
    edit->setBeingRendered (true);
    edit->updateFrozenTracks();
    // Only the first hold ends here, so the single request made above must stay pending through
    // this release.
    edit->setPlaybackSuspended (false);
    pumpUntil ([] { return false; }, 100);
    EXPECT_TRUE (old.exists());
    edit->setBeingRendered (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! old.exists(); }));
}
