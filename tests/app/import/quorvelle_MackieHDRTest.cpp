// The Mackie HDR ".prj" import, from project files that the tests write chunk by chunk:
// lanes become tracks, events become clips whose files become items of the project, the
// menu's import of a recorder's folder, and damaged files fail with the edit untouched.

#include "quorvelle_ImportTestSupport.h"

#include <import/MackieHDR.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

#include <algorithm>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Writes the binary layout of a ".prj" file. */
    struct PrjWriter
    {
        // Events refer to a track by its id, not by its place in the list. The active lane counts
        // from 1, so 5 with the default lane names means "L5".
        struct Track { int id; int activeLane; bool muted; juce::String name; juce::StringArray lanes; };
        struct Source { int id; juce::String file; };
        // Length, start and offset are counted in samples at the project's rate. Start takes 64
        // bits while length and offset take 32, and the lane counts from 1 like a track's active
        // lane.
        struct Event { int source, track, lane; bool skip; juce::uint32 length; juce::int64 start; juce::uint32 offset; juce::String name; };

        int sampleRate = 44100;
        std::vector<Track> tracks;
        std::vector<Source> sources;
        std::vector<Event> events;
        // A negative value means that the real number of tracks is written. The field has 64 bits
        // so that a test can ask for 0x80000000, which as an int would be negative and mistaken
        // for "not set".
        juce::int64 trackCountOverride = -1;

        // Strings are one length byte followed by one byte per character, with no terminator. Test
        // names must therefore be plain ASCII and shorter than 256 characters.
        static void text (juce::MemoryOutputStream& out, const juce::String& s)
        {
            out.writeByte ((char) s.length());

            for (auto c : s)
                out.writeByte ((char) c);
        }

        // The size counts the body alone, not the eight bytes of tag and size before it. JUCE
        // writes the integer with its lowest byte first, which the damage test relies on when it
        // patches a size in place.
        static void chunk (juce::MemoryOutputStream& out, const char* tag, const juce::MemoryBlock& body)
        {
            out.write (tag, 4);
            out.writeInt ((int) body.getSize());
            out << body;
        }

        // Each body is collected in a stream of its own because its size has to be written before
        // it. The method changes no member, so a test can build, alter a field and build again.
        juce::MemoryBlock build() const
        {
            juce::MemoryOutputStream file;
            chunk (file, "head", juce::MemoryBlock (20, true));

            {
                juce::MemoryOutputStream b;
                b.writeInt (sampleRate);
                chunk (file, "digc", b.getMemoryBlock());
            }
            {
                juce::MemoryOutputStream b;
                // Only the count is forged: the entries that follow are still the real ones, so a
                // large override promises far more data than the chunk holds. The cast to int
                // keeps the low 32 bits, so 0x80000000 arrives in the file as that bit pattern.
                b.writeInt (trackCountOverride >= 0 ? (int) trackCountOverride : (int) tracks.size());

                for (auto& t : tracks)
                {
                    b.writeInt (t.id);
                    b.writeInt (0);
                    b.writeByte ((char) t.activeLane);
                    b.writeByte (t.muted ? 1 : 0);
                    text (b, t.name);
                    text (b, "unused");

                    // Eight lane names are written whatever the track holds, as the layout has no
                    // lane count. A shorter array still gives a well-formed file, since
                    // StringArray returns an empty string for an index past its end.
                    for (int i = 0; i < 8; ++i)
                        text (b, t.lanes[i]);
                }

                chunk (file, "trkl", b.getMemoryBlock());
            }
            {
                juce::MemoryOutputStream b;
                b.writeInt (0);
                b.writeInt ((int) sources.size());

                for (auto& s : sources)
                {
                    b.writeInt (s.id);
                    b.write (juce::MemoryBlock (10, true).getData(), 10);
                    text (b, s.file);
                    text (b, "");
                }

                chunk (file, "srcl", b.getMemoryBlock());
            }
            {
                juce::MemoryOutputStream b;
                b.writeInt ((int) events.size());

                for (auto& e : events)
                {
                    // The part of an event before its name has a fixed size of 66 bytes: 8 + 4 + 4
                    // + 1 + 1 + 2 + 4 + 8 + 4 + 30. A change to any width here shifts every field
                    // after it.
                    b.writeInt64 (0);
                    b.writeInt (e.source);
                    b.writeInt (e.track);
                    b.writeByte ((char) e.lane);
                    b.writeByte (e.skip ? 1 : 0);
                    b.writeShort (0);
                    // The cast only changes the type, so lengths above 2^31 - 1 keep their 32 bits
                    // in the file.
                    b.writeInt ((int) e.length);
                    b.writeInt64 (e.start);
                    b.writeInt ((int) e.offset);
                    b.write (juce::MemoryBlock (30, true).getData(), 30);
                    text (b, e.name);
                }

                chunk (file, "plyl", b.getMemoryBlock());
            }

            return file.getMemoryBlock();
        }
    };

    juce::StringArray laneNames()
    {
        return { "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8" };
    }
}

// Sets up a recorder's folder with two takes and a project description that mixes valid events
// with ones the import has to redirect or drop. Tests alter prjData before they build it, and must
// call makeEdit before importData.
class MackieHDRTest  : public ImportTest
{
protected:
    void SetUp() override
    {
        // This has to come first, since it creates the "outside" folder that the recorder's paths
        // are built from.
        ImportTest::SetUp();
        recorder = outside.getChildFile ("HDR");
        prj = recorder.getChildFile ("song.prj");
        // Three seconds leave room for the longest stretch used below, an offset of 0.5 s plus a
        // length of 1 s. The other seed gives the second take different audio.
        writeWave (recorder.getChildFile ("Audio/guitar.wav"), 3.0);
        writeWave (recorder.getChildFile ("Audio/vox.wav"), 3.0, 2);

        // The ids 10, 20 and 30 differ from the list positions, so an import that took an id for
        // an index would fail. Gtr plays lane 5 while its events also use others, which separates
        // active lanes from used ones.
        prjData.tracks = { { 10, 5, false, "Gtr", laneNames() },
                           { 20, 1, true, "Vox", laneNames() },
                           { 30, 1, false, "Bass", laneNames() } };
        // Id 1 appears twice on purpose, with the guitar as the later entry.
        prjData.sources = { { 1, "Audio/vox.wav" }, { 1, "Audio/guitar.wav" }, { 2, "Audio/vox.wav" } };
        prjData.events = { { 1, 10, 2, false, 44100, 88200, 22050, "Riff A" },
                           { 1, 10, 5, false, 44100, ((juce::int64) 1 << 32) + 44100, 0, "Riff B" },
                           { 2, 99, 1, false, 44100, 0, 0, "Stray" },        // no such track: the first one's
                           { 2, 20, 9, false, 44100, 0, 0, "Lane nine" },    // left out
                           { 2, 20, 1, true, 44100, 0, 0, "Skipped" },       // left out
                           { 7, 20, 1, false, 44100, 0, 0, "No source" } };  // left out
    }

    // Needs an edit from makeEdit, as the pointer is null until then. An empty result means
    // success; otherwise it is the error message.
    juce::String importData (const juce::MemoryBlock& data)
    {
        prj.replaceWithData (data.getData(), data.getSize());
        return MackieHDR::import (prj, *edit);
    }

    // The clips are reached through ClipTrack. A null track fails the cast too and gives an empty
    // list instead of a crash.
    static juce::Array<Clip*> clipsOf (AudioTrack* t)
    {
        if (auto* ct = dynamic_cast<ClipTrack*> (t))
            return ct->getClips();

        return {};
    }

    juce::File recorder, prj;
    PrjWriter prjData;
};

TEST_F (MackieHDRTest, UsedLanesBecomeTracksAndEventsBecomeClips)
{
    // One track is fewer than the import needs, so it has to add the others itself.
    makeEdit (1);
    ASSERT_EQ (importData (prjData.build()), "");

    // Gtr uses lanes 1 (the stray event), 2 and 5; Vox and Bass use none.
    auto tracks = edit->getTracksOfType<AudioTrack>();
    // The assertion guards the loop below, which dereferences the first five tracks.
    ASSERT_GE (tracks.size(), 5);

    struct Expected { const char* name; bool muted; int clips; };
    // A lane that isn't the active one becomes a muted track, hence L1 and L2 are muted and L5 is
    // not. Vox is muted by its own flag. A track without clips still gets one track, under its
    // plain name with no lane added.
    const Expected expected[] = { { "Gtr-L1", true, 1 }, { "Gtr-L2", true, 1 }, { "Gtr-L5", false, 1 },
                                  { "Vox", true, 0 }, { "Bass", false, 0 } };

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (tracks[i]->getName(), expected[i].name);
        EXPECT_EQ (tracks[i]->isMuted (false), expected[i].muted);
        EXPECT_EQ (clipsOf (tracks[i]).size(), expected[i].clips);
    }

    ASSERT_EQ (clipsOf (tracks[1]).size(), 1);
    ASSERT_EQ (clipsOf (tracks[2]).size(), 1);
    auto* riffA = clipsOf (tracks[1])[0];
    EXPECT_EQ (riffA->getName(), "Riff A");
    // At 44100 samples a second, the start of 88200 is 2 s, the length of 44100 is 1 s and the
    // offset of 22050 is 0.5 s.
    EXPECT_NEAR (riffA->getStartTime(), 2.0, 1e-9);
    EXPECT_NEAR (riffA->getLength(), 1.0, 1e-9);
    EXPECT_NEAR (riffA->getOffset(), 0.5, 1e-9);

    // The later of two sources with one id is used; a start past 2^32 samples (some 27
    // hours in) is read whole.
    auto* riffB = clipsOf (tracks[2])[0];
    // The expected start is about 97392.55 s. If only the low 32 bits were read, 44100 samples
    // would remain and the clip would start at 1 s.
    EXPECT_NEAR (riffB->getStartTime(), (double) (((juce::int64) 1 << 32) + 44100) / 44100.0, 1e-6);
    auto* audio = dynamic_cast<AudioClipBase*> (riffB);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->getSourceItemFile(), recorder.getChildFile ("Audio/guitar.wav"));
}

TEST_F (MackieHDRTest, AnEditWithMoreTracksKeepsTheRest)
{
    makeEdit (7);
    // Without events each of the three tracks in the file needs just one track of the edit, so
    // indexes 0 to 2 are taken over and index 3 is the first one left alone.
    prjData.events.clear();
    ASSERT_EQ (importData (prjData.build()), "");

    auto tracks = edit->getTracksOfType<AudioTrack>();
    EXPECT_EQ (tracks.size(), 7);
    EXPECT_EQ (tracks[2]->getName(), "Bass");
    EXPECT_NE (tracks[3]->getName(), "Bass");
}

TEST_F (MackieHDRTest, DamagedFilesFailAndLeaveTheEditAlone)
{
    // The undamaged bytes are the base for the cuts and patches below, each of which works on a
    // copy.
    const auto good = prjData.build();

    auto withTrackCount = [this] (juce::int64 count)
    {
        auto copy = prjData;
        copy.trackCountOverride = count;
        return copy.build();
    };

    // Overwrites one byte without changing the file's length, so everything after it stays where
    // it was.
    auto withByte = [&] (size_t pos, juce::uint8 value)
    {
        auto copy = good;
        static_cast<juce::uint8*> (copy.getData())[pos] = value;
        return copy;
    };

    struct Case { juce::String what; juce::MemoryBlock data; };
    // The first tag fills bytes 0 to 3 and its size bytes 4 to 7, lowest first. Eight bytes are
    // thus a complete chunk header with no body, and byte 7 is the top byte of the size.
    std::vector<Case> cases
    {
        { "empty file",                   {} },
        { "header only",                  juce::MemoryBlock (good.getData(), 8) },
        { "claims 2^31 - 1 tracks",       withTrackCount (0x7fffffff) },
        { "claims 2^31 tracks",           withTrackCount (0x80000000) },
        { "a chunk size above 4 MB",      withByte (7, 0x01) },    // the first chunk's size 0x01000014
        { "a chunk size of 2^32 - 1",     [&] { auto c = good; std::memset (static_cast<char*> (c.getData()) + 4, 0xff, 4); return c; }() },
    };

    // Every cut through the file fails: none may crash or read past the data.
    for (size_t cut = 8; cut < good.getSize(); cut += 7)
        cases.push_back ({ "cut at " + juce::String ((int) cut), juce::MemoryBlock (good.getData(), cut) });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new edit for every case keeps tracks left by one failed import from hiding or causing
        // the failure of the next. The count of 1 afterwards shows that no track was added before
        // the error was found.
        makeEdit (1);
        EXPECT_EQ (importData (c.data), "Couldn't parse the file correctly");
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);
    }

    makeEdit (1);
    prj.deleteFile();
    // A path with no file and a path that is a folder must give the same message as damaged data.
    EXPECT_EQ (MackieHDR::import (prj, *edit), "Couldn't parse the file correctly");
    EXPECT_EQ (MackieHDR::import (recorder, *edit), "Couldn't parse the file correctly");
}

TEST_F (MackieHDRTest, SourcesOutsideTheProjectFolderAreLeftOut)
{
    const auto secret = outside.getChildFile ("secret.wav");
    // The file really exists and is readable, so its clips can't be missing merely because there
    // was nothing to load.
    writeWave (secret);
    // From the "HDR" folder, "../secret.wav" leads to the same file as the absolute path in the
    // second source. The third source is a control that shows valid entries still load.
    prjData.sources = { { 1, "../secret.wav" }, { 2, secret.getFullPathName() }, { 3, "Audio/vox.wav" } };
    prjData.events = { { 1, 10, 1, false, 44100, 0, 0, "Up" },
                       { 2, 10, 1, false, 44100, 0, 0, "Absolute" },
                       { 3, 10, 1, false, 44100, 0, 0, "Vox" } };
    makeEdit (1);

    ASSERT_EQ (importData (prjData.build()), "");
    auto clips = clipsOf (edit->getTracksOfType<AudioTrack>()[0]);
    ASSERT_EQ (clips.size(), 1);
    EXPECT_EQ (clips[0]->getName(), "Vox");
    // Dropping the clip isn't enough: the file must not have become an item of the project either.
    EXPECT_EQ (project->getProjectItemForFile (secret), nullptr);
}

TEST_F (MackieHDRTest, TheMenuImportsARecorderFolderAndWarnsOfADamagedFile)
{
    // A recorder's folder: the project file beside its "Audio" folder of short takes,
    // recorded at 48 kHz (the files themselves are at 44.1 kHz: positions come from the
    // project's rate). The "Lost" take was never copied over.
    const auto session = outside.getChildFile ("Session 7");
    const auto prjFile = session.getChildFile ("Session 7.prj");
    const auto guitar = writeWave (session.getChildFile ("Audio/Gtr Take.wav"), 2.0);
    const auto vocal = writeWave (session.getChildFile ("Audio/Vox Take.wav"), 2.0, 3);
    const auto lost = session.getChildFile ("Audio/Lost.wav");

    PrjWriter session7;
    session7.sampleRate = 48000;
    const juce::StringArray lanes { "A", "B", "C", "D", "E", "F", "G", "H" };
    session7.tracks = { { 1, 2, false, "Guitar", lanes },
                        { 2, 1, true,  "Vocal",  lanes },
                        { 3, 1, false, "Keys",   lanes } };
    session7.sources = { { 100, "Audio/Gtr Take.wav" }, { 200, "Audio/Vox Take.wav" }, { 300, "Audio/Lost.wav" } };
    // At 48 kHz "Verse" starts at 96000 / 48000 = 2 s, lasts 0.5 s and has an offset of 0.25 s.
    // Using the 44.1 kHz of the WAV files would put its start near 2.18 s.
    session7.events = { { 100, 1, 1, false, 48000, 0,      0,     "Intro" },
                        { 100, 1, 2, false, 24000, 96000,  12000, "Verse" },
                        { 200, 2, 1, false, 72000, 144000, 0,     "Lead" },
                        { 300, 2, 1, false, 48000, 480000, 0,     "Lost take" } };
    const auto data = session7.build();
    ASSERT_TRUE (prjFile.replaceWithData (data.getData(), data.getSize()));

    makeEdit (1);
    setLastUsedPath ("hdrImport", outside);
    // The answer has to be queued before the call, because the import asks for its file while it
    // runs.
    responder.fileAnswers.push_back ({ prjFile });
    MackieHDR::importMackieProject (*edit);

    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, TRANS("Import Mackie .prj project file"));
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.prj");
    EXPECT_EQ (responder.fileRequests[0].initialLocation, outside);
    EXPECT_EQ (getLastUsedPath ("hdrImport"), prjFile);
    // The message is evaluated only when the check fails, so boxes[0] isn't read while the list is
    // empty.
    EXPECT_TRUE (responder.boxes.empty()) << responder.boxes[0].message;

    // Guitar's lanes A and B (B active), Vocal's lane A (the track muted), Keys alone.
    struct Clip1 { const char* name; double start, length, offset; juce::File file; };
    struct Expected { const char* track; bool muted; std::vector<Clip1> clips; };
    const Expected expected[] =
    {
        { "Guitar-A", true,  { { "Intro", 0.0, 1.0, 0.0, guitar } } },
        { "Guitar-B", false, { { "Verse", 2.0, 0.5, 0.25, guitar } } },
        { "Vocal-A",  true,  { { "Lead", 3.0, 1.5, 0.0, vocal }, { "Lost take", 10.0, 1.0, 0.0, lost } } },
        { "Keys",     false, {} },
    };

    auto tracks = edit->getTracksOfType<AudioTrack>();
    // The edit began with one track and three were added: two for Guitar's used lanes, one for
    // Vocal and one for Keys.
    ASSERT_EQ (tracks.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.track);
        EXPECT_EQ (tracks[i]->getName(), e.track);
        EXPECT_EQ (tracks[i]->isMuted (false), e.muted);
        const auto clips = clipsOf (tracks[i]);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ (clips.size(), (int) e.clips.size());

        for (int c = 0; c < clips.size(); ++c)
        {
            const auto& want = e.clips[(size_t) c];
            auto* clip = dynamic_cast<AudioClipBase*> (clips[c]);
            ASSERT_NE (clip, nullptr);
            EXPECT_EQ (clip->getName(), want.name);
            EXPECT_NEAR (clip->getStartTime(), want.start, 1e-9);
            EXPECT_NEAR (clip->getLength(), want.length, 1e-9);
            EXPECT_NEAR (clip->getOffset(), want.offset, 1e-9);

            // Each take is an item of the edit's project, even the one whose file is gone;
            // the recorder's folder lies outside the project's, so the item keeps the
            // whole path.
            auto item = project->getProjectItemForID (clip->sourceId.get());
            ASSERT_NE (item, nullptr);
            EXPECT_EQ (item->getFileText(), want.file.getFullPathName());
            EXPECT_EQ (item->getType(), "wave");
            EXPECT_EQ (item->getName(), want.file.getFileNameWithoutExtension());
            EXPECT_EQ (item->getDescription(), "");
            EXPECT_EQ (item->getCategory(), (int) ProjectItem::imported);
        }
    }

    // The takes' items were added at the top of the project, the last one made first.
    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);
    ASSERT_GE (ids.size(), 3);
    EXPECT_EQ (project->getProjectItemForID (ids[0])->getFileText(), lost.getFullPathName());
    EXPECT_EQ (project->getProjectItemForID (ids[1])->getFileText(), vocal.getFullPathName());
    EXPECT_EQ (project->getProjectItemForID (ids[2])->getFileText(), guitar.getFullPathName());

    // The same file without its source list: the warning, and the edit as it was.
    auto damaged = data;
    auto* bytes = static_cast<char*> (damaged.getData());
    // The array has a fifth byte, the terminator, so the search is given only the first four.
    const char srcl[] = "srcl";
    auto* tag = std::search (bytes, bytes + damaged.getSize(), srcl, srcl + 4);
    ASSERT_NE (tag, bytes + damaged.getSize());
    // Renaming the tag leaves all sizes intact, so the other chunks can still be walked and only
    // the source list is absent.
    tag[3] = 'x';
    const auto damagedFile = session.getChildFile ("Damaged.prj");
    ASSERT_TRUE (damagedFile.replaceWithData (damaged.getData(), damaged.getSize()));
    const int itemsBefore = numItems();

    responder.fileAnswers.push_back ({ damagedFile });
    MackieHDR::importMackieProject (*edit);
    // The first import showed no box, so a single one here belongs to the damaged file.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, TRANS("Import Mackie .prj project file"));
    EXPECT_EQ (responder.boxes[0].message, TRANS("Couldn't parse the file correctly"));
    EXPECT_EQ (getLastUsedPath ("hdrImport"), damagedFile);
    EXPECT_EQ (numItems(), itemsBefore);
    // The tracks are fetched again so that the checks see the edit as it is after the failed
    // import.
    tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (tracks[i]->getName(), expected[i].track);
        EXPECT_EQ (clipsOf (tracks[i]).size(), (int) expected[i].clips.size());
    }
}
