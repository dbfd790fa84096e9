// The chorus, flanger and bit crusher editors headless: their sizes and knob columns,
// the buttons of their choice parameters with undo, the crusher's graph of its steps,
// and their painting in both schemes.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/modulation/quorvelle_ModulationEditors.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>
#include <set>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // Fixture for the editor tests. Its three members empty the effects' presets folders before a
    // test body runs and delete them after it ends, so no preset carries over from one test to the
    // next. Processors and editors are locals of the test bodies, so they are gone before the
    // folders are.
    class ModulationEditorsTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder chorusPresets { "#QChorus" }, flangerPresets { "#QFlanger" }, crusherPresets { "#QCrusher" };

        // The caller owns the editor. An editor of another type gives an empty pointer, so check
        // before use. The editor works on the processor it came from, so the tests declare
        // processors first and destroy them last.
        template <typename Editor, typename Processor>
        static std::unique_ptr<Editor> open (Processor& p)
        {
            return std::unique_ptr<Editor> (dynamic_cast<Editor*> (p.createEditor()));
        }

        /** Pixels in the rectangle whose colour differs clearly from its top-left pixel's. */
        static int inkIn (const juce::Image& image, juce::Rectangle<int> r)
        {
            // The corner pixel stands for the background, so the rectangle must start on a spot
            // where nothing is drawn.
            const auto base = image.getPixelAt (r.getX(), r.getY());
            int n = 0;

            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);

                    // The differences of the three channels are summed: 30 on each makes 90 and is
                    // not counted, 31 on each makes 93 and is. Faint shading therefore stays out
                    // of the count.
                    if (std::abs (p.getRed() - base.getRed()) + std::abs (p.getGreen() - base.getGreen())
                          + std::abs (p.getBlue() - base.getBlue()) > 90)
                        ++n;
                }

            return n;
        }
    };
}

TEST_F (ModulationEditorsTest, EditorsPlaceTheirKnobsInTheirColumns)
{
    ChorusAudioProcessor chorus;
    FlangerAudioProcessor flanger;
    BitCrusherAudioProcessor crusher;
    auto c = open<ChorusAudioProcessorEditor> (chorus);
    auto f = open<FlangerAudioProcessorEditor> (flanger);
    auto b = open<BitCrusherAudioProcessorEditor> (crusher);
    // Stops here on a missing editor, before the pointers are used below. The size assertions
    // guard the indexing in the same way.
    ASSERT_TRUE (c != nullptr && f != nullptr && b != nullptr);

    EXPECT_EQ (c->getBounds().getWidth(), 650);
    EXPECT_EQ (f->getWidth(), 700);
    EXPECT_EQ (b->getWidth(), 1000);
    EXPECT_EQ (c->getHeight(), 206);

    // Chorus: 650 less the meters and scales leaves 524 px, so 104-px columns from x 63.
    ASSERT_EQ (c->knobs.size(), 4);
    EXPECT_EQ (c->getLabelFor (c->knobs[0])->getX(), 63);
    EXPECT_EQ (c->getLabelFor (c->knobs[1])->getX(), 63 + 104);
    EXPECT_EQ (c->getLabelFor (c->knobs[0])->getWidth(), 104);
    ASSERT_EQ (c->shapeButtons.size(), 2);
    EXPECT_EQ (c->shapeButtons[0]->getWidth(), 70);
    // In whole pixels this means bottom <= top of the next: the buttons are stacked and may touch
    // but not overlap.
    EXPECT_LT (c->shapeButtons[0]->getBottom(), c->shapeButtons[1]->getY() + 1);

    // Flanger: 574 px, so 85-px columns, with 30-px gaps before delay and mix.
    ASSERT_EQ (f->knobs.size(), 6);
    // 574 less two gaps of 30 is 514, and a sixth of that is 85 in whole pixels.
    EXPECT_EQ (f->getLabelFor (f->knobs[0])->getWidth(), 85);
    EXPECT_EQ (f->getLabelFor (f->knobs[1])->getX() - f->getLabelFor (f->knobs[0])->getRight(), 30);
    EXPECT_EQ (f->getLabelFor (f->knobs[2])->getX(), f->getLabelFor (f->knobs[1])->getRight());
    EXPECT_EQ (f->getLabelFor (f->knobs[4])->getX() - f->getLabelFor (f->knobs[3])->getRight(), 30);

    // Bit crusher: parts of 333, 334 and 333 px; knob columns of 111 px; the graph between
    // the meters in the middle part.
    ASSERT_EQ (b->knobs.size(), 3);
    EXPECT_EQ (b->getLabelFor (b->knobs[0])->getBounds().getX(), 0);
    EXPECT_EQ (b->getLabelFor (b->knobs[1])->getX(), 111);
    EXPECT_GE (b->graph->getX(), 333);
    // 667 is 333 + 334, the right edge of the middle part.
    EXPECT_LE (b->graph->getRight(), 667);
    EXPECT_GE (b->clipSlider->getX(), 667);
    ASSERT_EQ (b->modeButtons.size(), 3);
    EXPECT_EQ (b->modeButtons[0]->getWidth(), 46);
}

TEST_F (ModulationEditorsTest, ChoiceButtonsSetTheirValueAndUndoTakesItBack)
{
    ChorusAudioProcessor chorus;
    BitCrusherAudioProcessor crusher;
    auto c = open<ChorusAudioProcessorEditor> (chorus);
    auto b = open<BitCrusherAudioProcessorEditor> (crusher);

    EXPECT_TRUE (c->shapeButtons[0]->getToggleState());
    c->shapeButtons[1]->triggerClick();
    // triggerClick only posts the click, so the message loop must run before the value can change.
    ASSERT_TRUE (pumpUntil ([&] { return chorus.getParameterValueInUnits (ChorusAudioProcessor::shapeIndex) == 1.0f; }));
    EXPECT_TRUE (c->shapeButtons[1]->getToggleState());
    EXPECT_FALSE (c->shapeButtons[0]->getToggleState());

    // Leaves only the clicks below to be undone.
    crusher.undoManager.clearUndoHistory();

    for (int mode : { 2, 0 })
    {
        b->modeButtons[mode]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return crusher.getParameterValueInUnits (BitCrusherAudioProcessor::clipModeIndex) == (float) mode; }));
    }

    // Waits until the clicks' changes are recorded and their transaction is closed, so that undo
    // takes back a finished step.
    ASSERT_TRUE (pumpUntil ([&] { return crusher.undoManager.canUndo() && crusher.undoManager.getNumActionsInCurrentTransaction() == 0; }));
    b->titlebar->undoButton.triggerClick();
    // The modes clicked were 2, then 0. One undo must lead back to 1, the mode before both clicks,
    // and not to 2: the two changes count as a single step.
    ASSERT_TRUE (pumpUntil ([&] { return crusher.getParameterValueInUnits (BitCrusherAudioProcessor::clipModeIndex) == 1.0f; }));
}

TEST_F (ModulationEditorsTest, TheCrusherGraphShowsTheStepsOfTheResolution)
{
    BitCrusherAudioProcessor crusher;
    auto b = open<BitCrusherAudioProcessorEditor> (crusher);
    auto* resolution = crusher.getRangedParameter (BitCrusherAudioProcessor::resolutionIndex);
    auto* drive = crusher.getRangedParameter (BitCrusherAudioProcessor::driveIndex);
    // This takes the normalised value, so 0 is the bottom of the drive's range.
    drive->setValueNotifyingHost (0.0f);

    for (float bits : { 2.0f, 3.0f })
    {
        resolution->setValueNotifyingHost (resolution->convertTo0to1 (bits));
        // An empty wave shows that the graph has dropped its old one. In the second pass the wave
        // for 2 bits is still there until the change arrives, and computing before that would
        // prove nothing.
        ASSERT_TRUE (pumpUntil ([&] { return b->graph->getWave().getNumSamples() == 0; }));
        b->graph->computeWave();
        const auto& wave = b->graph->getWave();
        ASSERT_EQ (wave.getNumSamples(), b->graph->getWidth());

        // A sine at 0 dB drive through k = bits - 1 bits of steps 2^-k: the distinct values
        // are the multiples of the step within [-1, 1].
        std::set<float> levels;

        // The set keeps each exact value once, and 0 and -0 count as the same.
        for (int i = 0; i < wave.getNumSamples(); ++i)
            levels.insert (wave.getSample (0, i));

        const float step = std::pow (2.0f, 1.0f - bits);
        // 2 bits: step 0.5, so 2 / 0.5 + 1 = 5 levels (-1, -0.5, 0, 0.5, 1). 3 bits: step 0.25, so
        // 9 levels.
        EXPECT_EQ ((int) levels.size(), (int) (2.0f / step) + 1) << bits;

        for (float v : levels)
            EXPECT_FLOAT_EQ (v / step, std::round (v / step)) << bits;
    }
}

TEST_F (ModulationEditorsTest, EditorsPaintInBothSchemes)
{
    for (int scheme : { 0, 1 })
    {
        ChorusAudioProcessor chorus;
        FlangerAudioProcessor flanger;
        BitCrusherAudioProcessor crusher;
        chorus.setColourScheme (scheme);
        flanger.setColourScheme (scheme);
        crusher.setColourScheme (scheme);

        auto c = open<ChorusAudioProcessorEditor> (chorus);
        auto f = open<FlangerAudioProcessorEditor> (flanger);
        auto b = open<BitCrusherAudioProcessorEditor> (crusher);
        auto& expected = PluginLookAndFeelInstances::getInstance()->getScheme (scheme);
        // Compares addresses: the editors must use the scheme's shared instance itself. The switch
        // may need the message loop, so it is awaited before anything is painted.
        ASSERT_TRUE (pumpUntil ([&] { return &b->getLookAndFeel() == &expected && &c->getLookAndFeel() == &expected; }));

        const auto folder = juce::File ("/tmp/quorvelle-screenshots");
        folder.createDirectory();

        // The first element spells out the pair's type and the others convert to it, which lets
        // three editor classes share the loop through their base.
        for (auto [editor, name] : { std::pair<QuorvelleAudioProcessorEditor*, const char*> { c.get(), "chorus" },
                                     { f.get(), "flanger" }, { b.get(), "bit crusher" } })
        {
            // At scale 1 an image pixel is a component pixel, so component bounds can be used on
            // the image directly.
            auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            juce::PNGImageFormat png;
            juce::FileOutputStream out (folder.getChildFile (juce::String (name) + (scheme == 0 ? " dark" : " light") + ".png"));
            // A FileOutputStream opens an existing file at its end. Rewinding and truncating
            // replaces the picture of an earlier run instead of appending to it.
            out.setPosition (0);
            out.truncate();
            png.writeImageToStream (image, out);

            EXPECT_GT (inkIn (image, editor->titlebar->nameLabel.getBounds()), 30) << name << scheme;
        }

        auto image = b->createComponentSnapshot (b->getLocalBounds(), true, 1.0f);
        // Trimming 3 px at the top and bottom also moves the reference pixel inwards, off the
        // graph's top edge.
        EXPECT_GT (inkIn (image, b->graph->getBounds().reduced (0, 3)), 200) << scheme;
        EXPECT_GT (inkIn (image, b->modeButtons[1]->getBounds()), 20) << scheme;
        // Compares snapshots with the knob shown and hidden, so it needs no plain corner pixel as
        // reference.
        EXPECT_GT (quorvelle_test::countPixelsDrawnBy (*c, *c->knobs[2]), 150) << scheme;

        // The editors go before their processors, and none is open while the scheme returns to 0.
        c.reset(); f.reset(); b.reset();
        chorus.setColourScheme (0);
        flanger.setColourScheme (0);
        crusher.setColourScheme (0);
    }
}
