// The small status components along the top of a main window: the retrospective-record
// button and the rollover help line.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** The retrospective-record button. A left click turns the audio and MIDI input that
    the live inputs captured in the background into clips of the current edit; a right
    click offers the length of that capture.
*/
class RetrospectiveDisplay  : public juce::ShapeButton
{
public:
    RetrospectiveDisplay();

    /** The buffer lengths of the right-click menu, with their item ids. */
    struct BufferLength
    {
        const char* text;
        int itemId;
        int seconds;
    };

    static const std::vector<BufferLength>& getBufferLengths();

    /** The user setting "retrospectiveRecord" (seconds, default 30). */
    static int getCurrentBufferSeconds();

    /** Stores the length in the user settings and gives it to the input device of every
        live audio and MIDI input of the edit's playback context, under the device
        manager's lock.
    */
    static void setBufferSeconds (int seconds, quorvelle_engine::Edit*);

    /** The menu of buffer lengths, the current one ticked. */
    static juce::PopupMenu createBufferMenu();

    /** Runs the edit's retrospective record; an error it reports is shown as an error
        bubble. Nothing without an edit or a transport.
    */
    static void recordFromCapturedInput (quorvelle_engine::Edit*);

    /** The colour normal drawing uses: the opaque contrast of containerBackground at
        half opacity.
    */
    static juce::Colour getDimTextColour();

    void lookAndFeelChanged() override;

    /** A pop-up click shows the buffer menu; any other click records. */
    void clicked (const juce::ModifierKeys&) override;
    using juce::ShapeButton::clicked;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetrospectiveDisplay)
};

//==============================================================================
/** One line of the tooltip of whatever is under the mouse, right-justified; it also
    tells the pop-up help when the control under the mouse changes. It never takes a
    mouse click.
*/
class RolloverHelpDisplay  : public juce::Component,
                             private juce::Timer
{
public:
    RolloverHelpDisplay();
    ~RolloverHelpDisplay() override;

    /** How often the display looks under the mouse. */
    static constexpr int intervalMs = 233;

    /** The pop-up help key of a tooltip: the text after its first "$", up to any
        further "$", trimmed; empty without a "$".
    */
    static juce::String getHelpKey (const juce::String& tooltip);

    /** The part of a tooltip that the user reads: all of it up to its first "$". */
    static juce::String getVisibleText (const juce::String& tooltip);

    /** Looks under the mouse once (what the timer does while the display is showing). */
    void update();

    const juce::String& getHelpText() const noexcept        { return helpText; }
    juce::Component* getLastComponent() const noexcept      { return lastComponent.getComponent(); }
    const juce::Font& getFont() const noexcept              { return font; }

    bool hitTest (int, int) override                        { return false; }
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;

    juce::Font font;
    juce::Component::SafePointer<juce::Component> lastComponent;
    juce::String helpText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RolloverHelpDisplay)
};
