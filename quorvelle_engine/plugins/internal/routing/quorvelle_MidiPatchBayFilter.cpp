// The MIDI patch bay plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Sends each MIDI channel to another channel or drops its messages, following a table kept as text
// in the plug-in's state. The text is the master copy: getMappings parses it and setMappings
// writes it. The audio thread never parses; it reads cachedMappings, which valueTreeChanged
// refreshes under mappingLock.
QV_REGISTER_BUILT_IN_FILTER_TYPE (MidiPatchBayFilter, "midipatchbay")

const char* MidiPatchBayFilter::xmlTypeName = "midipatchbay";

namespace
{
    /** A C-style leading integer: optional sign and digits; anything else reads 0. */
    int leadingInteger (const juce::String& token)
    {
        // Digits stop being taken once the value reaches 100000, so a long run of digits cannot
        // overflow.
        auto p = token.getCharPointer();
        bool negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 value = 0;

        while (juce::CharacterFunctions::isDigit (*p) && value < 100000)
            value = value * 10 + (p.getAndAdvance() - '0');

        return (int) (negative ? -value : value);
    }
}

MidiPatchBayFilter::MidiPatchBayFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    // A state from createState has no mappings, so a new plug-in starts by passing each channel to
    // itself.
    if (! state.hasProperty (ModelIds::mappings))
        setMappings (identityMappings());

    // Stored values above 16 (or below 1) are not kept.
    auto table = getMappings();

    // Entries are signed bytes, so 200 is held as -56. The unsigned cast turns it back into 200,
    // and the test then catches negative entries along with those above 16.
    for (int n = 1; n <= 16; ++n)
        if ((juce::uint8) table[(size_t) n] > 16)
            table[(size_t) n] = 0;

    setMappings (table);
    cachedMappings = table;
}

MidiPatchBayFilter::~MidiPatchBayFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree MidiPatchBayFilter::createState()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

MidiPatchBayFilter::MidiMappingTable MidiPatchBayFilter::identityMappings()
{
    MidiMappingTable t {};

    for (int n = 1; n <= 16; ++n)
        t[(size_t) n] = (juce::int8) n;

    return t;
}

MidiPatchBayFilter::MidiMappingTable MidiPatchBayFilter::getMappings() const
{
    MidiMappingTable t {};
    auto tokens = juce::StringArray::fromTokens (state.getProperty (ModelIds::mappings).toString(), " \t\r\n", {});
    tokens.removeEmptyStrings();

    // Token 0 belongs to channel 1, hence the + 1. The text "2 1" swaps the first two channels and
    // leaves entries 3 to 16 at 0, which drops them; "260" keeps its low 8 bits and reads as 4.
    for (int i = 0; i < std::min (16, tokens.size()); ++i)
        t[(size_t) i + 1] = (juce::int8) (juce::uint8) (leadingInteger (tokens[i]) & 0xff);

    return t;
}

void MidiPatchBayFilter::setMappings (const MidiMappingTable& t)
{
    juce::StringArray numbers;

    for (int n = 1; n <= 16; ++n)
        numbers.add (juce::String ((int) t[(size_t) n]));

    state.setProperty (ModelIds::mappings, numbers.joinIntoString (" "), &edit.getUndoManager());
}

std::pair<int, int> MidiPatchBayFilter::getFirstMappedChannel() const
{
    const auto t = getMappings();

    for (int i = 0; i <= 16; ++i)
        if (t[(size_t) i] >= 1 && t[(size_t) i] <= 16)
            return { i, (int) t[(size_t) i] };

    return { -1, -1 };
}

void MidiPatchBayFilter::valueTreeChanged()
{
    AudioFilter::valueTreeChanged();

    {
        // The text is parsed before the lock is taken, so the audio thread waits at most for the
        // copy of a small array.
        const auto t = getMappings();
        const juce::ScopedLock sl (mappingLock);
        cachedMappings = t;
    }

    AudioFilter::valueTreeChanged();
}

void MidiPatchBayFilter::applyToBuffer (const AudioRenderContext& rc)
{
    if (rc.midiBuffer == nullptr)
        return;

    const juce::ScopedLock sl (mappingLock);
    auto& midi = *rc.midiBuffer;

    // Runs backwards because remove moves the later messages down; going forwards would skip the
    // one after each removal.
    for (int i = midi.size(); --i >= 0;)
    {
        auto& m = midi.getReference (i);
        const auto* data = m.getRawData();

        // This has to come before the system test, since 0xfd is also above 0xf0 and the marker
        // would be removed.
        if (m.getRawDataSize() == 1 && data[0] == 0xfd)
            continue;

        const bool isSystem = data[0] >= 0xf0;
        // System messages have no channel, so they use entry 0. With the table "2 0", a note on
        // channel 1 moves to channel 2 and one on channel 2 is removed.
        const int v = cachedMappings[(size_t) (isSystem ? 0 : m.getChannel())];

        if (v <= 0 || isSystem)
            midi.remove (i);
        else
            m.setChannel (std::min (16, v));
    }
}

} // namespace quorvelle_engine
