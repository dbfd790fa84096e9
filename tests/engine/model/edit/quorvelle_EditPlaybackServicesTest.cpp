/*
 * Exercises the services an Edit offers around playback: its temp folder and freeze files, the
 * click track, the count-in and low-latency monitoring. EditPlaybackServicesTest points the
 * process's temp directory at a folder of its own before it makes the edit, and undoes both in
 * TearDown. LowLatencyTest adds a fake audio device at 44100 Hz and 512 samples, so a buffer
 * change can be read back from the device. Where a test cares about the transport, it replaces
 * hooks on the edit and records the calls. Settings such as countInMode and lowLatencyBuffer live
 * outside the edit and can change after it was made.
 */
#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_FakeAudioDevice.h"
#include "quorvelle_DeviceTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The temp folder outlives TearDown, because googletest destroys the fixture's members after
    // it. So it is still there while the edit is released and the temp directory is switched back.
    struct EditPlaybackServicesTest  : public quorvelle_test::EngineTest
    {
        void SetUp() override
        {
            EngineTest::SetUp();
            // The setting is written, then reloaded, and the edit comes last, so that the temp
            // paths it hands out lie under temp.folder.
            GlobalFunctions::setProperty ("tempDirectory", temp.folder.getFullPathName());
            TempDirectoryManager::getInstance()->reloadFromSettings();
            // The two ids reappear in hexadecimal in the file names tested below: edit_1a_2f and
            // freeze_1a_2f_.
            edit = Edit::createNewEdit (ProjectItemID (0x1a, 0x2f));
        }

        void TearDown() override
        {
            // The edit goes first, while the temp directory it was made with is still the current
            // one.
            edit.reset();
            // The process's temporary folder goes back to the default before this test's
            // folder is deleted: later tests (and the plug-in host's child, which finds its
            // log file there) would use a folder that no longer exists.
            TempDirectoryManager::getInstance()->setToDefaultDirectory();
            EngineTest::TearDown();
        }

        quorvelle_test::ScopedTempFolder temp;
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (EditPlaybackServicesTest, TempFolderAndFreezeFilesUseTheIdInFileNameForm)
{
    // With false the path is only worked out. With true the folder is made as well, and the same
    // path comes back.
    auto folder = edit->getTempDirectory (false);
    EXPECT_EQ (folder, temp.folder.getChildFile ("edit_1a_2f"));
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (Edit::getFreezeFilePrefix (edit->getProjectItemID()), "freeze_1a_2f_");

    EXPECT_EQ (edit->getTempDirectory (true), folder);
    ASSERT_TRUE (folder.isDirectory());

    // Just the first of these four counts as a freeze file of this edit: the second has another
    // item id (2e, not 2f), the third differs in the case of its first letter, and the fourth is a
    // directory.
    folder.getChildFile ("freeze_1a_2f_3.freeze").create();
    folder.getChildFile ("freeze_1a_2e_3.freeze").create();
    folder.getChildFile ("Freeze_1a_2f_4.freeze").create();
    folder.getChildFile ("freeze_1a_2f_dir").createDirectory();

    auto files = edit->getFrozenTracksFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "freeze_1a_2f_3.freeze");
}

TEST_F (EditPlaybackServicesTest, TempFolderThatCannotBeMadeIsLoggedAndStillReturned)
{
    quorvelle_test::CapturingLogger logger;
    // A plain file already has the folder's name, so no directory can be made there. The caller
    // still gets the path, and the log line is what tells that the folder is missing.
    temp.folder.getChildFile ("edit_1a_2f").replaceWithText ("in the way");

    auto folder = edit->getTempDirectory (true);
    EXPECT_EQ (folder, temp.folder.getChildFile ("edit_1a_2f"));
    EXPECT_TRUE (logger.contains ("*** ERROR: Failed to create edit temp folder: " + folder.getFullPathName()));
}

TEST_F (EditPlaybackServicesTest, ClickTrackVolumeIsLimitedInTheEditOnly)
{
    struct Case { float level, stored; };
    // The limits apply to the CLICKTRACK element, while the lastClickTrackLevel setting keeps what
    // was asked for: 1.5 becomes 1.0 in the edit but stays 1.5 in the setting, and 0.1 becomes 0.2
    // in the edit alone.
    for (auto c : { Case { 1.5f, 1.0f }, Case { 0.1f, 0.2f }, Case { 0.5f, 0.5f } })
    {
        edit->setClickTrackVolume (c.level);
        auto click = edit->state.getChildWithName (ModelIds::CLICKTRACK);
        EXPECT_FLOAT_EQ ((float) click[ModelIds::level], c.stored) << c.level;
        EXPECT_FLOAT_EQ ((float) (double) GlobalFunctions::getProperty ("lastClickTrackLevel"), c.level);
    }
}

TEST_F (EditPlaybackServicesTest, ClickTrackOutputNameFallsBackToTheDefaultOutput)
{
    EXPECT_EQ (edit->getClickTrackOutputName(), "(default audio output)");
    edit->setClickTrackOutput ("(default MIDI output)");
    EXPECT_EQ (edit->getClickTrackOutputName(), "(default MIDI output)");
    // An unknown name replaces the MIDI choice made just before, so the answer is the default
    // audio output and neither the given name nor the earlier choice.
    edit->setClickTrackOutput ("No such device");
    EXPECT_EQ (edit->getClickTrackOutputName(), "(default audio output)");
}

TEST_F (EditPlaybackServicesTest, CountInFollowsTheSettingAndTheFirstTimeSignature)
{
    edit->getTempoSequence().getTimeSig (0)->setStringTimeSig ("3/4");

    struct Case { int mode, beats; };
    // In 3/4, mode 1 gives one bar of 3 beats and mode 2 gives two bars, 6 beats. Mode 3 gives 2
    // beats, which is no whole number of bars, and the unknown mode 7 gives none, like mode 0.
    for (auto c : { Case { 0, 0 }, Case { 1, 3 }, Case { 2, 6 }, Case { 3, 2 }, Case { 7, 0 } })
    {
        UserSettings::getInstance().setValue ("countInMode", c.mode);
        EXPECT_EQ (edit->getNumCountInBeats(), c.beats) << c.mode;
    }
}

namespace
{
    // TearDown is inherited, so the edit is released there, before ownDevices is destroyed along
    // with the fixture.
    struct LowLatencyTest  : public EditPlaybackServicesTest
    {
        void SetUp() override
        {
            EditPlaybackServicesTest::SetUp();
            auto* dm = devices();
            dm->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            // The fake type must be the current one before the setup is applied, because the
            // device names are looked up in the current type.
            dm->deviceManager.setCurrentAudioDeviceType (quorvelle_test::FakeAudioIODeviceType::typeName, false);

            // This is a copy: nothing reaches the device until setAudioDeviceSetup() takes it,
            // which returns an empty string on success.
            auto setup = dm->deviceManager.getAudioDeviceSetup();
            setup.outputDeviceName = fake->deviceNames[0];
            setup.inputDeviceName = fake->deviceNames[0];
            setup.sampleRate = 44100.0;
            setup.bufferSize = 512;
            ASSERT_TRUE (dm->deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
            ASSERT_NE (device(), nullptr);
        }

        // Asked for anew at each call, since applying another setup can replace the device; don't
        // keep the pointer across such a change.
        juce::AudioIODevice* device()   { return devices()->deviceManager.getCurrentAudioDevice(); }

        /** The test's own device manager, which serves as the process's instance while
            it lives: it goes with the test, and so do the fake devices it is given.
        */
        DeviceManager* devices()
        {
            // Made at first use instead of with the fixture, so the manager appears after the base
            // SetUp() has run.
            if (ownDevices == nullptr)
                ownDevices = std::make_unique<DeviceManager>();

            return ownDevices.get();
        }

        std::unique_ptr<DeviceManager> ownDevices;

        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    };
}

TEST_F (LowLatencyTest, EnablingShrinksTheBufferAndDisablingRestoresIt)
{
    juce::StringArray calls;
    // The transport claims to be playing, so play must follow once the context has been freed and
    // allocated again. The recorded names pin down that order.
    edit->transportHooks.isPlaying = [] { return true; };
    edit->transportHooks.freePlaybackContext = [&] { calls.add ("free"); };
    edit->transportHooks.ensureContextAllocated = [&] (bool) { calls.add ("allocate"); };
    edit->transportHooks.play = [&] (bool) { calls.add ("play"); };

    const juce::Array<ProjectItemID> ids { ProjectItemID (1, 2) };
    edit->setLowLatencyMonitoring (true, ids);
    EXPECT_TRUE (edit->isLowLatencyMonitoring());
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 256);   // 5.8 ms at 44100 Hz
    // What is remembered is the length of the old buffer, 512 samples or about 11.6 ms, and
    // disabling brings that size back.
    EXPECT_DOUBLE_EQ (edit->getBufferDurationBeforeLowLatency(), 512.0 / 44100.0);
    EXPECT_EQ (edit->getLowLatencyDisabledFilterIDs(), ids);
    EXPECT_EQ (calls, juce::StringArray ({ "free", "allocate", "play" }));

    edit->setLowLatencyMonitoring (false, {});
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE (edit->getLowLatencyDisabledFilterIDs().isEmpty());
}

TEST_F (LowLatencyTest, SmallBufferIsLeftAloneAndTheFirstLargerSizeIsUsed)
{
    auto* dm = devices();
    auto setup = dm->deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 128;
    ASSERT_TRUE (dm->deviceManager.setAudioDeviceSetup (setup, false).isEmpty());

    // At 128 samples the buffer is already below the 256 reached in the test above, so it is not
    // enlarged and the playback context is not freed.
    int frees = 0;
    edit->transportHooks.freePlaybackContext = [&] { ++frees; };
    edit->setLowLatencyMonitoring (true, {});
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (frees, 0);
    // The mode ends before the device is changed, so the next enabling starts from 1024 samples.
    edit->setLowLatencyMonitoring (false, {});

    // 10 ms asks for 441 samples: the first offered size at least that large is 512.
    GlobalFunctions::setProperty ("lowLatencyBuffer", 10.0);
    setup.bufferSize = 1024;
    ASSERT_TRUE (dm->deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
    edit->setLowLatencyMonitoring (true, {});
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 512);
}

TEST_F (EditPlaybackServicesTest, WithoutADeviceOnlyThePluginListChanges)
{
    int frees = 0;
    edit->transportHooks.freePlaybackContext = [&] { ++frees; };
    // This fixture sets up no audio device, so there is no buffer to shrink: the duration stays 0
    // and no context is freed, but the plug-in id is still recorded.
    edit->setLowLatencyMonitoring (true, { ProjectItemID (3, 4) });
    EXPECT_EQ (edit->getBufferDurationBeforeLowLatency(), 0.0);
    EXPECT_EQ (edit->getLowLatencyDisabledFilterIDs().size(), 1);
    EXPECT_EQ (frees, 0);
}

TEST_F (EditPlaybackServicesTest, TheListedPluginsAreBypassedAndOnlyThoseArePlayedAgain)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto& list = *track->getFilterList();

    const auto add = [&list] (const char* type)
    {
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, type, nullptr);
        return list.insertFilter (v, -1);
    };

    auto reverb = add ("reverb"), delay = add ("delay"), meter = add ("level"), chorus = add ("chorus");
    ASSERT_TRUE (reverb != nullptr && delay != nullptr && meter != nullptr && chorus != nullptr);
    // The first step relies on this: a listed plug-in that cannot be disabled goes on playing.
    ASSERT_FALSE (meter->canBeDisabled());
    chorus->setEnabled (false);      // switched off by the user, never listed

    auto& undo = edit->getUndoManager();
    // Setting up the plug-ins may have left undo steps. Without them, canUndo() in the loop
    // answers for setLowLatencyDisabledFilters() alone.
    undo.clearUndoHistory();

    // Which plug-ins play; the user's own switches stay as they were throughout.
    struct Step { const char* what; juce::Array<ProjectItemID> ids; bool reverb, delay, meter, chorus; };
    const Step steps[] =
    {
        { "the reverb, the meter and the switched-off chorus listed", { reverb->itemID, meter->itemID, chorus->itemID },
                                                                      false, true, true, false },
        { "the delay instead",               { delay->itemID },        true, false, true, false },
        { "none",                            {},                       true, true, true, false },
    };

    // Each call replaces the list instead of adding to it: when the delay is listed in the second
    // step, the reverb plays again, and the empty list of the third releases the delay too.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        edit->setLowLatencyDisabledFilters (s.ids);
        EXPECT_EQ (reverb->isEnabledForPlayback(), s.reverb);
        EXPECT_EQ (delay->isEnabledForPlayback(), s.delay);
        EXPECT_EQ (meter->isEnabledForPlayback(), s.meter);
        EXPECT_EQ (chorus->isEnabledForPlayback(), s.chorus);
        // The ids come back as given, including the meter and the chorus, although listing those
        // two changed nothing in what plays.
        EXPECT_EQ (edit->getLowLatencyDisabledFilterIDs(), s.ids);

        EXPECT_TRUE (reverb->isEnabled() && delay->isEnabled() && meter->isEnabled());
        EXPECT_FALSE (chorus->isEnabled()) << "the mode never switches on what the user switched off";
        EXPECT_FALSE (undo.canUndo());
    }
}
