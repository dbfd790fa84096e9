// Copying clips as a clip set and pasting them into edits, including MIDI files.
#include "../support/quorvelle_TestSupport.h"
#include "model/clips/quorvelle_ClipStateTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    // Copies clips out of the inherited edit and pastes them into a second one, target, so that
    // source and result can be compared side by side. addClip builds clips from state trees,
    // writeClipSet turns a selection into XML entries, and those reach the paste through the
    // shared Clipboard. The paste position comes from the target's view state, which a test sets
    // before calling paste. Tests of undo or refusal compare the target's whole state as XML
    // before and after, so setup must be finished before that snapshot is taken.
    class ClipSetPasteTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            // The clipboard and the call-outs are shared by all tests in the process; entries left
            // by an earlier one would be pasted, or counted as errors, here.
            Clipboard::getInstance()->clear();
            quorvelle_test::TestCallouts::get().bubbleErrors.clear();
            target = Edit::createNewEdit();
            ASSERT_NE (target, nullptr);
            targetSelection.editViewState = &target->getViewState();
            targetSelection.edit = target.get();
        }

        void TearDown() override
        {
            // targetSelection is a plain member and outlives target.reset(), so it must drop its
            // selection and its view state pointer while the target still exists.
            targetSelection.deselectAll();
            targetSelection.editViewState = nullptr;
            target.reset();
            Clipboard::getInstance()->clear();
            EditTest::TearDown();
        }

        // Appends audio tracks until the index exists, then returns that one. Tracks of other
        // kinds are not counted in the index, though they are counted in the position handed to
        // findOrAppendAudioTrack, which has to lie past the last track of any kind for a new one
        // to be made.
        AudioTrack& trackOf (Edit& e, int index)
        {
            while (e.getTracksOfType<AudioTrack>().size() <= index)
                e.findOrAppendAudioTrack (e.getAllTracks (true).size());   // after the last track

            return *e.getTracksOfType<AudioTrack>()[index];
        }

        // Adds the clip by appending its state to the track's tree, then looks up by ID the Clip
        // object the track made for it. The null undo manager keeps this setup out of the undo
        // history. The result can be null, so tests assert it before use.
        Clip* addClip (AudioTrack& t, const char* type, double start, double length, double offset = 0.0,
                       const juce::NamedValueSet& properties = {})
        {
            auto v = quorvelle_test::makeClipState (type, juce::String (type) + juce::String (start), start, length,
                                                    offset, properties);
            t.state.appendChild (v, nullptr);
            return t.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId));
        }

        // Writes the flag straight into the edit's view state tree. With it set, writeClipSet adds
        // an AUTOMATIONSET entry after the CLIPSET; without it there is one entry.
        static void lockAutomation (Edit& e)
        {
            e.state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr).setProperty (ModelIds::automationLocked, true, nullptr);
        }

        // Replaces whatever the clipboard held. The default range covers whole clips; a narrower
        // one copies just the part inside it.
        static void copyToClipboard (const SelectableList& selected, double start = 0.0, double end = Clip::maximumLength)
        {
            juce::OwnedArray<juce::XmlElement> entries;
            writeClipSet (selected, entries, start, end);
            auto* clipboard = Clipboard::getInstance();
            clipboard->clear();

            for (auto* e : entries)
                clipboard->addItem (*e);
        }

        // Needs a track whose filter list has at least one filter with a parameter; nothing here
        // checks for that.
        static AutomatableParameter& firstParameter (AudioTrack& t)
        {
            return *t.getFilterList()->getFilters().getFirst()->getAutomatableParameter (0);
        }

        /** Sorts every clip track's tree as loading does, so that the tree a test compares
            against is the one the tracks keep.
        */
        static void settle (Edit& e)
        {
            for (auto* t : e.getTracksOfType<ClipTrack>())
                t->sortTrackState();

            // Lets queued updates run now, so they cannot alter the state after the caller has
            // taken its snapshot.
            quorvelle_test::pumpMessageLoop (50);
        }

        // The position is not an argument: tests set both insertPointTime and cursorPosition to
        // the same time beforehand.
        void paste()
        {
            pasteIntoEdit (*target, target->getViewState(), false, false, true, false, 0, false, false);
        }

        std::unique_ptr<Edit> target;
        SelectionManager targetSelection;
    };

    // Gathers the property from the node itself and everything below it. Being a set, it tells
    // whether a value occurs, not how often.
    std::set<juce::String> allIds (const juce::ValueTree& v, const juce::Identifier& name)
    {
        std::set<juce::String> ids;

        if (v.hasProperty (name))
            ids.insert (v[name].toString());

        for (const auto& child : v)
        {
            auto more = allIds (child, name);
            ids.insert (more.begin(), more.end());
        }

        return ids;
    }
}

//==============================================================================
TEST_F (ClipSetPasteTest, WholeClipsAreWrittenRelativeToTheBlock)
{
    // Positions are written relative to the topmost copied track and the earliest copied start:
    // tracks 2 and 4 become offsets 0 and 2, and starts 8 and 10 become 0.0 and 2.0.
    auto& third = trackOf (*edit, 2);
    auto& fifth = trackOf (*edit, 4);
    auto* wave = addClip (third, "wave", 8, 2, 0.5, { { ModelIds::fadeIn, 1.0 } });
    auto* midi = addClip (fifth, "midi", 10, 3);
    ASSERT_TRUE (wave != nullptr && midi != nullptr);

    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ wave, midi }, entries, 0, Clip::maximumLength);

    ASSERT_EQ (entries.size(), 1);   // automation is not locked to clips
    auto& set = *entries[0];
    EXPECT_EQ (set.getTagName(), "CLIPSET");
    ASSERT_EQ (set.getNumChildElements(), 2);

    auto* w = set.getChildElement (0);
    auto* m = set.getChildElement (1);
    EXPECT_EQ (w->getStringAttribute ("srcElementID"), wave->itemID.toString());
    EXPECT_EQ (w->getStringAttribute ("type"), "wave");
    EXPECT_EQ (w->getIntAttribute ("trackOffset"), 0);
    EXPECT_EQ (m->getIntAttribute ("trackOffset"), 2);
    EXPECT_EQ (w->getDoubleAttribute ("start"), 0.0);
    EXPECT_EQ (m->getDoubleAttribute ("start"), 2.0);
    EXPECT_EQ (w->getDoubleAttribute ("length"), 2.0);
    EXPECT_EQ (w->getDoubleAttribute ("offset"), 0.5);
    // The wave clip has a fade-in of 1.0, yet a whole clip gets no fade attributes. Its fades
    // travel in the nested CLIP state checked below; attributes are written when a marked region
    // cuts a part out.
    EXPECT_FALSE (w->hasAttribute ("fadeIn") || w->hasAttribute ("fadeOut"));
    EXPECT_FALSE (w->hasAttribute ("startBeats") || w->hasAttribute ("lengthBeats") || w->hasAttribute ("offsetBeats"));

    // 120 bpm: two beats a second.
    EXPECT_NEAR (m->getDoubleAttribute ("startBeats", -1), 4.0, 1e-9);
    // Beats follow from the block-relative times: the MIDI clip's start of 2 s gives 4 beats and
    // its length of 3 s gives 6. The wave clip is written without beat attributes.
    EXPECT_NEAR (m->getDoubleAttribute ("lengthBeats", -1), 6.0, 1e-9);
    // The default of -1 matters most here: a missing attribute would otherwise read as the
    // expected 0 and pass.
    EXPECT_NEAR (m->getDoubleAttribute ("offsetBeats", -1), 0.0, 1e-9);

    // The clip's full state is nested inside the entry. The outer attributes say where the copy
    // goes; the inner CLIP holds its content.
    ASSERT_NE (w->getFirstChildElement(), nullptr);
    EXPECT_EQ (w->getFirstChildElement()->getTagName(), "CLIP");
    EXPECT_EQ (w->getFirstChildElement()->getStringAttribute ("mediaId"), wave->itemID.toString());
}

TEST_F (ClipSetPasteTest, MarkedRegionCopiesThePartAndItsFades)
{
    // The clip covers 2 to 10, with its fade-in ending at 5 and its fade-out starting at 9. The
    // cases below cut it at various points around those times.
    auto& t = trackOf (*edit, 0);
    auto* clip = addClip (t, "wave", 2, 8, 0.25, { { ModelIds::fadeIn, 3.0 }, { ModelIds::fadeOut, 1.0 } });
    ASSERT_NE (clip, nullptr);

    // from and to are times in the edit; the other fields are the attributes expected on the
    // written clip, with start relative to the copied block.
    struct Case { double from, to, start, length, offset, fadeIn, fadeOut; };

    // From 4 to 6 the source offset grows by 2 to 2.25, and 1 s is left of the fade-in that ends
    // at 5. From 1 to 3 just 2 to 3 holds material, so start is 0 rather than 1 and the fade-in is
    // cut to the remaining 1 s. From 8.5 to 20 the end is limited to 10, giving a length of 1.5
    // and an offset of 0.25 + 6.5.
    const Case cases[] = {
        { 4, 6,    0, 2, 2.25,   1, 0 },     // inside the fade-in's end
        { 1, 3,    0, 1, 0.25,   1, 0 },     // from before the clip
        { 8.5, 20, 0, 1.5, 6.75, 0, 1 },     // over the fade-out
        { 6, 7,    0, 1, 4.25,   0, 0 },
    };

    for (auto& c : cases)
    {
        juce::OwnedArray<juce::XmlElement> entries;
        writeClipSet ({ clip }, entries, c.from, c.to);
        ASSERT_EQ (entries.size(), 1);
        auto* e = entries[0]->getChildElement (0);
        ASSERT_NE (e, nullptr);
        // Reading with a default of -1 means a zero has to be written out: a part without fades
        // still carries fadeIn and fadeOut of 0.
        EXPECT_NEAR (e->getDoubleAttribute ("start", -1), c.start, 1e-9) << c.from;
        EXPECT_NEAR (e->getDoubleAttribute ("length", -1), c.length, 1e-9) << c.from;
        EXPECT_NEAR (e->getDoubleAttribute ("offset", -1), c.offset, 1e-9) << c.from;
        EXPECT_NEAR (e->getDoubleAttribute ("fadeIn", -1), c.fadeIn, 1e-9) << c.from;
        EXPECT_NEAR (e->getDoubleAttribute ("fadeOut", -1), c.fadeOut, 1e-9) << c.from;
    }
}

TEST_F (ClipSetPasteTest, LockedAutomationIsCopiedUnderTheClips)
{
    lockAutomation (*edit);
    auto& t = trackOf (*edit, 0);
    auto* clip = addClip (t, "wave", 4, 4);
    auto& param = firstParameter (t);
    const auto r = param.getValueRange();
    const float lo = r.getStart(), hi = r.getEnd();
    // A straight line from lo at 0 s to hi at 20 s. The clip covers 4 to 8, where the line stands
    // at 4/20 = 0.2 and 8/20 = 0.4 of the range.
    param.getCurve().addPoint (0, lo, 0);
    param.getCurve().addPoint (20, hi, 0);

    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ clip }, entries, 0, Clip::maximumLength);
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (entries[1]->getTagName(), "AUTOMATIONSET");

    // Every parameter with points gets a curve; this one has points only outside the clip.
    juce::XmlElement* curve = nullptr;

    for (auto* c : entries[1]->getChildIterator())
        if (c->getStringAttribute ("param") == param.getParamID())
            curve = c;

    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getIntAttribute ("trackOffset"), 0);
    auto* points = curve->getChildByName ("POINTS");
    ASSERT_NE (points, nullptr);
    // Neither original point lies under the clip, so both written points are made at its edges,
    // with times counted from the block's start: 4 becomes 0 and 8 becomes 4.
    ASSERT_EQ (points->getNumChildElements(), 2);
    EXPECT_EQ (points->getChildElement (0)->getDoubleAttribute ("time"), 0.0);
    EXPECT_EQ (points->getChildElement (0)->getDoubleAttribute ("curve"), 1.0);
    EXPECT_NEAR (points->getChildElement (0)->getDoubleAttribute ("value"), lo + (hi - lo) * 0.2, 1e-5);
    EXPECT_EQ (points->getChildElement (1)->getDoubleAttribute ("time"), 4.0);
    EXPECT_NEAR (points->getChildElement (1)->getDoubleAttribute ("value"), lo + (hi - lo) * 0.4, 1e-5);
}

//==============================================================================
TEST_F (ClipSetPasteTest, PasteIntoAnotherEditKeepsClipsAutomationAndPluginsWithNewIds)
{
    lockAutomation (*edit);
    lockAutomation (*target);
    auto& first = trackOf (*edit, 0);
    auto& second = trackOf (*edit, 1);

    auto* wave = addClip (first, "wave", 2, 4, 1, { { ModelIds::fadeIn, 0.5 } });
    auto* midi = addClip (second, "midi", 6, 2);
    ASSERT_TRUE (wave != nullptr && midi != nullptr);

    // A plug-in placed inside the clip under a known ID, so the test can tell that the pasted copy
    // was given another one.
    juce::ValueTree clipFilter (ModelIds::FILTER);
    clipFilter.setProperty (ModelIds::type, "volume", nullptr);
    clipFilter.setProperty (ModelIds::id, "1/1234", nullptr);
    wave->state.appendChild (clipFilter, nullptr);

    juce::ValueTree note (ModelIds::NOTE);
    note.setProperty ("p", 60, nullptr);
    note.setProperty ("b", 1.0, nullptr);
    note.setProperty ("l", 0.5, nullptr);
    midi->state.getOrCreateChildWithName (ModelIds::MIDISEQUENCE, nullptr).appendChild (note, nullptr);

    auto& param = firstParameter (first);
    const auto r = param.getValueRange();
    // Both points lie under the wave clip, which covers 2 to 6. The paste moves the block from 2
    // to 10, so they should land 8 s later, at 11 and 13, with the halfway value at 12.
    param.getCurve().addPoint (3, r.getStart(), 0);
    param.getCurve().addPoint (5, r.getEnd(), 0);

    copyToClipboard ({ wave, midi });
    // Two entries: the clip set and, since automation is locked to clips, the automation set.
    ASSERT_EQ (Clipboard::getInstance()->getItems().size(), 2);

    auto& um = target->getUndoManager();
    // Makes sure the first track exists before the snapshot, so that undo is not expected to take
    // it away.
    trackOf (*target, 0);

    // The pasted curve sets its parameter's value outside the undo history (it is
    // left at the curve's value at the cursor, the range minimum); start from that value.
    if (auto* volume = trackOf (*target, 0).getFilterList()->getFilters().getFirst())
        volume->state.setProperty ("volume", r.getStart(), nullptr);

    settle (*target);
    // Opens a new undo step, so the single undo at the end covers the paste and none of the setup.
    um.beginNewTransaction();
    target->getViewState().cursorPosition = 10.0;
    target->getViewState().insertPointTime = 10.0;
    // Taken once the setup is complete, cursor included; a difference left after the undo is then
    // the work of the paste.
    const auto before = target->state.toXmlString();

    paste();
    quorvelle_test::pumpMessageLoop (200);

    auto& pastedFirst = trackOf (*target, 0);
    auto& pastedSecond = trackOf (*target, 1);
    ASSERT_EQ (pastedFirst.getClips().size(), 1);
    ASSERT_EQ (pastedSecond.getClips().size(), 1);
    auto* pw = pastedFirst.getClips()[0];
    auto* pm = pastedSecond.getClips()[0];

    EXPECT_EQ (pw->getName(), wave->getName());
    EXPECT_DOUBLE_EQ (pw->getStartTime(), 10.0);
    EXPECT_DOUBLE_EQ (pw->getLength(), 4.0);
    EXPECT_DOUBLE_EQ (pw->getOffset(), 1.0);
    // Spacing within the block is kept: the clips started at 2 and 6, so with the wave clip at 10
    // the MIDI clip belongs at 14.
    EXPECT_DOUBLE_EQ (pm->getStartTime(), 14.0);
    EXPECT_DOUBLE_EQ (pm->getLength(), 2.0);
    EXPECT_NEAR ((double) pw->state.getProperty (ModelIds::fadeIn), 0.5, 1e-9);

    // The MIDI content and the clip's plug-in came along; ids are new and unique.
    auto seq = pm->state.getChildWithName (ModelIds::MIDISEQUENCE);
    ASSERT_TRUE (seq.isValid());
    ASSERT_EQ (seq.getNumChildren(), 1);
    EXPECT_EQ ((int) seq.getChild (0).getProperty ("p"), 60);

    auto pastedFilter = pw->state.getChildWithName (ModelIds::FILTER);
    ASSERT_TRUE (pastedFilter.isValid());
    EXPECT_NE (pastedFilter[ModelIds::id].toString(), "1/1234");

    // New IDs must clash neither with each other, which the set's size of 2 shows, nor with a
    // mediaId anywhere in the source edit.
    const auto sourceIds = allIds (edit->state, ModelIds::mediaId);
    const auto targetClipIds = std::set<juce::String> { pw->itemID.toString(), pm->itemID.toString() };
    EXPECT_EQ (targetClipIds.size(), 2u);

    for (auto& id : targetClipIds)
        EXPECT_EQ (sourceIds.count (id), 0u) << id;

    EXPECT_NE (pw->itemID, wave->itemID);
    EXPECT_NE (pm->itemID, midi->itemID);

    // The automation under the copied clips lands under the pasted ones.
    auto& pastedCurve = firstParameter (pastedFirst).getCurve();
    EXPECT_NEAR (pastedCurve.getValueAt (11.0), r.getStart(), 1e-5);
    EXPECT_NEAR (pastedCurve.getValueAt (13.0), r.getEnd(), 1e-5);
    EXPECT_NEAR (pastedCurve.getValueAt (12.0), (r.getStart() + r.getEnd()) / 2, 1e-5);

    // The source edit is untouched, and one undo takes the whole paste back.
    EXPECT_EQ (first.getClips().size(), 1);
    EXPECT_TRUE (um.undo());
    quorvelle_test::pumpMessageLoop (50);
    // Comparing the whole XML also catches leftovers the clip checks would miss, such as an extra
    // track or stray automation points.
    EXPECT_EQ (target->state.toXmlString(), before);
}

TEST_F (ClipSetPasteTest, SecondClipSetFollowsTheFirstAndGroupsAreRenewed)
{
    // Clip a covers 0 to 2 and clip b covers 3 to 4, so the first set spans 4 s. Pasted at 1.0 it
    // puts clips at 1.0 and 4.0 and ends at 5.0, where the second set begins.
    auto& t = trackOf (*edit, 0);
    auto* a = addClip (t, "wave", 0, 2, 0, { { ModelIds::groupId, "0/77" } });
    auto* b = addClip (t, "wave", 3, 1, 0, { { ModelIds::groupId, "0/77" } });
    ASSERT_TRUE (a != nullptr && b != nullptr);

    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ a, b }, entries, 0, Clip::maximumLength);
    // Adds a second CLIPSET to the same array. copyToClipboard would not do here, as it clears the
    // clipboard and writes a single selection.
    writeClipSet ({ a }, entries, 0, Clip::maximumLength);
    auto* clipboard = Clipboard::getInstance();
    clipboard->clear();

    for (auto* e : entries)
        clipboard->addItem (*e);

    target->getViewState().insertPointTime = 1.0;
    target->getViewState().cursorPosition = 1.0;
    paste();

    auto& pasted = trackOf (*target, 0);
    juce::Array<double> starts;
    std::set<juce::String> groups;

    for (auto* c : pasted.getClips())
    {
        starts.add (c->getStartTime());
        groups.insert (c->groupId.get().toString());
    }

    starts.sort();
    EXPECT_EQ (starts, (juce::Array<double> { 1.0, 4.0, 5.0 }));   // the second set starts at the first's end
    EXPECT_EQ (groups.count ("0/77"), 0u);
    // The copies of a and b still share a group within the first set, while the second set's copy
    // of a gets a different one.
    EXPECT_EQ (groups.size(), 2u);   // one new group per pasted set
    EXPECT_EQ (a->groupId.get().toString(), "0/77");
}

TEST_F (ClipSetPasteTest, PastedMarkersTakeNumbersNoOtherMarkerHas)
{
    // Makes the marker track if the edit lacks one, then adds the marker through its state. The
    // result is null if the track has no marker clip under that ID.
    auto addMarker = [] (Edit& e, int kind, double start, int number) -> MarkerClip*
    {
        e.ensureMarkerTrack (kind);
        auto& t = *e.getMarkerTrack (kind);
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "marker", nullptr);
        v.setProperty (ModelIds::name, "Marker " + juce::String (number), nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, 1.0, nullptr);
        v.setProperty (ModelIds::markerId, number, nullptr);
        // The tree has no mediaId when it is built, so the ID is read only after the append. That
        // works because ValueTree handles share one underlying node.
        t.state.appendChild (v, nullptr);
        return dynamic_cast<MarkerClip*> (t.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)));
    };

    // Returns the numbers sorted, so the order of clips on the track does not matter; an edit
    // without that marker track gives an empty list.
    auto numbersOn = [] (Edit& e, int kind)
    {
        std::vector<int> numbers;

        if (auto* t = e.getMarkerTrack (kind))
            for (auto* c : t->getClips())
                if (auto* m = dynamic_cast<MarkerClip*> (c))
                    numbers.push_back (m->getMarkerID());

        std::sort (numbers.begin(), numbers.end());
        return numbers;
    };

    // Markers 3 and 4 are copied; the target edit has 3 on another marker track and 4
    // on the track the paste goes to. The markers already there keep their numbers.
    auto* three = addMarker (*edit, Track::markerTrack, 1.0, 3);
    auto* four = addMarker (*edit, Track::markerTrack, 2.0, 4);
    ASSERT_TRUE (three != nullptr && four != nullptr);
    ASSERT_NE (addMarker (*target, Track::timecodeMarkerTrack, 20.0, 3), nullptr);
    ASSERT_NE (addMarker (*target, Track::markerTrack, 30.0, 4), nullptr);

    copyToClipboard ({ three, four });
    target->getViewState().markerMode = 0;
    // Points the paste at the marker track that already holds number 4.
    target->getViewState().insertPointTrackID = target->getMarkerTrack (Track::markerTrack)->itemID;
    target->getViewState().insertPointTime = 5.0;
    target->getViewState().cursorPosition = 5.0;
    paste();

    EXPECT_EQ (numbersOn (*target, Track::timecodeMarkerTrack), (std::vector<int> { 3 }));
    // Both copied numbers are taken: 3 on the timecode track and 4 here. The copies therefore
    // become 5 and 6 beside the existing 4, which shows that numbers are kept unique across the
    // edit's marker tracks and not just within one.
    EXPECT_EQ (numbersOn (*target, Track::markerTrack), (std::vector<int> { 4, 5, 6 }));
}

//==============================================================================
TEST_F (ClipSetPasteTest, BadClipboardEntriesAreRefusedWithAMessage)
{
    struct Case { const char* what; const char* xml; };

    // Each entry parses as XML but has one fault: two clips with the same srcElementID, a start
    // that is not finite, a child that is not a CLIP, or a nested AUDIOCLIP.
    const Case cases[] = {
        { "colliding ids",   "<CLIPSET><CLIP type=\"midi\" start=\"0\" length=\"1\" srcElementID=\"0/5\"/>"
                             "<CLIP type=\"midi\" start=\"2\" length=\"1\" srcElementID=\"0/5\"/></CLIPSET>" },
        { "unreadable time", "<CLIPSET><CLIP type=\"midi\" start=\"inf\" length=\"1\"/></CLIPSET>" },
        { "unknown element", "<CLIPSET><AUDIOSEGMENT start=\"0\"/><CLIP type=\"midi\" start=\"0\" length=\"1\"/></CLIPSET>" },
        { "older clip form", "<CLIPSET><CLIP type=\"wave\" start=\"0\" length=\"1\"><AUDIOCLIP source=\"0/3\"/></CLIP></CLIPSET>" },
    };

    // A good entry ahead of the bad one is not pasted either.
    auto good = juce::parseXML ("<CLIPSET><CLIP type=\"midi\" start=\"0\" length=\"1\">"
                                "<CLIP type=\"midi\"><MIDISEQUENCE/></CLIP></CLIP></CLIPSET>");
    ASSERT_NE (good, nullptr);
    // An empty string means the entry is acceptable; otherwise the string returned is not empty.
    EXPECT_TRUE (checkClipboardEntry (*good).isEmpty());

    trackOf (*target, 0);
    // One snapshot serves the whole loop, since no case may change the target.
    const auto before = target->state.toXmlString();

    for (auto& c : cases)
    {
        auto bad = juce::parseXML (c.xml);
        ASSERT_NE (bad, nullptr) << c.what;
        EXPECT_TRUE (checkClipboardEntry (*bad).isNotEmpty()) << c.what;

        auto* clipboard = Clipboard::getInstance();
        clipboard->clear();
        // With the good entry first, pasting entry by entry would insert its clip before the bad
        // one was met. The unchanged state shows that the entire clipboard is checked beforehand.
        clipboard->addItem (*good);
        clipboard->addItem (*bad);
        quorvelle_test::TestCallouts::get().bubbleErrors.clear();

        paste();

        // One message for the whole paste, not one per entry.
        EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.size(), 1) << c.what;
        EXPECT_EQ (target->state.toXmlString(), before) << c.what;
    }
}

TEST_F (ClipSetPasteTest, AnEditClipOfTheEditItselfIsNotPasted)
{
    // A fixed project item ID gives the hand-made clip below something to name as its source: the
    // very edit it is pasted into.
    auto own = Edit::createNewEdit (ProjectItemID (3, 41));
    ASSERT_NE (own, nullptr);
    juce::XmlElement set ("CLIPSET");
    auto* e = set.createNewChildElement ("CLIP");
    e->setAttribute ("type", "edit");
    e->setAttribute ("source", own->getProjectItemID().toString());
    e->setAttribute ("start", 0);
    e->setAttribute ("length", 2);
    trackOf (*own, 0);
    const auto before = own->state.toXmlString();

    // Getting the insert time 3.0 back means nothing was placed. The paste is silent, yet the
    // warning checked below is still shown.
    EXPECT_EQ (pasteClipSet (*own, own->getViewState(), set, nullptr, true, false, 3.0, true, 0, false, false), 3.0);
    EXPECT_EQ (own->state.toXmlString(), before);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().warningsShown.contains ("Can't Import Edit: You can't paste an edit clip into itself!"));
}

//==============================================================================
namespace
{
    // Writes a MIDI file to the temp folder, with tempo and time signature on the first track and
    // one note on each track, from beat 0 to lastNoteEndBeat. At 960 ticks a beat, an end at 9.5
    // falls on tick 9120.
    juce::File writeMidiFile (const juce::String& name, int numTracks, double lastNoteEndBeat, double bpm)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);

        for (int t = 0; t < numTracks; ++t)
        {
            juce::MidiMessageSequence seq;

            if (t == 0)
            {
                // The tempo event takes whole microseconds per beat, so 90 bpm is stored as
                // 666,666.
                seq.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0);
                seq.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);
            }

            seq.addEvent (juce::MidiMessage::noteOn (1, 60 + t, (juce::uint8) 100), 0);
            seq.addEvent (juce::MidiMessage::noteOff (1, 60 + t), lastNoteEndBeat * 960);
            seq.updateMatchedPairs();
            file.addTrack (seq);
        }

        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        // An output stream opened on an existing file continues at its end, so a file left from an
        // earlier run has to go first.
        f.deleteFile();
        // The stream is flushed and closed on leaving the function, so the file is complete when
        // the caller uses it.
        juce::FileOutputStream out (f);
        file.writeTo (out);
        return f;
    }
}

TEST_F (ClipSetPasteTest, MidiFileOnTheSystemClipboardBecomesClipsOnTracks)
{
    const auto file = writeMidiFile ("qv_paste_three_tracks.mid", 3, 9.5, 90);
    auto& vs = target->getViewState();
    vs.insertPointTime = 2.0;
    vs.cursorPosition = 2.0;
    trackOf (*target, 0);
    // Sorts the tracks and runs pending updates before the snapshot, since the undo check compares
    // the complete XML.
    settle (*target);
    auto& um = target->getUndoManager();
    um.beginNewTransaction();
    const auto before = target->state.toXmlString();

    // The clipboard text comes from a function, so the test supplies it without touching the real
    // system clipboard. Here it is a file URL; the test of unreadable files passes plain paths.
    ASSERT_TRUE (pasteMidiFileFromSystemClipboard (*target, vs, [&] { return juce::URL (file).toString (false); }));
    quorvelle_test::pumpMessageLoop (100);

    // One clip per track that carries notes, each on its own track, all 10 beats
    // long (the last note ends at 9.5); the silent paste leaves the tempo alone.
    int numClips = 0;

    for (auto* t : target->getTracksOfType<AudioTrack>())
    {
        for (auto* c : t->getClips())
        {
            ++numClips;
            EXPECT_NE (dynamic_cast<MidiClip*> (c), nullptr);
            EXPECT_DOUBLE_EQ (c->getStartTime(), 2.0);
            // The length follows the target's tempo: 10 beats at 120 bpm last 5 s, whereas the
            // file's own 90 bpm would give about 6.67 s.
            EXPECT_NEAR (c->getLength(), 5.0, 1e-9);
            EXPECT_TRUE (c->state.getChildWithName (ModelIds::MIDISEQUENCE).isValid());
        }

        EXPECT_LE (t->getClips().size(), 1);
    }

    // Three clips in total and at most one on a track means they lie on three different tracks.
    EXPECT_EQ (numClips, 3);
    EXPECT_NEAR (target->getTempoSequence().getBpmAt (3.0), 120.0, 1e-9);

    EXPECT_TRUE (um.undo());
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (target->state.toXmlString(), before);
    file.deleteFile();
}

TEST_F (ClipSetPasteTest, UnreadableMidiFileOnTheSystemClipboardChangesNothing)
{
    // The text begins with the MThd tag of a MIDI header, but what follows is not one, so a check
    // of the first four bytes alone would accept the file.
    auto broken = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv_paste_broken.mid");
    broken.replaceWithText ("MThd this is not a MIDI file");
    trackOf (*target, 0);
    const auto before = target->state.toXmlString();

    // Three ways to fail: a file that cannot be read as MIDI, text that names no file, and a path
    // where nothing exists. All have to return false, show one message and leave the edit as it
    // was.
    for (auto text : { broken.getFullPathName(), juce::String ("no file at all"),
                       juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv_missing.mid").getFullPathName() })
    {
        quorvelle_test::TestCallouts::get().bubbleErrors.clear();
        EXPECT_FALSE (pasteMidiFileFromSystemClipboard (*target, target->getViewState(), [&] { return text; })) << text;
        EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.size(), 1) << text;
        EXPECT_EQ (target->state.toXmlString(), before) << text;
    }

    broken.deleteFile();
}
