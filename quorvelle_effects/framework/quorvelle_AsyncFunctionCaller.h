// Callbacks kept under ids and run on the message thread for the ids marked from any thread.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** Folds changes signalled from any thread into one message-thread call per id: ids
    marked before the message thread runs are delivered once each, in ascending order.
    (The engine has a class of the same name; this is the effect suite's own.)
*/
class AsyncFunctionCaller  : private juce::AsyncUpdater
{
public:
    AsyncFunctionCaller() = default;
    ~AsyncFunctionCaller() override;

    /** Message thread, while the owner is built: registers or replaces the callback of
        an id, not pending.
    */
    void addFunction (int id, std::function<void()> callback);

    /** Any thread: marks the id pending and asks for a delivery; nothing for an id
        without a callback.
    */
    void updateAsync (int id);

private:
    struct Entry
    {
        std::atomic<bool> pending { false };
        std::function<void()> callback;
    };

    void handleAsyncUpdate() override;

    std::map<int, std::unique_ptr<Entry>> functions;

    JUCE_DECLARE_NON_COPYABLE (AsyncFunctionCaller)
};

} // namespace quorvelle
