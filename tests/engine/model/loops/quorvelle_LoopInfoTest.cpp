// Loop information: defaults added to a tree, the tempo from beats and markers, retuning
// to a new tempo, beat points and tags, the beats and signature read together, copy on
// write (a clip's tree keeps its child in place, other holders keep the old values, undo
// works), assignment, and note names.

#include "quorvelle_TestSupport.h"
#include <functional>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // Fills in just the rate and the length, from which a duration in seconds follows: 4 * 44100
    // samples at 44100 are 4 s. A rate of 0 stands for a file that could not be read.
    AudioFileInfo fileInfo (double sampleRate, juce::int64 length)
    {
        AudioFileInfo info;
        info.sampleRate = sampleRate;
        info.lengthInSamples = length;
        return info;
    }

    // Builds a private loop through the setters. The default markers, 0 and -1, span the whole
    // file, since an out marker of -1 means its end.
    LoopInfo loopOf (double beats, juce::int64 in = 0, juce::int64 out = -1)
    {
        LoopInfo l;
        l.setDouble (ModelIds::numBeats, beats);
        l.setInt64 (ModelIds::inMarker, in);
        l.setInt64 (ModelIds::outMarker, out);
        return l;
    }
}

TEST (LoopInfoTest, MissingDefaultsAreAddedInOrder)
{
    juce::ValueTree tree (ModelIds::LOOPINFO);
    tree.setProperty (ModelIds::numBeats, 8.0, nullptr);
    // A ValueTree is a handle to a shared node, so the defaults that this constructor adds can be
    // read through `tree` afterwards.
    LoopInfo loop (tree, nullptr);

    // A new property goes behind those already there, so the index shows the order of adding. The
    // beats were set beforehand and must keep their 8.0 instead of being reset to the default.
    const juce::Identifier expected[] = { ModelIds::numBeats, ModelIds::denominator, ModelIds::numerator, ModelIds::oneShot,
                                          ModelIds::bpm, ModelIds::rootNote, ModelIds::inMarker, ModelIds::outMarker };
    ASSERT_EQ (tree.getNumProperties(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (tree.getPropertyName (i), expected[i]);

    EXPECT_EQ (loop.getNumBeats(), 8.0);
    EXPECT_EQ (loop.getRootNote(), -1);
    EXPECT_EQ (loop.getOutMarker(), -1);

    // The defaults are stored as the files hold them: the beats as a real number, the
    // rest as whole numbers.
    juce::ValueTree empty (ModelIds::LOOPINFO);
    // Made only for its effect on the tree, which the checks below read directly.
    const LoopInfo filled (empty, nullptr);
    EXPECT_EQ (empty.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<LOOPINFO numBeats=\"0.0\" denominator=\"0\" numerator=\"0\" oneShot=\"0\" bpm=\"0\" rootNote=\"-1\" inMarker=\"0\" outMarker=\"-1\"/>");
    // In the XML an int 0 and an int64 0 look the same, so the stored types are checked on the
    // properties themselves.
    EXPECT_TRUE (empty[ModelIds::numBeats].isDouble());
    EXPECT_TRUE (empty[ModelIds::inMarker].isInt64());
    EXPECT_TRUE (empty[ModelIds::outMarker].isInt64());
    EXPECT_TRUE (empty[ModelIds::rootNote].isInt());

    // A private copy of a bare tree gets no defaults: a missing root note reads 0.
    juce::ValueTree bare (ModelIds::LOOPINFO);
    bare.setProperty (ModelIds::numBeats, 4.0, nullptr);
    // The constructor without an undo manager argument takes a copy, whereas the one with it works
    // on the tree it is given. The single property shows that copying adds nothing.
    LoopInfo copy (bare);
    EXPECT_EQ (copy.getState().getNumProperties(), 1);
    // A missing property is a void var, which converts to 0. Root note and out marker therefore
    // read 0 here and not their usual default of -1.
    EXPECT_EQ (copy.getRootNote(), 0);
    EXPECT_EQ (copy.getOutMarker(), 0);
    EXPECT_EQ (copy.getNumBeats(), 4.0);
}

TEST (LoopInfoTest, BeatsPerSecondFromBeatsAndMarkers)
{
    // The expected rate is the beats divided by the seconds between the markers: 4 beats from
    // sample 44100 to 88200 at 44100 Hz last 1 s, which gives 4.0. Where no positive duration can
    // be worked out, as with a rate of 0, an empty file or an in marker behind the out marker, 2.0
    // is expected, which is 120 bpm. Zero beats give 0.0.
    struct Case { double beats; juce::int64 in, out; double rate; juce::int64 length; double expected; };

    const Case cases[] = {
        { 8.0,  0,     -1,     44100.0, 4 * 44100,  2.0 },
        { 16.0, 0,     -1,     44100.0, 4 * 44100,  4.0 },
        { 8.0,  0,     -1,     96000.0, 4 * 96000,  2.0 },
        { 4.0,  44100, 88200,  44100.0, 4 * 44100,  4.0 },   // one second between the markers
        { 8.0,  0,     999999, 44100.0, 4 * 44100,  2.0 },   // beyond the end: the end
        { 8.0,  0,     -1,     0.0,     4 * 44100,  2.0 },   // unreadable file
        { 8.0,  0,     0,      44100.0, 4 * 44100,  2.0 },   // out marker at 0
        { 8.0,  88200, 44100,  44100.0, 4 * 44100,  2.0 },   // no positive duration
        { 8.0,  0,     -1,     44100.0, 0,          2.0 },   // empty file
        { 0.0,  0,     -1,     44100.0, 4 * 44100,  0.0 },
    };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (loopOf (c.beats, c.in, c.out).getBeatsPerSecond (fileInfo (c.rate, c.length)), c.expected)
            << c.beats << " " << c.in << " " << c.out << " " << c.rate;
}

TEST (LoopInfoTest, SetBpmRescalesTheBeats)
{
    const auto info = fileInfo (44100.0, 4 * 44100);   // 8 beats in 4 s: 120 bpm

    // The audio keeps its length, so a new tempo changes how many beats fit into it: the beats are
    // multiplied by the new tempo over the old, and 8 beats at 120 bpm become 8 * 60 / 120 = 4 at
    // 60 bpm.
    struct Case { double beats, newBpm, expectedBeats; };

    // Both limits are accepted, 30 and 1000 bpm. Just outside them, at 29.9 and 1000.1, the call
    // leaves the beats at 8.0. Scaling zero beats would give zero again, hence the minimum of one
    // in the last row.
    const Case cases[] = {
        { 8.0, 60.0,   4.0 },
        { 8.0, 1000.0, 8.0 * 1000.0 / 120.0 },
        { 8.0, 30.0,   2.0 },
        { 8.0, 29.9,   8.0 },
        { 8.0, 1000.1, 8.0 },
        { 8.0, 120.0,  8.0 },
        { 8.0, 7.0,    8.0 },
        { 0.0, 90.0,   1.0 },   // no beats yet: at least one
    };

    for (auto& c : cases)
    {
        // A new loop for each row, because setBpm overwrites the beats from which the next tempo
        // would be worked out.
        auto loop = loopOf (c.beats);
        loop.setBpm (c.newBpm, info);
        EXPECT_DOUBLE_EQ (loop.getNumBeats(), c.expectedBeats) << c.beats << " " << c.newBpm;
        EXPECT_EQ (loop.getOutMarker(), -1);
    }

    // With a sample rate of 0 the file has no length in seconds to retune against, so the beats
    // stay at 8.0 although 60 bpm is within the limits.
    auto loop = loopOf (8.0);
    loop.setBpm (60.0, fileInfo (0.0, 4 * 44100));
    EXPECT_EQ (loop.getNumBeats(), 8.0);
}

TEST (LoopInfoTest, LoopabilityNeedsBeatsAndATimeSignature)
{
    struct Case { double beats; int numerator, denominator; bool oneShot, expected; };

    // The first row is loopable, and each of the next four spoils one of its conditions: one-shot
    // set, no beats, no numerator, no denominator. The last row shows that half a beat is enough,
    // as the beats only have to be above zero.
    for (auto c : { Case { 8.0, 4, 4, false, true }, Case { 8.0, 4, 4, true, false }, Case { 0.0, 4, 4, false, false },
                    Case { 8.0, 0, 4, false, false }, Case { 8.0, 4, 0, false, false }, Case { 0.5, 1, 1, false, true } })
    {
        auto loop = loopOf (c.beats);
        loop.setInt (ModelIds::numerator, c.numerator);
        loop.setInt (ModelIds::denominator, c.denominator);
        loop.setOneShot (c.oneShot);
        EXPECT_EQ (loop.isLoopable(), c.expected) << c.beats << " " << c.numerator << "/" << c.denominator;
    }
}

TEST (LoopInfoTest, LoopPointsAndTags)
{
    // The LOOPPOINTS child is made by the first addLoopPoint, so a new loop has none.
    LoopInfo loop;
    EXPECT_EQ (loop.getNumLoopPoints(), 0);
    EXPECT_FALSE (loop.getState().getChildWithName (ModelIds::LOOPPOINTS).isValid());

    loop.addLoopPoint (100, 0);
    // This position needs more than 32 bits; cut down to an int it would read back as 0.
    loop.addLoopPoint ((juce::int64) 1 << 40, 1);
    loop.addLoopPoint (300, 0);
    ASSERT_EQ (loop.getNumLoopPoints(), 3);
    EXPECT_EQ (loop.getLoopPoint (1).value, (juce::int64) 1 << 40);
    EXPECT_EQ (loop.getLoopPoint (1).type, 1);

    loop.changeLoopPoint (2, 333, 1);
    EXPECT_EQ (loop.getLoopPoint (2).value, 333);
    EXPECT_EQ (loop.getLoopPoint (2).type, 1);

    // Later points move down by one, so the point that was at index 1 is now read at index 0.
    loop.deleteLoopPoint (0);
    EXPECT_EQ (loop.getLoopPoint (0).value, (juce::int64) 1 << 40);
    loop.deleteLoopPoint (5);   // no such point
    EXPECT_EQ (loop.getNumLoopPoints(), 2);
    // Taken from the back, so the remaining point still has index 0 for the next call.
    loop.deleteLoopPoint (1);
    loop.deleteLoopPoint (0);

    // Deleting the last point also removes the LOOPPOINTS child, which leaves the tree as it was
    // before the first point.
    EXPECT_FALSE (loop.getState().getChildWithName (ModelIds::LOOPPOINTS).isValid());

    // No points are left, so index 0 is as much out of range as -1 or 7. Reading such an index
    // gives a point of zeros and creates nothing.
    for (int i : { -1, 0, 1, 7 })
    {
        EXPECT_EQ (loop.getLoopPoint (i).value, 0);
        EXPECT_EQ (loop.getLoopPoint (i).type, 0);
    }

    loop.addTag ("drums");
    loop.addTag ("funk");
    // The tags share one TAGS child, with a TAG for each in the order of adding and its text in
    // the name property.
    const auto tags = loop.getState().getChildWithName (ModelIds::TAGS);
    ASSERT_EQ (tags.getNumChildren(), 2);
    EXPECT_EQ (tags.getChild (1).getType(), ModelIds::TAG);
    EXPECT_EQ (tags.getChild (1)[ModelIds::name].toString(), "funk");
}

TEST (LoopInfoTest, WritesCopyTheSharedNodeAndKeepItsPlaceInTheClip)
{
    juce::UndoManager undo;
    juce::ValueTree clip ("CLIP");
    clip.appendChild (juce::ValueTree ("FIRST"), nullptr);
    clip.appendChild (juce::ValueTree (ModelIds::LOOPINFO), nullptr);
    clip.appendChild (juce::ValueTree ("LAST"), nullptr);

    // Both objects are built on the same node, which is what makes the first write below copy it.
    // Only this one has the undo manager.
    LoopInfo clipLoop (clip.getChild (1), &undo);
    LoopInfo otherHolder (clip.getChild (1), nullptr);
    // Starts after the constructors have run, so that the undo below takes back the two writes and
    // nothing recorded earlier.
    undo.beginNewTransaction();

    clipLoop.setDouble (ModelIds::numBeats, 16.0);
    clipLoop.addLoopPoint (500, 1);

    // The clip holds the written copy at the same place; the other holder has the old node.
    ASSERT_EQ (clip.getNumChildren(), 3);
    // Comparing two ValueTrees tests whether they refer to the same node and not whether their
    // contents match, so this proves that the clip holds the very node the object writes to.
    EXPECT_EQ (clip.getChild (1), clipLoop.getState());
    EXPECT_EQ ((double) clip.getChild (1)[ModelIds::numBeats], 16.0);
    EXPECT_EQ (clip.getChild (2).getType().toString(), "LAST");
    EXPECT_EQ (otherHolder.getNumBeats(), 0.0);
    EXPECT_EQ (otherHolder.getNumLoopPoints(), 0);

    // Both writes belong to one transaction, so a single undo takes back the beats and the loop
    // point together.
    undo.undo();
    EXPECT_EQ ((double) clip.getChild (1)[ModelIds::numBeats], 0.0);
    EXPECT_FALSE (clip.getChild (1).getChildWithName (ModelIds::LOOPPOINTS).isValid());

    // After the undo the object works on the node the clip holds again: what it writes
    // next is in the clip (and so saved), and a redo is seen by it as well.
    EXPECT_EQ (clipLoop.getState(), clip.getChild (1));
    // Without a transaction of its own the root note could not be undone and redone by itself.
    undo.beginNewTransaction();
    clipLoop.setInt (ModelIds::rootNote, 64);
    EXPECT_EQ ((int) clip.getChild (1)[ModelIds::rootNote], 64);
    EXPECT_EQ (clipLoop.getNumBeats(), 0.0);
    undo.undo();
    EXPECT_EQ (clipLoop.getRootNote(), -1);
    undo.redo();
    EXPECT_EQ (clipLoop.getRootNote(), 64);
    EXPECT_EQ (clipLoop.getState(), clip.getChild (1));
    EXPECT_EQ (clip.getNumChildren(), 3);
    // Puts the clip's root note back to -1, the value that the check after the private copy's
    // write expects.
    undo.undo();

    // A private object writes its own tree without touching anything else.
    LoopInfo copy (clip.getChild (1));
    copy.setInt (ModelIds::rootNote, 61);
    EXPECT_EQ ((int) clip.getChild (1)[ModelIds::rootNote], -1);
    EXPECT_EQ (copy.getRootNote(), 61);
}

TEST (LoopInfoTest, ChangingAndDeletingAClipsLoopPointsLeavesOtherHoldersAloneAndUndoes)
{
    struct Case
    {
        const char* what;
        // Runs on the clip's own object; what the other holder sees must not depend on it.
        std::function<void (LoopInfo&)> change;
        std::vector<std::pair<juce::int64, int>> expected;   // empty: no LOOPPOINTS child
    };

    // The points each case starts with. They are also what the other holder must still read after
    // the change, and what the clip must hold again after the undo.
    const std::vector<std::pair<juce::int64, int>> both { { 100, 1 }, { 200, 1 } };

    // The indices 2 and -1 lie just outside the two points, one on each side, and must change
    // nothing. Deleting both goes from the back, so index 0 is still valid for the second call.
    const Case cases[] = {
        { "change the second",         [] (LoopInfo& l) { l.changeLoopPoint (1, (juce::int64) 1 << 33, 0); },
          { { 100, 1 }, { (juce::int64) 1 << 33, 0 } } },
        { "change one that is not",    [] (LoopInfo& l) { l.changeLoopPoint (2, 5, 0); l.changeLoopPoint (-1, 5, 0); }, both },
        { "delete the first",          [] (LoopInfo& l) { l.deleteLoopPoint (0); }, { { 200, 1 } } },
        { "delete one that is not",    [] (LoopInfo& l) { l.deleteLoopPoint (2); l.deleteLoopPoint (-1); }, both },
        { "delete both",               [] (LoopInfo& l) { l.deleteLoopPoint (1); l.deleteLoopPoint (0); }, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::UndoManager undo;
        juce::ValueTree clip ("CLIP");
        clip.appendChild (juce::ValueTree ("FIRST"), nullptr);
        juce::ValueTree points (ModelIds::LOOPPOINTS);

        for (auto [value, type] : both)
            points.appendChild (juce::ValueTree (ModelIds::LOOPPOINT, { { ModelIds::value, value }, { ModelIds::type, type } }), nullptr);

        // Built directly with its points and without the undo manager, so the undo below cannot
        // take any of this setup away.
        clip.appendChild (juce::ValueTree (ModelIds::LOOPINFO, {}, { points }), nullptr);

        LoopInfo clipLoop (clip.getChild (1), &undo);
        // Has to exist before the change: an object made afterwards would be given the node with
        // the new points.
        LoopInfo reader (clip.getChild (1), nullptr);   // an audio-side holder of the same node
        undo.beginNewTransaction();

        c.change (clipLoop);

        // Reads the tree itself and not the LoopInfo methods under test. Without a LOOPPOINTS
        // child the loop runs over an invalid tree, which has no children, and the list comes back
        // empty.
        auto pointsOf = [] (const juce::ValueTree& loopInfo)
        {
            std::vector<std::pair<juce::int64, int>> list;

            for (const auto& p : loopInfo.getChildWithName (ModelIds::LOOPPOINTS))
                list.push_back ({ (juce::int64) p[ModelIds::value], (int) p[ModelIds::type] });

            return list;
        };

        // The clip's tree holds the result at the same place; the other holder the old points.
        ASSERT_EQ (clip.getNumChildren(), 2);
        EXPECT_EQ (clip.getChild (1), clipLoop.getState());
        EXPECT_EQ (pointsOf (clip.getChild (1)), c.expected);
        // An empty list alone could also mean a LOOPPOINTS child with nothing in it; this check
        // tells the two apart.
        EXPECT_EQ (clip.getChild (1).getChildWithName (ModelIds::LOOPPOINTS).isValid(), ! c.expected.empty());
        EXPECT_EQ (pointsOf (reader.getState()), both);

        // The row that deletes both points makes two changes in one transaction, so one undo has
        // to restore both.
        undo.undo();
        EXPECT_EQ (pointsOf (clip.getChild (1)), both);
    }

    // Without any points nothing is made.
    LoopInfo empty;
    empty.deleteLoopPoint (0);
    empty.changeLoopPoint (0, 1, 1);
    EXPECT_FALSE (empty.getState().getChildWithName (ModelIds::LOOPPOINTS).isValid());
}

TEST (LoopInfoTest, AssignmentIntoAClipTreeAndIntoAPrivateObject)
{
    LoopInfo source;
    source.setDouble (ModelIds::numBeats, 12.0);
    source.addLoopPoint (42, 0);
    source.addTag ("bass");
    // With one property missing from the source, the assignment has to remove it from the target
    // too, not just copy what is there.
    source.getState().removeProperty (ModelIds::bpm, nullptr);

    juce::UndoManager undo;
    juce::ValueTree clip ("CLIP");
    clip.appendChild (juce::ValueTree (ModelIds::LOOPINFO), nullptr);
    LoopInfo clipLoop (clip.getChild (0), &undo);
    // Written before the new transaction starts, so the undo further down brings this tag back and
    // does not take it away.
    clipLoop.addTag ("old");
    // Kept to show that assigning writes into this node and does not put another in its place.
    auto node = clipLoop.getState();
    undo.beginNewTransaction();

    clipLoop = source;

    // Into the same node, properties made equal, children replaced by copies.
    EXPECT_EQ (clipLoop.getState(), node);
    EXPECT_EQ (clipLoop.getNumBeats(), 12.0);
    EXPECT_FALSE (node.hasProperty (ModelIds::bpm));
    EXPECT_EQ (clipLoop.getNumLoopPoints(), 1);
    ASSERT_EQ (node.getChildWithName (ModelIds::TAGS).getNumChildren(), 1);
    EXPECT_EQ (node.getChildWithName (ModelIds::TAGS).getChild (0)[ModelIds::name].toString(), "bass");
    // A node can have only one parent, so the children have to be copied; this comparison is of
    // nodes, not of contents.
    EXPECT_NE (node.getChildWithName (ModelIds::TAGS), source.getState().getChildWithName (ModelIds::TAGS));

    undo.undo();
    EXPECT_EQ (clipLoop.getNumBeats(), 0.0);
    EXPECT_EQ (node.getChildWithName (ModelIds::TAGS).getChild (0)[ModelIds::name].toString(), "old");

    // A private object becomes a deep copy.
    LoopInfo privateLoop;
    privateLoop = source;
    // Written after the assignment, so that a tree still shared with the source would show up as
    // changed values there.
    privateLoop.setDouble (ModelIds::numBeats, 3.0);
    privateLoop.addLoopPoint (7, 1);
    EXPECT_EQ (source.getNumBeats(), 12.0);
    EXPECT_EQ (source.getNumLoopPoints(), 1);
}

TEST (LoopInfoTest, InvalidTreeIgnoresWritesAndReadsZeros)
{
    // There is no node to write to, so the calls below must neither fail nor create a tree. No
    // defaults can be added either, which is why the root note reads 0 and not -1.
    LoopInfo loop (juce::ValueTree(), nullptr);
    loop.setDouble (ModelIds::numBeats, 8.0);
    loop.setOneShot (true);
    loop.addLoopPoint (10, 1);
    loop.changeLoopPoint (0, 5, 0);
    loop.deleteLoopPoint (0);
    loop.addTag ("x");
    loop.setBpm (90.0, fileInfo (44100.0, 44100));

    EXPECT_FALSE (loop.getState().isValid());
    EXPECT_EQ (loop.getNumBeats(), 0.0);
    EXPECT_FALSE (loop.isOneShot());
    EXPECT_EQ (loop.getRootNote(), 0);
    EXPECT_EQ (loop.getNumLoopPoints(), 0);
    EXPECT_FALSE (loop.isLoopable());
}

TEST (LoopInfoTest, BeatsAndSignatureReadTogetherAreTheValuesOfTheTree)
{
    // Numbers, texts as a file holds them, missing properties (read as zeros), and a tree
    // whose signature has only its denominator.
    struct Case { const char* what; juce::var numBeats, numerator, denominator; double beats; int num, den; };
    const Case cases[] =
    {
        { "numbers",            8.0,        3,          4,          8.0, 3, 4 },
        { "texts",              "7.5",      "5",        "8",        7.5, 5, 8 },
        { "missing",            {},         {},         {},         0.0, 0, 0 },
        { "a denominator only", 0.0,        {},         16,         0.0, 0, 16 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree (ModelIds::LOOPINFO);
        // Made first, so the tree already has its defaults when the row's values are put in. The
        // object sees those values because it works on the same node.
        LoopInfo loop (tree, nullptr);

        const std::pair<const juce::Identifier*, const juce::var*> values[] =
            { { &ModelIds::numBeats, &c.numBeats }, { &ModelIds::numerator, &c.numerator }, { &ModelIds::denominator, &c.denominator } };

        for (auto& [name, value] : values)
        {
            // A void value stands for a missing property. The default added by the constructor has
            // to be removed for that, or the row would read a stored 0 instead.
            if (value->isVoid())
                tree.removeProperty (*name, nullptr);
            else
                tree.setProperty (*name, *value, nullptr);
        }

        const auto held = loop.getBeatsAndSignature();
        EXPECT_EQ (held.numBeats, c.beats);
        EXPECT_EQ (held.numerator, c.num);
        EXPECT_EQ (held.denominator, c.den);
    }

    // An invalid tree gives the same zeros as one whose three properties are missing.
    const auto none = LoopInfo (juce::ValueTree(), nullptr).getBeatsAndSignature();
    EXPECT_EQ (none.numBeats, 0.0);
    EXPECT_EQ (none.numerator, 0);
    EXPECT_EQ (none.denominator, 0);
}

TEST (LoopInfoTest, MidiNoteNames)
{
    struct Case { int note; juce::StringArray expected; };

    // A black key has three names: sharp, flat and both together. A white key has one, and a
    // number outside 0 to 127 gives a single empty string, not an empty array. The names repeat
    // every 12 notes: 127 is 10 * 12 + 7, which is G.
    const Case cases[] = {
        { 61,  { "C#", "Db", "C# / Db" } },
        { 70,  { "A#", "Bb", "A# / Bb" } },
        { 60,  { "C" } },
        { 127, { "G" } },
        { 0,   { "C" } },
        { 128, { "" } },
        { -1,  { "" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (getMidiNoteNames (c.note), c.expected) << c.note;
}
