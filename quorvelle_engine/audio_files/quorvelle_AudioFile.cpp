/*
 * Identifies audio files by a hash of their path, describes their contents and writes new ones. A
 * lookup goes through the manager's cache, while a fresh read opens a reader through the
 * registered formats and copies its fields, metadata and loop data into a record that no longer
 * needs the reader. Writing runs in a fixed order: the constructor releases the target and opens
 * it, the append methods add frames, and closing completes the file and releases it again. The
 * writer keeps its first failure and reports it at the close. It takes no lock, so calls on one
 * writer must not overlap.
 */
#include "quorvelle_AudioFile.h"
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_AudioFormatManager.h"
#include "quorvelle_FloatAudioFormat.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

namespace quorvelle_engine
{

//==============================================================================
AudioFile::AudioFile (const juce::File& f)  : file (f), hash (hashPath (f.getFullPathName())) {}

AudioFile::AudioFile (ProjectItemID id)
{
    // Without a project manager both members keep their defaults, so the object counts as null.
    if (auto* pm = ProjectManager::getInstance())
    {
        file = pm->findSourceFile (id);
        hash = file == juce::File() ? 0 : hashPath (file.getFullPathName());
    }
}

juce::int64 AudioFile::hashPath (const juce::String& path) noexcept
{
    juce::uint64 h = 0;

    // Steps through whole code points, not bytes, and is case-sensitive. For "ab" the hash goes
    // from 0 to 97, then to 97 * 101 + 98 = 9895.
    for (auto t = path.getCharPointer(); ! t.isEmpty(); ++t)
        h = h * 101 + (juce::uint64) (juce::uint32) *t;

    return (juce::int64) h;
}

AudioFileInfo AudioFile::getInfo() const
{
    if (file == juce::File())
        return {};

    if (auto* manager = AudioFileManager::getInstance())
        return manager->getInfo (*this);

    return {};
}

juce::StringPairArray AudioFile::getMetadata() const
{
    // The record is a temporary, so the metadata has to leave by value; a reference into it would
    // dangle.
    return getInfo().metadata;
}

bool AudioFile::deleteFile() const
{
    CRASH_TRACER;

    // The caches let go before the delete, because Windows refuses to delete a file that is still
    // mapped. Without a manager the delete is simply tried.
    if (auto* manager = AudioFileManager::getInstance())
    {
        manager->checkFileForChangesAsync (*this);
        manager->releaseFile (*this);
    }

    return file.deleteFile();
}

//==============================================================================
namespace
{
    /** The loop information of the ACID chunk of a WAV file or the Apple loop chunk of an
        AIFF file, as the formats' readers report them in their metadata; the defaults
        when the file has neither.
    */
    LoopInfo makeLoopInfo (const juce::StringPairArray& m)
    {
        LoopInfo info (juce::ValueTree (ModelIds::LOOPINFO), nullptr);

        // Fills info from one format's set of keys and returns whether that set was present, which
        // lets the caller fall through to the next format.
        auto fill = [&] (const char* beats, const char* num, const char* den,
                         const char* rootSet, const char* root, const char* oneShot, const char* tempo)
        {
            // One of these three keys is enough to accept the set. Keys missing from an accepted
            // set then read as 0.
            if (! m.containsKey (beats) && ! m.containsKey (num) && ! m.containsKey (root))
                return false;

            info.setDouble (ModelIds::numBeats, m[beats].getDoubleValue());
            info.setInt (ModelIds::numerator, m[num].getIntValue());
            info.setInt (ModelIds::denominator, m[den].getIntValue());
            info.setOneShot (m[oneShot].getIntValue() != 0);

            // The tempo key is null for a format that has none. A fractional tempo is rounded, so
            // 119.6 is stored as 120.
            if (tempo != nullptr && m.containsKey (tempo))
                info.setInt (ModelIds::bpm, juce::roundToInt (m[tempo].getDoubleValue()));

            // The note counts only when its flag is set too; otherwise the root keeps its default
            // instead of becoming note 0, which is a real note.
            if (m[rootSet].getIntValue() != 0 && m.containsKey (root))
                info.setInt (ModelIds::rootNote, m[root].getIntValue());

            return true;
        };

        // The Apple keys are looked at only when no ACID key was found, so the two sets never mix
        // in one record. If both fail, info stays as it was built.
        if (! fill (juce::WavAudioFormat::acidBeats, juce::WavAudioFormat::acidNumerator,
                    juce::WavAudioFormat::acidDenominator, juce::WavAudioFormat::acidRootSet,
                    juce::WavAudioFormat::acidRootNote, juce::WavAudioFormat::acidOneShot,
                    juce::WavAudioFormat::acidTempo))
            fill (juce::AiffAudioFormat::appleBeats, juce::AiffAudioFormat::appleNumerator,
                  juce::AiffAudioFormat::appleDenominator, juce::AiffAudioFormat::appleRootSet,
                  juce::AiffAudioFormat::appleRootNote, juce::AiffAudioFormat::appleOneShot, nullptr);

        return info;
    }

    juce::StringPairArray caseInsensitiveMetadata()
    {
        return juce::StringPairArray (true);
    }

    /** A case-insensitive copy of a reader's metadata. A marker table alone can give
        hundreds of thousands of entries, so they are not added one by one (each addition
        searches the keys so far): they go in as one map, in n log n.
    */
    juce::StringPairArray copyMetadata (const juce::StringPairArray& from)
    {
        std::map<juce::String, juce::String> all;
        const auto& keys = from.getAllKeys();
        const auto& values = from.getAllValues();

        // When a key occurs twice, the later value replaces the earlier one.
        for (int i = 0; i < keys.size(); ++i)
            all.insert_or_assign (keys[i], values[i]);

        auto copy = caseInsensitiveMetadata();
        copy.addMap (all);
        return copy;
    }
}

AudioFileInfo::AudioFileInfo()
    : metadata (caseInsensitiveMetadata()), fileModificationTime (0)
{
}

// The members are listed by hand here and in operator=, so a new field must be added to both or
// copies will silently lose it.
AudioFileInfo::AudioFileInfo (const AudioFileInfo& other)
    : hashCode (other.hashCode), format (other.format), sampleRate (other.sampleRate),
      lengthInSamples (other.lengthInSamples), numChannels (other.numChannels),
      bitsPerSample (other.bitsPerSample), isFloatingPoint (other.isFloatingPoint),
      needsCachedProxy (other.needsCachedProxy), metadata (other.metadata),
      fileModificationTime (other.fileModificationTime),
      loopInfo (other.loopInfo.getState())
{
}

AudioFileInfo& AudioFileInfo::operator= (const AudioFileInfo& other)
{
    if (this != &other)
    {
        hashCode = other.hashCode;
        format = other.format;
        sampleRate = other.sampleRate;
        lengthInSamples = other.lengthInSamples;
        numChannels = other.numChannels;
        bitsPerSample = other.bitsPerSample;
        isFloatingPoint = other.isFloatingPoint;
        needsCachedProxy = other.needsCachedProxy;
        metadata = other.metadata;
        fileModificationTime = other.fileModificationTime;
        loopInfo = other.loopInfo;
    }

    return *this;
}

// The integer division drops the milliseconds: 1,234,567 becomes 1,234,000. Compare the result
// only with times cut the same way. A missing file gives 0, the value a default record holds.
juce::Time AudioFileInfo::getModificationTime (const juce::File& f)
{
    if (! f.exists())
        return juce::Time (0);

    // Whole seconds, as the file system keeps them.
    return juce::Time ((f.getLastModificationTime().toMilliseconds() / 1000) * 1000);
}

// A null format also answers true. The casts accept subclasses of the three formats as well.
bool AudioFileInfo::formatNeedsCachedProxy (const juce::AudioFormat* f)
{
    return f == nullptr
            || (dynamic_cast<const juce::WavAudioFormat*> (f) == nullptr
                 && dynamic_cast<const juce::AiffAudioFormat*> (f) == nullptr
                 && dynamic_cast<const FloatAudioFormat*> (f) == nullptr);
}

AudioFileInfo AudioFileInfo::unreadable (const AudioFile& f)
{
    AudioFileInfo info;
    info.hashCode = f.hash;
    info.needsCachedProxy = true;
    info.fileModificationTime = getModificationTime (f.file);
    return info;
}

// The reader is only borrowed during the call, but the format is kept as a plain pointer, so it
// must outlive the record and its copies.
AudioFileInfo AudioFileInfo::fromReader (const AudioFile& f, const juce::AudioFormatReader& r, juce::AudioFormat* fmt)
{
    AudioFileInfo info;
    info.hashCode = f.hash;
    info.format = fmt;
    info.sampleRate = r.sampleRate;
    info.lengthInSamples = r.lengthInSamples;
    info.numChannels = (int) r.numChannels;
    info.bitsPerSample = (int) r.bitsPerSample;
    info.isFloatingPoint = r.usesFloatingPointData;
    info.metadata = copyMetadata (r.metadataValues);
    info.needsCachedProxy = formatNeedsCachedProxy (fmt);
    info.fileModificationTime = getModificationTime (f.file);
    info.loopInfo = makeLoopInfo (r.metadataValues);
    return info;
}

AudioFileInfo AudioFileInfo::readFrom (const AudioFile& f)
{
    CRASH_TRACER;

    if (auto* fm = AudioFileFormatManager::getInstance())
    {
        // Set by createReaderFor to the format that accepted the file. The reader is destroyed on
        // return, so no open file stays behind.
        juce::AudioFormat* format = nullptr;

        if (auto reader = fm->createReaderFor (f.file, &format))
            return fromReader (f, *reader, format);
    }

    return unreadable (f);
}

juce::String AudioFileInfo::getDescription() const
{
    // An unreadable file has no rate and gives empty text; past this point the rate can be divided
    // by.
    if (sampleRate <= 0)
        return {};

    juce::String s;
    // The small addition keeps the single decimal from falling just short: 44100 gives 44.1001,
    // shown as 44.1.
    s << juce::String (sampleRate / 1000.0 + 0.0001, 1) << " kHz, ";

    if (bitsPerSample > 0)
        s << bitsPerSample << " bit ";

    s << (numChannels == 1 ? TRANS ("mono") : TRANS ("stereo")) << ", ";

    const double seconds = (double) lengthInSamples / sampleRate;
    s << juce::RelativeTime (seconds).getDescription ("0");

    juce::StringArray items;
    const double beats = loopInfo.getNumBeats();
    const int roundedBeats = juce::roundToInt (beats);

    if (roundedBeats == 1)
        items.add (TRANS ("1 beat"));
    else if (roundedBeats > 1)
        items.add (TRANS ("123 beats").replace ("123", juce::String (roundedBeats)));

    const int numerator = loopInfo.getNumerator();
    const int denominator = loopInfo.getDenominator();
    const bool oneShot = loopInfo.isOneShot();

    // The tempo is worked out from the length, not taken from the stored bpm: 8 beats in 4 seconds
    // give 8 / (4 / 60) = 120.0. One-shots have no tempo, and the test on seconds avoids a
    // division by zero.
    if (! oneShot && beats > 0 && denominator >= 1 && numerator > 0 && seconds > 0)
        items.add (juce::String (beats / (seconds / 60.0), 1) + " bpm");

    if (numerator != 0 && denominator != 0)
        items.add (juce::String (numerator) + "/" + juce::String (denominator));

    const int root = loopInfo.getRootNote();

    if (root != -1)
    {
        // The range check keeps root % 12 a valid index into the names. Note 60 gives index 0 and
        // 60 / 12 - 5 = 0, so it reads as C in the octave set for middle C.
        if (root >= 0 && root <= 127)
        {
            static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
            items.add (juce::String (names[root % 12]) + juce::String (root / 12 + getMiddleCOctave() - 5));
        }
        else
        {
            items.add ({});
        }
    }

    if (! items.isEmpty())
        s << "\n" << items.joinIntoString (", ");

    return s;
}

//==============================================================================
AudioFileWriter::AudioFileWriter (const AudioFile& f, juce::AudioFormat* format, int numChannels,
                                  double sampleRate, int bitsPerSample,
                                  const juce::StringPairArray& metadata, int quality)
    : file (f)
{
    CRASH_TRACER;

    if (auto* manager = AudioFileManager::getInstance())
        manager->releaseFile (file);

    if (format == nullptr)
    {
        // The failure is stored rather than thrown: the writer stays null, isOpen answers false
        // and close returns this result.
        closeResult = juce::Result::fail ("No format to write " + file.file.getFullPathName());
        return;
    }

    if (! file.file.getParentDirectory().createDirectory())
    {
        closeResult = juce::Result::fail ("Couldn't create the folder of " + file.file.getFullPathName());
        return;
    }

    // The stream (which starts the file empty) keeps every failed write, those the
    // format's writer makes when it goes (the rest of its data and the final header)
    // among them. It goes on writing after a failure, so that the header still says
    // what a file that a full disk cut short holds (a recording keeps what it got).
    auto out = std::make_unique<CheckedFileOutputStream> (file.file, 32768, true);
    // The status is shared because the stream is destroyed with the format's writer, and close
    // still has to read the outcome afterwards.
    streamStatus = out->getStatus();

    if (! out->openedOk())
    {
        closeResult = streamStatus->result;
        return;
    }

    // A negative channel count is raised to 0, as the cast would turn it into a huge number. The
    // format takes over the stream only when it returns a writer; on null, out still deletes it.
    writer.reset (format->createWriterFor (out.get(), sampleRate, (unsigned int) juce::jmax (0, numChannels),
                                           bitsPerSample, metadata, quality));

    if (writer != nullptr)
        out.release();   // the format writer owns the stream now
    else
        closeResult = juce::Result::fail ("The format can't write " + file.file.getFullPathName()
                                          + " in that shape");
}

AudioFileWriter::~AudioFileWriter()
{
    CRASH_TRACER;
    close();
}

juce::Result AudioFileWriter::close()
{
    CRASH_TRACER;

    if (closed)
        return closeResult;

    // Set before the work, so a later call, the destructor's included, returns the stored result
    // without finishing the file twice.
    closed = true;

    if (writer != nullptr)
    {
        writer.reset();   // writes the header and closes the stream

        // Checked only after the writer has gone, since its last data and header are written then.
        // An earlier failure is kept, being the first cause.
        if (closeResult.wasOk())
            closeResult = streamStatus->checkComplete (file.file);
    }

    // Runs even when nothing was opened, and drops whatever the caches picked up while the file
    // was being written.
    if (auto* manager = AudioFileManager::getInstance())
        manager->releaseFile (file);

    return closeResult;
}

bool AudioFileWriter::appendBuffer (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr)
        return false;

    // Asking for more frames than the block holds writes only those it has; zero or fewer count as
    // success.
    numSamples = juce::jmin (numSamples, block.getNumSamples());

    if (numSamples <= 0)
        return true;

    if (! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), block.getNumChannels(), numSamples))
        return writeFailed();

    countFlush (numSamples);
    return true;
}

// Unlike appendBuffer, this cannot check the length: each channel pointer must really have
// numSamples samples behind it.
bool AudioFileWriter::appendRawSamples (const int** channels, int numSamples)
{
    if (writer == nullptr)
        return false;

    if (numSamples <= 0)
        return true;

    if (! writer->write (channels, numSamples))
        return writeFailed();

    countFlush (numSamples);
    return true;
}

// Keeps the first failure, preferring the stream's own reason to the general message. The writer
// stays open, so later blocks are still tried and close can still write the header. The fixed
// false lets callers return this call directly.
bool AudioFileWriter::writeFailed()
{
    if (closeResult.wasOk())
        closeResult = streamStatus->result.failed() ? streamStatus->result
                                                    : juce::Result::fail ("Couldn't write to " + file.file.getFullPathName());

    return false;
}

// Both append methods count down the same frames, so the flushes follow the total written.
void AudioFileWriter::countFlush (int numSamples)
{
    samplesUntilFlush -= numSamples;

    if (samplesUntilFlush <= 0)
    {
        // Restarts from the full interval and drops any overshoot: with 100 frames left, a block
        // of 512 flushes once and the count returns to 288000. JUCE's WAV writer also updates its
        // header on a flush, so a recording that is cut off stays readable up to there.
        samplesUntilFlush = samplesBetweenFlushes;
        writer->flush();
    }
}

} // namespace quorvelle_engine
