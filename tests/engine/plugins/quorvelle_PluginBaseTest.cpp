/*
 * Drives one plug-in's base behaviour through the test gain filter: change callbacks, sidechain
 * wires and sources, rack membership, master links and the quick-control parameter. The fixture
 * empties the filter lists of a new edit, and the tests then insert plug-ins or build them
 * straight from the filter cache. Most checks write to the plug-in or its state tree and read back
 * from the other side, since the tree is what is saved and undone. Wires, links and names are
 * therefore compared both as objects and as properties or children of the state.
 */
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Gives a test an edit with at least four audio tracks, named by position, and with emptied
    // filter lists. SetUp has to run the base class first, because that is where the edit it works
    // on comes from.
    class PluginBaseTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
            edit->ensureNumberOfAudioTracks (4);
            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_GE (tracks.size(), 4);

            // Only the plug-ins a test adds: new tracks come with the standard ones.
            for (auto* t : edit->getAllTracks (true))
                if (auto* l = t->getFilterList())
                    l->removeAllFilters();

            // The loop above goes through the tracks' own lists, so the master list is emptied
            // separately.
            edit->getMasterFilterList()->removeAllFilters();

            // Names follow the position from 1, so tracks[2] is "T3". The sidechain tests depend
            // on this when they spell out source names such as "3. T3".
            for (int i = 0; i < tracks.size(); ++i)
                tracks[i]->setName ("T" + juce::String (i + 1));
        }

        // Puts a new gain plug-in into the list of the given track, counted from 0. The pointer is
        // a plain one and may be null, so callers check it before use.
        TestGainFilter* addGain (int trackIndex = 0)
        {
            return insertTestFilter<TestGainFilter> (*tracks[trackIndex]->getFilterList());
        }

        juce::Array<AudioTrack*> tracks;
    };
}

//==============================================================================
TEST_F (PluginBaseTest, ProcessChangesGoToProcessingChangedOthersToChanged)
{
    auto* f = addGain();
    ASSERT_NE (f, nullptr);
    // Insertion may already have reported changes, so the test compares against this count and not
    // against zero.
    const int changesBefore = f->numChanged;

    f->state.setProperty (ModelIds::process, false, nullptr);
    EXPECT_EQ (f->numProcessingChanged, 1);
    EXPECT_EQ (f->numChanged, changesBefore);

    f->state.setProperty ("someSetting", 3, nullptr);
    EXPECT_EQ (f->numChanged, changesBefore + 1);
    EXPECT_EQ (f->numProcessingChanged, 1);
}

TEST_F (PluginBaseTest, TheWireListFollowsItsChild)
{
    auto* f = addGain();
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getWireList(), nullptr);

    // The first wire brings the wire list into being; before it, getWireList gives null and not an
    // empty list.
    f->addSidechainConnection (0, 1);
    ASSERT_NE (f->getWireList(), nullptr);
    f->addSidechainConnection (0, 1);   // an existing wire adds nothing
    EXPECT_EQ (wiresOf (*f), (WireVector { { 0, 1 } }));

    // Taking out the last wire removes the whole child tree as well, so a plug-in without wires
    // leaves no empty element in its state.
    f->removeSidechainConnection (0, 1);
    EXPECT_FALSE (f->state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS).isValid());
    EXPECT_EQ (f->getWireList(), nullptr);

    // A plug-in rebuilt from a state with wires has them at once.
    f->addSidechainConnection (2, 0);
    // The cache knows plug-ins by their tree, so a copied tree yields a second object, which has
    // to read its wires from the state while it is built.
    auto copy = edit->getFilterCache()->getOrCreateFilterForState (f->state.createCopy());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (wiresOf (*copy), (WireVector { { 2, 0 } }));
}

TEST_F (PluginBaseTest, APluginThatCannotBeDisabledStaysEnabledWithoutAnUndoStep)
{
    auto* f = addGain();
    ASSERT_NE (f, nullptr);
    auto& um = edit->getUndoManager();

    f->disableable = false;
    // With the history emptied first, canUndo below tells about the setEnabled call alone and not
    // about the insertion of the plug-in.
    um.clearUndoHistory();
    um.beginNewTransaction();
    f->setEnabled (false);
    EXPECT_TRUE (f->isEnabled());
    EXPECT_FALSE (um.canUndo());

    // The same call with the flag turned back on shows that the refusal came from the flag, and
    // that a real change does leave an undo step.
    f->disableable = true;
    f->setEnabled (false);
    EXPECT_FALSE (f->isEnabled());
    EXPECT_TRUE (um.canUndo());
}

TEST_F (PluginBaseTest, SidechainSourcesAreNumberedOverAllAudioTracks)
{
    // The plug-in sits on T2, which cannot feed itself and is left out. The numbers still count
    // all audio tracks, so the list jumps from 1 to 3 instead of renumbering.
    auto* f = addGain (1);
    ASSERT_NE (f, nullptr);

    EXPECT_EQ (f->getSidechainSourceNames (true), juce::StringArray ({ "<none>", "1. T1", "3. T3", "4. T4" }));
    EXPECT_EQ (f->getSidechainSourceNames (false), juce::StringArray ({ "1. T1", "3. T3", "4. T4" }));
}

TEST_F (PluginBaseTest, ChoosingASourceAddsTheDefaultWiresOnce)
{
    using Wires = WireVector;

    // Four wires are expected from two inputs upwards. With 2 inputs they pair up: 0 and 1 go to
    // input 0, 2 and 3 to input 1. With 3 inputs the last wire is held at input 2. With no named
    // inputs the result is the same as with 4.
    struct Case { int numInputs; Wires wires; };
    const Case cases[] = {
        { 1, { { 0, 0 }, { 1, 0 } } },
        { 2, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 } } },
        { 3, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 } } },
        { 4, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
        { 0, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numInputs);
        // A new plug-in is needed per case: wires that already exist are kept when a source is
        // chosen, so a reused one would still carry the previous case's wires.
        auto* f = addGain();
        ASSERT_NE (f, nullptr);

        for (int i = 0; i < c.numInputs; ++i)
            f->inputNames.add ("In " + juce::String (i));

        f->outputNames = { "Out" };

        // The source is stored as the track's id and not as its name; "3. T3" is the third track,
        // index 2.
        f->setSidechainSourceByName ("3. T3");
        EXPECT_EQ (f->sidechainSourceID.get(), tracks[2]->itemID);
        EXPECT_EQ (wiresOf (*f), c.wires);

        // Another source keeps the wires; a name that matches nothing clears the source.
        f->setSidechainSourceByName ("4. T4");
        EXPECT_EQ (f->sidechainSourceID.get(), tracks[3]->itemID);
        EXPECT_EQ (wiresOf (*f), c.wires);

        f->setSidechainSourceByName ("9. Nowhere");
        EXPECT_TRUE (f->sidechainSourceID.get().isInvalid());
        EXPECT_EQ (wiresOf (*f), c.wires);

        f->removeFilter();
    }
}

TEST_F (PluginBaseTest, SidechainSupportDependsOnChannelsAndPlace)
{
    struct Case { int ins, outs; bool supported; };
    // The table separates two grounds for support: more inputs than outputs (2 in, 1 out) and more
    // than two inputs (3 in, 3 out). Plain mono and stereo pass neither.
    const Case cases[] = { { 2, 2, false }, { 4, 2, true }, { 2, 1, true }, { 1, 1, false }, { 3, 3, true } };

    auto* f = addGain();
    ASSERT_NE (f, nullptr);

    for (const auto& c : cases)
    {
        f->inputNames.clear();
        f->outputNames.clear();

        for (int i = 0; i < c.ins; ++i)   f->inputNames.add ("i");
        for (int i = 0; i < c.outs; ++i)  f->outputNames.add ("o");

        EXPECT_EQ (f->supportsSidechain(), c.supported) << c.ins << " in, " << c.outs << " out";
    }

    // Inside a rack never.
    f->inputNames = { "a", "b", "c", "d" };
    juce::ValueTree rack (ModelIds::RACKFILTER), instance (ModelIds::FILTERINSTANCE);
    rack.appendChild (instance, nullptr);
    // A tree node can have one parent, and JUCE expects it to be taken out of the old one before
    // it is added elsewhere. The four inputs set above would give support outside a rack.
    f->removeAllReferences();
    instance.appendChild (f->state, nullptr);
    EXPECT_FALSE (f->supportsSidechain());
}

TEST_F (PluginBaseTest, RemovingARackMemberDropsItsInstanceAndDanglingConnections)
{
    // Children 0 to 3 are the rack's pins, 4 and 5 the members, then come six connections. The id
    // 0/0 stands for the rack itself. With two inputs and two outputs its valid pins are 0 and 1,
    // so the connections using srcPin 5 and dstPin 2 lead nowhere.
    auto xml = juce::parseXML (
        "<RACKFILTER id=\"1\">"
        "  <INPUT name=\"midi\"/><INPUT name=\"L\"/>"
        "  <OUTPUT name=\"midi\"/><OUTPUT name=\"L\"/>"
        "  <FILTERINSTANCE><FILTER type=\"testGain\" id=\"0/11\"/></FILTERINSTANCE>"
        "  <FILTERINSTANCE><FILTER type=\"testGain\" id=\"0/22\"/></FILTERINSTANCE>"
        "  <FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/11\" dstPin=\"1\"/>"
        "  <FILTERCONNECTION src=\"0/11\" srcPin=\"1\" dst=\"0/22\" dstPin=\"1\"/>"
        "  <FILTERCONNECTION src=\"0/22\" srcPin=\"1\" dst=\"0/0\" dstPin=\"1\"/>"
        "  <FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/22\" dstPin=\"1\"/>"
        "  <FILTERCONNECTION src=\"0/0\" srcPin=\"5\" dst=\"0/22\" dstPin=\"0\"/>"
        "  <FILTERCONNECTION src=\"0/22\" srcPin=\"0\" dst=\"0/0\" dstPin=\"2\"/>"
        "</RACKFILTER>");
    ASSERT_NE (xml, nullptr);
    auto rack = juce::ValueTree::fromXml (*xml);

    // Child 4 is the first FILTERINSTANCE, and its child is the plug-in 0/11. Its membership
    // follows from the parent of its state.
    auto member = edit->getFilterCache()->getOrCreateFilterForState (rack.getChild (4).getChild (0));
    ASSERT_NE (member, nullptr);
    EXPECT_TRUE (member->isInRack());

    member->removeAllReferences();

    juce::StringArray remaining;

    for (const auto& c : rack)
        if (c.hasType (ModelIds::FILTERCONNECTION))
            remaining.add (c["src"].toString() + ":" + c["srcPin"].toString() + ">" + c["dst"].toString() + ":" + c["dstPin"].toString());

    // Two connections go because they touch 0/11, and two because their rack pin does not exist,
    // although they belong to the other member.
    EXPECT_EQ (remaining, juce::StringArray ({ "0/22:1>0/0:1", "0/0:1>0/22:1" }));
    // Four pins, one remaining instance and two remaining connections: the emptied FILTERINSTANCE
    // goes along with its plug-in.
    EXPECT_EQ (rack.getNumChildren(), 4 + 1 + 2);
    EXPECT_FALSE (member->state.getParent().isValid());
}

TEST_F (PluginBaseTest, MasterLinksRefuseOtherKindsAndLoops)
{
    auto* a = addGain();
    auto* b = addGain();
    auto* c = addGain();
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    // All three are of the same class and type, so the changed name alone makes c another kind and
    // gets it refused.
    c->name = "Other Name";
    EXPECT_FALSE (a->setMasterPlugin (c));
    EXPECT_TRUE (a->masterPluginID.get().isEmpty());

    EXPECT_TRUE (a->setMasterPlugin (b));
    EXPECT_EQ (a->getMasterPlugin(), b);

    // b -> a would close the loop a -> b -> a.
    EXPECT_FALSE (b->setMasterPlugin (a));
    EXPECT_EQ (b->getMasterPlugin(), nullptr);
    // The refused link must leave the existing one from a to b as it was.
    EXPECT_EQ (a->getMasterPlugin(), b);
}

TEST_F (PluginBaseTest, AChainOfMoreThanTwentyMasterLinksCountsAsALoop)
{
    juce::Array<TestGainFilter*> chain;

    for (int i = 0; i < 22; ++i)
    {
        // These plug-ins are made by the cache and put in no list, since 22 of them would exceed
        // the limit of 16 that a track's list has.
        auto f = edit->getFilterCache()->getOrCreateFilterForState (AudioFilterList::createDefaultFilterState ("testGain"));
        chain.add (dynamic_cast<TestGainFilter*> (f.get()));
        ASSERT_NE (chain.getLast(), nullptr);
    }

    // The ids are written directly, so the checks in setMasterPlugin play no part. This links 0 to
    // 1 and so on up to 19 to 20, and leaves the last plug-in out for now.
    for (int i = 0; i < 20; ++i)
        chain[i]->masterPluginID = chain[i + 1]->itemID.toString();

    EXPECT_FALSE (AudioFilter::isMasterChainTooLong (*chain[0], 0));   // 20 links

    chain[20]->masterPluginID = chain[21]->itemID.toString();
    EXPECT_TRUE (AudioFilter::isMasterChainTooLong (*chain[0], 0));    // 21 links
}

TEST_F (PluginBaseTest, QuickControlParameterFollowsItsName)
{
    auto* f = addGain();
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getQuickControlParameter(), nullptr);

    f->setQuickControlParameter (f->gainParam);
    EXPECT_EQ (f->quickParamName.get(), "gain");
    EXPECT_EQ (f->getQuickControlParameter(), f->gainParam);

    // The parameter is looked up from the stored name, so a name that matches none gives null
    // instead of the parameter found before.
    f->quickParamName = juce::String ("noSuchParameter");
    EXPECT_EQ (f->getQuickControlParameter(), nullptr);

    // Null takes the property out of the state altogether, rather than storing an empty name.
    f->setQuickControlParameter (nullptr);
    EXPECT_FALSE (f->state.hasProperty (ModelIds::quickParamName));
}
