// One side panel of the edit window: its header (hide/show, pane buttons or pane
// combo, add and close) and the panes it switches between.
#pragma once

#include "StripWindow.h"
#include "trackitems/WarningComponent.h"
#include "../widgets/StandardButton.h"

//==============================================================================
/** The hide/show button of the side panels: a click toggles them, a drag to another
    edge of the main window moves them there (the "sidePanelPosition" user setting).
*/
class SidePanelButton  : public StandardButton
{
public:
    using StandardButton::StandardButton;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The position (UserSettings::PanelPosition) a drag ending at (x, y) of a window
        of the size asks for, or -1 when the point asks for none.
    */
    static int getPositionForPoint (int x, int y, int width, int height);

    /** The mouse has moved 5 pixels or more since the press. */
    bool dragging = false;

    /** The drag cursor has been set for this drag. */
    bool dragImageSet = false;
};

//==============================================================================
/** A combo box that never takes keyboard focus. */
class NoKeyboardComboBox  : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    void lookAndFeelChanged() override;
};

//==============================================================================
/** A side panel of the edit window. It holds the six panes in a fixed order ("Files",
    "Tracks", "Search", "Notifications", "Markers", "Clipboard"), shows at most one of
    them, and keeps the name of the shown one in the view state's "currentSidePanel"
    (one entry per side panel, joined with ","). A pane this window cannot build yet
    has a disabled button and combo item.
*/
class EditSidePanel  : public StripWindow::SidePanel,
                       private juce::Button::Listener,
                       private juce::ComboBox::Listener
{
public:
    explicit EditSidePanel (StripWindow&);
    ~EditSidePanel() override;

    /** The names of the six panes, in their order. */
    static const juce::StringArray& getPaneNames();

    /** Splits a "currentSidePanel" text into its entries (empty ones kept). */
    static juce::StringArray readPaneList (const juce::String& text);

    /** Stores the pane name at the side panel's entry of "currentSidePanel", padding
        the list with empty entries; writes only when the text changes.
    */
    static void setCurrentPaneName (quorvelle_engine::EditViewState&, int sidePanelIndex, const juce::String& paneName);

    /** The pane the view state names for this side panel (empty entry: the first), or
        null when that pane is not built.
    */
    Panel* getCurrentPane() const override;

    Panel* findPane (const juce::String& paneName) const override;
    int getSidePanelIndex() const override              { return sidePanelIndex; }

    /** Brings the panel in line with the view state for its index. */
    void showPane (int index) override;

    void setCollapsed (bool c) override                 { expanded = ! c; resized(); repaint(); }
    bool isCollapsed() const override                   { return ! expanded; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    /** The font of the pane buttons' labels: larger with the built-in typeface. */
    static juce::Font getPaneButtonFont();

    /** Where the header's parts and the panes go in an expanded side panel. */
    struct HeaderLayout
    {
        /** True for a header with the pane combo: the pane buttons then have empty
            bounds. Otherwise the pane buttons stand in numRows rows (one or two).
        */
        bool usesCombo = false;
        int numRows = 0;

        /** True for the low header of side panels at the top or of several side panels,
            whose background runs on behind the panes.
        */
        bool isLow = false;

        /** The height of the header's strip; the panes start 4 pixels below it, 2 below
            the low one.
        */
        int headerHeight = 0;

        juce::Rectangle<int> hideShowButton, closeButton, addButton, paneCombo, contentArea;
        juce::Array<juce::Rectangle<int>> paneButtons;
    };

    /** Lays out the header of a side panel of the size. Unless the combo is wanted
        (side panels at the top, or more than one of them: the low header with the pane
        combo), the pane buttons go in one row when every label fits in it, else in two,
        the first half of the labels above the rest; each button is as wide as its label
        (in the font) plus a margin, and the rows share out the rest of the width. When
        the labels fit in neither, the pane combo takes the row's place. The hide/show
        button takes its place at the left only when it takes a place at all.
    */
    static HeaderLayout layOutHeader (int width, int height, bool wantsCombo, bool hideShowTakesPlace,
                                      const juce::Font&, const juce::StringArray& labels);

    /** The layout resized() last applied. */
    const HeaderLayout& getHeaderLayout() const noexcept   { return layout; }

    /** A pane button: the pane's name, drawn filled while on; one of a radio group. */
    class PanelButton  : public juce::Button
    {
    public:
        explicit PanelButton (const juce::String& name);
        void lookAndFeelChanged() override;
        void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown) override;
        juce::Font font;
    };

    StripWindow& window;
    SidePanelButton hideShowButton;
    StandardButton closeButton, addButton;
    NoKeyboardComboBox paneCombo;
    juce::Rectangle<int> contentArea;
    bool expanded = true;
    int sidePanelIndex = 0;

    /** One entry per pane name; null where the pane is not built. */
    juce::OwnedArray<Panel> panes;
    juce::OwnedArray<PanelButton> paneButtons;

private:
    void addPane (const juce::String& name, Panel*);
    bool arePanesOn() const;
    bool wantsCompactHeader() const;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    HeaderLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditSidePanel)
};
