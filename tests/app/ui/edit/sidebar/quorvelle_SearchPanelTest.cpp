// The search pane: a table of queries over the three libraries (text in any listed
// column, a loop by its file name only, tags exact and case-sensitive), the grouped rows
// and "No Results Found", cell texts and sorting, what drags carry (a loop dropped on a
// track makes a clip, undone in one step), the context menu and preset deletion, the
// library choice and order, the tag area's resizer and the layout, the preview of the
// selected row, and a library whose tree is replaced.

#include "quorvelle_SearchTestSupport.h"
#include "../../../import/quorvelle_CopyQuestionAnswers.h"

#include <ui/edit/sidebar/SearchPanel.h>
#include <ui/edit/sidebar/NotificationsTree.h>
#include <ui/edit/EditSidePanel.h>
#include <ui/edit/StripWindow.h>
#include <projects/NotificationCentre.h>
#include <ui/plugins/PluginChooser.h>
#include <ui/plugins/rack/RackEditor.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <ui/edit/plugins/FilterConnectorComponent.h>
#include <ui/settings/PluginLibrary.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class SearchPanelTest  : public SearchTest
    {
    protected:
        void TearDown() override
        {
            pane.reset();
            previews.reset();
            SearchTest::TearDown();
        }

        SearchPanel& makePane (int width = 300, int height = 500)
        {
            if (edit == nullptr)
                makeEdit (2);

            previews = std::make_unique<FilePreviewSet> (*edit);
            pane = std::make_unique<SearchPanel> (edit->getViewState(), *previews);
            pane->setBounds (0, 0, width, height);
            filter();
            return *pane;
        }

        /** Runs the filter and the change message that follows it. */
        void filter()
        {
            pane->model.updateResults();
            quorvelle_test::pumpMessageLoop (20);
        }

        /** The names the rows show (header rows as "[Loops]" and so on), in row order. */
        juce::StringArray rowNames()
        {
            juce::StringArray names;
            auto& m = pane->model;

            for (int row = 0; row < m.getNumRows(); ++row)
            {
                const auto item = m.getTreeForRow (row);

                if (! item.isValid())
                {
                    static const char* titles[] = { "[Loops]", "[Presets]", "[Plugins]" };
                    names.add (titles[m.getGroupKind (m.getGroupForHeaderRow (row))]);
                }
                else
                {
                    names.add (SearchPanelModel::getCellText (item, m.getPropertyForColumn (item.getType(), 2)));
                }
            }

            return names;
        }

        int firstRowOf (const juce::ValueTree& item)
        {
            for (int row = 0; row < pane->model.getNumRows(); ++row)
                if (pane->model.getTreeForRow (row) == item)
                    return row;

            return -1;
        }

        std::unique_ptr<FilePreviewSet> previews;
        std::unique_ptr<SearchPanel> pane;
    };
}

TEST_F (SearchPanelTest, ATableOfQueriesFindsLoopsPresetsAndPluginsByTextAndTags)
{
    addLoop (writeWave ("drums/kick 01.wav"), "Bass|Drum_Loop");
    addLoop (writeWave ("Kick Loops/snare.wav", 2), "bass");
    addPreset ("Warm Pad", "Pad|Bass");
    addPreset ("Kick Bus");
    addPlugin ("Reverb", "QuorvelleInternal", "reverb", "FX");
    addPlugin ("Kicker", "VST3", "VST3-Kicker-1");

    auto& p = makePane();

    struct Case { const char* text; juce::StringArray tags; juce::StringArray expected; };
    const Case cases[] =
    {
        { "",      {},               { "[Loops]", "kick 01.wav", "snare.wav", "[Presets]", "Warm Pad", "Kick Bus", "[Plugins]", "Reverb", "Kicker" } },
        // The file name of a loop matches, the folder part of its path does not.
        { "KICK",  {},               { "[Loops]", "kick 01.wav", "[Presets]", "Kick Bus", "[Plugins]", "Kicker" } },
        { "pad",   {},               { "[Presets]", "Warm Pad" } },
        // The "id" text of a plug-in (its idString is searched too) and the format.
        { "vst3-", {},               { "[Plugins]", "Kicker" } },
        { "",      { "Bass" },       { "[Loops]", "kick 01.wav", "[Presets]", "Warm Pad" } },
        { "",      { "bass" },       { "[Loops]", "snare.wav" } },
        { "",      { "Bass", "Pad" },{ "[Presets]", "Warm Pad" } },
        { "warm",  { "FX" },         {} },
        { "nothing like it", {},     {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " / " + c.tags.joinIntoString (","));
        p.model.searchText = c.text;
        p.model.requiredTags = c.tags;
        filter();
        EXPECT_EQ (rowNames(), c.expected);
    }
}

TEST_F (SearchPanelTest, GroupsWithoutResultsGiveNoRowsAndAnEmptyTableSaysSo)
{
    const auto loop = addLoop (writeWave ("a.wav"));
    addLoop (writeWave ("b.wav", 2));
    addPreset ("Lead");
    auto& p = makePane();
    auto& m = p.model;

    // A collapsed group shows its header only, and a header row has no item.
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "a.wav", "b.wav", "[Presets]", "Lead" }));
    m.groups[0]->expanded = false;
    filter();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "[Presets]", "Lead" }));
    EXPECT_FALSE (m.getTreeForRow (0).isValid());
    EXPECT_FALSE (m.getTreeForRow (3).isValid());

    // A click on the header's expander opens the group again; further right it does nothing.
    juce::Component headerRow;
    headerRow.setSize (280, 18);
    m.cellClicked (0, 2, mouseEventOn (headerRow, { 40.0f, 5.0f }));
    EXPECT_FALSE (m.groups[0]->expanded);
    m.cellClicked (0, 2, mouseEventOn (headerRow, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (m.groups[0]->expanded);

    // The selected rows give their trees; the header rows stay in the list, invalid.
    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 2 });
    const auto trees = m.getTreesForRows (rows);
    ASSERT_EQ (trees.size(), 2);
    EXPECT_FALSE (trees[0].isValid());
    EXPECT_EQ (trees[1], loop);

    // No results at all: no rows, and the table's centre shows the text.
    const auto centreInk = [&]
    {
        auto image = paintComponent (p.table, juce::Colours::black);
        int ink = 0;

        for (int x = 20; x < p.table.getWidth() - 20; ++x)
            for (int y = p.table.getHeight() / 2 - 6; y < p.table.getHeight() / 2 + 6; ++y)
                ink += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

        return ink;
    };

    p.table.setBounds (0, 0, 300, 300);
    const int inkWithRows = centreInk();
    m.searchText = "zzz";
    filter();
    EXPECT_EQ (m.getNumRows(), 0);
    EXPECT_GT (centreInk(), inkWithRows + 20);
}

TEST_F (SearchPanelTest, CellTextsAndSortingFollowTheStoredValues)
{
    const auto gone = temp.folder.getChildFile ("gone.wav");
    const auto loop = addLoop (writeWave ("z/b.wav"), "Drum_Loop|Funk");
    addLoop (gone);
    addLoop (writeWave ("a/c.wav", 2));
    addPreset ("Loop 10");
    addPreset ("Loop 2");
    addPlugin ("Zed", "AudioUnit", "au");
    addPlugin ("Amp", "VST3", "v3");
    addPlugin ("Mid", "LV2", "lv");

    auto& p = makePane();
    EXPECT_EQ (SearchPanelModel::getCellText (loop, ModelIds::tags), juce::String ("Drum Loop, Funk"));
    EXPECT_EQ (SearchPanelModel::getCellText (manager().loopLibrary->state.getChild (1), ModelIds::path),
               juce::String ("< File missing >"));
    EXPECT_TRUE (SearchPanelModel::getIconForItem (manager().loopLibrary->state.getChild (1)).isEmpty());
    EXPECT_FALSE (SearchPanelModel::getIconForItem (loop).isEmpty());

    struct Case { const char* name; int column; bool forwards; juce::StringArray expected; };
    const Case cases[] =
    {
        // By the name column: loops by their whole path, presets in natural order.
        { "name", 2, true, { "[Loops]", "c.wav", "< File missing >", "b.wav", "[Presets]", "Loop 2", "Loop 10",
                             "[Plugins]", "Amp", "Mid", "Zed" } },
        { "name backwards", 2, false, { "[Loops]", "b.wav", "< File missing >", "c.wav", "[Presets]", "Loop 10", "Loop 2",
                                        "[Plugins]", "Zed", "Mid", "Amp" } },
        // The icon column: loops by path, presets by name, plug-ins by format.
        { "icon", 1, true, { "[Loops]", "c.wav", "< File missing >", "b.wav", "[Presets]", "Loop 2", "Loop 10",
                             "[Plugins]", "Zed", "Mid", "Amp" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.model.sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (rowNames(), c.expected);
    }

    // A new filter run keeps the order the header asks for.
    p.table.table.getHeader().setSortColumnId (2, false);
    filter();
    EXPECT_EQ (rowNames()[1], juce::String ("b.wav"));
}

TEST_F (SearchPanelTest, TheFormatColumnNamesTheProgramsOwnEffectsBuiltInWhole)
{
    const auto own = addPlugin ("#QCompressor", "QuorvelleInternal", "QuorvelleInternal-#QCompressor-Qcmp");
    const auto other = addPlugin ("Amp", "VST3", "v3");
    auto& p = makePane();

    EXPECT_EQ (SearchPanelModel::getCellText (own, ModelIds::format), juce::String ("Built-in"));
    EXPECT_EQ (SearchPanelModel::getCellText (other, ModelIds::format), juce::String ("VST3"));
    EXPECT_EQ (own[ModelIds::format].toString(), juce::String ("QuorvelleInternal"));   // the stored value stays

    // The column (80 wide, its text 4 narrower) shows the whole name, which the format's
    // own name would not fit; its auto-size width is the shown text's.
    auto& header = p.table.table.getHeader();
    const int formatColumn = 3;
    ASSERT_EQ (header.getColumnName (formatColumn), juce::String ("Format"));
    const int room = header.getColumnWidth (formatColumn) - 4;
    ASSERT_GT (p.model.font.getStringWidthFloat ("QuorvelleInternal"), (float) room);
    EXPECT_LE (p.model.font.getStringWidthFloat (SearchPanelModel::getCellText (own, ModelIds::format)), (float) room);
    EXPECT_EQ (p.model.getColumnAutoSizeWidth (formatColumn),
               8 + (int) std::ceil (std::max (p.model.font.getStringWidthFloat ("Built-in"), p.model.font.getStringWidthFloat ("VST3"))));
}

TEST_F (SearchPanelTest, DragsCarryTheirItemsAndADroppedLoopBecomesAClipInOneUndoStep)
{
    const auto wave = writeWave ("loops/beat.wav");
    addLoop (wave);
    addLoop (temp.folder.getChildFile ("missing.wav"));
    const auto preset = addPreset ("Lead");
    addPlugin ("Reverb", "QuorvelleInternal", "reverb");
    auto& p = makePane();
    auto& m = p.model;

    const auto rowsOf = [] (int first, int count) { juce::SparseSet<int> s; s.addRange ({ first, first + count }); return s; };

    // Both loop rows: only the readable file travels.
    const auto loops = m.getDragSourceDescription (rowsOf (1, 2));
    auto* files = FileDragList::getFrom (loops);
    ASSERT_NE (files, nullptr);
    EXPECT_EQ (files->files, juce::StringArray (wave.getFullPathName()));
    EXPECT_EQ (files->placement, 0);

    const auto presetDescription = m.getDragSourceDescription (rowsOf (firstRowOf (preset), 1));   // holds the object
    auto* presetDrag = dynamic_cast<ReferenceCountedValueTree*> (presetDescription.getObject());
    ASSERT_NE (presetDrag, nullptr);
    EXPECT_EQ (presetDrag->tree, preset);   // the library's own tree, not a copy

    auto pluginDrag = m.getDragSourceDescription (rowsOf (m.getNumRows() - 1, 1));
    EXPECT_NE (dynamic_cast<NewPluginDragSource*> (pluginDrag.getObject()), nullptr);
    EXPECT_TRUE (m.getDragSourceDescription (rowsOf (0, 1)).isVoid());   // a header row alone

    // The loop dropped on the second track's lane at x = 250 (without snapping).
    edit->getViewState().snapToTimecode = false;
    selection->editViewState = &edit->getViewState();   // a drop pastes through the view's manager,
    selection->edit = edit.get();                        // which an edit tab ties to its view
    auto* track = audioTracks()[1];
    auto& lane = rowOf (*track).getTrackItemHolder();
    juce::DragAndDropTarget::SourceDetails onLane (loops, &p.table.table, { 250, 5 });
    ASSERT_TRUE (lane.isInterestedInDragSource (onLane));
    newTransaction();
    // The loop lies outside the project's folder: the drop asks whether to copy it in.
    // Then whether to detect the tempo of its clip ("No").
    const auto dialogsBefore = responder.dialogsRun.size();
    responder.dialogAnswers.push_back (answerCopy (2));
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 2; });
    dragInAndDrop (lane, onLane);
    ASSERT_EQ (responder.dialogsRun.size(), dialogsBefore + 2);
    EXPECT_EQ (responder.dialogsRun.back(), "Detect Tempo");
    const auto bubbles = responder.getBubbleTexts();

    ASSERT_EQ (track->getClips().size(), 1) << bubbles.joinIntoString (" / ") << " " << log->getLines().joinIntoString (" / ");
    EXPECT_NEAR (track->getClips()[0]->getStartTime(), 250 * 20.0 / lane.getWidth(), 1.0e-6);

    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getClips().size(), 0);
}

TEST_F (SearchPanelTest, TheContextMenuOffersWhatTheItemAllowsAndPresetsAreDeletedAfterAsking)
{
    const auto loop = addLoop (writeWave ("x/loop.wav"));
    const auto gone = addLoop (temp.folder.getChildFile ("gone.wav"));
    const auto plugin = addPlugin ("Reverb", "QuorvelleInternal", "reverb");
    juce::Array<juce::ValueTree> presets { addPreset ("A"), addPreset ("B"), addPreset ("C") };
    auto& p = makePane();

    struct Case { const char* name; juce::Array<juce::ValueTree> items; juce::StringArray menu; };
    const Case cases[] =
    {
        { "plug-in",      { plugin }, { "Set Tags..." } },
        { "missing loop", { gone },   { "Set Tags..." } },
        { "loop",         { loop },   { "Set Tags...", "Open the folder containing this file..." } },
        { "presets",      presets,    { "Set Tags...", "Edit Preset", "Delete Presets", "Export Preset", "Import Preset" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        responder.menusShown.clear();
        p.model.showItemMenu (c.items);
        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown[0], c.menu);
    }

    // Deleting three presets asks with the plural text; cancelling keeps them.
    responder.okCancelAnswers = { false };
    SearchPanelModel::deletePresets (presets);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, juce::String ("Confirm Preset Deletion?"));
    EXPECT_EQ (responder.boxes[0].message, juce::String ("Are you sure you want to remove the 3 selected presets from all projects? "
                                                         "Note that this is not undoable!"));
    EXPECT_EQ (responder.boxes[0].buttons[0], juce::String ("Delete"));
    EXPECT_EQ (manager().presetLibrary->state.getNumChildren(), 3);

    responder.okCancelAnswers = { true };
    SearchPanelModel::deletePresets ({ presets[0], presets[2] });
    ASSERT_EQ (manager().presetLibrary->state.getNumChildren(), 1);
    EXPECT_EQ (manager().presetLibrary->state.getChild (0), presets[1]);
    EXPECT_TRUE (manager().presetLibrary->getLibraryFile().existsAsFile());

    // The library change re-filters the pane by itself.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return firstRowOf (presets[0]) < 0 && firstRowOf (presets[1]) >= 0; }, 2000));
}

TEST_F (SearchPanelTest, SwitchedOffLibrariesAndTheLibraryOrderAreKept)
{
    addLoop (writeWave ("l.wav"));
    addPreset ("P");
    addPlugin ("Q", "VST3", "q");
    makeEdit (1);
    edit->getViewState().disabledSearchLibraries = "preset";
    auto& p = makePane();

    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "l.wav", "[Plugins]", "Q" }));

    // The library menu ticks the switched-on libraries.
    juce::Button& button = p.table.searchBox.searchButton;
    responder.menuAnswers = { 0 };
    p.showLibraryMenu (button);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Loop", "Preset", "Plugin" }));

    // A command click on "Plugin" leaves only the plug-ins; the other two kinds are stored.
    p.libraryMenuItemChosen (3, true);
    filter();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Plugins]", "Q" }));
    EXPECT_EQ (edit->getViewState().disabledSearchLibraries.get(), juce::String ("preset loop"));

    // A plain choice toggles one library.
    p.libraryMenuItemChosen (1, false);
    filter();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "l.wav", "[Plugins]", "Q" }));
    EXPECT_EQ (edit->getViewState().disabledSearchLibraries.get(), juce::String ("preset"));

    // setSearchKind switches a library on and clears the required tags when asked.
    p.model.requiredTags = { "x" };
    p.setSearchKind (1, true, true);
    filter();
    EXPECT_TRUE (p.model.requiredTags.isEmpty());
    EXPECT_EQ (edit->getViewState().disabledSearchLibraries.get(), juce::String());

    // "plugin loop": a plug-in group, then a loop group, and no preset group.
    UserSettings::getInstance().setString ("libraryOrder", "plugin loop");
    p.rebuildGroups();
    filter();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Plugins]", "Q", "[Loops]", "l.wav" }));
}

TEST_F (SearchPanelTest, TheResizerSetsTheTagAreaAndTheLayoutKeepsItsMargins)
{
    auto& p = makePane (300, 500);
    auto& vs = edit->getViewState();

    // The tag area takes the stored share (0.3) of the height above the preview.
    const int above = 500 - 12 - 34;
    EXPECT_TRUE (p.tagComponent->isVisible());
    EXPECT_EQ (p.preview.getBounds(), juce::Rectangle<int> (6, 500 - 6 - 34, 288, 34));
    EXPECT_EQ (p.tagComponent->getHeight(), (int) (0.3f * above) - 2);
    EXPECT_EQ (p.table.getY(), (int) (0.3f * above) + 6 + 4);

    struct Case { float position; float stored; bool tagsShown; int tagHeight; };
    const Case cases[] =
    {
        { 0.03f, -1.0f, false, 0 },
        { 0.5f,  0.5f,  true,  (int) (0.5f * above) - 2 },
        { 0.95f, 0.95f, true,  (int) (0.8f * above) - 2 },    // at most 80 %
        { 0.06f, 0.06f, true,  (int) (0.1f * above) - 2 },    // at least 10 %
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        p.resizer->positionChanged (c.position);
        EXPECT_FLOAT_EQ (vs.searchPanelTagHeight.get(), c.stored);
        EXPECT_EQ (p.tagComponent->isVisible(), c.tagsShown);

        if (c.tagsShown)
        {
            EXPECT_EQ (p.tagComponent->getHeight(), c.tagHeight);
        }
    }

    // A drag of the bar to the top of its range hides the tag area.
    p.resizer->mouseDown (mouseEventOn (*p.resizer, { 5.0f, 1.0f }));
    p.resizer->mouseDrag (mouseEventOn (*p.resizer, { 5.0f, -500.0f }, {}, 1, { 5.0f, 1.0f }));
    EXPECT_FLOAT_EQ (vs.searchPanelTagHeight.get(), -1.0f);

    // 46 pixels or less: the preview has all the height inside the margins.
    p.setSize (300, 46);
    EXPECT_EQ (p.preview.getBounds(), juce::Rectangle<int> (6, 6, 288, 34));
    EXPECT_EQ (p.table.getHeight(), 0);
}

TEST_F (SearchPanelTest, NameAndTagsShareANarrowTableAndKeepTheirWidthsInAWideOne)
{
    auto& p = makePane (220, 500);
    auto& header = p.table.table.getHeader();
    const int shown = p.table.table.getWidth() - p.table.table.getViewport()->getScrollBarThickness();

    // Narrow: the tags column starts and ends inside what the table shows.
    const auto tags = header.getColumnPosition (header.getIndexOfColumnId (4, true));
    EXPECT_GE (tags.getWidth(), 60);
    EXPECT_LE (tags.getRight(), shown);
    EXPECT_EQ (header.getColumnWidth (2), header.getColumnWidth (4));

    // A column the user sizes keeps its width while the pane's width stays.
    header.setColumnWidth (4, 40);
    p.setSize (220, 400);
    EXPECT_EQ (header.getColumnWidth (4), 40);

    // Wide: both at their first width, 180.
    p.setSize (600, 500);
    EXPECT_EQ (header.getColumnWidth (2), 180);
    EXPECT_EQ (header.getColumnWidth (4), 180);
}

TEST_F (SearchPanelTest, TheSelectedRowIsPreviewedAndAHeaderRowEmptiesThePreview)
{
    const auto wave = writeWave ("pv/one.wav");
    const auto loop = addLoop (wave);
    auto preset = addPreset ("Lead");
    preset.setProperty (ModelIds::description, "A bright lead", nullptr);
    auto plugin = addPlugin ("Reverb", "QuorvelleInternal", "reverb");
    plugin.setProperty (ModelIds::manufacturer, "Quorvelle", nullptr);
    auto& p = makePane();
    auto& table = p.table.table;

    table.selectRow (firstRowOf (loop));
    ASSERT_NE (p.preview.audioPreview, nullptr);
    EXPECT_EQ (p.preview.audioPreview->file.file, wave);
    EXPECT_EQ (p.getSelectedFiles(), juce::Array<juce::File> ({ wave }));

    table.selectRow (firstRowOf (preset));
    EXPECT_EQ (p.preview.audioPreview, nullptr);
    ASSERT_NE (p.preview.presetPreview, nullptr);
    EXPECT_EQ (p.preview.presetPreview->descriptionEditor.getText(), juce::String ("A bright lead"));
    EXPECT_TRUE (p.getSelectedFiles().isEmpty());

    table.selectRow (firstRowOf (plugin));
    EXPECT_EQ (p.preview.presetPreview->descriptionEditor.getText(), juce::String ("Reverb, Quorvelle"));

    table.selectRow (0);   // the loops' header
    EXPECT_FALSE (p.preview.presetPreview->item.isValid());
}

TEST_F (SearchPanelTest, AReplacedLibraryTreeTakesItsGroupsPlace)
{
    addLoop (writeWave ("old.wav"));
    addPreset ("P");
    auto& p = makePane();
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "old.wav", "[Presets]", "P" }));

    juce::ValueTree fresh (ModelIds::LOOPS);
    juce::ValueTree loop (ModelIds::LOOP);
    loop.setProperty (ModelIds::path, writeWave ("new.wav", 3).getFullPathName(), nullptr);
    fresh.appendChild (loop, nullptr);
    manager().loopLibrary->setLibraryTree (fresh);
    filter();

    ASSERT_EQ (p.model.groups.size(), 3);   // the plug-ins' group has no rows here
    EXPECT_EQ (p.model.groups[0]->tree, fresh);
    EXPECT_EQ (rowNames(), juce::StringArray ({ "[Loops]", "new.wav", "[Presets]", "P" }));

    // Items added later show after the pane's own deferred re-filter.
    addPreset ("Q");
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return rowNames().contains ("Q"); }, 2000));
}

TEST_F (SearchPanelTest, TheRowCountBadgeShowsTheCountOnARedDisc)
{
    auto& p = makePane();

    // Without shift held (and outside a main window) drags show the rows themselves.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    EXPECT_FALSE (RowCountBadge::create (p.table.table).isValid());
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE (RowCountBadge::create (p.table.table).isValid());

    const auto badge = RowCountBadge::draw (12);
    ASSERT_EQ (badge.getWidth(), 20);
    ASSERT_EQ (badge.getHeight(), 20);
    EXPECT_EQ (badge.getPixelAt (0, 0).getAlpha(), 0);          // outside the disc
    EXPECT_TRUE (coloursMatch (badge.getPixelAt (3, 10), schemeColours.red, 40));

    // The digits are drawn in the light colour over the red.
    int light = 0;

    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            light += coloursMatch (badge.getPixelAt (x, y), schemeColours.light, 60) ? 1 : 0;

    EXPECT_GT (light, 6);
}

TEST_F (SearchPanelTest, ANotificationsActionSearchesTheEditWindowsSearchPaneForItsFileOrPlugin)
{
    addLoop (writeWave ("downloads/kick 01.wav"), "Drums");
    addPlugin ("Kicker", "VST3", "VST3-Kicker-1");
    makeEdit (1);
    auto& view = edit->getViewState();

    StripWindow window (*edit, view, edit->getTransportControl(), selection.get());
    window.addSidePanel (std::make_unique<EditSidePanel> (window));
    window.setSize (1200, 700);
    auto* search = dynamic_cast<SearchPanel*> (window.getSidePanel (0)->findPane ("Search"));
    ASSERT_NE (search, nullptr);

    struct Case { const char* type; juce::String file, name; const char* searched; const char* switchedOn; const char* what; };
    const Case cases[] = {
        { "audioFile", temp.folder.getChildFile ("downloads/kick 01.wav").getFullPathName(), "Kick pack",
          "kick 01", "loop", "a downloaded loop: its file name, in the loops" },
        { "plugin", "VST3:Kicker", "Kicker", "Kicker", "plugin", "a plug-in: its name, in the plug-ins" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The panels hidden at another pane, the library to search switched off, a tag set.
        view.sidePanelsShown = false;
        view.currentSidePanel = "Files";
        view.disabledSearchLibraries = "loop preset plugin";
        search->applyDisabledLibraries();
        search->model.requiredTags = { "Drums" };

        auto r = NotificationCentre::createNotification (c.name, {}, c.type, {});
        r.setProperty ("file", c.file, nullptr);
        NotificationsTree::NotificationItemTree::OverlayComponent overlay (r, true);
        window.addAndMakeVisible (overlay);
        ASSERT_TRUE (overlay.actionButton.isVisible());
        ASSERT_TRUE (overlay.actionButton.isEnabled());
        overlay.actionButton.triggerClick();

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return search->model.searchText == c.searched; }, 2000))
            << search->model.searchText;
        EXPECT_TRUE (view.sidePanelsShown.get());
        EXPECT_EQ (window.getSidePanel (0)->getCurrentPane(), search);
        // Only the library searched is switched on.
        const auto off = juce::StringArray::fromTokens (view.disabledSearchLibraries.get(), " ", {});
        EXPECT_EQ (off.size(), 2) << view.disabledSearchLibraries.get();
        EXPECT_FALSE (off.contains (c.switchedOn)) << view.disabledSearchLibraries.get();
        // The loop search also clears the required tags, though the loops have that tag.
        if (juce::String (c.type) == "audioFile")
        {
            EXPECT_TRUE (search->model.requiredTags.isEmpty());
        }
        window.removeChildComponent (&overlay);
    }
}

TEST_F (SearchPanelTest, APluginDraggedFromItsSearchRowOrItsNotificationIsMadeWhereItIsDroppedInOneUndoStep)
{
    // The plug-in library as the application has it: the built-in types and the scanned
    // plug-ins, here Debian's LSP equaliser (when installed) and the test gain VST3.
    auto& known = quorvelle_test::filterManager().knownPluginList;
    const struct KnownListCleaner { juce::KnownPluginList& list; ~KnownListCleaner() { list.clear(); } } cleaner { known };
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");
    const auto gain = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_TRUE (gain.name.isNotEmpty());
    quorvelle::installEffectSuite (quorvelle_test::filterManager());
    manager().pluginLibrary->updateFromKnownList();

    makeEdit (2);
    auto& p = makePane();
    auto* track = audioTracks()[0];
    auto& clip = [&]() -> Clip&
    {
        auto v = newClipState ("wave", {}, 1.0, 2.0);
        audioTracks()[1]->state.appendChild (v, nullptr);
        auto* c = dynamic_cast<WaveAudioClip*> (audioTracks()[1]->getClips().getLast());
        c->setSourceItemFile (writeWave ("clip.wav"));
        return *c;
    }();
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto rack = getRackList (*edit)->addNewRackType();
    ASSERT_NE (rack, nullptr);
    RackEditorClasses::RackEditorContentComp rackEditor (*rack);
    rackEditor.setSize (900, 600);
    quorvelle_test::pumpMessageLoop (20);
    list->resized();
    newTransaction();

    // The places a plug-in drag can end, each with the plug-ins it holds.
    enum Target { trackConnector, clipStrip, rackCanvas, folderConnector };

    const auto pluginsAt = [&] (Target t)
    {
        juce::Array<AudioFilter*> filters;

        switch (t)
        {
            case trackConnector:    filters = track->getFilterList()->getFilters(); break;
            case clipStrip:         filters = clip.getFilterList()->getFilters(); break;
            case rackCanvas:        for (auto* f : rack->getFilters()) filters.add (f); break;
            case folderConnector:   filters = folder->getFilterList()->getFilters(); break;
        }

        juce::StringArray names;

        for (auto* f : filters)
            names.add (f->getPluginType() + " " + f->getName());

        return names;
    };

    const auto drop = [&] (const juce::var& description, Target t)
    {
        juce::DragAndDropTarget* target = nullptr;
        juce::Point<int> at (2, 2);

        if (t == trackConnector || t == folderConnector)
        {
            auto& row = rowOf (t == trackConnector ? (Track&) *track : (Track&) *folder);
            row.updateFilters();
            ASSERT_GT (row.getNumFilterConnectors(), 0);
            target = row.getFilterConnector (0);
        }
        else if (t == clipStrip)
        {
            auto& lane = rowOf (*audioTracks()[1]).getTrackItemHolder();
            lane.updateClipPositions (true);

            for (auto* c : lane.getChildren())
                if (auto* s = dynamic_cast<AudioStripBase*> (c); s != nullptr && s->audioClip == &clip)
                    target = s;
        }
        else
        {
            target = &rackEditor.canvas;
            at = { 300, 150 };
            responder.okCancelAnswers.push_back (false);    // an empty rack asks whether to wire it
        }

        ASSERT_NE (target, nullptr);
        const juce::DragAndDropTarget::SourceDetails details (description, &p.table.table, at);
        ASSERT_TRUE (target->isInterestedInDragSource (details));
        target->itemDragEnter (details);
        target->itemDropped (details);
    };

    const auto searchRowDrag = [&] (const juce::String& key)
    {
        const auto entry = manager().pluginLibrary->findPlugin (key);
        EXPECT_TRUE (entry.isValid()) << key;
        const int row = firstRowOf (entry);
        EXPECT_GE (row, 0) << key;
        juce::SparseSet<int> rows;
        rows.addRange ({ row, row + 1 });
        return p.model.getDragSourceDescription (rows);
    };

    const auto notificationDrag = [&] (const juce::String& file)
    {
        auto r = NotificationCentre::createNotification ("Installed", {}, "plugin", {});
        r.setProperty ("file", file, nullptr);
        return NotificationsTree::NotificationItemTree (r, juce::Font (14.0f), true).getDragSourceDescription();
    };

    struct Case { juce::String what; bool fromSearch; juce::String key; Target target; juce::String made; };
    std::vector<Case> cases =
    {
        { "Volume and Pan from the search onto a track",    true,  "volume", trackConnector,  "volume Volume & Pan Plugin" },
        { "Volume and Pan from the search onto a clip",     true,  "volume", clipStrip,       "volume Volume & Pan Plugin" },
        { "Volume and Pan from the search into a rack",     true,  "volume", rackCanvas,      "volume Volume & Pan Plugin" },
        { "Volume and Pan onto a folder: text only there",  true,  "volume", folderConnector, {} },
        { "the gain from its notification onto a track",    false, gain.createIdentifierString(), trackConnector, "vst " + gain.name },
        { "the gain from its notification into a rack",     false, gain.createIdentifierString(), rackCanvas,     "vst " + gain.name },
        { "a notification of a plug-in not installed",      false, "VST3-Not Installed-1-2", trackConnector, {} },
    };

    if (eq.name.isNotEmpty())
    {
        cases.push_back ({ "the LSP equaliser from the search onto a track", true, PluginLibrary::getPluginKey (eq), trackConnector, "vst " + eq.name });
        cases.push_back ({ "the LSP equaliser from the search onto a clip",  true, PluginLibrary::getPluginKey (eq), clipStrip,      "vst " + eq.name });
    }

    // Every effect of the suite, by the key its search row carries.
    int numSuiteEffects = 0;

    for (auto& d : known.getTypes())
        if (d.pluginFormatName == "QuorvelleInternal")
        {
            ++numSuiteEffects;
            cases.push_back ({ "the suite's " + d.name + " from the search", true, PluginLibrary::getPluginKey (d), trackConnector, "vst " + d.name });
        }

    EXPECT_EQ (numSuiteEffects, 16);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto description = c.fromSearch ? searchRowDrag (c.key) : notificationDrag (c.key);
        ASSERT_NE (dynamic_cast<NewPluginDragSource*> (description.getObject()), nullptr);

        const auto before = pluginsAt (c.target);
        drop (description, c.target);

        if (HasFatalFailure())
            return;

        newTransaction();
        auto after = pluginsAt (c.target);

        if (c.made.isEmpty())
        {
            EXPECT_EQ (after, before);
            continue;
        }

        // One plug-in more, of the kind dragged: first on a track (dropped before its
        // first tile), last on a clip and in a rack.
        ASSERT_EQ (after.size(), before.size() + 1) << after.joinIntoString (", ");
        auto expected = before;
        expected.insert (c.target == trackConnector ? 0 : -1, c.made);
        EXPECT_EQ (after, expected);

        edit->getUndoManager().undo();
        EXPECT_EQ (pluginsAt (c.target), before);
        newTransaction();
    }

    EXPECT_TRUE (log->contains ("Failed to create plugin: VST3-Not Installed-1-2"));

    // The failed drop said so where it was dropped, and only that one.
    quorvelle_test::pumpMessageLoop (20);
    juce::StringArray failures;

    for (auto& b : responder.getBubbleTexts())
        if (b.startsWith ("Unable to create plugin"))
            failures.add (b);

    EXPECT_EQ (failures, juce::StringArray ("Unable to create plugin: VST3-Not Installed-1-2"));
}
