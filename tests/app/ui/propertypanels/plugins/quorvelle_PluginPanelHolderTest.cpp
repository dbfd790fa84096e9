// Plug-in panels in the properties panel holder, as the edit tab shows them: selecting a
// plug-in shows its rows and tabs, a click on a row's button changes the plug-in and undo
// restores it, and the equaliser's curve is painted where its row lies.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/plugins/EqualiserFilterPanel.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{

    class PluginPanelHolderTest  : public PluginPanelTest
    {
    protected:
        PropertyComp* shownRow (DetailComponentHolder& holder, const char* id)
        {
            if (auto* panel = holder.getPanel())
                for (auto* row : panel->getPropertySet().rows)
                    if (row->propertyID == PropertyID (id) && row->isVisible())
                        return row;

            return nullptr;
        }
    };
}

TEST_F (PluginPanelHolderTest, SelectingAPluginShowsItsPanelAndAButtonClickChangesItWithUndo)
{
    auto* delay = insert<DelayFilter> (0, "delay");
    DetailComponentHolder holder (*manager);
    holder.setSize (1000, 240);
    EXPECT_EQ (holder.getPanel(), nullptr);

    manager->select (delay, false);
    quorvelle_test::pumpMessageLoop (50);
    ASSERT_NE (holder.getPanel(), nullptr);
    EXPECT_NE (shownRow (holder, "Length"), nullptr);
    EXPECT_NE (shownRow (holder, "Feedback"), nullptr);
    EXPECT_EQ (holder.getNumTabButtons(), 2);      // the panel and its mappings tab

    auto* enabled = dynamic_cast<ButtonPropertyComp*> (shownRow (holder, "Enabled"));
    ASSERT_NE (enabled, nullptr);
    ASSERT_NE (enabled->getEditor(), nullptr);
    EXPECT_TRUE (enabled->getEditor()->isActive());

    newTransaction();
    enabled->getEditor()->triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_FALSE (delay->isEnabled());

    undo();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_TRUE (delay->isEnabled());

    // The tempo button's menu, answered through the dialog seam: 1 beat at 120 bpm.
    edit->getTempoSequence().getTempo (0)->set (0, 120.0, 0.0f, false);
    auto* tempo = dynamic_cast<ButtonPropertyComp*> (shownRow (holder, "Tempo<p>"));
    ASSERT_NE (tempo, nullptr);
    responder.menuAnswers.push_back (960);
    tempo->getEditor()->triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (delay->length.get(), 500);

    // Deselecting empties the holder.
    manager->deselectAll();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (holder.getPanel(), nullptr);
}

TEST_F (PluginPanelHolderTest, TheEqualisersCurveIsPaintedInItsRow)
{
    auto* eq = insert<EqualiserFilter> (0, "4bandEq");
    eq->bandParameters[1][1]->setParameter (15.0f, false);
    DetailComponentHolder holder (*manager);
    holder.setSize (1000, 240);
    manager->select (eq, false);
    quorvelle_test::pumpMessageLoop (50);

    auto* editor = dynamic_cast<EqEditorComponent*> (shownRow (holder, "Equaliser"));
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getHeight(), 50);

    // Above the 0 dB line, under the raised band, the curve's fill is drawn; above the flat
    // low shelf it is not.
    const auto image = paintComponent (holder, juce::Colours::black);
    const auto origin = holder.getLocalPoint (editor, juce::Point<int>());
    const int gain15Y = juce::roundToInt (editor->getYForGain (15.0f));
    const int raisedX = editor->getXForFrequency (eq->midFreq1.get());
    const int flatX = editor->getXForFrequency (40.0f);
    const int probeY = gain15Y + (editor->getHeight() / 2 - gain15Y) / 2;

    const auto under = image.getPixelAt (origin.x + raisedX + 30, origin.y + probeY);
    const auto above = image.getPixelAt (origin.x + flatX, origin.y + probeY);
    EXPECT_NE (under.getARGB(), above.getARGB());
}
