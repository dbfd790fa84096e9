#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <array>
#include <map>

namespace quorvelle_engine
{

/** The user's named sets of bank and program names for external MIDI instruments.

    Set index 0 always stands for the built-in General MIDI names, which are not
    stored; set s from 1 is programSets[s - 1]. The sets live in the user setting
    "MidiProgramManager" and are read and written as ".qvlmidi" program-set files; MIDI
    Name Documents (".midnam") are converted on import. A library of ready-made sets,
    "patchnames.zip", is written into the engine's temporary folder when first needed.
    Message thread only.
*/
class MidiProgramManager  : public juce::DeletedAtShutdown
{
public:
    static MidiProgramManager* getInstance();
    ~MidiProgramManager() override;

    struct Bank
    {
        juce::String name;
        int id = 0;   // bank select: high (controller 0) × 256 + low (controller 32)
        std::map<int, juce::String> namesByProgram;
    };

    struct ProgramSet
    {
        ProgramSet();

        /** Merges an element into the set: nothing is cleared first. */
        void readFromXml (const juce::XmlElement&);
        std::unique_ptr<juce::XmlElement> createXml() const;

        juce::String name;
        bool zeroBased = false;
        std::array<Bank, 16> banks;
    };

    static constexpr int numBanks = 16;

    juce::String getProgramName (int setIndex, int bankIndex, int programNumber) const;
    juce::String getBankName (int setIndex, int bankIndex) const;

    /** The bank select value of a bank: the set's id, or the bank index itself when
        the set index names no set or the bank index lies outside 0..15.
    */
    int getBankID (int setIndex, int bankIndex) const;

    void removeProgramName (int setIndex, int bankIndex, int programNumber);

    /** "Custom" when a set of that name exists, else "General MIDI" (both translated). */
    juce::String getDefaultSetName() const;

    /** The names of the sets, General MIDI first: position i is set index i. */
    juce::StringArray getSetNames() const;

    /** The set index of a name (0 for General MIDI or an unknown name). */
    int getSetIndex (const juce::String& name) const;

    ProgramSet* getSet (int setIndex) const;
    int getNumSets() const noexcept                 { return programSets.size(); }

    void addNewSet (const juce::String& name);
    void addSetFromXml (const juce::String& name, const juce::XmlElement&);
    void deleteSet (int setIndex);

    /** Reads a ".midnam" or program-set file into an existing set (merging); false when
        the file gives nothing or the set does not exist.
    */
    bool importSetFile (int setIndex, const juce::File&);

    /** Writes a set as a program-set file; false for no set or a failed write. */
    bool exportSetFile (int setIndex, const juce::File&) const;

    /** The text of the library entry named (without its extension) exactly so. */
    juce::String getPresetSetText (const juce::String& name);

    /** The names of the library's entries, without their extensions. */
    juce::StringArray getPresetSetNames();

    /** The library in the temporary folder, written there first when missing. */
    juce::File getPatchNamesZip();

    /** Converts a MIDI Name Document into a ProgramSet element; null when it gives no
        program names.
    */
    static std::unique_ptr<juce::XmlElement> convertMidnamFile (const juce::File&);

    /** Stores the sets in the user settings. */
    void save();

    juce::OwnedArray<ProgramSet> programSets;

private:
    MidiProgramManager();

    JUCE_DECLARE_NON_COPYABLE (MidiProgramManager)
};

} // namespace quorvelle_engine
