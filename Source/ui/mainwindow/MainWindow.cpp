#include "MainWindow.h"
#include "WindowManager.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

MainWindow::MainWindow (WindowManager& wm)
    : juce::DocumentWindow ("Quorvelle",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons),
      windowManager (wm)
{
    CRASH_TRACER;
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (400, 300, 16384, 16384);

    auto* content = new juce::Component();
    content->setSize (1200, 800);
    setContentOwned (content, true);

    centreWithSize (getWidth(), getHeight());
}

MainWindow::~MainWindow()
{
    clearContentComponent();
}

MainWindow* MainWindow::findFor (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* w = dynamic_cast<MainWindow*> (c))
            return w;

    return nullptr;
}

void MainWindow::closeButtonPressed()
{
    // The window is deleted by its manager, so not from inside its own callback.
    juce::Component::SafePointer<MainWindow> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* w = safeThis.getComponent())
            w->windowManager.closeWindow (w);
    });
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow())
        windowManager.setFrontWindow (this);
}
