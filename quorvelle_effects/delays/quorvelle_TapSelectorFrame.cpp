// The tap editor's frame, its top row, the view window and the overview strip.
#include "quorvelle_TapSelectorFrame.h"
#include "quorvelle_DelayDesignerAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    using DD = DelayDesignerAudioProcessor;

    // Both limits are in seconds and shared by limitTapView and the overview's drags, so a
    // restored window and a dragged one obey the same bounds.
    constexpr double shortestTapView = 0.25, longestTapDelay = 10.0;

    /** A stored view window made usable: within 0 .. 10 s and at least 0.25 s long;
        anything unreadable gives the first two seconds.
    */
    std::pair<double, double> limitTapView (double left, double right)
    {
        // Tested before the limits because NaN fails each comparison and would pass through jlimit
        // unchanged.
        if (! std::isfinite (left) || ! std::isfinite (right))
            return { 0.0, 2.0 };

        // The left edge is limited first, leaving room for the shortest window, so the lower bound
        // of the next line can't pass its upper one. A stored 9.9 to 9.95 becomes 9.75 to 10, and
        // a reversed 3 to 1 becomes 3 to 3.25.
        left = juce::jlimit (0.0, longestTapDelay - shortestTapView, left);
        right = juce::jlimit (left + shortestTapView, longestTapDelay, right);
        return { left, right };
    }
}

// The order must match TapSelectorItem::SliderIndex: a button's position is also the index of the
// bar it shows and of its colour.
const char* const TapSelectorFrame::modeNames[TapSelectorItem::numSliders] = { "Cutoff", "Resonance", "Transpose", "Pan", "Level" };

int getIconButtonWidth (juce::Component* c)
{
    auto* button = dynamic_cast<juce::Button*> (c);

    if (button == nullptr || button->getButtonText().isEmpty())
        return 32;

    auto* lf = dynamic_cast<PluginLookAndFeel*> (&button->getLookAndFeel());

    if (lf == nullptr)
        return 32;

    const auto font = lf->getTextFont (13.0f).withPointHeight (13.0f);
    // Rounding up before adding the margin keeps a fractional width from cutting the text: 40.3
    // gives 51.
    return (int) std::ceil (font.getStringWidthFloat (button->getButtonText())) + 10;
}

//==============================================================================
TapSelectorOverview::TapSelectorOverview (DelayDesignerAudioProcessorEditor* e, DelayDesignerAudioProcessor& p,
                                          juce::Value& l, juce::Value& r)
    : editor (e), processor (p), viewLeft (l), viewRight (r)
{
    // These are references to the frame's own Values, which the frame declares before the
    // overview, so they exist before this call and are still there when the destructor removes the
    // listener.
    viewLeft.addListener (this);
    viewRight.addListener (this);
}

TapSelectorOverview::~TapSelectorOverview()
{
    viewLeft.removeListener (this);
    viewRight.removeListener (this);
}

// Works in pixels, ten seconds spanning the width. At width 200 a view of 0 to 2 s has its edges
// at 0 and 40: x 3 takes the left edge, 37 the right one, 20 the whole window. The edges are
// tested before the inside so that they can also be gripped from within, and the left one wins
// where both are near.
int TapSelectorOverview::getDragMode (int x) const
{
    const double W = getWidth();
    const int xl = (int) (W * 0.1 * (double) viewLeft.getValue());
    const int xr = (int) ((double) viewRight.getValue() * 0.1 * W);

    if (std::abs (x - xl) < 6)    return leftEdge;
    if (std::abs (x - xr) < 6)    return rightEdge;
    if (xl < x && x < xr)         return wholeWindow;
    return noDrag;
}

// During a drag the cursor keeps the shape it had, even where the pointer leaves the window.
void TapSelectorOverview::mouseMove (const juce::MouseEvent& e)
{
    if (dragMode != noDrag)
        return;

    setMouseCursor (getDragMode (e.x) != noDrag ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void TapSelectorOverview::mouseDrag (const juce::MouseEvent& e)
{
    // The drag begins after 4 pixels of travel, and its mode comes from where the button went
    // down, not from where the pointer is now. A press outside the window finds noDrag at each
    // further event, so nothing moves.
    if (dragMode == noDrag && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) >= 4)
    {
        dragMode = getDragMode (juce::roundToInt (e.mouseDownPosition.x));
        leftAtDragStart = viewLeft.getValue();
        rightAtDragStart = viewRight.getValue();
    }

    const int W = getWidth();

    if (dragMode == noDrag || W <= 0)
        return;

    const int D = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    // Measured from the press and added to the values stored at the drag's start, so rounding
    // doesn't build up from event to event. At width 200, 20 pixels are 1 s.
    const double delta = (double) D / W * 10.0;
    const double L0 = leftAtDragStart, R0 = rightAtDragStart;

    switch (dragMode)
    {
        case wholeWindow:
        {
            // The shift itself is limited, not each edge, so the window keeps its length at the
            // ends: 1 to 3 s dragged by 8 s moves by 7, to 8 to 10 s.
            const double d = delta > 0.0 ? juce::jmin (longestTapDelay - R0, delta) : juce::jmax (-L0, delta);
            viewLeft = L0 + d;
            viewRight = R0 + d;
            break;
        }

        case rightEdge:
            // The left edge stays put, and the right one stops 0.25 s after it or at 10 s.
            viewRight = R0 + delta < L0 + shortestTapView ? L0 + shortestTapView : juce::jmin (longestTapDelay, R0 + delta);
            break;

        case leftEdge:
            // The mirror case: with a window of 1 to 3 s, a drag by 2.5 s stops at 2.75.
            viewLeft = L0 + delta < 0.0 ? 0.0 : juce::jmin (L0 + delta, R0 - shortestTapView);
            break;

        default:
            break;
    }
}

void TapSelectorOverview::mouseUp (const juce::MouseEvent& e)
{
    // The mode must be cleared before mouseMove is called, which returns early during a drag and
    // would leave the cursor as it was.
    dragMode = noDrag;
    mouseMove (e);
}

void TapSelectorOverview::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (juce::Colours::white.withAlpha (0.15f));

    const int x = (int) ((double) viewLeft.getValue() * 0.1 * W);
    // The width is the difference of two truncated positions, at least one pixel so that the band
    // stays visible on a narrow strip.
    const int w = juce::jmax (1, (int) ((double) viewRight.getValue() * 0.1 * W) - x);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.fillRect (x, 0, w, H);

    if (H <= 0)
        return;

    g.setColour (findColour (PluginLookAndFeel::accentColourId));

    // Taken once, so that all taps are placed from the same position.
    const auto position = processor.getLastPosition();

    for (int t = 0; t < DD::numTaps; ++t)
    {
        if (processor.getRawValue (DD::getTapParameterIndex (t, DD::tapEnableField)) > 0.0f)
            g.fillRect (juce::roundToInt (W * getTapDelaySeconds (t, processor, position) * 0.1), 0, 1, H);
    }
}

//==============================================================================
TapSelectorFrame::TapSelectorFrame (DelayDesignerAudioProcessorEditor* e, DelayDesignerAudioProcessor& p)
    : editor (e), processor (p), tapSelector (e, p), overview (e, p, viewLeft, viewRight)
{
    // Gives each column the same bar from the start. The destructor relies on this agreement when
    // it stores the first column's bar as the mode of all.
    for (auto* item : tapSelector.items)
        item->showSlider (TapSelectorItem::cutoffSlider);

    addAndMakeVisible (tapSelector);
    addAndMakeVisible (overview);
    addAndMakeVisible (tapBox);
    addAndMakeVisible (delayLabel);

    for (auto* name : modeNames)
    {
        auto* b = modeButtons.add (new IconButton (TRANS(name), juce::Path(), false));
        addAndMakeVisible (b);
        b->addListener (this);
    }

    tapBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentWhite);

    // Ids start at 1 because a ComboBox reserves 0 for no selection. Item indices start at 0 and
    // so equal the tap index: "Tap 1" is index 0.
    for (int t = 1; t <= DD::numTaps; ++t)
        tapBox.addItem (juce::String::formatted ("Tap %d", t), t);

    tapBox.addListener (this);

    modeButtons[TapSelectorItem::cutoffSlider]->setToggleState (true, juce::dontSendNotification);

    for (int i = 0; i < DD::numParameters; ++i)
    {
        // Every parameter is watched, since the delay label and the overview's lines depend on
        // parameters and are refreshed by valueChanged. The Value shares ownership of its source,
        // so the source needs no delete.
        auto* v = parameterValues.add (new juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i))));
        v->addListener (this);
    }

    editor->selectedTap.addListener (this);

    // The view as it was left, kept in range whatever the state holds.
    auto& state = processor.parameterState.state;

    if (state.hasProperty (EffectIds::selectedTap))
        editor->setSelectedTap ((int) state[EffectIds::selectedTap]);

    // Called directly because a Value notifies its listeners later, and not at all if no selection
    // was stored. This call creates the first tapEnableButton and fills the box and label.
    valueChanged (editor->selectedTap);

    const auto [left, right] = limitTapView (state.getProperty (EffectIds::viewLeft, 0.0),
                                          state.getProperty (EffectIds::viewRight, 2.0));
    viewLeft = left;
    viewRight = right;

    if (state.hasProperty (EffectIds::viewMode))
    {
        const int mode = state[EffectIds::viewMode];

        // A stored mode outside 0 to 4 is ignored, which leaves the cutoff bars chosen above. The
        // mode buttons must exist by now, as showMode lights one of them.
        if (juce::isPositiveAndBelow (mode, (int) TapSelectorItem::numSliders))
            showMode (mode);
    }

    viewLeft.addListener (this);
    viewRight.addListener (this);
}

TapSelectorFrame::~TapSelectorFrame()
{
    // Written first, while the view, the selection and the columns are all still there to be read.
    // The null undo manager keeps these writes out of the undo history.
    auto& state = processor.parameterState.state;
    state.setProperty (EffectIds::viewLeft, viewLeft.getValue(), nullptr);
    state.setProperty (EffectIds::viewRight, viewRight.getValue(), nullptr);
    state.setProperty (EffectIds::selectedTap, editor->getSelectedTapIndex(), nullptr);
    state.setProperty (EffectIds::viewMode, tapSelector.items.getFirst()->getShownSlider(), nullptr);

    viewLeft.removeListener (this);
    viewRight.removeListener (this);
    // selectedTap belongs to the editor, not to this frame, so a listener left behind would be
    // called after the frame is gone.
    editor->selectedTap.removeListener (this);

    for (auto* v : parameterValues)
        v->removeListener (this);

    tapBox.removeListener (this);

    for (auto* b : modeButtons)
        b->removeListener (this);
}

// A component without a look of its own takes its parent's, so the colours set on the buttons must
// be worked out again on either event.
void TapSelectorFrame::parentHierarchyChanged()   { applyButtonColours(); }
void TapSelectorFrame::lookAndFeelChanged()       { applyButtonColours(); }

void TapSelectorFrame::applyButtonColours()
{
    for (int k = 0; k < modeButtons.size(); ++k)
    {
        const auto on = getTapParameterColour (getLookAndFeel(), k);
        // The unlit state is the bar's colour at half its opacity, or black in a look that has no
        // accent.
        const auto off = getLookAndFeel().isColourSpecified (PluginLookAndFeel::accentColourId) ? on.withMultipliedAlpha (0.5f)
                                                                                                : juce::Colours::black;
        auto* b = modeButtons[k];
        b->setColour (PluginLookAndFeel::accentColourId, on);
        b->setColour (PluginLookAndFeel::inactiveColourId, off);

        // The button draws its text in the main text colour while it is off.
        b->setColour (PluginLookAndFeel::mainTextColourId, off);
    }
}

void TapSelectorFrame::paint (juce::Graphics& g)
{
    g.setColour (findColour (PluginLookAndFeel::mainTextColourId).withMultipliedAlpha (0.75f));

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        g.setFont (lf->getTextFont (13.0f));

    const juce::Rectangle<int> area (0, 0, getWidth(), getHeight() - 13);
    g.drawText (juce::String::formatted ("%d ms", (int) ((double) viewLeft.getValue() * 1000.0)), area, juce::Justification::bottomLeft, true);
    // The cast drops fractions of a millisecond: 1.2345 s reads "1234 ms".
    g.drawText (juce::String::formatted ("%d ms", (int) ((double) viewRight.getValue() * 1000.0)), area, juce::Justification::bottomRight, true);
}

void TapSelectorFrame::resized()
{
    const int width = getWidth(), height = getHeight();
    const double left = viewLeft.getValue(), right = viewRight.getValue();
    // P is the width of all ten seconds at the present zoom. With a width of 400 and a view of 1
    // to 3 s it is 2000, and the strip starts at -200, which puts 1 s at the frame's left edge. An
    // empty or reversed window would divide by zero or turn the width negative, so it falls back
    // to the unzoomed width.
    const double P = right > left ? width * 10.0 / (right - left) : (double) width;
    tapSelector.setBounds ((int) (left * -0.1 * P), 0, (int) P, height);

    const int h = juce::jmax (0, juce::jmin (height, 20) - 4);
    // v is the width still free. Each control takes its share and subtracts it, so in a narrow
    // frame the later ones shrink to nothing instead of overlapping. At 500 by 20 or more, the
    // switch takes 16, the box starts at 23, the label at 103 and the overview at 323, leaving 145
    // for the mode buttons.
    int v = juce::jmax (0, width - 4);
    int x = 2;

    if (tapEnableButton != nullptr)
    {
        tapEnableButton->setBounds (2, 2, juce::jmin (h, v), h);
        v -= tapEnableButton->getWidth();
        x = tapEnableButton->getWidth() + 2;
    }

    const int a = juce::jmin (v, 5);
    v -= a;
    tapBox.setBounds (x + a, 2, juce::jmin (v, 75), h);
    v -= tapBox.getWidth();

    const int b = juce::jmin (v, 5);
    v -= b;
    delayLabel.setBounds (tapBox.getRight() + b, 2, juce::jmin (v, 75), h);
    v -= delayLabel.getWidth();

    const int o = juce::jmin (v, 175);
    v -= o;
    overview.setBounds (width - 2 - o, -2, o, h + 8);

    int r = overview.getX();

    // Placed from the overview leftwards, last button first, so when space runs out it is the
    // leftmost buttons that lose their width.
    for (int k = modeButtons.size(); --k >= 0;)
    {
        auto* button = modeButtons[k];
        const int w = juce::jmax (0, juce::jmin (getIconButtonWidth (button), v));
        button->setBounds (r - w, 2, w, h);
        r -= w;
        v -= w;
    }
}

void TapSelectorFrame::showMode (int index)
{
    if (! juce::isPositiveAndBelow (index, modeButtons.size()))
        return;

    // The buttons act as a radio group: all go off, then one on, without notifications, so only a
    // user's click reaches buttonClicked.
    for (auto* b : modeButtons)
        b->setToggleState (false, juce::dontSendNotification);

    modeButtons[index]->setToggleState (true, juce::dontSendNotification);

    for (auto* item : tapSelector.items)
        item->showSlider (index);
}

void TapSelectorFrame::buttonClicked (juce::Button* b)
{
    // A button that isn't in the list gives index -1, which showMode ignores.
    showMode (modeButtons.indexOf (dynamic_cast<IconButton*> (b)));
}

void TapSelectorFrame::comboBoxChanged (juce::ComboBox*)
{
    // Nothing chosen (index -1) keeps the tap that is selected.
    if (tapBox.getSelectedItemIndex() >= 0)
        editor->setSelectedTap (tapBox.getSelectedItemIndex());
}

void TapSelectorFrame::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (viewLeft) || v.refersToSameSourceAs (viewRight))
    {
        // Moving the window changes only the layout; the selection, label and switch don't depend
        // on it.
        resized();
        return;
    }

    // The box only mirrors the selection here: a notification of its own would come back
    // later as a choice and could put back a tap that was selected before.
    const int tap = editor->getSelectedTapIndex();
    tapBox.setSelectedItemIndex (tap, juce::dontSendNotification);
    delayLabel.setText (juce::String::formatted ("%d ms", (int) (getTapDelaySeconds (tap, processor, processor.getLastPosition()) * 1000.0f)),
                        juce::dontSendNotification);
    overview.repaint();

    if (v.refersToSameSourceAs (editor->selectedTap))
    {
        // The switch is bound to one parameter index when it is built, so another tap needs a new
        // button. The index counts whole blocks of numTapParameters, one per tap from index 0.
        // Replacing the old button also takes it out of the frame.
        tapEnableButton = std::make_unique<ParamButton> (juce::String(), PluginLookAndFeelInstances::getInstance()->graphics->power,
                                                         false, processor, DD::numTapParameters * tap + DD::tapEnableField, 1.0f, true);
        addAndMakeVisible (*tapEnableButton);
        // The new button has no size until the row is laid out again.
        resized();
    }
}

} // namespace quorvelle
