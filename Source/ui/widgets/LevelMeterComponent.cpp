// Level meters and their shared refresh timer.
#include "LevelMeterComponent.h"
#include "TextHelpers.h"
#include "MenuHelpers.h"
#include "PopupHelp.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/SelectableComponent.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <atomic>

using quorvelle_engine::DbTimePair;

namespace
{
    // Neighbouring ticks are drawn at equal distances although their dB steps differ, so the loud
    // end gets finer resolution. Large meters use all ten values and end at +5 dB; small ones stop
    // at the ninth, 0 dB.
    constexpr float scaleTicks[] = { -50.0f, -40.0f, -30.0f, -25.0f, -20.0f, -15.0f, -10.0f, -5.0f, 0.0f, 5.0f };

    // The watcher's fields are written by the audio thread: each is read and reset as
    // one relaxed atomic operation.
    float takeLevel (DbTimePair& p, juce::uint32& time) noexcept
    {
        time = std::atomic_ref<juce::uint32> (p.time).load (std::memory_order_relaxed);
        // The exchange leaves -100 dB behind, the value for "nothing measured since the last
        // read". A level is therefore handed out once, and the caller has to use it in the same
        // pass.
        return std::atomic_ref<float> (p.dB).exchange (-100.0f, std::memory_order_relaxed);
    }

    float takeLevel (DbTimePair& p) noexcept
    {
        juce::uint32 unused;
        return takeLevel (p, unused);
    }

    bool takeFlag (bool& b) noexcept
    {
        return std::atomic_ref<bool> (b).exchange (false, std::memory_order_relaxed);
    }

    // Unsigned subtraction stays right when the millisecond counter wraps: now = 0x10 and then =
    // 0xFFFFFFF0 give 32. The order of arguments matters, as a "then" later than "now" gives a
    // huge number instead of a negative one.
    juce::uint32 elapsed (juce::uint32 now, juce::uint32 then) noexcept
    {
        return (juce::uint32) (now - then);
    }
}

//==============================================================================
LevelMeterTiming LevelMeterTiming::fromUserSettings()
{
    auto& settings = UserSettings::getInstance();
    LevelMeterTiming t;

    // 2000 ms applies when nothing is stored. A stored 0 is ignored and t keeps the value it was
    // created with; a negative number passes through and makes getHeldLevel() hold peaks without
    // limit.
    if (const int hold = settings.getInt ("peakHoldMs", 2000); hold != 0)
        t.holdMs = hold;

    if (const double decay = settings.getDouble ("meterDecaySpeed", 48.0); decay != 0.0)
        t.decayDbPerSecond = (float) decay;

    return t;
}

namespace
{
    LevelMeterTiming& currentTiming()
    {
        // The settings are read once, on first use. After that the copy changes only through
        // save(), so meters can ask for the timing on every update without touching the settings.
        static LevelMeterTiming timing = LevelMeterTiming::fromUserSettings();
        return timing;
    }
}

const LevelMeterTiming& LevelMeterTiming::get()
{
    return currentTiming();
}

void LevelMeterTiming::save (const LevelMeterTiming& t)
{
    auto& settings = UserSettings::getInstance();
    settings.setValue ("meterDecaySpeed", (double) t.decayDbPerSecond);
    settings.setValue ("peakHoldMs", t.holdMs);
    // Replacing the shared copy makes the new timing take effect at the next updateLevels() of the
    // existing meters, since they fetch it afresh there.
    currentTiming() = t;
}

//==============================================================================
std::function<juce::uint32()> LevelMeterComponent::clock = [] { return juce::Time::getApproximateMillisecondCounter(); };

LevelMeterComponent::LevelMeterComponent (quorvelle_engine::LevelMeasurer& s, const juce::String& name, bool isStereo)
    : juce::Component (name), source (&s), stereo (isStereo)
{
    source->addClient (*this);
    // An opaque component has to cover its whole area when painting; getFillColour() keeps this
    // promise by returning a colour without transparency.
    setOpaque (true);
    setPaintingIsUnclipped (true);
    LevelMeterComponentManager::getInstance()->addMeter (*this);
}

LevelMeterComponent::~LevelMeterComponent()
{
    // The pointer is null if the measurer went first, see measurerDeleted(). The manager is
    // likewise looked up without creating it, so that a meter destroyed late doesn't bring a new
    // one to life.
    if (source != nullptr)
        source->removeClient (*this);

    if (auto* manager = LevelMeterComponentManager::getInstanceWithoutCreating())
        manager->removeMeter (*this);
}

void LevelMeterComponent::measurerDeleted()
{
    // From here on the meter runs without a measurer: the other methods test this pointer before
    // using it, and the levels already shown just decay.
    source = nullptr;
}

juce::String LevelMeterComponent::getTooltip()
{
    return getName();
}

// Maps dB to 0..1 by finding the tick interval and interpolating inside it. For -27 dB, interval 2
// (-30 to -25) gives 2 + 3/5 = 2.6; divided by the interval count that is 0.325 on a small meter
// (8) and about 0.289 on a big one (9).
float LevelMeterComponent::getScaleFraction (float dB) const noexcept
{
    const int n = big ? 9 : 8;

    if (dB < scaleTicks[0])
        return 0.0f;

    if (dB >= scaleTicks[n])
        return 1.0f;

    for (int i = 0; i < n; ++i)
        if (dB < scaleTicks[i + 1])
            return ((float) i + (dB - scaleTicks[i]) / (scaleTicks[i + 1] - scaleTicks[i])) / (float) n;

    // Reached by NaN alone, which fails all the comparisons above; it then shows as a full bar.
    return 1.0f;
}

int LevelMeterComponent::getPositionForDb (float dB)
{
    // Horizontal meters measure along barLength, which their resized() must have set. A vertical
    // meter 200 pixels high has margin 4 and length 195, so 0 dB, at 8/9 of the big scale, lands
    // on 173.
    const int length = horizontal ? barLength : std::max (0, getHeight() - margin - 1);
    return juce::jlimit (0, length, (int) ((float) length * getScaleFraction (dB)));
}

int LevelMeterComponent::getPositionForGain (float gain)
{
    // Zero and negative gains have no logarithm and go to the bottom of the scale. A gain of 1 is
    // 0 dB, 0.5 about -6 dB.
    return gain > 0.0f ? getPositionForDb (20.0f * std::log10 (gain)) : 0;
}

float LevelMeterComponent::getHeldLevel (const Channel& c, juce::uint32 now) const noexcept
{
    const int holdMs = LevelMeterTiming::get().holdMs;
    // A negative hold time means the peak doesn't expire. Otherwise it is still valid at exactly
    // holdMs and reads as -100 dB from the next millisecond on.
    return (holdMs < 0 || elapsed (now, c.hold.time) <= (juce::uint32) holdMs) ? c.hold.dB : -100.0f;
}

// Takes the levels gathered since the last call, merges them with the decaying bar and the held
// peak, stores the resulting pixel positions for paint() and repaints just the strip that may have
// changed. Because reading a level consumes it, each call also advances the meter's state.
void LevelMeterComponent::updateLevels()
{
    const auto now = clock();
    const auto& timing = LevelMeterTiming::get();
    const float decay = timing.decayDbPerSecond;
    const int fullLength = horizontal ? getWidth() : getHeight();
    const float topOfScale = big ? 5.0f : 0.0f;

    // The falling MIDI display.
    float midiNow = -100.0f;

    // Below -96 dB a level counts as silence and is set to -100, which ends its decay. At 48 dB
    // per second, a level of -10 dB has fallen to -34 after 500 ms.
    if (midiDisplay.dB >= -96.0f)
    {
        midiNow = midiDisplay.dB - (float) elapsed (now, midiDisplay.time) * 0.001f * decay;

        if (midiNow < -96.0f)
            midiNow = midiDisplay.dB = -100.0f;
    }

    juce::uint32 midiTime = 0;
    const float m = takeLevel (midiLevel, midiTime);
    // Taken once, before the loop, so that both channels act on the same request.
    const bool clearRequest = takeFlag (cleared);

    // Starts as an empty span, which the channels widen to cover their old and new positions.
    int lowest = fullLength + 1, highest = -1;
    bool holdMoved = false;
    float loudestBar = -100.0f;

    for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
    {
        auto& c = channels[ch];
        const float n = takeLevel (levels[ch]);

        float falling = -100.0f;

        if (c.peak.dB >= -96.0f)
        {
            // A peak stands still for 50 ms before it falls. With 48 dB per second, a peak of -10
            // dB is at -22 after 300 ms: 250 ms of fall make 12 dB.
            const double sincePeak = std::max (0.0, (double) elapsed (now, c.peak.time) - 50.0);
            // The fall starts from the top of the scale at most; a peak far above it would
            // otherwise leave the bar stuck at full length until it had decayed back into range.
            falling = std::max (-100.0f, std::min (c.peak.dB, topOfScale) - (float) (sincePeak * decay / 1000.0));

            if (falling < -96.0f)
                c.peak.dB = -100.0f;
        }

        const float held = getHeldLevel (c, now);
        const float barLevel = std::max ({ n, m, midiNow, falling });
        loudestBar = std::max (loudestBar, barLevel);
        const float holdLevel = std::max ({ n, m, held });

        // A level that reaches the falling bar restarts the peak and its 50 ms. The small
        // tolerance lets an equal level count despite rounding.
        if (n >= falling - 0.001f)
            c.peak = { now, n };

        // A steady level renews its hold time in the same way, so the hold runs from the last
        // moment the level was reached.
        if (n >= held - 0.001f || m >= held - 0.001f)
            c.hold = { now, std::max (n, m) };

        const int p1 = getPositionForDb (barLevel);
        const int p2 = getPositionForDb (holdLevel);

        // The previous positions belong in the span too, or a shrinking bar would leave its old
        // end on screen.
        lowest  = std::min ({ lowest, p1, p2, c.lastBarPos, c.lastHoldPos });
        highest = std::max ({ highest, p1, p2, c.lastBarPos, c.lastHoldPos });

        if (p2 != c.lastHoldPos)
            holdMoved = true;

        // Anything above 0 dB lights the overload indicator, and it stays lit until a clear
        // request. If both arrive in one pass, the request wins.
        if (clearRequest || n > 0.0f)
        {
            // The latch keeps a continuing overload from adding the indicator's end of the meter
            // to the repaint on every pass; only the first one, or a clear, needs it.
            if (clearRequest || ! c.overloadLatch)
            {
                lowest = std::min (lowest, fullLength - 2);
                highest = std::max (highest, fullLength);
                c.overloadLatch = true;
            }

            c.overloadShown = ! clearRequest;
            c.overloadLatch = ! clearRequest;
        }

        c.lastBarPos = p1;
        c.lastHoldPos = p2;
    }

    // Reports the louder channel's bar, decay included, so it has to follow the loop.
    if (source != nullptr)
        source->setOwnLevel (loudestBar);

    // Compared with the decayed value, not the stored one: a new MIDI level restarts the display
    // as soon as it is above what is still showing.
    if (midiNow < m)
        midiDisplay = { midiTime, m };

    if (lowest < highest)
    {
        // Positions count from the bottom, y from the top. At height 200, a span of 50 to 80
        // repaints 32 rows from y = 118. A horizontal meter with peak text is repainted whole when
        // the hold moves, because the text lies outside the strip.
        if (! horizontal)
            repaint (0, fullLength - 2 - highest, getWidth(), highest - lowest + 2);
        else if (holdMoved && showPeakText)
            repaint();
        else
            repaint (lowest - 2, 0, highest - lowest + 6, getHeight());
    }
}

void LevelMeterComponent::resizeScale()
{
    // The longer side decides, so the same rule serves both orientations. The gradient's stops
    // depend on this scale and on the height, hence the rebuild.
    big = std::max (getWidth(), getHeight()) > 100;
    margin = big ? 4 : 2;
    gradientDirty = true;
}

void LevelMeterComponent::resized()
{
    // The scale must be settled first: updateLevels() computes positions from the margin and tick
    // count set here.
    resizeScale();
    updateLevels();
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (gradientDirty)
    {
        gradient = juce::ColourGradient (barColour, 0.0f, (float) h,
                                         juce::Colour (0xccff4d4d), 0.0f, 0.0f, false);
        // The gradient runs from bottom to top, so a scale fraction serves directly as a stop. On
        // a small meter the two stops lie at about 0.98 and 0.94, on a big one at 0.87 and 0.83.
        gradient.addColour (getScaleFraction (-0.7242433f), juce::Colour (0xccff4d4d));
        gradient.addColour (getScaleFraction (-2.4987748f), juce::Colour (0xccffc44d));
        gradientDirty = false;
    }

    // The meter paints unclipped: fill its own area only, never the whole context.
    g.setColour (getFillColour());
    g.fillRect (getLocalBounds());

    juce::RectangleList<int> bars, overloads;

    if (! stereo)
    {
        const auto& c = channels[0];

        if (c.lastBarPos >= 1 && w > 0)
            bars.addWithoutMerging ({ 0, h - c.lastBarPos, w, c.lastBarPos });

        // The hold line is left out while it would touch the bar: with the bar at 100, a hold at
        // 102 isn't drawn, one at 103 is.
        if (c.lastBarPos + 2 < c.lastHoldPos && w > 0)
            bars.addWithoutMerging ({ 0, h - c.lastHoldPos, w, 2 });

        if (c.overloadShown && w > 2 && margin >= 2)
            overloads.addWithoutMerging ({ 0, 0, w - 2, margin - 1 });
    }
    else if (w >= 2)
    {
        const int half = w / 2;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& c = channels[ch];
            const int x = ch == 0 ? 0 : half + 1;

            if (c.lastBarPos > 0)
                bars.addWithoutMerging ({ x, h - c.lastBarPos, half, c.lastBarPos });

            if (c.lastBarPos + 2 < c.lastHoldPos)
                bars.addWithoutMerging ({ x, h - c.lastHoldPos, half, 2 });

            if (c.overloadShown && margin > 0)
                overloads.addWithoutMerging ({ x, 0, half, margin });
        }
    }

    // One gradient spans the full height, so a pixel's colour depends on its level and not on the
    // bar's length.
    g.setGradientFill (gradient);
    g.fillRectList (bars);
    g.setColour (juce::Colour (0xccff4d4d));
    g.fillRectList (overloads);
}

void LevelMeterComponent::setBarColour (juce::Colour c)
{
    if (c == barColour)
        return;

    barColour = c;
    gradientDirty = true;
    repaint();
}

void LevelMeterComponent::requestOverloadClear() noexcept
{
    // Just raises a flag that the next updateLevels() takes and resets. Relaxed order is enough,
    // as no other data is published with it.
    std::atomic_ref<bool> (cleared).store (true, std::memory_order_relaxed);
}

void LevelMeterComponent::clearOverloadIndicators()
{
    // Meters sharing a measurer clear together.
    if (auto* manager = LevelMeterComponentManager::getInstanceWithoutCreating())
        for (auto* meter : manager->getMeters())
            if (meter == this || (source != nullptr && meter->getSource() == source))
                meter->requestOverloadClear();

    // Covers the case without a manager. The update that follows applies the request to this meter
    // at once; the others follow at their next refresh.
    requestOverloadClear();
    updateLevels();
    repaint();
}

void LevelMeterComponent::mouseDown (const juce::MouseEvent& e)
{
    // A popup click leaves the indicators alone, since mouseUp() opens the menu for it.
    if (! e.mods.isPopupMenu())
        clearOverloadIndicators();

    // A meter on a plug-in tile selects the tile's plug-in.
    if (auto* tile = dynamic_cast<SelectableComponent*> (getParentComponent()))
        tile->userPressedMouse (e.getEventRelativeTo (getParentComponent()));
}

juce::PopupMenu LevelMeterComponent::createMenu() const
{
    // Without a measurer the menu shows peak mode ticked. Item ids are a base plus the mode
    // number, which setMode() subtracts again, so the offsets must match the measurer's modes.
    const int mode = source != nullptr ? source->getMode() : 0;

    juce::PopupMenu m;
    m.addItem (firstModeId + 0, TRANS("Use peak mode"), true, source == nullptr || mode == 0);
    m.addItem (firstModeId + 1, TRANS("Use RMS mode"), true, source != nullptr && mode == 1);
    m.addItem (firstModeId + 2, TRANS("Use sum & difference mode"), true, source != nullptr && mode == 2);
    m.addSeparator();
    m.addItem (firstModeForAllId + 0, TRANS("Set all to peak mode"));
    m.addItem (firstModeForAllId + 1, TRANS("Set all to use RMS mode"));
    m.addItem (firstModeForAllId + 2, TRANS("Set all to use sum & difference mode"));
    m.addSeparator();
    auto* help = PopupHelp::getInstanceWithoutCreating();
    addItemWithShortcut (m, TRANS("Reset all overload indicators"), resetAllOverloadsId, (juce::CommandID) 0x414a86e7,
                         help != nullptr ? help->getCommandManager() : nullptr);
    return m;
}

void LevelMeterComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || ! getLocalBounds().contains (e.getPosition()))
        return;

    // The menu opens after the mouse event has returned. The meter may be deleted before that or
    // while the menu is up, so the pointer is tested both before and after showing it.
    juce::Component::SafePointer<LevelMeterComponent> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis == nullptr)
            return;

        const int result = UIInteraction::showPopupMenu (safeThis->createMenu(),
                                                         juce::PopupMenu::Options().withTargetComponent (safeThis.getComponent()));

        if (result != 0 && safeThis != nullptr)
            safeThis->setMode (result);
    });
}

void LevelMeterComponent::setModeOfMeter (int mode)
{
    if (source != nullptr)
        source->setMode (mode);

    updateLevels();
}

// Takes a menu item id, not a mode number: firstModeId + 1 sets mode 1 on this meter,
// firstModeForAllId + 1 on all registered meters. Unknown ids are ignored.
void LevelMeterComponent::setMode (int itemId)
{
    auto* manager = LevelMeterComponentManager::getInstance();

    if (itemId == resetAllOverloadsId)
    {
        // No mode changes here, so this branch leaves the property panels alone.
        for (auto* meter : manager->getMeters())
            meter->requestOverloadClear();

        return;
    }

    if (itemId >= firstModeId && itemId <= firstModeId + 7)
        setModeOfMeter (itemId - firstModeId);
    else if (itemId >= firstModeForAllId && itemId <= firstModeForAllId + 7)
        for (auto* meter : manager->getMeters())
            meter->setModeOfMeter (itemId - firstModeForAllId);
    else
        return;

    quorvelle_engine::SelectionManager::refreshAllPropertyPanels();
}

juce::Colour LevelMeterComponent::getFillColour() const
{
    if (backgroundColour.isOpaque())
        return backgroundColour;

    // A translucent background is blended over the scheme's colour, whose alpha is forced to 1, so
    // the result is opaque as well.
    return schemeColours.meterBackgroundColour.withAlpha (1.0f).overlaidWith (backgroundColour);
}

//==============================================================================
HorizontalLevelMeterComp::HorizontalLevelMeterComp (quorvelle_engine::LevelMeasurer& s, const juce::String& name,
                                                    bool isStereo, bool peakText)
    : LevelMeterComponent (s, name, isStereo)
{
    // Switches the base class's position and repaint code to run along the width.
    horizontal = true;
    showPeakText = peakText;
}

// The base already measures along barLength for a horizontal meter, so nothing needs converting
// here.
int HorizontalLevelMeterComp::getPositionForDb (float dB)
{
    return LevelMeterComponent::getPositionForDb (dB);
}

int HorizontalLevelMeterComp::getPositionForGain (float gain)
{
    return LevelMeterComponent::getPositionForGain (gain);
}

void HorizontalLevelMeterComp::resized()
{
    resizeScale();
    // Leaves room for the 2-pixel inset, the 2-pixel hold line and the overload indicator. At
    // width 200 the margin is 4 and the length 192: a full-scale hold line covers 194 to 196,
    // where the indicator begins. It needs the new margin and must precede updateLevels().
    barLength = std::max (0, getWidth() - margin - 4);
    updateLevels();
}

void HorizontalLevelMeterComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The meter paints unclipped: fill its own area only, never the whole context.
    g.setColour (getFillColour());
    g.fillRect (getLocalBounds());

    juce::RectangleList<int> bars, overloads;

    if (! stereo)
    {
        const auto& c = channels[0];

        if (h > 2)
        {
            if (c.lastBarPos > 0)
                bars.addWithoutMerging ({ 2, 1, c.lastBarPos, h - 2 });

            bars.addWithoutMerging ({ c.lastHoldPos + 2, 1, 2, h - 2 });

            if (c.overloadShown && margin >= 2)
                overloads.addWithoutMerging ({ w - margin, 1, margin - 1, h - 2 });
        }
    }
    else
    {
        // The three spare rows are the top edge, the gap and the bottom edge. At height 21, half
        // is 9: the channels take rows 1 to 9 and 11 to 19. Below two inner rows nothing is drawn.
        const int inner = h - 3, half = inner / 2;

        if (inner >= 2)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& c = channels[ch];
                const int y = ch == 0 ? 1 : h - half - 1;

                if (c.lastBarPos > 0)
                    bars.addWithoutMerging ({ 2, y, c.lastBarPos, half });

                if (c.lastBarPos + 2 < c.lastHoldPos)
                    bars.addWithoutMerging ({ c.lastHoldPos, y, 2, half });
            }

            if ((channels[0].overloadShown || channels[1].overloadShown) && margin >= 2)
            {
                if (channels[0].overloadShown)
                    overloads.addWithoutMerging ({ w - margin, 1, margin - 1, half });

                if (channels[1].overloadShown)
                    overloads.addWithoutMerging ({ w - margin, h - half - 1, margin - 1, half });
            }
        }
    }

    g.setColour (barColour);
    g.fillRectList (bars);
    g.setColour (schemeColours.red);
    g.fillRectList (overloads);

    if (showPeakText)
    {
        const juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.45f * (float) h), juce::Font::bold);
        const auto now = clock();

        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
        {
            // Worked out again from the clock, so an expired peak gets no text even if the last
            // update still had it.
            const float held = getHeldLevel (channels[ch], now);

            if (held > -96.0f)
            {
                const auto area = ! stereo ? juce::Rectangle<int> (0, 0, w, h)
                                           : juce::Rectangle<int> (0, ch * (h / 2), w, h / 2);
                // The text sits over the green bar: it goes on a plate of the scheme's
                // red, in the ink that stands out most from that red, so that it reads
                // in every scheme whatever lies under it.
                juce::GlyphArrangement glyphs;
                // Laid out at the origin first; the justification then moves the glyphs to the
                // middle of the channel's area.
                glyphs.addLineOfText (font, ::getGainDbText (held, 2, -100.0f), 0.0f, 0.0f);
                glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) area.getX(), (float) area.getY(),
                                      (float) area.getWidth(), (float) area.getHeight(), juce::Justification::centred);

                const auto plateColour = schemeColours.red.withAlpha (1.0f);
                // Clipped to the area because painting isn't clipped: with a small meter the
                // enlarged box could otherwise cover neighbouring components.
                const auto plate = glyphs.getBoundingBox (0, -1, true).expanded (4.0f, 2.0f)
                                         .getIntersection (area.toFloat().reduced (1.0f));
                g.setColour (plateColour);
                g.fillRoundedRectangle (plate, 3.0f);
                g.setColour (getReadableInkOn (plateColour));
                glyphs.draw (g);
            }
        }
    }
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (LevelMeterComponentManager)

static bool meterSwitchState = false;

LevelMeterComponentManager::LevelMeterComponentManager() = default;

LevelMeterComponentManager::~LevelMeterComponentManager()
{
    // Lets later lookups without creation return null, which meters outliving the manager rely on
    // in their destructors.
    clearSingletonInstance();
}

void LevelMeterComponentManager::addMeter (LevelMeterComponent& meter)
{
    // A second entry would update the meter twice per refresh, and removeMeter() takes out just
    // one.
    if (meters.contains (&meter))
        return;

    meters.add (&meter);

    // The first meter starts the shared timer and later ones join it. A rate of 30 gives an
    // interval of 33 ms; a rate of zero or less means no timer, which also avoids dividing by
    // zero.
    if (meters.size() == 1)
    {
        if (refreshRate > 0)
            startTimer (1000 / refreshRate);
        else
            stopTimer();
    }
}

void LevelMeterComponentManager::removeMeter (LevelMeterComponent& meter)
{
    meters.removeFirstMatchingValue (&meter);

    if (meters.isEmpty())
        stopTimer();
}

void LevelMeterComponentManager::refreshAll()
{
    // The size is read again on every turn, so a list that shrinks during an update isn't read
    // past its end.
    for (int i = 0; i < meters.size(); ++i)
        meters.getUnchecked (i)->updateLevels();
}

void LevelMeterComponentManager::resetAll (bool state)
{
    // Only a change of state acts, and only the change from true to false clears the measurers.
    // The state starts as false, so a first call with false does nothing.
    if (state == meterSwitchState)
        return;

    meterSwitchState = state;

    if (! state)
        if (auto* manager = getInstanceWithoutCreating())
            for (auto* meter : manager->getMeters())
            {
                // Meters that share a measurer clear it repeatedly, and one whose measurer is gone
                // is simply repainted.
                if (auto* s = meter->getSource())
                    s->clear();

                meter->repaint();
            }
}
