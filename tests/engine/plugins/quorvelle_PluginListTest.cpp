/*
 * Checks how plug-ins are created, kept in lists, moved, undone, saved and purged. A state tree
 * goes to the filter cache, which makes or finds the object for it; a list then places that tree
 * among the children of its track or master state, and its objects follow the order of the trees.
 * The tests mark states with a testName property and read the names back in list order. Later
 * tests write an edit to a temporary file and load it again, to compare plug-ins and unknown
 * states with what went in.
 */
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Starts from an edit with at least two audio tracks and emptied filter lists, so that names
    // and positions in a test come from its own insertions.
    class PluginListTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
            edit->ensureNumberOfAudioTracks (2);
            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_GE (tracks.size(), 2);

            // Only the plug-ins a test adds: new tracks come with the standard ones.
            for (auto* t : edit->getAllTracks (true))
                if (auto* l = t->getFilterList())
                    l->removeAllFilters();

            edit->getMasterFilterList()->removeAllFilters();
        }

        AudioFilterList& list (int trackIndex = 0)      { return *tracks[trackIndex]->getFilterList(); }

        // Builds a state without a plug-in object; the object comes when a list or the cache is
        // given the state. The name is kept as a property, so it survives copying, moving and
        // saving.
        static juce::ValueTree gainState (const juce::String& name)
        {
            auto v = AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName());
            v.setProperty ("testName", name, nullptr);
            return v;
        }

        /** The kept states of the one type this build does not know. */
        static juce::Array<juce::ValueTree> keptStates (const AudioFilterList& l)
        {
            juce::Array<juce::ValueTree> result;

            for (auto& v : l.getUnavailableFilterStates())
                if (v[ModelIds::type].toString() == "someExternalThing")
                    result.add (v);

            return result;
        }

        static juce::StringArray namesOf (const AudioFilterList& l)
        {
            juce::StringArray result;

            // Reads the names from the plug-in objects and not from the tree, so a comparison
            // shows whether the objects have followed the tree's order.
            for (auto* f : l.getFilters())
                result.add (f->state.getProperty ("testName").toString());

            return result;
        }

        // Appends one gain plug-in per name, index -1 meaning the end. A failed ASSERT leaves this
        // helper but not the test that called it, which then goes on with a shorter list.
        void fill (AudioFilterList& l, const juce::StringArray& names)
        {
            for (auto& n : names)
                ASSERT_NE (l.insertFilter (gainState (n), -1), nullptr) << n;
        }

        juce::Array<AudioTrack*> tracks;
        ScopedTempFolder temp;
    };
}

//==============================================================================
TEST_F (PluginListTest, TheCacheGivesOneObjectPerTreeAndANewOneForACopy)
{
    auto& cache = *edit->getFilterCache();
    auto state = gainState ("A");

    auto a = cache.getOrCreateFilterForState (state);
    ASSERT_NE (a, nullptr);
    // Asking again with the same tree must not build a second object, or two plug-ins would act on
    // one state.
    EXPECT_EQ (cache.getOrCreateFilterForState (state), a);

    // The id is made on construction, with project part 0, and written into the tree.
    const auto id = a->itemID;
    EXPECT_EQ (id.getProjectID(), 0);
    // The item part of the id is stored in hexadecimal, so item 26 would be written as "0/1a".
    EXPECT_EQ (state.getProperty (ModelIds::id).toString(), "0/" + juce::String::toHexString (id.getItemID()));

    auto copy = state.createCopy();
    auto b = cache.getOrCreateFilterForState (copy);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (b, a);
    // The copy was taken after the id had been written, so both objects carry the same one. A
    // lookup by id then gives the first of them, and an invalid id gives null.
    EXPECT_EQ (b->itemID, id);
    EXPECT_EQ (cache.getFilterFor (id), a);
    EXPECT_EQ (cache.getFilterFor ({}), nullptr);
}

TEST_F (PluginListTest, UnknownTypesMakeNoPluginAndAreLogged)
{
    CapturingLogger logger;
    auto& cache = *edit->getFilterCache();

    // Type names are matched exactly, so "TestGain" fails where "testGain" works. An empty type is
    // an ordinary failure as well, logged with nothing after the colon.
    for (auto* type : { "madeUpType", "TestGain", "racks", "" })
    {
        SCOPED_TRACE (type);
        auto v = AudioFilterList::createDefaultFilterState (type);
        EXPECT_EQ (cache.getOrCreateFilterForState (v), nullptr);
        EXPECT_TRUE (logger.contains (juce::String ("*** ERROR: Failed to create plugin: ") + type));
        // No id may be written into a tree that yields no plug-in; the state stays as it was
        // given.
        EXPECT_FALSE (v.hasProperty (ModelIds::id));
        EXPECT_EQ (list().insertFilter (v, -1), nullptr);
    }

    EXPECT_EQ (cache.createNewFilter ("TestGain", {}), nullptr);
    EXPECT_NE (cache.createNewFilter ("testGain", {}), nullptr);
}

TEST_F (PluginListTest, TypesNoBuiltInMakesAreOfferedToTheApplication)
{
    CapturingLogger logger;
    auto& callouts = TestCallouts::get();
    callouts.previewVolumeFilterMaker = [] (const AudioFilterCreationInfo& info) -> AudioFilter::Ptr
    {
        // The application is offered the types that no built-in makes, so it has to return null
        // for those it does not know either. The cache then reports the failure as usual.
        if (info.state.getProperty (ModelIds::type).toString() != "PreviewVolume")
            return {};

        return AudioFilter::Ptr (new VolumeAndPanFilter (info));
    };

    auto& cache = *edit->getFilterCache();
    auto preview = AudioFilterList::createDefaultFilterState ("PreviewVolume");
    auto made = cache.getOrCreateFilterForState (preview);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (cache.getOrCreateFilterForState (preview), made);   // cached like any other
    EXPECT_FALSE (logger.contains ("Failed to create plugin"));

    // A built-in type never reaches the application; an unknown one still fails.
    EXPECT_NE (cache.getOrCreateFilterForState (AudioFilterList::createDefaultFilterState ("volume")), nullptr);
    EXPECT_EQ (cache.getOrCreateFilterForState (AudioFilterList::createDefaultFilterState ("madeUpType")), nullptr);
    // "PreviewVolume" was requested twice but appears once, as the second request was met from the
    // cache. "volume" is absent because a built-in made it.
    EXPECT_EQ (callouts.previewVolumeTypesAsked, juce::StringArray ("PreviewVolume", "madeUpType"));
    EXPECT_TRUE (logger.contains ("*** ERROR: Failed to create plugin: madeUpType"));
}

TEST_F (PluginListTest, UnusedPluginsArePurgedButNotWhileANodeHoldsThem)
{
    // Counts deletions from outside, since the plug-in itself cannot be asked once it is gone.
    struct DeletionWatcher  : public SelectableListener
    {
        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable*) override  { ++deletions; }
        int deletions = 0;
    };

    auto* a = insertTestFilter<TestGainFilter> (list());
    auto* b = insertTestFilter<TestGainFilter> (list());
    ASSERT_TRUE (a != nullptr && b != nullptr);

    DeletionWatcher watchA, watchB;
    a->addSelectableListener (&watchA);
    b->addSelectableListener (&watchB);

    // The node made from b keeps that plug-in alive after it has left the list, as playback may
    // still be using it. Nothing of the kind holds a.
    std::unique_ptr<AudioNode> node (b->createAudioNode (new PositionSourceNode(), false));

    list().removeAllFilters();

    // The changed-plug-in set lets go about 500 ms after the change: purge until it has
    // (on a loaded machine the message loop may get to it later).
    EXPECT_TRUE (pumpUntil ([&]
    {
        // A purge leaves alone what is still referenced, so it is repeated in the pumped loop
        // until the last holder of a has let go.
        edit->getFilterCache()->purgeUnused();
        return watchA.deletions == 1;
    }, 10000));

    EXPECT_EQ (watchA.deletions, 1);
    EXPECT_EQ (watchB.deletions, 0);

    // Deleting the node drops the last reference to b, and the next purge deletes it without
    // further waiting.
    node.reset();
    edit->getFilterCache()->purgeUnused();
    EXPECT_EQ (watchB.deletions, 1);
}

TEST_F (PluginListTest, UndoingARemovalBringsBackTheSameObject)
{
    auto* a = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (a, nullptr);
    auto& um = edit->getUndoManager();

    // A new transaction separates the removal from the insertion before it; otherwise one undo
    // could take back both and leave the list empty.
    um.beginNewTransaction();
    a->removeFilter();
    EXPECT_EQ (list().size(), 0);

    um.undo();
    ASSERT_EQ (list().size(), 1);
    // The cache still holds the removed plug-in, so the restored tree finds the same object and
    // pointers to it stay valid.
    EXPECT_EQ (list().getFilters().getFirst(), a);
}

TEST_F (PluginListTest, ListsHoldAtMostTheirLimit)
{
    struct Case { const char* what; AudioFilterList* target; int limit; };
    // The limits differ by kind of list: 16 plug-ins on a track, 4 on the master.
    const Case cases[] = {
        { "track",  &list(),                      16 },
        { "master", edit->getMasterFilterList(),  4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.target, nullptr);

        for (int i = 0; i < c.limit; ++i)
            ASSERT_NE (c.target->insertFilter (gainState (juce::String (i)), -1), nullptr);

        EXPECT_EQ (c.target->insertFilter (gainState ("one too many"), -1), nullptr);
        EXPECT_EQ (c.target->size(), c.limit);

        // A move inside a full list is refused too.
        auto first = c.target->getFilters().getFirst();
        // The move would not change the count, yet the check for a full list comes first. Code
        // that reorders a full list therefore cannot go through insertFilter.
        EXPECT_EQ (c.target->insertFilter (first->state, 2), nullptr);
        EXPECT_EQ (c.target->getFilters().getFirst(), first);
    }
}

TEST_F (PluginListTest, InsertionPlacesTheTreeAmongOtherChildren)
{
    auto& trackState = tracks[0]->state;
    // An empty track state makes the child positions below exact.
    trackState.removeAllChildren (nullptr);
    trackState.appendChild (juce::ValueTree ("OTHER1"), nullptr);
    trackState.appendChild (juce::ValueTree ("OTHER2"), nullptr);
    fill (list(), { "A", "B" });
    trackState.appendChild (juce::ValueTree ("LATER"), nullptr);

    // The children are now OTHER1, OTHER2, A, B, LATER at positions 0 to 4. List indexes count
    // plug-ins alone, so list index 0 is child 2.
    ASSERT_EQ (trackState.indexOf (list().getFilters()[0]->state), 2);

    list().insertFilter (gainState ("first"), 0);
    EXPECT_EQ (trackState.getChild (2).getProperty ("testName").toString(), "first");

    // An index past the end means after the last plug-in and not after the last child. With
    // "first" at 2, A at 3 and B at 4, the new one becomes child 5 and LATER moves to 6.
    list().insertFilter (gainState ("last"), 99);
    EXPECT_EQ (trackState.getChild (5).getProperty ("testName").toString(), "last");
    EXPECT_TRUE (trackState.getChild (6).hasType ("LATER"));

    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "first", "A", "B", "last" }));
}

TEST_F (PluginListTest, MovingWithinAndBetweenLists)
{
    fill (list(), { "A", "B", "C", "D" });

    // Inserting a state that is already in the list moves it, and the index is its position
    // afterwards: A goes to 2, behind B and C.
    list().insertFilter (list().getFilters()[0]->state, 2);
    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "B", "C", "A", "D" }));

    // Reordering the tree reorders the objects.
    auto& trackState = tracks[0]->state;
    // Here the tree is changed without going through the list, which has to notice the move and
    // reorder its objects.
    trackState.moveChild (trackState.indexOf (list().getFilters()[3]->state), 0, nullptr);
    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "D", "B", "C", "A" }));

    // A plug-in given to another track's list moves there, and tracks stop showing its parameter.
    auto* moving = dynamic_cast<TestGainFilter*> (list().getFilters()[1]);
    ASSERT_NE (moving, nullptr);
    // The second track is set to show the gain of B while B still sits on the first track, so the
    // move has a shown parameter to clear.
    tracks[1]->currentAutoParamFilter = moving->itemID;
    tracks[1]->currentAutoParamTag = juce::String ("gain");
    ASSERT_TRUE (tracks[1]->hasCurrentAutomationParameter());

    // The move returns the same object, so its id and pointers to it outlast the change of track.
    ASSERT_EQ (list (1).insertFilter (moving->state, -1), moving);
    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "D", "C", "A" }));
    EXPECT_EQ (namesOf (list (1)), juce::StringArray ({ "B" }));
    EXPECT_EQ (moving->getOwnerTrack(), tracks[1]);
    EXPECT_FALSE (tracks[1]->hasCurrentAutomationParameter());

    // Sorting a selection into list order.
    auto filters = list().getFilters();
    // The list now holds D, C and A, so positions 0 and 2 are compared in both directions.
    EXPECT_LT (AudioFilter::compareListPositions (filters[0], filters[2]), 0);
    EXPECT_GT (AudioFilter::compareListPositions (filters[2], filters[0]), 0);
}

TEST_F (PluginListTest, RemovalDeselectsButAMoveDoesNot)
{
    fill (list(), { "A", "B" });
    SelectionManager sm;
    auto* a = list().getFilters()[0];
    auto* b = list().getFilters()[1];

    sm.select (a, false);
    auto& trackState = tracks[0]->state;
    // moveChild keeps the tree under its parent, so the list sees a reorder and not a removal
    // followed by an insertion; the latter would cost the selection.
    trackState.moveChild (trackState.indexOf (a->state), trackState.indexOf (b->state), nullptr);
    EXPECT_EQ (list().getFilters()[1], a);
    EXPECT_TRUE (sm.isSelected (a));

    sm.select (b, false);
    // A real removal has to deselect, or the selection would go on pointing at a plug-in that is
    // no longer in the edit.
    b->removeFilter();
    EXPECT_FALSE (sm.isSelected (b));
}

TEST_F (PluginListTest, StatesAddedAtTheStartKeepTheirOrder)
{
    fill (list(), { "old" });

    juce::ValueTree source ("SOURCE");

    for (auto* n : { "X", "Y", "Z" })
        source.appendChild (gainState (n), nullptr);

    // The first flag clears the list beforehand and the second puts the states at the start.
    // Inserting each at index 0 in turn would give Z, Y, X, so the position has to advance with
    // each state.
    list().addFiltersFromState (source, false, true);
    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "X", "Y", "Z", "old" }));

    // With the clearing flag set, the "old" plug-in and the three from the first call all go
    // before the new ones are added.
    list().addFiltersFromState (source, true, false);
    EXPECT_EQ (namesOf (list()), juce::StringArray ({ "X", "Y", "Z" }));
    EXPECT_EQ (source.getNumChildren(), 3);   // copies were inserted
}

TEST_F (PluginListTest, NewIdsAreGivenToPastedPluginsOnly)
{
    auto xml = juce::parseXML ("<TRACK><FILTER type=\"a\" id=\"0/5\"><FILTER type=\"inner\" id=\"0/6\"/></FILTER>"
                               "<CLIP><FILTER type=\"b\" id=\"0/7\"/></CLIP></TRACK>");
    ASSERT_NE (xml, nullptr);
    AudioFilterCache::assignNewIDsToFilters (*xml);

    auto* outer = xml->getChildByName ("FILTER");
    EXPECT_NE (outer->getStringAttribute ("id"), "0/5");
    EXPECT_TRUE (outer->getStringAttribute ("id").startsWith ("0/"));
    // A FILTER nested inside another keeps its id: the walk stops at the outer one, and the
    // contents of a plug-in are left to it.
    EXPECT_EQ (outer->getChildByName ("FILTER")->getStringAttribute ("id"), "0/6");
    // Elements that are not plug-ins, such as a clip, are searched for plug-ins inside them.
    EXPECT_NE (xml->getChildByName ("CLIP")->getChildByName ("FILTER")->getStringAttribute ("id"), "0/7");
}

TEST_F (PluginListTest, SaveAndReloadKeepsPluginsAndUnknownStatesExactly)
{
    fill (list(), { "A" });
    fill (*edit->getMasterFilterList(), { "M" });

    // A plug-in type this build does not know, with children of its own.
    auto unknown = juce::parseXML ("<FILTER type=\"someExternalThing\" id=\"0/abc\" odd=\"1.50\" name=\"Keep &amp; me\">"
                                   "<VSTDATA blob=\"AAAA\"/><CUSTOM a=\"b\"><DEEP/></CUSTOM></FILTER>");
    ASSERT_NE (unknown, nullptr);
    // One line without a header makes the text independent of layout, so a plain comparison shows
    // a lost attribute, a changed order or a value rewritten from 1.50 to 1.5.
    const auto unknownText = unknown->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The tree is added directly because insertFilter returns null for a type it cannot make.
    tracks[0]->state.appendChild (juce::ValueTree::fromXml (*unknown), nullptr);
    // B is added behind the unknown state, which thus lies between two plug-ins that do load.
    fill (list(), { "B" });

    ASSERT_EQ (keptStates (list()).size(), 1);

    const auto id = list().getFilters()[0]->itemID;
    auto file = temp.folder.getChildFile ("Plugins.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));

    auto reloaded = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 10, file);
    auto reloadedTracks = reloaded->getTracksOfType<AudioTrack>();
    ASSERT_GE (reloadedTracks.size(), 1);
    auto& reloadedList = *reloadedTracks[0]->getFilterList();

    // The unknown state makes no object and leaves no gap in the list; it is reached through the
    // unavailable states instead.
    EXPECT_EQ (namesOf (reloadedList), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (reloadedList.getFilters()[0]->itemID, id);
    EXPECT_EQ (namesOf (*reloaded->getMasterFilterList()), juce::StringArray ({ "M" }));

    auto unavailable = keptStates (reloadedList);
    ASSERT_EQ (unavailable.size(), 1);
    EXPECT_EQ (unavailable[0].createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), unknownText);

    // And again through a second save: nothing of it is lost or rewritten.
    auto second = temp.folder.getChildFile ("Plugins2.quorvelleedit");
    ASSERT_TRUE (reloaded->writeToFile (second));
    auto xml = juce::parseXML (second);
    ASSERT_NE (xml, nullptr);
    int found = 0;

    // The saved XML is searched itself, because loading it again could hide a difference in how
    // the state was written.
    for (auto* e : xml->getChildIterator())
        if (e->hasTagName ("TRACK"))
            for (auto* f : e->getChildWithTagNameIterator ("FILTER"))
                if (f->getStringAttribute ("type") == "someExternalThing")
                {
                    ++found;
                    EXPECT_EQ (f->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), unknownText);
                }

    // Exactly one copy must be there: none would mean it was lost, two that it was saved both as
    // an unavailable state and as a child of the track.
    EXPECT_EQ (found, 1);
}

TEST_F (PluginListTest, OnlyNeighbouringPluginsOfOneListCanBeWrappedInARack)
{
    fill (list(), { "A", "B", "C", "D" });
    auto f = list().getFilters();
    fill (list (1), { "other" });
    auto* elsewhere = list (1).getFilters()[0];

    // Gives the names that would go into the rack, in the order collectFiltersToWrap returns them.
    auto wrapped = [] (juce::Array<Selectable*> selection)
    {
        juce::StringArray names;

        for (auto* p : collectFiltersToWrap (selection))
            names.add (p->state.getProperty ("testName").toString());

        return names;
    };

    EXPECT_EQ (wrapped ({ f[1], f[2], f[3] }), juce::StringArray ({ "B", "C", "D" }));
    // The order of selection does not matter; the result follows the list.
    EXPECT_EQ (wrapped ({ f[3], f[1], f[2] }), juce::StringArray ({ "B", "C", "D" }));
    // C is missing between B and D, so nothing is collected at all, rather than the part before
    // the gap.
    EXPECT_TRUE (wrapped ({ f[1], f[3] }).isEmpty());
    EXPECT_FALSE (AudioFilterList::canWrapFiltersInRack ({ f[1], f[3] }));
    // The plug-in from the other list ends the scan after A, although B is selected and lies next
    // to A.
    EXPECT_EQ (wrapped ({ f[0], elsewhere, f[1] }), juce::StringArray ({ "A" }));
    EXPECT_TRUE (wrapped ({ tracks[0] }).isEmpty());

    // A plug-in that may not go into a rack ends the scan.
    dynamic_cast<TestGainFilter*> (f[2])->rackable = false;
    // C cannot be wrapped, so D is not reached either and B remains alone.
    EXPECT_EQ (wrapped ({ f[1], f[2], f[3] }), juce::StringArray ({ "B" }));
    // One plug-in left over is enough for a yes, so the answer does not promise that the whole
    // selection will be wrapped. Here C stays outside.
    EXPECT_TRUE (AudioFilterList::canWrapFiltersInRack ({ f[1], f[2] }));
}

TEST_F (PluginListTest, TheMasterVolumePluginComesLastAmongTheEditsPlugins)
{
    auto file = temp.folder.getChildFile ("Master.quorvelleedit");
    file.replaceWithText ("<EDIT><MASTERVOLUME><FILTER type=\"volume\" testName=\"masterVolume\"/></MASTERVOLUME>"
                          "<MASTERFILTERS><FILTER type=\"testGain\" testName=\"M\"/></MASTERFILTERS>"
                          "<TRACK><FILTER type=\"testGain\" testName=\"T\"/></TRACK></EDIT>");
    // The file puts the master volume first and the track last, so the order found below cannot
    // come from the order in the file.
    Edit loaded (ProjectItemID(), 0, nullptr, 10, file);

    auto* masterVolume = loaded.getMasterVolumeFilter();
    ASSERT_NE (masterVolume, nullptr);
    EXPECT_EQ (masterVolume->state.getParent().getType(), ModelIds::MASTERVOLUME);

    auto names = [] (const juce::ReferenceCountedArray<AudioFilter>& filters)
    {
        juce::StringArray result;

        for (auto* f : filters)
            result.add (f->state.getProperty ("testName").toString());

        return result;
    };

    // Tracks come first, then the master list, then the master volume, which is included when the
    // flag is true.
    EXPECT_EQ (names (loaded.getAllFilters (true)), juce::StringArray ({ "T", "M", "masterVolume" }));
    EXPECT_EQ (names (loaded.getAllFilters (false)), juce::StringArray ({ "T", "M" }));
    EXPECT_EQ (loaded.getTrackContainingFilter (loaded.getAllFilters (false)[0].get()), loaded.getTracksOfType<AudioTrack>()[0]);
    // The master volume belongs to no track, so callers have to expect null here.
    EXPECT_EQ (loaded.getTrackContainingFilter (masterVolume), nullptr);
}
