#pragma once

// The tree of plug-in types that every plug-in chooser shows: the built-in types, the
// racks, and the known external plug-ins in folders. Built fresh each time a chooser
// opens; a chosen leaf is turned into a plug-in by the edit's plug-in cache.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; }
class PluginLibrary;

/** What a chooser offers, as its callers ask for it. */
namespace ChooserMode
{
    enum
    {
        trackPlugins = 0,   // tracks and the master chain: everything
        textOnly = 1,       // only the text plug-in
        clipPlugins = 2     // clips: no instruments, no racks
    };
}

//==============================================================================
/** One insertable plug-in type: a built-in type, a rack preset, a new empty rack, one of
    the edit's rack types or a known external plug-in.

    typeName and description are what the edit's AudioFilterCache::createNewFilter is
    given: "vst" for every external plug-in, "rack" for racks (the description's
    fileOrIdentifier says which), else the built-in type name.
*/
class FilterType  : public juce::TreeViewItem
{
public:
    FilterType (const juce::PluginDescription&, const juce::String& typeName, bool isExternalPlugin);

    bool mightContainSubItems() override        { return false; }

    /** A rack preset's (or the new empty rack's) fileOrIdentifier, else the
        description's identifier string; two external plug-ins of equal names differ here.
    */
    juce::String getUniqueName() const override;

    int getItemHeight() const override          { return 18; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    /** The icon of the kind: rack, built-in (the program's own effect suite too), or the
        external plug-in's format badge.
    */
    const juce::Path& getIcon() const;

    juce::PluginDescription description;
    juce::String typeName;
    bool isExternalPlugin = false;

    JUCE_DECLARE_NON_COPYABLE (FilterType)
};

//==============================================================================
/** A folder of the tree. The root form builds the whole tree below a root named
    "Plugins"; the folder form is a plain named folder.
*/
class FilterSubset  : public juce::TreeViewItem
{
public:
    /** The root: "Quorvelle Plugins" with the built-in types of the mode, in mode 0 the
        "Plugin Racks" folder, then the external plug-ins' folders and plug-ins. The
        caller keeps the plug-in tree; the items hold copies of its descriptions. Unless
        the user setting "showAllPlugins" is on, plug-ins switched off in the plug-in
        library are first removed from the caller's tree, at every level.
    */
    FilterSubset (quorvelle_engine::Edit&, juce::KnownPluginList::PluginTree& plugins, int mode);

    explicit FilterSubset (const juce::String& folderName);

    bool mightContainSubItems() override        { return true; }
    juce::String getUniqueName() const override { return name; }
    int getItemHeight() const override          { return 18; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (FilterSubset)
};

//==============================================================================
/** The suffix of a built-in tree item's fileOrIdentifier ("<n>_qvlbuiltin"). */
extern const char* const builtInIdSuffix;

/** The prefix of rack-preset ids; followed by "-1" it names a new empty rack. */
extern const char* const rackPresetIdPrefix;

/** The prefix of the ids of the edit's rack types ("RACK__<i>"). */
extern const char* const editRackIdPrefix;

/** Appends one item per built-in type the mode offers ("Sampler" only in mode 0),
    numbered from 1 in table order.
*/
void addBuiltInFilterTypes (FilterSubset&, int mode);

/** All built-in types as descriptions of the format "QuorvelleInternal", keyed by their
    type names, whatever the mode.
*/
juce::Array<juce::PluginDescription> getBuiltInFilterTypes();

/** A plug-in tree that follows the plug-in library's folders (its custom menu tree):
    each PLUGIN entry whose "idString" is the identifier string of a known plug-in adds
    that plug-in, each entry with children a folder named after its "name".
*/
std::unique_ptr<juce::KnownPluginList::PluginTree> createPluginTreeFromLibrary (const PluginLibrary&);

/** The known plug-ins as a tree in the sort order, as juce::KnownPluginList::createTree
    makes it, except that sorted by file-system location the program's own effects
    (format "QuorvelleInternal"), whose identifiers are their names and not files, are
    not put in folders made of their names: each is listed at the top level under its
    whole name ("#QGate/Expander" too), in name order after the other plug-ins there.
*/
std::unique_ptr<juce::KnownPluginList::PluginTree> createKnownPluginTree (const juce::Array<juce::PluginDescription>&,
                                                                          juce::KnownPluginList::SortMethod);

/** The sort order chosen by the user setting "filterSort". */
juce::KnownPluginList::SortMethod getPluginSortMethod();

/** Prunes a plug-in tree for clip plug-ins: instruments go, and so does every folder
    left without plug-ins of its own (with whatever folders it still holds).
*/
void removeInstrumentsFromTree (juce::KnownPluginList::PluginTree&);

/** The entries of the list whose format is not the preferred one, each once; empty when
    none has the preferred format.
*/
juce::Array<juce::PluginDescription> getDuplicateFormatDescriptions (const juce::Array<juce::PluginDescription>&,
                                                                     const juce::String& preferredFormat);

/** The number of items below the item, on all levels. */
int countAllSubItems (const juce::TreeViewItem&);
