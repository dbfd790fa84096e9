// Recording into an armed track through the tests' private JACK server while a client of
// the test plays a known tone into the engine's first input: the lane's recording strip
// appears and grows with its live thumbnail, the big input meter shows the tone, and
// stopping leaves the recorded clip in the lane. The recording's stand-in item has a panel
// of its own, without rows.

#include "quorvelle_TrackListTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_JackTestSupport.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/edit/DummyRecordingTrackItemSelectableClass.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>

#include <jack/jack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::JackServer;
using quorvelle_test::pumpUntil;

TEST_F (TrackListTest, RecordingAToneGrowsTheRecordingStripAndLeavesTheClipInTheLane)
{
    // Without both tools the test is skipped, not failed, so a machine without JACK still passes
    // the suite.
    if (! JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    auto& lib = JackLibrary::get();
    ASSERT_TRUE (lib.isLoaded());

    // The locals below lean on one another, and C++ destroys them in reverse: the tone client goes
    // first, then the audio device is closed, then the device manager goes, and the server last.
    // Keep it declared above them.
    JackServer server;
    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    UserSettings::getInstance().setValue ("countInMode", 0);
    auto devices = std::make_unique<DeviceManager>();
    // A fatal failure inside the helper would only leave the helper; the macro makes it end this
    // test too.
    ASSERT_NO_FATAL_FAILURE (quorvelle_test::storeJackSetup (devices->deviceManager));
    devices->initialise();
    ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
    // waveInputs[0] is dereferenced further down, so an empty list has to stop the test here.
    ASSERT_FALSE (devices->waveInputs.isEmpty());

    // Closes the device on every way out, including an early return from a failed ASSERT.
    struct Closer { ~Closer() { d.deviceManager.closeAudioDevice(); } DeviceManager& d; } closer { *devices };

    ToneClient tone (lib);
    ASSERT_TRUE (tone.active);
    const auto enginePort = JackServer::findEnginePort ("in_1");
    ASSERT_TRUE (enginePort.isNotEmpty());
    // JACK connects only ports of active clients, hence the check of tone.active first.
    ASSERT_TRUE (JackServer::connectPorts (juce::String ("qvfeed:out"), enginePort));
    ASSERT_TRUE (JackServer::waitForActiveChannel (*devices->deviceManager.getCurrentAudioDevice(), true, 0))
        << "the engine's device never took in its first input";

    makeEdit (2);
    TrackItemHolder::setBigInputMeterShown (true);
    // The flag is static and would outlast a failed ASSERT, reaching later tests; the guard clears
    // it whichever way this one ends.
    struct MeterFlag { ~MeterFlag() { TrackItemHolder::setBigInputMeterShown (false); } } meterFlag;

    auto* track = audioTracks()[0];
    auto& input = *devices->waveInputs[0];
    auto& transport = edit->getTransportControl();
    // The playback context has to exist before the next line reads the input's instance from it.
    transport.ensureContextAllocated (false);
    auto* instance = transport.playbackContext->getInputFor (input);
    ASSERT_NE (instance, nullptr);
    instance->setTargetTrack (track, 0);
    instance->setRecordingEnabled (true, true);

    list->resized();
    auto& lane = rowOf (*track).getTrackItemHolder();
    lane.resized();
    lane.updateClipPositions (false);

    // The big meter over the lane watches the input and moves with the tone.
    ASSERT_NE (lane.getBigMeterCover(), nullptr);
    ASSERT_NE (lane.getBigMeterCover()->getMeter(), nullptr);
    auto* meter = lane.getBigMeterCover()->getMeter();
    // The condition calls updateLevels itself on each pass, so the check does not depend on the
    // meter refreshing on its own.
    EXPECT_TRUE (pumpUntil ([&] { meter->updateLevels(); return meter->getBarPosition (0) > 0; }, 5000))
        << "the big input meter did not move";

    TrackItemHolder::setBigInputMeterShown (false);
    lane.resized();

    transport.record (false);
    ASSERT_TRUE (transport.recording);
    list->updateRecordingStrips();

    auto* strip = lane.getRecordingStrip();
    ASSERT_NE (strip, nullptr);

    // The strip grows from the record start with the play position, and its thumbnail
    // fills with what is written.
    ASSERT_TRUE (pumpUntil ([&] { return strip->getWidth() > 10; }, 5000));
    // The second wait is relative to this width: if it is 11 here, the strip must reach at least
    // 32.
    const int widthEarly = strip->getWidth();
    EXPECT_TRUE (pumpUntil ([&] { return strip->getWidth() > widthEarly + 20; }, 8000)) << "the strip did not grow";

    list->updateRecordingStrips();
    // Fetched again because an update can take the strip away, as the one after the stop does.
    strip = lane.getRecordingStrip();
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (strip->thumbnail, nullptr) << "no live thumbnail for the file being recorded";
    const auto samplesEarly = strip->thumbnail->thumb->getNumSamplesFinished();
    // 4410 samples are a tenth of a second at the server's 44100 Hz, so the thumbnail must advance
    // while recording runs.
    EXPECT_TRUE (pumpUntil ([&] { return strip->thumbnail->thumb->getNumSamplesFinished() > samplesEarly + 4410; }, 8000));
    // Growth alone would also pass on silence; the peak shows that the tone itself arrived.
    EXPECT_GT (strip->thumbnail->thumb->getApproximatePeak(), 0.2f);

    // Painted before the stop, while the strip still exists.
    const auto shot = paintComponent (lane, juce::Colours::black);
    saveScreenshot (shot, "recording strip");

    transport.stop (false, false, false, false);
    // The call that brought the strip up now removes it, so the strip pointer must not be used
    // from here on.
    list->updateRecordingStrips();
    EXPECT_EQ (lane.getRecordingStrip(), nullptr);

    // Guards the index into the clips on the next line.
    ASSERT_EQ (track->getClips().size(), 1);
    EXPECT_GT (track->getClips()[0]->getLength(), 0.5);
    lane.updateClipPositions (true);
    EXPECT_EQ (lane.getNumItemsInView(), 1);
}

// Needs no JACK server or audio device: the recording item is built directly on an edit.
TEST_F (TrackListTest, ASelectedRecordingShowsItsEmptyPanelAndTakesNoWrites)
{
    makeEdit (1);
    auto* track = audioTracks()[0];
    // The Ptr keeps the item alive while the lists and the selection below are given its raw
    // pointer.
    DummyRecordingTrackItem::Ptr recording (new DummyRecordingTrackItem (*edit, *track));

    // The cast gives null both when no class is found and when it is of another type.
    auto* panelClass = dynamic_cast<DummyRecordingTrackItemSelectableClass*> (SelectableClass::findClassFor (recording.get()));
    ASSERT_NE (panelClass, nullptr) << "a recording in progress has no panel class";

    SelectableList one;
    one.add (recording.get());
    EXPECT_TRUE (panelClass->createPropertySet (one).rows.isEmpty());

    SelectableClassWithPropertyPanel::SetPropertyParams write;
    write.selection = one;
    write.propertyID = PropertyID ("Name");
    write.value = "Take";
    write.edit = edit.get();
    write.editViewState = &edit->getViewState();
    // The whole edit state is compared, so a write that landed on another property would show as
    // well.
    const auto before = edit->state.toXmlString();
    panelClass->setProperty (write);
    EXPECT_EQ (edit->state.toXmlString(), before);
    EXPECT_TRUE (panelClass->getProperty (write).isVoid());

    // Selected (as a click on its strip selects it), it fills the properties panel with
    // its panel, which has no rows.
    DetailComponentHolder holder (*selection);
    holder.setBounds (0, 0, 800, 200);
    selection->select (recording.get(), false);
    // The result is left unchecked because the ASSERT below reports a panel that never came.
    quorvelle_test::pumpUntil ([&] { return holder.getPanel() != nullptr; }, 2000);
    ASSERT_NE (holder.getPanel(), nullptr);
    EXPECT_TRUE (holder.getPanel()->getPropertySet().rows.isEmpty());
    // Clears the selection while both the holder and the recording are still alive.
    selection->deselectAll();
}
