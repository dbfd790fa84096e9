// The "Preset" row of a plug-in's or rack type's properties panel: applying a preset of
// the preset library, storing the current settings as a new preset or over an existing
// one, deleting presets, and reading and writing rack files.
#pragma once

#include "../../properties/PropertyComp.h"
#include "../../widgets/StandardButton.h"

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>

class PresetLibrary;
namespace quorvelle_engine { class VSTPlugin; }

/** A row labelled "Preset" with the buttons "Load", "Save" and "Del".

    The row works on the first object of its selection: a rack type, or else a plug-in.
    Load lists the library's presets of the object's kind (built-in ones too) and applies
    the chosen one as one undoable step; Save stores the current settings as a new preset
    or over a stored one; Del removes a stored preset. A rack type also imports and
    exports ".qvlrack" files; an external plug-in's row reads and writes the preset files
    of its format, where the format has them. Everything runs on the message thread;
    every question, menu, file chooser and bubble goes through the dialog seam.
*/
class FilterPresetComponent  : public LabeledPropertyComp,
                               private juce::Button::Listener
{
public:
    /** The type name is the preset kind's name given by the panel (for example the
        translated "Quorvelle Reverb"); the row keeps it for the panel's sake only. The
        external plug-in panel asks for the plug-in's own preset files to be offered too.
    */
    FilterPresetComponent (const quorvelle_engine::SelectableList&, const juce::String& typeName,
                           bool offerPluginPresetFiles = false);
    ~FilterPresetComponent() override;

    /** The menu item ids (presets of the library are their index + 1). */
    enum MenuItem
    {
        noPresetsItem = 1,
        createNewPresetItem = 9999,
        bankFileItem = 10000,       // load an fxb/fxp file, or save a bank (fxb)
        programFileItem = 10001,    // save a program (fxp)
        rackFileItem = 10002,
        auPresetFileItem = 10003,   // load or save an ".aupreset" file
        firstFoundFileItem = 100000
    };

    /** The preset files a plug-in format has of its own: FXB banks and FXP programs for
        "VST", ".aupreset" files for "AudioUnit". Every other format (VST3, LV2, LADSPA
        and the built-in plug-ins) has none, so their rows never offer such files.
    */
    struct PluginPresetFiles
    {
        juce::String loadWildcard;      // "*.fxb;*.fxp" or "*.aupreset"; empty for none
        juce::String extension;         // "fxb" or "aupreset": settings keys and titles
        juce::String submenuTitle;      // the title of the menu of the files found

        bool exist() const noexcept     { return extension.isNotEmpty(); }
    };

    static PluginPresetFiles getPluginPresetFiles (const juce::String& pluginFormatName);

    /** Where a plug-in's preset files are looked for first: the folder that holds a VST
        plug-in's file, the user's "Audio/Presets" folder for an Audio Unit; none for
        other formats.
    */
    static juce::File getDefaultPresetFolder (quorvelle_engine::VSTPlugin&);

    /** The plug-in's preset files found in the preset folders of its maker and name
        (the user's, then the system's, then for VST the plug-in's own folder).
    */
    static juce::Array<juce::File> findPluginPresetFiles (quorvelle_engine::VSTPlugin&);

    /** Applies a preset file of the plug-in's format to its loaded instance: an
        ".aupreset" becomes the instance's state. False when there is no loaded instance,
        and for VST banks and programs, which only a VST host reads (this build hosts no
        VST plug-ins).
    */
    static bool loadPluginPresetFile (quorvelle_engine::VSTPlugin&, const juce::File&);

    /** Writes the loaded instance's state as an ".aupreset" file; false as
        loadPluginPresetFile (a VST bank or program needs a VST host), or when the file
        cannot be written.
    */
    static bool savePluginPresetFile (quorvelle_engine::VSTPlugin&, const juce::File&);

    /** The application property that holds the last preset file of the plug-in. */
    static juce::String getLastPresetFileKey (const juce::String& extension, quorvelle_engine::AudioFilter&);

    /** Shows the Load menu and acts on the choice. */
    virtual void loadPreset();

    /** Shows the Save menu (or goes straight to a new preset) and acts on the choice. */
    virtual void savePreset();

    /** Shows the Del menu and removes the chosen preset. */
    virtual void deletePreset();

    /** The text the library matches presets against: "rack" for a rack type, the
        lower-case hexadecimal unique id for an external plug-in, else the plug-in's type.
    */
    juce::String getPresetKey() const;

    /** Applies a PRESET tree of the library to the row's object, as one undoable step;
        false (changing nothing) when the preset carries no content of a usable kind.
    */
    bool applyPreset (const juce::ValueTree& preset);

    /** Replaces a rack type's content by the rack in the file, as one undoable step.
        False, changing nothing, when the file is too large, no XML or not a rack.
    */
    static bool importRackFile (quorvelle_engine::RackFilterType&, const juce::File&);

    /** Writes the rack type's definition (without automation curves) as XML to the file,
        through a temporary file beside it; false when the file could not be written, the
        old file then being left as it was.
    */
    static bool exportRackFile (quorvelle_engine::RackFilterType&, const juce::File&);

    /** Rack files larger than this are refused when imported. */
    static constexpr juce::int64 maxRackFileBytes = 64 * 1024 * 1024;

    const juce::String& getTypeName() const noexcept                 { return typeName; }
    quorvelle_engine::AudioFilter* getPlugin() const noexcept        { return plugin.get(); }
    quorvelle_engine::RackFilterType* getRackType() const noexcept   { return rackType.get(); }

    StandardButton loadButton, saveButton, deleteButton;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    void showBubble (const juce::String& text, juce::Component& button);
    void createNewPreset();
    void modifyPreset (PresetLibrary&, int presetIndex);
    void importRack();
    void exportRack();
    void loadChosenPluginPresetFile (const PluginPresetFiles&);
    void saveChosenPluginPresetFile (const juce::String& wildcard);
    quorvelle_engine::VSTPlugin* getExternalPluginOfferingFiles() const;
    quorvelle_engine::VSTPlugin* getPluginWithPresetFiles() const;

    quorvelle_engine::AudioFilter::Ptr plugin;
    quorvelle_engine::RackFilterType::Ptr rackType;
    const juce::String typeName;
    const bool offerPluginPresetFiles;

    JUCE_DECLARE_NON_COPYABLE (FilterPresetComponent)
};
