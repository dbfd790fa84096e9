#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

class SelectionManager;
class RackFilterType;
class RackFilterTypeList;

//==============================================================================
/** The ordered chain of plug-ins of one owner: a track, a clip or the edit's master
    list. It mirrors the FILTER children of the owner's tree, taking each plug-in from
    the edit's cache, and follows additions, removals and moves of those children
    (through undo and redo as well).

    A FILTER child whose type no creator knows has no object here; its tree stays in
    the edit untouched, so it is saved as it was loaded (getUnavailableFilterStates
    lists such children for the views).
*/
class AudioFilterList
{
public:
    /** The owner's parts are set before initialise: the track of a track's list (a
        clip's track for a clip's list), the clip of a clip's list, neither for the master
        list.
    */
    explicit AudioFilterList (Edit&, Track* ownerTrack = nullptr, Clip* ownerClip = nullptr);
    ~AudioFilterList();

    /** Builds the object list over a TRACK, CLIP, MASTERFILTERS, TEMPOTRACK,
        FOLDERTRACK, MARKERTRACK or AUTOMATIONTRACK tree; false for other trees.
    */
    bool initialise (const juce::ValueTree& ownerState);

    /** The plug-ins in order, without references. */
    juce::Array<AudioFilter*> getFilters() const;
    int size() const;
    bool contains (const AudioFilter*) const;
    int indexOf (const AudioFilter*) const;

    /** Appends every plug-in in order, each with a new reference. */
    void addFiltersTo (juce::ReferenceCountedArray<AudioFilter>&) const;

    /** The FILTER children that have no plug-in object: types no creator knows. They are
        kept in the tree as they are.
    */
    juce::Array<juce::ValueTree> getUnavailableFilterStates() const;

    /** The most plug-ins a list may hold: 5 for a clip's, 16 for a track's, 4 for the
        master list.
    */
    int getMaximumNumFilters() const noexcept;

    static constexpr int maxNumClipFilters = 5;
    static constexpr int maxNumTrackFilters = 16;
    static constexpr int maxNumMasterFilters = 4;

    /** Puts the plug-in of a FILTER tree at an index (negative or past the end: after
        the last plug-in). A tree that sits in another list is moved. Null, with nothing
        changed, when the plug-in can't be made, the owner track refuses it or the list
        is full.
    */
    AudioFilter::Ptr insertFilter (const juce::ValueTree& filterState, int index);

    /** insertFilter with the plug-in's own tree; selects it alone in the manager given. */
    void insertFilterAndSelect (AudioFilter&, int index, SelectionManager*);

    /** Removes every FILTER child, last first, with undo. */
    void removeAllFilters();

    /** Inserts deep copies of the tree's children: at the end, or at the start in the
        tree's order.
    */
    void addFiltersFromState (const juce::ValueTree&, bool clearFirst, bool insertAtStart);

    /** True when the selection holds plug-ins that a new rack could wrap. */
    static bool canWrapFiltersInRack (const juce::Array<Selectable*>& selected);

    /** Moves the plug-ins that collectFiltersToWrap finds in the selection into a new rack
        type and puts an instance of it where the first of them was, as one undo step.
    */
    static void wrapFiltersInRack (const juce::Array<Selectable*>& selected);

    /** A new rack type of the list holding the plug-ins in series, wired from its inputs
        through each plug-in to its outputs, with pins named after the first plug-in's
        inputs and the last one's outputs. Null when the list can't make a rack type.
    */
    static juce::ReferenceCountedObjectPtr<RackFilterType> createRackTypeForFilters (const juce::ReferenceCountedArray<AudioFilter>&,
                                                                                    RackFilterTypeList&);

    /** Appends the default plug-ins of a new track: a VCA when asked, else a volume and a
        level meter. With the setting "remapPluginAutomationOnTempo" on, the first VCA and
        the first volume plug-in of the list then follow tempo changes.
    */
    void addDefaultFilters (bool useVcaInsteadOfVolume);

    /** Appends a volume plug-in and a level meter, each only when the list holds none of
        that kind (a track whose plug-ins were replaced keeps its fader and meter).
    */
    void ensureVolumeAndLevelMeter();

    /** A new FILTER tree of a type, with only its "type" set. */
    static juce::ValueTree createDefaultFilterState (const juce::String& type);

    //==============================================================================
    struct FilterList  : public ValueTreeObjectList<AudioFilter, juce::DummyCriticalSection>
    {
        FilterList (AudioFilterList&, const juce::ValueTree&);
        ~FilterList() override;

        bool isSuitableChild (const juce::ValueTree&) const override;
        AudioFilter* createNewObject (const juce::ValueTree&) override;
        void destroyObject (AudioFilter*) override;
        void objectWasAdded (AudioFilter*) override         {}
        void objectWasRemoved (AudioFilter*) override       {}
        void objectsWereReordered() override                {}

        void fill();

        AudioFilterList& owner;
    };

    /** A clip's list follows its clip to another track. */
    void setOwnerTrack (Track* t) noexcept                 { ownerTrack = t; }

    juce::ValueTree state;
    Edit& edit;
    Track* ownerTrack;
    Clip* const ownerClip;

private:
    std::unique_ptr<FilterList> filterList;

    JUCE_DECLARE_NON_COPYABLE (AudioFilterList)
};

//==============================================================================
/** The plug-ins of a selection that a new rack may wrap, in list order: the selected
    plug-ins, taken in selection order up to the first that may not go into a rack, sits
    in a rack already, has another parent than the first or is not in that parent's list.
    Empty unless their list positions are consecutive.
*/
juce::ReferenceCountedArray<AudioFilter> collectFiltersToWrap (const juce::Array<Selectable*>& selected);

/** True when a rack's tree holds a plug-in instance whose FILTER has this id. */
bool rackHoldsFilter (const juce::ValueTree& rackState, ProjectItemID);

} // namespace quorvelle_engine
