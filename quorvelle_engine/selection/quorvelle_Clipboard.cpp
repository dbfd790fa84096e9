/*
 * Holds copied content as XML trees and sends a change message whenever that content is altered.
 * Copies come in through addItem; discarded elements and emptied clip sets move from items to
 * removedItems, where a one-second timer deletes them. Each element is thus owned by one of the
 * two arrays or by its parent element.
 */
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

JUCE_IMPLEMENT_SINGLETON (Clipboard)

Clipboard::Clipboard() = default;

Clipboard::~Clipboard()
{
    stopTimer();
    // Clears the singleton pointer so that it does not go on naming a deleted object.
    clearSingletonInstance();
}

void Clipboard::clear()
{
    CRASH_TRACER;

    items.clear (true);
    changeBroadcaster.sendChangeMessage();
}

void Clipboard::addItem (const juce::XmlElement& element)
{
    CRASH_TRACER;

    items.add (new juce::XmlElement (element));
    changeBroadcaster.sendChangeMessage();
}

void Clipboard::checkSourcesStillExist (const ProjectItemExistsFunction& projectItemExists)
{
    CRASH_TRACER;

    const auto clipSetTag = ModelIdsExtra::CLIPSET.toString();

    for (int i = items.size(); --i >= 0;)
    {
        auto* item = items.getUnchecked (i);

        if (! item->getTagName().equalsIgnoreCase (clipSetTag))
            continue;

        for (auto* entry = item->getFirstChildElement(); entry != nullptr;)
        {
            auto* next = entry->getNextElement();
            const auto source = ProjectItemID::fromString (entry->getStringAttribute (ModelIds::source));

            // An invalid id or an empty function counts as missing, so a call without a function
            // strips each clip set.
            const bool exists = source.isValid()
                                 && projectItemExists != nullptr
                                 && projectItemExists (source);

            if (! exists)
            {
                item->removeChildElement (entry, true);
                changeBroadcaster.sendChangeMessage();
            }

            entry = next;
        }

        if (item->getFirstChildElement() == nullptr)
        {
            removedItems.add (items.removeAndReturn (i));
            // Starting again resets a running timer, so elements removed at 0 and 0.6 seconds are
            // both deleted at about 1.6 seconds.
            startTimer (1000);
            changeBroadcaster.sendChangeMessage();
        }
    }
}

bool Clipboard::discard (const juce::XmlElement& element)
{
    CRASH_TRACER;
    juce::XmlElement* taken = nullptr;

    for (int i = 0; i < items.size() && taken == nullptr; ++i)
    {
        auto* item = items.getUnchecked (i);

        if (item == &element)
        {
            taken = items.removeAndReturn (i);
            break;
        }

        for (auto* entry : item->getChildIterator())
        {
            if (entry == &element)
            {
                // Detached without deletion, as removedItems takes it over; the loop must stop
                // because its iterator would step on from a detached entry.
                item->removeChildElement (entry, false);
                taken = entry;
                break;
            }
        }
    }

    if (taken == nullptr)
        return false;

    removedItems.add (taken);
    startTimer (1000);
    changeBroadcaster.sendChangeMessage();
    return true;
}

void Clipboard::timerCallback()
{
    stopTimer();
    removedItems.clear (true);
}

} // namespace quorvelle_engine
