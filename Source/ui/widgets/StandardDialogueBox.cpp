// Dialogs of property rows: the forwarding panel class, the content pane with its help
// line, and the button row.
#include "StandardDialogueBox.h"
#include "HelpTextMarkup.h"
#include "MousePointer.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/properties/UIPropertyPanel.h>

//==============================================================================
UIPropertySet StandardDialogueBoxSelectableClass::createPropertySet (const quorvelle_engine::SelectableList& selection)
{
    // Hands back a copy of the set the dialog keeps, the same one createButtons builds its pane
    // from. Just the first selected object is looked at.
    if (! selection.isEmpty())
        if (auto* s = dynamic_cast<StandardDialogueBox::InternalSelectable*> (selection.getFirst()))
            return *s->propertySet;

    // An empty selection, or one that starts with some other kind of object, gets a plain set made
    // from the selection itself.
    return UIPropertySet (selection);
}

void StandardDialogueBoxSelectableClass::setProperty (const SetPropertyParams& params)
{
    // The dialogs are gathered before the first write, so the walk over the selection is over by
    // the time a subclass's setProperty runs. A dialog selected twice is written once.
    juce::Array<StandardDialogueBox::InternalSelectable*> dialogs;

    for (auto* item : params.selection)
        if (auto* s = dynamic_cast<StandardDialogueBox::InternalSelectable*> (item))
            dialogs.addIfNotAlreadyThere (s);

    const auto caption = translateLabel (params.propertyID);

    for (auto* s : dialogs)
        s->owner.setProperty (caption, params.value);
}

// With several objects selected the first one answers for all of them; if it is not a dialog's
// selectable, or nothing is selected, the value is a void var.
juce::var StandardDialogueBoxSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (! params.selection.isEmpty())
        if (auto* s = dynamic_cast<StandardDialogueBox::InternalSelectable*> (params.selection.getFirst()))
            return s->owner.getProperty (translateLabel (params.propertyID));

    return {};
}

//==============================================================================
StandardDialogueBox::InternalSelectable::InternalSelectable (StandardDialogueBox& o)
    : owner (o)
{
    // The set is built from this list, so the object has to be in it first.
    selection.add (this);
    propertySet = std::make_unique<UIPropertySet> (selection);
}

StandardDialogueBox::InternalSelectable::~InternalSelectable()
{
    // The rows drop this object before the set that holds them goes.
    notifyListenersOfDeletion();
    propertySet.reset();
}

//==============================================================================
std::function<juce::Component*()> StandardDialogueBox::findWindowToFocusAfterClosing;

// White under the scheme colour keeps the window's background opaque even where that colour is
// translucent. Where windows can't be shown, the box is not put on the desktop.
StandardDialogueBox::StandardDialogueBox (const juce::String& title, int columns, int rows, int width)
    : juce::DialogWindow (title, juce::Colours::white.overlaidWith (schemeColours.containerBackground), true,
                         UIInteraction::canShowWindows()),
      numRows (rows), numColumns (columns), columnWidth (width)
{
    // No content is built here: createButtons asks the virtual getButtonNames, which would not
    // reach a subclass's override from this constructor.
    internalSelectable = std::make_unique<InternalSelectable> (*this);
    setUsingNativeTitleBar (true);
}

// The order matters: the modal state ends first, so that this box no longer counts as a blocker
// when the focus is handed on, and the rows are still there when the selectable announces its
// deletion.
StandardDialogueBox::~StandardDialogueBox()
{
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);

    if (findWindowToFocusAfterClosing != nullptr)
        if (auto* window = findWindowToFocusAfterClosing())
            if (! window->isCurrentlyBlockedByAnotherModalComponent())
                window->grabKeyboardFocus();

    internalSelectable.reset();
    clearContentComponent();
}

void StandardDialogueBox::dialogButtonPressed (int index)
{
    if (index == 0)
        closeButtonPressed();
}

// An index out of range gives an empty string, both from the buttons shown and from the list of
// names.
juce::String StandardDialogueBox::getShownButtonName (int index)
{
    if (auto* pane = dynamic_cast<DialogueContentPane*> (getContentComponent()))
    {
        if (auto* button = pane->buttonHolder.buttons[index])
            return button->getName();

        return {};
    }

    return getButtonNames()[index];
}

void StandardDialogueBox::rebuildContentFromRow()
{
    std::unique_ptr<juce::Component> oldContent;

    if (auto* content = getContentComponent())
    {
        // Setting the same component again as non-owned only takes the ownership away from the
        // window. The setContentOwned in createButtons then removes the old pane without deleting
        // it.
        setContentNonOwned (content, true);
        oldContent.reset (content);
    }

    createButtons();
    UIPropertyPanel::deleteWhenIdle (std::move (oldContent));
}

void StandardDialogueBox::createButtons()
{
    // The extra 12 and 58 pixels are what DialogueContentPane::resized takes away again: 6 at each
    // side, and 30 for the buttons, 20 for the help strip and 8 around the rows. Two columns of
    // 300 and ten rows of 24 make a pane of 612 by 298, which leaves the panel exactly 600 by 240.
    auto* pane = new DialogueContentPane (*internalSelectable->propertySet, numColumns, numRows, getButtonNames());
    pane->setSize (numColumns * columnWidth + 12, numRows * rowHeight + 58);
    // Content the window still owns is deleted right here, so a row's write has to go through
    // rebuildContentFromRow instead.
    setContentOwned (pane, true);
}

int StandardDialogueBox::runModal()
{
    // Built this late, the content has the rows and button names that the subclass's constructor
    // added; content made earlier is kept.
    if (getContentComponent() == nullptr)
        createButtons();

    if (UIInteraction::canShowWindows())
        centreWithSize (getWidth(), getHeight());

    toFront (true);
    return UIInteraction::runModalDialog (*this);
}

void StandardDialogueBox::broughtToFront()
{
    juce::DialogWindow::broughtToFront();

    // The modal windows are stacked again right after this (each one behind the one
    // above it), which on X puts the opener over this box: restack them once that is done.
    if (isCurrentlyModal (true))
        restacker.triggerAsyncUpdate();
}

void StandardDialogueBox::keepOtherModalWindowsBehind()
{
    auto* upper = getPeer();

    // This runs some time after the request, when the box may have lost its peer or its place as
    // the front modal component.
    if (upper == nullptr || ! isCurrentlyModal (true))
        return;

    auto& modal = *juce::ModalComponentManager::getInstance();

    // Index 0 is the front modal component, this box, so the walk starts with the one below it.
    for (int i = 1; i < modal.getNumModalComponents(); ++i)
    {
        auto* lowerComponent = modal.getModalComponent (i);
        auto* lower = lowerComponent != nullptr ? lowerComponent->getPeer() : nullptr;

        // A component without a window, or one inside the window just handled, has nothing to
        // restack.
        if (lower == nullptr || lower == upper)
            continue;

       #if JUCE_LINUX || JUCE_BSD
        // The X peer's toBehind restacks the other window under the one it is called on
        // (XRestackWindows keeps the first window of its list where it is).
        upper->toBehind (lower);
       #else
        lower->toBehind (upper);
       #endif
        // Each window goes behind the one before it: with A in front of B and C, B goes behind A,
        // then C behind B. Placing them all directly behind A would turn the order of B and C
        // round.
        upper = lower;
    }
}

void StandardDialogueBox::refreshDialogPropertyComps (juce::Component* content)
{
    if (auto* pane = dynamic_cast<DialogueContentPane*> (content))
        for (int i = pane->propertyPanel.getNumChildComponents(); --i >= 0;)
            if (auto* row = dynamic_cast<PropertyComp*> (pane->propertyPanel.getChildComponent (i)))
                row->refresh();
}

//==============================================================================
SimpleDialogBox::SimpleDialogBox (const juce::String& title, int columns, int rows, int width, const juce::String& buttonText)
    : StandardDialogueBox (title, columns, rows, width), buttonNames (buttonText)
{
}

OkCancelDialogBox::OkCancelDialogBox (const juce::String& title, int columns, int rows, int width,
                                      const juce::String& cancelText, const juce::String& okText)
    : StandardDialogueBox (title, columns, rows, width)
{
    // The cancelling text goes in first because its position, 0, is what dialogButtonPressed takes
    // as cancel.
    buttonNames.add (cancelText);
    buttonNames.add (okText);
}

void OkCancelDialogBox::dialogButtonPressed (int index)
{
    if (index == 0)
        closeButtonPressed();
    else
        okPressed();
}

//==============================================================================
DialogButtonHolderComponent::DialogButtonHolderComponent (const juce::StringArray& names)
{
    // The order of the names fixes the index each button later reports to the dialog.
    for (auto& name : names)
    {
        auto* b = buttons.add (new DialogButton (name));
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

void DialogButtonHolderComponent::resized()
{
    const int t = std::min (getHeight(), 1);
    juce::Rectangle<int> r (0, t, getWidth(), getHeight() - t);
    const int n = buttons.size();

    for (int i = 0; i < n; ++i)
    {
        // Each button takes an equal share of what is left, and the last one the remainder, so
        // rounding loses no pixels. Three buttons in 301 pixels get 100, 100 and 99, with two gaps
        // of 1.
        if (i < n - 1)
            buttons[i]->setBounds (r.removeFromLeft (std::min (r.getWidth() / (n - i), r.getWidth())));
        else
            buttons[i]->setBounds (r);

        r.removeFromLeft (std::min (r.getWidth(), 1));
    }
}

void DialogButtonHolderComponent::paint (juce::Graphics& g)
{
    const int t = std::min (getHeight(), 1);
    g.setColour (schemeColours.containerBackground.contrasting (0.5f));
    g.fillRect (0, 0, getWidth(), t);

    // The separators fill the one-pixel gaps that resized leaves to the left of every button but
    // the first.
    for (int i = 1; i < buttons.size(); ++i)
        g.fillRect (buttons[i]->getX() - 1, t, 1, getHeight() - t);
}

void DialogButtonHolderComponent::buttonClicked (juce::Button* b)
{
    // The dialog is looked up at the click, so the holder needs no pointer to it; outside a dialog
    // a click does nothing.
    if (auto* dialog = findParentComponentOfClass<StandardDialogueBox>())
        dialog->dialogButtonPressed (buttons.indexOf (dynamic_cast<DialogButton*> (b)));
}

void DialogButtonHolderComponent::DialogButton::paintButton (juce::Graphics& g, bool isOver, bool isDown)
{
    // The cast picks the 0 to 255 form of withAlpha: a white wash of about 60% while pressed and
    // 30% under the mouse.
    if (isOver || isDown)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) (isDown ? 0x99 : 0x4c)));

    g.setColour (schemeColours.containerBackground.contrasting (1.0f));
    g.setFont (16.0f);
    g.drawFittedText (getName(), getLocalBounds(), juce::Justification::centred, 2);
}

//==============================================================================
DialogueContentPane::DialogueContentPane (const UIPropertySet& set, int columns, int rows, const juce::StringArray& names)
    : propertyPanel (set, columns, rows), buttonHolder (names)
{
    addAndMakeVisible (propertyPanel);
    addAndMakeVisible (buttonHolder);
    // Lets the window's background show through between the rows.
    propertyPanel.setOpaque (false);
    startTimer (150);
}

void DialogueContentPane::resized()
{
    const int w = getWidth(), h = getHeight();
    // Space is given out from the bottom up: buttons, help strip, then rows. At a height of 40 the
    // buttons get 30, the strip 10 and the rows nothing; no size goes negative.
    const int buttonRow = std::min (h, 30);
    const int rest = h - buttonRow;
    const int strip = std::min (rest, 20);

    buttonHolder.setBounds (0, h - buttonRow, w, buttonRow);
    helpArea = { 0, rest - strip, w, strip };
    propertyPanel.setBounds (6, 4, std::max (0, w - 12), std::max (0, rest - strip - 8));
}

void DialogueContentPane::timerCallback()
{
    auto* c = MousePointer::get().getComponentUnderMouse();
    lastComponentUnderMouse = c;
    juce::String newText;

    // Anything outside this pane, or the bare pane itself, leaves the new text empty and so clears
    // the strip.
    if (c != nullptr && isParentOf (c))
    {
        auto* look = c;

        // Tries the component itself and up to four parents, since the mouse is often over a child
        // of the row that has the tooltip. The first tooltip client ends the search, even with an
        // empty text.
        for (int depth = 0; depth < 5 && look != nullptr; ++depth, look = look->getParentComponent())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (look))
            {
                newText = client->getTooltip();
                break;
            }
    }

    if (newText != helpText)
    {
        helpText = newText;
        repaint (helpArea);
    }
}

void DialogueContentPane::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (getShownHelpText(), helpArea, juce::Justification::centred, 1);
}

juce::String DialogueContentPane::getShownHelpText() const
{
    // A tooltip of "Name$key" shows as "Name"; one without "$" shows whole. helpText itself keeps
    // the key.
    return convertHelpTextForPlatform (helpText.upToFirstOccurrenceOf ("$", false, false));
}
