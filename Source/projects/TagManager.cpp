// The model behind a set of tag buttons.

#include "TagManager.h"
#include "LoopLibrary.h"
#include "PresetLibrary.h"

#include <ui/settings/PluginLibrary.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace
{
    // Each pointer lives for its own block only: it makes the library when nobody holds one, and
    // lets it go again at the closing brace. The raw pointers that the constructor keeps therefore
    // stay good only while something else holds the libraries.
    template <typename Function>
    void forEachLibrary (Function&& f)
    {
        { juce::SharedResourcePointer<LoopLibrary> l;   f (*l); }
        { juce::SharedResourcePointer<PresetLibrary> l; f (*l); }
        { juce::SharedResourcePointer<PluginLibrary> l; f (*l); }
    }
}

TagManager::TagManager()
{
    forEachLibrary ([this] (TaggedLibrary& library)
    {
        allLibraries.add (&library);
        libraries.add (&library);
        library.addChangeListener (this);
    });
}

TagManager::~TagManager()
{
    forEachLibrary ([this] (TaggedLibrary& library)
    {
        allLibraries.removeAllInstancesOf (&library);
        libraries.removeAllInstancesOf (&library);
        library.removeChangeListener (this);
    });
}

void TagManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    tagsDirty = true;
    sendChangeMessage();
}

void TagManager::updateTags()
{
    CRASH_TRACER;

    if (! tagsDirty)
        return;

    tagsDirty = false;
    juce::StringArray tags;

    for (auto* library : libraries)
    {
        library->rebuildTagList();
        tags.addArray (library->allTags);
    }

    // Typed tags that no item carries yet must join the list here, or the pruning at the end would
    // deselect them again.
    tags.addArray (newTags);
    // Case counts: "Bass" and "bass" stay two tags.
    tags.removeDuplicates (false);
    tags.trim();
    tags.removeEmptyStrings();
    tags.sort (false);
    availableTags = tags;

    // Runs backwards so that a removal does not shift the entries still to be looked at.
    for (int i = selectedTags.size(); --i >= 0;)
        if (! availableTags.contains (selectedTags[i]))
            selectedTags.remove (i);
}

bool TagManager::isAvailable (const juce::String& tag) const
{
    // availableTags is rebuilt lazily, so a tag that addNewTag has just stored is found through
    // newTags first.
    return availableTags.contains (tag) || newTags.contains (tag);
}

void TagManager::selectTag (const juce::String& tag, bool deselectOthers)
{
    touchedTags.addIfNotAlreadyThere (tag);

    if (deselectOthers)
        selectedTags.clear();

    if (isAvailable (tag))
        selectedTags.addIfNotAlreadyThere (tag);

    sendChangeMessage();
}

void TagManager::selectTags (const juce::StringArray& tags)
{
    for (auto& tag : tags)
        touchedTags.addIfNotAlreadyThere (tag);

    for (auto& tag : tags)
        if (isAvailable (tag))
            selectedTags.addIfNotAlreadyThere (tag);

    sendChangeMessage();
}

void TagManager::addNewTag (const juce::String& typedTag)
{
    const auto tag = typedTag.trim();
    // Must come before selectTag, which refuses a tag it cannot find.
    newTags.addIfNotAlreadyThere (tag);
    tagsDirty = true;
    sendChangeMessage();
    selectTag (tag, false);
}

void TagManager::setLibraries (const juce::Array<TaggedLibrary*>& newLibraries)
{
    // The order counts too: the same libraries in another order are a new list.
    if (newLibraries == libraries)
        return;

    libraries = newLibraries;
    tagsDirty = true;
    sendChangeMessage();
}
