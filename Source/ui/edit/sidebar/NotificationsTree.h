// The rows that show notification records in a tree view: the thumbnail, name, date
// and description of each, a delete button and an action button by the record's kind.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../../../online/MarketplaceAssets.h"

class StripWindow;

//==============================================================================
/** The root item of a notification list; one NotificationItemTree per record of the
    array it is given (owned by the view that owns the tree).
*/
class NotificationsTree  : public juce::TreeViewItem
{
public:
    /** deletable: rows show the delete button (the side panel's list, not the pop-up's). */
    NotificationsTree (const juce::Array<juce::ValueTree>& records, bool deletable);

    /** Rebuilds one row per record, in array order, and tells the tree view. */
    void refresh();

    bool mightContainSubItems() override        { return ! records.isEmpty(); }
    int getItemHeight() const override          { return 18; }
    bool canBeSelected() const override         { return false; }

    //==============================================================================
    /** One row. Its texts and thumbnail are read once, when it is built. */
    class NotificationItemTree  : public juce::TreeViewItem
    {
    public:
        NotificationItemTree (const juce::ValueTree& record, const juce::Font&, bool deletable);

        bool mightContainSubItems() override    { return false; }
        int getItemHeight() const override;
        bool canBeSelected() const override     { return false; }
        std::unique_ptr<juce::Component> createItemComponent() override;
        void paintItem (juce::Graphics&, int width, int height) override;
        juce::var getDragSourceDescription() override;

        /** The drawn icon of a kind (audio files and the plug-in formats); null otherwise. */
        static juce::Image createThumbnailImage (MarketplaceAssetKind, const juce::String& fileReference);

        const juce::ValueTree record;
        const juce::Font font;
        const bool deletable;
        juce::String name, date, description;
        juce::Image thumbnail;

        //==============================================================================
        /** Put over a visible row: its delete and action buttons. Clicks elsewhere go
            through to the row.
        */
        class OverlayComponent  : public juce::Component,
                                  private juce::Button::Listener
        {
        public:
            OverlayComponent (const juce::ValueTree& record, bool deletable);
            ~OverlayComponent() override;

            void resized() override;

            /** True for the kinds whose rows have an action: audio files and plug-ins
                are searched for in the edit window's search pane, preset packs and
                installers shown in their folder.
            */
            static bool isActionAvailable (MarketplaceAssetKind);

            /** The edit window whose search pane the action uses: the one the pane is
                in, else the front main window's shown one; null when there is none.
            */
            StripWindow* findEditWindow() const;

            const juce::ValueTree record;
            const MarketplaceAssetKind kind;
            juce::DrawableButton deleteButton, actionButton;

        private:
            void buttonClicked (juce::Button*) override;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
        };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationItemTree)
    };

    const juce::Array<juce::ValueTree>& records;
    const juce::Font font { 14.0f };
    const bool deletable;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationsTree)
};
