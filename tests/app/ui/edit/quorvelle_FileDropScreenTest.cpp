// The real application on an X display of the test's own, opened on an edit of two empty
// audio tracks: a WAV file and a MIDI file dragged from outside (over XDND, as a file
// manager drops them) onto the lanes become clips where they were dropped; the wave
// clip's strip shows there, and the edit saved with ctrl+S holds both clips. In the
// Default and the Light colour scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XdndSource.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

#include <signal.h>

using namespace quorvelle_app_test;

namespace
{
    struct SavedClip
    {
        int trackIndex = -1;
        juce::String type;
        double start = 0.0, length = 0.0;
    };

    std::vector<SavedClip> readSavedClips (const juce::File& editFile)
    {
        std::vector<SavedClip> result;

        if (auto xml = juce::parseXML (editFile))
        {
            int trackIndex = 0;

            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
            {
                for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                    result.push_back ({ trackIndex, clip->getStringAttribute ("type"),
                                        clip->getDoubleAttribute ("start"), clip->getDoubleAttribute ("length") });

                ++trackIndex;
            }
        }

        return result;
    }

    /** A MIDI file of one bar of four quarter notes at 120 bpm (2 s). */
    juce::File writeMidiFile (const juce::File& file)
    {
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

        for (int i = 0; i < 4; ++i)
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 480.0);
            notes.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480.0 + 400.0);
        }

        notes.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (notes);

        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
        return file;
    }

    /** The longest run of red pixels along the row between x0 and x1: the strip of a
        clip of the default clip colour (red in both schemes).
    */
    juce::Range<int> findLongestRedRun (const juce::Image& shot, int y, int x0, int x1)
    {
        juce::Range<int> best, current;
        int gap = 0;

        for (int x = x0; x <= x1; ++x)
        {
            const auto p = shot.getPixelAt (x, y);
            const bool red = x < x1 && p.getRed() > 60 && p.getRed() > p.getGreen() + 25 && p.getRed() > p.getBlue() + 20;

            if (red)
            {
                current = current.isEmpty() ? juce::Range<int> (x, x + 1) : current.withEnd (x + 1);
                gap = 0;
            }
            else if (! current.isEmpty() && ++gap <= 3 && x < x1)
            {
                continue;   // a grid line or a letter drawn over the strip
            }
            else
            {
                if (current.getLength() > best.getLength())
                    best = current;

                current = {};
                gap = 0;
            }
        }

        return best;
    }

    class FileDropScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of empty audio tracks (two or more) of 60-pixel rows, the view from
            0 to 40 s and snapping off; sets the row tops of the tracks.
        */
        juce::File createEdit()
        {
            auto* manager = quorvelle_engine::ProjectManager::getInstance();
            manager->loadList();
            auto project = createListedProject (*manager, temp.folder, "Songs");
            auto item = project->createNewEdit();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.itemID = item->getID();
            setup.clipFile = [] (int) { return juce::File(); };
            auto edit = quorvelle_test::createTestEdit (setup);

            auto tracks = edit->getTracksOfType<quorvelle_engine::AudioTrack>();
            auto& view = edit->getViewState();
            view.viewLeft = 0.0;
            view.viewRight = 40.0;
            view.snapToTimecode = false;

            for (auto* t : tracks)
                t->height = 60.0;

            const auto ys = view.getTrackYs();
            const auto all = edit->getAllTracks (true);

            for (auto* t : tracks)
                rowTops.add ((int) ys[all.indexOf (t)]);

            const auto file = item->getSourceFile();
            EXPECT_TRUE (edit->writeToFile (file));
            EXPECT_TRUE (project->save());
            edit.reset();
            manager->loadList();
            return file;
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (FileDropScreenTest, AWaveAndAMidiFileDroppedFromOutsideBecomeClipsWhereTheyWereDropped)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    const auto wave = temp.folder.getChildFile ("Dropped Loop.wav");
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 4.0 }).copyFileTo (wave));
    const auto midi = writeMidiFile (temp.folder.getChildFile ("Dropped Notes.mid"));

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const juce::Point<int> size (1920, 1080);

    // A fresh display's first start is kept apart, as in the other screen tests: a
    // screenshot, no probes.
    for (int run = 0; run < 3; ++run)
    {
        const bool warmUp = run == 0;
        const char* scheme = run == 2 ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("file drop ") + scheme + (warmUp ? " first start" : "");
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (server.displayName, session.jack.getServerName()), output, window));
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();
        juce::Thread::sleep (1000);
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();

        const auto close = [&]
        {
            x.requestClose (window);

            if (! child.waitForExit (20000))
                kill (child.pid, SIGKILL);

            waitFor ([&] { return x.findViewableWindows ("Quorvelle").empty(); }, 10000);
        };

        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };

        if (warmUp)
        {
            juce::Thread::sleep (2000);
            saveScreenshot (grab(), name);
            close();
            continue;
        }

        // The lanes: below the menu bar, the tab bar and the time bar, right of the
        // 100-pixel header column.
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
        const int laneLeft = listLeft + 100;

        // The WAV file (4 s long) on the first track, the MIDI file further right on the
        // second.
        const int row0 = listTop + rowTops[0] + 30, row1 = listTop + rowTops[1] + 30;
        const int waveX = laneLeft + 180, midiX = laneLeft + 450;
        ASSERT_TRUE (dropFilesOnWindow (server.displayName, window, { waveX, row0 }, { wave }));

        juce::Image shot;
        juce::Range<int> strip;
        EXPECT_TRUE (waitFor ([&] { shot = grab(); strip = findLongestRedRun (shot, row0 + 10, laneLeft, size.x - 400); return strip.getLength() > 40; }, 10000))
            << "no strip where the WAV file was dropped\n" << home.getLogFile().loadFileAsString();
        saveScreenshot (shot, name + " wave dropped");

        // The strip starts at the drop point; its length, the file's 4 s, gives the scale.
        EXPECT_NEAR (strip.getStart(), waveX, 3);
        const double pixelsPerSecond = strip.getLength() / 4.0;
        ASSERT_GT (pixelsPerSecond, 10.0);

        ASSERT_TRUE (dropFilesOnWindow (server.displayName, window, { midiX, row1 }, { midi }));
        juce::Thread::sleep (500);
        saveScreenshot (grab(), name + " midi dropped");

        // A click on an empty lane far below gives the window the keyboard; ctrl+S saves
        // (a key that reached a busy window is pressed again).
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (laneLeft + 900), std::to_string (listTop + rowTops.getLast() + 30), "click", "1" }));
        int presses = 0;
        std::vector<SavedClip> clips;

        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            clips = readSavedClips (editFile);
            return clips.size() >= 2;
        }, 15000)) << "the saved edit holds " << clips.size() << " clips";

        const SavedClip* waveClip = nullptr;
        const SavedClip* midiClip = nullptr;

        for (auto& c : clips)
        {
            if (c.type == "wave")  waveClip = &c;
            if (c.type == "midi")  midiClip = &c;
        }

        // Each clip starts at the time under its drop point, the view starting at 0 s: the
        // wave clip where its strip's scale puts it, the MIDI clip as far again as its
        // drop point is from the lane's start.
        const double tolerance = 3.0 / pixelsPerSecond;
        ASSERT_NE (waveClip, nullptr);
        EXPECT_EQ (waveClip->trackIndex, 0);
        EXPECT_NEAR (waveClip->start, (waveX - laneLeft) / pixelsPerSecond, 2.0 * tolerance);
        EXPECT_NEAR (waveClip->length, 4.0, 1.0e-3);

        ASSERT_NE (midiClip, nullptr);
        EXPECT_EQ (midiClip->trackIndex, 1);
        EXPECT_NEAR (midiClip->start, waveClip->start * (midiX - laneLeft) / (waveX - laneLeft), tolerance);
        EXPECT_GE (midiClip->length, 1.9);

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        close();
    }
}
