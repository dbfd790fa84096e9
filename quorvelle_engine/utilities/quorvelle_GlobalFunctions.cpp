#include "quorvelle_GlobalFunctions.h"

// Process-wide values that belong to the engine itself; the application's call-outs
// are defined by the application, which also sets these at start-up.
std::atomic<bool> isSecondaryProcess { false };

// The same defaults that loadRemapOnTempoSettings applies when a property is absent.
std::atomic<bool> remapAudioOnTempo { true };
std::atomic<bool> remapAutoTempoOnTempo { true };
std::atomic<bool> remapMidiOnTempo { true };
std::atomic<bool> remapPluginAutomationOnTempo { false };

// "alternateTiming" defaults to false, so the flag starts as its inverse.
std::atomic<bool> MidiTimingFlag { true };

// Raised and lowered by the transports; the audio file cache refreshes more often while
// it is above 0.
std::atomic<int> playingTransportCount { 0 };

// Linear until the application reads its setting.
std::atomic<int> applicationPanLaw { 0 };

void addSortedItemsToMenu (juce::PopupMenu& menu, const juce::StringArray& strings, int baseId)
{
    juce::Array<int> order;

    for (int i = 0; i < strings.size(); ++i)
        order.add (i);

    std::stable_sort (order.begin(), order.end(), [&strings] (int a, int b)
    {
        return strings[a].compareNatural (strings[b]) < 0;
    });

    for (auto i : order)
        menu.addItem (baseId + i, strings[i]);
}
