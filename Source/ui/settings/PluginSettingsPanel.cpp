// The "Plugins" settings page, its plug-in table, its tag drop targets and its scanning menus.

#include "PluginSettingsPanel.h"

#include <quorvelle_effects/framework/quorvelle_EffectInfo.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

#include "../properties/UIPropertySet.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Launcher.h"
#include "../../misc/SetupTasks.h"
#include "../../misc/UIInteraction.h"
#include "../plugins/PluginThumbnailImages.h"
#include "../plugins/PluginThumbnailScanner.h"

#include <thread>

using namespace quorvelle_engine;

namespace
{
    // The header columns, the cell text and the sort order share these ids, so a column can move
    // on screen without touching the model. They start at 1 because JUCE keeps 0 for "no column",
    // which setUpTable uses to clear the sort.
    enum ColumnIds
    {
        showColumn = 1, nameColumn = 2, formatColumn = 3, categoryColumn = 4, manufacturerColumn = 5,
        descriptionColumn = 6, tagsColumn = 7, imageColumn = 8, updatedColumn = 9
    };

    // Menu ids sit well above the ids numbered from 1 in the same menus: tag positions for the
    // first pair, thread counts for the second. That lets one result integer tell an ordinary
    // choice from a special one.
    constexpr int newTagItem = 5001, noTagsItem = 5002;
    constexpr int separateProcessItem = 65535, resetScanOptionsItem = 65536;

    juce::String trans (const char* text)   { return juce::translate (text); }

    // Null when the component's current look-and-feel doesn't implement these drawing methods, so
    // callers have to test the result.
    QuorvelleLookAndFeelMethods* methodsOf (juce::Component& c)
    {
        return dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel());
    }

    // Enlarges text by a fifth while the default typeface is in use. An 18 pixel row asks for 0.8
    // * 18 = 14.4 and gets 17.28. The instances are looked up without creating them, so painting
    // never brings them into being.
    float scaledFontHeight (float height)
    {
        if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            if (instances->isUsingDefaultTypeface())
                return height * 1.2f;

        return height;
    }
}

//==============================================================================
PluginDragList* PluginDragList::fromVar (const juce::var& v)
{
    // Null for a var that holds no object or an object of another class. Drop targets use that to
    // tell a drag of table rows from other drags.
    return dynamic_cast<PluginDragList*> (v.getObject());
}

//==============================================================================
PluginSettingsPanel::PluginTableModel::PluginTableModel (juce::PluginListComponent& list, juce::KnownPluginList& known)
    : listComponent (list), knownList (known)
{
}

// Rows come in two blocks: the known plug-ins first, then the blacklisted files. With 10 known and
// 2 blacklisted there are 12 rows, and rows 10 and 11 are files with no description behind them.
// Code that turns a row into a plug-in has to check it against getNumTypes() first.
int PluginSettingsPanel::PluginTableModel::getNumRows()
{
    return knownList.getNumTypes() + knownList.getBlacklistedFiles().size();
}

void PluginSettingsPanel::PluginTableModel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (schemeColours.glow.withAlpha ((juce::uint8) 0x66));

    juce::ignoreUnused (width, height);
}

// Gives an invalid tree for a blacklisted row or a negative one. Reading a property from an
// invalid ValueTree yields a void var, so callers may index the result directly and get an empty
// string or false. Before writing to it they have to test isValid().
juce::ValueTree PluginSettingsPanel::PluginTableModel::getLibraryEntry (int row) const
{
    if (! juce::isPositiveAndBelow (row, knownList.getNumTypes()))
        return {};

    return library->findPlugin (PluginLibrary::getPluginKey (knownList.getTypes()[row]));
}

// An empty File stands for a row without a plug-in. Its existsAsFile() is false, so callers need
// only that one test for both "no such plug-in" and "no picture".
juce::File PluginSettingsPanel::PluginTableModel::getThumbnailFile (int row) const
{
    if (! juce::isPositiveAndBelow (row, knownList.getNumTypes()))
        return {};

    return PluginThumbnailImages::findPluginImageFile (*library, PluginLibrary::getPluginKey (knownList.getTypes()[row]));
}

// Opens a square call-out with the row's picture fitted and centred inside it. It does nothing
// when the row has no image file or the file doesn't decode.
void PluginSettingsPanel::PluginTableModel::showThumbnail (int row, juce::Rectangle<int> screenArea) const
{
    const auto file = getThumbnailFile (row);

    if (! file.existsAsFile())
        return;

    const auto image = juce::ImageCache::getFromFile (file);

    // A file that can't be read as an image comes back as a null image of size 0 by 0. Leaving
    // here also keeps the scale below from dividing by zero.
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    constexpr int side = 256;
    const auto w = (float) image.getWidth(), h = (float) image.getHeight();
    // The smaller ratio makes the longer side fill the box. A 512 x 256 picture gets min (1.0,
    // 0.5) = 0.5, so it is drawn 256 x 128 with 64 pixels free above and below. A 64 x 64 picture
    // gets 4.0 and is enlarged.
    const auto scale = juce::jmin ((float) side / h, (float) side / w);

    // The box owns the area, and the area its picture.
    struct Area  : public juce::Component
    {
        juce::ImageComponent picture { "Plugin Image" };
    };

    auto area = std::make_unique<Area>();
    area->setSize (side, side);
    // Stretching doesn't distort the picture, because the bounds set next already have its
    // proportions, give or take rounding to whole pixels.
    area->picture.setImage (image, juce::RectanglePlacement::stretchToFit);
    area->picture.setBounds (juce::Rectangle<float> ((side - w * scale) / 2.0f, (side - h * scale) / 2.0f, w * scale, h * scale)
                                 .toNearestInt());
    area->addAndMakeVisible (area->picture);

    // Ownership of the area passes to the call-out here, so the local pointer must not be used
    // after this call.
    UIInteraction::launchCallOutBox (std::move (area), screenArea);
}

// The single source of text for both blocks of rows. An empty result means "draw nothing", which
// is also what the picture and tick columns get, since a CustomCell draws those.
juce::String PluginSettingsPanel::PluginTableModel::getCellText (int row, int columnId) const
{
    const auto numKnown = knownList.getNumTypes();

    if (row >= numKnown)
    {
        const auto failed = knownList.getBlacklistedFiles();

        // The blacklist has its own index, counted from the end of the known plug-ins: with 10
        // known, row 11 reads failed[1]. The range test covers a row number that outlived a
        // shrinking list.
        if (! juce::isPositiveAndBelow (row - numKnown, failed.size()))
            return {};

        if (columnId == nameColumn)         return failed[row - numKnown];
        if (columnId == descriptionColumn)  return trans ("Deactivated after failing to initialise correctly");
        return {};
    }

    if (row < 0)
        return {};

    const auto d = knownList.getTypes()[row];

    // The program's own effects: their version is the program's, which describes nothing.
    const bool builtIn = d.pluginFormatName == quorvelle::effectFormatName;

    switch (columnId)
    {
        case nameColumn:            return d.name;
        case formatColumn:          return PluginLibrary::getFormatNameForDisplay (d.pluginFormatName);
        case categoryColumn:        return d.category.isNotEmpty() ? d.category : juce::String ("-");
        case manufacturerColumn:    return d.manufacturerName;

        case descriptionColumn:
        {
            juce::StringArray parts;

            if (d.descriptiveName != d.name)
                parts.add (d.descriptiveName);

            if (! builtIn)
                parts.add (d.version);

            // Walking backwards keeps the remaining indexes right while entries are removed.
            // Dropping blank parts avoids a stray separator: a descriptive name "Wide Reverb" and
            // version "1.2" give "Wide Reverb - 1.2", while a blank version leaves just "Wide
            // Reverb".
            for (int i = parts.size(); --i >= 0;)
                if (parts[i].trim().isEmpty())
                    parts.remove (i);

            return parts.joinIntoString (" - ");
        }

        case tagsColumn:
            return formatTagsForDisplay (getLibraryEntry (row)[ModelIds::tags].toString());

        case updatedColumn:
            // A time that was never set counts from 1970, so the year test leaves the cell empty
            // instead of showing a meaningless date. The flags to toString ask for the date
            // without the time of day.
            if (d.lastInfoUpdateTime.getYear() > 2000)
                return d.lastInfoUpdateTime.toString (true, false);

            return {};

        default:
            return {};
    }
}

void PluginSettingsPanel::PluginTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto text = getCellText (row, columnId);

    if (text.isEmpty())
        return;

    // Blacklisted files are drawn in red, picked out by the same row boundary that getCellText
    // uses.
    g.setColour (row < knownList.getNumTypes() ? schemeColours.schemeTextColour : schemeColours.red);
    g.setFont (scaledFontHeight (0.8f * (float) height));
    g.drawFittedText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, 1, 0.9f);
}

// The table hands over the component that it last had for this cell, and JUCE expects it to be
// either returned or deleted here. A CustomCell is reused and re-aimed at the new row; other
// components are deleted, including a CustomCell whose row has become a blacklisted file.
juce::Component* PluginSettingsPanel::PluginTableModel::refreshComponentForCell (int row, int columnId, bool,
                                                                                 juce::Component* existing)
{
    if ((columnId == showColumn || columnId == imageColumn) && juce::isPositiveAndBelow (row, knownList.getNumTypes()))
    {
        auto* cell = dynamic_cast<CustomCell*> (existing);

        if (cell == nullptr)
        {
            delete existing;
            cell = new CustomCell (*this);
        }

        cell->setRowAndColumn (row, columnId);
        return cell;
    }

    delete existing;
    return nullptr;
}

// Sorts the known plug-in list itself, not a view of it. Row numbers are indexes into that list,
// so a row number kept from before a sort may afterwards name a different plug-in.
void PluginSettingsPanel::PluginTableModel::sortOrderChanged (int columnId, bool forwards)
{
    using Method = juce::KnownPluginList::SortMethod;

    switch (columnId)
    {
        case nameColumn:            knownList.sort (Method::sortAlphabetically, forwards); break;
        case formatColumn:          knownList.sort (Method::sortByFormat, forwards); break;
        case categoryColumn:        knownList.sort (Method::sortByCategory, forwards); break;
        case manufacturerColumn:    knownList.sort (Method::sortByManufacturer, forwards); break;
        case updatedColumn:         knownList.sort (Method::sortByInfoUpdateTime, forwards); break;
        default:                    break;
    }
}

void PluginSettingsPanel::PluginTableModel::deleteKeyPressed (int)
{
    listComponent.removeSelectedPlugins();
}

// Describes a drag by plug-in keys and not by row numbers, so the drop still finds the right
// plug-ins if the list is reordered meanwhile. The returned var holds its own reference to the
// list, which keeps it alive after the local pointer goes. Selected blacklisted rows add no key.
juce::var PluginSettingsPanel::PluginTableModel::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    juce::ReferenceCountedObjectPtr<PluginDragList> list (new PluginDragList());
    const auto types = knownList.getTypes();

    for (int i = selectedRows.size(); --i >= 0;)
    {
        const auto row = selectedRows[i];

        if (juce::isPositiveAndBelow (row, types.size()))
            list->keys.add (PluginLibrary::getPluginKey (types.getReference (row)));
    }

    return juce::var (list.get());
}

// A click on the tick column switches the whole selection to one common state. The last selected
// row decides: if it is shown, the shown rows in the selection become hidden and those already
// hidden stay so; if it is hidden, the reverse happens.
void PluginSettingsPanel::PluginTableModel::toggleShownFromRow (int row, const juce::ModifierKeys& mods)
{
    auto& table = listComponent.getTableListBox();

    if (! table.isRowSelected (row))
    {
        table.selectRowsBasedOnModifierKeys (row, mods, true);

        // A modifier click that has just extended the selection only selects. Going on would
        // switch several plug-ins when the user was still picking rows.
        if (table.getNumSelectedRows() > 1)
            return;
    }

    const auto reference = table.getLastRowSelected();

    // The last selected row can be -1 when the click deselected everything, or a blacklisted file.
    // Neither has a state to toggle from.
    if (! juce::isPositiveAndBelow (reference, knownList.getNumTypes()))
        return;

    const bool shown = ! (bool) getLibraryEntry (reference)[ModelIds::disabled];
    const auto selected = table.getSelectedRows();

    for (int i = selected.size(); --i >= 0;)
    {
        auto entry = getLibraryEntry (selected[i]);

        // Only entries in the same state as the reference row are written, so the others send no
        // change. Storing `shown` in `disabled` is the flip itself: a shown row gets disabled =
        // true. The null undo manager keeps this out of any undo history.
        if (entry.isValid() && (bool) entry[ModelIds::disabled] == ! shown)
            entry.setProperty (ModelIds::disabled, shown, nullptr);
    }
}

//==============================================================================
PluginSettingsPanel::PluginTableModel::CustomCell::CustomCell (PluginTableModel& m)  : owner (m)
{
}

// Cells are recycled as the table scrolls, so the row and column can change under a live
// component. Repainting only on a real change keeps refreshes cheap; a change to the plug-in's
// data on the same row is repainted through changeListenerCallback.
void PluginSettingsPanel::PluginTableModel::CustomCell::setRowAndColumn (int newRow, int newColumn)
{
    if (newRow != row || newColumn != columnId)
    {
        row = newRow;
        columnId = newColumn;
        repaint();
    }
}

void PluginSettingsPanel::PluginTableModel::CustomCell::paint (juce::Graphics& g)
{
    // Stays null only on paths that return early, so the drawing code at the end can dereference
    // it without a test.
    const juce::Path* icon = nullptr;
    float proportion = 0.0f;

    if (columnId == imageColumn)
    {
        if (! owner.getThumbnailFile (row).existsAsFile())
            return;

        icon = &PredefinedGraphics::getInstance().thumbnailMarker;
        proportion = 0.7f;
    }
    else if (columnId == showColumn)
    {
        auto entry = owner.getLibraryEntry (row);

        // No tick is drawn for a plug-in that has no library entry, nor for a hidden one.
        if (! entry.isValid() || (bool) entry[ModelIds::disabled])
            return;

        icon = &PredefinedGraphics::getInstance().tick;
        proportion = 0.525f;
    }
    else
    {
        return;
    }

    auto colour = schemeColours.schemeTextColour;

    if (isMouseOver())
    {
        // Moves each channel a third of the way to white: 0 becomes 85, 100 becomes 152 and 255
        // stays 255. The sum is done in int and narrowed at the end, so it can't wrap.
        auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 2 / 3); };
        colour = juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
    }

    // The icon's size follows the row height. In an 18 pixel row the picture marker is 12.6 pixels
    // across and the tick 9.45, centred in the cell with its proportions kept.
    const auto side = proportion * (float) getHeight();
    g.setColour (colour);
    g.fillPath (*icon, icon->getTransformToScaleToFit (getLocalBounds().toFloat().withSizeKeepingCentre (side, side), true));
}

void PluginSettingsPanel::PluginTableModel::CustomCell::mouseUp (const juce::MouseEvent& e)
{
    if (columnId == showColumn)
        owner.toggleShownFromRow (row, e.mods);
    else if (columnId == imageColumn)
        owner.showThumbnail (row, getScreenBounds());
}

//==============================================================================
PluginSettingsPanel::PluginDropTarget::PluginDropTarget (bool addingMode)  : adding (addingMode)
{
}

// Pressing a target without dragging anything onto it explains what it is for.
void PluginSettingsPanel::PluginDropTarget::mouseDown (const juce::MouseEvent&)
{
    showBubbleMessageError (trans ("Drag plugins from the list here to set their tags"));
}

namespace pluginTreeIds
{
    // Node types and properties of the custom menu tree. `nameId` is also read from library
    // entries, which keep a plug-in's name under the same property.
    const juce::Identifier FOLDER ("FOLDER"), PLUGIN ("PLUGIN"), nameId ("name"), idStringId ("idString");
}

// `missing` is worked out once, when the item is built, and dims the row in paintItem. Folders are
// never marked missing, because the type test comes before the lookup.
PluginSettingsPanel::PluginTreeItem::PluginTreeItem (const juce::ValueTree& s, juce::UndoManager& um)
    : ArrangeableTreeItem (s, um),
      missing (s.hasType (pluginTreeIds::PLUGIN) && ! library->findPlugin (s[pluginTreeIds::idStringId].toString()).isValid())
{
}

ArrangeableTreeItem* PluginSettingsPanel::PluginTreeItem::createSubItem (const juce::ValueTree& child, juce::UndoManager& um)
{
    return new PluginTreeItem (child, um);
}

juce::Path PluginSettingsPanel::PluginTreeItem::getIcon()
{
    auto& graphics = PredefinedGraphics::getInstance();

    if (state.hasType (pluginTreeIds::PLUGIN))
    {
        const auto key = state[pluginTreeIds::idStringId].toString();

        if (key.startsWith ("AudioUnit"))       return graphics.audioUnitPlugin;
        // The longer prefix has to be tested first: a key that starts with "VST3" also starts with
        // "VST" and would otherwise get the wrong icon.
        if (key.startsWith ("VST3"))            return graphics.vst3Plugin;
        if (key.startsWith ("VST"))             return graphics.vstPlugin;
        if (key == "QuorvelleInternal")         return graphics.builtInPlugin;
        return {};
    }

    if (state.hasType (pluginTreeIds::FOLDER))
        return graphics.folder;

    return {};
}

// The root is recognised by having no parent and gets a fixed title. A plug-in's name is looked up
// in the library each time, so a rename shows at the next repaint.
juce::String PluginSettingsPanel::PluginTreeItem::getRowText() const
{
    if (! state.getParent().isValid())
        return trans ("Custom Plugin Menu");

    juce::String name;

    if (state.hasType (pluginTreeIds::FOLDER))
        name = state[pluginTreeIds::nameId].toString();
    else if (state.hasType (pluginTreeIds::PLUGIN))
        name = library->findPlugin (state[pluginTreeIds::idStringId].toString())[pluginTreeIds::nameId].toString();

    // A plug-in that the library no longer knows gives an empty name, so its stored key is shown
    // and the row can still be identified. An unnamed folder has no key and stays blank.
    return name.isNotEmpty() ? name : state[pluginTreeIds::idStringId].toString();
}

void PluginSettingsPanel::PluginTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintRow (g, width, height, getRowText(), missing ? 0.33f : 1.0f);
}

// Accepts two kinds of drop. Rows from the plug-in table become new PLUGIN nodes that hold just
// the key, while a drag without a PluginDragList takes the nodes selected in this item's own tree.
// Both end in dropNodesHere at the given index.
void PluginSettingsPanel::PluginTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return;

    juce::Array<juce::ValueTree> nodes;

    if (auto* list = PluginDragList::fromVar (details.description))
    {
        for (auto& key : list->keys)
        {
            juce::ValueTree plugin (pluginTreeIds::PLUGIN);
            plugin.setProperty (pluginTreeIds::idStringId, key, nullptr);
            nodes.add (plugin);
        }
    }
    else
    {
        nodes = getSelectedNodes (*view);
    }

    dropNodesHere (nodes, insertIndex);
}

//==============================================================================
juce::Colour PluginSettingsPanel::PluginDropTarget::getFillColour()
{
    const auto text = schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x33);
    const auto base = schemeColours.trackItemHolder;

    return base.isTransparent() ? text : base.overlaidWith (text);
}

void PluginSettingsPanel::PluginDropTarget::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto fill = getFillColour();

    g.setColour (fill);
    g.fillRoundedRectangle (area, 3.0f);

    if (dragOver)
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (area, 3.0f);
    }

    // The label turns black once the fill's perceived brightness reaches 0.6 and is white below
    // that, so it stays readable under light and dark colour schemes.
    g.setColour ((fill.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white)
                    .withAlpha ((juce::uint8) 0xbf));
    g.setFont (15.0f);
    // The label box is clamped at zero because resized can make the targets very small, and a size
    // below 8 would otherwise go negative.
    g.drawFittedText (adding ? trans ("Add Tag") : trans ("Remove Tag"),
                      4, 4, std::max (0, getWidth() - 8), std::max (0, getHeight() - 8),
                      juce::Justification::centred, 3);
}

bool PluginSettingsPanel::PluginDropTarget::isInterestedInDragSource (const SourceDetails& details)
{
    // Rows of the plug-in table, or items of a plug-in tree (the custom plug-in menu).
    return PluginDragList::fromVar (details.description) != nullptr
        || dynamic_cast<juce::TreeView*> (details.sourceComponent.get()) != nullptr;
}

void PluginSettingsPanel::PluginDropTarget::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void PluginSettingsPanel::PluginDropTarget::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void PluginSettingsPanel::PluginDropTarget::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    repaint();

    if (auto* list = PluginDragList::fromVar (details.description))
    {
        chooseAndApplyTag (list->keys);
    }
    else if (auto* tree = dynamic_cast<juce::TreeView*> (details.sourceComponent.get()))
    {
        // The plug-ins among the tree's selected items; folders add no key, but the
        // menu shows all the same.
        juce::StringArray keys;

        for (auto& node : ArrangeableTreeItem::getSelectedNodes (*tree))
            if (node.hasType (pluginTreeIds::PLUGIN))
                keys.add (node[pluginTreeIds::idStringId].toString());

        chooseAndApplyTag (keys);
    }
}

// Shared by both targets. It gathers the tags now on the given plug-ins, offers a menu, then
// writes the chosen tag to each plug-in or takes it away. The menu is shown even for an empty key
// list, in which case the choice changes nothing.
void PluginSettingsPanel::PluginDropTarget::chooseAndApplyTag (const juce::StringArray& keys)
{
    juce::StringArray current;

    for (auto& key : keys)
        current.addArray (getTagsFromTree (library->findPlugin (key)));

    // The list is rebuilt before it is read, so the menu reflects the tags in the library at this
    // moment.
    library->rebuildTagList();
    juce::StringArray candidates;

    // Adding offers every tag in the library. Removing offers only tags that at least one of the
    // plug-ins carries, so a tag on one of three dropped plug-ins is listed and is taken off that
    // one.
    for (auto& tag : library->getAllTags())
        if (adding || current.contains (tag))
            candidates.add (tag);

    juce::PopupMenu menu;

    // Item ids are the position plus 1, because a popup menu returns 0 when it is dismissed. The
    // third candidate has id 3 and is read back as candidates[2].
    for (int i = 0; i < candidates.size(); ++i)
        menu.addItem (i + 1, candidates[i]);

    if (adding)
    {
        menu.addSeparator();
        menu.addItem (newTagItem, trans ("New Tag"));
    }
    else if (candidates.isEmpty())
    {
        // A disabled line stands in for the empty menu. It can't be chosen, so its id needs no
        // handling below.
        menu.addItem (noTagsItem, trans ("No Tags to Remove"), false);
    }

    const auto result = showMenuAtButtonUnderMouse (menu);

    if (result <= 0)
        return;

    juce::String tag;

    if (result == newTagItem)
    {
        juce::String typed;

        if (askForText (trans ("Tag Name"), trans ("Enter a name for the new tag") + ":", "tag", {}, typed))
        {
            // A refused name leaves `tag` empty, as does cancelling the text box, and the empty
            // test below then ends the call with no plug-in changed.
            if (typed.containsChar ('|'))
                showBubbleMessageError (trans ("Tags can not contain the | character"));
            else
                tag = typed;
        }
    }
    else if (juce::isPositiveAndNotGreaterThan (result, candidates.size()))
    {
        tag = candidates[result - 1];
    }

    if (tag.isEmpty())
        return;

    // Stored tags carry underscores for blanks; a typed tag is compared in that form.
    const auto storedForm = tag.trim().replaceCharacter (' ', '_');

    for (auto& key : keys)
    {
        auto entry = library->findPlugin (key);

        // Keys without a library entry are skipped, such as those of missing plug-ins dragged from
        // the custom menu.
        if (! entry.isValid())
            continue;

        auto tags = getTagsFromTree (entry);

        if (adding)
            tags.add (tag);
        else
            tags.removeString (storedForm);

        setTagsProperty (entry, tags);
    }
}

//==============================================================================
PluginSettingsPanel::PluginSettingsPanel()
    : PropertySetSettingsPanel ("Plugins", false)
{
    auto* manager = FilterManager::getInstance();
    jassert (manager != nullptr);

    // The list component works directly on the manager's formats and known plug-ins, so changes
    // made through it are changes to the program's list. It also gets the same pedal file that
    // runScan uses.
    pluginList = std::make_unique<juce::PluginListComponent> (manager->pluginFormatManager, manager->knownPluginList,
                                                              getDeadMansPedalFile(),
                                                              &GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile());

    auto& table = pluginList->getTableListBox();
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setRowHeight (18);
    table.setHeaderHeight (24);
    table.getViewport()->setScrollBarThickness (10);

    pluginList->setScanDialogText (trans ("Scanning for plugins..."), trans ("Searching for all possible plugin files..."));
    library->addChangeListener (this);

    setUpTable();

    addAndMakeVisible (addTagTarget);
    addAndMakeVisible (removeTagTarget);
    // Called by hand so that the header's look-and-feel and the text colour are in place from the
    // start, without waiting for a change of look-and-feel.
    lookAndFeelChanged();
}

PluginSettingsPanel::~PluginSettingsPanel()
{
    // The library is shared and can outlive the panel, so it must not keep a pointer to a listener
    // that is gone.
    library->removeChangeListener (this);
}

// A scan notes here which plug-in it is about to test. If that plug-in brings the program down,
// the note survives and the next scan can blacklist it. That works only if each scan uses the same
// path, so it is worked out in this one place.
juce::File PluginSettingsPanel::getDeadMansPedalFile()
{
    auto* temp = TempDirectoryManager::getInstance();
    const auto folder = temp != nullptr ? temp->getTempDirectory() : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile ("PluginTestState");
}

void PluginSettingsPanel::setUpTable()
{
    auto* manager = FilterManager::getInstance();
    tableModel = new PluginTableModel (*pluginList, manager->knownPluginList);
    // The list component takes ownership of the model. `tableModel` is only a way to reach it and
    // must not be deleted here.
    pluginList->setTableModel (tableModel);

    auto& header = pluginList->getTableListBox().getHeader();
    // The list component arrives with columns of its own. They are cleared so that only the ids
    // from ColumnIds reach the model.
    header.removeAllColumns();

    using H = juce::TableHeaderComponent;
    const auto flags = H::visible | H::resizable | H::draggable | H::appearsOnColumnMenu | H::sortable;

    header.addColumn (trans ("Image"),        imageColumn,        40,  40,  40, flags);
    header.addColumn (trans ("Show"),         showColumn,         40,  40,  40, flags);
    header.addColumn (trans ("Name"),         nameColumn,         200, 100, 700, flags | H::sortedForwards);
    header.addColumn (trans ("Updated"),      updatedColumn,      80,  80,  80, flags | H::sortedForwards);
    header.addColumn (trans ("Format"),       formatColumn,       80,  80,  80, flags & ~H::resizable);
    header.addColumn (trans ("Category"),     categoryColumn,     100, 100, 200, flags);
    header.addColumn (trans ("Manufacturer"), manufacturerColumn, 200, 100, 300, flags);
    // The sort flag is taken off the text columns that sortOrderChanged has no order for, here and
    // for the tags.
    header.addColumn (trans ("Description"),  descriptionColumn,  80,  50,  500, flags & ~H::sortable);
    header.addColumn (trans ("Tags"),         tagsColumn,         300, 100, 500, flags & ~H::sortable);

    // "Name" and "Updated" come flagged as sorted. Making "Name" the sort column has to
    // clear the other flag, or "Updated" shows an arrow too; the header skips that while
    // "Name", its first flagged column, already reads as the sort column, so the flags are
    // cleared first. Each call re-sorts the table.
    header.setSortColumnId (0, true);
    header.setSortColumnId (nameColumn, true);

    pluginList->setNumberOfThreadsForScanning (FilterManager::getNumThreadsForScanning());
    addAndMakeVisible (*pluginList);

    auto& options = pluginList->getOptionsButton();
    pluginList->setOptionsButtonText (trans ("Scanning and Sorting") + "...");

    // The first-run plug-in task points at the button that starts a scan.
    for (auto* child : pluginList->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == trans ("Scanning and Sorting") + "...")
            SetupTaskManager::getInstance()->attachTaskComponent (SetupTaskManager::pluginTaskId, button);
    // Replaces the list component's own menu with this panel's. The safe pointer turns the click
    // into nothing if the panel has been deleted by then.
    options.onClick = [safe = juce::Component::SafePointer<PluginSettingsPanel> (this)]
    {
        if (safe != nullptr)
            safe->showListOptionsMenu();
    };
}

//==============================================================================
juce::String PluginSettingsPanel::getDescription()
{
    return getDescriptionHeader()
         + "\r\n" + trans ("If you have installed any third-party plugins click the 'Scanning and Sorting...' button to detect these plugins.")
         + "\r\n\r\n" + trans ("They should then appear in the list and be available from the plugin menu when you're editing.")
         + "\r\n\r\n" + trans ("Tip: as well as scanning, you can also drag-and-drop plugin binaries onto the list to add them.");
}

// The setting "filterSelection" stores a position in this array, and isCustomPluginSelector tests
// for positions 2 and 3. Reordering or inserting entries would change the meaning of settings
// already saved.
juce::StringArray PluginSettingsPanel::getSelectorChoices()
{
    return { trans ("Popup menu"), trans ("Popup tree"), trans ("Custom popup menu"), trans ("Custom popup tree"), trans ("Tag menu") };
}

// "filterSort" is saved as a position in this array, so existing entries have to keep their
// places.
juce::StringArray PluginSettingsPanel::getSortingChoices()
{
    return { trans ("Sort by disk location"), trans ("Sort by category"), trans ("Sort by manufacturer") };
}

juce::StringArray PluginSettingsPanel::getOpeningChoices()
{
    return { trans ("Single-click on a plugin to open its GUI window"), trans ("Double-click on a plugin to open its GUI window") };
}

juce::StringArray PluginSettingsPanel::getPinningChoices()
{
    return { trans ("Plugin windows are unpinned by default"), trans ("Plugin windows are pinned by default") };
}

void PluginSettingsPanel::createProperties (UIPropertySet& set)
{
    selectorChoices = getSelectorChoices();
    sortingChoices = getSortingChoices();
    openingChoices = getOpeningChoices();
    pinningChoices = getPinningChoices();

    set.addButtonProperty (PropertyID ("Plugin scanning options<p>"), trans ("Shows advanced options for plugin scanning"), 3, 0, 0, 14);
    set.addButtonProperty (PropertyID ("Scan for plugin thumbnails<p>"), {}, 3, 14, 0, 10);
    set.addChoiceProperty (PropertyID ("Plugin Selector"), selectorChoices, trans ("Changes the type of plugin selector panel"), 0, 1, 14);
    set.addChoiceProperty (PropertyID ("Selector Sorting"), sortingChoices, trans ("Chooses how the plugin list is organised"), 0, 2, 14);
    set.addChoiceProperty (PropertyID ("Opening Plugin Windows"), openingChoices, {}, 0, 3, 14);
    set.addChoiceProperty (PropertyID ("Pinning Plugin Windows"), pinningChoices, trans ("Chooses whether plugin GUIs are pinned by default"), 0, 4, 14);
    set.addToggleButtonProperty (PropertyID ("Show Custom Menu Editor"), {}, 3, 14, 1, 10);
    set.addToggleButtonProperty (PropertyID ("Show All Plugins"), trans ("Ensures all plugins are shown in menus (ignoring show column above)"), 1, 14, 2, 10);
    set.addToggleButtonProperty (PropertyID ("Enable Rewire"),
                                 ReWireSystem::isReWireAvailable() ? trans ("Enables quorvelle as a ReWire host.")
                                                                   : trans ("ReWire is made only for macOS and Windows, so it can't be enabled on this computer"),
                                 3, 14, 3, 10);
    set.addToggleButtonProperty (PropertyID ("Add low-level noise to avoid denormalisation"), {}, 3, 14, 4, 10);

    // Where no ReWire library can exist the switch stays in its place, disabled, and its
    // tooltip says why.
    if (! ReWireSystem::isReWireAvailable())
        if (auto* row = set.findProperty (translateLabel (PropertyID ("Enable Rewire"))))
            row->setEnabled (false);

    // The editor is made before the controls are updated, because updateCustomMenuControls sets
    // the visibility of the editor's footer and skips it when there is no editor.
    createMenuEditor();
    updateCustomMenuControls();
}

void PluginSettingsPanel::createMenuEditor()
{
    ArrangeableTreeView::Options options;
    options.title = trans ("Custom Plugin List");
    options.emptyText = trans ("Plugin List Empty") + "\r\n" + trans ("Drag plugins here to begin") + "...";
    options.footerText = trans ("Enable from the Plugin Selector option below");
    options.settingName = PluginLibrary::customMenuSettingName;
    options.opennessSettingName = "customPluginMenuOpenness";
    options.createRootItem = [] (const juce::ValueTree& tree, juce::UndoManager& um) -> juce::TreeViewItem*
    {
        return new PluginTreeItem (tree, um);
    };

    // The frame lets go of its content first. Assigning the new editor destroys any earlier one,
    // and the frame would otherwise be left pointing at a deleted component.
    menuEditorFrame.setContentComponent (nullptr, 6, 0);
    menuEditor = std::make_unique<ArrangeableTreeView> (std::move (options));
    menuEditorFrame.setContentComponent (menuEditor.get(), 6, 0);
    menuEditor->treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);

    // The custom selectors build their menu from this same tree.
    library->customMenuTree = menuEditor->tree;

    // Added without being made visible. The call to resized then decides from the
    // "showCustomEditor" setting whether to show and place it.
    addChildComponent (menuEditorFrame);
    resized();
}

// Positions 2 and 3 are the custom popup menu and the custom popup tree. With no setting saved,
// the default "0" means the plain popup menu.
bool PluginSettingsPanel::isCustomPluginSelector()
{
    const auto index = UserSettings::getInstance().getString ("filterSelection", "0").getIntValue();
    return index == 2 || index == 3;
}

// Keeps two hints in step with the selector. The editor's footer, which tells the user to enable
// the menu, shows only while a custom selector is not in use; the sorting row shows only then too,
// since a custom menu is arranged by hand.
void PluginSettingsPanel::updateCustomMenuControls()
{
    const bool custom = isCustomPluginSelector();

    if (menuEditor != nullptr)
        menuEditor->footerLabel.setVisible (! custom);

    if (auto* row = getPropertySet().findProperty (translateLabel (PropertyID ("Selector Sorting"))))
        row->setVisible (! custom);
}

// Labels arrive translated, so each is compared with the translation of the same source text that
// createProperties used. A wording changed in one place and not in the other would match no
// branch, and the control would silently do nothing.
void PluginSettingsPanel::setProperty (const juce::String& label, const juce::var& value)
{
    auto& settings = UserSettings::getInstance();
    const auto text = value.toString();

    if (label == trans ("Plugin scanning options") + "<p>")
    {
        showScanOptionsMenu();
    }
    else if (label == trans ("Plugin Selector"))
    {
        // Saves the position of the chosen text, so a saved choice survives a change of language.
        // The setting has to be written before updateCustomMenuControls, which reads it back.
        settings.setString ("filterSelection", juce::String (getSelectorChoices().indexOf (text)));
        updateCustomMenuControls();
    }
    else if (label == trans ("Selector Sorting"))
    {
        settings.setString ("filterSort", juce::String (getSortingChoices().indexOf (text)));
    }
    else if (label == trans ("Pinning Plugin Windows"))
    {
        settings.setValue ("filterGui", text == getPinningChoices()[1]);
    }
    else if (label == trans ("Opening Plugin Windows"))
    {
        settings.setValue ("windowsDoubleClick", text == getOpeningChoices()[1]);
    }
    else if (label == trans ("Show Custom Menu Editor"))
    {
        // resized reads this setting to decide whether the list shares its width with the editor,
        // so it is stored first and the layout done again after.
        settings.setString ("showCustomEditor", (bool) value ? "1" : "0");
        resized();
    }
    else if (label == trans ("Show All Plugins"))
    {
        settings.setString ("showAllPlugins", (bool) value ? "1" : "0");
    }
    else if (label == trans ("Enable Rewire"))
    {
        // The ReWire library is a macOS and Windows one (the row is disabled elsewhere):
        // there is no library to install here, so switching it on only stores the setting.
        GlobalFunctions::setProperty ("ReWireEnabled", (bool) value);
        showBubbleMessageError (trans ("For these changes to take effect, it's necessary to quit and restart Quorvelle"));
    }
    else if (label == trans ("Add low-level noise to avoid denormalisation"))
    {
        GlobalFunctions::setProperty ("addAntiDenormalNoise", (bool) value);
        // The cached value is dropped after the new one is stored, so the next query picks up the
        // change.
        EditPlaybackContext::clearAntiDenormalNoiseCache();
    }

    if (label == trans ("Scan for plugin thumbnails") + "<p>")
        showThumbnailScanMenu();
}

void PluginSettingsPanel::showThumbnailScanMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, trans ("Scan for new thumbnails"));
    menu.addItem (2, trans ("Scan for all thumbnails"));
    menu.addItem (3, trans ("Scan for selected thumbnails"));

    const auto result = showMenuAtButtonUnderMouse (menu);

    if (result == 0)
        return;

    // Choosing "selected" without a selection gets a message, and the scanner isn't started with
    // an empty list.
    if (result == 3 && pluginList->getTableListBox().getNumSelectedRows() == 0)
    {
        showBubbleMessageError (trans ("No rows selected"));
        return;
    }

    PluginThumbnailScanRunner runner (getPluginsForThumbnailScan (result));
    runner.runModally (this);
    // Refreshing the table makes the picture column look for image files again, so new markers
    // appear.
    pluginList->getTableListBox().updateContent();
}

// Turns the menu result into a work list: 1 takes plug-ins that have no image file yet, 2 takes
// the whole known list and 3 the selected rows. Other values give an empty list.
juce::Array<juce::PluginDescription> PluginSettingsPanel::getPluginsForThumbnailScan (int menuResult)
{
    auto* manager = FilterManager::getInstance();

    if (manager == nullptr)
        return {};

    const auto types = manager->knownPluginList.getTypes();
    juce::Array<juce::PluginDescription> toScan;

    if (menuResult == 3)
    {
        const auto selected = pluginList->getTableListBox().getSelectedRows();

        // Rows past the known plug-ins are the files that failed to load.
        for (int i = 0; i < selected.size(); ++i)
            if (juce::isPositiveAndBelow (selected[i], types.size()))
                toScan.add (types.getReference (selected[i]));
    }
    else if (menuResult == 1 || menuResult == 2)
    {
        const juce::SharedResourcePointer<PluginLibrary> library;

        for (auto& d : types)
            if (menuResult == 2 || ! PluginThumbnailImages::getPluginImageFile (*library, PluginLibrary::getPluginKey (d)).existsAsFile())
                toScan.add (d);
    }

    return toScan;
}

// The counterpart of setProperty, matching the same translated labels. A label that no branch
// knows comes back unchanged.
juce::var PluginSettingsPanel::getProperty (const juce::String& label)
{
    auto& settings = UserSettings::getInstance();

    if (label == trans ("Plugin scanning options") + "<p>")
    {
        auto text = label + ": "
                  + (settings.getBool ("useSeparateProcessForScanning", true) ? trans ("Separate process") : trans ("Main process"));

        const auto threads = FilterManager::getNumThreadsForScanning();

        // The thread count is mentioned from two upwards; with one thread the text ends after the
        // process kind.
        if (threads >= 2)
            text << ", " << threads << " " << trans ("simultanous scans");

        return text + "<p>";
    }

    if (label == trans ("Plugin Selector"))
        return getSelectorChoices()[settings.getString ("filterSelection", "0").getIntValue()];

    if (label == trans ("Selector Sorting"))
        return getSortingChoices()[settings.getString ("filterSort", "0").getIntValue()];

    if (label == trans ("Pinning Plugin Windows"))
        return getPinningChoices()[settings.getBool ("filterGui", false) ? 1 : 0];

    if (label == trans ("Opening Plugin Windows"))
        return getOpeningChoices()[settings.getBool ("windowsDoubleClick", false) ? 1 : 0];

    if (label == trans ("Show Custom Menu Editor"))
        return settings.getBool ("showCustomEditor", false);

    if (label == trans ("Show All Plugins"))
        return settings.getBool ("showAllPlugins", false);

    if (label == trans ("Enable Rewire"))
        return ReWireSystem::isReWireEnabled (false);

    if (label == trans ("Add low-level noise to avoid denormalisation"))
        return EditPlaybackContext::shouldAddAntiDenormalNoise();

    return label;
}

//==============================================================================
void PluginSettingsPanel::showScanOptionsMenu()
{
    auto& settings = UserSettings::getInstance();
    const auto numCpus = juce::SystemStats::getNumCpus();

    juce::PopupMenu threads;

    // Each item's id is the thread count itself, so choosing "4" returns 4 and needs no lookup.
    // The current count is ticked.
    for (int i = 1; i <= numCpus; ++i)
        threads.addItem (i, juce::String (i), true, i == FilterManager::getNumThreadsForScanning());

    juce::PopupMenu menu;
    menu.addItem (separateProcessItem, trans ("Use a separate process for plugin scanning"), true,
                  settings.getBool ("useSeparateProcessForScanning", true));
    menu.addSubMenu (trans ("Number of simultaneous scans"), threads);
    menu.addSeparator();
    menu.addItem (resetScanOptionsItem, trans ("Reset to defaults"));

    const auto result = showMenuAtButtonUnderMouse (menu);

    if (result == 0)
        return;

    auto* manager = FilterManager::getInstance();

    if (result == separateProcessItem)
    {
        // The item works as a switch: it passes on the opposite of the stored value, with "on"
        // assumed when none is stored.
        if (manager != nullptr)
            manager->setUsesSeparateProcessForScanning (! settings.getBool ("useSeparateProcessForScanning", true));
    }
    else if (result == resetScanOptionsItem)
    {
        settings.setValue ("numThreadsForPluginScanning", std::min (1, numCpus));

        if (manager != nullptr)
            manager->setUsesSeparateProcessForScanning (true);
    }
    else
    {
        // The limit keeps the saved count between 1 and the number of processors.
        settings.setValue ("numThreadsForPluginScanning", juce::jlimit (1, numCpus, result));
    }

    // The list component holds its own copy of the count, so it is told after each change.
    // changed() follows so that the button's text, which names the process kind and the count, can
    // be brought up to date.
    pluginList->setNumberOfThreadsForScanning (FilterManager::getNumThreadsForScanning());
    changed();
}

void PluginSettingsPanel::showListOptionsMenu()
{
    auto* manager = FilterManager::getInstance();

    if (manager == nullptr)
        return;

    auto& list = manager->knownPluginList;
    auto& table = pluginList->getTableListBox();
    const auto formats = manager->pluginFormatManager.getFormats();

    // Formats get ids in two blocks of a hundred. The format at index 2 is 102 to remove and 202
    // to scan, and subtracting the base gives the index back. Formats that can't be scanned are
    // left out of the menu but keep their index, so the numbers still match.
    enum { clearItem = 1, removeSelectedItem, removeMissingItem, showFolderItem, removeFormatBase = 100, scanFormatBase = 200 };

    const auto selectedRow = table.getSelectedRow();
    // An identifier need not be a file path, so the File is made without the check that would
    // assert on one. With a blacklisted row or no selection the File is empty, its exists() is
    // false and the folder item is greyed out.
    const auto selectedFile = juce::isPositiveAndBelow (selectedRow, list.getNumTypes())
                                ? juce::File::createFileWithoutCheckingPath (list.getTypes()[selectedRow].fileOrIdentifier)
                                : juce::File();

    juce::PopupMenu menu;
    menu.addItem (clearItem, trans ("Clear list"));
    menu.addSeparator();

    for (int i = 0; i < formats.size(); ++i)
        if (formats[i]->canScanForPlugins())
            menu.addItem (removeFormatBase + i, "Remove all " + formats[i]->getName() + " plug-ins",
                          ! list.getTypesForFormat (*formats[i]).isEmpty());

    menu.addSeparator();
    menu.addItem (removeSelectedItem, trans ("Remove selected plug-in from list"), table.getNumSelectedRows() > 0);
    menu.addItem (removeMissingItem, trans ("Remove any plug-ins whose files no longer exist"));
    menu.addSeparator();
    menu.addItem (showFolderItem, trans ("Show folder containing selected plug-in"), selectedFile.exists());
    menu.addSeparator();

    for (int i = 0; i < formats.size(); ++i)
        if (formats[i]->canScanForPlugins())
            menu.addItem (scanFormatBase + i, "Scan for new or updated " + formats[i]->getName() + " plug-ins");

    // The selection and the formats were read before the menu opened, and the branches below act
    // on those values.
    const auto result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options()
                                                                .withTargetComponent (&pluginList->getOptionsButton()));

    if (result == clearItem)
    {
        list.clear();
    }
    else if (result == removeSelectedItem)
    {
        pluginList->removeSelectedPlugins();
    }
    else if (result == removeMissingItem)
    {
        // Works from a copy of the types, since removing entries changes the list that is being
        // checked.
        const auto types = list.getTypes();

        for (int i = types.size(); --i >= 0;)
            if (! manager->pluginFormatManager.doesPluginStillExist (types.getReference (i)))
                list.removeType (types.getReference (i));
    }
    else if (result == showFolderItem)
    {
        Launcher::showFolderOf (selectedFile);
    }
    else if (result >= scanFormatBase && result < scanFormatBase + formats.size())
    {
        scanForFormat (*formats[result - scanFormatBase]);
    }
    else if (result >= removeFormatBase && result < removeFormatBase + formats.size())
    {
        // getTypesForFormat returns its own array, so removing types from the list doesn't disturb
        // this loop.
        for (auto& d : list.getTypesForFormat (*formats[result - removeFormatBase]))
            list.removeType (d);
    }
}

//==============================================================================
namespace
{
    /** Scans with a directory scanner on the job's thread and on as many more as asked. */
    class PluginScanJob  : public ThreadPoolJobWithProgress
    {
    public:
        // The scanner searches folders recursively, and its last argument leaves out plug-ins that
        // need asynchronous creation. Files handed in replace whatever it found in the folders. At
        // least one thread is used, whatever number is asked for.
        PluginScanJob (juce::KnownPluginList& list, juce::AudioPluginFormat& format, const juce::FileSearchPath& path,
                       const juce::StringArray& files, const juce::File& pedal, int numThreadsToUse)
            : ThreadPoolJobWithProgress (juce::translate ("Scanning for plugins...")),
              scanner (list, format, path, true, pedal, false),
              numThreads (std::max (1, numThreadsToUse))
        {
            if (! files.isEmpty())
                scanner.setFilesOrIdentifiersToScan (files);
        }

        JobStatus runJob() override
        {
            // Each thread keeps pulling the next file until the scanner reports that none are left
            // or the job is told to stop. A cancel is noticed between files, so the plug-in being
            // tested is finished first. The name is local to each thread, because the scanner
            // writes to it.
            auto work = [this]
            {
                juce::String name;

                while (! shouldExit() && scanner.scanNextFile (true, name))
                    progress = scanner.getProgress();
            };

            std::vector<std::thread> others;

            // Counting starts at 1 because the job's own thread does a share too: a count of 4
            // starts three more threads, and a count of 1 starts none.
            for (int i = 1; i < numThreads; ++i)
                others.emplace_back (work);

            work();

            // Every extra thread must be joined before returning. They use this object and its
            // scanner, and destroying a std::thread that is still joinable ends the program.
            for (auto& t : others)
                t.join();

            progress = 1.0f;
            return jobHasFinished;
        }

        float getCurrentTaskProgress() override     { return progress; }
        bool canCancel() override                   { return true; }

        juce::PluginDirectoryScanner scanner;

    private:
        const int numThreads;
        // Atomic because the scanning threads write it while the progress display may read it from
        // another.
        std::atomic<float> progress { 0.0f };
    };
}

// Settles which folders to search, asking the user where there is something to ask, then starts
// the scan. Cancelling at either question leaves the saved search path as it was.
void PluginSettingsPanel::scanForFormat (juce::AudioPluginFormat& format)
{
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    auto path = juce::PluginListComponent::getLastSearchPath (props, format);

    if (path.getNumPaths() == 0 && format.getDefaultLocationsToSearch().getNumPaths() == 0)
    {
        // A format without folders finds its plug-ins by itself.
        runScan (format, {}, {});
        return;
    }

    juce::StringArray folders;

    for (int i = 0; i < path.getNumPaths(); ++i)
        folders.add (path[i].getFullPathName());

    const auto answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                           trans ("Select folders to scan..."),
                                                           trans ("Scan these folders for plugins?") + "\n\n" + folders.joinIntoString ("\n"),
                                                           trans ("Scan"), trans ("Choose Folder") + "...", trans ("Cancel"), this);
    if (answer == 0)
        return;

    // Answer 1 scans the folders listed and 2 replaces them. The chosen folders take the place of
    // the old path and are not added to it.
    if (answer == 2)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
        request.title = trans ("Select folders to scan...");
        request.initialLocation = path.getNumPaths() > 0 ? path[0] : juce::File();

        const auto chosen = UIInteraction::chooseFiles (request);

        if (chosen.isEmpty())
            return;

        path = juce::FileSearchPath();

        for (auto& f : chosen)
            path.add (f);
    }

    // Saved only once the folders are settled, so the next scan of this format offers them again.
    juce::PluginListComponent::setLastSearchPath (props, format, path);
    runScan (format, path, {});
}

// Runs one scan behind a progress bar and then reports the files that failed. The result tells
// whether the job ran to its end. Failures are reported even after a cancel, since files may have
// been tested by then.
bool PluginSettingsPanel::runScan (juce::AudioPluginFormat& format, const juce::FileSearchPath& path,
                                   const juce::StringArray& filesOrIdentifiers)
{
    auto* manager = FilterManager::getInstance();

    if (manager == nullptr)
        return false;

    auto& list = manager->knownPluginList;
    // Taken before the scan so that only new failures are reported. If the blacklist held A and
    // now holds A and B, the message names B alone.
    const auto blacklistedBefore = list.getBlacklistedFiles();

    PluginScanJob job (list, format, path, filesOrIdentifiers, getDeadMansPedalFile(),
                       FilterManager::getNumThreadsForScanning());
    const auto finished = UIInteraction::getResponder().runTaskWithProgressBar (this, job);

    juce::StringArray newlyFailed;

    for (auto& f : list.getBlacklistedFiles())
        if (! blacklistedBefore.contains (f))
            newlyFailed.add (juce::File::createFileWithoutCheckingPath (f).getFileName());

    // These files are a separate group from the blacklisted ones: they were tested and looked like
    // plug-ins but didn't load. The scanner collects them, so it is read after the job has ended
    // and before it goes out of scope.
    juce::StringArray failedToLoad;

    for (auto& f : job.scanner.getFailedFiles())
        failedToLoad.add (juce::File::createFileWithoutCheckingPath (f).getFileName());

    juce::StringArray warnings;

    if (! newlyFailed.isEmpty())
        warnings.add (trans ("The following files encountered fatal errors during validation") + ":\n\n" + newlyFailed.joinIntoString (", "));

    if (! failedToLoad.isEmpty())
        warnings.add (trans ("The following files appeared to be plugin files, but failed to load correctly") + ":\n\n" + failedToLoad.joinIntoString (", "));

    if (! warnings.isEmpty())
        UIInteraction::showMessageBox (juce::MessageBoxIconType::InfoIcon, trans ("Scan complete"), warnings.joinIntoString ("\n\n"));

    // The number of rows may have grown in either block, so the table has to ask for it again.
    pluginList->getTableListBox().updateContent();
    return finished;
}

//==============================================================================
void PluginSettingsPanel::resized()
{
    const auto h = std::max (0, getHeight() - 12);
    const auto w = std::max (0, getWidth() - 12);
    const auto p = std::min (h, 130);
    auto c = std::min (w, 920);
    const auto propertyPanelWidth = c + 4;
    const auto a = h - p - std::min (h - p, 8);

    if (auto* panel = getPropertyPanel())
        panel->setBounds (4, h + 4 - p, propertyPanelWidth, p + 4);

    const bool showEditor = menuEditor != nullptr && UserSettings::getInstance().getBool ("showCustomEditor", false);
    menuEditorFrame.setVisible (showEditor);

    if (showEditor)
    {
        // The editor takes up to 300 pixels from the list's share. With c = 920 it spans x 630 to
        // 926 and c drops to 620, so the list ends at x 622, 8 pixels short of it. The 34 taken
        // from the height leaves room for the tag targets below.
        const auto f = std::min (c, 300);
        menuEditorFrame.setBounds (c + 10 - f, 6, std::max (0, f - 4), a - 34);
        c -= f;
    }

    pluginList->setBounds (10, 10, std::max (0, c - 8), std::max (0, a - 8) - 2);

    // The targets are placed from the right edge of the property panel, which `c` no longer gives
    // once the editor has taken its share. At 1000 x 600 "Remove" spans x 806 to 926 and "Add" 682
    // to 802, both at y 428 to 456, just under the editor's bottom edge at 422.
    const auto m = std::min (propertyPanelWidth - 4, 120);
    const auto t = std::min (a, 28);
    const auto n = std::min (propertyPanelWidth - m - 8, 120);
    removeTagTarget.setBounds (propertyPanelWidth - m + 2, a - t + 6, m, t);
    addTagTarget.setBounds (propertyPanelWidth - m - n - 2, a - t + 6, n, t);
}

void PluginSettingsPanel::paint (juce::Graphics& g)
{
    auto* methods = methodsOf (*this);

    if (methods == nullptr)
        return;

    methods->drawPanelBackground (g, getLocalBounds());

    const auto list = pluginList->getBounds();
    const auto headerHeight = pluginList->getTableListBox().getHeaderHeight();
    // Frames the rows but not the header, 4 pixels outside the list. For a list at (10, 10) of 612
    // x 440 with a 24 pixel header the box is (6, 30), 620 x 421.
    juce::Rectangle<int> box (list.getX() - 4, list.getY() + headerHeight - 4, list.getWidth() + 8,
                              std::max (0, list.getHeight() - headerHeight) + 5);
    methods->drawFramedBox (g, box, true, false);
}

void PluginSettingsPanel::lookAndFeelChanged()
{
    auto& table = pluginList->getTableListBox();

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->tableHeaderLookAndFeel != nullptr)
            table.setLookAndFeel (instances->tableHeaderLookAndFeel);

    table.setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

// A library change can alter ticks, tags, pictures and names without changing the number of rows,
// so a repaint is enough. The editor's tree is repainted too, because its rows read their names
// from the library as they are drawn.
void PluginSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &library.get())
    {
        pluginList->repaint();

        if (menuEditor != nullptr)
            menuEditor->treeView.repaint();
    }
}
