// The preview panel of the file choosers that pick audio files.
#include "AudioFilePreviewComponent.h"

#include "../../QuorvelleLookAndFeelMethods.h"

#include "../../PreviewVolume.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Describes the file picked in a chooser and plays it through a temporary edit. A selection
// refreshes the description and the playable flag, and with auto-play on it goes straight to
// startPlaying, which the Play button also uses. Each start drops the previous preview edit and
// builds a new one, whose transport is kept as a plain pointer next to it. A timer compares the
// button text and visibility with that state every 150 ms, because playback can end without a
// click.
AudioFilePreviewComponent::AudioFilePreviewComponent()
    : playButton (TRANS("Play"), 3, TRANS("Play or stop the currently selected file")),
      autoPlayButton (TRANS("Auto-play"), 3, TRANS("Automatically play a file when it is selected"))
{
    for (auto* t : TransportControl::getAllActiveTransports())
        t->stop (false, false, true, false);

    addChildComponent (playButton);
    addChildComponent (autoPlayButton);
    playButton.onClick = [this] { playClicked(); };
    autoPlayButton.onClick = [this] { autoPlayClicked(); };
    autoPlayButton.setActive (UserSettings::getInstance().getBool (autoPlaySetting, true));

    descriptionLabel.setFont (juce::Font (14.0f));
    descriptionLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (descriptionLabel);

    setSize (50, 50);
    // Called directly so that the buttons match the state before the first tick; with no file
    // selected yet, playable is false and both stay hidden.
    timerCallback();
    startTimer (150);
}

AudioFilePreviewComponent::~AudioFilePreviewComponent()
{
    stopTimer();
    releasePreview();
}

bool AudioFilePreviewComponent::isPlaying() const
{
    return previewTransport != nullptr && previewTransport->playing;
}

void AudioFilePreviewComponent::releasePreview()
{
    // The transport belongs to previewEdit, so its context is released and the pointer cleared
    // before the edit goes; otherwise isPlaying would read a dead object.
    if (previewTransport != nullptr)
        previewTransport->releasePlaybackContext();

    previewTransport = nullptr;
    previewEdit.reset();
}

void AudioFilePreviewComponent::selectedFileChanged (const juce::File& f)
{
    selectedFile = AudioFile (f);
    const auto info = selectedFile.getInfo();
    // The sample rate is tested first, so a file without audio information is never used as a
    // divisor.
    playable = info.sampleRate > 0 && info.lengthInSamples / info.sampleRate > 0;
    descriptionLabel.setText (info.getDescription(), juce::dontSendNotification);

    if (playable && autoPlayButton.isActive())
        startPlaying();

    timerCallback();
}

void AudioFilePreviewComponent::startPlaying()
{
    const auto info = selectedFile.getInfo();

    if (! (info.sampleRate > 0 && info.lengthInSamples / info.sampleRate > 0))
        return;

    releasePreview();
    previewEdit = Edit::createEditForPreviewingFile (selectedFile.file, nullptr, false, false);

    if (previewEdit == nullptr)
        return;

    // The file plays at the stored level of the first preview fader.
    addPreviewVolumeFilter (*previewEdit, 0);
    previewTransport = &previewEdit->getTransportControl();
    previewTransport->ensureContextAllocated (false);
    previewTransport->setCurrentPosition (0.0, false, false);
    previewTransport->play (false);
}

void AudioFilePreviewComponent::playClicked()
{
    // Stopping keeps the edit, but the next Play still builds a new one and starts from position
    // 0.
    if (isPlaying())
        previewTransport->stop (false, false, true, false);
    else
        startPlaying();

    timerCallback();
}

void AudioFilePreviewComponent::autoPlayClicked()
{
    // The button has turned its light over itself.
    UserSettings::getInstance().setString (autoPlaySetting, autoPlayButton.isActive() ? "1" : "0");
}

void AudioFilePreviewComponent::timerCallback()
{
    // A standard button draws its name.
    const auto text = isPlaying() ? TRANS("Stop") : TRANS("Play");

    // Comparing first avoids a repaint on every tick.
    if (playButton.getName() != text)
    {
        playButton.setName (text);
        playButton.setButtonText (text);
        playButton.repaint();
    }

    autoPlayButton.setVisible (playable);
    playButton.setVisible (autoPlayButton.isVisible());
}

void AudioFilePreviewComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        methods->drawFramedBox (g, area, true, false);
    }
}

void AudioFilePreviewComponent::resized()
{
    // The jmin calls keep each slice within what is left. At the initial 50 by 50, 38 pixels
    // remain after the border: auto-play takes 22, the gap 4, Play the last 12, and the
    // description gets none.
    auto r = getLocalBounds().reduced (6);
    autoPlayButton.setBounds (r.removeFromBottom (juce::jmin (22, r.getHeight())));
    r.removeFromBottom (juce::jmin (4, r.getHeight()));
    playButton.setBounds (r.removeFromBottom (juce::jmin (22, r.getHeight())));
    r.removeFromBottom (juce::jmin (4, r.getHeight()));
    descriptionLabel.setBounds (r);
}
