// The shared tagged list of plug-ins: one PLUGIN entry per built-in type and known plug-in
// with its tags and its "shown in menus" switch, kept in step with the known list.
#pragma once

#include <projects/TaggedLibrary.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

/** The library of plug-ins that the plug-in list page, the tag targets and the custom
    plug-in menu share (through juce::SharedResourcePointer).

    Its tree is PLUGINS > PLUGIN (name, idString, format, category, manufacturer, and where
    set, tags and disabled): one entry per built-in plug-in type, then one per plug-in of
    the plug-in manager's known list, in that list's order. Tags and
    the disabled flag are the user's: they are kept in the user setting "PLUGINS" (a
    PLUGIN with idString, tags and disabled "1" or "0", only for plug-ins that have tags
    or are disabled) and survive a rescan and a restart. Every change of an entry is
    stored and broadcast.
*/
class PluginLibrary  : public TaggedLibrary,
                       private juce::ChangeListener
{
public:
    PluginLibrary();
    ~PluginLibrary() override;

    /** The key that names a plug-in in the library, its thumbnail and the custom menu:
        the file or identifier of a built-in plug-in ("QuorvelleInternal" with uid 0),
        else the description's identifier string.
    */
    static juce::String getPluginKey (const juce::PluginDescription&);

    /** The key that named an effect of the suite before its description had a unique id
        of its own (its file or identifier), so that what was stored under it is found;
        empty for every other plug-in.
    */
    static juce::String getFormerPluginKey (const juce::PluginDescription&);

    /** The name of a plug-in format as the screens show it: "Built-in" (translated) for
        the format of the program's own effects, whose name would not fit a column, else
        the format's own name.
    */
    static juce::String getFormatNameForDisplay (const juce::String& formatName);

    /** The PLUGIN entry with that key (or the former key of an effect of the suite), or
        an invalid tree.
    */
    juce::ValueTree findPlugin (const juce::String& idString) const;

    /** False only when the plug-in's entry exists and the user switched it off ("disabled"
        true); a plug-in without an entry counts as enabled.
    */
    bool isPluginEnabled (const juce::PluginDescription&) const;

    /** The list of all tags as of the last rebuildTagList. */
    const juce::StringArray& getAllTags() const noexcept     { return allTags; }

    /** No file: the tree is rebuilt from the plug-in lists, the user's part is a setting. */
    juce::File getLibraryFile() const override               { return {}; }

    /** Tags and the disabled switch of a PLUGIN are tag data. */
    bool isTagProperty (const juce::ValueTree&, const juce::Identifier&) const override;
    bool itemHasTags (const juce::ValueTree& parent, const juce::ValueTree& child) const override;

    /** Rebuilds the entries from the known list, keeping the user's tags and switches. */
    void updateFromKnownList();

    /** The custom plug-in menu tree (FOLDER children with a "name", PLUGIN children with
        an "idString"): the library's folders, which the custom selectors show. It starts
        as the tree the menu editor stored under the user setting "customPluginMenu"; the
        plug-in list page makes it refer to its menu editor's tree.
    */
    juce::ValueTree customMenuTree { ModelIds::FOLDER };

    /** The user setting that keeps the custom plug-in menu tree. */
    static constexpr const char* customMenuSettingName = "customPluginMenu";

    /** The user setting that keeps the tags and switches. */
    static constexpr const char* settingName = "PLUGINS";

    /** The setting that kept them in earlier versions: moved to settingName once, at
        the first start that finds no settingName, and then removed.
    */
    static constexpr const char* formerSettingName = "pluginLibrary";

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void storeUserValues();
    juce::ValueTree readStoredUserValues() const;
    static void moveFormerSetting();

    /** The stored form of an entry's tags and switch: a PLUGIN with idString, tags
        (possibly empty) and disabled, in that order; invalid when it has neither.
    */
    static juce::ValueTree makeStoredEntry (const juce::ValueTree& entry);

    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE (PluginLibrary)
};
