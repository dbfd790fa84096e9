// The media list of the Projects tab: its trees, folders, items, cells, sorting,
// selection and the row components of the detailed panels.
#include "MediaListComponent.h"
#include "AudioFileThumbnailPlayer.h"
#include "MediaPreviewComponent.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../PredefinedGraphics.h"
#include "../../widgets/StandardButton.h"
#include "../../widgets/MenuHelpers.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../../commands/QuorvelleCommandManager.h"
#include "../ExportDialogue.h"
#include "../../../misc/Launcher.h"
#include "../../../import/DroppedFileImport.h"
#include "../../../import/Import.h"
#include "../../../online/CloudBounce.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Gives null when the component's look-and-feel does not implement these drawing methods, so
    // callers need a fallback: paint fills with a plain colour, and the exported row uses a shade
    // from the scheme.
    QuorvelleLookAndFeelMethods* getMethods (juce::Component& c)
    {
        return dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel());
    }

    /** The list's text colour: the scheme's text colour, which reads on the list's
        background in the dark and the light schemes alike.
    */
    juce::Colour getListTextColour()          { return schemeColours.schemeTextColour; }

    /** The fill of a selected media row. */
    juce::Colour getSelectedRowColour()       { return schemeColours.glow.withMultipliedAlpha (0.45f); }

    /** Text over a selected row. */
    juce::Colour getSelectedTextColour()      { return schemeColours.containerBackground.overlaidWith (getSelectedRowColour())
                                                       .contrasting (1.0f).withAlpha (0.9f); }

    juce::Colour overlaid (juce::Colour base, juce::Colour top)
    {
        // Over a fully transparent base the top colour is returned as it is, with its own alpha.
        // Otherwise the result is the blend that the user sees, which the callers need for picking
        // a contrasting text colour.
        return base.isTransparent() ? top : base.overlaidWith (top);
    }

    juce::String leadingDescription (const ProjectItem& item)
    {
        // The list shows and sorts by the part of a description before the first "|". "Take 3|abc"
        // gives "Take 3", and a description without a "|" comes back whole.
        return item.getDescription().upToFirstOccurrenceOf ("|", false, false);
    }

    const juce::Path* getIconFor (const juce::String& type)
    {
        // The paths belong to the shared graphics instance, so callers must not delete them. Any
        // other type, including the empty one of a missing item, has no icon.
        auto& graphics = PredefinedGraphics::getInstance();

        if (type == "edit")                     return &graphics.stackedPages;
        if (type == "wave" || type == "video")  return &graphics.audioWaveform;
        if (type == "midi")                     return &graphics.notes;
        return nullptr;
    }

    void deselectAllUnder (juce::TreeViewItem& item)
    {
        // Each row that changes sends its notification and so enters itemSelectionChanged. The
        // caller must have set the list's busy flag, or those rows would in turn clear the
        // selection of the other panels.
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            auto* sub = item.getSubItem (i);
            sub->setSelected (false, false, juce::sendNotification);
            deselectAllUnder (*sub);
        }
    }

    int getViewFlagsFromSettings (juce::BigInteger& flags)
    {
        // The flags are stored as binary text whose rightmost digit is bit 0: edits, then assets,
        // then exports. "110" therefore hides the edits and shows the other two. The view mode is
        // the return value, 0 for the single list and 1 for the detailed panels.
        flags.parseString (UserSettings::getInstance().getString ("projectTabFlags", "111"), 2);
        return UserSettings::getInstance().getBool ("singleListProjects", false) ? 0 : 1;
    }
}

//==============================================================================
TreeViewWhichIgnoresFileDrag::TreeViewWhichIgnoresFileDrag()
{
    // Where no set of look-and-feels exists, the tree simply keeps the one it inherits.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->treeviewLookAndFeel != nullptr)
            setLookAndFeel (instances->treeviewLookAndFeel);
}

//==============================================================================
MediaListComponent::MediaListComponent (SelectionManager& sm)
    : viewOptionsButton (std::make_unique<StandardButton> (TRANS("View Options") + "<p>", 3, juce::String())),
      selectionManager (sm)
{
    // Read first, because detailedView decides which trees getCurrentTrees returns and panelFlags
    // which panels show; the code below relies on both.
    detailedView = getViewFlagsFromSettings (panelFlags) != 0;

    setOpaque (true);
    addAndMakeVisible (*viewOptionsButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (countLabel);
    countLabel.setJustificationType (juce::Justification::centredRight);
    viewOptionsButton->addListener (this);

    header.addColumn (TRANS("Type"), typeColumn, 80, 80, 80, 17);
    header.addColumn (TRANS("Name"), nameColumn, 200, 100, 700, 63);
    header.addColumn (TRANS("Description"), descriptionColumn, 200, 150, 900, 31);
    header.addColumn (TRANS("Project"), projectColumn, 90, 80, 300, 31);
    header.addColumn (TRANS("Created"), createdColumn, 120, 100, 300, 31);
    header.addColumn (TRANS("Modified"), modifiedColumn, 120, 100, 300, 31);
    header.addColumn (TRANS("Size"), sizeColumn, 120, 100, 200, 31);
    header.addColumn (TRANS("Length"), lengthColumn, 120, 100, 200, 31);

    // A saved layout is matched to the columns by their ids, so it can be restored only after the
    // columns have been added, and changing an id would detach it from layouts already saved.
    const auto layout = GlobalFunctions::getProperty ("projectListColumns", juce::String()).toString();

    if (layout.isNotEmpty())
        header.restoreFromString (layout);

    header.addListener (this);
    addAndMakeVisible (header);

    for (auto* tree : { &singleList, &editsPanel, &assetsPanel, &exportsPanel })
    {
        // The tree's own selection fill is made transparent, because the rows paint their
        // selection themselves.
        tree->setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour());
        addAndMakeVisible (*tree);
        tree->setMultiSelectEnabled (true);
        tree->setIndentSize (16);
        // Only the folders and what is in them are shown; the root is just their container.
        tree->setRootItemVisible (false);
        tree->getViewport()->setScrollBarThickness (10);
    }

    // A root made with no categories serves the single list and shows all six. The three detailed
    // roots share out the same six between them, so every category has a folder in either view.
    singleRoot  = std::make_unique<RootItem> (*this, juce::Array<int>());
    editsRoot   = std::make_unique<RootItem> (*this, juce::Array<int> { edits });
    assetsRoot  = std::make_unique<RootItem> (*this, juce::Array<int> { recorded, imported, rendered, movies });
    exportsRoot = std::make_unique<RootItem> (*this, juce::Array<int> { exported });

    singleList.setRootItem (singleRoot.get());
    editsPanel.setRootItem (editsRoot.get());
    assetsPanel.setRootItem (assetsRoot.get());
    exportsPanel.setRootItem (exportsRoot.get());

    // Creates the folders, so that adding a project's items finds somewhere to put them.
    for (auto* root : { singleRoot.get(), editsRoot.get(), assetsRoot.get(), exportsRoot.get() })
        root->rebuild();

    // Runs after the roots are in place, since it rebuilds the current trees. It passes false
    // because starting up is no reason to drop what is selected elsewhere.
    applyViewOptions (false);
    startTimer (300);
    lookAndFeelChanged();
}

MediaListComponent::~MediaListComponent()
{
    // The listener goes first, and the layout is then saved under the same key that the
    // constructor restores it from.
    header.removeListener (this);
    GlobalFunctions::setProperty ("projectListColumns", header.toString());
    // Removes this list from the project's listeners; the project may live on after it.
    setShownProject (nullptr);

    // The trees hold plain pointers to the roots, so they must let go before the roots are
    // destroyed.
    for (auto* tree : { &singleList, &editsPanel, &assetsPanel, &exportsPanel })
        tree->setRootItem (nullptr);

    singleRoot.reset();
    editsRoot.reset();
    assetsRoot.reset();
    exportsRoot.reset();
}

juce::Button& MediaListComponent::getViewOptionsButton() noexcept
{
    return *viewOptionsButton;
}

juce::Array<juce::TreeView*> MediaListComponent::getCurrentTrees() const
{
    auto* self = const_cast<MediaListComponent*> (this);

    // In the detailed view all three panels are returned, even those hidden by their flag. Their
    // rows are still filled and counted, and code that is about visible panels, such as paint, has
    // to test isVisible itself.
    if (detailedView)
        return { &self->editsPanel, &self->assetsPanel, &self->exportsPanel };

    return { &self->singleList };
}

MediaListComponent::RootItem* MediaListComponent::getRootOf (juce::TreeView& tree) const
{
    return dynamic_cast<RootItem*> (tree.getRootItem());
}

void MediaListComponent::setShownProject (Project::Ptr p)
{
    // Returning early for the same project avoids a second registration. Otherwise the old project
    // is left before the pointer is replaced, because replacing it may release the last reference.
    if (p == shownProject)
        return;

    if (shownProject != nullptr)
        shownProject->removeSelectableListener (this);

    shownProject = p;

    if (shownProject != nullptr)
        shownProject->addSelectableListener (this);
}

//==============================================================================
juce::String MediaListComponent::getCategoryHeading (int category)
{
    switch (category)
    {
        case edits:     return TRANS("Edits");
        case recorded:  return TRANS("Recorded Audio");
        case exported:  return TRANS("Exported Audio/MIDI");
        case imported:  return TRANS("Imported Audio/MIDI");
        case rendered:  return TRANS("Rendered Audio/MIDI");
        case movies:    return TRANS("Movies");
        default:        return {};
    }
}

juce::String MediaListComponent::getItemCountText (int n)
{
    if (n == 1)
        return TRANS("1 item").replace ("1", "1");

    // The 123 stands for the number inside the translated phrase, so a translation can place it
    // where its grammar wants it: 7 gives "7 items".
    return TRANS("123 items").replace ("123", juce::String (n));
}

int MediaListComponent::countItems() const
{
    int n = 0;

    // Rows lie two levels down, below a root and its folders, so summing the folders' children
    // leaves the folders themselves out of the count.
    for (auto* tree : getCurrentTrees())
        if (auto* root = tree->getRootItem())
            for (int i = 0; i < root->getNumSubItems(); ++i)
                n += root->getSubItem (i)->getNumSubItems();

    return n;
}

void MediaListComponent::rebuildFolder()
{
    // Rebuilding deletes every folder and row of the current trees, so pointers to them are
    // invalid afterwards. The trees of the other view are left alone; switching views goes through
    // showProject, which rebuilds them then.
    for (auto* tree : getCurrentTrees())
        if (auto* root = getRootOf (*tree))
            root->rebuild();

    titleLabel.setText ({}, juce::dontSendNotification);
    countLabel.setText (getItemCountText (countItems()), juce::dontSendNotification);
    // Also forgets the project. A caller that wants to go on showing it must hold its own
    // reference, as showProject does through its by-value parameter.
    setShownProject (nullptr);

    if (auto* top = getTopLevelComponent())
        top->resized();

    repaint();
}

void MediaListComponent::showProject (Project::Ptr p)
{
    // Callers may pass shownProject itself: p is a copy, so the project survives being forgotten
    // here. With a null p the list simply stays empty.
    rebuildFolder();
    titleLabel.setText ({}, juce::dontSendNotification);
    countLabel.setText (getItemCountText (countItems()), juce::dontSendNotification);

    if (p != nullptr)
    {
        juce::Array<ProjectItemID> ids;
        p->getAllProjectItemIDs (ids);
        const auto title = TRANS("All items in project") + ": " + p->getProjectProperty ("name").quoted ('\'');
        addItemsForProject (ids, title, p);
        // Set after addItemsForProject, which clears titleIsWholeProject. The recorded ids and
        // categories let selectableObjectChanged tell a change of content from a mere change of an
        // item's details.
        shownItems = getItemsAndCategories (*p);
        titleIsWholeProject = true;
    }
}

void MediaListComponent::addItemsForProject (const juce::Array<ProjectItemID>& ids, const juce::String& title, Project::Ptr p)
{
    // Adds to whatever rows the trees already have, so a caller that wants a fresh list must
    // rebuild first. The whole-project flag is dropped, since the ids may be just a selection of
    // the project's items.
    setShownProject (p);
    titleIsWholeProject = false;

    // Takes the header's sort column and direction once, so all the rows of this call are placed
    // by the same rule.
    const MediaItemSorter sorter (header);
    const auto trees = getCurrentTrees();

    for (auto id : ids)
    {
        auto item = std::make_unique<MediaItem> (id, *this, detailedView);
        // The file facts must be read before the row is inserted, because sorting by date or size
        // compares the values stored in the row.
        item->refreshFileInfo();

        // An id that no longer leads to an item is passed over, and its row is deleted with the
        // unique_ptr.
        if (item->projectItem == nullptr)
            continue;

        const int category = item->projectItem->getCategory();

        for (auto* tree : trees)
        {
            auto* root = getRootOf (*tree);

            if (root == nullptr || ! root->accepts (category))
                continue;

            auto* folder = root->getFolderFor (category);

            // A category without a folder of its own falls back to the root's second folder, which
            // is the recorded audio in the single list. A root with one folder has no second one,
            // and the null is caught below.
            if (folder == nullptr)
                folder = dynamic_cast<FolderItem*> (root->getSubItem (1));

            if (folder == nullptr)
                break;

            // Rows already in the folder take part in the sorted insertion, so facts older than
            // two minutes are read again first. Folders refreshed more recently are left as they
            // are, which saves reading the files once for each added item.
            if (folder->lastRefreshTime + 120000 < juce::Time::currentTimeMillis())
                folder->refreshItems();

            // The folder takes ownership here. The break that follows matters, because the item
            // pointer is now empty and must not be offered to another tree.
            folder->addSubItemSorted (sorter, item.release());
            break;
        }
    }

    titleLabel.setText (title, juce::dontSendNotification);
    countLabel.setText (getItemCountText (countItems()), juce::dontSendNotification);
    // Cancels a pending push of the selection, as it was meant for the rows before this change.
    // Callers that want a push start the timer again afterwards.
    stopTimer();
}

void MediaListComponent::forEachMediaItem (const std::function<void (MediaItem&)>& fn)
{
    // Walks the live trees by index, so the function passed in may change a row's state but must
    // not add or remove rows.
    for (auto* tree : getCurrentTrees())
        if (auto* root = tree->getRootItem())
            for (int f = 0; f < root->getNumSubItems(); ++f)
                if (auto* folder = root->getSubItem (f))
                    for (int i = 0; i < folder->getNumSubItems(); ++i)
                        if (auto* m = dynamic_cast<MediaItem*> (folder->getSubItem (i)))
                            fn (*m);
}

void MediaListComponent::selectItem (ProjectItemID id)
{
    // The rows' own selection handling would clear the other panels; the rows chosen
    // here are added to what is selected.
    const juce::ScopedValueSetter<bool> holdPanels (busy, true);

    forEachMediaItem ([id] (MediaItem& m)
    {
        if (m.itemID == id)
            m.setSelected (true, false, juce::sendNotification);
    });

    // The selection reaches the selection manager only through this timer; because the busy flag
    // was set, the rows did not start it themselves.
    startTimer (50);
}

void MediaListComponent::selectAll()
{
    grabKeyboardFocus();
    // Without the flag, each row selected in one panel would clear the rows just selected in the
    // others.
    const juce::ScopedValueSetter<bool> holdPanels (busy, true);

    forEachMediaItem ([] (MediaItem& m) { m.setSelected (true, false, juce::sendNotification); });

    startTimer (50);
}

void MediaListComponent::addDroppedFilesToProject (const juce::Array<juce::File>& files)
{
    if (shownProject == nullptr)
    {
        showBubbleMessageError (TRANS("Before drag-and-dropping audio files, select a project to which they should be added."));
        return;
    }

    // A reference of its own keeps the project alive, and lets the code below notice if the list
    // shows a different project by the time the import is done.
    auto project = shownProject;
    juce::Array<juce::File> usable;

    for (auto& f : files)
    {
        // An unusable file is reported on its own and does not keep the rest from being imported.
        if (const auto problem = DroppedFileImport::findProblem (f); problem.isNotEmpty())
            DroppedFileImport::reportProblem (f, problem);
        else
            usable.add (f);
    }

    // Each file from outside the project brings the question whether to copy it in.
    Import::ResultList items;
    Import::importFiles (*project, usable, items, false);

    if (items.isEmpty())
        return;

    // The project's notice of its new items comes later: the list takes them in now, so
    // that the first of them can be selected.
    if (project == shownProject)
        showProject (project);

    // Must follow showProject: selecting first would mark a row that the rebuild then deletes, and
    // the rebuild also stops the timer that passes the selection on.
    selectItem (items.getFirst()->getID());
}

void MediaListComponent::pasteFromClipboard()
{
    if (shownProject == nullptr)
    {
        showBubbleMessageError (TRANS("You need to view a project's contents to be able to paste things into it"));
        return;
    }

    auto project = shownProject;
    auto& entries = Clipboard::getInstance()->getItems();

    // Only clips inside a clip set are pasted, and what is added is the media item behind each
    // clip, not the clip itself. Other entries of the clipboard are skipped.
    for (int e = entries.size(); --e >= 0;)
    {
        auto* entry = entries[e];

        if (! entry->getTagName().equalsIgnoreCase ("CLIPSET"))
            continue;

        for (auto* clip : entry->getChildIterator())
        {
            if (! clip->getTagName().equalsIgnoreCase ("CLIP"))
                continue;

            // The clip's source is looked up among all known projects, so it may come from another
            // project than the one shown. A clip whose source cannot be found adds nothing.
            auto source = ProjectManager::getInstance()->getProjectItem (ProjectItemID::fromString (clip->getStringAttribute ("source")));

            if (source == nullptr)
                continue;

            // The new item is created with the short part of the description and then given the
            // whole text, so the part after the "|" is carried over as well.
            const auto description = source->getDescription();

            if (auto made = project->createNewItem (source->getSourceFile(), source->getType(), source->getName(),
                                                    description.upToFirstOccurrenceOf ("|", false, false),
                                                    source->getCategory(), true))
            {
                made->setName (source->getName(), 2);
                made->setDescription (description);
            }
        }
    }
}

//==============================================================================
void MediaListComponent::copySelectionToClipboard()
{
    CRASH_TRACER;
    SelectableClass::CopyParams params;
    juce::ReferenceCountedArray<ProjectItem> items;   // held while the class copies them

    // Items are looked up by id, and an item met twice is added once. Hidden panels of the
    // detailed view are searched too.
    for (auto* tree : getCurrentTrees())
        for (int i = 0; i < tree->getNumSelectedItems(); ++i)
            if (auto* m = dynamic_cast<MediaItem*> (tree->getSelectedItem (i)); m != nullptr && m->itemID.isValid())
                if (auto item = ProjectManager::getInstance()->getProjectItem (m->itemID))
                    if (items.addIfNotAlreadyThere (item.get()))
                        params.items.add (item.get());

    if (items.isEmpty())
        return;

    // The class of the first item writes the clipboard entries for the whole selection.
    if (auto* c = SelectableClass::findClassFor (items.getFirst().get()))
        c->addClipboardEntriesFor (params);

    if (params.list.isEmpty())
        return;

    auto* clipboard = Clipboard::getInstance();
    const auto tag = params.list.getFirst()->getTagName();
    // Entries of other kinds are collected first and discarded in a second loop, because
    // discarding changes the very list being walked. Entries with the same tag stay, and the new
    // ones are added to them; a caller that wants only the selection clears the clipboard
    // beforehand, as droppedOntoEditTab does.
    juce::Array<const juce::XmlElement*> otherKinds;

    for (auto* entry : clipboard->getItems())
        if (! entry->getTagName().equalsIgnoreCase (tag))
            otherKinds.add (entry);

    for (auto* entry : otherKinds)
        clipboard->discard (*entry);

    for (auto* entry : params.list)
        clipboard->addItem (*entry);
}

void MediaListComponent::droppedOntoEditTab (MainWindow& window)
{
    CRASH_TRACER;
    auto& content = window.getContent();
    content.showTabForEdit();

    // Checked before the clipboard is touched, so a drop with no edit open leaves its contents as
    // they were.
    if (content.getCurrentEdit() == nullptr)
        return;

    auto* clipboard = Clipboard::getInstance();
    // The clipboard serves as the carrier for the drop. It is emptied first so that the paste
    // brings in the selection alone, and emptied again so that the dropped items do not linger for
    // a later paste.
    clipboard->clear();
    copySelectionToClipboard();
    TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Paste"));
    clipboard->clear();
}

void MediaListComponent::buttonClicked (juce::Button* b)
{
    if (b == viewOptionsButton.get())
        showViewOptions();
}

void MediaListComponent::showViewOptions()
{
    juce::PopupMenu m;
    // The ids 241 to 245 are what applyViewOptionsMenuResult acts on, so both must change
    // together. The three panel entries are disabled in the single list, where the flags have no
    // effect.
    addItemWithShortcut (m, TRANS("View as a single list"), 241, 0, nullptr, true, {}, ! detailedView);
    addItemWithShortcut (m, TRANS("View detailed panels"), 242, 0, nullptr, true, {}, detailedView);
    m.addSeparator();
    addItemWithShortcut (m, TRANS("Show Edits"), 243, 0, nullptr, detailedView, {}, panelFlags[0]);
    addItemWithShortcut (m, TRANS("Show Assets"), 244, 0, nullptr, detailedView, {}, panelFlags[1]);
    addItemWithShortcut (m, TRANS("Show Exports"), 245, 0, nullptr, detailedView, {}, panelFlags[2]);

    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int r) { applyViewOptionsMenuResult (r); });
}

void MediaListComponent::applyViewOptionsMenuResult (int r)
{
    // The ids 243, 244 and 245 map to bits 0, 1 and 2, and choosing one flips it: 244 toggles bit
    // 1, the assets. Any other result, such as 0, changes no setting.
    if (r >= 243 && r <= 245)
        panelFlags.setBit (r - 243, ! panelFlags[r - 243]);
    else if (r == 242)
        detailedView = true;
    else if (r == 241)
        detailedView = false;

    // At least one panel always remains: switching off the last one brings the edits back.
    if (panelFlags.countNumberOfSetBits() == 0)
        panelFlags.setBit (0);

    // Written in the form getViewFlagsFromSettings reads. Leading zeros are not kept, so with the
    // exports hidden the text is "11" and bit 2 reads back as off.
    UserSettings::getInstance().setString ("projectTabFlags", panelFlags.toString (2));
    UserSettings::getInstance().setString ("singleListProjects", detailedView ? "0" : "1");

    // Only a choice of view clears the selection; showing or hiding a panel leaves it.
    applyViewOptions (r == 241 || r == 242);
}

void MediaListComponent::applyViewOptions (bool clearSelection)
{
    singleList.setVisible (! detailedView);
    editsPanel.setVisible (detailedView && panelFlags[0]);
    assetsPanel.setVisible (detailedView && panelFlags[1]);
    exportsPanel.setVisible (detailedView && panelFlags[2]);

    // Comes before the rebuild below, which replaces the rows of the view now chosen.
    if (clearSelection)
        selectionManager.deselectAll();

    // The rows must be made anew, because each remembers whether it was built for the detailed
    // view, and its height and component depend on that.
    showProject (shownProject);
    resized();
    repaint();
}

//==============================================================================
void MediaListComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // Everything lies inside a 4 pixel margin. At 1000 by 600, a is 992, d is 592, the title line
    // e is 24 high, b reserves 100 for the button and c reserves 150 for the count, which leaves
    // 742 for the title. The minima and maxima shrink these to zero in a tiny window and never
    // below it.
    const int a = std::max (0, W - 8), d = std::max (0, H - 8);
    const int e = std::min (d, 24), b = std::min (a, 100);
    const int r = a - b, c = std::min (r, 150);

    viewOptionsButton->setBounds (r + 10, 6, std::max (0, b - 8), std::max (0, e - 4));
    countLabel.setBounds (r - c + 4, 4, c, e);
    titleLabel.setBounds (4, 4, std::max (0, r - c), e);

    const int f = std::max (0, a - 16);
    const int g = std::min (d - e, 16);
    header.setBounds (45, e + 4, std::max (0, f - 33), std::max (0, g));

    const int t = e + g + 12;
    // In the same 1000 by 600 example the header is 16 high, so the lists start at t = 24 + 16 +
    // 12 = 52 and are 592 - 56 = 536 high.
    const int h = std::max (0, d - (e + g + 16));

    if (! detailedView)
    {
        singleList.setBounds (12, t, f, h);
        return;
    }

    // The maximum guards the division below against a flag set with no bit in it.
    const int n = std::max (1, panelFlags.countNumberOfSetBits());
    const int m = f / n;
    int x = 12, R = f;
    juce::TreeView* panels[] = { &editsPanel, &assetsPanel, &exportsPanel };

    for (int i = 0; i < 3; ++i)
    {
        if (! panelFlags[i])
            continue;

        // The 16 pixel gaps are taken from the remaining width, so the last panel ends up
        // narrower. With f = 976 and three panels m is 325; the first two get 325 each and the
        // last gets the remaining 294, ending exactly at 12 + 976 = 988.
        const int w = std::min (m, R);
        panels[i]->setBounds (x, t, w, h);
        const int gap = std::min (R - w, 16);
        x += w + gap;
        R -= w + gap;
    }
}

void MediaListComponent::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.containerBackground);
    g.drawRect (getLocalBounds(), 2);

    auto* methods = getMethods (*this);

    if (methods != nullptr)
        methods->drawPanelBackground (g, getLocalBounds());
    else
        g.fillAll (schemeColours.containerBackground);

    for (auto* tree : getCurrentTrees())
    {
        // With no look-and-feel methods there is no box to draw, and the plain fill above is the
        // whole background.
        if (! tree->isVisible() || methods == nullptr)
            continue;

        auto box = tree->getBounds().expanded (6);
        // The box reaches 6 pixels beyond the tree and its inside 2 pixels, which leaves a frame 4
        // pixels wide around it.
        const auto inner = box.reduced (4);

        // The box is drawn by the look-and-feel round its edge; its inside is one even
        // colour (framedBoxFill, taken from the look-and-feel's own drawing), laid as an
        // opaque rectangle: blending the whole box costs most of a frame at full size.
        {
            // The saved state ends with this block, which brings the inside back into the clip
            // region. Without that, the fill below would draw nothing.
            const juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (inner);
            methods->drawFramedBox (g, box, true, false);
        }

        g.setColour (framedBoxFill);
        g.fillRect (inner);
    }
}

void MediaListComponent::lookAndFeelChanged()
{
    // Colours and fonts are copied into the labels, so they must be set again whenever the look
    // changes; the constructor calls this for the first setting.
    titleLabel.setColour (juce::Label::textColourId, getListTextColour());
    countLabel.setColour (juce::Label::textColourId, getListTextColour());

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    const bool defaultFace = instances != nullptr && instances->isUsingDefaultTypeface();

    // The user's typeface is used only if a font is set and its typeface is loaded. Otherwise the
    // size makes up the difference: 16.1 for the default face and 14 for another.
    if (UserSettings::getInstance().getString ("userFont").isNotEmpty() && instances != nullptr && instances->uiTypeface != nullptr)
        listFont = juce::Font (instances->uiTypeface->getName(), 14.0f, juce::Font::plain);
    else
        listFont = juce::Font (defaultFace ? 16.1f : 14.0f);

    // The even inside of the look-and-feel's framed box over its panel background, read
    // from a small one: opaque, so that it is laid without blending.
    framedBoxFill = juce::Colours::transparentBlack;

    if (auto* methods = getMethods (*this))
    {
        // The probe repeats what paint draws, background first and box on top. The box covers 16
        // to 48 in both directions, so the pixel at 32, 32 lies in its middle, clear of the frame.
        juce::Image probe (juce::Image::ARGB, 64, 64, true);
        juce::Graphics pg (probe);
        methods->drawPanelBackground (pg, { 0, 0, 64, 64 });
        juce::Rectangle<int> area (16, 16, 32, 32);
        methods->drawFramedBox (pg, area, true, false);
        framedBoxFill = probe.getPixelAt (32, 32);
    }

    titleLabel.setFont (juce::Font (defaultFace ? 18.0f : 15.0f));
    countLabel.setFont (juce::Font (defaultFace ? 18.0f : 15.0f));
    repaint();
}

//==============================================================================
void MediaListComponent::tableColumnsChanged (juce::TableHeaderComponent*)
{
    // The rows read the column widths from the header as they paint, so a repaint is enough and
    // nothing needs rebuilding.
    for (auto* tree : getCurrentTrees())
        tree->repaint();
}

void MediaListComponent::tableColumnsResized (juce::TableHeaderComponent* h)
{
    tableColumnsChanged (h);
}

void MediaListComponent::tableSortOrderChanged (juce::TableHeaderComponent*)
{
    const MediaItemSorter sorter (header);
    const auto now = juce::Time::currentTimeMillis();

    for (auto* tree : getCurrentTrees())
    {
        if (auto* root = tree->getRootItem())
            for (int i = 0; i < root->getNumSubItems(); ++i)
                if (auto* folder = dynamic_cast<FolderItem*> (root->getSubItem (i)))
                {
                    // Sorting by date or size uses the stored facts, so those older than 5 seconds
                    // are read again first. Clicking the header several times in a row does not
                    // read the files each time: facts 3 seconds old are reused, facts 6 seconds
                    // old are not.
                    if (folder->lastRefreshTime + 5000 < now)
                        folder->refreshItems();

                    folder->sortSubItems (sorter);
                }

        // The rows are laid out again in their new order (the framework's way of telling
        // the tree that its items changed).
        if (auto* root = tree->getRootItem())
            root->treeHasChanged();

        tree->repaint();
    }
}

//==============================================================================
juce::Array<juce::int64> MediaListComponent::getItemsAndCategories (Project& p)
{
    // The result is a flat list of pairs, each an id followed by its category: ids 7 and 9 in
    // categories 1 and 2 give 7, 1, 9, 2. Comparing two such lists finds added, removed and moved
    // items in one step. A different order also counts as a change.
    juce::Array<ProjectItemID> ids;
    p.getAllProjectItemIDs (ids);
    juce::Array<juce::int64> result;

    for (auto id : ids)
    {
        auto item = p.getProjectItemForID (id);
        result.add ((juce::int64) id.getRawID());
        // An id without an item is recorded as -1, so its later appearance is seen as a change.
        result.add (item != nullptr ? item->getCategory() : -1);
    }

    return result;
}

void MediaListComponent::selectableObjectChanged (Selectable*)
{
    // A change that keeps the same items in the same categories (a new length, name or
    // description) only needs the rows drawn again: rebuilding would take the rows'
    // components, and a preview playing in one, away under the user's mouse.
    if (shownProject != nullptr && titleIsWholeProject && getItemsAndCategories (*shownProject) == shownItems)
    {
        for (auto* tree : getCurrentTrees())
        {
            if (auto* root = tree->getRootItem())
                for (int i = 0; i < root->getNumSubItems(); ++i)
                    if (auto* folder = dynamic_cast<FolderItem*> (root->getSubItem (i)))
                        folder->refreshItems();

            tree->repaint();
        }
    }
    else
    {
        // This also replaces a list of selected items by the whole project, since
        // titleIsWholeProject is false for it.
        showProject (shownProject);
    }

    // Started last, because showProject stops the timer when it adds items.
    startTimer (100);
}

void MediaListComponent::selectableObjectDeleted (Selectable* s)
{
    // The project is going: nothing of it may be used any more.
    if (s == shownProject.get())
    {
        // Cleared directly and not through setShownProject, which would call
        // removeSelectableListener on the project being deleted. The rebuild then finds no project
        // to leave, and drops the rows with their references to its items.
        shownProject.reset();
        rebuildFolder();
    }
}

void MediaListComponent::timerCallback()
{
    // While a mouse button is held the timer keeps running and tries again, so the selection is
    // not passed on in the middle of a click or a drag of rows.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // From here it acts as a one-shot. Each change of selection restarts the timer, so a burst of
    // changes leads to a single push.
    stopTimer();

    if (isShowing())
        pushSelection();
}

void MediaListComponent::pushSelection()
{
    juce::Array<MediaItem*> selected;

    for (auto* tree : getCurrentTrees())
        for (int i = 0; i < tree->getNumSelectedItems(); ++i)
            if (auto* m = dynamic_cast<MediaItem*> (tree->getSelectedItem (i)))
                selected.add (m);

    const int n = selected.size();

    // Several rows replace the old selection by clearing it once and then adding each item. For a
    // single row the flag passed to select is false. With no row selected, the selection manager
    // is left untouched.
    if (n > 1)
        selectionManager.deselectAll();

    for (auto* m : selected)
        if (m->itemID.isValid())
            if (auto item = ProjectManager::getInstance()->getProjectItem (m->itemID))
                selectionManager.select (item.get(), n > 1);
}

//==============================================================================
MediaListComponent::RootItem::RootItem (MediaListComponent& o, juce::Array<int> cats)
    : owner (o), categories (std::move (cats))
{
    setDrawsInLeftMargin (false);
    setLinesDrawnForSubItems (false);
    // The root is hidden and has no button to open it, so it must be open for its folders to
    // appear.
    setOpen (true);
}

void MediaListComponent::RootItem::rebuild()
{
    // Deletes the folders along with their rows; the new folders start empty.
    clearSubItems();

    // An empty list stands for all six categories, in the order the single list shows them.
    const juce::Array<int> order = categories.isEmpty() ? juce::Array<int> { edits, recorded, imported, rendered, exported, movies }
                                                        : categories;

    for (auto c : order)
    {
        auto* folder = new FolderItem (owner, c);
        addSubItem (folder);
        folder->setOpen (true);
    }
}

MediaListComponent::FolderItem* MediaListComponent::RootItem::getFolderFor (int category) const
{
    // Gives null for a category this root has no folder for; addItemsForProject handles that.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* f = dynamic_cast<FolderItem*> (getSubItem (i)))
            if (f->category == category)
                return f;

    return nullptr;
}

//==============================================================================
MediaListComponent::FolderItem::FolderItem (MediaListComponent& o, int c)
    : owner (o), category (c)
{
    setLinesDrawnForSubItems (false);
    setDrawsInLeftMargin (true);
}

void MediaListComponent::FolderItem::refreshItems()
{
    // Other code compares this time with the clock to decide whether the facts are recent enough
    // to sort by.
    lastRefreshTime = juce::Time::currentTimeMillis();

    for (int i = getNumSubItems(); --i >= 0;)
        if (auto* m = dynamic_cast<MediaItem*> (getSubItem (i)))
            m->refreshFileInfo();
}

juce::Colour MediaListComponent::FolderItem::getHeadingColour() const
{
    const auto row = schemeColours.mediaListHighlight.withMultipliedAlpha (isSelected() ? 0.7f : 1.0f);
    // The heading's strip may be translucent, so the colour actually seen is its blend over the
    // list's background. The text and the open button are matched to that blend.
    return overlaid (schemeColours.containerBackground, row);
}

void MediaListComponent::FolderItem::paintItem (juce::Graphics& g, int w, int h)
{
    const auto row = schemeColours.mediaListHighlight.withMultipliedAlpha (isSelected() ? 0.7f : 1.0f);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&owner.getLookAndFeel()))
        methods->drawColouredPanel (g, { -16, 0, w + 16, h }, row);
    else
        g.fillAll (row);

    const auto shown = getHeadingColour();
    // Black text on strips with a perceived brightness of 0.6 or more and white on darker ones, so
    // the heading stays readable in any scheme.
    const auto text = (shown.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0xcc);

    g.setColour (text);
    g.setFont (owner.getListFont());
    g.drawText (getCategoryHeading (category), 2, 0, w - 4, h, juce::Justification::centredLeft, true);
    g.drawText (getItemCountText (getNumSubItems()), 4, 0, w - 8, h, juce::Justification::centredRight, true);
}

void MediaListComponent::FolderItem::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                           juce::Colour, bool isMouseOver)
{
    // The heading's colour replaces the background colour the tree supplies, because the button
    // sits on the strip and not on the tree's background.
    juce::TreeViewItem::paintOpenCloseButton (g, area, getHeadingColour(), isMouseOver);
}

//==============================================================================
MediaListComponent::MediaItem::MediaItem (ProjectItemID id, MediaListComponent& o, bool detailed)
    : itemID (id),
      projectItem (ProjectManager::getInstance()->getProjectItem (id)),
      owner (o),
      madeInDetailedView (detailed)
{
    setLinesDrawnForSubItems (false);
    setDrawsInLeftMargin (true);
}

juce::String MediaListComponent::MediaItem::getUniqueName() const
{
    // The id and not the name, as two items may share a name.
    return itemID.toString();
}

void MediaListComponent::MediaItem::refreshFileInfo()
{
    // The order matters: the size text is made from the size read here.
    readFileFacts();
    updateTexts();
}

void MediaListComponent::MediaItem::updateTexts()
{
    // The cells are drawn many times a second while the list scrolls; their texts are
    // read from the project item here, when the item's facts are read.
    for (int id = nameColumn; id <= lengthColumn; ++id)
        cellTexts[id] = (id == createdColumn || id == modifiedColumn) ? juce::String() : makeColumnText (id);

    // Kept for painting, so that drawing a row does not ask the project item again.
    type = projectItem != nullptr ? projectItem->getType() : juce::String();
}

void MediaListComponent::MediaItem::readFileFacts()
{
    juce::File file;

    if (projectItem != nullptr)
        file = projectItem->getSourceFile();

    if (projectItem == nullptr || file.getFullPathName().isEmpty() || ! file.exists())
    {
        created = 0;
        modified = 0;
        size = -1;
        previewFile = juce::File();
        previewExists = false;
        return;
    }

    if (file.hasFileExtension (".quorvelleedit;.qvledit"))
    {
        // The file system's creation time is the fallback. A creationTime attribute in the edit's
        // own root element replaces it below, since copying a file can change the former.
        created = file.getCreationTime().toMilliseconds();

        // Only the outer element: the creation time is an attribute of the root.
        juce::XmlDocument doc (file);

        if (auto outer = doc.getDocumentElement (true))
            if (outer->hasAttribute ("creationTime"))
                created = outer->getStringAttribute ("creationTime").getLargeIntValue();

        // Only edits have a preview. Whether it exists decides the row's height and whether the
        // row gets a player.
        previewFile = projectItem->getPreviewFile();
        previewExists = previewFile.getFullPathName().isNotEmpty() && previewFile.existsAsFile();
    }
    else
    {
        created = file.getCreationTime().toMilliseconds();
        previewFile = juce::File();
        previewExists = false;
    }

    modified = file.getLastModificationTime().toMilliseconds();
    size = file.getSize();
}

juce::String MediaListComponent::MediaItem::getTimeText (juce::int64 t)
{
    return getTimeText (t, juce::Time::currentTimeMillis());
}

juce::String MediaListComponent::MediaItem::getTimeText (juce::int64 t, juce::int64 nowMs)
{
    // Zero is the mark that readFileFacts leaves for a missing file.
    if (t == 0)
        return "??";

    const juce::Time time (t), now (nowMs);
    // The age in days picks the form. At 09:00, a file from 07:30 the same day reads "Today
    // 07:30". One from 22:00 the evening before is 0.46 days old but has another day of the month,
    // so it gets the weekday. Ages of six days or more, and times in the future, get a date, with
    // the year only if it is not the current one.
    const double days = (double) (nowMs - t) / 86400000.0;

    if (days > 0.0 && days < 1.0 && time.getDayOfMonth() == now.getDayOfMonth())
        return TRANS("Today") + " " + time.formatted ("%H:%M");

    // Stopping at six days keeps a weekday name from meaning the same day a week ago.
    if (days > 0.0 && days < 6.0)
        return time.formatted ("%a %H:%M");

    if (time.getYear() == now.getYear())
        return time.formatted ("%d %b %H:%M");

    return time.formatted ("%d %b %Y %H:%M");
}

juce::Colour MediaListComponent::MediaItem::getTextColour (const ProjectItem* item, bool selected)
{
    if (selected)
        return getSelectedTextColour();

    return getTextColourForType (item != nullptr ? item->getType() : juce::String());
}

juce::Colour MediaListComponent::MediaItem::getTextColourForType (const juce::String& type)
{
    if (type == "wave" || type == "edit" || type == "midi" || type == "video")
        return getListTextColour();

    // Reached for an unknown type and for the empty type of a missing item.
    return juce::Colours::black;
}

juce::String MediaListComponent::MediaItem::getColumnText (int columnId) const
{
    // The two times are made fresh on each call, because "Today" or a weekday stops being right as
    // the clock moves on. The other columns come from the stored texts, and an id outside the
    // array gives an empty string.
    if (columnId == createdColumn)   return getTimeText (created);
    if (columnId == modifiedColumn)  return getTimeText (modified);

    return juce::isPositiveAndBelow (columnId, (int) std::size (cellTexts)) ? cellTexts[columnId] : juce::String();
}

juce::String MediaListComponent::MediaItem::makeColumnText (int columnId) const
{
    if (projectItem == nullptr)
        return {};

    switch (columnId)
    {
        case nameColumn:        return projectItem->getName();
        // Just the first line of the short description fits a row. An empty description gives an
        // empty array, for which JUCE's [0] returns an empty string.
        case descriptionColumn: return juce::StringArray::fromLines (leadingDescription (*projectItem))[0];
        case projectColumn:     return projectItem->getProjectName();
        case typeColumn:        return projectItem->getType();
        case createdColumn:     return getTimeText (created);
        case modifiedColumn:    return getTimeText (modified);
        case sizeColumn:        return size >= 0 ? juce::File::descriptionOfSizeInBytes (size) : juce::String ("??");
        case lengthColumn:
        {
            const auto length = projectItem->getLengthInSeconds();
            // Lengths under a millisecond count as zero and get a fixed text.
            return length < 0.001 ? juce::String ("0 secs") : juce::RelativeTime (length).getDescription();
        }
        default:                return {};
    }
}

int MediaListComponent::MediaItem::getItemHeight() const
{
    // An edit's row in the detailed view has two text lines of 18 pixels, 36 in all, plus 24 for
    // the preview strip if there is one, making 60. EditRowComponent lays itself out by the same
    // numbers.
    if (madeInDetailedView && projectItem != nullptr && projectItem->getType() == "edit")
        return previewExists ? 60 : 36;

    return 18;
}

void MediaListComponent::MediaItem::paintItem (juce::Graphics& g, int w, int h)
{
    const int s = std::min (h, 18);
    const bool selected = isSelected();
    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&owner.getLookAndFeel());

    if (selected)
    {
        if (methods != nullptr)
            methods->drawColouredPanel (g, { -32, 0, w + 32, h }, getSelectedRowColour());
        else
            g.fillAll (getSelectedRowColour());
    }

    if (projectItem != nullptr)
        if (auto* icon = getIconFor (type))
        {
            g.setColour (selected ? getSelectedTextColour() : getListTextColour());
            // In a row 18 high this is 30 by 12 pixels from x -27 to 3, so the icon lies mostly in
            // the left margin, ahead of the text.
            const juce::Rectangle<float> area (-27.0f, 3.0f, (float) std::max (0, 2 * s - 6), (float) std::max (0, s - 6));

            if (! area.isEmpty() && ! icon->isEmpty())
                g.fillPath (*icon, icon->getTransformToScaleToFit (area, true));
        }

    // Here EditRowComponent draws the name, length and time, so the cells would only be drawn
    // beneath it a second time.
    if (madeInDetailedView && type == "edit")
        return;

    const auto textColour = selected ? getSelectedTextColour() : getTextColourForType (type);
    const auto& header = owner.getHeader();
    // The detailed panels leave out the type column and move the other cells left by its width.
    // With the type first and 80 wide, the name's cell starts at 80 - 80 = 0.
    const int T = madeInDetailedView ? header.getColumnWidth (typeColumn) : 0;
    const int numVisible = header.getNumColumns (true);
    int x = 0;

    const auto& font = owner.getListFont();
    g.setFont (font);

    for (int k = 0; k < numVisible; ++k)
    {
        const int id = header.getColumnIdOfIndex (k, true);
        const int cw = header.getColumnWidth (id);
        const int left = x;
        // Advanced before the type column is skipped, so its width still counts in x; subtracting
        // T takes it out again.
        x += cw;

        if (madeInDetailedView && id == typeColumn)
            continue;

        // No cell starts before 2 * 18 - 30 = 6, which keeps the first column clear of the icon's
        // end at 3. A column narrower than that gets a width of zero and not a negative one.
        const int L = std::max (left, 2 * s - 30);
        const int R = std::max (left + cw, L);

        // Every second visible column gets a faint tint of the text colour. It is drawn before the
        // empty text check, so empty cells are tinted too.
        if (k % 2 == 1)
        {
            g.setColour (textColour.withAlpha ((juce::uint8) 0x0f));
            g.fillRect (L - T, 0, R - L, h);
        }

        const auto text = getColumnText (id);

        if (text.isEmpty())
            continue;

        g.setColour (textColour);
        const int textWidth = std::max (0, R - L - 4);

        // Text that fits is drawn as it is, which is what fitting would do, without the
        // cost of fitting: the list paints thousands of cells while it scrolls.
        if (font.getStringWidthFloat (text) <= (float) textWidth)
            g.drawSingleLineText (text, L - T + 2, juce::roundToInt (((float) h + font.getAscent() - font.getDescent()) * 0.5f));
        else
            g.drawFittedText (text, L - T + 2, 0, textWidth, std::max (0, h), juce::Justification::centredLeft, 1, 0.85f);
    }
}

void MediaListComponent::MediaItem::itemSelectionChanged (bool)
{
    // Set while the list itself changes the selection, so that those notifications end here and
    // cannot set off further changes.
    if (owner.busy)
        return;

    // Each panel is a tree of its own and clears only its own rows on a plain click. This clears
    // the other panels, so that the three behave as one list; with the command key held the
    // selections add up.
    if (! juce::ModifierKeys::currentModifiers.isCommandDown())
    {
        owner.busy = true;

        for (auto* tree : owner.getCurrentTrees())
            if (auto* root = tree->getRootItem())
                if (root != getOwnerView()->getRootItem())
                    deselectAllUnder (*root);

        owner.busy = false;
    }

    owner.startTimer (50);
}

void MediaListComponent::MediaItem::itemDoubleClicked (const juce::MouseEvent&)
{
    // Looked up again by id, so a row whose item has since gone does nothing.
    auto item = ProjectManager::getInstance()->getProjectItem (itemID);

    if (item == nullptr)
        return;

    const auto type = item->getType();

    // Everything that is not audio or MIDI goes to the main window to be opened.
    if (type != "wave" && type != "midi")
    {
        if (auto* window = MainWindow::findFor (getOwnerView()))
            window->getContent().openEditForProjectItem (item);

        return;
    }

    // Audio and MIDI play in the oldest media preview that shows a file: the item's own
    // once the property panel has followed the selection of the double-click's first click.
    const auto& previews = MediaPreviewComponent::getLivePreviews();

    if (! previews.isEmpty() && previews.getFirst()->overlay != nullptr)
        previews.getFirst()->overlay->playFile();
}

std::unique_ptr<juce::Component> MediaListComponent::MediaItem::createItemComponent()
{
    // An empty result means that paintItem alone draws the row, as in the single list. A component
    // returned here belongs to the tree and refers back to this row, so it must not outlive it.
    if (! madeInDetailedView || projectItem == nullptr)
        return {};

    const auto type = projectItem->getType();

    if (type == "edit")
        return std::make_unique<EditRowComponent> (*this);

    if (type == "wave" && projectItem->getCategory() == exported
         && (bool) UserSettings::getInstance().getValue ("cloudBounceEnabled", true))
        return std::make_unique<ExportedRowComponent> (*this);

    return {};
}

//==============================================================================
MediaListComponent::MediaItemSorter::MediaItemSorter (const juce::TableHeaderComponent& h)
    : columnId (h.getSortColumnId()),
      direction (h.getSortColumnId() == 0 || h.isSortedForwards() ? 1 : -1)
{
}

int MediaListComponent::MediaItemSorter::compareElements (juce::TreeViewItem* first, juce::TreeViewItem* second) const
{
    auto* a = dynamic_cast<MediaItem*> (first);
    auto* b = dynamic_cast<MediaItem*> (second);

    // Rows that cannot be compared count as equal.
    if (a == nullptr || b == nullptr || a->projectItem == nullptr || b->projectItem == nullptr)
        return 0;

    auto& pa = *a->projectItem;
    auto& pb = *b->projectItem;

    // Compares without subtracting, because the difference of two 64-bit sizes or times would not
    // fit the int result.
    auto compareNumbers = [] (auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    int result = 0;

    switch (columnId)
    {
        case descriptionColumn: result = leadingDescription (pa).compareNatural (leadingDescription (pb)); break;
        case projectColumn:     result = pa.getProjectName().compareNatural (pb.getProjectName()); break;
        case typeColumn:        result = pa.getType().compareIgnoreCase (pb.getType()); break;
        case createdColumn:     result = compareNumbers (a->created, b->created); break;
        case modifiedColumn:    result = compareNumbers (a->modified, b->modified); break;
        case sizeColumn:        result = compareNumbers (a->size, b->size); break;
        case lengthColumn:      result = compareNumbers (pa.getLengthInSeconds(), pb.getLengthInSeconds()); break;
        // Sorting by name, or by no column at all, ends up here with 0 and is decided by the name
        // comparison below.
        default:                break;
    }

    if (result == 0)
        result = pa.getName().compareNatural (pb.getName());

    // A text comparison may return any number, so it is cut to -1, 0 or 1 before the direction is
    // applied. Sorting backwards turns -1 into 1 and so reverses the order of the names within
    // equal values too.
    return juce::jlimit (-1, 1, result) * direction;
}

//==============================================================================
MediaListComponent::MediaItem::EditRowComponent::EditRowComponent (MediaItem& i)
    : item (i),
      shareButton (std::make_unique<StandardButton> (TRANS("Share"), 3, juce::String()))
{
    // Clicks on the row itself go to the tree (selection, double-click to open); only the
    // row's buttons and player take their own.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*shareButton);
    shareButton->addListener (this);

    // Decided once, when the component is made; resized therefore checks whether there is a player
    // at all.
    if (item.previewExists)
    {
        previewPlayer = std::make_unique<AudioFileThumbnailPlayer> (item.previewFile);
        addAndMakeVisible (*previewPlayer);
    }
}

MediaListComponent::MediaItem::EditRowComponent::~EditRowComponent()
{
    shareButton->removeListener (this);
}

void MediaListComponent::MediaItem::EditRowComponent::paint (juce::Graphics& g)
{
    const float W = (float) std::max (0, getWidth() - 4);
    const float H = (float) std::max (0, getHeight());
    // The two text lines take 18 pixels each, or whatever is left in a lower row: a height of 30
    // gives 18 and 12.
    const float a = std::min (H, 18.0f);
    const float b = std::min (H - a, 18.0f);

    auto colour = getTextColour (item.projectItem.get(), item.isSelected());
    g.setFont (item.owner.getListFont());
    g.setColour (colour);
    g.drawText (item.projectItem != nullptr ? item.projectItem->getName() : juce::String(),
                juce::Rectangle<float> (2.0f, 0.0f, W, a), juce::Justification::centredLeft, true);

    // The second line is drawn at half the alpha of the name, so 200 becomes 100.
    colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (colour.getAlpha() / 2.0)));
    g.setColour (colour);
    g.drawText (item.getColumnText (lengthColumn), juce::Rectangle<float> (2.0f, a, std::min (W / 2.0f, W), b),
                juce::Justification::centredLeft, true);
    // The modified time takes the right half of the line and the length the left. The text is made
    // at paint time, which keeps "Today" correct.
    g.drawText (getTimeText (item.modified), juce::Rectangle<float> (W / 2.0f + 2.0f, a, W - W / 2.0f, b),
                juce::Justification::centredRight, true);
}

void MediaListComponent::MediaItem::EditRowComponent::resized()
{
    const int a = std::max (0, getWidth() - 4);

    if (previewPlayer != nullptr)
    {
        // The strip sits at the bottom. In a row of 60, b is 56 and c is 24, so it runs from 34 to
        // 58.
        const int b = std::max (0, getHeight() - 4);
        const int c = std::min (b, 24);
        previewPlayer->setBounds (2, b - c + 2, a, c);
    }

    // The button is as wide as its text plus 6 pixels, but never wider than the row. In a row 304
    // wide with a text of 41, m is 47 and the button spans 255 to 302, level with the right edge
    // of the time below it.
    const int m = std::min ((int) std::ceil (item.owner.getListFont().getStringWidthFloat (shareButton->getName())) + 6, a);
    shareButton->setBounds (a - m + 2, 2, m, 18);
}

juce::PopupMenu MediaListComponent::MediaItem::EditRowComponent::createShareMenu() const
{
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Share an archive of this Edit"), 1, 0, nullptr, true);

    // The file is checked again when the menu opens and not taken from previewExists, as it may
    // have been deleted since the row was last refreshed.
    if (item.previewFile.getFullPathName().isNotEmpty() && item.previewFile.existsAsFile()
         && item.projectItem != nullptr && item.projectItem->getType() == "edit")
        addItemWithShortcut (m, TRANS("Share a preview of this Edit"), 2, 0, nullptr, true);

    return m;
}

void MediaListComponent::MediaItem::EditRowComponent::buttonClicked (juce::Button* b)
{
    if (b == shareButton.get())
        showShareMenu();
}

void MediaListComponent::MediaItem::EditRowComponent::showShareMenu()
{
    const auto preview = item.previewFile;
    const auto projectItem = item.projectItem;

    // The row may be gone when the menu answers: only what was copied out of it is used.
    showMenuWithCallback (createShareMenu(), getOptionsAtButtonUnderMouse(), *this, [preview, projectItem] (int result)
    {
        // The numbers are the item ids given in createShareMenu; any other result does nothing.
        if (result == 1)
            ExportDialogue::showExportDialogueForEdit (projectItem);
        else if (result == 2)
            Launcher::showFolderOf (preview);
    });
}

//==============================================================================
MediaListComponent::MediaItem::ExportedRowComponent::ExportedRowComponent (MediaItem& i)
    : item (i),
      masterButton (std::make_unique<StandardButton> (TRANS("Master"), 3,
                                                      CloudBounce::getUnavailableReason()))
{
    setInterceptsMouseClicks (false, true);   // the row selects and opens as any other
    addAndMakeVisible (*masterButton);

    // Without the service's configuration, or a build that shows web pages, the button
    // says why it is off.
    masterButton->setEnabled (CloudBounce::isAvailable());
    masterButton->onClick = [this] { showMenu(); };
}

void MediaListComponent::MediaItem::ExportedRowComponent::showMenu()
{
    juce::PopupMenu menu;
    menu.addItem (2, TRANS("Master this file with CloudBounce"));

    // The 2 is the id of the menu's one entry, so any other result leaves the file alone.
    if (showMenuAtButtonUnderMouse (menu) == 2 && item.projectItem != nullptr)
        CloudBounce::showCloudBounceWindow (item.projectItem);
}

MediaListComponent::MediaItem::ExportedRowComponent::~ExportedRowComponent() = default;

void MediaListComponent::MediaItem::ExportedRowComponent::paint (juce::Graphics& g)
{
    // The look-and-feel's shade of an exported file's row, over the scheme's dark colour.
    auto* methods = getMethods (*this);
    const auto colour = overlaid (schemeColours.dark, methods != nullptr ? methods->getRowShadeColour()
                                                                         : schemeColours.dark.withAlpha ((juce::uint8) 0x7a));
    const int w = getWidth(), h = getHeight();
    // The shade is the text's width plus 8, where resized gives the button the width plus 6. In a
    // row 300 wide with a text of 40, the shade covers 252 to 300 and the button 253 to 299, which
    // leaves one pixel of shade on either side. Both methods must use the same font and the same
    // name for this to hold.
    const int m = std::min ((int) std::ceil (item.owner.getListFont().getStringWidthFloat (masterButton->getName())) + 8, w);
    g.setColour (colour);
    g.fillRect (w - m, 0, m, h);
}

void MediaListComponent::MediaItem::ExportedRowComponent::resized()
{
    const int a = std::max (0, getWidth() - 2);
    const int m = std::min ((int) std::ceil (item.owner.getListFont().getStringWidthFloat (masterButton->getName())) + 6, a);
    // The button also stays one pixel clear of the row's top and bottom, so the shade frames it on
    // all sides.
    masterButton->setBounds (a - m + 1, 1, m, std::max (0, getHeight() - 2));
}
