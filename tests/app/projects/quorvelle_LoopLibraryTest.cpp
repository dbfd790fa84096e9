// The loop library: loading and saving its XML file (a damaged one is kept aside), adding
// loop files, and the tags found in a loop's metadata and in the words of its name.

#include "quorvelle_LibraryTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Tests here open the library themselves through a SharedResourcePointer instead of
    // openLibrariesWithoutTags, so the scope of that pointer decides when the library is created,
    // destroyed and written. LibraryTest::SetUp has to run first, because it points the
    // preferences folder at the test's own.
    class LoopLibraryTest  : public LibraryTest
    {
    protected:
        juce::File libraryFile() const      { return prefs().getChildFile ("LoopLibrary.xml"); }

        /** A short silent WAV file. */
        juce::File writeWav (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            juce::WavAudioFormat wav;
            // The writer owns the stream, and its destruction on return completes the header and
            // closes the file, so callers can read the size straight away. The path should not
            // hold a file yet, since a juce::FileOutputStream appends to an existing one.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                                  44100.0, 1, 16, {}, 0));
            // 441 samples at 44100 Hz make 10 ms of audio.
            juce::AudioBuffer<float> buffer (1, 441);
            buffer.clear();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return file;
        }

        /** A short AIFF file with an Apple category chunk holding the tags (50-byte fields)
            and a loop chunk whose key is the given one (1 minor, 2 major).
        */
        juce::File writeAiff (const juce::File& file, const juce::StringArray& categoryTags, int key)
        {
            juce::MemoryBlock plain;

            {
                // The inner scope ends the writer before the block is read: its destructor
                // completes the header and deletes the stream, which leaves the finished file in
                // the block.
                juce::AiffAudioFormat aiff;
                std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (new juce::MemoryOutputStream (plain, false),
                                                                                       44100.0, 1, 16, {}, 0));
                juce::AudioBuffer<float> buffer (1, 100);
                buffer.clear();
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            }

            juce::MemoryOutputStream chunks;
            chunks.write ("basc", 4);
            // The size counts what follows it: two 4-byte fields, five 2-byte fields and 66 zero
            // bytes, so 8 + 10 + 66 = 84. Adding or removing a field means changing this number
            // too.
            chunks.writeIntBigEndian (84);
            chunks.writeIntBigEndian (1);     // flags
            chunks.writeIntBigEndian (4);     // beats
            chunks.writeShortBigEndian (0);   // root note
            chunks.writeShortBigEndian ((short) key);
            chunks.writeShortBigEndian (4);
            chunks.writeShortBigEndian (4);
            chunks.writeShortBigEndian (1);   // not a one-shot
            chunks.writeRepeatedByte (0, 66);

            chunks.write ("cate", 4);
            // Three tags give 4 + 50 * 3 = 154 bytes. The sum is even for whatever number of tags,
            // so the chunk needs no pad byte.
            chunks.writeIntBigEndian (4 + 50 * categoryTags.size());
            chunks.writeRepeatedByte (0, 4);

            for (auto& tag : categoryTags)
            {
                // The name is written without a terminator and filled up with zeros: "Rock" takes
                // 4 bytes and 46 zeros. A tag may take at most 50 bytes in UTF-8, or the fields
                // after it would no longer line up.
                chunks.write (tag.toRawUTF8(), tag.getNumBytesAsUTF8());
                chunks.writeRepeatedByte (0, 50 - tag.getNumBytesAsUTF8());
            }

            // The chunks go straight after the form header; the form grows by their size.
            const auto* bytes = static_cast<const juce::uint8*> (plain.getData());
            const auto plainSize = plain.getSize();
            juce::MemoryOutputStream out;
            out.write (bytes, 4);
            // Bytes 4 to 7 hold the form's size in big-endian order, without the 8 bytes of the id
            // and the size itself. With three tags the new chunks add (8 + 84) + (8 + 154) = 254
            // bytes.
            out.writeIntBigEndian ((int) (juce::ByteOrder::bigEndianInt (bytes + 4) + chunks.getDataSize()));
            out.write (bytes + 8, 4);
            out << chunks.getMemoryBlock();
            // The form type ends at byte 12; from there the writer's own chunks follow unchanged.
            out.write (bytes + 12, plainSize - 12);

            file.getParentDirectory().createDirectory();
            file.replaceWithData (out.getData(), out.getDataSize());
            return file;
        }
    };
}

TEST_F (LoopLibraryTest, FirstStartGivesAnEmptyLibraryAndWritesItAtTheEnd)
{
    {
        // This pointer is the library's one holder, so the end of the block destroys the library
        // and makes it write its file. The checks on the file have to stay below the block.
        juce::SharedResourcePointer<LoopLibrary> library;
        ASSERT_TRUE (waitUntilLoaded (*library));
        EXPECT_TRUE (library->state.hasType (ModelIds::LOOPS));
        EXPECT_EQ (library->state.getNumChildren(), 0);
        // The line ends with the time taken, which varies, so just its start is compared.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return log->hasLineStartingWith ("Loop library loaded 0 loops in "); }));
        // Loading an empty library must not create the file by itself; it appears when the library
        // goes.
        EXPECT_FALSE (libraryFile().exists());
    }

    auto xml = juce::parseXML (libraryFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LOOPS");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_TRUE (libraryFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F (LoopLibraryTest, LoopsSurviveASaveAndALoad)
{
    const auto wav = writeWav (temp.folder.getChildFile ("Drum Kits/Funky_Bass_Loop_120.wav"));
    // These outlive the first library, so that the values loaded by the second can be compared
    // with them.
    juce::int64 size = 0, time = 0;

    {
        juce::SharedResourcePointer<LoopLibrary> library;
        ASSERT_TRUE (waitUntilLoaded (*library));
        EXPECT_TRUE (library->addLoopFile (wav));
        // Adding the same path twice is refused and leaves the list as it was, hence two children
        // below and not three.
        EXPECT_FALSE (library->addLoopFile (wav));
        // Paths are compared exactly: another letter case is another loop.
        EXPECT_TRUE (library->addLoopFile (juce::File (wav.getFullPathName().toUpperCase())));
        ASSERT_EQ (library->state.getNumChildren(), 2);

        const auto loop = library->state.getChild (0);
        size = wav.getSize();
        // The library keeps the time in whole seconds, still expressed in milliseconds: 1234567
        // becomes 1234000.
        time = wav.getLastModificationTime().toMilliseconds() / 1000 * 1000;
        EXPECT_EQ ((juce::int64) loop[ModelIds::size], size);
        EXPECT_EQ ((juce::int64) loop[ModelIds::time], time);
        // "Bass" stands first although "Drum Kits" comes earlier in the path: the order of the
        // tags is not the order of the words.
        EXPECT_EQ (loop[ModelIds::tags].toString(), "Bass|Drums");

        // A file that is not there is still listed, with nothing known of it but its name.
        const auto missing = library->state.getChild (1);
        EXPECT_EQ ((juce::int64) missing[ModelIds::size], 0);
        EXPECT_EQ ((juce::int64) missing[ModelIds::time], 0);
    }

    // The first library has been destroyed and has saved its file, so this is a new object that
    // reads everything back from disk.
    juce::SharedResourcePointer<LoopLibrary> library;
    ASSERT_TRUE (waitUntilLoaded (*library));
    ASSERT_EQ (library->state.getNumChildren(), 2);
    const auto loop = library->state.getChild (0);
    EXPECT_EQ (loop[ModelIds::path].toString(), wav.getFullPathName());
    EXPECT_EQ (loop[ModelIds::size].toString(), juce::String (size));
    EXPECT_EQ (loop[ModelIds::time].toString(), juce::String (time));
    EXPECT_EQ (loop[ModelIds::size], juce::var (size));

    // The stored text "Bass|Drums" is split into separate tags here, and the second loop brings no
    // further tag into the list.
    library->rebuildTagList();
    EXPECT_EQ (library->allTags.joinIntoString (","), "Bass,Drums");
}

TEST_F (LoopLibraryTest, ADamagedOrForeignFileIsKeptAsideAndTheLibraryStartsEmpty)
{
    struct Case { const char* what; const char* text; };
    // The first text breaks off inside an element. The second is well-formed XML with the wrong
    // root, so parsing without an error is not enough to accept a file.
    const Case cases[] =
    {
        { "not XML",          "<LOOPS><LOOP path=\"/a.wav\"" },
        { "another library",  "<?xml version=\"1.0\"?><PRESETS/>" },
    };

    for (const auto& c : cases)
    {
        // Without this the file kept aside in the first case would still be there in the second.
        prefs().deleteRecursively();
        prefs().createDirectory();
        ASSERT_TRUE (libraryFile().replaceWithText (c.text));

        {
            juce::SharedResourcePointer<LoopLibrary> library;
            ASSERT_TRUE (waitUntilLoaded (*library)) << c.what;
            EXPECT_EQ (library->state.getNumChildren(), 0) << c.what;
        }

        const auto aside = prefs().getChildFile ("LoopLibrary (damaged).xml");
        EXPECT_EQ (aside.loadFileAsString(), c.text) << c.what;
        // The end of the block above wrote a new, valid library in place of the rejected file.
        auto xml = juce::parseXML (libraryFile());
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (xml->getTagName(), "LOOPS") << c.what;
    }
}

TEST_F (LoopLibraryTest, TagsFromTheWordsOfANameAndItsFolder)
{
    struct Case { const char* path; const char* tags; };
    const Case cases[] =
    {
        { "Drum Kits/Funky_Bass_Loop_120.wav",  "Bass,Drums" },
        { "Loops/BassLine.wav",                 "" },            // the word runs on into letters
        { "Loops/kick_808.wav",                 "Drums" },       // two words of one row: one tag
        { "Loops/tr808.wav",                    "" },
        { "Strings/violin solo.aif",            "Strings" },
        { "x/Ambient Horn Piano.wav",           "Keyboard,Brass,Sound FX" },
        { "x/SAX-riff.ogg",                     "Guitar,Woodwinds" },
    };

    // None of these files is created: the tags come from the path's text alone.
    for (const auto& c : cases)
        EXPECT_EQ (getTagsFromFileName (temp.folder.getChildFile (c.path)).joinIntoString (","), c.tags) << c.path;
}

TEST_F (LoopLibraryTest, MetadataTagsComeBeforeTheOtherSources)
{
    // The AIFF's own tags and key win over the words of its name.
    const auto tagged = writeAiff (temp.folder.getChildFile ("Bass/Rocky_Guitar.aif"), { "Rock", "Guitar", "Rock" }, 2);
    // The repeated "Rock" is listed once, and key 2 adds "major" after the category tags. "Bass",
    // which the folder's name would give, is absent from the next result, so the two sources are
    // not merged.
    EXPECT_EQ (getTagsFromAiff (tagged).joinIntoString (","), "Rock,Guitar,major");
    EXPECT_EQ (getTagsForFile (tagged).joinIntoString (","), "Rock,Guitar,major");

    // Without metadata tags the name is used.
    const auto plain = writeWav (temp.folder.getChildFile ("Bass/plain.wav"));
    EXPECT_TRUE (getTagsFromWav (plain).isEmpty());
    // "plain" matches nothing, so the tag comes from the folder's name.
    EXPECT_EQ (getTagsForFile (plain).joinIntoString (","), "Bass");

    // A file no format reads gives no metadata tags; its name still does.
    const auto junk = temp.folder.getChildFile ("x/snare hits.wav");
    junk.getParentDirectory().createDirectory();
    junk.replaceWithText ("this is not audio");
    EXPECT_TRUE (getTagsFromWav (junk).isEmpty());
    EXPECT_EQ (getTagsForFile (junk).joinIntoString (","), "Drums");
}

TEST_F (LoopLibraryTest, TheLoopInformationOfAWavNamesItsTagsUnlessItIsNotSafeToRead)
{
    struct Case { const char* what; juce::String loopInfo; const char* tags; };
    const Case cases[] =
    {
        { "tags", "<LOOPINFO><TAGS><TAG name=\"Funk\"/><TAG name=\"Drums\"/></TAGS></LOOPINFO>", "Funk,Drums" },
        { "nested deep enough to exhaust a recursive parser's stack",
          "<LOOPINFO>" + juce::String::repeatedString ("<TAGS>", 200000) + juce::String::repeatedString ("</TAGS>", 200000) + "</LOOPINFO>", "" },
    };

    // The nested text is well formed but holds no TAG element, so its expected result is empty;
    // what counts is that the call returns instead of running out of stack.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile ("Loops/tagged.wav");
        file.getParentDirectory().createDirectory();
        // Both cases use the same path, and the output stream would append the second file to the
        // first.
        file.deleteFile();

        {
            juce::StringPairArray metadata;
            metadata.set (juce::WavAudioFormat::tracktionLoopInfo, c.loopInfo);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                                  44100.0, 1, 16, metadata, 0));
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (1, 441);
            buffer.clear();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        // Asking for the metadata tags directly keeps the words of the path from supplying a
        // result.
        EXPECT_EQ (getTagsFromWav (file).joinIntoString (","), c.tags);
    }
}

TEST_F (LoopLibraryTest, UpdatingTagsAddsOnlyWhatIsNew)
{
    const auto wav = writeWav (temp.folder.getChildFile ("Loops/deep house drum.wav"));

    juce::ValueTree loop (ModelIds::LOOP);
    loop.setProperty (ModelIds::path, wav.getFullPathName(), nullptr);
    loop.setProperty (ModelIds::tags, "Drums|Mine", nullptr);
    LoopLibrary::updateLoopTags (loop);
    // The name offers "Drums", which the loop already has, so nothing is added; "Mine" stays
    // although the file does not suggest it.
    EXPECT_EQ (loop[ModelIds::tags].toString(), "Drums|Mine");

    juce::ValueTree bare (ModelIds::LOOP);
    bare.setProperty (ModelIds::path, temp.folder.getChildFile ("nothing.wav").getFullPathName(), nullptr);
    LoopLibrary::updateLoopTags (bare);
    // When no tag is found the property is left out, not stored as empty text.
    EXPECT_FALSE (bare.hasProperty (ModelIds::tags));
}

TEST_F (LoopLibraryTest, AdditionsAndTagChangesReachTheFileSoonWithoutAShutdown)
{
    juce::SharedResourcePointer<LoopLibrary> library;
    ASSERT_TRUE (waitUntilLoaded (*library));
    const auto wav = writeWav (temp.folder.getChildFile ("Loops/guitar strum.wav"));
    ASSERT_TRUE (library->addLoopFile (wav));

    // Gives "-" while the file is absent, unreadable or without loops, which keeps those states
    // apart from a loop that has no tags.
    auto savedTags = [this]
    {
        auto xml = juce::parseXML (libraryFile());
        return xml != nullptr && xml->getFirstChildElement() != nullptr
                 ? xml->getFirstChildElement()->getStringAttribute ("tags") : juce::String ("-");
    };

    // The library is still held here, so the file must come from the delayed save and not from its
    // destruction. The extra 5000 ms leave room for a slow machine.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return savedTags() == "Guitar"; }, LoopLibrary::saveDelayMs + 5000));

    auto loop = library->state.getChild (0);
    // A ValueTree refers to shared data, so changing this copy changes the library's own entry.
    // The space in "Deep House" is stored as an underscore.
    setTagsProperty (loop, { "Guitar", "Deep House" });
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return savedTags() == "Guitar|Deep_House"; }, LoopLibrary::saveDelayMs + 5000));
}
