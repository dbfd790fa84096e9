// The track panel classes against a real edit: which classes serve which tracks and may
// be selected together, the audio, marker, automation and tempo track panels' own
// actions, and the properties panel following a selected track until it is deleted.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <commands/QuorvelleCommandManager.h>
#include <ui/propertypanels/AudioTrackPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/edit/TrackViewHelpers.h>
#include <ui/edit/automation/AutomationParameterMenu.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/StringPropertyComp.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Gives the tests a fresh edit with two audio tracks and a selection manager. set and get call
    // the panel class found for an object directly, so the tests that use them need no panel on
    // screen.
    class TrackPanelClassesTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (2);
            manager = std::make_unique<SelectionManager>();
            manager->editViewState = &edit->getViewState();
            // Creating the tracks may have left undo steps; clearing them means a test's undo can
            // reach only what the test itself did.
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            // The manager holds a pointer to the view state inside the edit, so it has to go
            // before the edit does.
            manager.reset();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        // Builds the list anew on each call. A test that moves tracks keeps its own copy when its
        // indices must go on meaning the same tracks.
        juce::Array<AudioTrack*> audio() const      { return edit->getTracksOfType<AudioTrack>(); }

        SelectableClassWithPropertyPanel& classOf (Selectable* s)
        {
            auto* c = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (s));
            EXPECT_NE (c, nullptr);
            return *c;
        }

        // Writes a property as a row of the panel would, for a selection of one. The default value
        // of true serves for buttons, where the write itself is the action.
        void set (Selectable* first, const char* id, const juce::var& value = true)
        {
            classOf (first).setProperty (writeRequest (selectionOf ({ first }), id, value, edit.get()));
        }

        juce::var get (Selectable* first, const char* id)
        {
            return classOf (first).getProperty (readRequest (selectionOf ({ first }), id, edit.get()));
        }

        // Looks the track up on each call, so a test that switches the marker mode can fetch it
        // again instead of keeping an older pointer. Returns null when the edit has no marker
        // track.
        MarkerTrack* markerTrack() const
        {
            auto markers = edit->getTracksOfType<MarkerTrack>();
            return markers.isEmpty() ? nullptr : markers.getFirst();
        }

        std::unique_ptr<Edit> edit;
        std::unique_ptr<SelectionManager> manager;
    };
}

//==============================================================================
TEST_F (TrackPanelClassesTest, EachKindOfTrackHasItsPanelClassAndOnlyAudioFolderAndAutomationMix)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);

    auto* audioClass = SelectableClass::findClassFor (audio()[0]);
    auto* folderClass = SelectableClass::findClassFor (folder);
    auto* tempoClass = SelectableClass::findClassFor (edit->getTempoTrack());

    EXPECT_NE (dynamic_cast<AudioTrackSelectableClass*> (audioClass), nullptr);
    EXPECT_NE (dynamic_cast<FolderTrackSelectableClass*> (folderClass), nullptr);
    EXPECT_NE (dynamic_cast<TempoTrackSelectableClass*> (tempoClass), nullptr);
    // A null object has no class and must give null, not a fallback class.
    EXPECT_EQ (SelectableClass::findClassFor (nullptr), nullptr);

    struct Case { SelectableClass* a; SelectableClass* b; bool together; };
    // Audio with folder and audio with tempo are asked in both directions, because each class
    // gives its own answer and the two must agree. The tempo class still accepts itself.
    const Case cases[] = {
        { audioClass,  folderClass, true },
        { folderClass, audioClass,  true },
        { audioClass,  tempoClass,  false },
        { tempoClass,  audioClass,  false },
        { tempoClass,  tempoClass,  true },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.a->canClassesBeSelectedTogether (c.b), c.together);

    if (auto* markers = markerTrack())
    {
        auto* markerClass = SelectableClass::findClassFor (markers);
        EXPECT_NE (dynamic_cast<MarkerTrackSelectableClass*> (markerClass), nullptr);
        EXPECT_FALSE (markerClass->canClassesBeSelectedTogether (audioClass));
        EXPECT_FALSE (audioClass->canClassesBeSelectedTogether (markerClass));
    }
}

TEST_F (TrackPanelClassesTest, NewClipMenuInsertsTheChosenKindAndADismissalInsertsNothing)
{
    auto* track = audio()[0];
    manager->select (track, false);
    const int before = track->getClips().size();

    // No answer has been queued, so the responder dismisses the menu. The menu is still recorded,
    // which proves that it opened and that the unchanged clip count comes from the dismissal.
    set (track, "Insert a New Clip<p>");        // dismissed
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("Insert new MIDI Clip"));
    EXPECT_EQ (track->getClips().size(), before);

    // One queued answer serves one menu. 10001 is the id that yields a MIDI clip.
    responder.menuAnswers.push_back (10001);
    set (track, "Insert a New Clip<p>");
    ASSERT_EQ (track->getClips().size(), before + 1);
    EXPECT_EQ (track->getClips().getLast()->type, TrackItem::Type::midi);

    // The insertion has to be a single undo step, so one undo brings the clip count back.
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getClips().size(), before);

    struct Case { int id; TrackItem::Type type; };
    // The ids map to clip types one by one, and an id outside the table, such as 9999, must give
    // unknown so that nothing is inserted for it.
    const Case cases[] = { { 10000, TrackItem::Type::wave }, { 10002, TrackItem::Type::edit },
                           { 10003, TrackItem::Type::step }, { 10005, TrackItem::Type::marker },
                           { 9999, TrackItem::Type::unknown } };

    for (auto& c : cases)
        EXPECT_EQ (AudioTrackSelectableClass::getClipTypeForMenuItem (c.id), c.type) << c.id;
}

TEST_F (TrackPanelClassesTest, TrackCompEditorMenuSwitchesTheViewFlags)
{
    auto& vs = edit->getViewState();
    // Choosing id 4 turns on editing, and the comps must be visible as well: both flags are
    // checked after the one choice.
    responder.menuAnswers.push_back (4);
    set (audio()[0], "Show Track Comp Editor<p>");
    EXPECT_TRUE (vs.trackCompsEditable.get());
    EXPECT_TRUE (vs.trackCompsVisible.get());
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Show track comps", "Edit track comps" }));

    // The queued answer was used up by the first menu, so this one is dismissed and must leave the
    // flag as it was.
    set (audio()[0], "Show Track Comp Editor<p>");     // dismissed: unchanged
    EXPECT_TRUE (vs.trackCompsEditable.get());
}

TEST_F (TrackPanelClassesTest, MarkerPanelSwitchesTheMarkerModeAndStillHandsOnTheWrite)
{
    auto* markers = markerTrack();
    ASSERT_NE (markers, nullptr);
    auto& vs = edit->getViewState();
    vs.markerMode = 0;

    // Mode 0 is the single-track mode, so the row reads true for 0.
    EXPECT_TRUE ((bool) get (markers, "Use a single track for all types of marker"));
    // The value written is true both times, yet the mode goes from 0 to 1 and back to 0: the write
    // switches the mode and does not store the value.
    set (markers, "Use a single track for all types of marker");
    EXPECT_EQ (vs.markerMode.get(), 1);
    // The track is looked up again because the mode decides how the markers are spread over
    // tracks, and the earlier pointer may no longer be the right one.
    set (markerTrack(), "Use a single track for all types of marker");
    EXPECT_EQ (vs.markerMode.get(), 0);

    auto* track = markerTrack();
    // Name is not one of the marker panel's own rows, so the new name shows that the write was
    // passed on to the code shared by the track panels.
    set (track, "Name", "Cues");                           // the shared write
    EXPECT_EQ (track->name.get(), "Cues");
}

TEST_F (TrackPanelClassesTest, NewAbsoluteMarkerIsSwitchedToAbsoluteTime)
{
    auto* markers = markerTrack();
    ASSERT_NE (markers, nullptr);
    edit->getViewState().markerMode = 0;
    edit->getViewState().cursorPosition = 3.0;

    // Collects the clips of every marker track at the moment it is called, so the count holds
    // however the markers are spread over tracks.
    auto markerClips = [this]
    {
        juce::Array<Clip*> clips;

        for (auto* t : edit->getTracksOfType<MarkerTrack>())
            clips.addArray (t->getClips());

        return clips;
    };

    // A marker inserted the plain way gives the sync a new marker starts with.
    auto* reference = insertClipAtNewPosition (*markers, edit->getViewState(), TrackItem::Type::marker, nullptr);
    ASSERT_NE (reference, nullptr);
    // The starting sync is read from a real marker rather than written down here, so the test does
    // not depend on which sync the edit gives new clips.
    const auto insertedSync = reference->getSyncType();

    // The Bars & Beats button must leave the starting sync alone, while the absolute one changes
    // it after the insertion. Pressing them in this order fixes which clip is which below.
    set (markers, "New Bars & Beats Marker");
    set (markers, "New Absolute TC Marker");

    const auto clips = markerClips();
    // The reference marker comes first, then one clip for each button, so index 1 is the Bars &
    // Beats marker and index 2 the absolute one.
    ASSERT_EQ (clips.size(), 3);
    EXPECT_EQ (clips[1]->getSyncType(), insertedSync);
    EXPECT_EQ (clips[2]->getSyncType(), Clip::syncAbsolute);
}

TEST_F (TrackPanelClassesTest, TempoTrackButtonsInvokeTheirCommandsAndShrinkGoesToTheSharedWrite)
{
    // A command target that carries nothing out and just notes the ids it is asked to perform, so
    // the test can tell which command each button sends.
    struct Recorder  : public juce::ApplicationCommandTarget
    {
        // Returning null ends the search for a target here, so no other target can take a command.
        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override
        {
            c.addArray ({ TempoTrackSelectableClass::insertTempoChangeCommand, TempoTrackSelectableClass::insertTimeSigCommand,
                          TempoTrackSelectableClass::insertKeyChangeCommand });
        }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            // Flags of 0 leave the command enabled; JUCE would not perform one marked as disabled,
            // and the recorder would stay empty.
            info.setInfo ("c" + juce::String (id), {}, {}, 0);
        }
        // Returning true tells JUCE that the command was handled.
        bool perform (const InvocationInfo& info) override     { invoked.add (info.commandID); return true; }
        juce::Array<juce::CommandID> invoked;
    };

    juce::ApplicationCommandManager commands;
    Recorder target;
    // Registering asks the target for its ids and their details, and the manager can invoke a
    // command only after that. Making it the first target then sends the invocations to it.
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    // Puts this manager in place of the application's until the end of the test. It is declared
    // after the manager and the target, so it is destroyed before both.
    TrackViewHelpers::ScopedCommandManager scoped (&commands);

    // The command descriptions must lead to the same ids that the buttons send, or a menu or key
    // press and the button would do different things.
    EXPECT_EQ (getBuiltInCommandID ("Insert a tempo change at the current cursor position"),
               TempoTrackSelectableClass::insertTempoChangeCommand);
    EXPECT_EQ (getBuiltInCommandID ("Insert a pitch change at the current cursor position"),
               TempoTrackSelectableClass::insertKeyChangeCommand);

    auto* tempo = edit->getTempoTrack();
    set (tempo, "New Tempo Change");
    set (tempo, "New Key Change");
    set (tempo, "New Time Signature Change");
    // The arrays are compared in order. The buttons were pressed as tempo, key, time signature,
    // while the recorder lists them as tempo, time signature, key, so a mix-up of the last two
    // would show.
    EXPECT_EQ (target.invoked, juce::Array<juce::CommandID> ({ TempoTrackSelectableClass::insertTempoChangeCommand,
                                                               TempoTrackSelectableClass::insertKeyChangeCommand,
                                                               TempoTrackSelectableClass::insertTimeSigCommand }));
    // A void value means that the panel has no text of its own for the row.
    EXPECT_TRUE (get (tempo, "New Key Change").isVoid());   // the buttons keep their captions

    const double height = tempo->height.get();
    // Grow is not one of the three commands, so a greater height shows that the write went on to
    // the shared track code.
    set (tempo, "Grow");
    EXPECT_GT (tempo->height.get(), height);
}

TEST_F (TrackPanelClassesTest, AutomationPanelAnswersItsCaptionsAndLeavesTheRestToTheSharedRead)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The first id of a placement names the parent, so the new automation track lies inside the
    // folder.
    auto* automation = edit->insertNewAutomationTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (automation, nullptr);

    // The name asked for has no <p> but the caption returned does, so the class supplies this text
    // itself and does not echo the request.
    EXPECT_EQ (get (automation, "Select Automated Parameter").toString(), "Select Automated Parameter<p>");
    EXPECT_EQ (get (automation, "Render Track<p>").toString(), "Render Track<p>");
    // Colour is not a caption, so it falls through to the shared read. The text is alpha, red,
    // green and blue in hex: ff, 10, 20, 30.
    automation->colour = juce::Colour (0xff102030).toString();
    EXPECT_EQ (get (automation, "Colour").toString(), "ff102030");
}

TEST_F (TrackPanelClassesTest, SelectAutomatedParameterOffersTheOwnerTracksParametersAndShowsTheChoiceWithUndo)
{
    auto* first = audio()[0];
    auto* second = audio()[1];
    // The three placements differ in what they name: a parent, a track to follow, or nothing at
    // all, which puts the track at the top of the edit.
    auto* inside = edit->insertNewAutomationTrack (TrackPlacement (first->itemID, {}), nullptr);
    auto* below = edit->insertNewAutomationTrack (TrackPlacement ({}, second->itemID), nullptr);
    auto* top = edit->insertNewAutomationTrack (TrackPlacement(), nullptr);
    ASSERT_TRUE (inside != nullptr && below != nullptr && top != nullptr);
    ASSERT_EQ (inside->getParentTrack(), first);

    // The row is a live button for one automation track.
    auto rows = classOf (below).createPropertySet (selectionOf ({ below }));
    auto* button = rows.findProperty ("Select Automated Parameter");
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isEnabled());
    EXPECT_NE (dynamic_cast<ButtonPropertyComp*> (button), nullptr);

    // Inside a track its parent owns the parameters; at the top level the nearest audio
    // track above does; above every audio track there is none.
    struct Case { const char* what; AutomationTrack* track; AudioTrack* owner; };
    const Case cases[] =
    {
        { "inside the first track",   inside, first },
        { "below the second track",   below,  second },
        { "above every audio track",  top,    nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The owner is checked on its own first, so a failure here is told apart from a fault in
        // the menu or in showing the parameter.
        EXPECT_EQ (AutomationTrackSelectableClass::findOwnerTrack (*c.track), c.owner);

        manager->select (c.track, false);
        // The responder keeps the menus of earlier rounds, so the check is for one more than
        // before and not for a fixed number.
        const auto menusBefore = responder.menusShown.size();
        // This answer picks an entry by its text. With no owner the menu must still open, but it
        // has no Volume entry to pick.
        responder.menuTextAnswers.push_back ("Volume");
        // A fresh transaction keeps the undo below to this one choice; without it, the undo could
        // also take back the insertion of the automation tracks.
        edit->getUndoManager().beginNewTransaction();
        set (c.track, "Select Automated Parameter");
        ASSERT_EQ (responder.menusShown.size(), menusBefore + 1) << "no parameter menu";

        auto* shown = c.track->getCurrentAutoParam();

        if (c.owner == nullptr)
        {
            EXPECT_EQ (shown, nullptr) << "a menu without an owner offered a track's volume";
            continue;
        }

        // The owner's volume is shown on the automation track and selected.
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getParameterName(), "Volume");
        EXPECT_EQ (getParameterOwnerTrack (*shown), c.owner);
        // Choosing a parameter also moves the selection from the track to the parameter, so that
        // its own panel can be shown.
        EXPECT_TRUE (manager->isSelected (shown));

        EXPECT_TRUE (edit->getUndoManager().undo());
        // Before the choice the track showed no parameter, so undo has to bring back null.
        EXPECT_EQ (c.track->getCurrentAutoParam(), nullptr);
    }
}

//==============================================================================
TEST_F (TrackPanelClassesTest, PropertiesPanelShowsTheTrackRowsAndEmptiesWhenTheTrackIsDeleted)
{
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1000, 200);
    auto* track = audio()[1];
    // The image is set before the track is selected, so the panel has to read it from the track
    // while it is being built.
    track->setTrackImage ("id:first");

    manager->select (track, false);
    // The panel follows the selection through the message queue, so the loop has to run before the
    // panel is looked up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    // This local name hides the fixture's set method for the rest of the test.
    auto& set = holder.getPanel()->getPropertySet();
    auto* output = dynamic_cast<TrackOutputComp*> (set.findProperty ("Track Destination"));
    auto* image = dynamic_cast<TrackImagePropertyComp*> (set.findProperty ("Image"));
    ASSERT_NE (output, nullptr);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (output->gridX, 22);
    EXPECT_EQ (image->gridY, 6);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    image->refresh();
    EXPECT_EQ (image->getImageComp().currentImageID, "id:first");

    // Deleting the track also empties the selection and removes the panel, so set, output and
    // image must not be touched after this.
    edit->deleteTrack (track);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (holder.getPanel(), nullptr);
    EXPECT_EQ (manager->getNumObjectsSelected(), 0);
}

//==============================================================================
namespace
{
    juce::StringArray rowNamesOf (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }
}

TEST_F (TrackPanelClassesTest, DefaultRowsFollowTheKindsAndNumberOfSelectedTracks)
{
    auto a = audio();
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);

    // Rows that each selection in the table must have, whatever the kinds and number of its
    // tracks.
    const juce::StringArray always { "Name", "Mute/Unmute", "Solo", "Solo Isolate", "Mute/Unmute All Plugins", "Shrink",
                                     "Grow", "Create Submix Containing", "Create Folder Containing",
                                     "Select All Clips in Track", "Insert into Tracks<p>", "Freeze Track",
                                     "Render Track<p>", "Delete Marked Region<p>", "Delete", "Track Destination",
                                     "Colour", "Image" };

    struct Case
    {
        SelectableList selection;
        juce::StringArray present, absent;
        const char* nameTip;
    };

    // The table pins three conditions: Comp Group, Tags and Ghost Tracks need a selection of audio
    // tracks alone, Create Preset needs a single audio track, and Insert New Tracks needs a single
    // track of either kind.
    const Case cases[] = {
        { selectionOf ({ a[0] }),         { "Insert New Tracks<p>", "Comp Group", "Tags", "Create Preset<p>", "Ghost Tracks<p>" },
                                     { "submixLabel" }, "Name of the track" },
        { selectionOf ({ a[0], a[1] }),   { "Comp Group", "Tags", "Ghost Tracks<p>" },
                                     { "Insert New Tracks<p>", "Create Preset<p>" }, "Rename all the selected tracks" },
        { selectionOf ({ folder, a[0] }), {},
                                     { "Comp Group", "Tags", "Create Preset<p>", "Ghost Tracks<p>", "Insert New Tracks<p>" },
                                     "Rename all the selected tracks" },
        { selectionOf ({ folder }),       { "Insert New Tracks<p>" }, { "Comp Group", "Tags", "Ghost Tracks<p>" }, "Name of the track" },
    };

    // Each selection fills a fresh set. Besides the names, no row may cover cell (0, 4) or (22,
    // 2); the far edge is not part of a row, so one at column 18 with width 4 stops just short of
    // 22.
    for (auto& c : cases)
    {
        UIPropertySet set (c.selection);
        TrackSelectableClass::addDefaultProperties (set, c.selection);
        const auto names = rowNamesOf (set);

        for (auto& n : always)
            EXPECT_TRUE (names.contains (n)) << n;

        for (auto& n : c.present)
            EXPECT_TRUE (names.contains (n)) << n;

        for (auto& n : c.absent)
            EXPECT_FALSE (names.contains (n)) << n;

        EXPECT_EQ (set.findProperty ("Name")->getTooltip(), c.nameTip);

        // The two cells the panels fill themselves stay free.
        for (auto* row : set.rows)
            for (auto [x, y] : { std::pair<int, int> { 0, 4 }, { 22, 2 } })
                EXPECT_FALSE (x >= row->gridX && x < row->gridX + row->gridWidth
                               && y >= row->gridY && y < row->gridY + row->gridHeight) << row->propertyID.text;
    }

    UIPropertySet one (selectionOf ({ a[0] }));
    TrackSelectableClass::addDefaultProperties (one, one.selection);
    // Some tooltips are compared by their ending only, which includes the part from the $ on; what
    // comes before it is left open.
    EXPECT_TRUE (one.findProperty ("Shrink")->getTooltip().endsWith ("height of the selected tracks$shrinkgrowtracks"));
    EXPECT_TRUE (one.findProperty ("Freeze Track")->getTooltip().endsWith ("$freezetracks"));
    EXPECT_EQ (one.findProperty ("Delete")->getTooltip(), "Delete this track");
    EXPECT_TRUE (one.findProperty ("Render Track<p>")->isEnabled());
    EXPECT_TRUE (one.findProperty ("Render Track<p>")->getTooltip().endsWith ("$rendertrackbutton"));
}

TEST_F (TrackPanelClassesTest, TracksInASubmixShowTheNoteInPlaceOfTheOutputRow)
{
    // The last argument makes the folder a submix; the other tests pass false for a plain folder.
    auto* submix = edit->insertNewFolderTrack ({}, nullptr, true);
    ASSERT_NE (submix, nullptr);
    edit->moveTrack (audio()[0], TrackPlacement (submix->itemID, {}));

    UIPropertySet set (selectionOf ({ audio()[0] }));
    TrackSelectableClass::addDefaultProperties (set, set.selection);
    auto* note = set.findProperty ("submixLabel");
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (set.findProperty ("Track Destination"), nullptr);
    // The note covers columns 22 to 31 and rows 0 and 1, so it ends right above cell (22, 2),
    // which the panels fill themselves.
    EXPECT_EQ (juce::Rectangle<int> (note->gridX, note->gridY, note->gridWidth, note->gridHeight),
               juce::Rectangle<int> (22, 0, 10, 2));
}

TEST_F (TrackPanelClassesTest, AudioAndFolderPanelsAddTheirOwnRowsOrOnlyTheFreezeButton)
{
    // The array is taken before the move, so a[0] stays the track outside the folder and a[1] the
    // one inside, whatever the order in the edit is afterwards.
    auto a = audio();
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    edit->moveTrack (a[1], TrackPlacement (folder->itemID, {}));

    struct Case { SelectableList selection; juce::StringArray present, absent; };
    // The clip button needs one audio track alone, the comp editor one that is not in a folder,
    // and Unfolder a single track that is a folder or lies in one. Any pair loses these rows.
    const Case cases[] = {
        { selectionOf ({ a[0] }),         { "Insert a New Clip<p>", "Show Track Comp Editor<p>" }, { "Unfolder" } },
        { selectionOf ({ a[1] }),         { "Insert a New Clip<p>", "Unfolder" }, { "Show Track Comp Editor<p>" } },
        { selectionOf ({ a[0], a[1] }),   {}, { "Insert a New Clip<p>", "Unfolder", "Show Track Comp Editor<p>" } },
        { selectionOf ({ a[0], folder }), {}, { "Insert a New Clip<p>", "Unfolder", "Open/Close" } },
        { selectionOf ({ folder }),       { "Unfolder", "Open/Close" }, { "Insert a New Clip<p>" } },
    };

    for (auto& c : cases)
    {
        // The class of the first selected object builds the rows, so the audio class also has to
        // cope with a folder further along in the selection.
        const auto names = rowNamesOf (classOf (c.selection.getFirst()).createPropertySet (c.selection));
        EXPECT_TRUE (names.contains ("Name"));

        for (auto& n : c.present)
            EXPECT_TRUE (names.contains (n)) << n;

        for (auto& n : c.absent)
            EXPECT_FALSE (names.contains (n)) << n;
    }

    // The property is set straight on the state with no undo manager, so the panel sees a frozen
    // track without a render having to run.
    a[0]->state.setProperty (ModelIds::frozen, true, nullptr);
    auto frozen = classOf (a[0]).createPropertySet (selectionOf ({ a[0] }));
    ASSERT_EQ (frozen.rows.size(), 1);
    EXPECT_EQ (frozen.rows[0]->propertyID.text, "Freeze Track");
    EXPECT_EQ (frozen.rows[0]->gridWidth, 10);
    EXPECT_TRUE (frozen.rows[0]->getTooltip().startsWith ("Freezes/unfreezes all the selected tracks"));

    // The two kinds of freeze are kept apart: with frozen cleared and frozenIndividually set, the
    // panel must show its full rows again and not just the button.
    a[0]->state.setProperty (ModelIds::frozen, false, nullptr);
    a[0]->state.setProperty (ModelIds::frozenIndividually, true, nullptr);
    EXPECT_GT (classOf (a[0]).createPropertySet (selectionOf ({ a[0] })).rows.size(), 1);
}

//==============================================================================
TEST_F (TrackPanelClassesTest, TypingANameInThePanelRenamesTheTrackAndUndoRestoresIt)
{
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    auto* track = audio()[0];
    track->setName ("Before");
    edit->getUndoManager().clearUndoHistory();

    manager->select (track, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    auto* row = dynamic_cast<StringPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Name"));
    ASSERT_NE (row, nullptr);
    // Loads the track's current name into the editor before it is read.
    row->refresh();
    EXPECT_EQ (row->getEditor()->getText(), "Before");

    row->getEditor()->setText ("After", false);
    // The name is written to the track on commit, in the way a finished edit in the field would do
    // it.
    row->getEditor()->commitText();
    EXPECT_EQ (track->getName(), "After");

    // Closes the transaction that holds the rename, so the undo takes back that one step.
    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getName(), "Before");

    // 10,000 characters typed: the field keeps at most its limit, and the name follows it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // The panel may have been rebuilt while the loop ran, so the row is fetched again and the old
    // pointer dropped.
    row = dynamic_cast<StringPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Name"));
    ASSERT_NE (row, nullptr);
    row->getEditor()->grabKeyboardFocus();
    // The text goes in at the caret, as typing does, because the length limit applies to typed
    // input. The check allows any length up to the limit.
    row->getEditor()->insertTextAtCaret (juce::String::repeatedString ("x", 10000));
    row->getEditor()->commitText();
    EXPECT_LE (track->getName().length(), StringPropComp::maxTypedLength);
}

TEST_F (TrackPanelClassesTest, ThePanelsTitleFollowsTheTracksNameThroughARenameAndItsUndo)
{
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    auto* track = audio()[0];
    track->setName ("Drums");
    edit->getUndoManager().clearUndoHistory();

    manager->select (track, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    ASSERT_NE (holder.getTabButton (0), nullptr);
    EXPECT_EQ (holder.getTabButton (0)->getButtonText(), "Track - \"Drums\"");

    auto* row = dynamic_cast<StringPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Name"));
    ASSERT_NE (row, nullptr);
    row->getEditor()->setText ("Bass", false);
    row->getEditor()->commitText();

    // The tab button may be missing while the panel is rebuilt; an empty text then counts as not
    // yet right and avoids a null pointer.
    const auto title = [&] { return holder.getTabButton (0) != nullptr ? holder.getTabButton (0)->getButtonText() : juce::String(); };
    // The title changes some time after the rename, so the test keeps the message loop running
    // until it matches, for at most 2000 ms. On failure the last title is printed.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return title() == "Track - \"Bass\""; }, 2000)) << title();

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return title() == "Track - \"Drums\""; }, 2000)) << title();
}

TEST_F (TrackPanelClassesTest, ClickingTheMuteButtonMutesEveryTrackOfTheSelection)
{
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    auto a = audio();

    manager->select (a[0], false);
    // Passing true adds to the selection, whereas false, as on the first track, replaces it.
    manager->select (a[1], true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    auto* row = dynamic_cast<ButtonPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Mute/Unmute"));
    ASSERT_NE (row, nullptr);

    // triggerClick posts the click as a message, so nothing has happened until the loop below has
    // run.
    row->getEditor()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (a[0]->isMuted (false));
    EXPECT_TRUE (a[1]->isMuted (false));
}

//==============================================================================
// Toggle rows that read the edit's view state show it from the panel's first paint,
// so that one click on them always does what it shows.
TEST_F (TrackPanelClassesTest, ToggleRowsShowTheViewStateAtFirstSightAndOneClickSwitchesIt)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    // Both toggles start switched on. A button that showed its off state until the first refresh
    // would fail the check made before the click.
    folder->setExpanded (true);
    auto* markers = markerTrack();
    ASSERT_NE (markers, nullptr);
    edit->getViewState().markerMode = 0;

    struct Case
    {
        Track* track;
        const char* row;
        // Reads the value from the model and not from the button, so the button's look and the
        // real state can be compared.
        std::function<bool()> state;
    };

    const Case cases[] = {
        { markers, "Use a single track for all types of marker", [&] { return edit->getViewState().markerMode.get() == 0; } },
        { folder,  "Open/Close",                                 [&] { return folder->expanded.get(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        // Each case gets its own holder, so what the button shows comes from a newly built panel
        // and not from a refresh of an older one.
        DetailComponentHolder holder (*manager);
        holder.setBounds (0, 0, 1200, 220);

        manager->select (c.track, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        // The panel may be rebuilt by the click: the row is looked up afresh each time.
        auto findRow = [&]
        {
            auto* panel = holder.getPanel();
            return panel != nullptr ? dynamic_cast<ButtonPropertyComp*> (panel->getPropertySet().findProperty (c.row)) : nullptr;
        };

        ASSERT_NE (findRow(), nullptr);
        ASSERT_TRUE (c.state());
        EXPECT_TRUE (findRow()->getEditor()->isActive());

        // A single click must switch both the state and the button. If the button had started out
        // of step, the first click would merely have caught up with the state.
        findRow()->getEditor()->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_FALSE (c.state());
        ASSERT_NE (findRow(), nullptr);
        EXPECT_FALSE (findRow()->getEditor()->isActive());

        // Empties the selection before the holder goes out of scope, so the next case starts with
        // no panel and a real change of selection.
        manager->deselectAll();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
}

// The panel's Delete button removes the selected track as the Delete key does, in one
// undo step, for every kind of track panel that draws it.
TEST_F (TrackPanelClassesTest, ThePanelsDeleteButtonDeletesTheTrackAndUndoBringsItBack)
{
    auto* automation = edit->insertNewAutomationTrack (TrackPlacement(), nullptr);
    ASSERT_NE (automation, nullptr);
    edit->getUndoManager().clearUndoHistory();
    // Ids are kept instead of pointers, because a track pointer is of no use once the track is
    // deleted, while the id finds the track again after the undo.
    const ProjectItemID ids[] = { audio()[1]->itemID, automation->itemID };

    for (auto id : ids)
    {
        auto* track = edit->findTrackForID (id);
        ASSERT_NE (track, nullptr);
        SCOPED_TRACE (track->getName().toStdString());
        DetailComponentHolder holder (*manager);
        holder.setBounds (0, 0, 1200, 220);

        manager->select (track, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        ASSERT_NE (holder.getPanel(), nullptr);
        auto* row = dynamic_cast<ButtonPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Delete"));
        ASSERT_NE (row, nullptr);

        row->getEditor()->triggerClick();
        // The click arrives as a message and the deletion and the removal of the panel follow from
        // it, so the loop gets 100 ms here, more than the 30 ms used after a selection.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (edit->findTrackForID (id), nullptr);
        EXPECT_EQ (holder.getPanel(), nullptr);

        // One undo has to be enough: if the button split the deletion into several steps, the
        // track would not be back for the check by id.
        edit->getUndoManager().undo();
        EXPECT_NE (edit->findTrackForID (id), nullptr);
    }
}
