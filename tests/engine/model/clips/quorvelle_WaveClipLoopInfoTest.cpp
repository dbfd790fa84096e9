// A wave clip loaded without its LOOPINFO reads the edit's defaults and makes the tree
// only when its loop information is first written: the files it is saved to and the
// copies made of it are as they were when loading made the tree at once.
#include "quorvelle_ClipDefaultChildrenTestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

#include <atomic>
#include <thread>

using namespace quorvelle_engine;

namespace
{
    /** One track of wave clips in the shapes files hold them: bare, with another child,
        with an invalid start, with a whole LOOPINFO and with one lacking most of its
        properties; in a 3/4 edit, so that the time signature a clip takes shows.
    */
    const char* const clipShapes = R"(<?xml version="1.0" encoding="UTF-8"?>

<EDIT appVersion="Quorvelle 0.1.0" creationTime="1798401907094" mediaId="0/0" lastSignificantChange="1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="100" curve="1"/>
    <TIMESIG numerator="3" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK mediaId="0/d1">
    <CLIP type="wave" name="bare" start="0" length="4" mediaId="0/101"/>
    <CLIP type="wave" name="otherChild" start="4" length="4" mediaId="0/102"><NOTES text="kept"/></CLIP>
    <CLIP type="wave" name="badStart" start="-5" length="4" mediaId="0/103"/>
    <CLIP type="wave" name="whole" start="12" length="4" mediaId="0/104">
      <LOOPINFO numBeats="8.0" denominator="4" numerator="4" oneShot="0" bpm="120" rootNote="62" inMarker="0" outMarker="-1"/>
    </CLIP>
    <CLIP type="wave" name="partial" start="16" length="4" mediaId="0/105"><LOOPINFO rootNote="64"/></CLIP>
  </TRACK>
</EDIT>
)";

    class WaveClipLoopInfoTest  : public quorvelle_test::ClipDefaultChildrenTest
    {
    protected:
        static juce::Array<WaveAudioClip*> waveClips (Edit& edit)
        {
            juce::Array<WaveAudioClip*> clips;

            for (auto* t : edit.getTracksOfType<AudioTrack>())
                for (auto* c : t->getClips())
                    if (auto* w = dynamic_cast<WaveAudioClip*> (c))
                        clips.add (w);

            return clips;
        }

        static WaveAudioClip* byName (Edit& edit, const juce::String& name)
        {
            for (auto* c : waveClips (edit))
                if (c->getName() == name)
                    return c;

            return nullptr;
        }

        /** Loads the shapes and saves them after each step of the scenario. */
        Stages runScenario (const juce::String& scenario)
        {
            auto edit = load (clipShapes, scenario);
            auto& um = edit->getUndoManager();
            auto clips = waveClips (*edit);
            EXPECT_EQ (clips.size(), 5);
            Stages stages;
            um.beginNewTransaction();

            if (scenario == "saved")
            {
                stages.push_back ({ "saved", savedText (*edit) });
            }
            else if (scenario == "writtenThenUndone")
            {
                // Two writes in two steps: the first makes the tree, the second replaces it.
                for (auto* c : clips)
                    c->loopInfo.setDouble (ModelIds::numBeats, 6.0);

                um.beginNewTransaction();

                for (auto* c : clips)
                    c->loopInfo.setInt (ModelIds::rootNote, 67);

                stages.push_back ({ "written", savedText (*edit) });
                um.undo();
                stages.push_back ({ "oneUndone", savedText (*edit) });
                um.undo();
                stages.push_back ({ "bothUndone", savedText (*edit) });
                um.redo();
                um.redo();
                stages.push_back ({ "bothRedone", savedText (*edit) });
            }
            else if (scenario == "childThenLoopInfo")
            {
                // Children join and one leaves before the first write; all undone.
                for (auto* c : clips)
                    c->state.appendChild (juce::ValueTree ("APPENDED"), &um);

                byName (*edit, "otherChild")->state.addChild (juce::ValueTree ("FIRST"), 0, &um);

                if (auto other = byName (*edit, "otherChild")->state.getChildWithName ("NOTES"); other.isValid())
                    byName (*edit, "otherChild")->state.removeChild (other, &um);

                um.beginNewTransaction();

                for (auto* c : clips)
                {
                    LoopInfo other;
                    other.setInt (ModelIds::numerator, 5);
                    other.setInt (ModelIds::denominator, 8);
                    c->setLoopInfo (other);
                }

                stages.push_back ({ "written", savedText (*edit) });
                um.undo();
                stages.push_back ({ "loopInfoUndone", savedText (*edit) });
                um.undo();
                stages.push_back ({ "bothUndone", savedText (*edit) });
                um.redo();
                stages.push_back ({ "childRedone", savedText (*edit) });
            }
            else if (scenario == "split")
            {
                for (auto* c : clips)
                    if (auto* t = c->getClipTrack())
                        t->splitClip (*c, c->getStartTime() + 1.0);

                stages.push_back ({ "split", savedText (*edit) });
            }

            return stages;
        }
    };
}

//==============================================================================
// The fixtures were written by the build that made every clip's LOOPINFO as it loaded.
TEST_F (WaveClipLoopInfoTest, SavedFilesHoldTheBytesOfTheLoopInfoMadeOnLoad)
{
    for (auto scenario : { "saved", "writtenThenUndone", "childThenLoopInfo", "split" })
        expectStagesMatchFixtures ("waveclip-loopinfo", scenario, runScenario (scenario));
}

TEST_F (WaveClipLoopInfoTest, ClipsReadTheirLoopInfoAsLoadingMadeIt)
{
    auto edit = load (clipShapes);
    ASSERT_EQ (waveClips (*edit).size(), 5);

    struct Case { const char* name; bool holdsTree; int numerator, denominator, rootNote; double numBeats; };

    // Clips without one read the defaults with the edit's 3/4; one whose start loading
    // puts right gets its tree at once, and fills the signature from its new start.
    for (auto c : { Case { "bare", false, 3, 4, -1, 0.0 }, Case { "otherChild", false, 3, 4, -1, 0.0 },
                    Case { "badStart", true, 3, 4, -1, 0.0 }, Case { "whole", true, 4, 4, 62, 8.0 },
                    Case { "partial", true, 3, 4, 64, 0.0 } })
    {
        auto* clip = byName (*edit, c.name);
        ASSERT_NE (clip, nullptr) << c.name;
        EXPECT_EQ (clip->state.getChildWithName (ModelIds::LOOPINFO).isValid(), c.holdsTree) << c.name;
        EXPECT_EQ (clip->loopInfo.getNumerator(), c.numerator) << c.name;
        EXPECT_EQ (clip->loopInfo.getDenominator(), c.denominator) << c.name;
        EXPECT_EQ (clip->loopInfo.getRootNote(), c.rootNote) << c.name;
        EXPECT_EQ (clip->loopInfo.getNumBeats(), c.numBeats) << c.name;
        EXPECT_EQ (clip->loopInfo.getOutMarker(), -1) << c.name;
    }

    // A write to one clip leaves the others' defaults as they were.
    byName (*edit, "bare")->loopInfo.setInt (ModelIds::rootNote, 70);
    EXPECT_EQ (byName (*edit, "bare")->loopInfo.getRootNote(), 70);
    EXPECT_EQ (byName (*edit, "otherChild")->loopInfo.getRootNote(), -1);
    EXPECT_TRUE (byName (*edit, "bare")->state.getChildWithName (ModelIds::LOOPINFO).isValid());
    EXPECT_FALSE (byName (*edit, "otherChild")->state.getChildWithName (ModelIds::LOOPINFO).isValid());
}

TEST_F (WaveClipLoopInfoTest, CopiesAndTheClipboardHoldTheLoopInfoWhereItWouldStand)
{
    auto edit = load (clipShapes);
    auto* clip = byName (*edit, "otherChild");
    ASSERT_NE (clip, nullptr);

    auto copy = clip->state.createCopy();
    Clip::addUnmadeChildrenToCopy (*edit, copy);
    ASSERT_EQ (copy.getNumChildren(), 2);
    EXPECT_TRUE (copy.getChild (0).hasType ("NOTES"));
    EXPECT_TRUE (copy.getChild (1).hasType (ModelIds::LOOPINFO));
    EXPECT_EQ ((int) copy.getChild (1)[ModelIds::numerator], 3);
    EXPECT_EQ ((int) copy.getChild (1)[ModelIds::rootNote], -1);

    // A copy of the whole track gets it too, and a second pass adds nothing.
    auto trackCopy = clip->getClipTrack()->state.createCopy();
    Clip::addUnmadeChildrenToCopy (*edit, trackCopy);
    Clip::addUnmadeChildrenToCopy (*edit, trackCopy);
    EXPECT_TRUE (trackCopy.getChildWithProperty (ModelIds::name, "otherChild").isEquivalentTo (copy));

    SelectableList list;
    list.add (clip);
    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet (list, entries, clip->getStartTime(), clip->getEndTime());
    ASSERT_FALSE (entries.isEmpty());
    auto* entry = entries.getFirst()->getChildByName (ModelIds::CLIP);
    ASSERT_NE (entry, nullptr);
    auto* clipXml = entry->getChildByName (ModelIds::CLIP);
    ASSERT_NE (clipXml, nullptr);
    ASSERT_EQ (clipXml->getNumChildElements(), 2);
    EXPECT_TRUE (clipXml->getChildElement (1)->hasTagName (ModelIds::LOOPINFO.toString()));

    // The clip's own tree still holds only its other child.
    EXPECT_EQ (clip->state.getNumChildren(), 1);
}

TEST_F (WaveClipLoopInfoTest, ARenderReadingTheLoopInfoWhileItsTreeIsMadeSeesTheSameValues)
{
    juce::String text = "<EDIT mediaId=\"0/0\"><TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"100\" curve=\"1\"/>"
                        "<TIMESIG numerator=\"3\" denominator=\"4\" startBeat=\"0\"/></TEMPOSEQUENCE><TRACK mediaId=\"0/d1\">";

    for (int i = 0; i < 400; ++i)
        text << "<CLIP type=\"wave\" start=\"" << i << "\" length=\"0.5\" mediaId=\"0/" << juce::String::toHexString (0x1000 + i) << "\"/>";

    text << "</TRACK></EDIT>";
    auto edit = load (text, "Many");
    auto clips = waveClips (*edit);
    ASSERT_EQ (clips.size(), 400);

    std::atomic<bool> stop { false }, started { false };
    std::atomic<int> reads { 0 }, wrong { 0 };

    std::thread render ([&]
    {
        started = true;

        while (! stop.load())
        {
            for (auto* c : clips)
            {
                const LoopInfo::ScopedLock sl (c->loopInfo.getLock());

                if (c->loopInfo.getNumerator() != 3 || c->loopInfo.getDenominator() != 4 || c->loopInfo.getNumBeats() != 0.0)
                    ++wrong;

                ++reads;
            }
        }
    });

    while (! started.load())
        std::this_thread::yield();

    // Setting the root note makes each clip's tree; what the render reads stays the same.
    for (auto* c : clips)
        c->loopInfo.setInt (ModelIds::rootNote, 60);

    while (reads.load() < 4 * 400)
        std::this_thread::yield();

    stop = true;
    render.join();

    EXPECT_EQ (wrong.load(), 0);

    for (auto* c : clips)
    {
        const auto loopInfoState = c->state.getChildWithName (ModelIds::LOOPINFO);
        ASSERT_TRUE (loopInfoState.isValid());
        EXPECT_EQ ((int) loopInfoState[ModelIds::rootNote], 60);
        EXPECT_EQ ((int) loopInfoState[ModelIds::numerator], 3);
    }
}
