/*
 * Works out the time of each beat up to a limit once, at construction, then mixes in a sound or
 * adds a MIDI note as playback reaches it. clickTimes and barStarts share one index, and nextIndex
 * is the place in both that rendering carries from block to block. Preparation reads the notes or
 * loads the two sounds for the sample rate, so it must come before rendering. Level and bar
 * emphasis are read again for each rendered section, whereas a changed note or sound is picked up
 * through the rebuild its setter asks for.
 */
#include "quorvelle_ClickNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileChecks.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Closes every click list, so that the list is never empty and the forward search in
    // renderSection has an entry to stop at.
    constexpr double lastClickTime = 1000000.0;

    int noteSetting (const char* key, int fallback)
    {
        const int n = GlobalFunctions::getProperty (key, fallback).toString().getIntValue();
        return juce::isPositiveAndBelow (n, 128) ? n : fallback;
    }

    void stopTransportsAndRebuild()
    {
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->callTransports (DeviceManager::PlaybackSeams::TransportCall::stopPlayingAndRestart);
    }
}

/** The edit's CLICKTRACK values, cached so that the audio thread reads plain members. */
struct ClickNode::EditSettings
{
    explicit EditSettings (Edit& edit)
    {
        // Without a CLICKTRACK child the tree is invalid, and the values read as their defaults,
        // 1.0 and false.
        auto click = edit.state.getChildWithName (ModelIds::CLICKTRACK);
        level.referTo (click, ModelIds::level, nullptr, 1.0f);
        emphasiseBars.referTo (click, ModelIds::emphasiseBars, nullptr, false);
    }

    juce::CachedValue<float> level;
    juce::CachedValue<bool> emphasiseBars;
};

ClickNode::ClickNode (Edit& edit, bool isMidi, double endTime)
    : ClickNode (*edit.getTempoSequence().getSections(), edit.getLength(), isMidi, endTime, {})
{
    editSettings = std::make_unique<EditSettings> (edit);
    // The lambdas hold a bare pointer, which stays valid because this node owns the object and
    // cannot be copied.
    auto* s = editSettings.get();
    settings.level = [s] { return s->level.get(); };
    settings.emphasiseBars = [s] { return s->emphasiseBars.get(); };
}

ClickNode::ClickNode (const TempoSectionTable& tempo, double editLength, bool isMidi, double endTime, LiveSettings live)
    : settings (std::move (live)), midi (isMidi)
{
    CRASH_TRACER;
    // Bounds the list when endTime is far off: a 600 s edit gets clicks up to 3600 s, a 2700 s
    // edit up to 5400 s.
    const double limit = juce::jmin (endTime, juce::jmax (2.0 * editLength, 3600.0));

    for (int beat = 0;; ++beat)
    {
        const double t = tempo.beatsToTime (beat);

        if (t >= limit)
            break;

        int bars = 0;
        double beatInBar = 0.0;
        tempo.timeToBarsBeats (t, bars, beatInBar);
        const int numerator = tempo.isEmpty() ? 4 : tempo.sections[(size_t) tempo.indexForTime (t)].numerator;
        // A beat's time converted back may come out just under a whole beat: in 4/4, 3.9999 rounds
        // to 4 and counts as the next bar's first beat.
        const int rounded = juce::roundToInt (beatInBar);

        // The bit is set before the time is added, while the list's size is still the index this
        // click will get.
        if (rounded == 0 || rounded >= numerator)
            barStarts.setBit (clickTimes.size());

        clickTimes.add (t);
    }

    clickTimes.add (lastClickTime);
}

// Defined here, where EditSettings is a complete type, because the unique_ptr to it must be able
// to delete it.
ClickNode::~ClickNode() = default;

void ClickNode::getAudioNodeProperties (AudioNodeProperties& p)
{
    p.hasAudio = ! midi;
    p.hasMidi = midi;
    p.numberOfChannels = juce::jmax (1, p.numberOfChannels);
}

bool ClickNode::pruneInputs (bool keepAudio, bool keepMidi)
{
    // False tells the owner that nothing wanted comes from this node; CombiningAudioNode then
    // deletes it.
    return (midi && keepMidi) || (! midi && keepAudio);
}

void ClickNode::releaseAudioNodeResources()
{
    bigClick.reset();
    smallClick.reset();
}

void ClickNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    // The sounds are made for one rate, so a new rate discards them and loadSounds makes them
    // again; otherwise they are kept.
    if (info.sampleRate != sampleRate)
    {
        sampleRate = info.sampleRate;
        releaseAudioNodeResources();
    }

    if (midi)
    {
        bigNote = getClickMidiNote (true);
        littleNote = getClickMidiNote (false);
    }
    else
    {
        loadSounds();
    }

    // The first click at or after the start: a click exactly at the start is played.
    nextIndex = 0;

    while (nextIndex < clickTimes.size() && clickTimes.getUnchecked (nextIndex) < info.startTime)
        ++nextIndex;
}

void ClickNode::loadSounds()
{
    for (bool big : { true, false })
    {
        auto& sound = big ? bigClick : smallClick;

        if (sound != nullptr)
            continue;

        // Anything but an absolute path becomes an empty File, which leads to the built-in click.
        const juce::File file (getClickSample (big).isNotEmpty() && juce::File::isAbsolutePath (getClickSample (big))
                                 ? getClickSample (big) : juce::String());

        if (file != juce::File() && file.existsAsFile())
        {
            juce::MemoryBlock data;

            // The click dialog offers every format the engine reads: the file's own is
            // found by its name, as when it is imported.
            juce::AudioFormat* format = nullptr;

            if (auto* formats = AudioFileFormatManager::getInstance())
                format = formats->findReadableFormatForFile (file);

            if (file.loadFileAsData (data))
                sound = decodeClickSound (data.getData(), data.getSize(), sampleRate, format);
        }

        // A missing, unreadable or undecodable file also ends up here, so both sounds exist once
        // the loop is done.
        if (sound == nullptr)
            sound = createBuiltInClick (big, sampleRate);
    }
}

std::unique_ptr<juce::AudioBuffer<float>> ClickNode::decodeClickSound (const void* data, size_t size, double rate,
                                                                   juce::AudioFormat* format)
{
    // A click sound may be any file the user picked: it is checked like every audio file.
    juce::WavAudioFormat wav;
    // The stream reads the caller's bytes in place without copying them, so they must outlive the
    // reader, which is gone when this function returns.
    auto reader = AudioFileChecks::createReader (format != nullptr ? *format : wav,
                                                 std::make_unique<juce::MemoryInputStream> (data, size, false));

    if (reader == nullptr || reader->sampleRate <= 0 || reader->numChannels == 0 || reader->lengthInSamples < 1 || rate <= 0)
        return {};

    // Source samples per output sample: a 96000 Hz file played at 48000 Hz gives 2, so 1000
    // samples become 500. A single sample would become 0 and is refused below.
    const double ratio = reader->sampleRate / rate;
    const int length = (int) ((double) reader->lengthInSamples / ratio);
    const int channels = (int) reader->numChannels;

    if (length < 1)
        return {};

    auto sound = std::make_unique<juce::AudioBuffer<float>> (channels, length);

    if (ratio == 1.0)
    {
        // Same rate: the samples as they are.
        reader->read (sound.get(), 0, length, 0, true, true);
        return sound;
    }

    // Neither source deletes what it reads from; the reader is declared first and so outlives
    // both.
    juce::AudioFormatReaderSource source (reader.get(), false);
    juce::ResamplingAudioSource resampler (&source, false, channels);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, rate);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (sound.get(), 0, length));
    resampler.releaseResources();
    return sound;
}

std::unique_ptr<juce::AudioBuffer<float>> ClickNode::createBuiltInClick (bool big, double rate)
{
    // A short decaying tone burst: higher and longer on bar starts.
    const double frequency = big ? 1760.0 : 1320.0;
    const double length = big ? 0.040 : 0.030;
    // Each length is five decay times, so the tone has fallen to about 0.7 % of its level where it
    // is cut off.
    const double decay = big ? 0.008 : 0.006;
    const int numSamples = juce::jmax (1, (int) (length * rate));

    auto sound = std::make_unique<juce::AudioBuffer<float>> (1, numSamples);
    auto* d = sound->getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        // Fades in over the first 0.5 ms, so that the burst does not start abruptly.
        const double attack = juce::jmin (1.0, t / 0.0005);
        d[i] = (float) (0.9 * attack * std::exp (-t / decay) * std::sin (juce::MathConstants<double>::twoPi * frequency * t));
    }

    return sound;
}

//==============================================================================
void ClickNode::renderAdding (const AudioRenderContext& rc)
{
    if (rc.playHead.userDragging || rc.playHead.speed == 0.0)
        return;

    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editRange)
    {
        renderSection (section, editRange);
    });
}

void ClickNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    const double t0 = editRange.getStart(), t1 = editRange.getEnd();
    const int numClicks = clickTimes.size();

    // Moves past clicks that playback has jumped over, stopping at the closing entry at the
    // latest.
    while (nextIndex < numClicks - 1 && clickTimes.getUnchecked (nextIndex) < t0)
        ++nextIndex;

    // Back to the first click at or after t0 (after a loop wrap this can be click 0).
    while (nextIndex > 0 && clickTimes.getUnchecked (nextIndex - 1) >= t0)
        --nextIndex;

    // A level of 0 still clicks, at a gain of 0.2.
    const float gain = juce::jlimit (0.2f, 1.0f, settings.level ? settings.level() : 1.0f);
    const bool emphasise = settings.emphasiseBars ? settings.emphasiseBars() : false;

    if (midi)
    {
        if (rc.midiBuffer == nullptr)
            return;

        // The limited gain gives velocities from 25 to 127, never the 0 that MIDI treats as a
        // note-off.
        const int velocity = juce::jlimit (0, 127, juce::roundToInt (gain * 127.0f));

        while (nextIndex < numClicks)
        {
            const double c = clickTimes.getUnchecked (nextIndex);

            // The end is exclusive: a click exactly at t1 is left to the section that starts
            // there.
            if (c < t0 || c >= t1)
                break;

            const int note = (emphasise && barStarts[nextIndex]) ? bigNote : littleNote;
            juce::MidiMessage m (0x99, note & 0x7f, velocity);
            m.setTimeStamp (c - t0 + rc.midiTimeOffset);
            rc.midiBuffer->add (m);
            ++nextIndex;
        }

        return;
    }

    if (rc.audioBuffer == nullptr)
        return;

    // Start one click earlier, so that a click that began before this section finishes.
    int index = juce::jmax (0, nextIndex - 1);
    auto& dest = *rc.audioBuffer;

    while (index < numClicks)
    {
        const double c = clickTimes.getUnchecked (index);

        if (c >= t1)
            break;

        const auto* sound = ((emphasise && barStarts[index]) ? bigClick : smallClick).get();

        if (sound != nullptr)
        {
            // The click's offset from the section start, negative if it began earlier. At 48000 Hz
            // with t0 = 2.0, a click at 1.99 gives -480: its first 480 samples are skipped and it
            // goes on at position 0. One at 2.005 gives 240, and in a block of 512 its first 272
            // samples fit.
            const int m = juce::roundToInt ((c - t0) * sampleRate);
            const int skip = juce::jmax (0, -m);
            const int position = juce::jmax (0, m);
            const int count = juce::jmin (sound->getNumSamples() - skip, rc.numSamples - position);

            // A click that has already finished gives a count of zero or less. Destination
            // channels beyond the sound's own repeat its last one, so a mono click reaches them
            // all.
            if (count > 0)
                for (int ch = dest.getNumChannels(); --ch >= 0;)
                    dest.addFrom (ch, rc.startSample + position, *sound,
                                  juce::jmin (ch, sound->getNumChannels() - 1), skip, count, gain);
        }

        ++index;
    }

    // Now the first click at or after t1; the next section steps back one from it to finish a
    // sound still playing.
    nextIndex = index;
}

//==============================================================================
int ClickNode::getClickMidiNote (bool big)
{
    return big ? noteSetting ("clickTrackMidiNoteBig", 37) : noteSetting ("clickTrackMidiNoteLittle", 76);
}

juce::String ClickNode::getClickSample (bool big)
{
    return GlobalFunctions::getProperty (big ? "clickTrackSampleBig" : "clickTrackSampleSmall", juce::String()).toString();
}

void ClickNode::setClickMidiNote (bool big, int note)
{
    // Stored as text without a range check, which noteSetting makes on reading. It must be stored
    // before the rebuild, so that the new graph finds it.
    GlobalFunctions::setProperty (big ? "clickTrackMidiNoteBig" : "clickTrackMidiNoteLittle", juce::String (note));
    stopTransportsAndRebuild();
}

void ClickNode::setClickSample (bool big, const juce::String& path)
{
    GlobalFunctions::setProperty (big ? "clickTrackSampleBig" : "clickTrackSampleSmall", path);
    stopTransportsAndRebuild();
}

} // namespace quorvelle_engine
