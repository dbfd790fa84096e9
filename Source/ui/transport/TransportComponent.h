// The transport of an open edit: the full transport panel laid out on a grid, and the
// one-strip transport bar with its own menu, undo, redo and properties buttons.
#pragma once

#include "CurrentTimeDisplay.h"
#include "MasterFilterChain.h"
#include "MasterVolume.h"
#include "ModeButtons.h"
#include "TempoReadout.h"
#include "TransportButtons.h"
#include "../widgets/SmallWidgets.h"

#include <quorvelle_engine/utilities/quorvelle_LambdaTimer.h>

namespace quorvelle_engine { class EditViewState; class SelectionManager; class TransportControl; }
class DetailComponentHolder;
class EmptyShapeButton;

//==============================================================================
/** A new path of one character of the icon typeface, for the buttons to own. */
juce::Path* createGlyphPath (juce::juce_wchar);

/** The bounds of a block of cells of the transport panel's nine-row grid, in the
    coordinates of the given component; empty when no transport panel is above it.
*/
juce::Rectangle<int> getTransportGridCell (const juce::Component&, int column, int row, int columnsSpanned,
                                           int rowsSpanned, int numColumns, int gap, int topInset, int bottomInset);

//==============================================================================
/** The full transport panel: tempo readout, time display, transport buttons, master
    plug-in chain, mode buttons, master meter and master volume.
*/
class TransportComponent  : public juce::Component,
                            public juce::AsyncUpdater
{
public:
    TransportComponent (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&,
                        quorvelle_engine::SelectionManager&, bool withTransportControls);
    ~TransportComponent() override;

    /** Follows the edit's "timecodeFormat" and "fps". */
    virtual void updateTimeFormat();

    /** Repaints the master volume control (after its volume or pan changed). */
    void handleAsyncUpdate() override;

    /** Replaces the master meter by one on the playback context's master measurer;
        nothing while there is no context.
    */
    void recreateMasterLevelMeter();

    void paint (juce::Graphics&) override;
    void resized() override;

    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::TransportControl& transport;
    quorvelle_engine::SelectionManager& selectionManager;

    std::unique_ptr<CurrentTimeDisplay> timeDisplay;
    std::unique_ptr<TransportButtons> transportButtons;
    std::unique_ptr<ModeButtons> modeButtons;
    std::unique_ptr<MasterLevelMeter> levelMeter;
    std::unique_ptr<FramedComponent> meterFrame;
    std::unique_ptr<MasterVolumeHolder> masterVolume;
    std::unique_ptr<TempoReadout> tempoReadout;
    std::unique_ptr<MasterFilterChainComponent> masterFilters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportComponent)
};

//==============================================================================
/** The minimal transport: one strip 40 pixels high. */
class TransportBar  : public TransportComponent,
                      public juce::Button::Listener,
                      public juce::ChangeListener
{
public:
    TransportBar (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&,
                  quorvelle_engine::SelectionManager&);
    ~TransportBar() override;

    void updateTimeFormat() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** Opens the master plug-in row in a call-out box at the compact block. */
    void showMasterFiltersCallout();

    class PropertiesPanelShower;
    class DetailHolderWrapper;

    std::unique_ptr<EmptyShapeButton> panelToggle;
    std::unique_ptr<StandardButton> menuButton, undoButton, redoButton, propertiesButton;
    std::unique_ptr<CurrentTimeDisplay> lowerTimeDisplay;
    std::unique_ptr<MasterFiltersComp> compactMasterFilters;
    std::unique_ptr<PropertiesPanelShower> panelShower;

private:
    juce::Value minimalValue;
    juce::Colour toggleNormal, toggleOver, toggleDown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};

//==============================================================================
/** A shape button that clicks on and off and shows its on shape while on. */
class ToggleShapeButton  : public juce::ShapeButton,
                           private juce::Button::Listener
{
public:
    ToggleShapeButton (const juce::Path& offShape, const juce::Path& onShape);
    ~ToggleShapeButton() override;

    /** Shows the shape of the current toggle state. */
    void updateShape();

    const juce::Path offPath, onPath;

private:
    void buttonClicked (juce::Button*) override     { updateShape(); }
};

//==============================================================================
/** The floating properties panel: a bubble above the properties button that shows the
    selection's properties, with a close button and a lock that keeps it open while
    the user works elsewhere.
*/
class TransportBar::DetailHolderWrapper  : public juce::Component
{
public:
    explicit DetailHolderWrapper (quorvelle_engine::SelectionManager&);
    ~DetailHolderWrapper() override;

    /** Rebuilds the bubble when the arrow tip moved. */
    void setArrowTip (juce::Point<float>);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool) override;
    void lookAndFeelChanged() override;

    std::unique_ptr<DetailComponentHolder> holder;
    std::unique_ptr<StandardButton> closeButton;
    std::unique_ptr<ToggleShapeButton> lockButton;
    juce::Point<float> arrowTip;
    juce::Path bubble, outline;
};

/** Owns the floating properties panel and opens and closes it. */
class TransportBar::PropertiesPanelShower  : public juce::ComponentMovementWatcher,
                                             public juce::Button::Listener,
                                             public juce::FocusChangeListener
{
public:
    explicit PropertiesPanelShower (TransportBar&);
    ~PropertiesPanelShower() override;

    void showPanel (bool show);
    bool isPanelOpen() const noexcept           { return panel != nullptr; }
    DetailHolderWrapper* getPanel() const       { return panel.get(); }

    /** Places the panel above the properties button inside the display area. */
    void updatePanelPosition();

    /** The panel's screen bounds for a display's user area and the button's screen
        bounds: at most 720 × 220, centred over the button, kept inside the area.
    */
    static juce::Rectangle<int> getPanelBounds (juce::Rectangle<int> area, juce::Rectangle<int> button);

    /** The application was deactivated (false) or activated (true). */
    void activationChanged (bool active);

    /** The once-a-second check: closes the panel when the bar is not showing. */
    void checkBarShowing();

    void componentMovedOrResized (bool, bool) override      { updatePanelPosition(); }
    void componentPeerChanged() override                    {}
    void componentVisibilityChanged() override;
    void buttonClicked (juce::Button*) override;
    void globalFocusChanged (juce::Component*) override;

    /** The user setting holding the lock state ("1" or "0"; on when absent). */
    static constexpr const char* lockSetting = "defaultPanelLockState";

private:
    TransportBar& bar;
    std::unique_ptr<DetailHolderWrapper> panel;
    quorvelle_engine::LambdaTimer positionTimer, visibilityCheck, foregroundWatcher;
    bool reopenOnActivation = false, lastForeground = true;
};
