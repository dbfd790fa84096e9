#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>

namespace quorvelle_engine
{

class AudioNode;
class InputDevice;
class WaveInputDevice;
class VirtualMidiInputDevice;
class AuxSendFilter;
class MidiClip;
struct AudioNodeBuildParams;

/** The ordinary track of an edit: it holds clips, takes input from up to four input
    slots, and sends its signal to a device or into another audio track.
*/
class AudioTrack  : public ClipTrack
{
public:
    AudioTrack (Edit&, const juce::ValueTree&, int projectIDForNewItemIDs);
    ~AudioTrack() override;

    juce::String getSelectableDescription() override;
    juce::String getName() override;
    void initialise() override;
    void checkDefaultName() override;

    bool isAudioTrack() const override          { return true; }
    bool hasOutput() const override             { return true; }

    /** Any plug-in but a VCA, which only a folder track takes. */
    bool acceptsFilter (AudioFilter&) override;

    bool isFrozen (int freezeType) const override;

    /** Freezing a track that outputs into another audio track is refused with an error
        bubble. An individual freeze renders the track up to its freeze point into its
        freeze file at once; a group freeze (ignored while the edit loads) only records
        the flag, the edit renders it.
    */
    void setFrozen (bool, int freezeType) override;

    //==============================================================================
    /** "trackFreeze_" + the item id + ".freeze" in the edit's temporary folder. */
    juce::File getFreezeFile() const;

    /** Where an automatically added freeze point goes ("freezePoint" setting): 0 at the
        start; 1 before the first volume-and-pan plug-in; 2 after it; -1 (the end) when
        there is no such plug-in or no plug-in at all.
    */
    int getFreezePointIndex() const;

    /** Moves the freeze point to just after the plug-in (when it is in this track). */
    void insertFreezePointAfter (AudioFilter&);

    /** Removes every freeze-point plug-in of the track. */
    void removeFreezePoints();

    /** Marks the plug-ins in the range frozen and every other plug-in not frozen. */
    void setPluginsFrozen (juce::Range<int> indexes);

    /** The latest clip end of this track and of the tracks that feed it; at least 0. */
    double getLengthIncludingInputTracks() const;

    /** Asks the track to freeze itself individually on the next message-thread turn
        (unless it is group-frozen then).
    */
    void requestRefreeze();

    /** Raised by the freeze point while it switches the freeze itself. */
    int freezeChangesFromFreezePoint = 0;

    bool isMuted (bool includeParents) const override;
    bool isSolo (bool includeParents) const override;
    bool isSoloIsolate (bool includeParents) const override;
    void setMute (bool) override;
    void setSolo (bool) override;
    void setSoloIsolate (bool) override;
    bool shouldBeAudible (bool anyTrackSoloed) const override;

    /** True for "Track " (or the translation of "Track" and a space) followed by nothing
        but digits from the seventh character on.
    */
    static bool isDefaultTrackName (const juce::String&);

    //==============================================================================
    static constexpr int numInputSlots = 4;

    /** "inputDevice", "inputDevice1" to "inputDevice3"; "inputDevice" and the number for
        any other slot.
    */
    static juce::Identifier getInputDeviceIdentifier (int slot);

    /** The ids of this track's own devices, through which other tracks record from it. */
    juce::String getWaveInputDeviceName() const     { return itemID.toString() + " A"; }
    juce::String getMidiInputDeviceName() const     { return itemID.toString() + " M"; }

    /** Fixes the input slots that name another track's wave (" A") or MIDI (" M") device. */
    void reconnectTrackInputs();

    /** The device in a slot (a device of the device manager or another track's own
        device), or null.
    */
    InputDevice* getInputDevice (int slot) const;

    /** The slot among the first "maxInputs" that holds the device, or -1. */
    int indexOfInputDevice (const InputDevice&) const;

    /** Puts the device into the slot, after taking it out of every used slot of every
        audio track of the edit; null empties the slot. The slot must be 0 to 3.
    */
    void assignInputDevice (InputDevice*, int slot);

    /** Empties all four slots. */
    void clearInputDeviceAssignments();

    /** Empties every slot that holds the device. */
    void removeInputDevice (const InputDevice&);

    /** Sets "maxInputs" (which empties the slots); refused while a slot's device records. */
    void setMaxInputs (int);

    /** True when an input instance of the edit's playback context feeds this track. */
    bool hasAnyLiveInputs() const;

    /** The track's own wave input, through which other tracks record its output. */
    WaveInputDevice& getWaveInputDevice() const noexcept    { return *waveInputDevice; }

    /** The track's own MIDI input, through which other tracks record the MIDI it plays. */
    VirtualMidiInputDevice& getMidiInputDevice() const noexcept    { return *midiInputDevice; }

    /** The track whose own device a slot resolved to, or null, and whether it is its MIDI
        device.
    */
    AudioTrack* getInputSourceTrack (int slot) const;
    bool isInputSourceMidi (int slot) const;

    /** Other audio tracks whose outputs lead, directly or through further tracks, into
        this one.
    */
    juce::Array<AudioTrack*> getInputTracks() const;

    /** Adds the other track's id to the ghost list ("ghostTracks", ids joined by "|"),
        or removes every occurrence of it. Written without undo.
    */
    void setGhostedTrack (Track* other, bool show);

    /** Rebuilds ghostTrackList from "ghostTracks" (ids split at ";" and "|"). */
    void updateGhostTracks();

    /** The audio tracks that "ghostTracks" names, in order. Weak references: a track
        that goes without leaving the list (an undone insertion) reads as null.
    */
    juce::Array<juce::WeakReference<Track>> ghostTrackList;

    /** The header's warning that the track's clips may not be heard (empty when there is
        nothing to warn about): MIDI clips without a MIDI device or synthesiser to play
        them, wave clips without an audio device or behind a plug-in that blocks audio.
    */
    juce::String getClipsInaudibleWarning() const;

    /** True when the track's MIDI reaches a MIDI output device, or a synthesiser (of its
        own, of the submix folder it is in, or further down its output chain) whose
        audio reaches an audio device.
    */
    bool outputsToMidiDeviceOrSynth() const;

    /** True when another audio track's output leads into this one. */
    bool hasAnyTracksFeedingIn();

    /** Puts a recorded MIDI take into an existing MIDI clip instead of a new one. The
        sequence's times, plus timeOffset, are edit seconds; its first and last events
        are the take's start and end. Without a clip, the first MIDI clip of the track
        that overlaps the take is used, and without one nothing changes and the answer is
        false. The clip grows to the take's start minus 0.1 s and its end plus 0.1 s
        (within 0 .. 48 hours), keeping what it held at its edit times; the events go into
        its current list, as MPE notes with mpe, otherwise each channel message on the
        list's own channel. Undoable through the edit's undo manager.
    */
    bool mergeRecordedMidi (const juce::MidiMessageSequence&, MidiClip* clipOrNull, bool mpe, double timeOffset);

    /** The first aux send of the track's plug-ins for the bus (any bus for -1), or null. */
    AuxSendFilter* getAuxSendFilter (int busNumber) const;

    /** The name of a note: from the plug-ins of the track and of the tracks it feeds, then
        the master plug-ins; otherwise the General MIDI percussion name on channel 10
        (notes 35 to 81) or the note name with its octave after the middle-C setting.
    */
    juce::String getNameForMidiNoteNumber (int note, int midiChannel) const;

    /** True when the program-name set of the MIDI output at the end of the track's output
        chain counts its programs from 0.
    */
    bool areMidiPatchesZeroBased() const;

    TrackOutput& getOutput() noexcept               { return *output; }
    const TrackOutput& getOutput() const noexcept   { return *output; }

    /** The node that produces the track's signal in a playback or rendering graph: its
        clips, the tracks that feed it, its plug-ins and its mute and solo state. Owned by
        the caller; never null.
    */
    AudioNode* createAudioNode (const AudioNodeBuildParams&);

    /** True when some plug-in of the edit takes its side-chain input from this track. */
    bool isSidechainSource() const override;

    /** The tracks whose signal this track's plug-ins (its clips' included) take as their
        side-chain input, each once.
    */
    juce::Array<Track*> getSidechainSourceTracks() const;

    /** The program-name set of the MIDI output device at the end of the track's output
        chain (its set index in the MidiProgramManager), or 0, the General MIDI names,
        when the chain ends at no MIDI output.
    */
    int getProgramSetIndex() const;

    /** The name of a bank in that set. */
    juce::String getNameForBank (int bankNumber) const;

    /** The name of a program of a bank in that set. */
    juce::String getNameForProgramNumber (int programNumber, int bankNumber) const;

    /** The bank select value of a bank in that set; the bank number itself without a
        set or for numbers outside 0..15.
    */
    int getBankId (int bankNumber) const;

    /** Resets "midiVProp" and "midiVOffset" from the user setting "midiEditorOctaves". */
    void setMidiEditorOctaves();

    /** Sets the MIDI editor's vertical view without undo: the proportion of the note range
        shown and the offset of its top, both fractions of the whole range. The offset is
        limited to 0 .. 1 - proportion, the proportion then to 0.1 .. 1 - offset (the
        lower limit first).
    */
    void setMidiVerticalPos (double proportion, double offset);

    //==============================================================================
    /** Sounds a note that the user touches in the MIDI editor through the track's own
        playback. Nothing sounds for a negative note, for a note already sounding, or
        (unless forced) while the "playMidiGuideNotes" setting is off; notes above 127
        count as 127. The channel is limited to 1..16.
    */
    void playGuideNote (int note, int midiChannel, int velocity, bool stopOtherFirst, bool forceNote);

    /** Sounds a chord of up to 7 notes (more play nothing), each with the velocity at the
        same index; notes already sounding are skipped.
    */
    void playGuideNotes (const juce::Array<int>& notes, int midiChannel,
                         const juce::Array<int>& velocities, bool stopOthersFirst);

    /** Sends a note-off for every sounding guide note, the last first, and forgets them. */
    void turnOffGuideNotes (int midiChannel);

    /** Hands the message to the track's live node; when none takes it, the edit's
        wasted-MIDI listeners hear of it. Message thread.
    */
    void injectLiveMidiMessage (const juce::MidiMessage&);

    juce::CachedValue<bool> mute, solo, soloIsolate, frozen, frozenIndividually;
    juce::CachedValue<int> maxInputs, compGroup;
    juce::CachedValue<double> midiVProp, midiVOffset;
    juce::CachedValue<juce::String> ghostTracks;
    juce::CachedValue<juce::String> inputDeviceNames[numInputSlots];

private:
    struct InputSlotSource
    {
        juce::WeakReference<Track> track;
        bool midi = false;
    };

    InputSlotSource inputSources[numInputSlots];
    InputDevice* inputDevices[numInputSlots] {};
    std::unique_ptr<TrackOutput> output;
    std::unique_ptr<WaveInputDevice> waveInputDevice;
    std::unique_ptr<VirtualMidiInputDevice> midiInputDevice;

    juce::Array<int> guideNotes;

    /** Asks the track's plug-ins, those of the tracks it feeds, then the master plug-ins,
        until one answers (the function returns true).
    */
    bool askPluginsForMidiName (const std::function<bool (AudioFilter&)>&) const;

    static constexpr std::uint64_t noCachedNumber = ~(std::uint64_t) 0;
    mutable std::atomic<std::uint64_t> cachedAudioTrackNumber { noCachedNumber };

    /** The track's place among the edit's audio tracks, counting from 1 (0 when it is in
        none of the edit's lists); worked out again only after the tracks change.
    */
    int getAudioTrackNumber() const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void updateOwnDeviceAliases();

    void sendGuideNoteOn (int note, int midiChannel, int velocity);
    AudioNode* createTrackContentNode (const AudioNodeBuildParams&);
    AudioNode* createFrozenNode (const AudioNodeBuildParams&);

    struct FreezeUpdater;
    struct FreezeUpdaterDeleter { void operator() (FreezeUpdater*) const; };
    std::unique_ptr<FreezeUpdater, FreezeUpdaterDeleter> freezeUpdater;
    FreezeUpdater& getFreezeUpdater();

    /** Silences the track's playback with All Notes Off on every channel, on the next
        message-thread turn after a MIDI clip is muted; deletes itself when done.
    */
    struct TrackMuter;
    std::unique_ptr<TrackMuter> trackMuter;

    void freezeIndividually();
    void unfreezeIndividually();
    int getFirstFreezePointIndex() const;

    JUCE_DECLARE_NON_COPYABLE (AudioTrack)
};

} // namespace quorvelle_engine
