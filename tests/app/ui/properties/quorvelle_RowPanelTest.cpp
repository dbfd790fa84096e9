// The standard rows together in the properties panel: painted headless in both colour
// schemes, edits made through them undone through the edit's undo manager one gesture
// at a time, parameters dragged onto them, and the transport held during a drag.

#include "quorvelle_PropertyRowTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <ui/properties/StringPropertyComp.h>
#include <ui/properties/HuePropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/SliderPropertyComp.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/DrawingHelpers.h>

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>

using namespace quorvelle_app_test;

namespace
{
    // The order of the calls matters: the tests find the name, colour and gain rows as rows[0],
    // rows[1] and rows[4]. The grid is 32 columns wide, with Name and Colour sharing the first
    // line and Mode, Loop and Gain the second.
    void buildStandardRows (RowTarget&, UIPropertySet& set)
    {
        set.addProperty (new StringPropertyComp (PropertyID ("Name"), {}, set.selection, false, false, 4.0f), 0, 0, 16);
        set.addProperty (new HuePropertyComp (PropertyID ("Colour"), {}, set.selection, false, 0.0f), 16, 0, 16);
        set.addChoiceProperty (PropertyID ("Mode"), { "Stereo", "Mono" }, {}, 0, 1, 8);
        set.addToggleButtonProperty (PropertyID ("Loop"), {}, 3, 8, 1, 8);
        set.addNumberProperty (PropertyID ("Gain"), {}, 16, 1, 16, 0.0, 100.0, 1.0, 4.0f, 1.0, false);
    }

    /** Pixels of the area that differ clearly from the colour, and the mean brightness of those. */
    std::pair<int, float> inkAndBrightnessIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        int count = 0;
        float brightness = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                // Compares brightness alone, so a change of hue at equal brightness does not
                // count, and the faint edge pixels of smoothed text are left out.
                if (std::abs (p.getBrightness() - background.getBrightness()) > 0.3f)
                {
                    ++count;
                    brightness += p.getBrightness();
                }
            }

        // With no such pixels the mean is 0 instead of a division by zero, so callers must check
        // the count before they trust the brightness.
        return { count, count > 0 ? brightness / (float) count : 0.0f };
    }

    // Runs the message loop in slices of 10 ms until the condition holds or the time is up. Timers
    // fire on that loop, so simply sleeping would not let the condition change.
    bool waitForRowPanel (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (10);

        // Asked once more, so a condition met during the last slice still counts.
        return condition();
    }
}

class RowPanelTest  : public PropertyRowTest {};

TEST_F (RowPanelTest, ThePanelOfStandardRowsPaintsInTheColoursOfEitherScheme)
{
    // The target has no edit here, so these values go into its own map. They are stored before it
    // is selected, ready for the rows' first read.
    target.set (PropertyID ("Name"), "Bass");
    target.set (PropertyID ("Colour"), "ff4cc3ff");
    target.set (PropertyID ("Mode"), "Mono");
    target.set (PropertyID ("Loop"), true);
    target.set (PropertyID ("Gain"), "40");
    // Must be set before the selection below, since createPropertySet calls it when the panel is
    // built; with no builder the set would stay empty.
    RowTargetPanelClass::buildRows = buildStandardRows;

    // The holder is declared after the manager it refers to, so it is destroyed first; the target
    // belongs to the fixture and outlives both.
    quorvelle_engine::SelectionManager manager;
    DetailComponentHolder holder (manager);
    holder.setSize (800, 230);
    manager.select (&target, false);
    // The panel is expected only after the message loop has run.
    pump();
    ASSERT_NE (holder.getPanel(), nullptr);
    pump();

    for (const bool lightScheme : { false, true })
    {
        instances().setLightColourScheme (lightScheme);
        holder.sendLookAndFeelChange();
        pump();

        ASSERT_NE (holder.getPanel(), nullptr);
        // Panel, rows and editors are fetched again in each pass, so nothing is kept from before
        // the change of scheme.
        const auto& rows = holder.getPanel()->getPropertySet().rows;
        ASSERT_EQ (rows.size(), 5);
        auto* hue = dynamic_cast<HuePropertyComp*> (rows[1].get())->getEditor();
        auto* name = dynamic_cast<StringPropertyComp*> (rows[0].get());
        const auto image = paintComponent (holder);

        // The stored colour's cell (hue 0.556, the fifth of nine) is drawn in its palette colour.
        const auto cell = hue->getCellBounds (5);
        // The image shows the whole holder, so points in the editor have to be converted to the
        // holder's coordinates before a pixel is read.
        const auto cellCentre = holder.getLocalPoint (hue, cell.getCentre());
        EXPECT_COLOUR_NEAR (image.getPixelAt (cellCentre.x, cellCentre.y), getPaletteColour (5));
        const auto other = holder.getLocalPoint (hue, hue->getCellBounds (0).getCentre());
        EXPECT_FALSE (coloursMatch (image.getPixelAt (other.x, other.y), getPaletteColour (0), 8))
            << "unselected cells are faint";

        // The label "Name:" is drawn in the scheme's text colour: bright on the dark
        // scheme, dark on the light one.
        const auto labelArea = holder.getLocalArea (name, juce::Rectangle<int> (6, 2, 60, name->getHeight() - 4));
        // A point 4 pixels before the end of the label area, clear of the short label text, gives
        // the background colour to compare with.
        const auto blankAt = holder.getLocalPoint (name, juce::Point<int> (name->getLabelWidthInPixels() - 4, name->getHeight() / 2));
        const auto textAt = image.getPixelAt (blankAt.x, blankAt.y);
        const auto [count, brightness] = inkAndBrightnessIn (image, labelArea, textAt);
        // Needed before the next check: without any ink the mean brightness is 0, which would pass
        // for dark text on the light scheme.
        EXPECT_GT (count, 20) << lightScheme;
        // Both sides ask whether text is brighter than the background, once for the painted pixels
        // and once for the scheme's colour, so one line serves both schemes.
        EXPECT_EQ (brightness > textAt.getBrightness(), schemeColours.schemeTextColour.getBrightness() > textAt.getBrightness())
            << lightScheme;

        // The field shows the stored text after its label.
        EXPECT_EQ (name->getEditor()->getText(), "Bass");
        EXPECT_EQ (name->getEditor()->findColour (juce::TextEditor::textColourId), schemeColours.schemeTextColour);
    }
}

//==============================================================================
class RowUndoTest  : public PropertyRowTest
{
protected:
    void SetUp() override
    {
        PropertyRowTest::SetUp();
        edit = quorvelle_test::createTestEdit ({});
        // From here on the target's values are properties of the edit's state, and set() goes
        // through the edit's undo manager.
        target.edit = edit.get();
        manager = std::make_unique<quorvelle_engine::SelectionManager>();
        manager->editViewState = &edit->getViewState();
    }

    void TearDown() override
    {
        // The order follows the references: the holder uses the manager, the manager points to the
        // edit's view state, and the target points to the edit. The target belongs to the fixture
        // and lives on, so its pointer is cleared before the edit goes.
        holder.reset();
        manager.reset();
        target.edit = nullptr;
        edit.reset();
        PropertyRowTest::TearDown();
    }

    /** Waits until the undo timer has closed the transaction of the last gesture. */
    bool waitForTransactionEnd()
    {
        auto& undo = edit->getUndoManager();
        // Also true when there is nothing to undo or the edit has no such timer. Without this wait
        // between gestures, the changes of the next one could join the transaction still open and
        // be undone together with it.
        return waitForRowPanel ([&] { return ! undo.canUndo() || edit->getUndoTransactionTimer() == nullptr
                                        || ! edit->getUndoTransactionTimer()->isTimerRunning(); });
    }

    std::unique_ptr<quorvelle_engine::Edit> edit;
    std::unique_ptr<quorvelle_engine::SelectionManager> manager;
    std::unique_ptr<DetailComponentHolder> holder;
};

TEST_F (RowUndoTest, EachGestureOnARowIsOneUndoStepOfTheEdit)
{
    RowTargetPanelClass::buildRows = buildStandardRows;
    target.set (PropertyID ("Colour"), "ff4cc3ff");
    target.set (PropertyID ("Gain"), "40");
    // The two values above were set through the undo manager as well. Clearing its history makes
    // them the starting state, so the undos below step back over gestures alone.
    edit->getUndoManager().clearUndoHistory();

    holder = std::make_unique<DetailComponentHolder> (*manager);
    holder->setSize (800, 230);
    manager->select (&target, false);
    pump();
    ASSERT_NE (holder->getPanel(), nullptr);
    const auto& rows = holder->getPanel()->getPropertySet().rows;
    auto* hue = dynamic_cast<HuePropertyComp*> (rows[1].get())->getEditor();
    // Gives a cell's centre in the editor's own coordinates, as the mouse events need it.
    const auto colourAt = [&] (int cell) { return hue->getCellBounds (cell).getCentre().toFloat(); };

    // A click on the first cell, then a drag over three cells.
    hue->mouseDown (rowMouseEvent (*hue, colourAt (0)));
    hue->mouseUp (rowMouseEvent (*hue, colourAt (0)));
    ASSERT_TRUE (waitForTransactionEnd());

    // rowMouseEvent is given no press point here, so none of these events is marked as dragged;
    // the gesture is made by the order of the calls, passing cells 2, 3 and 4.
    hue->mouseDown (rowMouseEvent (*hue, colourAt (2)));
    hue->mouseDrag (rowMouseEvent (*hue, colourAt (3)));
    hue->mouseUp (rowMouseEvent (*hue, colourAt (4)));
    ASSERT_TRUE (waitForTransactionEnd());

    // The text expected for cell k: hue k / 9 at saturation 0.7 and full brightness, so cell 4 has
    // hue 0.444.
    const auto colourOf = [] (int k) { return HueComp::toValueText (juce::Colours::red.withHue (k / 9.0f).withSaturation (0.7f)); };
    EXPECT_EQ (target.get (PropertyID ("Colour")).toString(), colourOf (4));

    auto& undo = edit->getUndoManager();
    ASSERT_TRUE (undo.undo());
    // One undo goes from cell 4 straight back to the click on cell 0; stopping at cell 2 or 3
    // would mean the drag had been split into several steps.
    EXPECT_EQ (target.get (PropertyID ("Colour")).toString(), colourOf (0));
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (target.get (PropertyID ("Colour")).toString(), "ff4cc3ff");

    // A typed number, refused text and undo.
    auto* number = dynamic_cast<NumberPropertyComp*> (rows[4].get())->getEditor();
    juce::Label* box = nullptr;
    for (auto* c : number->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            box = l;
    ASSERT_NE (box, nullptr);

    // Puts the typed value in a transaction of its own, apart from the colour changes.
    undo.beginNewTransaction();
    // The synchronous notification has the row handle the text before setText returns, so the
    // target can be checked at once. Text that is no number must leave the stored value alone.
    box->setText ("not a number", juce::sendNotificationSync);
    EXPECT_EQ (target.get (PropertyID ("Gain")).toString(), "40");
    box->setText ("75", juce::sendNotificationSync);
    // Compared as a number, since the stored text may be formatted differently from what was
    // typed.
    EXPECT_DOUBLE_EQ (target.get (PropertyID ("Gain")).toString().getDoubleValue(), 75.0);
    ASSERT_TRUE (waitForTransactionEnd());
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (target.get (PropertyID ("Gain")).toString(), "40");
    // Refreshes the row directly, so the check of the box does not wait for a change notice to
    // arrive.
    rows[4]->refresh();
    EXPECT_EQ (box->getText(), "Gain: 40");
}

//==============================================================================
namespace
{
    /** A control a parameter can be dropped from (as an LFO tile is). */
    struct PanelParameterSource  : public juce::Component,
                              public quorvelle_engine::ParameterisableDragDropSource
    {
        void droppedOntoParameterTarget() override                          { ++drops; }
        void assignParameter (quorvelle_engine::AutomatableParameter::Ptr p) override   { assigned = p; }

        int drops = 0;
        quorvelle_engine::AutomatableParameter::Ptr assigned;
    };

    // Samples the middle of the left and right edges and a point one pixel below the top; on a row
    // of 120 by 22 these are (0, 11), (119, 11) and (60, 1). All three must be red.
    bool hasRedFrame (juce::Component& row)
    {
        const auto image = paintComponent (row, juce::Colours::black);
        const auto red = schemeColours.red;
        return coloursMatch (image.getPixelAt (0, row.getHeight() / 2), red)
            && coloursMatch (image.getPixelAt (row.getWidth() - 1, row.getHeight() / 2), red)
            && coloursMatch (image.getPixelAt (row.getWidth() / 2, 1), red);
    }
}

TEST_F (RowUndoTest, AParameterDraggedOverARowWithAParameterFramesItInRedAndADropHandsItOver)
{
    auto* track = edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    // Takes a real parameter from the first filter on the edit's first audio track.
    quorvelle_engine::AutomatableParameter::Ptr parameter (track->getFilterList()->getFilters().getFirst()->getAutomatableParameter (0));
    ASSERT_NE (parameter, nullptr);

    const auto selection = listOf (&target);

    for (const bool withParameter : { true, false })
    {
        // In the second pass the rows get a null parameter: they still accept the drag but must
        // show no frame.
        const auto p = withParameter ? parameter : nullptr;
        std::vector<std::unique_ptr<PropertyComp>> rows;
        rows.push_back (std::make_unique<NumberPropertyComp> (PropertyID ("Gain"), "", selection, true, false, 0.0, 1.0, 0.01,
                                                              4.0f, 1.0, false, p, true, nullptr, nullptr, nullptr));
        rows.push_back (std::make_unique<ChoicePropertyComp> (PropertyID ("Mode"), "", selection, juce::StringArray ("A"), p));
        rows.push_back (std::make_unique<ButtonPropertyComp> (PropertyID ("Loop"), "", selection, 3, 0, 0.4f, true, nullptr, p));
        rows.push_back (std::make_unique<SliderPropertyComp> (nullptr, PropertyID ("Pan"), "", selection, p, 0.0f, 1.0f, 1.0f));

        for (auto& row : rows)
        {
            // This local name hides the fixture's target for the rest of the loop body. The cast
            // reaches the drop-target base that the four kinds of row share.
            auto* target = dynamic_cast<AutomationParameterDropTargerComp*> (row.get());
            ASSERT_NE (target, nullptr);
            row->setSize (120, 22);
            // A new source for every row, so its drop count and assigned parameter come from that
            // row alone.
            PanelParameterSource source;
            const juce::DragAndDropTarget::SourceDetails details (quorvelle_engine::AutomationDragDropTarget::dragDescription, &source, {});

            EXPECT_TRUE (target->isInterestedInDragSource (details));
            EXPECT_FALSE (target->isInterestedInDragSource ({ "somethingElse", &source, {} }));
            EXPECT_FALSE (hasRedFrame (*row));

            target->itemDragEnter (details);
            EXPECT_EQ (hasRedFrame (*row), withParameter) << row->getName();
            target->itemDragExit (details);
            EXPECT_FALSE (hasRedFrame (*row));

            // The exit above ended the hover, so the drag enters again; the drop itself must then
            // remove the frame, with no exit following.
            target->itemDragEnter (details);
            target->itemDropped (details);
            EXPECT_FALSE (hasRedFrame (*row));
            // The source is told of the drop even when the row has no parameter; in that case its
            // assigned pointer is still null.
            EXPECT_EQ (source.drops, 1);
            EXPECT_EQ (source.assigned, p) << row->getName();
        }
    }
}

TEST_F (RowUndoTest, ANumberBoxOrBarGivenAnEditHoldsItsTransportFromPressToRelease)
{
    target.set (PropertyID ("Gain"), "0.5");
    NumberPropertyComp number (PropertyID ("Gain"), "", listOf (&target), true, false, 0.0, 1.0, 0.01, 4.0f, 1.0,
                               false, nullptr, true, nullptr, nullptr, edit.get());
    SliderPropertyComp bar (edit.get(), PropertyID ("Gain"), "", listOf (&target), nullptr, 0.0f, 1.0f, 1.0f);
    // The same number row with a null edit as its last argument, to show that the hold depends on
    // the edit.
    NumberPropertyComp withoutEdit (PropertyID ("Gain"), "", listOf (&target), true, false, 0.0, 1.0, 0.01, 4.0f, 1.0,
                                    false, nullptr, true, nullptr, nullptr, nullptr);

    // At 200 pixels wide, the presses at x 50 fall inside the rows and the exit at x 250 outside.
    for (auto* row : std::initializer_list<juce::Component*> { &number, &bar, &withoutEdit })
        row->setSize (200, 22);

    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    auto* box = number.getEditor();
    box->mouseDown (rowMouseEvent (*box, { 50.0f, 10.0f }, down));
    EXPECT_TRUE (box->isHoldingTransport());
    box->mouseUp (rowMouseEvent (*box, { 50.0f, 10.0f }));
    EXPECT_FALSE (box->isHoldingTransport());

    box->mouseDown (rowMouseEvent (*box, { 50.0f, 10.0f }, down));
    // The pointer leaves with the button still down and no release follows, so the exit alone has
    // to let go of the transport.
    box->mouseExit (rowMouseEvent (*box, { 250.0f, 10.0f }, down));
    EXPECT_FALSE (box->isHoldingTransport());

    auto* slider = bar.getEditor();
    slider->mouseDown (rowMouseEvent (*slider, { 50.0f, 10.0f }, down));
    EXPECT_TRUE (slider->isHoldingTransport());
    slider->mouseUp (rowMouseEvent (*slider, { 50.0f, 10.0f }));
    EXPECT_FALSE (slider->isHoldingTransport());

    auto* plain = withoutEdit.getEditor();
    plain->mouseDown (rowMouseEvent (*plain, { 50.0f, 10.0f }, down));
    EXPECT_FALSE (plain->isHoldingTransport());
    // Completes the gesture, so the press is followed by its release before the row is destroyed.
    plain->mouseUp (rowMouseEvent (*plain, { 50.0f, 10.0f }));
}
