// A stand-in mouse pointer for widget tests: a position the test sets, a component
// under it, and a record of every move the widgets ask for.
#pragma once

#include <ui/widgets/MousePointer.h>

#include <vector>

namespace quorvelle_app_test
{

/** Installed for its lifetime. */
struct FakeMousePointer  : public MousePointer
{
    FakeMousePointer()              { MousePointer::set (this); }
    ~FakeMousePointer() override    { MousePointer::set (nullptr); }

    juce::Point<float> getScreenPosition() override         { return position; }
    juce::Component* getComponentUnderMouse() override      { return underMouse; }
    void moveTo (juce::Point<float> p) override             { position = p; moves.push_back (p); }

    juce::Point<float> position;
    juce::Component* underMouse = nullptr;
    std::vector<juce::Point<float>> moves;
};

} // namespace quorvelle_app_test
