// The Marketplace tab of a main window: it hosts the marketplace browser.

#include "BazaarTab.h"
#include "BazaarBrowser.h"

#include <misc/QuorvelleApp.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>

// The browser is added without being shown, because addChildComponent leaves visibility alone;
// visibilityChanged later copies the tab's own state to it.
BazaarTab::BazaarTab()
    : TabBase ("Marketplace"), browser (std::make_unique<BazaarBrowser>())
{
    addChildComponent (*browser);
}

// Defined here because the header only forward-declares BazaarBrowser, and the unique_ptr needs
// the complete type to delete it.
BazaarTab::~BazaarTab() = default;

void BazaarTab::saveTabState (juce::XmlElement& windowElement)
{
    auto* element = windowElement.createNewChildElement ("MARKETPLACE");

    // Without a page worth reopening the element is still written, just without "lastUrl".
    if (browser->pimpl != nullptr && browser->pimpl->currentUrl.isNotEmpty() && browser->pimpl->currentUrl != "about:blank")
        element->setAttribute ("lastUrl", browser->pimpl->currentUrl);
}

void BazaarTab::restoreState (const juce::XmlElement& marketplaceElement)
{
    // Until the browser has its pimpl there is nothing to load into, so a copy of the element is
    // left in pendingState; the caller's element need not outlive this call.
    if (browser->pimpl != nullptr)
        browser->pimpl->restoreLastUrl (marketplaceElement);
    else
        browser->pendingState = std::make_unique<juce::XmlElement> (marketplaceElement);
}

void BazaarTab::tearDownBeforeMove()
{
    // The parent check matters because the view may exist without being a child of pimpl at this
    // moment.
    if (auto* pimpl = browser->pimpl.get())
        if (auto* view = pimpl->browser.get(); view != nullptr && view->getParentComponent() == pimpl)
            pimpl->removeChildComponent (view);

    browser->repaint();
}

void BazaarTab::recreateAfterMove()
{
    if (auto* pimpl = browser->pimpl.get())
    {
        // The pending remake goes first so that it cannot act on the new view, and the old view is
        // destroyed before its successor is made.
        pimpl->recreater.reset();
        pimpl->browser.reset();
        pimpl->createBrowser();
    }
}

void BazaarTab::resized()
{
    // A tab narrower than 8 pixels gives the browser width 0 instead of a negative one.
    browser->setBounds (4, 4, std::max (0, getWidth() - 8), std::max (0, getHeight() - 8));
}

void BazaarTab::visibilityChanged()
{
    browser->setVisible (isVisible());
}

//==============================================================================
BazaarTab* findBazaarTab()
{
    auto* app = QuorvelleApp::getApp();

    if (app == nullptr)
        return nullptr;

    auto& windows = app->getWindowManager();
    MainWindow* window = nullptr;
    BazaarTab* tab = nullptr;

    for (auto* w : windows.getMainWindows())
        if ((tab = w->getContent().getMarketplaceTab()) != nullptr)
        {
            window = w;
            break;
        }

    // Here window is either the one that broke the loop or the front window, so it is not null
    // whenever tab is not null.
    if (tab == nullptr && (window = windows.getFrontWindow()) != nullptr)
        tab = window->getContent().createMarketplaceTab();

    if (tab == nullptr)
        return nullptr;

    window->toFront (true);
    window->getContent().showTab (tab);
    return tab;
}
