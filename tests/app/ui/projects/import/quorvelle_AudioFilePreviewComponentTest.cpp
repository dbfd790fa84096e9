// The audio preview of the file choosers: its layout, what it shows for playable and
// other files, the auto-play setting, and Play and Stop on the preview edit.

#include "../../../import/quorvelle_ImportTestSupport.h"

#include <ui/projects/import/AudioFilePreviewComponent.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_FakeAudioDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

// Drives the preview component directly, without a chooser window: each test builds one, hands it
// files through selectedFileChanged where it needs them, and reads back its buttons, label and
// play state. The auto-play choice lives in the shared UserSettings, so a test that depends on it
// stores "0" or "1" before it constructs the component. Button clicks take effect through the
// message loop, so their results are awaited with pumpUntil.
class AudioFilePreviewComponentTest  : public ImportTest {};

TEST_F (AudioFilePreviewComponentTest, TheSmallestSizeStacksTheButtonsFromTheBottom)
{
    UserSettings::getInstance().setString (AudioFilePreviewComponent::autoPlaySetting, "0");
    AudioFilePreviewComponent preview;
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (0, 0, 50, 50));

    // Inside the 6-pixel margin: auto-play 22 high at the bottom, a gap of 4, the play
    // button in the 12 pixels left, and nothing for the label.
    EXPECT_EQ (preview.getAutoPlayButton().getBounds(), juce::Rectangle<int> (6, 22, 38, 22));
    EXPECT_EQ (preview.getPlayButton().getBounds(), juce::Rectangle<int> (6, 6, 38, 12));
    EXPECT_EQ (preview.getDescriptionLabel().getHeight(), 0);

    // With room to spare the label takes what the buttons leave. Inside the margin the bottom is
    // 294, so auto-play starts at 294 - 22 = 272, Play at 272 - 4 - 22 = 246, and the label runs
    // from 6 to 246 - 4 = 242, which is 236 high.
    preview.setSize (200, 300);
    EXPECT_EQ (preview.getAutoPlayButton().getBounds(), juce::Rectangle<int> (6, 272, 188, 22));
    EXPECT_EQ (preview.getPlayButton().getBounds(), juce::Rectangle<int> (6, 246, 188, 22));
    EXPECT_EQ (preview.getDescriptionLabel().getBounds(), juce::Rectangle<int> (6, 6, 188, 236));
}

TEST_F (AudioFilePreviewComponentTest, OnlyPlayableFilesShowTheButtons)
{
    UserSettings::getInstance().setString (AudioFilePreviewComponent::autoPlaySetting, "0");
    AudioFilePreviewComponent preview;
    const auto wave = writeWave (outside.getChildFile ("Take.wav"), 1.0);
    const auto midi = writeMidi (outside.getChildFile ("Riff.mid"));
    const auto text = outside.getChildFile ("notes.txt");
    text.replaceWithText ("text");

    // Nothing has been selected yet, and the button must already be hidden.
    EXPECT_FALSE (preview.getPlayButton().isVisible());

    preview.selectedFileChanged (wave);
    EXPECT_TRUE (preview.getPlayButton().isVisible());
    EXPECT_TRUE (preview.getAutoPlayButton().isVisible());
    EXPECT_EQ (preview.getDescriptionLabel().getText(), AudioFile (wave).getInfo().getDescription());
    // The expected text above comes from the same AudioFile description, so two empty strings
    // would match; this rules that out.
    EXPECT_TRUE (preview.getDescriptionLabel().getText().isNotEmpty());
    EXPECT_FALSE (preview.isPlaying()) << "auto-play is off";

    // These follow the wave file on the same component, so the buttons have to be hidden again and
    // not merely stay hidden.
    for (auto& f : { midi, text })
    {
        preview.selectedFileChanged (f);
        EXPECT_FALSE (preview.getPlayButton().isVisible()) << f.getFileName();
        EXPECT_FALSE (preview.getAutoPlayButton().isVisible()) << f.getFileName();
        EXPECT_EQ (preview.getDescriptionLabel().getText(), AudioFile (f).getInfo().getDescription());
    }
}

TEST_F (AudioFilePreviewComponentTest, AutoPlayIsOnUntilTheUserTurnsItOff)
{
    {
        // No value is stored first, as the default is under test. The inner scope destroys this
        // component before the next is built, so the "off" state can reach the second one only
        // through the stored setting.
        AudioFilePreviewComponent preview;
        EXPECT_TRUE (preview.getAutoPlayButton().isActive()) << "no setting means on";
        // triggerClick posts the click instead of running it here, so the state is polled before
        // the setting is read.
        preview.getAutoPlayButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! preview.getAutoPlayButton().isActive(); }));
        EXPECT_EQ (UserSettings::getInstance().getString (AudioFilePreviewComponent::autoPlaySetting), "0");
    }

    AudioFilePreviewComponent next;
    EXPECT_FALSE (next.getAutoPlayButton().isActive());
}

TEST_F (AudioFilePreviewComponentTest, PlayAndStopTheSelectedFile)
{
    // A fake audio device under the engine's device layer, whose callbacks do not run.
    auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    fake->runCallbacks = false;
    DeviceManager devices;
    // The fake type is registered before initialise, so that it is already among the device types
    // when a device is chosen.
    devices.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
    devices.initialise();
    devices.deviceManager.removeAudioCallback (&devices);

    UserSettings::getInstance().setString (AudioFilePreviewComponent::autoPlaySetting, "1");
    AudioFilePreviewComponent preview;
    preview.selectedFileChanged (writeWave (outside.getChildFile ("Take.wav"), 10.0));

    // Auto-play starts the preview at once.
    EXPECT_TRUE (preview.isPlaying());
    EXPECT_EQ (preview.getPlayButton().getCaption(), "Stop");

    preview.getPlayButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! preview.isPlaying(); }));
    // The caption gets its own wait, as it may change later than the play state.
    EXPECT_TRUE (pumpUntil ([&] { return preview.getPlayButton().getCaption() == "Play"; }));
}
