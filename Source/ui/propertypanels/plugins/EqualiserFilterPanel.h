// The equaliser's panel: a curve editor that draws the response the equaliser computes and
// shows its four bands as points to drag, with the reset and phase rows.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>

namespace quorvelle_engine { class EqualiserFilter; }

class EqEditorComponent;

//==============================================================================
/** The equaliser panel class. */
class EqualiserFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The property ids of a band's frequency, gain and Q (band 0 low shelf .. 3 high shelf). */
    static const char* getBandPropertyID (int band, int kind);
};

//==============================================================================
/** One band's point on the curve editor: dragging its centre moves the band's frequency
    and gain; dragging around it sets its Q; a parameter drag dropped on it binds the
    band's frequency, gain or Q.
*/
class EqPoint  : public juce::Component,
                 public juce::TooltipClient,
                 public quorvelle_engine::AutomationDragDropTarget
{
public:
    EqPoint (EqEditorComponent&, int band);

    /** The band's values, taken at the editor's last layout. */
    float frequency = 0.0f, gain = 0.0f, q = 0.0f;
    const int band;

    /** The Q a drag around the point gives for a pointer offset from its centre, with
        the wrap guard against the current Q; 0 while the pointer is within the dead zone.
    */
    static float getQForOffset (float dx, float dy, float currentQ);

    /** The band's name, frequency, gain and Q on four lines. */
    juce::String getInfoText() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    bool hasAnAutomatableParameter() override   { return true; }
    quorvelle_engine::AutomatableParameter::Ptr getAssociatedParameter() override;
    quorvelle_engine::AutomatableParameter::Ptr getParameterForDrop (bool& startLearn) override;

private:
    void updateInfoText();

    EqEditorComponent& editor;
    juce::Point<int> mouseDownPosition;
    static constexpr int handleSize = 10;
    bool overCentre = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPoint)
};

//==============================================================================
/** The curve editor row: the response of the equaliser over 20 Hz .. 20 kHz and
    -20 .. +20 dB, its gain and frequency grids, the band points and the hovered band's
    values at the right.
*/
class EqEditorComponent  : public PropertyComp
{
public:
    EqEditorComponent (quorvelle_engine::EqualiserFilter&, const quorvelle_engine::SelectableList&);
    ~EqEditorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    /** The x of a frequency on the curve. */
    int getXForFrequency (float frequencyHz) const;

    /** The frequency shown at an x of the curve. */
    float getFrequencyForX (float x) const;

    /** The y of a gain in dB. */
    float getYForGain (float gainDb) const;

    int getGraphWidth() const noexcept                      { return graphWidth; }
    float getPixelsPerDb() const noexcept                   { return pixelsPerDb; }
    EqPoint* getPoint (int band) const;
    const juce::String& getInfoText() const noexcept        { return infoText; }
    void setInfoText (const juce::String&);

    quorvelle_engine::EqualiserFilter& filter;

    /** The normalised position (0 .. about 1) of a frequency on the scale. */
    static float getNormalisedPosition (float frequencyHz);

private:
    juce::OwnedArray<EqPoint> points;
    float pixelsPerDb = 1.0f;
    int graphWidth = 1;
    juce::String infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqEditorComponent)
};
