// The real application on an X display of the test's own, opened on an edit with one
// MIDI clip: a click on the clip (xdotool) shows the MIDI clip panel, its quantise row's
// menu picks a quantisation and a name typed into its row renames the clip; the edit
// saved with ctrl+S holds both. In the Default and the Light colour scheme, with
// screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;

namespace
{
    /** The QUANTISATION type and the name of the saved edit's first MIDI clip. */
    std::pair<juce::String, juce::String> readSavedMidiClip (const juce::File& editFile)
    {
        if (auto xml = juce::parseXML (editFile))
            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                    if (clip->getStringAttribute ("type") == "midi")
                    {
                        auto* q = clip->getChildByName ("QUANTISATION");
                        return { q != nullptr ? q->getStringAttribute ("type") : juce::String(),
                                 clip->getStringAttribute ("name") };
                    }

        return { "no clip", {} };
    }

    class MidiClipPanelScreenTest  : public AppTest
    {
    protected:
        /** An edit of two tracks with 60-pixel rows and a MIDI clip of four notes from
            2 s to 10 s on the first; the view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();
                auto v = newClipState ("midi", "Riff", 2.0, 8.0);
                tracks[0]->state.appendChild (v, nullptr);

                if (auto* clip = dynamic_cast<quorvelle_engine::MidiClip*> (tracks[0]->getClips().getFirst()))
                    for (int i = 0; i < 4; ++i)
                        clip->getSequence().addNote (60 + i, i * 2.0 + 0.1, 1.0, 100, 0, nullptr);

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (MidiClipPanelScreenTest, AClickedMidiClipShowsItsPanelAndItsRowsChangeTheSavedEdit)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);
    ASSERT_NE (readSavedMidiClip (editFile).first, "1/64 beat");
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "midi clip panel";
    runs.warmUpRuns = 0;
    runs.pointer = { 960, 600 };
    const auto size = runs.size;
    const auto str = [] (int v) { return std::to_string (v); };

    // Each run starts on the edit as it was written.
    const auto restoreEdit = [&]
    {
        [&] { ASSERT_TRUE (editFile.replaceWithData (original.getData(), original.getSize())); }();
        return editFile;
    };

    forEachColourScheme (temp.folder, runs, restoreEdit, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto& server = run.session.server;
        const auto& name = run.name;
        const auto& home = run.home;
        const auto xdo = [&] (std::vector<std::string> args) { return run.xdo (std::move (args)); };

        // The properties panel sits in the middle of the edit tab's bottom quarter, its
        // rows on a grid of 32 columns and 8 rows under a free top row.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const PanelScreenGeometry geometry (size);
        const auto panel = geometry.panel;
        const auto rowCentre = [&] (int gx, int gy, int gw) { return geometry.rowCentre (gx, gy, gw); };

        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };
        const int listTop = tabTop + 39;
        const int stripY = listTop + rowTops[0] + 40;

        // The clip's strip: the longest run of strong colour across the first row.
        juce::Image shot;
        juce::Range<int> strip;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = grab();
            strip = findLongestRun (shot, stripY, 120, size.x - 450, isStripColoured);
            return strip.getLength() > 100;
        }, 30000)) << home.getLogFile().loadFileAsString();
        ASSERT_GT (strip.getLength(), 100);
        juce::Image empty;
        ASSERT_TRUE (waitForSteadyPicture (grab, empty)) << "the edit with nothing selected";
        saveScreenshot (empty, name + " nothing selected");

        // A click on the clip selects it: the panel fills with its rows.
        ASSERT_TRUE (xdo ({ "mousemove", str (strip.getStart() + strip.getLength() / 3), str (stripY), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), empty, panel) > 2.0; }, 5000)) << "no MIDI clip panel appeared";
        juce::Image clipPanel;
        ASSERT_TRUE (waitForSteadyPicture (grab, clipPanel)) << "the clip's panel";
        saveScreenshot (clipPanel, name + " clip selected");

        // The quantise chooser (16, 0, 8 wide) opens its menu; the second entry after
        // "None" and the separator is "1/64 beat".
        const auto quantise = rowCentre (16, 0, 8);
        bool chosen = false;

        for (int attempt = 0; attempt < 3 && ! chosen; ++attempt)
            chosen = chooseFromMenuWithKeys (x, server.displayName, { quantise.x + 40, quantise.y }, { "Down", "Down", "Return" });

        ASSERT_TRUE (chosen) << "the quantise menu did not show";
        const juce::Rectangle<int> quantiseArea (quantise.x - 20, quantise.y - 6, 120, 12);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), clipPanel, quantiseArea) > 2.0; }, 5000))
            << "the quantise row does not show the new type";

        // The name row (0, 0, 8 wide) renames the clip.
        const auto nameRow = rowCentre (0, 0, 8);
        // A click on it opens its editor, which the keys then go to.
        const juce::Rectangle<int> nameArea (nameRow.x - 60, nameRow.y - 8, 200, 16);
        const auto unedited = grab();
        ASSERT_TRUE (xdo ({ "mousemove", str (nameRow.x + 30), str (nameRow.y), "click", "1" }));
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (unedited, grab(), nameArea) > 20; }, 5000)) << "the name row's editor did not open";
        ASSERT_TRUE (xdo ({ "key", "ctrl+a" }));
        ASSERT_TRUE (xdo ({ "type", "Bassline" }));
        ASSERT_TRUE (xdo ({ "key", "Return" }));
        ASSERT_TRUE (xdo ({ "mousemove", "0", "0" }));
        juce::Image renamed;
        ASSERT_TRUE (waitForSteadyPicture (grab, renamed)) << "the renamed clip";
        saveScreenshot (renamed, name + " quantised and renamed");

        // Saved with ctrl+S, the edit holds the new quantisation and name.
        const auto before = editFile.getLastModificationTime();
        ASSERT_TRUE (xdo ({ "mousemove", str (size.x - 300), str (listTop + rowTops[1] + 40) }));
        ASSERT_TRUE (xdo ({ "key", "ctrl+s" }));
        // The edit is written beside its file and moved over it whole.
        EXPECT_TRUE (waitFor ([&] { return editFile.getLastModificationTime() != before; }, 10000)) << "the edit was not saved";

        const auto saved = readSavedMidiClip (editFile);
        EXPECT_EQ (saved.first, "1/64 beat");
        EXPECT_EQ (saved.second, "Bassline");

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    });
}
