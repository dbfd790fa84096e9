// The chooser of one or several existing files to open, whose "file:" box takes typing.
#include "OpenFilesChooser.h"
#include "../ColourScheme.h"

OpenFilesChooser::OpenFilesChooser (const juce::String& chooserTitle, const juce::File& initialLocation,
                                    const juce::String& filePatterns, bool severalFiles,
                                    juce::FilePreviewComponent* preview)
    : title (chooserTitle),
      filter (filePatterns, {}, {}),
      // Without canSelectMultipleItems: with it the browser makes its "file:" box read-only.
      browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
               initialLocation, &filter, preview),
      openButton (browser.getActionVerb()),
      cancelButton (TRANS("Cancel"))
{
    if (severalFiles)
    {
        if (auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent()))
            list->setMultipleSelectionEnabled (true);
        else if (auto* tree = dynamic_cast<juce::TreeView*> (browser.getDisplayComponent()))
            tree->setMultiSelectEnabled (true);
    }

    // The rows in the scheme's text, a selected one on the scheme's selection band, as the
    // application's trees draw theirs: readable on a dark scheme and a light one.
    if (auto* list = dynamic_cast<juce::Component*> (browser.getDisplayComponent()))
    {
        const auto text = schemeColours.schemeTextColour.withAlpha (1.0f);
        list->setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
        list->setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text);
        list->setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    }

    // The folder's path in the scheme's text on the box the look-and-feel frames (the
    // browser's own colours are black on white, which the frame darkens in a dark scheme).
    {
        const auto text = schemeColours.schemeTextColour.withAlpha (1.0f);
        browser.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
        browser.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, text.withAlpha ((juce::uint8) 0x99));
        browser.sendLookAndFeelChange();
    }

    addAndMakeVisible (browser);
    browser.addListener (this);

    addAndMakeVisible (openButton);
    openButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    openButton.onClick = [this] { open(); };

    addAndMakeVisible (cancelButton);
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    cancelButton.onClick = [this]
    {
        if (auto* top = getTopLevelComponent(); top != nullptr && top->isCurrentlyModal())
            top->exitModalState (0);
    };

    setSize (preview != nullptr ? 400 + preview->getWidth() : 600, 500);
    selectionChanged();
}

OpenFilesChooser::~OpenFilesChooser()
{
    browser.removeListener (this);
}

juce::TextEditor* OpenFilesChooser::getFileBox() const
{
    // The folder box is a combo box (its editor is its own child): the one text editor
    // among the browser's children is the "file:" box.
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;

    return nullptr;
}

juce::Array<juce::File> OpenFilesChooser::getChosenFiles() const
{
    auto* box = getFileBox();
    const auto text = box != nullptr ? box->getText() : juce::String();

    if (text.trim().isEmpty())
        return {};

    // The browser writes the names of the files picked in the list into the box, joined
    // by ", ", relative to the folder shown.
    juce::Array<juce::File> picked;
    juce::StringArray names;

    if (auto* list = browser.getDisplayComponent())
    {
        for (int i = 0; i < list->getNumSelectedFiles(); ++i)
        {
            const auto f = list->getSelectedFile (i);

            if (f.existsAsFile() && browser.isFileSuitable (f))
            {
                picked.add (f);
                names.add (f.getRelativePathFrom (browser.getRoot()));
            }
        }
    }

    if (! picked.isEmpty() && text == names.joinIntoString (", "))
        return picked;

    // Typed: an absolute path and one from the home folder stand for themselves, any other
    // is taken within the folder shown.
    const auto typed = browser.getRoot().getChildFile (text.trim());

    if (typed.existsAsFile())
        return { typed };

    return {};
}

juce::Array<juce::File> OpenFilesChooser::runModally()
{
    const juce::Component::SafePointer<juce::Component> hadFocus (juce::Component::getCurrentlyFocusedComponent());

    // The window gives its content its own size: the chooser's is taken first.
    const auto size = getLocalBounds();
    juce::ResizableWindow window (title, browser.findColour (juce::AlertWindow::backgroundColourId), true);
    window.setContentNonOwned (this, false);
    window.setResizable (true, true);
    window.setResizeLimits (300, 300, 1200, 1000);
    window.centreWithSize (size.getWidth(), size.getHeight());

    const int result = window.runModalLoop();

    window.setVisible (false);
    window.clearContentComponent();

    if (hadFocus != nullptr && hadFocus->isShowing())
        hadFocus->grabKeyboardFocus();

    return result != 0 ? getChosenFiles() : juce::Array<juce::File>();
}

void OpenFilesChooser::paint (juce::Graphics& g)
{
    header.draw (g, getLocalBounds().reduced (6).removeFromTop ((int) header.getHeight()).toFloat());
}

void OpenFilesChooser::resized()
{
    // The layout of the framework's own file chooser box: the title on top, the browser,
    // and Open at the right of the bottom row with Cancel to its left.
    const int buttonHeight = 26;
    auto area = getLocalBounds();

    header.createLayout (getLookAndFeel().createFileChooserHeaderText (title, {}), (float) getWidth() - 12.0f);
    area.removeFromTop (juce::roundToInt (header.getHeight()) + 10);

    browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20));
    auto buttons = area.reduced (16, 10);

    openButton.changeWidthToFitText (buttonHeight);
    openButton.setBounds (buttons.removeFromRight (openButton.getWidth() + 16));
    buttons.removeFromRight (16);

    cancelButton.changeWidthToFitText (buttonHeight);
    cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth()));
}

void OpenFilesChooser::selectionChanged()
{
    openButton.setEnabled (! getChosenFiles().isEmpty());
}

void OpenFilesChooser::fileDoubleClicked (const juce::File&)
{
    selectionChanged();
    open();
}

void OpenFilesChooser::open()
{
    if (getChosenFiles().isEmpty())
        return;

    if (auto* top = getTopLevelComponent(); top != nullptr && top->isCurrentlyModal())
        top->exitModalState (1);
}
