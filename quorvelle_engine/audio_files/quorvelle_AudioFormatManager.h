#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The engine's one registry of audio file formats.

    It owns one instance of every format the engine knows and arranges them in the lists
    its users need; the order of a list decides which format wins when several could read
    a file. The process-wide instance is created on first use and deleted at shutdown;
    it is never created again after that.

    This build has no system decoder format and no MP3 decoder: those slots stay null and
    are left out of the lists, the other formats keep their order.
    The LAME encoder slot stays null until the encoder is installed.
*/
class AudioFileFormatManager  : public juce::DeletedAtShutdown
{
public:
    /** The registry, made on the first call; null while it is being made (re-entry) and
        after it was deleted at shutdown.
    */
    static AudioFileFormatManager* getInstance();

    ~AudioFileFormatManager() override;

    /** WAV (the default), AIFF, float, Ogg-Vorbis, FLAC (a CheckedFlacAudioFormat), REX2. */
    juce::AudioFormatManager readableFormats;

    /** WAV (the default), AIFF, float: the formats the audio file cache maps into memory. */
    juce::AudioFormatManager mappableFormats;

    /** The single members below that can read, in the order of readableFormats. */
    juce::Array<juce::AudioFormat*> formatList;

    /** WAV, AIFF, Ogg-Vorbis, FLAC, then the LAME encoder once it is installed. */
    juce::Array<juce::AudioFormat*> outputFormats;

    std::unique_ptr<juce::AudioFormat> formatWav, formatAiff, formatFloat, formatCoreAudio, formatMp3,
                                       formatOgg, formatFlac, formatLame, formatRex;

    /** The first format of formatList that says it can handle the file, or null. */
    juce::AudioFormat* findFormatForFile (const juce::File&) const;

    /** The first format of readableFormats that says it can handle the file, or null. */
    juce::AudioFormat* findReadableFormatForFile (const juce::File&) const;

    /** A reader from the first format of readableFormats that handles the file and
        reads it, or null; formatUsed (when given) is set to that format. Every reader has
        passed AudioFileChecks; a file that a format knew but that failed them is logged
        as an error.
    */
    std::unique_ptr<juce::AudioFormatReader> createReaderFor (const juce::File&,
                                                              juce::AudioFormat** formatUsed = nullptr) const;

    /** The first format of formatList with exactly this name, else formatWav. */
    juce::AudioFormat* findFormatWithName (const juce::String&) const;

    /** Whether the format (compared by pointer) is one of outputFormats. */
    bool isOutputFormat (const juce::AudioFormat*) const;

    /** Whether one of the mappable formats can handle the file. */
    bool isMappableFile (const juce::File&) const;

private:
    AudioFileFormatManager();

    JUCE_DECLARE_NON_COPYABLE (AudioFileFormatManager)
};

} // namespace quorvelle_engine
