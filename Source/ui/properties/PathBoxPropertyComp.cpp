// The folder path list, its row editor and its row.
#include "PathBoxPropertyComp.h"

#include <misc/LanguageManager.h>
#include <misc/UIInteraction.h>

// Keeps a folder search path in a list and in the row's value, in step both ways. The user's edits
// change path first, then the list box, then send a change message; PathBoxComp listens to its own
// messages and writes the path's text to the row. In the other direction, refresh parses the row's
// text into path. The buttons are laid out in the order the addButton calls run, which is the
// declaration order of the reference members, so reordering those members moves the buttons.
FilePathEditorComponent::FilePathEditorComponent()
    : PropertyListEditor (TRANS("Paths")),
      removeButton (addButton (TRANS("Remove Path"))),
      addPathButton (addButton (TRANS("Add Path") + "...")),
      moveUpButton (addButton (TRANS("Move Up"))),
      moveDownButton (addButton (TRANS("Move Down")))
{
    initialiseList();
}

void FilePathEditorComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A row outside path paints as empty text, so a stale row number never indexes the path.
    const auto text = row >= 0 && row < path.getNumPaths() ? path[row].getFullPathName() : juce::String();
    paintRowText (g, width, height, selected, text);
}

void FilePathEditorComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void FilePathEditorComponent::returnKeyPressed (int row)
{
    if (row < 0 || row >= path.getNumPaths())
        return;

    juce::Component::SafePointer<FilePathEditorComponent> self (this);
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
    request.title = TRANS("Choose directory");
    request.initialLocation = path[row];
    request.filePatterns = "*";
    const auto results = UIInteraction::chooseFiles (request);

    // The chooser runs modally: the panel may have rebuilt its rows meanwhile.
    if (self == nullptr || results.isEmpty() || row >= path.getNumPaths())
        return;

    const auto chosen = results.getFirst();

    if (chosen.getFullPathName().isEmpty() || ! chosen.isDirectory())
        return;

    // Removing before inserting at the same index keeps the folder's place. For the last of three,
    // removal leaves two and inserting at 2 appends.
    path.remove (row);
    path.add (chosen, row);
    listBox->updateContent();
    sendChangeMessage();
}

void FilePathEditorComponent::addFolder()
{
    juce::Component::SafePointer<FilePathEditorComponent> self (this);
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
    request.title = TRANS("Add directory to path");
    request.initialLocation = juce::File::getCurrentWorkingDirectory();
    request.filePatterns = "*";
    const auto results = UIInteraction::chooseFiles (request);

    if (self == nullptr || results.isEmpty())
        return;

    const auto chosen = results.getFirst();

    if (chosen.getFullPathName().isEmpty() || ! chosen.isDirectory())
    {
        // The name replaces XDRX after translation, so the lookup key stays the same for any
        // folder.
        const bool addAnyway = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Not a valid path"),
                                                               TRANS("The directory XDRX does not exist. Do you still want to add it to the path?")
                                                                   .replace ("XDRX", chosen.getFullPathName()),
                                                               {}, {}, this);

        // The question is modal too, so the component can be gone by the time it is answered.
        if (self == nullptr || ! addAnyway)
            return;
    }

    // With no selection s is -1, and the folder goes to the end; otherwise it goes in before the
    // selected one.
    const int s = getSelectedRow();
    path.add (chosen, s);
    listBox->updateContent();
    sendChangeMessage();
}

void FilePathEditorComponent::moveSelected (int direction)
{
    const int s = getSelectedRow(), target = s + direction;

    // The test of s is needed besides that of target: with nothing selected, moving down gives
    // target 0, which looks valid.
    if (s < 0 || s >= path.getNumPaths() || target < 0 || target >= path.getNumPaths())
        return;

    // The folder is copied before removal, and target counts in the shortened list. Moving A down
    // in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    const auto folder = path[s];
    path.remove (s);
    path.add (folder, target);
    selectRowAlone (target);
    sendChangeMessage();
}

void FilePathEditorComponent::buttonClicked (juce::Button* b)
{
    if (b == &removeButton)
    {
        const int s = getSelectedRow();

        if (s >= 0 && s < path.getNumPaths())
        {
            path.remove (s);
            listBox->updateContent();
            sendChangeMessage();
        }
    }
    else if (b == &addPathButton)
    {
        addFolder();
    }
    else if (b == &moveUpButton)
    {
        moveSelected (-1);
    }
    else if (b == &moveDownButton)
    {
        moveSelected (1);
    }
}

//==============================================================================
PathBoxComp::PathBoxComp()
{
    addChangeListener (this);
}

PathBoxComp::~PathBoxComp()
{
    removeChangeListener (this);
}

void PathBoxComp::refresh()
{
    const juce::FileSearchPath stored (getRowValueText (*this));

    // Both sides are compared in the written form of a search path, so an unchanged value leaves
    // the list and its selection alone.
    if (stored.toString() == path.toString())
        return;

    path = stored;
    // This message also reaches changeListenerCallback, which writes nothing if the row's value
    // already equals the path's text.
    sendChangeMessage();
    listBox->updateContent();
    listBox->repaint();
}

void PathBoxComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == this)
        writeTextToRowIfChanged (*this, path.toString());
}

//==============================================================================
PathBoxPropertyComp::PathBoxPropertyComp (const PropertyID& id, const juce::String& tip,
                                          const quorvelle_engine::SelectableList& list, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    // The row must get the editor as its direct child: getParentRow looks one level up, and the
    // base destructor deletes the row's children.
    content = new PathBoxComp();
    addAndMakeVisible (content);
    // Any earlier layout found content null, so the editor is placed here by hand.
    resized();
}
