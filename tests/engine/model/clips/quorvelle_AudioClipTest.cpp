// The audio clip's settings: what a CLIP tree loads as, the setters' limits, fades and
// automatic crossfades, loop ranges in seconds and beats, speed changes, and the
// mirroring of a clip that is reversed.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Adds only a folder for generated sources. Many of the tests need no audio at all and use
    // clips without a file, whose times and settings can still be checked.
    class AudioClipTest  : public AudioClipTestBase
    {
    protected:
        ScopedTempFolder temp;
    };
}

// The clip is built from a tree without any settings. Two things are checked: the values that are
// then read, and what loading writes to the tree, which is the loop information but not the
// defaults.
TEST_F (AudioClipTest, AnEmptyClipTreeReadsTheDefaultsAndGainsItsLoopInformation)
{
    auto* clip = addClip (1.0, 4.0);
    ASSERT_NE (clip, nullptr);

    EXPECT_EQ (clip->gain.get(), 0.0f);
    // The factor belongs to the gain in decibels: 0 dB is 1.0.
    EXPECT_EQ (clip->linearGain, 1.0f);
    EXPECT_EQ (clip->pan.get(), 0.0f);
    EXPECT_FALSE (clip->isMuted());
    EXPECT_TRUE (clip->leftChannelActive);
    EXPECT_TRUE (clip->rightChannelActive);
    EXPECT_EQ (clip->fadeInType.get(), 1);
    EXPECT_EQ (clip->fadeOutType.get(), 1);
    EXPECT_EQ (clip->fadeInBehaviour.get(), 0);
    EXPECT_EQ (clip->beatSensitivity.get(), 0.5f);
    EXPECT_EQ (clip->elastiqueMode.get(), 0);
    EXPECT_EQ (clip->elastiqueOptions.get(), "1/0/0/0/64");
    EXPECT_FALSE (clip->isLooping());
    EXPECT_TRUE (clip->proxyAllowed);
    EXPECT_FALSE (clip->previewTimestretch);
    EXPECT_EQ (clip->getDefaultColour(), juce::Colour (0xffff0000));

    auto loopInfo = clip->state.getChildWithName (ModelIds::LOOPINFO);
    ASSERT_TRUE (loopInfo.isValid());
    // The value −1 means that no root note or out marker is set. Reversing a clip depends on this,
    // as it leaves an unset out marker at −1.
    EXPECT_EQ ((int) loopInfo[ModelIds::rootNote], -1);
    EXPECT_EQ ((juce::int64) loopInfo[ModelIds::outMarker], -1);
    EXPECT_EQ ((double) loopInfo[ModelIds::numBeats], 0.0);
    EXPECT_EQ (clip->loopInfo.getRootNote(), -1);

    // Defaults are not written into the tree.
    EXPECT_FALSE (clip->state.hasProperty (ModelIds::gain));
    EXPECT_FALSE (clip->state.hasProperty (ModelIds::fadeInType));
}

// Each correction must be written back to the tree, not just applied on reading, so the loop
// compares the stored property itself.
TEST_F (AudioClipTest, StoredValuesAreCorrectedWhenTheClipIsBuilt)
{
    struct Case
    {
        const char* name;
        juce::NamedValueSet stored;
        const juce::Identifier* property;
        juce::var expected;
    };

    // Out-of-range pans go to the nearest limit, old stretch modes become 6, and mode 7 survives,
    // also when it comes from the old switch. Two 3 s fades add up to 6 s in a 4 s clip, so both
    // are scaled by 4 / 6 to 2 s.
    const Case cases[] = {
        { "pan above 1",                 { { "pan", 1.5 } },                                   &ModelIds::pan, 1.0 },
        { "pan below -1",                { { "pan", -3.0 } },                                  &ModelIds::pan, -1.0 },
        { "old mode 3",                  { { "elastiqueMode", 3 } },                           &ModelIds::elastiqueMode, 6 },
        { "old mode 1",                  { { "elastiqueMode", 1 } },                           &ModelIds::elastiqueMode, 6 },
        { "old stretch switch, mode 2",  { { "timeStretch", true }, { "stretchMode", 2 } },    &ModelIds::elastiqueMode, 6 },
        { "old stretch switch, mode 7",  { { "timeStretch", true }, { "stretchMode", 7 } },    &ModelIds::elastiqueMode, 7 },
        { "mode 7 stays",                { { "elastiqueMode", 7 } },                           &ModelIds::elastiqueMode, 7 },
        { "fades longer than the clip",  { { "fadeIn", 3.0 }, { "fadeOut", 3.0 } },            &ModelIds::fadeIn, 2.0 },
        { "fades longer, the other end", { { "fadeIn", 3.0 }, { "fadeOut", 3.0 } },            &ModelIds::fadeOut, 2.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (0.0, 4.0, 0.0, c.stored);
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->state[*c.property], c.expected);
    }

    // The factor is 10^(6 / 20) = 1.99526.
    auto* loud = addClip (10.0, 1.0, 0.0, { { "gain", 6.0 } });
    EXPECT_NEAR (loud->linearGain, 1.99526f, 1.0e-5f);
}

// The text names the one channel that is active and is empty when both are. Both flags are read
// from it, so a state with no active channel never comes up in these steps: switching one channel
// off switches the other on.
TEST_F (AudioClipTest, ChannelSettersWriteTheChannelsTextAndTheFlagsFollow)
{
    struct Step { bool left; bool active; const char* expectedText; bool leftFlag, rightFlag; };

    // From both channels active: each step applies one setter.
    const Step steps[] = {
        { true,  false, "r", false, true },
        { false, false, "l", true,  false },   // the right off while the left was off: "l"
        { false, true,  "",  true,  true },
        { false, false, "l", true,  false },
        { true,  false, "r", false, true },    // left off even though the right was off
        { true,  true,  "",  true,  true },
    };

    auto* clip = addClip (0.0, 2.0);

    // All steps work on one clip, so each starts from the state the one before left, and their
    // order matters.
    for (auto& s : steps)
    {
        if (s.left) clip->setLeftChannelActive (s.active);
        else        clip->setRightChannelActive (s.active);

        EXPECT_EQ (clip->channels.get(), juce::String (s.expectedText));
        EXPECT_EQ (clip->leftChannelActive, s.leftFlag);
        EXPECT_EQ (clip->rightChannelActive, s.rightFlag);
    }
}

TEST_F (AudioClipTest, LevelChangesReachTheLiveLevelsAndAreUndoable)
{
    auto* clip = addClip (0.0, 2.0);
    // Fetched before any change, so the checks show that a holder sees later changes without
    // asking the clip again.
    auto levels = clip->getLevelPointers();
    // Puts the three setters in a transaction of their own, so that one undo takes back all of
    // them but not the adding of the clip.
    edit->getUndoManager().beginNewTransaction();

    clip->setGainDb (-6.0f);
    clip->setPan (-0.5f);
    clip->setMuted (true);

    // 10^(−6 / 20) = 0.501187.
    EXPECT_NEAR (levels.getGain(), 0.501187f, 1.0e-5f);
    EXPECT_EQ (levels.getPan(), -0.5f);
    EXPECT_TRUE (levels.isMuted());

    edit->getUndoManager().undo();
    EXPECT_EQ (clip->gain.get(), 0.0f);
    EXPECT_EQ (levels.getGain(), 1.0f);
    EXPECT_EQ (levels.getPan(), 0.0f);
    EXPECT_FALSE (levels.isMuted());

    // The levels outlive the clip for the nodes that still hold them.
    clip->removeFromParent();
    // Lets the message loop run, so that work put off by the removal is done before the levels are
    // read. The clip pointer is not used again.
    pumpMessageLoop (20);
    EXPECT_EQ (levels.getGain(), 1.0f);
}

TEST_F (AudioClipTest, ShowingTheEffectLaneIsNotUndoable)
{
    auto* clip = addClip (0.0, 2.0);
    // Adding the clip may have left something to undo, which would hide the result of the next
    // call.
    edit->getUndoManager().clearUndoHistory();
    clip->setEffectsVisible (true);
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // The counter-check: an ordinary setting does enter the history, so the result above is not
    // due to undo being inactive.
    clip->setTranspose (3);
    EXPECT_TRUE (edit->getUndoManager().canUndo());
}

// The loop information is copied along with the properties, while the position stays the target's
// own. The copying leaves nothing to undo.
TEST_F (AudioClipTest, CopyingSettingsTakesEveryClipSettingButTheEffectLane)
{
    // The values differ from the defaults, so that a setting that was not copied would show.
    auto* source = addClip (0.0, 4.0, 0.0, { { "gain", -3.0 }, { "pan", 0.25 }, { "fadeInType", 3 }, { "loopLength", 1.5 },
                                             { "elastiqueMode", 7 }, { "isReversed", true }, { "effectsVisible", true },
                                             { "channels", "l" } });
    source->loopInfo.setDouble (ModelIds::numBeats, 8.0);
    auto* target = addClip (10.0, 4.0);

    edit->getUndoManager().clearUndoHistory();
    target->copySettingsFrom (*source);

    EXPECT_EQ (target->gain.get(), -3.0f);
    EXPECT_EQ (target->pan.get(), 0.25f);
    EXPECT_EQ (target->fadeInType.get(), 3);
    EXPECT_EQ (target->loopLength.get(), 1.5);
    EXPECT_EQ (target->elastiqueMode.get(), 7);
    EXPECT_TRUE (target->isReversed.get());
    EXPECT_FALSE (target->effectsVisible.get());
    EXPECT_FALSE (target->leftChannelActive == false);
    EXPECT_FALSE (target->rightChannelActive);
    EXPECT_EQ (target->loopInfo.getNumBeats(), 8.0);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    EXPECT_EQ (target->getStartTime(), 10.0);

    // A setting the source leaves at its default takes the target back to the default.
    auto* plain = addClip (20.0, 4.0);
    edit->getUndoManager().clearUndoHistory();
    // Now the target holds the changed values and the source the defaults. Copying only the
    // properties the source has stored would leave the old ones behind.
    target->copySettingsFrom (*plain);
    EXPECT_EQ (target->gain.get(), plain->gain.get());
    EXPECT_EQ (target->pan.get(), plain->pan.get());
    EXPECT_EQ (target->fadeInType.get(), plain->fadeInType.get());
    EXPECT_EQ (target->elastiqueMode.get(), plain->elastiqueMode.get());
    EXPECT_FALSE (target->isReversed.get());
    EXPECT_TRUE (target->leftChannelActive && target->rightChannelActive);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

//==============================================================================
TEST_F (AudioClipTest, FadeSettersKeepBothFadesInsideTheClip)
{
    struct Case { const char* name; double in, out; bool settingIn; double value; double expectedIn, expectedOut; };

    // A length is first limited to the clip, then both fades are scaled if their sum is too long.
    // 5 s becomes 4 s, 4 + 1 = 5 s is too much for a 4 s clip, and the factor 4 / 5 gives 3.2 and
    // 0.8. Scaling the 5 s directly would give 3.33 and 0.67. A negative length becomes 0 and
    // leaves the other fade as it was.
    const Case cases[] = {
        { "fade-in past the end scales both",   0.0, 1.0, true,  5.0,  3.2, 0.8 },
        { "negative fade-in",                   1.0, 1.0, true, -2.0,  0.0, 1.0 },
        { "fade-in that fits",                  0.0, 1.0, true,  2.5,  2.5, 1.0 },
        { "fade-out past the end scales both",  1.0, 0.0, false, 5.0,  0.8, 3.2 },
        { "negative fade-out",                  1.0, 1.0, false, -1.0, 1.0, 0.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (0.0, 4.0, 0.0, { { "fadeIn", c.in }, { "fadeOut", c.out } });

        if (c.settingIn) clip->setFadeIn (c.value);
        else             clip->setFadeOut (c.value);

        EXPECT_NEAR (clip->fadeIn.get(), c.expectedIn, 1.0e-12);
        EXPECT_NEAR (clip->fadeOut.get(), c.expectedOut, 1.0e-12);
        clip->removeFromParent();
    }
}

// The getters do their own scaling, because the correction on loading doesn't see what is written
// to the tree afterwards. 2 + 3 = 5 s in a 4 s clip gives a factor of 0.8, so 1.6 and 2.4.
TEST_F (AudioClipTest, PlaybackScalesStoredFadesThatOverlapIntoTheClip)
{
    auto* clip = addClip (0.0, 4.0);

    // Written directly, as an older edit or a paste may leave them.
    clip->state.setProperty (ModelIds::fadeIn, 2.0, nullptr);
    clip->state.setProperty (ModelIds::fadeOut, 3.0, nullptr);

    EXPECT_NEAR (clip->getFadeInLength(), 1.6, 1.0e-12);
    EXPECT_NEAR (clip->getFadeOutLength(), 2.4, 1.0e-12);
}

TEST_F (AudioClipTest, AutomaticCrossfadesFollowOverlappingNeighbours)
{
    // On the time line: "earlier" covers 0 to 2, "later" 1.5 to 3.5, "touching" 3.495 to 4.495 and
    // "inside" 1.6 to 2.1. The 5 ms overlap is too short to count as one.
    auto* earlier = addClip (0.0, 2.0, 0.0, { { "autoCrossfade", true }, { "fadeIn", 0.25 } });
    auto* later = addClip (1.5, 2.0, 0.0, { { "autoCrossfade", true }, { "fadeOut", 0.125 } });
    auto* touching = addClip (3.495, 1.0, 0.0, { { "autoCrossfade", true } });   // overlaps by 5 ms
    auto* inside = addClip (1.6, 0.5);                                          // lies wholly inside "later"

    ASSERT_EQ (later->getOverlappingClip (AudioClipBase::ClipSide::start), earlier);
    // "inside" also covers the end of "earlier", but "later" is the neighbour that is returned.
    ASSERT_EQ (earlier->getOverlappingClip (AudioClipBase::ClipSide::end), later);
    EXPECT_EQ (later->getOverlappingClip (AudioClipBase::ClipSide::end), nullptr);
    EXPECT_EQ (touching->getOverlappingClip (AudioClipBase::ClipSide::start), nullptr);
    EXPECT_EQ (later->getOverlappingClip (AudioClipBase::ClipSide::end), nullptr);   // "inside" lies within it
    EXPECT_EQ (inside->getOverlappingClip (AudioClipBase::ClipSide::end), nullptr);

    // With true the neighbours are updated too: the fade-out of "earlier" is set by this call on
    // "later".
    later->updateAutoCrossfades (true);

    // Both sides of the crossfade get the length of the overlap, 2.0 − 1.5 = 0.5 s.
    EXPECT_NEAR (later->getAutoFadeIn(), 0.5, 1.0e-12);
    EXPECT_NEAR (earlier->getAutoFadeOut(), 0.5, 1.0e-12);
    EXPECT_NEAR (earlier->getAutoFadeIn(), 0.25, 1.0e-12);   // no neighbour: its stored fade
    EXPECT_NEAR (later->getAutoFadeOut(), 0.125, 1.0e-12);
    EXPECT_NEAR (later->getFadeInLength(), 0.5, 1.0e-12);
    EXPECT_NEAR (later->getFadeOutLength(), 0.125, 1.0e-12);

    // Switched off: the last automatic length stays, playback uses the stored fade.
    later->setAutoCrossfade (false);
    // The move shortens the overlap to 0.25 s. That the automatic length still reads 0.5 shows it
    // was not worked out again.
    later->setPosition (1.75, 2.0, 0.0);
    later->updateAutoCrossfades (false);
    EXPECT_NEAR (later->getAutoFadeIn(), 0.5, 1.0e-12);
    // This clip never stored a fade-in, so going back to the stored fade means no fade at all.
    EXPECT_EQ (later->getFadeInLength(), 0.0);
}

TEST_F (AudioClipTest, TurningAutomaticCrossfadesOnUpdatesTheNeighboursLater)
{
    auto* earlier = addClip (0.0, 2.0, 0.0, { { "autoCrossfade", true } });
    auto* later = addClip (1.0, 2.0);

    // The setter only asks for the update, which runs later from the message loop. That is why the
    // next line, before any pumping, still finds 0.
    later->setAutoCrossfade (true);
    EXPECT_EQ (later->getAutoFadeIn(), 0.0);
    ASSERT_TRUE (pumpUntil ([&] { return later->getAutoFadeIn() > 0.0; }, 2000));
    EXPECT_NEAR (later->getAutoFadeIn(), 1.0, 1.0e-12);
    // One request serves both clips: "earlier" gets its matching fade-out, 2.0 − 1.0 = 1 s,
    // without being touched itself.
    EXPECT_NEAR (earlier->getAutoFadeOut(), 1.0, 1.0e-12);
}

TEST_F (AudioClipTest, WorkThatArrivesWhileTheEditIsLoadingWaitsUntilTheLoadHasFinished)
{
    // An edit being loaded is built on a loading thread, which alone may touch it then:
    // the crossfade update that a change asks for must not run on the message thread
    // until the load is over.
    auto* earlier = addClip (0.0, 2.0, 0.0, { { "autoCrossfade", true } });
    auto* later = addClip (1.0, 2.0);

    edit->isLoadInProgress = true;
    later->setAutoCrossfade (true);
    // Pumping gives the waiting update every chance to run while the flag is set; without it the
    // zeros below would be true anyway.
    pumpMessageLoop (300);
    EXPECT_EQ (later->getAutoFadeIn(), 0.0);
    EXPECT_EQ (earlier->getAutoFadeOut(), 0.0);

    edit->isLoadInProgress = false;
    // No new request is made after the flag is cleared, so the fades can only come from the one
    // kept back during the load.
    ASSERT_TRUE (pumpUntil ([&] { return later->getAutoFadeIn() > 0.0; }, 2000));
    EXPECT_NEAR (earlier->getAutoFadeOut(), 1.0, 1.0e-12);
}

//==============================================================================
TEST_F (AudioClipTest, LoopRangesAreClampedToTheSource)
{
    const auto file = writeGeneratedFile (temp.folder.getChildFile ("ten.wav"), 1, (int) (10 * clipTestRate));
    auto* clip = addClip (0.0, 4.0, 0.0, {}, file);
    // The limits below are derived from this length, so a source that was misread should stop the
    // test here.
    ASSERT_NEAR (clip->getSourceLength(), 10.0, 1.0e-9);

    // The start is held at the end of the source. The length has a limit of its own and may go
    // well beyond the 10 s of source.
    clip->setLoopRange (12.0, 1000.0);
    EXPECT_EQ (clip->loopStart.get(), 10.0);
    EXPECT_EQ (clip->loopLength.get(), 500.0);

    // Negative values become 0, and a length of 0 means that the clip does not loop.
    clip->setLoopRange (-1.0, -1.0);
    EXPECT_EQ (clip->loopStart.get(), 0.0);
    EXPECT_EQ (clip->loopLength.get(), 0.0);
    EXPECT_FALSE (clip->isLooping());

    clip->setSpeed (2.0);
    // Loop times count at the clip's speed: 10 s of source last 5 s at speed 2, so a start of 6 is
    // brought back to 5.
    clip->setLoopRange (6.0, 1.0);
    EXPECT_EQ (clip->loopStart.get(), 5.0);   // 10 s of source at twice the speed
    // While the clip loops, the length of its source no longer limits it.
    EXPECT_DOUBLE_EQ (clip->getMaxLength(), 172800.0);

    clip->setLoopRange (0.0, 0.0);
    // Without a loop the clip can't outlast its source, which is 10 / 2 = 5 s at this speed.
    EXPECT_DOUBLE_EQ (clip->getMaxLength(), 5.0);

    // With no source to measure, a fixed limit applies.
    auto* noFile = addClip (20.0, 1.0);
    EXPECT_DOUBLE_EQ (noFile->getMaxLength(), 100000.0);
}

TEST_F (AudioClipTest, ASourceRewrittenInTheSecondItWasReadIsReadAgainWhenTheApplicationComesBack)
{
    auto& flush = *edit->getTransportControl().fileFlushTimer;
    // The callback is called by hand below. A timer still running could notice the rewritten file
    // at a moment of its own.
    flush.stopTimer();
    bool active = true;
    // The flag is captured by reference, so changing "active" is enough to play the application
    // going to the background and coming back.
    flush.isApplicationActive = [&active] { return active; };
    flush.timerCallback();

    // Early in a second (but clear of its start, which the file system's coarser clock
    // may still count to the second before), so that both writes fall within it.
    for (;;)
    {
        const auto ms = juce::Time::getCurrentTime().toMilliseconds() % 1000;

        // Leaving the loop before 300 ms keeps at least 700 ms of the same second for both writes
        // and the pause between them.
        if (ms >= 50 && ms < 300)
            break;

        juce::Thread::sleep (5);
    }

    const auto file = writeGeneratedFile (temp.folder.getChildFile ("rewritten.wav"), 1, 16384, clipTestRate, 16);
    auto* clip = addClip (0.0, 0.5, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    // Besides checking the rate, this makes the clip read the file, so there is older information
    // that can go stale.
    ASSERT_EQ (clip->getWaveInfo().sampleRate, clipTestRate);
    const auto sizeBefore = file.getSize();

    // Another program rewrites it at twice the rate: the same size, the same whole second.
    juce::Thread::sleep (20);
    writeGeneratedFile (file, 1, 16384, 2 * clipTestRate, 16);
    // This and the next check make sure that neither the size nor the modification time in whole
    // seconds gives the rewrite away. Otherwise the new rate could be found by an ordinary
    // comparison.
    ASSERT_EQ (file.getSize(), sizeBefore);
    ASSERT_EQ (AudioFileInfo::getModificationTime (file), clip->getWaveInfo().fileModificationTime);

    // The callback has to see the application inactive once, so that the second call is a return
    // and not just more of the same state.
    active = false;
    flush.timerCallback();
    active = true;
    flush.timerCallback();

    EXPECT_EQ (clip->getWaveInfo().sampleRate, 2 * clipTestRate);
}

TEST_F (AudioClipTest, BeatLoopsAreClampedToTheBeatsOfTheSourceAndSwitchTempoFollowingOn)
{
    auto* clip = addClip (0.0, 4.0, 0.0, { { "speed", 1.5 } });
    clip->loopInfo.setDouble (ModelIds::numBeats, 8.0);

    // The start goes from −1 to 0, and the length is cut from 100 to 16 beats, twice the 8 beats
    // of the source.
    clip->setLoopRangeBeats (-1.0, 100.0);

    EXPECT_EQ (clip->loopStartBeats.get(), 0.0);
    EXPECT_EQ (clip->loopLengthBeats.get(), 16.0);
    EXPECT_TRUE (clip->autoTempo.get());
    // The stored speed of 1.5 no longer counts, since a clip that follows the tempo takes its rate
    // from there.
    EXPECT_EQ (clip->getSpeedRatio(), 1.0);
    EXPECT_TRUE (clip->isLooping());
    EXPECT_TRUE (clip->beatBasedLooping());
    EXPECT_DOUBLE_EQ (clip->getLoopLength(), 8.0);   // 16 beats at 120 bpm
}

TEST_F (AudioClipTest, TheLoopFormInForceFollowsTempoFollowing)
{
    // The loop is stored in seconds, but a clip that follows the tempo reads the beat form, so the
    // 2 s have no effect.
    auto* clip = addClip (0.0, 4.0, 0.0, { { "loopLength", 2.0 }, { "autoTempo", true } });
    EXPECT_FALSE (clip->isLooping());   // the beat form is in force and is empty

    auto* seconds = addClip (10.0, 4.0, 0.0, { { "loopStart", 0.5 }, { "loopLength", 2.0 } });
    ASSERT_TRUE (seconds->isLooping());
    // Switching converts the loop: at 120 bpm, 0.5 s is 1 beat and 2 s are 4 beats. The length in
    // the old form is cleared, so only one form holds a loop at a time.
    seconds->setAutoTempo (true);

    EXPECT_TRUE (seconds->isLooping());
    EXPECT_DOUBLE_EQ (seconds->loopStartBeats.get(), 1.0);
    EXPECT_DOUBLE_EQ (seconds->loopLengthBeats.get(), 4.0);
    EXPECT_EQ (seconds->loopLength.get(), 0.0);
    // The getter still answers in seconds, whichever form is in force.
    EXPECT_DOUBLE_EQ (seconds->getLoopStart(), 0.5);

    seconds->setAutoTempo (false);
    EXPECT_DOUBLE_EQ (seconds->loopStart.get(), 0.5);
    EXPECT_DOUBLE_EQ (seconds->loopLength.get(), 2.0);
    EXPECT_EQ (seconds->loopLengthBeats.get(), 0.0);

    // Undoing the switch brings back both forms as they were.
    edit->getUndoManager().beginNewTransaction();
    seconds->setAutoTempo (true);
    // One undo must restore the flag and both loop forms together; a part left behind would leave
    // the clip with the wrong loop or none.
    edit->getUndoManager().undo();
    EXPECT_FALSE (seconds->autoTempo.get());
    EXPECT_DOUBLE_EQ (seconds->loopLength.get(), 2.0);
    EXPECT_EQ (seconds->loopLengthBeats.get(), 0.0);
}

TEST_F (AudioClipTest, SpeedChangesKeepTheLoopOnTheSameSource)
{
    // A minute of source keeps the loop, seconds 2 to 6, clear of the limits set by the source
    // length, so only the speed changes the numbers.
    const auto file = writeGeneratedFile (temp.folder.getChildFile ("long.wav"), 1, (int) (60 * clipTestRate), clipTestRate, 16);
    auto* clip = addClip (0.0, 4.0, 0.0, { { "loopStart", 2.0 }, { "loopLength", 4.0 } }, file);

    // The speed is held at 20, and the loop is divided by that value, not by the 30 asked for: 2 /
    // 20 = 0.1 and 4 / 20 = 0.2. The same stretch of source is still looped.
    clip->setSpeed (30.0);
    EXPECT_EQ (clip->getSpeedRatio(), 20.0);
    EXPECT_DOUBLE_EQ (clip->loopStart.get(), 0.1);
    EXPECT_DOUBLE_EQ (clip->loopLength.get(), 0.2);

    auto* following = addClip (10.0, 4.0, 0.0, { { "autoTempo", true } }, file);
    // A clip that follows the tempo still reports 1.0 after a speed has been set.
    following->setSpeed (2.0);
    EXPECT_EQ (following->getSpeedRatio(), 1.0);
}

TEST_F (AudioClipTest, LoopingIsUnavailableInTheMelodyneMode)
{
    EXPECT_FALSE (addClip (0.0, 1.0, 0.0, { { "elastiqueMode", 5 } })->supportsLooping());
    EXPECT_TRUE (addClip (2.0, 1.0, 0.0, { { "elastiqueMode", 6 } })->supportsLooping());
}

TEST_F (AudioClipTest, LoopingAClipAFewTimesAndStoppingAgain)
{
    const auto file = writeGeneratedFile (temp.folder.getChildFile ("ten.wav"), 1, (int) (10 * clipTestRate), clipTestRate, 16);
    auto* clip = addClip (1.0, 2.0, 0.5, {}, file);

    // The region that was playing, 2 s from offset 0.5, becomes the loop, and the clip grows to 3
    // × 2 = 6 s. The offset counts from the loop start, so it goes to 0; keeping 0.5 would begin
    // the first pass too late.
    clip->setNumberOfLoops (3);
    EXPECT_DOUBLE_EQ (clip->loopStart.get(), 0.5);
    EXPECT_DOUBLE_EQ (clip->loopLength.get(), 2.0);
    EXPECT_DOUBLE_EQ (clip->getLength(), 6.0);
    EXPECT_EQ (clip->getOffset(), 0.0);

    // The way back: one pass remains, and the loop start becomes the offset again, so the clip
    // sounds as it did at first.
    clip->disableLooping();
    EXPECT_FALSE (clip->isLooping());
    EXPECT_DOUBLE_EQ (clip->getLength(), 2.0);
    EXPECT_DOUBLE_EQ (clip->getOffset(), 0.5);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 1.0);
}

TEST_F (AudioClipTest, ReversingMirrorsOffsetLoopAndBeatPoints)
{
    constexpr int frames = 441000;   // 10 s at 44100 Hz
    const auto file = writeGeneratedFile (temp.folder.getChildFile ("rev.wav"), 1, frames, 44100.0, 16);

    // The clip plays seconds 1 to 3 of 10. Backwards, the same audio lies at 10 − 3 = 7 to 9,
    // hence the offset of 7 below.
    auto* plain = addClip (0.0, 2.0, 1.0, {}, file);
    plain->loopInfo.addLoopPoint (1000, 0);

    plain->setIsReversed (true);

    EXPECT_DOUBLE_EQ (plain->getOffset(), 7.0);
    // Unset markers mean the whole file, which is still the whole file when mirrored, so they must
    // not move. The loop point does: 441000 − 1000 = 440000.
    EXPECT_EQ (plain->loopInfo.getInMarker(), 0);
    EXPECT_EQ (plain->loopInfo.getOutMarker(), -1);
    EXPECT_EQ (plain->loopInfo.getLoopPoint (0).value, frames - 1000);

    // A looped clip keeps looping over the mirrored region, at the mirrored phase.
    auto* looped = addClip (20.0, 3.0, 0.5, { { "loopStart", 1.0 }, { "loopLength", 2.0 } }, file);
    looped->loopInfo.setInt64 (ModelIds::inMarker, 4410);
    looped->loopInfo.setInt64 (ModelIds::outMarker, 8820);
    looped->setIsReversed (true);

    EXPECT_DOUBLE_EQ (looped->loopStart.get(), 7.0);
    EXPECT_DOUBLE_EQ (looped->loopLength.get(), 2.0);
    EXPECT_DOUBLE_EQ (looped->getOffset(), 0.5);   // 2 × (1 − frac ((3 + 0.5) / 2))
    // The markers also trade places: the old out marker, seen from the end, comes first. 441000 −
    // 8820 = 432180 is the new in marker and 441000 − 4410 = 436590 the new out marker.
    EXPECT_EQ (looped->loopInfo.getInMarker(), frames - 8820);
    EXPECT_EQ (looped->loopInfo.getOutMarker(), frames - 4410);

    // Undo returns the forward clip without mirroring it a second time.
    edit->getUndoManager().beginNewTransaction();
    auto* again = addClip (40.0, 2.0, 1.0, {}, file);
    // Separates the reversing from the adding of the clip, so that the undo below doesn't remove
    // the clip itself.
    edit->getUndoManager().beginNewTransaction();
    again->setIsReversed (true);
    ASSERT_DOUBLE_EQ (again->getOffset(), 7.0);
    edit->getUndoManager().undo();
    EXPECT_FALSE (again->isReversed.get());
    // Undo restores the flag and the offset as stored values. If the change of the flag mirrored
    // the clip again, the restored 1.0 would end up as 10 − (1 + 2) = 7.
    EXPECT_DOUBLE_EQ (again->getOffset(), 1.0);
}

TEST_F (AudioClipTest, TransposeFollowsTheEditKeyWithinHalfAnOctave)
{
    struct Case { int key, root, transpose; bool autoPitch; int expected; };

    // The difference between key and root is brought into −6 to 6 by whole octaves, then the
    // clip's own transpose is added. 2 − 9 = −7 becomes 5, and 74 − 62 = 12 becomes 0, plus 1 is
    // 1. Both −6 and 6 stay as they are. Without automatic pitch only the transpose counts.
    const Case cases[] = {
        { 2, 9, 0, true, 5 },  { 9, 2, 0, true, -5 }, { 3, 9, 0, true, -6 }, { 9, 3, 0, true, 6 },
        { 60, 60, 2, true, 2 }, { 2, 9, 3, false, 3 }, { 74, 62, 1, true, 1 }, { 50, 62, 0, true, 0 },
    };

    auto* clip = addClip (1.0, 2.0);

    // One clip serves all cases, so each sets all four values and nothing is carried over from the
    // case before.
    for (auto& c : cases)
    {
        auto& ps = edit->getPitchSequence();
        ps.getPitch (0)->pitch = c.key;
        clip->loopInfo.setInt (ModelIds::rootNote, c.root);
        clip->setTranspose (c.transpose);
        clip->setAutoPitch (c.autoPitch);

        EXPECT_EQ (clip->getTransposeSemitones (true), c.expected) << c.key << " " << c.root;
        // With false the automatic part is left out, even when automatic pitch is on.
        EXPECT_EQ (clip->getTransposeSemitones (false), c.transpose);
    }
}
