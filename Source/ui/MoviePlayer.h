// Plays a movie file: FFmpeg reads and decodes its pictures on a thread of the player's
// own, a clock of its own runs while it plays, and the picture for the clock's time is
// handed to the message thread; the movie's sound plays from the clock's time through
// an audio device.
#pragma once

#include "MovieSound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/** One movie: load, natural size, duration, time, seek, play, stop and volume.

    load() reads the file's headers on the calling thread (which finds what the file
    holds and whether this computer can decode its pictures); every picture is decoded
    on the player's thread. The picture shown is always the one whose start time is the
    last at or before the player's time (frame-accurate: after a seek the decoder runs
    on from the key frame before the time). While it plays, the time runs on the
    player's clock from where play() found it.

    The movie's sound (MovieSound) plays through the audio device given to
    setAudioOutput(), at the volume, from the player's time whenever it starts to play
    or is put elsewhere while playing.
*/
class MoviePlayer  : private juce::Thread,
                     private juce::AsyncUpdater
{
public:
    MoviePlayer();
    ~MoviePlayer() override;

    /** Closes any movie, then opens the file. False when it holds no picture this
        computer can decode: getLoadError() then says why, and nothing is loaded.
    */
    bool load (const juce::File&);

    /** Closes the movie (nothing loaded afterwards). */
    void close();

    bool isLoaded() const noexcept                  { return loaded.load(); }
    juce::File getFile() const;
    juce::String getLoadError() const;

    /** The size of the movie's pictures (0 × 0 when nothing is loaded). */
    juce::Point<int> getNaturalSize() const;

    /** The movie's length in seconds (0 when nothing is loaded). */
    double getDuration() const;

    /** The movie's pictures per second (0 when nothing is loaded or it does not say). */
    double getFrameRate() const;

    //==============================================================================
    /** The movie time in seconds: where it was put, plus the time played since. */
    double getTime() const;

    /** Puts the movie at a time (seconds, not below 0). */
    void setTime (double seconds);

    void play();
    void stop();
    bool isPlaying() const;

    void setVolume (float newVolume);
    float getVolume() const noexcept                { return volume.load(); }

    /** Plays the movie's sound through this device manager's device (none: silent). The
        device manager must outlive the player or be taken away first.
    */
    void setAudioOutput (juce::AudioDeviceManager*);
    juce::AudioDeviceManager* getAudioOutput() const noexcept   { return audioOutput; }

    /** Drops the device manager without telling it: for when it has been deleted already. */
    void forgetAudioOutput() noexcept               { audioOutput = nullptr; }

    MovieSound& getSound() noexcept                 { return sound; }

    //==============================================================================
    /** The picture decoded last for the player's time (invalid before the first one). */
    juce::Image getCurrentFrame() const;

    /** The start time in seconds of getCurrentFrame() in the movie (-1 before the first). */
    double getCurrentFrameTime() const;

    /** Waits until the picture for the time last set (or for the load) has been decoded
        and handed over; false when the time ran out. For callers that must know what
        is shown, such as tests; never on the message thread while it paints.
    */
    bool waitForFrame (int timeoutMs) const;

    /** Called on the message thread after a new picture was handed over. */
    std::function<void()> onFrameChanged;

    /** Called on the message thread when a loaded file turned out to hold no picture
        that could be decoded (a damaged file): the player has closed it and
        getLoadError() says why.
    */
    std::function<void()> onLoadFailed;

    /** The clock the playing time runs on, in seconds; tests may replace it before
        anything is loaded.
    */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder;
    juce::File file;
    juce::String loadError;
    std::atomic<bool> loaded { false }, failedWhileDecoding { false };
    std::atomic<float> volume { 1.0f };

    mutable juce::CriticalSection lock;
    bool playing = false;
    double position = 0.0, playStartClock = 0.0;
    juce::Image frame;
    double frameTime = -1.0;
    std::atomic<int> requestsMade { 0 }, requestsServed { 0 };

    MovieSound sound { [this] { return getTime(); } };
    juce::AudioDeviceManager* audioOutput = nullptr;

    double getTimeLocked() const;
    void run() override;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoviePlayer)
};

//==============================================================================
/** Shows a MoviePlayer's current picture, scaled to fill the component. */
class MovieComponent  : public juce::Component
{
public:
    MovieComponent();
    ~MovieComponent() override;

    MoviePlayer& getPlayer() noexcept               { return player; }
    const MoviePlayer& getPlayer() const noexcept   { return player; }

    void paint (juce::Graphics&) override;

private:
    MoviePlayer player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovieComponent)
};
