// The tagged library of presets (tracks, track inputs and outputs, plug-ins, racks,
// step patterns), kept in "Presets.qvlpresets" in the preferences folder.
#pragma once

#include "TaggedLibrary.h"
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine { class AudioTrack; }

/** The library of presets: PRESETS > PRESET (name, tags, description, builtIn) whose
    children are the preset's content.

    Reached through juce::SharedResourcePointer<PresetLibrary>. Construction queues a
    background job that reads the library file, adds the built-in rack presets and, once,
    the presets older versions kept in the user settings; the last pointer going saves
    the library. A library file that cannot be read is kept aside under another name.
*/
class PresetLibrary  : public TaggedLibrary
{
public:
    PresetLibrary();
    ~PresetLibrary() override;

    /** The preferences folder's "Presets.qvlpresets". */
    juce::File getLibraryFile() const override       { return getPresetLibraryFile(); }

    /** The same file, found without a library (for the load job). */
    static juce::File getPresetLibraryFile();

    bool isTagProperty (const juce::ValueTree&, const juce::Identifier&) const override;
    bool itemHasTags (const juce::ValueTree& parent, const juce::ValueTree& child) const override;

    /** Appends a PRESET tree (nothing for another type, or before the library is loaded),
        adds its tags to allTags and saves the library.
    */
    void addPreset (const juce::ValueTree& preset);

    /** Puts a dropped preset on an audio track, with undo. A whole-track preset (item 1)
        gives the track its name, image, inputs (by device name), plug-ins (a volume and
        a meter added when it has none) and output; a plug-in preset replaces the
        track's plug-ins. A preset that cannot be read says so in a bubble.
    */
    static void applyPreset (const juce::ValueTree& preset, quorvelle_engine::AudioTrack&, int item);

    /** Renames every "DATA" property of the tree and its descendants to "__TEXT". */
    static void moveDataPropertiesToText (juce::ValueTree&);

    /** Turns the text content of XML elements into a "DATA" attribute: when an element's
        first child is text, its whole text becomes "DATA" and its text children go.
    */
    static void moveTextElementsToAttribute (juce::XmlElement&);

    /** The job that builds the library's tree. */
    class LoadTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        /** A load for the library with that serial number. Takes a copy of the user
            settings (minus old rack presets that duplicate built-in ones) on the message
            thread.
        */
        explicit LoadTask (juce::uint32 librarySerial);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override   { return progress; }

        /** Builds loadedTree: the file's presets, the built-in racks, the one-time import,
            with duplicates and nested non-external plug-in presets removed.
        */
        void build();

        /** Appends the presets of one old user setting to loadedTree. */
        void addUserSettingsPreset (const juce::XmlElement& setting, const juce::String& settingName,
                                    const juce::String& containerTag, const juce::String& itemTag);

        static constexpr const char* rackResourceSuffix = "qvlrack";
        const juce::uint32 librarySerial;
        juce::StringArray builtInRackResources;
        juce::ValueTree loadedTree;
        std::atomic<float> progress { 0.0f };
        std::unique_ptr<juce::XmlElement> userSettingsCopy;

    private:
        void addUserSettingsPresets();
    };

private:
    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
