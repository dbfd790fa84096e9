// The "Markers" pane: rows, selection in step with the edit window, adding and deleting.

#include "MarkerPanel.h"
#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

// The panel keeps its own copy of the marker list for the rows and listens to two sources: the
// marker manager, for changes to the list, and the selection manager, which may be null. With a
// null one the list still works but is not tied to the edit's selection.
MarkerPanel::MarkerPanel (EditViewState& vs, TransportControl& t, SelectionManager* sm)
    : viewState (vs), transport (t), selectionManager (sm),
      addButton (TRANS("Add") + "<p>", 3, TRANS("Adds a new marker") + "$markerslistadd"),
      deleteButton (TRANS("Delete"), 2, TRANS("Deletes a marker") + "$markerslistdelete"),
      markerManager (std::make_unique<MarkerManager> (vs.edit))
{
    CRASH_TRACER;
    setName ("Markers");
    markers = markerManager->getMarkers();

    addAndMakeVisible (addButton);
    // The button appears only while a row is selected; showDeleteButton switches it and lays the
    // panel out again.
    deleteButton.setVisible (false);
    addChildComponent (deleteButton);
    addAndMakeVisible (listBox);

    listBox.setWantsKeyboardFocus (false);
    listBox.setRowHeight (18);
    listBox.setMultipleSelectionEnabled (true);
    listBox.setModel (this);

    markerManager->addChangeListener (this);

    if (selectionManager != nullptr)
        selectionManager->addChangeListener (this);

    addButton.addListener (this);
    deleteButton.addListener (this);
    // Called by hand so that the list has the scheme's colours from the start, not only after a
    // later change of look.
    lookAndFeelChanged();
}

MarkerPanel::~MarkerPanel()
{
    // The listeners go first, while both broadcasters exist: the marker manager is destroyed with
    // this panel's members, and the selection manager has to outlive the panel.
    markerManager->removeChangeListener (this);

    if (selectionManager != nullptr)
        selectionManager->removeChangeListener (this);

    listBox.setModel (nullptr);
    markers.clear();
}

//==============================================================================
int MarkerPanel::getNumRows()
{
    return markers.size();
}

void MarkerPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRect (0, 0, width, height);
    }

    // An index outside the array gives null, so a row painted after the list has shrunk draws only
    // its background.
    auto* marker = markers[row].get();

    if (marker == nullptr || ! Selectable::isAlive (marker))
        return;

    g.setFont (juce::Font (0.7f * (float) height));
    g.setColour (selected ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour);

    // The number takes up to 30 pixels, right-aligned, and the name starts 6 pixels after it. In a
    // row 200 wide the name gets 164 pixels from x = 36.
    const int n = std::min (width, 30);
    g.drawFittedText (juce::String (marker->getMarkerID()) + ":", 0, 0, n, height, juce::Justification::centredRight, 1, 0.7f);
    g.drawFittedText (marker->getName(), n + 6, 0, std::max (0, width - n - 6), height, juce::Justification::centredLeft, 1, 0.85f);

    // The same limit as in paint, so the icons and the "Type" heading appear and vanish together.
    if (getWidth() >= 91)
    {
        const int f = std::min (width - n, 19);
        auto& graphics = PredefinedGraphics::getInstance();
        // This is a copy of the path, so scaling it below leaves the shared graphic unchanged.
        auto icon = marker->getSyncType() == Clip::syncAbsolute ? graphics.absoluteMarkerIcon : graphics.barsAndBeatsMarkerIcon;
        const juce::Rectangle<float> area ((float) (width - f + 2), 2.0f, (float) std::max (0, f - 4), (float) std::max (0, height - 4));

        // Scaling to fit divides by the size of the path, so an empty icon is skipped, as is an
        // area with no room.
        if (! area.isEmpty() && ! icon.isEmpty())
        {
            icon.applyTransform (icon.getTransformToScaleToFit (area, true));
            g.fillPath (icon);
        }
    }
}

void MarkerPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    syncSelectionToEdit (true);
    showDeleteButton (row >= 0);
}

// The marker is looked up in a fresh list rather than in the rows' copy. The local array holds a
// reference to it during the call, and a row that no longer exists gives null and moves nothing.
void MarkerPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    syncSelectionToEdit (false);
    const auto current = markerManager->getMarkers();

    if (auto* marker = current[row].get())
        transport.setCurrentPosition (marker->getStartTime(), false, false);
}

// Only the button follows here, and the row is -1 when nothing is selected. The edit's selection
// is left alone, so rows selected by changeListenerCallback are not sent back to it.
void MarkerPanel::selectedRowsChanged (int lastRowSelected)
{
    showDeleteButton (lastRowSelected >= 0);
}

// The "Delete" button uses this too, passing -1 when no row is selected, which finds no marker.
// The local array keeps the marker alive while it is taken out of its parent.
void MarkerPanel::deleteKeyPressed (int row)
{
    const auto current = markerManager->getMarkers();

    if (auto* marker = current[row].get())
        marker->removeFromParent();
}

void MarkerPanel::showDeleteButton (bool shown)
{
    if (deleteButton.isVisible() == shown)
        return;

    deleteButton.setVisible (shown);
    resized();
}

//==============================================================================
void MarkerPanel::syncSelectionToEdit (bool afterClick)
{
    if (selectionManager == nullptr)
        return;

    // The loop runs backwards because each deselect shortens the list, and the indices still to
    // visit must stay valid.
    if (afterClick)
        for (int i = selectionManager->getNumObjectsSelected(); --i >= 0;)
            if (auto* s = selectionManager->getSelectedObject (i); s != nullptr && dynamic_cast<MarkerClip*> (s) == nullptr)
                selectionManager->deselect (s);

    for (int j = 0; j < getNumRows(); ++j)
    {
        const auto current = markerManager->getMarkers();
        // Row j is taken to be marker j of the manager's list, so the rows must keep the manager's
        // order.
        auto* marker = current[j].get();

        if (marker == nullptr)
            continue;

        const bool rowSelected = listBox.isRowSelected (j);

        // Only differences are passed on. With row 1 selected but marker 0 selected in the edit,
        // marker 0 is deselected, marker 1 is added to the selection, and marker 2 is not touched.
        if (rowSelected && ! selectionManager->isSelected (marker))
            selectionManager->select (marker, true);
        else if (! rowSelected && selectionManager->isSelected (marker))
            selectionManager->deselect (marker);
    }
}

// A message from the marker manager reloads the rows. Any other message is taken as a change of
// the edit's selection, which is copied onto the rows.
void MarkerPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == markerManager.get())
    {
        refreshMarkers();
        return;
    }

    if (selectionManager == nullptr)
        return;

    const auto selectedMarkers = selectionManager->getSelectedObjects().getItemsOfType<MarkerClip>();

    if (! selectedMarkers.isEmpty())
    {
        for (int row = 0; row < markers.size(); ++row)
        {
            const bool inSelection = selectedMarkers.contains (markers[row].get());

            if (inSelection && ! listBox.isRowSelected (row))
                listBox.selectRow (row, true, false);
            else if (! inSelection && listBox.isRowSelected (row))
                listBox.deselectRow (row);
        }
    }
    else if (listBox.getNumSelectedRows() > 0)
    {
        listBox.deselectAllRows();
    }

    // showDeleteButton lays out only when the button's visibility changes, while the layout
    // depends on the number of selected rows, so it is done here in any case.
    resized();
}

void MarkerPanel::refreshMarkers()
{
    // The array is replaced first because updateContent asks getNumRows for the new count. The
    // repaint covers markers whose name or number changed while the count stayed the same.
    markers = markerManager->getMarkers();
    listBox.updateContent();
    listBox.repaint();
}

void MarkerPanel::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
    {
        juce::PopupMenu menu;
        addItemWithShortcut (menu, TRANS("Add bars & beats marker"), 1, 0, nullptr);
        addItemWithShortcut (menu, TRANS("Add absolute TC marker"), 2, 0, nullptr);
        const int result = showMenuAtButtonUnderMouse (menu);

        // A menu closed without a choice returns 0 and adds nothing.
        if (result == 1 || result == 2)
        {
            const int type = result == 2 ? Clip::syncAbsolute : Clip::syncBarsBeats;

            if (auto* marker = markerManager->createMarker (viewState, -1, type, selectionManager, viewState.cursorPosition.get(), 0.0))
                if (selectionManager != nullptr)
                    selectionManager->select (marker, false);
        }
    }
    else if (b == &deleteButton)
    {
        deleteKeyPressed (listBox.getSelectedRow (0));
    }
}

//==============================================================================
void MarkerPanel::lookAndFeelChanged()
{
    // The list is transparent so that the frame drawn behind it in paint stays visible.
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

void MarkerPanel::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto frame = listBox.getBounds().expanded (4);
        methods->drawFramedBox (g, frame, true, false);
    }

    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> header (9, 0, std::max (0, w - 18), std::max (0, std::min (h, 26)));
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (14.0f);
    g.drawText ("# " + TRANS("Name"), header, juce::Justification::centredLeft, true);

    if (w > 90)
        g.drawText (TRANS("Type"), header, juce::Justification::centredRight, true);
}

// At 200 by 300, a is 188, b is 288 and y is 274, so the buttons end 6 pixels above the bottom
// edge. With a row selected, "Add" covers x 6 to 98 and "Delete" 102 to 194; otherwise "Add" takes
// all 188. The list gets 180 by 236 at (10, 30) and ends 8 pixels above the buttons. In a very
// small panel nn turns negative sizes into zero.
void MarkerPanel::resized()
{
    const auto nn = [] (int v) { return std::max (0, v); };
    const int a = nn (getWidth() - 12), b = nn (getHeight() - 12);
    const int hh = std::min (b, 20), r = nn (b - hh), bh = std::min (r, 20);
    const int y = b - bh + 6;

    if (listBox.getNumSelectedRows() > 0)
    {
        addButton.setBounds (6, y, nn (a / 2 - 2), bh);
        deleteButton.setBounds (a / 2 + 8, y, nn (a - a / 2 - 2), bh);
    }
    else
    {
        addButton.setBounds (6, y, a, bh);
    }

    listBox.setBounds (10, hh + 10, nn (a - 8), nn (r - bh - 12));
}

juce::String MarkerPanel::getTooltip()
{
    return TRANS("A list of markers in the edit") + "$markerslist";
}
