// Making, exporting, importing and applying presets.

#include "PresetOperations.h"
#include "PresetDetailsDialog.h"

#include <misc/UIInteraction.h>
#include <ui/edit/plugins/FilterConnectorComponent.h>
#include <ui/transport/MasterFilterChain.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

using namespace quorvelle_engine;

namespace
{
    // Turns tracks, plug-ins and racks into PRESET trees, and turns such trees back into plug-ins
    // in an edit. Saving copies the live state, adds the definitions of the racks it uses,
    // converts text properties to DATA, asks for the details, prunes the tree and gives it to the
    // library. Applying runs the other way: a copy gets new ids and its text properties back, its
    // racks are registered with the edit, and then its plug-ins are created. Both directions work
    // on copies, so neither the live state nor the stored preset is altered. The remaining
    // functions move presets through files and decide where a preset fits.
    constexpr const char* presetExtension = ".qvlpreset";

    // Only the item part of a new id is used. Callers narrow it to int when they store it.
    juce::int64 newRandomId()
    {
        return ProjectItemID::createNewID (0).getItemID();
    }

    // Nothing is trimmed here: "Bass, Lead" gives "Bass" and " Lead", with the space kept.
    juce::StringArray splitAtCommas (const juce::String& text)
    {
        return juce::StringArray::fromTokens (text, ",", {});
    }

    // Keeps a fixed set of child types and removes the rest, going into each kept child. A rack is
    // kept whole, without a look inside. A CLIP stays only directly under the PRESET, so a
    // whole-track preset loses the clips of its track. The given root itself is not checked.
    void keepOnlyPresetTrees (juce::ValueTree& tree)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);
            const auto type = child.getType();

            if (type == ModelIds::RACKFILTER)
                continue;

            const bool kept = type == ModelIds::TRACK || type == ModelIds::FILTER || type == ModelIds::VSTDATA
                               || type == ModelIds::OUTPUTDEVICES || type == ModelIds::DEVICE || type == ModelIds::SOUND
                               || (type == ModelIds::CLIP && tree.hasType (ModelIds::PRESET));

            if (kept)
                keepOnlyPresetTrees (child);
            else
                tree.removeChild (i, nullptr);
        }
    }
}

//==============================================================================
juce::String getDefaultPresetTag (const juce::Identifier& type)
{
    // Tags do not go through TRANS, so a preset gets the same tag in each language. A type not
    // listed here uses its own name with underscores shown as spaces.
    if (type == ModelIds::TRACK)          return "Track";
    if (type == ModelIds::INPUTS)         return "Inputs";
    if (type == ModelIds::FILTER)         return "Plugin";
    if (type == ModelIds::RACKFILTER)     return "Rack";
    if (type == ModelIds::OUTPUTDEVICES)  return "Outputs";

    return type.toString().replaceCharacter ('_', ' ');
}

void showTrackPresetMenu (juce::PopupMenu& menu)
{
    // These item ids are the ones saveTrackPreset switches on.
    menu.addItem (trackInputsItem, TRANS("Track inputs"));
    menu.addItem (trackOutputsItem, TRANS("Track outputs"));
    menu.addItem (trackPluginsItem, TRANS("Track plugins"));
    menu.addSeparator();
    menu.addItem (wholeTrackItem, TRANS("Whole track"));
}

void saveTrackPreset (PresetLibrary& library, Track& track, int itemId)
{
    CRASH_TRACER;
    // The plug-ins write their current state into the track's tree first; a copy taken earlier
    // would hold old settings.
    track.flushPluginStates();
    auto copy = track.state.createCopy();
    Clip::addUnmadeChildrenToCopy (track.edit, copy);

    if (! copy.isValid())
    {
        UIInteraction::showWarningBox (TRANS("Couldn't create preset"), TRANS("The track information could not be properly saved."));
        return;
    }

    // Rack definitions go in before the text conversion, so that their text is converted too.
    addRackStatesToFilterTree (track.edit, copy);
    TaggedLibrary::moveTextPropertiesToData (copy);

    juce::ValueTree preset (ModelIds::PRESET);
    juce::String name, tag;

    switch (itemId)
    {
        case trackInputsItem:
            // The input devices are properties of the TRACK itself, so the track stays and only
            // its children go.
            copy.removeAllChildren (nullptr);
            preset.appendChild (copy, nullptr);
            name = TRANS("Inputs");  tag = "Inputs";
            break;

        case trackOutputsItem:
            // Copied because the child still belongs to the track's copy, and a tree can have only
            // one parent.
            if (auto outputs = copy.getChildWithName (ModelIds::OUTPUTDEVICES); outputs.isValid())
                preset.appendChild (outputs.createCopy(), nullptr);

            name = TRANS("Outputs");  tag = "Outputs";
            break;

        // The plug-ins go directly under the PRESET, without a track. With two or more of them,
        // addPresetsToMenu passes the preset over, as it lists presets with a single child.
        case trackPluginsItem:
            for (const auto& child : copy)
                if (child.hasType (ModelIds::FILTER))
                    preset.appendChild (child.createCopy(), nullptr);

            name = TRANS("Plugins");  tag = "Plugin";
            break;

        case wholeTrackItem:
            preset.appendChild (copy, nullptr);
            name = TRANS("Track");  tag = "Track";
            break;

        default:
            break;
    }

    // Reached when the track has no outputs or no plug-ins to save, or when the item id is not one
    // of the four.
    if (preset.getNumChildren() == 0)
    {
        UIInteraction::showWarningBox (TRANS("Empty Preset"), TRANS("The chosen items contained nothing that can be saved as a preset."));
        return;
    }

    savePresetWithDetails (library, preset, name + ": " + track.getName(), tag);
}

// The array is taken by value, so sorting it does not disturb the caller's selection. Plug-ins
// chosen in the order 3, 0, 1 of one list are saved as 0, 1, 3. Equal positions from different
// lists keep the order they came in.
juce::ValueTree createPresetFromPlugins (juce::Array<AudioFilter*> filters)
{
    CRASH_TRACER;
    std::stable_sort (filters.begin(), filters.end(), [] (AudioFilter* a, AudioFilter* b)
    {
        auto index = [] (AudioFilter* f)
        {
            // Null entries get -1 and sort to the front, beside plug-ins that are in no list. If a
            // null comes first, the result is an invalid tree.
            if (f == nullptr)
                return -1;

            auto* list = f->getOwnerList();
            return list != nullptr ? list->indexOf (f) : -1;
        };

        return index (a) < index (b);
    });

    if (filters.isEmpty() || filters.getFirst() == nullptr)
        return {};

    auto& edit = filters.getFirst()->edit;
    juce::ValueTree preset (ModelIds::PRESET);

    for (auto* f : filters)
    {
        if (f == nullptr)
            continue;

        f->flushPluginStateToValueTree();

        if (f->state.isValid())
        {
            auto copy = f->state.createCopy();
            // The automation curves go from the copy only; the plug-in in the edit keeps its own.
            stripAutomationCurves (copy);
            addRackStatesToFilterTree (edit, copy);
            TaggedLibrary::moveTextPropertiesToData (copy);
            preset.appendChild (copy, nullptr);
        }
    }

    // May be a valid PRESET without children when no plug-in had a valid state.
    // savePresetWithDetails turns such a preset down.
    return preset;
}

bool savePluginsAsPreset (const juce::Array<AudioFilter*>& filters)
{
    juce::String name;

    // Gives "Plugins: " for several plug-ins, or for example "Reverb: " for one, as a beginning
    // for the user to complete.
    if (filters.size() > 1)
        name = TRANS("Plugins") + ": ";
    else if (filters.size() == 1 && filters.getFirst() != nullptr)
        name = filters.getFirst()->getName() + ": ";

    auto preset = createPresetFromPlugins (filters);

    if (! preset.isValid())
        return false;

    juce::SharedResourcePointer<PresetLibrary> library;
    return savePresetWithDetails (*library, preset, name, "Plugin");
}

// The rack itself is the preset's only child, with no FILTER around it. presetDropped adds that
// wrapper when the preset is used.
juce::ValueTree createRackPreset (RackFilterType& rack)
{
    auto copy = rack.createStateCopy (false);

    if (! copy.isValid())
        return {};

    TaggedLibrary::moveTextPropertiesToData (copy);
    juce::ValueTree preset (ModelIds::PRESET);
    preset.appendChild (copy, nullptr);
    return preset;
}

bool saveRackAsPreset (RackFilterType& rack, const juce::String& defaultName)
{
    auto preset = createRackPreset (rack);

    if (! preset.isValid())
        return false;

    juce::SharedResourcePointer<PresetLibrary> library;
    return savePresetWithDetails (*library, preset, defaultName, "Rack");
}

// Puts a copy of the rack's definition inside each rack plug-in, so the preset can be used in an
// edit that does not have that rack. The id is hexadecimal text: "1f" looks up rack 31. A rack
// that is not found adds nothing. Only FILTER children are followed, so an appended RACKFILTER is
// not searched again.
void addRackStatesToFilterTree (Edit& edit, juce::ValueTree& tree)
{
    if (tree[ModelIds::type].toString() == "rack")
        if (auto* racks = getRackList (edit))
            if (auto type = racks->getRackTypeForID (tree[ModelIds::rackType].toString().getHexValue32()))
                tree.appendChild (type->createStateCopy (false), nullptr);

    for (auto child : tree)
        if (child.hasType (ModelIds::FILTER))
            addRackStatesToFilterTree (edit, child);
}

void prunePresetTree (juce::ValueTree& tree)
{
    keepOnlyPresetTrees (tree);
}

// Returns true only when the preset went into the library. Pruning must come before addPreset,
// which shares the tree with the library and writes the file at once.
bool savePresetWithDetails (PresetLibrary& library, juce::ValueTree& preset, const juce::String& defaultName,
                            const juce::String& defaultTags)
{
    preset.setProperty (ModelIds::name, defaultName, nullptr);
    preset.setProperty (ModelIds::tags, tagsToString (splitAtCommas (defaultTags)), nullptr);

    if (! showPresetDetailsDialog (library, preset) || preset.getNumChildren() == 0)
        return false;

    prunePresetTree (preset);
    library.addPreset (preset);
    return true;
}

bool showPresetDetailsDialog (PresetLibrary& library, juce::ValueTree& preset)
{
    CRASH_TRACER;
    // Tags are shown joined by ", " with underscores as spaces, and applyPresetDetails splits the
    // edited text at the commas again.
    PresetDetailsDialog dialog (preset[ModelIds::name].toString(), preset[ModelIds::description].toString(),
                                getTagsFromTree (preset).joinIntoString (", ").replaceCharacter ('_', ' '));

    // Escape (0) and "Cancel" (2) leave the preset as it was.
    if (UIInteraction::runModalDialogWindow (dialog) != 1)
        return false;

    applyPresetDetails (library, preset, dialog.nameEditor.getText(),
                        dialog.descriptionEditor.getText(), dialog.tagsEditor.getText());
    return true;
}

// Serves new presets and ones already in the library. For a preset in the library, the save at the
// end is what stores the edit; a new one is saved again by addPreset. The tags are always
// replaced, while an empty name gets a default text.
void applyPresetDetails (PresetLibrary& library, juce::ValueTree& preset, const juce::String& name,
                         const juce::String& description, const juce::String& tagsText)
{
    preset.setProperty (ModelIds::name, name.isNotEmpty() ? name : TRANS("unamed"), nullptr);

    if (description.isNotEmpty())
        preset.setProperty (ModelIds::description, description, nullptr);

    preset.setProperty (ModelIds::tags, tagsToString (splitAtCommas (tagsText)), nullptr);

    for (auto& tag : getTagsFromTree (preset))
        library.allTags.addIfNotAlreadyThere (tag);

    library.rebuildTagList();
    library.saveLibrary();
}

bool writePresetFile (const juce::ValueTree& preset, const juce::File& chosen)
{
    // The extension is forced, so a chosen "Lead.txt" is written as "Lead.qvlpreset".
    const auto target = chosen.withFileExtension (presetExtension);
    juce::TemporaryFile temp (target, 0);

    {
        // The inner block closes the stream before the move below. Otherwise buffered bytes could
        // be missing, and some systems refuse to move an open file.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return false;

        preset.writeToStream (out);
    }

    if (temp.getFile().existsAsFile())
        temp.overwriteTargetFileWithTemporary();

    return true;
}

void exportPreset (const juce::ValueTree& preset)
{
    if (! preset.hasType (ModelIds::PRESET))
        return;

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Export Preset");
    // The preset's name may hold characters that a file name may not, so these are removed first.
    request.initialLocation = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                            .getChildFile (juce::File::createLegalFileName (preset[ModelIds::name].toString()))
                            .withFileExtension (presetExtension);
    request.filePatterns = juce::String ("*") + presetExtension;
    request.warnAboutOverwriting = true;

    const auto chosen = UIInteraction::chooseFiles (request);

    // Nothing chosen means the user cancelled, which ends the export without a message.
    if (chosen.isEmpty())
        return;

    if (! writePresetFile (preset, chosen.getFirst()))
        UIInteraction::showWarningBox (TRANS("Couldn't Save Preset"),
                                       TRANS("There was an error saving the preset to the selected destination, please ensure you have have valid permissions to write to the folder and try again."));
}

void importPreset (PresetLibrary& library)
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Import Preset");
    request.filePatterns = juce::String ("*") + presetExtension;

    const auto chosen = UIInteraction::chooseFiles (request);

    if (! chosen.isEmpty())
        importPresetFile (library, chosen.getFirst());
}

bool importPresetFile (PresetLibrary& library, const juce::File& file)
{
    // A file with another extension is refused without a message. The warning below is for a file
    // with the right extension but the wrong content.
    if (! file.hasFileExtension (presetExtension))
        return false;

    // Read through the checked reader: a damaged file must not make a huge tree.
    auto tree = TaggedLibrary::readTreeFromFile (file, 64 * 1024 * 1024);

    if (tree.hasType (ModelIds::PRESET))
    {
        library.addPreset (tree);
        return true;
    }

    UIInteraction::showWarningBox (TRANS("Unable to Import Preset"), TRANS("The selected file didn't contain a valid preset."));
    return false;
}

//==============================================================================
bool trackTreeHasInputDevices (const juce::ValueTree& track)
{
    // Slot 0 is "inputDevice" and later slots add their number. With maxInputs 3, the names tried
    // are "inputDevice", "inputDevice1" and "inputDevice2". A missing maxInputs reads as 0 and is
    // raised to 1, so only the first is tried.
    const int n = juce::jmax (1, (int) track[ModelIds::maxInputs]);

    if (track.hasProperty (ModelIds::inputDevice))
        return true;

    for (int i = 1; i < n; ++i)
        if (track.hasProperty (juce::Identifier ("inputDevice" + juce::String (i))))
            return true;

    return false;
}

// The kinds overlap: a TRACK is always a track preset, and also a plug-in or input preset when it
// holds a plug-in or names an input device. Only direct children are looked at. An unknown kind
// fits nothing.
bool isPresetContentOfType (const juce::ValueTree& content, int kind)
{
    const auto type = content.getType();
    const bool isTrack = type == ModelIds::TRACK;

    switch (kind)
    {
        case trackPreset:         return isTrack || type == ModelIds::OUTPUTDEVICES;
        case inputPreset:         return type == ModelIds::INPUTS || (isTrack && trackTreeHasInputDevices (content));
        case pluginPreset:        return type == ModelIds::FILTER || type == ModelIds::RACKFILTER
                                           || (isTrack && content.getChildWithName (ModelIds::FILTER).isValid());
        case pluginDataPreset:    return type == ModelIds::VSTDATA;
        case outputPreset:        return type == ModelIds::OUTPUTDEVICES || content.getChildWithName (ModelIds::DEVICE).isValid();
        case singleInputPreset:   return type == ModelIds::INPUT || (isTrack && trackTreeHasInputDevices (content));
        case clipPreset:          return type == ModelIds::CLIP;
        default:                  return false;
    }
}

// Accepts a PRESET that holds a CLIP or the CLIP itself. The clip's real state is a binary tree in
// base-64 text inside the "state" property. Each failure gives an invalid tree, so callers need
// only one check.
juce::ValueTree getClipStateFromPreset (const juce::ValueTree& preset)
{
    const auto content = preset.hasType (ModelIds::CLIP) ? preset : preset.getChildWithName (ModelIds::CLIP);
    const auto text = content[ModelIds::state].toString();

    // The byte count before the dot is what the decoder allocates: one that the text
    // after it cannot fill is damage, not a size to reserve.
    const auto declared = text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
    const auto encoded = (juce::int64) text.fromFirstOccurrenceOf (".", false, false).length();

    // Four characters carry three bytes, and the 3 added allows for rounding. With 16 characters
    // after the dot the limit is 16 * 3 / 4 + 3 = 15, so a count of 15 passes and 16 is refused. A
    // count that is not a number reads as 0 and is refused too.
    if (! content.isValid() || ! text.containsChar ('.') || declared <= 0 || declared > encoded * 3 / 4 + 3)
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text))
        return {};

    // The bytes are checked before they are read: a damaged preset gives no clip, never a
    // huge allocation or an endless read.
    const auto clip = TaggedLibrary::readTreeFromData (block.getData(), block.getSize());
    return clip.hasType (ModelIds::CLIP) ? clip : juce::ValueTree();
}

// The cast also covers drags that carry something else, which give null and so false. Only the
// preset's first child decides the kind.
bool isDraggedPresetOfType (const juce::DragAndDropTarget::SourceDetails& details, int kind)
{
    if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (details.description.getObject()))
        if (holder->tree.hasType (ModelIds::PRESET) && holder->tree.getNumChildren() > 0)
            return isPresetContentOfType (holder->tree.getChild (0), kind);

    return false;
}

// An old id gets the same new one each time it is asked for with the same map, which keeps
// connections and plug-ins in step. The two arrays are parallel and must grow together. An id of 0
// stays 0 and is not recorded.
juce::int64 getReplacementId (IdReplacementMap& map, const juce::var& oldIdValue)
{
    const auto oldId = ProjectItemID::fromString (oldIdValue.toString()).getRawID();

    if (oldId == 0)
        return 0;

    const auto index = map.oldIds.indexOf (oldId);

    if (index >= 0)
        return map.newIds[index];

    const auto fresh = newRandomId();
    map.oldIds.add (oldId);
    map.newIds.add (fresh);
    return fresh;
}

// Gives every plug-in and rack in the tree a new id and corrects the references to them. Because
// ids go through the map, a connection may come before or after the plug-ins it joins. Use one map
// for one tree: a shared map would give two copies the same plug-in ids.
void reassignPresetIds (IdReplacementMap& map, juce::ValueTree& tree)
{
    if (tree.hasType (ModelIds::FILTER))
    {
        auto id = getReplacementId (map, tree[ModelIds::id]);

        // A plug-in without an id still needs one of its own. Nothing can refer to it, so the new
        // id is not recorded in the map.
        if (id == 0)
            id = newRandomId();

        tree.setProperty (ModelIds::id, ProjectItemID (0, (int) id).toString(), nullptr);
    }
    else if (tree.hasType (ModelIds::RACKFILTER))
    {
        // Rack ids and the rack plug-ins' "rackType" are hexadecimal text in this program.
        const auto oldId = tree.hasProperty (ModelIds::id) ? tree[ModelIds::id].toString().getHexValue32() : -1;
        const auto newId = juce::String::toHexString ((int) newRandomId());
        auto parent = tree.getParent();

        // Compares numbers and not text, so "1f" matches "1F". The plug-in around the rack must
        // follow its new id, or it would point to the old rack. Two plug-ins that each carry a
        // copy of the same rack end up with two separate racks.
        if (parent.hasProperty (ModelIds::rackType) && parent[ModelIds::rackType].toString().getHexValue32() == oldId)
            parent.setProperty (ModelIds::rackType, newId, nullptr);

        tree.setProperty (ModelIds::id, newId, nullptr);
    }
    else if (tree.hasType (ModelIds::FILTERCONNECTION))
    {
        for (auto end : { ModelIds::src, ModelIds::dst })
            tree.setProperty (end, ProjectItemID (0, (int) getReplacementId (map, tree[end])).toString(), nullptr);
    }

    for (auto child : tree)
        reassignPresetIds (map, child);
}

// The stored preset is not touched, so dropping it twice gives two sets of plug-ins with different
// ids.
juce::ValueTree createPresetTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    auto copy = tree.createCopy();
    IdReplacementMap map;
    reassignPresetIds (map, copy);
    PresetLibrary::moveDataPropertiesToText (copy);
    return copy;
}

// Wraps a bare rack as TRACK > FILTER > RACKFILTER, the shape a rack has in a saved track. The
// plug-in's rackType is set to the rack's id, so reassignPresetIds recognises the pair and renames
// both. The wrapping therefore has to come before createPresetTree.
juce::ValueTree createTrackTreeForRack (const juce::ValueTree& rack)
{
    juce::ValueTree filter (ModelIds::FILTER);
    filter.setProperty (ModelIds::type, "rack", nullptr);
    filter.setProperty (ModelIds::rackType, rack[ModelIds::id].toString(), nullptr);
    filter.setProperty (ModelIds::enabled, true, nullptr);
    filter.appendChild (rack.createCopy(), nullptr);

    juce::ValueTree track (ModelIds::TRACK);
    track.appendChild (filter, nullptr);
    return track;
}

// Registers every rack found in the tree with one or two edits and removes it from its parent,
// leaving only plug-ins that refer to racks by id. The second edit may be null.
void extractRackTypes (Edit& edit, Edit* secondEdit, juce::ValueTree& tree)
{
    if (tree.hasType (ModelIds::RACKFILTER))
    {
        for (auto* e : { &edit, secondEdit })
            if (e != nullptr)
                if (auto* racks = getRackList (*e))
                    racks->getRackTypeForID (tree);

        // The handle keeps the rack's tree alive after its removal, so racks nested inside it are
        // still visited below.
        auto parent = tree.getParent();

        if (parent.isValid())
            parent.removeChild (tree, nullptr);
    }

    // Each child once, also when one of them was taken out on the way.
    juce::Array<juce::ValueTree> children;

    for (const auto& child : tree)
        children.add (child);

    for (auto& child : children)
        extractRackTypes (edit, secondEdit, child);
}

void insertDroppedPlugin (const PresetDropTarget& target, AudioFilter::Ptr filter)
{
    if (filter == nullptr)
        return;

    // The chain holder is used when both places are given. With neither, the plug-in is not
    // inserted anywhere.
    if (target.chainHolder != nullptr)
        FilterChainHolderComponent::moveFilterInChain (*target.chainHolder, *filter, 0);
    else if (target.connector != nullptr)
        target.connector->filterDroppedOnConnector (filter, true);
}

void presetDropped (const PresetDropTarget& target, const juce::ValueTree& preset)
{
    CRASH_TRACER;
    const auto content = preset.getChild (0);
    juce::ValueTree toApply;

    // Each branch gives a tree whose direct children are the plug-ins to insert. For plug-in
    // presets that is the preset itself, so all its plug-ins are placed and not only the first.
    if (content.hasType (ModelIds::TRACK))
        toApply = content;
    else if (content.hasType (ModelIds::FILTER))
        toApply = preset;
    else if (content.hasType (ModelIds::RACKFILTER))
        toApply = createTrackTreeForRack (content);
    else
        return;

    auto copy = createPresetTree (toApply);

    if (! copy.isValid())
        return;

    // The racks must exist in the edit before the cache creates the plug-ins that refer to them.
    extractRackTypes (target.edit, nullptr, copy);

    auto* cache = target.edit.getFilterCache();

    if (cache == nullptr)
        return;

    juce::Component::SafePointer<juce::Component> place (target.chainHolder != nullptr
                                                            ? static_cast<juce::Component*> (target.chainHolder)
                                                            : static_cast<juce::Component*> (target.connector));
    // Remembers whether there was a place at the start, because a null pointer later could
    // otherwise also mean that none was given.
    const bool hasPlace = place != nullptr;

    // Goes from last to first because a chain holder takes each plug-in at position 0. For A, B, C
    // the chain grows as C, then B C, then A B C.
    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        const auto child = copy.getChild (i);

        if (! child.hasType (ModelIds::FILTER))
            continue;

        if (auto filter = cache->getOrCreateFilterForState (child))
        {
            filter->initialiseFully();
            insertDroppedPlugin (target, filter);
        }

        // Inserting a plug-in may rebuild the view and delete the target component. The pointer is
        // then null, and using the target again would touch freed memory.
        if (hasPlace && place == nullptr)
            break;
    }
}

// A plug-in is preferred to a bare rack. With neither, the result is an invalid tree, which
// addPresetsToMenu skips.
juce::ValueTree getFilterTreeFromPreset (const juce::ValueTree& preset)
{
    auto filter = preset.getChildWithName (ModelIds::FILTER);
    return filter.isValid() ? filter : preset.getChildWithName (ModelIds::RACKFILTER);
}

// Unwraps PRESET > FILTER and PRESET > TRACK > FILTER, looking only at first children. When a rack
// is wanted but not found, the search goes on for a plug-in. A tree of another shape comes back
// unchanged.
juce::ValueTree getPluginTreeFromPreset (const juce::ValueTree& tree, bool rackWanted)
{
    if (rackWanted)
    {
        if (tree.hasType (ModelIds::RACKFILTER))
            return tree;

        if (tree.hasType (ModelIds::FILTER) && tree.getChild (0).hasType (ModelIds::RACKFILTER))
            return tree.getChild (0);
    }

    if (tree.getChild (0).hasType (ModelIds::FILTER))
        return tree.getChild (0);

    if (tree.getChild (0).getChild (0).hasType (ModelIds::FILTER))
        return tree.getChild (0).getChild (0);

    return tree;
}

PresetKind PresetKind::of (quorvelle_engine::AudioFilter& filter)
{
    if (auto* hosted = dynamic_cast<quorvelle_engine::VSTPlugin*> (&filter))
    {
        // The key is the unique id as hexadecimal text: 6699 becomes "1a2b". It is later compared
        // with a saved plug-in's uid, ignoring case.
        PresetKind kind (juce::String::toHexString ((int) (juce::uint32) hosted->description.uniqueId));

        if (hosted->description.pluginFormatName == "QuorvelleInternal")
            kind.ownEffectName = hosted->description.fileOrIdentifier;

        return kind;
    }

    return PresetKind (filter.getPluginType());
}

bool PresetKind::fits (const juce::ValueTree& filterTree) const
{
    // An empty key is refused first, as it would equal the type or uid of a tree that has neither.
    if (key.isEmpty() || ! filterTree.isValid())
        return false;

    const auto uid = filterTree[ModelIds::uid].toString();

    if (filterTree[ModelIds::type].toString() == key || uid.equalsIgnoreCase (key))
        return true;

    // Saved from an effect of the suite before its description had a unique id.
    return ownEffectName.isNotEmpty()
            && filterTree[ModelIds::type].toString() == quorvelle_engine::VSTPlugin::xmlTypeName
            && (uid.isEmpty() || uid.getHexValue64() == 0)
            && filterTree[ModelIds::name].toString() == ownEffectName;
}

// Runs from the last preset to the first, so the most recently added ones come out on top. Presets
// with several children are left out. The return value is the number of items added and may be 0.
int addPresetsToMenu (PresetLibrary& library, juce::PopupMenu& menu, const PresetKind& kind, bool listBuiltIn)
{
    int added = 0;

    for (int i = library.state.getNumChildren(); --i >= 0;)
    {
        const auto preset = library.state.getChild (i);
        const auto filter = getFilterTreeFromPreset (preset);

        if (preset.getNumChildren() > 1 || ! filter.isValid())
            continue;

        const bool sameType = kind.fits (filter);
        // A rack preset may hold a bare rack or a rack plug-in, so both count for the key "rack".
        const bool fits = kind.key == "rack" ? (filter.hasType (ModelIds::RACKFILTER) || sameType) : sameType;
        const auto name = preset[ModelIds::name].toString();

        if (! fits || name.isEmpty() || (! listBuiltIn && (bool) preset[ModelIds::builtIn]))
            continue;

        // The item id is the preset's index plus 1, because a popup menu returns 0 when it is
        // dismissed. The index holds only while the library's list is unchanged.
        menu.addItem (i + 1, name);
        ++added;
    }

    return added;
}
