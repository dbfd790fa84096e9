#pragma once

// Shared by the device tests: fake MIDI ports and a logger that keeps what it is told.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/devices/quorvelle_MidiPortProvider.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <map>
#include <mutex>

namespace quorvelle_test
{

/** MIDI ports that exist only in memory; every message sent is recorded. */
struct FakeMidiPorts  : public quorvelle_engine::MidiPortProvider
{
    FakeMidiPorts()    { quorvelle_engine::MidiPortProvider::install (this); }
    ~FakeMidiPorts() override   { quorvelle_engine::MidiPortProvider::install (nullptr); }

    juce::StringArray inputs, outputs;
    juce::StringArray failingOutputs, failingInputs;

    std::mutex lock;
    std::vector<std::pair<int, juce::MidiMessage>> sent;   // (port index, message)

    std::vector<juce::MidiMessage> sentTo (int port)
    {
        std::lock_guard<std::mutex> l (lock);
        std::vector<juce::MidiMessage> result;

        for (auto& s : sent)
            if (s.first == port)
                result.push_back (s.second);

        return result;
    }

    juce::StringArray getInputPortNames() override    { return inputs; }
    juce::StringArray getOutputPortNames() override   { return outputs; }

    struct Out  : public quorvelle_engine::MidiOutputPort
    {
        Out (FakeMidiPorts& p, int i) : ports (p), index (i) {}
        void sendMessageNow (const juce::MidiMessage& m) override
        {
            std::lock_guard<std::mutex> l (ports.lock);
            ports.sent.push_back ({ index, m });
        }
        FakeMidiPorts& ports;
        int index;
    };

    struct In  : public quorvelle_engine::MidiInputPort
    {
        In (FakeMidiPorts& p, int i) : ports (p), index (i) {}
        ~In() override
        {
            std::lock_guard<std::mutex> l (ports.lock);
            ports.openInputs.erase (index);
        }
        void start() override {}
        FakeMidiPorts& ports;
        int index;
    };

    /** The callbacks of the open input ports, by port index. */
    std::map<int, juce::MidiInputCallback*> openInputs;

    /** Delivers a message as the system's MIDI thread would; false when the port is closed. */
    bool deliver (int port, const juce::MidiMessage& m)
    {
        juce::MidiInputCallback* cb = nullptr;

        {
            std::lock_guard<std::mutex> l (lock);
            auto found = openInputs.find (port);
            cb = found != openInputs.end() ? found->second : nullptr;
        }

        if (cb != nullptr)
            cb->handleIncomingMidiMessage (nullptr, m);

        return cb != nullptr;
    }

    std::unique_ptr<quorvelle_engine::MidiOutputPort> openOutputPort (int index) override
    {
        if (! juce::isPositiveAndBelow (index, outputs.size()) || failingOutputs.contains (outputs[index]))
            return {};

        return std::make_unique<Out> (*this, index);
    }

    std::unique_ptr<quorvelle_engine::MidiInputPort> openInputPort (int index, juce::MidiInputCallback& cb) override
    {
        if (! juce::isPositiveAndBelow (index, inputs.size()) || failingInputs.contains (inputs[index]))
            return {};

        std::lock_guard<std::mutex> l (lock);
        openInputs[index] = &cb;
        return std::make_unique<In> (*this, index);
    }
};

/** Stores a setup that names the JACK device, as the settings page would. Fails the
    test when JUCE sees no JACK device.
*/
inline void storeJackSetup (juce::AudioDeviceManager& adm)
{
    for (auto* type : adm.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == "JACK")
        {
            juce::StringArray outs, ins;

            for (int attempt = 0; attempt < 20 && outs.isEmpty(); ++attempt)
            {
                if (attempt > 0)
                    juce::Thread::sleep (100);

                type->scanForDevices();
                outs = type->getDeviceNames (false);
                ins = type->getDeviceNames (true);
            }

            ASSERT_FALSE (outs.isEmpty()) << "JUCE sees no JACK device";

            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", outs[0]);
            setup.setAttribute ("audioInputDeviceName", ins.isEmpty() ? juce::String() : ins[0]);
            GlobalFunctions::setXmlProperty ("audio_device_setup", &setup);
            return;
        }
    }

    FAIL() << "JUCE was built without JACK";
}

} // namespace quorvelle_test
