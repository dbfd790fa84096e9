// The side-chain routing editor: which channels of a plug-in's own track and of its
// side-chain source track feed which of its inputs, drawn as arrows between two columns
// of connectors.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

#include <functional>

namespace SidechainEditor
{
    class EditorComp;

    //==============================================================================
    /** The arrow drawn while a connector is dragged; its bounds are the rectangle of its
        two ends grown by 16 pixels. It takes no mouse clicks.
    */
    class DraggingArrowComp  : public juce::Component
    {
    public:
        DraggingArrowComp();

        /** Sets both ends (in the editor's coordinates) and the bounds with them. */
        void setPoints (juce::Point<int> start, juce::Point<int> end);

        juce::Point<int> getStart() const noexcept   { return start; }
        juce::Point<int> getEnd() const noexcept     { return end; }

        void paint (juce::Graphics&) override;

    private:
        juce::Point<int> start, end;
    };

    //==============================================================================
    /** One connector: a source channel at the left or a plug-in input at the right. Its
        name is the text it shows.
    */
    class IOComp  : public juce::Component,
                    public juce::TooltipClient
    {
    public:
        IOComp (quorvelle_engine::AudioFilter&, bool isSource, int index);
        ~IOComp() override;

        /** Where arrows start or end, in this connector's coordinates. */
        juce::Point<int> getConnector() const;

        /** The connector under a point given in this connector's coordinates, found
            through the editor; null when there is none.
        */
        IOComp* findIOCompAt (juce::Point<int>) const;

        EditorComp* findEditor() const;

        bool isHighlighted() const noexcept             { return highlighted; }
        DraggingArrowComp* getArrow() const noexcept    { return arrow.get(); }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        juce::String getTooltip() override;

        quorvelle_engine::AudioFilter& filter;
        const bool isSource;
        const int index;

    private:
        bool highlighted = false;
        std::unique_ptr<DraggingArrowComp> arrow;
        juce::Component::SafePointer<IOComp> target;
        juce::Path outline, area;

        void deleteArrow();
    };

    //==============================================================================
    /** A column of connectors. */
    class IOCompList  : public juce::Component
    {
    public:
        /** Keeps the first connectors, deletes the ones beyond the names and adds the
            missing ones, each named "<i + 1>. <name>".
        */
        void setNames (quorvelle_engine::AudioFilter&, const juce::StringArray& names, bool isSource);

        /** Rows of the height, the source list leaving half a row between its second
            and third connector.
        */
        void layOut (int width, int rowHeight);

        const juce::OwnedArray<IOComp>& getComps() const noexcept   { return comps; }

    private:
        juce::OwnedArray<IOComp> comps;
        bool holdsSources = false;
    };

    //==============================================================================
    /** A column's caption with a bracket on each side; turned on its side by the editor. */
    class IOLabelComp  : public juce::Component
    {
    public:
        explicit IOLabelComp (const juce::String& caption);

        void paint (juce::Graphics&) override;
    };

    //==============================================================================
    /** Covers the editor and takes the clicks that land on a wire, handing them to the
        editor; everywhere else it lets them through.
    */
    class OverlayComp  : public juce::Component
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
    };

    //==============================================================================
    /** The editor of one plug-in's side-chain wires. */
    class EditorComp  : public juce::Component,
                        public juce::TooltipClient,
                        private juce::ScrollBar::Listener,
                        private quorvelle_engine::SelectableListener
    {
    public:
        explicit EditorComp (quorvelle_engine::AudioFilter&);
        ~EditorComp() override;

        /** Names the four source channels and the plug-in's inputs again. */
        void rebuildLists();

        /** A wire's line between its connectors, in the editor's coordinates; all zero
            when one of its ends has no connector.
        */
        juce::Line<float> getConnectionLine (std::pair<int, int> wire) const;

        /** The first wire whose arrow holds the point, or -1. */
        int findConnectionAt (juce::Point<float>) const;

        int getSelectedConnection() const noexcept          { return selectedConnection; }

        const IOCompList& getSources() const noexcept       { return sources; }
        const IOCompList& getInputs() const noexcept        { return inputs; }
        juce::Viewport& getSourceViewport() noexcept        { return sourceViewport; }
        juce::Viewport& getInputViewport() noexcept         { return inputViewport; }
        const IOLabelComp& getSourceLabel() const noexcept  { return sourceLabel; }
        const IOLabelComp& getInputLabel() const noexcept   { return inputLabel; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        juce::String getTooltip() override;

        /** The plug-in whose wires are edited; null once its edit has gone, after which
            the editor shows nothing and its call-out box is dismissed.
        */
        quorvelle_engine::AudioFilter::Ptr filter;

    private:
        void scrollBarMoved (juce::ScrollBar*, double) override   { repaint(); }

        void selectableObjectChanged (quorvelle_engine::Selectable*) override {}
        void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

        /** The plug-in's edit while it exists: the editor lets go of the plug-in before
            the edit goes, since a plug-in must never outlive its edit.
        */
        quorvelle_engine::Edit* watchedEdit = nullptr;

        /** Calls the function with each wire whose ends both have connectors, in list
            order, with its index and line, until it returns false.
        */
        void forEachShownWire (const std::function<bool (int, juce::Line<float>)>&) const;

        juce::Viewport sourceViewport, inputViewport;
        IOCompList sources, inputs;
        IOLabelComp sourceLabel, inputLabel;
        OverlayComp overlay;
        int selectedConnection = -1;
        juce::Component::SafePointer<IOComp> dragTarget;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorComp)
    };
}

/** Opens the side-chain routing editor of the plug-in, 450 × 130, in a call-out box
    pointing at the component; returns at once. The box owns the editor.
*/
void showSidechainEditor (quorvelle_engine::AudioFilter&, juce::Component& pointAt);
