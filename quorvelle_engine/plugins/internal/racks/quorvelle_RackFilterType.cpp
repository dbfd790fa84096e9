// The rack type: its state, editing operations and the rendering of its graph.
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackRenderGraph.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <set>

namespace quorvelle_engine
{

namespace
{
    // Keeps a rack's plug-ins, pins and connections in one value tree and plays them as a render
    // graph shared by its instances. FilterList and ConnectionList mirror the tree as objects;
    // editing methods change the tree, whose listener callbacks reach triggerUpdate, which
    // rebuilds the graph while instances are active. registerInstance must come before process,
    // since it sets rate and block size and builds the first graph; the last deregisterInstance
    // drops it. An invalid item ID in a connection means the rack itself, and pin 0 is MIDI. The
    // lock guards the graph and the active instances against the thread that processes blocks.
    juce::Random& getRackRandom()
    {
        static juce::Random random;   // seeded from the clock on construction
        return random;
    }

    void runOnMessageThread (std::function<void()> f)
    {
        // Without a message manager there is no thread to hand the work to, and on the message
        // thread itself no hand-over is needed, so both cases run the function directly.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || mm->isThisTheMessageThread())
            f();
        else
            callBlocking (std::move (f));
    }
}

//==============================================================================
RackFilterConnection::RackFilterConnection (const juce::ValueTree& v, juce::UndoManager* um)
    : state (v)
{
    // The defaults matter for incomplete states: a missing src or dst reads as the rack itself,
    // and a missing pin as MIDI pin 0.
    src.referTo (state, ModelIds::src, um, ProjectItemID());
    dst.referTo (state, ModelIds::dst, um, ProjectItemID());
    srcPin.referTo (state, ModelIds::srcPin, um, 0);
    dstPin.referTo (state, ModelIds::dstPin, um, 0);
}

//==============================================================================
struct RackFilterType::FilterList  : public ValueTreeObjectList<FilterInfo, juce::DummyCriticalSection>
{
    FilterList (RackFilterType& r, const juce::ValueTree& v)
        : ValueTreeObjectList (v), rack (r)
    {
        // Filling the list creates plug-ins through createNewObject, so this is done on the
        // message thread even if the rack is constructed elsewhere.
        runOnMessageThread ([this] { populateObjects(); });
    }

    // The objects have to be released here and not in the base class destructor, where
    // destroyObject of this class could no longer be called.
    ~FilterList() override      { releaseAllObjects(); }

    bool isSuitableChild (const juce::ValueTree& v) const override   { return v.hasType (ModelIds::FILTERINSTANCE); }

    FilterInfo* createNewObject (const juce::ValueTree& v) override
    {
        auto* info = new FilterInfo();
        info->state = v;
        auto filterState = v.getChild (0);

        // An entry whose plug-in can't be made stays in the list with a null filter. getFilters
        // leaves it out and getMissingFilterNames reports it, and its saved state remains in the
        // tree.
        if (filterState.isValid())
            if (auto* cache = rack.edit.getFilterCache())
                info->filter = cache->getOrCreateFilterForState (filterState);

        return info;
    }

    void destroyObject (FilterInfo* info) override   { delete info; }

    // The rack may hear of a change before this list does; it looks again once the list
    // has caught up.
    void objectWasAdded (FilterInfo*) override       { rack.triggerUpdate(); }
    void objectWasRemoved (FilterInfo*) override     { rack.triggerUpdate(); }
    void objectsWereReordered() override             {}

    RackFilterType& rack;
};

struct RackFilterType::ConnectionList  : public ValueTreeObjectList<RackFilterConnection, juce::DummyCriticalSection>
{
    ConnectionList (RackFilterType& r, const juce::ValueTree& v)
        : ValueTreeObjectList (v), rack (r)
    {
        // No change of thread is needed here, because these objects only wrap their trees and
        // create no plug-ins.
        populateObjects();
    }

    ~ConnectionList() override  { releaseAllObjects(); }

    bool isSuitableChild (const juce::ValueTree& v) const override   { return v.hasType (ModelIds::FILTERCONNECTION); }

    RackFilterConnection* createNewObject (const juce::ValueTree& v) override
    {
        return new RackFilterConnection (v, &rack.edit.getUndoManager());
    }

    void destroyObject (RackFilterConnection* c) override   { delete c; }
    // The graph is built from the state and the filter list, not from this list, so a change here
    // calls for no second update.
    void objectWasAdded (RackFilterConnection*) override    {}
    void objectWasRemoved (RackFilterConnection*) override  {}
    void objectsWereReordered() override                    {}

    RackFilterType& rack;
};

//==============================================================================
int RackFilterType::createNewRackID()
{
    // Gives 0 to 0x3FFFFFE. Zero stands for "no ID", which is why readOrCreateID draws again when
    // it comes up.
    return getRackRandom().nextInt (0x3FFFFFF);
}

int RackFilterType::readOrCreateID (juce::ValueTree& v)
{
    const int existing = v.getProperty (ModelIds::id).toString().getHexValue32();

    if (existing != 0)
        return existing;

    int newID = 0;

    while (newID == 0)
        newID = createNewRackID();

    // Written without the undo manager, so that an undo can't take away the ID by which the
    // instances find this rack.
    v.setProperty (ModelIds::id, juce::String::toHexString (newID), nullptr);
    return newID;
}

RackFilterType::RackFilterType (Edit& e, const juce::ValueTree& v)
    : edit (e), state (v), rackId (readOrCreateID (state))
{
    CRASH_TRACER;
    rackName.referTo (state, ModelIds::name, &edit.getUndoManager(), {});

    if (rackName.get().isEmpty())
        rackName = TRANS("New Rack");

    // Both lists must exist before removeInvalidConnections runs below, since it walks the
    // connection list.
    filters = std::make_unique<FilterList> (*this, state);
    connections = std::make_unique<ConnectionList> (*this, state);

    // Pin numbers follow from the order of these children, so the MIDI pin has to come first. Pins
    // 1 and 2 are the ones a new RackFilter is routed to by default.
    if (! state.getChildWithName (ModelIds::OUTPUT).isValid())
        for (auto* name : { "midi output", "output 1 (left)", "output 2 (right)" })
            state.appendChild (juce::ValueTree (ModelIds::OUTPUT, { { ModelIds::name, name } }), nullptr);

    if (! state.getChildWithName (ModelIds::INPUT).isValid())
        for (auto* name : { "midi input", "input 1 (left)", "input 2 (right)" })
            state.appendChild (juce::ValueTree (ModelIds::INPUT, { { ModelIds::name, name } }), nullptr);

    if (state.hasProperty (ModelIds::windowPos))
    {
        // Reads the text that saveWindowState writes: "10 20 300 200" means x 10, y 20, width 300
        // and height 200.
        auto parts = juce::StringArray::fromTokens (state.getProperty (ModelIds::windowPos).toString().trimStart(), ",; \t\r\n", {});
        parts.removeEmptyStrings();
        windowState.bounds = { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
    }

    windowState.windowLocked = (bool) state.getProperty (ModelIds::windowLocked, false);

    removeInvalidConnections();
    // The rack starts to listen last, so that filling in a name, default pins and the clean-up
    // above don't reach its own callbacks while it is being constructed.
    state.addListener (this);
}

RackFilterType::~RackFilterType()
{
    CRASH_TRACER;
    notifyListenersOfDeletion();
    // The order counts: first no more callbacks, then the graph, which holds references to the
    // plug-ins, and the lists last. The graph is taken out under the lock but deleted after it, so
    // the lock is held just for a pointer move.
    state.removeListener (this);

    std::unique_ptr<RenderGraph> old;

    {
        const juce::ScopedLock sl (lock);
        old = std::move (graph);
    }

    old.reset();
    connections.reset();
    filters.reset();
}

juce::String RackFilterType::getSelectableDescription()
{
    return TRANS("Plugin Rack");
}

//==============================================================================
int RackFilterType::getNumPins (const juce::Identifier& type) const
{
    int n = 0;

    for (const auto& c : state)
        if (c.hasType (type))
            ++n;

    return n;
}

juce::ValueTree RackFilterType::getPinTree (const juce::Identifier& type, int pin) const
{
    if (pin < 0)
        return {};

    // The counter goes down only at children of the right type, because && stops at the others.
    // With the children OUTPUT, OUTPUT, INPUT, INPUT, input pin 1 passes the first INPUT (1
    // becomes 0) and returns the second.
    for (const auto& c : state)
        if (c.hasType (type) && pin-- == 0)
            return c;

    return {};
}

juce::StringArray RackFilterType::getInputNames() const
{
    juce::StringArray names;

    for (const auto& c : state)
        if (c.hasType (ModelIds::INPUT))
            names.add (c.getProperty (ModelIds::name).toString());

    return names;
}

juce::StringArray RackFilterType::getOutputNames() const
{
    juce::StringArray names;

    for (const auto& c : state)
        if (c.hasType (ModelIds::OUTPUT))
            names.add (c.getProperty (ModelIds::name).toString());

    return names;
}

namespace
{
    juce::StringArray numberAudioPins (const juce::StringArray& names)
    {
        // The MIDI pin is left out, so entry 0 of the result is pin 1, shown as "1. " and its
        // name.
        juce::StringArray result;

        for (int i = 1; i < names.size(); ++i)
            result.add (juce::String (i) + ". " + names[i]);

        return result;
    }
}

juce::StringArray RackFilterType::getNumberedInputNames() const     { return numberAudioPins (getInputNames()); }
juce::StringArray RackFilterType::getNumberedOutputNames() const    { return numberAudioPins (getOutputNames()); }

int RackFilterType::addPin (const juce::Identifier& type, int index, const juce::String& name)
{
    const int numPins = getNumPins (type);

    // The limit counts the MIDI pin as well; callers have to expect -1.
    if (numPins >= maxNumPins)
        return -1;

    auto* um = &edit.getUndoManager();
    const bool isInput = type == ModelIds::INPUT;
    // Held over the whole change, so that no block is processed while connections and pins
    // disagree. The changes below rebuild the graph, which takes the same lock again; that works
    // because a CriticalSection can be re-entered by its thread.
    const juce::ScopedLock sl (lock);

    if (index >= 0)
    {
        // Connections store pin numbers, so those at or above the new pin move up to stay with
        // their pins. For a new input at 2, a connection from rack pin 2 becomes 3 and one from
        // pin 1 stays. An end on a plug-in is not touched.
        for (auto* c : connections->objectArray)
        {
            if (isInput && c->src.get().isInvalid() && c->srcPin.get() >= index)
                c->srcPin = c->srcPin.get() + 1;
            else if (! isInput && c->dst.get().isInvalid() && c->dstPin.get() >= index)
                c->dstPin = c->dstPin.get() + 1;
        }
    }

    int position = state.getNumChildren();

    if (index < 0)
    {
        position = 0;

        // A negative index appends: the new pin goes right behind the last one of its type, and
        // its number is the old pin count, which is returned.
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            if (state.getChild (i).hasType (type))
            {
                position = i + 1;
                break;
            }
        }
    }
    else if (auto existing = getPinTree (type, index); existing.isValid())
    {
        // Inserting before the pin that has this number now gives the number to the new pin. If
        // the index equals the pin count there is none, and the new pin goes to the end of the
        // state.
        position = state.indexOf (existing);
    }

    state.addChild (juce::ValueTree (type, { { ModelIds::name, name } }), position, um);
    return index < 0 ? numPins : index;
}

int RackFilterType::addInput (int index, const juce::String& name)     { return addPin (ModelIds::INPUT, index, name); }
int RackFilterType::addOutput (int index, const juce::String& name)    { return addPin (ModelIds::OUTPUT, index, name); }

void RackFilterType::removePin (const juce::Identifier& type, int pin)
{
    auto pinTree = getPinTree (type, pin);

    if (! pinTree.isValid())
        return;

    auto* um = &edit.getUndoManager();
    const bool isInput = type == ModelIds::INPUT;
    const juce::ScopedLock sl (lock);

    // Works on a copy of the array, because removing a connection's tree also changes the list.
    // The connection object may be gone after removeChild, so its end and pin are read beforehand.
    auto all = getConnections();

    for (int i = all.size(); --i >= 0;)
    {
        auto* c = all.getUnchecked (i);
        const bool rackEnd = isInput ? c->src.get().isInvalid() : c->dst.get().isInvalid();
        const int p = isInput ? c->srcPin.get() : c->dstPin.get();

        if (rackEnd && p == pin)
            state.removeChild (c->state, um);
    }

    // Runs after the pin's own connections are gone, otherwise they could not be told from those
    // that move down. Removing pin 2 turns 3 into 2 and leaves 1 as it is.
    for (auto* c : connections->objectArray)
    {
        if (isInput && c->src.get().isInvalid() && c->srcPin.get() > pin)
            c->srcPin = c->srcPin.get() - 1;
        else if (! isInput && c->dst.get().isInvalid() && c->dstPin.get() > pin)
            c->dstPin = c->dstPin.get() - 1;
    }

    state.removeChild (pinTree, um);
    removeInvalidConnections();
}

void RackFilterType::removeInput (int pin)     { removePin (ModelIds::INPUT, pin); }
void RackFilterType::removeOutput (int pin)    { removePin (ModelIds::OUTPUT, pin); }

void RackFilterType::renamePin (const juce::Identifier& type, int pin, const juce::String& name)
{
    auto pinTree = getPinTree (type, pin);

    // A name of spaces alone would leave nothing to choose in the instances' pin lists, so it
    // becomes "Unnamed".
    if (pinTree.isValid())
        pinTree.setProperty (ModelIds::name, name.trim().isEmpty() ? TRANS("Unnamed") : name, &edit.getUndoManager());
}

void RackFilterType::renameInput (int pin, const juce::String& name)     { renamePin (ModelIds::INPUT, pin, name); }
void RackFilterType::renameOutput (int pin, const juce::String& name)    { renamePin (ModelIds::OUTPUT, pin, name); }

//==============================================================================
juce::Array<AudioFilter*> RackFilterType::getFilters() const
{
    juce::Array<AudioFilter*> result;

    for (auto* info : filters->objectArray)
        if (info->filter != nullptr)
            result.add (info->filter.get());

    return result;
}

AudioFilter* RackFilterType::findFilterInRack (ProjectItemID id) const
{
    // An invalid ID stands for the rack itself, not for a plug-in in it.
    if (id.isInvalid())
        return nullptr;

    for (auto* info : filters->objectArray)
        if (info->filter != nullptr && info->filter->itemID == id)
            return info->filter.get();

    return nullptr;
}

void RackFilterType::addFilter (const AudioFilter::Ptr& filter, juce::Point<float> position, bool autoConnect)
{
    CRASH_TRACER;

    if (filter == nullptr || ! filter->canBeAddedToRack() || getFilters().contains (filter.get()))
        return;

    // Playback is stopped before the plug-in is taken out of the place where it may be in use.
    if (auto* transport = edit.getTransport())
        if (transport->playing)
            transport->stop (false, false, true, false);

    // Decided before the plug-in goes in, since afterwards getFilters is no longer empty.
    // Automatic wiring is just for the first plug-in of a rack.
    const bool connectIt = autoConnect && getFilters().isEmpty();
    auto* um = &edit.getUndoManager();

    // The plug-in's own state is moved, not copied, and a value tree can have just one parent, so
    // it has to leave its old place first.
    filter->removeAllReferences();

    juce::ValueTree instance (ModelIds::FILTERINSTANCE);
    instance.setProperty (ModelIds::x, juce::jlimit (0.0, 1.0, (double) position.x), nullptr);
    instance.setProperty (ModelIds::y, juce::jlimit (0.0, 1.0, (double) position.y), nullptr);
    // The plug-in's state must be inside the instance tree before that is added to the rack,
    // because FilterList reads its first child as soon as it hears of the new tree.
    instance.addChild (filter->state, -1, um);
    state.addChild (instance, -1, um);

    if (! connectIt)
        return;

    juce::StringArray ins, outs;
    filter->getChannelNames (&ins, &outs);

    // The pin count includes MIDI, hence the <=. A plug-in with 4 outputs in a rack with 3 output
    // pins adds pins 3 and 4 and stops at 5 pins in total. The break prevents an endless loop once
    // addPin refuses at its limit.
    while (getNumPins (ModelIds::OUTPUT) <= outs.size())
    {
        const int n = getNumPins (ModelIds::OUTPUT);

        if (addOutput (n, TRANS("Output") + " " + juce::String (n)) < 0)
            break;
    }

    const auto rack = ProjectItemID();

    // Pins are joined by equal numbers. Input pins are not added to suit the plug-in; where it has
    // more inputs than the rack has pins, addConnection turns the extra ones down.
    for (int i = 1; i <= ins.size(); ++i)
        addConnection (rack, i, filter->itemID, i);

    for (int j = 1; j <= outs.size(); ++j)
        addConnection (filter->itemID, j, rack, j);

    addConnection (rack, 0, filter->itemID, 0);
    addConnection (filter->itemID, 0, rack, 0);
}

juce::StringArray RackFilterType::getMissingFilterNames() const
{
    juce::StringArray names;

    for (auto* info : filters->objectArray)
    {
        if (info->filter != nullptr && ! info->filter->isMissing())
            continue;

        // Without a plug-in object the saved state is the only source of a name: first its name,
        // then its type, then "Unknown".
        const auto filterState = info->state.getChild (0);
        auto name = filterState.getProperty (ModelIds::name).toString();

        if (name.isEmpty())
            name = filterState.getProperty (ModelIds::type).toString();

        names.add (name.isNotEmpty() ? name : TRANS("Unknown"));
    }

    return names;
}

juce::Point<float> RackFilterType::getFilterPosition (const AudioFilter* f) const
{
    for (auto* info : filters->objectArray)
        if (info->filter.get() == f)
            return { (float) (double) info->state.getProperty (ModelIds::x),
                     (float) (double) info->state.getProperty (ModelIds::y) };

    return {};
}

void RackFilterType::setFilterPosition (int index, juce::Point<float> position)
{
    // An index out of range gives null and changes nothing. Moving a plug-in can be undone but
    // doesn't rebuild the graph, as valueTreePropertyChanged passes over x and y.
    if (auto* info = filters->objectArray[index])
    {
        auto* um = &edit.getUndoManager();
        info->state.setProperty (ModelIds::x, juce::jlimit (0.0, 1.0, (double) position.x), um);
        info->state.setProperty (ModelIds::y, juce::jlimit (0.0, 1.0, (double) position.y), um);
    }
}

//==============================================================================
juce::Array<RackFilterConnection*> RackFilterType::getConnections() const
{
    // Returns a copy of the array, so that callers can remove connections while they loop. The
    // objects still belong to the connection list and go with their trees.
    return connections->objectArray;
}

int RackFilterType::getNumFilterOutputs (ProjectItemID id) const
{
    if (auto* cache = edit.getFilterCache())
    {
        if (auto f = cache->getFilterFor (id))
        {
            juce::StringArray outs;
            f->getChannelNames (nullptr, &outs);
            return outs.size();
        }
    }

    // With 0 outputs for an unknown plug-in, just its MIDI pin 0 can pass isConnectionLegal.
    return 0;
}

int RackFilterType::getNumFilterInputs (ProjectItemID id) const
{
    if (auto* cache = edit.getFilterCache())
    {
        if (auto f = cache->getFilterFor (id))
        {
            juce::StringArray ins;
            f->getChannelNames (&ins, nullptr);
            return ins.size();
        }
    }

    return 0;
}

bool RackFilterType::isConnectionLegal (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin) const
{
    if (srcPin < 0 || dstPin < 0)
        return false;

    // The two limits differ by one because getNumPins counts MIDI and the plug-in's channel count
    // doesn't. A plug-in with 2 outputs allows pins 0 to 2 by >, and a rack with 3 pins allows the
    // same 0 to 2 by >=.
    if (src.isValid() ? srcPin > getNumFilterOutputs (src) : srcPin >= getNumPins (ModelIds::INPUT))
        return false;

    if (dst.isValid() ? dstPin > getNumFilterInputs (dst) : dstPin >= getNumPins (ModelIds::OUTPUT))
        return false;

    // A direct path from rack input to rack output can't close a loop, so it needs no further
    // test.
    if (src.isInvalid() && dst.isInvalid())
        return true;

    if (src == dst)
        return false;

    // A new connection makes a loop if its destination already leads back to its source. With A to
    // B and B to C in place, C to A is refused, because the walk from A arrives at C.
    return ! isConnectedDownstream (dst, src);
}

bool RackFilterType::isConnectedDownstream (ProjectItemID from, ProjectItemID target) const
{
    // A breadth-first walk with a visited set, so that loops read from files end.
    std::set<juce::int64> visited;
    juce::Array<ProjectItemID> pending { from };

    while (! pending.isEmpty())
    {
        const auto current = pending.removeAndReturn (0);

        if (current.isInvalid() || ! visited.insert (current.getRawID()).second)
            continue;

        for (auto* c : connections->objectArray)
        {
            if (c->src.get() == current)
            {
                const auto d = c->dst.get();

                // A connection to the rack's output ends its path there. The rack's input has the
                // same invalid ID, and walking on from it would report loops that don't exist.
                if (d.isInvalid())
                    continue;

                if (d == target)
                    return true;

                pending.add (d);
            }
        }
    }

    return false;
}

void RackFilterType::addConnection (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin)
{
    if (! isConnectionLegal (src, srcPin, dst, dstPin))
        return;

    for (auto* c : connections->objectArray)
        if (c->src.get() == src && c->srcPin.get() == srcPin && c->dst.get() == dst && c->dstPin.get() == dstPin)
            return;

    juce::ValueTree v (ModelIds::FILTERCONNECTION);
    // The properties are set before the tree joins the rack, without undo, so that the connection
    // arrives complete and undoing it takes a single removal.
    v.setProperty (ModelIds::src, src.toString(), nullptr);
    v.setProperty (ModelIds::srcPin, srcPin, nullptr);
    v.setProperty (ModelIds::dst, dst.toString(), nullptr);
    v.setProperty (ModelIds::dstPin, dstPin, nullptr);
    state.addChild (v, -1, &edit.getUndoManager());
}

void RackFilterType::removeConnection (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin)
{
    for (int i = connections->objectArray.size(); --i >= 0;)
    {
        auto* c = connections->objectArray.getUnchecked (i);

        if (c->src.get() == src && c->srcPin.get() == srcPin && c->dst.get() == dst && c->dstPin.get() == dstPin)
        {
            state.removeChild (c->state, &edit.getUndoManager());
            // addConnection lets no duplicates in, so one match is enough, and the connection
            // object may no longer exist after the removal.
            return;
        }
    }
}

void RackFilterType::removeInvalidConnections()
{
    const int numIns = getNumPins (ModelIds::INPUT);
    const int numOuts = getNumPins (ModelIds::OUTPUT);

    auto all = getConnections();

    for (int i = all.size(); --i >= 0;)
    {
        auto* c = all.getUnchecked (i);

        // Tests just the ends on the rack. Plug-in ends are left alone, so the wiring of a plug-in
        // that could not be loaded stays in the state.
        if ((c->src.get().isInvalid() && ! juce::isPositiveAndBelow (c->srcPin.get(), numIns))
             || (c->dst.get().isInvalid() && ! juce::isPositiveAndBelow (c->dstPin.get(), numOuts)))
            state.removeChild (c->state, &edit.getUndoManager());
    }
}

//==============================================================================
juce::ValueTree RackFilterType::createStateCopy (bool keepAutomation)
{
    // Window position and running plug-in settings live outside the tree, so they are written into
    // it first. The method therefore changes the rack's own state as well as copying it.
    saveWindowState();

    for (auto* f : getFilters())
        f->flushPluginStateToValueTree();

    auto copy = state.createCopy();

    if (! keepAutomation)
        stripAutomationCurves (copy);

    return copy;
}

void RackFilterType::restoreStateFrom (const juce::ValueTree& v)
{
    CRASH_TRACER;

    if (! v.hasType (ModelIds::RACKFILTER))
        return;

    auto copy = v.createCopy();
    // Instances find their rack by ID, so the rack keeps its own instead of taking the one from
    // the restored state.
    copy.setProperty (ModelIds::id, juce::String::toHexString (rackId), nullptr);
    auto* um = &edit.getUndoManager();

    {
        // One lock covers the whole exchange, during which the tree is for a while without pins
        // and plug-ins.
        const juce::ScopedLock sl (lock);
        state.copyPropertiesFrom (copy, um);

        for (int i = state.getNumChildren(); --i >= 0;)
            state.removeChild (i, um);

        // Children move from the end of the copy to the front of the state, which keeps their
        // order: C, then B C, then A B C. Each leaves the copy first, because a tree can't have
        // two parents.
        for (int i = copy.getNumChildren(); --i >= 0;)
        {
            auto child = copy.getChild (i);
            copy.removeChild (i, nullptr);
            state.addChild (child, 0, um);
        }

        removeInvalidConnections();
    }

    for (auto* i : activeInstances)
        i->changed();

    changed();
}

std::function<std::unique_ptr<juce::Component> (RackFilterType&)> RackFilterType::WindowState::windowCreator;

std::unique_ptr<juce::Component> RackFilterType::WindowState::createWindow()
{
    return windowCreator ? windowCreator (rack) : nullptr;
}

void RackFilterType::saveWindowState()
{
    const auto& b = windowState.bounds;
    // Neither property uses the undo manager, and valueTreePropertyChanged ignores both, so a
    // moved window makes no undo step and no new graph.
    state.setProperty (ModelIds::windowPos, juce::String (b.getX()) + " " + juce::String (b.getY()) + " "
                                              + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()), nullptr);
    state.setProperty (ModelIds::windowLocked, windowState.windowLocked, nullptr);
}

void RackFilterType::countInstancesInEdit()
{
    int n = 0;

    // Counts the instances in the edit, whether or not they are registered for playback. process
    // and the instances' latency both depend on this number, so it is refreshed at each update,
    // registration and deregistration.
    for (auto* f : edit.getAllFilters (false))
        if (auto* r = dynamic_cast<RackFilter*> (f))
            if (r->getRackType() == this)
                ++n;

    numInstancesInEdit = n;
}

//==============================================================================
namespace RackFilterTypeChanges
{
    /** Whether the tree is one of the rack's own input or output pins. */
    bool isPinOf (const juce::ValueTree& rack, const juce::ValueTree& v)
    {
        return v.getParent() == rack && (v.hasType (ModelIds::INPUT) || v.hasType (ModelIds::OUTPUT));
    }
}

void RackFilterType::notifyInstancesOfChange()
{
    for (auto* f : edit.getAllFilters (false))
        if (auto* r = dynamic_cast<RackFilter*> (f))
            if (r->getRackType() == this)
                r->changed();
}

void RackFilterType::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    triggerUpdate();

    // The instances' panels name the pins their channels are routed to.
    if (parent == state && RackFilterTypeChanges::isPinOf (state, child) && ! edit.isLoadInProgress)
        notifyInstancesOfChange();
}

void RackFilterType::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    triggerUpdate();

    // A removed child no longer has the rack as its parent, so isPinOf would say no; its type is
    // tested directly instead.
    if (parent == state && (child.hasType (ModelIds::INPUT) || child.hasType (ModelIds::OUTPUT)) && ! edit.isLoadInProgress)
        notifyInstancesOfChange();
}

void RackFilterType::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // Positions in the editor and the window's place don't affect the sound, so dragging causes no
    // rebuild.
    if (id != ModelIds::x && id != ModelIds::y && id != ModelIds::windowLocked && id != ModelIds::windowPos)
        triggerUpdate();

    if (v == state && id == ModelIds::name)
    {
        // The cached name may hear of the change after this listener does. It is brought up to
        // date first, because the instances show rackName as their own name.
        rackName.forceUpdateOfCachedValue();
        notifyInstancesOfChange();
        changed();
    }
    else if (id == ModelIds::name && RackFilterTypeChanges::isPinOf (state, v) && ! edit.isLoadInProgress)
    {
        notifyInstancesOfChange();
    }
}

void RackFilterType::valueTreeParentChanged (juce::ValueTree&)  { triggerUpdate(); }
void RackFilterType::valueTreeRedirected (juce::ValueTree&)     { triggerUpdate(); }

void RackFilterType::triggerUpdate()
{
    if (edit.isLoadInProgress)
        return;

    // The count comes before the test, since it has to be right even with no active instance. In
    // that case no graph is needed; registerInstance builds one later.
    countInstancesInEdit();

    if (! activeInstances.isEmpty())
        rebuildRenderGraph();
}

void RackFilterType::rebuildRenderGraph()
{
    CRASH_TRACER;
    // Building happens outside the lock, so blocks go on with the old graph meanwhile; the lock is
    // held just for the swap.
    auto newGraph = RenderGraph::build (state, filters->objectArray, sampleRate, blockSize, true);

    {
        const juce::ScopedLock sl (lock);
        std::swap (graph, newGraph);
    }

    // The old graph (and the plug-in references it held) goes here, off the audio thread.
}

int RackFilterType::getLatencySamples (double rate) const
{
    // Worked out from the state and the filter list, not from the current graph, so it also gives
    // an answer before a graph exists.
    return RenderGraph::computeLatency (state, filters->objectArray, rate);
}

//==============================================================================
void RackFilterType::registerInstance (RackFilter& instance, const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    {
        const juce::ScopedLock sl (lock);
        // An instance may be prepared more than once, but must be listed once for the emptiness
        // tests to hold after it is removed.
        activeInstances.addIfNotAlreadyThere (&instance);
        sampleRate = info.sampleRate;
        blockSize = std::max (1, info.blockSizeSamples);
        renderPending = true;
    }

    // Plug-ins are started before the graph is built and swapped in, so that no block reaches one
    // that isn't ready. Those already started for another instance are skipped.
    for (auto* f : getFilters())
        if (f->getInitialiseCount() == 0)
            f->baseClassInitialise (info);

    countInstancesInEdit();
    rebuildRenderGraph();
}

void RackFilterType::deregisterInstance (RackFilter& instance)
{
    CRASH_TRACER;
    std::unique_ptr<RenderGraph> old;
    bool noneLeft;

    {
        const juce::ScopedLock sl (lock);
        activeInstances.removeAllInstancesOf (&instance);
        noneLeft = activeInstances.isEmpty();

        // With the graph gone, process finds null and passes blocks over, and only then are the
        // plug-ins stopped below. While other instances remain, graph and plug-ins keep running.
        if (noneLeft)
            old = std::move (graph);
    }

    old.reset();

    if (noneLeft)
        for (auto* f : getFilters())
            if (f->getInitialiseCount() > 0)
                f->baseClassDeinitialise();

    countInstancesInEdit();
}

bool RackFilterType::takeRenderPending() noexcept
{
    // Tells whether this call is the first of a new block. The exchange clears the flag, so with
    // two instances the first gets true and the second false.
    bool pending = renderPending.exchange (false);

    if (blockCounter != nullptr)
    {
        const auto block = blockCounter->load (std::memory_order_acquire);
        // The block counter gives a second sign of a new block: with 7 seen last and 8 now, the
        // first caller gets true and stores 8, and the next one finds them equal. process calls
        // this under the lock, so two instances can't both take the same block.
        pending = pending || block != lastBlockSeen;
        lastBlockSeen = block;
    }

    return pending;
}

void RackFilterType::process (RackFilter& instance, const AudioRenderContext& rc)
{
    CRASH_TRACER;
    const auto gains = instance.getCurrentGains();
    // With more than one instance, or offline, the call waits for the lock, so no instance's part
    // of a block is dropped. The flag also goes to processBlock.
    const bool shared = numInstancesInEdit.load() > 1;

    if (! shared && ! rc.renderingOffline)
    {
        // A lone instance in live playback never waits: a busy rack lets the block pass.
        const juce::ScopedTryLock sl (lock);

        if (sl.isLocked() && graph != nullptr && ! activeInstances.isEmpty())
            graph->processBlock (instance, rc, gains, takeRenderPending(), false);
    }
    else
    {
        const juce::ScopedLock sl (lock);

        if (graph != nullptr && ! activeInstances.isEmpty())
            graph->processBlock (instance, rc, gains, takeRenderPending(), shared);
    }

    // Stored even when the block was passed over, so the next one starts from the latest levels.
    instance.previousGains = gains;
}

//==============================================================================
void RackFilterType::addSidechainFromTrack (Track& source, int channelBits, int highestBit,
                                            ProjectItemID destFilter, int destPin)
{
    CRASH_TRACER;
    // Both arguments have to allow a channel: bits 3 with a highest bit of 1 use left and right,
    // while bits 3 with a highest bit of 0 use left alone.
    const bool useLeft = highestBit >= 0 && (channelBits & 1) != 0;
    const bool useRight = highestBit >= 1 && (channelBits & 2) != 0;

    auto* list = source.getFilterList();
    RackFilter* instance = nullptr;

    // An instance of this rack that is already on the source track is reused, the last one if
    // there are several; otherwise a new one goes to the front of its list.
    if (list != nullptr)
        for (auto* f : list->getFilters())
            if (auto* r = dynamic_cast<RackFilter*> (f))
                if (r->getRackType() == this)
                    instance = r;

    AudioFilter::Ptr made;

    if (instance == nullptr && list != nullptr)
    {
        made = list->insertFilter (RackFilter::create (*this), 0);
        instance = dynamic_cast<RackFilter*> (made.get());
    }

    if (instance == nullptr)
    {
        showWarningMessageBox (TRANS("Unable to create side-chain"), TRANS("Unable to create rack on source track"));
        return;
    }

    auto findOrAddInput = [this] (const juce::String& name)
    {
        // Pins are found by name, so several side-chains into this rack share one pair of input
        // pins. The result is -1 when a new pin would go over the limit.
        const auto names = getInputNames();
        const int existing = names.indexOf (name);
        return existing >= 0 ? existing : addInput (-1, name);
    };

    const auto none = TRANS("<none>");

    if (useLeft)
    {
        const int pin = findOrAddInput ("sidechain input (left)");

        if (pin >= 0)
            instance->setInputByName (0, getInputNames()[pin]);

        // The source track just feeds the rack; without this the rack's output would be routed
        // back into that track.
        instance->setOutputByName (0, none);

        if (! useRight)
        {
            // With one channel in use the other side must be unrouted too, as a new instance sends
            // both sides to pins by default.
            instance->setInputByName (1, none);
            instance->setOutputByName (1, none);
        }

        if (pin >= 0)
            addConnection ({}, pin, destFilter, destPin);
    }

    if (useRight)
    {
        const int pin = findOrAddInput ("sidechain input (right)");

        if (pin >= 0)
            instance->setInputByName (1, getInputNames()[pin]);

        instance->setOutputByName (1, none);

        if (! useLeft)
        {
            instance->setInputByName (0, none);
            instance->setOutputByName (0, none);
        }

        // The right channel follows the left by one pin if both are used, and takes the first pin
        // if it is alone: for destPin 3 that is pin 4 or pin 3.
        if (pin >= 0)
            addConnection ({}, pin, destFilter, useLeft ? destPin + 1 : destPin);
    }

    // Dry 1 and wet 0 let the source track's own signal through at full level, while its input
    // still reaches the rack.
    instance->wetParam->setParameter (0.0f, false);
    instance->dryParam->setParameter (1.0f, false);
    instance->changed();
    SelectionManager::refreshSelectionsContaining (instance);
}

juce::ReferenceCountedArray<AudioFilter> RackFilterType::pasteFilters (const juce::Array<juce::ValueTree>& filterStates,
                                                                        AudioFilter* selectedFilter)
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<AudioFilter> pasted;
    auto* cache = edit.getFilterCache();

    if (cache == nullptr)
        return pasted;

    for (const auto& original : filterStates)
    {
        if (! original.getType().toString().equalsIgnoreCase (ModelIds::FILTER.toString()))
            continue;

        auto copy = original.createCopy();
        // The state gets new IDs before the cache sees it, so the pasted plug-in doesn't answer to
        // the ID of the one it was copied from.
        AudioFilterCache::assignNewIDsToFilterStates (copy, nullptr);
        auto f = cache->getOrCreateFilterForState (copy);

        if (f == nullptr)
            continue;

        juce::Point<float> position (0.1f, 0.1f);

        // A paste lands a little below and to the right of the selected plug-in, if that is in
        // this rack, and at (0.1, 0.1) otherwise.
        if (selectedFilter != nullptr && getFilters().contains (selectedFilter))
            position = getFilterPosition (selectedFilter) + juce::Point<float> (0.1f, 0.1f);

        addFilter (f, findFreePastePosition (position), false);

        // addFilter reports no failure, so the result lists just those plug-ins that are really in
        // the rack now.
        if (getFilters().contains (f.get()))
            pasted.add (f);
    }

    return pasted;
}

juce::Point<float> RackFilterType::findFreePastePosition (juce::Point<float> position) const
{
    // Positions are stored as text, so "the same place" allows for rounding.
    for (auto* existing : getFilters())
        if (getFilterPosition (existing).getDistanceFrom (position) < 1.0e-4f)
            position += juce::Point<float> (0.1f, 0.1f);

    return position;
}

bool RackFilterType::pasteFiltersFromClipboard()
{
    CRASH_TRACER;
    auto* selection = findRackEditorWindowFor (*this);
    auto* cache = edit.getFilterCache();
    auto* clipboard = Clipboard::getInstance();

    if (selection == nullptr || cache == nullptr || clipboard == nullptr)
        return false;

    juce::Array<Selectable*> pasted;

    for (auto* item : clipboard->getItems())
    {
        if (item == nullptr || ! item->getTagName().equalsIgnoreCase (ModelIds::FILTER.toString()))
            continue;

        // New IDs go into a copy, so the clipboard item stays as it is and can be pasted again.
        juce::XmlElement copy (*item);
        AudioFilterCache::assignNewIDsToFilters (copy);
        auto f = cache->getOrCreateFilterForState (juce::ValueTree::fromXml (copy));

        if (f == nullptr)
            continue;

        AudioFilter* selectedFilter = nullptr;
        RackFilterType* selectedRack = nullptr;

        // The selection is read afresh for each item, and the first plug-in and the first rack
        // found in it count.
        for (int i = 0; i < selection->getNumObjectsSelected(); ++i)
        {
            auto* s = selection->getSelectedObject (i);

            if (selectedFilter == nullptr)
                selectedFilter = dynamic_cast<AudioFilter*> (s);

            if (selectedRack == nullptr)
                selectedRack = dynamic_cast<RackFilterType*> (s);
        }

        RackFilterType::Ptr target (selectedRack);
        juce::Point<float> position (0.1f, 0.1f);

        if (selectedFilter != nullptr)
        {
            // A selected rack has priority as the target; failing that, it is the rack that
            // contains the selected plug-in. If neither gives a rack, the item is skipped.
            if (target == nullptr)
                if (auto* racks = cache->getRackList())
                    target = RackFilterTypeList::findRackTypeContaining (racks->getTypes(), selectedFilter);

            if (target == nullptr)
                continue;

            // The offset from the selected plug-in makes sense only within this rack; for another
            // target the starting point stays (0.1, 0.1).
            if (target.get() == this)
                position = (getFilters().contains (selectedFilter) ? getFilterPosition (selectedFilter)
                                                                   : juce::Point<float>())
                             + juce::Point<float> (0.1f, 0.1f);
        }
        else if (target == nullptr)
        {
            continue;
        }

        target->addFilter (f, findFreePastePosition (position), false);

        if (target->getFilters().contains (f.get()))
            pasted.add (f.get());
    }

    if (pasted.isEmpty())
        return false;

    bool sameAsSelection = pasted.size() == selection->getNumObjectsSelected();

    // Compares in order, so a selection that already consists of exactly the pasted plug-ins isn't
    // cleared and built up again.
    for (int i = 0; sameAsSelection && i < pasted.size(); ++i)
        sameAsSelection = selection->getSelectedObject (i) == pasted.getUnchecked (i);

    if (! sameAsSelection)
    {
        selection->deselectAll();

        for (auto* p : pasted)
            selection->select (p, true);
    }

    return true;
}

} // namespace quorvelle_engine
