// Audio files written and read back by the tests of the audio file operations and their
// dialogue: the samples a test chooses, in a WAV or FLAC file of its format.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quorvelle_app_test
{

/** The sample of a channel at a frame. */
using SampleFill = std::function<float (int channel, int frame)>;

/** Writes (in place of any file there) a WAV file, or a FLAC file when asked, of that many
    channels and frames at the rate and bit depth, each sample given by the fill. The file.
*/
inline juce::File writeAudio (const juce::File& f, int channels, int frames, double rate, int bits, const SampleFill& fill,
                              bool asFlac = false)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, fill (c, i));

    std::unique_ptr<juce::AudioFormat> format;

    if (asFlac) format = std::make_unique<juce::FlacAudioFormat>();
    else        format = std::make_unique<juce::WavAudioFormat>();

    f.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (new juce::FileOutputStream (f), rate,
                                                                         (unsigned int) channels, bits, {}, 0));
    EXPECT_NE (w, nullptr);

    if (w != nullptr)
        w->writeFromAudioSampleBuffer (b, 0, frames);

    return f;
}

/** What an audio file holds, as readAudio reads it. */
struct ReadAudio
{
    juce::AudioBuffer<float> samples;
    double rate = 0;
    int bits = 0;
};

/** The samples, rate and bit depth of a file of the basic formats; nothing when it cannot be read. */
inline ReadAudio readAudio (const juce::File& f)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));

    if (r == nullptr)
        return {};

    ReadAudio a;
    a.rate = r->sampleRate;
    a.bits = (int) r->bitsPerSample;
    a.samples.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&a.samples, 0, a.samples.getNumSamples(), 0, true, true);
    return a;
}

} // namespace quorvelle_app_test
