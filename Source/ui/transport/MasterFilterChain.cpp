// The master plug-in chain of the transport: a row of plug-in tiles for the edit's
// master plug-in list, which plug-ins are dropped into or added to by a menu.

#include "MasterFilterChain.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../edit/NewItemGenerators.h"
#include "../plugins/FilterType.h"
#include "../edit/plugins/FilterComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../../projects/PresetOperations.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

namespace
{
    FilterDragSource* asFilterDrag (const juce::DragAndDropTarget::SourceDetails& d)
    {
        // Gives null when the description holds no object or one of another kind, and the callers
        // use that to tell a plug-in drag from a preset drag.
        return dynamic_cast<FilterDragSource*> (d.description.getObject());
    }
}

//==============================================================================
FilterChainHolderComponent::FilterChainHolderComponent (Edit& e, SelectionManager& sm, const juce::String& text)
    : edit (e), selectionManager (sm), emptyText (text)
{
}

FilterChainHolderComponent::~FilterChainHolderComponent()
{
    // Both sets of children go while the row is still whole, the connectors first because they
    // refer back to it.
    connectors.clear();
    tiles.clear();
}

void FilterChainHolderComponent::updateFilterComponents()
{
    const auto filters = getFilters();
    juce::Array<AudioFilter*> now;

    for (auto* f : filters)
        now.add (f);

    // The same plug-ins in the same order leave the components alone. The connector count is part
    // of the test so that the first call for an empty chain still builds its single connector:
    // both arrays are empty then, but 0 connectors is not 0 + 1.
    if (now == shownFilters && connectors.size() == now.size() + 1)
        return;

    // These pointers are kept only to be compared with the next list; they do not keep the
    // plug-ins alive.
    shownFilters = now;
    ++numRebuilds;
    connectors.clear();
    tiles.clear();

    for (auto* f : filters)
        if (auto tile = createFilterComponent (*f, selectionManager))
            addAndMakeVisible (tiles.add (tile.release()));

    // One connector more than there are tiles: three tiles get connectors 0 to 3, and each number
    // is the index at which a drop inserts. Added after the tiles, they lie in front of them and
    // get the drops.
    for (int i = 0; i <= tiles.size(); ++i)
        addAndMakeVisible (connectors.add (new ConnectorComp (*this, i)));

    // The row's own size has not changed, so the new children would stay without bounds unless the
    // layout is run here.
    resized();
    repaint();
}

void FilterChainHolderComponent::moveFilterInChain (FilterChainHolderComponent& row, AudioFilter& filter, int index)
{
    // Taking the plug-in out of its list may release the last other reference to it, so this one
    // keeps it alive until it is inserted again.
    const AudioFilter::Ptr held (&filter);
    juce::Array<AudioFilter*> filters;

    for (auto* f : row.getFilters())
        filters.add (f);

    // The index is worked out while the plug-in is still in its old place. A negative result means
    // there is nothing to move, and the function ends before any list is touched.
    index = getIndexForMove (filters, filter, index);

    if (index < 0)
        return;

    // Asked before the plug-in leaves its list, so that a refused one keeps its place.
    if (auto* master = dynamic_cast<MasterFilterChainComponent*> (&row))
        if (! filter.canBeAddedToMasterList())
        {
            // This call inserts nothing: insertFilter makes the same test again, shows its bubble
            // and returns false.
            master->insertFilter (filter, index);
            return;
        }

    // A plug-in just created from a drag is in no list yet and has nothing to leave.
    if (filter.getOwnerList() != nullptr)
        filter.removeFilter();

    row.insertFilter (filter, index);
    // The rebuild deletes the old tiles and connectors, including a connector whose drop started
    // this move. Callers must check that they still exist before they touch their own members.
    row.updateFilterComponents();
}

juce::ReferenceCountedObjectPtr<AudioFilter> FilterChainHolderComponent::getDroppedFilter (const SourceDetails& d)
{
    if (auto* source = asFilterDrag (d))
        return createDroppedFilter (*source, edit, ChooserMode::trackPlugins, *this);

    return {};
}

bool FilterChainHolderComponent::isInterestedInDragSource (const SourceDetails& d)
{
    // The row itself takes drops only while it has no tiles. The one connector of an empty row is
    // never given bounds, because resized returns early, so it cannot take the drop; once there
    // are tiles, the connectors do.
    return tiles.isEmpty() && (asFilterDrag (d) != nullptr || isDraggedPresetOfType (d, pluginPreset));
}

void FilterChainHolderComponent::itemDragEnter (const SourceDetails&)  { dragOver = true; repaint(); }
void FilterChainHolderComponent::itemDragExit (const SourceDetails&)   { dragOver = false; repaint(); }

void FilterChainHolderComponent::itemDropped (const SourceDetails& d)
{
    // Starts a new undo transaction, so that the drop is not merged with the edits before it.
    edit.restartUndoTransactionTimer();
    // Handling the drop can run code that deletes this row, so the pointer is tested before
    // dragOver is written.
    const juce::Component::SafePointer<juce::Component> self (this);

    // A plug-in, rack or whole-track preset puts its plug-ins first in the chain.
    if (asFilterDrag (d) == nullptr && isDraggedPresetOfType (d, pluginPreset))
    {
        if (auto* holder = dynamic_cast<quorvelle_engine::ReferenceCountedValueTree*> (d.description.getObject()))
            presetDropped ({ edit, this, nullptr }, holder->tree);
    }
    else if (auto f = getDroppedFilter (d))
    {
        moveFilterInChain (*this, *f, 0);
    }

    if (self == nullptr)
        return;

    // JUCE may not call itemDragExit after a drop, so the highlight is cleared here as well.
    dragOver = false;
    repaint();
}

void FilterChainHolderComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        methods->drawFramedBox (g, area, true, false);
    }

    if (dragOver)
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    }

    if (tiles.isEmpty())
    {
        // The text size follows the row's height within narrow limits: a height of 48 gives 21 and
        // a font of 16.38, while a height of 40 would give 18 and is raised to 20.
        const int h = juce::jlimit (20, 23, (int) (0.45 * getHeight()));
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (0.78f * (float) h);
        g.drawFittedText (emptyText, 4, 0, getWidth() - 8, getHeight(), juce::Justification::centred, 1);
    }
}

void FilterChainHolderComponent::resized()
{
    const int n = tiles.size();

    if (n == 0)
        return;

    int d = std::max (0, getWidth() - 16);
    const int h = std::max (0, getHeight() - 2);
    int left = 8;

    // A tile gets at most about 1.1 times its height as its share of the width, and the space left
    // over is split evenly so that the tiles stay centred. With three tiles in a row 416 wide and
    // 43 high, d starts at 400 and h is 41; 264 pixels are spare, so d becomes 136 and left 140.
    if (d > 1.1 * h * n)
    {
        const int s = (int) (d - 1.1 * h * n);
        const int f = s / 2;
        d = std::max (0, d - 2 * f);
        left = f + 8;
    }

    // Cutting at (k * d) / n spreads the rounding without gaps. Each tile reaches 4 pixels past
    // its share on both sides, so neighbours overlap by 8: in the example above the tiles start at
    // 136, 181 and 226, and the last ends at 280.
    for (int k = 0; k < n; ++k)
        tiles[k]->setBounds ((k * d) / n + left - 4, 0, ((k + 1) * d) / n - (k * d) / n + 8, h);

    const int share = d / n;

    // Connectors are centred on the cuts between shares, the first and last on the outer ends. In
    // the example they are 45 wide and start at 118, 163, 208 and 254.
    for (int j = 0; j < connectors.size(); ++j)
        connectors[j]->setBounds (left + (j * d) / n - share / 2, 0, share, h);
}

//==============================================================================
FilterChainHolderComponent::ConnectorComp::ConnectorComp (FilterChainHolderComponent& o, int i)
    : FilterConnectorComponent (o.edit, 0), owner (o), index (i)
{
}

void FilterChainHolderComponent::ConnectorComp::filterDroppedOnConnector (AudioFilter::Ptr f, bool selectIt)
{
    if (f == nullptr)
        return;

    // A move that changes the list rebuilds the row and deletes this connector, so owner may be
    // read afterwards only if the pointer is still set. When the plug-in was already in place the
    // connector survives and the selection is made here; otherwise insertFilter has selected it.
    const juce::Component::SafePointer<juce::Component> self (this);
    moveFilterInChain (owner, *f, index);

    if (self != nullptr && selectIt)
        if (auto* sm = SelectionManager::findSelectionManager (&owner))
            sm->select (f.get(), false);
}

//==============================================================================
MasterFilterChainComponent::MasterFilterChainComponent (Edit& e, SelectionManager& sm)
    : FilterChainHolderComponent (e, sm, "(" + TRANS("Drop Master Plugins Here") + ")")
{
}

juce::ReferenceCountedArray<AudioFilter> MasterFilterChainComponent::getFilters()
{
    juce::ReferenceCountedArray<AudioFilter> list;

    if (auto* master = edit.getMasterFilterList())
        master->addFiltersTo (list);

    return list;
}

bool MasterFilterChainComponent::insertFilter (AudioFilter& f, int index)
{
    if (! f.canBeAddedToMasterList())
    {
        BubbleController::showBubbleMessage (TRANS("Can't add this kind of plugin to the master list"), this, getLocalBounds());
        return false;
    }

    if (auto* master = edit.getMasterFilterList())
        master->insertFilterAndSelect (f, index, SelectionManager::findSelectionManager (this));

    return true;
}

void MasterFilterChainComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        // Ordinary clicks are passed on in the parent's coordinates, so the row does not block
        // what the parent does with a press.
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));

        return;
    }

    juce::PopupMenu m;
    m.addItem (1, TRANS("Add new plugin"));

    if (showMenuAtButtonUnderMouse (m) == 1)
    {
        if (auto f = showPluginSelectionPopup (0, edit))
        {
            // The side of the click picks the end of the chain: in a row 300 wide, x 151 appends
            // the plug-in and x 150 puts it first.
            if (auto* master = edit.getMasterFilterList())
                master->insertFilterAndSelect (*f, e.x > getWidth() / 2 ? -1 : 0, SelectionManager::findSelectionManager (this));

            updateFilterComponents();
        }
    }
}

juce::String MasterFilterChainComponent::getTooltip()
{
    return TRANS("Drag filters into this box to add them to the master output filter chain") + "$masteroutputdevices";
}

//==============================================================================
MasterFiltersComp::MasterFiltersComp (std::function<void()> onClick)
    : clickCallback (std::move (onClick))
{
    // The label's opacity in paint depends on hover and press, so the block has to be repainted
    // whenever either changes.
    setRepaintsOnMouseActivity (true);
}

void MasterFiltersComp::mouseUp (const juce::MouseEvent& e)
{
    // The first test also catches a drag that came back to where it began, which the distance at
    // release alone would miss. Popup clicks run the callback even after a movement.
    const bool moved = e.mouseWasDraggedSinceMouseDown() || e.getDistanceFromDragStart() > 3;

    if (moved && ! e.mods.isPopupMenu())
        return;

    if (clickCallback)
        clickCallback();
}

void MasterFiltersComp::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawItemBody (g, getLocalBounds().toFloat(), schemeColours.rackFilterBackground);

    const float alpha = isMouseButtonDown() ? 1.0f : (isMouseOver() ? 0.8f : 0.6f);
    const int m = juce::roundToInt (0.05 * getHeight());
    g.setColour (schemeColours.schemeTextColour.withMultipliedAlpha (alpha));
    g.drawFittedText (TRANS("Master Plugins"), 9, m + 2, getWidth() - 18, getHeight() - 2 * m - 4,
                      juce::Justification::centred, 2);
}
