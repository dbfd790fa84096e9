// The small status components along the top of a main window: the retrospective-record
// button, the marker-key display and the rollover help line.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class EditViewState; }

/** The square of a round status gauge of the given size: as large as fits inside a
    1-pixel margin, centred.
*/
juce::Rectangle<float> getStatusGaugeSquare (int width, int height);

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
/** The marker number being typed on the keyboard of a main window. Digits build the
    number (the last three typed), Return jumps to or makes the marker with that number
    in the edit of the selected tab and clears it, another key clears it; two seconds
    after the last digit it clears itself. It shows the number on green when the edit
    has that marker and on red when it does not.

    It listens to the keys of its main window's content before the key mappings do;
    it uses digits and Return, and lets every other key go on.
*/
class MarkerKeyDisplay  : public juce::Component,
                          public juce::KeyListener,
                          private juce::Timer
{
public:
    MarkerKeyDisplay();
    ~MarkerKeyDisplay() override;

    /** How long a typed number stays. */
    static constexpr int timeoutMs = 2000;

    /** The view of the edit shown in the selected tab when that is an edit tab with a
        view, else null: where the number is looked up and where Return acts.
    */
    std::function<quorvelle_engine::EditViewState*()> getShownView;

    int getMarkerNumber() const noexcept        { return markerNumber; }

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component* originator) override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
    void clear();

    int markerNumber = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerKeyDisplay)
};

//==============================================================================
/** One line of the tooltip of whatever is under the mouse, right-justified; it also
    tells the pop-up help when the mouse moves onto another control. It never takes a
    mouse click.

    Help is asked for only when the pointer has moved since the last look, with no button
    held: a control that appears under a resting pointer (what a click, a menu's choice or
    a drop has just made there) or under a drag only takes down the help of the control
    that was there, and gets help of its own once the pointer moves.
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
    juce::Point<float> lastPointerPosition;
    bool helpAskedForControl = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RolloverHelpDisplay)
};
