/*
 * Keeps the musical description of an audio source in one ValueTree, which other handles may
 * share, and gives each changed write a copy of its own before touching it. Property setters pass
 * through write(), which skips equal values and then calls makeStateUnique(); the loop point and
 * tag methods call makeStateUnique() themselves before they look up a child. The recursive lock
 * lets these methods call one another while holding it. After a copy has replaced a node in its
 * parent, the two listener callbacks follow undo and redo, so that state keeps naming the node the
 * parent really holds.
 */
#include "quorvelle_LoopInfo.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Whether the tree has a parent is noted now, because makeStateUnique() later puts its copy into a
// parent only for a tree that had one at this point.
LoopInfo::LoopInfo (const juce::ValueTree& v, juce::UndoManager* um)
    : state (v), undoManager (um), stateHadParent (v.getParent().isValid())
{
    initialiseDefaults();
}

LoopInfo::LoopInfo (const juce::ValueTree& unplacedState, juce::UndoManager* um, StatePlacer& p)
    : state (unplacedState), undoManager (um), placer (&p), stateHadParent (unplacedState.getParent().isValid())
{
}

LoopInfo::LoopInfo (const juce::ValueTree& source)
{
    const ScopedLock sl (lock);
    state = source.createCopy();
}

LoopInfo::LoopInfo()
    : state (ModelIds::LOOPINFO)
{
    initialiseDefaults();
}

// The delegated constructor deep-copies the tree and leaves the undo manager and placer null, so
// writes to the new object never reach the other's tree or its undo history.
LoopInfo::LoopInfo (const LoopInfo& other)
    : LoopInfo (other.getState())
{
}

LoopInfo::~LoopInfo()
{
    if (watchedParent.isValid())
        watchedParent.removeListener (this);
}

LoopInfo& LoopInfo::operator= (const LoopInfo& other)
{
    // Assigning to itself would remove the children below before they could be copied.
    if (this == &other)
        return *this;

    const ScopedLock sl (lock);

    // Placing comes first because it can give the state a parent, and that decides which branch
    // below runs.
    if (placer != nullptr && ! state.getParent().isValid())
        makeStateUnique();

    if (state.getParent().isValid())
    {
        // The node stays and only its contents change, so the parent and other handles see the new
        // values. Children are copied because a ValueTree node can stand in only one parent.
        state.copyPropertiesFrom (other.state, undoManager);
        state.removeAllChildren (undoManager);

        for (const auto& child : other.state)
            state.appendChild (child.createCopy(), undoManager);
    }
    else
    {
        state = other.state.createCopy();
    }

    return *this;
}

void LoopInfo::initialiseDefaults()
{
    const ScopedLock sl (lock);

    if (! state.isValid())
        return;

    // The value is made only for a property the tree lacks: a loaded clip's tree holds
    // them all.
    auto setDefault = [this] (const juce::Identifier& id, auto value)
    {
        // This writes to the node directly, without makeStateUnique(), so the defaults appear for
        // every holder of the tree.
        if (! state.hasProperty (id))
            state.setProperty (id, juce::var (value), undoManager);
    };

    setDefault (ModelIds::numBeats, 0.0);
    setDefault (ModelIds::denominator, 0);
    setDefault (ModelIds::numerator, 0);
    setDefault (ModelIds::oneShot, 0);
    setDefault (ModelIds::bpm, 0);
    setDefault (ModelIds::rootNote, -1);
    // The casts keep the markers 64 bits wide in the var. An out marker of -1 stands for the end
    // of the file, as getBeatsPerSecond() reads it.
    setDefault (ModelIds::inMarker, (juce::int64) 0);
    setDefault (ModelIds::outMarker, (juce::int64) -1);
}

juce::ValueTree LoopInfo::getState() const
{
    const ScopedLock sl (lock);
    return state;
}

void LoopInfo::takePlacedState (const juce::ValueTree& placed)
{
    const ScopedLock sl (lock);
    jassert (placer != nullptr && placed.getParent().isValid());
    state = placed;
    stateHadParent = true;
}

bool LoopInfo::isUnplaced() const
{
    const ScopedLock sl (lock);
    return placer != nullptr && ! state.getParent().isValid();
}

// Only an unplaced tree is copied here. One that already has a parent is returned as it is, even
// when other handles share it.
juce::ValueTree LoopInfo::getStateToWrite()
{
    const ScopedLock sl (lock);

    if (placer != nullptr && ! state.getParent().isValid())
        makeStateUnique();

    return state;
}

void LoopInfo::makeStateUnique()
{
    // The caller holds the lock.
    if (! state.isValid())
        return;

    // A tree not yet in its owner's (perhaps read by other objects too): the owner takes
    // a copy, which this object works on from now on.
    if (placer != nullptr && ! state.getParent().isValid())
    {
        // The state is switched to the copy before the placer runs, so anything the placer calls
        // back into finds the new tree.
        auto copy = state.createCopy();
        state = copy;
        stateHadParent = true;
        placer->placeLoopInfoState (copy, undoManager);
        return;
    }

    // One handle is this object's own; any other holder (a parent tree, another
    // LoopInfo, a copy of the handle) keeps the old node.
    if (state.getReferenceCount() <= 1)
        return;

    auto copy = state.createCopy();
    auto parent = state.getParent();

    // A parent's child list holds a reference too, so a tree in a parent counts at least two and
    // each changing write swaps in a fresh copy. A tree that had no parent at first is simply left
    // to its other holders.
    if (stateHadParent && parent.isValid())
    {
        // The index is read before the removal, so the copy lands in the same place among its
        // siblings.
        const int index = parent.indexOf (state);
        parent.removeChild (index, undoManager);
        parent.addChild (copy, index, undoManager);

        if (watchedParent != parent && undoManager != nullptr)
        {
            if (watchedParent.isValid())
                watchedParent.removeListener (this);

            watchedParent = parent;
            watchedParent.addListener (this);
        }
    }

    state = copy;
}

void LoopInfo::valueTreeChildRemoved (juce::ValueTree& from, juce::ValueTree& child, int)
{
    const ScopedLock sl (lock);

    // The removal made by makeStateUnique() also arrives here once the parent is watched. Testing
    // for a running undo or redo keeps that ordinary swap from being taken for one.
    if (from == watchedParent && child == state && undoManager != nullptr && undoManager->isPerformingUndoRedo())
        stateTakenByUndo = true;
}

void LoopInfo::valueTreeChildAdded (juce::ValueTree& to, juce::ValueTree& child)
{
    const ScopedLock sl (lock);

    // An undo takes a write's copy out and puts the node it replaced back; a redo the
    // other way round. Either way the node put back is the one the clip now holds.
    if (stateTakenByUndo && to == watchedParent && child.hasType (state.getType()))
    {
        state = child;
        stateTakenByUndo = false;
    }
}

juce::var LoopInfo::read (const juce::Identifier& id) const
{
    const ScopedLock sl (lock);
    return state.getProperty (id);
}

// A property the tree lacks is written even if its value would read the same, because
// hasProperty() is tested first.
void LoopInfo::write (const juce::Identifier& id, const juce::var& value)
{
    const ScopedLock sl (lock);

    // A value the tree holds already changes nothing: no copy, and nothing to undo (a
    // clip taking in its source again after each render writes the same values).
    if (state.hasProperty (id) && state.getProperty (id) == value)
        return;

    makeStateUnique();
    state.setProperty (id, value, undoManager);
}

double LoopInfo::getNumBeats() const          { return read (ModelIds::numBeats); }
int LoopInfo::getNumerator() const            { return read (ModelIds::numerator); }
int LoopInfo::getDenominator() const          { return read (ModelIds::denominator); }
int LoopInfo::getRootNote() const             { return read (ModelIds::rootNote); }
bool LoopInfo::isOneShot() const              { return read (ModelIds::oneShot); }
juce::int64 LoopInfo::getInMarker() const     { return read (ModelIds::inMarker); }
juce::int64 LoopInfo::getOutMarker() const    { return read (ModelIds::outMarker); }

LoopInfo::BeatsAndSignature LoopInfo::getBeatsAndSignature() const
{
    const ScopedLock sl (lock);
    return { (double) state.getProperty (ModelIds::numBeats),
             (int) state.getProperty (ModelIds::numerator),
             (int) state.getProperty (ModelIds::denominator) };
}

void LoopInfo::setInt (const juce::Identifier& id, int value)            { write (id, value); }
void LoopInfo::setDouble (const juce::Identifier& id, double value)      { write (id, value); }
void LoopInfo::setInt64 (const juce::Identifier& id, juce::int64 value)  { write (id, value); }
void LoopInfo::setOneShot (bool shouldBeOneShot)                         { write (ModelIds::oneShot, shouldBeOneShot); }

bool LoopInfo::isLoopable() const
{
    return ! isOneShot() && getNumBeats() > 0.0 && getDenominator() >= 1 && getNumerator() > 0;
}

// With 6 beats between markers 0 and -1 in a file of 176400 samples at 44100 Hz, the duration is 4
// seconds and the result 1.5, which is 90 bpm. Zero beats give 0, not the fallback.
double LoopInfo::getBeatsPerSecond (const AudioFileInfo& info) const
{
    constexpr double fallback = 2.0;

    if (info.sampleRate == 0.0)
        return fallback;

    const auto in = getInMarker();
    auto end = getOutMarker();

    if (end == -1 || end > info.lengthInSamples)
        end = info.lengthInSamples;

    if (end <= 0)
        return fallback;

    // An in marker at or past the end makes this zero or negative, which leads to the fallback.
    const double duration = (double) (end - in) / info.sampleRate;

    return duration > 0.0 ? getNumBeats() / duration : fallback;
}

// The duration is fixed, so beats scale with tempo: 8 beats at 120 bpm become 6 at 90. The minimum
// of one beat can miss the tempo asked for: 1.5 beats at 120 bpm set to 60 would be 0.75, is
// stored as 1.0 and so plays as 80 bpm.
void LoopInfo::setBpm (double newBpm, const AudioFileInfo& info)
{
    if (info.sampleRate == 0.0 || newBpm < 30.0 || newBpm > 1000.0)
        return;

    const double currentBpm = getBeatsPerSecond (info) * 60.0;

    if (newBpm == currentBpm)
        return;

    // Without beats the current tempo is 0: the loop then gets one beat.
    const double scaled = currentBpm > 0.0 ? getNumBeats() * newBpm / currentBpm : 0.0;
    setDouble (ModelIds::numBeats, juce::jmax (1.0, scaled));
}

//==============================================================================
int LoopInfo::getNumLoopPoints() const
{
    const ScopedLock sl (lock);
    return state.getChildWithName (ModelIds::LOOPPOINTS).getNumChildren();
}

LoopInfo::LoopPoint LoopInfo::getLoopPoint (int index) const
{
    const ScopedLock sl (lock);
    const auto point = state.getChildWithName (ModelIds::LOOPPOINTS).getChild (index);

    if (! point.isValid())
        return {};

    return { (juce::int64) point.getProperty (ModelIds::value), (int) point.getProperty (ModelIds::type) };
}

void LoopInfo::addLoopPoint (juce::int64 value, int type)
{
    const ScopedLock sl (lock);
    makeStateUnique();

    if (! state.isValid())
        return;

    juce::ValueTree point (ModelIds::LOOPPOINT);
    point.setProperty (ModelIds::value, value, nullptr);
    point.setProperty (ModelIds::type, type, nullptr);

    auto points = state.getOrCreateChildWithName (ModelIds::LOOPPOINTS, undoManager);
    points.appendChild (point, nullptr);
}

void LoopInfo::changeLoopPoint (int index, juce::int64 value, int type)
{
    const ScopedLock sl (lock);
    // The copy is made before the point is looked up. A point fetched earlier would belong to the
    // old node, and the change would show for its other holders instead.
    makeStateUnique();
    auto point = state.getChildWithName (ModelIds::LOOPPOINTS).getChild (index);

    if (point.isValid())
    {
        point.setProperty (ModelIds::value, value, undoManager);
        point.setProperty (ModelIds::type, type, undoManager);
    }
}

void LoopInfo::deleteLoopPoint (int index)
{
    const ScopedLock sl (lock);
    makeStateUnique();
    auto points = state.getChildWithName (ModelIds::LOOPPOINTS);

    if (! points.isValid() || index < 0 || index >= points.getNumChildren())
        return;

    points.removeChild (index, undoManager);

    // The empty list goes through the undo manager as well, so undoing brings back the list
    // together with its last point.
    if (points.getNumChildren() == 0)
        state.removeChild (points, undoManager);
}

// Names are not compared with those present, so adding one twice leaves two tags.
void LoopInfo::addTag (const juce::String& name)
{
    const ScopedLock sl (lock);
    makeStateUnique();

    if (! state.isValid())
        return;

    juce::ValueTree tag (ModelIds::TAG);
    // The tag is filled in without undo because it is in no tree yet; undoing the append below
    // takes it away whole.
    tag.setProperty (ModelIds::name, name, nullptr);
    state.getOrCreateChildWithName (ModelIds::TAGS, undoManager).appendChild (tag, undoManager);
}

//==============================================================================
juce::StringArray getMidiNoteNames (int midiNote)
{
    if (midiNote < 0 || midiNote > 127)
        return juce::StringArray (juce::String());

    static const char* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flats[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Note 61 gives index 1 and so "C#", "Db" and "C# / Db"; note 60 gives index 0 and the single
    // name "C".
    const juce::String sharp (sharps[midiNote % 12]), flat (flats[midiNote % 12]);

    if (sharp == flat)
        return juce::StringArray (sharp);

    return { sharp, flat, sharp + " / " + flat };
}

} // namespace quorvelle_engine
