/*
 * Drives an Edit through property and child changes on its ValueTree, then checks what follows:
 * the changed flag, the playback rebuilds, the link group flag and the undo steps. The changed
 * flag and the restart request are read straight after a change, while rebuilds, timers and stamps
 * need the message loop, so the tests pump it for longer than the delay in question. Rebuild
 * counts accumulate over an edit's life, so tests compare differences. The fixture hands each test
 * an edit whose loading changes have already been cleared.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditTreeWatcher.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

using namespace quorvelle_engine;

namespace
{
    // Holds the edit under test. Tests that need an unsettled or inspecting edit build a second
    // one of their own beside it.
    class EditChangeTrackingTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            // Comes before the edit is created, so the timer instance exists by the time the
            // edit's objects do.
            SelectableUpdateTimer::createInstance();
            edit = Edit::createNewEdit();
            // Creating an edit leaves it marked as changed; without this a test would start with
            // the flag already set.
            settle();
        }

        void TearDown() override
        {
            // This is a static shared by the whole process, so a mouse button simulated by one
            // test would otherwise still be held in the next.
            juce::ModifierKeys::currentModifiers = {};
            // The edit goes before the base class takes down what it set up.
            edit.reset();
            EngineTest::TearDown();
        }

        /** Lets the change resetter and any pending rebuild run. */
        void settle()
        {
            // Pumping comes before the reset, because work run by the loop may itself mark the
            // edit as changed.
            quorvelle_test::pumpMessageLoop (250);
            edit->resetChangedStatus();
        }

        std::unique_ptr<Edit> edit;
    };
}

TEST_F (EditChangeTrackingTest, EachTreeChangeMarksChangedAndRestartsOnlyWhenItAffectsSound)
{
    // Trees of every kind the watcher tells apart, under one holder in the edit.
    juce::ValueTree holder (ModelIds::TAGS);
    // The three clips differ just in their type property, which the untyped one lacks altogether;
    // the table expects moving a wave clip to restart playback but not changing the position or
    // length of the other two.
    juce::ValueTree waveClip (ModelIds::CLIP), markerClip (ModelIds::CLIP), untypedClip (ModelIds::CLIP);
    waveClip.setProperty (ModelIds::type, "wave", nullptr);
    markerClip.setProperty (ModelIds::type, "marker", nullptr);
    juce::ValueTree midiSequence (ModelIds::MIDISEQUENCE), note (ModelIds::NOTE), filter (ModelIds::FILTER),
                    warpMarker (ModelIds::WARPMARKER), takes (ModelIds::TAKES);
    midiSequence.appendChild (note, nullptr);

    // A ValueTree is a handle to shared data, so waveClip, note and the others still reach the
    // same trees once these are inside the holder.
    for (auto t : { waveClip, markerClip, untypedClip, midiSequence, filter, warpMarker, takes })
        holder.appendChild (t, nullptr);

    // Changes below a tree are also reported to listeners on its ancestors, so attaching the
    // holder here is what lets the edit hear of them.
    edit->state.appendChild (holder, nullptr);
    auto track = edit->getTracksOfType<AudioTrack>().getFirst()->state;
    auto viewState = edit->state.getChildWithName (ModelIds::VIEWSTATE);
    auto tempo = edit->state.getChildWithName (ModelIds::TEMPOSEQUENCE).getChild (0);
    auto click = edit->state.getChildWithName (ModelIds::CLICKTRACK);
    // Attaching the holder was a change in itself; it has to be over before the first case is
    // measured.
    settle();

    // One change with its two expected results; restarts also gives the expected number of
    // rebuilds, 1 or 0.
    struct Case { const char* description; std::function<void()> change; bool marksChanged, restarts; };

    // The cases share their trees and run in order. "note order" swaps with the second note that
    // "note added" appended, and "clip removed" must follow the cases that change the wave clip,
    // since it takes that clip out of the edit. Setting a property to the value it already holds
    // sends no callback, so a new case needs a value that differs from the one left by those
    // before it.
    const Case cases[] =
    {
        { "view start",             [&] { viewState.setProperty (ModelIds::viewleft, 3.0, nullptr); },               false, false },
        { "view mark in",           [&] { viewState.setProperty (ModelIds::markIn, 1.0, nullptr); },                  false, false },
        { "significant stamp",      [&] { edit->state.setProperty (ModelIds::lastSignificantChange, "ab", nullptr); }, false, false },
        { "application version",    [&] { edit->state.setProperty (ModelIds::appVersion, "X 2", nullptr); },           true,  false },
        { "track input",            [&] { track.setProperty (ModelIds::inputDevice, "in 1", nullptr); },             true,  true  },
        { "track name",             [&] { track.setProperty (ModelIds::name, "Bass", nullptr); },                    true,  false },
        { "track mute",             [&] { track.setProperty (ModelIds::mute, true, nullptr); },                      true,  false },
        { "wave clip moved",        [&] { waveClip.setProperty (ModelIds::start, 2.0, nullptr); },                   true,  true  },
        { "marker clip moved",      [&] { markerClip.setProperty (ModelIds::start, 2.0, nullptr); },                 true,  false },
        { "untyped clip moved",     [&] { untypedClip.setProperty (ModelIds::length, 2.0, nullptr); },               true,  false },
        { "marker clip speed",      [&] { markerClip.setProperty (ModelIds::speed, 2.0, nullptr); },                 true,  true  },
        { "clip link id",           [&] { waveClip.setProperty (ModelIds::linkId, 7, nullptr); },                    true,  false },
        { "note key",               [&] { note.setProperty (ModelIds::p, 61, nullptr); },                            true,  true  },
        { "note colour only",       [&] { note.setProperty (ModelIds::c, 2, nullptr); },                             true,  false },
        { "note added",             [&] { midiSequence.appendChild (juce::ValueTree (ModelIds::NOTE), nullptr); },    true,  true  },
        { "note order",             [&] { midiSequence.moveChild (0, 1, nullptr); },                                 true,  false },
        { "plug-in output",         [&] { filter.setProperty (ModelIds::outputDevice, "out", nullptr); },            true,  true  },
        { "plug-in state",          [&] { filter.setProperty (ModelIds::state, "AAAA", nullptr); },                  true,  false },
        { "warp marker moved",      [&] { warpMarker.setProperty (ModelIds::warpTime, 1.0, nullptr); },              true,  true  },
        { "current take",           [&] { takes.setProperty (ModelIds::currentTake, 1, nullptr); },                  true,  true  },
        { "tempo",                  [&] { tempo.setProperty (ModelIds::bpm, 90.0, nullptr); },                        true,  true  },
        { "click level",            [&] { click.setProperty (ModelIds::level, 0.3f, nullptr); },                      true,  false },
        { "click only recording",   [&] { click.setProperty (ModelIds::onlyRecording, true, nullptr); },              true,  true  },
        { "clip removed",           [&] { holder.removeChild (waveClip, nullptr); },                                 true,  true  },
        { "plain child added",      [&] { holder.appendChild (juce::ValueTree (ModelIds::TAG), nullptr); },          true,  false },
        { "track added",            [&] { edit->insertNewAudioTrack ({}, nullptr); },                                true,  true  },
    };

    for (auto& c : cases)
    {
        // Clears the mark left by the case before, which would otherwise hide a change that fails
        // to set it.
        edit->resetChangedStatus();
        const int rebuildsBefore = edit->getNumPlaybackRebuilds();

        c.change();
        // No messages have run since the change, so both the mark and the request must be made
        // within the call that changes the tree.
        EXPECT_EQ (edit->hasChangedSinceSaved(), c.marksChanged) << c.description;
        EXPECT_EQ (edit->isRestartPending(), c.restarts) << c.description;

        // The rebuild runs from the message loop; on a busy machine it may take a while.
        for (int waited = 0; waited < 3000 && edit->isRestartPending(); waited += 10)
            quorvelle_test::pumpMessageLoop (10);

        // For a case without a restart the loop above ends at once, so this is the one turn in
        // which an unexpected rebuild could show itself; for the others it gives a second rebuild
        // the chance to be counted.
        quorvelle_test::pumpMessageLoop (10);
        EXPECT_EQ (edit->getNumPlaybackRebuilds() - rebuildsBefore, c.restarts ? 1 : 0) << c.description;
        EXPECT_FALSE (edit->isRestartPending()) << c.description;
    }
}

TEST_F (EditChangeTrackingTest, ManyRequestsInOneTurnGiveOneRebuild)
{
    const int before = edit->getNumPlaybackRebuilds();

    // The loop makes its ten calls without letting messages run, so they all arrive before the
    // first rebuild can.
    for (int i = 0; i < 10; ++i)
        edit->restartPlayback();

    for (int waited = 0; waited < 3000 && edit->isRestartPending(); waited += 10)
        quorvelle_test::pumpMessageLoop (10);

    // Goes on after the request has been met, so that a second queued rebuild would raise the
    // difference to 2.
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (edit->getNumPlaybackRebuilds() - before, 1);
}

TEST_F (EditChangeTrackingTest, ARebuildWhileRecordingIsLeftToTheTransport)
{
    int allocations = 0;
    bool recording = true;
    // The hooks stand in for a transport: recording can be switched from the test, and allocations
    // counts the times a playback context is asked for.
    edit->transportHooks.isRecording = [&] { return recording; };
    edit->transportHooks.ensureContextAllocated = [&] (bool) { ++allocations; };

    edit->restartPlayback();
    quorvelle_test::pumpMessageLoop (20);
    // While recording, the request is used up without a context being allocated; it does not stay
    // pending.
    EXPECT_FALSE (edit->isRestartPending());
    EXPECT_EQ (allocations, 0);

    recording = false;
    // The earlier request is spent, so a new one is made; the count must then be exactly 1.
    edit->restartPlayback();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (allocations, 1);
    // The lambdas refer to locals of this test, while the edit lives on until TearDown, so they
    // are removed before those locals go.
    edit->transportHooks = {};
}

TEST_F (EditChangeTrackingTest, AnInspectingEditKeepsItsRestartRequestPending)
{
    auto inspecting = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);
    quorvelle_test::pumpMessageLoop (20);
    // Taken after a first pump, so that whatever creation queued is not counted against the
    // request below.
    const int before = inspecting->getNumPlaybackRebuilds();

    inspecting->restartPlayback();
    quorvelle_test::pumpMessageLoop (20);
    // The loop has had time to run, yet the request is neither met nor dropped.
    EXPECT_TRUE (inspecting->isRestartPending());
    EXPECT_EQ (inspecting->getNumPlaybackRebuilds(), before);
}

TEST_F (EditChangeTrackingTest, AFreshEditReportsNoChangesOnceLoadingHasSettled)
{
    // Built here because the fixture's own edit has already been settled.
    auto fresh = Edit::createNewEdit();
    EXPECT_TRUE (fresh->hasChangedSinceSaved());   // the traffic of loading

    // Nobody calls resetChangedStatus on this edit: the flag must clear by itself once the message
    // loop runs.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! fresh->hasChangedSinceSaved(); }, 1000));

    fresh->state.setProperty (ModelIds::fps, 30, nullptr);
    EXPECT_TRUE (fresh->hasChangedSinceSaved());
}

TEST_F (EditChangeTrackingTest, ChangesWithin50MsFormOneUndoTransaction)
{
    auto& um = edit->getUndoManager();
    auto track = edit->getTracksOfType<AudioTrack>().getFirst()->state;
    // Separates the changes below from anything recorded earlier, so that undo stops at this
    // point.
    um.beginNewTransaction();

    edit->restartUndoTransactionTimer();
    track.setProperty (ModelIds::name, "A", &um);
    edit->restartUndoTransactionTimer();
    track.setProperty (ModelIds::colour, "ff00ff00", &um);

    // 100 ms outlasts the 50 ms grouping time, so the transaction holding "A" and the colour
    // closes and "B" starts another.
    quorvelle_test::pumpMessageLoop (100);
    edit->restartUndoTransactionTimer();
    track.setProperty (ModelIds::name, "B", &um);

    // The first undo takes back "B" alone, leaving "A"; the second takes back the colour and "A"
    // together, as they share a step.
    um.undo();
    EXPECT_EQ (track[ModelIds::name].toString(), "A");
    um.undo();
    EXPECT_FALSE (track.hasProperty (ModelIds::colour));
    EXPECT_NE (track[ModelIds::name].toString(), "A");
}

TEST_F (EditChangeTrackingTest, EachRequestRestartsTheUndoTimer)
{
    edit->restartUndoTransactionTimer();
    auto* timer = edit->getUndoTransactionTimer();
    ASSERT_NE (timer, nullptr);

    // Requests 10 ms apart keep it waiting well past 50 ms after the first one.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - start < 150.0)
    {
        quorvelle_test::pumpMessageLoop (10);
        // Looked at before the next request, so it is the previous one that is seen to keep the
        // timer running. 150 ms is three times the delay, so a timer that ignored later requests
        // would have stopped during the loop.
        ASSERT_TRUE (timer->isTimerRunning());
        edit->restartUndoTransactionTimer();
    }

    // The same timer object is restarted throughout, not replaced, which also keeps the pointer
    // held here usable.
    EXPECT_EQ (edit->getUndoTransactionTimer(), timer);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! timer->isTimerRunning(); }, 300));
}

TEST_F (EditChangeTrackingTest, AChangeWhileAMouseButtonIsHeldJoinsTheOpenTransaction)
{
    auto& um = edit->getUndoManager();
    auto track = edit->getTracksOfType<AudioTrack>().getFirst()->state;
    um.beginNewTransaction();
    // Simulates a held left button through the global modifier state; no mouse event is sent.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    edit->restartUndoTransactionTimer();
    track.setProperty (ModelIds::name, "Drag 1", &um);
    // More than twice the grouping time, so without the held button "Drag 1" would be closed off
    // before "Drag 2" arrives.
    quorvelle_test::pumpMessageLoop (120);
    track.setProperty (ModelIds::name, "Drag 2", &um);

    juce::ModifierKeys::currentModifiers = {};
    // With the button released the timer can run out, which ends the drag's step before "After" is
    // recorded.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! edit->getUndoTransactionTimer()->isTimerRunning(); }, 200));
    track.setProperty (ModelIds::name, "After", &um);

    um.undo();
    EXPECT_EQ (track[ModelIds::name].toString(), "Drag 2");
    // Both drag names go in one undo; had the wait split them, this would land on "Drag 1".
    um.undo();
    EXPECT_NE (track[ModelIds::name].toString(), "Drag 1");
}

TEST_F (EditChangeTrackingTest, APluginParameterChangeIsStampedAfter500Ms)
{
    edit->startPluginChangeTimer();
    // The call itself writes nothing; this also shows that the property awaited next was not there
    // beforehand.
    EXPECT_FALSE (edit->state.hasProperty (ModelIds::lastPluginChange));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return edit->state.hasProperty (ModelIds::lastPluginChange); }, 1500));
    EXPECT_TRUE (edit->hasChangedSinceSaved());
}

TEST_F (EditChangeTrackingTest, LinkGroupsGoDirtyWhenClipsComeGoOrChangeLink)
{
    auto* watcher = edit->getTreeWatcher();
    ASSERT_NE (watcher, nullptr);
    juce::ValueTree holder (ModelIds::TAGS), clip (ModelIds::CLIP);
    edit->state.appendChild (holder, nullptr);

    // The flag is cleared by hand after the holder is attached and again before the second step,
    // so that each check answers for one change alone.
    watcher->linkGroupsDirty = false;
    // The clip has no link id yet, and its arrival is still enough to set the flag.
    holder.appendChild (clip, nullptr);
    EXPECT_TRUE (watcher->linkGroupsDirty);

    watcher->linkGroupsDirty = false;
    clip.setProperty (ModelIds::linkId, 3, nullptr);
    EXPECT_TRUE (watcher->linkGroupsDirty);
}

TEST_F (EditChangeTrackingTest, AChangeNoOperationAskedAStepForStillEndsItsOwnStep)
{
    // Two changes that never ask for a transaction (as a tile's fader and a chosen picture
    // change the tree), the second once the first has had its time to close.
    auto& um = edit->getUndoManager();
    auto track = edit->getTracksOfType<AudioTrack>().getFirst()->state;
    const auto nameBefore = track[ModelIds::name].toString();
    um.beginNewTransaction();

    track.setProperty (ModelIds::name, "First", &um);
    ASSERT_EQ (um.getNumActionsInCurrentTransaction(), 1);
    // Zero actions in the current transaction means the step has been closed, though
    // restartUndoTransactionTimer was never called here.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 1000))
        << "the change left its step open";
    track.setProperty (ModelIds::name, "Second", &um);
    quorvelle_test::pumpMessageLoop (100);

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (track[ModelIds::name].toString(), "First");

    // The undo itself leaves nothing open: past the grouping time the redo is still there.
    quorvelle_test::pumpMessageLoop (100);
    // If the undo had been recorded as a new step, the redo checked next would be lost, since
    // performing a new action discards what could be redone.
    EXPECT_EQ (um.getNumActionsInCurrentTransaction(), 0);
    ASSERT_TRUE (um.canRedo());
    // Walks both steps back and forth: "First" to the initial name, then two redos through "First"
    // to "Second".
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (track[ModelIds::name].toString(), nameBefore);
    ASSERT_TRUE (um.redo());
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (track[ModelIds::name].toString(), "Second");
}
