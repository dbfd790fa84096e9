// The editable time display: one edit time as a row of numeric fields in one of the
// edit's time formats, changed by dragging a field or typing digits into it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine { class Edit; class TempoSequence; }

//==============================================================================
/** Shows one time and tells its owner, through three hooks and a change message, when
    the user changed it; it never writes anything to the edit itself.

    Format types: 0 milliseconds, 1 bars and beats, 2 / 3 / 4 frames at 24 / 25 / 30 fps.
    Field indices count from the least significant field (0 ticks, milliseconds or
    frames; 1 seconds or beats; 2 minutes or bars; 3 hours).
*/
class TimeCodeComponent  : public juce::Component,
                           public juce::ChangeBroadcaster,
                           public juce::TooltipClient,
                           private quorvelle_engine::SelectableListener
{
public:
    TimeCodeComponent (const juce::String& name, quorvelle_engine::Edit&, bool relative,
                       bool allowNegative, bool drawBackground, int formatType);
    ~TimeCodeComponent() override;

    /** Clamps to 0 unless negative times are allowed (a NaN is ignored, or made 0);
        with notify, timeChanged runs and may change the time again. Only fields whose
        text changed repaint.
    */
    void setTime (double newTime, bool notify);
    double getTime() const noexcept                     { return time; }

    /** Changes the format; the fields for it are made at the next paint. */
    void setFormatType (int newType);
    int getFormatType() const noexcept                  { return formatType; }

    //==============================================================================
    /** A press on a field, and just before a typed value is applied. */
    virtual void startedDragging() {}
    /** After every change the user made: sends a change message and repaints here. */
    virtual void timeChanged();
    /** The release of a press on a field, and just after a typed value was applied. */
    virtual void stoppedDragging() {}

    juce::String getTooltip() override;

    //==============================================================================
    /** The texts of the four fields (index 3 empty in bars and beats) for a time. */
    static juce::StringArray getFieldTexts (int formatType, const quorvelle_engine::TempoSequence&,
                                            bool relative, double time);

    /** The time after one field is set to a value, from a start time: clock fields wrap
        without carrying (hours only stop at 0); bars, beats and ticks move the time
        through the tempo sequence.
    */
    static double applyPartValue (int formatType, const quorvelle_engine::TempoSequence&, int index,
                                  int value, bool relative, double startTime);

    /** The number of digits a field shows and takes. */
    static int getFieldDigits (int formatType, int index, bool allowNegative);

    /** The smallest and largest value a typed entry may set in a field at a time. */
    juce::Range<int> getTypedRange (int index) const;

    //==============================================================================
    class SubPartComponent;

    /** The fields, left (most significant) to right; rebuilt at the next paint after a
        format change.
    */
    int getNumParts() const noexcept                    { return parts.size(); }
    SubPartComponent* getPart (int i) const noexcept    { return parts[i]; }

    /** The field with a given index, or null. */
    SubPartComponent* getPartWithIndex (int index) const;

    /** Makes the fields for the current format when they are for another one. */
    void buildPartsIfNeeded();

    void paint (juce::Graphics&) override;
    void resized() override;

    quorvelle_engine::Edit& edit;
    const bool relative, allowNegative, drawBackground;
    juce::Font font;

protected:
    double time = 0.0;
    int formatType;
    int builtFormatType = -1;
    juce::OwnedArray<SubPartComponent> parts;

    juce::StringArray getCurrentTexts() const;

    /** Gives each field the text of the time as it reads now; only fields whose text
        changed repaint.
    */
    void refreshFieldTexts();

private:
    // The same time reads otherwise in bars and beats once the tempo changes (an undo or
    // a tempo set from a clip): the fields follow the edit's tempo sequence.
    quorvelle_engine::Selectable* watchedTempos = nullptr;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override    { refreshFieldTexts(); }
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override    { watchedTempos = nullptr; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeCodeComponent)
};

//==============================================================================
/** One numeric field of a time display. */
class TimeCodeComponent::SubPartComponent  : public juce::Component,
                                             private juce::AsyncUpdater
{
public:
    SubPartComponent (TimeCodeComponent& owner, int index);
    ~SubPartComponent() override;

    const int index;
    TimeCodeComponent& owner;
    juce::String text, typedText;
    bool typing = false;
    double dragStartTime = 0.0;
    int dragStartValue = 0;

    /** Takes the text of the owner's current time; repaints when it changed. */
    void refreshText();

    /** Applies the typed digits, when typing, to the time at which the field was
        focused or pressed.
    */
    void applyTypedValue();

    /** The text shown while typing: the leading characters the typed digits do not
        replace, then the typed digits.
    */
    juce::String getTypedResult() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool) override            { return true; }
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void handleAsyncUpdate() override               { repaint(); }

    JUCE_DECLARE_NON_COPYABLE (SubPartComponent)
};
