// The panel class of the stand-in item behind a recording in progress: selecting the
// recording strip shows an empty panel, and nothing can be set on it.
#pragma once

#include "../properties/UIPropertySet.h"

class DummyRecordingTrackItemSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~DummyRecordingTrackItemSelectableClass() override;

    /** No rows: a recording has nothing to change until it has become a clip. */
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;

    /** Does nothing. */
    void setProperty (const SetPropertyParams&) override;

    /** Every property reads as a void value. */
    juce::var getProperty (const GetPropertyParams&) override;
};
