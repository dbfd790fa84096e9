// The chooser of one or several existing files to open, whose "file:" box takes a typed
// path as well as the names of the files picked in its list.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** A file list with its folder box and "file:" box, and Open and Cancel below.

    JUCE's own chooser for several files keeps its "file:" box read-only: only a click
    in the list chose anything there. This one lets the list pick several files and
    still lets the user type into the box: while the box shows the names of the files
    picked in the list those files are chosen, and once the user has typed in it the one
    file the typed text names is. Open is enabled exactly while what is chosen is one or
    more existing files.
*/
class OpenFilesChooser  : public juce::Component,
                          private juce::FileBrowserListener
{
public:
    /** A chooser starting in the folder (or the folder of the file) with the patterns
        ("*.wav;*.mid"); several files can be picked in the list when asked. The preview,
        when given, stays the caller's and is shown beside the list.
    */
    OpenFilesChooser (const juce::String& title, const juce::File& initialLocation, const juce::String& filePatterns,
                      bool severalFiles, juce::FilePreviewComponent* preview = nullptr);
    ~OpenFilesChooser() override;

    /** What Open gives now: the files picked in the list while the box shows their names
        as the list wrote them, else the file that the box's text names (an absolute path,
        one from the home folder "~", or a path within the folder shown); none when the
        box is empty, or when a named file is missing or is a folder.
    */
    juce::Array<juce::File> getChosenFiles() const;

    /** Shows the chooser in a window of its own on the desktop, modally, until Open or
        Cancel (or Escape); the files chosen, none when cancelled. The keyboard focus goes
        back to the component that had it before.
    */
    juce::Array<juce::File> runModally();

    juce::FileBrowserComponent& getBrowser() noexcept     { return browser; }
    juce::TextButton& getOpenButton() noexcept            { return openButton; }
    juce::TextButton& getCancelButton() noexcept          { return cancelButton; }

    /** The browser's "file:" box. */
    juce::TextEditor* getFileBox() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override   { selectionChanged(); }

    /** Ends the modal state with 1 when there is anything to open. */
    void open();

    juce::String title;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::TextButton openButton, cancelButton;
    juce::TextLayout header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenFilesChooser)
};
