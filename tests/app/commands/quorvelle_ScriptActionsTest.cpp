// The built-in script functions without arguments, run as scripts against the
// application's current edit: the transport, saving, undo, marks and positions.

#include "quorvelle_ScriptTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <commands/AcceleratorScriptActions.h>
#include <ui/PreviewManager.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/widgets/PopupHelp.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_FakeAudioDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs scripts against the application's current edit. A test first opens an edit with one of
    // the helpers, which start the device layer on first use and keep the edit in the list that
    // TearDown empties, and then passes script text to run().
    class ScriptActionsTest  : public ScriptAppTest
    {
    protected:
        void SetUp() override
        {
            ScriptAppTest::SetUp();
            // Set for every test, so that the transport's behaviour does not depend on stored
            // settings. The test about returning to the start sets the second one itself.
            UserSettings::getInstance().setValue ("countInMode", 0);
            UserSettings::getInstance().setValue ("resetCursorOnStop", false);
        }

        void TearDown() override
        {
            (*app)->currentEdit = nullptr;
            // The order matters. The application lets go of its pointer before the edits are
            // destroyed, and the edits go before the device layer that their playback contexts
            // use. The projects are closed after the edits made from their items.
            edits.clear();
            devices.reset();

            if (projects != nullptr)
                projects->tearDown();

            ScriptAppTest::TearDown();
        }

        /** A current edit of an edit item of a listed project, so that it can record. */
        Edit* openProjectEditWithTransport()
        {
            if (devices == nullptr)
                startDevices();

            projects = std::make_unique<EditTabProjects>();
            projects->setUp (temp.folder);
            // A project that could not be set up leads to a null item and then to a null edit,
            // which is why callers assert on the result.
            auto item = projects->project != nullptr ? createEditItem (*projects->project, "recording") : nullptr;

            if (item == nullptr)
                return nullptr;

            edits.push_back (Edit::createNewEdit (item->getID()));
            // The list owns the edit. The application and the test hold plain pointers that stay
            // good until TearDown.
            auto* edit = edits.back().get();
            (*app)->currentEdit = edit;
            edit->getTransportControl();
            return edit;
        }

        /** The device layer over a fake audio device whose callbacks the test does not run. */
        void startDevices()
        {
            // The fake setup is shared with the device layer, so it lives as long as either of
            // them holds it.
            devices = quorvelle_test::createDeviceLayerWithoutCallbacks (fake);
        }

        /** A current edit with its transport, on the fake device. */
        Edit* openEditWithTransport()
        {
            if (devices == nullptr)
                startDevices();

            auto* edit = openEdit();
            edit->getTransportControl();
            // Without snapping, positions and marks can be compared with the exact times a test
            // sets.
            edit->getViewState().snapToTimecode = false;
            return edit;
        }

        /** Arms the first audio input on the edit's first audio track. */
        void armInput (Edit& edit)
        {
            auto& transport = *edit.getTransport();
            // The input instances belong to the playback context, so it has to exist before one
            // can be asked for. Tests that use the context directly after this call rely on it
            // too.
            transport.ensureContextAllocated (false);
            // A failed ASSERT leaves only this helper, which must return void for that, and the
            // test itself carries on. The recording tests notice a missing input when the
            // transport does not start recording.
            ASSERT_NE (transport.playbackContext, nullptr);
            ASSERT_FALSE (devices->waveInputs.isEmpty());
            auto* input = transport.playbackContext->getInputFor (*devices->waveInputs.getFirst());
            ASSERT_NE (input, nullptr);
            input->setTargetTrack (firstAudioTrack (edit), 0);
            input->setRecordingEnabled (true, true);
        }

        // Returns the text that the script runner gives back; the tests take an empty one to mean
        // that the script ran without an error. The invocation carries command id 0, as no key or
        // menu item started it.
        juce::String run (const juce::String& script)
        {
            return getMacros().runScript (script, juce::ApplicationCommandTarget::InvocationInfo (0));
        }

        // The edit's list also holds tracks of other kinds, which the cast skips. Gives null when
        // there is no audio track.
        AudioTrack* firstAudioTrack (Edit& edit)
        {
            for (auto* t : edit.getAllTracks (true))
                if (auto* a = dynamic_cast<AudioTrack*> (t))
                    return a;

            return nullptr;
        }

        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<EditTabProjects> projects;
    };
}

TEST_F (ScriptActionsTest, WithoutACurrentEditEveryFunctionDoesNothingAndTheScriptGoesOn)
{
    // An edit that is open but not the current one must not be touched.
    auto* other = openEditWithTransport();
    (*app)->currentEdit = nullptr;
    auto& view = other->getViewState();
    // The cursor and marks get values of their own, so that a function reaching the wrong edit
    // would visibly move them.
    view.cursorPosition = 3.0;
    view.setMarkedRegion (1.0, 2.0);
    const auto before = other->state.toXmlString();
    const bool popupHelp = PopupHelp::getInstance().isPopupHelpEnabled();

    // The list comes from the application, so a newly added function is tried here without further
    // work. One that is meant to act without an edit has to be added to the exceptions below.
    for (auto& [name, function] : AcceleratorScriptActions::getVoidActions())
    {
        // These act without an edit: the pop-up help, the safe-record setting, quitting,
        // the macros menu and the online help; they are tried on their own.
        if (name == "togglePopupHelp" || name == "toggleSafeRecord" || name == "quit" || name == "showScriptMenu"
             || name == "showHelp")
            continue;

        EXPECT_EQ (run ("Quorvelle." + juce::String (name) + "();"), "") << name;
        EXPECT_FALSE (other->getTransport()->playing || other->getTransport()->recording) << name;
    }

    EXPECT_EQ (other->state.toXmlString(), before);
    EXPECT_EQ (view.cursorPosition.get(), 3.0);
    EXPECT_EQ (view.getMarkedRegion(), juce::Range<double> (1.0, 2.0));
    EXPECT_EQ (PopupHelp::getInstance().isPopupHelpEnabled(), popupHelp);
    // Asking for the switch above created the singleton, so it is deleted again here.
    delete PopupHelp::getInstanceWithoutCreating();
}

// startStopPlayback toggles, while startPlayback and stopPlayback each lead to one state: called a
// second time they leave the transport as it is.
TEST_F (ScriptActionsTest, StartStopPlaybackPlaysThenStopsTheCurrentTransport)
{
    auto* edit = openEditWithTransport();
    auto& transport = *edit->getTransport();

    EXPECT_EQ (run ("Quorvelle.startStopPlayback();"), "");
    EXPECT_TRUE (transport.playing);
    EXPECT_EQ (run ("Quorvelle.startStopPlayback();"), "");
    EXPECT_FALSE (transport.playing);

    EXPECT_EQ (run ("Quorvelle.startPlayback();"), "");
    EXPECT_TRUE (transport.playing);
    EXPECT_EQ (run ("Quorvelle.startPlayback();"), "");
    EXPECT_TRUE (transport.playing);
    EXPECT_EQ (run ("Quorvelle.stopPlayback();"), "");
    EXPECT_FALSE (transport.playing);
    EXPECT_EQ (run ("Quorvelle.stopPlayback();"), "");
    EXPECT_FALSE (transport.playing);
}

TEST_F (ScriptActionsTest, StopPlaybackAlsoUnloadsEveryFilePreview)
{
    auto* edit = openEditWithTransport();
    ASSERT_NE (edit, nullptr);

    const auto file = quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 4.0 });
    FilePreviewPlayer preview;
    preview.loadFile (file, false, nullptr, 0);
    ASSERT_NE (preview.edit, nullptr);
    // Loading alone starts the preview; there is no separate call to play.
    ASSERT_TRUE (preview.isPlaying());

    EXPECT_EQ (run ("Quorvelle.stopPlayback();"), "");
    // The preview drops its edit when it is unloaded, so the null pointer shows that it was
    // unloaded and not merely stopped.
    EXPECT_EQ (preview.edit, nullptr);
    EXPECT_FALSE (preview.isPlaying());
}

TEST_F (ScriptActionsTest, StopPlaybackReturnsToTheStartOnlyWhenTheSettingSaysSo)
{
    auto* edit = openEditWithTransport();
    auto& transport = *edit->getTransport();

    for (bool reset : { false, true })
    {
        UserSettings::getInstance().setValue ("resetCursorOnStop", reset);
        transport.setCurrentPosition (2.0, false, false);
        ASSERT_EQ (run ("Quorvelle.startPlayback();"), "");
        ASSERT_TRUE (transport.playing);
        // Moves the cursor away from where playback began, so that the two outcomes differ: with
        // the setting on, stopping goes back to 2 s, with it off the cursor stays at 5 s.
        transport.setCurrentPosition (5.0, false, false);
        ASSERT_EQ (run ("Quorvelle.stopPlayback();"), "");

        EXPECT_FALSE (transport.playing);
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), reset ? 2.0 : 5.0, 0.01) << reset;
    }
}

TEST_F (ScriptActionsTest, RecordStartsAndStopsRecordingAndTheStopsThatDiscardOrRestart)
{
    // Recording needs an edit that belongs to a project's item, so the plain helper would not do
    // here.
    auto* edit = openProjectEditWithTransport();
    ASSERT_NE (edit, nullptr);
    auto& transport = *edit->getTransport();

    // Without an armed input nothing records, and the transport says why.
    ASSERT_EQ (run ("Quorvelle.record();"), "");
    EXPECT_FALSE (transport.recording);
    // The bubble reaches the test's responder through the message loop, which has to run before it
    // is looked for.
    quorvelle_test::pumpMessageLoop (50);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_TRUE (responder.bubbles.back().text.startsWith ("Recording is only possible"));

    armInput (*edit);
    ASSERT_EQ (run ("Quorvelle.record();"), "");
    ASSERT_TRUE (transport.recording);
    // record() is a toggle: during a take it ends the recording and stops playback with it.
    EXPECT_EQ (run ("Quorvelle.record();"), "");
    EXPECT_FALSE (transport.recording);
    EXPECT_FALSE (transport.playing);

    // Restarting needs a recording; while only playing it does nothing.
    ASSERT_EQ (run ("Quorvelle.startPlayback(); Quorvelle.stopRecordingAndRestart();"), "");
    EXPECT_TRUE (transport.playing);
    EXPECT_FALSE (transport.recording);

    // Discarding while only playing stops and says why nothing was thrown away.
    EXPECT_EQ (run ("Quorvelle.stopRecordingAndDiscard();"), "");
    EXPECT_FALSE (transport.playing);
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_TRUE (responder.bubbles.back().text.startsWith ("Can only abort a recording"));

    // Both calls are in one script, so the restart meets a recording that has just begun. The
    // transport must still be recording afterwards, which tells a restart from a plain stop.
    ASSERT_EQ (run ("Quorvelle.record(); Quorvelle.stopRecordingAndRestart();"), "");
    EXPECT_TRUE (transport.recording);
    EXPECT_EQ (run ("Quorvelle.stopRecordingAndDiscard();"), "");
    EXPECT_FALSE (transport.recording);
}

TEST_F (ScriptActionsTest, RecordSilencesEveryFilePreviewBeforeTheTakeStartsAndNotWhenItStops)
{
    auto* edit = openProjectEditWithTransport();
    ASSERT_NE (edit, nullptr);
    auto& transport = *edit->getTransport();
    armInput (*edit);

    const auto file = quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 4.0 });
    FilePreviewPlayer looping, oneShot;
    // Looped, so the preview cannot come to its end by itself and only the record script can
    // account for its stopping.
    looping.loadFile (file, true, nullptr, 0);
    ASSERT_TRUE (looping.isPlaying());

    // The R key and the record button run this script.
    ASSERT_EQ (run ("Quorvelle.record();"), "");
    ASSERT_TRUE (transport.recording);
    EXPECT_EQ (looping.edit, nullptr);
    EXPECT_FALSE (looping.isPlaying());

    // A preview started during the take is left alone by the stop.
    oneShot.loadFile (file, false, nullptr, 0);
    ASSERT_TRUE (oneShot.isPlaying());
    // The same script takes its stopping branch this time, and that branch must not unload
    // previews.
    ASSERT_EQ (run ("Quorvelle.record();"), "");
    EXPECT_FALSE (transport.recording);
    EXPECT_TRUE (oneShot.isPlaying());
    oneShot.unloadFile();
}

TEST_F (ScriptActionsTest, SafeRecordFlipsTheSettingAndStopSafeRecordEndsOnlyASafeRecording)
{
    auto& settings = UserSettings::getInstance();
    // Empties the setting, so the first toggle starts from no value at all. That counts as off,
    // and the toggle writes "1".
    settings.setValue ("safeRecord", {});

    EXPECT_EQ (run ("Quorvelle.toggleSafeRecord();"), "");
    EXPECT_EQ (settings.getString ("safeRecord"), "1");
    EXPECT_EQ (run ("Quorvelle.toggleSafeRecord();"), "");
    EXPECT_EQ (settings.getString ("safeRecord"), "0");

    auto* edit = openProjectEditWithTransport();
    ASSERT_NE (edit, nullptr);
    auto& transport = *edit->getTransport();
    armInput (*edit);

    ASSERT_EQ (run ("Quorvelle.record();"), "");
    EXPECT_TRUE (transport.recording);
    // This take was started with the setting at "0", so it is an ordinary one and the safe stop
    // leaves it running. The record call after it is what ends the take.
    ASSERT_EQ (run ("Quorvelle.stopSafeRecord();"), "");
    EXPECT_TRUE (transport.recording);
    ASSERT_EQ (run ("Quorvelle.record();"), "");

    // Set before the take starts, which makes the next recording a safe one that the safe stop may
    // end.
    settings.setString ("safeRecord", "1");
    ASSERT_EQ (run ("Quorvelle.record();"), "");
    ASSERT_TRUE (transport.safeRecording);
    EXPECT_EQ (run ("Quorvelle.stopSafeRecord();"), "");
    EXPECT_FALSE (transport.recording);
    EXPECT_FALSE (transport.safeRecording);
}

TEST_F (ScriptActionsTest, ArmingAllInputsArmsThemWhenNoMoreAreArmedThanNotElseDisarms)
{
    auto* edit = openProjectEditWithTransport();
    ASSERT_NE (edit, nullptr);
    armInput (*edit);
    // The reference is valid because arming the input has just allocated the context.
    auto& context = *edit->getTransport()->playbackContext;

    // The armed and disarmed inputs among those attached to a track.
    auto count = [&context]
    {
        // The first number counts the armed inputs, the second those that are not. Inputs without
        // a track are left out of both.
        std::pair<int, int> n;

        for (auto* i : context.waveInputs)
            if (i->isAttachedToTrack())
                ++(i->recordingEnabled ? n.first : n.second);

        return n;
    };

    // The new edit's second track has the second input, disarmed: a tie arms all,
    // then all armed disarms all.
    ASSERT_EQ (count(), std::make_pair (1, 1));
    EXPECT_EQ (run ("Quorvelle.armOrDisarmAllInputs();"), "");
    EXPECT_EQ (count(), std::make_pair (2, 0));
    EXPECT_EQ (run ("Quorvelle.armOrDisarmAllInputs();"), "");
    EXPECT_EQ (count(), std::make_pair (0, 2));

    // Arming one more than are disarmed disarms them all.
    context.waveInputs[0]->setRecordingEnabled (true, true);
    ASSERT_EQ (count(), std::make_pair (1, 1));
}

TEST_F (ScriptActionsTest, SaveEditWritesTheCurrentEditEvenWhenUnchanged)
{
    // Uses its own projects instead of the fixture's, so the test has to undo the setup itself at
    // the end: current edit first, then the edit, then the projects.
    auto projects = std::make_unique<EditTabProjects>();
    projects->setUp (temp.folder);
    auto item = createEditItem (*projects->project, "saved");
    ASSERT_NE (item, nullptr);
    const auto file = item->getSourceFile();

    auto loaded = Edit::createNewEdit (item->getID());
    ASSERT_NE (loaded, nullptr);
    // The loaded edit has no changes. With its file gone, finding one after the script proves that
    // saving wrote it anyway.
    ASSERT_TRUE (file.deleteFile());
    (*app)->currentEdit = loaded.get();

    EXPECT_EQ (run ("Quorvelle.saveEdit();"), "");
    EXPECT_TRUE (file.existsAsFile());

    (*app)->currentEdit = nullptr;
    loaded.reset();
    projects->tearDown();
}

TEST_F (ScriptActionsTest, UndoAndRedoStepThroughTheCurrentEditsChanges)
{
    auto* edit = openEditWithTransport();
    auto* track = firstAudioTrack (*edit);
    ASSERT_NE (track, nullptr);
    track->setName ("Before");
    // Closes the transaction holding the first name, so that one undo reverts only the second name
    // and not both.
    edit->getUndoManager().beginNewTransaction();
    track->setName ("After");
    edit->getUndoManager().beginNewTransaction();

    EXPECT_EQ (run ("Quorvelle.undo();"), "");
    EXPECT_EQ (track->getName(), "Before");
    EXPECT_EQ (run ("Quorvelle.redo();"), "");
    EXPECT_EQ (track->getName(), "After");
    // Nothing is left to redo, so the call changes nothing and still reports no error.
    EXPECT_EQ (run ("Quorvelle.redo();"), "");
    EXPECT_EQ (track->getName(), "After");
}

TEST_F (ScriptActionsTest, MarksFollowTheCursorAndThePlayheadJumpsToThem)
{
    auto* edit = openEditWithTransport();
    auto& view = edit->getViewState();
    auto& transport = *edit->getTransport();

    struct Case { double cursor, in, out; const char* function; double expectedIn, expectedOut; };
    // markIn at 10 s on a region of 2 to 6 s lies past its end, so both marks move to 10. On a
    // region of 2 to 20 s the marks end up crossed: markIn holds 20 and markOut holds 10, while
    // the region they enclose runs from 10 to 20.
    const Case cases[] = {
        { 10.0, 2.0, 6.0,  "markIn",  10.0, 10.0 },
        { 10.0, 2.0, 20.0, "markIn",  20.0, 10.0 },
        { 4.0,  2.0, 6.0,  "markOut", 2.0,  4.0 },
    };

    for (auto& c : cases)
    {
        view.setMarkedRegion (c.in, c.out);
        transport.setCurrentPosition (c.cursor, false, false);
        EXPECT_EQ (run ("Quorvelle." + juce::String (c.function) + "();"), "");
        EXPECT_DOUBLE_EQ (view.markIn.get(), c.expectedIn) << c.function << " " << c.cursor;
        EXPECT_DOUBLE_EQ (view.markOut.get(), c.expectedOut) << c.function << " " << c.cursor;
    }

    // With the marks crossed, the jumps go by time and not by field: mark-in means the earlier
    // one, 10 s, and mark-out the later one, 20 s.
    view.markIn = 20.0;
    view.markOut = 10.0;
    transport.setCurrentPosition (3.0, false, false);
    EXPECT_EQ (run ("Quorvelle.jumpToMarkIn();"), "");
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 10.0);
    EXPECT_EQ (run ("Quorvelle.jumpToMarkOut();"), "");
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 20.0);
}

TEST_F (ScriptActionsTest, TheClipEdgeStepsNeverStayOnTheEdgeUnderTheCursor)
{
    auto* edit = openEditWithTransport();
    auto* track = firstAudioTrack (*edit);
    ASSERT_NE (track, nullptr);
    ASSERT_NE (insertNewClip (*track, { 2.0, 5.0 }, TrackItem::Type::midi, nullptr), nullptr);
    ASSERT_NE (insertNewClip (*track, { 8.0, 9.0 }, TrackItem::Type::midi, nullptr), nullptr);
    // Each row gives the cursor, the function and the expected position. Starting exactly on an
    // edge is the case of interest: from 2 s the forward step goes on to 5 s, and from 5 s the
    // backward step goes to 2 s.
    expectPlayPositions (*edit, [this] (const juce::String& script) { return run (script); }, {
        { 2.0, "transportTabForward", 5.0 },
        { 0.0, "transportTabForward", 2.0 },
        { 5.0, "transportTabBack",    2.0 },
        { 8.5, "transportTabBack",    8.0 },
    });
}

TEST_F (ScriptActionsTest, MovingToStartAndEndUsesTheSelectedMaterialThenTheEdit)
{
    auto* edit = openEditWithTransport();
    auto* track = firstAudioTrack (*edit);
    ASSERT_NE (track, nullptr);
    ASSERT_NE (insertNewClip (*track, { 2.0, 6.0 }, TrackItem::Type::midi, nullptr), nullptr);
    const auto range = TransportControl::getTimeRangeOfSelection (*edit);
    const auto length = edit->getLength();

    // Half a millisecond past the start counts as being there already, so the step goes on to 0;
    // half a second past it goes back to the start of the material. At the end the next step goes
    // on to the end of the edit.
    expectPlayPositions (*edit, [this] (const juce::String& script) { return run (script); }, {
        { range.getStart() + 0.0005, "moveTransportToStart", 0.0 },
        { range.getStart() + 0.5,    "moveTransportToStart", range.getStart() },
        { range.getEnd(),            "moveTransportToEnd",   length },
        { range.getEnd() - 1.0,      "moveTransportToEnd",   range.getEnd() },
    });
}

TEST_F (ScriptActionsTest, MovingToStartAndEndOfASelectedFolderUsesTheClipsBeneathIt)
{
    auto* edit = openEditWithTransport();
    auto* outside = firstAudioTrack (*edit);
    ASSERT_NE (outside, nullptr);
    // The two clips outside the folder span 0 to 30 s. If they were counted, the steps below would
    // not stop at 3 and 7 s, the edges of the clip inside the folder.
    ASSERT_NE (insertNewClip (*outside, { 0.0, 1.0 }, TrackItem::Type::midi, nullptr), nullptr);
    ASSERT_NE (insertNewClip (*outside, { 20.0, 30.0 }, TrackItem::Type::midi, nullptr), nullptr);

    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, outside->itemID), nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);
    ASSERT_NE (insertNewClip (*inner, { 3.0, 7.0 }, TrackItem::Type::midi, nullptr), nullptr);
    // Gives the folder items that stand for the clips beneath it; the assertion after it makes
    // sure there is at least one before the folder is selected.
    folder->generateCollectionClips (nullptr);
    ASSERT_GT (folder->getNumItems(), 0);

    SelectionManager selection;
    selection.select (folder, false);

    expectPlayPositions (*edit, [this] (const juce::String& script) { return run (script); }, {
        { 5.0, "moveTransportToStart", 3.0 },
        { 4.0, "moveTransportToEnd",   7.0 },
    });

    // Clears the selection while the folder it refers to still exists.
    selection.deselectAll();
}

TEST_F (ScriptActionsTest, ZoomToFitHorizontalShowsTheWholeEdit)
{
    auto* edit = openEditWithTransport();
    auto* track = firstAudioTrack (*edit);
    ASSERT_NE (track, nullptr);
    ASSERT_NE (insertNewClip (*track, { 30.0, 40.0 }, TrackItem::Type::midi, nullptr), nullptr);
    auto& view = edit->getViewState();
    // Starts from a view that lies wholly after the clip, so the function has to move the view as
    // well as widen it.
    view.setVisibleTimeRange (false, 100.0, 101.0);

    EXPECT_EQ (run ("Quorvelle.zoomToFitHorizontal();"), "");
    // Only asks that the clip lies inside the view, which leaves the function free to add a
    // margin.
    EXPECT_LE (view.viewLeft.get(), 30.0);
    EXPECT_GE (view.viewRight.get(), 40.0);
}

TEST_F (ScriptActionsTest, TogglePopupHelpFlipsTheSwitch)
{
    auto& help = PopupHelp::getInstance();
    // Set explicitly, so that the first flip has a known direction whatever was stored.
    help.setPopupHelpEnabled (true);

    EXPECT_EQ (run ("Quorvelle.togglePopupHelp();"), "");
    EXPECT_FALSE (help.isPopupHelpEnabled());
    EXPECT_EQ (run ("Quorvelle.togglePopupHelp();"), "");
    EXPECT_TRUE (help.isPopupHelpEnabled());
    delete PopupHelp::getInstanceWithoutCreating();
}

TEST_F (ScriptActionsTest, PunchingOutWritesTheRecordedMovesIntoTheCurve)
{
    auto* edit = openEditWithTransport();
    auto* track = firstAudioTrack (*edit);
    ASSERT_NE (track, nullptr);

    VolumeAndPanFilter* volume = nullptr;

    for (auto* f : track->getFilterList()->getFilters())
        if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
            volume = v;

    ASSERT_NE (volume, nullptr);
    auto& parameter = *volume->volumeParameter;
    auto& recorder = getAutomationRecordManager (*edit);
    // Without a glide, the value read back at 1.5 s is the one that was recorded there.
    recorder.setGlideLength (0.0);

    struct Case { const char* function; float offset; };

    // The offsets differ on purpose. Both passes write to the same curve, so with equal values the
    // second could succeed on what the first left behind.
    for (auto [function, offset] : { Case { "automationPunchOut", 0.3f }, Case { "automationPunchOutAndClear", 0.2f } })
    {
        auto& transport = *edit->getTransport();
        ASSERT_EQ (run ("Quorvelle.startPlayback();"), "");
        ASSERT_NE (transport.playbackContext, nullptr);
        quorvelle_test::pumpMessageLoop (20);

        // The call is a toggle and the recorder is shared by both passes, so calling it without
        // the check could switch writing off in the second.
        if (! recorder.isWritingAutomation())
            recorder.toggleWritingAutomation();

        // Measured from the bottom of the parameter's range, so the value stays valid whatever
        // range the volume has.
        const auto moved = parameter.getValueRange().getStart() + offset;
        // The fake device runs no callbacks, so the test moves the play head itself. The moves are
        // made at 1.0 and 1.5 s, and the head then goes on to 1.6 s, past the last of them.
        transport.playbackContext->playHead.setPosition (1.0);
        parameter.setParameter (parameter.getValueRange().getStart() + 0.1f, false);
        transport.playbackContext->playHead.setPosition (1.5);
        parameter.setParameter (moved, false);
        transport.playbackContext->playHead.setPosition (1.6);
        ASSERT_TRUE (recorder.isRecordingAutomation()) << function;
        // Recorded moves are held back until the punch-out, so the curve must not have the new
        // value at 1.5 s yet. Otherwise the check after the script would prove nothing.
        ASSERT_EQ (parameter.getCurve().getNumPoints() > 0 && std::abs (parameter.getCurve().getValueAt (1.5) - moved) < 1.0e-4, false) << function;

        EXPECT_EQ (run ("Quorvelle." + juce::String (function) + "();"), "");
        EXPECT_FALSE (recorder.isRecordingAutomation()) << function;
        EXPECT_NEAR (parameter.getCurve().getValueAt (1.5), moved, 1.0e-4) << function;

        // Ends this pass, so that the next one begins with a fresh start of playback.
        ASSERT_EQ (run ("Quorvelle.stopPlayback();"), "");
    }
}

TEST_F (ScriptActionsTest, ResetOverloadsClearsTheOverloadOfEveryMeter)
{
    // A block of a sine peaking at 1.2 (above 0 dB) on both channels.
    auto overload = [] (LevelMeasurer& m)
    {
        juce::AudioBuffer<float> b (2, 256);

        // The sine repeats every 64 samples, so the block holds four full cycles, and its peak
        // falls exactly on a sample: at i = 16 the value is 1.2, about 1.6 dB over full scale.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                b.setSample (c, i, 1.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 64.0));

        m.processBuffer (b, 0, 256);
    };

    LevelMeasurer a, b;
    LevelMeterComponent meterA (a, "A", true), meterB (b, "B", false);

    for (auto [meter, measurer] : { std::pair (&meterA, &a), std::pair (&meterB, &b) })
    {
        meter->setSize (10, 100);
        meter->updateLevels();
        overload (*measurer);
        // The meter takes over the measured level only when it is updated, so the overload shows
        // after this call and not when the block is processed.
        meter->updateLevels();
        ASSERT_TRUE (meter->isOverloadShown (0));
    }

    // No edit is open in this test: the function reaches the meters by itself, whatever they are
    // measuring.
    EXPECT_EQ (run ("Quorvelle.resetOverloads();"), "");
    // Updated once more before looking, because a peak still held by the measurer would bring the
    // overload back at this point.
    meterA.updateLevels();
    meterB.updateLevels();
    EXPECT_FALSE (meterA.isOverloadShown (0));
    EXPECT_FALSE (meterA.isOverloadShown (1));
    EXPECT_FALSE (meterB.isOverloadShown (0));
}
