// The bus compressor's, limiter's and gate/expander's editors headless: their layout at the
// default size, the transfer graph's curve, handles, drags, wheel and level bands, a knob
// turned and undone, both colour schemes painted, and the icons of the limiter's and the
// ducker's switches.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/dynamics/quorvelle_DynamicsEditors.h>
#include <quorvelle_effects/dynamics/quorvelle_CompressorAudioProcessorEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class DynamicsEditorsTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder a { "#QBus Compressor" }, b { "#QLimiter" }, c { "#QGate/Expander" }, d { "#QDucker" };

        template <typename Editor, typename Effect>
        static std::unique_ptr<Editor> open (Effect& fx)
        {
            return std::unique_ptr<Editor> (dynamic_cast<Editor*> (fx.createEditor()));
        }

        static void set (QuorvelleAudioProcessor& fx, const char* id, float v)
        {
            auto* p = fx.getRangedParameter (fx.findParameterIndex (id));
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                                         juce::ModifierKeys mods = {})
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
        }

        static void drag (CompressorGraph& g, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
        {
            g.mouseDown (mouseAt (g, from, from, mods));
            g.mouseDrag (mouseAt (g, to, from, mods));
            g.mouseUp (mouseAt (g, to, from, mods));
        }
    };
}

TEST_F (DynamicsEditorsTest, EachEditorLaysOutItsStripAndKnobsAtTheDefaultSize)
{
    BusCompressorAudioProcessor bus;
    auto busEditor = open<BusCompressorAudioProcessorEditor> (bus);
    ASSERT_NE (busEditor, nullptr);
    EXPECT_EQ (busEditor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 206));
    auto& s = busEditor->strip;
    EXPECT_EQ (s.gainMarks[1]->getBounds(), juce::Rectangle<int> (775, 36, 25, 170));
    EXPECT_EQ (s.outputMeters[0]->getBounds(), juce::Rectangle<int> (749, 46, 10, 150));
    EXPECT_EQ (s.outputMeters[1]->getBounds(), juce::Rectangle<int> (763, 46, 10, 150));
    EXPECT_EQ (s.gainMarks[2]->getBounds(), juce::Rectangle<int> (717, 36, 25, 170));
    EXPECT_EQ (s.gainMeter->getBounds(), juce::Rectangle<int> (705, 46, 10, 150));
    EXPECT_EQ (s.gainMarks[0]->getBounds(), juce::Rectangle<int> (400, 36, 25, 170));
    EXPECT_EQ (s.inputMeters[0]->getBounds(), juce::Rectangle<int> (427, 46, 10, 150));
    EXPECT_EQ (s.inputMeters[1]->getBounds(), juce::Rectangle<int> (441, 46, 10, 150));
    EXPECT_EQ (s.graph->getBounds(), juce::Rectangle<int> (455, 46, 246, 150));
    EXPECT_EQ (busEditor->getSectionComponents (4).getFirst()->getBounds().getCentreX(), 900);

    LimiterAudioProcessor limiter;
    auto limiterEditor = open<LimiterAudioProcessorEditor> (limiter);
    ASSERT_NE (limiterEditor, nullptr);
    EXPECT_EQ (limiterEditor->getBounds(), juce::Rectangle<int> (0, 0, 900, 206));
    auto& l = limiterEditor->strip;
    EXPECT_EQ (l.gainMarks[1]->getBounds(), juce::Rectangle<int> (575, 36, 25, 170));
    EXPECT_EQ (l.outputMeters[0]->getBounds(), juce::Rectangle<int> (549, 46, 10, 150));
    EXPECT_EQ (l.gainMeter->getBounds(), juce::Rectangle<int> (505, 46, 10, 150));
    EXPECT_EQ (l.gainMarks[0]->getBounds(), juce::Rectangle<int> (300, 36, 25, 170));
    EXPECT_EQ (l.inputMeters[0]->getBounds().getX(), 327);
    EXPECT_EQ (limiterEditor->getSectionComponents (0).getFirst()->getBounds(), juce::Rectangle<int> (15, 86, 70, 70));
    EXPECT_EQ (limiterEditor->getSectionComponents (2).getFirst()->getBounds(), juce::Rectangle<int> (215, 86, 70, 70));
    EXPECT_EQ (limiterEditor->getSectionComponents (5).getFirst()->getBounds(), juce::Rectangle<int> (615, 86, 70, 70));
    EXPECT_EQ (limiterEditor->getSectionComponents (3).getFirst()->getBounds(), juce::Rectangle<int> (815, 86, 70, 70));

    GateExpanderAudioProcessor gate;
    auto gateEditor = open<GateExpanderAudioProcessorEditor> (gate);
    ASSERT_NE (gateEditor, nullptr);
    EXPECT_EQ (gateEditor->strip.graph->getBounds(), juce::Rectangle<int> (455, 46, 246, 150));
    EXPECT_EQ (gateEditor->getSectionComponents (0).getFirst()->getBounds(), juce::Rectangle<int> (8, 89, 64, 64));
    EXPECT_EQ (gateEditor->getSectionComponents (4).getFirst()->getBounds(), juce::Rectangle<int> (328, 89, 64, 64));
    EXPECT_EQ (gateEditor->getSectionComponents (6).getFirst()->getBounds(), juce::Rectangle<int> (915, 86, 70, 70));
}

TEST_F (DynamicsEditorsTest, TheGraphDrawsTheCurveAndPlacesItsHandles)
{
    BusCompressorAudioProcessor fx;   // threshold -30 dB, ratio 2
    auto editor = open<BusCompressorAudioProcessorEditor> (fx);
    auto& graph = *editor->strip.graph;
    graph.setBounds (0, 0, 202, 202);   // a 200 x 200 plot

    EXPECT_NEAR (graph.getCurvePosition (1.0f), 0.75f, 1.0e-4f);
    EXPECT_NEAR (graph.getCurvePosition (0.25f), 0.25f, 1.0e-4f);
    EXPECT_LT (graph.getHandleCentre (0).getDistanceFrom ({ 101.0f, 101.0f }), 0.01f);
    EXPECT_LT (graph.getHandleCentre (1).getDistanceFrom ({ 201.0f, 51.0f }), 0.01f);
    EXPECT_EQ (graph.getHandleAt ({ 102.0f, 100.0f }), 0);
    EXPECT_EQ (graph.getHandleAt ({ 201.0f, 52.0f }), 1);
    EXPECT_EQ (graph.getHandleAt ({ 150.0f, 150.0f }), 2);

    // The curve in the accent colour: on the unity line at -45 dB, half the slope above -30.
    auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    const auto accent = graph.findColour (PluginLookAndFeel::accentColourId);

    auto isCurve = [&] (int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            if (image.getPixelAt (x, y + dy).getGreen() > 0 && std::abs (image.getPixelAt (x, y + dy).getHue() - accent.getHue()) < 0.05f)
                return true;

        return false;
    };

    EXPECT_TRUE (isCurve (51, 151));                 // -45 dB in, -45 dB out
    EXPECT_TRUE (isCurve (151, 76));                 // -15 dB in, -22.5 dB out
    EXPECT_FALSE (isCurve (151, 60));

    // With the limit switch the gate editor's curve is flat above the threshold; the
    // expander falls faster below it.
    GateExpanderAudioProcessor gate;
    set (gate, "threshold", -30.0f);
    set (gate, "ratio", 2.0f);
    auto gateEditor = open<GateExpanderAudioProcessorEditor> (gate);
    EXPECT_NEAR (gateEditor->strip.graph->getCurvePosition (0.75f), 0.75f, 1.0e-4f);
    EXPECT_NEAR (gateEditor->strip.graph->getCurvePosition (0.25f) * 60.0f - 60.0f, -45.0f - 7.5f, 1.0e-2f);
}

TEST_F (DynamicsEditorsTest, DraggingTheHandlesSetsThresholdRatioAndKneeAndUndoes)
{
    GateExpanderAudioProcessor fx;
    set (fx, "threshold", -30.0f);
    set (fx, "ratio", 2.0f);
    auto editor = open<GateExpanderAudioProcessorEditor> (fx);
    auto& graph = *editor->strip.graph;
    graph.setBounds (0, 0, 202, 202);

    // The parameter state's tree takes the settings before the history starts.
    auto stored = [&] (const char* id) { return (float) fx.parameterState.state.getChildWithProperty (EffectIds::id, id)[EffectIds::value]; };
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (stored ("threshold") + 30.0f) < 1.0e-3f && std::abs (stored ("ratio") - 2.0f) < 1.0e-3f; }));
    fx.undoManager.clearUndoHistory();

    // The threshold handle to the top: 0 dB, and undo takes it back; to the bottom: -60 dB.
    drag (graph, graph.getHandleCentre (0), { 101.0f, 1.0f });
    EXPECT_NEAR (fx.getParameterValueInUnits (0), 0.0f, 1.0e-3f);
    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.getNumActionsInCurrentTransaction() == 0 && fx.undoManager.canUndo(); }));
    fx.undoManager.undo();
    EXPECT_NEAR (fx.getParameterValueInUnits (0), -30.0f, 1.0e-3f);
    drag (graph, graph.getHandleCentre (0), { 101.0f, 201.0f });
    EXPECT_NEAR (fx.getParameterValueInUnits (0), -60.0f, 1.0e-3f);

    // Ratio at threshold -30: the curve's end at -15 dB is 2, at -29 dB 30, at the top 1.
    set (fx, "threshold", -30.0f);

    struct Case { float outDb, ratio; };
    const Case cases[] = { { -15.0f, 2.0f }, { -29.0f, 30.0f }, { 0.0f, 1.0f } };

    for (auto& c : cases)
    {
        drag (graph, graph.getHandleCentre (1), { 201.0f, 1.0f + 200.0f * -c.outDb / 60.0f });
        EXPECT_NEAR (fx.getParameterValueInUnits (1), c.ratio, c.ratio * 1.0e-3f) << c.outDb;
    }

    // Shift and 10 pixels down: the knee rises by a fifth of its range; the threshold stays.
    const auto handle = graph.getHandleCentre (0);
    drag (graph, handle, handle.translated (0.0f, 10.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (fx.getParameterValueInUnits (5), 6.0f, 1.0e-2f);
    EXPECT_NEAR (fx.getParameterValueInUnits (0), -30.0f, 1.0e-3f);

    // The wheel over the threshold handle changes the knee, elsewhere nothing.
    juce::MouseWheelDetails wheel { 0.0f, 0.25f, false, false, false };
    graph.mouseWheelMove (mouseAt (graph, { 10.0f, 190.0f }, { 10.0f, 190.0f }), wheel);
    EXPECT_NEAR (fx.getParameterValueInUnits (5), 6.0f, 1.0e-2f);
    graph.mouseWheelMove (mouseAt (graph, graph.getHandleCentre (0), graph.getHandleCentre (0)), wheel);
    EXPECT_NEAR (fx.getParameterValueInUnits (5), 6.0f - 0.3f, 1.0e-2f);

    // The bus compressor's graph has no knee: a shift drag changes nothing.
    BusCompressorAudioProcessor bus;
    auto busEditor = open<BusCompressorAudioProcessorEditor> (bus);
    auto& busGraph = *busEditor->strip.graph;
    busGraph.setBounds (0, 0, 202, 202);
    drag (busGraph, busGraph.getHandleCentre (0), busGraph.getHandleCentre (0).translated (0.0f, 30.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (bus.getParameterValueInUnits (0), -30.0f, 1.0e-3f);
}

TEST_F (DynamicsEditorsTest, LevelBandsFollowTheCoresMeasurers)
{
    BusCompressorAudioProcessor fx;
    fx.prepareToPlay (44100.0, 512);
    auto editor = open<BusCompressorAudioProcessorEditor> (fx);
    auto& graph = *editor->strip.graph;
    graph.setBounds (0, 0, 202, 202);

    // Nothing measured yet: the bands sit at the bottom-left corner.
    ASSERT_TRUE (pumpUntil ([&] { return graph.inputLevelX == 0 && graph.outputLevelY == 0; }));

    fx.dynamics.inputMeter.addLevel (-30.0f);
    fx.dynamics.outputMeter.addLevel (-15.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph.inputLevelX > 90; }));
    EXPECT_NEAR (graph.inputLevelX, 100, 6);    // decays a little between the reads
    EXPECT_NEAR (graph.outputLevelY, 150, 6);
}

TEST_F (DynamicsEditorsTest, AKnobTurnedChangesTheEffectAndUndoes)
{
    LimiterAudioProcessor fx;
    auto editor = open<LimiterAudioProcessorEditor> (fx);
    auto* ceiling = dynamic_cast<juce::Slider*> (editor->getSectionComponents (1).getFirst());
    ASSERT_NE (ceiling, nullptr);

    fx.undoManager.clearUndoHistory();
    ceiling->setValue (-12.0, juce::sendNotificationSync);
    EXPECT_NEAR (fx.getParameterValueInUnits (1), -12.0f, 1.0e-3f);
    const float plotHeight = (float) editor->strip.graph->getHeight() - 2.0f;
    EXPECT_NEAR (editor->strip.graph->getHandleCentre (0).y, 1.0f + plotHeight * 12.0f / 60.0f, 0.5f);

    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.getNumActionsInCurrentTransaction() == 0 && fx.undoManager.canUndo(); }));
    fx.undoManager.undo();
    EXPECT_NEAR (fx.getParameterValueInUnits (1), 0.0f, 1.0e-3f);
    EXPECT_NEAR (ceiling->getValue(), 0.0, 1.0e-3);

    // The soft-knee button switches between 0 and 5.
    auto* knee = dynamic_cast<juce::Button*> (editor->getSectionComponents (5).getFirst());
    ASSERT_NE (knee, nullptr);
    EXPECT_TRUE (knee->getToggleState());
    knee->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (5) == 0.0f; }));
}

TEST_F (DynamicsEditorsTest, TheEditorsPaintInBothSchemes)
{
    GateExpanderAudioProcessor fx;

    for (int scheme : { 0, 1 })
    {
        fx.setColourScheme (scheme);
        auto editor = open<GateExpanderAudioProcessorEditor> (fx);
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // The background is dark in the default scheme and light in the other.
        const auto background = image.getPixelAt (500, 200);
        EXPECT_EQ (background.getBrightness() > 0.5f, scheme == 1) << scheme;

        // The curve crosses the graph in the accent colour.
        const auto g = editor->strip.graph->getBounds();
        int accentPixels = 0;
        const auto accent = editor->findColour (PluginLookAndFeel::accentColourId);

        for (int y = g.getY(); y < g.getBottom(); ++y)
            for (int x = g.getX(); x < g.getRight(); ++x)
                if (std::abs (image.getPixelAt (x, y).getHue() - accent.getHue()) < 0.03f
                    && image.getPixelAt (x, y).getSaturation() > 0.5f)
                    ++accentPixels;

        EXPECT_GT (accentPixels, g.getWidth() * 2) << scheme;
    }

    fx.setColourScheme (0);
}

TEST_F (DynamicsEditorsTest, TheDuckersSidechainMeterComesAndGoesWithItsSwitch)
{
    DuckerAudioProcessor fx;   // sidechain on
    auto editor = open<DuckerAudioProcessorEditor> (fx);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 666, 206));
    auto& s = editor->strip;

    EXPECT_EQ (s.gainMarks[1]->getBounds(), juce::Rectangle<int> (641, 36, 25, 170));
    EXPECT_EQ (s.outputMeters[1]->getBounds(), juce::Rectangle<int> (629, 46, 10, 150));
    EXPECT_EQ (s.gainMeter->getBounds(), juce::Rectangle<int> (571, 46, 10, 150));
    EXPECT_EQ (s.inputMeters[0]->getBounds(), juce::Rectangle<int> (335, 46, 10, 150));
    EXPECT_EQ (s.sidechainMeter->getBounds(), juce::Rectangle<int> (368, 46, 10, 150));
    EXPECT_EQ (s.gainMarks[0]->getBounds(), juce::Rectangle<int> (380, 36, 25, 170));
    EXPECT_EQ (s.graph->getBounds(), juce::Rectangle<int> (407, 46, 160, 150));
    EXPECT_EQ (editor->getSectionComponents (0).getFirst()->getBounds(), juce::Rectangle<int> (20, 98, 70, 46));

    // Opening the effect left nothing to undo: the step that undo takes back below is the
    // click's.
    ASSERT_FALSE (fx.undoManager.canUndo());

    // The button switches the sidechain off: the meter goes, the scale moves left at once.
    auto* button = dynamic_cast<juce::Button*> (editor->getSectionComponents (0).getFirst());
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return s.sidechainMeter->getBounds().isEmpty(); }));
    EXPECT_EQ (fx.getParameterValueInUnits (0), 0.0f);
    EXPECT_EQ (s.gainMarks[0]->getBounds(), juce::Rectangle<int> (361, 36, 25, 170));
    EXPECT_EQ (s.graph->getBounds(), juce::Rectangle<int> (388, 46, 179, 150));

    // Undo brings it back, once the change has reached the state's tree (on the
    // processor's timer) and its undo step is closed.
    const auto sidechainInTheTree = [&] { return (double) fx.parameterState.state.getChildWithProperty (EffectIds::id, "sidechain")
                                                                                  .getProperty (EffectIds::value); };
    ASSERT_TRUE (pumpUntil ([&] { return sidechainInTheTree() == 0.0 && fx.undoManager.getNumActionsInCurrentTransaction() == 0; }));
    fx.undoManager.undo();
    ASSERT_TRUE (pumpUntil ([&] { return ! s.sidechainMeter->getBounds().isEmpty(); }));
    EXPECT_EQ (fx.getParameterValueInUnits (0), 1.0f);
}

TEST_F (DynamicsEditorsTest, TheDuckersAndLimitersSwitchesShowTheirIconsOverTheirNames)
{
    // The icon above its caption's strip (the bottom 20 pixels inside the margin of 2),
    // and the caption drawn in that strip.
    auto paintButton = [] (juce::Component& b)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        {
            juce::Graphics g (image);
            b.paintEntireComponent (g, false);
        }

        const auto content = b.getLocalBounds().reduced (2);
        auto iconArea = content;
        const auto captionArea = iconArea.removeFromBottom (juce::jmin (content.getHeight(), 20));
        EXPECT_GT (quorvelle_test::InkMap (image.getClippedImage (captionArea)).count, 20) << "the caption";
        return quorvelle_test::InkMap (image.getClippedImage (iconArea));
    };

    // The ducker's side chain: an arrow down onto a bar that spans the icon, drawn as
    // high as the button allows (a line of text would be a third of that).
    DuckerAudioProcessor ducker;
    auto duckerEditor = open<DuckerAudioProcessorEditor> (ducker);
    ASSERT_NE (duckerEditor, nullptr);
    auto* sidechain = duckerEditor->getSectionComponents (DuckerAudioProcessor::sidechainIndex).getFirst();
    ASSERT_NE (sidechain, nullptr);
    const auto arrow = paintButton (*sidechain);
    EXPECT_TRUE (arrow.isArrowDownOntoBar());
    EXPECT_GT (arrow.bounds.getHeight(), (sidechain->getHeight() - 24) / 2);

    // The limiter's soft knee: a line rising from the lower left, bending into a flat top
    // on the right, as high as a third of the button at least.
    LimiterAudioProcessor limiter;
    auto limiterEditor = open<LimiterAudioProcessorEditor> (limiter);
    ASSERT_NE (limiterEditor, nullptr);
    auto* knee = limiterEditor->getSectionComponents (LimiterAudioProcessor::softKneeIndex).getFirst();
    ASSERT_NE (knee, nullptr);
    const auto curve = paintButton (*knee);
    EXPECT_TRUE (curve.isRisingLineIntoFlatTop());
    EXPECT_GT (curve.bounds.getHeight(), (knee->getHeight() - 24) / 3);
}

TEST_F (DynamicsEditorsTest, TheCompressorsEditorLaysOutItsRowsAndKeepsTheFilterToTheSidechain)
{
    ScopedPresetsFolder presets { "#QCompressor" };
    CompressorAudioProcessor fx;
    EXPECT_FALSE (fx.dynamics.meteringEnabled);

    {
        std::unique_ptr<CompressorAudioProcessorEditor> editor (dynamic_cast<CompressorAudioProcessorEditor*> (fx.createEditor()));
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (fx.dynamics.meteringEnabled);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 460));

        // The button column: eight buttons 70 x 46 at x = 2, 53 apart.
        const auto modes = editor->getSectionComponents (0);
        ASSERT_EQ (modes.size(), 2);
        EXPECT_EQ (modes[0]->getBounds(), juce::Rectangle<int> (2, 39, 70, 46));
        EXPECT_EQ (modes[1]->getBounds(), juce::Rectangle<int> (2, 92, 70, 46));
        EXPECT_EQ (editor->getSectionComponents (16)[1]->getBounds(), juce::Rectangle<int> (2, 410, 70, 46));

        // The text buttons draw their text: the switched-on "Compressor" in the accent
        // colour, "Expander" beside it in the text colour, and nothing else around them.
        auto countPixels = [] (juce::Component& c, juce::Colour colour)
        {
            auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            int found = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    found += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                               + std::abs (p.getBlue() - colour.getBlue()) < 60 && p.getAlpha() > 128 ? 1 : 0;
                }

            return found;
        };

        const auto accent = editor->findColour (PluginLookAndFeel::accentColourId);
        EXPECT_GT (countPixels (*modes[0], accent), 10);
        EXPECT_EQ (countPixels (*modes[1], accent), 0);

        // The switched-off "Expander" in the inactive colour over the background.
        {
            auto image = editor->createComponentSnapshot (modes[1]->getBounds(), true, 1.0f);
            const auto ground = image.getPixelAt (1, 1);
            const auto ink = ground.overlaidWith (editor->findColour (PluginLookAndFeel::inactiveColourId));
            int found = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    found += std::abs (p.getRed() - ink.getRed()) + std::abs (p.getGreen() - ink.getGreen())
                               + std::abs (p.getBlue() - ink.getBlue()) < 8 ? 1 : 0;
                }

            EXPECT_GT (found, 10);
        }

        // The strip with the sidechain off, the make-up group, the knob and bottom rows.
        auto& s = editor->strip;
        EXPECT_EQ (s.gainMarks[1]->getBounds(), juce::Rectangle<int> (650, 36, 25, 184));
        EXPECT_EQ (s.outputMeters[0]->getBounds(), juce::Rectangle<int> (624, 46, 10, 164));
        EXPECT_EQ (s.gainMeter->getBounds(), juce::Rectangle<int> (580, 46, 10, 164));
        EXPECT_EQ (s.inputMeters[0]->getBounds(), juce::Rectangle<int> (302, 46, 10, 164));
        EXPECT_EQ (s.gainMarks[0]->getBounds(), juce::Rectangle<int> (328, 36, 25, 184));
        EXPECT_EQ (s.graph->getBounds(), juce::Rectangle<int> (355, 46, 221, 164));
        EXPECT_EQ (editor->getSectionComponents (17).getFirst()->getBounds(), juce::Rectangle<int> (696, 93, 70, 70));
        EXPECT_EQ (editor->getSectionComponents (7).getFirst()->getBounds().getPosition(), juce::Point<int> (808, 93));

        // Clicking "Filter" with the sidechain off changes nothing (a synthesized click,
        // which a button handles at once).
        auto& filter = *editor->filterButton;
        const auto centre = filter.getLocalBounds().getCentre().toFloat();
        static_cast<juce::Component&> (filter).mouseDown (mouseAt (filter, centre, centre));
        static_cast<juce::Component&> (filter).mouseUp (mouseAt (filter, centre, centre));
        EXPECT_EQ (fx.getParameterValueInUnits (CompressorAudioProcessor::filterStateIndex), 0.0f);
        auto* frequency = editor->getSectionComponents (CompressorAudioProcessor::filterFrequencyIndex).getFirst();
        EXPECT_FALSE (frequency->isEnabled());

        // It says why in the editor's own bubble by the button, in the editor's look, for
        // two seconds.
        const auto shownAt = juce::Time::getMillisecondCounter();
        auto* bubble = editor->filterBubble.get();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getParentComponent(), editor.get());
        EXPECT_TRUE (bubble->isVisible());
        EXPECT_EQ (&bubble->getLookAndFeel(), &editor->getLookAndFeel());
        EXPECT_TRUE (bubble->getBounds().expanded (20).intersects (filter.getBounds())) << bubble->getBounds().toString();
        pumpUntil ([&] { return juce::Time::getMillisecondCounter() - shownAt > 1700; }, 3000);
        EXPECT_TRUE (bubble->isVisible()) << "gone before two seconds";
        EXPECT_TRUE (pumpUntil ([&] { return ! bubble->isVisible(); }, 1500)) << "still there after two and a half seconds";
        EXPECT_LT (juce::Time::getMillisecondCounter() - shownAt, 2600u);

        // With the sidechain on it switches the filter, whose controls follow; the sidechain
        // switched off again takes the filter with it.
        auto* sidechain = dynamic_cast<juce::Button*> (editor->getSectionComponents (CompressorAudioProcessor::useSidechainIndex).getFirst());
        sidechain->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (CompressorAudioProcessor::useSidechainIndex) == 1.0f; }));
        editor->filterButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (CompressorAudioProcessor::filterStateIndex) == 1.0f; }));
        EXPECT_TRUE (pumpUntil ([&] { return frequency->isEnabled() && editor->filterButton->getToggleState(); }));

        sidechain->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return fx.getParameterValueInUnits (CompressorAudioProcessor::filterStateIndex) == 0.0f; }));
        EXPECT_TRUE (pumpUntil ([&] { return ! frequency->isEnabled() && ! editor->filterButton->getToggleState(); }));

        // The clip threshold follows the soft clip.
        auto* clip = editor->getSectionComponents (CompressorAudioProcessor::softClipThresholdIndex).getFirst();
        EXPECT_FALSE (clip->isEnabled());
        dynamic_cast<juce::Button*> (editor->getSectionComponents (CompressorAudioProcessor::softClipIndex).getFirst())->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return clip->isEnabled(); }));
    }

    EXPECT_FALSE (fx.dynamics.meteringEnabled);
}

TEST_F (DynamicsEditorsTest, TheCompressorsMetersMoveOnlyWhileItsEditorIsOpen)
{
    // The input, output and sidechain meters are fed while the editor shows them: a block
    // at -6 dB with the editor closed leaves them at rest, with it open it reaches them.
    ScopedPresetsFolder presets { "#QCompressor" };
    CompressorAudioProcessor fx;
    fx.prepareToPlay (44100.0, 512);

    auto block = [&]
    {
        juce::AudioBuffer<float> b (3, 512);
        juce::MidiBuffer midi;

        for (int c = 0; c < 3; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, 512);

        fx.processBlock (b, midi);
    };

    block();

    for (auto& m : fx.meters)
        EXPECT_LE (m.getLevel(), -100.0f);

    auto editor = open<CompressorAudioProcessorEditor> (fx);
    ASSERT_NE (editor, nullptr);
    block();
    EXPECT_NEAR (fx.meters[0].getLevel(), -6.02f, 0.1f);
    EXPECT_NEAR (fx.meters[1].getLevel(), -6.02f, 0.1f);
    EXPECT_NEAR (fx.meters[4].getLevel(), -6.02f, 0.1f);
    EXPECT_GT (fx.meters[2].getLevel(), -60.0f);
}

