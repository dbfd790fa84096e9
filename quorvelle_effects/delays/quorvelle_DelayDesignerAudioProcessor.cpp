// The delay designer's parameters, program, block flow and tap timing.
#include "quorvelle_DelayDesignerAudioProcessor.h"
#include "quorvelle_DelayDesignerTap.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../framework/quorvelle_ScratchBufferList.h"
#include "../framework/quorvelle_BlockLevels.h"
#include "../framework/quorvelle_EffectLevels.h"

#include "quorvelle_DelayDesignerAudioProcessorEditor.h"

namespace quorvelle
{

namespace
{
    using DD = DelayDesignerAudioProcessor;

    // Feeds each stereo block to the delay taps and mixes their sum with the dry signal, with one
    // tap optionally fed back into the input of the others. The parameters are laid out tap by tap
    // with the global ones after them, and the tables, the identifiers and the index arithmetic
    // all depend on that order. processEffect refreshes taps and gains from the parameters, runs
    // the feedback tap first, then the rest, and mixes through two pooled buffers. The functions
    // at the end turn milliseconds or swung grid steps into a tap's delay in seconds, and a wanted
    // delay back into a parameter value.
    const char* const tapSuffixes[DD::numTapParameters] =
    {
        "tapEnable", "delayMS", "delayIndex", "filterEnable", "lowcut", "highcut", "resonance",
        "transposeEnable", "transpose", "flip", "pan", "spread", "level"
    };

    // Indexed from syncIndex. The last two, dry and wet, have no row in globalRows because
    // addDryAndWetParameters declares them.
    const char* const globalIdentifiers[] =
    {
        "sync", "grid", "swing", "feedbackEnable", "feedbackLevel", "feedbackTap", "dry", "wet"
    };

    struct ParameterRow
    {
        const char* name;
        const char* label;
        // A skew below 1 gives the low end of the range more of a control's travel, as the 0.2 of
        // the cut-offs and the resonance does.
        float start, end, interval, skew, defaultValue;
    };

    // Row i describes the parameter whose identifier ends in tapSuffixes[i], so both tables must
    // be reordered or extended together.
    const ParameterRow tapRows[DD::numTapParameters] =
    {
        { "Enable",          "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Delay",           "ms", 0.005f,   10000.0f, 0.001f, 1.0f, 500.0f },
        { "Note Delay",      "",   1.0f,     2000.0f,  1.0f,   1.0f, 1.0f },
        { "Filter Enable",   "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Low Cut",         "Hz", 20.0f,    20000.0f, 0.5f,   0.2f, 20.0f },
        { "High Cut",        "Hz", 20.0f,    20000.0f, 0.5f,   0.2f, 20000.0f },
        { "Resonance",       "",   0.025f,   40.0f,    0.001f, 0.2f, 1.0f },
        { "Transpose",       "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Semitones",       "",   -12.0f,   12.0f,    1.0f,   1.0f, 0.0f },
        { "Flip",            "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Pan",             "",   -1.0f,    1.0f,     0.02f,  1.0f, 0.0f },
        { "Spread",          "",   0.0f,     2.0f,     0.02f,  1.0f, 1.0f },
        { "Level",           "db", -100.0f,  6.0f,     0.01f,  1.0f, 0.0f }
    };

    const ParameterRow globalRows[] =
    {
        { "Sync",            "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Grid",            "",   0.0f,     10.0f,    1.0f,   1.0f, 0.0f },
        { "Swing",           "%",  33.0f,    99.0f,    1.0f,   1.0f, 50.0f },
        { "Feedback Enable", "",   0.0f,     1.0f,     1.0f,   1.0f, 0.0f },
        { "Feedback Level",  "db", -48.0f,   6.0f,     0.001f, 1.0f, -6.0f },
        { "Feedback Tap",    "",   1.0f,     20.0f,    1.0f,   1.0f, 1.0f }
    };

    /** All 260 per-tap identifiers, built together on first use (thread-safe static
        initialisation), so that two threads asking at once both get the same texts.
    */
    const std::vector<std::string>& getTapIdentifiers()
    {
        // Never changed once built, so the c_str() pointers that getParameterIdentifier hands out
        // stay valid.
        static const std::vector<std::string> identifiers = []
        {
            std::vector<std::string> ids;
            ids.reserve (DD::numTaps * DD::numTapParameters);

            // With 13 fields per tap, index 15 gives 15 / 13 + 1 = 2 and 15 % 13 = 2, hence
            // "Tap2delayIndex".
            for (int i = 0; i < DD::numTaps * DD::numTapParameters; ++i)
                ids.push_back ("Tap" + std::to_string (i / DD::numTapParameters + 1) + tapSuffixes[i % DD::numTapParameters]);

            return ids;
        }();

        return identifiers;
    }

    // Fractions of a bar, one for each Grid value from 0 to 10. Every second entry is the triplet
    // of the one before it, two thirds as long.
    const float gridFractions[] =
    {
        1.0f / 4.0f, 1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 12.0f, 1.0f / 16.0f, 1.0f / 24.0f,
        1.0f / 32.0f, 1.0f / 48.0f, 1.0f / 64.0f, 1.0f / 96.0f, 1.0f / 128.0f
    };

    /** The last grid step the "delayIndex" parameters can hold. */
    constexpr int maxGridSteps = 2000;

    /** Step n of the grid with swing: odd steps sit swing x 0.02 - 1 steps off the grid. */
    float getSwungStepSeconds (int n, float swing, float step) noexcept
    {
        // At swing 50 step 3 stays at 1 + 2 = 3 steps; at 75 it moves to 1.5 + 2 = 3.5. Even steps
        // never move, and at 99 step 1 lands on 1.98, still before step 2.
        return ((n % 2) == 1 ? swing * 0.02f + (float) (n - 1) : (float) n) * step;
    }
}

//==============================================================================
EffectInfo DelayDesignerAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QEcho Workbench", "DDes");
}

DelayDesignerAudioProcessor::DelayDesignerAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    // The taps must exist before the prepareEffect call at the end of this constructor, which
    // updates and prepares each one.
    for (int t = 0; t < numTaps; ++t)
    {
        auto* tap = taps.add (new TapState());
        tap->tapIndex = t;
    }

    for (int t = 0; t < numTaps; ++t)
    {
        const auto prefix = TRANS("T") + juce::String::formatted ("%d: ", t + 1);

        for (const auto& row : tapRows)
            addParameter (prefix + TRANS(row.name), row.label, { row.start, row.end, row.interval, row.skew }, {}, {}, row.defaultValue);
    }

    for (const auto& row : globalRows)
        addParameter (TRANS(row.name), row.label, { row.start, row.end, row.interval, row.skew }, {}, {}, row.defaultValue);

    addDryAndWetParameters (*this);
    finishParameterDeclaration (*this, parameterValues, numParameters, "Factory Default");

    // Usable before the host prepares it.
    prepareEffect (44100.0, 1000);
}

DelayDesignerAudioProcessor::~DelayDesignerAudioProcessor()
{
    // The editor's live feed must not outlive the processor it reads from.
    setLiveAudioCallback ({});
}

const char* DelayDesignerAudioProcessor::getParameterIdentifier (int index) const
{
    if (juce::isPositiveAndBelow (index, numTaps * numTapParameters))
        return getTapIdentifiers()[(size_t) index].c_str();

    if (juce::isPositiveAndBelow (index, (int) numParameters))
        return globalIdentifiers[index - syncIndex];

    return "";
}

bool DelayDesignerAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* DelayDesignerAudioProcessor::createEditor()
{
    return new DelayDesignerAudioProcessorEditor (*this);
}

//==============================================================================
void DelayDesignerAudioProcessor::updateParameters (const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    for (auto* tap : taps)
        tap->updateParameters (*this, position);

    feedbackGain.setTargetValue (decibelsToGain (getRawValue (feedbackLevelIndex)));
    feedbackEnabled = getRawValue (feedbackEnableIndex) == 1.0f;
    // The parameter counts taps from 1, so 3 selects taps[2]. The -1 for no feedback matches no
    // tap in processEffect's loop, which then runs them all.
    feedbackTapIndex = feedbackEnabled ? juce::jlimit (0, numTaps - 1, juce::roundToInt (getRawValue (feedbackTapParameterIndex)) - 1)
                                       : -1;
    // Percent to gain: 80 becomes 0.8.
    dryGain.setTargetValue (getRawValue (dryIndex) * 0.01f);
    wetGain.setTargetValue (getRawValue (wetIndex) * 0.01f);
}

void DelayDesignerAudioProcessor::prepareEffect (double r, int)
{
    // Written as a negated comparison so that a rate that is not a number is replaced too.
    if (! (r > 0.0))
        r = 44100.0;

    sampleRate = r;

    // Until a block reads the real position, grid delays are worked out for 120 bpm in 4/4, a bar
    // of 2 s.
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.resetToDefault();
    position.bpm = 120.0;
    position.timeSigNumerator = 4;
    position.timeSigDenominator = 4;
    lastPositionInfo = position;
    sendChangeMessage();

    updateParameters (position);

    for (auto* tap : taps)
        tap->prepare (r);

    feedbackGain.reset (r, 0.01);
    dryGain.reset (r, 0.01);
    wetGain.reset (r, 0.01);

    // The block takes two buffers, each tap chunk up to three more.
    ScratchBufferList::getInstance()->reserve (5);
}

void DelayDesignerAudioProcessor::processEffect (EffectProcessContext& c)
{
    juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    // Returns before any pooled buffer is taken, so nothing has to be given back here.
    if (c.numBufferChannels < 2 || n <= 0)
        return;

    // The meters are fed only while an editor shows them. Samples that are not numbers
    // would stay in the lines for ten seconds.
    const bool metering = startBlock (c, levelMeasurers);
    const auto position = readPosition (getPlayHead());

    // Only tempo and time signature are compared, as a playback position that moves on with every
    // block would send a message each time.
    if (position.timeSigNumerator != lastPositionInfo.timeSigNumerator
         || position.timeSigDenominator != lastPositionInfo.timeSigDenominator
         || position.bpm != lastPositionInfo.bpm)
    {
        // The editor copies the position under the lock; while it does, the change is
        // taken at the next block.
        const juce::ScopedTryLock sl (positionLock);

        if (sl.isLocked())
        {
            lastPositionInfo = position;
            sendChangeMessage();
        }
    }

    // Uses the position just read, so the taps follow a new tempo even when the lock was busy.
    updateParameters (position);

    auto* pool = ScratchBufferList::getInstance();
    auto& inputEntry = pool->takeBuffer();
    auto& wetEntry = pool->takeBuffer();
    auto& tapInput = inputEntry.buffer;
    auto& wetSum = wetEntry.buffer;

    // The last argument lets a buffer that is already large enough keep its memory. Its old
    // samples may remain, so both buffers are filled or cleared below.
    tapInput.setSize (2, n, false, false, true);
    wetSum.setSize (2, n, false, false, true);

    if (buffer.hasBeenCleared())
    {
        tapInput.clear (0, 0, n);
        tapInput.clear (1, 0, n);
    }
    else
    {
        // The taps read this copy, which leaves the dry signal in buffer for the final mix while
        // feedback is added here.
        tapInput.copyFrom (0, 0, buffer, 0, 0, n);
        tapInput.copyFrom (1, 0, buffer, 1, 0, n);
    }

    // Marked clear (and zero) until a tap adds into it.
    wetSum.setNotClear();
    // clear() does nothing on a buffer already marked clear; with the mark removed first, it
    // really zeroes what a reused buffer still holds.
    wetSum.clear();

    if (feedbackEnabled)
    {
        // Runs first, while wetSum holds nothing else, so that only this tap's output is fed back.
        // It stays in wetSum and is heard as well.
        taps[feedbackTapIndex]->process (tapInput, wetSum, n, true);

        if (! wetSum.hasBeenCleared())
        {
            // The part of the block still on the ramp. With 441 steps left and blocks of 256, k is
            // 256, then 185, and the other 71 samples take the constant gain below.
            const int k = juce::jmin (feedbackGain.getRemainingSteps(), n);

            if (k > 0)
            {
                const float g0 = feedbackGain.getCurrentValue();
                const float g1 = g0 + (float) k * feedbackGain.getStep();

                for (int ch = 0; ch < 2; ++ch)
                    tapInput.addFromWithRamp (ch, 0, wetSum.getReadPointer (ch), k, g0, g1);

                // Advanced once, after both channels, so that left and right get the same ramp.
                feedbackGain.skip (k);
            }

            const float g = feedbackGain.getCurrentValue();

            if (k < n && g != 0.0f)
                for (int ch = 0; ch < 2; ++ch)
                    tapInput.addFrom (ch, k, wetSum, ch, k, n - k, g);
        }
    }

    for (int t = 0; t < numTaps; ++t)
        if (t != feedbackTapIndex)
            taps[t]->process (tapInput, wetSum, n, false);

    dryGain.applyGain (buffer, n);
    wetGain.applyGain (wetSum, n);

    if (! wetSum.hasBeenCleared())
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // Copying channel 0 removes the clear mark, so channel 1 takes the other branch and is
            // added to zeros, with the same result.
            if (buffer.hasBeenCleared())
                buffer.copyFrom (ch, 0, wetSum, ch, 0, n);
            else
                buffer.addFrom (ch, 0, wetSum, ch, 0, n);
        }
    }

    // Released only after the last read of wetSum, as a free entry may be handed out again.
    inputEntry.isFree = true;
    wetEntry.isFree = true;

    // A feedback loop above unity grows until the floats overflow: what overflowed goes
    // out as silence rather than as infinities.
    if (! buffer.hasBeenCleared())
    {
        flushNonFinite (buffer.getWritePointer (0), n);
        flushNonFinite (buffer.getWritePointer (1), n);
    }

    if (metering)
        for (int ch = 0; ch < juce::jmin (2, c.numOutputChannels); ++ch)
            levelMeasurers[2 + ch].addLevel (buffer.hasBeenCleared() ? -100.0f : finitePeakDecibels (buffer, ch, n));

    // Comes after the flush, so that the live feed gets the same samples as the output.
    serveLiveAudio (buffer);
}

//==============================================================================
float getTapGridStepSeconds (int gridIndex, const juce::AudioPlayHead::CurrentPositionInfo& position) noexcept
{
    const float bpm = position.bpm > 0.0 && std::isfinite (position.bpm) ? (float) position.bpm : 120.0f;
    const int numerator = position.timeSigNumerator > 0 ? position.timeSigNumerator : 4;
    // In 4/4 at 120 bpm a bar is 4 x 0.5 = 2 s, and grid value 2, an eighth, gives steps of 0.25
    // s.
    const float bar = (float) numerator * (59.999996f / bpm);
    const float fraction = juce::isPositiveAndBelow (gridIndex, 11) ? gridFractions[gridIndex] : gridFractions[0];
    return bar * fraction;
}

float getTapDelaySeconds (int tap, const DelayDesignerAudioProcessor& p, const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    using P = DelayDesignerAudioProcessor;
    float d;

    if (! (p.getRawValue (P::syncIndex) > 0.0f))
    {
        d = p.getRawValue (P::getTapParameterIndex (tap, P::delayMsField)) * 0.001f;
    }
    else
    {
        const float step = getTapGridStepSeconds (juce::roundToInt (p.getRawValue (P::gridIndex)), position);
        const int n = juce::roundToInt (p.getRawValue (P::getTapParameterIndex (tap, P::delayIndexField)));
        // With steps of 0.25 s and swing 50, step 3 gives 0.75 s.
        d = getSwungStepSeconds (n, p.getRawValue (P::swingIndex), step);
    }

    // A value that is not a number takes the shortest delay rather than passing through.
    return d >= 0.005f ? juce::jmin (d, 10.0f) : 0.005f;
}

void setTapDelaySeconds (int tap, DelayDesignerAudioProcessor& p, const juce::AudioPlayHead::CurrentPositionInfo& position, float seconds)
{
    using P = DelayDesignerAudioProcessor;
    // The same limits as in getTapDelaySeconds, so the target is a delay the tap can really take.
    const float c = seconds >= 0.005f ? juce::jmin (seconds, 10.0f) : 0.005f;

    if (! (p.getRawValue (P::syncIndex) > 0.0f))
    {
        // Only the active mode's parameter is written; the tap's grid step keeps its value for
        // when sync is switched on again.
        juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (P::getTapParameterIndex (tap, P::delayMsField))))
            .setValue ((double) c * 1000.0);
        return;
    }

    const float step = getTapGridStepSeconds (juce::roundToInt (p.getRawValue (P::gridIndex)), position);
    const float swing = p.getRawValue (P::swingIndex);
    int best = 1;
    // Larger than any distance between two delays within 0.005 to 10 s, so step 1 is always
    // accepted first.
    float bestDistance = 1000.0f;
    // The step is always positive (the tempo and numerator have their defaults), so the
    // candidates grow and the search ends; it also ends at the last step the parameter
    // can hold, as a fast tempo on a fine grid may need more steps than that for 10 s.
    for (int n = 1;; ++n)
    {
        // Limited as the tap's delay will be, so the distance is measured to the delay that
        // results.
        const float m = juce::jlimit (0.005f, 10.0f, getSwungStepSeconds (n, swing, step));
        const float distance = std::abs (c - m);

        // A tie keeps the earlier step. For 0.6 s with straight steps of 0.25 s the distances are
        // 0.35, 0.1 and 0.15, so step 2 is chosen.
        if (distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }

        // The first candidate at or past the target ends the search, since later ones can only be
        // as far away or farther.
        if (m >= c || n >= maxGridSteps)
            break;
    }

    juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (P::getTapParameterIndex (tap, P::delayIndexField))))
        .setValue (best);
}

} // namespace quorvelle
