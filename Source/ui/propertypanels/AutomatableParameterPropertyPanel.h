// The curve shaping of automatable parameters: ramped displacing and scaling of the
// points of a marked region, and periodic patterns written over the marked region.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>

namespace quorvelle_engine { class AutomatableParameter; class Edit; class EditViewState; }

//==============================================================================
/** The panel of automatable parameters (their automation curves): naming the curve,
    displacing and scaling its points (uniformly or as ramps over the marked region),
    patterns, thinning, deleting, copying and pasting curve sections.
*/
class AutomatableParameterSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    juce::String getDescriptionOfSelectedGroup (const quorvelle_engine::SelectableList&) override;
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The parameters of the selection, each once, in selection order. */
    static juce::Array<quorvelle_engine::AutomatableParameter*> getSelectedParameters (const quorvelle_engine::SelectableList&);

    /** Pastes the clipboard's first curve section into the first selected parameter's
        curve at the cursor, fitted between the marks when asked; false when nothing
        was pasted.
    */
    static bool pasteCurveSection (quorvelle_engine::EditViewState&, const quorvelle_engine::SelectableList&, bool fitToMarks);

    /** The three switches the sliders follow, shared by every panel of this class. At
        most one is on.
    */
    static inline bool onlyMarkedRegion = false, rampFromStart = false, rampFromEnd = false;
};

namespace CurveShaping
{
    /** The shapes of the pattern menu, by item id. */
    enum PatternShape { sine = 1, square, triangle, rampUp, rampDown };

    /** The points of a pattern over [s, e] with the period: values are proportions of
        the parameter's range (0 to 1), curves 0. None when s > e or the period is not
        positive.
    */
    std::vector<quorvelle_engine::AutomationCurve::AutomationPoint>
        createPatternPoints (int shape, double s, double e, double period);

    /** The period in edit seconds of a length menu item: an id below 60 is a number of
        repetitions over the region; any other id a length in ticks of 960 per beat at
        the tempo and time-signature denominator given.
    */
    double getPatternPeriod (int menuId, juce::Range<double> markedRegion, double bpm, int denominator);

    /** As above, with the tempo in force at the edit's cursor and the denominator in
        force at that tempo's start beat.
    */
    double getPatternPeriod (int menuId, quorvelle_engine::EditViewState&);

    /** Replaces the curve's points in [s, e] by the pattern, between a point at s with
        the curve's old value there and a closing point just after e with the larger of
        the old values at s and e, then drops the points that change nothing.
    */
    void applyPattern (quorvelle_engine::AutomatableParameter&, double s, double e,
                       const std::vector<quorvelle_engine::AutomationCurve::AutomationPoint>& pattern);

    /** Asks for a shape and a length and writes the pattern over the view's marked
        region on each parameter's curve; the failures show an error bubble.
    */
    void showPatternMenu (const juce::Array<quorvelle_engine::AutomatableParameter*>&, quorvelle_engine::EditViewState&);

    /** Displaces (adds amount × x) or scales (multiplies by 10^(amount × x)) the values
        of the points in the marked region, x running from 1 at the region start to 0 at
        its end when fromStart, else from 0 to 1; values stay within the parameter's
        range. Nothing for a zero amount; an error bubble while a mouse button is held
        over a region without points.
    */
    /** The marked region in the parameter's curve time (a plug-in inside a clip runs in
        the clip's time).
    */
    juce::Range<double> getRegionInCurveTime (const quorvelle_engine::AutomatableParameter&, juce::Range<double> editRegion);

    void rampCurve (quorvelle_engine::EditViewState&, quorvelle_engine::AutomatableParameter&,
                    bool isDisplace, bool fromStart, float amount);
}
