// Opening a movie's streams over FFmpeg's libavformat and libavcodec.

#include "MovieStreams.h"

// Opens a movie in steps that each need the one before: the container, its stream information, the
// best stream, then a decoder set up from that stream's parameters. The first step that fails ends
// the work with a text for the user, while an empty string means that the decoder is open.
extern "C"
{
#include <libavutil/log.h>
}

juce::String movie_streams::describeError (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return juce::String (text);
}

juce::String movie_streams::openBestStream (const juce::File& f, AVMediaType type, const Words& words, int numThreads,
                                            AVFormatContext*& format, AVCodecContext*& codec, int& streamIndex)
{
    av_log_set_level (AV_LOG_QUIET);

    if (! f.existsAsFile())
        return TRANS("The file does not exist");

    // Pass format in as null, or FFmpeg takes it for a context the caller allocated.
    if (const int r = avformat_open_input (&format, f.getFullPathName().toRawUTF8(), nullptr, nullptr); r < 0)
        return TRANS("The file could not be read as a movie") + " (" + describeError (r) + ")";

    if (const int r = avformat_find_stream_info (format, nullptr); r < 0)
        return TRANS("The file could not be read as a movie") + " (" + describeError (r) + ")";

    streamIndex = av_find_best_stream (format, type, -1, -1, nullptr, 0);

    if (streamIndex < 0)
        return words.noStream;

    auto* parameters = format->streams[streamIndex]->codecpar;
    const auto* decoderType = avcodec_find_decoder (parameters->codec_id);

    if (decoderType == nullptr)
    {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string (tag, parameters->codec_tag);
        return words.unknownFormat + " (" + juce::String (tag) + ")";
    }

    // The pointer is simply overwritten, so codec must not still own an earlier context.
    codec = avcodec_alloc_context3 (decoderType);

    if (codec == nullptr || avcodec_parameters_to_context (codec, parameters) < 0)
        return words.noDecoder;

    // FFmpeg sets up its threads while the codec opens, so the count has to be there before
    // avcodec_open2.
    codec->thread_count = numThreads;

    if (const int r = avcodec_open2 (codec, decoderType, nullptr); r < 0)
        return words.noDecoder + " (" + describeError (r) + ")";

    return {};
}
