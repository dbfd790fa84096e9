/*
 * Turns a stored type name and amount into a grid step in beats, and moves beats or times towards
 * that grid. The tree's two properties are copied into typeName and amountValue, and updateType
 * derives typeIndex and beatFraction from the name. Both the setters and changes heard from the
 * tree refresh these copies, and the rounding methods read only them, not the tree.
 */
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    struct TypeInfo
    {
        const char* name;
        double fraction;
    };

    // The position in this table is the type index, and index 0 has to stay the entry without a
    // grid, since isActive and the rounding methods test for it.
    const TypeInfo typeTable[QuantisationType::numTypes] =
    {
        { "(none)",    0.0 },
        { "1/64 beat", 1.0 / 64.0 },
        { "1/32 beat", 1.0 / 32.0 },
        { "1/24 beat", 1.0 / 24.0 },
        { "1/16 beat", 1.0 / 16.0 },
        { "1/12 beat", 1.0 / 12.0 },
        { "1/9 beat",  1.0 / 9.0 },
        { "1/8 beat",  1.0 / 8.0 },
        { "1/6 beat",  1.0 / 6.0 },
        { "1/4 beat",  1.0 / 4.0 },
        { "1/3 beat",  1.0 / 3.0 },
        { "1/2 beat",  1.0 / 2.0 },
        { "1 beat",    1.0 }
    };

    /** Keeps only the digits and slashes, so that "1/16", "1/16 beats" and "1/16 beat"
        compare equal.
    */
    juce::String reduceTypeText (const juce::String& text)
    {
        return text.retainCharacters ("0123456789/");
    }

    /** The reduced text of each type's name, worked out once. */
    const juce::StringArray& getReducedTypeNames()
    {
        static const juce::StringArray reduced = []
        {
            juce::StringArray names;

            for (auto& t : typeTable)
                names.add (reduceTypeText (t.name));

            return names;
        }();

        return reduced;
    }
}

QuantisationType::QuantisationType()
    : state (ModelIds::QUANTISATION)
{
    initialise (nullptr);
}

QuantisationType::QuantisationType (const juce::ValueTree& ownersState, juce::UndoManager* um, Listening listening)
    : state (ownersState), listensToState (listening == Listening::itself)
{
    initialise (um);
}

// The copy listens to its own tree even when the other is fed by its owner, and it takes over
// neither the undo manager nor the StateMaker.
QuantisationType::QuantisationType (const QuantisationType& other)
    : state (other.state.isValid() ? other.state.createCopy() : juce::ValueTree (ModelIds::QUANTISATION))
{
    initialise (nullptr);
    typeIndex = other.typeIndex;
    beatFraction = other.beatFraction;
}

QuantisationType::~QuantisationType()
{
    if (listensToState)
        state.removeListener (this);
}

void QuantisationType::initialise (juce::UndoManager* um)
{
    if (listensToState)
        state.removeListener (this);

    undoManager = um;
    readType();
    readAmount();

    if (listensToState)
        state.addListener (this);

    updateType();
}

void QuantisationType::readType()
{
    auto* v = state.getPropertyPointer (ModelIds::type);
    typeName = v != nullptr ? v->toString() : juce::String();
}

void QuantisationType::readAmount()
{
    auto* v = state.getPropertyPointer (ModelIds::amount);
    amountValue = v != nullptr ? (float) *v : 1.0f;
}

juce::StringArray QuantisationType::getTypeNames (bool translated)
{
    juce::StringArray names;

    for (auto& t : typeTable)
        names.add (translated ? TRANS (t.name) : juce::String (t.name));

    return names;
}

juce::String QuantisationType::getTypeName (int index)
{
    if (index < 0 || index >= numTypes)
        return {};

    return typeTable[index].name;
}

void QuantisationType::setType (const juce::String& newType)
{
    if (newType == typeName)
        return;

    // Has to come before typeName is set: making the tree runs initialise, which rereads the name
    // from the tree and would overwrite the new one. It also supplies the undo manager for the
    // write below.
    makeStateIfNeeded();

    // Kept at once, as a cached value would: a tree not yet holding the setting (or one
    // that cannot hold it) still reads back what was set.
    typeName = newType;
    state.setProperty (ModelIds::type, newType, undoManager);
    // Needed although the listener derives the type too: an owner-fed setting or one without a
    // tree gets no callback of its own.
    updateType();
}

void QuantisationType::setAmount (float newAmount)
{
    if (newAmount == amountValue)
        return;

    makeStateIfNeeded();
    amountValue = newAmount;
    state.setProperty (ModelIds::amount, newAmount, undoManager);
}

void QuantisationType::makeStateIfNeeded()
{
    if (! state.isValid() && stateMaker != nullptr)
        stateMaker->makeQuantisationState (*this);
}

void QuantisationType::updateType()
{
    typeIndex = 0;

    // Most clips choose no quantisation: their empty text names no type, without the
    // reduced copy of it.
    if (typeName.isNotEmpty())
    {
        const auto& reducedNames = getReducedTypeNames();
        const auto reduced = reduceTypeText (typeName);

        // Index 0 is the result when nothing matches, so it is not compared. "1/16 beats" reduces
        // to "1/16" and gives index 4; a text without digits or slashes reduces to nothing and
        // stays at 0.
        for (int i = numTypes; --i >= 1;)
        {
            if (reduced == reducedNames[i])
            {
                typeIndex = i;
                break;
            }
        }
    }

    beatFraction = typeTable[typeIndex].fraction;
}

double QuantisationType::roundBeatToNearest (double beat) const
{
    if (typeIndex == 0)
        return beat;

    // With a step of 0.25, beat 1.1 gives floor (4.4 + 0.5) = 4 and so 1.0, while 1.125 is
    // half-way and goes up to 1.25. Using floor makes halves go up for negative beats too.
    const double grid = std::floor (beat / beatFraction + 0.5) * beatFraction;
    const float proportion = amountValue;

    if (proportion == 1.0f)
        return grid;

    // An amount of 0.5 moves beat 1.1 half-way to 1.0, giving 1.05.
    return beat + (grid - beat) * (double) proportion;
}

double QuantisationType::roundTime (const TempoSequence& tempo, double time, double roundingOffset) const
{
    const int index = typeIndex;
    const double step = beatFraction;

    // The step is tested as well as the index because the two are read without a lock, and
    // updateType sets the index before the step; a zero step would divide by zero below.
    if (index == 0 || step <= 0.0)
        return time;

    const double beat = tempo.timeToBeats (time);
    // At two beats a second and a step of 0.25, 0.55 s is beat 1.1: an offset of 0.4999999999
    // gives beat 1.0 (0.5 s), 0.9999999999 gives beat 1.25 (0.625 s). The grid lies in beats, but
    // the partial move below is made in seconds.
    const double gridTime = tempo.beatsToTime (std::floor (beat / step + roundingOffset) * step);
    const float proportion = amountValue;

    if (proportion < 1.0f)
        return time + (gridTime - time) * (double) proportion;

    return gridTime;
}

void QuantisationType::copyFrom (const QuantisationType& other)
{
    // Equal settings write nothing, so a setting without a tree does not have one made for it.
    setAmount (other.getAmount());

    if (other.getType() != getType())
        setType (other.getType());
}

void QuantisationType::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // An owner listening further up may pass on changes of other trees, which are ignored here.
    if (tree != state)
        return;

    if (id == ModelIds::type)
    {
        readType();
        updateType();
    }
    else if (id == ModelIds::amount)
    {
        readAmount();
        beatFraction = typeTable[typeIndex].fraction;
    }
}

} // namespace quorvelle_engine
