// The base of every settings page, and the page whose settings are rows of a property panel.
#pragma once

#include "../properties/UIPropertyPanel.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

class DetailComponentHolder;

//==============================================================================
/** A page of the settings screen. Its title is its component name, translated when the
    page is built; the screen lists the pages by title and shows one at a time.
*/
class SettingsPanelComponent  : public juce::Component,
                                public quorvelle_engine::SelectionManager::ComponentWithSelectionManager
{
public:
    /** The title is given already translated; it becomes the component name. */
    explicit SettingsPanelComponent (const juce::String& translatedTitle);
    ~SettingsPanelComponent() override;

    /** The page's help text, shown beside the list of pages while the page is shown. It
        begins with getDescriptionHeader(), then "\r\n" and the paragraphs, joined by
        "\r\n\r\n" (see makeDescription).
    */
    virtual juce::String getDescription() = 0;

    /** The page's selection manager; none by default. Components inside the page that
        look for a selection manager up the component tree find this one.
    */
    quorvelle_engine::SelectionManager* getSelectionManager() override     { return nullptr; }

    /** The properties holder the settings tab offers while this page is shown; none by
        default.
    */
    virtual DetailComponentHolder* getDetailComponentHolder()              { return nullptr; }

    /** The component name followed by ":" and "\r\n". */
    juce::String getDescriptionHeader() const;

    /** The header, "\r\n", then the (already translated) paragraphs joined by "\r\n\r\n". */
    juce::String makeDescription (const juce::StringArray& translatedParagraphs) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanelComponent)
};

//==============================================================================
/** A page whose settings are rows of a property set, laid out in a property panel, in a
    scrolling viewport when built with one. The page is the one selected object of its
    rows: every value a row reads or writes reaches getProperty / setProperty of the
    page, named by the row's translated label.

    The settings screen calls rebuildPropertyPanel once the derived page is built.
*/
class PropertySetSettingsPanel  : public SettingsPanelComponent,
                                  public quorvelle_engine::Selectable
{
public:
    /** The name is translated to become the title; with a viewport the panel scrolls. */
    PropertySetSettingsPanel (const juce::String& name, bool useViewport);
    ~PropertySetSettingsPanel() override;

    /** Adds the page's rows to the set. */
    virtual void createProperties (UIPropertySet&) = 0;

    /** Applies a value that the row with this translated label writes. */
    virtual void setProperty (const juce::String& label, const juce::var& value) = 0;

    /** The value that the row with this translated label shows. */
    virtual juce::var getProperty (const juce::String& label) = 0;

    /** The translation of the component name. */
    juce::String getSelectableDescription() override;

    /** Has createProperties fill the set (not emptied first) and shows it in a new
        24-column panel, inside the viewport when there is one.
    */
    void rebuildPropertyPanel();

    /** Has every row re-read its value now, the last row first. */
    void refreshAllRows();

    /** The panel of the rows; null before the first rebuild. */
    UIPropertyPanel* getPropertyPanel() const noexcept      { return propertyPanel.get(); }

    /** The viewport; null when the page has none. */
    juce::Viewport* getViewport() const noexcept            { return viewport.get(); }

    /** The set of the page's rows. */
    const UIPropertySet& getPropertySet() const noexcept    { return *propertySet; }

    /** The width the rows are laid out in, at most. */
    static constexpr int maximumPanelWidth = 700;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<UIPropertyPanel> propertyPanel;
    std::unique_ptr<UIPropertySet> propertySet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertySetSettingsPanel)
};

//==============================================================================
/** Registered for PropertySetSettingsPanel objects: the rows' generic property reads and
    writes become calls on the first page among the selected objects.
*/
class PropertySetSettingsPanelSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** A copy of the first page's set, or an empty set when no page is selected. */
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;

    /** The first page's setProperty with the translated label; nothing without a page. */
    void setProperty (const SetPropertyParams&) override;

    /** The first page's getProperty with the translated label; void without a page. */
    juce::var getProperty (const GetPropertyParams&) override;

    /** The pages among the objects, each once, in list order. */
    static juce::Array<PropertySetSettingsPanel*> findPages (const quorvelle_engine::SelectableList&);
};
