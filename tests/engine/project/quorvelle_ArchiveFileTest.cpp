// Tests of project archives: members kept as they were, and unpacking that never escapes or
// leaves anything behind.
#include "../quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include "quorvelle_HandMadeArchive.h"

#include <unistd.h>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

namespace
{
    using quorvelle_test::HandMadeArchive;
    using quorvelle_test::listAll;

    // Writes 5000 stereo frames. The right channel has twice the frequency of the left, so swapped
    // channels would show in a sample comparison, and the peak of 0.7 keeps clear of clipping.
    juce::File writeAudio (const juce::File& f, int bits, bool asFlac = false)
    {
        juce::AudioBuffer<float> b (2, 5000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5000; ++i)
                b.setSample (c, i, (float) std::sin (0.01 * i * (c + 1)) * 0.7f);

        std::unique_ptr<juce::AudioFormat> format;

        if (asFlac) format = std::make_unique<juce::FlacAudioFormat>();
        else        format = std::make_unique<juce::WavAudioFormat>();

        // The writer owns the stream once it has been created. It is destroyed as the function
        // returns, so the file is complete by the time a caller packs it.
        std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, bits, {}, 0));
        EXPECT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, 5000);
        return f;
    }

    juce::AudioBuffer<float> readAudio (const juce::File& f, int* bits = nullptr)
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));

        // An unreadable file gives an empty buffer, which then fails the callers' comparison of
        // lengths.
        if (r == nullptr)
            return {};

        // The depth is reported apart from the samples because the reader converts them to float,
        // after which the buffer no longer tells it.
        if (bits != nullptr)
            *bits = (int) r->bitsPerSample;

        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    class ArchiveFileTest  : public ProjectTest
    {
    protected:
        // The paths all lie in the test's temporary folder, side by side, so whatever is unpacked
        // outside the target but within that folder turns up in a listing of it.
        juce::File sources() const      { return temp.folder.getChildFile ("sources"); }
        juce::File archiveFile() const  { return temp.folder.getChildFile ("a.qvlarch"); }
        juce::File target() const       { return temp.folder.getChildFile ("target"); }

        /** The archive's bytes written to its file, and the archive read back. */
        std::unique_ptr<ArchiveFile> open (const juce::MemoryBlock& bytes)
        {
            // Each call replaces the same file, so a test is done with one archive before it opens
            // the next. The result of reading the index is left to the caller, since damaged
            // archives are opened this way too.
            archiveFile().replaceWithData (bytes.getData(), bytes.getSize());
            auto a = std::make_unique<ArchiveFile> (archiveFile());
            a->readIndex();
            return a;
        }
    };
}

//==============================================================================
TEST_F (ArchiveFileTest, AProjectUnpacksToTheSameFilesAndOpens)
{
    auto project = createListedProject ("Song", sources());
    auto edit = project->createNewEdit();
    ASSERT_NE (edit, nullptr);
    ASSERT_TRUE (edit->getSourceFile().replaceWithText ("<EDIT/>"));
    ASSERT_TRUE (project->save());

    // The output streams create files but not their parent folders, so the folder has to be there
    // first.
    sources().getChildFile ("Audio").createDirectory();
    auto wav16 = writeAudio (sources().getChildFile ("Audio/a16.wav"), 16);
    auto wav24 = writeAudio (sources().getChildFile ("Audio/a24.wav"), 24);
    auto wav32 = writeAudio (sources().getChildFile ("Audio/a32.wav"), 32);
    auto flacFile = writeAudio (sources().getChildFile ("Audio/b.flac"), 24, true);

    juce::MidiFile midi;
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    midi.addTrack (seq);
    auto midiFile = sources().getChildFile ("Audio/c.mid");
    {
        // The scope closes the stream before the MIDI file is packed.
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const juce::Array<juce::File> files { project->getProjectFile(), edit->getSourceFile(), wav16, wav24, wav32, flacFile, midiFile };

    // Stored, gzip and lossless archives give the same bytes back, except that lossless
    // archives keep integer WAV files as their samples (at their bit depth).
    for (int code : { 0, 1, 2 })
    {
        // Adding to an existing archive joins the members already in it, so the archive of the
        // previous pass would refuse the same names.
        archiveFile().deleteFile();
        {
            // The archive is written by one object and read by another, so what follows is checked
            // against the file on disk and not against what the first object remembers.
            ArchiveFile a (archiveFile());

            // Member names use forward slashes on all platforms, hence the replacement of the
            // separator.
            for (auto& f : files)
                ASSERT_TRUE (a.addFile (f, f.getRelativePathFrom (sources()).replaceCharacter ('\\', '/'), code)) << f.getFileName();
        }

        ArchiveFile a (archiveFile());
        a.readIndex();
        ASSERT_TRUE (a.isValid());
        ASSERT_EQ (a.getNumFiles(), files.size());

        if (code == 2)
        {
            // The compression is recorded for each member. The 16-bit file is kept as FLAC, which
            // holds integer samples only; the 32-bit file is float and falls back to gzip.
            EXPECT_EQ (a.getEntry (a.indexOfFile ("Audio/a16.wav"))->compression, (int) ArchiveFile::flac);
            EXPECT_EQ (a.getEntry (a.indexOfFile ("Audio/a32.wav"))->compression, (int) ArchiveFile::gzip) << "float has no FLAC";
        }

        // Each code unpacks into a folder of its own, so no pass can find files left by an earlier
        // one.
        auto out = target().getChildFile (juce::String (code));
        juce::Array<juce::File> written;
        ASSERT_TRUE (a.extractAll (out, written).wasOk());
        EXPECT_EQ (written.size(), files.size());

        for (auto& f : files)
        {
            auto copy = out.getChildFile (f.getRelativePathFrom (sources()));
            ASSERT_TRUE (copy.existsAsFile()) << copy.getFullPathName();

            // Only the two integer WAV files under code 2 are rebuilt from samples, so their
            // headers may differ. The float WAV, the FLAC file, the MIDI file and the project's
            // own files must match byte for byte under all three codes.
            const bool samplesOnly = code == 2 && (f == wav16 || f == wav24);

            if (! samplesOnly)
            {
                EXPECT_EQ (readBytes (copy), readBytes (f)) << code << " " << f.getFileName();
                continue;
            }

            int bitsBefore = 0, bitsAfter = 0;
            auto before = readAudio (f, &bitsBefore), after = readAudio (copy, &bitsAfter);
            EXPECT_EQ (bitsAfter, bitsBefore) << f.getFileName();
            // The lengths must agree before the loop uses one index for both buffers.
            ASSERT_EQ (after.getNumSamples(), before.getNumSamples());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < before.getNumSamples(); ++i)
                    ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << f.getFileName() << " " << i;
        }

        // The project is opened from its unpacked copy, so its id and its item count come from the
        // archive's contents.
        Project unpacked (out.getChildFile (project->getProjectFile().getFileName()));
        EXPECT_TRUE (unpacked.isValid());
        EXPECT_EQ (unpacked.getProjectId(), project->getProjectId());
        EXPECT_EQ (unpacked.getNumProjectItems(), project->getNumProjectItems());
    }
}

TEST_F (ArchiveFileTest, LossyMembersKeepLengthAndLevel)
{
    sources().createDirectory();
    auto wav = writeAudio (sources().getChildFile ("a.wav"), 24);

    // Codes 3 and 5 both lead to Ogg Vorbis, so they share the same checks.
    for (int code : { 3, 5 })
    {
        archiveFile().deleteFile();
        {
            ArchiveFile a (archiveFile());
            ASSERT_TRUE (a.addFile (wav, "a.wav", code));
        }

        ArchiveFile a (archiveFile());
        a.readIndex();
        ASSERT_TRUE (a.isValid());
        EXPECT_EQ (a.getEntry (0)->compression, (int) ArchiveFile::oggVorbis);
        // Lossy storage has to be worth it: the member takes less room than the WAV file it came
        // from.
        EXPECT_LT (a.getEntry (0)->storedLength, wav.getSize());

        auto folder = target().getChildFile (juce::String (code));
        ASSERT_TRUE (a.extractFile (0, folder));

        int bits = 0;
        auto before = readAudio (wav), after = readAudio (folder.getChildFile ("a.wav"), &bits);
        // Vorbis has no bit depth of its own, so the 24 bits of the rebuilt WAV show that the
        // archive kept the original depth.
        EXPECT_EQ (bits, 24);
        ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
        // Lossy samples can't be compared one by one, so the level stands for them. A sine with a
        // peak of 0.7 has an RMS of about 0.49, which makes the tolerance roughly a tenth of it.
        EXPECT_NEAR (after.getRMSLevel (0, 0, 5000), before.getRMSLevel (0, 0, 5000), 0.05f);
    }
}

TEST_F (ArchiveFileTest, MembersAddedLaterJoinTheOnesThere)
{
    sources().createDirectory();
    auto one = sources().getChildFile ("one.txt"), two = sources().getChildFile ("two.txt");
    one.replaceWithText ("first");
    two.replaceWithText ("second");

    {
        // The first archive goes out of scope before the second object opens the same file. Names
        // are checked while packing as well: a repeated one and one that climbs out with ".." are
        // both turned down, and neither ends up in the archive.
        ArchiveFile a (archiveFile());
        ASSERT_TRUE (a.addFile (one, "one.txt", 1));
        EXPECT_FALSE (a.addFile (one, "one.txt", 1)) << "a name is used once";
        EXPECT_FALSE (a.addFile (one, "../one.txt", 1));
    }
    {
        // This object is given the new member without a call to readIndex, and the member that was
        // in the file must still survive.
        ArchiveFile a (archiveFile());
        ASSERT_TRUE (a.addFile (two, "sub/two.txt", 0));
    }

    ArchiveFile a (archiveFile());
    a.readIndex();
    ASSERT_TRUE (a.isValid());
    // Two members, so the refused additions have left no entry, and the later one did not replace
    // the first.
    ASSERT_EQ (a.getNumFiles(), 2);

    juce::Array<juce::File> written;
    ASSERT_TRUE (a.extractAll (target(), written).wasOk());
    EXPECT_EQ (target().getChildFile ("one.txt").loadFileAsString(), "first");
    EXPECT_EQ (target().getChildFile ("sub/two.txt").loadFileAsString(), "second");

    // A single member goes flat into the folder, under the last part of its name.
    ASSERT_TRUE (a.extractFile (1, temp.folder.getChildFile ("flat")));
    // extractAll kept the "sub" folder of this member; extracting it alone drops the folder.
    EXPECT_EQ (temp.folder.getChildFile ("flat/two.txt").loadFileAsString(), "second");
}

TEST_F (ArchiveFileTest, NamesThatWouldLeaveTheFolderFailTheWholeArchive)
{
    // Taken before anything is unpacked, because the test's setup may already have put files into
    // the temporary folder.
    const juce::StringArray outsideBefore = listAll (temp.folder);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    using namespace std::string_literals;

    // The members, and the one that the refusal must name. In the last two cases the
    // last member may be unpacked on its own: only together do the names clash.
    struct Case { std::vector<std::string> names; std::string culprit; bool clashOnly = false; };
    // The s suffix makes a std::string that keeps the bytes after an embedded zero; a plain
    // literal would end there. The expected message holds only the part before the zero. In the
    // last case "a" would have to be a file and a folder at once.
    const std::vector<Case> cases =
    {
        { { "good.txt", "../evil.txt" }, "../evil.txt" },
        { { "good.txt", "/tmp/evil.txt" }, "/tmp/evil.txt" },
        { { "good.txt", "a/../../evil.txt" }, "a/../../evil.txt" },
        { { "good.txt", "a/.." }, "a/.." },
        { { "good.txt", ".." }, ".." },
        { { "good.txt", "a\\..\\evil.txt" }, "a\\..\\evil.txt" },
        { { "good.txt", "\\evil.txt" }, "\\evil.txt" },
        { { "good.txt", "~/qvl_evil.txt" }, "~/qvl_evil.txt" },
        { { "good.txt", "~" }, "~" },
        { { "good.txt", "~root/qvl_evil.txt" }, "~root/qvl_evil.txt" },
        { { "good.txt", "~qvl_evil.txt" }, "~qvl_evil.txt" },
        { { "good.txt", "C:/qvl_evil.txt" }, "C:/qvl_evil.txt" },
        { { "good.txt", "c:qvl_evil.txt" }, "c:qvl_evil.txt" },
        { { "good.txt", "qvl_evil\0/../../x.txt"s }, "qvl_evil" },
        { { "good.txt", "qvl_evil.txt\0.wav"s }, "qvl_evil.txt" },
        { { "good.txt", "" }, "" },
        { { "good.txt", "./x.txt" }, "./x.txt" },
        { { "good.txt", "a//x.txt" }, "a//x.txt" },
        { { "good.txt", "a*b.txt" }, "a*b.txt" },
        { { "good.txt", "same.txt", "same.txt" }, "same.txt", true },
        { { "good.txt", "a", "a/b.txt" }, "a", true },
    };

    for (auto& c : cases)
    {
        const juce::String culprit (c.culprit);
        HandMadeArchive h;

        for (auto& n : c.names)
            h.addBytes (n, "content of " + juce::String (n));

        auto a = open (h.build());
        // The index itself is in order, so the archive reads as valid. It is the unpacking that
        // turns the names down.
        ASSERT_TRUE (a->isValid()) << culprit;

        juce::Array<juce::File> written;
        const auto result = a->extractAll (target(), written);
        EXPECT_TRUE (result.failed()) << culprit;
        EXPECT_TRUE (result.getErrorMessage().contains (culprit)) << culprit << ": " << result.getErrorMessage();
        EXPECT_TRUE (written.isEmpty());
        // "good.txt" comes first in each case, so an empty target means that it was either not
        // written or taken away again.
        EXPECT_TRUE (listAll (target()).isEmpty()) << listAll (target()).joinIntoString (",");

        // Nor is the member written on its own.
        if (! c.clashOnly)
        {
            // The offending name is the last one in each case without a clash, so its index is the
            // number of names less one.
            EXPECT_FALSE (a->extractFile ((int) c.names.size() - 1, temp.folder.getChildFile ("single"))) << culprit;
        }

        temp.folder.getChildFile ("single").deleteRecursively();

        auto outside = listAll (temp.folder);
        // The target, the archive and the folder for single members may be there. Anything else
        // that is new in the temporary folder came out of the archive.
        outside.removeString ("target");
        outside.removeString ("a.qvlarch");
        outside.removeString ("single");
        EXPECT_EQ (outside, outsideBefore) << culprit;
        // Absolute and home paths lie outside the temporary folder, where the listing above can't
        // see them, so they are checked by name.
        EXPECT_FALSE (juce::File ("/tmp/evil.txt").exists());
        EXPECT_FALSE (home.getChildFile ("qvl_evil.txt").exists()) << culprit;
        EXPECT_FALSE (home.getChildFile ("qvl_evil.txt.wav").exists()) << culprit;
    }
}

TEST_F (ArchiveFileTest, ArchivesWhoseMembersNameTheHomeFolderAreRefused)
{
    // Archives as they were found: a harmless member first, then one under "~/".
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // These are paths in the real home folder of whoever runs the tests, not in the temporary one.
    const auto homeFile = home.getChildFile ("qvrel_escape_home.txt");
    const auto autostartFile = home.getChildFile (".config/autostart/qvrel_escape.desktop");
    const auto data = juce::File (QUORVELLE_ARCHIVE_TEST_DATA);

    const std::pair<const char*, juce::String> cases[] =
    {
        { "tilde_home_member.qvlarch", "~/qvrel_escape_home.txt" },
        { "tilde_autostart_member.qvlarch", "~/.config/autostart/qvrel_escape.desktop" },
    };

    for (auto& [fileName, member] : cases)
    {
        // The archive is copied over the test's own archive file, so the data folder is only read
        // from.
        ASSERT_TRUE (data.getChildFile (fileName).copyFileTo (archiveFile())) << fileName;
        ArchiveFile a (archiveFile());
        a.readIndex();
        ASSERT_TRUE (a.isValid()) << fileName;
        ASSERT_EQ (a.getNumFiles(), 2);
        EXPECT_EQ (a.getEntry (1)->storedName, member);

        juce::Array<juce::File> written;
        const auto result = a.extractAll (target(), written);
        EXPECT_TRUE (result.failed()) << fileName;
        EXPECT_TRUE (result.getErrorMessage().contains (member)) << result.getErrorMessage();
        EXPECT_TRUE (written.isEmpty());
        EXPECT_TRUE (listAll (target()).isEmpty()) << "Audio/fine.txt is not left behind: " << listAll (target()).joinIntoString (",");

        // Starts as true so that the false below must have been set by the call: a refused archive
        // is a failure, not an abort by the user.
        bool aborted = true;
        EXPECT_FALSE (a.extractAllAsTask (target(), false, written, aborted)) << fileName;
        EXPECT_FALSE (aborted);
        EXPECT_TRUE (written.isEmpty());
        EXPECT_FALSE (a.extractFile (1, temp.folder.getChildFile ("single"))) << fileName;
        EXPECT_TRUE (listAll (target()).isEmpty());

        EXPECT_FALSE (homeFile.exists()) << fileName;
        EXPECT_FALSE (autostartFile.exists()) << fileName;
        // The temporary folder's cleanup doesn't reach the home folder. A file that got out is
        // removed here, so it can't make the next case or the next run fail as well.
        homeFile.deleteFile();
        autostartFile.deleteFile();
    }
}

TEST_F (ArchiveFileTest, LinksInTheTargetAreNeverFollowed)
{
    // This folder lies beside the target and holds one known file. A followed link would either
    // change that file or add another one next to it.
    auto elsewhere = temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    auto victim = elsewhere.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    // A real folder with a link inside it makes the link the second part of a name, so checking
    // only the first part would not be enough.
    ASSERT_TRUE (target().getChildFile ("real").createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (target().getChildFile ("sub"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (target().getChildFile ("real/deeper"), true));
    ASSERT_TRUE (victim.createSymbolicLink (target().getChildFile ("file.txt"), true));

    // A link given as a relative path that leads up out of the target.
    ASSERT_EQ (::symlink ("../elsewhere", target().getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    for (auto name : { "sub/victim.txt", "file.txt", "real/deeper/victim.txt", "up/victim.txt", "up/new.txt" })
    {
        // The member that meets the link comes second, so "first.txt" may already be on disk when
        // the unpacking fails.
        auto a = open (HandMadeArchive().add ("first.txt", "1").add (name, "overwritten").build());
        juce::Array<juce::File> written;
        const auto result = a->extractAll (target(), written);
        EXPECT_TRUE (result.failed()) << name;
        EXPECT_TRUE (result.getErrorMessage().contains (name)) << result.getErrorMessage();
        EXPECT_EQ (victim.loadFileAsString(), "keep me") << name;
        EXPECT_FALSE (target().getChildFile ("first.txt").exists()) << "what was written is taken back";
        // "up/new.txt" names a file that doesn't exist yet, so the victim's text alone would not
        // show it. The listing does.
        EXPECT_EQ (listAll (elsewhere), juce::StringArray ({ "victim.txt" }));
    }
}

TEST_F (ArchiveFileTest, DamagedArchivesAreReportedAndLeaveNothingBehind)
{
    // The contents are 5, 5 and 7 bytes long, and the changed bytes further down are placed by
    // these lengths. A changed text or order moves them.
    const auto good = HandMadeArchive().add ("a.txt", "alpha").add ("dir/b.txt", "bravo").add ("c.txt", "charlie").build();

    {
        auto a = open (good);
        ASSERT_TRUE (a->isValid());
        juce::Array<juce::File> written;
        ASSERT_TRUE (a->extractAll (target(), written).wasOk());
        EXPECT_EQ (listAll (target()), juce::StringArray ({ "a.txt", "c.txt", "dir", "dir/b.txt" }));
        target().deleteRecursively();
    }

    // Cut short anywhere, the index is gone or no longer fits: not an archive.
    for (size_t length : { (size_t) 0, (size_t) 3, (size_t) 12, (size_t) 20, good.getSize() / 2, good.getSize() - 1 })
    {
        // Each cut keeps only the beginning of the archive, from nothing at all to all but the
        // last byte.
        juce::MemoryBlock cut (good.getData(), length);
        EXPECT_FALSE (open (cut)->isValid()) << length;
    }

    // A changed byte in the index: not an archive.
    {
        auto bad = good;
        static_cast<char*> (bad.getData())[bad.getSize() - 10] ^= 1;
        EXPECT_FALSE (open (bad)->isValid());
    }

    // A changed byte in the last member: the first two are taken back again.
    {
        // The damage is done to a copy, as the intact archive is needed again below.
        auto bad = good;
        // The contents start at byte 12 and follow one another, so after "alpha" and "bravo" this
        // is the third letter of "charlie", and its "a" becomes "A". The index is untouched: the
        // archive still reads as valid, and the damage is found only when the member is unpacked.
        static_cast<char*> (bad.getData())[12 + 5 + 5 + 2] ^= 0x20;
        auto a = open (bad);
        ASSERT_TRUE (a->isValid());

        juce::Array<juce::File> written;
        auto result = a->extractAll (target(), written);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("c.txt")) << result.getErrorMessage();
        EXPECT_TRUE (written.isEmpty());
        EXPECT_TRUE (listAll (target()).isEmpty()) << listAll (target()).joinIntoString (",");
        // The damaged member fails on its own too, and no partly written file is left in the
        // folder.
        EXPECT_FALSE (a->extractFile (2, temp.folder.getChildFile ("single")));
        EXPECT_TRUE (listAll (temp.folder.getChildFile ("single")).isEmpty());
    }

    // Files that were there before and that the first members replaced are back as they were.
    {
        auto bad = good;
        static_cast<char*> (bad.getData())[12 + 5 + 5 + 2] ^= 0x20;
        // The folder exists beforehand, so taking the members back must not remove it along with
        // them.
        ASSERT_TRUE (target().getChildFile ("dir").createDirectory());
        ASSERT_TRUE (target().getChildFile ("a.txt").replaceWithText ("old alpha"));
        ASSERT_TRUE (target().getChildFile ("dir/b.txt").replaceWithText ("old bravo"));

        juce::Array<juce::File> written;
        EXPECT_TRUE (open (bad)->extractAll (target(), written).failed());
        EXPECT_EQ (target().getChildFile ("a.txt").loadFileAsString(), "old alpha");
        EXPECT_EQ (target().getChildFile ("dir/b.txt").loadFileAsString(), "old bravo");
        // There is no "c.txt", and no copy of the old files is left under another name.
        EXPECT_EQ (listAll (target()), juce::StringArray ({ "a.txt", "dir", "dir/b.txt" }));

        // Unpacked in full, they are replaced and nothing set aside is left behind.
        ASSERT_TRUE (open (good)->extractAll (target(), written).wasOk());
        EXPECT_EQ (target().getChildFile ("a.txt").loadFileAsString(), "alpha");
        // The two old files were replaced and "c.txt" is new, with nothing else beside them.
        EXPECT_EQ (listAll (target()), juce::StringArray ({ "a.txt", "c.txt", "dir", "dir/b.txt" }));
        target().deleteRecursively();
    }

    // Not an archive at all, or no file.
    EXPECT_FALSE (open (juce::MemoryBlock ("RIFF....WAVEfmt ", 16))->isValid());
    archiveFile().deleteFile();
    // Reading the index of a file that doesn't exist ends as an invalid archive with no members.
    ArchiveFile missing (archiveFile());
    missing.readIndex();
    EXPECT_FALSE (missing.isValid());
    EXPECT_EQ (missing.getNumFiles(), 0);
}

TEST_F (ArchiveFileTest, UnpackingAsATaskAsksBeforeOverwriting)
{
    auto a = open (HandMadeArchive().add ("x.txt", "new x").add ("y.txt", "new y").build());
    ASSERT_TRUE (target().createDirectory());
    // Only "x.txt" is there beforehand, so it is the one member that can raise a question.
    target().getChildFile ("x.txt").replaceWithText ("old x");

    auto& callouts = quorvelle_test::TestCallouts::get();

    for (int answer : { 0, 1 })
    {
        // The callouts are shared by the tests, so the questions of earlier passes are cleared and
        // the answer is set afresh for each one.
        callouts.questionsAsked.clear();
        callouts.yesNoCancelAnswers = { answer };
        juce::Array<juce::File> written;
        bool aborted = true;

        ASSERT_TRUE (a->extractAllAsTask (target(), true, written, aborted));
        // Answering 0 skips this one file and the task goes on: "y.txt" is still written, and the
        // call succeeds without counting as aborted.
        EXPECT_FALSE (aborted);
        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].message,
                   "The file " + target().getChildFile ("x.txt").getFullPathName() + " already exists - do you want to overwrite it?");
        EXPECT_EQ (target().getChildFile ("x.txt").loadFileAsString(), answer == 1 ? "new x" : "old x");
        EXPECT_EQ (target().getChildFile ("y.txt").loadFileAsString(), "new y");
        // The list holds only what was really written, so the skipped file is missing from it.
        EXPECT_EQ (written.size(), answer == 1 ? 2 : 1);
        // Restores the starting state. Were "y.txt" left in place, the next pass would ask a
        // second question.
        target().getChildFile ("x.txt").replaceWithText ("old x");
        target().getChildFile ("y.txt").deleteFile();
    }

    // Without asking, everything is written.
    callouts.questionsAsked.clear();
    juce::Array<juce::File> written;
    bool aborted = true;
    ASSERT_TRUE (a->extractAllAsTask (target(), false, written, aborted));
    EXPECT_TRUE (callouts.questionsAsked.isEmpty());
    // The old "x.txt" was in place again, so this shows that it was replaced without a question.
    EXPECT_EQ (target().getChildFile ("x.txt").loadFileAsString(), "new x");
}

TEST_F (ArchiveFileTest, AnArchiveOfTwentyThousandMembersUnpacksWhole)
{
    constexpr int numMembers = 20000;
    HandMadeArchive h;

    // The members are spread over 97 folders, and neighbours go to different ones. Member 123, for
    // example, is "folder26/member123.txt", as 123 - 97 = 26.
    auto nameOf = [] (int i) { return "folder" + juce::String (i % 97) + "/member" + juce::String (i) + ".txt"; };
    auto contentOf = [] (int i) { return "member " + juce::String (i) + " of the crowd"; };

    for (int i = 0; i < numMembers; ++i)
        h.add (nameOf (i), contentOf (i));

    auto a = open (h.build());
    ASSERT_TRUE (a->isValid());
    ASSERT_EQ (a->getNumFiles(), numMembers);

    juce::Array<juce::File> written;
    const auto result = a->extractAll (target(), written);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The count comes first, so a short result stops the test before the contents are compared one
    // by one.
    ASSERT_EQ (written.size(), numMembers);

    for (int i = 0; i < numMembers; ++i)
        ASSERT_EQ (target().getChildFile (nameOf (i)).loadFileAsString(), contentOf (i)) << i;

    // Only files are counted, not the 97 folders, so a temporary or set-aside file left anywhere
    // below the target would raise the number.
    EXPECT_EQ (target().findChildFiles (juce::File::findFiles, true).size(), numMembers) << "nothing else is left";

    // A name used twice among them is still found, wherever it is.
    h.add (nameOf (123), "again");
    // The repeated name is now the last member, almost the whole archive away from its first use,
    // so comparing neighbours would not find it.
    auto twice = open (h.build());
    // The files of the first unpacking have to go, or the check for an empty target below would
    // find them.
    target().deleteRecursively();
    written.clear();
    const auto refused = twice->extractAll (target(), written);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains (nameOf (123))) << refused.getErrorMessage();
    EXPECT_TRUE (listAll (target()).isEmpty());
}

namespace
{
    /** A 16-bit stereo RF64 file of one frame whose ds64 chunk claims a terabyte. */
    juce::MemoryBlock rf64WithHugeSizes()
    {
        juce::MemoryOutputStream o;
        // In RF64 a 32-bit size of -1, all bits set, tells the reader to take the real size from
        // the ds64 chunk. The data chunk at the end uses the same mark.
        o.write ("RF64", 4);  o.writeInt (-1);  o.write ("WAVE", 4);
        // Three 64-bit sizes and an empty table's 32-bit count make 3 * 8 + 4 = 28 bytes.
        o.write ("ds64", 4);  o.writeInt (28);
        o.writeInt64 ((juce::int64) 1 << 40);   // the RIFF size
        o.writeInt64 ((juce::int64) 1 << 40);   // the data size
        // A frame is two 16-bit samples, or 4 bytes, so 2^38 frames match the 2^40 bytes claimed
        // above. The sizes agree with each other and only the file's real length contradicts them.
        o.writeInt64 ((juce::int64) 1 << 38);   // the frames
        o.writeInt (0);
        o.write ("fmt ", 4);  o.writeInt (16);
        o.writeShort (1);  o.writeShort (2);  o.writeInt (44100);  o.writeInt (44100 * 4);  o.writeShort (4);  o.writeShort (16);
        o.write ("data", 4);  o.writeInt (-1);
        // The only audio that is really there: 4 bytes, one stereo frame.
        o.writeInt (0x01020304);
        return o.getMemoryBlock();
    }
}

TEST_F (ArchiveFileTest, DamagedAudioIsPackedAsItIsAndUnpacksAgain)
{
    // 255 channels (more than the encoders' buffers take), a 48-byte file whose data chunk
    // claims 4 GB, and an RF64 file whose sizes claim a terabyte.
    const auto data = juce::File (QUORVELLE_ARCHIVE_TEST_DATA);
    ASSERT_TRUE (sources().createDirectory());
    const auto rf64 = sources().getChildFile ("rf64_huge_ds64.wav");
    const auto rf64Bytes = rf64WithHugeSizes();
    ASSERT_TRUE (rf64.replaceWithData (rf64Bytes.getData(), rf64Bytes.getSize()));

    const juce::File files[] = { data.getChildFile ("fmt_channels_255.wav"), data.getChildFile ("data_size_4294967295_of_4.wav"), rf64 };

    for (auto& f : files)
    {
        ASSERT_TRUE (f.existsAsFile()) << f.getFullPathName();

        // All six codes are tried, so the audio encoders are asked for as well as the plain forms.
        // In each case the packing must succeed and not merely fail cleanly.
        for (int code = 0; code <= 5; ++code)
        {
            SCOPED_TRACE (f.getFileName() + " packed with " + juce::String (code));
            archiveFile().deleteFile();
            {
                ArchiveFile a (archiveFile());
                ASSERT_TRUE (a.addFile (f, "Audio/" + f.getFileName(), code));
            }

            ArchiveFile a (archiveFile());
            a.readIndex();
            ASSERT_TRUE (a.isValid());
            // The values up to gzip are the forms that keep a file's bytes. Taking the claimed
            // sizes or channels at their word would have led to an audio form.
            EXPECT_LE (a.getEntry (0)->compression, (int) ArchiveFile::gzip) << "stored as its bytes, not as audio";

            auto out = target().getChildFile (juce::String (code));
            juce::Array<juce::File> written;
            const auto result = a.extractAll (out, written);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            // The bytes are compared and not the samples, since the headers of these files are
            // wrong on purpose and must come back just as wrong.
            EXPECT_EQ (readBytes (out.getChildFile ("Audio/" + f.getFileName())), readBytes (f));
        }
    }
}

TEST_F (ArchiveFileTest, AudioWithMoreChannelsThanTheEncodersTakeUnpacksWithAllOfThem)
{
    ASSERT_TRUE (sources().createDirectory());
    const auto wav = sources().getChildFile ("ten.wav");
    constexpr int numChannels = 10, numFrames = 3000;
    {
        // The scope destroys the writer before the file is packed, which completes the WAV header.
        juce::AudioBuffer<float> b (numChannels, numFrames);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (0.001 * (c + 1) * i));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0,
                                                                           numChannels, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, numFrames));
    }

    // How the member is stored is left open here. What counts for both codes is that the unpacked
    // file has all ten channels.
    for (int code : { 2, 4 })
    {
        archiveFile().deleteFile();
        {
            ArchiveFile a (archiveFile());
            ASSERT_TRUE (a.addFile (wav, "ten.wav", code)) << code;
        }

        ArchiveFile a (archiveFile());
        a.readIndex();
        auto out = target().getChildFile (juce::String (code));
        ASSERT_TRUE (a.extractFile (0, out)) << code;

        const auto before = readAudio (wav), after = readAudio (out.getChildFile ("ten.wav"));
        // The channel and frame counts are asserted first because the loop below reads ten
        // channels from both buffers.
        ASSERT_EQ (after.getNumChannels(), numChannels) << code;
        ASSERT_EQ (after.getNumSamples(), numFrames) << code;

        // Each channel is a sine with a peak of 0.5 and an RMS near 0.35. A channel lost or left
        // silent would miss that by far more than 0.02, while the small changes of a lossy encoder
        // stay within it.
        for (int c = 0; c < numChannels; ++c)
            EXPECT_NEAR (after.getRMSLevel (c, 0, numFrames), before.getRMSLevel (c, 0, numFrames), 0.02f) << code << " " << c;
    }
}
