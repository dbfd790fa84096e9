// What the movie's picture and sound decoders share: opening a file's best stream of one
// kind with a decoder for it, and FFmpeg's words for its errors.
#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace movie_streams
{
    /** FFmpeg's description of one of its error codes. */
    juce::String describeError (int code);

    /** How a failure to open one kind of stream is told to the user. */
    struct Words
    {
        juce::String noStream;        // the file holds no stream of the kind
        juce::String unknownFormat;   // no decoder here for the stream's format
        juce::String noDecoder;       // the decoder could not be set up
    };

    /** Opens the file (FFmpeg told to keep quiet: the callers report what matters), finds
        its best stream of the kind and opens a decoder for it with that many threads.
        Empty when it worked, else why not; the caller frees what was made either way.
    */
    juce::String openBestStream (const juce::File&, AVMediaType, const Words&, int numThreads,
                                 AVFormatContext*& format, AVCodecContext*& codec, int& streamIndex);
}
