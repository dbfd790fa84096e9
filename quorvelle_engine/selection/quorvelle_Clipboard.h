#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

#include <functional>

namespace quorvelle_engine
{

/** The engine's own clipboard of structured content, separate from the system's
    text clipboard: each entry is an XML element tree made by a SelectableClass when
    the user copies (a "CLIPSET" of clips, a set of tracks, plug-in states, notes ...).

    One process-wide object, made on first use and deleted at shutdown. It is used on
    the message thread; listeners register with changeBroadcaster and are told
    asynchronously, once for any number of changes.
*/
class Clipboard : public juce::DeletedAtShutdown,
                  public juce::Timer
{
public:
    ~Clipboard() override;

    JUCE_DECLARE_SINGLETON (Clipboard, false)

    /** Deletes every item and sends a change message, also when already empty. */
    void clear();

    /** Appends a deep copy of the element (the caller keeps its own) and sends a
        change message.
    */
    void addItem (const juce::XmlElement&);

    /** The content, in the order added. */
    const juce::OwnedArray<juce::XmlElement>& getItems() const noexcept   { return items; }

    /** Answers whether a project has the item (the project manager's look-up). */
    using ProjectItemExistsFunction = std::function<bool (ProjectItemID)>;

    /** Removes the clip entries of every "CLIPSET" item whose source project item no
        longer exists; an entry whose "source" is absent or does not parse names no
        item and is removed too. A clip set left
        without entries leaves the content and is deleted about a second later, so
        that views still showing it can refresh first. The project model calls this
        after it removes a project item or closes a project.
    */
    void checkSourcesStillExist (const ProjectItemExistsFunction& projectItemExists);

    /** Takes one element out of the content: an item, or one entry of an item. It is
        not deleted at once but kept until the timer fires a second later, so that views
        still showing it can refresh first; then a change message is sent. Nothing
        happens for an element that is not in the content. Returns whether it was.
    */
    bool discard (const juce::XmlElement&);

    /** Stops the timer and deletes the items taken out of the content. */
    void timerCallback() override;

    juce::ChangeBroadcaster changeBroadcaster;

private:
    Clipboard();

    juce::OwnedArray<juce::XmlElement> items;
    juce::OwnedArray<juce::XmlElement> removedItems;   // emptied clip sets, kept until the timer fires

    JUCE_DECLARE_NON_COPYABLE (Clipboard)
};

} // namespace quorvelle_engine
