#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cstdint>

namespace quorvelle_engine
{

namespace
{
    std::atomic<SelectableUpdateTimer*> publishedTimer { nullptr };

    juce::CriticalSection& getTimerCreationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
SelectableUpdateTimer::SelectableUpdateTimer() = default;

SelectableUpdateTimer::~SelectableUpdateTimer()
{
    cancelPendingUpdate();

    auto* self = this;
    publishedTimer.compare_exchange_strong (self, nullptr);
}

SelectableUpdateTimer* SelectableUpdateTimer::createInstance()
{
    const juce::ScopedLock sl (getTimerCreationLock());

    if (auto* existing = publishedTimer.load())
        return existing;

    auto* timer = new SelectableUpdateTimer();
    publishedTimer = timer;
    return timer;
}

SelectableUpdateTimer* SelectableUpdateTimer::getInstance() noexcept
{
    return publishedTimer.load();
}

//==============================================================================
size_t SelectableUpdateTimer::Registry::slotFor (const Selectable* s) const noexcept
{
    // Fibonacci hashing of the address (its low bits are alignment, all alike): bits
    // from the upper half of the product, where every bit of the address has mixed in,
    // index the table.
    const auto hash = (juce::uint64) reinterpret_cast<std::uintptr_t> (s) * 0x9e3779b97f4a7c15ull;
    return (size_t) (hash >> 32) & (slots.size() - 1);
}

bool SelectableUpdateTimer::Registry::contains (const Selectable* s) const noexcept
{
    if (slots.empty() || s == nullptr)
        return false;

    for (auto i = slotFor (s);; i = next (i))
    {
        if (slots[i] == s)
            return true;

        if (slots[i] == nullptr)
            return false;
    }
}

void SelectableUpdateTimer::Registry::add (Selectable* s)
{
    if (s == nullptr)
        return;

    if ((size_t) (count + 1) * 2 > slots.size())
        resize (juce::jmax ((size_t) 64, slots.size() * 2));

    for (auto i = slotFor (s);; i = next (i))
    {
        if (slots[i] == s)
            return;     // never held twice

        if (slots[i] == nullptr)
        {
            slots[i] = s;
            ++count;
            return;
        }
    }
}

void SelectableUpdateTimer::Registry::remove (const Selectable* s) noexcept
{
    if (slots.empty() || s == nullptr)
        return;

    auto hole = slotFor (s);

    while (slots[hole] != s)
    {
        if (slots[hole] == nullptr)
            return;

        hole = next (hole);
    }

    // Backward shift: each entry after the hole that could live in it moves there, so
    // that every run of entries stays unbroken and no lookup stops early.
    for (auto i = next (hole); slots[i] != nullptr; i = next (i))
    {
        const auto home = slotFor (slots[i]);
        const bool homeIsOutsideHoleToHere = hole <= i ? (home <= hole || home > i)
                                                       : (home <= hole && home > i);

        if (homeIsOutsideHoleToHere)
        {
            slots[hole] = slots[i];
            hole = i;
        }
    }

    slots[hole] = nullptr;
    --count;

    // A closed edit gives its memory back: the table shrinks when an eighth full.
    if (slots.size() > 64 && (size_t) count * 8 < slots.size())
        resize (slots.size() / 2);
}

void SelectableUpdateTimer::Registry::resize (size_t numSlots)
{
    auto old = std::move (slots);
    slots.assign (numSlots, nullptr);
    count = 0;

    for (auto* s : old)
        if (s != nullptr)
            for (auto i = slotFor (s);; i = next (i))
                if (slots[i] == nullptr)
                {
                    slots[i] = s;
                    ++count;
                    break;
                }
}

//==============================================================================
void SelectableUpdateTimer::registerSelectable (Selectable* s)
{
    const juce::ScopedLock sl (registryLock);
    registry.add (s);
}

void SelectableUpdateTimer::unregisterSelectable (Selectable* s)
{
    const juce::ScopedLock sl (registryLock);
    registry.remove (s);
}

bool SelectableUpdateTimer::isRegistered (const Selectable* s) const
{
    const juce::ScopedLock sl (registryLock);
    return registry.contains (s);
}

void SelectableUpdateTimer::handleAsyncUpdate()
{
    CRASH_TRACER;

    juce::Array<Selectable*> pending;

    {
        const juce::ScopedLock sl (registryLock);

        registry.forEach ([&pending] (Selectable* s)
        {
            if (s->needsChangeNotice.load())
                pending.add (s);
        });
    }

    for (auto* s : pending)
    {
        {
            // Checked and cleared under the registry lock: an object still registered
            // here has not yet begun its deletion notice, so its memory is valid.
            const juce::ScopedLock sl (registryLock);

            if (! registry.contains (s))
                continue;

            s->needsChangeNotice = false;
        }

        int numToTell = 0;

        {
            const juce::ScopedLock sl (listenerLock);
            numToTell = s->listeners.size();
        }

        for (int i = numToTell; --i >= 0;)
        {
            SelectableListener* listener = nullptr;

            {
                const juce::ScopedLock sl (listenerLock);

                // The object may have died since the last listener was called; its
                // deletion unregisters it before its listener array goes.
                if (! isRegistered (s))
                    break;

                if (i < s->listeners.size())
                    listener = s->listeners.getUnchecked (i);
            }

            if (listener != nullptr)
                listener->selectableObjectChanged (s);
        }
    }
}

//==============================================================================
Selectable::Selectable()
{
    if (auto* timer = SelectableUpdateTimer::getInstance())
        timer->registerSelectable (this);
}

Selectable::~Selectable()
{
    if (! deletionNoticeSent.load())
        notifyListenersOfDeletion();

    if (numListeners.load() > 0)
    {
        const juce::ScopedLock sl (getListenerLock());
        listeners.clear();
        numListeners = 0;
    }
}

void Selectable::selectionStateChanged (bool) {}

void Selectable::changed()
{
    auto* timer = SelectableUpdateTimer::getInstance();

    if (timer == nullptr)
        return;

    if (numListeners.load() > 0)
    {
        needsChangeNotice = true;
        timer->triggerAsyncUpdate();
    }
}

void Selectable::addSelectableListener (SelectableListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (getListenerLock());
    listeners.addIfNotAlreadyThere (listener);
    numListeners = listeners.size();
}

void Selectable::removeSelectableListener (SelectableListener* listener)
{
    const juce::ScopedLock sl (getListenerLock());

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getUnchecked (i) == listener)
        {
            listeners.remove (i);

            if (i < deletionNoticeIndex)
                --deletionNoticeIndex;
        }

    numListeners = listeners.size();
}

void Selectable::notifyListenersOfDeletion()
{
    if (deletionNoticeSent.exchange (true))
        return;

    auto* timer = SelectableUpdateTimer::getInstance();

    if (timer != nullptr)
        timer->unregisterSelectable (this);

    // Nobody to tell and no selection to leave: the usual case for each clip of an edit
    // that closes. Both are read after the object has left the registry, from when on
    // no selection can take it in (SelectionManager::select checks again after adding).
    const int numToTell = numListeners.load();

    if (numToTell == 0 && ! SelectionManager::anyObjectSelected())
        return;

    // Held while listeners and managers are told, so that no manager can be destroyed
    // half-way through this notice. It is a read lock: deletion notices on several
    // threads (and nested ones on one thread) never wait for each other.
    const juce::ScopedReadLock managerListLock (SelectionManager::getManagerListLock());

    if (numToTell > 0)
    {
        CRASH_TRACER;

        // Each step reads the list again at the notice's place in it, which removals
        // below that place move down: listeners that remove themselves or others while
        // being told do no harm, and none is told twice.
        {
            const juce::ScopedLock sl (getListenerLock());
            deletionNoticeIndex = listeners.size();
        }

        for (;;)
        {
            SelectableListener* listener = nullptr;

            {
                const juce::ScopedLock sl (getListenerLock());
                deletionNoticeIndex = juce::jmin (deletionNoticeIndex, listeners.size()) - 1;

                if (deletionNoticeIndex < 0)
                    break;

                listener = listeners.getUnchecked (deletionNoticeIndex);
            }

            listener->selectableObjectDeleted (this);
        }
    }

    SelectionManager::deselectEverywhereWhileListed (this);
}

const juce::CriticalSection& Selectable::getListenerLock()
{
    // Without the timer (before start-up created it, or after shutdown deleted it) the
    // process is single-threaded as far as selectables go; a lock of our own still
    // keeps the operations well defined.
    // It is never freed, so selectables destroyed during static destruction can use it.
    static auto* fallbackLock = new juce::CriticalSection();

    if (auto* timer = SelectableUpdateTimer::getInstance())
        return timer->listenerLock;

    return *fallbackLock;
}

bool Selectable::isAlive (const Selectable* s)
{
    if (s == nullptr)
        return false;

    if (auto* timer = SelectableUpdateTimer::getInstance())
        return timer->isRegistered (s);

    return false;
}

} // namespace quorvelle_engine
