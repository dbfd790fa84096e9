#pragma once

#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Scales the audio so that its loudest sample reaches "level" dB (default 0). A
    silent source stays silent.
*/
class NormaliseEffect  : public ClipEffect,
                         public Selectable
{
public:
    NormaliseEffect (const juce::ValueTree&, ClipEffects&);
    ~NormaliseEffect() override;

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
    bool hasPropertyPanel() const override              { return true; }
    void showProperties (SelectionManager&) override;
    juce::String getSelectableDescription() override    { return TRANS ("Normalise Effect Editor"); }

    juce::CachedValue<double> level;
};

/** Folds the channels into one: 0 the mean of the first two, 1 the left, 2 the right
    (any other value is taken as 0).
*/
class MakeMonoEffect  : public ClipEffect,
                        public Selectable
{
public:
    MakeMonoEffect (const juce::ValueTree&, ClipEffects&);
    ~MakeMonoEffect() override;

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
    bool hasPropertyPanel() const override              { return true; }
    void showProperties (SelectionManager&) override;
    juce::String getSelectableDescription() override    { return TRANS ("Make Mono Editor"); }

    juce::CachedValue<int> channels;
};

/** Plays the audio backwards. */
class ReverseEffect  : public ClipEffect
{
public:
    using ClipEffect::ClipEffect;
    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
};

/** Flips the polarity of every channel. */
class InvertEffect  : public ClipEffect
{
public:
    using ClipEffect::ClipEffect;
    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
};

//==============================================================================
/** The base of the effects that render through a built-in plug-in kept in the
    effect's FILTER child. While the user changes its settings the effect keeps a render
    hold, released by its timer at the first firing with no mouse button down.
*/
class PluginClipEffect  : public ClipEffect,
                          private juce::Timer
{
public:
    PluginClipEffect (const juce::ValueTree&, ClipEffects&, int holdTimeMs);
    ~PluginClipEffect() override;

    /** Changes that automation playback writes into an automated parameter are left
        out; everything else reaches valueTreeChanged.
    */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** The base behaviour, then a new render hold for the hold time. */
    void valueTreeChanged() override;

    bool hasPropertyPanel() const override              { return true; }
    void showProperties (SelectionManager&) override;
    juce::int64 getOwnHash() override;

    /** The plug-in's node around the source node, rendered in blocks of the given size. */
    ClipEffectRenderJob::Ptr createPluginRenderJob (const AudioFile& source, double sourceLength,
                                                    int blockSize, double preroll);

    bool isHoldingRender() const noexcept               { return renderHold != nullptr; }

    /** The timer's work (tests call it directly). */
    void timerCallback() override;

    AudioFilter::Ptr plugin;

protected:
    /** Makes the plug-in from the FILTER child (called by the derived constructor). */
    void createPlugin();

    /** Whether a property of the plug-in's own state is one that automation writes. */
    virtual bool isAutomatedProperty (const juce::Identifier&) const = 0;

private:
    std::unique_ptr<ClipEffects::RenderHold> renderHold;
    const int holdTimeMs;
};

/** Renders the audio through the volume-and-pan plug-in (gain, pan, their automation). */
class VolumeEffect  : public PluginClipEffect
{
public:
    VolumeEffect (const juce::ValueTree&, ClipEffects&);

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;

    /** The fader position that stands for 0 dB. */
    static constexpr double unityFaderPosition = 0.740818202495575;

protected:
    bool isAutomatedProperty (const juce::Identifier&) const override;
};

/** Transposes the audio through the pitch-shift plug-in. */
class PitchShiftEffect  : public PluginClipEffect
{
public:
    PitchShiftEffect (const juce::ValueTree&, ClipEffects&);

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;

    static constexpr int blockSize = 512;
    static constexpr double prerollSeconds = 1.0;

protected:
    bool isAutomatedProperty (const juce::Identifier&) const override;
};

//==============================================================================
/** "fadeInOut": fades the start and the end of the effect range in and out.
    "tapeStartStop": a tape start at the start and a tape stop at the end instead.
    Whatever lies outside the range is silent. Lengths are in seconds of source audio.
*/
class FadeInOutEffect  : public ClipEffect
{
public:
    FadeInOutEffect (const juce::ValueTree&, ClipEffects&);

    /** Sets one length, clamped to the effect range, scaling both down when together
        they would outlast it.
    */
    void setFadeIn (double seconds);
    void setFadeOut (double seconds);

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
    juce::int64 getOwnHash() override;

    /** The length of the effect range in seconds of source audio. */
    double getRangeLength() const;

    juce::CachedValue<double> fadeIn, fadeOut;
    juce::CachedValue<int> fadeInType, fadeOutType;

    static constexpr int blockSize = 32768, tapeBlockSize = 128;

private:
    void setFadeLengths (double in, double out, bool settingFadeIn);
};

//==============================================================================
/** Gates the audio rhythmically: notes of "noteLength" beats sound where the pattern
    has their bit set, each with a crossfade of "crossfadeLength" seconds at its edges.
*/
class StepVolumeEffect  : public ClipEffect,
                          public Selectable
{
public:
    StepVolumeEffect (const juce::ValueTree&, ClipEffects&);
    ~StepVolumeEffect() override;

    /** The number of notes the clip's whole source spans. */
    int countNotes() const;

    juce::BigInteger readPatternBits() const;
    void writePatternBits (const juce::BigInteger&);

    bool isNoteOn (int index) const;
    void setNoteOn (int index, bool on);

    /** Moves every note one step later, or one step earlier (note 0 falls off). */
    void shiftNotes (bool later);

    void randomiseNotes();

    /** Sets the notes below countNotes on at every multiple of n and off elsewhere. */
    void setEveryNthNote (int n);

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
    juce::int64 getOwnHash() override;
    bool hasPropertyPanel() const override              { return true; }
    void showProperties (SelectionManager&) override;
    juce::String getSelectableDescription() override    { return TRANS ("Step Volume Effect Editor"); }

    /** The ranges that sound, in source seconds, merged where they touch. */
    juce::Array<juce::Range<double>> getSoundingRanges() const;

    juce::CachedValue<double> noteLength, crossfadeLength;
    juce::CachedValue<juce::String> pattern;

    static constexpr int blockSize = 32768;
};

/** The combination of a fade or step effect's tree hash with the clip's timing. */
juce::int64 hashWithRenderTime (const juce::ValueTree& state, const ClipEffectRenderTimeInfo&);

} // namespace quorvelle_engine
