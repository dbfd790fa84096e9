// A loaded edit's clip trees hold what making the clips adds to them (ids, default
// colours, the child trees of each kind), as a clip made in an open edit has them, and
// the trees the clips were given at the load are the ones they follow afterwards.
#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>

using namespace quorvelle_engine;

namespace
{
    class ClipLoadDefaultsTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();

            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();
        }

        std::unique_ptr<Edit> load (const juce::XmlElement& root, const juce::String& name)
        {
            auto file = temp.folder.getChildFile (name + ".quorvelleedit");
            EXPECT_TRUE (root.writeTo (file));
            return std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 10, file);
        }

        static juce::ValueTree findClipTree (Edit& e, ProjectItemID id)
        {
            if (auto* c = dynamic_cast<Clip*> (e.findEditElementForID (id)))
                return c->state;

            return {};
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        auto xml = juce::parseXML (juce::String (text));
        jassert (xml != nullptr);
        return xml;
    }

    /** An edit of an audio track, a folder holding an audio track, and a marker track. */
    juce::XmlElement makeEditRoot()
    {
        juce::XmlElement root ("EDIT");
        root.setAttribute ("appVersion", "Quorvelle test");
        root.createNewChildElement ("TRACK")->setAttribute ("mediaId", ProjectItemID (1, 1).toString());

        auto* folder = root.createNewChildElement ("FOLDERTRACK");
        folder->setAttribute ("mediaId", ProjectItemID (1, 2).toString());
        folder->createNewChildElement ("TRACK")->setAttribute ("mediaId", ProjectItemID (1, 3).toString());

        auto* markers = root.createNewChildElement ("MARKERTRACK");
        markers->setAttribute ("mediaId", ProjectItemID (1, 4).toString());
        markers->setAttribute ("trackType", 2);
        return root;
    }

    juce::XmlElement* trackOf (juce::XmlElement& root, int trackNumber)
    {
        if (trackNumber == 1)   return root.getChildByName ("TRACK");
        if (trackNumber == 3)   return root.getChildByName ("FOLDERTRACK")->getChildByName ("TRACK");
        return root.getChildByName ("MARKERTRACK");
    }

    struct ClipCase
    {
        const char* what;
        int track;           // 1: audio track, 3: the folder's track, 4: marker track
        const char* xml;
    };

    const ClipCase clipCases[] =
    {
        { "bare wave clip",                1, R"(<CLIP type="wave" mediaId="1/101" start="1" length="2"/>)" },
        { "wave clip with its loop info",  1, R"(<CLIP type="wave" mediaId="1/102" start="4" length="2" colour="ff00ff00"><LOOPINFO rootNote="62" numBeats="8"/></CLIP>)" },
        { "wave clip in a folder",         3, R"(<CLIP type="wave" mediaId="1/103" start="1" length="2"/>)" },
        { "bare MIDI clip",                1, R"(<CLIP type="midi" mediaId="1/104" start="8" length="2"/>)" },
        { "MIDI clip with a sequence",     1, R"(<CLIP type="midi" mediaId="1/105" start="12" length="2"><MIDISEQUENCE><NOTE p="60" b="0" l="1" v="100"/></MIDISEQUENCE></CLIP>)" },
        { "MIDI clip with a groove",       3, R"(<CLIP type="midi" mediaId="1/106" start="8" length="2"><GROOVE current="Swing"/></CLIP>)" },
        { "MIDI clip with takes",          1, R"(<CLIP type="midi" mediaId="1/107" start="16" length="2"><TAKES><MIDISEQUENCE/><MIDISEQUENCE/></TAKES></CLIP>)" },
        { "step clip",                     1, R"(<CLIP type="sequencer" mediaId="1/108" start="20" length="2"/>)" },
        // A marker added to a bar-and-beat marker track of an open edit is given that sync.
        { "marker",                        4, R"(<CLIP type="marker" mediaId="1/109" start="2" length="1" markerId="3" sync="1"/>)" },
    };
}

TEST_F (ClipLoadDefaultsTest, ALoadedClipsTreeIsTheTreeThatMakingTheClipInAnOpenEditLeaves)
{
    // Every clip loaded from one file...
    auto root = makeEditRoot();

    for (const auto& c : clipCases)
        trackOf (root, c.track)->addChildElement (parse (c.xml).release());

    auto loaded = load (root, "loaded");

    // ...and each made by adding its tree to a track of an open edit. A loaded audio
    // clip has its loop information from its source when the edit is ready; one added
    // later fills it in once it has been made: the trees are compared after that.
    auto open = load (makeEditRoot(), "open");

    for (const auto& c : clipCases)
    {
        auto* track = dynamic_cast<ClipTrack*> (open->findEditElementForID (ProjectItemID (1, c.track)));
        ASSERT_NE (track, nullptr) << c.what;
        track->state.appendChild (juce::ValueTree::fromXml (*parse (c.xml)), nullptr);
    }

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        for (const auto& c : clipCases)
        {
            const auto tree = findClipTree (*open, ProjectItemID::fromProperty (juce::ValueTree::fromXml (*parse (c.xml)), ModelIds::mediaId));

            if (tree.hasType (ModelIds::CLIP) && tree[ModelIds::type] == "wave"
                 && (int) tree.getChildWithName (ModelIds::LOOPINFO)[ModelIds::numerator] == 0)
                return false;
        }

        return true;
    })) << "the added audio clips never filled their loop information";

    for (const auto& c : clipCases)
    {
        SCOPED_TRACE (c.what);
        const auto id = ProjectItemID::fromProperty (juce::ValueTree::fromXml (*parse (c.xml)), ModelIds::mediaId);
        const auto loadedTree = findClipTree (*loaded, id);
        const auto madeTree = findClipTree (*open, id);
        ASSERT_TRUE (loadedTree.isValid());
        ASSERT_TRUE (madeTree.isValid());

        // A loaded MIDI clip without its quantisation and groove makes them when first
        // needed: its tree as the file and copies get it holds them where they would stand.
        auto loadedAsWritten = loadedTree.createCopy();
        Clip::addUnmadeChildrenToCopy (*loaded, loadedAsWritten);

        EXPECT_TRUE (loadedAsWritten.isEquivalentTo (madeTree))
            << "loaded:\n" << loadedAsWritten.toXmlString() << "made:\n" << madeTree.toXmlString();
        EXPECT_TRUE (loadedTree.hasProperty (ModelIds::colour));
    }
}

TEST_F (ClipLoadDefaultsTest, ClipsWithoutIdsGetIdsNoOtherElementHoldsAndAreFoundByThem)
{
    auto root = makeEditRoot();
    auto* track = trackOf (root, 1);

    for (int i = 0; i < 200; ++i)
        track->addChildElement (parse (i % 2 == 0 ? R"(<CLIP type="wave" length="1"/>)" : R"(<CLIP type="midi" length="1"/>)").release());

    // One clip later in the file holds an id of its own.
    auto* withID = parse (R"(<CLIP type="wave" length="1"/>)").release();
    withID->setAttribute ("start", 500.0);
    withID->setAttribute ("mediaId", ProjectItemID (1, 77).toString());
    trackOf (root, 3)->addChildElement (withID);

    auto edit = load (root, "ids");
    std::set<juce::int64> ids;
    int clips = 0, tracks = 0;

    for (auto* t : edit->getTracksOfType<ClipTrack>())
    {
        ++tracks;
        ids.insert (t->itemID.getRawID());

        for (auto* c : t->getClips())
        {
            ++clips;
            const auto id = ProjectItemID::fromProperty (c->state, ModelIds::mediaId);
            ASSERT_TRUE (id.isValid());
            EXPECT_EQ (id, c->itemID);
            EXPECT_EQ (edit->findEditElementForID (id), c);
            ids.insert (id.getRawID());
        }
    }

    EXPECT_EQ (clips, 201);
    EXPECT_TRUE (ids.count (ProjectItemID (1, 77).getRawID()) > 0);
    // The tracks' and the clips' ids: all different.
    EXPECT_EQ ((int) ids.size(), tracks + clips);
}

TEST_F (ClipLoadDefaultsTest, ManyClipsWithoutIdsGetIdsThatDifferFromEachOtherAndFromThoseStored)
{
    // Ids are drawn at random from some 67 million: among 20,000 clips without ids, beside
    // 20,000 stored with ids, several draws meet an id stored or drawn before (some nine
    // on average; all different only about once in ten thousand loads), and must be drawn
    // again.
    juce::XmlElement root ("EDIT");
    root.setAttribute ("appVersion", "Quorvelle test");
    constexpr int numTracks = 40, clipsPerTrack = 1000;
    int nextStoredID = 1000;

    for (int t = 0; t < numTracks; ++t)
    {
        auto* track = root.createNewChildElement ("TRACK");
        track->setAttribute ("mediaId", ProjectItemID (10, 100 + t).toString());

        for (int i = 0; i < clipsPerTrack; ++i)
        {
            auto* clip = track->createNewChildElement ("CLIP");
            clip->setAttribute ("type", "wave");
            clip->setAttribute ("start", (double) i);
            clip->setAttribute ("length", 0.5);

            if (i % 2 == 1)
                clip->setAttribute ("mediaId", ProjectItemID (10, nextStoredID++).toString());
        }
    }

    auto edit = load (root, "many-ids");
    std::set<juce::int64> ids;
    int clips = 0, stored = 0;

    for (auto* t : edit->getTracksOfType<ClipTrack>())
    {
        for (auto* c : t->getClips())
        {
            ++clips;
            const auto id = ProjectItemID::fromProperty (c->state, ModelIds::mediaId);
            ASSERT_TRUE (id.isValid());
            ASSERT_EQ (edit->findEditElementForID (id), c);
            ids.insert (id.getRawID());
            stored += (id.getProjectID() == 10 && id.getItemID() >= 1000 && id.getItemID() < nextStoredID) ? 1 : 0;
        }
    }

    EXPECT_EQ (clips, numTracks * clipsPerTrack);
    EXPECT_EQ ((int) ids.size(), clips) << "clips sharing an id";
    EXPECT_GE (stored, numTracks * clipsPerTrack / 2) << "the stored ids are kept";
}

TEST_F (ClipLoadDefaultsTest, ChangesToTheChildTreesOfLoadedClipsReachTheClips)
{
    auto root = makeEditRoot();
    trackOf (root, 1)->addChildElement (parse (clipCases[0].xml).release());
    trackOf (root, 1)->addChildElement (parse (clipCases[3].xml).release());
    auto edit = load (root, "children");

    auto* wave = dynamic_cast<WaveAudioClip*> (edit->findEditElementForID (ProjectItemID::fromString ("1/101")));
    auto* midi = dynamic_cast<MidiClip*> (edit->findEditElementForID (ProjectItemID::fromString ("1/104")));
    ASSERT_NE (wave, nullptr);
    ASSERT_NE (midi, nullptr);
    auto& um = edit->getUndoManager();

    // The wave clip's loop information is its LOOPINFO child, made by the first write,
    // which then hears the tree's own changes.
    EXPECT_FALSE (wave->state.getChildWithName (ModelIds::LOOPINFO).isValid());
    um.beginNewTransaction();
    wave->loopInfo.setInt (ModelIds::rootNote, 50);
    auto loopInfo = wave->state.getChildWithName (ModelIds::LOOPINFO);
    ASSERT_TRUE (loopInfo.isValid());
    EXPECT_EQ ((int) loopInfo[ModelIds::rootNote], 50);
    um.beginNewTransaction();
    loopInfo.setProperty (ModelIds::rootNote, 57, &um);
    EXPECT_EQ (wave->getLoopInfoRootNote(), 57);

    // The MIDI clip's notes are its MIDISEQUENCE child.
    auto sequence = midi->state.getChildWithName (ModelIds::MIDISEQUENCE);
    ASSERT_TRUE (sequence.isValid());
    ASSERT_EQ (midi->getSequence().getNumNotes(), 0);
    um.beginNewTransaction();
    midi->getSequence().addNote (64, 0.0, 1.0, 90, 0, &um);
    EXPECT_EQ (sequence.getNumChildren(), 1);
    EXPECT_EQ (midi->getSequence().getNumNotes(), 1);

    // Its quantisation is its QUANTISATION child, made by the first write, which then
    // hears the tree's own changes.
    um.beginNewTransaction();
    midi->getQuantisation().setType (QuantisationType::getTypeName (3));
    auto quantisation = midi->state.getChildWithName (ModelIds::QUANTISATION);
    ASSERT_TRUE (quantisation.isValid());
    EXPECT_EQ (quantisation.getProperty (ModelIds::type).toString(), QuantisationType::getTypeName (3));
    quantisation.setProperty (ModelIds::type, QuantisationType::getTypeName (5), &um);
    EXPECT_EQ (midi->getQuantisation().typeIndex, 5);

    um.undo();
    um.undo();
    EXPECT_EQ (midi->getSequence().getNumNotes(), 0);
    um.undo();
    EXPECT_EQ (wave->getLoopInfoRootNote(), 50);
    um.undo();
    EXPECT_EQ (wave->getLoopInfoRootNote(), -1);
    EXPECT_FALSE (wave->state.getChildWithName (ModelIds::LOOPINFO).isValid());
}

TEST_F (ClipLoadDefaultsTest, AWaveClipsLoopInfoFilledFromItsSourceAfterTheLoadLeavesNothingToUndo)
{
    // Saved before its loop information was filled: the time signature is filled in
    // from the edit once it has loaded.
    auto root = makeEditRoot();
    trackOf (root, 1)->addChildElement (parse (clipCases[0].xml).release());
    auto edit = load (root, "unfilled");

    auto* wave = dynamic_cast<WaveAudioClip*> (edit->findEditElementForID (ProjectItemID::fromString ("1/101")));
    ASSERT_NE (wave, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return wave->loopInfo.getNumerator() != 0; }))
        << "the loop information was never filled";
    EXPECT_EQ (wave->loopInfo.getDenominator(), 4);
    EXPECT_FALSE (edit->getUndoManager().canUndo()) << "opening the edit left something to undo";

    // The user's own change to the loop information is still undone.
    auto& um = edit->getUndoManager();
    um.beginNewTransaction();
    wave->loopInfo.setInt (ModelIds::rootNote, 57);
    EXPECT_EQ ((int) wave->state.getChildWithName (ModelIds::LOOPINFO)[ModelIds::rootNote], 57);
    ASSERT_TRUE (um.canUndo());
    um.undo();
    EXPECT_EQ (wave->loopInfo.getRootNote(), -1);
    EXPECT_EQ (wave->loopInfo.getNumerator(), 4);
}

TEST_F (ClipLoadDefaultsTest, EachLoadedClipReadsItsOwnStoredSettingsWhateverTheClipsBeforeItHold)
{
    // Clips of one kind made one after another from trees holding different settings, in
    // different orders: each reads its own, and a bare clip after others its defaults.
    struct WaveCase { const char* xml; const char* name; double start, length, speed, fadeIn; float gain, pan; bool mute; };
    const WaveCase waves[] =
    {
        { R"(<CLIP type="wave" mediaId="1/201" start="1" length="2"/>)", "", 1.0, 2.0, 1.0, 0.0, 0.0f, 0.0f, false },
        { R"(<CLIP type="wave" mediaId="1/202" name="second" start="4" length="1" gain="-6" mute="1" fadeIn="0.25" speed="2"/>)",
          "second", 4.0, 1.0, 2.0, 0.25, -6.0f, 0.0f, true },
        { R"(<CLIP type="wave" mediaId="1/203" pan="-0.5" speed="0.5" fadeIn="0.125" mute="0" gain="3" length="3" start="8" name="third"/>)",
          "third", 8.0, 3.0, 0.5, 0.125, 3.0f, -0.5f, false },
        { R"(<CLIP type="wave" mediaId="1/204" start="12" length="1"/>)", "", 12.0, 1.0, 1.0, 0.0, 0.0f, 0.0f, false },
    };

    struct MidiCase { const char* xml; const char* name; double start; float volDb; bool mute, sendProgramChange; };
    const MidiCase midis[] =
    {
        { R"(<CLIP type="midi" mediaId="1/211" start="1" length="2"/>)", "", 1.0, 0.0f, false, true },
        { R"(<CLIP type="midi" mediaId="1/212" sendProgramChange="0" mute="1" volDb="-3" name="m" length="2" start="4"/>)", "m", 4.0, -3.0f, true, false },
        { R"(<CLIP type="midi" mediaId="1/213" start="8" length="2"/>)", "", 8.0, 0.0f, false, true },
    };

    struct MarkerCase { const char* xml; const char* name; double start; int markerId; };
    const MarkerCase markers[] =
    {
        { R"(<CLIP type="marker" mediaId="1/221" start="2" length="1" markerId="3"/>)", "", 2.0, 3 },
        { R"(<CLIP type="marker" mediaId="1/222" markerId="7" name="b" length="1" start="5"/>)", "b", 5.0, 7 },
    };

    auto root = makeEditRoot();

    for (const auto& c : waves)    trackOf (root, 1)->addChildElement (parse (c.xml).release());
    for (const auto& c : midis)    trackOf (root, 3)->addChildElement (parse (c.xml).release());
    for (const auto& c : markers)  trackOf (root, 4)->addChildElement (parse (c.xml).release());

    auto edit = load (root, "settings");

    const auto clipOf = [&] (const char* xml)
    {
        return dynamic_cast<Clip*> (edit->findEditElementForID (ProjectItemID::fromProperty (juce::ValueTree::fromXml (*parse (xml)), ModelIds::mediaId)));
    };

    for (const auto& c : waves)
    {
        SCOPED_TRACE (c.xml);
        auto* clip = dynamic_cast<WaveAudioClip*> (clipOf (c.xml));
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getName(), juce::String (c.name));
        EXPECT_EQ (clip->start.get(), c.start);
        EXPECT_EQ (clip->length.get(), c.length);
        EXPECT_EQ (clip->speedRatio.get(), c.speed);
        EXPECT_EQ (clip->fadeIn.get(), c.fadeIn);
        EXPECT_EQ (clip->getGainDb(), c.gain);
        EXPECT_EQ (clip->getPan(), c.pan);
        EXPECT_EQ (clip->isMuted(), c.mute);
        EXPECT_EQ (clip->gain.isUsingDefault(), ! clip->state.hasProperty (ModelIds::gain));
    }

    for (const auto& c : midis)
    {
        SCOPED_TRACE (c.xml);
        auto* clip = dynamic_cast<MidiClip*> (clipOf (c.xml));
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getName(), juce::String (c.name));
        EXPECT_EQ (clip->start.get(), c.start);
        EXPECT_EQ (clip->getVolumeDb(), c.volDb);
        EXPECT_EQ (clip->isMuted(), c.mute);
        EXPECT_EQ (clip->getSendProgramChange(), c.sendProgramChange);
    }

    for (const auto& c : markers)
    {
        SCOPED_TRACE (c.xml);
        auto* clip = dynamic_cast<MarkerClip*> (clipOf (c.xml));
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getName(), juce::String (c.name));
        EXPECT_EQ (clip->start.get(), c.start);
        EXPECT_EQ (clip->getMarkerID(), c.markerId);
    }
}
