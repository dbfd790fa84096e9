// The MIDI patch bay, MIDI modifier, level meter and freeze point panels against real
// plug-ins: channel rows and their tables, the interval menu, meter modes and MIDI
// activity, and the freeze button's caption.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/MidiAndMeterFilterPanels.h>
#include <ui/widgets/BigHorizontalLevelMeterHolder.h>

#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using Table = MidiPatchBayFilter::MidiMappingTable;

    // Slots are indexed by channel number, so channel 1 is at index 1 and slot 0 has no channel.
    // The empty braces zero it, which matters because the tests compare whole tables, slot 0
    // included.
    Table identity()
    {
        Table t {};

        for (int i = 1; i <= 16; ++i)
            t[(size_t) i] = (juce::int8) i;

        return t;
    }

    class MidiAndMeterPanelsTest  : public PluginPanelTest {};
}

TEST_F (MidiAndMeterPanelsTest, PatchBayRowsShowEachChannelsDestination)
{
    auto* bay = insert<MidiPatchBayFilter> (0, "midipatchbay");
    const auto s = selectionOf ({ bay });
    const auto rows = describeRows (panelFor (s));

    // Four groups of four, eight columns apart.
    for (const char* r : { "1@0,0,8", "4@0,3,8", "5@8,0,8", "12@16,3,8", "13@24,0,8", "16@24,3,8",
                           "Reset All@0,7,4", "Block All@4,7,4" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    EXPECT_EQ (bay->getMappings(), identity());

    // Each row is addressed by its channel number as text, "1" to "16", and with the identity
    // table it must read back that same number.
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (get (s, juce::String (ch).toRawUTF8()).toString(), juce::String (ch));
}

TEST_F (MidiAndMeterPanelsTest, PatchBayChoicesBlockResetAndClearEntriesOutOfRange)
{
    auto* a = insert<MidiPatchBayFilter> (0, "midipatchbay");
    auto* b = insert<MidiPatchBayFilter> (1, "midipatchbay");
    const auto s = selectionOf ({ a, b });

    // Both changes below fall into this one transaction, so the single undo further down has to
    // bring back the identity table for channels 3 and 5 together.
    newTransaction();
    // The first choice is the blocking one: it is stored as destination 0 and reads back as "Block
    // Channel".
    set (s, "3", MidiPatchBayFilterSelectableClass::getChoices()[0]);
    set (s, "5", "9");

    auto expected = identity();
    expected[3] = 0;
    expected[5] = 9;
    EXPECT_EQ (a->getMappings(), expected);
    EXPECT_EQ (b->getMappings(), expected);
    EXPECT_EQ (get (s, "3").toString(), "Block Channel");
    EXPECT_EQ (get (s, "5").toString(), "9");

    // Destinations end at 16, so 17 must leave the whole table as it was, not be pulled down to
    // 16.
    set (s, "2", "17");         // refused
    EXPECT_EQ (a->getMappings(), expected);

    undo();
    EXPECT_EQ (b->getMappings(), identity());

    set (s, "Block All");
    EXPECT_EQ (a->getMappings(), Table {});
    EXPECT_EQ (b->getMappings(), Table {});
    set (s, "Reset All");
    EXPECT_EQ (a->getMappings(), identity());

    // A stored table with entries beyond the channels: shown limited, blocked by the next change.
    a->state.setProperty ("mappings", "1 2 3 4 5 6 20 -3 9 10 11 12 13 14 15 16", nullptr);
    // Reading limits an entry to 0..16 without rewriting the table: the stored 20 for channel 7
    // shows as 16, and the -3 for channel 8 shows as 0, the blocked state.
    EXPECT_EQ (get (selectionOf ({ a }), "7").toString(), "16");
    EXPECT_EQ (get (selectionOf ({ a }), "8").toString(), "Block Channel");
    // Changing channel 1 writes the table anew, and there the bad entries become 0. Channel 7 thus
    // ends up blocked although it was shown as 16 a moment before, while a valid entry such as
    // channel 9 is kept.
    set (selectionOf ({ a }), "1", "2");
    EXPECT_EQ (a->getMappings()[7], 0);
    EXPECT_EQ (a->getMappings()[8], 0);
    EXPECT_EQ (a->getMappings()[1], 2);
    EXPECT_EQ (a->getMappings()[9], 9);
}

TEST_F (MidiAndMeterPanelsTest, ModifierIntervalMenuSetsTheTranspositionFromText)
{
    auto* a = insert<MidiModifierFilter> (0, "midiModifier");
    auto* b = insert<MidiModifierFilter> (1, "midiModifier");
    const auto s = selectionOf ({ a, b });

    const auto rows = describeRows (panelFor (s));
    EXPECT_TRUE (rows.contains ("Pitch@0,0,18"));
    EXPECT_TRUE (rows.contains ("Set pitch<p>@18,0,6"));

    // The order matters: 24 comes last, and the undo at the end of the test expects to return to
    // it.
    for (const int semitones : { -12, 0, 5, 24 })
    {
        // The menu's item ids carry the interval as 65536 + 256 * semitones, so -12 is 62464, 0 is
        // 65536 and 24 is 71680. The offset keeps the ids of downward intervals positive. The
        // answer has to be queued before the button is pressed, since the menu takes it from
        // there.
        responder.menuAnswers.push_back (65536 + 256 * semitones);
        set (s, "Set pitch<p>");
        EXPECT_FLOAT_EQ (a->semitonesUp.get(), (float) semitones);
        EXPECT_FLOAT_EQ (b->semitonesUp.get(), (float) semitones);
    }

    const auto& menu = responder.menusShown.back();
    EXPECT_EQ (menu[0], "+2 octaves");
    EXPECT_EQ (menu[1], "+1 octave");
    EXPECT_TRUE (menu.contains ("-1 octave"));
    EXPECT_EQ (menu[menu.size() - 1], "-2 octaves");

    // Starting the transaction here separates the typed pitches from the menu choices, so one undo
    // takes back both -7 and 99 and lands on the loop's last value, 24.
    newTransaction();
    set (s, "Pitch", "-7");
    EXPECT_FLOAT_EQ (b->semitonesUp.get(), -7.0f);
    EXPECT_EQ (shownText (get (s, "Pitch")), a->semitonesParam->valueToString (-7.0f));
    // Unlike the patch bay's refused 17, a pitch that is too high is limited: 99 becomes 36.
    set (s, "Pitch", "99");
    EXPECT_FLOAT_EQ (a->semitonesUp.get(), 36.0f);
    undo();
    EXPECT_FLOAT_EQ (a->semitonesUp.get(), 24.0f);
}

TEST_F (MidiAndMeterPanelsTest, LevelMeterModesAndMidiActivity)
{
    auto* a = insert<LevelMeterFilter> (0, "level");
    auto* b = insert<LevelMeterFilter> (1, "level");

    // One meter: its own rows and the big meter, no standard rows.
    auto single = panelFor (selectionOf ({ a }));
    const auto rows = describeRows (single);
    for (const char* r : { "Meter mode@0,0,12", "Show MIDI activity@0,1,12", "Delete@24,0,8" })
        EXPECT_TRUE (rows.contains (r)) << r;

    EXPECT_FALSE (rows.contains ("Enabled@24,6,8"));
    bool hasMeter = false;

    for (auto* row : single.rows)
        if (auto* holder = dynamic_cast<BigHorizontalLevelMeterHolder*> (row))
            hasMeter = row->gridY == 6 && row->gridWidth == 32 && holder->getMeter() != nullptr;

    EXPECT_TRUE (hasMeter);

    // Two meters: the standard rows only.
    const auto both = selectionOf ({ a, b });
    EXPECT_FALSE (hasRow (panelFor (both), "Meter mode"));
    EXPECT_TRUE (hasRow (panelFor (both), "Enabled"));

    const auto modes = LevelMeterFilterSelectableClass::getModeNames();

    // A mode's place in the list of names is its number in the measurer. The property is set
    // through the selection, so this works for two meters although their panel has no such row.
    for (int m = 0; m < 3; ++m)
    {
        set (both, "Meter mode", modes[m]);
        EXPECT_EQ (a->measurer.getMode(), m);
        EXPECT_EQ (b->measurer.getMode(), m);
        EXPECT_EQ (get (both, "Meter mode").toString(), modes[m]);
    }

    // The loop has left both meters in mode 2, and setting this text must leave them there.
    set (both, "Meter mode", "Loudness");
    EXPECT_EQ (a->measurer.getMode(), 2);

    // The measurers follow "showMidi" even where the stored value did not change.
    a->showMidi = true;
    // This makes the measurer disagree with its stored flag. Setting the flag to true again
    // changes no stored value for the first meter, so its measurer comes back on only if the
    // setter updates it directly.
    a->measurer.setMidiEnabled (false);
    newTransaction();
    set (both, "Show MIDI activity", true);
    EXPECT_TRUE (b->showMidi.get());
    EXPECT_TRUE (a->measurer.isMidiEnabled());
    EXPECT_TRUE (b->measurer.isMidiEnabled());
    EXPECT_TRUE ((bool) get (both, "Show MIDI activity"));
    undo();
    // Only the second meter's flag went from false to true inside the transaction, so it is the
    // one that shows the undo.
    EXPECT_FALSE (b->showMidi.get());
}

TEST_F (MidiAndMeterPanelsTest, FreezePointPanelOffersFreezingOnlyForOnePoint)
{
    auto* a = insert<FreezePointFilter> (0, "freezePoint");
    auto* b = insert<FreezePointFilter> (1, "freezePoint");

    const auto one = describeRows (panelFor (selectionOf ({ a })));
    // The joined text is compared whole, so an extra, missing or moved row fails the test.
    EXPECT_EQ (one.joinIntoString (" "), "Freeze Track@0,0,8 Delete@24,7,8");
    EXPECT_EQ (get (selectionOf ({ a }), "Freeze Track").toString(), "Freeze Track");

    const auto two = describeRows (panelFor (selectionOf ({ a, b })));
    EXPECT_EQ (two.joinIntoString (" "), "Delete@24,7,8");

    // The size is compared with the one before, so other filters in that list do not matter.
    const int before = listOf (1).size();
    set (selectionOf ({ b }), "Delete");
    EXPECT_EQ (listOf (1).size(), before - 1);
}
