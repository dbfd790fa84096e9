// A small VST3 effect for the hosting tests: a gain with a 100-sample delay that it
// reports as latency, three programs, a state block of its own, mono and stereo layouts,
// a probe mode that writes what the host's play head says into the audio, and a fault
// mode that fills its output with samples that are not numbers or throws, and a
// misbehaviour mode that crashes or hangs the process that hosts it (only ever set where
// the plug-in runs in a child process).

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
    // Audio runs through a ring buffer of this many samples and is scaled by the gain on its way
    // out. Before that, processBlock looks at the fault, misbehave and probe parameters in that
    // order, and an active one can replace or stop the normal path. prepareToPlay must come first,
    // as it sizes and clears the ring. Programs are presets for the gain parameter, and the saved
    // state holds the gain together with the program number.
    constexpr int delaySamples = 100;

    struct Program { const char* name; float gain; };
    constexpr Program programs[] = { { "Unity", 1.0f }, { "Half", 0.5f }, { "Quarter", 0.25f } };
    constexpr int numPrograms = (int) (sizeof (programs) / sizeof (programs[0]));
}

class TestGainProcessor  : public juce::AudioProcessor
{
public:
    TestGainProcessor()
        : juce::AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // The base class owns the parameters once they are added; the members are plain pointers
        // for reading them.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
        addParameter (probe = new juce::AudioParameterBool (juce::ParameterID { "probe", 1 }, "Probe", false));
        // processBlock compares the index, so the order of these names matters: 1 is NaN and 2 is
        // Throw. The misbehave choices below work the same way.
        addParameter (fault = new juce::AudioParameterChoice (juce::ParameterID { "fault", 1 }, "Fault",
                                                              juce::StringArray { "None", "NaN", "Throw" }, 0));
        addParameter (misbehave = new juce::AudioParameterChoice (juce::ParameterID { "misbehave", 1 }, "Misbehave",
                                                                  juce::StringArray { "None", "Crash", "Hang" }, 0));
        // The reported latency and the ring's length come from one constant. If they differed, a
        // host that compensates for latency would misalign the audio.
        setLatencySamples (delaySamples);
    }

    const juce::String getName() const override                 { return "QuorvelleTestGain"; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    double getTailLengthSeconds() const override                { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();
        // A disabled main bus is neither mono nor stereo, so it is refused too.
        return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

    void prepareToPlay (double, int) override
    {
        // The ring is exactly as long as the delay, which is what lets one position serve for
        // reading and writing. It is cleared so that no audio from an earlier playback comes out.
        delayLine.setSize (std::max (1, getTotalNumOutputChannels()), delaySamples);
        delayLine.clear();
        writePos = 0;
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const int n = buffer.getNumSamples();

        if (fault->getIndex() == 1)
        {
            // Only the middle sample of each channel becomes NaN, index 256 in a block of 512. The
            // rest of the block leaves undelayed and without gain, and the ring does not advance.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, n / 2, std::numeric_limits<float>::quiet_NaN());

            return;
        }

        if (fault->getIndex() == 2)
            throw std::runtime_error ("test fault");

        if (misbehave->getIndex() == 1)
            std::raise (SIGSEGV);

        // The parameter is read again every 50 ms, so the hang ends if another thread sets it
        // back, and the block is then processed as usual.
        while (misbehave->getIndex() == 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        // Channels beyond those prepared are left as they came in, undelayed, instead of indexing
        // past the ring.
        const int channels = std::min (buffer.getNumChannels(), delayLine.getNumChannels());

        if (probe->get())
        {
            // What the play head says, as plain sample values: ppq position on the first
            // channel, tempo on the second, playing flag on the third when there is one.
            double ppq = -1.0, bpm = -1.0;
            bool playing = false;

            // The -1 defaults remain when there is no play head, no position or no such value, so
            // a test can tell a missing answer from a real 0.
            if (auto* ph = getPlayHead())
                if (auto pos = ph->getPosition())
                {
                    ppq = pos->getPpqPosition().orFallback (-1.0);
                    bpm = pos->getBpm().orFallback (-1.0);
                    playing = pos->getIsPlaying();
                }

            // Silences any channel after the third. One value then fills the whole block, and the
            // gain and the delay are skipped.
            buffer.clear();
            if (buffer.getNumChannels() > 0) juce::FloatVectorOperations::fill (buffer.getWritePointer (0), (float) ppq, n);
            if (buffer.getNumChannels() > 1) juce::FloatVectorOperations::fill (buffer.getWritePointer (1), (float) bpm, n);
            if (buffer.getNumChannels() > 2) juce::FloatVectorOperations::fill (buffer.getWritePointer (2), playing ? 1.0f : 0.0f, n);
            return;
        }

        // Read once per block, so a gain change takes effect at a block's edge.
        const float g = gain->get();

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto* d = buffer.getWritePointer (c);
                // The slot is read before it is overwritten and holds the sample stored 100 steps
                // earlier: what goes into slot 0 at step 0 comes out when the position is back at
                // 0, at step 100. The gain applies on the way out, so a change also affects
                // samples already in the ring.
                const float delayed = delayLine.getSample (c, writePos);
                delayLine.setSample (c, writePos, d[i]);
                d[i] = delayed * g;
            }

            // Moves on once per sample, after all channels have used the slot, and wraps from 99
            // to 0. It carries over between calls, so the delay does not depend on the block size.
            writePos = (writePos + 1) % delaySamples;
        }
    }

    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }

    int getNumPrograms() override                               { return numPrograms; }
    int getCurrentProgram() override                            { return currentProgram; }

    void setCurrentProgram (int index) override
    {
        if (index >= 0 && index < numPrograms)
        {
            currentProgram = index;
            // The call expects a normalised value. The table's gains can be passed directly only
            // because the parameter's range is 0 to 1; another range would need a conversion.
            gain->setValueNotifyingHost (programs[index].gain);
        }
    }

    const juce::String getProgramName (int index) override
    {
        return index >= 0 && index < numPrograms ? programs[index].name : "";
    }

    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        juce::XmlElement xml ("QUORVELLETESTGAIN");
        // Saved beside the program because the gain may have been moved since the program was
        // chosen. The probe, fault and misbehave settings are not saved.
        xml.setAttribute ("gain", (double) gain->get());
        xml.setAttribute ("program", currentProgram);
        copyXmlToBinary (xml, dest);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data that is not JUCE's binary XML, or has another tag, leaves the current state as it
        // is.
        if (auto xml = getXmlFromBinary (data, size))
            if (xml->hasTagName ("QUORVELLETESTGAIN"))
            {
                // Clamped because getProgramName and the host use it as an index: a stored 7
                // becomes 2, and a missing one 0. It is set directly, since setCurrentProgram
                // would also put the program's own gain in place.
                currentProgram = juce::jlimit (0, numPrograms - 1, xml->getIntAttribute ("program"));
                *gain = (float) xml->getDoubleAttribute ("gain", 1.0);
            }
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* probe = nullptr;
    juce::AudioParameterChoice* fault = nullptr;
    juce::AudioParameterChoice* misbehave = nullptr;
    juce::AudioBuffer<float> delayLine;
    // The ring slot used next, from 0 to 99 and shared by all channels.
    int writePos = 0;
    int currentProgram = 0;
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the processor.
    return new TestGainProcessor();
}
