// The Marketplace tab of a main window: it hosts the marketplace browser.
#pragma once

#include <ui/mainwindow/TabBase.h>

class BazaarBrowser;

/** The tab titled "Marketplace". Its browser takes the tab's area inset by 4 pixels and
    is shown exactly while the tab is; the page on show is saved with the window layout
    as MARKETPLACE's "lastUrl".
*/
class BazaarTab  : public TabBase
{
public:
    BazaarTab();
    ~BazaarTab() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override     { return nullptr; }

    /** Adds MARKETPLACE, with "lastUrl" when a page other than "about:blank" was shown. */
    void saveTabState (juce::XmlElement& windowElement) override;

    /** Reopens the page of a saved MARKETPLACE element (now, or once the browser is up). */
    void restoreState (const juce::XmlElement& marketplaceElement);

    /** Takes the web view out of the browser (the view object stays with it), so that
        nothing of it is left in the old window.
    */
    void tearDownBeforeMove() override;

    /** Drops a pending remake of the view, then has the browser make a fresh view that
        loads the page last shown (or the start page).
    */
    void recreateAfterMove() override;

    void resized() override;
    void visibilityChanged() override;

    BazaarBrowser& getBrowser() noexcept     { return *browser; }

private:
    std::unique_ptr<BazaarBrowser> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BazaarTab)
};

/** The first Marketplace tab of the open main windows; without one, a new one in the
    front window. Its window comes to the front with the tab selected. Null when there
    is no main window or this build cannot show web pages.
*/
BazaarTab* findBazaarTab();
