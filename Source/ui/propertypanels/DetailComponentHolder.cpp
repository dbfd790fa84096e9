// The properties panel of a window: following the selection, tab buttons, the lock.

#include "DetailComponentHolder.h"
#include "PropertyPanelRegistrations.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/TabBase.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int lockAreaWidth = 30, buttonBarHeight = 22;

    juce::Array<DetailComponentHolder*>& holders()
    {
        static juce::Array<DetailComponentHolder*> list;
        return list;
    }
}

//==============================================================================
class DetailComponentHolder::TabButton  : public juce::Button
{
public:
    TabButton (DetailComponentHolder& h, const juce::String& caption, int index)
        : juce::Button (caption), holder (h), tabIndex (index)
    {
        setButtonText (caption);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void clicked() override
    {
        holder.showTab (tabIndex);
    }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
    {
        const float fontHeight = getHeight() < 20 ? 15.6f : 0.78f * (float) std::min (getHeight(), 23);
        g.setFont (fontHeight);
        g.setColour (isMouseOver || isButtonDown ? schemeColours.contrastOnContainerColour
                                                 : schemeColours.schemeTextColour);
        g.drawText (getButtonText(), juce::Rectangle<int> (4, 0, getWidth() - 8, getHeight()),
                    juce::Justification::centredLeft, true);
    }

    DetailComponentHolder& holder;
    const int tabIndex;

private:
    JUCE_DECLARE_NON_COPYABLE (TabButton)
};

//==============================================================================
class DetailComponentHolder::LockButton  : public juce::Button
{
public:
    explicit LockButton (DetailComponentHolder& h)
        : juce::Button ("lock"), holder (h)
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    juce::String getTooltip() override
    {
        return TRANS("Locks the properties panel to keep showing its current contents")
                 + " %%lock/unlock the properties panel%%";
    }

    void clicked() override
    {
        holder.toggleLock();
    }

    /** The colour the icon is filled with: one colour while locked; while unlocked a
        contrast of the panel's colour, stronger under the mouse.
    */
    juce::Colour getIconColour (bool isMouseOver, bool isButtonDown) const
    {
        if (holder.isLocked())
            return schemeColours.warning;

        return (isMouseOver || isButtonDown) ? schemeColours.containerBackground.contrasting (1.0f)
                                             : schemeColours.containerBackground.contrasting (0.4f);
    }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
    {
        auto& graphics = PredefinedGraphics::getInstance();
        const auto& icon = holder.isLocked() ? graphics.lockClosed : graphics.lockOpen;
        const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);

        if (area.isEmpty() || icon.isEmpty())
            return;

        g.setColour (getIconColour (isMouseOver, isButtonDown));
        g.fillPath (icon, icon.getTransformToScaleToFit (area, true));
    }

    DetailComponentHolder& holder;

private:
    JUCE_DECLARE_NON_COPYABLE (LockButton)
};

//==============================================================================
DetailComponentHolder::DetailComponentHolder (SelectionManager& manager)
    : juce::Component ("Detail holder"), selectionManager (manager)
{
    registerPropertyPanelClasses();
    setOpaque (true);
    lockButton = std::make_unique<LockButton> (*this);
    addChildComponent (*lockButton);
    clearContent();
    selectionManager.addChangeListener (this);
    holders().add (this);
}

DetailComponentHolder::~DetailComponentHolder()
{
    holders().removeFirstMatchingValue (this);
    selectionManager.removeChangeListener (this);
    clearContent();
    stopFollowingShownObjects();
    lockButton.reset();
}

void DetailComponentHolder::stopFollowingShownObjects()
{
    for (auto* s : shownObjects)
        if (Selectable::isAlive (s))
            s->removeSelectableListener (this);

    shownObjects.clear();
}

void DetailComponentHolder::selectableObjectChanged (Selectable*)
{
    if (tabButtons.isEmpty() || shownObjects.isEmpty())
        return;

    if (auto* panelClass = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (shownObjects.getFirst())))
    {
        const auto title = panelClass->getDescriptionOfSelectedGroup (shownObjects);

        if (auto* b = tabButtons.getFirst(); b->getButtonText() != title)
            b->setButtonText (title);
    }
}

void DetailComponentHolder::selectableObjectDeleted (Selectable* s)
{
    // The selection manager drops it too and the rows are rebuilt then.
    shownObjects.removeAllInstancesOf (s);
}

juce::Button* DetailComponentHolder::getTabButton (int index) const noexcept
{
    return tabButtons[index];
}

juce::Button& DetailComponentHolder::getLockButton() const noexcept
{
    return *lockButton;
}

const juce::Array<DetailComponentHolder*>& DetailComponentHolder::getAllHolders() noexcept
{
    return holders();
}

juce::String DetailComponentHolder::getTooltip()
{
    return TRANS("Contains details about any currently selected objects") + "$propertiespanel";
}

void DetailComponentHolder::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateContent();
}

//==============================================================================
void DetailComponentHolder::updateContent()
{
    if (locked)
    {
        lockButton->repaint();
    }
    else
    {
        clearContent();

        if (selectionManager.getNumObjectsSelected() > 0)
        {
            const auto selection = selectionManager.getSelectedObjects();

            if (dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (selection.getFirst())) != nullptr)
                buildContents (selection);
            else
                currentTab = 0;

            resized();
        }
    }

    updateTabButtonClicks();
}

void DetailComponentHolder::buildContents (const SelectableList& selection)
{
    auto* panelClass = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (selection.getFirst()));

    addAndMakeVisible (tabButtons.add (new TabButton (*this, panelClass->getDescriptionOfSelectedGroup (selection), 0)));

    shownObjects = selection;

    for (auto* s : shownObjects)
        if (s != nullptr)
            s->addSelectableListener (this);

    auto set = panelClass->createPropertySetForView (selection, findEditAndSelectionFor (this).viewState);
    int numRows = minGridRows;

    for (auto* row : set.rows)
        numRows = std::max (numRows, row->gridY + row->gridHeight);

    // One free grid row at the top, behind the tab and lock buttons: clicks that land
    // on the panel itself rather than on a row go through to them.
    panel = std::make_unique<UIPropertyPanel> (set, numGridColumns, numRows, 1);
    panel->setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*panel);
    lockButton->setVisible (true);
    lockButton->toFront (false);

    for (int i = 0; i < set.pageNames.size(); ++i)
        addAndMakeVisible (tabButtons.add (new TabButton (*this, set.pageNames[i], i + 1)));

    if (set.pageNames.isEmpty() || currentTab > set.pageNames.size())
        currentTab = 0;

    showRowsOfCurrentTab();

    if (findParentComponentOfClass<EditTab>() != nullptr
         && juce::Component::getCurrentlyModalComponent() == nullptr
         && panel->isShowing())
        panel->grabKeyboardFocus();
}

void DetailComponentHolder::clearContent()
{
    if (busy)
        return;

    locked = false;
    busy = true;
    stopFollowingShownObjects();

    // This may run inside a row's write (the panel class changed the selection): the
    // old rows go once the write has returned.
    UIPropertyPanel::deleteWhenIdle (std::move (panel));
    lockButton->setVisible (false);
    tabButtons.clear();
    repaint();
    busy = false;
}

void DetailComponentHolder::showRowsOfCurrentTab()
{
    if (panel != nullptr)
        panel->setPageOnShow (currentTab);
}

void DetailComponentHolder::updateTabButtonClicks()
{
    for (auto* b : tabButtons)
        b->setInterceptsMouseClicks (b->tabIndex != currentTab, b->tabIndex != currentTab);
}

void DetailComponentHolder::showTab (int tabIndex)
{
    currentTab = tabIndex;
    showRowsOfCurrentTab();
    repaint();
    updateContent();
}

void DetailComponentHolder::toggleLock()
{
    locked = ! locked;
    updateContent();
}

void DetailComponentHolder::focusPropertyComp (UIPropertyPanel* p)
{
    if (p == nullptr)
        return;

    for (auto* child : p->getChildren())
        if (auto* row = dynamic_cast<PropertyComp*> (child))
            if (row->page == p->getPageOnShow() && row->wantsFirstFocus())
            {
                row->grabKeyboardFocus();
                return;
            }
}

bool DetailComponentHolder::isFocusPanelKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::tabKey);
}

bool DetailComponentHolder::focusPanelOnKey (const juce::KeyPress& key, juce::Component& window)
{
    if (! isFocusPanelKey (key))
        return false;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<PropertyComp*> (c) != nullptr)
            return false;

    for (auto* holder : getAllHolders())
    {
        if (holder->getTopLevelComponent() != &window || ! holder->isShowing() || holder->panel == nullptr)
            continue;

        focusPropertyComp (holder->panel.get());
        auto* now = juce::Component::getCurrentlyFocusedComponent();
        return now != focused && now != nullptr && holder->panel->isParentOf (now);
    }

    return false;
}

//==============================================================================
void DetailComponentHolder::resized()
{
    const int w = getWidth(), h = getHeight();

    lockButton->setBounds (2, 2, std::max (0, std::min (w, lockAreaWidth) - 4),
                           h < 4 ? 0 : std::min (h, buttonBarHeight) - 4);

    if (! tabButtons.isEmpty())
    {
        const int each = w / tabButtons.size();
        int x = std::min (w, lockAreaWidth);

        for (auto* b : tabButtons)
        {
            const int width = std::min (each, std::max (0, w - x));
            b->setBounds (x, 0, width, std::min (h, buttonBarHeight));
            x += width;
        }
    }

    if (panel != nullptr)
        panel->setBounds (4, 6, std::max (0, w - 8), std::max (0, h - 12));
}

juce::Colour DetailComponentHolder::getTabColour() const
{
    if (auto* tab = findParentComponentOfClass<TabBase>())
        return tab->getTabColour();

    return schemeColours.light;
}

void DetailComponentHolder::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, getLocalBounds());

    if (tabButtons.size() < 2)
        return;

    const auto colour = getTabColour();

    for (int i = 0; i < tabButtons.size(); ++i)
    {
        auto* b = tabButtons.getUnchecked (i);
        auto area = b->getBounds();

        if (i == 0)
            area.setLeft (0);

        if (i < tabButtons.size() - 1)
        {
            g.setColour (colour);
            g.fillRect (area.removeFromRight (std::min (2, area.getWidth())));
        }

        if (b->tabIndex != currentTab && ! area.isEmpty())
        {
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), 0.0f, (float) area.getY(),
                                                     colour.withAlpha ((juce::uint8) 0x4c), 0.0f, (float) area.getBottom(),
                                                     false));
            g.fillRect (area);
        }
    }
}

void DetailComponentHolder::lookAndFeelChanged()
{
    if (panel != nullptr)
        panel->refreshRows();
}
