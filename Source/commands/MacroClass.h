#pragma once

// The script object "Quorvelle" through which macro scripts reach the application.

#include "MacrosManager.h"

#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

#include <functional>
#include <unordered_map>

//==============================================================================
/** The native functions of the script object, one map per signature, each keyed by the
    function's name (compared exactly, case-sensitive).
*/
struct ScriptFunctionMaps
{
    template <typename Function>
    using Map = std::unordered_map<std::string, Function>;

    Map<std::function<void()>> voidFunctions;                                        // no argument, no result
    Map<std::function<juce::var()>> varFunctions;                                    // no argument, a value
    Map<std::function<juce::var (const juce::String&)>> varStringFunctions;          // text, a value
    Map<std::function<void (double, double)>> voidDoubleDoubleFunctions;
    Map<std::function<void (bool)>> voidBoolFunctions;
    Map<std::function<void (int)>> voidIntFunctions;
    Map<std::function<void (const juce::String&)>> voidStringFunctions;
    Map<std::function<void (const juce::String&, bool)>> voidStringBoolFunctions;
    Map<std::function<void (const juce::String&, bool, int)>> voidStringBoolIntFunctions;
    Map<std::function<void (const juce::var&)>> voidVarFunctions;                    // one value, or the array of all
    Map<std::function<void (const juce::var&, const juce::var&)>> voidVarVarFunctions;
    Map<std::function<juce::var (const juce::var&)>> varVarFunctions;                // one value, a value
    Map<std::function<juce::var (const juce::var&)>> varVarArrayFunctions;           // the array of all arguments, a value
};

//==============================================================================
/** The global object "Quorvelle" of the macros manager's engine. A call of one of its
    methods is looked up by name and by the number of arguments in the function maps,
    its arguments converted to the function's parameter types; a name that no map holds
    makes the engine end the script with its missing-function error.

    While the owner's isCheckingScript is set (the script editor checking a script)
    nothing is called: the functions that hand out element objects give one inert
    element object, whose getProperty and setProperty answer undefined, so that the
    script's use of it is checked without touching the model.
*/
class MacrosManager::MacroClass  : public juce::DynamicObject
{
public:
    /** The object with the application's native functions. */
    explicit MacroClass (MacrosManager& owner);

    /** The object with the given functions in place of the application's. */
    MacroClass (MacrosManager& owner, ScriptFunctionMaps functions);

    bool hasMethod (const juce::Identifier& name) const override;
    juce::var invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs&) override;

    /** Finds and calls the function named by the first argument with the others; the
        undefined value when there is no name, no function for that number of
        arguments, or the function gives no value.
    */
    juce::var callScriptFunction (const juce::var::NativeFunctionArgs&);

    /** The object that stands in for element objects during a test run. */
    juce::DynamicObject::Ptr getCheckRunElementObject() const   { return checkRunElement; }

    //==============================================================================
    /** A new element object: "state" holds the tree itself (not a copy), with the
        methods getProperty and setProperty.
    */
    static juce::var createElementObject (const juce::ValueTree&);

    /** Void for no trees; one tree's object itself unless alwaysArray; else an array of
        objects in list order.
    */
    static juce::var createElementObjects (const juce::Array<juce::ValueTree>&, bool alwaysArray);

    /** The tree of an element object; an invalid tree for any other value. */
    static juce::ValueTree getElementState (const juce::var&);

    /** The holder of an element object's tree. */
    using ReferenceCountedValueTree = quorvelle_engine::ReferenceCountedValueTree;

private:
    MacrosManager& owner;
    juce::DynamicObject::Ptr checkRunElement;
    juce::StringArray elementFunctionNames;
    ScriptFunctionMaps functions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroClass)
};
