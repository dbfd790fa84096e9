/*
 * Checks a quantisation setting whose type text selects a grid and whose amount sets how far a
 * beat moves towards the nearest grid line. Type, amount, grid index and beat fraction follow a
 * value tree, so a write by the setting, by another holder of the tree or by undo has to show in
 * them. The cases go from reading stored texts through the rounding to copies, undo and defaults.
 * The tests share no state and can run in any order.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

TEST (QuantisationTypeTest, TypeTextsSelectTheirGridByDigitsOnly)
{
    struct Case { const char* stored; int index; double fraction; };

    const Case cases[] = {
        { "",           0,  0.0 },
        { "(none)",     0,  0.0 },
        { "1/12",       5,  1.0 / 12.0 },
        { "1/16 beats", 4,  0.0625 },
        { "1/16 beat",  4,  0.0625 },
        { "12",         0,  0.0 },
        { "1 beat",     12, 1.0 },
        { "1/9 beat",   6,  1.0 / 9.0 },
    };

    for (auto& c : cases)
    {
        QuantisationType q;
        q.setType (c.stored);
        EXPECT_EQ (q.typeIndex, c.index) << c.stored;
        EXPECT_DOUBLE_EQ (q.beatFraction, c.fraction) << c.stored;
        EXPECT_EQ (q.isActive(), c.index != 0) << c.stored;
    }

    // Index 0 stands for no grid and 12 for a whole beat, so 13 is the first index past the end
    // and gives an empty name, as -1 does.
    EXPECT_EQ (QuantisationType::getTypeNames (false).size(), 13);
    EXPECT_EQ (QuantisationType::getTypeName (13), juce::String());
    EXPECT_EQ (QuantisationType::getTypeName (-1), juce::String());
}

TEST (QuantisationTypeTest, BeatsMoveToTheNearestGridLineByTheAmount)
{
    QuantisationType q;
    EXPECT_FLOAT_EQ (q.getAmount(), 1.0f);
    EXPECT_EQ (q.roundBeatToNearest (1.13), 1.13);

    q.setType ("1/4 beat");
    EXPECT_DOUBLE_EQ (q.roundBeatToNearest (1.13), 1.25);
    // 1.125 lies exactly halfway between 1.0 and 1.25 and goes up.
    EXPECT_DOUBLE_EQ (q.roundBeatToNearest (1.125), 1.25);
    EXPECT_DOUBLE_EQ (q.roundBeatToNearest (1.12), 1.0);

    q.setAmount (0.5f);
    // The line at 1.25 is 0.12 away, and half of that gives 1.19. An amount of 2 is not limited to
    // 1 and overshoots the line to 1.37.
    EXPECT_NEAR (q.roundBeatToNearest (1.13), 1.19, 1.0e-9);

    q.setAmount (2.0f);
    EXPECT_NEAR (q.roundBeatToNearest (1.13), 1.37, 1.0e-9);
}

TEST (QuantisationTypeTest, ACopyHasATreeOfItsOwnAndOwnersSeeUndo)
{
    QuantisationType q;
    q.setType ("1/8 beat");
    QuantisationType copy (q);
    copy.setType ("1 beat");
    EXPECT_EQ (q.typeIndex, 7);
    EXPECT_EQ (copy.typeIndex, 12);

    juce::UndoManager um;
    juce::ValueTree owner ("CLIP");
    QuantisationType bound;
    // The tree has to be in place before initialise, which ties the setting to it and to the undo
    // manager.
    bound.state = owner.getOrCreateChildWithName (ModelIds::QUANTISATION, nullptr);
    bound.initialise (&um);
    bound.setType ("1/2 beat");
    EXPECT_EQ (bound.typeIndex, 11);

    um.undo();
    EXPECT_EQ (bound.typeIndex, 0);
    EXPECT_FALSE (owner.getChildWithName (ModelIds::QUANTISATION).hasProperty (ModelIds::type));
}

TEST (QuantisationTypeTest, TypeAndAmountFollowTheTreeWhoeverWritesIt)
{
    juce::UndoManager um;
    juce::ValueTree owner ("CLIP");
    auto tree = owner.getOrCreateChildWithName (ModelIds::QUANTISATION, nullptr);
    tree.setProperty (ModelIds::type, "1/3 beat", nullptr);
    tree.setProperty (ModelIds::amount, 0.25, nullptr);

    QuantisationType q (tree, &um);
    EXPECT_EQ (q.getType(), "1/3 beat");
    EXPECT_EQ (q.typeIndex, 10);
    EXPECT_FLOAT_EQ (q.getAmount(), 0.25f);

    // Another writer (a paste, another view of the clip).
    tree.setProperty (ModelIds::type, "1/6 beat", nullptr);
    // Written without an undo manager, so the undo further down returns to 1/6 beat and 0.75, not
    // to the values the tree started with.
    tree.setProperty (ModelIds::amount, 0.75, nullptr);
    EXPECT_EQ (q.typeIndex, 8);
    EXPECT_DOUBLE_EQ (q.beatFraction, 1.0 / 6.0);
    EXPECT_FLOAT_EQ (q.getAmount(), 0.75f);

    // Writes go through the setting's undo manager, and undo brings both back.
    um.beginNewTransaction();
    q.setAmount (0.5f);
    q.setType ("1 beat");
    EXPECT_FLOAT_EQ ((float) tree[ModelIds::amount], 0.5f);
    EXPECT_EQ (tree[ModelIds::type].toString(), "1 beat");
    um.undo();
    EXPECT_EQ (q.typeIndex, 8);
    EXPECT_FLOAT_EQ (q.getAmount(), 0.75f);

    // Without the properties the defaults apply: no type, the whole amount.
    tree.removeAllProperties (nullptr);
    EXPECT_EQ (q.getType(), juce::String());
    EXPECT_EQ (q.typeIndex, 0);
    EXPECT_FALSE (q.isActive());
    EXPECT_FLOAT_EQ (q.getAmount(), 1.0f);

    // Setting what it already holds writes nothing.
    q.setAmount (1.0f);
    q.setType ({});
    EXPECT_EQ (tree.getNumProperties(), 0);
}
