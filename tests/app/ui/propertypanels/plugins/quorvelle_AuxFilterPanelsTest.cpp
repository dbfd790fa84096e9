// The aux send and return panels against real plug-ins: choosing and renaming buses, the
// send level in decibels, muting, and switching the other plug-ins of the same buses.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/AuxFilterPanels.h>

#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Fixture whose helpers put a plug-in on a track and on a given bus. Both helpers empty the
    // undo history, so an undo() in a test can reach back no further than the last plug-in
    // inserted.
    class AuxPanelsTest  : public PluginPanelTest
    {
    protected:
        // Writes the zero-based bus number straight into the plug-in, not through the panel. Bus 0
        // is therefore the one the rows show as "Bus #1".
        AuxSendFilter* send (int track, int bus)
        {
            auto* f = insert<AuxSendFilter> (track, "auxsend");
            f->busNumber = bus;
            edit->getUndoManager().clearUndoHistory();
            return f;
        }

        // Works as send() does, for a return; a send and a return given the same number share one
        // bus.
        AuxReturnFilter* ret (int track, int bus)
        {
            auto* f = insert<AuxReturnFilter> (track, "auxreturn");
            f->busNumber = bus;
            edit->getUndoManager().clearUndoHistory();
            return f;
        }
    };
}

TEST_F (AuxPanelsTest, BusChoicesAreReadBackAsTheBusNumber)
{
    // The number in the text counts from 1 and the stored bus from 0, so "Bus #12 (Vocals)" gives
    // 12 - 1 = 11 whatever the name in brackets. Text without a number, and "Bus #0", give -1.
    struct Case { const char* text; int bus; };
    const Case cases[] = { { "Bus #12 (Vocals)", 11 }, { "Bus #3 (Drums)", 2 }, { "Bus #1", 0 }, { "Bus #16", 15 },
                           { "nothing", -1 }, { "Bus #0", -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (getBusFromChoice (c.text), c.bus) << c.text;

    auto* s = send (0, 0);
    const auto sel = selectionOf ({ s });
    // Naming bus 2 comes before newTransaction(), so the undo below takes back the choice of bus
    // and not the name.
    EditMidiSync::setAuxBusName (*edit, 2, "Drums");

    newTransaction();
    set (sel, "Bus", "Bus #3 (Drums)");
    EXPECT_EQ (s->busNumber.get(), 2);
    EXPECT_EQ (get (sel, "Bus").toString(), "Bus #3 (Drums)");
    // The name row follows the bus just chosen, so it shows the name given to bus 2 although the
    // send started on bus 0.
    EXPECT_EQ (get (sel, "Bus Name").toString(), "Drums");
    undo();
    EXPECT_EQ (s->busNumber.get(), 0);
    EXPECT_EQ (get (sel, "Bus").toString(), "Bus #1");
}

TEST_F (AuxPanelsTest, RowsOfTheSendAndReturnPanels)
{
    auto* s = send (0, 0);
    auto* r = ret (1, 0);

    const auto sendRows = describeRows (panelFor (selectionOf ({ s })));
    for (const char* row : { "Bus@0,0,10", "Bus Name@0,1,10", "Send@0,3,16", "Mute/Unmute@16,3,4",
                             "Disable all other send plugins on this bus@20,0,12", "Enable all other send plugins on this bus@20,1,12" })
        EXPECT_TRUE (sendRows.contains (row)) << row;

    auto returnSet = panelFor (selectionOf ({ r }));
    const auto returnRows = describeRows (returnSet);
    for (const char* row : { "Bus@0,0,10", "Bus Name@0,1,10", "Disable all other return plugins on this bus@20,0,12",
                             "Enable all other return plugins on this bus@20,1,12" })
        EXPECT_TRUE (returnRows.contains (row)) << row;

    EXPECT_FALSE (returnRows.contains ("Send@0,3,16"));
    EXPECT_TRUE (returnSet.pageNames.isEmpty());

    // Both plug-ins have a Bus row of their own, yet a selection mixing the two kinds gets
    // neither; the standard rows such as Delete remain.
    const auto mixed = describeRows (panelFor (selectionOf ({ s, r })));
    EXPECT_FALSE (mixed.contains ("Bus@0,0,10"));
    EXPECT_TRUE (mixed.contains ("Delete@24,7,8"));
}

TEST_F (AuxPanelsTest, SendLevelIsSetInDecibelsAndMuteToggles)
{
    auto* s = send (0, 0);
    const auto sel = selectionOf ({ s });

    // v = e^((dB - 6) x 0.05), 0 at -100 dB and below.
    struct Case { double dB; float position; };
    // At 6 dB the exponent is 0 and the position 1; at 0 dB it is e^-0.3, about 0.741. At -150 dB
    // the formula alone would give about 0.0004, so the 0 expected there comes from the cut at
    // -100 dB.
    const Case cases[] = { { -100.0, 0.0f }, { -150.0, 0.0f }, { 6.0, 1.0f }, { 0.0, (float) std::exp (-0.3) } };

    for (const auto& c : cases)
    {
        set (sel, "Send", c.dB);
        EXPECT_NEAR (s->sendLevel->getCurrentValue(), c.position, 1.0e-6) << c.dB;
    }

    // Relies on the last case having left the send at 0 dB; a case added after it would change
    // what is shown here.
    EXPECT_NEAR (shownNumber (get (sel, "Send")), 0.0, 1.0e-4);
    EXPECT_EQ (shownText (get (sel, "Send")), s->sendLevel->valueToString (s->sendLevel->getCurrentValue()));

    // Sets a level that is neither an end of the range nor the 0 dB from above, so the value that
    // comes back after unmuting can be told from a default. -10 dB is position e^-0.8, about
    // 0.449.
    set (sel, "Send", -10.0);
    set (sel, "Mute/Unmute");
    EXPECT_EQ (s->sendLevel->getCurrentValue(), 0.0f);
    // The second press restores the level from before the mute, although the parameter itself
    // stood at 0 in between.
    set (sel, "Mute/Unmute");
    EXPECT_NEAR (s->sendLevel->getCurrentValue(), std::exp ((-10.0 - 6.0) * 0.05), 1.0e-5);
}

TEST_F (AuxPanelsTest, SwitchingOtherSendsTouchesOnlyTheSelectedBuses)
{
    // Buses 0 and 1 each hold a selected send and a second one; bus 5 has no selected send, and
    // the return shares bus 0 with two sends.
    auto* selected1 = send (0, 0);
    auto* selected2 = send (1, 1);
    auto* sameBus1 = send (0, 0);
    auto* sameBus2 = send (1, 1);
    auto* otherBus = send (1, 5);
    auto* returnOnBus1 = ret (0, 0);
    // Switched off beforehand to show that the command also turns the selected sends on: selected2
    // has to be enabled after it.
    selected2->setEnabled (false);

    const auto sel = selectionOf ({ selected1, selected2 });
    newTransaction();
    set (sel, "Disable all other send plugins on this bus");

    EXPECT_TRUE (selected1->isEnabled());
    EXPECT_TRUE (selected2->isEnabled());
    EXPECT_FALSE (sameBus1->isEnabled());
    EXPECT_FALSE (sameBus2->isEnabled());
    EXPECT_TRUE (otherBus->isEnabled());
    EXPECT_TRUE (returnOnBus1->isEnabled());

    set (sel, "Enable all other send plugins on this bus");
    EXPECT_TRUE (sameBus1->isEnabled());

    // Returns switch returns.
    auto* otherReturn = ret (1, 0);
    // The selected return is on bus 0, as are otherReturn and sameBus1. The send was enabled again
    // just above, so finding it still on shows that this command passes sends by.
    set (selectionOf ({ returnOnBus1 }), "Disable all other return plugins on this bus");
    EXPECT_FALSE (otherReturn->isEnabled());
    EXPECT_TRUE (sameBus1->isEnabled());
}

TEST_F (AuxPanelsTest, RenamingABusRenamesItForEveryPanel)
{
    auto* s = send (0, 3);
    auto* r = ret (1, 3);
    // The return is the manager's selection while the rename goes through the send, so a higher
    // change count means that a panel not used for the rename is told of it too.
    manager->select (r, false);
    // Read after the select, so that the selection itself does not account for the rise.
    const int before = manager->getChangeCount();

    set (selectionOf ({ s }), "Bus Name", "A very long bus name of thirty");
    // The typed name has 30 characters and is cut to its first 20, "A very long bus name"; the
    // return shows it because the name belongs to the bus and not to the send.
    EXPECT_EQ (get (selectionOf ({ r }), "Bus Name").toString(), juce::String ("A very long bus name of thirty").substring (0, 20));
    EXPECT_EQ (get (selectionOf ({ r }), "Bus").toString(), "Bus #4 (" + juce::String ("A very long bus name of thirty").substring (0, 20) + ")");
    EXPECT_GT (manager->getChangeCount(), before);

    // An empty name takes the brackets away as well, leaving the plain number: bus 3 is "Bus #4".
    // This time the return writes and the send reads.
    set (selectionOf ({ r }), "Bus Name", "");
    EXPECT_EQ (get (selectionOf ({ s }), "Bus").toString(), "Bus #4");
}
