// Making presets from tracks, plug-ins and racks, their details dialog, exporting and
// importing single preset files, and preparing and applying a preset's content in an edit.
#pragma once

#include "PresetLibrary.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine { class Edit; class Track; class RackFilterType; }
class FilterChainHolderComponent;
class FilterConnectorComponent;

//==============================================================================
// Making presets

/** The tag a new preset gets from the type of its content ("Track", "Inputs", "Plugin",
    "Rack", "Outputs", else the type name with underscores as blanks).
*/
juce::String getDefaultPresetTag (const juce::Identifier& contentType);

/** The track preset menu's item ids. */
enum TrackPresetItem { trackInputsItem = 500, trackOutputsItem, trackPluginsItem, wholeTrackItem };

/** Adds "Track inputs", "Track outputs", "Track plugins", a separator and "Whole track". */
void showTrackPresetMenu (juce::PopupMenu&);

/** Saves the part of the track that the menu item names as a new preset, through the
    details dialog; says so in a warning box when nothing can be saved.
*/
void saveTrackPreset (PresetLibrary&, quorvelle_engine::Track&, int menuItemId);

/** A PRESET holding copies of the plug-ins' states in their chain order (racks with their
    definitions, automation curves stripped); invalid for an empty list.
*/
juce::ValueTree createPresetFromPlugins (juce::Array<quorvelle_engine::AudioFilter*>);

/** Saves the plug-ins as a preset through the details dialog; true when one was added. */
bool savePluginsAsPreset (const juce::Array<quorvelle_engine::AudioFilter*>&);

/** A PRESET holding a copy of the rack type's definition; invalid when it has none. */
juce::ValueTree createRackPreset (quorvelle_engine::RackFilterType&);

/** Saves the rack type as a preset through the details dialog; true when one was added. */
bool saveRackAsPreset (quorvelle_engine::RackFilterType&, const juce::String& defaultName);

/** Appends the rack definition to every rack plug-in ("type" "rack") in the tree. */
void addRackStatesToFilterTree (quorvelle_engine::Edit&, juce::ValueTree&);

/** Removes the child trees a preset does not keep (clips below the top, automation and
    the rest), recursively; rack definitions are left whole.
*/
void prunePresetTree (juce::ValueTree&);

/** Shows the "Preset Details" dialog (name, description, tags) for the preset; on OK
    stores what was typed, adds new tags to the library's list and saves the library.
*/
bool showPresetDetailsDialog (PresetLibrary&, juce::ValueTree& preset);

/** Stores the details as the dialog does when confirmed. */
void applyPresetDetails (PresetLibrary&, juce::ValueTree& preset, const juce::String& name,
                         const juce::String& description, const juce::String& commaSeparatedTags);

/** Asks for a ".qvlpreset" file and writes the PRESET tree into it. */
void exportPreset (const juce::ValueTree& preset);

/** Writes a PRESET tree to the file (its extension made ".qvlpreset") through a temporary
    file beside it; false when the file could not be opened.
*/
bool writePresetFile (const juce::ValueTree& preset, const juce::File&);

//==============================================================================
// Applying presets

/** The kinds of preset a drop target accepts, judged by the preset's content. */
enum PresetDropKind { trackPreset = 0, inputPreset = 1, pluginPreset = 2, pluginDataPreset = 3,
                      outputPreset = 4, singleInputPreset = 5, clipPreset = 7 };

/** Whether a dragged thing is a preset with content of that kind. */
bool isDraggedPresetOfType (const juce::DragAndDropTarget::SourceDetails&, int kind);

/** Whether a preset's content tree is of that kind. */
bool isPresetContentOfType (const juce::ValueTree& content, int kind);

/** The clip tree a clip preset carries: its CLIP content's "state" is a memory block in
    the framework's base64 form ("<bytes>.<base64>") holding the tree in the framework's
    binary form. Invalid for a preset without one, or one that cannot be read.
*/
juce::ValueTree getClipStateFromPreset (const juce::ValueTree& preset);

/** Whether a TRACK tree has any of "inputDevice", "inputDevice1" .. below "maxInputs". */
bool trackTreeHasInputDevices (const juce::ValueTree&);

/** Where plug-ins of a dropped preset go: a chain (at its start) or a connector. */
struct PresetDropTarget
{
    quorvelle_engine::Edit& edit;
    FilterChainHolderComponent* chainHolder = nullptr;
    FilterConnectorComponent* connector = nullptr;
};

/** Inserts the plug-ins of a plug-in, rack or whole-track preset at the target, in the
    preset's order; rack definitions become rack types of the edit.
*/
void presetDropped (const PresetDropTarget&, const juce::ValueTree& preset);

/** Puts one plug-in at the target. */
void insertDroppedPlugin (const PresetDropTarget&, quorvelle_engine::AudioFilter::Ptr);

/** Old plug-in ids and the new ones given to them, for one copy. */
struct IdReplacementMap
{
    juce::Array<juce::int64> oldIds, newIds;
};

/** A copy of the tree ready for an edit: fresh plug-in and rack ids (connections follow
    their plug-ins) and raw data as "__TEXT". Invalid for an invalid tree.
*/
juce::ValueTree createPresetTree (const juce::ValueTree&);

/** Gives every plug-in and rack of the tree a new id, connections following. */
void reassignPresetIds (IdReplacementMap&, juce::ValueTree&);

/** The new id for an old plug-in id text (0 stays 0; one old id, one new id). */
juce::int64 getReplacementId (IdReplacementMap&, const juce::var& oldId);

/** A TRACK holding one rack plug-in that holds a copy of the rack definition. */
juce::ValueTree createTrackTreeForRack (const juce::ValueTree& rack);

/** Moves every rack definition in the tree into the rack types of the edit (and of the
    second edit when given), reusing a rack type with the same id.
*/
void extractRackTypes (quorvelle_engine::Edit&, quorvelle_engine::Edit* secondEdit, juce::ValueTree&);

/** The preset's first FILTER child, else its first RACKFILTER child, else invalid. */
juce::ValueTree getFilterTreeFromPreset (const juce::ValueTree& preset);

/** The plug-in (or, when asked for, rack) tree inside a preset or its content. */
juce::ValueTree getPluginTreeFromPreset (const juce::ValueTree&, bool rackWanted);

/** The kind of plug-in a preset is for, as its FILTER tree names it: the plug-in type of
    the engine's own plug-ins ("rack" for racks), or the unique id, in hexadecimal, of a
    hosted plug-in.

    The effects of the suite are hosted plug-ins whose descriptions once had no unique id:
    a preset saved from one of them then has the uid "0", and still fits the effect that
    has its name.
*/
struct PresetKind
{
    PresetKind() = default;
    PresetKind (const juce::String& typeOrUniqueId)  : key (typeOrUniqueId) {}
    PresetKind (const char* typeOrUniqueId)          : key (typeOrUniqueId) {}

    /** The kind of the plug-in: its unique id for a hosted plug-in, else its type. */
    static PresetKind of (quorvelle_engine::AudioFilter&);

    /** Whether a preset's FILTER (or RACKFILTER) tree was saved from a plug-in of this
        kind: its "type" or its "uid" is the key, or it is an effect of the suite saved
        before its unique id (uid "0") under this kind's effect name.
    */
    bool fits (const juce::ValueTree& filterTree) const;

    /** The type or the unique id; empty for a plug-in whose presets cannot be found. */
    juce::String key;

    /** The name of an effect of the suite (also its identifier), empty for any other. */
    juce::String ownEffectName;
};

/** Adds the library's presets that fit the plug-in kind to the menu, last first, each
    with id = its index in the library + 1; returns how many were added. The kind "rack"
    takes every preset of a rack.
*/
int addPresetsToMenu (PresetLibrary&, juce::PopupMenu&, const PresetKind&, bool listBuiltIn);

/** Asks for a ".qvlpreset" file and imports it. */
void importPreset (PresetLibrary&);

/** Adds the preset in the file to the library as read; false (with a warning box) when
    the file holds no preset, false without one for another extension.
*/
bool importPresetFile (PresetLibrary&, const juce::File&);

/** Fills in the default name and tags, shows the details dialog and adds the pruned
    preset; true when it was added.
*/
bool savePresetWithDetails (PresetLibrary&, juce::ValueTree& preset, const juce::String& defaultName,
                            const juce::String& defaultTags);
