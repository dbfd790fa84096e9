/*
 * Keeps an ordered selection per manager and hands copy, delete, paste and similar actions to the
 * class found for the first selected object. Objects join through select(), which tests that they
 * are alive, asks the classes of those already selected, and then listens for their deletion. All
 * managers share a list of themselves behind a read-write lock and a running total of selected
 * objects. The destructor and refreshSelectionsContaining() take the list lock before a manager's
 * own lock, which has to be re-entrant because methods call each other while holding it.
 */
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

namespace quorvelle_engine
{

//==============================================================================
// Neither is ever freed: selectables destroyed during static destruction still walk
// the list in their deletion notices.
juce::ReadWriteLock& SelectionManager::getManagerListLock()
{
    static auto* managerListLock = new juce::ReadWriteLock();
    return *managerListLock;
}

// The array has no lock of its own: hold getManagerListLock() for reading while walking it and for
// writing while adding or removing.
juce::Array<SelectionManager*>& SelectionManager::getManagerList()
{
    static auto* managers = new juce::Array<SelectionManager*>();
    return *managers;
}

juce::Array<SelectionManager*> SelectionManager::getAllSelectionManagers()
{
    const juce::ScopedReadLock sl (getManagerListLock());
    return getManagerList();
}

namespace
{
    // The number of objects in all selections together. An atomic of its own, so that a
    // dying object can tell that no selection holds it without taking any lock.
    std::atomic<int> numSelectedEverywhere { 0 };
}

bool SelectionManager::anyObjectSelected() noexcept
{
    return numSelectedEverywhere.load() > 0;
}

// Adds just the difference since this manager was last counted: going from 3 selected objects to 5
// adds 2, and clearing them then adds -5. It must run under the manager's lock after a change to
// the selection, or anyObjectSelected() would answer from a stale total.
void SelectionManager::countSelection()
{
    const int size = selected.size();
    numSelectedEverywhere += size - numCounted;
    numCounted = size;
}

// Takes no list lock itself, so the caller must hold it for the whole loop.
void SelectionManager::deselectEverywhereWhileListed (Selectable* s)
{
    for (auto* manager : getManagerList())
        manager->deselect (s);
}

//==============================================================================
SelectionManager::SelectionManager()
{
    const juce::ScopedWriteLock sl (getManagerListLock());
    getManagerList().add (this);
}

SelectionManager::~SelectionManager()
{
    CRASH_TRACER;

    // Taken first: it waits for deletion notices in progress on other threads, and
    // none can reach this manager once it is held.
    const juce::ScopedWriteLock managerListLock (getManagerListLock());

    {
        const juce::ScopedLock sl (lock);

        // Unlike deselectAll(), this sends no selectionStateChanged(); it unhooks the listener so
        // that live objects do not call a destroyed manager.
        for (auto* s : selected)
            if (Selectable::isAlive (s))
                s->removeSelectableListener (this);

        selected.clear();
        countSelection();
    }

    getManagerList().removeAllInstancesOf (this);
}

//==============================================================================
void SelectionManager::selectionChanged()
{
    // Raised before the message is posted, so a listener that reads the count sees the new value.
    // Messages are asynchronous and several may merge into one, while the count rises with each
    // call.
    ++changeCount;
    sendChangeMessage();
}

SelectableClass* SelectionManager::findClassOfFirstSelected() const
{
    const juce::ScopedLock sl (lock);

    if (selected.isEmpty() || selected.getFirst() == nullptr)
        return nullptr;

    return SelectableClass::findClassFor (selected.getFirst());
}

void SelectionManager::select (Selectable* object, bool addToSelection)
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (object == nullptr)
        return;

    if (! Selectable::isAlive (object))
    {
        selected.removeAllInstancesOf (object);
        countSelection();
        return;
    }

    if (selected.contains (object))
    {
        // Runs backwards and checks the index again on each pass, because deselect() calls
        // selectionStateChanged(), which may re-enter and shorten the list. The object itself
        // stays selected and gets no second callback.
        if (! addToSelection)
            for (int i = selected.size(); --i >= 0;)
                if (i < selected.size() && selected.getUnchecked (i) != object)
                    deselect (selected.getUnchecked (i));

        return;
    }

    if (addToSelection)
    {
        auto* newClass = SelectableClass::findClassFor (object);

        // Each object already selected is asked through its own class; one without a class raises
        // no objection. A single refusal clears everything: with A and B selected and B refusing
        // C, A goes too and C ends up alone.
        for (int i = 0; i < selected.size(); ++i)
        {
            auto* existing = selected.getUnchecked (i);

            if (existing == nullptr)
                continue;

            auto* existingClass = SelectableClass::findClassFor (existing);

            if (existingClass == nullptr)
                continue;

            if (! existingClass->canClassesBeSelectedTogether (newClass)
                 || ! existingClass->canObjectsBeSelectedTogether (existing, object))
            {
                deselectAll();
                break;
            }
        }
    }
    else
    {
        deselectAll();
    }

    selected.add (object);
    countSelection();

    // Asked again now that the object counts as selected: one whose deletion notice
    // began meanwhile may have found no selection to leave, and must not stay in this.
    if (! Selectable::isAlive (object))
    {
        selected.removeAllInstancesOf (object);
        countSelection();
        return;
    }

    object->selectionStateChanged (true);
    selectionChanged();
    object->addSelectableListener (this);
}

void SelectionManager::deselect (Selectable* object)
{
    const juce::ScopedLock sl (lock);

    const auto index = selected.indexOf (object);

    if (index < 0)
        return;

    object->removeSelectableListener (this);
    // The object leaves the list before its callback, so code run from selectionStateChanged
    // (false) already finds it deselected.
    selected.remove (index);
    countSelection();
    object->selectionStateChanged (false);
    selectionChanged();
}

void SelectionManager::deselectAll()
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (selected.isEmpty())
        return;

    // The loop walks a copy, since a callback may change the selection. Objects are still listed
    // during these callbacks, unlike in deselect(), and isAlive() is asked for each because an
    // earlier callback may have deleted it.
    const auto old = selected;

    for (auto* s : old)
        if (Selectable::isAlive (s))
            s->selectionStateChanged (false);

    // Walks the current list instead of the copy, so that objects added by a callback also lose
    // this listener before the list is cleared.
    for (auto* s : selected)
        if (Selectable::isAlive (s))
            s->removeSelectableListener (this);

    selected.clear();
    countSelection();
    selectionChanged();
}

void SelectionManager::selectableObjectChanged (Selectable*) {}

void SelectionManager::selectableObjectDeleted (Selectable* object)
{
    const juce::ScopedLock sl (lock);

    // The object is being destroyed, so it gets no callback and just the list and the counts are
    // updated. If it was deselected earlier, the index is -1 and nothing happens.
    const auto index = selected.indexOf (object);

    if (index >= 0)
    {
        selected.remove (index);
        countSelection();
        selectionChanged();
    }
}

void SelectionManager::refreshSelectionsContaining (Selectable* object)
{
    CRASH_TRACER;

    if (object == nullptr)
        return;

    const juce::ScopedReadLock managerListLock (getManagerListLock());

    for (auto* manager : getManagerList())
    {
        const juce::ScopedLock sl (manager->lock);

        if (! manager->selected.contains (object))
            continue;

        // deselectAll() empties the list, so the copy keeps what to put back and in which order.
        // Going through select() repeats the liveness and compatibility checks, so the result can
        // differ from the copy.
        const auto copy = manager->selected;
        manager->deselectAll();

        for (auto* s : copy)
            manager->select (s, true);
    }
}

void SelectionManager::refreshAllPropertyPanels()
{
    CRASH_TRACER;

    const juce::ScopedReadLock managerListLock (getManagerListLock());

    // sendChangeMessage only posts when the manager has change listeners.
    for (auto* manager : getManagerList())
        manager->selectionChanged();
}

void SelectionManager::refreshPropertyPanelsOf (const Edit& edit)
{
    CRASH_TRACER;

    const juce::ScopedReadLock managerListLock (getManagerListLock());

    for (auto* manager : getManagerList())
        if (manager->editViewState != nullptr && &manager->editViewState->edit == &edit)
            manager->selectionChanged();
}

//==============================================================================
bool SelectionManager::copySelected()
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    auto* selectableClass = findClassOfFirstSelected();

    if (selectableClass == nullptr)
        return false;

    auto* clipboard = Clipboard::getInstance();
    // Cleared once a class has been found, so copying with nothing selected leaves the clipboard
    // as it was.
    clipboard->clear();

    SelectableClass::CopyParams params;
    params.items = selected;
    params.edit = editViewState != nullptr ? edit : nullptr;
    params.editViewState = editViewState;

    selectableClass->addClipboardEntriesFor (params);

    for (auto* element : params.list)
        if (element != nullptr)
            clipboard->addItem (*element);

    // Read before the list is cleared, since clearing deletes the elements and would turn the
    // answer into false.
    const bool anyAdded = ! params.list.isEmpty();
    params.list.clear (true);
    return anyAdded;
}

void SelectionManager::deleteSelected()
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (auto* selectableClass = findClassOfFirstSelected())
    {
        // Deleting objects shrinks the selection through selectableObjectDeleted(), so the class
        // gets a copy that stays unchanged while it works.
        const auto copy = selected;
        selectableClass->deleteSelected (copy, false);
    }
}

bool SelectionManager::pasteSelected()
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (auto* selectableClass = findClassOfFirstSelected())
    {
        const auto copy = selected;
        return selectableClass->pasteClipboard (copy, editViewState);
    }

    return false;
}

void SelectionManager::selectRelatedObjects (int direction, bool keepOldSelection)
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (auto* selectableClass = findClassOfFirstSelected())
    {
        SelectableClass::SelectOtherParams params;
        params.selectionManager = this;
        params.items = selected;
        params.direction = direction;
        params.keepOldSelection = keepOldSelection;
        params.editViewState = editViewState;

        selectableClass->selectOtherObjects (params);
    }
}

void SelectionManager::scrollToShowSelection()
{
    CRASH_TRACER;

    const juce::ScopedLock sl (lock);

    if (auto* selectableClass = findClassOfFirstSelected())
        selectableClass->keepSelectedObjectOnScreen (selected);
}

//==============================================================================
SelectableList SelectionManager::getSelectedObjects() const
{
    const juce::ScopedLock sl (lock);
    return selected;
}

int SelectionManager::getNumObjectsSelected() const
{
    const juce::ScopedLock sl (lock);
    return selected.size();
}

Selectable* SelectionManager::getSelectedObject (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index out of range gives null, because operator[] of juce::Array returns a default value
    // there.
    return selected[index];
}

bool SelectionManager::isSelected (const Selectable* s) const
{
    const juce::ScopedLock sl (lock);
    return selected.contains (const_cast<Selectable*> (s));
}

SelectionManager* SelectionManager::findSelectionManager (const juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    // Starts at the parent, so a component that is itself an owner is not considered. The nearest
    // owner ends the search, whatever it returns.
    for (auto* parent = component->getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* owner = dynamic_cast<ComponentWithSelectionManager*> (parent))
            return owner->getSelectionManager();

    return nullptr;
}

SelectionManager* SelectionManager::findSelectionManagerContaining (const Selectable* s)
{
    if (s == nullptr)
        return nullptr;

    // Managers are listed in order of creation, so the oldest one wins when several hold the
    // object.
    for (auto* m : getAllSelectionManagers())
        if (m->isSelected (s))
            return m;

    return nullptr;
}

//==============================================================================
SelectionManager::SelectionSnapshot::SelectionSnapshot (SelectionManager* m)
    : manager (m)
{
    if (manager != nullptr)
        selection = manager->getSelectedObjects();
}

SelectionManager::SelectionSnapshot::~SelectionSnapshot()
{
    CRASH_TRACER;

    if (manager == nullptr)
        return;

    const juce::ScopedLock sl (manager->lock);

    // Order counts here: a change from A, B to B, A triggers a restore. When the lists match, no
    // callbacks or change messages are sent.
    if (manager->selected == selection)
        return;

    manager->deselectAll();

    // Objects deleted since the snapshot was taken are left out, because select() asks isAlive()
    // before using the pointer.
    for (auto* s : selection)
        manager->select (s, true);
}

} // namespace quorvelle_engine
