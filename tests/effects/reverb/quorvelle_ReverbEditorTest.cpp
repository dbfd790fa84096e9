// The reverb's editor headless: the offline response (its decay time, spectra, silence at
// gain 0, the same result for the same settings, a change restarting the computation),
// the layout of graphs and knobs, and both graphs painted in both schemes.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/reverb/quorvelle_ReverbAudioProcessorEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class ReverbEditorTest  : public ::testing::Test
    {
    protected:
        static void set (ReverbAudioProcessor& r, int index, float value)
        {
            r.getRangedParameter (index)->setValueNotifyingHost (value);
        }

        static bool waitForResult (ReverbSampleWave& w, int count = 1)
        {
            return pumpUntil ([&] { return w.getNumResults() >= count && ! w.isComputing(); }, 30000);
        }

        static bool sameResults (const ReverbSampleWave& a, const ReverbSampleWave& b)
        {
            if (a.getDecaySamples() != b.getDecaySamples() || a.getWave().getNumSamples() != b.getWave().getNumSamples()
                || a.getSpectra().size() != b.getSpectra().size())
                return false;

            for (int i = 0; i < a.getWave().getNumSamples(); ++i)
                if (a.getWave().getSample (0, i) != b.getWave().getSample (0, i))
                    return false;

            return true;
        }

        ScopedPresetsFolder presets { "#QSpaciator" };
        std::unique_ptr<ReverbAudioProcessor> reverb = std::make_unique<ReverbAudioProcessor>();
    };
}

TEST_F (ReverbEditorTest, TheResponseHasADecayTimeAndOneSpectrumPerFrame)
{
    ReverbSampleWave::Ptr wave = new ReverbSampleWave (*reverb);
    ASSERT_TRUE (waitForResult (*wave));

    const int n = wave->getWave().getNumSamples();
    EXPECT_GT (n, 0);
    EXPECT_EQ (n % 220500, 0);                        // cut at a 5-second mark, or 20 s whole
    EXPECT_GT (wave->getDecaySamples(), 0);
    EXPECT_EQ (wave->getDecaySamples() % 44100, 0);
    EXPECT_LE (wave->getDecaySamples(), n);
    EXPECT_EQ (wave->getSpectra().size(), n / 2048);
    EXPECT_EQ (wave->getSpectra()[0]->getNumSamples(), 1024);

    // A longer decay takes longer to fall below -50 dB (the first wave follows the
    // change as well).
    const int shortDecay = wave->getDecaySamples();
    ReverbSampleWave::Ptr longer = new ReverbSampleWave (*reverb);
    set (*reverb, ReverbAudioProcessor::decayIndex, 0.9f);
    set (*reverb, ReverbAudioProcessor::sizeIndex, 1.0f);
    ASSERT_TRUE (waitForResult (*longer));
    EXPECT_GT (longer->getDecaySamples(), shortDecay);
}

TEST_F (ReverbEditorTest, SilenceAtGainZeroAndTheSameResultForTheSameSettings)
{
    set (*reverb, ReverbAudioProcessor::gainIndex, 0.0f);
    ReverbSampleWave::Ptr silent = new ReverbSampleWave (*reverb);
    ASSERT_TRUE (waitForResult (*silent));
    EXPECT_EQ (silent->getWave().getNumSamples(), 0);
    EXPECT_EQ (silent->getSpectra().size(), 0);
    EXPECT_EQ (silent->getDecaySamples(), 0);

    set (*reverb, ReverbAudioProcessor::gainIndex, 1.0f);
    ReverbSampleWave::Ptr a = new ReverbSampleWave (*reverb), b = new ReverbSampleWave (*reverb);
    ASSERT_TRUE (waitForResult (*a) && waitForResult (*b));
    EXPECT_TRUE (sameResults (*a, *b));
}

TEST_F (ReverbEditorTest, AChangeDuringAComputationIsWhatTheResultShows)
{
    ReverbSampleWave::Ptr wave = new ReverbSampleWave (*reverb);
    ASSERT_TRUE (pumpUntil ([&] { return wave->isComputing(); }));
    set (*reverb, ReverbAudioProcessor::dampingIndex, 0.8f);     // restarts the timer
    set (*reverb, ReverbAudioProcessor::decayIndex, 0.2f);
    ASSERT_TRUE (waitForResult (*wave));

    ReverbSampleWave::Ptr fresh = new ReverbSampleWave (*reverb);
    ASSERT_TRUE (waitForResult (*fresh));
    EXPECT_TRUE (sameResults (*wave, *fresh));

    // Destroyed while computing: nothing arrives afterwards, nothing waits for ever.
    set (*reverb, ReverbAudioProcessor::decayIndex, 0.6f);
    ASSERT_TRUE (pumpUntil ([&] { return fresh->isComputing(); }));
    fresh = nullptr;
    wave = nullptr;
    pumpMessageLoop (30);
}

TEST_F (ReverbEditorTest, GraphsAndKnobsArePlacedAndPaintedInBothSchemes)
{
    for (int scheme : { 0, 1 })
    {
        reverb->setColourScheme (scheme);
        std::unique_ptr<ReverbAudioProcessorEditor> editor (dynamic_cast<ReverbAudioProcessorEditor*> (reverb->createEditor()));
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_EQ (editor->getHeight(), 400);

        // 1000 less 63 on each side; the waterfall over half of the 364 below the title bar,
        // the wave over a third of the rest, nine knob columns of 97 between them.
        EXPECT_EQ (editor->frequencyResponse->getBounds(), juce::Rectangle<int> (63, 36, 874, 182));
        EXPECT_EQ (editor->response->getBounds(), juce::Rectangle<int> (63, 340, 874, 60));
        ASSERT_EQ (editor->knobs.size(), 9);
        EXPECT_EQ (editor->getLabelFor (editor->knobs[1])->getX(), 63 + 97);

        ASSERT_TRUE (pumpUntil ([&] { return editor->sampleWave->getNumResults() >= 1
                                           && &editor->getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (scheme); }, 30000));

        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto folder = juce::File ("/tmp/quorvelle-screenshots");
        folder.createDirectory();
        juce::PNGImageFormat png;
        juce::FileOutputStream out (folder.getChildFile (scheme == 0 ? "reverb dark.png" : "reverb light.png"));
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);

        EXPECT_GT (editor->frequencyResponse->numStripsDrawn, 10) << scheme;

        // The wave: bars round the centre line near the left of the graph, in a colour far
        // from the graph's background (taken above them).
        const auto r = editor->response->getBounds();
        const auto background = image.getPixelAt (r.getX() + 20, r.getY() + 8);
        int barPixels = 0;

        for (int x = r.getX(); x < r.getX() + 40; ++x)
            for (int y = r.getY(); y < r.getBottom(); ++y)
            {
                const auto p = image.getPixelAt (x, y);

                if (std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                      + std::abs (p.getBlue() - background.getBlue()) > 120)
                    ++barPixels;
            }

        EXPECT_GT (barPixels, 100) << scheme;
        editor.reset();
        reverb->setColourScheme (0);
    }
}
