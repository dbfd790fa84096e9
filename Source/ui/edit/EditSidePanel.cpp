// One side panel of the edit window: its header, its panes and the pane list it keeps
// in the view state.
#include "EditSidePanel.h"
#include "AdvancedComponentAnimator.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../browser/BrowserPanel.h"
#include "sidebar/ClipboardPanel.h"
#include "sidebar/GlobalNotifications.h"
#include "sidebar/MarkerPanel.h"
#include "sidebar/NotificationPanel.h"
#include "sidebar/SearchPanel.h"
#include "trackitems/TracksPanel.h"
#include "../LookAndFeelInstances.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    // The two rectangles overlap, and with non-zero winding off the even-odd rule turns the inner
    // one into a hole. With non-zero winding the icon would be a solid square.
    juce::Path* makeHideShowIcon()
    {
        auto* p = new juce::Path();
        p->setUsingNonZeroWinding (false);
        p->addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        p->addRectangle (40.0f, 10.0f, 50.0f, 80.0f);
        return p;
    }

    // Calls resized() directly, because setting bounds that have not changed would not trigger it.
    // A parent is laid out before its children, so each child works with the bounds its parent has
    // just given it.
    void resizeComponentTree (juce::Component& c)
    {
        c.resized();

        for (int i = c.getNumChildComponents(); --i >= 0;)
            resizeComponentTree (*c.getChildComponent (i));
    }
}

//==============================================================================
int SidePanelButton::getPositionForPoint (int x, int y, int W, int H)
{
    // The lower two thirds count as left or right by their outer thirds, and the upper third
    // counts as top only in its middle. In a window of 1200 x 900, (300, 500) is left, (800, 500)
    // is right and (600, 100) is top, while the centre and the two upper corners give -1.
    if (x < 0.33 * W && y > 0.33 * H)                   return UserSettings::left;
    if (x > 0.66 * W && y > 0.33 * H)                   return UserSettings::right;
    if (y < 0.33 * H && x > 0.33 * W && x < 0.66 * W)   return UserSettings::top;
    return -1;
}

void SidePanelButton::mouseDrag (const juce::MouseEvent& e)
{
    // A movement under 5 pixels is still a click. Once the flag below is set it stays set until
    // the release, so dragging back to the starting point does not turn the drag into a click
    // again.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 5)
        return;

    dragging = true;

    // The snapshot is taken once per drag, since this method runs for every mouse movement;
    // mouseUp() clears the flag for the next drag.
    if (! dragImageSet)
    {
        dragImageSet = true;
        setMouseCursor (juce::MouseCursor (createComponentSnapshot (getLocalBounds(), true, 1.0f), 0, 0));
    }

    // The main window is the top-level component of the edit window.
    if (auto* main = getTopLevelComponent())
    {
        const auto p = e.getEventRelativeTo (main).getPosition();
        const int position = getPositionForPoint (p.x, p.y, main->getWidth(), main->getHeight());
        auto& settings = UserSettings::getInstance();

        // A result of -1 keeps the position already chosen. The new position is stored before the
        // layout runs, and the whole tree is laid out by hand because the main window itself keeps
        // its size.
        if (position >= 0 && position != settings.sidePanelPosition.load())
        {
            settings.setSidePanelPosition (position);
            resizeComponentTree (*main);
        }
    }
}

void SidePanelButton::mouseUp (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // The base class turns the release into a click, so it is called only when no drag took place.
    // After a drag just the pressed look is reset, and the panes are not toggled.
    if (! dragging)
        StandardButton::mouseUp (e);
    else
        setState (juce::Button::buttonNormal);

    dragging = false;
    dragImageSet = false;
}

//==============================================================================
void NoKeyboardComboBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    // Set after the base call, so that keyboard focus stays off whatever that call does to the
    // flag.
    setWantsKeyboardFocus (false);
}

//==============================================================================
EditSidePanel::PanelButton::PanelButton (const juce::String& name)
    : juce::Button (name)
{
    setButtonText (name);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Called directly so that the font is set before the first paint, without waiting for a
    // look-and-feel change.
    lookAndFeelChanged();
    // Buttons of one group under the same parent exclude each other. Each side panel is the parent
    // of its own pane buttons, so the shared number does not link the buttons of different side
    // panels.
    setRadioGroupId (1);
}

void EditSidePanel::PanelButton::lookAndFeelChanged()
{
    font = getPaneButtonFont();
}

void EditSidePanel::PanelButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto text = schemeColours.schemeTextColour;
    const auto area = getLocalBounds().toFloat();
    const auto scaled = [] (juce::Colour c, float f)
    {
        // The limit of 255 keeps a factor above 1 from wrapping round in the 8-bit alpha. An
        // opaque colour scaled by 0.2 gets alpha 51.
        return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * f)));
    };

    auto textColour = isEnabled() ? text : text.withMultipliedAlpha (0.4f);

    if (getToggleState())
    {
        g.setColour (scaled (text, mouseOver ? 0.8f : 1.0f));
        g.fillRoundedRectangle (area, 2.0f);
        // The button is now filled with the text colour, so the label switches to the background
        // colour to stay readable.
        textColour = schemeColours.containerBackground;
    }
    else if (mouseOver && isEnabled())
    {
        g.setColour (scaled (text, 0.2f));
        g.fillRoundedRectangle (area, 2.0f);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (TRANS(getName()), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
const juce::StringArray& EditSidePanel::getPaneNames()
{
    // The order is a key: entry i names panes[i] and paneButtons[i], and its combo item has the id
    // i + 1. The names are stored in the view state untranslated and are translated only for
    // display.
    static const juce::StringArray names { "Files", "Tracks", "Search", "Notifications", "Markers", "Clipboard" };
    return names;
}

juce::StringArray EditSidePanel::readPaneList (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    // Empty entries survive, which keeps each name at the index of its side panel: ",Search" gives
    // an empty name for side panel 0 and "Search" for side panel 1.
    return juce::StringArray::fromTokens (text, ",", "");
}

void EditSidePanel::setCurrentPaneName (EditViewState& vs, int index, const juce::String& name)
{
    if (index < 0)
        return;

    auto list = readPaneList (vs.currentSidePanel.get());

    // Side panels that have no entry yet get empty ones, so that the name lands at its own index.
    // Setting "Markers" at index 2 of "Files" gives "Files,,Markers", and getCurrentPane() reads
    // the empty entry as the first pane.
    while (list.size() <= index)
        list.add ({});

    list.set (index, name);
    const auto joined = list.joinIntoString (",");

    // The state is written only when the text differs, so choosing the pane already shown causes
    // no change there.
    if (joined != vs.currentSidePanel.get())
        vs.currentSidePanel = joined;
}

//==============================================================================
EditSidePanel::EditSidePanel (StripWindow& w)
    : window (w),
      hideShowButton (TRANS("Left"), makeHideShowIcon(), TRANS("Hide/show the browser pane, drag button to move"), 0.4f),
      closeButton (TRANS("Close"), new juce::Path (PredefinedGraphics::getInstance().cross), 3, TRANS("Close this pane"), 0.5f),
      addButton (TRANS("Add"), new juce::Path (PredefinedGraphics::getInstance().plus), 3, TRANS("Add another pane"), 0.5f)
{
    CRASH_TRACER;

    for (juce::Button* b : { (juce::Button*) &hideShowButton, (juce::Button*) &closeButton, (juce::Button*) &addButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    paneCombo.addListener (this);
    addAndMakeVisible (paneCombo);
    paneCombo.setWantsKeyboardFocus (false);

    setVisible (true);

    // The panes, one line each, in the order of getPaneNames().
    addPane ("Files",           new BrowserPanel (window.edit, window.filePreviewSet));
    addPane ("Tracks",          new TracksPanel (window.viewState));
    addPane ("Search",          new SearchPanel (window.viewState, window.filePreviewSet));
    addPane ("Notifications",   new NotificationPanel());
    addPane ("Markers",         new MarkerPanel (window.viewState, window.transport, window.selectionManager));
    addPane ("Clipboard",       new ClipboardPanel());

    // From the first side panel on, arriving notifications are announced.
    GlobalNotifications::getInstance();
}

EditSidePanel::~EditSidePanel()
{
    // Buttons go before panes and each list from its end, the reverse of the order in which
    // addPane() filled them, while the other members still exist.
    for (int i = paneButtons.size(); --i >= 0;)
        paneButtons.remove (i);

    for (int i = panes.size(); --i >= 0;)
        panes.remove (i);
}

void EditSidePanel::addPane (const juce::String& name, Panel* pane)
{
    // Before the add, the size is the index of the new pane. After it, the size is the combo id:
    // "Search" has index 2 and id 3. Ids start at 1 because a combo box takes 0 to mean no
    // selection.
    jassert (name == getPaneNames()[panes.size()]);
    panes.add (pane);

    if (pane != nullptr)
    {
        pane->setName (name);
        // Added hidden; showPane() decides which pane becomes visible.
        addChildComponent (pane);
    }

    auto* b = paneButtons.add (new PanelButton (name));
    addAndMakeVisible (b);
    b->addListener (this);
    paneCombo.addItem (name, panes.size());

    // A null pane still takes its place in the list, so the indices of the panes after it stay in
    // step with the names. Its button and combo item are shown but cannot be chosen.
    if (pane == nullptr)
    {
        b->setEnabled (false);
        b->setTooltip (TRANS("The XYZ pane is not part of this edit window yet").replace ("XYZ", TRANS(name)));
        paneCombo.setItemEnabled (panes.size(), false);
    }
}

bool EditSidePanel::arePanesOn() const
{
    if (window.viewState.sidePanelsShown.get())
        return true;

    // While the animator is moving the window the panes still count as on, so a showPane() call
    // during that movement does not blank them. The animator is only looked up, not created for
    // the question.
    if (auto* animator = AdvancedComponentAnimator::getInstanceWithoutCreating())
        return animator->isAnimating (&window);

    return false;
}

Panel* EditSidePanel::getCurrentPane() const
{
    auto list = readPaneList (window.viewState.currentSidePanel.get());
    // An index past the end of the list reads as an empty string, so a side panel without an entry
    // falls back to the first pane. A name that is not in getPaneNames() gives null instead, and
    // then no pane is shown.
    auto name = list[sidePanelIndex];

    if (name.isEmpty())
        name = getPaneNames()[0];

    const int i = getPaneNames().indexOf (name);
    return i >= 0 ? panes[i] : nullptr;
}

Panel* EditSidePanel::findPane (const juce::String& name) const
{
    const int i = getPaneNames().indexOf (name);
    return i >= 0 ? panes[i] : nullptr;
}

void EditSidePanel::showPane (int index)
{
    sidePanelIndex = index;
    const bool on = arePanesOn();
    auto* current = getCurrentPane();

    // The panes come before the buttons, because the loop over the buttons reads each pane's
    // visibility to find its toggle state. Hidden panes get the index too, as it shifts when a
    // side panel is added or closed.
    for (auto* pane : panes)
    {
        if (pane == nullptr)
            continue;

        pane->setVisible (on && pane == current);
        pane->setSidePanelIndex (sidePanelIndex);
    }

    for (int i = 0; i < paneButtons.size(); ++i)
    {
        auto* b = paneButtons.getUnchecked (i);
        const bool shown = panes[i] != nullptr && panes[i]->isVisible();
        b->setVisible (on);
        b->setToggleState (shown, juce::dontSendNotification);

        // The message arrives later in comboBoxChanged(), which stores the same name and calls
        // this method again. That second call selects an id that is already selected, which sends
        // no further message, so the exchange ends.
        if (shown)
            paneCombo.setSelectedId (i + 1, juce::sendNotificationAsync);
    }

    // The highlight follows the stored setting rather than arePanesOn(), so it changes at once
    // even while the panes are kept visible during an animation.
    hideShowButton.setHighlighted (window.viewState.sidePanelsShown.get());
    hideShowButton.setVisible (sidePanelIndex == 0);
    addButton.setVisible (on);
    closeButton.setVisible (on);
}

bool EditSidePanel::wantsCompactHeader() const
{
    return window.getSidePanelPosition() == UserSettings::top || window.getNumSidePanels() >= 2;
}

juce::Font EditSidePanel::getPaneButtonFont()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    return juce::Font (instances != nullptr && instances->isUsingDefaultTypeface() ? 17.25f : 15.0f);
}

EditSidePanel::HeaderLayout EditSidePanel::layOutHeader (int W, int H, bool wantsCombo, bool takesPlace,
                                                         const juce::Font& font, const juce::StringArray& labels)
{
    const auto nn = [] (int v) { return std::max (0, v); };
    const int n = labels.size();

    HeaderLayout l;

    // Every button gets a rectangle, empty at first. When the combo is used they stay empty, and
    // resized() can still read one for each button.
    for (int i = 0; i < n; ++i)
        l.paneButtons.add ({});

    // The hide/show button at the left edge x of what follows, b high, taking its width
    // and a gap of 4 from the free width a, when it takes a place at all.
    const auto placeHideShowButton = [&] (int b, int& a, int& x)
    {
        if (! takesPlace)
            return;

        // Each width is limited to what is left, here and below, so a very narrow panel yields
        // zero widths and not negative ones.
        const int bw = std::min (a, 14);
        l.hideShowButton = { x, 8, bw, b };
        a -= bw;
        const int g = std::min (a, 4);
        x += bw + g;
        a -= g;
    };

    if (! wantsCombo)
    {
        // A label fits its button with 4 pixels to spare on either side, and its rows
        // are as high as the font with 2 pixels above and below it.
        constexpr int margin = 4;
        const int rowHeight = (int) std::ceil (font.getHeight()) + 4;
        juce::Array<int> needed;

        for (auto& label : labels)
            needed.add ((int) std::ceil (font.getStringWidthFloat (label)) + 2 * margin);

        // With W = 400 and the hide/show button in place, a goes from 392 to 374 and x from 4 to
        // 22. The close and add buttons then start at 382 and end 4 pixels before the right edge,
        // and the labels share the 356 pixels from 22 to 378.
        int a = nn (W - 8), x = 4;
        placeHideShowButton (22, a, x);
        const int c = std::min (a, 14);
        const int buttonsRight = x + a - c;
        a -= c;
        a -= std::min (a, 4);

        // The rows of the buttons' labels: [first, end) of each.
        const auto rowsFit = [&] (int rows)
        {
            // Rounded up, so the first row takes the odd button: five labels in two rows split
            // into three and two.
            const int perRow = (n + rows - 1) / rows;

            for (int first = 0; first < n; first += perRow)
            {
                int sum = 0;

                for (int i = first; i < std::min (n, first + perRow); ++i)
                    sum += needed[i];

                if (sum > a)
                    return false;
            }

            return true;
        };

        // One row is tried first and the loop stops at the first count that fits. numRows stays 0
        // when there are no labels or neither count fits, and that selects the combo further down.
        for (int rows = 1; rows <= 2 && l.numRows == 0; ++rows)
            if (n > 0 && rowsFit (rows))
                l.numRows = rows;

        // One row, or the combo when the labels fit in neither one nor two rows, fills the
        // 22 pixels beside the hide/show button, in a strip as high as the one the window
        // draws beside the side panels; two rows are as high as their font.
        const int rowH = l.numRows == 2 ? rowHeight : std::max (22, rowHeight);
        const int block = std::max (1, l.numRows) * rowH;
        // One row of 22 gives a header of 34, the height the collapsed branch of resized() also
        // works with. Two rows in a 15-pixel font are 19 each and give 8 + 38 + 4 = 50.
        l.headerHeight = 8 + block + 4;
        l.closeButton = { buttonsRight, 8, c, block / 2 };
        l.addButton = { buttonsRight, 8 + block / 2, c, block - block / 2 };

        const int h = std::min (H, l.headerHeight);
        // When height runs out the content goes first, then the gap, then the header: H = 36 with
        // a header of 34 leaves a gap of 2 and an empty content area.
        const int gap = nn (std::min (H - h, 4));
        l.contentArea = { 0, h + gap, W, nn (H - h - gap) };

        if (l.numRows == 0)
        {
            l.usesCombo = true;
            l.paneCombo = { x, 8, a, block };
            return l;
        }

        const int perRow = (n + l.numRows - 1) / l.numRows;

        for (int first = 0, row = 0; first < n; first += perRow, ++row)
        {
            const int end = std::min (n, first + perRow), count = end - first;
            int sum = 0;

            for (int i = first; i < end; ++i)
                sum += needed[i];

            // What the labels leave is shared out evenly; the buttons meet edge to edge.
            const int spare = a - sum;
            int left = x, widths = 0;

            for (int i = first; i < end; ++i)
            {
                widths += needed[i];
                // The spare pixels are divided on the running total, so rounding loses none and
                // the last button ends exactly at x + a. Labels needing 40, 50 and 60 in 160
                // pixels leave 10 spare; the right edges fall at 43, 96 and 160.
                const int right = x + widths + spare * (i - first + 1) / count;
                l.paneButtons.set (i, { left, 8 + row * rowH, right - left, rowH });
                left = right;
            }
        }

        return l;
    }

    // The low header of side panels at the top or of several side panels: the hide/show
    // button, the pane combo, then "Add" and "Close", on a strip 24 high from y = 4; the
    // panes start 2 pixels below it.
    l.usesCombo = l.isLow = true;
    // From H = 28 upwards the strip has its full 24 pixels and the controls 20, so the header ends
    // at 28 and the panes start at 30.
    const int h = nn (std::min (H - 4, 24)), b = nn (h - 4);
    l.headerHeight = 4 + h;
    l.contentArea = { 0, l.headerHeight + 2, W, nn (H - l.headerHeight - 2) };
    int a = nn (W - 12), x = 6;

    placeHideShowButton (b, a, x);

    // Laid out from the right edge inwards, close first and add to its left. With W = 200 and no
    // hide/show button they start at 180 and 166, and the combo gets 6 to 162.
    for (auto* r : { &l.closeButton, &l.addButton })
    {
        const int c = std::min (a, 14);
        *r = { x + a - c, 11, c, nn (b - 6) };
        a -= c;
    }

    a -= std::min (a, 4);
    l.paneCombo = { x, 8, a, b };
    return l;
}

void EditSidePanel::lookAndFeelChanged()
{
    // The pane buttons' font may have changed with the typeface.
    resized();
}

void EditSidePanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int position = window.getSidePanelPosition();
    // Only the first side panel, placed at the left or top, reserves room for the hide/show
    // button; otherwise its rectangle stays empty.
    const bool takesPlace = sidePanelIndex == 0 && (position == UserSettings::left || position == UserSettings::top);

    if (! expanded)
    {
        const auto nn = [] (int v) { return std::max (0, v); };
        hideShowButton.setBounds (6, 8, nn (std::min (W - 10, 14)), nn (std::min (H, 34) - 12));
        // showPane() does not switch the combo's visibility as it does for the add, close and pane
        // buttons, so the combo is taken away here by giving it no size.
        paneCombo.setBounds (0, 0, 0, 0);
        return;
    }

    // The labels are measured in translation, just as paintButton() draws them, so the widths suit
    // the current language.
    juce::StringArray labels;

    for (auto* b : paneButtons)
        labels.add (TRANS(b->getName()));

    layout = layOutHeader (W, H, wantsCompactHeader(), takesPlace, getPaneButtonFont(), labels);
    contentArea = layout.contentArea;

    hideShowButton.setBounds (layout.hideShowButton);
    closeButton.setBounds (layout.closeButton);
    addButton.setBounds (layout.addButton);
    paneCombo.setBounds (layout.paneCombo);

    for (int i = 0; i < paneButtons.size(); ++i)
        paneButtons.getUnchecked (i)->setBounds (layout.paneButtons[i]);

    for (auto* pane : panes)
        if (pane != nullptr)
            pane->setBounds (contentArea);
}

void EditSidePanel::paint (juce::Graphics& g)
{
    if (! expanded)
        return;

    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        return;

    const int W = getWidth(), H = getHeight();

    if (layout.isLow)
    {
        // The low header and the pane share one background. The other layout paints two, leaving
        // the gap between header and content bare.
        methods->drawPanelBackground (g, { 0, 4, W, std::max (0, H - 4) });
    }
    else
    {
        methods->drawPanelBackground (g, { 0, 4, W, std::max (0, std::min (H, layout.headerHeight) - 4) });
        methods->drawPanelBackground (g, contentArea);
    }
}

void EditSidePanel::buttonClicked (juce::Button* b)
{
    auto& vs = window.viewState;

    if (b == &hideShowButton)
    {
        vs.sidePanelsShown = ! vs.sidePanelsShown.get();
    }
    else if (b == &closeButton)
    {
        // The last side panel is never closed; its close button hides the panes instead and leaves
        // the pane list as it was.
        if (window.getNumSidePanels() <= 1)
        {
            if (vs.sidePanelsShown.get())
                vs.sidePanelsShown = false;

            return;
        }

        auto list = readPaneList (vs.currentSidePanel.get());

        // The entry goes before the side panel does, so that the later ones find their own names
        // at their new indices. Closing index 1 of "Files,Search,Markers" leaves "Files,Markers",
        // and the third side panel still shows its markers.
        if (sidePanelIndex < list.size())
            list.remove (sidePanelIndex);

        const auto joined = list.joinIntoString (",");

        if (joined != vs.currentSidePanel.get())
            vs.currentSidePanel = joined;

        // This pointer turns null if the window is destroyed while the side panel closes, and the
        // renumbering below is then skipped.
        juce::Component::SafePointer<StripWindow> w (&window);
        window.closeSidePanel (this);   // this side panel now waits for deletion

        if (w != nullptr)
        {
            if (vs.sidePanelsCount.get() != w->getNumSidePanels())
                vs.sidePanelsCount = w->getNumSidePanels();

            for (int i = 0; i < w->getNumSidePanels(); ++i)
                w->getSidePanel (i)->showPane (i);
        }
    }
    else if (b == &addButton)
    {
        auto panel = std::make_unique<EditSidePanel> (window);
        auto* added = panel.get();
        // The new side panel goes directly after this one and starts with the same pane: adding
        // from index 0 of "Files,Search" gives "Files,Files,Search". The list is written before
        // the insertion because showPane() reads it by index.
        const int d = 1 + window.indexOfSidePanel (this);
        auto list = readPaneList (vs.currentSidePanel.get());
        const auto t = list[d - 1];
        list.insert (d, t);
        const auto joined = list.joinIntoString (",");

        if (joined != vs.currentSidePanel.get())
            vs.currentSidePanel = joined;

        window.insertSidePanel (std::move (panel), d);

        if (vs.sidePanelsCount.get() != window.getNumSidePanels())
            vs.sidePanelsCount = window.getNumSidePanels();

        for (int i = 0; i < window.getNumSidePanels(); ++i)
            window.getSidePanel (i)->showPane (i);

        // The new side panel starts with no thickness at the edge of this one: zero width on its
        // right in the top position, zero height below it otherwise.
        if (window.getSidePanelPosition() == UserSettings::top)
            added->setBounds (getRight(), 0, 0, getHeight());
        else
            added->setBounds (0, getBottom(), getWidth(), 0);
    }
    else
    {
        // A button of another type casts to null and gives -1. The name is stored first, since
        // showPane() reads the pane to show back from the view state.
        const int i = paneButtons.indexOf (dynamic_cast<PanelButton*> (b));

        if (i >= 0)
        {
            setCurrentPaneName (vs, sidePanelIndex, getPaneNames()[i]);
            showPane (sidePanelIndex);
        }
    }
}

void EditSidePanel::comboBoxChanged (juce::ComboBox* c)
{
    // A side panel that was closed may still get the change message of its last
    // showPane: its entry is no longer its own.
    if (c != &paneCombo || window.indexOfSidePanel (this) < 0)
        return;

    // The items were added in the order of getPaneNames(), so the index fits both; it is -1 when
    // nothing is selected.
    const int i = paneCombo.getSelectedItemIndex();

    if (i < 0 || i >= getPaneNames().size())
        return;

    setCurrentPaneName (window.viewState, sidePanelIndex, getPaneNames()[i]);
    showPane (sidePanelIndex);
}
