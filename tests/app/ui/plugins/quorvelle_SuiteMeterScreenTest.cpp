// The real application on an X display of the test's own, playing through the private
// JACK server an edit whose first track holds the suite's stereo-to-mono converter, its
// gain at +6 dB, over a clip of a sine at -6 dBFS: opened from its tile while the
// transport plays, the converter's editor shows its two input meters lit to -6 dB, the
// top of their bars between the meters' red and amber and their feet green, and its
// output meter full to 0 dB with its top red; the scales beside them show their 0 and -60
// marks whole. In both colour schemes, the editor's own scheme following the run's.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_AppTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../transport/quorvelle_TransportGeometry.h"

#include <quorvelle_effects/converters/quorvelle_StereoMonoAudioProcessor.h>
#include <quorvelle_effects/converters/quorvelle_StereoMonoAudioProcessorEditor.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A rising meter's gradient, read down from its top (0) to its foot (1): red at 0,
        amber at 0.16, green at 1.
    */
    juce::Colour risingMeterColourAt (float t)
    {
        const juce::Colour red (0xffff4d4d), amber (0xffffc44d), green (0xff41d980);
        return t < 0.16f ? red.interpolatedWith (amber, t / 0.16f)
                         : amber.interpolatedWith (green, (t - 0.16f) / 0.84f);
    }

    /** What a rising meter of that height shows on row y over the editor's background:
        the faint track (alpha 0x0c) and, where lit, the bar (alpha 0xcc) over it.
    */
    juce::Colour expectedMeterPixel (juce::Colour background, int y, int height, bool lit)
    {
        const auto c = risingMeterColourAt (((float) y + 0.5f) / (float) height);
        const auto track = background.overlaidWith (c.withAlpha ((juce::uint8) 0x0c));
        return lit ? track.overlaidWith (c.withAlpha ((juce::uint8) 0xcc)) : track;
    }

    /** The level a -60 .. 0 dB meter stands at, as rows from its top: H - H p. */
    int rowOfLevel (float db, int height)
    {
        return (int) ((float) height - (float) height * (db + 60.0f) / 60.0f);
    }

    /** A meter's place on the screen and the editor's background beside it. */
    struct MeterOnScreen
    {
        juce::Rectangle<int> area;

        /** The background one pixel left of the meter, on the row: the editor's gradient,
            which the meter continues under its track.
        */
        juce::Colour backgroundAt (const juce::Image& shot, int y) const
        {
            return shot.getPixelAt (area.getX() - 1, area.getY() + y);
        }

        juce::Colour pixelAt (const juce::Image& shot, int y) const
        {
            return shot.getPixelAt (area.getCentreX(), area.getY() + y);
        }

        /** The first row from the top down the meter's middle that is nearer to its lit
            colour than to its unlit one: the bar's top. The height when none is.
        */
        int findBarTop (const juce::Image& shot) const
        {
            const int h = area.getHeight();

            for (int y = 0; y < h; ++y)
            {
                const auto ground = backgroundAt (shot, y);
                const auto seen = pixelAt (shot, y);

                if (colourDistance (seen, expectedMeterPixel (ground, y, h, true))
                      < colourDistance (seen, expectedMeterPixel (ground, y, h, false)))
                    return y;
            }

            return h;
        }

        /** The rows (every fourth, and the first and last two) whose middle pixel is not the
            colour the meter shows there, lit from barTop down and unlit above it, the rows
            next to an edge inside the meter left out: "row: seen, expected" lines; empty
            when every one is.
        */
        juce::String describeWrongRows (const juce::Image& shot, int barTop) const
        {
            const int h = area.getHeight();
            juce::String wrong;

            for (int y = 0; y < h; ++y)
            {
                const bool sampled = y % 4 == 0 || y < 2 || y >= h - 2;
                const bool atEdge = barTop > 0 && barTop < h && std::abs (y - barTop) <= 1;

                if (! sampled || atEdge)
                    continue;

                const auto expected = expectedMeterPixel (backgroundAt (shot, y), y, h, y >= barTop);
                const auto seen = pixelAt (shot, y);

                if (! coloursMatch (seen, expected, 10))
                    wrong << "row " << y << ": " << describe (seen) << ", expected " << describe (expected) << "\n";
            }

            return wrong;
        }
    };

    class SuiteMeterScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The converter's gain at +6 dB, on the first track over a clip from 0 to 60 s of a
            stereo 441 Hz sine whose peak is -6 dBFS ("minus six.wav", 16 bits).
        */
        juce::File createEdit()
        {
            const auto folder = temp.folder.getChildFile (juce::Uuid().toString());
            const auto wave = folder.getChildFile ("minus six.wav");
            folder.createDirectory();
            {
                juce::WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (wave), 44100.0, 2, 16, {}, 0));
                EXPECT_NE (w, nullptr);

                if (w == nullptr)
                    return {};

                const float peak = juce::Decibels::decibelsToGain (-6.0f);
                juce::AudioBuffer<float> b (2, 44100 * 60);

                for (int i = 0; i < b.getNumSamples(); ++i)
                    for (int c = 0; c < 2; ++c)
                        b.setSample (c, i, peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

                EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
            }

            quorvelle::StereoMonoAudioProcessor converter;
            auto* gain = converter.getRangedParameter (1);
            gain->setValueNotifyingHost (gain->convertTo0to1 (6.0f));

            return writeEditWithSuiteEffect (folder, converter, quorvelle::StereoMonoAudioProcessor::getEffectInfo(),
                                             suiteEffectWindowListWidth(), tileInList, [&] (Edit&, AudioTrack& track)
            {
                track.state.appendChild (newClipState ("wave", "Minus six", 0.0, 60.0), nullptr);
                auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());
                ASSERT_NE (clip, nullptr);
                clip->setSourceFile (wave, true);
            });
        }

        /** Where the converter's editor, laid out as the application lays it out, puts its
            meters (input 1, input 2, then the output) and their two scales.
        */
        struct ConverterLayout
        {
            juce::Array<juce::Rectangle<int>> meters, scales;
        };

        static ConverterLayout measureConverter()
        {
            quorvelle::StereoMonoAudioProcessor converter;
            std::unique_ptr<juce::AudioProcessorEditor> editor (converter.createEditor());
            auto* own = dynamic_cast<quorvelle::StereoMonoAudioProcessorEditor*> (editor.get());
            ConverterLayout layout;

            if (own != nullptr)
            {
                for (auto* m : own->meters.inputMeters)
                    layout.meters.add (m->getBounds());

                for (auto* m : own->meters.outputMeters)
                    layout.meters.add (m->getBounds());

                for (auto* m : own->meters.gainMarks)
                    layout.scales.add (m->getBounds());
            }

            return layout;
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SuiteMeterScreenTest, TheConvertersMetersShowMinusSixDecibelsUpToAmberAndZeroDecibelsUpToRedWhilePlaying)
{
    const auto layout = measureConverter();
    const auto& meters = layout.meters;
    ASSERT_EQ (meters.size(), 3);
    ASSERT_EQ (layout.scales.size(), 2);
    ASSERT_GT (meters[0].getHeight(), 100);

    // The converter's editor in the run's scheme: dark in the Default run, light in the Light one.
    auto runs = suiteEffectWindowRuns ("converter meters playing");
    runs.prepareHome = giveSuiteEffectTheRunsScheme ("#QStereo Mono");

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QStereo Mono",
                                                            { 600, 206 }, area);
        ASSERT_NE (editorWindow, 0u);

        // The editor sits on the bottom edge of the window's 5-pixel frame.
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 206);
        std::vector<MeterOnScreen> onScreen;

        for (auto m : meters)
            onScreen.push_back ({ m + editor });

        // The transport's play button, clicked with the mouse, starts the edit playing.
        const TransportGeometry transport (runs.size.x, runs.size.y);
        ASSERT_FALSE (area.intersects (transport.playButton)) << "the editor's window covers the play button";
        const auto stopped = run.x().grabScreen (transport.playButton);
        ASSERT_TRUE (clickAt (run.displayName(), transport.playButton.getCentre()));
        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (stopped, run.x().grabScreen (transport.playButton)); }, 5000))
            << "the play button did not change when clicked";

        // -6 dB stands 0.9 of the way up a -60 .. 0 dB meter; 0 dB at its top.
        const int h = meters[0].getHeight();
        const int minusSixTop = rowOfLevel (-6.0f, h);
        ASSERT_EQ (rowOfLevel (0.0f, h), 0);

        juce::Image shot;
        const bool lit = waitFor ([&]
        {
            shot = run.grab();
            return std::abs (onScreen[0].findBarTop (shot) - minusSixTop) <= 1
                && std::abs (onScreen[1].findBarTop (shot) - minusSixTop) <= 1
                && onScreen[2].findBarTop (shot) == 0;
        }, 15000);
        saveScreenshot (shot.getClippedImage (area), run.name);

        ASSERT_TRUE (lit) << "bars' tops " << onScreen[0].findBarTop (shot) << ", " << onScreen[1].findBarTop (shot)
                          << " (" << minusSixTop << " expected) and " << onScreen[2].findBarTop (shot) << " (0 expected) of "
                          << h << "\n" << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { area })) << "the editor";
        saveScreenshot (shot.getClippedImage (onScreen[0].area.getUnion (onScreen[1].area).expanded (12)), run.name + " inputs");
        saveScreenshot (shot.getClippedImage (onScreen[2].area.expanded (12)), run.name + " output");

        // Down every meter, each row in the meter's colours: the track alone above the bar,
        // the bar's gradient below its top.
        for (int m = 0; m < 3; ++m)
        {
            const int top = onScreen[(size_t) m].findBarTop (shot);
            EXPECT_EQ (onScreen[(size_t) m].describeWrongRows (shot, top), juce::String()) << "meter " << m;
        }

        // Read as a musician reads it: at -6 dB the bar's top is past red toward amber and
        // its foot green; at 0 dB the top is red.
        const auto inputTop = onScreen[0].pixelAt (shot, minusSixTop + 1);
        const auto inputFoot = onScreen[0].pixelAt (shot, h - 2);
        const auto outputTop = onScreen[2].pixelAt (shot, 0);
        EXPECT_GT (inputTop.getRed(), inputTop.getBlue() + 80) << describe (inputTop);
        EXPECT_GT (inputTop.getGreen(), outputTop.getGreen() + 30) << describe (inputTop) << " against " << describe (outputTop);
        EXPECT_GT (inputFoot.getGreen(), inputFoot.getRed() + 60) << describe (inputFoot);
        EXPECT_GT (outputTop.getRed(), outputTop.getGreen() + 100) << describe (outputTop);

        // Each scale's texts of 0 dB at the meters' top and of -60 dB at their foot show
        // whole: ink in the strips just above and below the meters' extent.
        for (auto scale : layout.scales)
        {
            const auto column = scale + editor;
            const int top = meters[0].getY() + editor.y, foot = meters[0].getBottom() + editor.y;
            const auto above = inkOverBackground (shot, { column.getX(), top - 6, column.getWidth(), 6 });
            const auto below = inkOverBackground (shot, { column.getX(), foot, column.getWidth(), 6 });
            EXPECT_GT (above.count, 3) << "the top of \"0\" beside the meters at " << column.toString();
            EXPECT_GT (below.count, 3) << "the foot of \"-60\" beside the meters at " << column.toString();
        }

        // Stopped again before the window closes.
        EXPECT_TRUE (clickAt (run.displayName(), transport.playButton.getCentre()));
        run.x().requestClose (editorWindow);
        EXPECT_TRUE (waitForWindowGone (run.x(), editorWindow, 10000)) << "the editor did not close";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
