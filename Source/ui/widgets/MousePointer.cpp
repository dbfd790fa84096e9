// The real mouse pointer and the installed stand-in.
#include "MousePointer.h"

namespace
{
    // Passes each call straight to the desktop's main mouse source and keeps no state; get()
    // returns it while no other pointer is installed.
    struct RealPointer  : public MousePointer
    {
        juce::Point<float> getScreenPosition() override
        {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        }

        juce::Component* getComponentUnderMouse() override
        {
            return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        }

        void moveTo (juce::Point<float> p) override
        {
            juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (p);
        }
    };

    // Not owned: call set (nullptr) before deleting an installed pointer, or get() returns a
    // dangling reference.
    MousePointer* installed = nullptr;
}

MousePointer& MousePointer::get()
{
    static RealPointer real;
    return installed != nullptr ? *installed : real;
}

void MousePointer::set (MousePointer* p)
{
    installed = p;
}
