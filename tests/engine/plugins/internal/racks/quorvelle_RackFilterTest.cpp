// The rack instance plug-in: how it is made, its routing names and level texts, a rack
// playing on a track like the same plug-ins on the track, wrapping and unwrapping a
// list's plug-ins, and the default plug-ins of new tracks.
#include "quorvelle_RackTestHelpers.h"
#include <tests/support/quorvelle_TestEdits.h>
#include "model/export/quorvelle_RenderTestHelpers.h"
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

using RackFilterTest = RackTest;

// An instance refers to its rack through the hex form of rackId in its state, and shows the rack's
// name as its own. It refuses to be placed inside a rack.
TEST_F (RackFilterTest, TheRackTypeIsMadeByTheCacheAndAMissingRackTypeLeavesTheBlockAlone)
{
    auto rack = newRack();
    rack->rackName = juce::String ("Drums");
    auto& instance = makeInstance (*rack);

    EXPECT_EQ (instance.getPluginType(), "rack");
    EXPECT_EQ (instance.state.getProperty (ModelIds::rackType).toString(), juce::String::toHexString (rack->rackId));
    EXPECT_EQ (instance.getRackType(), rack.get());
    EXPECT_EQ (instance.getName(), "Drums");
    EXPECT_TRUE (instance.needsWholeBlocks());
    EXPECT_FALSE (instance.canBeAddedToRack());

    // A state naming a rack type that the edit does not have.
    juce::ValueTree orphanState (ModelIds::FILTER, { { ModelIds::type, "rack" }, { ModelIds::rackType, "3ffffff" } });
    // The cache still returns a plug-in for a state whose rack cannot be found, rather than null.
    // It shows a missing-rack name and reports no latency.
    auto orphan = edit->getFilterCache()->getOrCreateFilterForState (orphanState);
    ASSERT_NE (orphan, nullptr);
    EXPECT_EQ (orphan->getName(), TRANS("Rack type missing!"));
    EXPECT_EQ (orphan->getLatencySeconds(), 0.0);
    prepare (*orphan, 64);

    auto b = noise (2, 64, 4);
    // playBlock works in place, so the input is copied first. Noise makes cleared or altered audio
    // show up, and the note checks that MIDI is left alone too.
    const juce::AudioBuffer<float> original (b);
    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 64, 0.5f));
    playBlock (*orphan, b, 0, 64, &midi);
    EXPECT_EQ (maxDifference (b, original), 0.0f);
    EXPECT_EQ (midi.size(), 1);
}

TEST_F (RackFilterTest, AChooserEntryOfTypeRackNamesARackTypeByPositionOrMakesANewOne)
{
    auto existing = newRack();
    // The number after "rack_" is a position in the list of rack types, not a rack id, so it is
    // looked up here.
    const int position = racks().getTypes().indexOf (existing.get());

    // Making a plug-in and adding a rack type are separate outcomes: "rack_" with a valid position
    // does the first alone, "rackpreset::-1" does both, and a position outside the list does
    // neither and returns null.
    struct Case { const char* name; juce::String identifier; bool makesPlugin; bool addsRackType; };
    const Case cases[] =
    {
        { "an existing rack by position", "rack_" + juce::String (position), true, false },
        { "a position outside the list", "rack_99", false, false },
        { "a new empty rack", "rackpreset::-1", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Read afresh in each pass, because the last case makes the list grow.
        const int before = racks().size();
        juce::PluginDescription d;
        d.fileOrIdentifier = c.identifier;

        auto f = edit->getFilterCache()->createNewFilter ("rack", d);
        EXPECT_EQ (f != nullptr, c.makesPlugin);
        EXPECT_EQ (racks().size(), before + (c.addsRackType ? 1 : 0));

        // A new empty rack has no earlier type to be compared with, so the identity check is for
        // the existing one.
        if (f != nullptr && ! c.addsRackType)
        {
            EXPECT_EQ (dynamic_cast<RackFilter&> (*f).getRackType(), existing.get());
        }
    }
}

TEST_F (RackFilterTest, ARackPresetNumberAsksTheApplicationForANewRackType)
{
    auto& callouts = TestCallouts::get();
    RackFilterType::Ptr fromPreset;
    // Plays the application's part and knows preset 3 alone. It builds the type in the edit it is
    // handed and keeps it in fromPreset, so that the test can check the instance uses that very
    // object. An empty pointer means there is no such preset.
    callouts.rackPresetMaker = [&] (int number, Edit& e) -> RackFilterType::Ptr
    {
        if (number != 3)
            return {};

        fromPreset = getRackList (e)->addNewRackType();
        return fromPreset;
    };

    juce::PluginDescription d;
    d.fileOrIdentifier = "rackpreset::3";
    auto f = edit->getFilterCache()->createNewFilter ("rack", d);
    ASSERT_NE (f, nullptr);
    ASSERT_NE (fromPreset, nullptr);
    EXPECT_EQ (dynamic_cast<RackFilter&> (*f).getRackType(), fromPreset.get());
    // juce::Array<int> (3) is an array holding the single value 3. The record grows with each
    // preset asked for, so 12 joins it below and -1 does not.
    EXPECT_EQ (callouts.rackPresetsAsked, juce::Array<int> (3));

    // A preset the library does not have gives nothing; a new empty rack never asks.
    d.fileOrIdentifier = "rackpreset::12";
    EXPECT_EQ (edit->getFilterCache()->createNewFilter ("rack", d), nullptr);
    d.fileOrIdentifier = "rackpreset::-1";
    EXPECT_NE (edit->getFilterCache()->createNewFilter ("rack", d), nullptr);
    EXPECT_EQ (callouts.rackPresetsAsked, juce::Array<int> (3, 12));
}

TEST_F (RackFilterTest, RoutingChoicesAndNames)
{
    auto rack = newRack();
    auto& instance = makeInstance (*rack);

    // For the choices the flag selects numbering: true gives "1. input 1 (left)", false gives the
    // bare name. For getInputName and getOutputName it selects the side instead, false being left,
    // and the name comes numbered.
    EXPECT_EQ (instance.getInputChoices (true), juce::StringArray (TRANS("<none>"), "1. input 1 (left)", "2. input 2 (right)"));
    EXPECT_EQ (instance.getOutputChoices (false), juce::StringArray (TRANS("<none>"), "output 1 (left)", "output 2 (right)"));
    EXPECT_EQ (instance.getInputName (false), "1. input 1 (left)");
    EXPECT_EQ (instance.getOutputName (true), "2. output 2 (right)");

    // The cases run in order on one instance, each starting from the pins the last one left:
    // leftTo goes from 1 to -1 to 2 and stays there. Pins count from 1 and -1 is none. Side 0 is
    // left, side 1 is right, and side 2 is ignored. Names are passed in without their number.
    struct Case { const char* name; int side; juce::String choice; int expectedLeft, expectedRight; juce::String leftName; };
    const Case cases[] =
    {
        { "none on the left", 0, TRANS("<none>"), -1, 2, TRANS("<none>") },
        { "the right pin on the left", 0, "input 2 (right)", 2, 2, "2. input 2 (right)" },
        { "an unknown name changes nothing", 0, "nowhere", 2, 2, "2. input 2 (right)" },
        { "another side changes nothing", 2, "input 1 (left)", 2, 2, "2. input 2 (right)" },
        { "left pin on the right", 1, "input 1 (left)", 2, 1, "2. input 2 (right)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        instance.setInputByName (c.side, c.choice);
        EXPECT_EQ (instance.leftTo.get(), c.expectedLeft);
        EXPECT_EQ (instance.rightTo.get(), c.expectedRight);
        EXPECT_EQ (instance.getInputName (false), c.leftName);
    }

    // A stored pin beyond the rack's pins reads as none.
    instance.leftFrom = 9;
    EXPECT_EQ (instance.getOutputName (false), TRANS("<none>"));
}

TEST_F (RackFilterTest, DryAndWetLevelTexts)
{
    auto rack = newRack();
    auto& instance = makeInstance (*rack);
    auto& p = *instance.wetParam;

    // These values are plain gains, not fader positions: 0.5 is 20 log10 (0.5) = -6.02 dB. A gain
    // of 1.0e-6 is -120 dB and already reads as silence.
    struct ToText { float value; const char* text; };
    for (const auto& c : { ToText { 1.0f, "+0.0 dB" }, ToText { 0.5f, "-6.0 dB" }, ToText { 0.0f, "-INF dB" }, ToText { 1.0e-6f, "-INF dB" } })
        EXPECT_EQ (p.valueToString (c.value), c.text) << c.value;

    // The text's rounding is not undone: "-6.0 dB" gives 10^(-6 / 20) = 0.5011872, not 0.5. The
    // result is limited during parsing, so "+6 dB" gives 1 rather than 1.995.
    struct ToValue { const char* text; float value; };
    for (const auto& c : { ToValue { "-INF dB", 0.0f }, ToValue { "0 dB", 1.0f }, ToValue { "-6.0 dB", 0.5011872f },
                           ToValue { "-120", 0.0f }, ToValue { "+6 dB", 1.0f } })
        EXPECT_NEAR (p.stringToValue (c.text), c.value, 1.0e-6f) << c.text;

    // While linked, the right levels are inactive and follow the left ones.
    EXPECT_FALSE (instance.rightInParam->isParameterActive());
    EXPECT_FALSE (instance.rightOutParam->isParameterActive());
    // The right level accepts and keeps -20 dB while it is inactive, but the gain in use stays at
    // the left side's 1. Unlinking brings the stored level into effect as 10^(-20 / 20) = 0.1.
    instance.rightInParam->setParameter (-20.0f, false);
    EXPECT_FLOAT_EQ (instance.getCurrentGains().inRight, 1.0f);
    instance.inputsLinked = false;
    EXPECT_TRUE (instance.rightInParam->isParameterActive());
    EXPECT_NEAR (instance.getCurrentGains().inRight, 0.1f, 1.0e-6f);
}

namespace
{
    /** Volume and pan with its fader position and pan stored in its state. */
    juce::ValueTree volumeState (float position, float pan)
    {
        // Properties other than volume and pan keep their defaults. The null undo manager means
        // the changes are not recorded for undo.
        auto v = AudioFilterList::createDefaultFilterState ("volume");
        v.setProperty (ModelIds::volume, position, nullptr);
        v.setProperty (ModelIds::pan, pan, nullptr);
        return v;
    }

    /** The chain both edits play: volume, a 100-sample delay, volume. */
    juce::Array<juce::ValueTree> chainStates()
    {
        // The two faders differ in position and pan to opposite sides, so left and right come out
        // at different gains. The delay between them gives the chain some latency to carry through
        // the rack.
        return { volumeState (0.6f, -0.3f), AudioFilterList::createDefaultFilterState (LatencyTestFilter::getTypeName()),
                 volumeState (0.8f, 0.5f) };
    }

    juce::MemoryBlock render (Edit& e, const juce::File& dest)
    {
        // The files are compared byte for byte, so each render has to use the same range and
        // format.
        return quorvelle_test::renderEditToWavBytes (e, dest, { 0.0, 1.5 }, 44100.0, 32, 512);
    }
}

// Builds whole edits from a setup and from files instead of using the edit that the rack fixture
// supplies.
class RackInEditTest  : public EngineTest
{
protected:
    // Holds both the rendered audio and the edit files that are written and loaded again.
    ScopedTempFolder temp;
};

TEST_F (RackInEditTest, ARackOnATrackRendersLikeItsPluginsOnTheTrackAndComesBackFromTheFile)
{
    // One setup serves both edits. The clips come from the same generated file and addFilters is
    // the one thing swapped in between, so a difference in the audio comes from the rack.
    TestEditSetup setup;
    setup.role = Edit::roleNotLiveEdit;
    setup.clipFile = [] (int) { return getGeneratedWaveFile (61, { 44100.0, 24, 2.0 }); };

    setup.addFilters = [] (int, AudioFilterList& list)
    {
        // Index -1 appends, so the chain's order becomes the order on the track.
        for (auto& s : chainStates())
            list.insertFilter (s, -1);
    };

    auto plain = createTestEdit (setup);
    const auto expected = render (*plain, temp.folder.getChildFile ("plain.wav"));
    // Two empty renders would compare equal, so the reference has to contain real audio before it
    // is used.
    ASSERT_GT (expected.getSize(), 10000u);

    // A new edit's clips come back from a file changed, so a reloaded edit is compared
    // with the plain chain reloaded too.
    ASSERT_TRUE (plain->writeToFile (temp.folder.getChildFile ("plain.quorvelleedit")));
    plain.reset();
    Edit plainReloaded (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, temp.folder.getChildFile ("plain.quorvelleedit"));
    const auto expectedReloaded = render (plainReloaded, temp.folder.getChildFile ("plainReloaded.wav"));

    setup.addFilters = [] (int, AudioFilterList& list)
    {
        // Rack types belong to an edit, so the rack, its plug-ins and its instance are all made in
        // the edit that owns this list.
        auto& e = list.edit;
        auto rack = getRackList (e)->addNewRackType();
        // A default ProjectItemID stands for the rack's own pins: the source for the first plug-in
        // and, after the loop, the destination of the last.
        const ProjectItemID pins;
        AudioFilter::Ptr previous;

        // previous is null in the first pass, which links the rack's inputs to the first volume.
        // The next passes link volume to delay and delay to volume, and the loop below closes the
        // chain to the outputs. Each of the four links joins pin 1 to 1 and pin 2 to 2, eight
        // connections in all.
        for (auto& s : chainStates())
        {
            auto f = e.getFilterCache()->getOrCreateFilterForState (s);
            rack->addFilter (f, { 0.5f, 0.5f }, false);

            for (int pin : { 1, 2 })
                rack->addConnection (previous != nullptr ? previous->itemID : pins, pin, f->itemID, pin);

            previous = f;
        }

        for (int pin : { 1, 2 })
            rack->addConnection (previous->itemID, pin, pins, pin);

        list.insertFilter (RackFilter::create (*rack), -1);
    };

    {
        // This edit is freshly built, so it is held against the fresh plain render. The reloaded
        // one further down is held against the reloaded plain render.
        auto racked = createTestEdit (setup);
        EXPECT_TRUE (render (*racked, temp.folder.getChildFile ("racked.wav")) == expected);
        ASSERT_TRUE (racked->writeToFile (temp.folder.getChildFile ("racked.quorvelleedit")));
    }

    // The edit file keeps the rack type; its instance finds it again when loaded.
    Edit reloaded (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, temp.folder.getChildFile ("racked.quorvelleedit"));
    ASSERT_EQ (getRackList (reloaded)->size(), 1);
    auto filters = reloaded.getTracksOfType<AudioTrack>().getFirst()->getFilterList()->getFilters();
    ASSERT_EQ (filters.size(), 1);
    auto* instance = dynamic_cast<RackFilter*> (filters.getFirst());
    ASSERT_NE (instance, nullptr);
    // The pointers must match: the instance uses the edit's own rack type, not a second copy of
    // it.
    EXPECT_EQ (instance->getRackType(), getRackList (reloaded)->getRackType (0).get());
    EXPECT_EQ (instance->getRackType()->getFilters().size(), 3);

    EXPECT_TRUE (render (reloaded, temp.folder.getChildFile ("reloaded.wav")) == expectedReloaded);
}

TEST_F (RackFilterTest, WrappingPluginsInARackKeepsTheirOrderAndSound)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto& list = *track->getFilterList();
    // Clearing the default plug-ins makes the indexes predictable: after wrapping, a is at 0 and
    // the rack at 1.
    list.removeAllFilters();

    auto a = list.insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
    auto b = list.insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
    auto c = list.insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    // The gains multiply to 0.5 * 3 = 1.5 in either order, so the sound alone cannot prove the
    // order. The plug-in list and the x positions are checked for that.
    dynamic_cast<TestGainFilter&> (*b).gainParam->setParameter (0.5f, false);
    dynamic_cast<TestGainFilter&> (*c).gainParam->setParameter (3.0f, false);

    SelectionManager sm;
    sm.select (b.get(), false);
    // true adds c to the selection; false would leave b out of the rack.
    sm.select (c.get(), true);
    AudioFilterList::wrapFiltersInRack (sm.getSelectedObjects());

    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list.getFilters()[0], a.get());
    auto* instance = dynamic_cast<RackFilter*> (list.getFilters()[1]);
    ASSERT_NE (instance, nullptr);

    auto* rack = instance->getRackType();
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (rack->rackName.get(), track->getName() + " Wrapper");
    // Comparing pointers shows that the plug-ins themselves were moved into the rack and not
    // copied.
    EXPECT_EQ (rack->getFilters(), juce::Array<AudioFilter*> ({ b.get(), c.get() }));
    EXPECT_EQ (rack->getInputNames(), juce::StringArray ({ "midi input", "Left", "Right" }));
    EXPECT_LT (rack->getFilterPosition (b.get()).x, rack->getFilterPosition (c.get()).x);

    // Dry 0, wet 1: the rack plays b then c.
    prepare (*instance, 128);
    // Three blocks are played in place, so the input is copied before they run. The instance is
    // played alone, which keeps a out of the result.
    auto played = noise (2, 128 * 3, 21);
    const juce::AudioBuffer<float> input (played);
    playInBlocks (*instance, played);

    for (int i = 0; i < played.getNumSamples(); ++i)
        ASSERT_NEAR (played.getSample (1, i), 1.5f * input.getSample (1, i), 1.0e-6f) << i;
}

TEST_F (RackFilterTest, ReplacingARackPutsCopiesOfItsPluginsInXOrderWhereTheRackWas)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto& list = *track->getFilterList();
    const int before = list.size();

    auto rack = newRack();
    // The plug-ins are added in an order that differs from their x order, so a result that
    // followed the order of adding would read third, first, second.
    const juce::StringArray names { "third", "first", "second" };
    const float xs[] = { 0.3f, 0.1f, 0.2f };

    for (int i = 0; i < 3; ++i)
    {
        auto g = make (TestGainFilter::getTypeName());
        // The label is an extra property in the state. It travels with the copy and lets the test
        // recognise each plug-in afterwards.
        g->state.setProperty ("label", names[i], nullptr);
        rack->addFilter (g, { xs[i], 0.5f }, false);
    }

    auto instance = list.insertFilter (RackFilter::create (*rack), 1);
    ASSERT_NE (instance, nullptr);

    SelectionManager sm;
    dynamic_cast<RackFilter&> (*instance).replaceWithPlugins (&sm);

    // The instance gives up its own place: before + 1 for inserting it, - 1 for removing it, + 3
    // for the copies, which start at its old index 1.
    ASSERT_EQ (list.size(), before + 3);
    juce::StringArray order;

    for (int i = 1; i <= 3; ++i)
    {
        auto* f = list.getFilters()[i];
        order.add (f->state.getProperty ("label").toString());
        EXPECT_EQ (f->state.getProperty (ModelIds::id).toString().substring (0, 2), "0/");
        // The rack keeps its own plug-ins, and those now on the track are different objects.
        EXPECT_FALSE (rack->getFilters().contains (f));
    }

    EXPECT_EQ (order, juce::StringArray ({ "first", "second", "third" }));
    EXPECT_FALSE (list.contains (instance.get()));
    // The selection ends up on the first of the copies alone.
    EXPECT_EQ (sm.getSelectedObjects(), juce::Array<Selectable*> ({ list.getFilters()[1] }));
    // Replacing removes the instance but leaves the rack type in the edit.
    EXPECT_NE (racks().getRackTypeForID (rack->rackId), nullptr);
}

TEST_F (RackFilterTest, ARackTooBigForItsListIsNotReplaced)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto& list = *track->getFilterList();

    auto rack = newRack();

    // Fills the rack with as many plug-ins as a track's list may hold.
    for (int i = 0; i < AudioFilterList::maxNumTrackFilters; ++i)
        rack->addFilter (make (TestGainFilter::getTypeName()), {}, false);

    auto instance = list.insertFilter (RackFilter::create (*rack), 0);
    ASSERT_NE (instance, nullptr);
    // Counted after inserting, so it includes the instance.
    const int before = list.size();

    // The refusal is complete: no plug-in is copied over and the instance keeps its place. No
    // selection manager is needed for the call.
    dynamic_cast<RackFilter&> (*instance).replaceWithPlugins (nullptr);
    EXPECT_EQ (list.size(), before);
    EXPECT_TRUE (list.contains (instance.get()));
    EXPECT_EQ (rack->getFilters().size(), AudioFilterList::maxNumTrackFilters);
}

TEST_F (RackFilterTest, NewTracksGetTheirDefaultPluginsAndOnlyTheFadersFollowTempoChanges)
{
    struct Case { const char* name; bool remap; };

    for (const auto& c : { Case { "remapping on", true }, Case { "remapping off", false } })
    {
        SCOPED_TRACE (c.name);
        // Set before the tracks are made, as their default plug-ins take the setting over when
        // they are created.
        GlobalFunctions::setProperty ("remapPluginAutomationOnTempo", c.remap);

        auto* audio = edit->insertNewAudioTrack ({}, nullptr);
        // The last argument separates a submix from a plain folder. A submix gets volume and level
        // like an audio track, a plain folder a single VCA.
        auto* submix = edit->insertNewFolderTrack ({}, nullptr, true);
        auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
        ASSERT_TRUE (audio != nullptr && submix != nullptr && folder != nullptr);

        // The casts give the list one element type, which the two different track classes would
        // not have by themselves.
        for (auto* t : { (Track*) audio, (Track*) submix })
        {
            auto filters = t->getFilterList()->getFilters();
            ASSERT_EQ (filters.size(), 2);
            EXPECT_EQ (filters[0]->getPluginType(), "volume");
            EXPECT_EQ (filters[1]->getPluginType(), "level");
            EXPECT_EQ (filters[0]->remapOnTempoChange.get(), c.remap);
            // The level plug-in stays off even in the pass where remapping is on.
            EXPECT_FALSE (filters[1]->remapOnTempoChange.get());
        }

        auto folderFilters = folder->getFilterList()->getFilters();
        ASSERT_EQ (folderFilters.size(), 1);
        EXPECT_EQ (folderFilters[0]->getPluginType(), "vca");
        EXPECT_EQ (folderFilters[0]->remapOnTempoChange.get(), c.remap);
    }

    // The property is global, so it is switched off again rather than left to affect tests that
    // run later.
    GlobalFunctions::setProperty ("remapPluginAutomationOnTempo", false);
}
