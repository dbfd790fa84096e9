// Audio comps from clips: each clip rendered over the joint range to a file of its own, one
// new wave clip whose takes are the renders, the question whether to replace the clips,
// and the refusals (one clip, a dismissed question).
#include "edit/quorvelle_TrackListTestSupport.h"
#include "edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/RenderingHelpers.h>

#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

// Fixture for the comp tests: waveOn puts clips of known level on a track, newClipsOn picks out
// what a call added, and peakOf reads the level back from a rendered take. A test can so tell from
// the sound which clip a take came from and where it lies in the range.
class RenderingHelpersTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        // The tests index audioTracks() at 0 and 1, so both tracks must exist. The edit also has
        // to be made before its view state is handed to the selection below.
        makeEdit (2);
        selection->editViewState = &edit->getViewState();
    }

    // Start and length are in seconds, and the sine file is as long as the clip. The name is also
    // the file name, so two clips of one name point to the same path; give clips different names
    // where their levels are to be told apart.
    WaveAudioClip* waveOn (AudioTrack& track, const juce::String& name, float peak, double start, double length)
    {
        const auto f = writeSine (project->getProjectFolder().getChildFile (name + ".wav"), { peak }, length);
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::name, name, nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
        track.state.appendChild (v, nullptr);
        // Appending the state is what puts the clip on the track; it is then looked up as the last
        // in the track's list.
        auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());
        // ASSERT_NE would not compile in a function that returns a value, so a failure returns
        // null and callers check for it.
        EXPECT_NE (clip, nullptr);

        if (clip != nullptr)
            clip->setSourceItemFile (f);

        return clip;
    }

    /** The clips of the track other than the given ones. */
    juce::Array<Clip*> newClipsOn (AudioTrack& track, juce::Array<Clip*> old)
    {
        juce::Array<Clip*> result;

        for (auto* c : track.getClips())
            if (! old.contains (c))
                result.add (c);

        return result;
    }

    /** The peak of a rendered take file, read back. */
    static float peakOf (const juce::File& f, juce::Range<double> seconds)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> r (formats.createReaderFor (f));

        if (r == nullptr)
        {
            ADD_FAILURE() << "unreadable: " << f.getFullPathName() << " " << f.getSize();
            // A peak of -1 would pass the tests for silence (below 0.01), so the failure recorded
            // above is what makes an unreadable file count.
            return -1.0f;
        }

        // Seconds become samples at the file's own rate: at 44100 Hz, { 0.2, 1.8 } starts at
        // sample 8820 and covers about 70560.
        const auto start = (juce::int64) (seconds.getStart() * r->sampleRate);
        const auto n = (juce::int64) (seconds.getLength() * r->sampleRate);
        juce::AudioBuffer<float> b ((int) r->numChannels, (int) n);
        r->read (&b, 0, (int) n, start, true, true);
        // Only the first channel is measured.
        return b.getMagnitude (0, 0, (int) n);
    }
};

TEST_F (RenderingHelpersTest, TwoClipsBecomeTheTakesOfOneCompClipOverTheirJointRange)
{
    auto& track = *audioTracks()[0];
    auto* a = waveOn (track, "first", 0.5f, 0.0, 2.0);
    auto* b = waveOn (track, "second", 0.25f, 1.0, 3.0);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    newTransaction();

    // "Leave existing clips".
    responder.menuAnswers.push_back (1);
    // The answer has to be queued first, since the question is asked during this call. The clips
    // cover 0 to 2 s and 1 to 4 s, so the joint range is 0 to 4 s.
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Leave existing clips", "Replace selected clips" }));

    const auto made = newClipsOn (track, { a, b });
    ASSERT_EQ (made.size(), 1);
    auto* comp = dynamic_cast<WaveAudioClip*> (made[0]);
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ (comp->getName(), track.getName() + " Comp");
    EXPECT_NEAR (comp->getStartTime(), 0.0, 1e-9);
    EXPECT_NEAR (comp->getLength(), 4.0, 1e-9);
    EXPECT_TRUE (track.getClips().contains (a));
    EXPECT_TRUE (track.getClips().contains (b));

    // Two takes, in clip order, each covering the whole 4 s: the first holds the louder
    // clip in its first 2 s and silence after, the second silence before 1 s.
    auto takes = comp->state.getChildWithName (ModelIds::TAKES);
    ASSERT_EQ (takes.getNumChildren(), 2);
    juce::Array<juce::File> files;

    for (auto t : takes)
    {
        // A take names its audio by project item ID, so the file is reached through the project.
        auto item = project->getProjectItemForID (ProjectItemID::fromProperty (t, ModelIds::mediaId));
        ASSERT_NE (item, nullptr);
        files.add (item->getSourceFile());
    }

    EXPECT_NE (files[0], files[1]);
    EXPECT_TRUE (files[0].existsAsFile()) << files[0].getFullPathName();
    EXPECT_TRUE (files[1].existsAsFile()) << files[1].getFullPathName();
    // The measured ranges keep clear of the clips' edges at 1, 2 and 4 s, so a small shift or fade
    // there does not upset the result.
    EXPECT_NEAR (peakOf (files[0], { 0.2, 1.8 }), 0.5f, 0.02f);
    EXPECT_LT (peakOf (files[0], { 2.2, 3.8 }), 0.01f);
    EXPECT_LT (peakOf (files[1], { 0.0, 0.9 }), 0.01f);
    EXPECT_NEAR (peakOf (files[1], { 1.2, 3.8 }), 0.25f, 0.02f);
}

TEST_F (RenderingHelpersTest, ReplacingDeletesTheClipsAndADismissedQuestionOrOneClipDoesNothing)
{
    auto& track = *audioTracks()[1];
    auto* a = waveOn (track, "same", 0.5f, 0.0, 2.0);
    auto* b = waveOn (track, "same", 0.25f, 2.0, 2.0);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // Replacing takes both clips off the track; these references keep the objects alive until the
    // test ends.
    Clip::Ptr keepA (a), keepB (b);

    // A single clip is refused before any question is asked.
    createAudioCompFromClips (edit->getViewState(), { a }, true);
    EXPECT_TRUE (responder.menusShown.empty());

    // With no answer queued, the question counts as dismissed: it is shown once, and both clips
    // stay.
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);     // dismissed
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (track.getClips().size(), 2);

    // The second menu item is "Replace selected clips": two clips go and the comp comes, leaving
    // one.
    responder.menuAnswers.push_back (2);
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);
    ASSERT_EQ (track.getClips().size(), 1);
    auto* comp = dynamic_cast<WaveAudioClip*> (track.getClips().getFirst());
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ (comp->state.getChildWithName (ModelIds::TAKES).getNumChildren(), 2);

    // Two clips of one name render to two files.
    auto takes = comp->state.getChildWithName (ModelIds::TAKES);
    auto first = project->getProjectItemForID (ProjectItemID::fromProperty (takes.getChild (0), ModelIds::mediaId));
    auto second = project->getProjectItemForID (ProjectItemID::fromProperty (takes.getChild (1), ModelIds::mediaId));
    ASSERT_TRUE (first != nullptr && second != nullptr);
    EXPECT_NE (first->getSourceFile(), second->getSourceFile());
}

TEST_F (RenderingHelpersTest, TheTakesOfAMidiClipBecomeTheTakesOfAnAudioCompClip)
{
    auto* midi = dynamic_cast<MidiClip*> (insertNewClip (*audioTracks()[0], { 0.0, 4.0 }, TrackItem::Type::midi, nullptr));
    ASSERT_NE (midi, nullptr);

    for (int take = 0; take < 2; ++take)
    {
        juce::MidiMessageSequence s;
        s.addEvent (juce::MidiMessage::noteOn (1, 60 + take, (juce::uint8) 100), 0.0);
        s.addEvent (juce::MidiMessage::noteOff (1, 60 + take), 960.0);
        // Pairs each note-on with its note-off, so both must already be in the sequence.
        s.updateMatchedPairs();
        midi->addTake (s, false);
    }

    ASSERT_TRUE (midi->hasAnyTakes());
    // Read before the comp is made, because the MIDI clip is then removed. The comp is compared
    // with this count, not with the two takes added above.
    const int takes = midi->getNumTakes (false);
    ASSERT_GE (takes, 2);
    Clip::Ptr keep (midi);

    // Replacing: the unpacked take clips and the MIDI clip itself go; one wave clip holds
    // a rendered take per MIDI take.
    createAudioCompFromTakes (edit->getViewState(), *midi, true);

    // Every audio track is searched, so an unpacked take clip left on either one would raise the
    // count above one.
    juce::Array<Clip*> remaining;

    for (auto* t : audioTracks())
        for (auto* c : t->getClips())
            remaining.add (c);

    ASSERT_EQ (remaining.size(), 1);
    auto* comp = dynamic_cast<WaveAudioClip*> (remaining[0]);
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ (comp->state.getChildWithName (ModelIds::TAKES).getNumChildren(), takes);
    EXPECT_NEAR (comp->getLength(), 4.0, 1e-6);
}
