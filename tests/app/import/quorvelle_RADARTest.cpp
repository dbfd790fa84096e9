// The RADAR project import: hexadecimal numbers, the key=value lines and their blocks,
// the arrangement it builds in an edit, and the files it refuses.

#include "quorvelle_ImportTestSupport.h"

#include <import/RADAR.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

// Digits of either case count and anything else is passed over, so "1 2-x3" reads as 0x123. Text
// without a digit gives 0. With more than eight digits the low 32 bits remain, which turns
// "1FFFFFFFF" into 0xFFFFFFFF, or -1 as an int.
TEST (RADARNumbers, AreHexadecimalWithOtherCharactersSkipped)
{
    struct Case { const char* text; int value; };

    for (auto c : { Case { "0000AC44", 44100 }, Case { "ac44", 44100 }, Case { "44100", 0x44100 },
                    Case { "", 0 }, Case { "zz", 0 }, Case { "1 2-x3", 0x123 }, Case { "7FFFFFFF", 0x7fffffff },
                    Case { "80000000", (int) 0x80000000u }, Case { "1FFFFFFFF", -1 } })
        EXPECT_EQ (RADAR::parseHex (c.text), c.value) << c.text;
}

// extractBlock changes the list it is given: it removes the first matching block with its BEGIN
// and END and returns only the pairs between them. Repeated calls therefore walk through blocks of
// the same name, and an empty result says that none is left.
TEST (RADARBlocks, AreTakenOutOfTheListInOrder)
{
    using P = std::pair<juce::String, juce::String>;
    RADAR::PairList pairs { P { "BEGIN", "Region" }, P { "FileID", "a" }, P { "END", "Region" },
                            P { "begin", "region" }, P { "FileID", "b" }, P { "End", "REGION" } };

    auto first = RADAR::extractBlock (pairs, "Region");
    ASSERT_EQ (first.size(), 1);
    EXPECT_EQ (RADAR::lookUp (first, "fileid"), "a");
    // Six pairs less BEGIN, FileID and END leave the three of the second block.
    EXPECT_EQ (pairs.size(), 3);

    // The second block spells its markers in other cases, so this call also shows that keys and
    // block names are matched without regard to case.
    auto second = RADAR::extractBlock (pairs, "Region");
    EXPECT_EQ (RADAR::lookUp (second, "FileID"), "b");
    EXPECT_TRUE (pairs.isEmpty());
    EXPECT_TRUE (RADAR::extractBlock (pairs, "Region").isEmpty());

    // An END that comes before its BEGIN gives an empty block and leaves the list.
    RADAR::PairList backwards { P { "END", "RegionList" }, P { "BEGIN", "RegionList" }, P { "RegionCount", "1" } };
    EXPECT_TRUE (RADAR::extractBlock (backwards, "RegionList").isEmpty());
    EXPECT_EQ (backwards.size(), 3);
}

// Lays out a recorder's folder with the project text in "Project" and the takes in "Audio Files"
// beside it. The import is given only the text file, so it has to find the audio from that file's
// location.
class RADARTest  : public ImportTest
{
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        recorder = outside.getChildFile ("RADAR");
        audioFolder = recorder.getChildFile ("Audio Files");
        projectFile = recorder.getChildFile ("Project/song.txt");
        projectFile.getParentDirectory().createDirectory();
        // The names without ".wav" are what a region gives as its FileID.
        writeWave (audioFolder.getChildFile ("T1R1.wav"), 3.0);
        writeWave (audioFolder.getChildFile ("T3R1.wav"), 3.0, 2);
    }

    // The three numbers are hexadecimal text, in samples, and are passed on as written.
    static juce::String region (const juce::String& fileID, const juce::String& start,
                                const juce::String& offset, const juce::String& length)
    {
        return "BEGIN=Region\nFileID=" + fileID + "\nStartSample=" + start + "\nFileOffset=" + offset
                 + "\nRegionLength=" + length + "\nEND=Region\n";
    }

    // The odd spacing and the lower-case "trackname00" are deliberate input for the parser. Number
    // 01 is left out, so the names must go to tracks by their number and not by their order.
    static juce::String song (const juce::String& rate = "AC44")
    {
        return "BEGIN=Song\n  SongName =  Live Take  \nSampleRate=" + rate
                 + "\ntrackname00=Drums\nTrackName02=Keys\nEND=Song\n";
    }

    // The edit must have been made by makeEdit before this is called. An empty string means
    // success.
    juce::String importText (const juce::String& text)
    {
        projectFile.replaceWithText (text);
        return RADAR::importFile (*edit, projectFile);
    }

    juce::File recorder, audioFolder, projectFile;
};

TEST_F (RADARTest, BuildsTracksAndClipsFromTheRegionLists)
{
    makeEdit (1);
    // Each region list stands for the next track, and its count says how many of the following
    // Region blocks belong to it. The list with a count of 0 still uses up the second track, so
    // T3R1 lands on the third.
    const auto error = importText (song()
        + "BEGIN=RegionList\nRegionCount=2\nEND=RegionList\n"
        + region ("T1R1", "AC44", "5622", "15888") + region ("Missing", "0", "0", "AC44")
        + "BEGIN=RegionList\nRegionCount=0\nEND=RegionList\n"
        + "BEGIN=RegionList\nRegionCount=1\nEND=RegionList\n"
        + region ("T3R1", "0", "0", "AC44"));

    ASSERT_EQ (error, "");
    auto item = ProjectManager::getInstance()->getProjectItem (edit->getProjectItemID());
    ASSERT_NE (item, nullptr);
    // The spaces before the value are dropped while the two after it stay.
    EXPECT_EQ (item->getName(), "Live Take  ");

    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);
    EXPECT_EQ (tracks[0]->getName(), "Drums");
    EXPECT_EQ (tracks[2]->getName(), "Keys");

    auto* first = tracks[0];
    auto* third = tracks[2];
    ASSERT_TRUE (first != nullptr && third != nullptr);
    ASSERT_EQ (first->getClips().size(), 1);   // the region whose file is missing is passed over
    auto* clip = first->getClips()[0];
    EXPECT_EQ (clip->getName(), "T1R1");
    // AC44 is 44100, 5622 is 22050 and 15888 is 88200, so at 44100 samples a second the start is 1
    // s, the offset 0.5 s and the length 2 s.
    EXPECT_NEAR (clip->getStartTime(), 1.0, 1e-9);
    EXPECT_NEAR (clip->getLength(), 2.0, 1e-9);
    EXPECT_NEAR (clip->getOffset(), 0.5, 1e-9);
    EXPECT_EQ (third->getClips().size(), 1);
    EXPECT_EQ (tracks[1]->getClips().size(), 0);
}

TEST_F (RADARTest, BadFilesFailWithTheirMessage)
{
    struct Case { const char* what; juce::String text; bool audioFolderThere; };

    // 3E7 is 999, just under the limit. The 30 characters kept of the cut region end in "Start", a
    // line that has lost its '='.
    const Case cases[] =
    {
        { "a line without '='",     song() + "garbage line\n",                                   true },
        { "no song block",          "BEGIN=RegionList\nRegionCount=1\nEND=RegionList\n",         true },
        { "no song name",           "BEGIN=Song\nSampleRate=AC44\nEND=Song\n",                   true },
        { "sample rate below 1000", song ("3E7"),                                                true },
        { "truncated song block",   song().substring (0, song().indexOf ("END=")),              true },
        { "cut inside a region",    song() + "BEGIN=RegionList\nRegionCount=1\nEND=RegionList\n"
                                      + region ("T1R1", "0", "0", "AC44").substring (0, 30),     true },
        { "no audio folder",        song(),                                                      false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeEdit (2);
        // The count is taken before the import so that a failure which had already added tracks
        // would show.
        const int tracksBefore = edit->getTracksOfType<AudioTrack>().size();

        // Moving the folder away makes the audio impossible to find. It is moved back after the
        // checks, so the fixture's folders are complete again for any case added later.
        if (! c.audioFolderThere)
            audioFolder.moveFileTo (recorder.getChildFile ("moved"));

        EXPECT_EQ (importText (c.text), "Couldn't parse the file correctly");
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), tracksBefore);

        if (! c.audioFolderThere)
            recorder.getChildFile ("moved").moveFileTo (audioFolder);
    }
}

// The import must stop when the blocks run out instead of trusting the count. 80000000 reads as a
// negative int and must do no harm either, so the whole file still imports without an error.
TEST_F (RADARTest, HugeCountsAndFilesOutsideTheAudioFolderAreRefused)
{
    makeEdit (1);
    const auto secret = outside.getChildFile ("secret.wav");
    // From "Audio Files", "../../secret" leads to this file, which exists, so the region isn't
    // left out merely for a missing file.
    writeWave (secret);

    // A region list that claims 2^31 - 1 regions but holds two, one of which names a
    // file outside the audio folder.
    EXPECT_EQ (importText (song() + "BEGIN=RegionList\nRegionCount=7FFFFFFF\nEND=RegionList\n"
                             + region ("../../secret", "0", "0", "AC44")
                             + region ("/etc/passwd", "0", "0", "AC44")
                             + region ("T1R1", "0", "0", "AC44")
                             + "BEGIN=RegionList\nRegionCount=80000000\nEND=RegionList\n"), "");

    auto* first = edit->getTracksOfType<AudioTrack>()[0];
    ASSERT_NE (first, nullptr);
    // Only T1R1 remains, which shows that a refused region is passed over without ending the list.
    ASSERT_EQ (first->getClips().size(), 1);
    EXPECT_EQ (first->getClips()[0]->getName(), "T1R1");
    EXPECT_EQ (project->getProjectItemForFile (secret), nullptr);
}
