// A fixture for parameter tests: an edit with a bare automatable element to hang parameters on.
#pragma once

#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_test
{

/** An automatable element with nothing of its own, on the given state tree. */
struct PlainElement  : public quorvelle_engine::AutomatableEditElement
{
    PlainElement (quorvelle_engine::Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v), state (v) {}
    juce::ValueTree state;
};

/** An edit whose state holds a filter tree `state`, with a PlainElement on it. */
class PlainElementTest  : public EditTest
{
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        state = juce::ValueTree (ModelIds::FILTER);
        edit->state.appendChild (state, nullptr);
        element = std::make_unique<PlainElement> (*edit, state);
    }

    void TearDown() override
    {
        element.reset();
        EditTest::TearDown();
    }

    juce::ValueTree state;
    std::unique_ptr<PlainElement> element;
};

} // namespace quorvelle_test
