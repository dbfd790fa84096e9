// The rows of the side panel's tracks pane: each shows a track's colour, picture and
// name, with "Hide" and "Disable" buttons that act on every selected row at once.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

class StandardButton;

namespace TracksPanel
{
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
}
