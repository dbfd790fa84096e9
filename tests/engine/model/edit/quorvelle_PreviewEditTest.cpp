// Throw-away edits that audition a file or a clip, the single-track edit, and the small
// clip and view operations they are built with.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

using namespace quorvelle_engine;

namespace
{
    // Fixture that gives the tests a folder for real files, since a file preview is made from a
    // path on disk, plus helpers for a source file and for an edit at a known tempo.
    class PreviewEditTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        /** A stereo WAV of the given seconds, with loop data when beats is above 0. */
        juce::File writeWav (const juce::String& name, double seconds, int beats = 0)
        {
            auto file = temp.folder.getChildFile (name);
            juce::StringPairArray metadata;

            if (beats > 0)
            {
                // The tempo tag is fixed at 120, so beats and seconds have to be chosen to agree
                // with it: 8 beats over 4 s is 2 beats a second, which is 120 bpm.
                metadata.set (juce::WavAudioFormat::acidBeats, juce::String (beats));
                metadata.set (juce::WavAudioFormat::acidNumerator, "4");
                metadata.set (juce::WavAudioFormat::acidDenominator, "4");
                metadata.set (juce::WavAudioFormat::acidOneShot, "0");
                metadata.set (juce::WavAudioFormat::acidTempo, "120");
            }

            // The cast cuts a part frame. The lengths used here come out whole, 1.5 s being 66150
            // frames, which lets the tests compare clip lengths to within a microsecond.
            const int frames = (int) (seconds * 44100.0);
            juce::AudioBuffer<float> b (2, frames);
            b.clear();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, metadata, 0));
            EXPECT_NE (w, nullptr);
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, frames));
            // Destroying the writer writes the final header and closes the stream it owns. Until
            // then the file on disk is incomplete, so this comes before the file manager is told
            // and before the path is returned.
            w.reset();

            if (auto* m = AudioFileManager::getInstance())
                m->releaseFile (AudioFile (file));

            return file;
        }

        /** An edit whose tempo is bpm from the start. */
        static std::unique_ptr<Edit> editAt (double bpm)
        {
            auto e = Edit::createNewEdit();
            auto* first = e->getTempoSequence().getTempo (0);
            // Start beat and curve are handed back as read, so only the bpm changes. The tempo the
            // new edit already has is rewritten, not joined by a second one.
            first->set (first->getStartBeat(), bpm, first->getCurve(), false);
            return e;
        }

        // Gives null both when the edit has no audio track and when its first track has no clip.
        // It does not count the clips, and the pointer is good only while the edit lives.
        static Clip* onlyClip (Edit& e)
        {
            auto* track = e.getTracksOfType<AudioTrack>().getFirst();
            return track != nullptr ? track->getClips().getFirst() : nullptr;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

//==============================================================================
TEST_F (PreviewEditTest, AFilePreviewHoldsOneClipOfTheFilesKindOverItsLength)
{
    auto wave = writeWav ("hit.wav", 1.5);
    // The capitals in the extension and the plain text inside leave only the name to tell the
    // kind, and that without regard to letter case.
    auto midiFile = temp.folder.getChildFile ("tune.MID");
    ASSERT_TRUE (midiFile.replaceWithText ("not read here"));

    // Starts as true so that the check below proves the call wrote false: with no edit to match
    // there is no tempo to follow, even though both sync flags are set.
    bool synced = true;
    auto preview = Edit::createEditForPreviewingFile (wave, nullptr, true, true, &synced);
    EXPECT_TRUE (preview->isPreview());
    EXPECT_FALSE (synced);
    EXPECT_EQ (preview->getProjectItemID().getProjectID(), 0);
    EXPECT_EQ (preview->getTracksOfType<AudioTrack>().size(), 1);

    auto* clip = onlyClip (*preview);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->type, TrackItem::Type::wave);
    EXPECT_EQ (clip->currentSourceFile, wave);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 0.0);
    EXPECT_NEAR (clip->getLength(), 1.5, 1.0e-6);
    EXPECT_FALSE (dynamic_cast<AudioClipBase*> (clip)->isFileTimerRunning());
    EXPECT_NEAR (preview->getViewState().getMarkedRegion().getEnd(), 1.5, 1.0e-6);

    // A MIDI file has no sample rate: its clip has no length.
    auto midiPreview = Edit::createEditForPreviewingFile (midiFile, nullptr, false, false);
    auto* midiClip = onlyClip (*midiPreview);
    ASSERT_NE (midiClip, nullptr);
    EXPECT_EQ (midiClip->type, TrackItem::Type::midi);
    EXPECT_EQ (midiClip->currentSourceFile, midiFile);
    EXPECT_DOUBLE_EQ (midiPreview->getViewState().getMarkedRegion().getEnd(), 0.0);
}

TEST_F (PreviewEditTest, ALoopFollowsTheTempoOfTheEditItIsMatchedTo)
{
    auto loop = writeWav ("loop.wav", 4.0, 8);   // 8 beats in 4 s: 120 bpm
    auto song = editAt (100.0);

    bool synced = false;
    auto preview = Edit::createEditForPreviewingFile (loop, song.get(), true, false, &synced);
    auto* clip = dynamic_cast<AudioClipBase*> (onlyClip (*preview));
    ASSERT_NE (clip, nullptr);

    EXPECT_TRUE (synced);
    // 8 beats at the song's 100 bpm last 8 * 60 / 100 = 4.8 s, so the clip is longer than its 4 s
    // file.
    EXPECT_NEAR (clip->getLength(), 4.8, 1.0e-6);
    EXPECT_TRUE (clip->autoTempo.get());
    EXPECT_TRUE (clip->previewTimestretch);
    EXPECT_EQ (clip->elastiqueMode.get(), 6);
    EXPECT_NEAR (preview->getTempoSequence().getTempo (0)->getBpm(), 100.0, 1.0e-9);

    // A file without beats keeps its own length.
    auto plain = writeWav ("plain.wav", 2.0);
    // synced still holds true from the loop, so the false below shows that the call writes it also
    // when nothing was synced.
    auto unsynced = Edit::createEditForPreviewingFile (plain, song.get(), true, false, &synced);
    EXPECT_FALSE (synced);
    EXPECT_NEAR (onlyClip (*unsynced)->getLength(), 2.0, 1.0e-6);
}

TEST_F (PreviewEditTest, ThePreviewShowsTimeAsTheMatchedEditDoes)
{
    auto loop = writeWav ("loop.wav", 4.0, 8);

    // With the frames format, 24, 25 and 30 have a code each, while 29, which is none of these,
    // gives the same 1 as beats.
    struct { const char* format; int fps, expected; } cases[] = {
        { "millisecs", 25, 0 }, { "frames", 24, 2 }, { "frames", 25, 3 }, { "frames", 30, 4 },
        { "frames", 29, 1 }, { "beats", 25, 1 } };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " " + juce::String (c.fps));
        auto song = editAt (120.0);
        song->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        song->state.setProperty (ModelIds::fps, c.fps, nullptr);

        auto preview = Edit::createEditForPreviewingFile (loop, song.get(), true, false);
        EXPECT_EQ (EditMidiSync::getTimecodeFormat (*preview), c.expected);
    }
}

TEST_F (PreviewEditTest, APitchSyncedPreviewTakesTheEditsKeyAndFollowsTheRootNote)
{
    auto loop = writeWav ("loop.wav", 4.0, 8);
    auto song = editAt (120.0);
    auto pitches = song->state.getChildWithName (ModelIds::PITCHSEQUENCE);
    // A new edit has to carry a key already: the assertions stop the test before getChild (0)
    // could yield an invalid tree with nothing to set the pitch on.
    ASSERT_TRUE (pitches.isValid());
    ASSERT_GT (pitches.getNumChildren(), 0);
    pitches.getChild (0).setProperty (ModelIds::pitch, 62, nullptr);

    // Tempo sync is off and pitch sync on, the reverse of the loop test. That is why autoTempo
    // stays false below although the file has 8 beats to sync with.
    auto preview = Edit::createEditForPreviewingFile (loop, song.get(), false, true);
    EXPECT_TRUE (preview->state.getChildWithName (ModelIds::PITCHSEQUENCE).isEquivalentTo (pitches));

    // The file names no root note, so the clip does not follow the key.
    auto* clip = dynamic_cast<AudioClipBase*> (onlyClip (*preview));
    ASSERT_NE (clip, nullptr);
    EXPECT_FALSE (clip->autoPitch.get());
    EXPECT_FALSE (clip->autoTempo.get());
}

TEST_F (PreviewEditTest, AClipPreviewCopiesTheClipAndItsEditsTempo)
{
    auto song = editAt (90.0);
    auto* track = song->getTracksOfType<AudioTrack>().getFirst();
    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::type, "wave", nullptr);
    clipState.setProperty (ModelIds::name, "Verse", nullptr);
    clipState.setProperty (ModelIds::start, 3.0, nullptr);
    clipState.setProperty (ModelIds::length, 2.0, nullptr);
    clipState.setProperty (ModelIds::offset, 0.5, nullptr);
    clipState.setProperty (ModelIds::colour, "ff112233", nullptr);
    // Appending the state is enough to create the clip object: the track's clip list follows its
    // tree, so the clip can be fetched on the next line.
    track->state.appendChild (clipState, nullptr);
    auto* source = track->getClips().getFirst();
    ASSERT_NE (source, nullptr);

    auto preview = Edit::createEditForPreviewingClip (*source);
    EXPECT_TRUE (preview->isPreview());
    EXPECT_EQ (preview->getTempDirectory (false), song->getTempDirectory (false));
    EXPECT_NEAR (preview->getTempoSequence().getTempo (0)->getBpm(), 90.0, 1.0e-9);

    auto* copy = onlyClip (*preview);
    ASSERT_NE (copy, nullptr);
    // The copy keeps the source's ID and its place at 3 s, where a file preview starts its clip at
    // 0. The ID does not tell the two clips apart; the edit they sit in does.
    EXPECT_EQ (copy->itemID, source->itemID);
    EXPECT_EQ (copy->getName(), "Verse");
    EXPECT_DOUBLE_EQ (copy->getStartTime(), 3.0);
    EXPECT_DOUBLE_EQ (copy->getLength(), 2.0);
    EXPECT_DOUBLE_EQ (copy->getOffset(), 0.5);
    EXPECT_EQ (copy->state[ModelIds::colour].toString(), "ff112233");

    // The copy is the preview's own: changing it leaves the clip alone.
    copy->setName ("Changed");
    EXPECT_EQ (source->getName(), "Verse");
}

TEST_F (PreviewEditTest, ASingleTrackEditPlaysThroughTheDefaultOutputAndIsNoPreview)
{
    auto edit = Edit::createSingleTrackEdit();
    EXPECT_FALSE (edit->isPreview());
    ASSERT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().getFirst()->getOutput().getOutputDestinationName(),
               "(default audio output)");
}

//==============================================================================
TEST_F (PreviewEditTest, TheMarkedRegionIsLimitedEndByEnd)
{
    auto edit = Edit::createNewEdit();
    auto& view = edit->getViewState();
    const double limit = edit->getLength() + 129600.0;

    // Each end is limited by itself and the two are not put in order: -3 becomes 0, 5 to 2 stays
    // reversed, and an end past the limit is pulled back to it. Code that reads the raw marks has
    // to cope with markIn above markOut.
    struct { double in, out, expectedIn, expectedOut; } cases[] = {
        { -3.0, 10.0, 0.0, 10.0 }, { 5.0, 2.0, 5.0, 2.0 }, { 1.0, limit + 50.0, 1.0, limit } };

    for (auto c : cases)
    {
        view.setMarkedRegion (c.in, c.out);
        EXPECT_DOUBLE_EQ (view.markIn.get(), c.expectedIn);
        EXPECT_DOUBLE_EQ (view.markOut.get(), c.expectedOut);
    }
}

TEST_F (PreviewEditTest, StretchModesOfOldVersionsReadAsTheDefaultAndMelodyneStopsLooping)
{
    auto edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::type, "wave", nullptr);
    clipState.setProperty (ModelIds::start, 1.0, nullptr);
    clipState.setProperty (ModelIds::length, 8.0, nullptr);
    clipState.setProperty (ModelIds::loopStart, 0.5, nullptr);
    clipState.setProperty (ModelIds::loopLength, 2.0, nullptr);
    track->state.appendChild (clipState, nullptr);
    auto* clip = dynamic_cast<AudioClipBase*> (track->getClips().getFirst());
    ASSERT_NE (clip, nullptr);

    // Mode 3 is stored as 6 and leaves the loop alone. Checking isLooping here first shows that it
    // is the Melodyne mode, not this step, that ends the loop.
    clip->setTimeStretchMode (3);
    EXPECT_EQ (clip->elastiqueMode.get(), 6);
    EXPECT_TRUE (clip->isLooping());

    clip->setTimeStretchMode (AudioClipBase::modeMelodyne);
    EXPECT_EQ (clip->elastiqueMode.get(), AudioClipBase::modeMelodyne);
    EXPECT_FALSE (clip->isLooping());
    // Ending the loop does not shorten the clip to its 2 s section: start and length stay.
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 1.0);
    EXPECT_DOUBLE_EQ (clip->getLength(), 8.0);
}
