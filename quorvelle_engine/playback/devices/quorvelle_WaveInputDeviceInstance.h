// One wave input joined to one edit's playback context: live input, recording and clips.
#pragma once

#include "quorvelle_WaveInputDevice.h"
#include "quorvelle_WaveInputRecording.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>

namespace quorvelle_engine
{

class EditViewState;
class Project;
class ProjectItem;

//==============================================================================
/** A wave input in one edit's playback context. Every block of the input passes through
    acceptInputBuffer on the audio thread: the gain is applied, the level meter and the
    retrospective buffer are fed, the live-input nodes receive it and, while recording,
    it is queued for the recording thread. Stopping turns the file into a clip.
*/
class WaveInputDeviceInstance  : public InputDeviceInstance
{
public:
    WaveInputDeviceInstance (WaveInputDevice&, EditPlaybackContext&);
    ~WaveInputDeviceInstance() override;

    WaveInputDevice& getWaveInput() const noexcept     { return static_cast<WaveInputDevice&> (owner); }

    bool isLivePlayEnabled() override;
    bool isRecordingActive() override;
    bool shouldTrackContentsBeMuted() override;
    juce::String prepareToRecord (int blockSize, bool punchIn, double playStart,
                                  double recordStart, double sampleRate) override;
    bool startRecording() override                      { return true; }
    bool isRecording() override;
    void closeRecordingFile() override;
    void discardRecordings() override;
    juce::File getRecordingFile() override;
    double getPunchInTime() override;
    bool stopRecording() override;
    void applyLastRecordingToEdit (bool isLooping, bool discard, SelectionManager*,
                                   double recordStart, double recordEnd,
                                   double loopStart, double loopEnd) override;
    bool applyRetrospectiveRecord (SelectionManager*) override;
    AudioNode* createLiveInputNode() override;

    /** Audio thread, with the input's instance lock held: one block of the input. */
    void acceptInputBuffer (const float* const* deviceChannels, int numDeviceChannels, int numSamples,
                            LevelMeasurer*, RetrospectiveRecordBuffer*, double streamTime, bool firstInstance);

    /** The recording's context (message thread, for tests and the transport). */
    RecordingContext* getRecordingContext() const noexcept  { return recordingContext.get(); }

    /** The adjustment in seconds for latency: (device input + output latency in ms and
        the input's manual adjustment) × 0.001, clamped to -3 … 3; no device latency for
        track inputs or without a device.
    */
    double getLatencyAdjustmentSeconds() const;

    /** The name of a new clip on the track: the track's name, " ", "Recording", " " and the
        first number no clip of the track uses (ignoring case).
    */
    static juce::String getNewClipName (AudioTrack&);

    /** Removes the track's material in [start, end): clips inside go, clips across an
        end are split there first.
    */
    static void deleteTrackRegion (AudioTrack&, double start, double end);

    //==============================================================================
    /** Plays this instance's live input inside a track's graph (end-to-end monitoring). */
    class InputAudioNode  : public LeafAudioNode
    {
    public:
        explicit InputAudioNode (WaveInputDeviceInstance&);
        ~InputAudioNode() override;

        void getAudioNodeProperties (AudioNodeProperties&) override;
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
        bool pruneInputs (bool keepAudio, bool) override    { return keepAudio; }
        void releaseAudioNodeResources() override;
        void renderAdding (const AudioRenderContext&) override;

        /** Audio thread: appends one block of input (under the node lock). */
        void addInput (const juce::AudioBuffer<float>& input, bool inputIsClear, int numSamples);

        /** The millisecond clock; replaceable by tests. */
        std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

    private:
        WaveInputDeviceInstance& instance;
        double sampleRate;
        juce::CriticalSection nodeLock;
        int samplesAvailable = 0;
        juce::uint32 lastRenderTime = 0;
        juce::AudioBuffer<float> buffer;
        bool bufferIsClear = true;

        void unregister();
    };

    EditViewState& viewState;

    /** Set for every block while recording; read by shouldTrackContentsBeMuted. */
    std::atomic<bool> insidePunchRange { false };

private:
    juce::CriticalSection recordingLock;
    std::unique_ptr<RecordingContext> recordingContext;

    juce::AudioBuffer<float> inputBuffer;
    juce::Array<InputAudioNode*> liveNodes;
    juce::CriticalSection liveNodeLock;

    void recordBlock (RecordingContext&, int numSamples, double streamTime);
    void destroyContext (std::unique_ptr<RecordingContext>);
    AudioTrack* findTargetTrack();
    /** Splits a loop recording: each pass after the first goes into a take file of its
        own with an item of the project, and the recorded file keeps the first pass.
    */
    void makeLoopTakes (Project&, ProjectItem& recorded, double loopLength, double recordedLength,
                        juce::Array<juce::ReferenceCountedObjectPtr<ProjectItem>>& takes,
                        juce::Array<juce::File>& recordedFiles);

    /** Passes shorter than this make no take. */
    static constexpr double minimumTakeLength = 0.1;

    JUCE_DECLARE_NON_COPYABLE (WaveInputDeviceInstance)
};

} // namespace quorvelle_engine
