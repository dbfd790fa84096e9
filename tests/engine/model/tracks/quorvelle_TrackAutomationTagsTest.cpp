// The automation a track shows, the edit's lists of automatable things, and the track
// manager's tags.
#include "../support/quorvelle_EditFromTextTest.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

namespace
{
    // Adds nothing of its own to the base fixture. It gives these tests their own suite name and,
    // through the base, the loadEdit helper that the tag test uses.
    class TrackAutomationTagsTest  : public quorvelle_test::EditFromTextTest {};
}

//==============================================================================
TEST_F (TrackAutomationTagsTest, ATrackShowsThePlugInOrLfoParameterItIsGivenAndUndoRestoresIt)
{
    auto edit = Edit::createNewEdit();
    // A new edit is expected to come with at least one audio track. The pointer is used without a
    // check here and in the other tests that start this way.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* gain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList());
    ASSERT_NE (gain, nullptr);
    auto* lfo = track->insertNewLFO (0, nullptr);
    ASSERT_NE (lfo, nullptr);
    ASSERT_FALSE (lfo->getAutomatableParameters().isEmpty());
    auto* lfoParam = lfo->getAutomatableParameters().getLast().get();

    // Each change of the shown parameter gets its own transaction, so that each undo() further
    // down takes back exactly one of them. In a single transaction the first undo would revert all
    // three together.
    edit->getUndoManager().beginNewTransaction();
    track->setCurrentAutoParam (gain->gainParam);
    EXPECT_EQ (track->getCurrentAutoParam(), gain->gainParam);
    // The choice is kept in the track's state as two properties, the item ID of the parameter's
    // owner and the parameter's tag. An LFO is stored in the same way as a plug-in, with its own
    // item ID under the same property.
    EXPECT_EQ (track->state[ModelIds::currentAutoParamFilter].toString(), gain->itemID.toString());
    EXPECT_EQ (track->state[ModelIds::currentAutoParamTag].toString(), "gain");

    edit->getUndoManager().beginNewTransaction();
    track->setCurrentAutoParam (lfoParam);
    EXPECT_EQ (track->getCurrentAutoParam(), lfoParam);
    EXPECT_EQ (track->state[ModelIds::currentAutoParamFilter].toString(), lfo->itemID.toString());

    edit->getUndoManager().beginNewTransaction();
    track->setCurrentAutoParam (nullptr);
    EXPECT_EQ (track->getCurrentAutoParam(), nullptr);
    // Passing nullptr leaves a tag that reads as an empty string, so the tree itself says that
    // nothing is shown.
    EXPECT_EQ (track->state[ModelIds::currentAutoParamTag].toString(), "");

    // The undos run through the choices backwards: none goes back to the LFO parameter, and then
    // the LFO parameter goes back to the gain. The getter has to follow the restored state and not
    // a pointer remembered by the last set call.
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getCurrentAutoParam(), lfoParam);
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getCurrentAutoParam(), gain->gainParam);

    // An automation lane is named after the parameter it shows.
    auto* lane = edit->insertNewAutomationTrack ({}, nullptr);
    ASSERT_NE (lane, nullptr);
    // With no parameter chosen the lane has an empty name, while its description still gives a
    // generic word to display.
    EXPECT_EQ (lane->getName(), "");
    EXPECT_EQ (lane->getSelectableDescription(), "Automation");
    lane->setCurrentAutoParam (gain->gainParam);
    EXPECT_EQ (lane->getName(), gain->gainParam->getFullName());
    // Only the tail of the full name is fixed here, so whatever precedes the plug-in and parameter
    // names can vary without breaking the test.
    EXPECT_TRUE (lane->getName().endsWith ("Test Gain >> Gain"));
}

TEST_F (TrackAutomationTagsTest, DeletingThePlugInWhoseAutomationIsShownShowsNoneUntilUndo)
{
    auto edit = Edit::createNewEdit();
    // Two tracks are needed: one holds the plug-in, and the other shows a parameter that belongs
    // to a different track.
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    auto* owner = tracks[0];
    auto* viewer = tracks[1];
    auto* gain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*owner->getFilterList());
    ASSERT_NE (gain, nullptr);

    owner->setCurrentAutoParam (gain->gainParam);
    viewer->setCurrentAutoParam (gain->gainParam);
    // The snapshot is taken after both tracks have been told what to show, so the comparison after
    // the undo also covers those two choices.
    const auto before = edit->state.toXmlString();

    edit->getUndoManager().beginNewTransaction();
    // The plug-in is removed through the state tree with the undo manager. Both tracks therefore
    // have to notice the loss from the tree change alone, the one that owned the plug-in as well
    // as the one that only displayed it.
    owner->state.removeChild (gain->state, &edit->getUndoManager());
    EXPECT_EQ (owner->getCurrentAutoParam(), nullptr);
    EXPECT_EQ (viewer->getCurrentAutoParam(), nullptr);

    edit->getUndoManager().undo();
    EXPECT_EQ (edit->state.toXmlString(), before);
    ASSERT_NE (viewer->getCurrentAutoParam(), nullptr);
    // The parameter is fetched again and compared by its ID, not with the earlier gain pointer,
    // because the undo may have built a new plug-in object from the restored state.
    EXPECT_EQ (viewer->getCurrentAutoParam()->getParamID(), "gain");

    // Deleting the track that holds it does the same for the other track.
    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (owner);
    EXPECT_EQ (viewer->getCurrentAutoParam(), nullptr);
}

TEST_F (TrackAutomationTagsTest, TheEditListsItsAutomatableThingsTracksFirstAndMasterVolumeLast)
{
    auto edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* trackGain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList());
    auto* masterGain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*edit->getMasterFilterList());
    // The LFO goes on the same track as the first gain, so its position can be compared both with
    // that track's plug-in and with the master's.
    auto* lfo = track->insertNewLFO (0, nullptr);
    ASSERT_TRUE (trackGain != nullptr && masterGain != nullptr && lfo != nullptr);

    const auto elements = edit->getAllAutomatableEditElements();
    const int trackGainAt = elements.indexOf (trackGain), lfoAt = elements.indexOf (lfo);
    const int masterGainAt = elements.indexOf (masterGain);
    // indexOf gives -1 for something that is not in the list. Checking that the first index is at
    // least 0 makes the two comparisons below prove presence as well: a missing LFO or master gain
    // would give -1 and fail them.
    ASSERT_GE (trackGainAt, 0);
    EXPECT_LT (trackGainAt, lfoAt);
    EXPECT_LT (lfoAt, masterGainAt);
    // The cast gives both sides the same pointer type, the base type that the list holds.
    EXPECT_EQ (elements.getLast(), static_cast<AutomatableEditElement*> (edit->getMasterVolumeFilter()));

    // Parameters: the master volume's first, then the master plug-ins, then the tracks'.
    const auto masterOnly = edit->getAllAutomatableParams (false);
    // The flag decides whether the tracks' parameters are included. With false the list holds the
    // master's gain but not the track's, and with true it also reaches the parameters of the
    // track's LFO.
    const auto all = edit->getAllAutomatableParams (true);
    ASSERT_NE (edit->getMasterVolumeFilter(), nullptr);
    ASSERT_GE (masterOnly.size(), 3);
    EXPECT_EQ (&masterOnly[0]->getOwner(), static_cast<AutomatableEditElement*> (edit->getMasterVolumeFilter()));
    EXPECT_TRUE (masterOnly.contains (masterGain->gainParam));
    EXPECT_FALSE (masterOnly.contains (trackGain->gainParam));
    // The order is the reverse of the element list above: here the master plug-in's parameter
    // comes before the track's, while in the element list the track's plug-in comes before the
    // master's.
    EXPECT_GT (all.indexOf (trackGain->gainParam), all.indexOf (masterGain->gainParam));
    EXPECT_TRUE (all.contains (lfo->getAutomatableParameters().getFirst().get()));
}

//==============================================================================
namespace
{
    /** A gain curve: 0.5 at 0 s, 1 at 1 s, 0.5 at 2 s, 0.2 at 10 s. */
    void addPeakCurve (AutomatableParameter& p)
    {
        // The third argument of 0 gives straight lines between the points, and the tests work out
        // their expected values from that. At 0.75 s, for example, the curve is 0.5 + 0.75 * 0.5 =
        // 0.875.
        auto& c = p.getCurve();
        c.addPoint (0.0, 0.5f, 0.0f);
        c.addPoint (1.0, 1.0f, 0.0f);
        c.addPoint (2.0, 0.5f, 0.0f);
        c.addPoint (10.0, 0.2f, 0.0f);
    }
}

TEST_F (TrackAutomationTagsTest, MovingClipsOnATrackMovesTheirAutomationAndLeavesAFlatLine)
{
    // Both modes run on a fresh edit with the same curve. Only the source range should differ
    // between them; the destination gets the same result.
    for (bool copy : { false, true })
    {
        SCOPED_TRACE (copy ? "copy" : "move");
        auto edit = Edit::createNewEdit();
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        auto* gain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList());
        ASSERT_NE (gain, nullptr);
        addPeakCurve (*gain->gainParam);
        auto& curve = gain->gainParam->getCurve();

        const auto before = edit->state.toXmlString();
        // A new transaction keeps the move apart from the points added above. Without it the undo
        // at the end could take the curve away too, and the state would not match the snapshot.
        edit->getUndoManager().beginNewTransaction();

        TrackAutomationSection section;
        section.start = 0.5;
        section.end = 1.5;
        section.src = section.dst = track;
        // The section from 0.5 to 1.5 s is shifted by 5 s, so it lands on 5.5 to 6.5 s of the same
        // curve.
        moveAutomation (&section, 1, copy, 5.0);

        // The vacated range: flat where both sides meet at the same value.
        EXPECT_NEAR (curve.getValueAt (1.0), copy ? 1.0f : 0.75f, 0.001f);
        // This point lies before the section, on the line from 0.5 to 1, so it keeps 0.5 + 0.25 *
        // 0.5 = 0.625 whether the section is moved or copied.
        EXPECT_NEAR (curve.getValueAt (0.25), 0.625f, 0.001f);

        // The moved peak, reached from and left to the destination's own line.
        EXPECT_NEAR (curve.getValueAt (6.0), 1.0f, 0.001f);
        // 5.75 s corresponds to 0.75 s in the source, where the rising line has reached 0.875.
        EXPECT_NEAR (curve.getValueAt (5.75), 0.875f, 0.001f);
        // Just outside the landed range the old line from 0.5 at 2 s to 0.2 at 10 s must be
        // untouched. It has run 3.4 of its 8 seconds here, which gives 0.3725.
        EXPECT_NEAR (curve.getValueAt (5.4), 0.5f - 0.3f * 3.4f / 8.0f, 0.001f);
        // After the landed range the same line goes on: 6 of its 8 seconds have passed, so 0.5 -
        // 0.3 * 6 / 8 = 0.275.
        EXPECT_NEAR (curve.getValueAt (8.0), 0.275f, 0.001f);

        edit->getUndoManager().undo();
        EXPECT_EQ (edit->state.toXmlString(), before);
    }
}

TEST_F (TrackAutomationTagsTest, MovingAStepDownLeavesTheLowerValueWithAStepAtTheHigherEnd)
{
    auto edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* gain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList());
    auto& curve = gain->gainParam->getCurve();
    curve.addPoint (0.0, 2.0f, 0.0f);
    // Two points at the same time make a vertical step. The one added first is the value arriving
    // at 1 s and the second is the value leaving it.
    curve.addPoint (1.0, 2.0f, 0.0f);
    curve.addPoint (1.0, 1.0f, 0.0f);
    curve.addPoint (3.0, 1.0f, 0.0f);

    // Around 0.5 .. 1.5 the curve is 2 before and 1 after: a step at the start.
    TrackAutomationSection section { 0.5, 1.5, track, track, {} };
    // The shift of 10 s puts the moved part at 10.5 to 11.5 s, well clear of the range whose
    // remains are checked below.
    moveAutomation (&section, 1, false, 10.0);

    EXPECT_NEAR (curve.getValueAt (0.4), 2.0f, 0.001f);
    // This was 2 before the move. The two ends of the vacated range disagree, 2 on the left and 1
    // on the right, and the lower value fills it, so the drop now sits at 0.5 s instead of 1 s.
    EXPECT_NEAR (curve.getValueAt (0.6), 1.0f, 0.001f);
    EXPECT_NEAR (curve.getValueAt (1.4), 1.0f, 0.001f);
}

TEST_F (TrackAutomationTagsTest, AutomationGoesToTheSamePlugInOfAnotherTrackWhichThenShowsIt)
{
    auto edit = Edit::createNewEdit();
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    auto* source = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*tracks[0]->getFilterList());
    auto* same = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*tracks[1]->getFilterList());
    auto* other = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*tracks[2]->getFilterList());
    ASSERT_TRUE (source != nullptr && same != nullptr && other != nullptr);
    // The different name is what keeps this plug-in from being taken as the counterpart of the
    // source, although it is of the same type. Its curve must stay without points.
    other->name = "Another Gain";
    addPeakCurve (*source->gainParam);
    // The source track shows the parameter before the move, and the first destination is expected
    // to end up showing its own matching one.
    tracks[0]->setCurrentAutoParam (source->gainParam);

    // The tracks' names differ: the same plug-in's parameter is found all the same.
    tracks[0]->name = "Drums";
    tracks[1]->name = "Bass";

    TrackAutomationSection sections[] = { { 0.5, 1.0, tracks[0], tracks[1], {} },
                                          { 1.00005, 1.5, tracks[0], tracks[1], {} },   // touches: merged
                                          { 0.5, 1.5, tracks[0], tracks[2], {} } };
    // The time shift is 0, so only the track changes. The first two sections lie 0.00005 s apart
    // and count as one range from 0.5 to 1.5 s, which keeps the peak at 1 s whole.
    moveAutomation (sections, 3, false, 0.0);

    EXPECT_NEAR (same->gainParam->getCurve().getValueAt (1.0), 1.0f, 0.001f);
    EXPECT_NEAR (same->gainParam->getCurve().getValueAt (0.75), 0.875f, 0.001f);
    EXPECT_EQ (other->gainParam->getCurve().getNumPoints(), 0);
    // The source range is flattened to 0.75, the value the curve had at both 0.5 and 1.5 s.
    EXPECT_NEAR (source->gainParam->getCurve().getValueAt (1.0), 0.75f, 0.001f);

    EXPECT_EQ (tracks[1]->getCurrentAutoParam(), same->gainParam);
    // The third track received no automation, so what it shows is left alone.
    EXPECT_EQ (tracks[2]->getCurrentAutoParam(), nullptr);

    // No sections: nothing happens.
    const auto before = edit->state.toXmlString();
    moveAutomation (nullptr, 0, false, 1.0);
    EXPECT_EQ (edit->state.toXmlString(), before);
}

TEST_F (TrackAutomationTagsTest, TheParameterShownForAllAutomationPrefersAutomatedThenVolume)
{
    auto edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* gain = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList());
    ASSERT_NE (gain, nullptr);

    auto* shown = findAutomationParamToShow (*track);
    ASSERT_NE (shown, nullptr);

    // Nothing is automated yet, so the answer depends on what a new track already holds. If there
    // are other plug-ins besides the test gain, a volume parameter is expected; otherwise the gain
    // is the only candidate.
    if (track->getFilterList()->getFilters().size() > 1)
        EXPECT_TRUE (shown->getParameterName().containsIgnoreCase ("Volume"));
    else
        EXPECT_EQ (shown, gain->gainParam);

    // A single point is enough for the parameter to count as automated, and that puts it ahead of
    // the volume.
    gain->gainParam->getCurve().addPoint (1.0, 0.5f, 0.0f);
    EXPECT_EQ (findAutomationParamToShow (*track), gain->gainParam);

    // The global track has neither plug-ins nor LFOs.
    ASSERT_NE (edit->getTempoTrack(), nullptr);
    EXPECT_EQ (findAutomationParamToShow (*edit->getTempoTrack()), nullptr);
}

//==============================================================================
TEST_F (TrackAutomationTagsTest, EnablingTogglingAndDeletingTags)
{
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2" tags="a|b|a"/>
        <TRACK mediaId="0/3" tags="b|Keys"/>
        <FOLDERTRACK mediaId="0/4" tags="folder"/>
        <AUTOMATIONTRACK mediaId="0/5" tags="auto"/>
      </EDIT>)");

    auto& manager = *edit->getViewState().trackManager;
    auto& enabled = edit->getViewState().enabledTrackTags;
    // Duplicates are dropped, and capitals sort before small letters. The automation track's tag
    // is listed, but the folder track's is not.
    EXPECT_EQ (manager.getAllTags().joinIntoString (","), "Keys,a,auto,b");

    // The steps build on each other: each expected string is the result of every step up to that
    // one, so the rows cannot be reordered on their own.
    struct Step { const char* action; const char* tag; const char* expectedEnabled; };
    const Step steps[] = {
        { "toggle", "b", "b" },
        { "toggle", "a", "b|a" },
        { "toggle", "missing", "b|a" },     // no track carries it
        { "toggle", "b", "a" },
        { "alone", "Keys", "Keys" },
        { "add", "auto", "Keys|auto" },
        { "add", "auto", "Keys|auto" },      // already on
        { "alone", "missing", "" },          // alone with nothing carried: none
    };

    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.action) + " " + s.tag);
        const juce::String action (s.action);

        // The second argument of setTagEnabled chooses between replacing the whole enabled set
        // (true) and adding to it (false).
        if (action == "toggle")     manager.toggleTag (s.tag);
        else if (action == "alone") manager.setTagEnabled (s.tag, true);
        else                        manager.setTagEnabled (s.tag, false);

        // The view state keeps the enabled tags as one string joined by bars, in the order they
        // were switched on. Both that string and the manager's own list have to agree after each
        // step.
        EXPECT_EQ (enabled.get(), s.expectedEnabled);
        EXPECT_EQ (manager.getEnabledTags().joinIntoString ("|"), s.expectedEnabled);
    }

    // Deleting takes the first "a" of the first track, and the tag stays while one is left.
    manager.setTagEnabled ("a", false);
    manager.deleteTag ("a");
    // The first track carried "a|b|a", so one deletion leaves "b|a", and "a" stays enabled because
    // of the second copy.
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 2))->state[ModelIds::tags].toString(), "b|a");
    EXPECT_EQ (manager.getEnabledTags().joinIntoString ("|"), "a");

    // Once no track carries an enabled tag, the next update drops it from the view.
    manager.deleteTag ("a");
    EXPECT_EQ (manager.getEnabledTags().joinIntoString ("|"), "");
    EXPECT_EQ (enabled.get(), "");
    EXPECT_EQ (manager.getAllTags().joinIntoString (","), "Keys,auto,b");
}

TEST_F (TrackAutomationTagsTest, TheManagerIsToldOnlyOfChangesThatCanChangeTheTags)
{
    auto edit = Edit::createNewEdit();
    auto& manager = *edit->getViewState().trackManager;
    // Brings the manager up to date before anyone listens, so that a notification counted below
    // comes from the changes made here.
    manager.updateTags();

    struct Counter  : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    } counter;

    manager.addChangeListener (&counter);
    // Change messages are delivered asynchronously through the message queue, so the loop has to
    // run for a moment before the count can be read.
    auto flush = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

    edit->state.appendChild (juce::ValueTree (ModelIds::TRACK), nullptr);
    flush();
    EXPECT_EQ (counter.count, 0);

    juce::ValueTree tagged (ModelIds::TRACK);
    // The tag is set before the track joins the edit, so track and tag arrive as one change. A
    // space does not separate tags: "x y" is a single one.
    tagged.setProperty (ModelIds::tags, "x y", nullptr);
    edit->state.appendChild (tagged, nullptr);
    flush();
    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (manager.getAllTags().contains ("x y"));

    // The counter is a local object that is destroyed before the edit, so it has to be taken off
    // the manager's list first. Otherwise the manager would keep a pointer to a dead listener.
    manager.removeChangeListener (&counter);
}
