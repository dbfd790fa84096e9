#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class TempoSequence;

/** A quantisation setting over a QUANTISATION tree: one of thirteen grid types ("(none)"
    to "1 beat") and the proportion ("amount") by which positions move towards the grid.

    The tree keeps the type as its untranslated name; the index and the grid step in
    beats are derived from it whenever it changes. Message thread only, except that
    readers of typeIndex, beatFraction and the amount take no lock.
*/
class QuantisationType  : public juce::ValueTree::Listener
{
public:
    /** A free-standing setting over its own new, empty tree, without undo. */
    QuantisationType();

    /** How the setting hears of changes written to its tree by others (undo, a copy of
        the owner's state): through a listener of its own, or from an owner whose own
        listener of a tree above hears them anyway and hands each one to
        valueTreePropertyChanged, sparing the tree a listener (two allocations and their
        release for each MIDI clip of an edit).
    */
    enum class Listening { itself, throughItsOwner };

    /** A setting kept in the given QUANTISATION tree of its owner, bound with the undo
        manager (or none).
    */
    QuantisationType (const juce::ValueTree& ownersState, juce::UndoManager*,
                      Listening = Listening::itself);

    /** A setting over a deep copy of the other's tree (a new, empty one when the other
        has none yet), without undo.
    */
    QuantisationType (const QuantisationType&);

    ~QuantisationType() override;

    /** Binds type and amount to `state` with the undo manager (or none), listens to the
        tree (unless its owner hands it the changes) and derives the type. Owners that
        keep the setting in their own tree point `state` at their QUANTISATION child
        first.

        The setting is the tree's only listener on its behalf (or none): it keeps its own
        copies of the two properties instead of a juce::CachedValue each, which would add
        two more listeners (and two more handles of the tree) for every MIDI clip.
    */
    void initialise (juce::UndoManager*);

    static constexpr int numTypes = 13;

    /** The thirteen names in index order, translated when asked. */
    static juce::StringArray getTypeNames (bool translated);

    /** The untranslated name of a type index; empty outside 0..12. */
    static juce::String getTypeName (int index);

    juce::String getType() const                { return typeName; }
    float getAmount() const noexcept            { return amountValue; }
    bool isActive() const noexcept              { return typeIndex != 0; }

    /** Writes the type name through the undo manager when it differs. */
    void setType (const juce::String&);

    /** Writes the amount through the undo manager when it differs. */
    void setAmount (float);

    /** The nearest grid line at or above half-way (halves go up) when the amount is
        exactly 1, otherwise the position moved by the amount towards it. Unchanged
        while no type is chosen.
    */
    double roundBeatToNearest (double beat) const;

    /** An edit time moved to the grid of the type in the tempo: g = floor (beat ÷ step +
        roundingOffset) × step. 0.4999999999 gives the nearest line (halves down),
        0.9999999999 the next line at or after the time. An amount below 1 moves only
        that far towards it. Unchanged while no type is chosen. Any thread.
    */
    double roundTime (const TempoSequence&, double time, double roundingOffset) const;

    /** Takes the other setting's amount, then its type name when the names differ,
        both through this setting's undo manager.
    */
    void copyFrom (const QuantisationType&);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** An owner that makes the setting's tree only when the setting is first written:
        until then `state` is invalid and the setting reads as none chosen, amount 1.
    */
    struct StateMaker
    {
        virtual ~StateMaker() = default;

        /** Makes the tree and points the setting's `state` at it (through initialise). */
        virtual void makeQuantisationState (QuantisationType&) = 0;
    };

    /** The owner asked before a write while `state` is invalid (or none). */
    void setStateMaker (StateMaker* m) noexcept         { stateMaker = m; }

    juce::ValueTree state;
    int typeIndex = 0;
    double beatFraction = 0.0;

private:
    juce::UndoManager* undoManager = nullptr;
    StateMaker* stateMaker = nullptr;
    bool listensToState = true;     // false while the owner hands the tree's changes over
    juce::String typeName;          // the tree's "type"; empty while it has none
    float amountValue = 1.0f;       // the tree's "amount"; 1 while it has none

    void readType();
    void readAmount();
    void updateType();
    void makeStateIfNeeded();

    QuantisationType& operator= (const QuantisationType&) = delete;
};

} // namespace quorvelle_engine
