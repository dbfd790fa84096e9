#pragma once

// A control-surface device played by the test: it sends the device's messages into the
// surface's MIDI input from a thread of its own, as the system's MIDI thread does, and
// reads back, byte for byte, what the driver sent to the device's output port.

#include "../quorvelle_SurfacePortsTest.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <thread>
#include <vector>

namespace quorvelle_test
{

using Bytes = std::vector<int>;

/** The bytes of a message, as ints for readable comparisons. */
inline Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

/** Hexadecimal text of a message list, for failure output. */
inline std::string describe (const std::vector<Bytes>& messages)
{
    juce::StringArray parts;

    for (auto& m : messages)
    {
        juce::StringArray bytes;

        for (auto b : m)
            bytes.add (juce::String::toHexString (b).paddedLeft ('0', 2));

        parts.add (bytes.joinIntoString (" "));
    }

    return parts.joinIntoString ("\n").toStdString();
}

/** Plays one device on the fixture's "Surface In" (port 0 in) and "Surface Out" (port 0
    out). The driver is made, wrapped by the manager and pointed at both ports.
*/
class SurfaceSimulator
{
public:
    SurfaceSimulator (FakeMidiPorts& p, std::unique_ptr<quorvelle_engine::ControlSurface> surface)
        : ports (p)
    {
        auto& manager = quorvelle_engine::ExternalControllerManager::getInstance();
        driver = surface.get();
        controller = manager.addController (std::move (surface));
        controller->setBackChannelDevice ("Surface Out");
        controller->setMidiInputDevice ("Surface In");
    }

    /** Sends one message from the device, then lets the wrapper hand it to the driver. */
    void play (const Bytes& bytes)
    {
        juce::MemoryBlock data;

        for (auto b : bytes)
        {
            const auto byte = (juce::uint8) b;
            data.append (&byte, 1);
        }

        const juce::MidiMessage m (data.getData(), (int) data.getSize());
        bool delivered = false;
        std::thread midiThread ([&] { delivered = ports.deliver (0, m); });
        midiThread.join();
        ASSERT_TRUE (delivered) << "the surface's input port is not open";
        controller->handleUpdateNowIfNeeded();
    }

    /** Everything the driver sent to the device since the last call. */
    std::vector<Bytes> take()
    {
        std::vector<Bytes> result;
        const auto all = ports.sentTo (0);

        for (size_t i = consumed; i < all.size(); ++i)
            result.push_back (bytesOf (all[i]));

        consumed = all.size();
        return result;
    }

    /** Forgets what was sent so far. */
    void clear()    { take(); }

    FakeMidiPorts& ports;
    quorvelle_engine::ControlSurface* driver = nullptr;
    quorvelle_engine::ExternalController* controller = nullptr;

private:
    size_t consumed = 0;
};

/** The fixture of one driver's tests: the driver on a simulated device on the fixture's
    ports, a selection to follow, and the surface manager let go of the edit at the end.
*/
template <typename Driver>
struct SimulatedSurfaceTest  : public SurfacePortsTest
{
    void SetUp() override
    {
        SurfacePortsTest::SetUp();
        sim = std::make_unique<SurfaceSimulator> (ports, std::make_unique<Driver> (surfaceManager()));
        driver = dynamic_cast<Driver*> (sim->driver);
    }

    void TearDown() override
    {
        surfaceManager().setCurrentEdit (nullptr, nullptr);
        sim.reset();
        SurfacePortsTest::TearDown();
    }

    /** A new audio track of that name with a volume plug-in, which the surface's fader moves. */
    quorvelle_engine::AudioTrack& addTrack (const juce::String& name)
    {
        auto* t = edit->insertNewAudioTrack ({}, nullptr);
        t->setName (name);

        if (quorvelle_engine::ExternalController::findFirstFilter<quorvelle_engine::VolumeAndPanFilter> (*t) == nullptr)
            t->getFilterList()->insertFilter (quorvelle_engine::VolumeAndPanFilter::create(), 0);

        return *t;
    }

    /** Makes the surface follow the edit and the fixture's selection. */
    void followEditAndSelection()
    {
        selection.editViewState = &edit->getViewState();
        surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);
        TestCallouts::get().currentEdit = edit.get();
    }

    /** Presses and lets go of the button that sends that note. */
    void press (int note)
    {
        sim->play ({ 0x90, note, 0x7f });
        sim->play ({ 0x90, note, 0x00 });
    }

    quorvelle_engine::SelectionManager selection;
    std::unique_ptr<SurfaceSimulator> sim;
    Driver* driver = nullptr;
};

} // namespace quorvelle_test
