// A plug-in instance that lives in the plug-in host child, seen from the application as
// an ordinary plug-in instance.

#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

#include <stdexcept>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

//==============================================================================
class HostedPluginInstance::ChildWindow  : public juce::Component
{
public:
    // A window starts out hidden and stands for the editor that the child shows. From then on its
    // visibility drives setChildWindowOpen, and through it the openEditor and closeEditor calls.
    explicit ChildWindow (HostedPluginInstance& o) : owner (&o)
    {
        setVisible (false);
    }

    // Closing the window closes the editor in the child. If detach() has run, the owner may
    // already be destroyed, so nothing is called.
    ~ChildWindow() override
    {
        if (owner != nullptr)
            owner->setChildWindowOpen (false);
    }

    void visibilityChanged() override
    {
        if (owner != nullptr)
            owner->setChildWindowOpen (isVisible());
    }

    /** The instance goes first: the window then stands for nothing. */
    void detach()       { owner = nullptr; }

private:
    // Not owned. It is null once the instance has been destroyed or has made another window, so
    // test it before use.
    HostedPluginInstance* owner;
};

//==============================================================================
namespace
{
    // The status of a process reply that processBlock turns into an exception. Other non-zero
    // statuses of that call mark the instance as failed instead.
    constexpr std::int32_t statusThrew = 4;

    // Counts up and does not hand out a number twice, so a late report about an ended instance
    // cannot name a newer one. An instance keeps its number when it is made again in another
    // child.
    std::atomic<std::int64_t> nextHostedID { 1 };

    /** Runs one control call on lane 0. A call that gets no answer in time, or a reply
        that breaks the channel's rules, ends the child.
    */
    CallResult runControlCall (PluginProcessManager& manager, SharedMemoryChannel& channel, HostCall type, std::int64_t id,
                               const std::function<void (MessageWriter&)>& write,
                               const std::function<void (MessageReader&, std::int32_t status)>& read,
                               HostedPluginInstance::CallRecord* record = nullptr)
    {
        // Lane 0 is shared by the control calls of all instances, while blocks go through the lane
        // that each instance took from the manager. A slow control call therefore does not occupy
        // a processing lane.
        SharedMemoryChannel::Call call (channel, 0, PluginProcessManager::controlTimeoutMs.load());

        if (! call.isOpen())
        {
            // A closed channel means that the child is already being given up, so there is nothing
            // to report. Other reasons for not getting the lane count as a child that hangs.
            if (call.getResult() != CallResult::closed)
                manager.childStoppedResponding ("its control lane stayed locked");

            return call.getResult();
        }

        MessageWriter w (call.getRequestData(), call.getCapacity());
        write (w);

        // Too large for the lane: this side's limit, not the child's fault.
        if (w.hasFailed())
            return CallResult::busy;

        // The call reaches the child: whether it was answered tells whom a crash hit.
        if (record != nullptr)
            record->sent();

        const auto result = call.send (type, id, w.getSize());

        // The record hears of the return before the result is judged, so it is up to date when the
        // manager is told below that the child stopped responding.
        if (record != nullptr)
            record->returned (result == CallResult::done);

        if (result == CallResult::timedOut)
            manager.childStoppedResponding ("a control call got no answer");
        else if (result == CallResult::malformed)
            manager.refuseChild ("a control reply larger than its lane");

        if (result != CallResult::done)
            return result;

        // Read from a copy: the child may go on writing into its lane.
        const juce::MemoryBlock reply (call.getReplyData(), call.getReplySize());
        MessageReader r (static_cast<const char*> (reply.getData()), reply.getSize());
        read (r, call.getStatus());

        // Reading goes on after a failure without an exception, so read() may already have filled
        // its caller's variables with unusable values. Callers must go by the returned result, not
        // by what the reader left behind.
        if (r.hasFailed())
        {
            manager.refuseChild ("a control reply that does not read");
            return CallResult::malformed;
        }

        return CallResult::done;
    }

    // Writes the request in the order plug-in description, rate, block size, lane. The leading
    // zero is the count of parameter changes that controlCall also puts at the head of its
    // messages: a new instance has none to send.
    void writeCreateRequest (MessageWriter& w, const juce::PluginDescription& d, double rate, int block, int lane)
    {
        w.write ((std::int32_t) 0);

        if (auto xml = d.createXml())
            w.writeString (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            w.writeString ({});

        w.write (rate);
        w.write ((std::int32_t) block);
        w.write ((std::int32_t) lane);
    }

    // Asks the child to make an instance under the given id and lane. It fills info on success and
    // error on failure, and changes no instance on this side, so both create() and reattach() can
    // use it before they commit to the channel.
    bool createRemotely (PluginProcessManager& manager, SharedMemoryChannel& channel, std::int64_t id,
                         const juce::PluginDescription& d, double rate, int block, int lane,
                         HostedInstanceInfo& info, juce::String& error)
    {
        bool created = false;

        const auto result = runControlCall (manager, channel, HostCall::create, id,
                                            [&] (MessageWriter& w) { writeCreateRequest (w, d, rate, block, lane); },
                                            [&] (MessageReader& r, std::int32_t status)
                                            {
                                                if (status == 0)
                                                {
                                                    info = readInstanceInfo (r);
                                                    created = true;
                                                }
                                                else
                                                {
                                                    error = r.readString();
                                                }
                                            });

        // A child that refuses sends its own text, and that text is kept. The general text is for
        // calls that ended without a usable reply.
        if (result != CallResult::done && error.isEmpty())
            error = "The plugin host did not answer";

        // Both tests are needed. A call can be done with a status that refuses the plug-in, and
        // created can be true although the info then failed to read, which makes the result
        // malformed.
        return result == CallResult::done && created;
    }

    // Finds a channel set that has exactly numChannels channels, since the count decides the size
    // of the buffers and the text only names the speakers. For example "L R" with 2 channels gives
    // stereo, but "L R" with 3 does not fit, so the canonical set for 3 is tried, and discrete
    // channels are the last resort.
    juce::AudioChannelSet layoutOf (const juce::String& text, int numChannels)
    {
        auto set = juce::AudioChannelSet::fromAbbreviatedString (text);

        if (set.size() != numChannels)
            set = juce::AudioChannelSet::canonicalChannelSet (numChannels);

        if (set.size() != numChannels)
            set = juce::AudioChannelSet::discreteChannels (numChannels);

        return set;
    }
}

//==============================================================================
class HostedPluginInstance::Parameter  : public juce::HostedAudioProcessorParameter
{
public:
    Parameter (HostedPluginInstance& o, int i, const HostedParameterInfo& p)
        : owner (o), index (i), info (p), value (p.value) {}

    float getValue() const override                         { return value.load(); }

    // Sends nothing itself, so it does not wait for the child: the value goes out with the next
    // block or control call. The order matters. The value is stored first and the shared flag
    // last, while writePendingParameterChanges clears the flags in the opposite direction, so a
    // change made during a write is sent then or the next time. Two changes, 0.25 and then 0.5,
    // before the next message send just 0.5.
    void setValue (float newValue) override
    {
        value = newValue;
        pending = true;
        owner.anyParameterPending = true;
    }

    /** A value that the child reports: kept, not sent back. */
    void setFromChild (float newValue) noexcept             { value = newValue; }

    float getDefaultValue() const override                  { return info.defaultValue; }
    juce::String getName (int maximumLength) const override { return info.name.substring (0, maximumLength); }
    juce::String getLabel() const override                  { return info.label; }
    int getNumSteps() const override                        { return info.numSteps; }
    bool isDiscrete() const override                        { return info.discrete; }
    bool isBoolean() const override                         { return info.boolean; }
    bool isAutomatable() const override                     { return info.automatable; }
    bool isMetaParameter() const override                   { return info.meta; }
    juce::String getParameterID() const override            { return info.parameterID; }

    // Asks the child, as the plug-in alone knows its text, and blocks until the reply or the
    // control timeout. Without an answer the plain number is shown, so 0.5 becomes "0.50".
    juce::String getText (float v, int maximumLength) const override
    {
        juce::String text;

        if (owner.controlCall (HostCall::getParameterText,
                               [&] (MessageWriter& w) { w.write ((std::int32_t) index); w.write (v); w.write ((std::int32_t) maximumLength); },
                               [&] (MessageReader& r) { text = r.readString(); }))
            return text;

        return juce::String (v, 2);
    }

    float getValueForText (const juce::String& text) const override
    {
        // The number in the text is the answer if the child gives none. The limit at the end
        // applies to both sources: "50" without a child gives 1.0.
        float v = text.getFloatValue();

        owner.controlCall (HostCall::getParameterValueForText,
                           [&] (MessageWriter& w) { w.write ((std::int32_t) index); w.writeString (text); },
                           [&] (MessageReader& r) { v = r.read<float>(); });

        return juce::jlimit (0.0f, 1.0f, v);
    }

    HostedPluginInstance& owner;
    // Equals the position in hostedParameters. The messages in both directions name a parameter by
    // this number, so the two must not drift apart.
    const int index;
    const HostedParameterInfo info;
    // Atomic, as the message thread, the audio thread and listeners may all touch it without a
    // common lock.
    std::atomic<float> value;
    std::atomic<bool> pending { false };
};

//==============================================================================
std::unique_ptr<HostedPluginInstance> HostedPluginInstance::create (PluginProcessManager& manager, const juce::PluginDescription& d,
                                                                    double sampleRate, int blockSize, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* channel = manager.getChannel();

    if (channel == nullptr || ! manager.isChildRunning())
    {
        error = "The plugin host is not running";
        return {};
    }

    // From here until the instance exists, each early return has to give the lane back. Afterwards
    // the instance's destructor does so.
    const int lane = manager.takeLane();

    if (lane < 0)
    {
        error = "The plugin host holds as many plugins as it can";
        return {};
    }

    const auto id = nextHostedID.fetch_add (1);
    HostedInstanceInfo info;

    if (! createRemotely (manager, *channel, id, d, sampleRate, blockSize, lane, info, error))
    {
        manager.giveBackLane (lane);
        return {};
    }

    // Starts from the description that was asked for, so its details remain if the child's XML
    // does not parse. The instance keeps both: the requested one makes it again in a new child,
    // the actual one is shown to the application.
    juce::PluginDescription actual (d);

    if (auto xml = SafeXmlParser::parseText (info.descriptionXml).xml)
        actual.loadFromXml (*xml);

    std::unique_ptr<HostedPluginInstance> h (new HostedPluginInstance (manager, d, id, lane, info, actual));
    h->setRateAndBufferSizeDetails (sampleRate, blockSize);

    {
        const juce::SpinLock::ScopedLockType sl (h->linkLock);
        h->channel = channel;
    }

    // The link goes up after the channel is in place, and the manager learns of the instance last,
    // when it is ready to be detached or attached again.
    h->linkUp = true;
    manager.addHostedInstance (*h);
    return h;
}

// The buses have to be known to the base class, so they are built from the child's info before any
// member exists. The manager is taken through getInstance() rather than from the argument, which
// pairs with the release() in the destructor.
HostedPluginInstance::HostedPluginInstance (PluginProcessManager& m, const juce::PluginDescription& requested, std::int64_t id,
                                            int l, const HostedInstanceInfo& info, const juce::PluginDescription& actual)
    : juce::AudioPluginInstance (makeBuses (info)),
      manager (*PluginProcessManager::getInstance()),
      requestedDescription (requested),
      description (actual),
      hostedID (id),
      lane (l)
{
    jassert (&manager == &m);
    juce::ignoreUnused (m);

    for (int i = 0; i < info.parameters.size(); ++i)
    {
        auto p = std::make_unique<Parameter> (*this, i, info.parameters.getReference (i));
        // The base class owns the parameter. This list keeps a plain pointer for quick access by
        // index, and it has to be taken before the move empties p.
        hostedParameters.add (p.get());
        addHostedParameter (std::move (p));
    }

    // Room for all parameters at once, because writePendingParameterChanges fills it without a
    // bounds check. Allocating here also spares the audio thread an allocation. The list must not
    // grow after this.
    pendingScratch.malloc ((size_t) std::max (1, info.parameters.size()));
    applyInfo (info);
}

// The order counts: the window lets go, the manager drops the instance but keeps its name, the
// child is told to end it, and then the lane is freed. Freeing the lane earlier could hand it to a
// new instance while the child still serves this one.
HostedPluginInstance::~HostedPluginInstance()
{
    if (childWindow != nullptr)
        childWindow->detach();

    // From here on the child's calls no longer reach the instance; while the child
    // ends it (a plug-in may crash as it is cleaned up), a lost child's report can
    // still name it.
    auto* owner = ownerFilter.load();
    // Asking the filter and its track for their names is done on the message thread alone.
    // Elsewhere the plug-in's own name has to do, or the name kept earlier if the filter is
    // already gone.
    const juce::String name (owner == nullptr ? (lastNameForReport.isNotEmpty() ? lastNameForReport : description.name)
                                              : juce::MessageManager::existsAndIsCurrentThread() ? describeOwner (*owner)
                                                                                                  : description.name);
    manager.removeHostedInstance (*this, name);

    {
        // Wherever both locks are taken, controlLock comes first and linkLock second. Keep that
        // order in new code, or two threads can wait for each other. The call goes straight to
        // runControlCall, so a failed instance is ended in the child too, although controlCall
        // would refuse it.
        const juce::ScopedLock cl (controlLock);
        const juce::SpinLock::ScopedLockType sl (linkLock);

        if (channel != nullptr && linkUp)
            runControlCall (manager, *channel, HostCall::destroy, hostedID,
                            [] (MessageWriter& w) { w.write ((std::int32_t) 0); },
                            [] (MessageReader&, std::int32_t) {});

        channel = nullptr;
    }

    manager.instanceEnded (hostedID);

    manager.giveBackLane (lane);
    // The last use of the manager: it may not outlive this release.
    manager.release();
}

// Static in effect, as it runs before the members are built: it may use nothing but info. A side
// with no channels gets no bus at all, so an instrument without inputs has just an output.
juce::AudioProcessor::BusesProperties HostedPluginInstance::makeBuses (const HostedInstanceInfo& info)
{
    BusesProperties buses;

    if (info.numInputs > 0)
        buses = buses.withInput ("Input", layoutOf (info.inputLayout, info.numInputs), true);

    if (info.numOutputs > 0)
        buses = buses.withOutput ("Output", layoutOf (info.outputLayout, info.numOutputs), true);

    return buses;
}

bool HostedPluginInstance::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // The child's instance has the layout it was made with.
    return layout == getBusesLayout();
}

void HostedPluginInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    d = description;
}

// Takes over what the child says of its instance, when it is made and after each answered prepare.
// Values are stored without telling listeners and without being marked to be sent back.
void HostedPluginInstance::applyInfo (const HostedInstanceInfo& info)
{
    tailSeconds = info.tailSeconds;
    editorInChild = info.hasEditor;
    midiIn = info.acceptsMidi;
    midiOut = info.producesMidi;
    numPrograms = info.numPrograms;
    currentProgram = info.currentProgram;

    // A later reply may list more or fewer parameters than the instance was made with. The list
    // here keeps its size, and the surplus on either side is ignored.
    for (int i = 0; i < std::min (info.parameters.size(), hostedParameters.size()); ++i)
        hostedParameters.getUnchecked (i)->setFromChild (info.parameters.getReference (i).value);

    if (info.latencySamples != getLatencySamples())
        setLatencySamples (info.latencySamples);
}

//==============================================================================
void HostedPluginInstance::writePendingParameterChanges (MessageWriter& w)
{
    numPendingInScratch = 0;

    // The shared flag is cleared before the parameters are looked at. A change that comes in
    // meanwhile sets it again and is found by the next message. With no changes the loop is
    // skipped, whatever the number of parameters.
    if (anyParameterPending.exchange (false))
        for (auto* p : hostedParameters)
            if (p->pending.exchange (false))
                pendingScratch[numPendingInScratch++] = { p->index, p->value.load() };

    w.write ((std::int32_t) numPendingInScratch);

    for (int i = 0; i < numPendingInScratch; ++i)
    {
        w.write ((std::int32_t) pendingScratch[i].first);
        w.write (pendingScratch[i].second);
    }
}

// Marks the changes of a failed message to be sent again; the caller must hold linkLock. Only the
// marks come back, not the old values: if 0.4 was lost and the parameter has moved to 0.6 since,
// the next message carries 0.6.
void HostedPluginInstance::restorePendingParameterChanges()
{
    for (int i = 0; i < numPendingInScratch; ++i)
        if (auto* p = hostedParameters[pendingScratch[i].first])
            p->pending = true;

    if (numPendingInScratch > 0)
        anyParameterPending = true;

    numPendingInScratch = 0;
}

// Runs one control call for this instance and returns true if the child carried it out and its
// reply read well. It returns false at once when there is no link or the instance has failed, so
// callers need a fallback of their own. The calling thread blocks for up to the control timeout,
// with controlLock held, so the calls of one instance go one after another.
bool HostedPluginInstance::controlCall (HostCall type, const std::function<void (MessageWriter&)>& writeRequest,
                                        const std::function<void (MessageReader&)>& readReply, bool withParameterChanges)
{
    const juce::ScopedLock cl (controlLock);

    if (! linkUp || channel == nullptr || failed)
        return false;

    bool answered = false;
    bool sentChanges = false;

    const auto result = runControlCall (manager, *channel, type, hostedID,
                                        [&] (MessageWriter& w)
                                        {
                                            if (withParameterChanges)
                                            {
                                                // The lock covers the writing and not the wait for
                                                // the reply. Holding it longer would stall
                                                // processBlock, which needs it for each block.
                                                const juce::SpinLock::ScopedLockType sl (linkLock);
                                                writePendingParameterChanges (w);
                                                sentChanges = true;
                                            }
                                            else
                                            {
                                                // The count is part of each message, so a call
                                                // without changes still has to write a zero.
                                                w.write ((std::int32_t) 0);
                                            }

                                            writeRequest (w);
                                        },
                                        [&] (MessageReader& r, std::int32_t status)
                                        {
                                            if (status == 0)
                                            {
                                                readReply (r);
                                                answered = true;
                                            }
                                            else if (status == hostStatusNoPlugin)
                                            {
                                                // The child lost the instance.
                                                markFailed();
                                            }
                                        }, &calls);

    // A call that was answered with an error status counts as delivered, so its changes are not
    // sent again. They return when the call itself did not complete.
    if (result != CallResult::done && sentChanges)
    {
        const juce::SpinLock::ScopedLockType sl (linkLock);
        restorePendingParameterChanges();
    }

    return result == CallResult::done && answered;
}

// Reads latency, current program, number of programs and then all parameter values, as setProgram
// and setState answer. It runs inside a control call, so the listeners are told while controlLock
// is held.
void HostedPluginInstance::readValues (MessageReader& r)
{
    const int latency = r.readCount (1 << 24);
    const int program = r.read<std::int32_t>();
    const int programs = r.readCount (1 << 20);
    const int count = r.readCount (HostMessageLimits::maxParameters);

    for (int i = 0; i < count && ! r.hasFailed(); ++i)
    {
        const auto v = r.read<float>();

        // One value that is not finite spoils the whole reply, and runControlCall then refuses the
        // child. The limit further down would not catch this, as a NaN compares false with both
        // ends.
        if (! std::isfinite (v))
        {
            r.fail();
        }
        else if (auto* p = hostedParameters[i])
        {
            // As the instance would tell its host of values that a program or a state
            // changed.
            const auto newValue = juce::jlimit (0.0f, 1.0f, v);

            // Listeners hear of real changes alone. Otherwise one program change would send a
            // message for each parameter of the plug-in.
            if (newValue != p->getValue())
            {
                p->setFromChild (newValue);
                p->sendValueChangedMessageToListeners (newValue);
            }
        }
    }

    if (r.hasFailed())
        return;

    currentProgram = program;
    numPrograms = programs;

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
void HostedPluginInstance::prepareToPlay (double sampleRate, int blockSize)
{
    // The name for a report made after the plug-in and its track are gone.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* f = ownerFilter.load())
            lastNameForReport = describeOwner (*f);

    // Kept before the call and whatever its outcome, because reattach() prepares the next child
    // with these values if this one is lost.
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;
    prepared = true;

    HostedInstanceInfo info;
    bool got = false;

    // The reply is copied out first and applied once the call is over. A reply that does not read
    // leaves got false, and the instance keeps its former values.
    controlCall (HostCall::prepare,
                 [&] (MessageWriter& w) { w.write (sampleRate); w.write ((std::int32_t) blockSize); },
                 [&] (MessageReader& r) { info = readInstanceInfo (r); got = ! r.hasFailed(); });

    if (got)
    {
        if (auto xml = SafeXmlParser::parseText (info.descriptionXml).xml)
            description.loadFromXml (*xml);

        applyInfo (info);
    }
}

void HostedPluginInstance::releaseResources()
{
    // Cleared first, so a child that replaces this one is not prepared for playback that has
    // ended.
    prepared = false;
    controlCall (HostCall::release, [] (MessageWriter&) {}, [] (MessageReader&) {});
}

void HostedPluginInstance::reset()
{
    controlCall (HostCall::reset, [] (MessageWriter&) {}, [] (MessageReader&) {});
}

void HostedPluginInstance::setCurrentProgram (int index)
{
    // With an answer, the program and the values come from the child. Without one, the index is
    // noted if it is in range: with 8 programs 7 is kept and 8 is ignored.
    if (! controlCall (HostCall::setProgram, [&] (MessageWriter& w) { w.write ((std::int32_t) index); },
                       [&] (MessageReader& r) { readValues (r); }))
        if (juce::isPositiveAndBelow (index, numPrograms.load()))
            currentProgram = index;
}

const juce::String HostedPluginInstance::getProgramName (int index)
{
    juce::String name;
    controlCall (HostCall::getProgramName, [&] (MessageWriter& w) { w.write ((std::int32_t) index); },
                 [&] (MessageReader& r) { name = r.readString(); });
    return name;
}

void HostedPluginInstance::changeProgramName (int index, const juce::String& newName)
{
    controlCall (HostCall::setProgramName, [&] (MessageWriter& w) { w.write ((std::int32_t) index); w.writeString (newName); },
                 [] (MessageReader&) {});
}

// Fetches the state from the child and keeps it as lastState, which is also what a new child is
// given after a loss. Changes waiting here can travel ahead of the request, in the same message.
void HostedPluginInstance::getStateInformation (juce::MemoryBlock& dest)
{
    juce::MemoryBlock state;
    bool got = false;

    controlCall (HostCall::getState, [] (MessageWriter&) {},
                 [&] (MessageReader& r)
                 {
                     // A null block has two meanings: a failed read, which must leave lastState
                     // alone, and a state of no bytes, which replaces it.
                     std::size_t size = 0;

                     if (const auto* data = r.readBlock (size))
                     {
                         state.replaceAll (data, size);
                         got = true;
                     }
                     else if (! r.hasFailed())
                     {
                         got = true;   // an empty state
                     }
                 });

    const juce::ScopedLock cl (controlLock);

    if (got)
        lastState = state;

    // Without a child: the state it last had.
    dest = lastState;
}

// Keeps the state before sending it, so it is not lost if the child is away or dies of it:
// reattach() sends it again. A negative size counts as empty.
void HostedPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const juce::ScopedLock cl (controlLock);
        lastState.replaceAll (data, (size_t) std::max (0, sizeInBytes));
    }

    controlCall (HostCall::setState, [&] (MessageWriter& w) { w.writeBlock (data, (size_t) std::max (0, sizeInBytes)); },
                 [&] (MessageReader& r) { readValues (r); });
}

//==============================================================================
void HostedPluginInstance::setRenderingOffline (bool offline) noexcept
{
    renderingOffline = offline;
}

// Just lowers a flag and takes no lock, so it does not wait for a call in progress. The channel
// pointer stays until detach().
void HostedPluginInstance::linkLost() noexcept
{
    linkUp = false;
}

void HostedPluginInstance::detach()
{
    JUCE_ASSERT_MESSAGE_THREAD
    linkUp = false;

    // Taking the locks waits for a control call or block that is still using the channel. With the
    // link already down no new one starts, so the pointer can go once both are held.
    const juce::ScopedLock cl (controlLock);
    const juce::SpinLock::ScopedLockType sl (linkLock);
    channel = nullptr;
}

// Makes the instance again in a new child with the id, lane and description it had before, then
// brings over playback settings, state and open editor. The caller should have detached it first.
// If the child refuses, it returns false and the link stays down.
bool HostedPluginInstance::reattach (SharedMemoryChannel& newChannel, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    HostedInstanceInfo info;

    if (! createRemotely (manager, newChannel, hostedID, requestedDescription, prepared ? preparedRate : getSampleRate(),
                          prepared ? preparedBlockSize : std::max (1, getBlockSize()), lane, info, error))
        return false;

    {
        const juce::ScopedLock cl (controlLock);
        const juce::SpinLock::ScopedLockType sl (linkLock);
        // Set while the link is still down, so blocks remain silent until linkUp. The time of the
        // last unanswered block is cleared as well, or the old child's silence would count against
        // the new one.
        channel = &newChannel;
        unansweredSinceMs = 0;
    }

    // What was sent to the lost child must not be blamed on this one, so the record is emptied
    // before new calls can be made.
    calls.forget();

    linkUp = true;

    juce::MemoryBlock state;

    {
        const juce::ScopedLock cl (controlLock);
        state = lastState;
    }

    if (prepared)
        prepareToPlay (preparedRate, preparedBlockSize);

    // Sent after preparing, and without queued parameter changes in the same message. An empty
    // state means that none was ever kept, and the plug-in then stays as it was created.
    if (state.getSize() > 0)
        controlCall (HostCall::setState, [&] (MessageWriter& w) { w.writeBlock (state.getData(), state.getSize()); },
                     [] (MessageReader&) {}, false);

    // The values set since that state was taken win over it.
    for (auto* p : hostedParameters)
        p->pending = true;

    anyParameterPending = true;

    // The window that was open in the lost child opens in the new one.
    if (childWindowOpen)
        controlCall (HostCall::openEditor, [] (MessageWriter&) {}, [] (MessageReader&) {});

    return true;
}

//==============================================================================
void HostedPluginInstance::blockUnanswered (CallResult result) noexcept
{
    if (result == CallResult::closed)
        return;

    if (result == CallResult::malformed)
    {
        manager.refuseChild ("a processing reply that breaks the channel's rules");
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();
    auto since = unansweredSinceMs.load();

    if (since == 0)
    {
        // Zero stands for no silence so far, so a counter that happens to read 0 is stored as 1.
        // The later subtraction is unsigned and survives the counter's wrap: from 4294967290 to 10
        // gives 16 ms.
        unansweredSinceMs = std::max<juce::uint32> (1, now);
        since = now;
    }

    // A render waits for each block as long as it may: one block without an answer is
    // enough. In real time the blocks go on, silent, until the limit.
    if (renderingOffline || isNonRealtime() || now - since >= (juce::uint32) PluginProcessManager::hangLimitMs.load())
        manager.childStoppedResponding ("processing got no answer");
}

// Sends pending parameter changes, size, position, MIDI and samples through the instance's own
// lane, waits, and replaces buffer and MIDI with the reply. Where that fails the block comes out
// silent, and changes that did not arrive stay pending.
void HostedPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    auto silence = [&]
    {
        buffer.clear();
        midi.clear();
    };

    // A quick look without the lock, for the long stretches without a child. It is repeated under
    // the lock, since the link may drop in between.
    if (! linkUp || failed)
        return silence();

    // Other threads hold this lock only for a few instructions (to write parameter
    // changes, or to swap the channel while no block can reach the child anyway).
    const juce::SpinLock::ScopedLockType sl (linkLock);

    // The child went since: the report of its loss names the instances it hit, and
    // the others are made again in the next child.
    if (channel == nullptr || ! linkUp)
        return silence();

    // A block that the channel cannot carry never will be: the instance fails, rather
    // than play silence unreported.
    if (numChannels > HostMessageLimits::maxChannels || numSamples > HostMessageLimits::maxBlockSize)
    {
        markFailed();
        return silence();
    }

    const bool offline = renderingOffline || isNonRealtime();
    const double blockMs = getSampleRate() > 0.0 ? 1000.0 * numSamples / getSampleRate() : 10.0;
    // In real time the wait is one and a half blocks, held between 2 and 200 ms. 480 samples at
    // 48000 Hz last 10 ms, so the wait is 15 ms; 8192 samples at 44100 Hz would give 279 and are
    // cut to 200. Without a known rate 10 ms are assumed. A render uses its own, separately set
    // limit.
    const int timeoutMs = offline ? PluginProcessManager::offlineProcessTimeoutMs.load()
                                  : juce::jlimit (2, 200, (int) std::ceil (blockMs * 1.5));

    SharedMemoryChannel::Call call (*channel, lane, timeoutMs);

    if (! call.isOpen())
    {
        blockUnanswered (call.getResult());
        return silence();
    }

    MessageWriter w (call.getRequestData(), call.getCapacity());
    writePendingParameterChanges (w);
    w.write ((std::int32_t) numChannels);
    w.write ((std::int32_t) numSamples);

    if (auto* ph = getPlayHead())
        writePosition (w, ph->getPosition());
    else
        writePosition (w, {});

    writeMidi (w, midi);

    for (int c = 0; c < numChannels; ++c)
        w.writeBytes (buffer.getReadPointer (c), (std::size_t) numSamples * sizeof (float));

    if (w.hasFailed())
    {
        // Nothing was sent, so the changes are marked as pending again. A block within the limits
        // above that still does not fit the lane will not fit next time either, hence the failure.
        restorePendingParameterChanges();
        markFailed();
        return silence();
    }

    calls.sent();
    const auto result = call.send (HostCall::process, hostedID, w.getSize());
    calls.returned (result == CallResult::done);

    if (result != CallResult::done)
    {
        restorePendingParameterChanges();
        blockUnanswered (result);
        return silence();
    }

    // The child answered, whatever the status says: the silence is over and the parameter changes
    // count as delivered.
    unansweredSinceMs = 0;
    numPendingInScratch = 0;

    if (call.getStatus() == statusThrew)
    {
        // As an instance in this process would: the caller passes the block on.
        throw std::runtime_error ("the plugin failed while processing");
    }

    // The child could not run the block: the instance is reported and stays silent.
    if (call.getStatus() != 0)
    {
        markFailed();
        return silence();
    }

    MessageReader r (call.getReplyData(), call.getReplySize());

    // The sizes must match those that were sent before a sample is copied, because the copies
    // below take their length from this block and not from the reply.
    if (r.read<std::int32_t>() != numChannels || r.read<std::int32_t>() != numSamples)
        r.fail();

    for (int c = 0; c < numChannels && ! r.hasFailed(); ++c)
        if (const auto* samples = r.take ((std::size_t) numSamples * sizeof (float)))
            std::memcpy (buffer.getWritePointer (c), samples, (std::size_t) numSamples * sizeof (float));

    // The rest is read in the order it was written: MIDI, parameter changes, latency. After a
    // failure the loops stop, and the check at the end deals with it.
    readMidi (r, midi, numSamples);

    const int numChanges = r.readCount (hostedParameters.size());

    for (int i = 0; i < numChanges && ! r.hasFailed(); ++i)
    {
        const auto index = r.read<std::int32_t>();
        const auto value = r.read<float>();

        if (! juce::isPositiveAndBelow (index, hostedParameters.size()) || ! std::isfinite (value))
        {
            r.fail();
            break;
        }

        parameterChangedInChild (index, value);
    }

    const int latency = r.readCount (1 << 24);

    // Bytes left over are as bad as missing ones: the two sides then disagree on the format. Some
    // channels may already be overwritten by now, so the whole block is cleared.
    if (r.hasFailed() || ! r.isFinished())
    {
        manager.refuseChild ("a processing reply that does not read");
        return silence();
    }

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    ++blocksProcessed;
}

//==============================================================================
void HostedPluginInstance::parameterChangedInChild (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, hostedParameters.size()) || ! std::isfinite (value))
        return;

    auto* p = hostedParameters.getUnchecked (index);
    p->setFromChild (juce::jlimit (0.0f, 1.0f, value));
    p->sendValueChangedMessageToListeners (p->getValue());
}

// The exchange lets the first caller alone tell the manager, however many blocks or calls fail
// after it. Nothing here lowers the flag again: the instance stays silent and controlCall returns
// false until it is destroyed.
void HostedPluginInstance::markFailed() noexcept
{
    if (! failed.exchange (true))
        manager.pluginFailed();
}

void HostedPluginInstance::setOwnerFilter (AudioFilter* f) noexcept
{
    ownerFilter = f;
}

void HostedPluginInstance::ownerGone()
{
    // Where the plug-in goes (the message thread, or the thread of an edit that never
    // opened), nothing else changes its name or its track's any more. A plug-in goes
    // after its track when its edit closes: the name from before is kept then.
    if (auto* f = ownerFilter.exchange (nullptr))
        if (f->getOwnerTrack() != nullptr || lastNameForReport.isEmpty())
            lastNameForReport = describeOwner (*f);
}

juce::String HostedPluginInstance::describeOwner (AudioFilter& f)
{
    auto text = f.getName();

    if (auto* track = f.getOwnerTrack())
        text << " (" << track->getName() << ")";

    return text;
}

// Prefers the present name from the filter, then the one kept while the filter was there, and last
// the plug-in's own name.
juce::String HostedPluginInstance::getNameForReport() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* f = ownerFilter.load())
        return describeOwner (*f);

    return lastNameForReport.isNotEmpty() ? lastNameForReport : description.name;
}

//==============================================================================
void HostedPluginInstance::setWindowState (PluginWindowState* state, int editInstanceNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::WeakReference<PluginWindowState> weak (state);
    const juce::SpinLock::ScopedLockType sl (windowLock);
    windowState = weak;
    editNumber = editInstanceNumber;
}

// State and edit number are read under one lock, so they belong together. The reference may be
// empty, and callers have to check it.
juce::WeakReference<PluginWindowState> HostedPluginInstance::getWindowState (int& editInstanceNumber) const
{
    const juce::SpinLock::ScopedLockType sl (windowLock);
    editInstanceNumber = editNumber;
    return windowState;
}

// Returns a window that the caller owns, or null if the plug-in has no editor. The instance keeps
// a pointer to it just to detach it later.
std::unique_ptr<juce::Component> HostedPluginInstance::createChildWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! editorInChild)
        return {};

    // The former window must let go first, or closing it later would close the editor that now
    // belongs to the new window.
    if (childWindow != nullptr)
        childWindow->detach();

    auto window = std::make_unique<ChildWindow> (*this);
    childWindow = window.get();
    return window;
}

void HostedPluginInstance::setChildWindowOpen (bool shouldBeOpen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (childWindowOpen == shouldBeOpen)
        return;

    // Noted before the call and kept even if it fails, so reattach() can open the editor in the
    // next child.
    childWindowOpen = shouldBeOpen;
    controlCall (shouldBeOpen ? HostCall::openEditor : HostCall::closeEditor, [] (MessageWriter&) {}, [] (MessageReader&) {});
}

} // namespace quorvelle_engine
