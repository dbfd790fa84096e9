// The stereo-to-mono converter: its three folds, the gain ramp and muting, a buffer marked
// clear, its mode texts, and its editor's knob and buttons with undo and their arrows; the
// scales of both converters' editors, whose end marks show whole.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessorEditor.h>
#include <quorvelle_effects/converters/quorvelle_StereoMonoAudioProcessorEditor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // Feeds known signals through the stereo-to-mono fold and compares the first channel with
    // computed values, then works the effect's editor by clicks and by reading painted pixels. The
    // fixture's tests share one processor, fx, whose parameters are set in their own units. In the
    // audio tests the order of set and prepareToPlay decides whether a gain is settled or still
    // ramping when processBlock runs. The editor tests pump messages after a click, because its
    // effect arrives later. The last test stands outside the fixture and builds both converters
    // itself.
    class StereoMonoTest  : public ::testing::Test
    {
    protected:
        // Takes the value in the parameter's units and converts it, since the host call expects 0
        // to 1: mode 2, the last one, is sent as 1.0.
        void set (int index, float value)
        {
            auto* p = fx.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // The two inputs differ in level, frequency and phase, so a swapped or dropped channel
        // shows. At i = 0 left is 0 and right is 0.3, which averages to 0.15.
        static float left (int i)   { return 0.5f * (float) std::sin (0.05 * i); }
        static float right (int i)  { return 0.3f * (float) std::cos (0.11 * i); }

        // Declared before fx, so it is in place before the processor is constructed and goes only
        // after the processor is destroyed.
        ScopedPresetsFolder presets { "#QStereo Mono" };
        StereoMonoAudioProcessor fx;
        juce::MidiBuffer midi;
    };
}

TEST_F (StereoMonoTest, TheModesFoldTheTwoInputsIntoTheFirstChannel)
{
    EXPECT_EQ (fx.getTotalNumInputChannels(), 2);
    EXPECT_EQ (fx.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (fx.getParameterID (0), "mode");
    EXPECT_EQ (fx.getParameterID (1), "gain");
    EXPECT_EQ (fx.getProgramName (0), "Stereo Mono Prog 1");

    // A std::function lets lambdas of different types sit in one array.
    struct Case { int mode; float dB; std::function<float (int)> expected; };
    const Case cases[] = {
        { 0, 0.0f, [] (int i) { return (left (i) + right (i)) * 0.5f; } },
        { 1, 0.0f, [] (int i) { return left (i); } },
        { 2, -6.0f, [] (int i) { return 0.501187f * right (i); } },
        { 1, -100.0f, [] (int) { return 0.0f; } },
    };

    for (auto& c : cases)
    {
        set (0, (float) c.mode);
        set (1, c.dB);
        // Has to follow the two set calls. Prepared first, the gain would still be gliding from
        // the previous case's value, and the whole block of 256 samples would lie inside the
        // 441-sample ramp.
        fx.prepareToPlay (44100.0, 256);      // settles the gain

        juce::AudioBuffer<float> b (2, 256);

        for (int i = 0; i < 256; ++i)
        {
            b.setSample (0, i, left (i));
            b.setSample (1, i, right (i));
        }

        fx.processBlock (b, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (b.getSample (0, i), c.expected (i), 1.0e-5f) << c.mode << " " << i;
    }

    // Opposite inputs average to silence.
    set (0, 0.0f);
    // The last case left the gain at -100 dB. Without this reset the silence below would come from
    // the muting and prove nothing about the average.
    set (1, 0.0f);
    fx.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> opposite (2, 64);

    for (int i = 0; i < 64; ++i)
    {
        opposite.setSample (0, i, left (i));
        opposite.setSample (1, i, -left (i));
    }

    fx.processBlock (opposite, midi);
    EXPECT_EQ (opposite.getMagnitude (0, 0, 64), 0.0f);

    // A buffer marked clear stays clear.
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    fx.processBlock (silent, midi);
    // JUCE drops this flag as soon as a buffer is opened for writing, so it also shows that the
    // processor did not write to the block.
    EXPECT_TRUE (silent.hasBeenCleared());
}

TEST_F (StereoMonoTest, AGainChangeRampsOverTenMilliseconds)
{
    set (0, 1.0f);
    // Prepared before the gain changes, the reverse of the fold test, so that the change is met by
    // processBlock as a ramp.
    fx.prepareToPlay (44100.0, 1024);
    set (1, -100.0f);

    juce::AudioBuffer<float> ones (2, 1024);
    // A new buffer's contents are undefined. Clearing leaves channel 1 at zero while channel 0 is
    // filled with ones.
    ones.clear();

    for (int i = 0; i < 1024; ++i)
        ones.setSample (0, i, 1.0f);

    fx.processBlock (ones, midi);

    // Ten milliseconds at 44100 Hz are 441 steps, and the ramp is linear in gain, not in decibels:
    // sample 220 is 1 - 220 / 441, about 0.501. One step is 0.00227, just above the tolerance, so
    // a ramp shifted by one sample fails.
    for (int i : { 0, 220, 440 })
        EXPECT_NEAR (ones.getSample (0, i), 1.0f - (float) i / 441.0f, 2.0e-3f) << i;

    // Exact zero is required here: -100 dB mutes and is not a factor of 0.00001.
    for (int i = 441; i < 1024; ++i)
        ASSERT_EQ (ones.getSample (0, i), 0.0f) << i;
}

TEST_F (StereoMonoTest, ModeTexts)
{
    const auto text = getModeToTextFunction();
    EXPECT_EQ (text (0.0f), "Average");
    EXPECT_EQ (text (1.2f), "Left");
    EXPECT_EQ (text (2.0f), "Right");
    EXPECT_EQ (text (3.0f), "");
    // Unlike the function above, getText takes the normalised value, so 1.0 means mode 2.
    EXPECT_EQ (fx.getParameters()[0]->getText (1.0f, 100), "Right");
}

TEST_F (StereoMonoTest, TheEditorPlacesTheKnobAndButtonsAndItsChoicesUndo)
{
    // createEditor hands over ownership. The editor is destroyed at the end of the test, while fx,
    // a fixture member, is still alive.
    std::unique_ptr<StereoMonoAudioProcessorEditor> editor (dynamic_cast<StereoMonoAudioProcessorEditor*> (fx.createEditor()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 600);
    ASSERT_EQ (editor->meters.inputMeters.size(), 2);
    ASSERT_EQ (editor->meters.outputMeters.size(), 1);

    // Between the scales (78 .. 536) a block of four 100-px columns from x 107: the knob
    // first, then "L", "L+R" and "R", each 46 px square in its column's middle.
    ASSERT_EQ (editor->modeButtons.size(), 3);
    // The space of 458 pixels less the block of 400 leaves 58, half of it on each side: 78 + 29 =
    // 107.
    EXPECT_EQ (editor->getLabelFor (editor->gainKnob)->getX(), 107);

    // The knob has column 0, hence b + 1, and 27 is (100 - 46) / 2. The first button is at x = 107
    // + 100 + 27 = 234 and y = 36 + 62 = 98.
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (editor->modeButtons[b]->getBounds(), juce::Rectangle<int> (107 + 100 * (b + 1) + 27, 36 + (170 - 46) / 2, 46, 46)) << b;

    // A button's index is not its mode: button 1 stands for mode 0.
    EXPECT_TRUE (editor->modeButtons[1]->getToggleState());     // "L+R": average
    fx.undoManager.clearUndoHistory();
    editor->modeButtons[2]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (0) == 2.0f && editor->modeButtons[2]->getToggleState(); }));
    // The change reaches the undo history later than the parameter. Undo is clicked only once the
    // change is recorded and its transaction is closed.
    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.canUndo() && fx.undoManager.getNumActionsInCurrentTransaction() == 0; }));
    editor->titlebar->undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (0) == 0.0f; }));
}

TEST_F (StereoMonoTest, TheModeButtonsShowArrowsToTheLeftToBothSidesAndToTheRight)
{
    std::unique_ptr<StereoMonoAudioProcessorEditor> editor (dynamic_cast<StereoMonoAudioProcessorEditor*> (fx.createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->modeButtons.size(), 3);

    std::vector<InkMap> buttons;

    // Each drawn switched on (off, a choice's button is drawn in the faint inactive
    // colour); the icon above the caption's strip, the bottom 20 pixels inside the margin.
    for (auto* b : editor->modeButtons)
    {
        const bool wasOn = b->getToggleState();
        // Switched without notification, so that drawing does not change the mode. The old state
        // is put back below.
        b->setToggleState (true, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, b->getWidth(), b->getHeight(), true);
        {
            juce::Graphics g (image);
            b->paintEntireComponent (g, false);
        }
        b->setToggleState (wasOn, juce::dontSendNotification);

        auto iconArea = b->getLocalBounds().reduced (2);
        // removeFromBottom also shrinks iconArea: the 46-pixel button less its margins is 42
        // square, which leaves an icon area of 42 x 22 over the caption.
        const auto captionArea = iconArea.removeFromBottom (juce::jmin (iconArea.getHeight(), 20));
        buttons.emplace_back (image.getClippedImage (iconArea));
        ASSERT_GT (buttons.back().count, 40) << b->getName();
        int captionInk = 0;
        for (int y = captionArea.getY(); y < captionArea.getBottom(); ++y)
            for (int x = captionArea.getX(); x < captionArea.getRight(); ++x)
                captionInk += image.getPixelAt (x, y).getAlpha() > 0x20 ? 1 : 0;
        EXPECT_GT (captionInk, 8) << b->getName() << ": its caption";
    }

    // Arrows pointing left, both ways and right.
    const auto& l = buttons[0];
    const auto& r = buttons[2];
    EXPECT_EQ (l.arrowDirection(), "left") << "\"L\"";
    EXPECT_EQ (buttons[1].arrowDirection(), "both") << "\"L+R\"";
    EXPECT_EQ (r.arrowDirection(), "right") << "\"R\"";
    EXPECT_GT (l.countDifferences (r), 50) << "\"L\" and \"R\" look alike";   // icons 22 high over their captions
}

TEST (ConverterEditorsTest, TheScalesShowTheMarksAtTheMetersEndsWhole)
{
    // Each scale takes the full height below the title bar, 10 pixels more than its meters
    // above and below: the texts of 0 dB at the meters' top and of -60 dB at their foot,
    // 20-pixel boxes centred there, are drawn whole.
    struct Case { const char* name; std::function<std::unique_ptr<juce::AudioProcessor>()> make; };
    // Factories rather than finished processors, so that each one is made inside the loop after
    // its presets folder.
    const Case cases[] = {
        { "#QStereo Mono", [] { return std::unique_ptr<juce::AudioProcessor> (new StereoMonoAudioProcessor()); } },
        { "#QMono Stereo", [] { return std::unique_ptr<juce::AudioProcessor> (new MonoStereoAudioProcessor()); } },
    };

    for (auto& c : cases)
    {
        // Declared first and so destroyed last, after the editor and then the processor.
        ScopedPresetsFolder presets { c.name };
        const auto fx = c.make();
        std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
        auto* base = dynamic_cast<QuorvelleAudioProcessorEditor*> (editor.get());
        ASSERT_NE (base, nullptr) << c.name;

        EffectMeterSet* meters = nullptr;

        if (auto* sm = dynamic_cast<StereoMonoAudioProcessorEditor*> (editor.get()))   meters = &sm->meters;
        if (auto* ms = dynamic_cast<MonoStereoAudioProcessorEditor*> (editor.get()))   meters = &ms->meters;

        ASSERT_NE (meters, nullptr) << c.name;
        ASSERT_EQ (meters->gainMarks.size(), 2) << c.name;

        const int t = base->titlebar->getHeight();
        const auto meter = meters->inputMeters.getLast()->getBounds();
        EXPECT_EQ (meter.getY(), t + 10) << c.name;
        EXPECT_EQ (meter.getBottom(), editor->getHeight() - 10) << c.name;

        // At scale 1.0 a pixel of the snapshot has the same coordinates as the component, so the
        // bounds below can index it directly.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        for (int m = 0; m < 2; ++m)
        {
            const auto marks = meters->gainMarks[m]->getBounds();
            EXPECT_EQ (marks.getY(), t) << c.name << " scale " << m;
            EXPECT_EQ (marks.getBottom(), editor->getHeight()) << c.name << " scale " << m;

            // Ink of the texts in the strips just outside the meters' extent.
            auto inkIn = [&] (juce::Rectangle<int> r)
            {
                int n = 0;

                for (int y = r.getY(); y < r.getBottom(); ++y)
                {
                    // The leftmost pixel of each row serves as its background, so a shade that
                    // changes down the editor does not count as ink. The absolute difference finds
                    // light text as well as dark.
                    const auto ground = image.getPixelAt (r.getX(), y);

                    for (int x = r.getX(); x < r.getRight(); ++x)
                        n += std::abs (image.getPixelAt (x, y).getBrightness() - ground.getBrightness()) > 0.15f ? 1 : 0;
                }

                return n;
            };

            // The text box reaches 10 pixels beyond the meter's end, so these 6 rows cross the
            // outer half of the digits. A scale only as tall as its meters would cut that half
            // off.
            EXPECT_GT (inkIn ({ marks.getX(), meter.getY() - 6, marks.getWidth(), 6 }), 3) << c.name << " scale " << m << ": the top of \"0\"";
            EXPECT_GT (inkIn ({ marks.getX(), meter.getBottom(), marks.getWidth(), 6 }), 3) << c.name << " scale " << m << ": the foot of \"-60\"";
        }
    }
}
