// The panel of a MIDI output on the MIDI Devices page, over the engine's device manager
// with a MIDI port that exists only in memory: its rows against the real output, and
// making, choosing and deleting program-name sets with the real program-name manager.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"

#include <ui/settings/MidiOutputDevicePanel.h>
#include <ui/settings/MidiProgramManagerDialog.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Searches only the direct children of the parent, and a child has to match in both type and
    // name. The first match wins and no match gives null, which the dialog callbacks below turn
    // into a Cancel.
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && c->getName() == name)
                return c;

        return nullptr;
    }

    // The fixture reads and writes properties through its own panel object, while the outputs
    // behind them belong to the device manager. A test can therefore write through the panel and
    // check the output directly, or the other way round.
    struct MidiOutputDevicePanelTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // The port names have to be in place before initialise() runs, because the outputs
            // taken below come from that scan.
            ports.outputs = { "Synth Out", "Drum Out" };
            manager = std::make_unique<DeviceManager>();
            manager->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audio));
            manager->initialise();
            // A fatal failure here ends SetUp and the test body is skipped, so no test runs with
            // the two pointers below unset.
            ASSERT_GE (manager->midiOutputs.size(), 2);
            // Both outputs are picked by position, not by name. The manager owns them, so these
            // pointers are good only until TearDown resets it.
            synth = manager->midiOutputs[0];
            drums = manager->midiOutputs[1];

            // Every test starts without sets of its own.
            auto& programs = *MidiProgramManager::getInstance();

            // The program manager is a singleton, so sets made by an earlier test are still there.
            // Index 0 is General MIDI, which getNumSets() does not count. Deleting index 1 moves
            // the later sets down, so the same index serves until none is left.
            while (programs.getNumSets() > 0)
                programs.deleteSet (1);
        }

        void TearDown() override
        {
            // The outputs go with the manager, while the fake ports and the base fixture are still
            // in place.
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        juce::var get (MidiOutputDevice& d, const char* id)
        {
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection.add (&d);
            p.propertyID = PropertyID (id);
            return panel.getProperty (p);
        }

        // Takes several outputs so that a test can write one property to a whole selection, as the
        // page does when more than one output is selected.
        void set (const juce::Array<Selectable*>& devices, const char* id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection = SelectableList (devices);
            p.propertyID = PropertyID (id);
            p.value = v;
            panel.setProperty (p);
        }

        void set (MidiOutputDevice& d, const char* id, const juce::var& v)    { set ({ &d }, id, v); }

        // Gives null for a property that has no row, which is how the tests check that a button is
        // absent.
        PropertyComp* findRow (const UIPropertySet& rows, const char* id)
        {
            for (auto* row : rows.rows)
                if (row->propertyID == PropertyID (id))
                    return row;

            return nullptr;
        }

        quorvelle_test::FakeMidiPorts ports;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audio = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        // Declared after the ports and the audio setup, so even without TearDown it would be
        // destroyed before them.
        std::unique_ptr<DeviceManager> manager;
        MidiOutputDevice* synth = nullptr;
        MidiOutputDevice* drums = nullptr;
        MidiOutputDeviceSelectableClass panel;
    };
}

TEST_F (MidiOutputDevicePanelTest, RowsReadAndWriteTheOutput)
{
    struct DelayCase { int ms; const char* text; };
    // The sign picks the wording: 20 reads as late, -5 keeps its minus sign and reads as early,
    // and 0 has neither unit nor suffix.
    const DelayCase delays[] = { { 20, "20 ms (Late)" }, { -5, "-5 ms (Early)" }, { 0, "0" } };

    for (auto& c : delays)
    {
        set (*synth, "Pre-Delay", c.ms);
        EXPECT_EQ (synth->getPreDelay(), c.ms);
        EXPECT_EQ (NumericValueText (get (*synth, "Pre-Delay").toString()).displayText, c.text);
    }

    set (*synth, "Alias", "Big synth");
    EXPECT_EQ (get (*synth, "Alias").toString(), "Big synth");

    // Each selected output's flag flips, so outputs that differ keep differing.
    synth->sendTimecode = true;
    drums->sendTimecode = false;
    // The value passed is true, yet synth goes from true to false, so the write acts as a trigger
    // and its value is not stored.
    set ({ synth, drums }, "Send MIDI Timecode", true);
    EXPECT_FALSE (synth->sendTimecode);
    EXPECT_TRUE (drums->sendTimecode);
    // The starting state is read, not assumed, since the check is only that one write changes it.
    const bool clock = synth->sendMidiClock;
    set (*synth, "Send MIDI Clock", true);
    EXPECT_NE (synth->sendMidiClock, clock);
    EXPECT_EQ ((bool) get (*synth, "Send MIDI Clock"), synth->sendMidiClock);

    // Nothing without an output.
    SelectableClassWithPropertyPanel::GetPropertyParams none;
    none.propertyID = PropertyID ("Alias");
    EXPECT_TRUE (panel.getProperty (none).isVoid());
    // An empty selection still gets its four rows; it is the values that are missing.
    EXPECT_EQ (panel.createPropertySet (SelectableList()).rows.size(), 4);
}

TEST_F (MidiOutputDevicePanelTest, ANewSetIsNamedAfterItsPresetUntilANameIsTyped)
{
    const auto presets = MidiOutputDeviceSelectableClass::getPresetChoices();
    // The callback below selects combo ids 2 and 3. Ids count from 1, so they stand for presets[1]
    // and presets[2], and at least three entries are needed.
    ASSERT_GE (presets.size(), 3) << "the ready-made sets are missing";
    EXPECT_EQ (presets[0], "<None>");

    // The box opens with the first entry in the name field; another preset replaces it
    // until the user types, after which their name stays.
    juce::String startName, followedName, keptName;
    // The callback runs while the box is open inside the later "Add" write. Returning 1 presses OK
    // and 0 cancels. If a control is missing, the captured strings stay empty and the checks after
    // the write fail.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto* field = findChild<juce::TextEditor> (c, "setName");
        auto* combo = findChild<juce::ComboBox> (c, "Preset:");

        if (field == nullptr || combo == nullptr)
            return 0;

        // The name field above the preset choice, both inside the box, over its own fill.
        EXPECT_TRUE (c.getLocalBounds().contains (field->getBounds()));
        EXPECT_TRUE (c.getLocalBounds().contains (combo->getBounds()));
        EXPECT_LT (field->getBottom(), combo->getY());
        const auto image = paintComponent (c);
        // A pixel 5 in from the top right corner lies clear of the controls, so it shows the fill
        // of the box itself.
        EXPECT_EQ (image.getPixelAt (c.getWidth() - 5, 5), c.findColour (juce::AlertWindow::backgroundColourId));

        // The first entry's name may not be in the field yet, so messages are pumped until it
        // arrives.
        quorvelle_test::pumpUntil ([&] { return field->getText().isNotEmpty(); });
        startName = field->getText();
        // The synchronous notification runs the combo's listeners before the call returns, so the
        // name can be read on the next line.
        combo->setSelectedId (2, juce::sendNotificationSync);
        followedName = field->getText();
        // Passing false sends no text-change message, so the name must survive the next preset
        // choice without the box having been notified of the edit.
        field->setText ("My Synth", false);
        combo->setSelectedId (3, juce::sendNotificationSync);
        keptName = field->getText();
        return 1;
    });

    set (*synth, "Add", "Add");
    EXPECT_EQ (startName, "<None>");
    EXPECT_EQ (followedName, presets[1]);
    EXPECT_EQ (keptName, "My Synth");

    auto& programs = *MidiProgramManager::getInstance();
    ASSERT_EQ (programs.getNumSets(), 1);
    // Index 0 is General MIDI, so the first set made by the user is at 1. The output switches to
    // the new set at once.
    EXPECT_EQ (programs.getSetNames()[1], "My Synth");
    EXPECT_EQ (synth->getProgramNames(), "My Synth");
    EXPECT_EQ (get (*synth, "Program Names").toString(), "My Synth");

    // A set that is the output's own has an edit and a delete button; General MIDI has not.
    auto rows = panel.createPropertySet (SelectableList (juce::Array<Selectable*> { synth }));
    ASSERT_NE (findRow (rows, "Delete"), nullptr);
    ASSERT_NE (findRow (rows, "Edit"), nullptr);
    EXPECT_TRUE (findRow (rows, "Edit")->isEnabled());
    set (*synth, "Edit", "Edit");
    ASSERT_NE (MidiProgramManagerDialog::getCurrent(), nullptr) << "the program names dialog did not open";
    EXPECT_EQ (MidiProgramManagerDialog::getCurrent()->setIndex, 1);
    MidiProgramManagerDialog::getCurrent()->closeButtonPressed();
    EXPECT_EQ (MidiProgramManagerDialog::getCurrent(), nullptr);
    // No set was chosen for drums, so it is still on General MIDI.
    auto general = panel.createPropertySet (SelectableList (juce::Array<Selectable*> { drums }));
    EXPECT_EQ (findRow (general, "Delete"), nullptr);
    EXPECT_NE (findRow (general, "Add"), nullptr);

    // OK with a blank name gives "<Unnamed>"; Cancel makes nothing.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto* field = findChild<juce::TextEditor> (c, "setName");

        if (field == nullptr)
            return 0;

        // The suggested name has to arrive before it is blanked, or it could land on top of the
        // spaces.
        quorvelle_test::pumpUntil ([&] { return field->getText().isNotEmpty(); });
        field->setText ("   ", false);
        return 1;
    });
    set (*drums, "Add", "Add");
    EXPECT_EQ (drums->getProgramNames(), "<Unnamed>");
    // No dialog answer is queued any more, which counts as Cancel. The count stays at 2: "My
    // Synth" and "<Unnamed>".
    set (*drums, "Add", "Add");
    EXPECT_EQ (programs.getNumSets(), 2);
}

TEST_F (MidiOutputDevicePanelTest, DeletingASetMovesTheOutputToTheSetBeforeIt)
{
    auto& programs = *MidiProgramManager::getInstance();

    // New sets go to the end, so these take indices 1, 2 and 3 after General MIDI at 0.
    for (auto* name : { "First", "Second", "Third" })
        programs.addNewSet (name);

    struct Case { const char* chosen; const char* after; };
    // Deleting "Third" at index 3 falls back to "Second" at 2. In the next round "First" is at
    // index 1, so the set before it is General MIDI at 0.
    const Case cases[] = { { "Third", "Second" }, { "First", "General MIDI" } };

    for (auto& c : cases)
    {
        set (*synth, "Program Names", c.chosen);
        ASSERT_EQ (synth->getProgramNames(), c.chosen);

        // Cancelled: the set stays.
        const int before = programs.getNumSets();
        // With no answer queued the question counts as cancelled. This holds in the second round
        // too, because the first round's single yes has been used up by then.
        set (*synth, "Delete", "Delete");
        EXPECT_EQ (programs.getNumSets(), before);
        ASSERT_FALSE (responder.boxes.empty());
        EXPECT_EQ (responder.boxes.back().title, "Delete Program Name Set");

        responder.okCancelAnswers = { true };
        set (*synth, "Delete", "Delete");
        EXPECT_EQ (programs.getNumSets(), before - 1);
        EXPECT_FALSE (programs.getSetNames().contains (c.chosen));
        EXPECT_EQ (synth->getProgramNames(), c.after) << c.chosen;
    }
}
