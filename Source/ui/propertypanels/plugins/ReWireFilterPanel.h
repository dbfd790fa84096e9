// The ReWire plug-in's panel: the device's status, choosing a device, MIDI bus and channel,
// and the device's own window; or, with ReWire switched off, a message saying so.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

namespace quorvelle_engine { class ReWireFilter; }

class ReWireFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Why the plug-in cannot use ReWire now (switched off, or the library reports an
        error); empty when it can.
    */
    static juce::String getUnavailableReason (quorvelle_engine::ReWireFilter&);

    /** The entry of the names numbered (index + 1) and a point; the prefix alone when
        none is; "<None>" without names.
    */
    static juce::String findNumberedName (const juce::StringArray& names, int index);
};
