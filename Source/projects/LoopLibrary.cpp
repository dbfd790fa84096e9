// The loop library: loading, saving, adding loops and the tag sources of loop files.

#include "LoopLibrary.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

using namespace quorvelle_engine;

namespace
{
    void writeLine (const juce::String& line)
    {
        if (auto* logger = juce::Logger::getCurrentLogger())
            logger->writeToLog (line);
        else
            std::cerr << line << std::endl;
    }

    juce::String describeElapsed (juce::uint32 startMs)
    {
        // Unsigned subtraction stays right when the 32-bit millisecond counter wraps: a start of
        // 4294967000 and a current value of 704 give 1000 ms, described as one second.
        const auto seconds = (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
        return juce::RelativeTime (seconds).getDescription ("0");
    }

    // Compares with case, so "bass" still joins a list that holds "Bass". The order in which tags
    // were first found is kept.
    void addUnlessPresent (juce::StringArray& tags, const juce::String& tag)
    {
        if (! tags.contains (tag))
            tags.add (tag);
    }

    // The tags that words of a loop's name or folder give, tried in this order.
    const char* const categoryWords[][2] =
    {
        { "Percussion", "percussion;gong;shaker;tambourine;conga;bongo;cowbell;clave;vinyl;scratch;chime;rattler" },
        { "Keyboard",   "keyboard;piano;organ;clavinet;accordion;synth;celestra;harpsicord" },
        { "Guitar",     "guitar;banjo;mandolin;lick;riff;strum" },
        { "Bass",       "bass;303" },
        { "Strings",    "string;violin;viola;cello;harp;koto;sitar;doublebass" },
        { "Woodwinds",  "woodwind;sax;flute;clarinet;oboe;harmonica;recorder;panflute;bagpipe;bassoon;piccolo" },
        { "Brass",      "brass;trumpet;trombone;frenchhorn;tuba;englishhorn;frech horn;engish horn;horn" },
        { "Vocal",      "vocal;male;female;choir" },
        { "Sound FX",   "fx;woosh;ambient;ambience" },
        { "Drums",      "drum;kit;beat;kick;tom;snare;cymbal;hihat;808;909;syncopated" },
        { "Mallets",    "mallet;steeldrum;vibraphone;marimba;xylophone;kalimba;bell;timpani" },
    };
}

//==============================================================================
LoopLibrary::LoopLibrary()
{
    CRASH_TRACER;
    // The file is read on a background thread, so the state is not valid until the job has handed
    // its tree over; addLoopFile and saveLoopLibrary both test for that. The serial number ties
    // the result to this one library object.
    startBackgroundJob (new LoadTask (serialNumber));
}

// Writes at once whatever the save delay was still holding back. If no tree was ever installed,
// saveLoopLibrary returns early and the file on disk stays as it was.
LoopLibrary::~LoopLibrary()
{
    stopTimer();
    saveLoopLibrary();
}

void LoopLibrary::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TaggedLibrary::valueTreePropertyChanged (tree, property);

    // Starting a running timer begins its delay anew, so a burst of tag edits ends in one write
    // after the last of them. Changes to other properties do not start it.
    if (isTagProperty (tree, property))
        startTimer (saveDelayMs);
}

void LoopLibrary::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    TaggedLibrary::valueTreeChildAdded (parent, child);
    // Loops added at 0, 1 and 2.5 seconds are written together at about 4.5 seconds.
    startTimer (saveDelayMs);
}

void LoopLibrary::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    TaggedLibrary::valueTreeChildRemoved (parent, child, index);
    startTimer (saveDelayMs);
}

void LoopLibrary::timerCallback()
{
    // A JUCE timer repeats, so without this stop the library would be written again every two
    // seconds.
    stopTimer();
    saveLoopLibrary();
}

juce::File LoopLibrary::getLoopLibraryFile()
{
    return getPreferencesFolder().getChildFile ("LoopLibrary.xml");
}

bool LoopLibrary::isTagProperty (const juce::ValueTree& tree, const juce::Identifier& property) const
{
    return isTagsOfItemType (tree, property, ModelIds::LOOP);
}

bool LoopLibrary::itemHasTags (const juce::ValueTree&, const juce::ValueTree& child) const
{
    return hasTagsOfItemType (child, ModelIds::LOOP);
}

void LoopLibrary::saveLoopLibrary()
{
    CRASH_TRACER;

    if (! state.isValid())
        return;

    const auto target = getLibraryFile();
    // The temporary file lies beside the target and is deleted by its destructor, so each early
    // return below leaves the previous library file untouched.
    juce::TemporaryFile temp (target, 0);

    {
        // The stream lives in its own scope so that it is closed before the replacement below;
        // Windows does not replace a file that is still open.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return;

        if (auto xml = state.createXml())
            xml->writeTo (out, juce::XmlElement::TextFormat());

        // Buffered bytes reach the disk here, so a full disk shows in the status tested next and
        // not after the old file has been replaced.
        out.flush();

        if (out.getStatus().failed())
            return;
    }

    if (temp.getFile().existsAsFile())
        temp.overwriteTargetFileWithTemporary();
}

bool LoopLibrary::addLoopFile (const juce::File& file)
{
    if (! state.isValid())
        return false;

    const auto path = file.getFullPathName();

    for (const auto& child : state)
        if (child[ModelIds::path].toString() == path)
            return false;

    // A path without a file is still listed, with size and time 0. A later scan drops such an
    // entry if the file is still missing.
    const bool examinable = file.existsAsFile();
    juce::ValueTree loop (ModelIds::LOOP);
    loop.setProperty (ModelIds::path, path, nullptr);
    loop.setProperty (ModelIds::size, examinable ? file.getSize() : (juce::int64) 0, nullptr);
    // Cut to whole seconds, as fillFileDetails in LoopScan.cpp does: 1700000000987 becomes
    // 1700000000000. If the two differed, a scan would take the entry for a changed file and read
    // it again.
    loop.setProperty (ModelIds::time, examinable ? (file.getLastModificationTime().toMilliseconds() / 1000) * 1000
                                                 : (juce::int64) 0, nullptr);
    // The tags are set while the loop has no parent, so the library's listeners hear of one added
    // child that is already complete.
    updateLoopTags (loop);
    state.appendChild (loop, nullptr);
    return true;
}

// Starts from the tags the loop already has and appends what the file yields. Nothing is taken
// away, so a scan that reads a changed file again keeps the tags the user gave.
void LoopLibrary::updateLoopTags (juce::ValueTree& loop)
{
    auto tags = getTagsFromTree (loop);

    for (auto& tag : getTagsForFile (juce::File (loop[ModelIds::path].toString())))
        addUnlessPresent (tags, tag);

    const auto text = tagsToString (tags);

    // With no tags at all the property is left alone, so a loop without tags does not gain an
    // empty one.
    if (text.isNotEmpty())
        loop.setProperty (ModelIds::tags, text, nullptr);
}

//==============================================================================
LoopLibrary::LoadTask::LoadTask (juce::uint32 serial)
    : ThreadPoolJobWithProgress (TRANS("Loading Loop Library")),
      librarySerial (serial)
{
}

juce::ThreadPoolJob::JobStatus LoopLibrary::LoadTask::runJob()
{
    CRASH_TRACER;
    const auto start = juce::Time::getMillisecondCounter();

    load();
    progress = 0.75f;

    {
        // The hand-over object has its own scope, so it is gone before the job reports full
        // progress and ends. The serial number goes with the tree to name the library that the
        // load was meant for.
        SetLibraryTree<LoopLibrary> handOver (loadedTree, librarySerial);
        handOver.triggerAndWaitForCallback();
    }

    progress = 1.0f;
    writeLine ("Loop library loaded " + juce::String (loadedTree.getNumChildren())
                 + " loops in " + describeElapsed (start));
    return jobHasFinished;
}

void LoopLibrary::LoadTask::load()
{
    CRASH_TRACER;
    const auto file = getLoopLibraryFile();

    // A file of zero length holds nothing to rescue, so it is treated like a missing one and not
    // kept aside.
    if (file.existsAsFile() && file.getSize() > 0)
    {
        if (auto xml = juce::XmlDocument::parse (file))
            loadedTree = juce::ValueTree::fromXml (*xml);

        progress = 0.5f;

        // A file that is there but is no loop library is kept aside, so the save at
        // shutdown cannot overwrite what may still be rescued from it.
        if (! loadedTree.hasType (ModelIds::LOOPS))
            TaggedLibrary::keepDamagedFileAside (file);
    }

    // Covers a missing, empty, unparsable or foreign file alike. After this the tree is always of
    // type LOOPS, and loops can be added to it once it is installed.
    if (! loadedTree.hasType (ModelIds::LOOPS))
        loadedTree = juce::ValueTree (ModelIds::LOOPS);
}

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> createReaderForFile (const juce::File& file)
{
    auto* manager = AudioFileFormatManager::getInstance();

    if (manager == nullptr)
        return {};

    for (auto* format : manager->formatList)
    {
        // The first format that accepts the file decides. If it then fails to open or read it, the
        // result is null and no later format is tried.
        if (format != nullptr && format->canHandleFile (file))
        {
            auto in = std::make_unique<juce::FileInputStream> (file);

            if (! in->openedOk())
                return {};

            // The format deletes the stream itself when it cannot read it.
            auto* buffered = new juce::BufferedInputStream (in.release(), 65536, true);
            // Ownership passes along a chain: the buffered stream deletes the file stream, and the
            // reader, once made, deletes the buffered stream.
            return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (buffered, true));
        }
    }

    return {};
}

juce::StringArray getTagsFromAiff (const juce::File& file)
{
    CRASH_TRACER;
    juce::StringArray tags;

    if (auto reader = createReaderForFile (file))
    {
        // The tag text is one list split at semicolons: "Drums;Electric;Drums" with the key "C"
        // ends as Drums, Electric, C.
        tags.addTokens (reader->metadataValues.getValue ("apple tag", {}), ";", {});
        const auto key = reader->metadataValues.getValue ("apple key", {});

        if (key.isNotEmpty())
            tags.add (key);

        tags.removeDuplicates (false);
    }

    return tags;
}

juce::StringArray getTagsFromWav (const juce::File& file)
{
    CRASH_TRACER;
    juce::StringArray tags;

    if (auto reader = createReaderForFile (file))
    {
        // The loop information is kept in the framework's WAV loop-information entry,
        // the one key of this kind that its WAV writer stores and its reader gives back.
        auto text = reader->metadataValues.getValue (juce::WavAudioFormat::tracktionLoopInfo, {});

        // Asked for only when the first entry is missing or empty, so the two sources are not
        // mixed.
        if (text.isEmpty())
            text = reader->metadataValues.getValue ("quorvelle loop info", {});

        // Expects a root element with a TAGS child whose children each carry a name. Text that
        // does not parse gives no tags, which sends getTagsForFile on to its next source.
        if (text.isNotEmpty())
            if (auto xml = SafeXmlParser::parseText (text).xml)
                for (const auto& tag : juce::ValueTree::fromXml (*xml).getChildWithName (ModelIds::TAGS))
                    addUnlessPresent (tags, tag[ModelIds::name].toString());
    }

    return tags;
}

juce::StringArray getTagsFromLoopInfo (const juce::File& file)
{
    CRASH_TRACER;
    juce::StringArray tags;
    const auto info = AudioFileInfo::readFrom (AudioFile (file));

    for (const auto& tag : info.loopInfo.getState().getChildWithName (ModelIds::TAGS))
        addUnlessPresent (tags, tag[ModelIds::name].toString());

    return tags;
}

// Looks at the file's name and its immediate folder, not at folders further up. "Funk Bass 90.wav"
// in a folder "Guitar" gives Guitar, then Bass, because the table's order decides and not the
// order of the words.
juce::StringArray getTagsFromFileName (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension().toLowerCase();
    const auto folder = file.getParentDirectory().getFileName().toLowerCase();
    juce::StringArray tags;

    for (const auto& row : categoryWords)
    {
        // Splits at semicolons alone, so an entry with a space in it is looked for as one phrase.
        for (const auto& word : juce::StringArray::fromTokens (row[1], ";", {}))
        {
            // Whole words only, bounded by anything but a letter or digit: "bass" is found in
            // "funk_bass_90", but "drum" is not found in "drums". Both texts were lowered
            // beforehand because the table is in lower case and the comparison minds case.
            if (name.indexOfWholeWord (word) >= 0 || folder.indexOfWholeWord (word) >= 0)
            {
                addUnlessPresent (tags, row[0]);
                // One word is enough for a row; the outer loop goes on, so a file can still earn
                // several tags.
                break;
            }
        }
    }

    return tags;
}

juce::StringArray getTagsForFile (const juce::File& file)
{
    juce::StringArray tags;

    if (file.hasFileExtension ("aiff;aif"))
        tags = getTagsFromAiff (file);
    else if (file.hasFileExtension ("wav;bwav;bwf"))
        tags = getTagsFromWav (file);

    // Each fallback runs only while nothing has been found. Tags in the file's metadata therefore
    // keep the guesses from its name out altogether.
    if (tags.isEmpty())
        tags = getTagsFromLoopInfo (file);

    if (tags.isEmpty())
        tags = getTagsFromFileName (file);

    return tags;
}
