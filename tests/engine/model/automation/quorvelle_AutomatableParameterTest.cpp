// Automatable parameters tied to cached properties: stored values out of range and automated values written back later.
#include "quorvelle_PlainElementTestFixture.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

#include <optional>
#include <utility>

using namespace quorvelle_engine;

namespace
{
    using quorvelle_test::PlainElement;

    class AttachedParameterTest  : public quorvelle_test::PlainElementTest
    {
    protected:
        void TearDown() override
        {
            param = nullptr;
            PlainElementTest::TearDown();
        }

        void makeParameter (float minimum, float maximum)
        {
            value.referTo (state, ModelIds::level, &edit->getUndoManager(), 0.5f);
            param = new AutomatableParameter ("level", "Level", *element, minimum, maximum);
            element->addAutomatableParameter (param.get());
            param->attachToCurrentValue (value);
        }

        juce::CachedValue<float> value;
        AutomatableParameter::Ptr param;
    };

    /** Stands for the audio thread moving the parameter on while the message thread writes
        an earlier automated value into the property.
    */
    struct MovesOnWhenWritten  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id == ModelIds::level && next.has_value())
                param->setParameter (*std::exchange (next, std::nullopt), true);
        }

        AutomatableParameter* param = nullptr;
        std::optional<float> next;
    };
}

TEST_F (AttachedParameterTest, StoredValuesOutOfRangeAreTakenLimited)
{
    struct Case { juce::var stored; float expected; };
    const Case cases[] = { { 7.0, 1.0f }, { -3.0, -1.0f }, { 0.25, 0.25f } };

    for (const auto& c : cases)
    {
        state.setProperty (ModelIds::level, c.stored, nullptr);
        makeParameter (-1.0f, 1.0f);
        EXPECT_EQ (param->getCurrentValue(), c.expected) << c.stored.toString();
        param = nullptr;
        element = std::make_unique<PlainElement> (*edit, state);
    }
}

TEST_F (AttachedParameterTest, WritingAnAutomatedValueLaterNeverPullsTheParameterBack)
{
    makeParameter (0.0f, 1.0f);
    MovesOnWhenWritten mover;
    mover.param = param.get();
    state.addListener (&mover);

    const int undoSteps = edit->getUndoManager().getNumActionsInCurrentTransaction();

    param->setParameter (0.5f, true);
    param->setParameter (0.6f, true);
    EXPECT_EQ (value.get(), 0.5f);   // the default: nothing written yet

    mover.next = 0.9f;
    quorvelle_test::pumpMessageLoop (30);

    // The property got 0.6 first; the value that arrived meanwhile stays and is written next.
    EXPECT_EQ (param->getCurrentValue(), 0.9f);
    EXPECT_EQ (value.get(), 0.9f);
    EXPECT_EQ (edit->getUndoManager().getNumActionsInCurrentTransaction(), undoSteps);

    // Another writer of the property (an undo, say) still sets the value as it is.
    state.setProperty (ModelIds::level, 0.2, nullptr);
    EXPECT_EQ (param->getCurrentValue(), 0.2f);
    state.removeListener (&mover);
}

TEST_F (AttachedParameterTest, AManualChangeIsWrittenAtOnceAndUndoable)
{
    makeParameter (0.0f, 1.0f);
    edit->getUndoManager().beginNewTransaction();
    param->setParameter (0.8f, false);
    EXPECT_EQ ((float) state.getProperty (ModelIds::level), 0.8f);

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (param->getCurrentValue(), 0.5f);
    EXPECT_EQ (param->getPluginAndParamName(), "Level");
    EXPECT_EQ (param->getFullName(), "Level");
}
