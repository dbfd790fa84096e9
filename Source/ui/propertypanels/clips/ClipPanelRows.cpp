// The channel chooser and time-signature rows of the clip panels.

#include "ClipPanelRows.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeel.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

//==============================================================================
ChannelChooserComponent::ChannelChooserComponent (const SelectableList& list)
    : LabeledPropertyComp (PropertyID(), TRANS("Selects which channels are used from the file") + "$audioclipchannelselector",
                           list, 4.0f),
      leftButton (TRANS("Left Ch"), 0, TRANS("Whether to use the left channel from this audio clip") + "$audioclipchannelselector"),
      rightButton (TRANS("Right Ch"), 0, TRANS("Whether to use the right channel from this audio clip") + "$audioclipchannelselector"),
      clip (list.isEmpty() ? nullptr : dynamic_cast<AudioClipBase*> (list.getFirst()))
{
    addAndMakeVisible (leftButton);
    addAndMakeVisible (rightButton);
    leftButton.addListener (this);
    rightButton.addListener (this);
    // This comes last because it reads clip and sets the highlights of both buttons, giving them
    // the right state before the first click.
    refresh();
}

ChannelChooserComponent::~ChannelChooserComponent()
{
    // The buttons are members: the base must not delete them with its other children.
    removeChildComponent (&leftButton);
    removeChildComponent (&rightButton);
}

void ChannelChooserComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The left button takes the odd pixel: a width of 101 gives 50 to the right and 51 to the
    // left, with no gap between them.
    rightButton.setBounds (w - w / 2, 0, w / 2, h);
    leftButton.setBounds (0, 0, w - w / 2, h);
}

void ChannelChooserComponent::refresh()
{
    // clip is null when the list is empty or its first item is no audio clip. It can also outlive
    // the clip it points to, so isAlive is asked before each use.
    if (clip == nullptr || ! Selectable::isAlive (clip))
        return;

    if (leftButton.isHighlighted() != clip->isLeftChannelActive())
        leftButton.setHighlighted (clip->isLeftChannelActive());

    if (rightButton.isHighlighted() != clip->isRightChannelActive())
        rightButton.setHighlighted (clip->isRightChannelActive());
}

void ChannelChooserComponent::buttonClicked (juce::Button* b)
{
    if (clip == nullptr || ! Selectable::isAlive (clip))
        return;

    // The new state is the opposite of the clip's own, not of the button's highlight. The
    // highlight isn't touched here; it follows when refresh next runs.
    if (b == &leftButton)
        clip->setLeftChannelActive (! clip->isLeftChannelActive());
    else if (b == &rightButton)
        clip->setRightChannelActive (! clip->isRightChannelActive());
}

//==============================================================================
TimeSigComp::TimeSigComp (const SelectableList& list)
    : LabeledPropertyComp (PropertyID ("Time Signature"), TRANS("Sets the time signature"), list, 4.0f)
{
    showLabel = true;
}

// Reads an optional sign and the digits after it, and stops at the first other character: " 12a"
// gives 12, and text without digits gives 0.
int TimeSigComp::readLeadingInt (const juce::String& text)
{
    auto t = text.trimStart();
    bool negative = false;

    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }

    juce::int64 value = 0;

    for (auto c : t)
    {
        if (! juce::CharacterFunctions::isDigit (c))
            break;

        // The cap is applied after each digit, so the 64-bit value can't overflow however long the
        // text is. The result also fits an int with either sign.
        value = std::min<juce::int64> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }

    return (int) (negative ? -value : value);
}

// Splits the space right of the label into three cells, centred and at most 100 pixels wide. With
// a width of 200 and a label of 80, 112 pixels are available, so the cells start at x = 90 and are
// 33, 33 and 34 wide. paint and mouseDown both use this, which keeps clicks in line with what is
// drawn.
TimeSigComp::Cells TimeSigComp::getCells() const
{
    const int l = getLabelWidthInPixels();
    // The clamps keep a component narrower than its label from giving negative sizes.
    const int wAvailable = std::max (0, std::max (0, getWidth() - l) - 8);
    const int h = std::max (0, getHeight() - 2);
    const int w = std::min (wAvailable, 100);
    const int x = l + (wAvailable - w) / 2 + 4;
    const int t = w / 3;

    return { { x, 1, t, h }, { x + t, 1, t, h }, { x + 2 * t, 1, w - 2 * t, h } };
}

// paint picks the highlighted cell from the mouse position, so each move, and the exit, needs a
// repaint.
void TimeSigComp::mouseMove (const juce::MouseEvent&)   { repaint(); }
void TimeSigComp::mouseExit (const juce::MouseEvent&)   { repaint(); }

void TimeSigComp::mouseDown (const juce::MouseEvent& e)
{
    const auto cells = getCells();

    if (cells.numerator.contains (e.getPosition()))
    {
        juce::PopupMenu m;

        for (int i = 1; i <= 16; ++i)
            m.addItem (i, juce::String (i));

        // The item IDs are the numbers themselves, so the result can be used directly. 0 means
        // that the menu was dismissed, and the old number stays.
        if (const int r = showMenuAtButtonUnderMouse (m); r != 0)
            numerator = r;
    }
    else if (cells.denominator.contains (e.getPosition()))
    {
        juce::PopupMenu m;

        for (int i : { 2, 4, 8, 16, 32 })
            m.addItem (i, juce::String (i));

        if (const int r = showMenuAtButtonUnderMouse (m); r != 0)
            denominator = r;
    }

    // Both numbers go out as one text, such as "3/4". refresh then reads the value back, so the
    // cells show what getValue returns.
    setValue (juce::String (numerator) + "/" + juce::String (denominator));
    refresh();
}

void TimeSigComp::paint (juce::Graphics& g)
{
    // The frame is drawn only under this look-and-feel; with another one the numbers appear
    // without it.
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        lf->drawFramedBox (g, area, true, false);
    }

    const auto cells = getCells();
    const auto mouse = getMouseXYRelative();
    const auto labelColour = schemeColours.schemeTextColour;

    g.setFont (juce::Font (0.7f * (float) getHeight()));

    // isMouseOver is needed as well, since the relative position alone doesn't tell whether the
    // mouse is really over this component.
    if (isMouseOver() && cells.numerator.contains (mouse))
    {
        // The cast selects the 0 to 255 overload of withAlpha; 0x4c is 76, about 30 percent. The
        // fill comes before the text so that the number stays on top, and the full colour is set
        // again for it.
        g.setColour (labelColour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (cells.numerator);
    }

    g.setColour (labelColour);
    g.drawText (juce::String (numerator), cells.numerator, juce::Justification::centred, false);
    g.drawText ("/", cells.separator, juce::Justification::centred, false);

    if (isMouseOver() && cells.denominator.contains (mouse))
    {
        g.setColour (labelColour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (cells.denominator);
    }

    g.setColour (labelColour);
    g.drawText (juce::String (denominator), cells.denominator, juce::Justification::centred, false);
}

void TimeSigComp::refresh()
{
    const auto text = getValue().toString();
    // "6/8" gives 6 and 8. Without a slash both calls return the whole text, so "4" is read as 4
    // over 4, and an empty value gives 0 for both.
    numerator = readLeadingInt (text.upToFirstOccurrenceOf ("/", false, false));
    denominator = readLeadingInt (text.fromLastOccurrenceOf ("/", false, false));
    repaint();
}
