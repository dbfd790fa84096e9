// The script object "Quorvelle": dispatch of native calls and the element objects.

#include "MacroClass.h"
#include "AcceleratorScriptActions.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    // An Identifier keeps its text in a shared pool and is compared by pointer, so making these
    // once saves a pool lookup for each element object created.
    const juce::Identifier stateId ("state"), getPropertyId ("getProperty"), setPropertyId ("setProperty"),
                           invocationMethodId ("invocationMethod"), isKeyDownId ("isKeyDown"),
                           millisecsSinceKeyPressedId ("millisecsSinceKeyPressed"), callId ("call");

    /** The arguments after the name as an array, or void when there are none. */
    juce::var argumentsAfterName (const juce::var::NativeFunctionArgs& args)
    {
        // The count includes the name, so 1 means a call without arguments. Void makes getArray()
        // null in the called function, which is what insertPlugin and setPosition test for.
        if (args.numArguments < 2)
            return {};

        juce::Array<juce::var> list;

        for (int i = 1; i < args.numArguments; ++i)
            list.add (args.arguments[i]);

        return list;
    }

    // Runs as the getProperty method of an element object and finds the tree through the object it
    // was called on. An empty name is turned away first because an Identifier can't be made from
    // empty text.
    juce::var getElementProperty (const juce::var::NativeFunctionArgs& args)
    {
        const auto tree = MacrosManager::MacroClass::getElementState (args.thisObject);

        if (! tree.isValid() || args.numArguments != 1 || args.arguments[0].toString().isEmpty())
            return {};

        return tree[juce::Identifier (args.arguments[0].toString())];
    }

    juce::var setElementProperty (const juce::var::NativeFunctionArgs& args)
    {
        auto* edit = getCurrentEdit();

        // A burst of writes becomes one undo step once the writes pause.
        if (edit != nullptr)
            edit->restartUndoTransactionTimer();

        // The tree is a handle on the shared node, so the write changes the model itself. Without
        // a current edit there is no undo manager, and the write can't be undone.
        auto tree = MacrosManager::MacroClass::getElementState (args.thisObject);

        if (tree.isValid() && args.numArguments == 2 && args.arguments[0].toString().isNotEmpty())
            tree.setProperty (juce::Identifier (args.arguments[0].toString()), args.arguments[1],
                              edit != nullptr ? &edit->getUndoManager() : nullptr);

        return juce::var();
    }
}

//==============================================================================
MacrosManager::MacroClass::MacroClass (MacrosManager& o)
    : MacroClass (o, AcceleratorScriptActions::createFunctionMaps())
{
}

// The other constructor delegates here, so the set-up below serves both the application's
// functions and a map set passed in.
MacrosManager::MacroClass::MacroClass (MacrosManager& o, ScriptFunctionMaps f)
    : owner (o), functions (std::move (f))
{
    setProperty (invocationMethodId, "direct");
    setProperty (isKeyDownId, true);
    setProperty (millisecsSinceKeyPressedId, 0);

    // Lets a script write call("getName", track) as well as getName(track). The name is already
    // the first argument here, so the arguments go on unchanged. The object comes from the call
    // rather than from a capture.
    setMethod (callId, [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* macroClass = dynamic_cast<MacroClass*> (args.thisObject.getDynamicObject()))
            return macroClass->callScriptFunction (args);

        return juce::var::undefined();
    });

    // It has no state property, so getElementState gives an invalid tree for it. The same object
    // is handed out for each call.
    checkRunElement = new juce::DynamicObject();
    checkRunElement->setMethod (getPropertyId, [] (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); });
    checkRunElement->setMethod (setPropertyId, [] (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); });

    elementFunctionNames = { "insertTrack", "insertPlugin", "getTrackFromSelectedObject",
                         "getEditElements", "getSelectedEditElements", "getPresetFromLibrary" };
}

// Tells whether some map holds the name, not whether the number of arguments fits, so a call with
// the wrong number passes here and gives undefined later. A new map has to be added here too, or
// the engine would take its functions for missing.
bool MacrosManager::MacroClass::hasMethod (const juce::Identifier& name) const
{
    const auto key = name.toString().toStdString();
    const auto& f = functions;

    if (f.voidFunctions.count (key) || f.varFunctions.count (key) || f.varStringFunctions.count (key)
         || f.voidDoubleDoubleFunctions.count (key) || f.voidBoolFunctions.count (key) || f.voidIntFunctions.count (key)
         || f.voidStringFunctions.count (key) || f.voidStringBoolFunctions.count (key)
         || f.voidStringBoolIntFunctions.count (key) || f.voidVarFunctions.count (key)
         || f.voidVarVarFunctions.count (key) || f.varVarFunctions.count (key) || f.varVarArrayFunctions.count (key))
        return true;

    return juce::DynamicObject::hasMethod (name);
}

// Puts the name in front, so name(a, b) becomes [name, a, b], the layout that the call method
// passes. The array has to outlive the call because NativeFunctionArgs keeps only a pointer to the
// values.
juce::var MacrosManager::MacroClass::invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args)
{
    juce::Array<juce::var> withName;
    withName.add (name.toString());

    for (int i = 0; i < args.numArguments; ++i)
        withName.add (args.arguments[i]);

    return callScriptFunction (juce::var::NativeFunctionArgs (args.thisObject, withName.begin(), withName.size()));
}

juce::var MacrosManager::MacroClass::callScriptFunction (const juce::var::NativeFunctionArgs& args)
{
    if (args.numArguments < 1 || ! args.arguments[0].isString())
        return juce::var::undefined();

    const auto name = args.arguments[0].toString();

    // Stands before the map lookups, so that no native function runs during a check.
    if (owner.isCheckingScript)
        return elementFunctionNames.contains (name) ? juce::var (checkRunElement.get()) : juce::var::undefined();

    const auto key = name.toStdString();
    // Counts the name too: 2 means a call with one argument.
    const int n = args.numArguments;
    const auto& f = functions;

    // Looks the name up in one map; the found function, or null.
    auto find = [&key] (const auto& map) -> const typename std::decay_t<decltype (map)>::mapped_type*
    {
        auto it = map.find (key);
        return it != map.end() ? &it->second : nullptr;
    };

    if (n == 1)
    {
        if (auto* fn = find (f.voidFunctions))         { (*fn)(); return juce::var::undefined(); }
        if (auto* fn = find (f.varFunctions))          return (*fn)();
    }
    else if (n == 2)
    {
        // Should a name be in several of these maps, the first line that finds it wins.
        // getName(track) matches none of them and goes on to varVarFunctions below.
        const auto& a1 = args.arguments[1];

        if (auto* fn = find (f.varStringFunctions))    return (*fn) (a1.toString());
        if (auto* fn = find (f.voidBoolFunctions))     { (*fn) ((bool) a1); return juce::var::undefined(); }
        if (auto* fn = find (f.voidIntFunctions))      { (*fn) ((int) a1); return juce::var::undefined(); }
        if (auto* fn = find (f.voidStringFunctions))   { (*fn) (a1.toString()); return juce::var::undefined(); }
        if (auto* fn = find (f.voidVarFunctions))      { (*fn) (a1); return juce::var::undefined(); }
    }
    else if (n == 3)
    {
        const auto& a1 = args.arguments[1];
        const auto& a2 = args.arguments[2];

        // setPosition("markIn", 12.5) matches none of these three and goes on to voidVarFunctions
        // below, as an array of two.
        if (auto* fn = find (f.voidDoubleDoubleFunctions))  { (*fn) ((double) a1, (double) a2); return juce::var::undefined(); }
        if (auto* fn = find (f.voidStringBoolFunctions))    { (*fn) (a1.toString(), (bool) a2); return juce::var::undefined(); }
        if (auto* fn = find (f.voidVarVarFunctions))        { (*fn) (a1, a2); return juce::var::undefined(); }
    }
    else if (n == 4)
    {
        if (auto* fn = find (f.voidStringBoolIntFunctions))
        {
            (*fn) (args.arguments[1].toString(), (bool) args.arguments[2], (int) args.arguments[3]);
            return juce::var::undefined();
        }
    }

    // A one-value function reached here was called with none or with several arguments:
    // it gets them all as one array (the single-argument call was served above).
    if (auto* fn = find (f.voidVarFunctions))
        (*fn) (argumentsAfterName (args));

    // Arguments after the first are dropped, and a call without any passes void.
    if (auto* fn = find (f.varVarFunctions))
        return (*fn) (n > 1 ? args.arguments[1] : juce::var());

    if (auto* fn = find (f.varVarArrayFunctions))
        return (*fn) (argumentsAfterName (args));

    return juce::var::undefined();
}

//==============================================================================
juce::var MacrosManager::MacroClass::createElementObject (const juce::ValueTree& tree)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    // A var can't hold a ValueTree directly, so the tree travels in a counted holder that the
    // property owns.
    object->setProperty (stateId, new ReferenceCountedValueTree (tree));
    object->setMethod (getPropertyId, getElementProperty);
    object->setMethod (setPropertyId, setElementProperty);
    // The returned var takes its own reference before the local pointer lets go, so the object
    // survives the return.
    return object.get();
}

juce::var MacrosManager::MacroClass::createElementObjects (const juce::Array<juce::ValueTree>& trees, bool alwaysArray)
{
    // Tested before alwaysArray, so an empty list gives void even when an array was asked for.
    if (trees.isEmpty())
        return {};

    if (trees.size() == 1 && ! alwaysArray)
        return createElementObject (trees.getFirst());

    juce::Array<juce::var> objects;

    for (auto& t : trees)
        objects.add (createElementObject (t));

    return objects;
}

// Accepts any value: a cast of a null pointer gives null, so void, numbers and objects with some
// other state all end in the invalid tree. Callers therefore need to test only isValid().
juce::ValueTree MacrosManager::MacroClass::getElementState (const juce::var& value)
{
    if (auto* object = dynamic_cast<juce::DynamicObject*> (value.getObject()))
        if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (object->getProperty (stateId).getObject()))
            return holder->tree;

    return {};
}
