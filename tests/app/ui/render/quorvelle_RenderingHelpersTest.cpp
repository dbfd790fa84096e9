// Audio comps from clips: each clip rendered over the joint range to a file of its own, one
// new wave clip whose takes are the renders, the question whether to replace the clips,
// and the refusals (one clip, a dismissed question). Clip renders through the Render
// dialog from the clip panel's render menu: where the render goes for each menu item,
// merges per track, refusals, cancelling, and one undo step.
#include "../edit/quorvelle_TrackListTestSupport.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <ui/render/RenderingHelpers.h>
#include <ui/render/GeneralExporter.h>
#include <projects/AddToLibraryDialog.h>
#include <ui/properties/UIPropertySet.h>
#include <ui/propertypanels/TrackPropertyPanelBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>

#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include "../../../engine/quorvelle_PluginTestFilters.h"

#include <atomic>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace quorvelle_RenderingHelpersTest
{
    /** Notes, at each block it renders, whether its edit was marked as being rendered. */
    class RenderMarkWatcher  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit RenderMarkWatcher (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Render mark watcher") {}

        static const char* getTypeName()                            { return "renderingHelpersMarkWatcher"; }
        juce::String getPluginType() override                       { return getTypeName(); }

        void applyToBuffer (const AudioRenderContext&) override
        {
            // Counts every call, so a test can tell "no block was unmarked" from "the filter never
            // ran", which would leave blocksUnmarked at 0 as well.
            ++blocks;

            // Asks the edit afresh at each block, so a mark that is set late or lifted too early
            // shows up as a count instead of being missed by a single check.
            if (! edit.isBeingRendered())
                ++blocksUnmarked;
        }

        // Atomic because a render may call applyToBuffer on another thread than the one the test
        // reads the totals from.
        std::atomic<int> blocks { 0 }, blocksUnmarked { 0 };
    };

    // The registered name and the one getPluginType() returns come from the same function, so the
    // two cannot drift apart.
    QV_REGISTER_BUILT_IN_FILTER_TYPE (RenderMarkWatcher, RenderMarkWatcher::getTypeName())
}

// Fixture for renders that ask the user something on the way. Menus and dialogs open inside the
// call under test, so a test first queues its answers in the responder, then makes the call, then
// checks what the responder recorded and what the edit holds. Helpers build the source clips,
// press the panel's button, and describe the edit as text for comparison before a render and after
// its undo.
class RenderingHelpersTest  : public TrackListTest
{
protected:
    // The base set-up has to come first and the edit has to exist before the selection can be
    // pointed at its view state. The tests count on exactly two audio tracks, reached as
    // audioTracks()[0] and [1].
    void SetUp() override
    {
        TrackListTest::SetUp();
        makeEdit (2);
        selection->editViewState = &edit->getViewState();
    }

    // Puts a wave clip on the track whose source is a sine of the given peak, as long as the clip
    // itself. The file is named after the clip, so two calls with one name use the same path.
    // Returns null, with a failure recorded, when no wave clip came of it; callers that go on to
    // use the clip assert on it.
    WaveAudioClip* waveOn (AudioTrack& track, const juce::String& name, float peak, double start, double length)
    {
        const auto f = writeSine (project->getProjectFolder().getChildFile (name + ".wav"), { peak }, length);
        auto v = newClipState ("wave", name, start, length);
        // The ID goes into the state before the state joins the track, because the clip is fetched
        // from the track straight after the append.
        v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
        track.state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a pointer; hence the non-fatal check here and the separate null test below.
        EXPECT_NE (clip, nullptr);

        if (clip != nullptr)
            clip->setSourceItemFile (f);

        return clip;
    }

    /** A MIDI clip from 0 to 4 s on the first track with two recorded takes added, each
        holding one note.
    */
    MidiClip* midiClipWithTakes()
    {
        auto* midi = dynamic_cast<MidiClip*> (insertNewClip (*audioTracks()[0], { 0.0, 4.0 }, TrackItem::Type::midi, nullptr));

        // The null test sits in the loop condition, so a failed insertion adds no takes and null
        // reaches the caller.
        for (int take = 0; midi != nullptr && take < 2; ++take)
        {
            juce::MidiMessageSequence s;
            // The takes differ in pitch: take 0 holds note 60, take 1 note 61.
            s.addEvent (juce::MidiMessage::noteOn (1, 60 + take, (juce::uint8) 100), 0.0);
            s.addEvent (juce::MidiMessage::noteOff (1, 60 + take), 960.0);
            // Links the note-on to its note-off, which a sequence built event by event does not do
            // by itself.
            s.updateMatchedPairs();
            midi->addTake (s, false);
        }

        return midi;
    }

    /** The clips of the track other than the given ones. */
    juce::Array<Clip*> newClipsOn (AudioTrack& track, juce::Array<Clip*> old)
    {
        // Clips are told apart by pointer, not by name or place. The old ones must therefore still
        // be alive, or a new clip could turn up at a freed address and be taken for an old one;
        // tests that replace clips hold a Clip::Ptr for this.
        juce::Array<Clip*> result;

        for (auto* c : track.getClips())
            if (! old.contains (c))
                result.add (c);

        return result;
    }

    /** The edit's audio tracks in order, each with its name and its clips (name, place
        and source, sorted by start): what a render into the edit changes.
    */
    juce::String describeEdit()
    {
        // Comparing text instead of pointers lets a test match the edit before a render with the
        // edit after its undo, even where undo makes new track or clip objects.
        juce::StringArray lines;

        for (auto* t : audioTracks())
        {
            juce::StringArray clips;

            // The start is padded with zeros so that sorting as text gives time order: 9 s becomes
            // "0000009.0000" and 10 s "0000010.0000", whereas unpadded "10.0000" would sort before
            // "9.0000".
            for (auto* c : t->getClips())
                clips.add (juce::String (c->getStartTime(), 4).paddedLeft ('0', 12) + " " + c->getName() + " +"
                           + juce::String (c->getLength(), 4) + " " + c->state[ModelIds::source].toString()
                           + " " + c->state[ModelIds::mediaId].toString());

            clips.sort (false);
            lines.add (t->getName() + ": " + clips.joinIntoString (", "));
        }

        return lines.joinIntoString ("\n");
    }

    /** Answers the next Render dialog: presses "Render" (or "Cancel") and waits until
        the dialog has finished its render and gone.
    */
    void answerRenderDialog (bool render)
    {
        // The answer runs later, when the dialog opens, so it captures the flag by value. It must
        // be queued before the call that opens the dialog.
        responder.dialogAnswers.push_back ([render] (juce::Component& c)
        {
            // Casting to a reference throws when another kind of dialog opens, so an unexpected
            // dialog cannot be answered by mistake.
            auto& dialog = dynamic_cast<GeneralExporter&> (c);

            if (render)
                dialog.okPressed();
            else
                dialog.closeButtonPressed();

            // Pressing the button only starts things off; messages have to be pumped until no
            // exporter is current, so that the code that opened the dialog carries on with the
            // render finished.
            quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
            return 0;
        });
    }

    /** A merge starts rendering by itself: the answer only waits for the dialog to go. */
    void waitForRenderDialog()
    {
        // Answers one dialog only. A merge over several tracks needs one of these queued for each
        // render it makes.
        responder.dialogAnswers.push_back ([] (juce::Component&)
        {
            quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
            return 0;
        });
    }

    /** Presses the clip panel's "Render Clip" and picks the menu item. */
    void pressRenderClip (const juce::Array<Clip*>& clips, const char* item)
    {
        SelectableList list;

        for (auto* c : clips)
            list.add (c);

        // The property class is looked up from the first clip, so the list must not be empty. It
        // is the same object the panel would use, which takes the test through the panel's code
        // and not straight to the render functions.
        auto* panel = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (list.getFirst()));
        // A fatal failure leaves only this helper, not the test that called it; the test's own
        // checks then report that no dialog ran.
        ASSERT_NE (panel, nullptr);
        // The menu opens within setProperty(), so its answer has to be waiting already.
        responder.menuTextAnswers.push_back (item);

        panel->setProperty (writeRequest (list, "Render Clip", true, edit.get()));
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
            // No magnitude is negative, but -1 would pass a check such as "below 0.01", so the
            // failure recorded above is what makes the test fail.
            return -1.0f;
        }

        // Seconds become sample positions at the file's own rate, fractions dropped: at 48000 Hz,
        // { 2.2, 3.8 } reads about 76800 samples from about sample 105600.
        const auto start = (juce::int64) (seconds.getStart() * r->sampleRate);
        const auto n = (juce::int64) (seconds.getLength() * r->sampleRate);
        juce::AudioBuffer<float> b ((int) r->numChannels, (int) n);
        r->read (&b, 0, (int) n, start, true, true);
        // Only the first channel is measured, which is enough for the callers here.
        return b.getMagnitude (0, 0, (int) n);
    }
};

TEST_F (RenderingHelpersTest, TwoClipsBecomeTheTakesOfOneCompClipOverTheirJointRange)
{
    auto& track = *audioTracks()[0];
    // The clips lie at [0, 2] and [1, 4], so the joint range is [0, 4] and they overlap for a
    // second. The different peaks show which clip a take was rendered from, and that the other one
    // did not leak into it.
    auto* a = waveOn (track, "first", 0.5f, 0.0, 2.0);
    auto* b = waveOn (track, "second", 0.25f, 1.0, 3.0);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    newTransaction();

    // "Leave existing clips".
    responder.menuAnswers.push_back (1);
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Leave existing clips", "Replace selected clips" }));

    // The comp clip is found as the one clip that was not there before, so its name and place can
    // be checked independently of how it was found.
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
        // A take refers to its audio through a project item's ID, so the item has to be found in
        // the project before its file can be read.
        auto item = project->getProjectItemForID (ProjectItemID::fromProperty (t, ModelIds::mediaId));
        ASSERT_NE (item, nullptr);
        files.add (item->getSourceFile());
    }

    EXPECT_NE (files[0], files[1]);
    EXPECT_TRUE (files[0].existsAsFile()) << files[0].getFullPathName();
    EXPECT_TRUE (files[1].existsAsFile()) << files[1].getFullPathName();
    // The windows stop 0.1 or 0.2 s short of the clip edges, for example { 0.2, 1.8 } inside [0,
    // 2], so that an edge falling a few samples off does not change the result.
    EXPECT_NEAR (peakOf (files[0], { 0.2, 1.8 }), 0.5f, 0.02f);
    EXPECT_LT (peakOf (files[0], { 2.2, 3.8 }), 0.01f);
    EXPECT_LT (peakOf (files[1], { 0.0, 0.9 }), 0.01f);
    EXPECT_NEAR (peakOf (files[1], { 1.2, 3.8 }), 0.25f, 0.02f);
}

TEST_F (RenderingHelpersTest, TheTakesHaveTheDepthAndRateOfTheFileAReversedClipPlaysFromBeforeItsOwnRenderIsMade)
{
    // 20 s of a 24-bit, 48 kHz source: its reversed render takes a while to appear.
    const auto deepFile = project->getProjectFolder().getChildFile ("deep.wav");
    {
        // 48000 * 20 gives 960000 mono samples, far more than the 2 s clip below plays.
        juce::AudioBuffer<float> b (1, 48000 * 20);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));

        juce::WavAudioFormat wav;
        // The writer owns the stream, and the WAV header is completed when the writer is
        // destroyed. The enclosing block ends its life before the clip is given the file.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (deepFile), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    auto& track = *audioTracks()[0];
    // Built by hand because waveOn() would write a source of its own, as long as the clip, in
    // place of the long 24-bit file needed here.
    auto v = newClipState ("wave", "deep", 0.0, 2.0);
    v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
    track.state.appendChild (v, nullptr);
    auto* deep = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());
    ASSERT_NE (deep, nullptr);
    deep->setSourceItemFile (deepFile);
    auto* plain = waveOn (track, "plain", 0.5f, 2.0, 2.0);     // 16-bit, 44.1 kHz
    ASSERT_NE (plain, nullptr);

    deep->setIsReversed (true);
    // A precondition of the test: were the reversed file there already, its format could simply be
    // read from it, and the case in question would not be reached. Nothing may pump messages or
    // wait between reversing the clip and making the comp.
    ASSERT_FALSE (deep->getAudioFile().file.existsAsFile()) << "the reversed render is there already";
    createAudioCompFromClips (edit->getViewState(), { deep, plain }, false);

    WaveAudioClip* comp = nullptr;

    for (auto* c : newClipsOn (track, { deep, plain }))
        comp = dynamic_cast<WaveAudioClip*> (c);

    ASSERT_NE (comp, nullptr);
    auto takes = comp->state.getChildWithName (ModelIds::TAKES);
    ASSERT_EQ (takes.getNumChildren(), 2);

    for (auto t : takes)
    {
        auto item = project->getProjectItemForID (ProjectItemID::fromProperty (t, ModelIds::mediaId));
        ASSERT_NE (item, nullptr);
        const auto info = AudioFile (item->getSourceFile()).getInfo();
        // Both takes must match, including the one made from the 16-bit, 44.1 kHz clip: the deeper
        // and faster source sets the format for the whole comp.
        EXPECT_EQ (info.bitsPerSample, 24) << item->getSourceFile().getFileName();
        EXPECT_EQ (info.sampleRate, 48000.0) << item->getSourceFile().getFileName();
    }
}

TEST_F (RenderingHelpersTest, ReplacingDeletesTheClipsAndADismissedQuestionOrOneClipDoesNothing)
{
    auto& track = *audioTracks()[1];
    auto* a = waveOn (track, "same", 0.5f, 0.0, 2.0);
    auto* b = waveOn (track, "same", 0.25f, 2.0, 2.0);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // Holds the clips past their removal from the track, since the same pointers are passed to
    // three calls in a row.
    Clip::Ptr keepA (a), keepB (b);

    // One clip is turned down before the question is asked, so no menu may be recorded.
    createAudioCompFromClips (edit->getViewState(), { a }, true);
    EXPECT_TRUE (responder.menusShown.empty());

    // No menu answer is queued, which the responder treats as a dismissal. The question was still
    // shown, hence one recorded menu while both clips stay.
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);     // dismissed
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (track.getClips().size(), 2);

    // Answers count from 1 in menu order, so 2 is "Replace selected clips".
    responder.menuAnswers.push_back (2);
    createAudioCompFromClips (edit->getViewState(), { a, b }, true);
    // Two sources gone and one comp added leaves a single clip.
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
    auto* midi = midiClipWithTakes();
    ASSERT_NE (midi, nullptr);

    ASSERT_TRUE (midi->hasAnyTakes());
    // Read before the comp is made, because replacing takes the MIDI clip away. The later check
    // compares with this count instead of a literal 2, as the clip may hold more than the two
    // takes added to it.
    const int takes = midi->getNumTakes (false);
    ASSERT_GE (takes, 2);
    Clip::Ptr keep (midi);

    // Replacing: the unpacked take clips and the MIDI clip itself go; one wave clip holds
    // a rendered take per MIDI take.
    createAudioCompFromTakes (edit->getViewState(), *midi, true);

    // Every track is searched, not just the first, so an unpacked take clip left behind anywhere
    // would be found.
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

TEST_F (RenderingHelpersTest, TheEditIsMarkedAsBeingRenderedWhileTheCompsTakesRender)
{
    using quorvelle_RenderingHelpersTest::RenderMarkWatcher;
    // The watcher sits on the track that holds the MIDI clip, and has to be there before the
    // render to be part of it.
    auto* watcher = quorvelle_test::insertTestFilter<RenderMarkWatcher> (*audioTracks()[0]->getFilterList());
    ASSERT_NE (watcher, nullptr);
    auto* midi = midiClipWithTakes();
    ASSERT_NE (midi, nullptr);
    Clip::Ptr keep (midi);
    ASSERT_FALSE (edit->isBeingRendered());

    // The MIDI takes render through the track's plug-ins: each block sees the mark.
    createAudioCompFromTakes (edit->getViewState(), *midi, false);
    // Without this, a render that bypassed the track's plug-ins would satisfy the next check with
    // no blocks at all.
    EXPECT_GT (watcher->blocks.load(), 0);
    EXPECT_EQ (watcher->blocksUnmarked.load(), 0);
    // The mark must also be lifted afterwards, or the edit would go on counting as being rendered.
    EXPECT_FALSE (edit->isBeingRendered());
}

TEST_F (RenderingHelpersTest, ReplacingWithACompThatWasNotMadeKeepsTheMidiClipAndItsTakes)
{
    auto* midi = midiClipWithTakes();
    ASSERT_NE (midi, nullptr);

    const int takes = midi->getNumTakes (false);
    ASSERT_GE (takes, 2);
    Clip::Ptr keep (midi);

    // The clip panel's "Replace with a new audio comp clip", with the user cancelling the
    // renders: no comp clip is made, so the MIDI clip must stay as it was.
    SelectableList list;
    list.add (midi);
    auto* panel = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (midi));
    ASSERT_NE (panel, nullptr);
    // Makes the responder cancel the tasks the comp runs, so the replace path is entered but ends
    // without a comp clip.
    responder.cancelTasks = true;
    responder.menuTextAnswers.push_back ("Replace with a new audio comp clip");
    panel->setProperty (writeRequest (list, "Create Audio Comp<p>", true, edit.get()));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // bubbles are posted

    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("Replace with a new audio comp clip"));
    EXPECT_TRUE (responder.getBubbleTexts().contains ("There was a problem rendering the selected clips"))
        << responder.getBubbleTexts().joinIntoString (" | ");

    juce::Array<Clip*> remaining;

    for (auto* t : audioTracks())
        for (auto* c : t->getClips())
            remaining.add (c);

    ASSERT_EQ (remaining.size(), 1) << "the unpacked take clips go, the MIDI clip stays";
    // The same object, not a copy that looks alike: the clip was never taken out and rebuilt.
    EXPECT_EQ (remaining[0], midi);
    EXPECT_EQ (midi->getNumTakes (false), takes);
    EXPECT_NEAR (midi->getLength(), 4.0, 1e-9);
}

//==============================================================================
TEST_F (RenderingHelpersTest, EachItemOfTheRenderMenuPutsTheRenderWhereItSays)
{
    // One menu item with the situation it is chosen in and what must be left afterwards.
    struct Case
    {
        const char* item;
        bool twoClips;
        // An empty range stands for no marked region. A region is cut to where it meets the clips:
        // [0, 2] over "riff" at [1, 3] gives a render at 1.0 of length 1.0, and "pad" at [3, 5] is
        // not touched.
        juce::Range<double> marks;
        bool firstStays;        // the clip on the first track (trimmed or whole)
        int keysLeft;           // clips left on the second track
        double start, length;   // of the new clip
    };

    // "riff" lies at [1, 3] on the first track, "pad" at [3, 5] on the second.
    const Case cases[] =
    {
        { "Render the selected clip",                                false, {},           true,  0, 1.0, 2.0 },
        { "Render the selected clip and replace it",                 false, {},           false, 0, 1.0, 2.0 },
        { "Render the marked region of the selected clip",           false, { 1.5, 2.5 }, true,  0, 1.5, 1.0 },
        { "Render all the selected clips",                           true,  {},           true,  1, 1.0, 4.0 },
        { "Render the selected clips and replace them",              true,  {},           false, 0, 1.0, 4.0 },
        { "Render the marked region of the selected clips and replace them", true, { 0.0, 2.0 }, true, 1, 1.0, 1.0 },
    };

    auto& guitar = *audioTracks()[0];
    auto& keys = *audioTracks()[1];

    // The user's last clip render put the result into the next track: the menu's
    // choice holds over that.
    {
        // The scratch clip only serves to make an options object whose choice can be saved as the
        // user's setting; it is removed again so that the first case starts with empty tracks.
        auto defaults = RenderOptions::forClipRender ({ waveOn (guitar, "scratch", 0.1f, 8.0, 1.0) });
        defaults->addRenderOptions = (int) RenderOptions::nextTrack;
        defaults->saveToUserSettings();
        guitar.getClips().getLast()->removeFromParent();
    }

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.item);
        // Replacing removes the clips from their tracks, yet they are still compared by pointer
        // below; these references keep them alive until the end of the round.
        Clip::Ptr a (waveOn (guitar, "riff", 0.25f, 1.0, 2.0));
        Clip::Ptr b (k.twoClips ? waveOn (keys, "pad", 0.25f, 3.0, 2.0) : nullptr);
        ASSERT_NE (a, nullptr);
        juce::Array<Clip*> sources { a.get() };

        if (b != nullptr)
            sources.add (b.get());

        // Set in every round, also when empty, so that one case's region does not carry over into
        // the next.
        edit->getViewState().setMarkedRegion (k.marks.getStart(), k.marks.getEnd());
        const int tracksBefore = audioTracks().size();
        const auto colour = a->getColour();
        // Starts a fresh undo step after the sources are in place. Without it the undo() below
        // would take back the inserted clips too, and the descriptions would differ.
        newTransaction();
        const auto before = describeEdit();

        answerRenderDialog (true);
        pressRenderClip (sources, k.item);

        ASSERT_EQ (responder.dialogsRun.size(), 1u);
        // The saved "next track" choice would show here as an extra track, or below as a render
        // missing from the first one.
        EXPECT_EQ (audioTracks().size(), tracksBefore);

        const auto made = newClipsOn (guitar, sources);
        ASSERT_EQ (made.size(), 1) << "the render goes to the first clip's own track";
        auto* render = dynamic_cast<WaveAudioClip*> (made[0]);
        ASSERT_NE (render, nullptr);
        EXPECT_NEAR (render->getStartTime(), k.start, 1e-3);
        EXPECT_NEAR (render->getLength(), k.length, 0.01);
        EXPECT_EQ (render->getColour(), colour);
        EXPECT_TRUE (render->getOriginalFile().existsAsFile());
        EXPECT_EQ (guitar.getClips().contains (a.get()), k.firstStays);
        EXPECT_EQ (keys.getClips().size(), k.keysLeft);

        // One undo step takes the render out and brings the sources back as they were.
        EXPECT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (describeEdit(), before);

        // Goes through a copy of the clip list, because removing a clip changes the list being
        // walked.
        for (auto* t : { &guitar, &keys })
            for (auto* c : juce::Array<Clip*> (t->getClips()))
                c->removeFromParent();

        // The responder keeps adding to its record, and each round expects exactly one dialog.
        responder.dialogsRun.clear();
    }
}

TEST_F (RenderingHelpersTest, MergingTheClipsOfEachTrackMakesOneClipPerTrackWithTheirName)
{
    auto& guitar = *audioTracks()[0];
    auto& keys = *audioTracks()[1];
    // The first track's clips lie at [0, 1] and [2, 3], so their merge is 3 s long and includes
    // the gap; the second track's single clip merges to its own [0.5, 1.5].
    juce::Array<Clip*> sources { waveOn (guitar, "take", 0.25f, 0.0, 1.0), waveOn (keys, "take", 0.25f, 0.5, 1.0),
                                 waveOn (guitar, "take", 0.25f, 2.0, 1.0) };

    // Each merge renders at once, 32-bit, whatever the dialog was left at.
    waitForRenderDialog();
    waitForRenderDialog();
    pressRenderClip (sources, "Merge the selected clips from each track");
    EXPECT_EQ (responder.dialogsRun.size(), 2u) << "one render per track";

    ASSERT_EQ (guitar.getClips().size(), 1);
    ASSERT_EQ (keys.getClips().size(), 1);
    auto* merged = dynamic_cast<WaveAudioClip*> (guitar.getClips()[0]);
    ASSERT_NE (merged, nullptr);
    EXPECT_EQ (merged->getName(), "take");
    EXPECT_NEAR (merged->getStartTime(), 0.0, 1e-3);
    EXPECT_NEAR (merged->getLength(), 3.0, 0.01);
    EXPECT_EQ (merged->getWaveInfo().bitsPerSample, 32);
    EXPECT_NEAR (keys.getClips()[0]->getStartTime(), 0.5, 1e-3);
    EXPECT_NEAR (keys.getClips()[0]->getLength(), 1.0, 0.01);
}

TEST_F (RenderingHelpersTest, RefusedAndCancelledRendersChangeNothingAndLeaveNoFile)
{
    auto& guitar = *audioTracks()[0];
    auto* a = waveOn (guitar, "riff", 0.25f, 1.0, 2.0);
    // Counted through all subfolders and after the clip's own source was written, so only files
    // the renders leave behind can change the number.
    const auto filesBefore = project->getProjectFolder().findChildFiles (juce::File::findFiles, true).size();
    const auto before = describeEdit();

    // A marked region beside the clip leaves nothing to render.
    edit->getViewState().setMarkedRegion (5.0, 6.0);
    SelectableList clip, trackOnly;
    clip.add (a);
    trackOnly.add (&guitar);
    EXPECT_EQ (renderClips (clip, edit->getViewState(), 4), TRANS("The selected clips were not long enough to render"));
    // A selection with a track but no clips gets a different message from one whose clips are
    // merely too short.
    EXPECT_EQ (renderClips (trackOnly, edit->getViewState(), 3), TRANS("There was a problem rendering the selected clips"));
    EXPECT_TRUE (responder.dialogsRun.empty());

    // Cancel in the dialog, after its preview rendered.
    answerRenderDialog (false);
    // An empty result means there is nothing to report: the user's cancelling is not an error. The
    // marked region still lies beside the clip, yet this call reaches the dialog where the one
    // with 4 was refused.
    EXPECT_EQ (renderClips (clip, edit->getViewState(), 5), juce::String());
    EXPECT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (describeEdit(), before);
    // The file the preview wrote must be gone again.
    EXPECT_EQ (project->getProjectFolder().findChildFiles (juce::File::findFiles, true).size(), filesBefore);
}

//==============================================================================
TEST_F (RenderingHelpersTest, TheTrackPanelsRenderGoesToANewTrackOrReplacesTheTrack)
{
    auto* keys = audioTracks()[1];
    waveOn (*keys, "pad", 0.25f, 0.5, 2.0);
    keys->setName ("Keys");
    SelectableList list;
    list.add (keys);
    auto* panel = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (keys));
    ASSERT_NE (panel, nullptr);

    for (auto* item : { "Render to a new track", "Render replacing current track" })
    {
        SCOPED_TRACE (item);
        const bool replaces = juce::String (item).contains ("replacing");
        const int tracksBefore = audioTracks().size();
        newTransaction();
        const auto before = describeEdit();

        responder.menuTextAnswers.push_back (item);
        answerRenderDialog (true);
        panel->setProperty (writeRequest (list, "Render Track<p>", true, edit.get()));

        auto tracks = audioTracks();
        EXPECT_EQ (tracks.size(), tracksBefore + (replaces ? 0 : 1));
        EXPECT_EQ (tracks.contains (keys), ! replaces);
        // A new track lands directly after the rendered one, at index 2; a replacement takes over
        // index 1.
        auto* made = tracks[replaces ? 1 : 2];
        ASSERT_EQ (made->getClips().size(), 1);
        EXPECT_NEAR (made->getClips()[0]->getStartTime(), 0.0, 1e-9) << "a whole-track render starts at 0";
        EXPECT_NEAR (made->getClips()[0]->getLength(), edit->getLength(), 0.01);

        if (replaces)
        {
            EXPECT_EQ (made->getName(), "Keys");
        }

        EXPECT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (describeEdit(), before);
        // Undoing a replacement may bring the track back as another object, so the pointer and the
        // selection are fetched again before the next round uses them.
        keys = audioTracks()[1];
        list.clearQuick();
        list.add (keys);
    }
}

TEST_F (RenderingHelpersTest, TrackRendersFirstCheckTheTracksCanBeRendered)
{
    // Each case: what the track holds, the marked region and the answer to a question;
    // then what the user is told and whether the render goes on to its menu.
    struct Case
    {
        const char* name;
        bool muted;
        // Zero leaves the track empty; otherwise a clip of this length is put at 1 s.
        double clipLength;      // 0: no clip
        // The region's end, with its start at 1 s. Zero means no region: 3.0 marks [1, 3], while
        // 0.0 gives the empty [1, 1].
        double markOut;
        bool answer;
        const char* told;       // a bubble, or the question asked
        bool goesOn;
    };

    const Case cases[] =
    {
        { "a muted track", true, 2.0, 0.0, false, "This operation can only be performed on tracks that are not muted or soloed", false },
        { "too little material", false, 0.1, 0.0, false, "The material in the selected tracks is too short to render", false },
        { "no clips, the question cancelled", false, 0.0, 3.0, false, "There aren't any clips in these tracks to render, render anyway?", false },
        { "no clips, rendered anyway", false, 0.0, 3.0, true, "There aren't any clips in these tracks to render, render anyway?", true },
        { "no clips and no marked region", false, 0.0, 0.0, false, "There aren't any clips in these tracks to render", false },
        { "a track that can be rendered", false, 2.0, 0.0, false, nullptr, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* track = audioTracks()[0];

        while (! track->getClips().isEmpty())
            track->getClips().getFirst()->removeFromParent();

        if (c.clipLength > 0)
            waveOn (*track, "material", 0.25f, 1.0, c.clipLength);

        track->setMute (c.muted);
        // The tracks' mute and solo statuses are brought up to date here, so the check sees the
        // change of this round and not the previous state.
        edit->updateMuteSoloStatuses();
        edit->getViewState().setMarkedRegion (1.0, c.markOut > 0 ? c.markOut : 1.0);
        SelectableList list;
        list.add (track);

        responder.bubbles.clear();
        responder.boxes.clear();
        responder.menusShown.clear();
        // Assigned rather than appended, since most cases ask no question and their unused answers
        // would otherwise be given to a later one.
        responder.okCancelAnswers = { c.answer };
        TrackSelectableClass::renderSelectedTracks (list, edit->getViewState());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // bubbles are posted

        juce::StringArray told;

        for (auto& b : responder.bubbles)
            told.add (b.text);

        for (auto& b : responder.boxes)
            told.add (b.message);

        // Bubbles and questions are joined into one text, so a second message fails the comparison
        // just as a wrong or missing one does. A null "told" expects silence.
        EXPECT_EQ (told.joinIntoString ("|"), juce::String (c.told != nullptr ? c.told : ""));
        // The menu is dismissed: a render that goes on ends there, and nothing changes.
        EXPECT_EQ (responder.menusShown.size(), c.goesOn ? 1u : 0u);
        EXPECT_TRUE (responder.dialogsRun.empty());
    }

    // A comp group of muted tracks stops before its dialog too.
    auto* track = audioTracks()[0];
    waveOn (*track, "take", 0.25f, 0.0, 4.0);
    auto& comps = edit->getTrackCompManager();
    const int group = comps.addGroup ("Muted comp");
    track->compGroup = group;
    comps.getTrackComp (group)->addSection (track, 2.0);
    track->setMute (true);
    edit->updateMuteSoloStatuses();
    // Drops the bubble records of the cases above, so that the single one expected below belongs
    // to the comp group.
    responder.bubbles.clear();
    EXPECT_FALSE (TrackSelectableClass::renderCompGroup (edit->getViewState(), group, true).wasOk());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "This operation can only be performed on tracks that are not muted or soloed");
    EXPECT_TRUE (responder.dialogsRun.empty());
}

TEST_F (RenderingHelpersTest, ACompGroupRendersOverItsRangeWithTheMarkedRegionShowingItMeanwhile)
{
    auto tracks = audioTracks();
    auto& comps = edit->getTrackCompManager();
    const int group = comps.addGroup ("Vocal comp");
    ASSERT_GE (group, 0);

    for (auto* t : tracks)
    {
        t->compGroup = group;
        waveOn (*t, "take", 0.25f, 0.0, 4.0);
    }

    auto* comp = comps.getTrackComp (group);
    ASSERT_NE (comp, nullptr);
    comp->addSection (nullptr, 1.0);
    comp->addSection (tracks[0], 2.0);
    comp->addSection (tracks[1], 3.0);
    // Taken from the comp itself, so the checks hold the render to what the comp reports and not
    // to figures repeated here.
    const auto range = comp->getTimeRange();
    ASSERT_FALSE (range.isEmpty());

    // Set apart from the comp's range on purpose: if the two were alike, neither the switch nor
    // its reversal could be seen.
    edit->getViewState().setMarkedRegion (5.0, 6.0);
    newTransaction();
    const auto before = describeEdit();

    juce::Range<double> markedWhileOpen;
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        // Has to be read inside the dialog's answer, as the user's own region is back by the time
        // renderCompGroup() returns. Capturing by reference works because the answer runs during
        // that call, while these variables are in scope.
        markedWhileOpen = edit->getViewState().getMarkedRegion();
        dynamic_cast<GeneralExporter&> (c).okPressed();
        quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
        return 0;
    });

    EXPECT_TRUE (TrackSelectableClass::renderCompGroup (edit->getViewState(), group, true).wasOk());
    EXPECT_NEAR (markedWhileOpen.getStart(), range.getStart(), 1e-6);
    EXPECT_NEAR (markedWhileOpen.getEnd(), range.getEnd(), 1e-6);
    EXPECT_NEAR (edit->getViewState().getMarkedRegion().getStart(), 5.0, 1e-9) << "the region comes back";

    // The group's tracks are replaced by one track holding the comp, 16-bit.
    auto after = audioTracks();
    ASSERT_EQ (after.size(), 1);
    ASSERT_EQ (after[0]->getClips().size(), 1);
    auto* render = dynamic_cast<WaveAudioClip*> (after[0]->getClips()[0]);
    ASSERT_NE (render, nullptr);
    EXPECT_NEAR (render->getStartTime(), range.getStart(), 1e-6);
    EXPECT_NEAR (render->getLength(), range.getLength(), 0.01);
    EXPECT_EQ (render->getWaveInfo().bitsPerSample, 16);

    EXPECT_TRUE (edit->getUndoManager().undo());
    // Undo has to bring back both tracks with their clips, not just remove the one that replaced
    // them.
    EXPECT_EQ (describeEdit(), before);

    // A group without tracks stops before the dialog.
    const int empty = comps.addGroup ("Empty");
    EXPECT_FALSE (TrackSelectableClass::renderCompGroup (edit->getViewState(), empty, false).wasOk());
    // Still the single dialog of the first render; the empty group added none.
    EXPECT_EQ (responder.dialogsRun.size(), 1u);
}

TEST_F (RenderingHelpersTest, WithAddToLibraryTheNewClipIsOfferedToTheLoopLibraryOnce)
{
    // Points the user's loop folder into the test's temporary folder, so the library offer works
    // with a location that belongs to the test.
    GlobalFunctions::setProperty ("userLoopPaths", temp.folder.getChildFile ("user loops").getFullPathName());
    auto& guitar = *audioTracks()[0];
    auto* a = waveOn (guitar, "riff", 0.25f, 1.0, 2.0);
    SelectableList list;
    list.add (a);

    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<GeneralExporter&> (c);
        // The option is addressed by its translated name, as the dialog's property list does, and
        // must be set before the render starts.
        dialog.setProperty (TRANS("Add to Library"), true);
        dialog.okPressed();
        quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
        return 0;
    });

    Clip* offered = nullptr;
    // Answers are used in the order they were queued: this one meets the dialog that follows the
    // render. It notes the offered clip for the comparison after the call.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        offered = dynamic_cast<AddToLibraryDialogue&> (c).clip.get();
        return 0;   // closed without adding
    });

    EXPECT_EQ (renderClips (list, edit->getViewState(), 3), juce::String());

    const auto made = newClipsOn (guitar, { a });
    ASSERT_EQ (made.size(), 1);
    // Checks order and count at once: a second offer, or one made before the render, would give a
    // different list.
    EXPECT_EQ (responder.dialogsRun, (std::vector<juce::String> { "Render", "Add to Library" }));
    EXPECT_EQ (offered, made[0]) << "the new clip, not the bare file";
}

TEST_F (RenderingHelpersTest, RenderNotesReplacesTheClipRegionWithTheRender)
{
    auto& track = *audioTracks()[0];
    // Held by reference count because the render takes the clip off the track, while the selected
    // events and the final contains() check still refer to it.
    MidiClip::Ptr midi (dynamic_cast<MidiClip*> (insertNewClip (track, { 2.0, 6.0 }, TrackItem::Type::midi, nullptr)));
    ASSERT_NE (midi, nullptr);
    auto* note = midi->getSequence().addNote (60, 0.0, 2.0, 100, 0, nullptr);
    SelectedMidiEvents events (*midi);
    events.addSelectedEvent (note, false);
    SelectableList list;
    list.add (&events);
    auto* panel = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (&events));
    ASSERT_NE (panel, nullptr);

    // No instrument plays the notes here: the silence is kept, so that the render spans
    // the clip.
    responder.menuTextAnswers.push_back ("Render the selected notes and replace the clip region");
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<GeneralExporter&> (c);
        // Confirms that the request is for the selected notes; a render of the whole clip could
        // leave the same clip length and pass the checks below.
        EXPECT_EQ (dialog.getRequest().options->type.get(), (int) RenderOptions::selectedMidiNotes);
        dialog.setProperty (TRANS("Remove Silence at Start/End"), false);
        dialog.okPressed();
        quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
        return 0;
    });

    // Begun after the clip and its note were added, so the single undo() at the end reverses the
    // render alone and leaves the MIDI clip in place.
    newTransaction();
    const auto before = describeEdit();
    panel->setProperty (writeRequest (list, "Render Notes<p>", true, edit.get()));

    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    ASSERT_EQ (track.getClips().size(), 1) << "the clip's region is replaced";
    auto* render = dynamic_cast<WaveAudioClip*> (track.getClips()[0]);
    ASSERT_NE (render, nullptr);
    // The clip spans [2, 6], so its replacement starts at 2 s and lasts 4 s, although the note
    // covers only the first 2 s of it.
    EXPECT_NEAR (render->getStartTime(), 2.0, 1e-3);
    EXPECT_NEAR (render->getLength(), 4.0, 0.01);
    EXPECT_FALSE (track.getClips().contains (midi.get()));

    EXPECT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (describeEdit(), before);
}
