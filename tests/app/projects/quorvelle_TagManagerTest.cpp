// The tag manager: gathering the libraries' tags, selecting, typed tags, and which
// libraries it gathers from.

#include "quorvelle_LibraryTestSupport.h"
#include "../../support/quorvelle_ChangeCounter.h"

#include <projects/LibraryManager.h>
#include <projects/TagManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks how a TagManager gathers availableTags from its libraries and the typed tags, and how
    // the selected and touched tags follow. A change to a library or to the set of libraries only
    // sets tagsDirty; the list is rebuilt by the next updateTags, which clears the flag. Change
    // messages arrive through the message loop, so the tests pump it before they count or wait for
    // one. The fixture strips the tags from the libraries before it creates the manager. The last
    // test covers LibraryManager's template names and files instead.
    class TagManagerTest  : public LibraryTest
    {
    protected:
        void SetUp() override
        {
            LibraryTest::SetUp();

            // Only the items of this test carry tags.
            ASSERT_TRUE (openLibrariesWithoutTags());

            // The plug-in library holds the built-in and known plug-ins, whatever tests
            // that ran before in this process left in it.
            manager().pluginLibrary->setLibraryTree (juce::ValueTree (ModelIds::PLUGINS));
            // Refills the tree just emptied; the check after it matters because a later test
            // writes a tag to the first entry.
            manager().pluginLibrary->updateFromKnownList();
            ASSERT_GT (manager().pluginLibrary->state.getNumChildren(), 0);

            // The loop variable is a copy, but a ValueTree copy shares its data, so the tags are
            // removed from the library's own entries.
            for (auto entry : manager().pluginLibrary->state)
                entry.removeProperty (ModelIds::tags, nullptr);

            tags = std::make_unique<TagManager>();
        }

        void TearDown() override
        {
            // The manager goes first, while the libraries it was created on are still set up.
            tags.reset();
            LibraryTest::TearDown();
        }

        std::unique_ptr<TagManager> tags;
    };
}

TEST_F (TagManagerTest, GathersEveryLibrarysTagsInCodePointOrder)
{
    addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|drums");
    // "Bass" is in both libraries and must be listed once; the blank tag at the end must not be
    // listed at all.
    addItem (*manager().presetLibrary, ModelIds::PRESET, "Bass|Pad| ");
    tags->newTags.add ("zz");
    // The typed tag was put straight into newTags, so the flag is set by hand to make updateTags
    // rebuild.
    tags->tagsDirty = true;
    tags->updateTags();
    // Capitals have lower code points than small letters, so "Pad" comes before "drums"; an order
    // that ignored case would put it after.
    EXPECT_EQ (tags->availableTags.joinIntoString (","), "Bass,Pad,drums,zz");
    EXPECT_FALSE (tags->tagsDirty);

    // Only the loop library: its tags and the typed ones.
    tags->setLibraries ({ &manager().loopLibrary.get() });
    EXPECT_TRUE (tags->tagsDirty);
    tags->updateTags();
    EXPECT_EQ (tags->availableTags.joinIntoString (","), "Bass,drums,zz");
}

TEST_F (TagManagerTest, SettingTheSameLibrariesAgainSendsNothing)
{
    tags->updateTags();
    // Lets messages still queued from the set-up arrive before the counter is attached, so that it
    // counts only what setLibraries sends.
    quorvelle_test::pumpMessageLoop (50);
    quorvelle_test::ChangeCounter counter (*tags);
    tags->setLibraries (tags->allLibraries);
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (counter.count, 0);
    EXPECT_FALSE (tags->tagsDirty);
}

TEST_F (TagManagerTest, AnyLibraryChangeMakesTheNextUpdateRebuild)
{
    tags->updateTags();
    quorvelle_test::pumpMessageLoop (50);
    quorvelle_test::ChangeCounter counter (*tags);

    // The property is written directly on the tree, without going through the library's methods,
    // and the manager must still notice.
    manager().pluginLibrary->state.getChild (0).setProperty (ModelIds::tags, "Warm", nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return counter.count > 0; }));
    EXPECT_TRUE (tags->tagsDirty);
    tags->updateTags();
    EXPECT_TRUE (tags->availableTags.contains ("Warm"));
}

TEST_F (TagManagerTest, SelectingTagsThatAreAndAreNotAvailable)
{
    auto loop = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Drums");
    tags->updateTags();
    quorvelle_test::pumpMessageLoop (50);
    quorvelle_test::ChangeCounter counter (*tags);

    // With false the tags already selected stay selected; with true, as further down, they are
    // deselected first.
    tags->selectTag ("Bass", false);
    tags->selectTags ({ "Drums", "Nowhere" });
    EXPECT_EQ (tags->selectedTags.joinIntoString (","), "Bass,Drums");
    // "Nowhere" is not available and so isn't selected, but it is still recorded as touched.
    EXPECT_EQ (tags->touchedTags.joinIntoString (","), "Bass,Drums,Nowhere");

    // Not available: nothing selected, but recorded; deselecting others still empties.
    tags->selectTag ("Missing", true);
    EXPECT_TRUE (tags->selectedTags.isEmpty());
    EXPECT_TRUE (tags->touchedTags.contains ("Missing"));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return counter.count > 0; }));

    // A typed tag is available at once; a retagged item's old tag leaves the selection.
    tags->addNewTag ("  Fresh ");
    tags->selectTags ({ "Bass", "Drums" });
    // The selection keeps the order of selecting, not the sorted one: "Fresh" is first because
    // addNewTag selected it at once, trimmed.
    EXPECT_EQ (tags->selectedTags.joinIntoString (","), "Fresh,Bass,Drums");

    setTagsProperty (loop, { "Bass" });
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return tags->tagsDirty; }));
    tags->updateTags();
    EXPECT_EQ (tags->availableTags.joinIntoString (","), "Bass,Fresh");
    // The loop was the only item with "Drums", so that tag leaves both lists, while "Fresh", on no
    // item at all, stays because it was typed.
    EXPECT_EQ (tags->selectedTags.joinIntoString (","), "Fresh,Bass");
}

TEST_F (TagManagerTest, TemplatesAreTheArchivesDirectlyInTheTemplatesFolder)
{
    const auto folder = LibraryManager::getTemplatesFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder, prefs().getChildFile ("Templates"));
    EXPECT_EQ (LibraryManager::getTemplateNames (true), juce::StringArray ("<none>"));
    EXPECT_TRUE (LibraryManager::getTemplateNames (false).isEmpty());

    folder.getChildFile ("My.Song.qvlarch").replaceWithText ("x");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("Sub").createDirectory();
    folder.getChildFile ("Sub/Deeper.qvlarch").replaceWithText ("x");

    // Only the last extension is cut off, so "My.Song.qvlarch" gives "My.Song" and not "My". The
    // text file and the archive in the subfolder are left out.
    EXPECT_EQ (LibraryManager::getTemplateNames (false), juce::StringArray ("My.Song"));
    // The way back must append the extension: replacing what follows the last dot would give
    // "My.qvlarch".
    EXPECT_EQ (LibraryManager::getTemplateFile ("My.Song"), folder.getChildFile ("My.Song.qvlarch"));
}
