#include "WindowManager.h"
#include "MainWindow.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

WindowManager::WindowManager() = default;

WindowManager::~WindowManager()
{
    mainWindows.clear();
}

MainWindow* WindowManager::createNewWindow()
{
    CRASH_TRACER;
    auto* window = mainWindows.add (new MainWindow (*this));
    frontWindow = window;
    window->setVisible (true);
    return window;
}

MainWindow* WindowManager::getFrontWindow() const
{
    if (auto* w = frontWindow.getComponent())
        return w;

    return mainWindows.getFirst();
}

void WindowManager::setFrontWindow (MainWindow* w)
{
    if (mainWindows.contains (w))
        frontWindow = w;
}

void WindowManager::closeWindow (MainWindow* w)
{
    CRASH_TRACER;

    if (! mainWindows.contains (w))
        return;

    mainWindows.removeObject (w);

    if (mainWindows.isEmpty() && onLastWindowClosed != nullptr)
        onLastWindowClosed();
}

void WindowManager::closeAllWindows()
{
    CRASH_TRACER;

    while (auto* w = mainWindows.getLast())
        closeWindow (w);
}
