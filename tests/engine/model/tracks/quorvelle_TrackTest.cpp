/*
 * Checks how tracks are made from an edit's tree, and how they are ordered, named, routed, muted,
 * moved and undone. Many tests write a short XML edit to a temporary file, load it, and find the
 * tracks again by the ids in that text. The edit's tree is the shared state: a test changes it
 * directly or through a track, then reads back the tree, the track objects or both. Lists are
 * often joined into one string, so that a comparison covers order as well as content. Re-sorting
 * and change notifications happen on later message-loop turns, so tests that depend on them pump
 * the loop before they look.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // The temporary folder is a member and the edits are locals of the tests, so the folder
    // outlives the edits loaded from it.
    class TrackTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        // Goes through a real file, so the tests cover the loading code too. A second call in the
        // same test overwrites the file of the first. The id matters to tests that look at the
        // project part of new track ids.
        std::unique_ptr<Edit> loadEdit (const juce::String& xmlText, ProjectItemID id = {})
        {
            auto file = temp.folder.getChildFile ("Tracks.quorvelleedit");
            file.replaceWithText (xmlText);
            return std::make_unique<Edit> (id, 0, nullptr, 10, file);
        }

        // Unnamed tracks add an empty string, so in the joined text they show as nothing between
        // two commas, and positions still match the track list.
        static juce::StringArray names (const juce::Array<Track*>& tracks)
        {
            juce::StringArray result;

            for (auto* t : tracks)
                result.add (t->getName());

            return result;
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    // Ids are written in hexadecimal: "0/a" is ProjectItemID (0, 0xa) and "0/10" is item 16. The
    // fixed tracks stand last on purpose for the checks on sorting, and the one clip ends at 4 + 2
    // = 6, which is the length expected of the edit.
    const char* folderEdit = R"(<EDIT>
        <FOLDERTRACK mediaId="0/a" name="F">
          <TRACK mediaId="0/b" name="A"/>
          <TRACK mediaId="0/c" name="B"><CLIP mediaId="0/99" start="4" length="2"/></TRACK>
        </FOLDERTRACK>
        <TRACK mediaId="0/d" name="C"/>
        <AUTOMATIONTRACK mediaId="0/e"/>
        <MARKERTRACK mediaId="0/f" trackType="2"/>
        <MARKERTRACK mediaId="0/10" trackType="5"/>
        <TEMPOTRACK mediaId="0/11"/>
      </EDIT>)";
}

TEST_F (TrackTest, EveryKindIsMadeAndWalkedDepthFirst)
{
    auto edit = loadEdit (folderEdit);

    // Nine tracks: the tempo track, three marker tracks, the folder with its two children right
    // behind it, C, and the automation track. Two of them have no name and show as empty entries,
    // one before F and one after C.
    EXPECT_EQ (names (edit->getAllTracks (true)).joinIntoString (","),
               "Tempo,Marker - B&B, - TC,,F,A,B,C,");
    // The nine of the full walk without A and B, which are inside the folder.
    EXPECT_EQ (edit->getAllTracks (false).size(), 7);

    auto* folder = dynamic_cast<FolderTrack*> (edit->findTrackForID (ProjectItemID (0, 0xa)));
    ASSERT_NE (folder, nullptr);
    ASSERT_NE (folder->getSubTrackList(), nullptr);
    EXPECT_EQ (folder->getSubTrackList()->size(), 2);

    auto* b = edit->findTrackForID (ProjectItemID (0, 0xc));
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getParentTrack(), folder);
    EXPECT_EQ (b->getParentFolderTrack(), folder);
    // The index counts nested tracks as well, from 0: four fixed tracks, then F at 4, A at 5 and B
    // at 6.
    EXPECT_EQ (b->getIndexInEditTrackList(), 6);

    EXPECT_EQ (edit->getMarkerTrack (2)->itemID, ProjectItemID (0, 0xf));
    // A stored track type of 5 is not kept; the marker track comes out with type 0.
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 0x10))->type, 0);
    EXPECT_NE (edit->getMarkerTrack (1), nullptr);   // ensured while loading
    EXPECT_EQ (edit->getTempoTrack()->type, Track::tempoTrack);
    EXPECT_NE (dynamic_cast<AutomationTrack*> (edit->findTrackForID (ProjectItemID (0, 0xe))), nullptr);

    EXPECT_EQ (edit->findTrackForState (b->state), b);
    // The lookup goes by the identity of the tree, not its content: a copy with the same id and
    // properties finds no track.
    EXPECT_EQ (edit->findTrackForState (b->state.createCopy()), nullptr);
    EXPECT_DOUBLE_EQ (edit->getLength(), 6.0);
}

TEST_F (TrackTest, AWalkStopsWhereTheVisitorSaysSo)
{
    auto edit = loadEdit (folderEdit);
    juce::StringArray visited;

    // The visitor returns false at A. A itself is still visited, its sibling B and the later track
    // C are not, and the walk reports false for not having been completed.
    const bool completed = edit->visitAllTracks ([&] (Track& t)
                                                 {
                                                     visited.add (t.getName());
                                                     return t.getName() != "A";
                                                 }, true);

    EXPECT_FALSE (completed);
    EXPECT_EQ (visited.joinIntoString (","), "Tempo,Marker - B&B, - TC,,F,A");
}

TEST_F (TrackTest, InsertionFollowsThePlacementAndTheTreeIsResorted)
{
    auto edit = loadEdit (folderEdit);
    auto* folder = edit->findTrackForID (ProjectItemID (0, 0xa));

    // Parent 0, preceding 0: first child of the EDIT tree, moved behind the fixed tracks
    // on the next message-loop turn, through the undo manager.
    auto* first = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (first, nullptr);
    // Checked before the message loop gets a turn, while the new tree is still where the insertion
    // put it.
    EXPECT_EQ (edit->state.indexOf (first->state), 0);
    quorvelle_test::pumpUntil ([&] { return edit->state.indexOf (first->state) != 0; }, 1000);
    // The tempo track and three marker tracks take positions 0 to 3, so 4 is the first place
    // behind them.
    EXPECT_EQ (edit->getAllTracks (false)[4], first);

    // Inside the folder after A.
    auto* inFolder = edit->insertNewAudioTrack ({ folder->itemID, ProjectItemID (0, 0xb) }, nullptr);
    ASSERT_NE (inFolder, nullptr);
    // A is child 0 of the folder, so the place right after it is 1.
    EXPECT_EQ (folder->state.indexOf (inFolder->state), 1);
    EXPECT_EQ (inFolder->getParentFolderTrack(), folder);

    // A preceding id from another folder matches nothing: the tree goes first.
    auto* other = edit->insertNewAudioTrack ({ folder->itemID, ProjectItemID (0, 0xd) }, nullptr);
    EXPECT_EQ (folder->state.indexOf (other->state), 0);

    // An unknown parent: the EDIT tree.
    auto* top = edit->insertNewAutomationTrack ({ ProjectItemID (0, 0x7777), {} }, nullptr);
    ASSERT_NE (top, nullptr);
    EXPECT_EQ (top->state.getParent(), edit->state);

    EXPECT_TRUE (edit->getUndoManager().canUndo());
}

TEST_F (TrackTest, DefaultPluginsOfNewTracks)
{
    auto edit = Edit::createNewEdit();

    // Lists the types of the track's direct FILTER children in tree order, so the expected strings
    // fix the order of the plugins as well.
    auto pluginTypes = [] (Track& t)
    {
        juce::StringArray types;

        for (const auto& c : t.state)
            if (c.hasType (ModelIds::FILTER))
                types.add (c.getProperty (ModelIds::type).toString());

        return types.joinIntoString (",");
    };

    auto* audio = edit->insertNewAudioTrack ({}, nullptr);
    // The last argument chooses between a plain folder, which gets just a "vca", and a submix
    // folder, which gets the same two plugins as an audio track.
    auto* plain = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* submix = edit->insertNewFolderTrack ({}, nullptr, true);
    auto* automation = edit->insertNewAutomationTrack ({}, nullptr);

    EXPECT_EQ (pluginTypes (*audio), "volume,level");
    EXPECT_EQ (pluginTypes (*plain), "vca");
    EXPECT_EQ (pluginTypes (*submix), "volume,level");
    EXPECT_EQ (pluginTypes (*automation), "");

    EXPECT_FALSE (plain->isSubmixFolder());
    EXPECT_TRUE (submix->isSubmixFolder());
}

TEST_F (TrackTest, TheFourHundredAndFirstTrackIsRefused)
{
    auto edit = Edit::createNewEdit();

    // Counts up to a total and not a number of insertions, because a new edit already has tracks
    // that count. The assertion also ends the loop: a refused insertion would leave the total
    // below 399 forever.
    while (edit->getTotalNumTracks() < 399)
        ASSERT_NE (edit->insertNewAudioTrack ({}, nullptr), nullptr);

    EXPECT_NE (edit->insertNewAudioTrack ({}, nullptr), nullptr);   // the 400th
    EXPECT_EQ (edit->getTotalNumTracks(), 400);

    // A refused insertion must leave the tree as it was, so the number of children is compared and
    // not just the returned pointer.
    const int children = edit->state.getNumChildren();
    EXPECT_EQ (edit->insertNewAudioTrack ({}, nullptr), nullptr);
    EXPECT_EQ (edit->insertNewFolderTrack ({}, nullptr, false), nullptr);
    EXPECT_EQ (edit->state.getNumChildren(), children);

    // Asking for more audio tracks than fit stops instead of looping.
    edit->ensureNumberOfAudioTracks (1000);
    EXPECT_EQ (edit->getTotalNumTracks(), 400);
}

TEST_F (TrackTest, AnEditWhoseTracksCannotReachTheMinimumStillLoads)
{
    // 400 tracks and none of them an audio track: the audio tracks of a new edit can't
    // be added, and loading ends anyway.
    juce::String xml ("<EDIT>");
    // The ids run from 1 to 400 and are written in hexadecimal, as the loader reads them, so the
    // last one is "0/190".
    for (int i = 0; i < 400; ++i)
        xml << "<AUTOMATIONTRACK mediaId=\"0/" << juce::String::toHexString (i + 1) << "\"/>";
    xml << "</EDIT>";

    auto edit = loadEdit (xml, ProjectItemID (1, 1));
    EXPECT_FALSE (edit->isLoadInProgress);
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 0);
    // The 4 are one tempo track and three marker tracks. The total may thus go past 400 by
    // loading, although an insertion at 400 is refused.
    EXPECT_EQ (edit->getTotalNumTracks(), 400 + 4);   // tempo and marker trees are added directly
}

TEST_F (TrackTest, UndoingADeletionBringsBackTheSameObject)
{
    auto edit = loadEdit (folderEdit);
    // The reference keeps the track object alive while it is out of the edit. It also makes the
    // last check meaningful: as long as it is held, no new object can have the same address.
    Track::Ptr held = edit->findTrackForID (ProjectItemID (0, 0xd));
    auto tree = held->state;

    // Starts a transaction of its own, so that the single undo below takes back the removal and
    // nothing before it.
    edit->getUndoManager().beginNewTransaction();
    edit->state.removeChild (tree, &edit->getUndoManager());
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 0xd)), nullptr);

    edit->getUndoManager().undo();
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 0xd)), held.get());
}

TEST_F (TrackTest, FindOrAppendAudioTrack)
{
    auto edit = loadEdit (folderEdit);
    auto all = edit->getAllTracks (true);

    // Index 0 is the tempo track. The search goes on from there to the first audio track, which is
    // A inside the folder.
    EXPECT_EQ (edit->findOrAppendAudioTrack (0)->getName(), "A");
    // The index counts in the full list with nested tracks, so it is looked up in that list and
    // not among the audio tracks.
    EXPECT_EQ (edit->findOrAppendAudioTrack (all.indexOf (edit->findTrackForID (ProjectItemID (0, 0xd))))->getName(), "C");

    // Past the last audio track: a new one after the last top-level track.
    auto* appended = edit->findOrAppendAudioTrack (all.size());
    ASSERT_NE (appended, nullptr);
    EXPECT_EQ (appended->state.getParent(), edit->state);
    // The last top-level track is asked for after the call, so this says that the appended track
    // is now the last one itself.
    EXPECT_EQ (edit->state.indexOf (appended->state),
               edit->state.indexOf (edit->getAllTracks (false).getLast()->state));
}

TEST_F (TrackTest, DefaultNames)
{
    struct Case { const char* stored; bool isDefault; };
    // A default name is "Track " in any case followed by digits or by nothing. "Track 7b" fails on
    // the letter after the digit, and "Tracks" on the missing space.
    const Case cases[] = { { "Track 7", true }, { "track 12", true }, { "Track ", true }, { "Track 7b", false },
                           { "Drums", false }, { "Tracks", false } };

    for (auto& c : cases)
        EXPECT_EQ (AudioTrack::isDefaultTrackName (c.stored), c.isDefault) << c.stored;

    EXPECT_TRUE (FolderTrack::isFolderDefaultName ("folder 2", "Folder"));
    EXPECT_TRUE (FolderTrack::isFolderDefaultName ("Submix 4", "Submix"));
    EXPECT_FALSE (FolderTrack::isFolderDefaultName ("Folder 2 (drums)", "Folder"));

    // Numbers in stored default names are ignored and counted anew: "Track 9" is the first audio
    // track and shows as "Track 1". Folders and submixes share one count, so the second folder, a
    // submix because of its reverb, becomes "Submix 2".
    auto edit = loadEdit (R"(<EDIT><FOLDERTRACK mediaId="0/1" name="Folder 9"><TRACK mediaId="0/2" name="Track 9"/></FOLDERTRACK>
                              <TRACK mediaId="0/3" name=""/><FOLDERTRACK mediaId="0/4"><FILTER type="reverb"/></FOLDERTRACK></EDIT>)");
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 1))->getName(), "Folder 1");
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 2))->getName(), "Track 1");
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 3))->getName(), "Track 2");
    EXPECT_EQ (edit->findTrackForID (ProjectItemID (0, 4))->getName(), "Submix 2");
}

TEST_F (TrackTest, AnUnnamedTracksNumberFollowsEveryChangeToTheTrackOrder)
{
    // The number is worked out once and kept: every kind of change to the order must
    // make it count again.
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="0/1" name=""/><FOLDERTRACK mediaId="0/2"/>
                              <TRACK mediaId="0/3" name=""/><TRACK mediaId="0/4" name=""/></EDIT>)");
    // Looks the track up by id on each call, because deletions and undo take tracks out of the
    // edit and bring them back.
    auto nameOf = [&] (int id) { return edit->findTrackForID (ProjectItemID (0, id))->getName(); };
    auto& undo = edit->getUndoManager();
    auto* last = edit->findTrackForID (ProjectItemID (0, 4));

    // The folder between them has no part in the count: tracks 1, 3 and 4 are numbers 1, 2 and 3.
    EXPECT_EQ (nameOf (4), "Track 3");

    undo.beginNewTransaction();
    // An empty placement puts the new track first, so the order is new, 1, 3, 4 and the numbers
    // behind it go up by one.
    auto* inserted = edit->insertNewAudioTrack (TrackPlacement ({}, {}), nullptr);
    ASSERT_NE (inserted, nullptr);
    EXPECT_EQ (inserted->getName(), "Track 1");
    EXPECT_EQ (nameOf (1), "Track 2");
    EXPECT_EQ (nameOf (4), "Track 4");

    undo.beginNewTransaction();
    // The folder stands between tracks 1 and 3, so the order of audio tracks becomes new, 1, 4, 3.
    edit->moveTrack (last, TrackPlacement (ProjectItemID (0, 2), {}));
    EXPECT_EQ (nameOf (4), "Track 3") << "inside the folder, before track 0/3";
    EXPECT_EQ (nameOf (3), "Track 4");

    undo.beginNewTransaction();
    // Without track 1 the order is new, 4, 3.
    edit->deleteTrack (edit->findTrackForID (ProjectItemID (0, 1)));
    EXPECT_EQ (nameOf (4), "Track 2");
    EXPECT_EQ (nameOf (3), "Track 3");

    // The three undo steps go back through the same orders: new, 1, 4, 3, then new, 1, 3, 4, and
    // at last 1, 3, 4. This works because each change above began a transaction of its own.
    undo.undo();
    EXPECT_EQ (nameOf (1), "Track 2");
    EXPECT_EQ (nameOf (4), "Track 3");
    undo.undo();
    EXPECT_EQ (nameOf (4), "Track 4");
    EXPECT_EQ (nameOf (3), "Track 3");
    undo.undo();
    EXPECT_EQ (nameOf (1), "Track 1");
    EXPECT_EQ (nameOf (4), "Track 3");
}

TEST_F (TrackTest, NamesAreCutTo64CharactersAndAnUnchangedNameAddsNoUndoStep)
{
    auto edit = Edit::createNewEdit();
    auto* t = edit->getTracksOfType<AudioTrack>().getFirst();

    t->setName (juce::String::repeatedString ("x", 70));
    EXPECT_EQ (t->getName().length(), 64);

    // Drops the step of the first renaming, so that canUndo() below speaks for the second one
    // alone.
    edit->getUndoManager().clearUndoHistory();
    t->setName (t->getName());
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (TrackTest, TreeWithoutIdGetsOneWrittenBack)
{
    auto edit = loadEdit ("<EDIT><TRACK name=\"x\"/></EDIT>", ProjectItemID (6, 1));
    auto* t = edit->getTracksOfType<AudioTrack>().getFirst();
    EXPECT_TRUE (t->itemID.isValid());
    // The new id takes its project part from the id the edit was loaded with, which is why this
    // test passes one to loadEdit.
    EXPECT_EQ (t->itemID.getProjectID(), 6);
    // The id has to be in the tree too, since the tree is what gets saved; otherwise the track
    // would get another id on the next load.
    EXPECT_EQ (t->state.getProperty (ModelIds::mediaId).toString(), t->itemID.toString());
}

TEST_F (TrackTest, SubTrackListFollowsTrackChildren)
{
    auto edit = Edit::createNewEdit();
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    // A track without child tracks has no list at all, not an empty one, so callers must check for
    // null.
    EXPECT_EQ (folder->getSubTrackList(), nullptr);

    auto* inside = edit->insertNewAutomationTrack ({ folder->itemID, {} }, nullptr);
    ASSERT_NE (inside, nullptr);
    ASSERT_NE (folder->getSubTrackList(), nullptr);
    EXPECT_EQ (folder->findAllSubTracks (false).getFirst(), inside);

    // The child is taken out of the tree directly, without a method of the edit or the folder. The
    // list has to follow the tree and goes away with its last track.
    folder->state.removeChild (inside->state, nullptr);
    EXPECT_EQ (folder->getSubTrackList(), nullptr);
}

TEST_F (TrackTest, MuteAndSoloAudibility)
{
    // The two muted folders differ in the reverb: a folder with such a plugin is a submix, one
    // without is a plain folder. Tracks 5, 6 and 7 stand outside and show what a solo does.
    auto edit = loadEdit (R"(<EDIT>
        <FOLDERTRACK mediaId="0/1" mute="1"><TRACK mediaId="0/2"/></FOLDERTRACK>
        <FOLDERTRACK mediaId="0/3" mute="1"><FILTER type="reverb"/><TRACK mediaId="0/4"/></FOLDERTRACK>
        <TRACK mediaId="0/5"/><TRACK mediaId="0/6" soloIsolate="1"/><TRACK mediaId="0/7"/>
      </EDIT>)");

    auto track = [&] (int item) { return edit->findTrackForID (ProjectItemID (0, item)); };

    // With true the folders above are asked as well, with false just the track's own mute, which
    // is off here.
    EXPECT_TRUE (track (2)->isMuted (true));     // plain folder passes its mute on
    EXPECT_FALSE (track (2)->isMuted (false));
    EXPECT_FALSE (track (4)->isMuted (true));    // a submix does not
    EXPECT_TRUE (track (4)->isPartOfSubmix());

    // The audible flags are read from what the last update worked out, so the update comes before
    // the checks.
    edit->updateMuteSoloStatuses();
    EXPECT_TRUE (track (5)->audible.load());
    EXPECT_FALSE (track (2)->audible.load());

    track (5)->setSolo (true);
    edit->updateMuteSoloStatuses();
    EXPECT_TRUE (track (5)->audible.load());
    EXPECT_TRUE (track (6)->audible.load());     // solo-isolated
    // Neither soloed nor isolated, so the solo of track 5 silences it, although it isn't muted.
    EXPECT_FALSE (track (7)->audible.load());
    // 5 is 4 + 1. The 1 goes away when track 5 is no longer soloed and the 4 stays, so just the 1
    // depends on the solo of another track.
    EXPECT_EQ (track (6)->getMuteSoloFlags(), 5);

    track (5)->setSolo (false);
    EXPECT_EQ (track (6)->getMuteSoloFlags(), 4);
}

TEST_F (TrackTest, OutputRoutingRefusesLoopsAndSelfRouting)
{
    // The raw string needs the delimiter x: the text contains a closing bracket followed by a
    // quote, after "Drums", which would end a plain one.
    auto edit = loadEdit (R"x(<EDIT>
        <TRACK mediaId="0/1"><OUTPUTDEVICES><DEVICE name="track 2"/></OUTPUTDEVICES></TRACK>
        <TRACK mediaId="0/2"><OUTPUTDEVICES><DEVICE name="track 1"/></OUTPUTDEVICES></TRACK>
        <TRACK mediaId="0/3"><OUTPUTDEVICES><DEVICE name="track 3"/></OUTPUTDEVICES></TRACK>
        <TRACK mediaId="0/4"><OUTPUTDEVICES><DEVICE name="track 2 (Drums)"/></OUTPUTDEVICES></TRACK>
        <TRACK mediaId="0/5" name="Drums"/>
      </EDIT>)x");

    auto audio = [&] (int item) { return dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, item))); };

    // 1 feeds 2, so 2 may not feed 1; 3 may not feed itself.
    EXPECT_EQ (audio (1)->getOutput().getDestinationTrack(), audio (2));
    EXPECT_EQ (audio (2)->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ (audio (3)->getOutput().getDestinationTrack(), nullptr);
    // The stored output is "track 2 (Drums)", but track 5 is the one named Drums. The number
    // decides, and the name in brackets doesn't matter.
    EXPECT_EQ (audio (4)->getOutput().getDestinationTrack(), audio (2));
    EXPECT_TRUE (audio (4)->getOutput().outputsToDestTrack (*audio (2)));

    // A track with an empty output goes to the default device.
    EXPECT_EQ (audio (5)->getOutput().getOutputDestinationName(), TrackOutput::defaultAudioOutputName);

    audio (3)->getOutput().setOutputToTrack (audio (5));
    // The stored name holds just the number. The track's own name is added in the descriptive
    // text, and only when it isn't a default one, as the next lines show for tracks 5 and 2.
    EXPECT_EQ (audio (3)->getOutput().getOutputDestinationName(), "Track 5");
    EXPECT_EQ (audio (3)->getOutput().getDestinationTrack(), audio (5));
    EXPECT_EQ (audio (3)->getOutput().getDescriptiveOutputName(), "Feeds into track 5 (Drums)");
    EXPECT_EQ (audio (1)->getOutput().getDescriptiveOutputName(), "Feeds into track 2");

    // Solo follows the route: 1 feeds 2, so 2 stays audible when 1 is soloed.
    audio (1)->setSolo (true);
    audio (2)->setMute (true);
    // Track 2 is muted and not soloed itself, yet it has to be heard, since the soloed track 1
    // plays through it.
    EXPECT_TRUE (audio (2)->shouldBeAudible (true));
    EXPECT_FALSE (audio (2)->isSolo (true));
}

TEST_F (TrackTest, InputSlotsNamingTrackDevicesAreResolvedAfterLoading)
{
    // An entry is a track id followed by A for audio or M for MIDI. Track 2 comes after the track
    // that names it and doesn't exist yet when that one is read, so the entries can't be resolved
    // on the spot.
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/1" inputDevice="0/2 A" inputDevice1="0/2 M" inputDevice2="0/99 A" inputDevice3="Some Gone Device"/>
        <TRACK mediaId="0/2"/>
      </EDIT>)");

    auto* t = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 1)));
    auto* source = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 2)));

    EXPECT_EQ (t->getInputSourceTrack (0), source);
    EXPECT_FALSE (t->isInputSourceMidi (0));
    EXPECT_EQ (t->getInputSourceTrack (1), source);
    EXPECT_TRUE (t->isInputSourceMidi (1));
    EXPECT_EQ (t->getInputSourceTrack (2), nullptr);   // names no track
    // An entry in the form of a track device keeps its text even when no such track is found,
    // while the plain device name in slot 3 is cleared.
    EXPECT_EQ (t->inputDeviceNames[2].get(), "0/99 A");
    EXPECT_EQ (t->inputDeviceNames[3].get(), "");      // no such device

    // The slot number is appended to the property name. Slot 0 is the exception in the XML above,
    // where it is plain "inputDevice".
    EXPECT_EQ (AudioTrack::getInputDeviceIdentifier (5).toString(), "inputDevice5");
}

TEST_F (TrackTest, MidiEditorRangeFollowsTheOctaveSetting)
{
    struct Case { int octaves; double prop, offset; };
    // The visible part is octaves * 12 of 128 notes: 36 / 128 = 0.28125 for 3 octaves. 11 octaves
    // would be 132 notes and are capped at 1.0, and 0 octaves still show one note, 1 / 128. The
    // offset centres the range: (1 - 0.28125) / 2 = 0.359375.
    const Case cases[] = { { 3, 0.28125, 0.359375 }, { 11, 1.0, 0.0 }, { 0, 0.0078125, (1.0 - 0.0078125) / 2.0 } };

    for (auto& c : cases)
    {
        // Set before the edit is made, because the track takes its range from the setting when it
        // is created.
        UserSettings::getInstance().setValue ("midiEditorOctaves", c.octaves);
        auto edit = Edit::createNewEdit();
        auto* t = edit->getTracksOfType<AudioTrack>().getFirst();
        EXPECT_DOUBLE_EQ (t->midiVProp.get(), c.prop) << c.octaves;
        EXPECT_DOUBLE_EQ (t->midiVOffset.get(), c.offset) << c.octaves;
    }

    // The settings are shared beyond this test, so the value is put back to 3 for those that come
    // after.
    UserSettings::getInstance().setValue ("midiEditorOctaves", 3);
}

TEST_F (TrackTest, ClipChildrenAreKeptInStartOrder)
{
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="0/1">
        <LFOS/><CLIP mediaId="0/a" start="5" length="1"/><AUTOMATIONTRACK mediaId="0/2"/><CLIP mediaId="0/b" start="1" length="1"/>
        <UNKNOWN/><CLIP mediaId="0/c" start="1" length="2"/></TRACK></EDIT>)");

    auto* t = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 1)));
    juce::StringArray order;
    for (const auto& c : t->state)
        order.add (c.getType().toString() + c.getProperty (ModelIds::mediaId).toString());

    // Clips b and c both start at 1 and keep the order of the file; a starts at 5 and comes last.
    // What follows the clips is left to the full comparison below.
    EXPECT_TRUE (order.joinIntoString (",").startsWith ("UNKNOWN,AUTOMATIONTRACK0/2,CLIP0/b,CLIP0/c,CLIP0/a,")) << order.joinIntoString (",");

    // Moving a clip's start re-sorts on the next message-loop turn; equal starts keep
    // their order.
    auto lastClip = t->state.getChildWithProperty (ModelIds::mediaId, "0/a");
    lastClip.setProperty (ModelIds::start, 0.5, nullptr);
    // With a start of 0.5 the clip goes before b and c. Index 2 is the first place for a clip,
    // behind UNKNOWN and the automation track.
    quorvelle_test::pumpUntil ([&] { return t->state.indexOf (lastClip) == 2; }, 1000);

    order.clear();
    for (const auto& c : t->state)
        order.add (c.getType().toString() + c.getProperty (ModelIds::mediaId).toString());

    EXPECT_EQ (order.joinIntoString (","), "UNKNOWN,AUTOMATIONTRACK0/2,CLIP0/a,CLIP0/b,CLIP0/c,OUTPUTDEVICES,LFOS");
    EXPECT_EQ (t->state.indexOf (lastClip), 2);
}

TEST_F (TrackTest, TheReSortAfterAClipMoveIsUndoneAndRedoneWithTheMove)
{
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="0/1">
        <CLIP mediaId="0/a" start="0" length="0.25"/><CLIP mediaId="0/b" start="1" length="0.25"/>
        <CLIP mediaId="0/c" start="2" length="0.25"/></TRACK></EDIT>)");

    auto* t = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 1)));
    ASSERT_NE (t, nullptr);
    auto& undo = edit->getUndoManager();
    // Looks at CLIP children alone, so other children that the track adds to its tree don't
    // disturb the comparison.
    auto clipOrder = [&]
    {
        juce::StringArray order;

        for (const auto& c : t->state)
            if (c.hasType (ModelIds::CLIP))
                order.add (c.getProperty (ModelIds::mediaId).toString());

        return order.joinIntoString (",");
    };

    ASSERT_EQ (clipOrder(), "0/a,0/b,0/c");
    auto moved = t->state.getChildWithProperty (ModelIds::mediaId, "0/c");
    // With an empty history and a new transaction, one undo below covers the move of the clip
    // together with the re-sort that follows it.
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    // Just the start is changed here. The order of the children follows on a later message-loop
    // turn, after this call has returned.
    moved.setProperty (ModelIds::start, 0.5, &undo);
    quorvelle_test::pumpUntil ([&] { return clipOrder() == "0/a,0/c,0/b"; }, 1000);
    // The wait ends after its time limit as well, so the order is checked again before undo is
    // tried.
    ASSERT_EQ (clipOrder(), "0/a,0/c,0/b");

    // The children's moves belong to the clip's move: undo and redo give the order back at
    // once, before any re-sort could run.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ ((double) moved.getProperty (ModelIds::start), 2.0);
    EXPECT_EQ (clipOrder(), "0/a,0/b,0/c");

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ ((double) moved.getProperty (ModelIds::start), 0.5);
    EXPECT_EQ (clipOrder(), "0/a,0/c,0/b");
}

TEST_F (TrackTest, AudioAndFolderTracksKeepTheirImageUndoablyAndOtherKindsIgnoreIt)
{
    auto edit = loadEdit (folderEdit);
    auto& undo = edit->getUndoManager();
    const juce::String drums ("id:TrackImage_Drums_1_svg");

    for (auto* t : edit->getAllTracks (true))
    {
        // Cleared for each track, so that canUndo() at the end of the loop speaks for this track
        // and not for the ones before it.
        undo.clearUndoHistory();
        undo.beginNewTransaction();
        t->imageChanged = false;
        t->setTrackImage (drums);

        if (t->canShowImage())
        {
            EXPECT_EQ (t->getTrackImage(), drums) << t->getName();
            EXPECT_EQ (t->state.getProperty ("imageIdOrData").toString(), drums);
            // The flag isn't expected right after the call: it is checked once the message loop
            // has run for 10 ms.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            EXPECT_TRUE (t->imageChanged);

            // The same value again adds no undo step.
            undo.beginNewTransaction();
            const int steps = undo.getNumActionsInCurrentTransaction();
            t->setTrackImage (drums);
            EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), steps);

            ASSERT_TRUE (undo.undo());
            EXPECT_TRUE (t->getTrackImage().isEmpty()) << t->getName();
        }
        else
        {
            EXPECT_TRUE (t->getTrackImage().isEmpty()) << t->getName();
            // Kinds that can't show an image must not store one either, or the property would be
            // saved with the edit.
            EXPECT_FALSE (t->state.hasProperty ("imageIdOrData")) << t->getName();
            EXPECT_FALSE (undo.canUndo());
        }
    }
}

TEST_F (TrackTest, ATrackMovedOutOfAFolderAndBackTakesItsClipsOutOfTheFoldersCollectionsAndBack)
{
    auto edit = Edit::createNewEdit();
    auto* audio = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (audio, nullptr);
    // The nesting is outer, folder, inner, with one MIDI clip on the inner track. Two levels are
    // needed to see that a clip counts in the folder right above it and also in the one above
    // that.
    auto* outer = edit->insertNewFolderTrack (TrackPlacement ({}, audio->itemID), nullptr, false);
    ASSERT_NE (outer, nullptr);
    auto* folder = edit->insertNewFolderTrack (TrackPlacement (outer->itemID, {}), nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);
    ASSERT_NE (insertNewClip (*inner, { 1.0, 3.0 }, TrackItem::Type::midi, nullptr), nullptr);

    // Makes both folders work out their collections again, the inner one first, and returns the
    // item counts as folder, outer.
    auto collections = [&]
    {
        folder->generateCollectionClips (nullptr);
        outer->generateCollectionClips (nullptr);
        return std::make_pair (folder->getNumItems(), outer->getNumItems());
    };

    ASSERT_EQ (collections(), std::make_pair (1, 1));

    // No parent and outer as the preceding track: the track goes to the top level behind both
    // folders, so neither of them may still count its clip.
    edit->moveTrack (inner, TrackPlacement ({}, outer->itemID));
    ASSERT_EQ (inner->getParentTrack(), nullptr);
    EXPECT_EQ (collections(), std::make_pair (0, 0));

    edit->moveTrack (inner, TrackPlacement (folder->itemID, {}));
    ASSERT_EQ (inner->getParentFolderTrack(), folder);
    EXPECT_EQ (collections(), std::make_pair (1, 1));
}

TEST_F (TrackTest, AMuteOrANewTrackRefreshesThePanelsOfItsOwnEditOnly)
{
    auto edit = Edit::createNewEdit();
    auto other = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    // Two tabs of the edit, a tab of another edit, and a screen that shows no edit.
    SelectionManager tab, secondTab, otherTab, settings;
    // What ties a manager to an edit here is its edit pointer and its view state. The settings
    // manager gets neither.
    tab.editViewState = secondTab.editViewState = &edit->getViewState();
    tab.edit = secondTab.edit = edit.get();
    otherTab.editViewState = &other->getViewState();
    otherTab.edit = other.get();

    // The last member tells whether the change raises the change counts of the edit's tabs. It is
    // true for a new track, and false for a mute and a solo.
    const struct { const char* what; std::function<void()> change; bool refreshesTheEdit; } changes[] =
    {
        { "a mute", [&] { track->setMute (true); }, false },
        { "a solo", [&] { track->setSolo (true); }, false },
        { "a new track", [&] { edit->insertNewAudioTrack (TrackPlacement ({}, track->itemID), nullptr); }, true },
    };

    for (auto& [what, change, refreshesTheEdit] : changes)
    {
        SCOPED_TRACE (what);
        // Lets notifications that are still waiting arrive first, so they aren't counted as the
        // work of the change under test.
        quorvelle_test::pumpMessageLoop (20);
        const int before[] = { tab.getChangeCount(), secondTab.getChangeCount(), otherTab.getChangeCount(), settings.getChangeCount() };

        change();
        quorvelle_test::pumpMessageLoop (50);
        EXPECT_EQ (otherTab.getChangeCount(), before[2]);
        EXPECT_EQ (settings.getChangeCount(), before[3]);

        // What a track status update refreshes, it refreshes in every tab of the edit.
        EXPECT_EQ (tab.getChangeCount() > before[0], refreshesTheEdit);
        // Both tabs must go up by the same amount, also where that amount is 0.
        EXPECT_EQ (tab.getChangeCount() - before[0], secondTab.getChangeCount() - before[1]);
    }

    // Shows that the changes did take place, so that the unchanged counts for the mute don't come
    // from a call without effect.
    EXPECT_TRUE (track->isMuted (false));
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 2);
}

TEST_F (TrackTest, ARenameTellsEverySelectionManagerSoThatItsPanelsShowTheNewName)
{
    auto edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    SelectionManager showingTrack, showingNothing;
    showingTrack.select (track, false);
    // Selecting the track is a change in itself, so it is let through before the counts are taken.
    quorvelle_test::pumpMessageLoop (20);
    const int before[] = { showingTrack.getChangeCount(), showingNothing.getChangeCount() };

    track->setName ("Bass");
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_GT (showingTrack.getChangeCount(), before[0]);
    // This manager has nothing selected and no edit set, and is still told of the new name.
    EXPECT_GT (showingNothing.getChangeCount(), before[1]);

    // A colour change leaves the managers alone.
    const int afterRename = showingTrack.getChangeCount();
    // Setting the colour goes through a property of the same track, so this shows that it is the
    // name, and not just any property, that reaches the managers.
    track->colour = "ffff0000";
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (showingTrack.getChangeCount(), afterRename);
    // Lets go of the track while the track and the manager both still exist.
    showingTrack.deselectAll();
}
