// The settings screen: the list of settings pages at the left and the chosen page beside it.
#include "SettingsPanel.h"
#include "ExternalControllerSettingsPanel.h"
#include "LoopSettingsPanel.h"
#include "PluginSettingsPanel.h"
#include "DevicesSettingsPanel.h"
#include "GeneralSettingsPanel.h"
#include "MidiSettingsPanel.h"

#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include "KeySettingsPanel.h"
#include "MarketplaceSettingsPanel.h"
#include "../../online/MarketplaceWebView.h"
#include "../../misc/QuorvelleApp.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

//==============================================================================
std::vector<std::unique_ptr<SettingsPanelComponent>> SettingsPanel::createStandardPages()
{
    std::vector<std::unique_ptr<SettingsPanelComponent>> list;

    // One line per page, in the order of the list: "Audio Devices", "MIDI Devices",
    // "Plugins", "General Behaviour", "Keyboard Shortcuts", "Loop Database",
    // "Control Surfaces", and "Marketplace" when the marketplace is on. Each page is
    // built here as list.push_back (std::make_unique<ThePage>()).
    // The device pages show the engine's device layer, which the application starts
    // before its first window; a screen built without one (some tests) leaves them out.
    if (auto* devices = quorvelle_engine::DeviceManager::getInstanceIfExists())
    {
        list.push_back (std::make_unique<DevicesSettingsPanel> (*devices));
        list.push_back (std::make_unique<MidiSettingsPanel> (*devices));
    }

    // These pages need no device layer. When the device pages are left out, this one becomes row
    // 0, the page the panel opens with.
    list.push_back (std::make_unique<PluginSettingsPanel>());
    list.push_back (std::make_unique<GeneralSettingsPanel>());

    // The key mappings are the running application's command manager's.
    if (QuorvelleApp::getApp() != nullptr)
        list.push_back (std::make_unique<KeySettingsPanel>());

    list.push_back (std::make_unique<LoopSettingsPanel>());
    list.push_back (std::make_unique<ExternalControllerSettingsPanel>());

    // The marketplace is on where its pages can be shown.
    if (MarketplaceWebView::isAvailable())
        list.push_back (std::make_unique<MarketplaceSettingsPanel>());

    return list;
}

//==============================================================================
SettingsPanel::SettingsPanel()
    : SettingsPanel (createStandardPages())
{
}

// Takes over the given pages, whose order becomes the order of the rows, and opens the first. An
// empty list gives a panel with no page open.
SettingsPanel::SettingsPanel (std::vector<std::unique_ptr<SettingsPanelComponent>> newPages)
{
    addAndMakeVisible (pageList);
    pageList.setRowHeight (30);
    pageList.updateContent();

    descriptionLabel.setJustificationType (juce::Justification::bottomLeft);
    // The label lies on top of the page list, so it has to let clicks through for the rows beneath
    // it to be selectable.
    descriptionLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (descriptionLabel);

    for (auto& page : newPages)
    {
        if (auto* propertyPage = dynamic_cast<PropertySetSettingsPanel*> (page.get()))
            propertyPage->rebuildPropertyPanel();

        // The panel's own list takes ownership here, leaving null pointers in newPages, so later
        // code must go through pages.
        pages.add (page.release());
    }

    // The pages are added without being made visible; showPage reveals the chosen one.
    for (auto* page : pages)
        addChildComponent (page);

    // The model is set once pages is filled, because the row count and the selection callback both
    // read it. Selecting row 0 then opens the first page through selectedRowsChanged and showPage.
    pageList.setModel (this);
    pageList.updateContent();
    pageList.selectRow (0, false, true);

    // JUCE calls this when the look and feel changes, so a new panel asks for its first colours
    // and fonts itself.
    lookAndFeelChanged();
}

SettingsPanel::~SettingsPanel()
{
    // With no current page, the two getters return null while the pages are being deleted, and
    // without a model the list cannot ask for rows that are going away.
    currentPage = nullptr;
    pageList.setModel (nullptr);

    for (int i = pages.size(); --i >= 0;)
        pages.remove (i);

    // Saving comes after the pages are deleted, so a setting that a page writes in its destructor
    // is still included.
    GlobalFunctions::saveSettings();
    UserSettings::getInstance().save();
}

//==============================================================================
SettingsPanelComponent* SettingsPanel::findPage (const juce::String& title) const
{
    // Case is ignored, and the search runs to the end, so the last of several pages with the same
    // title is returned. The result is null when none matches.
    SettingsPanelComponent* found = nullptr;

    for (auto* page : pages)
        if (page->getName().equalsIgnoreCase (title))
            found = page;

    return found;
}

void SettingsPanel::showPage (const juce::String& title)
{
    auto* candidate = findPage (title);

    // Hiding comes before the early return, so it happens even when the page asked for is already
    // current. A title that matches no page hides them all.
    for (auto* page : pages)
        if (page != candidate)
            page->setVisible (false);

    if (candidate == currentPage)
        return;

    // This must be set before the row is selected below. Selecting a new row calls
    // selectedRowsChanged, which calls showPage again with the same title, and that inner call
    // ends at the comparison above.
    currentPage = candidate;
    juce::String description;

    if (candidate != nullptr)
    {
        description = candidate->getDescription();
        candidate->setVisible (true);
        // JUCE calls resized by itself only when the size changes, and this page may have received
        // its bounds while hidden, so the layout is run explicitly.
        candidate->resized();

        const int row = pages.indexOf (candidate);
        pageList.selectRow (row, false, true);
        pageList.scrollToEnsureRowIsOnscreen (row);
    }
    else
    {
        // Clearing the selection reports row -1, which selectedRowsChanged ignores, so no page is
        // reopened.
        pageList.deselectAllRows();
    }

    repaint();
    GlobalFunctions::saveSettings();
    descriptionLabel.setText (description, juce::dontSendNotification);
}

SelectionManager* SettingsPanel::getSelectionManager()
{
    // Null when no page is open, as after showPage was given an unknown title.
    return currentPage != nullptr ? currentPage->getSelectionManager() : nullptr;
}

DetailComponentHolder* SettingsPanel::getDetailComponentHolder()
{
    return currentPage != nullptr ? currentPage->getDetailComponentHolder() : nullptr;
}

//==============================================================================
int SettingsPanel::getNumRows()
{
    return pages.size();
}

bool SettingsPanel::isUsingBuiltInTypeface()
{
    // Asking must not create the instances as a side effect. While there are none, the built-in
    // typeface is assumed.
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    return instances == nullptr || instances->isUsingDefaultTypeface();
}

void SettingsPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRect (0, 0, width, height);
    }

    // JUCE may ask for rows beyond the end of the list; the lookup gives null for those, and no
    // text is drawn.
    if (auto* page = pages[row])
    {
        g.setColour (rowIsSelected ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour);
        // The built-in typeface is drawn 15% larger: 17 x 1.15 = 19.55.
        g.setFont (isUsingBuiltInTypeface() ? 19.55f : 17.0f);
        g.drawFittedText (page->getName(), 6, 0, std::max (0, width - 12), std::max (0, height),
                          juce::Justification::centredLeft, 1);
    }
}

void SettingsPanel::selectedRowsChanged (int lastRowSelected)
{
    // The row is -1 when the selection has been cleared. A valid row is opened by its page's
    // title, so clicks and calls by title share one path.
    if (lastRowSelected >= 0 && lastRowSelected < pages.size())
        if (auto* page = pages[lastRowSelected])
            showPage (page->getName());
}

juce::MouseCursor SettingsPanel::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
void SettingsPanel::paint (juce::Graphics& g)
{
    // Undoes the 6 pixel margin set in resized. With a column of 200 and a height of 600, the list
    // is 188 x 588 at (6, 6) and the background covers 200 x 600 from (0, 0).
    const auto area = pageList.getBounds().expanded (6);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, area);
    else
        g.fillRect (area);
}

void SettingsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // In a panel narrower than the list column, the list takes the full width and the pages get
    // none.
    const int column = std::min (w, listColumnWidth);

    pageList.setBounds (6, 6, std::max (0, column - 12), std::max (0, h - 12));

    const auto list = pageList.getBounds();
    // Covers nearly the same area as the list; the bottom-left justification set in the
    // constructor puts the description at its foot.
    descriptionLabel.setBounds (list.getX() + 2, list.getY() + 4,
                                std::max (0, list.getWidth() - 4), std::max (0, list.getHeight() - 8));

    // The gap shrinks before the page width could go negative. With a column of 200, a width of
    // 800 gives a gap of 4 and pages 596 wide, while a width of 202 gives a gap of 2 and pages 0
    // wide.
    const int gap = std::min (w - column, 4);

    // Hidden pages get their bounds too, so a page already has its place when showPage reveals it.
    for (auto* page : pages)
        page->setBounds (column + gap, 0, w - column - gap, h);
}

void SettingsPanel::lookAndFeelChanged()
{
    // The list and the label stay transparent so that the background drawn in paint shows through
    // both.
    pageList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    descriptionLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    descriptionLabel.setColour (juce::Label::textColourId, schemeColours.schemeTextColour);
    // The description grows by 20% with the built-in typeface: 13 x 1.2 = 15.6.
    descriptionLabel.setFont (juce::Font (isUsingBuiltInTypeface() ? 15.6f : 13.0f, juce::Font::plain));
}
