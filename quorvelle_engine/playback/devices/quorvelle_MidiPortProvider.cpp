/*
 * Lists and opens the system's MIDI ports through JUCE and JACK, unless another provider has been
 * installed. A port is addressed by its position in a list that is fetched again for each call, so
 * an index holds only while the system's list stays as it was. Inputs form one combined list,
 * sequencer sources first, and opening an input splits the index at the same boundary. Callers
 * reach all of this through get.
 */
#include "quorvelle_MidiPortProvider.h"
#include "quorvelle_JackMidiInput.h"

namespace quorvelle_engine
{

namespace
{
    // Built only from a non-null port, as openOutputPort tests the pointer first; sendMessageNow
    // therefore dereferences it unchecked.
    struct SystemMidiOutputPort  : public MidiOutputPort
    {
        explicit SystemMidiOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

        void sendMessageNow (const juce::MidiMessage& m) override   { output->sendMessageNow (m); }

        std::unique_ptr<juce::MidiOutput> output;
    };

    struct SystemMidiInputPort  : public MidiInputPort
    {
        explicit SystemMidiInputPort (std::unique_ptr<juce::MidiInput> i) : input (std::move (i)) {}
        // Stops delivery first; the port itself is deleted after this body, when the member goes.
        ~SystemMidiInputPort() override   { input->stop(); }

        void start() override   { input->start(); }

        std::unique_ptr<juce::MidiInput> input;
    };

    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& infos)
    {
        juce::StringArray names;

        for (auto& info : infos)
            names.add (info.name);

        return names;
    }

    struct SystemMidiPortProvider  : public MidiPortProvider
    {
        /** The sequencer's sources, then the MIDI sources of a running JACK server. */
        juce::StringArray getInputPortNames() override
        {
            auto names = getSequencerInputNames();
            names.addArray (JackMidiPorts::getSourcePortNames());
            return names;
        }

        // Gives both the head of the input list and the boundary used by openInputPort, so the two
        // agree on where the JACK sources begin.
        static juce::StringArray getSequencerInputNames()
        {
            return MidiPortProvider::isSystemMidiAvailable() ? namesOf (juce::MidiInput::getAvailableDevices())
                                                             : juce::StringArray();
        }

        juce::StringArray getOutputPortNames() override
        {
            return MidiPortProvider::isSystemMidiAvailable() ? namesOf (juce::MidiOutput::getAvailableDevices())
                                                             : juce::StringArray();
        }

        std::unique_ptr<MidiOutputPort> openOutputPort (int index) override
        {
            if (! MidiPortProvider::isSystemMidiAvailable())
                return {};

            auto devices = juce::MidiOutput::getAvailableDevices();

            if (! juce::isPositiveAndBelow (index, devices.size()))
                return {};

            if (auto o = juce::MidiOutput::openDevice (devices.getReference (index).identifier))
                return std::make_unique<SystemMidiOutputPort> (std::move (o));

            return {};
        }

        std::unique_ptr<MidiInputPort> openInputPort (int index, juce::MidiInputCallback& callback) override
        {
            // With 3 sequencer inputs, index 4 means JACK source 1. Without a sequencer the count
            // is 0, and index 0 is already the first JACK source. A negative index takes the
            // sequencer path and fails the range check there.
            const int numSequencerInputs = getSequencerInputNames().size();

            if (index >= numSequencerInputs)
            {
                const auto jackSources = JackMidiPorts::getSourcePortNames();

                if (! juce::isPositiveAndBelow (index - numSequencerInputs, jackSources.size()))
                    return {};

                return JackMidiPorts::openInputPort (jackSources[index - numSequencerInputs], callback);
            }

            if (! MidiPortProvider::isSystemMidiAvailable())
                return {};

            auto devices = juce::MidiInput::getAvailableDevices();

            if (! juce::isPositiveAndBelow (index, devices.size()))
                return {};

            // The callback is bound here, but messages arrive only after start has been called on
            // the returned port.
            if (auto i = juce::MidiInput::openDevice (devices.getReference (index).identifier, &callback))
                return std::make_unique<SystemMidiInputPort> (std::move (i));

            return {};
        }
    };

    // Not owned; null means the system's provider is in use.
    std::atomic<MidiPortProvider*> installedProvider { nullptr };
}

MidiPortProvider& MidiPortProvider::get()
{
    // Built on the first call and kept until the program ends, so the reference stays valid when a
    // provider is installed and removed again.
    static SystemMidiPortProvider systemProvider;

    if (auto* p = installedProvider.load())
        return *p;

    return systemProvider;
}

void MidiPortProvider::install (MidiPortProvider* p)
{
    installedProvider = p;
}

bool MidiPortProvider::isSystemMidiAvailable()
{
   #if JUCE_LINUX
    // Without the sequencer device JUCE's ALSA client cannot be made at all.
    return juce::File ("/dev/snd/seq").exists();
   #else
    return true;
   #endif
}

} // namespace quorvelle_engine
