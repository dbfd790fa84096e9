// The real application under Xvfb, driven with real X input: Import > "Import an audio or
// MIDI file..." opens the chooser of several files; a path typed into its "file:" box
// shows there and enables Open, and Open imports the file as a clip of the edit, which the
// edit saved with ctrl+S holds; in both colour schemes. The chooser opens again where the
// last imported file came from, with that file named in its box, and its selected row is
// drawn readably, text well apart from the band behind it; so is the folder it shows, in
// its path box above the list.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_EditScreenWaits.h"
#include "../render/quorvelle_RenderDialogDriver.h"
#include "../../quorvelle_XGestures.h"

#include <ui/widgets/OpenFilesChooser.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

#include <X11/keysym.h>
#include <map>

using namespace quorvelle_app_test;

namespace
{
    class OpenFilesChooserScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of two empty audio tracks, the view from 0 to 40 s, and a
            four-second wave file "Typed Take.wav" in the project's folder.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            const auto editFile = writeProjectEdit (temp.folder, setup, [] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                setAudioTrackRowHeights (edit, 60.0);
            });

            waveFile = editFile.getParentDirectory().getChildFile ("Typed Take.wav");
            EXPECT_TRUE (quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 4.0 }).copyFileTo (waveFile));
            return editFile;
        }

        juce::File waveFile;
    };

    /** Where the "file:" box and the Open button lie in a chooser window of that size, laid
        out here as the application lays its chooser out (the window's content sits inside
        a one-pixel border).
    */
    struct ChooserGeometry
    {
        juce::Rectangle<int> fileBox, openButton, fileList, pathBox;
    };

    namespace OpenFilesChooserScreenTestHelpers
    {
        /** How far apart in brightness (0 to 255) the text of a row is from the band of
            the row: the band is the row's commonest colour, the text the pixels farthest
            from it.
        */
        int rowTextContrast (const juce::Image& shot, juce::Rectangle<int> row)
        {
            std::map<juce::uint32, int> counts;

            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                    ++counts[shot.getPixelAt (x, y).getARGB()];

            juce::uint32 band = 0;
            int most = -1;

            for (auto& c : counts)
                if (c.second > most)
                    std::tie (band, most) = std::tie (c.first, c.second);

            const auto brightness = [] (juce::Colour c) { return (c.getRed() * 299 + c.getGreen() * 587 + c.getBlue() * 114) / 1000; };
            const int bandBrightness = brightness (juce::Colour (band));
            int farthest = 0;

            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                    farthest = std::max (farthest, std::abs (brightness (shot.getPixelAt (x, y)) - bandBrightness));

            return farthest;
        }

        /** How many pixels of the area stand well apart in brightness (more than 90 of
            255) from its commonest colour: the strokes of text that can be read on it.
        */
        int countLegiblePixels (const juce::Image& shot, juce::Rectangle<int> area)
        {
            std::map<juce::uint32, int> counts;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ++counts[shot.getPixelAt (x, y).getARGB()];

            juce::uint32 band = 0;
            int most = -1;

            for (auto& c : counts)
                if (c.second > most)
                    std::tie (band, most) = std::tie (c.first, c.second);

            const auto brightness = [] (juce::Colour c) { return (c.getRed() * 299 + c.getGreen() * 587 + c.getBlue() * 114) / 1000; };
            const int bandBrightness = brightness (juce::Colour (band));
            int legible = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    legible += std::abs (brightness (shot.getPixelAt (x, y)) - bandBrightness) > 90 ? 1 : 0;

            return legible;
        }
    }

    ChooserGeometry measureChooser (juce::Point<int> windowSize)
    {
        OpenFilesChooser chooser ("Select a file to import", {}, "*.wav", true);
        chooser.setSize (windowSize.x - 2, windowSize.y - 2);

        ChooserGeometry g;
        g.fileBox = chooser.getLocalArea (chooser.getFileBox(), chooser.getFileBox()->getLocalBounds()).translated (1, 1);
        g.openButton = chooser.getOpenButton().getBounds().translated (1, 1);

        if (auto* list = dynamic_cast<juce::Component*> (chooser.getBrowser().getDisplayComponent()))
            g.fileList = chooser.getLocalArea (list, list->getLocalBounds()).translated (1, 1);

        for (auto* child : chooser.getBrowser().getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                g.pathBox = chooser.getLocalArea (box, box->getLocalBounds()).translated (1, 1);

        return g;
    }
}

TEST_F (OpenFilesChooserScreenTest, APathTypedIntoTheImportChoosersFileBoxEnablesOpenAndImportsTheFile)
{
    const auto editFile = createEdit();
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "import chooser typed path";
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.userSettings.set ("AutoTempoDetect", "2");     // the import keeps its tempo, unasked

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto screenArea = x.getScreenBounds (run.app.window);
        const auto importButton = findCommandListButton (screenArea, 0, 3);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        const bool shown = waitFor ([&] { return countPixelsUnlike (x.grabScreen (importButton), importButton.withZeroOrigin(), container, 40) > 30; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();

        // The Import menu's first item.
        const juce::String title ("Select a file to import");
        unsigned long chooser = 0;

        for (int attempt = 0; attempt < 3 && chooser == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, d, importButton.getCentre(), { "Down", "Return" }))
                waitFor ([&] { return (chooser = x.findViewableWindow (title)) != 0; }, 10000);

        ASSERT_NE (chooser, 0u) << describeWindows (x, run.app.window);
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (chooser); return area.getWidth() > 300; }, 10000)) << describeWindows (x, chooser);
        juce::Image before;
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, before)) << "the chooser kept changing";
        saveScreenshot (before, run.name + " open");

        const auto geometry = measureChooser (area.getBottomRight() - area.getPosition());
        const auto boxOnScreen = geometry.fileBox + area.getPosition();
        const auto openOnScreen = geometry.openButton + area.getPosition();

        // Typed into the "file:" box: the path shows there and Open lights up.
        const auto boxBefore = x.grabScreen (boxOnScreen), openBefore = x.grabScreen (openOnScreen);
        ASSERT_TRUE (clickAt (d, boxOnScreen.getCentre()));
        ASSERT_TRUE (waitForInputFocus (x, chooser, 5000)) << "the click did not give the chooser the keyboard";
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "20", waveFile.getFullPathName().toStdString() }));

        juce::Image typed;
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (boxBefore, x.grabScreen (boxOnScreen), boxBefore.getBounds()) > 100; }, 5000))
            << "nothing typed shows in the file box";
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (openBefore, x.grabScreen (openOnScreen), openBefore.getBounds()) > 20; }, 5000))
            << "Open did not light up for a typed path of a file";
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, typed));
        saveScreenshot (typed, run.name + " typed");

        // Open imports it: the chooser goes, and the saved edit holds a clip of the file.
        ASSERT_TRUE (clickAt (d, openOnScreen.getCentre()));
        ASSERT_TRUE (waitForWindowGone (x, chooser, 10000)) << "Open left the chooser";
        juce::Image imported;
        ASSERT_TRUE (run.app.waitUntilSteady (imported));
        saveScreenshot (imported, run.name + " imported");

        ASSERT_TRUE (saveWithCtrlS (d, run.editFile)) << run.log();
        const auto sources = readSavedClipAttribute (run.editFile, "name");
        juce::StringArray names;

        for (auto& track : sources)
            names.addArray (track);

        EXPECT_TRUE (names.contains ("Typed Take")) << names.joinIntoString (", ");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (OpenFilesChooserScreenTest, TheImportChooserStartsAtTheLastImportedFileAndDrawsItsSelectedRowReadably)
{
    using namespace OpenFilesChooserScreenTestHelpers;
    const auto editFile = createEdit();
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    // A file of a folder outside the project.
    const auto elsewhere = temp.folder.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto farFile = elsewhere.getChildFile ("Far Take.wav");
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }).copyFileTo (farFile));

    ColourSchemeRuns runs;
    runs.name = "import chooser last place";
    runs.warmUpRuns = 0;
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.userSettings.set ("AutoTempoDetect", "2");     // the import keeps its tempo, unasked
    runs.userSettings.set ("ProjectImportMode", "2");   // files stay where they are, unasked

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto screenArea = x.getScreenBounds (run.app.window);
        const auto importButton = findCommandListButton (screenArea, 0, 3);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (importButton), importButton.withZeroOrigin(), container, 40) > 30; },
                              run.settleTimeoutMs())) << run.log();

        const juce::String title ("Select a file to import");
        const auto openChooser = [&] (juce::Rectangle<int>& area) -> unsigned long
        {
            unsigned long chooser = 0;

            for (int attempt = 0; attempt < 3 && chooser == 0; ++attempt)
                if (chooseFromMenuWithKeys (x, d, importButton.getCentre(), { "Down", "Return" }))
                    waitFor ([&] { return (chooser = x.findViewableWindow (title)) != 0; }, 10000);

            EXPECT_NE (chooser, 0u) << describeWindows (x, run.app.window);

            if (chooser != 0)
                EXPECT_TRUE (waitFor ([&] { area = x.getScreenBounds (chooser); return area.getWidth() > 300; }, 10000));

            return chooser;
        };

        // The far file, its path typed into the first chooser's box, and opened.
        juce::Rectangle<int> area;
        auto chooser = openChooser (area);
        ASSERT_NE (chooser, 0u);
        auto geometry = measureChooser (area.getBottomRight() - area.getPosition());
        ASSERT_TRUE (clickAt (d, (geometry.fileBox + area.getPosition()).getCentre()));
        ASSERT_TRUE (waitForInputFocus (x, chooser, 5000));
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "20", farFile.getFullPathName().toStdString() }));
        ASSERT_TRUE (sendKeyUntilWindowGone (x, chooser, XK_Return)) << "Open left the chooser";
        ASSERT_TRUE (run.app.waitUntilSteady());

        // Opened again, the chooser stands in that folder with the file in its box: Open
        // (Return) at once imports it a second time.
        chooser = openChooser (area);
        ASSERT_NE (chooser, 0u);
        juce::Image again;
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, again));
        saveScreenshot (again, run.name + " again");
        ASSERT_TRUE (waitForInputFocus (x, chooser, 5000));
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));

        if (! waitForWindowGone (x, chooser, 5000))
        {
            ADD_FAILURE() << "the chooser did not start at the file imported last";
            ASSERT_TRUE (sendKeyUntilWindowGone (x, chooser, XK_Escape));
        }

        ASSERT_TRUE (run.app.waitUntilSteady());
        ASSERT_TRUE (saveWithCtrlS (d, run.editFile)) << run.log();
        int farClips = 0;

        for (auto& track : readSavedClipAttribute (run.editFile, "name"))
            for (auto& clipName : track)
                farClips += clipName == "Far Take" ? 1 : 0;

        EXPECT_EQ (farClips, 2);

        // A third time, its first row clicked: the selected row's name stands out from its band.
        chooser = openChooser (area);
        ASSERT_NE (chooser, 0u);
        geometry = measureChooser (area.getBottomRight() - area.getPosition());
        const auto list = geometry.fileList + area.getPosition();
        ASSERT_FALSE (list.isEmpty());
        ASSERT_TRUE (clickAt (d, { list.getX() + 60, list.getY() + 10 }));
        juce::Image selected;
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, selected));
        saveScreenshot (selected, run.name + " selected row");
        const juce::Rectangle<int> row (geometry.fileList.getX() + 34, geometry.fileList.getY() + 2, 200, 18);
        EXPECT_GT (rowTextContrast (selected, row), 110) << "the selected row's text is hard to read on its band";
        ASSERT_TRUE (sendKeyUntilWindowGone (x, chooser, XK_Escape));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (OpenFilesChooserScreenTest, TheImportChoosersFolderPathIsDrawnReadablyOnItsBox)
{
    using namespace OpenFilesChooserScreenTestHelpers;
    const auto editFile = createEdit();

    ColourSchemeRuns runs;
    runs.name = "import chooser path box";
    runs.warmUpRuns = 0;
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto screenArea = x.getScreenBounds (run.app.window);
        const auto importButton = findCommandListButton (screenArea, 0, 3);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (importButton), importButton.withZeroOrigin(), container, 40) > 30; },
                              run.settleTimeoutMs())) << run.log();

        const juce::String title ("Select a file to import");
        unsigned long chooser = 0;

        for (int attempt = 0; attempt < 3 && chooser == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, d, importButton.getCentre(), { "Down", "Return" }))
                waitFor ([&] { return (chooser = x.findViewableWindow (title)) != 0; }, 10000);

        ASSERT_NE (chooser, 0u) << describeWindows (x, run.app.window);
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (chooser); return area.getWidth() > 300; }, 10000));
        juce::Image shot;
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, shot));
        saveScreenshot (shot, run.name);

        // The project's folder, named in the path box: its text well apart from the box.
        // The box is narrower in the application, whose chooser gives the right third of
        // its width to the file's preview: the start of the path, at its left, is looked at.
        const auto geometry = measureChooser (area.getBottomRight() - area.getPosition());
        ASSERT_FALSE (geometry.pathBox.isEmpty());
        const auto text = geometry.pathBox.reduced (5, 3).withWidth (150);
        EXPECT_GT (countLegiblePixels (shot, text), 60) << "the folder's path is hard to read on its box in " << text.toString();
        ASSERT_TRUE (sendKeyUntilWindowGone (x, chooser, XK_Escape));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
