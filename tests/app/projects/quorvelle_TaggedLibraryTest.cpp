// The tag format of library items, the tag list and change messages of a tagged library,
// saving through a temporary file, the checked reading of binary tree files, and the
// hand-over of a loaded tree to the library it was loaded for.

#include "quorvelle_LibraryTestSupport.h"
#include "../../support/quorvelle_ChangeCounter.h"

#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A library over a file of the test's choosing, tagged like the loop library. */
    struct FileLibrary  : public TaggedLibrary
    {
        // Left unset, this is an empty path, which is enough for the tests that never save.
        juce::File getLibraryFile() const override   { return file; }

        // Both conditions matter: renaming a loop touches a LOOP but not its tags, and must not
        // count as a tag change.
        bool isTagProperty (const juce::ValueTree& t, const juce::Identifier& id) const override
        {
            return id == ModelIds::tags && t.hasType (ModelIds::LOOP);
        }

        // A missing property reads as an empty string, so a loop without tags fails this check
        // just as one with empty tags would.
        bool itemHasTags (const juce::ValueTree&, const juce::ValueTree& c) const override
        {
            return c.hasType (ModelIds::LOOP) && c[ModelIds::tags].toString().isNotEmpty();
        }

        // A test that saves has to set this before calling saveLibrary().
        juce::File file;
    };

    // An empty argument leaves the property out altogether instead of storing an empty value, so
    // loop ({}) is a truly untagged item.
    juce::ValueTree loop (const juce::String& tags)
    {
        juce::ValueTree v (ModelIds::LOOP);

        if (tags.isNotEmpty())
            v.setProperty (ModelIds::tags, tags, nullptr);

        return v;
    }

    class TaggedLibraryTest  : public LibraryTest
    {
    protected:
        /** Loads a library of the type and lets it go, then loads another: a tree built
            for the first reaches neither; one built for the second replaces its tree.
        */
        template <typename Library>
        void expectHandOversReachOnlyTheirOwnLibrary (const juce::Identifier& rootType)
        {
            // A library that was still alive here would be shared by the pointer below and outlive
            // the inner block, so the "gone" library would never go.
            ASSERT_EQ (TaggedLibrary::findExisting<Library>(), nullptr) << "a library of an earlier test is still there";
            juce::uint32 goneSerial = 0;

            {
                // This pointer is the only reference, so the end of the block destroys the
                // library. Only its serial number is carried out, to address a hand-over to an
                // owner that no longer exists.
                juce::SharedResourcePointer<Library> gone;
                ASSERT_TRUE (waitUntilLoaded (gone.get()));
                goneSerial = gone->serialNumber;
            }

            juce::SharedResourcePointer<Library> current;
            ASSERT_TRUE (waitUntilLoaded (current.get()));
            ASSERT_NE (current->serialNumber, goneSerial);
            EXPECT_EQ (TaggedLibrary::findExisting<Library> (goneSerial), nullptr);
            EXPECT_EQ (TaggedLibrary::findExisting<Library> (current->serialNumber), &current.get());

            // Copying a ValueTree copies a reference, and == compares identity, not content. The
            // checks below therefore notice a swapped tree even if the new one looks just the
            // same.
            const auto own = current->state;
            juce::ValueTree late (rootType), fresh (rootType);

            // The callback is called directly instead of being posted, so the hand-over has run
            // its course by the time the next line checks the state.
            SetLibraryTree<Library> forTheGoneOne (late, goneSerial);
            forTheGoneOne.performCallback();
            EXPECT_TRUE (current->state == own);

            SetLibraryTree<Library> forThisOne (fresh, current->serialNumber);
            forThisOne.performCallback();
            EXPECT_TRUE (current->state == fresh);
        }
    };
}

TEST (TagFormatTest, StoredReadAndDisplayForms)
{
    // Each tag is trimmed, blank ones are dropped, inner spaces become underscores and the rest is
    // joined with bars: " Bass " gives Bass, "Deep House" gives Deep_House and "  " gives nothing.
    EXPECT_EQ (tagsToString ({ " Bass ", "Deep House", "  " }), "Bass|Deep_House");
    EXPECT_EQ (tagsToString ({}), "");
    EXPECT_EQ (tagsToString ({ "a\tb" }), "a\tb");   // only spaces become underscores

    juce::StringArray given { " x " };
    tagsToString (given);
    EXPECT_EQ (given[0], " x ");                     // the caller's list is left alone

    struct Case { const char* stored; juce::StringArray expected; };
    // An empty tag between two bars is kept, a bar inside quotes does not split and the quotes
    // stay in the tag. Underscores are also kept on reading; only the display form turns them into
    // spaces.
    const Case cases[] =
    {
        { "a||b",              { "a", "", "b" } },
        { "x|\"p|q\"|y",       { "x", "\"p|q\"", "y" } },
        { "",                  {} },
        { "Deep_House",        { "Deep_House" } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree v (ModelIds::LOOP);

        // The empty case is read from a tree that has no tags property at all.
        if (juce::String (c.stored).isNotEmpty())
            v.setProperty (ModelIds::tags, c.stored, nullptr);

        EXPECT_EQ (getTagsFromTree (v), c.expected) << c.stored;
    }

    EXPECT_EQ (formatTagsForDisplay ("Deep_House|Bass"), "Deep House, Bass");

    juce::ValueTree v (ModelIds::LOOP);
    setTagsProperty (v, { " Bass ", "Deep House", "" });
    EXPECT_EQ (v[ModelIds::tags].toString(), "Bass|Deep_House");
    // The property set just above has to be there first: a list with nothing left after trimming
    // must remove it, not store an empty string.
    setTagsProperty (v, { " ", "" });
    EXPECT_FALSE (v.hasProperty (ModelIds::tags));
}

TEST_F (TaggedLibraryTest, TagListIsUniqueAndNaturallySorted)
{
    FileLibrary library;
    juce::ValueTree root (ModelIds::LOOPS);

    // Pad occurs in two items and counts once, so the eight tags given here leave seven: Synth,
    // Pad, Lead, Loop_10, Loop_9, Bass and bass.
    for (auto* t : { "Synth|Pad", "Pad|Lead", "Loop_10", "Loop_9", "Bass", "bass" })
        root.appendChild (loop (t), nullptr);

    library.setLibraryTree (root);
    library.rebuildTagList();
    // Letters compare ignoring case, so the two spellings of bass stand together, in
    // either order; digits compare by value.
    ASSERT_EQ (library.allTags.size(), 7);
    EXPECT_EQ (library.allTags.joinIntoString (",").toLowerCase(), "bass,bass,lead,loop_9,loop_10,pad,synth");
    // The joined text above is in lower case and could not tell two spellings from one repeated,
    // so each is looked up by its exact form.
    EXPECT_TRUE (library.allTags.contains ("Bass"));
    EXPECT_TRUE (library.allTags.contains ("bass"));
    EXPECT_FALSE (library.tagsDirty);

    // A library that was never given a tree must still be able to rebuild, and ends up with no
    // tags.
    FileLibrary empty;
    empty.rebuildTagList();
    EXPECT_TRUE (empty.allTags.isEmpty());
}

TEST_F (TaggedLibraryTest, OnlyTagChangesSendOneCoalescedMessage)
{
    FileLibrary library;
    juce::ValueTree root (ModelIds::LOOPS);
    // This refers to the same node that goes into the root, so the edits made through it below
    // reach the library's tree.
    auto item = loop ("a");
    root.appendChild (item, nullptr);
    library.setLibraryTree (root);
    library.rebuildTagList();

    quorvelle_test::ChangeCounter counter (library);
    // Setting the tree may have queued a message of its own. It is delivered and the count
    // cleared, so that only the later edits are counted.
    quorvelle_test::pumpMessageLoop (50);
    counter.count = 0;

    item.setProperty (ModelIds::name, "renamed", nullptr);
    root.appendChild (loop ({}), nullptr);   // untagged: not tag data
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (counter.count, 0);
    EXPECT_FALSE (library.tagsDirty);

    // The three edits run without the message loop in between, so their notifications can merge
    // into one. The dirty flag does not wait for that message and is checked before any pumping.
    item.setProperty (ModelIds::tags, "b", nullptr);
    item.setProperty (ModelIds::tags, "c", nullptr);
    root.appendChild (loop ("d"), nullptr);
    EXPECT_TRUE (library.tagsDirty);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return counter.count > 0; }));
    // The wait above stops at the first message; this extra time lets a wrongly sent second one
    // show up.
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (counter.count, 1);

    library.rebuildTagList();
    EXPECT_EQ (library.allTags.joinIntoString (","), "c,d");
}

TEST_F (TaggedLibraryTest, ReplacingTheTreeSendsOneMessageAndNoChildNotifications)
{
    FileLibrary library;
    library.setLibraryTree (juce::ValueTree (ModelIds::LOOPS));

    struct Redirects  : public juce::ValueTree::Listener
    {
        void valueTreeRedirected (juce::ValueTree&) override                       { ++redirected; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override     { ++added; }
        int redirected = 0, added = 0;
    } watcher;

    // JUCE keeps listeners with the ValueTree object they were added to and reports a redirect
    // when that object is assigned another tree. The watcher must therefore be on the library's
    // own member, not on a copy.
    library.state.addListener (&watcher);
    quorvelle_test::ChangeCounter counter (library);

    juce::ValueTree big (ModelIds::LOOPS);

    // All children are added before the hand-over. Taking the tree as a whole reports no
    // additions, while copying it child by child would report 1000.
    for (int i = 0; i < 1000; ++i)
        big.appendChild (loop ("t" + juce::String (i)), nullptr);

    library.setLibraryTree (big);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return counter.count > 0; }));
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (watcher.redirected, 1);
    EXPECT_EQ (watcher.added, 0);
    EXPECT_EQ (library.state.getNumChildren(), 1000);

    // The watcher is declared after the library and destroyed before it, so it has to be
    // unregistered while both exist.
    library.state.removeListener (&watcher);
}

TEST_F (TaggedLibraryTest, SaveWritesTheBinaryTreeAndLeavesTheOldFileWhenItCannot)
{
    FileLibrary library;
    library.file = temp.folder.getChildFile ("lib.bin");

    library.saveLibrary();   // no tree yet: nothing written
    EXPECT_FALSE (library.file.exists());

    juce::ValueTree root (ModelIds::LOOPS);
    root.appendChild (loop ("x|y"), nullptr);
    library.setLibraryTree (root);
    library.saveLibrary();

    const auto read = TaggedLibrary::readTreeFromFile (library.file);
    EXPECT_TRUE (read.isEquivalentTo (root));

    // A write that fails part way (a full disk) keeps the file that is there.
    juce::ValueTree big (ModelIds::LOOPS);

    // Each child stores at least its type name, five bytes with the terminator, so 2000 of them
    // take over 10000 bytes and cannot fit in the 4096 allowed below.
    for (int i = 0; i < 2000; ++i)
        big.appendChild (loop ("tag" + juce::String (i)), nullptr);

    library.setLibraryTree (big);
    const auto before = read;

    {
        ScopedFileSizeLimit limit (4096);
        library.saveLibrary();
    }

    EXPECT_TRUE (TaggedLibrary::readTreeFromFile (library.file).isEquivalentTo (before));
    // The one file is lib.bin itself: the failed save must not leave its temporary file behind.
    EXPECT_EQ (library.file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST (TreeFileReadingTest, DamagedStreamsGiveNoTree)
{
    juce::ValueTree tree ("ROOT");
    tree.setProperty ("name", "a name", nullptr);
    tree.setProperty ("n", 7, nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr);
    tree.appendChild (juce::ValueTree ("CHILD", { { "x", (juce::int64) 5 } }), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto good = out.getMemoryBlock();
    // The complete stream has to read back first, or the refusals below would prove nothing about
    // the cuts.
    EXPECT_TRUE (TaggedLibrary::readTreeFromData (good.getData(), good.getSize()).isEquivalentTo (tree));

    // Every cut of the stream is refused, not read as something half-made.
    for (size_t cut = 0; cut < good.getSize(); ++cut)
        EXPECT_FALSE (TaggedLibrary::readTreeFromData (good.getData(), cut).isValid()) << cut;

    // A child count that promises two billion children.
    juce::MemoryOutputStream huge;
    // A tree is stored as its type name, property count, properties, child count and children.
    // This one has no properties and ends right after the child count.
    huge.writeString ("ROOT");
    huge.writeCompressedInt (0);
    huge.writeCompressedInt (0x7fffffff);
    EXPECT_FALSE (TaggedLibrary::readTreeFromData (huge.getData(), huge.getDataSize()).isValid());

    // A property whose value claims more bytes than the file has.
    juce::MemoryOutputStream longValue;
    longValue.writeString ("ROOT");
    longValue.writeCompressedInt (1);
    longValue.writeString ("p");
    // The value claims 1073741824 bytes, but a single byte follows.
    longValue.writeCompressedInt (0x40000000);
    longValue.writeByte (8);
    EXPECT_FALSE (TaggedLibrary::readTreeFromData (longValue.getData(), longValue.getDataSize()).isValid());

    // The length leaves out the terminating zero, so the type name at the start never ends within
    // the data.
    EXPECT_FALSE (TaggedLibrary::readTreeFromData ("not a tree at all", 17).isValid());
}

TEST (TreeTextDataTest, TextPropertiesBecomeDataAndBack)
{
    // The middle node has no text of its own, so the move must carry on through it to reach the
    // deepest one. The trees are changed in place, which is why deeper shows the result without
    // being fetched again.
    juce::ValueTree top ("FILTER"), inner ("VSTDATA"), deeper ("X");
    top.setProperty (ModelIds::__TEXT, "top", nullptr);
    deeper.setProperty (ModelIds::__TEXT, "deep", nullptr);
    inner.appendChild (deeper, nullptr);
    top.appendChild (inner, nullptr);

    TaggedLibrary::moveTextPropertiesToData (top);
    EXPECT_EQ (top[ModelIds::DATA].toString(), "top");
    EXPECT_EQ (deeper[ModelIds::DATA].toString(), "deep");
    EXPECT_FALSE (top.hasProperty (ModelIds::__TEXT));
    EXPECT_FALSE (deeper.hasProperty (ModelIds::__TEXT));

    PresetLibrary::moveDataPropertiesToText (top);
    EXPECT_EQ (deeper[ModelIds::__TEXT].toString(), "deep");
    EXPECT_FALSE (deeper.hasProperty (ModelIds::DATA));
}

TEST_F (TaggedLibraryTest, DamagedFileIsKeptAsideNeverDeleted)
{
    const auto file = temp.folder.getChildFile ("Lib.xml");
    ASSERT_TRUE (file.replaceWithText ("garbage 1"));
    const auto first = TaggedLibrary::keepDamagedFileAside (file);
    EXPECT_EQ (first.getFileName(), "Lib (damaged).xml");
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.replaceWithText ("garbage 2"));
    // The first name is taken by now, so another must be chosen. The test does not fix which, only
    // that both contents survive.
    const auto second = TaggedLibrary::keepDamagedFileAside (file);
    EXPECT_NE (second, first);
    EXPECT_EQ (first.loadFileAsString(), "garbage 1");
    EXPECT_EQ (second.loadFileAsString(), "garbage 2");
}

TEST_F (TaggedLibraryTest, ALoadHandsItsTreeOnlyToTheLibraryItWasStartedFor)
{
    // A load still queued when its library goes (a chooser that looked at the presets
    // for a moment) would otherwise replace the tree of the next library, whose own load
    // then replaces it again, dropping what was added in between.
    {
        // Both runs go through the same helper lines, and the trace tells which library a failure
        // belongs to.
        SCOPED_TRACE ("presets");
        expectHandOversReachOnlyTheirOwnLibrary<PresetLibrary> (ModelIds::PRESETS);
    }

    {
        SCOPED_TRACE ("loops");
        expectHandOversReachOnlyTheirOwnLibrary<LoopLibrary> (ModelIds::LOOPS);
    }
}
