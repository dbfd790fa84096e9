// The main window's gauge of the audio engine's processor load.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class EditTab;

//==============================================================================
/** A ring of 20 segments lit in green, amber and red by the device manager's processor
    load, with the smoothed load in per cent in its centre; for half a second after the
    audio-file cache failed to deliver samples the number gives way to a warning sign.

    While the load stays above 90 % it warns with a bubble (from the fourth tick on),
    turns the edit's "Run audio engine when stopped" off, and stops the edit's playback
    on the eleventh tick in a row. A click opens the edit's CPU usage window.
*/
class CPUMeterComponent  : public juce::Component,
                           public juce::TooltipClient,
                           private juce::Timer
{
public:
    CPUMeterComponent();
    ~CPUMeterComponent() override;

    static constexpr int intervalMs = 300;
    static constexpr int numSegments = 20;
    static constexpr float overloadThreshold = 0.9f;
    static constexpr int ticksBeforeWarning = 3;
    static constexpr int ticksBeforeStopping = 10;
    static constexpr juce::int64 readWarningMs = 500;

    /** Starts following the load at intervalMs. */
    void start()                                    { startTimer (intervalMs); }

    /** One tick with the given load (a fraction, 1.0 = full) at the given wall-clock
        time; the timer calls it with the device manager's load and the current time.
    */
    void update (float load, juce::int64 nowMs);

    /** The device manager's current load, 0 without a device manager. */
    static float getCurrentLoad();

    int getLitSegments() const noexcept             { return litSegments; }
    int getShownPercent() const noexcept            { return shownPercent; }
    int getOverloadTicks() const noexcept           { return overloadTicks; }
    bool isShowingReadWarning() const noexcept      { return showReadWarning; }

    /** The edit tab the meter acts on: the selected tab of its main window when that
        is an edit tab, else its first edit tab, else null.
    */
    EditTab* getCurrentEditTab() const;

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the CPU usage window of the current edit tab's edit, or brings it to the
        front; nothing without an edit.
    */
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void handleOverload();

    int litSegments = 0, shownPercent = 0, overloadTicks = 0;
    float smoothedLoad = 0.0f;
    juce::int64 lastReadProblemTime = 0;
    bool showReadWarning = false;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeterComponent)
};
