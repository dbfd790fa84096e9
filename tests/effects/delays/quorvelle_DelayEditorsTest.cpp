// The stereo and tape delay editors headless, and the live waveform behind them: the ring
// of recent samples, the waveform's drawing, each editor's layout at its size, its
// controls bound to the parameters with undo, the live feed and the tempo from the audio
// thread, closing an editor while audio runs, and painting in both schemes.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessorEditor.h>
#include <quorvelle_effects/delays/quorvelle_TapeDelayAudioProcessorEditor.h>
#include <quorvelle_effects/editor/quorvelle_ParamButton.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>
#include <thread>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    using SD = StereoDelayAudioProcessor;
    using TD = TapeDelayAudioProcessor;

    class DelayEditorsTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder stereoPresets { "#QStereo Delay" }, tapePresets { "#QTape Delay" };

        void SetUp() override
        {
            for (QuorvelleAudioProcessor* p : { (QuorvelleAudioProcessor*) &stereo, (QuorvelleAudioProcessor*) &tape })
                p->setColourScheme (0);
        }

        template <typename Editor, typename Processor>
        static std::unique_ptr<Editor> open (Processor& p)
        {
            return std::unique_ptr<Editor> (dynamic_cast<Editor*> (p.createEditor()));
        }

        static void set (QuorvelleAudioProcessor& p, int index, float v)
        {
            auto* parameter = p.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        static float get (QuorvelleAudioProcessor& p, int index)    { return p.getParameterValueInUnits (index); }

        /** One block of a 441 Hz sine at full scale on both channels. */
        static void processSine (QuorvelleAudioProcessor& p, int n = 512)
        {
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));

            p.processBlock (buffer, midi);
        }

        static juce::Image paint (juce::Component& c)
        {
            juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (image);
            c.paintEntireComponent (g, false);
            return image;
        }

        static bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
        {
            return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
                && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
        }

        static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 12)
        {
            int n = 0;
            area = area.getIntersection (image.getBounds());

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += near (image.getPixelAt (x, y), c, tolerance) ? 1 : 0;

            return n;
        }

        SD stereo;
        TD tape;
    };

    /** A host at a fixed tempo and metre. */
    struct FixedPlayHead  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { numerator, 4 });
            return info;
        }

        double bpm = 90.0;
        int numerator = 3;
    };
}

//==============================================================================
TEST_F (DelayEditorsTest, TheRingKeepsTheMostRecentWindowAndRefusesBlocksItCannotHold)
{
    quorvelle::AudioFifo fifo;
    EXPECT_EQ (fifo.getNumChannels(), 1);
    EXPECT_EQ (fifo.getBufferSize(), 44100);
    EXPECT_EQ (fifo.getNumReady(), 44099);

    fifo.setSize (2, 44101);
    EXPECT_EQ (fifo.getNumReady(), 44100);
    EXPECT_EQ (fifo.getFreeSpace(), 0);

    juce::AudioBuffer<float> window (2, 44100);
    window.setSample (0, 0, 7.0f);
    ASSERT_TRUE (fifo.copyOldest (window, 44100));
    EXPECT_EQ (window.getMagnitude (0, 44100), 0.0f) << "full of silence";

    // A ring of 10 readable slots, written across its end again and again.
    fifo.setSize (1, 11);
    std::vector<float> written (10, 0.0f);
    juce::AudioBuffer<float> ten (1, 10);
    float next = 1.0f;

    for (int n : { 3, 4, 7, 1, 9, 10, 5, 11, 12, 0, -1 })
    {
        SCOPED_TRACE (n);
        std::vector<float> block ((size_t) juce::jmax (0, n));

        for (auto& s : block)
            s = next++;

        const float* channels[] = { block.data() };
        fifo.writeOverwriting (channels, n);

        // A block of the ring's size or more changes nothing.
        if (n > 0 && n < 11)
            for (auto s : block)
            {
                written.erase (written.begin());
                written.push_back (s);
            }

        EXPECT_EQ (fifo.getNumReady(), 10);
        ASSERT_TRUE (fifo.copyOldest (ten, 10));

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (ten.getSample (0, i), written[(size_t) i]) << i;
    }

    EXPECT_FALSE (fifo.copyOldest (ten, 11)) << "no more than it holds";
}

TEST_F (DelayEditorsTest, TheWaveformDrawsEachChannelInItsOwnBand)
{
    juce::SpinLock lock;
    LiveAudioThumbnail thumbnail (&lock, 2, 400);
    thumbnail.setLookAndFeel (&PluginLookAndFeelInstances::getInstance()->getScheme (0));
    thumbnail.setBounds (0, 0, 200, 100);
    bool clicks = true, childClicks = true;
    thumbnail.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "it ignores the mouse";
    const auto colour = thumbnail.findColour (PluginLookAndFeel::waveformColourId);

    // Silence: one flat line in the middle of each 50-pixel band (3 + 44 / 2 = 25).
    auto silent = paint (thumbnail);
    EXPECT_EQ (countNear (silent, { 0, 25, 200, 1 }, colour), 200);
    EXPECT_EQ (countNear (silent, { 0, 75, 200, 1 }, colour), 200);
    EXPECT_EQ (countNear (silent, { 0, 0, 200, 20 }, colour), 0);

    // Full-scale square waves: the left from the top to the bottom of its band; the
    // right at +0.5 only, from its band's top inset (53) to the line of +0.5 (64).
    juce::AudioBuffer<float> block (2, 400);

    for (int i = 0; i < 400; ++i)
    {
        block.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);
        block.setSample (1, i, 0.5f);
    }

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        thumbnail.fifo.writeOverwriting (block.getArrayOfReadPointers(), 400);
    }

    auto loud = paint (thumbnail);
    EXPECT_EQ (countNear (loud, { 0, 3, 200, 1 }, colour), 200);
    EXPECT_EQ (countNear (loud, { 0, 46, 200, 1 }, colour), 200);
    EXPECT_EQ (countNear (loud, { 0, 25, 200, 1 }, colour), 200);
    EXPECT_EQ (countNear (loud, { 0, 75, 200, 1 }, colour), 0) << "the right channel never crosses 0";
    EXPECT_EQ (countNear (loud, { 0, 64, 200, 1 }, colour), 200);
    thumbnail.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (DelayEditorsTest, TheStereoDelayEditorLaysOutItsSectionsInFifths)
{
    auto e = open<StereoDelayAudioProcessorEditor> (stereo);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getWidth(), 606);
    EXPECT_EQ (e->getHeight(), 600);
    ASSERT_EQ (e->titlebar->getHeight(), 36);

    // Meters in 14-pixel columns 5 in from the edges, their scales inside them.
    ASSERT_EQ (e->meters.inputMeters.size(), 2);
    ASSERT_EQ (e->meters.outputMeters.size(), 2);
    EXPECT_EQ (e->meters.inputMeters[0]->getBounds(), juce::Rectangle<int> (7, 46, 10, 544));
    EXPECT_EQ (e->meters.inputMeters[1]->getX(), 21);
    EXPECT_EQ (e->meters.outputMeters[1]->getX(), 589);
    EXPECT_EQ (e->meters.outputMeters[0]->getX(), 575);
    EXPECT_EQ (e->workArea, juce::Rectangle<int> (58, 36, 490, 564));

    // Two fifths, two fifths and one, over the waveform's 100 pixels.
    EXPECT_EQ (e->liveWaveform.getBounds(), juce::Rectangle<int> (58, 500, 490, 100));
    EXPECT_EQ (e->leftLabel.getBounds(), juce::Rectangle<int> (58, 36, 196, 30));
    EXPECT_EQ (e->rightLabel.getBounds(), juce::Rectangle<int> (254, 36, 196, 30));
    EXPECT_EQ (e->inputLabel.getBounds(), juce::Rectangle<int> (450, 36, 98, 30));
    EXPECT_EQ (e->outputLabel.getBounds(), juce::Rectangle<int> (450, 268, 98, 30));

    // A line: the knob in the top third, the cuts below it, the knob row, the pan.
    EXPECT_EQ (e->leftDelayKnob.getBounds(), juce::Rectangle<int> (66, 66, 180, 144));
    EXPECT_EQ (e->leftCutSlider.getBounds(), juce::Rectangle<int> (66, 210, 180, 72));
    EXPECT_EQ (e->rightDelayKnob.getBounds(), juce::Rectangle<int> (262, 66, 180, 144));
    auto* pan = e->getSlider (SD::lPanIndex);
    EXPECT_EQ (pan->getBounds(), juce::Rectangle<int> (69, 466, 174, 31));
    EXPECT_EQ (pan->getSliderStyle(), juce::Slider::LinearHorizontal);

    // Each section's cross-feed knob is the other line's parameter.
    auto* leftCross = e->getSlider (SD::rCrossFeedbackIndex);
    auto* rightCross = e->getSlider (SD::lCrossFeedbackIndex);
    EXPECT_LT (leftCross->getRight(), 254);
    EXPECT_GT (rightCross->getX(), 254);
    EXPECT_LT (e->getSlider (SD::lFeedbackIndex)->getRight(), leftCross->getX());

    // The column: the sync button in the upper half under "Input", the input knob below,
    // wet over dry under "Output".
    EXPECT_EQ (e->syncButton->getBounds(), juce::Rectangle<int> (464, 97, 70, 46));
    EXPECT_LT (e->syncButton->getBottom(), e->getSlider (SD::inputIndex)->getY());
    EXPECT_LT (e->getSlider (SD::wetIndex)->getBottom(), e->getSlider (SD::dryIndex)->getY());
    EXPECT_GT (e->getSlider (SD::wetIndex)->getY(), 298);

    // Labels, and the knobs drawn from the centre.
    EXPECT_EQ (e->getLabelFor (e->getSlider (SD::inputIndex))->getText(), "Input Gain");
    EXPECT_EQ (e->getLabelFor (leftCross)->getText(), "Crossfeed");
    EXPECT_EQ (e->getLabelFor (e->getSlider (SD::rFeedbackIndex))->getText(), "Feedback");
    EXPECT_EQ (e->getLabelFor (pan)->getText(), "Pan");
    EXPECT_EQ (e->getLabelFor (e->getSlider (SD::wetIndex))->getText(), "Wet");
    EXPECT_TRUE ((bool) e->getSlider (SD::lFeedbackIndex)->getProperties()["fromCentre"]);
    EXPECT_FALSE (e->getSlider (SD::dryIndex)->getProperties().contains ("fromCentre"));
    EXPECT_EQ (e->leftLabel.getText(), "Left Delay");

    // The dividers between the sections, in the line colour.
    ASSERT_EQ (e->separators.size(), 6);
    EXPECT_EQ (e->separators[1], juce::Rectangle<int> (254, 36, 1, 464));
    EXPECT_EQ (e->separators[2], juce::Rectangle<int> (450, 36, 1, 464));
    EXPECT_EQ (e->separators[4], juce::Rectangle<int> (450, 268, 98, 1));
    EXPECT_EQ (e->separators[5], juce::Rectangle<int> (59, 500, 489, 1));
}

TEST_F (DelayEditorsTest, TheTapeDelayEditorLaysOutItsColumnsInQuarters)
{
    auto e = open<TapeDelayAudioProcessorEditor> (tape);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getWidth(), 600);
    EXPECT_EQ (e->getHeight(), 600);

    EXPECT_EQ (e->meters.outputMeters[0]->getBounds(), juce::Rectangle<int> (569, 46, 10, 544));
    EXPECT_EQ (e->meters.outputMeters[1]->getX(), 583);
    EXPECT_EQ (e->meters.inputMeters[0]->getX(), 2);
    EXPECT_EQ (e->meters.inputMeters[1]->getX(), 16);
    EXPECT_EQ (e->meters.gainMarks[0]->getBounds(), juce::Rectangle<int> (28, 36, 25, 564));
    EXPECT_EQ (e->meters.gainMarks[1]->getBounds(), juce::Rectangle<int> (542, 36, 25, 564));
    EXPECT_EQ (e->contentArea, juce::Rectangle<int> (58, 36, 484, 564));
    EXPECT_EQ (e->liveWaveform.getBounds(), juce::Rectangle<int> (58, 500, 484, 100));

    EXPECT_EQ (e->delayLabel.getBounds(), juce::Rectangle<int> (58, 36, 242, 30));
    EXPECT_EQ (e->wowLabel.getBounds(), juce::Rectangle<int> (300, 36, 121, 30));
    EXPECT_EQ (e->flutterLabel.getBounds(), juce::Rectangle<int> (300, 268, 121, 30));
    EXPECT_EQ (e->outputLabel.getBounds(), juce::Rectangle<int> (421, 36, 121, 30));
    EXPECT_EQ (e->mixLabel.getBounds(), juce::Rectangle<int> (421, 268, 121, 30));

    // The right columns split each half into two equal rows: 186 / 2 = 93.
    auto* trim = e->getSlider (TD::delayTrimIndex);
    auto* noise = e->getSlider (TD::noiseIndex);
    EXPECT_EQ (noise->getY() - trim->getY(), 93);
    EXPECT_EQ (e->getSlider (TD::dryIndex)->getY() - e->getSlider (TD::wetIndex)->getY(), 93);
    EXPECT_EQ (e->getLabelFor (e->getSlider (TD::wowFreqIndex))->getText(), "Frequency");
    EXPECT_EQ (e->getLabelFor (e->getSlider (TD::flutterIntIndex))->getText(), "Intensity");
    EXPECT_GE (e->getSlider (TD::flutterFreqIndex)->getY(), 306);

    // The delay section: input and feedback in a row, the knob, the button, the cuts.
    EXPECT_LT (e->getSlider (TD::inputIndex)->getRight(), e->getSlider (TD::feedbackIndex)->getX());
    EXPECT_EQ (e->delayKnob.getBounds(), juce::Rectangle<int> (58, 167, 242, 195));
    EXPECT_EQ (e->syncButton->getBounds(), juce::Rectangle<int> (144, 371, 70, 46));
    EXPECT_EQ (e->cutSlider.getBounds(), juce::Rectangle<int> (58, 427, 242, 65));
    EXPECT_EQ (e->delayKnob.sourceBox.getParentComponent(), nullptr);

    ASSERT_EQ (e->minorSeparators.size(), 6);
    EXPECT_EQ (e->minorSeparators[1], juce::Rectangle<int> (300, 36, 1, 464));
    EXPECT_EQ (e->minorSeparators[3], juce::Rectangle<int> (542, 36, 1, 564));
    EXPECT_EQ (e->minorSeparators[4], juce::Rectangle<int> (300, 268, 242, 1));

    // Without a title bar the layout takes the whole height.
    e->titlebar.reset();
    e->resized();
    EXPECT_EQ (e->contentArea, juce::Rectangle<int> (58, 0, 484, 600));
    EXPECT_EQ (e->delayLabel.getY(), 0);
}

TEST_F (DelayEditorsTest, TheEditorsControlsEditTheirParametersAndUndoTakesThemBack)
{
    auto e = open<StereoDelayAudioProcessorEditor> (stereo);
    ASSERT_TRUE (pumpUntil ([&] { return isSettled (stereo); }));
    stereo.undoManager.clearUndoHistory();

    // The tempo sync button switches sync off and on; both knobs follow.
    ASSERT_TRUE (e->syncButton->getToggleState());
    e->syncButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (stereo, SD::delaySyncIndex) == 0.0f; }));
    EXPECT_TRUE (e->leftDelayKnob.msReadout.isVisible());
    EXPECT_TRUE (e->rightDelayKnob.msReadout.isVisible());
    EXPECT_FALSE (e->syncButton->getToggleState());

    // The right knob at 0.3 is 1500 ms; the feedback knob sets its parameter.
    e->rightDelayKnob.knob.setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (get (stereo, SD::rDelayMsIndex), 1500.0f, 0.05f);
    EXPECT_NEAR (get (stereo, SD::lDelayMsIndex), 500.0f, 0.05f);
    e->getSlider (SD::lFeedbackIndex)->setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (get (stereo, SD::lFeedbackIndex), 60.0f);
    e->leftCutSlider.cutSlider.setMinValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (get (stereo, SD::lLowCutIndex), 10010.0f, 0.5f);

    ASSERT_TRUE (pumpUntil ([&] { return stereo.undoManager.canUndo() && stereo.undoManager.getNumActionsInCurrentTransaction() == 0; }));

    e->titlebar->undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return stereo.undoManager.canRedo(); }));

    // The changes may have fallen into more than one transaction.
    while (stereo.undoManager.canUndo())
        stereo.undoManager.undo();

    ASSERT_TRUE (pumpUntil ([&] { return get (stereo, SD::rDelayMsIndex) == 500.0f; }));
    EXPECT_EQ (get (stereo, SD::delaySyncIndex), 1.0f);
    EXPECT_EQ (get (stereo, SD::lFeedbackIndex), 30.0f);
    EXPECT_EQ (get (stereo, SD::lLowCutIndex), 20.0f);
    EXPECT_FALSE (e->rightDelayKnob.msReadout.isVisible());
    EXPECT_EQ (e->leftCutSlider.cutSlider.getMinValue(), 0.0);

    // The tape delay's knobs and sync button.
    auto t = open<TapeDelayAudioProcessorEditor> (tape);
    t->getSlider (TD::wowIntIndex)->setValue (t->getSlider (TD::wowIntIndex)->getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (get (tape, TD::wowIntIndex), tape.getRangedParameter (TD::wowIntIndex)->getNormalisableRange().end);
    t->syncButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (tape, TD::delaySyncIndex) == 0.0f; }));
    EXPECT_TRUE (t->delayKnob.msReadout.isVisible());
}

TEST_F (DelayEditorsTest, TheEditorShowsTheAudioAndTheTempoOfTheAudioThread)
{
    stereo.prepareToPlay (44100.0, 512);
    FixedPlayHead head;
    stereo.setPlayHead (&head);

    // Before an editor is open nothing receives the blocks.
    processSine (stereo);
    EXPECT_FALSE ((bool) stereo.liveAudioCallback);

    auto e = open<StereoDelayAudioProcessorEditor> (stereo);
    EXPECT_TRUE ((bool) stereo.liveAudioCallback);
    juce::AudioBuffer<float> window (2, 44100);
    ASSERT_TRUE (e->liveWaveform.fifo.copyOldest (window, 44100));
    EXPECT_EQ (window.getMagnitude (0, 44100), 0.0f) << "a flat line before audio flows";

    processSine (stereo);
    ASSERT_TRUE (e->liveWaveform.fifo.copyOldest (window, 44100));
    EXPECT_GT (window.getMagnitude (0, 44100 - 512, 512), 0.3f) << "the newest block is at the end of the window";
    EXPECT_EQ (window.getMagnitude (0, 0, 44100 - 512), 0.0f);

    // 3/4 at 90 bpm: the "1/4" is 3 x 0.25 x 60 / 90 = 0.5 s.
    const auto position = stereo.getLastPosition();
    EXPECT_EQ (position.bpm, 90.0);
    EXPECT_EQ (position.timeSigNumerator, 3);
    set (stereo, SD::lDelayNoteIndex, 1.0f);
    EXPECT_EQ (e->leftDelayKnob.timeLabel.getText(), "500.0 ms");

    // Closed, the editor takes its callback with it.
    e.reset();
    EXPECT_FALSE ((bool) stereo.liveAudioCallback);
    processSine (stereo);
    stereo.setPlayHead (nullptr);
}

TEST_F (DelayEditorsTest, TheStereoDelaysMetersMoveOnlyWhileItsEditorIsOpen)
{
    // The meters are fed while the editor shows them: a full-scale block with the editor
    // closed leaves them at rest, the same block with it open reaches the input and output.
    stereo.prepareToPlay (44100.0, 512);
    processSine (stereo);

    for (auto& m : stereo.levelMeasurers)
        EXPECT_LE (m.getLevel(), -100.0f);

    auto e = open<StereoDelayAudioProcessorEditor> (stereo);
    processSine (stereo);
    EXPECT_NEAR (stereo.levelMeasurers[0].getLevel(), 0.0f, 0.1f);
    EXPECT_NEAR (stereo.levelMeasurers[1].getLevel(), 0.0f, 0.1f);
    EXPECT_GT (stereo.levelMeasurers[2].getLevel(), -60.0f);
    EXPECT_GT (stereo.levelMeasurers[3].getLevel(), -60.0f);
}

TEST_F (DelayEditorsTest, TheTapeDelaysMetersMoveOnlyWhileItsEditorIsOpen)
{
    // As the stereo delay's: closed, a full-scale block leaves every meter at rest; open,
    // the input meters reach full scale and the output meters the dry share of it; closed
    // again, a further block feeds nothing (a fresh processor's meters were never fed).
    tape.prepareToPlay (44100.0, 512);
    processSine (tape);

    for (auto& m : tape.levelMeasurers)
        EXPECT_LE (m.getLevel(), -100.0f);

    {
        auto e = open<TapeDelayAudioProcessorEditor> (tape);
        processSine (tape);
        EXPECT_NEAR (tape.levelMeasurers[0].getLevel(), 0.0f, 0.1f);
        EXPECT_NEAR (tape.levelMeasurers[1].getLevel(), 0.0f, 0.1f);
        EXPECT_GT (tape.levelMeasurers[2].getLevel(), -60.0f);
        EXPECT_GT (tape.levelMeasurers[3].getLevel(), -60.0f);
    }

    TD closed;
    closed.prepareToPlay (44100.0, 512);
    open<TapeDelayAudioProcessorEditor> (closed).reset();
    processSine (closed);

    for (auto& m : closed.levelMeasurers)
        EXPECT_LE (m.getLevel(), -100.0f);
}

TEST_F (DelayEditorsTest, EditorsOpenAndCloseWhileAudioRuns)
{
    for (QuorvelleAudioProcessor* p : { (QuorvelleAudioProcessor*) &stereo, (QuorvelleAudioProcessor*) &tape })
    {
        p->prepareToPlay (44100.0, 256);
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 256);

                p->processBlock (buffer, midi);
                ++blocks;
            }
        });

        for (int i = 0; i < 20; ++i)
        {
            const int before = blocks;
            std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
            ASSERT_NE (editor, nullptr);

            // Some blocks reach the open editor before it closes again.
            ASSERT_TRUE (pumpUntil ([&] { return blocks > before + 2; }));
        }

        running = false;
        audio.join();
        EXPECT_GT (blocks.load(), 40);
    }
}

TEST_F (DelayEditorsTest, BothEditorsPaintInBothSchemes)
{
    const auto outputFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("delay-editor-shots");
    outputFolder.createDirectory();
    juce::Colour backgrounds[2];

    for (int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        stereo.setColourScheme (scheme);
        tape.setColourScheme (scheme);
        auto s = open<StereoDelayAudioProcessorEditor> (stereo);
        auto t = open<TapeDelayAudioProcessorEditor> (tape);
        auto& lf = PluginLookAndFeelInstances::getInstance()->getScheme (scheme);
        ASSERT_EQ (&s->getLookAndFeel(), &lf);

        // The tempo sync buttons: the note over the caption.
        for (auto* button : { s->syncButton, t->syncButton })
        {
            ASSERT_NE (button, nullptr);
            ASSERT_TRUE (button->getToggleState()) << "sync is on by default: drawn in the accent colour";
            ASSERT_EQ (button->getLocalBounds(), juce::Rectangle<int> (0, 0, 70, 46));

            juce::Image image (juce::Image::ARGB, 70, 46, true);
            {
                juce::Graphics g (image);
                button->paintEntireComponent (g, false);
            }

            // Inside the margin of 2: the note in the top 22 pixels, "Tempo Sync" under it.
            const InkMap note (image.getClippedImage ({ 2, 2, 66, 22 }));
            const InkMap caption (image.getClippedImage ({ 2, 24, 66, 20 }));
            EXPECT_GT (note.count, 30);
            EXPECT_LT (note.bounds.getWidth(), 30) << "one note, not a word";
            EXPECT_GT (caption.bounds.getWidth(), 40) << "two words";
            EXPECT_LE (caption.bounds.getHeight(), 14) << "on one line";
        }

        const auto shot = paint (*s);
        const auto tapeShot = paint (*t);
        juce::PNGImageFormat png;

        for (auto [image, name] : { std::pair<const juce::Image*, const char*> { &shot, "stereo" }, { &tapeShot, "tape" } })
        {
            juce::FileOutputStream out (outputFolder.getChildFile (juce::String (name) + (scheme == 0 ? "-dark.png" : "-light.png")));
            out.setPosition (0);
            out.truncate();
            png.writeImageToStream (*image, out);
        }

        backgrounds[scheme] = shot.getPixelAt (300, 595);

        // The dividers in their colours over the background.
        EXPECT_FALSE (near (shot.getPixelAt (254, 495), shot.getPixelAt (256, 495), 3)) << "a line between the two lines";
        EXPECT_FALSE (near (tapeShot.getPixelAt (300, 495), tapeShot.getPixelAt (302, 495), 1)) << "a faint line in the tape editor";

        // The waveform's flat line, the headings in the text colour, the knobs drawn.
        const auto wave = lf.findColour (PluginLookAndFeel::waveformColourId);
        EXPECT_GT (countNear (shot, { 60, 524, 480, 3 }, shot.getPixelAt (300, 510).overlaidWith (wave), 8), 400);
        EXPECT_GT (countNear (tapeShot, { 60, 524, 480, 3 }, tapeShot.getPixelAt (300, 510).overlaidWith (wave), 8), 400);
        const auto text = lf.findColour (PluginLookAndFeel::textColourId);
        EXPECT_GT (countNear (shot, s->leftLabel.getBounds(), text, 60), 20);
        EXPECT_GT (countNear (tapeShot, t->mixLabel.getBounds(), text, 60), 20);
        EXPECT_GT (quorvelle_test::countPixelsDrawnBy (s->leftDelayKnob, s->leftDelayKnob.knob), 150) << "the delay knob";
        EXPECT_GT (quorvelle_test::countPixelsDrawnBy (t->delayKnob, t->delayKnob.knob), 150);
    }

    EXPECT_FALSE (near (backgrounds[0], backgrounds[1], 40)) << "dark and light differ";
}
