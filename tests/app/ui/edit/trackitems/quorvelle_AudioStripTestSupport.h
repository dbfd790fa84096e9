#pragma once

// WAV files of known content for the audio strip tests: a sine of 441 Hz of a given peak
// per channel, or any function of the frame.

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <vector>

namespace quorvelle_app_test
{
    constexpr double audioStripTestRate = 44100.0;

    /** A 16-bit WAV file at 44.1 kHz of the channel count and length, each sample the
        function's value.
    */
    inline juce::File writeWave (const juce::File& f, int channels, double seconds,
                                 const std::function<float (int channel, int frame)>& value)
    {
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (f), audioStripTestRate,
                                                                              (unsigned int) channels, 16, {}, 0));

        if (writer == nullptr)
            return {};

        const int frames = (int) (seconds * audioStripTestRate);
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, value (c, i));

        return writer->writeFromAudioSampleBuffer (buffer, 0, frames) ? f : juce::File();
    }

    /** The sine of 441 Hz at frame i. */
    inline float sine441 (int i)
    {
        return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / audioStripTestRate);
    }

    /** A sine of 441 Hz of the given peak on each channel. */
    inline juce::File writeSine (const juce::File& f, std::vector<float> peaks, double seconds)
    {
        return writeWave (f, (int) peaks.size(), seconds, [&] (int c, int i) { return peaks[(size_t) c] * sine441 (i); });
    }
}
