// The external plug-in panel against the project's own test gain plug-in (VST3) and a
// plug-in that cannot be loaded: the rows of each, wet and dry in decibels, the mirroring
// target's text, the program row's menu and keys, and the window shower's count of
// showing rows.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/VSTPluginPanel.h>
#include <ui/propertypanels/plugins/MappedParamPropertyComp.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>

#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks the property panel of external plug-ins by driving its rows by name and comparing
    // what they show with the plug-in's own state. A test inserts a plug-in at the head of a
    // track's list, makes a selection of it, builds the panel for that selection, and then reads
    // or sets rows through the fixture's helpers. Inserting also clears the undo history, so an
    // undo in a test reaches only what the test did itself. The insert helpers return plain
    // pointers that may be null, so callers assert on them before use.
    class VSTPluginPanelTest  : public PluginPanelTest
    {
    protected:
        VSTPlugin* insertGain (int track)
        {
            // The description comes from a scan of the built bundle. An empty name is only an
            // expectation here, so the helper carries on and the caller's null check decides
            // whether the test stops.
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
            // The path leads to no file, so creating the plug-in still yields a VSTPlugin object,
            // but one that isLoaded reports as not loaded.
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

    // Each text reads name@column,row,width on a grid of 32 columns: Wet starts at column 20 and
    // is 12 wide, so it ends at 32, as do the 8-wide rows that start at 24.
    for (const char* r : { "PW@31,0,1", "M@0,6,8", "Wet@20,0,12", "Dry@20,1,12", "Remap on Tempo Change@24,5,8",
                           "Enabled@24,6,8", "Delete@24,7,8" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    // No master plug-in has been set yet, so there is nothing to stop mirroring, and the error row
    // belongs to plug-ins that failed to load.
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

    // The row takes a linear gain and shows 20 * log10 of it: 0.5 gives -6.02, 1.0 gives zero with
    // a plus sign, and 0.0, which has no logarithm, is shown as -INF.
    struct Case { double gain; const char* text; };
    const Case cases[] = { { 0.5, "-6.02 dB" }, { 1.0, "+0.00 dB" }, { 0.0, "-INF dB" } };

    for (const auto& c : cases)
    {
        set (s, "Wet", c.gain);
        EXPECT_FLOAT_EQ (p->wetGain->getCurrentValue(), (float) c.gain);
        EXPECT_EQ (shownText (get (s, "Wet")), c.text);
    }

    const float dryBefore = p->dryGain->getCurrentValue();
    // A new transaction separates the Dry change from the Wet changes made in the loop, so the
    // single undo below takes back the Dry level alone.
    newTransaction();
    set (s, "Dry", 0.25);
    EXPECT_FLOAT_EQ (p->dryGain->getCurrentValue(), 0.25f);
    undo();
    EXPECT_FLOAT_EQ (p->dryGain->getCurrentValue(), dryBefore);

    set (s, "Enabled", false);
    EXPECT_FALSE (p->isEnabled());
    EXPECT_FALSE ((bool) get (s, "Enabled"));
}

TEST_F (VSTPluginPanelTest, ASuiteEffectsWetAndDryRowsAreTheHostsLevelsBesideTheEffectsOwnMix)
{
    // The stereo delay mixes 70 % dry and 30 % wet itself; the panel's two rows are the
    // levels at which the host mixes the effect's output with its input, full wet and no
    // dry as a new plug-in starts, and neither moves the other.
    auto& known = quorvelle_test::filterManager().knownPluginList;
    // The known list belongs to the shared filter manager and outlives this test. The cleaner
    // empties it on leaving the scope, even when an ASSERT returns early, so the suite's types do
    // not stay behind for other tests.
    const struct SuiteListCleaner { juce::KnownPluginList& list; ~SuiteListCleaner() { list.clear(); } } cleaner { known };
    quorvelle::installEffectSuite (quorvelle_test::filterManager());

    juce::PluginDescription delayType;

    for (const auto& d : known.getTypes())
        if (d.pluginFormatName == "QuorvelleInternal" && d.name == "#QStereo Delay")
            delayType = d;

    // If the loop found no match, delayType still has its empty name and the test stops here
    // instead of inserting a blank description.
    ASSERT_EQ (delayType.name, "#QStereo Delay");
    auto* p = dynamic_cast<VSTPlugin*> (listOf (0).insertFilter (VSTPlugin::create (delayType), 0).get());
    ASSERT_NE (p, nullptr);
    ASSERT_NE (p->getAudioPluginInstance(), nullptr);
    edit->getUndoManager().clearUndoHistory();

    // Reads the level from the plug-in instance's own parameters, bypassing the panel, whose rows
    // have the same names. A missing parameter gives a text such as "no Wet", which makes the
    // failed comparison explain itself.
    const auto ownLevel = [&] (const char* name)
    {
        for (auto* param : p->getAudioPluginInstance()->getParameters())
            if (param->getName (100) == name)
                return param->getCurrentValueAsText() + " " + param->getLabel();

        return juce::String ("no " + juce::String (name));
    };

    const auto s = selectionOf ({ p });
    EXPECT_EQ (shownText (get (s, "Wet")), "+0.00 dB");
    EXPECT_EQ (shownText (get (s, "Dry")), "-INF dB");
    EXPECT_EQ (ownLevel ("Wet"), "30.0 %");
    EXPECT_EQ (ownLevel ("Dry"), "70.0 %");

    set (s, "Wet", 0.5);
    EXPECT_EQ (shownText (get (s, "Wet")), "-6.02 dB");
    EXPECT_EQ (ownLevel ("Wet"), "30.0 %");
}

TEST_F (VSTPluginPanelTest, APluginThatCannotLoadShowsTheErrorAndDeleteOnly)
{
    auto* p = insertMissing (0);
    ASSERT_NE (p, nullptr);
    ASSERT_FALSE (VSTPluginSelectableClass::isLoaded (*p));
    const auto s = selectionOf ({ p });

    // The whole joined text is compared, so an extra row or a different order fails as well.
    EXPECT_EQ (describeRows (panelFor (s)).joinIntoString (" "), "error_@0,1,32 Delete@0,6,8");
    EXPECT_EQ (get (s, "error_").toString(), "ERROR! - This plugin couldn't be loaded!");
    EXPECT_TRUE (panelFor (s).pageNames.isEmpty());

    const int before = listOf (0).size();
    // Setting the Delete row without a value works as a press of its button.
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
    // The same target object made before the mirroring began now gives the new text, so the text
    // has to follow the plug-in's current master without the target being rebuilt.
    EXPECT_EQ (target.getText(), "This plugin is currently mirroring:\r\n" + b->getName());
    EXPECT_TRUE (hasRow (panelFor (selectionOf ({ a })), "Stop Mirroring"));

    set (selectionOf ({ a }), "Stop Mirroring");
    EXPECT_EQ (a->getMasterPlugin(), nullptr);
}

TEST_F (VSTPluginPanelTest, TheProgramRowChoosesProgramsFromItsMenuAndSteppingKeys)
{
    auto* p = insertGain (0);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumPrograms(), 3);
    const auto set = panelFor (selectionOf ({ p }));
    const auto rows = describeRows (set);
    EXPECT_TRUE (rows.contains ("Program@0,0,16")) << rows.joinIntoString (" ");
    EXPECT_TRUE (rows.contains ("Preset@0,1,8")) << rows.joinIntoString (" ");

    auto* holder = dynamic_cast<VSTProgramHolder*> (findRow (set, "Program"));
    ASSERT_NE (holder, nullptr);
    VSTProgramComponent* chooser = nullptr;

    // The chooser is a child of the row's holder component, so it is picked out by type.
    for (auto* c : holder->getChildren())
        if (auto* v = dynamic_cast<VSTProgramComponent*> (c))
            chooser = v;

    ASSERT_NE (chooser, nullptr);
    // Starts from a known program. The chooser is refreshed by hand so that the check does not
    // depend on when it hears of the change.
    p->setCurrentProgram (0, true);
    chooser->refresh();
    EXPECT_EQ (chooser->getShownText(), p->getNumberedProgramName (0).trim());

    // The menu: the rename item, then every program with the current one ticked; the
    // third program chosen becomes current and is shown.
    responder.menuAnswers.push_back (3);
    chooser->showProgramMenu();
    ASSERT_FALSE (responder.menusShown.empty());
    const auto items = responder.menusShown.back();
    EXPECT_EQ (items[0], "Rename Current Program...");

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (items.contains (p->getNumberedProgramName (i))) << p->getNumberedProgramName (i);

    // Answer 3 selects the program with index 2, because the programs are counted from 0.
    EXPECT_EQ (p->getCurrentProgram(), 2);
    EXPECT_EQ (chooser->getShownText(), p->getNumberedProgramName (2).trim());

    // A dismissed menu changes nothing.
    chooser->showProgramMenu();
    // The one queued answer was used up by the first menu, so this second one comes back without a
    // choice.
    EXPECT_EQ (p->getCurrentProgram(), 2);

    // The keys step through the programs and stop at the ends.
    struct Step { int key; int expected; };
    // The steps build on each other, starting from program 2 as the menu left it: down stays at 2,
    // up goes to 1, home to 0, up stays at 0 and end jumps to 2.
    const Step steps[] = { { juce::KeyPress::downKey, 2 }, { juce::KeyPress::upKey, 1 }, { juce::KeyPress::homeKey, 0 },
                           { juce::KeyPress::upKey, 0 }, { juce::KeyPress::endKey, 2 } };

    for (const auto& step : steps)
    {
        // A stepping key counts as handled even at either end, where the program does not change.
        EXPECT_TRUE (chooser->keyPressed (juce::KeyPress (step.key)));
        EXPECT_EQ (p->getCurrentProgram(), step.expected) << step.key;
        EXPECT_EQ (chooser->getShownText(), p->getNumberedProgramName (step.expected).trim());
    }

    EXPECT_FALSE (chooser->keyPressed (juce::KeyPress ('x')));
}

TEST_F (VSTPluginPanelTest, WindowShowerCountsOnlyWhileItShows)
{
    auto* p = insertGain (0);
    ASSERT_NE (p, nullptr);
    // The count is compared with its value before the shower existed, not with zero.
    const int before = p->windowState.getShowRequestCount();

    {
        // The parent is declared first and so destroyed last, after the shower inside it.
        juce::Component parent;
        parent.setSize (100, 100);
        PluginWindowShower shower (p->windowState, *p);
        parent.addAndMakeVisible (shower);
        // Not on the desktop: not showing.
        EXPECT_FALSE (shower.isCountedAsShowing());
        EXPECT_EQ (p->windowState.getShowRequestCount(), before);
    }

    // A shower that was never counted must not lower the count when it is destroyed.
    EXPECT_EQ (p->windowState.getShowRequestCount(), before);
}

TEST_F (VSTPluginPanelTest, AMappedRowsTurnIsAStepOfItsOwnAndTheDeletedPluginComesBackWithIt)
{
    auto& known = quorvelle_test::filterManager().knownPluginList;
    const struct SuiteListCleaner { juce::KnownPluginList& list; ~SuiteListCleaner() { list.clear(); } } cleaner { known };
    quorvelle::installEffectSuite (quorvelle_test::filterManager());

    // The description is fetched by a function, so each plug-in is looked up or scanned only when
    // its turn in the loop comes.
    struct Case { const char* what; std::function<juce::PluginDescription()> describe; const char* parameter; };
    const Case cases[] = {
        { "the suite's compressor", [&]
          {
              for (const auto& d : known.getTypes())
                  if (d.pluginFormatName == "QuorvelleInternal" && d.name == "#QCompressor")
                      return d;

              return juce::PluginDescription();
          }, "Threshold" },
        { "a VST3 plug-in", [] { return quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName()); }, "Gain" },
    };

    auto& um = edit->getUndoManager();
    // Runs the message loop until the current transaction holds no actions, for at most two
    // seconds. Without this wait the turn and the deletion could end up in one undo step.
    const auto stepClosed = [&] { return quorvelle_test::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 2000); };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto d = c.describe();
        ASSERT_FALSE (d.name.isEmpty());
        VSTPlugin::Ptr p = dynamic_cast<VSTPlugin*> (listOf (0).insertFilter (VSTPlugin::create (d), 0).get());
        ASSERT_NE (p, nullptr);
        // The ID is kept because the pointer is given up after the deletion, and the restored
        // plug-in is looked up by it.
        const auto id = p->itemID;
        // Lets messages left over from the insertion run before the history is cleared, so that
        // changes they make are not taken for steps of the test.
        quorvelle_test::pumpMessageLoop (400);
        um.clearUndoHistory();
        auto* param = quorvelle_test::findParameter (*p, c.parameter);
        ASSERT_NE (param, nullptr);
        const float before = param->getCurrentValue();

        // The row of the mappings tab, dragged to three quarters of its width.
        MappedParamSlider row (*param);
        row.setBounds (0, 0, 200, 20);
        // Builds a left-button event at the given x, halfway down the 20-pixel row. On a width of
        // 200, x = 150 is the three quarters aimed at.
        const auto at = [&] (float x)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, juce::ModifierKeys::leftButtonModifier,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row, juce::Time::getCurrentTime(), { 20.0f, 10.0f },
                                     juce::Time::getCurrentTime(), 1, true);
        };
        row.mouseDown (at (20.0f));
        row.mouseDrag (at (100.0f));
        row.mouseDrag (at (150.0f));
        row.mouseUp (at (150.0f));
        const float turned = param->getCurrentValue();
        ASSERT_NE (turned, before);
        // The undo step appears only after messages have run, so it is waited for.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return um.canUndo(); }, 2000)) << "the turn made no step";
        ASSERT_TRUE (stepClosed());

        // Delete, as the Delete key on its selected tile does it.
        SelectionManager manager;
        manager.edit = edit.get();
        manager.select (p.get(), false);
        manager.deleteSelected();
        ASSERT_TRUE (listOf (0).getFilters().isEmpty() || dynamic_cast<VSTPlugin*> (listOf (0).getFilters().getFirst()) == nullptr);
        // Drops the test's own reference, so that it is not what keeps the deleted plug-in alive
        // for the lookup by ID.
        p = nullptr;
        ASSERT_TRUE (stepClosed());

        // The first undo brings it back as it was turned, the second takes the turn back.
        edit->undoOrRedo (true);
        auto* back = dynamic_cast<VSTPlugin*> (edit->getFilterCache()->getFilterFor (id).get());
        ASSERT_NE (back, nullptr);
        EXPECT_NEAR (quorvelle_test::findParameter (*back, c.parameter)->getCurrentValue(), turned, 1.0e-3f);
        edit->undoOrRedo (true);
        auto* backParam = quorvelle_test::findParameter (*back, c.parameter);
        // The parameter may return to its old value a little after the undo, so it is polled for
        // up to a second.
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return std::abs (backParam->getCurrentValue() - before) < 1.0e-3f; }, 1000))
            << backParam->getCurrentValue();
        // The same object must still be in the cache: the second undo takes back the turn and
        // leaves the insertion alone.
        EXPECT_EQ (edit->getFilterCache()->getFilterFor (id).get(), back) << "the plug-in went with the turn";

        // Removes the plug-in so that the next case starts without it on the track.
        back->removeFilter();
        quorvelle_test::pumpMessageLoop (100);
    }
}
