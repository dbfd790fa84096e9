#pragma once

// The transport's screen tests: an edit of tracks with 4-second clips whose times show in
// milliseconds, and the real application started on it in one colour scheme of a session,
// its main window at 1280 x 800 once the transport panel's time display shows its text.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_TransportGeometry.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

namespace quorvelle_app_test
{
    /** A project edit (writeProjectEdit) of that many tracks, each with a 4-second clip, its
        times shown in milliseconds and its view from 0 to 40 s. The edit file.
    */
    inline juce::File writeMillisecondsEdit (const juce::File& folder, int numTracks)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = numTracks;
        setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

        return writeProjectEdit (folder, setup, [] (quorvelle_engine::Edit& edit)
        {
            edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
            edit.getViewState().setVisibleTimeRange (false, 0.0, 40.0);
        });
    }

    /** The application on an edit in one colour scheme of a session, in a home of the
        scheme's own in the test's folder.
    */
    struct TransportWindow
    {
        TransportWindow (JackScreenSession& s, const juce::File& testFolder, const char* schemeName)
            : session (s), scheme (schemeName),
              home (testFolder.getChildFile (juce::String (schemeName).removeCharacters (" ")))
        {
        }

        /** Sets the home up for the JACK server and the scheme (prepareJackHome), puts the
            pointer beyond the window, starts the application on the edit, sizes its window
            to 1280 x 800 and waits until the transport's time display shows text (ink
            unlike the panel's background: the edit loads in the background) and holds it
            (in stoppedDisplay). A fatal failure, with what the application wrote, when any
            of it fails.
        */
        void start (const juce::File& editFile)
        {
            auto& x = *session.x;
            ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

            // The pointer starts beyond the window, where an earlier run cannot have left it
            // over a button: what a test then points at shows the change.
            x.movePointer ({ 1500, 950 });
            ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                                 home.getEnvironment (session.server.displayName, session.jack.getServerName()),
                                                 output, window));

            ASSERT_TRUE (resizeUntilItHolds (x, window, { 1280, 800 }))
                << (child.waitForExit (0) ? "the application ended with status " + juce::String (child.status) + ": " : juce::String())
                << output.loadFileAsString();

            screenArea = x.getScreenBounds (window);
            geometry = TransportGeometry (screenArea.getWidth(), screenArea.getHeight());
            const auto container = getSchemeColour (scheme, "containerBackground");

            ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (geometry.timeDisplay), grab (geometry.timeDisplay).getBounds(), container, 40) > 30; }, 30000))
                << home.getLogFile().loadFileAsString();

            // The display's first text may still be the edit's before it loaded (another
            // time format): what the tests compare is the text it holds on to.
            ASSERT_TRUE (waitUntilDisplayHolds (stoppedDisplay, 10000)) << "the time display kept changing after the start";
        }

        /** Grabs the time display until three grabs in a row, 100 ms apart, agree pixel for
            pixel (a running transport changes it at every grab); its last picture in shot.
        */
        ::testing::AssertionResult waitUntilDisplayHolds (juce::Image& shot, int timeoutMs = 5000) const
        {
            return waitForSteadyPicture ([this] { return grab (geometry.timeDisplay); }, shot, timeoutMs, { {}, 0 });
        }

        /** The area of the window (in its own coordinates) as the screen shows it. */
        juce::Image grab (juce::Rectangle<int> area) const    { return session.x->grabScreen (area + screenArea.getPosition()); }

        /** The whole window as the screen shows it. */
        juce::Image grabWindow() const                        { return session.x->grabScreen (screenArea); }

        /** Asks the window to close; a failure when the application has not quit 15 s later. */
        void close()
        {
            session.x->requestClose (window);

            if (! child.waitForExit (15000))
                ADD_FAILURE() << "the application did not quit";
        }

        /** The session's display, for xdotool. */
        const std::string& displayName() const               { return session.server.displayName; }

        JackScreenSession& session;
        const char* scheme;
        const AppHome home;
        const juce::File output = home.home.getChildFile ("output.txt");
        ChildProcess child;
        unsigned long window = 0;
        juce::Rectangle<int> screenArea;
        TransportGeometry geometry { 0, 0 };

        /** The time display as the started application holds it. */
        juce::Image stoppedDisplay;
    };

    /** Skips the test without the screen tools. Otherwise writes an edit of that many
        tracks (writeMillisecondsEdit), starts a session on a 1600 x 1000 screen and, in the
        Default and then the Light scheme, starts the application on the edit, runs the body
        with it and closes it. A fatal failure in the start or the body ends the loop, as it
        ends the test; each run is traced with its scheme.
    */
    inline void forEachTransportScheme (const juce::File& testFolder, int numTracks,
                                        const std::function<void (TransportWindow&)>& body)
    {
        if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
            GTEST_SKIP() << missing;

        const auto editFile = writeMillisecondsEdit (testFolder, numTracks);

        JackScreenSession session;
        ASSERT_TRUE (session.start (testFolder, "1600x1000x24"));

        for (auto* scheme : { "Default", "Light Scheme" })
        {
            SCOPED_TRACE (scheme);
            TransportWindow app (session, testFolder, scheme);
            ASSERT_NO_FATAL_FAILURE (app.start (editFile));
            ASSERT_NO_FATAL_FAILURE (body (app));
            app.close();
        }
    }
}
