// The panels of MIDI inputs on the MIDI Devices page, over the engine's device manager
// with MIDI ports that exist only in memory: every row against the real input, the
// program menu, the source menu and deletion of a virtual input, and the keyboard that
// plays into the input.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <ui/settings/MidiInputDevicePanels.h>
#include <ui/settings/MidiSettingsPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/properties/UIPropertyPanel.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks the rows of MIDI input panels against the devices of a real `DeviceManager` that runs
    // on in-memory ports and a fake audio device. The `get` and `set` helpers go through the panel
    // class registered for a device, so the tests take the path a panel takes and then look at the
    // device's own fields. Menus are answered from the `responder` queue, which must be filled
    // before the row is set. `keys` points into the manager's list, so it is valid only while the
    // manager lives. Effects that arrive by message, such as bubbles and newly shown panels, need
    // the message loop pumped first.
    struct MidiInputDevicePanelsTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // The port names have to be there before `initialise`, because "Keys In" is looked up
            // among the manager's inputs straight afterwards.
            ports.inputs = { "Keys In", "Pads In" };
            manager = std::make_unique<DeviceManager>();
            manager->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audio));
            manager->initialise();
            keys = findInput ("Keys In");
            ASSERT_NE (keys, nullptr);
        }

        void TearDown() override
        {
            // The page was built on a reference to the manager, so it has to go first. `keys`
            // dangles once the manager is gone.
            page.reset();
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        MidiInputDevice* findInput (const juce::String& name) const
        {
            for (auto* d : manager->midiInputs)
                if (d->getName() == name)
                    return d;

            return nullptr;
        }

        // Returns null when no virtual input of that name turns up, so callers assert on the
        // result. The manager owns the device. The check inside is an EXPECT because ASSERT can
        // only be used in functions that return void.
        VirtualMidiInputDevice* makeVirtualInput (const juce::String& name)
        {
            EXPECT_TRUE (manager->createVirtualMidiDevice (name).wasOk());
            return dynamic_cast<VirtualMidiInputDevice*> (findInput (name));
        }

        // Finds the class by looking it up for a selection of just this object, so a missing
        // registration shows up here as a failure.
        static SelectableClassWithPropertyPanel& panelClassOf (Selectable& s)
        {
            auto* c = SelectableClassWithPropertyPanel::findPanelClassFor (SelectableList (juce::Array<Selectable*> { &s }));
            EXPECT_NE (c, nullptr) << "no panel is registered for the input";
            return *c;
        }

        juce::var get (Selectable& d, const juce::String& id)
        {
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection.add (&d);
            p.propertyID = PropertyID (id);
            return panelClassOf (d).getProperty (p);
        }

        // The first device decides which panel class handles the change, so the array must not be
        // empty. The whole array is passed on as the selection.
        void set (const juce::Array<Selectable*>& devices, const juce::String& id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection = SelectableList (devices);
            p.propertyID = PropertyID (id);
            p.value = v;
            panelClassOf (*devices.getFirst()).setProperty (p);
        }

        void set (Selectable& d, const juce::String& id, const juce::var& v)     { set (juce::Array<Selectable*> { &d }, id, v); }

        static juce::StringArray rowNames (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }

        quorvelle_test::FakeMidiPorts ports;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audio = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> manager;
        std::unique_ptr<MidiSettingsPanel> page;
        // Not owned: set in SetUp from the manager's list.
        MidiInputDevice* keys = nullptr;
    };
}

TEST_F (MidiInputDevicePanelsTest, ChoosingAnInputInThePageListShowsItsRows)
{
    page = std::make_unique<MidiSettingsPanel> (*manager);
    page->setSize (1000, 800);
    auto& list = page->getDeviceList();
    // The list shows the outputs first and the inputs after them: with two outputs, the first
    // input is row 2. A name that is not found gives -1 and so a row among the outputs, which the
    // next check catches.
    const int keysRow = list.outputNames.size() + list.inputNames.indexOf ("Keys In");
    ASSERT_GE (keysRow, list.outputNames.size());
    list.getList().selectRow (keysRow);

    DetailComponentHolder* shown = nullptr;
    // The panel comes up some time after the row is selected. It is recognised by its selection
    // holding `keys`, so other holders that may be open do not matter.
    quorvelle_test::pumpUntil ([&]
    {
        for (auto* h : DetailComponentHolder::getAllHolders())
            if (h->getPanel() != nullptr && h->getPanel()->getPropertySet().selection.contains (keys))
                shown = h;

        return shown != nullptr;
    });

    ASSERT_NE (shown, nullptr) << "the input's panel is not shown";
    const auto names = rowNames (shown->getPanel()->getPropertySet());

    for (auto* expected : { "Alias", "Action", "MIDI Filter", "1", "16", "Channel", "Program", "Set Program<p>",
                            "Record to Note Automation", "Quantise", "Set All Incoming Note Velocities to Full",
                            "Time Adjust", "Allow MIDI Controller Remapping", "Enable Input Monitoring" })
        EXPECT_TRUE (names.contains (expected)) << expected;

    // These two rows belong to virtual inputs, so a system port must not offer them.
    EXPECT_FALSE (names.contains ("Delete")) << "a port of the system cannot be deleted";
    EXPECT_FALSE (names.contains ("Select MIDI Inputs<p>"));

    // The keyboard spans the panel's width below the rows, and draws its white keys.
    MidiSoftKeyboardCompHolder* holder = nullptr;

    for (auto* row : shown->getPanel()->getPropertySet().rows)
        if (auto* h = dynamic_cast<MidiSoftKeyboardCompHolder*> (row))
            holder = h;

    ASSERT_NE (holder, nullptr);
    ASSERT_NE (holder->getKeyboard(), nullptr);
    const auto area = holder->getBounds();
    EXPECT_GT (area.getWidth(), shown->getPanel()->getWidth() * 3 / 4);
    EXPECT_GT (area.getHeight(), 20);
    const auto image = paintComponent (*holder, juce::Colours::black);
    // Taken four pixels above the bottom edge, where only white keys reach because the black ones
    // end higher up. The image starts out black, so a keyboard that did not draw would fail the
    // brightness check.
    const auto key = image.getPixelAt (image.getWidth() / 2 + 3, image.getHeight() - 4);
    EXPECT_GT (key.getBrightness(), 0.8f) << describe (key);
}

TEST_F (MidiInputDevicePanelsTest, RowsReadAndWriteTheInput)
{
    // The channel: 0 reads "None".
    set (*keys, "Channel", 3);
    EXPECT_EQ (keys->channel, 3);
    EXPECT_EQ (get (*keys, "Channel").toString(), "3");
    set (*keys, "Channel", 0);
    // The row's value is a text that carries its own wording, and `NumericValueText` takes out the
    // part the user sees.
    EXPECT_EQ (NumericValueText (get (*keys, "Channel").toString()).displayText, "None");

    // The time adjustment and the way it reads.
    struct AdjustCase { double ms; const char* text; };
    // Negative values read as early, positive ones get a plus sign and read as late, and zero has
    // neither. Two decimals are always shown in these cases.
    const AdjustCase adjusts[] = { { 0.0, "0.00 ms" }, { -1.5, "-1.50 ms (Early)" }, { 2.0, "+2.00 ms (Late)" } };

    for (auto& c : adjusts)
    {
        set (*keys, "Time Adjust", c.ms);
        EXPECT_DOUBLE_EQ (keys->manualAdjustMs, c.ms);
        EXPECT_EQ (NumericValueText (get (*keys, "Time Adjust").toString()).displayText, c.text);
    }

    // Each record action sets the three flags and reads back as itself.
    const auto actions = MidiInputDeviceSelectableClass::getRecordActionNames();
    struct ActionCase { int index; bool merge, replace, record; };
    // Merge and replace are never both set. Index 1 records with neither, and index 3 turns
    // recording off. The four combinations all differ, which is what lets the action be worked out
    // again from the flags.
    const ActionCase cases[] = { { 0, true, false, true }, { 1, false, false, true },
                                 { 2, false, true, true }, { 3, false, false, false } };

    for (auto& c : cases)
    {
        set (*keys, "Action", actions[c.index]);
        EXPECT_EQ (keys->mergeRecordings, c.merge) << c.index;
        EXPECT_EQ (keys->replaceExisting, c.replace) << c.index;
        EXPECT_EQ (keys->recEnabled, c.record) << c.index;
        EXPECT_EQ (get (*keys, "Action").toString(), actions[c.index]);
    }

    // Quantising by the translated type name; a new input quantises nothing.
    const auto types = QuantisationType::getTypeNames (true);
    EXPECT_EQ (get (*keys, "Quantise").toString(), types[0]);
    set (*keys, "Quantise", types[4]);
    // The row takes the translated name while the device keeps the untranslated one; index 4 is
    // the same type in both lists.
    EXPECT_EQ (keys->quantisation.getType(), QuantisationType::getTypeName (4));
    EXPECT_EQ (get (*keys, "Quantise").toString(), types[4]);

    set (*keys, "Set All Incoming Note Velocities to Full", true);
    EXPECT_TRUE (keys->useFullVelocity);
    set (*keys, "Record to Note Automation", true);
    EXPECT_TRUE (keys->recordToNoteAutomation);
    set (*keys, "Enable Input Monitoring", false);
    EXPECT_FALSE (keys->endToEnd);

    auto* physical = dynamic_cast<PhysicalMidiInputDevice*> (keys);
    ASSERT_NE (physical, nullptr);
    // The starting state is kept because the row flips the flag and ignores the value: if it was
    // already on, setting true turns it off.
    const bool remapping = physical->controllerMessages;
    set (*keys, "Allow MIDI Controller Remapping", true);
    EXPECT_NE (physical->controllerMessages, remapping) << "the remapping row inverts, whatever it is given";

    // The spaces at both ends are trimmed before the alias is stored, under a property name that
    // the input itself supplies.
    set (*keys, "Alias", "  Main keys ");
    EXPECT_EQ (get (*keys, "Alias").toString(), "Main keys");
    EXPECT_EQ (GlobalFunctions::getProperty (keys->getAliasPropertyName(), {}).toString(), "Main keys");
}

TEST_F (MidiInputDevicePanelsTest, TheChannelFilterLetsInOnlyTheChannelsLeftOn)
{
    set (*keys, "Channel", 3);
    // Row ids "1" to "16" are channel numbers counted from 1, and false shuts the channel.
    set (*keys, "3", false);
    EXPECT_FALSE ((bool) get (*keys, "3"));
    EXPECT_TRUE ((bool) get (*keys, "2"));
    EXPECT_TRUE ((bool) get (*keys, "4"));

    // The keyboard of the panel plays on the "Channel" row's channel: channel 3 is shut.
    MidiSoftKeyboardCompHolder holder (SelectableList (juce::Array<Selectable*> { keys }));
    ASSERT_NE (holder.getKeyboard(), nullptr);
    // The note is played on channel 1, which is open, yet it must not arrive: it is moved to the
    // row's channel 3 before the filter looks at it.
    keys->keyboardState.noteOn (1, 64, 0.8f);
    keys->keyboardState.noteOff (1, 64, 0.0f);
    EXPECT_FALSE (keys->hasNoteActivity (64)) << "a note on a shut channel came in";

    set (*keys, "3", true);
    EXPECT_TRUE ((bool) get (*keys, "3"));
    // The device keeps the shut channels as set bits, so zero means that all of them are open.
    EXPECT_TRUE (keys->disallowedChannels.isZero());
    // Another note is used than before, so activity on it can only come from this key press.
    keys->keyboardState.noteOn (1, 65, 0.8f);
    EXPECT_TRUE (keys->hasNoteActivity (65));
    keys->keyboardState.noteOff (1, 65, 0.0f);
}

TEST_F (MidiInputDevicePanelsTest, TheProgramMenuStoresBankAndProgramAndWarnsWithoutAChannel)
{
    set (*keys, "Channel", 0);
    // A program's menu id is 0x10000 + bank * 256 + program. Here that is 65536 + 512 + 10 =
    // 66058, which has to come apart again as bank 2 and program 10.
    responder.menuAnswers = { 0x10000 + 2 * 256 + 10 };
    set (*keys, "Set Program<p>", "Set Program<p>");
    EXPECT_EQ (keys->bank, 2);
    EXPECT_EQ (keys->program, 10);
    // The bubble comes through the message loop, not during the call, so it has to be waited for.
    quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); });
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "The program change can not be sent since no MIDI channel is selected.");

    // Program 10 is the tenth General MIDI instrument in the third bank.
    const auto text = NumericValueText (get (*keys, "Program").toString()).displayText;
    // Programs count from 1 but JUCE's instrument names count from 0, so program 10 takes name 9.
    // Banks count from 0.
    EXPECT_EQ (text, MidiProgramManager::getInstance()->getBankName (0, 2) + ": 10 ("
                       + juce::MidiMessage::getGMInstrumentName (9) + ")");

    // "Number of banks to display" 4 gives four bank menus next time.
    responder.menuAnswers = { 50 + 3 };
    // The ids for the number of banks start at 50 for one bank, so 53 means four.
    set (*keys, "Set Program<p>", "Set Program<p>");
    EXPECT_EQ (UserSettings::getInstance().getInt ("numberOfMidiBanks", 1), 4);
    // With no answer queued the menu is shown and dismissed, which is enough to record its items.
    // The record is cleared first so that only this menu is in it.
    responder.menuAnswers = {};
    responder.menusShown.clear();
    set (*keys, "Set Program<p>", "Set Program<p>");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto firstProgram = juce::String ("1.  ") + juce::MidiMessage::getGMInstrumentName (0);
    int numBanks = 0;

    // The first program's item appears once in each bank's menu, and the record holds the items of
    // all submenus in one flat list, so counting it counts the banks.
    for (auto& item : responder.menusShown.front())
        numBanks += item == firstProgram ? 1 : 0;

    EXPECT_EQ (numBanks, 4);

    // With a channel no warning comes.
    set (*keys, "Channel", 2);
    // The earlier warning is still in the list, so the count is compared, not whether the list is
    // empty.
    const auto numBubbles = responder.bubbles.size();
    set (*keys, "Program", 5);
    EXPECT_EQ (keys->program, 5);
    // Messages are delivered in order: once a later one has run, a bubble would have shown.
    bool delivered = false;
    juce::MessageManager::callAsync ([&] { delivered = true; });
    quorvelle_test::pumpUntil ([&] { return delivered; });
    EXPECT_EQ (responder.bubbles.size(), numBubbles);
    set (*keys, "Program", 500);
    // A program above the range is held at the top value, 128.
    EXPECT_EQ (keys->program, 128);
}

TEST_F (MidiInputDevicePanelsTest, AVirtualInputChoosesItsSourcesAndIsDeletedAtOnce)
{
    auto* merged = makeVirtualInput ("Merged");
    ASSERT_NE (merged, nullptr);

    // The rows are built straight from the panel class here, with no page or holder.
    auto set1 = panelClassOf (*merged).createPropertySet (SelectableList (juce::Array<Selectable*> { merged }));
    const auto names = rowNames (set1);
    EXPECT_TRUE (names.contains ("Select MIDI Inputs<p>"));
    EXPECT_TRUE (names.contains ("Delete"));
    EXPECT_EQ (get (*merged, "Delete").toString(), "Delete Virtual Device");
    // Remapping belongs to physical ports, so a virtual input gives no value at all for it, not
    // false.
    EXPECT_TRUE (get (*merged, "Allow MIDI Controller Remapping").isVoid());

    // The source menu lists the enabled ports, ticked when merged; a choice flips one.
    const int keysIndex = manager->midiInputs.indexOf (keys);
    // The menu offers enabled ports only, so the port has to be on before it can be chosen.
    keys->setEnabled (true);
    responder.menuAnswers = { keysIndex + 1 };
    set (*merged, "Select MIDI Inputs<p>", "Select MIDI Inputs<p>");
    EXPECT_TRUE (merged->inputDevices.contains ("Keys In"));
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("Keys In"));
    // The same id a second time takes the port out again.
    responder.menuAnswers = { keysIndex + 1 };
    set (*merged, "Select MIDI Inputs<p>", "Select MIDI Inputs<p>");
    EXPECT_FALSE (merged->inputDevices.contains ("Keys In"));

    // Without an enabled port the menu says so.
    for (auto* d : manager->midiInputs)
        if (dynamic_cast<PhysicalMidiInputDevice*> (d) != nullptr)
            d->setEnabled (false);

    responder.menusShown.clear();
    set (*merged, "Select MIDI Inputs<p>", "Select MIDI Inputs<p>");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    // The menu still opens with nothing to offer, and this one item is all it holds. The virtual
    // input does not appear among its own sources.
    EXPECT_EQ (responder.menusShown.front(), juce::StringArray ("No MIDI inputs"));

    // Deleting asks nothing and leaves no selection holding the input.
    SelectionManager selection;
    // The input is selected first so that there is a selection for the deletion to clear. After
    // the next line `merged` dangles and must not be used.
    selection.select (merged, false);
    set (*merged, "Delete", "Delete Virtual Device");
    EXPECT_EQ (findInput ("Merged"), nullptr);
    EXPECT_EQ (selection.getNumObjectsSelected(), 0);
    EXPECT_TRUE (responder.boxes.empty());

    // A port of the system ignores the rows of a virtual input.
    set (*keys, "Delete", "Delete Virtual Device");
    EXPECT_NE (findInput ("Keys In"), nullptr);
}

TEST_F (MidiInputDevicePanelsTest, TheKeyboardGoesBeforeItsInput)
{
    auto* merged = makeVirtualInput ("Played");
    ASSERT_NE (merged, nullptr);
    // Kept in a pointer so that the holder can be destroyed at a chosen moment, after its input
    // has gone.
    auto holder = std::make_unique<MidiSoftKeyboardCompHolder> (SelectableList (juce::Array<Selectable*> { merged }));
    ASSERT_NE (holder->getKeyboard(), nullptr);
    EXPECT_EQ (holder->getKeyboard()->getTooltip(), "Click the keys to emulate MIDI coming into this input");

    manager->deleteVirtualMidiDevice (merged);
    // The keyboard plays into the input, so the holder must drop it as soon as the input is
    // deleted. The holder itself lives on and has to survive its own destruction afterwards.
    EXPECT_EQ (holder->getKeyboard(), nullptr);
    holder.reset();

    // Without an input there is no keyboard and nothing to read or write.
    MidiSoftKeyboardCompHolder empty ((SelectableList()));
    EXPECT_EQ (empty.getKeyboard(), nullptr);
    // Made directly, since `panelClassOf` needs a device to look the class up with.
    PhysicalMidiInputDeviceSelectableClass physical;
    SelectableClassWithPropertyPanel::GetPropertyParams p;
    p.propertyID = PropertyID ("Channel");
    // An empty selection gives a void value, which stays distinct from channel 0, shown as "None".
    EXPECT_TRUE (physical.getProperty (p).isVoid());
}
