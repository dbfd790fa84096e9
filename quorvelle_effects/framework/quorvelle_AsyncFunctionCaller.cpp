// The effect suite's deferred per-id callbacks.
#include "quorvelle_AsyncFunctionCaller.h"

namespace quorvelle
{

// Keeps a flag beside each callback, set by updateAsync and cleared by handleAsyncUpdate on the
// message thread. Only the flags are atomic: the map has no lock, so ids must be added before
// other threads call updateAsync.
AsyncFunctionCaller::~AsyncFunctionCaller()
{
    cancelPendingUpdate();
}

void AsyncFunctionCaller::addFunction (int id, std::function<void()> callback)
{
    auto& e = functions[id];

    if (e == nullptr)
        e = std::make_unique<Entry>();

    e->pending = false;
    e->callback = std::move (callback);
}

void AsyncFunctionCaller::updateAsync (int id)
{
    auto found = functions.find (id);

    if (found == functions.end())
        return;

    found->second->pending = true;
    triggerAsyncUpdate();
}

void AsyncFunctionCaller::handleAsyncUpdate()
{
    // The flag is cleared before its callback runs, so a mark made during the callback survives
    // for another delivery.
    for (auto& [id, e] : functions)
        if (e->pending.exchange (false) && e->callback)
            e->callback();
}

} // namespace quorvelle
