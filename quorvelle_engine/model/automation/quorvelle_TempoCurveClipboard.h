// Copying a stretch of the tempo curve to the clipboard and pasting it back.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class EditViewState;
class TempoSequence;

/** A "TEMPOCURVESECTION" of the tempo points between the times, their beats counted
    from the start beat (the nearest whole beat to startTime), with points for both ends.
*/
std::unique_ptr<juce::XmlElement> copyTempoSection (TempoSequence&, double startTime, double endTime);

/** Pastes a "TEMPOCURVESECTION" into the whole beats nearest to startTime ... endTime,
    stretched to fit, or at the view's cursor keeping its length when startTime is not
    before endTime. The edit's content keeps its musical positions. Anything else is
    ignored.
*/
void pasteTempoSection (TempoSequence&, const juce::XmlElement&, EditViewState&, double startTime, double endTime);

} // namespace quorvelle_engine
