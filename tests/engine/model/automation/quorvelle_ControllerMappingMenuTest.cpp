// The parameter menu of a controller mappings row: its grouping, its "Add all parameters" items and trimming, and the preset choices.
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Compared with the controllerID read back from a row. It is non-zero, so it can't be mistaken
    // for the 0 that a row without a learnt controller reports.
    constexpr int cc7 = 0x10000 + 7;

    /** A parameter that can be made inactive. */
    struct SwitchableParameter  : public AutomatableParameter
    {
        using AutomatableParameter::AutomatableParameter;
        // Reads the flag at the moment of the call, so a test can switch a parameter off after
        // adding it, as long as it does so before the menu is built.
        bool isParameterActive() const override     { return active; }
        bool active = true;
    };

    /** An element whose parameters the test groups by hand. */
    struct GroupedElement  : public AutomatableEditElement
    {
        // The tree-building override below stays empty, so the tree holds just the nodes that the
        // test adds to its root.
        GroupedElement (Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v) {}
        void buildParameterTree() override {}

        // Registers a parameter ranging from 0 to 1, with the lower-cased name passed first:
        // "Attack" goes in as "attack" and "Attack". Names should therefore differ in more than
        // case. The caller gets a plain pointer and must not delete it.
        SwitchableParameter* add (const juce::String& name)
        {
            auto* p = new SwitchableParameter (name.toLowerCase(), name, *this, 0.0f, 1.0f);
            addAutomatableParameter (p);
            return p;
        }
    };

    /** The item whose texts along the path of sub-menus match, or null. */
    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::StringArray& path)
    {
        // The iterator stays on one level of the menu, so sub-menus are reached by the recursion
        // below. next() has to succeed before getItem() may be called.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.text != path[0])
                continue;

            // The path is used up, so this is the item itself. The pointer leads into the menu and
            // holds only while that menu is neither destroyed nor replaced.
            if (path.size() == 1)
                return &item;

            // The first item of this name with a sub-menu decides: if the rest of the path isn't
            // in there, the result is null and later items of the same name aren't tried. A
            // matching item without a sub-menu is passed over. The path needs at least one entry.
            if (item.subMenu != nullptr)
                return findItem (*item.subMenu, juce::StringArray (path.begin() + 1, path.size() - 1));
        }

        return nullptr;
    }

    // The texts of one level in menu order, with "-" for a separator, so that one comparison
    // checks both order and grouping. Sub-menus show up by their own item text only.
    juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "-" : it.getItem().text);

        return texts;
    }

    // Gives each test an edit whose existing filter lists were emptied and then given one test
    // gain on the first track and one on the master, with no presets stored. The expected menus
    // can then be written out in full. Tests queue their answers in TestCallouts before they show
    // the menu.
    class MappingMenuTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
            // Presets live in the user settings, not in the edit, so those saved by an earlier
            // test would otherwise turn up in this one's menus.
            UserSettings::getInstance().setSettingElement ("FilterControlMappingPresets", juce::XmlElement ("FILTERMAPPINGPRESETS"));

            // Filters that a new edit may bring along would add entries to the menus. A track may
            // have no filter list, hence the check.
            for (auto* t : edit->getAllTracks (true))
                if (auto* l = t->getFilterList())
                    l->removeAllFilters();

            // The master list isn't reached through the tracks, so it is emptied separately. Both
            // have to happen before the test gains go in, or these would be removed as well.
            edit->getMasterFilterList()->removeAllFilters();

            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_GE (tracks.size(), 1);
            tracks[0]->name = "Keys";
            a = insertTestFilter<TestGainFilter> (*tracks[0]->getFilterList());
            master = insertTestFilter<TestGainFilter> (*edit->getMasterFilterList());
            ASSERT_NE (a, nullptr);
            ASSERT_NE (master, nullptr);
            // The gain on the track keeps its default name, "Test Gain". A different one here lets
            // a path or a preset tell the two apart.
            master->name = "Master Gain";
        }

        // Looked up on each call because the edit isn't there until SetUp has run.
        ParameterControlMappings& mappings()    { return getParameterControlMappings (*edit); }

        juce::Array<AudioTrack*> tracks;
        // Both gains are null until SetUp has inserted them, and its assertions stop a test whose
        // insertion failed.
        TestGainFilter* a = nullptr;
        TestGainFilter* master = nullptr;
    };
}

//==============================================================================
TEST_F (MappingMenuTest, GroupsGetTheirOwnAddAllAndInactiveParametersAreShownDisabled)
{
    juce::ValueTree state (ModelIds::FILTER);
    GroupedElement element (*edit, state);
    // The name contains the " >> " separator, so that the menu has something to cut off: "Cutoff
    // >> Level" has to appear as "Level".
    auto* top = element.add ("Cutoff >> Level");
    auto* off = element.add ("Drive");
    auto* inner = element.add ("Attack");
    auto* deep = element.add ("Release");
    // Must come before the menu is built, which is when the parameter's state decides between an
    // enabled and a disabled item.
    off->active = false;

    // The tree becomes: Level, Drive, Envelope holding Attack and Deeper, Deeper holding Release,
    // and last a group without children. The order matters, since the ids checked below follow it.
    auto& root = *element.parameterTree.rootNode;
    root.addSubNode (new ParameterTreeNode (top));
    root.addSubNode (new ParameterTreeNode (off));
    auto* group = root.addSubNode (new ParameterTreeNode ("Envelope", ParameterTreeNode::groupType));
    group->addSubNode (new ParameterTreeNode (inner));
    auto* sub = group->addSubNode (new ParameterTreeNode ("Deeper", ParameterTreeNode::groupType));
    sub->addSubNode (new ParameterTreeNode (deep));
    root.addSubNode (new ParameterTreeNode ("Empty", ParameterTreeNode::groupType));

    juce::PopupMenu menu;
    juce::Array<ParameterControlMappings::MenuEntry> entries;
    // Passed into the call and read again afterwards: it carries the numbering through the nested
    // groups, so ids stay unique across sub-menus.
    int counter = 0;
    // The id under which the caller's own "Add all" would collect the top level. An offset of 99
    // keeps it clear of the few ids that this small tree hands out.
    const int outerAddAll = ParameterControlMappings::firstParameterItemID + 99;
    ParameterControlMappings::addParameterTreeToMenu (element.getParameterTreeRoot(), menu, entries, counter, outerAddAll);

    // The text after the last " >> "; the inactive item is there, disabled; an empty group is left out.
    EXPECT_EQ (itemTexts (menu), juce::StringArray ({ "Level", "Drive", "Envelope" }));
    EXPECT_FALSE (findItem (menu, { "Drive" })->isEnabled);
    // A group's sub-menu starts with its own "Add all" and a separator. The top level above has
    // neither, because there the function is only told which id to use.
    EXPECT_EQ (itemTexts (*findItem (menu, { "Envelope" })->subMenu),
               juce::StringArray ({ "Add all parameters", "-", "Attack", "Deeper" }));

    // Every item took the next number, above the preset ranges.
    const auto idOf = [&menu] (juce::StringArray path) { return findItem (menu, path)->itemID; };
    const int base = ParameterControlMappings::firstParameterItemID;
    EXPECT_EQ (idOf ({ "Level" }), base + 1);
    EXPECT_EQ (idOf ({ "Drive" }), base + 2);
    EXPECT_EQ (idOf ({ "Envelope", "Add all parameters" }), base + 3);
    EXPECT_EQ (idOf ({ "Envelope", "Attack" }), base + 4);
    // The jump from 4 to 6 is the "Add all" item of "Deeper", which took 5.
    EXPECT_EQ (idOf ({ "Envelope", "Deeper", "Release" }), base + 6);
    // The ids up to 6 are accounted for above. The empty group is the one node left to have used
    // the seventh, although it doesn't appear in the menu.
    EXPECT_EQ (counter, 7);

    // Which parameters each id stands for: a group's "Add all" covers only its own level.
    const auto parametersOf = [&entries] (int id)
    {
        // One id can occur in several entries, one for each parameter it covers, so the matches
        // are collected rather than stopping at the first.
        juce::Array<AutomatableParameter*> result;

        for (auto& e : entries)
            if (e.itemID == id)
                result.add (e.parameter.get());

        return result;
    };

    // "Drive" is missing because it is inactive, and "Attack" because it belongs to the group's
    // level.
    EXPECT_EQ (parametersOf (outerAddAll), juce::Array<AutomatableParameter*> ({ top }));
    EXPECT_EQ (parametersOf (base + 3), juce::Array<AutomatableParameter*> ({ inner }));
    EXPECT_EQ (parametersOf (base + 5), juce::Array<AutomatableParameter*> ({ deep }));
    // A disabled item gets a number but no entry, so its id leads to no parameter.
    EXPECT_TRUE (parametersOf (base + 2).isEmpty());
}

// Checks both sides of the limit with otherwise equal menus, then the end of a menu that finishes
// with a separator.
TEST_F (MappingMenuTest, OnlyMenusOfAtLeast202ItemsLoseTheirFirstItem)
{
    for (const int numItems : { 201, 202 })
    {
        juce::PopupMenu menu;
        // Together with P2 up to the last number this makes exactly numItems items, because
        // getNumItems() doesn't count separators.
        menu.addItem (1, "Add all parameters");
        menu.addSeparator();

        for (int i = 2; i <= numItems; ++i)
            menu.addItem (i, "P" + juce::String (i));

        ParameterControlMappings::removeFirstItemOfLongMenu (menu);
        const auto texts = itemTexts (menu);

        if (numItems < 202)
        {
            EXPECT_EQ (menu.getNumItems(), numItems);
            EXPECT_EQ (texts[0], "Add all parameters");
        }
        else
        {
            // 202 items become 201. Only "Add all parameters" has gone; the separator that
            // followed it now comes first.
            EXPECT_EQ (menu.getNumItems(), numItems - 1);
            EXPECT_EQ (texts[0], "-");
            EXPECT_EQ (texts[1], "P2");
        }
    }

    // A separator left at the end goes too.
    juce::PopupMenu menu;

    for (int i = 1; i <= 202; ++i)
        menu.addItem (i, "P" + juce::String (i));

    menu.addSeparator();
    ParameterControlMappings::removeFirstItemOfLongMenu (menu);
    // Had the separator stayed, the joined text would end in ",-" instead.
    EXPECT_EQ (itemTexts (menu).joinIntoString (",").endsWith ("P202"), true);
}

TEST_F (MappingMenuTest, TheMenuListsMasterAndTrackPluginsAndAddAllFillsRowsKeepingTheirControllers)
{
    // A second gain on the same track, renamed so that each of the two can be reached by its own
    // path.
    auto* b = insertTestFilter<TestGainFilter> (*tracks[0]->getFilterList());
    ASSERT_NE (b, nullptr);
    b->name = "Other Gain";

    // Kept in a variable of its own, since the reference below and the items found through it
    // point into it.
    auto rowMenu = mappings().buildMenu();
    const auto& menu = rowMenu.menu;

    // Cuts the list off before "master filters" and so compares just the head of the menu. If that
    // entry were missing, the text would stay uncut and the comparison would fail.
    EXPECT_EQ (itemTexts (menu).joinIntoString (",").upToFirstOccurrenceOf (",master filters", false, false),
               "Load presets,Save preset,Delete presets,-");
    // Nothing is stored and no row is mapped yet, so there is nothing to load, save or delete.
    EXPECT_FALSE (findItem (menu, { "Load presets" })->isEnabled);
    EXPECT_FALSE (findItem (menu, { "Save preset" })->isEnabled);
    EXPECT_FALSE (findItem (menu, { "Delete presets" })->isEnabled);

    // The master volume's own parameters sit directly in "master filters".
    ASSERT_NE (findItem (menu, { "master filters", "Master Gain", "Gain" }), nullptr);
    auto* volume = edit->getMasterVolumeFilter();
    ASSERT_NE (volume, nullptr);
    ASSERT_GT (volume->getNumAutomatableParameters(), 0);
    // Shortens the name the way the menu does. A name without the separator comes back whole.
    const auto volumeName = volume->getAutomatableParameter (0)->getParameterName().fromLastOccurrenceOf (" >> ", false, false);
    EXPECT_TRUE (itemTexts (*findItem (menu, { "master filters" })->subMenu).contains (volumeName));
    ASSERT_NE (findItem (menu, { "Keys", "Test Gain", "Gain" }), nullptr);
    ASSERT_NE (findItem (menu, { "Keys", "Other Gain", "Add all parameters" }), nullptr);

    // A single parameter fills the clicked row; the empty last row appends one.
    auto& m = mappings();
    // Row 0 first gets a different parameter and learns a controller on channel 3. The checks
    // below can then tell a replaced parameter from a replaced row.
    m.setParametersFromRow (0, { master->gainParam });
    m.setLearningRow (0);
    m.sendChange (cc7, 3, 0.0f);
    m.setLearntParam (false);

    // The answer is queued before the call that uses it. Its id was taken from the menu built
    // earlier, which works because the listed filters haven't changed since.
    TestCallouts::get().menuAnswers.push_back (findItem (menu, { "Keys", "Test Gain", "Gain" })->itemID);
    m.showMappingsListForRow (0);
    ASSERT_EQ (m.getNumMappings(), 1);
    EXPECT_EQ (m.getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (m.getMapping (0).controllerID, cc7);
    EXPECT_EQ (m.getMapping (0).channel, 3);

    // Row 1 lies just past the single mapping, so it is the empty row. "Other Gain" offers one
    // parameter to add here, hence two rows afterwards.
    TestCallouts::get().menuAnswers.push_back (findItem (menu, { "Keys", "Other Gain", "Add all parameters" })->itemID);
    m.showMappingsListForRow (1);
    ASSERT_EQ (m.getNumMappings(), 2);
    EXPECT_EQ (m.getMapping (1).parameter.get(), b->gainParam);
    // An appended row starts without a controller, whereas row 0 kept the one it had learnt.
    EXPECT_EQ (m.getMapping (1).controllerID, 0);

    // Dismissing the menu changes nothing.
    m.showMappingsListForRow (0);
    EXPECT_EQ (m.getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (m.getNumMappings(), 2);
}

TEST_F (MappingMenuTest, ATracksMenuListsItsClipsPluginsAfterItsOwn)
{
    // One wave clip on the track (without a file: its plug-in list works all the same).
    const auto addClipTo = [] (AudioTrack& track, double start) -> Clip*
    {
        // The properties are set before the tree is appended to the track's state, so whatever
        // reacts to the new child sees a complete clip.
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, 1.0, nullptr);
        track.state.appendChild (v, nullptr);

        // The clip is made from the state, not returned by it, so it has to be looked up.
        // Comparing value trees tests for the same underlying node, so another clip with equal
        // properties wouldn't match.
        for (auto* c : track.getClips())
            if (c->state == v)
                return c;

        return nullptr;
    };

    // Passes a failed insertion on as null, for the caller to assert on.
    const auto addClipPlugin = [] (Clip& clip, const juce::String& name)
    {
        auto* f = insertTestFilter<TestGainFilter> (*clip.getFilterList());

        if (f != nullptr)
            f->name = name;

        return f;
    };

    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    folder->name = "Group";
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);
    inner->name = "Inner";
    // These two tracks were made after SetUp had emptied the lists, so theirs have to be emptied
    // here.
    folder->getFilterList()->removeAllFilters();
    inner->getFilterList()->removeAllFilters();

    auto* keysClip = addClipTo (*tracks[0], 0.0);
    // This clip gets no plug-in and starts a second after the end of the first one.
    auto* bareClip = addClipTo (*tracks[0], 2.0);
    auto* innerClip = addClipTo (*inner, 0.0);
    ASSERT_TRUE (keysClip != nullptr && bareClip != nullptr && innerClip != nullptr);
    ASSERT_NE (keysClip->getFilterList(), nullptr);
    auto* clipGain = addClipPlugin (*keysClip, "Clip Gain");
    auto* innerGain = addClipPlugin (*innerClip, "Inner Gain");
    ASSERT_TRUE (clipGain != nullptr && innerGain != nullptr);

    auto rowMenu = mappings().buildMenu();
    const auto& menu = rowMenu.menu;

    // A path and whether the menu must contain it. The false cases make sure that a clip's plug-in
    // isn't listed in the wrong place as well.
    struct Case { juce::StringArray path; bool listed; };
    const Case cases[] = {
        { { "Keys", "Test Gain", "Gain" },           true },
        { { "Keys", "Clip Gain", "Gain" },           true },
        { { "Keys", "Clip Gain", "Add all parameters" }, true },
        { { "Inner", "Inner Gain", "Gain" },         true },    // a track holding only a clip's plug-in
        { { "Group" },                               false },   // not the folder around it
        { { "master filters", "Clip Gain" },         false },
    };

    for (auto& c : cases)
        EXPECT_EQ (findItem (menu, c.path) != nullptr, c.listed) << c.path.joinIntoString (" / ");

    // The track's own plug-ins come first; a clip without plug-ins adds nothing.
    EXPECT_EQ (itemTexts (*findItem (menu, { "Keys" })->subMenu), juce::StringArray ({ "Test Gain", "Clip Gain" }));

    // Choosing the clip plug-in's parameter maps it; its owner's track names it.
    auto& m = mappings();
    TestCallouts::get().menuAnswers.push_back (findItem (menu, { "Keys", "Clip Gain", "Gain" })->itemID);
    // There are no mappings yet, so row 0 is the empty row and the choice creates the first one.
    m.showMappingsListForRow (0);
    ASSERT_EQ (m.getNumMappings(), 1);
    EXPECT_EQ (m.getMapping (0).parameter.get(), clipGain->gainParam);
    EXPECT_EQ (edit->getTrackContainingFilter (clipGain), tracks[0]);
    EXPECT_EQ (edit->getTrackContainingFilter (innerGain), inner);
    EXPECT_TRUE (clipGain->gainParam->getFullName().startsWith ("Keys >> "));

    // Built again because "Save preset" depends on the mappings, and the clip's plug-in has only
    // just been mapped.
    rowMenu = m.buildMenu();
    auto* saveItem = findItem (rowMenu.menu, { "Save preset", "Keys >> Clip Gain" });
    ASSERT_NE (saveItem, nullptr);

    // A preset saved from the clip plug-in loads back onto it, the only plug-in of its name.
    auto& callouts = TestCallouts::get();
    // Saving asks twice, first through the menu and then for a name, so both answers must be
    // waiting.
    callouts.menuAnswers.push_back (saveItem->itemID);
    callouts.textAnswers.push_back ("Clip Strip");
    m.showMappingsListForRow (1);
    ASSERT_EQ (ParameterControlMappings::getPresets().size(), 1);

    // The item found for saving pointed into the menu replaced here and must not be used from now
    // on. The new menu lists the preset just saved.
    rowMenu = m.buildMenu();
    auto* loadItem = findItem (rowMenu.menu, { "Load presets", "Clip Strip" });
    ASSERT_NE (loadItem, nullptr);
    callouts.menuAnswers.push_back (loadItem->itemID);
    m.showMappingsListForRow (1);
    // "Test Gain" and "Master Gain" are filters of the same class, yet no choice is offered: the
    // preset looks for its plug-in by name.
    EXPECT_TRUE (callouts.warningsShown.isEmpty());
    EXPECT_TRUE (callouts.choicesOffered.isEmpty());
    // Loading appends a row even though row 0 already maps the same parameter.
    ASSERT_EQ (m.getNumMappings(), 2);
    EXPECT_EQ (m.getMapping (1).parameter.get(), clipGain->gainParam);
}

TEST_F (MappingMenuTest, PresetsAreSavedLoadedOntoAChosenPluginAndDeletedThroughTheMenu)
{
    auto& m = mappings();
    auto& callouts = TestCallouts::get();
    // Prepares one row with a learnt controller and channel, both of which the preset has to bring
    // back later.
    m.setParametersFromRow (0, { a->gainParam });
    m.setLearningRow (0);
    m.sendChange (cc7, 2, 0.0f);
    m.setLearntParam (false);

    // "Save preset" lists the mapped plug-in by its track; a cancelled or blank name saves nothing.
    auto rowMenu = m.buildMenu();
    ASSERT_EQ (rowMenu.savePresetPlugins.size(), 1);
    auto* saveItem = findItem (rowMenu.menu, { "Save preset", "Keys >> Test Gain" });
    ASSERT_NE (saveItem, nullptr);
    // Ids for saving count up from this base, so the first plug-in listed has the base itself.
    EXPECT_EQ (saveItem->itemID, ParameterControlMappings::savePresetBaseID);

    // Only the menu is answered. The name dialog finds no text waiting and counts as cancelled.
    callouts.menuAnswers.push_back (saveItem->itemID);
    m.showMappingsListForRow (1);
    ASSERT_EQ (callouts.questionsAsked.size(), 1);
    EXPECT_EQ (callouts.questionsAsked[0].title, "Filter mapping preset");
    EXPECT_EQ (callouts.questionsAsked[0].button3, "Test Gain");   // the field starts with the plug-in's name
    EXPECT_TRUE (ParameterControlMappings::getPresets().isEmpty());

    // The blank name comes first and must leave nothing behind, so the single preset found
    // afterwards has to be "Strip".
    for (const char* name : { "   ", "Strip" })
    {
        callouts.menuAnswers.push_back (saveItem->itemID);
        callouts.textAnswers.push_back (name);
        m.showMappingsListForRow (1);
    }

    ASSERT_EQ (ParameterControlMappings::getPresets().size(), 1);
    EXPECT_EQ (ParameterControlMappings::getPresets()[0].first, "Strip");

    // Loading onto one of two plug-ins of that name asks which; cancelling adds nothing.
    auto* second = insertTestFilter<TestGainFilter> (*tracks[0]->getFilterList());
    ASSERT_NE (second, nullptr);
    // Needed to list the new preset. It also ends the life of the item used for saving, which is
    // why that one was used up before this.
    rowMenu = m.buildMenu();
    auto* loadItem = findItem (rowMenu.menu, { "Load presets", "Strip" });
    ASSERT_NE (loadItem, nullptr);
    EXPECT_TRUE (findItem (rowMenu.menu, { "Load presets" })->isEnabled);

    // The choice is offered and recorded but has no answer, so it is cancelled and the row count
    // stays at 1.
    callouts.menuAnswers.push_back (loadItem->itemID);
    m.showMappingsListForRow (1);
    ASSERT_EQ (callouts.choicesOffered.size(), 1);
    EXPECT_EQ (callouts.choicesOffered[0], juce::StringArray ({ "Keys >> Test Gain", "Keys >> Test Gain" }));
    EXPECT_EQ (m.getNumMappings(), 1);

    callouts.menuAnswers.push_back (loadItem->itemID);
    // Choices are counted from 1, so 2 means the second entry. Both labels read the same, and only
    // the position tells the plug-ins apart.
    callouts.choiceAnswers.push_back (2);
    m.showMappingsListForRow (1);
    ASSERT_EQ (m.getNumMappings(), 2);
    EXPECT_EQ (m.getMapping (1).parameter.get(), second->gainParam);
    EXPECT_EQ (m.getMapping (1).controllerID, cc7);
    EXPECT_EQ (m.getMapping (1).channel, 2);

    // With no plug-in of that name left: "Not found", nothing added.
    tracks[0]->getFilterList()->removeAllFilters();
    // The menu hasn't been rebuilt, so the item is still valid and its id still stands for the
    // stored preset.
    callouts.menuAnswers.push_back (loadItem->itemID);
    m.showMappingsListForRow (1);
    EXPECT_EQ (callouts.warningsShown, juce::StringArray ({ "Not found: The filter was not found" }));

    callouts.menuAnswers.push_back (findItem (rowMenu.menu, { "Delete presets", "Strip" })->itemID);
    m.showMappingsListForRow (1);
    EXPECT_TRUE (ParameterControlMappings::getPresets().isEmpty());
}

// The menu sorts the names while the ids keep following the stored order. This test ties the two
// together, so that a sorted list can't pick the wrong preset.
TEST_F (MappingMenuTest, PresetNamesAreListedAlphabeticallyWhateverTheirCaseAndPickTheirOwnPreset)
{
    // Stored newest first: "zeta", "Beta", "alpha".
    juce::XmlElement stored ("FILTERMAPPINGPRESETS");

    for (const char* name : { "zeta", "Beta", "alpha" })
    {
        auto* e = stored.createNewChildElement ("filter");
        e->setAttribute ("name", name);
        e->setAttribute ("filter", "Test Gain");
    }

    // Has to be stored before the menu is built, because the menu takes its presets from the
    // settings.
    UserSettings::getInstance().setSettingElement ("FilterControlMappingPresets", stored);
    auto& m = mappings();
    const auto rowMenu = m.buildMenu();

    for (const char* menuName : { "Load presets", "Delete presets" })
    {
        SCOPED_TRACE (menuName);
        auto* sub = findItem (rowMenu.menu, { menuName });
        ASSERT_NE (sub, nullptr);
        ASSERT_NE (sub->subMenu, nullptr);
        // A comparison that minded case would put "Beta" first, since capitals sort before small
        // letters.
        EXPECT_EQ (itemTexts (*sub->subMenu), juce::StringArray ({ "alpha", "Beta", "zeta" }));
    }

    const int base = ParameterControlMappings::loadPresetBaseID;
    // The offset is the position in storage: "alpha" is shown first but stored third, so it gets
    // base + 2.
    EXPECT_EQ (findItem (rowMenu.menu, { "Load presets", "alpha" })->itemID, base + 2);
    EXPECT_EQ (findItem (rowMenu.menu, { "Load presets", "Beta" })->itemID, base + 1);
    EXPECT_EQ (findItem (rowMenu.menu, { "Load presets", "zeta" })->itemID, base);

    // Deleting the first item of the list deletes "alpha", the last stored.
    TestCallouts::get().menuAnswers.push_back (findItem (rowMenu.menu, { "Delete presets", "alpha" })->itemID);
    m.showMappingsListForRow (0);
    const auto left = ParameterControlMappings::getPresets();
    ASSERT_EQ (left.size(), 2);
    // The two presets left keep their stored order, so their ids would still start with "zeta".
    EXPECT_EQ (left[0].first, "zeta");
    EXPECT_EQ (left[1].first, "Beta");
}
