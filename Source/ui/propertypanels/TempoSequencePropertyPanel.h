// The panel of the whole tempo curve: displacing and scaling its tempos, deleting its
// points, and copying and pasting stretches of it.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

class TempoCurveEditor;

//==============================================================================
/** The panel class of an edit's tempo sequence, shown when the tempo curve itself is
    selected on the tempo track.
*/
class TempoSequenceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** Appends the marked region of each selected tempo curve; a region shorter than
        0.01 s is refused with an error bubble.
    */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Pastes the clipboard's tempo curve sections at the cursor. */
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Pastes every tempo curve section of the clipboard into the selection's first tempo
        sequence: at the cursor, or fitted between the marks (refused with an error
        bubble when they are less than 0.01 s apart). True when something was pasted.
    */
    static bool pasteTempoCurveSections (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&, bool fit);

    /** The tempo curve editor of the edit's tempo track in the first edit tab showing
        the edit, or null.
    */
    static TempoCurveEditor* findTempoCurveEditor (quorvelle_engine::Edit&);

    /** One step of a panel's displace or scale drag over the tempo points whose time t
        is start <= t < end: the step's tempos are the ones the points had when the drag
        began, scaled by the factor when it is not 1, else moved by the offset. The
        first step opens a value gesture on the tempo curve editor of the edit's tab
        (nothing happens without one) and the step whose value carries the release
        marker closes it as one undo step. A step over a range without points, taken
        while a mouse button is down, says so in a bubble.
    */
    static void applyValueDragStep (quorvelle_engine::TempoSequence&, const juce::var& value, float factor, float offset,
                                    double start, double end, bool& gestureUnderWay);

    /** The value of "Only Displace/Scale the Marked Region", shared by every panel of
        this class for the whole run.
    */
    static bool onlyInMarkedRegion;

    static constexpr juce::CommandID copyCommand = (juce::CommandID) 0x2eaf75;
    static constexpr juce::CommandID pasteCommand = (juce::CommandID) 0x6581e93;

private:
    void dragValue (const SetPropertyParams&, quorvelle_engine::TempoSequence&, bool scale);
    void deletePoints (const SetPropertyParams&, quorvelle_engine::TempoSequence&);

    static bool valueGestureUnderWay;
};
