// The property panels of the control surfaces on the Control Surfaces settings page, the
// user-mapped controller's mappings editor, and the Mackie Control Universal's unit order
// dialog.
#pragma once

#include "../properties/UIPropertySet.h"
#include "../widgets/FocusReturningDragContainer.h"
#include "../widgets/StandardButton.h"

namespace quorvelle_engine { class CustomControlSurface; }

/** Registers the panel classes of the control surfaces, once. */
void registerControlSurfacePanelClasses();

//==============================================================================
/** The rows every control surface has: its MIDI input and output (or its enable switch
    when it takes no input), and the marking of the tracks it controls.
*/
class ControlSurfaceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Asks, then deletes the first selected controller when it is a user-mapped one. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
};

//==============================================================================
/** A user-mapped controller's rows: its channel and parameter counts, its mappings, the
    import and export of its settings file, and deleting it.
*/
class CustomControlSurfaceSelectableClass  : public ControlSurfaceSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Runs the mappings dialog of the controller (a warning instead without a MIDI input). */
    static void showMappingsEditor (quorvelle_engine::CustomControlSurface&);

    /** Asks for a controller file and reads it into the controller. */
    static void importSettings (quorvelle_engine::CustomControlSurface&);

    /** Asks for a file name and writes the controller's settings there, with the
        controller file extension; asks before replacing a file.
    */
    static void exportSettings (quorvelle_engine::CustomControlSurface&);
};

//==============================================================================
/** The Automap surface's rows: which kinds of plug-in get mappings. */
class NovationAutomapSelectableClass  : public ControlSurfaceSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** The list of a user-mapped controller's mappings: the controller message on the left
    (a click there learns the next message moved), the action on the right (a click
    there chooses it from the controller's menu), and one empty row more at the end
    where a new mapping is made.
*/
class CustomControlSurfaceMappingsEditor  : public juce::Component,
                                            public juce::ListBoxModel,
                                            public juce::ChangeListener
{
public:
    explicit CustomControlSurfaceMappingsEditor (quorvelle_engine::CustomControlSurface&);
    ~CustomControlSurfaceMappingsEditor() override;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    quorvelle_engine::CustomControlSurface& surface;
    juce::ListBox list;
};

//==============================================================================
/** The Mackie Control Universal's rows: the number of extenders and the unit order. */
class MackieMCUSelectableClass  : public ControlSurfaceSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Runs the unit order dialog; whichever way it ends, the MCU then sends its whole
        state again.
    */
    static void runOrderDialog();

    /** The units in desk order as the dialog reads them from "xtIndices": numbers not
        below 1 + "xtCount" dropped, then the missing ones of 0 to 3 appended.
    */
    static juce::Array<int> readUnitOrder();

    class MCUOrderDialog;
};

//==============================================================================
/** The dialog in which the MCU and its extenders are dragged into their desk order. */
class MackieMCUSelectableClass::MCUOrderDialog  : public juce::DialogWindow
{
public:
    MCUOrderDialog();
    ~MCUOrderDialog() override;

    void closeButtonPressed() override;

    class MCUOrderListBox;
    class MCUOrderListItem;
    class MCUOrderContentComp;

    MCUOrderContentComp& getContent() const;
};

class MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListBox  : public juce::ListBox,
                                                                   public juce::ListBoxModel,
                                                                   public FocusReturningDragContainer
{
public:
    MCUOrderListBox();

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    /** Moves the unit at one row to another (a target beyond the end is the last place). */
    void moveUnit (int fromRow, int toRow);

    juce::Array<int> units;
};

class MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem  : public juce::Component,
                                                                    public juce::DragAndDropTarget
{
public:
    MCUOrderListItem() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** "Mackie Control Universal" for unit 0, else the extender's name. */
    static juce::String getUnitName (int unit);

    int unit = -1, row = -1;
    bool selected = false, dragStarted = false, dropHighlight = false;
};

class MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp  : public juce::Component,
                                                                       public juce::Button::Listener
{
public:
    MCUOrderContentComp();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    StandardButton okButton { "OK", 3, {} }, cancelButton { "Cancel", 3, {} };
    MCUOrderListBox list;
};
