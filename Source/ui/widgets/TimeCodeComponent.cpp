// The editable time display: one edit time as a row of numeric fields in one of the
// edit's time formats, changed by dragging a field or typing digits into it.

#include "TimeCodeComponent.h"
#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../properties/UIPropertyPanel.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;

// Holds one time and shows it as a row of numeric child fields, each of which turns drags and
// typed digits into a new value for its own part of that time. A field gives applyPartValue its
// value and the time at which the gesture began; the result goes through setTime, which stores it,
// runs timeChanged if asked and then refreshes the field texts. Fields are built for one format,
// recorded in builtFormatType, so a format change reaches them at the next paint. Field indices
// count from the right while the parts array runs from the left, so the two must not be mixed.
extern ColourSchemeColours schemeColours;

namespace
{
    constexpr int barsBeatsType = 1;
    constexpr int partGap = 6;

    // Bars and beats have no hours, so no field with index 3 is made for them.
    int numPartsFor (int type) noexcept         { return type == barsBeatsType ? 3 : 4; }

    // 0x99 is 153 of 255, or 60 per cent opacity, which sets digits being typed apart from the
    // ones they leave in place.
    juce::Colour typedTextColour()              { return schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x99); }
}

//==============================================================================
TimeCodeComponent::TimeCodeComponent (const juce::String& name, Edit& e, bool rel, bool allowNeg,
                                      bool drawBg, int type)
    : juce::Component (name), edit (e), relative (rel), allowNegative (allowNeg), drawBackground (drawBg),
      formatType (type)
{
    setSize (130, 26);
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);
    // setSize above has already called resized, which set the font but found no parts to place.
    // builtFormatType starts at -1, so this first call builds the fields and lays them out.
    buildPartsIfNeeded();
    setVisible (true);

    watchedTempos = &edit.getTempoSequence();
    watchedTempos->addSelectableListener (this);
}

TimeCodeComponent::~TimeCodeComponent()
{
    // The pointer is null here if the tempo sequence was deleted first, because
    // selectableObjectDeleted clears it; otherwise the sequence would keep a listener that no
    // longer exists.
    if (watchedTempos != nullptr)
        watchedTempos->removeSelectableListener (this);

    // Each field holds a reference to this object, so the fields go while its other members are
    // still alive.
    parts.clear();
}

juce::StringArray TimeCodeComponent::getFieldTexts (int type, const TempoSequence& sequence, bool rel, double t)
{
    juce::StringArray texts;
    TimecodeFormat::getString (TimecodeFormat::fromInt (type), sequence, rel, texts, t);

    if (type != barsBeatsType)
    {
        // Clock fields are shown at a fixed width: hours, minutes, seconds and frames
        // with two digits, the sign kept in front of the hours.
        for (int i = 0; i < 4; ++i)
        {
            auto s = texts[i];
            // The sign comes off before the padding and goes back on after it, so "-1" becomes
            // "-01" and not "0-1". Milliseconds are padded to three digits: 7 reads "007" there
            // and "07" in the other fields.
            const bool negative = s.startsWithChar ('-');
            const int digits = i == 0 && type == 0 ? 3 : 2;
            s = (negative ? "-" : "") + s.trimCharactersAtStart ("-").paddedLeft ('0', digits);
            texts.set (i, s);
        }
    }

    return texts;
}

double TimeCodeComponent::applyPartValue (int type, const TempoSequence& sequence, int index, int value,
                                          bool rel, double startTime)
{
    return TimecodeFormat::changePartOfTime (TimecodeFormat::fromInt (type), sequence, index, value, rel, startTime);
}

// These counts set both the share of the width a field gets and the length at which typed digits
// start to drop off. The extra place for a sign is given only to the hours of the frame formats;
// allowNeg changes nothing for types 0 and 1.
int TimeCodeComponent::getFieldDigits (int type, int index, bool allowNeg)
{
    if (type == 0)              return index == 0 ? 3 : 2;
    if (type == barsBeatsType)  return index == 0 ? 3 : (index == 1 ? 2 : 4);
    return index == 3 && allowNeg ? 3 : 2;
}

// The range is half open, as juce::Range is, so callers must take one off its end to get the
// largest value allowed.
juce::Range<int> TimeCodeComponent::getTypedRange (int index) const
{
    int maxValue = 0;

    if (formatType == barsBeatsType)
    {
        if (index == 0)
        {
            maxValue = 959;
        }
        else if (index == 1)
        {
            auto& sequence = edit.getTempoSequence();
            auto* sig = sequence.getTimeSigAt (time);

            // A time with no signature of its own falls back to the first one in the sequence, and
            // a sequence without any counts as four beats to the bar.
            if (sig == nullptr && sequence.getNumTimeSigs() > 0)
                sig = sequence.getTimeSig (0);

            // The beat count is read from the signature's name: "6/8" gives 6, so an absolute beat
            // may be 1 to 6 and a relative one, which counts from zero, 0 to 5.
            const int numerator = sig != nullptr ? std::max (1, sig->getName().upToFirstOccurrenceOf ("/", false, false).getIntValue()) : 4;
            maxValue = relative ? numerator - 1 : numerator;
        }
        else
        {
            maxValue = 999;
        }

        const int minValue = relative || index == 0 ? 0 : 1;
        return { minValue, std::max (minValue, maxValue) + 1 };
    }

    // Indexed by format type, not by field. The entry for type 1 is a filler, since bars and beats
    // have returned above, and the clamp below keeps an unknown type inside the table.
    static constexpr int subSecondMax[] = { 999, 0, 23, 24, 29 };

    switch (index)
    {
        case 0:  maxValue = subSecondMax[juce::jlimit (0, 4, formatType)]; break;
        case 1:
        case 2:  maxValue = 59; break;
        default: maxValue = 48; break;
    }

    return { 0, maxValue + 1 };
}

juce::StringArray TimeCodeComponent::getCurrentTexts() const
{
    return getFieldTexts (formatType, edit.getTempoSequence(), relative, time);
}

void TimeCodeComponent::setTime (double newTime, bool notify)
{
    // NaN has to be tested for by itself, because std::max with NaN as its first argument returns
    // NaN.
    if (! allowNegative)
        newTime = std::isnan (newTime) ? 0.0 : std::max (newTime, 0.0);

    // An unchanged time ends here, so setting the same value again sends no notification. This
    // also stops a listener that echoes the time back from causing an endless exchange.
    if (std::isnan (newTime) || newTime == time)
        return;

    time = newTime;

    if (notify)
        timeChanged();

    // This comes after the hook and reads the member, not newTime, so that a time corrected inside
    // timeChanged is the one shown.
    refreshFieldTexts();
}

void TimeCodeComponent::refreshFieldTexts()
{
    const auto texts = getCurrentTexts();

    for (auto* p : parts)
    {
        // Texts are looked up by field index, not by position in parts. StringArray gives an empty
        // string for an index out of range, so fields left from a longer format do no harm until
        // they are rebuilt.
        if (p->text != texts[p->index])
        {
            p->text = texts[p->index];
            p->repaint();
        }
    }
}

void TimeCodeComponent::setFormatType (int newType)
{
    if (newType == formatType)
        return;

    formatType = newType;
    // The old fields are still in place here and are only laid out anew; the repaint below leads
    // to buildPartsIfNeeded, which replaces them.
    resized();
    repaint();
}

void TimeCodeComponent::timeChanged()
{
    // The message is delivered later on the message thread, and several sent in quick succession
    // may arrive as one. Code that must see each step of a drag has to override this method
    // instead.
    sendChangeMessage();
    repaint();
}

juce::String TimeCodeComponent::getTooltip()
{
    return TRANS("Click to type in a new time, or drag to change this value") + "$timecodecomponent";
}

TimeCodeComponent::SubPartComponent* TimeCodeComponent::getPartWithIndex (int index) const
{
    for (auto* p : parts)
        if (p->index == index)
            return p;

    return nullptr;
}

void TimeCodeComponent::buildPartsIfNeeded()
{
    if (formatType == builtFormatType)
        return;

    parts.clear();
    builtFormatType = formatType;

    // Counting down puts the most significant field first, so parts[0] is the leftmost one while
    // its index is the highest. The array owns the fields.
    for (int i = numPartsFor (formatType); --i >= 0;)
        addAndMakeVisible (parts.add (new SubPartComponent (*this, i)));

    resized();
}

void TimeCodeComponent::resized()
{
    // The display typeface of the look-and-feels, when they have been made.
    font = juce::Font (14.0f);

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (auto face = instances->timecodeTypeface != nullptr ? instances->timecodeTypeface : instances->uiTypeface)
            font = juce::Font (face);

    font.setHeight (14.0f);
    // The smaller limit wins: at the initial 130 by 26 the height allows 23.4 and the width 19.5,
    // so the font is 19.5 high.
    font.setHeight (std::max (1.0f, std::min (0.9f * (float) getHeight(), 0.15f * (float) getWidth())));

    const int numParts = parts.size();

    if (numParts == 0)
        return;

    int digitSum = 0;

    for (auto* p : parts)
        digitSum += getFieldDigits (formatType, p->index, allowNegative);

    double heightBasis = font.getHeight();

    // Inside a property panel the average row height replaces the font height as the basis, so the
    // fields' total width follows the panel's rows and not this component's own height.
    if (auto* panel = findParentComponentOfClass<UIPropertyPanel>())
        if (panel->getNumRows() > 0)
            heightBasis = 0.75 * (panel->getHeight() / panel->getNumRows());

    // For a 130 wide clock outside a panel this is the smaller of 5 x 19.5, cut to 97, and 130 -
    // 24 + 4 = 110, so 97 pixels are shared out.
    const int total = std::min ((int) (5.0 * heightBasis), getWidth() - partGap * numParts + 4);

    juce::Array<int> widths;
    int sum = 0;

    for (auto* p : parts)
    {
        // Each field gets a share in proportion to its digits. With 97 pixels and nine digits in
        // format 0, two digits get 22 and the three of the milliseconds 32. The sum of the rounded
        // widths is kept, as it can differ from the total; here it is 98.
        const int w = juce::roundToInt (total * getFieldDigits (formatType, p->index, allowNegative) / (double) std::max (digitSum, 1));
        widths.add (w);
        sum += w;
    }

    // The row is set against the right edge with 6 pixels to spare: 130 - (98 + 18) - 6 puts the
    // first field at 8.
    int x = getWidth() - (sum + partGap * (numParts - 1)) - 6;

    for (int i = 0; i < numParts; ++i)
    {
        const int left = std::max (x, 0);
        const int w = std::min (getWidth(), x + widths[i]) - left;
        const int h = getHeight() - 2;

        // A field pushed wholly outside the component would get a negative width, so it is given
        // empty bounds.
        if (w < 0 || h < 0)
            parts[i]->setBounds (0, 0, 0, 0);
        else
            parts[i]->setBounds (left, 1, w, h);

        x += widths[i] + partGap;
    }
}

void TimeCodeComponent::paint (juce::Graphics& g)
{
    // Must come first, since the separators below are placed from the fields' positions and chosen
    // by the current format.
    buildPartsIfNeeded();

    if (drawBackground)
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        {
            auto area = getLocalBounds();
            methods->drawFramedBox (g, area, true, false);
        }
    }

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (font);

    // Separators, counted from the right: the rightmost one of a clock with
    // milliseconds is a full stop.
    for (int i = parts.size() - 1; i > 0; --i)
    {
        const bool rightmost = i == parts.size() - 1;
        const char* sep = formatType == barsBeatsType ? "," : (formatType == 0 && rightmost ? "." : ":");
        const int right = parts[i]->getX();
        // The 40 pixel box is centred 3 pixels left of the field, the middle of the 6 pixel gap:
        // for a field at 36 it spans 13 to 53 and the sign sits at 33.
        g.drawText (sep, right - 23, 0, 40, getHeight(), juce::Justification::centred, false);
    }
}

//==============================================================================
TimeCodeComponent::SubPartComponent::SubPartComponent (TimeCodeComponent& o, int i)
    : index (i), owner (o)
{
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);
    refreshText();
}

TimeCodeComponent::SubPartComponent::~SubPartComponent()
{
    cancelPendingUpdate();
}

void TimeCodeComponent::SubPartComponent::refreshText()
{
    const auto t = owner.getCurrentTexts()[index];

    if (t != text)
    {
        text = t;
        repaint();
    }
}

juce::String TimeCodeComponent::SubPartComponent::getTypedResult() const
{
    // Typed digits replace the text from the right: "120" with 7 typed gives "127", and with 45
    // typed "145". If nothing is left of the typed text, the whole old text is kept.
    const int keep = std::max (0, text.length() - typedText.length());
    return text.substring (0, keep) + typedText;
}

void TimeCodeComponent::SubPartComponent::applyTypedValue()
{
    // Return, an arrow key and the loss of focus all lead here, so a value already applied must
    // not be applied again.
    if (! typing)
        return;

    const auto range = owner.getTypedRange (index);
    // The sign is dropped and the entry forced into range: 95 typed into a seconds field sets 59.
    const int value = juce::jlimit (range.getStart(), range.getEnd() - 1,
                                    getTypedResult().trimCharactersAtStart ("-").getIntValue());

    owner.startedDragging();
    owner.setTime (applyPartValue (owner.formatType, owner.edit.getTempoSequence(), index, value,
                                   owner.relative, dragStartTime), true);
    owner.stoppedDragging();

    typing = false;
    typedText.clear();
    repaint();
}

void TimeCodeComponent::SubPartComponent::paint (juce::Graphics& g)
{
    // The part paints unclipped: a fill of everything would fill whatever its owner's
    // context still reaches, the neighbouring fields with it, and leave that red there
    // when only this part repaints once the focus has gone.
    if (hasKeyboardFocus (false))
    {
        g.setColour (schemeColours.red.withMultipliedAlpha (isMouseButtonDown() ? 0.8f : 1.0f));
        g.fillRect (getLocalBounds());
    }

    g.setFont (owner.font);

    // While typing, the text is drawn in two runs: the typed digits dimmed at the right edge, then
    // the digits they leave in place, ending where the measured width of the first run begins.
    if (typing)
    {
        const int w = (int) std::ceil (owner.font.getStringWidthFloat (typedText));
        g.setColour (typedTextColour());
        g.drawFittedText (typedText, 0, 0, getWidth() - 1, getHeight(), juce::Justification::centredRight, 1);

        const int keep = text.length() - typedText.length();

        if (keep > 0)
        {
            g.setColour (schemeColours.schemeTextColour);
            g.drawFittedText (text.substring (0, keep), 0, 0, getWidth() - 1 - w, getHeight(),
                              juce::Justification::centredRight, 1);
        }

        return;
    }

    g.setColour (schemeColours.schemeTextColour);

    if (index < 2)
        g.drawFittedText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1);
    else
        g.drawFittedText (text, 0, 0, getWidth() - 1, getHeight(), juce::Justification::centredRight, 1);
}

// A press discards digits typed into this field but not yet applied, and fixes the time and value
// from which the whole drag is measured.
void TimeCodeComponent::SubPartComponent::mouseDown (const juce::MouseEvent&)
{
    refreshText();
    dragStartTime = owner.time;
    dragStartValue = std::abs (text.trimCharactersAtStart ("-").getIntValue());
    owner.startedDragging();
    typing = false;
    typedText.clear();
    repaint();
}

void TimeCodeComponent::SubPartComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Eight pixels to the right or upwards make one step: 40 right and 24 up give (40 + 24) / 8 =
    // 8. The division rounds towards zero, so the first 7 pixels either way change nothing.
    // Working from the values at the press keeps steps from adding up between events.
    const int value = dragStartValue + (dx - dy) / 8;

    owner.setTime (applyPartValue (owner.formatType, owner.edit.getTempoSequence(), index, value,
                                   owner.relative, dragStartTime), true);
}

void TimeCodeComponent::SubPartComponent::mouseUp (const juce::MouseEvent&)
{
    owner.stoppedDragging();
    repaint();
}

bool TimeCodeComponent::SubPartComponent::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto c = key.getTextCharacter();

    if (code == juce::KeyPress::returnKey)
    {
        applyTypedValue();
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        // The first Escape only drops the typed digits; with nothing being typed it hands the
        // focus to the window.
        if (typing)
        {
            typing = false;
            typedText.clear();
            repaint();
        }
        else if (auto* top = getTopLevelComponent())
        {
            top->grabKeyboardFocus();
        }

        return true;
    }

    if (c == '-')
    {
        // The sign is flipped only in relative displays, but the key is consumed in all of them.
        // setTime still clamps the result where negative times are not allowed.
        if (owner.relative)
            owner.setTime (-owner.time, true);

        return true;
    }

    int digit = -1;

    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad9)
        digit = code - juce::KeyPress::numberPad0;

    if (digit >= 0)
    {
        if (! typing)
        {
            typing = true;
            typedText.clear();
        }

        typedText << digit;
        const int maxDigits = getFieldDigits (owner.formatType, index, owner.allowNegative);

        // The oldest digit falls out when the field is full, so 1, 2, 3 typed into a two-digit
        // field leave "23".
        while (typedText.length() > maxDigits)
            typedText = typedText.substring (1);

        repaint();
        return true;
    }

    if (code == juce::KeyPress::backspaceKey)
    {
        // Removing the last typed digit does not end typing; getTypedResult then returns the
        // field's old text in full.
        typedText = typedText.dropLastCharacters (1);
        repaint();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // Indices grow to the left, hence the plus for the left key. At either end of the row
        // there is no neighbour, and the typed digits stay pending.
        if (auto* next = owner.getPartWithIndex (code == juce::KeyPress::leftKey ? index + 1 : index - 1))
        {
            // Applied before the focus moves, so that the next field takes the new time as its
            // starting point in focusGained. focusLost then finds nothing left to apply.
            applyTypedValue();
            next->grabKeyboardFocus();
        }

        return true;
    }

    return false;
}

void TimeCodeComponent::SubPartComponent::focusGained (FocusChangeType)
{
    refreshText();
    dragStartTime = owner.time;
    typing = false;
    typedText.clear();
    repaint();
}

void TimeCodeComponent::SubPartComponent::focusLost (FocusChangeType)
{
    applyTypedValue();
    repaint();
}
