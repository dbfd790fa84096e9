/*
 * Checks what SelectionManager does to its list, its objects and its change count, how it hands
 * commands to the SelectableClass of the first selected object, and how managers let go of objects
 * that die. The fixture registers recording classes for the item types, so a test can run a
 * command and then read what the class was told. Changes show in two ways: getChangeCount() rises
 * at once, while a ChangeCounter hears one merged message after the loop is pumped. The
 * registrations and the log are fixture members and so outlive the managers and items in a test
 * body.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_ChangeCounter.h>

#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace quorvelle_engine;

namespace
{

/** A selectable that logs its selection notices as "<name>+" and "<name>-". */
struct ManagedItem  : public Selectable
{
    // The extras are optional: without a log the notices are not written down, and group matters
    // only to items judged by GroupClass.
    ManagedItem (juce::String n, juce::StringArray* l = nullptr, int g = 0)
        : name (std::move (n)), log (l), group (g) {}

    // Sends the notice while name and log still exist, so whoever hears it can still use the whole
    // item.
    ~ManagedItem() override { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override   { return name; }

    void selectionStateChanged (bool isNowSelected) override
    {
        isSelectedNow = isNowSelected;

        if (log != nullptr)
            log->add (name + (isNowSelected ? "+" : "-"));
    }

    juce::String name;
    juce::StringArray* log;
    int group;
    bool isSelectedNow = false;
};

// These types add nothing but their identity, by which findClassFor picks a class. UnclassedItem
// is never registered, to have an item for which no class is found.
struct ManagedTrackItem  : public ManagedItem { using ManagedItem::ManagedItem; };
struct ManagedClipItem  : public ManagedItem { using ManagedItem::ManagedItem; };
struct ManagedGroupItem  : public ManagedItem { using ManagedItem::ManagedItem; };
struct UnclassedItem  : public ManagedItem { using ManagedItem::ManagedItem; };

/** Records the class operations the managers hand over. */
struct RecordingClass  : public SelectableClass
{
    // Keeps what the manager passed in, then adds one element per tag. With no tags the list stays
    // empty, which copySelected() reports as false.
    void addClipboardEntriesFor (CopyParams& p) override
    {
        copiedItems = p.items;
        copiedEdit = p.edit;
        copiedViewState = p.editViewState;

        for (auto& tag : tagsToCopy)
            p.list.add (new juce::XmlElement (tag));
    }

    void deleteSelected (const SelectableList& items, bool partOfCut) override
    {
        calls.add ("delete " + juce::String (items.size()) + (partOfCut ? " cut" : ""));

        // Lets a test run code in the middle of a delete command, while the manager holds its
        // lock.
        if (onDelete)
            onDelete (items);
    }

    bool pasteClipboard (const SelectableList& items, EditViewState* viewState) override
    {
        calls.add ("paste " + juce::String (items.size()));
        pastedViewState = viewState;
        return pasteAnswer;
    }

    void selectOtherObjects (const SelectOtherParams& p) override
    {
        // Gives, for example, "selectOther 2 3 keep" for two items, direction 3 and
        // keepOldSelection set.
        calls.add ("selectOther " + juce::String (p.items.size()) + " " + juce::String (p.direction)
                     + (p.keepOldSelection ? " keep" : ""));
        otherParamsManager = p.selectionManager;
        otherViewState = p.editViewState;
    }

    void keepSelectedObjectOnScreen (const SelectableList& items) override
    {
        calls.add ("onScreen " + juce::String (items.size()));
    }

    juce::StringArray tagsToCopy, calls;
    SelectableList copiedItems;
    Edit* copiedEdit = nullptr;
    EditViewState* copiedViewState = nullptr;
    EditViewState* pastedViewState = nullptr;
    EditViewState* otherViewState = nullptr;
    SelectionManager* otherParamsManager = nullptr;
    bool pasteAnswer = true;
    std::function<void (const SelectableList&)> onDelete;
};

/** Objects of the same group only may be selected together. */
struct GroupClass  : public RecordingClass
{
    bool canObjectsBeSelectedTogether (Selectable* selected, Selectable* joining) override
    {
        // static_cast checks nothing at run time, so both arguments have to be ManagedItems, as
        // the items in these tests are. The class must not be registered for other selectables.
        return static_cast<ManagedItem*> (selected)->group == static_cast<ManagedItem*> (joining)->group;
    }
};

using quorvelle_test::ChangeCounter;

// Stand-ins for the view state and edit: the managers only pass the pointers on.
EditViewState* fakeViewState() { static char c; return reinterpret_cast<EditViewState*> (&c); }
// Each function has a static char of its own, so the two addresses are not null, differ from each
// other and stay the same between calls. They are good for comparing only; nothing may be read
// through them.
Edit* fakeEdit()               { static char c; return reinterpret_cast<Edit*> (&c); }

class SelectionManagers  : public quorvelle_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SelectableUpdateTimer::createInstance();
        // The clipboard is a singleton shared by the tests, so entries from an earlier one would
        // spoil the counts.
        Clipboard::getInstance()->clear();
    }

    RecordingClass& trackClass()   { return trackRegistration.classObject; }
    RecordingClass& clipClass()    { return clipRegistration.classObject; }

    // Registered when the fixture is built, before SetUp, and taken out when it is destroyed,
    // after the managers and items local to the test body.
    SelectableClass::ClassInstance<RecordingClass, ManagedTrackItem> trackRegistration;
    SelectableClass::ClassInstance<RecordingClass, ManagedClipItem> clipRegistration;
    SelectableClass::ClassInstance<GroupClass, ManagedGroupItem> groupRegistration;

    juce::StringArray log;
};

} // namespace

//==============================================================================
TEST_F (SelectionManagers, SelectReplacesOrAddsAndTellsTheObjects)
{
    SelectionManager manager;
    ChangeCounter changes (manager);
    ManagedTrackItem a ("a", &log), b ("b", &log), c ("c", &log);

    manager.select (&a, false);
    manager.select (&b, true);
    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &a, &b }));
    EXPECT_EQ (manager.getChangeCount(), 2);

    manager.select (&c, false);
    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &c }));
    EXPECT_EQ (log, juce::StringArray ({ "a+", "b+", "a-", "b-", "c+" }));
    EXPECT_EQ (manager.getChangeCount(), 4) << "one for the deselect-all, one for the new object";

    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (changes.count, 1) << "change messages are coalesced";
}

TEST_F (SelectionManagers, SelectingASelectedObjectAgain)
{
    SelectionManager manager;
    ManagedTrackItem a ("a", &log), b ("b", &log), c ("c", &log);

    for (auto* s : { &a, &b, &c })
        manager.select (s, true);

    log.clear();
    const auto before = manager.getChangeCount();

    manager.select (&b, true);
    EXPECT_EQ (manager.getChangeCount(), before) << "with addToSelection nothing changes";

    // b is already selected, so it stays where it is and hears nothing while c and a are taken out
    // one at a time. A new object goes another way: one deselect-all with a single change, then
    // the object is added.
    manager.select (&b, false);
    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &b }));
    EXPECT_EQ (log, juce::StringArray ({ "c-", "a-" })) << "the others go from the last to the first";
    EXPECT_EQ (manager.getChangeCount(), before + 2) << "one change per object removed";
}

TEST_F (SelectionManagers, AddingAnObjectTheSelectionsClassRefusesReplacesTheSelection)
{
    struct Case { const char* what; std::function<void (SelectionManager&)> run; juce::StringArray expected; };

    ManagedTrackItem track1 ("track1"), track2 ("track2");
    ManagedClipItem clip ("clip");
    // g1 and g1b share group 1 and g2 is in group 2, so GroupClass lets the first two join and
    // refuses the third.
    ManagedGroupItem g1 ("g1", nullptr, 1), g1b ("g1b", nullptr, 1), g2 ("g2", nullptr, 2);
    // Having no class, loose can refuse nobody, but a classed selection can refuse loose. So the
    // order counts: loose then track1 selects both, track1 then loose leaves only loose.
    UnclassedItem loose ("loose");

    const Case cases[] =
    {
        { "same class joins",
          [&] (SelectionManager& m) { m.select (&track1, true); m.select (&track2, true); },
          { "track1", "track2" } },
        { "another class replaces",
          [&] (SelectionManager& m) { m.select (&track1, true); m.select (&clip, true); },
          { "clip" } },
        { "objects that agree join",
          [&] (SelectionManager& m) { m.select (&g1, true); m.select (&g1b, true); },
          { "g1", "g1b" } },
        { "objects that disagree replace",
          [&] (SelectionManager& m) { m.select (&g1, true); m.select (&g2, true); },
          { "g2" } },
        { "selected objects without a class impose nothing",
          [&] (SelectionManager& m) { m.select (&loose, true); m.select (&track1, true); },
          { "loose", "track1" } },
        { "an object without a class is refused by a classed selection",
          [&] (SelectionManager& m) { m.select (&track1, true); m.select (&loose, true); },
          { "loose" } },
    };

    for (auto& c : cases)
    {
        // A new manager for each case starts with nothing selected, while the items are used again
        // from case to case.
        SelectionManager manager;
        c.run (manager);

        juce::StringArray names;

        for (auto* s : manager.getSelectedObjects())
            names.add (s->getSelectableDescription());

        EXPECT_EQ (names, c.expected) << c.what;
    }
}

TEST_F (SelectionManagers, NullAndDeadObjectsChangeNothingVisible)
{
    SelectionManager manager;
    ManagedTrackItem a ("a", &log);
    manager.select (&a, false);
    const auto before = manager.getChangeCount();

    // Although addToSelection is false, a null does not clear what is selected.
    manager.select (nullptr, false);

    auto* dead = new ManagedTrackItem ("dead", &log);
    delete dead;

    // Selecting a dangling pointer is what this checks: select compares its address only.
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wuse-after-free"
    manager.select (dead, false);
   #pragma GCC diagnostic pop

    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &a }));
    EXPECT_EQ (manager.getChangeCount(), before);
    EXPECT_EQ (log, juce::StringArray ({ "a+" }));
}

TEST_F (SelectionManagers, DeselectAndDeselectAll)
{
    SelectionManager manager;
    ManagedTrackItem a ("a", &log), b ("b", &log), c ("c", &log), other ("other", &log);

    manager.deselectAll();
    manager.deselect (&other);
    EXPECT_EQ (manager.getChangeCount(), 0) << "nothing to remove, no change message";

    for (auto* s : { &a, &b, &c })
        manager.select (s, true);

    manager.deselect (&b);
    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &a, &c }));
    // Three objects selected and one removed make 4.
    EXPECT_EQ (manager.getChangeCount(), 4);

    // Leaves only the notices of deselectAll in the log. It tells the objects from first to last,
    // the opposite of what happens when a selected object is selected again.
    log.clear();
    manager.deselectAll();
    EXPECT_EQ (log, juce::StringArray ({ "a-", "c-" })) << "in selection order";
    EXPECT_EQ (manager.getChangeCount(), 5) << "one change message for all";
    EXPECT_EQ (manager.getNumObjectsSelected(), 0);
}

TEST_F (SelectionManagers, DeletedObjectLeavesEveryManager)
{
    SelectionManager first, second;
    ChangeCounter firstChanges (first), secondChanges (second);
    ManagedTrackItem kept ("kept");
    auto* doomed = new ManagedTrackItem ("doomed");

    first.select (&kept, true);
    first.select (doomed, true);
    second.select (doomed, false);
    // Delivers the messages caused by the selections above, so that the counts reset next belong
    // to the deletion alone.
    quorvelle_test::pumpMessageLoop (30);
    firstChanges.count = secondChanges.count = 0;

    const auto firstBefore = first.getChangeCount(), secondBefore = second.getChangeCount();
    // Both managers drop the object before delete returns; only the change messages wait for the
    // message loop.
    delete doomed;

    EXPECT_EQ (first.getSelectedObjects(), (SelectableList { &kept }));
    EXPECT_EQ (second.getNumObjectsSelected(), 0);
    EXPECT_EQ (first.getChangeCount(), firstBefore + 1);
    EXPECT_EQ (second.getChangeCount(), secondBefore + 1);

    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (firstChanges.count, 1);
    EXPECT_EQ (secondChanges.count, 1);
}

TEST_F (SelectionManagers, WhetherAnyObjectIsSelectedFollowsEveryChangeOfEverySelection)
{
    // A dying object that is told nothing is selected leaves no selection: a count that
    // drifted to nothing while an object is selected would leave it there, dangling.
    ASSERT_FALSE (SelectionManager::anyObjectSelected()) << "an earlier test left something selected";

    SelectionManager first;
    // This manager and the two doomed items are held by pointer so that a step can destroy them
    // midway.
    auto second = std::make_unique<SelectionManager>();
    ManagedTrackItem a ("a"), b ("b");
    auto doomed = std::make_unique<ManagedTrackItem> ("doomed");
    auto doomedToo = std::make_unique<ManagedTrackItem> ("doomedToo");

    struct Step { const char* what; std::function<void()> run; bool anySelected; };

    // The steps build on each other: each starts from the selection the one before it left, so
    // they cannot be reordered or run alone. Selecting a again, for example, must not count it
    // twice, or "deselect it" would later still report a selection.
    const Step steps[] = {
        { "select one",                 [&] { first.select (&a, false); },                               true },
        { "select it again",            [&] { first.select (&a, true); },                                true },
        { "add a second",               [&] { first.select (&b, true); },                                true },
        { "replace both by one",        [&] { first.select (&b, false); },                               true },
        { "deselect it",                [&] { first.deselect (&b); },                                    false },
        { "deselect it again",          [&] { first.deselect (&b); },                                    false },
        { "select in both managers",    [&] { first.select (&a, false); second->select (&b, false); },  true },
        { "deselect all in one",        [&] { first.deselectAll(); },                                    true },
        { "deselect all in the other",  [&] { second->deselectAll(); },                                  false },
        { "the only selected one dies", [&] { first.select (doomed.get(), false); doomed.reset(); },     false },
        { "a dead one is refused",      [&] { auto gone = std::make_unique<ManagedTrackItem> ("gone");
                                              auto* dangling = gone.get();
                                              gone.reset();
                                              first.select (dangling, false); },                         false },
        { "one of two selected dies",   [&] { first.select (&a, false);
                                              // Joins a in the selection, so when it dies one
                                              // object is still selected and the answer has to
                                              // stay true.
                                              first.select (doomedToo.get(), true);
                                              doomedToo.reset(); },                                      true },
        { "a selection is refreshed",   [&] { SelectionManager::refreshSelectionsContaining (&a); },    true },
        { "a manager goes holding one", [&] { first.deselectAll(); second->select (&b, false); second.reset(); }, false },
    };

    for (auto& step : steps)
    {
        step.run();
        EXPECT_EQ (SelectionManager::anyObjectSelected(), step.anySelected) << step.what;
    }
}

TEST_F (SelectionManagers, DeletionOnAnotherThreadLeavesEveryManagerAndListenersHearOnTheMessageThread)
{
    SelectionManager first, second;
    ChangeCounter firstChanges (first), secondChanges (second);
    auto* doomed = new ManagedTrackItem ("doomed");

    first.select (doomed, false);
    second.select (doomed, false);
    quorvelle_test::pumpMessageLoop (30);
    firstChanges.count = secondChanges.count = 0;

    std::thread deleter ([doomed] { delete doomed; });
    // The message loop has not run since the delete, so the checks below show that the managers
    // dropped the object on the deleting thread and did not wait for the message thread.
    deleter.join();

    EXPECT_EQ (first.getNumObjectsSelected(), 0);
    EXPECT_EQ (second.getNumObjectsSelected(), 0);
    EXPECT_EQ (firstChanges.count, 0) << "the change message is asynchronous";

    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (firstChanges.count, 1);
    EXPECT_EQ (secondChanges.count, 1);
}

TEST_F (SelectionManagers, DeletionsOnTwoThreadsWhileOneHoldsAManagerLockDoNotDeadlock)
{
    // The message thread deletes an object from inside a selection command, holding
    // manager A's lock, while another thread deletes an object and, walking the list of
    // managers, waits for A's lock.
    SelectionManager managerA, managerB;
    ManagedTrackItem inA ("inA");
    auto* heldByB = new ManagedTrackItem ("heldByB");
    // Selected in no manager, yet its deletion has to go through all of them, because something is
    // selected at that moment.
    auto* loner = new ManagedTrackItem ("loner");

    managerA.select (&inA, false);
    managerB.select (heldByB, false);

    std::atomic<bool> finished { false };
    // A deadlock would hang the whole run, so this thread aborts the process after about 10
    // seconds, 1000 waits of 10 ms each. Setting finished ends it early.
    std::thread watchdog ([&finished]
    {
        for (int i = 0; i < 1000 && ! finished; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! finished)
        {
            std::fprintf (stderr, "deadlock between deletion notices\n");
            std::abort();
        }
    });

    // Declared out here because it can be joined only after deleteSelected() has returned and
    // released A's lock. A join inside the callback would wait for a thread that is itself waiting
    // for that lock.
    std::thread otherThread;

    trackClass().onDelete = [&] (const SelectableList&)
    {
        otherThread = std::thread ([loner] { delete loner; });
        std::this_thread::sleep_for (std::chrono::milliseconds (100));   // let it block on A's lock
        // At this point this thread holds A's lock and the other one waits for it. If the waiting
        // thread held anything that this deletion needs to reach manager B, neither could go on.
        delete heldByB;
    };

    managerA.deleteSelected();
    otherThread.join();
    // Set only after the join, so the watchdog covers a hang in either thread.
    finished = true;
    watchdog.join();

    // The manager leaves the deleting to the class, and this callback deletes heldByB but not inA,
    // which therefore stays selected.
    EXPECT_EQ (managerA.getSelectedObjects(), (SelectableList { &inA }));
    EXPECT_EQ (managerB.getNumObjectsSelected(), 0);
}

TEST_F (SelectionManagers, DestroyedManagerStopsListeningAndLeavesTheList)
{
    ManagedTrackItem a ("a", &log);
    auto* manager = new SelectionManager();
    manager->select (&a, false);
    EXPECT_TRUE (SelectionManager::getAllSelectionManagers().contains (manager));

    // Removes the "a+" entry, so anything in the log afterwards comes from the manager's
    // destruction.
    log.clear();
    delete manager;

    EXPECT_FALSE (SelectionManager::getAllSelectionManagers().contains (manager));
    EXPECT_TRUE (log.isEmpty()) << "objects are not told when the manager goes";

    a.changed();                      // must not reach the dead manager
    quorvelle_test::pumpMessageLoop (30);
}

//==============================================================================
TEST_F (SelectionManagers, CopySelectedFillsTheClipboardThroughTheClass)
{
    SelectionManager manager;
    manager.editViewState = fakeViewState();
    manager.edit = fakeEdit();
    ManagedTrackItem a ("a"), b ("b");
    manager.select (&a, true);
    manager.select (&b, true);

    auto* clipboard = Clipboard::getInstance();
    // An entry from before the copy: the count of 2 below shows that copying replaces the contents
    // and does not add to them.
    clipboard->addItem (juce::XmlElement ("OLD"));
    trackClass().tagsToCopy = { "FIRST", "SECOND" };

    EXPECT_TRUE (manager.copySelected());

    ASSERT_EQ (clipboard->getItems().size(), 2);
    EXPECT_EQ (clipboard->getItems()[0]->getTagName(), "FIRST");
    EXPECT_EQ (clipboard->getItems()[1]->getTagName(), "SECOND");
    EXPECT_EQ (trackClass().copiedItems, (SelectableList { &a, &b }));
    EXPECT_EQ (trackClass().copiedViewState, fakeViewState());
    EXPECT_EQ (trackClass().copiedEdit, fakeEdit());
}

TEST_F (SelectionManagers, CopySelectedAnswersFalseWhenNothingWasCopied)
{
    auto* clipboard = Clipboard::getInstance();
    ManagedTrackItem track ("track");
    UnclassedItem loose ("loose");

    {
        // The class adds nothing: false, and the clipboard is still cleared.
        SelectionManager manager;
        manager.edit = fakeEdit();   // without a view state neither is passed on
        manager.select (&track, false);
        clipboard->addItem (juce::XmlElement ("OLD"));

        EXPECT_FALSE (manager.copySelected());
        EXPECT_TRUE (clipboard->getItems().isEmpty());
        EXPECT_EQ (trackClass().copiedEdit, nullptr);
        EXPECT_EQ (trackClass().copiedViewState, nullptr);
    }

    {
        // No selection, or no class for the first object: the clipboard is not touched.
        SelectionManager manager;
        clipboard->addItem (juce::XmlElement ("KEPT"));
        EXPECT_FALSE (manager.copySelected());

        manager.select (&loose, false);
        EXPECT_FALSE (manager.copySelected());
        EXPECT_EQ (clipboard->getItems().size(), 1);
    }
}

TEST_F (SelectionManagers, SelectionCommandsGoToTheClassOfTheFirstObject)
{
    SelectionManager manager;
    manager.editViewState = fakeViewState();
    ManagedTrackItem a ("a"), b ("b");
    manager.select (&a, true);
    manager.select (&b, true);

    // RecordingClass only writes the calls down, so both items stay selected through all the
    // commands and each entry says 2. A plain delete passes false for partOfCut, so its entry has
    // no " cut" at the end.
    manager.deleteSelected();
    EXPECT_TRUE (manager.pasteSelected());
    // The second paste reaches the class just as the first did; only the answer passed back to the
    // caller differs.
    trackClass().pasteAnswer = false;
    EXPECT_FALSE (manager.pasteSelected());
    manager.selectRelatedObjects (3, true);
    manager.scrollToShowSelection();

    EXPECT_EQ (trackClass().calls, juce::StringArray ({ "delete 2", "paste 2", "paste 2", "selectOther 2 3 keep", "onScreen 2" }));
    EXPECT_EQ (trackClass().pastedViewState, fakeViewState());
    EXPECT_EQ (trackClass().otherViewState, fakeViewState());
    EXPECT_EQ (trackClass().otherParamsManager, &manager);
}

TEST_F (SelectionManagers, SelectionCommandsDoNothingWithoutAClass)
{
    UnclassedItem loose ("loose");
    ManagedTrackItem track ("track");

    // The first round has nothing selected, the second has an object without a class. Either way
    // there is no class to hand a command to.
    for (bool withUnclassedFirst : { false, true })
    {
        SelectionManager manager;

        if (withUnclassedFirst)
            manager.select (&loose, false);

        manager.deleteSelected();
        EXPECT_FALSE (manager.pasteSelected());
        manager.selectRelatedObjects (0, false);
        manager.scrollToShowSelection();
    }

    EXPECT_TRUE (trackClass().calls.isEmpty());
    EXPECT_TRUE (clipClass().calls.isEmpty());
}

//==============================================================================
TEST_F (SelectionManagers, RefreshSelectionsContainingReselectsOnlyTheManagersThatHoldTheObject)
{
    SelectionManager holdsTwo, holdsOther, holdsOne;
    ManagedTrackItem a ("a", &log), b ("b", &log), c ("c", &log);

    holdsTwo.select (&a, true);
    holdsTwo.select (&b, true);
    holdsOther.select (&c, false);
    holdsOne.select (&b, false);
    log.clear();

    const int before[] = { holdsTwo.getChangeCount(), holdsOther.getChangeCount(), holdsOne.getChangeCount() };

    SelectionManager::refreshSelectionsContaining (&b);
    SelectionManager::refreshSelectionsContaining (nullptr);

    EXPECT_EQ (holdsTwo.getSelectedObjects(), (SelectableList { &a, &b }));
    EXPECT_EQ (holdsOne.getSelectedObjects(), (SelectableList { &b }));
    // One change for deselecting everything and one for each object selected again: 1 + 2 for
    // holdsTwo and 1 + 1 for holdsOne. holdsOther does not hold b and sees no change, and the call
    // with nullptr adds nothing to any of them.
    EXPECT_EQ (holdsTwo.getChangeCount(), before[0] + 3);
    EXPECT_EQ (holdsOther.getChangeCount(), before[1]);
    EXPECT_EQ (holdsOne.getChangeCount(), before[2] + 2);
    // The managers are refreshed one after the other: the first four entries come from holdsTwo,
    // which selects again in the old order, and the last two from holdsOne.
    EXPECT_EQ (log, juce::StringArray ({ "a-", "b-", "a+", "b+", "b-", "b+" }));
}

TEST_F (SelectionManagers, RefreshAllPropertyPanelsTellsEveryManager)
{
    SelectionManager first, second;
    ChangeCounter firstChanges (first), secondChanges (second);
    ManagedTrackItem a ("a");
    first.select (&a, false);
    quorvelle_test::pumpMessageLoop (30);
    firstChanges.count = secondChanges.count = 0;

    SelectionManager::refreshAllPropertyPanels();

    // first already had one change from selecting a and second had none, so one more for the
    // refresh gives 2 and 1.
    EXPECT_EQ (first.getChangeCount(), 2);
    EXPECT_EQ (second.getChangeCount(), 1);
    EXPECT_EQ (first.getSelectedObjects(), (SelectableList { &a })) << "the selection itself is untouched";

    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (firstChanges.count, 1);
    EXPECT_EQ (secondChanges.count, 1);
}

TEST_F (SelectionManagers, SnapshotRestoresAChangedSelectionInItsOldOrder)
{
    SelectionManager manager;
    ManagedTrackItem a ("a"), b ("b"), c ("c");
    // b goes first, against the order of declaration, so that a restore in any other order would
    // show.
    manager.select (&b, true);
    manager.select (&a, true);

    {
        // Remembers the selection here and puts it back in its destructor, so the block sets how
        // long the change below lasts.
        SelectionManager::SelectionSnapshot snapshot (&manager);
        manager.select (&c, false);
    }

    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &b, &a }));

    const auto before = manager.getChangeCount();

    {
        SelectionManager::SelectionSnapshot snapshot (&manager);
        manager.getSelectedObjects();   // looks, changes nothing
    }

    EXPECT_EQ (manager.getChangeCount(), before) << "an unchanged selection sends nothing";

    {
        // A null manager is allowed: there is nothing to remember and nothing to restore.
        SelectionManager::SelectionSnapshot nothing (nullptr);
    }
}

TEST_F (SelectionManagers, SnapshotDropsObjectsThatDiedMeanwhile)
{
    SelectionManager manager;
    ManagedTrackItem a ("a");
    auto* doomed = new ManagedTrackItem ("doomed");
    manager.select (&a, true);
    manager.select (doomed, true);

    {
        SelectionManager::SelectionSnapshot snapshot (&manager);
        manager.deselectAll();
        // The item has left the manager by now, so its death is no change of selection there. Only
        // the snapshot still has to notice it and leave the item out when restoring.
        delete doomed;
    }

    EXPECT_EQ (manager.getSelectedObjects(), (SelectableList { &a }));
}

TEST_F (SelectionManagers, FindSelectionManagerLooksAtAncestorsOnly)
{
    struct Holder  : public juce::Component, public SelectionManager::ComponentWithSelectionManager
    {
        explicit Holder (SelectionManager* m) : manager (m) {}
        SelectionManager* getSelectionManager() override   { return manager; }
        SelectionManager* manager;
    };

    SelectionManager outerManager, innerManager;
    Holder outer (&outerManager), middle (&innerManager);
    juce::Component plain, leaf;

    // Builds the chain outer, middle, plain, leaf. The last two offer no manager, so a search from
    // either goes up until it meets middle, the nearest ancestor that does.
    outer.addChildComponent (middle);
    middle.addChildComponent (plain);
    plain.addChildComponent (leaf);

    EXPECT_EQ (SelectionManager::findSelectionManager (&leaf), &innerManager);
    EXPECT_EQ (SelectionManager::findSelectionManager (&plain), &innerManager);
    EXPECT_EQ (SelectionManager::findSelectionManager (&middle), &outerManager) << "not its own manager";
    // outer has no parent, so its own manager is the only one around and does not count.
    EXPECT_EQ (SelectionManager::findSelectionManager (&outer), nullptr);
    EXPECT_EQ (SelectionManager::findSelectionManager (nullptr), nullptr);
}

TEST_F (SelectionManagers, ClipsFromSelectionKeepSelectionOrder)
{
    SelectionManager manager;
    ManagedClipItem c1 ("c1"), c2 ("c2");
    // Selected against the order of declaration, so the result shows which of the two orders is
    // kept.
    manager.select (&c2, true);
    manager.select (&c1, true);

    EXPECT_EQ (getClipsFromSelection<ManagedClipItem> (manager), (juce::Array<ManagedClipItem*> { &c2, &c1 }));
    // Only objects of the requested type are returned, and none of the selected clips is a
    // ManagedTrackItem.
    EXPECT_TRUE (getClipsFromSelection<ManagedTrackItem> (manager).isEmpty());
}
