// A Melodyne clip's link to the edit's ARA document: its audio source, modification and
// playback region in the plug-in, kept in step with the clip, its analysed notes and the
// node that plays it.
#pragma once

#include <quorvelle_engine/plugins/ara/quorvelle_ARADocument.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_ClipLevelPointers.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <atomic>

namespace quorvelle_engine
{

class AudioClipBase;
class ARAClipPlayer;

//==============================================================================
/** The clip's audio file as an ARA audio source. Its address is the host reference that
    the plug-in hands back to the audio-access functions.
*/
class ARAAudioSourceWrapper
{
public:
    ARAAudioSourceWrapper (ARADocument&, AudioClipBase&, const AudioFile&);
    ~ARAAudioSourceWrapper();

    ARADocument& document;
    AudioClipBase& clip;
    const AudioFile audioFile;
    ARAApi::AudioSourceRef sourceRef = nullptr;

    juce::String name, persistentID;
    ARAApi::AudioSourceProperties properties;

    JUCE_DECLARE_NON_COPYABLE (ARAAudioSourceWrapper)
};

/** What the plug-in reads a source through: the file's cached reader and a buffer. */
struct ARAHostAudioReader
{
    /** A reader of the source's file; its buffer has the file's channels and 8096 samples. */
    static ARAHostAudioReader* createReader (ARAAudioSourceWrapper&);

    AudioFileCache::Reader::Ptr reader;
    juce::AudioBuffer<float> buffer;
    bool bufferIsClear = true;
};

class ARAAudioModificationWrapper
{
public:
    ARAAudioModificationWrapper (ARADocument&, ARAAudioSourceWrapper&, const juce::String& fileName, juce::uint64 contentHash);
    ~ARAAudioModificationWrapper();

    ARADocument& document;
    ARAApi::AudioModificationRef modificationRef = nullptr;
    juce::String name, persistentID;
    ARAApi::AudioModificationProperties properties;

    JUCE_DECLARE_NON_COPYABLE (ARAAudioModificationWrapper)
};

class ARAPlaybackRegionWrapper
{
public:
    ARAPlaybackRegionWrapper (ARADocument&, AudioClipBase&, ARAAudioModificationWrapper&);
    ~ARAPlaybackRegionWrapper();

    /** The region's place from the clip now, told to the plug-in when the region exists. */
    void updateRange();

    /** The properties of the clip as it is: modification time = file time × speed ratio. */
    static ARAApi::PlaybackRegionProperties computeProperties (AudioClipBase&, juce::uint32 flags, ARAApi::MusicalContextRef);

    ARAApi::PlaybackRegionRef regionRef = nullptr;
    ARADocument& document;
    AudioClipBase& clip;
    juce::uint32 transformationFlags = 0;
    ARAApi::PlaybackRegionProperties properties;

    JUCE_DECLARE_NON_COPYABLE (ARAPlaybackRegionWrapper)
};

/** The ARA objects of one content of the clip; replaced whole when the content changes. */
struct ARAPlaybackRegionAndSource
{
    ARAPlaybackRegionAndSource (ARADocument&, const ARAApi::PlugInExtensionInstance* renderer);
    ~ARAPlaybackRegionAndSource();

    ARADocument& document;
    std::unique_ptr<ARAPlaybackRegionWrapper> region;
    std::unique_ptr<ARAAudioSourceWrapper> source;
    const ARAApi::PlugInExtensionInstance* renderer = nullptr;
    std::unique_ptr<ARAAudioModificationWrapper> modification;

    JUCE_DECLARE_NON_COPYABLE (ARAPlaybackRegionAndSource)
};

//==============================================================================
/** Set up for an audio clip in the Melodyne mode: it binds a Melodyne instance of the
    clip's own to the edit's document controller and keeps the clip's ARA objects up to
    date. Valid exactly when that succeeded (it then has a player).
*/
class MelodyneFileReader  : public juce::ReferenceCountedObject,
                            public juce::ChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MelodyneFileReader>;

    MelodyneFileReader (Edit&, AudioClipBase&);
    ~MelodyneFileReader() override;

    bool isValid() const noexcept                   { return player != nullptr; }

    /** The clip changed: updates its ARA objects now on the message thread while the
        transport allows graph rebuilds, otherwise within 100 ms of that.
    */
    void updateContent();

    /** The notes the plug-in found in the clip's audio, note-ons paired with their
        note-offs, in seconds of the source; empty without a player or notes.
    */
    juce::MidiMessageSequence getAnalysedMIDISequence();

    /** Shows the window of the clip's plug-in at once. */
    void showPluginWindow();

    /** The node that plays the clip through its plug-in, or null without a player. */
    std::unique_ptr<AudioNode> createAudioNode (const ClipLevelPointers&);

    std::unique_ptr<ARAClipPlayer> player;

    class MelodyneAudioNode;

private:
    JUCE_DECLARE_NON_COPYABLE (MelodyneFileReader)
};

//==============================================================================
class ARAClipPlayer  : public SelectableListener
{
public:
    ARAClipPlayer (MelodyneFileReader&, AudioClipBase&, Edit&);
    ~ARAClipPlayer() override;

    /** Brings the ARA objects in step with the clip (message thread). */
    void internalUpdateContent();

    /** The identity of the clip's content: file hash, modification time and item id. */
    juce::uint64 computeContentHash() const;

    /** The tempo sequence changed: the plug-in reads the musical context again. */
    void selectableObjectChanged (Selectable*) override;
    void selectableObjectDeleted (Selectable*) override {}

    /** The document, when the edit has one. */
    ARADocument* getDocument() const;

    /** Whether the plug-in is still analysing the source (read by the node). */
    bool isAnalysing() const noexcept;

    struct ContentUpdater;
    struct ContentAnalyser;
    struct ModelUpdater;
    class EditingScope;

    std::unique_ptr<ContentAnalyser> contentAnalyser;
    MelodyneFileReader& reader;
    AudioClipBase& clip;
    const AudioFile audioFile;
    Edit& edit;
    std::unique_ptr<ExtensionInstance> binding;
    std::unique_ptr<ARAPlaybackRegionAndSource> regionAndSource;
    juce::uint64 contentHash = 0;
    std::unique_ptr<ContentUpdater> contentUpdater;
    std::unique_ptr<ModelUpdater> modelUpdater;

    /** The timers' intervals. */
    static constexpr int contentUpdateIntervalMs = 100, analysisIntervalMs = 100, modelUpdateIntervalMs = 3000;

    void startModelUpdater();

private:
    JUCE_DECLARE_NON_COPYABLE (ARAClipPlayer)
};

} // namespace quorvelle_engine
