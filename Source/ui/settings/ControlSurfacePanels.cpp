// The property panels of the control surfaces, the user-mapped controller's mappings
// editor, and the Mackie unit order dialog.
#include "ControlSurfacePanels.h"

#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../properties/HuePropertyComp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieMCU.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieXT.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationRemoteSl.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_Tranzport.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // These ids are fixed texts and are compared as ids. The ones made by the functions below are
    // translated and are compared through their text.
    const PropertyID inputID ("Input Device"), outputID ("Output Device"), enableID ("Enable"),
                     hideInputID ("Hide MIDI Input Device"), colourSelectionID ("Colour Selection"),
                     colourID ("Colour"), deleteID ("Delete");

    // Made anew on each call, since the result of TRANS depends on the translations loaded at that
    // moment. A constant here would be built at program start and keep the text of that time.
    PropertyID surfaceChannelsID()      { return PropertyID (TRANS("Channels")); }
    PropertyID surfaceParametersID()    { return PropertyID (TRANS("Parameters")); }
    PropertyID editSurfaceMappingsID()  { return PropertyID (TRANS("Edit Control Mappings") + "..."); }
    PropertyID importSurfaceID()        { return PropertyID (TRANS("Import Settings") + "..."); }
    PropertyID exportSurfaceID()        { return PropertyID (TRANS("Export Settings") + "..."); }
    PropertyID automapNativeID()        { return PropertyID (TRANS("Map native plugins")); }
    PropertyID automapVstID()           { return PropertyID (TRANS("Map VST plugins")); }

    // Import and export share this key, so each file chooser opens where either of them was last
    // used.
    const char* const controllerFileKey = "importControllerFile";

    PropertyID extendersID()        { return PropertyID (TRANS("Extenders")); }
    PropertyID extenderOrderID()    { return PropertyID (TRANS("Set extender order") + "..."); }

    constexpr int toggleStyle = 3, actionStyle = 3;

    // Only the first item of the selection counts. The result is null when that is no control
    // surface or is no longer alive, and each caller has to test for it.
    ControlSurface* firstSurface (const SelectableList& list)
    {
        auto* s = dynamic_cast<ControlSurface*> (list.getFirst());
        return s != nullptr && Selectable::isAlive (s) ? s : nullptr;
    }

    void repaintAllWindows()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i))
                w->repaint();
    }

    juce::Colour dialogBackground()
    {
        // Laying the scheme colour over white gives an opaque result even when the scheme colour
        // is translucent, as a window background needs.
        return juce::Colours::white.overlaidWith (schemeColours.containerBackground);
    }

    /** The low 32 bits of the hexadecimal digits of a text, other characters skipped. */
    juce::uint32 parseColourText (const juce::String& text)
    {
        // Each hex digit pushes the earlier ones up by four bits, so with more than eight digits
        // the first ones drop out: "#ff8000" gives 0x00ff8000 and "1ff000000" gives 0xff000000. A
        // text without hex digits gives 0, which is transparent black.
        juce::uint32 value = 0;

        for (auto c : text)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (c);

            if (digit >= 0)
                value = (value << 4) | (juce::uint32) digit;
        }

        return value;
    }
}

// Pairs each surface type with the class that makes its property panel. The instances are
// function-local statics: the first call creates them, later calls do nothing, and they live until
// the program ends. A new surface type needs a line here to get its panel this way.
void registerControlSurfacePanelClasses()
{
    static const SelectableClass::ClassInstance<MackieMCUSelectableClass, MackieMCU> mcu;
    static const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, MackieXT> extender;
    static const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, MackieC4> c4;
    static const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, NovationRemoteSl> remoteSl;
    static const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, AlphaTrackControlSurface> alphaTrack;
    static const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, TranzportControlSurface> tranzport;
    static const SelectableClass::ClassInstance<CustomControlSurfaceSelectableClass, CustomControlSurface> custom;
    static const SelectableClass::ClassInstance<NovationAutomapSelectableClass, NovationAutomap> automap;
}

//==============================================================================
UIPropertySet ControlSurfaceSelectableClass::createPropertySet (const SelectableList& list)
{
    // The rows follow from what the controller says it needs. A surface without an owning
    // controller gets an empty set, because every value shown here is read through the owner.
    UIPropertySet set (list);
    auto* surface = firstSurface (list);

    if (surface == nullptr || surface->owner == nullptr)
        return set;

    auto& controller = *surface->owner;
    // Counts only the rows really added, so there are no gaps. With MIDI input and output they
    // take rows 0 and 1, the colour takes row 2 and the hide toggle row 3.
    int row = 0;

    if (controller.needsMidiInput)
        set.addChoiceProperty (inputID, ExternalController::getMidiInputPorts(), TRANS("MIDI input to use for this device"), 0, row++, 16);

    if (controller.needsMidiOutput)
        set.addChoiceProperty (outputID, ExternalController::getMidiOutputPorts(), TRANS("MIDI output to use for this device"), 0, row++, 16);

    // A surface with a MIDI input has no toggle of its own: it counts as enabled once an input
    // device is chosen, which is how getProperty answers for this id.
    if (! controller.needsMidiInput)
        set.addToggleButtonProperty (enableID, {}, toggleStyle, 0, row++, 8);

    // An extender gets no colour row; the other surface types do.
    if (dynamic_cast<MackieXT*> (surface) == nullptr)
    {
        const auto tooltip = TRANS("Choose a colour to highlight channels/plugins under control surface control");
        set.addToggleButtonProperty (colourSelectionID, tooltip, toggleStyle, 0, row, 8);
        // The hue control starts at column 8, where the toggle ends, so both share one row and the
        // row advances only once after them.
        set.addProperty (new HuePropertyComp (colourID, tooltip, list, false, 0.0f), 8, row, 5);
        ++row;
    }

    if (surface->canChangeConsumesAllMessages())
        set.addToggleButtonProperty (hideInputID, TRANS("Hide the MIDI input used by the control surface"), toggleStyle, 0, row++, 8);

    return set;
}

// Reads the values live from the controller on each call. An id that is not known here gives a
// void value, and the derived classes pass on to this method whatever they don't handle
// themselves.
juce::var ControlSurfaceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* surface = firstSurface (params.selection);

    if (surface == nullptr || surface->owner == nullptr)
        return {};

    auto& c = *surface->owner;
    const auto& id = params.propertyID;

    if (id == inputID)
    {
        // No device is an empty name in the controller but a readable entry in the list.
        // setProperty turns that entry back into the empty name, so the two must use the same
        // text.
        const auto name = c.getMidiInputDevice();
        return name.isNotEmpty() ? name : ExternalController::getNoDeviceText();
    }

    if (id == outputID)
    {
        const auto name = c.getBackChannelDevice();
        return name.isNotEmpty() ? name : ExternalController::getNoDeviceText();
    }

    if (id == enableID)             return c.needsMidiInput ? c.getMidiInputDevice().isNotEmpty() : c.enabled;
    if (id == hideInputID)          return surface->consumesAllMessages();
    // The hex text includes the alpha, and parseColourText in setProperty turns it back into the
    // same 32 bits.
    if (id == colourID)             return juce::String::toHexString ((juce::int64) c.selectionColour.getARGB());
    if (id == colourSelectionID)    return c.showSelection;
    return {};
}

void ControlSurfaceSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto* surface = firstSurface (params.selection);

    if (surface == nullptr || surface->owner == nullptr)
        return;

    auto& c = *surface->owner;
    const auto& id = params.propertyID;

    if (id == inputID || id == outputID)
    {
        auto name = params.value.toString();

        // Translated back before the comparisons below. Otherwise choosing the "no device" entry
        // while none is set would look like a change.
        if (name == ExternalController::getNoDeviceText())
            name = {};

        // Choosing the device already in use does nothing, so the device is not set again and no
        // window is repainted.
        if (id == inputID && name != c.midiInputDeviceName)
        {
            c.setMidiInputDevice (name);
            repaintAllWindows();
        }
        else if (id == outputID && name != c.backChannelDeviceName)
        {
            c.setBackChannelDevice (name);
            repaintAllWindows();
        }
    }
    else if (id == enableID)
    {
        c.setEnabled ((bool) params.value);
        repaintAllWindows();
    }
    else if (id == hideInputID)
    {
        // The toggle is only offered when the surface allows the change, and the same condition is
        // kept here for a call that arrives by another way.
        if (surface->canChangeConsumesAllMessages())
            surface->setConsumesAllMessages ((bool) params.value);
    }
    else if (id == colourID)
    {
        c.setSelectionColour (juce::Colour (parseColourText (params.value.toString())));
    }
    else if (id == colourSelectionID)
    {
        c.setShowSelection ((bool) params.value);
    }
}

// Only user-defined controllers can be deleted; for any other surface this returns without asking.
// The bool parameter is not used.
void ControlSurfaceSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    auto* surface = dynamic_cast<CustomControlSurface*> (list.getFirst());

    if (surface == nullptr || ! Selectable::isAlive (surface) || surface->owner == nullptr)
        return;

    // The manager is given the surface's owner, since the controller is what gets deleted. Neither
    // may be used after this call.
    if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Controller"),
                                        TRANS("Are you sure you want to delete this controller?"),
                                        TRANS("Delete"), TRANS("Cancel")))
        ExternalControllerManager::getInstance().deleteController (surface->owner);
}

//==============================================================================
namespace
{
    CustomControlSurface* firstCustomSurface (const SelectableList& list)
    {
        // Null also for the built-in surface types, which lets the methods below fall back to the
        // base class.
        return dynamic_cast<CustomControlSurface*> (firstSurface (list));
    }

    /** The window the mappings editor runs in; its close button and Escape end it. */
    struct MappingsDialog  : public juce::DialogWindow
    {
        // The editor is passed as non-owned because it lives on the stack of showMappingsEditor,
        // so the window must not delete it. The window takes its size from the content, which
        // therefore has to be sized beforehand.
        explicit MappingsDialog (juce::Component& editor)
            : juce::DialogWindow (TRANS("Custom control surface mappings"), dialogBackground(), true, false)
        {
            setUsingNativeTitleBar (true);
            setResizable (true, false);
            setContentNonOwned (&editor, true);
        }

        void closeButtonPressed() override
        {
            // Ends the modal run and hides the window but does not delete it: the dialog is a
            // local variable of the code that runs it.
            exitModalState (0);
            setVisible (false);
        }
    };
}

UIPropertySet CustomControlSurfaceSelectableClass::createPropertySet (const SelectableList& list)
{
    // The common rows start at column 0 and those added here at column 16, so both blocks can
    // count their rows from 0.
    auto set = ControlSurfaceSelectableClass::createPropertySet (list);

    if (firstCustomSurface (list) == nullptr)
        return set;

    // The range of 0 to 32 in whole steps is the same one that setProperty enforces, so both have
    // to be changed together.
    set.addNumberProperty (surfaceChannelsID(), TRANS("Set the number of channels (e.g. faders) on your control surface"),
                           16, 0, 12, 0.0, 32.0, 1.0, 4.0f, 1.0, false);
    set.addNumberProperty (surfaceParametersID(), TRANS("Set the number of plugin parameters adjustable by your control surface"),
                           16, 1, 12, 0.0, 32.0, 1.0, 4.0f, 1.0, false);
    set.addButtonProperty (editSurfaceMappingsID(), TRANS("Setup which controls are adjustable from your control surface"), actionStyle, 16, 2, 8);
    set.addButtonProperty (importSurfaceID(), TRANS("Import control surface settings from a file"), actionStyle, 16, 3, 8);
    set.addButtonProperty (exportSurfaceID(), TRANS("Export your control surface settings for backup and sharing"), actionStyle, 16, 4, 8);
    set.addButtonProperty (deleteID, TRANS("Deletes this custom controller"), 2, 26, 8, 6);
    return set;
}

juce::var CustomControlSurfaceSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (auto* surface = firstCustomSurface (params.selection))
    {
        const auto& id = params.propertyID;

        if (id.text == surfaceChannelsID().text)       return surface->numChannels;
        if (id.text == surfaceParametersID().text)     return surface->numParameterSlots;
        // The value of the delete property is the caption on its button.
        if (id == deleteID)                     return TRANS("Delete");
    }

    return ControlSurfaceSelectableClass::getProperty (params);
}

void CustomControlSurfaceSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto* surface = firstCustomSurface (params.selection);

    // With no user-defined surface selected, none of the ids below apply and the base class
    // handles the change.
    if (surface == nullptr)
    {
        ControlSurfaceSelectableClass::setProperty (params);
        return;
    }

    const auto& id = params.propertyID;

    if (id.text == surfaceChannelsID().text || id.text == surfaceParametersID().text)
    {
        // Clamped again because the value need not come from the slider: 40 becomes 32 and -3
        // becomes 0. The next statement picks one of the two members and assigns the count to it.
        const int count = juce::jlimit (0, 32, (int) params.value);
        (id.text == surfaceChannelsID().text ? surface->numChannels : surface->numParameterSlots) = count;
        // The functions are loaded after the new count is in place, and the settings are saved
        // last, so that both see the new number.
        surface->loadFunctions();
        CustomControlSurface::saveAllSettings();
    }
    else if (id.text == editSurfaceMappingsID().text)
    {
        showMappingsEditor (*surface);
    }
    else if (id.text == importSurfaceID().text)
    {
        importSettings (*surface);
    }
    else if (id.text == exportSurfaceID().text)
    {
        exportSettings (*surface);
    }
    else if (id == deleteID)
    {
        // Goes through deleteSelected, so the button asks the same question as any other way of
        // deleting.
        deleteSelected (params.selection, false);
    }
    else
    {
        ControlSurfaceSelectableClass::setProperty (params);
    }
}

// Runs the editor modally. The editor is a local variable that the callback captures by reference,
// so this relies on the surface calling it before its own showMappingsEditor returns.
void CustomControlSurfaceSelectableClass::showMappingsEditor (CustomControlSurface& surface)
{
    CustomControlSurfaceMappingsEditor editor (surface);
    editor.list.setOutlineThickness (4);
    editor.list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    editor.list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    // Has to come before the dialog is made, because the dialog fits itself to this size.
    editor.setSize (700, 600);

    surface.showMappingsEditor ([&editor]
    {
        // Declared inside the callback, so the window is gone before the editor it shows.
        MappingsDialog dialog (editor);

        // Where no windows can be shown the dialog stays off the desktop, but it is still passed
        // to runModalDialog, so the flow is the same in both cases.
        if (UIInteraction::canShowWindows())
        {
            dialog.addToDesktop();
            dialog.centreAroundComponent (juce::TopLevelWindow::getActiveTopLevelWindow(), dialog.getWidth(), dialog.getHeight());
            dialog.setVisible (true);
            dialog.toFront (true);
        }

        UIInteraction::runModalDialog (dialog);
    });
}

void CustomControlSurfaceSelectableClass::importSettings (CustomControlSurface& surface)
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select a file to import");
    request.initialLocation = getLastUsedPath (controllerFileKey);
    request.filePatterns = juce::String ("*") + CustomControlSurface::fileExtension;

    const auto chosen = UIInteraction::chooseFiles (request);

    // An empty result means that nothing was chosen: the surface and the remembered path stay as
    // they were.
    if (chosen.isEmpty())
        return;

    surface.importSettings (chosen.getFirst());
    setLastUsedPath (controllerFileKey, chosen.getFirst());
}

void CustomControlSurfaceSelectableClass::exportSettings (CustomControlSurface& surface)
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Select a file to export");
    request.initialLocation = getLastUsedPath (controllerFileKey);
    request.filePatterns = juce::String ("*") + CustomControlSurface::fileExtension;
    request.warnAboutOverwriting = false;   // asked below, about the file actually written

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    // The settings always go to a file with the controller extension, so that is the
    // file whose replacement is asked about, whatever the name typed.
    const auto target = chosen.getFirst().withFileExtension (CustomControlSurface::fileExtension);

    // The question is about the name after the extension was replaced: a typed "desk.txt" has
    // become "desk" with the controller extension by now. Declining leaves the file and the
    // remembered path untouched.
    if (target.exists()
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Save the controller settings"),
                                              TRANS("A file already exists with this name. Do you want to overwrite it?"),
                                              TRANS("Overwrite"), TRANS("Cancel")))
        return;

    surface.exportSettings (target);
    // Remembers the path as it was chosen, not the target with the replaced extension.
    setLastUsedPath (controllerFileKey, chosen.getFirst());
}

//==============================================================================
UIPropertySet NovationAutomapSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = ControlSurfaceSelectableClass::createPropertySet (list);

    // The two mapping toggles need the Automap surface itself, so they are left out when the first
    // selected item is something else.
    if (dynamic_cast<NovationAutomap*> (firstSurface (list)) != nullptr)
    {
        set.addToggleButtonProperty (automapNativeID(), {}, toggleStyle, 16, 0, 8);
        set.addToggleButtonProperty (automapVstID(), {}, toggleStyle, 16, 1, 8);
    }

    return set;
}

juce::var NovationAutomapSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (auto* automap = dynamic_cast<NovationAutomap*> (firstSurface (params.selection)))
    {
        // Translated ids are compared by text, here and in setProperty. Ids that don't match go on
        // to the base class.
        if (params.propertyID.text == automapNativeID().text)   return automap->mapNativePlugins;
        if (params.propertyID.text == automapVstID().text)      return automap->mapVstPlugins;
    }

    return ControlSurfaceSelectableClass::getProperty (params);
}

void NovationAutomapSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (auto* automap = dynamic_cast<NovationAutomap*> (firstSurface (params.selection)))
    {
        if (params.propertyID.text == automapNativeID().text)
        {
            // A plain flag of the surface. The return keeps the change from also reaching the base
            // class.
            automap->mapNativePlugins = (bool) params.value;
            return;
        }

        if (params.propertyID.text == automapVstID().text)
        {
            automap->mapVstPlugins = (bool) params.value;
            return;
        }
    }

    ControlSurfaceSelectableClass::setProperty (params);
}

//==============================================================================
CustomControlSurfaceMappingsEditor::CustomControlSurfaceMappingsEditor (CustomControlSurface& s)
    : surface (s), list ("Mappings", this)
{
    list.updateContent();    // a list box does not count its model's rows until told to
    addAndMakeVisible (list);
    // The surface tells the editor about changes to its mappings through changeListenerCallback.
    // The surface is only referenced and stays after the editor closes, so the destructor has to
    // unregister.
    surface.addChangeListener (this);
}

CustomControlSurfaceMappingsEditor::~CustomControlSurfaceMappingsEditor()
{
    surface.removeChangeListener (this);
}

void CustomControlSurfaceMappingsEditor::resized()
{
    list.setBounds (getLocalBounds());
}

int CustomControlSurfaceMappingsEditor::getNumRows()
{
    // One row more than there are mappings: with three mappings the rows are 0 to 3, and row 3 is
    // the blank one where a new mapping can start. Code that takes a row as an index must expect
    // no mapping there.
    return surface.mappings.size() + 1;
}

// Draws a row in two halves, the message on the left and its action on the right.
// listBoxItemClicked splits the list at the same place, so a new layout has to change both.
void CustomControlSurfaceMappingsEditor::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (selected)
    {
        // 0x66 is an alpha of 40 percent. The fill is one pixel shorter than the row, which leaves
        // the separator line below it visible.
        const auto fill = schemeColours.warning.withAlpha ((juce::uint8) 0x66);
        g.setColour (fill);
        g.fillRect (0, 0, w, h - 1);

        // Another look-and-feel may be in use, and then the plain fill above is all that marks the
        // selection.
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
            methods->drawColouredPanel (g, { 0, 0, w, h - 1 }, fill);
    }

    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x19));
    // The first line separates the rows and the second the two halves. In a row 700 wide and 20
    // high they lie at y 19 and at x 350.
    g.fillRect (0, h - 1, w - 2, 1);
    g.fillRect (w / 2, 2, 1, h - 5);

    const auto [messageText, actionText] = surface.getTextForRow (row);
    const bool learning = row == surface.listeningOnRow.load();
    // Null for the extra last row, as an index past the end gives no mapping.
    const auto* mapping = surface.mappings[row];
    // A mapping with id 0 and note -1 has no message assigned yet and counts as unset, like the
    // blank row.
    const bool unset = mapping == nullptr || (mapping->id == 0 && mapping->note == -1);

    g.setFont ((float) h * 0.6f);
    // The message of an unset row is dimmed to 40 percent, except while that row is listening,
    // when its text is drawn in full strength.
    g.setColour (schemeColours.schemeTextColour.withMultipliedAlpha (! learning && unset ? 0.4f : 1.0f));
    g.drawText (messageText, 4, 0, w / 2 - 8, h, juce::Justification::centredLeft, true);
    g.setColour (schemeColours.schemeTextColour);
    g.drawText (actionText, w / 2 + 4, 0, w / 2 - 8, h, juce::Justification::centredLeft, true);
}

void CustomControlSurfaceMappingsEditor::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Clicks, changes of selection, delete and return each make this call first, before the row is
    // acted on. A new way of acting on a row should keep that order.
    surface.setLearntMapping (false);

    // The event may be relative to the row's component, so its position is converted to the list
    // first. In a list 700 wide, x 400 opens the choice of function, while x 350 or less makes the
    // row listen for a message.
    if (e.getEventRelativeTo (&list).x > list.getWidth() / 2)
        surface.showFunctionSelection (row);
    else
        surface.listenOnRow (row);
}

void CustomControlSurfaceMappingsEditor::selectedRowsChanged (int)
{
    surface.setLearntMapping (false);
}

void CustomControlSurfaceMappingsEditor::deleteKeyPressed (int)
{
    surface.setLearntMapping (false);
    surface.deleteRow (list.getSelectedRow());
    // The number of rows comes from the mappings, so the list has to count them again after a
    // deletion.
    list.updateContent();
}

void CustomControlSurfaceMappingsEditor::returnKeyPressed (int)
{
    surface.setLearntMapping (false);
}

void CustomControlSurfaceMappingsEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Counting the rows again is not enough, since a mapping can get a new message or action while
    // their number stays the same. The repaint shows that case.
    list.updateContent();
    list.repaint();
}

//==============================================================================
UIPropertySet MackieMCUSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = ControlSurfaceSelectableClass::createPropertySet (list);
    // Up to three extenders, which together with the main unit makes the four units that the order
    // dialog and the stored order work with.
    set.addNumberProperty (extendersID(), {}, 16, 0, 12, 0.0, 3.0, 1.0, 4.0f, 1.0, false);
    set.addButtonProperty (extenderOrderID(), {}, actionStyle, 16, 1, 12);
    return set;
}

juce::var MackieMCUSelectableClass::getProperty (const GetPropertyParams& params)
{
    // The count is a global setting rather than a member of the surface. readUnitOrder and the
    // order dialog's list read the same key with the same default of 0.
    if (params.propertyID.text == extendersID().text)
        return (int) GlobalFunctions::getProperty ("xtCount", 0);

    return ControlSurfaceSelectableClass::getProperty (params);
}

void MackieMCUSelectableClass::setProperty (const SetPropertyParams& params)
{
    // Unlike the other panels, this one ignores the change completely when the first selected item
    // is not the main unit.
    if (dynamic_cast<MackieMCU*> (firstSurface (params.selection)) == nullptr)
        return;

    if (params.propertyID.text == extendersID().text)
        ExternalControllerManager::getInstance().setXTCount ((int) params.value);
    else if (params.propertyID.text == extenderOrderID().text)
        runOrderDialog();
    else
        ControlSurfaceSelectableClass::setProperty (params);
}

// Gives the desk order from left to right, where 0 is the main unit and 1 to 3 are the extenders.
// The result holds each of these at least once, with the units in use ahead of any that had to be
// added. With two extenders and "3 1 0 2" stored, the 3 is dropped and added again at the end: 1 0
// 2 3.
juce::Array<int> MackieMCUSelectableClass::readUnitOrder()
{
    // The main unit always has a row, hence the 1 added to the number of extenders.
    const int rows = (int) GlobalFunctions::getProperty ("xtCount", 0) + 1;
    juce::Array<int> units;

    // Several separators in a row produce empty tokens. They are skipped, as they would otherwise
    // read as unit 0.
    for (auto& token : juce::StringArray::fromTokens (GlobalFunctions::getProperty ("xtIndices", "0 1 2 3").toString(), " \n\r\t", {}))
        if (token.isNotEmpty())
            units.add (token.getIntValue());

    // Runs backwards so that removing an entry does not shift the ones still to be tested.
    for (int i = units.size(); --i >= 0;)
        if (units.getUnchecked (i) >= rows)
            units.remove (i);

    // Brings back the units missing from the setting or removed above, so the dialog can write
    // four numbers even when fewer rows are shown.
    for (int unit = 0; unit < 4; ++unit)
        units.addIfNotAlreadyThere (unit);

    return units;
}

void MackieMCUSelectableClass::runOrderDialog()
{
    MCUOrderDialog dialog;

    if (UIInteraction::canShowWindows())
    {
        // The display can be null, for instance when no screen is known. An area of 800 by 600 is
        // assumed then.
        auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                      ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                      : juce::Rectangle<int> (800, 600);
        dialog.addToDesktop();
        // At most 350 by 250, and less on a small screen: an area 300 wide gives a dialog of 284.
        dialog.centreWithSize (juce::jmin (area.getWidth() - 16, 350), juce::jmin (area.getHeight() - 16, 250));
        dialog.setVisible (true);
        dialog.toFront (true);
    }
    else
    {
        // Without a window the dialog still gets its size, so that its content is laid out.
        dialog.setSize (350, 250);
    }

    UIInteraction::runModalDialog (dialog);

    // Whatever the answer, the desk sends everything again (its boxes may have moved).
    auto& manager = ExternalControllerManager::getInstance();

    // Only the first controller is looked at. The cast gives null when it is of another type or
    // has no surface, and nothing is sent again then.
    if (manager.getNumControllers() > 0)
        if (auto* mcu = dynamic_cast<MackieMCU*> (manager.getController (0)->surface.get()))
            mcu->forgetLastSentState();
}

//==============================================================================
MackieMCUSelectableClass::MCUOrderDialog::MCUOrderDialog()
    : juce::DialogWindow (TRANS("MCU Order"), dialogBackground(), true, false)
{
    setName (TRANS("MCU Order"));
    // The window owns the content and deletes it. It does not take its size from it, so
    // runOrderDialog sets the size itself.
    setContentOwned (new MCUOrderContentComp(), false);
    setUsingNativeTitleBar (false);
}

MackieMCUSelectableClass::MCUOrderDialog::~MCUOrderDialog() = default;

void MackieMCUSelectableClass::MCUOrderDialog::closeButtonPressed()
{
    // Closing saves nothing.
    exitModalState (0);
    setVisible (false);
}

MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp& MackieMCUSelectableClass::MCUOrderDialog::getContent() const
{
    // The constructor sets this content and nothing here replaces it, which the dereference relies
    // on. Content of another class would make the cast null.
    return *dynamic_cast<MCUOrderContentComp*> (getContentComponent());
}

//==============================================================================
MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListBox::MCUOrderListBox()
    : juce::ListBox ("lb", nullptr)
{
    // The base class starts with no model because the list is its own model and is not fully built
    // at that point.
    setRowHeight (18);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setOpaque (false);
    // Read before setModel, which makes the list ask for its rows, and these take their unit from
    // this array.
    units = readUnitOrder();
    setModel (this);
}

int MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListBox::getNumRows()
{
    // Not the size of the units array, which also holds the units not in use. With one extender
    // only the first two entries are shown.
    return (int) GlobalFunctions::getProperty ("xtCount", 0) + 1;
}

juce::Component* MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListBox::refreshComponentForRow (int row, bool selected,
                                                                                                   juce::Component* existing)
{
    // The list box hands back the component a row had before and takes over the one returned. An
    // item is reused when possible; anything else must be deleted here or it would leak.
    auto* item = dynamic_cast<MCUOrderListItem*> (existing);

    if (item == nullptr)
    {
        delete existing;
        item = new MCUOrderListItem();
    }

    item->unit = juce::isPositiveAndBelow (row, units.size()) ? units.getUnchecked (row) : 0;
    item->selected = selected;
    // A reused item may have belonged to another row, so its position is set each time. Selecting
    // and dropping both rely on it.
    item->row = row;
    item->repaint();
    return item;
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListBox::moveUnit (int fromRow, int toRow)
{
    // Dropping a row on its own place or a row without a unit changes nothing.
    if (fromRow == toRow || ! juce::isPositiveAndBelow (fromRow, units.size()))
        return;

    // The unit ends up at the target index and the ones between close up: moving row 0 to row 2
    // turns 0 1 2 3 into 1 2 0 3. An index of -1 puts it at the end.
    units.move (fromRow, toRow < units.size() ? toRow : -1);
    // Makes the rows fetch their units again through refreshComponentForRow. The new order stays
    // in this list until OK stores it.
    updateContent();
}

//==============================================================================
juce::String MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::getUnitName (int unit)
{
    // Extenders are counted from 0 in MackieXT but from 1 here, so unit 2 is extender 1.
    return unit == 0 ? juce::String ("Mackie Control Universal") : MackieXT::getNameForExtender (unit - 1);
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;

    // The item covers the row and receives the mouse in place of the list box, so it has to pass
    // the selection on itself.
    if (auto* list = findParentComponentOfClass<MCUOrderListBox>())
        list->selectRowsBasedOnModifierKeys (row, e.mods, false);
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::mouseDrag (const juce::MouseEvent&)
{
    // mouseDrag arrives again and again during one press, but only the first call may start a
    // drag. The flag is cleared by the next press or release.
    if (dragStarted)
        return;

    // Needs a drag container among the item's parents; without one nothing is dragged. The
    // description text is what isInterestedInDragSource checks, so the two must stay equal.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging ("MCUOrderListItem", this, juce::ScaledImage(), true);

    dragStarted = true;
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

bool MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::isInterestedInDragSource (const SourceDetails& d)
{
    return d.description.toString() == "MCUOrderListItem";
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::itemDragEnter (const SourceDetails& d)
{
    // The dragged item passes over itself at first and is not marked, since dropping it there does
    // nothing.
    if (d.sourceComponent.get() != this)
    {
        dropHighlight = true;
        repaint();
    }
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::itemDragExit (const SourceDetails& d)
{
    if (d.sourceComponent.get() != this)
    {
        dropHighlight = false;
        repaint();
    }
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::itemDropped (const SourceDetails& d)
{
    if (d.sourceComponent.get() == this)
        return;

    // Both rows are read before the move. The item goes on to use its own members afterwards,
    // which works because refreshComponentForRow keeps existing items instead of making new ones.
    if (auto* source = dynamic_cast<MCUOrderListItem*> (d.sourceComponent.get()))
        if (auto* list = findParentComponentOfClass<MCUOrderListBox>())
            list->moveUnit (source->row, row);

    // A drop ends the drag over this item, so the mark is cleared here as well as in itemDragExit.
    dropHighlight = false;
    repaint();
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderListItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto background = dialogBackground();

    if (selected)
        g.fillAll (background.contrasting (0.1f));

    g.setColour (background.contrasting (1.0f));
    g.drawFittedText (getUnitName (unit), 1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2),
                      juce::Justification::centredLeft, 1);

    if (dropHighlight)
    {
        juce::Path arrow;
        // With a shaft of no thickness only the arrow's head is left: a triangle at the left edge
        // that points right, 14 pixels high in a row of 18.
        arrow.addArrow ({ 0.0f, h / 2.0f, 10.0f, h / 2.0f }, 0.0f, (float) (h - 4), 10.0f);
        g.setColour (juce::Colour (0xffff0000));
        g.fillPath (arrow);
    }
}

//==============================================================================
MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp::MCUOrderContentComp()
{
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (list);
    okButton.addListener (this);
    cancelButton.addListener (this);
    // Comes last, as it triggers resized, which places the list and the buttons.
    setSize (350, 250);
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp::paint (juce::Graphics& g)
{
    g.setColour (dialogBackground().contrasting (0.7f));
    // The heading ends at y 29 at the latest and the list starts at 33. The limits keep width and
    // height from going negative in a very small dialog.
    g.drawFittedText (TRANS("Drag the MCU and XTs into the order they appear on your desk"),
                      4, 4, juce::jmax (0, getWidth() - 8), juce::jmin (juce::jmax (0, getHeight() - 8), 25),
                      juce::Justification::centred, 5);
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // The 58 pixels are 33 above the list and 25 for the buttons below. At 350 by 250 the list is
    // 342 by 192 and ends at 225, and the buttons go from 227 to 249.
    list.setBounds (4, 33, w - 8, h - 58);
    okButton.setBounds (2, list.getBottom() + 2, w / 2 - 4, 22);
    cancelButton.setBounds (okButton.getRight() + 4, list.getBottom() + 2, w / 2 - 4, 22);
}

void MackieMCUSelectableClass::MCUOrderDialog::MCUOrderContentComp::buttonClicked (juce::Button* b)
{
    // The content listens only to its two buttons, so anything but OK is Cancel.
    const bool ok = b == &okButton;

    if (ok)
    {
        auto unitAt = [this] (int i) { return juce::isPositiveAndBelow (i, list.units.size()) ? list.units.getUnchecked (i) : 0; };
        // Always writes four numbers separated by spaces, the form readUnitOrder takes apart, even
        // when fewer rows are shown. An order of 1 0 2 3 is stored as "1 0 2 3".
        GlobalFunctions::setProperty ("xtIndices", juce::String::formatted ("%d %d %d %d", unitAt (0), unitAt (1), unitAt (2), unitAt (3)));

        auto& manager = ExternalControllerManager::getInstance();
        // The manager is told only after the order has been stored, so that the new setting is in
        // place when it refreshes the order and then updates the devices.
        manager.refreshXTOrder();
        manager.updateAllDevices();
    }

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
    {
        // Ends the modal run, so that runOrderDialog continues and its local dialog is destroyed
        // there. Nothing is deleted here, as this button belongs to that dialog.
        dialog->exitModalState (ok ? 1 : 0);
        dialog->setVisible (false);
    }
}
