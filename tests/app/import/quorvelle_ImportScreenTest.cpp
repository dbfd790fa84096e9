// The real application on an X display of the test's own, opened on a project: the
// project's menu in the projects tree, the import menu and the folder chooser, driven by
// real X input, import a folder of WAV files into the project, in both colour schemes.

#include "quorvelle_ImportScreenSupport.h"

#include <import/Import.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ImportScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs", closed again, and a folder of three WAV files beside it. */
        juce::File createProject()
        {
            const auto file = createClosedSongsProject (temp.folder);

            session = temp.folder.getChildFile ("Session");
            session.createDirectory();

            for (int i = 0; i < 3; ++i)
                quorvelle_test::getGeneratedWaveFile (i, { 44100.0, 16, 2.0 })
                    .copyFileTo (session.getChildFile ("Take " + juce::String (i + 1) + ".wav"));

            return file;
        }

        /** The wave items of the project file as the application saved it. */
        juce::StringArray savedWaveItems (const juce::File& projectFile)
        {
            juce::StringArray names;
            Project p (projectFile);
            juce::Array<ProjectItemID> ids;
            p.getAllProjectItemIDs (ids);

            for (auto id : ids)
                if (auto item = p.getProjectItemForID (id); item != nullptr && item->isWave())
                    names.add (item->getName() + " " + item->getFileText());

            names.sort (false);
            return names;
        }

        juce::File session;
    };
}

TEST_F (ImportScreenTest, AFolderOfWavesIsImportedThroughTheProjectMenu)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto projectFile = createProject();

    // Importing plays nothing: a display of its own is all the application needs.
    JackScreenSession screen;
    ASSERT_TRUE (screen.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
    auto& x = *screen.x;
    const auto d = screen.server.displayName;
    const auto str = [] (int v) { return std::to_string (v); };

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        juce::StringPairArray settings;
        settings.set ("lowContrastUI", light ? "1" : "0");
        settings.set (Import::importModeSetting, "2");   // never copy: no copy question
        ASSERT_TRUE (storeUserSettings (home, settings));

        juce::StringPairArray properties;
        properties.set ("lastpath_importFile", session.getFullPathName());
        storeApplicationProperties (home.getPropertiesFile(), properties);

        ApplicationOnScreen app (screen);
        ASSERT_TRUE (app.start (home, { projectFile.getFullPathName().toStdString() }, { 1280, 800 }));
        const auto area = app.getArea();
        const auto shot = [&] (const char* step) { saveScreenshot (x.grabScreen (area), juce::String ("import ") + step + " " + scheme); };
        shot ("start");

        // The project's node in the tree, below "Active Projects".
        const juce::Point<int> songs (area.getX() + 82, area.getY() + 96);
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (songs.x), str (songs.y) }));

        // A click opens a menu: a new window of more than a line's height. A menu's rows are
        // 22 pixels high.
        const auto clickForMenu = [&] (std::function<bool()> clicker) { return openMenuWith (x, clicker); };
        const auto menuRow = [&] (unsigned long menu, int row) { return getMenuRowCentre (x, menu, row); };

        // What the screen showed when something did not come: a picture of its own for the
        // process (test processes run side by side) and the windows.
        const auto describeFailure = [&] (const char* what)
        {
            shot ((juce::String (what) + " " + juce::String (getpid())).toRawUTF8());
            return describeWindows (x, app.window);
        };

        const auto projectMenu = clickForMenu ([&] { return runXdotool (d, { "click", "3" }); });
        ASSERT_NE (projectMenu, 0u) << "no menu for the project; " << describeFailure ("without the project menu");
        shot ("project menu");

        // Its first entry opens the import menu, whose second entry imports a folder.
        const auto importMenu = clickForMenu ([&] { return clickAt (d, menuRow (projectMenu, 0)); });
        ASSERT_NE (importMenu, 0u) << "no import menu; " << describeFailure ("without the import menu");
        shot ("import menu");
        ASSERT_TRUE (clickAt (d, menuRow (importMenu, 1)));

        // The folder chooser opens at the folder last used, which is the one to import; its
        // files are listed once it has read the folder.
        unsigned long chooser = 0;

        if (! waitFor ([&] { chooser = x.findViewableWindow ("Directory in which to look for material"); return chooser != 0; }, 10000))
        {
            FAIL() << "no folder chooser; " << describeFailure ("without the chooser") << "\n" << home.getLogFile().loadFileAsString();
        }
        juce::Image chooserShot, previousChooserShot;
        waitFor ([&]
        {
            previousChooserShot = std::exchange (chooserShot, x.grabScreen (x.getScreenBounds (chooser)));
            return previousChooserShot.isValid() && previousChooserShot.getBounds() == chooserShot.getBounds()
                    && meanPixelDifference (previousChooserShot, chooserShot, chooserShot.getBounds()) == 0.0;
        }, 10000);
        saveScreenshot (chooserShot, juce::String ("import folder chooser ") + scheme);
        // Return chooses the folder.
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        EXPECT_TRUE (waitForWindowGone (x, chooser, 10000)) << "the folder chooser stayed; " << describeFailure ("with the chooser staying");

        // The project saves itself shortly after its items change.
        const juce::StringArray expected { "Take 1 " + session.getChildFile ("Take 1.wav").getFullPathName(),
                                           "Take 2 " + session.getChildFile ("Take 2.wav").getFullPathName(),
                                           "Take 3 " + session.getChildFile ("Take 3.wav").getFullPathName() };
        EXPECT_TRUE (waitFor ([&] { return savedWaveItems (projectFile) == expected; }, 15000))
            << savedWaveItems (projectFile).joinIntoString ("\n");
        juce::Thread::sleep (500);
        shot ("done");

        EXPECT_TRUE (app.quit (15000));
    }
}
