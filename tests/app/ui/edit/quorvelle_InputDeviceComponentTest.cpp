// A track header's input slots over the inputs of the tests' private JACK server: an input
// chosen from a slot's menu feeds that slot alone, and when it leaves the slot it fed
// before, a bubble says where it came from; another track's output taken while the
// transport records leaves every input armed or disarmed as it was; an input preset
// dragged from the search pane lights the slot and gives the track the inputs it names.

#include "sidebar/quorvelle_SearchTestSupport.h"
#include "../../quorvelle_JackTestSupport.h"

#include <projects/PresetOperations.h>
#include <ui/edit/sidebar/FilePreviewSet.h>
#include <ui/edit/sidebar/SearchPanel.h>

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::JackServer;

namespace
{
    class InputDeviceComponentTest  : public SearchTest
    {
    protected:
        void SetUp() override
        {
            SearchTest::SetUp();

            if (! JackServer::isInstalled())
                GTEST_SKIP() << "jackd is not installed";

            // Six ports: three stereo inputs, for presets of several inputs.
            ASSERT_TRUE (server.start (44100, 256, 6)) << "the JACK server did not start";
            devices = &openJackDeviceManager (ownDevices);
            ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
            ASSERT_FALSE (devices->waveInputs.isEmpty());
        }

        void TearDown() override
        {
            pane.reset();
            previews.reset();
            list.reset();
            edit.reset();

            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            SearchTest::TearDown();
        }

        InputDeviceInstance& instanceOf (InputDevice& device)
        {
            auto& transport = edit->getTransportControl();
            transport.ensureContextAllocated (false);
            auto* instance = transport.playbackContext->getInputFor (device);
            EXPECT_NE (instance, nullptr);
            return *instance;
        }

        InputDeviceComponent& slotOf (AudioTrack& track, int index)
        {
            auto* slot = rowOf (track).getInputComponent (index);
            EXPECT_NE (slot, nullptr);
            return *slot;
        }

        /** Turns on the first n audio inputs: each one turned on makes the device list
            again, so they are found by their place each time.
        */
        void enableWaveInputs (int n)
        {
            ASSERT_GE (devices->waveInputs.size(), n);

            for (int i = 0; i < n; ++i)
                devices->waveInputs[i]->setEnabled (true);

            quorvelle_test::pumpMessageLoop (20);
        }

        /** Empties every slot: a new edit gives its tracks inputs. */
        void removeAllInputsFromTracks()
        {
            auto& context = *edit->getTransportControl().playbackContext;

            for (auto* list : { &context.waveInputs, &context.midiInputs })
                for (auto* i : *list)
                    i->removeFromTracks();
        }

        /** A click on the empty slot opens its menu, which is answered with the item. */
        void chooseInMenuOf (InputDeviceComponent& slot, const juce::String& item)
        {
            responder.menuTextAnswers.push_back (item);
            clickOn (slot, slot.getLocalBounds().getCentre().toFloat());
        }

        /** A click on the empty slot opens its menu, which is answered with the item id. */
        void chooseIdInMenuOf (InputDeviceComponent& slot, int itemID)
        {
            responder.menuAnswers.push_back (itemID);
            clickOn (slot, slot.getLocalBounds().getCentre().toFloat());
        }

        /** What the track's "Track inputs" menu item saves, as the library keeps it. */
        juce::ValueTree saveInputsPresetOf (AudioTrack& track)
        {
            auto& library = manager().presetLibrary.get();
            const int before = library.state.getNumChildren();
            responder.dialogAnswers.push_back ([] (juce::Component&) { return 1; });
            saveTrackPreset (library, track, trackInputsItem);
            EXPECT_EQ (library.state.getNumChildren(), before + 1);
            return library.state.getChild (library.state.getNumChildren() - 1);
        }

        /** The drag that the search pane starts from the preset's row. */
        juce::DragAndDropTarget::SourceDetails searchPaneDragOf (const juce::ValueTree& preset)
        {
            if (pane == nullptr)
            {
                previews = std::make_unique<FilePreviewSet> (*edit);
                pane = std::make_unique<SearchPanel> (edit->getViewState(), *previews);
                pane->setBounds (0, 0, 300, 500);
            }

            pane->model.updateResults();
            quorvelle_test::pumpMessageLoop (20);
            juce::SparseSet<int> rows;

            for (int row = 0; row < pane->model.getNumRows(); ++row)
                if (pane->model.getTreeForRow (row) == preset)
                    rows.addRange ({ row, row + 1 });

            EXPECT_FALSE (rows.isEmpty()) << "the search pane does not list " << preset[ModelIds::name].toString();
            return { pane->model.getDragSourceDescription (rows), &pane->table.table, { 2, 2 } };
        }

        /** The inputs the track's slots hold, by name ("-" for an empty slot). */
        juce::StringArray inputsOf (AudioTrack& track)
        {
            juce::StringArray names;

            for (int i = 0; i < track.maxInputs.get(); ++i)
            {
                auto* instance = slotOf (track, i).getInputInstance();
                names.add (instance != nullptr ? instance->owner.getName() : "-");
            }

            return names;
        }

        /** The stored assignments: the name of each input on the track, at its slot. */
        juce::StringArray storedInputsOf (AudioTrack& track)
        {
            juce::StringArray names;

            for (int i = 0; i < track.maxInputs.get(); ++i)
                names.add ("-");

            for (const auto& v : edit->state.getChildWithName (ModelIds::DEVICESEX))
                if (v[ModelIds::targetTrack].toString() == track.itemID.toString())
                    names.set (v[ModelIds::targetIndex], v[ModelIds::name].toString());

            return names;
        }

        JackServer server;
        std::unique_ptr<DeviceManager> ownDevices;
        DeviceManager* devices = nullptr;
        std::unique_ptr<FilePreviewSet> previews;
        std::unique_ptr<SearchPanel> pane;
    };

    /** An input preset as older libraries and files hold it: an INPUT of each name. */
    juce::ValueTree inputsContentNaming (const juce::StringArray& names)
    {
        juce::ValueTree inputs (ModelIds::INPUTS);

        for (auto& name : names)
        {
            juce::ValueTree input (ModelIds::INPUT);
            input.setProperty (ModelIds::name, name, nullptr);
            inputs.appendChild (input, nullptr);
        }

        return inputs;
    }
}

TEST_F (InputDeviceComponentTest, AnInputChosenForASlotLeavesTheSlotItFedAndTheBubbleSaysFromWhere)
{
    makeEdit (3);
    const auto tracks = audioTracks();
    tracks[0]->setName ("Guitar");
    tracks[1]->setName ("Vocals");
    tracks[1]->setMaxInputs (2);
    rowOf (*tracks[1]).updateInputComponents();

    auto& device = *devices->waveInputs[0];
    auto& input = instanceOf (device);

    // The edit starts with no input on any slot.
    removeAllInputsFromTracks();
    const auto name = InputDeviceComponent::getShownName (device);

    struct Case
    {
        const char* what;
        int fromTrack, fromSlot;    // where the input is before the choice (-1: nowhere)
        int toTrack, toSlot;
        const char* bubble;         // with XZZX for the input's name; empty: none
    };

    const Case cases[] =
    {
        { "unused",                     -1, 0,  1, 0, "" },
        { "used by another track",       0, 0,  1, 0, "XZZX has moved here from the track \"Guitar\": an input feeds one track at a time" },
        { "used by another slot",        1, 0,  1, 1, "XZZX has moved here from another input slot of this track" },
        { "used by a track after it",    1, 1,  0, 0, "XZZX has moved here from the track \"Vocals\": an input feeds one track at a time" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        input.setTargetTrack (c.fromTrack < 0 ? nullptr : tracks[c.fromTrack], c.fromSlot);
        ASSERT_EQ (input.getTargetTrack(), c.fromTrack < 0 ? nullptr : tracks[c.fromTrack]);
        responder.bubbles.clear();

        auto& slot = slotOf (*tracks[c.toTrack], c.toSlot);
        ASSERT_EQ (slot.getInputInstance(), nullptr);
        chooseInMenuOf (slot, name);

        // The input feeds the chosen slot alone, as the engine keeps it; the slot it fed
        // before is empty.
        EXPECT_EQ (slot.getInputInstance(), &input);
        EXPECT_EQ (input.getTargetTrack(), tracks[c.toTrack]);
        EXPECT_EQ (input.getTargetIndex(), c.toSlot);

        if (c.fromTrack >= 0)
            EXPECT_EQ (slotOf (*tracks[c.fromTrack], c.fromSlot).getInputInstance(), nullptr);

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty() || juce::String (c.bubble).isEmpty(); }));
        quorvelle_test::pumpMessageLoop (30);

        if (juce::String (c.bubble).isEmpty())
        {
            EXPECT_TRUE (responder.bubbles.empty()) << responder.getBubbleTexts().joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (responder.bubbles.size(), 1u);
            EXPECT_EQ (responder.bubbles[0].text, juce::String (c.bubble).replace ("XZZX", name));
        }
    }

    // The input's own slot chosen again changes nothing and says nothing.
    responder.bubbles.clear();
    responder.menuTextAnswers.push_back (name);
    auto& own = slotOf (*tracks[0], 0);
    own.showInputMenu();
    EXPECT_EQ (input.getTargetTrack(), tracks[0]);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (responder.bubbles.empty());
}

TEST_F (InputDeviceComponentTest, TakingAnotherTracksOutputKeepsEveryArmedInputArmedAndInputsAreDrawnInTheInputColour)
{
    makeEdit (3);
    const auto tracks = audioTracks();
    tracks[1]->setName ("Vocals");

    auto& device = *devices->waveInputs[0];
    auto& input = instanceOf (device);
    auto& context = *edit->getTransportControl().playbackContext;

    removeAllInputsFromTracks();

    // The hardware input feeds the first track, armed.
    input.setTargetTrack (tracks[0], 0);
    input.setRecordingEnabled (true, true);
    ASSERT_TRUE (input.recordingEnabled);

    // The third track takes the second one's output from its slot's menu.
    auto& slot = slotOf (*tracks[2], 0);
    EXPECT_FALSE (tracks[1]->getWaveInputDevice().isEnabled());
    chooseInMenuOf (slot, "2. Vocals");
    quorvelle_test::pumpMessageLoop (300);
    auto* taken = slot.getInputInstance();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (&taken->owner, (InputDevice*) &tracks[1]->getWaveInputDevice());

    auto* hardware = context.getInputFor (device);
    ASSERT_NE (hardware, nullptr);
    EXPECT_TRUE (hardware->recordingEnabled) << "the armed input was disarmed when the track output was added";
    EXPECT_FALSE (taken->recordingEnabled);

    // The inputs of the menu are drawn in the input colour, in both schemes.
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        applyColourScheme (getColourSchemeNamed (scheme));
        const auto expected = InputDeviceComponent::getInputItemColour();
        const bool bright = schemeColours.containerBackground.getPerceivedBrightness() > 0.6f;
        EXPECT_EQ (expected == schemeColours.green, ! bright);

        auto menu = slot.createInputMenu();
        int inputItems = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.text == InputDeviceComponent::getShownName (device))
            {
                ++inputItems;
                EXPECT_EQ (item.colour, expected);
            }
        }

        EXPECT_EQ (inputItems, 1);
    }

    applyColourScheme (getColourSchemeNamed ("Default"));
}

TEST_F (InputDeviceComponentTest, ATrackOutputTakenWhileRecordingComesUpDisarmedAndLeavesTheArmedInputsOfItsNameRecording)
{
    UserSettings::getInstance().setValue ("countInMode", 0);
    makeEdit (5);
    const auto tracks = audioTracks();

    // Two tracks of one name: the user knows both outputs by the same name.
    tracks[0]->setName ("Synth");
    tracks[1]->setName ("Synth");
    ASSERT_EQ (InputDeviceComponent::getShownName (tracks[0]->getWaveInputDevice()),
               InputDeviceComponent::getShownName (tracks[1]->getWaveInputDevice()));

    auto& hardwareDevice = *devices->waveInputs[0];
    instanceOf (hardwareDevice);
    removeAllInputsFromTracks();

    // The hardware input records onto the first track, and the third track records the
    // first one's output.
    auto& context = *edit->getTransportControl().playbackContext;
    context.getInputFor (hardwareDevice)->setTargetTrack (tracks[0], 0);
    context.getInputFor (hardwareDevice)->setRecordingEnabled (true, true);
    chooseIdInMenuOf (slotOf (*tracks[2], 0), 5000);
    auto* firstOutput = slotOf (*tracks[2], 0).getInputInstance();
    ASSERT_NE (firstOutput, nullptr);
    ASSERT_EQ (&firstOutput->owner, (InputDevice*) &tracks[0]->getWaveInputDevice());
    firstOutput->setRecordingEnabled (true, true);

    auto& transport = edit->getTransportControl();
    transport.record (false);
    ASSERT_TRUE (transport.recording);

    // Recording starts in a context of its own.
    auto* recordingContext = transport.playbackContext.get();
    ASSERT_NE (recordingContext, nullptr);
    auto* hardware = recordingContext->getInputFor (hardwareDevice);
    auto* recordedOutput = recordingContext->getInputFor (tracks[0]->getWaveInputDevice());
    ASSERT_NE (hardware, nullptr);
    ASSERT_NE (recordedOutput, nullptr);
    ASSERT_TRUE (hardware->isRecording());
    ASSERT_TRUE (recordedOutput->isRecording());

    // While it records, the fourth track takes the second track's output, and the fifth
    // the first track's MIDI output: both named as the recording output is.
    struct Case { const char* what; int track; int itemID; InputDevice& device; };
    const Case cases[] =
    {
        { "the audio output of the other track of that name", 3, 5001, tracks[1]->getWaveInputDevice() },
        { "the MIDI output of the recording track",           4, 6000, tracks[0]->getMidiInputDevice() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (recordingContext->getInputFor (c.device), nullptr);
        responder.bubbles.clear();

        auto& slot = slotOf (*tracks[c.track], 0);
        chooseIdInMenuOf (slot, c.itemID);
        auto* taken = slot.getInputInstance();
        ASSERT_NE (taken, nullptr) << responder.getBubbleTexts().joinIntoString ("\n");
        EXPECT_EQ (&taken->owner, &c.device);
        EXPECT_FALSE (taken->recordingEnabled) << "the new input was armed as another input of its name";
        EXPECT_FALSE (taken->isRecording());

        EXPECT_EQ (transport.playbackContext.get(), recordingContext);
        EXPECT_TRUE (hardware->recordingEnabled);
        EXPECT_TRUE (hardware->isRecording());
        EXPECT_TRUE (recordedOutput->recordingEnabled) << "the recording input of the same name was disarmed";
        EXPECT_TRUE (recordedOutput->isRecording());
        EXPECT_EQ (recordedOutput->getTargetTrack(), tracks[2]);
    }

    quorvelle_test::pumpMessageLoop (300);
    transport.stop (true, false, false, false);
    EXPECT_FALSE (transport.recording);
}

TEST_F (InputDeviceComponentTest, AnInputPresetFromTheSearchPaneLightsTheSlotItIsOverAndOtherPresetsLeaveItDark)
{
    makeEdit (2);
    const auto tracks = audioTracks();
    auto& input = instanceOf (*devices->waveInputs[0]);
    removeAllInputsFromTracks();
    input.setTargetTrack (tracks[0], 0);

    const auto saved = saveInputsPresetOf (*tracks[0]);
    const auto older = addPreset ("Old inputs", {}, inputsContentNaming ({ "Input 1 + 2" }));
    const auto outputs = addPreset ("Outputs", {}, juce::ValueTree::fromXml ("<OUTPUTDEVICES><DEVICE name=\"Out\"/></OUTPUTDEVICES>"));
    const auto plugin = addPreset ("Reverb", {}, juce::ValueTree::fromXml ("<FILTER type=\"reverb\"/>"));
    const auto single = addPreset ("One input", {}, juce::ValueTree::fromXml ("<INPUT name=\"Input 1 + 2\"/>"));

    auto& slot = slotOf (*tracks[1], 0);
    ASSERT_GT (slot.getWidth(), 20);
    ASSERT_GT (slot.getHeight(), 10);

    struct Case { const char* what; const juce::ValueTree& preset; bool taken; };
    const Case cases[] =
    {
        { "the inputs saved from a track",          saved,   true  },
        { "the inputs of an older library",         older,   true  },
        { "a track's outputs",                      outputs, false },
        { "a plug-in",                              plugin,  false },
        { "a single input, which no slot takes",    single,  false },
    };

    const auto centre = slot.getLocalBounds().getCentre();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto drag = searchPaneDragOf (c.preset);
        EXPECT_EQ (slot.isInterestedInDragSource (drag), c.taken);

        if (! c.taken)
            continue;

        // Over the slot, the preset lights it in the scheme's red; leaving, it goes dark.
        const auto dark = paintComponent (slot).getPixelAt (centre.x, centre.y);
        slot.itemDragEnter (drag);
        const auto lit = paintComponent (slot).getPixelAt (centre.x, centre.y);
        EXPECT_GT (lit.getRed() - lit.getGreen(), dark.getRed() - dark.getGreen() + 60) << lit.toDisplayString (true);
        slot.itemDragExit (drag);
        EXPECT_EQ (paintComponent (slot).getPixelAt (centre.x, centre.y), dark);
    }

    // Moving a slot's input onto itself does not light it; onto another slot it does.
    auto& other = slotOf (*tracks[0], 0);
    const juce::DragAndDropTarget::SourceDetails moveOwn (juce::var ("move input"), &slot, {});
    const juce::DragAndDropTarget::SourceDetails moveOther (juce::var ("move input"), &other, {});
    const auto dark = paintComponent (slot).getPixelAt (centre.x, centre.y);
    EXPECT_TRUE (slot.isInterestedInDragSource (moveOwn));
    slot.itemDragEnter (moveOwn);
    EXPECT_EQ (paintComponent (slot).getPixelAt (centre.x, centre.y), dark);
    slot.itemDragEnter (moveOther);
    EXPECT_NE (paintComponent (slot).getPixelAt (centre.x, centre.y), dark);
    slot.itemDragExit (moveOther);
}

TEST_F (InputDeviceComponentTest, AnInputPresetDroppedOnASlotFillsTheSlotsItNamesAndStoresThem)
{
    makeEdit (2);
    const auto tracks = audioTracks();
    auto& source = *tracks[0];
    auto& target = *tracks[1];
    enableWaveInputs (3);

    // Three inputs; the second is known by its alias, and a preset may name it so.
    auto& a = instanceOf (*devices->waveInputs[0]);
    auto& b = instanceOf (*devices->waveInputs[1]);
    auto& c = instanceOf (*devices->waveInputs[2]);
    b.owner.setAlias ("Vocal Mic");
    const auto nameA = a.owner.getName(), nameB = b.owner.getName(), nameC = c.owner.getName();
    removeAllInputsFromTracks();

    // The presets the "Track inputs" item saves from a track of one input and of three.
    source.setMaxInputs (1);
    a.setTargetTrack (&source, 0);
    const auto one = saveInputsPresetOf (source);
    source.setMaxInputs (3);
    a.setTargetTrack (&source, 0);
    b.setTargetTrack (&source, 1);
    c.setTargetTrack (&source, 2);
    const auto three = saveInputsPresetOf (source);
    const auto older = addPreset ("Old inputs", {}, inputsContentNaming ({ "Vocal Mic", nameA }));

    struct Case
    {
        const char* what;
        const juce::ValueTree& preset;
        int slotsBefore, droppedOn;
        juce::StringArray expected;     // the inputs of the target's slots afterwards
    };

    const Case cases[] =
    {
        { "one input onto the second of two slots",                 one,   2, 1, { "-", nameA } },
        { "three inputs onto the third of four slots",              three, 4, 2, { nameA, nameB, nameC } },
        { "three inputs onto a track of one slot",                  three, 1, 0, { nameA, nameB, nameC } },
        { "two inputs by alias and name onto the fourth slot, which goes", older, 4, 3, { nameB, nameA } },
    };

    for (auto& t : cases)
    {
        SCOPED_TRACE (t.what);
        removeAllInputsFromTracks();
        edit->storeInputDeviceAssignments();
        target.setMaxInputs (t.slotsBefore);
        rowOf (target).updateInputComponents();

        auto& slot = slotOf (target, t.droppedOn);
        const auto drag = searchPaneDragOf (t.preset);
        ASSERT_TRUE (slot.isInterestedInDragSource (drag));
        dragInAndDrop (slot, drag);

        // The track has as many slots as the preset names inputs (one keeps the track's),
        // the header a selector for each, and each slot its input, also as stored.
        EXPECT_EQ (target.maxInputs.get(), t.expected.size());
        EXPECT_NE (rowOf (target).getInputComponent (t.expected.size() - 1), nullptr);
        EXPECT_EQ (rowOf (target).getInputComponent (t.expected.size()), nullptr);
        EXPECT_EQ (inputsOf (target), t.expected);
        EXPECT_EQ (storedInputsOf (target), t.expected);

        // An input feeds one slot: the track the preset was saved from has none left.
        for (auto* i : { &a, &b, &c })
            EXPECT_NE (i->getTargetTrack(), &source);
    }
}

TEST_F (InputDeviceComponentTest, AnInputPresetNamingNoInputOfTheEditAssignsAndStoresNothing)
{
    makeEdit (2);
    const auto tracks = audioTracks();
    auto& track = *tracks[1];
    auto& input = instanceOf (*devices->waveInputs[0]);
    removeAllInputsFromTracks();

    // The track's own output has an input of the edit, which the track cannot take.
    auto& context = *edit->getTransportControl().playbackContext;
    track.getWaveInputDevice().setEnabled (true);
    context.addWaveInputDeviceInstance (track.getWaveInputDevice());
    ASSERT_NE (context.getInputFor (track.getWaveInputDevice()), nullptr);

    auto elsewhere = juce::ValueTree::fromXml ("<TRACK name=\"Away\" maxInputs=\"1\" inputDevice=\"Studio Mic 7\"/>");
    const auto otherMachine = addPreset ("Inputs: Away", "Inputs", elsewhere);
    const auto unknown = addPreset ("Old inputs", {}, inputsContentNaming ({ "No Such Input" }));
    const auto own = addPreset ("Own output", {}, inputsContentNaming ({ track.getWaveInputDeviceName() }));

    struct Case { const char* what; const juce::ValueTree& preset; const char* warning; };
    const Case cases[] =
    {
        { "an input saved on another machine",  otherMachine, "" },
        { "an input of no name here",           unknown,      "" },
        { "the track's own output",             own,          "Can't add input!" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto drag = searchPaneDragOf (c.preset);

        // The first track's input, stored there, has since moved to the second track
        // unstored: a drop that stores shows in the stored assignments.
        input.setTargetTrack (tracks[0], 0);
        edit->storeInputDeviceAssignments();
        const auto stored = edit->state.getChildWithName (ModelIds::DEVICESEX).createCopy();
        input.setTargetTrack (&track, 0);
        responder.boxes.clear();

        auto& slot = slotOf (track, 0);
        ASSERT_EQ (slot.getInputInstance(), &input);
        ASSERT_TRUE (slot.isInterestedInDragSource (drag));
        dragInAndDrop (slot, drag);

        EXPECT_EQ (slot.getInputInstance(), &input);
        EXPECT_EQ (track.maxInputs.get(), 1);
        EXPECT_TRUE (edit->state.getChildWithName (ModelIds::DEVICESEX).isEquivalentTo (stored))
            << edit->state.getChildWithName (ModelIds::DEVICESEX).toXmlString();

        if (juce::String (c.warning).isEmpty())
        {
            EXPECT_TRUE (responder.boxes.empty());
        }
        else
        {
            ASSERT_EQ (responder.boxes.size(), 1u);
            EXPECT_EQ (responder.boxes[0].title, c.warning);
        }
    }
}
