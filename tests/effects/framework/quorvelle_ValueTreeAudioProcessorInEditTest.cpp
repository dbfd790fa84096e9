// The suite's effects as plug-ins of an edit: an effect just opened has nothing to undo
// and leaves the edit's history to the user's steps, and a change undone from the
// effect's own history can be redone, however the host left the values the history puts
// back.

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

TEST_F (ValueTreeAudioProcessorInEditTest, AnEffectJustOpenedHasNothingToUndoAndTheEditsUndoTakesBackTheUsersSteps)
{
    for (auto* name : { "#QCompressor", "#QStereo Delay", "#QTape Delay", "#QDucker" })
    {
        SCOPED_TRACE (name);
        TestEditSetup setup;
        setup.clipFile = [this] (int) { return sine; };
        edits.add (createTestEdit (setup).release());
        auto& e = *edits.getLast();
        auto& history = e.getUndoManager();
        auto* track = e.getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);

        // The edit as the user finds it: its clip's loop details read from the file.
        pumpMessageLoop (200);
        history.clearUndoHistory();

        // The user renames the track, then opens the effect on it, as the plug-in
        // chooser inserts it, with its window.
        const auto nameBefore = track->getName();
        history.beginNewTransaction();
        track->setName ("Vocals");
        history.beginNewTransaction();
        const auto filtersBefore = track->getFilterList()->getFilters().size();
        track->getFilterList()->insertFilter (VSTPlugin::create (description (name)), -1);
        history.beginNewTransaction();
        auto* plugin = findExternalPlugin (e);
        auto* fx = effectOf (plugin);
        ASSERT_NE (fx, nullptr);
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (fx->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // Past the ticks that close the effect's undo step, read its presets and write
        // its parameters into its tree: still nothing to undo, and undo leaves the
        // program the constructor chose, with its values.
        pumpMessageLoop (600);
        EXPECT_FALSE (fx->undoManager.canUndo());
        EXPECT_FALSE (fx->undoManager.undo());
        EXPECT_EQ (fx->getCurrentProgram(), 0);
        EXPECT_EQ (fx->parameterState.state.getProperty (quorvelle::EffectIds::currentProgram).toString(), fx->getProgramName (0));
        EXPECT_FALSE ((bool) fx->parameterState.state.getProperty (quorvelle::EffectIds::programDirty));

        for (auto param : fx->programs.getChild (0))
        {
            const auto id = param.getProperty (quorvelle::EffectIds::id).toString();
            auto* p = fx->getRangedParameter (fx->findParameterIndex (id));
            ASSERT_NE (p, nullptr) << id;
            const auto expected = p->convertFrom0to1 (p->convertTo0to1 ((float) (double) param.getProperty (quorvelle::EffectIds::value)));
            EXPECT_NEAR (fx->getParameterValueInUnits (fx->findParameterIndex (id)), expected, 1.0e-4f) << id;
        }

        // The edit's undo takes back what the user did: the effect, then the name.
        editor.reset();
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (findExternalPlugin (e), nullptr);
        EXPECT_EQ (track->getFilterList()->getFilters().size(), filtersBefore);
        EXPECT_EQ (track->getName(), "Vocals");
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (track->getName(), nameBefore);
        EXPECT_FALSE (history.canUndo());
    }
}
