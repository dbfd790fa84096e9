// The real application under Xvfb: the Save button's menu, chosen with the keys, opens
// the template box; a name typed into it and Return write the template into the
// preferences folder's "Templates", where it is an archive of the edit; in both schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../render/quorvelle_RenderDialogDriver.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class EditTabMenusScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" with an edit of two empty tracks. */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder);

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            auto edit = written.createEdit (setup);

            return written.write (std::move (edit));
        }
    };
}

TEST_F (EditTabMenusScreenTest, SaveAsTemplateFromTheSaveMenuWritesTheTypedTemplate)
{
    const auto editFile = createEdit();

    ColourSchemeRuns runs;
    runs.name = "edit tab menus";
    runs.warmUpRuns = 0;
    runs.screen = "1600x1000x24";
    runs.size = { 1280, 800 };

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto* scheme = run.scheme;
        const auto& home = run.home;
        const auto templates = home.home.getChildFile (".config/Quorvelle/Templates");
        const auto templateFile = templates.getChildFile ("Screen Band.qvlarch");
        const auto screenArea = x.getScreenBounds (run.app.window);

        const auto saveButton = findCommandListButton (screenArea, 0, 2);
        const auto container = getSchemeColour (scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (saveButton), saveButton.withZeroOrigin(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();

        // The third item of the Save menu: "Save edit as template...".
        unsigned long box = 0;

        for (int attempt = 0; attempt < 3 && box == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, d, saveButton.getCentre(), { "Down", "Down", "Down", "Return" }))
                waitFor ([&] { return (box = x.findViewableWindow ("New project template")) != 0; }, 10000);

        ASSERT_NE (box, 0u) << home.getLogFile().loadFileAsString();
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (box); return area.getWidth() > 300; }, 10000));

        // A box just shown holds the picture beneath it until its first paint: it has drawn
        // once its right margin is its fill from below the title to above the buttons and
        // its title band carries ink on that fill.
        juce::Image shot;
        const auto boxDrawn = [&]
        {
            shot = x.grabScreen (area);

            for (int y = 60; y < area.getHeight() - 50; ++y)
                if (! coloursMatch (shot.getPixelAt (area.getWidth() - 6, y), container))
                    return false;

            return countPixelsUnlike (shot, { 0, 0, area.getWidth(), 60 }, container, 60) > 100;
        };

        EXPECT_TRUE (waitFor (boxDrawn, 10000)) << "the box is not drawn in its fill";
        saveScreenshot (shot, juce::String ("template box in the application ") + scheme);

        // Its ink: the title, the message and the preset name on the box's fill.
        const auto fill = shot.getPixelAt (area.getWidth() - 6, area.getHeight() / 2);
        EXPECT_GT (countPixelsUnlike (shot, { 0, 0, area.getWidth(), 60 }, fill, 60), 100) << "no title or message";

        // The name field has the focus with the item's name: replaced by the typed one.
        ASSERT_TRUE (runXdotool (d, { "key", "ctrl+a" }));
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Screen Band" }));
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));

        // The box closes first; the archive is complete once its index reads.
        const auto archiveReads = [&]
        {
            quorvelle_engine::ArchiveFile a (templateFile);
            a.readIndex();
            return a.isValid();
        };

        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("New project template") == 0 && archiveReads(); }, 20000))
            << templates.findChildFiles (juce::File::findFiles, false).size() << " files\n"
            << home.getLogFile().loadFileAsString().getLastCharacters (2000);

        quorvelle_engine::ArchiveFile archive (templateFile);
        archive.readIndex();
        ASSERT_TRUE (archive.isValid());
        juce::StringArray names;

        for (int i = 0; i < archive.getNumFiles(); ++i)
            names.add (archive.getEntry (i)->storedName);

        EXPECT_TRUE (names.joinIntoString ("|").contains (editFile.getFileName())) << names.joinIntoString (", ");
        EXPECT_TRUE (names.joinIntoString ("|").contains (".quorvelle")) << names.joinIntoString (", ");
        EXPECT_EQ (templates.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1) << "nothing left beside it";

        EXPECT_TRUE (run.app.quit (15000));
    });
}
