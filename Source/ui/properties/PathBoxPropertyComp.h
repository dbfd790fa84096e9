// The folder path list row: a list of folders to search that the user adds to, removes
// from, reorders and edits with a folder chooser.
#pragma once

#include "PropertyListEditor.h"

/** A list of folders with the buttons "Add Path...", "Remove Path", "Move Up" and
    "Move Down"; a double-click or Return on a row replaces its folder with another
    existing one. The folder choosers and the question go through the dialog seam.
*/
class FilePathEditorComponent  : public PropertyListEditor
{
public:
    FilePathEditorComponent();

    int getNumRows() override                           { return path.getNumPaths(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void buttonClicked (juce::Button*) override;

    juce::FileSearchPath path;
    StandardButton& removeButton;
    StandardButton& addPathButton;
    StandardButton& moveUpButton;
    StandardButton& moveDownButton;

private:
    void addFolder();
    void moveSelected (int direction);
};

/** The editor of a folder path row: its folders are the row's value, and a change writes
    them back in the written form of a search path.
*/
class PathBoxComp  : public FilePathEditorComponent,
                     public Refreshable,
                     public juce::ChangeListener
{
public:
    PathBoxComp();
    ~PathBoxComp() override;

    void refresh() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
};

/** The folder path row: the list takes the whole row (no label is drawn). */
class PathBoxPropertyComp  : public LabeledPropertyComp
{
public:
    PathBoxPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                         float labelWidth);

    PathBoxComp* getEditor() const noexcept     { return dynamic_cast<PathBoxComp*> (content); }
};
