// The delay effects' shared texts, program values and meter levels.
#include "quorvelle_DelayPieces.h"

namespace quorvelle
{

std::function<juce::String (float)> getSourceToTextFunction()
{
    return [] (float v) -> juce::String
    {
        if (v == 0.0f) return TRANS("Off");
        if (v == 1.0f) return TRANS("Left");
        if (v == 2.0f) return TRANS("Right");
        if (v == 3.0f) return TRANS("L + R");
        if (v == 4.0f) return TRANS("L - R");
        return {};
    };
}

std::function<juce::String (float)> getOffsetToTextFunction()
{
    return [] (float v) { return juce::String::formatted ("%.2f%%", (double) ((v - 1.0f) * 100.0f)); };
}

std::function<float (const juce::String&)> getTextToOffsetFunction()
{
    return [] (const juce::String& text)
    {
        auto t = text.trimStart();
        const auto first = t[0];
        const bool number = juce::CharacterFunctions::isDigit (first)
                            || ((first == '-' || first == '+' || first == '.') && t.length() > 1);

        if (! number)
            return 1.0f;

        auto p = t.getCharPointer();
        return (float) juce::CharacterFunctions::readDoubleValue (p) * 0.01f + 1.0f;
    };
}

juce::Array<float> getParameterValues (QuorvelleAudioProcessor& processor)
{
    juce::Array<float> values;
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        float v = parameters[i]->getValue();
        float start = 0.0f, end = 1.0f, skew = 1.0f;

        if (auto* p = processor.parameterState.getParameter (processor.getParameterIdentifier (i)))
        {
            const auto& range = p->getNormalisableRange();
            start = range.start;
            end = range.end;
            skew = range.skew;
        }

        if (v > 0.0f && skew != 1.0f)
            v = std::exp (std::log (v) / skew);

        values.add (start + (end - start) * v);
    }

    return values;
}

} // namespace quorvelle
