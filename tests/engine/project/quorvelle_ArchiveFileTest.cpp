// Tests of project archives: members kept as they were, and unpacking that never escapes or
// leaves anything behind.
#include "../quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

namespace
{
    /** A CRC-32 (the common reflected polynomial), bit by bit. */
    juce::uint32 referenceCrc (const void* data, size_t size)
    {
        juce::uint32 c = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
        {
            c ^= static_cast<const juce::uint8*> (data)[i];

            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }

        return ~c;
    }

    /** Writes an archive member by member as the format is laid out, with any names. */
    struct HandMadeArchive
    {
        struct Member { juce::String name; juce::MemoryBlock data; };
        std::vector<Member> members;

        HandMadeArchive& add (const juce::String& name, const juce::String& text)
        {
            members.push_back ({ name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
            return *this;
        }

        static void put (juce::MemoryOutputStream& o, juce::uint64 v, int n)
        {
            for (int i = 0; i < n; ++i)
                o.writeByte ((char) (v >> (8 * i)));
        }

        juce::MemoryBlock build() const
        {
            juce::MemoryOutputStream data, index;
            juce::int64 pos = 12;

            for (auto& m : members)
            {
                data.write (m.data.getData(), m.data.getSize());
                put (index, (juce::uint64) m.name.getNumBytesAsUTF8(), 4);
                index.write (m.name.toRawUTF8(), m.name.getNumBytesAsUTF8());
                put (index, (juce::uint64) pos, 8);
                put (index, m.data.getSize(), 8);
                put (index, m.data.getSize(), 8);
                put (index, 0, 1);
                put (index, referenceCrc (m.data.getData(), m.data.getSize()), 4);
                put (index, 0, 4);
                pos += (juce::int64) m.data.getSize();
            }

            juce::MemoryOutputStream whole;
            whole.write ("QZVA", 4);
            put (whole, (juce::uint64) pos, 8);
            whole << data.getMemoryBlock();

            juce::MemoryOutputStream counted;
            put (counted, members.size(), 4);
            counted << index.getMemoryBlock();
            const auto crc = referenceCrc (counted.getData(), counted.getDataSize());
            whole << counted.getMemoryBlock();
            put (whole, crc, 4);
            return whole.getMemoryBlock();
        }
    };

    juce::StringArray listAll (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    juce::File writeAudio (const juce::File& f, int bits, bool asFlac = false)
    {
        juce::AudioBuffer<float> b (2, 5000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5000; ++i)
                b.setSample (c, i, (float) std::sin (0.01 * i * (c + 1)) * 0.7f);

        std::unique_ptr<juce::AudioFormat> format;

        if (asFlac) format = std::make_unique<juce::FlacAudioFormat>();
        else        format = std::make_unique<juce::WavAudioFormat>();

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

        if (r == nullptr)
            return {};

        if (bits != nullptr)
            *bits = (int) r->bitsPerSample;

        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    class ArchiveFileTest  : public ProjectTest
    {
    protected:
        juce::File sources() const      { return temp.folder.getChildFile ("sources"); }
        juce::File archiveFile() const  { return temp.folder.getChildFile ("a.qvlarch"); }
        juce::File target() const       { return temp.folder.getChildFile ("target"); }

        /** The archive's bytes written to its file, and the archive read back. */
        std::unique_ptr<ArchiveFile> open (const juce::MemoryBlock& bytes)
        {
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
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const juce::Array<juce::File> files { project->getProjectFile(), edit->getSourceFile(), wav16, wav24, wav32, flacFile, midiFile };

    // Stored, gzip and lossless archives give the same bytes back, except that lossless
    // archives keep integer WAV files as their samples (at their bit depth).
    for (int code : { 0, 1, 2 })
    {
        archiveFile().deleteFile();
        {
            ArchiveFile a (archiveFile());

            for (auto& f : files)
                ASSERT_TRUE (a.addFile (f, f.getRelativePathFrom (sources()).replaceCharacter ('\\', '/'), code)) << f.getFileName();
        }

        ArchiveFile a (archiveFile());
        a.readIndex();
        ASSERT_TRUE (a.isValid());
        ASSERT_EQ (a.getNumFiles(), files.size());

        if (code == 2)
        {
            EXPECT_EQ (a.getEntry (a.indexOfFile ("Audio/a16.wav"))->compression, (int) ArchiveFile::flac);
            EXPECT_EQ (a.getEntry (a.indexOfFile ("Audio/a32.wav"))->compression, (int) ArchiveFile::gzip) << "float has no FLAC";
        }

        auto out = target().getChildFile (juce::String (code));
        juce::Array<juce::File> written;
        ASSERT_TRUE (a.extractAll (out, written).wasOk());
        EXPECT_EQ (written.size(), files.size());

        for (auto& f : files)
        {
            auto copy = out.getChildFile (f.getRelativePathFrom (sources()));
            ASSERT_TRUE (copy.existsAsFile()) << copy.getFullPathName();

            const bool samplesOnly = code == 2 && (f == wav16 || f == wav24);

            if (! samplesOnly)
            {
                EXPECT_EQ (readBytes (copy), readBytes (f)) << code << " " << f.getFileName();
                continue;
            }

            int bitsBefore = 0, bitsAfter = 0;
            auto before = readAudio (f, &bitsBefore), after = readAudio (copy, &bitsAfter);
            EXPECT_EQ (bitsAfter, bitsBefore) << f.getFileName();
            ASSERT_EQ (after.getNumSamples(), before.getNumSamples());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < before.getNumSamples(); ++i)
                    ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << f.getFileName() << " " << i;
        }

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
        EXPECT_LT (a.getEntry (0)->storedLength, wav.getSize());

        auto folder = target().getChildFile (juce::String (code));
        ASSERT_TRUE (a.extractFile (0, folder));

        int bits = 0;
        auto before = readAudio (wav), after = readAudio (folder.getChildFile ("a.wav"), &bits);
        EXPECT_EQ (bits, 24);
        ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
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
        ArchiveFile a (archiveFile());
        ASSERT_TRUE (a.addFile (one, "one.txt", 1));
        EXPECT_FALSE (a.addFile (one, "one.txt", 1)) << "a name is used once";
        EXPECT_FALSE (a.addFile (one, "../one.txt", 1));
    }
    {
        ArchiveFile a (archiveFile());
        ASSERT_TRUE (a.addFile (two, "sub/two.txt", 0));
    }

    ArchiveFile a (archiveFile());
    a.readIndex();
    ASSERT_TRUE (a.isValid());
    ASSERT_EQ (a.getNumFiles(), 2);

    juce::Array<juce::File> written;
    ASSERT_TRUE (a.extractAll (target(), written).wasOk());
    EXPECT_EQ (target().getChildFile ("one.txt").loadFileAsString(), "first");
    EXPECT_EQ (target().getChildFile ("sub/two.txt").loadFileAsString(), "second");

    // A single member goes flat into the folder, under the last part of its name.
    ASSERT_TRUE (a.extractFile (1, temp.folder.getChildFile ("flat")));
    EXPECT_EQ (temp.folder.getChildFile ("flat/two.txt").loadFileAsString(), "second");
}

TEST_F (ArchiveFileTest, NamesThatWouldLeaveTheFolderFailTheWholeArchive)
{
    const juce::StringArray outsideBefore = listAll (temp.folder);

    const std::vector<juce::StringArray> cases =
    {
        { "good.txt", "../evil.txt" },
        { "good.txt", "/tmp/evil.txt" },
        { "good.txt", "a/../../evil.txt" },
        { "good.txt", "a\\..\\evil.txt" },
        { "good.txt", "" },
        { "good.txt", "./x.txt" },
        { "good.txt", "a//x.txt" },
        { "good.txt", "a*b.txt" },
        { "good.txt", "same.txt", "same.txt" },
        { "good.txt", "a", "a/b.txt" },
    };

    for (auto& names : cases)
    {
        HandMadeArchive h;

        for (auto& n : names)
            h.add (n, "content of " + n);

        auto a = open (h.build());
        ASSERT_TRUE (a->isValid()) << names.joinIntoString (",");

        juce::Array<juce::File> written;
        EXPECT_TRUE (a->extractAll (target(), written).failed()) << names.joinIntoString (",");
        EXPECT_TRUE (written.isEmpty());
        EXPECT_TRUE (listAll (target()).isEmpty()) << listAll (target()).joinIntoString (",");

        auto outside = listAll (temp.folder);
        outside.removeString ("target");
        outside.removeString ("a.qvlarch");
        EXPECT_EQ (outside, outsideBefore) << names.joinIntoString (",");
        EXPECT_FALSE (juce::File ("/tmp/evil.txt").exists());
    }
}

TEST_F (ArchiveFileTest, LinksInTheTargetAreNeverFollowed)
{
    auto elsewhere = temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    auto victim = elsewhere.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    ASSERT_TRUE (target().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (target().getChildFile ("sub"), true));
    ASSERT_TRUE (victim.createSymbolicLink (target().getChildFile ("file.txt"), true));

    for (auto name : { "sub/victim.txt", "file.txt" })
    {
        auto a = open (HandMadeArchive().add ("first.txt", "1").add (name, "overwritten").build());
        juce::Array<juce::File> written;
        EXPECT_TRUE (a->extractAll (target(), written).failed()) << name;
        EXPECT_EQ (victim.loadFileAsString(), "keep me") << name;
        EXPECT_FALSE (target().getChildFile ("first.txt").exists()) << "what was written is taken back";
        EXPECT_EQ (listAll (elsewhere), juce::StringArray ({ "victim.txt" }));
    }
}

TEST_F (ArchiveFileTest, DamagedArchivesAreReportedAndLeaveNothingBehind)
{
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
        auto bad = good;
        static_cast<char*> (bad.getData())[12 + 5 + 5 + 2] ^= 0x20;
        auto a = open (bad);
        ASSERT_TRUE (a->isValid());

        juce::Array<juce::File> written;
        auto result = a->extractAll (target(), written);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("c.txt")) << result.getErrorMessage();
        EXPECT_TRUE (written.isEmpty());
        EXPECT_TRUE (listAll (target()).isEmpty()) << listAll (target()).joinIntoString (",");
        EXPECT_FALSE (a->extractFile (2, temp.folder.getChildFile ("single")));
        EXPECT_TRUE (listAll (temp.folder.getChildFile ("single")).isEmpty());
    }

    // Files that were there before and that the first members replaced are back as they were.
    {
        auto bad = good;
        static_cast<char*> (bad.getData())[12 + 5 + 5 + 2] ^= 0x20;
        ASSERT_TRUE (target().getChildFile ("dir").createDirectory());
        ASSERT_TRUE (target().getChildFile ("a.txt").replaceWithText ("old alpha"));
        ASSERT_TRUE (target().getChildFile ("dir/b.txt").replaceWithText ("old bravo"));

        juce::Array<juce::File> written;
        EXPECT_TRUE (open (bad)->extractAll (target(), written).failed());
        EXPECT_EQ (target().getChildFile ("a.txt").loadFileAsString(), "old alpha");
        EXPECT_EQ (target().getChildFile ("dir/b.txt").loadFileAsString(), "old bravo");
        EXPECT_EQ (listAll (target()), juce::StringArray ({ "a.txt", "dir", "dir/b.txt" }));

        // Unpacked in full, they are replaced and nothing set aside is left behind.
        ASSERT_TRUE (open (good)->extractAll (target(), written).wasOk());
        EXPECT_EQ (target().getChildFile ("a.txt").loadFileAsString(), "alpha");
        EXPECT_EQ (listAll (target()), juce::StringArray ({ "a.txt", "c.txt", "dir", "dir/b.txt" }));
        target().deleteRecursively();
    }

    // Not an archive at all, or no file.
    EXPECT_FALSE (open (juce::MemoryBlock ("RIFF....WAVEfmt ", 16))->isValid());
    archiveFile().deleteFile();
    ArchiveFile missing (archiveFile());
    missing.readIndex();
    EXPECT_FALSE (missing.isValid());
    EXPECT_EQ (missing.getNumFiles(), 0);
}

TEST_F (ArchiveFileTest, UnpackingAsATaskAsksBeforeOverwriting)
{
    auto a = open (HandMadeArchive().add ("x.txt", "new x").add ("y.txt", "new y").build());
    ASSERT_TRUE (target().createDirectory());
    target().getChildFile ("x.txt").replaceWithText ("old x");

    auto& callouts = quorvelle_test::TestCallouts::get();

    for (int answer : { 0, 1 })
    {
        callouts.questionsAsked.clear();
        callouts.yesNoCancelAnswers = { answer };
        juce::Array<juce::File> written;
        bool aborted = true;

        ASSERT_TRUE (a->extractAllAsTask (target(), true, written, aborted));
        EXPECT_FALSE (aborted);
        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].message,
                   "The file " + target().getChildFile ("x.txt").getFullPathName() + " already exists - do you want to overwrite it?");
        EXPECT_EQ (target().getChildFile ("x.txt").loadFileAsString(), answer == 1 ? "new x" : "old x");
        EXPECT_EQ (target().getChildFile ("y.txt").loadFileAsString(), "new y");
        EXPECT_EQ (written.size(), answer == 1 ? 2 : 1);
        target().getChildFile ("x.txt").replaceWithText ("old x");
        target().getChildFile ("y.txt").deleteFile();
    }

    // Without asking, everything is written.
    callouts.questionsAsked.clear();
    juce::Array<juce::File> written;
    bool aborted = true;
    ASSERT_TRUE (a->extractAllAsTask (target(), false, written, aborted));
    EXPECT_TRUE (callouts.questionsAsked.isEmpty());
    EXPECT_EQ (target().getChildFile ("x.txt").loadFileAsString(), "new x");
}
