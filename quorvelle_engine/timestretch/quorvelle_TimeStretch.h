#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class AudioFifo;

/** The engine's one front end for changing the duration and the pitch of audio
    independently of each other.

    The stretching itself is done by a TimeStretcher::Stretcher made by initialise for the
    chosen mode; callers only talk to this class. Every processing call takes exactly
    getFramesNeeded input frames and produces exactly the block size given to initialise.

    One thread at a time: initialise where the owner is prepared, processing on the audio
    thread or a render thread. Processing allocates nothing.
*/
class TimeStretcher
{
public:
    /** The stretch modes, stored as integers in state trees ("elastiqueMode"). Values 1 to
        4 are unused and make no stretcher, like 0.
    */
    enum Mode
    {
        disabled            = 0,
        melodyne            = 5,
        elastiquePro        = 6,
        elastiqueEfficient  = 7,
        elastiqueMobile     = 8,
        elastiqueMonophonic = 9
    };

    /** The options that only the Pro mode uses. Stored as the text "1/%d/%d/%d/%d" (the
        leading 1 is the version of the form), so the defaults read "1/0/0/0/64".
    */
    struct ElastiqueProOptions
    {
        ElastiqueProOptions() = default;

        /** Reads the text form; anything that is not a five-token text of version 1 gives
            the defaults. Never fails.
        */
        static ElastiqueProOptions fromString (const juce::String&);
        juce::String toString() const;

        bool operator== (const ElastiqueProOptions&) const noexcept;
        bool operator!= (const ElastiqueProOptions& other) const noexcept   { return ! operator== (other); }

        bool stereoMidSide = false;         // stereo input is mid/side rather than left/right
        bool syncStretchAndPitch = false;   // keep stretching and pitch-shifting in step
        bool preserveFormants = false;
        int peakPitchLength = 64;           // formant analysis length in samples (8 .. 512)
    };

    //==============================================================================
    /** A stretching engine behind the front end. */
    class Stretcher
    {
    public:
        virtual ~Stretcher() = default;

        /** True when the engine can process. */
        virtual bool isOk() const = 0;

        /** Forgets all buffered audio, as after a seek. */
        virtual void reset() = 0;

        /** stretchRatio is output duration / input duration (2 makes the audio twice as
            long). True when the engine accepted the factors.
        */
        virtual bool setSpeedAndPitch (float stretchRatio, float semitones) = 0;

        /** The input frames the next processData call consumes. */
        virtual int getFramesNeeded() = 0;

        /** The most input frames any call can consume; fixed at creation. */
        virtual int getMaxFramesNeeded() const = 0;

        /** Consumes numInputFrames (the value getFramesNeeded just gave) and writes exactly
            one block to each output channel. Pointer arrays hold one pointer per channel,
            at most two, followed by a null.
        */
        virtual void processData (const float* const* input, int numInputFrames, float* const* output) = 0;

        /** At the end of the input: writes the next block of what the engine still holds
            (silence once it is empty).
        */
        virtual void flush (float* const* output) = 0;
    };

    //==============================================================================
    TimeStretcher();
    ~TimeStretcher();

    /** Makes the stretcher for a mode (see the .cpp for how each mode is served). Modes
        without a stretcher leave a stretcher made by an earlier call in place. Blocks of
        512 frames or fewer are real-time work; larger blocks (offline rendering uses 1024)
        get the engine's best quality. narrowRange limits the stretch ratio to 0.25 and
        above (else 0.1), which keeps getMaxFramesNeeded smaller.
    */
    void initialise (double sampleRate, int samplesPerBlock, int numChannels,
                     Mode, ElastiqueProOptions, bool narrowRange);

    bool isInitialised() const noexcept       { return stretcher != nullptr; }

    // These forward to the stretcher; without one they do nothing and the counts read 0.
    void reset();
    bool setSpeedAndPitch (float stretchRatio, float semitones);
    int getFramesNeeded();
    int getMaxFramesNeeded() const;
    void processData (const float* const* input, int numInputFrames, float* const* output);
    void flush (float* const* output);

    /** Reads numSamples frames (normally getFramesNeeded) from the input FIFO, stretches
        them and writes the block to the output FIFO. A block that does not fit whole is
        kept and written first on the next call, which then consumes no input while the
        kept part still does not fit. Returns true when input was consumed: false without
        a stretcher, when the input FIFO holds fewer frames than asked, or while a kept
        block is waiting for room. The output FIFO must hold more than one block
        (capacity above getSamplesPerBlock), or a reader waiting for a whole block would
        wait for ever.
    */
    bool processData (AudioFifo& input, int numSamples, AudioFifo& output);

    /** The frames each processing call produces. */
    int getSamplesPerBlock() const noexcept   { return samplesPerBlock; }

    /** The stretcher in use, or null. */
    Stretcher* getStretcher() const noexcept  { return stretcher.get(); }

    /** The display names of the modes a user can choose, in menu order: Pro, Efficient,
        Mobile, Monophonic. Melodyne would follow when a Melodyne plug-in is usable through
        ARA, which this platform has no host for, so it is never listed.
    */
    static juce::StringArray getPossibleModes (bool excludeMelodyne);

    /** The display name of a mode; empty for 0 to 4 and any value outside 5 to 9. */
    static juce::String getNameOfMode (int mode);

    /** The mode a display name stands for; disabled for a name that is not a mode's. */
    static Mode getModeFromName (const juce::String&);

    /** The mode a stored number names; a number that names none (from a damaged file,
        say) gives disabled.
    */
    static Mode toMode (int stored) noexcept
    {
        switch (stored)
        {
            case melodyne: case elastiquePro: case elastiqueEfficient:
            case elastiqueMobile: case elastiqueMonophonic:
                return (Mode) stored;
            default:
                return disabled;
        }
    }

private:
    std::unique_ptr<Stretcher> stretcher;
    int samplesPerBlock = 0;

    // A block of the FIFO form of processData that did not fit into the output FIFO.
    juce::AudioBuffer<float> pendingOutput;
    int pendingStart = 0, pendingCount = 0;

    JUCE_DECLARE_NON_COPYABLE (TimeStretcher)
};

} // namespace quorvelle_engine

namespace juce
{
    /** Lets a juce::CachedValue hold the Pro options: they are stored as their text form,
        and a write that changes none of the four fields sets nothing.
    */
    template <>
    struct VariantConverter<quorvelle_engine::TimeStretcher::ElastiqueProOptions>
    {
        static quorvelle_engine::TimeStretcher::ElastiqueProOptions fromVar (const var& v)
        {
            return quorvelle_engine::TimeStretcher::ElastiqueProOptions::fromString (v.toString());
        }

        static var toVar (const quorvelle_engine::TimeStretcher::ElastiqueProOptions& o)
        {
            return o.toString();
        }
    };
}
