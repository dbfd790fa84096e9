// The effect processor base: parameter identifiers, programs, dirty flag, undo grouping,
// saved state (with values out of range), A/B slots and the channel clearing of a block.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class EffectProcessorTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder presets { "#QFive Knobs" };
    };

    juce::MemoryBlock saveState (juce::AudioProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    juce::MemoryBlock treeBytes (const juce::ValueTree& t)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        t.writeToStream (out);
        return b;
    }
}

TEST_F (EffectProcessorTest, ParametersTakeTheIdentifiersOfTheirDeclarationOrder)
{
    FiveKnobEffect fx;
    ASSERT_EQ (fx.getParameters().size(), 5);

    struct Case { const char* id; const char* name; bool valueToText; float defaultValue; };
    const Case cases[] = { { "alpha", "Alpha", false, 0.25f }, { "bravo", "Bravo", false, 0.0f },
                           { "charlie", "Charlie", false, 1000.0f }, { "delta", "Delta", false, 1.0f },
                           { "echo", "Echo", true, -6.0f } };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (fx.getParameterID (i), cases[i].id);
        EXPECT_EQ (fx.getRangedParameter (i)->paramID, cases[i].id);
        EXPECT_EQ (fx.getRangedParameter (i)->getName (100), cases[i].name);
        EXPECT_EQ (fx.hasValueToText (i), cases[i].valueToText) << i;
        EXPECT_EQ (fx.hasTextToValue (i), cases[i].valueToText) << i;
        auto* p = fx.getRangedParameter (i);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), cases[i].defaultValue, 1.0e-3f) << i;
    }

    EXPECT_FALSE (fx.hasValueToText (5));
    EXPECT_EQ (fx.getRangedParameter (4)->getText (fx.getRangedParameter (4)->convertTo0to1 (-100.0f), 10), "-INF dB");
    EXPECT_EQ (fx.getName(), "#QFive Knobs");
    EXPECT_EQ (fx.getTailLengthSeconds(), 0.0);
}

TEST_F (EffectProcessorTest, AProgramSetsOnlyTheParametersItNamesAndClearsTheDirtyFlag)
{
    FiveKnobEffect fx;

    // Program 0 was chosen by the constructor.
    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (fx.get (2), 440.0f);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);
    EXPECT_EQ (fx.getNumPrograms(), 2);
    EXPECT_EQ (fx.programs.getChild (1).getNumChildren(), 3);

    fx.setCurrentProgram (1);
    const float expected[] = { 0.75f, -5.0f, 200.0f, 2.0f, -12.0f };   // the last two kept from "Full"

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (fx.get (i), expected[i], 1.0e-3f) << i;

    EXPECT_EQ (fx.getCurrentProgram(), 1);
    EXPECT_EQ (fx.getProgramName (1), "Partial");
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);

    // Any edit afterwards marks the program dirty.
    fx.set (0, 0.1f);
    pumpUntil ([&] { return (bool) fx.parameterState.state[EffectIds::programDirty]; }, 2000);
    EXPECT_TRUE ((bool) fx.parameterState.state[EffectIds::programDirty]);

    // Out of range: no current program, values kept, flag cleared.
    fx.setCurrentProgram (7);
    EXPECT_EQ (fx.getCurrentProgram(), -1);
    EXPECT_TRUE (fx.parameterState.state[EffectIds::currentProgram].isVoid());
    EXPECT_NEAR (fx.get (0), 0.1f, 1.0e-3f);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);
    EXPECT_EQ (fx.getProgramName (-1), "");

    fx.changeProgramName (0, "Renamed");
    EXPECT_EQ (fx.getProgramName (0), "Full");
}

TEST_F (EffectProcessorTest, TheConstructorsProgramIsNoUndoStepButAProgramChosenLaterIs)
{
    FiveKnobEffect fx;
    const float full[] = { 0.5f, 5.0f, 440.0f, 2.0f, -12.0f };

    // Nothing to undo, also once the tick that closes a step has passed.
    pumpMessageLoop (400);
    EXPECT_FALSE (fx.undoManager.canUndo());
    EXPECT_FALSE (fx.undoManager.undo());
    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (fx.get (i), full[i], 1.0e-3f) << i;

    // A program chosen afterwards is a step, and undoing it goes back to the first.
    fx.setCurrentProgram (1);
    fx.undoManager.beginNewTransaction();
    ASSERT_TRUE (fx.undoManager.undo());
    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (fx.get (i), full[i], 1.0e-3f) << i;

    EXPECT_FALSE (fx.undoManager.canUndo());

    // A state that an index out of range left without a current program has had one:
    // the program loaded after that is a step, undone back to none.
    fx.setCurrentProgram (7);
    fx.undoManager.beginNewTransaction();
    fx.setCurrentProgram (1);
    fx.undoManager.beginNewTransaction();
    ASSERT_TRUE (fx.undoManager.undo());
    EXPECT_EQ (fx.getCurrentProgram(), -1);
}

TEST_F (EffectProcessorTest, EditsCloseOneUndoTransactionOnceNoMouseButtonIsHeld)
{
    FiveKnobEffect fx;
    fx.undoManager.clearUndoHistory();

    auto closed = [&] { return fx.undoManager.getNumActionsInCurrentTransaction() == 0; };

    // Two quick edits: one transaction.
    fx.parameterState.state.getChild (0).setProperty (EffectIds::value, 0.9, &fx.undoManager);
    fx.parameterState.state.getChild (1).setProperty (EffectIds::value, 3.0, &fx.undoManager);
    ASSERT_TRUE (pumpUntil (closed, 3000));

    // A drag: the button stays down, the transaction stays open past several ticks.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    fx.parameterState.state.getChild (2).setProperty (EffectIds::value, 5000.0, &fx.undoManager);
    EXPECT_FALSE (pumpUntil (closed, 700));
    fx.parameterState.state.getChild (2).setProperty (EffectIds::value, 6000.0, &fx.undoManager);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    ASSERT_TRUE (pumpUntil (closed, 3000));

    // Undo takes back the whole drag, dirty flag included, then the two quick edits.
    ASSERT_TRUE (fx.undoManager.undo());
    EXPECT_NEAR ((double) fx.stored ("charlie"), 440.0, 1.0e-3);
    EXPECT_NEAR ((double) fx.stored ("bravo"), 3.0, 1.0e-4);
    ASSERT_TRUE (fx.undoManager.undo());
    EXPECT_NEAR ((double) fx.stored ("alpha"), 0.5, 1.0e-4);
    EXPECT_NEAR ((double) fx.stored ("bravo"), 5.0, 1.0e-4);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);
}

TEST_F (EffectProcessorTest, SavedStateComesBackWholeInTheSameEffectAndNotInAnother)
{
    FiveKnobEffect fx;
    fx.setCurrentProgram (1);
    fx.setABState (1);
    fx.set (3, 0.0f);
    pumpUntil ([&] { return (double) fx.stored ("delta") == 0.0; }, 2000);

    const auto bytes = saveState (fx);

    FiveKnobEffect other;
    other.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_NEAR (other.get (3), 0.0f, 1.0e-4f);
    EXPECT_NEAR (other.get (2), 200.0f, 1.0e-2f);
    EXPECT_EQ (other.getCurrentProgram(), 1);
    EXPECT_TRUE ((bool) other.parameterState.state[EffectIds::programDirty]);
    EXPECT_EQ (other.getABState(), 1);
    EXPECT_DOUBLE_EQ ((double) other.stored ("delta", EffectIds::altValue), 2.0);

    // Back to A restores A's values in the restored copy too.
    other.setABState (0);
    EXPECT_NEAR (other.get (3), 2.0f, 1.0e-4f);

    // Another effect's state, and bytes that are no tree, change nothing.
    MonoStereoAudioProcessor mono;
    const auto monoBytes = saveState (mono);
    const auto before = saveState (fx);
    fx.setStateInformation (monoBytes.getData(), (int) monoBytes.getSize());
    const char junk[] = "not a tree at all";
    fx.setStateInformation (junk, (int) sizeof (junk));
    fx.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (fx), before);
}

TEST_F (EffectProcessorTest, RestoredValuesOutOfRangeAreClampedAndMissingOnesTakeTheDefault)
{
    FiveKnobEffect fx;
    auto tree = fx.createProgramTree();

    struct Case { const char* id; juce::var value; float expected; };
    const Case cases[] = {
        { "alpha", 7.5, 1.0f },              // above the range
        { "bravo", -80.0, -10.0f },          // below
        { "charlie", "lots", 1000.0f },      // no number: the default
        { "delta", std::numeric_limits<double>::quiet_NaN(), 1.0f },
        // echo has no PARAM: the default
    };

    for (auto& c : cases)
    {
        juce::ValueTree p (EffectIds::PARAM);
        p.setProperty (EffectIds::id, c.id, nullptr);
        p.setProperty (EffectIds::value, c.value, nullptr);
        p.setProperty (EffectIds::altValue, 1.0e9, nullptr);
        tree.appendChild (p, nullptr);
    }

    const auto bytes = treeBytes (tree);
    fx.setStateInformation (bytes.getData(), (int) bytes.getSize());

    for (auto& c : cases)
    {
        const int i = fx.findParameterIndex (c.id);
        EXPECT_NEAR (fx.get (i), c.expected, 1.0e-3f) << c.id;
        EXPECT_NEAR ((double) fx.stored (c.id), c.expected, 1.0e-3) << c.id;
    }

    EXPECT_NEAR (fx.get (4), -6.0f, 1.0e-3f);
    EXPECT_DOUBLE_EQ ((double) fx.stored ("alpha", EffectIds::altValue), 1.0);
    EXPECT_DOUBLE_EQ ((double) fx.stored ("charlie", EffectIds::altValue), 20000.0);
}

TEST_F (EffectProcessorTest, ABSlotsKeepTwoSettingsAndSwitchingIsUndoable)
{
    FiveKnobEffect fx;
    const float a[] = { 0.5f, 5.0f, 440.0f, 2.0f, -12.0f };

    // First switch: both slots hold the same settings.
    fx.setABState (1);
    EXPECT_EQ (fx.getABState(), 1);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (fx.get (i), a[i], 1.0e-3f);
        EXPECT_NEAR ((double) fx.stored (fx.getParameterIdentifier (i), EffectIds::altValue), a[i], 1.0e-3);
    }

    EXPECT_EQ (fx.parameterState.state[EffectIds::altCurrentProgram].toString(), "Full");
    EXPECT_TRUE (fx.parameterState.state.hasProperty (EffectIds::altProgramDirty));

    // B gets a program of its own; A is untouched by it.
    fx.setCurrentProgram (1);
    fx.undoManager.beginNewTransaction();

    // Pressing the current slot again changes nothing.
    const auto before = saveState (fx);
    fx.setABState (1);
    EXPECT_EQ (saveState (fx), before);

    fx.setABState (0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (fx.get (i), a[i], 1.0e-3f) << i;

    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_EQ (fx.parameterState.state[EffectIds::altCurrentProgram].toString(), "Partial");

    // The slot left (B) differed from A: its remembered flag is set.
    EXPECT_TRUE ((bool) fx.parameterState.state[EffectIds::altProgramDirty]);

    // Undo brings B back with its values and program.
    fx.undoManager.beginNewTransaction();
    ASSERT_TRUE (fx.undoManager.undo());
    EXPECT_EQ (fx.getABState(), 1);
    EXPECT_EQ (fx.getCurrentProgram(), 1);
    EXPECT_NEAR (fx.get (1), -5.0f, 1.0e-3f);
}

TEST (EffectProcessorBlockTest, OutputChannelsBeyondTheInputsAreClearedBeforeTheEffectRuns)
{
    struct Seen : MonoStereoAudioProcessor
    {
        void processEffect (EffectProcessContext& c) override
        {
            ins = c.numInputChannels; outs = c.numOutputChannels; samples = c.numSamples;
            second = c.buffer.getMagnitude (1, 0, c.numSamples);
        }

        int ins = -1, outs = -1, samples = -1;
        float second = -1.0f;
    };

    Seen fx;
    fx.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> b (2, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            b.setSample (c, i, 0.5f);

    juce::MidiBuffer midi;
    fx.processBlock (b, midi);
    EXPECT_EQ (fx.ins, 1);
    EXPECT_EQ (fx.outs, 2);
    EXPECT_EQ (fx.samples, 64);
    EXPECT_EQ (fx.second, 0.0f);
    EXPECT_EQ (b.getSample (0, 10), 0.5f);

    // Two in, two out: nothing cleared.
    FiveKnobEffect stereo;
    for (int i = 0; i < 64; ++i)
        b.setSample (1, i, 0.5f);

    stereo.processBlock (b, midi);
    EXPECT_EQ (b.getSample (1, 10), 0.5f);
}
