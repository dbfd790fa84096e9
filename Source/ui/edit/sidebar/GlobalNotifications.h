// The pop-up that announces notifications as they arrive: a small window that slides
// in at the top right of the screen and hides itself after ten seconds.
#pragma once

#include "NotificationsTree.h"

#include "../../projects/media/MediaListComponent.h"
#include "../../widgets/FocusReturningDragContainer.h"
#include "../../widgets/StandardButton.h"

//==============================================================================
/** Collects the records to announce: every record inserted into the notification
    centre while this exists, and records handed to showNotification directly (which
    are shown but not stored). One per process.
*/
class GlobalNotifications  : public juce::DeletedAtShutdown,
                             private juce::ValueTree::Listener,
                             private juce::AsyncUpdater
{
public:
    /** The one instance, created on the first call; none once it has been deleted. */
    static GlobalNotifications* getInstance();

    ~GlobalNotifications() override;

    /** Queues the record for the pop-up (once, while it waits). Any thread. */
    void showNotification (const juce::ValueTree&);

    /** Hands the queued records to the pop-up, creating it when there is none. */
    void addPendingNotifications();

    class NotificationDisplay;

    /** The pop-up shown now, or null. */
    NotificationDisplay* getDisplay() const noexcept     { return display.get(); }

    /** Deletes the pop-up unless a drag from it is going on; then tries again every
        200 ms until it can.
    */
    void attemptToDelete (NotificationDisplay*);

    //==============================================================================
    /** The pop-up window: a "Show Notifications" button, a close button and the rows of
        the records it was given since it appeared.
    */
    class NotificationDisplay  : public juce::Component,
                                 public FocusReturningDragContainer,
                                 private juce::Timer,
                                 private juce::Button::Listener
    {
    public:
        explicit NotificationDisplay (GlobalNotifications&);
        ~NotificationDisplay() override;

        /** Appends the record and slides the window into view (or lets it grow). */
        void addNotification (const juce::ValueTree&);

        /** The window's screen rectangle: 0 above the top edge, 1 shown, 2 beyond the
            right edge; in a user area of the display (the front main window's, or the
            main display's).
        */
        juce::Rectangle<int> getBounds (int placement) const;

        /** The same, for a user area. */
        juce::Rectangle<int> getBounds (int placement, juce::Rectangle<int> userArea) const;

        /** Slides the window out to the right and deletes it once no drag holds it. */
        void hide();

        void resized() override;
        void paint (juce::Graphics&) override;

        /** The colour of the window's panel: one the rows' text can be read on. */
        static juce::Colour getPanelColour();

        /** What the timer does every 500 ms: hides the window ten seconds after it
            appeared, unless the mouse pointer is over it.
        */
        void timerCallback() override;

        /** Where the mouse pointer is (the main mouse source's screen position). */
        std::function<juce::Point<float>()> mousePosition;

        /** The clock the ten seconds are measured with, in milliseconds. */
        std::function<juce::int64()> clock;

        GlobalNotifications& owner;
        juce::Array<juce::ValueTree> list;
        TreeViewWhichIgnoresFileDrag treeView;
        std::unique_ptr<NotificationsTree> root;
        juce::int64 shownTime = 0;
        juce::Path outline;
        juce::Image shadow;
        StandardButton showButton, closeButton;

        struct Deleter  : public juce::Timer
        {
            explicit Deleter (NotificationDisplay& d) : display (d) {}
            void timerCallback() override       { display.owner.attemptToDelete (&display); }
            NotificationDisplay& display;
        };

        std::unique_ptr<Deleter> deleter;

    private:
        void slideTo (juce::Rectangle<int> target, float alpha, bool useProxy);
        void buttonClicked (juce::Button*) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationDisplay)
    };

private:
    GlobalNotifications();

    juce::ValueTree notifications;
    juce::CriticalSection lock;
    juce::Array<juce::ValueTree> queue;
    std::unique_ptr<NotificationDisplay> display;

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override   { showNotification (child); }
    void handleAsyncUpdate() override                                              { addPendingNotifications(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalNotifications)
};
