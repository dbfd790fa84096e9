// The rack type and the edit's rack type list: construction from trees, pins, wiring
// rules, state copies, rack files and undo.
#include "quorvelle_RackTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Checks the rack type against small hand-made trees: most tests build a rack, change it
    // through its own methods or its state, and read back names, pins, connections or sizes. Undo
    // tests open a new transaction right before the change, so that one undo reverts that change
    // and leaves the setup alone. File tests go through a temporary folder and often a second
    // edit, because a rack whose ID is already in the list is not imported again. This default,
    // invalid ID stands for the rack's own pins when given as the source or destination of a
    // connection.
    const ProjectItemID typeRackPins;

    juce::ValueTree pinTree (const juce::Identifier& type, const juce::String& name)
    {
        return juce::ValueTree (type, { { ModelIds::name, name } });
    }

    // The count leaves out v itself. With deep set it descends into every child, whether or not
    // that child matched, so nested matches are found at any level.
    int countChildren (const juce::ValueTree& v, const juce::Identifier& type, bool deep = false)
    {
        int n = 0;

        for (const auto& c : v)
        {
            if (c.hasType (type))
                ++n;

            if (deep)
                n += countChildren (c, type, true);
        }

        return n;
    }
}

using RackTypeTest = RackTest;

TEST_F (RackTypeTest, ATreeGetsAnIdANameAndTheDefaultPinsItLacks)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        juce::StringArray inputs, outputs;
        bool keepsId;
    };

    // IDs are stored as hexadecimal text, so "2a" has to come back as 0x2a, which is 42.
    juce::ValueTree withInputsOnly (ModelIds::RACKFILTER, { { ModelIds::id, "2a" }, { ModelIds::name, "Mine" } });
    withInputsOnly.appendChild (pinTree (ModelIds::INPUT, "in a"), nullptr);

    // ID 0 counts as having no ID, so the rack must be given a new one even though the property is
    // present.
    juce::ValueTree withBoth (ModelIds::RACKFILTER, { { ModelIds::id, "0" } });
    withBoth.appendChild (pinTree (ModelIds::OUTPUT, "out a"), nullptr);
    withBoth.appendChild (pinTree (ModelIds::INPUT, "in a"), nullptr);

    const Case cases[] =
    {
        { "empty tree", juce::ValueTree (ModelIds::RACKFILTER),
          { "midi input", "input 1 (left)", "input 2 (right)" }, { "midi output", "output 1 (left)", "output 2 (right)" }, false },
        { "inputs only", withInputsOnly, { "in a" }, { "midi output", "output 1 (left)", "output 2 (right)" }, true },
        { "both kinds, id 0", withBoth, { "in a" }, { "out a" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Copying a ValueTree shares its data, so the ID that the constructor writes can be read
        // back through this local handle.
        auto tree = c.tree;
        RackFilterType::Ptr rack (new RackFilterType (*edit, tree));

        EXPECT_EQ (rack->getInputNames(), c.inputs);
        EXPECT_EQ (rack->getOutputNames(), c.outputs);
        EXPECT_NE (rack->rackId, 0);
        EXPECT_EQ (tree.getProperty (ModelIds::id).toString(), juce::String::toHexString (rack->rackId));

        if (c.keepsId)
        {
            EXPECT_EQ (rack->rackId, 0x2a);
            EXPECT_EQ (rack->rackName.get(), "Mine");
        }
        else
        {
            EXPECT_EQ (rack->rackName.get(), TRANS("New Rack"));
        }
    }
}

TEST_F (RackTypeTest, WindowPositionIsReadAndWrittenBack)
{
    // The leading spaces must not disturb the parsing; the text written back further down has
    // none.
    juce::ValueTree tree (ModelIds::RACKFILTER, { { ModelIds::id, "51" }, { ModelIds::windowPos, "  10 20 300 200" },
                                                  { ModelIds::windowLocked, true } });
    RackFilterType::Ptr rack (new RackFilterType (*edit, tree));

    EXPECT_EQ (rack->getWindowState().bounds, juce::Rectangle<int> (10, 20, 300, 200));
    EXPECT_TRUE (rack->getWindowState().windowLocked);

    // With the property gone, the text can only come back from the bounds held in the window
    // state, which is what saveWindowState has to write.
    tree.removeProperty (ModelIds::windowPos, nullptr);
    rack->saveWindowState();
    EXPECT_EQ (tree.getProperty (ModelIds::windowPos).toString(), "10 20 300 200");

    juce::ValueTree bare (ModelIds::RACKFILTER, { { ModelIds::id, "52" } });
    RackFilterType::Ptr plain (new RackFilterType (*edit, bare));
    EXPECT_TRUE (plain->getWindowState().bounds.isEmpty());
    // An empty rectangle may still have a position, so the default origin is checked on its own.
    EXPECT_EQ (plain->getWindowState().bounds.getX(), 0);
}

TEST_F (RackTypeTest, TheRackWindowIsMadeForItsRackAndItsStoredLockKeepsItOpen)
{
    juce::Array<RackFilterType*> windowsMadeFor;
    // The creator is shared by all racks and captures a local array by reference, so it is cleared
    // again before the end of the test.
    RackFilterType::WindowState::windowCreator = [&] (RackFilterType& r)
    {
        windowsMadeFor.add (&r);
        return std::make_unique<juce::Component>();
    };

    for (const bool locked : { false, true })
    {
        SCOPED_TRACE (locked ? "locked" : "not locked");
        windowsMadeFor.clear();
        juce::ValueTree tree (ModelIds::RACKFILTER, { { ModelIds::id, locked ? "61" : "62" },
                                                      { ModelIds::windowLocked, locked } });
        RackFilterType::Ptr rack (new RackFilterType (*edit, tree));
        auto& window = rack->getWindowState();
        EXPECT_EQ (&window.getRack(), rack.get());

        window.addShowRequest();
        // The window is not expected to show within addShowRequest itself; the message loop has to
        // run first, here for at most five seconds.
        ASSERT_TRUE (pumpUntil ([&] { return window.isWindowShowing(); }, 5000));
        EXPECT_EQ (windowsMadeFor, juce::Array<RackFilterType*> { rack.get() });

        window.removeShowRequest();
        // Waiting three times the decision delay gives the pending decision to hide time to be
        // made, so a window that is still there was kept on purpose.
        pumpMessageLoop (3 * PluginWindowState::decisionDelayMs);
        EXPECT_EQ (window.getWindow() != nullptr, locked);       // unlocked: hidden and deleted
    }

    RackFilterType::WindowState::windowCreator = nullptr;
    juce::ValueTree tree (ModelIds::RACKFILTER, { { ModelIds::id, "63" } });
    RackFilterType::Ptr rack (new RackFilterType (*edit, tree));
    rack->getWindowState().show();
    EXPECT_EQ (rack->getWindowState().getWindow(), nullptr);       // nothing installed: no window
}

TEST_F (RackTypeTest, AddingAndRemovingPinsKeepsEveryConnectionOnItsSignal)
{
    auto rack = newRack();
    auto g = makeGain (1.0f);
    rack->addFilter (g, {}, false);
    // Pin 0 is the MIDI input, so the audio channels are wired from pins 1 and 2.
    rack->addConnection (typeRackPins, 1, g->itemID, 1);
    rack->addConnection (typeRackPins, 2, g->itemID, 2);

    auto sourcePins = [&]
    {
        juce::Array<int> pins;

        // An invalid source marks a wire from the rack's inputs. The pins are read afresh on each
        // call, so the lambda shows the numbering after the latest edit.
        for (auto* c : rack->getConnections())
            if (c->src.get().isInvalid())
                pins.add (c->srcPin.get());

        return pins;
    };

    // Appending returns the new pin's number; inserting at 1 moves pins 1.. up by one.
    EXPECT_EQ (rack->addInput (-1, "extra"), 3);
    EXPECT_EQ (rack->addInput (1, "first"), 1);
    EXPECT_EQ (rack->getInputNames(), juce::StringArray ({ "midi input", "first", "input 1 (left)", "input 2 (right)", "extra" }));
    // The wires left from pins 1 and 2; the pin inserted at 1 pushed both signals up by one, and
    // the wires followed them to 2 and 3.
    EXPECT_EQ (sourcePins(), juce::Array<int> ({ 2, 3 }));

    // Removing pin 2 drops its connection; the one from pin 3 now comes from pin 2.
    rack->removeInput (2);
    EXPECT_EQ (sourcePins(), juce::Array<int> ({ 2 }));
    EXPECT_EQ (rack->getInputNames()[2], "input 2 (right)");

    // A name of nothing but spaces counts as empty and is replaced by the default name.
    rack->renameInput (1, "   ");
    EXPECT_EQ (rack->getInputNames()[1], TRANS("Unnamed"));
    rack->removeInput (40);   // no such pin
    EXPECT_EQ (rack->getInputNames().size(), 4);

    // The numbered list leaves out the MIDI pin, so index 0 is pin 1 and index 1 is pin 2, and the
    // number shown equals the pin's number.
    EXPECT_EQ (rack->getNumberedInputNames()[1], "2. input 2 (right)");
}

TEST_F (RackTypeTest, ARackTakesAtMost64PinsOfEachKind)
{
    auto rack = newRack();

    // Stops at 63 pins so that the next call can check the last free place, index 63. The
    // assertion ends the test if a pin is refused early, where the loop would otherwise go on
    // without end.
    while (rack->getInputNames().size() < 63)
        ASSERT_GE (rack->addInput (-1, "in"), 0);

    EXPECT_EQ (rack->addInput (-1, "64th"), 63);
    EXPECT_EQ (rack->addInput (-1, "65th"), -1);
    // Inserting in the middle is held to the same limit as appending.
    EXPECT_EQ (rack->addInput (5, "65th"), -1);
    EXPECT_EQ (rack->getInputNames().size(), 64);
}

TEST_F (RackTypeTest, IllegalWiresAreRefused)
{
    auto rack = newRack();
    auto a = makeGain (1.0f), b = makeGain (1.0f);
    rack->addFilter (a, {}, false);
    rack->addFilter (b, {}, false);
    // This wire makes B depend on A, which is why a wire from B back to A closes a loop in the
    // cases below.
    rack->addConnection (a->itemID, 1, b->itemID, 1);

    struct Case { const char* name; ProjectItemID src; int srcPin; ProjectItemID dst; int dstPin; bool legal; };
    // A gain has audio pins 1 and 2 beside MIDI pin 0, and a new rack has pins 0 to 2 of each
    // kind, so pin 3 is the first one out of range on both.
    const Case cases[] =
    {
        { "a plug-in's last output pin (2 channels)", a->itemID, 2, b->itemID, 2, true },
        { "one pin past a plug-in's outputs", a->itemID, 3, b->itemID, 1, false },
        { "one pin past a plug-in's inputs", a->itemID, 1, b->itemID, 3, false },
        { "the rack's last input pin", typeRackPins, 2, a->itemID, 1, true },
        { "a rack input pin it lacks", typeRackPins, 3, a->itemID, 1, false },
        { "a rack output pin it lacks", a->itemID, 1, typeRackPins, 3, false },
        { "rack input straight to rack output", typeRackPins, 2, typeRackPins, 1, true },
        { "a plug-in to itself", a->itemID, 1, a->itemID, 2, false },
        { "closing a loop B -> A", b->itemID, 1, a->itemID, 1, false },
        { "a plug-in not in the edit", ProjectItemID (0, 4242), 1, a->itemID, 1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rack->isConnectionLegal (c.src, c.srcPin, c.dst, c.dstPin), c.legal) << c.name;

    // A refused or repeated wire adds nothing.
    const int before = rack->getConnections().size();
    // The first call would close the loop and the second repeats an existing wire, so the count
    // stays at one.
    rack->addConnection (b->itemID, 1, a->itemID, 1);
    rack->addConnection (a->itemID, 1, b->itemID, 1);
    EXPECT_EQ (rack->getConnections().size(), before);

    rack->removeConnection (a->itemID, 1, b->itemID, 1);
    EXPECT_EQ (rack->getConnections().size(), before - 1);
}

TEST_F (RackTypeTest, AutoConnectWiresAFirstPluginFromTheInputsToTheOutputs)
{
    auto rack = newRack();
    auto g = makeGain (1.0f);
    rack->addFilter (g, { 2.0f, -1.0f }, true);

    // Positions are limited to the range 0 to 1 on each axis, so (2, -1) becomes (1, 0).
    EXPECT_EQ (rack->getFilterPosition (g.get()), juce::Point<float> (1.0f, 0.0f));
    EXPECT_TRUE (g->isInRack());
    EXPECT_EQ (getOwnerRackType (*g), rack.get());

    // Each wire is written as text such as "rack1>g1", so that one comparison covers both ends,
    // both pins and the order.
    juce::StringArray wires;

    for (auto* c : rack->getConnections())
        wires.add ((c->src.get().isInvalid() ? "rack" : "g") + juce::String (c->srcPin.get()) + ">"
                   + (c->dst.get().isInvalid() ? "rack" : "g") + juce::String (c->dstPin.get()));

    // The order matters to this comparison: audio wires into the plug-in, audio wires out of it,
    // then MIDI on pin 0 in and out.
    EXPECT_EQ (wires, juce::StringArray ({ "rack1>g1", "rack2>g2", "g1>rack1", "g2>rack2", "rack0>g0", "g0>rack0" }));

    // A second plug-in is not wired, and a plug-in already in the rack is not added twice.
    auto h = makeGain (1.0f);
    rack->addFilter (h, {}, true);
    rack->addFilter (g, {}, true);
    EXPECT_EQ (rack->getFilters().size(), 2);
    EXPECT_EQ (rack->getConnections().size(), 6);

    // A rack instance may not go into a rack.
    auto other = newRack();
    // makeInstance keeps the instance in the fixture's holders, so it stays alive although it is
    // in no plug-in list.
    auto& instance = makeInstance (*other);
    rack->addFilter (&instance, {}, false);
    EXPECT_EQ (rack->getFilters().size(), 2);
}

TEST_F (RackTypeTest, OnlyChangesThatMatterToTheGraphRebuildIt)
{
    // A 100-sample plug-in beside a gain: the gain's path is held back by a delay line of
    // the rack's graph, which a rebuild starts again empty. With steady input the output
    // is steady, so a gap in the gain's share shows a rebuild.
    auto rack = newRack();
    auto l = make (LatencyTestFilter::getTypeName());
    auto g = makeGain (1.0f);
    rack->addFilter (l, { 0.2f, 0.2f }, false);
    rack->addFilter (g, { 0.4f, 0.4f }, false);
    rack->addConnection (typeRackPins, 1, l->itemID, 1);
    rack->addConnection (l->itemID, 1, typeRackPins, 1);
    rack->addConnection (typeRackPins, 1, g->itemID, 1);
    rack->addConnection (g->itemID, 1, typeRackPins, 1);

    auto& instance = makeInstance (*rack);
    // A block of 64 samples is shorter than the latency of 100, so the first block after a rebuild
    // lies entirely within the gap.
    prepare (instance, 64);

    auto playOnes = [&]
    {
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        // Only the first channel carries signal, since both paths are wired from pin 1 to pin 1.
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 64);
        playBlock (instance, b, 0, 64);
        return b;
    };

    // Three blocks make 192 samples, enough to get past the 100-sample delay, so the output is a
    // steady 2 before the first change.
    for (int i = 0; i < 3; ++i)
        playOnes();

    struct Case { const char* name; std::function<void()> change; bool rebuilds; };
    const Case cases[] =
    {
        { "moving a plug-in in the editor", [&] { rack->setFilterPosition (1, { 0.7f, 0.7f }); }, false },
        { "the editor window's place", [&] { rack->state.setProperty (ModelIds::windowPos, "1 2 3 4", nullptr); }, false },
        { "the editor window's lock", [&] { rack->state.setProperty (ModelIds::windowLocked, true, nullptr); }, false },
        { "a property of a plug-in in the rack", [&] { g->state.setProperty ("someSetting", 3, nullptr); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        auto b = playOnes();

        // Without a rebuild both paths add up to 2 from the first sample; after one, the
        // gain's share is missing until its delay line has filled again.
        EXPECT_FLOAT_EQ (b.getSample (0, 0), c.rebuilds ? 1.0f : 2.0f);
        // The last sample is checked too: after a rebuild the delay line needs 100 samples, so
        // sample 63 still lacks the gain's share.
        EXPECT_FLOAT_EQ (b.getSample (0, 63), c.rebuilds ? 1.0f : 2.0f);

        // With the block just played these make 192 samples again, so each case starts from a
        // filled delay line.
        for (int i = 0; i < 2; ++i)
            playOnes();
    }
}

TEST_F (RackTypeTest, AStateCopyDropsAutomationUnlessAskedAndRestoringKeepsTheId)
{
    auto rack = newRack();
    auto g = makeGain (1.0f);
    rack->addFilter (g, {}, true);
    g->state.appendChild (juce::ValueTree (ModelIds::AUTOMATIONCURVE), nullptr);

    auto stripped = rack->createStateCopy (false);
    auto kept = rack->createStateCopy (true);
    EXPECT_EQ (countChildren (stripped, ModelIds::AUTOMATIONCURVE, true), 0);
    EXPECT_EQ (countChildren (kept, ModelIds::AUTOMATIONCURVE, true), 1);
    // The curve is taken out of the copy only; the live rack keeps its automation.
    EXPECT_EQ (countChildren (rack->state, ModelIds::AUTOMATIONCURVE, true), 1);

    // Another rack's content, with another id, replaces everything but the id, as one undo step.
    auto other = newRack();
    other->rackName = juce::String ("Other");
    // A new rack has three inputs, so this one now has four, and the input count shows whose
    // content the rack holds.
    other->addInput (-1, "fourth");
    const auto otherState = other->createStateCopy (false);
    const int id = rack->rackId;

    // Without a new transaction the undo below could also take back the creation of the rack and
    // its plug-in.
    edit->getUndoManager().beginNewTransaction();
    rack->restoreStateFrom (otherState);
    EXPECT_EQ (rack->rackId, id);
    EXPECT_EQ (rack->state.getProperty (ModelIds::id).toString(), juce::String::toHexString (id));
    EXPECT_EQ (rack->rackName.get(), "Other");
    EXPECT_EQ (rack->getInputNames().size(), 4);
    EXPECT_TRUE (rack->getFilters().isEmpty());

    edit->getUndoManager().undo();
    // A single undo brings back both the plug-in and the three original pins, so the restore must
    // not be split into several steps.
    EXPECT_EQ (rack->getFilters().size(), 1);
    EXPECT_EQ (rack->getInputNames().size(), 3);

    // A tree of another type is ignored.
    rack->restoreStateFrom (juce::ValueTree (ModelIds::FILTER));
    EXPECT_EQ (rack->getFilters().size(), 1);
}

TEST_F (RackTypeTest, TheListFollowsItsTreeThroughUndoAndRedo)
{
    const int before = racks().size();
    edit->getUndoManager().beginNewTransaction();
    auto rack = newRack();
    const int id = rack->rackId;
    ASSERT_EQ (racks().size(), before + 1);
    EXPECT_EQ (racks().getRackTypeForID (id), rack);

    edit->getUndoManager().undo();
    EXPECT_EQ (racks().size(), before);
    EXPECT_EQ (racks().getRackTypeForID (id), nullptr);

    edit->getUndoManager().redo();
    ASSERT_EQ (racks().size(), before + 1);
    // After a redo the list only has to hold a rack type with this ID; it is not compared with the
    // earlier object.
    EXPECT_NE (racks().getRackTypeForID (id), nullptr);

    // Lookups by tree: id 0 or another type add nothing.
    EXPECT_EQ (racks().getRackTypeForID (juce::ValueTree (ModelIds::RACKFILTER, { { ModelIds::id, "0" } })), nullptr);
    EXPECT_EQ (racks().getRackTypeForID (juce::ValueTree (ModelIds::FILTER, { { ModelIds::id, "77" } })), nullptr);
    EXPECT_EQ (racks().size(), before + 1);

    auto g = makeGain (1.0f);
    // A plug-in that was never added to a rack belongs to no rack type.
    EXPECT_EQ (RackFilterTypeList::findRackTypeContaining (racks().getTypes(), g.get()), nullptr);
}

TEST_F (RackTypeTest, RemovingARackTypeTakesItsInstancesOffTheirTracks)
{
    auto rack = newRack();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    // The instance is placed in a real track list, because removing the rack type has to find it
    // there.
    auto instance = track->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
    ASSERT_NE (instance, nullptr);
    const int withRack = track->getFilterList()->size();

    edit->getUndoManager().beginNewTransaction();
    racks().removeRackType (rack);
    EXPECT_EQ (track->getFilterList()->size(), withRack - 1);
    // The local pointer keeps the removed rack type alive, so its ID can still be read here.
    EXPECT_EQ (racks().getRackTypeForID (rack->rackId), nullptr);

    edit->getUndoManager().undo();
    // The rack type and its instance on the track come back with the same undo, so the two
    // removals belong to one step.
    EXPECT_EQ (track->getFilterList()->size(), withRack);
    EXPECT_NE (racks().getRackTypeForID (rack->rackId), nullptr);
}

TEST_F (RackTypeTest, TheEditsPluginListHoldsThePluginsInsideRacksAfterTheMasterPlugins)
{
    auto rack = newRack();
    auto gain = makeGain (0.5f);
    rack->addFilter (gain, { 0.5f, 0.5f }, false);
    ASSERT_TRUE (rack->getFilters().contains (gain.get()));

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto instance = track->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
    ASSERT_NE (instance, nullptr);

    const auto all = edit->getAllFilters (false);
    const int inside = all.indexOf (gain.get());
    // The plug-in inside the rack is in no track or master list itself, so finding it shows that
    // the edit looks into its racks as well.
    ASSERT_GE (inside, 0);
    EXPECT_LT (all.indexOf (instance.get()), inside);

    if (auto* masters = edit->getMasterFilterList())
    {
        // Plug-ins inside racks come after every master plug-in, not just after the tracks.
        for (auto* f : masters->getFilters())
            EXPECT_LT (all.indexOf (f), inside);
    }

    EXPECT_FALSE (all.contains (edit->getMasterVolumeFilter()));
    // The argument decides whether the master volume plug-in is included: false leaves it out,
    // true puts it at the very end.
    EXPECT_EQ (edit->getAllFilters (true).getLast(), edit->getMasterVolumeFilter());
}

class RackFileTest  : public RackTest
{
protected:
    ScopedTempFolder temp;
};

TEST_F (RackFileTest, ARackFileRecreatesTheRackInAnotherEditOnlyOnce)
{
    auto rack = newRack();
    rack->rackName = juce::String ("Saved");
    auto a = makeGain (2.0f), b = makeGain (3.0f);
    // Automatic wiring gives this first plug-in six wires; the single wire from a to b added below
    // makes seven for the file to carry.
    rack->addFilter (a, { 0.25f, 0.5f }, true);
    rack->addFilter (b, { 0.75f, 0.5f }, false);
    rack->addConnection (a->itemID, 1, b->itemID, 1);
    // Set on the window state only, without calling saveWindowState, so saving the file has to
    // write the current bounds by itself.
    rack->getWindowState().bounds = { 5, 6, 70, 80 };
    a->state.appendChild (juce::ValueTree (ModelIds::AUTOMATIONCURVE), nullptr);

    const auto file = temp.folder.getChildFile (juce::String ("saved") + RackFilterTypeList::rackFileExtension);
    ASSERT_TRUE (RackFilterTypeList::saveRackFile (*rack, file));

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("RACKFILTER"));

    auto other = Edit::createNewEdit();
    auto& list = *getRackList (*other);
    const int before = list.size();

    // The same file is passed twice. The first pass adds the rack under its stored ID, the second
    // finds that ID taken, and so only one is counted.
    EXPECT_EQ (list.importRackFiles ({ file, file }), 1);
    ASSERT_EQ (list.size(), before + 1);

    auto copy = list.getRackTypeForID (rack->rackId);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->rackName.get(), "Saved");
    EXPECT_EQ (copy->getInputNames(), rack->getInputNames());
    EXPECT_EQ (copy->getOutputNames(), rack->getOutputNames());
    EXPECT_EQ (copy->getFilters().size(), 2);
    EXPECT_EQ (copy->getConnections().size(), rack->getConnections().size());
    EXPECT_EQ (copy->getWindowState().bounds, juce::Rectangle<int> (5, 6, 70, 80));
    EXPECT_EQ (countChildren (copy->state, ModelIds::AUTOMATIONCURVE, true), 0);

    // Same id, other content: nothing is added.
    rack->addInput (-1, "changed");
    // The file now describes four inputs under the same ID. The import leaves the rack already in
    // the list as it was, with three.
    ASSERT_TRUE (RackFilterTypeList::saveRackFile (*rack, file));
    EXPECT_EQ (list.importRackFiles ({ file }), 0);
    EXPECT_EQ (copy->getInputNames().size(), 3);
}

TEST_F (RackFileTest, MalformedRackFilesAreSkipped)
{
    struct Case { const char* name; juce::String text; };
    // The cases fail at different stages: text that does not parse, a root of another type, and
    // racks whose ID is absent, zero or not a number.
    const Case cases[] =
    {
        { "not XML", "this is { not xml" },
        { "an empty file", "" },
        { "another root", "<FILTER id=\"12\" type=\"volume\"/>" },
        { "a rack without id", "<RACKFILTER name=\"x\"/>" },
        { "a rack with id 0", "<RACKFILTER id=\"0\" name=\"x\"/>" },
        { "a rack whose id is no number", "<RACKFILTER id=\"zz\" name=\"x\"/>" },
    };

    const int before = racks().size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile ("bad.qvlrack");
        ASSERT_TRUE (file.replaceWithText (c.text));
        // Warnings add up across calls, so they are cleared to let the count below stand for this
        // case alone.
        TestCallouts::get().warningsShown.clear();
        EXPECT_EQ (racks().importRackFiles ({ file }), 0);
        EXPECT_EQ (racks().size(), before);

        // The user is told which file could not be loaded.
        ASSERT_EQ (TestCallouts::get().warningsShown.size(), 1);
        EXPECT_TRUE (TestCallouts::get().warningsShown[0].contains ("bad.qvlrack")) << TestCallouts::get().warningsShown[0];
    }

    // Nesting deep enough to exhaust a recursive parser's stack is refused like the rest.
    const auto deep = temp.folder.getChildFile ("deep.qvlrack");
    // The tags are balanced, so it is the depth of 200000 levels that gets the file refused, not a
    // missing end tag.
    ASSERT_TRUE (deep.replaceWithText (juce::String::repeatedString ("<RACKFILTER>", 200000) + juce::String::repeatedString ("</RACKFILTER>", 200000)));
    EXPECT_EQ (racks().importRackFiles ({ deep }), 0);
    EXPECT_EQ (racks().size(), before);

    // A file that does not exist adds nothing and is not a reason to stop.
    EXPECT_EQ (racks().importRackFiles ({ temp.folder.getChildFile ("missing.qvlrack") }), 0);
}

TEST_F (RackFileTest, ARackWithPluginsThatCannotBeMadeLoadsTheRestAndNamesTheMissingOnes)
{
    auto rack = newRack();
    auto kept = makeGain (2.0f);
    rack->addFilter (kept, { 0.25f, 0.5f }, false);
    // The unknown plug-ins are added to this copy, so the live rack and its edit do not see them.
    auto state = rack->createStateCopy (false);

    // Two plug-ins of kinds this program does not have, one named and one not.
    for (auto* type : { "uninstalledSynth", "retiredEffect" })
    {
        // A plug-in is stored as a FILTER tree inside a FILTERINSTANCE child of the rack, so the
        // entries made here have the same shape.
        juce::ValueTree instance (ModelIds::FILTERINSTANCE);
        juce::ValueTree filter (ModelIds::FILTER);
        filter.setProperty (ModelIds::type, type, nullptr);
        filter.setProperty (ModelIds::id, ProjectItemID::createNewID (0).toString(), nullptr);

        // Only one entry gets a name, so that both ways of reporting are covered: by name where
        // there is one, otherwise by type.
        if (juce::String (type) == "uninstalledSynth")
            filter.setProperty (ModelIds::name, "Old Synth", nullptr);

        instance.appendChild (filter, nullptr);
        state.appendChild (instance, nullptr);
    }

    const auto file = temp.folder.getChildFile (juce::String ("partial") + RackFilterTypeList::rackFileExtension);
    ASSERT_TRUE (file.replaceWithText (state.toXmlString()));

    // Into another edit, where the rack does not exist yet.
    auto other = quorvelle_engine::Edit::createNewEdit();
    auto* list = getRackList (*other);
    ASSERT_NE (list, nullptr);
    TestCallouts::get().warningsShown.clear();
    // The rack counts as imported even though two of its three plug-ins could not be made.
    EXPECT_EQ (list->importRackFiles ({ file }), 1);

    auto copy = list->getRackTypeForID (rack->rackId);
    ASSERT_NE (copy, nullptr);
    ASSERT_EQ (copy->getFilters().size(), 1);
    EXPECT_EQ (copy->getFilters()[0]->getPluginType(), TestGainFilter::getTypeName());
    EXPECT_EQ (copy->getMissingFilterNames(), juce::StringArray ({ "Old Synth", "retiredEffect" }));

    // The entries stay in the rack's state, so saving it again keeps them.
    EXPECT_EQ (copy->state.getNumChildren(), state.getNumChildren());

    // Both missing plug-ins are reported in a single warning, which also names the file.
    ASSERT_EQ (TestCallouts::get().warningsShown.size(), 1);
    const auto warning = TestCallouts::get().warningsShown[0];
    EXPECT_TRUE (warning.contains ("partial.qvlrack")) << warning;
    EXPECT_TRUE (warning.contains ("Old Synth")) << warning;
    EXPECT_TRUE (warning.contains ("retiredEffect")) << warning;
}

TEST_F (RackFileTest, PastedPluginsGetNewIdsAndPlacesNextToTheSelection)
{
    auto rack = newRack();
    auto selected = makeGain (1.0f);
    rack->addFilter (selected, { 0.5f, 0.5f }, false);

    // The copy is detached from the gain but keeps its ID, so the check below can tell that the
    // paste gave out a new one.
    auto clipboardItem = makeGain (2.0f)->state.createCopy();

    auto first = rack->pasteFilters ({ clipboardItem }, selected.get());
    ASSERT_EQ (first.size(), 1);
    EXPECT_NE (first[0]->itemID, ProjectItemID::fromProperty (clipboardItem, ModelIds::id));
    // One step of 0.1 on both axes from the selection at (0.5, 0.5).
    EXPECT_LT (rack->getFilterPosition (first[0].get()).getDistanceFrom ({ 0.6f, 0.6f }), 1.0e-5f);

    // The place next to the selection is taken now: the next paste goes one step further.
    auto second = rack->pasteFilters ({ clipboardItem, juce::ValueTree ("CLIP") }, selected.get());
    // The CLIP tree is no plug-in and is skipped, so the result holds one plug-in for two items.
    ASSERT_EQ (second.size(), 1);
    EXPECT_NE (second[0]->itemID, first[0]->itemID);
    EXPECT_LT (rack->getFilterPosition (second[0].get()).getDistanceFrom ({ 0.7f, 0.7f }), 1.0e-5f);
    EXPECT_EQ (rack->getFilters().size(), 3);
}
