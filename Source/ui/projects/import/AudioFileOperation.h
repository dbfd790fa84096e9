// The destructive operations on a project item's audio file (make mono, trim silence,
// change sample rate or bit depth, normalise, reverse) as a background job that writes
// a temporary file beside the source and puts it in the source's place only at the end.
#pragma once

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace AudioFileOperation
{
    /** The English names of the operations; the job compares the translated ones. */
    static constexpr const char* makeMono = "Make mono";
    static constexpr const char* trimSilence = "Trim silence";
    static constexpr const char* changeSampleRate = "Change sample rate";
    static constexpr const char* changeBitDepth = "Change bit depth";
    static constexpr const char* normalise = "Normalise";
    static constexpr const char* reverse = "Reverse";

    /** What the operation dialogue chose. */
    struct Options
    {
        /** The translated name of the operation. */
        juce::String operation;
        /** Make mono: 0 the average of the first two channels, 1 the left, 2 the right. */
        int method = 0;
        /** Trim silence: the level below which samples count as silence. */
        float thresholdDb = -60.0f;
        /** Trim silence: whether the silence before the first sound and after the last
            is cut (both off: the file is copied whole).
        */
        bool trimStart = true, trimEnd = true;
        /** Change bit depth and change sample rate: the chosen texts ("16", "44100", ...). */
        juce::String bitDepth, sampleRate;
        /** Normalise: the level the peak is brought to. */
        float peakLevelDb = 0.0f;
        /** The file to change, and the item that takes a new file when the source's
            format cannot be rewritten in place (FLAC, MP3).
        */
        juce::File sourceFile;
        quorvelle_engine::ProjectItem::Ptr item;
    };

    /** Encodes every sample of the reader as Ogg-Vorbis at the quality option index and
        appends the stream to the destination. False when there is no reader, the
        encoder could not be made or the encoded data could not be read back.
    */
    bool writeReaderAsOggVorbis (juce::AudioFormatReader*, juce::OutputStream& destination, int qualityIndex,
                                 const juce::StringPairArray& metadata);

    //==============================================================================
    /** The job that carries out one operation, run under the progress display. Cancel
        (or any failure) leaves the source as it was and no temporary file behind.
    */
    class AudioOpTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit AudioOpTask (const Options&);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }
        bool canCancel() override                   { return true; }

        /** The error of the last run: empty on success, "cancelled" when stopped. */
        juce::String getError() const               { return error; }

        /** The file that holds the result: the source, or for FLAC and MP3 sources the
            new file beside it that the item now names.
        */
        juce::File getResultFile() const            { return resultFile; }

    private:
        const Options options;
        quorvelle_engine::AudioFile sourceFile, tempFile;
        juce::AudioFormat* outputFormat = nullptr;
        bool sourceIsFloat = false;
        std::atomic<float> progress { 0.0f };
        juce::String error;
        juce::File resultFile;

        struct Block;
        juce::String performOp (const juce::String& name);
        juce::String monoise (juce::AudioFormatReader&);
        juce::String trim (juce::AudioFormatReader&);
        juce::String changeRate (juce::AudioFormatReader&);
        juce::String changeBits (juce::AudioFormatReader&);
        juce::String normaliseFile (juce::AudioFormatReader&);
        juce::String reverseFile();
        void putResultInPlace();
        void setProgress (double done, double total, double base = 0.0, double scale = 1.0);

        /** Reads the range block by block (the progress running from base to base + scale)
            and hands the sample count of each block to the function, which returns false
            when its write failed. An error text: "cancelled" when stopped.
        */
        template <typename Fn>
        juce::String forEachBlock (juce::AudioFormatReader&, Block&, juce::int64 start, juce::int64 end,
                                   double base, double scale, Fn&& processBlock);
        int bitsFor (int wanted) const;

        JUCE_DECLARE_NON_COPYABLE (AudioOpTask)
    };
}
