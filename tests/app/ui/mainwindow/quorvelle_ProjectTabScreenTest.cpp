// The real application from a clean home folder, driven as a new user drives it: the
// Projects tab offers to make a project, the user makes one in the "New Project" dialog,
// archives it from the project's panel, then makes a new edit in it, which opens in a tab
// of its own; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>

using namespace quorvelle_app_test;

namespace
{
    /** A display, a JACK server and the test's connection to the display; skipped
        where the tools are missing.
    */
    class ProjectTabScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            ASSERT_TRUE (session.start (temp.folder, "1400x1000x24"));
        }

        JackScreenSession session;
    };

    /** Where the Projects tab puts things in a window of that size (window coordinates),
        worked out from the tab's layout rules.
    */
    struct ProjectTabGeometry
    {
        ProjectTabGeometry (int windowWidth, int windowHeight)
        {
            const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            auto area = juce::Rectangle<int> (0, top, windowWidth, windowHeight - top).reduced (ProjectTab::margin);
            properties = area.removeFromBottom (ProjectTab::getPropertiesHeight (area.getHeight()));
            area.removeFromBottom (ProjectTab::gap);
            tree = area.removeFromLeft (ProjectTab::getTreeColumnWidth (area.getWidth()));
            area.removeFromLeft (ProjectTab::gap);
            media = area;

            // The first-project panel: its text in a band 20 pixels in, the button of
            // 240 by 28 pixels centred 10 pixels below the band.
            const int band = std::min (110, media.getHeight() - 40);
            createButton = { media.getX() + (media.getWidth() - 240) / 2, media.getY() + 20 + band + 10, 240, 28 };
            heading = { media.getX() + 20, media.getY() + 20, media.getWidth() - 40, 30 };
        }

        /** A row of the properties panel at its grid place (32 columns, one spare grid
            row on top, 8 rows at least).
        */
        juce::Rectangle<int> propertyRow (int gridX, int gridY, int gridWidth, int numRows = 8) const
        {
            const auto panel = juce::Rectangle<int> (properties.getX() + 4, properties.getY() + 6,
                                                     properties.getWidth() - 8, properties.getHeight() - 12);
            const double columnWidth = panel.getWidth() / 32.0, rowHeight = panel.getHeight() / (double) (numRows + 1);
            const int left = juce::roundToInt (gridX * columnWidth);
            const int right = juce::roundToInt ((gridX + gridWidth) * columnWidth);
            const int y = juce::roundToInt ((gridY + 1) * rowHeight), bottom = juce::roundToInt ((gridY + 2) * rowHeight);
            return { panel.getX() + left + 2, panel.getY() + y, right - left - 4, bottom - y };
        }

        juce::Rectangle<int> tree, media, properties, createButton, heading;
    };

    int countInk (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour background)
    {
        return countPixelsUnlike (shot, area, background, 40);
    }
}

TEST_F (ProjectTabScreenTest, AFirstStartOffersAProjectAndANewEditInItOpensInItsOwnTab)
{
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default"));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1200, 800 }));

        const auto screenArea = app.getArea();
        const auto origin = screenArea.getPosition();
        const ProjectTabGeometry geometry (screenArea.getWidth(), screenArea.getHeight());
        const auto background = getSchemeColour (scheme, "background");
        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot)) << "the first start";

        // No project yet: the heading and the button stand beside the tree.
        EXPECT_GT (countInk (shot, geometry.heading, background), 100);
        EXPECT_GT (countInk (shot, geometry.createButton, background), 400);
        saveScreenshot (shot, juce::String ("projects first start ") + scheme);
        const auto offerShot = shot;

        auto click = [&] (juce::Point<int> p)
        {
            return clickAt (d, origin + p);
        };

        // The button opens the "New Project" dialog: name, location and template rows
        // above "Cancel" and "Create Project".
        ASSERT_TRUE (click (geometry.createButton.getCentre()));
        unsigned long question = 0;
        ASSERT_TRUE (waitFor ([&] { return (question = x.findViewableWindow ("New Project")) != 0; }, 10000))
            << home.getLogFile().loadFileAsString();
        const auto box = x.getScreenBounds (question);
        juce::Image dialogShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); }, dialogShot)) << "the New Project dialog";
        saveScreenshot (dialogShot, juce::String ("projects new project dialog ") + scheme);

        // The dialog's grid: 8 columns of 60 pixels, 4 rows of 24, 6 pixels in and 4 down;
        // the rows' labels take one and a half columns.
        const auto dialogBackground = juce::Colours::white.overlaidWith (getSchemeColour (scheme, "containerBackground"));
        const auto gridRow = [] (int column, int row, int width) { return juce::Rectangle<int> (6 + column * 60, 4 + row * 24, width * 60, 24); };
        EXPECT_GT (countInk (dialogShot, gridRow (0, 0, 8).withWidth (90).reduced (2), dialogBackground), 20) << "no \"Name\" label";
        EXPECT_GT (countInk (dialogShot, gridRow (0, 1, 8).withWidth (90).reduced (2), dialogBackground), 20) << "no \"Location\" label";
        EXPECT_GT (countInk (dialogShot, gridRow (4, 3, 4).reduced (3), dialogBackground), 100) << "no \"Delete Template\" button";
        EXPECT_LT (countInk (dialogShot, gridRow (0, 3, 4).reduced (3), dialogBackground), 10) << "the fourth row's left half is not empty";
        const juce::Rectangle<int> createProject (box.getWidth() / 2 + 1, box.getHeight() - 29, box.getWidth() / 2 - 1, 29);
        EXPECT_GT (countInk (dialogShot, createProject.reduced (4), dialogBackground), 100) << "no \"Create Project\" button";

        // A click in the name field gives it the keys; "Create Project" makes the project
        // with the name typed.
        const auto nameFieldArea = gridRow (0, 0, 8).withTrimmedLeft (100);
        const auto nameField = nameFieldArea.getCentre() + box.getPosition();
        ASSERT_TRUE (clickAt (d, nameField));
        ASSERT_TRUE (waitForInputFocus (x, question, 5000)) << "the dialog did not take the keyboard";
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "First Song" }));
        juce::Image named;
        EXPECT_TRUE (waitFor ([&] { named = x.grabScreen (box); return countPixelsChanged (dialogShot, named, nameFieldArea) > 30; }, 5000))
            << "the name field shows no typed name";
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); }, named)) << "the named dialog";
        saveScreenshot (named, juce::String ("projects new project named ") + scheme);
        const auto createAt = createProject.getCentre() + box.getPosition();
        ASSERT_TRUE (clickAt (d, createAt));

        // The project is made in the documents folder, with its first edit.
        const auto projectFile = home.home.getChildFile ("Documents/Quorvelle Projects/First Song/First Song.quorvelle");
        ASSERT_TRUE (waitFor ([&] { return projectFile.existsAsFile(); }, 10000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("New Project") == 0; }, 5000));

        // The offer has gone; the tree shows the project and the panel below its buttons,
        // the "Create a New Edit" button among them.
        const auto newEdit = geometry.propertyRow (22, 1, 10);
        EXPECT_TRUE (waitFor ([&] { return countInk (x.grabScreen (screenArea), newEdit, getSchemeColour (scheme, "containerBackground")) > 200; },
                              10000))
            << "no project panel shown";
        ASSERT_TRUE (app.waitUntilSteady (shot)) << "the project made";
        saveScreenshot (shot, juce::String ("projects project made ") + scheme);
        // The media list of the new project takes the offer's place: of the button's ink,
        // at most a few pixels are still where they were.
        int buttonInk = 0, stillThere = 0;

        for (int py = geometry.createButton.getY(); py < geometry.createButton.getBottom(); ++py)
            for (int px = geometry.createButton.getX(); px < geometry.createButton.getRight(); ++px)
                if (countInk (offerShot, { px, py, 1, 1 }, background) > 0)
                {
                    ++buttonInk;

                    if (shot.getPixelAt (px, py) == offerShot.getPixelAt (px, py))
                        ++stillThere;
                }

        EXPECT_LT (stillThere * 4, buttonInk) << "the first-project offer is still shown";
        EXPECT_GT (countInk (shot, geometry.tree.withHeight (80), getSchemeColour (scheme, "containerBackground")), 200);

        EXPECT_GT (countInk (shot, newEdit, getSchemeColour (scheme, "containerBackground")), 200)
            << "no \"Create a New Edit\" button in the project's panel";

        // "Create Archive..." opens the archive dialog; its "Create Archive" button packs
        // the project, with its first edit, into the project's folder for archives.
        ASSERT_TRUE (click (geometry.propertyRow (22, 0, 10).getCentre()));
        unsigned long archiveDialog = 0;
        ASSERT_TRUE (waitFor ([&] { return (archiveDialog = x.findViewableWindow ("Create Archive")) != 0; }, 10000))
            << home.getLogFile().loadFileAsString();
        const auto archiveBox = x.getScreenBounds (archiveDialog);
        juce::Image archiveShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (archiveBox); }, archiveShot)) << "the archive dialog";
        saveScreenshot (archiveShot, juce::String ("projects create archive dialog ") + scheme);
        const juce::Rectangle<int> createArchive (archiveBox.getWidth() / 2 + 1, archiveBox.getHeight() - 29, archiveBox.getWidth() / 2 - 1, 29);
        EXPECT_GT (countInk (archiveShot, createArchive.reduced (4), dialogBackground), 100) << "no \"Create Archive\" button";

        const auto createArchiveAt = createArchive.getCentre() + archiveBox.getPosition();
        ASSERT_TRUE (clickAt (d, createArchiveAt));

        const auto archiveFile = projectFile.getSiblingFile ("Archived/First Song Archive 1.qvlarch");
        juce::StringArray archived;
        EXPECT_TRUE (waitFor ([&]
        {
            quorvelle_engine::ArchiveFile archive (archiveFile);
            archive.readIndex();
            archived.clear();

            for (int i = 0; archive.isValid() && i < archive.getNumFiles(); ++i)
                archived.add (archive.getEntry (i)->storedName);

            return archived.joinIntoString ("|").contains (".quorvelleedit") && x.findViewableWindow ("Create Archive") == 0;
        }, 20000)) << archived.joinIntoString (", ") << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (archived.joinIntoString ("|").contains (".quorvelle|") || archived.joinIntoString ("|").endsWith (".quorvelle"))
            << archived.joinIntoString (", ");
        ASSERT_TRUE (app.waitUntilSteady()) << "the window after the archive dialog";

        // A new edit in it opens in a tab of its own, right of the two fixed tabs.
        const juce::Rectangle<int> thirdTab (200, MainWindow::menuBarHeight + 4, 200, 22);
        const auto tabBar = getSchemeColour (scheme, "tabBarBackground");
        const int tabInkBefore = countInk (shot, thirdTab, tabBar);

        ASSERT_TRUE (click (newEdit.getCentre()));
        const auto editFile = projectFile.getSiblingFile ("First Song Edit 2.quorvelleedit");
        ASSERT_TRUE (waitFor ([&] { return editFile.existsAsFile(); }, 10000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (waitFor ([&] { return countInk (x.grabScreen (screenArea), thirdTab, tabBar) > tabInkBefore + 150; }, 20000))
            << "no tab opened for the new edit";
        juce::Image editOpen;
        ASSERT_TRUE (app.waitUntilSteady (editOpen, 10000)) << "the new edit's tab";
        saveScreenshot (editOpen, juce::String ("projects new edit open ") + scheme);

        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty()) << home.getLogFile().loadFileAsString();
    }
}

TEST_F (ProjectTabScreenTest, FilesNamedOnTheCommandLineThatCannotBeOpenedSaySoOnScreen)
{
    auto& x = *session.x;
    const auto d = session.server.displayName;

    // A damaged project file, an edit whose project is nowhere, and a file of another kind.
    const auto damaged = temp.folder.getChildFile ("Broken/Broken.quorvelle");
    damaged.getParentDirectory().createDirectory();
    ASSERT_TRUE (damaged.replaceWithText ("this is no project at all"));
    const auto stray = temp.folder.getChildFile ("Stray/stray.quorvelleedit");
    stray.getParentDirectory().createDirectory();
    ASSERT_TRUE (stray.replaceWithText ("<EDIT/>"));
    const auto notes = temp.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("notes"));

    const AppHome home (temp.folder.getChildFile ("Home"));
    ASSERT_TRUE (prepareJackHome (home, false, stray));

    ApplicationOnScreen app (session);
    ASSERT_TRUE (app.startAsOpened (home, { damaged.getFullPathName().toStdString(), stray.getFullPathName().toStdString(),
                                            notes.getFullPathName().toStdString() }));

    // First the edit says why it does not open, then one box lists the other two files.
    struct Expected { const char* title; const char* shot; };

    for (auto& e : { Expected { "Can't open the edit", "projects command line edit" },
                     Expected { "Can't open some of the files", "projects command line files" } })
    {
        unsigned long box = 0;
        ASSERT_TRUE (waitFor ([&] { return (box = x.findViewableWindow (e.title)) != 0; }, 15000))
            << e.title << "\n" << home.getLogFile().loadFileAsString();
        const auto area = x.getScreenBounds (box);
        juce::Image shot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, shot)) << e.title;
        saveScreenshot (shot, e.shot);

        // The box holds lines of text: much ink over its background.
        EXPECT_GT (countPixelsUnlike (shot, shot.getBounds().reduced (20), shot.getPixelAt (area.getWidth() - 5, 5), 60), 500) << e.title;

        ASSERT_TRUE (clickAt (d, { area.getCentreX(), area.getY() + 10 }));
        ASSERT_TRUE (waitForInputFocus (x, box, 5000)) << e.title << " did not take the keyboard";
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow (e.title) == 0; }, 5000)) << e.title;
    }

    // The application goes on, with no project listed from the damaged file.
    EXPECT_NE (x.findViewableWindow ("Quorvelle"), 0u);
    ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();

    const auto log = home.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("*** ERROR: The project file cannot be opened: " + damaged.getFullPathName())) << log;
    EXPECT_TRUE (log.contains ("*** ERROR: The edit file belongs to no project that can be opened: " + stray.getFullPathName())) << log;
    EXPECT_TRUE (damaged.existsAsFile());
}
