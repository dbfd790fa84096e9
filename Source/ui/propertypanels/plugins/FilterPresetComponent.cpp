// The preset row of plug-in and rack-type panels.

#include "FilterPresetComponent.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeel.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

using namespace quorvelle_engine;

namespace
{
    // The key under which the last folder is remembered, shared by rack import and export, so each
    // opens where the other left off.
    const char* const rackFolderKey = "rackFilter";
    const char* const rackFileExtension = "qvlrack";

    /** Applies a state tree to an external plug-in, and the state it had before on undo:
        an external plug-in's restore writes nothing through the undo manager itself.
    */
    class ExternalPluginStateAction  : public juce::UndoableAction
    {
    public:
        ExternalPluginStateAction (AudioFilter& f, const juce::ValueTree& before, const juce::ValueTree& after)
            : filter (&f), oldState (before), newState (after) {}

        // The undo manager calls this at once on performing the action and again on redo. Both
        // directions restore a complete state and then announce the change.
        bool perform() override     { filter->restorePluginStateFromValueTree (newState); filter->changed(); return true; }
        bool undo() override        { filter->restorePluginStateFromValueTree (oldState); filter->changed(); return true; }
        // The size the undo manager counts against its limit when it decides which old
        // transactions to drop.
        int getSizeInUnits() override   { return 100; }

    private:
        // A counted pointer: the action can stay in the undo history after the plug-in has left
        // the edit, and still needs it there.
        AudioFilter::Ptr filter;
        juce::ValueTree oldState, newState;
    };

    // Gives "Load qvlrack file"; the placeholder is replaced after translation, so one translated
    // text can serve other extensions.
    juce::String loadErrorTitle()   { return TRANS("Load XYYX file").replace ("XYYX", rackFileExtension); }
}

//==============================================================================
FilterPresetComponent::FilterPresetComponent (const SelectableList& list, const juce::String& kindName, bool offerFiles)
    : LabeledPropertyComp (PropertyID ("Preset"), {}, list, 4.0f),
      loadButton (TRANS("Load"), nullptr, 1, TRANS("Restores the plugin to one of the preset states") + "$restorepluginpresetbutton", 0.4f),
      saveButton (TRANS("Save"), nullptr, 1, TRANS("Takes the current plugin settings, and stores them as a preset") + "$addpluginpresetbutton", 0.4f),
      deleteButton (TRANS("Del"), nullptr, 2, TRANS("Deletes an existing preset") + "$deletepluginpresetbutton", 0.4f),
      typeName (kindName),
      offerPluginPresetFiles (offerFiles)
{
    for (auto* b : { &loadButton, &saveButton, &deleteButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    // The row works on the first selected object alone. It holds either a rack type or a plug-in,
    // never both from here, and neither for an empty list or another kind of object; later code
    // tests these pointers to tell the cases apart.
    if (! list.isEmpty())
    {
        if (auto* r = dynamic_cast<RackFilterType*> (list.getFirst()))
            rackType = r;
        else if (auto* f = dynamic_cast<AudioFilter*> (list.getFirst()))
            plugin = f;
    }
}

FilterPresetComponent::~FilterPresetComponent()
{
    // The buttons are members that hold this object as their listener, so it is taken off before
    // they are destroyed.
    for (auto* b : { &loadButton, &saveButton, &deleteButton })
        b->removeListener (this);
}

//==============================================================================
void FilterPresetComponent::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        lf->drawFramedBox (g, area, true, false);
    }

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (getRowFontHeight (getHeight())));
    // The label gets the room left of the Load button, so it depends on the positions set in
    // resized().
    g.drawFittedText (TRANS("Preset"), 6, 0, std::max (0, loadButton.getX() - 6), getHeight(),
                      juce::Justification::centredLeft, 4);
}

void FilterPresetComponent::resized()
{
    // Three buttons of 7/30 of the width each, laid out from the right. A width of 400 gives 93
    // pixels each, at x 305, 212 and 119, which leaves the label about 113.
    const int w = (int) std::floor (0.23333333 * getWidth());
    const int h = std::max (0, getHeight() - 4);
    const int right = getWidth() - 2;

    deleteButton.setBounds (right - w, 2, w, h);
    saveButton.setBounds (right - 2 * w, 2, w, h);
    loadButton.setBounds (right - 3 * w, 2, w, h);
}

void FilterPresetComponent::buttonClicked (juce::Button* b)
{
    if (b == &loadButton)         loadPreset();
    else if (b == &saveButton)    savePreset();
    else if (b == &deleteButton)  deletePreset();
}

void FilterPresetComponent::showBubble (const juce::String& text, juce::Component& button)
{
    BubbleController::showBubbleMessage (text, &button, button.getLocalBounds());
}

//==============================================================================
juce::String FilterPresetComponent::getPresetKey() const
{
    return getPresetKind().key;
}

// The kind decides which stored presets are offered and how applyPreset unpacks one. A rack type
// counts as "rack", a plug-in gets its own kind, and with neither the result is a default kind;
// the menu code treats an empty key as no presets.
PresetKind FilterPresetComponent::getPresetKind() const
{
    if (rackType != nullptr && dynamic_cast<VSTPlugin*> (plugin.get()) == nullptr)
        return PresetKind ("rack");

    return plugin != nullptr ? PresetKind::of (*plugin) : PresetKind();
}

// Puts a stored preset into the rack or plug-in as one undoable step. It returns false, with
// nothing changed, when the preset has no usable content or is of another type than the target.
bool FilterPresetComponent::applyPreset (const juce::ValueTree& preset)
{
    CRASH_TRACER;
    const bool rackWanted = getPresetKey() == "rack";
    const auto content = getFilterTreeFromPreset (preset);

    if (! content.isValid())
        return false;

    // Works on a tree made by createPresetTree, as importRackFile does, so the target does not
    // take on the ids stored in the library.
    const auto copy = createPresetTree (getPluginTreeFromPreset (content, rackWanted));

    if (rackType != nullptr)
    {
        if (! copy.hasType (ModelIds::RACKFILTER))
            return false;

        auto& um = rackType->edit.getUndoManager();
        // The named transaction opens before the restore and a new one after it, so that undo
        // takes back the whole load in one step and no earlier or later change is merged into it.
        um.beginNewTransaction (TRANS("Load Preset"));
        rackType->restoreStateFrom (copy);
        um.beginNewTransaction();
        return true;
    }

    // Only a plug-in of the same kind takes the preset's state.
    if (plugin == nullptr || ! copy.hasType (ModelIds::FILTER)
         || copy[ModelIds::type].toString() != plugin->state[ModelIds::type].toString())
        return false;

    auto& um = plugin->edit.getUndoManager();
    um.beginNewTransaction (TRANS("Load Preset"));

    if (dynamic_cast<VSTPlugin*> (plugin.get()) != nullptr)
    {
        // The flush brings the plug-in's current settings into its state tree. Without it the copy
        // taken next would be out of date, and undo would bring back older settings.
        plugin->flushPluginStateToValueTree();
        // createCopy freezes the state before the load, as the live tree is about to change. The
        // undo manager owns the action and runs its perform() at once, which is what applies the
        // preset.
        um.perform (new ExternalPluginStateAction (*plugin, plugin->state.createCopy(), copy));
    }
    else
    {
        // The built-in plug-ins need no action of their own here: the transaction opened above
        // collects the restore's changes.
        plugin->restorePluginStateFromValueTree (copy);
    }

    um.beginNewTransaction();
    return true;
}

//==============================================================================
/** The presets of the key in the menu, or a disabled "No presets" item when there are
    none; the number of items the menu then holds plus one.
*/
static int addPresetsOrNoneToMenu (PresetLibrary& library, juce::PopupMenu& menu, const PresetKind& kind, bool forLoading)
{
    // The tests run from left to right, so the library is asked only when there is a key and a
    // valid state.
    const int count = kind.key.isNotEmpty() && library.state.isValid() ? addPresetsToMenu (library, menu, kind, forLoading) : 0;

    // One more than the number of presets, so 1 means none: three presets give 4. The callers add
    // one for entries of their own and compare with 1 to learn whether the menu has something to
    // offer.
    if (count > 0)
        return count + 1;

    menu.addItem (FilterPresetComponent::noPresetsItem, TRANS("No presets"), false);
    return 1;
}

//==============================================================================
void FilterPresetComponent::loadPreset()
{
    CRASH_TRACER;
    // The menu and the file choosers run while this method waits, and the panel may be rebuilt
    // meanwhile; the extra reference keeps this component alive until the method returns.
    PropertyComp::Ptr keepAlive (this);
    // The library is shared: all such pointers lead to one instance, which stays loaded while at
    // least one of them exists.
    juce::SharedResourcePointer<PresetLibrary> library;
    juce::PopupMenu menu;
    int count = addPresetsOrNoneToMenu (*library, menu, getPresetKind(), true);

    juce::Array<juce::File> found;

    if (auto* vst = getPluginWithPresetFiles())
    {
        const auto files = getPluginPresetFiles (vst->description.pluginFormatName);
        menu.addSeparator();
        // Kept until the choice is made, since a submenu item's id is firstFoundFileItem plus an
        // index into this array.
        found = findPluginPresetFiles (*vst);

        if (! found.isEmpty())
        {
            juce::PopupMenu foundMenu;

            for (int i = 0; i < found.size(); ++i)
                foundMenu.addItem (firstFoundFileItem + i, found.getReference (i).getFileNameWithoutExtension());

            menu.addSubMenu (files.submenuTitle, foundMenu);
        }

        // Two cases are enough: getPluginWithPresetFiles lets through only formats with preset
        // files, and those are fxb and aupreset.
        if (files.extension == "fxb")
            menu.addItem (bankFileItem, TRANS("Load from an fxb/fxp file") + "...");
        else
            menu.addItem (auPresetFileItem, TRANS("Load from an aupreset file") + "...");

        ++count;
    }
    else if (rackType != nullptr)
    {
        // The rack-file entry counts, so that a rack without stored presets can still import.
        menu.addSeparator();
        menu.addItem (rackFileItem, TRANS("Import") + "...");
        ++count;
    }

    // Just the disabled "No presets" item is in the menu, so a bubble replaces it.
    if (count == 1)
    {
        showBubble (TRANS("There aren't any presets defined for this plugin type"), loadButton);
        return;
    }

    const int chosen = showMenuAtButtonUnderMouse (menu);

    // Looked up again rather than carried over from before the menu, and the rack is tested again
    // below, because time has passed while the menu was open.
    auto* vst = getPluginWithPresetFiles();

    // The fixed ids are compared before the open-ended range of found files, and stored presets
    // come last, in the range from 1 up to createNewPresetItem. A dismissed menu gives 0 and
    // matches no branch.
    if (chosen == rackFileItem && rackType != nullptr)
    {
        importRack();
    }
    else if ((chosen == bankFileItem || chosen == auPresetFileItem) && vst != nullptr)
    {
        loadChosenPluginPresetFile (getPluginPresetFiles (vst->description.pluginFormatName));
    }
    else if (chosen >= firstFoundFileItem && vst != nullptr)
    {
        // A file of the list that cannot be applied is not reported.
        if (juce::isPositiveAndBelow (chosen - firstFoundFileItem, found.size()))
            loadPluginPresetFile (*vst, found.getReference (chosen - firstFoundFileItem));
    }
    else if (chosen > 0 && chosen < createNewPresetItem && library->state.isValid())
    {
        // A preset's menu id is its index in the library plus one. An index that no longer exists
        // gives an invalid tree, which is tested before use.
        const auto preset = library->state.getChild (chosen - 1);

        if (preset.isValid())
            applyPreset (preset);
    }
}

//==============================================================================
void FilterPresetComponent::savePreset()
{
    CRASH_TRACER;
    PropertyComp::Ptr keepAlive (this);
    juce::SharedResourcePointer<PresetLibrary> library;
    juce::PopupMenu menu;
    int count = addPresetsOrNoneToMenu (*library, menu, getPresetKind(), false);

    menu.addSeparator();
    menu.addItem (createNewPresetItem, TRANS("Create new preset") + "...");

    // This asks for an external plug-in of whatever format, while the file branches below ask for
    // one with preset files. So a format without such files still gets the menu, with stored
    // presets and "Create new preset" only.
    if (auto* vst = getExternalPluginOfferingFiles())
    {
        // An external plug-in's Save always shows its menu, with the files of its format
        // where it has some.
        const auto files = getPluginPresetFiles (vst->description.pluginFormatName);

        if (files.extension == "fxb")
        {
            menu.addSeparator();
            menu.addItem (bankFileItem, TRANS("Save a bank file") + " (fxb)...");
            menu.addItem (programFileItem, TRANS("Save a preset file") + " (fxp)...");
        }
        else if (files.exist())
        {
            menu.addSeparator();
            menu.addItem (auPresetFileItem, TRANS("Save an aupreset file") + "...");
        }

        ++count;
    }
    else if (rackType != nullptr)
    {
        menu.addItem (rackFileItem, TRANS("Export") + "...");
        ++count;
    }

    // Nothing to choose between: no stored preset, no external plug-in and no rack. Save then
    // creates the preset directly, without a menu.
    if (count < 2)
    {
        createNewPreset();
        return;
    }

    const int chosen = showMenuAtButtonUnderMouse (menu);

    // The file choices are accepted only while the plug-in still has preset files. An id below
    // createNewPresetItem is a stored preset to overwrite, and 0, a dismissed menu, does nothing.
    if (chosen == createNewPresetItem)
        createNewPreset();
    else if (chosen == rackFileItem && rackType != nullptr)
        exportRack();
    else if (chosen == bankFileItem && getPluginWithPresetFiles() != nullptr)
        saveChosenPluginPresetFile ("*.fxb");
    else if (chosen == programFileItem && getPluginWithPresetFiles() != nullptr)
        saveChosenPluginPresetFile ("*.fxp");
    else if (chosen == auPresetFileItem && getPluginWithPresetFiles() != nullptr)
        saveChosenPluginPresetFile ("*.aupreset");
    else if (chosen > 0 && chosen < createNewPresetItem)
        modifyPreset (*library, chosen - 1);
}

// Stores the current rack or plug-in as a new preset. The bubble appears only when something was
// added; a cancelled or failed save ends without a message from here.
void FilterPresetComponent::createNewPreset()
{
    bool added = false;

    if (rackType != nullptr)
        added = saveRackAsPreset (*rackType, rackType->rackName.get());
    else if (plugin != nullptr)
        added = savePluginsAsPreset ({ plugin.get() });

    if (added)
        showBubble (TRANS("New preset added"), saveButton);
}

// Overwrites the content of a stored preset with the current settings, after a confirmation. The
// index is a position in the library's state, not a menu id.
void FilterPresetComponent::modifyPreset (PresetLibrary& library, int index)
{
    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                          TRANS("Are you sure you want to modify this preset?"),
                                          TRANS("Once applied, this change can not be undone")))
        return;

    auto preset = library.state.isValid() ? library.state.getChild (index) : juce::ValueTree();
    juce::ValueTree content;

    // The new content is built completely before the stored preset is touched, so a failure to
    // build it leaves the library as it was.
    if (rackType != nullptr)
        content = createRackPreset (*rackType);
    else if (plugin != nullptr)
        content = createPresetFromPlugins ({ plugin.get() });

    // Built-in presets are refused here, after the confirmation, and before the test for missing
    // content.
    if (preset.isValid() && (bool) preset[ModelIds::builtIn])
    {
        showBubble (TRANS("Can not change built in presets"), saveButton);
        return;
    }

    if (! preset.isValid() || ! content.isValid())
    {
        showBubble (TRANS("There was a problem changing the existing preset"), saveButton);
        return;
    }

    // Only the children are replaced, so the preset node keeps its own properties. The null undo
    // manager makes the change permanent, as the question has announced.
    preset.removeAllChildren (nullptr);

    // A ValueTree node can have just one parent, so a child is taken out of the content before it
    // is added to the preset. Taking the first and appending keeps the order, and the loop ends
    // because each pass removes one.
    while (content.getNumChildren() > 0)
    {
        auto child = content.getChild (0);
        content.removeChild (0, nullptr);
        preset.appendChild (child, nullptr);
    }

    // Until this call the change exists only in the shared library in memory.
    library.saveLibrary();
    showBubble (TRANS("Existing preset changed"), saveButton);
}

//==============================================================================
void FilterPresetComponent::deletePreset()
{
    CRASH_TRACER;
    PropertyComp::Ptr keepAlive (this);
    juce::SharedResourcePointer<PresetLibrary> library;
    juce::PopupMenu menu;
    const auto kind = getPresetKind();

    // Filling the menu is part of the condition: it happens only with a usable key and library,
    // and a result of 0 means there is nothing to delete.
    if (kind.key.isEmpty() || ! library->state.isValid() || addPresetsToMenu (*library, menu, kind, false) == 0)
    {
        showBubble (TRANS("There aren't any presets defined for this plugin type"), deleteButton);
        return;
    }

    const int chosen = showMenuAtButtonUnderMouse (menu);

    if (chosen <= 0 || ! library->state.isValid())
        return;

    // The same mapping as when loading: id 1 is the library's child 0.
    auto preset = library->state.getChild (chosen - 1);

    if (! preset.isValid())
        return;

    if ((bool) preset[ModelIds::builtIn])
    {
        showBubble (TRANS("Can not delete built in presets"), deleteButton);
        return;
    }

    // Removed without an undo manager, so the deletion can't be undone. The tag list is rebuilt
    // after the removal and before the save, so that both work on the library without the preset.
    library->state.removeChild (preset, nullptr);
    library->rebuildTagList();
    library->saveLibrary();
    showBubble (TRANS("Deleted"), deleteButton);
}

//==============================================================================
bool FilterPresetComponent::importRackFile (RackFilterType& rack, const juce::File& file)
{
    // The size is checked before anything is read, so that an oversized file is not pulled into
    // memory.
    if (! file.existsAsFile() || file.getSize() > maxRackFileBytes)
        return false;

    // Through the guarded parser: a file nested deep enough to exhaust the framework's
    // recursive parser, or naming other files as entities, is refused unread.
    auto xml = quorvelle_engine::SafeXmlParser::parseFile (file).xml;

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    // Well-formed XML may still describe something else; only a tree whose root is a rack goes on.
    if (! tree.hasType (ModelIds::RACKFILTER))
        return false;

    // The rack's plug-ins get ids of their own, so that a file made from this edit
    // cannot hand them the ids of plug-ins the edit already has.
    const auto copy = createPresetTree (tree);

    if (! copy.hasType (ModelIds::RACKFILTER))
        return false;

    auto& um = rack.edit.getUndoManager();
    um.beginNewTransaction (TRANS("Import Rack"));
    rack.restoreStateFrom (copy);
    um.beginNewTransaction();
    return true;
}

// Writes to a temporary file and swaps it for the target at the very end. On each failure before
// that the target keeps its old content, and the temporary file is deleted as temp goes out of
// scope.
bool FilterPresetComponent::exportRackFile (RackFilterType& rack, const juce::File& target)
{
    const auto state = rack.createStateCopy (false);

    if (! state.isValid())
        return false;

    const auto text = state.toXmlString();
    // The length in bytes, not in characters: an accented letter can take two bytes in UTF-8. It
    // serves both as the amount to write and as the size to expect afterwards.
    const auto numBytes = (juce::int64) text.getNumBytesAsUTF8();
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), (size_t) numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk) sets no error on the stream: the file's size tells.
    if (temp.getFile().getSize() != numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

void FilterPresetComponent::importRack()
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select the file to load");
    request.initialLocation = getLastUsedPath (rackFolderKey);
    request.filePatterns = juce::String ("*.") + rackFileExtension;

    const auto files = UIInteraction::chooseFiles (request);

    // The chooser may have been open for a while, so the rack is tested after it and not before.
    // Cancelling gives an empty result and ends without a message.
    if (files.isEmpty() || rackType == nullptr)
        return;

    const auto& file = files.getFirst();
    // Remembered before the import is tried, so the next chooser opens in this folder even when
    // the file turns out to be unusable.
    setLastUsedPath (rackFolderKey, file.getParentDirectory());

    if (! importRackFile (*rackType, file))
        UIInteraction::showWarningBox (loadErrorTitle(), TRANS("An error occurred when loading this file"));
}

void FilterPresetComponent::exportRack()
{
    if (rackType == nullptr)
        return;

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Select the file to save");
    // Suggests a file named after the rack; characters that are not allowed in file names are
    // taken out first.
    request.initialLocation = getLastUsedPath (rackFolderKey)
                                .getChildFile (juce::File::createLegalFileName (rackType->rackName.get()))
                                .withFileExtension (rackFileExtension);
    request.filePatterns = juce::String ("*.") + rackFileExtension;

    const auto files = UIInteraction::chooseFiles (request);

    if (files.isEmpty())
        return;

    // Sets the extension whatever was typed: "lead" and "lead.xml" both become "lead.qvlrack", the
    // pattern the import chooser looks for.
    const auto file = files.getFirst().withFileExtension (rackFileExtension);
    setLastUsedPath (rackFolderKey, file.getParentDirectory());

    if (! exportRackFile (*rackType, file))
        UIInteraction::showWarningBox (TRANS("Save preset file"), TRANS("An error occurred when saving this file"));
}

//==============================================================================
FilterPresetComponent::PluginPresetFiles FilterPresetComponent::getPluginPresetFiles (const juce::String& formatName)
{
    // The fields are the chooser's pattern, the extension that identifies the group and the
    // submenu's title. The match is exact, and other formats get an empty entry, which callers
    // recognise with exist().
    if (formatName == "VST")        return { "*.fxb;*.fxp", "fxb", TRANS("fxb/fxp Files") };
    if (formatName == "AudioUnit")  return { "*.aupreset", "aupreset", TRANS("AU Preset Files") };

    return {};
}

// An external plug-in of whatever format, provided that the row was created to offer files;
// nullptr for built-in plug-ins and racks.
VSTPlugin* FilterPresetComponent::getExternalPluginOfferingFiles() const
{
    return offerPluginPresetFiles ? dynamic_cast<VSTPlugin*> (plugin.get()) : nullptr;
}

VSTPlugin* FilterPresetComponent::getPluginWithPresetFiles() const
{
    // Narrows the result above to formats that have preset files. Callers use it both to build the
    // menus and to test again before acting on a choice.
    auto* vst = getExternalPluginOfferingFiles();
    return vst != nullptr && getPluginPresetFiles (vst->description.pluginFormatName).exist() ? vst : nullptr;
}

// The starting folder of a chooser while no file has been remembered: beside the plug-in for VST,
// the user's presets folder for AudioUnit, and an empty path for other formats.
juce::File FilterPresetComponent::getDefaultPresetFolder (VSTPlugin& vst)
{
    const auto& format = vst.description.pluginFormatName;

    if (format == "VST")
        return vst.getPluginFile().getParentDirectory();

    if (format == "AudioUnit")
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Audio/Presets");

    return {};
}

juce::Array<juce::File> FilterPresetComponent::findPluginPresetFiles (VSTPlugin& vst)
{
    const auto files = getPluginPresetFiles (vst.description.pluginFormatName);
    juce::Array<juce::File> found;

    if (! files.exist())
        return found;

    // The maker's and plug-in's names come from the plug-in: each is one folder name.
    const auto folderOf = [&] (juce::File::SpecialLocationType root)
    {
        // Builds root/Audio/Presets/maker/plug-in. Making the names legal strips path separators,
        // so a name such as "A/B" can't lead into another folder.
        return juce::File::getSpecialLocation (root).getChildFile ("Audio/Presets")
                 .getChildFile (juce::File::createLegalFileName (vst.description.manufacturerName))
                 .getChildFile (juce::File::createLegalFileName (vst.description.name));
    };

    juce::Array<juce::File> folders { folderOf (juce::File::userApplicationDataDirectory),
                                      folderOf (juce::File::commonApplicationDataDirectory) };

    // Preset files may also lie beside the plug-in itself, so for VST its own folder is searched
    // too.
    if (vst.description.pluginFormatName == "VST")
        folders.add (vst.getPluginFile().getParentDirectory());

    // Missing folders are skipped; subfolders are searched as well. The result follows the order
    // of the folders, the user's first, and becomes the order of the submenu.
    for (auto& folder : folders)
        if (folder.isDirectory())
            found.addArray (folder.findChildFiles (juce::File::findFiles, true, files.loadWildcard));

    return found;
}

bool FilterPresetComponent::loadPluginPresetFile (VSTPlugin& vst, const juce::File& file)
{
    auto* instance = vst.getAudioPluginInstance();

    if (instance == nullptr || vst.description.pluginFormatName != "AudioUnit")
        return false;

    juce::MemoryBlock data;

    // The whole file is read before the plug-in is touched, so an unreadable one changes nothing.
    if (! file.loadFileAsData (data))
        return false;

    instance->setStateInformation (data.getData(), (int) data.getSize());
    // Announces the new state, since it went straight into the plug-in instance and not through
    // the state tree.
    vst.changed();
    return true;
}

bool FilterPresetComponent::savePluginPresetFile (VSTPlugin& vst, const juce::File& file)
{
    auto* instance = vst.getAudioPluginInstance();

    if (instance == nullptr || vst.description.pluginFormatName != "AudioUnit")
        return false;

    juce::MemoryBlock data;
    instance->getStateInformation (data);
    // An empty state counts as a failure, and because it is tested first, an existing file is not
    // replaced by an empty one.
    return data.getSize() > 0 && file.replaceWithData (data.getData(), data.getSize());
}

// Makes a separate key for each pairing of file type and plug-in name: "fxb" and a plug-in named
// "Echo" give "fxbDir_Echo".
juce::String FilterPresetComponent::getLastPresetFileKey (const juce::String& extension, AudioFilter& f)
{
    return extension + "Dir_" + f.getName();
}

void FilterPresetComponent::loadChosenPluginPresetFile (const PluginPresetFiles& files)
{
    auto* vst = getPluginWithPresetFiles();

    if (vst == nullptr)
        return;

    // Starts as the failure text and is cleared when the user cancels or the load succeeds, so
    // every other way out shows the warning.
    juce::String error (TRANS("An error occurred when loading this file"));
    const auto key = getLastPresetFileKey (files.extension, *vst);

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select the file to load");
    // The stored value is a file's full path; with nothing stored yet the default folder takes its
    // place.
    request.initialLocation = juce::File (GlobalFunctions::getProperty (key, getDefaultPresetFolder (*vst).getFullPathName()).toString());
    request.filePatterns = files.loadWildcard;

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
    {
        error = {};
    }
    else
    {
        GlobalFunctions::setProperty (key, chosen.getFirst().getFullPathName());

        if (loadPluginPresetFile (*vst, chosen.getFirst()))
            error = {};
    }

    if (error.isNotEmpty())
        UIInteraction::showWarningBox (TRANS("Load XYYX file").replace ("XYYX", files.extension), error);
}

void FilterPresetComponent::saveChosenPluginPresetFile (const juce::String& wildcard)
{
    auto* vst = getPluginWithPresetFiles();

    if (vst == nullptr)
        return;

    juce::String error (TRANS("An error occurred when saving this file"));
    // The wildcard also names the type: "*.fxp" gives "fxp".
    const auto extension = wildcard.fromLastOccurrenceOf (".", false, false);
    // Saving an fxp uses the fxb key, the one loading uses, so banks and programs of a plug-in
    // share one remembered place.
    const auto key = getLastPresetFileKey (extension == "aupreset" ? "aupreset" : "fxb", *vst);
    const juce::File last (GlobalFunctions::getProperty (key, getDefaultPresetFolder (*vst).getFullPathName()).toString());

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Select the file to save");
    // The remembered path may be the default folder, used as it is, or an earlier file, whose
    // extension is changed to the one being saved: after "warm.fxb", saving a program suggests
    // "warm.fxp".
    request.initialLocation = last.isDirectory() ? last : last.withFileExtension (extension);
    request.filePatterns = wildcard;

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
    {
        error = {};
    }
    else
    {
        const auto file = chosen.getFirst().withFileExtension (extension);
        // The path is stored with its final extension and before the save is tried, so the next
        // chooser starts there even after a failure.
        GlobalFunctions::setProperty (key, file.getFullPathName());

        if (savePluginPresetFile (*vst, file))
            error = {};
    }

    if (error.isNotEmpty())
        UIInteraction::showWarningBox (TRANS("Save preset file"), error);
}
