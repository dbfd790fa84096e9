// The file row: a labelled field showing a file's path and a small browse button that
// asks the panel to let the user choose another file.
#pragma once

#include "PropertyTextEditor.h"

#include <ui/widgets/StandardButton.h>

/** The path field of a file row: one line that selects all its text when it gains the
    focus; read-only unless the row was made editable.
*/
class FilePropComp  : public PropertyTextEditor
{
public:
    explicit FilePropComp (bool editable);
};

/** A file row. Its browse button writes "$browse"; the panel class then lets the user
    choose a file.
*/
class FilePropertyComp  : public LabeledPropertyComp,
                          public juce::Button::Listener
{
public:
    FilePropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                      bool editable, float labelWidth);
    ~FilePropertyComp() override;

    /** The value the browse button writes. */
    static constexpr const char* browseValue = "$browse";

    FilePropComp* getEditor() const noexcept        { return dynamic_cast<FilePropComp*> (content); }
    StandardButton& getBrowseButton() const noexcept { return *browseButton; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    StandardButton* browseButton = nullptr;   // a child, deleted with the others
};
