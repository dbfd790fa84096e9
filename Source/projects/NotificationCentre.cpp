// The user's notifications: short records of things the application finished in the
// background, kept in the notifications file of the preferences folder.

#include "NotificationCentre.h"

#include "../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace
{
    // A static inside a function is built on first use, under the language's own guard, so the
    // lock is there however early a thread asks for it.
    juce::CriticalSection& getSingletonLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    NotificationCentre* instance = nullptr;
    // Both are guarded by the singleton lock. The lock can be taken again by the thread that holds
    // it, so "creating" is what stops a call made during construction from building a second
    // instance.
    bool instanceDeleted = false, creating = false;
}

NotificationCentre::NotificationCentre (const juce::File& f) : file (f)
{
    loadNotifications();
}

NotificationCentre::~NotificationCentre()
{
    // Must come first, so that no queued handleAsyncUpdate can run on an object that is being
    // destroyed.
    cancelPendingUpdate();
    saveNotificationsFile();

    const juce::ScopedLock sl (getSingletonLock());

    if (instance == this)
        instance = nullptr;
}

// Creates the centre on first use. After deleteInstance it returns null for good, so callers must
// test the result.
NotificationCentre* NotificationCentre::getInstance()
{
    // Download jobs ask from their pool threads: the pointer is read under the lock.
    const juce::ScopedLock sl (getSingletonLock());

    if (instance == nullptr && ! instanceDeleted && ! creating)
    {
        creating = true;
        instance = new NotificationCentre (getPreferencesFolder().getChildFile ("Notifications.qvlntfcs"));
        creating = false;
    }

    return instance;
}

void NotificationCentre::deleteInstance()
{
    const juce::ScopedLock sl (getSingletonLock());
    // Set before the deletion, so that no later call builds a new centre. The destructor takes the
    // same lock again, which works because it is held by this thread.
    instanceDeleted = true;
    delete instance;
    instance = nullptr;
}

juce::ValueTree NotificationCentre::createNotification (const juce::String& name, const juce::String& description,
                                                        const juce::String& type, const juce::Image& image)
{
    juce::ValueTree record ("NOTIFICATION");
    record.setProperty ("name", name, nullptr);
    record.setProperty ("time", juce::Time::currentTimeMillis(), nullptr);
    record.setProperty ("description", description, nullptr);

    // The property is left out when there is no type, so its absence means "none given".
    if (type.isNotEmpty())
        record.setProperty ("type", type, nullptr);

    if (image.isValid() && image.getWidth() >= 1 && image.getHeight() >= 1)
    {
        const int width = 128;
        const auto ratio = (double) image.getWidth() / (double) image.getHeight();
        // Keeps the proportions at a fixed width of 128: 640 x 360 gives 72. A very flat image of
        // 2000 x 5 would round to 0, hence the minimum of 1.
        const int height = juce::jmax (1, juce::roundToInt (width / ratio));
        const auto thumbnail = image.rescaled (width, height, juce::Graphics::highResamplingQuality);

        juce::MemoryOutputStream png;

        // MemoryBlock uses its own base-64 form, with the size in front, so the text has to be
        // read back with fromBase64Encoding.
        if (juce::PNGImageFormat().writeImageToStream (thumbnail, png))
            record.setProperty ("image", png.getMemoryBlock().toBase64Encoding(), nullptr);
    }

    return record;
}

// Records wait in a list under the lock until handleAsyncUpdate moves them to the state on the
// message thread. A ValueTree shares its node, so the caller should not change the record
// afterwards.
void NotificationCentre::addNotification (const juce::ValueTree& record)
{
    if (! record.hasType ("NOTIFICATION"))
        return;

    {
        const juce::ScopedLock sl (lock);
        pending.add (record);
    }

    triggerAsyncUpdate();
}

void NotificationCentre::handleAsyncUpdate()
{
    // Several calls to addNotification can end in one update, so the whole list is taken: with X
    // present and A, B queued, the result is B, A, X.
    const juce::ScopedLock sl (lock);

    if (pending.isEmpty())
        return;

    // The last one queued ends first in the list. Listeners (the pop-up) hear of each
    // insertion at once, with this lock held.
    for (auto& record : pending)
        state.addChild (record, 0, nullptr);

    pending.clearQuick();
    pending.minimiseStorageOverheads();
    saveNotificationsFile();
}

void NotificationCentre::loadNotifications()
{
    // The file is parsed as outside input: no entity is resolved, no depth unbounded.
    auto parsed = quorvelle_engine::SafeXmlParser::parseFile (file);

    if (parsed.xml != nullptr)
        state = juce::ValueTree::fromXml (*parsed.xml);

    // A missing or malformed file leads to an empty list, so records always have a valid tree to
    // go into.
    if (! state.isValid())
        state = juce::ValueTree ("NOTIFICATIONS");
}

void NotificationCentre::saveNotificationsFile()
{
    // A centre without a file keeps its records in memory only.
    if (file == juce::File())
        return;

    juce::TemporaryFile temp (file);
    bool written = false;

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.openedOk())
        {
            const auto text = state.toXmlString();
            written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            // Flushing first lets the status show a write that fails late. Only a complete file
            // replaces the old one; otherwise the temporary file is deleted and the old one stays.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && temp.getFile().existsAsFile())
        temp.overwriteTargetFileWithTemporary();
}

void NotificationCentre::clearAllNotifications()
{
    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Remove all notifications?"),
                                          TRANS("Are you sure you want to clear the list of notifications?") + "\n"
                                            + TRANS("Downloaded files will still be available from the various libraries.")))
        return;

    // Children go one at a time, from the end so that the remaining indexes hold, and listeners
    // hear of each removal.
    for (int i = state.getNumChildren(); --i >= 0;)
        state.removeChild (i, nullptr);

    saveNotificationsFile();
}
