#pragma once

// What the app tests that play or record through the tests' private JACK server share:
// a client that feeds a known tone into the engine's first input, and storing the JACK
// device so that the engine's device manager opens it.

#include "quorvelle_JackServer.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <jack/jack.h>

#include <atomic>

namespace quorvelle_app_test
{
    /** A JACK client with one output that plays a 440 Hz sine at half scale. */
    struct ToneClient
    {
        explicit ToneClient (quorvelle_engine::JackLibrary& l) : lib (l)
        {
            client = lib.clientOpen ("qvfeed", JackNoStartServer, nullptr);

            if (client == nullptr)
                return;

            port = lib.portRegister (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            lib.setProcessCallback (client, &ToneClient::process, this);
            active = port != nullptr && lib.activate (client) == 0;
        }

        ~ToneClient()
        {
            if (client != nullptr)
            {
                if (active)
                    lib.deactivate (client);

                lib.clientClose (client);
            }
        }

        static int process (jack_nframes_t n, void* arg)
        {
            auto& self = *static_cast<ToneClient*> (arg);
            auto* out = static_cast<float*> (self.lib.portGetBuffer (self.port, n));

            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (self.frames++) / 44100.0);

            return 0;
        }

        quorvelle_engine::JackLibrary& lib;
        jack_client_t* client = nullptr;
        jack_port_t* port = nullptr;
        bool active = false;
        juce::int64 frames = 0;
    };

    /** A JACK client "qvsink" with one input ("qvsink:in") that keeps the peak of what it
        hears, to show that sound came out of the engine's outputs.
    */
    struct PeakClient
    {
        explicit PeakClient (quorvelle_engine::JackLibrary& l) : lib (l)
        {
            client = lib.clientOpen ("qvsink", JackNoStartServer, nullptr);

            if (client == nullptr)
                return;

            port = lib.portRegister (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            lib.setProcessCallback (client, &PeakClient::process, this);
            active = port != nullptr && lib.activate (client) == 0;
        }

        ~PeakClient()
        {
            if (client != nullptr)
            {
                if (active)
                    lib.deactivate (client);

                lib.clientClose (client);
            }
        }

        static int process (jack_nframes_t n, void* arg)
        {
            auto& self = *static_cast<PeakClient*> (arg);
            auto* in = static_cast<const float*> (self.lib.portGetBuffer (self.port, n));
            float peak = self.peak.load();

            for (jack_nframes_t i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (in[i]));

            self.peak.store (peak);
            return 0;
        }

        quorvelle_engine::JackLibrary& lib;
        jack_client_t* client = nullptr;
        jack_port_t* port = nullptr;
        bool active = false;
        std::atomic<float> peak { 0.0f };
    };

    /** Stores the JACK device of the test's server as the audio device setup, so that the
        next DeviceManager::initialise opens it.
    */
    inline void storeJackDevice (juce::AudioDeviceManager& adm)
    {
        for (auto* type : adm.getAvailableDeviceTypes())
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

                juce::XmlElement setup ("DEVICESETUP");
                setup.setAttribute ("deviceType", "JACK");
                setup.setAttribute ("audioOutputDeviceName", outs[0]);
                setup.setAttribute ("audioInputDeviceName", ins[0]);
                GlobalFunctions::setXmlProperty ("audio_device_setup", &setup);
            }
    }

    /** The process's device manager when an earlier test left one (the playback contexts
        play through that one), else a new one kept in own; either is opened on the JACK
        device of the test's server.
    */
    inline quorvelle_engine::DeviceManager& openJackDeviceManager (std::unique_ptr<quorvelle_engine::DeviceManager>& own)
    {
        auto* devices = quorvelle_engine::DeviceManager::getInstanceIfExists();

        if (devices == nullptr)
        {
            own = std::make_unique<quorvelle_engine::DeviceManager>();
            devices = own.get();
        }

        storeJackDevice (devices->deviceManager);
        devices->initialise();
        return *devices;
    }
}
