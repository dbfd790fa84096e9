// The transport's big clock: a time display that follows the edit cursor and moves the
// transport when the user drags or types a new time into it.

#include "CurrentTimeDisplay.h"
#include "../edit/TrackViewHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;

CurrentTimeDisplay::CurrentTimeDisplay (EditViewState& vs, TransportControl& t)
    : TimeCodeComponent ({}, vs.edit, false, false, true, getEditFormatType (vs.edit)),
      transport (t)
{
    component = this;
    addAssignment (TRANS("Toggle beats/seconds mode"), toggleBeatsSecondsActionID);
    learnControl.setActionID (toggleBeatsSecondsActionID);

    // The assignment makes cursorValue share the property's source, so later cursor changes reach
    // it. The listener is added afterwards because it has to be registered with that source.
    cursorValue = vs.cursorPosition.getPropertyAsValue();
    cursorValue.addListener (this);
    // Adding a listener calls nothing back, so the starting position is shown by hand.
    setTime ((double) cursorValue.getValue(), false);
}

CurrentTimeDisplay::~CurrentTimeDisplay()
{
    cursorValue.removeListener (this);
}

int CurrentTimeDisplay::getEditFormatType (Edit& e)
{
    // Being static, this can run in the constructor's initialiser list, before the base class it
    // supplies the format for exists.
    return (int) TrackViewHelpers::getEditTimeFormat (e).type;
}

void CurrentTimeDisplay::valueChanged (juce::Value& v)
{
    setTime ((double) v.getValue(), false);
}

void CurrentTimeDisplay::startedDragging()
{
    transport.setUserDragging (true);
}

void CurrentTimeDisplay::timeChanged()
{
    transport.setCurrentPosition (time, false, false);
}

void CurrentTimeDisplay::stoppedDragging()
{
    // The dragging state ends before the last position is sent, so the transport receives the
    // final time as an ordinary move and not as part of the drag.
    transport.setUserDragging (false);
    transport.setCurrentPosition (time, false, false);
}

void CurrentTimeDisplay::paintOverChildren (juce::Graphics& g)
{
    paintOverlay (g, getLocalBounds());
}

juce::String CurrentTimeDisplay::getMidiAssignableDescription() const
{
    return TRANS("Toggle beats/seconds mode");
}
