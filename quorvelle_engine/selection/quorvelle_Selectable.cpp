#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <algorithm>
#include <functional>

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

int SelectableUpdateTimer::indexOf (const Selectable* s) const
{
    const auto* begin = registry.begin();
    const auto* end = registry.end();
    const auto* found = std::lower_bound (begin, end, s, std::less<const Selectable*>());

    if (found != end && *found == s)
        return (int) (found - begin);

    return -1;
}

void SelectableUpdateTimer::registerSelectable (Selectable* s)
{
    const juce::ScopedLock sl (registryLock);

    auto* begin = registry.begin();
    auto* end = registry.end();
    auto* position = std::lower_bound (begin, end, (const Selectable*) s, std::less<const Selectable*>());

    if (position != end && *position == s)
        *position = s;    // an equal entry is replaced: the registry never holds a pointer twice
    else
        registry.insert ((int) (position - begin), s);
}

void SelectableUpdateTimer::unregisterSelectable (Selectable* s)
{
    const juce::ScopedLock sl (registryLock);

    auto index = indexOf (s);

    if (index >= 0)
        registry.remove (index);
}

bool SelectableUpdateTimer::isRegistered (const Selectable* s) const
{
    const juce::ScopedLock sl (registryLock);
    return indexOf (s) >= 0;
}

void SelectableUpdateTimer::handleAsyncUpdate()
{
    CRASH_TRACER;

    juce::Array<Selectable*> pending;

    {
        const juce::ScopedLock sl (registryLock);

        for (auto* s : registry)
            if (s->needsChangeNotice.load())
                pending.add (s);
    }

    for (auto* s : pending)
    {
        {
            // Checked and cleared under the registry lock: an object still registered
            // here has not yet begun its deletion notice, so its memory is valid.
            const juce::ScopedLock sl (registryLock);

            if (indexOf (s) < 0)
                continue;

            s->needsChangeNotice = false;
        }

        int numListeners = 0;

        {
            const juce::ScopedLock sl (listenerLock);
            numListeners = s->listeners.size();
        }

        for (int i = numListeners; --i >= 0;)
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

    const juce::ScopedLock sl (getListenerLock());
    listeners.clear();
}

void Selectable::selectionStateChanged (bool) {}

void Selectable::changed()
{
    auto* timer = SelectableUpdateTimer::getInstance();

    if (timer == nullptr)
        return;

    bool hasListeners = false;

    {
        const juce::ScopedLock sl (timer->listenerLock);
        hasListeners = ! listeners.isEmpty();
    }

    if (hasListeners)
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
}

void Selectable::removeSelectableListener (SelectableListener* listener)
{
    const juce::ScopedLock sl (getListenerLock());

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getUnchecked (i) == listener)
            listeners.remove (i);
}

void Selectable::notifyListenersOfDeletion()
{
    if (deletionNoticeSent.exchange (true))
        return;

    auto* timer = SelectableUpdateTimer::getInstance();

    if (timer != nullptr)
        timer->unregisterSelectable (this);

    // Held while listeners and managers are told, so that no manager can be destroyed
    // half-way through this notice. It is a read lock: deletion notices on several
    // threads (and nested ones on one thread) never wait for each other.
    const juce::ScopedReadLock managerListLock (SelectionManager::getManagerListLock());

    int numListeners = 0;

    {
        const juce::ScopedLock sl (getListenerLock());
        numListeners = listeners.size();
    }

    if (numListeners > 0)
    {
        CRASH_TRACER;

        // Each step reads the list again, so listeners that remove themselves or
        // others while being told do no harm.
        for (int i = numListeners; --i >= 0;)
        {
            SelectableListener* listener = nullptr;

            {
                const juce::ScopedLock sl (getListenerLock());

                if (i < listeners.size())
                    listener = listeners.getUnchecked (i);
            }

            if (listener != nullptr)
                listener->selectableObjectDeleted (this);
        }
    }

    SelectionManager::deselectEverywhere (this);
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
