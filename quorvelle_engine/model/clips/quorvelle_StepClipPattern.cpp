// The patterns of a step clip: PATTERN elements with one CHANNEL row per clip channel.

#include "quorvelle_StepClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_engine
{

namespace
{
    const juce::String whiteSpace (" \t\r\n");

    // A gate is a plain number or a fraction: "0.5" gives 0.5 and "3/4" gives 0.75. A zero or
    // unreadable divisor, as in "1/0", gives 0.0 instead of an infinite gate.
    double readGate (const juce::String& token)
    {
        const int slash = token.indexOfChar ('/');

        if (slash < 0)
            return token.getDoubleValue();

        const double divisor = token.substring (slash + 1).getDoubleValue();
        return divisor != 0.0 ? token.substring (0, slash).getDoubleValue() / divisor : 0.0;
    }

    /** The stored form of a per-step list with one value set: entries missing before
        the step are filled in with the value that a missing entry stands for.
    */
    template <typename Value>
    juce::String listWithValue (juce::Array<Value> list, int step, Value value, Value missing)
    {
        // Padding leaves the skipped steps sounding as before, since playback reads a missing
        // entry as the same value: setting step 4 of "100 90" to 50, with 127 as missing, gives
        // "100 90 127 127 50".
        while (list.size() <= step)
            list.add (missing);

        list.set (step, value);

        juce::StringArray tokens;

        for (auto v : list)
            tokens.add (juce::String (v));

        return tokens.joinIntoString (" ");
    }

    /** Edits of rows above this index are ignored. */
    constexpr int highestEditableRow = StepClip::maxNumChannels - 1;

    /** The start of a per-step list up to its maxNumNotes-th white-space separated token:
        a stored list of any length is read no further than a pattern can play.
    */
    juce::String firstSteps (const juce::String& list)
    {
        int tokens = 0;
        bool inToken = false;
        int i = 0;

        for (auto p = list.getCharPointer(); ! p.isEmpty(); ++p, ++i)
        {
            const bool space = whiteSpace.containsChar (*p);

            // A token counts at its first character, so the cut falls just before token 1025 and
            // never splits a number.
            if (! space && ! inToken && ++tokens > StepClip::Pattern::maxNumNotes)
                return list.substring (0, i);

            inToken = ! space;
        }

        return list;
    }
}

StepClip::Pattern::Pattern (const StepClip& c, int index)
    : clip (&c), state (c.getPatternsTree().getChild (index))
{
}

StepClip::Pattern::Pattern (const StepClip& c, const juce::ValueTree& v)
    : clip (&c), state (v)
{
}

juce::UndoManager* StepClip::Pattern::getUndoManager() const
{
    return clip != nullptr ? &clip->edit.getUndoManager() : nullptr;
}

// "numNotes" and "noteLength" come from files: read within limits, so that no stored
// value can make building a clip's playback walk billions of steps.
int StepClip::Pattern::getNumNotes() const
{
    // Parsed as 64 bits before limiting, so "5000000000" becomes 1024 rather than wrapping to some
    // other int; "-3" becomes 0.
    const auto stored = state[ModelIds::numNotes].toString().getLargeIntValue();
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxNumNotes, stored);
}

double StepClip::Pattern::getNoteLength() const
{
    const auto length = state[ModelIds::noteLength].toString().getDoubleValue();
    // The sign is tested before the limits are applied, because jlimit alone would turn -1 into
    // 1/64 and let the pattern play.
    return std::isfinite (length) && length > 0.0 ? juce::jlimit (minNoteLength, maxNoteLength, length) : 0.0;
}

void StepClip::Pattern::setNumNotes (int n)
{
    state.setProperty (ModelIds::numNotes, n, getUndoManager());
}

void StepClip::Pattern::setNoteLength (double l)
{
    state.setProperty (ModelIds::noteLength, l, getUndoManager());
}

// Counts CHANNEL children only, so other children do not shift the row numbers. A negative or too
// high channel gives an invalid tree, whose properties read as empty text, and the getters then
// return empty results.
juce::ValueTree StepClip::Pattern::getRow (int channel) const
{
    int n = 0;

    for (const auto& child : state)
        if (child.hasType (ModelIds::CHANNEL))
            if (n++ == channel)
                return child;

    return {};
}

juce::BigInteger StepClip::Pattern::getChannelSteps (int channel) const
{
    juce::BigInteger steps;

    // The last digit is step 0: only the last maxNumNotes digits can ever play.
    auto text = getRow (channel)[ModelIds::pattern].toString();

    if (text.length() > maxNumNotes)
        text = text.getLastCharacters (maxNumNotes);

    if (text.isNotEmpty())
    {
        steps.parseString (text, 2);
        steps.setNegative (false);
    }

    return steps;
}

juce::Array<int> StepClip::Pattern::getVelocities (int channel) const
{
    // Empty tokens are skipped because an entry's position is its step: a double space read as 0
    // would silence one step and move the later values.
    return readLenientIntList (firstSteps (getRow (channel)[ModelIds::velocities].toString()), whiteSpace, true);
}

juce::Array<double> StepClip::Pattern::getGates (int channel) const
{
    juce::StringArray tokens;
    tokens.addTokens (firstSteps (getRow (channel)[ModelIds::gates].toString()), whiteSpace, {});
    tokens.removeEmptyStrings();

    juce::Array<double> gates;

    for (auto& t : tokens)
        gates.add (readGate (t));

    return gates;
}

void StepClip::Pattern::setChannelSteps (int channel, const juce::BigInteger& steps)
{
    // Without this test the loop below would never end: an invalid tree takes no children, and
    // getRow never finds a negative channel.
    if (! state.isValid() || channel < 0)
        return;

    auto* um = getUndoManager();
    auto row = getRow (channel);

    if (! row.isValid())
    {
        if (steps.isZero())
            return;

        // Appends empty rows until the index exists: for channel 3 in a pattern with one row,
        // three are added.
        while (! (row = getRow (channel)).isValid())
            state.appendChild (juce::ValueTree (ModelIds::CHANNEL), um);
    }

    row.setProperty (ModelIds::pattern, steps.toString (2, 1), um);
}

void StepClip::Pattern::setStep (int channel, int step, bool on)
{
    if (channel > highestEditableRow || channel < 0 || step < 0)
        return;

    auto steps = getChannelSteps (channel);

    // This also ends the mutual calls: setVelocity and setGate, called below, call setStep again,
    // which finds the bit already set and returns here.
    if (steps[step] == on)
        return;

    steps.setBit (step, on);
    setChannelSteps (channel, steps);

    if (on)
    {
        // A stored 0 would keep the new step silent, so it is replaced. Past the list's end
        // nothing is written, since a missing velocity already plays as 127 and a missing gate as
        // 1.
        if (auto v = getVelocities (channel); step < v.size() && v[step] == 0)
            setVelocity (channel, step, defaultStepVelocity);

        if (auto g = getGates (channel); step < g.size() && g[step] == 0.0)
            setGate (channel, step, 1.0);
    }
}

void StepClip::Pattern::writeList (int channel, const juce::Identifier& id, const juce::String& text)
{
    auto row = getRow (channel);

    if (row.isValid())
        row.setProperty (id, text, getUndoManager());
}

void StepClip::Pattern::setVelocity (int channel, int step, int velocity)
{
    if (channel > highestEditableRow || channel < 0 || step < 0)
        return;

    // Goes first because it makes a missing row and may replace a stored 0 with the default
    // velocity; the list is read afterwards, so the requested value wins.
    setStep (channel, step, velocity != 0);
    writeList (channel, ModelIds::velocities, listWithValue (getVelocities (channel), step, velocity, 127));
}

void StepClip::Pattern::setGate (int channel, int step, double gate)
{
    if (channel > highestEditableRow || channel < 0 || step < 0)
        return;

    setStep (channel, step, gate != 0.0);
    writeList (channel, ModelIds::gates, listWithValue (getGates (channel), step, gate, 1.0));
}

void StepClip::Pattern::randomiseChannel (int channel)
{
    juce::Random random;
    random.setSeedRandomly();
    // Also clears steps stored past getNumNotes, which the loop does not reach.
    setChannelSteps (channel, {});

    for (int i = 0; i < getNumNotes(); ++i)
        setStep (channel, i, random.nextBool());
}

void StepClip::Pattern::randomiseSteps()
{
    const int numChannels = clip != nullptr ? clip->getChannels().size() : 0;

    if (numChannels <= 0)
        return;

    juce::Random random;
    random.setSeedRandomly();
    juce::Array<juce::BigInteger> rows;
    rows.resize (numChannels);

    for (int i = 0; i < getNumNotes(); ++i)
        rows.getReference (random.nextInt (numChannels)).setBit (i);

    // Rows that drew no step are written too, which clears their old steps.
    for (int c = 0; c < numChannels; ++c)
        setChannelSteps (c, rows[c]);
}

void StepClip::Pattern::shiftChannel (int channel, bool later)
{
    auto steps = getChannelSteps (channel);

    if (steps.isZero())
        return;

    // Bit n is step n: later turns steps 0 and 3 into 1 and 4, earlier turns them into 2 alone, as
    // step 0 drops off instead of wrapping round. Velocities and gates keep their places.
    steps.shiftBits (later ? 1 : -1, 0);
    setChannelSteps (channel, steps);
}

void StepClip::Pattern::setEveryNthStep (int channel, int n)
{
    if (n < 1)
        return;

    auto steps = getChannelSteps (channel);

    // Sets and clears: n = 4 over 16 steps leaves 0, 4, 8 and 12 on. Bits from getNumNotes upwards
    // stay as they were.
    for (int i = 0; i < getNumNotes(); ++i)
        steps.setBit (i, i % n == 0);

    setChannelSteps (channel, steps);
}

// The getters parse the stored text on each call, so a loop over steps should read the row once
// through this. The lists can be shorter than the pattern; check the index before use.
StepClip::Pattern::CachedChannel::CachedChannel (const Pattern& p, int channel)
    : steps (p.getChannelSteps (channel)),
      velocities (p.getVelocities (channel)),
      gates (p.getGates (channel))
{
}

} // namespace quorvelle_engine
