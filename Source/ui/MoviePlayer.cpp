// The movie player over FFmpeg's libavformat, libavcodec and libswscale.

#include "MoviePlayer.h"
#include "MovieStreams.h"

// Decodes a movie's pictures ahead of the time shown and hands over the one that is due. load()
// opens a Decoder and starts the thread, whose run() loop reads the player's time, lets moveTo()
// find the picture for it, converts that to an image and triggers handleAsyncUpdate() on the
// message thread. The lock guards the time, the play state, the image, the file and the error
// text. setTime(), stop() and load() raise requestsMade, and run() copies the number it saw into
// requestsServed once the picture is stored, which is what waitForFrame() compares. MovieComponent
// repaints on each such message.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <utility>

namespace
{
    /** A jump forward by less than this is decoded through rather than sought. */
    constexpr double forwardDecodeLimit = 2.0;

    /** Times closer than this count as the same (a picture starting at t is shown at t). */
    constexpr double timeTolerance = 1.0e-6;
}

//==============================================================================
/** What runs on the player's thread: the open file, its decoder and the pictures on
    either side of the time shown. Only the player's thread touches it once loaded.
*/
struct MoviePlayer::Decoder
{
    // FFmpeg's free functions accept null pointers, so a decoder whose open() gave up halfway can
    // be destroyed too.
    ~Decoder()
    {
        av_frame_free (&current);
        av_frame_free (&next);
        av_packet_free (&packet);
        sws_freeContext (sws);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    /** Empty when the file's pictures can be decoded, else why not. */
    juce::String open (const juce::File& f)
    {
        const auto error = movie_streams::openBestStream (f, AVMEDIA_TYPE_VIDEO,
                                                          { TRANS("The file holds no video"),
                                                            TRANS("The video is in a format that cannot be decoded here"),
                                                            TRANS("The video's decoder could not be set up") },
                                                          2, format, codec, streamIndex);

        if (error.isNotEmpty())
            return error;

        auto* stream = format->streams[streamIndex];
        auto* parameters = stream->codecpar;
        width = parameters->width;
        height = parameters->height;

        if (width <= 0 || height <= 0)
            return TRANS("The video's picture size is unknown");

        timeBase = av_q2d (stream->time_base);
        // Many streams don't begin at timestamp 0, so timeOf() subtracts this start and seek()
        // adds it back.
        startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

        // The stream's duration counts ticks of its own time base, the container's counts
        // microseconds: without a stream duration, 12500000 in the container gives 12.5 seconds.
        // With neither, the duration stays 0.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            duration = (double) stream->duration * timeBase;
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = (double) format->duration / AV_TIME_BASE;

        const auto rate = av_guess_frame_rate (format, stream, nullptr);
        frameRate = rate.num > 0 && rate.den > 0 ? av_q2d (rate) : 0.0;

        packet = av_packet_alloc();
        return packet != nullptr ? juce::String() : TRANS("Out of memory");
    }

    /** The next picture in decoding order (the caller frees it), or null at the end.
        Damaged packets are passed over.
    */
    AVFrame* readFrame()
    {
        auto* f = av_frame_alloc();

        if (f == nullptr)
            return nullptr;

        for (int drainErrors = 0;;)
        {
            const int r = avcodec_receive_frame (codec, f);

            if (r == 0)
                return f;

            // Once draining, no more packets will be sent, so a decoder asking for input has
            // nothing left to give.
            if (r == AVERROR_EOF || (draining && r == AVERROR (EAGAIN)))
                break;

            if (draining)
            {
                // Bounds the errors accepted while draining, so that a decoder that keeps failing
                // ends the loop instead of spinning in it.
                if (++drainErrors > 64)
                    break;

                continue;   // a damaged picture among the last ones
            }

            if (av_read_frame (format, packet) < 0)
            {
                // The null packet tells the decoder that the input is over, and it then hands out
                // the pictures it was still holding back for reordering.
                avcodec_send_packet (codec, nullptr);
                draining = true;
                continue;
            }

            if (packet->stream_index == streamIndex)
                avcodec_send_packet (codec, packet);

            // The packet is reused for each read, so its data is released here whether or not it
            // belonged to the video stream.
            av_packet_unref (packet);
        }

        av_frame_free (&f);
        return nullptr;
    }

    /** The picture's start time in seconds from the stream's start. */
    double timeOf (const AVFrame* f) const
    {
        auto ts = f->best_effort_timestamp;

        if (ts == AV_NOPTS_VALUE)
            ts = f->pts;

        // With a time base of 1/90000 and a start of 900, a timestamp of 4500 gives 3600 / 90000 =
        // 0.04 seconds. A picture without any timestamp counts as starting at 0.
        return ts == AV_NOPTS_VALUE ? 0.0 : (double) (ts - startPts) * timeBase;
    }

    // Goes to a key frame at or before t and forgets both held pictures; moveTo() then decodes on
    // from there. With a time base of 1/1000 and a start of 100, t = 1.2345 becomes tick 1334. The
    // decoder must be flushed, or it would go on with pictures from the old place and, after
    // draining, accept no packets.
    void seek (double t)
    {
        const auto ts = startPts + (int64_t) std::floor (std::max (0.0, t) / timeBase);
        av_seek_frame (format, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers (codec);
        draining = false;
        av_frame_free (&current);
        av_frame_free (&next);
        atEnd = false;
    }

    /** Makes `current` the last picture starting at or before t (the first one when t
        lies before every picture); true when it changed.
    */
    bool moveTo (double t)
    {
        // Nothing to do while t lies between the starts of the two held pictures, or after the
        // last picture once the end was reached.
        if (current != nullptr && t + timeTolerance >= timeOf (current)
             && (next != nullptr ? t + timeTolerance < timeOf (next) : atEnd))
            return false;

        // From a picture at 0.5, going to 1.5 decodes through the second between, while going to
        // 3.0 or back to 0.2 seeks.
        const bool forward = current != nullptr && t + timeTolerance >= timeOf (current)
                               && t - timeOf (current) < forwardDecodeLimit;

        if (! forward)
            seek (t);

        bool changed = false;

        for (;;)
        {
            // The picture read ahead last time comes first; the exchange empties `next`, so that
            // only one pointer owns it.
            auto* f = next != nullptr ? std::exchange (next, nullptr) : readFrame();

            if (f == nullptr)
            {
                atEnd = true;
                break;
            }

            // For pictures at 0, 0.04 and 0.08 and t = 0.05, the first two become `current` in
            // turn and the third is kept as `next`. The null test takes the first picture even
            // when it starts after t.
            if (current == nullptr || timeOf (f) <= t + timeTolerance)
            {
                av_frame_free (&current);
                current = f;
                changed = true;
            }
            else
            {
                next = f;
                break;
            }
        }

        return changed;
    }

    juce::Image convert (const AVFrame* f)
    {
        // The cached context is reused while size and pixel format stay the same and replaced when
        // they change, so a stream may change them midway.
        sws = sws_getCachedContext (sws, f->width, f->height, (AVPixelFormat) f->format,
                                    f->width, f->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);

        if (sws == nullptr)
            return {};

        // The framework's ARGB pixels lie in memory as B, G, R, A on this machine.
        juce::Image image (juce::Image::ARGB, f->width, f->height, false, juce::SoftwareImageType());
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        uint8_t* planes[4] = { data.data, nullptr, nullptr, nullptr };
        int strides[4] = { data.lineStride, 0, 0, 0 };
        sws_scale (sws, f->data, f->linesize, 0, f->height, planes, strides);
        return image;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    double timeBase = 0.0;
    int64_t startPts = 0;
    int width = 0, height = 0;
    double duration = 0.0, frameRate = 0.0;
    bool draining = false;

    AVFrame* current = nullptr;
    // The first picture after the time shown, read ahead because only its start time tells how
    // long `current` stays valid.
    AVFrame* next = nullptr;
    bool atEnd = false;
};

//==============================================================================
MoviePlayer::MoviePlayer()  : juce::Thread ("Movie decoder") {}

MoviePlayer::~MoviePlayer()
{
    // Takes the sound's callback off the audio device before the members it uses are destroyed.
    setAudioOutput (nullptr);
    close();
}

void MoviePlayer::setAudioOutput (juce::AudioDeviceManager* newOutput)
{
    if (newOutput == audioOutput)
        return;

    if (audioOutput != nullptr)
        audioOutput->removeAudioCallback (&sound);

    audioOutput = newOutput;

    if (audioOutput != nullptr)
        audioOutput->addAudioCallback (&sound);
}

bool MoviePlayer::load (const juce::File& f)
{
    close();

    auto d = std::make_unique<Decoder>();
    const auto error = d->open (f);

    {
        const juce::ScopedLock sl (lock);
        file = f;
        loadError = error;
    }

    if (error.isNotEmpty())
        return false;

    // The decoder must be in place before the thread starts, since run() dereferences it at once.
    // The raised request count makes waitForFrame() wait for the first picture.
    decoder = std::move (d);
    loaded = true;
    ++requestsMade;
    startThread();

    // A movie without sound, or with sound this computer can't decode, plays silently.
    sound.open (f);
    return true;
}

void MoviePlayer::close()
{
    sound.close();
    // The thread must have ended before the decoder is deleted, because run() holds a reference to
    // it. Cancelling the pending update keeps a message about the old movie from arriving later.
    stopThread (5000);
    cancelPendingUpdate();
    decoder.reset();
    loaded = false;
    failedWhileDecoding = false;

    const juce::ScopedLock sl (lock);
    playing = false;
    position = 0.0;
    frame = {};
    frameTime = -1.0;
    // Nothing will serve open requests now, so they count as served and waitForFrame() doesn't
    // wait for them.
    requestsServed = requestsMade.load();
}

juce::File MoviePlayer::getFile() const
{
    const juce::ScopedLock sl (lock);
    return file;
}

juce::String MoviePlayer::getLoadError() const
{
    const juce::ScopedLock sl (lock);
    return loadError;
}

juce::Point<int> MoviePlayer::getNaturalSize() const
{
    // Size, duration and frame rate are set in Decoder::open() and not changed afterwards, so
    // these getters read them without the lock.
    return isLoaded() ? juce::Point<int> (decoder->width, decoder->height) : juce::Point<int>();
}

double MoviePlayer::getDuration() const
{
    return isLoaded() ? decoder->duration : 0.0;
}

double MoviePlayer::getFrameRate() const
{
    return isLoaded() ? decoder->frameRate : 0.0;
}

//==============================================================================
double MoviePlayer::getTimeLocked() const
{
    // Put at 3.0 and started at clock 100.0, the movie is at 4.5 when the clock shows 101.5. The
    // caller holds the lock, so the three values belong together.
    return playing ? position + (clock() - playStartClock) : position;
}

double MoviePlayer::getTime() const
{
    const juce::ScopedLock sl (lock);
    return getTimeLocked();
}

void MoviePlayer::setTime (double seconds)
{
    {
        const juce::ScopedLock sl (lock);
        position = std::max (0.0, seconds);
        // The count of played time starts anew; otherwise a jump to 30 after ten seconds of
        // playing would land at 40.
        playStartClock = clock();
    }

    if (isLoaded())
    {
        ++requestsMade;
        notify();
        sound.restartFromMovieTime();
    }
}

void MoviePlayer::play()
{
    {
        const juce::ScopedLock sl (lock);

        // Restarting the clock of a playing movie would lose the time played so far, which is not
        // yet in `position`.
        if (playing)
            return;

        playStartClock = clock();
        playing = true;
    }

    notify();
    sound.start();
}

void MoviePlayer::stop()
{
    {
        const juce::ScopedLock sl (lock);

        if (! playing)
            return;

        // Must come before `playing` is cleared, after which getTimeLocked() would return the old
        // position without the time played.
        position = getTimeLocked();
        playing = false;
    }

    sound.stop();

    if (isLoaded())
    {
        ++requestsMade;
        notify();
    }
}

bool MoviePlayer::isPlaying() const
{
    const juce::ScopedLock sl (lock);
    return playing;
}

void MoviePlayer::setVolume (float newVolume)
{
    volume = juce::jlimit (0.0f, 1.0f, newVolume);
    sound.setVolume (volume.load());
}

juce::Image MoviePlayer::getCurrentFrame() const
{
    const juce::ScopedLock sl (lock);
    return frame;
}

double MoviePlayer::getCurrentFrameTime() const
{
    const juce::ScopedLock sl (lock);
    return frameTime;
}

bool MoviePlayer::waitForFrame (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (requestsServed.load() != requestsMade.load())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

//==============================================================================
void MoviePlayer::run()
{
    auto& d = *decoder;

    while (! threadShouldExit())
    {
        // Read before the time: setTime() stores the position first and raises the count after, so
        // the time read below is at least as new as this request. A jump made later leaves the
        // counts unequal.
        const int request = requestsMade.load();
        double t = 0.0;
        bool isPlayingNow = false;

        {
            const juce::ScopedLock sl (lock);
            t = getTimeLocked();
            isPlayingNow = playing;
        }

        const bool changed = d.moveTo (t) && d.current != nullptr;

        if (changed)
        {
            // Converted outside the lock, so that painting and getTime() don't wait for it.
            auto image = d.convert (d.current);
            const double start = d.timeOf (d.current);

            const juce::ScopedLock sl (lock);
            frame = std::move (image);
            frameTime = start;
        }

        if (d.current == nullptr)
        {
            {
                const juce::ScopedLock sl (lock);
                loadError = TRANS("No picture of the video could be decoded");
            }

            // Set before the update is triggered, so that handleAsyncUpdate() finds it. Marking
            // the request served releases a waiting waitForFrame().
            failedWhileDecoding = true;
            requestsServed = request;
            triggerAsyncUpdate();
            return;
        }

        requestsServed = request;

        if (changed)
            triggerAsyncUpdate();

        if (isPlayingNow)
        {
            // Sleeps until the next picture is due, or a little when the movie has ended.
            const double untilNext = d.next != nullptr ? d.timeOf (d.next) - getTime() : 0.02;
            // A picture due in 33 ms gives a wait of 20 and another look at the time; an overdue
            // one gives 1. notify() ends the wait early.
            wait (juce::jlimit (1, 20, juce::roundToInt (untilNext * 1000.0)));
        }
        else
        {
            // Paused, the picture can't change by itself, so the thread sleeps until setTime(),
            // play() or closing wakes it.
            wait (-1);
        }
    }
}

void MoviePlayer::handleAsyncUpdate()
{
    if (failedWhileDecoding.load() && isLoaded())
    {
        const auto error = getLoadError();
        close();

        {
            const juce::ScopedLock sl (lock);
            loadError = error;
        }

        if (onLoadFailed != nullptr)
            onLoadFailed();

        return;
    }

    if (onFrameChanged != nullptr)
        onFrameChanged();
}

//==============================================================================
MovieComponent::MovieComponent()
{
    setOpaque (true);
    player.onFrameChanged = [this] { repaint(); };
}

MovieComponent::~MovieComponent()
{
    // Cleared first, so that no repaint is asked of a component being destroyed.
    player.onFrameChanged = nullptr;
    player.close();
}

void MovieComponent::paint (juce::Graphics& g)
{
    // The component is opaque and must cover its whole area, also before the first picture has
    // arrived.
    g.fillAll (juce::Colours::black);
    const auto image = player.getCurrentFrame();

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}
