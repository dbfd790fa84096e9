// The response curves of the band editors: the magnitude of a set of bands sampled at
// every pixel column, as a line and a fill, and the graph that marks a curve for
// recomputation when its parameters change.
#pragma once

#include "quorvelle_FilterCollection.h"

namespace quorvelle
{

//==============================================================================
/** The axes of a frequency/gain graph, shared by all its curves. */
struct GraphSettings
{
    float minFrequency = 20.0f, maxFrequency = 20000.0f;   ///< Hz at the left and right edges
    float minGain = 0.00125f, maxGain = 1.5f;              ///< linear, bottom and top
    float minDecibels = -58.0618f, maxDecibels = 3.521825f;
    float width = 0.0f, height = 0.0f;                     ///< of the drawing area, pixels
    bool decibelScale = true;
    bool logFrequencyScale = true;

    /** The frequency at column x: 0 for an area without width. */
    double getFrequencyForX (float x) const noexcept;

    /** The column of a frequency (the inverse of getFrequencyForX). */
    float getXForFrequency (double hz) const noexcept;

    /** The y of a magnitude: the top at the maximum, the area's height at the minimum;
        not clipped. On the decibel scale a magnitude of 0 or less stands at -100 dB.
    */
    float getYForMagnitude (double magnitude) const noexcept;

    /** The y of the unity (0 dB) line. */
    float getUnityY() const noexcept;
};

//==============================================================================
/** The product of the moduli of a set of bands' responses, as a stroke path over the
    columns and a fill path closed down to the unity line (or the bottom).
*/
class MagnitudeResponseCurve
{
public:
    MagnitudeResponseCurve (const GraphSettings*, FilterCollectionBase*, juce::Array<FilterBase*> filters);
    virtual ~MagnitudeResponseCurve() = default;

    /** Fills the fill path with its colour (alpha scaled by fillAlpha) and strokes the
        line, each in its highlighted or normal colour.
    */
    virtual void draw (juce::Graphics&, const juce::Path& stroke, const juce::Path& fill, float fillAlpha);

    /** Recomputes the paths when dirty (and the collection has a sample rate). */
    void rebuild();

    /** The curve's y at a column, computed afresh. */
    float getYForX (float x) const;

    /** The magnitude of the counted bands at a frequency. */
    double getMagnitude (double hz) const;

    /** The members of curveFilters that are also in countedFilters, in order. */
    juce::Array<FilterBase*> getCountedFilters() const;

    const GraphSettings* settings;
    FilterCollectionBase* collection;
    juce::Path strokePath, fillPath;
    juce::Colour strokeColourHighlighted { juce::Colours::black }, strokeColour { juce::Colours::black.withAlpha ((juce::uint8) 0x7f) };
    juce::Colour fillColourHighlighted { juce::Colours::transparentBlack }, fillColour { juce::Colours::transparentBlack };
    juce::PathStrokeType strokeHighlighted { 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
    juce::PathStrokeType strokeNormal { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
    bool highlighted = true;
    bool fillFromBottom = false;
    juce::Array<FilterBase*> curveFilters, countedFilters;
    bool dirty = true;
};

//==============================================================================
/** A curve whose parameters are watched: any change marks it dirty. */
class FilterResponseGraph  : private ParameterChangeBroadcaster::Listener
{
public:
    FilterResponseGraph (const GraphSettings*, FilterCollectionBase&, QuorvelleAudioProcessor&,
                         juce::Array<juce::String> parameterIDs, juce::Array<FilterBase*> filters);
    ~FilterResponseGraph() override;

    MagnitudeResponseCurve curve;

private:
    void parametersChanged() override      { curve.dirty = true; }

    ParameterChangeBroadcaster broadcaster;
};

} // namespace quorvelle
