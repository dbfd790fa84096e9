// The plug-in chooser: the tree of plug-in types for each chooser mode, the ids that
// turn chosen items into plug-ins, the menus with their id table, the chooser call in
// each presentation, and the chooser window's placement and closing.

#include "../../quorvelle_AppTestSupport.h"

#include <projects/PresetLibrary.h>
#include <ui/plugins/FilterPopup.h>
#include <ui/plugins/FilterType.h>
#include <ui/plugins/PluginChooser.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/PredefinedGraphics.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <quorvelle_effects/framework/quorvelle_EffectInfo.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using quorvelle_engine::AudioFilter;

namespace
{
    // Builds a description as a scan would leave it, but with a path made from name and format:
    // "Echo" and "VST3" give "/plugins/Echo.VST3". No such file exists, so the result serves for
    // lists and trees, not for making a plug-in. Two calls with the same name and format share a
    // path, so callers that need distinct plug-ins vary the name, the format or the uid.
    juce::PluginDescription external (const juce::String& name, const juce::String& format, bool instrument,
                                      int uid = 1, const juce::String& version = "1.0")
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.fileOrIdentifier = "/plugins/" + name + "." + format;
        d.uniqueId = uid;
        d.isInstrument = instrument;
        d.version = version;
        return d;
    }

    // Looks at direct children, not deeper, so a hit also proves the level at which an item sits.
    // The key is the unique name: for a folder that is the name it shows, for a type an id such as
    // "rackpreset::-1" or the identifier string of an external plug-in. The item stays owned by
    // its parent.
    juce::TreeViewItem* findChild (juce::TreeViewItem& parent, const juce::String& uniqueName)
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (parent.getSubItem (i)->getUniqueName() == uniqueName)
                return parent.getSubItem (i);

        return nullptr;
    }

    // Searches the whole subtree depth first and returns the first type with this display name.
    // Names need not be unique in a tree, so where a built-in type and an external plug-in share
    // one, callers pass the folder to search and not the root.
    FilterType* findType (juce::TreeViewItem& parent, const juce::String& displayName)
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* item = parent.getSubItem (i);

            if (auto* t = dynamic_cast<FilterType*> (item); t != nullptr && t->description.name == displayName)
                return t;

            if (auto* t = findType (*item, displayName))
                return t;
        }

        return nullptr;
    }

    // Folders get a trailing "/", so "Echo/" and "Echo" tell a folder from a type of the same
    // name. Items of other classes are left out, which means the positions here match getSubItem
    // indexes just while the parent holds nothing else.
    juce::StringArray childNames (juce::TreeViewItem& parent)
    {
        juce::StringArray names;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* item = parent.getSubItem (i);

            if (auto* t = dynamic_cast<FilterType*> (item))
                names.add (t->description.name);
            else if (auto* s = dynamic_cast<FilterSubset*> (item))
                names.add (s->name + "/");
        }

        return names;
    }

    /** The id of the menu item with this text, searching sub-menus; 0 when none. */
    int findItemId (const juce::PopupMenu& menu, const juce::String& text)
    {
        // The flag makes the iterator go into sub-menus. An entry that opens a sub-menu is passed
        // over even when its text matches, as it is no choice; 0 is free to mean "none" because a
        // popup menu reports dismissal with it.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;

        return 0;
    }

    // Gives the tests an empty edit and an empty list of known plug-ins. That list belongs to the
    // engine-wide filter manager and the windows' saved openness is static, so both are reset
    // before and after a test; otherwise one test's plug-ins or open folders would show up in the
    // next.
    class PluginChooserTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            // Chooser windows of earlier tests leave their tree's openness for the next one.
            FilterPopup::forgetWhatEarlierWindowsLeft();
            edit = quorvelle_engine::Edit::createNewEdit();
            ASSERT_NE (edit, nullptr);
            manager().knownPluginList.clear();
        }

        void TearDown() override
        {
            FilterPopup::forgetWhatEarlierWindowsLeft();
            manager().knownPluginList.clear();
            // The edit goes while the application set up by the base fixture still stands, the
            // reverse of the order in SetUp. Trees made in a test refer to the edit, but they are
            // locals of the test body and are gone by now.
            edit.reset();
            AppTest::TearDown();
        }

        static quorvelle_engine::FilterManager& manager()
        {
            auto* m = quorvelle_engine::FilterManager::getInstance();
            // Initialising on each access spares the callers any order of calls: SetUp can clear
            // the list through this method without preparing the manager first.
            m->initialise();
            return *m;
        }

        std::unique_ptr<FilterSubset> makeRoot (int mode, juce::KnownPluginList::PluginTree& plugins)
        {
            return std::make_unique<FilterSubset> (*edit, plugins, mode);
        }

        std::unique_ptr<FilterSubset> makeRoot (int mode)
        {
            // This tree dies when the method returns while the root lives on, which works as long
            // as a FilterSubset takes what it needs from the tree during construction.
            juce::KnownPluginList::PluginTree none;
            return makeRoot (mode, none);
        }

        std::unique_ptr<quorvelle_engine::Edit> edit;
    };
}

//==============================================================================
TEST_F (PluginChooserTest, EachModeOffersItsBuiltInTypesAndOnlyTrackPluginsGetRacks)
{
    // The rack has to exist before the roots are built, since their rack folder is filled from the
    // edit's rack list. As the first rack it gets index 0, which shows up below as "RACK__0".
    edit->getFilterCache()->getRackList()->addNewRackType()->rackName = "Drum Bus";

    // Built-in ids are positions counted from 1 in the list for the mode. Mode 0 has 20 types with
    // Sampler as the 19th and Insert as the 20th; mode 2 leaves Sampler out, so Insert moves up to
    // 19 and its id changes from "20_qvlbuiltin" to "19_qvlbuiltin". Such an id means something
    // just together with its mode.
    struct Case { int mode; int numBuiltIns; const char* insertId; bool racks; };

    for (auto c : { Case { 0, 20, "20_qvlbuiltin", true }, Case { 2, 19, "19_qvlbuiltin", false } })
    {
        auto root = makeRoot (c.mode);
        EXPECT_EQ (root->name, "Plugins");
        auto* builtIns = dynamic_cast<FilterSubset*> (root->getSubItem (0));
        ASSERT_NE (builtIns, nullptr);
        EXPECT_EQ (builtIns->name, "Quorvelle Plugins");
        ASSERT_EQ (builtIns->getNumSubItems(), c.numBuiltIns) << c.mode;

        auto* first = dynamic_cast<FilterType*> (builtIns->getSubItem (0));
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->description.name, "Volume and Pan");
        EXPECT_EQ (first->description.fileOrIdentifier, "1_qvlbuiltin");
        EXPECT_EQ (first->typeName, "volume");
        EXPECT_FALSE (first->isExternalPlugin);

        auto* insert = findType (*builtIns, "Insert");
        ASSERT_NE (insert, nullptr);
        EXPECT_EQ (insert->description.fileOrIdentifier, c.insertId);
        // The racks flag doubles as the flag for Sampler, because both are offered in mode 0 and
        // missing in mode 2.
        EXPECT_EQ (findType (*builtIns, "Sampler") != nullptr, c.racks) << c.mode;
        // Checked in both modes: ReWire Device is marked as an instrument and still stays in the
        // mode 2 list, so that mode does not drop built-in types by this flag.
        EXPECT_TRUE (findType (*builtIns, "ReWire Device")->description.isInstrument);
        EXPECT_FALSE (findType (*builtIns, "Reverb")->description.isInstrument);

        auto* racks = dynamic_cast<FilterSubset*> (findChild (*root, "Plugin Racks"));
        EXPECT_EQ (racks != nullptr, c.racks) << c.mode;

        if (racks != nullptr)
        {
            // The fixed entries come first and the edit's own racks after them, so the index of an
            // existing rack in this folder is its rack index plus 2.
            EXPECT_EQ (childNames (*racks), juce::StringArray ({ "New from preset/", "Create New Empty Rack", "Drum Bus" }));
            EXPECT_EQ (racks->getSubItem (0)->getNumSubItems(), 0);
            auto* empty = dynamic_cast<FilterType*> (racks->getSubItem (1));
            // The number -1 asks for an empty rack. Real presets use the same prefix with their
            // index in the library, from 0 up, so the two cannot collide.
            EXPECT_EQ (empty->description.fileOrIdentifier, "rackpreset::-1");
            EXPECT_EQ (empty->getUniqueName(), "rackpreset::-1");
            EXPECT_EQ (dynamic_cast<FilterType*> (racks->getSubItem (2))->description.fileOrIdentifier, "RACK__0");
        }
    }
}

TEST_F (PluginChooserTest, TheLibraryFormOfTheBuiltInTypesIsKeyedByTypeName)
{
    // This list takes no edit and no mode, so it has the full 20 types. Its key is the type name
    // ("volume"), where the chooser tree uses the position ("1_qvlbuiltin"); the two forms can't
    // be exchanged when looking something up.
    const auto all = getBuiltInFilterTypes();
    ASSERT_EQ (all.size(), 20);
    EXPECT_EQ (all[0].fileOrIdentifier, "volume");
    EXPECT_EQ (all[2].fileOrIdentifier, "4bandEq");
    EXPECT_EQ (all[18].name, "Sampler");

    for (auto& d : all)
    {
        EXPECT_EQ (d.pluginFormatName, "QuorvelleInternal");
        // In this form the instrument flag stays off even for Sampler and ReWire Device, and the
        // category alone sets them apart. In the condition below, || binds tighter than ?:, so
        // either name gives "Synth".
        EXPECT_FALSE (d.isInstrument) << d.name;
        EXPECT_EQ (d.category, d.name == "Sampler" || d.name == "ReWire Device" ? "Synth" : "Effect") << d.name;
    }
}

TEST_F (PluginChooserTest, ExternalPluginsFollowTheirFoldersAndClipTreesLoseInstruments)
{
    juce::KnownPluginList::PluginTree tree;
    // The array of sub-folders owns its elements, so the new object needs no delete and the
    // returned pointer is good as long as the tree lives.
    auto* synths = tree.subFolders.add (new juce::KnownPluginList::PluginTree());
    synths->folder = "Synths";
    synths->plugins.add (external ("Piano", "VST3", true));
    auto* onlyFolders = tree.subFolders.add (new juce::KnownPluginList::PluginTree());
    onlyFolders->folder = "Vendor";
    auto* inner = onlyFolders->subFolders.add (new juce::KnownPluginList::PluginTree());
    inner->folder = "Effects";
    inner->plugins.add (external ("Gate", "VST3", false));
    tree.plugins.add (external ("Echo", "VST3", false));
    tree.plugins.add (external ("Echo", "LV2", false, 2));

    {
        auto root = makeRoot (0, tree);
        // Order in a root: built-in folder, rack folder, the tree's folders, then its loose
        // plug-ins. With two folders in this tree the loose ones start at index 4. The two Echo
        // entries differ in format and uid and are both kept, as the shared name alone does not
        // make them one plug-in.
        EXPECT_EQ (childNames (*root), juce::StringArray ({ "Quorvelle Plugins/", "Plugin Racks/", "Synths/", "Vendor/", "Echo", "Echo" }));
        auto* echo = dynamic_cast<FilterType*> (root->getSubItem (4));
        auto* otherEcho = dynamic_cast<FilterType*> (root->getSubItem (5));
        EXPECT_EQ (echo->typeName, "vst");
        EXPECT_TRUE (echo->isExternalPlugin);
        EXPECT_NE (echo->getUniqueName(), otherEcho->getUniqueName());
        EXPECT_EQ (echo->getUniqueName(), echo->description.createIdentifierString());
        // Compares addresses, not shapes: getIcon hands out a reference to the shared path object,
        // so this tells which icon was picked even if two icons were drawn alike.
        EXPECT_EQ (&echo->getIcon(), &PredefinedGraphics::getInstance().vst3Plugin);
        EXPECT_EQ (childNames (*findChild (*root, "Vendor")), juce::StringArray ({ "Effects/" }));
    }

    // A folder that held only an instrument goes; so does one holding only folders.
    removeInstrumentsFromTree (tree);
    // The removal works on the tree in place and has to come before the root is built. Synths goes
    // with Piano; Vendor has no plug-ins of its own, so it goes together with its inner folder and
    // Gate, though Gate is no instrument. Both loose Echo entries remain.
    auto root = makeRoot (2, tree);
    EXPECT_EQ (childNames (*root), juce::StringArray ({ "Quorvelle Plugins/", "Echo", "Echo" }));
}

TEST_F (PluginChooserTest, APluginKnownInSeveralFormatsIsListedInItsBestOne)
{
    // The formats are given in the order in which they are added, and the result doesn't depend on
    // the preferred one coming first: VST3 is last in the first row and still wins. AudioUnit wins
    // over VST. LV2 takes no part in the ranking, so VST and LV2 are listed side by side.
    struct Case { juce::StringArray formats; juce::StringArray listed; };

    const Case cases[] =
    {
        { { "AudioUnit", "VST", "VST3" }, { "VST3" } },
        { { "AudioUnit", "VST" },         { "AudioUnit" } },
        { { "VST", "LV2" },               { "VST", "LV2" } },
        { { "VST" },                      { "VST" } }
    };

    for (auto& c : cases)
    {
        // Without this the formats of the row before would still be known, and a VST3 from the
        // first row could affect what the second one lists.
        manager().knownPluginList.clear();
        juce::KnownPluginList::PluginTree tree;
        int uid = 1;

        for (auto& f : c.formats)
        {
            // Name and version are the same for the whole row, so the entries pass for one plug-in
            // in several formats; the uid differs, which shows that equal uids are not needed for
            // that.
            auto d = external ("Melodyne", f, false, uid++, "5.1.0");
            manager().knownPluginList.addType (d);
            tree.plugins.add (d);
        }

        auto root = makeRoot (0, tree);
        juce::StringArray listed;

        // Looks at the top level alone. The built-in types and racks sit inside folders there, so
        // the cast skips them and just the external entries are collected.
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* t = dynamic_cast<FilterType*> (root->getSubItem (i)))
                listed.add (t->description.pluginFormatName);

        EXPECT_EQ (listed, c.listed) << c.formats.joinIntoString (",");
    }
}

TEST_F (PluginChooserTest, ChosenItemsBecomeTheirPluginsInTheEdit)
{
    auto* racks = edit->getFilterCache()->getRackList();
    racks->addNewRackType()->rackName = "Bus Rack";
    // Built after the rack was added, so "Bus Rack" is among its items. The root is not rebuilt
    // later and goes on showing the racks of this moment.
    auto root = makeRoot (0);
    auto& cache = *edit->getFilterCache();

    // Takes the same way as a real choice: the item's type name and description go to the filter
    // cache together. The lambda returns a value, so a missing item can't be handled with ASSERT,
    // which returns nothing; it is reported and a null pointer is returned for the caller's own
    // ASSERT to stop on.
    auto create = [&] (const juce::String& name)
    {
        auto* t = findType (*root, name);
        EXPECT_NE (t, nullptr) << name;
        return t != nullptr ? cache.createNewFilter (t->typeName, t->description) : AudioFilter::Ptr();
    };

    auto volume = create ("Volume and Pan");
    ASSERT_NE (volume, nullptr);
    EXPECT_EQ (volume->getPluginType(), "volume");

    auto rack = create ("Bus Rack");
    ASSERT_NE (rack, nullptr);
    auto* asRack = dynamic_cast<quorvelle_engine::RackFilter*> (rack.get());
    ASSERT_NE (asRack, nullptr);
    // The plug-in must point at the rack type already in the edit, not at a copy, so the pointers
    // themselves are compared.
    EXPECT_EQ (asRack->getRackType(), racks->getRackType (0).get());

    auto newRack = create ("Create New Empty Rack");
    ASSERT_NE (newRack, nullptr);
    // Making this plug-in has a side effect on the edit: a new rack type joins "Bus Rack", the
    // count goes from 1 to 2, and the plug-in refers to the one at index 1.
    EXPECT_EQ (racks->size(), 2);
    EXPECT_EQ (dynamic_cast<quorvelle_engine::RackFilter*> (newRack.get())->getRackType(), racks->getRackType (1).get());
}

TEST_F (PluginChooserTest, AScannedVst3PluginIsMadeFromItsTreeItem)
{
    // Uses a real bundle, as the made-up descriptions of the other tests have no file that could
    // be loaded. The scan puts the result into the known list, from which the tree below is built.
    const auto found = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_FALSE (found.name.isEmpty());

    auto tree = juce::KnownPluginList::createTree (manager().knownPluginList.getTypes(), getPluginSortMethod());
    auto root = makeRoot (2, *tree);
    auto* type = findType (*root, found.name);
    ASSERT_NE (type, nullptr);
    // Name alone could match another entry, so the identifier string confirms that the item found
    // is the scanned plug-in.
    EXPECT_EQ (type->getUniqueName(), found.createIdentifierString());

    auto plugin = edit->getFilterCache()->createNewFilter (type->typeName, type->description);
    ASSERT_NE (plugin, nullptr);
    auto* vst = dynamic_cast<quorvelle_engine::VSTPlugin*> (plugin.get());
    ASSERT_NE (vst, nullptr);
    EXPECT_EQ (vst->getName(), found.name);
}

// A table gives menu ids that stay apart where a hash of the item's id would not. The string hash
// multiplies by 31 for each character: "Aa" gives 65 * 31 + 97 = 2112 and "BB" gives 66 * 31 + 66
// = 2112, and an equal prefix in front keeps the results equal.
TEST_F (PluginChooserTest, MenuIdsComeFromATableSoEqualHashesStayApart)
{
    // "Aa" and "BB" have the same 32-bit string hash, and so do these two ids.
    ASSERT_EQ (juce::String ("rackpreset::Aa").hashCode(), juce::String ("rackpreset::BB").hashCode());

    // The root folder lives on the stack and its children on the heap: addSubItem takes ownership,
    // so the folder deletes them. It must outlive the menu, whose lookups return pointers to these
    // types.
    FilterSubset folder ("Racks");
    auto* sub = new FilterSubset ("More");
    folder.addSubItem (sub);
    juce::PluginDescription a, b;
    a.name = "First";
    a.fileOrIdentifier = "rackpreset::Aa";
    b.name = "Second";
    b.fileOrIdentifier = "rackpreset::BB";
    folder.addSubItem (new FilterType (a, "rack", false));
    // One type sits at the top and the other in the sub-folder, so the ids are checked to be
    // unique across sub-menus, not merely within one.
    sub->addSubItem (new FilterType (b, "rack", false));

    FilterMenu m (folder);
    const int first = findItemId (m.menu, "First"), second = findItemId (m.menu, "Second");
    EXPECT_NE (first, 0);
    EXPECT_NE (second, 0);
    EXPECT_NE (first, second);
    ASSERT_NE (m.findFilterTypeForMenuID (first), nullptr);
    EXPECT_EQ (m.findFilterTypeForMenuID (first)->description.name, "First");
    EXPECT_EQ (m.findFilterTypeForMenuID (second)->description.name, "Second");
    EXPECT_TRUE (sub->isOpen());

    // Folders come before types; dismissal and unknown ids find nothing.
    juce::PopupMenu::MenuItemIterator it (m.menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "More");
    EXPECT_NE (it.getItem().subMenu, nullptr);

    // 0 is what a dismissed menu returns, a negative number can be no table position, and 3 lies
    // just past the two types this menu holds.
    for (int id : { 0, -1, 3 })
        EXPECT_EQ (m.findFilterTypeForMenuID (id), nullptr) << id;
}

TEST_F (PluginChooserTest, TheTextOnlyChooserOffersOneItem)
{
    // Answers are used up in order, one per menu: the first call picks item 1 and the second gets
    // 0, a dismissal.
    responder.menuAnswers = { 1, 0 };

    auto text = showPluginSelectionPopup (ChooserMode::textOnly, *edit);
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getPluginType(), "text");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ("Text"));

    EXPECT_EQ (showPluginSelectionPopup (ChooserMode::textOnly, *edit), nullptr);
}

TEST_F (PluginChooserTest, TheSettingChoosesMenuOrWindowAndCancellingMakesNothing)
{
    // The menu's ids are its order, so a tree built the same way tells the test which to answer.
    auto volumeIdInMenu = [&] (int mode)
    {
        // Built without external plug-ins. That does not shift the id, because the built-in folder
        // comes before them in the menu.
        juce::KnownPluginList::PluginTree none;
        FilterSubset root (*edit, none, mode);
        FilterMenu m (root);
        return findItemId (m.menu, "Volume and Pan");
    };

    // Covers how odd settings are taken. Text that is no number counts as 0 and gives the menu;
    // the numbers 5 and -1, which name no presentation, behave like 1 and give the window.
    struct Case { const char* setting; bool window; };

    for (auto c : { Case { "0", false }, Case { "not a number", false }, Case { "1", true },
                    Case { "5", true }, Case { "-1", true } })
    {
        UserSettings::getInstance().setString ("filterSelection", c.setting);
        // The responder keeps its records over the whole test, so without clearing them the counts
        // below would include the earlier settings.
        responder.menusShown.clear();
        responder.dialogsRun.clear();

        if (c.window)
            responder.dialogAnswers.push_back ([] (juce::Component& dialog)
            {
                // A cast to a reference throws if another kind of dialog turns up, so the answer
                // can't quietly work on the wrong window.
                auto& popup = dynamic_cast<FilterPopup&> (dialog);
                auto* type = findType (*popup.tree.getRootItem(), "Volume and Pan");
                EXPECT_NE (type, nullptr);
                // The choice travels through the popup, not through the returned number: close
                // stores the type, and 1 just ends the modal run as accepted.
                popup.close (type);
                return 1;
            });
        else
            responder.menuAnswers.push_back (volumeIdInMenu (ChooserMode::trackPlugins));

        auto chosen = showPluginSelectionPopup (ChooserMode::trackPlugins, *edit);
        ASSERT_NE (chosen, nullptr) << c.setting;
        EXPECT_EQ (chosen->getPluginType(), "volume");
        // Has to be checked before the second call below, which asks again and so adds to the
        // records.
        EXPECT_EQ (responder.menusShown.size(), c.window ? 0u : 1u) << c.setting;
        EXPECT_EQ (responder.dialogsRun, c.window ? std::vector<juce::String> { "Plugins" } : std::vector<juce::String>()) << c.setting;

        // Dismissed: nothing made.
        EXPECT_EQ (showPluginSelectionPopup (ChooserMode::trackPlugins, *edit), nullptr) << c.setting;
    }

    // A mode that no caller has gets nothing, without asking.
    responder.menusShown.clear();
    responder.dialogsRun.clear();
    // The mode is judged before the setting is looked at for a presentation: neither a menu nor a
    // window comes up, although the last setting in the loop would have shown a window.
    EXPECT_EQ (showPluginSelectionPopup (3, *edit), nullptr);
    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_TRUE (responder.dialogsRun.empty());
}

TEST_F (PluginChooserTest, TheClipChooserMenuHasNoRacksAndNoInstruments)
{
    manager().knownPluginList.addType (external ("Piano", "VST3", true));
    manager().knownPluginList.addType (external ("Echo", "VST3", false));
    UserSettings::getInstance().setString ("filterSelection", "0");

    // No answer is queued, so the menu counts as dismissed and the result is ignored; what matters
    // is the record of the menu's texts.
    showPluginSelectionPopup (ChooserMode::clipPlugins, *edit);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& texts = responder.menusShown[0];
    EXPECT_TRUE (texts.contains ("Echo"));
    EXPECT_FALSE (texts.contains ("Piano"));
    EXPECT_FALSE (texts.contains ("Sampler"));
    EXPECT_FALSE (texts.contains ("Plugin Racks"));
    // Reverb sits in the built-in folder, so finding it shows that the recorded texts reach into
    // sub-menus. That gives the checks for missing items above their meaning.
    EXPECT_TRUE (texts.contains ("Reverb"));
}

//==============================================================================
TEST_F (PluginChooserTest, TheWindowSitsBesideTheMouseAndKeepsInsideTheScreen)
{
    // The window keeps 8 pixels away from each edge. The tiny screen at the end is 10 pixels wide
    // and high, less than the 16 that two margins take, so the size is held at 0 instead of going
    // to -6, and the position is 100 + 8 and 50 + 8.
    const juce::Rectangle<int> screen (0, 0, 1000, 800);

    struct Case { juce::Point<int> mouse; juce::Rectangle<int> expected; };

    // With a window of 300 by 640, the first row gives x = 500 - 225 = 275 and y = 300 - 160 =
    // 140. The second would start at -225, -160 and is pushed to 8, 8. The third would start at
    // 774, 639 and is pulled back to 1000 - 8 - 300 = 692 and 800 - 8 - 640 = 152.
    const Case cases[] =
    {
        { { 500, 300 }, { 275, 140, 300, 640 } },     // three quarters across, a quarter down
        { { 0, 0 },     { 8, 8, 300, 640 } },         // the top left corner: 8 pixels in
        { { 999, 799 }, { 692, 152, 300, 640 } },     // the bottom right corner
    };

    for (auto& c : cases)
        EXPECT_EQ (FilterPopup::getPlacement (screen, c.mouse), c.expected) << c.mouse.toString();

    // A screen smaller than the margins: the lower bounds win.
    EXPECT_EQ (FilterPopup::getPlacement ({ 100, 50, 10, 10 }, { 0, 0 }), juce::Rectangle<int> (108, 58, 0, 0));
}

TEST_F (PluginChooserTest, SmallTreesOpenFullyLargeOnesOnlyTheBuiltInsAndSavedOpennessWins)
{
    // The built-in folder with its 20 types, the racks folder with its three items and
    // one plug-in at the top: 25 items; each external folder adds itself and a plug-in.
    struct Openness { int count; bool builtInsOpen, folder4Open, lastFolderOpen; };

    // Plays one life of a window: it is built, looked at, perhaps changed by the user, and
    // destroyed on return. The destruction matters, since the next window takes over the openness
    // this one leaves behind.
    auto show = [&] (int numFolders, bool userOpensFolder4)
    {
        juce::KnownPluginList::PluginTree tree;

        for (int i = 0; i < numFolders; ++i)
        {
            auto* f = tree.subFolders.add (new juce::KnownPluginList::PluginTree());
            f->folder = "Folder " + juce::String (i);
            f->plugins.add (external ("Plugin " + juce::String (i), "VST3", false, i + 1));
        }

        tree.plugins.add (external ("Top", "VST3", false, 1000));

        // The popup takes over the root. Items reached through it are valid until the end of this
        // lambda, which is why the result holds plain values and no pointers.
        FilterPopup popup (makeRoot (0, tree));
        auto& root = *popup.tree.getRootItem();
        auto* folder4 = findChild (root, "Folder 4");
        // Read before the user's click is played, so the result tells how the window came up and
        // not how it was left.
        const Openness o { countAllSubItems (root), root.getSubItem (0)->isOpen(), folder4->isOpen(),
                           findChild (root, "Folder " + juce::String (numFolders - 1))->isOpen() };

        if (userOpensFolder4)
            folder4->setOpen (true);

        return o;
    };

    // A precondition: with the switch for opening all folders on, the large tree would open fully
    // and the expectations for closed folders would fail.
    ASSERT_FALSE (FilterPopup::areAllFoldersOpen());
    const auto large = show (13, true);
    // The built-in folder with its types makes 21, the rack folder with its two entries 3, the
    // loose plug-in 1, and each external folder 2: 25 + 2 * 13 = 51. With 12 folders it is 25 + 2
    // * 12 = 49, so the size at which a tree stops opening fully lies between these two counts.
    EXPECT_EQ (large.count, 51);
    EXPECT_TRUE (large.builtInsOpen);
    EXPECT_FALSE (large.folder4Open);
    EXPECT_FALSE (large.lastFolderOpen);

    // The next window opens what the last one had open.
    const auto again = show (13, false);
    EXPECT_TRUE (again.builtInsOpen);
    EXPECT_TRUE (again.folder4Open);
    // Still closed, so the window restored what was open before and did not simply open
    // everything.
    EXPECT_FALSE (again.lastFolderOpen);

    const auto small = show (12, false);
    EXPECT_EQ (small.count, 49);
    EXPECT_TRUE (small.builtInsOpen);
    // Here the last folder is "Folder 11", which the user did not open in either window before; it
    // is open because 49 items count as a small tree.
    EXPECT_TRUE (small.lastFolderOpen);
}

TEST_F (PluginChooserTest, KeysAndClicksOutsideCloseTheWindowWithoutAChoice)
{
    FilterPopup popup (makeRoot (0));
    auto* volume = findType (*popup.tree.getRootItem(), "Volume and Pan");
    ASSERT_NE (volume, nullptr);

    // Sets a choice first. Without it chosenType could be null from the start, and the checks
    // below would pass even if closing left an earlier choice in place.
    popup.close (volume);
    EXPECT_EQ (popup.chosenType, volume);

    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (popup.chosenType, nullptr);

    popup.close (volume);
    // Called directly, as the window is not running modally here; this is the callback JUCE makes
    // when the user clicks outside a modal component.
    popup.inputAttemptWhenModal();
    EXPECT_EQ (popup.chosenType, nullptr);
    EXPECT_FALSE (popup.isVisible());
}

TEST_F (PluginChooserTest, OnlyAClickOnAPluginRowChoosesIt)
{
    FilterPopup popup (makeRoot (0));
    auto* volume = findType (*popup.tree.getRootItem(), "Volume and Pan");
    ASSERT_NE (volume, nullptr);

    // A row given a null type stands for a folder. The rows are declared after the popup, so they
    // are destroyed first and take themselves out of their parent, which does not own them.
    FilterTreeComponent typeRow (volume, "Volume and Pan"), folderRow (nullptr, "Quorvelle Plugins");
    // Being a child of the popup is the row's one link to it: nothing else here tells the row
    // which window should receive the choice.
    popup.addChildComponent (typeRow);
    popup.addChildComponent (folderRow);
    // Both start as true, so the false values below must come from the row. A folder row lets
    // clicks through to what lies behind it, where the tree can handle them.
    bool clicksSelf = true, clicksChildren = true;
    folderRow.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf || clicksChildren);

    // Press and release share the same place and time, so the last argument is the one thing that
    // tells a drag from a click. Calling mouseUp directly also reaches the folder row, which real
    // clicks pass through.
    auto release = [] (FilterTreeComponent& row, bool dragged)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        row.mouseUp (juce::MouseEvent (source, { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row,
                                       now, { 5.0f, 5.0f }, now, 1, dragged));
    };

    // The row is held by reference, so copying a case in the loop still addresses the same
    // component.
    struct Case { const char* what; FilterTreeComponent& row; bool dragged; FilterType* chosen; };

    for (auto c : { Case { "dragged type row", typeRow, true, nullptr },
                    Case { "folder row", folderRow, false, nullptr },
                    Case { "clicked type row", typeRow, false, volume } })
    {
        // Clears the result of the case before, so that a null afterwards means this release chose
        // nothing.
        popup.chosenType = nullptr;
        release (c.row, c.dragged);
        EXPECT_EQ (popup.chosenType, c.chosen) << c.what;
    }

    // A row outside a chooser window (the selector's list) chooses nothing and is harmless.
    FilterTreeComponent loose (volume, "Volume and Pan");
    release (loose, false);
}

TEST_F (PluginChooserTest, TheFolderButtonOpensEveryFolderForTheRestOfTheRun)
{
    juce::KnownPluginList::PluginTree tree;

    // Twenty folders with a plug-in each make 40 items on top of the 24 built-in and rack ones. At
    // 64 the tree is well above the 51 that the openness test finds large, so its folders start
    // closed.
    for (int i = 0; i < 20; ++i)
    {
        auto* f = tree.subFolders.add (new juce::KnownPluginList::PluginTree());
        f->folder = "Folder " + juce::String (i);
        f->plugins.add (external ("Plugin " + juce::String (i), "VST3", false, i + 1));
    }

    auto lastFolderOpen = [] (FilterPopup& p)
    {
        return findChild (*p.tree.getRootItem(), "Folder 19")->isOpen();
    };

    {
        FilterPopup popup (makeRoot (0, tree));
        EXPECT_FALSE (lastFolderOpen (popup));
        popup.openCloseButton.triggerClick();
        // triggerClick posts a message instead of running the click at once, so the loop has to
        // turn before the effect can be seen.
        quorvelle_test::pumpMessageLoop (50);
        EXPECT_TRUE (FilterPopup::areAllFoldersOpen());
        EXPECT_TRUE (lastFolderOpen (popup));
    }

    // A large tree in a later window opens fully too.
    FilterPopup later (makeRoot (0, tree));
    EXPECT_TRUE (lastFolderOpen (later));
    later.openCloseButton.triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    // The switch works both ways and from another window than the one that turned it on: its state
    // is kept by the class, not by the popup.
    EXPECT_FALSE (FilterPopup::areAllFoldersOpen());
}

//==============================================================================
namespace
{
    /** The external plug-ins of a type tree as paths ("Folder/Name"), and each folder
        without children as "Folder/"; the built-in and rack folders are left out.
    */
    void collectExternalPaths (juce::TreeViewItem& item, const juce::String& prefix, juce::StringArray& paths)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            auto* sub = item.getSubItem (i);

            if (auto* t = dynamic_cast<FilterType*> (sub))
            {
                if (t->isExternalPlugin)
                    paths.add (prefix + t->description.name);
            }
            else if (auto* folder = dynamic_cast<FilterSubset*> (sub))
            {
                // The test for an empty prefix limits the skipping to the top level: a user's
                // folder with one of these names deeper down is still walked.
                if (prefix.isEmpty() && (folder->name == "Quorvelle Plugins" || folder->name == "Plugin Racks"))
                    continue;

                // An empty folder leaves a path of its own, so that a test can tell a folder that
                // stays without content from one that was removed.
                if (folder->getNumSubItems() == 0)
                    paths.add (prefix + folder->name + "/");
                else
                    collectExternalPaths (*folder, prefix + folder->name + "/", paths);
            }
        }
    }

    juce::StringArray externalPaths (juce::TreeViewItem& root)
    {
        juce::StringArray paths;
        // The empty prefix marks the top level for the walk, so this should be given a root, not a
        // folder inside one.
        collectExternalPaths (root, {}, paths);
        return paths;
    }

    /** The top-level items of a menu: "text", or "text[child, child]" for a sub-menu,
        with "(off)" after a disabled one; "--" for a separator.
    */
    juce::StringArray describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.isSeparator)
            {
                items.add ("--");
                continue;
            }

            auto text = item.text;

            if (item.subMenu != nullptr)
            {
                juce::StringArray children;

                // Goes one level down. A folder inside a sub-menu appears as its bare text, so
                // "New from preset" shows no brackets of its own.
                for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu); inner.next();)
                    children.add (inner.getItem().text);

                text << "[" << children.joinIntoString (", ") << "]";
            }

            // Added after the children, so a sub-menu that is empty and disabled reads
            // "dynamics[](off)".
            if (! item.isEnabled)
                text << "(off)";

            items.add (text);
        }

        return items;
    }

    /** Three scanned plug-ins in the library: Echo (tag "mid_side"), Gate (tag "dynamics",
        switched off in the library) and the instrument Piano (untagged), and a custom
        menu of folders over them.
    */
    class PluginLibraryChooserTest  : public PluginChooserTest
    {
    protected:
        // The order counts: descriptions are complete before they join the known list, the library
        // is then updated from that list, and only after that do the entries exist that get tags
        // and the disabled mark.
        void SetUp() override
        {
            PluginChooserTest::SetUp();
            UserSettings::getInstance().setString ("filterSort", "2");    // by manufacturer

            echo = external ("Echo", "VST3", false, 11);
            gate = external ("Gate", "VST3", false, 12);
            piano = external ("Piano", "VST3", true, 13);
            echo.manufacturerName = gate.manufacturerName = "Acme";
            piano.manufacturerName = "Keys Inc";

            for (auto& d : { echo, gate, piano })
                manager().knownPluginList.addType (d);

            library->updateFromKnownList();
            entry (echo).setProperty (ModelIds::tags, "mid_side", nullptr);
            entry (gate).setProperty (ModelIds::tags, "dynamics", nullptr);
            entry (gate).setProperty (ModelIds::disabled, true, nullptr);

            // Favourites holds Echo, Gate and a plug-in no longer known; "Only Gate" holds
            // nothing but a folder holding Gate; Keys holds Piano.
            auto& menuTree = library->customMenuTree;
            menuTree.removeAllChildren (nullptr);
            auto favourites = addFolder (menuTree, "Favourites");
            addPlugin (favourites, echo.createIdentifierString());
            addPlugin (favourites, gate.createIdentifierString());
            addPlugin (favourites, "VST3-Gone-1234");
            // addFolder returns the folder it made, so the calls nest from the outside in: "Only
            // Gate" gets "Inner", and "Inner" gets the plug-in.
            addPlugin (addFolder (addFolder (menuTree, "Only Gate"), "Inner"), gate.createIdentifierString());
            addPlugin (addFolder (menuTree, "Keys"), piano.createIdentifierString());
        }

        void TearDown() override
        {
            library->customMenuTree.removeAllChildren (nullptr);
            manager().knownPluginList.clear();
            // Comes after the known list is emptied, so the library is updated from an empty list
            // and not from this test's plug-ins.
            library->updateFromKnownList();
            PluginChooserTest::TearDown();
        }

        // A ValueTree is a handle to shared data, so setting a property on the returned value
        // changes the library's own entry. The key comes from the library's own function, as
        // external and built-in types are keyed differently.
        juce::ValueTree entry (const juce::PluginDescription& d)   { return library->findPlugin (PluginLibrary::getPluginKey (d)); }

        // Taking the parent by value is enough, because copies of a ValueTree refer to the same
        // node; for the same reason the returned folder can be filled after it was attached.
        static juce::ValueTree addFolder (juce::ValueTree parent, const juce::String& name)
        {
            juce::ValueTree f (ModelIds::FOLDER);
            f.setProperty (ModelIds::name, name, nullptr);
            parent.appendChild (f, nullptr);
            return f;
        }

        static void addPlugin (juce::ValueTree parent, const juce::String& idString)
        {
            juce::ValueTree p (ModelIds::PLUGIN);
            p.setProperty (ModelIds::idString, idString, nullptr);
            parent.appendChild (p, nullptr);
        }

        // Shares one library with the code under test. Changes made through this pointer are
        // therefore seen by the chooser, and have to be undone by hand.
        juce::SharedResourcePointer<PluginLibrary> library;
        juce::PluginDescription echo, gate, piano;
    };
}

TEST_F (PluginLibraryChooserTest, TheSettingsChooseTheSourceOfTheTreeAndWhatItHides)
{
    // Three inputs act separately: the selection picks the source (2 and 3 take the library's
    // folders, the others here the known list), showAll decides whether the disabled Gate appears,
    // and the mode decides whether Piano and the racks do.
    struct Case { const char* filterSelection; bool showAll; int mode; juce::StringArray expected; };

    const Case cases[] =
    {
        // The known-plug-in list, in folders by maker.
        { "0",  false, 0, { "Acme/Echo", "Keys Inc/Piano" } },
        { "0",  true,  0, { "Acme/Echo", "Acme/Gate", "Keys Inc/Piano" } },
        { "1",  false, 2, { "Acme/Echo" } },
        { "4",  false, 0, { "Acme/Echo", "Keys Inc/Piano" } },
        { "x",  true,  0, { "Acme/Echo", "Acme/Gate", "Keys Inc/Piano" } },
        // The library's folders: a folder emptied by hiding goes, the folder that held
        // only it stays (empty); an entry of an unknown plug-in adds nothing.
        { "2",  false, 0, { "Favourites/Echo", "Only Gate/", "Keys/Piano" } },
        { "3",  true,  0, { "Favourites/Echo", "Favourites/Gate", "Only Gate/Inner/Gate", "Keys/Piano" } },
        // A clip tree loses the instrument's folder and the folder holding only a folder.
        { "2",  true,  2, { "Favourites/Echo", "Favourites/Gate" } },
    };

    for (auto& c : cases)
    {
        // Both settings are read when the tree is created, so they have to be in place before the
        // call and a tree already made doesn't follow them.
        UserSettings::getInstance().setString ("filterSelection", c.filterSelection);
        UserSettings::getInstance().setString ("showAllPlugins", c.showAll ? "1" : "0");
        auto root = createPluginTypeTree (*edit, c.mode);
        EXPECT_EQ (externalPaths (*root), c.expected) << c.filterSelection << " " << c.showAll << " " << c.mode;
        EXPECT_EQ (findChild (*root, "Plugin Racks") != nullptr, c.mode == 0) << c.filterSelection;
    }
}

TEST_F (PluginChooserTest, TheProgramsOwnEffectsAreListedUnderTheirWholeNamesInEverySort)
{
    // The code is taken as a reference to an array of 5 characters, so a literal of any length
    // other than four, plus its closing zero, does not compile.
    const auto own = [] (const char* name, const char (&code)[5])
    {
        return quorvelle::createPluginDescription (quorvelle::makeSuiteEffectInfo (name, code));
    };

    auto echo = external ("Echo", "VST3", false, 11);   // a file in the folder "/plugins"
    echo.manufacturerName = "Acme";
    echo.category = "Fx";

    // Added in an order that is not alphabetical, Gate before Compressor, so the expected lists
    // show that the tree sorts by name.
    for (const auto& d : { own ("#QGate/Expander", "Gate"), echo, own ("#QCompressor", "Comp") })
        manager().knownPluginList.addType (d);

    UserSettings::getInstance().setString ("filterSelection", "0");

    // By file-system location the files keep their folders and the effects, which are no
    // files, sit at the top level after them, the "/" of a name making no folder.
    struct Case { const char* filterSort; juce::StringArray topLevel; juce::StringArray inFolders; };
    const Case cases[] =
    {
        { "0", { "plugins/", "#QCompressor", "#QGate/Expander" }, { "plugins/Echo" } },
        { "2", { "Acme/", "Quorvelle/" },                          { "Acme/Echo", "Quorvelle/#QCompressor", "Quorvelle/#QGate/Expander" } },
        { "1", { "Effect/", "Fx/" },                               { "Effect/#QCompressor", "Effect/#QGate/Expander", "Fx/Echo" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filterSort);
        UserSettings::getInstance().setString ("filterSort", c.filterSort);
        auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
        auto names = childNames (*root);
        // Dropped by position, which relies on mode 0 putting these two folders first.
        names.removeRange (0, 2);   // "Quorvelle Plugins" and "Plugin Racks"
        EXPECT_EQ (names, c.topLevel);

        for (const auto& path : c.inFolders)
        {
            // Splits at the first "/" alone: "Quorvelle/#QGate/Expander" gives the folder
            // "Quorvelle" and the name "#QGate/Expander". Splitting at the last one would look for
            // a folder that must not exist.
            auto* folder = findChild (*root, path.upToFirstOccurrenceOf ("/", false, false));
            ASSERT_NE (folder, nullptr) << path;
            auto* type = findType (*folder, path.fromFirstOccurrenceOf ("/", false, false));
            ASSERT_NE (type, nullptr) << path;
            EXPECT_TRUE (type->isExternalPlugin);
        }
    }

    // Chosen from the top level, an effect is made as itself.
    UserSettings::getInstance().setString ("filterSort", "0");
    auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
    // findChild does not go into folders, so finding the effect here also proves that it sits at
    // the top level.
    auto* gate = dynamic_cast<FilterType*> (findChild (*root, own ("#QGate/Expander", "Gate").createIdentifierString()));
    ASSERT_NE (gate, nullptr);
    EXPECT_EQ (gate->description.fileOrIdentifier, "#QGate/Expander");
    // The program's own effects go by the type name "vst" like other external plug-ins; what leads
    // to the right one is the whole name kept in fileOrIdentifier.
    EXPECT_EQ (gate->typeName, "vst");
}

TEST_F (PluginChooserTest, EveryKindOfTypeShowsItsIconAndTheProgramsOwnEffectsTheBuiltInOne)
{
    auto& graphics = PredefinedGraphics::getInstance();

    for (const auto& d : { quorvelle::createPluginDescription (quorvelle::makeSuiteEffectInfo ("#QCompressor", "Comp")),
                           external ("Echo", "VST3", false), external ("Delay", "VST", false, 2),
                           external ("Tape", "AudioUnit", false, 3) })
        manager().knownPluginList.addType (d);

    // In the tree a chooser shows, as its menus and window draw the icons.
    UserSettings::getInstance().setString ("filterSort", "0");
    auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
    auto* builtIns = findChild (*root, "Quorvelle Plugins");
    ASSERT_NE (builtIns, nullptr);

    // Names the folder to search, because display names repeat: "Delay" is a built-in type as well
    // as the VST plug-in added above, and a search from the root would meet the built-in one first
    // and compare the wrong icon.
    struct Case { const char* name; juce::TreeViewItem* folder; const juce::Path* icon; };
    const Case cases[] =
    {
        { "#QCompressor",           root.get(), &graphics.builtInPlugin },
        { "Volume and Pan",         builtIns,   &graphics.builtInPlugin },
        { "Create New Empty Rack",  findChild (*root, "Plugin Racks"), &graphics.rackPlugin },
        { "Echo",                   findChild (*root, "plugins"), &graphics.vst3Plugin },
        { "Delay",                  findChild (*root, "plugins"), &graphics.vstPlugin },
        { "Tape",                   findChild (*root, "plugins"), &graphics.audioUnitPlugin },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The folders come from findChild, which returns null when one is missing, and findType
        // needs a real item to search.
        ASSERT_NE (c.folder, nullptr);
        auto* type = findType (*c.folder, c.name);
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (&type->getIcon(), c.icon);
    }
}

TEST_F (PluginLibraryChooserTest, TheLibraryKnowsWhichPluginsAreSwitchedOff)
{
    EXPECT_TRUE (library->isPluginEnabled (echo));
    EXPECT_FALSE (library->isPluginEnabled (gate));

    // A plug-in without an entry counts as enabled; a built-in type is keyed by its type name.
    EXPECT_TRUE (library->isPluginEnabled (external ("Unknown", "VST3", false, 99)));
    auto reverb = getBuiltInFilterTypes()[3];
    // Guards the index used above: if the order of the built-in types changes, the test stops here
    // and does not switch off another type.
    ASSERT_EQ (reverb.fileOrIdentifier, "reverb");
    ASSERT_TRUE (library->findPlugin ("reverb").isValid());
    library->findPlugin ("reverb").setProperty (ModelIds::disabled, true, nullptr);
    EXPECT_FALSE (library->isPluginEnabled (reverb));
    // The entry belongs to the shared library and not to this test, so the mark is taken off again
    // and Reverb stays enabled for whoever uses the library next.
    library->findPlugin ("reverb").removeProperty (ModelIds::disabled, nullptr);
}

TEST_F (PluginLibraryChooserTest, TheTagMenuGroupsTheLibraryByTag)
{
    struct Case { bool showAll; int mode; juce::StringArray expected; };

    // The groups come from the library's entries, not from the tree, so Sampler and Piano are
    // listed under "Untagged" even for a clip. Hiding does count: with showAll off, Gate is left
    // out and its group stays as an empty, disabled sub-menu. The rack entry and its separator
    // appear for mode 0 alone, and the tag "mid_side" is shown as "mid side".
    const Case cases[] =
    {
        { false, 0, { "Plugin Racks[New from preset, Create New Empty Rack]", "--",
                      "Untagged[Volume and Pan, Level Meter, 4-Band Equaliser, Reverb, Delay, Chorus, Phaser, "
                      "Compressor/Limiter, Pitch Shifter, Low/High-Pass Filter, MIDI Modifier, MIDI Patch Bay, "
                      "Patch Bay, Aux Send, Aux Return, Text, Freeze Point, ReWire Device, Sampler, Insert, Piano]",
                      "dynamics[](off)", "mid side[Echo]" } },
        { true,  2, { "Untagged[Volume and Pan, Level Meter, 4-Band Equaliser, Reverb, Delay, Chorus, Phaser, "
                      "Compressor/Limiter, Pitch Shifter, Low/High-Pass Filter, MIDI Modifier, MIDI Patch Bay, "
                      "Patch Bay, Aux Send, Aux Return, Text, Freeze Point, ReWire Device, Sampler, Insert, Piano]",
                      "dynamics[Gate]", "mid side[Echo]" } },
    };

    for (auto& c : cases)
    {
        UserSettings::getInstance().setString ("filterSelection", "4");
        UserSettings::getInstance().setString ("showAllPlugins", c.showAll ? "1" : "0");
        auto root = createPluginTypeTree (*edit, c.mode);
        // Passing the library as well gives the menu grouped by tag. The tree is still needed, as
        // the chosen ids are resolved to its types, so the root has to outlive the menu.
        FilterMenu m (*root, *library);
        EXPECT_EQ (describeMenu (m.menu), c.expected) << c.showAll << " " << c.mode;

        // Items find their types by unique name (external) or type name (built-in); what
        // the tree does not offer (an instrument, a plug-in hidden from it) finds none.
        struct Pick { const char* text; const char* typeName; };

        for (auto p : { Pick { "Echo", "vst" }, Pick { "Reverb", "reverb" },
                        Pick { "Piano", c.mode == 0 ? "vst" : "" }, Pick { "Sampler", c.mode == 0 ? "sampler" : "" },
                        Pick { "Gate", c.showAll ? "vst" : "" } })
        {
            // There are two ways to find nothing: Gate, when hidden, is not in the menu and gives
            // id 0, while Piano in the clip case is in the menu but has no type in the tree behind
            // it.
            const int id = findItemId (m.menu, p.text);

            if (juce::String (p.typeName).isEmpty())
            {
                EXPECT_EQ (m.findFilterTypeForMenuID (id), nullptr) << p.text << " " << c.mode;
                continue;
            }

            auto* t = m.findFilterTypeForMenuID (id);
            ASSERT_NE (t, nullptr) << p.text << " " << c.mode;
            EXPECT_EQ (t->description.name, p.text);
            EXPECT_EQ (t->typeName, p.typeName);
        }
    }
}

TEST_F (PluginLibraryChooserTest, EachPresentationIsShownAndTheTagMenuMakesItsChoice)
{
    struct Case { const char* setting; const char* shows; };

    for (auto c : { Case { "2", "menu" }, Case { "3", "window" }, Case { "4", "tags" } })
    {
        UserSettings::getInstance().setString ("filterSelection", c.setting);
        responder.menusShown.clear();
        responder.dialogsRun.clear();
        juce::StringArray seen;

        // The dialog answer is stored and runs later, inside the chooser call, so it can hold a
        // reference to "seen", which is still alive then. The menu answers below are lambdas
        // called on the spot: what is queued is the number they return.
        if (juce::String (c.shows) == "window")
            responder.dialogAnswers.push_back ([&seen] (juce::Component& dialog)
            {
                auto& popup = dynamic_cast<FilterPopup&> (dialog);
                seen = externalPaths (*popup.tree.getRootItem());
                popup.close (findType (*popup.tree.getRootItem(), "Reverb"));
                return 1;
            });
        else if (juce::String (c.shows) == "tags")
            responder.menuAnswers.push_back ([this]
            {
                // This tree is thrown away after the lookup. The id still fits the chooser's own
                // menu, because the same settings and library give the same items in the same
                // order.
                auto root = createPluginTypeTree (*edit, 0);
                FilterMenu m (*root, *library);
                return findItemId (m.menu, "Reverb");
            }());
        else
            responder.menuAnswers.push_back ([this]
            {
                auto root = createPluginTypeTree (*edit, 0);
                FilterMenu m (*root);
                return findItemId (m.menu, "Reverb");
            }());

        auto chosen = showPluginSelectionPopup (ChooserMode::trackPlugins, *edit);
        ASSERT_NE (chosen, nullptr) << c.setting;
        EXPECT_EQ (chosen->getPluginType(), "reverb") << c.setting;

        if (juce::String (c.shows) == "window")
        {
            // Read from the window's tree while it was open. Gate is missing and "Only Gate" is
            // empty, so the window hides disabled plug-ins in the same way as the tree on its own
            // does.
            EXPECT_EQ (seen, juce::StringArray ({ "Favourites/Echo", "Only Gate/", "Keys/Piano" }));
            EXPECT_TRUE (responder.menusShown.empty());
        }
        else
        {
            ASSERT_EQ (responder.menusShown.size(), 1u) << c.setting;
            const auto& texts = responder.menusShown[0];
            // Each text belongs to one presentation: "Untagged" is a group of the tag menu, and
            // "Favourites" a folder of the custom menu.
            EXPECT_EQ (texts.contains ("Untagged"), juce::String (c.shows) == "tags") << c.setting;
            EXPECT_EQ (texts.contains ("Favourites"), juce::String (c.shows) == "menu") << c.setting;
        }
    }
}

TEST_F (PluginLibraryChooserTest, TheCustomMenuStoredByTheMenuEditorIsTheLibrarysFolderTree)
{
    // The menu editor keeps its tree under "customPluginMenu"; a library made later starts from it.
    juce::ValueTree stored (ModelIds::FOLDER);
    addPlugin (addFolder (stored, "Stored"), echo.createIdentifierString());
    UserSettings::getInstance().setSettingElement (PluginLibrary::customMenuSettingName, *stored.createXml());

    library->customMenuTree.removeAllChildren (nullptr);
    // Made directly and not through the shared pointer, which would hand back the library that
    // already exists and has read its settings before. The shared one was emptied above, so
    // "Stored" can come from the setting alone.
    PluginLibrary fresh;
    auto tree = createPluginTreeFromLibrary (fresh);
    ASSERT_EQ (tree->subFolders.size(), 1);
    EXPECT_EQ (tree->subFolders[0]->folder, "Stored");
    ASSERT_EQ (tree->subFolders[0]->plugins.size(), 1);
    EXPECT_EQ (tree->subFolders[0]->plugins[0].createIdentifierString(), echo.createIdentifierString());
    // The stored root stands for the top level itself: its folder becomes a sub-folder, and
    // nothing is left loose beside it.
    EXPECT_TRUE (tree->plugins.isEmpty());
}

// The rack presets of the library are offered under "New from preset" in the order of
// their ids, whatever order the library keeps them in.
TEST_F (PluginChooserTest, NewFromPresetListsTheRackPresetsInTheOrderOfTheirIds)
{
    juce::SharedResourcePointer<PresetLibrary> library;
    // The library's state is not there at once, so the message loop has to run until it is;
    // counting or adding presets before that would work on an invalid tree.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return library->state.isValid(); }, 10000));
    // Serves twice: as the index of the first preset added here, and as the count to return to at
    // the end.
    const int before = library->state.getNumChildren();

    // Neither in alphabetical order nor in its reverse, so a list sorted by name would put Alpha
    // first and be noticed.
    for (auto* name : { "Zeta bus", "Alpha bus", "Mid bus" })
    {
        juce::ValueTree preset (ModelIds::PRESET);
        preset.setProperty (ModelIds::name, name, nullptr);
        preset.appendChild (juce::ValueTree (ModelIds::RACKFILTER), nullptr);
        library->state.appendChild (preset, nullptr);
    }

    auto root = makeRoot (0);
    auto* racks = dynamic_cast<FilterSubset*> (findChild (*root, "Plugin Racks"));
    ASSERT_NE (racks, nullptr);
    auto* fromPreset = racks->getSubItem (0);
    ASSERT_NE (fromPreset, nullptr);

    juce::StringArray ids, ours;

    for (int i = 0; i < fromPreset->getNumSubItems(); ++i)
        if (auto* t = dynamic_cast<FilterType*> (fromPreset->getSubItem (i)))
        {
            ids.add (t->getUniqueName());

            // The ending picks out the three presets added here, so presets already in the library
            // don't disturb the comparison.
            if (t->description.name.endsWith (" bus"))
                ours.add (t->description.name + "=" + t->getUniqueName());
        }

    auto sorted = ids;
    // Compares as text, ignoring case, and not by number: "rackpreset::10" comes before
    // "rackpreset::9".
    sorted.sort (true);
    EXPECT_EQ (ids, sorted);
    // A preset's id is its index in the library. With two presets there before, "Zeta bus" would
    // be "rackpreset::2", "Alpha bus" 3 and "Mid bus" 4.
    const auto id = [&] (int i) { return "rackpreset::" + juce::String (before + i); };
    EXPECT_EQ (ours, juce::StringArray (juce::String ("Zeta bus=") + id (0), juce::String ("Alpha bus=") + id (1), juce::String ("Mid bus=") + id (2)));

    // Takes presets off the end, so those that were there before keep their place and with it
    // their ids. The library can outlive this test, and others expect an empty "New from preset"
    // folder.
    while (library->state.getNumChildren() > before)
        library->state.removeChild (library->state.getNumChildren() - 1, nullptr);
}
