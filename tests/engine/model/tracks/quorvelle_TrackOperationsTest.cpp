// Deleting, moving and querying tracks, and what each kind of track is called and takes.

#include "../support/quorvelle_EditFromTextTest.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // F holds A and the folder H, which holds B; then C, D and the empty folder G.
    const char* hierarchyEdit = R"(<EDIT>
        <FOLDERTRACK mediaId="0/a" name="F">
          <TRACK mediaId="0/b" name="A"/>
          <FOLDERTRACK mediaId="0/c" name="H">
            <TRACK mediaId="0/d" name="B"/>
          </FOLDERTRACK>
        </FOLDERTRACK>
        <TRACK mediaId="0/e" name="C"/>
        <TRACK mediaId="0/f" name="D"/>
        <FOLDERTRACK mediaId="0/10" name="G"/>
      </EDIT>)";

    const ProjectItemID idF (0, 0xa), idA (0, 0xb), idH (0, 0xc), idB (0, 0xd),
                        idC (0, 0xe), idD (0, 0xf), idG (0, 0x10);

    class TrackOperationsTest  : public quorvelle_test::EditFromTextTest
    {
    protected:
        // The movable tracks as names, each folder's sub-tracks in brackets.
        static juce::String describe (const juce::Array<Track*>& tracks)
        {
            juce::StringArray parts;

            for (auto* t : tracks)
            {
                if (t->isFixed())
                    continue;

                auto text = t->getName();

                if (dynamic_cast<FolderTrack*> (t) != nullptr)
                    text << "(" << describe (t->findAllSubTracks (false)) << ")";

                parts.add (text);
            }

            return parts.joinIntoString (" ");
        }

        static juce::String describe (Edit& e)      { return describe (e.getAllTracks (false)); }
        static juce::String xmlOf (Edit& e)         { return e.state.toXmlString(); }

    };
}

//==============================================================================
TEST_F (TrackOperationsTest, MovesLandWhereTheInsertPointSaysAndUndoExactly)
{
    struct Case { const char* what; ProjectItemID track, parent, preceding; const char* expected; };

    const Case cases[] =
    {
        { "after a later sibling",              idC, {},                 idD, "F(A H(B)) D C G()" },
        { "after an earlier sibling",           idD, {},                 idF, "F(A H(B)) D C G()" },
        { "into an empty folder",               idC, idG,                {},  "F(A H(B)) D G(C)" },
        { "out of two folders",                 idB, {},                 idC, "F(A H()) C B D G()" },
        { "into a nested folder after a track", idA, idH,                idB, "F(H(B A)) C D G()" },
        { "within a folder past a folder",      idA, idF,                idH, "F(H(B) A) C D G()" },
        { "preceding not in the new parent",    idC, idF,                idD, "F(C A H(B)) D G()" },
        { "missing parent means top level",     idB, ProjectItemID (0, 0x999), idC, "F(A H()) C B D G()" },
    };

    for (const auto& c : cases)
    {
        auto edit = loadEdit (hierarchyEdit);
        ASSERT_EQ (describe (*edit), "F(A H(B)) C D G()");
        const auto before = xmlOf (*edit);

        edit->getUndoManager().beginNewTransaction();
        edit->moveTrack (edit->findTrackForID (c.track), { c.parent, c.preceding });
        EXPECT_EQ (describe (*edit), c.expected) << c.what;
        const auto after = xmlOf (*edit);

        EXPECT_TRUE (edit->getUndoManager().undo()) << c.what;
        EXPECT_EQ (xmlOf (*edit), before) << c.what;
        EXPECT_EQ (describe (*edit), "F(A H(B)) C D G()") << c.what;
        EXPECT_FALSE (edit->getUndoManager().canUndo()) << c.what << ": more than one undo step";

        EXPECT_TRUE (edit->getUndoManager().redo()) << c.what;
        EXPECT_EQ (xmlOf (*edit), after) << c.what;
    }
}

TEST_F (TrackOperationsTest, MovedTrackFollowsItsTreeIntoTheNewFolder)
{
    auto edit = loadEdit (hierarchyEdit);
    auto* c = edit->findTrackForID (idC);
    auto* g = edit->findTrackForID (idG);

    edit->moveTrack (c, { idG, {} });

    EXPECT_EQ (edit->findTrackForID (idC), c);          // the same object, not a new one
    EXPECT_EQ (c->getParentTrack(), g);
    EXPECT_EQ (c->getParentFolderTrack(), g);
    EXPECT_EQ (c->getIndexInEditTrackList(), edit->findTrackForID (idG)->getIndexInEditTrackList() + 1);
}

TEST_F (TrackOperationsTest, MovingAFolderIntoItselfOrBelowIsRefused)
{
    struct Case { const char* what; ProjectItemID track, parent; };

    const Case cases[] =
    {
        { "folder into itself",             idF, idF },
        { "folder into its sub-folder",     idF, idH },
        { "sub-folder into itself",         idH, idH },
    };

    for (const auto& c : cases)
    {
        auto edit = loadEdit (hierarchyEdit);
        const auto before = xmlOf (*edit);

        edit->getUndoManager().beginNewTransaction();
        edit->moveTrack (edit->findTrackForID (c.track), { c.parent, {} });

        EXPECT_EQ (xmlOf (*edit), before) << c.what;
        EXPECT_FALSE (edit->getUndoManager().canUndo()) << c.what;
    }

    auto edit = loadEdit (hierarchyEdit);
    const auto before = xmlOf (*edit);
    edit->moveTrack (nullptr, { idG, {} });
    EXPECT_EQ (xmlOf (*edit), before);
}

TEST_F (TrackOperationsTest, SiblingInsertPositions)
{
    auto edit = loadEdit (hierarchyEdit);
    auto* firstTopLevel = edit->getAllTracks (false).getFirst();

    struct Case { const char* what; Track* track; bool before; ProjectItemID parent, preceding; };

    const Case cases[] =
    {
        { "first top-level, after",     firstTopLevel,              false, {},  {}  },
        { "first top-level, before",    firstTopLevel,              true,  {},  {}  },
        { "first in a folder, after",   edit->findTrackForID (idA), false, idF, idA },
        { "first in a folder, before",  edit->findTrackForID (idA), true,  idF, {}  },
        { "second in a folder, before", edit->findTrackForID (idH), true,  idF, idA },
        { "second in a folder, after",  edit->findTrackForID (idH), false, idF, idH },
        { "top level, before",          edit->findTrackForID (idD), true,  {},  idC },
        { "top level, after",           edit->findTrackForID (idD), false, {},  idD },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.track, nullptr) << c.what;
        const auto p = c.track->getSiblingInsertPosition (c.before);
        EXPECT_EQ (p.parentTrackID, c.parent) << c.what;
        EXPECT_EQ (p.precedingTrackID, c.preceding) << c.what;
    }
}

//==============================================================================
TEST_F (TrackOperationsTest, DeletingAFolderTakesItsBranchInOneUndoStep)
{
    auto edit = loadEdit (hierarchyEdit);
    const auto before = xmlOf (*edit);
    const int tracksBefore = edit->getTotalNumTracks();

    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (edit->findTrackForID (idF));

    EXPECT_EQ (describe (*edit), "C D G()");
    EXPECT_EQ (edit->getTotalNumTracks(), tracksBefore - 4);
    EXPECT_EQ (edit->findTrackForID (idB), nullptr);
    const auto after = xmlOf (*edit);

    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    EXPECT_EQ (xmlOf (*edit), before);
    EXPECT_EQ (describe (*edit), "F(A H(B)) C D G()");
    ASSERT_NE (edit->findTrackForID (idB), nullptr);
    EXPECT_EQ (edit->findTrackForID (idB)->getParentTrack(), edit->findTrackForID (idH));

    ASSERT_TRUE (edit->getUndoManager().redo());
    EXPECT_EQ (xmlOf (*edit), after);
}

TEST_F (TrackOperationsTest, DeletingATrackTakesItsIdOutOfEveryGhostList)
{
    // X is 0/2, Y is 0/3; the other tracks show them as ghosts in various spellings.
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2" name="X"/>
        <TRACK mediaId="0/3" name="Y"/>
        <TRACK mediaId="0/4" ghostTracks="0/2"/>
        <TRACK mediaId="0/5" ghostTracks="0/2|0/3;0/2"/>
        <TRACK mediaId="0/6" ghostTracks="0/3"/>
        <FOLDERTRACK mediaId="0/7"><TRACK mediaId="0/8" ghostTracks="0/3|0/2"/></FOLDERTRACK>
      </EDIT>)");

    edit->deleteTrack (edit->findTrackForID (ProjectItemID (0, 2)));

    const std::pair<int, const char*> expected[] = { { 4, "" }, { 5, "0/3" }, { 6, "0/3" }, { 8, "0/3" } };

    for (auto [item, list] : expected)
    {
        auto* t = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, item)));
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->ghostTracks.get(), list) << "track 0/" << item;
    }

    // The ghost lists are not part of the undo history: undo brings back only the track.
    edit->getUndoManager().undo();
    EXPECT_NE (edit->findTrackForID (ProjectItemID (0, 2)), nullptr);
    EXPECT_EQ (dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 4)))->ghostTracks.get(), "");
}

TEST_F (TrackOperationsTest, ShowingAGhostTrackAppendsItsIdOnce)
{
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2"/><TRACK mediaId="0/3"/><TRACK mediaId="0/4"/>
      </EDIT>)");

    auto* owner = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 2)));
    ASSERT_NE (owner, nullptr);

    struct Case { const char* initial; int otherItem; bool show; const char* expected; };

    const Case cases[] =
    {
        { "0/3;0/4",    4, true,  "0/3;0/4" },     // already there: the text stays as it was
        { "0/3",        4, true,  "0/3|0/4" },
        { "",           3, true,  "0/3" },
        { "0/3|0/4",    3, false, "0/4" },
        { "0/4",        3, false, "0/4" },
    };

    for (const auto& c : cases)
    {
        owner->state.setProperty (ModelIds::ghostTracks, c.initial, nullptr);
        owner->setGhostedTrack (edit->findTrackForID (ProjectItemID (0, c.otherItem)), c.show);
        EXPECT_EQ (owner->ghostTracks.get(), c.expected) << c.initial << " with 0/" << c.otherItem;
    }
}

TEST_F (TrackOperationsTest, DeletingAFolderFreesTheInputSlotsOfItsAudioTracks)
{
    // A and B (inside F) record from C's own devices.
    auto edit = loadEdit (R"(<EDIT>
        <FOLDERTRACK mediaId="0/a">
          <TRACK mediaId="0/b" inputDevice="0/e A"/>
          <FOLDERTRACK mediaId="0/c"><TRACK mediaId="0/d" inputDevice1="0/e M"/></FOLDERTRACK>
        </FOLDERTRACK>
        <TRACK mediaId="0/e" inputDevice2="0/e M"/>
      </EDIT>)");

    AudioTrack::Ptr a (edit->findTrackForID (idA)), b (edit->findTrackForID (idB));
    auto* trackA = dynamic_cast<AudioTrack*> (a.get());
    auto* trackB = dynamic_cast<AudioTrack*> (b.get());
    ASSERT_TRUE (trackA != nullptr && trackB != nullptr);
    ASSERT_EQ (trackA->inputDeviceNames[0].get(), "0/e A");
    ASSERT_EQ (trackB->getInputSourceTrack (1), edit->findTrackForID (idC));

    edit->deleteTrack (edit->findTrackForID (idF));

    EXPECT_EQ (trackA->inputDeviceNames[0].get(), "");
    EXPECT_EQ (trackB->inputDeviceNames[1].get(), "");
    EXPECT_EQ (trackB->getInputSourceTrack (1), nullptr);

    // The folder's neighbour keeps its own assignment.
    auto* c = dynamic_cast<AudioTrack*> (edit->findTrackForID (idC));
    EXPECT_EQ (c->inputDeviceNames[2].get(), "0/e M");

    // Undo brings the branch back with its slots empty.
    edit->getUndoManager().undo();
    auto restoredB = edit->findTrackForID (idB);
    ASSERT_NE (restoredB, nullptr);
    EXPECT_EQ (restoredB->state.getProperty (ModelIds::inputDevice1).toString(), "");
}

TEST_F (TrackOperationsTest, ClearingUnassignedSlotsChangesNothing)
{
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="0/2"/></EDIT>)");
    auto* t = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 2)));
    const auto before = t->state.toXmlString();

    t->clearInputDeviceAssignments();
    EXPECT_EQ (t->state.toXmlString(), before);
}

TEST_F (TrackOperationsTest, OutputRoutedToADeletedTrackLetsGoAndUndoReconnects)
{
    auto edit = loadEdit (hierarchyEdit);
    auto* c = dynamic_cast<AudioTrack*> (edit->findTrackForID (idC));
    auto* d = dynamic_cast<AudioTrack*> (edit->findTrackForID (idD));

    // C is the third audio track in edit order (after A and B inside the folders).
    d->getOutput().setOutputToTrack (c);
    ASSERT_EQ (d->getOutput().getDestinationTrack(), c);
    EXPECT_EQ (d->getOutput().getOutputDestinationName(), "Track 3");

    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (c);
    EXPECT_EQ (d->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ (d->getOutput().getOutputDestinationName(), "track 3");

    edit->getUndoManager().undo();
    EXPECT_EQ (d->getOutput().getDestinationTrack(), edit->findTrackForID (idC));
    EXPECT_EQ (d->getOutput().getOutputDestinationName(), "Track 3");
}

TEST_F (TrackOperationsTest, OutputNamesAsTheUserPicksThem)
{
    auto edit = loadEdit (hierarchyEdit);
    auto& output = dynamic_cast<AudioTrack*> (edit->findTrackForID (idA))->getOutput();

    const std::pair<const char*, const char*> cases[] =
    {
        { "Track 3 (Bass)",     "track 3" },
        { "Built-in Output",    "Built-in Output" },
        { "Track 12",           "track 12" },
        { "track 2",            "track 2" },       // not the user's spelling: kept as it is
    };

    for (auto [picked, stored] : cases)
    {
        output.setOutputFromName (picked);
        EXPECT_EQ (output.state.getChildWithName (ModelIds::DEVICE).getProperty (ModelIds::name).toString(), stored) << picked;
    }
}

TEST_F (TrackOperationsTest, DeletingClearsTheSelectionsOfTheEdit)
{
    auto edit = loadEdit (hierarchyEdit);
    auto other = loadEdit (hierarchyEdit);
    SelectionManager tab1, tab2, elsewhere;
    tab1.edit = edit.get();
    tab2.edit = edit.get();
    elsewhere.edit = other.get();

    auto* c = edit->findTrackForID (idC);
    tab1.select (c, false);
    tab2.select (edit->findTrackForID (idD), false);
    tab2.select (c, true);
    elsewhere.select (other->findTrackForID (idD), false);

    edit->deleteTrack (c);

    EXPECT_EQ (tab1.getNumObjectsSelected(), 0);
    EXPECT_EQ (tab2.getNumObjectsSelected(), 0);
    EXPECT_EQ (elsewhere.getNumObjectsSelected(), 1);
}

TEST_F (TrackOperationsTest, DeletingNothingOrATrackOfAnotherEditDoesNothing)
{
    auto edit = loadEdit (hierarchyEdit);
    auto other = loadEdit (hierarchyEdit);
    const auto before = xmlOf (*edit);
    const auto otherBefore = xmlOf (*other);

    edit->deleteTrack (nullptr);
    edit->deleteTrack (other->findTrackForID (idC));

    EXPECT_EQ (xmlOf (*edit), before);
    EXPECT_EQ (xmlOf (*other), otherBefore);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

//==============================================================================
TEST_F (TrackOperationsTest, SiblingTracks)
{
    // F holds A and B, followed by C.
    auto edit = loadEdit (R"(<EDIT>
        <FOLDERTRACK mediaId="0/a" name="F"><TRACK mediaId="0/b" name="A"/><TRACK mediaId="0/c" name="B"/></FOLDERTRACK>
        <TRACK mediaId="0/d" name="C"/>
      </EDIT>)");

    auto* f = edit->findTrackForID (ProjectItemID (0, 0xa));
    auto* a = edit->findTrackForID (ProjectItemID (0, 0xb));
    auto* b = edit->findTrackForID (ProjectItemID (0, 0xc));
    auto* c = edit->findTrackForID (ProjectItemID (0, 0xd));
    auto* first = edit->getAllTracks (false).getFirst();

    struct Case { const char* what; Track* from; int delta; bool sameLevel; Track* expected; };

    const Case cases[] =
    {
        { "last in folder, same level",     b, 1,  true,  nullptr },
        { "last in folder, any level",      b, 1,  false, c },
        { "folder to next top level",       f, 1,  true,  c },
        { "folder into its sub-tracks",     f, 1,  false, a },
        { "inside a folder, backwards",     b, -1, true,  a },
        { "first in folder, backwards",     a, -1, true,  nullptr },
        { "first in folder, any level",     a, -1, false, f },
        { "first top level, backwards",     first, -1, true,  nullptr },
        { "two steps",                      a, 2,  false, c },
    };

    for (const auto& cs : cases)
        EXPECT_EQ (cs.from->getSiblingTrack (cs.delta, cs.sameLevel), cs.expected) << cs.what;

    EXPECT_EQ (f->getIndexInEditTrackList() + 1, a->getIndexInEditTrackList());
    EXPECT_EQ (a->getIndexInEditTrackList() + 2, c->getIndexInEditTrackList());
}

TEST_F (TrackOperationsTest, ClipEdgesAroundATime)
{
    // Clips at 0 to 4 s and 6 to 10 s, on two tracks, one of them inside a folder.
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2"><CLIP type="midi" mediaId="0/20" start="0" length="4"/></TRACK>
        <FOLDERTRACK mediaId="0/3">
          <TRACK mediaId="0/4"><CLIP type="midi" mediaId="0/21" start="6" length="4"/></TRACK>
        </FOLDERTRACK>
      </EDIT>)");

    ASSERT_DOUBLE_EQ (edit->getLength(), 10.0);

    struct Case { double time, next, previous; };

    const Case cases[] =
    {
        { 4.0,      6.0,  0.0 },     // 4 itself is not past 4.0001
        { 10.0,     10.0, 6.0 },     // nothing ahead: the edit's end
        { 6.0,      10.0, 4.0 },
        { 0.00005,  4.0,  0.0 },
        { 5.0,      6.0,  4.0 },
        { -1.0,     0.0,  0.0 },
        { 12.0,     10.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (edit->getNextClipEdgeTime (c.time), c.next) << "after " << c.time;
        EXPECT_DOUBLE_EQ (edit->getPreviousClipEdgeTime (c.time), c.previous) << "before " << c.time;
    }
}

TEST_F (TrackOperationsTest, ClipQueriesReachIntoFolders)
{
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2"><CLIP type="midi" mediaId="0/20" start="0" length="4"/></TRACK>
        <FOLDERTRACK mediaId="0/3">
          <TRACK mediaId="0/4"><CLIP type="midi" mediaId="0/21" start="6" length="4"/>
                               <CLIP type="midi" mediaId="0/22" start="11" length="1"/></TRACK>
        </FOLDERTRACK>
      </EDIT>)");
    auto other = loadEdit (R"(<EDIT><TRACK mediaId="0/2"><CLIP type="midi" mediaId="0/30" start="0" length="1"/></TRACK></EDIT>)");

    auto* nested = edit->findClipForID (ProjectItemID (0, 0x21));
    ASSERT_NE (nested, nullptr);
    EXPECT_DOUBLE_EQ (nested->getStartTime(), 6.0);
    EXPECT_EQ (edit->findClipForID (ProjectItemID (0, 0x30)), nullptr);

    EXPECT_TRUE (edit->contains (nested));
    EXPECT_FALSE (edit->contains (other->findClipForID (ProjectItemID (0, 0x30))));
    EXPECT_FALSE (edit->contains (nullptr));

    // The walk meets the clips, in folders too, and the tempo track's default time
    // signature and key change.
    juce::Array<double> starts;
    int others = 0;
    EXPECT_TRUE (edit->visitAllTrackItems ([&] (TrackItem& item)
    {
        if (dynamic_cast<Clip*> (&item) != nullptr)
            starts.add (item.getStartTime());
        else
            ++others;

        return true;
    }));
    EXPECT_EQ (starts, juce::Array<double> ({ 0.0, 6.0, 11.0 }));
    EXPECT_EQ (others, 2);

    starts.clear();
    EXPECT_FALSE (edit->visitAllTrackItems ([&] (TrackItem& item) { starts.add (item.getStartTime()); return starts.size() < 2; }));
    EXPECT_EQ (starts.size(), 2);

    int visited = 0;
    EXPECT_TRUE (TrackList::visitAllTracksRecursive (nullptr, [&] (Track&) { ++visited; return true; }));
    EXPECT_TRUE (TrackList::visitAllTracks (nullptr, [&] (Track&) { ++visited; return true; }, false));
    EXPECT_EQ (visited, 0);

    TrackList::visitAllTracksRecursive (edit->getTrackList(), [&] (Track&) { ++visited; return true; });
    EXPECT_EQ (visited, edit->getTotalNumTracks());
}

//==============================================================================
TEST_F (TrackOperationsTest, EachKindOfTrackIsNamedAndTakesPluginsItsOwnWay)
{
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2" name="Bass"/>
        <FOLDERTRACK mediaId="0/3"/>
        <AUTOMATIONTRACK mediaId="0/4" name="Stored"/>
        <MARKERTRACK mediaId="0/5" name="Plain"/>
        <MARKERTRACK mediaId="0/6" name="Bars" trackType="1"/>
        <MARKERTRACK mediaId="0/7" name="Code" trackType="2"/>
        <TEMPOTRACK mediaId="0/8" name="Stored"/>
      </EDIT>)");

    auto vca = edit->getFilterCache()->getOrCreateFilterForState (VcaFilter::create());
    auto volume = edit->getFilterCache()->getOrCreateFilterForState (VolumeAndPanFilter::create());
    ASSERT_TRUE (vca != nullptr && volume != nullptr);

    struct Case { int item; const char* name; const char* description; bool takesVolume, takesVca; };

    const Case cases[] =
    {
        { 2, "Bass",         "Track - \"Bass\"",                true,  false },
        { 3, "Folder 1",     "Folder - \"Folder 1\"",           true,  true  },
        { 4, "",             "Automation",                      false, false },
        { 5, "Plain",        "Marker Track - \"Plain\"",        false, false },
        { 6, "Bars - B&B",   "Marker Track - \"Bars - B&B\"",   false, false },
        { 7, "Code - TC",    "Marker Track - \"Code - TC\"",    false, false },
        { 8, "Tempo",        "Global Track",                    false, false },
    };

    for (const auto& c : cases)
    {
        auto* t = edit->findTrackForID (ProjectItemID (0, c.item));
        ASSERT_NE (t, nullptr) << c.item;
        EXPECT_EQ (t->getName(), c.name) << c.item;
        EXPECT_EQ (t->getSelectableDescription(), c.description) << c.item;
        EXPECT_EQ (t->acceptsFilter (*volume), c.takesVolume) << c.item;
        EXPECT_EQ (t->acceptsFilter (*vca), c.takesVca) << c.item;
    }

    // Through the plug-in list: nothing lands on a track that refuses it.
    for (int item : { 4, 5, 8 })
    {
        auto* list = edit->findTrackForID (ProjectItemID (0, item))->getFilterList();

        if (list != nullptr)
        {
            const int count = list->size();
            EXPECT_EQ (list->insertFilter (VolumeAndPanFilter::create(), -1), nullptr) << item;
            EXPECT_EQ (list->size(), count) << item;
        }
    }

    auto* bass = edit->findTrackForID (ProjectItemID (0, 2));
    EXPECT_EQ (bass->getFilterList()->insertFilter (VcaFilter::create(), -1), nullptr);
}

TEST_F (TrackOperationsTest, FolderTakesOneVcaAndSaysOnceWhenItBecomesASubmix)
{
    auto edit = loadEdit (R"(<EDIT><FOLDERTRACK mediaId="0/3"/></EDIT>)");
    auto* folder = dynamic_cast<FolderTrack*> (edit->findTrackForID (ProjectItemID (0, 3)));
    ASSERT_NE (folder, nullptr);
    auto& bubbles = quorvelle_test::TestCallouts::get().bubbleErrors;
    bubbles.clear();

    EXPECT_NE (folder->getFilterList()->insertFilter (VcaFilter::create(), -1), nullptr);
    EXPECT_EQ (folder->getFilterList()->insertFilter (VcaFilter::create(), -1), nullptr);
    EXPECT_FALSE (folder->isSubmixFolder());
    EXPECT_TRUE (bubbles.isEmpty());

    EXPECT_NE (folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1), nullptr);
    EXPECT_TRUE (folder->isSubmixFolder());
    EXPECT_NE (folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1), nullptr);

    EXPECT_EQ (bubbles.joinIntoString ("|"), "Converted to submix track");

}

//==============================================================================
TEST_F (TrackOperationsTest, RenderCheckOfSelectedTracks)
{
    // Audio track numbers: Short 1, Fine 2, Fed 3, Feeder 4 (feeds Fed), Muted 5, Bare 6.
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2" name="Short"><CLIP type="midi" mediaId="0/20" start="1" length="0.2"/></TRACK>
        <TRACK mediaId="0/3" name="Fine"><CLIP type="midi" mediaId="0/21" start="1" length="0.25"/></TRACK>
        <TRACK mediaId="0/4" name="Fed"/>
        <TRACK mediaId="0/5" name="Feeder"><OUTPUTDEVICES><DEVICE name="track 3"/></OUTPUTDEVICES>
                                           <CLIP type="midi" mediaId="0/22" start="0" length="3"/></TRACK>
        <TRACK mediaId="0/6" name="Muted" mute="1"><CLIP type="midi" mediaId="0/23" start="0" length="5"/></TRACK>
        <TRACK mediaId="0/7" name="Bare"/>
      </EDIT>)");
    edit->updateMuteSoloStatuses();

    auto track = [&] (int item) { return edit->findTrackForID (ProjectItemID (0, item)); };
    const juce::String mutedText ("This operation can only be performed on tracks that are not muted or soloed");
    const juce::String shortText ("The material in the selected tracks is too short to render");
    const juce::String noClipsText ("There aren't any clips in these tracks to render");

    struct Case { const char* what; juce::Array<Track*> tracks; double rangeLength; int answer; bool expected;
                  juce::String bubble; bool asked; };

    const Case cases[] =
    {
        { "nothing selected",       {},                     5.0, 0, false, {},          false },
        { "a muted one among them", { track (3), track (6) }, 5.0, 0, false, mutedText,   false },
        { "0.2 s of material",      { track (2) },          5.0, 0, false, shortText,   false },
        { "0.25 s of material",     { track (3) },          5.0, 0, true,  {},          false },
        { "clips of a feeding track", { track (4) },        5.0, 0, true,  {},          false },
        { "no clips, short range",  { track (7) },          0.1, 0, false, noClipsText, false },
        { "no clips, user renders", { track (7) },          5.0, 1, true,  {},          true  },
        { "no clips, user cancels", { track (7) },          5.0, 0, false, {},          true  },
    };

    for (const auto& c : cases)
    {
        auto& callouts = quorvelle_test::TestCallouts::get();
        callouts.reset();

        if (c.answer != 0)
            callouts.yesNoCancelAnswers.push_back (c.answer);

        EXPECT_EQ (checkTracksCanBeRendered (c.tracks, { 10.0, 10.0 + c.rangeLength }), c.expected) << c.what;
        EXPECT_EQ (callouts.bubbleErrors.joinIntoString ("|"), c.bubble) << c.what;
        ASSERT_EQ (callouts.questionsAsked.size(), c.asked ? 1 : 0) << c.what;

        if (c.asked)
        {
            EXPECT_EQ (callouts.questionsAsked[0].title, "Render");
            EXPECT_EQ (callouts.questionsAsked[0].message, "There aren't any clips in these tracks to render, render anyway?");
            EXPECT_EQ (callouts.questionsAsked[0].button1, "Render");
        }
    }

    // A track silenced by another track's solo is refused like a muted one.
    track (3)->setSolo (true);
    edit->updateMuteSoloStatuses();
    quorvelle_test::TestCallouts::get().reset();
    EXPECT_FALSE (checkTracksCanBeRendered ({ track (3), track (2) }, { 0.0, 5.0 }));
    EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.joinIntoString ("|"), mutedText);
}

//==============================================================================
TEST_F (TrackOperationsTest, PluginsProcessOnlyWhileTheirTrackAndEveryTrackAboveDo)
{
    auto edit = loadEdit (hierarchyEdit);
    auto* f = edit->findTrackForID (idF);
    auto* h = edit->findTrackForID (idH);
    auto* gainA = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*edit->findTrackForID (idA)->getFilterList());
    auto* gainB = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*edit->findTrackForID (idB)->getFilterList());
    auto* gainC = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*edit->findTrackForID (idC)->getFilterList());
    ASSERT_TRUE (gainA != nullptr && gainB != nullptr && gainC != nullptr);

    struct Step { Track* track; bool process; bool a, b, c; };

    const Step steps[] =
    {
        { f, false, false, false, true },
        { h, false, false, false, true },
        { f, true,  true,  false, true },     // B stays off: H still is
        { h, true,  true,  true,  true },
    };

    for (const auto& s : steps)
    {
        s.track->process = s.process;
        EXPECT_EQ (gainA->process.get(), s.a) << s.track->getName() << " " << s.process;
        EXPECT_EQ (gainB->process.get(), s.b) << s.track->getName() << " " << s.process;
        EXPECT_EQ (gainC->process.get(), s.c) << s.track->getName() << " " << s.process;
    }
}

TEST_F (TrackOperationsTest, FlippingPluginEnablementLeavesTheVolumePluginAlone)
{
    auto edit = loadEdit (hierarchyEdit);
    auto* c = edit->findTrackForID (idC);
    auto& list = *c->getFilterList();

    // Only a volume plug-in: nothing that may be flipped.
    ASSERT_NE (list.insertFilter (VolumeAndPanFilter::create(), -1), nullptr);
    ASSERT_NE (dynamic_cast<VolumeAndPanFilter*> (list.getFilters().getFirst()), nullptr);
    const auto before = c->state.toXmlString();
    c->flipAllFiltersEnablement();
    EXPECT_EQ (c->state.toXmlString(), before);

    auto* first = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (list);
    auto* second = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (list);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    second->setEnabled (false);

    c->flipAllFiltersEnablement();      // one of them on: all go off, the volume stays on
    EXPECT_FALSE (first->isEnabled());
    EXPECT_FALSE (second->isEnabled());
    EXPECT_TRUE (list.getFilters().getFirst()->isEnabled());

    c->flipAllFiltersEnablement();      // all off: all go on
    EXPECT_TRUE (first->isEnabled());
    EXPECT_TRUE (second->isEnabled());
}

//==============================================================================
TEST_F (TrackOperationsTest, TagsComeFromAudioAndAutomationTracksSortedByCase)
{
    auto edit = loadEdit (R"(<EDIT>
        <TRACK mediaId="0/2" tags="drums|a"/>
        <TRACK mediaId="0/3" tags=" Drums |drums"/>
        <FOLDERTRACK mediaId="0/4" tags="folderOnly"><TRACK mediaId="0/5" tags="  "/></FOLDERTRACK>
        <AUTOMATIONTRACK mediaId="0/6" tags="B"/>
      </EDIT>)");

    auto& manager = *edit->getViewState().trackManager;
    EXPECT_EQ (manager.getAllTags().joinIntoString (","), "B,Drums,a,drums");

    // A folder's tags change still refreshes the lists, without adding its own.
    edit->findTrackForID (ProjectItemID (0, 4))->setTags ("other");
    edit->findTrackForID (ProjectItemID (0, 2))->setTags ("zed");
    EXPECT_EQ (manager.getAllTags().joinIntoString (","), "B,Drums,drums,zed");
}
