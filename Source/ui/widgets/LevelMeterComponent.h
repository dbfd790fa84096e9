// The level meter of every screen: a falling bar, a peak-hold mark and a latched
// overload light for the levels an engine level measurer writes, refreshed together by
// one shared timer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>

#include <functional>

/** How long the hold mark stays and how fast the bar falls: the user settings
    "peakHoldMs" (default 2000; negative holds until the next reset) and
    "meterDecaySpeed" (dB per second, default 48); a stored 0 keeps the default.
*/
struct LevelMeterTiming
{
    int holdMs = 2000;
    float decayDbPerSecond = 48.0f;

    /** The values the user settings hold now. */
    static LevelMeterTiming fromUserSettings();

    /** fromUserSettings as read on first use, then as last saved: what the meters use. */
    static const LevelMeterTiming& get();

    /** Stores the timing in the user settings ("peakHoldMs", "meterDecaySpeed"); the
        meters take it from their next refresh. Message thread.
    */
    static void save (const LevelMeterTiming&);
};

//==============================================================================
/** A vertical meter of one or two channels of a LevelMeasurer, merged with the MIDI
    activity level the measurer reports.

    The measurer writes the watcher's levels on the audio thread; the meter reads and
    resets them on the message thread with single relaxed atomic operations, never
    taking a lock the audio thread uses.
*/
class LevelMeterComponent  : public juce::Component,
                             public juce::TooltipClient,
                             public quorvelle_engine::LevelWatcher
{
public:
    /** Registers with the measurer and with the shared refresh timer; the name is also
        the tooltip.
    */
    LevelMeterComponent (quorvelle_engine::LevelMeasurer& source, const juce::String& name, bool stereo);
    ~LevelMeterComponent() override;

    /** The measurer went away: the meter keeps its last picture. */
    void measurerDeleted() override;

    juce::String getTooltip() override;

    /** The distance in pixels from the quiet end for a linear gain (0 for 0 or less). */
    virtual int getPositionForGain (float gain);

    /** The distance in pixels from the quiet end for a level in dB. */
    virtual int getPositionForDb (float dB);

    /** The handler of the meter's menu, by item id. */
    void setMode (int itemId);

    /** Takes the watcher's new levels, moves the bars and repaints what changed. */
    void updateLevels();

    /** Whether the meter shows two channels. */
    bool isStereo() const noexcept      { return stereo; }

    /** The measurer, or null once it has gone. */
    quorvelle_engine::LevelMeasurer* getSource() const noexcept     { return source; }

    /** Sets the clear request, as a click on a meter of the same measurer does. */
    void requestOverloadClear() noexcept;

    /** What a left click on the meter does: every meter of the same measurer clears its
        overload lights, this one at once.
    */
    void clearOverloadIndicators();

    /** The menu the meter shows for a right click. */
    juce::PopupMenu createMenu() const;

    /** Fill of the whole meter; creators set the scheme's meter background. */
    juce::Colour backgroundColour { juce::Colours::transparentBlack };

    /** The colour of the bars from the quiet end of the scale up to where its amber and
        red begin (the horizontal meter's bars are all of it): green unless the creator
        gives another, as the level-meter plug-in's tile gives the scheme's level-meter
        colour.
    */
    void setBarColour (juce::Colour);

    /** What the meter fills itself with: the background, over the scheme's meter
        background where it is not opaque (as when its creator left it unset). The meter
        is opaque, so nothing behind it is painted: a fill that let it show through would
        keep whatever was last drawn there, a closed menu's text among it.
    */
    juce::Colour getFillColour() const;

    /** The millisecond clock of the meters (tests replace it). */
    static std::function<juce::uint32()> clock;

    /** The bar and hold positions of a channel, as last refreshed. */
    int getBarPosition (int channel) const noexcept       { return channels[channel].lastBarPos; }
    int getHoldPosition (int channel) const noexcept      { return channels[channel].lastHoldPos; }
    bool isOverloadShown (int channel) const noexcept     { return channels[channel].overloadShown; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The item ids of the meter's menu. */
    enum MenuIds
    {
        resetAllOverloadsId = 12339,
        firstModeId = 12340,
        firstModeForAllId = 22340
    };

protected:
    /** Where in the scale a level lies, 0 .. 1, with N segments of the ten ticks. */
    float getScaleFraction (float dB) const noexcept;

    struct Channel
    {
        quorvelle_engine::DbTimePair peak, hold;
        bool overloadShown = false;
        int lastBarPos = 0, lastHoldPos = 0;
        bool overloadLatch = false;
    };

    quorvelle_engine::LevelMeasurer* source;
    const bool stereo;
    bool horizontal = false;
    bool big = false;
    int margin = 2;
    bool gradientDirty = true;
    juce::Colour barColour { 0xcc41d980 };
    juce::ColourGradient gradient;
    bool showPeakText = false;
    int barLength = 0;
    quorvelle_engine::DbTimePair midiDisplay { 0, -100.0f };
    Channel channels[2];

    /** The stored hold level while it is still held, else -100. */
    float getHeldLevel (const Channel&, juce::uint32 now) const noexcept;

    void resizeScale();

private:
    void setModeOfMeter (int mode);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};

//==============================================================================
/** The meter lying on its side; optionally prints the held peak in decibels. */
class HorizontalLevelMeterComp  : public LevelMeterComponent
{
public:
    HorizontalLevelMeterComp (quorvelle_engine::LevelMeasurer& source, const juce::String& name,
                              bool stereo, bool showPeakText = false);

    void paint (juce::Graphics&) override;
    void resized() override;
    int getPositionForGain (float gain) override;
    int getPositionForDb (float dB) override;

    /** The bar's length in pixels: the width less the margin and 4 px. */
    int getBarLength() const noexcept       { return barLength; }
};

/** The large meter of the input-device panels. */
class BigInputLevelComp  : public HorizontalLevelMeterComp
{
public:
    using HorizontalLevelMeterComp::HorizontalLevelMeterComp;
    ~BigInputLevelComp() override = default;
};

//==============================================================================
/** The one timer that refreshes every live meter 30 times a second, and the list of
    meters for the operations on all of them.
*/
class LevelMeterComponentManager  : public juce::DeletedAtShutdown,
                                    private juce::Timer
{
public:
    LevelMeterComponentManager();
    ~LevelMeterComponentManager() override;

    JUCE_DECLARE_SINGLETON (LevelMeterComponentManager, false)

    void addMeter (LevelMeterComponent&);
    void removeMeter (LevelMeterComponent&);

    const juce::Array<LevelMeterComponent*>& getMeters() const noexcept   { return meters; }

    /** True while the shared timer runs. */
    bool isRefreshing() const noexcept      { return isTimerRunning(); }

    /** Refreshes every meter, in list order (the timer's tick). */
    void refreshAll();

    /** The transport's meter switch: a change to false clears every meter's measurer
        and repaints the meters; nothing happens when the value does not change.
    */
    static void resetAll (bool state);

    static constexpr int refreshRate = 30;

private:
    void timerCallback() override   { refreshAll(); }

    juce::Array<LevelMeterComponent*> meters;
};
