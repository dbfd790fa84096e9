// The media list in the real application under Xvfb: a project listed in the
// application's project list is chosen in the Projects tab's tree with the mouse, its
// items show in the media list's panels, and the play button of an edit's preview strip
// plays the preview through the JACK server's output. In both colour schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_JackTestSupport.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>


using namespace quorvelle_app_test;

namespace
{
    /** An Ogg Vorbis file of a 440 Hz sine at half scale (an edit's preview render). */
    bool writeOggSine (const juce::File& f, double seconds)
    {
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> w (ogg.createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, 16, {}, 5));

        if (w == nullptr)
            return false;

        juce::AudioBuffer<float> b (2, (int) (seconds * 44100.0));

        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));

        return w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    bool writeMediaWave (const juce::File& f, double seconds)
    {
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, (int) (seconds * 44100.0));
        b.clear();
        return w != nullptr && w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    class MediaListScreenTest  : public AppTest
    {
    protected:
        struct Made
        {
            juce::String projectList;
            juce::String editItemFileName;
        };

        /** A project "Songs" with an edit, a recording and an export, listed in the
            project list of this process, whose stored form the application is given.
        */
        Made createProject (bool withSecondTake = false)
        {
            auto* manager = quorvelle_engine::ProjectManager::getInstance();
            manager->loadList();
            auto project = createListedProject (*manager, temp.folder.getChildFile ("Projects"), "Songs");
            auto folder = project->getProjectFolder();

            auto editFile = folder.getChildFile ("Song.quorvelleedit");
            editFile.replaceWithText ("<EDIT/>");
            auto edit = project->createNewItem (editFile, "edit", "Song", {}, 1, false);
            writeMediaWave (folder.getChildFile ("take.wav"), 2.0);
            project->createNewItem (folder.getChildFile ("take.wav"), "wave", "Vocal take", "First take", 2, false);

            if (withSecondTake)
            {
                writeMediaWave (folder.getChildFile ("bass.wav"), 1.0);
                project->createNewItem (folder.getChildFile ("bass.wav"), "wave", "Bass take", "Second take", 2, false);
            }

            writeMediaWave (folder.getChildFile ("mix.wav"), 3.0);
            project->createNewItem (folder.getChildFile ("mix.wav"), "wave", "Final mix", {}, 3, false);
            EXPECT_TRUE (project->save());
            manager->saveList();

            Made m;
            m.projectList = GlobalFunctions::getProperty ("projectList").toString();
            m.editItemFileName = "preview_" + edit->getID().toFileNameForm() + ".ogg";
            project = nullptr;
            manager->loadList();
            return m;
        }
    };
}

TEST_F (MediaListScreenTest, ChoosingAProjectListsItsItemsAndAnEditsPreviewStripPlaysIt)
{
    const auto missing = findMissingScreenTestTools();

    if (! missing.empty())
        GTEST_SKIP() << missing;

    ASSERT_TRUE (findApplication().existsAsFile());
    const auto made = createProject();
    ASSERT_TRUE (made.projectList.contains ("Songs.quorvelle"));

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const auto str = [] (int v) { return std::to_string (v); };

    LevelClient sink (quorvelle_engine::JackLibrary::get());
    ASSERT_TRUE (sink.active);

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        const auto tempFolder = home.home.getChildFile ("qvtemp");
        ASSERT_TRUE (writeOggSine (tempFolder.getChildFile ("previews").getChildFile (made.editItemFileName), 1.5));

        juce::StringPairArray props;
        props.set ("projectList", made.projectList);
        props.set ("tempDirectory", tempFolder.getFullPathName());
        ASSERT_TRUE (storeJackDeviceSetup (home.getPropertiesFile(), props));

        if (light)
        {
            ASSERT_TRUE (storeLightSchemeSetting (home));
        }

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto window = app.window;

        const auto screen = x.getScreenBounds (window);
        const auto origin = screen.getPosition();
        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area + origin); };
        const auto click = [&] (juce::Point<int> p) { return clickAt (d, origin + p); };

        const auto container = getSchemeColour (scheme, "containerBackground");
        // A picture is kept once the window holds still; the one taken while the preview
        // plays, as it is.
        const auto shot = [&] (const char* what, bool whenSteady = true)
        {
            juce::Image image = app.grab();

            if (whenSteady)
                EXPECT_TRUE (app.waitUntilSteady (image)) << what;

            saveScreenshot (image, juce::String ("media list ") + what + " " + scheme);
        };

        // The tree lists the project; the media list is empty until one is chosen.
        const juce::Rectangle<int> projectRow (40, 88, 120, 16), countArea (1080, 64, 90, 20);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (projectRow), { 0, 0, 120, 16 }, container, 60) > 20; }, 30000))
            << home.getLogFile().loadFileAsString();
        const auto emptyCount = grab (countArea);
        shot ("before");

        // Choose the project with the mouse, as a musician does.
        ASSERT_TRUE (click (projectRow.getCentre()));
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (countArea), { 0, 0, 90, 20 }, container, 60)
                                              != countPixelsUnlike (emptyCount, { 0, 0, 90, 20 }, container, 60); }, 10000))
            << "the media list did not show the project's items";
        shot ("chosen");

        // The Edits panel's first row is the edit, 60 pixels high with its preview strip
        // in the bottom 24; the Assets panel holds the recording, the Exports panel the mix.
        const juce::Rectangle<int> editsPanel (372, 106, 304, 456);
        const juce::Rectangle<int> editRow (editsPanel.getX() + 2, editsPanel.getY() + 22, editsPanel.getWidth() - 4, 60);
        EXPECT_GT (countPixelsUnlike (grab (editRow), { 0, 0, editRow.getWidth(), 36 }, container, 60), 40) << "no edit row text";
        EXPECT_GT (countPixelsUnlike (grab ({ 690, 128, 290, 18 }), { 0, 0, 290, 18 }, container, 60), 40) << "no recording row";
        EXPECT_GT (countPixelsUnlike (grab ({ 1002, 128, 260, 18 }), { 0, 0, 260, 18 }, container, 60), 40) << "no export row";

        // The engine's output goes to the test's meter.
        const auto enginePort = quorvelle_test::JackServer::findEnginePort ("out_1");
        ASSERT_TRUE (enginePort.isNotEmpty());
        ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (enginePort, "qvlisten:in"));
        // Silence is heard over a stretch of time: the meter listens for 300 ms.
        sink.peak.store (0.0f);
        juce::Thread::sleep (300);
        EXPECT_LT (sink.peak.load(), 0.01f) << "sound before the preview was started";

        // The edit's row starts 36 pixels into the Edits panel (its folder's indent) and
        // is 264 wide; its strip is inset by 2 and takes the bottom 24 pixels, with the
        // button in its middle: 2 + (260 - 24) / 2 + 1 + 11 from the row's left.
        const juce::Point<int> button (editsPanel.getX() + 36 + 2 + 119 + 11, editRow.getY() + 60 - 2 - 12);
        // Over the strip its play button shows; a click on it plays the edit's preview.
        const juce::Rectangle<int> buttonArea (button.x - 11, button.y - 11, 22, 22);
        const auto unhovered = grab (buttonArea);
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (origin.x + button.x - 60), str (origin.y + button.y) }));
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (origin.x + button.x), str (origin.y + button.y) }));
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (unhovered, grab (buttonArea), { 0, 0, 22, 22 }) > 10; }, 5000))
            << "no play button over the hovered strip";
        shot ("strip hovered");
        const auto playShape = grab (buttonArea);
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return sink.peak.load() > 0.2f; }, 10000))
            << "the preview made no sound: " << home.getLogFile().loadFileAsString();

        // While it plays the button shows the stop shape; then it plays to its end.
        {
            // The square stop shape covers pixels the triangle left free.
            const auto changedFromPlayShape = [&]
            {
                const auto now = grab (buttonArea);
                int changed = 0;

                for (int py = 0; py < 22; ++py)
                    for (int px = 0; px < 22; ++px)
                    {
                        const auto a = now.getPixelAt (px, py), b = playShape.getPixelAt (px, py);
                        changed += (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                      + std::abs (a.getBlue() - b.getBlue())) > 60 ? 1 : 0;
                    }

                return changed;
            };

            EXPECT_TRUE (waitFor ([&] { return changedFromPlayShape() > 10; }, 5000))
                << "the button does not show the stop shape while playing: " << changedFromPlayShape() << " pixels changed";
            shot ("playing", false);
        }

        // The 1.5-second preview has ended once the meter hears 400 ms of silence (a
        // stretch of time is how silence is heard).
        EXPECT_TRUE (waitFor ([&]
        {
            sink.peak.store (0.0f);
            juce::Thread::sleep (400);
            return sink.peak.load() < 0.01f;
        }, 10000)) << "the preview did not end";

    }
}

TEST_F (MediaListScreenTest, AClickOnAColumnHeaderPutsTheRowsInItsOrder)
{
    const auto missing = findMissingScreenTestTools();

    if (! missing.empty())
        GTEST_SKIP() << missing;

    ASSERT_TRUE (findApplication().existsAsFile());
    const auto made = createProject (true);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const AppHome home (temp.folder.getChildFile (juce::String ("sort ") + juce::String (scheme).removeCharacters (" ")));
        juce::StringPairArray props;
        props.set ("projectList", made.projectList);
        ASSERT_TRUE (storeJackDeviceSetup (home.getPropertiesFile(), props));

        // No pop-up help over the list.
        juce::StringPairArray settings;
        settings.set ("popupHelpEnabled", "0");
        ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (juce::String (scheme) != "Default", settings)));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto origin = x.getScreenBounds (app.window).getPosition();
        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area + origin); };
        const auto container = getSchemeColour (scheme, "containerBackground");

        // Choose the project; its two recordings show in the Assets panel, one row each.
        const juce::Rectangle<int> projectRow (40, 88, 120, 16), assetRows (690, 128, 290, 36);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (projectRow), { 0, 0, 120, 16 }, container, 60) > 20; }, 30000))
            << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (clickAt (d, origin + projectRow.getCentre()));
        const auto secondRowShows = [&] { return countPixelsUnlike (grab (assetRows), { 0, 18, 290, 18 }, container, 60) > 40; };
        ASSERT_TRUE (waitFor (secondRowShows, 10000)) << "the Assets panel does not show both recordings";

        // The header stands above the panels, 45 pixels into the media list, the Name
        // column after the 80-pixel Type column. Each click on it sorts the other way.
        const juce::Point<int> nameHeader (360 + 45 + 80 + 75, 54 + 28 + 8);
        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot));
        saveScreenshot (shot, juce::String ("media list sorted at the start ") + scheme);
        const auto atTheStart = grab (assetRows);

        for (int click = 1; click <= 2; ++click)
        {
            const auto before = grab (assetRows);
            ASSERT_TRUE (clickAt (d, origin + nameHeader));
            EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (before, grab (assetRows), { 0, 0, 290, 36 }) > 40; }, 5000))
                << "the rows did not move at click " << click;
            ASSERT_TRUE (app.waitUntilSteady (shot));
            saveScreenshot (shot, juce::String ("media list after header click ") + juce::String (click) + " " + scheme);
        }

        // Sorted by name forwards again, as the list starts.
        EXPECT_LT (countPixelsChanged (atTheStart, grab (assetRows), { 0, 0, 290, 36 }), 10);
    }
}
