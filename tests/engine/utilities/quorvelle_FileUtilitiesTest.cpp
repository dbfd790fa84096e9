/*
 * Checks the functions that number file names, write tags and make folders, and a drag list
 * carried inside a juce::var. The file tests work on real files in temporary folders, the tags
 * test counts change messages, and one folder test races threads against each other.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvelle_engine;

TEST (FileUtilities, UniqueFileNamesCountUpFromTheTrailingNumber)
{
    struct Case { juce::StringArray existing; const char* given; const char* expected; };
    // The trailing number is raised until the name is free, with a space put before it: Mix2 gives
    // Mix 3. In Song-2 the number is read as -2 while the hyphen also stays in the stem, so the
    // next names are Song- -1, Song- 0 and Song- 1. Of a long run only the last 18 digits count,
    // which fit in 64 bits: 123 stays in the stem and 456789012345678901 becomes
    // 456789012345678902.
    const Case cases[] = {
        { { "Take.wav" }, "Take.wav", "Take 1.wav" },
        { { "Take.wav", "Take 1.wav" }, "Take.wav", "Take 2.wav" },
        { { "Take 3.wav" }, "Take 3.wav", "Take 4.wav" },
        { { "Mix2.wav" }, "Mix2.wav", "Mix 3.wav" },
        { { "Song 9.wav" }, "Song 9.wav", "Song 10.wav" },
        { { "Song-2.wav" }, "Song-2.wav", "Song- -1.wav" },
        { { "Song-2.wav", "Song- -1.wav", "Song- 0.wav" }, "Song-2.wav", "Song- 1.wav" },
        { { "notes" }, "notes", "notes 1" },
        { { "Take.wav" }, "Other.wav", "Other.wav" },          // does not exist: unchanged
        { { "Big123456789012345678901.wav" }, "Big123456789012345678901.wav", "Big123 456789012345678902.wav" },
    };

    for (auto& c : cases)
    {
        quorvelle_test::ScopedTempFolder temp;

        for (auto& name : c.existing)
            ASSERT_TRUE (temp.folder.getChildFile (name).create());

        EXPECT_EQ (findUniqueFileWithNumberSuffix (temp.folder.getChildFile (c.given)),
                   temp.folder.getChildFile (c.expected)) << c.given;
    }
}

TEST (FileUtilities, FoldersAndTheEmptyPathAreReturnedUnchanged)
{
    quorvelle_test::ScopedTempFolder temp;
    // Exists and ends in a number, yet must not be renumbered as a file would be.
    const auto sub = temp.folder.getChildFile ("Folder 2");
    ASSERT_TRUE (sub.createDirectory());

    EXPECT_EQ (findUniqueFileWithNumberSuffix (sub), sub);
    EXPECT_EQ (findUniqueFileWithNumberSuffix (juce::File()), juce::File());
}

TEST (FileUtilities, TagsPropertyIsWrittenOrRemoved)
{
    juce::ValueTree tree (ModelIds::LOOP);

    struct Listener  : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { ++count; }
        int count = 0;
    } listener;
    tree.addListener (&listener);

    // Tags are trimmed, empty ones dropped, inner spaces turned into underscores and the rest
    // joined with a bar, all in one property change.
    setTagsProperty (tree, { " drum loop ", "", "  ", "dry" });
    EXPECT_EQ (tree[ModelIds::tags].toString(), "drum_loop|dry");
    EXPECT_EQ (listener.count, 1);

    setTagsProperty (tree, { "drum loop", "dry" });   // same text: nobody is told
    EXPECT_EQ (listener.count, 1);

    setTagsProperty (tree, { " ", "" });
    EXPECT_FALSE (tree.hasProperty (ModelIds::tags));
    EXPECT_EQ (listener.count, 2);

    // The property is already gone, so removing it again tells nobody.
    setTagsProperty (tree, {});
    EXPECT_EQ (listener.count, 2);
}

TEST (FileUtilities, FileDragListTravelsInAVar)
{
    juce::var description;

    {
        FileDragList::Ptr list = new FileDragList();
        list->placement = 1;
        list->files = { "/a/one.wav", "/b/two.wav" };
        // The var holds its own reference, so the list lives on when the Ptr goes at the end of
        // the block.
        description = juce::var (list.get());
    }

    auto* found = FileDragList::getFrom (description);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->placement, 1);
    EXPECT_EQ (found->files, juce::StringArray ({ "/a/one.wav", "/b/two.wav" }));

    EXPECT_EQ (FileDragList::getFrom (juce::var ("text")), nullptr);
    EXPECT_EQ (FileDragList::getFrom (juce::var (new juce::DynamicObject())), nullptr);
}

TEST (FileUtilities, ThreadsMakingTheSameNewFoldersAtOnceAllSucceed)
{
    quorvelle_test::ScopedTempFolder temp;
    constexpr int numThreads = 8, rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        // Three new levels, all of them raced for.
        const auto folder = temp.folder.getChildFile ("r" + juce::String (round)).getChildFile ("cache").getChildFile ("thumbnails");
        // Threads count themselves in here and then spin until go, so that all eight call at
        // nearly the same moment. A thread that finds a level just made by another must still
        // report success.
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::atomic<int> made { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([&]
            {
                ++ready;

                while (! go)
                    std::this_thread::yield();

                if (createFolderWithParents (folder))
                    ++made;
            });

        while (ready < numThreads)
            std::this_thread::yield();

        go = true;

        for (auto& t : threads)
            t.join();

        ASSERT_EQ (made.load(), numThreads) << "round " << round;
        ASSERT_TRUE (folder.isDirectory());
    }
}

TEST (FileUtilities, AFolderIsNotMadeWhereAFileStandsInItsPath)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("notes");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (createFolderWithParents (temp.folder));
    // The path exists, but as a file, which does not count as a folder.
    EXPECT_FALSE (createFolderWithParents (file));
    EXPECT_FALSE (createFolderWithParents (file.getChildFile ("a").getChildFile ("b")));
    EXPECT_FALSE (file.getChildFile ("a").exists());
    EXPECT_TRUE (createFolderWithParents (temp.folder.getChildFile ("a").getChildFile ("b")));
    EXPECT_TRUE (temp.folder.getChildFile ("a").getChildFile ("b").isDirectory());
}
