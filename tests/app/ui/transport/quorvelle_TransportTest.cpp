// Tests of the transport: the time display's texts and typing, the transport buttons
// against a real transport through the application's commands, the mode buttons, the
// tempo readout, the master volume and master plug-in row, and the two layouts.

#include "../../commands/quorvelle_ScriptTestSupport.h"
#include "../widgets/quorvelle_PopupHelpKeyChecks.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"
#include "../../quorvelle_JackTestSupport.h"
#include <quorvelle_TestEdits.h>

#include <ui/transport/TransportComponent.h>
#include <ui/transport/ModeButtons.h>
#include <ui/PredefinedGraphics.h>
#include <ui/plugins/PluginWindowBase.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/transport/PopupMainMenu.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
    /** A component that offers a selection manager to the transport inside it. */
    struct SelectionHost  : public juce::Component,
                            public SelectionManager::ComponentWithSelectionManager
    {
        // Gives out the same manager that makePanel and makeBar pass to the constructors, so a
        // test can read a selection made inside the transport from host.manager. It is never null.
        SelectionManager* getSelectionManager() override    { return &manager; }
        SelectionManager manager;
    };

    /** What the main window does with the application's commands: it runs them through
        the macros manager.
    */
    struct MacroTarget  : public juce::ApplicationCommandTarget
    {
        // Keeps a reference, so the command manager has to outlive this target.
        explicit MacroTarget (QuorvelleCommandManager& m) : manager (m) {}

        // Null ends the chain: a command is not handed on from here to another target.
        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override      { c.addArray (manager.getMacrosManager().getAllCommands (true)); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            manager.getMacrosManager().getCommandInfo (manager, id, info);
        }
        // The result tells the command manager whether the macros manager handled the command.
        bool perform (const InvocationInfo& i) override                     { return manager.getMacrosManager().perform (i); }

        QuorvelleCommandManager& manager;
    };

    // The fixture for the transport's parts on an open edit. A test builds the panel or the bar it
    // needs with makePanel or makeBar, acts on it through click, moveTo or direct calls to its
    // handlers, and reads the result from the edit, the controls or host.manager. Changes that
    // travel over the message thread are awaited with pumpUntil, or the timer or change callback
    // is called by hand.
    class TransportTest  : public ScriptAppTest
    {
    protected:
        // The base class comes first, because the application and the edit used here exist only
        // after it. With the target registered, a command invoked by a button or a test reaches
        // the macros manager.
        void SetUp() override
        {
            ScriptAppTest::SetUp();
            edit = openEdit();
            // Gives the time display four fields: hours, minutes, seconds and milliseconds. The
            // tests that type into or drag a field rely on this, since they pick fields by index.
            edit->state.setProperty ("timecodeFormat", "millisecs", nullptr);
            target = std::make_unique<MacroTarget> ((*app)->getCommandManager());
            (*app)->getCommandManager().setFirstCommandTarget (target.get());
            host.setSize (800, 300);
        }

        // The order matters. The transport stops while its displays still exist, the bar and panel
        // go before the base class takes down the edit they refer to, and the command manager lets
        // go of the target before the target is deleted. It uses the edit without checking it, so
        // it must not run when SetUp did not open one.
        void TearDown() override
        {
            edit->getTransportControl().stop (false, true, true, false);
            bar.reset();
            panel.reset();
            (*app)->getCommandManager().setFirstCommandTarget (nullptr);
            target.reset();
            ScriptAppTest::TearDown();
        }

        /** Moves the transport and waits until the cursor's notice reached the displays. */
        void moveTo (double t)
        {
            // Without a panel the wait below ends at once. With one it lasts at most a second and
            // reports nothing on a timeout, so a test that depends on the position checks it
            // afterwards.
            edit->getTransportControl().setCurrentPosition (t, false, false);
            pumpUntil ([&] { return panel == nullptr || std::abs (panel->timeDisplay->getTime() - t) < 1.0e-6; }, 1000);
        }

        std::unique_ptr<MacroTarget> target;

        // The reference holds until the next makePanel or TearDown. At 400 x 250, with the 6-pixel
        // margins, the grid inside is 388 x 238.
        TransportComponent& makePanel()
        {
            panel = std::make_unique<TransportComponent> (edit->getViewState(), edit->getTransportControl(), host.manager, true);
            host.addAndMakeVisible (*panel);
            panel->setBounds (0, 0, 400, 250);
            return *panel;
        }

        // The width is the caller's because the bar's layout depends on it: at 1140 it shows the
        // compact master block, at 1141 the full row.
        TransportBar& makeBar (int width)
        {
            bar = std::make_unique<TransportBar> (edit->getViewState(), edit->getTransportControl(), host.manager);
            host.addAndMakeVisible (*bar);
            bar->setBounds (0, 0, width, 52);
            return *bar;
        }

        // The cast is needed because juce::Button makes its mouse handlers protected, while they
        // are public in Component. Press and release are both at the centre, so the release counts
        // as being over the button.
        static void click (juce::Button& b)
        {
            // Through the component's handlers, as the peer delivers a press and release.
            auto& c = static_cast<juce::Component&> (b);
            const auto centre = b.getLocalBounds().getCentre().toFloat();
            c.mouseDown (makeMouseEvent (b, centre, juce::ModifierKeys::leftButtonModifier));
            c.mouseUp (makeMouseEvent (b, centre));
        }

        // Tests the condition before it pumps, so one that already holds costs no time. It then
        // runs the message loop in slices of 5 ms until the condition holds or the time is up. It
        // does not say which of the two happened: callers check the condition again.
        static void pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (! done() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // Not owned. In the playback tests it is replaced by the project's edit, and it stays null
        // when SetUp skips, which their TearDown relies on.
        Edit* edit = nullptr;
        // Declared before the panel and the bar, so that it is destroyed after the components that
        // refer to its manager.
        SelectionHost host;
        std::unique_ptr<TransportComponent> panel;
        std::unique_ptr<TransportBar> bar;
    };

    /** The transport tests that play: the engine's audio device is the JACK device of a
        private server, so the transport runs at a real block rate.
    */
    class TransportPlaybackTest  : public TransportTest
    {
    protected:
        // The skip comes before TransportTest::SetUp, so a skipped test has no edit, and TearDown
        // recognises it by that. The assertions leave this function early as well, and TearDown
        // still runs then, with a null devices pointer if the server did not start.
        void SetUp() override
        {
            if (! quorvelle_test::JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
                GTEST_SKIP() << "jackd or its tools are not installed";

            TransportTest::SetUp();
            ASSERT_TRUE (quorvelle_engine::JackLibrary::get().isLoaded());
            // The server runs before the device manager is opened, as the JACK device has to find
            // it.
            ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

            UserSettings::getInstance().setValue ("countInMode", 0);
            devices = &openJackDeviceManager (ownDevices);
            ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);

            // The edit the tests play belongs to a project, which gives recordings their
            // folder, and is made once the devices exist, as the program does.
            auto* manager = ProjectManager::getInstance();
            // The list is loaded before the project is added to it.
            manager->loadList();
            project = createListedProject (*manager, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
            // Takes the place of the edit that TransportTest::SetUp opened. The edits list keeps
            // it alive, while the edit member and the application's currentEdit just point at it.
            edits.push_back (Edit::createNewEdit (project->createNewEdit()->getID()));
            edit = edits.back().get();
            (*app)->currentEdit = edit;
            // Set again because the property belongs to the edit, and this is a new one.
            edit->state.setProperty ("timecodeFormat", "millisecs", nullptr);
        }

        // Takes things down from the user to the used: the transport stops and gives up its
        // playback context, the displays go, the audio device closes, and then the device manager
        // is destroyed. Each step checks what it needs, since SetUp may have ended at any of its
        // assertions.
        void TearDown() override
        {
            if (edit != nullptr)
            {
                edit->getTransportControl().stop (false, true, true, false);
                edit->getTransportControl().releasePlaybackContext();
            }

            panel.reset();
            bar.reset();

            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            devices = nullptr;

            // TransportTest::TearDown uses the edit unchecked, so it is left out after a skipped
            // SetUp. Otherwise it stops the transport a second time, and finds the bar and panel
            // already gone.
            if (edit != nullptr)
                TransportTest::TearDown();

            project = nullptr;

            ProjectManager::getInstance()->loadList();
        }

        quorvelle_engine::Project::Ptr project;
        // Declared before ownDevices, so that even without TearDown the device manager would be
        // destroyed before the server it is connected to.
        quorvelle_test::JackServer server;
        // The manager in use, as openJackDeviceManager returned it. It is null until the server
        // has started, and it is not what owns the manager.
        DeviceManager* devices = nullptr;
        std::unique_ptr<DeviceManager> ownDevices;
    };

    //==============================================================================
    /** The field texts, most significant first, expected at a time, computed by hand
        from the time (120 bpm, 4/4 for bars and beats).
    */
    struct DisplayCase { int format; double time; const char* fields; };

    // Builds a display for each case and joins its fields with spaces, so that the number of
    // fields, their order and their leading zeros are all compared. 3725.25 s is 1 × 3600 + 2 × 60
    // + 5 + 0.25, hence 01 02 05 and a last field that depends on the format.
    TEST_F (TransportTest, TimeDisplayShowsEveryFormatAtKnownTimes)
    {
        // In format 1 bars and beats count from one and the last field from zero, so time 0 reads
        // 1 1 000. Half a beat reads 480, which makes 960 to the beat.
        const DisplayCase cases[] =
        {
            { 0, 0.0,       "00 00 00 000" },
            { 0, 3725.25,   "01 02 05 250" },
            { 0, 59.999,    "00 00 59 999" },
            { 2, 3725.25,   "01 02 05 06" },      // 0.25 s × 24 = frame 6
            { 3, 3725.25,   "01 02 05 06" },      // 0.25 s × 25 = 6.25
            { 4, 3725.25,   "01 02 05 07" },      // 0.25 s × 30 = 7.5
            { 4, 1.0 / 30,  "00 00 00 01" },      // an exact frame boundary does not fall short
            { 1, 0.0,       "1 1 000" },
            { 1, 2.25,      "2 1 480" },          // 4.5 beats: bar 2, beat 1, half a beat
            { 1, 3725.25,   "1863 3 480" },       // 7450.5 beats = 1862 bars + 2.5 beats
        };

        for (auto& c : cases)
        {
            TimeCodeComponent display ("t", *edit, false, false, false, c.format);
            display.setTime (c.time, false);
            // The fields are read below without the display having been painted, so they are built
            // here.
            display.buildPartsIfNeeded();

            juce::StringArray shown;

            // getPart goes from the left, most significant field first, unlike getPartWithIndex,
            // which the typing tests use.
            for (int i = 0; i < display.getNumParts(); ++i)
                shown.add (display.getPart (i)->text);

            EXPECT_EQ (shown.joinIntoString (" "), juce::String (c.fields)) << "format " << c.format << " at " << c.time;
        }
    }

    TEST_F (TransportTest, TimeDisplaySeparatorsAndPartsFollowTheFormat)
    {
        // Starts in format 0 with its four fields and changes to format 1 with three, to see that
        // the old fields do not stay behind.
        TimeCodeComponent display ("t", *edit, false, false, true, 0);
        display.setBounds (0, 0, 200, 30);
        EXPECT_EQ (display.getNumParts(), 4);

        display.setFormatType (1);
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        // The new fields are counted and measured after a painting, by which time they have to be
        // in place. An image does for this, so no window is needed.
        display.paintEntireComponent (g, false);
        EXPECT_EQ (display.getNumParts(), 3);

        // Right-aligned fields in order, none overlapping.
        for (int i = 1; i < display.getNumParts(); ++i)
            EXPECT_LE (display.getPart (i - 1)->getRight(), display.getPart (i)->getX());
    }

    // Calls the fields' key and focus handlers directly, as there is no window to deliver real
    // keys. Typed digits collect in typedText, Return applies them to the transport and Escape
    // drops them.
    TEST_F (TransportTest, TypedTimesAreClampedAndOtherKeysChangeNothing)
    {
        auto& p = makePanel();
        auto& display = *p.timeDisplay;
        moveTo (65.0);   // 00:01:05.000
        ASSERT_NEAR (display.getTime(), 65.0, 1.0e-9);

        // getPartWithIndex counts from the least significant field: 0 is milliseconds, 1 seconds,
        // 2 minutes.
        auto* minutes = display.getPartWithIndex (2);
        ASSERT_NE (minutes, nullptr);
        minutes->focusGained (juce::Component::focusChangedDirectly);

        // Not digits: letters, the sign and a colon are refused and nothing is typed.
        for (auto c : { 'a', 'b', 'c', ':', '-' })
            minutes->keyPressed (juce::KeyPress (c, {}, c));

        // Checked apart from the position: a refused key must not even open the field for typing.
        EXPECT_FALSE (minutes->typing);
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 65.0, 1.0e-9) << "a key that is not a digit moved the position";

        // "99" into minutes: the largest minute, 59, is applied.
        minutes->keyPressed (juce::KeyPress ('9', {}, '9'));
        minutes->keyPressed (juce::KeyPress ('9', {}, '9'));
        minutes->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The minutes change from 1 to 59 and the 5 seconds stay: 59 × 60 + 5 = 3545 s.
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 59 * 60.0 + 5.0, 1.0e-6);

        // A very long number keeps only the field's two digits: 1, 2, 3 leaves 23.
        auto* seconds = display.getPartWithIndex (1);
        seconds->focusGained (juce::Component::focusChangedDirectly);

        for (auto c : { '1', '2', '3' })
            seconds->keyPressed (juce::KeyPress (c, {}, c));

        // Each digit goes in at the right and pushes the oldest out once two are held: 1, then 12,
        // then 23. Nothing has been applied yet, so Backspace below works on the typed text, not
        // on the time.
        EXPECT_EQ (seconds->typedText, "23");
        seconds->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
        EXPECT_EQ (seconds->typedText, "2");
        seconds->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (seconds->typing);
        // Still the 3545 s applied with the minutes: the 2 that was left in the seconds field has
        // gone with Escape.
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 59 * 60.0 + 5.0, 1.0e-6) << "escape applied the typed digits";

        // A time below zero is clamped before the transport moves.
        display.setTime (-5.0, true);
        // The display itself has to hold the clamped value, not just the transport.
        EXPECT_EQ (display.getTime(), 0.0);
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 0.0, 1.0e-9);
    }

    // A drag changes the field by one step for every 8 pixels, measured from where the button went
    // down.
    TEST_F (TransportTest, DraggingAFieldMovesTheTransport)
    {
        auto& p = makePanel();
        auto& display = *p.timeDisplay;
        // The last second before a wrap, so that one step shows whether the field carries into the
        // minutes.
        moveTo (59.0);
        auto* seconds = display.getPartWithIndex (1);

        // Passed to each drag event as the press position. The second drag is therefore 8 pixels
        // from the press, not 1 pixel on from the first.
        const juce::Point<float> down (5.0f, 5.0f);
        seconds->mouseDown (makeMouseEvent (*seconds, down, juce::ModifierKeys::leftButtonModifier));
        seconds->mouseDrag (makeMouseEvent (*seconds, down + juce::Point<float> (7.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, down));
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 59.0, 1.0e-6) << "7 pixels is less than a step";

        // 8 pixels right: 59 wraps to 0 without carrying into the minutes.
        seconds->mouseDrag (makeMouseEvent (*seconds, down + juce::Point<float> (8.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, down));
        seconds->mouseUp (makeMouseEvent (*seconds, down + juce::Point<float> (8.0f, 0.0f), {}, 1, down));
        // 0 and not 60: the field goes round within itself, and the minutes stay at 0.
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 0.0, 1.0e-6);
        // The release has to end the drag, or the transport would go on being treated as held by
        // the user.
        EXPECT_FALSE (edit->getTransportControl().userDragging);
    }

    //==============================================================================
    TEST_F (TransportPlaybackTest, PlayButtonStartsAndStopsTheTransportAndShowsItsState)
    {
        auto& p = makePanel();
        auto& buttons = *p.transportButtons;
        auto& transport = edit->getTransportControl();
        ASSERT_FALSE (transport.playing);

        // The transport's own state changes within the click, so it is checked at once. What the
        // button shows follows later and has to be awaited.
        click (*buttons.playButton);
        EXPECT_TRUE (transport.playing) << "the play button did not start the transport";

        // The change reaches the buttons at the next tick (1 ms after the broadcast).
        pumpUntil ([&] { return buttons.shownPlaying; }, 500);
        EXPECT_TRUE (buttons.shownPlaying);
        // The icon is recognised by the bounds of its path, compared with those of a newly made
        // stop icon.
        EXPECT_EQ (buttons.playButton->iconPath->getBounds(), TransportButtons::createStopIcon().getBounds());

        // The display follows the moving position.
        const double before = p.timeDisplay->getTime();
        pumpUntil ([&] { return p.timeDisplay->getTime() > before + 0.1; });
        EXPECT_GT (p.timeDisplay->getTime(), before + 0.1) << "the time display did not follow playback";

        click (*buttons.playButton);
        // The same button stops what it started, again within the click.
        EXPECT_FALSE (transport.playing);
        pumpUntil ([&] { return ! buttons.shownPlaying; }, 500);
        EXPECT_EQ (buttons.playButton->iconPath->getBounds(), TransportButtons::createPlayIcon().getBounds());
    }

    TEST_F (TransportPlaybackTest, ButtonsFollowTheTransportStartedElsewhere)
    {
        auto& p = makePanel();
        auto& buttons = *p.transportButtons;
        auto& transport = edit->getTransportControl();

        // Started by the command a key runs, not by the button.
        ASSERT_TRUE ((*app)->getCommandManager().invokeDirectly (TransportButtons::playCommand, false));
        // invokeDirectly was told not to run asynchronously, so the command has already gone
        // through MacroTarget to the macros manager and the state can be read without pumping.
        ASSERT_TRUE (transport.playing);
        pumpUntil ([&] { return buttons.shownPlaying; }, 500);
        EXPECT_TRUE (buttons.shownPlaying);

        // Stops the transport itself, with neither a command nor a button involved, so the buttons
        // can learn of it only from the transport.
        transport.stop (false, false, true, false);
        pumpUntil ([&] { return ! buttons.shownPlaying; }, 500);
        EXPECT_FALSE (buttons.shownPlaying);
    }

    // Feeds a tone into the engine's first input, arms that input on a new track and records
    // through the button. The steps depend on each other: the port must be connected and the
    // playback context allocated before an input instance can be armed, and the input must be
    // armed before recording gives a clip.
    TEST_F (TransportPlaybackTest, RecordButtonRecordsTheInputAndSwapsTheLowerRow)
    {
        ToneClient tone (quorvelle_engine::JackLibrary::get());
        ASSERT_TRUE (tone.active);
        const auto enginePort = quorvelle_test::JackServer::findEnginePort ("in_1");
        ASSERT_TRUE (enginePort.isNotEmpty());
        // Joins the tone's output port to the engine's input, so that there is a signal to record.
        ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (juce::String ("qvfeed:out"), enginePort));
        ASSERT_FALSE (devices->waveInputs.isEmpty());

        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        ASSERT_NE (track, nullptr);
        quorvelle_test::pumpMessageLoop (200);   // the new track's graph rebuild
        auto& transport = edit->getTransportControl();
        // playbackContext is used on the next line, so it has to exist by then.
        transport.ensureContextAllocated (false);
        auto* instance = transport.playbackContext->getInputFor (*devices->waveInputs[0]);
        ASSERT_NE (instance, nullptr);
        // The track is set before recording is enabled, so that the input is armed on a track it
        // already has.
        instance->setTargetTrack (track, 0);
        instance->setRecordingEnabled (true, true);
        quorvelle_test::pumpMessageLoop (100);
        // Looks the input up again after pumping, rather than through the earlier pointer, so that
        // what is checked is the input the context holds now.
        ASSERT_TRUE (transport.playbackContext->getInputFor (*devices->waveInputs[0])->isRecordingActive())
            << "the input is not armed on the track";

        auto& p = makePanel();
        auto& buttons = *p.transportButtons;

        // The record command is invoked asynchronously.
        click (*buttons.recordButton);
        pumpUntil ([&] { return transport.recording; });
        ASSERT_TRUE (transport.recording) << "the record button did not start recording";

        pumpUntil ([&] { return buttons.shownRecording; }, 500);
        EXPECT_TRUE (buttons.shownRecording);
        // A recording transport is shown by the record button alone: it gets the stop square and
        // the play button keeps its triangle.
        EXPECT_FALSE (buttons.shownPlaying) << "the play button shows stop while recording";
        EXPECT_EQ (buttons.recordButton->iconPath->getBounds(), TransportButtons::createStopIcon().getBounds());
        EXPECT_EQ (buttons.playButton->iconPath->getBounds(), TransportButtons::createPlayIcon().getBounds());
        EXPECT_TRUE (buttons.abortButton->isVisible());
        EXPECT_TRUE (buttons.abortRestartButton->isVisible());

        // These four give up the lower row to the abort buttons. The casts bring the different
        // button types to one pointer type for the list.
        for (juce::Component* c : { (juce::Component*) buttons.rewindButton.get(), (juce::Component*) buttons.backButton.get(),
                                    (juce::Component*) buttons.forwardButton.get(), (juce::Component*) buttons.panicButton.get() })
            EXPECT_FALSE (c->isVisible());

        // The two abort buttons share the lower row, side by side.
        EXPECT_EQ (buttons.abortButton->getY(), buttons.abortRestartButton->getY());
        // Touching edges are allowed, overlapping ones are not.
        EXPECT_LE (buttons.abortButton->getRight(), buttons.abortRestartButton->getX());

        // Records for longer than the 0.5 s that the clip's length is checked against at the end.
        // The extra 0.2 s leaves room for the display running ahead of the recorded audio.
        pumpUntil ([&] { return p.timeDisplay->getTime() > 0.7; });

        // Start/stop ends the recording and keeps what was recorded.
        click (*buttons.playButton);
        pumpUntil ([&] { return ! transport.recording; });
        ASSERT_FALSE (transport.recording);
        // The recorded clip joins the edit as the recording ends, and what that queues on
        // the message thread runs before the buttons' tick: in an instrumented build on a
        // busy machine, longer than the half second the other changes are given.
        pumpUntil ([&] { return ! buttons.shownRecording; });
        // One button from each set stands for the row having been swapped back.
        EXPECT_TRUE (buttons.rewindButton->isVisible());
        EXPECT_FALSE (buttons.abortButton->isVisible());

        // Exactly one: the stop must not leave a second take or drop the first. The assertion also
        // guards the access to element 0 below.
        ASSERT_EQ (track->getClips().size(), 1) << "no clip was recorded";
        EXPECT_GT (track->getClips()[0]->getLength(), 0.5);
    }

    TEST_F (TransportTest, PlayDoesNothingWhileMidiLearnIsOn)
    {
        auto& p = makePanel();
        // MIDI learn is a state of the whole program, not of the edit. It is switched off again
        // before the expectation, so that a failure here cannot carry it into later tests.
        MidiLearn::setActive (true);
        click (*p.transportButtons->playButton);
        MidiLearn::setActive (false);
        // Needs no pumping, because a play click that takes effect changes the transport within
        // the click.
        EXPECT_FALSE (edit->getTransportControl().playing);
    }

    TEST_F (TransportPlaybackTest, BackAndForwardWindWhileHeld)
    {
        auto& p = makePanel();
        auto& transport = edit->getTransportControl();
        // Far enough from zero that winding back has room to move.
        transport.setCurrentPosition (10.0, false, false);
        auto& back = *p.transportButtons->backButton;

        // Sets the button's state instead of using click(), since the winding happens while the
        // button is held and a press and release in one go would leave no time for it.
        back.setState (juce::Button::buttonDown);
        pumpUntil ([&] { return edit->getViewState().cursorPosition.get() < 9.9; });
        back.setState (juce::Button::buttonNormal);
        // The position at the release is the reference for the wait below: after 200 ms more of
        // messages the cursor must still be there.
        const double released = edit->getViewState().cursorPosition.get();
        EXPECT_LT (released, 9.9) << "holding back did not wind backwards";

        quorvelle_test::pumpMessageLoop (200);
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), released, 1.0e-6) << "winding went on after release";
    }

    // Marks half a second, loops it and follows the time display for longer than the range lasts.
    TEST_F (TransportPlaybackTest, LoopButtonLoopsAMarkedRange)
    {
        auto& p = makePanel();
        auto& vs = edit->getViewState();
        // The range is marked before looping is switched on, so the loop has its limits from the
        // start.
        vs.setMarkedRegion (1.0, 1.5);
        auto* loop = p.modeButtons->getButton (ModeButtons::loop);

        click (*loop);
        EXPECT_TRUE (vs.loopPlayback.get());
        EXPECT_TRUE (loop->isHighlighted());

        auto& transport = edit->getTransportControl();
        // Starts at the beginning of the range, so that playback is inside it from the first
        // block.
        transport.setCurrentPosition (1.0, false, false);
        click (*p.transportButtons->playButton);
        ASSERT_TRUE (transport.playing);

        // Playing for longer than the range: the position stays inside it.
        double highest = 0.0;
        // 1.5 seconds are about three passes through the half-second range, enough for the end to
        // be reached more than once.
        const auto end = juce::Time::getMillisecondCounter() + 1500;

        while (juce::Time::getMillisecondCounter() < end)
        {
            quorvelle_test::pumpMessageLoop (10);
            // Keeps the highest time seen, so that a short overrun between two passes is not
            // missed.
            highest = std::max (highest, p.timeDisplay->getTime());
        }

        click (*p.transportButtons->playButton);
        // The 0.05 s allow for the position running slightly past the end before it jumps back.
        EXPECT_LE (highest, 1.5 + 0.05) << "playback left the looped range";

        // Switched off elsewhere: the button follows within a tick.
        vs.setLoopPlayback (false);
        // Calls the tick by hand instead of waiting for the timer.
        p.modeButtons->timerCallback();
        EXPECT_FALSE (loop->isHighlighted());
    }

    // Clicks each button once and compares with the state before, so a mode's starting value does
    // not matter. The state comes from the view state or the edit, not from the button, so a
    // button that merely lit up would fail.
    TEST_F (TransportTest, ModeButtonsSwitchTheirModes)
    {
        auto& p = makePanel();
        auto& vs = edit->getViewState();
        auto& m = *p.modeButtons;

        struct Case { int type; std::function<bool()> state; };
        // Auto lock stands last, so that its change is the newest one when undo() is called after
        // the loop. An entry added behind it could change what that undo takes back.
        const Case cases[] =
        {
            { ModeButtons::snap,     [&] { return vs.snapToTimecode.get(); } },
            { ModeButtons::scroll,   [&] { return vs.scrollWhenPlaying.get(); } },
            { ModeButtons::click,    [&] { return edit->isClickTrackActive(); } },
            { ModeButtons::punch,    [&] { return edit->isRecordPunchInOut(); } },
            { ModeButtons::autoLock, [&] { return (bool) vs.state.getProperty ("automationLocked"); } },
        };

        for (auto& c : cases)
        {
            const bool before = c.state();
            click (*m.getButton (c.type));
            EXPECT_NE (c.state(), before) << "button " << c.type;
            // The highlight is brought up to date by the tick, called here by hand.
            m.timerCallback();
            EXPECT_EQ (m.getButton (c.type)->isHighlighted(), c.state()) << "button " << c.type;
        }

        // Auto lock goes through the undo manager.
        const bool locked = (bool) vs.state.getProperty ("automationLocked");
        edit->getUndoManager().undo();
        EXPECT_NE ((bool) vs.state.getProperty ("automationLocked"), locked);

        // Every button that names a pop-up help key has a text for it.
        for (int type = 0; type < ModeButtons::numButtons; ++type)
            if (RolloverHelpDisplay::getHelpKey (m.getButton (type)->getTooltip()).isNotEmpty())
                EXPECT_TRUE (namesPopupHelpWithText (m.getButton (type)->getTooltip())) << "button " << type;

        // MIDI learn: while on, loop is refused; the MIDI learn button turns it off.
        click (*m.getButton (ModeButtons::midiLearn));
        // MIDI learn applies to the whole program, so the test has to leave it off. The second
        // click on the same button does that.
        EXPECT_TRUE (MidiLearn::isActive());
        const bool loopBefore = vs.loopPlayback.get();
        click (*m.getButton (ModeButtons::loop));
        // Compared with the value just read, so it holds whether looping was on or off.
        EXPECT_EQ (vs.loopPlayback.get(), loopBefore);
        click (*m.getButton (ModeButtons::midiLearn));
        EXPECT_FALSE (MidiLearn::isActive());
    }

    //==============================================================================
    TEST_F (TransportTest, TempoReadoutFollowsTheCursorAndSelectsTheSetting)
    {
        auto& p = makePanel();
        auto& readout = *p.tempoReadout;
        auto& tempo = edit->getTempoSequence();
        // Sets the starting tempo explicitly, so the 120.00 below does not rest on the edit's
        // default.
        tempo.getTempo (0)->set (0, 120.0, 0.0f, false);
        auto second = tempo.insertTempo (4.0, &edit->getUndoManager());
        ASSERT_NE (second, nullptr);
        // Passes the setting's own start beat back, so that the tempo changes and its place does
        // not.
        second->set (second->getStartBeat(), 90.0, 0.0f, false);
        // Brings the tempo sequence up to date before the readout reads from it.
        tempo.flushPendingUpdates();

        readout.timerCallback();
        EXPECT_EQ (readout.tempoText, "120.00");
        EXPECT_EQ (readout.bpmLabel, "BPM");
        EXPECT_EQ (readout.timeSigText, "4/4");

        // 10 s lies beyond the inserted tempo. The readout has to pick this up by itself: no tick
        // is called by hand here.
        edit->getViewState().cursorPosition = 10.0;
        pumpUntil ([&] { return readout.tempoText == "90.00"; }, 500);
        EXPECT_EQ (readout.tempoText, "90.00");

        // Clicks by quarters of the width: tempo point, time signature, key.
        EXPECT_EQ (readout.getSettingForClick (readout.getWidth() / 4), second.get());
        // One pixel before three quarters of the width still belongs to the time signature. In the
        // 400-pixel panel the readout is 194 wide, so this is x = 144.
        EXPECT_EQ (readout.getSettingForClick (readout.getWidth() * 3 / 4 - 1), tempo.getTimeSig (0));

        // x = 2 is in the tempo part. With the cursor at 10 s the setting in force there is the
        // second one, so that is what gets selected.
        readout.mouseDown (makeMouseEvent (readout, { 2.0f, 2.0f }));
        EXPECT_EQ (host.manager.getNumObjectsSelected(), 1);
        EXPECT_TRUE (host.manager.isSelected (second.get()));
    }

    TEST_F (TransportTest, TempoReadoutFollowsAChangedTimeSignatureAndItsUndo)
    {
        auto& p = makePanel();
        auto& readout = *p.tempoReadout;
        // Fills the texts before the change, so that the wait below is for a real change from 4/4.
        readout.timerCallback();
        ASSERT_EQ (readout.timeSigText, "4/4");

        // The cursor stays where it is: only the signature in force there changes.
        edit->getUndoManager().beginNewTransaction();
        edit->getTempoSequence().getTimeSig (0)->setStringTimeSig ("3/4");
        // Waits for the readout to notice by itself, since the cursor does not move and nothing
        // calls its tick.
        pumpUntil ([&] { return readout.timeSigText == "3/4"; }, 1000);
        EXPECT_EQ (readout.timeSigText, "3/4");

        // The transaction was begun just before the signature changed, so this takes back that
        // change alone.
        edit->getUndoManager().undo();
        pumpUntil ([&] { return readout.timeSigText == "4/4"; }, 1000);
        EXPECT_EQ (readout.timeSigText, "4/4");
    }

    //==============================================================================
    TEST_F (TransportTest, MasterVolumeActsOnTheMasterPlugin)
    {
        auto& p = makePanel();
        auto& holder = *p.masterVolume;
        auto& volume = *holder.volumeControl;
        auto& filter = holder.getMasterFilter();
        // Compares addresses: a control on another volume plug-in with equal values would not do.
        ASSERT_EQ (&filter, edit->getMasterVolumeFilter()) << "the control is not on the edit's master volume";

        volume.setVolumeFaderPosition (1.0f);
        // The fader runs from 0 to 1: the top is +6 dB, the bottom is silence, shown as -INF, and
        // 0 dB lies in between at zeroDbPosition.
        EXPECT_EQ (volume.getVolumeText(), "+6.0 dB");
        volume.resetToDefault();
        EXPECT_EQ (filter.volumeParameter->getCurrentValue(), MasterVolumeHolder::zeroDbPosition);
        EXPECT_EQ (volume.getVolumeText(), "+0.0 dB");
        volume.setVolumeFaderPosition (0.0f);
        EXPECT_EQ (volume.getVolumeText(), "-INF dB");

        // Values beyond the range of -1 to 1 are clamped to its ends: 1.7 becomes 1 and -3 becomes
        // -1.
        volume.setPan (1.7f);
        EXPECT_EQ (filter.panParameter->getCurrentValue(), 1.0f);
        volume.setPan (-3.0f);
        EXPECT_EQ (filter.panParameter->getCurrentValue(), -1.0f);

        holder.mouseDown (makeMouseEvent (holder, { 1.0f, 1.0f }));
        // The holder itself is the selected object, not the plug-in behind it.
        EXPECT_TRUE (host.manager.isSelected (&holder));
        EXPECT_TRUE (holder.selected);
        host.manager.deselectAll();
        // The flag has to follow a deselection made in the manager, without a click on the holder.
        EXPECT_FALSE (holder.selected);
    }

    TEST_F (TransportTest, MasterRowRefusesAFreezePoint)
    {
        auto& p = makePanel();
        auto& row = *p.masterFilters;
        auto* master = edit->getMasterFilterList();
        ASSERT_NE (master, nullptr);
        const int before = master->getFilters().size();

        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        ASSERT_NE (track, nullptr);
        // The freeze point starts out on a track's list, so that a refused move can be told from a
        // lost plug-in.
        auto freeze = track->getFilterList()->insertFilter (FreezePointFilter::create(), 0);
        ASSERT_NE (freeze, nullptr);
        // The premise of the test: if the plug-in were allowed on the master list, the move below
        // would be right to succeed.
        ASSERT_FALSE (freeze->canBeAddedToMasterList());

        FilterChainHolderComponent::moveFilterInChain (row, *freeze, 0);
        EXPECT_EQ (master->getFilters().size(), before) << "a freeze point went onto the master list";
        EXPECT_EQ (freeze->getOwnerList(), track->getFilterList()) << "the refused plug-in lost its place";
        // The message arrives later, over the message loop, and is collected by the responder
        // instead of appearing on the screen.
        pumpUntil ([&] { return ! responder.bubbles.empty(); }, 1000);
        ASSERT_FALSE (responder.bubbles.empty());
        EXPECT_EQ (responder.bubbles.back().text, "Can't add this kind of plugin to the master list");
        EXPECT_EQ (responder.bubbles.back().target, &row);
    }

    TEST_F (TransportTest, MasterRowLaysItsTilesAndConnectorsOut)
    {
        auto* master = edit->getMasterFilterList();
        ASSERT_NE (master, nullptr);

        // Empties the master list first, so that the row holds just the two plug-ins added here.
        for (auto* f : master->getFilters())
            f->removeFilter();

        quorvelle_test::addVolumeAndPan (*master, 0.5f, 0.0f);
        quorvelle_test::addVolumeAndPan (*master, 0.6f, 0.0f);
        ASSERT_EQ (master->getFilters().size(), 2);

        // 300 × 40 with two tiles: D = 284, H = 38; 284 > 83.6 gives s = 200, f = 100,
        // D = 84 and a left edge of 108.
        MasterFilterChainComponent row (*edit, host.manager);
        row.setBounds (0, 0, 300, 40);
        row.updateFilterComponents();
        ASSERT_EQ (row.tiles.size(), 2);
        // One connector stands before each tile and one after the last, so two tiles have three.
        ASSERT_EQ (row.connectors.size(), 3);
        // Each tile is centred between two connector centres: the first spans 104 to 154 with its
        // centre at 129, halfway between 108 and 150. Tiles are 50 wide but 42 apart, so
        // neighbours overlap by 8.
        EXPECT_EQ (row.tiles[0]->getBounds(), juce::Rectangle<int> (104, 0, 50, 38));
        EXPECT_EQ (row.tiles[1]->getBounds(), juce::Rectangle<int> (146, 0, 50, 38));
        // Each connector takes half of the 84 and is centred on its point: 87 + 21 = 108, the left
        // edge worked out above. The next centres follow at 150 and 192.
        EXPECT_EQ (row.connectors[0]->getBounds(), juce::Rectangle<int> (87, 0, 42, 38));
        EXPECT_EQ (row.connectors[1]->getBounds(), juce::Rectangle<int> (129, 0, 42, 38));
        EXPECT_EQ (row.connectors[2]->getBounds(), juce::Rectangle<int> (171, 0, 42, 38));

        // A plug-in moved onto the connector beside itself stays and the tiles are not
        // rebuilt; the first moved onto the last connector goes to the end.
        auto* first = master->getFilters()[0];
        auto* second = master->getFilters()[1];
        // The count of rebuilds shows whether a move was ignored or was carried out with the same
        // result.
        const int rebuilds = row.numRebuilds;
        // Connector 1 lies just after the first tile and connector 0 just before it, so both moves
        // leave the order as it is.
        FilterChainHolderComponent::moveFilterInChain (row, *first, 1);
        FilterChainHolderComponent::moveFilterInChain (row, *first, 0);
        EXPECT_EQ (row.numRebuilds, rebuilds);
        EXPECT_EQ (master->getFilters()[0], first);

        // Position 2 is counted with the plug-in still in the list: taking the first one out moves
        // the second to 0, and the first then lands at 1.
        FilterChainHolderComponent::moveFilterInChain (row, *first, 2);
        ASSERT_EQ (master->getFilters().size(), 2);
        EXPECT_EQ (master->getFilters()[0], second);
        EXPECT_EQ (master->getFilters()[1], first);
        EXPECT_EQ (row.numRebuilds, rebuilds + 1);
    }

    //==============================================================================
    TEST_F (TransportTest, BarSwapsTheMasterRowForTheCompactBlockAtItsWidth)
    {
        // 1140 wide leaves 350 after meter and volume: the compact block; 1141 the row.
        auto& b = makeBar (1140);
        // The two views take each other's place, so both are checked on either side of the limit.
        EXPECT_TRUE (b.compactMasterFilters->isVisible());
        EXPECT_FALSE (b.masterFilters->isVisible());

        b.setBounds (0, 0, 1141, 52);
        EXPECT_FALSE (b.compactMasterFilters->isVisible());
        EXPECT_TRUE (b.masterFilters->isVisible());

        // Content at most 1250 wide, centred.
        b.setBounds (0, 0, 2000, 52);
        EXPECT_EQ (b.transportButtons->getWidth(), 280);
        EXPECT_EQ (b.panelToggle->getWidth(), 28);
        // The toggle is the leftmost part of the content: (2000 - 1250) / 2 = 375.
        EXPECT_EQ (b.panelToggle->getX(), (2000 - 1250) / 2);
    }

    TEST_F (TransportTest, BarUndoRedoAndPropertiesFollowTheEdit)
    {
        auto& b = makeBar (1200);
        EXPECT_FALSE (b.undoButton->isEnabled());
        EXPECT_FALSE (b.propertiesButton->isEnabled());

        // Opens a transaction of its own, so that one undo takes back just this change.
        edit->getUndoManager().beginNewTransaction();
        // The undo manager has to be passed along, or the change would not be recorded and the
        // button would stay disabled.
        edit->getViewState().state.setProperty ("automationLocked", true, &edit->getUndoManager());
        // Delivers the change notice directly, as a change broadcaster would send it later over
        // the message loop.
        b.changeListenerCallback (&edit->getUndoManager());
        EXPECT_TRUE (b.undoButton->isEnabled());

        click (*b.undoButton);
        b.changeListenerCallback (&edit->getUndoManager());
        EXPECT_FALSE ((bool) edit->getViewState().state.getProperty ("automationLocked"));
        // The change was the only one recorded, so after its undo there is nothing left to undo,
        // and one to redo.
        EXPECT_FALSE (b.undoButton->isEnabled());
        EXPECT_TRUE (b.redoButton->isEnabled());

        // The properties button follows the selection: with nothing selected it is disabled.
        host.manager.select (b.masterVolume.get(), false);
        b.changeListenerCallback (&host.manager);
        EXPECT_TRUE (b.propertiesButton->isEnabled());
    }

    TEST_F (TransportTest, TheBarsModeButtonsDrawTheSharedIconsAndTheIconFontsGlyphs)
    {
        auto& b = makeBar (1200);
        auto& m = *b.modeButtons;
        auto& icons = PredefinedGraphics::getInstance();

        // Punch, Click, Scroll and MIDI Learn draw copies of the shared icon set's shapes;
        // Loop, Auto Lock and Snap the icon font's glyphs; MTC stays a text button.
        struct Case { int type; const juce::Path* shared; juce::juce_wchar glyph; };
        const Case cases[] =
        {
            { ModeButtons::punch,     &icons.punch,     0 },
            { ModeButtons::click,     &icons.metronome, 0 },
            { ModeButtons::scroll,    &icons.scroll,    0 },
            { ModeButtons::midiLearn, &icons.midiLearn, 0 },
            { ModeButtons::loop,      nullptr,          0xf021 },
            { ModeButtons::autoLock,  nullptr,          0xf023 },
            { ModeButtons::snap,      nullptr,          0xf076 },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (m.getButton (c.type)->getName());
            auto* shape = m.getButton (c.type)->iconPath.get();
            ASSERT_NE (shape, nullptr);
            // Checked before the comparison, since two empty paths would also count as equal.
            ASSERT_FALSE (shape->isEmpty());

            if (c.shared != nullptr)
            {
                ASSERT_FALSE (c.shared->isEmpty());
                // The button holds its path in an owning pointer, so pointing it at the shared
                // shape would delete that shape with the button.
                EXPECT_NE (shape, c.shared) << "a copy, not the shared shape itself";
                EXPECT_EQ (shape->toString(), c.shared->toString());
            }
            else
            {
                // createGlyphPath hands over a new path, which is owned here for the length of the
                // comparison.
                std::unique_ptr<juce::Path> glyph (createGlyphPath (c.glyph));
                EXPECT_EQ (shape->toString(), glyph->toString());
            }
        }

        EXPECT_EQ (m.getButton (ModeButtons::mtc)->iconPath, nullptr);

        // The four shapes are four different drawings.
        const juce::StringArray drawn { icons.punch.toString(), icons.metronome.toString(),
                                        icons.scroll.toString(), icons.midiLearn.toString() };
        // Compares each pair once, six pairs for four shapes. If two shapes were alike, a button
        // with the wrong icon could pass the checks above.
        for (int i = 0; i < drawn.size(); ++i)
            for (int j = i + 1; j < drawn.size(); ++j)
                EXPECT_NE (drawn[i], drawn[j]);
    }

    // The upper display shows the edit's own format, and the lower one a second kind: bars and
    // beats (1) beside frames, hours to milliseconds (0) beside bars and beats.
    TEST_F (TransportTest, BarTimeDisplaysShowTwoKindsOfTime)
    {
        auto& b = makeBar (1200);
        edit->state.setProperty ("timecodeFormat", "frames", nullptr);
        edit->state.setProperty ("fps", 25, nullptr);
        // Applies the changed properties at once instead of waiting for the bar to notice them.
        b.updateTimeFormat();
        // Format 3 is the one with 25 frames to the second, as in the table of known times.
        EXPECT_EQ (b.timeDisplay->getFormatType(), 3);
        EXPECT_EQ (b.lowerTimeDisplay->getFormatType(), 1);

        edit->state.setProperty ("timecodeFormat", "beats", nullptr);
        b.updateTimeFormat();
        EXPECT_EQ (b.timeDisplay->getFormatType(), 1);
        EXPECT_EQ (b.lowerTimeDisplay->getFormatType(), 0);

        edit->state.setProperty ("timecodeFormat", "frames", nullptr);
        edit->state.setProperty ("fps", 29, nullptr);
        b.updateTimeFormat();
        // 29 is not one of the rates the table's frame formats have (24, 25 and 30), and the upper
        // display then shows bars and beats.
        EXPECT_EQ (b.timeDisplay->getFormatType(), 1);
    }

    TEST_F (TransportTest, BarMenuButtonOpensTheMainMenuUnderIt)
    {
        auto& b = makeBar (1200);
        click (*b.menuButton);
        // The responder keeps the call-out's content instead of opening it on the screen, so it
        // can be examined here.
        ASSERT_EQ (responder.callOutContents.size(), 1u);
        auto* menu = dynamic_cast<PopupMainMenu*> (responder.callOutContents[0].get());
        ASSERT_NE (menu, nullptr) << "the menu button did not open the main menu";
        EXPECT_EQ (menu->getWidth(), PopupMainMenu::menuWidth);
        EXPECT_EQ (menu->getHeight(), PopupMainMenu::menuHeight);
        // The call-out is given the button's area in screen coordinates, which is what places it
        // by the button.
        EXPECT_EQ (responder.callOutAreas[0], b.menuButton->getScreenBounds());

        // The marketplace is not part of this build: its button is there, disabled.
        auto* marketplace = menu->findButton ("Marketplace<p>");
        ASSERT_NE (marketplace, nullptr);
        EXPECT_FALSE (marketplace->isEnabled());
        EXPECT_TRUE (menu->findButton ("Help<p>")->isEnabled());
    }

    TEST_F (TransportTest, CompactMasterBlockOpensTheRowOnAClickButNotOnADrag)
    {
        // 1000 is below the width at which the full row appears, so the compact block is the
        // visible one.
        auto& b = makeBar (1000);
        auto& block = *b.compactMasterFilters;
        ASSERT_TRUE (block.isVisible());

        const juce::Point<float> p (5.0f, 5.0f);
        // The event carries its own press position, so a release 20 pixels away counts as a drag
        // even though no press was sent.
        block.mouseUp (makeMouseEvent (block, p + juce::Point<float> (20.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, p));
        EXPECT_TRUE (responder.callOutContents.empty()) << "a drag opened the call-out";

        // The release is where the press was, so this one is a click.
        block.mouseUp (makeMouseEvent (block, p, juce::ModifierKeys::leftButtonModifier));
        ASSERT_EQ (responder.callOutContents.size(), 1u);
        auto* row = dynamic_cast<MasterFilterChainComponent*> (responder.callOutContents[0].get());
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getBounds().getWidth(), 300);
        EXPECT_EQ (row->getBounds().getHeight(), 40);
    }

    TEST_F (TransportTest, PropertiesButtonOpensTheFloatingPanelOnTheSelection)
    {
        auto& b = makeBar (1200);
        // The button is enabled only with something selected, so a selection is made and its
        // notice delivered first.
        host.manager.select (b.masterVolume.get(), false);
        b.changeListenerCallback (&host.manager);
        ASSERT_TRUE (b.propertiesButton->isEnabled());

        click (*b.propertiesButton);
        ASSERT_TRUE (b.panelShower->isPanelOpen()) << "the properties button did not open the panel";
        // Belongs to the shower and is not used below once the panel has been closed.
        auto* panel = b.panelShower->getPanel();
        EXPECT_EQ (&panel->holder->getSelectionManager(), &host.manager);
        EXPECT_TRUE (panel->lockButton->getToggleState()) << "the lock is on by default";

        // The close button and the lock button sit at the inner top right.
        EXPECT_EQ (panel->closeButton->getRight(), panel->getWidth() - 5 - 2);
        EXPECT_LT (panel->lockButton->getRight(), panel->closeButton->getX());

        // With the lock on, focus elsewhere leaves it open; with it off, the panel closes.
        juce::Component elsewhere;
        // Any component outside the panel will do, so this one is never shown.
        b.panelShower->globalFocusChanged (&elsewhere);
        EXPECT_TRUE (b.panelShower->isPanelOpen());

        // triggerClick delivers the click over the message loop, hence the pumping before the
        // state is read.
        panel->lockButton->triggerClick();
        quorvelle_test::pumpMessageLoop (20);
        EXPECT_FALSE (panel->lockButton->getToggleState());
        // The choice is written to the user settings, not just kept in the button.
        EXPECT_EQ (UserSettings::getInstance().getString (TransportBar::PropertiesPanelShower::lockSetting), "0");
        b.panelShower->globalFocusChanged (&elsewhere);
        EXPECT_FALSE (b.panelShower->isPanelOpen());

        // Leaving the application closes it; coming back opens it again.
        click (*b.propertiesButton);
        ASSERT_TRUE (b.panelShower->isPanelOpen());
        // Reports the loss of activation directly. The shower has to remember that it closed the
        // panel for this reason, so that the next activation opens it again.
        b.panelShower->activationChanged (false);
        EXPECT_FALSE (b.panelShower->isPanelOpen());
        b.panelShower->activationChanged (true);
        EXPECT_TRUE (b.panelShower->isPanelOpen());

        // The properties button again closes it; the once-a-second check closes it when
        // the bar is not on the screen (another tab shown, the window minimised).
        click (*b.propertiesButton);
        EXPECT_FALSE (b.panelShower->isPanelOpen());
        click (*b.propertiesButton);
        ASSERT_TRUE (b.panelShower->isPanelOpen());
        b.setVisible (false);
        // Runs the check by hand instead of waiting for its timer.
        b.panelShower->checkBarShowing();
        EXPECT_FALSE (b.panelShower->isPanelOpen());
    }

    TEST_F (TransportTest, FloatingPanelStaysInsideTheDisplayArea)
    {
        using Shower = TransportBar::PropertiesPanelShower;
        // The panel is 720 x 220 with its centre on the button's: a button at 900, 40 wide, has
        // its centre at 920, so the left edge is 920 - 360 = 560, and the top is 1000 - 220 = 780.
        // For the button at 1880 that would be 1540, which is pulled back to 1920 - 720 = 1200.
        const juce::Rectangle<int> screen (0, 0, 1920, 1080);

        // Centred over the button, its bottom at the button's top.
        EXPECT_EQ (Shower::getPanelBounds (screen, { 900, 1000, 40, 40 }), juce::Rectangle<int> (560, 780, 720, 220));
        // Near the left edge: the panel starts at the area's left edge.
        EXPECT_EQ (Shower::getPanelBounds (screen, { 10, 1000, 40, 40 }), juce::Rectangle<int> (0, 780, 720, 220));
        // Near the right edge.
        EXPECT_EQ (Shower::getPanelBounds (screen, { 1880, 1000, 40, 40 }), juce::Rectangle<int> (1200, 780, 720, 220));
        // A display area lower than 220 pixels: the panel takes its full height.
        EXPECT_EQ (Shower::getPanelBounds ({ 0, 0, 800, 150 }, { 300, 100, 40, 40 }), juce::Rectangle<int> (0, 0, 720, 150));
    }

    // Fixes the grid in round numbers: six columns of 300 / 6 = 50 and nine rows of 180 / 9 = 20,
    // starting at 6, 6. TransportGeometry works out the same grid for the screen tests, so a
    // change of layout has to be made there too.
    TEST_F (TransportTest, PanelGridPlacesItsChildren)
    {
        auto& p = makePanel();
        p.setBounds (0, 0, 312, 192);   // 300 × 180 inside the margins: rows of 20

        EXPECT_EQ (p.tempoReadout->getBounds(), juce::Rectangle<int> (6, 6, 150, 20));
        // Column 3 starts at 6 + 3 × 50 = 156, so the readout and the time display halve the first
        // row.
        EXPECT_EQ (p.timeDisplay->getBounds(), juce::Rectangle<int> (156, 6, 150, 20));
        // Rows 1 and 2 over the full width: the top is 6 + 20 = 26 and the height 2 × 20 = 40.
        EXPECT_EQ (p.transportButtons->getBounds(), juce::Rectangle<int> (6, 26, 300, 40));

        // The play button spans columns 2 and 3 of six in the buttons' own coordinates.
        EXPECT_EQ (p.transportButtons->playButton->getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    }
}
