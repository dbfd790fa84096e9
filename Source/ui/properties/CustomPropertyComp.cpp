// The custom row.
#include "CustomPropertyComp.h"

CustomPropertyComp::CustomPropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    showLabel = true;
}

CustomPropertyComp::~CustomPropertyComp()
{
    // The component belongs to the panel that made it: it must survive the row.
    setContentComponent (nullptr);
}

void CustomPropertyComp::setContentComponent (juce::Component* c)
{
    if (content != nullptr)
        removeChildComponent (content);

    content = c;

    if (content != nullptr)
    {
        addAndMakeVisible (content);
        resized();
    }
}
