// The keys after a drag, in the real application under Xvfb with real X input: a reverb's
// tile dragged from the first track, over the second track's lane, onto the second track
// moves the plug-in there; straight
// after the drop, with no click, ctrl+S saves the move (the drag's image, a window of its
// own, had the keyboard focus and has gone) and ctrl+Z takes it back.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestFilterEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class FocusReturningDragContainerScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The filter types of each audio track of the saved edit, in the file's order. */
        static std::vector<juce::StringArray> readSavedTrackFilterTypes (const juce::File& editFile)
        {
            std::vector<juce::StringArray> tracks;

            if (auto xml = juce::parseXML (editFile))
                for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
                {
                    juce::StringArray types;

                    for (auto* f : track->getChildWithTagNameIterator ("FILTER"))
                        types.add (f->getStringAttribute ("type"));

                    tracks.push_back (types);
                }

            return tracks;
        }

        /** Whether the saved edit holds the reverb on the track of that index and on no other. */
        static bool reverbIsOnlyOnTrack (const juce::File& editFile, size_t index)
        {
            const auto tracks = readSavedTrackFilterTypes (editFile);

            if (tracks.size() < 2)
                return false;

            for (size_t i = 0; i < tracks.size(); ++i)
                if (tracks[i].contains ("reverb") != (i == index))
                    return false;

            return true;
        }
    };

    std::string dragFocusStr (int v)     { return std::to_string (v); }
}

TEST_F (FocusReturningDragContainerScreenTest, AfterAPluginIsDraggedOntoATrackCtrlSSavesAndCtrlZUndoesWithoutAClick)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1600, 1000);

    // The track list, below the menu bar, the tab bar and the time bar, 4 pixels in from
    // the tab's left, as the edit window lays it out.
    const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;

    juce::Rectangle<int> tileInList, secondTrackConnector;
    const auto editFile = writeEditWithFirstTrackFilter (temp.folder, listWidth, tileInList, [&] (Edit& edit, AudioTrack& track)
    {
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "reverb", nullptr);
        ASSERT_NE (track.getFilterList()->insertFilter (v, 0), nullptr);
        secondTrackConnector = findFirstFilterConnectorInList (edit, *edit.getTracksOfType<AudioTrack>()[1], listWidth);
    });
    ASSERT_FALSE (tileInList.isEmpty());
    ASSERT_FALSE (secondTrackConnector.isEmpty());

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;

    const AppHome home (temp.folder.getChildFile ("dragfocus"));
    ASSERT_TRUE (prepareJackHome (home, false, editFile));
    ApplicationOnScreen app (session);
    ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

    const auto tile = tileInList.translated (listLeft, listTop);
    const auto background = getSchemeColour ("Default", "background");
    juce::Image shot;
    ASSERT_TRUE (waitFor ([&] { shot = app.grab(); return countPixelsUnlike (shot, tile.reduced (12, 8), background, 12) > 100; }, 30000))
        << home.getLogFile().loadFileAsString();
    ASSERT_TRUE (app.waitUntilSteady (shot)) << "the edit";
    saveScreenshot (shot, "drag focus edit");

    // The reverb's tile dragged in steps, as a hand moves it, out over the second track's
    // empty lane (where the drag shows its picture, which takes the keyboard focus) and on
    // to the place before that track's first tile.
    const auto from = tile.getCentre(), to = secondTrackConnector.translated (listLeft, listTop).getCentre();
    const juce::Point<int> overLane (size.x / 2, to.y);
    ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", dragFocusStr (from.x), dragFocusStr (from.y), "mousedown", "1" }));

    for (auto [start, end] : { std::pair (from, overLane), std::pair (overLane, to) })
        for (int step = 1; step <= 10; ++step)
        {
            const auto p = start + (end - start) * step / 10;
            ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", dragFocusStr (p.x), dragFocusStr (p.y), "sleep", "0.05" }));
        }

    saveScreenshot (app.grab(), "drag focus dragging");
    ASSERT_TRUE (runXdotool (server.displayName, { "mouseup", "1" }));

    // No click: the keys reach the edit window at once.
    EXPECT_TRUE (waitForInputFocus (x, app.window, 5000)) << "the main window did not get the keys back after the drop";
    ASSERT_TRUE (saveWithCtrlS (server.displayName, editFile)) << "ctrl+S after the drop did not save the edit\n"
                                                                << home.getLogFile().loadFileAsString().getLastCharacters (3000);
    EXPECT_TRUE (reverbIsOnlyOnTrack (editFile, 1)) << editFile.loadFileAsString();
    saveScreenshot (app.grab(), "drag focus moved");

    // ctrl+Z puts the reverb back on the first track, as the next save shows.
    ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+z" }));
    ASSERT_TRUE (saveWithCtrlS (server.displayName, editFile)) << "ctrl+S after ctrl+Z did not save the edit";
    EXPECT_TRUE (reverbIsOnlyOnTrack (editFile, 0)) << editFile.loadFileAsString();
    saveScreenshot (app.grab(), "drag focus undone");

    app.close (0);
}
