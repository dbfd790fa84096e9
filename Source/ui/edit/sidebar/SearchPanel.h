// The "Search" pane of the edit window's side panels: a search box with a library menu,
// the tag filter, the grouped results of the loop, preset and plug-in libraries and a
// preview of the selected result.
#pragma once

#include "SearchPanelModel.h"
#include "PreviewComponent.h"
#include "../trackitems/WarningComponent.h"
#include "../../MiscComponents.h"
#include "../../../projects/LibraryManager.h"
#include "../../../projects/TagManager.h"

namespace quorvelle_engine { class EditViewState; }

//==============================================================================
/** The pane named "Search". Its groups follow the libraries and the user setting
    "libraryOrder"; which libraries are switched off ("disabledSearchLibraries") and
    the share of the tag area ("searchPanelTagHeight") are kept in the edit's view
    state. Message thread only.
*/
class SearchPanel  : public Panel,
                     private juce::ChangeListener,
                     private SearchableTableModel::Listener,
                     private juce::ValueTree::Listener
{
public:
    SearchPanel (quorvelle_engine::EditViewState&, FilePreviewSet&);
    ~SearchPanel() override;

    /** Switches one library (0 loop, 1 preset, 2 plug-in) on or off, optionally
        clearing the required tags.
    */
    void setSearchKind (int kind, bool enable, bool clearRequiredTags);

    /** Types the text into the search box and runs the search at once. */
    void setSearchText (const juce::String&);

    /** The menu of the libraries, at the search box's button. */
    void showLibraryMenu (juce::Button&);

    /** Acts on a choice of the library menu (item = group index + 1). */
    void libraryMenuItemChosen (int itemId, bool commandHeld);

    /** Builds the groups again from the libraries and "libraryOrder". */
    void rebuildGroups();

    /** Sets the groups' enabled flags from "disabledSearchLibraries". */
    void applyDisabledLibraries();

    /** Writes the switched-off libraries back and gives the tag manager the others. */
    void storeDisabledLibraries();

    void stopPreview() override;
    juce::Array<juce::File> getSelectedFiles() override;
    void setSidePanelIndex (int) override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;

    /** The bar between the tag area and the table. */
    class Resizer  : public juce::Component
    {
    public:
        Resizer (std::function<void (float)> positionChanged, std::function<juce::Range<int>()> getRange, bool fromTop);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<void (float)> positionChanged;
        std::function<juce::Range<int>()> getRange;
        bool fromTop;
        int dragStartY = 0;
    };

    juce::SharedResourcePointer<LibraryManager> libraryManager;
    quorvelle_engine::EditViewState& viewState;
    TagManager tagManager;
    std::unique_ptr<TagComponent<TagManager>> tagComponent;
    std::unique_ptr<Resizer> resizer;
    SearchPanelModel model;
    SearchableTaggedTable table;
    PreviewComponent preview;

private:
    juce::Array<TaggedLibrary*> getLibraries() const;
    TaggedLibrary* getLibraryOfKind (int kind) const;
    float getTagHeight() const;
    void fitNameAndTagsToTable();

    int fittedTableWidth = -1;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void searchSelectionChanged (SearchableTableModel&, int lastRowSelected) override;
    void searchDragStarted (SearchableTableModel&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override   {}
    void valueTreeParentChanged (juce::ValueTree&) override                 {}
    void valueTreeRedirected (juce::ValueTree&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchPanel)
};
