// The "Relink Lost Files" dialog of a project.
#include "RelinkLostFilesComponent.h"

#include "../../ColourScheme.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

RelinkLostFilesComponent::RelinkLostFilesComponent (Project& p)
    : project (p),
      chooseFolderButton (TRANS("Folder to search") + "..."),
      relinkSelectedButton (TRANS("Relink Selected Files")),
      relinkAllButton (TRANS("Relink All Files")),
      doneButton (TRANS("Done")),
      recursiveToggle (TRANS("Search Recursively")),
      searchAllToggle (TRANS("Search for All Files")),
      showUnlocatedToggle (TRANS("Show Unlocated Files"))
{
    setName (TRANS("Relink Lost Files"));
    helpText.setText (TRANS("This tool helps you find lost files by searching your computer to find matching file names.")
                        + " " + TRANS("Choose the folder to search; pick a match under each file, then relink. You cannot undo this command."),
                      juce::dontSendNotification);
    searchingLabel.setText (TRANS("Searching"), juce::dontSendNotification);
    searchingField.setReadOnly (true);
    searchingField.setInterceptsMouseClicks (false, false);

    recursiveToggle.setToggleState (true, juce::dontSendNotification);
    showUnlocatedToggle.setToggleState (true, juce::dontSendNotification);
    recursiveToggle.setTooltip (TRANS("Search recursively, including sub-folders"));
    searchAllToggle.setTooltip (TRANS("Include all project files in search"));
    showUnlocatedToggle.setTooltip (TRANS("Show files with no current matches found"));
    relinkSelectedButton.setTooltip (TRANS("Associate the selected files"));
    relinkAllButton.setTooltip (TRANS("Associate all files"));
    chooseFolderButton.setTooltip (TRANS("Sets the folder to scan for lost files"));

    for (auto* c : std::initializer_list<juce::Component*> { &helpText, &searchingLabel, &searchingField, &chooseFolderButton,
                                                             &relinkSelectedButton, &relinkAllButton, &doneButton,
                                                             &recursiveToggle, &searchAllToggle, &showUnlocatedToggle, &list })
        addAndMakeVisible (c);

    searchAllToggle.onClick = showUnlocatedToggle.onClick = [this] { rebuildRows(); };
    chooseFolderButton.onClick = [this]
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
        request.title = TRANS("Directory to search");
        request.initialLocation = project.getProjectFolder();
        const auto chosen = UIInteraction::chooseFiles (request);

        if (! chosen.isEmpty())
            setDirectoryToSearch (chosen.getFirst());
    };
    relinkSelectedButton.onClick = [this] { relink (true); };
    relinkAllButton.onClick = [this] { relink (false); };
    doneButton.onClick = [this] { exitModalState (0); };

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setMultipleSelectionEnabled (true);

    files = RelinkLostFiles::findFilesToFind (project);
    filter.setFileList (files);
    scanner.addChangeListener (this);
    thread.startThread();
    rebuildRows();
    setSize (900, 580);
}

RelinkLostFilesComponent::~RelinkLostFilesComponent()
{
    scanner.removeChangeListener (this);
    scanner.clear();
    thread.stopThread (5000);
    list.setModel (nullptr);
}

void RelinkLostFilesComponent::show (Project& p)
{
    RelinkLostFilesComponent dialog (p);

    if (UIInteraction::canShowWindows())
    {
        dialog.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);
        dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
        dialog.setVisible (true);
        dialog.toFront (true);
    }

    UIInteraction::runModalDialog (dialog);
}

void RelinkLostFilesComponent::setDirectoryToSearch (const juce::File& f)
{
    const auto folder = f.isDirectory() ? f : f.getParentDirectory();

    // A walk of a whole disk or home folder takes long and finds much.
    if (recursiveToggle.getToggleState()
         && (folder == juce::File ("/") || folder == juce::File::getSpecialLocation (juce::File::userHomeDirectory))
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Are you sure?"),
                                              TRANS("Scanning system folders can take a long time and give multiple results. Consider using a more specific folder.")
                                                + "\r\n" + TRANS("If you are sure you want to proceed, press OK.")))
        return;

    searchingField.setText (folder.getFullPathName(), juce::dontSendNotification);
    scanner.beginScan (folder, recursiveToggle.getToggleState());
}

void RelinkLostFilesComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (RelinkLostFiles::addMatches (files, scanner.getFoundFiles()))
        rebuildRows();
}

void RelinkLostFilesComponent::rebuildRows()
{
    rows.clear();
    const bool all = searchAllToggle.getToggleState(), unlocated = showUnlocatedToggle.getToggleState();

    for (int i = 0; i < (int) files.size(); ++i)
    {
        const auto& f = files[(size_t) i];

        if (! (all || (f.isMissing && (! f.matches.isEmpty() || unlocated))))
            continue;

        rows.push_back ({ i, -1 });

        for (int m = 0; m < f.matches.size(); ++m)
            rows.push_back ({ i, m });
    }

    list.updateContent();
    list.repaint();
}

void RelinkLostFilesComponent::selectMatch (int record, int match)
{
    if (juce::isPositiveAndBelow (record, (int) files.size()))
    {
        files[(size_t) record].selectedMatch = match;
        list.repaint();
    }
}

int RelinkLostFilesComponent::relink (bool selectedOnly)
{
    juce::Array<int> chosen;

    if (selectedOnly)
        for (int i = 0; i < list.getNumSelectedRows(); ++i)
            if (juce::isPositiveAndBelow (list.getSelectedRow (i), (int) rows.size()))
                chosen.addIfNotAlreadyThere (rows[(size_t) list.getSelectedRow (i)].record);

    const int changed = RelinkLostFiles::performRelink (project, files, selectedOnly ? &chosen : nullptr);
    rebuildRows();
    return changed;
}

int RelinkLostFilesComponent::getNumRows()
{
    return (int) rows.size();
}

void RelinkLostFilesComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto r = rows[(size_t) row];
    const auto& f = files[(size_t) r.record];
    const auto text = findColour (juce::Label::textColourId);
    g.setFont (13.0f);

    if (selected)
        g.fillAll (text.withAlpha ((juce::uint8) 0x3f));

    if (r.match < 0)
    {
        // A file with no match yet shows in the warning colour.
        g.setColour (f.matches.isEmpty() ? schemeColours.yellow : text.withAlpha ((juce::uint8) 0xe6));
        g.drawText (f.fileName, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
        return;
    }

    if (r.match == f.selectedMatch)
    {
        g.setColour (schemeColours.cyan.withAlpha ((juce::uint8) 0x7f));
        g.fillRect (10, 0, width - 10, height);
    }

    g.setColour (text.withAlpha ((juce::uint8) 0xcc));
    g.drawText (f.matches[r.match], 14, 0, width - 14, height, juce::Justification::centredLeft, true);
}

void RelinkLostFilesComponent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, (int) rows.size()) && rows[(size_t) row].match >= 0)
        selectMatch (rows[(size_t) row].record, rows[(size_t) row].match);
}

void RelinkLostFilesComponent::paint (juce::Graphics& g)
{
    // The scheme sets the colours of boxes, not of plain windows: the dialog is one.
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
}

void RelinkLostFilesComponent::resized()
{
    auto r = getLocalBounds().reduced (10);
    helpText.setBounds (r.removeFromTop (48));

    auto top = r.removeFromTop (24);
    chooseFolderButton.setBounds (top.removeFromLeft (200));
    top.removeFromLeft (10);
    searchAllToggle.setBounds (top.removeFromRight (180));
    recursiveToggle.setBounds (top.removeFromRight (180));
    r.removeFromTop (6);

    auto searching = r.removeFromTop (24);
    searchingLabel.setBounds (searching.removeFromLeft (80));
    searchingField.setBounds (searching);
    r.removeFromTop (6);

    auto bottom = r.removeFromBottom (26);
    doneButton.setBounds (bottom.removeFromRight (100));
    bottom.removeFromRight (10);
    relinkAllButton.setBounds (bottom.removeFromRight (160));
    bottom.removeFromRight (10);
    relinkSelectedButton.setBounds (bottom.removeFromRight (180));
    showUnlocatedToggle.setBounds (bottom.removeFromLeft (200));
    r.removeFromBottom (6);
    list.setBounds (r);
}
