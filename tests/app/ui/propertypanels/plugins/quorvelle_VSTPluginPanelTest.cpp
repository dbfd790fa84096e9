// The external plug-in panel against the project's own test gain plug-in (VST3) and a
// plug-in that cannot be loaded: the rows of each, wet and dry in decibels, the mirroring
// target's text, and the window shower's count of showing rows.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/VSTPluginPanel.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class VSTPluginPanelTest  : public PluginPanelTest
    {
    protected:
        VSTPlugin* insertGain (int track)
        {
            const auto d = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
            EXPECT_FALSE (d.name.isEmpty());
            auto f = listOf (track).insertFilter (VSTPlugin::create (d), 0);
            edit->getUndoManager().clearUndoHistory();
            return dynamic_cast<VSTPlugin*> (f.get());
        }

        VSTPlugin* insertMissing (int track)
        {
            juce::PluginDescription d;
            d.name = "Nowhere";
            d.pluginFormatName = "VST3";
            d.fileOrIdentifier = "/nonexistent/Nowhere.vst3";
            d.uniqueId = 1234;
            auto f = listOf (track).insertFilter (VSTPlugin::create (d), 0);
            edit->getUndoManager().clearUndoHistory();
            return dynamic_cast<VSTPlugin*> (f.get());
        }
    };
}

TEST_F (VSTPluginPanelTest, ALoadedPluginGetsItsLevelsMirrorTargetAndStandardRows)
{
    auto* p = insertGain (0);
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (VSTPluginSelectableClass::isLoaded (*p));
    const auto s = selectionOf ({ p });
    const auto set = panelFor (s);
    const auto rows = describeRows (set);

    for (const char* r : { "PW@31,0,1", "M@0,6,8", "Wet@20,0,12", "Dry@20,1,12", "Remap on Tempo Change@24,5,8",
                           "Enabled@24,6,8", "Delete@24,7,8" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    EXPECT_FALSE (hasRow (set, "Stop Mirroring"));
    EXPECT_FALSE (hasRow (set, "error_"));

    // A stereo plug-in without a side-chain bus gets no side-chain rows.
    EXPECT_EQ (hasRow (set, "Sidechain Source"), p->supportsSidechain());

    // Two selected: the standard rows only.
    auto* other = insertGain (1);
    const auto two = panelFor (selectionOf ({ p, other }));
    EXPECT_FALSE (hasRow (two, "Wet"));
    EXPECT_TRUE (hasRow (two, "Delete"));
}

TEST_F (VSTPluginPanelTest, WetAndDryShowDecibelsAndAreSetWithUndo)
{
    auto* p = insertGain (0);
    ASSERT_NE (p, nullptr);
    const auto s = selectionOf ({ p });

    struct Case { double gain; const char* text; };
    const Case cases[] = { { 0.5, "-6.02 dB" }, { 1.0, "+0.00 dB" }, { 0.0, "-INF dB" } };

    for (const auto& c : cases)
    {
        set (s, "Wet", c.gain);
        EXPECT_FLOAT_EQ (p->wetGain->getCurrentValue(), (float) c.gain);
        EXPECT_EQ (shownText (get (s, "Wet")), c.text);
    }

    const float dryBefore = p->dryGain->getCurrentValue();
    newTransaction();
    set (s, "Dry", 0.25);
    EXPECT_FLOAT_EQ (p->dryGain->getCurrentValue(), 0.25f);
    undo();
    EXPECT_FLOAT_EQ (p->dryGain->getCurrentValue(), dryBefore);

    set (s, "Enabled", false);
    EXPECT_FALSE (p->isEnabled());
    EXPECT_FALSE ((bool) get (s, "Enabled"));
}

TEST_F (VSTPluginPanelTest, APluginThatCannotLoadShowsTheErrorAndDeleteOnly)
{
    auto* p = insertMissing (0);
    ASSERT_NE (p, nullptr);
    ASSERT_FALSE (VSTPluginSelectableClass::isLoaded (*p));
    const auto s = selectionOf ({ p });

    EXPECT_EQ (describeRows (panelFor (s)).joinIntoString (" "), "error_@0,1,32 Delete@0,6,8");
    EXPECT_EQ (get (s, "error_").toString(), "ERROR! - This plugin couldn't be loaded!");
    EXPECT_TRUE (panelFor (s).pageNames.isEmpty());

    const int before = listOf (0).size();
    set (s, "Delete");
    EXPECT_EQ (listOf (0).size(), before - 1);
}

TEST_F (VSTPluginPanelTest, MirrorTargetNamesTheMirroredPlugin)
{
    auto* a = insertGain (0);
    auto* b = insertGain (1);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    MasterPluginDropTarget target (*a);
    EXPECT_EQ (target.getText(), "Drag-and-drop a plugin here to make this plugin mirror its parameters");

    ASSERT_TRUE (a->setMasterPlugin (b));
    EXPECT_EQ (target.getText(), "This plugin is currently mirroring:\r\n" + b->getName());
    EXPECT_TRUE (hasRow (panelFor (selectionOf ({ a })), "Stop Mirroring"));

    set (selectionOf ({ a }), "Stop Mirroring");
    EXPECT_EQ (a->getMasterPlugin(), nullptr);
}

TEST_F (VSTPluginPanelTest, WindowShowerCountsOnlyWhileItShows)
{
    auto* p = insertGain (0);
    ASSERT_NE (p, nullptr);
    const int before = p->windowState.getShowRequestCount();

    {
        juce::Component parent;
        parent.setSize (100, 100);
        PluginWindowShower shower (p->windowState, *p);
        parent.addAndMakeVisible (shower);
        // Not on the desktop: not showing.
        EXPECT_FALSE (shower.isCountedAsShowing());
        EXPECT_EQ (p->windowState.getShowRequestCount(), before);
    }

    EXPECT_EQ (p->windowState.getShowRequestCount(), before);
}
