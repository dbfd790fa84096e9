// The compressor's panel and transfer-curve display.

#include "CompressorFilterPanel.h"
#include "FilterPresetComponent.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeel.h"
#include "../../properties/SliderPropertyComp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>

using namespace quorvelle_engine;

namespace
{

    // Builds the compressor's property rows, carries their values to and from the selected
    // compressors, and draws the transfer curve that edits the same parameters by mouse. A single
    // table supplies the slider rows: createPropertySet lays them out, getProperty reads through
    // it from the first selected compressor, and setProperty writes through it to every compressor
    // in the selection. The curve stores handle positions rather than levels; resized() derives
    // them from the parameters, paint() draws them and the mouse methods measure against them. A
    // drag writes just the parameter, so the handles move once refresh() or resized() runs again.
    struct SliderRow
    {
        // Serves as the row's PropertyID and as the key that getProperty and setProperty match,
        // and "Threshold" is also spelled out in setProperty, so a renamed id has to change there
        // too.
        const char* id;
        const char* tooltip;
        float minimum, maximum, skew;
        // A pointer to member lets one shared table address the parameter of whichever compressor
        // is at hand, as in c->*r.parameter.
        AutomatableParameter::Ptr CompressorFilter::* parameter;
        int y;
    };

    const SliderRow sliderRows[] =
    {
        { "Threshold", "Threshold above which compression is active", 0.01f, 1.0f, 0.4f, &CompressorFilter::thresholdParameter, 0 },
        { "Ratio", "Ratio by which signals are reduced", 0.0f, 0.95f, 1.0f, &CompressorFilter::ratioParameter, 1 },
        { "Attack", "Reaction time of the compressor", 0.3f, 200.0f, 1.0f, &CompressorFilter::attackParameter, 2 },
        { "Release", "Reaction time for the compressor releasing", 10.0f, 300.0f, 1.0f, &CompressorFilter::releaseParameter, 3 },
        { "Output", "Extra gain to apply after the compression", -10.0f, 24.0f, 1.0f, &CompressorFilter::outputGainParameter, 4 },
        { "Sidechain Gain", "Gain applied to sidechain input", -24.0f, 24.0f, 1.0f, &CompressorFilter::sidechainGainParameter, 7 },
    };
}

//==============================================================================
UIPropertySet CompressorFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = addStandardFilterProperties (list);
    auto* first = dynamic_cast<CompressorFilter*> (list.getFirst());

    // The standard rows are already in the set, so a selection mixing, say, a compressor and a
    // reverb still gets those and nothing more.
    if (first == nullptr || (list.size() > 1 && ! allOfOneClass (list)))
        return set;

    for (const auto& r : sliderRows)
    {
        // Row 7 is the side-chain gain. The trigger toggle and the source chooser are slipped in
        // just ahead of it, so this test depends on the y value in the table.
        if (r.y == 7)
        {
            set.addToggleButtonProperty (PropertyID ("Use Sidechain Trigger"), TRANS("Use the sidechain input as the threshold trigger"),
                                         3, 0, 6, 7);

            // The chooser follows the first compressor's trigger. Switching the trigger off in
            // setProperty also clears the stored source.
            if (first->sidechainTrigger.get())
                set.addChoiceProperty (PropertyID ("Sidechain Source"), first->getSidechainSourceNames (false),
                                       TRANS("Source of the sidechain input"), 7, 6, 7);
        }

        set.addProperty (new SliderPropertyComp (&first->getEdit(), PropertyID (r.id), TRANS(r.tooltip), list,
                                                 first->*r.parameter, r.minimum, r.maximum, r.skew),
                         0, r.y, 14, 1);
    }

    // A preset row and a curve describe one compressor. CompressorComp keeps a reference to it, so
    // the compressor must outlive the component.
    if (list.size() == 1)
    {
        set.addProperty (new FilterPresetComponent (list, TRANS("Quorvelle Compressor")), 24, 5, 8, 1);
        set.addProperty (new CompressorComp (*first, list), 15, 0, 8, 8);
    }

    addMidiMappingProperties (set, list);
    return set;
}

juce::var CompressorFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (auto* c = dynamic_cast<CompressorFilter*> (params.selection.getFirst()))
    {
        for (const auto& r : sliderRows)
            if (is (params.propertyID, r.id))
            {
                // The row receives the raw number together with the parameter's own text for it.
                auto& p = *(c->*r.parameter);
                return createValueWithSuffix (p.getCurrentValue(), p.valueToString (p.getCurrentValue()));
            }

        if (is (params.propertyID, "Use Sidechain Trigger"))
            return c->sidechainTrigger.get();

        if (is (params.propertyID, "Sidechain Source"))
        {
            if (auto* t = dynamic_cast<Track*> (c->getEdit().findEditElementForID (c->sidechainSourceID.get())))
                if (t->getName().isNotEmpty())
                    return t->getName();

            return TRANS("<none>");
        }
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void CompressorFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto compressors = params.selection.getItemsOfType<CompressorFilter>();
    const auto& id = params.propertyID;

    // Must stay ahead of the table loop, which also holds "Threshold" and would parse the value as
    // text. Here it is read as a number and limited: 0 becomes 0.01 and 1.5 becomes 1.
    if (is (id, "Threshold"))
    {
        const float v = juce::jlimit (0.01f, 1.0f, (float) (double) params.value);

        for (auto* c : compressors)
            c->thresholdParameter->setParameter (v, false);

        return;
    }

    for (const auto& r : sliderRows)
    {
        if (is (id, r.id))
        {
            for (auto* c : compressors)
            {
                auto& p = *(c->*r.parameter);
                // Each parameter parses the typed text itself, so the text has to be in the form
                // that parameter understands.
                p.setParameter (p.stringToValue (params.value.toString()), false);
            }

            return;
        }
    }

    if (is (id, "Use Sidechain Trigger"))
    {
        const bool on = (bool) params.value;

        for (auto* c : compressors)
        {
            if (c->sidechainTrigger.get() != on)
                c->sidechainTrigger = on;

            // With the trigger off no source is kept, so switching it on again starts without one.
            if (! c->sidechainTrigger.get())
                c->sidechainSourceID = ProjectItemID();
        }
    }
    else if (is (id, "Sidechain Source"))
    {
        for (auto* c : compressors)
            c->setSidechainSourceByName (params.value.toString());
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
CompressorFilterSelectableClass::CompressorComp::CompressorComp (CompressorFilter& c, const SelectableList& list)
    : PropertyComp (PropertyID (TRANS("Compressor")), TRANS("Editor for compressor parameters"), list),
      compressor (c)
{
}

void CompressorFilterSelectableClass::CompressorComp::refresh()
{
    // Called for its geometry, not for a change of size: the handles depend on the threshold and
    // ratio as well as on the bounds.
    resized();
    repaint();
}

void CompressorFilterSelectableClass::CompressorComp::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = compressor.thresholdParameter->getCurrentValue();
    const float r = compressor.ratioParameter->getCurrentValue();

    // Using t on both axes puts the knee on the 1:1 line inside a 6 pixel margin. For a 112 by 112
    // component and t = 0.5 the knee is at (56, 56).
    knee = { 6.0f + t * (w - 12.0f), (h - 6.0f) - t * (h - 12.0f) };
    // Above the threshold the output climbs with slope r over the remaining 1 - t. With t = 0.5
    // and r = 0.2 it reaches 0.6, which is y = 106 - 60 = 46 at that size.
    end = { w - 6.0f, (h - 6.0f) - (h - 12.0f) * (t + (1.0f - t) * r) };
}

void CompressorFilterSelectableClass::CompressorComp::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();

    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto box = getLocalBounds();
        lf->drawFramedBox (g, box, true, false);
    }

    juce::Path area;
    area.startNewSubPath (6.0f, h - 6.0f);
    area.lineTo (knee);
    area.lineTo (end);
    area.lineTo (end.x, h - 6.0f);
    area.closeSubPath();

    const auto warning = schemeColours.warning;
    g.setGradientFill (juce::ColourGradient (warning.withAlpha ((juce::uint8) 0x0c), 0.0f, h,
                                             warning.withAlpha ((juce::uint8) 0x33), 0.0f, 0.0f, false));
    g.fillPath (area);

    for (auto p : { knee, end })
    {
        const juce::Rectangle<float> handle (p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.fillEllipse (handle);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
        g.drawEllipse (handle, 1.5f);
    }
}

void CompressorFilterSelectableClass::CompressorComp::mouseDown (const juce::MouseEvent& e)
{
    // Both flags can be set when the handles lie close together. At threshold 1 they coincide, and
    // mouseDrag then gives the knee priority.
    kneeGrabbed = e.position.getDistanceFrom (knee) < 20.0f;
    endGrabbed = e.position.getDistanceFrom (end) < 20.0f;
    endYAtPress = end.y;
}

void CompressorFilterSelectableClass::CompressorComp::mouseDrag (const juce::MouseEvent& e)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (kneeGrabbed)
    {
        // Inverts the knee's y from resized(): at height 112, a mouse y of 56 gives (56 - 106) /
        // -100 = 0.5. Horizontal movement has no effect.
        const float t = (e.position.y - (h - 6.0f)) / -(h - 12.0f);
        compressor.thresholdParameter->setParameter (juce::jlimit (0.01f, 1.0f, t), false);
    }
    else if (endGrabbed)
    {
        // Moves relative to the position at the press, so grabbing the handle off-centre doesn't
        // make it jump.
        const float newEndY = endYAtPress + (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        // Rise over run, with the rise rescaled for components that aren't square. At 112 by 112
        // with the knee at (56, 56), dragging the end to y = 36 gives 20 / 50 = 0.4.
        const float slope = ((newEndY - knee.y) * (w - 12.0f) / -(h - 12.0f)) / ((w - 6.0f) - knee.x);
        compressor.ratioParameter->setParameter (juce::jlimit (0.05f, 1.0f, slope), false);
    }
}
