// The script object "Quorvelle": finding a native function by name and number of
// arguments, converting the arguments, the inert element object of check runs, element objects
// and the invocation properties.

#include "quorvelle_ScriptTestSupport.h"

#include <commands/MacroClass.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

using namespace quorvelle_app_test;

namespace
{
    // Turns a script value into text so that the tests can compare results as plain strings.
    // Undefined and void are checked first, as they must stay apart and a void var would otherwise
    // read as an empty string.
    juce::String describe (const juce::var& v)
    {
        if (v.isUndefined())  return "undefined";
        if (v.isVoid())       return "void";

        // Arrays are written element by element through the same function, so a nested array keeps
        // its brackets: "start" and 3 become "[start,3]".
        if (auto* a = v.getArray())
        {
            juce::StringArray parts;

            for (auto& e : *a)
                parts.add (describe (e));

            return "[" + parts.joinIntoString (",") + "]";
        }

        // A bool var prints as "1" or "0" by itself and would look like a number, so it is spelt
        // out here.
        if (v.isBool())       return (bool) v ? "true" : "false";
        return v.toString();
    }

    /** Maps whose functions write what they received into the list. */
    ScriptFunctionMaps createRecordingMaps (juce::StringArray& calls)
    {
        ScriptFunctionMaps m;
        // The lambdas keep this address, not a copy of the list: the caller's list must live as
        // long as any copy of the maps.
        auto* c = &calls;

        // The first word of each record names the kind of map, so a test sees which map was chosen
        // as well as which function.
        m.voidFunctions["startStopPlayback"] = [c] { c->add ("void startStopPlayback"); };
        m.voidFunctions["mergeSelectedClips"] = [c] { c->add ("void mergeSelectedClips"); };
        m.varFunctions["getTrackAreaHeight"] = [c] { c->add ("var getTrackAreaHeight"); return juce::var (123); };
        m.varStringFunctions["insertTrack"] = [c] (const juce::String& s) { c->add ("varString insertTrack " + s); return juce::var(); };
        // The returned text contains the argument, which shows that the value a script gets back
        // was made from what it passed in.
        m.varStringFunctions["insertClip"] = [c] (const juce::String& s) { c->add ("varString insertClip " + s); return juce::var ("clip " + s); };
        m.voidDoubleDoubleFunctions["zoom"] = [c] (double a, double b) { c->add ("doubleDouble zoom " + juce::String (a) + " " + juce::String (b)); };
        // The same name is also in voidFunctions. The number of arguments has to decide between
        // them: none reaches that one, one argument reaches this one.
        m.voidBoolFunctions["mergeSelectedClips"] = [c] (bool b) { c->add (juce::String ("bool mergeSelectedClips ") + (b ? "true" : "false")); };
        m.voidIntFunctions["changeTake"] = [c] (int i) { c->add ("int changeTake " + juce::String (i)); };
        m.voidStringFunctions["showMessage"] = [c] (const juce::String& s) { c->add ("string showMessage " + s); };
        m.voidStringBoolFunctions["enableSearchLibrary"] = [c] (const juce::String& s, bool b)
            { c->add ("stringBool enableSearchLibrary " + s + (b ? " true" : " false")); };
        m.voidStringBoolIntFunctions["midiTool"] = [c] (const juce::String& s, bool b, int i)
            { c->add ("stringBoolInt midiTool " + s + (b ? " true " : " false ") + juce::String (i)); };
        // Going through describe shows whether the function got a single value, an array or void.
        m.voidVarFunctions["setPosition"] = [c] (const juce::var& v) { c->add ("var setPosition " + describe (v)); };
        m.voidVarVarFunctions["setMute"] = [c] (const juce::var& a, const juce::var& b) { c->add ("varVar setMute " + describe (a) + " " + describe (b)); };
        // This prefix is the same as the one setMute writes from voidVarVarFunctions; only the
        // function name tells the two records apart.
        m.varVarFunctions["getName"] = [c] (const juce::var& v) { c->add ("varVar getName " + describe (v)); return juce::var ("name"); };
        m.varVarArrayFunctions["insertPlugin"] = [c] (const juce::var& v) { c->add ("array insertPlugin " + describe (v)); return juce::var ("plugin"); };
        return m;
    }

    // Puts a macro object with the recording functions into a plain script engine. Scripts go
    // through run or evaluate, and the tests then read the calls list; the manager is there for
    // its check-run flag and, in the last test, for its own way of running a script.
    class MacroClassTest  : public CommandManagerTest
    {
    protected:
        void SetUp() override
        {
            CommandManagerTest::SetUp();
            macros = std::make_unique<MacrosManager>();
            object = new MacrosManager::MacroClass (*macros, createRecordingMaps (calls));
            engine.registerNativeObject ("Quorvelle", object.get());
        }

        void TearDown() override
        {
            // Undone in the reverse order of SetUp: the fixture's hold on the object, then the
            // manager, then the base class.
            object = nullptr;
            macros.reset();
            CommandManagerTest::TearDown();
        }

        // Gives the error text of the run, which is empty when the script ended without an error.
        juce::String run (const juce::String& script)
        {
            return engine.execute (script).getErrorMessage();
        }

        juce::String evaluate (const juce::String& expression)
        {
            juce::Result result = juce::Result::ok();
            const auto v = engine.evaluate (expression, &result);
            // A failed expression comes back with an "error: " prefix, so it cannot pass for one
            // whose value is undefined.
            return result.wasOk() ? describe (v) : "error: " + result.getErrorMessage();
        }

        // Declared before the engine and so destroyed after it, because the object registered
        // there was given functions that write into this list.
        juce::StringArray calls;
        std::unique_ptr<MacrosManager> macros;
        juce::ReferenceCountedObjectPtr<MacrosManager::MacroClass> object;
        // One engine serves the whole test: variables that a script sets through run can still be
        // read by a later evaluate.
        juce::JavascriptEngine engine;
    };
}

TEST_F (MacroClassTest, EachCallReachesTheFunctionOfItsNameAndArgumentCountOnceWithConvertedArguments)
{
    // An empty call text means that the script must reach no function at all.
    struct Case { const char* script; const char* call; };

    // The rows fix how arguments arrive. For setPosition none gives void, one gives the value
    // itself and two give an array, while getName takes the first and drops the rest. With "call"
    // the first argument is the name and only those after it count, so call ("zoom", 1, 2) finds
    // the function taking two doubles.
    const Case cases[] = {
        { "Quorvelle.startStopPlayback();",              "void startStopPlayback" },
        { "Quorvelle.mergeSelectedClips();",             "void mergeSelectedClips" },
        { "Quorvelle.mergeSelectedClips (1);",           "bool mergeSelectedClips true" },
        { "Quorvelle.getTrackAreaHeight();",             "var getTrackAreaHeight" },
        { "Quorvelle.insertClip (7);",                   "varString insertClip 7" },
        { "Quorvelle.zoom (1.5, \"2\");",                "doubleDouble zoom 1.5 2" },
        { "Quorvelle.changeTake (\"2\");",               "int changeTake 2" },
        { "Quorvelle.showMessage (42);",                 "string showMessage 42" },
        { "Quorvelle.enableSearchLibrary (\"a\", 0);",   "stringBool enableSearchLibrary a false" },
        { "Quorvelle.midiTool (\"pen\", 1, \"7\");",     "stringBoolInt midiTool pen true 7" },
        { "Quorvelle.setPosition (\"start\");",          "var setPosition start" },
        { "Quorvelle.setPosition (\"start\", 3);",       "var setPosition [start,3]" },
        { "Quorvelle.setPosition();",                    "var setPosition void" },
        { "Quorvelle.setMute (1, \"x\");",               "varVar setMute 1 x" },
        { "Quorvelle.getName();",                        "varVar getName void" },
        { "Quorvelle.getName (\"a\", \"b\");",           "varVar getName a" },
        { "Quorvelle.insertPlugin();",                   "array insertPlugin void" },
        { "Quorvelle.insertPlugin (\"t\", \"x\");",      "array insertPlugin [t,x]" },
        { "Quorvelle.call (\"startStopPlayback\");",     "void startStopPlayback" },
        { "Quorvelle.call (\"zoom\", 1, 2);",            "doubleDouble zoom 1 2" },
        // A known name with a count no map holds for it calls nothing.
        { "Quorvelle.zoom (1);",                         "" },
        { "Quorvelle.startStopPlayback (1);",            "" },
        { "Quorvelle.setMute (1);",                      "" },
        { "Quorvelle.midiTool (\"pen\", 1);",            "" },
        { "Quorvelle.call (5);",                         "" },
        { "Quorvelle.call();",                           "" },
    };

    for (auto& c : cases)
    {
        // The list grows over the whole test, so each case has to start with an empty one.
        calls.clear();
        // No error is expected in the rows that call nothing either: a count without a match is
        // passed over silently.
        EXPECT_EQ (run (c.script), "") << c.script;
        // Joining with a bar makes a second call visible: "a|a" would not equal "a".
        EXPECT_EQ (calls.joinIntoString ("|"), juce::String (c.call)) << c.script;
    }
}

TEST_F (MacroClassTest, CallsGiveTheFunctionsValueOrUndefined)
{
    EXPECT_EQ (evaluate ("Quorvelle.getTrackAreaHeight()"), "123");
    EXPECT_EQ (evaluate ("Quorvelle.insertClip (\"midi\")"), "clip midi");
    EXPECT_EQ (evaluate ("Quorvelle.getName (1)"), "name");
    EXPECT_EQ (evaluate ("Quorvelle.insertPlugin (1, 2)"), "plugin");
    EXPECT_EQ (evaluate ("Quorvelle.call (\"getTrackAreaHeight\")"), "123");
    // A void function, a known name with the wrong count and "call" without a name all leave the
    // script with undefined.
    EXPECT_EQ (evaluate ("typeof Quorvelle.startStopPlayback()"), "undefined");
    EXPECT_EQ (evaluate ("typeof Quorvelle.zoom (1)"), "undefined");
    EXPECT_EQ (evaluate ("typeof Quorvelle.call (5)"), "undefined");
}

TEST_F (MacroClassTest, AMisspeltNameEndsTheScriptWithTheEnginesErrorAlsoDuringATestRun)
{
    for (bool checking : { false, true })
    {
        macros->isCheckingScript = checking;
        calls.clear();
        // The second statement is a valid call. If the script went on after the misspelt name, the
        // list would hold "void startStopPlayback".
        const auto error = run ("Quorvelle.startStopPlaybak(); Quorvelle.startStopPlayback();");
        EXPECT_TRUE (error.contains ("Unknown function 'startStopPlaybak'")) << error;
        EXPECT_TRUE (calls.isEmpty());
    }
}

TEST_F (MacroClassTest, ATestRunCallsNothingAndHandsOutTheInertElementObjectForElementFunctions)
{
    macros->isCheckingScript = true;

    // The later statements use t as an object, so insertTrack has to hand out something with
    // getProperty and setProperty even though no track is made.
    EXPECT_EQ (run ("t = Quorvelle.insertTrack (\"audio\"); n = t.getProperty (\"name\"); t.setProperty (\"name\", 1);"
                    "Quorvelle.startStopPlayback(); h = Quorvelle.getTrackAreaHeight(); p = Quorvelle.insertPlugin (t, \"x\");"), "");
    EXPECT_TRUE (calls.isEmpty()) << calls.joinIntoString ("|");
    EXPECT_EQ (evaluate ("typeof t"), "object");
    EXPECT_EQ (evaluate ("typeof n"), "undefined");
    EXPECT_EQ (evaluate ("typeof h"), "undefined");
    // Both element functions hand out the very same object, not two that look alike.
    EXPECT_EQ (evaluate ("p === t"), "true");

    // The flag is read at each call, not when the object is registered: the same object now calls
    // through again.
    macros->isCheckingScript = false;
    EXPECT_EQ (run ("Quorvelle.startStopPlayback();"), "");
    EXPECT_EQ (calls.joinIntoString ("|"), "void startStopPlayback");
}

TEST_F (MacroClassTest, ElementStateIsFoundOnlyInElementObjects)
{
    juce::ValueTree tree ("TRACK");
    tree.setProperty ("name", "Bass", nullptr);

    // Value trees are equal only when they refer to the same shared data, so this shows that the
    // object holds the tree itself and not a copy.
    EXPECT_EQ (MacrosManager::MacroClass::getElementState (MacrosManager::MacroClass::createElementObject (tree)), tree);

    // An empty list gives void whatever the flag says, not an empty array.
    EXPECT_TRUE (MacrosManager::MacroClass::createElementObjects ({}, false).isVoid());
    EXPECT_TRUE (MacrosManager::MacroClass::createElementObjects ({}, true).isVoid());
    EXPECT_EQ (MacrosManager::MacroClass::getElementState (MacrosManager::MacroClass::createElementObjects ({ tree }, false)), tree);

    // The flag matters for a single tree: false gives the element object itself, true an array of
    // one. Two trees give an array even with false.
    const auto one = MacrosManager::MacroClass::createElementObjects ({ tree }, true);
    ASSERT_TRUE (one.isArray());
    EXPECT_EQ (one.size(), 1);

    const auto two = MacrosManager::MacroClass::createElementObjects ({ tree, juce::ValueTree ("CLIP") }, false);
    ASSERT_TRUE (two.isArray());
    EXPECT_EQ (MacrosManager::MacroClass::getElementState (two[1]).getType().toString(), "CLIP");

    juce::DynamicObject::Ptr withoutState (new juce::DynamicObject());
    withoutState->setProperty ("other", 1);

    // An array of elements is not an element itself, and neither is an object that lacks the state
    // or the inert object of check runs. Each must give an invalid tree.
    for (auto& notElement : { juce::var (3), juce::var ("text"), two, juce::var (withoutState.get()),
                              juce::var (object->getCheckRunElementObject().get()) })
        EXPECT_FALSE (MacrosManager::MacroClass::getElementState (notElement).isValid());
}

TEST_F (MacroClassTest, TheInvocationPropertiesStartAsADirectKeyDownCall)
{
    // Nothing has been run through the manager here, so these are the values the object is created
    // with.
    EXPECT_EQ (evaluate ("Quorvelle.invocationMethod"), "direct");
    EXPECT_EQ (evaluate ("Quorvelle.isKeyDown"), "true");
    EXPECT_EQ (evaluate ("Quorvelle.millisecsSinceKeyPressed"), "0");
}

TEST_F (MacroClassTest, ARunWritesHowItWasStartedOntoTheManagersScriptObject)
{
    using Info = juce::ApplicationCommandTarget::InvocationInfo;

    struct Case { Info::InvocationMethod method; bool keyDown; int held; const char* methodName; };
    // Only the first row has a released key and a hold time. The menu row after it uses the same
    // manager, so a 250 or false left over from the earlier run would be found.
    const Case cases[] = {
        { Info::fromKeyPress, false, 250, "fromKeyPress" },
        { Info::fromMenu,     true,  0,   "fromMenu" },
        { Info::fromButton,   true,  0,   "fromButton" },
        { Info::direct,       true,  0,   "direct" },
    };

    for (auto& c : cases)
    {
        Info info (0);
        info.invocationMethod = c.method;
        info.isKeyDown = c.keyDown;
        info.millisecsSinceKeyPressed = c.held;

        // Each property that differs calls a function that does not exist. The script then ends
        // with an error naming it, so the failure message tells which property was wrong.
        const auto script = juce::String ("if (Quorvelle.invocationMethod != '") + c.methodName + "') wrongMethod();"
                             + "if (Quorvelle.isKeyDown != " + (c.keyDown ? "true" : "false") + ") wrongKeyState();"
                             + "if (Quorvelle.millisecsSinceKeyPressed != " + juce::String (c.held) + ") wrongHoldTime();";
        EXPECT_EQ (macros->runScript (script, info), "")
            << c.methodName;
    }
}

//==============================================================================
/** A track of the application's current edit, handed to a script as "holder.t". */
class ElementObjectTest  : public ScriptAppTest
{
protected:
    void SetUp() override
    {
        ScriptAppTest::SetUp();
        edit = openEdit();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use edit and
        // track without checking them again.
        ASSERT_NE (edit, nullptr);
        track = edit->getAllTracks (true).getLast();
        ASSERT_NE (track, nullptr);

        // The object reaches the script as a value, as a function would return it.
        holder = new juce::DynamicObject();
        // The engine holds a reference from here on, which keeps the object alive behind the raw
        // pointer. The property set afterwards is seen by scripts, since it is the same object.
        engine.registerNativeObject ("holder", holder);
        holder->setProperty ("t", MacrosManager::MacroClass::createElementObject (track->state));
    }

    quorvelle_engine::Edit* edit = nullptr;
    quorvelle_engine::Track* track = nullptr;
    juce::JavascriptEngine engine;
    juce::DynamicObject* holder = nullptr;
};

TEST_F (ElementObjectTest, AnElementObjectReadsAndWritesItsTrackThroughTheCurrentEditsUndo)
{
    track->setName ("Bass");
    juce::Result r = juce::Result::ok();

    EXPECT_EQ (engine.evaluate ("holder.t.getProperty (\"name\")", &r).toString(), "Bass");
    // Too few arguments, too many and an unknown property name all read as void.
    EXPECT_TRUE (engine.evaluate ("holder.t.getProperty()", &r).isVoid());
    EXPECT_TRUE (engine.evaluate ("holder.t.getProperty (\"name\", 2)", &r).isVoid());
    EXPECT_TRUE (engine.evaluate ("holder.t.getProperty (\"noSuchProperty\")", &r).isVoid());

    // Closes the step that holds "Bass". Without it the undo below could take back that name
    // together with the script's write.
    edit->getUndoManager().beginNewTransaction();
    EXPECT_TRUE (engine.execute ("holder.t.setProperty (\"name\", \"Drums\");").wasOk());
    EXPECT_EQ (track->getName(), "Drums");

    // Wrong counts change nothing.
    EXPECT_TRUE (engine.execute ("holder.t.setProperty (\"name\"); holder.t.setProperty (\"name\", 1, 2);").wasOk());
    EXPECT_EQ (track->getName(), "Drums");

    // A single undo leads from "Drums" to "Bass": the script's write went into this edit's undo
    // history, and the calls with wrong counts added no step of their own.
    EXPECT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (track->getName(), "Bass");
}

TEST_F (ElementObjectTest, QuickWritesUndoAsOneStepAndWritesAfterAPauseAsAnother)
{
    track->setName ("A");
    // Keeps the name "A" out of the first group of script writes, so that it is what the last undo
    // returns to.
    edit->getUndoManager().beginNewTransaction();

    ASSERT_TRUE (engine.execute ("holder.t.setProperty (\"name\", \"B\"); holder.t.setProperty (\"name\", \"C\");").wasOk());
    quorvelle_test::pumpMessageLoop (200);   // the grouping timer runs out: the next write starts a new step
    ASSERT_TRUE (engine.execute ("holder.t.setProperty (\"name\", \"D\"); holder.t.setProperty (\"name\", \"E\");").wasOk());
    quorvelle_test::pumpMessageLoop (200);

    EXPECT_EQ (track->getName(), "E");
    // Four writes make two steps. The first undo takes back E and D together and lands on C, the
    // second takes back C and B and lands on A; the names B and D never show up.
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (track->getName(), "C");
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (track->getName(), "A");
}
