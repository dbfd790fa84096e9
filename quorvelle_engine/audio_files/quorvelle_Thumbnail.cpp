// Waveform overviews: level reading on the cache's thread, the stored format and drawing.

#include "quorvelle_Thumbnail.h"
#include "quorvelle_SmartThumbnail.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Reduces audio to pairs of 8-bit lowest and highest levels, one per samplesPerLevelPoint samples,
// and draws waveforms from them. Levels come from a LevelDataSource on the cache's thread, from
// blocks given to addBlock, or from stored data through loadFrom; the first two meet in
// writeLevels, which marks the draw cache stale. Painting goes through drawChannel and
// refillDrawCache, which turns to the audio itself only when zoomed in close. The member called
// lock guards the levels, readerLock the source's reader. Where both are needed lock comes first,
// so background code lets go of readerLock before it calls the owner.
std::atomic<bool> QuorvelleThumbnail::drawHiRes { false };

namespace
{
    /** Counts in a stored thumbnail beyond these are damage, not data. */
    constexpr int maxStoredChannels = 64;

    // 0.25 becomes 32 and -1.0 becomes -127. Input beyond full scale is held at the limits, so
    // -1.2 gives -128.
    juce::int8 toLevel (float v) noexcept
    {
        return (juce::int8) juce::jlimit (-128, 127, juce::roundToInt (v * 127.0f));
    }
}

// Keeps the two levels apart, so even silence has a height: 0..0 is stored as 0..1. At the top of
// the range the lower one moves instead, as 127 cannot be raised in 8 bits, and 127..127 becomes
// 126..127.
QuorvelleThumbnail::LevelPair QuorvelleThumbnail::LevelPair::fromRange (float lowest, float highest) noexcept
{
    LevelPair p;
    p.minValue = toLevel (lowest);
    p.maxValue = toLevel (highest);

    if (p.minValue == p.maxValue)
    {
        if (p.maxValue == 127)
            p.minValue = 126;
        else
            ++p.maxValue;
    }

    return p;
}

// A negative peak means that it has to be worked out; writeLevels sets it back to -1 after
// changing pairs. The levels are widened to int first, so -128 counts as 128, one more than a
// positive level can reach.
int QuorvelleThumbnail::ChannelLevels::getPeak() const
{
    if (peak < 0)
    {
        int highest = 0;

        for (auto& p : pairs)
            highest = juce::jmax (highest, std::abs ((int) p.minValue), std::abs ((int) p.maxValue));

        peak = highest;
    }

    return peak;
}

//==============================================================================
class QuorvelleThumbnail::LevelDataSource  : public juce::TimeSliceClient
{
public:
    LevelDataSource (QuorvelleThumbnail& o, juce::AudioFormatReader* newReader, juce::int64 hash)
        : hashCode (hash), owner (o), reader (newReader)
    {}

    // Takes ownership of the source, which must not be null, since its hash is asked for right
    // here.
    LevelDataSource (QuorvelleThumbnail& o, juce::InputSource* source)
        : hashCode (source->hashCode()), owner (o), inputSource (source)
    {}

    ~LevelDataSource() override
    {
        // Returns only when no callback of this client is running, so the thread cannot reach a
        // half-destroyed object.
        owner.cache.getTimeSliceThread().removeTimeSliceClient (this);
    }

    /** Opens the audio (under readerLock, by the caller) when it is not open. */
    void createReaderIfNeeded()
    {
        if (reader != nullptr || inputSource == nullptr)
            return;

        std::unique_ptr<juce::InputStream> stream (inputSource->createInputStream());

        if (stream == nullptr)
            return;

        const auto start = stream->getPosition();

        // The formats get the same stream in turn. A format that fails leaves it alive (the false
        // argument) but may have read part of it, so the position is set back for the next one. On
        // success the reader owns the stream, hence the release.
        for (int i = 0; i < owner.formatManager.getNumKnownFormats(); ++i)
        {
            if (auto* r = owner.formatManager.getKnownFormat (i)->createReaderFor (stream.get(), false))
            {
                stream.release();
                reader.reset (r);
                return;
            }

            stream->setPosition (start);
        }
    }

    // Starts background reading at samplesFinished, which is above 0 when stored levels covered
    // only part of the audio. With no reader the length and rate stay 0, by which adoptSource
    // reports failure.
    void initialise (juce::int64 samplesFinished)
    {
        const juce::ScopedLock sl (readerLock);
        numSamplesFinished = samplesFinished;
        createReaderIfNeeded();

        if (reader != nullptr)
        {
            lengthInSamples = reader->lengthInSamples;
            numChannels = reader->numChannels;
            sampleRate = reader->sampleRate;

            // With nothing left to read the file is closed at once and the source is not put on
            // the thread.
            if (lengthInSamples <= 0 || numSamplesFinished >= lengthInSamples)
                reader.reset();
            else
                owner.cache.getTimeSliceThread().addTimeSliceClient (this);
        }
    }

    /** Reads the levels of a range of samples (under readerLock): false when the audio
        cannot be opened.
    */
    bool readLevels (juce::int64 start, juce::int64 num, juce::Range<float>* results)
    {
        const juce::ScopedLock sl (readerLock);

        // The reader may have been closed after standing idle. Once it is open again the source
        // goes back on the thread, so that useTimeSlice can close it later.
        if (reader == nullptr)
        {
            createReaderIfNeeded();

            if (reader == nullptr)
                return false;

            lastReaderUseTime = juce::Time::getMillisecondCounter();
            owner.cache.getTimeSliceThread().addTimeSliceClient (this);
        }

        results[0] = results[1] = {};
        reader->readMaxLevels (start, num, results, juce::jmin (2, (int) reader->numChannels));

        // Mono fills both results, so a caller can read two channels either way.
        if (reader->numChannels == 1)
            results[1] = results[0];

        lastReaderUseTime = juce::Time::getMillisecondCounter();
        return true;
    }

    // Returns the wait in milliseconds until the next call: 0 asks for another turn at once, and
    // -1 takes the source off the thread. One call reads at most 256 level points, 65536 samples
    // at 256 per point, so that thumbnails sharing the thread take turns.
    int useTimeSlice() override
    {
        if (isFinished())
        {
            const juce::ScopedLock sl (readerLock);

            // A reader handed in from outside has no input source to reopen it, so it is kept and
            // only the polling ends. One that can be reopened is closed after 3 seconds without
            // use.
            if (reader == nullptr || inputSource == nullptr)
                return -1;

            if (juce::Time::getMillisecondCounter() > lastReaderUseTime + 3000)
            {
                reader.reset();
                return -1;
            }

            return 200;
        }

        const int spp = owner.samplesPerLevelPoint;
        std::vector<LevelPair> left, right;
        int firstPoint = 0;
        juce::int64 n = 0;

        {
            const juce::ScopedLock sl (readerLock);
            createReaderIfNeeded();

            // A file that cannot be opened now is tried again in 200 ms.
            if (reader == nullptr)
                return 200;

            n = juce::jmin ((juce::int64) 256 * spp, lengthInSamples - numSamplesFinished);
            firstPoint = (int) (numSamplesFinished / spp);
            // Rounded down, so a tail shorter than one point gets no pair: 1000 samples at 256 per
            // point give points 0 to 2, and the last 232 samples are only counted as finished.
            const int endPoint = (int) ((numSamplesFinished + n) / spp);

            left.reserve ((size_t) juce::jmax (0, endPoint - firstPoint));
            right.reserve (left.capacity());

            for (int p = firstPoint; p < endPoint; ++p)
            {
                juce::Range<float> levels[2];
                reader->readMaxLevels ((juce::int64) p * spp, spp, levels, juce::jmin (2, (int) reader->numChannels));

                if (reader->numChannels == 1)
                    levels[1] = levels[0];

                left.push_back (LevelPair::fromRange (levels[0].getStart(), levels[0].getEnd()));
                right.push_back (LevelPair::fromRange (levels[1].getStart(), levels[1].getEnd()));
            }
        }

        // Done without readerLock: writeLevels takes the owner's lock, and a paint holding that
        // lock may be waiting for readerLock in readLevels, so holding both here could deadlock.
        if (! left.empty())
        {
            const LevelPair* pairs[] = { left.data(), right.data() };
            owner.writeLevels (pairs, firstPoint, 2, (int) left.size());
        }

        {
            const juce::ScopedLock sl (readerLock);
            // Counted after the levels are in place, so isFinished does not run ahead of the
            // pairs.
            numSamplesFinished += n;
            lastReaderUseTime = juce::Time::getMillisecondCounter();
        }

        if (! isFinished())
            return 0;

        // Also called without readerLock, because saving takes the owner's lock. The 200 ms
        // returned afterwards keep the source on the thread, where the branch for finished sources
        // looks after its reader.
        owner.cache.storeThumb (owner, hashCode);
        return 200;
    }

    bool isFinished() const
    {
        const juce::ScopedLock sl (readerLock);
        return numSamplesFinished >= lengthInSamples;
    }

    juce::int64 lengthInSamples = 0, numSamplesFinished = 0;
    double sampleRate = 0;
    unsigned int numChannels = 0;
    const juce::int64 hashCode;

private:
    QuorvelleThumbnail& owner;
    std::unique_ptr<juce::InputSource> inputSource;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::CriticalSection readerLock;
    juce::uint32 lastReaderUseTime = 0;

    JUCE_DECLARE_NON_COPYABLE (LevelDataSource)
};

//==============================================================================
QuorvelleThumbnail::QuorvelleThumbnail (int spp, juce::AudioFormatManager& formats, QuorvelleThumbnailCache& c)
    : cache (c), formatManager (formats), samplesPerLevelPoint (juce::jmax (1, spp))
{
}

QuorvelleThumbnail::~QuorvelleThumbnail()
{
    clear();
}

// The caller holds the lock. Without the stale mark an unchanged view would go on showing the old
// picture.
void QuorvelleThumbnail::clearChannelData()
{
    drawCache.needsRefill = true;
    channels.clear();
    totalSamples = numSamplesFinished = 0;
    numChannels = 0;
    sampleRate = 0;
}

void QuorvelleThumbnail::clear()
{
    // Outside the lock: deleting the source waits for a background call that may be
    // waiting for the lock itself.
    source.reset();

    {
        const juce::ScopedLock sl (lock);
        clearChannelData();
    }

    sendChangeMessage();
}

// Adds only the channels that are missing and leaves the present ones alone, so levels loaded from
// a partly finished thumbnail survive when reading goes on.
void QuorvelleThumbnail::createChannels (int numPoints)
{
    while ((int) channels.size() < numChannels)
    {
        channels.emplace_back();

        if (numPoints > 0)
            channels.back().pairs.resize ((size_t) numPoints);
    }
}

// Owns the source from here on. False means there is nothing to show: a null source, or audio
// whose rate or length could not be found.
bool QuorvelleThumbnail::setSource (juce::InputSource* newSource)
{
    clear();
    return newSource != nullptr && adoptSource (std::make_unique<LevelDataSource> (*this, newSource));
}

void QuorvelleThumbnail::setReader (juce::AudioFormatReader* newReader, juce::int64 hashCode)
{
    setReaderWithResult (newReader, hashCode);
}

bool QuorvelleThumbnail::setReaderWithResult (juce::AudioFormatReader* newReader, juce::int64 hashCode)
{
    clear();
    return newReader != nullptr && adoptSource (std::make_unique<LevelDataSource> (*this, newReader, hashCode));
}

// Expects a thumbnail that clear has just emptied. Stored levels are tried first, and when they
// are complete the source is not initialised, so no background reading starts.
bool QuorvelleThumbnail::adoptSource (std::unique_ptr<LevelDataSource> newSource)
{
    CRASH_TRACER;

    {
        const juce::ScopedLock sl (lock);
        numSamplesFinished = 0;
    }

    if (cache.loadThumb (*this, newSource->hashCode) && isFullyLoaded())
    {
        const juce::ScopedLock sl (lock);
        source = std::move (newSource);
        // The skipped initialise would have taken these from the reader. fillFromAudio needs the
        // length to know where the audio ends.
        source->lengthInSamples = totalSamples;
        source->sampleRate = sampleRate;
        source->numChannels = (unsigned int) numChannels;
        source->numSamplesFinished = numSamplesFinished;
    }
    else
    {
        const juce::ScopedLock sl (lock);
        source = std::move (newSource);
        source->initialise (numSamplesFinished);

        totalSamples = source->lengthInSamples;
        sampleRate = source->sampleRate;
        numChannels = (int) source->numChannels;
        // One point more than the whole ones, for the unfinished end: 1000 samples at 256 per
        // point make 3 + 1 = 4.
        createChannels (1 + (int) (totalSamples / samplesPerLevelPoint));
    }

    const juce::ScopedLock sl (lock);
    return sampleRate > 0 && totalSamples > 0;
}

// Prepares for levels that come through addBlock, with no source behind them. Without channels
// addBlock stores nothing, so this has to come first. The total may be too low, as writeLevels
// extends it when more arrives.
void QuorvelleThumbnail::reset (int newNumChannels, double newSampleRate, juce::int64 newTotalSamples)
{
    clear();
    const juce::ScopedLock sl (lock);
    numChannels = newNumChannels;
    sampleRate = newSampleRate;
    totalSamples = newTotalSamples;
    createChannels (1 + (int) (totalSamples / samplesPerLevelPoint));
}

void QuorvelleThumbnail::writeLevels (const LevelPair* const* pairs, int firstPoint, int numChannelsGiven, int numPoints)
{
    {
        const juce::ScopedLock sl (lock);
        // Surplus channels are dropped: the background source hands over two even for mono.
        const int n = juce::jmin (numChannelsGiven, (int) channels.size());

        for (int c = 0; c < n; ++c)
        {
            auto& ch = channels[(size_t) c];
            ch.ensureSize ((size_t) (firstPoint + numPoints));
            std::copy (pairs[c], pairs[c] + numPoints, ch.pairs.begin() + firstPoint);
            ch.peak = -1;
        }

        const auto start = (juce::int64) firstPoint * samplesPerLevelPoint;
        const auto end = (juce::int64) (firstPoint + numPoints) * samplesPerLevelPoint;

        // The count moves only when the new points join on to what is already finished. With 512
        // samples finished, points 4 and 5 at 256 per point (samples 1024 to 1536) are stored, but
        // the count stays at 512.
        if (numSamplesFinished >= start && end > numSamplesFinished)
            numSamplesFinished = end;

        totalSamples = juce::jmax (totalSamples, numSamplesFinished);
        drawCache.needsRefill = true;
    }

    sendChangeMessage();
}

void QuorvelleThumbnail::addBlock (juce::int64 startSample, const juce::AudioBuffer<float>& buffer,
                                   int startOffset, int numSamples)
{
    if (numSamples <= 0 || startSample < 0)
        return;

    const auto spp = (juce::int64) samplesPerLevelPoint;
    const auto endSample = startSample + numSamples;
    const int firstPoint = (int) (startSample / spp);
    // Rounded up to take in a last, partly covered point. At 256 per point, 500 samples from 300
    // run to 800: firstPoint is 1 and numPoints is (800 + 255) / 256 - 1 = 3, covering 300..512,
    // 512..768 and 768..800.
    const int numPoints = (int) ((endSample + spp - 1) / spp) - firstPoint;
    // A block that starts inside a level point adds to what earlier blocks stored there.
    const bool firstIsPartial = startSample % spp != 0;

    int numChans;
    std::vector<LevelPair> storedFirst;

    {
        // Only a copy is taken under the lock, and the scan below runs without it so that painting
        // is not held up. Blocks that share a level point therefore have to come one after the
        // other.
        const juce::ScopedLock sl (lock);
        numChans = juce::jmin ((int) channels.size(), buffer.getNumChannels());

        for (int c = 0; c < numChans && firstIsPartial; ++c)
        {
            auto& pairs = channels[(size_t) c].pairs;
            storedFirst.push_back ((size_t) firstPoint < pairs.size() ? pairs[(size_t) firstPoint] : LevelPair());
        }
    }

    if (numChans <= 0)
        return;

    std::vector<std::vector<LevelPair>> pairs ((size_t) numChans, std::vector<LevelPair> ((size_t) numPoints));
    std::vector<const LevelPair*> ptrs;

    for (int c = 0; c < numChans; ++c)
    {
        for (int k = 0; k < numPoints; ++k)
        {
            const auto from = juce::jmax (startSample, (firstPoint + k) * spp);
            const auto to = juce::jmin (endSample, (firstPoint + k + 1) * spp);

            if (to <= from)
                continue;

            const auto r = juce::FloatVectorOperations::findMinAndMax (
                               buffer.getReadPointer (c, startOffset + (int) (from - startSample)), (int) (to - from));
            auto& pair = pairs[(size_t) c][(size_t) k];
            pair = LevelPair::fromRange (r.getStart(), r.getEnd());

            // Merged rather than replaced, or the point would lose the peaks of the samples before
            // this block.
            if (k == 0 && firstIsPartial && storedFirst[(size_t) c].hasData())
            {
                pair.minValue = juce::jmin (pair.minValue, storedFirst[(size_t) c].minValue);
                pair.maxValue = juce::jmax (pair.maxValue, storedFirst[(size_t) c].maxValue);
            }
        }

        ptrs.push_back (pairs[(size_t) c].data());
    }

    writeLevels (ptrs.data(), firstPoint, numChans, numPoints);
}

//==============================================================================
int QuorvelleThumbnail::getNumChannels() const noexcept
{
    const juce::ScopedLock sl (lock);
    return numChannels;
}

double QuorvelleThumbnail::getSampleRate() const noexcept
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

double QuorvelleThumbnail::getTotalLength() const noexcept
{
    const juce::ScopedLock sl (lock);
    return sampleRate > 0 ? (double) totalSamples / sampleRate : 0.0;
}

bool QuorvelleThumbnail::isFullyLoaded() const noexcept
{
    const juce::ScopedLock sl (lock);
    // One level point of slack is needed because the background source stores whole points only:
    // 1000 samples at 256 per point leave 768 finished, and 768 >= 1000 - 256. An empty thumbnail
    // counts as loaded as well.
    return numSamplesFinished >= totalSamples - samplesPerLevelPoint;
}

juce::int64 QuorvelleThumbnail::getNumSamplesFinished() const noexcept
{
    const juce::ScopedLock sl (lock);
    return numSamplesFinished;
}

juce::int64 QuorvelleThumbnail::getHashCode() const
{
    // Gives 0 when there is no source, as after reset.
    return source != nullptr ? source->hashCode : 0;
}

QuorvelleThumbnail::LevelPair QuorvelleThumbnail::getLevelPair (int channel, int point) const
{
    const juce::ScopedLock sl (lock);

    // A channel or point out of range gives a default pair, so a caller may ask for levels that
    // have not arrived.
    if (juce::isPositiveAndBelow (channel, (int) channels.size())
         && juce::isPositiveAndBelow (point, (int) channels[(size_t) channel].pairs.size()))
        return channels[(size_t) channel].pairs[(size_t) point];

    return {};
}

int QuorvelleThumbnail::getNumLevelPoints (int channel) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (channel, (int) channels.size()) ? (int) channels[(size_t) channel].pairs.size() : 0;
}

float QuorvelleThumbnail::getApproximatePeak() const
{
    const juce::ScopedLock sl (lock);
    int peak = 0;

    for (auto& c : channels)
        peak = juce::jmax (peak, c.getPeak());

    // A level of -128 makes the peak 128, which is held at 127 so that the result stays within
    // 0..1.
    return (float) juce::jlimit (0, 127, peak) / 127.0f;
}

void QuorvelleThumbnail::getApproximateMinMax (double startTime, double endTime, int channel,
                                               float& minValue, float& maxValue) const noexcept
{
    const juce::ScopedLock sl (lock);
    minValue = maxValue = 0;

    if (! juce::isPositiveAndBelow (channel, (int) channels.size()) || sampleRate <= 0)
        return;

    auto& pairs = channels[(size_t) channel].pairs;
    // The start is rounded down, the end up, and both points are included. From 1.0 to 1.01 s at
    // 44100 Hz and 256 per point, 172.3 becomes 172 and 173.99 becomes 174.
    const auto first = juce::jmax ((juce::int64) 0, (juce::int64) (startTime * sampleRate / samplesPerLevelPoint));
    const auto last = juce::jmin ((juce::int64) pairs.size() - 1,
                                  (juce::int64) ((endTime * sampleRate + samplesPerLevelPoint - 1) / samplesPerLevelPoint));
    int lo = 127, hi = -128;

    for (auto i = first; i <= last; ++i)
    {
        lo = juce::jmin (lo, (int) pairs[(size_t) i].minValue);
        hi = juce::jmax (hi, (int) pairs[(size_t) i].maxValue);
    }

    if (first > last || hi < lo)
    {
        // With no points in the range the lowest level is put above the highest (1/128 and 0),
        // which sets this case apart from the 0 and 0 given for an unknown channel or rate.
        lo = 1;
        hi = 0;
    }

    minValue = (float) lo / 128.0f;
    maxValue = (float) hi / 128.0f;
}

//==============================================================================
bool QuorvelleThumbnail::loadFrom (juce::InputStream& rawInput)
{
    juce::BufferedInputStream input (rawInput, 4096);

    if (input.readByte() != 'j' || input.readByte() != 'a' || input.readByte() != 't' || input.readByte() != 'm')
        return false;

    const int spp = input.readInt();
    const auto total = input.readInt64();
    const auto finished = input.readInt64();
    const int numPoints = input.readInt();
    const int numChans = input.readInt();
    const int rate = input.readInt();
    // Passes over the two zero 64-bit numbers with which saveTo ends its 52-byte header.
    input.skipNextBytes (16);

    // A damaged or cut-off file is refused rather than trusted: the counts must be sane
    // and the pairs they promise must all be there.
    const auto bytesLeft = rawInput.getTotalLength() < 0 ? std::numeric_limits<juce::int64>::max()
                                                         : input.getNumBytesRemaining();
    if (input.isExhausted() && numPoints > 0)
        return false;

    // The product is formed in 64 bits, so large counts cannot overflow and pass the test; 1000
    // points in 2 channels need 4000 bytes. Another spp is refused too, since its points would
    // cover different spans of time.
    if (spp != samplesPerLevelPoint || numChans < 0 || numChans > maxStoredChannels || numPoints < 0
         || total < 0 || finished < 0 || rate < 0
         || (juce::int64) numPoints * numChans * 2 > bytesLeft)
        return false;

    // Filled apart from the present levels, so these can still be drawn while the file is read and
    // the lock is held only for the exchange.
    std::vector<ChannelLevels> loaded ((size_t) numChans);

    for (auto& c : loaded)
        c.pairs.resize ((size_t) numPoints);

    // The channels alternate within each point, lowest before highest, which has to match the
    // order in saveTo.
    for (int i = 0; i < numPoints; ++i)
        for (auto& c : loaded)
        {
            c.pairs[(size_t) i].minValue = (juce::int8) input.readByte();
            c.pairs[(size_t) i].maxValue = (juce::int8) input.readByte();
        }

    {
        const juce::ScopedLock sl (lock);
        clearChannelData();
        totalSamples = total;
        numSamplesFinished = finished;
        numChannels = numChans;
        sampleRate = rate;
        channels = std::move (loaded);
    }

    sendChangeMessage();
    return true;
}

void QuorvelleThumbnail::saveTo (juce::OutputStream& out) const
{
    const juce::ScopedLock sl (lock);
    const int numPoints = channels.empty() ? 0 : (int) channels[0].pairs.size();

    out.write ("jatm", 4);
    out.writeInt (samplesPerLevelPoint);
    out.writeInt64 (totalSamples);
    out.writeInt64 (numSamplesFinished);
    out.writeInt (numPoints);
    out.writeInt (numChannels);
    // Stored as a whole number, so a fractional rate loses its fraction on reloading.
    out.writeInt ((int) sampleRate);
    out.writeInt64 (0);
    out.writeInt64 (0);

    for (int i = 0; i < numPoints; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            // Pairs that a channel lacks are written as default ones, because loadFrom expects
            // numPoints pairs for each channel that the header names.
            LevelPair p;

            if (c < (int) channels.size() && i < (int) channels[(size_t) c].pairs.size())
                p = channels[(size_t) c].pairs[(size_t) i];

            out.writeByte ((char) p.minValue);
            out.writeByte ((char) p.maxValue);
        }
}

//==============================================================================
bool QuorvelleThumbnail::refillDrawCache (int width, double startTime, double timePerPixel)
{
    // The caller holds the lock. One cache serves all channels: the first channel drawn fills it,
    // and the others, asking for the same width and times, find it ready.
    auto& dc = drawCache;

    if (sampleRate <= 0 || width < 1 || timePerPixel <= 0)
    {
        dc.needsRefill = true;
        return false;
    }

    // The times are compared exactly, so the slightest scroll or zoom refills the cache.
    if (width == dc.numPixelsCached && numChannels == dc.numChannelsCached && startTime == dc.cachedStart
         && timePerPixel == dc.cachedTimePerPixel && ! dc.needsRefill)
        return true;

    dc.numPixelsCached = width;
    dc.numChannelsCached = numChannels;
    dc.cachedStart = startTime;
    dc.cachedTimePerPixel = timePerPixel;
    dc.needsRefill = false;

    // Laid out channel after channel with width pairs each: at width 300, pixel 10 of channel 1 is
    // entry 310. The list only grows, so a view that shrinks and widens again needs no new memory.
    const auto needed = (size_t) width * (size_t) numChannels;

    if (dc.pairs.size() < needed)
        dc.pairs.resize (needed);

    // The stored levels serve while a pixel spans half a level point or more: within a
    // pixel of the audio's own picture, and nothing is read from the file as the view
    // paints or scrolls.
    if (2.0 * timePerPixel * sampleRate >= samplesPerLevelPoint || source == nullptr)
        fillFromLevels (startTime, timePerPixel, width);
    else
        fillFromAudio (startTime, timePerPixel, width);

    return true;
}

void QuorvelleThumbnail::fillFromLevels (double startTime, double timePerPixel, int width)
{
    const double pointsPerSecond = sampleRate / samplesPerLevelPoint;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& pairs = c < (int) channels.size() ? channels[(size_t) c].pairs : std::vector<LevelPair>();
        auto* dest = drawCache.pairs.data() + (size_t) c * (size_t) width;

        for (int p = 0; p < width; ++p)
        {
            const double t = startTime + p * timePerPixel;
            // Both ends are included, so neighbouring pixels share the point where they meet and
            // the picture has no gaps. At 1.72 points per pixel from time 0, pixel 0 takes points
            // 0 to 2 and pixel 1 takes 2 to 3.
            const auto first = (juce::int64) std::llround (t * pointsPerSecond);
            const auto last = juce::jmin ((juce::int64) pairs.size() - 1,
                                          (juce::int64) std::llround ((t + timePerPixel) * pointsPerSecond));
            // Lowest above highest marks a pixel without data, as for times before 0 or past the
            // stored points.
            LevelPair result { 1, 0 };

            if (first >= 0 && first < (juce::int64) pairs.size())
            {
                int lo = 127, hi = -128;

                for (auto i = first; i <= last; ++i)
                {
                    lo = juce::jmin (lo, (int) pairs[(size_t) i].minValue);
                    hi = juce::jmax (hi, (int) pairs[(size_t) i].maxValue);
                }

                if (hi >= lo)
                    result = { (juce::int8) lo, (juce::int8) hi };
            }

            dest[p] = result;
        }
    }
}

// Used when a pixel spans less than half a level point, under 128 samples at 256 per point, and
// needs a source. It may read the file while the caller holds the lock, so levels arriving
// meanwhile have to wait.
void QuorvelleThumbnail::fillFromAudio (double startTime, double timePerPixel, int width)
{
    const int numCached = drawCache.numChannelsCached;
    juce::Range<float> levels[2], previous[2];

    for (int p = 0; p < width; ++p)
    {
        const double t = startTime + p * timePerPixel;
        const auto s = (juce::int64) std::llround (t * sampleRate);
        // Zoomed in beyond one sample per pixel, this can equal s. The read below still takes one
        // sample then, and several pixels show the same one.
        const auto next = (juce::int64) std::llround ((t + timePerPixel) * sampleRate);

        if (s < 0)
            continue;

        if (s >= source->lengthInSamples)
        {
            for (int c = 0; c < numCached; ++c)
                drawCache.pairs[(size_t) c * (size_t) width + (size_t) p] = {};

            continue;
        }

        juce::Range<float> read[2];

        // Without a reader, the levels of the last successful read stand.
        if (source->readLevels (s, juce::jmax ((juce::int64) 1, next - s), read))
        {
            levels[0] = read[0];
            levels[1] = read[1];
        }

        for (int c = 0; c < juce::jmin (2, numCached); ++c)
        {
            // Joined with the previous pixel so that a waveform drawn sample by sample
            // stays connected between pixels.
            const float lo = juce::jmin (levels[c].getStart(), previous[c].getEnd());
            // After a pixel of 0.5..0.6, one of 0.1..0.2 is drawn as 0.1..0.5 and so touches it;
            // in the other direction 0.5..0.6 after 0.1..0.2 becomes 0.2..0.6.
            const float hi = juce::jmax (levels[c].getEnd(), previous[c].getStart());
            // Keeps the pixel's own range, not the joined one, or the widening would carry on from
            // pixel to pixel.
            previous[c] = levels[c];
            drawCache.pairs[(size_t) c * (size_t) width + (size_t) p] = LevelPair::fromRange (lo, hi);
        }
    }
}

void QuorvelleThumbnail::drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime, double endTime,
                                      int channel, float verticalZoom)
{
    // Held for the whole drawing, since the pairs are read straight from the draw cache, which a
    // refill may move in memory.
    const juce::ScopedLock sl (lock);
    const int w = area.getWidth();

    if (! refillDrawCache (w, startTime, w > 0 ? (endTime - startTime) / w : 0.0))
        return;

    auto& dc = drawCache;

    if (! juce::isPositiveAndBelow (channel, dc.numChannelsCached))
        return;

    const bool hiRes = drawHiRes.load();
    auto clip = g.getClipBounds();

    // The outline runs from one column position to the next, so it needs one column more to reach
    // the right edge of the clip.
    if (hiRes)
        clip.setRight (clip.getRight() + 1);

    // Columns outside the clip are skipped, and the limit on the width keeps pairAt inside the
    // channel's cached row.
    const auto columns = clip.getIntersection (area.withWidth (juce::jmin (dc.numPixelsCached, w)));

    if (columns.isEmpty())
        return;

    const float topY = (float) area.getY(), bottomY = (float) area.getBottom();
    const float midY = (topY + bottomY) * 0.5f;
    // At zoom 1 the 256 possible levels span the height: in an area 100 high one level is 0.39
    // pixels, and 127 lies 49.6 above the middle.
    const float vscale = verticalZoom * (bottomY - topY) / 256.0f;
    const auto* pairs = dc.pairs.data() + (size_t) channel * (size_t) dc.numPixelsCached;

    // Widened by 0.3 of a pixel, as is the bottom, so that near silence still shows as a line in a
    // low area.
    auto top = [&] (const LevelPair& p)     { return juce::jmax (midY - p.maxValue * vscale - 0.3f, topY); };
    auto bottom = [&] (const LevelPair& p)  { return juce::jmin (midY - p.minValue * vscale + 0.3f, bottomY); };
    auto pairAt = [&] (int x) -> const LevelPair&  { return pairs[x - area.getX()]; };

    if (! hiRes)
    {
        juce::RectangleList<float> rects;

        for (int x = columns.getX(); x < columns.getRight(); ++x)
        {
            auto& p = pairAt (x);

            if (p.hasData())
            {
                const float t = top (p), b = bottom (p);

                // Zoomed far in, a pair that lies wholly above or below the area is left with no
                // height and is not drawn.
                if (b > t)
                    rects.addWithoutMerging ({ (float) x, t, 1.0f, b - t });
            }
        }

        g.fillRectList (rects);
        return;
    }

    // One closed outline per run of columns with data: along the tops from left to
    // right, back along the bottoms. Columns without data (not loaded yet, or past the
    // source) are left empty rather than bridged.
    juce::Path path;
    std::vector<juce::Point<float>> points;

    auto addRun = [&] (int firstX, int lastX)
    {
        points.clear();

        for (int x = firstX + 1; x <= lastX; ++x)
            points.push_back ({ (float) x, top (pairAt (x)) });

        for (int x = lastX; x >= firstX; --x)
            points.push_back ({ (float) x, bottom (pairAt (x)) });

        // The outline starts at the first top, which is why the first loop above begins one column
        // later.
        path.startNewSubPath ((float) firstX, top (pairAt (firstX)));

        for (size_t i = 0; i < points.size(); ++i)
        {
            // Of a run at one height only its first and last points are needed.
            const bool sameAsBefore = i > 0 && points[i - 1].y == points[i].y;
            // Of the heights 10, 10, 10, 12 the second point is dropped, which keeps long level
            // stretches cheap to fill.
            const bool sameAsAfter = i + 1 < points.size() && points[i + 1].y == points[i].y;

            if (! (sameAsBefore && sameAsAfter))
                path.lineTo (points[i]);
        }

        path.closeSubPath();
    };

    for (int x = columns.getX(); x < columns.getRight();)
    {
        if (! pairAt (x).hasData())
        {
            ++x;
            continue;
        }

        int end = x;

        while (end + 1 < columns.getRight() && pairAt (end + 1).hasData())
            ++end;

        addRun (x, end);
        x = end + 1;
    }

    if (! path.isEmpty())
        g.fillPath (path);
}

void QuorvelleThumbnail::drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime, double endTime,
                                       float verticalZoom)
{
    const int n = getNumChannels();

    for (int i = 0; i < n; ++i)
    {
        // Both edges come from the channel index, so rounding leaves no gap or overlap: 101 pixels
        // for 2 channels give 0..50 and 50..101. With no channels the loop does not run, so
        // nothing is divided by 0.
        const int y0 = area.getY() + i * area.getHeight() / n;
        const int y1 = area.getY() + (i + 1) * area.getHeight() / n;
        drawChannel (g, { area.getX(), y0, area.getWidth(), y1 - y0 }, startTime, endTime, i, verticalZoom);
    }
}

} // namespace quorvelle_engine
