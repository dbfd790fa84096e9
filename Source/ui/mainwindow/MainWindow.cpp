// A top-level window of the application.

#include "MainWindow.h"
#include "MainWindowContent.h"
#include "WindowManager.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace
{
    /** The application's mark, for the window manager's icon. */
    juce::Image createWindowIcon()
    {
        int size = 0;

        if (auto* data = BinaryData::getNamedResource ("QuorvelleMark_svg", size))
        {
            if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
            {
                juce::Image icon (juce::Image::ARGB, 64, 64, true);
                juce::Graphics g (icon);
                drawable->drawWithin (g, icon.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
                return icon;
            }
        }

        return {};
    }
}

MainWindow::MainWindow (WindowManager& wm)
    : juce::DocumentWindow ("Quorvelle", schemeColours.background, juce::DocumentWindow::allButtons),
      windowManager (wm)
{
    CRASH_TRACER;
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (400, 300, 16384, 16384);

    content = new MainWindowContent();
    content->setSize (defaultWidth, defaultHeight);
    setContentOwned (content, true);

    if (auto icon = createWindowIcon(); icon.isValid())
        setIcon (icon);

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

void MainWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        instances->refreshFontsAndColours();

    setBackgroundColour (schemeColours.background);
}
