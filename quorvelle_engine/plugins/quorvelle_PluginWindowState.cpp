// Whether a plug-in's window is shown.
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

PluginWindowState::PluginWindowState() = default;

// Drops the window directly and not through hide: the subclass part is already destroyed here, so
// deletesWindowWhenHidden would give the base class's answer.
PluginWindowState::~PluginWindowState()
{
    stopTimer();
    windowHolder.reset();
}

void PluginWindowState::addShowRequest()
{
    ++showRequestCount;
    // Restarts the countdown, so a request taken back and another added within 100 ms lead to one
    // decision on the final count, without the window flickering.
    startTimer (decisionDelayMs);
}

void PluginWindowState::removeShowRequest()
{
    // Held at 0, so that a surplus removal cannot cancel out the next request.
    showRequestCount = std::max (0, showRequestCount - 1);
    startTimer (decisionDelayMs);
}

void PluginWindowState::openedByUser()
{
    userClosed = false;
    show();
}

void PluginWindowState::closedByUser()
{
    userClosed = true;
    stopTimer();
    hide();
}

void PluginWindowState::showAtOnce()
{
    userClosed = false;
    stopTimer();
    show();
}

void PluginWindowState::deleteWindow()
{
    stopTimer();
    windowHolder.reset();
}

bool PluginWindowState::isWindowShowing() const
{
    return windowHolder != nullptr && windowHolder->isVisible();
}

void PluginWindowState::show()
{
    if (windowHolder == nullptr)
        windowHolder = createWindow();

    if (windowHolder != nullptr)
    {
        windowHolder->setVisible (true);
        windowHolder->toFront (false);
        // Set only when a window exists; handleTileClick measures its 300 ms from here.
        lastShownMs = juce::Time::currentTimeMillis();
    }
}

void PluginWindowState::handleTileClick (int numberOfClicks)
{
    const ScopedCrashTrace trace (__FILE__, "handleTileClick", __LINE__);
    const bool showing = isWindowShowing();

    if (numberOfClicks < 2)
    {
        if (showing || UserSettings::getInstance().getBool ("windowsDoubleClick", false))
            return;

        showAtOnce();
        return;
    }

    // A double click arrives as click 1, then click 2. If click 1 opened the window and click 2
    // follows 150 ms later, it returns here and does not close the window again.
    if (juce::Time::currentTimeMillis() - lastShownMs < 300)
        return;

    if (! showing)
        showAtOnce();
    else
        closedByUser();
}

void PluginWindowState::hide()
{
    if (windowHolder == nullptr)
        return;

    if (deletesWindowWhenHidden())
    {
        windowHolder.reset();
        return;
    }

    const ScopedCrashTrace trace (__FILE__, "hide", __LINE__);
    windowHolder->setVisible (false);
}

void PluginWindowState::timerCallback()
{
    // JUCE timers repeat, so it is stopped first to make each decision run once; only the wait for
    // a modal component starts it again.
    stopTimer();

    if (showRequestCount > 0)
    {
        // A window brought to the front under a menu or dialog that is waiting for its
        // answer (a selection changed by the press that opened a menu) keeps both
        // fighting for the front until the stack runs out: it waits for the answer.
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
            modal != nullptr && modal->getNumModalComponents() > 0)
        {
            startTimer (decisionDelayMs);
            return;
        }

        // A window already showing is left where it is and not raised again.
        if (isWindowShowing())
            return;

        if (! UserSettings::getInstance().getBool ("windowsDoubleClick", false) && ! userClosed)
            show();

        return;
    }

    if (! windowLocked)
        hide();
}

} // namespace quorvelle_engine
