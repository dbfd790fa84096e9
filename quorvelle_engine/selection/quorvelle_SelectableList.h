#pragma once

#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine
{

/** An ordered list of selectables, as handed to the selectable classes. It is copied
    by value and may hold null entries.
*/
class SelectableList : public juce::Array<Selectable*>
{
public:
    using juce::Array<Selectable*>::Array;

    SelectableList() = default;
    SelectableList (const juce::Array<Selectable*>& other) : juce::Array<Selectable*> (other) {}

    /** The non-null entries whose dynamic type is (or derives from) Type, in list
        order, each at most once.
    */
    template <typename Type>
    juce::Array<Type*> getItemsOfType() const
    {
        juce::Array<Type*> result;

        for (auto* s : *this)
            if (auto* item = dynamic_cast<Type*> (s))
                result.addIfNotAlreadyThere (item);

        return result;
    }
};

} // namespace quorvelle_engine
