// The tag dialog on a display: the "Loop Library" question about loops outside the loop
// folders (its remembered choice, "Add path", "Import" and "Cancel"), and the real
// application driven with xdotool: the search pane's "Set Tags..." on a loop opens the
// dialog, a typed tag and OK reach the loop library's file, and the first tag of a library
// that had none takes the place of "No tags assigned"; in both colour schemes.

#include "../quorvelle_InProcessDisplay.h"
#include "../quorvelle_ScreenTestEdits.h"
#include "quorvelle_LibraryDialogTestSupport.h"
#include "quorvelle_TagDialogScreenSupport.h"
#include "../ui/edit/quorvelle_SidePanelHeaderLayout.h"

#include <projects/TagDialog.h>
#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class LibraryDialogsScreenTest  : public LibraryDialogTest
    {
    protected:
        void SetUp() override
        {
            // The display comes first: the framework reads the screens once.
            haveXvfb = findProgram ("Xvfb").existsAsFile();
            haveDisplay = haveXvfb && ! getDisplayForThisProcess().empty();
            LibraryDialogTest::SetUp();
        }

        /** The answer to the "Loop Library" question: ticks "Remember my choice" when asked
            and presses the button with that result (1 "Import", 2 "Add path", 3 "Cancel").
        */
        void answerQuestion (int result, bool remember)
        {
            responder.dialogAnswers.push_back ([this, result, remember] (juce::Component& c)
            {
                auto* box = dynamic_cast<juce::AlertWindow*> (&c);
                EXPECT_NE (box, nullptr);

                if (box == nullptr)
                    return 0;

                juce::StringArray buttons;

                for (auto* child : box->getChildren())
                    if (auto* b = dynamic_cast<juce::TextButton*> (child))
                        buttons.add (b->getButtonText());

                shownButtons = buttons;

                for (auto* child : box->getChildren())
                    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getButtonText() == "Remember my choice")
                        toggle->setToggleState (remember, juce::dontSendNotification);

                return result;
            });
        }

        /** Opens the dialog over the loop and presses OK. */
        void tagAndConfirm (juce::ValueTree loop)
        {
            juce::OwnedArray<juce::ValueTree> items;
            items.add (new juce::ValueTree (loop));
            pressDialogButton (*new TagDialogueBox (items), 1);
        }

        bool haveXvfb = false, haveDisplay = false;
        juce::StringArray shownButtons;
    };
}

TEST_F (LibraryDialogsScreenTest, TheLoopLibraryQuestionAddsThePathAndRemembersTheChoice)
{
    if (! haveXvfb)
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (haveDisplay) << "Xvfb would not start";
    ASSERT_TRUE (UIInteraction::canShowWindows());

    const auto folderA = temp.folder.getChildFile ("elsewhere A"), folderB = temp.folder.getChildFile ("elsewhere B");
    auto first = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass", writeWave (folderA.getChildFile ("a.wav"), 1000).getFullPathName());
    auto second = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass", writeWave (folderB.getChildFile ("b.wav"), 1000).getFullPathName());
    auto third = addItem (*manager().loopLibrary, ModelIds::LOOP, {}, writeWave (temp.folder.getChildFile ("elsewhere C/c.wav"), 1000).getFullPathName());

    // "Cancel": nothing added, nothing remembered, no scan; the tags are still written.
    answerQuestion (3, true);
    tagAndConfirm (third);
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "Loop Library");
    EXPECT_EQ (shownButtons, juce::StringArray ({ "Import", "Add path", "Cancel" }));
    EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString(), loopFolder.getFullPathName());
    EXPECT_EQ (UserSettings::getInstance().getString ("newLoopMode", "unset"), "unset");
    EXPECT_FALSE (isLoopScanQueued());

    // "Import" without remembering: the copy, and the question comes again next time.
    answerQuestion (1, false);
    tagAndConfirm (third);
    EXPECT_TRUE (userLoopFolder.getChildFile ("c.wav").existsAsFile());
    EXPECT_EQ (UserSettings::getInstance().getString ("newLoopMode", "unset"), "unset");
    ASSERT_TRUE (waitUntilNoLoopScan());

    // "Add path", remembered: the loop's folder joins the loop folders, the choice is kept.
    answerQuestion (2, true);
    tagAndConfirm (first);
    EXPECT_EQ (responder.dialogsRun.size(), 3u);
    EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString(), loopFolder.getFullPathName() + ";" + folderA.getFullPathName());
    EXPECT_EQ (UserSettings::getInstance().getInt ("newLoopMode", 2), 1);
    ASSERT_TRUE (waitUntilNoLoopScan());

    // The next loop outside: nothing is asked, its folder is added.
    tagAndConfirm (second);
    EXPECT_EQ (responder.dialogsRun.size(), 3u) << "the remembered choice is not asked again";
    EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString(),
               loopFolder.getFullPathName() + ";" + folderA.getFullPathName() + ";" + folderB.getFullPathName());
    EXPECT_EQ (first[ModelIds::tags].toString(), "Bass");
}

//==============================================================================
namespace
{
    juce::File createSearchEdit (const juce::File& folder)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;

        return writeProjectEdit (folder, setup, [] (Edit& edit)
        {
            auto& view = edit.getViewState();
            view.sidePanelsShown = true;
            view.currentSidePanel = "Search";
            view.searchPanelTagHeight = -1.0f;
        });
    }

    /** A loop library file with one loop, "Bass Loop", with the tags given. */
    void writeLoopLibrary (const juce::File& prefs, const juce::File& loop, const juce::String& tags = "Bass")
    {
        juce::ValueTree loops (ModelIds::LOOPS);
        juce::ValueTree entry (ModelIds::LOOP);
        entry.setProperty (ModelIds::path, loop.getFullPathName(), nullptr);

        if (tags.isNotEmpty())
            entry.setProperty (ModelIds::tags, tags, nullptr);

        loops.appendChild (entry, nullptr);
        prefs.createDirectory();
        prefs.getChildFile ("LoopLibrary.xml").replaceWithText (loops.toXmlString());
    }

    class LibraryDialogsAppScreenTest  : public AppTest {};
}

TEST_F (LibraryDialogsAppScreenTest, SetTagsOnALoopOfTheSearchPaneTagsItInTheLibraryFile)
{
    ColourSchemeRuns runs;
    runs.name = "tag dialog";
    runs.size = { 1280, 800 };
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    // Each home has a loop folder with one wave file, the library's loop.
    const auto prefsOf = [] (const AppHome& home) { return home.getPropertiesFile().getParentDirectory(); };

    runs.prepareHome = [&] (const AppHome& home, const juce::File&)
    {
        juce::StringPairArray properties;
        const auto loop = writeLoopFolder (home.home, properties);
        ASSERT_TRUE (loop.existsAsFile());
        writeLoopLibrary (prefsOf (home), loop);
        storeApplicationProperties (home.getPropertiesFile(), properties);
    };

    // Each start opens an edit of its own.
    int starts = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createSearchEdit (temp.folder.getChildFile ("songs " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto prefs = prefsOf (run.home);

        if (run.warmUp)
            return;

        // The search pane at the left, below the side panel's header, lists the "Loops"
        // group and then the loop, whose name shows on the second row.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const int paneTop = tabTop + layOutLeftSidePanelHeader (size.x - 8, stripHeight, 0.2f).contentArea.getY();
        const juce::Rectangle<int> loopRow (38, paneTop + 77, 80, 14);
        const auto paneBackground = run.grab().getPixelAt (200, 300);
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), loopRow, paneBackground, 40) > 40; }, 30000))
            << "the search pane shows no loop\n" << run.log();
        saveScreenshot (run.grab(), run.name + " search pane");

        // A right-click on the loop's row offers its menu at the mouse; "Set Tags..." is
        // its first item.
        const juce::Point<int> rowPoint (80, paneTop + 84);
        ASSERT_NO_FATAL_FAILURE (highlightFirstItemOfRowMenu (run, rowPoint));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));

        // The "Tags" dialog: the loop's "Bass" among the offered tags, then "Add Tag".
        const auto box = waitForTagsDialog (run);
        ASSERT_FALSE (box.isEmpty());
        EXPECT_EQ (box.getWidth(), 24 * 25 + 12);
        EXPECT_EQ (box.getHeight(), 16 * 24 + 58);
        // Drawn: the loop's "Bass" button shows at the start of the first row of tags.
        const auto screen = [&] { return grabWholeScreen (run); };
        const juce::Rectangle<int> firstTag (box.getX() + 112, box.getY() + 8, 40, 14);
        const auto fieldColour = [&] { return screen().getPixelAt (box.getX() + 300, box.getY() + 150); };
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (screen(), firstTag, fieldColour(), 40) > 60; }, 5000))
            << "the dialog shows no tag button";
        const auto opened = screen();
        saveScreenshot (x.grabScreen (box), run.name + " dialog opened");

        // The new tag's button joins the first row of buttons; OK closes the dialog and
        // tags the loop, and the library writes its file a moment later.
        ASSERT_NO_FATAL_FAILURE (addTagAndPressOk (run, box, opened, "Deep House"));

        const auto libraryFile = prefs.getChildFile ("LoopLibrary.xml");
        const auto storedTags = [&]
        {
            if (auto xml = juce::parseXML (libraryFile))
                if (auto* entry = xml->getChildByName ("LOOP"))
                    return entry->getStringAttribute ("tags");

            return juce::String();
        };

        EXPECT_TRUE (waitFor ([&] { return storedTags() == "Bass|Deep_House"; }, 10000)) << storedTags();
        saveScreenshot (run.grab(), run.name + " after OK");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (LibraryDialogsAppScreenTest, TheFirstTagAddedToALibraryWithoutTagsReplacesTheNoTagsText)
{
    ColourSchemeRuns runs;
    runs.name = "first tag";
    runs.size = { 1280, 800 };
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    // Each home's library has one loop and no tag at all.
    runs.prepareHome = [&] (const AppHome& home, const juce::File&)
    {
        juce::StringPairArray properties;
        const auto loop = writeLoopFolder (home.home, properties);
        ASSERT_TRUE (loop.existsAsFile());
        writeLoopLibrary (home.getPropertiesFile().getParentDirectory(), loop, {});
        storeApplicationProperties (home.getPropertiesFile(), properties);
    };

    int starts = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createSearchEdit (temp.folder.getChildFile ("first tag songs " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();

        if (run.warmUp)
            return;

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const int paneTop = tabTop + layOutLeftSidePanelHeader (size.x - 8, stripHeight, 0.2f).contentArea.getY();
        const juce::Rectangle<int> loopRow (38, paneTop + 77, 80, 14);
        const auto paneBackground = run.grab().getPixelAt (200, 300);
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), loopRow, paneBackground, 40) > 40; }, 30000))
            << "the search pane shows no loop\n" << run.log();

        const juce::Point<int> rowPoint (80, paneTop + 84);
        ASSERT_NO_FATAL_FAILURE (highlightFirstItemOfRowMenu (run, rowPoint));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));

        const auto box = waitForTagsDialog (run);
        ASSERT_FALSE (box.isEmpty());
        const auto screen = [&] { return grabWholeScreen (run); };

        // With no tag anywhere the tags row says so in its middle; its lower part is
        // the row's plain background.
        const juce::Rectangle<int> tagsRow (box.getX() + 110, box.getY() + 4, box.getWidth() - 120, 12 * 24);
        const juce::Rectangle<int> noTagsText (tagsRow.getCentreX() - 70, tagsRow.getCentreY() - 9, 140, 18);
        const auto rowColour = [&] { return screen().getPixelAt (tagsRow.getX() + 20, tagsRow.getBottom() - 20); };
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (screen(), noTagsText, rowColour(), 40) > 60; }, 5000))
            << "the dialog does not say that there are no tags";
        saveScreenshot (x.grabScreen (box), run.name + " dialog opened");

        // A typed tag and Return: its button shows at the start of the first row, and the
        // text has gone.
        const juce::Rectangle<int> firstTag (box.getX() + 112, box.getY() + 8, 40, 14);
        const juce::Point<int> addTagField (box.getX() + 6 + 350, box.getY() + 4 + 13 * 24 + 12);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (addTagField.x), std::to_string (addTagField.y), "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "20", "Deep House" }));
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (screen(), firstTag, rowColour(), 40) > 60; }, 5000))
            << "no button for the typed tag";
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (screen(), noTagsText, rowColour(), 40) == 0; }, 3000))
            << "\"No tags assigned\" is still drawn beside the new tag";
        saveScreenshot (x.grabScreen (box), run.name + " dialog with the first tag");

        const juce::Point<int> okButton (box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (okButton.x), std::to_string (okButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Tags") == 0; }, 5000)) << "the dialog stayed";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
