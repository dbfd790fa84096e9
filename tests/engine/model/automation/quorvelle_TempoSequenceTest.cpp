/*
 * Drives the tempo sequence of a real edit through loading, inserting, moving, removing, undo and
 * time conversion. The points live in a value tree, and conversions read a table of sections built
 * from them. Loading builds that table at once, but a later change reaches it through the message
 * loop, so tests that need the new times call rebuildSections or pump messages first. Further
 * tests change the tempo while clips, curves and view marks keep their beats, and the last one
 * loads edits on a second thread while the message thread waits or runs.
 */
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoChangeSnapshot.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <tests/support/quorvelle_TestSupport.h>

#include <atomic>
#include <thread>

using namespace quorvelle_engine;

namespace
{
    class TempoSequenceTest  : public quorvelle_test::EditTest
    {
    protected:
        TempoSequence& tempo()      { return edit->getTempoSequence(); }
        juce::ValueTree seqTree()   { return tempo().getState(); }

        /** Replaces the TEMPOSEQUENCE children and attaches the sequence again. */
        void loadSequence (std::initializer_list<juce::ValueTree> children)
        {
            // A ValueTree is a handle to shared data, so changing this local copy changes the
            // sequence's own state.
            auto tree = seqTree();
            tree.removeAllChildren (nullptr);

            for (auto& c : children)
                tree.appendChild (c, nullptr);

            // Points fetched before this call stand for the removed children, so tests have to
            // fetch them again afterwards.
            tempo().loadFromState (*edit, tree);
        }

        // Writes the properties without any check, which lets a test load start beats that clash.
        static juce::ValueTree timeSig (int startBeat, int num, int den, bool triplets = false)
        {
            return juce::ValueTree (ModelIds::TIMESIG, { { ModelIds::startBeat, startBeat }, { ModelIds::numerator, num },
                                                         { ModelIds::denominator, den }, { ModelIds::triplets, triplets } });
        }
    };
}

//==============================================================================
TEST_F (TempoSequenceTest, NewEditPlaysAt120In44WithAStepPoint)
{
    ASSERT_EQ (tempo().getNumTempos(), 1);
    ASSERT_EQ (tempo().getNumTimeSigs(), 1);
    EXPECT_DOUBLE_EQ (tempo().getTempo (0)->getBpm(), 120.0);
    EXPECT_FLOAT_EQ (tempo().getTempo (0)->getCurve(), 1.0f);
    EXPECT_EQ (tempo().getTimeSig (0)->getName(), "4/4");

    EXPECT_DOUBLE_EQ (tempo().timeToBeats (1.0), 2.0);
    int bars = 0;
    double beats = 0;
    // At 120 bpm 2 s are 4 beats, one full 4/4 bar. Bars count from 0, so this is the start of bar
    // 1.
    tempo().timeToBarsBeats (2.0, bars, beats);
    EXPECT_EQ (bars, 1);
    EXPECT_DOUBLE_EQ (beats, 0.0);
    EXPECT_DOUBLE_EQ (tempo().barsBeatsToTime (1, 0.0), 2.0);

    // The last time signature ends one second after it starts.
    EXPECT_DOUBLE_EQ (tempo().getTimeSig (0)->getEndTime(), 1.0);
}

TEST_F (TempoSequenceTest, LoadingRepairsStartBeatsAndKeepsChildOrder)
{
    // The children are loaded in the order given, not sorted: the point at beat 4 comes first and
    // is therefore moved to beat 0, and the one at beat 2 can then stay where it is.
    loadSequence ({ TempoSequence::createTempoTree (4, 100.0, 1.0f), TempoSequence::createTempoTree (2, 110.0, 1.0f),
                    TempoSequence::createTempoTree (8, 90.0, 1.0f),
                    timeSig (0, 4, 4), timeSig (0, 3, 4), timeSig (0, 6, 8) });

    ASSERT_EQ (tempo().getNumTempos(), 3);
    EXPECT_EQ (tempo().getTempo (0)->getStartBeat(), 0);
    EXPECT_EQ (tempo().getTempo (1)->getStartBeat(), 2);
    EXPECT_EQ (tempo().getTempo (2)->getStartBeat(), 8);
    EXPECT_DOUBLE_EQ (tempo().getTempo (1)->getBpm(), 110.0);

    // Two time signatures can't share a beat, so three at beat 0 are spread to 0, 1 and 2, each
    // one beat after the one before.
    ASSERT_EQ (tempo().getNumTimeSigs(), 3);
    EXPECT_EQ (tempo().getTimeSig (1)->startBeat.get(), 1);
    EXPECT_EQ (tempo().getTimeSig (2)->startBeat.get(), 2);

    // The table was built with the repaired beats: beats 0-2 at 100 bpm in 4/4.
    EXPECT_NEAR (tempo().getTempo (1)->getStartTime(), 2 * 0.6, 1e-12);
}

TEST_F (TempoSequenceTest, EmptySequenceGetsDefaults)
{
    // A load that finds no children adds one tempo and one time signature, so getTempo (0) and
    // getTimeSig (0) have something to return.
    loadSequence ({});
    ASSERT_EQ (tempo().getNumTempos(), 1);
    ASSERT_EQ (tempo().getNumTimeSigs(), 1);
    EXPECT_FLOAT_EQ (tempo().getTempo (0)->getCurve(), 1.0f);
    EXPECT_DOUBLE_EQ (tempo().getBpmAt (5.0), 120.0);
}

TEST_F (TempoSequenceTest, InsertTempoRoundsToTheNearestBeatAndCopiesTheLocalTempo)
{
    // 2.5 beats goes to beat 2, 3.5 beats to beat 4 (halves to even).
    auto a = tempo().insertTempo (1.25, nullptr);
    // The first insert copied 120 bpm, so 1.75 s is 3.5 beats whether or not the table has been
    // rebuilt since.
    auto b = tempo().insertTempo (1.75, nullptr);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->getStartBeat(), 2);
    EXPECT_EQ (b->getStartBeat(), 4);

    // Inside a ramp the new point copies the section's tempo and is a step.
    loadSequence ({ TempoSequence::createTempoTree (0, 100.0, 0.0f), TempoSequence::createTempoTree (8, 140.0, 1.0f),
                    timeSig (0, 4, 4) });
    // Beat 4 is halfway up the ramp from 100 to 140 bpm, which gives 120. The new point takes that
    // tempo but not the ramp's curve of 0.
    const double t = tempo().beatsToTime (4.0);
    auto c = tempo().insertTempo (t, nullptr);
    EXPECT_EQ (c->getStartBeat(), 4);
    EXPECT_NEAR (c->getBpm(), 120.0, 1e-4);
    EXPECT_FLOAT_EQ (c->getCurve(), 1.0f);

    // The list stays in beat order.
    for (int i = 1; i < tempo().getNumTempos(); ++i)
        EXPECT_LE (tempo().getTempo (i - 1)->getStartBeat(), tempo().getTempo (i)->getStartBeat());
}

TEST_F (TempoSequenceTest, InsertTimeSigCopiesTheOneInForceOrReturnsTheExistingOne)
{
    loadSequence ({ TempoSequence::createTempoTree (0, 120.0, 1.0f), timeSig (0, 6, 8, true) });
    // A property the sequence knows nothing about shows whether the insert copies the whole tree
    // of the signature in force or just its known values.
    tempo().getTimeSig (0)->state.setProperty ("custom", 7, nullptr);

    auto ts = tempo().insertTimeSig (2.0, nullptr);   // beat 8 at 6/8, 120 bpm
    ASSERT_EQ (tempo().getNumTimeSigs(), 2);
    EXPECT_EQ (ts->startBeat.get(), 8);
    EXPECT_EQ (ts->getName(), "6/8");
    EXPECT_TRUE (ts->triplets.get());
    EXPECT_EQ ((int) ts->state.getProperty ("custom"), 7);

    // The same beat gives back the same object, so a caller can't create a second signature there
    // and may be handed one that is already in use.
    auto same = tempo().insertTimeSig (2.0, nullptr);
    EXPECT_EQ (same.get(), ts.get());
    EXPECT_EQ (tempo().getNumTimeSigs(), 2);
}

TEST_F (TempoSequenceTest, RemovalsKeepAtLeastOnePointAndTheFirstTimeSig)
{
    // This is the only tempo point, so the call leaves it in place.
    tempo().removeTempo (0, false);
    EXPECT_EQ (tempo().getNumTempos(), 1);

    tempo().insertTimeSig (2.0, nullptr);
    // Index 0 is refused even though another signature remains, and index 5, past the end, is
    // ignored.
    tempo().removeTimeSig (0);
    tempo().removeTimeSig (5);
    EXPECT_EQ (tempo().getNumTimeSigs(), 2);
    tempo().removeTimeSig (1);
    EXPECT_EQ (tempo().getNumTimeSigs(), 1);

    // removeFromEdit takes the first point too while others remain, never the last one.
    tempo().insertTempo (2.0, nullptr);
    tempo().rebuildSections();
    tempo().getTempo (0)->removeFromEdit();
    ASSERT_EQ (tempo().getNumTempos(), 1);
    // The remaining point has moved up to index 0, so it is fetched again rather than kept from
    // before the removal.
    tempo().getTempo (0)->removeFromEdit();
    EXPECT_EQ (tempo().getNumTempos(), 1);
}

TEST_F (TempoSequenceTest, ABurstOfTimeSigRemovalsIsOneUndoStep)
{
    tempo().insertTimeSig (2.0, nullptr);
    tempo().insertTimeSig (4.0, nullptr);
    ASSERT_EQ (tempo().getNumTimeSigs(), 3);

    auto& um = edit->getUndoManager();
    // The two inserts above used no undo manager, and clearing the history drops what the setup
    // left, so the removals below are the first thing that can be undone.
    um.clearUndoHistory();

    // Removing from the end keeps index 1 valid for the second call.
    tempo().removeTimeSig (2);
    tempo().removeTimeSig (1);
    ASSERT_EQ (tempo().getNumTimeSigs(), 1);

    // Once the burst settles it is closed as one transaction, so a later change is an
    // undo step of its own and one more undo brings both removed points back.
    quorvelle_test::pumpMessageLoop (200);
    tempo().insertTimeSig (6.0, &um);
    ASSERT_EQ (tempo().getNumTimeSigs(), 2);

    // The first undo takes back only the insert at 6 s, going from 2 signatures to 1. The second
    // takes back both removals together, going from 1 to 3.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (tempo().getNumTimeSigs(), 1);
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (tempo().getNumTimeSigs(), 3);
}

TEST_F (TempoSequenceTest, RemoveTemposBetweenIsHalfOpenAndKeepsTheFirst)
{
    loadSequence ({ TempoSequence::createTempoTree (0, 120.0, 1.0f), TempoSequence::createTempoTree (4, 120.0, 1.0f),
                    TempoSequence::createTempoTree (8, 120.0, 1.0f), TempoSequence::createTempoTree (12, 120.0, 1.0f),
                    timeSig (0, 4, 4) });

    tempo().removeTemposBetween (0.0, 4.0);   // points at 0, 2, 4 and 6 s
    // The range covers the points at 0 s and 2 s. The one at 0 s stays because it is the first, so
    // only the point at beat 4 goes.
    ASSERT_EQ (tempo().getNumTempos(), 3);
    EXPECT_EQ (tempo().getTempo (0)->getStartBeat(), 0);
    EXPECT_EQ (tempo().getTempo (1)->getStartBeat(), 8);   // exactly at the end: kept
    EXPECT_EQ (tempo().getTempo (2)->getStartBeat(), 12);
}

TEST_F (TempoSequenceTest, MovesStayBetweenTheNeighbours)
{
    loadSequence ({ TempoSequence::createTempoTree (0, 120.0, 1.0f), TempoSequence::createTempoTree (4, 100.0, 1.0f),
                    TempoSequence::createTempoTree (8, 90.0, 1.0f),
                    timeSig (0, 4, 4), timeSig (4, 3, 4), timeSig (5, 7, 8), timeSig (6, 4, 4) });

    // The second argument is a distance in beats, and each move starts where the last one ended: 4
    // + 10 is held at the next point's beat 8, then 8 - 20 is held at beat 0. Unlike time
    // signatures, tempo points may share a beat with a neighbour.
    tempo().moveTempoStart (1, 10);
    EXPECT_EQ (tempo().getTempo (1)->getStartBeat(), 8);
    tempo().moveTempoStart (1, -20);
    EXPECT_EQ (tempo().getTempo (1)->getStartBeat(), 0);
    // The first point has to stay at beat 0, so any distance is ignored for it.
    tempo().moveTempoStart (0, 3);
    EXPECT_EQ (tempo().getTempo (0)->getStartBeat(), 0);

    // Time signature 1 sits between beats 0 and 5: it may go to 1 ... 4.
    tempo().moveTimeSigStart (1, -10);
    EXPECT_EQ (tempo().getTimeSig (1)->startBeat.get(), 1);
    tempo().moveTimeSigStart (1, 10);
    EXPECT_EQ (tempo().getTimeSig (1)->startBeat.get(), 4);

    // Neighbours one beat apart on either side: no free beat, nothing moves.
    tempo().moveTimeSigStart (2, 1);
    // The earlier move left time signature 1 at beat 4 and number 3 is at beat 6, so beat 5 is the
    // only place open to this one. The test depends on that order of calls.
    EXPECT_EQ (tempo().getTimeSig (2)->startBeat.get(), 5);
    tempo().moveTimeSigStart (2, -1);
    EXPECT_EQ (tempo().getTimeSig (2)->startBeat.get(), 5);
}

TEST_F (TempoSequenceTest, SetterClampsAndDoesNothingWithoutAChange)
{
    auto* t = tempo().getTempo (0);

    struct Case { double bpm; float curve; double expectedBpm; float expectedCurve; };
    // Tempos are held to 20 ... 300 bpm and curves to -1 ... 1, each on its own: the last row
    // keeps its 90 bpm while its curve is cut.
    const Case cases[] = { { 10.0, 0.0f, 20.0, 0.0f }, { 500.0, 2.5f, 300.0, 1.0f }, { 90.0, -3.0f, 90.0, -1.0f } };

    for (const auto& c : cases)
    {
        t->set (0, c.bpm, c.curve, false);
        EXPECT_DOUBLE_EQ (t->getBpm(), c.expectedBpm);
        EXPECT_FLOAT_EQ (t->getCurve(), c.expectedCurve);
    }

    // The last row above left the point at 90 bpm with curve -1, so the call below asks for what
    // is already stored and must add nothing to the history. A new row at the end of the table
    // would break this check.
    edit->getUndoManager().clearUndoHistory();
    t->set (0, 90.0, -1.0f, true);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (TempoSequenceTest, TimeSignatureText)
{
    auto* ts = tempo().getTimeSig (0);

    // Spaces around the slash don't matter. With two slashes the numerator comes from before the
    // first and the denominator from after the last, so "6/8/16" gives 6/16. Text without a slash
    // changes nothing.
    ts->setStringTimeSig ("7 / 8");
    EXPECT_EQ (ts->getName(), "7/8");
    ts->setStringTimeSig ("6/8/16");
    EXPECT_EQ (ts->getName(), "6/16");
    ts->setStringTimeSig ("5");
    EXPECT_EQ (ts->getName(), "6/16");

    // A denominator of 0 is stored as typed, but the map stays usable.
    ts->setStringTimeSig ("0/0");
    tempo().rebuildSections();
    EXPECT_TRUE (std::isfinite (tempo().timeToBeats (3.0)));
    EXPECT_TRUE (std::isfinite (tempo().beatsToTime (3.0)));
}

TEST_F (TempoSequenceTest, ChangesRebuildTheTableAsynchronouslyAndUndoRestoresIt)
{
    auto* t = tempo().getTempo (0);
    t->set (0, 60.0, 1.0f, false);
    // The test waits for the posted update instead of calling rebuildSections, since that update
    // is what it checks.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return tempo().getBpmAt (0.0) == 60.0; }, 2000));

    // Undo puts the old value back in the tree without a call to set(), and the table has to
    // follow that kind of change too.
    edit->getUndoManager().undo();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return tempo().getBpmAt (0.0) == 120.0; }, 2000));
}

TEST_F (TempoSequenceTest, KeepingContentInPlaceMovesClipsMarksAndCurvesToTheirBeats)
{
    // A MIDI clip from 2 s to 4 s (beats 4 to 8 at 120), a wave clip without autoTempo,
    // a synced clip, and a curve under an element that follows the tempo.
    juce::ValueTree track (ModelIds::TRACK);
    juce::ValueTree midiClip (ModelIds::CLIP, { { ModelIds::type, "midi" }, { ModelIds::start, 2.0 }, { ModelIds::length, 2.0 } });
    juce::ValueTree waveClip (ModelIds::CLIP, { { ModelIds::type, "wave" }, { ModelIds::start, 1.0 }, { ModelIds::length, 3.0 } });
    // A clip with this property set stays at its time in seconds while the others follow their
    // beats.
    juce::ValueTree syncedClip (ModelIds::CLIP, { { ModelIds::type, "midi" }, { ModelIds::start, 1.0 }, { ModelIds::length, 1.0 },
                                                  { ModelIds::sync, 1 } });
    track.appendChild (midiClip, nullptr);
    track.appendChild (waveClip, nullptr);
    track.appendChild (syncedClip, nullptr);

    // The flag sits on the element that holds the curve. The two curves are otherwise alike, so a
    // difference between them comes from the flag alone.
    juce::ValueTree filter (ModelIds::FILTER, { { ModelIds::remapOnTempoChange, true } });
    juce::ValueTree curve (ModelIds::AUTOMATIONCURVE, { { ModelIds::name, "gain" } });
    curve.appendChild (juce::ValueTree (ModelIds::POINT, { { ModelIds::t, 1.0 }, { ModelIds::v, 0.5 } }), nullptr);
    filter.appendChild (curve, nullptr);
    juce::ValueTree fixedFilter (ModelIds::FILTER);
    juce::ValueTree fixedCurve (ModelIds::AUTOMATIONCURVE, { { ModelIds::name, "gain" } });
    fixedCurve.appendChild (juce::ValueTree (ModelIds::POINT, { { ModelIds::t, 1.0 }, { ModelIds::v, 0.5 } }), nullptr);
    fixedFilter.appendChild (fixedCurve, nullptr);
    track.appendChild (filter, nullptr);
    track.appendChild (fixedFilter, nullptr);
    // The setup is attached without an undo manager, so the undo further down can't take the track
    // away.
    edit->state.appendChild (track, nullptr);

    auto viewState = edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);
    viewState.setProperty (ModelIds::markIn, 1.0, nullptr);
    viewState.setProperty (ModelIds::markOut, 3.0, nullptr);
    viewState.setProperty (ModelIds::cursorpos, 0.5, nullptr);

    // A transaction of its own puts the tempo change and all the moves it causes into one undo
    // step.
    edit->getUndoManager().beginNewTransaction();
    tempo().getTempo (0)->set (0, 60.0, 1.0f, true);

    // Going from 120 to 60 bpm makes a beat last 1 s instead of 0.5 s, so each time that follows
    // the tempo doubles. The clip's end goes from 4 s to 8 s, which makes its length 4 s. No
    // messages are pumped first: the moves are finished when set() returns.
    EXPECT_DOUBLE_EQ ((double) midiClip[ModelIds::start], 4.0);
    EXPECT_DOUBLE_EQ ((double) midiClip[ModelIds::length], 4.0);
    EXPECT_DOUBLE_EQ ((double) waveClip[ModelIds::start], 2.0);     // only the start moves
    EXPECT_DOUBLE_EQ ((double) waveClip[ModelIds::length], 3.0);
    EXPECT_DOUBLE_EQ ((double) syncedClip[ModelIds::start], 1.0);
    EXPECT_DOUBLE_EQ ((double) curve.getChild (0)[ModelIds::t], 2.0);
    EXPECT_DOUBLE_EQ ((double) fixedCurve.getChild (0)[ModelIds::t], 1.0);
    EXPECT_DOUBLE_EQ ((double) viewState[ModelIds::markIn], 2.0);
    EXPECT_DOUBLE_EQ ((double) viewState[ModelIds::markOut], 6.0);
    EXPECT_DOUBLE_EQ ((double) viewState[ModelIds::cursorpos], 1.0);

    // One undo puts the tempo and every moved position back.
    edit->getUndoManager().undo();
    // The undo restores the tree at once, while the table would follow only when messages run.
    tempo().rebuildSections();
    EXPECT_DOUBLE_EQ (tempo().getTempo (0)->getBpm(), 120.0);
    EXPECT_DOUBLE_EQ ((double) midiClip[ModelIds::start], 2.0);
    EXPECT_DOUBLE_EQ ((double) curve.getChild (0)[ModelIds::t], 1.0);
    EXPECT_DOUBLE_EQ ((double) viewState[ModelIds::markOut], 3.0);

    // Without keeping content in place nothing moves.
    tempo().getTempo (0)->set (0, 60.0, 1.0f, false);
    EXPECT_DOUBLE_EQ ((double) midiClip[ModelIds::start], 2.0);
}

TEST_F (TempoSequenceTest, KeepingContentInPlaceDuringALearnBindsNoParameterAndMovesTheInsertPoint)
{
    // A track's volume that follows the tempo, with a point at 1 s, while a parameter
    // learn waits for the user to move something.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* volume = getVolumePlugin (*track);
    ASSERT_NE (volume, nullptr);
    volume->state.setProperty (ModelIds::remapOnTempoChange, true, nullptr);
    auto& curve = volume->volumeParameter->getCurve();
    curve.addPoint (1.0, 0.5f, 0.0f);
    // Gives messages posted by the new point time to arrive before the learn begins.
    quorvelle_test::pumpMessageLoop (30);

    auto& handler = getParameterControlMappings (*edit).getChangeHandler();
    // Adding the point above may already count as a moved parameter. Emptying the handler first
    // means that a pending parameter found later can come only from the tempo change.
    handler.takePendingParameter();
    handler.beginParameterLearn();

    auto& view = edit->getViewState();
    view.setCursorPosition (0.5, false);
    // Moving the cursor also sets the insert point. This has to hold first, or the check that both
    // follow the tempo would prove nothing.
    ASSERT_DOUBLE_EQ (view.insertPointTime, 0.5);

    edit->getUndoManager().beginNewTransaction();
    tempo().getTempo (0)->set (0, 60.0, 1.0f, true);
    // A late notice from the moved curve would arrive here, so the checks below also cover a
    // parameter bound after set() has returned.
    quorvelle_test::pumpMessageLoop (30);

    EXPECT_DOUBLE_EQ (curve.getPointTime (0), 2.0);
    EXPECT_FALSE (handler.isParameterPending());
    // The handler has to be switched on once the remapping is over, or the learn would miss the
    // user's next move.
    EXPECT_TRUE (handler.enabled.load());
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 1.0);
    EXPECT_DOUBLE_EQ (view.insertPointTime, 1.0);

    // A point the user moves afterwards is still taken.
    curve.setPointTime (0, 3.0);
    EXPECT_TRUE (handler.isParameterPending());
    // Ends the learn and empties the handler, so nothing stays bound from this test.
    handler.endParameterLearn();
    handler.takePendingParameter();
}

TEST_F (TempoSequenceTest, TinyMovesAreNotWritten)
{
    juce::ValueTree track (ModelIds::TRACK);
    juce::ValueTree clip (ModelIds::CLIP, { { ModelIds::type, "midi" }, { ModelIds::start, 0.0002 }, { ModelIds::length, 0.0002 } });
    track.appendChild (clip, nullptr);
    edit->state.appendChild (track, nullptr);

    // At 119 bpm the clip would move from 0.0002 s to about 0.0002017 s. A change that small is
    // dropped, so the stored value stays exactly the same and no needless edit is written.
    tempo().getTempo (0)->set (0, 119.0, 1.0f, true);
    EXPECT_DOUBLE_EQ ((double) clip[ModelIds::start], 0.0002);
}

TEST_F (TempoSequenceTest, PositionsStepByBeatsAndBarsAcrossSections)
{
    loadSequence ({ TempoSequence::createTempoTree (0, 120.0, 1.0f), TempoSequence::createTempoTree (4, 60.0, 1.0f),
                    timeSig (0, 4, 4), timeSig (8, 3, 4) });

    TempoPosition pos (tempo());
    pos.setTime (1.0);            // beat 2
    pos.addBeats (4.0);           // beat 6: 2 s + 2 beats at 1 s
    EXPECT_NEAR (pos.getTime(), 4.0, 1e-12);
    // Going back from beat 6 crosses the tempo change at beat 4, so the earlier beats have to be
    // taken at 0.5 s each again.
    pos.addBeats (-5.0);          // beat 1
    EXPECT_NEAR (pos.getTime(), 0.5, 1e-12);

    pos.setTime (0.0);
    pos.addBars (3);              // two 4-beat bars, then a 3-beat bar
    EXPECT_NEAR (pos.getBeats(), 11.0, 1e-12);

    pos.setBarsBeats (2, 1.0);    // bar 2 starts at beat 8
    // Beat 9 lies at 2 s + 5 beats of 1 s = 7 s, again across the tempo change.
    EXPECT_NEAR (pos.getTime(), tempo().beatsToTime (9.0), 1e-12);
    // Compares addresses, not values: after all the steps the position's current section must be
    // the very one that a new lookup in its table finds.
    EXPECT_EQ (&pos.getCurrentSection(), &pos.table->sections[(size_t) pos.table->indexForTime (pos.getTime())]);
}

TEST_F (TempoSequenceTest, ReadersKeepTheirTableWhileTheSequenceIsRebuilt)
{
    // A rebuild puts a new table in place and leaves the old one as it was. Whoever still holds
    // the old one goes on reading 2 beats for 1 s, while the sequence itself already answers 1
    // beat.
    auto held = tempo().getSections();
    const double before = held->timeToBeats (1.0);

    tempo().getTempo (0)->set (0, 60.0, 1.0f, false);
    tempo().rebuildSections();

    EXPECT_DOUBLE_EQ (held->timeToBeats (1.0), before);
    EXPECT_DOUBLE_EQ (tempo().timeToBeats (1.0), 1.0);
}

TEST_F (TempoSequenceTest, EditsLoadedOnAnotherThreadKeepTheirTempoMapAndPostNothingToTheMessageThread)
{
    // As an edit tab loads its edit: on a thread of its own while the message loop runs.
    // 120 bpm for 8 beats (4 s), then 60 bpm; 4/4, then 3/4 from beat 8.
    juce::ValueTree sequence (ModelIds::TEMPOSEQUENCE);
    sequence.appendChild (TempoSequence::createTempoTree (0, 120.0, 1.0f), nullptr);
    sequence.appendChild (TempoSequence::createTempoTree (8, 60.0, 1.0f), nullptr);
    sequence.appendChild (timeSig (0, 4, 4), nullptr);
    sequence.appendChild (timeSig (8, 3, 4), nullptr);
    juce::ValueTree state (ModelIds::EDIT);
    state.appendChild (sequence, nullptr);

    quorvelle_test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Tempo.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (state.toXmlString()));

    // Used after each load. The first 8 beats take 4 s and each later one 1 s, so beat 12 is at 8
    // s and 6 s is beat 10. Two 4/4 bars end at beat 8, so bar 2 covers beats 8 to 11 and beat 11
    // opens bar 3.
    auto expectTempoMap = [] (TempoSequence& t)
    {
        ASSERT_EQ (t.getNumTempos(), 2);
        ASSERT_EQ (t.getNumTimeSigs(), 2);
        EXPECT_DOUBLE_EQ (t.beatsToTime (12.0), 8.0);
        EXPECT_DOUBLE_EQ (t.timeToBeats (6.0), 10.0);
        int bars = 0;
        double beats = 0;
        t.timeToBarsBeats (7.0, bars, beats);   // beat 11: the 3/4 bar from beat 8 is over
        EXPECT_EQ (bars, 3);
        EXPECT_NEAR (beats, 0.0, 1e-9);
    };

    // Counts the change notices that reach a listener, so that a notice left over from loading can
    // be seen.
    struct Notices  : public SelectableListener
    {
        void selectableObjectChanged (Selectable*) override   { ++changes; }
        void selectableObjectDeleted (Selectable*) override   {}
        int changes = 0;
    };

    // With false the message thread just waits in join(), so whatever the load posts stays queued
    // until the caller pumps. With true the message loop runs beside the load, which is when the
    // two threads could meet in the same sequence.
    auto loadOnAThread = [&] (bool pumpWhileLoading)
    {
        std::unique_ptr<Edit> loaded;
        std::atomic<bool> done { false };
        std::thread loader ([&]
        {
            loaded = std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, file);

            // A load may rebuild the sections more than once.
            for (int r = 0; r < 50; ++r)
                loaded->getTempoSequence().rebuildSections();

            // Set after the last rebuild, so the pumping covers the whole of the work and not only
            // the constructor.
            done = true;
        });

        while (pumpWhileLoading && ! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // The edit is read only after the join, which makes the loader's writes visible to this
        // thread. The atomic flag does no more than end the pumping.
        loader.join();
        return loaded;
    };

    // The load is no change: nothing of it waits for the message thread to announce.
    {
        auto loaded = loadOnAThread (false);
        ASSERT_NE (loaded, nullptr);
        Notices notices;
        // The listener is added before any message is pumped, so a notice posted during the load
        // would be counted.
        loaded->getTempoSequence().addSelectableListener (&notices);
        quorvelle_test::pumpMessageLoop (100);
        EXPECT_EQ (notices.changes, 0);
        expectTempoMap (loaded->getTempoSequence());
        // The listener is destroyed before the edit, being declared after it, so it has to be
        // taken off the sequence first.
        loaded->getTempoSequence().removeSelectableListener (&notices);
    }

    // Nor does the message loop, running on meanwhile, touch the sequence being loaded.
    for (int i = 0; i < 30; ++i)
    {
        // Whether the threads meet depends on timing and a single load could miss it, hence the 30
        // rounds. The trace names the round in which a check failed.
        SCOPED_TRACE (i);
        auto loaded = loadOnAThread (true);
        ASSERT_NE (loaded, nullptr);
        quorvelle_test::pumpMessageLoop (5);
        expectTempoMap (loaded->getTempoSequence());
    }
}
