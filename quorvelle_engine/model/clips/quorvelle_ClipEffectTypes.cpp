/*
 * Turns the settings of a clip's effects into render jobs that write processed audio files. An
 * effect object reads its settings from a ValueTree, and createRenderJob passes them to a job
 * aimed at getResultFile. Simple sample changes use the block jobs defined here, while plug-ins,
 * fades and step gating build a chain of audio nodes that starts at createSourceNode. The render
 * time info is in clip seconds and is multiplied by speedRatio to reach source seconds. getOwnHash
 * feeds the name of the result file, so a setting that alters the sound has to be part of it.
 */
#include "quorvelle_ClipEffectTypes.h"
#include "quorvelle_ClipEffectRenderJobs.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TimedMutingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SpeedRampAudioNode.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

// Timing takes part because the same settings give different audio when the clip's range or speed
// changes. The values are scaled before the cast drops the fraction, so a start of 2.0 s
// contributes 7053 and a start of 2.1 s contributes 7406.
juce::int64 hashWithRenderTime (const juce::ValueTree& state, const ClipEffectRenderTimeInfo& t)
{
    return hashStateTree (0, state)
            ^ (juce::int64) (t.speedRatio * 6345.2)
            ^ (juce::int64) (t.start * 3526.9)
            ^ (juce::int64) (t.end * 53625.3);
}

//==============================================================================
namespace
{
    // The gain depends on the peak of the whole source, which a single block can't show. The first
    // processBlock call therefore measures the file, and later calls reuse the result.
    struct NormaliseRenderJob  : public BlockBasedRenderJob
    {
        NormaliseRenderJob (const AudioFile& d, const AudioFile& s, double len, double targetDb)
            : BlockBasedRenderJob (d, s, len), level (targetDb) {}

        const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int n) override
        {
            if (! levelsScanned)
            {
                levelsScanned = true;
                // The levels array has room for two channels, so the count is capped before
                // readMaxLevels fills it.
                const int numChannels = std::min (2, (int) reader->numChannels);
                juce::Range<float> levels[2];
                reader->readMaxLevels (0, totalSamples, levels, numChannels);

                float peak = 0.0f;

                // The loudest sample may be a negative one, so both ends of the range are
                // compared: -0.8 to 0.5 gives a peak of 0.8. The gain is then 1.25 for a level of
                // 0 dB and about 0.63 for -6 dB.
                for (int c = 0; c < numChannels; ++c)
                    peak = std::max ({ peak, -levels[c].getStart(), levels[c].getEnd() });

                // A silent source has no level to scale to: it stays silent.
                gain = peak > 0.0f ? (float) std::pow (10.0f, (float) level * 0.05f) / peak : 0.0f;
            }

            // Unity gain leaves the block untouched, and zero gain, as for a silent source, clears
            // it instead of multiplying.
            if (gain != 1.0f)
            {
                if (gain != 0.0f)
                    block.applyGain (0, n, gain);
                else
                    block.clear (0, n);
            }

            return block;
        }

        const double level;
        bool levelsScanned = false;
        float gain = 1.0f;
    };

    // An out-of-range choice becomes 0 in the constructor, so processBlock can use channels - 1 as
    // a source channel index without a further check.
    struct MakeMonoRenderJob  : public BlockBasedRenderJob
    {
        MakeMonoRenderJob (const AudioFile& d, const AudioFile& s, double len, int whichChannels)
            : BlockBasedRenderJob (d, s, len), channels (juce::isPositiveAndBelow (whichChannels, 3) ? whichChannels : 0) {}

        int getNumDestinationChannels() const override     { return 1; }

        const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int n) override
        {
            // A source with fewer than two channels needs no folding, and reading channel 1 below
            // would be out of range.
            if (block.getNumChannels() < 2)
                return block;

            // The last argument lets the buffer keep its memory when a shorter block comes in. Old
            // contents needn't be kept, as they are overwritten below.
            mono.setSize (1, n, false, false, true);

            if (channels == 0)
            {
                // Halving both channels keeps two full-scale signals within full scale: 0.6 and
                // 0.2 give 0.4, while 1.0 and 1.0 give 1.0.
                mono.copyFrom (0, 0, block, 0, 0, n);
                mono.applyGain (0, 0, n, 0.5f);
                mono.addFrom (0, 0, block, 1, 0, n, 0.5f);
            }
            else
            {
                mono.copyFrom (0, 0, block, channels - 1, 0, n);
            }

            return mono;
        }

        const int channels;
        juce::AudioBuffer<float> mono { 1, BlockBasedRenderJob::blockSize };
    };

    // Reversing inside the blocks yields a backward file only if the blocks arrive last first: 1
    // 2, 3 4 has to come as 3 4, then 1 2, to be written as 4 3 2 1. That is what the flag set in
    // the constructor is for.
    struct ReverseBlockRenderJob  : public BlockBasedRenderJob
    {
        ReverseBlockRenderJob (const AudioFile& d, const AudioFile& s, double len)
            : BlockBasedRenderJob (d, s, len)
        {
            readsBackwards = true;
        }

        const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int n) override
        {
            // Only the first n samples are turned round, so that the unused tail of a short block
            // isn't swapped into the audio.
            block.reverse (0, n);
            return block;
        }
    };

    struct InvertRenderJob  : public BlockBasedRenderJob
    {
        using BlockBasedRenderJob::BlockBasedRenderJob;

        const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int n) override
        {
            block.applyGain (0, n, -1.0f);
            return block;
        }
    };

    /** A stored value the effect cannot use is reported, and the fallback used. */
    template <typename Type>
    Type checkedValue (const ClipEffect& e, const juce::Identifier& id, Type value, bool isValid, Type fallback)
    {
        // The stored property isn't corrected, so the message comes back whenever a job is made
        // from the same bad value.
        if (isValid)
            return value;

        writeErrorLine ("Clip effect \"" + e.state[ModelIds::type].toString() + "\" has an unusable \""
                          + id.toString() + "\" (" + juce::String (value) + "); " + juce::String (fallback)
                          + " is used instead");
        return fallback;
    }

    bool isAnyMouseButtonDown()
    {
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }
}

//==============================================================================
NormaliseEffect::NormaliseEffect (const juce::ValueTree& v, ClipEffects& l)  : ClipEffect (v, l)
{
    // A missing property reads as the default without being written to the tree. Changes made
    // through the CachedValue go to the edit's undo manager.
    level.referTo (state, ModelIds::level, &edit.getUndoManager(), 0.0);
}

// Listeners are told here, before the base destructors run, while the effect is still whole.
NormaliseEffect::~NormaliseEffect()     { notifyListenersOfDeletion(); }

ClipEffect::ClipEffectRenderJob::Ptr NormaliseEffect::createRenderJob (const AudioFile& source, double length)
{
    // A NaN level would make the gain NaN and with it the samples, so a level that isn't finite is
    // replaced by 0 dB.
    const double db = checkedValue (*this, ModelIds::level, level.get(), std::isfinite (level.get()), 0.0);
    return new NormaliseRenderJob (getResultFile(), source, length, db);
}

void NormaliseEffect::showProperties (SelectionManager& sm)     { sm.select (this, false); }

MakeMonoEffect::MakeMonoEffect (const juce::ValueTree& v, ClipEffects& l)  : ClipEffect (v, l)
{
    channels.referTo (state, ModelIds::channels, &edit.getUndoManager(), 0);
}

MakeMonoEffect::~MakeMonoEffect()       { notifyListenersOfDeletion(); }

ClipEffect::ClipEffectRenderJob::Ptr MakeMonoEffect::createRenderJob (const AudioFile& source, double length)
{
    // The job's constructor makes the same range test silently; testing here as well gets the bad
    // value into the log.
    const int c = checkedValue (*this, ModelIds::channels, channels.get(), juce::isPositiveAndBelow (channels.get(), 3), 0);
    return new MakeMonoRenderJob (getResultFile(), source, length, c);
}

void MakeMonoEffect::showProperties (SelectionManager& sm)      { sm.select (this, false); }

ClipEffect::ClipEffectRenderJob::Ptr ReverseEffect::createRenderJob (const AudioFile& source, double length)
{
    return new ReverseBlockRenderJob (getResultFile(), source, length);
}

ClipEffect::ClipEffectRenderJob::Ptr InvertEffect::createRenderJob (const AudioFile& source, double length)
{
    return new InvertRenderJob (getResultFile(), source, length);
}

//==============================================================================
PluginClipEffect::PluginClipEffect (const juce::ValueTree& v, ClipEffects& l, int holdMs)
    : ClipEffect (v, l), holdTimeMs (holdMs)
{
}

// An effect deleted within its hold time gives the hold back here. If the list's count stayed up,
// its timer would not get past the hold check.
PluginClipEffect::~PluginClipEffect()
{
    stopTimer();
    renderHold.reset();
}

// Derived constructors call this once the FILTER child exists. Without a filter cache the plug-in
// stays null: the hash then comes from the tree, the render passes the source through and
// showProperties selects nothing.
void PluginClipEffect::createPlugin()
{
    const auto filterState = state.getChildWithName (ModelIds::FILTER);

    if (auto* cache = edit.getFilterCache())
        plugin = cache->getOrCreateFilterForState (filterState);
}

void PluginClipEffect::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Automation playback writes the automated values into the plug-in's state; those
    // writes are not edits. Changes of the curves themselves are.
    if (plugin != nullptr && plugin->hasActiveAutomation() && tree == plugin->state && isAutomatedProperty (id))
        return;

    // Also reached when the plug-in is automated but the change is in another property or in the
    // effect's own tree.
    valueTreeChanged();
}

void PluginClipEffect::valueTreeChanged()
{
    ClipEffect::valueTreeChanged();
    // The new hold is made before the old one is destroyed, so on a repeated edit this effect's
    // share of the count goes 1, 2, 1 and doesn't touch 0 in between.
    renderHold = std::make_unique<ClipEffects::RenderHold> (clipEffects);
    // Restarting the timer gives a further edit the full hold time again.
    startTimer (holdTimeMs);
}

void PluginClipEffect::timerCallback()
{
    // The timer is left running, so during a long drag the button is checked again after another
    // hold time.
    if (isAnyMouseButtonDown())
        return;

    // Letting go starts nothing by itself. The list's own timer keeps firing during a hold and
    // does its work once the count is 0.
    renderHold.reset();
    stopTimer();
}

void PluginClipEffect::showProperties (SelectionManager& sm)
{
    if (plugin != nullptr)
        sm.select (plugin.get(), false);
}

// hashFilter reads the parameters and their curves, not the tree. Values that playback writes into
// a parameter with curve points therefore leave the hash as it is.
juce::int64 PluginClipEffect::getOwnHash()
{
    return plugin != nullptr ? ClipEffects::hashFilter (state, *plugin) : hashStateTree (0, state);
}

ClipEffect::ClipEffectRenderJob::Ptr PluginClipEffect::createPluginRenderJob (const AudioFile& source, double length,
                                                                               int blockSize, double preroll)
{
    // Each further node wraps the one before it, and the job is given the outermost. With no
    // plug-in that is the plain source node.
    auto* node = createSourceNode (source, length);

    if (plugin != nullptr)
        node = plugin->createAudioNode (node, false);

    return new AudioNodeRenderJob (node, source, getResultFile(), blockSize, preroll);
}

//==============================================================================
VolumeEffect::VolumeEffect (const juce::ValueTree& v, ClipEffects& l)
    : PluginClipEffect (v, l, 500)
{
    // The default child is added without the undo manager, so it doesn't become an undo step. A
    // child already in the state is kept with its settings.
    if (! state.getChildWithName (ModelIds::FILTER).isValid())
    {
        auto filterState = VolumeAndPanFilter::create();
        filterState.setProperty (ModelIds::volume, unityFaderPosition, nullptr);
        state.appendChild (filterState, nullptr);
    }

    // The FILTER child has to be in place first, which is why this call is here and not in the
    // base constructor.
    createPlugin();
}

// Without this test, automation moving the fader or the pan during playback would count as an edit
// and cancel the render.
bool VolumeEffect::isAutomatedProperty (const juce::Identifier& id) const
{
    return id == ModelIds::volume || id == ModelIds::pan;
}

ClipEffect::ClipEffectRenderJob::Ptr VolumeEffect::createRenderJob (const AudioFile& source, double length)
{
    return createPluginRenderJob (source, length, 32768, 0.0);
}

PitchShiftEffect::PitchShiftEffect (const juce::ValueTree& v, ClipEffects& l)
    : PluginClipEffect (v, l, 250)
{
    if (! state.getChildWithName (ModelIds::FILTER).isValid())
    {
        // Only the type is stored; the parameters are left to the plug-in's own defaults.
        juce::ValueTree filterState (ModelIds::FILTER);
        filterState.setProperty (ModelIds::type, PitchShiftFilter::xmlTypeName, nullptr);
        state.appendChild (filterState, nullptr);
    }

    createPlugin();
}

bool PitchShiftEffect::isAutomatedProperty (const juce::Identifier& id) const
{
    return id == ModelIds::semitonesUp;
}

ClipEffect::ClipEffectRenderJob::Ptr PitchShiftEffect::createRenderJob (const AudioFile& source, double length)
{
    // The blocks are 64 times smaller than VolumeEffect's, 512 samples against 32768, and a second
    // of preroll is requested where VolumeEffect asks for none.
    return createPluginRenderJob (source, length, blockSize, prerollSeconds);
}

//==============================================================================
FadeInOutEffect::FadeInOutEffect (const juce::ValueTree& v, ClipEffects& l)  : ClipEffect (v, l)
{
    // Both lengths default to 0 s, for which createRenderJob adds no fade or ramp node.
    auto* um = &edit.getUndoManager();
    fadeIn.referTo (state, ModelIds::fadeIn, um, 0.0);
    fadeOut.referTo (state, ModelIds::fadeOut, um, 0.0);
    fadeInType.referTo (state, ModelIds::fadeInType, um, (int) AudioFadeCurve::linear);
    fadeOutType.referTo (state, ModelIds::fadeOutType, um, (int) AudioFadeCurve::linear);
}

double FadeInOutEffect::getRangeLength() const
{
    // The range is held in clip seconds: 4 s at a speed ratio of 1.5 use up 6 s of source.
    const auto& t = getRenderTimeInfo();
    return (t.end - t.start) * t.speedRatio;
}

// The length being set is clamped first, then both are scaled if they don't fit together. With a
// range of 4 s and a fade-out of 2 s, asking for a fade-in of 5 s gives 4 s, a sum of 6 s and a
// scale of 2/3, so the result is 2.67 s in and 1.33 s out.
void FadeInOutEffect::setFadeLengths (double in, double out, bool settingFadeIn)
{
    const double range = getRangeLength();
    auto& changing = settingFadeIn ? in : out;
    // The inner max keeps the upper limit from falling below the lower one, which jlimit requires.
    changing = juce::jlimit (0.0, std::max (0.0, range), changing);

    if (in + out > range)
    {
        const double scale = range / (in + out);
        in *= scale;
        out *= scale;
    }

    // A length that stays the same isn't written, so moving one fade normally changes one
    // property.
    if (fadeIn.get() != in)     fadeIn = in;
    if (fadeOut.get() != out)   fadeOut = out;
}

void FadeInOutEffect::setFadeIn (double seconds)      { setFadeLengths (seconds, fadeOut.get(), true); }
void FadeInOutEffect::setFadeOut (double seconds)     { setFadeLengths (fadeIn.get(), seconds, false); }

juce::int64 FadeInOutEffect::getOwnHash()
{
    return hashWithRenderTime (state, getRenderTimeInfo());
}

ClipEffect::ClipEffectRenderJob::Ptr FadeInOutEffect::createRenderJob (const AudioFile& source, double length)
{
    auto* node = createSourceNode (source, length);
    const auto& t = getRenderTimeInfo();
    // From here on the times are source seconds, as the nodes work on the source file. The end is
    // kept from falling before the start.
    const double s = t.start * t.speedRatio;
    const double e = std::max (t.end * t.speedRatio, s);
    auto usable = [] (double x) { return std::isfinite (x) && x >= 0.0; };
    const double in = checkedValue (*this, ModelIds::fadeIn, fadeIn.get(), usable (fadeIn.get()), 0.0);
    const double out = checkedValue (*this, ModelIds::fadeOut, fadeOut.get(), usable (fadeOut.get()), 0.0);
    // For a range of 1 to 9 s with 2 s in and 3 s out, the fade-in covers 1 to 3 s and the
    // fade-out 6 to 9 s.
    const juce::Range<double> inRange (s, std::max (s + in, s));
    const juce::Range<double> outRange (e - out, std::max (e, e - out));
    int blocks = blockSize;

    if (in > 0.0 || out > 0.0)
    {
        // One class serves both effect types and the stored type picks the node. The ramp is
        // rendered in blocks of 128 samples, the plain fade in blocks of 32768.
        if (state[ModelIds::type].toString() == "tapeStartStop")
        {
            node = new SpeedRampAudioNode (node, inRange, outRange, fadeInType.get(), fadeOutType.get());
            blocks = tapeBlockSize;
        }
        else
        {
            node = new FadeInOutAudioNode (node, inRange, outRange, fadeInType.get(), fadeOutType.get(), true);
        }
    }

    // Both ranges are empty when the effect range covers the whole source.
    juce::Array<juce::Range<double>> outside;
    outside.add ({ 0.0, std::max (s, 0.0) });
    outside.add ({ e, std::max (length, e) });
    // Muting goes on last, so it acts on the output of the fade or ramp.
    node = new TimedMutingAudioNode (node, outside);
    return new AudioNodeRenderJob (node, source, getResultFile(), blocks, 0.0);
}

//==============================================================================
StepVolumeEffect::StepVolumeEffect (const juce::ValueTree& v, ClipEffects& l)  : ClipEffect (v, l)
{
    // Noted before the defaults are written below, since afterwards both properties exist.
    const bool missing = ! state.hasProperty (ModelIds::noteLength) || ! state.hasProperty (ModelIds::crossfadeLength);
    auto* um = &edit.getUndoManager();
    noteLength.referTo (state, ModelIds::noteLength, um, 0.25);
    crossfadeLength.referTo (state, ModelIds::crossfadeLength, um, 0.01);
    pattern.referTo (state, ModelIds::pattern, um, {});

    // While an edit is loading, nothing is written, so loading doesn't alter the state.
    if (missing && ! edit.isLoadInProgress)
    {
        // Assigning a value to itself looks idle, but a CachedValue still on its default writes it
        // to the tree. The next construction then finds the property and leaves the pattern alone.
        noteLength = noteLength.get();
        crossfadeLength = crossfadeLength.get();

        auto bits = readPatternBits();

        // A new effect starts with the even notes on: 8 notes give the pattern 1010101, which is
        // notes 0, 2, 4 and 6.
        for (int i = countNotes(); --i >= 0;)
            bits.setBit (i, (i % 2) == 0);

        writePatternBits (bits);
    }
}

StepVolumeEffect::~StepVolumeEffect()   { notifyListenersOfDeletion(); }

// Counts over the whole source, including parts trimmed off the clip, and rounds a partial note
// up. A source lasting 4 s at 120 bpm spans 8 beats, which is 32 notes of 0.25 beats.
int StepVolumeEffect::countNotes() const
{
    auto& clip = getClip();
    auto& ts = edit.getTempoSequence();
    const double speed = getRenderTimeInfo().speedRatio;
    const double contentStart = clip.getStartTime() - clip.getOffset();
    const double contentEnd = contentStart + (speed > 0.0 ? clip.getSourceLength() / speed : 0.0);
    const double beats = ts.timeToBeats (contentEnd) - ts.timeToBeats (contentStart);

    // Written as a negated comparison so that NaN is caught as well as zero and negative lengths,
    // ahead of the division.
    if (! (noteLength.get() > 0.0))
        return 0;

    return (int) std::ceil (beats / noteLength.get());
}

// The text is binary with the highest note first, so its last character is note 0: 110 means notes
// 1 and 2.
juce::BigInteger StepVolumeEffect::readPatternBits() const
{
    juce::BigInteger b;
    b.parseString (pattern.get(), 2);
    return b;
}

void StepVolumeEffect::writePatternBits (const juce::BigInteger& b)
{
    pattern = b.toString (2);
}

bool StepVolumeEffect::isNoteOn (int index) const
{
    return index >= 0 && readPatternBits()[index];
}

void StepVolumeEffect::setNoteOn (int index, bool on)
{
    if (index < 0)
        return;

    auto b = readPatternBits();

    // Setting a note to the state it already has writes nothing and so triggers no new render.
    if (b[index] != on)
    {
        b.setBit (index, on);
        writePatternBits (b);
    }
}

// Nothing wraps round: 101 becomes 1010 when moved later and 10 when moved earlier.
void StepVolumeEffect::shiftNotes (bool later)
{
    auto b = readPatternBits();

    if (b.isZero())
        return;

    if (later)
        b.shiftBits (1, 0);
    else
        b.shiftBits (-1, 0);

    writePatternBits (b);
}

void StepVolumeEffect::randomiseNotes()
{
    // Clearing first also removes bits beyond countNotes, and the loop then has to write only the
    // notes that come up on.
    writePatternBits ({});
    juce::Random r;

    for (int i = 0; i < countNotes(); ++i)
        setNoteOn (i, r.nextBool());
}

void StepVolumeEffect::setEveryNthNote (int n)
{
    // The lower limit avoids a remainder by zero; 1 turns on the notes counted, and 3 gives notes
    // 0, 3, 6 and so on. Bits from countNotes upwards keep their value.
    n = std::max (1, n);
    auto b = readPatternBits();

    for (int i = countNotes(); --i >= 0;)
        b.setBit (i, (i % n) == 0);

    writePatternBits (b);
}

juce::int64 StepVolumeEffect::getOwnHash()
{
    return hashWithRenderTime (state, getRenderTimeInfo());
}

void StepVolumeEffect::showProperties (SelectionManager& sm)    { sm.select (this, false); }

// Notes are laid out in beats, turned into seconds from the clip's start, widened, merged and
// finally scaled to source seconds. At a steady 120 bpm, with notes of 0.25 beats, a crossfade of
// 0.01 s and a range starting at 0, note 2 lasts from 0.25 to 0.375 s and sounds from 0.245 to
// 0.38 s.
juce::Array<juce::Range<double>> StepVolumeEffect::getSoundingRanges() const
{
    auto& clip = getClip();
    auto& ts = edit.getTempoSequence();
    const auto& t = getRenderTimeInfo();
    const double half = crossfadeLength.get() * 0.5;
    const double len = noteLength.get();
    const double startBeat = ts.timeToBeats (clip.getStartTime() + t.start);
    const double endBeat = ts.timeToBeats (clip.getEndTime());
    const auto bits = readPatternBits();

    juce::Array<juce::Range<double>> ranges;

    // Notes without a usable length never sound.
    if (! (len > 0.0 && std::isfinite (len)))
        return ranges;

    // Stops at the last set bit or at the clip's end, whichever comes first. A pattern with no
    // bits has a highest bit of -1, so the loop doesn't run.
    const int last = std::min (bits.getHighestBit(), (int) std::ceil ((endBeat - startBeat) / len));

    double b = startBeat;

    for (int i = 0; i <= last; ++i, b += len)
    {
        if (! bits[i])
            continue;

        // Both edges go through the tempo sequence, so a note that spans a tempo change gets its
        // true length.
        const double t1 = ts.beatsToTime (b) - clip.getStartTime();
        const double t2 = ts.beatsToTime (b + len) - clip.getStartTime();
        ranges.add ({ t1 - half, std::max (t2 + half, t1 - half) });
    }

    // Going backwards, the next range has already absorbed its own neighbours, so a run of
    // adjoining notes folds into one. Notes 0 and 1 of the example, -0.005 to 0.13 and 0.12 to
    // 0.255, become -0.005 to 0.255.
    for (int i = ranges.size() - 1; --i >= 0;)
    {
        auto& r = ranges.getReference (i);
        const auto next = ranges[i + 1];

        if (r.getEnd() >= next.getStart())
        {
            r = { std::min (r.getStart(), next.getEnd()), next.getEnd() };
            ranges.remove (i + 1);
        }
    }

    for (auto& r : ranges)
        r = { r.getStart() * t.speedRatio, std::max (r.getEnd() * t.speedRatio, r.getStart() * t.speedRatio) };

    return ranges;
}

ClipEffect::ClipEffectRenderJob::Ptr StepVolumeEffect::createRenderJob (const AudioFile& source, double length)
{
    const double len = noteLength.get();
    // Called for its log message alone; getSoundingRanges has its own test and returns nothing for
    // such a length.
    checkedValue (*this, ModelIds::noteLength, len, std::isfinite (len) && len > 0.0, 0.0);
    const auto sounding = getSoundingRanges();

    juce::Array<juce::Range<double>> muted;

    if (sounding.isEmpty())
    {
        muted.add ({ 0.0, std::numeric_limits<double>::max() });
    }
    else
    {
        // The muted list is the complement of the sounding one: the stretch before the first
        // range, the gaps between ranges and an open end after the last.
        muted.add ({ 0.0, std::max (0.0, sounding.getFirst().getStart()) });

        for (int i = 1; i < sounding.size(); ++i)
        {
            const double prevEnd = sounding.getReference (i - 1).getEnd();
            muted.add ({ prevEnd, std::max (prevEnd, sounding.getReference (i).getStart()) });
        }

        const double lastEnd = sounding.getLast().getEnd();
        muted.add ({ lastEnd, std::max (lastEnd, std::numeric_limits<double>::max()) });
    }

    AudioNode* node = new TimedMutingAudioNode (createSourceNode (source, length), muted);
    const double x = checkedValue (*this, ModelIds::crossfadeLength, crossfadeLength.get(),
                                   std::isfinite (crossfadeLength.get()) && crossfadeLength.get() >= 0.0, 0.0);

    for (auto& r : sounding)
    {
        const double a = r.getStart(), b = r.getEnd();
        // The fades are moved outwards by 0.1 ms at both edges. A range of 0.245 to 0.38 s with a
        // crossfade of 0.01 s fades in over 0.2449 to 0.2549 s and out over 0.3701 to 0.3801 s.
        const juce::Range<double> in (a - 0.0001, std::max (std::max (a + x, a) - 0.0001, a - 0.0001));
        const double d = in.getLength();
        const double e = b + 0.0001;
        const juce::Range<double> out (e - d, std::max (e, e - d));

        // A crossfade of 0 leaves both ranges empty, and the muting alone then cuts the notes.
        if (! (in.isEmpty() && out.isEmpty()))
            node = new FadeInOutAudioNode (node, in, out, AudioFadeCurve::convex, AudioFadeCurve::convex, false);
    }

    return new AudioNodeRenderJob (node, source, getResultFile(), blockSize, 0.0);
}

} // namespace quorvelle_engine
