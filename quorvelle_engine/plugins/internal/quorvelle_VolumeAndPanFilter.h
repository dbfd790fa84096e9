#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>

#include <atomic>
#include <vector>

namespace quorvelle_engine
{

class Track;
class VcaFilter;

//==============================================================================
/** The volume fader and pan control of a track, of the master output, of the volume
    clip effect and of the preview player, as a plug-in of type "volume".

    It scales a stereo block by the fader's gain, spreads it to left and right by a pan
    law, follows the VCA faders of the folder tracks that enclose its audio track, and
    can scale the velocities of MIDI notes by the fader.

    Gains move smoothly: each block ramps linearly from the gains at the end of the
    previous block. While the transport plays and the edit reads automation, a fader or
    pan control with an automation curve is followed sample by sample: each sample gets
    the gain that the curves give at that sample's edit time.
*/
class VolumeAndPanFilter  : public AudioFilter
{
public:
    /** isMaster selects the master volume's parameters ("master volume", "master pan"). */
    explicit VolumeAndPanFilter (const AudioFilterCreationInfo&, bool isMaster = false);
    ~VolumeAndPanFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "volume". */
    static juce::ValueTree create();

    //==============================================================================
    juce::String getSelectableDescription() override        { return getName(); }
    juce::String getName() override                         { return TRANS("Volume & Pan Plugin"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return "VolPan"; }
    int getNumOutputChannels (int) override                 { return 2; }
    bool needsWholeBlocks() override                        { return false; }
    bool neverThrowsWhileProcessing() override              { return true; }

    /** Copies the volume, pan, pan law, MIDI and VCA settings that the tree holds. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void reinitialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    /** Leaves its gains to the caller where they are steady (the same as the last block's,
        neither 0 nor automated nor following VCAs) and the input left none.
    */
    bool applyToBufferLeavingGains (const AudioRenderContext&, TrailingGains&) override;

    //==============================================================================
    /** The mute button: an audible fader goes silent, a silent one back to its last
        audible level (message thread).
    */
    void muteOrUnmute();

    /** The fader position added to this plug-in's own by the VCA faders of the folders
        that enclose its audio track, at an edit time; 0 without an owner track. Each
        folder counts with its first enabled VCA (0 dB without one). Audio thread safe.
    */
    float getVcaPositionOffset (double editTime) const;

    /** The gains applied at the end of the last block (tests and meters). */
    float getPreviousLeftGain() const noexcept              { return previousLeftGain; }
    float getPreviousRightGain() const noexcept             { return previousRightGain; }

    //==============================================================================
    juce::CachedValue<float> volume, pan;
    juce::CachedValue<bool> applyToMidi, ignoreVca;
    juce::CachedValue<int> panLaw;

    AutomatableParameter::Ptr volumeParameter, panParameter;
    const bool isMasterVolume;

private:
    //==============================================================================
    void resolveOwnerTrack();
    void applyGains (juce::AudioBuffer<float>&, int startSample, int numSamples, float left, float right);
    bool applyAutomatedGains (const AudioRenderContext&, float vcaOffset, int law);
    void scaleMidiVelocities (MidiMessageArray&) const;

    float previousLeftGain = 0.0f, previousRightGain = 0.0f;

    /** What the gains of the last block were computed from; law -2 matches nothing. */
    struct BlockSettings
    {
        float volume = 0.0f, pan = 0.0f, vcaOffset = 0.0f;
        int law = -2;

        bool operator== (const BlockSettings& o) const noexcept
        {
            return law == o.law && volume == o.volume && pan == o.pan && vcaOffset == o.vcaOffset;
        }
    };

    BlockSettings lastBlockSettings;
    float levelBeforeMuteDb = 0.0f;

    juce::ReferenceCountedObjectPtr<Track> ownerAudioTrack;

    // The VCA plug-ins of the folders that enclose the owner track, innermost folder
    // first, each folder's in list order. Taken from the plug-in lists where the graph
    // is prepared (adding or removing plug-ins or tracks rebuilds the graph), so that
    // the audio thread never walks the lists the message thread changes. The lock is
    // held only to swap in a new copy and while the audio thread reads it.
    using FolderVcas = std::vector<juce::ReferenceCountedObjectPtr<VcaFilter>>;
    std::unique_ptr<std::vector<FolderVcas>> enclosingVcas;
    juce::SpinLock enclosingVcasLock;
    std::atomic<bool> followsVcas { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeAndPanFilter)
};

} // namespace quorvelle_engine
