// The hardware surfaces in a real main window on an X display of the test's own: the keys
// that the Mackie Control Universal's user switches and the AlphaTrack's footswitch hand
// to the focused component reach the command the user mapped to them, and the Mackie C4's
// "Fit/Tracks" and "Big/Meters" functions act on the current edit's window.

#include "../quorvelle_InProcessDisplay.h"
#include "../commands/quorvelle_ScriptTestSupport.h"
#include "../ui/quorvelle_MidiLearnTestSupport.h"
#include "../ui/settings/quorvelle_SettingsTestSupport.h"
#include "../ui/edit/quorvelle_BigMeterLanes.h"
#include <quorvelle_FakeAudioDevice.h>

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <ui/widgets/PopupHelp.h>

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieMCU.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A note-on press and its release, as the surfaces send their buttons. */
    void pressButton (ExternalController& controller, int note)
    {
        controller.offerMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 0x7f));
        controller.offerMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 0));
    }

    class SurfaceCalloutsScreenTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            projects.setUp (temp.folder);

            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            fake->runCallbacks = false;
            devices->initialise();
            devices->deviceManager.removeAudioCallback (devices.get());

            app = std::make_unique<ScopedTestApp>();
            auto item = createEditItem (*projects.project, "surfaces");
            ASSERT_NE (item, nullptr);

            window = (*app)->getWindowManager().createNewWindow();
            ASSERT_NE (window, nullptr);
            window->setSize (1200, 950);
            tab = window->getContent().showEdit (item);
            ASSERT_TRUE (waitUntilLoaded (tab));
            ASSERT_NE (tab->getEdit(), nullptr);
            quorvelle_test::pumpMessageLoop (100);
            ASSERT_EQ ((*app)->currentEdit, tab->getEdit());

            while (edit().getTracksOfType<AudioTrack>().size() < 3)
                edit().insertNewAudioTrack ({}, nullptr);

            edit().getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            TrackItemHolder::setBigInputMeterShown (false);
            surfaces.reset();

            if (app != nullptr)
                (*app)->getWindowManager().closeAllWindows (false);

            quorvelle_test::pumpMessageLoop (50);
            app.reset();
            devices.reset();
            projects.tearDown();
            delete PopupHelp::getInstanceWithoutCreating();

            if (LookAndFeelInstances::getInstanceWithoutCreating() != nullptr)
                LookAndFeelInstances::getInstance()->setLightColourScheme (false);

            AppTest::TearDown();
        }

        /** Adds a surface to the manager and lets every surface follow the current edit's tab. */
        template <typename SurfaceType>
        ExternalController& addSurface()
        {
            auto& manager = ScopedCustomControllers::manager();
            auto* controller = manager.addController (std::make_unique<SurfaceType> (manager));
            manager.setCurrentEdit (nullptr, nullptr);
            (*app)->getWindowManager().updateExternalControllers();
            return *controller;
        }

        /** Gives the edit tab the keyboard focus; false when the display would not give it. */
        bool focusTheEditTab()
        {
            window->toFront (true);
            tab->grabKeyboardFocus();
            return dispatchUntil ([this] { return juce::Component::getCurrentlyFocusedComponent() == tab.getComponent(); }, 3000);
        }

        /** A macro that inserts an audio track, with the key mapped to it alone. */
        void mapKeyToInsertingATrack (int keyCode)
        {
            auto& commands = (*app)->getCommandManager();

            if (insertMacro == 0)
            {
                ASSERT_TRUE (commands.getMacrosManager().addMacroFromFile (juce::ValueTree::fromXml (
                    "<MACRO name=\"Insert a track\" script=\"Quorvelle.insertTrack (&quot;audio&quot;);\"/>")).wasOk());
                insertMacro = commands.getMacrosManager().getAllCommands (false).getLast();
            }

            auto& mappings = *commands.getKeyMappings();
            mappings.clearAllKeyPresses (insertMacro);
            mappings.addKeyPress (insertMacro, juce::KeyPress (keyCode));
            ASSERT_EQ (mappings.findCommandForKeyPress (juce::KeyPress (keyCode)), insertMacro);
        }

        Edit& edit() const          { return *tab->getEdit(); }
        int numAudioTracks() const  { return edit().getTracksOfType<AudioTrack>().size(); }

        EditTabProjects projects;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<ScopedTestApp> app;
        std::unique_ptr<ScopedCustomControllers> surfaces = std::make_unique<ScopedCustomControllers>();
        MainWindow* window = nullptr;
        juce::Component::SafePointer<EditTab> tab;
        juce::CommandID insertMacro = 0;
    };
}

TEST_F (SurfaceCalloutsScreenTest, TheSurfaceKeysReachTheCommandMappedToThemFromTheFocusedComponent)
{
    auto& mcu = addSurface<MackieMCU>();
    auto& alphaTrack = addSurface<AlphaTrackControlSurface>();
    ASSERT_TRUE (focusTheEditTab()) << "the edit tab did not get the keyboard focus";

    struct Button { ExternalController* controller; int note; int keyCode; const char* name; };
    const Button buttons[] = { { &mcu, 0x66, 0x123001, "MCU user switch A" },
                               { &mcu, 0x67, 0x123002, "MCU user switch B" },
                               { &alphaTrack, 0x67, 0x123011, "AlphaTrack footswitch" } };

    // With one key mapped at a time, only its own button inserts a track.
    for (auto& mapped : buttons)
    {
        mapKeyToInsertingATrack (mapped.keyCode);

        for (auto& pressed : buttons)
        {
            SCOPED_TRACE (juce::String (mapped.name) + " mapped, " + pressed.name + " pressed");
            const int before = numAudioTracks();
            pressButton (*pressed.controller, pressed.note);

            if (&pressed == &mapped)
            {
                EXPECT_TRUE (dispatchUntil ([&] { return numAudioTracks() == before + 1; }, 3000));
            }
            else
            {
                quorvelle_test::pumpMessageLoop (200);
                EXPECT_EQ (numAudioTracks(), before);
            }
        }
    }

    // The inserted tracks are ordinary edits: undo takes the last one away.
    const int withInserted = numAudioTracks();
    edit().getUndoManager().beginNewTransaction();
    edit().undoOrRedo (true);
    EXPECT_EQ (numAudioTracks(), withInserted - 1);

}

TEST_F (SurfaceCalloutsScreenTest, TheC4FitsTheTracksToTheCurrentEditsWindowAndSwitchesTheBigMeters)
{
    auto& c4 = addSurface<MackieC4>();

    // The C4 answers the identity request; then its function page.
    const juce::uint8 identityReply[] = { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x12, 0x34, 0x17, 0x00, 1, 2, 3, 4, 0xf7 };
    c4.offerMidiMessage (juce::MidiMessage (identityReply, (int) sizeof (identityReply)));
    pressButton (c4, 0x08);
    ASSERT_TRUE (dispatchUntil ([&] { return dynamic_cast<MackieC4&> (*c4.surface).mode == MackieC4::Mode::functions; }, 3000));

    auto* strip = tab->getStripWindow();
    ASSERT_NE (strip, nullptr);
    auto& view = *tab->getViewState();
    const int area = strip->getTrackAreaBounds().getHeight();
    ASSERT_GT (area, 200);

    const auto fittedHeight = [&]
    {
        double total = view.getFixedHeight();

        for (auto* t : edit().getAllTracks (true))
            if (! t->isFixed())
                total += t->height.get();

        return total;
    };

    // Another window in front, showing the projects: Fit/Tracks still fits the current
    // edit to its own window's track area.
    auto* other = (*app)->getWindowManager().createNewWindow();
    ASSERT_NE (other, nullptr);
    other->setSize (600, 400);
    (*app)->getWindowManager().setFrontWindow (other);
    ASSERT_EQ ((*app)->currentEdit, &edit());

    for (auto* t : edit().getAllTracks (true))
        if (! t->isFixed())
            t->height = t->minimumHeight;

    ASSERT_LT (fittedHeight(), area - 50);
    pressButton (c4, 0x20 + 3);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (fittedHeight() - area) < 2.0; }, 3000))
        << "the tracks take " << fittedHeight() << " of a " << area << " pixel area";

    // Big/Meters covers every lane of the edit window with the input meter, and takes
    // the cover away again.
    juce::Array<TrackItemHolder*> lanes;
    collectTrackItemHolders (*window, lanes);
    ASSERT_FALSE (lanes.isEmpty());
    const int coveredBefore = countLanesCoveredByBigMeters (*window);
    EXPECT_EQ (coveredBefore, 0);

    pressButton (c4, 0x20 + 5);
    EXPECT_TRUE (dispatchUntil ([&] { return countLanesCoveredByBigMeters (*window) == coveredBefore + lanes.size(); }, 3000));
    EXPECT_TRUE (TrackItemHolder::isBigInputMeterShown());

    pressButton (c4, 0x20 + 5);
    EXPECT_TRUE (dispatchUntil ([&] { return countLanesCoveredByBigMeters (*window) == coveredBefore; }, 3000));
    EXPECT_FALSE (TrackItemHolder::isBigInputMeterShown());
}
