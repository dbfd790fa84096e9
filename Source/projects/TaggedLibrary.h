// The common base of the tagged libraries (loops, presets, plug-ins): the shared state
// tree, the list of every tag in it, its change messages, saving, and the hand-over of a
// tree that a background job built.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

/** A library of items that carry tags, held as one state tree whose root has one child
    per item (LOOPS > LOOP, PRESETS > PRESET, PLUGINS > PLUGIN).

    Each library exists once and is reached through juce::SharedResourcePointer of its
    own type. Everything here belongs to the message thread: background jobs build trees
    of their own and install them with SetLibraryTree.

    Each library made gets a serial number of its own: a background load names the
    library it was started for by it, so that a load whose library went meanwhile hands
    nothing to a later library of the same type (which has a load of its own coming).

    The library listens to the tree it holds; a change of tag data (as isTagProperty and
    itemHasTags judge it) marks the tag list stale and sends one coalesced change message.
    allTags is rebuilt lazily by rebuildTagList, which every reader calls first.
*/
class TaggedLibrary  : public juce::ChangeBroadcaster,
                       public juce::ValueTree::Listener
{
public:
    TaggedLibrary();
    ~TaggedLibrary() override;

    /** The file that holds the library (an empty file when it has none). */
    virtual juce::File getLibraryFile() const = 0;

    /** Whether a change of that property on that node of the tree concerns tags. */
    virtual bool isTagProperty (const juce::ValueTree&, const juce::Identifier&) const = 0;

    /** Whether a child added to or removed from the tree carries tag data. */
    virtual bool itemHasTags (const juce::ValueTree& parent, const juce::ValueTree& child) const = 0;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override  {}
    void valueTreeParentChanged (juce::ValueTree&) override                {}
    void valueTreeRedirected (juce::ValueTree&) override                   {}

    /** Replaces the library's tree by that one (shared, not copied). Listeners of the
        library get exactly one change message; the swap itself sends no per-item
        notifications to the library.
    */
    void setLibraryTree (juce::ValueTree newTree);

    /** Brings allTags up to date when tag data changed since the last call. */
    void rebuildTagList();

    /** Writes the tree to getLibraryFile() in the framework's binary tree format,
        through a temporary file beside it: a save that fails or is cut short leaves the
        previous file as it was. Writes nothing while the tree is invalid.
    */
    void saveLibrary();

    /** Sets the tag list stale and sends a change message. */
    void markTagsChanged();

    /** Whether the property is the "tags" of an item of that type (the loop and preset
        libraries' tag test).
    */
    static bool isTagsOfItemType (const juce::ValueTree&, const juce::Identifier& property, const juce::Identifier& itemType);

    /** Whether the tree is an item of that type with a non-empty "tags". */
    static bool hasTagsOfItemType (const juce::ValueTree&, const juce::Identifier& itemType);

    /** Registers a job with the background job manager and queues it on its pool, which
        deletes it when it is done.
    */
    static void startBackgroundJob (quorvelle_engine::ThreadPoolJobWithProgress*);

    /** Renames every "__TEXT" property of the tree and its descendants to "DATA". */
    static void moveTextPropertiesToData (juce::ValueTree&);

    /** The library tree; invalid until the library installs one. */
    juce::ValueTree state;

    /** Every tag used in the library, without duplicates, in natural order; valid after
        rebuildTagList.
    */
    juce::StringArray allTags;

    /** True when allTags must be rebuilt. */
    bool tagsDirty = true;

    /** Sets a damaged library file aside: renames it to "<name> (damaged)<ext>" (or with a
        number when that exists already) beside itself, never deleting it, and logs it.
        Returns the new place, or the file itself when the rename failed.
    */
    static juce::File keepDamagedFileAside (const juce::File&);

    /** Reads a tree written by juce::ValueTree::writeToStream from a file, after checking
        that every count, length and nesting in it fits inside the file, so that a damaged
        file gives an invalid tree instead of a huge allocation or an endless read. Files
        above maxBytes are refused.
    */
    static juce::ValueTree readTreeFromFile (const juce::File&, juce::int64 maxBytes = 512 * 1024 * 1024);

    /** The same check and read over bytes in memory. */
    static juce::ValueTree readTreeFromData (const void* data, size_t numBytes);

    /** The library of that type that exists now, or null; never creates one. Message
        thread only. A hand-over whose library went meanwhile must not make a new one
        (that one would start a load of its own, and so on).
    */
    template <typename Library>
    static Library* findExisting()
    {
        for (auto* library : getLiveLibraries())
            if (auto* l = dynamic_cast<Library*> (library))
                return l;

        return nullptr;
    }

    /** The library of that type with that serial number while it exists, or null (once
        it has gone, whatever library replaced it). Message thread only.
    */
    template <typename Library>
    static Library* findExisting (juce::uint32 serial)
    {
        auto* l = findExisting<Library>();
        return l != nullptr && l->serialNumber == serial ? l : nullptr;
    }

    /** This library's number among the libraries made in this process (1 the first);
        no two libraries of a process share one.
    */
    const juce::uint32 serialNumber;

private:
    static juce::Array<TaggedLibrary*>& getLiveLibraries();

    JUCE_DECLARE_NON_COPYABLE (TaggedLibrary)
};

//==============================================================================
/** Installs a tree that a background job built into the library it was built for (the
    one with that serial number) on the message thread; when that library has gone, into
    none. The job makes one on its stack with its tree and calls
    triggerAndWaitForCallback; destroying it cancels a hand-over that has not run, and
    the library then keeps its previous tree.
*/
template <typename Library>
class SetLibraryTree  : public quorvelle_engine::MessageThreadCallback
{
public:
    SetLibraryTree (juce::ValueTree& t, juce::uint32 serial)  : tree (t), librarySerial (serial) {}
    ~SetLibraryTree() override                                { cancelPendingCallback(); }

    void performCallback() override
    {
        if (auto* library = TaggedLibrary::findExisting<Library> (librarySerial))
            library->setLibraryTree (tree);
    }

    /** The tree to install, shared with the job that made it. */
    juce::ValueTree& tree;

    /** The serial number of the library the tree is for. */
    const juce::uint32 librarySerial;
};
