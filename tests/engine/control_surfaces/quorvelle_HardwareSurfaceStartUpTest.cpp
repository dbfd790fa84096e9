// Start-up makes the hardware surfaces' controllers in their order, each taking the ports
// its settings name.

#include "quorvelle_SurfacePortsTest.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationRemoteSl.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_Tranzport.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

TEST_F (SurfacePortsTest, StartUpMakesTheHardwareSurfacesInOrderWithTheirStoredPorts)
{
    GlobalFunctions::setProperty ("externControlIn_Novation ReMOTE SL", "Surface In");
    GlobalFunctions::setProperty ("externControlOut_Novation ReMOTE SL", "Surface Out");

    auto& manager = surfaceManager();
    manager.initialise();

    juce::StringArray names;
    ExternalController* remoteSl = nullptr;

    for (auto* c : manager.getControllers())
    {
        if (dynamic_cast<MackieC4*> (c->surface.get()) != nullptr
             || dynamic_cast<TranzportControlSurface*> (c->surface.get()) != nullptr
             || dynamic_cast<AlphaTrackControlSurface*> (c->surface.get()) != nullptr
             || dynamic_cast<NovationRemoteSl*> (c->surface.get()) != nullptr)
            names.add (c->surface->surfaceName);

        if (dynamic_cast<NovationRemoteSl*> (c->surface.get()) != nullptr)
            remoteSl = c;
    }

    EXPECT_EQ (names, juce::StringArray ({ "Mackie C4", "Frontier Design Group Tranzport",
                                           "Frontier Design Group AlphaTrack", "Novation ReMOTE SL" }));

    ASSERT_NE (remoteSl, nullptr);
    EXPECT_TRUE (remoteSl->isActive());
    EXPECT_EQ (remoteSl->backChannelDevice, &output (0));
    EXPECT_TRUE (output (0).clockRequested);   // the ReMOTE SL asks its output for MIDI clock

    // The others have no ports chosen and stay inactive.
    for (auto* c : manager.getControllers())
        if (c != remoteSl && names.contains (c->surface->surfaceName))
        {
            EXPECT_FALSE (c->isActive()) << c->surface->surfaceName;
        }

    // The online message went out first on the ReMOTE SL's port.
    const auto sent = ports.sentTo (0);
    ASSERT_FALSE (sent.empty());
    const juce::uint8 online[] = { 0xf0, 0x00, 0x20, 0x29, 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01, 0xf7 };
    ASSERT_EQ (sent[0].getRawDataSize(), (int) sizeof (online));
    EXPECT_EQ (std::memcmp (sent[0].getRawData(), online, sizeof (online)), 0);
}
