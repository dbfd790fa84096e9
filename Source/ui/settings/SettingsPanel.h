// The settings screen: the list of settings pages at the left and the chosen page beside it.
#pragma once

#include "SettingsPanelComponent.h"

//==============================================================================
/** The content of the Settings tab. It builds all its pages when it is built, owns them
    and shows exactly one at a time; the list at the left shows their titles and a help
    label at its foot shows the description of the page on show. Destroying the screen
    writes the application properties and the user settings away.

    Adding a page: build it in its row of createStandardPages(). Nothing else is needed:
    a PropertySetSettingsPanel gets its rows built, every page gets its bounds, and the
    page is found by its (translated) title.
*/
class SettingsPanel  : public juce::Component,
                       public quorvelle_engine::SelectionManager::ComponentWithSelectionManager,
                       public juce::ListBoxModel
{
public:
    /** The screen with the application's pages, opened on the first. */
    SettingsPanel();

    /** The screen with the given pages, in list order, opened on the first. */
    explicit SettingsPanel (std::vector<std::unique_ptr<SettingsPanelComponent>> pages);

    ~SettingsPanel() override;

    /** The application's pages, in list order. */
    static std::vector<std::unique_ptr<SettingsPanelComponent>> createStandardPages();

    /** Shows the page whose title equals the given one, ignoring case (the last when
        several do), and hides every other. A title that matches no page hides all pages,
        clears the list's selection and empties the help label.
    */
    void showPage (const juce::String& title);

    /** The page on show, or null. */
    SettingsPanelComponent* getCurrentPage() const noexcept     { return currentPage; }

    int getNumPages() const noexcept                            { return pages.size(); }
    SettingsPanelComponent* getPage (int index) const noexcept  { return pages[index]; }

    /** The page with the title (ignoring case; the last when several), or null. */
    SettingsPanelComponent* findPage (const juce::String& title) const;

    juce::ListBox& getPageList() noexcept                       { return pageList; }
    juce::Label& getDescriptionLabel() noexcept                 { return descriptionLabel; }

    /** The page on show's selection manager; none while no page is shown. */
    quorvelle_engine::SelectionManager* getSelectionManager() override;

    /** The page on show's properties holder; none while no page is shown. */
    DetailComponentHolder* getDetailComponentHolder();

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The width of the column of the page list, at most. */
    static constexpr int listColumnWidth = 200;

private:
    juce::ListBox pageList { {}, nullptr };
    juce::Label descriptionLabel { {}, {} };
    juce::OwnedArray<SettingsPanelComponent> pages;
    SettingsPanelComponent* currentPage = nullptr;

    static bool isUsingBuiltInTypeface();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
