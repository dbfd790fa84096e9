// The "Tracks" pane of the edit window's side panel: the edit's audio and folder tracks
// as a tree whose rows show a track's colour, picture and name, with "Hide" and
// "Disable" buttons (reading "Show" and "Enable" while their state holds) that act on
// every selected row at once; below it the tags of the edit's tracks and the tag filter
// switch.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "WarningComponent.h"
#include "../../MiscComponents.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <map>

class StandardButton;
class TreeViewWhichIgnoresFileDrag;
namespace quorvelle_engine { class EditViewState; class TrackManager; }

/** Mirrors the edit's TRACK and FOLDERTRACK trees, nesting included, as tree items kept
    in step with the edit's state tree (undo included). Below the tree: the tags of the
    edit's tracks, whose enabled ones "Show Only Tagged Tracks" lets the track view filter
    by. The tree itself always lists every audio and folder track. Message thread only.
*/
class TracksPanel  : public Panel,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     public juce::ValueTree::Listener
{
public:
    class TrackTreeViewItem;

    //==============================================================================
    class TrackTreeViewItemComponent  : public juce::Component,
                                        public juce::Button::Listener
    {
    public:
        TrackTreeViewItemComponent (TrackTreeViewItem&);
        ~TrackTreeViewItemComponent() override;

        /** The tracks of every selected row of the item's tree, from the last selected
            to the first; rows whose track has gone are left out.
        */
        static juce::Array<quorvelle_engine::Track*> getSelectedTracks (juce::TreeView&);

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        StandardButton& getHideButton() const noexcept      { return *hideButton; }
        StandardButton& getDisableButton() const noexcept   { return *disableButton; }

    private:
        quorvelle_engine::Edit& edit;
        const quorvelle_engine::ProjectItemID trackID;
        std::unique_ptr<StandardButton> hideButton, disableButton;
        juce::Image trackImage;
        juce::String imageReference;
        juce::WeakReference<TrackTreeViewItem> item;

        quorvelle_engine::Track* getTrack() const;

    public:
        /** Lights the buttons from the track's hidden and process flags. */
        void updateHighlights();
    };

    //==============================================================================
    class TrackTreeViewItem  : public juce::TreeViewItem
    {
    public:
        TrackTreeViewItem (quorvelle_engine::Edit&, quorvelle_engine::ProjectItemID trackID);
        ~TrackTreeViewItem() override;

        /** The track, looked up afresh; null when it has gone. */
        quorvelle_engine::Track* getTrack() const;

        bool mightContainSubItems() override;
        std::unique_ptr<juce::Component> createItemComponent() override;
        int getItemHeight() const override      { return 20; }

        quorvelle_engine::Edit& edit;
        const quorvelle_engine::ProjectItemID trackID;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (TrackTreeViewItem)
    };

    //==============================================================================
    explicit TracksPanel (quorvelle_engine::EditViewState&);
    ~TracksPanel() override;

    /** Adds an item for a TRACK or FOLDERTRACK tree (and its sub-tracks) under the parent
        item, at the position of the tree among its track siblings. A tree without its id
        yet gets its item when the id is set.
    */
    void addTrackItem (juce::TreeViewItem& parent, const juce::ValueTree& trackTree);

    /** Every row component the tree view shows now. */
    juce::Array<TrackTreeViewItemComponent*> findItemComponents() const;

    /** The item of the track, or null. */
    TrackTreeViewItem* getItemForTrack (quorvelle_engine::ProjectItemID) const;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override  {}

    quorvelle_engine::Edit& edit;
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::TrackManager& trackManager;
    TagComponent<quorvelle_engine::TrackManager> tagComponent;
    std::unique_ptr<TreeViewWhichIgnoresFileDrag> treeView;
    std::unique_ptr<StandardButton> showOnlyTaggedButton;
    std::map<quorvelle_engine::ProjectItemID, TrackTreeViewItem*> itemsByTrackID;

private:
    std::unique_ptr<TrackTreeViewItem> rootItem;
    juce::ValueTree editState;

    static bool isTrackTree (const juce::ValueTree&);
    static quorvelle_engine::ProjectItemID getID (const juce::ValueTree&);
    static int getInsertIndex (const juce::ValueTree& trackTree);
    void collectDescendantItems (juce::TreeViewItem&, juce::Array<TrackTreeViewItem*>&) const;
    void addItemFor (juce::ValueTree& parent, juce::ValueTree& child);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracksPanel)
};
