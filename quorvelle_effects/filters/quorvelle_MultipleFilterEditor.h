// The graphical band editor of the equaliser and the crossover: a curve and a draggable
// handle per band over a frequency/gain area, and optionally the overall curve.
#pragma once

#include "quorvelle_MagnitudeResponseCurve.h"
#include "../editor/quorvelle_InteractionTimer.h"

namespace quorvelle
{

//==============================================================================
/** One parameter of the effect the band editors write: the parameter, its raw value and
    its range (0 .. 1 without a parameter).
*/
struct ParameterLink
{
    ParameterLink() = default;
    ParameterLink (QuorvelleAudioProcessor&, const juce::String& parameterID);

    /** The plain value; 0 without a parameter. */
    float get() const noexcept                      { return value != nullptr ? value->load() : 0.0f; }

    /** The plain value normalised by the range, not snapped. */
    float getNormalised() const noexcept;

    /** Snaps to the interval, limits to the range, normalises and sets the parameter
        notifying the host; nothing without a parameter.
    */
    void set (float plainValue) const;

    /** Sets the parameter to a normalised value (held within 0 .. 1), notifying the host. */
    void setNormalised (float) const;

    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* value = nullptr;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
};

//==============================================================================
/** Shows one coloured response curve and one round handle per band, and with an overall
    curve the product of the enabled bands. A handle is dragged to change the band's
    frequency and gain (Q with a modifier held), the wheel over it changes Q, a press on
    the overall curve brings in a free band there; subclasses answer the band menu,
    presses, clicks and double clicks. Band parameters change only through the
    processor's parameters; the curves are drawn from the editor's own collection.
*/
class MultipleFilterEditor  : public juce::Component,
                              private FilterCollectionBase::Listener
{
public:
    /** What the owner tells the editor about one band. */
    struct FilterSetup
    {
        int bandIndex = 0;
        juce::String frequencyParameterID, gainParameterID, qParameterID, stateParameterID, shapeParameterID, slopeParameterID;
        juce::Array<juce::String> parameterIDs;     ///< the parameters that change the band's curve
        juce::Array<int> unityShapes;               ///< shapes whose handle sits on the unity line
        juce::Array<int> bottomFillShapes;          ///< shapes whose curve is filled to the bottom
        float offValue = 0.0f, onValue = 1.0f;
    };

    struct BandHandle
    {
        BandHandle (MultipleFilterEditor&, QuorvelleAudioProcessor&, const FilterSetup&, FilterBase* filter);

        /** The state differs from offValue. */
        bool isActive() const noexcept              { return state.get() != offValue; }
        int getShape() const noexcept               { return juce::roundToInt (shape.get()); }

        int bandIndex;
        GraphSettings* settings;
        FilterResponseGraph graph;
        ParameterLink frequency, gain, q, state, shape, slope;
        juce::Path hitPath;
        juce::Colour colour;
        juce::Array<int> unityShapes, bottomFillShapes;
        float offValue, onValue;
        InteractionTimer timer;
        float size = 12.0f;
    };

    struct OverallCurve
    {
        OverallCurve (MultipleFilterEditor&, QuorvelleAudioProcessor&, juce::Array<juce::String> ids, juce::Array<FilterBase*> filters);

        QuorvelleAudioProcessor& processor;
        FilterResponseGraph graph;
        juce::Path hoverPath;
        int hoverX = -1;
        InteractionTimer timer;
        float markerSize = 12.0f;
    };

    struct DragState
    {
        BandHandle* handle = nullptr;
        float startX = 0, startY = 0, xOffset = 0, yOffset = 0;
        float startFrequency = 0, startGain = 0, startQ = 0;
        bool qMode = false;
    };

    MultipleFilterEditor (QuorvelleAudioProcessor&, FilterCollectionBase&, const juce::Array<FilterSetup>&, bool withOverallCurve);
    ~MultipleFilterEditor() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The right-click menu of a band; nothing here. */
    virtual void showBandMenu (int bandIndex)           { juce::ignoreUnused (bandIndex); }
    /** A drag began on a band's handle. */
    virtual void bandDragStarted (int bandIndex)        { juce::ignoreUnused (bandIndex); }
    /** A press and release on a handle without moving. */
    virtual void bandClicked (int bandIndex)            { juce::ignoreUnused (bandIndex); }
    /** The second click of a double click on a handle. */
    virtual void bandDoubleClicked (int bandIndex)      { juce::ignoreUnused (bandIndex); }

    //==============================================================================
    /** Where a band's handle sits, in this component's coordinates. */
    juce::Point<float> getHandlePosition (const BandHandle&) const;

    /** The handle at a point: the first active one whose ellipse holds it, or null. */
    BandHandle* getHandleAt (juce::Point<float>) const;

    /** Whether the point is within markerSize of the overall curve's line. */
    bool isNearOverallCurve (juce::Point<float>) const;

    /** The level in dB at a height. */
    float getLevelForY (float y) const noexcept;

    /** Marks every band curve and the overall curve for recomputation and repaints. */
    void markAllCurvesDirty();

    /** Rebuilds the handles' ellipses at their positions (as a paint does). */
    void updateHandlePaths();

    /** Paints the band curves, then the overall curve. */
    void paintCurves (juce::Graphics&);

    /** Paints the overall curve's hover marker and the handles. */
    void paintMarkerAndHandles (juce::Graphics&);

    FilterCollectionBase& collection;
    GraphSettings settings;
    juce::OwnedArray<BandHandle> handles;
    std::unique_ptr<OverallCurve> overall;
    std::unique_ptr<DragState> drag;
    BandHandle* hovered = nullptr;
    float defaultShape = 0.0f;

protected:
    void filtersChanged() override;

private:
    void setHighlight (BandHandle*, int mode, juce::Point<float>);
    void updateFromMouse (const juce::MouseEvent&);
    void startDrag (BandHandle&, juce::Point<float>, bool qMode);
    void rebuildHitPath (BandHandle&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleFilterEditor)
};

/** The colour of band index among numBands: pure red at hue index / numBands, brightness
    0.85, saturation 0.75.
*/
juce::Colour getBandColour (int index, int numBands);

} // namespace quorvelle
