// The table model of the side panel's search pane.
#include "SearchPanelModel.h"
#include "SidePanelPanes.h"
#include "FilePreviewSet.h"
#include "../StripWindow.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../PredefinedGraphics.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/EditTab.h"
#include "../../plugins/PluginChooser.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/Launcher.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/PresetLibrary.h"
#include "../../../projects/PresetOperations.h"
#include "../../../projects/TagDialog.h"
#include "../../settings/PluginLibrary.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

namespace
{
    // Semicolon-separated because hasFileExtension takes a list in that form; it ignores case and
    // needs no leading dots.
    const char* const midiExtensions = "mid;rmi;rmid;midi";

    // Paints the rounded bar behind selected results and behind group headings, selected or not.
    // The half-pixel inset keeps the antialiased edge inside the row: a 200 x 20 row gets a 199 x
    // 19 bar starting at 0.5, 0.5.
    void fillSelectedRow (juce::Graphics& g, int width, int height, juce::Colour c)
    {
        g.setColour (c);
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f), 2.0f);
    }
}

SearchPanelModel::SearchPanelModel (SearchDelegate d, juce::Font f)
    : SearchableTableModel (std::move (d)), font (f)
{
}

// A column's id is its index in the table below, and other methods here use the bare numbers: 1 is
// the icon, 2 the name, 3 the format, and 1 to 6 can be sorted. Inserting or moving an entry means
// changing those tests too.
juce::Array<SearchableTableModel::Column> SearchPanelModel::createColumns()
{
    using H = juce::TableHeaderComponent;
    const int usual = H::visible | H::resizable | H::draggable | H::appearsOnColumnMenu | H::sortable;

    struct C { const char* name; juce::Identifier property; int width, flags; };
    // Flags of 0 leave a column hidden and out of the column menu. The format column lacks only
    // the visible flag, so it starts hidden but can be switched on from that menu.
    const C table[] =
    {
        { "id",           ModelIds::id,           50,  0 },
        { "",             ModelIds::icon,         20,  H::visible | H::draggable | H::sortable },
        { "Name",         ModelIds::name,         180, usual },
        { "Format",       ModelIds::format,       80,  H::resizable | H::draggable | H::appearsOnColumnMenu | H::sortable },
        { "Tags",         ModelIds::tags,         180, usual },
        { "Category",     ModelIds::category,     100, usual },
        { "Manufacturer", ModelIds::manufacturer, 180, usual },
        { "",             ModelIds::idString,     180, 0 },
    };

    juce::Array<Column> columns;

    for (int i = 0; i < (int) std::size (table); ++i)
    {
        Column c;
        c.columnId = i;
        c.name = table[i].name;
        c.property = table[i].property;
        c.width = table[i].width;
        c.propertyFlags = table[i].flags;
        columns.add (c);
    }

    return columns;
}

// The returned test is a case-insensitive substring match on one property, and an empty search
// text matches every item. It captures nothing, so it doesn't depend on the model's lifetime.
SearchableTableModel::SearchDelegate SearchPanelModel::getSearchDelegate()
{
    return [] (const juce::ValueTree& item, const juce::Identifier& property, juce::String& searchText)
    {
        auto text = item[property].toString();

        // Only the file name of a path is searched, as that is what the cell shows. Searching
        // "drums" finds /a/drums1.wav but not /drums/a.wav.
        if (property == ModelIds::path)
            text = juce::File::createFileWithoutCheckingPath (text).getFileName();

        return searchText.isEmpty() || text.indexOfIgnoreCase (searchText) >= 0;
    };
}

// Loops show their path in the name column, so the property depends on the item's type as well as
// the column. Callers pass the type of a single item (LOOP), not that of its library (LOOPS).
juce::Identifier SearchPanelModel::getPropertyForColumn (const juce::Identifier& treeType, int columnIndex)
{
    auto p = SearchableTableModel::getPropertyForColumn (treeType, columnIndex);

    if (treeType == ModelIds::LOOP && p == ModelIds::name)
        return ModelIds::path;

    return p;
}

// Takes the type of a library's tree, not of an item: LOOPS gives 0, while LOOP gives -1. The
// numbers are the same library kinds that SearchPanel::setSearchKind takes.
int SearchPanelModel::getKindOfTreeType (const juce::Identifier& type)
{
    if (type == ModelIds::LOOPS)    return 0;
    if (type == ModelIds::PRESETS)  return 1;
    if (type == ModelIds::PLUGINS)  return 2;
    return -1;
}

// Never returns a negative number, so the result can index the heading titles directly. An index
// without a group, or a tree of another type, counts as kind 0.
int SearchPanelModel::getGroupKind (int groupIndex) const
{
    if (auto* g = groups[groupIndex])
        return std::max (0, getKindOfTreeType (g->tree.getType()));

    return 0;
}

juce::String SearchPanelModel::getLibraryKindName (const juce::ValueTree& tree)
{
    switch (getKindOfTreeType (tree.getType()))
    {
        case 0:  return "loop";
        case 1:  return "preset";
        case 2:  return "plugin";
        default: return {};
    }
}

// Gives the text used both for painting a cell and for measuring its column, so the two agree.
// Properties without a special case are shown as stored.
juce::String SearchPanelModel::getCellText (const juce::ValueTree& item, const juce::Identifier& property)
{
    const auto value = item[property].toString();

    if (property == ModelIds::path && item.hasType (ModelIds::LOOP))
    {
        // juce::File expects an absolute path, so an empty or relative value is swapped for an
        // empty File. That never exists, so the cell then shows the "File missing" text.
        const auto f = value.isNotEmpty() && juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();

        if (f.existsAsFile())
            return f.getFileName();

        return "< " + TRANS("File missing") + " >";
    }

    if (property == ModelIds::tags)
        return formatTagsForDisplay (value);

    if (property == ModelIds::format && item.hasType (ModelIds::PLUGIN))
        return PluginLibrary::getFormatNameForDisplay (value);

    return value;
}

// Keeps the order of the items but drops those without a usable file, so the result may be shorter
// than the input and its indexes need not match. Presets and plug-ins without an absolute path
// drop out here.
juce::Array<juce::File> SearchPanelModel::getFilesForItems (const juce::Array<juce::ValueTree>& items)
{
    juce::Array<juce::File> files;

    for (auto& item : items)
    {
        const auto path = item[ModelIds::path].toString();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File f (path);

        // The extension tests come first so that only other files have to be examined as audio. A
        // MIDI or edit file is accepted by its extension alone; anything else needs a sample rate
        // above zero.
        if (f.hasFileExtension (midiExtensions) || f.hasFileExtension ("quorvelleedit;qvledit")
             || AudioFile (f).getInfo().sampleRate > 0.0)
            files.add (f);
    }

    return files;
}

// An empty path means "no icon", which paintCell checks for. The shape is returned by value, so
// the caller can scale it without altering the shared graphics.
juce::Path SearchPanelModel::getIconForItem (const juce::ValueTree& item)
{
    auto& graphics = PredefinedGraphics::getInstance();

    if (item.hasType (ModelIds::LOOP))
    {
        const auto path = item[ModelIds::path].toString();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};

        const juce::File f (path);

        if (f.isDirectory())    return graphics.folder;
        if (! f.existsAsFile()) return {};
        return f.hasFileExtension (midiExtensions) ? graphics.notes : graphics.audioWaveform;
    }

    if (item.hasType (ModelIds::PRESET))
    {
        // A preset's icon follows the type of its first child. A preset with no children yields an
        // invalid tree here, matches neither test and gets the rack icon.
        const auto first = item.getChild (0).getType();

        if (first == ModelIds::TRACK)   return graphics.threeBars;
        if (first == ModelIds::CLIP)    return graphics.stackedPages;
        return graphics.rackPlugin;
    }

    if (item.hasType (ModelIds::PLUGIN))
    {
        const auto format = item[ModelIds::format].toString();

        if (format == "AudioUnit")          return graphics.audioUnitPlugin;
        if (format == "VST")                return graphics.vstPlugin;
        if (format == "VST3")               return graphics.vst3Plugin;
        if (format == "QuorvelleInternal")  return graphics.builtInPlugin;
    }

    return {};
}

//==============================================================================
void SearchPanelModel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    int groupIndex = -1, result = -1;

    // placeRow turns a table row into a group index and a result index. A result index below zero
    // marks the group's heading row, which the code below relies on.
    if (! placeRow (row, groupIndex, result))
        return;

    if (result >= 0)
    {
        if (selected)
            fillSelectedRow (g, width, height, schemeColours.mediaListHighlight);

        return;
    }

    static const char* const titles[] = { "Loops", "Presets", "Plugins" };
    const int kind = getGroupKind (groupIndex);
    const auto heading = schemeColours.mediaListHeading;
    // A selected heading is drawn fainter, at 70% of its own alpha: an alpha of 200 becomes 140.
    const auto fill = heading.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (heading.getAlpha() * (selected ? 0.7f : 1.0f))));
    fillSelectedRow (g, width, height, fill);

    // This is the colour the eye gets once the translucent fill lies over the background. The
    // plus/minus box and the choice of black or white text go by it, since the fill alone could be
    // misleadingly light or dark.
    const auto seen = schemeColours.background.isTransparent() ? fill : schemeColours.background.overlaidWith (fill);
    // The box takes a square at the left end and the title starts after it. For a 200 x 20 row, m
    // is 20, the box is 16 x 16 at 2, 2 and the text starts at x = 22 with a width of 176.
    // cellClicked treats about the same square as the toggle.
    const int m = std::min (width, height);

    // The look-and-feel instances are only used if they already exist, so painting never creates
    // them; without them the heading is drawn with no box.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->treeviewLookAndFeel != nullptr)
            instances->treeviewLookAndFeel->drawTreeviewPlusMinusBox (g, juce::Rectangle<float> (2.0f, 2.0f, (float) std::max (0, m - 4), (float) std::max (0, height - 4)),
                                                                      seen, groups[groupIndex]->expanded, false);

    g.setColour ((seen.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0xcc));
    g.setFont (font);
    g.drawText (TRANS(titles[kind]), m + 2, 2, std::max (0, width - m - 4), std::max (0, height - 4), juce::Justification::centredLeft, true);
}

void SearchPanelModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    const auto item = getTreeForRow (row);

    // A row that yields no valid item has no cell content; paintRowBackground draws the headings
    // by itself.
    if (! item.isValid())
        return;

    const auto property = getPropertyForColumn (item.getType(), columnId);
    const auto colour = selected ? getSelectedListRowTextColour() : schemeColours.schemeTextColour;

    if (property == ModelIds::icon)
    {
        auto icon = getIconForItem (item);

        if (icon.isEmpty())
            return;

        const float s = (float) std::max (0, height - 4);
        // Scales the icon into a square as high as the row less 2 pixels at top and bottom,
        // keeping its proportions. The square's side follows the height only, so the column has to
        // be wide enough for it.
        icon.applyTransform (icon.getTransformToScaleToFit ({ 2.0f, 2.0f, s, s }, true));
        g.setColour (colour.withMultipliedAlpha (0.6f));
        g.fillPath (icon);
        return;
    }

    const auto text = getCellText (item, property);

    if (text.isNotEmpty())
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, 2, 2, std::max (0, width - 4), std::max (0, height - 4), juce::Justification::centredLeft, true);
    }
}

// Measures every result in every group, not just the rows on screen, and includes collapsed
// groups. Returning 0 for the icon column tells JUCE's table not to auto-size it.
int SearchPanelModel::getColumnAutoSizeWidth (int columnId)
{
    if (columnId == 1)
        return 0;

    int widest = 0;

    for (auto* group : groups)
    {
        if (group->results.isEmpty())
            continue;

        // The first result's type stands for the whole group, so a group must hold items of one
        // type. The property can still differ between groups, as loops use the path where others
        // use the name.
        const auto property = getPropertyForColumn (group->results.getReference (0).getType(), columnId);

        for (auto& item : group->results)
            widest = std::max (widest, (int) std::ceil (font.getStringWidthFloat (getCellText (item, property))));
    }

    // paintCell insets the text by 2 pixels on each side; the 8 covers that and leaves 4 to spare.
    // A widest text of 92 pixels gives 100.
    return widest + 8;
}

// Sorts within each group, so results never move from one group to another and the groups keep
// their order. Collapsed groups are sorted too.
void SearchPanelModel::sortOrderChanged (int columnId, bool forwards)
{
    const int direction = forwards ? 1 : -1;

    for (int i = groups.size(); --i >= 0;)
    {
        auto* group = groups.getUnchecked (i);

        if (group->results.isEmpty())
            continue;

        const auto type = group->results.getReference (0).getType();
        int column = columnId;

        // Icons have no text to sort by, so a click on that column sorts plug-ins by format and
        // the others by name, which getPropertyForColumn turns into the path for loops.
        if (columnId == 1)
            column = type == ModelIds::PLUGIN ? 3 : 2;

        const auto property = getPropertyForColumn (type, column);

        if (! property.isValid())
            return;

        if (columnId >= 1 && columnId <= 6)
        {
            PropertySorter sorter { property, direction };
            // The true argument asks for a stable sort: items with equal values keep their
            // previous order, so sorting by name and then by category leaves names ordered inside
            // each category.
            group->results.sort (sorter, true);
        }
    }
}

void SearchPanelModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    int groupIndex = -1, result = -1;

    if (! placeRow (row, groupIndex, result))
        return;

    if (result < 0)
    {
        // The row's height serves as the width of the toggle area, matching the square box drawn
        // at the left of the heading. With a height of 20, a click at x = 19 toggles and one at x
        // = 20 does nothing.
        const int rowHeight = e.eventComponent != nullptr ? e.eventComponent->getHeight() : SearchableTaggedTable::rowHeight;

        if (e.x < rowHeight)
        {
            auto* g = groups.getUnchecked (groupIndex);
            g->expanded = ! g->expanded;
            // The flag alone changes nothing on screen; the rows have to be worked out again from
            // it.
            updateResults();
        }

        return;
    }

    if (! e.mods.isPopupMenu())
        return;

    juce::Array<juce::ValueTree> items;

    // Without a component there is no table to ask for its selection, so the menu covers the
    // clicked row only. Otherwise it covers all selected rows, leaving out headings, which have no
    // valid item.
    if (e.eventComponent == nullptr)
    {
        items.add (getTreeForRow (row));
    }
    else if (auto* table = e.eventComponent->findParentComponentOfClass<juce::TableListBox>())
    {
        for (auto& t : getTreesForRows (table->getSelectedRows()))
            if (t.isValid())
                items.add (t);
    }

    showItemMenu (items);
}

void SearchPanelModel::showItemMenu (const juce::Array<juce::ValueTree>& items)
{
    // The first item decides which entries appear. For an empty array, operator[] gives an invalid
    // tree, so neither the file entry nor the preset entries are offered.
    const auto first = items[0];
    const bool isPreset = first.hasType (ModelIds::PRESET);
    const auto path = first[ModelIds::path].toString();
    const bool hasFile = first.hasType (ModelIds::LOOP) && path.isNotEmpty() && juce::File::isAbsolutePath (path)
                          && juce::File (path).exists();

    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Set Tags") + "...", 1, 0, nullptr);

    if (hasFile)
        addItemWithShortcut (m, TRANS("Open the folder containing this file") + "...", 2, 0, nullptr);

    if (isPreset)
    {
        addItemWithShortcut (m, TRANS("Edit Preset"), 3, 0, nullptr);
        addItemWithShortcut (m, items.size() == 1 ? TRANS("Delete Preset") : TRANS("Delete Presets"), 4, 0, nullptr);
        addItemWithShortcut (m, TRANS("Export Preset"), 5, 0, nullptr);
        addItemWithShortcut (m, TRANS("Import Preset"), 6, 0, nullptr);
    }

    // The numbers are the item ids given above and must stay in step with them. Any other result
    // falls through to the default and does nothing.
    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:
        {
            // Handles that share the items' data, so the dialog's changes reach the libraries.
            juce::OwnedArray<juce::ValueTree> edited;

            for (auto& item : items)
                edited.add (new juce::ValueTree (item));

            showTagDialogue (edited);
            break;
        }

        case 2:
            // The folder is opened without a shell (a path must never become a command).
            Launcher::showFolderOf (juce::File (path));
            break;

        case 3:
        {
            juce::SharedResourcePointer<PresetLibrary> library;
            auto preset = first;
            showPresetDetailsDialog (*library, preset);
            break;
        }

        case 4:  deletePresets (items); break;
        case 5:  exportPreset (first); break;

        case 6:
        {
            juce::SharedResourcePointer<PresetLibrary> library;
            importPreset (*library);
            break;
        }

        default: break;
    }
}

void SearchPanelModel::deletePresets (const juce::Array<juce::ValueTree>& items)
{
    // The 123 in the translated sentence is a placeholder for the count, which lets translators
    // put the number where their language needs it. With 5 items it reads "the 5 selected
    // presets".
    const auto message = (items.size() == 1 ? TRANS("Are you sure you want to remove the selected preset from all projects?")
                                            : TRANS("Are you sure you want to remove the 123 selected presets from all projects?")
                                                  .replace ("123", juce::String (items.size())))
                         + " " + TRANS("Note that this is not undoable!");

    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Confirm Preset Deletion?"),
                                          message, TRANS("Delete"), {}))
        return;

    juce::SharedResourcePointer<PresetLibrary> library;

    // Items of other types in the selection are skipped. The null undo manager makes each removal
    // permanent, as the message warns.
    for (auto item : items)
        if (item.hasType (ModelIds::PRESET))
            library->state.removeChild (item, nullptr);

    // The tag list is rebuilt after the loop, once for the whole batch, so that it reflects the
    // presets that remain; the library is then saved.
    library->rebuildTagList();
    library->saveLibrary();
}

// Builds the object that a drop target receives, and its class depends on the first dragged row.
// Loops carry a list of files, while a preset or plug-in drag carries the first item only. A first
// row without an item, such as a heading, gives an empty var.
juce::var SearchPanelModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    const auto items = getTreesForRows (rows);
    const auto first = items[0];

    // The items are fetched before this call, so a listener that changes the selection or the rows
    // doesn't alter what is dragged.
    listeners.call ([&] (Listener& l) { l.searchDragStarted (*this); });

    if (first.hasType (ModelIds::LOOP))
    {
        if (auto* main = dynamic_cast<MainWindow*> (mainWindow.get()))
        {
            auto* tab = main->getContent().getCurrentEditTab();

            if (tab != nullptr && tab->getStripWindow() != nullptr)
            {
                auto& window = *tab->getStripWindow();

                // A selected preview set is deselected before the drag goes on, and this clears
                // the whole selection, not just the preview. Selections without one are left
                // alone.
                if (auto* selection = tab->getSelectionManager())
                    if (! selection->getSelectedObjects().getItemsOfType<FilePreviewSet>().isEmpty())
                        selection->deselectAll();

                SidePanelPanes::stopPreviewsInSidePanels (window);

                // With Shift held, the list takes the files selected in all side panels of this
                // window instead of the dragged rows. This needs a current edit tab with a strip
                // window; otherwise Shift has no effect and the plain list below is built.
                if (juce::ModifierKeys::currentModifiers.isShiftDown())
                {
                    auto* list = new FileDragList();
                    list->placement = 1;

                    for (auto& f : SidePanelPanes::getSelectedFilesInSidePanels (window))
                        list->files.add (f.getFullPathName());

                    return juce::var (list);
                }
            }
        }

        // The list is reference-counted and the returned var holds the reference, so it is deleted
        // when the last var lets go; it must not be deleted by hand. It can be empty if no dragged
        // item has a usable file.
        auto* list = new FileDragList();

        for (auto& f : getFilesForItems (items))
            list->files.add (f.getFullPathName());

        return juce::var (list);
    }

    if (first.hasType (ModelIds::PRESET))
        return juce::var (new ReferenceCountedValueTree (first));

    if (first.hasType (ModelIds::PLUGIN))
        return juce::var (new NewPluginDragSource (first[ModelIds::idString].toString()));

    return {};
}
