// The edit's rack type list and the reading and writing of rack files.
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

// Keeps the rack types of an edit as objects that mirror the RACKFILTER children of one tree,
// finds them by id, and moves them to and from rack files. Types are added and removed by changing
// that tree with the edit's undo manager; the nested list follows the tree and makes or drops the
// objects, so a lookup straight after an addition finds the new type. Before initialise has
// supplied a valid tree nothing can be added, and lookups give null or an empty result.
struct RackFilterTypeList::ValueTreeList  : public ValueTreeObjectList<RackFilterType, juce::CriticalSection>
{
    ValueTreeList (RackFilterTypeList& l, const juce::ValueTree& v)
        : ValueTreeObjectList (v), list (l)
    {
        // Filling the list calls createNewObject, so it is done in this body: during the base
        // constructor the override is not yet in place and list is not yet bound.
        populateObjects();
    }

    // destroyObject is virtual too, so the objects are released while this class still exists; the
    // base destructor would no longer reach the override.
    ~ValueTreeList() override   { releaseAllObjects(); }

    bool isSuitableChild (const juce::ValueTree& v) const override  { return v.hasType (ModelIds::RACKFILTER); }

    RackFilterType* createNewObject (const juce::ValueTree& v) override
    {
        auto* type = new RackFilterType (list.edit, v);
        type->setBlockCounter (list.blockCounter);
        // The list's own reference is counted by hand and given back in destroyObject, so a Ptr
        // held elsewhere can outlive the list's entry.
        type->incReferenceCount();
        return type;
    }

    void destroyObject (RackFilterType* type) override   { type->decReferenceCount(); }
    void objectWasAdded (RackFilterType*) override       {}
    void objectWasRemoved (RackFilterType*) override     {}
    void objectsWereReordered() override                 {}

    RackFilterTypeList& list;
};

//==============================================================================
RackFilterTypeList::RackFilterTypeList (Edit& e) : edit (e) {}

RackFilterTypeList::~RackFilterTypeList()
{
    CRASH_TRACER;
    rackTypes.reset();
}

void RackFilterTypeList::initialise (const juce::ValueTree& v)
{
    CRASH_TRACER;
    state = v;
    rackTypes = std::make_unique<ValueTreeList> (*this, state);
}

int RackFilterTypeList::size() const
{
    return rackTypes != nullptr ? rackTypes->objectArray.size() : 0;
}

RackFilterType::Ptr RackFilterTypeList::getRackType (int index) const
{
    return rackTypes != nullptr ? rackTypes->objectArray[index] : nullptr;
}

juce::ReferenceCountedArray<RackFilterType> RackFilterTypeList::getTypes() const
{
    juce::ReferenceCountedArray<RackFilterType> result;

    if (rackTypes != nullptr)
        for (auto* t : rackTypes->objectArray)
            result.add (t);

    return result;
}

RackFilterType::Ptr RackFilterTypeList::getRackTypeForID (int rackId) const
{
    if (rackTypes != nullptr)
        for (auto* t : rackTypes->objectArray)
            if (t->rackId == rackId)
                return t;

    return {};
}

RackFilterType::Ptr RackFilterTypeList::addNewRackType()
{
    CRASH_TRACER;

    if (! state.isValid())
        return {};

    int newID = 0;

    // 0 is kept out because an absent or non-hexadecimal id reads as 0, which the tree overload
    // below takes as no id. An id already in the list is drawn again.
    while (newID == 0 || getRackTypeForID (newID) != nullptr)
        newID = RackFilterType::createNewRackID();

    juce::ValueTree v (ModelIds::RACKFILTER);
    // The id is set before the tree joins the edit, because the type is built from the tree when
    // the child is added. It needs no undo entry, as undoing the addition takes the whole child
    // away. An id of 255 is stored as "ff".
    v.setProperty (ModelIds::id, juce::String::toHexString (newID), nullptr);
    state.addChild (v, -1, &edit.getUndoManager());
    return getRackTypeForID (newID);
}

void RackFilterTypeList::removeRackType (const RackFilterType::Ptr& type)
{
    CRASH_TRACER;

    if (type == nullptr || rackTypes == nullptr || ! rackTypes->objectArray.contains (type.get()))
        return;

    // Instances let go of the rack before its tree leaves the edit, while its type is still in the
    // list.
    for (auto* f : edit.getAllFilters (false))
        if (auto* r = dynamic_cast<RackFilter*> (f))
            if (r->getRackType() == type.get())
                r->removeAllReferences();

    state.removeChild (type->state, &edit.getUndoManager());
}

RackFilterType::Ptr RackFilterTypeList::getRackTypeForID (const juce::ValueTree& v)
{
    if (! v.hasType (ModelIds::RACKFILTER))
        return {};

    const int rackId = v.getProperty (ModelIds::id).toString().getHexValue32();

    if (rackId == 0)
        return {};

    // A type already present wins: the incoming tree is neither compared nor merged, so the edit's
    // own rack stays as it is.
    if (auto existing = getRackTypeForID (rackId))
        return existing;

    if (! state.isValid())
        return {};

    // A tree can have just one parent, so a copy goes in and the caller's tree keeps its place.
    state.addChild (v.createCopy(), -1, &edit.getUndoManager());
    return getRackTypeForID (rackId);
}

RackFilterType::Ptr RackFilterTypeList::findRackTypeContaining (const juce::ReferenceCountedArray<RackFilterType>& types,
                                                                 const AudioFilter* f)
{
    for (auto* t : types)
        if (t->getFilters().contains (const_cast<AudioFilter*> (f)))
            return t;

    return {};
}

int RackFilterTypeList::importRackFiles (const juce::Array<juce::File>& files)
{
    CRASH_TRACER;
    const int before = size();
    juce::StringArray problems;

    for (const auto& file : files)
    {
        auto xml = SafeXmlParser::parseFile (file).xml;

        if (xml == nullptr)
        {
            writeLogLine ("Rack file " + file.getFullPathName() + " is not an XML document; it is skipped");
            problems.add (file.getFileName() + ": " + TRANS("the file is damaged or is not a rack file"));
            continue;
        }

        auto v = juce::ValueTree::fromXml (*xml);

        if (! v.hasType (ModelIds::RACKFILTER) || v.getProperty (ModelIds::id).toString().getHexValue32() == 0)
        {
            writeLogLine ("Rack file " + file.getFullPathName() + " does not hold a rack with an id; it is skipped");
            problems.add (file.getFileName() + ": " + TRANS("the file does not hold a rack"));
            continue;
        }

        // A grown list is the sign that this file's rack is new. When two files carry the same id,
        // the first raises the size from, say, 4 to 5 and the second leaves it at 5, so the second
        // reports no missing plug-ins.
        const int sizeBefore = size();
        auto rack = getRackTypeForID (v);

        // A rack that came in with plug-ins that can't be made keeps their places (so that
        // saving it loses nothing) but plays without them: say which they are.
        if (rack != nullptr && size() > sizeBefore)
            for (const auto& name : rack->getMissingFilterNames())
                problems.add (file.getFileName() + ": " + TRANS("the plug-in \"XYZ\" could not be loaded").replace ("XYZ", name));
    }

    const int added = size() - before;

    if (added > 0)
        showBubbleMessageError (TRANS("Rack types added!"));

    if (! problems.isEmpty())
        showWarningMessageBox (TRANS("Rack files"), TRANS("Some of the racks could not be loaded completely:") + "\n\n"
                                                      + problems.joinIntoString ("\n"));

    return added;
}

bool RackFilterTypeList::saveRackFile (RackFilterType& type, const juce::File& file)
{
    CRASH_TRACER;
    // The text is written as UTF-8 without a byte order mark; the result is false when the file
    // can't be written.
    return file.replaceWithText (type.createStateCopy (false).toXmlString(), false, false, "\n");
}

void RackFilterTypeList::markAllRenderPending() noexcept
{
    // The rack types hold this same counter, so one atomic step reaches them all without walking
    // the list, which would need its lock.
    blockCounter->fetch_add (1, std::memory_order_release);
}

RackFilterTypeList* getRackList (const Edit& edit) noexcept
{
    auto* cache = edit.getFilterCache();
    return cache != nullptr ? cache->getRackList() : nullptr;
}

} // namespace quorvelle_engine
