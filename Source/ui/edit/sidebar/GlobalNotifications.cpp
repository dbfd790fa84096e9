// The pop-up that announces notifications as they arrive: a small window that slides
// in at the top right of the screen and hides itself after ten seconds.

#include "GlobalNotifications.h"
#include "NotificationPanel.h"

#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../StripWindow.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/WindowManager.h"
#include "../../../misc/QuorvelleApp.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/NotificationCentre.h"

namespace
{
    // The lock is a function-local static, so it is constructed on first use and is ready however
    // early getInstance is called. It guards the pointer and the flags below, not the queue, which
    // has its own lock.
    juce::CriticalSection& getSingletonLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    GlobalNotifications* instance = nullptr;
    // Once instanceDeleted is set nothing clears it, so a late call during shutdown gets null
    // instead of a new object that nobody would delete.
    bool instanceDeleted = false, creating = false;

    // Null when there is no application object; callers also check the result before using it.
    MainWindow* getFrontMainWindow()
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getWindowManager().getFrontWindow();

        return nullptr;
    }
}

//==============================================================================
GlobalNotifications* GlobalNotifications::getInstance()
{
    const juce::ScopedLock sl (getSingletonLock());

    // A juce::CriticalSection can be entered again by the thread that holds it, so the lock alone
    // would not stop a nested call made while the constructor runs. The creating flag does: such a
    // call returns null rather than building a second instance.
    if (instance == nullptr && ! instanceDeleted && ! creating)
    {
        creating = true;
        instance = new GlobalNotifications();
        creating = false;
    }

    return instance;
}

GlobalNotifications::GlobalNotifications()
{
    // A juce::ValueTree is a handle to shared data, so this member refers to the centre's own
    // records. The listener belongs to this handle, which is why the tree is kept as a member.
    // Without a centre the tree stays invalid and only direct calls to showNotification bring
    // records in.
    if (auto* centre = NotificationCentre::getInstance())
        notifications = centre->state;

    notifications.addListener (this);
}

GlobalNotifications::~GlobalNotifications()
{
    // New records are cut off first, then the update that may still be pending, and then the
    // pop-up goes, since it holds a reference to this object.
    notifications.removeListener (this);
    cancelPendingUpdate();
    display.reset();

    const juce::ScopedLock sl (getSingletonLock());

    if (instance == this)
    {
        instance = nullptr;
        instanceDeleted = true;
    }
}

void GlobalNotifications::showNotification (const juce::ValueTree& record)
{
    {
        const juce::ScopedLock sl (lock);

        // Two juce::ValueTree handles are equal when they refer to the same data, so one record
        // queued twice is shown once, while two separate records with the same contents are both
        // kept.
        if (! queue.contains (record))
            queue.add (record);
    }

    // The caller may be on any thread, but windows belong to the message thread. The update runs
    // there later, and several calls made before it runs end in a single addPendingNotifications.
    triggerAsyncUpdate();
}

void GlobalNotifications::addPendingNotifications()
{
    if (display == nullptr)
        display = std::make_unique<NotificationDisplay> (*this);

    const juce::ScopedLock sl (lock);

    for (int i = queue.size(); --i >= 0;)
        display->addNotification (queue.getReference (i));

    queue.clear();
}

void GlobalNotifications::attemptToDelete (NotificationDisplay* d)
{
    // A request about a pop-up that is no longer the current one is ignored.
    if (d == nullptr || d != display.get())
        return;

    if (! d->isDragAndDropActive())
    {
        // From here d is a dangling pointer. The call may also have come from d's own timer,
        // button or Deleter, so those callers must not touch their members afterwards.
        display.reset();
        return;
    }

    // A drag still needs the window, so a timer asks again every 200 ms. Its callback comes back
    // to this method, and the check keeps that one timer going instead of making another.
    if (d->deleter == nullptr)
    {
        d->deleter = std::make_unique<NotificationDisplay::Deleter> (*d);
        d->deleter->startTimer (200);
    }
}

//==============================================================================
GlobalNotifications::NotificationDisplay::NotificationDisplay (GlobalNotifications& o)
    : owner (o),
      showButton (TRANS("Show Notifications"), 3, {}),
      closeButton (TRANS("Close"), new juce::Path (PredefinedGraphics::getInstance().cross), 3, {}, 0.4f)
{
    // Both are plain function members, so the pointer position and the clock can be replaced
    // without touching the timer logic.
    mousePosition = [] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); };
    clock = [] { return juce::Time::currentTimeMillis(); };

    treeView.setOpaque (false);
    root = std::make_unique<NotificationsTree> (list, false);
    root->refresh();
    shownTime = clock();

    for (auto* b : { &showButton, &closeButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    treeView.setRootItem (root.get());
    treeView.setRootItemVisible (false);
    treeView.setOpenCloseButtonsVisible (false);
    treeView.getViewport()->setScrollBarThickness (10);
    addAndMakeVisible (treeView);

    setAlwaysOnTop (true);
    // The window starts fully transparent; the slide in addNotification brings it to full opacity.
    setAlpha (0.0f);

    // Where windows are not allowed the component stays off the desktop, and slideTo then sets its
    // bounds and opacity directly.
    if (UIInteraction::canShowWindows())
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (false);
    }
}

GlobalNotifications::NotificationDisplay::~NotificationDisplay()
{
    deleter.reset();
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    // A juce::TreeView does not own its root item, and root is destroyed before treeView because
    // it is declared after it. Detaching it here keeps the tree from holding a deleted item.
    treeView.setRootItem (nullptr);
}

void GlobalNotifications::NotificationDisplay::addNotification (const juce::ValueTree& record)
{
    // A delayed delete that is still waiting is called off, because the window has a new row to
    // show.
    deleter.reset();

    const bool wasEmpty = list.isEmpty();
    list.add (record);
    root->refresh();

    // Only the first record places the window above the screen and starts the ten seconds. Later
    // ones make it grow without extending that time.
    if (wasEmpty)
    {
        setBounds (getBounds (0));
        shownTime = clock();
        startTimer (500);
    }

    slideTo (getBounds (1), 1.0f, false);
}

void GlobalNotifications::NotificationDisplay::slideTo (juce::Rectangle<int> target, float alpha, bool useProxy)
{
    // Off the desktop (no display) there is nothing to animate, and no display for a
    // proxy to be drawn on.
    if (isOnDesktop())
    {
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, alpha, 750, useProxy, 0.5, 0.5);
    }
    else
    {
        setBounds (target);
        setAlpha (alpha);
    }
}

juce::Rectangle<int> GlobalNotifications::NotificationDisplay::getBounds (int placement) const
{
    auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (auto* window = getFrontMainWindow())
        display = displays.getDisplayForPoint (window->getScreenPosition());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    return getBounds (placement, display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1024, 768));
}

// With a user area of 1920 by 1040 at the origin and rows 60 high in total, content is 84, so the
// window is 250 by 92 with x at 1665. Placement 0 puts y at -92, just above the area, and
// placement 1 at 5. Placement 2 adds 255, the full width plus the margin of 5, so x becomes 1920,
// exactly at the right edge.
juce::Rectangle<int> GlobalNotifications::NotificationDisplay::getBounds (int placement, juce::Rectangle<int> area) const
{
    int content = 24;

    for (int i = 0; i < root->getNumSubItems(); ++i)
        content += root->getSubItem (i)->getItemHeight();

    const int height = juce::jmin (content + 8, 250, area.getHeight());
    const int width = juce::jmin (area.getWidth(), 250);
    int x = area.getRight() - width - 5;

    if (placement == 2)
        x += 255;

    const int y = placement == 0 ? area.getY() - height : area.getY() + 5;
    return { x, y, width, height };
}

void GlobalNotifications::NotificationDisplay::hide()
{
    slideTo (getBounds (2), 0.0f, true);
    // This may delete the window, so it has to stay the last statement.
    owner.attemptToDelete (this);
}

void GlobalNotifications::NotificationDisplay::timerCallback()
{
    // While the pointer is over the window a tick does nothing, but the time keeps counting. If
    // the ten seconds have passed meanwhile, the first tick after the pointer leaves hides the
    // window.
    if (getScreenBounds().toFloat().contains (mousePosition()))
        return;

    if (clock() - shownTime >= 10000)
    {
        // The timer is stopped first because hide may delete this object.
        stopTimer();
        hide();
    }
}

void GlobalNotifications::NotificationDisplay::buttonClicked (juce::Button* b)
{
    if (b == &showButton)
    {
        if (auto* window = getFrontMainWindow())
            if (auto* strip = window->getContent().getCurrentStripWindow())
                strip->showNotificationPanel();
    }
    else if (b == &closeButton)
    {
        hide();   // may delete this
    }
}

void GlobalNotifications::NotificationDisplay::resized()
{
    // The cached shadow fits the old size, so it is dropped here and drawn again from the new
    // outline at the next paint.
    shadow = {};
    const int w = getWidth(), h = getHeight();
    outline.clear();
    outline.addRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h - 4), 2.0f);

    const int iw = juce::jmax (0, w - 4), ih = juce::jmax (0, h - 4);
    const int tb = juce::jmin (ih, 24);
    const int bh = juce::jmax (0, tb - 4);
    const int a = juce::jmax (0, iw - 4) - 4;
    const int cs = juce::jmin (a, bh);

    closeButton.setBounds (juce::jmax (0, iw - 4) + 2 - cs, 6, cs, bh);
    showButton.setBounds (6, 6, juce::jmin (a - cs, 120), bh);
    treeView.setBounds (6, tb + 6, juce::jmax (0, iw - 8) + 12, juce::jmax (0, ih - tb - 8));
}

void GlobalNotifications::NotificationDisplay::paint (juce::Graphics& g)
{
    // The shadow is rendered once per size and then reused. An image needs a width and height
    // above zero, hence the size check.
    if (! shadow.isValid() && getWidth() > 0 && getHeight() > 0)
    {
        shadow = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics sg (shadow);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb3), 8, { 0, 2 }).drawForPath (sg, outline);
    }

    if (shadow.isValid())
    {
        g.setOpacity (schemeColours.light.getFloatAlpha());
        g.drawImageAt (shadow, 0, 0);
        g.setOpacity (1.0f);
    }

    const auto panel = getPanelColour();

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawColouredPanel (g, getLocalBounds(), panel);
    else
        g.fillAll (panel);
}

juce::Colour GlobalNotifications::NotificationDisplay::getPanelColour()
{
    // The rows are written in the scheme's text colour: on the scheme's dark colour only
    // where that text is light. A scheme with dark text gets its container background.
    return schemeColours.schemeTextColour.getPerceivedBrightness() > 0.5f ? schemeColours.dark
                                                                           : schemeColours.containerBackground;
}
