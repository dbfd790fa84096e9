// The real application on an X display of the test's own, opened on an edit with one
// audio clip of a sine whose effects (invert, then normalise) are hidden: the strip's
// effects button's menu shows them, the mouse over the second row brings up its floating
// buttons, "Remove effect" takes normalise away, and the edit saved with ctrl+S holds the
// shorter chain, which the application renders anew in the background: the inverted sine
// at its own level. In the Default and the Light colour scheme, with screenshots.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The types of the clip effects of the saved edit, in chain order, and whether the
        clip shows them.
    */
    struct SavedEffects
    {
        juce::StringArray types;
        bool visible = false;
    };

    SavedEffects readSavedEffects (const juce::File& editFile)
    {
        SavedEffects saved;
        std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
        {
            if (e.hasTagName ("CLIP"))
            {
                saved.visible = e.getBoolAttribute ("effectsVisible");

                if (auto* effects = e.getChildByName ("EFFECTS"))
                    for (auto* effect : effects->getChildWithTagNameIterator ("EFFECT"))
                        saved.types.add (effect->getStringAttribute ("type"));
            }

            for (auto* child : e.getChildIterator())
                find (*child);
        };

        if (auto xml = juce::parseXML (editFile))
            find (*xml);

        return saved;
    }

    /** The largest magnitude of channel 0 of a WAV file between two times, and its first
        peak's sign (at a quarter of the 441 Hz period); nothing when it cannot be read or
        is shorter than the end time.
    */
    std::optional<std::pair<float, float>> readRenderedSine (const juce::File& f, double from, double to)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));

        if (reader == nullptr || reader->lengthInSamples < (juce::int64) (to * audioStripTestRate))
            return {};

        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        const int start = (int) (from * audioStripTestRate), end = (int) (to * audioStripTestRate);
        const auto range = b.findMinMax (0, start, end - start);
        return std::pair<float, float> { std::max (std::abs (range.getStart()), std::abs (range.getEnd())), b.getSample (0, 25) };
    }

    class ClipEffectsScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high with a clip from 10 s to 30 s of a 20 s sine of peak
            0.5 whose hidden effects invert and then normalise it; the view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            const auto wave = writeSine (temp.folder.getChildFile ("sine.wav"), { 0.5f }, 20.0);
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                auto v = newClipState ("wave", "Sine", 10.0, 20.0);
                track.state.appendChild (v, nullptr);

                auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());

                if (clip == nullptr)
                {
                    ADD_FAILURE() << "no clip";
                    return;
                }

                clip->setSourceFile (wave, true);
                juce::ValueTree effects (ModelIds::EFFECTS);

                for (auto* type : { "invert", "normalise" })
                {
                    juce::ValueTree e (ModelIds::EFFECT);
                    e.setProperty (ModelIds::type, type, nullptr);
                    effects.appendChild (e, nullptr);
                }

                clip->state.appendChild (effects, nullptr);
                clip->effectsVisible = false;

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.snapToTimecode = false;
                rowTop = setAudioTrackRowHeights (edit, 120.0).getFirst();
            });
        }

        int rowTop = 0;
    };
}

TEST_F (ClipEffectsScreenTest, TheEffectsButtonShowsTheRowsWhoseButtonRemovesAnEffectThatIsSavedAndRendered)
{
    ColourSchemeRuns runs;
    runs.name = "clip effects";
    const auto size = runs.size;
    const auto str = [] (int v) { return std::to_string (v); };

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int rowY = tabTop + 39 + rowTop;

        // The strip: the longest run of clip red across the row below its bar.
        juce::Range<int> strip;
        const bool found = waitFor ([&]
        {
            strip = findLongestRun (run.grab(), rowY + 40, 110, size.x - 20, isClipRed);
            return strip.getLength() >= 400;
        }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (found) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd();

        // Moves the pointer away and onto the point, so that what is under it sees it arrive.
        const auto hoverAt = [&] (int px, int py)
        {
            run.xdo ({ "mousemove", str (px), str (py + 300) });
            run.xdo ({ "mousemove", str (px), str (py) });
        };

        // Waits until the screen stops changing over the area and gives that picture.
        const auto settled = [&] (juce::Rectangle<int> area)
        {
            juce::Image last = run.grab(), now;
            waitFor ([&] { now = run.grab(); const bool same = meanPixelDifference (now, last, area) < 0.2; last = now; return same; }, 5000);
            return last;
        };

        // Clicks the opener and, once its menu has drawn, the menu's first item: a menu
        // that opens at the pointer has its first item highlighted already, so keys would
        // not pick the same item every time. Whether the menu showed and went.
        const auto chooseFirstItem = [&] (juce::Point<int> opener, const juce::String& shotName)
        {
            const auto windowsBefore = x.listViewableWindows();
            const auto beneath = run.grab();
            clickAt (run.displayName(), opener);
            // A menu of one item is no taller than a tooltip: any new window near the
            // opener is taken.
            unsigned long menu = 0;
            waitFor ([&]
            {
                for (auto& [id, title] : x.listViewableWindows())
                    if (std::none_of (windowsBefore.begin(), windowsBefore.end(), [id = id] (auto& w) { return w.first == id; })
                         && x.getScreenBounds (id).expanded (300).contains (opener))
                        menu = id;

                return menu != 0;
            }, 5000);

            if (menu == 0)
            {
                saveScreenshot (run.grab(), run.name + " " + shotName + " missing");
                return false;
            }

            const auto area = x.getScreenBounds (menu);
            const juce::Point<int> item (area.getX() + std::min (60, area.getWidth() / 2), area.getY() + 12);
            const auto menuShows = [&] { return meanPixelDifference (run.grab(), beneath, area.withHeight (24)) > 5.0; };

            if (! waitFor (menuShows, 5000))
            {
                saveScreenshot (run.grab(), run.name + " " + shotName + " not drawn");
                return false;
            }

            saveScreenshot (run.grab(), run.name + " " + shotName);
            clickAt (run.displayName(), item);
            return waitForWindowGone (x, menu, 5000);
        };

        const juce::Rectangle<int> editorArea (e0 + 10, rowY + 20, (e1 - e0) - 20, 90);
        auto before = settled (editorArea);
        saveScreenshot (before, run.name + " effects hidden");

        // 1. The effects button of the strip's bar (13 pixels square, 43 pixels right of the
        // bar's middle; the bar shows while the mouse is on the strip) opens the effects
        // menu, whose first item is "Show Clip Effects".
        const int barMiddle = e0 + (e1 - e0) / 2;
        const juce::Point<int> effectsButton (barMiddle + 43, rowY + 9);
        bool chosen = false;

        const juce::Rectangle<int> bar (e0, rowY, e1 - e0, 18);

        for (int attempt = 0; attempt < 5 && ! chosen; ++attempt)
        {
            hoverAt (effectsButton.x, effectsButton.y);

            if (waitFor ([&] { return meanPixelDifference (run.grab(), before, bar) > 1.0; }, 3000))
                chosen = chooseFirstItem (effectsButton, "effects menu");
        }

        ASSERT_TRUE (chosen) << "the effects button opened no menu";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "1000" }));

        // The rows replace the strip's waveform below its 16-pixel header.
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), before, editorArea) > 4.0; }, 10000))
            << "no effect rows appeared";
        const auto shown = settled (editorArea);
        saveScreenshot (shown, run.name + " effects shown");

        // 2. Two rows share the strip below its header (the strip is the row's 120 pixels
        // less its 1-pixel border lines); the mouse over the second brings its buttons up at
        // the row's right end: add, move, remove, properties, 20 pixels apart.
        const int rowHeight = (118 - 16) / 2;
        const int secondRow = rowY + 1 + 16 + rowHeight;
        const juce::Rectangle<int> buttonColumn (e1, secondRow, 20, 80);
        bool buttonsUp = false;

        for (int attempt = 0; attempt < 5 && ! buttonsUp; ++attempt)
        {
            hoverAt (barMiddle, secondRow + rowHeight / 2);
            buttonsUp = waitFor ([&] { return meanPixelDifference (run.grab(), shown, buttonColumn) > 10.0; }, 3000);
        }

        const auto withButtons = run.grab();
        saveScreenshot (withButtons, run.name + " row buttons");
        ASSERT_TRUE (buttonsUp) << "the row's buttons did not show";

        // 3. Its remove button's menu: "Remove effect". The button lies 40 to 60 pixels down
        // the column; the pointer reaches it through the row, since leaving the row for
        // anywhere but the column takes the buttons away.
        const juce::Point<int> removeButton (e1 + 10, secondRow + 44);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (removeButton.x - 15), str (removeButton.y) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (removeButton.x), str (removeButton.y) }));
        ASSERT_TRUE (chooseFirstItem (removeButton, "remove menu")) << "the remove button opened no menu";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "1000" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), shown, editorArea) > 4.0; }, 10000))
            << "the rows did not change";
        saveScreenshot (settled (editorArea), run.name + " effect removed");

        // 4. ctrl+S saves the shorter chain, still shown.
        SavedEffects saved;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            saved = readSavedEffects (run.editFile);
            return saved.types == juce::StringArray { "invert" };
        }, 10000)) << "saved effects: " << saved.types.joinIntoString (", ");
        EXPECT_TRUE (saved.visible);

        // 5. The application renders the chain it now plays: the sine inverted, at its own
        // level (normalised it would reach full scale).
        std::optional<std::pair<float, float>> rendered;
        EXPECT_TRUE (waitFor ([&]
        {
            for (const auto& entry : juce::RangedDirectoryIterator (run.home.home, true, "render_*.wav"))
                if (auto r = readRenderedSine (entry.getFile(), 1.0, 19.0); r && r->first < 0.6f)
                    rendered = r;

            return rendered.has_value();
        }, 30000)) << "no render of the shorter chain";

        if (rendered)
        {
            EXPECT_NEAR (rendered->first, 0.5f, 0.02f);
            EXPECT_LT (rendered->second, -0.45f);
        }

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
