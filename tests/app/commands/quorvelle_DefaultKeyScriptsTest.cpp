// Every built-in key's script run on a real edit tab of a main window: none ends in an
// error (an unknown function among them), and each changes what its description says.

#include "../import/quorvelle_CopyQuestionAnswers.h"
#include "quorvelle_ScriptTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"
#include "quorvelle_TestEdits.h"
#include "../ui/edit/quorvelle_BigMeterLanes.h"
#include "../ui/edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <commands/AcceleratorScriptActions.h>
#include <misc/Launcher.h>
#include <ui/browser/BrowserPanel.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/trackitems/WarningComponent.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/mainwindow/SettingsTab.h>
#include <ui/midi/MidiEditingStrip.h>
#include <ui/midi/MidiToolStatus.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/render/GeneralExporter.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/widgets/PopupHelp.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_FakeAudioDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Fixture for running key scripts against a live window. SetUp opens a project's edit in a tab
    // of a main window with a fake audio device behind it, the small accessors reach that tab's
    // edit, view, transport and selection, and helpers such as clip() and gainPlugin() build what
    // a case needs. All cases of the first test share one window and edit, so reset() brings the
    // common state back between them and each case restores whatever else it changed.
    class DefaultKeyScriptsTest  : public ScriptAppTest
    {
    protected:
        // Builds from the outside in: display, application, settings, audio devices, project,
        // window, then the edit's tab. Each stage uses the ones before it, and TearDown takes them
        // apart starting from the window. A fatal assertion or a skip here stops the test body
        // from running, but googletest still calls TearDown, which therefore has to cope with a
        // fixture that is half built.
        void SetUp() override
        {
            // The display comes first: the framework reads the screens once, when the
            // application object is made.
            const bool haveXvfb = findProgram ("Xvfb").existsAsFile();
            // The && keeps getDisplayForThisProcess() from being called when there is no Xvfb
            // program.
            const bool haveDisplay = haveXvfb && ! getDisplayForThisProcess().empty();
            ScriptAppTest::SetUp();

            // The skip waits until the base class is set up, because TearDown runs after a skip as
            // well and uses the application object before it ends in ScriptAppTest::TearDown().
            if (! haveXvfb)
                GTEST_SKIP() << "Xvfb is not installed";

            // A missing Xvfb skips the test, but one that is installed and gives no display is a
            // failure, so a broken display can't pass for a skipped test.
            ASSERT_TRUE (haveDisplay) << "Xvfb would not start";
            // A main window is centred on the screen.
            ASSERT_TRUE (hasScreenForThisProcess());
            // Fixed here rather than left to whatever the settings hold, since many cases start
            // and stop the transport and then compare the cursor with an exact time.
            UserSettings::getInstance().setValue ("countInMode", 0);
            UserSettings::getInstance().setValue ("resetCursorOnStop", false);

            // The fake device type has to be registered before initialise(), so that it is among
            // the types the device manager finds there. The fake's own settings are shared with it
            // through the shared_ptr, so runCallbacks can still be changed after the type has been
            // handed over.
            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            fake->runCallbacks = false;
            devices->initialise();
            // Takes the engine's device manager off the audio device's list of callbacks again, so
            // the device no longer hands it blocks. Playing and recording in these tests are
            // driven by the message loop that the tests pump.
            devices->deviceManager.removeAudioCallback (devices.get());

            // The project lives under the test's temporary folder, in "projects". The side panel
            // test relies on this: its "Loops" folder is a sibling and so lies outside the
            // project.
            projects.setUp (temp.folder.getChildFile ("projects"));
            item = createEditItem (*projects.project, "keys");
            ASSERT_NE (item, nullptr);

            window = (*app)->getWindowManager().createNewWindow();
            ASSERT_NE (window, nullptr);
            tab = window->getContent().showEdit (item);
            // showEdit() returns before the edit is there, so getEdit() may be used only after
            // these waits. The accessors below dereference it without a check.
            ASSERT_TRUE (waitUntilLoaded (tab));
            ASSERT_TRUE (waitUntilSettled (tab));
            ASSERT_NE (tab->getEdit(), nullptr);
            (*app)->currentEdit = tab->getEdit();
            edit().getTransportControl();

            // Replaces the starting of external programs: the command line is noted, its arguments
            // joined by spaces, and success is reported, so no browser or editor opens. The lambda
            // holds this fixture's address, which is why TearDown has to take it out again.
            Launcher::setProgramStarter ([this] (const juce::StringArray& a) { launched.add (a.joinIntoString (" ")); return true; });
        }

        // Runs after complete, failed and skipped set-ups alike. The transport stops before the
        // windows close, the windows go before the project and devices that their edit uses, and
        // the base class with the application goes last.
        void TearDown() override
        {
            // An empty function removes the lambda that captured this fixture; left in place, a
            // later launch would write to a destroyed object.
            Launcher::setProgramStarter ({});

            // gainPlugin() adds the test plug-in to this shared list. Emptying it keeps one test's
            // plug-ins from turning up in the next.
            if (auto* manager = FilterManager::getInstance())
                manager->knownPluginList.clear();

            // The tab is null when SetUp stopped early, and also after the quit script has closed
            // the window, because the SafePointer clears itself when its component is deleted.
            if (tab != nullptr && tab->getEdit() != nullptr)
                tab->getEdit()->getTransportControl().stop (false, false, false, false);

            (*app)->currentEdit = nullptr;
            (*app)->getWindowManager().closeAllWindows (false);
            // Gives messages posted by the closing windows time to arrive while the project and
            // the devices still exist.
            quorvelle_test::pumpMessageLoop (50);
            // Lets go of this fixture's reference to the project item before the project itself is
            // torn down.
            item = nullptr;
            projects.tearDown();
            devices.reset();
            // Null when no test step has created the pop-up help, and deleting null does nothing.
            // It goes while the application is still up, since it can own a bubble on the screen.
            delete PopupHelp::getInstanceWithoutCreating();
            ScriptAppTest::TearDown();
        }

        // These accessors hold good from the end of SetUp until the window closes. After the quit
        // script the tab is null and none of them may be called.
        Edit& edit() const                  { return *tab->getEdit(); }
        EditViewState& view() const         { return *tab->getViewState(); }
        TransportControl& transport() const { return *tab->getTransport(); }
        SelectionManager& selection() const { return *tab->getSelectionManager(); }

        // Returns the audio track at a zero-based index and adds tracks until there is one: with
        // two tracks, track (14) inserts thirteen. Even a call that looks like a plain read can
        // therefore change the edit, clipsOn() included. reset() doesn't remove tracks, so the
        // number grows as the cases run, and a case that depends on it has to read the count first
        // instead of assuming two.
        AudioTrack& track (int index)
        {
            while (edit().getTracksOfType<AudioTrack>().size() <= index)
                edit().insertNewAudioTrack ({}, nullptr);

            return *edit().getTracksOfType<AudioTrack>()[index];
        }

        Clip& clip (int trackIndex, double start, double length, TrackItem::Type type = TrackItem::Type::midi)
        {
            // The range takes a start and an end, while callers give a length: clip (0, 2.0, 4.0)
            // covers 2 s to 6 s. The result belongs to its track, and reset() removes it before
            // the next case, so a pointer kept in a or b is meant for the case that set it.
            auto* c = insertNewClip (track (trackIndex), { start, start + length }, type, nullptr);
            jassert (c != nullptr);
            return *c;
        }

        juce::Array<Clip*> clipsOn (int trackIndex)    { return track (trackIndex).getClips(); }

        /** Arms every input and records, safely or not. */
        void startRecording (bool safe)
        {
            // The mode has to be stored before the record script starts, because the script takes
            // no argument for it. It is written as "1" or "0" and read elsewhere as a bool.
            UserSettings::getInstance().setString ("safeRecord", safe ? "1" : "0");

            // armOrDisarmAllInputs() is a toggle. Without this test a second call would disarm
            // inputs that are already armed, and the record script would refuse to start.
            if (armedInputs().contains ("0"))
                EngineActions::armOrDisarmAllInputs();

            // A failed ASSERT returns from this helper but not from the case that called it, so
            // the case's script still runs and reports its own failures on top.
            ASSERT_EQ (getMacros().runScript ("Quorvelle.record();", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
            ASSERT_TRUE (transport().recording);
        }

        /** Stops what is recording, keeping nothing, and disarms the inputs again. */
        void stopRecording()
        {
            // The safe-recording case has already ended its recording when it gets here. Running
            // the discard script then would just bring up the "Can only abort a recording" bubble.
            if (transport().recording)
                getMacros().runScript ("Quorvelle.stopRecordingAndDiscard();", juce::ApplicationCommandTarget::InvocationInfo (0));

            UserSettings::getInstance().setString ("safeRecord", "0");

            // The mirror image of the test in startRecording(): the toggle is used when no flag is
            // "0", taking { "1", "1" } back to { "0", "0" }. The arming case asserts that it
            // starts from two disarmed inputs, so a case that records has to end this way.
            if (! armedInputs().contains ("0"))
                EngineActions::armOrDisarmAllInputs();
        }

        /** The MIDI strip of the clip in the tab, or null. */
        MidiEditingStrip* findMidiStrip (Clip& c)
        {
            // A depth-first search through the tab's component tree. It is a std::function because
            // the lambda has to call itself by name, which an auto variable can't do in its own
            // initialiser. Strips are built by the message loop some time after their clip, so a
            // null result can just mean "not yet", and callers poll for it with pumpUntil().
            std::function<MidiEditingStrip* (juce::Component&)> find = [&] (juce::Component& parent) -> MidiEditingStrip*
            {
                for (auto* child : parent.getChildren())
                {
                    // Compares the clip's address, not its name or time, so two clips that look
                    // alike can't be confused.
                    if (auto* strip = dynamic_cast<MidiEditingStrip*> (child); strip != nullptr && &strip->getMidiClip() == &c)
                        return strip;

                    if (auto* found = find (*child))
                        return found;
                }

                return nullptr;
            };

            // Guards the case where the tab has been closed while a caller is still polling.
            return tab != nullptr ? find (*tab) : nullptr;
        }

        /** The scanned test gain plug-in, loaded at the end of the first track's chain
            with the given program.
        */
        VSTPlugin& gainPlugin (int program)
        {
            // Scans the module, adds its description to the known plug-ins, inserts an instance
            // and waits until it has loaded. Each call inserts one more instance, so a case has to
            // work with the reference it gets back and not look for "the" gain plug-in in the
            // chain.
            auto* manager = FilterManager::getInstance();
            manager->initialise();
            // The module is the binary inside a VST3 bundle, but the format scans the bundle
            // folder. In the layout Gain.vst3/Contents/x86_64-linux/Gain.so the three parents are
            // the architecture folder, Contents and the bundle itself.
            const auto bundle = juce::File (juce::String (QUORVELLE_TEST_GAIN_VST3_MODULE))
                                    .getParentDirectory().getParentDirectory().getParentDirectory();
            juce::OwnedArray<juce::PluginDescription> found;

            for (auto* f : manager->pluginFormatManager.getFormats())
                if (f->getName() == "VST3")
                    f->findAllTypesForFile (found, bundle.getFullPathName());

            jassert (! found.isEmpty());
            manager->knownPluginList.addType (*found.getFirst());
            // The index -1 appends to the chain. The local smart pointer ends with this function,
            // so the returned reference relies on the filter list keeping the plug-in alive.
            auto filter = track (0).getFilterList()->insertFilter (VSTPlugin::create (*found.getFirst()), -1);
            auto* vst = dynamic_cast<VSTPlugin*> (filter.get());
            jassert (vst != nullptr);
            // The plug-in instance is created while the message loop runs, so the program can be
            // set only after it has appeared.
            quorvelle_test::pumpUntil ([vst] { return vst->getAudioPluginInstance() != nullptr; }, 10000);
            vst->setCurrentProgram (program, true);
            return *vst;
        }

        /** A MIDI clip on the first track from 1 s to 3 s with that many more takes of one
            note each, the first one playing.
        */
        Clip& clipWithTakes (int numTakes)
        {
            // The takes get the pitches 60, 61, 62 and so on, which tells them apart. How many
            // takes the clip then reports is better read from getTakeDescriptions() than worked
            // out from numTakes, since the clip's own content may count as one.
            auto* midi = dynamic_cast<MidiClip*> (&clip (0, 1.0, 2.0));
            jassert (midi != nullptr);

            for (int take = 0; take < numTakes; ++take)
            {
                juce::MidiMessageSequence s;
                s.addEvent (juce::MidiMessage::noteOn (1, 60 + take, (juce::uint8) 100), 0.0);
                s.addEvent (juce::MidiMessage::noteOff (1, 60 + take), 960.0);
                // Events added one at a time aren't linked. This call pairs the note-on with its
                // note-off, without which the note would have no known length.
                s.updateMatchedPairs();
                midi->addTake (s, false);
            }

            // Set after the last addTake(), so that the starting take is 0 whatever adding takes
            // does to the current one.
            midi->setCurrentTake (0);
            return *midi;
        }

        int countClips()
        {
            // Goes over the same kind of tracks that reset() empties, so within a case the total
            // counts just what the case and its script have made.
            int n = 0;

            for (auto* t : edit().getTracksOfType<ClipTrack>())
                n += t->getClips().size();

            return n;
        }

        // Replaces the selection unless add is true; selecting several objects takes a plain call
        // for the first and add = true for the rest.
        void select (Selectable& s, bool add = false)   { selection().select (&s, add); }

        /** The edit tab in front, stopped, nothing selected, no clips, a plain view. */
        void reset()
        {
            // Needed first, because cases such as showSettingsScreen leave another tab in front
            // and the next script is meant for the edit tab. Track heights, added tracks, tools,
            // tempos and settings are not put back here: a case that changes one of those either
            // restores it or measures from the value it read beforehand.
            EngineActions::showEditScreen();
            transport().stop (false, false, false, false);
            selection().deselectAll();

            // Counts down because removing a clip shortens the list: going up, each removal would
            // shift the next clip into the index just passed and it would be missed.
            for (auto* t : edit().getTracksOfType<ClipTrack>())
                for (int i = t->getClips().size(); --i >= 0;)
                    t->getClips()[i]->removeFromParent();

            // Called for its side effect, which is that at least two audio tracks exist. Cases
            // that use track (0) and track (1) count on it.
            track (1);
            view().setVisibleTimeRange (false, 0.0, 20.0);
            view().cursorPosition = 0.0;
            view().setMarkedRegion (0.0, 0.0);
            // Cleared last, so that a message caused by the clean-up or by the previous case can't
            // be taken for the next script's answer.
            responder.bubbles.clear();
            quorvelle_test::pumpMessageLoop (10);
        }

        juce::String lastBubble()
        {
            // Bubbles may still be on their way when a script returns, so the loop runs for a
            // moment first. An empty result means that none has come since reset() cleared the
            // list.
            quorvelle_test::pumpMessageLoop (30);
            return responder.bubbles.empty() ? juce::String() : responder.bubbles.back().text;
        }

        /** The "armed" flag of each input the edit stores, in order. */
        juce::StringArray armedInputs() const
        {
            // Reads the edit's stored state rather than the devices, which shows that arming
            // reaches the saved edit. Without a DEVICESEX child the loop runs over an invalid tree
            // and the list is empty; an input lacking the property contributes an empty string.
            juce::StringArray flags;

            for (auto device : edit().state.getChildWithName ("DEVICESEX"))
                flags.add (device["armed"].toString());

            return flags;
        }

        // Gives raw access to view properties that the cases read by their identifier. The null
        // undo manager keeps the creation of a missing child out of the undo history, which the
        // undo and redo cases depend on. A property that isn't set reads as false unless a default
        // is given.
        juce::ValueTree viewTree() const   { return edit().state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr); }

        // Shared with the device type registered in SetUp, which keeps its own reference to it.
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        EditTabProjects projects;
        ProjectItem::Ptr item;
        // Owned by the application's window manager, which deletes it in closeAllWindows(). It
        // dangles after that and must not be deleted here.
        MainWindow* window = nullptr;
        // A SafePointer, because the tab is deleted along with its window, which the quit script
        // closes in the middle of a test.
        juce::Component::SafePointer<EditTab> tab;
        juce::StringArray launched;
    };

    /** One built-in key: what to set up before its script runs and what to check after. */
    struct KeyCase
    {
        // Either function may be empty, and the loop tests for that before calling it. An ASSERT
        // inside one of them leaves just that function, so after a failed setUp the script and the
        // check still run.
        std::function<void()> setUp;
        std::function<void()> check;
    };
}

// Table-driven: the map holds a KeyCase for each accelerator id, and the loop walks the
// application's own action list, not the map. For each action it calls reset(), setUp, the script
// and check, in that order. The order of the cases is thus the action list's, so no case may rely
// on another having run before it. Quit is kept for the end, because it takes the window away.
TEST_F (DefaultKeyScriptsTest, EveryBuiltInKeyRunsWithoutErrorAndDoesWhatItsDescriptionSays)
{
    using Type = TrackItem::Type;
    auto& tools = MidiToolStatus::getInstance();
    auto& settings = UserSettings::getInstance();
    auto& recorder = getAutomationRecordManager (edit());
    // Inserted tempos and time signatures stay in the edit. Their cases put the cursor at 10 + 4 *
    // count seconds, so with one tempo the change lands at 14 s and leaves the beat length at 1 s,
    // which the step entry case measures, as it was.
    auto& tempos = edit().getTempoSequence();
    // Scratch variables from here to text: a case's setUp stores a clip, a count or an old value
    // in them and its check reads it back. The lambdas hold them by reference, so they have to
    // outlive the loop below, and a value left by one case means nothing to the next.
    Clip* a = nullptr;
    Clip* b = nullptr;
    VSTPlugin* gain = nullptr;
    bool flag = false;
    int count = 0;
    double number = 0.0;
    juce::String text;

    // Makes a case for a toggle: remembers the state before the script and expects the opposite
    // after it. As it works from either starting value, the toggle needn't be put back. The reader
    // is copied into both lambdas because the parameter is gone by the time they run.
    auto flips = [&] (std::function<bool()> read) -> KeyCase
    {
        return { [&flag, read] { flag = read(); }, [&flag, read] { EXPECT_EQ (read(), ! flag); } };
    };

    // The argument is used for its type alone, which is why callers pass a null pointer cast to
    // the wanted class. With no tab in front the dynamic_cast yields null and the answer is false.
    auto frontTabIs = [this] (auto* kind) { return dynamic_cast<decltype (kind)> (window->getContent().getCurrentTab()) != nullptr; };

    // Makes a case that starts the cursor at one time and expects it at another. The extra set-up
    // runs before the cursor is placed, so adding or selecting clips can't disturb the starting
    // time. For example, toEnd starts at 3.0 with a clip from 2.0 to 6.0 selected and must reach
    // 6.0, although another track has a clip ending at 10.0.
    auto cursorGoes = [&] (double from, std::function<void()> more, double to) -> KeyCase
    {
        return { [&, from, more] { if (more) more(); transport().setCurrentPosition (from, false, false); },
                 [&, to] { EXPECT_NEAR (view().cursorPosition.get(), to, 1.0e-6); } };
    };

    // Compares just the beginning of the message, so the rest of its wording can change. The
    // pointer is copied, which is enough for the string literals passed in.
    auto bubbleSays = [&] (const char* start) -> std::function<void()>
    {
        return [&, start] { EXPECT_TRUE (lastBubble().startsWith (start)) << lastBubble(); };
    };

    // The key shows the side panels with the named pane in front in the first one; a
    // pane the first side panel lacks leaves it as it is, without a message.
    auto paneShown = [&] (const char* name) -> std::function<void()>
    {
        // The name is copied into the returned lambda, while the view and the tab are reached when
        // the check runs.
        return [&, name]
        {
            EXPECT_TRUE (view().sidePanelsShown.get());
            ASSERT_NE (tab->getStripWindow(), nullptr);
            auto* panel = tab->getStripWindow()->getSidePanel (0);
            ASSERT_NE (panel, nullptr);

            if (auto* pane = panel->findPane (name))
            {
                EXPECT_EQ (panel->getCurrentPane(), pane);
                // The stored value can list the panes of several side panels, separated by commas.
                // The text before the first comma belongs to the first panel: "Clipboard,Files"
                // gives "Clipboard", and a value without a comma is taken whole.
                EXPECT_EQ (view().currentSidePanel.get().upToFirstOccurrenceOf (",", false, false), juce::String (name));
                EXPECT_TRUE (pane->isVisible());
            }
            else
            {
                EXPECT_TRUE (lastBubble().isEmpty()) << lastBubble();
            }
        };
    };

    // Clips from 1 s to 3 s and from 5 s to 7 s. Marking the selection therefore has to give 1.0
    // to 7.0, the gap included.
    auto twoClipsSelected = [&] { a = &clip (0, 1.0, 2.0); b = &clip (0, 5.0, 2.0); select (*a); select (*b, true); };

    // Each entry is an id, a set-up and a check. The numbers follow from the set-up: zooming a 10
    // s view in or out changes it by 1.4 s, to 8.6 or 11.4, and zoomToSelection shows 4 s around
    // the middle of a clip from 10.0 to 10.5, so 10.25 - 2 = 8.25 to 12.25. A repeated id would be
    // dropped silently by the map, which the size check after the loop would reveal.
    std::map<juce::String, KeyCase> cases {
        { "flipScreens",        { {}, [&] { EXPECT_TRUE (frontTabIs ((ProjectTab*) nullptr)); } } },
        { "showProjScreen",     { {}, [&] { EXPECT_TRUE (frontTabIs ((ProjectTab*) nullptr)); } } },
        { "showEditScreen",     { [&] { window->getContent().showWorkspace(); }, [&] { EXPECT_TRUE (frontTabIs ((EditTab*) nullptr)); } } },
        { "showSettingsScreen", { {}, [&] { EXPECT_TRUE (frontTabIs ((SettingsTab*) nullptr)); } } },
        { "saveEdit",           { [&] { item->getSourceFile().deleteFile(); }, [&] { EXPECT_TRUE (item->getSourceFile().existsAsFile()); } } },
        { "saveEditAs",         { [&] { count = (int) responder.fileRequests.size(); },
                                  [&] { EXPECT_EQ ((int) responder.fileRequests.size(), count + 1); } } },
        { "showHelp",           { [&] { launched.clear(); },
                                  [&] { ASSERT_EQ (launched.size(), 1); EXPECT_TRUE (launched[0].startsWith ("xdg-open https://")); } } },
        { "togglePopupHelp",    flips ([] { return PopupHelp::getInstance().isPopupHelpEnabled(); }) },
        // The mouse rests on a clip's strip: its help ("clip") shows in a bubble at once.
        { "showPopupHelpAtMousePos", { [&]
                                       {
                                           // Discards the help object that earlier cases may have
                                           // used, so that the one found in the check was created
                                           // after this point and carries no old text or bubble.
                                           delete PopupHelp::getInstanceWithoutCreating();
                                           a = &clip (0, 1.0, 4.0);
                                           juce::Component* strip = nullptr;
                                           // The strip has to be built and on the screen before
                                           // its centre means anything, hence the wait of up to 5
                                           // s.
                                           ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { strip = dynamic_cast<juce::Component*> (findMidiStrip (*a));
                                                                                         return strip != nullptr && strip->isShowing(); }, 5000));
                                           auto* peer = window->getPeer();
                                           ASSERT_NE (peer, nullptr);
                                           // The window's peer expects positions relative to its
                                           // own component, so the strip's centre is converted to
                                           // that space first.
                                           const auto centre = peer->getComponent().getLocalPoint (strip, strip->getLocalBounds().getCentre());
                                           // Sent through the peer as a mouse move without
                                           // buttons, so the framework's main mouse source itself
                                           // works out which component is under the pointer. The
                                           // script asks about that position, not about a
                                           // component it is given.
                                           peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre.toFloat(), {},
                                                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                                   juce::Time::currentTimeMillis());
                                           // The pointer may be over a child of the strip.
                                           // isParentOf() accepts a child at any depth but not the
                                           // strip itself, so that is compared separately.
                                           ASSERT_TRUE (strip->isParentOf (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
                                                         || juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == strip);
                                       },
                                       [&]
                                       {
                                           // Fetched without creating, so null here would mean
                                           // that the help was never asked for.
                                           auto* help = PopupHelp::getInstanceWithoutCreating();
                                           ASSERT_NE (help, nullptr);
                                           EXPECT_TRUE (quorvelle_test::pumpUntil ([help] { return help->getBubble() != nullptr; }, 2000))
                                               << help->getPendingText();
                                           EXPECT_EQ (help->getPendingText(), PopupHelp::getHelpTextForKey ("clip"));
                                           // Two empty strings would satisfy the comparison above,
                                           // so this makes sure that there is a text at all.
                                           EXPECT_TRUE (help->getPendingText().isNotEmpty());
                                       } } },

        { "startStopPlay",      flips ([&] { return transport().playing; }) },
        { "startPlaying",       { {}, [&] { EXPECT_TRUE (transport().playing); } } },
        { "stopPlaying",        { [&] { transport().play (false); }, [&] { EXPECT_FALSE (transport().playing); } } },
        { "stopAllPlaying",     { [&] { transport().play (false); }, [&] { EXPECT_FALSE (transport().playing); } } },
        { "forward",            { [&] { transport().setCurrentPosition (5.0, false, false); },
                                  [&] { quorvelle_test::pumpMessageLoop (400); EXPECT_GT (view().cursorPosition.get(), 5.0); transport().setFastForwardButtonDown (false); } } },
        { "back",               { [&] { transport().setCurrentPosition (10.0, false, false); },
                                  [&] { quorvelle_test::pumpMessageLoop (400); EXPECT_LT (view().cursorPosition.get(), 10.0); transport().setRewindButtonDown (false); } } },
        { "record",             { {}, bubbleSays ("Recording is only possible") } },
        { "stopRecordingAndDiscard", { [&] { transport().play (false); },
                                       [&] { EXPECT_FALSE (transport().playing); EXPECT_TRUE (lastBubble().startsWith ("Can only abort a recording")); } } },
        // A recording on the armed inputs is thrown away and starts again.
        { "stopRecordingAndRestart", { [&] { startRecording (false); },
                                       [&] { EXPECT_TRUE (transport().recording); EXPECT_TRUE (clipsOn (0).isEmpty()); stopRecording(); } } },
        // The new edit's two tracks have the fake device's inputs, disarmed: all get armed.
        { "armOrDisarmAllInputs", { [&] { ASSERT_EQ (armedInputs(), juce::StringArray ({ "0", "0" })); },
                                    [&] { EXPECT_EQ (armedInputs(), juce::StringArray ({ "1", "1" }));
                                          // Toggles the inputs back to disarmed. Cases that run
                                          // later, such as record with its "only possible"
                                          // message, need them that way.
                                          EngineActions::armOrDisarmAllInputs(); } } },
        { "toggleSafeRecord",   flips ([&] { return settings.getBool ("safeRecord", false); }) },
        // A safe recording ends.
        { "stopSafeRecord",     { [&] { startRecording (true); ASSERT_TRUE (transport().safeRecording); },
                                  [&] { EXPECT_FALSE (transport().recording); EXPECT_FALSE (transport().safeRecording); stopRecording(); } } },
        { "panic",              { [&] { transport().play (false); },
                                  [&] { EXPECT_FALSE (transport().playing); EXPECT_NE (transport().playbackContext, nullptr); } } },

        { "toggleLoop",         flips ([&] { return view().loopPlayback.get(); }) },
        { "toggleSnap",         flips ([&] { return view().snapToTimecode.get(); }) },
        { "toggleClick",        flips ([&] { return edit().isClickTrackActive(); }) },
        { "togglePunch",        flips ([&] { return (bool) viewTree().getProperty (ModelIds::recordPunchInOut); }) },
        { "toggleScroll",       flips ([&] { return view().scrollWhenPlaying.get(); }) },
        { "toggleMidiChase",    flips ([&] { return edit().isMidiTimecodeEnabled(); }) },
        { "toggleTimecode",     { [&] { EditMidiSync::setTimecodeFormat (edit(), 1); },
                                  [&] { EXPECT_EQ (EditMidiSync::getTimecodeFormat (edit()), 2); } } },
        { "toggleEtoE",         flips ([&] { return (bool) viewTree().getProperty (ModelIds::endToEnd, true); }) },
        { "automationPunchOut",      { [&] { if (! recorder.isWritingAutomation()) recorder.toggleWritingAutomation(); },
                                       [&] { EXPECT_FALSE (recorder.isRecordingAutomation()); EXPECT_TRUE (recorder.isWritingAutomation()); } } },
        { "automationPunchOutToEnd", { [&] { if (! recorder.isWritingAutomation()) recorder.toggleWritingAutomation(); },
                                       [&] { EXPECT_FALSE (recorder.isRecordingAutomation()); EXPECT_TRUE (recorder.isWritingAutomation()); } } },
        { "automationToggleMode",     flips ([&] { return recorder.isWritingAutomation(); }) },
        { "automationTogglePlayMode", flips ([&] { return recorder.isReadingAutomation(); }) },

        { "toStart",            cursorGoes (3.0, [&] { select (clip (0, 2.0, 4.0)); }, 2.0) },   // the selected clip's start
        { "toEnd",              cursorGoes (3.0, [&] { select (clip (0, 2.0, 4.0)); clip (1, 8.0, 2.0); }, 6.0) },
        { "toTopOfTracks",      { [&] { for (int i = 0; i < 15; ++i) track (i); view().scrollToTrackIndex (0, false, -60.0); },
                                  [&] { EXPECT_EQ (view().trackTop.get(), 0.0); } } },
        { "toEndOfTracks",      { [&] { for (int i = 0; i < 20; ++i) track (i).height = 150.0; view().scrollToTrackIndex (0, false, 0.0); },
                                  [&] { EXPECT_LT (view().trackTop.get(), 0.0); } } },
        { "moveToPrevMarker",   cursorGoes (8.0, [&] { MarkerManager (edit()).createMarker (view(), -1, 1, nullptr, 5.0, 0.0); }, 5.0) },
        { "moveToNextMarker",   cursorGoes (1.0, [&] { MarkerManager (edit()).createMarker (view(), -1, 1, nullptr, 5.0, 0.0); }, 5.0) },
        { "scrollTracksUp",     { [&] { for (int i = 0; i < 15; ++i) track (i); view().scrollToTrackIndex (0, false, -60.0); number = view().trackTop.get(); },
                                  [&] { EXPECT_EQ (view().trackTop.get(), number - 30.0); } } },
        { "scrollTracksDown",   { [&] { for (int i = 0; i < 15; ++i) track (i); view().scrollToTrackIndex (0, false, -60.0); number = view().trackTop.get(); },
                                  [&] { EXPECT_EQ (view().trackTop.get(), number + 30.0); } } },
        { "scrollTracksLeft",   { [&] { view().setVisibleTimeRange (false, 20.0, 30.0); view().cursorPosition = 25.0; },
                                  [&] { EXPECT_NEAR (view().viewLeft.get(), 19.0, 1.0e-6); EXPECT_NEAR (view().viewRight.get(), 29.0, 1.0e-6); } } },
        { "scrollTracksRight",  { [&] { view().setVisibleTimeRange (false, 20.0, 30.0); view().cursorPosition = 25.0; },
                                  [&] { EXPECT_NEAR (view().viewLeft.get(), 21.0, 1.0e-6); EXPECT_NEAR (view().viewRight.get(), 31.0, 1.0e-6); } } },
        { "zoomTracksIn",       { [&] { track (0).height = 100.0; }, [&] { EXPECT_NEAR (track (0).height.get(), 110.0, 1.0e-3); } } },
        { "zoomTracksOut",      { [&] { track (0).height = 110.0; }, [&] { EXPECT_NEAR (track (0).height.get(), 100.0, 1.0e-3); } } },
        { "moveUp",             { [&] { select (track (1)); }, [&] { EXPECT_TRUE (selection().isSelected (&track (0))); EXPECT_FALSE (selection().isSelected (&track (1))); } } },
        { "moveDown",           { [&] { select (track (0)); }, [&] { EXPECT_TRUE (selection().isSelected (&track (1))); EXPECT_FALSE (selection().isSelected (&track (0))); } } },
        { "moveLeft",           { [&] { a = &clip (0, 1.0, 2.0); b = &clip (0, 5.0, 2.0); select (*b); },
                                  [&] { EXPECT_TRUE (selection().isSelected (a)); EXPECT_FALSE (selection().isSelected (b)); } } },
        { "moveRight",          { [&] { a = &clip (0, 1.0, 2.0); b = &clip (0, 5.0, 2.0); select (*a); },
                                  [&] { EXPECT_TRUE (selection().isSelected (b)); EXPECT_FALSE (selection().isSelected (a)); } } },
        { "moveToHome",         { [&] { select (track (1)); }, [&] { EXPECT_TRUE (selection().isSelected (&track (0))); EXPECT_EQ (selection().getNumObjectsSelected(), 1); } } },
        { "moveToEnd",          { [&] { track (2); select (track (0)); },
                                  [&] { EXPECT_TRUE (selection().isSelected (edit().getTracksOfType<AudioTrack>().getLast())); EXPECT_FALSE (selection().isSelected (&track (0))); } } },
        { "zoomIn",             { [&] { view().setVisibleTimeRange (false, 10.0, 20.0); view().cursorPosition = 15.0; },
                                  [&] { EXPECT_NEAR (view().viewRight.get() - view().viewLeft.get(), 8.6, 1.0e-4); } } },
        { "zoomOut",            { [&] { view().setVisibleTimeRange (false, 10.0, 20.0); view().cursorPosition = 15.0; },
                                  [&] { EXPECT_NEAR (view().viewRight.get() - view().viewLeft.get(), 11.4, 1.0e-4); } } },
        { "zoomToFit",          { [&] { clip (0, 30.0, 10.0); view().setVisibleTimeRange (false, 100.0, 101.0); },
                                  [&] { EXPECT_LE (view().viewLeft.get(), 30.0); EXPECT_GE (view().viewRight.get(), 40.0); } } },
        { "zoomToFitBothWays",  { [&] { clip (0, 30.0, 10.0); view().setVisibleTimeRange (false, 100.0, 101.0); track (0).height = 400.0; },
                                  [&] { EXPECT_LE (view().viewLeft.get(), 30.0); EXPECT_GE (view().viewRight.get(), 40.0); EXPECT_LT (track (0).height.get(), 400.0); } } },
        { "zoomToFewSecs",      { [&] { view().setVisibleTimeRange (false, 0.0, 100.0); view().cursorPosition = 30.0; },
                                  [&] { EXPECT_NEAR (view().viewLeft.get(), 25.0, 1.0e-6); EXPECT_NEAR (view().viewRight.get(), 35.0, 1.0e-6); } } },
        { "zoomToRegion",       { [&] { view().setMarkedRegion (5.0, 3.0); view().cursorPosition = 4.0; },
                                  [&] { EXPECT_NEAR (view().viewLeft.get(), -1.0, 1.0e-6); EXPECT_NEAR (view().viewRight.get(), 9.0, 1.0e-6); } } },
        { "zoomToSelection",    { [&] { select (clip (0, 10.0, 0.5)); view().cursorPosition = 10.0; },
                                  [&] { EXPECT_NEAR (view().viewLeft.get(), 8.25, 1.0e-6); EXPECT_NEAR (view().viewRight.get(), 12.25, 1.0e-6); } } },
        { "growShrinkTrack",    { [&] { select (track (0)); number = track (0).height.get(); }, [&] { EXPECT_NE (track (0).height.get(), number); } } },
        { "zoomToFitTracks",    { [&] { track (0).height = 400.0; track (1).height = 400.0; },
                                  [&] { EXPECT_LT (track (0).height.get(), 400.0); EXPECT_LT (track (1).height.get(), 400.0); } } },
        { "allTracksToDefaultHeight", { [&] { track (0).height = 200.0; }, [&] { EXPECT_NE (track (0).height.get(), 200.0); } } },
        { "expandTrack",        { [&] { auto* f = edit().insertNewFolderTrack ({}, nullptr, false); select (*f); flag = f->expanded.get(); },
                                  [&] { EXPECT_NE (edit().getTracksOfType<FolderTrack>().getLast()->expanded.get(), flag); } } },
        // The big meters cover every lane of the window; switched off again after.
        { "showHideBigMeters",  { {}, [&]
                                  {
                                      juce::Array<TrackItemHolder*> lanes;
                                      // Collects the lanes from the component tree, so the number
                                      // isn't fixed here and follows the tracks that earlier cases
                                      // have added.
                                      collectTrackItemHolders (*tab, lanes);
                                      EXPECT_TRUE (TrackItemHolder::isBigInputMeterShown());
                                      // With no lanes at all, the comparison below would hold as 0
                                      // == 0.
                                      EXPECT_GE (lanes.size(), 2);
                                      EXPECT_EQ (countLanesCoveredByBigMeters (*tab), lanes.size());
                                      // The flag is read without any window or lane object, so it
                                      // is shared, and leaving it on would cover the lanes for
                                      // every later case.
                                      setBigInputLevelMetersShown (false);
                                      EXPECT_EQ (countLanesCoveredByBigMeters (*tab), 0);
                                  } } },
        { "showHideInputs",     flips ([&] { return view().inputsVisible.get(); }) },
        { "showHideOutputs",    flips ([&] { return view().filtersVisible.get(); }) },
        { "showHideLeftPane",   flips ([&] { return view().sidePanelsShown.get(); }) },
        { "showHideControls",   flips ([&] { return view().controlsVisible.get(); }) },
        { "showHideAllPanes",   { [&] { view().sidePanelsShown = false; view().filtersVisible = false; view().controlsVisible = false; },
                                  [&] { EXPECT_TRUE (view().sidePanelsShown.get() && view().filtersVisible.get() && view().controlsVisible.get()); } } },
        { "toggleTempoVisible", flips ([&] { return view().tempoTrackVisible.get(); }) },

        { "del",                { [&] { select (clip (0, 1.0, 1.0)); }, [&] { EXPECT_EQ (countClips(), 0); } } },
        { "cut",                { [&] { Clipboard::getInstance()->clear(); select (clip (0, 1.0, 1.0)); },
                                  [&] { EXPECT_EQ (countClips(), 0); EXPECT_FALSE (Clipboard::getInstance()->getItems().isEmpty()); } } },
        { "copy",               { [&] { Clipboard::getInstance()->clear(); select (clip (0, 1.0, 1.0)); },
                                  [&] { EXPECT_EQ (countClips(), 1); EXPECT_FALSE (Clipboard::getInstance()->getItems().isEmpty()); } } },
        { "paste",              { [&] { select (clip (0, 1.0, 1.0)); EngineActions::copy(); selection().deselectAll(); select (track (1)); view().cursorPosition = 4.0; },
                                  [&] { EXPECT_EQ (countClips(), 2); } } },
        { "pasteInsert",        { [&] { select (clip (0, 1.0, 1.0)); EngineActions::copy(); selection().deselectAll(); view().cursorPosition = 4.0; },
                                  [&] { EXPECT_EQ (countClips(), 2); } } },
        { "duplicate",          { [&] { select (clip (0, 1.0, 1.0)); }, [&] { EXPECT_EQ (countClips(), 2); } } },
        { "copyToEdit",         { [&] { select (clip (0, 1.0, 1.0)); }, bubbleSays ("This function only works if you first select one or more items from a project") } },
        { "delWithSource",      { [&] { select (clip (0, 1.0, 1.0)); }, [&] { EXPECT_EQ (countClips(), 0); EXPECT_TRUE (responder.boxes.empty()); } } },
        { "selectAll",          { [&] { a = &clip (0, 1.0, 1.0); b = &clip (0, 3.0, 1.0); select (*a); }, [&] { EXPECT_TRUE (selection().isSelected (b)); } } },
        { "deselectAll",        { [&] { select (clip (0, 1.0, 1.0)); }, [&] { EXPECT_EQ (selection().getNumObjectsSelected(), 0); } } },
        { "undo",               { [&] { edit().getUndoManager().beginNewTransaction(); track (0).setName ("Before");
                                        // Each rename gets a transaction of its own. In a single
                                        // one, undo would take back both and land on the track's
                                        // original name instead of "Before".
                                        edit().getUndoManager().beginNewTransaction(); track (0).setName ("After");
                                        // Closes the second rename's transaction, so that nothing
                                        // the script does can join it.
                                        edit().getUndoManager().beginNewTransaction(); },
                                  [&] { EXPECT_EQ (track (0).getName(), "Before"); } } },
        { "redo",               { [&] { edit().getUndoManager().beginNewTransaction(); track (0).setName ("Before");
                                        // Separates the two renames, as in the undo case, so that
                                        // one step lies between "Before" and "After".
                                        edit().getUndoManager().beginNewTransaction(); track (0).setName ("After");
                                        // Undoes the second rename, leaving the track at "Before",
                                        // since redo needs an undone step to bring back.
                                        edit().getUndoManager().beginNewTransaction(); edit().undoOrRedo (true); },
                                  [&] { EXPECT_EQ (track (0).getName(), "After"); } } },
        { "nudgeLeft",          { [&] { select (*(a = &clip (0, 4.0, 1.0))); }, [&] { EXPECT_LT (a->getStartTime(), 4.0); } } },
        { "nudgeRight",         { [&] { select (*(a = &clip (0, 4.0, 1.0))); }, [&] { EXPECT_GT (a->getStartTime(), 4.0); } } },
        { "nudgeUp",            { [&] { select (*(a = &clip (1, 4.0, 1.0))); }, [&] { EXPECT_EQ (a->getTrack(), &track (0)); } } },
        { "nudgeDown",          { [&] { select (*(a = &clip (0, 4.0, 1.0))); }, [&] { EXPECT_EQ (a->getTrack(), &track (1)); } } },
        { "split",              { [&] { select (clip (0, 2.0, 4.0)); view().cursorPosition = 4.0; },
                                  [&] { ASSERT_EQ (clipsOn (0).size(), 2); EXPECT_NEAR (clipsOn (0)[1]->getStartTime(), 4.0, 1.0e-6); } } },
        { "moveStartToCursor",  { [&] { select (*(a = &clip (0, 2.0, 1.0))); view().cursorPosition = 5.0; }, [&] { EXPECT_NEAR (a->getStartTime(), 5.0, 1.0e-6); } } },
        { "moveEndToCursor",    { [&] { select (*(a = &clip (0, 2.0, 1.0))); view().cursorPosition = 5.0; }, [&] { EXPECT_NEAR (a->getEndTime(), 5.0, 1.0e-6); } } },
        { "autoXfade",          { [&] { clip (0, 1.0, 4.0, Type::wave); select (*(a = &clip (0, 4.0, 4.0, Type::wave))); },
                                  [&] { EXPECT_GT (dynamic_cast<AudioClipBase*> (a)->fadeIn.get(), 0.0); } } },
        { "muteClip",           { [&] { select (*(a = &clip (0, 1.0, 1.0))); }, [&] { EXPECT_TRUE (a->isMuted()); } } },
        { "groupSelectedClips", { twoClipsSelected, [&] { EXPECT_TRUE (a->isPartOfGroup()); EXPECT_EQ (a->groupId.get(), b->groupId.get()); } } },
        { "ungroupSelectedClips", { [&] { twoClipsSelected(); AcceleratorScriptActions::createFunctionMaps().voidFunctions["groupSelectedClips"](); },
                                    [&] { EXPECT_FALSE (a->isPartOfGroup()); EXPECT_FALSE (b->isPartOfGroup()); EXPECT_TRUE (selection().isSelected (a)); } } },
        { "pitchUpSemiTone",    { [&] { select (*(a = &clip (0, 1.0, 1.0, Type::wave))); }, [&] { EXPECT_EQ (dynamic_cast<AudioClipBase*> (a)->pitchChange.get(), 1.0f); } } },
        { "pitchDownSemiTone",  { [&] { select (*(a = &clip (0, 1.0, 1.0, Type::wave))); }, [&] { EXPECT_EQ (dynamic_cast<AudioClipBase*> (a)->pitchChange.get(), -1.0f); } } },
        { "pitchUpOctave",      { [&] { select (*(a = &clip (0, 1.0, 1.0, Type::wave))); }, [&] { EXPECT_EQ (dynamic_cast<AudioClipBase*> (a)->pitchChange.get(), 12.0f); } } },
        { "pitchDownOctave",    { [&] { select (*(a = &clip (0, 1.0, 1.0, Type::wave))); }, [&] { EXPECT_EQ (dynamic_cast<AudioClipBase*> (a)->pitchChange.get(), -12.0f); } } },
        { "muteTrack",          { [&] { select (track (0)); track (0).setMute (false); }, [&] { EXPECT_TRUE (track (0).isMuted (false)); track (0).setMute (false); } } },
        { "soloTrack",          { [&] { select (track (0)); track (0).setSolo (false); }, [&] { EXPECT_TRUE (track (0).isSolo (false)); track (0).setSolo (false); } } },
        { "moveToBack",         { [&] { a = &clip (0, 1.0, 6.0); b = &clip (0, 3.0, 6.0); select (*b); quorvelle_test::pumpMessageLoop (100); },
                                  [&] { EXPECT_TRUE (selection().isSelected (a)); EXPECT_FALSE (selection().isSelected (b)); } } },
        { "clearRegion",        { [&] { select (clip (0, 1.0, 4.0)); view().setMarkedRegion (2.0, 3.0); },
                                  [&] { ASSERT_EQ (clipsOn (0).size(), 2); EXPECT_NEAR (clipsOn (0)[1]->getStartTime(), 3.0, 1.0e-6); } } },
        { "deleteRegion",       { [&] { select (clip (0, 1.0, 4.0)); view().setMarkedRegion (2.0, 3.0); },
                                  [&] { ASSERT_EQ (clipsOn (0).size(), 2); EXPECT_NEAR (clipsOn (0)[1]->getStartTime(), 2.0, 1.0e-6); } } },
        { "deleteRegionAllTrack", { [&] { select (clip (0, 1.0, 4.0)); b = &clip (0, 8.0, 1.0); view().setMarkedRegion (2.0, 3.0); },
                                    [&] { EXPECT_NEAR (b->getStartTime(), 7.0, 1.0e-6); } } },
        { "enablePlugin",       { [&] { auto* f = track (0).getFilterList()->getFilters().getLast(); ASSERT_NE (f, nullptr); select (*f); flag = f->isEnabled(); },
                                  [&] { auto* f = track (0).getFilterList()->getFilters().getLast(); EXPECT_TRUE (f->isEnabled() != flag || ! f->canBeDisabled()); } } },
        // The test gain plug-in's programs: "Unity", "Half", "Quarter".
        { "nextPluginPreset",   { [&] { gain = &gainPlugin (0); select (*gain); },
                                  [&] { EXPECT_EQ (gain->getCurrentProgram(), 1); } } },
        { "prevPluginPreset",   { [&] { gain = &gainPlugin (2); select (*gain); },
                                  [&] { EXPECT_EQ (gain->getCurrentProgram(), 1); } } },
        // A clip of three takes, the first playing: the previous take wraps round to the
        // last, the next is the second; a clip without takes beside it is left alone.
        { "prevTake",           { [&] { a = &clipWithTakes (3); b = &clip (0, 5.0, 1.0); select (*a); select (*b, true);
                                        // The last index is taken from the clip's own count: with
                                        // four takes, going back from take 0 has to end at 3. At
                                        // least three are required, so that the last take can't
                                        // also be the next one, and a script that steps the wrong
                                        // way is noticed.
                                        count = a->getTakeDescriptions().size(); ASSERT_GE (count, 3); },
                                  [&] { EXPECT_EQ (a->getCurrentTake(), count - 1); EXPECT_EQ (b->getCurrentTake(), 0); } } },
        { "nextTake",           { [&] { a = &clipWithTakes (3); select (*a); },
                                  [&] { EXPECT_EQ (a->getCurrentTake(), 1); } } },
        { "resetOverloads",     { {}, {} } },   // checked with a meter below
        { "lockProperties",     flips ([&] { return tab->getDetailComponentHolder()->isLocked(); }) },
        { "insertMidiClip",     { [&] { select (track (1)); }, [&] { ASSERT_EQ (clipsOn (1).size(), 1); EXPECT_EQ (clipsOn (1)[0]->type, Type::midi); } } },
        { "insertStepClip",     { [&] { select (track (1)); }, [&] { ASSERT_EQ (clipsOn (1).size(), 1); EXPECT_EQ (clipsOn (1)[0]->type, Type::step); } } },
        { "insertTrack",        { [&] { count = edit().getTracksOfType<AudioTrack>().size(); }, [&] { EXPECT_EQ (edit().getTracksOfType<AudioTrack>().size(), count + 1); } } },
        { "insertFolderTrack",  { [&] { count = edit().getTracksOfType<FolderTrack>().size(); }, [&] { EXPECT_EQ (edit().getTracksOfType<FolderTrack>().size(), count + 1); } } },
        { "insertTempoChange",  { [&] { count = tempos.getNumTempos(); view().cursorPosition = 10.0 + 4.0 * count; },
                                  [&] { EXPECT_EQ (tempos.getNumTempos(), count + 1); } } },
        { "insertTimeSigChange", { [&] { count = tempos.getNumTimeSigs(); view().cursorPosition = 10.0 + 4.0 * count; },
                                   [&] { EXPECT_EQ (tempos.getNumTimeSigs(), count + 1); } } },
        { "insertPitchChange",  { [&] { count = edit().getPitchSequence().getNumPitches(); view().cursorPosition = 10.0 + 4.0 * count; },
                                  [&] { EXPECT_EQ (edit().getPitchSequence().getNumPitches(), count + 1); } } },
        { "importAudioFile",    { [&] { count = (int) responder.fileRequests.size(); },
                                  [&] { EXPECT_EQ ((int) responder.fileRequests.size(), count + 1); } } },
        { "launchExternalEditor", { [&] { select (clip (0, 1.0, 1.0)); }, bubbleSays ("No audio clips were selected") } },
        { "showClipboard",      { [&] { view().sidePanelsShown = false; view().currentSidePanel = "Files"; }, paneShown ("Clipboard") } },
        { "midiControllerMappingWindow", { [&] { count = (int) responder.dialogsRun.size(); },
                                           [&] { ASSERT_EQ ((int) responder.dialogsRun.size(), count + 1);
                                                 EXPECT_EQ (responder.dialogsRun.back(), TRANS("MIDI Controller Mappings")); } } },
        { "showHideVideo",      flips ([&] { return view().videoActive.get(); }) },
        { "showSearchSidePane", { [&] { view().sidePanelsShown = false; view().currentSidePanel = "Files"; }, paneShown ("Search") } },
        { "toggleAutoLock",     flips ([&] { return (bool) viewTree().getProperty (ModelIds::automationLocked); }) },
        { "renameSelectedTrack", { {}, bubbleSays ("No track selected") } },
        { "markIn",             { [&] { view().setMarkedRegion (2.0, 6.0); transport().setCurrentPosition (4.0, false, false); },
                                  [&] { EXPECT_EQ (view().getMarkedRegion(), juce::Range<double> (4.0, 6.0)); } } },
        { "markOut",            { [&] { view().setMarkedRegion (2.0, 6.0); transport().setCurrentPosition (4.0, false, false); },
                                  [&] { EXPECT_EQ (view().getMarkedRegion(), juce::Range<double> (2.0, 4.0)); } } },
        { "markSelected",       { twoClipsSelected, [&] { EXPECT_EQ (view().getMarkedRegion(), juce::Range<double> (1.0, 7.0)); } } },
        { "pageBack",           cursorGoes (6.0, [&] { clip (0, 2.0, 2.0); }, 4.0) },
        { "pageForward",        cursorGoes (1.0, [&] { clip (0, 2.0, 2.0); }, 2.0) },
        { "toMarkIn",           cursorGoes (9.0, [&] { view().setMarkedRegion (6.0, 3.0); }, 3.0) },
        { "toMarkOut",          cursorGoes (0.0, [&] { view().setMarkedRegion (6.0, 3.0); }, 6.0) },
        { "toggleMarkerViewMode", { [&] { view().markerMode = 1; }, [&] { EXPECT_EQ (view().markerMode.get(), 2); } } },
        { "midiSelect",         { [&] { tools.setCurrentTool (MidiTool::pencil); }, [&] { EXPECT_EQ (tools.currentTool, MidiTool::selection); } } },
        { "midiPencil",         { [&] { tools.setCurrentTool (MidiTool::selection); }, [&] { EXPECT_EQ (tools.currentTool, MidiTool::pencil); } } },
        { "midiEraser",         { [&] { tools.setCurrentTool (MidiTool::selection); }, [&] { EXPECT_EQ (tools.currentTool, MidiTool::eraser); } } },
        { "midiLine",           { [&] { tools.setCurrentTool (MidiTool::selection); }, [&] { EXPECT_EQ (tools.currentTool, MidiTool::line); } } },
        { "midiVelocities",     flips ([&] { return tools.showVelocities; }) },
        { "midiControllers",    flips ([&] { return tools.showControllers; }) },
        { "midiMute",           flips ([&] { return tools.playGuideNotes; }) },
        { "midiStepEntryEnable", flips ([&] { return tools.stepEntryEnabled; }) },
        // A clip's note editor last pressed, step entry on, half-beat notes: the rest moves
        // the cursor on by half a beat (120 bpm).
        { "midiStepEntryRest",  { [&]
                                  {
                                      // The old height is kept in number and restored by the
                                      // check, as reset() leaves heights alone.
                                      number = track (0).height.get();
                                      track (0).height = 200.0;
                                      a = &clip (0, 0.0, 8.0);
                                      MidiEditingStrip* strip = nullptr;
                                      // The strip shows its note editors only after the message
                                      // loop has laid it out at the new height, and the press
                                      // below needs them.
                                      ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { strip = findMidiStrip (*a);
                                                                                    return strip != nullptr && strip->isShowingEditors(); }, 5000));
                                      strip->noteEditingMouseDown();
                                      // The tool settings are shared by the whole application, so
                                      // the note length is saved in count for the check to put
                                      // back.
                                      count = tools.defaultNoteLength;
                                      // Half a beat in ticks. At 120 bpm a beat lasts 0.5 s and
                                      // half of it 0.25 s, so a rest entered at 1.0 s has to leave
                                      // the cursor at 1.25 s.
                                      tools.defaultNoteLength = MidiToolStatus::ticksPerBeat / 2;
                                      tools.stepEntryEnabled = true;
                                      view().setCursorPosition (1.0, false);
                                  },
                                  [&]
                                  {
                                      EXPECT_NEAR (view().cursorPosition.get(), 1.25, 1.0e-6);
                                      // These three lines undo the set-up. With step entry left on
                                      // or the note length changed, later MIDI cases would start
                                      // from a different state.
                                      tools.stepEntryEnabled = false;
                                      tools.defaultNoteLength = count;
                                      track (0).height = number;
                                  } } },
        { "midiAutoShowToolbar", flips ([&] { return settings.getBool ("autoShowMidiToolbar", true); }) },
    };

    // The list of built-in actions, each a tree with its accelerator id, command id and script.
    // The scripts are thus the ones that the application itself runs.
    const auto& actions = getMacros().getActionList();
    int run = 0;

    for (auto& action : actions)
    {
        const auto id = action["acceleratorID"].toString();

        // Actions without an accelerator id are not keys of this table. Quit would delete the tab
        // that all later cases use.
        if (id.isEmpty() || id == "quit")
            continue;

        auto found = cases.find (id);
        // A key added to the application without a case here ends the test with its id in the
        // message, so the table can't fall behind unnoticed.
        ASSERT_NE (found, cases.end()) << "no case for " << id;
        SCOPED_TRACE (id.toStdString());

        reset();

        if (found->second.setUp)
            found->second.setUp();

        juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) (int) action["commandID"]);
        // The script runs as for a key going down, where the default is false. Keys that act while
        // held, such as forward and back, need this, and as no key-up follows, their checks
        // release the button themselves.
        info.isKeyDown = true;
        // runScript() returns the error text, and an empty string means the script ran through. An
        // unknown function name shows up here.
        EXPECT_EQ (getMacros().runScript (action["script"].toString(), info), "") << id;

        if (found->second.check)
            found->second.check();

        ++run;
    }

    // The first count is of keys that ran, the second of entries in the map. As each key that ran
    // had to find its case, equal numbers also show that no entry is left over for a key that is
    // gone. Adding a key means changing both.
    EXPECT_EQ (run, 143);   // and "quit" below
    EXPECT_EQ (cases.size(), 143u);

    // The window closes when the application quits, once the changed edit is let go.
    reset();
    // Queued beforehand, because the question comes up while the quit script is still running.
    responder.yesNoCancelAnswers.push_back (2);
    EXPECT_EQ (getMacros().runScript ("Quorvelle.quit();", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    // The quit goes on in the message loop after the script has returned, so the windows are
    // looked at only after it has been pumped.
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_TRUE ((*app)->getWindowManager().getMainWindows().isEmpty());
}

// Uses a meter with its own level measurer, independent of the edit's audio: the overload is
// produced by a buffer, seen on the meter, and must be gone once the key's script has run.
TEST_F (DefaultKeyScriptsTest, ResettingOverloadsClearsAMeterShownInTheWindow)
{
    LevelMeasurer measurer;
    LevelMeterComponent meter (measurer, "M", true);
    meter.setSize (10, 100);
    juce::AudioBuffer<float> loud (2, 256);

    // A sine with a peak of 1.3, above full scale at 1.0. One cycle takes 32 samples, so sample 8
    // is the first peak, sin (pi / 2) = 1, and 256 samples hold eight cycles.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            loud.setSample (c, i, 1.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 32.0));

    meter.updateLevels();
    measurer.processBuffer (loud, 0, 256);
    // The meter picks up what the measurer has found when it is updated, so the overload isn't
    // expected on it before this call.
    meter.updateLevels();
    // Without this, the final check would also pass if the meter had never shown an overload.
    ASSERT_TRUE (meter.isOverloadShown (0));

    // Finds the key's action with a lambda that is called on the spot. The pointer refers into the
    // macros' own list, so it is good as long as that list isn't changed. The cast null gives both
    // returns the same type, as the deduced return type requires.
    auto* action = [this]
    {
        for (auto& a : getMacros().getActionList())
            if (a["acceleratorID"].toString() == "resetOverloads")
                return &a;

        return (const juce::ValueTree*) nullptr;
    }();

    ASSERT_NE (action, nullptr);
    EXPECT_EQ (getMacros().runScript ((*action)["script"].toString(), juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    meter.updateLevels();
    EXPECT_FALSE (meter.isOverloadShown (0));
}

// Calls the script function directly with each identifier, where the table above goes through the
// keys. The side panels start hidden with some other pane current, so both being shown and
// changing pane can be seen.
TEST_F (DefaultKeyScriptsTest, ShowSidePanelBringsThePaneOfItsIdentifierToTheFrontOfTheFirstSidePanel)
{
    // The identifier is what a script passes and the pane is the name the panel uses. They differ
    // in case, which matters for the last check of this test.
    struct Case { const char* identifier; const char* pane; };
    const Case cases[] =
    {
        { "files", "Files" }, { "tracks", "Tracks" }, { "search", "Search" }, { "notifications", "Notifications" },
        { "markers", "Markers" }, { "clipboard", "Clipboard" },
    };

    // The tab's strip window, which hides the fixture's main window of the same name in this test.
    auto* window = tab->getStripWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_GE (window->getNumSidePanels(), 1);
    auto* panel = window->getSidePanel (0);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        reset();
        view().sidePanelsShown = false;
        // Starts from a pane other than the expected one: "Files" for the clipboard and
        // "Clipboard" for the rest. Otherwise a script that did nothing could pass.
        view().currentSidePanel = juce::String (c.pane) == "Clipboard" ? "Files" : "Clipboard";
        // Kept for the branch where the first panel lacks the pane, when the stored value has to
        // stay as it was.
        const auto before = view().currentSidePanel.get();

        EXPECT_EQ (getMacros().runScript ("Quorvelle.showSidePanel ('" + juce::String (c.identifier) + "');",
                                          juce::ApplicationCommandTarget::InvocationInfo (0)), "");
        quorvelle_test::pumpMessageLoop (20);
        EXPECT_TRUE (view().sidePanelsShown.get());

        if (auto* pane = panel->findPane (c.pane))
        {
            EXPECT_EQ (view().currentSidePanel.get(), juce::String (c.pane));
            EXPECT_EQ (panel->getCurrentPane(), pane);
            EXPECT_TRUE (pane->isVisible());
        }
        else
        {
            EXPECT_EQ (view().currentSidePanel.get(), before);
            EXPECT_TRUE (lastBubble().isEmpty()) << lastBubble();
        }
    }

    // No presets pane: the side panels are shown and nothing else changes. An unknown
    // identifier changes nothing and says so.
    reset();
    view().sidePanelsShown = false;
    view().currentSidePanel = "Files";
    EXPECT_EQ (getMacros().runScript ("Quorvelle.showSidePanel ('presets');", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    EXPECT_TRUE (view().sidePanelsShown.get());
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files"));
    EXPECT_TRUE (lastBubble().isEmpty()) << lastBubble();

    // Hidden again, so that the check below can tell that an unknown identifier doesn't even show
    // the panels.
    view().sidePanelsShown = false;
    // Identifiers are case-sensitive: "files" was accepted above, while "Files", the pane's name,
    // is unknown.
    EXPECT_EQ (getMacros().runScript ("Quorvelle.showSidePanel ('Files');", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    EXPECT_FALSE (view().sidePanelsShown.get());
    EXPECT_TRUE (lastBubble().startsWith ("Unknown panel identifier")) << lastBubble();
}

// Covers the way from files in the browser pane to clips in the edit. It runs the insert script
// once with nothing selected and once with two files, counts the questions asked on the way,
// undoes the insert, and then checks that a running preview is stopped by its script.
TEST_F (DefaultKeyScriptsTest, InsertClipsFromSidePanelPutsTheFilesSelectedThereOnTracksOfTheirOwnAndStopPreviewsStopsThem)
{
    reset();
    auto* strip = tab->getStripWindow();
    ASSERT_NE (strip, nullptr);
    auto* pane = strip->showBrowserPanel (0);
    ASSERT_NE (pane, nullptr);
    // The list needs to be laid out with room for rows, as the test selects rows in it.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([pane] { return pane->isShowing() && pane->fileList.getHeight() > 40; }, 10000));

    const auto folder = temp.folder.getChildFile ("Loops");
    quorvelle_test::WaveFileFormat format;
    // This length comes back below as the expected length of both clips.
    format.seconds = 1.5;
    const auto bass = folder.getChildFile ("Bass.wav"), drums = folder.getChildFile ("Drums.wav");
    folder.createDirectory();
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (1, format).copyFileTo (bass));
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (2, format).copyFileTo (drums));
    // The folder is listed in the background. The wait asks for both conditions, so neither an
    // unfinished listing nor the previous folder's files are used.
    pane->changeFolder (folder.getFullPathName());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([pane] { return ! pane->isListing() && pane->fileList.getFiles().size() == 2; }, 10000));

    // The pump lets messages posted by the insert arrive before the caller counts clips or
    // bubbles.
    auto insert = [&]
    {
        EXPECT_EQ (getMacros().runScript ("Quorvelle.insertClipsFromSidePanel();", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
        quorvelle_test::pumpMessageLoop (20);
    };

    // Nothing selected in the side panel: nothing is inserted.
    pane->fileList.listBox.deselectAllRows();
    insert();
    EXPECT_EQ (countClips(), 0);
    EXPECT_TRUE (lastBubble().isEmpty()) << lastBubble();

    // Both files: each on a track of its own from the insert track on, both at the insert
    // time, without a layout question, as one undo step. They lie outside the project's
    // folder: one question whether to copy them in, answered "Don't Copy" for both, then
    // one whether to detect the tempo of their clips, answered "No".
    view().insertPointTrackID = track (0).itemID;
    view().insertPointTime = 3.0;
    // Keeps the insert point where it has just been put, whatever is selected afterwards.
    view().insertPointFollowsSelection = false;
    pane->fileList.listBox.selectRow (pane->fileList.getFiles().indexOf (bass));
    // The last argument keeps the rows already selected. The plain call before it deselects the
    // others first, so the pair leaves exactly these two rows selected.
    pane->fileList.listBox.selectRow (pane->fileList.getFiles().indexOf (drums), false, false);
    const auto questionsBefore = responder.boxes.size();
    const auto dialogsBefore = responder.dialogsRun.size();
    // Answers are taken in the order they were queued, one for each dialog, so the answer about
    // copying has to come before the one about the tempo.
    responder.dialogAnswers.push_back (answerCopy (2, true));
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 2; });
    // Opens a new transaction, so the undo further down can't reach back to anything before the
    // insert.
    edit().getUndoManager().beginNewTransaction();
    insert();
    // Exactly two dialogs for two files: a question repeated for the second file would make it
    // more, and would also run out of queued answers.
    ASSERT_EQ (responder.dialogsRun.size(), dialogsBefore + 2);
    EXPECT_EQ (responder.dialogsRun.back(), "Detect Tempo");

    ASSERT_EQ (clipsOn (0).size(), 1);
    ASSERT_EQ (clipsOn (1).size(), 1);
    EXPECT_EQ (countClips(), 2);
    EXPECT_EQ (clipsOn (0)[0]->getName(), juce::String ("Bass"));
    EXPECT_EQ (clipsOn (1)[0]->getName(), juce::String ("Drums"));

    for (int t = 0; t < 2; ++t)
    {
        EXPECT_NEAR (clipsOn (t)[0]->getStartTime(), 3.0, 1.0e-6);
        // The length comes from a whole number of samples in the file, so it gets a wider
        // tolerance than the start time.
        EXPECT_NEAR (clipsOn (t)[0]->getLength(), 1.5, 1.0e-3);
    }

    EXPECT_EQ (responder.boxes.size(), questionsBefore) << "the insert asked how to place the files";
    edit().getUndoManager().beginNewTransaction();
    // A single undo has to remove both clips. If each file had been inserted in a transaction of
    // its own, one clip would remain.
    edit().getUndoManager().undo();
    EXPECT_EQ (countClips(), 0);

    // The key that stops previews stops the Files pane's preview.
    pane->fileList.listBox.selectRow (pane->fileList.getFiles().indexOf (bass));
    pane->fileList.startPlaying();
    // Confirms that the preview is running, so that the check after the script shows a change.
    ASSERT_TRUE (pane->fileList.isPreviewPlaying());
    EXPECT_EQ (getMacros().runScript ("Quorvelle.stopPreviews();", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    EXPECT_FALSE (pane->fileList.isPreviewPlaying());
}

// Merges three clips on two tracks in both modes and compares the tracks through a text
// description before, after, and after undo. It ends with a cancelled merge and with selections
// that hold no clips, all of which must leave the description as it was.
TEST_F (DefaultKeyScriptsTest, MergingTheSelectedClipsRendersThemIntoOneClipOrOneOnEachTrackAsOneUndoStep)
{
    reset();

    // Wave clips of a quiet sine: two on the first track, one on the second.
    auto waveOn = [&] (int trackIndex, const juce::String& name, double start, double length)
    {
        // Written into the project's own folder and as long as the clip, so the clip plays the
        // whole file from its start.
        const auto f = writeSine (projects.project->getProjectFolder().getChildFile (name + ".wav"), { 0.25f }, length);
        auto v = newClipState ("wave", name, start, length);
        v.setProperty (ModelIds::id, edit().createNewItemID().toString(), nullptr);
        // The clip is added as state, and the track makes the clip object from it, so the new clip
        // is the last one on the track. The item id has to be set first, because the object is
        // made as soon as the state is attached.
        track (trackIndex).state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (clipsOn (trackIndex).getLast());

        if (clip != nullptr)
            clip->setSourceItemFile (f);

        return clip;
    };

    // Each track's clips: name, start and length.
    auto describe = [&]
    {
        // Turns both tracks into one line, so that a single comparison covers the number, names
        // and times of the clips. An empty track gives an empty text, which is why a merge into
        // the first track ends in " | " with nothing after it.
        juce::StringArray lines;

        for (int t = 0; t < 2; ++t)
        {
            juce::StringArray clips;

            for (auto* c : clipsOn (t))
                clips.add (c->getName() + " " + juce::String (c->getStartTime(), 2) + "+" + juce::String (c->getLength(), 2));

            // Sorted, because the clips of an undone merge may come back in a different order.
            clips.sort (false);
            lines.add (clips.joinIntoString (", "));
        }

        return lines.joinIntoString (" | ");
    };

    // A merge renders at once; the dialog's answer waits until it has finished and gone.
    auto waitForTheRender = [&] (bool cancel)
    {
        // Queues the behaviour for one render dialog, so it has to be called before the script and
        // once for each render. When the dialog opens, this function runs in its place and pumps
        // the message loop until no exporter is left, for at most 30 s. A cancelled render presses
        // the close button first and then waits in the same way.
        responder.dialogAnswers.push_back ([cancel] (juce::Component& c)
        {
            if (cancel)
                dynamic_cast<GeneralExporter&> (c).closeButtonPressed();

            quorvelle_test::pumpUntil ([] { return GeneralExporter::getCurrentExporter() == nullptr; }, 30000);
            return 0;
        });
    };

    auto run = [&] (const juce::String& script)
    {
        EXPECT_EQ (getMacros().runScript (script, juce::ApplicationCommandTarget::InvocationInfo (0)), "") << script;
        quorvelle_test::pumpMessageLoop (20);
    };

    // Every clip of the two tracks; an undone merge brings the clips back as new objects.
    auto selectTheTakes = [&] (int count)
    {
        // Selects the first count clips in track order: 3 takes all of them, 2 just the pair on
        // the first track.
        selection().deselectAll();
        int n = 0;

        for (int t = 0; t < 2; ++t)
            for (auto* clip : clipsOn (t))
                if (n++ < count)
                    select (*clip, true);
    };

    ASSERT_NE (waveOn (0, "take", 1.0, 1.0), nullptr);
    ASSERT_NE (waveOn (0, "take", 2.5, 1.0), nullptr);
    ASSERT_NE (waveOn (1, "take", 0.5, 1.0), nullptr);
    const auto before = describe();
    // Checks the set-up itself, so that a later difference is due to a merge.
    ASSERT_EQ (before, "take 1.00+1.00, take 2.50+1.00 | take 0.50+1.00");

    // renders is the number of render dialogs to expect: one for a joint merge, and one for each
    // track that has selected clips when the script passes true. The three clips run from 0.5 to
    // 3.5 in all, hence 0.50+3.00; the first track's pair runs from 1.0 to 3.5, hence 1.00+2.50.
    struct Case { const char* script; int renders; const char* merged; };
    const Case cases[] =
    {
        // Into one clip on the first clip's track over the clips' joint range.
        { "Quorvelle.mergeSelectedClips();",        1, "take 0.50+3.00 | " },
        // One merged clip on each track, over that track's clips.
        { "Quorvelle.mergeSelectedClips (true);",   2, "take 1.00+2.50 | take 0.50+1.00" },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.script);
        selectTheTakes (3);

        const auto dialogsBefore = responder.dialogsRun.size();

        // One answer for each render must be waiting before the script starts, since the script
        // doesn't return until its renders are done.
        for (int i = 0; i < k.renders; ++i)
            waitForTheRender (false);

        // Starts a fresh transaction, so the single undo below takes back this merge and not the
        // creation of the clips or the previous round.
        edit().getUndoManager().beginNewTransaction();
        run (k.script);
        EXPECT_EQ (responder.dialogsRun.size(), dialogsBefore + (size_t) k.renders);
        EXPECT_EQ (describe(), k.merged);
        EXPECT_FALSE (lastBubble().contains (TRANS("There was a problem rendering the selected clips"))) << lastBubble();

        // The 16-bit takes gave way to 32-bit renders.
        for (int t = 0; t < 2; ++t)
            for (auto* merged : clipsOn (t))
            {
                // The bit depth shows that a clip plays a rendered file, which names and times
                // alone don't: on the second track the merged clip has the same name, start and
                // length as the take it replaced.
                auto* wave = dynamic_cast<WaveAudioClip*> (merged);
                ASSERT_NE (wave, nullptr);
                EXPECT_EQ (wave->getWaveInfo().bitsPerSample, 32);
            }

        // One undo step brings the clips back as they were.
        EXPECT_TRUE (edit().getUndoManager().undo());
        // Also the starting point of the next round, which selects the restored clips again.
        EXPECT_EQ (describe(), before);
    }

    // A merge cancelled while it renders changes nothing.
    selectTheTakes (2);
    // The dialog is closed while the render is going on, before any clip has been replaced.
    waitForTheRender (true);
    run ("Quorvelle.mergeSelectedClips();");
    // Two clips were selected, so a merge that carried on in spite of the cancel would leave one
    // clip on the first track.
    EXPECT_EQ (describe(), before);

    // Nothing to merge: the render's own message.
    selection().deselectAll();
    run ("Quorvelle.mergeSelectedClips (true);");
    EXPECT_EQ (describe(), before);
    // A track is selected but no clip, so the selection isn't empty and yet holds nothing to
    // render.
    selection().select (&track (0), false);
    run ("Quorvelle.mergeSelectedClips();");
    EXPECT_EQ (lastBubble(), TRANS("There was a problem rendering the selected clips"));
}
