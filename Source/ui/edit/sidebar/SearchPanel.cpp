// The "Search" pane of the edit window's side panels.
#include "SearchPanel.h"
#include "SidePanelPanes.h"
#include "../StripWindow.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../PreviewManager.h"
#include "../../mainwindow/MainWindow.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

SearchPanel::SearchPanel (EditViewState& vs, FilePreviewSet& previewSet)
    : viewState (vs),
      model (SearchPanelModel::getSearchDelegate(), juce::Font (14.0f)),
      preview (previewSet)
{
    // An empty LOOP item selects the audio side of the preview, so the area has its content before
    // any row is selected.
    preview.setPreviewItem (juce::ValueTree (ModelIds::LOOP));
    setName ("Search");

    libraryManager->addChangeListener (this);
    tagManager.addChangeListener (this);

    tagComponent = std::make_unique<TagComponent<TagManager>> (tagManager);
    tagComponent->resized();
    addAndMakeVisible (*tagComponent);

    resizer = std::make_unique<Resizer> ([this] (float p)
                                         {
                                             // A drag into the top 5% collapses the tags: 0.03 is
                                             // stored as -1, which resized() takes as hidden,
                                             // while 0.5 stays 0.5 and 1.2 becomes 1.
                                             const float v = p < 0.05f ? -1.0f : juce::jlimit (0.0f, 1.0f, p);

                                             if (v != viewState.searchPanelTagHeight.get())
                                                 viewState.searchPanelTagHeight = v;

                                             resized();
                                         },
                                         [this]
                                         {
                                             const int end = getHeight() - preview.getHeight();
                                             // Never an empty range, because Resizer::mouseDrag
                                             // divides by its length.
                                             return juce::Range<int> (0, end > 0 ? end : 1);
                                         },
                                         true);
    addAndMakeVisible (*resizer);

    model.columns = SearchPanelModel::createColumns();

    // Column 0 is left out of the header. fitNameAndTagsToTable() later indexes model.columns by
    // column id, so the name and tags columns must stay at the positions equal to their ids.
    for (int i = 1; i < model.columns.size(); ++i)
    {
        auto& c = model.columns.getReference (i);
        table.table.getHeader().addColumn (c.name, c.columnId, c.width, 30, -1, c.propertyFlags);
    }

    model.updateResults();
    model.addChangeListener (this);
    model.addListener (this);
    model.mainWindow = nullptr;

    addAndMakeVisible (table);
    table.setModel (&model);
    table.setUpTable();

    // The listener sits on each library's own state object, so it hears changes anywhere below
    // that tree and also the state being pointed at another tree.
    for (auto* library : getLibraries())
        library->state.addListener (this);

    rebuildGroups();
    applyDisabledLibraries();
    addAndMakeVisible (preview);
    // Has to follow applyDisabledLibraries(): it writes the groups' enabled flags back to the view
    // state, and would overwrite the saved choice if the groups did not carry it yet. It also
    // gives the tag manager its libraries.
    storeDisabledLibraries();
    lookAndFeelChanged();
}

// JUCE's listener lists keep plain pointers, so every registration made in the constructor is
// undone here; one left behind would call into a deleted panel.
SearchPanel::~SearchPanel()
{
    for (auto* library : getLibraries())
        library->state.removeListener (this);

    model.removeListener (this);
    model.removeChangeListener (this);
    tagManager.removeChangeListener (this);
    libraryManager->removeChangeListener (this);
    table.setModel (nullptr);
}

juce::Array<TaggedLibrary*> SearchPanel::getLibraries() const
{
    // The position is the kind number: 0 loop, 1 preset, 2 plug-in. The names in rebuildGroups()
    // and showLibraryMenu() rely on the same order.
    return { &libraryManager->loopLibrary.get(), &libraryManager->presetLibrary.get(), &libraryManager->pluginLibrary.get() };
}

// Null for a kind outside 0 to 2, since juce::Array returns a default value for a bad index;
// callers can pass the -1 of a failed lookup.
TaggedLibrary* SearchPanel::getLibraryOfKind (int kind) const
{
    return getLibraries()[kind];
}

//==============================================================================
void SearchPanel::rebuildGroups()
{
    while (! model.groups.isEmpty())
    {
        model.groups.removeLast();
        model.updateResults();
    }

    const auto order = FilePreviewSet::getLibraryOrder();
    static const juce::StringArray kinds { "loop", "preset", "plugin" };

    for (int i = 0; i < 3; ++i)
    {
        // Turns the ordered names into kind numbers: "plugin", "loop", "preset" gives 2, 0, 1. A
        // name that is not found gives -1, hence no library and no group.
        const int kind = kinds.indexOf (order[i]);

        if (auto* library = getLibraryOfKind (kind))
        {
            if (library->state.isValid())
            {
                model.groups.add (new SearchableTableModel::Group (library->state));
                model.updateResults();
            }
        }
    }

    // The groups are new objects, so the switched-off kinds are read back from the view state; a
    // rebuild then keeps the user's choice.
    applyDisabledLibraries();
}

void SearchPanel::applyDisabledLibraries()
{
    // Splits at spaces, the reverse of the join in storeDisabledLibraries(), so a kind name must
    // not contain a space.
    const auto disabled = juce::StringArray::fromTokens (viewState.disabledSearchLibraries.get(), false);

    for (auto* g : model.groups)
    {
        const bool enabled = ! disabled.contains (SearchPanelModel::getLibraryKindName (g->tree));

        if (g->enabled != enabled)
        {
            g->enabled = enabled;
            model.updateResults();
        }
    }
}

// Passes the enabled groups' libraries to the tag manager and saves the disabled kinds. Code that
// changes a group's enabled flag on the user's behalf calls this afterwards, or the tags and the
// saved choice would lag behind the results.
void SearchPanel::storeDisabledLibraries()
{
    juce::Array<TaggedLibrary*> libraries;
    juce::StringArray off;

    for (int i = 0; i < model.groups.size(); ++i)
    {
        auto* g = model.groups.getUnchecked (i);

        if (g->enabled)
            libraries.add (getLibraryOfKind (SearchPanelModel::getKindOfTreeType (g->tree.getType())));
    }

    // Runs backwards, so the names are saved in reverse group order: with loop and preset off, in
    // that group order, the text is "preset loop". The comparison below is on the text, so the
    // same names in another order count as a change.
    for (int i = model.groups.size(); --i >= 0;)
        if (! model.groups.getUnchecked (i)->enabled)
            off.add (SearchPanelModel::getLibraryKindName (model.groups.getUnchecked (i)->tree));

    tagManager.setLibraries (libraries);

    const auto joined = off.joinIntoString (" ");

    if (joined != viewState.disabledSearchLibraries.get())
        viewState.disabledSearchLibraries = joined;
}

// Enabling a kind also expands its group, so its rows are not left folded away. When no group has
// this kind, only the tag clearing and the store take effect.
void SearchPanel::setSearchKind (int kind, bool enable, bool clearRequiredTags)
{
    SearchableTableModel::Group* group = nullptr;

    for (auto* g : model.groups)
        if (SearchPanelModel::getKindOfTreeType (g->tree.getType()) == kind)
            group = g;

    if (group != nullptr)
    {
        if (group->enabled != enable)
        {
            group->enabled = enable;
            model.updateResults();
        }

        if (enable && ! group->expanded)
        {
            group->expanded = true;
            model.updateResults();
        }
    }

    if (clearRequiredTags && ! model.requiredTags.isEmpty())
    {
        model.requiredTags.clear();
        model.updateResults();
    }

    storeDisabledLibraries();
}

void SearchPanel::setSearchText (const juce::String& text)
{
    // The text is set without a change message, so the search is started by the direct call on the
    // next line.
    table.searchBox.editor.setText (text, false);
    table.searchBox.searchTextChanged (text);
}

void SearchPanel::showLibraryMenu (juce::Button& button)
{
    juce::PopupMenu m;

    for (int i = 0; i < model.groups.size(); ++i)
    {
        static const char* const names[] = { "Loop", "Preset", "Plugin" };
        const int kind = std::max (0, SearchPanelModel::getKindOfTreeType (model.groups.getUnchecked (i)->tree.getType()));
        // Item ids start at 1 because a dismissed menu returns 0; libraryMenuItemChosen() then
        // looks up index -1, gets null and does nothing.
        m.addItem (i + 1, TRANS(names[kind]), true, model.groups.getUnchecked (i)->enabled);
    }

    const int result = UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (&button));
    libraryMenuItemChosen (result, juce::ModifierKeys::currentModifiers.isCommandDown());
}

void SearchPanel::libraryMenuItemChosen (int itemId, bool commandHeld)
{
    auto* chosen = model.groups[itemId - 1];

    if (chosen == nullptr)
        return;

    // With command held the chosen kind becomes the only enabled one: choosing Preset while Loop
    // and Plugin are on leaves just Preset. Otherwise the choice flips that kind alone, and all of
    // them may end up off.
    if (commandHeld)
    {
        for (auto* g : model.groups)
        {
            if (g->enabled != (g == chosen))
            {
                g->enabled = (g == chosen);
                model.updateResults();
            }
        }
    }
    else
    {
        chosen->enabled = ! chosen->enabled;
        model.updateResults();
    }

    storeDisabledLibraries();
    table.asyncCaller.triggerFunction (0);
}

//==============================================================================
void SearchPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One callback serves three broadcasters, told apart by address.
    if (source == &tagManager)
    {
        if (tagManager.tagsDirty)
        {
            tagComponent->sourceChanged();
            resized();
            tagComponent->repaint();
        }

        tagManager.updateTags();

        // The tag selection flows from the tag manager into the model, and the results are
        // recomputed only when it differs.
        if (model.requiredTags != tagManager.selectedTags)
        {
            model.requiredTags = tagManager.selectedTags;
            model.updateResults();
        }

        table.refreshTable();
    }
    else if (source == &model)
    {
        table.refreshTable();
    }
    else if (source == &libraryManager.get())
    {
        rebuildGroups();
    }
}

void SearchPanel::searchSelectionChanged (SearchableTableModel& m, int lastRowSelected)
{
    if (&m == &model)
        preview.setPreviewItem (model.getTreeForRow (lastRowSelected));
}

void SearchPanel::searchDragStarted (SearchableTableModel&)
{
    // Null when the panel is not inside a StripWindow; the drag then starts without stopping any
    // preview.
    if (auto* window = findParentComponentOfClass<StripWindow>())
        SidePanelPanes::stopPreviewsInSidePanels (*window);
}

// These three also fire for changes deep inside a library, possibly many in a row, so they only
// trigger the table's async caller and leave the groups alone.
void SearchPanel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)    { table.asyncCaller.triggerFunction (0); }
void SearchPanel::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)                { table.asyncCaller.triggerFunction (0); }
void SearchPanel::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)         { table.asyncCaller.triggerFunction (0); }

// Called when a library's state is made to refer to a different tree. The group still holds the
// old tree, so it is replaced by a new one of the same type.
void SearchPanel::valueTreeRedirected (juce::ValueTree& tree)
{
    bool isLibraryTree = false;

    for (auto* library : getLibraries())
        if (library->state == tree)
            isLibraryTree = true;

    if (! isLibraryTree)
        return;

    // Backwards, so that removing a group does not shift those still to be checked.
    for (int i = model.groups.size(); --i >= 0;)
    {
        if (model.groups.getUnchecked (i)->tree.getType() == tree.getType())
        {
            model.groups.remove (i);
            model.updateResults();
        }
    }

    const int position = FilePreviewSet::getLibraryOrder().indexOf (SearchPanelModel::getLibraryKindName (tree));
    // Keeps the configured order as far as the present groups allow: position 2 with only one
    // group left becomes index 1, and a name missing from the order goes last.
    const int index = position < 0 ? model.groups.size() : std::min (position, model.groups.size());
    model.groups.insert (index, new SearchableTableModel::Group (tree));
    model.updateResults();
}

//==============================================================================
void SearchPanel::stopPreview()
{
    // Null while a preset or plug-in is shown, as the preview holds only one side at a time.
    if (auto* audio = preview.audioPreview.get())
        audio->player->stop();
}

juce::Array<juce::File> SearchPanel::getSelectedFiles()
{
    return SearchPanelModel::getFilesForItems (model.getTreesForRows (table.table.getSelectedRows()));
}

void SearchPanel::setSidePanelIndex (int index)
{
    preview.sidePanelIndex = index;
}

void SearchPanel::visibilityChanged()
{
    parentHierarchyChanged();
}

void SearchPanel::parentHierarchyChanged()
{
    // Looked up on each change of parent, since the panel has no window yet when it is
    // constructed.
    model.mainWindow = MainWindow::findFor (this);

    // False as well when a parent is hidden or the panel has left its window, so a loop does not
    // play on out of sight.
    if (! isShowing())
        stopPreview();
}

void SearchPanel::lookAndFeelChanged()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    model.font = juce::Font ((instances != nullptr && instances->isUsingDefaultTypeface()) ? 16.8f : 14.0f);
    table.repaint();
}

float SearchPanel::getTagHeight() const
{
    return viewState.searchPanelTagHeight.get();
}

void SearchPanel::resized()
{
    // For a 300 by 400 panel with a tag share of 0.5, w is 288 and h is 388. The preview takes 34
    // at y 360, leaving r at 354; the tags get 175 from y 6, the resizer 4 at y 183, and the table
    // 169 from y 187, ending 4 above the preview.
    const int w = std::max (0, getWidth() - 12), h = std::max (0, getHeight() - 12);
    const int p = std::min (h, 34);
    preview.setBounds (6, h + 6 - p, w, p);

    const float share = getTagHeight();
    tagComponent->setVisible (share > 0.0f);

    int r = h - p, y = 6;

    if (share > 0.0f)
    {
        // The stored share may be anything up to 1, but the layout holds it between 0.1 and 0.8 so
        // that neither the tags nor the table is squeezed out.
        const int t = std::min (r, (int) (juce::jlimit (0.1f, 0.8f, share) * r));
        tagComponent->setBounds (6, 6, w, std::max (0, t - 2));
        r -= t;
        y = t + 6;
    }

    const int b = std::min (r, 4);
    resizer->setBounds (6, y, w, b);
    table.setBounds (6, y + b, w, std::max (0, r - b - 4));
    // Comes after table.setBounds() because it reads the table's new width.
    fitNameAndTagsToTable();
}

void SearchPanel::fitNameAndTagsToTable()
{
    // A side panel is often narrower than the name column and the tags column side by
    // side: then the two share what the table shows (at most their first widths), so the
    // tags are not pushed out of sight. Only a change of the table's width does this, so
    // a column the user sizes keeps its width until then.
    const int width = table.table.getWidth();

    if (width == fittedTableWidth || width <= 0)
        return;

    fittedTableWidth = width;
    auto& header = table.table.getHeader();
    constexpr int iconColumn = 1, nameColumn = 2, tagsColumn = 4;
    const int room = width - table.table.getViewport()->getScrollBarThickness()
                       - (header.isColumnVisible (iconColumn) ? header.getColumnWidth (iconColumn) : 0);

    // Zero when both columns are hidden, but the division below runs only for a visible column.
    const int shown = (header.isColumnVisible (nameColumn) ? 1 : 0) + (header.isColumnVisible (tagsColumn) ? 1 : 0);

    // With 200 of room and both columns visible each may take 100: a first width of 250 becomes
    // 100, one of 80 stays 80. The inner maximum keeps the upper limit from falling below the
    // lower limit of 30.
    for (auto id : { nameColumn, tagsColumn })
        if (header.isColumnVisible (id))
            header.setColumnWidth (id, juce::jlimit (30, std::max (30, model.columns[id].width), room / shown));
}

//==============================================================================
SearchPanel::Resizer::Resizer (std::function<void (float)> changed, std::function<juce::Range<int>()> range, bool top)
    : positionChanged (std::move (changed)), getRange (std::move (range)), fromTop (top)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Needed because paint() draws the bar only under the mouse or during a drag.
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);
}

void SearchPanel::Resizer::mouseDown (const juce::MouseEvent&)
{
    // The bar moves while it is dragged, and the drag distance is the total since the press, so it
    // must be added to the starting position and not to the current one.
    dragStartY = getY();
}

void SearchPanel::Resizer::mouseDrag (const juce::MouseEvent& e)
{
    const auto range = getRange();
    // In a range of 0 to 360, a bar pressed at 183 and dragged up 30 gives 153 / 360, or 0.425.
    // The result can fall outside 0 to 1; the panel's callback does the limiting.
    float p = (float) (dragStartY + e.getDistanceFromDragStartY() - range.getStart()) / (float) (range.getEnd() - range.getStart());

    if (! fromTop)
        p = 1.0f - p;

    positionChanged (p);
}

void SearchPanel::Resizer::paint (juce::Graphics& g)
{
    if (! (isMouseOverOrDragging()))
        return;

    // Unclipped: only its own area is filled, never what its parent repaints around it.
    g.setColour (schemeColours.containerBackground.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white);
    g.fillRect (getLocalBounds());
}
