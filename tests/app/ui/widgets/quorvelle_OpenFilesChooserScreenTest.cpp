// The real application under Xvfb, driven with real X input: Import > "Import an audio or
// MIDI file..." opens the chooser of several files; a path typed into its "file:" box
// shows there and enables Open, and Open imports the file as a clip of the edit, which the
// edit saved with ctrl+S holds; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_EditScreenWaits.h"
#include "../render/quorvelle_RenderDialogDriver.h"

#include <ui/widgets/OpenFilesChooser.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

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
        juce::Rectangle<int> fileBox, openButton;
    };

    ChooserGeometry measureChooser (juce::Point<int> windowSize)
    {
        OpenFilesChooser chooser ("Import an audio or MIDI file", {}, "*.wav", true);
        chooser.setSize (windowSize.x - 2, windowSize.y - 2);

        ChooserGeometry g;
        g.fileBox = chooser.getLocalArea (chooser.getFileBox(), chooser.getFileBox()->getLocalBounds()).translated (1, 1);
        g.openButton = chooser.getOpenButton().getBounds().translated (1, 1);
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
        const juce::String title ("Import an audio or MIDI file");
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
