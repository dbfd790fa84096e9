// The tile of one LFO in a track row: its wave on its colour, dragged onto a parameter to
// make the LFO modulate it, and a drop target for parameter drags onto the LFO's own
// parameters.
#pragma once

#include "../SelectableComponent.h"

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>

/** One LFO of a track, drawn as a tile that shows the LFO's wave.

    A click selects the LFO, a right-click offers to disable, enable or delete it, and a
    drag carries the description "automatableParamDrag": dropped on a parameter target
    (a plug-in tile, a parameter row, another LFO tile) it makes the LFO that parameter's
    modulation source. A parameter drag dropped on the tile lets its source control one
    of this LFO's own parameters.
*/
class LFOComponent  : public juce::Component,
                      public quorvelle_engine::AutomationDragDropTarget,
                      public quorvelle_engine::ParameterisableDragDropSource,
                      public SelectableComponent,
                      public juce::TooltipClient
{
public:
    /** The tile of the LFO, selected through the manager; it holds the LFO for its life. */
    LFOComponent (quorvelle_engine::LFO&, quorvelle_engine::SelectionManager&);
    ~LFOComponent() override;

    quorvelle_engine::LFO* getLFO() const noexcept          { return lfo.get(); }

    /** The tile colour of an LFO colour: one of nine opaque colours picked by the hue
        (nine steps round the circle, greys count as hue 0), white for a hue above 17/18.
    */
    static juce::Colour lfoPaletteColour (juce::Colour lfoColour);

    /** The wave icon of a wave index (0 .. 8, the order of the LFO's wave names), a copy
        of the predefined graphic; empty for any other index.
    */
    static juce::Path getWaveIcon (int waveIndex);

    /** The ids of the plug-ins with a parameter that the LFO modulates, each once, in the
        order they are first met among the edit's parameters.
    */
    juce::Array<quorvelle_engine::ProjectItemID> collectModulatedFilterIds() const;

    /** Asks the first live tile of each plug-in the LFO modulates to refresh its highlight. */
    void refreshModulatedFilterTiles();

    /** The plug-in ids as last collected. */
    const juce::Array<quorvelle_engine::ProjectItemID>& getModulatedFilterIds() const noexcept { return modulatedFilterIds; }

    /** True from the first drag event that started a drag until the next press. */
    bool hasStartedDrag() const noexcept                    { return dragStarted; }

    /** The item ids of the context menu. */
    enum MenuIds { toggleEnabledItem = 1, deleteItem = 2 };

    /** Acts on a chosen item of the context menu; 0 does nothing. */
    void handleMenuResult (int itemId);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void selectionStatusChanged (bool isNowSelected) override;
    void selectableChanged() override;
    juce::String getTooltip() override;

    bool hasAnAutomatableParameter() override               { return true; }
    quorvelle_engine::AutomatableParameter::Ptr getAssociatedParameter() override   { return {}; }

    /** Lets the user pick one of the LFO's own parameters from a menu; null when none is
        picked. There is no "Learn" item.
    */
    quorvelle_engine::AutomatableParameter::Ptr getParameterForDrop (bool& startLearn) override;

    void droppedOntoParameterTarget() override              {}

    /** Makes the LFO the parameter's modulation source, unless the parameter already
        follows an automation curve or belongs to this LFO (both refused with a message).
    */
    void assignParameter (quorvelle_engine::AutomatableParameter::Ptr) override;

private:
    quorvelle_engine::LFO::Ptr lfo;
    bool dragStarted = false;
    juce::Path disabledCross;
    juce::Colour shownColour;
    float shownWave = 0.0f, shownEnabled = 1.0f;
    juce::Array<quorvelle_engine::ProjectItemID> modulatedFilterIds;

    juce::Array<quorvelle_engine::AudioFilter*> findModulatedFilters() const;
    void showContextMenu();

    JUCE_DECLARE_WEAK_REFERENCEABLE (LFOComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOComponent)
};
