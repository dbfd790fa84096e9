// Reading a rendered file back: another program's report of it, and its length,
// channels and peak level as the audio formats read it.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>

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

    /** Renders every track of the edit over the time to a 32-bit WAV file at the rate and
        reads the file back; an empty buffer, with the reason in error, when either fails.
    */
    inline juce::AudioBuffer<float> renderEditToBuffer (quorvelle_engine::Edit& edit, const juce::File& dest,
                                                        juce::Range<double> time, double sampleRate, juce::String& error)
    {
        using namespace quorvelle_engine;
        Renderer::Parameters p (edit);
        p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
        p.destFile = dest;
        p.time = time;
        p.sampleRate = sampleRate;
        p.bitDepth = 32;
        p.blockSize = 512;
        p.tracksToRender.setRange (0, edit.getTotalNumTracks(), true);
        bool completed = false;
        Renderer::render ("Rendering", p, &error, &completed);

        if (! completed)
            return {};

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dest));

        if (reader == nullptr)
        {
            error = "the render cannot be read back";
            return {};
        }

        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
        return b;
    }
}
