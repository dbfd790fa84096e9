#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <mutex>

namespace quorvelle_engine
{

struct AudioFileInfo;

/** An audio source described as a musical loop: the beats between its in and out
    markers (and so its tempo), its time signature, whether it is a one-shot, its root
    key, its beat points and its tags, over a "LOOPINFO" tree.

    Every read and write takes the object's own recursive lock, because render and
    analysis jobs read the same object as the message thread. Writes go through the
    undo manager given at construction.

    Copy on write: before each write, a state that another juce::ValueTree handle also
    holds is replaced by a deep copy, so other holders keep the old values. When the tree
    was a child of another tree at construction, the copy takes the old node's place in
    that parent (removed and inserted at the same index, through the undo manager). When
    an undo or redo of the undo manager puts another node in its place, the object works
    on that node from then on.
*/
class LoopInfo  : private juce::ValueTree::Listener
{
public:
    /** Works on the given tree itself (no copy) and adds the missing defaults. */
    LoopInfo (const juce::ValueTree& state, juce::UndoManager*);

    /** An owner that puts the object's tree into its own only when the object is first
        written (a clip loaded without its "LOOPINFO", say).
    */
    struct StatePlacer
    {
        virtual ~StatePlacer() = default;

        /** Puts the object's new tree into the owner's, through the undo manager given
            (that of the write, or none) where the owner allows it.
        */
        virtual void placeLoopInfoState (const juce::ValueTree& newState, juce::UndoManager*) = 0;
    };

    /** Works on the given tree as the first constructor does, but adds no defaults; and
        while the tree stands in no parent (one tree of defaults, never written, can
        serve many objects), the next write works on a deep copy of it that the placer
        puts into its owner's tree. That happens again whenever the tree it works on
        leaves its parent (an undo of the write that put it there, say).
    */
    LoopInfo (const juce::ValueTree& unplacedState, juce::UndoManager*, StatePlacer&);

    /** A private object over a deep copy of the source, without undo manager; no
        defaults are added.
    */
    explicit LoopInfo (const juce::ValueTree& source);

    /** A private object over a new "LOOPINFO" tree with the defaults. */
    LoopInfo();

    /** A private deep copy of another object's state. */
    LoopInfo (const LoopInfo&);

    ~LoopInfo() override;

    /** Takes the other's properties and children. When this tree has a parent they are
        copied into it through the undo manager (properties the other lacks are removed);
        otherwise this object's state becomes a deep copy of the other's. Only this
        object's lock is taken.
    */
    LoopInfo& operator= (const LoopInfo&);

    /** Writes each default property that the tree lacks, through the undo manager:
        numBeats 0, denominator 0, numerator 0, oneShot 0, bpm 0, rootNote -1,
        inMarker 0, outMarker -1. Present properties keep their values.
    */
    void initialiseDefaults();

    /** The current state handle (shared with this object). */
    juce::ValueTree getState() const;

    /** For an object made with a placer: works on the given tree (one of its owner's
        children, put there by its placer or put back by a redo) from now on.
    */
    void takePlacedState (const juce::ValueTree&);

    /** For an object made with a placer: true while its tree stands in no parent (or
        it has none), and so would be put in place by the next write.
    */
    bool isUnplaced() const;

    /** The state handle, the tree first put in place as a write would put it: for a
        caller that writes into the tree itself.
    */
    juce::ValueTree getStateToWrite();

    // Missing properties read as zero of the kind asked for.
    double getNumBeats() const;
    int getNumerator() const;
    int getDenominator() const;
    int getRootNote() const;
    bool isOneShot() const;
    juce::int64 getInMarker() const;
    juce::int64 getOutMarker() const;

    /** The length in beats and both parts of the time signature, read together under
        one taking of the lock (what a clip fills in from its source when it is missing).
    */
    struct BeatsAndSignature
    {
        double numBeats = 0.0;
        int numerator = 0, denominator = 0;
    };

    BeatsAndSignature getBeatsAndSignature() const;

    void setInt (const juce::Identifier&, int);
    void setDouble (const juce::Identifier&, double);
    void setInt64 (const juce::Identifier&, juce::int64);
    void setOneShot (bool);

    /** Not a one-shot, more than 0 beats and a time signature with numerator and
        denominator of at least 1.
    */
    bool isLoopable() const;

    /** numBeats over the duration between the markers (outMarker -1, or one beyond the
        file's end, meaning the end); 2.0 (120 bpm) when that cannot be worked out.
    */
    double getBeatsPerSecond (const AudioFileInfo&) const;

    /** Retunes the loop to a new tempo by scaling numBeats (at least 1.0); the markers
        stay. Nothing for tempos outside 30 .. 1000, an unreadable file or no change.
    */
    void setBpm (double newBpm, const AudioFileInfo&);

    struct LoopPoint
    {
        juce::int64 value = 0;   // sample position in the source
        int type = 0;            // 0: from the source's metadata; 1: found by beat detection
    };

    int getNumLoopPoints() const;

    /** The point at the index; {0, 0} when there is none. */
    LoopPoint getLoopPoint (int index) const;

    void addLoopPoint (juce::int64 value, int type);
    void changeLoopPoint (int index, juce::int64 value, int type);

    /** Removes the point, and the "LOOPPOINTS" child with its last point. */
    void deleteLoopPoint (int index);

    void addTag (const juce::String& name);

    /** For the span of its life, this object's writes go through no undo manager: for
        values worked out from the source (not a user's change), which undoing must not
        take back.
    */
    struct ScopedWritesWithoutUndo
    {
        explicit ScopedWritesWithoutUndo (LoopInfo& l) noexcept : info (l), saved (l.undoManager)   { info.undoManager = nullptr; }
        ~ScopedWritesWithoutUndo() noexcept                                                        { info.undoManager = saved; }

        LoopInfo& info;
        juce::UndoManager* const saved;

        JUCE_DECLARE_NON_COPYABLE (ScopedWritesWithoutUndo)
    };

    /** The lock every operation takes; hold it to read several values consistently.
        Recursive, and a plain mutex: no thread that takes it is the audio thread, so it
        does without the priority inheritance of juce::CriticalSection, which made each
        of the dozen reads and writes of a clip's loading cost several times as much.
    */
    using Lock = std::recursive_mutex;
    using ScopedLock = std::lock_guard<Lock>;
    Lock& getLock() const noexcept                          { return lock; }

private:
    juce::ValueTree state;
    mutable Lock lock;
    juce::UndoManager* undoManager = nullptr;
    StatePlacer* placer = nullptr;
    bool stateHadParent = false;

    // Once a write has put a copy in the parent, the parent is watched for the undo or
    // redo that puts another node in the copy's place.
    juce::ValueTree watchedParent;
    bool stateTakenByUndo = false;

    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;

    void makeStateUnique();
    juce::var read (const juce::Identifier&) const;
    void write (const juce::Identifier&, const juce::var&);
};

/** The names of a MIDI note's pitch class: the one name when sharp and flat spellings
    agree ("C"), else the sharp name, the flat name and both joined by " / ". One empty
    string for notes outside 0 .. 127.
*/
juce::StringArray getMidiNoteNames (int midiNote);

} // namespace quorvelle_engine
