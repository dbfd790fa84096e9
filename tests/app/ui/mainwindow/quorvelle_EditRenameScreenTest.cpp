// The real application on an X display of the test's own, driven with real X input
// (xdotool): the edit renamed in its properties panel (a click below the tracks selects
// the edit), a change made with a key and saved with ctrl+S lands in the renamed file;
// the next start opens the renamed edit, with the change.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_EditTabTestSupport.h"
#include "../transport/quorvelle_TransportGeometry.h"

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/propertypanels/DetailComponentHolder.h>

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Where the test clicks, in a main window of that size at the screen's top left:
        measured on the same edit shown in a tab of this process, laid out as the
        application lays it out.
    */
    struct RenameGeometry
    {
        juce::Point<int> belowTheTracks;
        juce::Rectangle<int> nameField;
    };

    /** The click-track flag as the saved edit file holds it; -1 when it is not there. */
    int readSavedClickFlag (const juce::File& editFile)
    {
        if (auto xml = juce::parseXML (editFile))
            if (auto* click = xml->getChildByName ("CLICKTRACK"))
                if (click->hasAttribute ("active"))
                    return click->getBoolAttribute ("active") ? 1 : 0;

        return -1;
    }

    class EditRenameScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** Measures the geometry on the edit file's tab in a content of the window's size
            below its menu bar.
        */
        ::testing::AssertionResult measure (const juce::File& editFile, juce::Point<int> windowSize, RenameGeometry& g)
        {
            auto content = std::make_unique<MainWindowContent>();
            content->setSize (windowSize.x, windowSize.y - MainWindow::menuBarHeight);
            juce::Component::SafePointer<EditTab> tab (content->openEditFile (editFile));

            if (! waitUntilLoaded (tab) || tab == nullptr || tab->getStripWindow() == nullptr)
                return ::testing::AssertionFailure() << "the edit did not load in a tab";

            const juce::Point<int> contentOrigin { 0, MainWindow::menuBarHeight };
            auto* strip = tab->getStripWindow();
            const auto trackArea = content->getLocalArea (strip, strip->getTrackAreaBounds());
            const auto lanes = strip->getClipAreaRange();
            g.belowTheTracks = contentOrigin + juce::Point<int> (trackArea.getX() + lanes.getStart() + lanes.getLength() / 2,
                                                                 trackArea.getBottom() - 30);

            tab->getSelectionManager()->select (tab->getEdit(), false);
            auto* holder = tab->getDetailComponentHolder();
            StringPropertyComp* row = nullptr;
            quorvelle_test::pumpUntil ([&]
            {
                if (holder->getPanel() != nullptr)
                    row = dynamic_cast<StringPropertyComp*> (holder->getPanel()->getPropertySet().findProperty ("Name"));

                return row != nullptr;
            }, 3000);

            if (row == nullptr)
                return ::testing::AssertionFailure() << "the edit's panel shows no name row";

            g.nameField = content->getLocalArea (row->getEditor(), row->getEditor()->getLocalBounds()) + contentOrigin;
            tab->getSelectionManager()->deselectAll();
            return ::testing::AssertionSuccess();
        }
    };
}

TEST_F (EditRenameScreenTest, AnEditRenamedInItsPanelIsSavedAndReopenedUnderItsNewName)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    const auto d = session.server.displayName;
    const juce::Point<int> size { 1920, 1080 };

    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 1;
    const auto folder = temp.folder.getChildFile ("rename");
    const auto editFile = writeProjectEdit (folder, setup, [] (Edit& edit)
    {
        edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
        setAudioTrackRowHeights (edit, 60.0);
    });
    ASSERT_EQ (readSavedClickFlag (editFile), -1) << "the click track starts off";

    RenameGeometry geometry;
    ASSERT_TRUE (measure (editFile, size, geometry));

    const AppHome home (folder);
    ASSERT_TRUE (prepareJackHome (home, false, editFile));
    const auto renamed = editFile.getSiblingFile ("Night Drive.quorvelleedit");

    // The transport panel's "Click" button, unlit and lit, as the first start shows it.
    const auto clickButton = TransportGeometry (size.x, size.y).clickButton;
    juce::Image clickOff, clickOn;

    {
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Loaded edit: "); }, 30000))
            << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady (10000));

        // A click below the tracks selects the edit: its panel shows its name.
        const auto field = geometry.nameField + app.origin;
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (app.origin + geometry.belowTheTracks, geometry.nameField))
            << "the click below the tracks showed no panel";
        saveScreenshot (app.grab(), "edit rename panel");

        // The name typed into the panel's field and entered.
        ASSERT_TRUE (clickAt (d, field.getCentre()));
        ASSERT_TRUE (runXdotool (d, { "key", "ctrl+a" }));
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Night Drive" }));
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return renamed.existsAsFile() && ! editFile.exists(); }, 10000))
            << "the edit's file was not renamed\n" << home.getLogFile().loadFileAsString();

        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot));
        saveScreenshot (shot, "edit rename renamed");
        clickOff = shot.getClippedImage (clickButton);

        // Back in the edit window, C turns the click track on; ctrl+S saves.
        ASSERT_TRUE (clickAt (d, app.origin + geometry.belowTheTracks));
        ASSERT_TRUE (app.waitUntilSteady());
        ASSERT_TRUE (runXdotool (d, { "key", "c" }));
        ASSERT_TRUE (saveWithCtrlS (d, renamed)) << "ctrl+S did not write the renamed file";
        EXPECT_EQ (readSavedClickFlag (renamed), 1);
        EXPECT_FALSE (editFile.exists()) << "the save went to the old name";
        ASSERT_TRUE (app.waitUntilSteady (shot));
        clickOn = shot.getClippedImage (clickButton);
        ASSERT_FALSE (sameIcon (clickOff, clickOn)) << "the Click button did not light up";

        ASSERT_TRUE (app.quit (20000));
    }

    // The next start opens the renamed edit (the window layout names its item) with the
    // change, and leaves it as it was saved.
    {
        home.getLogFile().deleteFile();
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, size));
        EXPECT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Loaded edit: Night Drive"); }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot, 10000));
        saveScreenshot (shot, "edit rename reopened");

        // Its Click button is lit: the saved change is back.
        const auto reopened = shot.getClippedImage (clickButton);
        EXPECT_TRUE (sameIcon (clickOn, reopened));
        EXPECT_FALSE (sameIcon (clickOff, reopened));
        ASSERT_TRUE (app.quit (20000));
    }

    EXPECT_EQ (readSavedClickFlag (renamed), 1);
    EXPECT_FALSE (editFile.exists());
    EXPECT_TRUE (logHasNoUnexpectedErrors (home));
}
