// The CPU usage window: its rows against a real edit's plug-ins and tracks, sorting,
// the plug-ins the low-latency mode bypasses, its buttons, and opening it from the CPU
// meter of a main window.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"
#include "../quorvelle_ButtonCaptionSupport.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/CpuUsageViewer.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/edit/TrackViewHelpers.h>
#include <ui/widgets/StandardButton.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using Row = CpuUsageViewer::Row;

namespace
{
    // The smallest state a plug-in can be made from here: a FILTER node that holds just its type.
    // It is built without an undo manager, so making it adds nothing to a history.
    juce::ValueTree filterState (const juce::String& type)
    {
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, type, nullptr);
        return v;
    }

    // Keeps the rows' order and any duplicates, so a test of the sorting can compare it directly
    // and the others sort the result first.
    juce::StringArray rowNames (juce::OwnedArray<Row>& rows)
    {
        juce::StringArray names;

        for (auto* r : rows)
            names.add (r->name);

        return names;
    }

    // Returns the first row with exactly this name, or null. The edit has two Reverb rows, so use
    // it only for names that occur once. The array still owns the row.
    Row* findRow (juce::OwnedArray<Row>& rows, const juce::String& name)
    {
        for (auto* r : rows)
            if (r->name == name)
                return r;

        return nullptr;
    }

    // Gives each test a fresh edit with two audio tracks: the first holds a reverb, the second a
    // reverb and a delay, and both end in a volume-and-pan plug-in. The viewer and the live device
    // are made only by the tests that ask for them.
    class CpuUsageViewerTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            // Tracks with sound, so that freezing them renders something.
            setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (2, { 44100.0, 16, 1.0 }); };
            // Called with track indices that count from 0, so only the second track gets a delay.
            // That makes "Delay" a unique row name, while "Reverb" occurs twice.
            setup.addFilters = [] (int track, AudioFilterList& list)
            {
                list.insertFilter (filterState ("reverb"), -1);

                if (track == 1)
                    list.insertFilter (filterState ("delay"), -1);

                quorvelle_test::addVolumeAndPan (list, 0.5f, 0.0f);
            };

            edit = quorvelle_test::createTestEdit (setup);
            // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
            // the edit and both tracks without checking them. TearDown() still runs and has to
            // cope with members that were never filled.
            ASSERT_NE (edit, nullptr);

            // The edit's list can hold other kinds of track, which the cast leaves out. An index
            // into tracks is therefore not a track's number: tests work that out from
            // getAllTracks().
            for (auto* t : edit->getAllTracks (true))
                if (auto* a = dynamic_cast<AudioTrack*> (t))
                    tracks.add (a);

            ASSERT_EQ (tracks.size(), 2);
        }

        // Takes things down in order of dependence: the viewer refers to the edit, and the edit's
        // playback context uses the device's inputs, so the viewer goes first, then the context,
        // the device and its manager, and the edit last.
        void TearDown() override
        {
            viewer.reset();

            if (liveDevices != nullptr)
            {
                edit->getTransportControl().releasePlaybackContext();
                liveDevices->deviceManager.closeAudioDevice();
                liveDevices.reset();
            }

            edit.reset();
            LookAndFeelTest::TearDown();
        }

        /** A device whose first input plays into the first track, where a pitch shifter
            (returned) delays the signal; null, with failures, when that could not be set up.
        */
        AudioFilter::Ptr monitorFirstTrackThroughAPitchShifter()
        {
            liveDevices = std::make_unique<DeviceManager>();
            // A fake device type stands in for hardware, so the test does not depend on the
            // machine it runs on.
            liveDevices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (
                                                               std::make_shared<quorvelle_test::FakeAudioDeviceSetup>()));
            liveDevices->initialise();

            if (liveDevices->deviceManager.getCurrentAudioDevice() == nullptr || liveDevices->waveInputs.isEmpty())
            {
                // GoogleTest's ASSERT macros need a function returning void, so the failure is
                // recorded by hand and null is returned. The caller's own ASSERT_NE then ends the
                // test.
                ADD_FAILURE() << "no device with an input";
                return {};
            }

            // Position 0 puts the shifter ahead of the track's reverb.
            auto shifter = tracks[0]->getFilterList()->insertFilter (filterState ("pitchShifter"), 0);
            auto& transport = edit->getTransportControl();
            // The input is looked up in the playback context, so the context has to be there
            // first.
            transport.ensureContextAllocated (false);
            auto* input = transport.playbackContext != nullptr ? transport.playbackContext->getInputFor (*liveDevices->waveInputs[0])
                                                               : nullptr;

            if (shifter == nullptr || input == nullptr)
            {
                ADD_FAILURE() << "no pitch shifter or no input";
                return {};
            }

            input->setTargetTrack (tracks[0], 0);
            // A shifter without latency would give the low-latency mode nothing to bypass, and the
            // tests built on it would prove nothing.
            EXPECT_GT (shifter->getLatencySeconds(), 0.0);
            return shifter;
        }

        // Replaces any earlier viewer, so a reference from a previous call is dead after the next
        // one. The size is the one the real window opens with, and setting it lays out the table
        // and buttons.
        CpuUsageViewer& makeViewer()
        {
            viewer = std::make_unique<CpuUsageViewer> (*edit);
            viewer->setSize (800, 600);
            return *viewer;
        }

        // Returns the first plug-in of that type on the track, or null. The pointer is borrowed
        // from the track's list.
        AudioFilter* filterOf (AudioTrack& t, const juce::String& type)
        {
            for (auto* f : t.getFilterList()->getFilters())
                if (f->getPluginType() == type)
                    return f;

            return nullptr;
        }

        // Members are destroyed in reverse order, so even without TearDown() the viewer would go
        // before the edit and the edit before the device manager.
        std::unique_ptr<DeviceManager> liveDevices;
        std::unique_ptr<Edit> edit;
        // Borrowed from the edit: these dangle as soon as the edit is reset.
        juce::Array<AudioTrack*> tracks;
        std::unique_ptr<CpuUsageViewer> viewer;
    };
}

//==============================================================================
TEST_F (CpuUsageViewerTest, TheRowsAreTheFileReadingAndEachListedPluginAndFollowTheEdit)
{
    auto& v = makeViewer();
    auto& model = v.getModel();
    auto& rows = model.getPluginRows();

    // The volume-and-pan plug-ins are left out.
    auto names = rowNames (rows);
    // Sorted because this test is about which rows exist, not their order.
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "Audio File Reading", "Delay", "Reverb", "Reverb" }));
    EXPECT_EQ (model.getNumRows(), 4);

    // File reading belongs to no track, so its row carries a marker in place of a track number and
    // leaves the track and latency cells blank.
    auto* reading = findRow (rows, "Audio File Reading");
    ASSERT_NE (reading, nullptr);
    EXPECT_EQ (reading->trackNumber, CpuUsageViewer::fileReadingTrackNumber);
    EXPECT_EQ (model.getCellText (*reading, CpuUsageViewer::latencyColumn), "");
    EXPECT_EQ (model.getCellText (*reading, CpuUsageViewer::trackColumn), "");

    auto* delay = findRow (rows, "Delay");
    ASSERT_NE (delay, nullptr);
    // A track's number is its position among all of the edit's tracks, counted from 1.
    EXPECT_EQ (delay->trackNumber, edit->getAllTracks (true).indexOf (tracks[1]) + 1);
    EXPECT_EQ (delay->id, filterOf (*tracks[1], "delay")->itemID);
    // The number is padded to four characters before the bracketed name: track 3 called "Drums"
    // would read "3", four spaces, then "(Drums)".
    EXPECT_EQ (model.getCellText (*delay, CpuUsageViewer::trackColumn),
               juce::String (delay->trackNumber).paddedRight (' ', 4) + " (" + tracks[1]->getName() + ")");
    // A plug-in without latency still shows a figure, unlike the blank cell of the file-reading
    // row.
    EXPECT_EQ (model.getCellText (*delay, CpuUsageViewer::latencyColumn), "0.00 ms");
    EXPECT_EQ (model.getCellText (*delay, CpuUsageViewer::idColumn), delay->id.toString());

    // A row keeps its selection across a refresh; two removed plug-ins both go.
    const int delayIndex = rows.indexOf (delay);
    v.getTable().selectRow (delayIndex);
    v.refresh();
    // The pointer from before the refresh is used again, so refresh() must keep the Row objects of
    // plug-ins that still exist. Only the row's index is looked up anew.
    EXPECT_TRUE (delay->selected);
    EXPECT_EQ (v.getTable().getSelectedRow(), rows.indexOf (delay));

    // One plug-in goes from each track, so a single refresh has to drop two rows, and delay stays
    // the only plug-in listed.
    filterOf (*tracks[0], "reverb")->removeFilter();
    filterOf (*tracks[1], "reverb")->removeFilter();
    v.refresh();
    names = rowNames (rows);
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "Audio File Reading", "Delay" }));
}

TEST_F (CpuUsageViewerTest, SortingComparesNamesNaturallyAndBreaksTiesByTheId)
{
    auto& v = makeViewer();
    auto& model = v.getModel();
    // A list of its own, so that sorting can be tested with made-up rows while the viewer's rows
    // stay as they are.
    juce::OwnedArray<Row> rows;

    struct Spec { const char* name; juce::int64 id; int track; double percent; };
    // By name, "synth 2" comes before "Synth 10" because 2 is less than 10 and case is ignored.
    // Bass and "synth 2" share track 1, so ids 1 and 3 decide. "Synth 10" and "synth 2" share 5
    // percent: sorted backwards, the tie is reversed too, and id 4 comes before id 3.
    const Spec specs[] = { { "Synth 10", 4, 2, 5.0 }, { "synth 2", 3, 1, 5.0 }, { "Synth 1", 9, 3, 20.0 }, { "Bass", 1, 1, 1.0 } };

    for (const auto& s : specs)
    {
        auto* r = rows.add (new Row());
        r->name = s.name;
        r->id = ProjectItemID (s.id);
        r->trackNumber = s.track;
        r->cpuPercent = s.percent;
    }

    struct Case { int column; bool forwards; juce::StringArray order; };
    const Case cases[] = {
        { CpuUsageViewer::nameColumn, true, { "Bass", "Synth 1", "synth 2", "Synth 10" } },
        { CpuUsageViewer::nameColumn, false, { "Synth 10", "synth 2", "Synth 1", "Bass" } },
        // Equal tracks and percentages fall back on the id.
        { CpuUsageViewer::trackColumn, true, { "Bass", "synth 2", "Synth 10", "Synth 1" } },
        { CpuUsageViewer::cpuPercentColumn, false, { "Synth 1", "Synth 10", "synth 2", "Bass" } },
        { CpuUsageViewer::idColumn, true, { "Bass", "synth 2", "Synth 10", "Synth 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        // This sets the order the model sorts by, and sortRows() applies it to the list. Each case
        // starts from the order the previous one left, so the result can't depend on how the rows
        // were added.
        model.sortOrderChanged (c.column, c.forwards);
        model.sortRows (rows);
        EXPECT_EQ (rowNames (rows), c.order);
    }
}

TEST_F (CpuUsageViewerTest, LowLatencyBypassesTheHighestLatenciesOfEachLiveTrackUntilTheMaximumIsPassed)
{
    auto& v = makeViewer();
    auto& model = v.getModel();

    struct Plugin { int track; double latencyMs; bool live; bool instrument; };
    struct Case { const char* what; std::vector<Plugin> plugins; double maxMs; std::vector<int> chosen; };
    // Within a track, latencies are taken from the highest down and added up until the sum exceeds
    // the maximum. With 3, 3 and 3 ms against 5, one gives 3, two give 6, and the third is left
    // alone. In the fifth case the 6 ms of each track passes at once, so the 1 ms plug-in stays,
    // and track 1's choice is listed before track 2's.
    const Case cases[] = {
        { "10, 3, 2 ms: the first is over 5 ms",  { { 1, 3, true, false }, { 1, 10, true, false }, { 1, 2, true, false } }, 5.0, { 1 } },
        { "3, 3, 3 ms: two pass 5 ms",            { { 1, 3, true, false }, { 1, 3, true, false }, { 1, 3, true, false } }, 5.0, { 0, 1 } },
        { "a track without live input is left",   { { 1, 8, false, false }, { 2, 8, true, false } }, 5.0, { 1 } },
        { "instruments and zero latency are left", { { 1, 9, true, true }, { 1, 0, true, false }, { 1, 1, true, false } }, 5.0, { 2 } },
        { "each track counts from 0",             { { 2, 6, true, false }, { 1, 6, true, false }, { 1, 1, true, false } }, 5.0, { 1, 0 } },
        { "all of them when never passed",        { { 1, 1, true, false }, { 1, 2, true, false } }, 5.0, { 1, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& rows = model.getPluginRows();
        // The choice is made from the model's own plug-in rows, so the edit's real ones are
        // replaced. The viewer must not be refreshed between here and the check.
        rows.clear();

        for (size_t i = 0; i < c.plugins.size(); ++i)
        {
            auto* r = rows.add (new Row());
            // The id is the index in the case plus 100, which lets the chosen indices be turned
            // into the expected ids below.
            r->id = ProjectItemID ((juce::int64) i + 100);
            r->trackNumber = c.plugins[i].track;
            // The cases give milliseconds, but a row holds seconds; the maximum is passed in
            // milliseconds.
            r->latency = c.plugins[i].latencyMs / 1000.0;
            r->hasLiveInput = c.plugins[i].live;
            r->instrument = c.plugins[i].instrument;
        }

        juce::Array<ProjectItemID> expected;

        for (int i : c.chosen)
            expected.add (ProjectItemID ((juce::int64) i + 100));

        // Arrays compare element by element, so this checks the order of the choice as well as its
        // members.
        EXPECT_EQ (model.choosePluginsToBypass (c.maxMs), expected);
    }
}

TEST_F (CpuUsageViewerTest, TheButtonsSwitchSelectedPluginsAndFreezeSelectedTracks)
{
    auto& v = makeViewer();
    auto& model = v.getModel();
    auto* delay = filterOf (*tracks[1], "delay");
    auto* reverb = filterOf (*tracks[1], "reverb");
    ASSERT_TRUE (delay->isEnabled());

    // Disable and enable the selected plug-in row.
    v.getTable().selectRow (model.getPluginRows().indexOf (findRow (model.getPluginRows(), "Delay")));
    v.getButton (CpuUsageViewer::disableSelectedButton).triggerClick();
    // triggerClick() only posts the click, so nothing has changed until the message loop has run.
    // The same holds for every click below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (delay->isEnabled());
    // The reverb sits on the same track but is not selected, so it shows that the button acts on
    // the selection and not on the track.
    EXPECT_TRUE (reverb->isEnabled());
    EXPECT_FALSE (findRow (model.getPluginRows(), "Delay")->enabled);

    v.getButton (CpuUsageViewer::enableSelectedButton).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (delay->isEnabled());

    // Grouped by track: one row per track, and "Freeze Selected Tracks" shows.
    auto& freeze = v.getButton (CpuUsageViewer::freezeSelectedButton);
    // Freezing works on whole tracks, so its button appears only when the rows are tracks.
    EXPECT_FALSE (freeze.isVisible());
    v.getButton (CpuUsageViewer::groupByTrackButton).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (model.isGroupedByTrack());
    EXPECT_TRUE (freeze.isVisible());
    EXPECT_EQ (model.getNumRows(), edit->getAllTracks (true).size());

    // The row is found by the track's id, as the table's order need not be that of the edit.
    int secondRow = -1;

    for (int i = 0; i < model.getTrackRows().size(); ++i)
        if (model.getTrackRows()[i]->id == tracks[1]->itemID)
            secondRow = i;

    ASSERT_GE (secondRow, 0);
    v.getTable().selectRow (secondRow);
    freeze.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (tracks[1]->isFrozen (Track::individualFreeze));
    EXPECT_FALSE (tracks[0]->isFrozen (Track::individualFreeze));
    // The button's name follows the state of the selected tracks, and the same button then does
    // the opposite.
    EXPECT_EQ (freeze.getName(), "Unfreeze Tracks");

    // The frozen track's row is drawn at half alpha.
    auto* frozenRow = model.getTrackRows()[secondRow];
    EXPECT_FALSE (frozenRow->enabled);
    juce::Image cell (juce::Image::ARGB, 200, 18, true);
    {
        // The inner block destroys the Graphics before the pixels are read, so that all drawing
        // has reached the image.
        juce::Graphics g (cell);
        model.paintCell (g, secondRow, CpuUsageViewer::nameColumn, 200, 18, false);
    }

    // The image starts transparent, so the text's alpha can be read directly. Glyph edges are
    // fainter than the text, hence the highest alpha in the cell is taken: opaque text with alpha
    // 255 should give about 128, within 3.
    int maxAlpha = 0;

    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 200; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) cell.getPixelAt (x, y).getAlpha());

    EXPECT_NEAR (maxAlpha, juce::roundToInt (schemeColours.schemeTextColour.getAlpha() * 0.5f), 3);

    // Again: the selection is mostly frozen, so it unfreezes.
    freeze.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (tracks[1]->isFrozen (Track::individualFreeze));
    EXPECT_EQ (freeze.getName(), "Freeze Selected Tracks");
}

TEST_F (CpuUsageViewerTest, GroupedRowsAddUpTheLoadsOfTheirEnabledPluginsOnly)
{
    auto& v = makeViewer();
    auto& model = v.getModel();
    // Set on the model directly, since this test needs the grouping but not the button.
    model.setGroupByTrack (true);

    const int number = edit->getAllTracks (true).indexOf (tracks[1]) + 1;
    auto& rows = model.getPluginRows();

    for (auto* r : rows)
    {
        if (r->trackNumber == number)
        {
            // The delay counts 0.25 and the reverb, which is disabled, 0.125. If the reverb were
            // added, the track would show 0.375 and a latency of 0.004. The loads are exact in
            // binary, so no tolerance is needed for their sum.
            r->cpuLoad = r->name == "Delay" ? 0.25 : 0.125;
            r->latency = 0.002;
            r->enabled = r->name != "Reverb";
        }
    }

    // Rebuilds just the track rows from the plug-in rows, so the values set by hand above are the
    // ones added up.
    model.updateTrackRows();
    Row* trackRow = nullptr;

    for (auto* r : model.getTrackRows())
        if (r->trackNumber == number)
            trackRow = r;

    ASSERT_NE (trackRow, nullptr);
    EXPECT_EQ (trackRow->name, tracks[1]->getName());
    EXPECT_DOUBLE_EQ (trackRow->cpuLoad, 0.25);
    EXPECT_DOUBLE_EQ (trackRow->latency, 0.002);
}

TEST_F (CpuUsageViewerTest, TheViewerOfAnEditIsFoundAndClosedAndGoesWithItsEdit)
{
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), nullptr);
    // The window deletes the viewer on closing. A SafePointer turns null at that moment, which is
    // how the test sees it go without touching a dead object.
    juce::Component::SafePointer<CpuUsageViewer> shown (CpuUsageViewer::showWindowForEdit (*edit));
    ASSERT_NE (shown.getComponent(), nullptr);
    EXPECT_EQ (shown->getWidth(), 800);
    EXPECT_EQ (shown->getHeight(), 600);

    // A second opening finds the same one.
    EXPECT_EQ (CpuUsageViewer::showWindowForEdit (*edit), shown.getComponent());
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), shown.getComponent());

    auto* window = shown->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->getName().startsWith ("CPU Usage - "));

    CpuUsageViewer::closeWindowForEdit (*edit);
    // Checked without running the message loop: closing by this call has to delete the viewer
    // before it returns.
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), nullptr);

    // A window whose edit is deleted closes itself.
    shown = CpuUsageViewer::showWindowForEdit (*edit);
    ASSERT_NE (shown.getComponent(), nullptr);
    // Here the viewer may go a little later, so messages are run before the check. TearDown()
    // copes with the edit already being gone.
    edit.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (shown.getComponent(), nullptr);
}

TEST_F (CpuUsageViewerTest, EscapeClosesTheWindowOnlyAndOtherKeysReachTheirCommands)
{
    // Commands that record what they are asked to do: Escape mapped as the application
    // maps it (to flip to the other screen), and F13 to a second command.
    struct Recorder  : public juce::ApplicationCommandTarget
    {
        // Null ends the chain of targets, so a command can reach this recorder and nothing else.
        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.addArray ({ 1, 2 }); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == 1 ? "Flip between edit/project screens" : "Other", {}, "General", 0);
        }
        // Returning true reports the command as handled.
        bool perform (const InvocationInfo& info) override                 { performed.add (info.commandID); return true; }

        juce::Array<juce::CommandID> performed;
    };

    Recorder target;
    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    // Without this mapping the test would prove little: Escape must have a command that could run,
    // so that its absence from the record shows the window kept the key to itself.
    commands.getKeyMappings()->addKeyPress (1, juce::KeyPress (juce::KeyPress::escapeKey));
    commands.getKeyMappings()->addKeyPress (2, juce::KeyPress (juce::KeyPress::F13Key));
    // Declared after the command manager, so it is destroyed while the manager it points to still
    // exists.
    const TrackViewHelpers::ScopedCommandManager scoped (&commands);
    // Emptied first, so that a value found at the end must have been written while the window was
    // open or closing.
    GlobalFunctions::setProperty ("cpuWindowPos", juce::String());

    juce::Component::SafePointer<CpuUsageViewer> shown (CpuUsageViewer::showWindowForEdit (*edit));
    ASSERT_NE (shown.getComponent(), nullptr);

    // The key is handed straight to the viewer, so the test needs no keyboard focus. F13 means
    // nothing to the viewer and has to be passed on to the mapped command.
    EXPECT_TRUE (shown->keyPressed (juce::KeyPress (juce::KeyPress::F13Key)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The command may be invoked through a message, so the record is read after the loop has run.
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({ 2 }));

    EXPECT_TRUE (shown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), nullptr);
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({ 2 })) << "Escape also ran its command";
    EXPECT_TRUE (GlobalFunctions::getProperty ("cpuWindowPos").toString().isNotEmpty()) << "closed as by its close button";
}

TEST_F (CpuUsageViewerTest, TheLowerButtonsShareTheirRowAndReadOnOneLineAsTheWindowOpens)
{
    auto& v = makeViewer();

    // Ungrouped comes first because the second pass clicks the grouping button on the same viewer,
    // which then stays grouped.
    for (const bool grouped : { false, true })
    {
        SCOPED_TRACE (grouped);

        if (grouped)
        {
            v.getButton (CpuUsageViewer::groupByTrackButton).triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        ASSERT_EQ (v.getButton (CpuUsageViewer::freezeSelectedButton).isVisible(), grouped);
        juce::Array<juce::Rectangle<int>> placed;

        for (auto i : { CpuUsageViewer::lowLatencyButton, CpuUsageViewer::freezeEditButton, CpuUsageViewer::freezeSelectedButton,
                        CpuUsageViewer::showSelectionButton, CpuUsageViewer::disableSelectedButton, CpuUsageViewer::enableSelectedButton })
        {
            auto& b = v.getButton (i);

            // A hidden button takes no room in the row, so it is neither measured nor compared; in
            // the first pass that is the one for freezing selected tracks.
            if (! b.isVisible())
                continue;

            SCOPED_TRACE (b.getName());
            // For the height of 600 this is 571, the same for every button, which is what puts
            // them in one row. Their right edges may reach 797.
            EXPECT_EQ (b.getY(), 600 - 8 - 52 + 5 + 26);
            EXPECT_GE (b.getX(), 5);
            EXPECT_LE (b.getRight(), 800 - 8 + 5);

            // Each button is compared with those placed before it, which covers every pair once.
            for (auto& other : placed)
                EXPECT_FALSE (other.intersects (b.getBounds()));

            placed.add (b.getBounds());

            // As the window opens (not grouped), every caption reads on one line, "Low
            // Latency Monitoring" beside its light too; grouped, the six only share the row.
            if (! grouped)
            {
                const auto caption = layOutCaption (b);
                EXPECT_EQ (caption.lines, 1);
                EXPECT_FALSE (caption.cut);
                // The caption may be shrunk to fit, but by no more than 15 percent: a font 20 high
                // must stay at least 17.
                EXPECT_GE (caption.fontHeight, 0.85f * b.getFont().getHeight());
            }
        }
    }
}

TEST_F (CpuUsageViewerTest, TheTableFollowsAChangeOfColourScheme)
{
    juce::Component::SafePointer<CpuUsageViewer> shown (CpuUsageViewer::showWindowForEdit (*edit));
    ASSERT_NE (shown.getComponent(), nullptr);

    // Light comes first and dark last, so the table is seen to follow a change in both directions.
    for (const bool light : { true, false })
    {
        instances().setLightColourScheme (light);
        // Compares addresses, as the table must use the very object that instances() holds after
        // the switch. No messages are run in between, so the change has to arrive during the call.
        EXPECT_EQ (&shown->getTable().getLookAndFeel(), instances().tableHeaderLookAndFeel) << light;
    }

    EXPECT_NE (instances().tableHeaderLookAndFeel, nullptr);
    CpuUsageViewer::closeWindowForEdit (*edit);
}

//==============================================================================
class CpuUsageViewerEditTabTest  : public EditTabProjectsTest {};

TEST_F (CpuUsageViewerEditTabTest, AClickOnTheMeterOpensTheWindowOfTheTabsEditWhichClosesWithTheTab)
{
    auto item = createEditItem (*projects.project, "measured");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    content.setSize (1200, 700);
    auto& meter = content.getCPUMeter();

    // Without an edit tab a click opens nothing.
    const auto click = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                         &meter, &meter, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // The same event is used for every click here; at this point it must simply do nothing, as
    // there is no edit to measure.
    meter.mouseDown (click);

    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);
    // Loading the edit must not open the window by itself, and the earlier click must not take
    // effect late.
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), nullptr);

    meter.mouseDown (click);
    juce::Component::SafePointer<CpuUsageViewer> viewer (CpuUsageViewer::findViewerForEdit (*edit));
    ASSERT_NE (viewer.getComponent(), nullptr);
    auto* window = viewer->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "CPU Usage - " + item->getName());

    meter.mouseDown (click);
    EXPECT_EQ (CpuUsageViewer::findViewerForEdit (*edit), viewer.getComponent()) << "one window per edit";

    ASSERT_TRUE (content.closeEditTabsForProjectItem (item->getID()));
    // Closing the tab has to take the window along before the call returns, as the viewer refers
    // to the tab's edit.
    EXPECT_EQ (viewer.getComponent(), nullptr);
}

TEST_F (CpuUsageViewerTest, APluginRowsMenuFreezesItsTrackUpToThePluginAndUnfreezesIt)
{
    auto& v = makeViewer();
    auto& model = v.getModel();
    auto& track = *tracks[1];
    auto* reverb = filterOf (track, "reverb");
    ASSERT_NE (reverb, nullptr);

    // Looks the row up by the plug-in's id each time, since a refresh may move it. Gives -1 when
    // the plug-in has no row.
    const auto rowOf = [&] (AudioFilter& f)
    {
        for (int i = 0; i < model.getPluginRows().size(); ++i)
            if (model.getPluginRows()[i]->id == f.itemID)
                return i;

        return -1;
    };

    // "Freeze track up to this plugin": a freeze point right after it, the track frozen.
    responder.menuAnswers.push_back (1);
    model.showPluginMenu (rowOf (*reverb));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Freeze track up to this plugin" }));
    EXPECT_TRUE (track.isFrozen (Track::individualFreeze));

    auto filters = track.getFilterList()->getFilters();
    const int reverbIndex = filters.indexOf (reverb);
    ASSERT_GE (reverbIndex, 0);
    // The second track has plug-ins after its reverb, so "right after it" is told apart from "at
    // the end of the list".
    ASSERT_LT (reverbIndex + 1, filters.size());
    EXPECT_EQ (filters[reverbIndex + 1]->getPluginType(), "freezePoint");

    // The frozen track's menu also unfreezes it, and its freeze points go.
    v.refresh();
    responder.menuAnswers.push_back (2);
    model.showPluginMenu (rowOf (*reverb));
    ASSERT_EQ (responder.menusShown.size(), 2u);
    // A fatal check, as the next lines index both entries.
    ASSERT_EQ (responder.menusShown[1].size(), 2);
    EXPECT_TRUE (responder.menusShown[1][0].startsWith ("Freeze track up to this plugin"));
    EXPECT_EQ (responder.menusShown[1][1], "Unfreeze track");
    EXPECT_FALSE (track.isFrozen (Track::anyFreeze));
    EXPECT_FALSE (track.containsFreezePoint());

    // A dismissed menu changes nothing.
    model.showPluginMenu (rowOf (*reverb));
    EXPECT_FALSE (track.isFrozen (Track::anyFreeze));
}

TEST_F (CpuUsageViewerTest, TheLowLatencyButtonSwitchesTheEditsModeAndShowsIt)
{
    auto& v = makeViewer();
    auto& button = v.getButton (CpuUsageViewer::lowLatencyButton);
    ASSERT_FALSE (edit->isLowLatencyMonitoring());
    EXPECT_FALSE (button.isActive());

    // Ends switched on, because the second viewer below has to find the mode active.
    for (bool on : { true, false, true })
    {
        SCOPED_TRACE (on);
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (edit->isLowLatencyMonitoring(), on);
        EXPECT_EQ (button.isActive(), on);

        // No track has a live input here: nothing is bypassed.
        EXPECT_TRUE (edit->getLowLatencyDisabledFilterIDs().isEmpty());
    }

    // A new viewer of the edit starts lit.
    CpuUsageViewer second (*edit);
    // This viewer was never clicked, so its light can only come from the edit's own state when it
    // was made.
    EXPECT_TRUE (second.getButton (CpuUsageViewer::lowLatencyButton).isActive());
    edit->setLowLatencyMonitoring (false, {});
}

TEST_F (CpuUsageViewerTest, TheLowLatencyButtonBypassesTheChosenPluginsWithoutTouchingWhatIsSavedOrUndone)
{
    // The returned Ptr keeps the shifter alive for the whole test, whatever happens to the track's
    // list.
    auto shifter = monitorFirstTrackThroughAPitchShifter();
    ASSERT_NE (shifter, nullptr);

    // A maximum that the shifter alone passes: it is the one bypassed.
    GlobalFunctions::setProperty ("maxLatency", 0.5);
    auto& v = makeViewer();
    v.refresh();
    auto& button = v.getButton (CpuUsageViewer::lowLatencyButton);
    auto* reverb = filterOf (*tracks[0], "reverb");
    ASSERT_NE (reverb, nullptr);

    // The clips fill in their loop information from their files a moment after they are
    // made, as a step of the history: that settles first.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        for (auto* t : tracks)
            for (auto* c : t->getClips())
                if (auto* audio = dynamic_cast<AudioClipBase*> (c); audio != nullptr && audio->getLoopInfoNumBeats() <= 0.0)
                    return false;

        return true;
    }, 10000));

    // Searches by id because both tracks have a reverb. The return type is written out, as the
    // lambda returns a Row pointer in one place and nullptr in the other.
    const auto rowFor = [] (juce::OwnedArray<Row>& rows, ProjectItemID id) -> const Row*
    {
        for (auto* r : rows)
            if (r->id == id)
                return r;

        return nullptr;
    };

    v.getModel().updateTrackRows();
    const auto* trackRow = rowFor (v.getModel().getTrackRows(), tracks[0]->itemID);
    ASSERT_NE (trackRow, nullptr);
    // The number is copied, since the track rows are updated again later and the row is looked up
    // afresh then.
    const double trackLatencyBefore = trackRow->latency;
    ASSERT_GE (trackLatencyBefore, shifter->getLatencySeconds());

    auto& undo = edit->getUndoManager();
    // Emptied just before the click, so anything that can be undone afterwards must come from
    // switching the mode.
    undo.clearUndoHistory();
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (edit->isLowLatencyMonitoring());
    EXPECT_TRUE (button.isActive());
    EXPECT_EQ (edit->getLowLatencyDisabledFilterIDs(), juce::Array<ProjectItemID> ({ shifter->itemID }));
    EXPECT_TRUE (shifter->isBypassedForLowLatency());
    // Two switches are involved: isEnabled() is the user's own, and isEnabledForPlayback() also
    // takes the bypass into account. The mode may change only the second.
    EXPECT_FALSE (shifter->isEnabledForPlayback());
    EXPECT_TRUE (shifter->isEnabled()) << "the user's own switch is left as it was";
    EXPECT_TRUE (reverb->isEnabledForPlayback());
    EXPECT_FALSE (undo.canUndo()) << "switching the mode is no step of the edit's history";

    // The window shows the shifter as off, and its latency gone from its track's.
    v.refresh();
    auto& plugins = v.getModel().getPluginRows();
    ASSERT_NE (rowFor (plugins, shifter->itemID), nullptr);
    EXPECT_FALSE (rowFor (plugins, shifter->itemID)->enabled);
    EXPECT_TRUE (rowFor (plugins, reverb->itemID)->enabled);
    // Track rows are sums over the plug-in rows, so they are updated after refresh() has brought
    // those up to date.
    v.getModel().updateTrackRows();
    trackRow = rowFor (v.getModel().getTrackRows(), tracks[0]->itemID);
    ASSERT_NE (trackRow, nullptr);
    // The shifter's share should be exactly what is missing. The small tolerance, in seconds, only
    // covers rounding in the sums.
    EXPECT_NEAR (trackRow->latency, trackLatencyBefore - shifter->getLatencySeconds(), 1.0e-9);

    // While the mode is on the user switches the reverb off: that is undoable.
    undo.beginNewTransaction();
    reverb->setEnabled (false);
    ASSERT_TRUE (undo.canUndo());

    // A save while the mode is on writes each plug-in as the user left it.
    const auto file = temp.folder.getChildFile ("monitoring.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));
    // Reads the file back instead of looking at the edit's live state, since what matters is what
    // the next start would load.
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    const auto saved = juce::ValueTree::fromXml (*xml);

    const auto savedEnabled = [&saved] (const AudioFilter& f)
    {
        // Searches the saved tree depth first for the node with the plug-in's id. It is a
        // std::function because a lambda can't call itself by a name declared with auto.
        std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& v) -> juce::ValueTree
        {
            if (v.hasType (ModelIds::FILTER) && ProjectItemID::fromProperty (v, ModelIds::id) == f.itemID)
                return v;

            for (const auto& child : v)
                if (auto found = find (child); found.isValid())
                    return found;

            return {};
        };

        const auto state = find (saved);
        // Needed because of the default below: a plug-in missing from the file would otherwise be
        // reported as enabled.
        EXPECT_TRUE (state.isValid()) << f.itemID.toString();
        // A file that leaves the property out means the plug-in is on.
        return (bool) state.getProperty (ModelIds::enabled, true);
    };

    EXPECT_TRUE (savedEnabled (*shifter)) << "the bypassed shifter is saved enabled: the next start plays it";
    EXPECT_FALSE (savedEnabled (*reverb)) << "the reverb the user switched off is saved off";

    // Undo takes back the user's switch and leaves the mode's bypass alone.
    undo.undo();
    EXPECT_TRUE (reverb->isEnabled());
    EXPECT_TRUE (shifter->isBypassedForLowLatency());
    EXPECT_TRUE (shifter->isEnabled());
    // One undo empties the history, so neither the mode nor the save added a step beside the
    // user's.
    EXPECT_FALSE (undo.canUndo());

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (edit->isLowLatencyMonitoring());
    EXPECT_FALSE (button.isActive());
    // Leaving the mode brings the shifter back without anyone having to enable it, because its own
    // switch was never turned off.
    EXPECT_TRUE (shifter->isEnabledForPlayback());
    EXPECT_TRUE (reverb->isEnabledForPlayback());
    EXPECT_FALSE (undo.canUndo());
}
