// Finding the macro call around the caret and the choices of a signature's argument.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/widgets/ScriptCallTips.h>

namespace
{
    // Both positions start at the caret, and findScriptCallTokens moves them to the ends of the
    // call it finds, so the text between them afterwards is the call. Pass found to get that text
    // as well as the tokens.
    juce::StringArray tokensAt (const juce::String& text, int caret, juce::String* found = nullptr)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        juce::CodeDocument::Position start (doc, caret), end (doc, caret);
        auto tokens = findScriptCallTokens (doc, start, end);

        if (found != nullptr)
            *found = doc.getTextBetween (start, end);

        return tokens;
    }
}

TEST (ScriptCallTipsTest, TheCallAroundTheCaretIsSplitIntoTokens)
{
    const juce::String line ("var x = 1;\n  Quorvelle.setPosition (\"12.5\", 'end');\nnext();");
    // Four characters into the method name ("setP|osition"), so the start has to be found
    // backwards and the end forwards.
    const int caret = line.indexOf ("setPosition") + 4;

    juce::String found;
    const auto tokens = tokensAt (line, caret, &found);

    EXPECT_EQ (found, "Quorvelle.setPosition (\"12.5\", 'end');");
    // Either kind of quote is dropped, and the dot inside "12.5" does not split it as the dot
    // after the prefix does.
    EXPECT_EQ (tokens, juce::StringArray ({ "Quorvelle", "setPosition", "12.5", "end" }));
}

TEST (ScriptCallTipsTest, ACallWithoutItsSemicolonRunsToTheEndOfTheLine)
{
    const juce::String text ("Quorvelle.play (1\nother line;");
    juce::String found;
    const auto tokens = tokensAt (text, 12, &found);

    EXPECT_EQ (found, "Quorvelle.play (1");
    EXPECT_EQ (tokens, juce::StringArray ({ "Quorvelle", "play", "1" }));

    // At the end of the document.
    EXPECT_EQ (tokensAt ("Quorvelle.stop", 11), juce::StringArray ({ "Quorvelle", "stop" }));
}

TEST (ScriptCallTipsTest, ALineWithoutThePrefixGivesNothing)
{
    EXPECT_TRUE (tokensAt ("first line\nsomething.else (2);", 16).isEmpty());
    // The caret, at 25, is seven characters into the second line, which starts at 18.
    EXPECT_TRUE (tokensAt ("Quorvelle.play();\nsomething.else (2);", 25).isEmpty()) << "the prefix on another line";
    EXPECT_TRUE (tokensAt ("", 0).isEmpty());
}

TEST (ScriptCallTipsTest, ArgumentChoicesComeFromTheSignature)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("signature", "setPosition(position: start | end, speed: slow|fast, amount)");
    // The var shares ownership of the reference-counted object and frees it at the end of the
    // test.
    const juce::var description (object);

    // Only the space after the colon goes: those around the "|" stay in the choices, so "start |
    // end" gives "start " and " end".
    EXPECT_EQ (getSignatureArgumentChoices (description, 0), juce::StringArray ({ "start ", " end" }));
    EXPECT_EQ (getSignatureArgumentChoices (description, 1), juce::StringArray ({ "slow", "fast" }));
    EXPECT_TRUE (getSignatureArgumentChoices (description, 2).isEmpty());     // no ":"
    EXPECT_TRUE (getSignatureArgumentChoices (description, 3).isEmpty());     // beyond the arguments
    EXPECT_TRUE (getSignatureArgumentChoices ({}, 0).isEmpty());

    auto* noSignature = new juce::DynamicObject();
    EXPECT_TRUE (getSignatureArgumentChoices (juce::var (noSignature), 0).isEmpty());
}
