// The safe-record window in the real application under Xvfb: with the "safeRecord" user
// setting on and a tone on the JACK input armed on the first track, a click on the
// transport's record button starts a recording and brings up the window; its "Stop
// Recording" button ends the recording, keeps the take and closes the window; the saved
// edit holds the recorded clip. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_JackTestSupport.h"
#include "quorvelle_TransportGeometry.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class SafeRecordScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" with an edit of empty audio tracks whose stored input
            assignments put the JACK server's first input ("Input 1") on the first track,
            armed.
        */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder);

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int) { return juce::File(); };
            auto edit = written.createEdit (setup);
            edit->getViewState().setVisibleTimeRange (false, 0.0, 40.0);
            edit->getViewState().sidePanelsShown = false;   // the side panels are not what this test reads
            const auto firstTrack = edit->getTracksOfType<quorvelle_engine::AudioTrack>()[0]->itemID.toString();

            const auto file = written.write (std::move (edit));
            EXPECT_TRUE (storeArmedInputAssignment (file, "Input 1", firstTrack));
            return file;
        }
    };
}

TEST_F (SafeRecordScreenTest, RecordingInSafeModeShowsTheWindowWhoseButtonStopsAndKeepsTheTake)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    const auto emptyEdit = editFile.loadFileAsString();

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    ToneClient tone (quorvelle_engine::JackLibrary::get());
    ASSERT_TRUE (tone.active);

    auto& x = *session.x;
    const auto d = session.server.displayName;
    const auto str = [] (int v) { return std::to_string (v); };

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shotName = [&] (const char* what) { return juce::String ("safe record ") + what + " " + scheme; };
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));

        // Each scheme starts from the empty edit.
        ASSERT_TRUE (editFile.replaceWithText (emptyEdit));
        ASSERT_TRUE (prepareJackHome (home, false, editFile));

        // Safe record on, and the light scheme's own setting in its run.
        juce::StringPairArray settings;
        settings.set ("safeRecord", "1");
        ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light, settings)));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1280, 800 }));

        const auto window = app.window;
        const auto screenArea = app.getArea();
        const auto origin = screenArea.getPosition();
        const TransportGeometry geometry (screenArea.getWidth(), screenArea.getHeight());
        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area + origin); };
        const auto container = getSchemeColour (scheme, "containerBackground");

        // The edit has loaded once the time display shows its text.
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (geometry.timeDisplay), grab (geometry.timeDisplay).getBounds(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();

        // The tone goes into the engine's first input, which the edit arms on track 1.
        const auto enginePort = quorvelle_test::JackServer::findEnginePort ("in_1");
        ASSERT_TRUE (enginePort.isNotEmpty());
        ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (juce::String ("qvfeed:out"), enginePort));

        // The idle button as it is drawn with the pointer away from it.
        const auto away = origin + juce::Point<int> (400, 300);
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (away.x), str (away.y) }));
        juce::Image idleRecordButton;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return grab (geometry.recordButton); }, idleRecordButton)) << "the idle record button";

        // Record, as a musician does: a click on the record button.
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (origin.x + geometry.recordButton.getCentreX()),
                                      str (origin.y + geometry.recordButton.getCentreY()) }));
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (idleRecordButton, grab (geometry.recordButton)); }, 10000))
            << "the record button does not show recording";

        unsigned long safeWindow = 0;
        ASSERT_TRUE (waitFor ([&] { return (safeWindow = x.findViewableWindow ("Safe Record")) != 0; }, 15000))
            << "no safe-record window: " << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (away.x), str (away.y) }));

        // It is 360 × 120, centred on the screen, above the main window.
        const auto safeArea = x.getScreenBounds (safeWindow);
        EXPECT_EQ (safeArea.getWidth(), 360);
        EXPECT_EQ (safeArea.getHeight(), 120);
        EXPECT_NEAR (safeArea.getCentreX(), 800, 2);
        EXPECT_NEAR (safeArea.getCentreY(), 500, 2);

        // Let the recording run for two seconds; the record button shows its stop square.
        juce::Thread::sleep (2000);
        EXPECT_FALSE (sameIcon (idleRecordButton, grab (geometry.recordButton))) << "the record button does not show recording";
        const auto shot = x.grabScreen (safeArea);
        saveScreenshot (shot, shotName ("window"));
        saveScreenshot (x.grabScreen ({ 0, 0, 1600, 1000 }), shotName ("screen"));

        // The window's background is the scheme's container background (dark in the
        // default scheme, light in the light one). The notice is written in its upper part,
        // and the button (140 × 28, centred, 12 pixels above the bottom) has its label.
        const auto background = shot.getPixelAt (3, 3);
        EXPECT_TRUE (coloursMatch (background, container, 4)) << background.toDisplayString (false);
        EXPECT_EQ (background.getPerceivedBrightness() > 0.5f, light) << background.toDisplayString (false);
        EXPECT_GT (countPixelsUnlike (shot, { 12, 12, 336, 60 }, background, 60), 200) << "no notice";
        const juce::Rectangle<int> button (110, 120 - 12 - 28, 140, 28);
        EXPECT_GT (countPixelsUnlike (shot, button.reduced (20, 8), background, 60), 40) << "no button label";
        EXPECT_LT (countPixelsUnlike (shot, { 12, 120 - 10, 336, 8 }, background, 30), 10) << "ink below the button";

        // The window's button ends the recording and closes the window.
        ASSERT_TRUE (runXdotool (d, { "mousemove", str (safeArea.getX() + button.getCentreX()), str (safeArea.getY() + button.getCentreY()) }));
        juce::Image hovered;
        // Under the pointer the button's fill lightens.
        EXPECT_TRUE (waitFor ([&] { hovered = x.grabScreen (safeArea); return meanPixelDifference (shot, hovered, button) > 5.0; }, 5000))
            << "the button does not show the pointer over it: a mean difference of " << meanPixelDifference (shot, hovered, button);
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (safeArea); }, hovered)) << "the hovered window";
        saveScreenshot (hovered, shotName ("window hovered"));
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Safe Record") == 0; }, 10000)) << "the window stayed";

        ASSERT_TRUE (runXdotool (d, { "mousemove", str (away.x), str (away.y) }));
        EXPECT_TRUE (waitFor ([&] { return sameIcon (idleRecordButton, grab (geometry.recordButton)); }, 5000))
            << "the record button still shows recording";
        juce::Image stopped;
        ASSERT_TRUE (app.waitUntilSteady (stopped));
        saveScreenshot (stopped, shotName ("stopped"));

        // Saved with ctrl+S, the edit holds the take on the first track only: a clip of
        // about the two seconds recorded. With no window manager to give the keyboard back
        // when the safe-record window goes, the test gives it to the main window.
        const auto before = editFile.getLastModificationTime();
        ASSERT_TRUE (runXdotool (d, { "windowfocus", std::to_string (window) }));
        const auto tracks = origin + juce::Point<int> (screenArea.getWidth() / 2, geometry.panel.getY() - 60);
        ASSERT_TRUE (clickAt (d, tracks));
        ASSERT_TRUE (waitForInputFocus (x, window, 5000)) << "the main window did not get the keyboard back";
        ASSERT_TRUE (runXdotool (d, { "key", "ctrl+s" }));
        // The edit is written beside its file and moved over it whole: a new time is a
        // whole file.
        EXPECT_TRUE (waitFor ([&] { return editFile.getLastModificationTime() != before; }, 10000)) << "the edit was not saved";

        const auto clips = readSavedClipAttribute (editFile, "length");
        ASSERT_GE (clips.size(), (size_t) 2);
        ASSERT_EQ (clips[0].size(), 1) << "no take on the armed track";
        EXPECT_GT (clips[0][0].getDoubleValue(), 1.5);
        EXPECT_LT (clips[0][0].getDoubleValue(), 30.0);

        for (size_t t = 1; t < clips.size(); ++t)
            EXPECT_TRUE (clips[t].isEmpty()) << "a clip on track " << t + 1;

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        EXPECT_TRUE (app.quit (15000));
    }
}
