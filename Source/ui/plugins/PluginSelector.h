// The plug-in selector: a panel over the edit window's tracks that shows every plug-in
// type as a tile in a zoomable, searchable grid, from which the user drags one onto a
// track.
#pragma once

#include "FilterType.h"
#include "PluginThumbnailCache.h"
#include "PluginWindowBase.h"
#include "SearchBox.h"

#include <ui/edit/NewItemGenerators.h>

class PluginLibrary;

//==============================================================================
/** The drag of a tile of the selector: its own copy of the tile's type, which makes a
    new plug-in of that type where it is dropped (whatever the place's chooser mode).
*/
struct FilterTypeDragSource  : public FilterDragSource
{
    explicit FilterTypeDragSource (const FilterType&);

    /** A new plug-in of the type through the edit's plug-in cache; null when create is
        false or the cache cannot make it.
    */
    juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int mode, bool create) override;
    bool createsNewFilter() override        { return true; }
    juce::String getNameOfNewFilter() override  { return type.description.name; }

    FilterType type;
};

//==============================================================================
/** The selector panel. It owns the type tree it shows and lists its types depth first
    in the tree's order as square tiles, about "pluginSelectorZoom" pixels (40 to 500,
    default 200) on a side. Typing filters the tiles by name or maker; Escape or the
    close button takes the panel away (through the edit window above it), and so does
    the start of a drag from a tile.
*/
class PluginSelector  : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::Button::Listener
{
public:
    explicit PluginSelector (std::unique_ptr<FilterSubset> root);
    ~PluginSelector() override;

    //==============================================================================
    /** The list's rows, each a row of tiles over a range of the shown types. */
    class PluginListModel  : public juce::ListBoxModel
    {
    public:
        explicit PluginListModel (PluginSelector&);

        int getNumRows() override                   { return rows.size(); }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

        /** Splits the types into rows of availableWidth / thumbSize columns (no rows at
            all when not even one fits).
        */
        void layOutRows();

        class Thumbnail;

        /** The tiles of one row, each as wide as the row's width over its number of
            columns.
        */
        class RowComponent  : public juce::Component
        {
        public:
            explicit RowComponent (const juce::Array<FilterType*>& types);
            ~RowComponent() override;

            /** Shows the types [start, end) that exist, reusing the tiles it has; does
                nothing for the same range unless forced.
            */
            void setRange (int start, int end, bool force);

            void resized() override;

            int getStart() const noexcept           { return start; }
            int getEnd() const noexcept             { return end; }
            int getNumThumbnails() const noexcept   { return thumbnails.size(); }
            Thumbnail* getThumbnail (int i) const   { return thumbnails[i]; }

        private:
            const juce::Array<FilterType*>& types;
            int start = 0, end = 0;
            juce::OwnedArray<Thumbnail> thumbnails;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
        };

        /** One tile: the plug-in's picture, or an icon for racks and built-in types,
            with its name underneath. Dragging it 5 pixels starts a drag of its type
            from the edit window and closes the selector.
        */
        class Thumbnail  : public juce::Component
        {
        public:
            Thumbnail();
            ~Thumbnail() override;

            /** Shows the type (not null): its picture, looked up by its library key, or
                its icon; nothing for the type already shown.
            */
            void setType (FilterType*);

            FilterType* getType() const noexcept            { return type; }
            const PluginThumbClasses::PluginThumbComponent& getThumbComponent() const noexcept  { return thumbComponent; }
            const juce::Drawable* getPlaceholderIcon() const noexcept   { return placeholderIcon.get(); }
            juce::BorderSize<int> getBorder() const noexcept { return border; }
            const juce::Font& getFont() const noexcept      { return font; }
            bool isHighlighted() const noexcept             { return isMouseOver; }

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            void resized() override;

        private:
            FilterType* type = nullptr;
            PluginThumbClasses::PluginThumbComponent thumbComponent;
            std::unique_ptr<juce::Drawable> placeholderIcon;
            juce::SharedResourcePointer<PluginLibrary> library;
            bool isMouseOver = false, isDragging = false;
            juce::Font font;
            juce::BorderSize<int> border;

            void updateMouseOver();

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thumbnail)
        };

        PluginSelector& owner;
        int thumbSize = 100, availableWidth = 1000;
        juce::Array<FilterType*> types;
        juce::Array<juce::Range<int>> rows;
        bool forceRefresh = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListModel)
    };

    //==============================================================================
    /** The tree's types, depth first in its order; folders are walked, not listed. */
    static juce::Array<FilterType*> flattenTree (FilterSubset&);

    /** Takes the panel away through the edit window above it; nothing without one. */
    void close();

    /** Gives the search box the keyboard focus (once the panel is on screen), so that
        what is typed while the panel is open searches instead of reaching the shortcuts
        of the edit window below it.
    */
    void focusSearchBox();

    /** Shows the types whose name or maker contains the text, ignoring case; all of
        them for an empty text.
    */
    void filterBySearchText (const juce::String&);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** The user setting that keeps the tile size. */
    static constexpr const char* zoomSettingName = "pluginSelectorZoom";

    // Destroyed from the last to the first: the controls, then the model, then the tree.
    std::unique_ptr<FilterSubset> subset;
    std::unique_ptr<PluginListModel> listModel;
    SearchBoxWithCallbacks searchBox;
    juce::ListBox list;
    juce::Slider zoomSlider;
    juce::Label sizeLabel;
    EmptyShapeButton closeButton;

private:
    void applyZoom();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSelector)
};
