// The hover zones of an edit tab: entering after a rest, leaving outside the exit area
// with no button held, and linked zones that count as one.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/mainwindow/HoverZones.h>

using namespace quorvelle_app_test;

namespace
{
    // What a zone's callbacks record. agree is what the enter callback returns, read at the time
    // of the call, so a test can change it between rests.
    struct Counts { int enters = 0, exits = 0; bool agree = true; };

    class HoverZonesTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            tab.setBounds (0, 0, 400, 300);
            zones = std::make_unique<HoverZones> (tab);
        }

        // The callbacks hold counts by reference, so it has to outlive every later update; linked
        // is copied because its callback runs after this call has returned.
        void addZone (const juce::String& name, Counts& counts, juce::Rectangle<int> enter, juce::Rectangle<int> exit,
                      juce::String linked = {})
        {
            zones->setZoneCallbacks (name,
                                     [&counts] { ++counts.enters; return counts.agree; },
                                     [&counts] { ++counts.exits; return true; },
                                     [linked] { return linked; });
            zones->setZoneArea (name, tab, enter, exit);
        }

        /** The mouse at p for n ticks, with the buttons held. */
        void rest (juce::Point<int> p, int ticks, int buttons = 0)
        {
            // The zones take the mouse in screen coordinates, while p is relative to the tab. Each
            // update counts as 50 ms: the first at a new place is the move, so six ticks there
            // make 250 ms of rest, just over the limit.
            for (int i = 0; i < ticks; ++i)
                zones->update (p + tab.getScreenPosition(), buttons);
        }

        // Declared before zones, which is built on it, so that it is destroyed after them.
        juce::Component tab;
        std::unique_ptr<HoverZones> zones;
    };
}

TEST_F (HoverZonesTest, AZoneIsEnteredOnlyAfterTheMouseRestedMoreThan200Ms)
{
    Counts c;
    // The enter strip covers y 290 to 310, running past the tab's bottom edge at 300.
    addZone ("controls", c, { 0, 290, 400, 20 }, { 0, 200, 400, 110 });

    rest ({ 10, 295 }, 1);      // the move
    rest ({ 10, 295 }, 4);      // 200 ms at rest: not yet
    EXPECT_EQ (c.enters, 0);
    rest ({ 10, 295 }, 1);      // 250 ms
    EXPECT_EQ (c.enters, 1);
    EXPECT_TRUE (zones->findZone ("controls")->active);

    rest ({ 10, 295 }, 10);     // one evaluation per rest
    EXPECT_EQ (c.enters, 1);
}

TEST_F (HoverZonesTest, AZoneThatDeclinesStaysInactiveAndIsTriedAtTheNextRest)
{
    Counts c;
    c.agree = false;
    addZone ("panel", c, { 0, 0, 20, 300 }, { 0, 0, 100, 300 });

    rest ({ 5, 50 }, 6);
    EXPECT_EQ (c.enters, 1);
    EXPECT_FALSE (zones->findZone ("panel")->active);

    c.agree = true;
    // One pixel further counts as a move and begins a new rest. More ticks at the old place would
    // not ask the zone again.
    rest ({ 6, 50 }, 6);
    EXPECT_EQ (c.enters, 2);
    EXPECT_TRUE (zones->findZone ("panel")->active);
}

TEST_F (HoverZonesTest, LeavingNeedsTheMouseOutsideTheExitAreaWithNoButtonHeld)
{
    Counts c;
    addZone ("panel", c, { 0, 0, 20, 300 }, { 0, 0, 100, 300 });
    rest ({ 5, 50 }, 6);
    ASSERT_TRUE (zones->findZone ("panel")->active);

    rest ({ 80, 50 }, 1);       // inside the exit area
    EXPECT_EQ (c.exits, 0);

    rest ({ 200, 50 }, 1, 1);   // outside, dragging
    EXPECT_EQ (c.exits, 0);
    EXPECT_TRUE (zones->findZone ("panel")->active);

    // Leaving needs no rest: a single update with the button up is enough.
    rest ({ 201, 50 }, 1, 0);   // released outside
    EXPECT_EQ (c.exits, 1);
    EXPECT_FALSE (zones->findZone ("panel")->active);
}

TEST_F (HoverZonesTest, ALinkedActiveZoneExtendsTheExitArea)
{
    Counts panel, filters;
    // Both zones are entered from x 380 on, but the exit area begins at 250 for the filters and at
    // 330 for the panel, so x 280 lies only in the filters' one.
    addZone ("filters", filters, { 380, 0, 20, 300 }, { 250, 0, 150, 300 });
    addZone ("panel", panel, { 380, 0, 20, 300 }, { 330, 0, 70, 300 }, "filters");

    rest ({ 390, 50 }, 6);
    EXPECT_TRUE (zones->findZone ("panel")->active);
    EXPECT_TRUE (zones->findZone ("filters")->active);

    // Inside the filters' exit area but outside the panel's: the panel stays.
    rest ({ 280, 50 }, 1);
    EXPECT_TRUE (zones->findZone ("panel")->active);
    EXPECT_EQ (panel.exits, 0);

    // x 100 is outside both exit areas, so one update ends both zones.
    rest ({ 100, 50 }, 1);
    EXPECT_FALSE (zones->findZone ("panel")->active);
    EXPECT_FALSE (zones->findZone ("filters")->active);
}

TEST_F (HoverZonesTest, RemovedZonesAndCallbackQueries)
{
    Counts c;
    EXPECT_FALSE (zones->hasZoneCallbacks ("panel"));
    // An area alone does not count as callbacks.
    zones->setZoneArea ("panel", tab, { 0, 0, 10, 10 }, { 0, 0, 20, 20 });
    EXPECT_FALSE (zones->hasZoneCallbacks ("panel"));
    addZone ("panel", c, { 0, 0, 10, 10 }, { 0, 0, 20, 20 });
    EXPECT_TRUE (zones->hasZoneCallbacks ("panel"));

    zones->removeZone ("panel");
    EXPECT_EQ (zones->findZone ("panel"), nullptr);
    // Long enough to enter the zone if it were still there.
    rest ({ 5, 5 }, 6);
    EXPECT_EQ (c.enters, 0);
}
