// What an audio track's routing and plug-ins say about it: where its output goes by name,
// which tracks feed it, its aux sends, ghost tracks, note names and the warning that its
// clips may not be heard; and the link groups of clips that the edit keeps.
#include "../../../support/quorvelle_EditFromTextTest.h"
#include "../../quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditTreeWatcher.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    /** An instrument that names the programs of its own: "Patch " and the program's
        index counted over the banks, when it is set to answer.
    */
    class NamingInstrumentFilter  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit NamingInstrumentFilter (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Namer") {}

        static const char* getTypeName()                { return "programNamingTest"; }
        juce::String getPluginType() override           { return getTypeName(); }

        // Returning false leaves `name` alone and tells the caller to look further along the
        // chain; returning true ends the search with this name.
        bool getMidiProgramName (int program, int bank, juce::String& name) override
        {
            if (! answers)
                return false;

            // Counts over banks of 128 programs, so the text shows that both arguments arrived:
            // program 5 in bank 2 gives 5 + 2 * 128 = 261.
            name = "Patch " + juce::String (program + bank * 128);
            return true;
        }

        // Lets a test silence the instrument while it stays in its chain.
        bool answers = true;
    };

    QV_REGISTER_BUILT_IN_FILTER_TYPE (NamingInstrumentFilter, NamingInstrumentFilter::getTypeName())

    // A feeds B; C keeps a device name of its own; B holds a MIDI clip, C a wave clip.
    const char* routedEdit = R"(<EDIT>
        <TRACK mediaId="0/a" name="A"/>
        <TRACK mediaId="0/b" name="B">
          <CLIP type="midi" name="m" start="0" length="2" offset="0"/>
        </TRACK>
        <TRACK mediaId="0/c" name="C">
          <CLIP type="wave" name="w" start="0" length="2" offset="0"/>
        </TRACK>
      </EDIT>)";

    // The tracks are held in the order of the edit's text, so indices 0, 1 and 2 are A, B and C in
    // the tests below.
    class AudioTrackOutputQueriesTest  : public quorvelle_test::EditFromTextTest
    {
    protected:
        void SetUp() override
        {
            EditFromTextTest::SetUp();
            edit = loadEdit (routedEdit);
            tracks = edit->getTracksOfType<AudioTrack>();
            // The next lines and the tests index the array without checking, so a wrong count has
            // to stop here.
            ASSERT_EQ (tracks.size(), 3);
            tracks[0]->getOutput().setOutputToTrack (tracks[1]);
            tracks[2]->getOutput().setOutputFromName ("Studio Out");
        }

        void TearDown() override
        {
            // These are plain pointers to tracks that the edit owns, so they are dropped before
            // the edit is destroyed, which in turn happens before the base class is torn down.
            tracks.clear();
            edit.reset();
            EditFromTextTest::TearDown();
        }

        std::unique_ptr<Edit> edit;
        juce::Array<AudioTrack*> tracks;
    };
}

TEST_F (AudioTrackOutputQueriesTest, AnOutputIsFoundByTheNameOfItsTrackOrDevice)
{
    auto& toTrack = tracks[0]->getOutput();
    // The track names are built from the translated word, so the cases hold in whatever language
    // is set.
    const auto trackWord = TRANS("Track");

    struct Case { juce::String name; bool expected; };
    // A plays into B, the second track. It is found by word and number, with or without the name
    // in brackets, and in either case of letters. The number or the word by itself is not enough.
    const Case cases[] = {
        { trackWord + " 2",              true  },
        { trackWord + " 2 (B)",          true  },
        { trackWord.toLowerCase() + " 2", true  },
        { trackWord + " 3",              false },
        { "2",                           false },
        { trackWord + " ",               false },
    };

    for (auto& c : cases)
        EXPECT_EQ (toTrack.outputsToDevice (c.name, false), c.expected) << c.name;

    auto& toDevice = tracks[2]->getOutput();
    // A device output is compared by the stored name, again ignoring case; no such device has to
    // be present.
    EXPECT_TRUE (toDevice.outputsToDevice ("studio out", false));
    EXPECT_FALSE (toDevice.outputsToDevice ("Other Out", true));
    EXPECT_FALSE (toDevice.outputsToDevice (trackWord + " 2", false));
}

TEST_F (AudioTrackOutputQueriesTest, OnlyTracksWhoseOutputLeadsInAreFeedingIn)
{
    EXPECT_FALSE (tracks[0]->hasAnyTracksFeedingIn());
    EXPECT_TRUE (tracks[1]->hasAnyTracksFeedingIn());
    EXPECT_FALSE (tracks[2]->hasAnyTracksFeedingIn());
}

TEST_F (AudioTrackOutputQueriesTest, AuxSendsAreFoundByTheirBus)
{
    auto* list = tracks[0]->getFilterList();
    auto second = list->insertFilter (AuxSendFilter::create (3), -1);
    auto third = list->insertFilter (AuxSendFilter::create (5), -1);
    ASSERT_TRUE (second != nullptr && third != nullptr);

    EXPECT_EQ (tracks[0]->getAuxSendFilter (5), third.get());
    EXPECT_EQ (tracks[0]->getAuxSendFilter (3), second.get());
    // Bus -1 accepts a send on whichever bus. Of the two, the one for bus 3 is found, which was
    // inserted first.
    EXPECT_EQ (tracks[0]->getAuxSendFilter (-1), second.get());
    EXPECT_EQ (tracks[0]->getAuxSendFilter (4), nullptr);
    EXPECT_EQ (tracks[1]->getAuxSendFilter (-1), nullptr);
}

TEST_F (AudioTrackOutputQueriesTest, TheGhostListFollowsTheStoredIds)
{
    EXPECT_TRUE (tracks[0]->ghostTrackList.isEmpty());
    tracks[0]->setGhostedTrack (tracks[2], true);
    tracks[0]->setGhostedTrack (tracks[1], true);
    // The list keeps the order in which the tracks were ghosted, C before B, and not their order
    // in the edit.
    ASSERT_EQ (tracks[0]->ghostTrackList.size(), 2);
    EXPECT_EQ (tracks[0]->ghostTrackList[0].get(), tracks[2]);
    EXPECT_EQ (tracks[0]->ghostTrackList[1].get(), tracks[1]);

    // Ids of tracks that do not exist are left out.
    tracks[0]->ghostTracks = tracks[1]->itemID.toString() + ";0/99";
    // The stored text held two IDs separated by a semicolon; the list is built from it again, and
    // only B's leads to a track.
    ASSERT_EQ (tracks[0]->ghostTrackList.size(), 1);
    EXPECT_EQ (tracks[0]->ghostTrackList[0].get(), tracks[1]);

    tracks[0]->setGhostedTrack (tracks[1], false);
    EXPECT_TRUE (tracks[0]->ghostTrackList.isEmpty());
}

TEST_F (AudioTrackOutputQueriesTest, NotesAreNamedAsPercussionOnChannelTenAndWithTheirOctaveElsewhere)
{
    auto& t = *tracks[2];
    // The percussion names on channel 10 do not reach over all notes: 34 has none and gives an
    // empty string, with no fall back to a name with an octave.
    EXPECT_EQ (t.getNameForMidiNoteNumber (36, 10), "Bass Drum 1");
    EXPECT_EQ (t.getNameForMidiNoteNumber (81, 10), "Open Triangle");
    EXPECT_EQ (t.getNameForMidiNoteNumber (34, 10), "");
    // The sum comes to the octave set for middle C, as 60 / 12 is 5 and the 5 is subtracted again.
    // Note 61 lies in the same octave.
    EXPECT_EQ (t.getNameForMidiNoteNumber (60, 1), "C" + juce::String (5 + getMiddleCOctave() - 5));
    EXPECT_EQ (t.getNameForMidiNoteNumber (61, 2), "C#" + juce::String (5 + getMiddleCOctave() - 5));
    EXPECT_EQ (t.getNameForMidiNoteNumber (128, 1), "");
    EXPECT_EQ (t.getNameForMidiNoteNumber (-1, 1), "");
    EXPECT_FALSE (t.areMidiPatchesZeroBased());
}

TEST_F (AudioTrackOutputQueriesTest, ProgramsAreNamedByThePluginsOfTheChainBeforeTheNameSets)
{
    // A feeds B; C plays to a device of its own. B's clip shows its program change with
    // the name its track finds.
    auto* clip = dynamic_cast<MidiClip*> (tracks[1]->getClips().getFirst());
    ASSERT_NE (clip, nullptr);
    // The program is stored multiplied by 128, so this is program 5, and the 2 after it is the
    // bank. The description counts programs from one, which is why it shows 6 further down.
    clip->getSequence().addControllerEvent (MidiControllerEvent::programChangeType, 5 * 128, 2, 0.0, nullptr);
    auto* event = clip->getSequence().getControllerEvents().getFirst();
    ASSERT_NE (event, nullptr);

    const auto gmName = TRANS (juce::MidiMessage::getGMInstrumentName (5));
    // No instrument is in any chain yet, so the name comes from the General MIDI set.
    EXPECT_TRUE (event->getLevelDescription (clip).endsWith (" - " + gmName));

    auto* onB = quorvelle_test::insertTestFilter<NamingInstrumentFilter> (*tracks[1]->getFilterList());
    ASSERT_NE (onB, nullptr);
    EXPECT_TRUE (event->getLevelDescription (clip).endsWith ("6 - Patch 261"));
    EXPECT_EQ (tracks[0]->getNameForProgramNumber (5, 2), "Patch 261");    // through the track it feeds
    // C does not play through B, so the instrument there cannot answer for it.
    EXPECT_EQ (tracks[2]->getNameForProgramNumber (5, 2), gmName);

    // The edit's master plug-ins answer for every track whose chain has none that does.
    auto* onMaster = quorvelle_test::insertTestFilter<NamingInstrumentFilter> (*edit->getMasterFilterList());
    ASSERT_NE (onMaster, nullptr);
    EXPECT_EQ (tracks[2]->getNameForProgramNumber (1, 0), "Patch 1");

    // Both have to be silenced: with B's alone turned off, the master's would still answer with
    // Patch 261.
    onB->answers = false;
    onMaster->answers = false;
    EXPECT_TRUE (event->getLevelDescription (clip).endsWith (" - " + gmName));
}

TEST_F (AudioTrackOutputQueriesTest, ClipsThatReachNoDeviceAreWarnedAbout)
{
    // No device manager runs here: no output reaches a device.
    EXPECT_EQ (tracks[0]->getClipsInaudibleWarning(), "");
    EXPECT_TRUE (tracks[1]->getClipsInaudibleWarning().startsWith ("This track contains MIDI-generating clips"));
    EXPECT_TRUE (tracks[2]->getClipsInaudibleWarning().startsWith ("This track contains wave clips which may be inaudible as it doesn't output to an audio device."));
    EXPECT_FALSE (tracks[1]->outputsToMidiDeviceOrSynth());
    EXPECT_FALSE (tracks[2]->getOutput().outputsToAudioDevice());
}

TEST_F (AudioTrackOutputQueriesTest, LinkGroupsFollowTheClipsLinkIds)
{
    auto* midi = tracks[1]->getClips().getFirst();
    auto* wave = tracks[2]->getClips().getFirst();
    ASSERT_TRUE (midi != nullptr && wave != nullptr);

    const ProjectItemID link (0, 0x77);
    // An ID that no clip carries gives an empty array.
    EXPECT_TRUE (edit->getTreeWatcher()->getClipsInLinkGroup (link).isEmpty());

    midi->linkId = link;
    wave->linkId = link;
    EXPECT_EQ (edit->getTreeWatcher()->getClipsInLinkGroup (link), juce::Array<Clip*> ({ midi, wave }));

    // Changing the ID takes the clip out of its old group at once, without a call to refresh
    // anything.
    wave->linkId = ProjectItemID (0, 0x78);
    EXPECT_EQ (edit->getTreeWatcher()->getClipsInLinkGroup (link), juce::Array<Clip*> ({ midi }));

    // A removed track takes its clips out of the groups.
    wave->linkId = link;
    // Makes sure the wave clip is back in the group, since otherwise the check after the deletion
    // would pass without proving anything.
    ASSERT_EQ (edit->getTreeWatcher()->getClipsInLinkGroup (link).size(), 2);
    // From here on neither tracks[2] nor `wave` is used, as the deletion takes the track and its
    // clip out of the edit.
    edit->deleteTrack (tracks[2]);
    EXPECT_EQ (edit->getTreeWatcher()->getClipsInLinkGroup (link), juce::Array<Clip*> ({ midi }));
}
