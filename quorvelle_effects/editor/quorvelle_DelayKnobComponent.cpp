// The delay-time knob: its two modes, the choice of note and offset, and its layout.
#include "quorvelle_DelayKnobComponent.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// Stays empty when the identifier is null or blank, or when the processor's state lacks either the
// parameter or its raw value. The range is copied once here, so later conversions need no call to
// the parameter.
ParameterBinding::ParameterBinding (QuorvelleAudioProcessor& p, int index)
{
    const char* id = p.getParameterIdentifier (index);

    if (id == nullptr || *id == 0)
        return;

    parameter = p.parameterState.getParameter (id);
    value = p.parameterState.getRawParameterValue (id);

    // Both pointers are cleared together because isBound() tests only one and get() only the
    // other; a half-filled binding would make the two disagree.
    if (parameter == nullptr || value == nullptr)
    {
        parameter = nullptr;
        value = nullptr;
        return;
    }

    range = parameter->getNormalisableRange();
}

// With a range of 0 to 1000 and a skew of 0.5, 250 gives 0.25 and then 0.5. The result is not
// limited, so a value outside the range can fall outside 0 to 1; write() limits first for that
// reason.
float ParameterBinding::toNormalised (float v) const noexcept
{
    // An empty range would divide by zero.
    if (range.end <= range.start)
        return 0.0f;

    auto p = (v - range.start) / (range.end - range.start);

    // A negative base with a fractional exponent has no real result, so anything at or below the
    // start becomes 0.
    if (range.skew != 1.0f)
        p = p > 0.0f ? std::pow (p, range.skew) : 0.0f;

    return p;
}

void ParameterBinding::write (float v) const
{
    if (parameter == nullptr)
        return;

    // Snapping comes before limiting because it can round past the end. With a range of 0 to 10
    // and an interval of 4, 10 snaps to 12 and the limit brings it back to 10.
    if (range.interval > 0.0f)
        v = range.start + range.interval * std::floor ((v - range.start) / range.interval + 0.5f);

    v = juce::jlimit (range.start, range.end, v);
    parameter->setValueNotifyingHost (toNormalised (v));
}

// Passes the value on without snapping or limiting. The knob, whose own range is 0 to 1, is the
// caller here.
void ParameterBinding::writeNormalised (float normalised) const
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (normalised);
}

void ParameterBinding::beginGesture() const
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void ParameterBinding::endGesture() const
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

//==============================================================================
namespace
{
    // The index runs from 0 for the sixteenth to 3 for the half, the reverse of the note
    // parameter's numbering, and must stay within 0 to 3. The path is returned by reference and
    // remains owned by the shared graphics object.
    const juce::Path& noteIcon (int which)
    {
        auto& g = *PluginLookAndFeelInstances::getInstance()->graphics;
        const juce::Path* icons[] = { &g.sixteenthNote, &g.eighthNote, &g.quarterNote, &g.halfNote };
        return *icons[which];
    }

    juce::String formatMilliseconds (float seconds)
    {
        return juce::String::formatted ("%.1f ms", (double) (seconds * 1000.0f));
    }
}

DelayKnobComponent::DelayKnobComponent (QuorvelleAudioProcessor& p, int noteIndex, int offsetIndex, int msIndex,
                                        int sourceIndex, PositionFunction position)
    : processor (&p),
      msReadout (p, msIndex, juce::Justification::centredBottom),
      offsetReadout (p, offsetIndex, juce::Justification::centred),
      sixteenthButton ({}, noteIcon (0), false),
      eighthButton ({}, noteIcon (1), false),
      quarterButton ({}, noteIcon (2), false),
      halfButton ({}, noteIcon (3), false)
{
    timeLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (timeLabel);
    msReadout.justification = juce::Justification::centredBottom;
    msReadout.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (msReadout);
    addAndMakeVisible (offsetReadout);

    // The order must match getNoteFraction(), because the item index is written to the note
    // parameter as it stands. Ids start at 1 since a ComboBox uses 0 for no selection.
    noteBox.addItemList ({ "1/2", "1/4", "1/8", "1/16" }, 1);
    noteBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentWhite);
    noteBox.addListener (this);
    addAndMakeVisible (noteBox);

    // Without a source index the box is never shown and sourceParam stays empty, so its writes do
    // nothing.
    if (sourceIndex >= 0)
    {
        sourceBox.addItemList ({ "Off", "Left", "Right", "L + R", "L - R" }, 1);
        sourceBox.addListener (this);
        sourceBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentWhite);
        addAndMakeVisible (sourceBox);
    }

    // The knob goes in before the note icons: its square reaches over the icons that
    // sit beside it, which must stay in front of it to take their clicks.
    addAndMakeVisible (knob);

    for (auto* b : { &sixteenthButton, &eighthButton, &quarterButton, &halfButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    // Has to be stored before the first refresh at the end of the constructor, which reads the
    // tempo through it.
    getPosition = std::move (position);
    knob.addListener (this);
    knob.setRange (0.0, 1.0, 0.0);

    syncParam = ParameterBinding (p, 1);
    noteParam = ParameterBinding (p, noteIndex);
    offsetParam = ParameterBinding (p, offsetIndex);
    msParam = ParameterBinding (p, msIndex);

    if (sourceIndex >= 0)
        sourceParam = ParameterBinding (p, sourceIndex);

    // Ties a Value to a parameter, so that a change from the host, a preset or another widget
    // arrives in valueChanged() just as one made here does.
    auto bind = [&p, this] (juce::Value& v, int index)
    {
        v.referTo (juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (index))));
        v.addListener (this);
    };

    bind (syncValue, 1);
    bind (noteValue, noteIndex);
    bind (offsetValue, offsetIndex);
    bind (msValue, msIndex);

    if (sourceIndex >= 0)
        bind (sourceValue, sourceIndex);

    // Brings the widgets into line with the current parameters without waiting for a change. Which
    // Value is passed makes no difference, since the refresh reads everything again.
    valueChanged (syncValue);
}

// sourceValue may never have had this listener; removing an absent one has no effect.
DelayKnobComponent::~DelayKnobComponent()
{
    for (auto* v : { &sourceValue, &msValue, &offsetValue, &noteValue, &syncValue })
        v->removeListener (this);
}

//==============================================================================
DelayKnobComponent::Tempo DelayKnobComponent::toTempo (const juce::AudioPlayHead::CurrentPositionInfo& info)
{
    // Each field keeps its default on its own: a numerator of 3 with a tempo of 0 gives 3 beats at
    // 120 bpm.
    Tempo t;

    // A host without a tempo (or a metre) would give lengths that are not numbers.
    if (info.bpm > 0.0 && std::isfinite (info.bpm))
        t.bpm = info.bpm;

    if (info.timeSigNumerator > 0)
        t.numerator = info.timeSigNumerator;

    return t;
}

// The tempo is not kept between calls, so each refresh, layout or knob movement works with the one
// the host reports at that moment. Without a position function the defaults apply.
DelayKnobComponent::Tempo DelayKnobComponent::readTempo() const
{
    if (! getPosition)
        return {};

    return toTempo (getPosition());
}

float DelayKnobComponent::getLength (float fraction, Tempo t)
{
    // The same single-precision steps as the delays' own note lengths.
    const float beat = 59.999996f / (float) t.bpm;
    return (float) t.numerator * fraction * beat;
}

float DelayKnobComponent::getNoteFraction (int noteIndex) noexcept
{
    static const float fractions[] = { 0.5f, 0.25f, 0.125f, 0.0625f };
    return fractions[juce::jlimit (0, 3, noteIndex)];
}

// At 120 bpm and 4 beats this is 0.0625 to 2 s. At 40 bpm the bar would last 6 s and is cut to 5.
// At extremely slow tempos both ends reach 5 s, which is why callers test the span before dividing
// by it.
juce::Range<float> DelayKnobComponent::getSyncedRange (Tempo t)
{
    return { juce::jlimit (0.0f, 5.0f, getLength (1.0f / 32.0f, t)), juce::jlimit (0.0f, 5.0f, getLength (1.0f, t)) };
}

// The lengths divide the target, so none may be 0. For lengths of 1, 0.5, 0.25 and 0.125 s, a
// target of 0.3 s has distances of 0.7, 0.4, 0.2 and 1.4, which picks note 2 with an offset of
// 1.2. Between neighbours the choice changes at two thirds of the longer length, where the offset
// goes from 4/3 to 2/3.
DelayKnobComponent::NoteChoice DelayKnobComponent::chooseNote (float target, const float (&lengths)[4])
{
    int best = 0;
    float bestDistance = std::abs (1.0f - target / lengths[0]);

    for (int i = 1; i < 4; ++i)
    {
        const float d = std::abs (1.0f - target / lengths[i]);

        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }

    return { best, target / lengths[best] };
}

//==============================================================================
void DelayKnobComponent::valueChanged (juce::Value&)
{
    // One refresh serves every parameter: it reads them all again and sets the widgets without
    // notification, so that showing a value never writes it back to the parameters.
    const bool synced = isSynced();

    for (juce::Component* c : { (juce::Component*) &timeLabel, (juce::Component*) &noteBox, (juce::Component*) &offsetReadout,
                                (juce::Component*) &sixteenthButton, (juce::Component*) &eighthButton,
                                (juce::Component*) &quarterButton, (juce::Component*) &halfButton })
        c->setVisible (synced);

    // This readout and timeLabel share the same bounds, so exactly one of them may be visible.
    msReadout.setVisible (! synced);

    sourceBox.setSelectedItemIndex (sourceParam.isBound() ? juce::roundToInt (sourceParam.get()) : 0, juce::dontSendNotification);
    noteBox.setSelectedItemIndex (juce::roundToInt (noteParam.get()), juce::dontSendNotification);

    if (synced)
    {
        const auto tempo = readTempo();
        const auto range = getSyncedRange (tempo);
        const float noteLength = getLength (noteParam.isBound() ? getNoteFraction (juce::roundToInt (noteParam.get())) : 0.5f, tempo);
        // A quarter at 120 bpm and 4 beats with an offset of 1.5 gives 0.75 s. The knob value is
        // then (0.75 - 0.0625) / 1.9375, about 0.355, which the skew of 0.5 shows at about 0.6 of
        // the arc.
        const float time = juce::jlimit (0.0f, 5.0f, (offsetParam.isBound() ? offsetParam.get() : 0.0f) * noteLength);
        const float span = range.getLength();

        knob.setSkewFactor (0.5);
        knob.setValue (span > 0.0f ? juce::jlimit (0.0f, 1.0f, (time - range.getStart()) / span) : 0.0f, juce::dontSendNotification);
        timeLabel.setText (formatMilliseconds (time), juce::dontSendNotification);

        // The icons sit where the knob shows their lengths, which the scale just changed.
        placeNoteButtons();
    }
    else
    {
        // toNormalised() has already applied the parameter's own skew, so the slider must add
        // none.
        knob.setSkewFactor (1.0);
        knob.setValue (msParam.toNormalised (msParam.get()), juce::dontSendNotification);
        timeLabel.setText (formatMilliseconds (msParam.get() * 0.001f), juce::dontSendNotification);
    }

    knob.repaint();
}

void DelayKnobComponent::sliderValueChanged (juce::Slider*)
{
    if (! isSynced())
    {
        msParam.writeNormalised ((float) knob.getValue());
        return;
    }

    const auto tempo = readTempo();
    const auto range = getSyncedRange (tempo);
    const float target = range.getStart() + (float) knob.getValue() * range.getLength();
    // Ordered as the note parameter counts, because the index of the chosen length is written to
    // it. Note and offset are both settled before the first write, so a refresh caused by that
    // write cannot alter the second.
    const float lengths[] = { getLength (0.5f, tempo), getLength (0.25f, tempo), getLength (0.125f, tempo), getLength (0.0625f, tempo) };
    const auto choice = chooseNote (target, lengths);

    noteParam.write ((float) choice.note);
    offsetParam.write (choice.offset);
}

// Opens a gesture on just the parameters that a drag in the current mode writes, so the host can
// treat the whole drag as one change.
void DelayKnobComponent::sliderDragStarted (juce::Slider*)
{
    if (isSynced())
    {
        noteParam.beginGesture();
        offsetParam.beginGesture();
    }
    else
    {
        msParam.beginGesture();
    }
}

void DelayKnobComponent::sliderDragEnded (juce::Slider*)
{
    if (isSynced())
    {
        noteParam.endGesture();
        offsetParam.endGesture();
    }
    else
    {
        msParam.endGesture();
    }
}

void DelayKnobComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &noteBox)
        noteParam.write ((float) noteBox.getSelectedItemIndex());
    else if (box == &sourceBox)
        sourceParam.write ((float) sourceBox.getSelectedItemIndex());
}

// An icon sets the offset back to 1, so the delay lasts exactly the chosen note, whereas the note
// box leaves the offset alone. Any button that is not one of the three compared counts as the
// sixteenth.
void DelayKnobComponent::buttonClicked (juce::Button* b)
{
    const int note = b == &halfButton ? 0 : b == &quarterButton ? 1 : b == &eighthButton ? 2 : 3;
    noteParam.write ((float) note);
    offsetParam.write (1.0f);
}

//==============================================================================
void DelayKnobComponent::resized()
{
    // The layout keeps 4 px free on each side, and rows are at most 20 px high. The lower limits
    // of 0 keep sizes from going negative in a tiny component.
    const int w = getWidth(), h = getHeight();
    const int e = juce::jmax (0, w - 8);
    const int c = juce::jmin (juce::jmax (0, h - 8), 20);

    timeLabel.setBounds (4, h - c, e, c);
    msReadout.setBounds (4, h - c, e, c);

    // The source box takes its width first, then the note box, and the offset readout gets what
    // remains between them. At a width of 150 these are 50, 50 and 42 px.
    const int f = juce::jmin (e, 50);
    sourceBox.setBounds (4, 4, f, c);
    const int g = juce::jmin (e - f, 50);
    noteBox.setBounds (e + 4 - g, 4, g, c);
    offsetReadout.setBounds (4 + f, 4, e - f - g, c);

    int rest = juce::jmax (0, h - 8) - c;
    const int gap = juce::jmin (rest, 7);
    rest -= gap;
    const int s = juce::jmin (e, rest);
    // The knob is 20 px smaller than its square, leaving a ring for the icons. The 14 below is the
    // 4 px margin plus half of those 20 px.
    const int side = juce::jmax (0, s - 20);
    knob.setBounds ((e - s) / 2 + 14, c + gap + (rest - s) / 2 + 14, side, side);

    placeNoteButtons();
}

// Needs the knob's bounds and skew to be set already. A layout made with sync off places hidden
// icons by the other scale, and valueChanged() places them again once sync is on.
void DelayKnobComponent::placeNoteButtons()
{
    const auto r = getLookAndFeel().getSliderLayout (knob).sliderBounds;
    const float cx = (float) knob.getX() + (float) r.getX() + (float) r.getWidth() / 2.0f;
    const float cy = (float) knob.getY() + (float) r.getY() + (float) r.getHeight() / 2.0f;
    const float radius = (float) r.getWidth() * 0.5f + 5.0f;
    const auto rotary = knob.getRotaryParameters();
    const auto tempo = readTempo();
    const auto range = getSyncedRange (tempo);
    const float span = range.getLength();
    // Ordered as getNoteFraction() counts, so index i gives both the button and its length.
    IconButton* buttons[] = { &halfButton, &quarterButton, &eighthButton, &sixteenthButton };

    for (int i = 0; i < 4; ++i)
    {
        const float length = getLength (getNoteFraction (i), tempo);
        const float v = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (length - range.getStart()) / span) : 0.0f;
        const float p = (float) knob.valueToProportionOfLength (v);
        // Slider angles run clockwise from the top while cosine and sine start at the right, hence
        // the quarter turn taken off. An angle of 0 thus lands straight above the centre.
        const float angle = rotary.startAngleRadians + p * (rotary.endAngleRadians - rotary.startAngleRadians) - 1.5707964f;
        const juce::Point<float> centre (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
        buttons[i]->setBounds (juce::Rectangle<int> (12, 12).withCentre (centre.roundToInt()));
    }
}

} // namespace quorvelle
