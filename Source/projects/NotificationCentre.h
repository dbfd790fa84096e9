// The user's notifications: short records of things the application finished in the
// background, kept in the notifications file of the preferences folder.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process-wide list of notification records and its file.

    A record is a NOTIFICATION tree without children: "name", "time" (milliseconds since
    1970), "description", and when given "type", "image" (a 128-pixel-wide PNG in the
    framework's base-64 text form) and "file". The list, newest first, is the NOTIFICATIONS
    tree `state`, stored as its XML text in "Notifications.qvlntfcs". Records may be queued
    from any thread; they are inserted on the message thread, and the file is rewritten
    after every batch.
*/
class NotificationCentre  : private juce::AsyncUpdater
{
public:
    /** A centre on the given file, loaded from it (an empty list when it is missing or
        does not parse). The application's own is reached through getInstance.
    */
    explicit NotificationCentre (const juce::File& notificationsFile);
    ~NotificationCentre() override;

    /** The application's centre on the preferences folder's file, created on the first
        call; none once deleteInstance has run (shutdown), for the rest of the process.
    */
    static NotificationCentre* getInstance();

    /** Deletes the application's centre, which saves its file; called at shutdown. */
    static void deleteInstance();

    /** A new record; not added anywhere. Any thread. An empty type gives no "type", an
        image narrower or lower than 1 pixel no "image".
    */
    static juce::ValueTree createNotification (const juce::String& name, const juce::String& description,
                                               const juce::String& type, const juce::Image& image);

    /** Queues a NOTIFICATION record for insertion at the top of the list; trees of any
        other type are ignored. Any thread.
    */
    void addNotification (const juce::ValueTree&);

    /** Writes the list to the file: to a temporary file beside it, moved over it only
        when written whole, so a failed write leaves the previous file.
    */
    void saveNotificationsFile();

    /** Asks whether to remove every notification and does so (saving) on OK. */
    void clearAllNotifications();

    /** Inserts the queued records now (as the asynchronous update does). */
    void insertPendingNotifications()       { handleAsyncUpdate(); }

    const juce::File file;

    /** The NOTIFICATIONS tree (message thread). */
    juce::ValueTree state;

private:
    juce::CriticalSection lock;
    juce::Array<juce::ValueTree> pending;

    void loadNotifications();
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationCentre)
};
