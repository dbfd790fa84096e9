#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The checks that every audio file reader of the engine passes before anyone uses it.

    JUCE's readers believe the headers they parse. A header that lies about its channel
    count or bit depth gives a reader that divides by a frame size of 0 or reads outside
    its buffers; a marker table that claims more entries than its chunk holds keeps the
    AIFF reader busy for minutes; a later link of an Ogg file with fewer channels than the
    first makes the Ogg reader read past the decoder's channel list. So every path that
    creates or maps a reader (the format manager, the reader cache's maps, file
    information, the float format, a custom click sound) goes through createReader or
    createMappedReader here: the file's own layout is checked before a framework reader
    parses it, and what the reader reports is checked against the file afterwards. The
    file is only ever read.
*/
class AudioFileChecks
{
public:
    /** More channels than any file the engine reads or writes could sensibly have. */
    static constexpr int maxChannels = 64;
    static constexpr int maxBitsPerSample = 64;

    /** Why the reader's description cannot be used, or an empty string when it can:
        bits per sample outside 1..64 (for the raw sample formats, WAV and AIFF: not 8,
        16, 24 or 32), a channel count outside 1..maxChannels, a sample rate that is not
        a finite number of at least 1 Hz, a negative length, or a FLAC stream whose first
        frame is not what its header describes.
    */
    static juce::String findReaderProblem (const juce::AudioFormatReader&);

    /** The same for a mapped reader, together with its frame layout: a frame size of 0,
        too small for its channels (for WAV and AIFF: other than its channels' samples
        side by side), or data that starts outside the file.
    */
    static juce::String findMappedReaderProblem (const juce::MemoryMappedAudioFormatReader&);

    /** Why the stream's bytes cannot be handed to the format's reader, or an empty string
        when they can. For WAV and AIFF the chunks are walked: every chunk that the
        framework's reader copies into memory must lie inside the stream, and the marker
        and comment tables of an AIFF file must hold the entries they claim. An AIFF
        file's description must be whole and readable (its rate, its compression), and
        come before its sound data, which must be there when frames are described: the
        framework's reader otherwise uses fields it never set. For Ogg
        (and WAV files that hold Vorbis data, which JUCE's WAV format hands to its Ogg
        reader) every link of the stream must have the first link's channels and rate.
        Other formats have nothing to check here. The stream is left at its start.
    */
    static juce::String findLayoutProblem (const juce::AudioFormat&, juce::InputStream&);

    /** The same, also setting the byte order of the samples of an AIFF file (little-endian
        for "sowt" data); left as it is for other formats and for a file with problems.
    */
    static juce::String findLayoutProblem (const juce::AudioFormat&, juce::InputStream&, bool& littleEndianSamples);

    /** The format's reader of the file when the file and the reader pass every check
        above, else null. When the format knew the file but a check failed, problem
        (when given) is set to the reason; it stays empty when the format simply does not
        read the file. A WAV or AIFF reader's length is bounded by the whole frames that
        the file's bytes after the start of its sound data hold; framesClaimed (when
        given) receives the length its header claimed, so that a caller can tell a file
        whose header claims more than it holds.
    */
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat&, const juce::File&,
                                                                  juce::String* problem = nullptr,
                                                                  juce::int64* framesClaimed = nullptr);

    /** The same for a stream, which the reader owns (and which is deleted when there is none). */
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat&, std::unique_ptr<juce::InputStream>,
                                                                  juce::String* problem = nullptr,
                                                                  juce::int64* framesClaimed = nullptr);

    /** The format's memory-mapped reader of the file under the same checks (nothing is
        mapped yet); null for formats that cannot map. WAV and AIFF files get a reader of
        the engine's own over the layout the framework found, which reads samples at any
        byte offset of the map and whose length is bounded by the file's bytes as above.
    */
    static std::unique_ptr<juce::MemoryMappedAudioFormatReader> createMappedReader (juce::AudioFormat&, const juce::File&,
                                                                                    juce::String* problem = nullptr);

    /** Logs "*** ERROR: " with the file's path and the problem. */
    static void logProblem (const juce::File&, const juce::String& problem);
};

} // namespace quorvelle_engine
