// The standard rows together in the properties panel: painted headless in both colour
// schemes, and edits made through them undone through the edit's undo manager one
// gesture at a time.

#include "quorvelle_PropertyRowTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <ui/properties/StringPropertyComp.h>
#include <ui/properties/HuePropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/DrawingHelpers.h>

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>

using namespace quorvelle_app_test;

namespace
{
    void buildStandardRows (RowTarget&, UIPropertySet& set)
    {
        set.addProperty (new StringPropertyComp (PropertyID ("Name"), {}, set.selection, false, false, 4.0f), 0, 0, 16);
        set.addProperty (new HuePropertyComp (PropertyID ("Colour"), {}, set.selection, false, 0.0f), 16, 0, 16);
        set.addChoiceProperty (PropertyID ("Mode"), { "Stereo", "Mono" }, {}, 0, 1, 8);
        set.addToggleButtonProperty (PropertyID ("Loop"), {}, 3, 8, 1, 8);
        set.addNumberProperty (PropertyID ("Gain"), {}, 16, 1, 16, 0.0, 100.0, 1.0, 4.0f, 1.0, false);
    }

    /** Pixels of the area that differ clearly from the colour, and the mean brightness of those. */
    std::pair<int, float> inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        int count = 0;
        float brightness = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (std::abs (p.getBrightness() - background.getBrightness()) > 0.3f)
                {
                    ++count;
                    brightness += p.getBrightness();
                }
            }

        return { count, count > 0 ? brightness / (float) count : 0.0f };
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump (10);

        return condition();
    }
}

class RowPanelTest  : public PropertyRowTest {};

TEST_F (RowPanelTest, ThePanelOfStandardRowsPaintsInTheColoursOfEitherScheme)
{
    target.set (PropertyID ("Name"), "Bass");
    target.set (PropertyID ("Colour"), "ff4cc3ff");
    target.set (PropertyID ("Mode"), "Mono");
    target.set (PropertyID ("Loop"), true);
    target.set (PropertyID ("Gain"), "40");
    RowTargetPanelClass::buildRows = buildStandardRows;

    quorvelle_engine::SelectionManager manager;
    DetailComponentHolder holder (manager);
    holder.setSize (800, 230);
    manager.select (&target, false);
    pump();
    ASSERT_NE (holder.getPanel(), nullptr);
    pump();

    for (const bool lightScheme : { false, true })
    {
        instances().setLightColourScheme (lightScheme);
        holder.sendLookAndFeelChange();
        pump();

        ASSERT_NE (holder.getPanel(), nullptr);
        const auto& rows = holder.getPanel()->getPropertySet().rows;
        ASSERT_EQ (rows.size(), 5);
        auto* hue = dynamic_cast<HuePropertyComp*> (rows[1].get())->getEditor();
        auto* name = dynamic_cast<StringPropertyComp*> (rows[0].get());
        const auto image = paintComponent (holder);

        // The stored colour's cell (hue 0.556, the fifth of nine) is drawn in its palette colour.
        const auto cell = hue->getCellBounds (5);
        const auto cellCentre = holder.getLocalPoint (hue, cell.getCentre());
        EXPECT_COLOUR_NEAR (image.getPixelAt (cellCentre.x, cellCentre.y), getPaletteColour (5));
        const auto other = holder.getLocalPoint (hue, hue->getCellBounds (0).getCentre());
        EXPECT_FALSE (coloursMatch (image.getPixelAt (other.x, other.y), getPaletteColour (0), 8))
            << "unselected cells are faint";

        // The label "Name:" is drawn in the scheme's text colour: bright on the dark
        // scheme, dark on the light one.
        const auto labelArea = holder.getLocalArea (name, juce::Rectangle<int> (6, 2, 60, name->getHeight() - 4));
        const auto blankAt = holder.getLocalPoint (name, juce::Point<int> (name->getLabelWidthInPixels() - 4, name->getHeight() / 2));
        const auto textAt = image.getPixelAt (blankAt.x, blankAt.y);
        const auto [count, brightness] = inkIn (image, labelArea, textAt);
        EXPECT_GT (count, 20) << lightScheme;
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
        target.edit = edit.get();
        manager = std::make_unique<quorvelle_engine::SelectionManager>();
        manager->editViewState = &edit->getViewState();
    }

    void TearDown() override
    {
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
        return waitFor ([&] { return ! undo.canUndo() || edit->getUndoTransactionTimer() == nullptr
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
    edit->getUndoManager().clearUndoHistory();

    holder = std::make_unique<DetailComponentHolder> (*manager);
    holder->setSize (800, 230);
    manager->select (&target, false);
    pump();
    ASSERT_NE (holder->getPanel(), nullptr);
    const auto& rows = holder->getPanel()->getPropertySet().rows;
    auto* hue = dynamic_cast<HuePropertyComp*> (rows[1].get())->getEditor();
    const auto colourAt = [&] (int cell) { return hue->getCellBounds (cell).getCentre().toFloat(); };

    // A click on the first cell, then a drag over three cells.
    hue->mouseDown (rowMouseEvent (*hue, colourAt (0)));
    hue->mouseUp (rowMouseEvent (*hue, colourAt (0)));
    ASSERT_TRUE (waitForTransactionEnd());

    hue->mouseDown (rowMouseEvent (*hue, colourAt (2)));
    hue->mouseDrag (rowMouseEvent (*hue, colourAt (3)));
    hue->mouseUp (rowMouseEvent (*hue, colourAt (4)));
    ASSERT_TRUE (waitForTransactionEnd());

    const auto colourOf = [] (int k) { return HueComp::toValueText (juce::Colours::red.withHue (k / 9.0f).withSaturation (0.7f)); };
    EXPECT_EQ (target.get (PropertyID ("Colour")).toString(), colourOf (4));

    auto& undo = edit->getUndoManager();
    ASSERT_TRUE (undo.undo());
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

    undo.beginNewTransaction();
    box->setText ("not a number", juce::sendNotificationSync);
    EXPECT_EQ (target.get (PropertyID ("Gain")).toString(), "40");
    box->setText ("75", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (target.get (PropertyID ("Gain")).toString().getDoubleValue(), 75.0);
    ASSERT_TRUE (waitForTransactionEnd());
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (target.get (PropertyID ("Gain")).toString(), "40");
    rows[4]->refresh();
    EXPECT_EQ (box->getText(), "Gain: 40");
}
