// Functions registered under ids and run once, later, on the message thread, when asked.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>
#include <map>

namespace quorvelle_engine
{

//==============================================================================
/** Coalesces deferred updates: any number of triggers of an id between two passes of
    the message loop run its function once; pending functions run in ascending id order.
    Message thread only.
*/
class AsyncFunctionCaller  : public juce::AsyncUpdater
{
public:
    AsyncFunctionCaller() = default;

    /** Cancels a pending run. */
    ~AsyncFunctionCaller() override;

    /** Stores the function under the id, replacing an earlier one, not pending. */
    void addFunction (int id, std::function<void()>);

    /** Marks the id pending and asks for a run; an id without a function does nothing. */
    void triggerFunction (int id);

    /** Runs every pending function, clearing its mark first, in ascending id order. A
        function may trigger ids (a later one runs in this pass, an earlier or its own in
        the next) or replace its own entry while it runs.
    */
    void handleAsyncUpdate() override;

private:
    struct Entry
    {
        bool pending = false;
        std::function<void()> function;
    };

    std::map<int, Entry> functions;

    JUCE_DECLARE_NON_COPYABLE (AsyncFunctionCaller)
};

} // namespace quorvelle_engine
