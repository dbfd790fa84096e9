/*
 * Checks which folder a TempDirectoryManager takes from the "tempDirectory" property, what it does
 * when that folder can't be used, and what its clean-up deletes. The folder is chosen in the
 * constructor or in reloadFromSettings, so a test sets the property before one of them runs. The
 * outcome is read back from getTempDirectory, from whether the key is still in the properties
 * file, and from captured log lines.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;

namespace
{

    // Gives the file itself, because containsKey tells a key that was removed from one that holds
    // blank text.
    juce::PropertiesFile& props()   { return GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile(); }

    class TempDirectory  : public quorvelle_test::EngineTest
    {
    protected:
        juce::File defaultFolder() const  { return getCacheFolder().getChildFile ("Temporary"); }
        quorvelle_test::ScopedTempFolder scratch;
    };
}

TEST_F (TempDirectory, AbsentOrBlankSettingGivesTheDefaultFolder)
{
    {
        TempDirectoryManager m;
        EXPECT_EQ (m.getTempDirectory(), defaultFolder());
        EXPECT_FALSE (props().containsKey ("tempDirectory"));
    }

    // Three spaces count as no setting, and the constructor also drops the key: it is set here and
    // gone once m exists.
    GlobalFunctions::setProperty ("tempDirectory", "   ");
    TempDirectoryManager m;
    EXPECT_EQ (m.getTempDirectory(), defaultFolder());
    EXPECT_FALSE (props().containsKey ("tempDirectory"));
}

TEST_F (TempDirectory, RelativeSettingLivesInTheCacheFolderAndAbsoluteIsUnchanged)
{
    // The path is trimmed but the stored text isn't: the folder becomes MyTemp/inner, while the
    // property still reads back with both spaces.
    GlobalFunctions::setProperty ("tempDirectory", " MyTemp/inner ");
    {
        TempDirectoryManager m;
        EXPECT_EQ (m.getTempDirectory(), getCacheFolder().getChildFile ("MyTemp/inner"));
        EXPECT_TRUE (m.getTempDirectory().isDirectory());
        EXPECT_EQ (GlobalFunctions::getProperty ("tempDirectory").toString(), " MyTemp/inner ");
    }

    // Neither a nor b is created here, so the manager has to make both levels.
    const auto absolute = scratch.folder.getChildFile ("a/b");
    GlobalFunctions::setProperty ("tempDirectory", absolute.getFullPathName());
    TempDirectoryManager m;
    EXPECT_EQ (m.getTempDirectory(), absolute);
    EXPECT_TRUE (absolute.isDirectory());
}

TEST_F (TempDirectory, AFolderThatCannotBeCreatedFallsBackLogsAndForgetsTheSetting)
{
    const auto plainFile = scratch.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("user data"));

    // Creation fails in two ways: the path is itself a file, or its parent is one. The file's text
    // is checked in both rounds, because the fallback mustn't replace or delete it.
    for (auto bad : { plainFile, plainFile.getChildFile ("below") })
    {
        // Built inside the loop and before the manager, so that the one expected line comes from
        // this round's constructor.
        CapturingLogger logger;
        GlobalFunctions::setProperty ("tempDirectory", bad.getFullPathName());

        TempDirectoryManager m;
        EXPECT_EQ (m.getTempDirectory(), defaultFolder()) << bad.getFullPathName();
        EXPECT_FALSE (props().containsKey ("tempDirectory"));
        ASSERT_EQ (logger.lines.size(), 1);
        EXPECT_TRUE (logger.lines[0].startsWith ("*** ERROR: Failed to create temporary folder: " + bad.getFullPathName()));
        EXPECT_EQ (plainFile.loadFileAsString(), "user data");
    }
}

TEST_F (TempDirectory, AFolderWithoutWriteAccessFallsBack)
{
    const auto readOnly = scratch.folder.getChildFile ("readonly");
    ASSERT_TRUE (readOnly.createDirectory());
    readOnly.setReadOnly (true);

    // With rights such as root's the folder stays writable and the fallback can't be provoked.
    // Access is put back before skipping so that the scratch folder can be deleted.
    if (readOnly.hasWriteAccess())
    {
        readOnly.setReadOnly (false);
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }

    CapturingLogger logger;
    GlobalFunctions::setProperty ("tempDirectory", readOnly.getFullPathName());
    TempDirectoryManager m;
    // The constructor has decided by now. Restoring access before the checks keeps a failed ASSERT
    // from leaving a read-only folder behind.
    readOnly.setReadOnly (false);

    EXPECT_EQ (m.getTempDirectory(), defaultFolder());
    EXPECT_FALSE (props().containsKey ("tempDirectory"));
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].startsWith ("*** ERROR: No write access to temporary folder: "));
}

TEST_F (TempDirectory, ReloadAndSetToDefaultReplaceTheFolder)
{
    TempDirectoryManager m;
    GlobalFunctions::setProperty ("tempDirectory", scratch.folder.getFullPathName());
    m.reloadFromSettings();
    EXPECT_EQ (m.getTempDirectory(), scratch.folder);

    m.setToDefaultDirectory();
    EXPECT_EQ (m.getTempDirectory(), defaultFolder());
    EXPECT_FALSE (props().containsKey ("tempDirectory"));
}

TEST_F (TempDirectory, EngineEntryNames)
{
    // Matching is case-sensitive and starts at the first character, so "Edit_1_2" and "my edit_1"
    // fail. A prefix needs something after it ("edit_" fails), and a fixed name must match whole
    // ("thumbnails2" fails).
    struct Case { const char* name; bool engine; };
    const Case cases[] = {
        { "edit_1_2", true }, { "clip_1_2_ab.wav", true }, { "comp_3_4.wav", true }, { "trackFreeze_1_2.wav", true },
        { "render_5.wav", true }, { "proxy_1_2_ff.wav", true }, { "freeze_1_2_dev.freeze", true },
        { "thumbnails", true }, { "previews", true }, { "patchnames.zip", true },
        { "Edit_1_2", false }, { "edit_", false }, { "my edit_1", false }, { "thumbnails2", false },
        { "PluginTestState", false }, { "rewire", false }, { "temp_rewire", false }, { "notes.txt", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (TempDirectoryManager::isEngineEntryName (c.name), c.engine) << c.name;
}

TEST_F (TempDirectory, CleanUpOfAUserFolderDeletesOnlyTheEngineEntries)
{
    const auto userFolder = scratch.folder.getChildFile ("Documents");
    const auto outside = scratch.folder.getChildFile ("outside");
    ASSERT_TRUE (userFolder.createDirectory());
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (userFolder.getChildFile ("letter.txt").replaceWithText ("keep me"));
    ASSERT_TRUE (userFolder.getChildFile ("Edit_Holiday/photo.jpg").create());
    ASSERT_TRUE (userFolder.getChildFile ("edit_1_2/clip_1_2_ab.wav").create());
    ASSERT_TRUE (userFolder.getChildFile ("thumbnails/t.thumb").create());
    ASSERT_TRUE (userFolder.getChildFile ("patchnames.zip").create());
    ASSERT_TRUE (outside.getChildFile ("precious.txt").replaceWithText ("keep me too"));
    // A link with an engine name that leads out of the folder: clean-up must remove the link
    // itself and not delete through it, or precious.txt would be lost.
    ASSERT_TRUE (outside.createSymbolicLink (userFolder.getChildFile ("previews"), true));

    GlobalFunctions::setProperty ("tempDirectory", userFolder.getFullPathName());
    TempDirectoryManager m;
    ASSERT_EQ (m.getTempDirectory(), userFolder);

    // Four entries go, yet the result is 0, so it isn't a count of what was deleted.
    EXPECT_EQ (m.deleteEngineTemporaryFiles(), 0);

    EXPECT_EQ (userFolder.getChildFile ("letter.txt").loadFileAsString(), "keep me");
    EXPECT_TRUE (userFolder.getChildFile ("Edit_Holiday/photo.jpg").existsAsFile());
    EXPECT_FALSE (userFolder.getChildFile ("edit_1_2").exists());
    EXPECT_FALSE (userFolder.getChildFile ("thumbnails").exists());
    EXPECT_FALSE (userFolder.getChildFile ("patchnames.zip").exists());
    EXPECT_FALSE (userFolder.getChildFile ("previews").isSymbolicLink());
    EXPECT_EQ (outside.getChildFile ("precious.txt").loadFileAsString(), "keep me too");
}

TEST_F (TempDirectory, TheSingleInstanceIsNeverRecreatedAfterDeletion)
{
    // Deleting the instance ends it for the whole process: the tests after this one
    // would find no temporary folder.
    if (! quorvelle_test::runsInAProcessOfItsOwn())
        return;

    auto* first = TempDirectoryManager::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (TempDirectoryManager::getInstance(), first);

    // From here getInstance returns null instead of building a second manager, so callers late in
    // shutdown have to expect null.
    TempDirectoryManager::deleteInstance();
    EXPECT_EQ (TempDirectoryManager::getInstance(), nullptr);
}
