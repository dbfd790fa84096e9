// Reading the numbers that state trees hold as text (times, lengths) without the general
// text-to-number conversion for the plain decimals that nearly all of them are.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Reads a plain decimal ("12", "-0.75", "1.5"): an optional minus sign, then at most
    fifteen digits with at most one point between two of them, and nothing else. Such a
    number and its power of ten are both exact as doubles, so their quotient is the
    correctly rounded value, the very double the general conversion gives. False (and
    the result untouched) for any other text, and for a negative zero, which the general
    conversion reads as a positive one.
*/
inline bool readPlainDecimal (juce::CharPointer_UTF8 text, double& result) noexcept
{
    static constexpr double powersOfTen[] = { 1.0, 1.0e1, 1.0e2, 1.0e3, 1.0e4, 1.0e5, 1.0e6, 1.0e7, 1.0e8,
                                              1.0e9, 1.0e10, 1.0e11, 1.0e12, 1.0e13, 1.0e14, 1.0e15 };
    auto* p = text.getAddress();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 digits = 0;
    int numDigits = 0, numDecimals = -1;

    for (;; ++p)
    {
        const char c = *p;

        if (c >= '0' && c <= '9')
        {
            if (++numDigits > 15)
                return false;

            digits = digits * 10 + (c - '0');

            if (numDecimals >= 0)
                ++numDecimals;
        }
        else if (c == '.' && numDecimals < 0 && numDigits > 0)
        {
            numDecimals = 0;
        }
        else
        {
            break;
        }
    }

    if (*p != 0 || numDigits == 0 || numDecimals == 0 || (negative && digits == 0))
        return false;

    const double value = (double) digits / powersOfTen[juce::jmax (0, numDecimals)];
    result = negative ? -value : value;
    return true;
}

/** What (double) v gives, found without the general conversion when v holds a plain
    decimal's text.
*/
inline double toDouble (const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString();
        double result;

        if (readPlainDecimal (text.getCharPointer(), result))
            return result;
    }

    return (double) v;
}

} // namespace quorvelle_engine
