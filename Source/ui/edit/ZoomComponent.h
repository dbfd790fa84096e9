// The edit window's zoom bars, their buttons and the snap-resolution display shown after
// a zoom.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class EditViewState; }

//==============================================================================
/** A scroll bar of the edit view with three square buttons at its far end (zoom in,
    zoom to fit, zoom out). The horizontal one scrolls time, the vertical one the tracks;
    a double-click on the bar zooms to fit. The buttons invoke the application's zoom
    commands, so keys, macros and buttons share one implementation.
*/
class ZoomComponent  : public juce::Component,
                       public juce::TooltipClient,
                       private juce::ScrollBar::Listener
{
public:
    ZoomComponent (quorvelle_engine::EditViewState&, bool isVertical);
    ~ZoomComponent() override;

    //==============================================================================
    /** A small square button with a one-character label that invokes a command. */
    class ZoomButton  : public juce::Button     // with the button's settable tooltip
    {
    public:
        ZoomButton (const juce::String& label, const juce::String& description,
                    const juce::String& tooltipSuffix, int commandID);

        void clicked() override;
        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
        juce::String getTooltip() override;

        const juce::String description, tooltipSuffix;
        const int commandID;

        /** What a click does with the command id; the application's command manager by
            default, replaceable by tests.
        */
        static std::function<void (int commandID)> invokeCommand;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomButton)
    };

    /** Brings the scroll bar in line with the view state (without notifications). */
    void updateRange();

    /** The bar's track area height for the vertical range: the height the tracks are
        shown in (the vertical bar's own height unless the window says otherwise).
    */
    std::function<int()> getTrackAreaHeight;

    juce::ScrollBar& getScrollBar() noexcept            { return scrollBar; }
    ZoomButton& getFitButton() noexcept                 { return fitButton; }
    ZoomButton& getZoomInButton() noexcept              { return zoomInButton; }
    ZoomButton& getZoomOutButton() noexcept             { return zoomOutButton; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;
    juce::String getTooltip() override;

    quorvelle_engine::EditViewState& viewState;
    const bool isVertical;

private:
    juce::ScrollBar scrollBar;
    ZoomButton fitButton, zoomInButton, zoomOutButton;

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomComponent)
};

//==============================================================================
/** A small tab-shaped label over the tracks that tells which snap grid the current zoom
    selects; shown for a moment after each zoom, and while the mouse is over the time bar.
*/
class CurrentQuantiseLevelComp  : public juce::Component,
                                  private juce::Timer
{
public:
    explicit CurrentQuantiseLevelComp (quorvelle_engine::EditViewState&);
    ~CurrentQuantiseLevelComp() override;

    /** Shows the display and hides it again after the time. */
    void showFor (int milliseconds);

    /** The text it shows: "Snap resolution: " and the level's name (empty when the
        level has no name).
    */
    juce::String getText() const;

    bool hitTest (int, int) override                    { return false; }
    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    quorvelle_engine::EditViewState& viewState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurrentQuantiseLevelComp)
};
