// A loaded edit's audio clips hold what their sources tell of their loops (the time
// signature at the clip, the beats of the source) as soon as the edit exists, as a clip
// added to the open edit gets them once it is made.
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

using namespace quorvelle_engine;

namespace
{
    class AudioClipLoopInfoLoadTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();

            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();

            project = createListedProject ("Loops");
            ASSERT_NE (project, nullptr);

            // Four seconds of sound: six beats at the edit's 90 beats a minute.
            auto file = writeWav (project->getProjectFolder().getChildFile ("loop.wav"), 4000, 1000.0);
            source = project->createNewItem (file, "wave", "loop", {}, ProjectItem::imported, false);
            ASSERT_NE (source, nullptr);
        }

        void TearDown() override
        {
            source = nullptr;
            project = nullptr;
            ProjectTest::TearDown();
        }

        /** The clip's LOOPINFO as its tree is written: a loaded clip reads the edit's
            defaults until it first writes its loop information.
        */
        static juce::ValueTree loopInfoOf (const Clip& c)
        {
            auto written = c.state.createCopy();
            Clip::addUnmadeChildrenToCopy (c.edit, written);
            return written.getChildWithName (ModelIds::LOOPINFO);
        }

        Project::Ptr project;
        ProjectItem::Ptr source;
    };

    struct LoopCase
    {
        const char* what;
        bool inFolder, withSource;
        double start;           // where the file puts the clip
        const char* loopInfo;   // the clip's LOOPINFO element as saved, or empty
        int numerator, denominator;
        double numBeats;
    };

    const LoopCase loopCases[] =
    {
        { "no loop information",            false, true,  0.0,  "",                                            3, 4, 6.0 },
        { "beats of its own",               false, true,  8.0,  R"(<LOOPINFO numBeats="8"/>)",                  3, 4, 8.0 },
        { "a numerator of its own",         false, true,  16.0, R"(<LOOPINFO numerator="5"/>)",                 5, 4, 6.0 },
        { "a time signature of its own",    false, true,  24.0, R"(<LOOPINFO numerator="7" denominator="8"/>)", 7, 8, 6.0 },
        { "no source to read",              false, false, 32.0, "",                                            3, 4, 0.0 },
        { "a start put right when made",    false, true,  -4.0, "",                                            3, 4, 6.0 },
        { "on a track inside a folder",     true,  true,  40.0, "",                                            3, 4, 6.0 },
    };
}

TEST_F (AudioClipLoopInfoLoadTest, ALoadedClipsLoopInfoIsThereWhenTheEditIsAndAClipAddedLaterGetsTheSame)
{
    juce::String text;
    text << R"(<EDIT appVersion="Quorvelle test"><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="90" curve="1"/>)"
         << R"(<TIMESIG numerator="3" denominator="4"/></TEMPOSEQUENCE>)";

    juce::String topClips, folderClips;
    int n = 0;

    for (auto& c : loopCases)
    {
        juce::String clip;
        clip << R"(<CLIP type="wave" mediaId=")" << ProjectItemID (1, 100 + n).toString() << R"(" start=")" << c.start
             << R"(" length="2")" << (c.withSource ? R"( source=")" + source->getID().toString() + "\"" : juce::String())
             << ">" << c.loopInfo << "</CLIP>";
        (c.inFolder ? folderClips : topClips) << clip;
        ++n;
    }

    text << R"(<TRACK mediaId="1/1">)" << topClips << "</TRACK>"
         << R"(<FOLDERTRACK mediaId="1/2"><TRACK mediaId="1/3">)" << folderClips << "</TRACK></FOLDERTRACK></EDIT>";

    auto file = temp.folder.getChildFile ("Loops.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (text));
    auto edit = std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 10, file);

    // Read before any message is delivered: nothing may still be on its way.
    n = 0;

    for (auto& c : loopCases)
    {
        SCOPED_TRACE (c.what);
        auto* clip = dynamic_cast<WaveAudioClip*> (edit->findEditElementForID (ProjectItemID (1, 100 + n++)));
        ASSERT_NE (clip, nullptr);

        const auto info = loopInfoOf (*clip);
        EXPECT_EQ ((int) info[ModelIds::numerator], c.numerator);
        EXPECT_EQ ((int) info[ModelIds::denominator], c.denominator);
        EXPECT_NEAR ((double) info[ModelIds::numBeats], c.numBeats, 1.0e-9);
        EXPECT_EQ (clip->loopInfo.getNumerator(), c.numerator);
        EXPECT_NEAR (clip->loopInfo.getNumBeats(), c.numBeats, 1.0e-9);
    }

    EXPECT_FALSE (edit->getUndoManager().canUndo()) << "opening the edit left something to undo";

    // A clip of the same source added to the open edit fills its own afterwards, to the
    // same values as the loaded clip without loop information of its own.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    juce::ValueTree added (ModelIds::CLIP);
    added.setProperty (ModelIds::type, "wave", nullptr);
    added.setProperty (ModelIds::start, 100.0, nullptr);
    added.setProperty (ModelIds::length, 2.0, nullptr);
    added.setProperty (ModelIds::source, source->getID().toString(), nullptr);
    track->state.appendChild (added, nullptr);

    Clip* addedClip = nullptr;

    for (auto* c : track->getClips())
        if (c->state == added)
            addedClip = c;

    ASSERT_NE (addedClip, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (int) loopInfoOf (*addedClip)[ModelIds::numerator] != 0; }))
        << "the added clip's loop information was never filled";

    const auto loaded = loopInfoOf (*dynamic_cast<Clip*> (edit->findEditElementForID (ProjectItemID (1, 100))));
    const auto later = loopInfoOf (*addedClip);
    EXPECT_EQ (later.getNumProperties(), loaded.getNumProperties());

    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        const auto name = loaded.getPropertyName (i);
        EXPECT_EQ (later[name].toString(), loaded[name].toString()) << name.toString();
    }
}
