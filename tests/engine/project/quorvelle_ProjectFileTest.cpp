/*
 * Checks the project file format, and the Project class on top of it, against bytes written by
 * hand, so that a mistake shared by reader and writer still shows. A file is a 20-byte header
 * (magic, project id, offsets of the item and keyword indexes, property count) followed by
 * properties, item records, item index and keyword index. Format tests work on memory streams;
 * project tests save through the fixture's manager and then open a second Project on the same file
 * to see what reached the disk. Failing streams, blocked paths and a file size limit show that a
 * failed save loses nothing.
 */
#include "quorvelle_ProjectTestHelpers.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"

#include <quorvelle_engine/project/quorvelle_ProjectSearch.h>

#include <thread>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

namespace
{
    /** Little-endian bytes written by hand, to compare with or to feed the reader. */
    struct Bytes
    {
        // Grows with each append; the offsets given to int32() are not worked out from it, so a
        // test has to count the bytes itself.
        juce::MemoryBlock data;

        // The stream lives just for this call. Its destructor trims the block to the bytes really
        // written, so data has the right size again before the next append or a read.
        template <typename Fn>
        Bytes& append (Fn&& fn)          { juce::MemoryOutputStream out (data, true); fn (out); return *this; }

        // Writes the characters alone, as the magic or a deliberately unterminated value needs;
        // string() also writes the terminating zero.
        Bytes& text (const char* s)      { return append ([s] (juce::OutputStream& o) { o.write (s, std::strlen (s)); }); }
        Bytes& string (const char* s)    { return append ([s] (juce::OutputStream& o) { o.write (s, std::strlen (s) + 1); }); }
        // writeInt stores the low byte first on any machine, so the expected bytes do not depend
        // on the platform.
        Bytes& int32 (int v)             { return append ([v] (juce::OutputStream& o) { o.writeInt (v); }); }
        Bytes& real (double v)           { return append ([v] (juce::OutputStream& o) { o.writeDouble (v); }); }

        juce::MemoryBlock block() const  { return data; }

        void writeTo (const juce::File& f) const
        {
            f.deleteFile();
            EXPECT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
        }
    };

    /** A file of one project with one item record "a" (type wave, file "a.wav"). */
    Bytes oneItemFile (int projectId, int indexCount, int itemId = 7)
    {
        Bytes b;
        b.text ("QP01").int32 (projectId).int32 (42).int32 (54).int32 (0);   // header: 20 bytes
        b.string ("a").string ("wave").string ("").string ("a.wav").real (1.5); // record at 20: 22 bytes
        // The count is written as given while exactly one pair follows, so a caller can claim more
        // or fewer pairs than the file holds.
        b.int32 (indexCount).int32 (itemId).int32 (20);                         // index at 42
        b.int32 (0);                                                            // keywords at 54
        return b;
    }

    /** An output stream that fails once it has taken the given number of bytes. */
    struct FailingStream  : public juce::OutputStream
    {
        // The limit is a position in the output, not a sum of bytes written, so going back to
        // overwrite earlier bytes does not use it up.
        explicit FailingStream (size_t limitBytes) : limit (limitBytes) {}

        void flush() override {}
        // Seeking back is allowed, for a writer that fills in offsets later; seeking past the end
        // is refused, as it would leave a gap of undefined bytes.
        bool setPosition (juce::int64 p) override   { if (p > (juce::int64) data.getSize()) return false; position = (size_t) p; return true; }
        juce::int64 getPosition() override          { return (juce::int64) position; }

        bool write (const void* src, size_t n) override
        {
            // A write that would cross the limit takes nothing at all, so data holds whole writes
            // only.
            if (position + n > limit)
                return false;

            // The block grows only when the write passes its end; after a seek back, the bytes
            // behind the written part must survive.
            if (position + n > data.getSize())
                data.setSize (position + n);

            std::memcpy (static_cast<char*> (data.getData()) + position, src, n);
            position += n;
            return true;
        }

        juce::MemoryBlock data;
        size_t limit, position = 0;
    };
}

//==============================================================================
TEST_F (ProjectTest, AnEmptyProjectIsWrittenAsTwentyEightBytes)
{
    auto file = temp.folder.getChildFile ("Empty.quorvelle");
    Project::Ptr p (new Project (file));
    addUnlisted (p.get());
    EXPECT_FALSE (p->isValid());
    EXPECT_FALSE (p->save());   // no id yet

    p->createNewProjectId();
    ASSERT_TRUE (p->isValid());
    ASSERT_TRUE (p->save());

    Bytes expected;
    // The header takes 4 + 4 + 4 + 4 + 4 = 20 bytes, so the item index starts at 20. Its zero
    // count takes 4 bytes, which puts the keyword index at 24, and that index's zero count ends
    // the file at 28.
    expected.text ("QP01").int32 (p->getProjectId()).int32 (20).int32 (24).int32 (0).int32 (0).int32 (0);
    EXPECT_EQ (readBytes (file), expected.block());
    EXPECT_EQ (p->getItemIndexOffset(), 20);
    EXPECT_EQ (p->getKeywordIndexOffset(), 24);
}

TEST_F (ProjectTest, APropertyIsWrittenAsNameSizeAndTerminatedValue)
{
    juce::StringPairArray props (false);
    props.set ("name", "Demo");
    juce::MemoryOutputStream out;
    ProjectFileFormat::WrittenLayout layout;
    ASSERT_TRUE (ProjectFileFormat::write (out, 5, props, {}, {}, layout));

    Bytes expected;
    // The property takes 5 bytes for "name" with its zero, 4 for the size and 5 for the value, 14
    // in all. The item index therefore starts at 20 + 14 = 34 and the keyword index at 38. The
    // stored size, 5, includes the value's terminating zero.
    expected.text ("QP01").int32 (5).int32 (34).int32 (38).int32 (1)
            .string ("name").int32 (5).string ("Demo")
            .int32 (0).int32 (0);
    EXPECT_EQ (out.getMemoryBlock(), expected.block());
}

// Covers what goes into the index: words of the name and of the description, in lower case,
// without stop words such as "the". The item type is left out, and so is what follows the first
// bar of a description, since neither "wave" nor "mediaobjectcategory" is expected.
TEST_F (ProjectTest, TheKeywordIndexListsEachWordOnceInCharacterOrder)
{
    juce::Array<int> ids { 11, 22, 33, 44 };
    juce::Array<ProjectFileFormat::ItemRecord> records;
    records.add ({ "My Song Edit 2", "edit", "the final mix", "", 0.0 });
    records.add ({ "Drums & Bass", "wave", "drums drums", "", 0.0 });
    records.add ({ "Bass", "wave", "Loop|MediaObjectCategory|5", "", 0.0 });
    records.add ({ "x-ray", "wave", "an x-ray", "", 0.0 });

    juce::MemoryOutputStream out;
    ProjectFileFormat::WrittenLayout layout;
    ASSERT_TRUE (ProjectFileFormat::write (out, 1, juce::StringPairArray (false), ids, records, layout));

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ProjectFileFormat::KeywordIndex index;
    ASSERT_TRUE (ProjectFileFormat::readKeywordIndex (in, layout.keywordIndexOffset, index));
    // Nothing may follow the keyword index: it is the last part of the file.
    EXPECT_TRUE (in.isExhausted());

    // The order is by character code, so the digit comes before the letters. "2" is kept because
    // it does not lead its text, while "x" comes from "an x-ray" and not from the name "x-ray".
    const juce::StringArray expectedWords { "2", "an", "bass", "drums", "edit", "final", "loop",
                                            "mix", "my", "ray", "song", "x" };
    EXPECT_EQ (index.words, expectedWords);

    // The two arrays run in parallel: the ids at a position belong to the word at that position.
    auto idsOf = [&index] (const char* w) { return index.itemIds[index.words.indexOf (w)]; };
    EXPECT_EQ (idsOf ("bass"), (juce::Array<int> { 22, 33 }));
    // Item 22 has "drums" once in its name and twice in its description, yet is listed once.
    EXPECT_EQ (idsOf ("drums"), (juce::Array<int> { 22 }));
    EXPECT_EQ (idsOf ("ray"), (juce::Array<int> { 44 }));
    EXPECT_EQ (idsOf ("x"), (juce::Array<int> { 44 }));
}

// Everything but ASCII letters and digits ends a word here, so the accented letter cuts "Café"
// down to "caf". A single character is dropped when it starts the text, as in "x-ray" or "7", and
// kept further on, as in "an x-ray" or "take_2".
TEST (ProjectFileFormat, WordsAreRunsOfLettersAndDigitsButNotALeadingSingleCharacter)
{
    struct Case { const char* text; const char* words; };
    const Case cases[] =
    {
        { "x-ray",            "ray" },
        { "an x-ray",         "an x ray" },
        { "Drums & Bass",     "drums bass" },
        { "take_2 (final)",   "take 2 final" },
        { "Caf\xc3\xa9 del",  "caf del" },
        { "",                 "" },
        { "!",                "" },
        { "7",                "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProjectFileFormat::splitIntoWords (juce::String::fromUTF8 (c.text)).joinIntoString (" "), c.words) << c.text;

    EXPECT_TRUE (ProjectFileFormat::isStopWord ("the"));
    EXPECT_TRUE (ProjectFileFormat::isStopWord ("but"));
    // The comparison is case-sensitive, so a word has to be in lower case before it is checked;
    // splitIntoWords delivers it that way.
    EXPECT_FALSE (ProjectFileFormat::isStopWord ("The"));
    EXPECT_FALSE (ProjectFileFormat::isStopWord ("song"));
}

TEST (ProjectFileFormat, AWordListsAtMost32767Items)
{
    ProjectFileFormat::KeywordIndex index;

    // Offers 32773 different ids for one word. The surplus is dropped quietly and the list stops
    // at 32767, the largest value of a signed 16-bit number.
    for (int i = 1; i <= 32768 + 5; ++i)
        index.addWord ("loop", i);

    EXPECT_EQ (index.itemIds[0].size(), 32767);
}

// First writes the file in full to learn its size, then repeats the same write with room for 0, 1,
// 2 and so on up to one byte less than needed. Each run has to return false, wherever in the file
// the cut falls, so no write result may be ignored.
TEST (ProjectFileFormat, TheWriterReportsAFailedWriteAtAnyPoint)
{
    juce::StringPairArray props (false);
    props.set ("name", "Demo");
    juce::Array<ProjectFileFormat::ItemRecord> records;
    records.add ({ "Song", "edit", "desc", "Song.quorvelleedit", 2.0 });

    juce::MemoryOutputStream full;
    ProjectFileFormat::WrittenLayout layout;
    ASSERT_TRUE (ProjectFileFormat::write (full, 3, props, { 9 }, records, layout));

    for (size_t limit = 0; limit < full.getDataSize(); ++limit)
    {
        FailingStream out (limit);
        EXPECT_FALSE (ProjectFileFormat::write (out, 3, props, { 9 }, records, layout)) << limit;
    }
}

//==============================================================================
TEST_F (ProjectTest, ASavedProjectReadsBackTheSame)
{
    // The project gets an item inside its folder, a new edit and an item from outside, because
    // their paths are stored differently and each has to survive the round trip.
    auto project = createListedProject ("Round");
    project->setDescription ("a description");
    project->setProjectProperty ("other", "x|y");

    auto wav = writeWav (project->getProjectFolder().getChildFile ("Imported/loop.wav"), 22050);
    auto a = project->createNewItem (wav, "wave", "Loop", "Loop", ProjectItem::imported, false);
    auto b = project->createNewEdit();
    auto outside = writeWav (temp.folder.getChildFile ("elsewhere/out.wav"), 441);
    auto c = project->createNewItem (outside, "wave", "Out", "", ProjectItem::imported, false);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    a->setNamedProperty ("marks", "1.5 2.25");
    ASSERT_TRUE (project->save());

    // A second object on the same path reads the file afresh, so the comparison is with the disk
    // and not with the project in memory.
    Project reread (project->getProjectFile());
    EXPECT_EQ (reread.getProjectId(), project->getProjectId());
    EXPECT_EQ (reread.getProjectProperties(), project->getProjectProperties());
    EXPECT_TRUE (reread.getLoadError().isEmpty());

    juce::Array<ProjectItemID> before, after;
    project->getAllProjectItemIDs (before);
    reread.getAllProjectItemIDs (after);
    // Order counts as well as content: the items come back in the sequence in which the project
    // listed them.
    EXPECT_EQ (after, before);
    EXPECT_EQ (before[0], b->getID());   // a new edit goes to the front

    for (auto id : before)
    {
        auto original = project->getProjectItemForID (id);
        auto read = reread.getProjectItemForID (id);
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->getRecord() == original->getRecord()) << original->getName();
    }

    // A file outside the project folder is stored by its full path, as no path below the folder
    // leads to it.
    EXPECT_EQ (c->getFileText(), outside.getFullPathName());
    // Description, category and named properties share one text, divided by bars: first the
    // description, then pairs of name and value. Here 5 is the value stored for the imported
    // category.
    EXPECT_EQ (a->getDescriptionText(), "Loop|MediaObjectCategory|5|marks|1.5 2.25");
}

TEST_F (ProjectTest, SavingAnUnchangedProjectWritesNothing)
{
    auto project = createListedProject ("Still");
    const auto file = project->getProjectFile();
    const auto bytes = readBytes (file);
    // An old time is set so that any rewrite shows, even one within the same second as the
    // creation. It is then read back, as the file system may round it.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2000, 1, 1, 0, 0)));
    const auto time = file.getLastModificationTime();

    EXPECT_FALSE (project->needsSaving());
    EXPECT_EQ (project->getSelectableDescription(), "Project");
    // Having nothing to write counts as success, so a caller can take false as a real failure.
    EXPECT_TRUE (project->save());
    EXPECT_EQ (file.getLastModificationTime(), time);
    EXPECT_EQ (readBytes (file), bytes);
}

TEST_F (ProjectTest, ChangesAreSavedShortlyAfterOnTheMessageThread)
{
    auto project = createListedProject ("Later");
    project->setDescription ("new text");
    EXPECT_TRUE (project->needsSaving());
    // No save() is called here. The pending save needs the message loop, so the test has to keep
    // it running until the project is no longer marked as changed.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! project->needsSaving(); }));
    EXPECT_EQ (Project (project->getProjectFile()).getDescription(), "new text");
}

TEST_F (ProjectTest, AFailedReplaceKeepsWhatIsThereAndLeavesNoTemporaryFile)
{
    auto project = createListedProject ("Blocked");
    const auto file = project->getProjectFile();

    // Something else now stands where the file was and cannot be replaced.
    ASSERT_TRUE (file.deleteFile());
    // Creating the child first creates its parent, so a directory that is not empty now has the
    // project file's name.
    ASSERT_TRUE (file.getChildFile ("inside").create());

    project->setDescription ("unsaved");
    EXPECT_FALSE (project->save());
    // The changed mark has to outlive the failure, or the edit would never be saved later.
    EXPECT_TRUE (project->needsSaving());
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    // Only files are listed, so the blocking directory does not count and a temporary file left
    // behind would.
    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).isEmpty());
}

// A full disk: write(2) writes part of the file and then fails. The whole file fits in
// one buffer, so the cut falls in the single write that ends it.
TEST_F (ProjectTest, AWriteCutShortKeepsThePreviousFile)
{
    auto project = createListedProject ("Full");
    const auto file = project->getProjectFile();
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    ASSERT_LT (before.getSize(), 4096u);

    // The sizes are chosen around the limit: the old file is under 4096 bytes, the new one over
    // 20000, and the limit of 8192 falls between them, so the write starts and cannot finish.
    project->setProjectProperty ("notes", juce::String::repeatedString ("d", 20000));
    project->changed();

    {
        // The limit has to end with this block, since the save at the end of the test needs to go
        // through.
        quorvelle_test::ScopedFileSizeLimit limit (8192);
        EXPECT_FALSE (project->save());
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (project->needsSaving());
    // The one file left is the project itself, so the half-written file is gone.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);

    // The same change is saved once there is room: the failure neither dropped it nor made the
    // project read-only.
    EXPECT_TRUE (project->save());
    EXPECT_EQ (Project (file).getProjectProperty ("notes").length(), 20000);
}

// Two degrees of damage are told apart. With an unusable header or no item index the project is
// invalid; with a good header but records or index cut off it is valid and read-only. In both
// cases an error is kept and logged, changes are refused and the file keeps its bytes.
TEST_F (ProjectTest, BrokenFilesOpenWithAnErrorAndAreNeverWritten)
{
    struct Case { const char* label; Bytes bytes; bool valid; };
    Bytes wrongMagic;   wrongMagic.text ("QP02").int32 (5).int32 (20).int32 (24).int32 (0).int32 (0).int32 (0);
    Bytes shortHeader;  shortHeader.text ("QP01").int32 (5).int32 (20);
    // The item index offset is zero, which stands for no index at all, although the rest of the
    // header can be read.
    Bytes noIndex;      noIndex.text ("QP01").int32 (5).int32 (0).int32 (24).int32 (0).int32 (0).int32 (0);
    // The index is said to start at 400, but the file ends at byte 25.
    Bytes cutRecords;   cutRecords.text ("QP01").int32 (5).int32 (400).int32 (404).int32 (0).string ("a").string ("wa");
    // The count promises three pairs and the file ends after the first.
    Bytes cutIndex;     cutIndex.text ("QP01").int32 (5).int32 (20).int32 (44).int32 (0).int32 (3).int32 (7).int32 (20);

    Case cases[] =
    {
        { "wrong magic",   std::move (wrongMagic),  false },
        { "short header",  std::move (shortHeader), false },
        { "no index",      std::move (noIndex),     false },
        { "cut records",   std::move (cutRecords),  true },
        { "cut index",     std::move (cutIndex),    true },
    };

    for (auto& c : cases)
    {
        auto file = temp.folder.getChildFile (juce::String (c.label).replace (" ", "_") + ".quorvelle");
        c.bytes.writeTo (file);
        // Taken before the file is opened, so that a write during loading would be noticed too.
        const auto before = readBytes (file);

        {
            quorvelle_test::CapturingLogger log;
            Project::Ptr p (new Project (file));
            addUnlisted (p.get());
            EXPECT_EQ (p->isValid(), c.valid) << c.label;
            EXPECT_TRUE (p->getLoadError().isNotEmpty()) << c.label;
            EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: ")) << c.label;

            if (c.valid)
            {
                EXPECT_EQ (p->getSelectableDescription(), "Read-Only Project") << c.label;
            }

            p->setDescription ("would overwrite");
            EXPECT_FALSE (p->save()) << c.label;
            // Refusing to save is not enough: adding and removing items has to fail as well, so
            // that no change is accepted that could never be stored.
            EXPECT_EQ (p->createNewItem (file.getSiblingFile ("a.wav"), "wave", "a", "", 0, false), nullptr) << c.label;
            EXPECT_FALSE (p->removeProjectItem (ProjectItemID (5, 7), false)) << c.label;

            // The project has to leave both the manager and the fixture's list, so that
            // loadProject below opens the file again and does not find this object.
            manager->removeUnlistedProject (p.get());
            unlisted.removeObject (p.get());
        }

        EXPECT_EQ (readBytes (file), before) << c.label;
        // The manager hands out the damaged but valid project and gives null for an invalid one;
        // neither way may touch the file.
        EXPECT_EQ (manager->loadProject (file, false, {}, -1) != nullptr, c.valid) << c.label;
        EXPECT_EQ (readBytes (file), before) << c.label;
    }

    // Opening through the manager tells the user.
    EXPECT_FALSE (quorvelle_test::TestCallouts::get().bubbleErrors.isEmpty());
}

// Each file holds a single pair, whatever its count says. A count of 0 is believed and the pair
// ignored; 19999 yields the one pair that is there and makes the project read-only; -1 and 20000
// lie outside the accepted range, so nothing is read.
TEST_F (ProjectTest, TheItemIndexCountDecidesWhatIsRead)
{
    struct Case { int count; int expectedItems; bool readOnly; };
    const Case cases[] =
    {
        { 1,      1, false },
        { 0,      0, false },
        { 19999,  1, true },    // claims more pairs than the file holds
        { 20000,  0, true },
        { -1,     0, true },
    };

    for (auto& c : cases)
    {
        auto file = temp.folder.getChildFile ("count" + juce::String (c.count) + ".quorvelle");
        // Adding the count gives each file a project id of its own, from 99 for -1 up to 20100.
        oneItemFile (100 + c.count, c.count).writeTo (file);

        Project p (file);
        EXPECT_TRUE (p.isValid()) << c.count;
        EXPECT_EQ (p.getNumProjectItems(), c.expectedItems) << c.count;
        EXPECT_EQ (p.isReadOnly(), c.readOnly) << c.count;
    }

    // A full index of 19999 pairs is read whole.
    Bytes big;
    const int n = 19999;
    // The keyword index comes after the record, the count and all pairs: 42 + 4 + 8 * 19999 =
    // 160038.
    big.text ("QP01").int32 (77).int32 (42).int32 (42 + 4 + 8 * n).int32 (0);
    big.string ("a").string ("wave").string ("").string ("a.wav").real (1.5);

    big.int32 (n);

    for (int i = 0; i < n; ++i)
        big.int32 (i + 1).int32 (20);

    big.int32 (0);
    auto file = temp.folder.getChildFile ("big.quorvelle");
    big.writeTo (file);
    Project p (file);
    EXPECT_EQ (p.getNumProjectItems(), n);
    EXPECT_FALSE (p.isReadOnly());
}

TEST_F (ProjectTest, IndexPairsWithoutAnIdOrAnOffsetAreDropped)
{
    Bytes b;
    b.text ("QP01").int32 (9).int32 (42).int32 (70).int32 (0);
    b.string ("a").string ("wave").string ("").string ("a.wav").real (1.5);
    // The pairs are (0, 20), (5, 0) and (6, 20). The first lacks an id and the second an offset,
    // so item 6 alone remains. Such pairs are skipped without making the project read-only.
    b.int32 (3).int32 (0).int32 (20).int32 (5).int32 (0).int32 (6).int32 (20);
    b.int32 (0);
    auto file = temp.folder.getChildFile ("pairs.quorvelle");
    b.writeTo (file);

    Project p (file);
    juce::Array<ProjectItemID> ids;
    p.getAllProjectItemIDs (ids);
    EXPECT_EQ (ids, (juce::Array<ProjectItemID> { ProjectItemID (9, 6) }));
    EXPECT_FALSE (p.isReadOnly());
}

TEST_F (ProjectTest, APropertySizeBeyondTheFileReadsOnlyWhatIsThere)
{
    Bytes b;
    // A negative size gives an empty value and consumes no bytes, so the next name is still found.
    // The huge size is cut to the three bytes left, and the value needs no terminating zero. The
    // size must not be used to reserve memory before it is compared with the file.
    b.text ("QP01").int32 (9).int32 (20).int32 (24).int32 (2)
     .string ("neg").int32 (-5)
     .string ("name").int32 (0x7fffffff).text ("Dem");
    auto file = temp.folder.getChildFile ("huge.quorvelle");
    b.writeTo (file);

    juce::FileInputStream in (file);
    auto contents = ProjectFileFormat::readContents (in);
    EXPECT_EQ (contents.properties.getValue ("neg", "absent"), "");
    EXPECT_EQ (contents.properties.getValue ("name", {}), "Dem");
}

TEST_F (ProjectTest, ARecordCutShortLeavesItsLastFieldsEmpty)
{
    Bytes b;
    b.text ("QP01").int32 (9).int32 (20).int32 (24).int32 (0).int32 (0).int32 (0)
     .string ("Name").string ("wa");
    const auto block = b.block();
    juce::MemoryInputStream in (block, false);

    ProjectFileFormat::ItemRecord r;
    // The record starts at 28, after the header and the two empty indexes. It ends after the type,
    // and a partly readable record still counts as read.
    ASSERT_TRUE (ProjectFileFormat::readItemRecord (in, 28, r));
    EXPECT_EQ (r.name, "Name");
    EXPECT_EQ (r.type, "wa");
    EXPECT_TRUE (r.descriptionText.isEmpty() && r.file.isEmpty());
    EXPECT_EQ (r.length, 0.0);
    // At the very end of the data there is no record to begin, which is a failure and not an empty
    // record.
    EXPECT_FALSE (ProjectFileFormat::readItemRecord (in, (juce::int64) block.getSize(), r));
}

TEST_F (ProjectTest, ItemsOfAnotherProjectAreNotLookedFor)
{
    auto file = temp.folder.getChildFile ("lazy.quorvelle");
    oneItemFile (12, 1).writeTo (file);
    Project p (file);

    // The item number 7 exists here, but the project part of the id differs, so the number alone
    // must not lead to a match.
    EXPECT_EQ (p.getProjectItemForID (ProjectItemID (13, 7)), nullptr);
    auto item = p.getProjectItemForID (ProjectItemID (12, 7));
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getName(), "a");
    EXPECT_EQ (item->getLengthInSeconds(), 1.5);
}

TEST_F (ProjectTest, RemovingAnItemOfAnotherProjectStillMarksThisOneChanged)
{
    auto project = createListedProject ("Remover");
    auto wav = writeWav (project->getProjectFolder().getChildFile ("a.wav"), 100);
    auto item = project->createNewItem (wav, "wave", "a", "", 0, false);
    ASSERT_TRUE (project->save());

    // The call reports success and marks the project as changed although nothing is removed.
    // Callers therefore can't take the result as proof that an item is gone.
    EXPECT_TRUE (project->removeProjectItem (ProjectItemID (project->getProjectId() + 1, item->getID().getItemID()), false));
    EXPECT_TRUE (project->needsSaving());
    EXPECT_EQ (project->getNumProjectItems(), 1);

    // With false as the second argument the item leaves the project and the manager's lookup,
    // while its wave file stays on disk.
    EXPECT_TRUE (project->removeProjectItem (item->getID(), false));
    EXPECT_EQ (project->getNumProjectItems(), 0);
    EXPECT_EQ (manager->getProjectItem (item->getID()), nullptr);
    EXPECT_TRUE (wav.existsAsFile());
}

TEST_F (ProjectTest, NewEditsAreNumberedAfterTheHighestOfTheProject)
{
    auto project = createListedProject ("Demo");

    auto first = project->createNewEdit();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Demo Edit 1");
    EXPECT_EQ (first->getSourceFile(), project->getProjectFolder().getChildFile ("Demo Edit 1.quorvelleedit"));
    EXPECT_EQ (first->getCategory(), ProjectItem::edit);

    auto second = project->createNewEdit();
    second->setName ("Demo Edit 3", 2);
    // The number follows the highest one in use, 3, and not the count of edits or the first gap.
    EXPECT_EQ (project->createNewEdit()->getName(), "Demo Edit 4");

    // The name is matched without regard to letter case, so "demo edit 7" counts and the next
    // number is 8.
    second->setName ("demo edit 7", 2);
    auto next = project->createNewEdit();
    EXPECT_EQ (next->getName(), "Demo Edit 8");

    // A file of the new name exists already: the file gets a number, the item keeps its name.
    ASSERT_TRUE (project->getProjectFolder().getChildFile ("Demo Edit 9.quorvelleedit").create());
    auto numbered = project->createNewEdit();
    EXPECT_EQ (numbered->getName(), "Demo Edit 9");
    EXPECT_TRUE (numbered->getSourceFile().existsAsFile());
    EXPECT_TRUE (numbered->getSourceFile().getFileName().startsWith ("Demo Edit 9"));
    // The existing file may belong to something else, so it is left alone and the item points to a
    // file with a different name.
    EXPECT_NE (numbered->getSourceFile().getFileName(), "Demo Edit 9.quorvelleedit");
}

TEST_F (ProjectTest, RenamingTheProjectRenamesItsFileButNeverOverAnother)
{
    auto project = createListedProject ("Name");
    const auto folder = project->getProjectFolder();

    // Setting the name it already has must not mark the project as changed.
    project->setName ("Name");
    EXPECT_FALSE (project->needsSaving());

    project->setName ("name");   // letter case differs
    EXPECT_EQ (project->getProjectFile(), folder.getChildFile ("name.quorvelle"));
    // Holds on a file system that tells letter case apart; elsewhere the old spelling would still
    // find the renamed file.
    EXPECT_FALSE (folder.getChildFile ("Name.quorvelle").exists());

    const juce::String longName = juce::String::repeatedString ("n", 100);
    project->setName (longName);
    // The stored name is cut to 64 characters while the file name keeps all 100, so the two may
    // differ and neither can be derived from the other.
    EXPECT_EQ (project->getName(), longName.substring (0, 64));
    EXPECT_EQ (project->getProjectFile().getFileNameWithoutExtension(), longName);

    juce::ValueTree node;
    ASSERT_TRUE (manager->findNodeForProject (manager->getListRoot(), *project, node));
    // The list finds a project by its path, so the node has to follow the rename.
    EXPECT_EQ (node.getProperty (ModelIds::file).toString(), project->getProjectFile().getFullPathName());

    // Another file of the new name stays as it is; the project keeps its file.
    auto other = folder.getChildFile ("Taken.quorvelle");
    ASSERT_TRUE (other.replaceWithText ("someone else's"));
    const auto before = project->getProjectFile();
    project->setName ("Taken");
    EXPECT_EQ (project->getProjectFile(), before);
    EXPECT_EQ (other.loadFileAsString(), "someone else's");
    EXPECT_EQ (project->getName(), "Taken");
    EXPECT_TRUE (project->save());
    // The name is read from the properties in the file, so the new name survives even though the
    // file could not be renamed.
    EXPECT_EQ (Project (before).getName(), "Taken");
}

TEST_F (ProjectTest, MediaFoldersAreMadeWhenFirstNeeded)
{
    auto project = createListedProject ("Folders");
    const auto folder = project->getProjectFolder();

    EXPECT_FALSE (folder.getChildFile ("Frozen").exists());
    EXPECT_EQ (project->getDirectoryForMedia (ProjectItem::frozen), folder.getChildFile ("Frozen"));
    EXPECT_TRUE (folder.getChildFile ("Frozen").isDirectory());
    // A second call finds the folder in place and returns it again, with no numbered copy.
    EXPECT_EQ (project->getDirectoryForMedia (ProjectItem::frozen), folder.getChildFile ("Frozen"));

    // Categories without a folder of their own, unknown and negative ones included, fall back to
    // the project folder.
    for (int category : { 0, 1, 42, -3 })
        EXPECT_EQ (project->getDirectoryForMedia (category), folder) << category;

    EXPECT_EQ (project->getDirectoryForMedia (ProjectItem::video), folder.getChildFile ("Movies"));
}

TEST_F (ProjectTest, ItemFilesMoveIntoTheirFoldersButNeverOverAnother)
{
    auto project = createListedProject ("Move");
    const auto folder = project->getProjectFolder();

    auto take = writeWav (folder.getChildFile ("take1.wav"), 100);
    auto outside = writeWav (temp.folder.getChildFile ("outside.wav"), 100);
    auto blocked = writeWav (folder.getChildFile ("blocked.wav"), 100);
    // The file in the way has 200 samples and the one to be moved 100, so the length checked at
    // the end tells which of them survived.
    writeWav (folder.getChildFile ("Imported/blocked.wav"), 200);

    auto a = project->createNewItem (take, "wave", "take1", "", ProjectItem::recorded, false);
    auto b = project->createNewItem (outside, "wave", "outside", "", ProjectItem::recorded, false);
    auto c = project->createNewItem (blocked, "wave", "blocked", "", ProjectItem::imported, false);

    project->updateItemFileLocations();

    // The item follows its file: the stored path is changed along with the move and stays relative
    // to the project folder.
    EXPECT_EQ (a->getFileText(), "Recorded/take1.wav");
    EXPECT_TRUE (folder.getChildFile ("Recorded/take1.wav").existsAsFile());
    EXPECT_FALSE (take.exists());

    // A file outside the project folder is not the project's to move, even though its category has
    // a folder.
    EXPECT_EQ (b->getSourceFile(), outside);
    EXPECT_TRUE (outside.existsAsFile());

    EXPECT_EQ (c->getSourceFile(), blocked);
    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_EQ (AudioFileInfo::readFrom (AudioFile (folder.getChildFile ("Imported/blocked.wav"))).lengthInSamples, 200);
}

TEST_F (ProjectTest, ANewIdIsNotOneThatAnOpenProjectHas)
{
    auto project = createListedProject ("Ids");

    // The ids may be drawn at random, so one try would prove little; fifty make a clash or a value
    // out of range more likely to show.
    for (int i = 0; i < 50; ++i)
    {
        // This file is never written, so each round starts with a project that has no id.
        Project p (temp.folder.getChildFile ("new.quorvelle"));
        p.createNewProjectId();
        EXPECT_TRUE (p.getProjectId() > 0 && p.getProjectId() < 9999999);
        EXPECT_NE (p.getProjectId(), project->getProjectId());
        EXPECT_TRUE (p.needsSaving());
    }
}

TEST (ProjectFileFormat, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    // A lead byte of a four-byte sequence right before the terminator, then stray bytes.
    const char bytes[] = { 'a', (char) 0xf6, 0, (char) 0xc3, (char) 0xa9, 'b', (char) 0x80, 0 };
    // The stream reads from the array without copying it, so bytes has to outlive the stream.
    juce::MemoryInputStream in (bytes, sizeof (bytes), false);

    const auto first = ProjectFileFormat::readString (in);
    const auto second = ProjectFileFormat::readString (in);
    EXPECT_EQ (first, juce::String ("a") + juce::String::charToString (0xfffd));
    EXPECT_EQ (second, juce::String::charToString (0xe9) + "b" + juce::String::charToString (0xfffd));
    EXPECT_TRUE (in.isExhausted());

    // Such names are indexed and written back as they read.
    juce::Array<ProjectFileFormat::ItemRecord> records;
    records.add ({ first, "wave", second, "", 0.0 });
    juce::MemoryOutputStream out;
    ProjectFileFormat::WrittenLayout layout;
    ASSERT_TRUE (ProjectFileFormat::write (out, 1, juce::StringPairArray (false), { 5 }, records, layout));

    juce::MemoryInputStream back (out.getData(), out.getDataSize(), false);
    ProjectFileFormat::ItemRecord r;
    ASSERT_TRUE (ProjectFileFormat::readItemRecord (back, layout.recordOffsets[0], r));
    // The replacement characters are valid text, so from the first read on the strings no longer
    // change between writing and reading.
    EXPECT_TRUE (r == records.getReference (0));
}

TEST_F (ProjectTest, RepointingEditsSavesThemButLeavesEditsThatDidNotLoad)
{
    auto project = createListedProject ("Redirect");
    const auto folder = project->getProjectFolder();

    auto good = project->createNewEdit();
    ASSERT_TRUE (good->getSourceFile().replaceWithText (R"(<EDIT><TRACK mediaId="5/1" name="Drums"/></EDIT>)"));

    auto bad = project->createNewEdit();
    const juce::String broken = "<EDIT><TRACK name=";
    ASSERT_TRUE (bad->getSourceFile().replaceWithText (broken));
    // Saved here so that the changed mark checked at the end comes from the re-pointing alone.
    ASSERT_TRUE (project->save());

    quorvelle_test::CapturingLogger log;
    project->redirectIDsFromProject (5, 9);

    // An edit that did not load must not be written back, as that would replace the user's damaged
    // but perhaps recoverable text with an empty edit.
    EXPECT_EQ (bad->getSourceFile().loadFileAsString(), broken);
    EXPECT_TRUE (log.contains ("Couldn't load the edit to re-point its media"));

    auto saved = juce::parseXML (good->getSourceFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("EDIT"));
    EXPECT_NE (saved->getChildByAttribute ("name", "Drums"), nullptr);
    EXPECT_TRUE (project->needsSaving());
}

TEST_F (ProjectTest, AWorkerThreadCanSaveWhileItemsChange)
{
    auto project = createListedProject ("Busy");
    // Holds a reference to each item, so that the items stay alive for the loop and the final
    // comparison.
    juce::ReferenceCountedArray<ProjectItem> items;

    for (int i = 0; i < 20; ++i)
        items.add (project->createNewItem (writeWav (project->getProjectFolder().getChildFile ("f" + juce::String (i) + ".wav"), 10),
                                           "wave", "f" + juce::String (i), "", ProjectItem::imported, false));

    std::atomic<bool> stop { false };
    std::atomic<int> failedSaves { 0 };

    std::thread saver ([&]
    {
        while (! stop)
        {
            // Marked as changed in each pass, since save() would otherwise have nothing to do and
            // would not meet the changes made by the other thread.
            project->changed();

            if (! project->save())
                ++failedSaves;
        }
    });

    for (int round = 0; round < 200; ++round)
        items[round % items.size()]->setDescription ("round " + juce::String (round));

    stop = true;
    // The thread uses locals of this test by reference, so it has to end before anything is
    // compared or goes out of scope.
    saver.join();

    EXPECT_EQ (failedSaves.load(), 0);
    // The worker's last save may have come before the last description, so one more is forced
    // before the file is compared.
    project->changed();
    ASSERT_TRUE (project->save());

    Project reread (project->getProjectFile());
    ASSERT_EQ (reread.getNumProjectItems(), items.size());

    for (auto* item : items)
    {
        auto read = reread.getProjectItemForID (item->getID());
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->getRecord() == item->getRecord()) << item->getName();
    }
}

//==============================================================================
TEST_F (ProjectTest, AQueryIsAnsweredFromTheKeywordIndexOfTheSavedFile)
{
    auto project = createListedProject ("Search");
    const auto folder = project->getProjectFolder();
    auto loop = project->createNewItem (writeWav (folder.getChildFile ("a.wav"), 441), "wave", "Drums loop", "", ProjectItem::imported, false);
    auto fill = project->createNewItem (writeWav (folder.getChildFile ("b.wav"), 441), "wave", "Fill", "drums on the floor tom",
                                        ProjectItem::imported, false);
    auto bass = project->createNewItem (writeWav (folder.getChildFile ("c.wav"), 441), "wave", "Bass", "", ProjectItem::imported, false);
    ASSERT_TRUE (loop != nullptr && fill != nullptr && bass != nullptr);

    auto query = [] (juce::StringArray words) { return createSearchOperation (words, 0, words.size()); };

    // Items added since the last save are not in the file's index yet.
    EXPECT_TRUE (project->findItemsMatching (*query ({ "drums" })).isEmpty());

    ASSERT_TRUE (project->save());

    // "drums" finds one item by its name and the other by its description. With "Not" before
    // "loop", the first is taken out again, as it contains both words.
    struct Case { juce::StringArray words; juce::Array<ProjectItemID> expected; };
    const Case cases[] = {
        { { "drums" },                 { loop->getID(), fill->getID() } },
        { { "drums", "Not", "loop" },  { fill->getID() } },
        { { "bass" },                  { bass->getID() } },
        { { "piano" },                 {} },
    };

    for (auto& c : cases)
    {
        auto found = project->findItemsMatching (*query (c.words));
        // The order of the hits is not part of what is tested, so both sides are sorted by id
        // before they are compared.
        std::sort (found.begin(), found.end(), [] (ProjectItemID a, ProjectItemID b) { return a.getRawID() < b.getRawID(); });
        auto expected = c.expected;
        std::sort (expected.begin(), expected.end(), [] (ProjectItemID a, ProjectItemID b) { return a.getRawID() < b.getRawID(); });
        EXPECT_EQ (found, expected) << c.words.joinIntoString (" ");
    }
}
