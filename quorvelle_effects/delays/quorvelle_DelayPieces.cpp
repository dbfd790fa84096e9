// The delay effects' shared texts, program values and meter levels.
#include "quorvelle_DelayPieces.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

void DelayCutFilters::set (double rate, double lowCut, double highCut)
{
    const Dsp::ParameterSet low { rate, 2.0, highCut, 0, 0, 0, 0, 0 }, high { rate, 2.0, lowCut, 0, 0, 0, 0, 0 };

    if (low != lowPass.getParameters())
        lowPass.setParameters (low);

    if (high != highPass.getParameters())
        highPass.setParameters (high);
}

void DelayCutFilters::process (float* samples, int n) noexcept
{
    float* channel[] = { samples };
    lowPass.processThen (highPass, n, channel);

    if (flushNonFinite (samples, n))
    {
        lowPass.clearState();
        highPass.clearState();
    }
}

void DelayCutFilters::process (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n) noexcept
{
    float* leftChannel[] = { l };
    float* rightChannel[] = { r };
    left.lowPass.processThenBeside (left.highPass, right.lowPass, right.highPass, n, leftChannel, rightChannel);

    for (auto* side : { &left, &right })
        if (flushNonFinite (side == &left ? l : r, n))
        {
            side->lowPass.clearState();
            side->highPass.clearState();
        }
}

void readTempo (juce::AudioPlayHead* head, int& numerator, double& bpm)
{
    const auto position = readPosition (head);
    numerator = position.timeSigNumerator;
    bpm = position.bpm;
}

juce::AudioPlayHead::CurrentPositionInfo readPosition (juce::AudioPlayHead* head)
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    if (head != nullptr)
        if (auto position = head->getPosition())
        {
            if (auto b = position->getBpm())
                info.bpm = *b;

            if (auto t = position->getTimeSignature())
            {
                info.timeSigNumerator = t->numerator;
                info.timeSigDenominator = t->denominator;
            }

            if (auto samples = position->getTimeInSamples())
                info.timeInSamples = *samples;

            if (auto seconds = position->getTimeInSeconds())
                info.timeInSeconds = *seconds;

            if (auto ppq = position->getPpqPosition())
                info.ppqPosition = *ppq;

            if (auto bar = position->getPpqPositionOfLastBarStart())
                info.ppqPositionOfLastBarStart = *bar;

            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();
        }

    if (! (info.bpm > 0.0) || ! std::isfinite (info.bpm))
        info.bpm = 120.0;

    if (info.timeSigNumerator <= 0)
        info.timeSigNumerator = 4;

    if (info.timeSigDenominator <= 0)
        info.timeSigDenominator = 4;

    return info;
}

//==============================================================================
DelayEditorFeeds::DelayEditorFeeds()
{
    lastPositionInfo.bpm = 120.0;
    lastPositionInfo.timeSigNumerator = 4;
    lastPositionInfo.timeSigDenominator = 4;
}

void DelayEditorFeeds::serveLiveAudio (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedLockType sl (liveAudioLock);

    if (liveAudioCallback)
        liveAudioCallback (buffer);
}

void DelayEditorFeeds::storePosition (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    const juce::ScopedTryLock sl (positionLock);

    if (sl.isLocked())
        lastPositionInfo = info;
}

juce::AudioPlayHead::CurrentPositionInfo DelayEditorFeeds::getLastPosition() const
{
    const juce::ScopedLock sl (positionLock);
    return lastPositionInfo;
}

void DelayEditorFeeds::setLiveAudioCallback (std::function<void (const juce::AudioBuffer<float>&)> callback)
{
    {
        const juce::SpinLock::ScopedLockType sl (liveAudioLock);
        std::swap (liveAudioCallback, callback);
        feedingAnEditor.store (liveAudioCallback != nullptr, std::memory_order_relaxed);
    }

    // The replaced callback is destroyed outside the lock.
}

void mixDryAndWet (float* left, float* right, const float* echoLeft, const float* echoRight, int n,
                   LinearRampedValue& dry, LinearRampedValue& wet) noexcept
{
    int i = 0;

    for (; i < n && (dry.isRamping() || wet.isRamping()); ++i)
    {
        const float d = dry.getNextValue(), w = wet.getNextValue();
        left[i] = d * left[i] + w * echoLeft[i];
        right[i] = d * right[i] + w * echoRight[i];
    }

    // Once both levels hold, the same sums with fixed levels, four samples at a time (the
    // compiler leaves loops that might write what they read to one sample a step). Each
    // lane rounds the two products and their sum as one sample alone does.
    const float d = dry.getTargetValue(), w = wet.getTargetValue();

    for (auto [out, echo] : { std::pair<float*, const float*> { left, echoLeft }, { right, echoRight } })
    {
        int j = i;

       #if defined (__SSE2__)
        const __m128 dryLevel = _mm_set1_ps (d), wetLevel = _mm_set1_ps (w);

        for (; j + 8 <= n; j += 8)
        {
            const __m128 a = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j)));
            const __m128 b = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j + 4)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j + 4)));
            _mm_storeu_ps (out + j, a);
            _mm_storeu_ps (out + j + 4, b);
        }
       #endif

        for (; j < n; ++j)
            out[j] = d * out[j] + w * echo[j];
    }
}

std::function<juce::String (float)> getNoteDelayToTextFunction()
{
    return [] (float v) -> juce::String
    {
        if (v == 0.0f) return TRANS("Half");
        if (v == 1.0f) return TRANS("Quarter");
        if (v == 2.0f) return TRANS("Eight");
        if (v == 3.0f) return TRANS("Sixteenth");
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
