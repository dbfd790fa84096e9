// One-line XML messages between the program and its child copies.

#include <quorvelle_engine/utilities/quorvelle_XmlChildProcess.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>

#include <cstdlib>

namespace quorvelle_engine
{

juce::MemoryBlock toChildProcessMessage (const juce::XmlElement& e)
{
    const auto text = e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

std::unique_ptr<juce::XmlElement> parseChildProcessMessage (const juce::MemoryBlock& mb)
{
    return SafeXmlParser::parseText (mb.toString()).xml;
}

//==============================================================================
void ChildProcessReplies::addIfTagged (const juce::MemoryBlock& mb, const juce::String& tag)
{
    if (auto xml = parseChildProcessMessage (mb))
        if (xml->getTagName().equalsIgnoreCase (tag))
        {
            const juce::ScopedLock sl (lock);
            replies.add (xml.release());
        }
}

std::unique_ptr<juce::XmlElement> ChildProcessReplies::take (int requestID)
{
    const juce::ScopedLock sl (lock);

    for (int i = replies.size(); --i >= 0;)
        if (replies.getUnchecked (i)->getIntAttribute ("id") == requestID)
            return std::unique_ptr<juce::XmlElement> (replies.removeAndReturn (i));

    return {};
}

//==============================================================================
QueuedChildProcessWorker::~QueuedChildProcessWorker()
{
    cancelPendingUpdate();
}

void QueuedChildProcessWorker::handleMessageFromCoordinator (const juce::MemoryBlock& mb)
{
    if (auto xml = parseChildProcessMessage (mb))
    {
        {
            const juce::ScopedLock sl (incomingLock);
            incoming.add (xml.release());
        }

        triggerAsyncUpdate();
    }
}

void QueuedChildProcessWorker::handleConnectionLost()
{
    // Ends at once, whatever the message thread is doing (a plug-in that hangs as it is
    // scanned): the formats are never destroyed, and their files go with the child's
    // temporary folder.
    ChildProcessTemporaryFolder::removeBeforeQuickExit();
    std::_Exit (0);
}

void QueuedChildProcessWorker::handleAsyncUpdate()
{
    // A request whose handling runs the message loop: one arriving meanwhile waits for
    // this loop to take it.
    if (handling)
        return;

    const juce::ScopedValueSetter<bool> busy (handling, true);

    for (;;)
    {
        std::unique_ptr<juce::XmlElement> message;

        {
            const juce::ScopedLock sl (incomingLock);

            if (incoming.isEmpty())
                return;

            message.reset (incoming.removeAndReturn (0));
        }

        handleRequest (*message);
    }
}

} // namespace quorvelle_engine
