// Reading REX2 loop files (".rx2", ".rex", ".rcy") through a REX decoding library.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The records and calls the engine exchanges with a REX decoding library.

    The library is closed and installed separately by the user; this build never loads a
    library from the file system (the folders it lives in are writable by the user), so in
    the application every REX file fails to open with code 101. Tests give the system a
    library of their own through RexSystem::useLibraryForTesting.
*/
namespace rex
{
    using Handle = std::intptr_t;

    /** The loop's description: 36 bytes, every field a signed 32-bit value. */
    struct Info
    {
        juce::int32 channels = 0, sampleRate = 0, sliceCount = 0;
        juce::int32 tempo = 0;             ///< thousandths of a beat per minute
        juce::int32 unused = 0;
        juce::int32 lengthInPulses = 0;    ///< 15360 pulses per quarter note
        juce::int32 timeSigNumerator = 0, timeSigDenominator = 0, bitDepth = 0;
    };

    /** One slice: 8 bytes. */
    struct SliceInfo
    {
        juce::int32 positionInPulses = 0;  ///< 15360 pulses per quarter note
        juce::int32 lengthInFrames = 0;
    };

    static_assert (sizeof (Info) == 36 && sizeof (SliceInfo) == 8);

    constexpr int pulsesPerQuarterNote = 15360;
    constexpr juce::int32 codeOk = 1, codeUnableToLoad = 101, codeNotLoaded = 200;

    using OpenFn          = bool (*)();
    using CloseFn         = void (*)();
    using CreateFn        = juce::int32 (*) (Handle*, const void* bytes, juce::int32 numBytes, void* callback, void* userData);
    using DeleteFn        = void (*) (Handle*);
    using GetInfoFn       = juce::int32 (*) (Handle, juce::int32 infoSize, Info*);
    using GetSliceInfoFn  = juce::int32 (*) (Handle, juce::int32 sliceIndex, juce::int32 infoSize, SliceInfo*);
    using SetOutputRateFn = juce::int32 (*) (Handle, juce::int32 sampleRate);
    using RenderSliceFn   = juce::int32 (*) (Handle, juce::int32 sliceIndex, juce::int32 numFrames, float* const* channels);

    /** A loaded library file: its version and its functions, looked up by name. */
    struct Bundle
    {
        virtual ~Bundle() = default;

        /** The numeric version; its top byte is the major version. */
        virtual juce::uint32 getVersionNumber() const = 0;

        /** The function with this name, or null. */
        virtual void* getFunction (const char* name) const = 0;
    };

    /** The log line's text for a library code ("Undefined" for codes the table lacks). */
    juce::String getErrorText (juce::int32 code);

    /** True for code 1; any other code writes "*** ERROR: REX (Code <n>): <text>" and
        gives false.
    */
    bool checkRexError (juce::int32 code);
}

/** Where the REX library bundle would be: "~/Library/Application Support/Propellerhead
    Software/Rex/REX Shared Library.bundle", else the same path under "/Library".

    This build loads no library from those folders, so the search always answers false
    and leaves the file untouched.
*/
bool findRexSharedLibrary (juce::File& bundle);

/** The process-wide owner of the REX library.

    Made on first use, it tries once to load the library and keeps the outcome for the rest
    of the process; every use of the library is serialised under its lock.
*/
class RexSystem
{
public:
    /** The one system, loading the library on the first call. */
    static RexSystem& getInstance();

    ~RexSystem();

    /** Whether the library is loaded and usable. */
    bool isLibraryLoaded() const noexcept            { return libraryLoaded; }

    /** Serialises every use of the library. */
    juce::CriticalSection lock;

    /** The library's calls: null when it is not loaded. */
    rex::CreateFn create = nullptr;
    rex::DeleteFn destroy = nullptr;
    rex::GetInfoFn getInfo = nullptr;
    rex::GetSliceInfoFn getSliceInfo = nullptr;
    rex::SetOutputRateFn setOutputSampleRate = nullptr;
    rex::RenderSliceFn renderSlice = nullptr;

    /** Replaces the system by a new one that loads its library from this factory (null:
        the library of a normal run, that is none); the next getInstance makes it. Only for
        tests, while no REX file is being read.
    */
    static void useLibraryForTesting (std::function<std::unique_ptr<rex::Bundle>()> factory);

private:
    explicit RexSystem (std::unique_ptr<rex::Bundle>);

    bool lookUpFunctions();
    void clearFunctions();

    std::unique_ptr<rex::Bundle> bundle;
    rex::OpenFn open = nullptr;
    rex::CloseFn close = nullptr;
    bool libraryLoaded = false;
    int useCount = 0;

    JUCE_DECLARE_NON_COPYABLE (RexSystem)
};

/** The format registered for REX2 loop files: read only, decoded whole when opened. */
class RexAudioFormat  : public juce::AudioFormat
{
public:
    RexAudioFormat();
    ~RexAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    /** A reader holding the decoded loop, or null when the library is missing or the file
        cannot be decoded (the stream is deleted then only when asked to).
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;

    /** REX files are never written: always null. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;
};

/** A REX loop decoded into memory, with its tempo, metre and slice positions as the
    metadata values "rex tempo", "rex numerator", "rex denominator" and "rex beat points".
*/
class RexAudioFormatReader  : public juce::AudioFormatReader
{
public:
    /** Takes the stream and decodes the whole file from it; see decodedOk. */
    explicit RexAudioFormatReader (juce::InputStream*);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The whole loop, numChannels × lengthInSamples. */
    juce::AudioSampleBuffer decodedAudio;

    /** Whether decoding succeeded. */
    bool decodedOk = false;

private:
    bool decompress();
};

} // namespace quorvelle_engine
