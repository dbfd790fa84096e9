// The real application under Xvfb: the projects screen's "Create a new project..." opens
// the "New Project" dialog, the template row's menu picks a template with the keys, and
// "Create Project" makes the project from it.

#include "../../quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>

#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

using namespace quorvelle_app_test;

namespace
{
    class NewProjectDialogScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            ASSERT_TRUE (session.start (temp.folder, "1400x1000x24"));
        }

        /** A template archive of a project with a recording in it, in the home's
            templates folder.
        */
        void writeTemplate (const AppHome& home, const juce::String& name)
        {
            const auto source = temp.folder.getChildFile ("template/" + name);
            const auto projectFile = source.getChildFile (name + ".quorvelle");
            ASSERT_TRUE (source.createDirectory());
            ASSERT_TRUE (projectFile.create());

            {
                quorvelle_engine::Project::Ptr p (new quorvelle_engine::Project (projectFile));
                p->createNewProjectId();
                p->setProjectProperty ("name", name);
                ASSERT_TRUE (p->save());
            }

            ASSERT_TRUE (source.getChildFile ("Recorded/take.txt").create());
            ASSERT_TRUE (source.getChildFile ("Recorded/take.txt").replaceWithText ("from " + name));

            const auto templates = home.home.getChildFile (".config/Quorvelle/Templates");
            ASSERT_TRUE (templates.createDirectory());
            quorvelle_engine::ArchiveFile archive (templates.getChildFile (name + ".qvlarch"));

            for (auto& f : source.findChildFiles (juce::File::findFiles, true))
                ASSERT_TRUE (archive.addFile (f, f.getRelativePathFrom (source), 1));
        }

        JackScreenSession session;
    };

    int inkIn (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour background)
    {
        return countPixelsUnlike (shot, area, background, 40);
    }
}

TEST_F (NewProjectDialogScreenTest, AProjectIsMadeFromATemplatePickedInTheDialog)
{
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const AppHome home (temp.folder.getChildFile ("Home"));
    ASSERT_TRUE (prepareJackHome (home, false, home.home.getChildFile ("none.quorvelleedit")));
    writeTemplate (home, "Band");

    ApplicationOnScreen app (session);
    ASSERT_TRUE (app.start (home, {}, { 1200, 800 }));
    ASSERT_TRUE (app.waitUntilSteady()) << "the first start";

    const auto screenArea = x.getScreenBounds (app.window);

    // The first-project offer's button, as the Projects tab lays it out.
    const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    auto area = juce::Rectangle<int> (0, top, screenArea.getWidth(), screenArea.getHeight() - top).reduced (ProjectTab::margin);
    area.removeFromBottom (ProjectTab::getPropertiesHeight (area.getHeight()) + ProjectTab::gap);
    area.removeFromLeft (ProjectTab::getTreeColumnWidth (area.getWidth()) + ProjectTab::gap);
    const int band = std::min (110, area.getHeight() - 40);
    const juce::Rectangle<int> createButton (area.getX() + (area.getWidth() - 240) / 2, area.getY() + 20 + band + 10, 240, 28);

    ASSERT_TRUE (clickAt (d, createButton.getCentre() + screenArea.getPosition()));
    unsigned long dialog = 0;
    ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("New Project")) != 0; }, 10000))
        << home.getLogFile().loadFileAsString();
    const auto box = x.getScreenBounds (dialog);
    ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); })) << "the New Project dialog";
    const auto gridRow = [&] (int row) { return juce::Rectangle<int> (6, 4 + row * 24, 480, 24) + box.getPosition(); };

    // The template row's menu offers "<none>" and the template; the keys pick the second.
    // Keys go only to the menu once it shows (sent before it, they reach the dialogue).
    const auto windowsBefore = x.listViewableWindows();
    ASSERT_TRUE (clickAt (d, gridRow (2).getCentre()));
    const auto menu = waitForMenuWindow (x, windowsBefore, 10000);
    ASSERT_NE (menu, 0u) << "the template menu did not open";
    // Until the menu's first look at where the pointer is, it lets that pick the item
    // under the pointer over any the keys chose: the keys wait for it.
    juce::Thread::sleep (400);
    saveScreenshot (x.grabScreen (box.withHeight (box.getHeight() + 80)), "new project template menu");
    ASSERT_TRUE (runXdotool (d, { "key", "Down" }));
    ASSERT_TRUE (runXdotool (d, { "key", "Down" }));
    ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
    ASSERT_TRUE (waitForWindowGone (x, menu, 5000)) << "the template menu stayed";

    // A click in the name field gives it the keys once the dialog has the keyboard.
    const auto unnamed = x.grabScreen (box);
    const auto nameField = (gridRow (0).withTrimmedLeft (100) - box.getPosition());
    ASSERT_TRUE (clickAt (d, gridRow (0).withTrimmedLeft (100).getCentre()));
    ASSERT_TRUE (waitForInputFocus (x, dialog, 5000)) << "the dialog did not take the keyboard";
    ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Gig Night" }));
    juce::Image filled;
    EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (unnamed, x.grabScreen (box), nameField) > 30; }, 5000))
        << "the name field shows no typed name";
    ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); }, filled)) << "the filled dialog";
    saveScreenshot (filled, "new project from template");

    // The delete button is live while there is a template to delete.
    const auto background = juce::Colours::white.overlaidWith (getSchemeColour ("Default", "containerBackground"));
    EXPECT_GT (inkIn (filled, juce::Rectangle<int> (6 + 240, 4 + 72, 240, 24).reduced (3), background), 100);

    ASSERT_TRUE (clickAt (d, { box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15 }));

    const auto projectFolder = home.home.getChildFile ("Documents/Quorvelle Projects/Gig Night");
    ASSERT_TRUE (waitFor ([&] { return projectFolder.getChildFile ("Recorded/take.txt").existsAsFile(); }, 10000))
        << home.getLogFile().loadFileAsString();
    EXPECT_EQ (projectFolder.getChildFile ("Recorded/take.txt").loadFileAsString(), "from Band");
    EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("New Project") == 0; }, 5000));
    EXPECT_TRUE (home.home.getChildFile (".config/Quorvelle/Templates/Band.qvlarch").existsAsFile());

    ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
    EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty()) << home.getLogFile().loadFileAsString();
}
