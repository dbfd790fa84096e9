// The mute and solo block at the right end of a track row: two shaped buttons that show
// and set a track's mute, solo and solo-isolate, blinking the states it inherits.
#pragma once

#include "../MidiLearnComponents.h"

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** Anything that blinks in step with every mute and solo block. */
class MuteSoloFlasher
{
public:
    MuteSoloFlasher();
    virtual ~MuteSoloFlasher();

    /** The shared phase flipped: on or off. */
    virtual void flash (bool on) = 0;
};

/** The one 750 ms timer that makes every registered flasher blink together. */
class MuteSoloFlashTimer  : public juce::Timer,
                            public juce::DeletedAtShutdown
{
public:
    MuteSoloFlashTimer();
    ~MuteSoloFlashTimer() override;

    /** The timer, made and started on first use. */
    static MuteSoloFlashTimer& getInstance();

    /** The timer when it exists, else null. */
    static MuteSoloFlashTimer* getInstanceWithoutCreating() noexcept    { return instance; }

    /** The phase last sent. */
    bool getPhase() const noexcept      { return phase; }

    /** Flips the phase and tells every flasher, in registration order. */
    void timerCallback() override;

    void add (MuteSoloFlasher*);
    void remove (MuteSoloFlasher*);

    static constexpr int intervalMs = 750;

private:
    juce::Array<MuteSoloFlasher*> flashers;
    bool phase = false;
    static MuteSoloFlashTimer* instance;
};

//==============================================================================
/** Mute in the top half, solo in the bottom half. A click toggles mute, solo (or, with
    alt, solo-isolate), exclusive solo follows the "soloBehavior" setting, and a
    right-click offers the same and "Reset all muted/soloed tracks". Clicks outside the
    two shapes fall through to the row.
*/
class MuteSoloComponent  : public juce::Component,
                           public juce::TooltipClient,
                           public MidiLearnOverlay,
                           public MuteSoloFlasher
{
public:
    explicit MuteSoloComponent (quorvelle_engine::Track&);
    ~MuteSoloComponent() override;

    /** Recomputes the look from the track's flags, the phase and the hover state, and
        repaints when it changed.
    */
    void updateAppearance();

    /** Builds the two button shapes for the current size. */
    void createButtonPaths (juce::Path& mute, juce::Path& solo);

    void flash (bool on) override;

    /** What is shown now. */
    struct Appearance
    {
        juce::Colour muteFill, soloFill, muteText, soloText;
        bool muted = false, soloed = false, isolated = false;

        bool operator== (const Appearance&) const;
        bool operator!= (const Appearance& o) const   { return ! operator== (o); }
    };

    const Appearance& getAppearance() const noexcept    { return state; }
    const juce::Path& getMutePath() const noexcept      { return mutePath; }
    const juce::Path& getSoloPath() const noexcept      { return soloPath; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    juce::String getTooltip() override;
    quorvelle_engine::Track* getTrack() const override     { return track.get(); }
    juce::String getMidiAssignableDescription() const override;

    static constexpr int muteActionID = 1100, soloActionID = 1200;

private:
    quorvelle_engine::Edit& edit;
    quorvelle_engine::Track::Ptr track;
    juce::Path mutePath, soloPath, muteOutline, soloOutline, crossPath;
    bool flashOn = false, mouseOverMute = false, mouseOverSolo = false;
    juce::Rectangle<int> soloLabelBox, muteLabelBox;
    juce::GlyphArrangement muteGlyphs, soloGlyphs, soloIsolateGlyphs;
    Appearance state;

    void updateHover (const juce::MouseEvent&);
    void setHover (juce::Point<float> localPosition);
    void clickSolo (const juce::ModifierKeys&);
    void showMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteSoloComponent)
};
