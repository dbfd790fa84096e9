// The external plug-in of an edit: finding and loading the instance, its state and
// programs, processing, parameters, latency and the play head it is given.

#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_ProcessingPromises.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

const char* VSTPlugin::xmlTypeName = "vst";

namespace
{
    const juce::Identifier textId ("__TEXT");

    /** The plug-in format of the effect suite, whose effects are part of this program. */
    const juce::String ownEffectsFormatName ("QuorvelleInternal");

    void runOnMessageThread (std::function<void()> f)
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            f();
        else
            callBlocking (std::move (f));
    }

    /** The audio device's rate and block size, 44100 and 16 without a device. */
    void getDeviceRateAndBlockSize (double& rate, int& blockSize)
    {
        rate = 44100.0;
        blockSize = 16;

        if (auto* dm = DeviceManager::getInstanceIfExists())
            if (auto* device = dm->deviceManager.getCurrentAudioDevice())
            {
                rate = device->getCurrentSampleRate();
                blockSize = device->getCurrentBufferSizeSamples();
            }
    }

}

//==============================================================================
/** Tells the user once, on the message thread, that a block failed. */
struct VSTPlugin::FaultReporter  : public juce::AsyncUpdater
{
    explicit FaultReporter (VSTPlugin& p) : plugin (p) {}
    ~FaultReporter() override   { cancelPendingUpdate(); }

    void handleAsyncUpdate() override   { plugin.handleProcessingFault(); }

    VSTPlugin& plugin;
};

//==============================================================================
juce::ValueTree VSTPlugin::create (const juce::PluginDescription& d)
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    v.setProperty (ModelIds::uid, juce::String::toHexString ((int) (juce::uint32) d.uniqueId), nullptr);
    v.setProperty (ModelIds::filename, d.fileOrIdentifier, nullptr);
    v.setProperty (ModelIds::name, d.name, nullptr);
    v.setProperty (ModelIds::manufacturer, d.manufacturerName, nullptr);

    if (UserSettings::getInstance().getBool ("filterGui", false))
        v.setProperty (ModelIds::windowLocked, true, nullptr);

    return v;
}

//==============================================================================
/** Waits for the changes made by hand to stop, then has them recorded: reached from any
    thread through the async update, timed on the message thread.
*/
struct VSTPlugin::HandChangeRecorder  : private juce::Timer,
                                        private juce::AsyncUpdater
{
    explicit HandChangeRecorder (VSTPlugin& p) : plugin (p) {}
    ~HandChangeRecorder() override      { cancelPendingUpdate(); stopTimer(); }

    void changed()
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            restart();
        else
            triggerAsyncUpdate();
    }

    bool isWaiting() const              { return isTimerRunning() || isUpdatePending(); }
    void cancel()                       { cancelPendingUpdate(); stopTimer(); }

private:
    void handleAsyncUpdate() override   { restart(); }

    void restart()
    {
        // What the same gesture changes in the tree stays in one step with the state.
        plugin.edit.restartUndoTransactionTimer();
        startTimer (handChangeQuietMs);
    }

    void timerCallback() override
    {
        // A drag goes on: its changes are one step, recorded when the button is let go.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        {
            plugin.edit.restartUndoTransactionTimer();
            return;
        }

        stopTimer();
        plugin.recordHandChange();
    }

    VSTPlugin& plugin;
};

/** Marks the instance's reports of new values as the echo of a state it is given, from
    now until a while after the state is in.
*/
struct VSTPlugin::EchoOfGivenState
{
    explicit EchoOfGivenState (VSTPlugin& p) : plugin (p)   { mark(); }
    ~EchoOfGivenState()                                      { mark(); }

    void mark() const   { plugin.restoreEchoEndsMs = juce::Time::getMillisecondCounter() + restoreEchoMs; }

    VSTPlugin& plugin;
};

VSTPlugin::VSTPlugin (const AudioFilterCreationInfo& info)
    : AudioFilter (info),
      createInProcess (info.secondFlag)
{
    CRASH_TRACER;
    faultReporter = std::make_unique<FaultReporter> (*this);
    handChangeRecorder = std::make_unique<HandChangeRecorder> (*this);

    auto* um = &edit.getUndoManager();

    dryGain = new VSTWetDryAutomatableParam ("dry level", TRANS("Dry Level"), *this, 0.0f, 1.0f);
    wetGain = new VSTWetDryAutomatableParam ("wet level", TRANS("Wet Level"), *this, 0.0f, 1.0f);
    addAutomatableParameter (dryGain.get());
    addAutomatableParameter (wetGain.get());
    dryValue.referTo (state, ModelIds::dry, um, 0.0f);
    wetValue.referTo (state, ModelIds::wet, um, 1.0f);
    dryGain->attachToCurrentValue (dryValue);
    wetGain->attachToCurrentValue (wetValue);

    windowState.windowLocked = state.getProperty (ModelIds::windowLocked, false);

    if (state.hasProperty (ModelIds::windowX))
        windowState.lastBounds = { (int) state.getProperty (ModelIds::windowX), (int) state.getProperty (ModelIds::windowY), 1, 1 };

    description.uniqueId = (int) (juce::uint32) state.getProperty (ModelIds::uid).toString().getHexValue64();
    description.fileOrIdentifier = state.getProperty (ModelIds::filename).toString();
    description.name = state.getProperty (ModelIds::name).toString();
    description.manufacturerName = state.getProperty (ModelIds::manufacturer).toString();
    updateDebugName();

    clampOutput = description.manufacturerName.containsIgnoreCase ("Loud Technologies");

    initialiseFully();
}

juce::String VSTPlugin::getTooltip()
{
    if (description.pluginFormatName == ownEffectsFormatName)
        return getName() + "$" + getOwnEffectHelpKey (getName());

    return getName() + "$vstfilter";
}

juce::String VSTPlugin::getFormatNameForDisplay (const juce::String& formatName)
{
    return formatName == ownEffectsFormatName ? TRANS("Built-in") : formatName;
}

juce::String VSTPlugin::getOwnEffectHelpKey (const juce::String& effectName)
{
    juce::String key ("qeffect");

    for (auto c : effectName.fromFirstOccurrenceOf ("#Q", false, false))
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            key << juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));

    return key;
}

VSTPlugin::~VSTPlugin()
{
    CRASH_TRACER;
    notifyListenersOfDeletion();
    handChangeRecorder.reset();

    // The editor in the window belongs to the instance: it goes first.
    windowState.deleteWindow();
    deinitialiseFilter();
    withdrawParameters();

    const juce::ScopedLock sl (instanceLock);

    // An instance in the plug-in host is deleted later, and may be reported then.
    if (auto* hosted = dynamic_cast<HostedPluginInstance*> (getAudioPluginInstance()))
        hosted->ownerGone();

    pluginInstance.reset();
}

void VSTPlugin::updateDebugName()
{
    debugName = description.name + " (" + description.pluginFormatName + ")";
}

juce::String VSTPlugin::getSelectableDescription()
{
    auto text = getName();

    if (description.pluginFormatName.isNotEmpty())
        text << " (" << getFormatNameForDisplay (description.pluginFormatName) << " " << TRANS("Plugin") << ")";

    return text;
}

void VSTPlugin::selectableAboutToBeDeleted()
{
    for (auto* p : vstParameters)
        if (p != nullptr)
            p->detachFromInstance();

    AudioFilter::selectableAboutToBeDeleted();
}

juce::AudioPluginInstance* VSTPlugin::getAudioPluginInstance() const noexcept
{
    return pluginInstance != nullptr ? pluginInstance->getInstance() : nullptr;
}

juce::File VSTPlugin::getPluginFile() const
{
    if (description.fileOrIdentifier.isNotEmpty() && juce::File::isAbsolutePath (description.fileOrIdentifier))
    {
        juce::File f (description.fileOrIdentifier);

        if (f.exists())
            return f;
    }

    return {};
}

//==============================================================================
void VSTPlugin::initialiseFully()
{
    if (fullyInitialised)
        return;

    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    fullyInitialised = true;

    if (process.get() && pluginInstance == nullptr && (edit.getRole() & Edit::roleNoExternalPlugins) == 0)
        findDescriptionAndCreateInstance();

    restorePluginStateFromValueTree (state);
    buildParameterList();
    buildParameterTree();

    // A new plug-in's tree holds its first state from the start (no step of the undo
    // history), so that undoing the first change made by hand has a state to give back.
    if (! state.hasProperty (ModelIds::state) && ! state.getChildWithName (ModelIds::VSTDATA).isValid())
        writeStateToTree (nullptr);
}

bool VSTPlugin::findMatchingDescription()
{
    auto* manager = FilterManager::getInstance();

    if (manager == nullptr)
        return false;

    const auto types = manager->knownPluginList.getTypes();
    auto& known = manager->knownPluginList;
    const auto identifier = description.createIdentifierString();

    auto found = known.getTypeForIdentifierString (identifier);

    // A description without a format: the identifiers it would have in the formats
    // hosted here.
    if (found == nullptr && description.pluginFormatName.isEmpty())
        for (auto* format : { "VST3", "LV2" })
            if (found == nullptr)
                found = known.getTypeForIdentifierString (format + identifier);

    auto firstWhere = [&] (auto predicate) -> std::unique_ptr<juce::PluginDescription>
    {
        for (auto& t : types)
            if (predicate (t))
                return std::make_unique<juce::PluginDescription> (t);

        return {};
    };

    if (found == nullptr && description.fileOrIdentifier.isNotEmpty())
        found = firstWhere ([&] (const juce::PluginDescription& t) { return t.fileOrIdentifier == description.fileOrIdentifier; });

    if (found == nullptr && description.uniqueId != 0)
        found = firstWhere ([&] (const juce::PluginDescription& t) { return t.uniqueId == description.uniqueId; });

    if (found == nullptr)
        found = firstWhere ([&] (const juce::PluginDescription& t) { return t.name == description.name; });

    if (found == nullptr)
        found = firstWhere ([&] (const juce::PluginDescription& t)
                            {
                                return juce::File::createFileWithoutCheckingPath (t.fileOrIdentifier).getFileNameWithoutExtension() == description.name;
                            });

    if (found == nullptr && (juce::uint32) description.uniqueId == 0x4D44416Au)
        found = firstWhere ([] (const juce::PluginDescription& t) { return (juce::uint32) t.uniqueId == 0x4D44414Au; });

    if (found == nullptr)
        return false;

    description = *found;
    updateDebugName();
    return true;
}

void VSTPlugin::findDescriptionAndCreateInstance()
{
    if (! findMatchingDescription())
    {
        setUnavailable (TRANS("No plugin of this kind is known: it may not be installed or not be scanned yet"));
        return;
    }

    createInstance();
}

void VSTPlugin::createInstance()
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    juce::String error;
    bool ran = false;

    runOnMessageThread ([&]
    {
        ran = true;
        double rate;
        int block;
        getDeviceRateAndBlockSize (rate, block);

        auto wrapper = std::make_unique<PluginInstanceWrapper> (*this, PluginInstanceWrapper::createID (edit.getInstanceNumber(),
                                                                                                    (juce::uint32) itemID.getItemID()));
        // The effect suite's plug-ins are part of this program: never in the plug-in host.
        if (! createInProcess && description.pluginFormatName != ownEffectsFormatName)
        {
            wrapper->setInstance (PluginProcessManager::createHostedInstance (description, rate, block, error));

            // The child's window of the instance reaches this plug-in's window through it.
            if (auto* hosted = dynamic_cast<HostedPluginInstance*> (wrapper->getInstance()))
            {
                hosted->setWindowState (&windowState, edit.getInstanceNumber());
                hosted->setOwnerFilter (this);
            }
        }
        else if (auto* manager = FilterManager::getInstance())
            wrapper->setInstance (manager->pluginFormatManager.createPluginInstance (description, rate, block, error));

        // An open editor belongs to the instance being replaced.
        windowState.deleteWindow();

        const juce::ScopedLock sl (instanceLock);
        instanceIsOwnEffect = description.pluginFormatName == ownEffectsFormatName && wrapper->getInstance() != nullptr;
        auto* promises = dynamic_cast<ProcessingPromises*> (wrapper->getInstance());
        instancePromises = promises;
        instanceKeepsSilentInputsSilent = promises != nullptr && promises->leavesSilentInputOnlyChannelsSilent();
        instanceWritesOnlyFiniteSamples = instanceIsOwnEffect && promises != nullptr && promises->writesOnlyFiniteSamples();
        std::fill (std::begin (silentWideInputSamples), std::end (silentWideInputSamples), 0);
        pluginInstance = std::move (wrapper);
    });

    if (! ran)
    {
        writeLogLine ("*** ERROR: " + error);
        return;
    }

    if (getAudioPluginInstance() == nullptr)
    {
        setUnavailable (error.isNotEmpty() ? error : TRANS("The plugin file could not be loaded"));
        return;
    }

    loadError.clear();
}

void VSTPlugin::setUnavailable (const juce::String& reason)
{
    loadError = reason;
    const auto where = description.fileOrIdentifier.isNotEmpty() ? " [" + description.fileOrIdentifier + "]" : juce::String();
    writeLogLine ("*** ERROR: Plugin \"" + description.name + "\" is unavailable: " + reason + where);
    showBubbleMessageError (TRANS("The plugin \"XZZX\" could not be loaded").replace ("XZZX", description.name)
                              + ": " + reason);
}

void VSTPlugin::releaseInstance()
{
    // An open editor would outlive its instance.
    if (windowState.getWindow() != nullptr)
        runOnMessageThread ([this] { windowState.deleteWindow(); });

    withdrawParameters();

    std::unique_ptr<PluginInstanceWrapper> old;

    {
        const juce::ScopedLock sl (instanceLock);
        old = std::move (pluginInstance);
        latencySamples = 0;
        latencySeconds = 0.0;
    }
}

bool VSTPlugin::hasNoWorkingInstance()
{
    auto* instance = getAudioPluginInstance();

    // An instance in the plug-in host works only while a linked host holds it: the host
    // has none for one that failed (refused, lost, or crashed with its child).
    if (auto* hosted = dynamic_cast<HostedPluginInstance*> (instance))
        return hosted->hasFailed() || ! hosted->isLinkUp();

    return instance == nullptr;
}

//==============================================================================
bool VSTPlugin::isReadableState (const juce::PluginDescription& d, const juce::MemoryBlock& block)
{
    // The framework's hosts write a state of their own form: for VST3 its binary XML of
    // the component and controller states, for LV2 a Turtle document about the plug-in's
    // saved state. A block of any other form would be handed to the plug-in as garbage.
    if (d.pluginFormatName == "VST3")
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->hasTagName ("VST3PluginState");
    }

    if (d.pluginFormatName == "LV2")
    {
        const auto* text = static_cast<const char*> (block.getData());

        if (! juce::CharPointer_UTF8::isValidString (text, (int) block.getSize()))
            return false;

        return juce::String::fromUTF8 (text, (int) block.getSize()).contains (d.fileOrIdentifier + "/savedState");
    }

    return true;
}

void VSTPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    const EchoOfGivenState echo (*this);
    juce::String text;

    if (v.hasProperty (ModelIds::state))
    {
        text = v.getProperty (ModelIds::state).toString();
    }
    else
    {
        auto data = v.getChildWithName (ModelIds::VSTDATA);

        if (data.isValid())
        {
            text = data.getProperty (ModelIds::DATA).toString();

            if (text.isEmpty())
                text = data.getProperty (textId).toString();
        }
    }

    auto* instance = getAudioPluginInstance();

    if (instance == nullptr || text.isEmpty())
        return;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text) || (block.getSize() > 0 && ! isReadableState (description, block)))
    {
        // Nothing of the stored state is lost: the plug-in goes unavailable and its tree
        // is saved back as it was read.
        releaseInstance();
        setUnavailable (TRANS("Its stored state is damaged and could not be read"));
        return;
    }

    if (instance->getNumPrograms() > 1)
        setCurrentProgram ((int) v.getProperty (ModelIds::programNum, 0), false);

    if (block.getSize() > 0)
        runOnMessageThread ([&] { instance->setStateInformation (block.getData(), (int) block.getSize()); });
}

void VSTPlugin::flushPluginStateToValueTree()
{
    auto& um = edit.getUndoManager();

    // A change by hand still waiting to be recorded is a step of its own, not a part of
    // the step the caller is beginning (whose undo would put the tree's older state back
    // after its own): at a step's start it is recorded first, and the caller's step
    // begins again after it.
    if (handChangeRecorder != nullptr && handChangeRecorder->isWaiting()
         && um.getNumActionsInCurrentTransaction() == 0 && ! um.isPerformingUndoRedo())
    {
        const auto name = um.getCurrentTransactionName();
        recordPendingStateChange();
        um.beginNewTransaction (name);
        return;
    }

    // Otherwise the tree only catches up with the instance: recorded, the write would be
    // part of whatever step is open (the last one, when an edit is saved or copied), and
    // undoing that step would give the instance an older state; after an undo it would
    // take the redo away.
    if (handChangeRecorder != nullptr)
        handChangeRecorder->cancel();

    writeStateToTree (nullptr);
}

void VSTPlugin::keepStateInLeavingTree()
{
    // Whatever was waiting to be recorded leaves with the tree.
    if (handChangeRecorder != nullptr)
        handChangeRecorder->cancel();

    writeStateToTree (nullptr);
}

void VSTPlugin::stateChangedByHand()
{
    // The instance's reports of a state it was just given are no change of the user's.
    if (juce::Time::getMillisecondCounter() < restoreEchoEndsMs)
        return;

    if (handChangeRecorder != nullptr)
        handChangeRecorder->changed();
}

void VSTPlugin::recordPendingStateChange()
{
    if (handChangeRecorder == nullptr || ! handChangeRecorder->isWaiting())
        return;

    handChangeRecorder->cancel();
    edit.getUndoManager().beginNewTransaction();
    recordHandChange();
}

void VSTPlugin::recordHandChange()
{
    // A plug-in out of the edit (deleted, or undone) has no step to record.
    if (edit.isLoadInProgress || ! state.getParent().isValid())
        return;

    edit.restartUndoTransactionTimer();
    writeStateToTree (&edit.getUndoManager());
}

void VSTPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v == state && id == ModelIds::state && ! writingOwnState && fullyInitialised
         && getAudioPluginInstance() != nullptr && state.hasProperty (ModelIds::state))
    {
        if (handChangeRecorder != nullptr)
            handChangeRecorder->cancel();

        restorePluginStateFromValueTree (state);
    }

    AudioFilter::valueTreePropertyChanged (v, id);
}

bool VSTPlugin::writeStateToTree (juce::UndoManager* um)
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    auto* instance = getAudioPluginInstance();

    // Without a working instance the tree stays exactly as it was read.
    if (instance == nullptr)
        return false;

    const juce::ScopedValueSetter<bool> ownWrite (writingOwnState, true);
    const auto stateBefore = state.getProperty (ModelIds::state);

    if (description.fileOrIdentifier.isNotEmpty())
    {
        state.setProperty (ModelIds::manufacturer, description.manufacturerName, um);
        state.setProperty (ModelIds::name, description.name, um);
        state.setProperty (ModelIds::id, itemID.toString(), um);
        state.setProperty (ModelIds::uid, juce::String::toHexString ((int) (juce::uint32) description.uniqueId), um);
        state.setProperty (ModelIds::filename, description.fileOrIdentifier, um);
    }

    if (windowState.lastBounds.getWidth() > 0 && windowState.lastBounds.getHeight() > 0)
    {
        state.setProperty (ModelIds::windowX, windowState.lastBounds.getX(), um);
        state.setProperty (ModelIds::windowY, windowState.lastBounds.getY(), um);
        state.setProperty (ModelIds::windowLocked, windowState.windowLocked, um);
    }

    state.setProperty (ModelIds::programNum, instance->getCurrentProgram(), um);

    juce::MemoryBlock block;
    instance->suspendProcessing (true);
    instance->getStateInformation (block);
    instance->suspendProcessing (false);

    if (block.getSize() > 0)
        state.setProperty (ModelIds::state, block.toBase64Encoding(), um);
    else
        state.removeProperty (ModelIds::state, um);

    return state.getProperty (ModelIds::state) != stateBefore;
}

void VSTPlugin::masterPluginChanged (AudioFilter& other)
{
    auto* master = dynamic_cast<VSTPlugin*> (&other);

    if (master == nullptr || masterPluginID.get() != other.itemID.toString())
        return;

    auto* source = master->getAudioPluginInstance();
    auto* dest = getAudioPluginInstance();

    if (source == nullptr || dest == nullptr
         || master->description.fileOrIdentifier != description.fileOrIdentifier
         || master->description.uniqueId != description.uniqueId)
        return;

    juce::MemoryBlock block;
    source->getStateInformation (block);

    if (block.getSize() > 0)
    {
        const EchoOfGivenState echo (*this);
        dest->setStateInformation (block.getData(), (int) block.getSize());
    }
}

void VSTPlugin::processingChanged()
{
    if (! process.get())
    {
        releaseInstance();
        const juce::ScopedLock sl (lock);
        parameterTree.clear();
    }
    else if (pluginInstance == nullptr)
    {
        fullyInitialised = false;
        initialiseFully();
    }
}

void VSTPlugin::setEnabled (bool shouldBeEnabled)
{
    const bool wanted = shouldBeEnabled || ! canBeDisabled();

    if (wanted != enabled.get())
        enabled = wanted;
}

//==============================================================================
// Programs

int VSTPlugin::getNumPrograms()
{
    auto* i = getAudioPluginInstance();
    return i != nullptr ? i->getNumPrograms() : 0;
}

int VSTPlugin::getCurrentProgram()
{
    auto* i = getAudioPluginInstance();
    return i != nullptr ? i->getCurrentProgram() : 0;
}

void VSTPlugin::setCurrentProgram (int index, bool notify)
{
    auto* i = getAudioPluginInstance();

    if (i == nullptr || i->getNumPrograms() <= 0)
        return;

    index = juce::jlimit (0, i->getNumPrograms() - 1, index);

    if (index == i->getCurrentProgram())
        return;

    i->setCurrentProgram (index);
    state.setProperty (ModelIds::programNum, index, nullptr);

    if (notify)
    {
        changed();

        for (auto* p : vstParameters)
            if (p != nullptr)
                p->readValueFromInstance();
    }
}

juce::String VSTPlugin::getProgramName (int index)
{
    auto* i = getAudioPluginInstance();
    return i != nullptr ? i->getProgramName (index) : juce::String();
}

juce::String VSTPlugin::getNumberedProgramName (int index)
{
    auto name = getProgramName (index);

    if (name.isEmpty())
        name = "(" + TRANS("Unnamed") + ")";

    return juce::String (index + 1) + " - " + name;
}

void VSTPlugin::setCurrentProgramName (const juce::String& name)
{
    if (auto* i = getAudioPluginInstance())
        i->changeProgramName (i->getCurrentProgram(), name);
}

bool VSTPlugin::getMidiProgramName (int program, int bank, juce::String& name)
{
    auto* i = getAudioPluginInstance();

    if (! takesMidiInput() || ! isInstrument() || i == nullptr || i->getNumPrograms() <= 0)
        return false;

    const int index = program + bank * 128;

    if (index >= 0 && index < i->getNumPrograms())
        name = i->getProgramName (index);
    else
        name = TRANS("Unnamed");

    return true;
}

//==============================================================================
// Parameters

void VSTPlugin::buildParameterList()
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    withdrawParameters();

    auto* instance = getAudioPluginInstance();

    if (instance == nullptr)
        return;

    // The parameters point into the description: none keeps an old one's entries.
    for (auto* existing : getAutomatableParameters())
        if (auto* e = dynamic_cast<VSTAutomatableParameter*> (existing))
            e->describedParam = nullptr, e->describedValueType = nullptr;

    parameterDescription = findParameterDescription (description);

    const auto& params = instance->getParameters();
    const int count = std::min (1024, params.size());

    struct SeenName { juce::String name; int count; };
    juce::Array<SeenName> seen;

    for (int p = 0; p < count; ++p)
    {
        auto* param = params[p];

        if (param == nullptr || ! param->isAutomatable())
        {
            vstParameters.add (nullptr);
            continue;
        }

        auto name = param->getName (1024);

        if (name.isEmpty())
        {
            vstParameters.add (nullptr);
            continue;
        }

        int occurrences = 1;

        for (auto& s : seen)
            if (s.name.equalsIgnoreCase (name))
            {
                occurrences = ++s.count;
                break;
            }

        if (occurrences == 1)
            seen.add ({ name, 1 });
        else
            name << " (" << occurrences << ")";

        // A parameter made for an earlier instance of the plug-in (processing turned
        // off and on) is taken up again, with its curve.
        VSTAutomatableParameter* vp = nullptr;

        for (auto* existing : getAutomatableParameters())
            if (auto* e = dynamic_cast<VSTAutomatableParameter*> (existing))
                if (e->parameterIndex == p && e->paramID == name)
                    vp = e;

        if (vp == nullptr)
        {
            vp = new VSTAutomatableParameter (name, name, *this, p);
            addAutomatableParameter (vp);
        }

        vp->describedName = occurrences > 1 ? name : juce::String();

        if (parameterDescription != nullptr)
        {
            if (auto* described = parameterDescription->findParam (p))
            {
                vp->describedParam = described;
                vp->describedValueType = parameterDescription->findValueType (described->type);
                vp->describedName = VSTXML::getFullName (*described);
            }
        }

        vp->attachToInstance (*instance);
        vstParameters.add (vp);
        vp->readValueFromInstance();
    }
}

std::unique_ptr<VSTXML> VSTPlugin::findParameterDescription (const juce::PluginDescription& d)
{
    // Only a plain path names a file; LV2 plug-ins are known by their URI.
    if (! juce::File::isAbsolutePath (d.fileOrIdentifier))
        return {};

    const juce::File pluginFile (d.fileOrIdentifier);
    const auto file = pluginFile.withFileExtension ("vstxml");
    constexpr juce::int64 largestDescription = 4 * 1024 * 1024;

    if (! file.existsAsFile() || file.getSize() > largestDescription)
        return {};

    if (auto xml = SafeXmlParser::parseFile (file).xml)
        return VSTXML::createFor (*xml);

    return {};
}

void VSTPlugin::withdrawParameters()
{
    // The parameters stay among the plug-in's automatable parameters, detached: their
    // curves stay with the edit while there is no instance to play them.
    for (int i = vstParameters.size(); --i >= 0;)
        if (auto* p = vstParameters.getUnchecked (i))
            p->detachFromInstance();

    vstParameters.clear();
}

void VSTPlugin::buildParameterTree()
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    const juce::ScopedLock sl (lock);

    if (! parameterTree.rootNode->subNodes.isEmpty())
        return;

    auto& root = *parameterTree.rootNode;

    for (int i = 0; i < 2; ++i)
        root.addSubNode (new ParameterTreeNode (getAutomatableParameter (i)));

    for (auto* p : getAutomatableParameters())
        if (auto* vp = dynamic_cast<VSTAutomatableParameter*> (p))
            root.addSubNode (new ParameterTreeNode (vp));
}

//==============================================================================
// Playback

void VSTPlugin::initialiseFilter (const AudioNodePrepareInfo& info)
{
    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    const juce::ScopedLock sl (instanceLock);
    auto* instance = getAudioPluginInstance();

    if (pluginInstance == nullptr || instance == nullptr)
    {
        vstPlayHead.reset();
        latencySamples = 0;
        latencySeconds = 0.0;
        return;
    }

    if (pluginInstance->prepareCount > 0)
    {
        --pluginInstance->prepareCount;
        instance->releaseResources();
    }

    ++pluginInstance->prepareCount;
    instance->setRateAndBufferSizeDetails (info.sampleRate, info.blockSizeSamples);
    instance->prepareToPlay (info.sampleRate, info.blockSizeSamples);

    // Some hosts (LV2) make the plug-in anew when it is prepared, with its defaults:
    // it is told the edit's values again.
    for (auto* p : vstParameters)
        if (p != nullptr)
            if (auto* param = instance->getParameters()[p->parameterIndex])
                if (param->getValue() != p->getCurrentValue())
                    param->setValue (p->getCurrentValue());

    latencySamples = instance->getLatencySamples();
    latencySeconds = info.sampleRate > 0.0 ? latencySamples / info.sampleRate : 0.0;

    if (! description.hasSharedContainer)
    {
        instance->fillInPluginDescription (description);
        updateDebugName();
    }

    const int numChannels = std::max ({ 2, description.numInputChannels, description.numOutputChannels,
                                        instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
    inputCopy.setSize (numChannels, std::max (1, info.blockSizeSamples), false, false, true);
    wideInputs.setSize (numChannels, std::max (1, info.blockSizeSamples), false, false, true);
    std::fill (std::begin (silentWideInputSamples), std::end (silentWideInputSamples), 0);
    instanceMidiBuffer.ensureSize (2048);

    instance->setPlayHead (nullptr);
    vstPlayHead = std::make_unique<VSTPlayHead> (*this, info.playHead);
    instance->setPlayHead (vstPlayHead.get());
}

void VSTPlugin::deinitialiseFilter()
{
    if (pluginInstance == nullptr)
        return;

    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    const juce::ScopedLock sl (instanceLock);
    auto* instance = getAudioPluginInstance();

    if (instance != nullptr)
        instance->setPlayHead (nullptr);

    if (vstPlayHead != nullptr)
        vstPlayHead->setBlockPosition (0.0, false);

    if (pluginInstance->prepareCount > 0)
    {
        --pluginInstance->prepareCount;

        if (instance != nullptr)
            instance->releaseResources();
    }
}

void VSTPlugin::resetFilter()
{
    if (pluginInstance == nullptr)
        return;

    const juce::ScopedLock sl (instanceLock);

    if (auto* instance = getAudioPluginInstance())
        instance->reset();
}

int VSTPlugin::getNumOutputChannels (int numInputChannels)
{
    if (auto* i = getAudioPluginInstance())
        return std::max (1, i->getTotalNumOutputChannels());

    // An unavailable plug-in passes its input on as it came.
    return std::max (1, numInputChannels);
}

bool VSTPlugin::noTail()
{
    auto* i = getAudioPluginInstance();
    return i == nullptr || ! (i->getTailLengthSeconds() > 0.0);
}

double VSTPlugin::getTailLength()
{
    auto* i = getAudioPluginInstance();
    return i != nullptr ? i->getTailLengthSeconds() : 0.0;
}

bool VSTPlugin::producesAudioWithoutInput()
{
    return hasActiveAutomation() || isInstrument() || ! noTail();
}

bool VSTPlugin::takesAudioInput()
{
    if (isInstrument())
        return dryGain->getCurrentValue() > 0.0f;

    return true;
}

bool VSTPlugin::takesMidiInput()
{
    auto* i = getAudioPluginInstance();
    return i != nullptr && i->acceptsMidi();
}

void VSTPlugin::getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames)
{
    auto* i = getAudioPluginInstance();

    if (i == nullptr)
        return;

    auto addNames = [i] (juce::StringArray* names, bool isInput)
    {
        if (names == nullptr)
            return;

        const int total = isInput ? i->getTotalNumInputChannels() : i->getTotalNumOutputChannels();
        auto* firstBus = i->getBus (isInput, 0);
        const auto layout = firstBus != nullptr ? firstBus->getCurrentLayout() : juce::AudioChannelSet();

        for (int c = 0; c < total; ++c)
        {
            auto name = juce::AudioChannelSet::getChannelTypeName (layout.getTypeOfChannel (c));
            names->add (name.isNotEmpty() ? name : TRANS("Unnamed"));
        }
    };

    addNames (inputNames, true);
    addNames (outputNames, false);
}

void VSTPlugin::reportProcessingFault()
{
    if (! faultReported.exchange (true))
        faultReporter->triggerAsyncUpdate();
}

void VSTPlugin::handleProcessingFault()
{
    if (failedBlockSilenced.load())
    {
        writeLogLine ("*** ERROR: Plugin \"" + getName() + "\" failed while processing: the failed blocks were silenced");
        showBubbleMessageError (TRANS("The plugin \"XZZX\" failed while processing; the failed blocks were silenced")
                                  .replace ("XZZX", getName()));
        return;
    }

    writeLogLine ("*** ERROR: Plugin \"" + getName() + "\" failed while processing: the failed blocks were passed through unprocessed");
    showBubbleMessageError (TRANS("The plugin \"XZZX\" failed while processing; the failed blocks were passed through unprocessed")
                              .replace ("XZZX", getName()));
}

void VSTPlugin::applyToBuffer (const AudioRenderContext& rc)
{
    if (pluginInstance == nullptr || ! isEnabledForPlayback())
        return;

    const juce::String traceName (debugName);
    CRASH_TRACER_PLUGIN (traceName.toRawUTF8());
    const juce::ScopedLock sl (instanceLock);
    auto* instance = getAudioPluginInstance();

    // 1. Where the block is, for the plug-in's play head.
    if (vstPlayHead != nullptr)
    {
        const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
        vstPlayHead->setBlockPosition (window.editRange1.getStart(), rc.playHead.speed != 0.0);
    }

    // 2. MIDI in.
    instanceMidiBuffer.clear();

    if (rc.midiBuffer != nullptr)
    {
        for (auto& m : *rc.midiBuffer)
        {
            const int pos = juce::jlimit (0, std::max (0, rc.numSamples - 1), (int) (sampleRate * m.getTimeStamp()));

            if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
            {
                // The play head jumped: silence whatever the plug-in was sent.
                for (int bit = std::min (16, activeChannels.getHighestBit()); bit >= 1; --bit)
                {
                    if (! activeChannels[bit])
                        continue;

                    const int c = std::min (15, bit - 1);

                    if (rc.playHead.speed == 0.0)
                        instanceMidiBuffer.addEvent (juce::MidiMessage::controllerEvent (c + 1, 123, 0), pos);

                    instanceMidiBuffer.addEvent (juce::MidiMessage::controllerEvent (c + 1, 66, 0), pos);
                    instanceMidiBuffer.addEvent (juce::MidiMessage::controllerEvent (c + 1, 64, 0), pos);

                    for (int note = activeNotes.getHighestBit(); note >= 0; --note)
                        if (activeNotes[note])
                        {
                            const juce::uint8 off[] = { (juce::uint8) (0x80 + c), (juce::uint8) note, 0 };
                            instanceMidiBuffer.addEvent (off, 3, pos);
                        }
                }

                activeChannels.clear();
                activeNotes.clear();
                continue;
            }

            instanceMidiBuffer.addEvent (m, pos);

            if (m.isNoteOn())
                activeNotes.setBit (m.getNoteNumber());
            else if (m.isNoteOff() && m.getNoteNumber() <= activeNotes.getHighestBit())
                activeNotes.clearBit (m.getNoteNumber());

            const auto status = m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;

            if (status < 0xf0)
                activeChannels.setBit ((status & 0x0f) + 1);
            else
                activeChannels.setBit (0);
        }

        rc.midiBuffer->clearQuick();
    }

    // An instance in the plug-in host waits longer for its blocks while rendering offline.
    if (! createInProcess)
        if (auto* hosted = dynamic_cast<HostedPluginInstance*> (instance))
            hosted->setRenderingOffline (rc.renderingOffline);

    auto runInstance = [&] (juce::AudioBuffer<float>& view)
    {
        if (instance == nullptr)
            return;

        // The framework's convention: processing runs under the callback lock, which
        // suspendProcessing takes.
        const juce::ScopedLock callbackLock (instance->getCallbackLock());

        if (instance->isSuspended())
            return;

        instance->processBlock (view, instanceMidiBuffer);
    };

    // 3. Audio.
    if (rc.audioBuffer != nullptr)
    {
        auto& buffer = *rc.audioBuffer;
        const int b = std::max (1, buffer.getNumChannels());
        const int in = description.numInputChannels, out = description.numOutputChannels;
        const int n = std::max ({ 1, in, out });
        const bool wasClear = buffer.hasBeenCleared();
        bool widened = false;

        if (b == 2 && in == 1)
        {
            if (! wasClear)
            {
                buffer.addFrom (0, rc.startSample, buffer, 1, rc.startSample, rc.numSamples);
                buffer.applyGain (0, rc.startSample, rc.numSamples, 0.5f);
            }

            setNumChannelsKeepingSamples (buffer, n);
        }
        else if (b == 1 && in == 2)
        {
            setNumChannelsKeepingSamples (buffer, n);

            if (! wasClear)
                buffer.copyFrom (1, rc.startSample, buffer, 0, rc.startSample, rc.numSamples);
        }
        else if (n > b && out <= b && n <= maxWidenedChannels && wideInputs.getNumChannels() >= n
                   && wideInputs.getNumSamples() >= rc.numSamples)
        {
            // More inputs than the buffer has (a sidechain) but no more outputs: the instance
            // runs on the buffer's own channels and, for the rest, silent channels prepared
            // for it, so that the buffer never grows on the audio thread (growing a buffer
            // that keeps its samples always reallocates).
            for (int c = 0; c < n; ++c)
            {
                if (c < b)
                {
                    widenedChannels[c] = buffer.getWritePointer (c, rc.startSample);

                    if (wasClear)
                        juce::FloatVectorOperations::clear (widenedChannels[c], rc.numSamples);
                }
                else
                {
                    // What the clear protects: an instance may use the channels it only
                    // reads as room to work in, and must not hear that as its side chain
                    // in the next block. One that promises to leave silence silent finds
                    // them as they were cleared before.
                    if (silentWideInputSamples[c] < rc.numSamples)
                    {
                        wideInputs.clear (c, 0, rc.numSamples);
                        silentWideInputSamples[c] = instanceKeepsSilentInputsSilent ? rc.numSamples : 0;
                    }

                    widenedChannels[c] = wideInputs.getWritePointer (c);
                }
            }

            widened = true;
        }
        else
        {
            setNumChannelsKeepingSamples (buffer, n);

            if (! wasClear)
                for (int c = b; c < n; ++c)
                    buffer.clear (c, rc.startSample, rc.numSamples);
        }

        // A buffer marked clear may hold anything: give the instance real silence.
        if (wasClear && ! widened)
            for (int c = 0; c < n; ++c)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (c, rc.startSample), rc.numSamples);

        // The channels past the instance's outputs are this node's silence when the block
        // was clear (all of them were cleared above) or when they all lie past the block's
        // own channels (cleared above, or kept silent for an instance that promises to
        // leave them so) and none is a copy of the block's first channel.
        if (instancePromises != nullptr)
            instancePromises->setInputOnlyChannelsSilent (n > out
                                                          && (wasClear || (out >= b && ! (b == 1 && in == 2)))
                                                          && (! widened || instanceKeepsSilentInputsSilent));

        juce::AudioBuffer<float> view = widened ? juce::AudioBuffer<float> (widenedChannels, n, 0, rc.numSamples)
                                                : juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), n, rc.startSample, rc.numSamples);

        const float dry = dryGain->getCurrentValue();
        const float wet = wetGain->getCurrentValue();
        const bool mixesDryIn = dry > 0.00004f;

        // Kept so that a block the instance throws on, or fills with samples that are
        // not numbers, can be passed on unprocessed, and for the dry level. The suite's
        // own effects need it for the dry level only.
        const bool canRestore = (mixesDryIn || ! instanceIsOwnEffect)
                                  && inputCopy.getNumChannels() >= n && inputCopy.getNumSamples() >= rc.numSamples;

        if (canRestore)
            for (int c = 0; c < n; ++c)
                inputCopy.copyFrom (c, 0, view, c, 0, rc.numSamples);

        auto applyWet = [&]
        {
            if (wet < 0.999f)
            {
                if (wet == 0.0f)
                    view.clear();
                else
                    view.applyGain (wet);
            }
        };

        bool failed = false;

        try
        {
            runInstance (view);
        }
        catch (...)
        {
            failed = true;
        }

        // Every channel may hold samples that are not numbers, but for the side-chain
        // channels (those the block has no channel for) of an instance that keeps them
        // silent, and the output channels of an instance that writes only finite samples.
        const int firstChannelToCheck = instanceWritesOnlyFiniteSamples ? out : 0;
        const int lastChannelToCheck = widened && instanceKeepsSilentInputsSilent ? b : n;
        const bool allFinite = firstChannelToCheck >= lastChannelToCheck
                                 || allSamplesFinite (juce::AudioBuffer<float> (view.getArrayOfWritePointers() + firstChannelToCheck,
                                                                                lastChannelToCheck - firstChannelToCheck,
                                                                                0, rc.numSamples),
                                                      0, rc.numSamples);

        if (failed || ! allFinite)
        {
            if (canRestore)
            {
                for (int c = 0; c < n; ++c)
                    view.copyFrom (c, 0, inputCopy, c, 0, rc.numSamples);
            }
            else
            {
                view.clear();
                failedBlockSilenced.store (true);
            }

            reportProcessingFault();
        }
        else
        {
            applyWet();

            if (mixesDryIn && canRestore)
                for (int c = 0; c < n; ++c)
                {
                    if (dry == 1.0f)
                        view.addFrom (c, 0, inputCopy, c, 0, rc.numSamples);
                    else
                        view.addFrom (c, 0, inputCopy, c, 0, rc.numSamples, dry);
                }
        }

        // The instance wrote its outputs into the block's own channels; the block's
        // channels it has no output for are silent.
        if (widened)
            for (int c = out; c < b; ++c)
                buffer.clear (c, rc.startSample, rc.numSamples);
    }
    else if (instance != nullptr)
    {
        // 4. A MIDI-only render: the instance still runs, its audio is dropped.
        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        AudioScratchBuffer scratch (std::max (1, channels), rc.numSamples);
        scratch.buffer.clear();

        try
        {
            runInstance (scratch.buffer);
        }
        catch (...)
        {
            reportProcessingFault();
        }
    }

    // 5. MIDI out.
    if (rc.midiBuffer != nullptr)
    {
        rc.midiBuffer->clearQuick();

        for (const auto metadata : instanceMidiBuffer)
        {
            auto m = metadata.getMessage();
            m.setTimeStamp (metadata.samplePosition / sampleRate + rc.midiTimeOffset);
            rc.midiBuffer->add (m);
        }
    }
}

//==============================================================================
// Play head

VSTPlugin::VSTPlayHead::VSTPlayHead (VSTPlugin& p, PlayHead* ph)
    : plugin (p), renderPlayHead (ph)
{
    // Read here, where nodes are prepared, so that the audio thread never reads the
    // edit's tree.
    const auto format = p.edit.state.getProperty (ModelIds::timecodeFormat).toString();
    const int fps = p.edit.state.getProperty (ModelIds::fps, 0);

    if (format == "frames" && fps == 25)       frameRate = juce::AudioPlayHead::fps25;
    else if (format == "frames" && fps == 30)  frameRate = juce::AudioPlayHead::fps30;
    else                                       frameRate = juce::AudioPlayHead::fps24;
}

void VSTPlugin::VSTPlayHead::setBlockPosition (double editTime, bool isPlaying) noexcept
{
    const juce::ScopedLock sl (positionLock);
    blockStartTime = editTime;
    blockIsPlaying = isPlaying;
}

const TempoSection& VSTPlugin::VSTPlayHead::TempoCursor::moveTo (const TempoSectionTable& table, double t) noexcept
{
    const int last = table.size() - 1;

    if (index > last)
    {
        index = last;
        time = table.sections[(size_t) last].startTime;
    }

    if (t < time)
    {
        while (index > 0 && t < table.sections[(size_t) index].startTime)
            --index;
    }
    else
    {
        while (index < last && t >= table.sections[(size_t) index + 1].startTime)
            ++index;
    }

    time = t;
    return table.sections[(size_t) juce::jlimit (0, last, index)];
}

double VSTPlugin::VSTPlayHead::quarterNotesAt (const TempoSection& s, double t) noexcept
{
    return (t - s.startTime) * s.beatsPerSecond * 4.0 / s.denominator + s.quarterNotesAtStart;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> VSTPlugin::VSTPlayHead::getPosition() const
{
    PositionInfo info;
    auto& edit = plugin.edit;
    info.setFrameRate (frameRate);

    double t;

    {
        const juce::ScopedLock sl (positionLock);
        info.setIsPlaying (blockIsPlaying);
        t = blockStartTime;
    }

    if (auto* transport = edit.getTransport())
    {
        info.setIsRecording (transport->recording);
        info.setEditOriginTime (transport->playRangeStart);
    }

    auto table = edit.getTempoSequence().getSections();

    if (table == nullptr || table->isEmpty())
        return info;

    const bool looping = renderPlayHead != nullptr && renderPlayHead->looping;
    info.setIsLooping (looping);

    if (looping)
    {
        const auto& s0 = loopStartCursor.moveTo (*table, renderPlayHead->loopStart);
        const auto& s1 = loopEndCursor.moveTo (*table, renderPlayHead->loopEnd);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { quarterNotesAt (s0, renderPlayHead->loopStart),
                                                              quarterNotesAt (s1, renderPlayHead->loopEnd) });
    }
    else
    {
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 0.0 });
    }

    info.setTimeInSeconds (t);
    info.setTimeInSamples ((juce::int64) (t * plugin.sampleRate));

    const int current = [&]
    {
        currentCursor.moveTo (*table, t);
        return juce::jlimit (0, table->size() - 1, currentCursor.index);
    }();

    const auto& s = table->sections[(size_t) current];
    info.setBpm (s.bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { s.numerator, s.denominator });

    // The last bar line at or before t, going back to the section that holds it.
    int barSection = current;
    double b = 0.0;

    for (;;)
    {
        const auto& bs = table->sections[(size_t) barSection];
        b = (t - bs.timeOfFirstBar) * bs.beatsPerSecond;

        if (b >= -bs.beatsUntilFirstBar || barSection == 0)
            break;

        --barSection;
    }

    const auto& bs = table->sections[(size_t) barSection];
    const double lastBar = (std::floor (b / bs.numerator) * bs.numerator + bs.beatsUntilFirstBar) * 4.0 / bs.denominator
                             + bs.quarterNotesAtStart;

    info.setPpqPositionOfLastBarStart (lastBar);
    info.setPpqPosition (std::max (quarterNotesAt (s, t), lastBar));
    return info;
}

//==============================================================================
std::function<std::unique_ptr<juce::Component> (VSTPlugin&)> VSTPlugin::WindowState::windowCreator;

bool VSTPlugin::WindowState::deletesWindowWhenHidden()
{
    return ! plugin.description.manufacturerName.containsIgnoreCase ("Loud Technologies");
}

std::unique_ptr<juce::Component> VSTPlugin::WindowState::createWindow()
{
    // The editor of an instance in the plug-in host child opens in a window there.
    if (auto* hosted = dynamic_cast<HostedPluginInstance*> (plugin.getAudioPluginInstance()))
        return hosted->createChildWindow();

    return windowCreator ? windowCreator (plugin) : nullptr;
}

} // namespace quorvelle_engine
