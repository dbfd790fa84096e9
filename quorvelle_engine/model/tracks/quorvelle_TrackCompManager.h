#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/selection/quorvelle_ReferenceCountedSelectable.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

namespace quorvelle_engine
{

class Edit;
class AudioTrack;

//==============================================================================
/** The comp groups of an edit, kept in its TRACKCOMPS element.

    A comp builds one performance out of takes that lie on several audio tracks: it
    divides the timeline into consecutive sections (COMPSECTION children of its TRACKCOMP)
    and names, for each, the one track heard there, or no track for a gap. A section
    stores only its end (in seconds or beats, as the comp counts); it starts where the
    section before it ends, the first at 0. Tracks join a comp through their "compGroup",
    the comp's index in the list.

    Message thread only; every change goes through the edit's undo manager.
*/
class TrackCompManager
{
public:
    explicit TrackCompManager (Edit&);
    ~TrackCompManager();

    /** Binds the manager to the edit's TRACKCOMPS element and builds its list. */
    void initialise (const juce::ValueTree& trackCompsState);

    //==============================================================================
    /** One section of a comp. */
    class CompSection  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<CompSection>;

        explicit CompSection (const juce::ValueTree&);
        ~CompSection() override;

        /** Re-reads a property of the element after it changed. */
        void updateFrom (const juce::Identifier&);

        juce::ValueTree state;
        ProjectItemID track;   // null for a gap
        double end = 0.0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CompSection)
        JUCE_DECLARE_NON_COPYABLE (CompSection)
    };

    /** A section with its start and its effective end (never before the start), in the
        comp's unit.
    */
    struct SectionRange
    {
        CompSection::Ptr compSection;
        juce::Range<double> timeRange;
    };

    //==============================================================================
    /** One comp group. */
    class TrackComp  : public ReferenceCountedSelectable,
                       public ValueTreeObjectList<CompSection>
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<TrackComp>;

        enum TimeFormat { seconds = 0, beats = 1 };

        TrackComp (Edit&, const juce::ValueTree&);
        ~TrackComp() override;

        juce::String getSelectableDescription() override;

        /** Every section in list order; with a track, only that track's sections (their
            starts are still taken from the full list).
        */
        juce::Array<SectionRange> getSectionRanges (AudioTrack* track = nullptr) const;

        /** Changes the unit and converts every section end so that it keeps its place in
            time. Nothing when the format is unchanged.
        */
        void setTimeFormat (TimeFormat);

        /** The span in seconds of the sections that name a track, each widened by half the
            crossfade on both sides; 0 to 0 when no section names a track.
        */
        juce::Range<double> getTimeRange() const;

        void setSectionTrack (juce::ValueTree& sectionState, ProjectItemID trackID);

        /** Adds a section for the track (or a gap for null) ending at the given end (an end
            before 0 is taken as 0), sorts the sections by end and returns the new one.
        */
        CompSection* addSection (AudioTrack*, double end);

        /** Splits the section holding the time into two at the time (a gap ending there
            when no section holds it); returns the section that now ends at the time. A
            section that already ends there is returned unchanged; a time at or before 0
            splits nothing and returns null.
        */
        CompSection* splitSectionAt (double time);

        /** Moves one border of a section; a section never becomes shorter than 0.01. */
        CompSection* setSectionEnd (CompSection&, double newEnd);

        /** Moves a whole section so that it ends at the new end. */
        CompSection* moveSection (CompSection&, double newEnd);

        void removeSection (CompSection&);

        /** Removes every section except the one to keep that lies wholly inside the range. */
        void removeSectionsWithin (juce::Range<double>, CompSection* sectionToKeep);

        /** The first section of the track with its start or end inside the range. For a
            start, isStart is set and the answer is the section before it (whose end is that
            border), or null for the first; for an end, the section itself.
        */
        CompSection* findSectionWithEdgeInRange (AudioTrack&, juce::Range<double>, bool& isStart) const;

        int getNumSections() const noexcept         { return objectArray.size(); }
        CompSection* getSection (int index) const   { return objectArray[index]; }

        /** Half the comp crossfade in seconds: the user setting "compCrossfadeMs" × 0.0005. */
        static double getHalfCrossfadeSeconds();

        juce::ValueTree state;
        juce::CachedValue<juce::String> name;
        juce::CachedValue<juce::Colour> includedColour, excludedColour;
        Edit& edit;
        juce::CachedValue<TimeFormat> timeFormat;

    private:
        bool isSuitableChild (const juce::ValueTree&) const override;
        CompSection* createNewObject (const juce::ValueTree&) override;
        void destroyObject (CompSection*) override;
        void objectWasAdded (CompSection*) override      {}
        void objectWasRemoved (CompSection*) override    {}
        void objectsWereReordered() override             {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        void sortSections();
        double getSectionStart (int index) const;
        double toSeconds (double timeInCompUnit) const;

        JUCE_DECLARE_NON_COPYABLE (TrackComp)
    };

    //==============================================================================
    /** The comps, one per TRACKCOMP child, in child order. */
    class TrackCompList  : public ValueTreeObjectList<TrackComp>
    {
    public:
        TrackCompList (Edit&, const juce::ValueTree&);
        ~TrackCompList() override;

        Edit& edit;

    private:
        bool isSuitableChild (const juce::ValueTree&) const override;
        TrackComp* createNewObject (const juce::ValueTree&) override;
        void destroyObject (TrackComp*) override;
        void objectWasAdded (TrackComp*) override    {}
        void objectWasRemoved (TrackComp*) override  {}
        void objectsWereReordered() override         {}

        JUCE_DECLARE_NON_COPYABLE (TrackCompList)
    };

    //==============================================================================
    /** Each comp's name, or "Comp Group" and its 0-based index when the name is empty. */
    juce::StringArray getCompNames() const;

    /** "<None>" for -1, the numbered default for an index outside the list. */
    juce::String getCompName (int index) const;

    void setCompName (int index, const juce::String&);

    /** Appends a comp and returns its index; -1 when the manager has no state. */
    int addGroup (const juce::String& name);

    /** Takes the comp's tracks out of it (compGroup -1), then removes it. Tracks of later
        comps keep their numbers.
    */
    void removeGroup (int index);

    /** The edit's audio tracks, depth first, whose compGroup is the index. */
    static juce::Array<AudioTrack*> getTracksInComp (Edit&, int index);

    int getNumGroups() const;
    TrackComp* getTrackComp (int index) const;

    Edit& edit;
    juce::ValueTree state;
    std::unique_ptr<TrackCompList> list;

private:
    JUCE_DECLARE_NON_COPYABLE (TrackCompManager)
};

} // namespace quorvelle_engine

namespace juce
{
    template <>
    struct VariantConverter<quorvelle_engine::TrackCompManager::TrackComp::TimeFormat>
    {
        using TimeFormat = quorvelle_engine::TrackCompManager::TrackComp::TimeFormat;
        static TimeFormat fromVar (const var& v)    { return (int) v == 1 ? TimeFormat::beats : TimeFormat::seconds; }
        static var toVar (TimeFormat f)             { return (int) f; }
    };
}
