// The "Audio Devices" page of the settings screen.
#include "DevicesSettingsPanel.h"
#include "WaveDevicePanels.h"

#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../properties/InfoPropertComp.h"
#include "../../misc/SetupTasks.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Each text is the key by which a row is built in createPropertySet, read in getProperty and
    // written in setProperty. All three use these constants, so a changed text stays consistent
    // between them.
    const juce::String use64BitID ("Use 64-bit Maths When Mixing Tracks (Uses More CPU)"),
                       onlyEnabledID ("Only Show Enabled Devices"),
                       cpuID ("CPU Cores to Use"),
                       maxLatencyID ("Max Monitoring Latency"),
                       lowLatencyID ("Low Latency Buffer Size"),
                       internalBufferID ("Internal Buffer Multiplier"),
                       resetID ("Reset Audio Settings");


    // Reads a stored number of milliseconds and pairs it with its display text at two decimals: a
    // value of 5.8 is shown as "5.80 ms".
    juce::var msValue (const char* key, double defaultValue)
    {
        const float v = (float) (double) GlobalFunctions::getProperty (key, defaultValue);
        return SelectableClassWithPropertyPanel::createValueWithSuffix (v, juce::String (v, 2) + " ms");
    }

    // The rows know the device manager only through the page's selectable in the selection. A
    // selection without one gives null, which callers have to check for; of several, the first
    // counts.
    DeviceManager* findDeviceManager (const SelectableList& list)
    {
        auto pages = list.getItemsOfType<DevicesSettingsPanel::DevicesSettingsPanelSelectable>();
        return pages.isEmpty() ? nullptr : &pages.getFirst()->deviceManager;
    }

    // Being a constant at namespace scope, this makes the pairing during static initialisation, so
    // the page's constructor has no registration to do.
    const SelectableClass::ClassInstance<DevicesSettingsPanelSelectableClass,
                                         DevicesSettingsPanel::DevicesSettingsPanelSelectable> registration;

    // The panels of the channels chosen in the page's list are registered with the page,
    // so that they are there wherever the page is.
    const SelectableClass::ClassInstance<WaveOutputDeviceSelectableClass, WaveOutputDevice> outputRegistration;
    const SelectableClass::ClassInstance<WaveInputDeviceSelectableClass, WaveInputDevice> inputRegistration;
}

//==============================================================================
/** Has the page's rows re-read their values after every change of the audio device. */
struct DevicesSettingsPanel::SettingsRefresher  : public juce::ChangeListener
{
    // The manager must outlive this object, because the destructor unregisters from it.
    SettingsRefresher (juce::AudioDeviceManager& m, UIPropertyPanel& p) : manager (m), panel (p)
    {
        manager.addChangeListener (this);
    }

    ~SettingsRefresher() override
    {
        manager.removeChangeListener (this);
    }

    // The internal buffer row shows a text worked out from the open device's block size and rate,
    // so it goes stale when these change. With a multiplier of 2 at 48000 Hz, going from 512 to
    // 256 samples turns 1024 samples (21.3 ms) into 512 samples (10.7 ms).
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Looks at the panel's direct children only and skips those that are not property rows.
        for (int i = panel.getNumChildComponents(); --i >= 0;)
            if (auto* row = dynamic_cast<PropertyComp*> (panel.getChildComponent (i)))
                row->refresh();
    }

    juce::AudioDeviceManager& manager;
    UIPropertyPanel& panel;
};

juce::String DevicesSettingsPanel::DevicesSettingsPanelSelectable::getSelectableDescription()
{
    return TRANS("Reset Audio Settings");
}

//==============================================================================
DevicesSettingsPanel::DevicesSettingsPanel (DeviceManager& dm)
    : SettingsPanelComponent (TRANS("Audio Devices")),
      deviceManager (dm),
      selectable (deviceManager)
{
    // The holder works on selectionManager, which the class declares before it, so the manager is
    // constructed earlier and destroyed later than the holder.
    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);

    // The chooser gets the JUCE device manager held inside the engine's one, the same object that
    // the refresher below listens to.
    chooser = std::make_unique<AudioDeviceChooser> (deviceManager.deviceManager);
    chooser->onDeviceOpened = [this]
    {
        // The choice is kept for the next start, and the start-up warning that no device
        // is open no longer holds.
        deviceManager.saveSettings();
        GlobalFunctions::saveSettings();
        hideBubbleMessage();
    };

    channelList = std::make_unique<DevicesListBox> (deviceManager, TRANS("Channels") + ":",
                                                    TRANS("List of the available input/output channels"), true);
    addAndMakeVisible (*channelList);
    addAndMakeVisible (*chooser);

    DevicesSettingsPanelSelectableClass rowsClass;
    // The set describes a single object, the page's own selectable. That is what lets getProperty
    // and setProperty reach the device manager through findDeviceManager.
    propertyPanel = std::make_unique<UIPropertyPanel> (rowsClass.createPropertySet (SelectableList (juce::Array<Selectable*> { &selectable })),
                                                       24, -1, 0);
    addAndMakeVisible (*propertyPanel);

    // Two broadcasters are followed: the engine's device manager, whose changes refill the channel
    // list, and the JUCE device manager, whose changes make the refresher re-read the property
    // rows.
    deviceManager.addChangeListener (this);
    refresher = std::make_unique<SettingsRefresher> (deviceManager.deviceManager, *propertyPanel);

    // Change messages announce later changes only, so the list needs this first fill.
    updateDeviceList();
    startTimer (1000);

    // The chooser has its Test button already: tracked at once, so that the first-run
    // task that has just opened this page finds it to make it blink.
    timerCallback();
}

DevicesSettingsPanel::~DevicesSettingsPanel()
{
    // timerCallback walks through the chooser, which is destroyed further down, so the timer has
    // to stop first.
    stopTimer();
    propertyPanel.reset();
    // Must come before the channel list goes: a change message would run updateDeviceList, which
    // uses the list without a null check.
    deviceManager.removeChangeListener (this);
    deviceManager.saveSettings();

    // The button lives inside the chooser, so the page takes itself off it before the chooser is
    // destroyed. If the chooser has already deleted the button, the safe pointer gives null and
    // there is nothing to undo.
    if (auto* button = trackedTestButton.getComponent())
        button->removeListener (this);

    trackedTestButton = nullptr;
    refresher.reset();
    channelList.reset();
    chooser.reset();
    // The selection is emptied while the detail holder still exists, so the holder is destroyed
    // with nothing selected.
    selectionManager.deselectAll();
    detailHolder.reset();
}

// Keeps trackedTestButton, its listener and the first-run task's component in step with the button
// the chooser currently shows. The constructor calls it directly as well, so it must work with
// nothing tracked yet.
void DevicesSettingsPanel::timerCallback()
{
    // Breadth first through the chooser's descendants: the first one named "Test".
    juce::Component* found = nullptr;
    // The chooser is only the starting point and its own name is not tested. The first pass tests
    // its children, the second its grandchildren, and so on until a level is empty.
    juce::Array<juce::Component*> level { chooser.get() };

    while (found == nullptr && ! level.isEmpty())
    {
        juce::Array<juce::Component*> next;

        for (auto* c : level)
            for (auto* child : c->getChildren())
            {
                // The null test keeps the first match while the rest of the level is still walked,
                // so the shallowest match wins and, at equal depth, the earliest one. The name is
                // compared with the translated word, so the chooser has to name its button by the
                // same translation.
                if (found == nullptr && child->getName() == TRANS("Test"))
                    found = child;

                next.add (child);
            }

        level = next;
    }

    // Stopping when the button is the same one keeps the steps below from being repeated every
    // second. When nothing is found, the tracking stays as it is.
    if (found == nullptr || found == trackedTestButton.getComponent())
        return;

    auto* tasks = SetupTaskManager::getInstance();

    // The earlier button may still exist although the search now finds another. It is then
    // detached from both the page and the task; a deleted one gives null here and needs neither.
    if (auto* old = trackedTestButton.getComponent())
    {
        old->removeListener (this);
        tasks->detachTaskComponent (SetupTaskManager::audioTaskId, old);
    }

    // Cleared before the cast below, so that a component named "Test" that is no text button
    // leaves nothing tracked. The search then tries again at the next tick.
    trackedTestButton = nullptr;

    if (auto* button = dynamic_cast<juce::TextButton*> (found))
    {
        button->addListener (this);
        trackedTestButton = button;
        tasks->attachTaskComponent (SetupTaskManager::audioTaskId, button);
    }
}

void DevicesSettingsPanel::buttonClicked (juce::Button* button)
{
    // The null test comes first because a deleted tracked button gives null too, and two nulls
    // would compare as equal.
    if (button != nullptr && button == trackedTestButton.getComponent())
        SetupTaskManager::getInstance()->setTaskCompleted (SetupTaskManager::audioTaskId);
}

juce::String DevicesSettingsPanel::getDescription()
{
    return makeDescription ({ TRANS("Select your audio hardware from the input and output lists and then the desired sample rate and buffer size."),
                              TRANS("From the channels list, enable those you will be using and press the 'Test' button to make sure your hardware is configured properly."),
                              TRANS("You should hear a sine tone from all of your hardware outputs.") });
}

// Only names are collected, not device pointers, so the arrays hold nothing that dangles when the
// engine rebuilds its devices.
void DevicesSettingsPanel::updateDeviceList()
{
    auto& list = *channelList;
    list.outputNames.clear();
    list.inputNames.clear();
    // Read afresh at each call, which is why setProperty only has to store the option and send a
    // change message for the list to follow it.
    const bool onlyEnabled = GlobalFunctions::getProperty ("showOnlyEnabledDevices", false);

    for (auto* d : deviceManager.waveOutputs)
        if (d->isEnabled() || ! onlyEnabled)
            list.outputNames.add (d->getName());

    for (auto* d : deviceManager.waveInputs)
        if (d->isEnabled() || ! onlyEnabled)
            list.inputNames.add (d->getName());

    // Has the list box ask its model for the number of rows again, so it must come after both name
    // arrays are filled.
    list.getList().updateContent();
    list.getList().repaint();
}

void DevicesSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceList();
}

// Runs on hiding as well as on showing; the refill starts from empty arrays, so repeating it adds
// no duplicates.
void DevicesSettingsPanel::visibilityChanged()
{
    updateDeviceList();
}

void DevicesSettingsPanel::paint (juce::Graphics& g)
{
    // The background stops 4 pixels above the detail holder. On a page 600 high the holder takes
    // 150, which leaves 446 for the background.
    const juce::Rectangle<int> area (0, 0, getWidth(), std::max (0, getHeight() - detailHolder->getHeight() - 4));

    // A look-and-feel without the application's drawing methods gets a plain fill instead.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, area);
    else
        g.fillAll (schemeColours.containerBackground);
}

// Shares out the height from the bottom up: detail holder, property rows, then chooser and channel
// list side by side in what is left. At 800 by 600 the holder is 150 high from y 450, the rows 100
// high from y 334, and the chooser 312 high from y 6.
void DevicesSettingsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // A quarter of the height, at least 100, but never more than the page has: 600 gives 150, 300
    // gives 100, and 80 gives 80.
    const int c = juce::jlimit (0, std::max (0, h), std::max (100, juce::roundToInt (h * 0.25)));
    detailHolder->setBounds (0, h - c, std::max (0, w), c);

    // From here b is the height still free. Each step takes no more than b holds, so it cannot go
    // negative. On a page 150 high the rows get the last 28 pixels and the chooser none.
    int b = std::max (0, h - c - 12);
    b -= std::min (b, 10);
    const int p = std::min (b, 100);
    b -= p;

    // The content is at most 900 wide, however wide the page is.
    const int a = std::max (0, std::min (w - 12, 900));
    propertyPanel->setBounds (6, b + 6, a, p);

    const int half = a / 2;
    b -= std::min (b, 16);
    chooser->setBounds (6, 6, half, b);
    // Starts 14 pixels lower than the chooser and is 14 shorter, so both end on the same line.
    // Using a - half gives the list the odd pixel: a width of 789 splits into 394 and 395.
    channelList->setBounds (half + 6, 20, a - half, std::max (0, b - 14));
}

//==============================================================================
UIPropertySet DevicesSettingsPanelSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    const int cores = juce::SystemStats::getNumCpus();
    // The row at which the latency settings start. With one core there is nothing to choose, so
    // the CPU row is left out and the others move up: they take rows 1 to 3 with several cores and
    // 0 to 2 with one.
    const int r = cores >= 2 ? 1 : 0;

    if (cores >= 2)
        set.addNumberProperty (PropertyID (cpuID), TRANS("Number of processors to use for audio processing"),
                               0, 0, 13, 1.0, (double) cores, 1.0, 6.0f, 1.0, false);

    set.addNumberProperty (PropertyID (maxLatencyID), TRANS("The maximum latency allowed through record enabled tracks when in low latency mode"),
                           0, r, 13, 0.0, 30.0, 0.01, 6.0f, 1.0, false);
    set.addNumberProperty (PropertyID (lowLatencyID), TRANS("The target buffer size to use when in low latency mode"),
                           0, r + 1, 13, 0.0, 30.0, 0.01, 6.0f, 1.0, false);
    set.addNumberProperty (PropertyID (internalBufferID), TRANS("The internal buffer size to use when processing non-live tracks"),
                           0, r + 2, 13, 1.0, 10.0, 1.0, 6.0f, 1.0, false);

    // Starts level with the maximum latency row, so each information row sits beside its setting.
    // The ids in the loop must therefore keep the order of the three settings above.
    int infoRow = r;

    for (auto* info : { "maxLatencyInfo", "lowLatencyInfo", "interBufferInfo" })
        set.addProperty (new InfoPropertComp (PropertyID (info), {}, list), 13, infoRow++, 1);

    set.addToggleButtonProperty (PropertyID (use64BitID), TRANS("When enabled, audio quality will be improved for Edits that use many tracks."),
                                 0, 14, 0, 10);
    set.addToggleButtonProperty (PropertyID (onlyEnabledID), TRANS("Whether to show all audio devices, or just the ones that are enabled"),
                                 0, 14, 1, 10);
    set.addButtonProperty (PropertyID (resetID), TRANS("Resets all audio settings back to their defaults"), 0, 14, 2, 10);
    return set;
}

bool DevicesSettingsPanelSelectableClass::runResetDialog (DeviceManager& dm)
{
    std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel()
        .createAlertWindow (TRANS("Reset Audio Settings?"),
                            TRANS("This will reset all the settings on this page to the default settings.\n\n"
                                  "To reset the audio device selection, add one or both of these options before clicking OK."),
                            {}, {}, {}, juce::MessageBoxIconType::QuestionIcon, 0, nullptr));

    // Both start unticked, so a plain OK leaves the device selection out of the reset. They are
    // local objects that the alert window does not own.
    juce::ToggleButton inputs (TRANS("Reset input devices")), outputs (TRANS("Reset output devices"));

    for (auto* t : { &inputs, &outputs })
    {
        // The alert window lays itself out by the component's size when it is added, so the size
        // has to be set first.
        t->setSize (200, 20);
        box->addCustomComponent (t);
    }

    // The second argument is the result the dialog returns: 1 is the only one that resets.
    box->addButton (TRANS("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (TRANS("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

    if (UIInteraction::canShowWindows())
        box->centreAroundComponent (nullptr, box->getWidth(), box->getHeight());

    const int result = UIInteraction::runModalDialog (*box);

    // The tick boxes go before the box does.
    while (box->getNumCustomComponents() > 0)
        box->removeCustomComponent (0);

    // Any result other than that of OK leaves the settings untouched.
    if (result != 1)
        return false;

    // The tick boxes have left the window by now but still exist as locals, so their states can be
    // read here.
    dm.resetToDefaults (inputs.getToggleState(), outputs.getToggleState());
    return true;
}

// The ids are plain untranslated texts and must match those listed in createPropertySet and
// getProperty. An unknown id gives an empty string.
juce::String DevicesSettingsPanelSelectableClass::getInfoText (const juce::String& id)
{
    const auto cpuParagraph = TRANS("To activate low latency mode, and for a more detailed information on CPU usage, open the CPU information window by clicking on the CPU meter in the top right.");

    if (id == "maxLatencyInfo")
        return juce::StringArray { TRANS("Low latency mode allows you to limit the maximum latency introduced by a track's plugins. Plugins will be disabled (highest latency first) in order to reach the time set here."),
                                   TRANS("Low latency mode is useful if you need to play a software instrument and want to reduce a track's latency in order to monitor without noticeable delay."),
                                   TRANS("When recording audio, it is usually best to monitor directly through your hardware device to obtain the lowest latencies possible. However, this is not always possible so low latency monitoring helps you decide what to disable in order to reduce round trip latency to the desired amount."),
                                   cpuParagraph }.joinIntoString ("\r\n\r\n");

    if (id == "lowLatencyInfo")
        return TRANS("When in low latency mode, your audio device's buffer size will be reduced in order to limit the round trip latency introduced by the computer. This number is the target buffer size to be used.")
                 + "\r\n" + TRANS("This is equivalent to temporarily reducing the Audio buffer size value above.") + "\r\n\r\n"
                 + juce::StringArray { TRANS("Making the audio buffer size smaller will reduce the delay between audio and those signals monitored through Quorvelle. However, smaller buffer sizes are more CPU intensive and increase the risk of audio dropouts"),
                                       TRANS("When recording, you should aim to reduce CPU usage as much as possible to avoid any potential problems. This can be achieved by disabling plugins, freezing tracks and using a larger buffer size. For the lowest latency possible, you should monitor directly from your audio hardware device."),
                                       cpuParagraph }.joinIntoString ("\r\n\r\n");

    if (id == "interBufferInfo")
        return juce::StringArray { TRANS("In order to reduce CPU load whilst maintaining a buffer size suitable for low latency monitoring, Quorvelle can internally use a larger buffer size."),
                                   TRANS("This is set as a multiple of the default buffer size. It is only used on tracks without enabled input devices, or with cross-track plugins such as aux. send/receives and racks."),
                                   TRANS("Some trial and error should be used here, as very large buffer sizes may be detrimental to CPU usage. In order to monitor without noticeable delay, you should set your hardware audio buffer size above to a suitably low size. Then, increase this buffer multiplier to give a buffer size that is usually stable for your system."),
                                   TRANS("This effectively enables you to use two buffer sizes; one very small one for recording tracks, and a large one for playing back tracks.") }.joinIntoString ("\r\n\r\n");

    return {};
}

// Returns a plain value for the switches and the CPU count, and a value with a display text for
// the latencies and the buffer multiplier.
juce::var DevicesSettingsPanelSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, use64BitID))        return (bool) GlobalFunctions::getProperty ("use64Bit", false);
    if (is (id, onlyEnabledID))     return (bool) GlobalFunctions::getProperty ("showOnlyEnabledDevices", false);
    if (is (id, cpuID))             return getNumCpusToUse();
    // The second argument is what the row shows while nothing is stored, here "5.00 ms".
    if (is (id, maxLatencyID))      return msValue ("maxLatency", 5.0);
    if (is (id, lowLatencyID))      return msValue ("lowLatencyBuffer", 5.8);

    if (is (id, internalBufferID))
    {
        auto* dm = findDeviceManager (params.selection);
        // The multiplier comes from the device manager's own field, not from the stored
        // "internalBuffer" setting; without a manager it counts as 1.
        const int m = dm != nullptr ? dm->internalBufferMultiplier : 1;
        auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;

        // A device that is not open (one that failed to open, or a type with no device
        // at all) reports no rate and no block size: it counts as no device.
        if (device != nullptr && (! device->isOpen() || device->getCurrentSampleRate() <= 0
                                   || device->getCurrentBufferSizeSamples() <= 0))
            device = nullptr;

        // Without a usable device the text is worked out from 16 samples at 44100 Hz. A multiplier
        // of 4 then reads "x4, 64 samples (1.5 ms)". The fallback rate also keeps the division
        // below away from zero.
        const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;
        const double rate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
        const int n = blockSize * m;

        return createValueWithSuffix ((float) m, "x" + juce::String (m) + ", " + juce::String (n) + " " + TRANS("samples")
                                                   + " (" + juce::String (n * 1000.0 / rate, 1) + " ms)");
    }

    for (auto* info : { "maxLatencyInfo", "lowLatencyInfo", "interBufferInfo" })
        if (is (id, info))
            return getInfoText (info);

    // The reset button's id ends up here too, as a button has no value to show.
    return {};
}

void DevicesSettingsPanelSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    // May be null. The settings are stored all the same; only the steps that act on the running
    // engine are skipped.
    auto* dm = findDeviceManager (params.selection);

    if (is (id, use64BitID))
    {
        GlobalFunctions::setProperty ("use64Bit", params.value);
    }
    else if (is (id, onlyEnabledID))
    {
        // Stored before the message is sent, because updateDeviceList reads the option from the
        // settings when the message arrives.
        GlobalFunctions::setProperty ("showOnlyEnabledDevices", params.value);

        if (dm != nullptr)
            dm->sendChangeMessage();
    }
    else if (is (id, cpuID))
    {
        GlobalFunctions::setProperty ("cpu", params.value);

        if (dm != nullptr)
            dm->updateNumberOfCpus();
    }
    else if (is (id, maxLatencyID))
    {
        // The two latencies are only stored: no call to the device manager follows, unlike for the
        // CPU count and the buffer multiplier.
        GlobalFunctions::setProperty ("maxLatency", (double) params.value);
    }
    else if (is (id, lowLatencyID))
    {
        GlobalFunctions::setProperty ("lowLatencyBuffer", (double) params.value);
    }
    else if (is (id, internalBufferID))
    {
        // Stored as a double but applied as an int, which cuts off any fraction. The row reads
        // back the applied number, so without a device manager a new value is stored but not
        // shown.
        GlobalFunctions::setProperty ("internalBuffer", (double) params.value);

        if (dm != nullptr)
            dm->setInternalBufferMultiplier ((int) params.value);
    }
    else if (is (id, resetID))
    {
        // The dialog's answer is not needed here, since the reset is done inside runResetDialog.
        if (dm != nullptr)
            runResetDialog (*dm);
    }
}
