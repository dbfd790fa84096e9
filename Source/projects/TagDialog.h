// The "Tags" dialog: edits the tags of several library items at once (loops, presets and
// plug-ins in any mix), and offers to bring loops that lie outside the loop folders in.
#pragma once

#include "LibraryManager.h"
#include "TagManager.h"

#include <ui/MiscComponents.h>
#include <ui/properties/CustomPropertyComp.h>
#include <ui/widgets/StandardDialogueBox.h>

/** The items' tags as tag buttons over the tags of the items' libraries. Tags every item
    carries start selected; tags only some carry start selected at half opacity until the
    user touches them. OK gives every item the selected tags and takes the deselected
    ones off every item; untouched partial tags stay as they were on each item.

    Before that, edited loops whose files lie outside the loop folders are imported into
    the user loop folder or have their folders added to the loop folders (the user
    setting "newLoopMode": 0, 1, or 2 to ask), and a silent loop scan starts.

    Cancel (or closing the window) deletes the dialog and changes nothing; OK deletes it
    when it is done. Message thread only.
*/
class TagDialogueBox  : public OkCancelDialogBox
{
public:
    /** Takes over the items: LOOP, PRESET or PLUGIN trees of the libraries (shared
        handles, so changes reach the libraries), or invalid trees for files that have no
        library entry.
    */
    explicit TagDialogueBox (juce::OwnedArray<juce::ValueTree>& items);
    ~TagDialogueBox() override;

    /** The selected tags that some but not all items carry and that the user has not
        clicked or typed since the dialog opened: the tags drawn at half opacity.
    */
    juce::StringArray findPartialTags();

    void closeButtonPressed() override;
    void okPressed() override;

    /** "Add Tag": the typed text (trimmed) becomes a new tag, selected at once. */
    void setProperty (const juce::String& caption, const juce::var& value) override;

    /** "Add Tag" always reads as empty text. */
    juce::var getProperty (const juce::String& caption) override;

    juce::OwnedArray<juce::ValueTree> items;
    juce::SharedResourcePointer<LibraryManager> libraryManager;
    TagManager tagManager;
    TagComponent<TagManager> tagComponent { tagManager };

    /** The values of "newLoopMode". */
    enum NewLoopMode { importLoops = 0, addLoopPaths = 1, askForLoops = 2 };

private:
    juce::ReferenceCountedObjectPtr<CustomPropertyComp> tagsRowComp;

    juce::StringArray getUnionOfItemTags() const;
    void bringOutsideLoopsIn();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagDialogueBox)
};

/** Makes a TagDialogueBox for the items (taken over) and runs it modally; returns when the
    dialog has gone. Message thread.
*/
void showTagDialogue (juce::OwnedArray<juce::ValueTree>& items);
