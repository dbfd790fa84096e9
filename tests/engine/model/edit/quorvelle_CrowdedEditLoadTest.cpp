// Crowded edits kept as test inputs (100,000 wave, MIDI or marker clips, a track with
// 100,000 attributes): each loads whole, with what it holds, and closes; and the work of
// loading a crowded track, the updates after it and closing it grows with its clips.
#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

using namespace quorvelle_engine;

namespace
{
    class CrowdedEditLoadTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();

            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();
        }

        /** The edit of one of the gzip files in tests/data/faults, unpacked and loaded. */
        std::unique_ptr<Edit> load (const juce::String& name)
        {
            const auto gz = juce::File (QUORVELLE_TEST_DATA_FOLDER).getChildFile ("faults").getChildFile (name + ".quorvelleedit.gz");
            juce::FileInputStream in (gz);
            EXPECT_TRUE (in.openedOk()) << gz.getFullPathName();

            juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
            juce::MemoryBlock text;
            unzipped.readIntoMemoryBlock (text);
            auto file = temp.folder.getChildFile (name + ".quorvelleedit");
            file.replaceWithData (text.getData(), text.getSize());
            return std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
        }

        /** The most clips of a kind that one track of the edit holds. */
        template <typename ClipType>
        static int mostClipsOnOneTrack (Edit& edit)
        {
            int most = 0;

            for (auto* t : edit.getTracksOfType<ClipTrack>())
            {
                int n = 0;

                for (auto* c : t->getClips())
                    if (dynamic_cast<ClipType*> (c) != nullptr)
                        ++n;

                most = std::max (most, n);
            }

            return most;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (CrowdedEditLoadTest, HundredThousandWaveClipsInOneTrack)
{
    // The crowded track's 100,000 clips and one of the edit's ordinary ones.
    auto edit = load ("wave-clips-100k-one-track");
    EXPECT_EQ (mostClipsOnOneTrack<WaveAudioClip> (*edit), 100001);
    // The last of them starts at 99,999 s and lasts half a second.
    EXPECT_NEAR (edit->getLength(), 99999.5, 1.0e-6);
}

TEST_F (CrowdedEditLoadTest, HundredThousandMidiClipsInOneTrack)
{
    auto edit = load ("midi-clips-100k-one-track");
    EXPECT_EQ (mostClipsOnOneTrack<MidiClip> (*edit), 100000);
}

TEST_F (CrowdedEditLoadTest, HundredThousandMarkers)
{
    auto edit = load ("marker-clips-100k");
    EXPECT_EQ (mostClipsOnOneTrack<MarkerClip> (*edit), 100000);
}

TEST_F (CrowdedEditLoadTest, TrackWithHundredThousandAttributesKeepsThemAll)
{
    auto edit = load ("track-attributes-100k");
    juce::ValueTree crowded;

    for (auto* t : edit->getTracksOfType<Track>())
        if (t->state.hasProperty ("a0"))
            crowded = t->state;

    ASSERT_TRUE (crowded.isValid());
    EXPECT_GE (crowded.getNumProperties(), 100000);

    for (int i : { 0, 1, 12345, 99999 })
        EXPECT_EQ (crowded.getProperty (juce::Identifier ("a" + juce::String (i))).toString(), juce::String (i)) << i;
}

TEST_F (CrowdedEditLoadTest, ACrowdedTrackOfPairsSettlesWithEachPairCrossfadingOverItsOverlap)
{
    // A track of pairs of clips with automatic crossfades: the second of each pair ends
    // where the first does and starts half a second before, and no pair reaches the
    // next, so most sides of most clips have no neighbour. Once the updates the load left
    // are done, each pair crossfades over its half second and nothing else fades. (How
    // the time grows with the clips is measured by the crowded-edit benchmarks.)
    const int numClips = 5000;
    juce::MemoryOutputStream text;
    text << "<EDIT><TRACK mediaId=\"1/1\">";

    for (int i = 0; i < numClips; ++i)
        text << "<CLIP type=\"wave\" start=\"" << i << "\" length=\"" << (i % 2 == 0 ? "1.5" : "0.5")
             << "\" autoCrossfade=\"1\"/>";

    text << "</TRACK></EDIT>";
    auto file = temp.folder.getChildFile ("pairs.quorvelleedit");
    file.replaceWithData (text.getData(), text.getDataSize());

    auto edit = std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
    quorvelle_test::runMessagesUntilQuiet (700);

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    ASSERT_EQ (track->getClips().size(), numClips);

    for (int first : { 0, 2, numClips / 2, numClips - 2 })
    {
        auto* earlier = dynamic_cast<AudioClipBase*> (track->getClips()[first]);
        auto* later = dynamic_cast<AudioClipBase*> (track->getClips()[first + 1]);
        ASSERT_NE (earlier, nullptr);
        ASSERT_NE (later, nullptr);
        EXPECT_NEAR (earlier->getAutoFadeOut(), 0.5, 1.0e-9) << first;
        EXPECT_NEAR (later->getAutoFadeIn(), 0.5, 1.0e-9) << first;
        EXPECT_EQ (earlier->getAutoFadeIn(), 0.0) << first;
        EXPECT_EQ (later->getAutoFadeOut(), 0.0) << first;
    }

    edit.reset();
}
