#pragma once

// The edit's tempo map drawn as a curve over the lane of the tempo track: each point is
// a tempo change, the height is the tempo, and the segments between points can be bent.

#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <map>

namespace quorvelle_engine { class Track; }

//==============================================================================
/** Edits the tempo points of the edit's tempo sequence with the curve editor's gestures.

    While a gesture is under way (a mouse drag, or a value gesture of a properties panel)
    moves, tempos and curves are held back as pending edits, so the tempo map, and with it
    the time of every later point, stays still under the mouse; the gesture's end writes
    them all as one undo step. Outside gestures every change is written at once.

    Points sit on whole beats, between 20 and 300 bpm; the first point stays at time 0
    and cannot be removed.
*/
class TempoCurveEditor  : public quorvelle_engine::CurveEditor,
                          private quorvelle_engine::ValueTreeAllEventListener
{
public:
    TempoCurveEditor (quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&,
                      quorvelle_engine::Track& tempoTrack);
    ~TempoCurveEditor() override;

    quorvelle_engine::Track& getTrack() const noexcept     { return track; }
    quorvelle_engine::TempoSequence& getSequence() const noexcept;

    //==============================================================================
    /** Starts a value gesture: from now on scaleValues and offsetValues apply to the
        values the points had when the gesture started, and nothing is written to the
        edit before endValueGesture.
    */
    void beginValueGesture();

    /** Ends a value gesture and writes what it changed as one undo step. */
    void endValueGesture();

    bool isInValueGesture() const noexcept                  { return valueGesture; }

    /** Multiplies the tempo of each point whose time t is start <= t < end by the factor
        (nothing for 1 outside a value gesture; inside one, 1 gives back the values of the
        gesture's start).
    */
    void scaleValues (float factor, double start, double end);

    /** Adds the offset to the tempo of the same points (nothing for 0 outside a value
        gesture).
    */
    void offsetValues (float offset, double start, double end);

    /** True while a mouse or value gesture holds edits back. */
    bool isEditInProgress() const noexcept                  { return editInProgress; }
    int getNumPendingEdits() const noexcept                 { return (int) pendingEdits.size(); }

    /** The text of the value bubble for the point or handle under the mouse (empty for
        neither) and the 9 x 9 area it points at.
    */
    juce::String getBubbleText (juce::Rectangle<int>& area);

    //==============================================================================
    float getValueAt (double) override;
    double getPointTime (int) override;
    float getPointValue (int) override;
    float getPointCurve (int) override;
    void removePoint (int) override;
    int addPoint (double, float, float) override;
    int getNumPoints() override;
    std::pair<double, float> getCurveHandlePosition (int) override;
    std::pair<double, float> getBezierControlPoint (int) override;
    int nextIndexAfter (double) override;
    void getBezierEnds (int, double&, float&, double&, float&) override;
    int movePoint (int, bool removeIntermediatePoints, double, float) override;
    void setValueWhenNoPoints (float) override  {}      // the sequence always has a point
    quorvelle_engine::CurveEditorPoint* createPoint (int) override;
    int setPointCurve (int, float) override;
    juce::String getCurveName() override;
    int getLabelRightEdge() override                        { return getWidth(); }
    quorvelle_engine::Selectable* getItem() override;
    bool isCurveAvailable() override                        { return true; }
    void updateFromModel() override;

    juce::Colour getCurveColour() override;
    juce::Colour getLabelTextColour() override;
    juce::Colour getSelectedPointColour() override;
    juce::Colour getBackgroundColour() override;
    juce::Colour getLabelBackgroundColour() override;
    juce::Colour getPointColour() override;

    void showBubbleForPointUnderMouse() override;
    void hideBubble() override;

    void dragStarted() override;
    void dragEnded() override;

    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

    static constexpr float minBpm = 20.0f, maxBpm = 300.0f;
    static constexpr double lastPointMaxTime = 172800.0;     // 48 hours

private:
    struct PendingEdit
    {
        double time = 0.0;
        int beat = 0;
        float bpm = 120.0f, curve = 0.0f;
    };

    quorvelle_engine::Track& track;
    juce::ValueTree sequenceState;
    bool editInProgress = false, valueGesture = false;
    std::map<int, PendingEdit> pendingEdits;
    std::map<int, float> originalValues;        // bpm at the start of a value gesture

    quorvelle_engine::TempoSetting* getSetting (int index) const;
    PendingEdit* findPending (int index);
    PendingEdit& ensurePending (int index);
    void startEdit();
    void finishEdit();
    void applyPendingEdits();
    void setPointValue (int index, float bpm);
    float getOriginalValue (int index);
    template <typename Function> void changeValuesInRange (double start, double end, Function newValueFor);

    /** The curve's value at a time x on the segment from point i to point i + 1. */
    float getValueOnSegment (int i, double x);
    void updatePointIndices();

    void valueTreeChanged() override;

    /** The sequence this editor listens to, until the sequence says it is being deleted:
        the editor then has nothing to take itself off when it closes. The registry of
        live selectables cannot tell this: it no longer lists the sequence once its
        deletion has begun, nor anything once it has itself gone at shutdown.
    */
    quorvelle_engine::TempoSequence* listenedSequence = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoCurveEditor)
};
