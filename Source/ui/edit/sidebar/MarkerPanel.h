// The "Markers" pane of the edit window's side panel: the edit's markers one per row,
// with their selection kept in step with the edit window's.
#pragma once

#include "../trackitems/WarningComponent.h"
#include "../../widgets/StandardButton.h"

namespace quorvelle_engine { class EditViewState; class TransportControl; class SelectionManager; class MarkerClip; class MarkerManager; }

//==============================================================================
/** Lists the marker clips of the edit (number, name and kind; no times) in the order
    of MarkerManager::getMarkers. Selecting rows selects their markers in the edit
    window and the other way round; a double-click moves the playhead to the marker;
    "Add" adds a marker of either kind at the edit cursor, "Delete" removes the first
    selected one. Message thread only.
*/
class MarkerPanel  : public Panel,
                     public juce::TooltipClient,
                     public juce::ListBoxModel,
                     public juce::ChangeListener,
                     public juce::Button::Listener
{
public:
    MarkerPanel (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&,
                 quorvelle_engine::SelectionManager*);
    ~MarkerPanel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int row) override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Fetches the markers again and refreshes the rows. */
    void refreshMarkers();

    /** Brings the edit window's selection in line with the selected rows; after a click
        the selected objects that are not markers are deselected first.
    */
    void syncSelectionToEdit (bool afterClick);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::TransportControl& transport;
    quorvelle_engine::SelectionManager* selectionManager;

    juce::ListBox listBox;
    StandardButton addButton, deleteButton;
    juce::ReferenceCountedArray<quorvelle_engine::MarkerClip> markers;

private:
    std::unique_ptr<quorvelle_engine::MarkerManager> markerManager;

    void showDeleteButton (bool);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerPanel)
};
