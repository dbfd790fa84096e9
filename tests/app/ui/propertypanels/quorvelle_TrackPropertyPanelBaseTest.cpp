// The shared track panel operations against a real edit: the values the track rows
// read, the writes and actions of the rows with undo, the clipboard, delete, cut and
// select operations, freezing and the comp group menu; the inputs of a deleted track
// across undo and redo.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"
#include <quorvelle_FakeAudioDevice.h>

#include <commands/QuorvelleCommandManager.h>
#include <ui/edit/TrackViewHelpers.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/propertypanels/TrackPropertyPanelBase.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The shared operations alone, without rows of its own. */
    struct PlainTrackClass  : public TrackSelectableClass
    {
        // The tests address rows by their ID through getProperty and setProperty, so the set
        // itself can stay empty.
        UIPropertySet createPropertySet (const SelectableList& s) override   { return UIPropertySet (s); }
    };

    // Fixture with a new edit of three audio tracks, a selection manager and the panel operations
    // under test. The inherited responder stands in for the user: a test queues menu answers and
    // OK/Cancel answers before the write that opens the menu or box, and reads afterwards what was
    // shown. A menu that finds no queued answer counts as dismissed.
    class TrackPanelBaseTest  : public AppTest
    {
    protected:
        // The manager needs the edit's view state, so the edit is made first. The undo history is
        // cleared last, which keeps the creation of the three tracks out of reach of a test's
        // undo().
        void SetUp() override
        {
            AppTest::SetUp();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (3);
            manager = std::make_unique<SelectionManager>();
            manager->editViewState = &edit->getViewState();
            edit->getUndoManager().clearUndoHistory();
        }

        // The manager holds a pointer into the edit's view state and may hold selected tracks, so
        // it goes before the edit, and both go before the base class cleans up.
        void TearDown() override
        {
            manager.reset();
            edit.reset();
            AppTest::TearDown();
        }

        // Collected anew at each call, so it follows inserts, deletions, moves and undo. An array
        // taken earlier keeps its old pointers in their old order, which is why the tests can go
        // on naming tracks[1] after moving it into a folder.
        juce::Array<AudioTrack*> audio() const      { return edit->getTracksOfType<AudioTrack>(); }

        // Reads a row the way a panel showing this edit does. Tests that need a request without an
        // edit call panel.getProperty themselves.
        juce::var get (const SelectableList& s, const char* id)
        {
            return panel.getProperty (readRequest (s, id, edit.get()));
        }

        // For rows that are buttons or open menus the write is the click: the tests pass true for
        // these, and "$browse" for the comp group row. The menu is answered by the responder
        // within this call.
        void set (const SelectableList& s, const char* id, const juce::var& value)
        {
            panel.setProperty (writeRequest (s, id, value, edit.get()));
        }

        /** A folder at the end of the top level, holding the tracks. */
        FolderTrack* makeFolderHolding (juce::Array<Track*> tracks)
        {
            // The empty first ID means no parent, so the folder goes to the top level, behind the
            // track that is last there at the moment.
            auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, edit->getAllTracks (false).getLast()->itemID),
                                                       nullptr, false);

            // Each track is placed in the folder with no track before it, that is at its start, so
            // the last one has to go in first to keep the given order. With { a, b }, b is moved
            // in first and a then lands ahead of it.
            for (int i = tracks.size(); --i >= 0;)
                edit->moveTrack (tracks[i], TrackPlacement (folder->itemID, {}));

            return folder;
        }

        // Closes the current undo transaction, so that the next undo() takes back only what is
        // done after this call and not the preparations of the test.
        void newTransaction()   { edit->getUndoManager().beginNewTransaction(); }

        // Declared before the manager, so that it is destroyed after it even if TearDown has not
        // reset the two.
        std::unique_ptr<Edit> edit;
        std::unique_ptr<SelectionManager> manager;
        PlainTrackClass panel;
    };
}

//==============================================================================
TEST_F (TrackPanelBaseTest, ReadsTheFirstTracksValuesAndTheCaptionsOfTheWholeSelection)
{
    auto tracks = audio();
    tracks[0]->setName ("Drums");
    tracks[0]->colour = juce::Colour (0xff000000).toString();
    // A fully transparent colour is written as hex without leading zeros, so the row is expected
    // to read "0" and not eight zeros.
    tracks[1]->colour = juce::Colour (0x00000000).toString();
    tracks[0]->setTags ("big room, kick");
    tracks[0]->setMute (true);

    // Each case is one read. With two tracks selected, Name gives the first track's value, while
    // the freeze and render captions turn plural with the selection; the delete caption stays
    // "Delete Track" for two. An ID that no row has must give an empty value.
    struct Case { SelectableList selection; const char* id; juce::String expected; };
    const Case cases[] = {
        { selectionOf ({ tracks[0], tracks[1] }), "Name",          "Drums" },
        { selectionOf ({ tracks[0] }),            "Colour",        "ff000000" },
        { selectionOf ({ tracks[1] }),            "Colour",        "0" },
        { selectionOf ({ tracks[0] }),            "Tags",          "big room, kick" },
        { selectionOf ({ tracks[0] }),            "Mute/Unmute",   "1" },
        { selectionOf ({ tracks[1] }),            "Mute/Unmute",   "0" },
        { selectionOf ({ tracks[0] }),            "Freeze Track",  "Freeze Track<p>" },
        { selectionOf ({ tracks[0], tracks[1] }), "Freeze Track",  "Freeze Tracks<p>" },
        { selectionOf ({ tracks[0], tracks[1] }), "Render Track<p>", "Render Tracks<p>" },
        { selectionOf ({ tracks[0], tracks[1] }), "Delete",        "Delete Track" },
        { selectionOf ({ tracks[0] }),            "Comp Group",    "<None>" },
        { selectionOf ({ tracks[0] }),            "no such row",   "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (get (c.selection, c.id).toString(), c.expected) << c.id;
}

TEST_F (TrackPanelBaseTest, CompGroupCaptionNamesTheSharedGroupOrSaysMultiple)
{
    // Groups are known by their index from 0, and -1 means no group. The second group gets an
    // empty name on purpose: its caption then falls back to "Comp Group" and its index, which
    // gives "Comp Group 1" for index 1.
    auto tracks = audio();
    auto& comps = edit->getTrackCompManager();
    comps.addGroup ("Vocals");
    comps.addGroup ({});
    comps.addGroup ("Guitars");

    tracks[0]->compGroup = 0;
    tracks[1]->compGroup = 2;
    EXPECT_EQ (get (selectionOf ({ tracks[0], tracks[1] }), "Comp Group").toString(), "<Multiple Groups>");

    // Both tracks are now in group 0, so the caption changes from the text for mixed groups to the
    // name of the shared one.
    tracks[1]->compGroup = 0;
    EXPECT_EQ (get (selectionOf ({ tracks[0], tracks[1] }), "Comp Group").toString(), "Vocals");

    tracks[2]->compGroup = 1;
    EXPECT_EQ (get (selectionOf ({ tracks[2] }), "Comp Group").toString(), "Comp Group 1");

    // A row that is not on screen yet asks without an edit: one track still names its own group.
    EXPECT_EQ (panel.getProperty (readRequest (selectionOf ({ tracks[0] }), "Comp Group", nullptr)).toString(), "Vocals");
    // Still without an edit: a track in no group reads "<None>", and tracks in groups 0 and 1 read
    // as mixed, so neither answer depends on the request's edit.
    tracks[1]->compGroup = -1;
    EXPECT_EQ (panel.getProperty (readRequest (selectionOf ({ tracks[1] }), "Comp Group", nullptr)).toString(), "<None>");
    EXPECT_EQ (panel.getProperty (readRequest (selectionOf ({ tracks[0], tracks[2] }), "Comp Group", nullptr)).toString(),
               "<Multiple Groups>");
}

TEST_F (TrackPanelBaseTest, MostTracksFrozenCountsOnlyTracksThatCanBeFrozen)
{
    auto tracks = audio();
    // Sets the flag straight in the track's state, without the freeze menu and without an undo
    // entry, as only the counting is tested here.
    auto freeze = [] (AudioTrack* t) { t->state.setProperty (ModelIds::frozen, true, nullptr); };

    // "Most" means more than half: 1 of 2 frozen is not enough, 2 of 3 is. The numbers are indices
    // into the track array.
    struct Case { std::vector<int> frozen; std::vector<int> selected; bool expected; };
    const Case cases[] = {
        { { 0 },    { 0 },       true },
        { { 0 },    { 0, 1 },    false },
        { { 0, 1 }, { 0, 1, 2 }, true },
        { {},       { 0, 1 },    false },
    };

    for (auto& c : cases)
    {
        // The cases share the three tracks, so the flags of the case before are taken off first.
        for (auto* t : tracks)
            t->state.setProperty (ModelIds::frozen, false, nullptr);

        for (int i : c.frozen)
            freeze (tracks[i]);

        SelectableList s;

        for (int i : c.selected)
            s.add (tracks[i]);

        EXPECT_EQ (TrackSelectableClass::areMostSelectedTracksFrozen (s), c.expected);
    }

    // A track feeding another audio track can't be frozen and does not count.
    for (auto* t : tracks)
        t->state.setProperty (ModelIds::frozen, false, nullptr);

    // One of the two selected tracks is frozen, which alone would give false as in the second case
    // above. Since the other one feeds tracks[2] it drops out of the count, leaving 1 of 1, so the
    // answer is true. The caption still counts both selected tracks and is plural.
    freeze (tracks[0]);
    tracks[1]->getOutput().setOutputToTrack (tracks[2]);
    EXPECT_TRUE (TrackSelectableClass::areMostSelectedTracksFrozen (selectionOf ({ tracks[0], tracks[1] })));
    EXPECT_EQ (get (selectionOf ({ tracks[0], tracks[1] }), "Freeze Track").toString(), "Unfreeze Tracks");
}

TEST_F (TrackPanelBaseTest, CommonImageIsTheOneNonBlankImageOfTheTracks)
{
    auto tracks = audio();
    // Starts as true, so that the false expected after the first call proves that the function
    // writes it.
    bool any = true;

    EXPECT_EQ (TrackSelectableClass::getCommonTrackImage (selectionOf ({ tracks[0], tracks[1] }), any), "");
    EXPECT_FALSE (any);

    // An image of white space only counts as blank, so the guitar is still the common image
    // although the second track's text differs from it.
    tracks[0]->setTrackImage ("id:guitar");
    tracks[1]->setTrackImage (" \t");
    EXPECT_EQ (TrackSelectableClass::getCommonTrackImage (selectionOf ({ tracks[0], tracks[1] }), any), "id:guitar");
    EXPECT_TRUE (any);

    // Two different images give an empty result, just as no image does. The flag is what tells the
    // two apart: true here, false when no track has one.
    tracks[1]->setTrackImage ("id:drums");
    EXPECT_EQ (TrackSelectableClass::getCommonTrackImage (selectionOf ({ tracks[0], tracks[1] }), any), "");
    EXPECT_TRUE (any);
}

//==============================================================================
TEST_F (TrackPanelBaseTest, PlainWritesChangeEveryTrackAndUndoRestoresThem)
{
    auto tracks = audio();
    tracks[0]->setName ("One");
    tracks[1]->setName ("Two");
    tracks[2]->setName ("Three");
    const auto both = selectionOf ({ tracks[0], tracks[1] });

    // One row to write, a way to read the value back from a track, and the text expected on both
    // selected tracks.
    struct Case
    {
        const char* id;
        juce::var value;
        std::function<juce::String (Track&)> read;
        juce::String expected;
        bool undoable;      // mute and solo are stored without undo
    };

    // Tags are typed as a list with commas but stored with bars between them and underscores for
    // spaces: "lead, dry take" becomes "lead|dry_take". The colour is compared with the text that
    // Colour::toString gives, not with the typed one.
    const Case cases[] = {
        { "Name",         "Bass",               [] (Track& t) { return t.getName(); },                    "Bass", true },
        { "Colour",       "ff3366cc",           [] (Track& t) { return t.colour.get(); },                 juce::Colour (0xff3366cc).toString(), true },
        { "Tags",         "lead, dry take", [] (Track& t) { return t.tagsProperty.get(); },           "lead|dry_take", true },
        { "Mute/Unmute",  true,                 [] (Track& t) { return juce::String ((int) t.isMuted (false)); }, "1", false },
        { "Solo",         true,                 [] (Track& t) { return juce::String ((int) t.isSolo (false)); },  "1", false },
    };

    for (auto& c : cases)
    {
        // Track 0 gives the value that undo must bring back. Track 2 is outside the selection, and
        // its value must be the same after the write as before.
        const auto before0 = c.read (*tracks[0]), before2 = c.read (*tracks[2]);
        // A transaction for each case keeps the undo below to this one write, without taking back
        // a write of an earlier case with it.
        newTransaction();
        set (both, c.id, c.value);

        EXPECT_EQ (c.read (*tracks[0]), c.expected) << c.id;
        EXPECT_EQ (c.read (*tracks[1]), c.expected) << c.id;
        EXPECT_EQ (c.read (*tracks[2]), before2) << c.id;     // not selected

        if (c.undoable)
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (c.read (*tracks[0]), before0) << c.id;
            // Only the names of the two tracks differ from the start, "One" and "Two". In the
            // other undoable rows both begin with the same value, so the one read from track 0
            // serves for track 1 as well.
            EXPECT_EQ (c.read (*tracks[1]), before0 == "One" ? "Two" : before0) << c.id;
        }
    }
}

TEST_F (TrackPanelBaseTest, WritesWithoutAnEditOrViewStateOrTrackDoNothing)
{
    auto* t = audio()[0];
    t->setName ("Kept");

    // Filled in by hand, so that one part at a time can be left out: first the view state is
    // missing, then it is there but the selection holds the edit in place of a track. The name
    // must stay "Kept" both times.
    SelectableClassWithPropertyPanel::SetPropertyParams p;
    p.selection = selectionOf ({ t });
    p.propertyID = PropertyID ("Name");
    p.value = "Lost";
    p.edit = edit.get();
    panel.setProperty (p);                       // no view state
    EXPECT_EQ (t->getName(), "Kept");

    p.editViewState = &edit->getViewState();
    p.selection = selectionOf ({ edit.get() });       // no track
    panel.setProperty (p);
    EXPECT_EQ (t->getName(), "Kept");
}

TEST_F (TrackPanelBaseTest, InsertNewTracksMenuInsertsTheChosenCountAsOneUndoStep)
{
    const int before = audio().size();
    // Menu answers are the IDs of items, not their positions. In this menu the ID is the number of
    // tracks to insert, so 6 adds six of them, and a single undo() below must take away all six.
    responder.menuAnswers.push_back (6);
    set (selectionOf ({ audio()[0] }), "Insert New Tracks<p>", true);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& items = responder.menusShown[0];
    EXPECT_TRUE (items.contains ("Insert 15 new tracks"));
    // The folder item comes directly after the one for a single track, although its ID is not the
    // next number of tracks.
    EXPECT_EQ (items.indexOf ("Insert 1 new folder track"), items.indexOf ("Insert 1 new track") + 1);
    EXPECT_EQ (audio().size(), before + 6);

    edit->getUndoManager().undo();
    EXPECT_EQ (audio().size(), before);
}

TEST_F (TrackPanelBaseTest, TheFolderAndPasteInsertingItemsShowTheKeysOfTheirCommands)
{
    // Made before the scoped object that hands it to the menus, so it is destroyed after that
    // object and the menus are never left with a dead manager.
    QuorvelleCommandManager commands;
    const TrackViewHelpers::ScopedCommandManager scoped (&commands);

    // Looks the key up from the command's description, so the test follows the key mappings
    // instead of repeating them. The text "(no key)" makes the comparison fail when a command has
    // no key, where an empty text would be found in any shortcut.
    const auto keyOf = [&commands] (const char* description)
    {
        const auto keys = commands.getKeyMappings()->getKeyPressesAssignedToCommand (getBuiltInCommandID (description));
        return keys.isEmpty() ? juce::String ("(no key)") : keys[0].getTextDescription();
    };

    // No answer is queued, so the menu is dismissed and nothing is inserted; the responder keeps
    // its texts and shortcuts all the same. Both lists have the same order, so an index found in
    // the texts is valid for the shortcuts.
    set (selectionOf ({ audio()[0] }), "Insert New Tracks<p>", true);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    const int folderItem = responder.menusShown[0].indexOf ("Insert 1 new folder track");
    ASSERT_GE (folderItem, 0);
    EXPECT_TRUE (responder.menuShortcuts[0][folderItem].containsIgnoreCase (keyOf ("Insert a new folder track into the edit")));
    EXPECT_NE (responder.menuShortcuts[0][folderItem], "");

    set (selectionOf ({ audio()[0] }), "Insert into Tracks<p>", true);
    ASSERT_EQ (responder.menusShown.size(), 2u);
    const int pasteItem = responder.menusShown[1].indexOf ("Insert clipboard contents at cursor position");
    ASSERT_GE (pasteItem, 0);
    EXPECT_TRUE (responder.menuShortcuts[1][pasteItem].containsIgnoreCase (keyOf ("Paste inserting")));
    EXPECT_NE (responder.menuShortcuts[1][pasteItem], "");
}

TEST_F (TrackPanelBaseTest, DismissedInsertMenuInsertsNothing)
{
    // Counts the tracks of all kinds and at all depths, so that an inserted folder would be
    // noticed as well as an audio track.
    const int before = edit->getAllTracks (true).size();
    set (selectionOf ({ audio()[0] }), "Insert New Tracks<p>", true);
    EXPECT_EQ (edit->getAllTracks (true).size(), before);
}

TEST_F (TrackPanelBaseTest, FolderAroundAFolderAndItsSubTrackMovesOnlyTheOuterFolder)
{
    auto tracks = audio();
    auto* inner = makeFolderHolding ({ tracks[1] });
    newTransaction();

    // In edit order: track 2, then the inner folder holding track 1.
    set (selectionOf ({ tracks[2], inner, tracks[1] }), "Create Folder Containing", true);

    // The new folder is reached as the inner folder's new parent. tracks[1] was selected too, but
    // it moves along inside the inner folder and must not be pulled out of it.
    auto* outer = dynamic_cast<FolderTrack*> (inner->getParentTrack());
    ASSERT_NE (outer, nullptr);
    EXPECT_FALSE (outer->isSubmixFolder());
    EXPECT_EQ (tracks[1]->getParentTrack(), inner);
    EXPECT_EQ (tracks[2]->getParentTrack(), outer);
    // Direct sub-tracks only, hence 2 and not 3: tracks[1] is one level further down.
    const auto subs = outer->findAllSubTracks (false);
    ASSERT_EQ (subs.size(), 2);
    EXPECT_EQ (subs[0], tracks[2]);      // in their former order
    EXPECT_EQ (subs[1], inner);
    // The new folder takes the place of the first track it holds. The order was track 0, track 2,
    // inner folder, so it now follows track 0 directly.
    EXPECT_EQ (edit->getAllTracks (true).indexOf (outer), edit->getAllTracks (true).indexOf (tracks[0]) + 1);
}

TEST_F (TrackPanelBaseTest, UnfolderMovesATrackOneLevelUpAndLeavesTopLevelTracksAlone)
{
    auto tracks = audio();
    // Gives track 0, track 1, folder (track 2). A track that is already at the top level has
    // nowhere to go up to, so the whole order must stay equal.
    auto* folder = makeFolderHolding ({ tracks[2] });
    const auto orderBefore = edit->getAllTracks (true);

    set (selectionOf ({ tracks[0] }), "Unfolder", true);
    EXPECT_EQ (edit->getAllTracks (true), orderBefore);

    set (selectionOf ({ tracks[2] }), "Unfolder", true);
    EXPECT_EQ (tracks[2]->getParentTrack(), nullptr);
    const auto all = edit->getAllTracks (true);
    // The track comes out in front of its former folder, not behind it: track 0, track 1, track 2,
    // folder. The folder stays in the edit although it is now empty.
    EXPECT_EQ (all.indexOf (tracks[2]), all.indexOf (tracks[1]) + 1);
    EXPECT_EQ (all.indexOf (folder), all.indexOf (tracks[2]) + 1);
}

TEST_F (TrackPanelBaseTest, InsertIntoMenuDisablesWhatCannotBeDoneAndInsertsSpaceIntoSubTracksOnce)
{
    auto tracks = audio();
    auto* folder = makeFolderHolding ({ tracks[1] });
    // Start and end are equal, so there is no region. The clipboard is one object shared by the
    // whole process and could still hold something from another test, so it is emptied too.
    edit->getViewState().setMarkedRegion (2.0, 2.0);
    Clipboard::getInstance()->clear();

    set (selectionOf ({ folder }), "Insert into Tracks<p>", true);   // dismissed
    ASSERT_EQ (responder.menusShown.size(), 1u);

    // Both items are disabled: no region and nothing on the clipboard. The menu seen by
    // the responder has the texts; the enabled state is checked by choosing item 1 with
    // a region below.
    auto* clip = insertNewClip (*tracks[1], { 3.0, 4.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);

    // The region may be given with its later end first. It is 1.5 s long and starts ahead of the
    // clip at 3.0, so the clip moves to 4.5. The track is selected both by itself and through its
    // folder; handled twice, its clip would end at 6.0.
    edit->getViewState().setMarkedRegion (2.5, 1.0);   // region 1.0 .. 2.5
    responder.menuAnswers.push_back (1);
    set (selectionOf ({ folder, tracks[1] }), "Insert into Tracks<p>", true);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 4.5);   // moved by 1.5 once, not twice
}

TEST_F (TrackPanelBaseTest, GhostMenuWithTwoTracksAddsToBothAndNeverRemoves)
{
    auto tracks = audio();
    const auto all = edit->getAllTracks (true);
    // The ID of a track's item is its index in this list plus one, since a popup menu gives 0 when
    // it is dismissed.
    const int id = all.indexOf (tracks[2]) + 1;

    // The same item is chosen twice. With two tracks selected the second choice must not act as a
    // toggle that takes the ghost away, nor add it a second time, so each list ends with exactly
    // one entry.
    for (int i = 0; i < 2; ++i)
    {
        responder.menuAnswers.push_back (id);
        set (selectionOf ({ tracks[0], tracks[1] }), "Ghost Tracks<p>", true);
    }

    for (auto* t : { tracks[0], tracks[1] })
    {
        ASSERT_EQ (t->ghostTrackList.size(), 1);
        EXPECT_EQ (t->ghostTrackList[0].get(), tracks[2]);
    }

    // The selected tracks are not offered; "None" clears them all.
    EXPECT_FALSE (responder.menusShown[0].contains (tracks[0]->getName()));
    responder.menuAnswers.push_back (9999);
    set (selectionOf ({ tracks[0], tracks[1] }), "Ghost Tracks<p>", true);
    EXPECT_TRUE (tracks[0]->ghostTracks.get().isEmpty());
    EXPECT_TRUE (tracks[1]->ghostTracks.get().isEmpty());
}

TEST_F (TrackPanelBaseTest, SelectAllClipsOfAFolderAddsTheClipsInsideIt)
{
    auto tracks = audio();
    auto* c1 = insertNewClip (*tracks[1], { 0.0, 1.0 }, TrackItem::Type::midi, nullptr);
    auto* c2 = insertNewClip (*tracks[2], { 1.0, 2.0 }, TrackItem::Type::midi, nullptr);
    auto* outside = insertNewClip (*tracks[0], { 1.0, 2.0 }, TrackItem::Type::midi, nullptr);
    auto* folder = makeFolderHolding ({ tracks[1], tracks[2] });

    // The track is named in the request but not selected in the manager, and the selection stays
    // empty although the track has a clip. The folder below is selected in the manager first, and
    // there its clips are added.
    set (selectionOf ({ tracks[0] }), "Select All Clips in Track", true);
    EXPECT_EQ (manager->getNumObjectsSelected(), 0);

    manager->select (folder, false);
    set (selectionOf ({ folder }), "Select All Clips in Track", true);
    EXPECT_TRUE (manager->isSelected (c1));
    EXPECT_TRUE (manager->isSelected (c2));
    EXPECT_FALSE (manager->isSelected (outside));
}

//==============================================================================
TEST_F (TrackPanelBaseTest, ClipboardSkipsTracksWhoseAncestorIsCopiedAndNamesTheCount)
{
    // Makes two levels, outer (inner (track 2)), so the cases can select a folder with its child
    // and with its grandchild.
    auto tracks = audio();
    auto* inner = makeFolderHolding ({ tracks[2] });
    auto* outer = makeFolderHolding ({ inner });

    // The children are the elements directly under the one track set. A copied folder carries its
    // content inside its own element, so outer counts as 1 whatever it holds, and a track selected
    // together with a folder above it is not added again.
    struct Case { SelectableList selection; int children; const char* name; };
    const Case cases[] = {
        { selectionOf ({ tracks[0] }),                        1, "1 Track" },
        { selectionOf ({ tracks[0], tracks[1], outer }),      3, "3 Tracks" },
        { selectionOf ({ outer, inner }),                     1, "1 Track" },
        { selectionOf ({ outer, tracks[2] }),                 1, "1 Track" },   // grandchild not twice
    };

    for (auto& c : cases)
    {
        SelectableClass::CopyParams p;
        p.items = c.selection;
        p.edit = edit.get();
        panel.addClipboardEntriesFor (p);

        ASSERT_EQ (p.list.size(), 1);
        EXPECT_EQ (p.list[0]->getTagName(), "TRACKSET");
        EXPECT_EQ (p.list[0]->getNumChildElements(), c.children);
        EXPECT_EQ (p.list[0]->getStringAttribute ("name"), c.name);
    }

    // Without an edit in the request nothing may be put on the list, not even an empty track set.
    SelectableClass::CopyParams noEdit;
    noEdit.items = selectionOf ({ tracks[0] });
    panel.addClipboardEntriesFor (noEdit);
    EXPECT_TRUE (noEdit.list.isEmpty());
}

TEST_F (TrackPanelBaseTest, OnlyAudioAndFolderTracksCanBeCut)
{
    auto* folder = makeFolderHolding ({});

    // An empty selection counts as one that can be cut. A single track of another kind, here the
    // tempo track, is enough to refuse the whole selection.
    EXPECT_TRUE (panel.canCutSelected ({}));
    EXPECT_TRUE (panel.canCutSelected (selectionOf ({ audio()[0], folder })));
    EXPECT_FALSE (panel.canCutSelected (selectionOf ({ audio()[0], edit->getTempoTrack() })));
}

TEST_F (TrackPanelBaseTest, DeletingAFolderWithItsSubTracksKeepsTheTempoTrackAndUndoes)
{
    auto tracks = audio();
    auto* folder = makeFolderHolding ({ tracks[1], tracks[2] });
    const int before = edit->getAllTracks (true).size();
    newTransaction();

    // The sub-tracks are selected beside the folder that holds them, and the tempo track is in the
    // selection too. Exactly three tracks must go, the folder and its two, with no question asked,
    // and one undo() brings all three back.
    panel.deleteSelected (selectionOf ({ folder, tracks[1], tracks[2], edit->getTempoTrack() }), false);

    EXPECT_EQ (edit->getAllTracks (true).size(), before - 3);
    EXPECT_NE (edit->getTempoTrack(), nullptr);
    EXPECT_TRUE (responder.boxes.empty());

    edit->getUndoManager().undo();
    EXPECT_EQ (edit->getAllTracks (true).size(), before);
}

TEST_F (TrackPanelBaseTest, TheDeleteTrackButtonDeletesTheSelectedTracksAsOneUndoStep)
{
    auto tracks = audio();
    const int before = edit->getAllTracks (true).size();
    newTransaction();

    set (selectionOf ({ tracks[0], tracks[2] }), "Delete", true);
    EXPECT_EQ (edit->getAllTracks (true).size(), before - 2);
    EXPECT_EQ (audio().size(), 1);
    // Track 1 was not deleted, so its pointer from before is still valid for comparing. After the
    // undo only the numbers of tracks are compared, not the old pointers of the two deleted
    // tracks.
    EXPECT_EQ (audio().getFirst(), tracks[1]);

    edit->getUndoManager().undo();
    EXPECT_EQ (edit->getAllTracks (true).size(), before);
    EXPECT_EQ (audio().size(), 3);
}

TEST_F (TrackPanelBaseTest, DeletingATrackWhoseLfoDrivesASurvivingParameterAsksFirst)
{
    auto tracks = audio();
    auto* lfo = tracks[0]->insertNewLFO (0, nullptr);
    ASSERT_NE (lfo, nullptr);
    // A second LFO, on the other track, serves only as the owner of a parameter that the first LFO
    // can drive across the two tracks.
    auto* target = tracks[1]->insertNewLFO (0, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_FALSE (target->getAutomatableParameters().isEmpty());
    target->getAutomatableParameters()[0]->setAutomationSource (lfo);

    const int before = edit->getAllTracks (true).size();
    // This is the answer Cancel: the box must appear once and the number of tracks must stay as it
    // was.
    responder.okCancelAnswers.push_back (false);
    panel.deleteSelected (selectionOf ({ tracks[0] }), false);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Delete Tracks?");
    EXPECT_EQ (edit->getAllTracks (true).size(), before);

    // Deleting the driven track too: nothing survives that the LFO drives, no question.
    panel.deleteSelected (selectionOf ({ tracks[0], tracks[1] }), false);
    // Still the one box from before. No further answer is queued, and the deletion goes through
    // without one.
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (edit->getAllTracks (true).size(), before - 2);
}

TEST_F (TrackPanelBaseTest, SelectingNeighboursSkipsHiddenTracksAndOpensFolders)
{
    auto tracks = audio();
    auto* folder = makeFolderHolding ({ tracks[1] });
    edit->moveTrack (folder, tracks[0]->getSiblingInsertPosition (false));   // t0, folder(t1), t2
    folder->setExpanded (false);

    // Selects the start track alone before each step, so no step depends on what the one before it
    // selected. The state of the folder does carry over from step to step. The tests give the
    // direction as its number.
    auto move = [this] (Track* from, int direction, bool keep = false)
    {
        manager->select (from, false);
        SelectableClass::SelectOtherParams p;
        p.selectionManager = manager.get();
        p.items = manager->getSelectedObjects();
        p.direction = direction;
        p.keepOldSelection = keep;
        p.editViewState = &edit->getViewState();
        panel.selectOtherObjects (p);
    };

    move (folder, 1);   // down: the hidden sub-track is skipped
    EXPECT_TRUE (manager->isSelected (tracks[2]));
    EXPECT_EQ (manager->getNumObjectsSelected(), 1);

    // Unlike the step down, which leaves the folder closed and passes over its content, this one
    // opens it. The folder stays open from here on, so its sub-track is visible in the steps that
    // follow.
    move (folder, 3);   // right: the folder opens and its first sub-track is selected
    EXPECT_TRUE (folder->expanded.get());
    EXPECT_TRUE (manager->isSelected (tracks[1]));

    move (tracks[1], 2);   // left: the parent
    EXPECT_TRUE (manager->isSelected (folder));

    move (tracks[0], 2);   // left on a top-level track: unchanged
    EXPECT_TRUE (manager->isSelected (tracks[0]));
    EXPECT_EQ (manager->getNumObjectsSelected(), 1);

    auto* last = edit->getAllTracks (true).getLast();
    move (last, 1);        // down from the last track: unchanged
    EXPECT_TRUE (manager->isSelected (last));

    move (tracks[0], 6);   // all: audio and folder tracks only
    // Three audio tracks and the folder make four.
    EXPECT_EQ (manager->getNumObjectsSelected(), 4);
    EXPECT_FALSE (manager->isSelected (edit->getTempoTrack()));
}

//==============================================================================
TEST_F (TrackPanelBaseTest, FreezeMenuDismissedChangesNothingAndUnfreezeNeedsNoMenu)
{
    auto* t = audio()[0];
    // No answer is queued, so the menu is dismissed. The track must stay unfrozen, and playback
    // must not be left suspended.
    set (selectionOf ({ t }), "Freeze Track", true);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Freeze the entire track contents",
                                                             "Freeze the track with a freeze point" }));
    EXPECT_FALSE (t->isFrozen (Track::anyFreeze));
    EXPECT_FALSE (edit->isPlaybackSuspended());

    // Sets both kinds of freeze directly in the state. The one write below must clear both, and
    // the count of menus stays at 1 because unfreezing asks nothing.
    t->state.setProperty (ModelIds::frozen, true, nullptr);
    t->state.setProperty (ModelIds::frozenIndividually, true, nullptr);
    set (selectionOf ({ t }), "Freeze Track", true);
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_FALSE (t->isFrozen (Track::anyFreeze));
}

TEST_F (TrackPanelBaseTest, FreezingTogetherSwitchesOffAnIndividualFreezeFirstAndEndsTheSuspension)
{
    auto tracks = audio();
    // One of the two tracks has an individual freeze. That is not more than half of the selection,
    // so the row still offers to freeze and does not unfreeze.
    tracks[1]->state.setProperty (ModelIds::frozenIndividually, true, nullptr);

    responder.menuAnswers.push_back (1);
    set (selectionOf ({ tracks[0], tracks[1] }), "Freeze Track", true);

    // With two tracks the first item names the selected tracks; for a single one it speaks of the
    // entire track contents. Afterwards both tracks must have the group freeze, and the individual
    // one of the second must be gone.
    EXPECT_EQ (responder.menusShown[0][0], "Freeze the selected tracks together");
    for (auto* t : { tracks[0], tracks[1] })
    {
        EXPECT_TRUE (t->isFrozen (Track::groupFreeze));
        EXPECT_FALSE (t->isFrozen (Track::individualFreeze));
    }

    EXPECT_FALSE (edit->isPlaybackSuspended());
}

TEST_F (TrackPanelBaseTest, FreezingWithAFreezePointRendersAsATaskWithProgressThatCanBeCancelled)
{
    // A second of a 441 Hz tone on the first track, from 0.5 s.
    const auto tone = temp.folder.getChildFile ("tone.wav");
    {
        // This block ends the life of the writer, which completes and closes the wave file, before
        // the clip below uses it.
        juce::AudioBuffer<float> b (2, 44100);

        // The period is 44100 / 441 = 100 samples, with a peak of 0.5, so the track has a signal
        // well above silence to render.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));

        // A file output stream on an existing file starts writing at its end, so an old file has
        // to go first.
        tone.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (tone),
                                                                                             44100.0, 2, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    auto* withClip = audio()[0];
    auto* empty = audio()[1];
    // The clip starts at 0.5 s and lasts 1 s. Adding its state to the track is what creates the
    // clip object, which then gets the tone as its source.
    auto v = newClipState ("wave", "tone", 0.5, 1.0);
    withClip->state.appendChild (v, nullptr);
    ASSERT_EQ (withClip->getClips().size(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*> (withClip->getClips()[0]);
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (tone);

    // Bubbles still on their way from before are let through first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The order of the cases matters. The cancelled run uses the same track as the last one and
    // must leave it unfrozen without a freeze file; otherwise the click in the last case would
    // unfreeze it and render nothing.
    struct Case { const char* name; AudioTrack* track; bool cancel, frozen; const char* bubble; };
    const Case cases[] =
    {
        { "cancelled", withClip, true, false, nullptr },
        { "nothing on the track", empty, false, false, "Nothing to freeze" },
        { "rendered", withClip, false, true, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The responder collects over the whole test, so the lists are emptied to let the counts
        // below speak of this case alone.
        responder.tasks.clear();
        responder.bubbles.clear();
        responder.cancelTasks = c.cancel;
        responder.menuAnswers.push_back (2);     // "Freeze the track with a freeze point"
        set (selectionOf ({ c.track }), "Freeze Track", true);
        responder.cancelTasks = false;
        // Bubbles are posted as messages, so the message loop has to run for a moment before they
        // can be read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The render runs as a task with a progress bar and a Cancel button.
        ASSERT_EQ (responder.tasks.size(), 1u);
        EXPECT_TRUE (responder.tasks[0].name.startsWith ("Creating track freeze for")) << responder.tasks[0].name;
        // A track with nothing on it still runs its task to the end and then gets the bubble; only
        // the cancelled task is left unfinished, and it shows no bubble.
        EXPECT_EQ (responder.tasks[0].reportedFinished, ! c.cancel);

        EXPECT_EQ (c.track->isFrozen (Track::individualFreeze), c.frozen);
        // A freeze file may exist only where the track ended up frozen: neither cancelling nor an
        // empty track may leave one behind.
        EXPECT_EQ (c.track->getFreezeFile().existsAsFile(), c.frozen);
        EXPECT_FALSE (edit->isPlaybackSuspended());

        const auto bubbles = responder.getBubbleTexts();

        if (c.bubble != nullptr)
            EXPECT_TRUE (bubbles.contains (c.bubble)) << bubbles.joinIntoString ("|");
        else
            EXPECT_TRUE (bubbles.isEmpty()) << bubbles.joinIntoString ("|");
    }

    // Takes away the edit's temporary directory, so nothing rendered here stays on the disk.
    edit->getTempDirectory (false).deleteRecursively();
}

//==============================================================================
TEST_F (TrackPanelBaseTest, CompMenuEditItemShowsCompsTooAndTogglesOnlyItself)
{
    auto& vs = edit->getViewState();
    // Result 4 is the item for editing comps. Switching editing on also makes the comps visible;
    // switching it off again leaves them visible.
    TrackSelectableClass::applyTrackCompMenuResult (vs, 4);
    EXPECT_TRUE (vs.trackCompsEditable.get());
    EXPECT_TRUE (vs.trackCompsVisible.get());

    TrackSelectableClass::applyTrackCompMenuResult (vs, 4);
    EXPECT_FALSE (vs.trackCompsEditable.get());
    EXPECT_TRUE (vs.trackCompsVisible.get());

    // Result 7 belongs to the item that removes a group, so the visibility must not change with
    // it.
    TrackSelectableClass::applyTrackCompMenuResult (vs, 7);
    EXPECT_TRUE (vs.trackCompsVisible.get());
}

TEST_F (TrackPanelBaseTest, CompMenuTicksTheSharedGroupAndOmitsRenderForMixedGroups)
{
    auto tracks = audio();
    auto& comps = edit->getTrackCompManager();
    comps.addGroup ("A");
    comps.addGroup ("B");
    tracks[0]->compGroup = 0;
    tracks[1]->compGroup = 1;

    // The row reacts only to the value its browse button sends. Other text must not open the menu
    // or change a group.
    set (selectionOf ({ tracks[0], tracks[1] }), "Comp Group", "not the browse button");
    EXPECT_TRUE (responder.menusShown.empty());

    set (selectionOf ({ tracks[0], tracks[1] }), "Comp Group", "$browse");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_FALSE (responder.menusShown[0].contains ("Render Comp"));

    set (selectionOf ({ tracks[0] }), "Comp Group", "$browse");
    EXPECT_TRUE (responder.menusShown[1].contains ("Render Comp"));

    // The items for existing groups have the ID 1000 plus the index, so 1001 puts both tracks in
    // group 1, "B". The 1005 below would be index 5, which does not exist here.
    responder.menuAnswers.push_back (1001);
    set (selectionOf ({ tracks[0], tracks[1] }), "Comp Group", "$browse");
    EXPECT_EQ (tracks[0]->compGroup.get(), 1);

    responder.menuAnswers.push_back (1005);    // no such group: nothing changes
    set (selectionOf ({ tracks[0] }), "Comp Group", "$browse");
    EXPECT_EQ (tracks[0]->compGroup.get(), 1);

    // Item 8 takes the selected tracks out of their group, which is stored as -1.
    responder.menuAnswers.push_back (8);
    set (selectionOf ({ tracks[0], tracks[1] }), "Comp Group", "$browse");
    EXPECT_EQ (tracks[0]->compGroup.get(), -1);
    EXPECT_EQ (tracks[1]->compGroup.get(), -1);
}

TEST_F (TrackPanelBaseTest, RenderingACompGroupThatLostItsTracksWhileTheMenuShowedSaysSo)
{
    auto tracks = audio();
    auto& comps = edit->getTrackCompManager();
    comps.addGroup ("Vocals");
    tracks[0]->compGroup = 0;

    // The track leaves the group while the menu shows; "Render comp group to a new
    // track" then finds no track to render and tells the user, without a Render dialog.
    responder.menuAnswers.push_back (2);
    // Runs after the menu is built with the group still in use and before the chosen item is acted
    // on. It refers to a local variable of this test, so it is taken off again directly after the
    // write.
    responder.whileMenuShows = [&] { tracks[0]->compGroup = -1; };
    set (selectionOf ({ tracks[0] }), "Comp Group", "$browse");
    responder.whileMenuShows = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // bubbles are posted

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.getBubbleTexts().contains ("No valid tracks to render"))
        << responder.getBubbleTexts().joinIntoString (" | ");
    EXPECT_TRUE (responder.dialogsRun.empty());
    // The action would have put its result on a new track, so the number of audio tracks must not
    // have grown.
    EXPECT_EQ (audio().size(), tracks.size());
}

TEST_F (TrackPanelBaseTest, AddingACompGroupProposesTheNextNumberAndPutsTheTracksInIt)
{
    auto tracks = audio();
    auto& comps = edit->getTrackCompManager();

    for (auto* n : { "x", "y", "z" })
        comps.addGroup (n);

    // With three groups in the edit the proposed name has the number 4. The true stands for a new
    // group, and the -1 says that there is no present one.
    EXPECT_EQ (TrackSelectableClass::getProposedCompGroupName (comps, true, -1), "Comp Group 4");

    // Called directly, because the box that asks for the name needs a display. The new group is
    // the fourth, so its index is 3, and it is given to the listed tracks only.
    TrackSelectableClass::nameCompGroup ({ tracks[0], tracks[1] }, true, -1, "Takes");
    ASSERT_EQ (comps.getNumGroups(), 4);
    EXPECT_EQ (comps.getCompName (3), "Takes");
    EXPECT_EQ (tracks[0]->compGroup.get(), 3);
    EXPECT_EQ (tracks[1]->compGroup.get(), 3);
    EXPECT_EQ (tracks[2]->compGroup.get(), -1);

    // An empty name adds nothing.
    TrackSelectableClass::nameCompGroup ({ tracks[2] }, true, -1, {});
    EXPECT_EQ (comps.getNumGroups(), 4);
    EXPECT_EQ (tracks[2]->compGroup.get(), -1);

    // Without a display the name box is not shown: the menu choice changes nothing.
    responder.menuAnswers.push_back (5);
    set (selectionOf ({ tracks[2] }), "Comp Group", "$browse");
    EXPECT_EQ (comps.getNumGroups(), 4);
}

TEST_F (TrackPanelBaseTest, RemovingAGroupAsksAndRenamingNoGroupRenamesNothing)
{
    auto tracks = audio();
    auto& comps = edit->getTrackCompManager();
    comps.addGroup ("Keep");
    tracks[0]->compGroup = 0;

    // Item 7 removes the group, but only after a box is confirmed. The first round cancels, so the
    // group stays; the second confirms, and the track that was in it must go back to -1 instead of
    // keeping the index of a group that is gone.
    responder.menuAnswers.push_back (7);
    responder.okCancelAnswers.push_back (false);
    set (selectionOf ({ tracks[0] }), "Comp Group", "$browse");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Delete Track Comp");
    EXPECT_EQ (comps.getNumGroups(), 1);

    responder.menuAnswers.push_back (7);
    responder.okCancelAnswers.push_back (true);
    set (selectionOf ({ tracks[0] }), "Comp Group", "$browse");
    EXPECT_EQ (comps.getNumGroups(), 0);
    EXPECT_EQ (tracks[0]->compGroup.get(), -1);

    // This group takes index 0 again. Renaming with index -1 must not fall on it, so its name has
    // to stay "Other".
    comps.addGroup ("Other");
    EXPECT_EQ (TrackSelectableClass::getProposedCompGroupName (comps, false, -1), "<None>");
    TrackSelectableClass::nameCompGroup ({ tracks[0] }, false, -1, "Renamed");
    EXPECT_EQ (comps.getCompName (0), "Other");
}

//==============================================================================
namespace
{
    /** The panel's edit over a device manager of two fake audio inputs and one fake MIDI
        input, with a playback context whose inputs feed no track.
    */
    class TrackPanelDeletionInputsTest  : public TrackPanelBaseTest
    {
    protected:
        // The ports and the audio device type must be in place before initialise(), which looks
        // for the devices. After that the edit can allocate a playback context that has inputs for
        // them.
        void SetUp() override
        {
            TrackPanelBaseTest::SetUp();
            // The Delete key cases go through the selection manager and not through the fixture's
            // own panel object, so the classes have to be registered for it.
            registerPropertyPanelClasses();

            // The device manager is a single instance for the process, so none may be left from
            // elsewhere when this fixture makes its own.
            ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
            midiPorts = std::make_unique<quorvelle_test::FakeMidiPorts>();
            midiPorts->inputs = { "Keys" };
            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audioSetup));
            devices->initialise();

            for (auto* d : devices->midiInputs)
                d->setEnabled (true);

            // The test uses the second audio input and the first MIDI input. A fatal failure here
            // keeps the test body from running with missing devices.
            ASSERT_EQ (devices->waveInputs.size(), 2);
            ASSERT_EQ (devices->midiInputs.size(), 1);

            auto& transport = edit->getTransportControl();
            transport.ensureContextAllocated (false);
            ASSERT_NE (transport.playbackContext, nullptr);

            // Detaches each input from any track it was given, so that a target seen later can
            // only come from the test. The history is cleared afterwards, so undo cannot reach
            // back into this preparation.
            for (auto* list : { &transport.playbackContext->waveInputs, &transport.playbackContext->midiInputs })
                for (auto* i : *list)
                    i->removeFromTracks();

            edit->getUndoManager().clearUndoHistory();
        }

        // Goes from user to used: the edit's playback context has inputs of the devices, and the
        // devices use the ports. The base class then resets its manager and edit once more, which
        // does nothing to pointers that are already empty.
        void TearDown() override
        {
            manager.reset();
            edit.reset();
            devices.reset();
            midiPorts.reset();
            TrackPanelBaseTest::TearDown();
        }

        // Gives the input of the current playback context, or null when there is no context. The
        // test calls it again after each deletion, undo and redo and does not rely on an instance
        // obtained before.
        InputDeviceInstance* instanceOf (InputDevice& d) const
        {
            auto* context = edit->getTransportControl().playbackContext.get();
            return context != nullptr ? context->getInputFor (d) : nullptr;
        }

        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audioSetup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<quorvelle_test::FakeMidiPorts> midiPorts;
        std::unique_ptr<DeviceManager> devices;
    };
}

TEST_F (TrackPanelDeletionInputsTest, UndoingADeletedTrackGivesBackItsArmedInputAndRedoTakesItAgain)
{
    // Crosses the two kinds of input with the two ways to delete, as each way enters the deletion
    // through different code.
    struct Case
    {
        const char* what;
        bool midi;
        bool withDeleteKey;   // else the panel's "Delete Track" button
    };

    const Case cases[] =
    {
        { "audio input, Delete key",            false, true },
        { "audio input, Delete Track button",   false, false },
        { "MIDI input, Delete key",             true,  true },
        { "MIDI input, Delete Track button",    true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The two lists hold different device types, so both sides are cast to the common base to
        // give the conditional a single type.
        auto& device = c.midi ? (InputDevice&) *devices->midiInputs[0] : (InputDevice&) *devices->waveInputs[1];
        auto* second = audio()[1];
        // The ID outlives the deletion while the pointer does not, so after this point the track
        // is looked up by its ID.
        const auto id = second->itemID;

        auto* input = instanceOf (device);
        ASSERT_NE (input, nullptr);
        input->setTargetTrack (second, 0);
        input->setRecordingEnabled (true, true);
        // Started after the input is assigned and armed, so that the undo below covers the
        // deletion alone. The input then has to come back because the track does, not because its
        // assignment was undone.
        newTransaction();

        if (c.withDeleteKey)
        {
            manager->select (second, false);
            manager->deleteSelected();
        }
        else
        {
            set (selectionOf ({ second }), "Delete", true);
        }

        ASSERT_EQ (edit->findTrackForID (id), nullptr);
        // The input itself must survive the deletion and merely lose its target.
        ASSERT_NE (instanceOf (device), nullptr);
        EXPECT_EQ (instanceOf (device)->getTargetTrack(), nullptr);

        // ctrl+Z: the track is back, fed by its input, armed, and a save stores it so.
        edit->undoOrRedo (true);
        auto* restored = dynamic_cast<AudioTrack*> (edit->findTrackForID (id));
        ASSERT_NE (restored, nullptr);
        input = instanceOf (device);
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (input->getTargetTrack(), restored);
        EXPECT_EQ (input->getTargetIndex(), 0);
        EXPECT_TRUE (input->recordingEnabled);
        // The restored track's own state names the device as well, so the link is back on both
        // sides, in the track and in the input.
        EXPECT_EQ (restored->state.getProperty (ModelIds::inputDevice).toString(), device.getName());

        // Writes the present assignments into the edit's state. The entry is then found by the
        // device's name and must hold the track's ID, the index 0 and the armed flag.
        edit->storeInputDeviceAssignments();
        auto entry = edit->state.getChildWithName (ModelIds::DEVICESEX).getChildWithProperty (ModelIds::name, device.getName());
        ASSERT_TRUE (entry.isValid());
        EXPECT_EQ (entry[ModelIds::targetTrack].toString(), id.toString());
        EXPECT_EQ ((int) entry[ModelIds::targetIndex], 0);
        EXPECT_TRUE ((bool) entry[ModelIds::armed]);

        // ctrl+shift+Z: gone again, and the input with it.
        edit->undoOrRedo (false);
        EXPECT_EQ (edit->findTrackForID (id), nullptr);
        EXPECT_EQ (instanceOf (device)->getTargetTrack(), nullptr);

        // Brings the track back for the next case, then disarms and detaches the input, since the
        // next case may use the same device. With the history cleared, no later undo can reach
        // into this case.
        edit->undoOrRedo (true);
        instanceOf (device)->setRecordingEnabled (false, false);
        instanceOf (device)->removeFromTracks();
        edit->getUndoManager().clearUndoHistory();
    }
}
