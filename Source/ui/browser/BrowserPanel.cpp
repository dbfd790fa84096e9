// The "Files" pane of the edit window's side panel.
#include "BrowserPanel.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const char* const listedTypes = "wav;aiff;aif;ogg;mp3;mid;midi;flac;au;voc;caf;w64;rx2;rcy;rex;m4a";
    const char* const bookmarksSetting = "folderBookmarks";
    constexpr int projectRefreshDelayMs = 333;

    bool samePath (const juce::String& a, const juce::String& b)   { return a.equalsIgnoreCase (b); }
}

//==============================================================================
BookmarkManager::BookmarkManager()
    : bookmarks (fromSettingText (UserSettings::getInstance().getString (bookmarksSetting, {})))
{
}

BookmarkManager::~BookmarkManager()
{
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (BookmarkManager)

int BookmarkManager::indexOf (const juce::String& path) const
{
    for (int i = 0; i < bookmarks.size(); ++i)
        if (samePath (bookmarks.getReference (i).getFullPathName(), path))
            return i;

    return -1;
}

void BookmarkManager::saveBookmarks()
{
    UserSettings::getInstance().setString (bookmarksSetting, toSettingText (bookmarks));
}

juce::String BookmarkManager::toSettingText (const juce::Array<juce::File>& folders)
{
    juce::String text;

    for (auto& f : folders)
        text << "|" << f.getFullPathName();

    return text;
}

juce::Array<juce::File> BookmarkManager::fromSettingText (const juce::String& text)
{
    juce::Array<juce::File> folders;

    for (auto& piece : juce::StringArray::fromTokens (text, "|", {}))
        if (piece.isNotEmpty() && juce::File::isAbsolutePath (piece))
            folders.add (juce::File (piece));

    return folders;
}

//==============================================================================
BrowserPanel::BrowseButton::BrowseButton (bool isUpButton)
    : juce::Button (isUpButton ? "up" : "browse")
{
    setWantsKeyboardFocus (false);

    if (isUpButton)
    {
        icon.addTriangle (5.0f, 1.0f, 9.0f, 6.0f, 1.0f, 6.0f);
        icon.addRectangle (4.0f, 6.0f, 2.0f, 3.0f);
    }
    else
    {
        icon = PredefinedGraphics::getInstance().folder;
    }
}

void BrowserPanel::BrowseButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    auto colour = schemeColours.schemeTextColour;

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.35f);
    else if (buttonDown)
        colour = colour.withMultipliedAlpha (0.6f);
    else if (! mouseOver)
        colour = colour.withMultipliedAlpha (0.85f);

    auto p = icon;
    p.applyTransform (p.getTransformToScaleToFit (getLocalBounds().reduced (2).toFloat(), true));
    g.setColour (colour);
    g.fillPath (p);
}

//==============================================================================
class BrowserPanel::ListingJob  : public juce::ThreadPoolJob
{
public:
    ListingJob (BrowserPanel& p, int gen, juce::String f)
        : juce::ThreadPoolJob ("folder listing"), panel (&p), generation (gen), folder (std::move (f)) {}

    JobStatus runJob() override
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        auto rows = dir.isDirectory() ? listFolder (dir, maxEntries, [this] { return shouldExit(); })
                                      : listDrives();
        auto target = panel;
        const int gen = generation;

        juce::MessageManager::callAsync ([target, gen, rows]
        {
            if (auto* p = target.getComponent())
                p->applyListing (gen, rows);
        });

        return jobHasFinished;
    }

private:
    juce::Component::SafePointer<BrowserPanel> panel;
    const int generation;
    const juce::String folder;
};

BrowserPanel::BrowserPanel (Edit& e, FilePreviewSet& previews)
    : upButton (true), browseButton (false), fileList (previews), edit (e)
{
    CRASH_TRACER;
    setName ("Files");

    addAndMakeVisible (upButton);
    addAndMakeVisible (browseButton);
    upButton.setTooltip (TRANS("Go up to the parent folder"));
    upButton.addListener (this);
    browseButton.setTooltip (TRANS("Project files, standard places and bookmarked folders"));
    browseButton.addListener (this);

    project = edit.getProject();

    if (project != nullptr)
        project->addSelectableListener (this);

    addAndMakeVisible (fileList);
    fileList.addActionListener (this);

    auto start = juce::File::getCurrentWorkingDirectory().getChildFile (GlobalFunctions::getProperty ("browserDirectory").toString());

    if (! start.isDirectory())
        start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    changeFolder (start.getFullPathName());
    folderWatch.startTimer (folderWatchIntervalMs);
}

BrowserPanel::~BrowserPanel()
{
    folderWatch.stopTimer();

    if (project != nullptr)
        project->removeSelectableListener (this);

    fileList.removeActionListener (this);
    listingPool.removeAllJobs (true, 10000);
}

juce::Array<juce::File> BrowserPanel::listFolder (const juce::File& folder, int limit, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> fileRows, folderRows;
    int seen = 0;

    // One level only, never following into sub-folders: a link that points back up
    // shows as a folder row and costs nothing until it is opened.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        if (++seen > limit || ((seen & 1023) == 0 && shouldStop && shouldStop()))
            break;

        const auto f = entry.getFile();

        if (f.getFileName().startsWithChar ('.'))
            continue;

        if (entry.isDirectory())
            folderRows.add (f);
        else if (f.hasFileExtension (listedTypes))
            fileRows.add (f);
    }

    const auto byName = [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    };

    std::stable_sort (folderRows.begin(), folderRows.end(), byName);
    std::stable_sort (fileRows.begin(), fileRows.end(), byName);
    folderRows.addArray (fileRows);
    return folderRows;
}

juce::Array<juce::File> BrowserPanel::listDrives()
{
    juce::Array<juce::File> roots, result;
    juce::File::findFileSystemRoots (roots);

    for (auto& r : roots)
        if (r.getFullPathName().isNotEmpty() && r.exists())
            result.add (r);

    result.insert (0, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    return result;
}

juce::Array<juce::File> BrowserPanel::listProjectFiles() const
{
    juce::Array<juce::File> rows;

    if (project == nullptr)
        return rows;

    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);
    const auto ownFile = edit.getEditFile().getFullPathName();

    for (auto& id : ids)
    {
        if (id == edit.getProjectItemID())   // this edit itself, whatever its file is called now
            continue;

        auto item = ProjectManager::getInstance()->getProjectItem (id);
        const auto f = item != nullptr ? item->getSourceFile() : juce::File();

        if (f.getFullPathName().isEmpty() || ! f.existsAsFile())
            continue;

        if (f.hasFileExtension (listedTypes)
             || (f.hasFileExtension ("quorvelleedit;qvledit") && ! samePath (f.getFullPathName(), ownFile)))
            rows.add (f);
    }

    return rows;
}

void BrowserPanel::changeFolder (const juce::String& folder)
{
    if (folder == currentFolder)
        return;

    currentFolder = folder;
    const int generation = ++listingGeneration;
    listingPool.removeAllJobs (true, 0);   // an older listing still running gives up

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));

    if (isShowingProject())
    {
        // The project's items are in memory: listed at once, without a job.
        applyListing (generation, listProjectFiles());
    }
    else
    {
        if (! dir.isDirectory())
        {
            const int bookmark = BookmarkManager::getInstance()->indexOf (folder);

            if (bookmark >= 0 && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Folder not found"),
                                                                 TRANS("Folder not found: do you want to delete this bookmark?"),
                                                                 TRANS("Delete"), TRANS("Cancel"), this))
            {
                auto& manager = *BookmarkManager::getInstance();
                manager.bookmarks.remove (manager.indexOf (folder));
                manager.saveBookmarks();
            }
        }

        // Read before the listing starts: a file added while it runs lists the folder again.
        listedFolderTime = dir.getLastModificationTime();
        listingPool.addJob (new ListingJob (*this, generation, folder), true);
    }

    repaint (6, 6, std::max (0, getWidth() - 12), std::min (std::max (0, getHeight() - 12), 22));
    GlobalFunctions::setProperty ("browserDirectory", currentFolder);
}

void BrowserPanel::applyListing (int generation, const juce::Array<juce::File>& rows)
{
    if (generation != listingGeneration)
        return;

    appliedGeneration = generation;
    fileList.setFiles (rows);
}

void BrowserPanel::checkListedFolder()
{
    if (isShowingProject() || ! isShowing())
        return;

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder));

    if (dir.isDirectory() && dir.getLastModificationTime() != listedFolderTime)
        refresh();
}

void BrowserPanel::refresh()
{
    const auto folder = currentFolder;
    currentFolder = {};
    changeFolder (folder);
}

juce::Array<juce::File> BrowserPanel::getSelectedFiles()
{
    return fileList.getSelectedFiles (fileList.listBox.getSelectedRows());
}

void BrowserPanel::parentHierarchyChanged()
{
    if (! isShowing())
        fileList.stopPreview();
}

juce::String BrowserPanel::getTooltip()
{
    return TRANS("Audio file browser") + "$filebrowser";
}

juce::PopupMenu BrowserPanel::createFolderMenu() const
{
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Project files"), projectFilesItem, 0, nullptr);
    addItemWithShortcut (m, TRANS("Project folder"), projectFolderItem, 0, nullptr);
    m.addSeparator();

    juce::StringArray rootNames, rootPaths;
    juce::FileBrowserComponent::getDefaultRoots (rootNames, rootPaths);

    for (int i = 0; i < rootNames.size(); ++i)
    {
        if (rootNames[i].isEmpty())
            m.addSeparator();
        else
            addItemWithShortcut (m, rootNames[i], rootItems + i, 0, nullptr);
    }

    m.addSeparator();
    addItemWithShortcut (m, TRANS("Refresh"), refreshItem, 0, nullptr);
    m.addSeparator();

    const auto& bookmarks = BookmarkManager::getInstance()->bookmarks;

    for (int k = 0; k < bookmarks.size(); ++k)
        addItemWithShortcut (m, bookmarks.getReference (k).getFullPathName(), firstBookmarkItem + k, 0, nullptr);

    m.addSeparator();

    if (! isShowingProject())
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder));

        if (BookmarkManager::getInstance()->indexOf (currentFolder) >= 0)
            addItemWithShortcut (m, TRANS("Delete bookmark for current folder"), deleteBookmarkItem, 0, nullptr);
        else if (currentFolder.isNotEmpty() && dir.isDirectory())
            addItemWithShortcut (m, TRANS("Bookmark current folder"), bookmarkItem, 0, nullptr);
    }

    return m;
}

void BrowserPanel::handleFolderMenuResult (int itemId)
{
    auto& manager = *BookmarkManager::getInstance();

    if (itemId == projectFilesItem)
    {
        changeFolder (projectFolderName);
    }
    else if (itemId == projectFolderItem)
    {
        if (project != nullptr)
            changeFolder (project->getProjectFolder().getFullPathName());
    }
    else if (itemId == refreshItem)
    {
        refresh();
    }
    else if (itemId == bookmarkItem)
    {
        manager.bookmarks.add (juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder));
        manager.saveBookmarks();
    }
    else if (itemId == deleteBookmarkItem)
    {
        const int index = manager.indexOf (currentFolder);

        if (index >= 0)
        {
            manager.bookmarks.remove (index);
            manager.saveBookmarks();
        }
    }
    else if (itemId >= firstBookmarkItem)
    {
        if (itemId - firstBookmarkItem < manager.bookmarks.size())
            changeFolder (manager.bookmarks.getReference (itemId - firstBookmarkItem).getFullPathName());
    }
    else if (itemId >= rootItems && itemId < rootItems + 100)
    {
        juce::StringArray rootNames, rootPaths;
        juce::FileBrowserComponent::getDefaultRoots (rootNames, rootPaths);
        changeFolder (rootPaths[itemId - rootItems]);
    }
}

void BrowserPanel::selectableObjectChanged (Selectable*)
{
    if (isShowingProject())
    {
        startTimer (projectRefreshDelayMs);
        return;
    }

    // A change of the project concerns this view only when one of its items lies in
    // the folder shown.
    if (project == nullptr)
        return;

    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);

    for (auto& id : ids)
        if (auto item = ProjectManager::getInstance()->getProjectItem (id))
            if (samePath (item->getSourceFile().getParentDirectory().getFullPathName(), currentFolder))
            {
                startTimer (projectRefreshDelayMs);
                return;
            }
}

void BrowserPanel::selectableObjectDeleted (Selectable* s)
{
    if (s == project.get())
    {
        stopTimer();
        project = nullptr;
    }
}

void BrowserPanel::timerCallback()
{
    stopTimer();
    refresh();
}

void BrowserPanel::buttonClicked (juce::Button* b)
{
    if (b == &browseButton)
    {
        handleFolderMenuResult (UIInteraction::showPopupMenu (createFolderMenu(),
                                                               juce::PopupMenu::Options().withTargetComponent (&browseButton)));
        return;
    }

    if (b != &upButton)
        return;

    const auto current = juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder);
    const auto parent = current.getParentDirectory();

    if (parent.isDirectory() && ! parent.getFullPathName().equalsIgnoreCase (current.getFullPathName()))
        changeFolder (parent.getFullPathName());
}

void BrowserPanel::actionListenerCallback (const juce::String& message)
{
    changeFolder (message);
}

juce::String BrowserPanel::getHeaderText (const juce::String& folder, const juce::Font& font, int width)
{
    auto text = folder;

    while (juce::roundToInt (std::ceil (font.getStringWidthFloat (text))) > width)
    {
        while (text.startsWithChar ('.'))
            text = text.substring (1);

        int i = text.indexOfChar (1, '/');

        if (i < 0)
            i = text.indexOfChar (1, '\\');

        if (i < 0)
            break;

        text = "..." + text.substring (i + 1);
    }

    return text;
}

void BrowserPanel::paint (juce::Graphics& g)
{
    const int a = std::max (0, getWidth() - 12), h = std::min (std::max (0, getHeight() - 12), 22);
    juce::Rectangle<int> header (6, 6, a, h);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawFramedBox (g, header, true, false);

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder));
    const auto text = isShowingProject() ? TRANS("Project files")
                                         : (currentFolder.isNotEmpty() && dir.isDirectory() ? getHeaderText (currentFolder, headerFont, a)
                                                                                            : TRANS("Drives"));
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (headerFont);
    g.drawFittedText (text, 9, 6, std::max (0, upButton.getX() - 11), h, juce::Justification::centredLeft, 1, 0.0f);
}

void BrowserPanel::resized()
{
    const int a = std::max (0, getWidth() - 12), h = std::min (std::max (0, getHeight() - 12), 22);
    const int bx = 6 + std::max (0, a - 2) - 16;
    const int bh = std::max (0, h - 3), by = 6 + std::min (h, 2);
    browseButton.setBounds (std::max (6, bx), by, std::min (16, std::max (0, a - 2)), bh);
    upButton.setBounds (std::max (6, bx - 16), by, std::min (16, std::max (0, bx - 6)), bh);
    fileList.setBounds (6, h + 10, a, std::max (0, (getHeight() - 12) - h - 4));
}
