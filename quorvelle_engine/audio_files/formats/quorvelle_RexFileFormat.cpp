// Reading REX2 loop files through a REX decoding library: loading it, decoding loops.
#include "quorvelle_RexFileFormat.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace rex
{
    // Decodes REX2 loops with functions looked up by name in a library bundle, which RexSystem
    // gets from an installed factory; without a factory there is no bundle, code 101 is logged
    // once and no file opens. A reader decodes its whole file while it is constructed, under the
    // system's lock: it creates a handle, asks for the loop's description, then renders each slice
    // and mixes it into one buffer at its position. After that readSamples only copies from the
    // buffer. Result codes pass through checkRexError, which logs failures and turns the code into
    // a bool.
    juce::String getErrorText (juce::int32 code)
    {
        switch (code)
        {
            case 2:   return "Operation aborted by user";
            case 3:   return "No creator info available";
            case 100: return "Not enough memory for the DLL";
            case 101: return "Unable to load the DLL";
            case 102: return "DLL is too old";
            case 103: return "DLL wasn't found";
            case 104: return "API is too old";
            case 105: return "Out of memory";
            case 106: return "File is corrupt";
            case 107: return "REX2 file is too new";
            case 108: return "File has a zero length for the loop";
            case 109: return "OS version is not supported";
            case 200: return "DLL not loaded";
            case 201: return "DLL is already loaded";
            case 202: return "Invalid handle";
            case 203: return "Invalid size";
            case 204: return "Invalid argument";
            case 205: return "Invalid slice";
            case 206: return "Invalid sample rate";
            case 207: return "Buffer too small";
            case 208: return "Is being previewed";
            case 209: return "Not being previewed";
            case 210: return "Invalid tempo";
            default:  return "Undefined";
        }
    }

    // Since a failure both logs and gives false, a caller can reject a file in one statement:
    // returning checkRexError (106) logs "File is corrupt" and fails.
    bool checkRexError (juce::int32 code)
    {
        if (code == codeOk)
            return true;

        writeErrorLine ("REX (Code " + juce::String (code) + "): " + getErrorText (code));
        return false;
    }
}

bool findRexSharedLibrary (juce::File&)
{
    // The bundle's folders are writable by the user, and code found there is never loaded.
    return false;
}

//==============================================================================
namespace
{
    std::function<std::unique_ptr<rex::Bundle>()>& libraryFactory()
    {
        static std::function<std::unique_ptr<rex::Bundle>()> factory;
        return factory;
    }

    // Guards the making and replacing of the system and its factory; calls into the library are
    // serialised by RexSystem::lock instead.
    std::mutex& systemLock()
    {
        static std::mutex m;
        return m;
    }

    std::unique_ptr<RexSystem>& systemSlot()
    {
        static std::unique_ptr<RexSystem> system;
        return system;
    }

    // Every function the library must have; the first names of a role are tried in order.
    const char* const openNames[]  = { "Open", "REXLoadDLL", "REXInitializeDLL" };
    const char* const closeNames[] = { "Close", "REXUnloadDLL", "REXUninitializeDLL" };
    // These are looked up but not called; a library that lacks one of them is refused.
    const char* const unusedNames[] = { "REXGetInfoFromBuffer", "REXGetCreatorInfo", "REXStartPreview",
                                        "REXStopPreview", "REXRenderPreviewBatch", "REXSetPreviewTempo" };

    // Gives the first name the bundle knows, so a library with only "REXLoadDLL" still supplies
    // the open call; null when it knows none. The cast checks no signature, so the type must match
    // the library's function.
    template <typename Fn, size_t N>
    Fn findFirst (const rex::Bundle& b, const char* const (&names)[N])
    {
        for (auto* name : names)
            if (auto* f = b.getFunction (name))
                return reinterpret_cast<Fn> (f);

        return nullptr;
    }
}

RexSystem& RexSystem::getInstance()
{
    const std::lock_guard<std::mutex> sl (systemLock());
    auto& slot = systemSlot();

    // Tested under the lock, so that two threads arriving together make one system. A system whose
    // library failed to load fills the slot too, which is why a failure is kept and not tried
    // again.
    if (slot == nullptr)
    {
        auto& factory = libraryFactory();
        slot.reset (new RexSystem (factory != nullptr ? factory() : nullptr));
    }

    return *slot;
}

void RexSystem::useLibraryForTesting (std::function<std::unique_ptr<rex::Bundle>()> factory)
{
    const std::lock_guard<std::mutex> sl (systemLock());
    // Destroys the old system first, which closes its library; references handed out by
    // getInstance earlier are invalid from here on.
    systemSlot().reset();
    libraryFactory() = std::move (factory);
}

RexSystem::RexSystem (std::unique_ptr<rex::Bundle> b)  : bundle (std::move (b))
{
    CRASH_TRACER;
    juce::int32 code = rex::codeUnableToLoad;

    // The code stays 101 unless every step succeeds: a bundle, major version 1, all functions
    // found and an open call that gives true. For example, version 0x01070000 shifts down to 1 and
    // passes, while 0x02000000 gives 2 and is refused.
    if (bundle != nullptr && (bundle->getVersionNumber() >> 24) == 1)
    {
        // The order matters: open is null until lookUpFunctions has found it.
        if (lookUpFunctions() && open())
        {
            code = rex::codeOk;
            useCount = 1;
        }
        else
        {
            // A lookup that failed midway leaves some pointers set, and the bundle they point into
            // is about to be released.
            clearFunctions();
        }
    }

    libraryLoaded = rex::checkRexError (code);

    if (! libraryLoaded)
        bundle.reset();
}

RexSystem::~RexSystem()
{
    if (libraryLoaded && --useCount == 0)
    {
        // The library is closed while its bundle is still held, because the function called here
        // lives in it.
        if (close != nullptr)
            close();

        clearFunctions();
        bundle.reset();
    }
}

bool RexSystem::lookUpFunctions()
{
    auto& b = *bundle;
    open  = findFirst<rex::OpenFn> (b, openNames);
    close = findFirst<rex::CloseFn> (b, closeNames);
    create              = reinterpret_cast<rex::CreateFn> (b.getFunction ("REXCreate"));
    destroy             = reinterpret_cast<rex::DeleteFn> (b.getFunction ("REXDelete"));
    getInfo             = reinterpret_cast<rex::GetInfoFn> (b.getFunction ("REXGetInfo"));
    getSliceInfo        = reinterpret_cast<rex::GetSliceInfoFn> (b.getFunction ("REXGetSliceInfo"));
    setOutputSampleRate = reinterpret_cast<rex::SetOutputRateFn> (b.getFunction ("REXSetOutputSampleRate"));
    renderSlice         = reinterpret_cast<rex::RenderSliceFn> (b.getFunction ("REXRenderSlice"));

    for (auto* name : unusedNames)
        if (b.getFunction (name) == nullptr)
            return false;

    return open != nullptr && close != nullptr && create != nullptr && destroy != nullptr
            && getInfo != nullptr && getSliceInfo != nullptr && setOutputSampleRate != nullptr
            && renderSlice != nullptr;
}

void RexSystem::clearFunctions()
{
    open = nullptr;
    close = nullptr;
    create = nullptr;
    destroy = nullptr;
    getInfo = nullptr;
    getSliceInfo = nullptr;
    setOutputSampleRate = nullptr;
    renderSlice = nullptr;
}

//==============================================================================
namespace
{
    /** Owns one library handle and deletes it through the library. */
    struct RexHandleWrapper
    {
        explicit RexHandleWrapper (RexSystem& s)  : system (s) {}

        ~RexHandleWrapper()
        {
            // A handle of 0 means that none was created, so there is nothing to delete.
            if (handle != 0 && system.destroy != nullptr)
                system.destroy (&handle);
        }

        RexSystem& system;
        rex::Handle handle = 0;

        JUCE_DECLARE_NON_COPYABLE (RexHandleWrapper)
    };

    /** The frame at which a time in pulses falls, at the loop's tempo and rate. */
    juce::int64 pulsesToFrames (double pulses, const rex::Info& info)
    {
        // Tempo is in thousandths of a beat per minute, so dividing by 60000 gives quarter notes
        // per second. At tempo 120000 and 44100 Hz, 61440 pulses are 4 quarter notes, 2 seconds or
        // 88200 frames. Fractions are cut off, and the tempo must not be 0.
        return (juce::int64) ((pulses / rex::pulsesPerQuarterNote) / (info.tempo / 60000.0) * info.sampleRate);
    }
}

RexAudioFormat::RexAudioFormat()  : juce::AudioFormat ("REX2 file", ".rx2 .rex .rcy") {}
RexAudioFormat::~RexAudioFormat() = default;

juce::Array<int> RexAudioFormat::getPossibleSampleRates()   { return {}; }
juce::Array<int> RexAudioFormat::getPossibleBitDepths()     { return {}; }
bool RexAudioFormat::canDoStereo()                          { return true; }
bool RexAudioFormat::canDoMono()                            { return true; }
bool RexAudioFormat::isCompressed()                         { return true; }

juce::AudioFormatReader* RexAudioFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    if (in == nullptr)
        return nullptr;

    auto reader = std::make_unique<RexAudioFormatReader> (in);

    if (reader->decodedOk)
        return reader.release();

    // The reader's destructor deletes its input, so taking the stream out leaves it with the
    // caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* RexAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}

//==============================================================================
RexAudioFormatReader::RexAudioFormatReader (juce::InputStream* in)
    : juce::AudioFormatReader (in, "REX2 file")
{
    decodedOk = decompress();
}

bool RexAudioFormatReader::decompress()
{
    CRASH_TRACER;
    juce::MemoryBlock fileBytes;
    input->readIntoMemoryBlock (fileBytes);

    // The library takes the size as a signed 32-bit number, which a larger file would overflow.
    if (fileBytes.getSize() > (size_t) std::numeric_limits<juce::int32>::max())
        return false;

    auto& system = RexSystem::getInstance();
    const juce::ScopedLock sl (system.lock);

    // Nothing is logged here, as the reason was logged when the system was made.
    if (! system.isLibraryLoaded())
        return false;

    // Declared after the lock, so on every return below the handle is deleted while the lock is
    // still held.
    RexHandleWrapper handle (system);

    if (! rex::checkRexError (system.create (&handle.handle, fileBytes.getData(), (juce::int32) fileBytes.getSize(),
                                             nullptr, nullptr)))
        return false;

    rex::Info info;

    // Output is set to the loop's own rate, so that rendered slices and the positions from
    // pulsesToFrames count the same frames.
    if (! rex::checkRexError (system.getInfo (handle.handle, (juce::int32) sizeof (info), &info))
         || ! rex::checkRexError (system.setOutputSampleRate (handle.handle, info.sampleRate)))
        return false;

    // The library vouches for these, but a damaged file must not make the reader allocate
    // without bound or divide by zero.
    if (info.channels < 1 || info.channels > 2 || info.sampleRate <= 0 || info.tempo <= 0
         || info.lengthInPulses < 0 || info.sliceCount < 0)
        return rex::checkRexError (106);

    sampleRate = info.sampleRate;
    bitsPerSample = (unsigned int) juce::jmax (0, info.bitDepth);
    numChannels = (unsigned int) info.channels;
    usesFloatingPointData = true;
    lengthInSamples = pulsesToFrames (info.lengthInPulses, info);

    // This is 345,600,000 frames, 30 minutes at 192 kHz; the limit also keeps the casts to int
    // below in range.
    constexpr juce::int64 maxFrames = (juce::int64) 192000 * 60 * 30;

    if (lengthInSamples > maxFrames)
        return rex::checkRexError (106);

    decodedAudio.setSize ((int) numChannels, (int) lengthInSamples);
    // Slices are added to what is there, so the buffer must start silent; stretches that no slice
    // covers stay silent.
    decodedAudio.clear();

    juce::StringArray beatPoints;
    juce::AudioSampleBuffer slice;

    for (juce::int32 i = 0; i < info.sliceCount; ++i)
    {
        rex::SliceInfo sliceInfo;

        if (! rex::checkRexError (system.getSliceInfo (handle.handle, i, (juce::int32) sizeof (sliceInfo), &sliceInfo)))
            return false;

        if (sliceInfo.lengthInFrames < 0 || sliceInfo.lengthInFrames > maxFrames)
            return rex::checkRexError (106);

        // The last argument lets the buffer keep its memory from slice to slice and allocate only
        // when a longer one comes.
        slice.setSize ((int) numChannels, sliceInfo.lengthInFrames, false, false, true);
        slice.clear();

        if (! rex::checkRexError (system.renderSlice (handle.handle, i, sliceInfo.lengthInFrames,
                                                      slice.getArrayOfWritePointers())))
            return false;

        const auto start = pulsesToFrames (sliceInfo.positionInPulses, info);
        // Cuts a slice at the loop's end: with 88200 frames, a slice of 10000 starting at 80000
        // adds 8200. One that starts past the end gives a negative count and adds nothing.
        // Overlapping slices sum.
        const auto count = juce::jmin ((juce::int64) sliceInfo.lengthInFrames, lengthInSamples - start);

        if (count > 0 && start >= 0)
            for (int c = 0; c < (int) numChannels; ++c)
                decodedAudio.addFrom (c, (int) start, slice, c, 0, (int) count);

        // Listed even when the slice added no audio, so there is one beat point per slice, in the
        // library's order.
        beatPoints.add (juce::String (start));
    }

    metadataValues.set ("rex denominator", juce::String (info.timeSigDenominator));
    metadataValues.set ("rex numerator", juce::String (info.timeSigNumerator));
    metadataValues.set ("rex tempo", juce::String (info.tempo / 1000.0));

    // A loop without slices has no such key at all, rather than an empty value.
    if (! beatPoints.isEmpty())
        metadataValues.set ("rex beat points", beatPoints.joinIntoString (";"));

    return true;
}

bool RexAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    const auto remaining = juce::jmax ((juce::int64) 0, lengthInSamples - startSampleInFile);

    // A read past the end clears the whole requested range first, then copies what is left: with
    // 1000 frames, 256 asked for at 900 gives 100 frames of audio and 156 of silence. A start at
    // or beyond the end gives only silence and still succeeds.
    if (remaining < numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::zeromem (destChannels[c] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);

        numSamples = (int) remaining;
    }

    if (numSamples <= 0 || startSampleInFile < 0)
        return true;

    // The int pointers receive the bits of floats unchanged, as usesFloatingPointData announces.
    // Null destinations and channels the loop lacks are skipped.
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr && c < decodedAudio.getNumChannels())
            std::memcpy (destChannels[c] + startOffsetInDestBuffer,
                         decodedAudio.getReadPointer (c, (int) startSampleInFile),
                         sizeof (float) * (size_t) numSamples);

    return true;
}

} // namespace quorvelle_engine
