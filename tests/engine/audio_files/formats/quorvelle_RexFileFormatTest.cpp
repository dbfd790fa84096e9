// REX2 loops: loading the decoding library once, decoding loops into memory, failures.

#include "../../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/formats/quorvelle_RexFileFormat.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <bit>
#include <map>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;

namespace
{
    // A decoding library of the test's own. Its "files" are an information record followed
    // by the slice records; sample k of channel c of slice i is 1000 (i + 1) + 100 c + k, so a
    // sample's value tells where it came from.
    struct FakeFile
    {
        rex::Info info;
        std::vector<rex::SliceInfo> slices;
        // Zero means that no output rate has been set yet; fakeRender answers 204 until
        // fakeSetRate has stored one, which enforces the order of the two calls.
        int outputRate = 0;
    };

    // Plain counters that outlive a library, so a test can still read them after it is dropped.
    // UsingLibrary resets opens and closes but not liveHandles, which must come back to 0 by
    // itself through matching fakeCreate and fakeDelete calls.
    int opens = 0, closes = 0, liveHandles = 0;

    // Lays the records out as raw bytes in the order fakeCreate copies them back. The slice count
    // is taken from the vector, so whatever the caller left in sliceCount is overwritten and the
    // two cannot disagree.
    juce::MemoryBlock makeFile (rex::Info info, std::vector<rex::SliceInfo> slices)
    {
        info.sliceCount = (juce::int32) slices.size();
        juce::MemoryBlock b (&info, sizeof (info));

        for (auto& s : slices)
            b.append (&s, sizeof (s));

        return b;
    }

    bool fakeOpen()   { ++opens; return true; }
    // Counts the attempt like fakeOpen does but reports failure, for the case where the library is
    // found and still cannot be used.
    bool fakeRefuse() { ++opens; return false; }
    void fakeClose()  { ++closes; }

    juce::int32 fakeCreate (rex::Handle* h, const void* bytes, juce::int32 size, void*, void*)
    {
        // The size must be checked before the copy below, which reads a whole information record.
        // The 10-byte "truncated" file ends here.
        if (size < (juce::int32) sizeof (rex::Info))
            return 106;

        auto f = std::make_unique<FakeFile>();
        std::memcpy (&f->info, bytes, sizeof (rex::Info));

        // The size has to match exactly, so surplus bytes are refused as well as missing ones. A
        // file with two slices must be one Info plus two SliceInfo records long.
        if (size != (juce::int32) (sizeof (rex::Info) + sizeof (rex::SliceInfo) * (size_t) f->info.sliceCount))
            return 106;

        f->slices.resize ((size_t) f->info.sliceCount);

        // With no slices data() may be null, which memcpy must not be given even for zero bytes.
        if (! f->slices.empty())
            std::memcpy (f->slices.data(), static_cast<const char*> (bytes) + sizeof (rex::Info),
                         sizeof (rex::SliceInfo) * f->slices.size());

        *h = (rex::Handle) f.release();
        // Counted after the last possible failure, so a refused file leaves nothing to delete and
        // the count unchanged.
        ++liveHandles;
        return 1;
    }

    // Takes the handle by address so that it can zero the caller's copy after freeing the file
    // behind it.
    void fakeDelete (rex::Handle* h)
    {
        delete reinterpret_cast<FakeFile*> (*h);
        *h = 0;
        --liveHandles;
    }

    juce::int32 fakeGetInfo (rex::Handle h, juce::int32 size, rex::Info* info)
    {
        // The caller passes the size of its own record; anything but 36 bytes gives 203, so a
        // change to the layout of rex::Info shows up as a failed load.
        if (size != 36)
            return 203;

        *info = reinterpret_cast<FakeFile*> (h)->info;
        return 1;
    }

    juce::int32 fakeGetSliceInfo (rex::Handle h, juce::int32 index, juce::int32 size, rex::SliceInfo* s)
    {
        auto& f = *reinterpret_cast<FakeFile*> (h);

        if (size != 8)
            return 203;

        if (index < 0 || index >= (juce::int32) f.slices.size())
            return 205;

        *s = f.slices[(size_t) index];
        return 1;
    }

    juce::int32 fakeSetRate (rex::Handle h, juce::int32 rate)
    {
        // Both limits are themselves accepted. The "bad rate" case asks for 5 Hz and gets 206 from
        // here.
        if (rate < 11025 || rate > 1000000)
            return 206;

        // The rate is only remembered: fakeRender writes the same samples whatever it is, which
        // keeps the expected values simple.
        reinterpret_cast<FakeFile*> (h)->outputRate = rate;
        return 1;
    }

    juce::int32 fakeRender (rex::Handle h, juce::int32 index, juce::int32 frames, float* const* out)
    {
        auto& f = *reinterpret_cast<FakeFile*> (h);

        if (f.outputRate == 0)
            return 204;

        // The frame count must be the slice's full length. A slice that runs past the loop's end
        // therefore has to be rendered whole and cut afterwards; asking for the shortened length
        // would give 205.
        if (index < 0 || index >= (juce::int32) f.slices.size() || frames != f.slices[(size_t) index].lengthInFrames)
            return 205;

        // The caller provides one pointer per channel with room for the whole slice. Index 0,
        // channel 1, frame 99 gives 1000 + 100 + 99 = 1199.
        for (int c = 0; c < f.info.channels; ++c)
            for (int k = 0; k < frames; ++k)
                out[c][k] = (float) (1000 * (index + 1) + 100 * c + k);

        return 1;
    }

    // Only its address is used: it gives a name in the function table something to resolve to.
    void unusedCall() {}

    struct FakeBundle  : public rex::Bundle
    {
        // The top byte is the major version: 1 here, while the "wrong major version" case puts 2
        // there and expects the library to be turned down.
        juce::uint32 version = 0x01020000;
        std::map<std::string, void*> functions;

        FakeBundle()
        {
            functions = { { "REXLoadDLL", (void*) &fakeOpen }, { "REXUnloadDLL", (void*) &fakeClose },
                          { "REXCreate", (void*) &fakeCreate }, { "REXDelete", (void*) &fakeDelete },
                          { "REXGetInfo", (void*) &fakeGetInfo }, { "REXGetSliceInfo", (void*) &fakeGetSliceInfo },
                          { "REXSetOutputSampleRate", (void*) &fakeSetRate }, { "REXRenderSlice", (void*) &fakeRender } };

            // These have no behaviour here but must still be found: the "a function missing" case
            // erases just REXStopPreview and expects loading to fail.
            for (auto* name : { "REXGetInfoFromBuffer", "REXGetCreatorInfo", "REXStartPreview", "REXStopPreview",
                                "REXRenderPreviewBatch", "REXSetPreviewTempo" })
                functions[name] = (void*) &unusedCall;
        }

        juce::uint32 getVersionNumber() const override   { return version; }

        void* getFunction (const char* name) const override
        {
            // A name that a test has erased gives null, as a real lookup of a missing function
            // would.
            auto i = functions.find (name);
            return i != functions.end() ? i->second : nullptr;
        }
    };

    /** Gives the REX system the fake library (changed by the given edit) for one test. */
    struct UsingLibrary
    {
        explicit UsingLibrary (std::function<void (FakeBundle&)> change = {})
        {
            opens = closes = 0;
            // The edit is captured by value because the factory does not run here but later, when
            // the first REX file is read.
            RexSystem::useLibraryForTesting ([change]
            {
                auto b = std::make_unique<FakeBundle>();

                // Calling an empty std::function would throw, and the default argument is empty.
                if (change)
                    change (*b);

                return std::unique_ptr<rex::Bundle> (std::move (b));
            });
        }

        ~UsingLibrary()
        {
            // Dropping the library is what closes it if it was opened, so closes can be checked
            // only after this object has gone.
            RexSystem::useLibraryForTesting (nullptr);
        }
    };

    // Decodes the bytes through a format that lives only for this call, so the returned reader has
    // to work without it. The stream takes its own copy of the block, which lets callers pass a
    // temporary. A file that cannot be read gives null.
    std::unique_ptr<juce::AudioFormatReader> open (const juce::MemoryBlock& file)
    {
        RexAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (
                   format.createReaderFor (new juce::MemoryInputStream (file, true), true));
    }

    // The tempo is in thousandths of a bpm and a beat is 15360 pulses, so 120000 and 61440 mean
    // four beats of half a second: 2 s, or 88200 frames at 44100 Hz. sliceCount is left for
    // makeFile to fill in.
    rex::Info loopInfo (int channels, int rate, int tempo, int pulses)
    {
        rex::Info i;
        i.channels = channels;
        i.sampleRate = rate;
        i.tempo = tempo;
        i.lengthInPulses = pulses;
        i.timeSigNumerator = 3;
        i.timeSigDenominator = 4;
        i.bitDepth = 16;
        return i;
    }

    int countLinesContaining (const CapturingLogger& log, const juce::String& text)
    {
        int n = 0;

        for (auto& l : log.getLines())
            if (l.contains (text))
                ++n;

        return n;
    }
}

TEST (RexFileFormat, ALoopIsDecodedWithItsSlicesAtTheirBeatsAndItsMetadata)
{
    UsingLibrary library;
    CapturingLogger log;

    // Four beats at 120 bpm and 44100 Hz: 88200 frames; a beat is 22050 frames. The third
    // slice runs past the end and is cut; the fourth starts past the end and adds nothing.
    auto reader = open (makeFile (loopInfo (2, 44100, 120000, 61440),
                                  { { 0, 100 }, { 15360, 50 }, { 15360 * 4 - 15360 / 2, 20000 }, { 15360 * 5, 10 } }));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");

    EXPECT_EQ (reader->getFormatName(), "REX2 file");
    EXPECT_EQ (reader->lengthInSamples, 88200);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->metadataValues["rex numerator"], "3");
    EXPECT_EQ (reader->metadataValues["rex denominator"], "4");
    EXPECT_EQ (reader->metadataValues["rex tempo"].getDoubleValue(), 120.0);
    // The points are slice starts in frames: 3.5 beats x 22050 = 77175, and 5 x 22050 = 110250.
    // The last one is listed although it lies past the end and its slice adds no sound.
    EXPECT_EQ (reader->metadataValues["rex beat points"], "0;22050;77175;110250");

    juce::AudioSampleBuffer all (2, 88200);
    ASSERT_TRUE (reader->read (&all, 0, 88200, 0, true, true));

    struct Probe { int channel, frame; float expected; };
    // The probes sit on the edges: the last frame of a slice and the silent one after it, then the
    // loop's final frame. That one is 88199 - 77175 = 11024 frames into the third slice, so
    // channel 1 holds 3000 + 100 + 11024 = 14124.
    const Probe probes[] = { { 0, 0, 1000.0f }, { 0, 99, 1099.0f }, { 1, 99, 1199.0f }, { 0, 100, 0.0f },
                             { 0, 22050, 2000.0f }, { 1, 22099, 2149.0f }, { 0, 22100, 0.0f },
                             { 0, 77175, 3000.0f }, { 1, 88199, 3100.0f + (88199 - 77175) } };

    for (auto& p : probes)
        EXPECT_EQ (all.getSample (p.channel, p.frame), p.expected) << p.channel << " " << p.frame;

    // The reader is still alive here, so the loop must have been decoded in full and its handle
    // given back while the reader was being made.
    EXPECT_EQ (liveHandles, 0);
}

TEST (RexFileFormat, ALoopWithoutSlicesIsSilenceOfItsLengthWithoutBeatPoints)
{
    UsingLibrary library;
    auto reader = open (makeFile (loopInfo (1, 48000, 90000, 15360 * 3), {}));
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->lengthInSamples, 96000);   // three beats at 90 bpm: 2 s
    EXPECT_FALSE (reader->metadataValues.containsKey ("rex beat points"));

    juce::AudioSampleBuffer b (1, 96000);
    b.applyGain (0.0f);
    // One loud sample shows that the read writes the silence itself instead of leaving the buffer
    // as it was.
    b.setSample (0, 5, 1.0f);
    ASSERT_TRUE (reader->read (&b, 0, 96000, 0, true, false));
    EXPECT_EQ (b.getMagnitude (0, 0, 96000), 0.0f);
}

TEST (RexFileFormat, AMonoLoopFillsTheFirstDestinationAndLeavesTheSecondAlone)
{
    UsingLibrary library;
    // 32 pulses at 120 bpm and 48000 Hz: 50 frames.
    auto reader = open (makeFile (loopInfo (1, 48000, 120000, 32), { { 0, 50 } }));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 50);

    // The 7s mark what a read has not touched, which a 0 could not tell from a cleared sample.
    std::vector<int> first (40, 7), second (40, 7);
    int* dest[] = { first.data(), second.data() };

    // Ten frames from frame 45: five decoded frames, five past the end cleared.
    ASSERT_TRUE (reader->readSamples (dest, 2, 0, 45, 10));
    // The reader delivers floating point data through int pointers, so the bits are reinterpreted,
    // not converted. Frame 45 of the first slice is 1000 + 45.
    EXPECT_EQ (std::bit_cast<float> (first[0]), 1045.0f);
    EXPECT_EQ (std::bit_cast<float> (first[4]), 1049.0f);
    EXPECT_EQ (first[5], 0);
    EXPECT_EQ (first[10], 7);
    EXPECT_EQ (second[0], 0);    // cleared with the rest of the asked-for frames past the end
    // This is frame 49, still inside the loop, yet the channel the loop lacks reads 0. Clearing
    // thus reaches beyond the tail once a request crosses the end, while the read below, which
    // stays inside, leaves that channel alone.
    EXPECT_EQ (second[4], 0);

    std::vector<int> third (10, 7), fourth (10, 7);
    int* dest2[] = { third.data(), fourth.data() };
    ASSERT_TRUE (reader->readSamples (dest2, 2, 0, 0, 10));
    EXPECT_EQ (std::bit_cast<float> (third[3]), 1003.0f);
    EXPECT_EQ (fourth[3], 7);    // no such channel in the loop: left untouched
}

TEST (RexFileFormat, AMissingOrUnusableLibraryIsReportedOnceAndEveryFileFails)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeBundle&)> change;
        bool noLibrary;
    };

    const Case cases[] = {
        { "no library at all", {}, true },
        { "wrong major version", [] (FakeBundle& b) { b.version = 0x02000000; }, false },
        { "a function missing", [] (FakeBundle& b) { b.functions.erase ("REXStopPreview"); }, false },
        { "open refuses", [] (FakeBundle& b) { b.functions["REXLoadDLL"] = (void*) &fakeRefuse; }, false },
    };

    for (auto& c : cases)
    {
        opens = closes = 0;

        // The first case needs its own branch: its edit is empty, and the factory below calls the
        // edit without checking it.
        if (c.noLibrary)
            RexSystem::useLibraryForTesting (nullptr);
        else
            RexSystem::useLibraryForTesting ([change = c.change]
            {
                auto b = std::make_unique<FakeBundle>();
                change (*b);
                return std::unique_ptr<rex::Bundle> (std::move (b));
            });

        // A new logger for each case, so the counts below cover just that library's two attempts.
        CapturingLogger log;
        const auto file = makeFile (loopInfo (2, 44100, 120000, 61440), { { 0, 10 } });

        EXPECT_EQ (open (file), nullptr) << c.name;
        // The second attempt must fail as well but add no line: the failure is remembered, not
        // reported again for the next file.
        EXPECT_EQ (open (file), nullptr) << c.name;
        EXPECT_EQ (countLinesContaining (log, "*** ERROR: REX (Code 101): Unable to load the DLL"), 1) << c.name;
        EXPECT_EQ (log.getLines().size(), 1) << c.name;
        EXPECT_FALSE (RexSystem::getInstance().isLibraryLoaded()) << c.name;

        // The library is dropped before closes is checked, because dropping is the moment a close
        // would happen.
        RexSystem::useLibraryForTesting (nullptr);
        EXPECT_EQ (closes, 0) << c.name;   // a library that never opened is never closed
    }
}

TEST (RexFileFormat, ABadFileIsReportedWithTheLibrarysCodeAndNoReaderIsMade)
{
    UsingLibrary library;
    CapturingLogger log;

    struct Case { const char* name; juce::MemoryBlock file; const char* line; };
    auto badRate = loopInfo (2, 5, 120000, 61440);
    auto zeroTempo = loopInfo (2, 44100, 0, 61440);
    // 4000 beats at 0.001 bpm last 60000 s each, which at 192000 Hz makes about 4.6e13 frames, far
    // more than an int can count. The rate itself is within fakeSetRate's limits, so the length is
    // what fails.
    auto huge = loopInfo (2, 192000, 1, 61440 * 1000);
    // fakeCreate looks at sizes only and accepts the zero tempo, the absurd length and the
    // negative slice. Their code 106 therefore has to come from the engine's own checks, not from
    // the library.
    Case cases[] = {
        { "truncated", juce::MemoryBlock (10, true), "*** ERROR: REX (Code 106): File is corrupt" },
        { "bad rate", makeFile (badRate, {}), "*** ERROR: REX (Code 206): Invalid sample rate" },
        { "zero tempo", makeFile (zeroTempo, {}), "*** ERROR: REX (Code 106): File is corrupt" },
        { "absurd length", makeFile (huge, {}), "*** ERROR: REX (Code 106): File is corrupt" },
        { "slice of negative length", makeFile (loopInfo (2, 44100, 120000, 61440), { { 0, -5 } }),
          "*** ERROR: REX (Code 106): File is corrupt" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (open (c.file), nullptr) << c.name;
        EXPECT_TRUE (log.contains (c.line)) << c.name << ": " << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (liveHandles, 0) << c.name;   // the handle is always given back
    }

    // A stream that the caller keeps on failure is not deleted by the format.
    const juce::MemoryBlock keptData (10, true);   // the stream reads it where it is
    juce::MemoryInputStream kept (keptData, false);
    RexAudioFormat format;
    // Passing false leaves the stream with the caller. It lives on the stack here, so a format
    // that deleted it would corrupt memory; asking for its length afterwards shows that it is
    // still usable.
    EXPECT_EQ (format.createReaderFor (&kept, false), nullptr);
    EXPECT_EQ (kept.getTotalLength(), 10);
}

TEST (RexFileFormat, TheLibraryIsOpenedOnceAndClosedWhenTheSystemGoes)
{
    {
        UsingLibrary library;
        EXPECT_EQ (opens, 0);   // nothing is loaded before a REX file is read

        // Each reader is destroyed at the end of its statement, and the library must stay loaded
        // between them: three files, one open, no close.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE (open (makeFile (loopInfo (2, 44100, 120000, 15360), { { 0, 10 } })), nullptr);

        EXPECT_EQ (opens, 1);
        EXPECT_EQ (closes, 0);
    }

    // Checked outside the block because the destructor of UsingLibrary does the dropping.
    EXPECT_EQ (closes, 1);
}

TEST (RexFileFormat, TheFormatManagerReadsARexFileThroughItsChecks)
{
    UsingLibrary library;
    juce::TemporaryFile temp (".rx2");
    // The size is written out by hand for one slice and must follow the slice list, or fakeCreate
    // refuses the file. The temporary block lives until the whole expression has been evaluated,
    // so its data pointer stays valid for the write.
    ASSERT_TRUE (temp.getFile().replaceWithData (makeFile (loopInfo (2, 44100, 120000, 61440), { { 15360, 4 } }).getData(),
                                                 sizeof (rex::Info) + sizeof (rex::SliceInfo)));

    juce::AudioFormat* used = nullptr;
    auto reader = AudioFileFormatManager::getInstance()->createReaderFor (temp.getFile(), &used);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (used, nullptr);
    EXPECT_EQ (used->getFormatName(), "REX2 file");
    EXPECT_EQ (reader->lengthInSamples, 88200);

    juce::AudioSampleBuffer b (2, 4);
    ASSERT_TRUE (reader->read (&b, 0, 4, 22050, true, true));
    // The read starts at frame 22050, one beat in, where the slice begins: 1000 + 100 + 3 = 1103.
    EXPECT_EQ (b.getSample (1, 3), 1103.0f);   // the only slice, channel 1, its fourth frame

    RexAudioFormat format;
    EXPECT_EQ (format.createWriterFor (new juce::MemoryOutputStream(), 44100.0, 2, 16, {}, 0), nullptr);
}

TEST (RexFileFormat, ErrorTextsAndTheLibrarySearch)
{
    struct Case { juce::int32 code; const char* text; };
    // Codes without a text of their own, such as 1, 110 just past the last of its group, and
    // negative ones, give "Undefined" rather than an empty string.
    const Case cases[] = { { 2, "Operation aborted by user" }, { 101, "Unable to load the DLL" },
                           { 109, "OS version is not supported" }, { 200, "DLL not loaded" },
                           { 210, "Invalid tempo" }, { 1, "Undefined" }, { 110, "Undefined" }, { -3, "Undefined" } };

    for (auto& c : cases)
        EXPECT_EQ (rex::getErrorText (c.code), c.text) << c.code;

    CapturingLogger log;
    EXPECT_TRUE (rex::checkRexError (1));
    EXPECT_FALSE (rex::checkRexError (7));
    // Comparing the whole list also shows that code 1, which means success, logged nothing. An
    // unknown code still appears with its number.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "*** ERROR: REX (Code 7): Undefined" }));

    // Even with a bundle in the user's own folder, nothing is offered for loading.
    juce::File bundle ("/nonexistent/left/alone");
    // A false result must leave the argument as it was, which the path check after it confirms.
    EXPECT_FALSE (findRexSharedLibrary (bundle));
    EXPECT_EQ (bundle.getFullPathName(), "/nonexistent/left/alone");
}
