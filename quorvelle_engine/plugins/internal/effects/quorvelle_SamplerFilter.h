// The engine's built-in sampler plug-in: its sounds, loaded from the project's audio
// files, and the voices that play them.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

#include <array>

namespace quorvelle_engine
{

//==============================================================================
/** One playing note of the sampler: a loaded sound's excerpt read from memory at a speed
    ratio that sets its pitch, at a level from the velocity and the sound's gain, panned
    by the application's pan law, ending with a 100-sample fade.

    The sampler keeps a fixed set of these and starts them again for new notes, so that
    no note allocates on the audio thread.
*/
struct SampledNote
{
    SampledNote();

    /** Starts the voice: the note, the sound's key note, its file's sample rate, the
        offset in output samples before it sounds, the sound's audio, the velocity (0 … 1),
        the output sample rate, the sound's gain (dB) and pan, the excerpt's length in
        samples and whether note-off is ignored.
    */
    void start (int noteNumber, int keyNote, double fileSampleRate, int startOffset,
                const juce::AudioBuffer<float>& audio, float velocity, double outputSampleRate,
                float gainDb, float pan, int excerptLength, bool openEnded);

    /** Adds the voice's next samples to the window [start, start + numSamples) of the
        output; scratch is a buffer of at least two channels that the release reads from.
    */
    void addTo (juce::AudioBuffer<float>& output, int startSample, int numSamples, juce::AudioBuffer<float>& scratch);

    /** Shortens the sustained part to end within this many output samples. */
    void releaseWithin (int numSamples) noexcept    { samplesLeft = std::min (samplesLeft, numSamples); }

    juce::LagrangeInterpolator interpolators[2];
    int noteNumber = 0;
    int position = 0;
    int samplesLeft = 0;
    float gains[2] = { 0.0f, 0.0f };
    double speedRatio = 1.0;
    const juce::AudioBuffer<float>* audio = nullptr;
    float releaseGain = 1.0f;
    bool openEnded = false;
    bool finished = false;

    /** The level of a velocity and a gain: 10^(dB/20) with dB = 20 (velocity - 1) + gain,
        0 at or below -100 dB.
    */
    static float getLevel (float velocity, float gainDb) noexcept;

    /** The output samples a voice fades over once its sustained part has ended. */
    static constexpr int releaseSamples = 100;
};

//==============================================================================
/** An instrument that plays excerpts of the project's audio files when MIDI notes
    arrive, as the plug-in type "sampler".

    Its up to 64 sounds are SOUND children of its state: each names a media item of the
    project, an excerpt of it, the key note at which it plays at its own pitch, the notes
    that trigger it, a gain, a pan and whether its notes ignore note-off. Any change of the
    state rebuilds the loaded sounds on the message thread: the audio is read first, then
    the new sounds are swapped in under the sampler's lock (which the audio thread holds
    for each block). At most 32 voices play at once; the voices are added to the incoming
    audio.

    A sound whose media item is unknown or whose file cannot be read is kept, plays
    nothing, and is reported in the log when the sounds are built.
*/
class SamplerFilter  : public AudioFilter,
                       private juce::AsyncUpdater
{
public:
    explicit SamplerFilter (const AudioFilterCreationInfo&);
    ~SamplerFilter() override;

    static const char* xmlTypeName;

    static constexpr int maxNumSounds = 64;
    static constexpr int maxNumVoices = 32;

    //==============================================================================
    juce::String getSelectableDescription() override        { return TRANS("Quorvelle Sampler"); }
    juce::String getName() override                         { return TRANS("Sampler"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return "Smplr"; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool producesAudioWithoutInput() override               { return true; }
    bool takesAudioInput() override                         { return true; }
    bool takesMidiInput() override                          { return true; }
    bool needsWholeBlocks() override                        { return false; }

    /** Replaces the state's properties and SOUND children by the given tree's. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    /** The names of the sounds that cover the note, joined with " + "; always true. */
    bool getMidiNoteName (int note, int midiChannel, juce::String& name) override;

    /** Each SOUND's media item and start time, in order. */
    void collectReferencedItems (juce::Array<ProjectItemID>&, juce::Array<double>& startTimes, juce::Array<double>&) override;

    /** Points SOUND i at another item, its start moved earlier by offsetSeconds. */
    void replaceReferencedItem (int index, const ProjectItemID& newItem, double offsetSeconds) override;

    /** Reads every sound's excerpt again (the files may have changed). */
    void reloadReferencedMedia() override;

    //==============================================================================
    /** Appends a SOUND; refused with "Can't load any more samples" once there are 64. */
    juce::String addSound (ProjectItemID mediaId, const juce::String& name, double startTime, double length, float gainDb);
    void removeSound (int index);

    int getNumSounds() const                                { return state.getNumChildren(); }
    juce::String getSoundName (int index) const;
    void setSoundName (int index, const juce::String&);
    int getKeyNote (int index) const;
    int getMinKey (int index) const;
    int getMaxKey (int index) const;

    /** Key note limited to 0 … 127; the smaller of min and max becomes the lowest note. */
    void setSoundParams (int index, int keyNote, int minNote, int maxNote);
    float getSoundGainDb (int index) const;
    float getSoundPan (int index) const;
    void setSoundGains (int index, float gainDb, float pan);
    double getSoundStartTime (int index) const;

    /** The stored length; for a stored 0, the length of the loaded excerpt. */
    double getSoundLength (int index);
    void setSoundExcerpt (int index, double startTime, double length);
    bool isSoundOpenEnded (int index) const;
    void setSoundOpenEnded (int index, bool);
    void setSoundMedia (int index, ProjectItemID);

    /** Makes the sounding audition notes follow a set of held keys (message thread). */
    void playNotes (const juce::BigInteger& keys);

    /** Drops every voice at once and forgets the held keys. */
    void stopAllNotes();

    /** Builds the loaded sounds from the state now, instead of at the next message. */
    void rebuildSounds();

    /** The number of voices playing now. */
    int getNumPlayingVoices() const;

    //==============================================================================
    /** The loaded form of one SOUND. */
    struct SamplerSound
    {
        ProjectItemID mediaId;
        juce::String name;
        int keyNote = -1, minNote = 0, maxNote = 0;
        int startSample = 0, numSamples = 0;
        bool openEnded = false;
        float gainDb = 0.0f, pan = 0.0f;
        double startTime = 0.0, length = 0.0;
        AudioFile file;
        double fileSampleRate = 0.0;
        juce::AudioBuffer<float> audio;

        /** True when the sound has audio to play. */
        bool canPlay() const noexcept           { return file.isValid() && audio.getNumSamples() > 0; }
    };

    /** Resolves the sound's file and reads its excerpt: the start and length are limited
        to the file (at least 32 samples), the audio gets 32 samples of silence after it,
        and an excerpt that starts inside a waveform is faded in over 30 samples.
    */
    static void setExcerpt (SamplerSound&, double startTime, double length);

protected:
    void valueTreeChanged() override;

private:
    void handleAsyncUpdate() override;
    juce::ValueTree getSound (int index) const;
    void startVoice (int note, const SamplerSound&, int offset, float velocity);
    void releaseVoicesOf (int note, int within);

    juce::CriticalSection lock;
    std::array<SampledNote, maxNumVoices> voicePool;
    std::array<SampledNote*, maxNumVoices> voices {};
    int numVoices = 0;
    juce::BigInteger heldKeys;
    juce::OwnedArray<SamplerSound> sounds;
    juce::AudioBuffer<float> releaseScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerFilter)
};

} // namespace quorvelle_engine
