#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/selection/quorvelle_ReferenceCountedSelectable.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

namespace quorvelle_engine
{

class AudioNode;
class TempoSequence;

/** Reads a decimal integer leniently: leading white space is skipped, an optional sign
    taken, digits read up to the first other character; a text without digits is 0.
*/
int readLenientInt (const juce::String&);

/** The lenient integers of a text split at any of the separator characters; empty
    tokens read as 0 unless they are skipped.
*/
juce::Array<int> readLenientIntList (const juce::String& text, const juce::String& separators, bool skipEmptyTokens);

//==============================================================================
/** A clip that plays MIDI notes from a drum-machine style grid.

    The CLIP tree holds the channels (CHANNELS: one CHANNEL per grid row, each a note on
    a MIDI channel), the patterns (PATTERNS: PATTERN grids with one row per channel) and
    "sequence", the comma-separated indices of the patterns that play one after another
    from the clip's content start. When the sequence is used up, the last section
    repeats, or the whole sequence when "repeatSequence" is set.

    Editors never change the section objects: they write "sequence" and the clip
    rebuilds its sections from it, so undo and redo need no extra code. Every rebuild
    sends a change message. Playback gets a generated note sequence; only "volDb" and
    "mute" are read live. Message thread only.
*/
class StepClip  : public Clip,
                  public juce::ChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StepClip>;

    StepClip (const juce::ValueTree&, ProjectItemID, ClipTrack&);
    ~StepClip() override;

    /** A clip holds at most this many channels. */
    static constexpr int maxNumChannels = 20;

    /** The velocity a step gets when it is switched on over a stored 0. */
    static constexpr int defaultStepVelocity = 96;

    //==============================================================================
    /** One row of the grid: a note on a MIDI channel, with a base velocity, a groove
        template name and a display name, over a CHANNEL element of CHANNELS.
    */
    class Channel  : public Selectable
    {
    public:
        Channel (StepClip&, const juce::ValueTree&);
        ~Channel() override;

        juce::String getSelectableDescription() override    { return {}; }

        /** The position of the element among the children of CHANNELS, -1 when none. */
        int getIndex() const;

        /** The name, or the 1-based position when the name is empty. */
        juce::String getDisplayName() const;

        StepClip& clip;
        juce::ValueTree state;
        juce::CachedValue<int> channel, note, velocity;
        juce::CachedValue<juce::String> groove, name;

    private:
        JUCE_DECLARE_NON_COPYABLE (Channel)
    };

    /** Keeps one Channel object per CHANNEL child of CHANNELS, in element order. */
    class ChannelList  : public ValueTreeObjectList<Channel>
    {
    public:
        ChannelList (StepClip&, const juce::ValueTree& channelsTree);
        ~ChannelList() override;

        bool isSuitableChild (const juce::ValueTree&) const override;
        Channel* createNewObject (const juce::ValueTree&) override;
        void destroyObject (Channel*) override;
        void objectWasAdded (Channel*) override      {}
        void objectWasRemoved (Channel*) override    {}
        void objectsWereReordered() override         {}

        StepClip& clip;

    private:
        JUCE_DECLARE_NON_COPYABLE (ChannelList)
    };

    //==============================================================================
    /** A light handle on one PATTERN element; cheap to copy, it never caches values.
        An invalid state means the pattern does not exist.
    */
    class Pattern
    {
    public:
        /** No pattern. */
        Pattern() = default;
        Pattern (const StepClip&, int index);
        Pattern (const StepClip&, const juce::ValueTree&);

        /** The most steps a pattern plays, and the shortest and longest step in beats:
            stored values beyond them are read as these limits.
        */
        static constexpr int maxNumNotes = 1024;
        static constexpr double minNoteLength = 1.0 / 64.0, maxNoteLength = 64.0;

        /** "numNotes", within 0 to maxNumNotes. */
        int getNumNotes() const;
        /** "noteLength" in beats, within minNoteLength and maxNoteLength (so that a
            pattern is never so short that a clip repeats it without end); 0 (nothing
            plays) for a value that is not a positive number.
        */
        double getNoteLength() const;
        void setNumNotes (int);
        void setNoteLength (double);

        /** The row's steps, velocities and gates as stored, read no further than
            maxNumNotes steps (stored rows may be of any length).
        */
        juce::BigInteger getChannelSteps (int channel) const;
        juce::Array<int> getVelocities (int channel) const;
        juce::Array<double> getGates (int channel) const;

        /** Writes the row's steps; rows up to the channel are made when they are missing
            (an empty set never makes one).
        */
        void setChannelSteps (int channel, const juce::BigInteger&);
        void setStep (int channel, int step, bool on);
        void setVelocity (int channel, int step, int velocity);
        void setGate (int channel, int step, double gate);
        void randomiseChannel (int channel);
        void randomiseSteps();
        void shiftChannel (int channel, bool later);
        void setEveryNthStep (int channel, int n);

        /** One row read once: steps, velocities and gates as stored. */
        struct CachedChannel
        {
            CachedChannel (const Pattern&, int channel);

            juce::BigInteger steps;
            juce::Array<int> velocities;
            juce::Array<double> gates;
        };

        const StepClip* clip = nullptr;
        juce::ValueTree state;

    private:
        juce::UndoManager* getUndoManager() const;
        juce::ValueTree getRow (int channel) const;
        void writeList (int channel, const juce::Identifier&, const juce::String&);
    };

    //==============================================================================
    /** One section of the sequence: the index of the pattern it plays. */
    class PatternInstance  : public ReferenceCountedSelectable
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PatternInstance>;

        PatternInstance (StepClip& c, int index) : clip (c), patternIndex (index) {}
        ~PatternInstance() override;

        juce::String getSelectableDescription() override;

        /** The position of this object in the clip's sections, -1 when it is no longer
            one of them.
        */
        int getSequenceIndex() const;

        Pattern getPattern() const      { return { clip, patternIndex }; }

        StepClip& clip;
        const int patternIndex;

    private:
        JUCE_DECLARE_NON_COPYABLE (PatternInstance)
    };

    //==============================================================================
    juce::String getSelectableDescription() override;

    bool isMidi() const override                        { return false; }
    bool canGoOnTrack (ClipTrack&) override;
    bool canRelinkMissingFile() override                { return false; }

    bool supportsLooping() const override               { return false; }
    bool isLooping() const override                     { return false; }
    bool beatBasedLooping() const override              { return true; }

    bool isMuted() const override                       { return mute.get(); }
    void setMuted (bool) override;

    /** Opaque pure green, like a MIDI clip. */
    juce::Colour getDefaultColour() const override;

    /** Copies the common settings, the step settings, the channels, the patterns and
        the sequence from another step clip, without undo; other kinds copy nothing.
    */
    void copySettingsFrom (const Clip&) override;

    //==============================================================================
    // Channels.
    const juce::Array<Channel*>& getChannels() const noexcept   { return channelList->objectArray; }

    /** Adds a channel (10, note 60, velocity 96) at the index (negative or past the end:
        appended) and an empty row at the same index of every pattern. A clip that holds
        the most channels already refuses with a message.
    */
    void insertNewChannel (int index);

    /** Removes a channel and its row from every pattern; indices out of range do nothing. */
    void removeChannel (int index);

    //==============================================================================
    // Patterns.
    juce::Array<Pattern> getPatterns() const;

    /** Adds a pattern of 4 × the time signature's numerator steps of a quarter beat at
        the index (negative: appended). Returns the index, or the new number of patterns
        when appended.
    */
    int insertNewPattern (int index);

    /** Adds a copy of a pattern; the same result as insertNewPattern. */
    int insertPattern (const Pattern&, int index);

    /** Removes every pattern that no section plays and renumbers the sequence. */
    void removeUnusedPatterns();

    bool getCell (int patternIndex, int channel, int step) const;
    void setCell (int patternIndex, int channel, int step, bool on);

    //==============================================================================
    // The sequence of sections.
    const juce::ReferenceCountedArray<PatternInstance>& getPatternInstances() const noexcept   { return patternInstances; }

    /** Writes "sequence" from the pattern indices of the given sections. */
    void setPatternSequence (const juce::ReferenceCountedArray<PatternInstance>&);

    /** Inserts a section for the pattern (clamped to the patterns there are) at the
        position (negative or past the end: appended).
    */
    void insertPatternInstance (int patternIndex, int position);

    /** Replaces the section at the position (at or past the end: appended; negative:
        nothing) by one for the clamped pattern index.
    */
    void setPatternForInstance (int position, int patternIndex);

    /** Rebuilds the sections from "sequence"; sections whose pattern stays at the same
        position are kept.
    */
    void updatePatternInstances();

    //==============================================================================
    // Note generation and playback.
    /** The edit beats at which the successive sections start, from the content start up
        to the clip's end; at least one entry.
    */
    juce::Array<double> getPatternStartBeats() const;

    /** Adds the notes of the whole clip to the sequence, sorted and paired. With
        convertToSeconds the times are seconds from the clip's start, otherwise edit
        beats.
    */
    void generateMidiSequence (juce::MidiMessageSequence&, bool convertToSeconds) const;

    /** Adds the notes of one section starting at sectionStartBeat, cut to the clip's
        range in beats.
    */
    void generateMidiSequenceForChannels (juce::MidiMessageSequence&, bool convertToSeconds,
                                          const Pattern&, const TempoSequence&,
                                          double sectionStartBeat, double clipStartBeat,
                                          double clipEndBeat) const;

    /** The node that plays the clip's generated notes. */
    std::unique_ptr<AudioNode> createAudioNode();

    /** The section that plays as the k-th one from the content start, or null. */
    PatternInstance* getSectionForRepeat (int k) const;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    //==============================================================================
    CachedProperty<bool> repeatSequence { cachedProperties }, mute { cachedProperties };
    CachedProperty<float> volDb { cachedProperties };

private:
    std::unique_ptr<ChannelList> channelList;
    juce::ReferenceCountedArray<PatternInstance> patternInstances;

    /** The numerator of the time signature in force at the clip's start (4 without). */
    int getTimeSigNumeratorAtStart() const;
    int clampPatternIndex (int) const;
    juce::ValueTree getPatternsTree() const     { return state.getChildWithName (ModelIds::PATTERNS); }

    JUCE_DECLARE_NON_COPYABLE (StepClip)
};

} // namespace quorvelle_engine
