#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/*  A process-wide object created on first use, from any thread, under a lock with a
    being-created flag, and deleted with the framework's other singletons at shutdown
    (juce::DeletedAtShutdown deletes them in reverse order of creation) or earlier
    through destroy().

    The object is made by a function the owning class passes in, so that classes with
    private constructors can use it from their own static accessor.
*/
template <typename Type>
class ProcessSingleton
{
public:
    template <typename CreateFn>
    Type& get (CreateFn&& create)
    {
        if (auto* existing = instance.load (std::memory_order_acquire))
            return *existing;

        const juce::ScopedLock sl (creationLock);

        if (auto* existing = instance.load (std::memory_order_acquire))
            return *existing;

        // Asking for the object while its own constructor runs would recurse for ever.
        jassert (! beingCreated);
        beingCreated = true;

        auto* newOwner = new Owner (*this);
        newOwner->object.reset (create());
        owner = newOwner;
        beingCreated = false;

        instance.store (newOwner->object.get(), std::memory_order_release);
        return *newOwner->object;
    }

    Type* getIfExists() const noexcept   { return instance.load (std::memory_order_acquire); }

    /** Deletes the object now (it is made again by the next get()). */
    void destroy()
    {
        const juce::ScopedLock sl (creationLock);
        delete owner;   // the owner's destructor clears the pointers
    }

private:
    struct Owner : public juce::DeletedAtShutdown
    {
        explicit Owner (ProcessSingleton& s) : singleton (s) {}

        ~Owner() override
        {
            singleton.instance.store (nullptr, std::memory_order_release);
            object.reset();
            singleton.owner = nullptr;
        }

        ProcessSingleton& singleton;
        std::unique_ptr<Type> object;
    };

    std::atomic<Type*> instance { nullptr };
    juce::CriticalSection creationLock;
    Owner* owner = nullptr;
    bool beingCreated = false;
};
