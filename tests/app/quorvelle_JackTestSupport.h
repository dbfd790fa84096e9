#pragma once

// What the app tests that play or record through the tests' private JACK server share:
// a client that feeds a known tone into the engine's first input, and storing the JACK
// device so that the engine's device manager opens it.

#include "quorvelle_JackServer.h"
#include "../engine/quorvelle_DeviceTestHelpers.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <jack/jack.h>

#include <atomic>
#include <cmath>

namespace quorvelle_app_test
{
    /** A JACK client of the tests with one audio port. A derived client calls start()
        at the end of its constructor and stop() first in its destructor, so that the
        port's blocks reach processBlock only while the whole object exists.
    */
    struct OnePortClient
    {
        OnePortClient (quorvelle_engine::JackLibrary& l, const char* clientName, const char* portName, unsigned long portFlags)
            : lib (l)
        {
            client = lib.clientOpen (clientName, JackNoStartServer, nullptr);

            if (client != nullptr)
                port = lib.portRegister (client, portName, JACK_DEFAULT_AUDIO_TYPE, portFlags, 0);
        }

        virtual ~OnePortClient()
        {
            stop();

            if (client != nullptr)
                lib.clientClose (client);
        }

        /** One block of the port's samples. */
        virtual void processBlock (float* samples, jack_nframes_t numSamples) = 0;

        void start()
        {
            if (client == nullptr || port == nullptr)
                return;

            lib.setProcessCallback (client, &OnePortClient::process, this);
            active = lib.activate (client) == 0;
        }

        void stop()
        {
            if (active)
                lib.deactivate (client);

            active = false;
        }

        static int process (jack_nframes_t n, void* arg)
        {
            auto& self = *static_cast<OnePortClient*> (arg);
            self.processBlock (static_cast<float*> (self.lib.portGetBuffer (self.port, n)), n);
            return 0;
        }

        quorvelle_engine::JackLibrary& lib;
        jack_client_t* client = nullptr;
        jack_port_t* port = nullptr;
        bool active = false;
    };

    /** A JACK client with one output that plays a 440 Hz sine at half scale. */
    struct ToneClient  : public OnePortClient
    {
        explicit ToneClient (quorvelle_engine::JackLibrary& l) : OnePortClient (l, "qvfeed", "out", JackPortIsOutput)   { start(); }
        ~ToneClient() override   { stop(); }

        void processBlock (float* out, jack_nframes_t n) override
        {
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (frames++) / 44100.0);
        }

        juce::int64 frames = 0;
    };

    /** A JACK client with one input ("qvlisten:in") that keeps the largest magnitude it
        has heard.
    */
    struct LevelClient  : public OnePortClient
    {
        explicit LevelClient (quorvelle_engine::JackLibrary& l) : OnePortClient (l, "qvlisten", "in", JackPortIsInput)   { start(); }
        ~LevelClient() override   { stop(); }

        void processBlock (float* in, jack_nframes_t n) override
        {
            float p = peak.load();

            for (jack_nframes_t i = 0; i < n; ++i)
                p = std::max (p, std::abs (in[i]));

            peak = p;
        }

        std::atomic<float> peak { 0.0f };
    };

    /** Writes into the saved edit, as the edit stores its input assignments after its
        tracks, that the input of that name feeds the track, armed; the edit's other
        assignments go. False when the file could not be read or written.
    */
    inline bool storeArmedInputAssignment (const juce::File& editFile, const juce::String& inputName, const juce::String& trackID)
    {
        auto xml = juce::parseXML (editFile);

        if (xml == nullptr)
            return false;

        xml->deleteAllChildElementsWithTagName ("DEVICESEX");
        auto* devices = new juce::XmlElement ("DEVICESEX");
        auto* input = devices->createNewChildElement ("INPUTDEVICE");
        input->setAttribute ("name", inputName);
        input->setAttribute ("targetTrack", trackID);
        input->setAttribute ("targetIndex", 0);
        input->setAttribute ("armed", 1);

        int after = -1;

        for (int i = 0; i < xml->getNumChildElements(); ++i)
            if (xml->getChildElement (i)->hasTagName ("TRACK"))
                after = i;

        xml->insertChildElement (devices, after + 1);
        return xml->writeTo (editFile);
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

        quorvelle_test::storeJackSetup (devices->deviceManager);
        devices->initialise();
        return *devices;
    }
}
