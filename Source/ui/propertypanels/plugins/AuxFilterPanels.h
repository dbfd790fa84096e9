// The panels of the aux send and aux return plug-ins: the bus, its name, the send level,
// and switching the other plug-ins of the same bus on or off.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

/** The aux send's panel. */
class AuxSendFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** The aux return's panel. */
class AuxReturnFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** The bus (0..15) a "Bus" choice names: the digits after "Bus #", less one; -1 when
    there are none.
*/
int getBusFromChoice (const juce::String&);
