// The inputs of deleted tracks across undo and redo: undoing a deletion gives each input
// that fed the tracks its track, slot and armed state again, in the edit's stored
// assignments too, and redoing takes them away once more.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Three audio tracks over two fake audio inputs and one fake MIDI input, none of
        them on a track at first.
    */
    struct DeletedTrackInputsTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            ports.inputs = { "Keys" };
            startDevices (false);
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (3);

            for (auto* d : manager->midiInputs)
                d->setEnabled (true);

            ASSERT_EQ (manager->waveInputs.size(), 2);
            ASSERT_EQ (manager->midiInputs.size(), 1);
            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);

            for (auto* list : { &context().waveInputs, &context().midiInputs })
                for (auto* i : *list)
                    i->removeFromTracks();

            edit->getUndoManager().clearUndoHistory();
        }

        EditPlaybackContext& context()          { return *transport().playbackContext; }
        AudioTrack* trackWithID (ProjectItemID id)  { return dynamic_cast<AudioTrack*> (edit->findTrackForID (id)); }
        AudioTrack& track (int i)               { return *edit->getTracksOfType<AudioTrack>()[i]; }

        /** The instance of the playback context there is now: a deletion may make it again. */
        InputDeviceInstance* instanceOf (InputDevice& d)
        {
            auto* c = transport().playbackContext.get();
            return c != nullptr ? c->getInputFor (d) : nullptr;
        }

        /** The stored entry of the input, invalid when there is none. */
        juce::ValueTree storedEntryOf (InputDevice& d)
        {
            return getInputDevicesState (*edit).getChildWithProperty (ModelIds::name, d.getName());
        }

        void feedArmed (InputDevice& d, AudioTrack& t, int slot, bool armed)
        {
            auto* i = instanceOf (d);
            ASSERT_NE (i, nullptr);
            i->setTargetTrack (&t, slot);
            i->setRecordingEnabled (armed, true);
            ASSERT_EQ (i->getTargetTrack(), &t);
        }

        /** Whether the input feeds the slot of the track with that id, armed as given, in
            the context and in the track's stored slot name.
        */
        void expectFeeds (InputDevice& d, ProjectItemID trackID, int slot, bool armed)
        {
            auto* t = trackWithID (trackID);
            ASSERT_NE (t, nullptr) << "the track is not back";
            auto* i = instanceOf (d);
            ASSERT_NE (i, nullptr);
            EXPECT_EQ (i->getTargetTrack(), t) << d.getName();
            EXPECT_EQ (i->getTargetIndex(), slot) << d.getName();
            EXPECT_EQ (i->recordingEnabled, armed) << d.getName();
            EXPECT_EQ (t->state.getProperty (AudioTrack::getInputDeviceIdentifier (slot)).toString(), d.getName());
        }

        void undo()   { edit->undoOrRedo (true); }
        void redo()   { edit->undoOrRedo (false); }
    };
}

TEST_F (DeletedTrackInputsTest, UndoGivesTheDeletedTrackItsInputsAndArmingAndRedoTakesThemAgain)
{
    struct Case
    {
        const char* what;
        std::function<InputDevice&()> device;
        int slot;
        bool armed;
        bool ownInputRecorded;   // another track records the deleted track's own input
    };

    const Case cases[] =
    {
        { "an audio input, armed",                     [this]() -> InputDevice& { return *manager->waveInputs[1]; }, 0, true,  false },
        { "a MIDI input in the second slot",           [this]() -> InputDevice& { return *manager->midiInputs[0]; }, 1, false, false },
        { "a MIDI input, armed, in the second slot",   [this]() -> InputDevice& { return *manager->midiInputs[0]; }, 1, true,  false },
        { "an audio input, the track recorded",        [this]() -> InputDevice& { return *manager->waveInputs[1]; }, 0, true,  true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& device = c.device();
        auto& deleted = track (1);
        const auto id = deleted.itemID;
        deleted.setMaxInputs (2);

        // Another input on a track that stays, which nothing here may move.
        auto& kept = *manager->waveInputs[0];
        feedArmed (kept, track (0), 0, false);
        feedArmed (device, deleted, c.slot, c.armed);

        if (c.ownInputRecorded)
        {
            context().addWaveInputDeviceInstance (deleted.getWaveInputDevice());
            feedArmed (deleted.getWaveInputDevice(), track (2), 0, false);
        }

        edit->getUndoManager().beginNewTransaction();
        edit->deleteTrack (&deleted);
        EXPECT_EQ (transport().playbackContext == nullptr, c.ownInputRecorded);

        // What the track panel's deletion does next, which makes a released context again.
        transport().ensureContextAllocated (false);

        // The track is gone and its input feeds nothing; the other input stays.
        const auto expectGoneWithItsInput = [&]
        {
            EXPECT_EQ (trackWithID (id), nullptr);
            ASSERT_NE (instanceOf (device), nullptr);
            EXPECT_EQ (instanceOf (device)->getTargetTrack(), nullptr);
            expectFeeds (kept, track (0).itemID, 0, false);
        };

        expectGoneWithItsInput();

        undo();
        expectFeeds (device, id, c.slot, c.armed);
        expectFeeds (kept, track (0).itemID, 0, false);

        auto entry = storedEntryOf (device);
        ASSERT_TRUE (entry.isValid());
        EXPECT_EQ (entry[ModelIds::targetTrack].toString(), id.toString());
        EXPECT_EQ ((int) entry[ModelIds::targetIndex], c.slot);
        EXPECT_EQ ((bool) entry[ModelIds::armed], c.armed);

        redo();
        expectGoneWithItsInput();

        undo();
        expectFeeds (device, id, c.slot, c.armed);

        // Everything off the tracks again for the next case.
        for (auto* list : { &context().waveInputs, &context().midiInputs })
            for (auto* i : *list)
            {
                i->setRecordingEnabled (false, false);
                i->removeFromTracks();
            }

        edit->getUndoManager().clearUndoHistory();
    }
}

TEST_F (DeletedTrackInputsTest, UndoingAFoldersDeletionGivesEveryTrackInsideItsInputs)
{
    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, track (2).itemID), nullptr, false);
    ASSERT_NE (folder, nullptr);
    const auto first = track (1).itemID, second = track (2).itemID;
    edit->moveTrack (&track (2), TrackPlacement (folder->itemID, {}));
    edit->moveTrack (trackWithID (first), TrackPlacement (folder->itemID, {}));
    ASSERT_EQ (folder->findAllAudioSubTracks (true).size(), 2);

    auto& wave = *manager->waveInputs[1];
    auto& midi = *manager->midiInputs[0];
    feedArmed (wave, *trackWithID (first), 0, true);
    feedArmed (midi, *trackWithID (second), 0, false);

    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (folder);
    EXPECT_EQ (instanceOf (wave)->getTargetTrack(), nullptr);
    EXPECT_EQ (instanceOf (midi)->getTargetTrack(), nullptr);

    undo();
    expectFeeds (wave, first, 0, true);
    expectFeeds (midi, second, 0, false);
}

TEST_F (DeletedTrackInputsTest, WithoutTheUndoOtherChangesStayAndAnUndoneDeletionOfABareTrackChangesNoInput)
{
    auto& wave = *manager->waveInputs[1];
    feedArmed (wave, track (0), 0, true);
    const auto stored = getInputDevicesState (*edit).createCopy();

    // A track without inputs: its deletion and undo leave every input as it was.
    const auto id = track (2).itemID;
    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (&track (2));
    expectFeeds (wave, track (0).itemID, 0, true);

    undo();
    ASSERT_NE (trackWithID (id), nullptr);
    expectFeeds (wave, track (0).itemID, 0, true);
    EXPECT_TRUE (getInputDevicesState (*edit).isEquivalentTo (stored));
}
