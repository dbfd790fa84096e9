#pragma once

#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

namespace quorvelle_engine
{

class Clip;

//==============================================================================
/** One current selection: the selected objects in the order they were selected.

    The manager tells objects when they are selected and deselected, listens to them
    so that a deleted object leaves the selection at once, sends a change message for
    every change of the selection (and counts them), and runs the selection-wide
    commands by handing them to the SelectableClass of the first selected object.

    Every manager is in one process-wide list, in construction order, so that a dying
    object can leave every selection. Managers are made and destroyed on the message
    thread; deletion notices may reach them from any thread, and each manager's
    selection is guarded by its own recursive lock, held for the whole of every
    operation (including its calls into objects and classes).
*/
class SelectionManager : public juce::ChangeBroadcaster,
                         public SelectableListener
{
public:
    SelectionManager();
    ~SelectionManager() override;

    //==============================================================================
    /** Selects the object. Without addToSelection the object becomes the only
        selection; with it, it joins the selection when its class agrees with the
        classes of the objects already selected, else it replaces them. A null object
        does nothing; an object that is no longer alive is silently dropped.
    */
    void select (Selectable*, bool addToSelection);

    /** Removes the object from the selection and tells it; nothing when it is not
        selected. The object is not tested for liveness: a dying object calls this on
        every manager.
    */
    void deselect (Selectable*);

    /** Deselects everything, with one change message; nothing when already empty. */
    void deselectAll();

    /** Tells the manager's listeners that what a selected object holds has changed:
        the change count goes up by one and one change message is sent.
    */
    void notifySelectionContentChanged()            { selectionChanged(); }

    /** For every manager whose selection contains the object: deselects all and
        selects the same objects again in order, so that the views of that selection
        rebuild. Nothing for null.
    */
    static void refreshSelectionsContaining (Selectable*);

    /** Raises the change count of every manager and sends each a change message, so
        that every properties panel rebuilds.
    */
    static void refreshAllPropertyPanels();

    /** Raises the change count of every manager whose view state belongs to the edit and
        sends each a change message; the panels of other edits and screens stay as they are.
    */
    static void refreshPropertyPanelsOf (const Edit&);

    //==============================================================================
    /** Replaces the clipboard content by the entries the selection's class makes; true
        when at least one entry was added. False, with the clipboard untouched, when
        nothing is selected or the first object has no class.
    */
    bool copySelected();

    /** Asks the selection's class to delete the selected objects (not part of a cut). */
    void deleteSelected();

    /** Asks the selection's class to paste; its answer, or false without a class. */
    bool pasteSelected();

    /** Asks the selection's class to select related objects; direction codes as in
        SelectableClass::SelectOtherParams.
    */
    void selectRelatedObjects (int direction, bool keepOldSelection);

    /** Asks the selection's class to bring the selected objects into view. */
    void scrollToShowSelection();

    /** Counts one more change and sends a change message (posted only when the manager
        has change listeners), so that the views of the selection rebuild.
    */
    void selectionChanged();

    //==============================================================================
    /** The number of change messages sent so far. */
    int getChangeCount() const noexcept            { return changeCount.load(); }

    /** A copy of the selection, in selection order. */
    SelectableList getSelectedObjects() const;

    int getNumObjectsSelected() const;

    /** The object at the index of the selection, or null when out of range. */
    Selectable* getSelectedObject (int index) const;

    bool isSelected (const Selectable*) const;

    /** The lock that guards the selection; recursive. */
    const juce::CriticalSection& getLock() const noexcept   { return lock; }

    /** True while any manager's selection holds an object; takes no lock. A dying
        selectable that reads false after leaving the live registry is in no selection
        and can enter none, so it has no selection to leave.
    */
    static bool anyObjectSelected() noexcept;

    /** A copy of the process-wide list of managers, in construction order. */
    static juce::Array<SelectionManager*> getAllSelectionManagers();

    /** The manager of the nearest ancestor of the component (not the component itself)
        that is a ComponentWithSelectionManager; null when there is none.
    */
    static SelectionManager* findSelectionManager (const juce::Component*);

    /** The first manager of the process-wide list whose selection holds the object; null
        for a null object or when none holds it.
    */
    static SelectionManager* findSelectionManagerContaining (const Selectable*);

    //==============================================================================
    /** The view state of the edit whose objects this manager selects, and that edit;
        both null until the owner sets them (an edit tab sets them when its edit has
        loaded). The copy command hands both to the selection's class.
    */
    EditViewState* editViewState = nullptr;
    Edit* edit = nullptr;

    //==============================================================================
    /** Mix-in of components that own or know a selection manager. */
    class ComponentWithSelectionManager
    {
    public:
        virtual ~ComponentWithSelectionManager() = default;

        /** The manager, may be null. */
        virtual SelectionManager* getSelectionManager() = 0;
    };

    /** Remembers a manager's selection; when the scope ends and the selection differs,
        selects the remembered objects again in their old order (objects that died
        meanwhile are dropped).
    */
    class SelectionSnapshot
    {
    public:
        explicit SelectionSnapshot (SelectionManager*);
        ~SelectionSnapshot();

    private:
        SelectionManager* manager;
        SelectableList selection;

        JUCE_DECLARE_NON_COPYABLE (SelectionSnapshot)
    };

    //==============================================================================
    void selectableObjectChanged (Selectable*) override;
    void selectableObjectDeleted (Selectable*) override;

private:
    friend class Selectable;

    std::atomic<int> changeCount { 0 };
    SelectableList selected;
    int numCounted = 0;     // the size of the selection last added to the count of all selections
    juce::CriticalSection lock;

    /** Brings the count of objects in all selections up to date with this selection's
        size (caller holds the lock; called after every change of the selection).
    */
    void countSelection();

    SelectableClass* findClassOfFirstSelected() const;

    // The list of managers is guarded by a read-write lock: deletion notices read it
    // from any thread (several at once, re-entrantly), managers are added and removed
    // under the write lock on the message thread.
    static juce::ReadWriteLock& getManagerListLock();
    static juce::Array<SelectionManager*>& getManagerList();

    // Called by a dying selectable's deletion notice, which holds the read lock.
    static void deselectEverywhereWhileListed (Selectable*);

    JUCE_DECLARE_NON_COPYABLE (SelectionManager)
};

//==============================================================================
/** The selected objects of the manager that are clips, in selection order. */
template <typename ClipType = Clip>
juce::Array<ClipType*> getClipsFromSelection (const SelectionManager& manager)
{
    return manager.getSelectedObjects().template getItemsOfType<ClipType>();
}

} // namespace quorvelle_engine
