/*
 * Keeps sets of bank and program names, stores them in the user settings and exchanges them with
 * files. Set index 0 stands for the built-in General MIDI names, and index n from 1 up is element
 * n - 1 of the stored array; lookups that find nothing fall back to generated names. Imports are
 * brought into one XML layout, which a set reads and writes itself, with midnam documents
 * converted to it first. A separate library of preset sets is written to a zip in the temporary
 * folder on first use and read back from there.
 */
#include "quorvelle_MidiProgramManager.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

namespace
{
    // Serves both as the key in the user settings and as the tag of the saved element; with
    // another value, sets already stored would no longer be found.
    const char* const settingName = "MidiProgramManager";
    const char* const libraryFileName = "patchnames.zip";
    const char* const setFileExtension = ".qvlmidi";

    // Counts from one for display: index 0 is "Bank 1".
    juce::String defaultBankName (int index)
    {
        return TRANS("Bank") + " " + juce::String (index + 1);
    }

    /** Tags of program-set files are matched without regard to case. */
    bool hasTag (const juce::XmlElement& e, const char* tag)
    {
        return e.getTagName().equalsIgnoreCase (tag);
    }

    // Looks at direct children only and returns the first match, or null.
    const juce::XmlElement* firstChildWithTag (const juce::XmlElement& parent, const char* tag)
    {
        for (auto* c : parent.getChildIterator())
            if (hasTag (*c, tag))
                return c;

        return nullptr;
    }

    //==============================================================================
    /** The library's own sets: General MIDI sounds and the common drum kit layout, each
        written as one program-set file.
    */
    std::unique_ptr<juce::XmlElement> makeLibrarySet (const juce::String& name, const std::map<int, juce::String>& programs)
    {
        // A new set already has default names and ids in its banks, so filling bank 0 is enough
        // for a complete file.
        MidiProgramManager::ProgramSet set;
        set.name = name;
        set.banks[0].namesByProgram = programs;
        return set.createXml();
    }

    // The first of each pair becomes the entry's file name in the zip, and getPresetSetText later
    // finds the set by it.
    std::vector<std::pair<juce::String, std::unique_ptr<juce::XmlElement>>> makeLibrary()
    {
        std::vector<std::pair<juce::String, std::unique_ptr<juce::XmlElement>>> library;

        std::map<int, juce::String> gm;

        for (int p = 0; p < 128; ++p)
            gm[p] = juce::MidiMessage::getGMInstrumentName (p);

        library.emplace_back ("Quorvelle General MIDI Sound Module", makeLibrarySet ("Quorvelle General MIDI Sound Module", gm));

        // Keys are program numbers from 0, with gaps. Numbers missing here have no stored name and
        // show the generated one.
        const std::map<int, juce::String> kits {
            { 0, "Standard Kit" }, { 8, "Room Kit" }, { 16, "Power Kit" }, { 24, "Electronic Kit" },
            { 25, "Analogue Kit" }, { 32, "Jazz Kit" }, { 40, "Brush Kit" }, { 48, "Orchestra Kit" },
            { 56, "Sound Effects Kit" }
        };

        library.emplace_back ("Quorvelle Drum Kit Module", makeLibrarySet ("Quorvelle Drum Kit Module", kits));
        return library;
    }
}

//==============================================================================
MidiProgramManager::ProgramSet::ProgramSet()
{
    for (int i = 0; i < numBanks; ++i)
    {
        banks[(size_t) i].name = defaultBankName (i);
        // An id is the bank-select high value times 256 plus the low value, so bank 3 starts as
        // high 3, low 0.
        banks[(size_t) i].id = i * 256;
    }
}

// Fills the banks by position and works on top of what the set holds: a bank with no counterpart
// in the XML keeps its name, id and programs. A missing text attribute reads as empty and a
// missing number as 0.
void MidiProgramManager::ProgramSet::readFromXml (const juce::XmlElement& e)
{
    name = e.getStringAttribute ("name");
    zeroBased = e.getBoolAttribute ("zeroBased", false);

    int index = 0;

    for (auto* bankElement : e.getChildIterator())
    {
        if (! hasTag (*bankElement, "bank"))
            continue;

        // Banks beyond the fixed number are ignored. Elements with other tags don't use up a
        // position, because the index moves on only below.
        if (index >= numBanks)
            break;

        auto& bank = banks[(size_t) index++];
        bank.name = bankElement->getStringAttribute ("name");
        bank.id = bankElement->getIntAttribute ("high") * 256 + bankElement->getIntAttribute ("low");

        for (auto* program : bankElement->getChildIterator())
            if (hasTag (*program, "program"))
                bank.namesByProgram[program->getIntAttribute ("number")] = program->getStringAttribute ("name");
    }
}

// Writes empty banks as well, since readFromXml assigns banks by position and leaving one out
// would shift those after it.
std::unique_ptr<juce::XmlElement> MidiProgramManager::ProgramSet::createXml() const
{
    auto e = std::make_unique<juce::XmlElement> ("ProgramSet");
    e->setAttribute ("name", name);
    e->setAttribute ("zeroBased", zeroBased ? 1 : 0);

    for (auto& bank : banks)
    {
        auto* b = e->createNewChildElement ("bank");
        b->setAttribute ("name", bank.name);
        // Reverses the sum made on reading: id 513 is written as low 1 and high 2, and 2 * 256 + 1
        // gives 513 again.
        b->setAttribute ("low", bank.id % 256);
        b->setAttribute ("high", bank.id / 256);

        for (auto& [number, programName] : bank.namesByProgram)
        {
            auto* p = b->createNewChildElement ("program");
            p->setAttribute ("number", number);
            p->setAttribute ("name", programName);
        }
    }

    return e;
}

//==============================================================================
namespace
{
    MidiProgramManager* instance = nullptr;
}

MidiProgramManager* MidiProgramManager::getInstance()
{
    static juce::CriticalSection creationLock;
    static bool creating = false;

    const juce::ScopedLock sl (creationLock);

    // The lock can be entered again by the thread that holds it, so it wouldn't stop a nested call
    // made during construction. The flag does: such a call gets null instead of building a second
    // manager.
    if (instance == nullptr && ! creating)
    {
        creating = true;
        instance = new MidiProgramManager();
        creating = false;
    }

    return instance;
}

MidiProgramManager::MidiProgramManager()
{
    CRASH_TRACER;
    // Records that the "Custom" set has been made once. Without it, a user who deleted that set
    // would get it back at the next start.
    bool createdRootGroup = false;

    if (auto* stored = UserSettings::getInstance().getSettingElement (settingName))
    {
        for (auto* child : stored->getChildIterator())
        {
            auto* set = programSets.add (new ProgramSet());
            set->readFromXml (*child);
        }

        createdRootGroup = stored->getBoolAttribute ("createdRootGroup", false);
    }

    if (! createdRootGroup)
    {
        programSets.add (new ProgramSet())->name = TRANS("Custom");
        // Saving also stores the flag, so this branch is not taken again.
        save();
    }
}

MidiProgramManager::~MidiProgramManager()
{
    // Keeps getInstance from handing out a dangling pointer; a later call builds a new manager
    // from the settings.
    if (instance == this)
        instance = nullptr;
}

//==============================================================================
MidiProgramManager::ProgramSet* MidiProgramManager::getSet (int setIndex) const
{
    // The array gives null for an index past its end, so callers need only the null check. Index 0
    // also yields null, as General MIDI has no stored set.
    return setIndex >= 1 ? programSets[setIndex - 1] : nullptr;
}

juce::String MidiProgramManager::getProgramName (int setIndex, int bankIndex, int programNumber) const
{
    // General MIDI takes no notice of the bank and gives an empty string outside 0 to 127.
    if (setIndex == 0)
        return programNumber >= 0 && programNumber <= 127 ? TRANS (juce::MidiMessage::getGMInstrumentName (programNumber))
                                                          : juce::String();

    auto* set = getSet (setIndex);

    if (set != nullptr && juce::isPositiveAndBelow (bankIndex, numBanks))
    {
        auto& names = set->banks[(size_t) bankIndex].namesByProgram;

        if (auto found = names.find (programNumber); found != names.end())
            return found->second;
    }

    // The double remainder wraps negative numbers too, where a plain % would stay below zero: -1
    // becomes 127 and 130 becomes 2.
    const int shown = ((programNumber % 128) + 128) % 128 + (set != nullptr && set->zeroBased ? 1 : 0);
    return TRANS("Patch") + " " + juce::String (shown);
}

// Falls back to the generated name for General MIDI, an unknown set, a bank out of range or a
// stored name that is empty.
juce::String MidiProgramManager::getBankName (int setIndex, int bankIndex) const
{
    if (auto* set = getSet (setIndex); set != nullptr && juce::isPositiveAndBelow (bankIndex, numBanks))
        if (auto& name = set->banks[(size_t) bankIndex].name; name.isNotEmpty())
            return name;

    return defaultBankName (bankIndex);
}

int MidiProgramManager::getBankID (int setIndex, int bankIndex) const
{
    if (auto* set = getSet (setIndex); set != nullptr && juce::isPositiveAndBelow (bankIndex, numBanks))
        return set->banks[(size_t) bankIndex].id;

    // With no stored bank to ask, the index itself serves as the id.
    return bankIndex;
}

void MidiProgramManager::removeProgramName (int setIndex, int bankIndex, int programNumber)
{
    // Erasing a number that has no entry does nothing. Afterwards getProgramName shows the
    // generated name for it.
    if (auto* set = getSet (setIndex); set != nullptr && juce::isPositiveAndBelow (bankIndex, numBanks))
        set->banks[(size_t) bankIndex].namesByProgram.erase (programNumber);
}

juce::String MidiProgramManager::getDefaultSetName() const
{
    // Compares with the translated word, so a set created under another language is not recognised
    // here.
    for (auto* s : programSets)
        if (s->name == TRANS("Custom"))
            return TRANS("Custom");

    return TRANS("General MIDI");
}

// The order matches the set indices: position 0 is General MIDI and position n is set n.
juce::StringArray MidiProgramManager::getSetNames() const
{
    juce::StringArray names (TRANS("General MIDI"));

    for (auto* s : programSets)
        names.add (s->name);

    return names;
}

// The first of several sets with the same name wins. An unknown name gives 0, which means General
// MIDI.
int MidiProgramManager::getSetIndex (const juce::String& name) const
{
    for (int i = 0; i < programSets.size(); ++i)
        if (programSets.getUnchecked (i)->name == name)
            return i + 1;

    return 0;
}

void MidiProgramManager::addNewSet (const juce::String& name)
{
    programSets.add (new ProgramSet())->name = name;
    save();
}

void MidiProgramManager::addSetFromXml (const juce::String& name, const juce::XmlElement& e)
{
    auto* set = programSets.add (new ProgramSet());
    set->readFromXml (e);
    // Set after reading, because readFromXml takes the name from the XML.
    set->name = name;
    save();
}

// Later sets move down by one, so set indices held elsewhere must be looked up again. An index
// outside the stored sets, 0 included, removes nothing.
void MidiProgramManager::deleteSet (int setIndex)
{
    if (setIndex >= 1 && setIndex <= programSets.size())
        programSets.remove (setIndex - 1);

    save();
}

// Rewrites the whole setting from the sets in memory.
void MidiProgramManager::save()
{
    juce::XmlElement e (settingName);
    e.setAttribute ("createdRootGroup", 1);

    // The parent element takes ownership of its children, hence the release.
    for (auto* s : programSets)
        e.addChildElement (s->createXml().release());

    UserSettings::getInstance().setSettingElement (settingName, e);
}

//==============================================================================
bool MidiProgramManager::importSetFile (int setIndex, const juce::File& file)
{
    CRASH_TRACER;
    std::unique_ptr<juce::XmlElement> xml;

    // Converted documents have the same layout as the program's own files, so the code below
    // handles both alike. Null stands for an unreadable file or one without usable programs.
    if (file.hasFileExtension ("midnam"))
        xml = convertMidnamFile (file);
    else
        xml = SafeXmlParser::parseFile (file).xml;

    bool ok = false;

    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("*** ERROR: Unable to read MIDI program names from " + file.getFullPathName());
    }
    else if (auto* set = getSet (setIndex))
    {
        // The set keeps the name the user knows it by, whatever the file says.
        const auto name = set->name;
        set->readFromXml (*xml);
        set->name = name;
        ok = true;
    }

    save();
    return ok;
}

bool MidiProgramManager::exportSetFile (int setIndex, const juce::File& file) const
{
    // General MIDI and unknown indices return false without a log entry; a failed write is logged.
    auto* set = getSet (setIndex);

    if (set == nullptr)
        return false;

    if (set->createXml()->writeTo (file))
        return true;

    juce::Logger::writeToLog ("*** ERROR: Unable to write " + file.getFullPathName());
    return false;
}

// Gathers programs into records keyed by bank name, first from lists directly under the device and
// then from the banks of its channel name sets, and writes the records out as a program set.
// Returns null when the file can't be read, has no device element or yields no programs.
std::unique_ptr<juce::XmlElement> MidiProgramManager::convertMidnamFile (const juce::File& file)
{
    CRASH_TRACER;
    auto root = SafeXmlParser::parseFile (file).xml;

    if (root == nullptr)
    {
        // Some documents carry zero bytes or junk around the XML: keep what lies
        // between the first "<" and the last ">".
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return {};

        auto* bytes = static_cast<char*> (data.getData());

        // A zero byte would end the string early and cut off the rest of the document.
        for (size_t i = 0; i < data.getSize(); ++i)
            if (bytes[i] == 0)
                bytes[i] = ' ';

        const auto text = juce::String::fromUTF8 (bytes, (int) data.getSize());
        const int first = text.indexOfChar ('<');
        const int last = text.lastIndexOfChar ('>');

        // Without an opening bracket, or with the last closing one ahead of it, there is nothing
        // to parse.
        if (first < 0 || last < first)
            return {};

        // The end position of substring is exclusive; the + 1 keeps the final ">".
        root = SafeXmlParser::parseText (text.substring (first, last + 1)).xml;

        if (root == nullptr)
            return {};
    }

    auto* device = firstChildWithTag (*root, "MasterDeviceNames");

    if (device == nullptr)
        return {};

    // One bank while it is being put together. It may be filled from several lists, and its
    // programs stay in the order they were met.
    struct BankRecord
    {
        juce::String name;
        juce::Array<std::pair<int, juce::String>> programs;
        int high = 0, low = 0;

        void addPrograms (const juce::XmlElement& list)
        {
            for (auto* patch : list.getChildIterator())
            {
                if (! hasTag (*patch, "Patch"))
                    continue;

                const auto name = patch->getStringAttribute ("Name");

                if (name.isEmpty())
                    continue;

                // A patch without a program number counts as program 0. The first name met for a
                // number stays, so two such patches leave only the first.
                const int number = patch->getIntAttribute ("ProgramChange", 0);
                bool known = false;

                for (auto& p : programs)
                    known = known || p.first == number;

                if (! known)
                    programs.add ({ number, name });
            }
        }
    };

    std::vector<BankRecord> records;

    // The returned reference points into the vector and may be invalidated when a later call adds
    // a record, so finish with one record before asking for the next.
    auto recordNamed = [&records] (const juce::String& name) -> BankRecord&
    {
        for (auto& r : records)
            if (r.name == name)
                return r;

        records.push_back ({});
        records.back().name = name;
        return records.back();
    };

    // Read ahead of the channel sets, so a name given here wins over one for the same number in a
    // bank of the same name.
    for (auto* list : device->getChildIterator())
        if (hasTag (*list, "PatchNameList"))
            recordNamed (list->getStringAttribute ("Name")).addPrograms (*list);

    for (auto* channelSet : device->getChildIterator())
    {
        if (! hasTag (*channelSet, "ChannelNameSet"))
            continue;

        for (auto* patchBank : channelSet->getChildIterator())
        {
            if (! hasTag (*patchBank, "PatchBank"))
                continue;

            // A bank that bears the name of a list read above continues that record, which joins
            // the list's programs to the bank's select values.
            auto& record = recordNamed (patchBank->getStringAttribute ("Name"));

            if (auto* commands = firstChildWithTag (*patchBank, "MIDICommands"))
            {
                for (auto* cc : commands->getChildIterator())
                {
                    if (! hasTag (*cc, "ControlChange") || ! cc->hasAttribute ("Control") || ! cc->hasAttribute ("Value"))
                        continue;

                    const int control = cc->getIntAttribute ("Control");

                    // Controllers 0 and 32 are the high and low halves of a bank select. If a
                    // value is given more than once, the last one counts.
                    if (control == 0)
                        record.high = cc->getIntAttribute ("Value");
                    else if (control == 32)
                        record.low = cc->getIntAttribute ("Value");
                }
            }

            if (auto* list = firstChildWithTag (*patchBank, "PatchNameList"))
                record.addPrograms (*list);
        }
    }

    auto result = std::make_unique<juce::XmlElement> ("ProgramSet");

    for (auto& r : records)
    {
        // A bank without programs would take up one of the limited positions that readFromXml
        // fills.
        if (r.programs.isEmpty())
            continue;

        auto* b = result->createNewChildElement ("bank");
        b->setAttribute ("name", r.name);
        b->setAttribute ("high", r.high);
        b->setAttribute ("low", r.low);

        for (auto& p : r.programs)
        {
            auto* program = b->createNewChildElement ("program");
            program->setAttribute ("name", p.second);
            program->setAttribute ("number", p.first);
        }
    }

    if (result->getNumChildElements() == 0)
        return {};

    return result;
}

//==============================================================================
juce::File MidiProgramManager::getPatchNamesZip()
{
    CRASH_TRACER;
    auto* temp = TempDirectoryManager::getInstance();
    auto folder = temp != nullptr ? temp->getTempDirectory() : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto file = folder.getChildFile (libraryFileName);

    // An existing zip is used as it is, so a change to makeLibrary shows only once the old file
    // has gone from the folder.
    if (file.existsAsFile())
        return file;

    folder.createDirectory();
    juce::ZipFile::Builder builder;

    for (auto& [name, xml] : makeLibrary())
    {
        auto text = xml->toString();
        // The stream makes its own copy of the bytes, because the text ends with this pass of the
        // loop while the builder reads the streams later, in writeToStream. The builder takes
        // ownership of the stream.
        auto stream = std::make_unique<juce::MemoryInputStream> (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        builder.addEntry (stream.release(), 9, name + setFileExtension, juce::Time::getCurrentTime());
    }

    // Written beside its final place and then moved in, so that a failed write never
    // leaves a broken library behind.
    auto partial = file.getSiblingFile (juce::String (libraryFileName) + ".part");

    {
        // The inner block closes the stream before the file is moved.
        juce::FileOutputStream out (partial);

        // A file stream opens at the end of an existing file, so going back to 0 and truncating
        // discards what an earlier attempt left.
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! builder.writeToStream (out, nullptr))
        {
            juce::Logger::writeToLog ("*** ERROR: Unable to write " + file.getFullPathName());
            partial.deleteFile();
            // The path is returned even though nothing exists there; a zip opened on it has no
            // entries, so the callers below find no presets.
            return file;
        }
    }

    if (! partial.moveFileTo (file))
        juce::Logger::writeToLog ("*** ERROR: Unable to write " + file.getFullPathName());

    return file;
}

juce::StringArray MidiProgramManager::getPresetSetNames()
{
    juce::StringArray names;
    juce::ZipFile zip (getPatchNamesZip());

    // Cuts at the last dot only, so dots within a set's name survive: "A.B.qvlmidi" gives "A.B".
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename.upToLastOccurrenceOf (".", false, false));

    return names;
}

// Compares names with the extension cut off as in getPresetSetNames, so a name from that list can
// be passed straight in. An unknown name and an entry that can't be opened both give an empty
// string.
juce::String MidiProgramManager::getPresetSetText (const juce::String& name)
{
    juce::ZipFile zip (getPatchNamesZip());

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto* entry = zip.getEntry (i);

        if (entry->filename.upToLastOccurrenceOf (".", false, false) == name)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
            return in != nullptr ? in->readEntireStreamAsString() : juce::String();
        }
    }

    return {};
}

} // namespace quorvelle_engine
