// The MIDI editor's tool state: tool picking from keys, lane toggles, note defaults given
// to selected notes, guide-note setting, listener order and the script actions.
#include "../edit/quorvelle_TrackListTestSupport.h"

#include <ui/midi/MidiToolStatus.h>
#include <commands/AcceleratorScriptActions.h>
#include <commands/MacroClass.h>

#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks the MidiToolStatus singleton on its own: which values its methods leave behind, which
    // notes they change and which listeners hear of it. Listeners that write to one shared log
    // make the order of calls visible. The fixture sets the fields to fixed values before and
    // after each test, because the singleton is shared by all of them. Tests that add a listener
    // must remove it before it goes out of scope, as the singleton would keep pointing at it.
    struct RecordingToolListener  : public MidiToolStatus::Listener
    {
        explicit RecordingToolListener (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}

        void currentToolChanged (MidiToolStatus&, MidiTool t) override   { log.push_back (name + ":tool" + juce::String ((int) t)); }
        // The entry is logged before the hook runs, so a listener that removes itself in the hook
        // still leaves its trace.
        void toolPropertyChanged (MidiToolStatus&) override               { log.push_back (name + ":property"); if (onProperty) onProperty(); }

        std::vector<juce::String>& log;
        juce::String name;
        std::function<void()> onProperty;
    };

    class MidiToolStatusTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            resetStatus();
        }

        void TearDown() override
        {
            resetStatus();
            TrackListTest::TearDown();
        }

        // The singleton outlives each test: every test starts from the values at creation.
        static void resetStatus()
        {
            // The fields are written directly, so no listener is called and no user setting is
            // touched.
            auto& s = MidiToolStatus::getInstance();
            s.defaultVelocity = 96;
            s.defaultNoteLength = 3840;
            s.controllerType = 7;
            s.programBank = 0;
            s.lastNoteNumber = 0;
            s.currentTool = s.previousTool = MidiTool::pencil;
            s.defaultColour = 0;
            s.showVelocities = s.showControllers = false;
            s.playGuideNotes = true;
            s.stepEntryEnabled = s.useIncomingVelocities = false;
        }

        MidiToolStatus& status()    { return MidiToolStatus::getInstance(); }

        // Builds a fresh edit with one track for the clip, so the reference is good only as long
        // as that edit.
        MidiClip& addMidiClip()
        {
            makeEdit (1);
            auto* clip = dynamic_cast<MidiClip*> (insertNewClip (*audioTracks()[0], { 0.0, 8.0 }, TrackItem::Type::midi, nullptr));
            EXPECT_NE (clip, nullptr);
            return *clip;
        }
    };
}

//==============================================================================
TEST_F (MidiToolStatusTest, AHeldToolKeyReturnsToTheToolBeforeOnlyAfterMoreThanHalfASecond)
{
    struct Case { const char* startTool; const char* key; int heldMs; MidiTool expectedAfterRelease; };

    // The first two rows sit on either side of the limit: 500 ms still counts as a short press,
    // 501 ms as held.
    const Case cases[] = {
        { "pencil",    "eraser",    500, MidiTool::eraser },      // a short press keeps the tool
        { "pencil",    "eraser",    501, MidiTool::pencil },      // held: used for a moment
        { "selection", "line",     2000, MidiTool::selection },
        { "line",      "line",     2000, MidiTool::line },        // already current: nothing changes
    };

    for (auto& c : cases)
    {
        resetStatus();
        MidiTool start;
        // start has no value until the lookup fills it, so an unknown name must end the test here.
        ASSERT_TRUE (MidiToolStatus::getToolForName (c.startTool, start));
        status().setCurrentTool (start);
        // If the repeated call counted as a change, the previous tool would become the start tool
        // itself.
        status().setCurrentTool (start);   // no change: previous stays the creation value
        const auto previousBefore = status().previousTool;

        // The press passes 0 ms and switches the tool at once; the release passes the time held.
        // For pencil and eraser at 501 ms, the press makes the eraser current and the pencil
        // previous, and the release goes back to the pencil.
        status().pickToolFromKey (c.key, true, 0);
        status().pickToolFromKey (c.key, false, c.heldMs);
        EXPECT_EQ (status().currentTool, c.expectedAfterRelease) << c.startTool << " " << c.key << " " << c.heldMs;

        if (juce::String (c.startTool) == c.key)
        {
            EXPECT_EQ (status().previousTool, previousBefore) << "the current tool's key leaves the previous tool";
        }
    }
}

TEST_F (MidiToolStatusTest, AnUnknownToolNameShowsAnErrorBubbleAndChangesNothing)
{
    // This makes the eraser current and the pencil previous, two different values, so a change to
    // either one can be seen.
    status().setCurrentTool (MidiTool::eraser);

    // Names are matched with their case: "pencil" is known, "Pencil" is not.
    for (auto* name : { "Pencil", "brush", "" })
    {
        const auto bubblesBefore = responder.bubbles.size();
        status().pickToolFromKey (name, true, 0);
        status().pickToolFromKey (name, false, 900);

        EXPECT_EQ (status().currentTool, MidiTool::eraser) << name;
        EXPECT_EQ (status().previousTool, MidiTool::pencil) << name;
        // Press and release each report the error, hence two more bubbles than before. They do not
        // appear at once, so the test pumps messages until they are there.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.bubbles.size() == bubblesBefore + 2; })) << name;
        EXPECT_EQ (responder.bubbles.back().text, "Unknown MIDI tool");
    }
}

TEST_F (MidiToolStatusTest, ToolChangesReachListenersAsToolChangesAndOtherValuesAsPropertyChangesLastAddedFirst)
{
    std::vector<juce::String> log;
    RecordingToolListener first (log, "a"), second (log, "b");
    status().addListener (&first);
    status().addListener (&second);
    status().addListener (&first);   // not added twice

    status().setCurrentTool (MidiTool::line);
    // The log shows the tool's enum value, and line is 3. The listener added last, b, is called
    // first.
    EXPECT_EQ (log, (std::vector<juce::String> { "b:tool3", "a:tool3" }));

    log.clear();
    // b leaves while the call is still going round the list; a must be reached all the same, and
    // the next change must reach a alone.
    second.onProperty = [&] { status().removeListener (&second); };   // may leave during the call
    status().toggleVelocitiesPanel();
    EXPECT_EQ (log, (std::vector<juce::String> { "b:property", "a:property" }));

    log.clear();
    status().toggleVelocitiesPanel();
    EXPECT_EQ (log, (std::vector<juce::String> { "a:property" }));

    // Only a is left to remove, since b took itself off the list above.
    status().removeListener (&first);
}

TEST_F (MidiToolStatusTest, TurningALaneOnClosesTheOtherAndTurningItOffLeavesTheOtherAlone)
{
    struct Case { bool velocitiesBefore, controllersBefore; bool toggleVelocities; bool velocitiesAfter, controllersAfter; };

    // In the first row the velocities lane opens and the controllers lane closes. In the second
    // the open velocities lane closes and nothing opens in its place.
    const Case cases[] = {
        { false, true,  true,  true,  false },
        { true,  false, true,  false, false },
        { true,  false, false, false, true  },
        { false, false, false, false, true  },
        { false, true,  false, false, false },
    };

    for (auto& c : cases)
    {
        status().showVelocities = c.velocitiesBefore;
        status().showControllers = c.controllersBefore;

        if (c.toggleVelocities) status().toggleVelocitiesPanel();
        else                    status().toggleControllersPanel();

        EXPECT_EQ (status().showVelocities, c.velocitiesAfter);
        EXPECT_EQ (status().showControllers, c.controllersAfter);
    }
}

TEST_F (MidiToolStatusTest, TheDefaultVelocityIsStoredAsGivenAndGivenLimitedToTheSelectedNotesInOneUndoStep)
{
    auto& clip = addMidiClip();
    auto& list = clip.getSequence();
    // The notes are added without an undo manager and the history is cleared afterwards, so the
    // undo calls below meet only the velocity changes.
    auto* quiet = list.addNote (60, 0.0, 1.0, 20, 0, nullptr);
    auto* loud = list.addNote (64, 1.0, 1.0, 127, 0, nullptr);
    auto* unselected = list.addNote (67, 2.0, 1.0, 50, 0, nullptr);
    ASSERT_NE (unselected, nullptr);
    edit->getUndoManager().clearUndoHistory();

    SelectedMidiEvents selected (clip);
    selected.setSelected (*selection, { quiet, loud }, false);

    struct Case { int given; int expectedNotes; };

    // Only the notes are limited to 0..127; the default keeps the number as given. So 200 leaves a
    // default of 200 and notes at 127, and -5 leaves a default of -5 and notes at 0.
    for (auto c : { Case { 200, 127 }, Case { -5, 0 }, Case { 77, 77 } })
    {
        // Each value gets a transaction of its own, so one undo takes back exactly one row for
        // both notes.
        newTransaction();
        status().setDefaultVelocity (*selection, c.given);
        EXPECT_EQ (status().defaultVelocity, c.given);
        EXPECT_EQ (quiet->getVelocity(), c.expectedNotes);
        EXPECT_EQ (loud->getVelocity(), c.expectedNotes);
        EXPECT_EQ (unselected->getVelocity(), 50);
    }

    // The notes went 127, 0, 77. The first undo returns them to 0, the second to 127, and the
    // third to their own values of 20 and 127.
    edit->getUndoManager().undo();
    EXPECT_EQ (quiet->getVelocity(), 0);
    edit->getUndoManager().undo();
    edit->getUndoManager().undo();
    EXPECT_EQ (quiet->getVelocity(), 20);
    EXPECT_EQ (loud->getVelocity(), 127);

    // With no note selection only the default changes.
    selection->deselectAll();
    status().setDefaultVelocity (*selection, 10);
    EXPECT_EQ (status().defaultVelocity, 10);
    EXPECT_EQ (quiet->getVelocity(), 20);
}

TEST_F (MidiToolStatusTest, ANotePickedUpGivesItsValuesToNewNotes)
{
    auto& clip = addMidiClip();
    // Velocity, length, colour and pitch all differ from the reset values, so each check proves
    // that the value was really taken over.
    auto* note = clip.getSequence().addNote (71, 0.5, 1.2345, 33, 3, nullptr);

    std::vector<juce::String> log;
    RecordingToolListener listener (log, "a");
    status().addListener (&listener);
    status().takeValuesFromNote (*note);
    status().removeListener (&listener);

    EXPECT_EQ (status().defaultVelocity, 33);
    EXPECT_EQ (status().defaultNoteLength, 1185);   // 1.2345 × 960 = 1185.12
    EXPECT_EQ (status().defaultColour, 3);
    EXPECT_EQ (status().lastNoteNumber, 71);
    // Four values change, but the listener hears of them in a single notification.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:property" }));
}

TEST_F (MidiToolStatusTest, TheScriptActionsReachTheToolStateThroughTheMacroFunctions)
{
    auto maps = AcceleratorScriptActions::createFunctionMaps();

    for (auto* name : { "toggleMidiVelocitiesPanel", "toggleMidiControllersPanel", "toggleMidiNotePreview",
                        "toggleMidiStepEntry", "insertMidiStepRest", "toggleMidiToolbarAutoHide" })
        ASSERT_EQ (maps.voidFunctions.count (name), 1u) << name;

    // The names are checked before use, because indexing a standard map with a missing key would
    // quietly insert an empty entry.
    ASSERT_EQ (maps.voidStringBoolIntFunctions.count ("midiTool"), 1u);

    // The arguments are those of pickToolFromKey: tool name, key down, and milliseconds held.
    maps.voidStringBoolIntFunctions["midiTool"] ("selection", true, 0);
    EXPECT_EQ (status().currentTool, MidiTool::selection);

    maps.voidFunctions["toggleMidiControllersPanel"]();
    EXPECT_TRUE (status().showControllers);

    // Guide notes are on after the reset, so the first call turns them off and stores "0", and the
    // second stores "1".
    maps.voidFunctions["toggleMidiNotePreview"]();
    EXPECT_FALSE (status().playGuideNotes);
    EXPECT_EQ (UserSettings::getInstance().getString ("playMidiGuideNotes"), "0");
    maps.voidFunctions["toggleMidiNotePreview"]();
    EXPECT_EQ (UserSettings::getInstance().getString ("playMidiGuideNotes"), "1");

    maps.voidFunctions["toggleMidiStepEntry"]();
    EXPECT_TRUE (status().stepEntryEnabled);

    EXPECT_TRUE (UserSettings::getInstance().getBool ("autoShowMidiToolbar", true));
    maps.voidFunctions["toggleMidiToolbarAutoHide"]();
    EXPECT_EQ (UserSettings::getInstance().getString ("autoShowMidiToolbar"), "0");
    maps.voidFunctions["toggleMidiToolbarAutoHide"]();
    EXPECT_EQ (UserSettings::getInstance().getString ("autoShowMidiToolbar"), "1");

    // No strip has been used: the rest does nothing.
    makeEdit (1);
    // The cursor is put away from 0, so a jump to the start would be noticed as well as a step
    // forward.
    edit->getViewState().setCursorPosition (1.0, false);
    maps.voidFunctions["insertMidiStepRest"]();
    EXPECT_DOUBLE_EQ (edit->getViewState().cursorPosition.get(), 1.0);
}

TEST_F (MidiToolStatusTest, TheGuideNoteSettingIsWrittenOnlyWhenItChanges)
{
    std::vector<juce::String> log;
    RecordingToolListener listener (log, "a");
    status().addListener (&listener);

    // The value is already true from the reset. The fallback "unset" coming back shows that
    // nothing was stored, not even the same value.
    status().setPlayGuideNotes (true);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (UserSettings::getInstance().getString ("playMidiGuideNotes", "unset"), "unset");

    status().setPlayGuideNotes (false);
    EXPECT_EQ (UserSettings::getInstance().getString ("playMidiGuideNotes"), "0");
    // One real change brings one notification; the call with the same value added none.
    EXPECT_EQ (log.size(), 1u);
    status().removeListener (&listener);
}
