// The settings tab of a main window.

#include "SettingsTab.h"
#include "../settings/SettingsPanel.h"

// Creates the settings panel on first need, whether the tab becomes visible, a page is asked for
// or getSettingsPanel is called. That method is the one place that makes the panel. The two
// getters and resized only look at it, and cope with null before then.
SettingsTab::SettingsTab()
    : TabBase ("Settings")
{
}

SettingsTab::~SettingsTab() = default;

SettingsPanel& SettingsTab::getSettingsPanel()
{
    if (panel == nullptr)
    {
        panel = std::make_unique<SettingsPanel>();
        addAndMakeVisible (*panel);
        // Adding the panel does not change the tab's own size, so it is laid out by hand here.
        resized();
    }

    return *panel;
}

quorvelle_engine::SelectionManager* SettingsTab::getSelectionManager()
{
    return panel != nullptr ? panel->getSelectionManager() : nullptr;
}

DetailComponentHolder* SettingsTab::getDetailComponentHolder()
{
    return panel != nullptr ? panel->getDetailComponentHolder() : nullptr;
}

void SettingsTab::showPage (const juce::String& title)
{
    getSettingsPanel().showPage (title);
}

void SettingsTab::createComponents()
{
    if (panel == nullptr)
        return;

    // The SafePointer becomes null if the tab is deleted before the message arrives.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsTab> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->rebuildPanel();
                                     });
}

void SettingsTab::rebuildPanel()
{
    if (panel == nullptr)
        return;

    // An index survives the panel's deletion and a change of language, which a page pointer or
    // title would not.
    int index = -1;

    for (int i = 0; i < panel->getNumPages(); ++i)
        if (panel->getPage (i) == panel->getCurrentPage())
            index = i;

    removeChildComponent (panel.get());
    panel.reset();
    getSettingsPanel();

    if (auto* page = panel->getPage (index))
        panel->showPage (page->getName());
}

void SettingsTab::resized()
{
    if (panel != nullptr)
        panel->setBounds (getLocalBounds());
}

void SettingsTab::visibilityChanged()
{
    if (isVisible())
        getSettingsPanel();
}
