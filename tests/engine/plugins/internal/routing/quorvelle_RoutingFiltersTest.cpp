// The small routing plug-ins: text notes, the MIDI modifier, the MIDI patch bay and the
// audio patch bay, each made by its type name.
#include <tests/engine/plugins/internal/racks/quorvelle_RackTestHelpers.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <vector>

using namespace quorvelle_engine;
using namespace quorvelle_test;

using RoutingFiltersTest = RackTest;

TEST_F (RoutingFiltersTest, EachTypeIsMadeByItsExactNameInTheRegistryOrder)
{
    // The flags stand in the order rack, clip, whole blocks. The insert row, for example, says it
    // may go into a rack, may not go on a clip, and needs whole blocks. The rows are not in
    // registry order: text comes first here but is expected after auxreturn below.
    struct Case { const char* type; bool inRacks, inClips, wholeBlocks; };
    const Case cases[] = { { "text", true, true, false }, { "midiModifier", true, false, false },
                           { "midipatchbay", true, false, false }, { "patchbay", false, false, false },
                           { "auxsend", false, false, true }, { "auxreturn", false, false, true },
                           { "insert", true, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto f = make (c.type);
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->getPluginType(), c.type);
        EXPECT_EQ (f->canBeAddedToRack(), c.inRacks);
        EXPECT_EQ (f->canBeAddedToClip(), c.inClips);
        EXPECT_EQ (f->needsWholeBlocks(), c.wholeBlocks);
    }

    // Type names are matched with their case, so "Text" makes nothing although "text" is a known
    // type.
    EXPECT_EQ (edit->getFilterCache()->createNewFilter ("Text", {}), nullptr);

    // The registry keeps the table's order.
    juce::StringArray registered;

    for (auto* t : FilterManager::getInstance()->builtInTypes)
        registered.add (t->type);

    // Each check compares two neighbours, and chained together they fix the relative order of all
    // seven types. Other types may stand between them without failing the test.
    EXPECT_LT (registered.indexOf ("midiModifier"), registered.indexOf ("midipatchbay"));
    EXPECT_LT (registered.indexOf ("midipatchbay"), registered.indexOf ("patchbay"));
    EXPECT_LT (registered.indexOf ("patchbay"), registered.indexOf ("auxsend"));
    EXPECT_LT (registered.indexOf ("auxsend"), registered.indexOf ("auxreturn"));
    EXPECT_LT (registered.indexOf ("auxreturn"), registered.indexOf ("text"));
    EXPECT_LT (registered.indexOf ("text"), registered.indexOf ("insert"));
}

TEST_F (RoutingFiltersTest, ATextNoteIsNamedByItsTitleAndLeavesTheBlockAlone)
{
    auto f = make ("text");
    // The reference cast throws if the type name made some other class, which fails the test at
    // once. The reference borrows the object, so f has to stay in scope as long as text is used.
    auto& text = dynamic_cast<TextFilter&> (*f);

    EXPECT_EQ (text.getName(), TRANS("Text Plugin"));
    text.title = juce::String ("Verse notes");
    EXPECT_EQ (text.getName(), "Verse notes");
    // An empty title counts as no title, so the name falls back to the translated default instead
    // of becoming blank.
    text.title = juce::String();
    EXPECT_EQ (text.getName(), TRANS("Text Plugin"));
    EXPECT_EQ (text.getNumOutputChannels (3), 3);

    prepare (text, 64);
    auto b = noise (2, 64, 2);
    // playBlock works on b in place, so the copy to compare with has to be taken first.
    const juce::AudioBuffer<float> original (b);
    playBlock (text, b, 0, 64);
    EXPECT_EQ (maxDifference (b, original), 0.0f);
}

TEST_F (RoutingFiltersTest, TheMidiModifierMovesNotesByTheRoundedValueWithinTheNoteRange)
{
    auto f = make ("midiModifier");
    auto& modifier = dynamic_cast<MidiModifierFilter&> (*f);
    prepare (modifier, 64);

    struct Case { float semitones; int noteIn, noteOut; };
    // Halves round to the even number: 2.5 moves 60 by 2 to 62, while 3.5 moves it by 4 to 64.
    // Results outside 0 to 127 wrap round by 128 instead of stopping at the ends: 30 - 36 = -6
    // becomes 122, and 127 + 1 = 128 becomes 0.
    const Case cases[] = { { 2.4f, 60, 62 }, { -36.0f, 30, 122 }, { 1.0f, 127, 0 }, { 2.5f, 60, 62 }, { 3.5f, 60, 64 }, { 0.0f, 64, 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        // The plug-in was prepared once, before the loop, so each new value has to take effect on
        // the next block without another prepare.
        modifier.semitonesParam->setParameter (c.semitones, false);

        MidiMessageArray midi;
        midi.add (juce::MidiMessage::noteOn (3, c.noteIn, 0.5f));
        midi.add (juce::MidiMessage::noteOff (3, c.noteIn));
        midi.add (juce::MidiMessage::aftertouchChange (3, c.noteIn, 40));
        // A controller message has no note number. It is here to show that its data bytes are not
        // shifted along with the notes.
        midi.add (juce::MidiMessage::controllerEvent (3, 7, 100));

        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        playBlock (modifier, b, 0, 64, &midi);

        ASSERT_EQ (midi.size(), 4);

        // The first three messages carry a note and must all move alike; a note-off left at the
        // old pitch would not end the moved note.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (midi[i].getNoteNumber(), c.noteOut) << i;
            EXPECT_EQ (midi[i].getChannel(), 3);
        }

        EXPECT_EQ (midi[3].getControllerNumber(), 7);
        EXPECT_EQ (midi[3].getControllerValue(), 100);
    }

    // Zero has a text of its own in brackets. Fractions are shown unrounded, so 1.5 reads as 1.5
    // semitones although the notes move by whole semitones.
    struct Text { float value; juce::String text; };
    for (const auto& t : { Text { 0.0f, "(" + TRANS("Original pitch") + ")" }, Text { 3.0f, getSemitonesAsString (3.0) },
                           Text { 1.5f, getSemitonesAsString (1.5) } })
        EXPECT_EQ (modifier.semitonesParam->valueToString (t.value), t.text) << t.value;

    // Typed text is read as a number and held to the parameter's range, so 40 gives 36. Words
    // after the number are ignored, and text without a number gives 0.
    EXPECT_EQ (modifier.semitonesParam->stringToValue ("40"), 36.0f);
    EXPECT_EQ (modifier.semitonesParam->stringToValue ("-2 semitones"), -2.0f);
    EXPECT_EQ (modifier.semitonesParam->stringToValue ("none"), 0.0f);
}

TEST_F (RoutingFiltersTest, TheMidiPatchBayRoutesChannelsByItsTable)
{
    // The messages are taken by value because playBlock rewrites the array it is given; each case
    // therefore starts from the same untouched input.
    auto run = [this] (MidiPatchBayFilter& bay, MidiMessageArray midi)
    {
        juce::AudioBuffer<float> b (2, 32);
        b.clear();
        playBlock (bay, b, 0, 32, &midi);
        return midi;
    };

    // Channels 1 and 16 are the two ends of the table. The clock and the 0xfd message have no
    // channel, so the table can't route them.
    MidiMessageArray input;
    input.add (juce::MidiMessage::noteOn (1, 60, 0.5f));
    input.add (juce::MidiMessage::noteOn (2, 61, 0.5f));
    input.add (juce::MidiMessage::noteOn (16, 62, 0.5f));
    input.add (juce::MidiMessage::midiClock());
    input.add (juce::MidiMessage (0xfd));

    struct Case { const char* name; juce::String mappings; juce::Array<int> channelsOut; juce::String storedAfter; };
    // The position of a number is the source channel, its value the target, and 0 drops the
    // channel. "2 0" sends channel 1 to 2 and drops channel 2; the missing entries count as 0, so
    // 16 is dropped as well. "-4 x 16" becomes "0 0 16", which maps channel 3 alone, and as the
    // input has nothing on channel 3 no note comes out.
    const Case cases[] =
    {
        { "a new patch bay (identity)", {}, { 1, 2, 16 }, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" },
        { "two numbers: 1 to 2, the rest dropped", "2 0", { 2 }, "2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" },
        { "a stored 20 is cleared when made", "20 2", { 2 }, "0 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0" },
        { "only 16 numbers are read", "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 5", { 3, 3, 3 }, "3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3" },
        { "negative and unreadable entries drop", "-4 x 16", { }, "0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = MidiPatchBayFilter::createState();

        // The mappings must be in the state before the plug-in is made, since that is when they
        // are read and tidied. A ValueTree shares its data between copies, so the tidied text can
        // be read back from this same state below.
        if (c.mappings.isNotEmpty())
            state.setProperty (ModelIds::mappings, c.mappings, nullptr);

        auto f = edit->getFilterCache()->getOrCreateFilterForState (state);
        auto& bay = dynamic_cast<MidiPatchBayFilter&> (*f);
        prepare (bay, 32);

        EXPECT_EQ (state.getProperty (ModelIds::mappings).toString(), c.storedAfter);
        const auto out = run (bay, input);

        // Channel messages in their order, then the all-notes-off marker; system messages go.
        ASSERT_EQ (out.size(), c.channelsOut.size() + 1);

        for (int i = 0; i < c.channelsOut.size(); ++i)
            EXPECT_EQ (out[i].getChannel(), c.channelsOut[i]) << i;

        EXPECT_EQ (out.getLast().getRawData()[0], 0xfd);
    }

    // A value above 16 set later routes to 16 until the plug-in is made again.
    auto f = make ("midipatchbay");
    auto& bay = dynamic_cast<MidiPatchBayFilter&> (*f);
    prepare (bay, 32);
    auto table = MidiPatchBayFilter::identityMappings();
    // The table is indexed by channel number, so entry 1 is channel 1. Set this way the 20 is
    // limited to 16 when played, whereas a 20 in the stored text is cleared to 0 when the plug-in
    // is made.
    table[1] = 20;
    bay.setMappings (table);
    EXPECT_EQ (run (bay, input)[0].getChannel(), 16);
    // The pair is source and target. Channel 1 is passed over because its 20 is no valid target,
    // even though its notes do play on 16, so channel 2 to 2 is the first.
    EXPECT_EQ (bay.getFirstMappedChannel(), std::make_pair (2, 2));
}

TEST_F (RoutingFiltersTest, TheAudioPatchBayMixesItsWiresIntoTwoOutputs)
{
    struct WireSpec { int src, dst; float db; };
    struct Case
    {
        const char* name;
        int inputChannels;
        std::vector<WireSpec> extraWires;
        bool clearDefaults;
        /** Expected output as gains of input channels: { out0 from in0, out0 from in1, out1 from in0, out1 from in1 }. */
        std::array<float, 4> gains;
    };

    // Decibels to gain: 10 to the power of -6/20 is about 0.501.
    const float half = std::pow (10.0f, -6.0f / 20.0f);
    const Case cases[] =
    {
        { "a new patch bay passes stereo through", 2, {}, false, { 1, 0, 0, 1 } },
        { "left to both sides at -6 dB", 2, { { 0, 0, -6.0f }, { 0, 1, -6.0f } }, true, { half, 0, half, 0 } },
        { "wires from a missing channel or to a third output add nothing", 2, { { 2, 0, 0.0f }, { 0, 3, 0.0f } }, false, { 1, 0, 0, 1 } },
        { "mono input: output 1 silent", 1, {}, false, { 1, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = make ("patchbay");
        auto& bay = dynamic_cast<PatchBayFilter&> (*f);

        // A new patch bay already has wires passing left to left and right to right. They have to
        // go before the extra ones are added, because wires into one output add up: with the
        // default left, output 0 would get about 1.501 times the left input.
        if (c.clearDefaults)
            bay.state.removeAllChildren (nullptr);

        for (const auto& w : c.extraWires)
            bay.addWire (w.src, w.dst, nullptr, w.db);

        prepare (bay, 64);
        auto b = noise (c.inputChannels, 64, 8);
        // The block is replaced in place and may change its channel count, so the input is kept
        // for working out the expected samples.
        const juce::AudioBuffer<float> input (b);
        playBlock (bay, b, 0, 64);

        // Two channels come back even from a mono block. Output 1 is then silent because its
        // default wire reads input channel 1, which isn't there.
        ASSERT_EQ (b.getNumChannels(), 2);

        for (int i = 0; i < 64; ++i)
        {
            const float in0 = input.getSample (0, i);
            const float in1 = c.inputChannels > 1 ? input.getSample (1, i) : 0.0f;
            EXPECT_NEAR (b.getSample (0, i), c.gains[0] * in0 + c.gains[1] * in1, 1.0e-6f) << i;
            EXPECT_NEAR (b.getSample (1, i), c.gains[2] * in0 + c.gains[3] * in1, 1.0e-6f) << i;
        }
    }

    // A patch bay may not be switched off.
    auto f = make ("patchbay");
    f->setEnabled (false);
    EXPECT_TRUE (f->isEnabled());
}

TEST_F (RoutingFiltersTest, APatchBayTakesItsChannelNamesFromItsNeighbours)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto& list = *track->getFilterList();
    // The list is emptied so that the three plug-ins added next are direct neighbours; one left in
    // between would supply the names instead.
    list.removeAllFilters();

    auto before = list.insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
    auto first = list.insertFilter (AudioFilterList::createDefaultFilterState ("patchbay"), -1);
    auto second = list.insertFilter (AudioFilterList::createDefaultFilterState ("patchbay"), -1);
    ASSERT_TRUE (before != nullptr && first != nullptr && second != nullptr);

    // The names are set after the patch bays were inserted and are still found, so they are looked
    // up when asked for and not stored on insertion.
    dynamic_cast<TestGainFilter&> (*before).outputNames = { "Kick", "Snare", "Hat" };

    juce::StringArray ins, outs;
    first->getChannelNames (&ins, &outs);
    EXPECT_EQ (ins, juce::StringArray ("Kick", "Snare", "Hat"));
    EXPECT_EQ (outs, juce::StringArray ("Left", "Right"));

    juce::StringArray secondIns, secondOuts;
    second->getChannelNames (&secondIns, &secondOuts);
    // The second patch bay sees the first one's outputs, Left and Right, and not the three names
    // from further up the chain.
    EXPECT_EQ (secondIns, juce::StringArray ("Left", "Right"));
    EXPECT_EQ (secondOuts, juce::StringArray ("Left", "Right"));
}
