/*
 * Finds the class that handles a selected object and supplies the default behaviour for actions on
 * a group. Registrations enter themselves in one shared list when built and leave it when
 * destroyed; findClassFor() walks that list in order until one accepts the object. The virtual
 * defaults describe a group by count and type and keep different classes apart, but copy, delete
 * and paste nothing, so a class overrides just the actions it supports.
 */
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // Made on first use, i.e. inside the first registration's constructor, so it is
    // destroyed only after every static registration that uses it.
    juce::Array<SelectableClass::ClassInstanceBase*>& getClassRegistry()
    {
        static juce::Array<SelectableClass::ClassInstanceBase*> registry;
        return registry;
    }
}

//==============================================================================
SelectableClass::ClassInstanceBase::ClassInstanceBase()
{
    getClassRegistry().add (this);
}

SelectableClass::ClassInstanceBase::~ClassInstanceBase()
{
    getClassRegistry().removeAllInstancesOf (this);
}

SelectableClass* SelectableClass::findClassFor (const Selectable* s)
{
    if (s == nullptr)
        return nullptr;

    for (auto* registration : getClassRegistry())
        if (auto* c = registration->getClassForObject (s))
            return c;

    return nullptr;
}

//==============================================================================
juce::String SelectableClass::getDescriptionOfSelectedGroup (const SelectableList& items)
{
    CRASH_TRACER;

    if (items.size() == 1 && items.getFirst() != nullptr)
        return items.getFirst()->getSelectableDescription();

    juce::StringArray descriptions;

    // Duplicates are dropped with case respected, so "Clip" and "clip" count as two descriptions
    // and the group gets the plain count.
    for (auto* s : items)
        if (s != nullptr)
            descriptions.addIfNotAlreadyThere (s->getSelectableDescription(), false);

    const auto count = juce::String (items.size());

    // Three objects all described as "Clip" give "3 Objects of Type: Clip" before translation. The
    // count goes in first, so a description that itself contains "123" is left alone.
    if (descriptions.size() == 1)
        return TRANS ("123 Objects of Type: XYYZ")
                 .replace ("123", count)
                 .replace ("XYYZ", descriptions[0]);

    return TRANS ("123 Objects").replace ("123", count);
}

bool SelectableClass::canClassesBeSelectedTogether (const SelectableClass* otherClass)
{
    return otherClass == this;
}

bool SelectableClass::canObjectsBeSelectedTogether (Selectable*, Selectable*)
{
    return true;
}

void SelectableClass::addClipboardEntriesFor (CopyParams&) {}

void SelectableClass::deleteSelected (const SelectableList&, bool) {}

bool SelectableClass::pasteClipboard (const SelectableList&, EditViewState*)
{
    return false;
}

bool SelectableClass::canCutSelected (const SelectableList&)
{
    return true;
}

void SelectableClass::selectOtherObjects (const SelectOtherParams&) {}

void SelectableClass::keepSelectedObjectOnScreen (const SelectableList&) {}

} // namespace quorvelle_engine
