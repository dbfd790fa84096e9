// Functions registered under ids and run once, later, on the message thread, when asked.
#include "quorvelle_AsyncFunctionCaller.h"

namespace quorvelle_engine
{

AsyncFunctionCaller::~AsyncFunctionCaller()
{
    cancelPendingUpdate();
}

void AsyncFunctionCaller::addFunction (int id, std::function<void()> f)
{
    auto& e = functions[id];
    e.pending = false;
    e.function = std::move (f);
}

void AsyncFunctionCaller::triggerFunction (int id)
{
    auto found = functions.find (id);

    if (found == functions.end())
        return;

    found->second.pending = true;
    triggerAsyncUpdate();
}

void AsyncFunctionCaller::handleAsyncUpdate()
{
    for (auto& [id, e] : functions)
    {
        if (e.pending)
        {
            e.pending = false;

            // A copy, so that a function may replace its own entry while it runs.
            if (auto f = e.function)
                f();
        }
    }
}

} // namespace quorvelle_engine
