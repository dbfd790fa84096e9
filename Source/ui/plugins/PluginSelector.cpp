// The plug-in selector panel, its grid of tiles and the drag a tile starts.

#include "PluginSelector.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PredefinedGraphics.h>
#include <ui/edit/StripWindow.h>
#include <ui/settings/PluginLibrary.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using quorvelle_engine::AudioFilter;

//==============================================================================
FilterTypeDragSource::FilterTypeDragSource (const FilterType& t)
    : type (t.description, t.typeName, t.isExternalPlugin)
{
}

AudioFilter::Ptr FilterTypeDragSource::createFilter (quorvelle_engine::Edit& edit, int, bool create)
{
    // The place's mode is left unnamed because it plays no part; only create and the presence of a
    // cache decide whether a plug-in is made.
    if (! create || edit.getFilterCache() == nullptr)
        return {};

    return edit.getFilterCache()->createNewFilter (type.typeName, type.description);
}

//==============================================================================
PluginSelector::PluginListModel::PluginListModel (PluginSelector& o)  : owner (o)
{
}

// Has to run again whenever types, thumbSize or availableWidth changes, since rows holds indices
// worked out from all three.
void PluginSelector::PluginListModel::layOutRows()
{
    rows.clearQuick();
    // Whole columns only: a width of 1000 with tiles of 300 gives 3 columns. The test for a
    // positive size guards the division.
    const int columns = thumbSize > 0 ? availableWidth / thumbSize : 0;

    if (columns <= 0)
        return;

    // The last range may run past the end of types. With 7 types and 5 columns the rows are [0, 5)
    // and [5, 10); keeping the full length lets a short last row have tiles as wide as the others.
    for (int i = 0; i < types.size(); i += columns)
        rows.add ({ i, i + columns });
}

// Follows the ListBox contract: the component passed in belongs to this call, which must return
// it, replace it or delete it.
juce::Component* PluginSelector::PluginListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list can ask for rows beyond the last one to fill its visible height; those get no
    // component.
    if (row >= rows.size())
    {
        delete existing;
        return nullptr;
    }

    const auto range = rows.getReference (row);

    if (auto* r = dynamic_cast<RowComponent*> (existing))
    {
        // A reused row may hold the same index range while the types behind it have changed, as
        // after a search, and forceRefresh makes it look again.
        r->setRange (range.getStart(), range.getEnd(), forceRefresh);
        return r;
    }

    if (existing != nullptr)
        return existing;

    // The row refers to the model's own array, so a later assignment to types is seen by existing
    // rows without being passed on.
    auto* r = new RowComponent (types);
    r->setRange (range.getStart(), range.getEnd(), false);
    return r;
}

//==============================================================================
PluginSelector::PluginListModel::RowComponent::RowComponent (const juce::Array<FilterType*>& t)  : types (t)
{
}

PluginSelector::PluginListModel::RowComponent::~RowComponent() = default;

// The range says which indices to show, not which types, so an unchanged range is no proof that
// the tiles are up to date; force covers that case.
void PluginSelector::PluginListModel::RowComponent::setRange (int newStart, int newEnd, bool force)
{
    if (newStart == start && newEnd == end && ! force)
        return;

    start = newStart;
    end = newEnd;

    int i = 0;

    // Stops at the end of the types as well as of the range: [5, 10) over 7 types gives two tiles.
    for (; start + i < end && start + i < types.size(); ++i)
    {
        // OwnedArray's operator[] gives null past its end, which is how a missing tile is told
        // from one that can be reused.
        if (auto* existing = thumbnails[i])
        {
            existing->setType (types.getUnchecked (start + i));
        }
        else
        {
            auto* t = thumbnails.add (new Thumbnail());
            t->setType (types.getUnchecked (start + i));
            addAndMakeVisible (t);
        }
    }

    // Here i is the number of tiles in use, so this deletes the surplus left over from a fuller
    // row.
    thumbnails.removeRange (i, thumbnails.size() - i);
    // Called directly because the row's own size may not have changed, and then no resize would
    // place the new tiles.
    resized();
}

void PluginSelector::PluginListModel::RowComponent::resized()
{
    const int h = getHeight();

    if (h <= 0)
        return;

    // Divides by the length of the range and not by the number of tiles, so a last row of 2 tiles
    // out of 5 columns keeps its tiles one fifth wide.
    const int columns = end - start > 0 ? end - start : 1;
    const int cell = getWidth() / columns;

    if (cell <= 0)
        return;

    for (int k = 0; k < thumbnails.size(); ++k)
        thumbnails.getUnchecked (k)->setBounds (k * cell, 0, cell, h);
}

//==============================================================================
PluginSelector::PluginListModel::Thumbnail::Thumbnail()
{
    // Every mouse event belongs to the tile.
    thumbComponent.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (thumbComponent);
}

PluginSelector::PluginListModel::Thumbnail::~Thumbnail() = default;

void PluginSelector::PluginListModel::Thumbnail::setType (FilterType* newType)
{
    // Reused tiles are often given the type they already show, and this spares them a new picture
    // lookup.
    if (newType == type || newType == nullptr)
        return;

    type = newType;
    auto& graphics = PredefinedGraphics::getInstance();

    // Racks are tested first and get their own icon whatever their other fields say. External
    // plug-ins, apart from those of the internal format, have no icon and rely on their picture;
    // everything else gets the grey logo.
    if (type->typeName == "rack")
    {
        placeholderIcon = graphics.rackIcon != nullptr ? graphics.rackIcon->createCopy() : nullptr;
    }
    else if (type->isExternalPlugin && type->description.pluginFormatName != "QuorvelleInternal")
    {
        placeholderIcon.reset();
    }
    else
    {
        placeholderIcon = graphics.logoGrey != nullptr ? graphics.logoGrey->createCopy() : nullptr;
    }

    // The picture component shows only when there is no icon, so the two never overlap.
    thumbComponent.setVisible (placeholderIcon == nullptr);
    // The key has to be set before updateThumb, which is to look up the picture of the new type.
    thumbComponent.idString = PluginLibrary::getPluginKey (type->description);
    thumbComponent.updateThumb();
    repaint();
}

void PluginSelector::PluginListModel::Thumbnail::resized()
{
    const int h = getHeight();
    // A tenth of the height, held between 10 and 14: a tile 200 high gives 20 and so 14, one 40
    // high gives 4 and so 10. The default typeface is then enlarged by a fifth.
    const int t = juce::roundToInt (0.1 * h);
    float fontHeight = t < 10 ? 10.0f : (float) std::min (t, 14);

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->isUsingDefaultTypeface())
            fontHeight *= 1.2f;

    font = juce::Font (juce::jlimit (0.1f, 10000.0f, fontHeight));

    const int b = juce::roundToInt (0.05 * h);
    border = juce::BorderSize<int> (b);

    // The picture leaves room for one line of text under it.
    const int inset = b / 2;
    // For a tile of 200 by 200 with a 14 point font, b is 10 and the inset 5, so the picture is
    // 190 wide and 200 - 10 - 14 - 2 = 174 high. The limits at 0 keep tiny tiles from getting
    // negative sizes.
    thumbComponent.setBounds (inset, inset, std::max (0, getWidth() - 2 * inset),
                              std::max (0, h - 2 * inset - (int) font.getHeight() - 2));
}

void PluginSelector::PluginListModel::Thumbnail::updateMouseOver()
{
    // Also true while the mouse button is held after a press on the tile, so leaving it in
    // mid-drag does not end the highlight. Enter and exit therefore both ask for the state instead
    // of assuming it.
    const bool over = isMouseOverOrDragging (false);

    if (over == isMouseOver)
        return;

    isMouseOver = over;

    if (thumbComponent.isHighlighted != over)
    {
        thumbComponent.isHighlighted = over;
        thumbComponent.resized();
        thumbComponent.repaint();
    }

    repaint();
    resized();
}

void PluginSelector::PluginListModel::Thumbnail::mouseEnter (const juce::MouseEvent&)   { updateMouseOver(); }
void PluginSelector::PluginListModel::Thumbnail::mouseExit (const juce::MouseEvent&)    { updateMouseOver(); }

void PluginSelector::PluginListModel::Thumbnail::paint (juce::Graphics& g)
{
    if (type == nullptr)
        return;

    const auto area = border.subtractedFrom (getLocalBounds());

    // isDragging is set only while mouseDrag takes its snapshot, so the name is left out of the
    // drag image but stays on the tile.
    if (! isDragging)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
        g.setFont (font);
        g.drawText (type->description.name, area, juce::Justification::centredBottom, true);
    }

    const float scale = isMouseOver ? 0.7f : 0.6f;

    if (placeholderIcon != nullptr)
    {
        // The square follows the tile's height: 120 pixels for a height of 200, and about 140
        // under the mouse.
        const int s = (int) (scale * (float) getHeight());
        const juce::Rectangle<float> square ((float) (area.getX() + (area.getWidth() - s) / 2),
                                             (float) (area.getY() + (area.getHeight() - s) / 2), (float) s, (float) s);
        placeholderIcon->drawWithin (g, square, juce::RectanglePlacement::centred, 0.5f);
        return;
    }

    const auto& thumb = thumbComponent.getThumb();

    // A loaded picture is drawn by the child component, so the tile has nothing to add.
    if (thumb != nullptr && thumb->isLoaded && thumb->image.isValid())
        return;

    // No picture of this plug-in (yet).
    g.setColour (isDragging ? getContrastingColour (schemeColours.background).withAlpha ((juce::uint8) 0x4C)
                            : juce::Colours::white.withAlpha ((juce::uint8) 0x19));
    g.setFont (juce::Font (scale * (float) getHeight()));
    g.drawText ("?", area, juce::Justification::centred, false);
}

void PluginSelector::PluginListModel::Thumbnail::mouseDrag (const juce::MouseEvent& e)
{
    // Small movements still count as a click. The type is needed because the drag source is built
    // from it.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 5 || type == nullptr)
        return;

    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    // Looked up from the window and not from the tile, in keeping with the window being the drag's
    // source component.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (window);

    // The drag this tile started goes on (the selector is hidden by then).
    if (container != nullptr && container->isDragAndDropActive())
        return;

    const bool wasDragging = isDragging;
    // createComponentSnapshot paints the tile at once, so the flag has to be set before it and can
    // be restored as soon as the image exists.
    isDragging = true;

    auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    snapshot.multiplyAllAlphas (0.33f);

    if (container != nullptr)
    {
        // The negative mouse position puts the image's top left corner where the tile's was, so
        // the image stays under the cursor at the point where it was grabbed.
        const juce::Point<int> offset (-e.x, -e.y);
        container->startDragging (juce::var (new FilterTypeDragSource (*type)), window,
                                  juce::ScaledImage (snapshot), false, &offset, &e.source);
    }

    // Restored before the panel is told to close, so that no member is written after that call.
    isDragging = wasDragging;

    // The selector, and this tile with it, goes once the drag is over; the drag goes on
    // with the edit window as its source.
    window->showPluginSelector (false);
}

//==============================================================================
PluginSelector::PluginSelector (std::unique_ptr<FilterSubset> root)
    : subset (std::move (root))
{
    auto& graphics = PredefinedGraphics::getInstance();

    closeButton.setShape (graphics.cross, false, true, false);
    closeButton.setBorderSize (juce::BorderSize<int> (4));
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    searchBox.searchButton.setShape (graphics.searchGlass, false, true, false);
    searchBox.textChangedCallback = [this] (const juce::String& text) { filterBySearchText (text); };
    searchBox.escapePressedCallback = [this] { close(); };
    addAndMakeVisible (searchBox);

    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
    listModel = std::make_unique<PluginListModel> (*this);

    // Without a tree the panel still works and shows an empty grid.
    if (subset != nullptr)
        listModel->types = flattenTree (*subset);

    listModel->layOutRows();
    list.setModel (listModel.get());
    list.setRowHeight (100);
    list.getViewport()->setScrollBarThickness (10);
    addAndMakeVisible (list);

    zoomSlider.setSliderStyle (juce::Slider::LinearBar);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    zoomSlider.setRange (40.0, 500.0, 1.0);
    // The slider limits the stored value to its range: "800" becomes 500, and text that is no
    // number reads as 0 and becomes 40. The listener is added afterwards, so this does not count
    // as a change by the user.
    zoomSlider.setValue (UserSettings::getInstance().getString (zoomSettingName, "200").getIntValue(),
                         juce::dontSendNotification);
    zoomSlider.addListener (this);
    addAndMakeVisible (zoomSlider);

    // Brings the list in line with the restored slider value, which sent no notification, and
    // stores the limited value.
    applyZoom();

    sizeLabel.setText (TRANS("Size") + ":", juce::dontSendNotification);
    sizeLabel.setFont (juce::Font (16.0f));
    sizeLabel.attachToComponent (&zoomSlider, true);
    addAndMakeVisible (sizeLabel);

    // Called once by hand so that the button and the label have their colours before any change of
    // look.
    lookAndFeelChanged();
}

PluginSelector::~PluginSelector()
{
    // Detaches the model while the list and the model both still exist.
    list.setModel (nullptr);
}

// Keeps folders and types in the order they are met, unlike the chooser's menus, which put folders
// first. The pointers belong to the tree, so the result must not outlive it.
juce::Array<FilterType*> PluginSelector::flattenTree (FilterSubset& folder)
{
    juce::Array<FilterType*> result;

    for (int i = 0; i < folder.getNumSubItems(); ++i)
    {
        auto* item = folder.getSubItem (i);

        if (auto* sub = dynamic_cast<FilterSubset*> (item))
            result.addArray (flattenTree (*sub));
        else if (auto* type = dynamic_cast<FilterType*> (item))
            result.add (type);
    }

    return result;
}

void PluginSelector::close()
{
    if (auto* window = findParentComponentOfClass<StripWindow>())
        window->showPluginSelector (false);
}

void PluginSelector::filterBySearchText (const juce::String& text)
{
    // Starts from the whole tree each time and not from the tiles on show, so shortening the text
    // brings types back.
    auto types = subset != nullptr ? flattenTree (*subset) : juce::Array<FilterType*>();

    if (text.isNotEmpty())
        types.removeIf ([&text] (FilterType* t)
        {
            return ! t->description.name.containsIgnoreCase (text)
                && ! t->description.manufacturerName.containsIgnoreCase (text);
        });

    listModel->types = types;
    listModel->layOutRows();
    // The first row covers the same indices before and after a search, for example [0, 5), so
    // without this flag it would keep its old tiles. It is on only while updateContent refreshes
    // the rows.
    listModel->forceRefresh = true;
    list.updateContent();
    list.repaint();
    listModel->forceRefresh = false;
}

void PluginSelector::applyZoom()
{
    const int v = (int) zoomSlider.getValue();
    auto* viewport = list.getViewport();

    // The distance the list can scroll. It is a lambda because it is needed twice, before and
    // after the rows change.
    const auto scrollRange = [viewport]
    {
        auto* content = viewport->getViewedComponent();
        return content != nullptr ? content->getHeight() - viewport->getViewHeight() : 0;
    };

    const int before = scrollRange();
    // The position as a share of the scrollable distance. At 750 of 1500 it is 0.5, and if the new
    // layout can scroll by 3000 the view goes to 1500. A list that fits entirely counts as being
    // at the top.
    const double p = before > 0 ? viewport->getViewPositionY() / (double) before : 0.0;

    UserSettings::getInstance().setString (zoomSettingName, juce::String (v));

    // The rows are laid out for the new size before the list is scrolled, so that the
    // same relative place stays in view whatever the number of rows becomes.
    if (v != listModel->thumbSize)
    {
        listModel->thumbSize = v;
        listModel->layOutRows();
    }

    // The row height equals the tile size, which keeps the tiles roughly square; their width also
    // takes up what is left over between columns.
    list.setRowHeight (std::max (1, v));
    list.updateContent();
    viewport->setViewPosition (viewport->getViewPositionX(), std::max (0, juce::roundToInt (scrollRange() * p)));
    list.repaint();
}

void PluginSelector::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = std::min (h, 40);

    searchBox.setBounds ((w - 150) / 2, (t - 30) / 2, 150, 30);

    const int closeWidth = std::min (w, 30);
    closeButton.setBounds (3, 3, std::max (0, closeWidth - 6), std::max (0, t - 6));

    // The slider is centred in the strip to the right of the close button's width, at most 100
    // wide. For a panel 800 wide, r is 100 and the slider starts at 700.
    const int r = std::min (100, w - closeWidth);
    zoomSlider.setBounds ((w - r) + (r - 100) / 2, (t - 24) / 2, 100, 24);

    list.setBounds (0, t, w, h - t);

    // Only the width affects the number of columns, so a change of height alone leaves the rows as
    // they are.
    if (list.getWidth() != listModel->availableWidth)
    {
        listModel->availableWidth = list.getWidth();
        listModel->layOutRows();
        list.updateContent();
        list.repaint();
    }
}

void PluginSelector::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.dark.withAlpha ((juce::uint8) 0xE6));
}

void PluginSelector::lookAndFeelChanged()
{
    // Derived from the same dark colour that paint fills the panel with, so the controls stand out
    // against it in any scheme.
    const auto c = getContrastingColour (schemeColours.dark);
    closeButton.setColours (c.withAlpha ((juce::uint8) 0xCC), c.withAlpha ((juce::uint8) 0x99), c.withAlpha ((juce::uint8) 0x66));
    sizeLabel.setColour (juce::Label::textColourId, c.withAlpha ((juce::uint8) 0xCC));
    repaint();
}

void PluginSelector::focusSearchBox()
{
    // JUCE gives keyboard focus only to components that are on screen, hence the test. An editor
    // that already has the focus is left alone.
    if (searchBox.editor.isShowing() && ! searchBox.editor.hasKeyboardFocus (false))
        searchBox.editor.grabKeyboardFocus();
}

bool PluginSelector::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    const auto c = key.getTextCharacter();
    // The typed character replaces the old search text, and a key without a character empties it.
    // Passing true sends the change message, so the filter follows.
    searchBox.editor.setText (c != 0 ? juce::String::charToString (c) : juce::String(), true);
    searchBox.editor.grabKeyboardFocus();
    // Leaves the caret behind the character just set, so that further typing continues the word.
    searchBox.editor.moveCaretToEnd();
    // Reports every key as used, so none goes on to the components above the panel.
    return true;
}

void PluginSelector::sliderValueChanged (juce::Slider* s)
{
    if (s == &zoomSlider)
        applyZoom();
}

void PluginSelector::buttonClicked (juce::Button* b)
{
    if (b == &closeButton)
        close();
}
