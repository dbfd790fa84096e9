// The Control Surfaces page's panels of a user-mapped controller and of the Automap surface
// over the real controller manager: their rows and what they change and save, hiding the
// MIDI input, importing and exporting the controller file, deleting, and the mappings
// editor run from its row: learning a message, choosing an action, deleting a row, and
// how its rows are drawn.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"
#include "quorvelle_SettingsTestSupport.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/settings/ControlSurfacePanels.h>
#include <ui/settings/ExternalControllerSettingsPanel.h>
#include <quorvelle_FakeAudioDevice.h>

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using Action = CustomControlSurface::ActionID;
    // This is the mapping id for MIDI controller 7: 0x10000 plus the controller number, so 65543.
    // The learning test below gets the same id from a real controller message.
    constexpr int cc7 = 0x10000 + 7;

    // Makes a single click, without dragging, at that x and five pixels down in the component's
    // own coordinates. The mappings editor tells its message half from its action half by x.
    juce::MouseEvent clickAt (juce::Component& c, int x)
    {
        const juce::Point<float> p ((float) x, 5.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    // The tests run against a real DeviceManager fed by fake MIDI ports and a fake audio device,
    // with controllers added by hand to the manager. Row values go through get() and set(), which
    // look up the panel class for the surface each time. What was saved is read back with
    // storedController(), and file choosers, message boxes, menus and dialogs are answered from
    // queues in the responder.
    struct CustomControlSurfacePanelTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            registerControlSurfacePanelClasses();
            // The port name and the fake audio type must be in place before initialise(), so that
            // the device manager finds "Desk In" and opens no real hardware.
            ports.inputs = { "Desk In" };
            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audio));
            devices->initialise();

            // The inputs start switched on, so that hiding one later shows as a change.
            for (auto* d : devices->midiInputs)
                d->setEnabled (true);
        }

        void TearDown() override
        {
            // The order matters: a controller may be using one of the devices' inputs, so the
            // controllers go first, then the devices, then the base environment.
            controllers.reset();
            devices.reset();
            LookAndFeelTest::TearDown();
        }

        ExternalControllerManager& manager()    { return ScopedCustomControllers::manager(); }

        /** A user-mapped controller on the "Desk In" input, in the manager's list. */
        CustomControlSurface& addDesk (const juce::String& name = "Desk")
        {
            // The command table is loaded before the surface is handed over. The manager then owns
            // it, so the returned reference is good until the controller is deleted. The input is
            // left unset, and a test that needs one calls setMidiInputDevice ("Desk In").
            auto surface = std::make_unique<CustomControlSurface> (manager(), name);
            surface->loadFunctions();
            auto* raw = surface.get();
            manager().addController (std::move (surface));
            return *raw;
        }

        static juce::StringArray rowNames (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }

        static SelectableList listOf (Selectable& s)
        {
            SelectableList list;
            list.add (&s);
            return list;
        }

        SelectableClassWithPropertyPanel& panelFor (Selectable& s)
        {
            auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (listOf (s));
            // This is an EXPECT because the ASSERT macros cannot be used in a function that
            // returns a value.
            EXPECT_NE (panel, nullptr);
            return *panel;
        }

        juce::var get (Selectable& s, const juce::String& id)
        {
            // The panel class is looked up anew on each call, so the same helper serves the
            // user-mapped and the Automap surface.
            return panelFor (s).getProperty (SelectableClassWithPropertyPanel::makeParams (listOf (s), PropertyID (id), nullptr));
        }

        void set (Selectable& s, const juce::String& id, const juce::var& v)
        {
            panelFor (s).setProperty (SelectableClassWithPropertyPanel::makeParams (listOf (s), PropertyID (id), nullptr, v));
        }

        /** The stored element of the named controller in the user setting. */
        static std::unique_ptr<juce::XmlElement> storedController (const juce::String& name)
        {
            // The element is copied because the tree it belongs to is freed on return. The result
            // is null both when nothing has been saved yet and when no controller has that name.
            auto all = UserSettings::getInstance().getSettingElement ("customMidiControllers");

            if (all != nullptr)
                for (auto* e : all->getChildIterator())
                    if (e->getStringAttribute ("name") == name)
                        return std::make_unique<juce::XmlElement> (*e);

            return {};
        }

        quorvelle_test::FakeMidiPorts ports;
        // The setup is shared with the fake device type, which the device manager owns.
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audio = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
    };
}

TEST_F (CustomControlSurfacePanelTest, TheUserMappedAndAutomapPanelsShowTheirOwnRows)
{
    auto& desk = addDesk();
    // addController() returns the controller that now owns the surface, and the concrete type is
    // recovered from there.
    auto& automap = *dynamic_cast<NovationAutomap*> (manager().addController (std::make_unique<NovationAutomap> (manager()))->surface.get());

    EXPECT_NE (dynamic_cast<CustomControlSurfaceSelectableClass*> (&panelFor (desk)), nullptr);
    EXPECT_NE (dynamic_cast<NovationAutomapSelectableClass*> (&panelFor (automap)), nullptr);

    // The comparison covers the order of the rows as well as their names.
    EXPECT_EQ (rowNames (panelFor (desk).createPropertySet (listOf (desk))),
               juce::StringArray ({ "Input Device", "Colour Selection", "Colour", "Hide MIDI Input Device", "Channels", "Parameters",
                                    "Edit Control Mappings...", "Import Settings...", "Export Settings...", "Delete" }));

    // Automap speaks no MIDI: an enable switch instead of the ports, and no hiding.
    EXPECT_EQ (rowNames (panelFor (automap).createPropertySet (listOf (automap))),
               juce::StringArray ({ "Enable", "Colour Selection", "Colour", "Map native plugins", "Map VST plugins" }));

    // A button row's value is the text on its button.
    EXPECT_EQ (get (desk, "Delete").toString(), "Delete");
    // A new controller starts with 8 channels and 18 parameters.
    EXPECT_EQ ((int) get (desk, "Channels"), 8);
    EXPECT_EQ ((int) get (desk, "Parameters"), 18);
}

TEST_F (CustomControlSurfacePanelTest, CountsHidingAndTheAutomapSwitchesChangeTheSurfaceAndAreKept)
{
    auto& desk = addDesk();
    // The second controller is not edited. It is there to show that a change to one saves the
    // others too.
    addDesk ("Second");

    // A new channel count rebuilds the command table and saves every controller.
    struct Case { const char* row; int value; int kept; };
    // The value is what the row is given and kept is what must come back. Channels accept 0 and
    // are limited to 32, so 40 becomes 32, while 32 parameters pass unchanged.
    for (auto c : { Case { "Channels", 12, 12 }, Case { "Channels", 0, 0 }, Case { "Channels", 40, 32 },
                    Case { "Parameters", 4, 4 }, Case { "Parameters", 32, 32 } })
    {
        SCOPED_TRACE (juce::String (c.row) + " " + juce::String (c.value));
        set (desk, c.row, c.value);
        EXPECT_EQ ((int) get (desk, c.row), c.kept);

        auto stored = storedController ("Desk");
        ASSERT_NE (stored, nullptr);
        // The saved attribute is the row's name in lower case, for example "channels".
        EXPECT_EQ (stored->getIntAttribute (juce::String (c.row).toLowerCase()), c.kept);
        EXPECT_NE (storedController ("Second"), nullptr);
    }

    // The loop left 32 channels behind, so the count is brought back to 12 before the table is
    // examined.
    set (desk, "Channels", 12);
    // The volume commands have consecutive ids, one per channel counted from 0. With 12 channels
    // they run from +0 to +11, so channel index 11 is found and 12 is not.
    const auto hasVolumeFor = [&] (int channel)
    {
        for (auto* record : desk.actionFunctionList)
            if (record->id == Action::volTrackActionID + channel)
                return true;

        return false;
    };
    EXPECT_TRUE (hasVolumeFor (11));
    EXPECT_FALSE (hasVolumeFor (12));

    // Hiding the input makes the controller take its whole port: the input then reads as
    // switched off to the rest of the program. Kept in the saved controller.
    desk.owner->setMidiInputDevice ("Desk In");
    MidiInputDevice* input = nullptr;

    for (auto* d : devices->midiInputs)
        if (d->getName() == "Desk In")
            input = d;

    // The checks below read the device itself, so the test cannot go on without it.
    ASSERT_NE (input, nullptr);
    EXPECT_FALSE ((bool) get (desk, "Hide MIDI Input Device"));
    EXPECT_TRUE (input->isEnabled());

    set (desk, "Hide MIDI Input Device", true);
    EXPECT_TRUE ((bool) get (desk, "Hide MIDI Input Device"));
    EXPECT_FALSE (input->isEnabled());
    EXPECT_EQ (storedController ("Desk")->getIntAttribute ("eatsMidi"), 1);

    // Showing the input again gives the port back, and the device reads as enabled as it was
    // before.
    set (desk, "Hide MIDI Input Device", false);
    EXPECT_TRUE (input->isEnabled());

    // The Automap switches.
    auto& automap = *dynamic_cast<NovationAutomap*> (manager().addController (std::make_unique<NovationAutomap> (manager()))->surface.get());
    // The two switches are set to opposite values and then swapped. Each is thus seen both on and
    // off, whatever it started with, and a mix-up of the two would be noticed.
    set (automap, "Map native plugins", true);
    set (automap, "Map VST plugins", false);
    EXPECT_TRUE (automap.mapNativePlugins);
    EXPECT_FALSE (automap.mapVstPlugins);
    EXPECT_TRUE ((bool) get (automap, "Map native plugins"));
    set (automap, "Map native plugins", false);
    set (automap, "Map VST plugins", true);
    EXPECT_FALSE ((bool) get (automap, "Map native plugins"));
    EXPECT_TRUE ((bool) get (automap, "Map VST plugins"));

    // Hiding is not the Automap surface's to change.
    set (automap, "Hide MIDI Input Device", true);
    EXPECT_FALSE (automap.consumesAllMessages());
}

TEST_F (CustomControlSurfacePanelTest, ExportWritesTheControllerFileAndAsksBeforeReplacingOne)
{
    auto& desk = addDesk();
    // The mapping is for controller 7 on channel 1, with -1 for no note. It gives the exported
    // file a MAPPING element that can be looked for later.
    ScopedCustomControllers::map (desk, Action::playActionID, cc7, -1, 1);
    desk.mappingsChanged();
    const auto folder = temp.folder.getChildFile ("exports");
    ASSERT_TRUE (folder.createDirectory());

    // A name without the extension gets it, and nothing is asked.
    responder.fileAnswers.push_back ({ folder.getChildFile ("desk") });
    set (desk, "Export Settings...", {});
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Select a file to export");
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.qvlctrlr");
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::saveFile);
    const auto written = folder.getChildFile ("desk.qvlctrlr");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("desk").exists());
    EXPECT_TRUE (responder.boxes.empty());
    // The path is remembered as it was typed, without the added extension.
    EXPECT_EQ (getLastUsedPath ("importControllerFile"), folder.getChildFile ("desk"));

    // Writing over that file again asks; Cancel keeps it as it is, Overwrite replaces it.
    // The question is about the file that would be replaced, whichever name was typed.
    ASSERT_TRUE (written.replaceWithText ("kept"));

    // Both spellings end up at desk.qvlctrlr, so both have to lead to the question.
    for (auto* typed : { "desk", "desk.qvlctrlr" })
    {
        SCOPED_TRACE (typed);
        // Boxes pile up in the responder. Clearing them makes the count below belong to this pass
        // alone.
        responder.boxes.clear();
        responder.fileAnswers.push_back ({ folder.getChildFile (typed) });
        responder.okCancelAnswers.push_back (false);
        set (desk, "Export Settings...", {});
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Save the controller settings");
        EXPECT_EQ (responder.boxes[0].message, "A file already exists with this name. Do you want to overwrite it?");
        EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Overwrite", "Cancel" }));
        EXPECT_EQ (written.loadFileAsString(), "kept");
    }

    responder.fileAnswers.push_back ({ written });
    responder.okCancelAnswers.push_back (true);
    set (desk, "Export Settings...", {});
    // The file held "kept" until now, so the mapping text proves that it was replaced.
    EXPECT_TRUE (written.loadFileAsString().contains ("MAPPING"));

    // A file of the typed name that is not the one written is left alone, unasked.
    const auto notes = folder.getChildFile ("notes");
    // The typed file exists, but the export goes to notes.qvlctrlr, which does not, so there is
    // nothing to overwrite.
    ASSERT_TRUE (notes.replaceWithText ("my notes"));
    responder.boxes.clear();
    responder.fileAnswers.push_back ({ notes });
    set (desk, "Export Settings...", {});
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_EQ (notes.loadFileAsString(), "my notes");
    EXPECT_TRUE (folder.getChildFile ("notes.qvlctrlr").existsAsFile());

    // Cancelling the chooser writes nothing.
    const auto numFiles = folder.getNumberOfChildFiles (juce::File::findFiles);
    // No answer is queued this time, which the responder treats as a cancelled chooser.
    set (desk, "Export Settings...", {});
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), numFiles);
}

TEST_F (CustomControlSurfacePanelTest, ImportReadsTheChosenFileAndADamagedOneChangesNothing)
{
    auto& source = addDesk ("Source");
    // Four differs from the default of eight, so the imported count can be recognised.
    source.numChannels = 4;
    // One mapping is for a controller and the other for note 60, so both kinds of message go
    // through the file.
    ScopedCustomControllers::map (source, Action::stopActionID, cc7, -1, 2);
    ScopedCustomControllers::map (source, Action::playActionID, 0, 60, 1);
    const auto file = temp.folder.getChildFile ("shared.qvlctrlr");
    // The file is written by the surface directly, which leaves the responder's list of file
    // requests empty for the import.
    ASSERT_TRUE (source.exportSettings (file));

    auto& desk = addDesk();
    // This mapping must be gone after the import. Two mappings mean that the file's replaced it,
    // while three would mean they were added to it.
    ScopedCustomControllers::map (desk, Action::recordActionID, cc7, -1, 1);

    responder.fileAnswers.push_back ({ file });
    set (desk, "Import Settings...", {});
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Select a file to import");
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::openFile);
    ASSERT_EQ (desk.mappings.size(), 2);
    EXPECT_EQ (desk.mappings[0]->function, (int) Action::stopActionID);
    EXPECT_EQ (desk.mappings[1]->note, 60);
    EXPECT_EQ ((int) get (desk, "Channels"), 4);
    EXPECT_EQ (getLastUsedPath ("importControllerFile"), file);

    // The next chooser starts where the last file was.
    const auto damaged = temp.folder.getChildFile ("damaged.qvlctrlr");
    // The text breaks off inside a tag. Its channel count of 3 differs from the current 4, so even
    // a partly applied file would be noticed.
    ASSERT_TRUE (damaged.replaceWithText ("<MIDICUSTOMCONTROLSURFACE channels=\"3\"><MAPP"));
    responder.fileAnswers.push_back ({ damaged });
    set (desk, "Import Settings...", {});
    ASSERT_EQ (responder.fileRequests.size(), 2u);
    // The chooser opens at the file imported before, which was remembered as the last used path.
    EXPECT_EQ (responder.fileRequests[1].initialLocation, file);
    EXPECT_EQ (desk.mappings.size(), 2);
    EXPECT_EQ ((int) get (desk, "Channels"), 4);
}

TEST_F (CustomControlSurfacePanelTest, DeleteAsksAndOnlyEverDeletesAUserMappedController)
{
    auto& desk = addDesk();
    // The Automap surface stays in the list throughout, so the counts below show which of the two
    // was removed.
    auto* automapController = manager().addController (std::make_unique<NovationAutomap> (manager()));
    const int before = manager().getNumControllers();

    // The first answer is Cancel, so the question appears and the controller count stays as it
    // was.
    responder.okCancelAnswers.push_back (false);
    set (desk, "Delete", "Delete");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Delete Controller");
    EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Delete", "Cancel" }));
    EXPECT_EQ (manager().getNumControllers(), before);

    // Another surface is never deleted, and nothing is asked.
    responder.okCancelAnswers.push_back (true);
    // The Automap panel has no Delete row, so the deletion is requested from the panel class
    // directly. The box count is still the one from the cancelled attempt.
    panelFor (*automapController->surface).deleteSelected (listOf (*automapController->surface), false);
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (manager().getNumControllers(), before);
    // The answer queued for the Automap attempt was not used. It is cleared so that the real
    // deletion below starts with just its own.
    responder.okCancelAnswers.clear();

    responder.okCancelAnswers.push_back (true);
    set (desk, "Delete", "Delete");
    // The desk reference is dangling from here on, because the manager has deleted its surface.
    EXPECT_EQ (manager().getNumControllers(), before - 1);
    EXPECT_TRUE (CustomControlSurface::getAllCustomControlSurfaces().isEmpty());
}

TEST_F (CustomControlSurfacePanelTest, TheMappingsEditorLearnsAMessageChoosesAnActionAndDeletesRows)
{
    auto& desk = addDesk();

    // Without a MIDI input the row only warns.
    set (desk, "Edit Control Mappings...", {});
    // The warning takes the place of the dialog, so the responder has a box and no dialog run.
    EXPECT_TRUE (responder.dialogsRun.empty());
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "You must set a MIDI input device!");

    // The name must be that of a present port, because getMidiInputDevice() is expected to give it
    // back.
    desk.owner->setMidiInputDevice ("Desk In");
    ASSERT_EQ (desk.owner->getMidiInputDevice(), "Desk In");
    // Row 0 is a mapping for note 60 on channel 1, which leaves row 1 as the empty row.
    ScopedCustomControllers::map (desk, Action::playActionID, 0, 60, 1);
    desk.mappingsChanged();

    // This shows afterwards that the callback really ran. Without it the checks inside could be
    // skipped unnoticed.
    bool answered = false;
    // The callback runs while the dialog is open and works on the editor in place of the user: it
    // learns a message in row 1, chooses its action, then deletes row 0. These steps build on one
    // another, so their order has to be kept.
    responder.dialogAnswers.push_back ([&] (juce::Component& dialog)
    {
        answered = true;
        EXPECT_EQ (dialog.getName(), "Custom control surface mappings");
        CustomControlSurfaceMappingsEditor* editor = nullptr;

        // The editor is the content of a dialog window, so it is taken out of there before its
        // type is tested.
        if (auto* window = dynamic_cast<juce::DialogWindow*> (&dialog))
            editor = dynamic_cast<CustomControlSurfaceMappingsEditor*> (window->getContentComponent());

        EXPECT_NE (editor, nullptr);

        // The callback returns an int, so an ASSERT cannot end it and the null case is left by
        // hand.
        if (editor == nullptr)
            return 0;

        auto& list = editor->list;
        EXPECT_EQ (list.getName(), "Mappings");
        EXPECT_EQ (editor->getWidth(), 700);
        EXPECT_EQ (editor->getHeight(), 600);
        EXPECT_EQ (editor->getNumRows(), 2);     // the mapping and the empty row

        // A click on the left of the empty row learns: the first controller moved
        // becomes a new mapping, and a row more appears.
        editor->listBoxItemClicked (1, clickAt (list, 20));
        EXPECT_EQ (desk.listeningOnRow.load(), 1);
        // This is controller 7 on channel 3 with the value 64. The mapping takes its id and
        // channel from the message, and it appears once the message loop has run, hence the wait.
        desk.owner->offerMidiMessage (juce::MidiMessage::controllerEvent (3, 7, 64));
        EXPECT_TRUE (dispatchUntil ([&] { return desk.mappings.size() == 2; }, 3000));
        EXPECT_EQ (desk.mappings[1]->id, cc7);
        EXPECT_EQ (desk.mappings[1]->channel, 3);
        EXPECT_EQ (editor->getNumRows(), 3);

        // A click on the right chooses the action from the controller's menu.
        responder.menuTextAnswers.push_back ("Stop");
        editor->listBoxItemClicked (1, clickAt (list, 600));
        // Choosing an action also ends the learning that the click on the left began, and -1 means
        // that no row is listening.
        EXPECT_EQ (desk.listeningOnRow.load(), -1);
        EXPECT_EQ (desk.mappings[1]->function, (int) Action::stopActionID);
        EXPECT_EQ (desk.getTextForRow (1).second, "Stop");

        // Delete on the empty row removes nothing; on a mapping it removes that one.
        list.selectRow (2);
        // There are two mappings at rows 0 and 1, so row 2 is the empty one.
        editor->deleteKeyPressed (2);
        EXPECT_EQ (desk.mappings.size(), 2);
        list.selectRow (0);
        // Removing the first mapping moves the learnt one up to index 0, and the rows drop from
        // three to two.
        editor->deleteKeyPressed (0);
        EXPECT_EQ (desk.mappings.size(), 1);
        EXPECT_EQ (desk.mappings[0]->function, (int) Action::stopActionID);
        EXPECT_EQ (editor->getNumRows(), 2);
        return 0;
    });

    // The call returns once the queued callback has finished, so its results can be checked right
    // after.
    set (desk, "Edit Control Mappings...", {});
    EXPECT_TRUE (answered);
    EXPECT_EQ (responder.dialogsRun.size(), 1u);

    // Closing the dialog saved the controller with its new mapping.
    auto stored = storedController ("Desk");
    ASSERT_NE (stored, nullptr);
    // The controller began with one mapping, gained one and lost the first, so a single element is
    // left, and it is the learnt one.
    EXPECT_EQ (stored->getNumChildElements(), 1);
    EXPECT_EQ (stored->getChildElement (0)->getIntAttribute ("function"), (int) Action::stopActionID);
}

// The rows are painted into an image one by one and judged by contrast, so the same limits serve
// the dark and the light scheme.
TEST_F (CustomControlSurfacePanelTest, MappingRowsDrawUnsetMessagesFaintAndTheLearntRowFull)
{
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        instances().setLightColourScheme (juce::String (scheme) != "Default");

        // The scheme's name serves as the controller's name, so the two passes have separate
        // controllers in the manager.
        auto& desk = addDesk (scheme);
        // Row 0 now has a message and an action, row 1 an action without a message, and row 2 is
        // the empty row after them.
        ScopedCustomControllers::map (desk, Action::playActionID, cc7, -1, 1);
        ScopedCustomControllers::map (desk, Action::stopActionID, 0, -1, 0);    // no message yet
        desk.mappingsChanged();
        CustomControlSurfaceMappingsEditor editor (desk);
        editor.setSize (700, 600);

        // The list counts its rows from the start: one more than the mappings.
        editor.list.selectRow (2);
        EXPECT_EQ (editor.list.getSelectedRow(), 2);
        editor.list.deselectAllRows();

        const int w = 700, h = 24;
        const auto text = schemeColours.schemeTextColour;

        /** How much of the row's message half is drawn in the text colour, at its strongest. */
        const auto strongestMessageInk = [&] (int row)
        {
            juce::Image image (juce::Image::ARGB, w, h, true);
            {
                // The inner block ends the Graphics before the pixels are read, so that the
                // drawing is complete in the image.
                juce::Graphics g (image);
                g.fillAll (schemeColours.containerBackground);
                editor.paintListBoxItem (row, g, w, h, false);
            }

            float best = 0.0f;
            const auto background = schemeColours.containerBackground;

            // The search covers the left half less four pixels at either side, x from 4 to 345,
            // and leaves out the row's bottom line.
            for (int y = 0; y < h - 1; ++y)
                for (int x = 4; x < w / 2 - 4; ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // The absolute difference works for light text on dark as well as for dark
                    // text on light.
                    const float distance = std::abs (c.getBrightness() - background.getBrightness());
                    best = std::max (best, distance);
                }

            // The lower limit of 0.01 keeps the division sound if text and background were equally
            // bright.
            return best / std::max (0.01f, std::abs (text.getBrightness() - schemeColours.containerBackground.getBrightness()));
        };

        // All three are measured before any row is learning, because learning changes how a row is
        // drawn.
        const float mapped = strongestMessageInk (0), unset = strongestMessageInk (1), empty = strongestMessageInk (2);
        // If the mapped row measures 1.0, the unset one must stay below 0.6 yet above 0.1, so it
        // is faint but still visible. The empty row has no lower limit.
        EXPECT_GT (mapped, 0.7f);
        EXPECT_LT (unset, mapped * 0.6f);
        EXPECT_GT (unset, 0.1f);
        EXPECT_LT (empty, mapped * 0.6f);

        // The row being learnt is drawn in full, whatever it holds.
        desk.listenOnRow (1);
        // Row 1 still has no message. It was faint a moment ago and is now measured against the
        // same limit as a mapped row.
        EXPECT_GT (strongestMessageInk (1), 0.7f);

        // The editor as drawn, for a look when QV_SHOT_DIR names a folder.
        if (auto folder = juce::SystemStats::getEnvironmentVariable ("QV_SHOT_DIR", {}); folder.isNotEmpty())
        {
            editor.list.selectRow (0);
            // The condition is never true, so this simply runs the message loop for 50
            // milliseconds before the picture is taken.
            dispatchUntil ([] { return false; }, 50);
            const auto shot = paintComponent (editor, schemeColours.containerBackground);
            juce::File file (juce::File (folder).getChildFile (juce::String ("surface-mappings ") + scheme + ".png"));
            // The stream would append to a picture from an earlier run, so that one is deleted
            // first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        desk.setLearntMapping (false);
    }
}

TEST_F (CustomControlSurfacePanelTest, OnThePageEveryRowOfTheUserMappedPanelTakesItsOwnClicks)
{
    // The controller must be there before the page is built. The fixture does not initialise the
    // manager with its built-in surfaces, so this is the whole list and row 0 is the desk.
    addDesk();
    ExternalControllerSettingsPanel page;
    page.setSize (900, 600);
    ASSERT_EQ (page.getControllerNames(), juce::StringArray ("Desk"));
    page.getDeviceList().selectRow (0);

    UIPropertyPanel* panel = nullptr;
    // The panel follows the selection with a delay. It counts as ready once it holds the
    // "Channels" row, not merely when it exists.
    ASSERT_TRUE (dispatchUntil ([&]
    {
        panel = page.getDetailComponentHolder()->getPanel();
        return panel != nullptr && panel->getPropertySet().findProperty ("Channels") != nullptr;
    }, 5000));

    // The rows of the two columns lie side by side without covering each other.
    int numShown = 0;

    for (auto* row : panel->getPropertySet().rows)
    {
        // Hidden rows take no clicks, and they are left out of the count as well.
        if (! row->isVisible())
            continue;

        ++numShown;
        const auto centre = row->getBounds().getCentre();
        // getComponentAt() gives the deepest component at that point, so a control inside the row
        // is as good a hit as the row itself.
        auto* hit = panel->getComponentAt (centre);
        EXPECT_TRUE (hit == row || row->isParentOf (hit)) << row->propertyID.text << " is covered by "
                                                          << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }

    // Ten is the number of rows in the user-mapped panel's property set, so none is hidden or lost
    // on the page.
    EXPECT_EQ (numShown, 10);

    if (auto folder = juce::SystemStats::getEnvironmentVariable ("QV_SHOT_DIR", {}); folder.isNotEmpty())
    {
        for (bool light : { false, true })
        {
            instances().setLightColourScheme (light);
            // The page already exists, so it has to be told of the new scheme before its picture
            // is taken.
            page.sendLookAndFeelChange();
            dispatchUntil ([] { return false; }, 100);
            const auto shot = page.createComponentSnapshot (page.getLocalBounds());
            juce::File file (juce::File (folder).getChildFile (light ? "custom-surface-panel-light.png" : "custom-surface-panel.png"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
    }

    // Deleting it from its panel takes it off the page's list and the panel away.
    panel = page.getDetailComponentHolder()->getPanel();
    // The panel was fetched again because the message loop may have run since the first time,
    // which can change what the holder shows.
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getPropertySet().findProperty ("Delete"), nullptr);
    // This is a copy, because the panel and its property set may go away while the deletion is
    // running.
    const auto shownSelection = panel->getPropertySet().selection;
    responder.okCancelAnswers.push_back (true);
    // The desk is the manager's controller 0. The answer queued above confirms the question that
    // the deletion asks.
    panelFor (*manager().getController (0)->surface)
        .setProperty (SelectableClassWithPropertyPanel::makeParams (shownSelection, PropertyID ("Delete"), nullptr, "Delete"));
    // The page catches up through the message loop. Either no panel at all or one without rows
    // counts as cleared.
    EXPECT_TRUE (dispatchUntil ([&]
    {
        auto* shown = page.getDetailComponentHolder()->getPanel();
        return page.getControllerNames().isEmpty() && (shown == nullptr || shown->getPropertySet().rows.isEmpty());
    }, 5000));
}
