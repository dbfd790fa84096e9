// The media list against a real project manager and project in a temporary folder:
// which tree and folder each item lands in, counts, titles, cell texts, sorting, the
// view options, layout, selection pushes, row components and painted pixels.

#include "../../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../../online/quorvelle_FakeWebView.h"

#include <misc/Launcher.h>
#include <online/CloudBounce.h>
#include <ui/projects/media/MediaListComponent.h>
#include <ui/projects/media/AudioFileThumbnailPlayer.h>
#include <ui/projects/media/MediaPreviewComponent.h>
#include <ui/PreviewManager.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/QuorvelleLookAndFeelMethods.h>
#include <ui/widgets/StandardButton.h>

#include <ui/edit/sidebar/ClipboardPanel.h>

#include <quorvelle_CurveEditorGestures.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using List = MediaListComponent;
using quorvelle_test::pumpUntil;

namespace
{
    /** A 16-bit WAV of a sine of that many seconds. */
    juce::File writeWave (const juce::File& f, double seconds, double rate = 44100.0)
    {
        f.deleteFile();
        f.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, (int) (seconds * rate));

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (i * 0.06));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    juce::File writeText (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    struct MediaListTest  : public DefaultSchemeAppTest
    {
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            manager = ProjectManager::getInstance();
            manager->loadList();
            project = quorvelle_test::createListedProject (*manager, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
        }

        void TearDown() override
        {
            list.reset();
            project = nullptr;
            manager->loadList();
            DefaultSchemeAppTest::TearDown();
        }

        ProjectItem::Ptr addItem (const juce::String& name, const juce::String& type, int category,
                                  const juce::File& file, const juce::String& description = {})
        {
            auto item = project->createNewItem (file, type, name, description, category, false);
            EXPECT_NE (item, nullptr) << name;
            return item;
        }

        List& makeList (int width = 900, int height = 500)
        {
            list = std::make_unique<List> (selection);
            list->setBounds (0, 0, width, height);
            return *list;
        }

        /** The names of the media items under a tree's folder of that category. */
        static juce::StringArray namesIn (juce::TreeView& tree, int category)
        {
            juce::StringArray names;

            if (auto* root = dynamic_cast<List::RootItem*> (tree.getRootItem()))
                if (auto* folder = root->getFolderFor (category))
                    for (int i = 0; i < folder->getNumSubItems(); ++i)
                        if (auto* m = dynamic_cast<List::MediaItem*> (folder->getSubItem (i)))
                            names.add (m->projectItem->getName());

            return names;
        }

        static List::MediaItem* findItem (juce::TreeView& tree, const juce::String& name)
        {
            if (auto* root = tree.getRootItem())
                for (int f = 0; f < root->getNumSubItems(); ++f)
                    for (int i = 0; i < root->getSubItem (f)->getNumSubItems(); ++i)
                        if (auto* m = dynamic_cast<List::MediaItem*> (root->getSubItem (f)->getSubItem (i)))
                            if (m->projectItem->getName() == name)
                                return m;

            return nullptr;
        }

        juce::File media (const juce::String& name)     { return project->getProjectFolder().getChildFile (name); }

        ProjectManager* manager = nullptr;
        Project::Ptr project;
        SelectionManager selection;
        std::unique_ptr<List> list;
    };
}

//==============================================================================
TEST_F (MediaListTest, ItemsLandInTheFolderAndPanelOfTheirCategory)
{
    addItem ("Song edit", "edit", List::edits, writeText (media ("song.quorvelleedit"), "<EDIT/>"));
    addItem ("Take 1", "wave", List::recorded, writeWave (media ("take1.wav"), 0.5));
    addItem ("Loop", "wave", List::imported, writeWave (media ("loop.wav"), 0.5));
    addItem ("Bounce", "wave", List::rendered, writeWave (media ("bounce.wav"), 0.5));
    addItem ("Mixdown", "wave", List::exported, writeWave (media ("mix.wav"), 0.5));
    addItem ("Clip", "video", List::movies, writeText (media ("clip.mov"), "x"));
    addItem ("Old archive", "wave", List::archived, writeWave (media ("old.wav"), 0.5));

    auto& l = makeList();
    l.showProject (project);

    // A new list shows the detailed panels; the archived item has no place in them.
    ASSERT_TRUE (l.isDetailedView());
    EXPECT_EQ (namesIn (l.getPanel (0), List::edits), juce::StringArray ("Song edit"));
    EXPECT_EQ (namesIn (l.getPanel (1), List::recorded), juce::StringArray ("Take 1"));
    EXPECT_EQ (namesIn (l.getPanel (1), List::imported), juce::StringArray ("Loop"));
    EXPECT_EQ (namesIn (l.getPanel (1), List::rendered), juce::StringArray ("Bounce"));
    EXPECT_EQ (namesIn (l.getPanel (1), List::movies), juce::StringArray ("Clip"));
    EXPECT_EQ (namesIn (l.getPanel (2), List::exported), juce::StringArray ("Mixdown"));
    EXPECT_EQ (l.countItems(), 6);
    EXPECT_EQ (l.getCountLabel().getText(), "6 items");
    EXPECT_EQ (l.getTitleLabel().getText(), "All items in project: 'Songs'");

    // The single list files the archived item under "Recorded Audio" and counts it.
    l.applyViewOptionsMenuResult (241);
    ASSERT_FALSE (l.isDetailedView());
    EXPECT_EQ (namesIn (l.getSingleList(), List::recorded), juce::StringArray ({ "Old archive", "Take 1" }));
    EXPECT_EQ (l.countItems(), 7);

    auto* root = l.getSingleList().getRootItem();
    juce::StringArray order;

    for (int i = 0; i < root->getNumSubItems(); ++i)
        order.add (root->getSubItem (i)->getUniqueName());

    EXPECT_EQ (order.joinIntoString (","), "1,2,5,6,3,8");
}

TEST_F (MediaListTest, CountsTitlesAndChangesOfTheProjectShowAtOnce)
{
    auto& l = makeList();
    l.showProject (project);
    EXPECT_EQ (l.getCountLabel().getText(), "0 items");
    EXPECT_EQ (l.getTitleLabel().getText(), "All items in project: 'Songs'");

    addItem ("Only", "wave", List::recorded, writeWave (media ("only.wav"), 0.25));
    // The project tells its listeners of the new item; the list fills itself again.
    pumpUntil ([&] { return l.countItems() == 1; }, 3000);
    EXPECT_EQ (l.getCountLabel().getText(), "1 item");

    // A change that keeps the items (a new length) redraws the rows without making them
    // again, so a row's preview player is not taken away while it plays.
    l.applyViewOptionsMenuResult (241);
    auto* row = findItem (l.getSingleList(), "Only");
    ASSERT_NE (row, nullptr);
    auto only = project->getProjectItemForID (row->itemID);
    only->setLength (12.0);
    only->markChanged();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (findItem (l.getSingleList(), "Only"), row);
    EXPECT_EQ (row->getColumnText (List::lengthColumn), juce::RelativeTime (12.0).getDescription());

    l.rebuildFolder();
    EXPECT_EQ (l.getShownProject(), nullptr);
    EXPECT_EQ (l.getTitleLabel().getText(), "");
    EXPECT_EQ (l.countItems(), 0);
}

TEST_F (MediaListTest, CellTextsOfSizesLengthsDescriptionsAndMissingFiles)
{
    auto one = writeText (media ("one.bin"), "x");
    auto big = media ("big.bin");
    big.replaceWithData (juce::MemoryBlock (1024).getData(), 1024);

    addItem ("One byte", "wave", List::imported, one, "before|after");
    addItem ("KB", "wave", List::imported, big, "first line\nsecond line|more");
    addItem ("Gone", "wave", List::imported, media ("missing.wav"));
    auto sound = addItem ("Sound", "wave", List::imported, writeWave (media ("sound.wav"), 1.0));

    auto& l = makeList();
    l.applyViewOptionsMenuResult (241);
    l.showProject (project);

    auto& tree = l.getSingleList();
    auto* a = findItem (tree, "One byte");
    auto* b = findItem (tree, "KB");
    auto* gone = findItem (tree, "Gone");
    auto* s = findItem (tree, "Sound");
    ASSERT_TRUE (a != nullptr && b != nullptr && gone != nullptr && s != nullptr);

    EXPECT_EQ (a->getColumnText (List::sizeColumn), "1 byte");
    EXPECT_EQ (b->getColumnText (List::sizeColumn), "1.0 KB");
    EXPECT_EQ (gone->getColumnText (List::sizeColumn), "??");
    EXPECT_EQ (gone->getColumnText (List::createdColumn), "??");
    EXPECT_EQ (gone->getColumnText (List::modifiedColumn), "??");
    EXPECT_EQ (a->getColumnText (List::descriptionColumn), "before");
    EXPECT_EQ (b->getColumnText (List::descriptionColumn), "first line");
    EXPECT_EQ (a->getColumnText (List::typeColumn), "wave");
    EXPECT_EQ (a->getColumnText (List::projectColumn), "Songs");
    EXPECT_EQ (gone->getColumnText (List::lengthColumn), "0 secs");
    EXPECT_EQ (s->getColumnText (List::lengthColumn), juce::RelativeTime (1.0).getDescription());
    EXPECT_NEAR (sound->getLengthInSeconds(), 1.0, 1.0e-3);
}

TEST_F (MediaListTest, TimeTextsFollowTheDistanceFromNow)
{
    // Noon of a fixed day, so that "a few minutes ago" stays on the same calendar day.
    const juce::Time noon (2026, 5, 17, 12, 0, 0, 0, true);
    const auto now = noon.toMilliseconds();
    const juce::int64 hour = 3600000;

    struct Case { juce::int64 t; juce::String expected; };
    const Case cases[] =
    {
        { 0,                      "??" },
        { now - hour / 12,        "Today 11:55" },
        { now - 30 * hour,        juce::Time (now - 30 * hour).formatted ("%a %H:%M") },
        { now - 240 * hour,       juce::Time (now - 240 * hour).formatted ("%d %b %H:%M") },
        { now + 48 * hour,        juce::Time (now + 48 * hour).formatted ("%d %b %H:%M") },
        { now - 400 * 24 * hour,  juce::Time (now - 400 * 24 * hour).formatted ("%d %b %Y %H:%M") },
    };

    for (auto& c : cases)
        EXPECT_EQ (List::MediaItem::getTimeText (c.t, now), c.expected) << c.t;

    // Less than a day ago but on the day before: the weekday form.
    const auto justAfterMidnight = juce::Time (2026, 5, 17, 0, 30, 0, 0, true).toMilliseconds();
    const auto lateYesterday = justAfterMidnight - 2 * hour;
    EXPECT_EQ (List::MediaItem::getTimeText (lateYesterday, justAfterMidnight),
               juce::Time (lateYesterday).formatted ("%a %H:%M"));
    EXPECT_TRUE (juce::Time (lateYesterday).formatted ("%a %H:%M").isNotEmpty());
}

TEST_F (MediaListTest, SortingBySizeLengthAndNameInBothDirections)
{
    addItem ("b empty", "wave", List::imported, writeText (media ("empty.bin"), ""));
    addItem ("a missing", "wave", List::imported, media ("nothing.wav"));
    addItem ("c long", "wave", List::imported, writeWave (media ("long.wav"), 1.0));
    addItem ("d short", "wave", List::imported, writeWave (media ("short.wav"), 0.2));
    addItem ("e short too", "wave", List::imported, writeWave (media ("short2.wav"), 0.2));

    auto& l = makeList();
    l.applyViewOptionsMenuResult (241);
    l.showProject (project);
    auto& tree = l.getSingleList();

    // A new list sorts by name, ascending.
    EXPECT_EQ (l.getHeader().getSortColumnId(), List::nameColumn);
    EXPECT_EQ (namesIn (tree, List::imported).joinIntoString (","), "a missing,b empty,c long,d short,e short too");

    struct Case { int column; bool forwards; const char* expected; };
    const Case cases[] =
    {
        // No file (size -1) sorts before an empty file.
        { List::sizeColumn,   true,  "a missing,b empty,d short,e short too,c long" },
        // Equal lengths fall back to the names, in the sort's direction.
        { List::lengthColumn, true,  "a missing,b empty,d short,e short too,c long" },
        { List::lengthColumn, false, "c long,e short too,d short,b empty,a missing" },
        { List::nameColumn,   false, "e short too,d short,c long,b empty,a missing" },
    };

    for (auto& c : cases)
    {
        // The header tells its listener of the new sort asynchronously.
        l.getHeader().setSortColumnId (c.column, c.forwards);
        pumpUntil ([&] { return namesIn (tree, List::imported).joinIntoString (",") == c.expected; }, 1000);
        EXPECT_EQ (namesIn (tree, List::imported).joinIntoString (","), c.expected) << c.column << " " << c.forwards;

        // Items added later go to their sorted place.
        l.showProject (project);
        EXPECT_EQ (namesIn (tree, List::imported).joinIntoString (","), c.expected) << "refilled " << c.column;
    }
}

TEST_F (MediaListTest, ViewOptionsKeepAPanelAndAreStored)
{
    auto& l = makeList();
    l.showProject (project);
    EXPECT_EQ (l.getPanelFlags().toString (2), "111");

    l.applyViewOptionsMenuResult (243);
    l.applyViewOptionsMenuResult (244);
    l.applyViewOptionsMenuResult (245);
    // The last untick turns Edits back on.
    EXPECT_EQ (l.getPanelFlags().toString (2), "1");
    EXPECT_TRUE (l.getPanel (0).isVisible());
    EXPECT_FALSE (l.getPanel (1).isVisible());
    EXPECT_EQ (UserSettings::getInstance().getString ("projectTabFlags"), "1");
    EXPECT_EQ (UserSettings::getInstance().getString ("singleListProjects"), "0");

    // Choosing the single list while in it still clears the selection and refills.
    auto item = addItem ("Sel", "wave", List::recorded, writeWave (media ("sel.wav"), 0.1));
    l.applyViewOptionsMenuResult (241);
    selection.select (item.get(), false);
    ASSERT_EQ (selection.getNumObjectsSelected(), 1);
    l.applyViewOptionsMenuResult (241);
    EXPECT_EQ (selection.getNumObjectsSelected(), 0);
    EXPECT_EQ (l.countItems(), 1);
    EXPECT_EQ (UserSettings::getInstance().getString ("singleListProjects"), "1");

    // A new list reads the stored choices.
    list.reset();
    auto& again = makeList();
    EXPECT_FALSE (again.isDetailedView());
    EXPECT_EQ (again.getPanelFlags().toString (2), "1");
}

TEST_F (MediaListTest, TheViewOptionsMenuGoesThroughTheDialogSeam)
{
    auto& l = makeList();
    responder.menuAnswers.push_back (241);
    l.getViewOptionsButton().triggerClick();
    pumpUntil ([&] { return ! responder.menusShown.empty(); }, 2000);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("View as a single list"));
    EXPECT_TRUE (responder.menusShown[0].contains ("Show Exports"));
    EXPECT_FALSE (l.isDetailedView());
}

TEST_F (MediaListTest, LayoutOfTheDetailedPanelsAndTheSingleList)
{
    auto& l = makeList (900, 500);

    // a = 892, d = 492, e = 24, f = 876, g = 16; the tree area starts at 52.
    const int f = 876, t = 52, h = 492 - 56;
    const int m = f / 3;
    EXPECT_EQ (l.getPanel (0).getBounds(), juce::Rectangle<int> (12, t, m, h));
    EXPECT_EQ (l.getPanel (1).getBounds(), juce::Rectangle<int> (12 + m + 16, t, m, h));
    EXPECT_EQ (l.getPanel (2).getBounds(), juce::Rectangle<int> (12 + 2 * (m + 16), t, f - 2 * (m + 16), h));
    EXPECT_EQ (l.getHeader().getBounds(), juce::Rectangle<int> (45, 28, f - 33, 16));
    EXPECT_EQ (l.getViewOptionsButton().getBounds(), juce::Rectangle<int> (792 + 10, 6, 92, 20));

    l.applyViewOptionsMenuResult (241);
    EXPECT_EQ (l.getSingleList().getBounds(), juce::Rectangle<int> (12, t, f, h));
    EXPECT_FALSE (l.getPanel (0).isVisible());
}

TEST_F (MediaListTest, ASelectionLivesInOnePanelAndReachesTheSelectionManager)
{
    auto edit = addItem ("E", "edit", List::edits, writeText (media ("e.quorvelleedit"), "<EDIT/>"));
    auto take = addItem ("T", "wave", List::recorded, writeWave (media ("t.wav"), 0.1));

    auto& l = makeList();
    l.showProject (project);

    auto* e = findItem (l.getPanel (0), "E");
    auto* t = findItem (l.getPanel (1), "T");
    ASSERT_TRUE (e != nullptr && t != nullptr);

    e->setSelected (true, true);
    l.pushSelection();
    ASSERT_EQ (selection.getNumObjectsSelected(), 1);
    EXPECT_EQ (selection.getSelectedObject (0), edit.get());

    // Selecting in the Assets panel deselects the Edits panel.
    t->setSelected (true, true);
    EXPECT_FALSE (e->isSelected());
    l.pushSelection();
    ASSERT_EQ (selection.getNumObjectsSelected(), 1);
    EXPECT_EQ (selection.getSelectedObject (0), take.get());

    // Deselecting every row leaves the selection manager as it was.
    t->setSelected (false, true);
    l.pushSelection();
    EXPECT_EQ (selection.getNumObjectsSelected(), 1);

    // selectAll takes every row of every panel.
    l.selectAll();
    l.pushSelection();
    EXPECT_EQ (selection.getNumObjectsSelected(), 2);
}

TEST_F (MediaListTest, EditRowsHaveTheirHeightShareButtonAndPreviewPlayer)
{
    auto plain = addItem ("Plain edit", "edit", List::edits, writeText (media ("plain.quorvelleedit"), "<EDIT creationTime=\"1700000000000\"/>"));
    auto previewed = addItem ("Previewed edit", "edit", List::edits, writeText (media ("prev.quorvelleedit"), "<EDIT/>"));
    ASSERT_NE (TempDirectoryManager::getInstance(), nullptr);
    writeWave (previewed->getPreviewFile(), 0.5);

    auto& l = makeList();
    l.showProject (project);

    auto* p = findItem (l.getPanel (0), "Plain edit");
    auto* q = findItem (l.getPanel (0), "Previewed edit");
    ASSERT_TRUE (p != nullptr && q != nullptr);
    EXPECT_EQ (p->created, 1700000000000);
    EXPECT_EQ (p->getItemHeight(), 36);
    EXPECT_EQ (q->getItemHeight(), 60);

    auto pc = p->createItemComponent();
    auto qc = q->createItemComponent();
    auto* prow = dynamic_cast<List::MediaItem::EditRowComponent*> (pc.get());
    auto* qrow = dynamic_cast<List::MediaItem::EditRowComponent*> (qc.get());
    ASSERT_TRUE (prow != nullptr && qrow != nullptr);
    EXPECT_EQ (prow->previewPlayer, nullptr);
    ASSERT_NE (qrow->previewPlayer, nullptr);

    qrow->setBounds (0, 0, 280, 60);
    EXPECT_EQ (qrow->previewPlayer->getBounds(), juce::Rectangle<int> (2, 34, 276, 24));
    EXPECT_EQ (qrow->shareButton->getY(), 2);
    EXPECT_EQ (qrow->shareButton->getRight(), 278);

    // The Share menu offers the archive always, the preview only while its file exists.
    auto enabledItems = [] (const juce::PopupMenu& m)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (it.getItem().isEnabled)
                texts.add (it.getItem().text);
        return texts;
    };

    EXPECT_EQ (enabledItems (qrow->createShareMenu()), juce::StringArray ("Share an archive of this Edit", "Share a preview of this Edit"));

    // Its items, picked from the Share button's menu: the preview's folder is shown, the
    // archive opens the export dialogue of the edit.
    juce::StringArray launched;
    Launcher::setProgramStarter ([&] (const juce::StringArray& args) { launched.add (args.joinIntoString (" ")); return true; });
    responder.menuAnswers = { 2, 1 };
    qrow->shareButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return responder.menuAnswers.size() == 1; }));
    EXPECT_EQ (launched, juce::StringArray ("xdg-open " + previewed->getPreviewFile().getParentDirectory().getFullPathName()));
    qrow->shareButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return responder.menuAnswers.empty(); }));
    Launcher::setProgramStarter ({});
    EXPECT_EQ (responder.dialogsRun, std::vector<juce::String> { "Create Archive" });

    previewed->getPreviewFile().deleteFile();
    EXPECT_EQ (enabledItems (qrow->createShareMenu()), juce::StringArray ("Share an archive of this Edit"));

    // In the single list edits are plain rows without a component.
    l.applyViewOptionsMenuResult (241);
    auto* single = findItem (l.getSingleList(), "Previewed edit");
    ASSERT_NE (single, nullptr);
    EXPECT_EQ (single->getItemHeight(), 18);
    EXPECT_EQ (single->createItemComponent(), nullptr);
}

TEST_F (MediaListTest, OnlyExportedWaveFilesGetAMasterButton)
{
    addItem ("Mix wave", "wave", List::exported, writeWave (media ("mixw.wav"), 0.1));
    addItem ("Mix midi", "midi", List::exported, writeText (media ("mix.mid"), "MThd"));

    auto& l = makeList();
    l.showProject (project);

    auto* w = findItem (l.getPanel (2), "Mix wave");
    auto* m = findItem (l.getPanel (2), "Mix midi");
    ASSERT_TRUE (w != nullptr && m != nullptr);

    auto wc = w->createItemComponent();
    auto* row = dynamic_cast<List::MediaItem::ExportedRowComponent*> (wc.get());
    ASSERT_NE (row, nullptr);
    // Without the mastering service's configuration the button says what is missing and is off.
    EXPECT_FALSE (row->masterButton->isEnabled());
    EXPECT_TRUE (row->masterButton->getTooltip().contains ("addresses and key")) << row->masterButton->getTooltip();
    EXPECT_EQ (m->createItemComponent(), nullptr);

    // Configured, in a build that shows web pages, it offers the mastering window.
    {
        quorvelle_app_test::FakeWebView::ScopedFactory views;
        GlobalFunctions::setProperty (CloudBounce::apiURLProperty, "https://api.mastering.example");
        GlobalFunctions::setProperty (CloudBounce::webURLProperty, "https://www.mastering.example");
        GlobalFunctions::setProperty (CloudBounce::apiKeyProperty, "k");
        GlobalFunctions::setProperty (CloudBounce::apiSecretProperty, "s");

        auto configured = w->createItemComponent();
        auto* live = dynamic_cast<List::MediaItem::ExportedRowComponent*> (configured.get());
        ASSERT_NE (live, nullptr);
        EXPECT_TRUE (live->masterButton->isEnabled());

        live->masterButton->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "Master this file with CloudBounce");
        EXPECT_TRUE (quorvelle_app_test::FakeWebView::made().empty());   // dismissed: no window
    }

    UserSettings::getInstance().setValue ("cloudBounceEnabled", false);
    EXPECT_EQ (w->createItemComponent(), nullptr);
}

TEST_F (MediaListTest, AnExportedRowShadesItsMasterButtonsEndWithTheLookAndFeelsRowShadeInBothSchemes)
{
    addItem ("Mix wave", "wave", List::exported, writeWave (media ("mixw.wav"), 0.1));

    auto& l = makeList();
    l.showProject (project);
    auto* w = findItem (l.getPanel (2), "Mix wave");
    ASSERT_NE (w, nullptr);

    for (bool light : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        ASSERT_NE (methods, nullptr);

        auto row = w->createItemComponent();
        ASSERT_NE (row, nullptr);
        row->setBounds (0, 0, 400, 36);

        juce::Image image (juce::Image::ARGB, 400, 36, true);
        {
            juce::Graphics g (image);
            row->paint (g);
        }

        // The right end behind the Master button takes the shade over the dark colour; the
        // rest stays clear for the item's own cells.
        const auto shade = methods->getRowShadeColour();
        const auto expected = schemeColours.dark.isTransparent() ? shade : schemeColours.dark.overlaidWith (shade);
        const auto end = image.getPixelAt (398, 18);
        EXPECT_NEAR (end.getRed(), expected.getRed(), 2) << (light ? "light" : "dark");
        EXPECT_NEAR (end.getGreen(), expected.getGreen(), 2) << (light ? "light" : "dark");
        EXPECT_NEAR (end.getBlue(), expected.getBlue(), 2) << (light ? "light" : "dark");
        EXPECT_EQ (image.getPixelAt (10, 18).getAlpha(), 0) << (light ? "light" : "dark");
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}

TEST_F (MediaListTest, DroppingFilesWithoutAProjectImportsNothing)
{
    auto& l = makeList();
    const auto wave = writeWave (temp.folder.getChildFile ("dropped.wav"), 0.1);
    l.addDroppedFilesToProject ({ wave });
    pumpUntil ([&] { return ! responder.bubbles.empty(); }, 2000);
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_TRUE (responder.bubbles[0].text.contains ("select a project"));
    EXPECT_EQ (project->getNumProjectItems(), 0);

    // A file inside the project's folder comes in without a question.
    l.showProject (project);
    l.addDroppedFilesToProject ({ wave });
    EXPECT_TRUE (responder.dialogsRun.empty());
    EXPECT_EQ (project->getNumProjectItems(), 1);

    // One from outside it asks whether to copy it in; "Don't Copy" keeps the item on
    // the dropped file itself.
    TempFolder elsewhere;
    const auto outside = writeWave (elsewhere.folder.getChildFile ("outside.wav"), 0.1);
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 2; });
    l.addDroppedFilesToProject ({ outside });
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (project->getNumProjectItems(), 2);
    EXPECT_NE (project->getProjectItemForFile (outside), nullptr);
}

TEST_F (MediaListTest, PaintedHeadingsStripesAndSelection)
{
    addItem ("Alpha", "wave", List::imported, writeWave (media ("alpha.wav"), 0.1));
    addItem ("Beta", "wave", List::imported, writeWave (media ("beta.wav"), 0.1));

    auto& l = makeList (900, 400);
    l.applyViewOptionsMenuResult (241);
    l.showProject (project);
    // The project's notice of its new items refills the list once; rows made before it go.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    auto* alpha = findItem (l.getSingleList(), "Alpha");
    ASSERT_NE (alpha, nullptr);

    auto paintTree = [&]
    {
        // The trees lay out their rows on an asynchronous update.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        juce::Image image (juce::Image::ARGB, l.getWidth(), l.getHeight(), true);
        juce::Graphics g (image);
        l.paintEntireComponent (g, false);
        return image;
    };

    const auto before = paintTree();
    auto& tree = l.getSingleList();
    const auto headingRow = tree.getRootItem()->getSubItem (2)->getItemPosition (true);   // "Imported Audio/MIDI"
    const auto alphaRow = alpha->getItemPosition (true);
    const auto origin = tree.getPosition() + tree.getViewport()->getPosition();

    // The heading is the highlight colour over the container background.
    const auto heading = before.getPixelAt (origin.x + 200, origin.y + headingRow.getY() + 9);   // the heading is its first 18 pixels
    const auto expectedHeading = schemeColours.containerBackground.overlaidWith (schemeColours.mediaListHighlight);
    // The look-and-feel shades its panels, so the heading is compared by which of the
    // two colours it is nearer.
    const auto emptyArea = before.getPixelAt (origin.x + 200, origin.y + tree.getViewport()->getHeight() - 20);
    EXPECT_LT (colourDistance (heading, expectedHeading), colourDistance (heading, emptyArea))
        << heading.toDisplayString (true) << " " << expectedHeading.toDisplayString (true);

    // Selecting the row changes its pixels away from the text.
    const juce::Point<int> probe (origin.x + tree.getIndentSize() * 2 + 500, origin.y + alphaRow.getY() + 2);
    const auto unselected = before.getPixelAt (probe.x, probe.y);
    alpha->setSelected (true, true);
    const auto after = paintTree();
    EXPECT_FALSE (coloursMatch (after.getPixelAt (probe.x, probe.y), unselected, 8))
        << unselected.toDisplayString (true) << " " << after.getPixelAt (probe.x, probe.y).toDisplayString (true);
}

//==============================================================================
TEST_F (MediaListTest, ThumbnailPlayerButtonsShowOnlyUnderTheMouse)
{
    const auto file = writeWave (temp.folder.getChildFile ("strip.wav"), 0.3);
    AudioFileThumbnailPlayer strip (file);
    strip.setBounds (0, 0, 300, 24);

    EXPECT_EQ (strip.getPlayStopButton().getBounds(), juce::Rectangle<int> (139, 1, 22, 22));
    EXPECT_EQ (strip.getRing().getBounds(), strip.getPlayStopButton().getBounds());
    EXPECT_FALSE (strip.getPlayStopButton().isVisible());
    EXPECT_FALSE (strip.isShowingStopShape());

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (juce::Point<float> p)
    {
        return juce::MouseEvent (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip,
                                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    };

    strip.mouseEnter (event ({ 20.0f, 10.0f }));
    EXPECT_TRUE (strip.getPlayStopButton().isVisible());
    EXPECT_TRUE (strip.getRing().isVisible());
    strip.mouseExit (event ({ 320.0f, 10.0f }));
    EXPECT_FALSE (strip.getPlayStopButton().isVisible());

    // The waveform's levels are read off the message thread and arrive by themselves.
    pumpUntil ([&] { return strip.getWaveform().isFullyLoaded(); }, 5000);
    EXPECT_TRUE (strip.getWaveform().isFullyLoaded());
}

TEST_F (MediaListTest, ItsSelectionDroppedOnAClipboardListReplacesOtherKindsOfEntriesAndPastesAsClips)
{
    auto take = addItem ("Take", "wave", List::recorded, writeWave (media ("take.wav"), 0.5));
    take->setLength (0.5);
    auto movie = addItem ("Movie", "video", List::movies, writeText (media ("movie.mov"), "not a movie"));
    auto loop = addItem ("Loop", "wave", List::imported, writeWave (media ("loop.wav"), 0.25));
    ASSERT_TRUE (take != nullptr && movie != nullptr && loop != nullptr);
    loop->setLength (0.0);

    auto& l = makeList();
    l.showProject (project);

    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();
    clipboard->addItem (juce::XmlElement ("TRACKSET"));
    juce::XmlElement older ("CLIPSET");
    older.createNewChildElement ("CLIP")->setAttribute ("name", "Older");
    clipboard->addItem (older);

    ClipboardContentsComponent target;
    auto dropFrom = [&] (juce::Component& source)
    {
        target.itemDropped (juce::DragAndDropTarget::SourceDetails (juce::var ("__mediaclipdrag"), &source, { 5, 5 }));
    };

    // Nothing selected: the clipboard keeps what it had.
    dropFrom (l.getPanel (1));
    ASSERT_EQ (clipboard->getItems().size(), 2);

    // The tree a drag starts from is a child of the list: the list copies its selection.
    for (auto* name : { "Take", "Movie", "Loop" })
    {
        auto* m = findItem (l.getPanel (1), name);
        ASSERT_NE (m, nullptr) << name;
        m->setSelected (true, false);
    }

    dropFrom (l.getPanel (1));

    ASSERT_EQ (clipboard->getItems().size(), 2) << "the track set should have left, the older clip set stayed";
    EXPECT_TRUE (clipboard->getItems()[0]->isEquivalentTo (&older, false));
    const auto& copied = *clipboard->getItems()[1];
    ASSERT_TRUE (copied.hasTagName ("CLIPSET"));

    // The movie is not copied; the others in the tree's order, each with its length (an
    // item that does not know its length is copied 5 seconds long).
    juce::StringArray clips;

    for (auto* c : copied.getChildIterator())
        clips.add (c->getTagName() + " " + c->getStringAttribute ("name") + " " + c->getStringAttribute ("type") + " "
                     + c->getStringAttribute ("source") + " " + c->getStringAttribute ("category") + " "
                     + c->getStringAttribute ("length") + (c->hasAttribute ("offset") ? " offset" : ""));

    juce::StringArray expected;
    expected.add ("CLIP Take wave " + take->getID().toString() + " 2 0.5");
    expected.add ("CLIP Loop wave " + loop->getID().toString() + " 5 5.0");
    EXPECT_EQ (clips, expected) << clips.joinIntoString ("\n");
    EXPECT_EQ (ClipboardContentsComponent::getNumClipboardRows(), 3);
    EXPECT_EQ (ClipboardContentsComponent::getRowText (1), juce::String ("'Take'"));

    // The entry pastes into an edit as clips of the project's items.
    auto edit = quorvelle_test::createTestEdit ({});
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    ASSERT_NE (track, nullptr);
    auto entry = std::make_unique<juce::XmlElement> (copied);
    pasteClipSet (*edit, edit->getViewState(), *entry, track, false, false, 4.0, true, 0, false, false);

    ASSERT_EQ (track->getClips().size(), 2);
    auto* first = track->getClips()[0];
    EXPECT_EQ (first->getName(), juce::String ("Take"));
    EXPECT_EQ (first->sourceId.get(), take->getID());
    EXPECT_NEAR (first->getStartTime(), 4.0, 1.0e-9);
    EXPECT_NEAR (first->getLength(), 0.5, 1.0e-9);
    EXPECT_EQ (track->getClips()[1]->sourceId.get(), loop->getID());
    EXPECT_NEAR (track->getClips()[1]->getStartTime(), 4.5, 1.0e-9);

    clipboard->clear();
}

TEST_F (MediaListTest, ADoubleClickOnAudioOrMidiPlaysTheOldestPreviewThatShowsAFileAndWithoutOneDoesNothing)
{
    auto take = addItem ("T", "wave", List::recorded, writeWave (media ("t.wav"), 2.0));
    auto other = addItem ("U", "wave", List::recorded, writeWave (media ("u.wav"), 1.0));
    auto gone = addItem ("G", "wave", List::recorded, writeWave (media ("g.wav"), 1.0));

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (960);
    midiFile.addTrack (seq);
    {
        juce::FileOutputStream out (media ("riff.mid"));
        ASSERT_TRUE (out.openedOk() && midiFile.writeTo (out));
    }
    auto riff = addItem ("R", "midi", List::imported, media ("riff.mid"));

    auto& l = makeList();
    l.showProject (project);

    auto doubleClick = [&] (const char* name)
    {
        auto* row = findItem (l.getPanel (1), name);
        ASSERT_NE (row, nullptr) << name;
        row->itemDoubleClicked (quorvelle_test::curveEditorEvent (l, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }, 2));
    };

    auto playingPlayers = []
    {
        int n = 0;

        for (auto* p : PreviewManager::getInstance().players)
            n += p->edit != nullptr ? 1 : 0;

        return n;
    };

    // No preview row anywhere: nothing plays.
    ASSERT_TRUE (MediaPreviewComponent::getLivePreviews().isEmpty());
    doubleClick ("T");
    EXPECT_EQ (playingPlayers(), 0);

    // The oldest row is of an item whose file has gone and shows no file: nothing plays,
    // not even in the rows made after it.
    ASSERT_TRUE (gone->getSourceFile().deleteFile());
    SelectableList noSelection;
    auto missing = std::make_unique<MediaPreviewComponent> (gone, noSelection);
    ASSERT_EQ (missing->overlay, nullptr);
    MediaPreviewComponent first (take, noSelection), second (other, noSelection);
    first.setBounds (0, 0, 430, 100);
    second.setBounds (0, 0, 430, 100);
    ASSERT_TRUE (first.overlay != nullptr && second.overlay != nullptr);
    doubleClick ("T");
    EXPECT_EQ (playingPlayers(), 0);

    // Once it has gone, a double-click on either kind plays the oldest row's file (T,
    // whichever item was clicked) with its playhead at the row's loop start.
    missing.reset();
    first.overlay->loopStart = 0.5;

    for (auto* name : { "U", "R" })
    {
        SCOPED_TRACE (name);
        first.overlay->stopPreview();
        doubleClick (name);

        auto& player = first.overlay->getPlayer();
        ASSERT_NE (player.edit, nullptr);
        EXPECT_EQ (player.file, take->getSourceFile());
        EXPECT_DOUBLE_EQ (first.overlay->playheadTime, 0.5);
        EXPECT_EQ (second.overlay->getPlayer().edit, nullptr);
    }

    first.overlay->stopPreview();
    juce::ignoreUnused (riff);
}

TEST_F (MediaListTest, TheFirstDoubleClickOnTheRowWhosePreviewShowsPlaysInThatPreviewAndThePanelStays)
{
    // As a musician does it: a click on the recording's row shows its preview in the
    // property panel, then a double-click on the same row plays it there at once.
    auto take = addItem ("T", "wave", List::recorded, writeWave (media ("t.wav"), 2.0));
    auto& l = makeList();
    l.showProject (project);
    DetailComponentHolder panel (selection);
    panel.setBounds (0, 0, 600, 300);

    auto& tree = l.getPanel (1);
    auto* row = findItem (tree, "T");
    ASSERT_NE (row, nullptr);
    auto* rows = tree.getViewport()->getViewedComponent();
    ASSERT_NE (rows, nullptr);

    // The tree lays its rows out on a message of its own.
    ASSERT_TRUE (pumpUntil ([&] { return row->getItemPosition (false).getHeight() > 0 && rows->getNumChildComponents() > 0; }));
    const auto at = row->getItemPosition (false).getCentre().toFloat();

    // A press and release through the tree's own mouse handling, counted as the n-th
    // click of a run; the double-click call comes after the release of the second.
    auto click = [&] (int clicks)
    {
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = held;
        rows->mouseDown (quorvelle_test::curveEditorEvent (*rows, at, held, at, clicks));
        juce::ModifierKeys::currentModifiers = {};
        rows->mouseUp (quorvelle_test::curveEditorEvent (*rows, at, held, at, clicks));

        if (clicks == 2)
            rows->mouseDoubleClick (quorvelle_test::curveEditorEvent (*rows, at, held, at, clicks));
    };

    click (1);
    ASSERT_TRUE (row->isSelected());
    l.pushSelection();   // the list's timer does this once the list is on screen
    ASSERT_TRUE (pumpUntil ([] { return ! MediaPreviewComponent::getLivePreviews().isEmpty(); }));

    auto* preview = MediaPreviewComponent::getLivePreviews().getFirst();
    ASSERT_TRUE (panel.isParentOf (preview));
    ASSERT_NE (preview->overlay, nullptr);
    auto& player = preview->overlay->getPlayer();
    ASSERT_EQ (player.edit, nullptr);

    click (1);
    click (2);

    // Without an audio device the transport does not run: the preview's player holding
    // the file's edit is what a double-click that plays leaves.
    ASSERT_NE (player.edit, nullptr) << "the first double-click started nothing";
    EXPECT_EQ (player.file, take->getSourceFile());

    // Past the list's selection timer and the panel's change message, the same preview
    // still holds it: nothing rebuilt the panel under the double-click.
    for (int i = 0; i < 30; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_EQ (MediaPreviewComponent::getLivePreviews().getFirst(), preview);
    EXPECT_TRUE (panel.isParentOf (preview));
    EXPECT_NE (player.edit, nullptr);
    EXPECT_GE (preview->overlay->playheadTime, 0.0) << "no playhead over the playing preview";

    preview->overlay->stopPreview();
}
