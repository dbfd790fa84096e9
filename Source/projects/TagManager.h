// The model behind a set of tag buttons: the tags of the libraries gathered into one
// list, which of them are chosen, and the tags typed in a dialog.
#pragma once

#include "TaggedLibrary.h"
#include <functional>

/** Gathers the tags of the loop, preset and plug-in libraries (or of the ones given to
    setLibraries) into availableTags, keeps selectedTags, and broadcasts a change message
    when either may have changed. A plain member of the component that shows it; its
    owner keeps the libraries alive with a LibraryManager made before it. Message thread
    only.
*/
class TagManager  : public juce::ChangeBroadcaster,
                    public juce::ChangeListener
{
public:
    TagManager();
    ~TagManager() override;

    /** Any change of any library makes the next updateTags rebuild the list. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Rebuilds availableTags when it is stale and drops selected tags that are no longer
        available. Sends nothing.
    */
    void updateTags();

    /** Records the tag as touched and selects it when it is available (a library's tag or
        one of newTags); with deselectOthers the selection is emptied first, also when the
        tag is not available. Broadcasts.
    */
    void selectTag (const juce::String& tag, bool deselectOthers);

    /** Records and selects each available tag of the list; deselects nothing. Broadcasts. */
    void selectTags (const juce::StringArray& tags);

    /** Adds a tag the user typed (trimmed) to newTags and selects it, keeping the others. */
    void addNewTag (const juce::String& typedTag);

    /** Gathers the tags of these libraries only; broadcasts when the list differs. */
    void setLibraries (const juce::Array<TaggedLibrary*>&);

    /** Optional: the tags drawn at half opacity (carried by only some edited items). */
    std::function<juce::StringArray()> getPartialTags;

    juce::StringArray availableTags, selectedTags, newTags, touchedTags;
    bool tagsDirty = true;
    juce::Array<TaggedLibrary*> allLibraries, libraries;

private:
    bool isAvailable (const juce::String&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagManager)
};
