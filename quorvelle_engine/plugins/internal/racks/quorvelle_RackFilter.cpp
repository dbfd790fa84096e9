// The rack instance plug-in: routing, levels and playback preparation of a rack on a list.
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

// Stands for one use of a rack in a plug-in list: it holds the levels and pin routing of that
// place, while the rack type it shares with other instances holds the plug-ins and the graph. The
// constructor looks the type up by ID and binds state, cached values and parameters.
// initialiseFilter registers with the type and then sizes the dry delay, applyToBuffer passes the
// block to the type's process, and deinitialiseFilter deregisters. process reads getCurrentGains
// and leaves them in previousGains for the next block. With a null rack type the block stays
// untouched.
const char* RackFilter::xmlTypeName = "rack";

namespace
{
    float dbToGain (float db) noexcept
    {
        // There is no silent end to this scale: the lowest level of -100 dB still gives 0.00001,
        // while 0 dB gives 1 and 6 dB about 1.995.
        return (float) std::pow (10.0, db / 20.0);
    }

    int readRackTypeID (const juce::ValueTree& v)
    {
        // The ID is stored as hexadecimal text, so "ff" reads as 255; create() writes it in the
        // same form.
        return v.getProperty (ModelIds::rackType).toString().getHexValue32();
    }

    RackFilterType::Ptr findRackType (Edit& edit, int rackId)
    {
        // Null when the edit has no rack list. The instance then stays in its list without a type,
        // which is why the methods below test rackType first.
        if (auto* list = getRackList (edit))
            return list->getRackTypeForID (rackId);

        return {};
    }
}

//==============================================================================
juce::String RackWetDryAutomatableParam::valueToString (float value) const
{
    // The guard keeps 0 away from the logarithm, and the floor of -100 dB is what turns into "-INF
    // dB": 0.5 shows as "-6.0 dB", 0.00001 and below as "-INF dB".
    const double db = value > 0.0f ? std::max (-100.0, 20.0 * std::log10 ((double) value)) : -100.0;

    if (db <= -100.0)
        return "-INF dB";

    return (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

float RackWetDryAutomatableParam::stringToValue (const juce::String& text) const
{
    if (text.contains ("INF"))
        return 0.0f;

    // Dropping the other characters removes the unit and a leading plus sign, so "-6.0 dB" gives
    // about 0.501. Levels above 0 dB are held at 1, the top of the parameter's range.
    const double db = text.retainCharacters ("0123456789.-").getDoubleValue();
    return db > -100.0 ? juce::jlimit (0.0f, 1.0f, (float) std::pow (10.0, db / 20.0)) : 0.0f;
}

bool RackInputAutomatableParameter::isParameterActive() const
{
    if (auto* r = dynamic_cast<RackFilter*> (&getOwner()))
        return ! r->inputsLinked;

    return false;
}

bool RackOutputAutomatableParameter::isParameterActive() const
{
    if (auto* r = dynamic_cast<RackFilter*> (&getOwner()))
        return ! r->outputsLinked;

    return false;
}

//==============================================================================
RackFilter::RackFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info),
      rackTypeID (readRackTypeID (info.state)),
      rackType (findRackType (info.edit, rackTypeID))
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    dryParam     = new RackWetDryAutomatableParam ("dry level", TRANS("Dry level"), *this, 0.0f, 1.0f);
    wetParam     = new RackWetDryAutomatableParam ("wet level", TRANS("Wet level"), *this, 0.0f, 1.0f);
    leftInParam  = new AutomatableParameter ("left input level", TRANS("Left input level"), *this, -100.0f, 12.0f);
    rightInParam = new RackInputAutomatableParameter ("right input level", TRANS("Right input level"), *this, -100.0f, 12.0f);
    leftOutParam = new AutomatableParameter ("left output level", TRANS("Left output level"), *this, -100.0f, 12.0f);
    rightOutParam = new RackOutputAutomatableParameter ("right output level", TRANS("Right output level"), *this, -100.0f, 12.0f);

    // Unlike the dry and wet levels, these four hold decibels themselves, so the text needs no
    // conversion to a gain and the lowest value shows as "-100.0 dB".
    auto dbText = [] (float db) { return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB"; };
    auto dbValue = [] (const juce::String& t) { return (float) t.retainCharacters ("0123456789.-").getDoubleValue(); };

    for (auto& p : { leftInParam, rightInParam, leftOutParam, rightOutParam })
    {
        p->valueToStringFunction = dbText;
        p->stringToValueFunction = dbValue;
    }

    for (auto& p : { dryParam, wetParam, leftInParam, rightInParam, leftOutParam, rightOutParam })
        addAutomatableParameter (p.get());

    // The defaults give a new instance the rack's output alone (dry 0, wet 1) and route left and
    // right to pins 1 and 2, because pin 0 is the MIDI pin.
    dry.referTo (state, ModelIds::dry, um, 0.0f);
    wet.referTo (state, ModelIds::wet, um, 1.0f);
    leftInDb.referTo (state, ModelIds::leftInDb, um, 0.0f);
    rightInDb.referTo (state, ModelIds::rightInDb, um, 0.0f);
    leftOutDb.referTo (state, ModelIds::leftOutDb, um, 0.0f);
    rightOutDb.referTo (state, ModelIds::rightOutDb, um, 0.0f);
    leftTo.referTo (state, ModelIds::leftTo, um, 1);
    rightTo.referTo (state, ModelIds::rightTo, um, 2);
    leftFrom.referTo (state, ModelIds::leftFrom, um, 1);
    rightFrom.referTo (state, ModelIds::rightFrom, um, 2);

    // The cached values must already refer to the state here, since the parameters take them over
    // as their storage.
    dryParam->attachToCurrentValue (dry);
    wetParam->attachToCurrentValue (wet);
    leftInParam->attachToCurrentValue (leftInDb);
    rightInParam->attachToCurrentValue (rightInDb);
    leftOutParam->attachToCurrentValue (leftOutDb);
    rightOutParam->attachToCurrentValue (rightOutDb);
}

RackFilter::~RackFilter()
{
    // Called in this destructor, while the object is still a complete RackFilter for the
    // listeners.
    notifyListenersOfDeletion();
}

juce::ValueTree RackFilter::create (const RackFilterType& type)
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    v.setProperty (ModelIds::rackType, juce::String::toHexString (type.rackId), nullptr);
    return v;
}

juce::String RackFilter::getSelectableDescription()
{
    return TRANS("Plugin Rack");
}

juce::String RackFilter::getName()
{
    return rackType != nullptr ? rackType->rackName.get() : TRANS("Rack type missing!");
}

juce::String RackFilter::getTooltip()
{
    return getName() + " (" + (UserSettings::getInstance().getBool ("windowsDoubleClick", false)
                                   ? TRANS("Double-click to edit the rack")
                                   : TRANS("Click to edit the rack")) + ")";
}

//==============================================================================
RackFilter::Gains RackFilter::getCurrentGains() const noexcept
{
    const float w = wetParam->getCurrentValue();
    const float inL = leftInParam->getCurrentValue();
    const float outL = leftOutParam->getCurrentValue();

    // The wet level is folded into the two output gains, so there is no separate wet gain to
    // apply: wet 0.5 with an output level of 6 dB gives about 0.998. A linked right side reads the
    // left parameter and ignores its own, which keeps its value for when the link is switched off.
    return { dbToGain (inL),
             dbToGain (inputsLinked ? inL : rightInParam->getCurrentValue()),
             dbToGain (outL) * w,
             dbToGain (outputsLinked ? outL : rightOutParam->getCurrentValue()) * w };
}

void RackFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    // Registration comes first because it recounts the rack's instances and starts its plug-ins,
    // and the latency worked out in reinitialiseFilter depends on both.
    if (rackType != nullptr)
        rackType->registerInstance (*this, info);

    reinitialiseFilter (info);
}

void RackFilter::reinitialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    const double latency = getLatencySeconds();

    if (latency > 0.0)
    {
        // The dry signal waits as long as the rack takes: 0.01 s at 44100 Hz gives 441 samples. A
        // latency that rounds to 0 samples still leaves a buffer of one sample.
        latencySamples = (int) std::lround (latency * info.sampleRate);
        dryDelay.setSize (2, std::max (1, latencySamples));
        dryDelay.clear();
    }
    else
    {
        latencySamples = 0;
        dryDelay.setSize (1, 64);
    }

    dryDelayPosition = 0;
    // Starting from the present gains means that the first block has no ramp up from the zeros of
    // a new Gains.
    previousGains = getCurrentGains();

    // The plug-ins belong to the rack type and are shared by its instances, so one that another
    // instance has already initialised is left alone.
    if (rackType != nullptr)
        for (auto* f : rackType->getFilters())
            if (f->getInitialiseCount() == 0)
                f->baseClassInitialise (info);
}

void RackFilter::deinitialiseFilter()
{
    if (rackType != nullptr)
        rackType->deregisterInstance (*this);
}

void RackFilter::applyToBuffer (const AudioRenderContext& rc)
{
    if (rackType != nullptr)
        rackType->process (*this, rc);
}

void RackFilter::prepareForNextBlock (const AudioRenderContext& rc)
{
    // Offline, each block is announced before it is processed; the first instance to call
    // takeRenderPending then gets true.
    if (rackType != nullptr && rc.renderingOffline)
        rackType->setRenderPending();
}

double RackFilter::getLatencySeconds()
{
    // Before playback is prepared there is no rate to divide by, so the latency counts as 0.
    if (rackType == nullptr || sampleRate <= 0.0)
        return 0.0;

    const juce::ScopedLock sl (rackType->lock);
    double seconds = rackType->getLatencySamples (sampleRate) / sampleRate;

    // The extra block covers sharing: with a block of 512 samples at 44100 Hz, two instances
    // report about 11.6 ms more than one does. The limit matches the one in
    // RackFilterType::process, which treats more than one instance as shared.
    if (rackType->getNumInstancesInEdit() >= 2)
        seconds += blockSize / sampleRate;

    return seconds;
}

int RackFilter::getLatencySamples()
{
    return (int) std::lround (getLatencySeconds() * sampleRate);
}

void RackFilter::updateParametersAtTime (double time)
{
    AudioFilter::updateParametersAtTime (time);

    if (rackType != nullptr)
        for (auto* f : rackType->getFilters())
            f->updateParametersAtTime (time);
}

//==============================================================================
juce::StringArray RackFilter::getInputChoices (bool numbered) const
{
    juce::StringArray result;

    if (rackType == nullptr)
        return result;

    result.add (TRANS("<none>"));
    const auto names = rackType->getInputNames();

    for (int i = 1; i < names.size(); ++i)
        result.add (numbered ? juce::String (i) + ". " + names[i] : names[i]);

    return result;
}

juce::StringArray RackFilter::getOutputChoices (bool numbered) const
{
    juce::StringArray result;

    if (rackType == nullptr)
        return result;

    result.add (TRANS("<none>"));
    const auto names = rackType->getOutputNames();

    for (int i = 1; i < names.size(); ++i)
        result.add (numbered ? juce::String (i) + ". " + names[i] : names[i]);

    return result;
}

namespace
{
    void setRoute (juce::CachedValue<int>& route, const juce::StringArray& choices, const juce::String& name)
    {
        // Takes the unnumbered names, and with duplicate names the first pin wins. With the
        // default pins, "input 2 (right)" is at position 2 and stores 2; an unknown name changes
        // nothing.
        const int k = choices.indexOf (name);

        if (k < 0)
            return;

        const int value = k == 0 ? -1 : k;

        // Writing only a different value avoids an undo entry and change messages for a choice
        // that was already set.
        if (route.get() != value)
            route = value;
    }
}

void RackFilter::setInputByName (int side, const juce::String& name)
{
    if (side == 0)       setRoute (leftTo, getInputChoices (false), name);
    else if (side == 1)  setRoute (rightTo, getInputChoices (false), name);
}

void RackFilter::setOutputByName (int side, const juce::String& name)
{
    if (side == 0)       setRoute (leftFrom, getOutputChoices (false), name);
    else if (side == 1)  setRoute (rightFrom, getOutputChoices (false), name);
}

juce::String RackFilter::getInputName (bool right) const
{
    const int pin = right ? rightTo.get() : leftTo.get();

    if (rackType != nullptr && pin >= 0)
    {
        const auto name = rackType->getInputNames()[pin];

        if (name.isNotEmpty())
            return juce::String (pin) + ". " + name;
    }

    return TRANS("<none>");
}

juce::String RackFilter::getOutputName (bool right) const
{
    const int pin = right ? rightFrom.get() : leftFrom.get();

    if (rackType != nullptr && pin >= 0)
    {
        const auto name = rackType->getOutputNames()[pin];

        if (name.isNotEmpty())
            return juce::String (pin) + ". " + name;
    }

    return TRANS("<none>");
}

//==============================================================================
void RackFilter::replaceWithPlugins (SelectionManager* sm)
{
    CRASH_TRACER;

    if (rackType == nullptr)
        return;

    // The two references keep the instance and its type alive until the method returns, because
    // removeAllReferences at the end may drop the last ones held elsewhere.
    RackFilterType::Ptr type (rackType);
    AudioFilter::Ptr self (this);

    auto* list = getOwnerList();
    const auto filters = type->getFilters();

    // Everything must fit where the rack was, or nothing changes.
    if (list == nullptr || list->size() - (list->contains (this) ? 1 : 0) + filters.size() > list->getMaximumNumFilters())
    {
        // The instance's own slot counts as free: a list of 5 that holds the rack needs room for 7
        // if the rack contains 3 plug-ins.
        showBubbleMessageError (TRANS("Unable to replace rack with plugins"));
        return;
    }

    edit.restartUndoTransactionTimer();

    struct Placed { int index; float x; };
    juce::Array<Placed> order;

    for (int i = 0; i < filters.size(); ++i)
        order.add ({ i, type->getFilterPosition (filters[i]).x });

    // A stable sort keeps plug-ins with the same x in the order in which the rack holds them.
    std::stable_sort (order.begin(), order.end(), [] (const Placed& a, const Placed& b) { return a.x < b.x; });

    const int index = list->indexOf (this);

    // Inserting backwards at one fixed index gives the right order: for A, B, C the list grows as
    // C, then B C, then A B C, with the rack pushed along behind them.
    for (int i = order.size(); --i >= 0;)
    {
        auto* f = filters[order[i].index];
        // Settings that so far live only in the running plug-in must reach its state before the
        // copy is taken.
        f->flushPluginStateToValueTree();
        auto copy = f->state.createCopy();
        // The original stays in the rack type under its ID, so the copy needs one of its own.
        copy.setProperty (ModelIds::id, ProjectItemID::createNewID (0).toString(), nullptr);

        if (auto inserted = list->insertFilter (copy, index))
            if (sm != nullptr)
                sm->select (inserted.get(), false);
    }

    removeAllReferences();
}

} // namespace quorvelle_engine
