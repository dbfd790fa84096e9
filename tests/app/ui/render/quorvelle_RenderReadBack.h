// Reading a rendered file back: another program's report of it, and its length,
// channels and peak level as the audio formats read it.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quorvelle_app_test
{
    /** Runs a program to its end and gives what it printed (empty when it did not start). */
    inline juce::String runProgram (const juce::StringArray& arguments)
    {
        juce::ChildProcess p;

        if (! p.start (arguments))
            return {};

        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (10000);
        return out;
    }

    /** ffprobe's codec name, channel count and duration of the file's first stream. */
    inline juce::String probeStream (const juce::File& f)
    {
        return runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,duration",
                             "-of", "default=noprint_wrappers=1", f.getFullPathName() });
    }

    struct RenderedAudio { double seconds = 0; int channels = 0; float peaks[2] {}; };

    /** The file's length in seconds, its channels and the peak of its first two channels. */
    inline RenderedAudio readRenderedAudio (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));

        if (reader == nullptr)
            return {};

        RenderedAudio r;
        r.seconds = (double) reader->lengthInSamples / reader->sampleRate;
        r.channels = (int) reader->numChannels;
        juce::Range<float> ranges[2];
        const int n = std::min (2, r.channels);
        reader->readMaxLevels (0, reader->lengthInSamples, ranges, n);

        for (int c = 0; c < n; ++c)
            r.peaks[c] = std::max (ranges[c].getEnd(), -ranges[c].getStart());

        return r;
    }
}
