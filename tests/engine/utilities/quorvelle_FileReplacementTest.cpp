/*
 * Checks that a file's content is replaced as a whole or not at all. New content goes into a
 * sibling in the target's own folder, which takes the target's place only once it is complete. The
 * tests cover the one-call form, replaceFileContent, then the object form, where write fills the
 * sibling and replaceTargets moves several into place together, and last the removal of stray
 * siblings. Every test lists its temporary folder, so a sibling left behind shows up as an extra
 * name.
 */
#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    // Lists the files directly in the folder, without subfolders or their content. Names that
    // begin with a dot, as the siblings' do, are included. The order is the system's own, so
    // longer lists are sorted before they are compared.
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        return names;
    }

    // Repeatable text in which neighbouring bytes differ: i = 0, 1, 2, 3, 4 gives a, h, o, v, c.
    // As 7 and 26 share no factor, it repeats only after 26 bytes.
    juce::MemoryBlock patternBytes (size_t size)
    {
        juce::MemoryBlock b (size);

        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (b.getData())[i] = (char) ('a' + (i * 7) % 26);

        return b;
    }

    unsigned permissionsOf (const juce::File& f)
    {
        struct stat info {};
        // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed
        // stat gives 0, which cannot pass for the 0640 expected below.
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned) (info.st_mode & 07777) : 0u;
    }
}

TEST (FileReplacement, ReplacesTheContentInOneStepAndKeepsThePermissionBits)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("settings.xml");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    const auto content = patternBytes (100000);
    EXPECT_TRUE (FileReplacement::replaceFileContent (target, content).wasOk());

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, content);
    EXPECT_EQ (permissionsOf (target), 0640u);
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray ("settings.xml"));

    // A new file: made from nothing, and empty content is content too.
    const auto fresh = temp.folder.getChildFile ("empty.txt");
    EXPECT_TRUE (FileReplacement::replaceFileContent (fresh, nullptr, 0).wasOk());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_EQ (fresh.getSize(), 0);
}

// write(2) under a file size limit writes what fits and then fails, as on a full disk.
TEST (FileReplacement, AWriteCutShortLeavesTheTargetAsItWasAndNoSibling)
{
    struct Case { size_t limit; bool targetExists; };
    // Every limit is below the 40000 bytes to be written, so each case must fail: at 0 nothing
    // fits, at 16384 less than half does. The last case has no target, and there must be none
    // afterwards either.
    const Case cases[] = { { 0, true }, { 1, true }, { 5000, true }, { 9999, true }, { 16384, true }, { 5000, false } };
    const auto content = patternBytes (40000);

    for (auto& c : cases)
    {
        quorvelle_test::ScopedTempFolder temp;
        const auto target = temp.folder.getChildFile ("data.bin");

        if (c.targetExists)
        {
            // Has to come before the limit is set, since these 15 bytes would not fit under a
            // limit of 0 or 1.
            ASSERT_TRUE (target.replaceWithText ("the old content"));
        }

        juce::Result result = juce::Result::ok();

        {
            quorvelle_test::ScopedFileSizeLimit limit (c.limit);
            result = FileReplacement::replaceFileContent (target, content);
        }

        EXPECT_TRUE (result.failed()) << c.limit;
        EXPECT_TRUE (result.getErrorMessage().contains ("data.bin")) << result.getErrorMessage();

        if (c.targetExists)
        {
            EXPECT_EQ (target.loadFileAsString(), "the old content") << c.limit;
            EXPECT_EQ (filesIn (temp.folder), juce::StringArray ("data.bin")) << c.limit;
        }
        else
        {
            EXPECT_TRUE (filesIn (temp.folder).isEmpty()) << filesIn (temp.folder).joinIntoString (", ");
        }
    }
}

TEST (FileReplacement, AReplacementGivenUpDeletesItsSiblingAndLeavesTheTarget)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Mix.wav");
    ASSERT_TRUE (target.replaceWithText ("old render"));

    // Outlives the replacement below, so the path can still be checked after the destructor has
    // run. Leaving the block without replaceTargets is what gives the replacement up.
    juce::File sibling;

    {
        FileReplacement replacement (target);
        sibling = replacement.getFile();
        EXPECT_EQ (sibling.getParentDirectory(), temp.folder);
        EXPECT_TRUE (FileReplacement::isIntermediateFileOf (sibling, target));
        ASSERT_TRUE (replacement.write ("new", 3).wasOk());
        EXPECT_TRUE (sibling.existsAsFile());
    }

    EXPECT_FALSE (sibling.exists());
    EXPECT_EQ (target.loadFileAsString(), "old render");

    // Replacing a folder fails and keeps both the folder and what is in it.
    const auto folderTarget = temp.folder.getChildFile ("Takes");
    ASSERT_TRUE (folderTarget.createDirectory());
    ASSERT_TRUE (folderTarget.getChildFile ("take1.wav").replaceWithText ("take"));
    EXPECT_TRUE (FileReplacement::replaceFileContent (folderTarget, "x", 1).failed());
    EXPECT_EQ (folderTarget.getChildFile ("take1.wav").loadFileAsString(), "take");
    // Takes is a folder and so is not listed, but a sibling left by the failed call would be.
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray ("Mix.wav"));
}

TEST (FileReplacement, SeveralTargetsAreReplacedTogetherAndTheOlderFilesAreLetGoOf)
{
    // The older files are kept under second names until every move has succeeded; then
    // the names go at once, and the files' last references (freed on a thread of their
    // own) soon after.
    auto numOpenFiles = [] { return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories); };

    quorvelle_test::ScopedTempFolder temp;
    const auto a = temp.folder.getChildFile ("a.wav"), b = temp.folder.getChildFile ("b.wav"),
               c = temp.folder.getChildFile ("c.wav");
    const auto oldB = patternBytes (1 << 20);
    ASSERT_TRUE (a.replaceWithText ("old a"));
    ASSERT_TRUE (b.replaceWithData (oldB.getData(), oldB.getSize()));
    // Taken before olderB is opened, which is why one more is expected at the end. The descriptor
    // used to list /proc/self/fd is counted in both readings and cancels out.
    const int openBefore = numOpenFiles();

    // A reader of the older b keeps it whole, as the system keeps any file that is open.
    const int olderB = ::open (b.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (olderB, 0);

    FileReplacement ra (a), rb (b), rc (c);
    ASSERT_TRUE (ra.write ("new a", 5).wasOk());
    ASSERT_TRUE (rb.write ("new b", 5).wasOk());
    ASSERT_TRUE (rc.write ("new c", 5).wasOk());
    ASSERT_TRUE (FileReplacement::replaceTargets ({ &ra, &rb, &rc }).wasOk());

    auto names = filesIn (temp.folder);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ("a.wav", "b.wav", "c.wav"));
    EXPECT_EQ (a.loadFileAsString(), "new a");
    EXPECT_EQ (b.loadFileAsString(), "new b");
    EXPECT_EQ (c.loadFileAsString(), "new c");

    // One byte more than the old size, so a longer file would give a count above 1048576. The
    // extra byte is cut off again before the comparison.
    juce::MemoryBlock readBack (oldB.getSize() + 1);
    EXPECT_EQ (::pread (olderB, readBack.getData(), readBack.getSize(), 0), (ssize_t) oldB.getSize());
    readBack.setSize (oldB.getSize());
    EXPECT_EQ (readBack, oldB);

    // Waits at most 200 times 10 ms, about two seconds, for the other thread to let go of the old
    // files.
    for (int i = 0; i < 200 && numOpenFiles() > openBefore + 1; ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (numOpenFiles(), openBefore + 1);   // olderB's only
    ::close (olderB);
}

TEST (FileReplacement, OnlyItsOwnUnfinishedSiblingsAreRemovedAsStray)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Song.quorvelleedit");

    // A sibling's name is a dot, the target's full name, .part- and exactly eight lower-case hex
    // digits.
    const juce::StringArray stray { ".Song.quorvelleedit.part-00000000", ".Song.quorvelleedit.part-9abcdef0" };
    // These miss the pattern by upper-case digits, by three or nine digits, by a g, by another
    // ending or by another file's name. The target itself must stay too.
    const juce::StringArray kept { "Song.quorvelleedit", ".Song.quorvelleedit.part-9ABCDEF0", ".Song.quorvelleedit.part-123",
                                   ".Song.quorvelleedit.part-123456789", ".Song.quorvelleedit.part-0000000g",
                                   ".Song.quorvelleedit.bak", ".Song2.quorvelleedit.part-00000000", ".tmp_Song" };

    for (auto& name : stray)
        ASSERT_TRUE (temp.folder.getChildFile (name).create());

    for (auto& name : kept)
        ASSERT_TRUE (temp.folder.getChildFile (name).create());

    EXPECT_EQ (FileReplacement::removeStrayFiles (target), stray.size());

    auto left = filesIn (temp.folder), expected = kept;
    left.sort (false);
    expected.sort (false);
    EXPECT_EQ (left, expected);
}
