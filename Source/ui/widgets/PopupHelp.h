// Pop-up help: a bubble of formatted text explaining the control under the mouse, shown
// after a short delay while the user has it turned on.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The bubble of the pop-up help; it never takes a mouse event. */
class PopupHelpComponent  : public juce::BubbleMessageComponent
{
public:
    PopupHelpComponent();

    bool hitTest (int, int) override    { return false; }
    void paint (juce::Graphics&) override;

    /** The bubble's outline for its size, arrow side and arrow tip. */
    static juce::Path createOutline (int width, int height, int arrowPlacement, juce::Point<int> arrowTip);

    juce::TextLayout layout;
    int arrowPlacement = 0;     // 0 top, 1 right, 2 bottom, 3 left
    juce::Point<int> arrowTip;
};

/** A window that shows the pop-up help of the controls inside it (each main window
    is one); controls in no such window show none.
*/
class PopupHelpHost
{
public:
    virtual ~PopupHelpHost() = default;

    /** The component the bubble is put on, over the controls. */
    virtual juce::Component& getPopupHelpLayer() = 0;
};

/** The process-wide pop-up help. The rollover display tells it when the control under
    the mouse changes; any mouse press anywhere hides the bubble.
*/
class PopupHelp  : public juce::DeletedAtShutdown,
                   public juce::MouseListener,
                   private juce::Timer
{
public:
    ~PopupHelp() override;

    static PopupHelp& getInstance();
    static PopupHelp* getInstanceWithoutCreating() noexcept;

    bool isPopupHelpEnabled() const noexcept    { return enabled; }

    /** Turns pop-up help on or off, stored in the user setting "popupHelpEnabled". */
    void setPopupHelpEnabled (bool);

    /** Shows the help of the key for the control after the delay (at once when asked
        to); an unknown key or an empty entry hides the bubble. With pop-up help off
        only an immediate request shows anything.
    */
    void showHelpForKey (const juce::String& key, juce::Component* component, bool immediately);

    /** Switches between the short (100 ms) and the long (1500 ms) delay and stores the
        choice in the application property "longPopupDelay".
    */
    void setLongDelay (bool);

    /** The text of a help key (of the built-in table, else of the effects' table): its
        segments translated and joined, paragraphs ending in a carriage return and a line
        feed, trimmed, the first action reference replaced.
    */
    static juce::String getHelpTextForKey (const juce::String& key, const juce::ApplicationCommandManager* = nullptr);

    /** The keys of the built-in table, in table order. */
    static juce::StringArray getHelpKeys();

    /** The bubble's place in its main window (w × h) for a control's bounds there: the
        side with the most free space; the bubble kept inside the window. When that place
        would cover the area to keep clear (where the pointer is), the other sides are
        tried, the roomiest first; when every side covers it, the result is empty.
    */
    static juce::Rectangle<int> getBubblePlacement (juce::Rectangle<int> control, int windowWidth, int windowHeight,
                                                    int bubbleWidth, int bubbleHeight, int& arrowPlacement,
                                                    juce::Rectangle<int> keepClear = {});

    /** Makes the bubble for the text and shows it in the window (the main window that
        holds the control), placed beside the control and clear of the area given (in the
        window's coordinates); the caller owns it. Null, and nothing shown, when no place
        beside the control leaves that area clear.
    */
    static PopupHelpComponent* showBubble (juce::Component& window, juce::Component& target, const juce::String& text,
                                           juce::Rectangle<int> keepClear = {});

    /** The area round the pointer that a bubble must leave clear (the pointer's image
        lies below and to the right of its hot spot), in screen coordinates.
    */
    static juce::Rectangle<int> getPointerArea (juce::Point<int> pointerOnScreen);

    /** Whatever the user must see and answer stands in the way of pop-up help: a menu or
        dialog (a modal component) is up.
    */
    static bool isHelpCovered();

    /** Hides the bubble and forgets the pending help, as a press does, when the pop-up
        help exists: called when a menu or dialog is about to show.
    */
    static void dismissIfShowing();

    /** The text shown in the bubble, with its footer. */
    static juce::AttributedString createBubbleText (const juce::String& helpText);

    /** The command manager whose keys the help texts show (none: no keys). */
    void setCommandManager (const juce::ApplicationCommandManager* m)   { commands = m; }

    /** The application's command manager, whose keys the help texts and menus show (null
        before the application sets it).
    */
    const juce::ApplicationCommandManager* getCommandManager() const noexcept   { return commands; }

    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Read by tests and the help menu.
    int getDelayMs() const noexcept                         { return delayMs; }
    const juce::String& getPendingText() const noexcept     { return helpText; }
    PopupHelpComponent* getBubble() const noexcept          { return bubble.getComponent(); }
    int getCurrentTimerInterval() const noexcept            { return isTimerRunning() ? juce::Timer::getTimerInterval() : 0; }

private:
    PopupHelp();
    void hide();
    void readDelay();

    bool enabled = true;
    juce::Component::SafePointer<PopupHelpComponent> bubble;
    juce::Component::SafePointer<juce::Component> targetComponent;
    juce::String helpText;
    int delayMs = 100;
    const juce::ApplicationCommandManager* commands = nullptr;

    static PopupHelp* instance;
};

/** One entry of the help table: a key and its segments. */
struct PopupHelpEntry
{
    const char* key;
    std::vector<const char*> segments;
};

/** The built-in help texts, searched in order. */
const std::vector<PopupHelpEntry>& getPopupHelpTable();

/** The help of each effect of the program's own suite (its tile's key, VSTPlugin's
    getOwnEffectHelpKey), searched after the built-in table.
*/
const std::vector<PopupHelpEntry>& getEffectHelpTable();
