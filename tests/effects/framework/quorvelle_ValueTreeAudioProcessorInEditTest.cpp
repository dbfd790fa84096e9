// The suite's effects as plug-ins of an edit: a change undone from the effect's own
// history can be redone, however the host left the values the history puts back.

#include "../quorvelle_SuiteEffectInEditTest.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using ValueTreeAudioProcessorInEditTest = SuiteEffectInEditTest;
}

TEST_F (ValueTreeAudioProcessorInEditTest, AChangeUndoneInTheEffectCanBeRedoneOnceTheHostHasSeenTheUndo)
{
    // The edit leaves in the effect's tree the values the host wrote through the
    // parameters, and the parameter's range reads some of them back as a neighbour (the
    // stereo delay's wet level of 30 is stored as 30.0000019): the values an undo puts back.
    struct Case { const char* effect; const char* id; float typed; };
    const Case cases[] = { { "#QStereo Delay", "wet", 42.5f }, { "#QStereo Delay", "lfeedback", 61.0f },
                           { "#QCompressor", "threshold", -18.0f }, { "#QTape Delay", "wet", 77.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.effect) + " " + c.id);
        auto& e = makeEdit (VSTPlugin::create (description (c.effect)));
        auto* fx = effectOf (findExternalPlugin (e));
        ASSERT_NE (fx, nullptr);
        const int index = fx->findParameterIndex (c.id);
        auto* p = fx->getRangedParameter (index);
        ASSERT_NE (p, nullptr);

        fx->undoManager.clearUndoHistory();
        const float before = fx->getParameterValueInUnits (index);
        const auto dirtyBefore = fx->parameterState.state.getProperty (quorvelle::EffectIds::programDirty);
        ASSERT_NE (before, c.typed);

        // As a value typed into its readout reaches it.
        p->setValueNotifyingHost (p->convertTo0to1 (c.typed));
        ASSERT_TRUE (pumpUntil ([&] { return fx->undoManager.canUndo() && fx->undoManager.getNumActionsInCurrentTransaction() == 0; }));
        const float typed = fx->getParameterValueInUnits (index);   // as near as the range holds it
        EXPECT_NEAR (typed, c.typed, 1.0e-4f);

        ASSERT_TRUE (fx->undoManager.undo());
        EXPECT_EQ (fx->getParameterValueInUnits (index), before);

        // The parameter and the host see the undone value over the next timer ticks.
        pumpMessageLoop (400);
        EXPECT_EQ (fx->getParameterValueInUnits (index), before);
        EXPECT_EQ (fx->parameterState.state.getProperty (quorvelle::EffectIds::programDirty), dirtyBefore);
        ASSERT_TRUE (fx->undoManager.canRedo());

        ASSERT_TRUE (fx->undoManager.redo());
        pumpMessageLoop (400);
        EXPECT_EQ (fx->getParameterValueInUnits (index), typed);
        EXPECT_TRUE (fx->undoManager.canUndo());
    }
}
