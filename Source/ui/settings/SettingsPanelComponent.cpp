// The base of every settings page, and the page whose settings are rows of a property panel.
#include "SettingsPanelComponent.h"

#include "../QuorvelleLookAndFeelMethods.h"
#include "../ColourScheme.h"

using namespace quorvelle_engine;

//==============================================================================
SettingsPanelComponent::SettingsPanelComponent (const juce::String& translatedTitle)
    : juce::Component (translatedTitle)
{
}

SettingsPanelComponent::~SettingsPanelComponent() = default;

juce::String SettingsPanelComponent::getDescriptionHeader() const
{
    return getName() + ":" + "\r\n";
}

juce::String SettingsPanelComponent::makeDescription (const juce::StringArray& paragraphs) const
{
    // The header already ends in a line break, so the extra one leaves an empty line before the
    // first paragraph: title "A" with paragraphs "b" and "c" gives "A:\r\n\r\nb\r\n\r\nc".
    return getDescriptionHeader() + "\r\n" + paragraphs.joinIntoString ("\r\n\r\n");
}

//==============================================================================
PropertySetSettingsPanel::PropertySetSettingsPanel (const juce::String& name, bool useViewport)
    : SettingsPanelComponent (TRANS(name)),
      propertySet (std::make_unique<UIPropertySet> (SelectableList (juce::Array<Selectable*> { this })))
{
    if (useViewport)
    {
        viewport = std::make_unique<juce::Viewport> (juce::String());
        addAndMakeVisible (*viewport);
        viewport->setScrollBarThickness (10);
    }
}

PropertySetSettingsPanel::~PropertySetSettingsPanel()
{
    // Rows that listen to the page let go of it before it goes.
    notifyListenersOfDeletion();

    // The viewport was given the panel without ownership, so it has to let go of it here, before
    // propertyPanel deletes it.
    if (viewport != nullptr)
        viewport->setViewedComponent (nullptr, false);

    propertySet.reset();
    propertyPanel.reset();
    viewport.reset();
}

juce::String PropertySetSettingsPanel::getSelectableDescription()
{
    return TRANS(getName());
}

// Cannot be called from this class's constructor, because createProperties is still pure virtual
// there; a derived object must exist first.
void PropertySetSettingsPanel::rebuildPropertyPanel()
{
    createProperties (*propertySet);

    auto newPanel = std::make_unique<UIPropertyPanel> (*propertySet, 24, -1, 0);

    // The new panel is put in place while the old one still exists. The move assignment below then
    // deletes the old one, so neither branch may hand ownership of the panel to its parent.
    if (viewport != nullptr)
        viewport->setViewedComponent (newPanel.get(), false);
    else
        addAndMakeVisible (*newPanel);

    propertyPanel = std::move (newPanel);
    // The page's own size has not changed, so nothing else would trigger a layout and the new
    // panel would stay without bounds.
    resized();
}

void PropertySetSettingsPanel::refreshAllRows()
{
    if (propertyPanel == nullptr)
        return;

    // Counting down keeps the remaining indexes usable if a refresh removes its own row. Children
    // that are not property rows are passed over.
    for (int i = propertyPanel->getNumChildComponents(); --i >= 0;)
        if (auto* row = dynamic_cast<PropertyComp*> (propertyPanel->getChildComponent (i)))
            row->refresh();
}

void PropertySetSettingsPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    if (viewport != nullptr)
    {
        // The lowest bottom edge of the rows, not their sum, since rows can stand side by side:
        // rows at gridY 0 (height 1) and gridY 4 (height 2) give 6, so a panel 138 pixels high.
        int gridRows = 0;

        if (propertyPanel != nullptr)
            for (auto* child : propertyPanel->getChildren())
                if (auto* row = dynamic_cast<PropertyComp*> (child))
                    gridRows = std::max (gridRows, row->gridY + row->gridHeight);

        if (propertyPanel != nullptr)
            propertyPanel->setBounds (0, 0, maximumPanelWidth, gridRows * 23);

        // Leaves room for the scroll bar beside the full-width panel: a page 900 wide gives a
        // viewport of 710, one 500 wide gives 488 and the panel, still 700, scrolls sideways. The
        // lower limit of 0 covers a page that has no size yet.
        viewport->setBounds (6, 6, std::min (maximumPanelWidth + viewport->getScrollBarThickness(), std::max (0, w - 12)),
                             std::max (0, h - 12));
    }
    else if (propertyPanel != nullptr)
    {
        // Without a viewport the panel itself shrinks with the page, and its height follows the
        // page instead of the rows.
        propertyPanel->setBounds (6, 6, std::min (std::max (0, w - 12), maximumPanelWidth), std::max (0, h - 12));
    }
}

void PropertySetSettingsPanel::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, getLocalBounds());
    else
        g.fillAll (schemeColours.containerBackground);
}

//==============================================================================
juce::Array<PropertySetSettingsPanel*> PropertySetSettingsPanelSelectableClass::findPages (const SelectableList& list)
{
    return list.getItemsOfType<PropertySetSettingsPanel>();
}

UIPropertySet PropertySetSettingsPanelSelectableClass::createPropertySet (const SelectableList& list)
{
    auto pages = findPages (list);

    if (! pages.isEmpty())
        return pages.getFirst()->getPropertySet();

    return UIPropertySet (list);
}

void PropertySetSettingsPanelSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto pages = findPages (params.selection);

    // The page knows its rows by translated label, so the ID is translated on the way in, here and
    // in getProperty alike.
    if (! pages.isEmpty())
        pages.getFirst()->setProperty (translateLabel (params.propertyID), params.value);
}

juce::var PropertySetSettingsPanelSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto pages = findPages (params.selection);

    if (! pages.isEmpty())
        return pages.getFirst()->getProperty (translateLabel (params.propertyID));

    return {};
}

namespace
{
    // Nothing here refers to this object by name; constructing it during static initialisation is
    // what ties the handler class to the pages.
    const SelectableClass::ClassInstance<PropertySetSettingsPanelSelectableClass, PropertySetSettingsPanel> propertySetPanelRegistration;
}
