// Where the mouse pointer is, what lies under it, and moving it: the real pointer, or a
// stand-in that tests install.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main mouse pointer as the widgets see it. */
class MousePointer
{
public:
    virtual ~MousePointer() = default;

    /** The pointer's position in screen coordinates. */
    virtual juce::Point<float> getScreenPosition() = 0;

    /** The component under the pointer, or null. */
    virtual juce::Component* getComponentUnderMouse() = 0;

    /** Moves the system pointer to a screen position. */
    virtual void moveTo (juce::Point<float> screenPosition) = 0;

    /** The installed pointer, else the real one. */
    static MousePointer& get();

    /** Installs a pointer (null: back to the real one); the caller keeps it alive. */
    static void set (MousePointer*);
};
