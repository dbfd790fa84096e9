#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class AudioTrack;
class OutputDevice;

/** Where an audio track's signal goes: an output device named in the DEVICE child of
    OUTPUTDEVICES, the default audio or MIDI output, or another audio track ("track "
    followed by its 1-based number among the edit's audio tracks).
*/
class TrackOutput  : private juce::ValueTree::Listener
{
public:
    explicit TrackOutput (AudioTrack& owner);
    ~TrackOutput() override;

    static constexpr const char* defaultAudioOutputName = "(default audio output)";
    static constexpr const char* defaultMidiOutputName  = "(default MIDI output)";

    /** Resolves a "track " name into the destination track's id, refusing the owner
        itself and any track whose output already leads into the owner.
    */
    void updateOutput();

    /** Stores "track " and the track's number among the audio tracks, or "" for none. */
    void setOutputToTrack (AudioTrack*);

    /** Stores a chosen entry: a track entry ("Track" and a space) as "track " and its
        number, anything else unchanged.
    */
    void setOutputFromName (const juce::String&);

    void setOutputToDefaultDevice (bool midi);

    /** The destination as the user sees it: "Track" and the destination's number among
        the audio tracks while the output feeds a track of the edit, else the stored name.
    */
    juce::String getOutputDestinationName() const;

    /** The text the track header shows for the output: what it feeds into, else the
        alias (or name) of the device it names, else the stored name.
    */
    juce::String getDescriptiveOutputName() const;

    /** The device the stored name names, when it is enabled or followDestinations is
        false. With followDestinations, an output without an enabled device of its own
        that feeds a track gives the device at the end of that chain. Null when none.
    */
    OutputDevice* getOutputDevice (bool followDestinations) const;

    /** Appends the device entries of the output chooser when asked: the default audio
        and MIDI outputs, then every enabled audio and MIDI output, each stored name with
        its display text; the bit of each entry's index marks it as audio or MIDI.
    */
    static void getPossibleOutputDeviceNames (bool include, juce::StringArray& names, juce::StringArray& displayNames,
                                              juce::BigInteger& audioBits, juce::BigInteger& midiBits);

    /** The entries of the output chooser for the selected audio tracks: the devices, then
        every audio track that is neither selected nor fed, directly or through further
        tracks, by one of them ("Track" and its number, with its name when it has one of
        its own). Nothing for an empty selection.
    */
    static void getPossibleOutputNames (const juce::Array<AudioTrack*>& tracks, juce::StringArray& names,
                                        juce::StringArray& displayNames, juce::BigInteger& audioBits,
                                        juce::BigInteger& midiBits);

    /** The resolved destination track, or null when it is missing, the owner or not an
        audio track.
    */
    AudioTrack* getDestinationTrack() const;
    ProjectItemID getDestinationTrackID() const noexcept    { return destTrackID; }

    /** True when this output leads, directly or through further tracks, into the target. */
    bool outputsToDestTrack (AudioTrack& target) const;

    /** True when the output goes where the name says: for an output to another track,
        when the name is a track entry ("Track" and a space) whose number, before any
        "(", is that track's position among the audio tracks; otherwise when the stored
        name equals it, ignoring case, or, with includeDefaultDevices, when one names an
        enabled default output device and the other its default entry.
    */
    bool outputsToDevice (const juce::String& name, bool includeDefaultDevices) const;

    /** True when the stored name finds an audio output device, or the output leads
        through other tracks, none of whose plug-ins blocks audio, to one.
    */
    bool outputsToAudioDevice() const;

    AudioTrack& owner;
    juce::ValueTree state;

private:
    juce::CachedValue<juce::String> outputDevice;
    ProjectItemID destTrackID;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    JUCE_DECLARE_NON_COPYABLE (TrackOutput)
};

} // namespace quorvelle_engine
