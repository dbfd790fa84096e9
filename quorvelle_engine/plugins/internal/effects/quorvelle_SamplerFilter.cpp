// The engine's built-in sampler plug-in: its sounds and the voices that play them.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

// Plays excerpts of audio files in answer to MIDI notes, mixing the voices into the incoming
// audio. The child trees of the state are the master copy of the sounds: editing methods change
// only those, and an asynchronous update then loads the files into a fresh list and swaps it in.
// Voices point straight into the loaded audio, so the swap and the dropping of voices happen under
// one lock, which the audio callback holds while it handles notes and renders. A voice plays its
// excerpt at a resampled speed, then a short fading release, and is removed when that ends.
QV_REGISTER_BUILT_IN_FILTER_TYPE (SamplerFilter, "sampler")

const char* SamplerFilter::xmlTypeName = "sampler";

namespace
{
    const juce::Identifier nameID ("name"), startTimeID ("startTime"), lengthID ("length"),
                           minNoteID ("minNote"), maxNoteID ("maxNote"), panID ("pan"), openEndedID ("openEnded");

    constexpr int readChunkSize = 8192;
    // Zero samples kept after each excerpt, so that a voice reading slightly past the end finds
    // silence. It also sets the shortest excerpt: 32 samples, about 0.7 ms at 44100 Hz.
    constexpr int silenceAfterExcerpt = 32;
    constexpr int fadeInSamples = 30;
}

//==============================================================================
SampledNote::SampledNote() = default;

// Velocity 0 to 1 spans 20 dB and the sound's gain is added. The -6 and +0.3 cancel out: velocity
// 1 at 0 dB gives 1.0, and velocity 0.5 gives -10 dB, about 0.316.
float SampledNote::getLevel (float velocity, float gainDb) noexcept
{
    const float dB = 20.0f * (velocity - 1.0f) + gainDb;

    if (dB <= -100.0f)
        return 0.0f;

    return std::pow (10.0f, 0.05f * (dB - 6.0f) + 0.3f);
}

void SampledNote::start (int note, int keyNote, double fileRate, int startOffset, const juce::AudioBuffer<float>& sound,
                         float velocity, double outputRate, float gainDb, float pan, int excerptLength, bool isOpenEnded)
{
    noteNumber = note;
    // A negative position counts the output samples still to wait before the voice sounds; from 0
    // on it is an index into the sound.
    position = -startOffset;
    releaseGain = 1.0f;
    finished = false;
    openEnded = isOpenEnded;
    // Only a pointer is kept, so the sound must outlive the voice or the voice must be dropped
    // first, as rebuildSounds does.
    audio = &sound;

    for (auto& i : interpolators)
        i.reset();

    PanLaw::getGains (getLevel (velocity, gainDb), pan, applicationPanLaw.load(), gains[0], gains[1]);

    // Source samples used for each output sample: an octave above the key note gives 2, an octave
    // below 0.5, and a 48000 Hz file at 44100 Hz output adds a factor of about 1.088.
    speedRatio = std::pow (2.0, (note - keyNote) / 12.0) * fileRate / (outputRate > 0.0 ? outputRate : 44100.0);

    // Written as a negated test so that NaN is caught as well as zero, such as from a file rate of
    // 0.
    if (! (speedRatio > 0.0) || ! std::isfinite (speedRatio))
        speedRatio = 1.0;

    // Counted in output samples: an excerpt of 44100 at ratio 2 lasts 22051. The cap keeps the
    // value within an int when the ratio is tiny.
    samplesLeft = (int) std::min (1.0e9, std::floor (excerptLength / speedRatio)) + 1;
}

// Renders up to three stretches of the block in turn: the wait before the start, the steady part
// while samplesLeft lasts, and the release fade. Position, samplesLeft and releaseGain carry the
// voice over to the next block.
void SampledNote::addTo (juce::AudioBuffer<float>& output, int startSample, int numSamples, juce::AudioBuffer<float>& scratch)
{
    if (audio == nullptr || finished)
        return;

    const int numOut = std::min (output.getNumChannels(), 2);
    const int audioChannels = std::min (audio->getNumChannels(), 2);
    const int audioLength = audio->getNumSamples();

    if (numOut == 0 || audioChannels == 0)
        return;

    int windowStart = startSample, w = numSamples;

    // With an offset of 100 and a block of 512, the voice starts 100 samples in and has 412 left
    // to fill. An offset beyond the block uses up the whole block and goes on waiting in the next.
    if (position < 0)
    {
        const int skip = std::min (-position, w);
        position += skip;
        windowStart += skip;
        w -= skip;
    }

    const int leftBefore = samplesLeft;
    // The number of steady output samples in this block; whatever remains of the window belongs to
    // the release.
    const int m = juce::jlimit (0, std::max (0, w), samplesLeft);

    if (m > 0)
    {
        int used = 0;

        for (int c = numOut; --c >= 0;)
        {
            // Once the position has passed the end, nothing is available and the pointer stays at
            // the start of the buffer, so no address beyond the sound is formed.
            const int available = std::max (0, audioLength - position);
            const float* src = audio->getReadPointer (std::min (c, audioChannels - 1)) + (available > 0 ? position : 0);
            const int u = interpolators[c].processAdding (speedRatio, src, output.getWritePointer (c, windowStart), m,
                                                          available, 0, gains[c]);
            // Both channels must read from the same position, so it moves on only after the loop,
            // by the count from channel 0.
            if (c == 0)
                used = u;
        }

        position += used;
        samplesLeft -= m;
    }

    // If the steady part ends exactly with the block, the release starts in the next one, where
    // samplesLeft is 0.
    if (leftBefore < w && releaseGain > 0.0f)
    {
        int r = w - m;
        float g;

        if (r > releaseSamples)
        {
            r = releaseSamples;
            g = 0.0f;
        }
        else
        {
            // The fade loses 0.01 per output sample. With r at 20 and within releaseSamples, the
            // gain goes from 1.0 to 0.8 and the next block carries on from there.
            g = std::max (0.0f, releaseGain - 0.01f * (float) r);
        }

        // Source samples that the fade covers, with two output samples to spare: r of 100 at ratio
        // 2 gives 204, and 206 are read.
        const int need = EffectHelpers::roundToEven ((r + 2) * speedRatio);
        const int numRead = need + 2;
        // The 64-bit sum cannot overflow when the position is large.
        const bool inside = numRead <= scratch.getNumSamples() && scratch.getNumChannels() >= 2
                             && (juce::int64) position + numRead < audioLength;

        if (inside)
        {
            // The fade is applied to a copy, because the sound's own buffer is shared with other
            // voices and later notes. A mono sound fills both channels.
            for (int c = 0; c < 2; ++c)
                scratch.copyFrom (c, 0, *audio, std::min (c, audioChannels - 1), position, numRead);

            if (need > 0)
                AudioFadeCurve::applyFadeToBuffer (scratch, 0, need, AudioFadeCurve::linear, releaseGain, g);
        }

        releaseGain = g;

        if (r > 0)
        {
            int used = 0;

            for (int c = numOut; --c >= 0;)
            {
                float* out = output.getWritePointer (c, windowStart + m);

                // Past the end of the sound (or a release longer than the scratch buffer)
                // reads silence.
                const int u = inside ? interpolators[c].processAdding (speedRatio, scratch.getReadPointer (c), out, r,
                                                                       numRead, 0, gains[c])
                                     : interpolators[c].processAdding (speedRatio, scratch.getReadPointer (0), out, r,
                                                                       0, 0, gains[c]);
                if (c == 0)
                    used = u;
            }

            position += used;
        }

        // The voice only marks itself here; applyToBuffer takes it out of the list.
        if (g <= 0.0f)
            finished = true;
    }
}

//==============================================================================
SamplerFilter::SamplerFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    // Loading is left to the message thread, so a new plug-in has no playable sounds until the
    // update has run.
    triggerAsyncUpdate();
}

SamplerFilter::~SamplerFilter()
{
    // Cancelled first, so that no rebuild can start on an object being taken apart. Taking the
    // lock then waits for a block still being rendered.
    cancelPendingUpdate();
    notifyListenersOfDeletion();
    const juce::ScopedLock sl (lock);
    numVoices = 0;
}

//==============================================================================
juce::ValueTree SamplerFilter::getSound (int index) const
{
    // An index out of range gives an invalid tree, from which the getters below return their
    // defaults and which the setters ignore.
    return state.getChild (index);
}

// Returns an empty string on success, otherwise a message for the user.
juce::String SamplerFilter::addSound (ProjectItemID mediaId, const juce::String& name, double startTime,
                                      double length, float gainDb)
{
    if (state.getNumChildren() >= maxNumSounds)
        return TRANS("Can't load any more samples");

    auto* um = &edit.getUndoManager();
    juce::ValueTree v (ModelIds::SOUND);
    // The properties are set without the undo manager because the tree is not yet part of the
    // state; adding it is the one undoable step.
    v.setProperty (ModelIds::mediaId, mediaId.toString(), nullptr);
    v.setProperty (nameID, name, nullptr);
    v.setProperty (startTimeID, startTime, nullptr);
    v.setProperty (lengthID, length, nullptr);
    v.setProperty (ModelIds::keyNote, 72, nullptr);
    v.setProperty (minNoteID, 48, nullptr);
    v.setProperty (maxNoteID, 96, nullptr);
    v.setProperty (ModelIds::gainDb, gainDb, nullptr);
    v.setProperty (panID, 0.0, nullptr);
    state.addChild (v, -1, um);
    return {};
}

void SamplerFilter::removeSound (int index)
{
    if (! getSound (index).isValid())
        return;

    state.removeChild (index, &edit.getUndoManager());
    stopAllNotes();
}

juce::String SamplerFilter::getSoundName (int i) const              { return getSound (i).getProperty (nameID).toString(); }
void SamplerFilter::setSoundName (int i, const juce::String& n)     { if (auto v = getSound (i); v.isValid()) v.setProperty (nameID, n, &edit.getUndoManager()); }
int SamplerFilter::getKeyNote (int i) const                         { return getSound (i).getProperty (ModelIds::keyNote, 0); }
int SamplerFilter::getMinKey (int i) const                          { return getSound (i).getProperty (minNoteID, 0); }
int SamplerFilter::getMaxKey (int i) const                          { return getSound (i).getProperty (maxNoteID, 0); }
float SamplerFilter::getSoundGainDb (int i) const                   { return getSound (i).getProperty (ModelIds::gainDb, 0.0f); }
float SamplerFilter::getSoundPan (int i) const                      { return getSound (i).getProperty (panID, 0.0f); }
double SamplerFilter::getSoundStartTime (int i) const               { return getSound (i).getProperty (startTimeID, 0.0); }
bool SamplerFilter::isSoundOpenEnded (int i) const                  { return getSound (i).getProperty (openEndedID, false); }

void SamplerFilter::setSoundParams (int i, int keyNote, int minNote, int maxNote)
{
    auto v = getSound (i);

    if (! v.isValid())
        return;

    auto* um = &edit.getUndoManager();
    // Keys are held to the MIDI range, and swapped limits are put in order: 96 and 48 are stored
    // as 48 and 96.
    v.setProperty (ModelIds::keyNote, juce::jlimit (0, 127, keyNote), um);
    v.setProperty (minNoteID, juce::jlimit (0, 127, std::min (minNote, maxNote)), um);
    v.setProperty (maxNoteID, juce::jlimit (0, 127, std::max (minNote, maxNote)), um);
}

void SamplerFilter::setSoundGains (int i, float gainDb, float pan)
{
    auto v = getSound (i);

    if (! v.isValid())
        return;

    auto* um = &edit.getUndoManager();
    v.setProperty (ModelIds::gainDb, (double) juce::jlimit (-48.0f, 48.0f, gainDb), um);
    v.setProperty (panID, (double) juce::jlimit (-1.0f, 1.0f, pan), um);
}

double SamplerFilter::getSoundLength (int i)
{
    const double stored = getSound (i).getProperty (lengthID, 0.0);

    // A stored 0 means "to the end of the file", so the real length comes from the loaded sound.
    // Until that exists the result is 0.
    if (stored == 0.0)
    {
        const juce::ScopedLock sl (lock);

        if (auto* s = sounds[i])
            return s->length;
    }

    return stored;
}

void SamplerFilter::setSoundExcerpt (int i, double startTime, double length)
{
    auto v = getSound (i);

    if (! v.isValid())
        return;

    auto* um = &edit.getUndoManager();
    // Stored as given; setExcerpt fits the values to the file when the sounds are rebuilt.
    v.setProperty (startTimeID, startTime, um);
    v.setProperty (lengthID, length, um);
}

void SamplerFilter::setSoundOpenEnded (int i, bool b)
{
    // Note-offs and repeated notes do not release an open-ended sound, which plays its excerpt to
    // the end.
    if (auto v = getSound (i); v.isValid())
        v.setProperty (openEndedID, b, &edit.getUndoManager());
}

void SamplerFilter::setSoundMedia (int i, ProjectItemID id)
{
    if (auto v = getSound (i); v.isValid())
        v.setProperty (ModelIds::mediaId, id.toString(), &edit.getUndoManager());
}

//==============================================================================
void SamplerFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    auto* um = &edit.getUndoManager();

    // A state that sits inside a parent tree is changed in place and undoably, so the parent keeps
    // the same child. A state with no parent is simply replaced.
    if (state.getParent().isValid())
    {
        state.copyPropertiesFrom (v, um);

        for (int i = state.getNumChildren(); --i >= 0;)
            state.removeChild (i, um);

        // Copies are needed because a tree can have only one parent.
        for (const auto& child : v)
            state.addChild (child.createCopy(), -1, um);
    }
    else
    {
        state = v.createCopy();
    }
}

void SamplerFilter::initialiseFilter (const AudioNodePrepareInfo&)
{
    // Voices work out their speed from the sample rate when they start, so none may live on into
    // playback at another rate.
    stopAllNotes();
}

void SamplerFilter::deinitialiseFilter()
{
    stopAllNotes();
}

// A key may lie in the ranges of several sounds, whose names are then joined, as in "Kick +
// Snare". Where no sound covers the key the name is empty, yet the result is still true.
bool SamplerFilter::getMidiNoteName (int note, int, juce::String& name)
{
    const juce::ScopedLock sl (lock);
    juce::StringArray names;

    for (auto* s : sounds)
        if (s->minNote <= note && note <= s->maxNote)
            names.add (s->name);

    name = names.joinIntoString (" + ");
    return true;
}

void SamplerFilter::collectReferencedItems (juce::Array<ProjectItemID>& ids, juce::Array<double>& startTimes, juce::Array<double>&)
{
    // Entries are added in child order, so their positions match the index that
    // replaceReferencedItem takes.
    for (const auto& child : state)
    {
        ids.add (ProjectItemID::fromString (child.getProperty (ModelIds::mediaId).toString()));
        startTimes.add (child.getProperty (startTimeID, 0.0));
    }
}

void SamplerFilter::replaceReferencedItem (int index, const ProjectItemID& newItem, double offsetSeconds)
{
    auto v = getSound (index);

    if (! v.isValid())
        return;

    auto* um = &edit.getUndoManager();
    v.setProperty (ModelIds::mediaId, newItem.toString(), um);
    // The start moves back by the offset: 5.0 s with an offset of 2.0 s becomes 3.0 s. A result
    // below 0 is raised to 0 on loading.
    v.setProperty (startTimeID, (double) v.getProperty (startTimeID, 0.0) - offsetSeconds, um);
}

void SamplerFilter::reloadReferencedMedia()
{
    rebuildSounds();
}

void SamplerFilter::valueTreeChanged()
{
    // Repeated triggers merge into one pending update, so a setter that changes three properties
    // need not load the files three times.
    triggerAsyncUpdate();
    AudioFilter::valueTreeChanged();
}

void SamplerFilter::handleAsyncUpdate()
{
    rebuildSounds();
}

//==============================================================================
void SamplerFilter::setExcerpt (SamplerSound& s, double start, double length)
{
    CRASH_TRACER;
    auto info = s.file.getInfo();

    if (s.file.isNull() || info.sampleRate <= 0.0)
    {
        AudioFile fromProject (s.mediaId);

        if (fromProject.isValid())
        {
            s.file = fromProject;
            info = s.file.getInfo();
        }
    }

    if (s.file.isNull() || info.sampleRate <= 0.0)
    {
        juce::Logger::writeToLog ("*** ERROR: Sampler sound \"" + s.name + "\" has no readable audio file"
                                    + (s.file.isNull() ? juce::String (" (media item " + s.mediaId.toString() + " not found)")
                                                       : juce::String (": " + s.file.file.getFullPathName())));
        // The sound is emptied but stays in the list, so the sounds after it keep their indexes.
        s.file = {};
        s.fileSampleRate = 0.0;
        s.audio.setSize (0, 0);
        return;
    }

    const double sr = info.sampleRate;
    const double duration = (double) info.lengthInSamples / sr;
    const double minLength = silenceAfterExcerpt / sr;

    s.fileSampleRate = sr;
    // The start is kept at least 32 samples before the end of the file, and at 0 for files shorter
    // than that.
    s.startTime = start < 0.0 ? 0.0 : std::max (0.0, std::min (start, duration - minLength));

    // In a 10 s file with the start at 4 s, a length of 8 becomes 6, and a length of 0 or less
    // also means the remaining 6.
    if (length > 0.0 && length < minLength)
        s.length = minLength;
    else if (length > 0.0)
        s.length = std::min (length, duration - s.startTime);
    else
        s.length = duration - s.startTime;

    s.length = std::max (0.0, s.length);
    s.startSample = EffectHelpers::roundToEven (sr * s.startTime);
    s.numSamples = std::max (0, EffectHelpers::roundToEven (sr * s.length));

    const int numChannels = juce::jlimit (1, 2, info.numChannels);
    s.audio.setSize (numChannels, s.numSamples + silenceAfterExcerpt, false, true, false);
    // Clearing the whole buffer provides the silent tail and leaves silence where reading fails
    // later.
    s.audio.clear();

    auto reader = AudioFileManager::getInstance()->cache.createReader (s.file);

    if (reader == nullptr)
    {
        juce::Logger::writeToLog ("*** ERROR: Sampler sound \"" + s.name + "\" can't read " + s.file.file.getFullPathName());
        return;
    }

    // An excerpt of 20000 samples is read as 8192, 8192 and 3616. A failed chunk ends the loop,
    // and the chunks before it are kept.
    for (int done = 0; done < s.numSamples;)
    {
        const int chunk = std::min (readChunkSize, s.numSamples - done);
        reader->readPosition = s.startSample + done;

        // A timeout below 0 maps the file on this thread when the cache has not yet.
        if (! reader->readSamples (chunk, s.audio, done, true, true, -1))
        {
            juce::Logger::writeToLog ("*** ERROR: Sampler sound \"" + s.name + "\": reading failed in " + s.file.file.getFullPathName());
            break;
        }

        done += chunk;
    }

    // An excerpt cut from the middle of a waveform would click at its start, so a first sample
    // above 0.01 in either channel brings a 30-sample fade-in.
    bool startsInsideWaveform = false;

    for (int c = 0; c < s.audio.getNumChannels(); ++c)
        if (s.audio.getNumSamples() > 0 && std::abs (s.audio.getSample (c, 0)) > 0.01f)
            startsInsideWaveform = true;

    if (startsInsideWaveform)
        AudioFadeCurve::applyFadeToBuffer (s.audio, 0, std::min (fadeInSamples, s.audio.getNumSamples()),
                                           AudioFadeCurve::concave, 0.0f, 1.0f);
}

void SamplerFilter::rebuildSounds()
{
    CRASH_TRACER;
    // This run covers a pending update too, since it reads the current state.
    cancelPendingUpdate();

    juce::OwnedArray<SamplerSound> newSounds;
    int longest = 0;

    for (const auto& child : state)
    {
        if (! child.hasType (ModelIds::SOUND))
            continue;

        auto* s = newSounds.add (new SamplerSound());
        s->mediaId = ProjectItemID::fromString (child.getProperty (ModelIds::mediaId).toString());
        s->name = child.getProperty (nameID).toString();
        s->startTime = child.getProperty (startTimeID, 0.0);
        s->length = child.getProperty (lengthID, 0.0);

        const float gain = child.getProperty (ModelIds::gainDb, 0.0f);
        // NaN would pass through the limiter, as its comparisons are false, so it is replaced
        // first.
        s->gainDb = juce::jlimit (-48.0f, 48.0f, std::isnan (gain) ? 0.0f : gain);

        // Values that are not finite fall back to 0: the start of the file, and a length running
        // to its end.
        const double start = std::isfinite (s->startTime) ? s->startTime : 0.0;
        const double length = std::isfinite (s->length) ? s->length : 0.0;
        s->file = AudioFile (s->mediaId);
        setExcerpt (*s, start, length);

        s->keyNote = juce::jlimit (0, 127, (int) child.getProperty (ModelIds::keyNote, 0));
        s->minNote = juce::jlimit (0, 127, (int) child.getProperty (minNoteID, 0));
        s->maxNote = juce::jlimit (0, 127, (int) child.getProperty (maxNoteID, 0));

        const float pan = child.getProperty (panID, 0.0f);
        s->pan = juce::jlimit (-1.0f, 1.0f, std::isnan (pan) ? 0.0f : pan);
        s->openEnded = child.getProperty (openEndedID, false);

        longest = std::max (longest, s->audio.getNumSamples());
    }

    // Allocated here so that rendering a release never has to. addTo needs both channels, even for
    // mono sounds.
    juce::AudioBuffer<float> newScratch (2, longest + 10);
    newScratch.clear();

    {
        const juce::ScopedLock sl (lock);
        // Voices point into the old sounds' audio, so they must go under the same lock as the
        // swap.
        numVoices = 0;
        heldKeys.clear();
        sounds.swapWith (newSounds);
        std::swap (releaseScratch, newScratch);
    }

    // The old sounds and scratch buffer go here, outside the lock.
    newSounds.clear();
    changed();
}

//==============================================================================
void SamplerFilter::stopAllNotes()
{
    const juce::ScopedLock sl (lock);
    // Cuts the voices off without a release. Emptying the list is enough to free them, as
    // startVoice looks only at the list to see which are in use.
    numVoices = 0;
    heldKeys.clear();
}

int SamplerFilter::getNumPlayingVoices() const
{
    const juce::ScopedLock sl (lock);
    return numVoices;
}

// The caller must hold the lock and have checked that fewer than maxNumVoices are playing.
void SamplerFilter::startVoice (int note, const SamplerSound& s, int offset, float velocity)
{
    // A voice of the pool not in use: the pool holds exactly as many as may play.
    for (auto& v : voicePool)
    {
        if (std::find (voices.begin(), voices.begin() + numVoices, &v) != voices.begin() + numVoices)
            continue;

        v.start (note, s.keyNote, s.fileSampleRate, offset, s.audio, velocity, sampleRate,
                 s.gainDb, s.pan, s.numSamples, s.openEnded);
        voices[(size_t) numVoices++] = &v;
        return;
    }
}

void SamplerFilter::releaseVoicesOf (int note, int within)
{
    bool found = false;

    for (int i = 0; i < numVoices; ++i)
    {
        auto* v = voices[(size_t) i];

        if (v->noteNumber == note && ! v->openEnded)
        {
            v->releaseWithin (within);
            found = true;
        }
    }

    // Cleared only when a voice was released, so a key with nothing but open-ended voices keeps
    // its bit here.
    if (found)
        heldKeys.clearBit (note);
}

// Takes the full set of keys that should now be down and acts on the difference from the last set.
void SamplerFilter::playNotes (const juce::BigInteger& keys)
{
    const juce::ScopedLock sl (lock);

    if (keys == heldKeys)
        return;

    for (int i = 0; i < numVoices; ++i)
    {
        auto* v = voices[(size_t) i];

        if (! keys[v->noteNumber] && heldKeys[v->noteNumber] && ! v->openEnded)
            v->samplesLeft = 8;
    }

    // Going down from the top key gives the higher keys the voices when there are too few.
    // Velocity 0.75 is 5 dB below full.
    for (int k = 127; k >= 0; --k)
        if (keys[k] && ! heldKeys[k])
            for (auto* s : sounds)
                if (s->minNote <= k && k <= s->maxNote && s->canPlay() && numVoices < maxNumVoices)
                    startVoice (k, *s, 0, 0.75f);

    heldKeys = keys;
}

void SamplerFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);
    EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

    // Held for the whole block, so the sounds and the scratch buffer cannot be swapped while
    // voices read them.
    const juce::ScopedLock sl (lock);

    if (rc.midiBuffer != nullptr)
    {
        for (const auto& m : *rc.midiBuffer)
        {
            // Time stamps are in seconds: 0.01 at 44100 Hz is sample 441. Negative ones count as
            // the start of the block.
            const int offset = std::max (0, EffectHelpers::roundToEven (sampleRate * m.getTimeStamp()));
            const auto* raw = m.getRawData();
            const int size = m.getRawDataSize();

            if (size == 1 && raw[0] == 0xfd)
            {
                numVoices = 0;
                heldKeys.clear();
            }
            else if (m.isNoteOn())
            {
                const int k = m.getNoteNumber();

                // Voices already sounding on this key are released before the new ones start; the
                // other way round, the new voices would be released as well.
                if (numVoices > 0)
                    releaseVoicesOf (k, std::max (8, offset));

                for (auto* s : sounds)
                {
                    // Each sound whose range holds the key gets its own voice, as long as the pool
                    // has one left.
                    if (s->minNote <= k && k <= s->maxNote && s->canPlay() && numVoices < maxNumVoices)
                    {
                        heldKeys.setBit (k);
                        startVoice (k, *s, offset, (float) m.getVelocity() * (1.0f / 127.0f));
                    }
                }
            }
            else if (m.isNoteOff())
            {
                // JUCE also reports a note-on with velocity 0 as a note-off, so it ends up here.
                const int k = m.getNoteNumber();

                if (numVoices > 0)
                    releaseVoicesOf (k, std::max (8, offset));

                heldKeys.clearBit (k);
            }
            else if (m.isControllerOfType (123) || m.isControllerOfType (120))
            {
                // Controllers 123 (all notes off) and 120 (all sound off) are treated alike:
                // voices stop at once, open-ended ones included.
                numVoices = 0;
                heldKeys.clear();
            }
        }
    }

    // Checked after the MIDI, so notes are taken in even when there is no audio to render.
    if (numVoices == 0 || buffer.getNumChannels() == 0 || rc.numSamples <= 0)
        return;

    buffer.setNotClear();

    // Runs backwards because removing a voice moves the later ones down: those have already been
    // rendered, so none is skipped or played twice.
    for (int i = numVoices; --i >= 0;)
    {
        auto* v = voices[(size_t) i];
        v->addTo (buffer, rc.startSample, rc.numSamples, releaseScratch);

        if (v->finished)
        {
            for (int j = i; j < numVoices - 1; ++j)
                voices[(size_t) j] = voices[(size_t) j + 1];

            --numVoices;
        }
    }
}

} // namespace quorvelle_engine
