// The master level properties: what the properties panel reads and writes for a selected
// master volume holder (volume, pan, pan law, MIDI velocities, fades) and the procedure
// that sets the master level from an analysis of the edit.
#pragma once

#include "../properties/UIPropertySet.h"

#include <optional>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** Registered for MasterVolumeHolder objects. */
class MasterVolumeHolderSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** The rows of the master level page: volume and pan with their reset buttons, the
        pan law, MIDI velocities, the normalise button, the big master meter while the
        edit plays through a context, and the master fades. Empty for anything but a
        master volume holder.
    */
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The pan-law choices of the page: the default entry, then the laws in order. */
    static juce::StringArray getPanLawChoices();

    /** Asks how to normalise (peak or RMS, whole edit or marked region), measures and
        sets the master level, as one undo step. Nothing changes on a dismissed menu, a
        cancelled or out-of-range level or a silent measurement.
    */
    static void findNormalisedLevel (quorvelle_engine::Edit&);

    /** The level typed into the RMS question, in dB: only the characters of
        "0123456789-." count; none when there is no digit, and none with the out-of-range
        flag set outside -50 .. +12.
    */
    static std::optional<double> readRmsLevel (const juce::String& typed, bool& outOfRange);

    /** The measuring step (tests replace it): (edit, RMS, start, end) → linear level. */
    static std::function<float (quorvelle_engine::Edit&, bool useRMS, double start, double end)> measure;

    /** Gains and fader positions: gain = 10^(ln p + 0.3), p = e^(log10 g − 0.3). */
    static double positionToGain (double position);
    static double gainToPosition (double gain);
};
