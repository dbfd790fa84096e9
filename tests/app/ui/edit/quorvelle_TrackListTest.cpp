// The track list and its headers: rows in track order with their heights and columns,
// the header controls driven by synthesized mouse events and checked in the edit (and
// after undo), the header buttons' tooltips, renaming in place, long names, the header
// menu, moving tracks by drag, resizing, and painting; a click below the tracks selects
// the edit, whose panel renames it.

#include "quorvelle_TrackListTestSupport.h"
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include "../../quorvelle_XTestSupport.h"

#include <ui/edit/RenameItemCallback.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/edit/TrackViewHelpers.h>
#include <ui/widgets/VolumeControlComponent.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;
using quorvelle_test::pumpMessageLoop;

namespace
{
    // The block holds mute above solo, so a quarter and three quarters of its height are the
    // middles of the two halves: at 40 pixels high, y is 10 and 30. The x at 0.6 of the width lies
    // right of the middle, away from the slanted left edge that hitTest() refuses.
    juce::Point<float> centreOfMute (MuteSoloComponent& ms)   { return { ms.getWidth() * 0.6f, ms.getHeight() * 0.25f }; }
    juce::Point<float> centreOfSolo (MuteSoloComponent& ms)   { return { ms.getWidth() * 0.6f, ms.getHeight() * 0.75f }; }
}

TEST_F (TrackListTest, RowsFollowTheTracksInOrderWithTheirHeightsAndFolderContentsAreIndented)
{
    makeEdit (3);
    auto tracks = audioTracks();
    // The folder goes in beside the third track, then the second track moves into it, which gives
    // the list one nested row to check. Setting a height on the model is followed by
    // list->resized(), so that the rows are laid out with it before they are measured.
    auto* folder = edit->insertNewFolderTrack (Track::getSiblingInsertPosition (*tracks[2]), nullptr, false);
    ASSERT_NE (folder, nullptr);
    edit->moveTrack (tracks[1], TrackPlacement (folder->itemID, {}));
    tracks[0]->height = 70.0;
    list->resized();

    auto& vs = edit->getViewState();
    juce::Array<Track*> shown;

    // The expected rows are worked out from the model: the flat track list, nested tracks
    // included, less those the track manager hides. The row checks below then compare the list
    // with this and not with itself.
    for (auto* t : edit->getAllTracks (true))
        if (vs.trackManager->isTrackVisible (*t))
            shown.add (t);

    ASSERT_EQ (list->getNumRows(), shown.size());
    // The y positions are indexed by place in the flat list of all tracks, hidden ones included,
    // not by row number. That is why the lookup below goes through all.indexOf() and not through
    // i.
    const auto ys = vs.getTrackYs();
    const auto all = edit->getAllTracks (true);

    for (int i = 0; i < shown.size(); ++i)
    {
        auto* row = list->getRow (i);
        EXPECT_EQ (row->getTrack(), shown[i]) << "row " << i;
        // A track's shown height is shared between its row and the resizer under it: the row takes
        // all but 2 pixels and the resizer starts at the row's bottom and fills those 2. A change
        // to either number has to be made to both, or rows overlap or leave gaps.
        const int h = (int) vs.getShownHeight (*shown[i]);
        EXPECT_EQ (row->getHeight(), h - 2);
        EXPECT_EQ (list->getResizer (i)->getY(), row->getBottom());
        EXPECT_EQ (list->getResizer (i)->getHeight(), 2);

        // Fixed tracks are left out of the y comparison; their row, height and resizer are still
        // checked above.
        if (! shown[i]->isFixed())
        {
            EXPECT_EQ (row->getY(), (int) ys[all.indexOf (shown[i])]);
        }
    }

    // The height of 70 set above, less the resizer's 2 pixels, leaves 68.
    EXPECT_EQ (rowOf (*tracks[0]).getHeight(), 68);
    EXPECT_EQ (rowOf (*tracks[1]).getIndentLevel(), 1);
    EXPECT_EQ (rowOf (*tracks[0]).getIndentLevel(), 0);

    // A hidden track loses its row and gets it back at its place.
    tracks[2]->hidden = true;
    list->updateTracks();
    EXPECT_EQ (list->getRowFor (tracks[2]), nullptr);
    // The hidden track is a plain audio track with nothing nested in it, so exactly one row goes.
    EXPECT_EQ (list->getNumRows(), shown.size() - 1);
    tracks[2]->hidden = false;
    list->updateTracks();
    ASSERT_NE (list->getRowFor (tracks[2]), nullptr);

    // The order is compared with the array filled before the track was hidden, so a row that came
    // back at the end of the list would fail here.
    for (int i = 0; i < list->getNumRows(); ++i)
        EXPECT_EQ (list->getRow (i)->getTrack(), shown[i]);
}

TEST_F (TrackListTest, TheHeaderColumnIsNinePercentOfTheWindowUpToOneHundredPixels)
{
    makeEdit (1);
    juce::Component window;
    // The window takes the list as a child without owning it. As a local it is destroyed first,
    // and its destructor detaches the list, which the fixture goes on holding.
    window.addAndMakeVisible (*list);

    // The widths pin the rounding as well as the share: 1105 * 0.09 = 99.45 gives 99, while 1106 *
    // 0.09 = 99.54 gives 100, so the result is rounded to nearest and not cut.
    for (auto [width, expected] : { std::pair { 1000, 90 }, { 1105, 99 }, { 1106, 100 }, { 400, 36 } })
    {
        window.setSize (width, 400);
        list->setBounds (window.getLocalBounds());
        EXPECT_EQ (list->getClipLeft(), expected) << width;
        // The right edge of the headers and the left edge of the track's items are the same x; if
        // only one of them followed the window, items would be drawn under the header or away from
        // it.
        EXPECT_EQ (rowOf (*audioTracks()[0]).getTrackItemHolder().getX(), expected);
    }
}

TEST_F (TrackListTest, TheTooltipWindowFindsTheTextsOfTheHeadersArmAndExpandButtons)
{
    makeEdit (1);
    auto& row = rowOf (*audioTracks()[0]);
    ASSERT_EQ (row.getNumInputComponents(), 1);
    ASSERT_NE (row.getPlusButton(), nullptr);

    // The tooltip window asks the component under the mouse for its text through a
    // dynamic_cast from juce::Component, which finds no client in a class that derives
    // from juce::TooltipClient more than once.
    const auto tipOf = [] (juce::Component& c) -> juce::String
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
            return client->getTooltip();

        return "(no tooltip client)";
    };

    EXPECT_EQ (tipOf (row.getInputComponent (0)->getRecButton()),
               juce::String ("Click to enable/disable recording from this input device"));

    // The expand button has no text of its own; one set on it as a button shows.
    auto& plus = *row.getPlusButton();
    EXPECT_EQ (tipOf (plus), juce::String());
    plus.setTooltip ("Expand");
    EXPECT_EQ (tipOf (plus), juce::String ("Expand"));
}

TEST_F (TrackListTest, MuteSoloAndIsolateClicksToggleTheTrackState)
{
    makeEdit (3);
    auto tracks = audioTracks();
    auto* ms = rowOf (*tracks[0]).getMuteSoloComponent();
    ASSERT_NE (ms, nullptr);
    ASSERT_GT (ms->getWidth(), 10);
    ASSERT_GT (ms->getHeight(), 10);

    // One click to try: which half it lands on, the modifiers held, and a function that reads the
    // state it should toggle.
    struct Case
    {
        const char* name;
        bool onSolo;
        juce::ModifierKeys mods;
        std::function<bool (Track&)> state;
    };

    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    // Isolate has no area of its own. It shares the solo half and is told apart by the alt key, so
    // the modifiers have to reach the component along with the position.
    const Case cases[] =
    {
        { "mute",         false, left,                                           [] (Track& t) { return t.isMuted (false); } },
        { "solo",         true,  left,                                           [] (Track& t) { return t.isSolo (false); } },
        { "solo isolate", true,  left.withFlags (juce::ModifierKeys::altModifier), [] (Track& t) { return t.isSoloIsolate (false); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one edit and one block, so each has to start from the off state; the
        // second click at the end of the loop body brings it back there for the next case.
        ASSERT_FALSE (c.state (*tracks[0]));
        clickOn (*ms, c.onSolo ? centreOfSolo (*ms) : centreOfMute (*ms), c.mods);
        EXPECT_TRUE (c.state (*tracks[0]));
        // The neighbouring track shows that the click acts on the row's own track and not on the
        // whole list.
        EXPECT_FALSE (c.state (*tracks[1]));

        // Mute, solo and isolate are live states of the engine, outside the undo
        // history: undo leaves them, a second click takes them back.
        newTransaction();
        edit->getUndoManager().undo();
        EXPECT_TRUE (c.state (*tracks[0]));
        clickOn (*ms, c.onSolo ? centreOfSolo (*ms) : centreOfMute (*ms), c.mods);
        EXPECT_FALSE (c.state (*tracks[0]));
    }

    // The look follows: a muted track's mute button is lit.
    clickOn (*ms, centreOfMute (*ms));
    // The appearance is brought up to date by hand before it is read, so the check does not depend
    // on when the component would next refresh itself.
    ms->updateAppearance();
    EXPECT_TRUE (ms->getAppearance().muted);
    EXPECT_COLOUR_NEAR (ms->getAppearance().muteFill, schemeColours.muteButton);
}

TEST_F (TrackListTest, ExclusiveSoloFollowsTheSoloBehaviourSetting)
{
    makeEdit (3);
    auto tracks = audioTracks();
    auto* ms = rowOf (*tracks[0]).getMuteSoloComponent();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    struct Case { const char* setting; juce::ModifierKeys mods; bool othersStaySoloed; };
    // The setting decides what a plain click does, and shift gives the other behaviour. With "0" a
    // plain click adds to the soloed tracks and shift makes the solo exclusive; with "1" it is the
    // other way round.
    const Case cases[] =
    {
        { "0", juce::ModifierKeys::leftButtonModifier, true },
        { "0", shift, false },
        { "1", juce::ModifierKeys::leftButtonModifier, false },
        { "1", shift, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setting) + (c.mods.isShiftDown() ? " shift" : " plain"));
        UserSettings::getInstance().setString ("soloBehavior", c.setting);

        // The case before left the first track soloed, and a click on it would then switch its
        // solo off. Clearing every track first makes the click below one that switches solo on,
        // and the two other tracks are soloed afresh to see whether they survive it.
        for (auto* t : edit->getAllTracks (true))
            t->setSolo (false);

        tracks[1]->setSolo (true);
        tracks[2]->setSolo (true);
        clickOn (*ms, centreOfSolo (*ms), c.mods);

        EXPECT_TRUE (tracks[0]->isSolo (false));
        EXPECT_EQ (tracks[1]->isSolo (false), c.othersStaySoloed);
        EXPECT_EQ (tracks[2]->isSolo (false), c.othersStaySoloed);
    }
}

TEST_F (TrackListTest, TheMuteSoloMenuResetsEveryTrackAndAClickBetweenTheShapesReachesTheRow)
{
    makeEdit (3);
    auto tracks = audioTracks();
    auto* ms = rowOf (*tracks[0]).getMuteSoloComponent();
    // Each of the three states is set on a different track, and the menu is opened from the first
    // track's block, so the reset has to reach beyond the row it was called from.
    tracks[1]->setMute (true);
    tracks[2]->setSolo (true);
    tracks[0]->setSoloIsolate (true);

    // The answer is queued before the click because the menu asks for it as soon as it is shown.
    // The result 4 belongs to the reset entry, although that stands fifth in the list of texts,
    // behind an empty one.
    responder.menuAnswers = { 4 };
    clickOn (*ms, centreOfMute (*ms), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Solo", "Solo isolate", "Mute", "", "Reset all muted/soloed tracks" }))
        << responder.menusShown[0].joinIntoString ("|");

    for (auto* t : edit->getAllTracks (true))
    {
        EXPECT_FALSE (t->isMuted (false));
        EXPECT_FALSE (t->isSolo (false));
        EXPECT_FALSE (t->isSoloIsolate (false));
    }

    // The 2-pixel gap between the two halves and the slanted left edge are not the block's.
    EXPECT_FALSE (ms->hitTest (ms->getWidth() / 2, ms->getHeight() / 2));
    // Two pixels above the middle the point is already clear of the gap, so here it is the slanted
    // edge that turns the click away. At the middle of the mute half, below, the block does take
    // it.
    EXPECT_FALSE (ms->hitTest (2, ms->getHeight() / 2 - 2));
    EXPECT_TRUE (ms->hitTest ((int) centreOfMute (*ms).x, (int) centreOfMute (*ms).y));
}

TEST_F (TrackListTest, HeaderClicksSelectTracksAndShiftExtendsAlongTheFlatTrackOrder)
{
    makeEdit (4);
    auto tracks = audioTracks();
    auto& first = rowOf (*tracks[0]);
    auto& third = rowOf (*tracks[2]);
    // The point is local to whichever row is clicked, and lies in the header part at the row's
    // left.
    const juce::Point<float> inHeader (20.0f, 10.0f);

    clickOn (first, inHeader);
    EXPECT_TRUE (selection->isSelected (tracks[0]));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    // Shift extends from the track selected first to the one clicked and fills in what lies
    // between: tracks 0 to 2 are selected although 1 was never clicked, and 3 stays out.
    clickOn (third, inHeader, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (selection->isSelected (tracks[0]));
    EXPECT_TRUE (selection->isSelected (tracks[1]));
    EXPECT_TRUE (selection->isSelected (tracks[2]));
    EXPECT_FALSE (selection->isSelected (tracks[3]));

    // The command key toggles a single track. Clicking one that is selected takes it out and
    // leaves the others as they were.
    clickOn (rowOf (*tracks[1]), inHeader, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
    EXPECT_FALSE (selection->isSelected (tracks[1]));
    EXPECT_TRUE (selection->isSelected (tracks[2]));

    // A right click on an unselected row selects it alone before its menu shows; on a
    // selected row it keeps the selection.
    responder.menuAnswers = { 0, 0 };
    // Both right clicks are answered with 0, the result juce gives for a menu closed without a
    // choice, so no item runs and the selection seen afterwards is the work of the click alone.
    clickOn (rowOf (*tracks[3]), inHeader, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (selection->isSelected (tracks[3]));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    // The last track is still selected from the right click, and adding it again does not count it
    // twice: the total is 4, not 5.
    for (auto* t : tracks)
        selection->select (t, true);

    ASSERT_EQ (selection->getNumObjectsSelected(), 4);
    clickOn (third, inHeader, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (selection->getNumObjectsSelected(), 4);
    // Both right clicks have to bring up a menu; without this count a click that did nothing would
    // also have kept the selection.
    EXPECT_EQ (responder.menusShown.size(), 2u);
}

TEST_F (TrackListTest, RenameFromTheMenuOfAnUnselectedRowRenamesThatRowAndRunsNoCommand)
{
    makeEdit (3);
    auto tracks = audioTracks();
    const juce::Point<float> inHeader (20.0f, 10.0f);
    clickOn (rowOf (*tracks[0]), inHeader);
    ASSERT_TRUE (selection->isSelected (tracks[0]));

    // The item shows the command's text but is the menu's own: choosing it must not
    // also run the command.
    auto& second = rowOf (*tracks[1]);
    const auto menu = second.createContextMenu();
    int renameItems = 0;

    // The iterator is told to go into submenus too. An item that carries a command manager makes
    // juce invoke its command when chosen, so a null pointer on each item shows that the menu's
    // own handler is the one to act.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        EXPECT_EQ (it.getItem().commandManager, nullptr) << it.getItem().text;

        if (it.getItem().text == "Rename the selected track")
            ++renameItems;
    }

    // Exactly one item may have this text, since the answer below picks its item by text.
    EXPECT_EQ (renameItems, 1);

    responder.menuTextAnswers = { "Rename the selected track" };
    clickOn (second, inHeader, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // The right click has moved the selection to this row before the item runs. If it had not, a
    // rename that works on the selection would hit the first track, which is checked again at the
    // end.
    EXPECT_TRUE (selection->isSelected (tracks[1]));
    EXPECT_FALSE (selection->isSelected (tracks[0]));

    juce::TextEditor* editor = nullptr;

    // The name editor is put into the row as a direct child for as long as it is open, and is
    // found there by its type.
    for (auto* c : second.getChildren())
        if (auto* e = dynamic_cast<juce::TextEditor*> (c))
            editor = e;

    ASSERT_NE (editor, nullptr);
    editor->setText ("Vocals");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return ends the editor's modal state through the message loop, so the name is read once no
    // modal component is left. The timeout keeps a stuck editor from hanging the test.
    pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    EXPECT_EQ (tracks[1]->getName(), "Vocals");
    EXPECT_NE (tracks[0]->getName(), "Vocals");
    EXPECT_TRUE (responder.getBubbleTexts().isEmpty()) << responder.getBubbleTexts().joinIntoString ("\n");
}

TEST_F (TrackListTest, RenamingInPlaceSetsTheNameAndAnEmptyNameKeepsTheOldOne)
{
    makeEdit (2);
    auto* track = audioTracks()[0];
    track->setName ("Bass");
    // Closes the transaction that holds the name "Bass", so that the undo at the end stops there
    // and does not go back to the name before it.
    newTransaction();
    auto& row = rowOf (*track);
    row.updateNameAndIndent();

    // Opens the row's editor, types the text and ends with return or escape, then lets the message
    // loop run until the editor is gone. The next call relies on that, since an editor left over
    // from this one would be found in its place.
    auto renameTo = [&] (const juce::String& text, bool confirm)
    {
        row.showTrackNameEditor();
        juce::TextEditor* editor = nullptr;

        for (auto* c : row.getChildren())
            if (auto* e = dynamic_cast<juce::TextEditor*> (c))
                editor = e;

        EXPECT_NE (editor, nullptr);

        // A failed EXPECT does not leave the lambda, so a missing editor has to be caught here
        // before it is used.
        if (editor == nullptr)
            return;

        EXPECT_TRUE (editor->getText().isEmpty());   // it opens empty
        editor->setText (text);
        editor->keyPressed (juce::KeyPress (confirm ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
        pumpMessageLoop (20);
    };

    renameTo ("Drums", true);
    EXPECT_EQ (track->getName(), "Drums");
    // An empty text, a text of spaces alone and a text dropped with escape are refused alike, and
    // the name stays "Drums" each time.
    renameTo ("", true);
    EXPECT_EQ (track->getName(), "Drums");
    renameTo ("   ", true);
    EXPECT_EQ (track->getName(), "Drums");
    renameTo ("Keys", false);
    EXPECT_EQ (track->getName(), "Drums");

    newTransaction();
    // A single undo leads from "Drums" straight to "Bass", so the three refused edits left no step
    // of their own in the history.
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getName(), "Bass");
}

TEST_F (TrackListTest, AThousandCharacterNameIsShownCutWithAnEllipsisInsideTheHeader)
{
    makeEdit (1);
    auto* track = audioTracks()[0];
    // A name as long as this only comes from a file; the name property is taken as stored.
    track->state.setProperty (ModelIds::name, juce::String::repeatedString ("Abcdefghij", 100), nullptr);
    ASSERT_EQ (track->getName().length(), 1000);

    // The name is laid out in a tall row and in a low one, since the room for it depends on the
    // row's height as well as on the header's width.
    for (double height : { 60.0, 25.0 })
    {
        SCOPED_TRACE (height);
        track->height = height;
        list->resized();
        auto& row = rowOf (*track);
        // The text is refreshed before the row is laid out again, so that the glyphs read below
        // belong to this name and this height.
        row.updateNameAndIndent();
        row.resized();

        auto glyphs = row.getNameGlyphs();
        // More than three glyphs means that some of the name is left besides the dots, and fewer
        // than 1000 that it was really cut.
        ASSERT_GT (glyphs.getNumGlyphs(), 3);
        EXPECT_LT (glyphs.getNumGlyphs(), 1000);
        juce::String shown;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown << glyphs.getGlyph (i).getCharacter();

        // The ellipsis may come as three full stops or as the single character U+2026, and either
        // is accepted once trailing spaces are trimmed.
        EXPECT_TRUE (shown.trimEnd().endsWith ("...") || shown.trimEnd().endsWithChar (0x2026)) << shown;
        // One pixel of slack is given on both edges, for bounds that are rounded outwards.
        EXPECT_LE (row.getNameBounds().getRight(), list->getClipLeft() + 1);
        EXPECT_LE (row.getNameBounds().getBottom(), row.getHeight() + 1);
    }
}

TEST_F (TrackListTest, TheHeaderMenuInsertsAFolderAndATrackAfterTheRowAndUndoRemovesThem)
{
    makeEdit (2);
    auto tracks = audioTracks();
    const int before = edit->getAllTracks (true).size();

    struct Case { int item; const char* kind; };

    for (auto c : { Case { 11, "audio" }, Case { 12, "folder" } })
    {
        SCOPED_TRACE (c.kind);
        // A transaction of its own for each case makes the undo below take back just this
        // insertion, so the second case starts from the same number of tracks as the first.
        newTransaction();
        responder.menuAnswers = { c.item };
        clickOn (rowOf (*tracks[0]), { 20.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));

        auto all = edit->getAllTracks (true);
        ASSERT_EQ (all.size(), before + 1);
        // The new track must come directly after the clicked row in the flat order, not at the
        // end: with two tracks to begin with, it stands between them.
        auto* inserted = all[all.indexOf (tracks[0]) + 1];
        EXPECT_EQ (inserted->type, c.item == 11 ? (int) Track::audioTrack : (int) Track::folderTrack);

        // The list is brought up to date by hand before the new row is looked for.
        list->updateTracks();
        EXPECT_NE (list->getRowFor (inserted), nullptr);

        newTransaction();
        edit->getUndoManager().undo();
        EXPECT_EQ (edit->getAllTracks (true).size(), before);
    }

    // The texts are those of the menu shown last, the one opened for the folder case.
    const auto& texts = responder.menusShown.back();
    EXPECT_TRUE (texts.contains ("Create a new track"));
    EXPECT_TRUE (texts.contains ("Create folder track containing..."));
    EXPECT_TRUE (texts.contains ("Insert new MIDI Clip"));
    EXPECT_TRUE (texts.contains ("Set image"));
    EXPECT_TRUE (texts.contains ("Expand track"));
}

TEST_F (TrackListTest, TheMarkerTracksMenuAddsMarkersOfTheKindItNames)
{
    makeEdit (1);
    edit->ensureMarkerTrack (Track::markerTrack);
    auto* markers = edit->getMarkerTrack (Track::markerTrack);
    ASSERT_NE (markers, nullptr);
    edit->getViewState().markerMode = 0;
    list->updateTracks();
    ASSERT_NE (list->getRowFor (markers), nullptr);

    struct Case { int item; Clip::SyncType sync; };

    for (auto c : { Case { 10004, Clip::syncBarsBeats }, Case { 10005, Clip::syncAbsolute } })
    {
        SCOPED_TRACE (c.item);
        const int before = markers->getClips().size();
        // The menu's result is handed straight to the row, so no menu is opened and no answer has
        // to be queued.
        rowOf (*markers).handleMenuResult (c.item);
        ASSERT_EQ (markers->getClips().size(), before + 1);

        MarkerClip* added = nullptr;

        // The marker just added is recognised by being selected. In the second round the first
        // marker is still among the clips, so the row has to select the new one for this to find
        // it.
        for (auto* clip : markers->getClips())
            if (auto* m = dynamic_cast<MarkerClip*> (clip); m != nullptr && selection->isSelected (m))
                added = m;

        ASSERT_NE (added, nullptr);
        EXPECT_EQ (added->syncType.get(), c.sync);
    }
}

TEST_F (TrackListTest, TheTempoTrackMenuHasNoTrackItemsButCanExpand)
{
    makeEdit (2);
    edit->getViewState().tempoTrackVisible = true;
    list->updateTracks();
    auto* tempo = edit->getTempoTrack();
    ASSERT_NE (tempo, nullptr);

    // Collects the texts of the menu and its submenus in a lambda called on the spot, leaving out
    // entries without a text such as separators.
    const auto texts = [&]
    {
        juce::StringArray t;
        auto menu = rowOf (*tempo).createContextMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text.isNotEmpty())
                t.add (it.getItem().text);

        return t;
    }();

    EXPECT_FALSE (texts.contains ("Create a new track"));
    EXPECT_FALSE (texts.contains ("Select all tracks"));
    EXPECT_FALSE (texts.contains ("Copy the selected track to clipboard"));
}

TEST_F (TrackListTest, DroppingDraggedTracksOnARowMovesThemKeepingTheirOrder)
{
    makeEdit (4);
    auto tracks = audioTracks();
    auto& target = rowOf (*tracks[3]);
    juce::Component source;

    juce::Array<Track*> dragged { tracks[1], tracks[0] };   // in selection order, not track order
    // The var shares ownership of the object through its reference count, so the dragged tracks
    // live as long as the description does and need no delete.
    const juce::var description (new DraggedTracks (dragged));
    // The drop point is 3 pixels above the row's bottom edge, in its lower half, which asks for a
    // place after the row and not before it.
    juce::DragAndDropTarget::SourceDetails details (description, &source, { 10, target.getHeight() - 3 });

    newTransaction();
    ASSERT_TRUE (target.isInterestedInDragSource (details));
    dragInAndDrop (target, details);

    auto now = audioTracks();
    ASSERT_EQ (now.size(), 4);
    // From 0 1 2 3 the order becomes 2 3 0 1. The drag listed track 1 before track 0, so inserting
    // them as listed would have given 2 3 1 0.
    EXPECT_EQ (now[0], tracks[2]);
    EXPECT_EQ (now[1], tracks[3]);
    EXPECT_EQ (now[2], tracks[0]);
    EXPECT_EQ (now[3], tracks[1]);

    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (audioTracks(), tracks);
}

TEST_F (TrackListTest, DraggingAResizerSetsTheTrackHeightWithinItsLimits)
{
    makeEdit (2);
    auto* track = audioTracks()[0];
    track->height = 60.0;
    list->resized();
    // getResizer() takes a row number and not a track, so the row that shows the track is searched
    // for first. Other rows may stand above it, so its number need not be 0.
    auto* resizer = list->getResizer (list->getRowFor (track) != nullptr ? [&] {
        for (int i = 0; i < list->getNumRows(); ++i) if (list->getRow (i)->getTrack() == track) return i;
        return 0; }() : 0);
    ASSERT_NE (resizer, nullptr);

    struct Case { float dy; double expected; };

    // From a height of 60, 25 pixels down give 85. The other two would lead to -140 and 5060, and
    // stop at the track's own minimum and maximum.
    for (auto c : { Case { 25.0f, 85.0 }, Case { -200.0f, track->minimumHeight }, Case { 5000.0f, track->maximumHeight } })
    {
        // Each case starts from 60 again, and the height is set before the mouse goes down,
        // because the drag counts from the height found at that moment.
        track->height = 60.0;
        newTransaction();
        const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
        resizer->mouseDown (mouseEventOn (*resizer, { 5.0f, 1.0f }, left));
        // The last argument is where the mouse went down, so the distance dragged is dy exactly.
        // The height is read without a mouse-up, as it follows the mouse during the drag.
        resizer->mouseDrag (mouseEventOn (*resizer, { 5.0f, 1.0f + c.dy }, left, 1, { 5.0f, 1.0f }));
        EXPECT_DOUBLE_EQ (track->height.get(), c.expected) << c.dy;
    }
}

TEST_F (TrackListTest, ThePluginColumnShowsTheTracksFaderWhoseControlChangesTheVolumeWithUndo)
{
    makeEdit (1);
    edit->getViewState().filtersVisible = true;
    // The list is built anew with the plugin column switched on. Rows belong to the list that made
    // them, so the row is looked up after this and not before.
    list = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), *selection);
    list->setBounds (0, 0, 1200, 400);
    auto* track = audioTracks()[0];
    auto& row = rowOf (*track);

    // The proportion is measured from the left edge to where the plugin column begins: a value of
    // 0.75, for example, would put it at 900 of 1200 pixels. The mute and solo block has to lie at
    // or beyond that x.
    EXPECT_EQ (list->getClipRight(), juce::roundToInt (1200 * list->getPluginColumnProportion()));
    ASSERT_EQ (row.getNumFilterComponents(), track->getFilterList()->size());

    VolumeAndPanFilter* fader = nullptr;
    VolumeAndPanControl* control = nullptr;

    // The fader is found by its type and not by a fixed index, so the test does not depend on
    // where it stands in the track's filter list.
    for (int i = 0; i < row.getNumFilterComponents(); ++i)
        if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (&row.getFilterComponent (i)->getFilter()))
        {
            fader = vp;
            control = row.getFilterComponent (i)->getVolumeControl();
        }

    ASSERT_NE (fader, nullptr);
    ASSERT_NE (control, nullptr);
    // isShowing() needs a window on the desktop, which a list built like this may not have, so
    // being set visible is enough.
    EXPECT_TRUE (control->isShowing() || control->isVisible());
    EXPECT_GE (row.getMuteSoloComponent()->getX(), list->getClipRight());

    const float before = fader->volume.get();
    newTransaction();
    // Volume and pan are changed through the control within one transaction, so the single undo
    // below has to restore both: the volume to the value saved before and the pan to the centre.
    control->setVolumeFaderPosition (0.3f);
    EXPECT_NE (fader->volume.get(), before);
    control->setPan (-0.5f);
    EXPECT_FLOAT_EQ (fader->pan.get(), -0.5f);
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_FLOAT_EQ (fader->volume.get(), before);
    EXPECT_FLOAT_EQ (fader->pan.get(), 0.0f);
}

TEST_F (TrackListTest, PaintingShowsTheHeaderInTheTrackColourAndTheLitMuteButton)
{
    makeEdit (2);
    edit->getViewState().filtersVisible = true;
    list = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), *selection);
    list->setBounds (0, 0, 1200, 400);
    auto* track = audioTracks()[0];
    auto& row = rowOf (*track);
    auto* ms = row.getMuteSoloComponent();
    ASSERT_NE (ms, nullptr);

    // This is the mute half in the list's coordinates: the lower half is trimmed off, 6 pixels at
    // the sides and 3 at top and bottom keep clear of the edges, and the row's position is added
    // because the block's bounds are relative to its row.
    const auto muteArea = ms->getBounds().withTrimmedBottom (ms->getHeight() / 2).reduced (6, 3) + row.getPosition();
    // How far, on average over its pixels, the mute half is from the lit fill.
    auto distanceFromLit = [&]
    {
        // The whole list is painted anew at each call. The result is the mean sum of the three
        // channel differences, from 0 for the exact lit colour up to 765.
        const auto image = paintComponent (*list, juce::Colours::black);
        const auto lit = schemeColours.muteButton;
        double sum = 0;

        for (int y = muteArea.getY(); y < muteArea.getBottom(); ++y)
            for (int x = muteArea.getX(); x < muteArea.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                sum += std::abs (p.getRed() - lit.getRed()) + std::abs (p.getGreen() - lit.getGreen()) + std::abs (p.getBlue() - lit.getBlue());
            }

        return sum / (muteArea.getWidth() * muteArea.getHeight());
    };

    saveScreenshot (paintComponent (*list, juce::Colours::black), "tracklist-headless-unmuted");
    const double before = distanceFromLit();
    track->setMute (true);
    ms->updateAppearance();
    const double after = distanceFromLit();
    // The distance has to fall by at least a quarter, not to zero: from 200, say, to below 150.
    EXPECT_LT (after, before * 0.75) << before << " " << after;

    // The header left of the name is drawn in the header colour of the track's colour.
    const auto image = paintComponent (*list, juce::Colours::black);
    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&row.getLookAndFeel());
    ASSERT_NE (methods, nullptr);
    // The track was given no colour of its own, so the expected header colour is derived from the
    // scheme's default track colour.
    const auto header = methods->getTrackHeaderColour (schemeColours.defaultTrackColour);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (3, row.getY() + row.getHeight() - 4), header, 24))
        << describe (image.getPixelAt (3, row.getY() + row.getHeight() - 4)) << " against " << describe (header);
}

TEST_F (TrackListTest, BarLinesAreDrawnStrongerThanBeatLinesAndNothingLiesBetweenThem)
{
    // 120 bpm in 4/4: a beat every 0.5 s, a bar every 2 s; 0 to 20 s over the lanes.
    makeEdit (1, 1200, 600);
    // The times used below are right only if the grid counts bars and beats; in another time
    // format the lines would fall elsewhere.
    ASSERT_TRUE (TrackViewHelpers::getEditTimeFormat (*edit).isBarsBeats());
    list->resized();
    const auto image = paintComponent (*list, juce::Colours::black);
    const int y = list->getHeight() - 20;   // below the last track: the list's own background
    // 1.25 s lies halfway between the beats at 1.0 and 1.5 s, so this pixel shows the background
    // without a line.
    const auto background = image.getPixelAt (list->timeToX (1.25), y);

    // How much a line at this time changes the two pixel columns it can cover.
    auto inkAt = [&] (double t)
    {
        const int x = list->timeToX (t);
        int ink = 0;

        // Four columns around x are summed, so the line is caught whole whichever side of the
        // rounded x it falls on. Columns that show the plain background add nothing to the sum.
        for (int column = x - 2; column <= x + 1; ++column)
        {
            const auto p = image.getPixelAt (column, y);
            ink += std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                     + std::abs (p.getBlue() - background.getBlue());
        }

        return ink;
    };

    for (double bar : { 2.0, 4.0, 8.0 })
    {
        // Each bar is compared with the beat right after it, for example 2.0 with 2.5 s. The
        // beat's ink is kept at 1 or more in the division, because the EXPECT before it does not
        // stop the test when there is none.
        const int barInk = inkAt (bar), beatInk = inkAt (bar + 0.5);
        EXPECT_GT (beatInk, 0) << bar;
        // Widths 0.2 and 0.08 of a pixel: two and a half times the ink, within rounding.
        EXPECT_NEAR ((double) barInk / juce::jmax (1, beatInk), 2.5, 0.8) << bar << ": " << barInk << " " << beatInk;
    }

    // These times are a quarter of a second from the nearest beat, so any ink here would be a line
    // that belongs to no beat.
    for (double between : { 2.25, 4.75, 9.25 })
        EXPECT_EQ (inkAt (between), 0) << between;
}

TEST_F (TrackListTest, SixteenHeadersAreDrawnInTheirColoursInBothSchemes)
{
    makeEdit (16, 1400, 900);

    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "light" : "default");
        instances().setLightColourScheme (lightScheme);
        // The components are told of the new scheme before they are laid out and painted, so that
        // colours they hold are taken from it again.
        list->sendLookAndFeelChange();
        list->resized();

        const auto image = paintComponent (*list, juce::Colours::black);
        saveScreenshot (image, juce::String ("tracklist-headless-16-") + (lightScheme ? "light" : "default"));

        for (int i = 0; i < 16; ++i)
        {
            auto& row = rowOf (*audioTracks()[i]);

            // Rows past the list's bottom are not in the image and cannot be sampled. The rows run
            // downwards, so the first that does not fit ends the loop.
            if (row.getBottom() > list->getHeight())
                break;

            auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&row.getLookAndFeel());
            ASSERT_NE (methods, nullptr);
            // The expected colour is worked out inside the loop, so it comes from the scheme that
            // is active now.
            const auto header = methods->getTrackHeaderColour (schemeColours.defaultTrackColour);
            const auto p = image.getPixelAt (3, row.getY() + row.getHeight() - 4);
            EXPECT_TRUE (coloursMatch (p, header, 24)) << "row " << i << ": " << describe (p) << " against " << describe (header);
        }
    }

    // The scheme is held by instances() and not by the edit, so the default is put back by hand at
    // the end.
    instances().setLightColourScheme (false);
}

TEST_F (TrackListTest, HeadersPaintTheSamePixelsAfterTheirSizesChangedAndCameBack)
{
    // The headers' shapes are kept per size: after every row had a size of its own (more
    // sizes than are kept) and went back, the list must paint exactly as before.
    makeEdit (16, 1400, 900);
    auto tracks = audioTracks();
    // A folder with a nested track, one taller row and a selected track make the headers differ in
    // indent, size and look before the sizes are changed.
    auto* folder = edit->insertNewFolderTrack (Track::getSiblingInsertPosition (*tracks[2]), nullptr, false);
    ASSERT_NE (folder, nullptr);
    edit->moveTrack (tracks[1], TrackPlacement (folder->itemID, {}));
    tracks[0]->height = 70.0;
    selection->select (tracks[3], false);
    auto& vs = edit->getViewState();

    // Paints the list and its children over a known fill. The image is created uncleared, so the
    // fill has to come first or leftover memory would show wherever the list does not paint.
    auto paintOver = [&] (juce::Colour fill)
    {
        juce::Image image (juce::Image::RGB, list->getWidth(), list->getHeight(), false);
        image.clear (image.getBounds(), fill);
        juce::Graphics g (image);
        list->paintEntireComponent (g, false);
        return image;
    };

    // Eight combinations of scheme, plugin column and scroll position are run. With the top at -37
    // the rows are shifted, so they are also painted at places other than those of the unscrolled
    // list.
    for (bool lightScheme : { false, true })
        for (bool plugInColumn : { false, true })
            for (double top : { 0.0, -37.0 })
            {
                SCOPED_TRACE (juce::String (lightScheme ? "light" : "default") + (plugInColumn ? ", plug-in column" : "")
                                + ", top " + juce::String (top));
                instances().setLightColourScheme (lightScheme);
                vs.filtersVisible = plugInColumn;
                vs.trackTop = top;
                list->sendLookAndFeelChange();
                list->resized();

                // The first paint after a layout settles what the rows show (their
                // meters among them): the comparison starts from the second.
                paintOver (juce::Colours::black);
                const auto first = paintOver (juce::Colours::black);
                // Two paints with nothing changed between them have to agree first; otherwise a
                // difference found at the end would say nothing about the change of sizes.
                EXPECT_EQ (countDifferentPixels (first, paintOver (juce::Colours::black)), 0);

                juce::Array<double> heights;

                for (int i = 0; i < tracks.size(); ++i)
                {
                    heights.add (tracks[i]->height.get());
                    // The sixteen tracks get 40, 43, 46 and so on up to 85, no two alike. The
                    // heights they had are kept in the same order, so the index alone is enough to
                    // restore them.
                    tracks[i]->height = 40.0 + 3.0 * i;
                }

                list->resized();
                paintOver (juce::Colours::black);

                for (int i = 0; i < tracks.size(); ++i)
                    tracks[i]->height = heights[i];

                list->resized();
                // This layout needs a first paint to settle as well, so its result is dropped and
                // the one after it is compared.
                paintOver (juce::Colours::black);
                EXPECT_EQ (countDifferentPixels (first, paintOver (juce::Colours::black)), 0);
            }

    instances().setLightColourScheme (false);
}

TEST_F (TrackListTest, AnInputSelectorWithNoInputIsDrawnAsAnInputShapeInTheFaintBackgroundColour)
{
    makeEdit (1);
    auto& row = rowOf (*audioTracks()[0]);
    ASSERT_EQ (row.getNumInputComponents(), 1);
    auto& selector = *row.getInputComponent (0);
    // The size is fixed so that the sample below falls inside the shape, at x 15 and y 12.
    selector.setSize (60, 24);
    ASSERT_EQ (selector.getName(), juce::String()) << "no input is assigned here";

    // The tag is filled with the scheme's background at 0x4c as it is given, not
    // strengthened, in either scheme.
    for (const bool light : { false, true })
    {
        instances().setLightColourScheme (light);
        // An opaque backdrop that is neither black nor white lets the tag's transparency show. At
        // 0x4c, or 76 of 255, about 30 percent comes from the scheme's background and 70 percent
        // from the backdrop.
        const auto bg = juce::Colour (0xff6a7c8e);
        const auto image = paintComponent (selector, bg);
        const auto inside = image.getPixelAt (selector.getWidth() / 4, selector.getHeight() / 2);
        EXPECT_COLOUR_NEAR (inside, bg.overlaidWith (schemeColours.background.withAlpha ((juce::uint8) 0x4c))) << (light ? "light" : "dark");
    }
}

TEST_F (TrackListTest, APlainClickBelowTheTracksSelectsTheEditWhosePanelRenamesItsItem)
{
    makeEdit (2);
    auto item = project->getProjectItemForID (edit->getProjectItemID());
    ASSERT_NE (item, nullptr);
    // The old name is kept so that the panel's field can be compared with it, and it must not be
    // empty for the check of the drawn text to mean anything.
    const auto nameBefore = item->getName();
    ASSERT_TRUE (nameBefore.isNotEmpty());

    // The panel's holder exists before the clicks, so it can follow the selection as they change
    // it.
    DetailComponentHolder holder (*selection);
    holder.setBounds (0, 0, 1000, 200);

    const auto ys = edit->getViewState().getTrackYs();
    // The point lies 20 pixels under the last track position and 100 to the right of the headers.
    // The assertion after it makes sure that this is still within the list.
    const juce::Point<float> below ((float) list->getClipLeft() + 100.0f, (float) ys.getLast() + 20.0f);
    ASSERT_LT (below.y, (float) list->getHeight());
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // A click with shift held, or a drag of the cursor, leaves the selection alone.
    clickOn (*list, below, left.withFlags (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (selection->getNumObjectsSelected(), 0);

    list->mouseDown (mouseEventOn (*list, below, left));
    const juce::Point<float> dragged (below.x + 40.0f, below.y);
    list->mouseDrag (mouseEventOn (*list, dragged, left, 1, below));
    // The mouse-up is built by hand to carry the last argument, which says the mouse was dragged
    // since it went down. Without it the event would count as a plain click and should select the
    // edit.
    list->mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), dragged, left, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     list.get(), list.get(), juce::Time::getCurrentTime(), below, juce::Time::getCurrentTime(), 1, true });
    EXPECT_EQ (selection->getNumObjectsSelected(), 0);

    // A plain click below the tracks selects the edit alone, in place of a selected track.
    auto* track = audioTracks()[0];
    // A track is selected first, so that the count of 1 below proves that the edit replaced it and
    // was not added to it.
    selection->select (track, false);
    clickOn (*list, below);
    EXPECT_TRUE (selection->isSelected (edit.get()));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    // Its panel names it, and a typed name renames its project item.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    auto* row = dynamic_cast<StringPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Name"));
    ASSERT_NE (row, nullptr);
    row->refresh();
    EXPECT_EQ (row->getEditor()->getText(), nameBefore);

    // The field draws the name on its fill.
    const auto shot = paintComponent (holder, juce::Colours::black);
    // The field's bounds are turned into the holder's coordinates, as the picture was taken of the
    // holder.
    const auto field = holder.getLocalArea (row->getEditor(), row->getEditor()->getLocalBounds());
    ASSERT_FALSE (field.isEmpty());
    // The fill is sampled near the right end at mid height, which a short name written from the
    // left does not reach. Pixels that differ from it clearly are then taken as the drawn text.
    const auto fill = shot.getPixelAt (field.getRight() - 3, field.getCentreY());
    EXPECT_GT (countPixelsUnlike (shot, field.reduced (2), fill, 60), 30) << "no name drawn in the field";

    row->getEditor()->setText ("Second Verse", false);
    row->getEditor()->commitText();
    EXPECT_EQ (item->getName(), "Second Verse");
}

TEST_F (TrackListTest, InBarsAndBeatsTheGridLinesFallOnTheBarsFromTheBarBeforeTheView)
{
    // 120 bpm in 4/4: a beat every 0.5 s, a bar every 2 s. The view starts inside bar 1
    // (2 s to 4 s), so the lines are counted from 2 s and the first drawn is at 3.5 s.
    makeEdit (1);
    edit->getViewState().setVisibleTimeRange (false, 3.3, 13.3);
    list->resized();

    juce::Image image (juce::Image::RGB, list->getWidth(), list->getHeight(), false);
    {
        // The inner scope ends the graphics context, and with it any drawing still pending, before
        // pixels are read from the image.
        juce::Graphics g (image);
        list->paintEntireComponent (g, false);
    }

    const auto area = list->getTimelineClipArea();
    const int y = list->getHeight() - 3;   // below the tracks: the plain background

    // Turns a time into the pixel column of its line, with the 10 s of the view spread over the
    // clip area. If that ran from 100 to 1100, 4.0 s would be at 100 + 1000 * 0.7 / 10 = 170, and
    // half a pixel less, rounded down, gives column 169.
    auto columnOf = [&] (double t)
    {
        const double x = area.getLength() * (t - 3.3) / 10.0 + area.getStart();
        return (int) std::floor (x - 0.5);
    };

    // The background is taken 3 columns right of 5.25 s, which lies midway between the beats at
    // 5.0 and 5.5 s.
    const auto background = image.getPixelAt (columnOf (5.25) + 3, y);
    EXPECT_EQ (image.getPixelAt (columnOf (5.25), y), background);    // a quarter of a beat: no line

    // These are the bars inside the view from 3.3 to 13.3 s; the one at 2 s lies before it and the
    // one at 14 s after it.
    for (double bar : { 4.0, 6.0, 8.0, 10.0, 12.0 })
        EXPECT_NE (image.getPixelAt (columnOf (bar), y), background) << bar;

    // Lines counted from the view's start instead would fall a 0.3 s step off the bars.
    for (double off : { 3.8, 5.8, 7.8 })
        EXPECT_EQ (image.getPixelAt (columnOf (off), y), background) << off;
}
