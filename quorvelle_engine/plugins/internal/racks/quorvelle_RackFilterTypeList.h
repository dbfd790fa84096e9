// The rack types of one edit, kept in step with its RACKFILTERS tree, and rack files.
#pragma once

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

namespace quorvelle_engine
{

//==============================================================================
/** The edit's rack types, one per RACKFILTER child of RACKFILTERS in child order.
    Rack instances find their type here by id; rack files (".qvlrack") enter the edit
    through importRackFiles.

    The list's array is changed on the message thread under its lock; the audio callback
    never takes it: it moves on a block count that the list's rack types share.
*/
class RackFilterTypeList
{
public:
    explicit RackFilterTypeList (Edit&);
    ~RackFilterTypeList();

    /** The extension of rack files. */
    static constexpr const char* rackFileExtension = ".qvlrack";

    /** (Re)builds the list over the edit's RACKFILTERS tree. */
    void initialise (const juce::ValueTree& rackFiltersTree);

    int size() const;
    RackFilterType::Ptr getRackType (int index) const;
    juce::ReferenceCountedArray<RackFilterType> getTypes() const;

    /** The first rack type whose id is this one, or null. */
    RackFilterType::Ptr getRackTypeForID (int rackId) const;

    /** A new empty rack type (named "New Rack", with the default pins), added with undo. */
    RackFilterType::Ptr addNewRackType();

    /** Takes every instance of the rack out of the edit, then the rack itself, with undo. */
    void removeRackType (const RackFilterType::Ptr&);

    /** The rack type with the tree's id, adding a copy of the tree to the edit when there
        is none. Null for a tree that is not a RACKFILTER or has id 0.
    */
    RackFilterType::Ptr getRackTypeForID (const juce::ValueTree& rackState);

    /** The first of the rack types that holds the plug-in, or null. */
    static RackFilterType::Ptr findRackTypeContaining (const juce::ReferenceCountedArray<RackFilterType>&,
                                                       const AudioFilter*);

    /** Adds the rack types of rack files whose ids the edit does not have yet; files that
        do not parse, and roots that are not racks with an id, are skipped with a log line.
        Returns the number of rack types added ("Rack types added!" is shown when any).
    */
    int importRackFiles (const juce::Array<juce::File>&);

    /** Writes a rack's state without automation to a rack file. */
    static bool saveRackFile (RackFilterType&, const juce::File&);

    /** Marks every rack type for its next block (audio thread: takes no lock). */
    void markAllRenderPending() noexcept;

    Edit& edit;
    juce::ValueTree state;

private:
    struct ValueTreeList;
    std::shared_ptr<std::atomic<juce::uint32>> blockCounter { std::make_shared<std::atomic<juce::uint32>> (0u) };
    std::unique_ptr<ValueTreeList> rackTypes;

    JUCE_DECLARE_NON_COPYABLE (RackFilterTypeList)
};

/** The rack types of an edit (kept by its plug-in cache); null while it has none. */
RackFilterTypeList* getRackList (const Edit&) noexcept;

} // namespace quorvelle_engine
