/*
 * Exercises the shared Clipboard: it keeps copies of XML items, drops clip entries whose source
 * item is gone, and reports changes through asynchronous messages. Removed elements leave the
 * content at once but stay alive until a one-second timer deletes them, so several tests pump the
 * message loop to let messages and the timer run. Tests that count changes first pump away the
 * messages of their own setup, then attach a ChangeCounter. The existence check is passed in as a
 * function, so no real projects are needed.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_ChangeCounter.h>

#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

#include <set>
#include <thread>
#include <vector>

using namespace quorvelle_engine;

namespace
{

using quorvelle_test::ChangeCounter;

// The result is dereferenced directly by the callers, and jassert only acts in debug builds, so
// the text must be well-formed XML.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto xml = juce::parseXML (juce::String (text));
    jassert (xml != nullptr);
    return xml;
}

class SelectionClipboard  : public quorvelle_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        clipboard = Clipboard::getInstance();
        // The clipboard is a singleton, so earlier content has to be cleared. Clearing also queues
        // a change message, and the pump delivers it before a test starts counting.
        clipboard->clear();
        quorvelle_test::pumpMessageLoop (10);
    }

    Clipboard* clipboard = nullptr;
};

// The second part of an ID is written in hexadecimal, so the source text "1/10" means this item,
// while "2/10" has the same second part but is a different item.
const ProjectItemID removedItem (1, 0x10);

// The project manager's answer: every item exists except removedItem.
bool existsUnlessRemoved (ProjectItemID id)   { return id != removedItem; }

} // namespace

TEST_F (SelectionClipboard, AddItemStoresItsOwnCopy)
{
    juce::XmlElement original ("CLIPSET");
    original.setAttribute ("name", "first");
    clipboard->addItem (original);

    // Changing the original's attribute and children after the call shows whether the stored item
    // shares anything with it.
    original.setAttribute ("name", "changed");
    original.createNewChildElement ("CLIP");

    ASSERT_EQ (clipboard->getItems().size(), 1);
    EXPECT_EQ (clipboard->getItems()[0]->getStringAttribute ("name"), "first");
    EXPECT_EQ (clipboard->getItems()[0]->getNumChildElements(), 0);

    {
        // The temporary is destroyed at the closing brace, so the later tag check can only read
        // the clipboard's own element.
        auto temporary = std::make_unique<juce::XmlElement> ("TRACKSET");
        clipboard->addItem (*temporary);
    }

    ASSERT_EQ (clipboard->getItems().size(), 2);
    EXPECT_EQ (clipboard->getItems()[1]->getTagName(), "TRACKSET");
}

TEST_F (SelectionClipboard, EveryChangeSendsAnAsynchronousChangeMessage)
{
    ChangeCounter changes (clipboard->changeBroadcaster);

    clipboard->clear();   // already empty
    // Still zero because the message is queued and arrives only once the loop is pumped.
    EXPECT_EQ (changes.count, 0);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (changes.count, 1) << "clear on an empty clipboard still tells the listeners";

    clipboard->addItem (juce::XmlElement ("A"));
    clipboard->addItem (juce::XmlElement ("B"));
    quorvelle_test::pumpMessageLoop (30);
    // The two additions share one message, taking the running count from 1 to 2 rather than 3.
    EXPECT_EQ (changes.count, 2) << "one message for any number of changes";

    clipboard->clear();
    EXPECT_TRUE (clipboard->getItems().isEmpty());
}

TEST_F (SelectionClipboard, CheckSourcesRemovesEntriesWhoseItemIsGone)
{
    struct Case
    {
        const char* what;
        const char* xml;
        juce::StringArray remainingEntries;   // "name" of the entries left, in order
    };

    // Each case keeps at least one entry, because a clip set that loses them all leaves the
    // clipboard and the size check below would stop the test. Removal shifts later entries down:
    // once "a" goes, "b" sits at index 0, and a walk that moved on regardless would skip it.
    const Case cases[] =
    {
        { "first of three refers to a removed item; the other two are both examined",
          R"(<CLIPSET><CLIP name="a" source="1/10"/><CLIP name="b" source="1/11"/><CLIP name="c" source="2/10"/></CLIPSET>)",
          { "b", "c" } },
        { "two neighbouring removed entries",
          R"(<CLIPSET><CLIP name="a" source="1/10"/><CLIP name="b" source="1_10"/><CLIP name="c" source="1/12"/></CLIPSET>)",
          { "c" } },
        { "entries without a source or with text that does not parse",
          R"(<CLIPSET><CLIP name="a"/><CLIP name="b" source="xyz"/><CLIP name="c" source="3/4"/></CLIPSET>)",
          { "c" } },
        { "the tag is compared without regard to case",
          R"(<clipset><CLIP name="a" source="1/10"/><CLIP name="b" source="1/13"/></clipset>)",
          { "b" } },
        { "other items are never examined",
          R"(<TRACKSET><TRACK name="a" source="1/10"/><TRACK name="b"/></TRACKSET>)",
          { "a", "b" } },
    };

    for (auto& c : cases)
    {
        clipboard->clear();
        clipboard->addItem (*parse (c.xml));
        clipboard->checkSourcesStillExist (existsUnlessRemoved);

        ASSERT_EQ (clipboard->getItems().size(), 1) << c.what;

        juce::StringArray names;

        for (auto* entry : clipboard->getItems()[0]->getChildIterator())
            names.add (entry->getStringAttribute ("name"));

        EXPECT_EQ (names, c.remainingEntries) << c.what;
    }
}

TEST_F (SelectionClipboard, EachEntryIsLookedUpOnceInOrder)
{
    clipboard->addItem (*parse (R"(<CLIPSET><CLIP source="1/10"/><CLIP source="1/11"/><CLIP source="1/12"/></CLIPSET>)"));

    juce::StringArray asked;
    // The callback records each ID before answering. The first entry is removed during the walk,
    // yet the other two must still be asked about exactly once and in order.
    clipboard->checkSourcesStillExist ([&] (ProjectItemID id) { asked.add (id.toString()); return id != removedItem; });

    EXPECT_EQ (asked, juce::StringArray ({ "1/10", "1/11", "1/12" }));
}

TEST_F (SelectionClipboard, EmptiedClipSetLeavesTheContentAndIsDeletedAboutASecondLater)
{
    clipboard->addItem (juce::XmlElement ("FIRST"));
    // Both entries refer to the removed item, so the set ends up empty and is itself taken out
    // from between its neighbours.
    clipboard->addItem (*parse (R"(<CLIPSET><CLIP source="1/10"/><CLIP source="1/10"/></CLIPSET>)"));
    clipboard->addItem (juce::XmlElement ("LAST"));
    quorvelle_test::pumpMessageLoop (20);

    ChangeCounter changes (clipboard->changeBroadcaster);
    clipboard->checkSourcesStillExist (existsUnlessRemoved);

    ASSERT_EQ (clipboard->getItems().size(), 2);
    EXPECT_EQ (clipboard->getItems()[0]->getTagName(), "FIRST");
    EXPECT_EQ (clipboard->getItems()[1]->getTagName(), "LAST");

    EXPECT_TRUE (clipboard->isTimerRunning());
    EXPECT_EQ (clipboard->getTimerInterval(), 1000);

    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (changes.count, 1);

    // The limit of 3000 ms leaves ample room for the 1000 ms timer to fire.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clipboard->isTimerRunning(); }, 3000))
        << "the timer deletes the emptied set and stops itself";
}

TEST_F (SelectionClipboard, ADiscardedEntryOrItemLeavesTheContentAndLivesUntilTheTimer)
{
    clipboard->addItem (*parse (R"(<CLIPSET><CLIP name="A"/><CLIP name="B"/></CLIPSET>)"));
    clipboard->addItem (juce::XmlElement ("TRACKS"));
    quorvelle_test::pumpMessageLoop (20);

    // These pointers are taken before anything is discarded, since the indexes change afterwards.
    // They may be read only until the timer deletes the elements.
    auto* set = clipboard->getItems()[0];
    auto* b = set->getChildElement (1);
    auto* tracks = clipboard->getItems()[1];
    ChangeCounter changes (clipboard->changeBroadcaster);

    ASSERT_TRUE (clipboard->discard (*b));
    EXPECT_EQ (set->getNumChildElements(), 1);
    ASSERT_TRUE (clipboard->discard (*tracks));
    ASSERT_EQ (clipboard->getItems().size(), 1);

    // Both are still readable until the timer fires, a second later.
    EXPECT_EQ (b->getStringAttribute ("name"), juce::String ("B"));
    EXPECT_EQ (tracks->getTagName(), juce::String ("TRACKS"));
    EXPECT_TRUE (clipboard->isTimerRunning());
    EXPECT_EQ (clipboard->getTimerInterval(), 1000);

    // An element that is not in the content is left alone.
    juce::XmlElement stranger ("CLIP");
    EXPECT_FALSE (clipboard->discard (stranger));
    // The entry still exists in memory here, but it has already left the content, so a second
    // discard is refused.
    EXPECT_FALSE (clipboard->discard (*b));

    quorvelle_test::pumpMessageLoop (30);
    // The two successful discards are merged into one message.
    EXPECT_EQ (changes.count, 1);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clipboard->isTimerRunning(); }, 3000));
}

TEST_F (SelectionClipboard, CheckWithNothingRemovedChangesNothing)
{
    clipboard->addItem (*parse (R"(<CLIPSET><CLIP source="1/11"/></CLIPSET>)"));
    quorvelle_test::pumpMessageLoop (20);

    ChangeCounter changes (clipboard->changeBroadcaster);
    clipboard->checkSourcesStillExist (existsUnlessRemoved);
    quorvelle_test::pumpMessageLoop (30);

    // Item 1/11 exists, so nothing is removed: no message is sent and no deletion timer is
    // started.
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (clipboard->getItems()[0]->getNumChildElements(), 1);
    EXPECT_FALSE (clipboard->isTimerRunning());
}

TEST_F (SelectionClipboard, FirstUseFromManyThreadsCreatesOneInstance)
{
    // From here the fixture's clipboard pointer refers to a deleted object, so this test goes
    // through the static functions only.
    Clipboard::deleteInstance();
    EXPECT_EQ (Clipboard::getInstanceWithoutCreating(), nullptr);

    constexpr int numThreads = 8;
    std::vector<Clipboard*> seen ((size_t) numThreads, nullptr);
    // Holds the threads in a loop until all have been created, so that their first calls to
    // getInstance overlap as much as possible.
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed.
    // The index is captured by value because the loop variable keeps changing.
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i] { while (! go) std::this_thread::yield(); seen[(size_t) i] = Clipboard::getInstance(); });

    go = true;

    for (auto& t : threads)
        t.join();

    // Read only after every join, when all writes are complete. Eight equal pointers collapse to a
    // set of size one, and a second instance would make it two.
    const std::set<Clipboard*> distinct (seen.begin(), seen.end());
    EXPECT_EQ (distinct.size(), 1u);
    EXPECT_NE (*distinct.begin(), nullptr);
    EXPECT_EQ (Clipboard::getInstanceWithoutCreating(), *distinct.begin());

    Clipboard::deleteInstance();
    EXPECT_NE (Clipboard::getInstance(), nullptr) << "a deleted clipboard is made again on the next use";
}
