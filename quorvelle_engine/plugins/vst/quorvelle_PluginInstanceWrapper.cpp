// The holder of one external plug-in instance, its change listener, and the deferred
// deletion of released instances.

#include <quorvelle_engine/plugins/vst/quorvelle_PluginInstanceWrapper.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

PluginInstanceWrapper::PluginInstanceWrapper (VSTPlugin& o, juce::int64 i)
    : owner (o), id (i)
{
}

PluginInstanceWrapper::~PluginInstanceWrapper()
{
    // The listener's destructor unregisters from the instance, so it has to go while the instance
    // is still here.
    processorListener.reset();

    if (instance == nullptr)
        return;

    // An instance whose name contains this text is destroyed right here; others go to the deleter,
    // or are destroyed here too when getInstance returns null.
    if (instance->getName().containsIgnoreCase ("Melodyne"))
        instance.reset();
    else if (auto* deleter = AsyncPluginDeleter::getInstance())
        deleter->deleteAsync (std::move (instance));
    else
        instance.reset();
}

void PluginInstanceWrapper::setInstance (std::unique_ptr<juce::AudioPluginInstance> newInstance)
{
    // Unregisters from the old instance before the next line destroys it. That destruction is
    // immediate and does not pass through the deferred deleter.
    processorListener.reset();
    instance = std::move (newInstance);

    if (instance != nullptr)
        processorListener = std::make_unique<ProcessorChangedManager> (*this);
}

juce::int64 PluginInstanceWrapper::createID (int editInstanceNumber, juce::uint32 itemNumber) noexcept
{
    // The edit number fills the upper 32 bits and the item number the lower: 1 and 5 give
    // 0x100000005, so different pairs never share an id.
    return (juce::int64) (((juce::uint64) (juce::uint32) editInstanceNumber << 32) | (juce::uint64) itemNumber);
}

//==============================================================================
PluginInstanceWrapper::ProcessorChangedManager::ProcessorChangedManager (PluginInstanceWrapper& w)
    : wrapper (w)
{
    if (auto* i = wrapper.getInstance())
        i->addListener (this);
}

PluginInstanceWrapper::ProcessorChangedManager::~ProcessorChangedManager()
{
    // Drops an update still waiting, which would otherwise run on a destroyed listener.
    cancelPendingUpdate();

    if (auto* i = wrapper.getInstance())
        i->removeListener (this);
}

void PluginInstanceWrapper::ProcessorChangedManager::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Plug-ins report from any thread; the transport and the state are the message
    // thread's.
    if (details.parameterInfoChanged)
        parameterInfoChanged = true;

    // Several reports before the message thread gets round to it become one update, which is why
    // the parameter flag is kept and not overwritten with false.
    triggerAsyncUpdate();
}

void PluginInstanceWrapper::ProcessorChangedManager::handleAsyncUpdate()
{
    CRASH_TRACER;
    auto* instance = wrapper.getInstance();

    if (instance == nullptr)
        return;

    auto& plugin = wrapper.owner;

    // Before the first preparation there is no graph that holds an old latency.
    if (wrapper.prepareCount > 0 && plugin.getLatencySamples() != instance->getLatencySamples())
    {
        if (auto* transport = plugin.edit.getTransport())
        {
            // While playing, this mark is all that happens here; a stopped transport has its
            // context rebuilt below.
            transport->graphOutOfDate = true;

            if (! transport->playing)
            {
                transport->stop (false, true, true, false);
                transport->ensureContextAllocated (false);
            }
        }
    }

    // The framework's hosts rebuild their parameter objects when asked, so that is done
    // only when the plug-in said its parameters changed, and under the instance's
    // callback lock, which processing and the engine's parameter writes hold too.
    if (parameterInfoChanged.exchange (false))
    {
        const juce::ScopedLock sl (instance->getCallbackLock());
        // The flag was cleared before this call, so a report arriving during the refresh sets it
        // again and gets its own update.
        instance->refreshParameterList();
    }

    plugin.changed();

    // A new program or state: plug-ins that mirror this one follow it.
    plugin.edit.updateMirroredPlugin (plugin);
}

//==============================================================================
namespace
{
    // Kept outside the deleter so that the lock can be taken before one exists and after it has
    // gone.
    struct DeleterInstance
    {
        juce::CriticalSection lock;
        AsyncPluginDeleter* instance = nullptr;
        // The lock is re-entrant, so a nested getInstance during construction reaches the check
        // and gets null instead of building a second deleter.
        bool beingCreated = false;
    };

    DeleterInstance& getDeleterInstance()
    {
        static DeleterInstance d;
        return d;
    }
}

AsyncPluginDeleter* AsyncPluginDeleter::getInstance()
{
    auto& d = getDeleterInstance();
    const juce::ScopedLock sl (d.lock);

    if (d.instance == nullptr && ! d.beingCreated)
    {
        d.beingCreated = true;
        d.instance = new AsyncPluginDeleter();
        d.beingCreated = false;
    }

    return d.instance;
}

AsyncPluginDeleter* AsyncPluginDeleter::getInstanceWithoutCreating() noexcept
{
    auto& d = getDeleterInstance();
    const juce::ScopedLock sl (d.lock);
    return d.instance;
}

AsyncPluginDeleter::~AsyncPluginDeleter()
{
    stopTimer();

    while (hasPendingDeletions())
    {
        // timerCallback returns without removing anything while this is set, so leaving it true
        // would make the loop endless.
        deleting = false;
        timerCallback();
    }

    auto& d = getDeleterInstance();
    const juce::ScopedLock sl (d.lock);

    if (d.instance == this)
        d.instance = nullptr;
}

void AsyncPluginDeleter::deleteAsync (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (instance == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        // The array holds plain pointers and owns them from here until timerCallback takes each
        // one out.
        instances.add (instance.release());
    }

    // Each call restarts the 100 ms countdown, so a quick run of releases is dealt with after the
    // last of them.
    startTimer (100);
}

bool AsyncPluginDeleter::hasPendingDeletions() const
{
    const juce::ScopedLock sl (lock);
    return ! instances.isEmpty();
}

void AsyncPluginDeleter::drain (int maxRounds)
{
    // Each round deletes at most one instance: three rounds with five waiting leave two for the
    // timer.
    for (int i = 0; i < maxRounds && hasPendingDeletions(); ++i)
        timerCallback();
}

void AsyncPluginDeleter::timerCallback()
{
    std::unique_ptr<juce::AudioPluginInstance> toDelete;

    {
        const juce::ScopedLock sl (lock);

        if (instances.isEmpty())
        {
            // The timer stops on the first tick that finds the list empty, not on the one that
            // removes the last instance.
            stopTimer();
            return;
        }

        // A plug-in's destruction may run a message loop in which the timer fires again; that
        // nested tick leaves the list alone.
        if (deleting)
            return;

        // Takes the newest first. The lock is released before the deletion, so other threads can
        // queue instances meanwhile.
        toDelete.reset (instances.removeAndReturn (instances.size() - 1));

        if (instances.isEmpty())
            instances.clear (true);
    }

    // Copied first, because the crash trace needs the text while the instance is being destroyed.
    const auto name = toDelete->getName();
    CRASH_TRACER_PLUGIN (name.toRawUTF8());

    deleting = true;

    {
        // No window takes input while the plug-in's code runs its destruction.
        juce::Component shield;
        shield.enterModalState (true, nullptr, false);
        toDelete.reset();
        shield.exitModalState (0);
    }

    deleting = false;
}

} // namespace quorvelle_engine
