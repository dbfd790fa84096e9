// The equaliser's editor headless: its resizable frame and the size kept in the state,
// the lay-out of graph, meters, buttons and panels, which panel shows, the band switches,
// the band menu, solo and its shading, the analyser modes, and painting in both schemes.

#include "quorvelle_EqualiserBandEditorTest.h"
#include <quorvelle_effects/editor/quorvelle_ResizableAudioProcessorEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>
#include <thread>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class EqualiserEditorTest  : public BandEditorTest
    {
    protected:
        void TearDown() override
        {
            editor.reset();
            BandEditorTest::TearDown();
        }

        EqualiserAudioProcessorEditor& open()
        {
            editor = std::make_unique<EqualiserAudioProcessorEditor> (eq);
            return *editor;
        }

        EQMultipleFilterEditor& graph()     { return editor->getFilterEditor(); }

        EqualiserAudioProcessor eq;
        std::unique_ptr<EqualiserAudioProcessorEditor> editor;
    };
}

TEST_F (EqualiserEditorTest, ItOpensInAResizableFrameThatKeepsItsSizeInTheState)
{
    auto& state = eq.parameterState.state;
    eq.undoManager.clearUndoHistory();

    {
        std::unique_ptr<juce::AudioProcessorEditor> opened (eq.createEditor());
        auto* frame = dynamic_cast<ResizableAudioProcessorEditor*> (opened.get());
        ASSERT_NE (frame, nullptr);
        ASSERT_NE (dynamic_cast<EqualiserAudioProcessorEditor*> (frame->getContent()), nullptr);
        EXPECT_EQ (frame->getBounds().getWidth(), 700);
        EXPECT_EQ (frame->getHeight(), 300);
        EXPECT_EQ ((int) state[EffectIds::uiWidth], 700);
        EXPECT_EQ ((int) state[EffectIds::uiHeight], 300);

        // The grip's limits, and the content filling the frame.
        struct Case { int w, h, expectedW, expectedH; };

        for (auto c : { Case { 100, 100, 670, 270 }, Case { 2000, 2000, 1200, 800 }, Case { 900, 500, 900, 500 } })
        {
            frame->constrainer.setBoundsForComponent (frame, { 0, 0, c.w, c.h }, false, false, true, true);
            EXPECT_EQ (frame->getWidth(), c.expectedW);
            EXPECT_EQ (frame->getHeight(), c.expectedH);
            EXPECT_EQ (frame->getContent()->getBounds(), frame->getLocalBounds());
        }

        EXPECT_EQ (frame->getResizer()->getBounds(), juce::Rectangle<int> (885, 485, 15, 15));
        EXPECT_FALSE (eq.undoManager.canUndo());
        EXPECT_EQ (eq.undoManager.getNumActionsInCurrentTransaction(), 0) << "the size is kept without undo";
    }

    // Reopened, it takes the stored size; one out of the limits (a damaged state) held
    // within them; half a stored size is ignored.
    struct Reopen { juce::var w, h; int expectedW, expectedH; };

    for (auto c : { Reopen { 900, 500, 900, 500 }, Reopen { 400, 200, 670, 270 }, Reopen { -5, 100000, 670, 800 },
                    Reopen { "wide", 500, 670, 500 }, Reopen { 1000, {}, 700, 300 } })
    {
        state.setProperty (EffectIds::uiWidth, c.w, nullptr);

        if (c.h.isVoid())
            state.removeProperty (EffectIds::uiHeight, nullptr);
        else
            state.setProperty (EffectIds::uiHeight, c.h, nullptr);

        std::unique_ptr<juce::AudioProcessorEditor> opened (eq.createEditor());
        EXPECT_EQ (opened->getWidth(), c.expectedW);
        EXPECT_EQ (opened->getHeight(), c.expectedH);
        EXPECT_EQ ((int) state[EffectIds::uiHeight], c.expectedH);
    }
}

TEST_F (EqualiserEditorTest, TheGraphMetersButtonsAndPanelsTakeTheirPlaces)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 700);
    ASSERT_EQ (e.getHeight(), 300);

    // 36 px title bar; meters 14 px apart from 5 px margins, 25 px scales, 5 px gaps.
    const juce::Rectangle<int> G (63, 36, 574, 264);
    EXPECT_EQ (e.filterEditor->getBounds(), G);
    EXPECT_EQ (e.frequencyGrid.getBounds(), G);
    EXPECT_EQ (e.scopes->getBounds(), G.withTrimmedBottom (20));
    EXPECT_EQ (e.analyserScale.getBounds(), juce::Rectangle<int> (597, 38, 40, 260));
    ASSERT_EQ (e.inputMeters.size(), 2);
    ASSERT_EQ (e.outputMeters.size(), 2);
    EXPECT_EQ (e.inputMeters[0]->getBounds(), juce::Rectangle<int> (7, 46, 10, 244));
    EXPECT_EQ (e.inputMeters[1]->getBounds(), juce::Rectangle<int> (21, 46, 10, 244));
    EXPECT_EQ (e.outputMeters[1]->getBounds(), juce::Rectangle<int> (683, 46, 10, 244));
    EXPECT_EQ (e.gainMarks[1]->getBounds(), juce::Rectangle<int> (642, 36, 25, 264));

    // The button row, centred over the graph: the global button, then five band switches.
    EXPECT_EQ (e.globalButton->getBounds(), juce::Rectangle<int> (272, 37, 26, 26));

    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (e.bandButtons[b]->getBounds(), juce::Rectangle<int> (298 + 26 * b, 37, 26, 26)) << b;

    EXPECT_EQ (e.globalPopup->getBounds(), juce::Rectangle<int> (186, 185, 288, 90));

    // A band panel follows its handle: held 15 px inside the graph, above a handle in the
    // lower part and below one in the upper part.
    struct Case { float hz, db; juce::Point<int> expected; };
    const Case cases[] = {
        { 1000.0f, 0.0f, { 388 - 190, 36 + 35 } },      // handle at x 388, y 168: the lower part
        { 1000.0f, 20.0f, { 388 - 190, 300 - 115 } },
        { 30.0f, 20.0f, { 63 + 15, 300 - 115 } },
        { 15000.0f, -25.0f, { 637 - 395, 36 + 35 } },
    };

    for (auto& c : cases)
    {
        setBand (eq, 2, peakNotch, c.hz, c.db, 1.0f);
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (get (eq, 13) - c.hz) < 0.01f; }));
        e.resized();
        EXPECT_EQ (e.bandPopups[2]->getPosition(), c.expected) << c.hz << " " << c.db;
        EXPECT_EQ (e.bandPopups[2]->getWidth(), 380);
    }

    // A panel under a pressed mouse keeps its place while its band moves.
    const auto before = e.bandPopups[2]->getBounds();
    e.bandPopups[2]->mouseDown (mouseAt (*e.bandPopups[2], { 100.0f, 50.0f }, { 100.0f, 50.0f }));
    set (eq, 13, 200.0f);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (get (eq, 13) - 200.0f) < 0.01f; }));
    e.resized();
    EXPECT_EQ (e.bandPopups[2]->getBounds(), before);
    e.bandPopups[2]->mouseUp (mouseAt (*e.bandPopups[2], { 100.0f, 50.0f }, { 100.0f, 50.0f }));
    EXPECT_NE (e.bandPopups[2]->getBounds(), before);

    // Less than 26 px under the title bar the row moves up by half the shortfall.
    e.setSize (700, 36 + 20);
    EXPECT_EQ (e.globalButton->getY(), 36 + 1 + (20 - 26) / 2);
}

TEST_F (EqualiserEditorTest, TheGlobalButtonAndTheSelectionChooseTheOnePanelThatShows)
{
    auto& e = open();
    auto shown = [&]
    {
        juce::String s = e.globalPopup->isVisible() ? "G" : "";

        for (int b = 0; b < 5; ++b)
            if (e.bandPopups[b]->isVisible())
                s << b;

        return s;
    };

    EXPECT_EQ (shown(), "");
    e.globalButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shown() == "G"; }));

    // Selecting band 2 closes the global panel; the global button hides the band panel
    // and a second click brings it back.
    e.selectedBandValue = 2;
    ASSERT_TRUE (pumpUntil ([&] { return shown() == "2"; }));
    e.globalButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shown() == "G"; }));
    e.globalButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shown() == "2"; }));

    // The cross: a press at (12, 12) closes; at (13, 12) it does not.
    auto* popup = e.bandPopups[2];
    popup->mouseDown (mouseAt (*popup, { 13.0f, 12.0f }, { 13.0f, 12.0f }));
    popup->mouseUp (mouseAt (*popup, { 13.0f, 12.0f }, { 13.0f, 12.0f }));
    pumpMessageLoop (50);
    EXPECT_EQ (shown(), "2");
    popup->mouseDown (mouseAt (*popup, { 12.0f, 12.0f }, { 12.0f, 12.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return shown().isEmpty(); }));
    EXPECT_TRUE (e.selectedBandValue.getValue() == juce::var (-1));

    // A press on a control inside a panel counts where it lies in the panel.
    e.selectedBandValue = 1;
    ASSERT_TRUE (pumpUntil ([&] { return shown() == "1"; }));
    auto* knob = e.getSectionComponents (6 + 1)[0];
    ASSERT_NE (knob, nullptr);
    ASSERT_EQ (knob->getParentComponent(), e.bandPopups[1]);

    for (auto [at, closes] : { std::pair<juce::Point<int>, bool> { { 30, 30 }, false }, { { 10, 10 }, true } })
    {
        const auto local = (at - knob->getPosition()).toFloat();
        e.bandPopups[1]->mouseDown (mouseAt (*knob, local, local));
        pumpMessageLoop (50);
        EXPECT_EQ (shown().isEmpty(), closes) << at.toString();
    }
}

TEST_F (EqualiserEditorTest, BandSwitchesAddRemoveAndOpenTheirBand)
{
    auto& e = open();
    auto* button = e.bandButtons[3];

    // Removed (0) -> on, no panel; on -> removed; disabled from the menu (2) -> removed,
    // with the band's panel open.
    struct Case { float before, after; int selected; };

    for (auto c : { Case { 0.0f, 1.0f, -1 }, Case { 1.0f, 0.0f, -1 }, Case { 2.0f, 0.0f, 3 } })
    {
        set (eq, 18, c.before);
        e.selectedBandValue = 0;
        button->mouseDown (mouseAt (*button, { 13.0f, 13.0f }, { 13.0f, 13.0f }));
        EXPECT_EQ (get (eq, 18), c.after) << c.before;
        EXPECT_TRUE (e.selectedBandValue.getValue() == juce::var (c.selected)) << c.before;
    }

    // Drawn at full colour when on, at half alpha otherwise.
    for (float state : { 1.0f, 2.0f })
    {
        set (eq, 18, state);
        const auto image = paint (*button);
        const auto pixel = image.getPixelAt (4, 13);
        EXPECT_EQ (pixel.getAlpha(), state == 1.0f ? 255 : 127) << state;
    }
}

TEST_F (EqualiserEditorTest, TheBandMenuEnablesShapesSolosAndRemoves)
{
    auto& e = open();
    setBand (eq, 1, peakNotch, 500.0f, 6.0f, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[1]->isActive(); }));

    // Its items for an enabled band: Disable, the shapes with the current one ticked,
    // Solo unticked, Remove.
    auto menu = graph().createBandMenu (1);
    juce::StringArray texts;
    int tickedShape = -1;

    for (juce::PopupMenu::MenuItemIterator i (menu, true); i.next();)
    {
        auto& item = i.getItem();
        texts.add (item.text);

        if (item.itemID >= EQMultipleFilterEditor::firstShapeItem && item.isTicked)
            tickedShape = item.itemID - EQMultipleFilterEditor::firstShapeItem;
    }

    EXPECT_TRUE (texts.contains ("Disable") && ! texts.contains ("Enable")) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts.contains ("Remove") && texts.contains ("Solo") && texts.contains ("High Pass"));
    EXPECT_EQ (tickedShape, (int) peakNotch);

    // Results through the menu seam, one after another.
    struct Case { int result; int parameter; float expected; };
    const Case cases[] = {
        { EQMultipleFilterEditor::disableItem, 6, 2.0f },
        { EQMultipleFilterEditor::enableItem, 6, 1.0f },
        { EQMultipleFilterEditor::firstShapeItem + (int) highShelf, 10, (float) highShelf },
        { EQMultipleFilterEditor::soloItem, EqualiserAudioProcessor::soloBandIndex, 1.0f },
        { EQMultipleFilterEditor::soloItem, EqualiserAudioProcessor::soloBandIndex, -1.0f },
        { 0, 6, 1.0f },
        { EQMultipleFilterEditor::removeItem, 6, 0.0f },
    };

    for (auto& c : cases)
    {
        TestCallouts::get().menuAnswers.push_back (c.result);
        paint (e);
        const auto at = graph().getHandlePosition (*graph().handles[1]);
        click (graph(), at, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (get (eq, c.parameter), c.expected) << c.result;
    }

    EXPECT_FALSE (graph().handles[1]->isActive()) << "removed: no handle";
    EXPECT_EQ (graph().getHandleAt (graph().getHandlePosition (*graph().handles[1])), nullptr);
}

TEST_F (EqualiserEditorTest, TheSoloedBandsRangeIsShaded)
{
    auto& e = open();

    struct Case { int shape; float hz, q, low, high; };
    const Case cases[] = {
        { peakNotch, 1000.0f, 1.0f, 707.1f, 1414.2f },
        { peakNotch, 1000.0f, 0.5f, 500.0f, 2000.0f },
        { bandStop, 1000.0f, 2.0f, 840.9f, 1189.2f },
        { highPass, 30.0f, 1.0f, 10.0f, 30.0f },
        { lowShelf, 200.0f, 1.0f, 200.0f, 20000.0f },
    };

    for (auto& c : cases)
    {
        setBand (eq, 2, c.shape, c.hz, 0.0f, c.q);
        set (eq, EqualiserAudioProcessor::soloBandIndex, 2.0f);
        ASSERT_TRUE (pumpUntil ([&] { return graph().showSolo; }));
        const auto image = paint (e);
        EXPECT_NEAR (graph().soloLow, c.low, c.low * 0.001f) << c.shape << " " << c.q;
        EXPECT_NEAR (graph().soloHigh, c.high, c.high * 0.001f) << c.shape << " " << c.q;

        // Inside the range the graph is lighter than outside it, at the same height.
        const auto area = graph().getBounds();
        const int y = area.getY() + 20;
        const float insideHz = std::sqrt (juce::jmax (20.0f, c.low) * juce::jmin (20000.0f, c.high));
        const int inside = area.getX() + (int) xForFrequency (insideHz, (float) area.getWidth());
        const int outside = c.high >= 19999.0f ? area.getX() + 2 : area.getRight() - 60;
        EXPECT_GT (image.getPixelAt (inside, y).getBrightness(), image.getPixelAt (outside, y).getBrightness() + 0.05f)
            << c.shape << " " << c.hz;
    }

    // Unsoloed, the shading goes at the next relevant change.
    set (eq, EqualiserAudioProcessor::soloBandIndex, -1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! graph().showSolo; }));
}

TEST_F (EqualiserEditorTest, TheAnalyserModeShowsItsSpectraAndThePanelsHoldTheirControls)
{
    auto& e = open();

    struct Case { float mode; bool pre, post; };

    for (auto c : { Case { 0.0f, false, false }, Case { 1.0f, true, false }, Case { 2.0f, false, true }, Case { 3.0f, true, true } })
    {
        set (eq, EqualiserAudioProcessor::analyserModeIndex, c.mode);
        ASSERT_TRUE (pumpUntil ([&] { return e.scopes->getScope (0)->isVisible() == c.pre && e.scopes->getScope (1)->isVisible() == c.post; }))
            << c.mode;
        EXPECT_TRUE (e.scopes->isVisible());
    }

    // A band panel: Frequency, Gain, Q and Shape from left to right; no slope control.
    e.selectedBandValue = 0;
    ASSERT_TRUE (pumpUntil ([&] { return e.bandPopups[0]->isVisible(); }));
    juce::StringArray labels;
    int lastX = -1;

    for (int section = 1; section <= 5; ++section)
    {
        for (auto* c : e.getSectionComponents (section))
        {
            auto* label = e.getLabelFor (c);
            ASSERT_NE (label, nullptr);
            labels.add (label->getText());
            EXPECT_GT (c->getX(), lastX);
            lastX = c->getX();
            EXPECT_TRUE (e.bandPopups[0]->getLocalBounds().contains (c->getBounds())) << label->getText();
        }
    }

    EXPECT_EQ (labels.joinIntoString (","), "Frequency,Gain,Q,Shape");

    // The global panel: output gain, solo gain and the analyser mode, in that order.
    juce::Array<juce::Component*> global;

    for (int section : { 30, 31, 32, 33 })
        global.addArray (e.getSectionComponents (section));

    ASSERT_EQ (global.size(), 3);
    EXPECT_LT (global[0]->getX(), global[1]->getX());
    EXPECT_LT (global[1]->getX(), global[2]->getX());
    auto* modeBox = dynamic_cast<juce::ComboBox*> (global[2]);
    ASSERT_NE (modeBox, nullptr);
    EXPECT_EQ (modeBox->getItemText (3), "Pre & Post");

    // Choosing "Off" in it hides both spectra.
    modeBox->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return ! e.scopes->getScope (0)->isVisible() && ! e.scopes->getScope (1)->isVisible(); }));
    EXPECT_EQ (get (eq, EqualiserAudioProcessor::analyserModeIndex), 0.0f);
}

TEST_F (EqualiserEditorTest, ItPaintsItsCurvesHandlesAndButtonsInBothSchemes)
{
    for (int scheme : { 0, 1 })
    {
        eq.setColourScheme (scheme);
        std::unique_ptr<juce::AudioProcessorEditor> opened (eq.createEditor());
        auto* frame = dynamic_cast<ResizableAudioProcessorEditor*> (opened.get());
        ASSERT_NE (frame, nullptr);
        auto& content = *dynamic_cast<EqualiserAudioProcessorEditor*> (frame->getContent());
        ASSERT_TRUE (pumpUntil ([&] { return &content.getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (scheme); }));

        setBand (eq, 0, lowShelf, 120.0f, 6.0f, 0.707f);
        setBand (eq, 1, peakNotch, 900.0f, 9.0f, 1.5f);
        setBand (eq, 2, peakNotch, 4000.0f, 9.0f, 2.0f);
        setBand (eq, 3, highPass, 40.0f, 0.0f, 0.707f);
        content.selectedBandValue = 2;
        ASSERT_TRUE (pumpUntil ([&] { return content.bandPopups[2]->isVisible() && content.getFilterEditor().handles[3]->isActive(); }));

        const auto image = paint (*frame);
        saveScreenshot (image, juce::String ("equaliser ") + (scheme == 0 ? "dark" : "light"));

        // Each active band's handle is its colour; the band switches too.
        auto& g = content.getFilterEditor();

        for (int b = 0; b < 4; ++b)
        {
            const auto centre = g.getHandlePosition (*g.handles[b]).roundToInt() + g.getPosition();
            const auto pixel = image.getPixelAt (centre.x, centre.y);
            const auto colour = getBandColour (b, 5);
            EXPECT_LT (std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen())
                         + std::abs (pixel.getBlue() - colour.getBlue()), 30) << b << " " << scheme;

            const auto button = content.bandButtons[b]->getBounds();
            EXPECT_EQ (image.getPixelAt (button.getX() + 4, button.getCentreY()), colour.withAlpha ((juce::uint8) 255)) << b;
        }

        // The overall curve at 4 kHz: +9 dB of the peak there, little from the others.
        const auto area = g.getBounds();
        const int column = area.getX() + juce::roundToInt (xForFrequency (4000.0f, (float) area.getWidth())) + 10;
        const float level = g.getLevelForY (g.overall->graph.curve.getYForX ((float) (column - area.getX())));
        const int row = rowNearest (image, column, { area.getY(), area.getCentreY() }, juce::Colour (0xffcccccc).withSaturation (0.05f));
        EXPECT_NEAR ((float) row, (float) area.getY() + yForDecibels (level, (float) area.getHeight()), 1.5f);
        EXPECT_GT (level, 7.0f);

        eq.setColourScheme (0);
    }
}

TEST_F (EqualiserEditorTest, ThePreparedSampleRateReachesTheCurvesOnTheMessageThread)
{
    auto& e = open();
    EXPECT_EQ (e.displayFilters->getSampleRate(), 44100.0);

    eq.prepareToPlay (48000.0, 512);
    EXPECT_EQ (e.displayFilters->getSampleRate(), 48000.0);

    // Prepared on another thread, the change is posted.
    std::thread preparer ([&] { eq.prepareToPlay (96000.0, 512); });
    preparer.join();
    ASSERT_TRUE (pumpUntil ([&] { return e.displayFilters->getSampleRate() == 96000.0; }));

    // After the editor is gone the processor prepares without it.
    editor.reset();
    eq.prepareToPlay (44100.0, 512);
    pumpMessageLoop (50);
}
