// The audio patch bay's panel: a wiring editor with a pin per input and output channel,
// the wires between them, dragging from pin to pin to wire them, and the selected wire's
// gain.
#pragma once

#include "AudioFilterBaseSelectableClass.h"
#include "../../plugins/SidechainEditor.h"

namespace quorvelle_engine { class PatchBayFilter; }

class PatchBayFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
};

namespace PatchBayEditor
{
    /** The arrow that follows a drag from a pin (the side-chain editor's, which looks
        and behaves the same).
    */
    using DraggingArrowComp = SidechainEditor::DraggingArrowComp;

    /** One channel's pin: dragging from it onto a pin of the other column adds a wire. */
    class IOComp  : public juce::Component,
                    public juce::TooltipClient
    {
    public:
        IOComp (quorvelle_engine::PatchBayFilter&, bool isInput, int channelIndex, const juce::String& name);

        /** Where wires end on this pin, in its own coordinates. */
        juce::Point<int> getConnectionPoint() const;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        juce::String getTooltip() override;

        float newWireGainDb = 0.0f;
        std::unique_ptr<DraggingArrowComp> arrow;
        quorvelle_engine::PatchBayFilter& plugin;
        const bool isInput;
        bool isDropHighlighted = false;
        IOComp* dropTarget = nullptr;
        const int channelIndex;

    private:
        juce::Path shape;
    };

    /** A column of pins, one per channel name. */
    class IOCompList  : public juce::Component
    {
    public:
        /** Drops surplus pins and appends missing ones; existing pins keep their names. */
        void updatePins (quorvelle_engine::PatchBayFilter&, const juce::StringArray& names, bool isInput);

        juce::OwnedArray<IOComp> pins;
    };

    /** A column's caption, turned on its side beside the column, between two brackets. */
    class IOLabelComp  : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** The wiring editor row. */
    class EditorComp  : public PropertyComp,
                        private juce::ScrollBar::Listener,
                        private juce::Slider::Listener
    {
    public:
        EditorComp (quorvelle_engine::PatchBayFilter&, const PropertyID&, const quorvelle_engine::SelectableList&);
        ~EditorComp() override;

        /** The first wire whose arrow holds the point, or -1. */
        int getWireAt (juce::Point<float>) const;

        /** A wire's ends in editor coordinates (input end first); all zero without its pins. */
        juce::Line<float> getWireEnds (int wire) const;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        juce::String getTooltip() override;
        void refresh() override;

        int getSelectedWire() const noexcept        { return selectedWire; }
        juce::Slider& getGainSlider() noexcept      { return gainSlider; }
        IOCompList& getInputs() noexcept            { return inputs; }
        IOCompList& getOutputs() noexcept           { return outputs; }

    private:
        struct OverlayComp  : public juce::Component
        {
            void mouseDown (const juce::MouseEvent& e) override    { getParentComponent()->mouseDown (e.getEventRelativeTo (getParentComponent())); }
            void mouseDrag (const juce::MouseEvent& e) override    { getParentComponent()->mouseDrag (e.getEventRelativeTo (getParentComponent())); }
            void mouseUp (const juce::MouseEvent& e) override      { getParentComponent()->mouseUp (e.getEventRelativeTo (getParentComponent())); }
            bool hitTest (int x, int y) override;
        };

        /** The connector's gain, drawn as the numeric rows are. */
        struct DbSlider  : public juce::Slider
        {
            juce::String getTextFromValue (double v) override      { return juce::String (v, 1) + " dB"; }
            void lookAndFeelChanged() override;
        };

        void scrollBarMoved (juce::ScrollBar*, double) override    { repaint(); }
        void sliderValueChanged (juce::Slider*) override;
        void removeWire (int srcChan, int dstChan);

        quorvelle_engine::PatchBayFilter& plugin;
        juce::Viewport inputsViewport, outputsViewport;
        IOCompList inputs, outputs;
        int selectedWire = -1;
        juce::Component::SafePointer<IOComp> draggingPin;
        DbSlider gainSlider;
        OverlayComp overlay;
        IOLabelComp inputsCaption, outputsCaption;
    };
}
