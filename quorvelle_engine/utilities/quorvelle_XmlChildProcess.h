// What the program and its child copies (the scanners) share: one-line XML messages,
// the replies a parent collects, and a child that handles its requests one at a time.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The element as one line of UTF-8 text without a declaration, as a message. */
juce::MemoryBlock toChildProcessMessage (const juce::XmlElement&);

/** The element a message holds, or null when it is not XML. */
std::unique_ptr<juce::XmlElement> parseChildProcessMessage (const juce::MemoryBlock&);

//==============================================================================
/** The replies a parent has received and not yet claimed; safe between the link's
    thread that adds and the thread that waits.
*/
class ChildProcessReplies
{
public:
    /** Keeps the message when it is an element of the tag (ignoring case). */
    void addIfTagged (const juce::MemoryBlock&, const juce::String& tag);

    /** Takes out the newest reply whose "id" is the request number, or null. */
    std::unique_ptr<juce::XmlElement> take (int requestID);

private:
    juce::OwnedArray<juce::XmlElement> replies;
    juce::CriticalSection lock;
};

//==============================================================================
/** A child's end of the link: each message that parses is queued on the link's
    thread and handled on the message thread, one at a time in arrival order, even
    when handling one runs the message loop. The child ends at once when its parent
    goes.
*/
class QueuedChildProcessWorker  : public juce::ChildProcessWorker,
                                  private juce::AsyncUpdater
{
public:
    QueuedChildProcessWorker() = default;
    ~QueuedChildProcessWorker() override;

    void handleMessageFromCoordinator (const juce::MemoryBlock&) override;
    void handleConnectionMade() override {}
    void handleConnectionLost() override;

protected:
    /** Handles one request on the message thread. */
    virtual void handleRequest (const juce::XmlElement&) = 0;

private:
    void handleAsyncUpdate() override;

    juce::OwnedArray<juce::XmlElement> incoming;
    juce::CriticalSection incomingLock;
    bool handling = false;

    JUCE_DECLARE_NON_COPYABLE (QueuedChildProcessWorker)
};

} // namespace quorvelle_engine
