#pragma once

// A stand-in Melodyne for tests: a "VST3" plug-in format whose instances offer an ARA
// entry point, a factory and a document controller that record what the host asks of
// them, keep the objects it makes, and render their playback regions by reading the
// clip's audio back through the host's audio-access functions.

#include "../../quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/plugins/ara/quorvelle_ARALibrary.h>

#include <map>
#include <vector>

namespace quorvelle_test
{

struct FakeMelodyne
{
    /** Installs the fake: the format (once per process), the known description and the
        entry-point finder. The known list and finder go back when it is deleted, and the
        process-wide Melodyne factory is shut down so that the next test starts afresh.
    */
    FakeMelodyne();
    ~FakeMelodyne();

    static FakeMelodyne& get();

    /** A description of the fake plug-in as the known list holds it. */
    static juce::PluginDescription describe (const juce::String& format = "VST3", const juce::String& identifier = "fakemelodyne:1",
                                             const juce::String& version = "5.1.0");

    void addKnownDescription (const juce::PluginDescription&);

    //==============================================================================
    // What the fake answers.
    juce::uint32 transformationFlags = quorvelle_engine::ARAApi::timestretch | quorvelle_engine::ARAApi::timestretchReflectingTempo;
    bool offerEntryPoint = true, refuseController = false, refuseBinding = false;
    bool refuseSource = false, refuseRegion = false, analysisIncomplete = false;
    juce::MemoryBlock archiveToStore;
    bool storeResult = true;
    std::vector<quorvelle_engine::ARAContent::Note> notes;
    std::function<void()> onCreateAudioSource;   // called as each source is asked for
    int inputChannels = 2, outputChannels = 2;   // what the instances describe themselves with

    //==============================================================================
    // What the host did.
    juce::StringArray calls;                // one line per controller call, in order
    int initCount = 0, uninitCount = 0, controllersMade = 0, entryPointsReleased = 0, instancesMade = 0;
    quorvelle_engine::ARAApi::InterfaceConfiguration configuration;
    quorvelle_engine::ARAApi::DocumentControllerHostInstance hostInstance;
    juce::String documentName;
    juce::MemoryBlock restoredArchive;      // what beginRestoring read through the host
    juce::AudioBuffer<float> lastInput;     // the block the last processBlock was given

    struct Source
    {
        void* hostRef = nullptr;
        juce::String name, persistentID;
        juce::int64 sampleCount = 0;
        double sampleRate = 0.0;
        int channelCount = 0;
        bool accessEnabled = false;
    };

    struct Region
    {
        Source* source = nullptr;
        quorvelle_engine::ARAApi::PlaybackRegionProperties properties;
        int updates = 0;
    };

    std::map<int, Source> sources;          // by reference number
    std::map<int, juce::String> modifications;
    std::map<int, Region> regions;

    /** The regions each instance's renderer plays (by renderer number). */
    std::map<int, std::vector<int>> rendererRegions;

    /** Counts the calls whose line starts with the text. */
    int count (const juce::String& start) const;

    /** The one region the fake holds, or null when it holds none or several. */
    Region* onlyRegion();

    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The fixture of the Melodyne tests: an edit and the fake. Defined here in full, so that
    the application's tests can use the fake without the engine tests' fixtures.
*/
class MelodyneTest  : public AudioClipTestBase
{
protected:
    void SetUp() override
    {
        AudioClipTestBase::SetUp();
        fake = std::make_unique<FakeMelodyne>();
        sourceFile = writeGeneratedFile (temp.folder.getChildFile ("voice.wav"), 2, (int) (2.0 * clipTestRate));
    }

    void TearDown() override
    {
        held.clear();
        edit.reset();
        fake.reset();
        AudioClipTestBase::TearDown();
    }

    /** A clip of a generated stereo file (2 s, at the tests' rate) in the Melodyne mode. */
    quorvelle_engine::WaveAudioClip* addMelodyneClip (double start = 0.0, double length = 2.0, double offset = 0.0)
    {
        juce::NamedValueSet properties;
        properties.set (ModelIds::elastiqueMode, quorvelle_engine::AudioClipBase::modeMelodyne);
        return addClip (start, length, offset, properties, sourceFile);
    }

    ScopedTempFolder temp;
    juce::File sourceFile;

    std::unique_ptr<FakeMelodyne> fake;
};

} // namespace quorvelle_test
