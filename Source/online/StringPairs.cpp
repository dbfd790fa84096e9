// Reading the replies of web services that answer in JSON.

#include "StringPairs.h"

juce::StringPairArray dynamicObjectToStringPairArray (juce::DynamicObject* object)
{
    juce::StringPairArray pairs (true);

    if (object != nullptr)
    {
        const auto& properties = object->getProperties();

        for (int i = properties.size(); --i >= 0;)
            pairs.set (properties.getName (i).toString(), properties.getValueAt (i).toString());
    }

    return pairs;
}
