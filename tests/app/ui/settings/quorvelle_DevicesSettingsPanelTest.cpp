// The Audio Devices page over the engine's device manager on fake devices: choosing the
// hardware (and keeping the working device when a choice fails), the wave channels with
// their stereo pairs, enabling them and choosing the default output, the page's options
// and its layout.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <misc/SetupTasks.h>
#include <ui/settings/DevicesSettingsPanel.h>
#include <ui/settings/SettingsPanel.h>
#include <ui/settings/RecordSyncDialogue.h>
#include <ui/mainwindow/SettingsTab.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using quorvelle_test::FakeAudioDeviceSetup;
using quorvelle_test::FakeAudioIODeviceType;
using Row = DevicesListBox::DevicesListRow;

namespace
{
    // Holds the fake hardware, the device manager opened on it and the page shown for that
    // manager. A test first alters setup, then calls open(), then works on the page or the
    // manager.
    struct DevicesSettingsPanelTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // Four output channels make two stereo pairs, the smallest number with which one pair
            // can be the default while another is not.
            setup->outputChannelNames = { "Main 1", "Main 2", "Main 3", "Main 4" };
            setup->sampleRates = { 44100.0, 48000.0 };
        }

        void TearDown() override
        {
            // The page was built on a reference to the manager, so it has to go first.
            page.reset();
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        /** A device manager on the fake devices, as the application starts one. */
        std::unique_ptr<quorvelle_engine::DeviceManager> makeManager()
        {
            auto m = std::make_unique<quorvelle_engine::DeviceManager>();
            // The fake type has to be added before initialise(), which opens a device from the
            // types it finds. The type shares setup with the fixture through a shared pointer.
            m->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (setup));
            m->initialise();
            return m;
        }

        // Change setup before calling this, since the device is opened here. Call it once per test
        // or reset the page first: assigning the new manager destroys the old one, which an
        // existing page still refers to.
        DevicesSettingsPanel& open()
        {
            manager = makeManager();
            page = std::make_unique<DevicesSettingsPanel> (*manager);
            // PageLayoutAndHelp works out its first set of bounds from this size.
            page->setSize (1000, 800);
            return *page;
        }

        // Gives an empty string when no device is open, so a comparison with a device name fails
        // cleanly instead of following a null pointer.
        juce::String currentDeviceName() const
        {
            auto* d = manager->deviceManager.getCurrentAudioDevice();
            return d != nullptr ? d->getName() : juce::String();
        }

        // Passing no existing component makes the list's model create a new row, which the caller
        // then owns: tests delete it or keep it in a unique_ptr. Outputs come first, so with two
        // pairs index 2 is the first input.
        Row* rowFor (int index)
        {
            auto& list = page->getChannelList().getList();
            return dynamic_cast<Row*> (list.getModel()->refreshComponentForRow (index, false, nullptr));
        }

        // Calls the row's handlers directly with a made-up event, so no window or real pointer is
        // involved. The point is relative to the row, and press and release happen at the same
        // place.
        void click (Row& row, juce::Point<float> p)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent e (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row, now, p, now, 1, false);
            row.mouseDown (e);
            row.mouseUp (e);
        }

        // Shared with the fake device type, and declared first so that it is destroyed after the
        // manager and the page.
        std::shared_ptr<FakeAudioDeviceSetup> setup = std::make_shared<FakeAudioDeviceSetup>();
        std::unique_ptr<quorvelle_engine::DeviceManager> manager;
        std::unique_ptr<DevicesSettingsPanel> page;
    };

    // Collects the texts in the order shown. getNumItems() does not count separators or headings,
    // so these do not appear in the result.
    juce::StringArray itemsOf (juce::ComboBox& box)
    {
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }
}

TEST_F (DevicesSettingsPanelTest, TheChooserListsTheDevicesAndOpensTheChosenOneWithItsRateAndBufferSize)
{
    auto& chooser = open().getDeviceChooser();
    ASSERT_EQ (currentDeviceName(), "Fake Device A");

    EXPECT_TRUE (itemsOf (chooser.typeBox).contains (FakeAudioIODeviceType::typeName));
    EXPECT_EQ (chooser.typeBox.getText(), FakeAudioIODeviceType::typeName);
    // Comparing the whole list also fixes the order: the devices first, then the entry for no
    // device.
    EXPECT_EQ (itemsOf (chooser.outputBox), juce::StringArray ({ "Fake Device A", "Fake Device B", "<< none >>" }));
    EXPECT_EQ (chooser.outputBox.getText(), "Fake Device A");
    EXPECT_FALSE (chooser.inputBox.isVisible());     // one list for devices that are both
    EXPECT_EQ (itemsOf (chooser.rateBox), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (chooser.bufferBox.getNumItems(), 4);
    // 512 samples at 44100 Hz last 11.61 ms, shown with one decimal.
    EXPECT_EQ (chooser.bufferBox.getText(), "512 samples (11.6 ms)");

    // With the synchronous notification the chooser reacts before setText returns, so the device
    // can be checked on the next line.
    chooser.outputBox.setText ("Fake Device B", juce::sendNotificationSync);
    EXPECT_EQ (currentDeviceName(), "Fake Device B");

    // The item ids in these two boxes are the values themselves: 48000 is the rate and 256 the
    // number of samples.
    chooser.rateBox.setSelectedId (48000, juce::sendNotificationSync);
    chooser.bufferBox.setSelectedId (256, juce::sendNotificationSync);
    // Fetched after the changes, because choosing another device or set-up can replace the object.
    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    // The time follows the new rate as well as the new size: 256 samples at 48000 Hz are 5.33 ms.
    EXPECT_EQ (chooser.bufferBox.getText(), "256 samples (5.3 ms)");
    EXPECT_TRUE (responder.boxes.empty());

    // The choice is what the next start opens.
    page.reset();
    manager.reset();
    auto next = makeManager();
    auto* reopened = next->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getName(), "Fake Device B");
    EXPECT_EQ (reopened->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (reopened->getCurrentBufferSizeSamples(), 256);
}

TEST_F (DevicesSettingsPanelTest, AChoiceThatCannotOpenKeepsTheWorkingDeviceAndSaysWhy)
{
    // A case is a label for the trace, the action that must fail, and a piece of text which the
    // error message has to contain.
    struct Case { const char* what; std::function<void (AudioDeviceChooser&)> choose; const char* reason; };

    // Three kinds of failure: a listed device that refuses to open, a name that is not in the
    // list, and a rate outside the two offered. The lambdas capture this and look at manager when
    // they run, so they may be defined before open() has made it.
    const Case cases[] =
    {
        { "busy", [] (AudioDeviceChooser& c) { c.outputBox.setText ("Fake Device B", juce::sendNotificationSync); }, "Couldn't open \"Fake Device B\"" },
        { "removed", [this] (AudioDeviceChooser& c)
            {
                auto s = manager->deviceManager.getAudioDeviceSetup();
                // Input and output are set together, as one device serves for both here.
                s.outputDeviceName = s.inputDeviceName = "Fake Device C";
                c.openDevice (FakeAudioIODeviceType::typeName, s);
            }, "Couldn't open \"Fake Device C\"" },
        { "unsupported rate", [this] (AudioDeviceChooser& c)
            {
                auto s = manager->deviceManager.getAudioDeviceSetup();
                // The fixture's devices offer 44100 and 48000 Hz, so this request cannot be met
                // although the device itself works.
                s.sampleRate = 96000.0;
                c.openDevice (FakeAudioIODeviceType::typeName, s);
            }, "96000 Hz" },
    };

    // Set before open(), while device A stays able to open, so the test begins with a working
    // device.
    setup->devicesThatFailToOpen = { "Fake Device B" };
    auto& chooser = open().getDeviceChooser();
    // 128 differs from the size of 512 the device opens with, so a chooser that went back to the
    // defaults, not to the previous set-up, would be caught.
    chooser.bufferBox.setSelectedId (128, juce::sendNotificationSync);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Emptied for each case, so the count of one below belongs to this failure alone.
        responder.boxes.clear();
        c.choose (chooser);

        // Asked for anew in each case, since a failed attempt may close the old device object and
        // open another.
        auto* device = manager->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Fake Device A");
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
        EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
        // The old device must be running again, not merely be open with the right settings.
        EXPECT_TRUE (device->isPlaying());
        EXPECT_EQ (chooser.outputBox.getText(), "Fake Device A");

        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Error when trying to open audio device!");
        EXPECT_TRUE (responder.boxes[0].message.contains (c.reason)) << responder.boxes[0].message;
        EXPECT_TRUE (responder.boxes[0].message.contains ("\"Fake Device A\" stays in use")) << responder.boxes[0].message;
    }
}

TEST_F (DevicesSettingsPanelTest, WithoutADeviceThePageNamesTheTypeSaysNoDeviceWasFoundAndReadsNoNaN)
{
    // A machine without devices: the fake type lists none, and a second type neither.
    setup->deviceNames.clear();
    // Built by hand because open() adds a single type, and this test needs a second one to switch
    // to.
    manager = std::make_unique<quorvelle_engine::DeviceManager>();
    manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (setup));
    // The second type gets its own copy of the setup, made after the names were cleared, so it
    // lists no devices either.
    manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (std::make_shared<FakeAudioDeviceSetup> (*setup), "ALSA"));
    manager->initialise();
    ASSERT_EQ (manager->deviceManager.getCurrentAudioDevice(), nullptr);
    page = std::make_unique<DevicesSettingsPanel> (*manager);
    page->setSize (1000, 800);

    DevicesSettingsPanelSelectableClass rows;
    SelectableClassWithPropertyPanel::GetPropertyParams params;
    // The option rows act on whatever the selection holds, so the page's selectable has to be in
    // it for the rows to find this page's device manager.
    params.selection.add (&page->getSelectable());
    params.propertyID = PropertyID ("Internal Buffer Multiplier");
    auto& chooser = page->getDeviceChooser();

    EXPECT_EQ (chooser.typeBox.getText(), FakeAudioIODeviceType::typeName);
    EXPECT_EQ (chooser.outputBox.getText(), "<< no device found >>");
    // The result is the raw value followed by its label in quotes. With no device the label uses
    // 16 samples, which at 44100 Hz are 0.36 ms, shown as 0.4.
    EXPECT_EQ (rows.getProperty (params).toString(), "1\"x1, 16 samples (0.4 ms)\"");

    chooser.typeBox.setText ("ALSA", juce::sendNotificationSync);
    // Gives messages sent by the change of type time to arrive before the boxes are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (manager->deviceManager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (chooser.typeBox.getText(), "ALSA");
    EXPECT_EQ (chooser.outputBox.getText(), "<< no device found >>");
    // With no device there is nothing to play the test tone on, so the button is disabled; the
    // empty list of boxes shows that the switch raised no error either.
    EXPECT_FALSE (chooser.testButton.isEnabled());
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_EQ (rows.getProperty (params).toString(), "1\"x1, 16 samples (0.4 ms)\"");
}

TEST_F (DevicesSettingsPanelTest, ADeviceThatReportsNoRateOrBlockSizeReadsAsNoDevice)
{
    // A device that opens but says neither its rate nor its block size, as one whose
    // server has gone does.
    setup->sampleRates.clear();
    setup->bufferSizes.clear();
    setup->defaultBufferSize = 0;
    open();
    auto* device = manager->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Establishes the risky state: a length worked out as 0 samples over a rate of 0 is NaN, not a
    // number that can be shown.
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), 0);

    DevicesSettingsPanelSelectableClass rows;
    SelectableClassWithPropertyPanel::GetPropertyParams params;
    params.selection.add (&page->getSelectable());
    params.propertyID = PropertyID ("Internal Buffer Multiplier");
    const auto text = rows.getProperty (params).toString();
    // The same text as with no device at all, so an open device without usable figures falls back
    // to the same defaults.
    EXPECT_EQ (text, "1\"x1, 16 samples (0.4 ms)\"");
    EXPECT_FALSE (text.containsIgnoreCase ("nan"));
    EXPECT_FALSE (page->getDeviceChooser().bufferBox.getText().containsIgnoreCase ("nan"));
}

TEST_F (DevicesSettingsPanelTest, TheChannelListShowsTheStereoPairsAndInputsOfTheOpenDevice)
{
    open();
    auto& list = page->getChannelList();

    EXPECT_EQ (list.getName(), "Channels:");
    // The four channels appear as two pairs, each named after its first channel plus the second
    // number.
    EXPECT_EQ (list.outputNames, juce::StringArray ({ "Main 1 + 2", "Main 3 + 4" }));
    EXPECT_EQ (list.inputNames.size(), manager->waveInputs.size());
    ASSERT_FALSE (list.inputNames.isEmpty());

    // Inputs are compared with the manager's own list, so the test does not depend on how the
    // inputs are grouped or named.
    for (int i = 0; i < list.inputNames.size(); ++i)
        EXPECT_EQ (list.inputNames[i], manager->waveInputs[i]->getName());
    EXPECT_EQ (list.getNumRows(), list.outputNames.size() + list.inputNames.size());

    // Rows 0 and 1 are the two output pairs and row 2 the first input, since outputs come before
    // inputs in the list.
    auto* first = rowFor (0);
    auto* last = rowFor (1);
    auto* input = rowFor (2);
    ASSERT_TRUE (first != nullptr && last != nullptr && input != nullptr);
    // The last output is marked apart from the others; with two pairs, row 0 must not be marked
    // and row 1 must.
    EXPECT_TRUE (first->isOutput && ! first->isLastOutput);
    EXPECT_TRUE (last->isOutput && last->isLastOutput);
    EXPECT_FALSE (input->isOutput);
    EXPECT_EQ (input->findInputDevice(), manager->waveInputs[0]);
    EXPECT_EQ (first->findOutputDevice(), manager->waveOutputs[0]);
    EXPECT_EQ (first->getDefaultText(), "Default wave output");
    EXPECT_EQ (last->getDefaultText(), "");        // a new device enables its first pair only
    // The result tells whether the name was found, as the unknown "Main 9 + 10" below shows. The
    // row made before the switch shows the new text at once, so it reads the device's present
    // state and not a copy.
    EXPECT_TRUE (page->getChannelList().toggleDevice ("Main 3 + 4", true));
    EXPECT_EQ (last->getDefaultText(), "(Set as default)");
    EXPECT_FALSE (page->getChannelList().toggleDevice ("Main 9 + 10", true));

    // These rows were made by rowFor and never given to a parent, so the test deletes them.
    for (auto* r : { first, last, input })
        delete r;
}

TEST_F (DevicesSettingsPanelTest, RowClicksEnableDevicesChooseTheDefaultAndSelectTheDevice)
{
    open();
    std::unique_ptr<Row> first (rowFor (0)), second (rowFor (1));
    // Rows on the list, where the selection manager is found; only the topmost
    // component under the pointer takes a click.
    page->getChannelList().getList().addAndMakeVisible (*first);
    page->getChannelList().getList().addAndMakeVisible (*second);
    // At 600 by 20 pixels, x 30 falls on the enable button, x 590 on the default button and x 300
    // between them. The clicks below rest on this width.
    first->setBounds (0, 0, 600, 20);
    second->setBounds (0, 20, 600, 20);

    // The second pair starts disabled: its default button is not there, and a click on
    // its enable button enables it. Then its default button makes it the default.
    ASSERT_FALSE (manager->waveOutputs[1]->isEnabled());
    // The pair is still disabled, so this click falls where no button is and the first pair must
    // stay the default.
    click (*second, { 590.0f, 10.0f });
    EXPECT_EQ (manager->getDefaultWaveOutDevice(), manager->waveOutputs[0]);
    click (*second, { 30.0f, 10.0f });
    ASSERT_TRUE (manager->waveOutputs[1]->isEnabled());
    click (*second, { 590.0f, 10.0f });
    EXPECT_EQ (manager->getDefaultWaveOutDevice(), manager->waveOutputs[1]);
    EXPECT_EQ (second->getDefaultText(), "Default wave output");
    // One output is the default at a time: choosing the second turns the first row's text back
    // into an offer.
    EXPECT_EQ (first->getDefaultText(), "(Set as default)");

    // The enable button disables the first output; a disabled output offers no default.
    ASSERT_TRUE (manager->waveOutputs[0]->isEnabled());
    click (*first, { 30.0f, 10.0f });
    EXPECT_FALSE (manager->waveOutputs[0]->isEnabled());
    EXPECT_EQ (first->getDefaultText(), "");
    click (*first, { 590.0f, 10.0f });
    // The flag staying false shows that the row did not take the click for one on its default
    // button, even at the same place that worked for the other row.
    EXPECT_FALSE (first->overDefaultButton);

    // A click in the middle selects the device in the page's selection manager.
    second->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 10.0f }, {}, 0, 0, 0, 0, 0,
                                         second.get(), second.get(), juce::Time::getCurrentTime(), { 300.0f, 10.0f },
                                         juce::Time::getCurrentTime(), 1, false));
    // The row is not one that the list box made for itself, so the list is told by hand that row 1
    // has been selected. That puts the device into the page's selection manager.
    page->getChannelList().selectedRowsChanged (1);
    EXPECT_EQ (page->getSelectionManager()->getNumObjectsSelected(), 1);
    EXPECT_EQ (page->getSelectionManager()->getSelectedObject (0), manager->findOutputDeviceWithName ("Main 3 + 4"));

    // Once the device manager has told the page, the filter hides the disabled output.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    DevicesSettingsPanelSelectableClass c;
    SelectableClassWithPropertyPanel::SetPropertyParams params;
    params.selection.add (&page->getSelectable());
    params.propertyID = PropertyID ("Only Show Enabled Devices");
    params.value = true;
    c.setProperty (params);
    // The list is rebuilt some time after the property is set, so the test waits for the expected
    // names and does not read them straight away.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return page->getChannelList().outputNames == juce::StringArray ({ "Main 3 + 4" }); }));
    EXPECT_EQ (c.getProperty (params), juce::var (true));

    // The list has the rows as children but does not own them. They are taken out here, and the
    // unique_ptrs then delete them.
    for (auto* r : { first.get(), second.get() })
        r->getParentComponent()->removeChildComponent (r);
}

TEST_F (DevicesSettingsPanelTest, TheOptionsReadTheirSettingsAndTheOpenDevice)
{
    open();
    DevicesSettingsPanelSelectableClass c;
    SelectableClassWithPropertyPanel::GetPropertyParams params;
    params.selection.add (&page->getSelectable());

    // Changes the id in the shared params and keeps the selection, so clearing the selection at
    // the end of the test affects later calls of this lambda too.
    auto get = [&] (const char* id) { params.propertyID = PropertyID (id); return c.getProperty (params).toString(); };

    EXPECT_EQ (get ("Max Monitoring Latency"), "5\"5.00 ms\"");
    EXPECT_EQ (get ("Low Latency Buffer Size"), "5.8\"5.80 ms\"");
    EXPECT_EQ (get ("Internal Buffer Multiplier"), "1\"x1, 512 samples (11.6 ms)\"");
    EXPECT_EQ (get ("Use 64-bit Maths When Mixing Tracks (Uses More CPU)"), "0");
    EXPECT_TRUE (get ("maxLatencyInfo").startsWith ("Low latency mode allows you"));
    // Each blank line becomes a bar and the text is split there, so four tokens mean four
    // paragraphs in the help text.
    EXPECT_EQ (juce::StringArray::fromTokens (get ("interBufferInfo").replace ("\r\n\r\n", "|"), "|", {}).size(), 4);
    EXPECT_EQ (juce::StringArray::fromTokens (get ("lowLatencyInfo").replace ("\r\n\r\n", "|"), "|", {}).size(), 4);
    // An id that no row has gives a void value, which differs from an empty string or 0.
    EXPECT_TRUE (c.getProperty ({ params.selection, PropertyID ("No such row") }).isVoid());

    SelectableClassWithPropertyPanel::SetPropertyParams set;
    set.selection = params.selection;
    set.propertyID = PropertyID ("Internal Buffer Multiplier");
    set.value = 3;
    c.setProperty (set);
    // Setting the row changes the manager at once and also stores the value, which the next check
    // reads back.
    EXPECT_EQ (manager->internalBufferMultiplier, 3);
    EXPECT_EQ ((double) GlobalFunctions::getProperty ("internalBuffer", 0), 3.0);
    // The label shows the multiplied block: 3 times 512 is 1536 samples, which last 34.8 ms at
    // 44100 Hz.
    EXPECT_EQ (get ("Internal Buffer Multiplier"), "3\"x3, 1536 samples (34.8 ms)\"");

    set.propertyID = PropertyID ("Max Monitoring Latency");
    // Given as text, as it would be typed; it comes back as a number with a label of two decimals.
    set.value = "7.5";
    c.setProperty (set);
    EXPECT_EQ (get ("Max Monitoring Latency"), "7.5\"7.50 ms\"");

    // Without a device manager behind the selection the multiplier reads as a closed device.
    params.selection.clear();
    // The multiplier was set to 3 above, yet an empty selection reads as x1 with the 16-sample
    // default, because there is no manager to ask.
    EXPECT_EQ (get ("Internal Buffer Multiplier"), "1\"x1, 16 samples (0.4 ms)\"");
}

TEST_F (DevicesSettingsPanelTest, PageLayoutAndHelp)
{
    auto& p = open();
    EXPECT_EQ (p.getName(), "Audio Devices");
    EXPECT_EQ (p.getDescription(), "Audio Devices:\r\n\r\n"
                                   "Select your audio hardware from the input and output lists and then the desired sample rate and buffer size.\r\n\r\n"
                                   "From the channels list, enable those you will be using and press the 'Test' button to make sure your hardware is configured properly.\r\n\r\n"
                                   "You should hear a sine tone from all of your hardware outputs.");
    // A fresh page starts with nothing selected, although the device is open and its channels are
    // listed.
    EXPECT_EQ (p.getSelectionManager()->getNumObjectsSelected(), 0);
    ASSERT_NE (p.getDetailComponentHolder(), nullptr);

    // 1000 × 800: the holder takes the bottom quarter; the options above it; chooser
    // and channel list share the rest.
    EXPECT_EQ (p.getDetailComponentHolder()->getBounds(), juce::Rectangle<int> (0, 600, 1000, 200));
    // The options end at y 584, 16 above the holder.
    EXPECT_EQ (p.getPropertyPanel().getBounds(), juce::Rectangle<int> (6, 484, 900, 100));
    // Chooser and list are each 450 wide, half of the options' 900, and both end at y 468, again
    // 16 above what follows. The list starts lower, at y 20, and so is 448 high, not 462.
    EXPECT_EQ (p.getDeviceChooser().getBounds(), juce::Rectangle<int> (6, 6, 450, 462));
    EXPECT_EQ (p.getChannelList().getBounds(), juce::Rectangle<int> (456, 20, 450, 448));

    // A low page keeps the holder at least 100 high.
    p.setSize (300, 200);
    // A quarter of 200 would be 50, so the minimum of 100 applies and takes half the page.
    EXPECT_EQ (p.getDetailComponentHolder()->getBounds(), juce::Rectangle<int> (0, 100, 300, 100));
    // The options give way next: 100 less the gap of 16 leaves y 84 as their end, so they shrink
    // from 100 to 78.
    EXPECT_EQ (p.getPropertyPanel().getBounds(), juce::Rectangle<int> (6, 6, 288, 78));
    // Nothing is left above the options, so the chooser's height stops at 0 and does not turn
    // negative. Its width is still half of theirs, 144 of 288.
    EXPECT_EQ (p.getDeviceChooser().getBounds(), juce::Rectangle<int> (6, 6, 144, 0));
}

TEST_F (DevicesSettingsPanelTest, TheSettingsTabOpensOnThisPageAndTakesItsSelectionManager)
{
    // Made before the tab, because the tab is given no manager: the page it creates has to get one
    // from the process-wide instance.
    manager = makeManager();     // the process-wide device layer while it lives
    ASSERT_EQ (quorvelle_engine::DeviceManager::getInstanceIfExists(), manager.get());

    SettingsTab tab;
    tab.setSize (1000, 700);
    tab.setVisible (true);
    auto& screen = tab.getSettingsPanel();
    ASSERT_GE (screen.getNumPages(), 1);
    auto* audio = dynamic_cast<DevicesSettingsPanel*> (screen.getCurrentPage());
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (screen.getPage (0), audio);
    // The tab passes on the current page's own selection manager and holder, so identical pointers
    // are expected and not just equal contents.
    EXPECT_EQ (tab.getSelectionManager(), audio->getSelectionManager());
    EXPECT_EQ (tab.getDetailComponentHolder(), audio->getDetailComponentHolder());
    // The settings screen keeps 204 pixels at the left, and the page gets the remaining 796 of
    // 1000 at full height.
    EXPECT_EQ (audio->getBounds(), juce::Rectangle<int> (204, 0, 796, 700));

    // An unknown page name leaves no page to take a selection manager from, so the tab returns
    // null and does not hold on to the one from the page shown before.
    screen.showPage ("nothing");
    EXPECT_EQ (tab.getSelectionManager(), nullptr);
}

TEST_F (DevicesSettingsPanelTest, TheOptionRowsSitOnTheirGridCells)
{
    open();
    const auto& rows = page->getPropertyPanel().getPropertySet().rows;
    // A machine with two or more processors has one more row at the top of the left column, which
    // pushes the other rows there down by one. Reading the processor count here lets the test pass
    // on either kind of machine.
    const int r = juce::SystemStats::getNumCpus() >= 2 ? 1 : 0;

    struct Cell { const char* id; int x, y, w; };
    // With r at 1 the multiplier sits in grid row 3 with its info cell beside it at x 13. The
    // right-hand column starts at x 14 and does not move with r.
    const Cell cells[] =
    {
        { "Max Monitoring Latency", 0, r, 13 },     { "Low Latency Buffer Size", 0, r + 1, 13 },
        { "Internal Buffer Multiplier", 0, r + 2, 13 },
        { "maxLatencyInfo", 13, r, 1 },             { "lowLatencyInfo", 13, r + 1, 1 },   { "interBufferInfo", 13, r + 2, 1 },
        { "Use 64-bit Maths When Mixing Tracks (Uses More CPU)", 14, 0, 10 },
        { "Only Show Enabled Devices", 14, 1, 10 }, { "Reset Audio Settings", 14, 2, 10 },
    };

    // The nine cells above, plus the extra row where the machine has it.
    EXPECT_EQ (rows.size(), 9 + r);

    for (auto& c : cells)
    {
        const PropertyComp* row = nullptr;

        for (auto* candidate : rows)
            if (candidate->propertyID == PropertyID (c.id))
                row = candidate;

        ASSERT_NE (row, nullptr) << c.id;
        // The height is put in as 1 on both sides, so position and width are compared and a row's
        // height is not.
        EXPECT_EQ (juce::Rectangle<int> (row->gridX, row->gridY, row->gridWidth, 1), juce::Rectangle<int> (c.x, c.y, c.w, 1)) << c.id;
    }
}

TEST_F (DevicesSettingsPanelTest, ChoosingAChannelShowsItsPanelWhoseAutoDetectOpensTheSyncTest)
{
    open();
    auto& sm = *page->getSelectionManager();

    // An output: its four rows, which read and write the device.
    sm.select (manager->waveOutputs[0], false);
    // The property classes take a list of objects, so the single device is wrapped in one.
    quorvelle_engine::SelectableList outputs;
    outputs.add (manager->waveOutputs[0]);
    // The class is looked up from the device itself, so this also checks that one is registered
    // for wave outputs and that it can supply a panel.
    auto* outputClass = dynamic_cast<SelectableClassWithPropertyPanel*> (quorvelle_engine::SelectableClass::findClassFor (manager->waveOutputs[0]));
    ASSERT_NE (outputClass, nullptr);
    EXPECT_EQ (outputClass->createPropertySet (outputs).rows.size(), 4);

    SelectableClassWithPropertyPanel::SetPropertyParams params;
    params.selection = outputs;
    params.propertyID = PropertyID ("Dithering Enabled");
    params.value = true;
    outputClass->setProperty (params);
    EXPECT_TRUE (manager->waveOutputs[0]->dithering);
    // Read back through the same params, whose id still names the dithering row.
    EXPECT_EQ (outputClass->getProperty (params), juce::var (true));
    // No alias was entered, so the row shows the device's own name.
    params.propertyID = PropertyID ("Alias");
    EXPECT_EQ (outputClass->getProperty (params).toString(), "Main 1 + 2");

    // An input: the time adjustment is read from what is typed, and Auto-Detect opens
    // the recording synchronisation test on the page's device manager.
    ASSERT_FALSE (manager->waveInputs.isEmpty());
    auto* input = manager->waveInputs[0];
    quorvelle_engine::SelectableList inputs;
    inputs.add (input);
    auto* inputClass = dynamic_cast<SelectableClassWithPropertyPanel*> (quorvelle_engine::SelectableClass::findClassFor (input));
    ASSERT_NE (inputClass, nullptr);
    EXPECT_NE (inputClass->createPropertySet (inputs).findProperty ("Auto-Detect..."), nullptr);

    params.selection = inputs;
    params.propertyID = PropertyID ("Time Adjust");

    struct Case { const char* typed; const char* shown; };
    // The three inputs cover a number followed by a unit, text without a number, which counts as
    // 0, and a value beyond the range, which is held at -500 ms. Each is shown with three
    // decimals.
    for (auto c : { Case { "12.5ms", "12.500 ms" }, Case { "abc", "0.000 ms" }, Case { "-900", "-500.000 ms" } })
    {
        params.value = c.typed;
        inputClass->setProperty (params);
        EXPECT_EQ (inputClass->getProperty (params).toString(), c.shown) << c.typed;
    }

    // With nothing modal beforehand, the dialogue found below must be the one that this row
    // opened.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    params.propertyID = PropertyID ("Auto-Detect...");
    // Auto-Detect is a button row, so setting it acts as the press. The value left in params from
    // the loop above plays no part in what is checked.
    inputClass->setProperty (params);
    auto* dialogue = dynamic_cast<RecordSyncDialogue*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialogue, nullptr);
    EXPECT_EQ (dialogue->getName(), "Recording Synchronisation Test");
    // The dialogue is still modal at this point; deleting it ends that state before the fixture
    // closes the page and the device manager.
    delete dialogue;
}

TEST_F (DevicesSettingsPanelTest, TheTestButtonStandsForTheFirstRunAudioTaskAndCompletesItWhenClicked)
{
    // Drops the task manager left by an earlier test, so the tasks begin without attached
    // components or completed entries. It has to happen before the page is made, which may ask for
    // the instance.
    SetupTaskManager::deleteInstance();
    auto& p = open();
    auto* tasks = SetupTaskManager::getInstance();
    auto* task = tasks->getTask (SetupTaskManager::audioTaskId);
    ASSERT_NE (task, nullptr);

    // The page finds the chooser's "Test" button within a second and attaches it once.
    juce::Button* testButton = nullptr;

    // The button is found by its translated name, so the test holds in whatever language is
    // loaded.
    for (auto* c : p.getDeviceChooser().getChildren())
        if (c->getName() == TRANS("Test"))
            testButton = dynamic_cast<juce::Button*> (c);

    ASSERT_NE (testButton, nullptr);
    // Long enough for the page's search, made about once a second, to run at least twice; a page
    // that attached the button on each pass would then show a count above one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2300);

    int attached = 0;

    for (auto& ref : task->components)
        if (ref.get() == testButton)
            ++attached;

    EXPECT_EQ (attached, 1);

    // A click while the task was not started from the first-run panel counts for nothing;
    // once started, the click completes it.
    tasks->currentTask = 3;
    testButton->triggerClick();
    // The click arrives as a message, so the loop runs before the result is read, here and after
    // the second click.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (tasks->completedTasks.contains (SetupTaskManager::audioTaskId));

    tasks->startTask (SetupTaskManager::audioTaskId);
    testButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (tasks->completedTasks.contains (SetupTaskManager::audioTaskId));
    // Completion is stored in the user settings as well as kept in memory, so it would outlast
    // this task manager.
    EXPECT_TRUE (UserSettings::getInstance().getString ("completedTasks").contains ("2"));

    // The page goes before the task manager, because its button is attached to one of the
    // manager's tasks.
    page.reset();
    SetupTaskManager::deleteInstance();
}

TEST_F (DevicesSettingsPanelTest, APageMadeForTheFirstRunAudioTaskHasItsTestButtonBlinkingAtOnce)
{
    // The task opens the page, which is made there and then, and highlights at once.
    SetupTaskManager::deleteInstance();
    auto* tasks = SetupTaskManager::getInstance();
    auto* task = tasks->getTask (SetupTaskManager::audioTaskId);
    ASSERT_NE (task, nullptr);
    auto& p = open();
    // Called straight after open() with no message loop run between, so the button must already be
    // attached when the page is made; waiting for the page's periodic search would be too late.
    task->highlightComponents();

    juce::Button* testButton = nullptr;

    for (auto* c : p.getDeviceChooser().getChildren())
        if (c->getName() == TRANS("Test"))
            testButton = dynamic_cast<juce::Button*> (c);

    ASSERT_NE (testButton, nullptr);
    EXPECT_TRUE (testButton->getToggleState()) << "the button is not lit when the page opens";

    // It goes off and on again every 250 ms.
    juce::Array<bool> states;

    for (int i = 0; i < 8; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (125);
        states.addIfNotAlreadyThere (testButton->getToggleState());
    }

    EXPECT_EQ (states.size(), 2);
    // The blinking can be in either phase at this moment; stopping it has to leave the button
    // unlit in both.
    task->stopHighlighting();
    EXPECT_FALSE (testButton->getToggleState());

    // Page first, then the task manager whose task still refers to its button, as in the test
    // before.
    page.reset();
    SetupTaskManager::deleteInstance();
}
