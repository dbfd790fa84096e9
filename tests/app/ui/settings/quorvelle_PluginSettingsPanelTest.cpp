// The plug-in list page: the table's rows and cells, the drag payload, the "Show" switch,
// sorting, the tag drop targets, the page's settings rows against the real settings
// stores, the scanning options menu, and scans in the scanner child with a plug-in that
// crashes it.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"

#include "../edit/quorvelle_StripWindowTestSupport.h"

#include <misc/Launcher.h>
#include <misc/SetupTasks.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/plugins/FilterType.h>
#include <ui/settings/PluginSettingsPanel.h>
#include <ui/plugins/PluginThumbnailImages.h>
#include <ui/settings/SettingsPanel.h>
#include <quorvelle_effects/framework/quorvelle_EffectInfo.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using quorvelle_engine::FilterManager;

namespace
{
    enum { showCol = 1, nameCol = 2, formatCol = 3, categoryCol = 4, manufacturerCol = 5,
           descriptionCol = 6, tagsCol = 7, imageCol = 8, updatedCol = 9 };

    juce::PluginDescription listedPlugin (const juce::String& name, const juce::String& format = "VST3",
                                          const juce::String& manufacturer = "Maker", const juce::String& category = "Fx",
                                          int uid = 0x1234)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = format;
        d.manufacturerName = manufacturer;
        d.category = category;
        d.fileOrIdentifier = "/plugins/" + name + "." + format.toLowerCase();
        d.uniqueId = uid;
        d.deprecatedUid = uid;
        d.version = "1.0";
        d.lastInfoUpdateTime = juce::Time (2024, 2, 7, 12, 0);
        return d;
    }

    juce::AudioPluginFormat* findFormat (const juce::String& name)
    {
        for (auto* f : FilterManager::getInstance()->pluginFormatManager.getFormats())
            if (f->getName() == name)
                return f;

        return nullptr;
    }

    class PluginSettingsPanelTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            auto* manager = FilterManager::getInstance();
            manager->initialise();
            manager->knownPluginList.clear();
            manager->knownPluginList.clearBlacklistedFiles();
            // Entries and tags that tests before this one left in the shared library go.
            library->setLibraryTree (juce::ValueTree (ModelIds::PLUGINS));
        }

        void TearDown() override
        {
            page.reset();
            auto& known = FilterManager::getInstance()->knownPluginList;
            known.clear();
            known.clearBlacklistedFiles();
            DefaultSchemeAppTest::TearDown();
        }

        juce::KnownPluginList& known()      { return FilterManager::getInstance()->knownPluginList; }

        /** Fills the known list (in this order, unsorted) and the failed files, then
            builds the page with the table sorted by name.
        */
        void makePage (const juce::Array<juce::PluginDescription>& types, const juce::StringArray& failed = {})
        {
            for (auto& d : types)
                known().addType (d);

            for (auto& f : failed)
                known().addToBlacklist (f);

            page = std::make_unique<PluginSettingsPanel>();
            page->setSize (900, 500);
            library->updateFromKnownList();

            // The table sorts the list by name once its header has re-sorted, which it
            // does asynchronously.
            ASSERT_TRUE (dispatchUntil ([this]
            {
                const auto types = known().getTypes();

                for (int i = 1; i < types.size(); ++i)
                    if (types[i - 1].name.compareNatural (types[i].name) > 0)
                        return false;

                return true;
            }, 5000));
        }

        juce::TableListBox& table()   { return page->getListComponent().getTableListBox(); }
        PluginSettingsPanel::PluginTableModel& model()  { return page->getTableModel(); }

        int rowOf (const juce::String& name)
        {
            for (int i = 0; i < known().getNumTypes(); ++i)
                if (known().getTypes()[i].name == name)
                    return i;

            return -1;
        }

        juce::ValueTree entryOf (const juce::String& name)
        {
            return library->findPlugin (PluginLibrary::getPluginKey (known().getTypes()[rowOf (name)]));
        }

        std::unique_ptr<juce::SharedResourcePointer<PluginLibrary>> libraryHolder
            = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();
        PluginLibrary* library = &libraryHolder->get();
        std::unique_ptr<PluginSettingsPanel> page;
    };
}

//==============================================================================
TEST_F (PluginSettingsPanelTest, RowsAreTheKnownPluginsSortedByNameThenTheFailedFiles)
{
    auto alpha = listedPlugin ("Alpha");
    alpha.descriptiveName = "Alpha Reverb";            // differs: shown before the version
    alpha.version = "2.1";
    auto beta = listedPlugin ("Beta", "LV2", "Other", "");   // no category: "-"
    beta.fileOrIdentifier = "urn:beta";
    beta.lastInfoUpdateTime = juce::Time (1999, 5, 1, 0, 0);   // before 2001: no date
    auto gamma = listedPlugin ("Gamma");
    gamma.version = " ";                               // descriptive name equals the name, blank version

    makePage ({ gamma, alpha, beta }, { "/plugins/Broken.vst3", "/plugins/Crashes.vst3" });

    ASSERT_EQ (model().getNumRows(), 5);

    struct Cell { int row, column; const char* text; };
    const Cell cells[] = {
        { 0, nameCol, "Alpha" }, { 0, descriptionCol, "Alpha Reverb - 2.1" }, { 0, formatCol, "VST3" },
        { 0, categoryCol, "Fx" }, { 0, manufacturerCol, "Maker" }, { 0, updatedCol, "7 Mar 2024" },
        { 1, nameCol, "Beta" }, { 1, categoryCol, "-" }, { 1, updatedCol, "" }, { 1, descriptionCol, "1.0" },
        { 2, nameCol, "Gamma" }, { 2, descriptionCol, "" },
        { 3, nameCol, "/plugins/Broken.vst3" }, { 3, descriptionCol, "Deactivated after failing to initialise correctly" },
        { 3, formatCol, "" }, { 4, nameCol, "/plugins/Crashes.vst3" },
        { 0, showCol, "" }, { 0, imageCol, "" },
    };

    for (auto& c : cells)
    {
        SCOPED_TRACE (juce::String (c.row) + "/" + juce::String (c.column));
        EXPECT_EQ (model().getCellText (c.row, c.column), juce::String (c.text));
    }

    // Custom cells only for the "Show" and "Image" columns of known plug-ins.
    for (int row = 0; row < 5; ++row)
        for (int column : { showCol, imageCol, nameCol })
        {
            std::unique_ptr<juce::Component> cell (model().refreshComponentForCell (row, column, false, nullptr));
            EXPECT_EQ (cell != nullptr, row < 3 && column != nameCol) << row << "/" << column;
        }
}

TEST_F (PluginSettingsPanelTest, TheProgramsOwnEffectsShowAFormatThatFitsItsColumnAndNoVersion)
{
    // One of the suite's effects as the application lists it, beside another maker's.
    const auto suite = quorvelle::createPluginDescription (quorvelle::makeSuiteEffectInfo ("#QCompressor", "Comp", 3, 2));
    ASSERT_EQ (suite.version, "1.0.0");
    auto other = listedPlugin ("Alpha");
    other.version = "2.1";
    makePage ({ suite, other }, {});

    const int row = rowOf ("#QCompressor");
    ASSERT_GE (row, 0);
    EXPECT_EQ (model().getCellText (row, formatCol), "Built-in");
    EXPECT_EQ (model().getCellText (row, descriptionCol), "");
    EXPECT_EQ (model().getCellText (row, manufacturerCol), "Quorvelle");
    EXPECT_EQ (model().getCellText (rowOf ("Alpha"), formatCol), "VST3");
    EXPECT_EQ (model().getCellText (rowOf ("Alpha"), descriptionCol), "2.1");

    // Drawn in the largest cell font (0.8 of the row, 1.2 times for the built-in typeface)
    // squeezed as far as the cell allows (0.9), the format fits its fixed column whole.
    auto& header = page->getListComponent().getTableListBox().getHeader();
    const int room = header.getColumnWidth (formatCol) - 6;
    const juce::Font largest (0.8f * 18.0f * 1.2f);

    for (int r : { row, rowOf ("Alpha") })
    {
        EXPECT_LE (0.9f * largest.getStringWidthFloat (model().getCellText (r, formatCol)), (float) room)
            << model().getCellText (r, formatCol);
    }
}

TEST_F (PluginSettingsPanelTest, ColumnsSortTheKnownListAndDescriptionAndTagsDoNot)
{
    makePage ({ listedPlugin ("b", "VST3", "Zed", "Delay"), listedPlugin ("C", "LV2", "amp", "reverb"), listedPlugin ("a", "VST3", "Mid", "Amp") });

    auto names = [this]
    {
        juce::StringArray result;

        for (auto& d : known().getTypes())
            result.add (d.name);

        return result.joinIntoString (",");
    };

    struct Case { int column; bool forwards; const char* order; };
    const Case cases[] = {
        { nameCol, true, "a,b,C" },
        { nameCol, false, "C,b,a" },
        { manufacturerCol, true, "C,a,b" },        // amp, Mid, Zed: ignoring case
        { categoryCol, true, "a,b,C" },            // Amp, Delay, reverb
        { formatCol, true, "C,a,b" },              // LV2 before VST3, then by name
        { descriptionCol, true, "C,a,b" },         // no sorting: the order stays
        { tagsCol, false, "C,a,b" },
        { showCol, true, "C,a,b" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        model().sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (names(), juce::String (c.order));
    }
}

TEST_F (PluginSettingsPanelTest, TheHeaderShowsTheSortArrowOnTheColumnAClickSortedBy)
{
    makePage ({ listedPlugin ("b", "VST3", "Zed"), listedPlugin ("C", "LV2", "amp"), listedPlugin ("a", "VST3", "Mid") });
    auto& header = table().getHeader();

    // The arrow stands at the right end of its column, where the caption leaves room for
    // it; a column shows one when that strip holds pixels that differ from the header's
    // background just beside it. The sortable columns wide enough for their caption to keep
    // clear of the strip are looked at.
    const auto columnsShowingAnArrow = [this, &header]
    {
        const auto image = page->createComponentSnapshot (page->getLocalArea (&header, header.getLocalBounds()), true, 1.0f);
        juce::StringArray shown;

        for (int id : { nameCol, updatedCol, formatCol, categoryCol, manufacturerCol })
        {
            const auto area = header.getColumnPosition (header.getIndexOfColumnId (id, true));

            bool marked = false;

            for (int y = 2; y < header.getHeight() - 8 && ! marked; ++y)
            {
                const auto background = image.getPixelAt (area.getRight() - 3, y);

                for (int x = area.getRight() - 10; x < area.getRight() - 5 && ! marked; ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    marked = std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                               + std::abs (c.getBlue() - background.getBlue()) > 30;
                }
            }

            if (marked)
                shown.add (header.getColumnName (id));
        }

        return shown.joinIntoString (",");
    };

    const auto names = [this]
    {
        juce::StringArray result;

        for (auto& d : known().getTypes())
            result.add (d.name);

        return result.joinIntoString (",");
    };

    // The page starts sorted by name: one arrow, on "Name".
    EXPECT_EQ (header.getSortColumnId(), nameCol);
    EXPECT_EQ (columnsShowingAnArrow(), "Name");

    // A click on a column's caption sorts by it, and the arrow moves there. (The
    // header's own reaction to a click: without a window a synthesized press would not
    // reach it.)
    const auto clickCaption = [&header] (int columnId) { header.columnClicked (columnId, {}); };

    struct Step { int column; const char* arrowOn; const char* order; };
    const Step steps[] =
    {
        { manufacturerCol, "Manufacturer", "C,a,b" },   // amp, Mid, Zed
        { nameCol,         "Name",         "a,b,C" },
        { nameCol,         "Name",         "C,b,a" },   // again: backwards
        { updatedCol,      "Updated",      "a,b,C" },   // the same time for all: by name
        { imageCol,        "",             "a,b,C" },   // the sort column, but no sorting
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.arrowOn);
        clickCaption (step.column);
        EXPECT_TRUE (dispatchUntil ([&] { return names() == step.order; }, 2000)) << names();
        EXPECT_EQ (header.getSortColumnId(), step.column);
        EXPECT_EQ (columnsShowingAnArrow(), juce::String (step.arrowOn));
    }

    // A click on "Description", which does not sort, leaves order and arrow as they are.
    clickCaption (descriptionCol);
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (names(), "a,b,C");
    EXPECT_EQ (header.getSortColumnId(), imageCol);
    EXPECT_EQ (columnsShowingAnArrow(), "");
}

TEST_F (PluginSettingsPanelTest, DragListHoldsTheKeysOfTheSelectedKnownRowsLastRowFirst)
{
    auto internal = listedPlugin ("Internal", "QuorvelleInternal", "Quorvelle", "", 0);
    internal.fileOrIdentifier = "volume";
    makePage ({ listedPlugin ("A"), listedPlugin ("B"), internal }, { "/plugins/Failed.vst3" });

    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 4 });     // A, B, Internal and the failed file

    auto description = model().getDragSourceDescription (rows);
    auto* list = PluginDragList::fromVar (description);
    ASSERT_NE (list, nullptr);

    const auto types = known().getTypes();
    juce::StringArray expected;
    expected.add ("volume");      // a built-in plug-in with uid 0: its identifier
    expected.add (types[rowOf ("B")].createIdentifierString());
    expected.add (types[rowOf ("A")].createIdentifierString());
    EXPECT_EQ (list->keys.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_TRUE (PluginDragList::fromVar (model().getDragSourceDescription ({}))->keys.isEmpty());
}

TEST_F (PluginSettingsPanelTest, ShowSwitchGivesEverySelectedRowTheOppositeOfTheLastSelectedRowAndIsKept)
{
    makePage ({ listedPlugin ("A"), listedPlugin ("B"), listedPlugin ("C"), listedPlugin ("D"), listedPlugin ("E") });
    entryOf ("B").setProperty (ModelIds::disabled, true, nullptr);
    entryOf ("D").setProperty (ModelIds::disabled, true, nullptr);

    auto shown = [this] (const char* name) { return ! (bool) entryOf (name)[ModelIds::disabled]; };

    // The last selected row, E, is shown: every selected row becomes hidden.
    for (int row = 0; row < 5; ++row)
        table().selectRow (row, false, row == 0);

    model().toggleShownFromRow (4, {});

    for (auto name : { "A", "B", "C", "D", "E" })
        EXPECT_FALSE (shown (name)) << name;

    // A click with shift on an unselected row that makes a range only selects.
    table().selectRow (0);
    model().toggleShownFromRow (2, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (table().getNumSelectedRows(), 3);
    EXPECT_FALSE (shown ("A"));
    EXPECT_FALSE (shown ("C"));

    // A plain click on one unselected row flips that row alone.
    model().toggleShownFromRow (3, {});
    EXPECT_TRUE (shown ("D"));
    EXPECT_FALSE (shown ("C"));

    // The switches are in the user settings: a library made afresh reads them back.
    page.reset();
    libraryHolder.reset();
    juce::SharedResourcePointer<PluginLibrary> fresh;
    ASSERT_EQ (fresh->state.getNumChildren(), getBuiltInFilterTypes().size() + 5);     // the built-in types, then the five
    const auto d = fresh->findPlugin (PluginLibrary::getPluginKey (known().getTypes()[rowOf ("D")]));
    const auto a = fresh->findPlugin (PluginLibrary::getPluginKey (known().getTypes()[rowOf ("A")]));
    EXPECT_FALSE ((bool) d[ModelIds::disabled]);
    EXPECT_TRUE ((bool) a[ModelIds::disabled]);
}

TEST_F (PluginSettingsPanelTest, TheImageColumnMarksAStoredPictureAndAClickShowsItFitted)
{
    makePage ({ listedPlugin ("Wide"), listedPlugin ("Tall"), listedPlugin ("Broken"), listedPlugin ("None") });

    auto writePicture = [] (const juce::File& file, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        juce::Graphics (image).fillAll (juce::Colours::orange);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return juce::PNGImageFormat().writeImageToStream (image, out);
    };

    auto keyOf = [this] (const char* name) { return PluginLibrary::getPluginKey (known().getTypes()[rowOf (name)]); };

    // Wide: in the picture folder under its key; Tall: elsewhere, named by its entry's
    // "icon"; Broken: a file that is no picture.
    ASSERT_TRUE (writePicture (PluginThumbnailImages::getDefaultImageFile (keyOf ("Wide")), 400, 100));
    const auto tallFile = temp.folder.getChildFile ("elsewhere.png");
    ASSERT_TRUE (writePicture (tallFile, 50, 200));
    entryOf ("Tall").setProperty (ModelIds::icon, tallFile.getFullPathName(), nullptr);
    ASSERT_TRUE (PluginThumbnailImages::getDefaultImageFile (keyOf ("Broken")).replaceWithText ("not a picture"));
    PluginThumbnailImages::getDefaultImageFile (keyOf ("None")).deleteFile();

    struct Case { const char* name; bool marked; juce::Rectangle<int> shown; };
    const Case cases[] =
    {
        { "Wide",   true,  { 0, 96, 256, 64 } },
        { "Tall",   true,  { 96, 0, 64, 256 } },
        { "Broken", true,  {} },
        { "None",   false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::Component> cell (model().refreshComponentForCell (rowOf (c.name), imageCol, false, nullptr));
        ASSERT_NE (cell, nullptr);
        cell->setSize (40, 20);

        // The marker: drawn in the middle of the cell, nothing outside its square.
        juce::Image drawn (juce::Image::ARGB, 40, 20, true);
        {
            juce::Graphics g (drawn);
            cell->paintEntireComponent (g, false);
        }

        int covered = 0;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt (x, y).getAlpha() > 100)
                    ++covered;

        if (c.marked)
            EXPECT_GT (covered, 40);
        else
            EXPECT_EQ (covered, 0);

        // Inside its centred square of 14 pixels (0.7 of the height).
        for (auto corner : { juce::Point<int> (2, 2), { 37, 17 }, { 10, 10 }, { 30, 10 } })
            EXPECT_EQ (drawn.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

        const auto before = responder.callOutContents.size();
        cell->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                         cell.get(), cell.get(), juce::Time::getCurrentTime(), {},
                                         juce::Time::getCurrentTime(), 1, false));

        if (c.shown.isEmpty())
        {
            EXPECT_EQ (responder.callOutContents.size(), before);
            continue;
        }

        ASSERT_EQ (responder.callOutContents.size(), before + 1);
        auto& box = *responder.callOutContents.back();
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
        ASSERT_EQ (box.getNumChildComponents(), 1);
        auto* picture = dynamic_cast<juce::ImageComponent*> (box.getChildComponent (0));
        ASSERT_NE (picture, nullptr);
        EXPECT_EQ (picture->getBounds(), c.shown);
        EXPECT_EQ (picture->getImage().getPixelAt (10, 10), juce::Colours::orange);
    }

    for (auto name : { "Wide", "Broken" })
        PluginThumbnailImages::getDefaultImageFile (keyOf (name)).deleteFile();
}

TEST_F (PluginSettingsPanelTest, TagTargetsAddAndRemoveTheChosenTagOnTheDroppedPlugins)
{
    makePage ({ listedPlugin ("A"), listedPlugin ("B"), listedPlugin ("C") });
    const auto key = [this] (const char* name) { return PluginLibrary::getPluginKey (known().getTypes()[rowOf (name)]); };
    auto tagsOf = [this] (const char* name) { return entryOf (name)[ModelIds::tags].toString(); };

    entryOf ("A").setProperty (ModelIds::tags, "warm|Room_Verb", nullptr);
    entryOf ("C").setProperty (ModelIds::tags, "bright|warm", nullptr);

    auto& add = page->getAddTagTarget();
    auto& remove = page->getRemoveTagTarget();

    // A plug-in without tags has nothing to remove: one disabled item.
    responder.menuAnswers = { 5002 };
    remove.chooseAndApplyTag ({ key ("B") });
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "No Tags to Remove");
    EXPECT_FALSE (entryOf ("B").hasProperty (ModelIds::tags));
    responder.menusShown.clear();

    // Adding offers every tag, sorted, then "New Tag"; the chosen one is appended, also
    // where the plug-in has it already.
    responder.menuAnswers = { 3 };
    add.chooseAndApplyTag ({ key ("A"), key ("B") });
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "bright|Room_Verb|warm||New Tag");
    EXPECT_EQ (tagsOf ("A"), "warm|Room_Verb|warm");
    EXPECT_EQ (tagsOf ("B"), "warm");
    EXPECT_EQ (model().getCellText (rowOf ("A"), tagsCol), "warm, Room Verb, warm");

    // Removing offers only the tags the dropped plug-ins carry and removes every copy.
    responder.menuAnswers = { 2 };
    remove.chooseAndApplyTag ({ key ("A") });
    EXPECT_EQ (responder.menusShown[1].joinIntoString ("|"), "Room_Verb|warm");
    EXPECT_EQ (tagsOf ("A"), "Room_Verb");
    EXPECT_EQ (tagsOf ("C"), "bright|warm");

    // Dismissing the menu changes nothing.
    add.chooseAndApplyTag ({ key ("C") });
    EXPECT_EQ (tagsOf ("C"), "bright|warm");

    // Removing the last tag removes the property; it is stored for the next start.
    responder.menuAnswers = { 1 };
    remove.chooseAndApplyTag ({ key ("B") });
    EXPECT_FALSE (entryOf ("B").hasProperty (ModelIds::tags));

    auto* stored = UserSettings::getInstance().getSettingElement (PluginLibrary::settingName);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (juce::ValueTree::fromXml (*stored).getChildWithProperty (ModelIds::idString, key ("C"))[ModelIds::tags].toString(),
               "bright|warm");
}

TEST_F (PluginSettingsPanelTest, StoredTagsAndSwitchesMoveFromTheFormerSettingAndAreKeptUnderPlugins)
{
    const auto a = listedPlugin ("A"), b = listedPlugin ("B"), c = listedPlugin ("C");
    const auto keyA = PluginLibrary::getPluginKey (a), keyB = PluginLibrary::getPluginKey (b), keyC = PluginLibrary::getPluginKey (c);

    // A settings file of an earlier version: the values under "pluginLibrary", including
    // one of a plug-in that is not installed now and one entry that holds nothing.
    libraryHolder.reset();
    const auto settingsFile = temp.folder.getChildFile ("Earlier.qvlsettings");
    ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USERSETTINGS>"
        "<SETTING name=\"pluginLibrary\"><PLUGINS>"
          "<PLUGIN idString=\"" + keyA + "\" tags=\"warm\"/>"
          "<PLUGIN idString=\"" + keyB + "\" disabled=\"1\"/>"
          "<PLUGIN idString=\"Gone-Plugin\" tags=\"old\"/>"
          "<PLUGIN idString=\"" + keyC + "\" disabled=\"0\"/>"
        "</PLUGINS></SETTING></USERSETTINGS>"));
    UserSettings::getInstance().setFile (settingsFile);

    libraryHolder = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();
    library = &libraryHolder->get();
    makePage ({ a, b, c });

    EXPECT_EQ (entryOf ("A")[ModelIds::tags].toString(), "warm");
    EXPECT_TRUE ((bool) entryOf ("B")[ModelIds::disabled]);
    EXPECT_FALSE (entryOf ("C").hasProperty (ModelIds::tags));
    EXPECT_FALSE ((bool) entryOf ("C")[ModelIds::disabled]);

    const auto storedEntries = []
    {
        juce::StringArray texts;

        if (auto* stored = UserSettings::getInstance().getSettingElement ("PLUGINS"))
            for (auto* e : stored->getChildIterator())
                texts.add (e->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

        return texts;
    };

    const auto entryText = [] (const juce::String& key, const juce::String& tags, bool disabled)
    {
        return "<PLUGIN idString=\"" + key + "\" tags=\"" + tags + "\" disabled=\"" + (disabled ? "1" : "0") + "\"/>";
    };

    // Moved once: the file now holds them under "PLUGINS", each with its tags and its
    // switch, the empty entry dropped; the former setting is gone.
    UserSettings::getInstance().save();
    const auto written = juce::parseXML (settingsFile);
    ASSERT_NE (written, nullptr);
    int formerSettings = 0;

    for (auto* e : written->getChildWithTagNameIterator ("SETTING"))
        formerSettings += e->getStringAttribute ("name") == "pluginLibrary" ? 1 : 0;

    EXPECT_EQ (formerSettings, 0);
    EXPECT_EQ (storedEntries().joinIntoString ("\n"), juce::StringArray (entryText (keyA, "warm", false), entryText (keyB, "", true),
                                                                         entryText ("Gone-Plugin", "old", false)).joinIntoString ("\n"));

    // What the page changes is stored in the same form; a plug-in left with neither a tag
    // nor a hidden switch has no entry.
    const auto entryOfC = [&]
    {
        for (auto& text : storedEntries())
            if (text.contains ("idString=\"" + keyC + "\""))
                return text;

        return juce::String();
    };

    responder.menuAnswers = { 1 };                      // "warm"
    page->getAddTagTarget().chooseAndApplyTag ({ keyC });
    EXPECT_EQ (entryOfC(), entryText (keyC, "warm", false));

    table().selectRow (rowOf ("C"));
    model().toggleShownFromRow (rowOf ("C"), {});        // hidden
    EXPECT_EQ (entryOfC(), entryText (keyC, "warm", true));

    responder.menuAnswers = { 1 };
    page->getRemoveTagTarget().chooseAndApplyTag ({ keyC });
    EXPECT_EQ (entryOfC(), entryText (keyC, "", true));

    model().toggleShownFromRow (rowOf ("C"), {});        // shown again
    EXPECT_EQ (entryOfC(), "");
    EXPECT_EQ (storedEntries().size(), 3);
}

TEST_F (PluginSettingsPanelTest, TagTargetsTakeOnlyPluginDragsAndPaintTheirCaption)
{
    makePage ({ listedPlugin ("A") });
    auto& add = page->getAddTagTarget();

    juce::ReferenceCountedObjectPtr<PluginDragList> list (new PluginDragList());
    juce::Label other;
    const juce::DragAndDropTarget::SourceDetails fromTable (juce::var (list.get()), &table(), {});
    const juce::DragAndDropTarget::SourceDetails fromElsewhere (juce::var ("text"), &other, {});
    EXPECT_TRUE (add.isInterestedInDragSource (fromTable));
    EXPECT_FALSE (add.isInterestedInDragSource (fromElsewhere));

    // The hover highlight changes the fill; the caption is drawn in the middle.
    add.setSize (120, 28);
    auto paintAt = [&add] (bool hovering)
    {
        add.dragOver = hovering;
        juce::Image image (juce::Image::ARGB, 120, 28, true);
        juce::Graphics g (image);
        add.paint (g);
        return image;
    };

    const auto idle = paintAt (false), hovered = paintAt (true);
    EXPECT_NE (idle.getPixelAt (5, 14), hovered.getPixelAt (5, 14));

    int captionPixels = 0;

    for (int x = 30; x < 90; ++x)
        if (idle.getPixelAt (x, 14) != idle.getPixelAt (5, 14))
            ++captionPixels;

    EXPECT_GT (captionPixels, 3);

    add.mouseDown (makeMouseEvent (add, { 5.0f, 5.0f }));
    ASSERT_TRUE (dispatchUntil ([this] { return ! responder.bubbles.empty(); }, 5000));
    EXPECT_EQ (responder.bubbles.back().text, "Drag plugins from the list here to set their tags");
}

//==============================================================================
TEST_F (PluginSettingsPanelTest, SettingsRowsWriteAndReadTheirStores)
{
    makePage ({});
    auto& settings = UserSettings::getInstance();

    struct Case { const char* label; juce::var value; const char* key; const char* stored; bool appProperty; };
    const Case cases[] = {
        { "Plugin Selector", "Custom popup tree", "filterSelection", "3", false },
        { "Plugin Selector", "Tag menu", "filterSelection", "4", false },
        { "Selector Sorting", "Sort by manufacturer", "filterSort", "2", false },
        { "Pinning Plugin Windows", "Plugin windows are pinned by default", "filterGui", "1", false },
        { "Pinning Plugin Windows", "Plugin windows are unpinned by default", "filterGui", "0", false },
        { "Opening Plugin Windows", "Double-click on a plugin to open its GUI window", "windowsDoubleClick", "1", false },
        { "Show Custom Menu Editor", true, "showCustomEditor", "1", false },
        { "Show All Plugins", true, "showAllPlugins", "1", false },
        { "Show All Plugins", false, "showAllPlugins", "0", false },
        { "Add low-level noise to avoid denormalisation", true, "addAntiDenormalNoise", "1", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.label) + " = " + c.value.toString());
        page->setProperty (c.label, c.value);
        const auto stored = c.appProperty ? GlobalFunctions::getProperty (c.key).toString() : settings.getString (c.key);
        EXPECT_EQ ((bool) stored.getIntValue(), (bool) juce::String (c.stored).getIntValue());
        EXPECT_EQ (stored.getIntValue(), juce::String (c.stored).getIntValue());
        EXPECT_EQ (page->getProperty (c.label), c.value);
    }

    // The engine takes the noise setting at its next use, not at the next start.
    EXPECT_TRUE (quorvelle_engine::EditPlaybackContext::shouldAddAntiDenormalNoise());
    page->setProperty ("Add low-level noise to avoid denormalisation", false);
    EXPECT_FALSE (quorvelle_engine::EditPlaybackContext::shouldAddAntiDenormalNoise());

    // A choice text that is not in the list is stored as -1 and reads back empty.
    page->setProperty ("Plugin Selector", "No such selector");
    EXPECT_EQ (settings.getString ("filterSelection"), "-1");
    EXPECT_EQ (page->getProperty ("Plugin Selector").toString(), "");
    EXPECT_FALSE (PluginSettingsPanel::isCustomPluginSelector());

    // Unset stores read as their defaults; an unknown label reads as itself.
    EXPECT_EQ (page->getProperty ("Selector Sorting").toString(), "Sort by manufacturer");
    EXPECT_EQ (page->getProperty ("Opening Plugin Windows").toString(), "Double-click on a plugin to open its GUI window");
    EXPECT_EQ (page->getProperty ("Something else").toString(), "Something else");

    // ReWire only stores the setting and asks for a restart.
    page->setProperty ("Enable Rewire", true);
    EXPECT_EQ (GlobalFunctions::getProperty ("ReWireEnabled").toString().getIntValue(), 1);
    ASSERT_TRUE (dispatchUntil ([this] { return ! responder.bubbles.empty(); }, 5000));
    EXPECT_EQ (responder.bubbles.back().text, "For these changes to take effect, it's necessary to quit and restart Quorvelle");
    EXPECT_EQ (page->getProperty ("Enable Rewire"), juce::var (true));
}

TEST_F (PluginSettingsPanelTest, PanelRowsWriteThroughThePageAndTheLayoutSharesThePage)
{
    makePage ({});
    page->rebuildPropertyPanel();
    page->setSize (900, 500);
    auto& set = page->getPropertySet();
    ASSERT_EQ (set.rows.size(), 10);

    // A click on the "Show All Plugins" row reaches the user settings through the page.
    auto* showAll = dynamic_cast<ButtonPropertyComp*> (set.findProperty ("Show All Plugins"));
    ASSERT_NE (showAll, nullptr);
    showAll->getEditor()->triggerClick();
    ASSERT_TRUE (dispatchUntil ([] { return UserSettings::getInstance().getString ("showAllPlugins") == "1"; }, 5000));

    // The thumbnail scan, the custom menu editor's switch and the scanning options take clicks.
    EXPECT_TRUE (set.findProperty ("Scan for plugin thumbnails<p>")->isEnabled());
    EXPECT_TRUE (set.findProperty ("Show Custom Menu Editor")->isEnabled());
    EXPECT_TRUE (set.findProperty ("Plugin scanning options<p>")->isEnabled());

    // A custom selector hides the sorting row.
    auto* sorting = set.findProperty ("Selector Sorting");
    page->setProperty ("Plugin Selector", "Custom popup menu");
    EXPECT_FALSE (sorting->isVisible());
    page->setProperty ("Plugin Selector", "Tag menu");
    EXPECT_TRUE (sorting->isVisible());

    // 900 x 500: h' 488, p 130, c 888; the table above, the targets at its bottom right.
    EXPECT_EQ (page->getPropertyPanel()->getBounds(), juce::Rectangle<int> (4, 362, 892, 134));
    EXPECT_EQ (page->getListComponent().getBounds(), juce::Rectangle<int> (10, 10, 880, 340));
    EXPECT_EQ (page->getRemoveTagTarget().getBounds(), juce::Rectangle<int> (774, 328, 120, 28));
    EXPECT_EQ (page->getAddTagTarget().getBounds(), juce::Rectangle<int> (650, 328, 120, 28));

    // The settings screen lists the page under its title.
    page.reset();
    SettingsPanel screen;
    EXPECT_NE (dynamic_cast<PluginSettingsPanel*> (screen.findPage ("Plugins")), nullptr);
    EXPECT_NE (screen.findPage ("Loop Database"), nullptr);
    EXPECT_NE (screen.findPage ("Control Surfaces"), nullptr);
}

TEST_F (PluginSettingsPanelTest, TheReWireSwitchIsDisabledWhereNoReWireCanExistAndSaysWhy)
{
    ASSERT_FALSE (quorvelle_engine::ReWireSystem::isReWireAvailable());   // this is not macOS or Windows
    makePage ({});
    page->rebuildPropertyPanel();
    page->setSize (900, 500);

    auto* row = dynamic_cast<ButtonPropertyComp*> (page->getPropertySet().findProperty ("Enable Rewire"));
    ASSERT_NE (row, nullptr);
    ASSERT_NE (row->getEditor(), nullptr);
    EXPECT_TRUE (row->isVisible());
    EXPECT_FALSE (row->getEditor()->isEnabled());
    EXPECT_TRUE (row->getEditor()->getTooltip().contains ("only for macOS and Windows")) << row->getEditor()->getTooltip();

    // A click on it changes nothing and asks for no restart. The click on the row below,
    // posted after it, shows that it was handled.
    const auto before = GlobalFunctions::getProperty ("ReWireEnabled", false);
    row->getEditor()->triggerClick();
    auto* showAll = dynamic_cast<ButtonPropertyComp*> (page->getPropertySet().findProperty ("Show All Plugins"));
    ASSERT_NE (showAll, nullptr);
    EXPECT_TRUE (showAll->getEditor()->isEnabled());
    showAll->getEditor()->triggerClick();
    ASSERT_TRUE (dispatchUntil ([] { return UserSettings::getInstance().getString ("showAllPlugins") == "1"; }, 5000));
    EXPECT_EQ (GlobalFunctions::getProperty ("ReWireEnabled", false), before);
    EXPECT_TRUE (responder.bubbles.empty());
}

TEST_F (PluginSettingsPanelTest, CustomSelectorsAreTheStoredIndexesTwoAndThree)
{
    for (auto [stored, custom] : std::initializer_list<std::pair<const char*, bool>> {
             { "0", false }, { "1", false }, { "2", true }, { "3", true }, { "4", false }, { "-1", false } })
    {
        UserSettings::getInstance().setString ("filterSelection", stored);
        EXPECT_EQ (PluginSettingsPanel::isCustomPluginSelector(), custom) << stored;
    }
}

TEST_F (PluginSettingsPanelTest, ScanOptionsMenuStoresThreadsAndTheSeparateProcess)
{
    makePage ({});
    auto& settings = UserSettings::getInstance();
    const auto cpus = juce::SystemStats::getNumCpus();
    const auto label = juce::String ("Plugin scanning options<p>");

    // Choosing more scans than processors stores the processor count.
    responder.menuAnswers = { cpus + 4 };
    page->setProperty (label, {});
    EXPECT_EQ (settings.getInt ("numThreadsForPluginScanning", 0), cpus);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][0], "Use a separate process for plugin scanning");
    EXPECT_TRUE (responder.menusShown[0].contains ("Reset to defaults"));
    EXPECT_TRUE (responder.menusShown[0].contains (juce::String (cpus)));

    if (cpus >= 2)
    {
        EXPECT_EQ (page->getProperty (label).toString(),
                   label + ": Separate process, " + juce::String (cpus) + " simultanous scans<p>");
    }

    // The separate-process item flips the setting; the known list then scans here.
    responder.menuAnswers = { 65535 };
    page->showScanOptionsMenu();
    EXPECT_FALSE (settings.getBool ("useSeparateProcessForScanning", true));
    EXPECT_EQ (page->getProperty (label).toString().upToFirstOccurrenceOf (",", false, false),
               label + ": Main process" + (cpus >= 2 ? "" : "<p>"));

    // Reset: one thread, the separate process on, and no thread count in the row.
    responder.menuAnswers = { 65536 };
    page->showScanOptionsMenu();
    EXPECT_EQ (settings.getInt ("numThreadsForPluginScanning", 0), 1);
    EXPECT_TRUE (settings.getBool ("useSeparateProcessForScanning", false));
    EXPECT_EQ (page->getProperty (label).toString(), label + ": Separate process<p>");

    // Dismissing changes nothing.
    page->showScanOptionsMenu();
    EXPECT_EQ (settings.getInt ("numThreadsForPluginScanning", 0), 1);
}

TEST_F (PluginSettingsPanelTest, ListMenuShowsTheFolderOfTheSelectedPluginWithoutAShellAndRemovesRows)
{
    // A folder name that a shell would run as a command.
    const auto folder = temp.folder.getChildFile ("odd \"$(touch injected)\" name");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Odd.vst3");
    ASSERT_TRUE (file.create());

    auto odd = listedPlugin ("Odd");
    odd.fileOrIdentifier = file.getFullPathName();
    makePage ({ odd, listedPlugin ("Other") }, { "/plugins/Failed.vst3" });

    juce::StringArray launched;
    Launcher::setProgramStarter ([&launched] (const juce::StringArray& args) { launched.add (args.joinIntoString ("|")); return true; });

    table().selectRow (rowOf ("Odd"));
    responder.menuAnswers = { 4 };
    page->showListOptionsMenu();
    Launcher::setProgramStarter ({});

    EXPECT_EQ (launched, juce::StringArray ("xdg-open|" + folder.getFullPathName()));
    EXPECT_TRUE (responder.menusShown[0].contains ("Scan for new or updated VST3 plug-ins"));
    EXPECT_TRUE (responder.menusShown[0].contains ("Scan for new or updated LV2 plug-ins"));

    // "Remove selected plug-in from list" takes the selected rows, failed files included.
    table().selectRow (rowOf ("Other"));
    table().selectRow (2, false, false);
    responder.menuAnswers = { 2 };
    page->showListOptionsMenu();
    EXPECT_EQ (known().getNumTypes(), 1);
    EXPECT_EQ (known().getTypes()[0].name, "Odd");
    EXPECT_TRUE (known().getBlacklistedFiles().isEmpty());
}

//==============================================================================
TEST_F (PluginSettingsPanelTest, AScanInTheChildListsACrashingPluginAsFailedAndGoesOn)
{
    FilterManager::getInstance()->setUsesSeparateProcessForScanning (true);
    quorvelle_engine::PluginScanMasterProcess::scanTimeoutMs = 8000;
    makePage ({});

    auto* vst3 = findFormat ("VST3");
    auto* lv2 = findFormat ("LV2");
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr);

    // A folder with a bundle that crashes whoever loads it, found before a working one.
    const auto folder = temp.folder.getChildFile ("VST3 folder");
    ASSERT_TRUE (bundleOfModule (QUORVELLE_CRASH_ON_LOAD_MODULE).copyDirectoryTo (folder.getChildFile ("QuorvelleCrashOnLoad.vst3")));
    ASSERT_TRUE (bundleOfModule (QUORVELLE_TEST_GAIN_VST3_MODULE).copyDirectoryTo (folder.getChildFile ("QuorvelleTestGain.vst3")));

    // "Choose Folder...", then the folder: the scan runs there and remembers it.
    responder.yesNoCancelAnswers = { 2 };
    responder.fileAnswers = { { folder } };
    page->scanForFormat (*vst3);

    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_TRUE (responder.tasks[0].reportedFinished);
    EXPECT_EQ (GlobalFunctions::getProperty ("lastPluginScanPath_VST3").toString(), folder.getFullPathName());

    const auto crashing = folder.getChildFile ("QuorvelleCrashOnLoad.vst3").getFullPathName();
    EXPECT_EQ (known().getBlacklistedFiles(), juce::StringArray (crashing));
    EXPECT_GE (rowOf ("QuorvelleTestGain"), 0);

    // The user is told which file failed.
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Scan complete");
    EXPECT_TRUE (responder.boxes.back().message.contains ("QuorvelleCrashOnLoad.vst3"));

    // Two of the system's LV2 plug-ins, by identifier, in the same child.
    EXPECT_TRUE (page->runScan (*lv2, {}, { "http://gareus.org/oss/lv2/balance",
                                            "http://lsp-plug.in/plugins/lv2/compressor_stereo" }));

    // The library lists the built-in types before the three scanned plug-ins.
    ASSERT_TRUE (dispatchUntil ([this] { return library->state.getNumChildren() == getBuiltInFilterTypes().size() + 3; }, 5000));
    ASSERT_EQ (model().getNumRows(), 4);

    juce::StringArray formats;

    for (int row = 0; row < 4; ++row)
        formats.add (model().getCellText (row, formatCol));

    formats.sort (false);
    EXPECT_EQ (formats.joinIntoString (","), ",LV2,LV2,VST3");     // the failed row shows no format
    EXPECT_EQ (model().getCellText (3, nameCol), crashing);
    EXPECT_EQ (model().getCellText (3, descriptionCol), "Deactivated after failing to initialise correctly");

    // Cancelling the folder question scans nothing.
    responder.yesNoCancelAnswers = { 0 };
    page->scanForFormat (*vst3);
    EXPECT_EQ (responder.tasks.size(), 2u);
}

TEST_F (PluginSettingsPanelTest, TheThumbnailScanTakesThePluginsWithoutPictureAllOrTheSelectedRows)
{
    makePage ({ listedPlugin ("A"), listedPlugin ("B"), listedPlugin ("C") }, { "/plugins/Failed.vst3" });
    PluginThumbnailImages::getPluginImagesFolder().deleteRecursively();

    // B has a picture already.
    juce::Image picture (juce::Image::ARGB, 8, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    ASSERT_TRUE (PluginThumbnailImages::savePluginImage (*library, known().getTypes()[rowOf ("B")], picture).isNotEmpty());

    auto namesFor = [this] (int item)
    {
        juce::StringArray names;

        for (auto& d : page->getPluginsForThumbnailScan (item))
            names.add (d.name);

        return names.joinIntoString (",");
    };

    juce::SparseSet<int> rows;
    rows.addRange ({ rowOf ("C"), rowOf ("C") + 1 });
    rows.addRange ({ 3, 4 });      // the failed file
    table().setSelectedRows (rows);

    struct Case { int item; const char* names; };
    const Case cases[] = { { 1, "A,C" }, { 2, "A,B,C" }, { 3, "C" }, { 0, "" }, { 4, "" } };

    for (auto& c : cases)
        EXPECT_EQ (namesFor (c.item), juce::String (c.names)) << c.item;

    // Chosen from the row's menu: the scan runs with its progress bar (cancelled here).
    responder.cancelTasks = true;
    responder.menuAnswers.push_back (1);
    page->setProperty ("Scan for plugin thumbnails<p>", {});
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Scan for new thumbnails", "Scan for all thumbnails", "Scan for selected thumbnails" }));
    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_EQ (responder.tasks[0].name, "Scanning for plugin thumbnails");

    // The selected rows, with none selected: a bubble and no scan.
    table().deselectAllRows();
    responder.menuAnswers.push_back (3);
    page->setProperty ("Scan for plugin thumbnails<p>", {});
    EXPECT_EQ (responder.tasks.size(), 1u);
    ASSERT_TRUE (dispatchUntil ([this] { return ! responder.bubbles.empty(); }, 5000));
    EXPECT_EQ (responder.bubbles.back().text, "No rows selected");

    // Dismissed: nothing.
    page->setProperty ("Scan for plugin thumbnails<p>", {});
    EXPECT_EQ (responder.tasks.size(), 1u);
    EXPECT_EQ (responder.menusShown.size(), 3u);
}

TEST_F (PluginSettingsPanelTest, TheScanningButtonStandsForTheFirstRunPluginTask)
{
    SetupTaskManager::deleteInstance();
    makePage ({});
    page->rebuildPropertyPanel();

    auto* task = SetupTaskManager::getInstance()->getTask (SetupTaskManager::pluginTaskId);
    ASSERT_NE (task, nullptr);
    ASSERT_EQ (task->components.size(), 1);
    EXPECT_EQ (task->components.getFirst().get(), &page->getListComponent().getOptionsButton());
    EXPECT_EQ (page->getListComponent().getOptionsButton().getButtonText(), "Scanning and Sorting...");

    page.reset();
    EXPECT_EQ (task->components.getFirst().get(), nullptr);
    SetupTaskManager::deleteInstance();
}

TEST_F (PluginSettingsPanelTest, AScanFromThePageCompletesTheFirstRunPluginTaskInTheChildOrInThisProcess)
{
    auto* vst3 = findFormat ("VST3");
    ASSERT_NE (vst3, nullptr);

    const auto folder = temp.folder.getChildFile ("VST3 folder");
    const auto bundle = folder.getChildFile ("QuorvelleTestGain.vst3");
    ASSERT_TRUE (bundleOfModule (QUORVELLE_TEST_GAIN_VST3_MODULE).copyDirectoryTo (bundle));

    // A folder scanned from the "Scanning and Sorting..." menu's item, or the plug-in
    // dropped onto the table.
    struct Case { bool separateProcess, dropped; };
    const Case cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.separateProcess ? "in the child" : "in this process") + (c.dropped ? ", dropped" : ", scanned"));
        SetupTaskManager::deleteInstance();
        UserSettings::getInstance().setString ("completedTasks", {});
        known().clear();
        const auto linesBefore = log->getLines().size();
        const auto logged = [&] (const char* text) { return log->containsFrom (linesBefore, text); };

        // The setting as the scanning options menu leaves it.
        FilterManager::getInstance()->setUsesSeparateProcessForScanning (c.separateProcess);
        makePage ({});
        page->rebuildPropertyPanel();

        // The task started from the first-run panel, then the page's own scan.
        auto* tasks = SetupTaskManager::getInstance();
        tasks->startTask (SetupTaskManager::pluginTaskId);
        ASSERT_TRUE (tasks->completedTasks.contains (1));
        ASSERT_FALSE (tasks->completedTasks.contains (SetupTaskManager::pluginTaskId));

        if (c.dropped)
        {
            juce::FileDragAndDropTarget& target = page->getListComponent();
            ASSERT_TRUE (target.isInterestedInFileDrag (bundle.getFullPathName()));
            target.filesDropped (bundle.getFullPathName(), 20, 40);
        }
        else
        {
            const auto tasksBefore = responder.tasks.size();
            responder.yesNoCancelAnswers = { 2 };
            responder.fileAnswers = { { folder } };
            page->scanForFormat (*vst3);
            ASSERT_EQ (responder.tasks.size(), tasksBefore + 1);
            EXPECT_TRUE (responder.tasks.back().reportedFinished);
        }

        EXPECT_TRUE (dispatchUntil ([tasks] { return tasks->completedTasks.contains (SetupTaskManager::pluginTaskId); }, 5000));
        EXPECT_EQ (UserSettings::getInstance().getString ("completedTasks"), "1,4");
        EXPECT_TRUE (logged ("----- Ended Plugin Scan"));
        EXPECT_EQ (logged ("----- Launched Plugin Scan Process"), c.separateProcess);

        // The table shows what the scan found.
        ASSERT_TRUE (dispatchUntil ([this] { return table().getComponentForRowNumber (0) != nullptr; }, 5000));
        ASSERT_EQ (model().getNumRows(), 1);
        EXPECT_EQ (model().getCellText (0, nameCol), "QuorvelleTestGain");
        page.reset();
    }

    SetupTaskManager::deleteInstance();
}
