#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <atomic>
#include <vector>

namespace quorvelle_engine
{

class Selectable;
class SelectableUpdateTimer;

//==============================================================================
/** Something that wants to hear about changes to, and the deletion of, a Selectable.

    Change notices arrive later, on the message thread, coalesced; deletion notices
    arrive at once, on the thread that deletes the object, while it is still complete.
*/
class SelectableListener
{
public:
    virtual ~SelectableListener() = default;

    /** The object changed (called on the message thread, some time after the change). */
    virtual void selectableObjectChanged (Selectable*) = 0;

    /** The object is being deleted; the listener must not use it after returning. */
    virtual void selectableObjectDeleted (Selectable*) = 0;
};

//==============================================================================
/** Base of everything the user can select, inspect or watch.

    Each object keeps a list of listeners and is entered into the process-wide
    registry of live selectables, so that code holding a raw pointer can ask
    isAlive() before using it.

    Derived classes call notifyListenersOfDeletion() at the start of their own
    destructors, so that listeners are told while the object is still complete; the
    base destructor sends the notice only if that has not happened.

    Selectables may be created, changed and deleted on any thread.
*/
class Selectable
{
public:
    Selectable();
    virtual ~Selectable();

    /** A short description of this object. */
    virtual juce::String getSelectableDescription() = 0;

    /** Called by a SelectionManager when it selects (true) or deselects (false) this
        object. Does nothing by default.
    */
    virtual void selectionStateChanged (bool isNowSelected);

    /** Marks a deferred change notice for the listeners. Cheap from any thread: it only
        sets a flag and posts the delivery. With no listeners it does nothing at all.
        Overrides must call this base version.
    */
    virtual void changed();

    /** Drops a change notice that is due but not yet delivered. */
    void cancelPendingChangeNotice() noexcept               { needsChangeNotice = false; }

    /** True while a change notice is due but not yet delivered. */
    bool isChangeNoticePending() const noexcept             { return needsChangeNotice; }

    /** Adds the listener unless it is already in the list. */
    void addSelectableListener (SelectableListener*);

    /** Removes every occurrence of the listener. */
    void removeSelectableListener (SelectableListener*);

    /** Takes the object out of the live registry, tells its listeners (the last first)
        that it is being deleted and removes it from every selection. Only the first
        call does anything; with no listener and nothing selected anywhere it takes no
        lock after leaving the registry.
    */
    void notifyListenersOfDeletion();

    /** True exactly when the pointer is a selectable that is still registered as live.
        Never dereferences the pointer, so dangling pointers may be tested.
    */
    static bool isAlive (const Selectable*);

private:
    friend class SelectableUpdateTimer;

    static const juce::CriticalSection& getListenerLock();

    juce::Array<SelectableListener*> listeners;
    int deletionNoticeIndex = -1;             // the listener being told of the deletion, under the listener lock
    std::atomic<int> numListeners { 0 };      // listeners.size(), written under the listener lock
    std::atomic<bool> needsChangeNotice { false };
    std::atomic<bool> deletionNoticeSent { false };

    JUCE_DECLARE_NON_COPYABLE (Selectable)
};

//==============================================================================
/** The single object behind the registry of live selectables and the delivery of
    their deferred change notices.

    Start-up creates it with createInstance() before any selectable exists (a
    selectable built while there is none is never registered). Being a
    DeletedAtShutdown object it goes at shutdown; its published reference is then
    cleared, and the selectable operations cope with its absence.
*/
class SelectableUpdateTimer : public juce::AsyncUpdater,
                              public juce::DeletedAtShutdown
{
public:
    ~SelectableUpdateTimer() override;

    /** Creates and publishes the one instance, or returns the existing one. The
        instance is published only after its constructor has finished.
    */
    static SelectableUpdateTimer* createInstance();

    /** The published instance, or null before createInstance() and after deletion. */
    static SelectableUpdateTimer* getInstance() noexcept;

    /** Delivers the pending change notices (message thread). */
    void handleAsyncUpdate() override;

private:
    friend class Selectable;

    SelectableUpdateTimer();

    void registerSelectable (Selectable*);
    void unregisterSelectable (Selectable*);
    bool isRegistered (const Selectable*) const;

    //==============================================================================
    /** The set of live selectables: a hashed table of their addresses, open addressing
        with linear probing in a power of two of slots at most half full, so that making
        and deleting one costs the same however many live (a sorted array moved half its
        entries at each insertion: an edit of 100,000 clips moved billions).
    */
    class Registry
    {
    public:
        bool contains (const Selectable*) const noexcept;
        void add (Selectable*);
        void remove (const Selectable*) noexcept;

        /** The live selectables, in no particular order. */
        template <typename Function>
        void forEach (Function&& f) const
        {
            for (auto* s : slots)
                if (s != nullptr)
                    f (s);
        }

        int size() const noexcept       { return count; }

    private:
        std::vector<Selectable*> slots;
        int count = 0;

        size_t slotFor (const Selectable*) const noexcept;
        size_t next (size_t slot) const noexcept     { return (slot + 1) & (slots.size() - 1); }
        void resize (size_t numSlots);
    };

    juce::CriticalSection listenerLock;      // guards the listener arrays of all selectables
    Registry registry;
    juce::CriticalSection registryLock;

    JUCE_DECLARE_NON_COPYABLE (SelectableUpdateTimer)
};

} // namespace quorvelle_engine
