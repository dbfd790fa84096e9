// Melodyne clips: their ARA objects kept in step with the clip, the notes the plug-in
// found, the node that plays them, and what a clip does when no Melodyne is there.
#include "quorvelle_FakeMelodyne.h"
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Tests here look at a clip from two sides: through its Melodyne reader, which is the host's
    // view, and through the fake's maps and call list, which show what reached the plug-in.
    // Several of them clear the call list once the clip is ready, so that later counts cover just
    // the step being tested.
    class MelodyneClipTest  : public MelodyneTest
    {
    protected:
        void SetUp() override
        {
            MelodyneTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        /** A Melodyne clip that plays through the fake. */
        WaveAudioClip& readyClip (double start = 0.0, double length = 2.0, double offset = 0.0)
        {
            auto* clip = addMelodyneClip (start, length, offset);
            // A failed set-up is recorded but does not end the test, because GoogleTest's ASSERT
            // macros need a function that returns void and this one returns the clip. The false
            // asks for a set-up that reports its failures; true would keep it quiet.
            EXPECT_TRUE (clip->setUpARA (*edit, false));
            return *clip;
        }
    };
}

TEST_F (MelodyneClipTest, AClipBecomesASourceAModificationAndARegionOnItsOwnRenderer)
{
    auto& clip = readyClip();
    auto* reader = clip.getMelodyneReader();
    ASSERT_NE (reader, nullptr);
    ASSERT_TRUE (reader->isValid());

    ASSERT_EQ (fake->sources.size(), 1u);
    const auto& source = fake->sources.begin()->second;
    EXPECT_EQ (source.name, "voice.wav");
    EXPECT_EQ (source.sampleCount, (juce::int64) (2.0 * clipTestRate));
    EXPECT_EQ (source.sampleRate, clipTestRate);
    EXPECT_EQ (source.channelCount, 2);
    EXPECT_TRUE (source.accessEnabled);
    // The persistent ID joins the file's hash and the clip's item ID with an underscore. The hash
    // alone would be the same for two clips of one file, so the second half is what keeps their
    // sources apart.
    EXPECT_EQ (source.persistentID, juce::String::toHexString (AudioFile (sourceFile).hash) + "_" + clip.itemID.toString());

    ASSERT_EQ (fake->modifications.size(), 1u);
    // The modification is identified by the player's content hash written in hex, not by the
    // clip's ID.
    EXPECT_EQ (fake->modifications.begin()->second,
               juce::String::toHexString ((juce::int64) reader->player->computeContentHash()));

    auto* region = fake->onlyRegion();
    ASSERT_NE (region, nullptr);
    EXPECT_EQ (region->properties.transformationFlags, ARAApi::timestretch | ARAApi::timestretchReflectingTempo);
    EXPECT_EQ (region->properties.musicalContextRef,
               edit->getARADocumentHolder()->getDocumentIfCreated()->musicalContext->contextRef);

    // The document's own instance renders nothing; the clip's has the region.
    int renderersWithRegions = 0;

    // The fake lists regions by renderer number, and more than one instance can be bound, so the
    // lists that hold something are counted instead of the map's entries.
    for (auto& [renderer, list] : fake->rendererRegions)
        if (! list.empty())
            ++renderersWithRegions;

    EXPECT_EQ (renderersWithRegions, 1);

    // A second clip on the same file is a source of its own.
    auto& other = readyClip (3.0);
    ASSERT_EQ (fake->sources.size(), 2u);
    // The map is ordered by reference number, so with two sources its first and last entries are
    // the two clips' sources. The parts up to and including the underscore must match, since the
    // file is the same, while the whole IDs must differ.
    const auto a = fake->sources.begin()->second.persistentID, b = fake->sources.rbegin()->second.persistentID;
    EXPECT_NE (a, b);
    EXPECT_EQ (a.upToFirstOccurrenceOf ("_", true, false), b.upToFirstOccurrenceOf ("_", true, false));
    EXPECT_NE (other.getMelodyneReader(), reader);
}

TEST_F (MelodyneClipTest, TheRegionPlacesTheClipInModificationAndPlaybackTime)
{
    juce::NamedValueSet props;
    props.set (ModelIds::elastiqueMode, AudioClipBase::modeMelodyne);
    props.set (ModelIds::speed, 2.0);
    // The clip starts at 10 s, lasts 3 s and has an offset of 1 s. At speed 2 each second of
    // playback uses two seconds of the modification, so the offset becomes 1 * 2 = 2 s and the
    // length 3 * 2 = 6 s, while the playback times stay 10 and 3. The 6 s are expected although
    // the file lasts 2 s, so the region is not cut to the file's length.
    auto* clip = addClip (10.0, 3.0, 1.0, props, sourceFile);
    ASSERT_TRUE (clip->setUpARA (*edit, false));

    auto* region = fake->onlyRegion();
    ASSERT_NE (region, nullptr);
    EXPECT_DOUBLE_EQ (region->properties.startInModificationTime, 2.0);
    EXPECT_DOUBLE_EQ (region->properties.durationInModificationTime, 6.0);
    EXPECT_DOUBLE_EQ (region->properties.startInPlaybackTime, 10.0);
    EXPECT_DOUBLE_EQ (region->properties.durationInPlaybackTime, 3.0);
}

TEST_F (MelodyneClipTest, MovingAClipUpdatesItsRegionInPlace)
{
    auto& clip = readyClip();
    fake->calls.clear();

    // The message loop is not run between this change and the checks, so the region has to be
    // updated within the call itself when nothing holds changes back.
    clip.setPosition (4.0, 1.5, 0.25);

    EXPECT_EQ (fake->count ("createAudioSource"), 0) << fake->calls.joinIntoString (", ");
    // The count goes by how a line starts, so "destroy" covers every kind of object the plug-in
    // could be asked to destroy.
    EXPECT_EQ (fake->count ("destroy"), 0);
    auto* region = fake->onlyRegion();
    ASSERT_NE (region, nullptr);
    EXPECT_GE (region->updates, 1);
    EXPECT_DOUBLE_EQ (region->properties.startInPlaybackTime, 4.0);
    EXPECT_DOUBLE_EQ (region->properties.durationInPlaybackTime, 1.5);
    EXPECT_DOUBLE_EQ (region->properties.startInModificationTime, 0.25);

    // Each update is bracketed.
    EXPECT_EQ (fake->count ("beginEditing"), fake->count ("endEditing"));
    // Equal counts would also hold if no editing had been asked for, so at least one bracket is
    // required as well.
    EXPECT_GE (fake->count ("beginEditing"), 1);
}

TEST_F (MelodyneClipTest, ARewrittenFileGetsNewObjectsBeforeTheOldOnesGo)
{
    auto& clip = readyClip();
    // A modification time ten seconds later makes the file look rewritten while its samples stay
    // the same.
    sourceFile.setLastModificationTime (sourceFile.getLastModificationTime() + juce::RelativeTime::seconds (10.0));
    fake->calls.clear();

    clip.getMelodyneReader()->updateContent();

    const auto& c = fake->calls;
    // The new region must be made and playing on the renderer before the old one leaves it, and
    // the old source goes last. A lookup that finds nothing gives -1. Checking that the first
    // index is at least 0 and that each next one is larger therefore also proves that all four
    // calls were made.
    const int made = c.indexOf ("createPlaybackRegion"), added = c.indexOf ("addPlaybackRegion"),
              removed = c.indexOf ("removePlaybackRegion"), destroyed = c.indexOf ("destroyAudioSource");
    ASSERT_GE (made, 0) << c.joinIntoString (", ");
    EXPECT_LT (made, added);
    EXPECT_LT (added, removed);
    EXPECT_LT (removed, destroyed);
    EXPECT_EQ (fake->sources.size(), 1u);
    EXPECT_EQ (fake->regions.size(), 1u);
}

TEST_F (MelodyneClipTest, ChangesWaitWhileTheTransportHoldsGraphRebuilds)
{
    auto& clip = readyClip();
    auto* transport = &edit->getTransportControl();
    fake->calls.clear();

    // While this count is above zero the clip's new position must not reach the plug-in. The 250
    // ms of message loop below give a delayed update the time to show itself if the lock were
    // ignored.
    ++transport->reallocationLocks;
    clip.setPosition (1.0, 1.0, 0.0);
    pumpMessageLoop (250);
    // Neither count can be negative, so a sum of zero means that both are zero. "create" matches
    // any creating call, which rules out new objects as well as updates.
    EXPECT_EQ (fake->count ("updatePlaybackRegionProperties") + fake->count ("create"), 0) << fake->calls.joinIntoString (", ");

    --transport->reallocationLocks;
    // Nothing but the release of the lock sets off the held update: the position is not set again,
    // yet the region must take the value given while the lock was on.
    ASSERT_TRUE (pumpUntil ([&] { return fake->count ("updatePlaybackRegionProperties") > 0; }, 1000));
    EXPECT_DOUBLE_EQ (fake->onlyRegion()->properties.startInPlaybackTime, 1.0);
    pumpMessageLoop (250);
    // After another 250 ms the count must still be one, so a held change is sent once and the
    // retrying stops when it has gone through.
    EXPECT_EQ (fake->count ("updatePlaybackRegionProperties"), 1);
}

TEST_F (MelodyneClipTest, TheModelIsUpdatedThreeSecondsAfterTheLastChange)
{
    readyClip();
    fake->calls.clear();
    // The set-up is the last change here. No update may come in the first 2.5 s, and one must come
    // in the 1.5 s after that, so the three-second delay is accepted anywhere between about 2.5
    // and 4 s. These are real waits, and a changed delay needs both numbers changed.
    pumpMessageLoop (2500);
    EXPECT_EQ (fake->count ("notifyModelUpdates"), 0);
    ASSERT_TRUE (pumpUntil ([&] { return fake->count ("notifyModelUpdates") > 0; }, 1500));
}

TEST_F (MelodyneClipTest, ATempoChangeTellsThePlugInTheWholeContextChanged)
{
    readyClip();
    fake->calls.clear();

    auto& ts = edit->getTempoSequence();
    ts.getTempo (0)->set (0, 90.0, 0.0f, false);
    ts.changed();

    // The plug-in hears of the new tempo some time after the change and not within the call, so
    // the loop runs until a line that starts this way appears.
    ASSERT_TRUE (pumpUntil ([&] { return fake->count ("updateMusicalContextContent") > 0; }, 2000));
    const auto& c = fake->calls;
    // This lookup needs the whole line, unlike the count above, so an update logged with another
    // ending gives -1 and stops the test. The index must be at least 1 because the line before it
    // is read next; reading past the end of a StringArray just gives an empty string.
    const int update = c.indexOf ("updateMusicalContextContent all 0");
    ASSERT_GE (update, 1) << c.joinIntoString (", ");
    EXPECT_EQ (c[update - 1], "beginEditing");
    EXPECT_EQ (c[update + 1], "endEditing");
}

TEST_F (MelodyneClipTest, FailingSetUpsAreReportedOnceAndQuietOnesNotAtAll)
{
    CapturingLogger log;

    // Not in the Melodyne mode: no reader.
    juce::NamedValueSet pro;
    pro.set (ModelIds::elastiqueMode, 6);
    auto* plain = addClip (0.0, 1.0, 0.0, pro, sourceFile);
    // A clip in another stretch mode answers false without a reader being made and, as the log
    // check further down shows, without a word about ARA, even though this set-up is not a quiet
    // one.
    EXPECT_FALSE (plain->setUpARA (*edit, false));
    EXPECT_EQ (plain->getMelodyneReader(), nullptr);

    // The plug-in makes no region: the reader is not ready.
    fake->refuseRegion = true;
    auto* clip = addMelodyneClip (2.0, 1.0);
    // A quiet set-up that fails still leaves a reader behind, one that is not valid. Callers
    // therefore have to ask isValid() and cannot take a reader that exists for one that is ready.
    EXPECT_FALSE (clip->setUpARA (*edit, true));
    ASSERT_NE (clip->getMelodyneReader(), nullptr);
    EXPECT_FALSE (clip->getMelodyneReader()->isValid());
    EXPECT_FALSE (clip->setUpARA (*edit, true));
    EXPECT_FALSE (log.contains ("ARA"));

    // Two loud failures follow two quiet ones and the log must hold exactly one line. The quiet
    // attempts do not use up the clip's single report, and the second loud attempt adds nothing.
    EXPECT_FALSE (clip->setUpARA (*edit, false));
    EXPECT_FALSE (clip->setUpARA (*edit, false));
    EXPECT_EQ (log.getLines(), juce::StringArray ("*** ERROR: Failed setting up ARA for audio clip!"));
    // A Melodyne plug-in is known: no bubble about missing ones.
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
}

TEST_F (MelodyneClipTest, ASetUpAskedForWhileAnotherRunsAnswersTrue)
{
    auto* first = addMelodyneClip (0.0, 1.0);
    auto* second = addMelodyneClip (2.0, 1.0);

    int nestedCalls = 0;
    // It starts as false so that a hook that is never called makes the check below fail.
    bool nestedAnswer = false;
    fake->onCreateAudioSource = [&]
    {
        // The hook runs inside the first clip's set-up, at the moment its source is asked for. The
        // counter keeps later sources, such as the second clip's own at the end, from starting
        // another nested set-up.
        if (nestedCalls++ == 0)
            nestedAnswer = second->setUpARA (*edit, false);
    };

    // The first set-up makes the document, whose start sets up every clip quietly, and
    // then the first clip's source: each nested set-up answers at once.
    EXPECT_TRUE (first->setUpARA (*edit, false));
    EXPECT_TRUE (first->getMelodyneReader()->isValid());
    EXPECT_TRUE (nestedAnswer);
    // The nested call answered true but did no work: the second clip has no reader and one source
    // was made in all. A true answer during another set-up therefore does not mean that the clip
    // is ready.
    EXPECT_EQ (second->getMelodyneReader(), nullptr);
    EXPECT_EQ (fake->count ("createAudioSource"), 1);

    // Once the first is done the flag is down again.
    EXPECT_TRUE (second->setUpARA (*edit, false));
    EXPECT_NE (second->getMelodyneReader(), nullptr);
}

TEST_F (MelodyneClipTest, AnalysedNotesBecomePairedMIDIEvents)
{
    auto& clip = readyClip();
    // Each note holds its pitch, volume, start and length. Pitch 200 is outside the MIDI range and
    // is masked to 200 & 127 = 72, a volume of 1.2 is held to velocity 127, 0.5 gives 64 and 0.01
    // gives 1. The note with the invalid pitch is dropped, which leaves three notes and so six
    // events.
    fake->notes = { { 60, 0.5, 1.0, 0.25 }, { 200, 1.2, 0.5, 0.25 }, { ARAContent::invalidPitch, 1.0, 0.0, 1.0 }, { 64, 0.01, 2.0, 0.5 } };

    const auto seq = clip.getMelodyneReader()->getAnalysedMIDISequence();
    ASSERT_EQ (seq.getNumEvents(), 6);

    struct Expected { double time; bool on; int key, velocity; };
    // Events come in time order and not in the order of the notes: the note at 0.5 s is second in
    // the plug-in's list but first here. Each note-off is at start plus length, such as 0.5 + 0.25
    // = 0.75.
    const Expected expected[] = { { 0.5, true, 200 & 127, 127 }, { 0.75, false, 200 & 127, 0 }, { 1.0, true, 60, 64 },
                                  { 1.25, false, 60, 0 }, { 2.0, true, 64, 1 }, { 2.5, false, 64, 0 } };

    for (int i = 0; i < 6; ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        EXPECT_DOUBLE_EQ (m.getTimeStamp(), expected[i].time) << i;
        EXPECT_EQ (m.isNoteOn(), expected[i].on) << i;
        EXPECT_EQ (m.getNoteNumber(), expected[i].key) << i;
        EXPECT_EQ (m.getChannel(), 1) << i;

        if (expected[i].on)
        {
            EXPECT_EQ (m.getVelocity(), expected[i].velocity) << i;
            // Note-ons must already be linked to their note-offs, because the conversion to a MIDI
            // clip makes no note from an unlinked one.
            ASSERT_NE (seq.getEventPointer (i)->noteOffObject, nullptr) << i;
        }
    }

    EXPECT_EQ (fake->count ("createAudioSourceContentReader 10"), 1);
    // The content reader belongs to the plug-in and has to be handed back, so one made must be
    // matched by one destroyed.
    EXPECT_EQ (fake->count ("destroyContentReader"), 1);

    // No notes at all: an empty sequence and no reader.
    fake->notes.clear();
    EXPECT_EQ (clip.getMelodyneReader()->getAnalysedMIDISequence().getNumEvents(), 0);
    // The calls were not cleared in between, so this is still the first request's reader: with no
    // notes, none is opened.
    EXPECT_EQ (fake->count ("createAudioSourceContentReader"), 1);
}

TEST_F (MelodyneClipTest, ConvertingToMIDIMakesAClipOfTheNotesInBeats)
{
    auto& clip = readyClip (4.0, 2.0);
    auto& track = audioTrack();
    // The note starts 1 s into the clip and lasts 0.25 s. The edit's tempo gives two beats a
    // second, so it is stored at beat 2 with a length of 0.5. The beat counts from the clip's
    // start; from the edit's start the note would be at 5 s, which is beat 10.
    fake->notes = { { 60, 0.5, 1.0, 0.25 } };

    clip.convertToMidiClip();

    MidiClip* midi = nullptr;

    // The new MIDI clip goes on the track that holds the Melodyne clip, so it is picked out by
    // type.
    for (auto* c : track.getClips())
        if (auto* m = dynamic_cast<MidiClip*> (c))
            midi = m;

    ASSERT_NE (midi, nullptr);
    EXPECT_DOUBLE_EQ (midi->getStartTime(), 4.0);
    EXPECT_DOUBLE_EQ (midi->getLength(), 2.0);
    EXPECT_EQ (midi->getName(), clip.getName());
    EXPECT_LT (midi->itemID.getItemID(), 67108863);

    auto notes = midi->state.getChildWithName (ModelIds::MIDISEQUENCE);
    ASSERT_EQ (notes.getNumChildren(), 1);
    EXPECT_EQ ((int) notes.getChild (0).getProperty (ModelIds::p), 60);
    EXPECT_EQ ((int) notes.getChild (0).getProperty (ModelIds::v), 64);
    EXPECT_DOUBLE_EQ ((double) notes.getChild (0).getProperty (ModelIds::b), 2.0);
    EXPECT_DOUBLE_EQ ((double) notes.getChild (0).getProperty (ModelIds::l), 0.5);

    // A note-on without its note-off gives no note.
    juce::MidiMessageSequence unpaired;
    unpaired.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 1.0);
    unpaired.updateMatchedPairs();
    EXPECT_EQ (AudioClipBase::createMidiClipState ("x", 0.0, 1.0, unpaired, edit->getTempoSequence())
                   .getChildWithName (ModelIds::MIDISEQUENCE).getNumChildren(), 0);

    // Nothing found: a bubble and no clip.
    fake->notes.clear();
    // The MIDI clip from the first conversion is still on the track, so the number of clips is
    // compared before and after instead of with a fixed count.
    const int clipsBefore = track.getClips().size();
    clip.convertToMidiClip();
    EXPECT_EQ (track.getClips().size(), clipsBefore);
    // The list has to equal this single message, which also shows that the first, successful
    // conversion raised no bubble.
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("No MIDI notes were found by the plugin!"));
}

TEST_F (MelodyneClipTest, TheNodePlaysTheClipThroughItsPlugInWithTheClipsLevels)
{
    auto& clip = readyClip (0.5, 1.0, 0.25);
    mapFile (sourceFile);
    // A balance of 0.5 scales the left side by 1 - 0.5 and the right by 1 + 0.5. The gains add up
    // to 2, so a centred clip plays both sides at their own level.
    clip.setPan (0.5f);

    auto node = clip.getMelodyneReader()->createAudioNode (clip.getLevelPointers());
    ASSERT_NE (node, nullptr);

    AudioNodeProperties props;
    node->getAudioNodeProperties (props);
    EXPECT_TRUE (props.hasAudio);
    EXPECT_EQ (props.numberOfChannels, 2);
    EXPECT_TRUE (node->isReadyToRender());

    const int block = 512;
    const auto out = renderChain (*node, 0.0, (int) (2.0 * clipTestRate), block);

    // Blocks are rendered whole from their start time: check the blocks wholly inside the
    // clip against the file at the same place, with pan 0.5 (left 0.5, right 1.5).
    const int clipStart = (int) (0.5 * clipTestRate), clipEnd = (int) (1.5 * clipTestRate), offset = (int) (0.25 * clipTestRate);
    int checked = 0;

    // The step of 97 shares no factor with the block size of 512, so the samples looked at fall on
    // changing places within the blocks and not on the same few.
    for (int i = 0; i < out.getNumSamples(); i += 97)
    {
        // (i / block + 1) * block is the end of the block that holds sample i: for i = 1000 it is
        // 1024, and the block starts at 512. Blocks that run over the clip's end are in neither
        // group and are left unchecked, as are samples before the clip in the block where it
        // starts.
        const bool inside = i >= clipStart && (i / block + 1) * block <= clipEnd;
        const bool outside = (i / block + 1) * block <= clipStart || (i / block) * block >= clipEnd;

        if (inside)
        {
            // The file position is the distance from the clip's start plus the clip's offset of
            // 0.25 s, so the clip's first sample is the file's sample at 0.25 s.
            EXPECT_NEAR (out.getSample (0, i), 0.5f * generatedSample (0, i - clipStart + offset), 1e-5f) << i;
            EXPECT_NEAR (out.getSample (1, i), 1.5f * generatedSample (1, i - clipStart + offset), 1e-5f) << i;
            ++checked;
        }
        else if (outside)
        {
            EXPECT_EQ (out.getSample (0, i), 0.0f) << i;
        }
    }

    // Without a lower limit the test could pass with no sample inside the clip compared at all.
    EXPECT_GT (checked, 100);

    // Muted: silence.
    clip.setMuted (true);
    const auto muted = renderChain (*node, 0.5, block * 4, block);
    EXPECT_EQ (muted.getMagnitude (0, muted.getNumSamples()), 0.0f);
}

TEST_F (MelodyneClipTest, TheBlockIsFittedToThePlugInsChannelsAndTheLevelsFollowTheClip)
{
    // Past the clip's end the plug-in renders silence: what comes out is its own doing.
    auto& clip = readyClip (0.0, 1.0);
    auto node = clip.getMelodyneReader()->createAudioNode (clip.getLevelPointers());

    struct Case { int bufferChannels, pluginIns, pluginOuts; std::vector<float> in; std::vector<float> seen; };
    const Case cases[] = {
        { 2, 1, 2, { 0.2f, 0.6f },  { 0.4f, 0.6f } },   // stereo into a mono input: the average on the left
        { 1, 2, 2, { 0.3f },        { 0.3f, 0.3f } },   // mono into a stereo input: copied to the right
        { 1, 1, 3, { 0.3f },        { 0.3f, 0.0f, 0.0f } },  // extra outputs start silent
        { 2, 2, 2, { 0.1f, 0.2f },  { 0.1f, 0.2f } },
    };

    // Prepares the node for 64-sample blocks on a play head playing from a time.
    auto prepareToPlayFrom = [&] (PlayHead& playHead, double time)
    {
        AudioNodePrepareInfo info;
        info.sampleRate = clipTestRate;
        info.blockSizeSamples = 64;
        info.playHead = &playHead;
        node->prepareAudioNodeToPlay (info);
        // The contexts below cover stream time from 0, so setting it to 0 and then playing from
        // the given time makes the first sample of the block fall on that time in the edit.
        playHead.setCurrentStreamTime (0.0);
        playHead.play (time, 100.0, false);
    };

    for (auto& c : cases)
    {
        // The channel counts are changed before the node is prepared again, so that each round
        // prepares for the plug-in it is about to feed.
        fake->inputChannels = c.pluginIns;
        fake->outputChannels = c.pluginOuts;

        PlayHead playHead;
        prepareToPlayFrom (playHead, 5.0);

        juce::AudioBuffer<float> block (c.bufferChannels, 64);

        for (int ch = 0; ch < c.bufferChannels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), c.in[(size_t) ch], 64);

        AudioRenderContext rc { playHead, { 0.0, 64.0 / clipTestRate }, &block, 0, 64, nullptr, 0.0,
                                (int) AudioRenderContext::contiguous, true };
        // The block's content on entry is the plug-in's input, and the fake keeps a copy of what
        // it was given in lastInput.
        node->renderOver (rc);

        const auto label = juce::String (c.bufferChannels) + " into " + juce::String (c.pluginIns) + "/" + juce::String (c.pluginOuts);
        // The plug-in's block needs the larger of its input and output counts: 1 in and 3 out
        // gives three channels. In the first case the left holds (0.2 + 0.6) / 2 = 0.4 while the
        // right keeps its 0.6. The count is asserted because the loop below reads those channels.
        ASSERT_EQ (fake->lastInput.getNumChannels(), (int) c.seen.size()) << label;

        for (size_t ch = 0; ch < c.seen.size(); ++ch)
            EXPECT_FLOAT_EQ (fake->lastInput.getSample ((int) ch, 10), c.seen[ch]) << label << " channel " << ch;
    }

    // The levels: inside the clip the fake plays the file; gains follow pan and mute.
    mapFile (sourceFile);
    fake->inputChannels = fake->outputChannels = 2;

    struct Level { float gainDb, pan; bool muted, dragging; float left, right; };
    // Left is 1 - pan and right is 1 + pan, so -0.5 gives 1.5 and 0.5, and 1 gives 0 and 2.
    // Dragging lowers both sides to 0.4, and mute silences both whatever the balance.
    const Level levels[] = { { 0.0f, 0.0f, false, false, 1.0f, 1.0f },
                             { 0.0f, -0.5f, false, false, 1.5f, 0.5f },
                             { 0.0f, 0.0f, false, true, 0.4f, 0.4f },
                             { 0.0f, 1.0f, false, false, 0.0f, 2.0f },
                             { 0.0f, 0.0f, true, false, 0.0f, 0.0f } };

    for (auto& l : levels)
    {
        // The node made at the top is kept for every round, so each setting has to reach it
        // through the clip's level pointers.
        clip.setGainDb (l.gainDb);
        clip.setPan (l.pan);
        clip.setMuted (l.muted);

        PlayHead playHead;
        prepareToPlayFrom (playHead, 0.5);
        playHead.userDragging = l.dragging;

        juce::AudioBuffer<float> block (2, 64);
        AudioRenderContext rc { playHead, { 0.0, 64.0 / clipTestRate }, &block, 0, 64, nullptr, 0.0,
                                (int) AudioRenderContext::contiguous, true };
        node->renderOver (rc);

        // The clip starts at 0 with no offset and playback starts at 0.5 s, so sample 10 of the
        // block is the file's sample at 0.5 s plus 10.
        const int frame = (int) (0.5 * clipTestRate) + 10;
        EXPECT_NEAR (block.getSample (0, 10), l.left * generatedSample (0, frame), 1e-5f) << l.pan << " " << l.muted;
        EXPECT_NEAR (block.getSample (1, 10), l.right * generatedSample (1, frame), 1e-5f) << l.pan << " " << l.muted;
    }
}

TEST_F (MelodyneClipTest, TheNodeWaitsWhileThePlugInAnalyses)
{
    auto& clip = readyClip();
    auto node = clip.getMelodyneReader()->createAudioNode (clip.getLevelPointers());
    fake->analysisIncomplete = true;
    // The node may notice a change in the plug-in's analysis a little late, so both directions are
    // given up to a second of message loop.
    ASSERT_TRUE (pumpUntil ([&] { return ! node->isReadyToRender(); }, 1000));
    fake->analysisIncomplete = false;
    ASSERT_TRUE (pumpUntil ([&] { return node->isReadyToRender(); }, 1000));
}

TEST_F (MelodyneClipTest, TheTrackPlaysMelodyneClipsThroughTheirReaders)
{
    auto& clip = readyClip (0.0, 2.0);
    mapFile (sourceFile);
    // Only through the track: the clip's own chain gives nothing.
    EXPECT_EQ (clip.createAudioNode(), nullptr);
    // Setting up a clip that is already set up has to succeed as well.
    ASSERT_TRUE (clip.setUpARA (*edit, false));

    AudioNodeBuildParams params;
    std::unique_ptr<AudioNode> node (audioTrack().createAudioNode (params));
    ASSERT_NE (node, nullptr);
    const auto out = renderChain (*node, 0.0, 4096, 512);
    // The first block is left out and the other 3584 samples must contain sound. The exact samples
    // are compared elsewhere; here it matters that the track includes the clip.
    EXPECT_GT (out.getMagnitude (0, 512, 3584), 0.01f);
    // The node goes first, so that nothing is left playing through the reader when the clip lets
    // it go.
    node.reset();

    // Out of the Melodyne mode the clip lets its reader and ARA objects go.
    clip.setTimeStretchMode (6);
    // The reader is looked for after the clip has been asked for a node in its new mode, and by
    // then the plug-in's source and region must be gone too.
    clip.createAudioNode();
    EXPECT_EQ (clip.getMelodyneReader(), nullptr);
    EXPECT_TRUE (fake->sources.empty());
    EXPECT_TRUE (fake->regions.empty());
}

TEST_F (MelodyneClipTest, ThePlugInWindowOpensAtOnceAndClosesWithThePlayer)
{
    // The window creator is shared by the whole process, so the old one is kept and put back at
    // the end. A failed ASSERT would return before that line, which is why EXPECT is the form to
    // use in this test.
    auto previous = VSTPlugin::WindowState::windowCreator;
    VSTPlugin::WindowState::windowCreator = [] (VSTPlugin&) { return std::make_unique<juce::Component>(); };

    auto& clip = readyClip();
    auto* reader = clip.getMelodyneReader();
    auto& window = reader->player->binding->plugin->windowState;
    // The window counts as closed by the user, which must not stop an explicit request to show it;
    // showing it clears that mark again.
    window.closedByUser();

    reader->showPluginWindow();
    EXPECT_NE (window.getWindow(), nullptr);
    EXPECT_FALSE (window.wasClosedByUser());

    // Releasing the reader drops the binding and its hold on the plug-in. This extra reference
    // keeps the plug-in alive so that its window state can still be read afterwards.
    juce::ReferenceCountedObjectPtr<VSTPlugin> plugin (reader->player->binding->plugin);
    clip.releaseMelodyneReader();
    EXPECT_EQ (plugin->windowState.getWindow(), nullptr);

    VSTPlugin::WindowState::windowCreator = previous;
}

//==============================================================================
TEST_F (MelodyneClipTest, WithoutMelodyneAnEditFromElsewhereLoadsReportsOnceAndSavesItsPartsBackUnchanged)
{
    // The platform's own layer: no instance reaches ARA, and no Melodyne is known.
    ARAApi::setEntryPointFinder ({});
    FilterManager::getInstance()->knownPluginList.clear();

    const auto other = writeGeneratedFile (temp.folder.getChildFile ("other.wav"), 2, (int) clipTestRate);
    auto* melodyne = addMelodyneClip (0.0, 1.0);
    addClip (0.0, 1.0, 0.0, {}, other);
    ASSERT_NE (melodyne, nullptr);
    const juce::String archive ("3.FooBar");
    // No document can be made in this test, so the text is not given to a plug-in. It just has to
    // survive loading and saving unchanged.
    edit->state.getChildWithName (ModelIds::ARADOCUMENT).setProperty (ModelIds::data, archive, nullptr);
    const auto file = temp.folder.getChildFile ("elsewhere.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));
    edit.reset();

    CapturingLogger log;
    // The logger is in place before the edit loads. Loading tries to make a document for the
    // Melodyne clip and leaves a holder with none inside, and that failure must not be logged yet.
    edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    EXPECT_EQ (edit->getARADocumentHolder()->getDocumentIfCreated(), nullptr);
    EXPECT_NE (edit->getARADocumentHolder()->getPimplIfCreated(), nullptr);
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");

    // The clips find their files as the project would give them.
    auto clips = audioTrack().getClips();
    ASSERT_EQ (clips.size(), 2);

    for (auto* c : clips)
        if (auto* w = dynamic_cast<WaveAudioClip*> (c))
            w->setSourceItemFile (w->elastiqueMode.get() == AudioClipBase::modeMelodyne ? sourceFile : other);

    // The track plays the plain clip; the Melodyne clip is silent and says why once.
    mapFile (other);
    // The graph is built three times because each build comes across the failing clip again, and
    // the counts below must still be one.
    for (int build = 0; build < 3; ++build)
    {
        AudioNodeBuildParams params;
        std::unique_ptr<AudioNode> node (audioTrack().createAudioNode (params));
        ASSERT_NE (node, nullptr);
        const auto out = renderChain (*node, 0.0, 2048, 512);
        // Both clips cover the first second and both files hold generated audio, so a Melodyne
        // clip that was heard would be added on top and the sum would not match the plain sample.
        EXPECT_NEAR (out.getSample (0, 1000), generatedSample (0, 1000), 1e-5f);
    }

    auto countOf = [&] (const juce::String& line)
    {
        int n = 0;

        for (auto& l : log.getLines())
            if (l == line)
                ++n;

        return n;
    };

    EXPECT_EQ (countOf ("*** ERROR: Failed setting up ARA for audio clip!"), 1);
    EXPECT_EQ (countOf ("*** ERROR: No ARA-compatible plugins were found!"), 1);
    ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].startsWith ("This audio clip is setup with Melodyne's time-stretching"));
    EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains ("\n\nIf you know you have ARA-compatible plugins installed"));

    // Saved back: the document's archive and the clip's mode as they came.
    const auto again = temp.folder.getChildFile ("again.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (again));
    auto before = juce::parseXML (file), after = juce::parseXML (again);
    EXPECT_EQ (after->getChildByName ("ARADOCUMENT")->getStringAttribute ("data"), archive);
    // The false makes the order of attributes count too, so the element has to come back exactly
    // as it was.
    EXPECT_TRUE (before->getChildByName ("ARADOCUMENT")->isEquivalentTo (after->getChildByName ("ARADOCUMENT"), false));

    // This finds the first clip of the first track that has one, which is the Melodyne clip
    // because it was added first. The return type is written out since the two returns, a pointer
    // and nullptr, would not deduce to one type.
    auto clipOf = [] (juce::XmlElement& root) -> juce::XmlElement*
    {
        for (auto* track : root.getChildWithTagNameIterator ("TRACK"))
            if (auto* c = track->getChildByName ("CLIP"))
                return c;

        return nullptr;
    };

    ASSERT_NE (clipOf (*after), nullptr);
    EXPECT_EQ (clipOf (*after)->getIntAttribute ("elastiqueMode"), 5);
    // The clip's own settings as stored (its loop information follows the file it finds).
    auto* a = clipOf (*before);
    auto* b = clipOf (*after);
    // With equal counts, finding each old attribute with its old value in the new element also
    // proves that none was added.
    ASSERT_EQ (a->getNumAttributes(), b->getNumAttributes());

    for (int i = 0; i < a->getNumAttributes(); ++i)
        EXPECT_EQ (a->getAttributeValue (i), b->getStringAttribute (a->getAttributeName (i))) << a->getAttributeName (i);
}

TEST_F (MelodyneClipTest, AnEditWithAMelodyneClipAnywhereMakesItsARADocumentHolderAsItLoads)
{
    ARAApi::setEntryPointFinder ({});
    FilterManager::getInstance()->knownPluginList.clear();
    edit.reset();

    const auto loadEdit = [this] (const juce::String& text)
    {
        const auto file = temp.folder.getChildFile ("loaded.quorvelleedit");
        file.replaceWithText (text);
        return std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    };

    const juce::String melodyne ("<CLIP type=\"wave\" start=\"2\" length=\"1\" elastiqueMode=\""
                                 + juce::String (AudioClipBase::modeMelodyne) + "\"/>");
    const juce::String plain ("<CLIP type=\"wave\" start=\"0\" length=\"1\"/>");
    const juce::String midi ("<CLIP type=\"midi\" start=\"0\" length=\"1\"/>");

    struct Case { const char* description; juce::String tracks; bool expectDocument; };

    // One clip in the Melodyne mode is enough, wherever it sits: behind other clips, on a later
    // track or inside a folder. Wave clips without the mode and MIDI clips do not count.
    const Case cases[] =
    {
        { "no Melodyne clip",              "<TRACK>" + plain + midi + "</TRACK><TRACK>" + plain + "</TRACK>", false },
        { "the only clip",                 "<TRACK>" + melodyne + "</TRACK>", true },
        { "after other clips",             "<TRACK>" + midi + plain + melodyne + "</TRACK>", true },
        { "on the last of several tracks", "<TRACK>" + plain + "</TRACK><TRACK/><TRACK>" + plain + melodyne + "</TRACK>", true },
        { "on a track inside a folder",    "<TRACK>" + plain + "</TRACK><FOLDERTRACK><TRACK>" + melodyne + "</TRACK></FOLDERTRACK>", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto loaded = loadEdit ("<EDIT>" + c.tracks + "</EDIT>");
        ASSERT_NE (loaded->getARADocumentHolder(), nullptr);
        // No plug-in is known here, so a finished document cannot be expected. What shows that
        // loading noticed the clip is that the holder's inner object exists.
        EXPECT_EQ (loaded->getARADocumentHolder()->getPimplIfCreated() != nullptr, c.expectDocument);
    }
}
