// The movie's sound over FFmpeg's libavformat, libavcodec and libswresample.

#include "MovieSound.h"
#include "MovieStreams.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace
{
    /** The callback plays a run once this many frames of it are decoded (or its sound ends). */
    constexpr int framesBeforePlaying = 4096;

    /** A piece of sound whose time lies further than this from where the last one ended
        starts a new count of time (a gap or a jump in a damaged file).
    */
    constexpr double timeJumpLimit = 0.1;
}

//==============================================================================
/** The open file, its sound decoder and the converter to the output's rate: once opened,
    only the decoding thread uses it (open and close stop that thread first).
*/
struct MovieSound::Decoder
{
    ~Decoder()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&converter);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    /** Empty when the file's sound can be decoded, else why not. */
    juce::String open (const juce::File& f)
    {
        const auto reason = movie_streams::openBestStream (f, AVMEDIA_TYPE_AUDIO,
                                                           { TRANS("The movie has no sound"),
                                                             TRANS("The movie's sound is in a format that cannot be decoded here"),
                                                             TRANS("The movie's sound decoder could not be set up") },
                                                           1, format, codec, streamIndex);

        if (reason.isNotEmpty())
            return reason;

        auto* stream = format->streams[streamIndex];

        if (codec->sample_rate <= 0)
            return TRANS("The movie's sound has no sample rate");

        timeBase = av_q2d (stream->time_base);
        startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet != nullptr && frame != nullptr ? juce::String() : TRANS("Out of memory");
    }

    /** Sets the converter up for two channels of floats at the rate; false when it can't be. */
    bool configure (double rate)
    {
        swr_free (&converter);
        convertedRate = 0.0;

        AVChannelLayout in {}, out {};
        av_channel_layout_default (&out, 2);

        if (codec->ch_layout.nb_channels > 0 && codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy (&in, &codec->ch_layout);
        else
            av_channel_layout_default (&in, std::max (1, codec->ch_layout.nb_channels));

        const int r = swr_alloc_set_opts2 (&converter, &out, AV_SAMPLE_FMT_FLTP, juce::roundToInt (rate),
                                           &in, codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit (&in);
        av_channel_layout_uninit (&out);

        if (r < 0 || swr_init (converter) < 0)
        {
            swr_free (&converter);
            return false;
        }

        convertedRate = rate;
        return true;
    }

    /** Puts the decoder before the time (the next pieces start at or before it). */
    void seek (double t)
    {
        const auto ts = startPts + (int64_t) std::floor (std::max (0.0, t) / timeBase);

        // A file that can't be sought to the time is read from its start: the pieces
        // before the time are passed over.
        if (av_seek_frame (format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame (format, streamIndex, startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);

        avcodec_flush_buffers (codec);
        draining = false;
        nextTime = -1.0;

        // What the converter held belongs to the old place.
        configure (convertedRate);
    }

    /** The next piece of sound at the output's rate, and the movie time it starts at;
        false at the end of the sound.
    */
    bool decodeNext (juce::AudioBuffer<float>& piece, double& pieceTime)
    {
        if (converter == nullptr)
            return false;

        for (int failures = 0; failures < 64;)
        {
            const int r = avcodec_receive_frame (codec, frame);

            if (r == 0)
            {
                auto ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                const double frameTime = ts == AV_NOPTS_VALUE ? std::max (0.0, nextTime) : (double) (ts - startPts) * timeBase;

                const int room = swr_get_out_samples (converter, frame->nb_samples);
                piece.setSize (2, std::max (1, room), false, false, true);
                uint8_t* planes[2] = { reinterpret_cast<uint8_t*> (piece.getWritePointer (0)),
                                       reinterpret_cast<uint8_t*> (piece.getWritePointer (1)) };
                const int n = swr_convert (converter, planes, room, const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
                av_frame_unref (frame);

                if (n <= 0)
                {
                    ++failures;
                    continue;
                }

                if (nextTime < 0.0 || std::abs (frameTime - nextTime) > timeJumpLimit)
                    nextTime = frameTime;

                piece.setSize (2, n, true, false, true);
                pieceTime = nextTime;
                nextTime += n / convertedRate;
                return true;
            }

            if (r == AVERROR_EOF || (draining && r == AVERROR (EAGAIN)))
                return false;

            if (r != AVERROR (EAGAIN))
            {
                ++failures;   // a damaged piece: the next one may decode
                continue;
            }

            if (av_read_frame (format, packet) < 0)
            {
                avcodec_send_packet (codec, nullptr);
                draining = true;
                continue;
            }

            if (packet->stream_index == streamIndex && avcodec_send_packet (codec, packet) < 0)
                ++failures;

            av_packet_unref (packet);
        }

        return false;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    double timeBase = 0.0, convertedRate = 0.0, nextTime = -1.0;
    int64_t startPts = 0;
    bool draining = false;
};

//==============================================================================
MovieSound::MovieSound (std::function<double()> movieTime)
    : juce::Thread ("Movie sound"), getMovieTime (std::move (movieTime))
{
}

MovieSound::~MovieSound()
{
    close();
}

bool MovieSound::open (const juce::File& f)
{
    close();

    auto d = std::make_unique<Decoder>();
    const auto reason = d->open (f);

    {
        const juce::ScopedLock sl (errorLock);
        error = reason;
    }

    if (reason.isNotEmpty())
        return false;

    decoder = std::move (d);
    opened = true;
    ++runAsked;
    startThread();
    return true;
}

void MovieSound::close()
{
    stopThread (5000);
    opened = false;
    playing = false;
    decoder.reset();
    runReady = -1;
}

juce::String MovieSound::getError() const
{
    const juce::ScopedLock sl (errorLock);
    return error;
}

void MovieSound::start()
{
    ++runAsked;   // before playing, so that the callback never plays an old run
    playing = true;
    notify();
}

void MovieSound::stop()
{
    playing = false;
}

void MovieSound::restartFromMovieTime()
{
    if (playing.load())
    {
        ++runAsked;
        notify();
    }
}

void MovieSound::setVolume (float newVolume) noexcept
{
    volume = juce::jlimit (0.0f, 1.0f, newVolume);
}

void MovieSound::prepare (double sampleRate, int outputLatencySamples)
{
    outputLatency = std::max (0, outputLatencySamples);
    outputRate = sampleRate;
    ++runAsked;
    notify();
}

bool MovieSound::waitUntilReady (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (runReady.load() != runAsked.load())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

//==============================================================================
void MovieSound::render (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    if (numOutputs <= 0 || outputs[0] == nullptr || ! playing.load())
    {
        lastGain = 0.0f;
        return;
    }

    const juce::SpinLock::ScopedTryLockType sl (ringResetLock);

    if (! sl.isLocked() || runReady.load() != runAsked.load())
        return;

    // The gain moves from the last block's to the volume across the block: no click
    // when the movie is muted or starts.
    const float target = volume.load(), start = lastGain;
    lastGain = target;
    float* left = outputs[0];
    float* right = numOutputs > 1 ? outputs[1] : nullptr;
    int written = 0;

    const auto copy = [&] (int ringStart, int count)
    {
        const float* l = ring.getReadPointer (0, ringStart);
        const float* r = ring.getReadPointer (1, ringStart);

        for (int j = 0; j < count; ++j, ++written)
        {
            const float gain = start + (target - start) * (float) written / (float) numSamples;

            if (right != nullptr)
            {
                left[written] = l[j] * gain;
                right[written] = r[j] * gain;
            }
            else
            {
                left[written] = 0.5f * (l[j] + r[j]) * gain;
            }
        }
    };

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (numSamples, start1, size1, start2, size2);
    copy (start1, size1);
    copy (start2, size2);
    fifo.finishedRead (size1 + size2);
}

void MovieSound::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    render (outputs, numOutputs, numSamples);
}

void MovieSound::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepare (device->getCurrentSampleRate(), device->getOutputLatencyInSamples());
}

void MovieSound::audioDeviceStopped()
{
}

//==============================================================================
void MovieSound::run()
{
    int runFilled = -1;

    while (! threadShouldExit())
    {
        // A start, jump or new rate asked for while the last run was being filled is
        // seen here, even when its wake-up went to the wait inside that run.
        const int run = runAsked.load();

        if (playing.load() && outputRate.load() > 0.0 && run != runFilled)
        {
            runFilled = run;
            fillRun (run);
            continue;
        }

        wait (-1);
    }
}

void MovieSound::fillRun (int run)
{
    {
        const juce::SpinLock::ScopedLockType rl (ringResetLock);
        fifo.reset();
    }

    if (decoder == nullptr)
        return;

    const double rate = outputRate.load();

    if ((decoder->convertedRate != rate && ! decoder->configure (rate)) || rate <= 0.0)
    {
        const juce::ScopedLock sl (errorLock);
        error = TRANS("The movie's sound cannot be played at the output's sample rate");
        return;
    }

    decoder->seek (getMovieTime());

    juce::AudioBuffer<float> piece;
    double pieceTime = 0.0;
    int offset = 0, length = 0;
    bool started = false, atEnd = false;

    const auto stillWanted = [&] { return ! threadShouldExit() && runAsked.load() == run && playing.load(); };

    while (stillWanted())
    {
        if (offset >= length)
        {
            if (! decoder->decodeNext (piece, pieceTime))
            {
                atEnd = true;
                break;
            }

            offset = 0;
            length = piece.getNumSamples();

            if (! started)
            {
                // The first frames played are those of the movie's time now, less what
                // the output holds back.
                const double now = getMovieTime() + outputLatency.load() / rate;
                offset = juce::jlimit (0, length, juce::roundToInt ((now - pieceTime) * rate));

                if (offset >= length)
                    continue;

                started = true;
            }
        }

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (length - offset, start1, size1, start2, size2);

        if (size1 + size2 == 0)
        {
            if (runReady.load() != run)
                runReady = run;

            wait (20);   // the ring is full: the callback takes about a thousand frames in that time
            continue;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            ring.copyFrom (ch, start1, piece, ch, offset, size1);

            if (size2 > 0)
                ring.copyFrom (ch, start2, piece, ch, offset + size1, size2);
        }

        fifo.finishedWrite (size1 + size2);
        offset += size1 + size2;

        if (runReady.load() != run && fifo.getNumReady() >= framesBeforePlaying)
            runReady = run;
    }

    // The sound ended (or was never there from this time on): what was decoded plays.
    if (atEnd && runAsked.load() == run)
        runReady = run;
}
