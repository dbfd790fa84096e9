// The properties panel of rack types: the name, the channels, deleting the rack, and
// the area that new instances of the rack are dragged out of.

#include "RackTypePropertyPanel.h"
#include "RackChannelDialogs.h"
#include "plugins/FilterPresetComponent.h"

#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../edit/NewItemGenerators.h"
#include "../plugins/PluginWindowBase.h"
#include "../properties/StringPropertyComp.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    /** A menu of the rack's numbered audio pins of one direction, item k for pin k; the
        pin chosen, or 0.
    */
    int choosePin (RackFilterType& rack, bool inputs)
    {
        const auto names = inputs ? rack.getNumberedInputNames() : rack.getNumberedOutputNames();
        juce::PopupMenu m;

        // Item ids start at 1 because a JUCE menu returns 0 when it is dismissed. Id 1 shows
        // names[0] and means pin 1, so the result can go to renameInput or removeOutput without
        // any conversion.
        for (int k = 1; k <= names.size(); ++k)
            m.addItem (k, names[k - 1]);

        return showMenuAtButtonUnderMouse (m);
    }
}

//==============================================================================
juce::ReferenceCountedObjectPtr<AudioFilter> DragToCreateNewInstanceComp::RackFilterDrag::createFilter (Edit&, int, bool)
{
    if (rackType == nullptr)
        return {};

    // The instance is made in the edit that the rack type belongs to; the Edit passed in is
    // ignored. RackFilter::create supplies the state and the cache turns it into a filter. Without
    // a cache the result is null.
    if (auto* cache = rackType->edit.getFilterCache())
        return cache->getOrCreateFilterForState (RackFilter::create (*rackType));

    return {};
}

// The counted pointer keeps the rack type alive for as long as this area exists, even if the rack
// is removed from its edit in the meantime.
DragToCreateNewInstanceComp::DragToCreateNewInstanceComp (RackFilterType& r)
    : PropertyComp (PropertyID (TRANS("New Plugin")), TRANS("Drag this area to create an instance of this rack plugin"), {}),
      rackType (&r)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setRepaintsOnMouseActivity (true);
}

void DragToCreateNewInstanceComp::mouseDrag (const juce::MouseEvent& e)
{
    // A click with a slight wobble must not start a drag: a distance of 6.4 rounds to 6 and does
    // nothing, 6.6 rounds to 7 and starts one. Mouse drag events keep coming after that, so the
    // check for an active drag stops a second from being started.
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= 7 && rackType != nullptr)
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
            container != nullptr && ! container->isDragAndDropActive())
            startFilterDrag (new RackFilterDrag (*rackType), *this);
}

void DragToCreateNewInstanceComp::paint (juce::Graphics& g)
{
    // The shape is a block with a tip on the right and a notch on the left, traced from the tip
    // along the top, into the notch and back along the bottom. At 100 by 20 the tip is at (95, 10)
    // and the notch at (6, 10).
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path shape;
    shape.startNewSubPath (w - 5.0f, h / 2.0f);
    shape.lineTo (w - 9.0f, 2.0f);
    shape.lineTo (2.0f, 2.0f);
    shape.lineTo (6.0f, h / 2.0f);
    shape.lineTo (2.0f, h - 2.0f);
    shape.lineTo (w - 9.0f, h - 2.0f);
    shape.closeSubPath();

    juce::Path outline;
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, shape);

    // With a look and feel that does not implement these methods the cast gives null, and the text
    // below is drawn without the block.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPluginBlock (g, { 0.0f, 0.0f, w, h }, shape, outline, schemeColours.light, false);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (13.0f);
    // The text box runs from x = 10 to the width less 13, which keeps it between the notch at 6
    // and the slanted edge that begins at the width less 9.
    g.drawFittedText (TRANS("Drag here to insert an instance of this rack") + "...",
                      juce::Rectangle<int> (10, 3, getWidth() - 23, getHeight() - 6), juce::Justification::centred, 6, 0.9f);
}

//==============================================================================
juce::Array<RackFilterType*> RackFilterTypeSelectableClass::getSelectedRackTypes (const SelectableList& selection)
{
    juce::Array<RackFilterType*> result;

    for (auto* s : selection)
        if (auto* r = dynamic_cast<RackFilterType*> (s))
            result.addIfNotAlreadyThere (r);

    return result;
}

// The name and button rows are added whatever is selected. The preset row needs exactly one rack
// type, as its component works on the whole selection passed to it.
UIPropertySet RackFilterTypeSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* first = selection.isEmpty() ? nullptr : dynamic_cast<RackFilterType*> (selection.getFirst());

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("The name of this rack plugin"), selection, false, false, 3.0f),
                     0, 0, 16);

    if (selection.size() == 1 && first != nullptr)
        set.addProperty (new FilterPresetComponent (selection, "rack"), 0, 7, 8, 1);

    set.addButtonProperty (PropertyID ("New Input Channel"), TRANS("Creates a new input channel for this rack"), 3, 0, 2, 8);
    // The "<p>" is part of the row's id, and setProperty compares against it, so it has to be
    // changed in both places or the button stops working.
    set.addButtonProperty (PropertyID ("Rename Input Channel<p>"), TRANS("Renames one of the input channels"), 3, 0, 3, 8);
    set.addButtonProperty (PropertyID ("Delete Input Channel<p>"), TRANS("Deletes one of the input channels"), 2, 0, 4, 8);
    set.addButtonProperty (PropertyID ("New Output Channel"), TRANS("Creates a new output channel for this rack"), 3, 8, 2, 8);
    set.addButtonProperty (PropertyID ("Rename Output Channel<p>"), TRANS("Renames one of the output channels"), 3, 8, 3, 8);
    set.addButtonProperty (PropertyID ("Delete Output Channel<p>"), TRANS("Deletes one of the output channels"), 2, 8, 4, 8);

    // When several rack types are selected, the area creates instances of the first one.
    if (first != nullptr)
        set.addProperty (new DragToCreateNewInstanceComp (*first), 27, 0, 5, 3);

    set.addButtonProperty (PropertyID ("Delete Rack"), TRANS("Deletes this rack plugin"), 2, 24, 7, 8);
    return set;
}

// Name is the one row with a value to show, taken from the first selected object; the buttons read
// as an empty var.
juce::var RackFilterTypeSelectableClass::getProperty (const GetPropertyParams& p)
{
    if (is (p.propertyID, "Name") && ! p.selection.isEmpty())
        if (auto* r = dynamic_cast<RackFilterType*> (p.selection.getFirst()))
            return r->rackName.get();

    return {};
}

void RackFilterTypeSelectableClass::setProperty (const SetPropertyParams& p)
{
    const auto& id = p.propertyID;

    // deleteSelected walks the whole selection itself, so it is called before the loop. Inside it,
    // the questions would be repeated for each rack type, and the loop would go on with plain
    // pointers to types that may be gone.
    if (is (id, "Delete Rack"))
    {
        deleteSelected (p.selection, false);
        return;
    }

    // The rack types are handled one after another, so a channel button pressed with two racks
    // selected opens its menu or dialog twice, once for each.
    for (auto* rack : getSelectedRackTypes (p.selection))
    {
        if (is (id, "Name"))
        {
            const auto name = p.value.toString();

            if (name != rack->rackName.get())
                rack->state.setProperty (ModelIds::name, name, &rack->edit.getUndoManager());

            // No attempt is made to find out which windows show this rack's name; each plug-in
            // window simply takes its title from getWindowTitle again. The cast skips entries that
            // are not plug-in windows.
            for (auto& w : PluginWindowBase::getAllWindows())
                if (auto* window = dynamic_cast<PluginWindowBase*> (w.get()))
                    window->setName (window->getWindowTitle());
        }
        else if (is (id, "New Input Channel") || is (id, "New Output Channel"))
        {
            showNewChannelDialog (*rack, is (id, "New Input Channel"));
        }
        else if (is (id, "Rename Input Channel<p>") || is (id, "Rename Output Channel<p>"))
        {
            const bool inputs = is (id, "Rename Input Channel<p>");

            // 0 means that the menu was dismissed. It would also be the number of the MIDI pin, so
            // this test keeps that pin from being renamed here, and the same test below keeps it
            // from being deleted.
            if (const int k = choosePin (*rack, inputs); k > 0)
                showRenameChannelDialog (*rack, inputs, k);
        }
        else if (is (id, "Delete Input Channel<p>") || is (id, "Delete Output Channel<p>"))
        {
            const bool inputs = is (id, "Delete Input Channel<p>");

            if (const int k = choosePin (*rack, inputs); k > 0)
            {
                rack->edit.restartUndoTransactionTimer();

                if (inputs)
                    rack->removeInput (k);
                else
                    rack->removeOutput (k);
            }
        }
    }
}

// Asks about each rack type separately, and a refusal skips just that one. The partOfCut argument
// has no influence.
void RackFilterTypeSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    for (auto* r : getSelectedRackTypes (selection))
    {
        // The counted pointer keeps the type alive while the question is open and through
        // removeRackType, which may drop the list's own reference to it.
        RackFilterType::Ptr rack (r);

        if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Plugin Rack"),
                                              TRANS("Are you sure you want to delete this rack plugin?") + "\n\n"
                                                + TRANS("This can't be undone, and any instances of the rack will also be deleted from the edit."),
                                              TRANS("Delete"), {}))
            continue;

        auto& edit = rack->edit;

        // The edit may have been closed while the question was open, so this is tested before
        // anything in the edit is used.
        if (! Selectable::isAlive (&edit))
            continue;

        // The window goes first, so that none stays open on a rack that is no longer in the list.
        rack->getWindowState().deleteWindow();

        if (auto* list = getRackList (edit))
            list->removeRackType (rack);

        edit.restartUndoTransactionTimer();
    }
}

// The clipboard goes into the first selected rack type alone. The result is false when nothing is
// selected or the first object is not a rack type.
bool RackFilterTypeSelectableClass::pasteClipboard (const SelectableList& selection, EditViewState*)
{
    if (! selection.isEmpty())
        if (auto* r = dynamic_cast<RackFilterType*> (selection.getFirst()))
            return r->pasteFiltersFromClipboard();

    return false;
}
