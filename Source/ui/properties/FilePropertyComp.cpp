// The file row and its path field.
#include "FilePropertyComp.h"

#include <misc/LanguageManager.h>

// Builds a row from a label, a path field and a square browse button; a click on the button stores
// a marker as the row's value instead of a path, which leaves the choosing to whoever handles that
// value.
FilePropComp::FilePropComp (bool editable)
{
    setSelectAllWhenFocused (true);
    setReadOnly (! editable);
    setVisible (true);
    lookAndFeelChanged();
}

//==============================================================================
FilePropertyComp::FilePropertyComp (const PropertyID& id, const juce::String& tip,
                                    const quorvelle_engine::SelectableList& list, bool editable, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    showLabel = true;
    browseButton = new StandardButton ("...", 1, TRANS("Click to change this file"));
    addAndMakeVisible (browseButton);
    browseButton->addListener (this);

    content = new FilePropComp (editable);
    addAndMakeVisible (content);
    resized();
}

FilePropertyComp::~FilePropertyComp()
{
    browseButton->removeListener (this);
}

void FilePropertyComp::resized()
{
    const int w = getWidth(), h = getHeight(), d = getLabelWidthInPixels();

    // A 200 by 20 row with a 60 pixel label gets a field from 60 to 179 and a 16 pixel button at
    // 182.
    if (content != nullptr)
        content->setBounds (d, 0, std::max (0, w - d - h - 1), h);

    browseButton->setBounds (w - h + 2, 2, std::max (0, h - 4), std::max (0, h - 4));
}

void FilePropertyComp::buttonClicked (juce::Button*)
{
    setValue (juce::String (browseValue));
}
