// The base of every control-surface driver: defaults, edit following and the shared text helpers.
#include "quorvelle_ControlSurface.h"

#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

#include <cstdio>

namespace quorvelle_engine
{

ControlSurface::ControlSurface (ExternalControllerManager& m)
    : manager (m)
{
}

ControlSurface::~ControlSurface()
{
    notifyListenersOfDeletion();
}

juce::String ControlSurface::getSelectableDescription()
{
    return surfaceName;
}

void ControlSurface::currentEditChanged (EditViewState* newViewState, TransportControl* newTransport)
{
    editViewState = newViewState;
    transport = newTransport;
}

int ControlSurface::formatText (char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int result = std::vsnprintf (buffer, size, format, args);
    va_end (args);
    return result;
}

bool ControlSurface::isSafeRecording() const
{
    return transport != nullptr && transport->recording && transport->safeRecording;
}

//==============================================================================
juce::String shortenName (juce::String text, int maxLength)
{
    if (text.length() < maxLength)
        return text;

    text = text.replace (TRANS ("Track"), TRANS ("Trk"));

    if (text.length() < maxLength)
        return text;

    // Vowels that begin the text or a word stay; those inside a word go.
    juce::String result;
    bool insideWord = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool isVowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';

        if (! isVowel)
        {
            result += juce::String::charToString (c);
            insideWord = ! juce::CharacterFunctions::isWhitespace (c);
        }
        else if (! insideWord)
        {
            result += juce::String::charToString (c);
        }
    }

    return result.substring (0, maxLength);
}

} // namespace quorvelle_engine
