#pragma once

// Noticing that the mouse has rested on a component for a while, and watching it enter
// and leave a component.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>

namespace quorvelle_engine
{

/** Calls mouseHovered once the mouse has rested on the watched component for the hover
    time, and mouseMovedAfterHover once at the first movement, press, release or wheel
    after that. Message thread only.
*/
class MouseHoverDetector
{
public:
    /** Curve editors pass 200 ms, the MIDI controller editor 400, plug-in tiles 100. */
    explicit MouseHoverDetector (int hoverTimeMillisecs);

    /** Stops watching (the timer, the flag and the listener go). */
    virtual ~MouseHoverDetector();

    /** Watches the component (null: none); with includeChildren a rest over one of its
        children counts too.
    */
    void setHoverComponent (juce::Component*, bool includeChildren);

    juce::Component* getHoverComponent() const noexcept     { return source; }

    /** The mouse rested at this point of the component. */
    virtual void mouseHovered (int x, int y) = 0;

    /** The first movement, press, release or wheel after a hover. */
    virtual void mouseMovedAfterHover() = 0;

    /** Where the mouse is, in screen coordinates (tests put a stand-in here). */
    std::function<juce::Point<float>()> getMouseScreenPosition;

    /** The inner listener and timer, public so that tests can tick it. */
    class HoverDetectorInternal  : public juce::MouseListener,
                                   public juce::Timer
    {
    public:
        explicit HoverDetectorInternal (MouseHoverDetector& o) : owner (o) {}

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override                              { interrupt(); }
        void mouseExit (const juce::MouseEvent&) override                               { interrupt(); }
        void mouseDown (const juce::MouseEvent&) override                               { interrupt(); }
        void mouseUp (const juce::MouseEvent&) override                                 { interrupt(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { interrupt(); }
        void timerCallback() override;

        MouseHoverDetector& owner;
        int lastX = std::numeric_limits<int>::min(), lastY = std::numeric_limits<int>::min();

    private:
        void interrupt();
    };

    HoverDetectorInternal internalTimer;

private:
    juce::Component* source = nullptr;
    const int hoverTimeMillisecs;
    bool hasJustHovered = false;
    bool includeChildren = false;

    JUCE_DECLARE_NON_COPYABLE (MouseHoverDetector)
};

//==============================================================================
/** Calls its function whenever the mouse enters or leaves the component it listens to
    (an empty function throws std::bad_function_call).
*/
class HoverWatcher  : public juce::MouseListener
{
public:
    explicit HoverWatcher (std::function<void()> f) : callback (std::move (f)) {}

    void mouseEnter (const juce::MouseEvent&) override      { callback(); }
    void mouseExit (const juce::MouseEvent&) override       { callback(); }

    std::function<void()> callback;
};

} // namespace quorvelle_engine
