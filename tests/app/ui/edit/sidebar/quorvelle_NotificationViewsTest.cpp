// The views of the notifications: the rows (heights, buttons by kind, drags, deleting),
// the pop-up (order, placement, hiding) and the side panel's pane (refreshing, clearing).

#include "../../../quorvelle_AppTestSupport.h"

#include <projects/NotificationCentre.h>
#include <online/MarketplaceDownloads.h>
#include <ui/edit/sidebar/GlobalNotifications.h>
#include <ui/edit/sidebar/NotificationPanel.h>
#include <ui/edit/sidebar/NotificationsTree.h>
#include <ui/plugins/PluginChooser.h>
#include <misc/Launcher.h>

#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>

using namespace quorvelle_app_test;
using Row = NotificationsTree::NotificationItemTree;

namespace
{
    // Both the centre and the pop-up are reached as process-wide instances, so the fixture empties
    // the list and takes down any pop-up around each test. The bodies rely on this when they
    // compare absolute numbers of records.
    class NotificationViewsTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            centre = NotificationCentre::getInstance();
            ASSERT_NE (centre, nullptr);
            centre->state.removeAllChildren (nullptr);
        }

        void TearDown() override
        {
            // A test may never have brought the pop-up up, so both pointers are checked. The
            // display goes before the records it lists, and both go before the base class tears
            // down.
            if (auto* popup = GlobalNotifications::getInstance())
                if (auto* d = popup->getDisplay())
                    popup->attemptToDelete (d);

            centre->state.removeAllChildren (nullptr);
            DefaultSchemeAppTest::TearDown();
        }

        // The parameters are ordered by how often the tests need them, so the type comes second
        // here and the description fourth, while createNotification takes the description before
        // the type.
        static juce::ValueTree record (const juce::String& name, const juce::String& type = {}, const juce::String& file = {},
                                       const juce::String& description = {}, const juce::Image& image = {})
        {
            auto r = NotificationCentre::createNotification (name, description, type, image);

            // An empty file leaves the property off altogether, so such a record looks like one
            // that never had a file.
            if (file.isNotEmpty())
                r.setProperty ("file", file, nullptr);

            return r;
        }

        NotificationCentre* centre = nullptr;
    };
}

// A thumbnail fixes the height at 62 whether or not there is a description. Without one, a
// description gives 54 and a bare name 26.
TEST_F (NotificationViewsTest, RowHeightsFollowTheThumbnailAndTheDescription)
{
    juce::Image picture (juce::Image::RGB, 64, 64, true);
    const juce::Font font (14.0f);

    // The test creates none of the files named here, so a thumbnail for the wave file or the audio
    // unit has to come from the reference alone. A built-in plug-in's reference gives none, and
    // its row stays at 26.
    const struct { juce::ValueTree r; int height; bool thumbnail; } cases[] =
    {
        { record ("plain"), 26, false },
        { record ("described", {}, {}, "Some words"), 54, false },
        { record ("pictured", {}, {}, {}, picture), 62, true },
        { record ("both", {}, {}, "Some words", picture), 62, true },
        { record ("wave file", {}, "/tmp/loop.wav"), 62, true },
        { record ("audio unit", {}, "AudioUnit:Synths/aumu,abcd,efgh"), 62, true },
        { record ("built in", {}, "QuorvelleInternal:Reverb"), 26, false },
        { record ("bad image", {}, {}, {}, {}), 26, false },
    };

    for (auto& c : cases)
    {
        Row row (c.r, font, true);
        EXPECT_EQ (row.getItemHeight(), c.height) << c.r["name"].toString();
        EXPECT_EQ (row.thumbnail.isValid(), c.thumbnail) << c.r["name"].toString();
    }

    // An image property that cannot be turned into a picture must leave the thumbnail invalid,
    // just as a missing one does.
    auto broken = record ("broken");
    broken.setProperty ("image", "12.notbase64", nullptr);
    EXPECT_FALSE (Row (broken, font, true).thumbnail.isValid());
}

// The delete button follows only the flag given to the overlay, while the action button follows
// the record's type and, for an installer, whether its file exists.
TEST_F (NotificationViewsTest, TheActionButtonFollowsTheKindAndTheDeleteButtonSitsRightmost)
{
    // The installer has to exist on disk: with the same type, the missing gone.pkg below hides the
    // action button.
    const auto installer = temp.folder.getChildFile ("Setup.pkg");
    installer.replaceWithText ("x");

    // Visible and enabled are separate answers: for gone.pkg the action button is hidden yet still
    // enabled, while for a zip it is both hidden and disabled.
    const struct { const char* type; juce::String file; bool deletable, action, actionEnabled, del; } cases[] =
    {
        { "zip", {}, true, false, false, true },
        { "archive", {}, true, false, false, true },
        { "preset", {}, false, false, false, false },
        { "presetPack", "/tmp/pack", false, true, true, false },
        { "pluginInstaller", installer.getFullPathName(), true, true, true, true },
        { "pluginInstaller", temp.folder.getChildFile ("gone.pkg").getFullPathName(), true, false, true, true },
        // These lead to the edit window's search pane.
        { "audioFile", "/tmp/a.wav", true, true, true, true },
        { "plugin", "VST3:Thing", true, true, true, true },
        { "", {}, true, false, false, true },
    };

    for (auto& c : cases)
    {
        Row::OverlayComponent overlay (record ("x", c.type, c.file), c.deletable);
        overlay.setBounds (0, 0, 200, 62);
        const auto name = juce::String (c.type) + " " + c.file;

        EXPECT_EQ (overlay.actionButton.isVisible(), c.action) << name;
        EXPECT_EQ (overlay.actionButton.isEnabled(), c.actionEnabled) << name;
        EXPECT_EQ (overlay.deleteButton.isVisible(), c.del) << name;
        // The two flags start as the opposite of what is expected, so a call that left them
        // untouched would fail the checks.
        bool self = true, children = false;
        overlay.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << "clicks beside the buttons go through to the row";
        EXPECT_TRUE (children);

        if (c.del)
        {
            EXPECT_EQ (overlay.deleteButton.getBounds(), juce::Rectangle<int> (182, 3, 12, 12)) << name;
        }

        // With the delete button shown at x 182, the action button sits 14 to its left, 12 for its
        // width and 2 for the gap, at 168. Without it, the action button moves into the place at
        // 182. The position is checked for hidden action buttons too.
        EXPECT_EQ (overlay.actionButton.getBounds(), c.del ? juce::Rectangle<int> (168, 3, 12, 12)
                                                           : juce::Rectangle<int> (182, 3, 12, 12)) << name;
    }
}

TEST_F (NotificationViewsTest, RowsDragAudioFilesAndPluginsOnly)
{
    const juce::Font font (14.0f);

    Row wav (record ("w", {}, "/music/loop.wav"), font, true);
    const auto wavDrag = wav.getDragSourceDescription();
    auto* files = quorvelle_engine::FileDragList::getFrom (wavDrag);
    ASSERT_NE (files, nullptr);
    EXPECT_EQ (files->files, juce::StringArray ({ "/music/loop.wav" }));

    Row au (record ("p", {}, "AudioUnit:Synths/x"), font, true);
    // The variant stays in a local because it holds the reference that keeps the object behind the
    // plugin pointer alive. The id is the record's file text unchanged, prefix included.
    const auto auDrag = au.getDragSourceDescription();
    auto* plugin = dynamic_cast<NewPluginDragSource*> (auDrag.getObject());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->idString, "AudioUnit:Synths/x");

    // A void description means the row cannot be dragged. That covers no file, a built-in plug-in,
    // and files of kinds other than audio, even the zip, which is a known kind.
    for (const char* file : { "", "QuorvelleInternal:Reverb", "/music/readme.txt", "/music/pack.zip" })
        EXPECT_TRUE (Row (record ("n", {}, file), font, true).getDragSourceDescription().isVoid()) << file;
}

TEST_F (NotificationViewsTest, DeletingARowRemovesThatRecordAndRewritesTheFile)
{
    // The two records have equal contents on purpose. Comparing ValueTrees asks whether they share
    // the same underlying node, so the check against a below proves that b was removed and not
    // merely a record with the same name.
    const auto a = record ("same"), b = record ("same");
    centre->state.addChild (a, -1, nullptr);
    centre->state.addChild (b, -1, nullptr);

    Row::OverlayComponent overlay (b, true);
    // triggerClick only posts the click, so nothing has happened until the message loop is pumped.
    overlay.deleteButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return centre->state.getNumChildren() == 1; }));
    EXPECT_TRUE (centre->state.getChild (0) == a);

    // A record already gone changes nothing, and the file is still written.
    centre->file.deleteFile();
    // The overlay still holds b, which is no longer in the list. As the file was deleted just
    // before, its return proves a new write, and the count of 1 proves that a was not removed in
    // b's place.
    overlay.deleteButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return centre->file.existsAsFile(); }));
    EXPECT_EQ (centre->state.getNumChildren(), 1);
}

TEST_F (NotificationViewsTest, ThePopUpListsEachBatchNewestFirstAndNamesEachRecordOnce)
{
    auto* popup = GlobalNotifications::getInstance();
    ASSERT_NE (popup, nullptr);

    const auto a = record ("A"), b = record ("B"), c = record ("C"), d = record ("D");
    // No messages are pumped between these four calls, so they arrive as one batch. The second b
    // is the same record and must not add a row, which leaves three.
    popup->showNotification (a);
    popup->showNotification (b);
    popup->showNotification (b);
    popup->showNotification (c);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return popup->getDisplay() != nullptr && popup->getDisplay()->list.size() == 3; }));

    // A stored record reaches the pop-up through the centre.
    centre->addNotification (d);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return popup->getDisplay()->list.size() == 4; }));

    juce::StringArray names;

    for (auto& r : popup->getDisplay()->list)
        names.add (r["name"].toString());

    // Newest first holds only inside a batch: A, B and C are listed as C, B, A, and D, which came
    // later as its own batch, goes after them.
    EXPECT_EQ (names, juce::StringArray ({ "C", "B", "A", "D" }));
    EXPECT_EQ (popup->getDisplay()->root->getNumSubItems(), 4);
}

TEST_F (NotificationViewsTest, ThePopUpSitsAtTheTopRightAndHidesTenSecondsAfterItAppeared)
{
    auto* popup = GlobalNotifications::getInstance();
    ASSERT_NE (popup, nullptr);
    popup->showNotification (record ("one"));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return popup->getDisplay() != nullptr; }));
    auto* display = popup->getDisplay();
    // The height follows the rows, so the second record has to be listed before the bounds are
    // measured.
    popup->showNotification (record ("two"));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return display->list.size() == 2; }));

    const juce::Rectangle<int> area (0, 23, 1440, 877);
    // Position 0 is the start of the slide, just above the area: 23 - 84 = -61. Position 1 is the
    // resting place, 5 in from the top and right: x is 1440 - 5 - 250 = 1185 and y is 23 + 5 = 28.
    // Position 2 lies just past the right edge, at x 1440.
    EXPECT_EQ (display->getBounds (0, area), juce::Rectangle<int> (1185, -61, 250, 84));
    EXPECT_EQ (display->getBounds (1, area), juce::Rectangle<int> (1185, 28, 250, 84));
    EXPECT_EQ (display->getBounds (2, area), juce::Rectangle<int> (1440, 28, 250, 84));

    for (int i = 0; i < 20; ++i)
        display->list.add (record ("more"));

    // The records were put straight into the list, so the rows are rebuilt by hand. With 22 of
    // them at 26 each, the height would pass 500, but it stops at 250.
    display->root->refresh();
    EXPECT_EQ (display->getBounds (1, area).getHeight(), 250);

    // Its clock: the mouse over the window holds it; ten seconds after it appeared, it goes.
    juce::int64 now = display->shownTime;
    // The clock reads the local variable by reference, so changing it moves time without waiting.
    // No messages are pumped from here on, so only the direct timerCallback calls act on it.
    display->clock = [&] { return now; };
    display->setBounds (100, 100, 250, 84);
    display->mousePosition = [] { return juce::Point<float> (120.0f, 120.0f); };
    now += 10000;
    display->timerCallback();
    // The full ten seconds are up, but the mouse at (120, 120) is inside the window. This is an
    // assertion because the display pointer is used again and would dangle had the pop-up gone.
    ASSERT_EQ (popup->getDisplay(), display);

    display->mousePosition = [] { return juce::Point<float> (5.0f, 5.0f); };
    // At 9999 ms with the mouse outside it still stays. One more millisecond removes it, so the
    // limit includes 10000 itself, and the time under the mouse did not start the count again.
    now -= 1;
    display->timerCallback();
    ASSERT_EQ (popup->getDisplay(), display);

    now += 1;
    display->timerCallback();
    EXPECT_EQ (popup->getDisplay(), nullptr);
}

TEST_F (NotificationViewsTest, ThePaneRefreshesOncePerBurstAndClearAllEmptiesIt)
{
    NotificationPanel pane;
    pane.setBounds (0, 0, 240, 400);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return true; }));
    // Refreshes made while the pane was being set up are left out by counting from here.
    const int before = pane.refreshCount;

    // Each record goes in at index 0, so z ends up as the first row. All three changes happen
    // before messages are pumped again, which makes them one burst.
    for (auto* n : { "x", "y", "z" })
        centre->state.addChild (record (n), 0, nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane.refreshCount > before; }));
    // The condition is never true, so this pumps for the whole timeout and gives a surplus refresh
    // the chance to show up in the count.
    quorvelle_test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (pane.refreshCount, before + 1);
    ASSERT_EQ (pane.root->getNumSubItems(), 3);
    EXPECT_EQ (static_cast<Row*> (pane.root->getSubItem (0))->name, "z");

    // A property change alone does not refresh.
    centre->state.getChild (0).setProperty ("description", "changed", nullptr);
    quorvelle_test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (pane.refreshCount, before + 1);

    // Layout: the button at the bottom, the tree above it.
    EXPECT_EQ (pane.clearAllButton.getBounds(), juce::Rectangle<int> (6, 374, 228, 20));
    // The tree ends at y 370, 4 above the button, which itself ends 6 above the pane's bottom edge
    // at 400.
    EXPECT_EQ (pane.treeView.getBounds(), juce::Rectangle<int> (6, 6, 230, 364));

    // The answer is queued before the click, since clearing asks for confirmation first and the
    // records go only after an OK.
    responder.okCancelAnswers = { true };
    pane.clearAllButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane.notifications.isEmpty(); }));
    EXPECT_EQ (responder.boxes.back().title, "Remove all notifications?");

    // The empty pane says so in the middle of the tree's area.
    juce::Image image (juce::Image::ARGB, 240, 400, true);
    {
        // The inner scope ends the Graphics before the image's pixels are read.
        juce::Graphics g (image);
        pane.paintEntireComponent (g, false);
    }

    // The image starts fully transparent, so a pixel with any alpha was painted by the pane. The
    // region scanned surrounds the centre of the tree's area, near (121, 188).
    int ink = 0;

    for (int y = 150; y < 220; ++y)
        for (int x = 40; x < 200; ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (ink, 30);
}

TEST (MarketplaceAssetKindTest, ExtensionsAndFileReferencesGiveTheirKinds)
{
    using K = MarketplaceAssetKind;
    // The leading dot is optional, but case matters: "WAV" is unsupported while ".wav" is an audio
    // file.
    const struct { const char* extension; K kind; } extensions[] =
    {
        { "zip", K::zip }, { ".zip", K::zip }, { "gzip", K::zip }, { "aif", K::audioFile }, { "rex", K::audioFile },
        { "mp", K::audioFile }, { ".wav", K::audioFile }, { "component", K::plugin }, { ".vst3", K::plugin },
        { "mpkg", K::pluginInstaller }, { "txt", K::unsupported }, { "WAV", K::unsupported }, { "", K::unsupported },
    };

    for (auto& c : extensions)
        EXPECT_EQ (getMarketplaceAssetKind (c.extension), c.kind) << c.extension;

    // A path is judged by its extension, so a file without one is unsupported even in a plug-in
    // folder. Plug-in identifiers are recognised by their text instead, except those of built-in
    // plug-ins.
    const struct { const char* reference; K kind; } references[] =
    {
        { "/plugins/Synth.vst3", K::plugin }, { "/plugins/NoExtension", K::unsupported }, { "~/Loops/kick.wav", K::audioFile },
        { "AudioUnit:Synths/x", K::plugin }, { "VST3-Thing-1234", K::plugin }, { "QuorvelleInternal:Reverb", K::unsupported },
    };

    for (auto& c : references)
        EXPECT_EQ (getAssetKindForFileReference (c.reference), c.kind) << c.reference;

    // The round trip also proves that the seven texts differ, since a shared text could not lead
    // back to two kinds.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (getAssetKindForTypeText (getMarketplaceAssetTypeText ((K) i)), (K) i);

    EXPECT_EQ (getMarketplaceAssetTypeText (K::unsupported), "");
}

TEST_F (NotificationViewsTest, AMarketplaceDownloadsNewsReachesThePopUpAndItsItemsTheStoredList)
{
    // The application's own notifier, called from a download job's thread.
    MarketplaceDownloads::setNotifier (nullptr);
    // The calls come from another thread and are not waited for directly, so the test pumps
    // messages until their effects appear.
    juce::Thread::launch ([]
    {
        auto& notifier = MarketplaceDownloads::getNotifier();
        notifier.showPopup ("Marketplace Download Started", "Deep Kick");
        notifier.addRecord ("Deep Kick.wav", "Can now be found in your loop library", "audioFile", "/loops/Deep Kick.wav");
        notifier.addRecord ("Read Me", "", "", "");
    });

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return centre->state.getNumChildren() == 2; }));

    // Stored newest first, each with its kind and file when it has them.
    const auto stored = centre->state.getChild (1);
    EXPECT_EQ (stored["name"].toString(), "Deep Kick.wav");
    EXPECT_EQ (stored["description"].toString(), "Can now be found in your loop library");
    EXPECT_EQ (stored["type"].toString(), "audioFile");
    EXPECT_EQ (stored["file"].toString(), "/loops/Deep Kick.wav");
    EXPECT_FALSE (centre->state.getChild (0).hasProperty ("file"));
    EXPECT_FALSE (centre->state.getChild (0).hasProperty ("type"));

    // The pop-up shows the start of the download, which is not stored, and the items.
    auto* popup = GlobalNotifications::getInstance();
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return popup->getDisplay() != nullptr && popup->getDisplay()->list.size() == 3; }));

    juce::StringArray names;

    for (auto& r : popup->getDisplay()->list)
        names.add (r["name"].toString());

    // Only presence is checked: the calls come from another thread, so how they fall into batches,
    // and with that their order in the list, is not fixed.
    EXPECT_TRUE (names.contains ("Marketplace Download Started")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Deep Kick.wav")) << names.joinIntoString (", ");
}
