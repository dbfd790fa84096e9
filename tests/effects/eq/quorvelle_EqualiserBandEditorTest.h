#pragma once

// Shared pieces of the band editor tests: the equaliser's and crossover's editors built
// headless, parameters set in their own units, synthesized mouse events and a look at
// the painted curves.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessorEditor.h>
#include <quorvelle_effects/eq/quorvelle_CrossoverAudioProcessorEditor.h>

namespace quorvelle_test
{
    class BandEditorTest  : public ::testing::Test
    {
    protected:
        void SetUp() override       { TestCallouts::get().reset(); }
        void TearDown() override    { TestCallouts::get().reset(); }

        static void set (quorvelle::QuorvelleAudioProcessor& p, int index, float value)
        {
            auto* r = p.getRangedParameter (index);
            r->setValueNotifyingHost (r->convertTo0to1 (value));
        }

        static float get (const quorvelle::QuorvelleAudioProcessor& p, int index)    { return p.getParameterValueInUnits (index); }

        /** Band b switched on with a shape, frequency, gain and Q. */
        static void setBand (quorvelle::QuorvelleAudioProcessor& p, int b, int shape, float hz, float db, float q, float state = 1.0f)
        {
            set (p, 6 * b, state);
            set (p, 6 * b + 1, hz);
            set (p, 6 * b + 2, db);
            set (p, 6 * b + 3, q);
            set (p, 6 * b + 4, (float) shape);
        }

        static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                         int clicks = 1, bool dragged = false)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), clicks, dragged);
        }

        static void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                           int clicks = 1)
        {
            c.mouseDown (mouseAt (c, at, at, mods, clicks));
            c.mouseUp (mouseAt (c, at, at, mods, clicks));
        }

        static void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            c.mouseDown (mouseAt (c, from, from, mods));
            c.mouseDrag (mouseAt (c, (from + to) / 2.0f, from, mods, 1, true));
            c.mouseDrag (mouseAt (c, to, from, mods, 1, true));
            c.mouseUp (mouseAt (c, to, from, mods, 1, true));
        }

        /** Paints the component at its size. */
        static juce::Image paint (juce::Component& c)
        {
            return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        }

        /** The row of the column whose pixel is nearest the colour, within the rows. */
        static int rowNearest (const juce::Image& image, int x, juce::Range<int> rows, juce::Colour colour)
        {
            int best = -1, bestDistance = 1 << 30;

            for (int y = rows.getStart(); y < rows.getEnd(); ++y)
            {
                const auto p = image.getPixelAt (x, y);
                const int d = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                            + std::abs (p.getBlue() - colour.getBlue());

                if (d < bestDistance)
                {
                    best = y;
                    bestDistance = d;
                }
            }

            return best;
        }

        /** The y in a graph of that height of a level on the -30 .. +30 dB axis. */
        static float yForDecibels (float db, float height)    { return height * (30.0f - db) / 60.0f; }

        /** The x in a graph of that width of a frequency on the 20 Hz .. 20 kHz axis. */
        static float xForFrequency (float hz, float width)    { return width * std::log10 (hz / 20.0f) / 3.0f; }

        /** Writes the image where the screen tests keep theirs, to be looked at. */
        static void saveScreenshot (const juce::Image& image, const juce::String& name)
        {
            const juce::File folder ("/tmp/quorvelle-screenshots");
            folder.createDirectory();
            juce::FileOutputStream out (folder.getChildFile (name + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        ScopedPresetsFolder presets { "#QEqualiser" }, crossoverPresets { "#QCrossover" };
    };
}
