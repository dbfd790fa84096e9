#pragma once

// The fixture of the control-surface tests: fake MIDI ports "Surface In" and "Keys" in,
// "Surface Out" and "Synth" out, all enabled, a new edit, and test surfaces that go
// with the test.

#include "../quorvelle_PlaybackContextTestHelpers.h"
#include "../quorvelle_DeviceTestHelpers.h"
#include "quorvelle_TestControlSurface.h"

#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

namespace quorvelle_test
{

struct SurfacePortsTest  : public PlaybackTest
{
    void SetUp() override
    {
        PlaybackTest::SetUp();
        ports.inputs = { "Surface In", "Keys" };
        ports.outputs = { "Surface Out", "Synth" };
        startDevices (false, 512);

        for (auto* d : manager->midiInputs)
            d->setEnabled (true);

        for (auto* d : manager->midiOutputs)
            d->setEnabled (true);

        edit = quorvelle_engine::Edit::createNewEdit();
    }

    void TearDown() override
    {
        surfaces.reset();
        PlaybackTest::TearDown();
    }

    quorvelle_engine::PhysicalMidiInputDevice& input (int i)
    {
        return *dynamic_cast<quorvelle_engine::PhysicalMidiInputDevice*> (manager->midiInputs[i]);
    }

    quorvelle_engine::MidiOutputDevice& output (int i)              { return *manager->midiOutputs[i]; }
    quorvelle_engine::ExternalControllerManager& surfaceManager()   { return ScopedTestSurfaces::manager(); }

    /** Lets the queued surface messages reach their surfaces. */
    static void deliverPending()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    std::unique_ptr<ScopedTestSurfaces> surfaces = std::make_unique<ScopedTestSurfaces>();
};

} // namespace quorvelle_test
