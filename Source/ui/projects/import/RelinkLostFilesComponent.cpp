// The "Relink Lost Files" dialog of a project.
#include "RelinkLostFilesComponent.h"

#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../properties/CustomPropertyComp.h"
#include "../../properties/TextPropertyComp.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    const char* const searchRecursivelyRow = "Search Recursively";
    const char* const searchForAllFilesRow = "Search for All Files";
    const char* const showUnlocatedFilesRow = "Show Unlocated Files";
    const char* const relinkSelectedRow = "Relink Selected Files";
    const char* const relinkAllRow = "Relink All Files";

    bool isRelinkRow (const juce::String& caption, const char* label)    { return caption == translateLabel (PropertyID (label)); }

    juce::String getFirstHelpText()
    {
        return TRANS("This tool helps you find lost files by searching your computer to find matching file names. To use it, select a directory from the Search Location list. This will then be displayed in the Searching field.")
                 + "\r\n" + TRANS("To change the directory displayed in the in the list, change the Root Directory path.")
                 + "\r\n" + TRANS("To include sub-directories in the search ensure Search Recursively is checked.")
                 + "\r\n" + TRANS("If you want to list all project files, not only those that are missing check Search All Files.");
    }

    juce::String getSecondHelpText()
    {
        return TRANS("Any missing files will appear in red below, non-missing files will appear in white. Once suitable matches have been found they will appear as a list under the file name. Select the required file to match, you can preview the file to right to ensure it is correct.")
                 + "\r\n" + TRANS("Once you have finished, click either the Associate Selected Files or Associate All Files buttons to complete the match.")
                 + "\r\n" + TRANS("You cannot undo this command.") + "\r\n";
    }

    /** The red, green and blue of the colour times the factor, truncated; alpha kept. */
    juce::Colour scaled (juce::Colour c, float factor, juce::uint8 alpha)
    {
        return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                             (juce::uint8) (c.getBlue() * factor), alpha);
    }

    /** Whether the results are drawn on a light background. (The scheme's "dark"
        colour is near black in every scheme, so the list's own background decides.)
    */
    bool isOnLightBackground()
    {
        return TrackViewHelpers::perceivedBrightness (schemeColours.containerBackground) > 0.6f;
    }
}

//==============================================================================
RelinkLostFilesComponent::RootDirectoryChooser::RootDirectoryChooser (const juce::File& folder)
    : juce::FilenameComponent (TRANS("Folder to search") + ":", folder, false, true, false, {}, {},
                               TRANS("Directory to search"))
{
    lookAndFeelChanged();
}

void RelinkLostFilesComponent::RootDirectoryChooser::lookAndFeelChanged()
{
    juce::FilenameComponent::lookAndFeelChanged();

    // The base makes its browse button again with every look-and-feel; the folder is
    // asked for through the dialog seam, never through a chooser of its own.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->onClick = [this] { browse(); };
}

void RelinkLostFilesComponent::RootDirectoryChooser::browse()
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
    request.title = TRANS("Directory to search");
    request.initialLocation = getLocationToBrowse();

    const auto chosen = UIInteraction::chooseFiles (request);

    if (! chosen.isEmpty())
        setCurrentFile (chosen.getFirst(), true, juce::sendNotificationAsync);
}

//==============================================================================
RelinkLostFilesComponent::RelinkLostFilesComponent (Project& p)
    : SimpleDialogBox (TRANS("Relink Lost Files"), 18, 29, 50, TRANS("Done")),
      project (p),
      rootChooser (p.getProjectFolder())
{
    CRASH_TRACER;
    setName (TRANS("Relink Lost Files"));
    auto& set = *internalSelectable->propertySet;
    const auto textColour = schemeColours.schemeTextColour;

    // The help texts in the results' font, so that each fits its three rows.
    set.addProperty (new TextPropertyComp (PropertyID (getFirstHelpText()), {}, set.selection, 0.0f,
                                           juce::Colours::transparentBlack, textColour, (int) resultsFont.getHeight()),
                     0, 0, 18, 3);
    set.addToggleButtonProperty (PropertyID (searchRecursivelyRow), TRANS("Search recursively, including sub-folders"), 0, 14, 3, 4);
    set.addToggleButtonProperty (PropertyID (searchForAllFilesRow), TRANS("Include all project files in search"), 0, 10, 3, 4);

    rootChooser.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentWhite);
    rootChooser.addListener (this);
    addCustomRow ("Root Directory", TRANS("Sets the base folder to display"), rootChooser, 0, 4, 18, 1, 2.0f);

    folderTree = std::make_unique<juce::FileTreeComponent> (directoryList);
    folderTree->setItemHeight (lineHeight);
    folderTree->getViewport()->setScrollBarThickness (8);
    folderTree->addListener (this);
    addCustomRow ("Search Location", TRANS("Sets the folder to scan for lost files"), *folderTree, 0, 5, 18, 8, 2.0f);

    searchingField.setReadOnly (true);
    searchingField.setInterceptsMouseClicks (false, false);
    addCustomRow ("Searching", TRANS("Currently searching folder"), searchingField, 0, 13, 17, 1, 2.0f);

    spinner.setVisible (false);
    addCustomRow ("wait", {}, spinner, 17, 13, 1, 1, 0.0f);

    set.addProperty (new TextPropertyComp (PropertyID (getSecondHelpText()), {}, set.selection, 0.0f,
                                           juce::Colours::transparentBlack, textColour, (int) resultsFont.getHeight()),
                     0, 15, 18, 3);

    resultsRoot = std::make_unique<ResultsRootItem> (files);
    resultsTree.setRootItem (resultsRoot.get());
    resultsTree.setRootItemVisible (false);
    resultsRoot->setOpen (true);
    resultsRoot->setLinesDrawnForSubItems (false);
    resultsTree.setMultiSelectEnabled (true);
    resultsTree.getViewport()->setScrollBarThickness (8);
    addCustomRow ("Search Results", TRANS("Choose a match from the results found for each file"), resultsTree, 0, 18, 16, 10, 2.0f);
    addCustomRow ("File Preview", {}, preview, 16, 18, 2, 10, 0.0f);

    // The folders of the project, the filter's names, the walk's thread and its first
    // folder.
    directoryToSearch = project.getProjectFolder();
    scanner.addChangeListener (this);
    setRootDirectory (project.getProjectFolder());

    files = RelinkLostFiles::findFilesToFind (project);
    filter.setFileList (files);
    updateResultsTree();

    searchThread.startThread (juce::Thread::Priority::low);
    setDirectoryToSearch (rootChooser.getCurrentFile());

    set.addToggleButtonProperty (PropertyID (showUnlocatedFilesRow), TRANS("Show files with no current matches found"), 0, 6, 28, 4);
    set.addButtonProperty (PropertyID (relinkSelectedRow), TRANS("Associate the selected files"), 3, 10, 28, 4);
    set.addButtonProperty (PropertyID (relinkAllRow), TRANS("Associate all files"), 3, 14, 28, 4);

    createButtons();
    lookAndFeelChanged();
}

RelinkLostFilesComponent::~RelinkLostFilesComponent()
{
    CRASH_TRACER;

    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
    rootChooser.removeListener (this);
    folderTree->removeListener (this);
    scanner.removeChangeListener (this);

    // The rows let go of the components, which are this dialog's own.
    for (auto* row : customRows)
        row->setContentComponent (nullptr);

    folderTree.reset();
    directoryList.clear();
    searchThread.stopThread (5000);
    resultsTree.setRootItem (nullptr);
    resultsRoot.reset();
    scanner.clear();
}

void RelinkLostFilesComponent::show (Project& p)
{
    RelinkLostFilesComponent dialog (p);
    dialog.runModal();
}

void RelinkLostFilesComponent::closeButtonPressed()
{
    exitModalState (0);
}

void RelinkLostFilesComponent::addCustomRow (const char* label, const juce::String& tooltip, juce::Component& c,
                                             int x, int y, int width, int height, float labelWidth)
{
    auto& set = *internalSelectable->propertySet;
    auto* row = new CustomPropertyComp (PropertyID (label), tooltip, set.selection, labelWidth);
    row->setContentComponent (&c);
    customRows.add (row);
    set.addProperty (row, x, y, width, height);
}

void RelinkLostFilesComponent::lookAndFeelChanged()
{
    SimpleDialogBox::lookAndFeelChanged();
    const auto text = schemeColours.schemeTextColour;

    if (folderTree != nullptr)
    {
        folderTree->setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
        folderTree->setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colours::transparentWhite);
        folderTree->setColour (juce::TreeView::selectedItemBackgroundColourId, text.withAlpha ((juce::uint8) 0x3f));
    }

    searchingField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        resultsTree.setLookAndFeel (instances->noPlusMinusLookAndFeel);

    resultsTree.setColour (juce::TreeView::selectedItemBackgroundColourId, text.withAlpha ((juce::uint8) 0x3f));
    resultsTree.repaint();
}

//==============================================================================
juce::var RelinkLostFilesComponent::getProperty (const juce::String& caption)
{
    if (isRelinkRow (caption, searchRecursivelyRow))   return searchRecursively;
    if (isRelinkRow (caption, searchForAllFilesRow))   return searchForAllFiles;
    if (isRelinkRow (caption, showUnlocatedFilesRow))  return showUnlocatedFiles;

    return caption;
}

void RelinkLostFilesComponent::setProperty (const juce::String& caption, const juce::var& value)
{
    if (isRelinkRow (caption, searchRecursivelyRow))
    {
        searchRecursively = (bool) value;

        // The folder is walked again with the new setting (after the question, for a
        // root or the home folder).
        beginScanOf (directoryToSearch);
    }
    else if (isRelinkRow (caption, searchForAllFilesRow) || isRelinkRow (caption, showUnlocatedFilesRow))
    {
        (isRelinkRow (caption, searchForAllFilesRow) ? searchForAllFiles : showUnlocatedFiles) = (bool) value;
        copyFlagsToRecords();
        refreshResults();
    }
    else if (isRelinkRow (caption, relinkSelectedRow))
    {
        performRelink (true);
    }
    else if (isRelinkRow (caption, relinkAllRow))
    {
        performRelink (false);
    }
}

//==============================================================================
void RelinkLostFilesComponent::setRootDirectory (const juce::File& folder)
{
    directoryList.setDirectory (folder, true, false);
    setDirectoryToSearch (folder);
}

juce::File RelinkLostFilesComponent::getDirectoryToSearch() const
{
    return directoryToSearch;
}

bool RelinkLostFilesComponent::isDirectorySensible (const juce::File& folder)
{
    if (! searchRecursively)
        return true;

    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    roots.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    if (! roots.contains (folder))
        return true;

    return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Are you sure?"),
                                           TRANS("Scanning system folders can take a long time and give multiple results. Consider using a more specific folder.")
                                             + "\r\n" + TRANS("If you are sure you want to proceed, press OK."));
}

void RelinkLostFilesComponent::showDirectoryAgain (const juce::File& folder)
{
    directoryList.setDirectory (folder, true, false);
    rootChooser.setCurrentFile (folder, true, juce::dontSendNotification);
}

void RelinkLostFilesComponent::setDirectoryToSearch (const juce::File& f)
{
    const auto folder = f.isDirectory() ? f : f.getParentDirectory();

    if (! isDirectorySensible (folder))
    {
        showDirectoryAgain (directoryToSearch);
        return;
    }

    directoryToSearch = folder;

    if (scanner.getFolder() != folder)
        scanner.beginScan (folder, searchRecursively);

    searchingField.setText (folder.getFullPathName(), juce::sendNotification);
}

void RelinkLostFilesComponent::beginScanOf (const juce::File& folder)
{
    if (! isDirectorySensible (folder))
        return;

    scanner.beginScan (folder, searchRecursively);
    searchingField.setText (folder.getFullPathName(), juce::sendNotification);
}

//==============================================================================
void RelinkLostFilesComponent::filenameComponentChanged (juce::FilenameComponent* chooser)
{
    if (chooser == &rootChooser)
        setRootDirectory (rootChooser.getCurrentFile());
}

void RelinkLostFilesComponent::selectionChanged()
{
    // The folder selected (by the keys too) is the one searched.
    if (folderTree != nullptr)
    {
        if (const auto selected = folderTree->getSelectedFile(); selected.isDirectory())
        {
            folderJustSelected = selected;
            setDirectoryToSearch (selected);
        }
    }
}

void RelinkLostFilesComponent::fileClicked (const juce::File& f, const juce::MouseEvent&)
{
    // A click that selected the folder was answered by the selection change already
    // (a refused folder is not asked about twice).
    const bool answered = f == folderJustSelected;
    folderJustSelected = juce::File();

    if (! answered && f.isDirectory())
        setDirectoryToSearch (f);
}

void RelinkLostFilesComponent::fileDoubleClicked (const juce::File& f)
{
    if (folderTree != nullptr && f.isDirectory())
        rootChooser.setCurrentFile (f, true, juce::sendNotificationAsync);
}

void RelinkLostFilesComponent::browserRootChanged (const juce::File& folder)
{
    setDirectoryToSearch (folder);
}

void RelinkLostFilesComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &scanner)
        updateSearchResults();
}

//==============================================================================
void RelinkLostFilesComponent::updateSearchResults()
{
    spinner.setVisible (true);

    if (RelinkLostFiles::addMatches (files, scanner.getFoundFiles()))
        refreshResults();

    if (! scanner.isScanning())
        spinner.setVisible (false);
}

void RelinkLostFilesComponent::copyFlagsToRecords()
{
    for (auto& f : files)
    {
        f.showUnlocated = showUnlocatedFiles;
        f.searchAll = searchForAllFiles;
    }
}

void RelinkLostFilesComponent::refreshResults()
{
    resultsRoot->treeHasChanged();
    resultsTree.repaint();
}

void RelinkLostFilesComponent::updateResultsTree()
{
    resultsRoot->clearSubItems();

    for (auto& f : files)
    {
        auto* row = new ResultItem (*this, f);
        resultsRoot->addSubItem (row);
        row->setOpen (f.isMissing);
    }

    copyFlagsToRecords();
    refreshResults();
    setDirectoryToSearch (rootChooser.getCurrentFile());
}

int RelinkLostFilesComponent::performRelink (bool selectedOnly)
{
    CRASH_TRACER;
    juce::Array<int> chosen;

    for (int i = resultsRoot->getNumSubItems(); --i >= 0;)
        if (auto* row = dynamic_cast<ResultItem*> (resultsRoot->getSubItem (i)))
            if (row->isSelected() && row->isShown())
                chosen.add ((int) (&row->record - files.data()));

    const int changed = RelinkLostFiles::performRelink (project, files, selectedOnly ? &chosen : nullptr);
    updateResultsTree();
    return changed;
}

//==============================================================================
RelinkLostFilesComponent::ResultItem::ResultItem (RelinkLostFilesComponent& o, FileToFind& f)
    : owner (o), record (f)
{
    setDrawsInLeftMargin (true);
}

bool RelinkLostFilesComponent::ResultItem::isShown() const
{
    return record.searchAll || (record.isMissing && (! record.matches.isEmpty() || record.showUnlocated));
}

bool RelinkLostFilesComponent::ResultItem::mightContainSubItems()
{
    return ! record.matches.isEmpty();
}

int RelinkLostFilesComponent::ResultItem::getItemHeight() const
{
    if (! isShown())
        return 0;

    return isOpen() ? lineHeight * (record.matches.size() + 1) : lineHeight;
}

int RelinkLostFilesComponent::ResultItem::getItemWidth() const
{
    const auto& font = owner.getResultsFont();

    if (! isOpen())
        return (int) std::ceil (font.getStringWidthFloat (record.fileName));

    if ((record.searchAll || record.isMissing) && ! record.matches.isEmpty())
    {
        float widest = 0.0f;

        for (auto& m : record.matches)
            widest = std::max (widest, font.getStringWidthFloat (m));

        return (int) std::ceil (widest) + 12;
    }

    return -1;
}

void RelinkLostFilesComponent::ResultItem::paintItem (juce::Graphics& g, int width, int)
{
    const bool light = isOnLightBackground();
    const float factor = light ? 0.71428573f : 1.0f;
    g.setFont (owner.getResultsFont());

    g.setColour (record.matches.isEmpty() ? scaled (schemeColours.yellow, factor, schemeColours.yellow.getAlpha())
                                          : schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0xe6));
    g.drawText (record.fileName, 0, 0, width, lineHeight, juce::Justification::centredLeft, true);

    if (! record.matches.isEmpty())
        juce::LookAndFeel::getDefaultLookAndFeel().drawTreeviewPlusMinusBox (g, { -20.0f, 0.0f, 18.0f, 18.0f },
                                                                             juce::Colour (0xffff0000), isOpen(), false);

    if (! isOpen())
        return;

    // White would vanish on a light list: there the matches are in the text colour.
    const auto matchColour = light ? schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0xcc)
                                   : juce::Colours::white.withAlpha ((juce::uint8) 0xcc);

    for (int i = 0; i < record.matches.size(); ++i)
    {
        const int y = lineHeight * (i + 1);

        if (i == record.selectedMatch)
        {
            g.setColour (scaled (schemeColours.cyan, factor, 0x7f));
            g.fillRect (10, y, width - 10, lineHeight);
        }

        g.setColour (matchColour);
        g.drawText (record.matches[i], 10, y, width - 10, lineHeight, juce::Justification::centredLeft, true);
    }
}

void RelinkLostFilesComponent::ResultItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.y < lineHeight)
        return;

    record.selectedMatch = (e.y - lineHeight) / lineHeight;
    repaintItem();
    owner.preview.selectedFileChanged (juce::isPositiveAndBelow (record.selectedMatch, record.matches.size())
                                         ? juce::File (record.matches[record.selectedMatch]) : juce::File());
}
