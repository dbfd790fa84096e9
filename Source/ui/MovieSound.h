// The sound of a movie: FFmpeg decodes the file's sound on a thread of its own into a ring
// of samples at the audio device's rate, and the device's callback plays them from the
// movie's time while the movie plays.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/** Plays the sound of one movie file through an audio device.

    The movie's time comes from whoever owns the sound (the movie player's clock): when
    the movie starts playing, or is put elsewhere while it plays, the sound is decoded
    from that time and the callback plays on from it. A movie without sound, or whose
    sound cannot be decoded here, is silent; its pictures play all the same.

    The callback takes no lock it could wait on and allocates nothing: it reads the ring
    the decoding thread fills, and plays silence while the ring is being refilled after
    a jump.
*/
class MovieSound  : public juce::AudioIODeviceCallback,
                    private juce::Thread
{
public:
    /** The movie's time in seconds, read on the decoding thread. */
    explicit MovieSound (std::function<double()> movieTime);
    ~MovieSound() override;

    /** Closes any sound, then opens the file's best sound stream. False when the file
        holds no sound that can be decoded here (getError() then says why).
    */
    bool open (const juce::File&);

    void close();

    bool hasSound() const noexcept                  { return opened.load(); }
    juce::String getError() const;

    /** The movie starts playing from its current time. */
    void start();

    /** The movie stops: the callback plays silence. */
    void stop();

    /** The movie's time was put elsewhere: while playing, the sound starts again from there. */
    void restartFromMovieTime();

    void setVolume (float newVolume) noexcept;

    //==============================================================================
    /** The output's rate and latency; the device callback calls this as the device starts. */
    void prepare (double sampleRate, int outputLatencySamples);

    /** Writes the next block: the movie's sound at the volume on the first two outputs
        (a mono output gets both sides), silence on the rest and whenever nothing plays.
    */
    void render (float* const* outputs, int numOutputs, int numSamples) noexcept;

    /** Waits until the sound of the last start or jump is ready to be played; false when
        the time ran out. For callers that must know, such as tests.
    */
    bool waitUntilReady (int timeoutMs) const;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    struct Decoder;

private:
    std::function<double()> getMovieTime;
    std::unique_ptr<Decoder> decoder;
    juce::String error;
    mutable juce::CriticalSection errorLock;

    std::atomic<bool> opened { false }, playing { false };
    std::atomic<float> volume { 1.0f };
    float lastGain = 0.0f;   // the callback's own
    std::atomic<double> outputRate { 0.0 };
    std::atomic<int> outputLatency { 0 };

    // Each start, jump or change of rate asks for a new run of the ring; the callback
    // plays only a run that is ready and is the one last asked for.
    std::atomic<int> runAsked { 0 }, runReady { -1 };

    static constexpr int ringSize = 1 << 16;
    juce::AudioBuffer<float> ring { 2, ringSize };
    juce::AbstractFifo fifo { ringSize };
    juce::SpinLock ringResetLock;   // the callback only ever tries it

    void run() override;
    void fillRun (int run);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovieSound)
};
