// Reading MP3 files: a file that the "lame" encoder writes is decoded by the engine's
// format manager into the signal that was encoded.
#include "../../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;

namespace
{
    constexpr double mp3Rate = 44100.0;
    constexpr double frequency = 441.0;   // 100 samples a cycle
    constexpr float mp3Level = 0.5f;

    juce::File writeSineWav (const juce::File& file, int numFrames)
    {
        juce::AudioBuffer<float> b (1, numFrames);

        for (int i = 0; i < numFrames; ++i)
            b.setSample (0, i, mp3Level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / mp3Rate));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), mp3Rate, 1, 16, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, numFrames));
        }

        return file;
    }

    /** Runs the encoder with an argument list (no shell) and waits for it. */
    bool encodeWithLame (const juce::File& wav, const juce::File& mp3)
    {
        juce::ChildProcess lame;

        if (! lame.start (juce::StringArray { "lame", "--quiet", "-b", "128", wav.getFullPathName(), mp3.getFullPathName() },
                          juce::ChildProcess::wantStdErr))
            return false;

        return lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.existsAsFile();
    }
}

TEST (Mp3Reading, AFileThatLameWritesIsDecodedToTheEncodedSignal)
{
    quorvelle_test::ScopedTempFolder temp;
    const int numFrames = (int) mp3Rate * 2;
    auto wav = writeSineWav (temp.folder.getChildFile ("sine.wav"), numFrames);
    auto mp3 = temp.folder.getChildFile ("sine.mp3");
    ASSERT_TRUE (encodeWithLame (wav, mp3)) << "the lame encoder is part of the build's packages";

    auto* m = AudioFileFormatManager::getInstance();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->findFormatForFile (mp3), m->formatMp3.get());

    juce::AudioFormat* used = nullptr;
    auto reader = m->createReaderFor (mp3, &used);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (used, nullptr);
    EXPECT_EQ (used->getFormatName(), "MP3 file");
    EXPECT_EQ (reader->sampleRate, mp3Rate);
    EXPECT_EQ (reader->numChannels, 1u);

    // The decoder adds the encoder's padding: at least the whole signal, and less than a
    // few frames of 1152 samples more.
    EXPECT_GE (reader->lengthInSamples, numFrames);
    EXPECT_LT (reader->lengthInSamples, numFrames + 4 * 1152);

    juce::AudioBuffer<float> decoded (1, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, false));

    // Away from both ends: the sine's level (RMS level / sqrt 2) and its frequency (one
    // upward zero crossing per 100 samples).
    const int start = 8192, end = numFrames - 8192;
    const float rms = decoded.getRMSLevel (0, start, end - start);
    EXPECT_NEAR (rms, mp3Level / std::sqrt (2.0f), 0.02f);

    int crossings = 0;

    for (int i = start + 1; i < end; ++i)
        if (decoded.getSample (0, i - 1) < 0.0f && decoded.getSample (0, i) >= 0.0f)
            ++crossings;

    EXPECT_NEAR (crossings, (end - start) / 100.0, 2.0);
}

TEST (Mp3Reading, ATextFileNamedMp3GivesNoReader)
{
    quorvelle_test::ScopedTempFolder temp;
    auto fake = temp.folder.getChildFile ("not.mp3");
    ASSERT_TRUE (fake.replaceWithText ("this is not an mp3 file at all, only some text"));

    auto* m = AudioFileFormatManager::getInstance();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->createReaderFor (fake), nullptr);
}
