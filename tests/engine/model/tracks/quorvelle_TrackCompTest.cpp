/*
 * Checks how a track comp lays out its sections, which follow one another from time 0 and belong
 * either to a track or to a gap. The fixture prepares three tracks and one comp group for each
 * test, and its describe() turns the layout into a short line of text, so most tests edit the comp
 * and compare that text. A section stores its end and takes its start from the section before it,
 * so one edit can change several neighbours. The later tests run tables of edits, emptying the
 * comp before each row and checking the undo of each edit.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    class TrackCompTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up has to run first, since the lines below already use its edit.
            EditTest::SetUp();
            // The crossfade is an application-wide setting and one test changes it. Setting it
            // again here keeps the tests independent of the order they run in.
            UserSettings::getInstance().setValue ("compCrossfadeMs", 20);
            edit->ensureNumberOfAudioTracks (3);
            tracks = edit->getTracksOfType<AudioTrack>();
            manager = &edit->getTrackCompManager();
            // The group is added without a name and gets index 0. The comp pointer fetched next
            // belongs to the manager, so it must not be used once that group has been removed.
            manager->addGroup ({});
            comp = manager->getTrackComp (0);
        }

        /** "track:start-end" for every section, tracks as A, B, C or - for a gap. */
        juce::String describe (AudioTrack* only = nullptr) const
        {
            juce::StringArray parts;

            // Passing no track gives the sections of the whole comp, gaps included. With a track,
            // only that track's sections come back, but with the same times.
            for (auto& r : comp->getSectionRanges (only))
            {
                juce::String who = "-";

                // Sections refer to their track by item ID, so the letter is found by comparing
                // IDs: index 0 becomes A, 1 becomes B and 2 becomes C. With no match the dash
                // stays.
                for (int i = 0; i < tracks.size(); ++i)
                    if (r.compSection->track == tracks[i]->itemID)
                        who = juce::String::charToString ((juce::juce_wchar) ('A' + i));

                // Times are rounded to two decimals, so differences below about 0.005 do not show
                // up in the comparisons.
                parts.add (who + ":" + juce::String (r.timeRange.getStart(), 2) + "-" + juce::String (r.timeRange.getEnd(), 2));
            }

            return parts.joinIntoString (" ");
        }

        juce::Array<AudioTrack*> tracks;
        TrackCompManager* manager = nullptr;
        TrackCompManager::TrackComp* comp = nullptr;
    };
}

TEST_F (TrackCompTest, NewEditHasAnEmptyListAndGroupsAreNamedByIndex)
{
    // The fixture's edit already has a group, so the empty state can only be seen on a new edit.
    auto fresh = Edit::createNewEdit();
    auto& m = fresh->getTrackCompManager();
    EXPECT_TRUE (fresh->state.getChildWithName (ModelIds::TRACKCOMPS).isValid());
    EXPECT_EQ (m.getNumGroups(), 0);

    // addGroup returns the index of the new group. An empty name is accepted, and the displayed
    // name is then made from the index.
    EXPECT_EQ (m.addGroup ({}), 0);
    EXPECT_EQ (m.addGroup ("Vocals"), 1);
    EXPECT_EQ (m.getCompNames().joinIntoString ("|"), "Comp Group 0|Vocals");
    // -1 stands for no group, and an index past the end still gets a generated name instead of an
    // error.
    EXPECT_EQ (m.getCompName (-1), "<None>");
    EXPECT_EQ (m.getCompName (1), "Vocals");
    EXPECT_EQ (m.getCompName (7), "Comp Group 7");

    m.setCompName (0, "Guitar");
    // Renaming a group that does not exist changes nothing and adds nothing.
    m.setCompName (5, "ignored");
    EXPECT_EQ (m.getCompNames().joinIntoString ("|"), "Guitar|Vocals");

    auto* c = m.getTrackComp (0);
    EXPECT_EQ (c->includedColour.get(), juce::Colour (0xff008000));
    EXPECT_EQ (c->excludedColour.get(), juce::Colour (0xffff0000));
    EXPECT_EQ (c->timeFormat.get(), TrackCompManager::TrackComp::seconds);
}

TEST_F (TrackCompTest, RemovingAGroupFreesItsTracksOnlyAndUndoBringsItBack)
{
    manager->addGroup ("second");
    // A track belongs to a comp through a plain group index in its own state, so removing a group
    // also means resetting the tracks that point to it.
    tracks[0]->compGroup = 0;
    tracks[1]->compGroup = 1;
    tracks[2]->compGroup = 0;
    EXPECT_EQ (TrackCompManager::getTracksInComp (*edit, 0), (juce::Array<AudioTrack*> { tracks[0], tracks[2] }));

    // Keeps the group and the indices set up above out of the transaction, so that the undo takes
    // back only the removal.
    edit->getUndoManager().beginNewTransaction();
    manager->removeGroup (0);

    EXPECT_EQ (tracks[0]->compGroup.get(), -1);
    EXPECT_EQ (tracks[2]->compGroup.get(), -1);
    EXPECT_EQ (tracks[1]->compGroup.get(), 1);
    EXPECT_EQ (manager->getCompNames().joinIntoString ("|"), "second");

    edit->getUndoManager().undo();
    ASSERT_EQ (manager->getNumGroups(), 2);
    // The restored group returns to its old place at index 0, which puts "second" back at index 1.
    EXPECT_EQ (manager->getCompNames()[1], "second");
}

TEST_F (TrackCompTest, SectionsStaySortedByEndAndStartWhereThePreviousEnds)
{
    // The time passed is the section's end. The later end is added first, so the list has to sort
    // itself: B, ending at 2, moves in front of A, and A then starts at 2 instead of 0.
    comp->addSection (tracks[0], 4.0);
    comp->addSection (tracks[1], 2.0);
    auto* last = comp->addSection (nullptr, 8.0);

    EXPECT_EQ (describe(), "B:0.00-2.00 A:2.00-4.00 -:4.00-8.00");
    EXPECT_EQ (describe (tracks[0]), "A:2.00-4.00");
    EXPECT_EQ (comp->getSection (2), last);

    // A property change made through the tree (as undo does) reaches the section object.
    comp->getSection (0)->state.setProperty (ModelIds::end, 1.5, nullptr);
    // Only one end was changed, yet two ranges moved: A's start is taken from B's end and follows
    // it to 1.5.
    EXPECT_EQ (describe(), "B:0.00-1.50 A:1.50-4.00 -:4.00-8.00");
}

TEST_F (TrackCompTest, SplittingMakesTwoPartsOfOneTrackOrAGap)
{
    comp->addSection (tracks[0], 4.0);
    comp->splitSectionAt (1.0);
    EXPECT_EQ (describe(), "A:0.00-1.00 A:1.00-4.00");

    // This is beyond the last end at 4 s, so there is no section to divide. The space up to 6 s is
    // filled with a gap.
    comp->splitSectionAt (6.0);
    EXPECT_EQ (describe(), "A:0.00-1.00 A:1.00-4.00 -:4.00-6.00");
}

TEST_F (TrackCompTest, SettingASectionEnd)
{
    struct Case { double newEnd; const char* expected; };
    const Case cases[] =
    {
        { 3.0,  "A:0.00-2.00 B:2.00-3.00 C:3.00-6.00" },   // shrinks
        { 2.001, "A:0.00-2.00 B:2.00-2.01 C:2.01-6.00" },  // never below 0.01
        { 7.0,  "A:0.00-2.00 B:2.00-7.00" },               // grows over C, which lies inside
        { 5.0,  "A:0.00-2.00 B:2.00-5.00 C:5.00-6.00" },   // grows into C
    };

    for (auto& c : cases)
    {
        // Every case starts from the same three sections. The old ones are removed through the
        // state without undo, and the comp's section list has to follow.
        while (comp->state.getNumChildren() > 0)
            comp->state.removeChild (0, nullptr);

        comp->addSection (tracks[0], 2.0);
        auto* b = comp->addSection (tracks[1], 4.0);
        comp->addSection (tracks[2], 6.0);

        // B starts at 2 s. An end of 2.001 would leave it 0.001 s long, so it is raised to 2.01.
        // With an end of 7, C, which ended at 6, is covered completely and disappears.
        comp->setSectionEnd (*b, c.newEnd);
        EXPECT_EQ (describe(), c.expected) << c.newEnd;
    }
}

TEST_F (TrackCompTest, MovingSections)
{
    // The same two pointers are used through all the moves below, so a move has to keep the
    // section's object and change only its times. Each step starts from the layout the one before
    // it left.
    auto* a = comp->addSection (tracks[0], 2.0);
    auto* b = comp->addSection (tracks[1], 4.0);

    // The first section never moves left.
    comp->moveSection (*a, 1.0);
    EXPECT_EQ (describe(), "A:0.00-2.00 B:2.00-4.00");

    // Moving it right puts a gap in front of it.
    comp->moveSection (*a, 3.0);
    // The time given is the new end and the length is kept: A is 2 s long, so it now covers 1 to
    // 3, and B is left with only 3 to 4.
    EXPECT_EQ (describe(), "-:0.00-1.00 A:1.00-3.00 B:3.00-4.00");

    // A later section moved left: the one before it shrinks to meet it.
    comp->moveSection (*b, 3.5);
    // B is 1 s long by now, so ending at 3.5 it starts at 2.5, and A gives up its last half
    // second.
    EXPECT_EQ (describe(), "-:0.00-1.00 A:1.00-2.50 B:2.50-3.50");

    // Moved so far left that it would start before 0: it keeps its length from 0 and the
    // sections between its old and new places go.
    comp->moveSection (*b, -5.0);
    EXPECT_EQ (describe(), "B:0.00-1.00");
}

TEST_F (TrackCompTest, RemovingSections)
{
    auto* a = comp->addSection (tracks[0], 2.0);
    comp->addSection (tracks[1], 4.0);

    // Followed by a track: it only becomes a gap.
    comp->removeSection (*a);
    // The time stays occupied, so B keeps its start at 2. Taking the section out altogether would
    // have stretched B back to 0.
    EXPECT_EQ (describe(), "-:0.00-2.00 B:2.00-4.00");

    // The last one with a gap before it: both go.
    comp->removeSection (*comp->getSection (1));
    // Without B the gap would be at the end with nothing after it, so it is removed too and the
    // comp is empty.
    EXPECT_EQ (describe(), "");

    // The only section stays.
    auto* only = comp->addSection (tracks[2], 1.0);
    comp->removeSection (*only);
    EXPECT_EQ (describe(), "C:0.00-1.00");

    // Followed by a gap: it goes and the gap reaches back.
    comp->addSection (nullptr, 3.0);
    comp->addSection (tracks[0], 5.0);
    comp->removeSection (*comp->getSection (0));
    EXPECT_EQ (describe(), "-:0.00-3.00 A:3.00-5.00");
}

TEST_F (TrackCompTest, SwitchingUnitsKeepsSectionsInPlace)
{
    // A tempo change at 4 s, so that the conversion is not one constant factor.
    auto& tempo = edit->getTempoSequence();
    auto t = tempo.insertTempo (4.0, nullptr);
    ASSERT_NE (t, nullptr);
    t->set (t->getStartBeat(), 60.0, 1.0f, false);

    comp->addSection (tracks[0], 3.0);
    comp->addSection (tracks[1], 6.0);

    comp->setTimeFormat (TrackCompManager::TrackComp::beats);
    EXPECT_EQ (comp->timeFormat.get(), TrackCompManager::TrackComp::beats);
    // Section ends are stored in the comp's current unit, so switching units rewrites them. One
    // end lies before the tempo change and the other after it, so a conversion with a single
    // factor could not get both right.
    EXPECT_NEAR (comp->getSection (0)->end, tempo.timeToBeats (3.0), 1.0e-9);
    EXPECT_NEAR (comp->getSection (1)->end, tempo.timeToBeats (6.0), 1.0e-9);
    EXPECT_GT (comp->getSection (1)->end, 6.0);

    // The time range is given in seconds whatever the unit.
    EXPECT_NEAR (comp->getTimeRange().getEnd(), 6.01, 1.0e-6);

    // Converting back has to give the original numbers, so switching units to and fro does not let
    // the sections drift.
    comp->setTimeFormat (TrackCompManager::TrackComp::seconds);
    EXPECT_NEAR (comp->getSection (0)->end, 3.0, 1.0e-9);
    EXPECT_NEAR (comp->getSection (1)->end, 6.0, 1.0e-9);
}

TEST_F (TrackCompTest, TimeRangeCoversTrackSectionsWidenedByHalfTheCrossfade)
{
    // With no sections there is nothing to cover, and the range is empty rather than widened
    // around 0.
    EXPECT_EQ (comp->getTimeRange(), juce::Range<double>());

    comp->addSection (nullptr, 1.0);
    comp->addSection (tracks[0], 3.0);
    comp->addSection (nullptr, 5.0);

    auto r = comp->getTimeRange();
    // The gaps at both ends do not count. A covers 1 to 3 s, and 10 ms on each side gives 0.99 to
    // 3.01.
    EXPECT_NEAR (r.getStart(), 0.99, 1.0e-9);
    EXPECT_NEAR (r.getEnd(), 3.01, 1.0e-9);

    // The setting is read on each call and not kept by the comp: 100 ms widens each side by 0.05,
    // which moves the start to 0.95.
    UserSettings::getInstance().setValue ("compCrossfadeMs", 100);
    r = comp->getTimeRange();
    EXPECT_NEAR (r.getStart(), 0.95, 1.0e-9);
}

TEST_F (TrackCompTest, FindsTheBorderUnderTheMouse)
{
    comp->addSection (tracks[0], 2.0);
    comp->addSection (tracks[1], 4.0);
    comp->addSection (tracks[0], 6.0);

    bool isStart = false;
    // The border at 2 s is B's start, but the section returned is the one before, because its end
    // is what has to move when the border is dragged. isStart tells the caller which side of the
    // track was hit.
    EXPECT_EQ (comp->findSectionWithEdgeInRange (*tracks[1], { 1.9, 2.1 }, isStart), comp->getSection (0));
    EXPECT_TRUE (isStart);

    EXPECT_EQ (comp->findSectionWithEdgeInRange (*tracks[1], { 3.9, 4.1 }, isStart), comp->getSection (1));
    EXPECT_FALSE (isStart);

    // The start of A at 0 has no section in front of it whose end could be moved, so the answer is
    // null although isStart is set. A null result therefore does not mean that isStart was left
    // alone.
    EXPECT_EQ (comp->findSectionWithEdgeInRange (*tracks[0], { -0.1, 0.1 }, isStart), nullptr);
    EXPECT_TRUE (isStart);

    EXPECT_EQ (comp->findSectionWithEdgeInRange (*tracks[2], { 0.0, 10.0 }, isStart), nullptr);
}

TEST_F (TrackCompTest, CompsFollowUndoAndReloadFromTheEditFile)
{
    // Separates the sections from the group added in the fixture's set-up. Without this the undo
    // could remove the group as well, and comp with it.
    edit->getUndoManager().beginNewTransaction();
    comp->addSection (tracks[0], 2.0);
    comp->addSection (tracks[1], 4.0);
    EXPECT_EQ (comp->getNumSections(), 2);

    edit->getUndoManager().undo();
    EXPECT_EQ (comp->getNumSections(), 0);
    edit->getUndoManager().redo();
    EXPECT_EQ (describe(), "A:0.00-2.00 B:2.00-4.00");

    quorvelle_test::ScopedTempFolder temp;
    auto file = temp.folder.getChildFile ("Comp.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));

    Edit reloaded (edit->getProjectItemID(), 0, nullptr, 10, file);
    auto& m = reloaded.getTrackCompManager();
    ASSERT_EQ (m.getNumGroups(), 1);
    auto ranges = m.getTrackComp (0)->getSectionRanges();
    ASSERT_EQ (ranges.size(), 2);
    // The reloaded edit has track objects of its own, so the section is matched by the item ID,
    // which has to survive saving and loading.
    EXPECT_EQ (ranges[1].compSection->track, tracks[1]->itemID);
    EXPECT_EQ (ranges[1].timeRange, juce::Range<double> (2.0, 4.0));
}

namespace
{
    /** One edit of a comp as the comp editor makes it, on a comp laid out beforehand. */
    struct CompEditCase
    {
        const char* name;
        const char* sections;       // "A:2 -:4 B:6": each section's track (- a gap) and end
        enum Op { split, add, shift, setEnd, clear } op;
        int section;                // the section edited (shift, setEnd, clear); the track added (add: 0 A, -1 gap)
        double time;
        const char* expected;       // the comp after it, as describe() gives it
        int answer;                 // index (after the edit) of the section answered; -1 null; -2 none asked
    };
}

TEST_F (TrackCompTest, EachEditOfTheCompEditorIsOneUndoStep)
{
    // An example of a row: with "A:2 B:4 C:6 A:8", shifting B to end at 7 keeps its length of 2,
    // so it starts at 5. C, which ended at 6, is covered and goes, the first A stretches to 5, and
    // the last A keeps 7 to 8. Times before 0 are held at the timeline's start: B shifted to -3
    // becomes 0 to 2, and an added section at -2 has no length.
    const CompEditCase cases[] =
    {
        { "split on an empty comp",              "",            CompEditCase::split,  0, 3.0,  "-:0.00-3.00", 0 },
        { "split inside a section",              "A:4",         CompEditCase::split,  0, 1.0,  "A:0.00-1.00 A:1.00-4.00", 0 },
        { "split on a border",                   "A:2 B:4",     CompEditCase::split,  0, 2.0,  "A:0.00-2.00 B:2.00-4.00", 0 },
        { "split at the last end",               "A:2 B:4",     CompEditCase::split,  0, 4.0,  "A:0.00-2.00 B:2.00-4.00", 1 },
        { "split after the last section",        "A:2",         CompEditCase::split,  0, 5.0,  "A:0.00-2.00 -:2.00-5.00", 1 },
        { "split at the timeline start",         "A:2",         CompEditCase::split,  0, 0.0,  "A:0.00-2.00", -1 },
        { "split before the timeline",           "A:2",         CompEditCase::split,  0, -1.0, "A:0.00-2.00", -1 },
        { "add to an empty comp",                "",            CompEditCase::add,    1, 3.0,  "B:0.00-3.00", 0 },
        { "add inside a gap",                    "A:2 -:6",     CompEditCase::add,    1, 4.0,  "A:0.00-2.00 B:2.00-4.00 -:4.00-6.00", 1 },
        { "add a gap over a section",            "A:4",         CompEditCase::add,   -1, 1.0,  "-:0.00-1.00 A:1.00-4.00", 0 },
        { "add before the timeline",             "A:4",         CompEditCase::add,    1, -2.0, "B:0.00-0.00 A:0.00-4.00", 0 },
        { "shift over later sections",           "A:2 B:4 C:6 A:8", CompEditCase::shift, 1, 7.0, "A:0.00-5.00 B:5.00-7.00 A:7.00-8.00", 1 },
        { "shift over earlier sections",         "A:2 B:4 C:6", CompEditCase::shift,  2, 3.0,  "A:0.00-1.00 C:1.00-3.00", 1 },
        { "shift the first one right",           "A:2 B:4",     CompEditCase::shift,  0, 3.0,  "-:0.00-1.00 A:1.00-3.00 B:3.00-4.00", 1 },
        { "shift the first one left",            "A:2 B:4",     CompEditCase::shift,  0, 1.0,  "A:0.00-2.00 B:2.00-4.00", 0 },
        { "shift before the timeline",           "A:2 B:4 C:6", CompEditCase::shift,  1, -3.0, "B:0.00-2.00 C:2.00-6.00", 0 },
        { "end moved over the next sections",    "A:2 B:4 C:6", CompEditCase::setEnd, 0, 7.0,  "A:0.00-7.00", 0 },
        { "end moved before the start",          "A:2 B:4",     CompEditCase::setEnd, 1, 1.0,  "A:0.00-2.00 B:2.00-2.01", 1 },
        { "clear before a track",                "A:2 B:4",     CompEditCase::clear,  0, 0.0,  "-:0.00-2.00 B:2.00-4.00", -2 },
        { "clear before a gap",                  "A:2 -:4 B:6", CompEditCase::clear,  0, 0.0,  "-:0.00-4.00 B:4.00-6.00", -2 },
        { "clear the last after a gap",          "A:2 -:4 B:6", CompEditCase::clear,  2, 0.0,  "A:0.00-2.00", -2 },
        { "clear the only one",                  "B:3",         CompEditCase::clear,  0, 0.0,  "B:0.00-3.00", -2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        while (comp->state.getNumChildren() > 0)
            comp->state.removeChild (0, nullptr);

        for (auto& s : juce::StringArray::fromTokens (c.sections, " ", {}))
        {
            const auto who = s.upToFirstOccurrenceOf (":", false, false);
            // The letter gives the track index and the number gives the end, so "B:4" adds
            // tracks[1] with its end at 4 s and "-:4" adds a gap.
            comp->addSection (who == "-" ? nullptr : tracks[who[0] - 'A'], s.fromFirstOccurrenceOf (":", false, false).getDoubleValue());
        }

        // Only the edit itself is left to undo: an edit that changes nothing undoes nothing.
        const auto before = describe();
        edit->getUndoManager().clearUndoHistory();
        // Only shift, setEnd and clear use this section, and their rows name one that exists. For
        // split and add the index can lie outside the comp, so the pointer must not be used there.
        auto* section = comp->getSection (c.section);
        TrackCompManager::CompSection* answer = nullptr;

        switch (c.op)
        {
            case CompEditCase::split:   answer = comp->splitSectionAt (c.time); break;
            case CompEditCase::add:     answer = comp->addSection (c.section < 0 ? nullptr : tracks[c.section], c.time); break;
            case CompEditCase::shift:   answer = comp->moveSection (*section, c.time); break;
            case CompEditCase::setEnd:  answer = comp->setSectionEnd (*section, c.time); break;
            case CompEditCase::clear:   comp->removeSection (*section); break;
        }

        EXPECT_EQ (describe(), c.expected);

        if (c.answer != -2)
        {
            // The index is looked up after the edit, when sections may have been added or removed.
            // Shifting the first section right, for instance, puts a gap in front of it, so it is
            // answered as index 1.
            EXPECT_EQ (answer, c.answer < 0 ? nullptr : comp->getSection (c.answer));
        }

        // One undo has to bring back the whole layout. If an edit were split over several
        // transactions, part of it would remain here and the description would differ.
        edit->getUndoManager().beginNewTransaction();
        edit->getUndoManager().undo();
        EXPECT_EQ (describe(), before) << "after undo";
    }
}

TEST_F (TrackCompTest, FindsNoBorderOutsideTheTracksSectionsOrInAnEmptyComp)
{
    bool isStart = false;
    EXPECT_EQ (comp->findSectionWithEdgeInRange (*tracks[0], { 0.0, 100.0 }, isStart), nullptr);

    comp->addSection (tracks[0], 2.0);
    comp->addSection (tracks[1], 4.0);
    comp->addSection (nullptr, 6.0);

    struct Case { int track; double from, to; int expected; bool start; };
    const Case cases[] =
    {
        { 1, 1.98, 2.02, 0, true },     // B's start is A's end
        { 1, 3.98, 4.02, 1, false },    // B's own end
        { 0, 1.98, 2.02, 0, false },    // the same border, seen from A, is A's end
        { 0, 2.5, 3.5, -1, false },     // inside B: no border of A
        { 1, 6.5, 9.0, -1, false },     // past the last section
        { 1, 4.0, 4.0, -1, false },     // an empty window holds nothing
    };

    for (auto& c : cases)
    {
        // Starts with the opposite of the expected value, so the check below passes only if the
        // call really wrote the flag.
        isStart = ! c.start;
        auto* found = comp->findSectionWithEdgeInRange (*tracks[c.track], { c.from, c.to }, isStart);
        EXPECT_EQ (found, c.expected < 0 ? nullptr : comp->getSection (c.expected)) << c.from;

        // When no border is expected, isStart has no meaning for the row and is not compared.
        if (c.expected >= 0)
        {
            EXPECT_EQ (isStart, c.start) << c.from;
        }
    }
}
