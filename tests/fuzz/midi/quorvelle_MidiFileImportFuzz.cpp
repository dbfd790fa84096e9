// libFuzzer target: feeds arbitrary bytes to the Standard MIDI File import. Any crash,
// hang, sanitizer report or an import that succeeds yet leaves its results out of step
// is a fault.

#include <quorvelle_engine/midi/quorvelle_MidiList.h>

#include <cstdint>
#include <cstdlib>

namespace
{
    struct SilentLogger  : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace quorvelle_engine;

    juce::MemoryInputStream in (data, size, false);
    juce::OwnedArray<MidiList> lists;
    juce::Array<double> tempoBeats, tempoBpms;
    juce::Array<int> numerators, denominators;
    double lengthInBeats = -1.0;

    const bool ok = MidiList::readListsFromMidiStream (in, "fuzz input", lists, tempoBeats, tempoBpms,
                                                       numerators, denominators, lengthInBeats);

    const bool consistent = tempoBeats.size() == tempoBpms.size()
                             && tempoBeats.size() == numerators.size()
                             && tempoBeats.size() == denominators.size()
                             && lengthInBeats >= 0.0
                             && (ok || (lists.isEmpty() && tempoBeats.isEmpty() && lengthInBeats == 0.0));

    if (! consistent)
        std::abort();

    for (auto* list : lists)
    {
        // Reading every sorted view walks the objects the import built.
        for (auto* n : list->getNotes())
            if (n->getLengthBeats() < 0.0 || n->getNoteNumber() > 127)
                std::abort();

        (void) list->getControllerEvents();
        (void) list->getSysexEvents();
        (void) list->getLastBeatNumber();
    }

    return 0;
}
