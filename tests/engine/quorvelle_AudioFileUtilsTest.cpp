// Whole-file operations: copying a time range into a new file and patching the BWAV time
// reference in place.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>

using namespace quorvelle_engine;

namespace
{
    // Each test gets a fresh fixture with its own folder. At 1000 Hz a time in seconds times 1000
    // is a frame number, and since sample i holds i / 32768, a value read back tells which source
    // frame it came from. This holds for up to 32768 frames, the positive range of 16 bits.
    class AudioFileSectionTest  : public quorvelle_test::EngineTest
    {
    protected:
        /** A mono 16-bit file of 1000 Hz whose sample i holds i / 32768. */
        juce::File writeRamp (const juce::String& name, int frames, const juce::StringPairArray& metadata = {})
        {
            auto file = temp.folder.getChildFile (name);
            juce::AudioBuffer<float> b (1, frames);

            for (int i = 0; i < frames; ++i)
                b.setSample (0, i, (float) i / 32768.0f);

            juce::WavAudioFormat wav;
            // The writer takes over the stream and deletes it. Its destructor completes the file
            // when this method returns, so callers can read the file straight away.
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 1000.0, 1, 16, metadata, 0));
            EXPECT_NE (w, nullptr);
            w->writeFromAudioSampleBuffer (b, 0, frames);
            return file;
        }

        static std::vector<int> readSteps (const juce::File& f)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));

            if (r == nullptr)
                return {};

            juce::AudioBuffer<float> b (1, (int) r->lengthInSamples);
            r->read (&b, 0, (int) r->lengthInSamples, 0, true, false);
            std::vector<int> steps;

            // Scaling by 32768 undoes the ramp's division, and rounding gives back whole steps:
            // 250 / 32768 is read as 250.
            for (int i = 0; i < b.getNumSamples(); ++i)
                steps.push_back (juce::roundToInt (b.getSample (0, i) * 32768.0f));

            return steps;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (AudioFileSectionTest, CopyingASectionWritesThoseSamplesOnly)
{
    const auto source = writeRamp ("source.wav", 1000);
    const auto dest = temp.folder.getChildFile ("part.wav");

    // The range is half open: 0.25 s to 0.5 s takes frames 250 to 499, so 250 frames are written
    // and frame 500 is left out.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, dest, { 0.25, 0.5 }), 250);
    const auto steps = readSteps (dest);
    ASSERT_EQ (steps.size(), 250u);
    EXPECT_EQ (steps.front(), 250);
    EXPECT_EQ (steps.back(), 499);

    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, temp.folder.getChildFile ("none.wav"), { 0.3, 0.3 }), -1);
    EXPECT_FALSE (temp.folder.getChildFile ("none.wav").exists()) << "an empty range opens nothing";
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (temp.folder.getChildFile ("missing.wav"), dest, { 0.0, 1.0 }), -1);
}

TEST_F (AudioFileSectionTest, CopyingAWholeFileToTheSameKindCopiesItsBytes)
{
    const auto source = writeRamp ("source.wav", 1000);
    const auto dest = temp.folder.getChildFile ("copy.wav");

    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, dest, { 0.0, 2.0 }), 2000)
        << "the range's length, although the file is shorter";
    // Comparing the files byte for byte covers the header as well as the samples.
    EXPECT_TRUE (dest.hasIdenticalContentTo (source));
}

TEST_F (AudioFileSectionTest, TheTimeReferenceIsPatchedInPlaceWhenTheFileHasABextChunk)
{
    juce::StringPairArray meta;
    // Metadata with BWAV keys makes the writer add a bext chunk; the plain file is given none and
    // so lacks it.
    meta.set (juce::WavAudioFormat::bwavTimeReference, "0");
    meta.set (juce::WavAudioFormat::bwavOriginator, "test");
    const auto withBext = writeRamp ("bext.wav", 100, meta);
    const auto plain = writeRamp ("plain.wav", 100);
    juce::MemoryBlock before;
    plain.loadFileAsData (before);

    // The chunk stores the reference as two 32-bit halves, here 5 in the low one and 1 in the high
    // one. If only the low half were patched, 5 would be read back.
    AudioFileUtils::setBWAVTimeReference (withBext, ((juce::int64) 1 << 32) + 5);
    AudioFileUtils::setBWAVTimeReference (plain, 12345);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (withBext.createInputStream().release(), true));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->metadataValues[juce::WavAudioFormat::bwavTimeReference], juce::String (((juce::int64) 1 << 32) + 5));
    // The frame count must survive the patch.
    EXPECT_EQ (readSteps (withBext).size(), 100u);

    juce::MemoryBlock after;
    plain.loadFileAsData (after);
    EXPECT_EQ (before, after) << "a file without the chunk stays as it was";
}
