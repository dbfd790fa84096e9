// The tempo track's items (time signatures and key changes in time order), what the
// automation, marker and tempo tracks answer as tracks, and the general item paths that
// now meet time signatures and key changes.
#include "../support/quorvelle_EditFromTextTest.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>

using namespace quorvelle_engine;

namespace
{
    // 120 bpm: a beat lasts 0.5 s in 4/4 and 0.25 s in 6/8, which starts at beat 8 (4 s).
    // Key changes at beats 0, 6 (3 s), 8 (4 s) and 12 (5 s, a pitch without a name).
    const char* tempoEdit = R"(<EDIT>
        <TEMPOSEQUENCE>
          <TEMPO startBeat="0" bpm="120.0" curve="1.0"/>
          <TIMESIG numerator="4" denominator="4" startBeat="0" triplets="0"/>
          <TIMESIG numerator="6" denominator="8" startBeat="8" triplets="1"/>
        </TEMPOSEQUENCE>
        <PITCHSEQUENCE>
          <PITCH start="0.0" pitch="60"/>
          <PITCH start="6.0" pitch="61"/>
          <PITCH start="8.0" pitch="64"/>
          <PITCH start="12.0" pitch="128"/>
        </PITCHSEQUENCE>
        <TRACK mediaId="0/2" name="Audio"/>
        <AUTOMATIONTRACK mediaId="0/3"/>
        <MARKERTRACK mediaId="0/4" name="Plain"/>
      </EDIT>)";

    class TempoTrackItemsTest  : public quorvelle_test::EditFromTextTest
    {
    protected:
        static TempoTrack& tempoTrack (Edit& e)
        {
            auto* t = e.getTempoTrack();
            EXPECT_NE (t, nullptr);
            return *t;
        }

        // The item list as "name@start" texts; start times with two decimals.
        static juce::String describe (Edit& e)
        {
            e.getTempoSequence().flushPendingUpdates();
            auto& track = tempoTrack (e);
            juce::StringArray parts;

            for (int i = 0; i < track.getNumItems(); ++i)
                if (auto* item = track.getItem (i))
                    parts.add (item->getName() + "@" + juce::String (item->getStartTime(), 2));
                else
                    parts.add ("<none>");

            return parts.joinIntoString (" ");
        }

        static Clip* addClip (AudioTrack& t, double start, double length)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "midi", nullptr);
            v.setProperty (ModelIds::name, "Clip", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            t.state.appendChild (v, nullptr);
            return t.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        }

    };
}

//==============================================================================
TEST_F (TempoTrackItemsTest, ItemsComeInTimeOrderWithTheTimeSignatureFirstAtEqualTimes)
{
    struct Case { const char* name; const char* sequences; const char* expected; };

    const Case cases[] =
    {
        // Both lists empty in the file: the defaults made while loading, both at 0.
        { "defaults", "", "4/4@0.00 C@0.00" },
        // Key changes before, between and at the time signatures.
        { "interleaved",
          R"(<TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120"/>
               <TIMESIG numerator="4" denominator="4" startBeat="0"/>
               <TIMESIG numerator="3" denominator="4" startBeat="4"/></TEMPOSEQUENCE>
             <PITCHSEQUENCE><PITCH start="0" pitch="62"/><PITCH start="2" pitch="64"/>
               <PITCH start="4" pitch="65"/><PITCH start="5" pitch="67"/></PITCHSEQUENCE>)",
          "4/4@0.00 D@0.00 E@1.00 3/4@2.00 F@2.00 G@2.50" },
        // The key changes come sorted out of loading; the time signature still leads at 2 s.
        { "unsorted key changes",
          R"(<TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120"/>
               <TIMESIG numerator="4" denominator="4" startBeat="0"/>
               <TIMESIG numerator="7" denominator="8" startBeat="4"/></TEMPOSEQUENCE>
             <PITCHSEQUENCE><PITCH start="4" pitch="69"/><PITCH start="1" pitch="71"/>
               <PITCH start="0" pitch="60"/></PITCHSEQUENCE>)",
          "4/4@0.00 C@0.00 B@0.50 7/8@2.00 A@2.00" },
    };

    for (const auto& c : cases)
    {
        auto edit = loadEdit (juce::String ("<EDIT>") + c.sequences + "</EDIT>");
        EXPECT_EQ (describe (*edit), c.expected) << c.name;
        EXPECT_EQ (tempoTrack (*edit).getNumItems(),
                   edit->getTempoSequence().getNumTimeSigs() + edit->getPitchSequence().getNumPitches()) << c.name;
    }

    // An empty pitch list leaves the time signatures alone.
    auto edit = loadEdit (tempoEdit);
    auto pitchTree = edit->getPitchSequence().getState();
    pitchTree.removeAllChildren (nullptr);
    EXPECT_EQ (describe (*edit), "4/4@0.00 6/8@4.00");
}

TEST_F (TempoTrackItemsTest, TheListFollowsEveryEditAndEveryUndo)
{
    auto edit = loadEdit (tempoEdit);
    auto& tempo = edit->getTempoSequence();
    auto& pitches = edit->getPitchSequence();
    auto& um = edit->getUndoManager();
    um.clearUndoHistory();

    struct Step { const char* name; std::function<void()> apply; const char* expected; };

    const Step steps[] =
    {
        { "insert 4/4 at beat 2",      [&] { tempo.insertTimeSig (1.0, &um); },
          "4/4@0.00 C@0.00 4/4@1.00 C#@3.00 6/8@4.00 E@4.00 @5.00" },
        // Onto the beat of the C# key change: the time signature goes first.
        { "move it to beat 6",         [&] { tempo.moveTimeSigStart (1, 4); },
          "4/4@0.00 C@0.00 4/4@3.00 C#@3.00 6/8@4.00 E@4.00 @5.00" },
        { "insert D at beat 1",        [&] { pitches.insertPitch (62, 1.0); },
          "4/4@0.00 C@0.00 D@0.50 4/4@3.00 C#@3.00 6/8@4.00 E@4.00 @5.00" },
        // Without the 6/8 the last key change moves to beat 12 in 4/4, 6 s.
        { "remove the 6/8",            [&] { tempo.removeTimeSig (2); },
          "4/4@0.00 C@0.00 D@0.50 4/4@3.00 C#@3.00 E@4.00 @6.00" },
        { "remove C#",                 [&] { pitches.getPitch (2)->removeFromEdit(); },
          "4/4@0.00 C@0.00 D@0.50 4/4@3.00 E@4.00 @6.00" },
        { "move D past E",             [&] { pitches.movePitchStart (1, 8.0); },
          "4/4@0.00 C@0.00 4/4@3.00 E@4.00 D@4.50 @6.00" },
    };

    juce::StringArray before { describe (*edit) };

    for (const auto& s : steps)
    {
        um.beginNewTransaction();
        s.apply();
        EXPECT_EQ (describe (*edit), s.expected) << s.name;
        before.add (describe (*edit));
    }

    for (int i = juce::numElementsInArray (steps); --i >= 0;)
    {
        ASSERT_TRUE (um.undo()) << steps[i].name;
        EXPECT_EQ (describe (*edit), before[i]) << "undoing " << steps[i].name;
    }
}

TEST_F (TempoTrackItemsTest, SettingsAreItemsOfTheTempoTrackWithTheirOwnNamesAndLengths)
{
    auto edit = loadEdit (tempoEdit);
    auto& track = tempoTrack (*edit);
    edit->getTempoSequence().flushPendingUpdates();

    struct Case { const char* type; const char* name; const char* description; double start, length; };

    // A time signature ends where the next one starts, a key change where the next key
    // change starts; the last of each kind lasts one second.
    const Case cases[] =
    {
        { "timesig", "4/4", "Time Signature", 0.0, 4.0 },
        { "pitch",   "C",   "Key",            0.0, 3.0 },
        { "pitch",   "C#",  "Key",            3.0, 1.0 },
        { "timesig", "6/8", "Time Signature", 4.0, 1.0 },
        { "pitch",   "E",   "Key",            4.0, 1.0 },
        { "pitch",   "",    "Key",            5.0, 1.0 },
    };

    ASSERT_EQ (track.getNumItems(), juce::numElementsInArray (cases));

    for (int i = 0; i < track.getNumItems(); ++i)
    {
        const auto& c = cases[i];
        auto* item = track.getItem (i);
        ASSERT_NE (item, nullptr) << i;
        EXPECT_EQ (TrackItem::typeToString (item->type), c.type) << i;
        EXPECT_EQ (item->getName(), c.name) << i;
        EXPECT_EQ (item->getSelectableDescription(), c.description) << i;
        EXPECT_DOUBLE_EQ (item->getStartTime(), c.start) << i;
        EXPECT_DOUBLE_EQ (item->getLength(), c.length) << i;
        EXPECT_DOUBLE_EQ (item->getEndTime(), c.start + c.length) << i;
        EXPECT_DOUBLE_EQ (item->getOffset(), 0.0) << i;
        EXPECT_EQ (item->getTrack(), &track) << i;
        EXPECT_EQ (&item->edit, edit.get()) << i;
        EXPECT_FALSE (item->itemID.isValid()) << i;
        EXPECT_EQ (track.indexOfItem (item), i) << i;
        EXPECT_TRUE (track.containsItem (item)) << i;
    }

    EXPECT_EQ (track.getItem (-1), nullptr);
    EXPECT_EQ (track.getItem (track.getNumItems()), nullptr);

    // Items of another edit, clips and nothing at all are not the tempo track's.
    auto other = loadEdit (tempoEdit);
    auto* foreignSig = other->getTempoSequence().getTimeSig (0);
    auto* foreignKey = other->getPitchSequence().getPitch (0);
    auto* clip = addClip (*edit->getTracksOfType<AudioTrack>().getFirst(), 1.0, 1.0);
    ASSERT_NE (clip, nullptr);

    for (TrackItem* stranger : { (TrackItem*) foreignSig, (TrackItem*) foreignKey, (TrackItem*) clip, (TrackItem*) nullptr })
    {
        EXPECT_FALSE (track.containsItem (stranger));
        EXPECT_EQ (track.indexOfItem (stranger), -1);
    }
}

TEST_F (TempoTrackItemsTest, NextItemAtATime)
{
    auto edit = loadEdit (tempoEdit);
    auto& track = tempoTrack (*edit);
    edit->getTempoSequence().flushPendingUpdates();

    // Items: 4/4 0-4, C 0-3, C# 3-4, 6/8 4-5, E 4-5, the unnamed key 5-6.
    struct Case { double time; int index; const char* name; };

    const Case cases[] =
    {
        { -1.0, 0, "4/4" },     // nothing starts before: the first item
        {  0.0, 0, "4/4" },
        {  0.5, 1, "C" },       // the last item starting before covers the time
        {  3.5, 2, "C#" },
        {  4.0, 3, "6/8" },     // C# ends at 4: the item after it
        {  4.5, 4, "E" },
        {  5.5, 5, "" },
        {  6.0, 6, nullptr },   // past the end of the last item: none
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (track.getIndexOfNextItemAt (c.time), c.index) << c.time;
        auto* item = track.getNextItemAt (c.time);

        EXPECT_EQ (item != nullptr ? item->getName() : juce::String ("<none>"),
                   c.name != nullptr ? juce::String (c.name) : juce::String ("<none>")) << c.time;
    }
}

TEST_F (TempoTrackItemsTest, EachSpecialTrackAnswersAsItsKindDoes)
{
    auto edit = loadEdit (tempoEdit);
    auto* automation = dynamic_cast<AutomationTrack*> (edit->findTrackForID (ProjectItemID (0, 3)));
    auto* marker = dynamic_cast<MarkerTrack*> (edit->findTrackForID (ProjectItemID (0, 4)));
    auto* tempo = edit->getTempoTrack();
    ASSERT_TRUE (automation != nullptr && marker != nullptr && tempo != nullptr);

    struct Case { Track* track; int type; double defaultHeight, maximumHeight; bool movable, fixed, notMarker; };

    const Case cases[] =
    {
        { automation,   Track::automationTrack, 50.0, 2000.0, false, false, true  },
        { marker,       Track::markerTrack,     40.0, 60.0,   false, true,  false },   // no trackType: plain
        { tempo,        Track::tempoTrack,      40.0, 200.0,  false, true,  true  },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.track->getSelectableDescription().toStdString());
        EXPECT_EQ (c.track->type, c.type);
        EXPECT_DOUBLE_EQ (c.track->defaultHeight, c.defaultHeight);
        EXPECT_DOUBLE_EQ (c.track->maximumHeight, c.maximumHeight);
        EXPECT_EQ (c.track->isMovable(), c.movable);
        EXPECT_EQ (c.track->isFixed(), c.fixed);
        EXPECT_EQ (c.track->isNotMarkerTrack(), c.notMarker);
        EXPECT_FALSE (c.track->isAudioTrack());
        EXPECT_FALSE (c.track->hasOutput());
        EXPECT_FALSE (c.track->isMuted (true));
        EXPECT_FALSE (c.track->isSolo (true));
        c.track->setMute (true);
        EXPECT_FALSE (c.track->isMuted (false));
    }

    EXPECT_EQ (marker->getName(), "Plain");

    // An automation lane has no items at all.
    EXPECT_EQ (automation->getNumItems(), 0);
    EXPECT_EQ (automation->getItem (0), nullptr);
    EXPECT_EQ (automation->indexOfItem (edit->getTempoSequence().getTimeSig (0)), -1);
    EXPECT_EQ (automation->getIndexOfNextItemAt (1.0), -1);
    EXPECT_EQ (automation->getNextItemAt (1.0), nullptr);
    EXPECT_FALSE (automation->containsItem (edit->getTempoSequence().getTimeSig (0)));
}

TEST_F (TempoTrackItemsTest, SavingAndLoadingWritesTheSequencesAsTheyWereRead)
{
    const auto file = temp.folder.getChildFile ("Saved.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (tempoEdit));

    auto sequencesOf = [] (const juce::File& f)
    {
        auto xml = juce::parseXML (f);
        juce::String text;

        if (xml != nullptr)
            for (auto* name : { "TEMPOSEQUENCE", "PITCHSEQUENCE" })
                if (auto* e = xml->getChildByName (name))
                    text << e->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        return text;
    };

    {
        Edit edit ({}, 0, nullptr, 1, file);
        ASSERT_EQ (tempoTrack (edit).getNumItems(), 6);   // the settings were made as items
        ASSERT_TRUE (edit.save (false, false, true, false));
    }

    // The elements are written exactly as they were read: no id, nothing added.
    const juce::String asRead =
        R"(<TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120.0" curve="1.0"/>)"
        R"(<TIMESIG numerator="4" denominator="4" startBeat="0" triplets="0"/>)"
        R"(<TIMESIG numerator="6" denominator="8" startBeat="8" triplets="1"/></TEMPOSEQUENCE>)"
        R"(<PITCHSEQUENCE><PITCH start="0.0" pitch="60"/><PITCH start="6.0" pitch="61"/>)"
        R"(<PITCH start="8.0" pitch="64"/><PITCH start="12.0" pitch="128"/></PITCHSEQUENCE>)";

    EXPECT_EQ (sequencesOf (file), asRead);

    {
        Edit reloaded ({}, 0, nullptr, 1, file);
        ASSERT_EQ (tempoTrack (reloaded).getNumItems(), 6);
        ASSERT_TRUE (reloaded.save (false, false, true, false));
    }

    EXPECT_EQ (sequencesOf (file), asRead);
}

//==============================================================================
TEST_F (TempoTrackItemsTest, TheEditsItemWalkMeetsSettingsAndClipPathsIgnoreThem)
{
    auto edit = loadEdit (tempoEdit);
    auto& audio = *edit->getTracksOfType<AudioTrack>().getFirst();
    auto* clip = addClip (audio, 2.0, 1.0);
    ASSERT_NE (clip, nullptr);
    edit->getTempoSequence().flushPendingUpdates();

    juce::StringArray visited;
    edit->visitAllTrackItems ([&] (TrackItem& item)
    {
        visited.add (TrackItem::typeToString (item.type) + ":" + item.getName());
        return true;
    });

    EXPECT_TRUE (visited.contains ("midi:Clip"));
    EXPECT_TRUE (visited.contains ("timesig:4/4"));
    EXPECT_TRUE (visited.contains ("timesig:6/8"));
    EXPECT_TRUE (visited.contains ("pitch:C#"));
    EXPECT_EQ (visited.size(), 7);

    // Stopping at the first setting ends the walk there.
    int seen = 0;
    EXPECT_FALSE (edit->visitAllTrackItems ([&] (TrackItem& item) { ++seen; return dynamic_cast<Clip*> (&item) != nullptr; }));
    EXPECT_LT (seen, 7);

    // Copying: a time signature before the clip neither moves the block start nor adds
    // an entry; a selection of settings alone copies nothing.
    auto* sig = edit->getTempoSequence().getTimeSig (0);
    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ clip, sig }, entries, 0.0, Clip::maximumLength);
    ASSERT_EQ (entries.size(), 1);
    ASSERT_EQ (entries[0]->getNumChildElements(), 1);
    EXPECT_DOUBLE_EQ (entries[0]->getChildElement (0)->getDoubleAttribute ("start"), 0.0);

    entries.clear();
    writeClipSet ({ sig, edit->getPitchSequence().getPitch (1) }, entries, 0.0, Clip::maximumLength);
    EXPECT_TRUE (entries.isEmpty());

    // Moving: the cursor move measures from the clips only, and a selection led by a
    // setting moves nothing.
    auto& viewState = edit->getViewState();
    viewState.cursorPosition = 5.0;
    moveSelectedClips ({ sig, clip }, viewState, ClipMove::startToCursor);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 2.0);

    moveSelectedClips ({ clip, sig }, viewState, ClipMove::startToCursor);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 5.0);
    EXPECT_DOUBLE_EQ (sig->getStartTime(), 0.0);
}
