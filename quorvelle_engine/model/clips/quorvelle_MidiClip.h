#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/clips/quorvelle_UnmadeChildrenPlace.h>

#include <atomic>

namespace quorvelle_engine
{

class AudioNode;
class MidiCompManager;
class SelectedMidiEvents;

/** The clip that holds MIDI. Its events live in one or more takes, each a MidiList over
    a MIDISEQUENCE of the clip's tree (the single MIDISEQUENCE child, or the children of
    TAKES); the current take is the one that plays.

    Beside the common clip state it keeps the playback settings (level, mute, channel
    spreading, bank changes), a quantisation and a groove template applied when the
    playback sequence is built, and an optional loop range measured in beats.

    A clip loaded from a tree that holds neither its QUANTISATION nor its GROOVE makes the
    two (empty) only when one of them is first written: until then it reads as no
    quantisation, amount 1 and no groove, and the writers of its tree (the edit's file,
    the clipboard, copies for new clips) put them in, where making them on load would
    have put them (addUnmadeChildrenTo). Made later, they are made through the undo
    manager for defaults, within the write that needs them.

    Playback never reads the clip's lists: createAudioNode hands the node a snapshot of
    the generated message sequence; only the cached level and mute are read live.
    Message thread only.

    The clip's one listener of its state hears the changes of every tree below it: the
    takes and the quantisation listen to nothing themselves but are handed the changes
    of their trees by the clip, so that a clip adds no listener of its own to an edit.
*/
class MidiClip  : public Clip,
                  private QuantisationType::StateMaker
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiClip>;

    MidiClip (const juce::ValueTree&, ProjectItemID, ClipTrack&);
    ~MidiClip() override;

    //==============================================================================
    juce::String getSelectableDescription() override;
    void initialise() override;

    bool isMidi() const override                        { return true; }
    bool canGoOnTrack (ClipTrack&) override;
    bool canRelinkMissingFile() override                { return false; }

    bool isMuted() const override                       { return mute.get(); }
    void setMuted (bool) override;

    /** Opaque pure green. */
    juce::Colour getDefaultColour() const override;

    /** Copies the MIDI settings and the content of every take from another MIDI clip,
        without undo; clips of other kinds are ignored. The loop range stays.
    */
    void copySettingsFrom (const Clip&) override;

    //==============================================================================
    // Looping, in beats of the clip's content.
    bool supportsLooping() const override               { return true; }
    bool isLooping() const override                     { return loopLengthBeats.get() > 0.0; }
    bool beatBasedLooping() const override              { return isLooping(); }
    double getLoopStartBeats() const override           { return loopStartBeats.get(); }
    double getLoopLengthBeats() const override          { return loopLengthBeats.get(); }
    /** The loop start and length in seconds at the tempo in force at the clip's start. */
    double getLoopStart() const override;
    double getLoopLength() const override;

    /** Negative values become 0; sets the speed to 1 and, when the clip starts looping,
        remembers its length in beats as originalLength.
    */
    void setLoopRangeBeats (double startBeats, double lengthBeats) override;
    void setLoopRange (double startSeconds, double lengthSeconds) override;

    /** Loops the original length n times from the content visible at the clip start. */
    void setNumberOfLoops (int) override;

    /** Ends the loop, keeping at most one loop's worth of the content that played. */
    void disableLooping() override;

    /** Rescales the current take and the loop range along with the clip. */
    void scaleAround (double time, double factor) override;

    /** The tempo in beats per minute in force at the clip's start (120 without any). */
    double getStartTempo() const;

    //==============================================================================
    // Takes.
    /** The current take; the process-wide empty list when the clip has no takes. A
        stored current take outside the list reads as the nearest take.
    */
    MidiList& getSequence() const;

    /** The takes in their tree's order: the children of TAKES, or the clip's single
        MIDISEQUENCE when TAKES has none. Their lists are made from the tree when first
        asked for, from any thread (the first call publishes them whole; an edit's many
        clips that nothing reads or plays never make them); after that they follow the
        tree's changes on the message thread.
    */
    const juce::OwnedArray<MidiList>& getTakes() const;

    bool hasAnyTakes() const override                   { return getTakes().size() > 1; }
    int getCurrentTake() const override                 { return currentTake.get(); }
    juce::StringArray getTakeDescriptions() const override;
    void setCurrentTake (int) override;
    int getNumTakes (bool includeComps) const override;
    bool isCurrentTakeComp() const override;

    /** Keeps only the current take, as the clip's single MIDISEQUENCE. */
    void clearTakes() override;

    /** Asks first ("Delete Unused Takes"), then keeps only the current take. */
    void deleteAllUnusedTakes() override                { deleteAllUnusedTakes (true); }
    void deleteAllUnusedTakes (bool showWarning);

    /** Adds a take filled from the sequence and makes it the current one; the clip's
        single sequence first becomes take 0. Without MPE every channel message is put
        on the current take's channel.
    */
    void addTake (juce::MidiMessageSequence&, bool isMPE);

    /** The clip's comp manager, made and initialised on first use. */
    MidiCompManager* getCompManager();

    /** Makes one new clip per take that is no comp, on the clip's own track. */
    juce::ReferenceCountedArray<Clip> unpackTakes() override   { return unpackTakes (false); }

    /** As unpackTakes(), with every take on a new audio track below the clip's track
        when toNewTracks is set.
    */
    juce::ReferenceCountedArray<Clip> unpackTakes (bool toNewTracks);

    //==============================================================================
    // Playback.
    /** The looped copy of the current take while the clip loops (built on first use
        and kept until the clip's content or timing changes), else the current take.
    */
    MidiList& getSequenceLooped();

    /** A new list holding the loop range of the sequence repeated for as many passes
        as cover the content before the clip's start and the clip's length. Only for a
        looping clip.
    */
    std::unique_ptr<MidiList> createLoopedCopy (const MidiList&) const;

    /** The node that plays the clip: a snapshot of the playback sequence of the looped
        current take over the clip's time range, with the level and mute read live.
    */
    std::unique_ptr<AudioNode> createAudioNode();

    /** While set, only the notes of this selection (when it is selected somewhere)
        are exported for playback; the caller clears it again after rendering. A change
        of the current take deselects it everywhere and clears it, and the selection
        object clears it when it goes.
    */
    void setRenderSelection (SelectedMidiEvents* s) noexcept   { renderSelection = s; }

    /** The render selection; null when none is set or the object has gone. */
    SelectedMidiEvents* getRenderSelection() const noexcept;

    //==============================================================================
    // Editing operations.

    /** Replaces the clips by one new clip on the first one's track that holds what each
        played (looped content inside its visible range) at the same edit positions.
        Nothing when a clip has no track or its track is frozen. Undoable as one step.
    */
    static void mergeMidiClips (const juce::Array<MidiClip*>&);

    /** Deletes the events of the current take that lie before the clip's visible start
        (then moving the rest so that the offset becomes 0) and/or after its end.
    */
    void deleteNotesBeyondEnds (bool beyondStart, bool beyondEnd, juce::UndoManager*);

    /** Lengthens the note up to the next note of the list (in start order) that starts
        elsewhere; the clip's last note reaches endBeat (content beats).
    */
    void legatoNote (MidiNote&, const juce::Array<MidiNote*>& notes, juce::UndoManager*, double endBeat);

    //==============================================================================
    QuantisationType& getQuantisation() noexcept                { return quantisation; }
    const QuantisationType& getQuantisation() const noexcept    { return quantisation; }

    /** Takes another quantisation's type and amount, but only when its type differs. */
    void setQuantisation (const QuantisationType&);

    /** A content position in beats quantised on the edit's beat grid. */
    double getQuantisedContentBeat (double contentBeat) const;

    /** The edit beat at which the clip's content starts (clip start minus offset). */
    double getContentStartBeat() const;

    juce::String getGrooveTemplate() const              { return grooveTemplateName; }

    /** Names the groove template applied at playback (empty for none), through the edit's
        undo manager.
    */
    void setGrooveTemplate (const juce::String&);

    /** Puts into a copy of the clip's tree, taken as the tree stands now, the empty
        QUANTISATION and GROOVE that the clip has not made yet, where making them would put
        them; anything else is left alone. The same for the clip's element in a document.
    */
    void addUnmadeChildrenTo (juce::ValueTree& copyOfState) const override;
    void addUnmadeChildrenTo (juce::XmlElement& elementOfState) const override;

    int getMaxNumChannels() const                       { return maxNumChannels.get(); }
    float getVolumeDb() const                           { return volDb.get(); }
    bool getSendBankChange() const                      { return sendBankChange.get(); }
    bool getSendProgramChange() const                   { return sendProgramChange.get(); }
    bool isShowingNoteAutomation() const                { return showingNoteAutomation.get(); }
    double getOriginalLength() const                    { return originalLength.get(); }

    /** Set by the playback export when channel spreading had no free channel for a note;
        a change is announced to the clip's listeners.
    */
    bool hasChannelOverflow() const noexcept            { return channelOverflow; }
    void setChannelOverflow (bool);

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

    //==============================================================================
    CachedProperty<int> currentTake { cachedProperties }, maxNumChannels { cachedProperties };
    CachedProperty<float> volDb { cachedProperties };
    CachedProperty<double> loopStartBeats { cachedProperties },
                           loopLengthBeats { cachedProperties },
                           originalLength { cachedProperties };
    QuantisationType quantisation;
    CachedProperty<bool> sendProgramChange { cachedProperties }, mute { cachedProperties },
                         sendBankChange { cachedProperties },
                         showingNoteAutomation { cachedProperties };

private:
    // The GROOVE child and its "current", kept up to date by the clip's own listener,
    // which hears of the child's changes anyway: a cached property of a second tree
    // would give each clip a further tree handle and listener.
    juce::ValueTree grooveState;
    juce::String grooveTemplateName;

    // While the clip has made neither QUANTISATION nor GROOVE: where the two would stand.
    UnmadeChildrenPlace unmadeChildren;

    // Empty until takesMade is set, and then kept in step with the tree.
    mutable juce::OwnedArray<MidiList> takeLists;
    mutable std::atomic<bool> takesMade { false };
    mutable juce::SpinLock takesLock;

    juce::ReferenceCountedObjectPtr<MidiCompManager> compManager;
    bool channelOverflow = false;
    SelectedMidiEvents* renderSelection = nullptr;
    std::unique_ptr<MidiList> loopedSequence;

    /** The take lists, made from the tree on first need. */
    juce::OwnedArray<MidiList>& madeTakes() const;

    void dropLoopedCopy();
    void readGrooveTemplateCopy();

    /** Makes QUANTISATION and GROOVE where they are missing: both where they would stand
        when neither is made, otherwise the missing one at the end.
    */
    void makeDefaultChildren();
    void makeQuantisationState (QuantisationType&) override;

    /** Points the quantisation or the groove, while it has no tree, at a QUANTISATION or
        GROOVE child; false for any other tree, or when that one has its tree already.
    */
    bool bindDefaultChild (const juce::ValueTree&);
    bool isTakeParent (const juce::ValueTree&) const;

    /** The take whose element is the tree or holds it; null for any other tree, and
        while the take lists are not made (they read the tree whole when they are).
    */
    MidiList* findTakeHolding (const juce::ValueTree&) const;

    JUCE_DECLARE_NON_COPYABLE (MidiClip)
};

} // namespace quorvelle_engine
