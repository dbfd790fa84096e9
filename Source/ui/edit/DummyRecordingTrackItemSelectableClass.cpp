// The empty panel of a recording in progress.
#include "DummyRecordingTrackItemSelectableClass.h"

using namespace quorvelle_engine;

DummyRecordingTrackItemSelectableClass::~DummyRecordingTrackItemSelectableClass() = default;

UIPropertySet DummyRecordingTrackItemSelectableClass::createPropertySet (const SelectableList& selection)
{
    // The set is built from the selection alone and no row is added to it here, so one selected
    // recording and several both give the same empty panel.
    return UIPropertySet (selection);
}

void DummyRecordingTrackItemSelectableClass::setProperty (const SetPropertyParams&) {}

juce::var DummyRecordingTrackItemSelectableClass::getProperty (const GetPropertyParams&)
{
    return {};
}
