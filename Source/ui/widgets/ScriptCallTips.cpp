// Finding macro calls around the caret and reading argument choices from signatures.
#include "ScriptCallTips.h"

// Moves the caller's two positions outwards until they enclose a macro call, start first and then
// end, and splits the text between them into tokens; the positions stay moved even when the result
// is empty. The second function reads the allowed values of one argument out of a signature text.
juce::StringArray findScriptCallTokens (juce::CodeDocument& document, juce::CodeDocument::Position& start,
                                        juce::CodeDocument::Position& end)
{
    const juce::String prefix ("Quorvelle.");
    const auto startTime = juce::Time::getMillisecondCounter();
    // Both loops share this one limit.
    auto tooLate = [startTime] { return juce::Time::getMillisecondCounter() - startTime > 500; };
    auto isLineBreak = [] (juce::juce_wchar c) { return c == '\n' || c == '\r'; };

    const int length = document.getNumCharacters();

    for (;;)
    {
        if (document.getTextBetween (start, end).startsWith (prefix))
            break;

        if (start.getPosition() <= 0)
            return {};

        start.moveBy (-1);

        if (isLineBreak (start.getCharacter()) || tooLate())
            return {};
    }

    for (;;)
    {
        if (document.getTextBetween (start, end).endsWith (";"))
            break;

        end.moveBy (1);

        // Unlike in the search backwards, a line break is no failure here: a call still being
        // typed has no ";" yet.
        if (end.getPosition() >= length || isLineBreak (end.getCharacter()) || tooLate())
            break;
    }

    const auto text = document.getTextBetween (start, end);

    if (! text.startsWith (prefix))
        return {};

    juce::StringArray tokens;
    tokens.addTokens (text, " ,.();", "\"'");

    // Neighbouring separators leave empty tokens. Quoted empty text still has its quotes at this
    // point, so it survives and later arguments keep their places.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove (i);

    for (auto& t : tokens)
        t = t.unquoted();

    return tokens;
}

juce::StringArray getSignatureArgumentChoices (const juce::var& description, int argumentIndex)
{
    if (description.isVoid())
        return {};

    juce::StringArray parts;
    parts.addTokens (description.getProperty ("signature", {}).toString(), ",()", "\"'");
    // Drops the function's name, so index 0 is the first argument: "name(position: start|end)"
    // gives "start" and "end" for it.
    parts.remove (0);
    parts.trim();

    const auto argument = parts[argumentIndex];

    if (! argument.containsChar (':'))
        return {};

    juce::StringArray choices;
    choices.addTokens (argument.fromFirstOccurrenceOf (":", false, false).trim(), "|", {});
    return choices;
}
