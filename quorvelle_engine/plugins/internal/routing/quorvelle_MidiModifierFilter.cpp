// The MIDI modifier plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

// Transposes note messages in place, block by block, by an automatable amount. The parameter is
// attached to the semitonesUp property of the plug-in's state, so restoring that property and
// moving the parameter act on one setting, which applyToBuffer reads and rounds once per block.
QV_REGISTER_BUILT_IN_FILTER_TYPE (MidiModifierFilter, "midiModifier")

const char* MidiModifierFilter::xmlTypeName = "midiModifier";

MidiModifierFilter::MidiModifierFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    semitonesUp.referTo (state, ModelIds::semitonesUp, &edit.getUndoManager(), 0.0f);
    semitonesParam = addParam ("semitones up", TRANS("Semitones"), semitonesToText, textToSemitones, -36.0f, 36.0f);
    semitonesParam->attachToCurrentValue (semitonesUp);
}

MidiModifierFilter::~MidiModifierFilter()
{
    notifyListenersOfDeletion();
}

juce::String MidiModifierFilter::semitonesToText (float value)
{
    if (std::abs (value) < 0.01f)
        return "(" + TRANS("Original pitch") + ")";

    return getSemitonesAsString (value);
}

// The text shown for the original pitch starts with a bracket, so it reads back as 0; "-40" gives
// -36.
float MidiModifierFilter::textToSemitones (const juce::String& text)
{
    return juce::jlimit (-36.0f, 36.0f, text.trimStart().getFloatValue());
}

void MidiModifierFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    // Without this test a tree that lacks the property would read as 0 and lose the current
    // setting.
    if (v.hasProperty (ModelIds::semitonesUp))
    {
        const float value = v.getProperty (ModelIds::semitonesUp);

        if (value != semitonesUp.get())
            semitonesUp = value;
    }
}

void MidiModifierFilter::applyToBuffer (const AudioRenderContext& rc)
{
    if (rc.midiBuffer == nullptr)
        return;

    // Rounded half to even, as the platform's default rounding mode does.
    const int shift = (int) std::nearbyint (semitonesParam->getCurrentValue());

    if (shift == 0)
        return;

    for (auto& m : *rc.midiBuffer)
    {
        const auto* data = m.getRawData();

        // The note is the second byte, hence the size test. Controllers start at 0xb0 and stay
        // out. The mask wraps: 120 + 12 = 132 becomes 4, and 2 - 5 = -3 becomes 125.
        if (m.getRawDataSize() >= 2 && data[0] >= 0x80 && data[0] <= 0xaf)
            m.setNoteNumber ((m.getNoteNumber() + shift) & 0x7f);
    }
}

} // namespace quorvelle_engine
