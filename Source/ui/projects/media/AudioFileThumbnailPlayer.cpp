// The waveform strip and round play/stop button of an edit's row in the media list.
#include "AudioFileThumbnailPlayer.h"
#include "../../PreviewManager.h"
#include "../../ColourScheme.h"
#include "../../plugins/PluginWindowBase.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;

//==============================================================================
struct AudioFileThumbnailPlayer::Waveform::Holder
{
    // The header only forward-declares Holder, so SmartThumbnail and its engine headers stay out
    // of every file that includes the player. The component passed in is the waveform that owns
    // this holder and therefore outlives it.
    Holder (const juce::File& f, juce::Component& c) : thumbnail (AudioFile (f), c, nullptr) {}
    SmartThumbnail thumbnail;
};

AudioFileThumbnailPlayer::Waveform::Waveform()
{
    // The waveform lets the mouse through, so hovering over it counts as hovering over the strip
    // that contains it.
    setInterceptsMouseClicks (false, false);
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// Holder type.
AudioFileThumbnailPlayer::Waveform::~Waveform() = default;

void AudioFileThumbnailPlayer::Waveform::setFile (const juce::File& f)
{
    // The path is kept even if no such file exists: getFile() still returns it, while holder stays
    // null, paint draws nothing and isFullyLoaded() stays false.
    file = f;
    holder.reset();

    if (f.existsAsFile())
        holder = std::make_unique<Holder> (f, *this);

    repaint();
}

bool AudioFileThumbnailPlayer::Waveform::isFullyLoaded() const
{
    return holder != nullptr && holder->thumbnail.isFullyLoaded();
}

void AudioFileThumbnailPlayer::Waveform::paint (juce::Graphics& g)
{
    if (holder == nullptr)
        return;

    auto& t = holder->thumbnail;
    // A length of zero leaves no time range to draw, so the strip stays blank.
    const auto length = t.getTotalLength();

    if (length > 0.0)
    {
        g.setColour (schemeColours.schemeTextColour.withMultipliedAlpha (0.7f));
        t.drawChannels (g, getLocalBounds(), 0.0, length, 1.0f);
    }
}

//==============================================================================
AudioFileThumbnailPlayer::AudioFileThumbnailPlayer (const juce::File& fileToPlay)
    : player (std::make_unique<FilePreviewPlayer>()),
      thumbnail (std::make_unique<Waveform>()),
      ring (std::make_unique<EmptyShapeButton>()),
      playStopButton (std::make_unique<EmptyShapeButton>())
{
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
    playShape = triangle.createPathWithRoundedCorners (10.0f);

    stopShape.addRoundedRectangle (0.0f, 0.0f, 100.0f, 100.0f, 10.0f);

    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    ring->setShape (circle, false, true, false);

    playStopButton->setBorderSize (juce::BorderSize<int> (4));
    // Needs the player, the button and both shapes, so it comes after all of them are set up.
    updateShape();

    ring->setInterceptsMouseClicks (false, false);
    // Listening to the children as well brings in the enter and exit events of the button, which
    // would otherwise not reach this strip's handlers.
    addMouseListener (this, true);
    playStopButton->addListener (this);

    addAndMakeVisible (*thumbnail);
    // The ring and the button start hidden, and showButtonsFor reveals them. The order of adding
    // puts the button in front of the ring and both in front of the waveform.
    addChildComponent (*ring);
    addChildComponent (*playStopButton);

    player->addChangeListener (this);
    lookAndFeelChanged();

    thumbnail->setFile (fileToPlay);
}

AudioFileThumbnailPlayer::~AudioFileThumbnailPlayer()
{
    // The timer and the listeners go first, so that nothing can call back into this object while
    // its parts are being destroyed.
    stopTimer();
    player->removeChangeListener (this);
    playStopButton->removeListener (this);
    playStopButton.reset();
    ring.reset();
    thumbnail.reset();
    player.reset();
}

juce::Button& AudioFileThumbnailPlayer::getPlayStopButton() noexcept    { return *playStopButton; }
juce::Button& AudioFileThumbnailPlayer::getRing() noexcept              { return *ring; }

void AudioFileThumbnailPlayer::updateShape()
{
    showingStop = player->isPlaying();
    playStopButton->setShape (showingStop ? stopShape : playShape, false, true, true);
}

void AudioFileThumbnailPlayer::showButtonsFor (const juce::MouseEvent& e)
{
    // Within the strip's own bounds: its buttons and waveform lie inside them.
    const bool inside = getLocalBounds().contains (e.getEventRelativeTo (this).getPosition());
    ring->setVisible (inside);
    playStopButton->setVisible (inside);
}

void AudioFileThumbnailPlayer::mouseEnter (const juce::MouseEvent& e)     { showButtonsFor (e); }
void AudioFileThumbnailPlayer::mouseExit (const juce::MouseEvent& e)      { showButtonsFor (e); }

void AudioFileThumbnailPlayer::lookAndFeelChanged()
{
    // The buttons hold copies of the scheme's colours, so a change of scheme has to set them
    // again. The constructor calls this too, once ring and button exist.
    const auto normal = schemeColours.glow.withMultipliedAlpha (0.9f);
    const auto bright = normal.brighter (0.4f);
    playStopButton->setColours (normal, bright, bright);

    const auto ringColour = schemeColours.light.withMultipliedAlpha (0.6f);
    ring->setColours (ringColour, ringColour, ringColour);
    ring->setOutline (normal, 1.0f);
}

void AudioFileThumbnailPlayer::resized()
{
    const int w = getWidth(), h = getHeight();
    thumbnail->setBounds (0, 0, w, h);

    // The button is a square one pixel inside the strip's height, centred across it. At 300 by 24,
    // s is 22 and x is 276 / 2 + 1 = 139, so it spans 139 to 161 around the middle at 150.
    const int s = std::max (0, h - 2);
    playStopButton->setBounds ((w - h) / 2 + 1, 1, s, s);
    ring->setBounds (playStopButton->getBounds());
}

void AudioFileThumbnailPlayer::buttonClicked (juce::Button* b)
{
    if (b != playStopButton.get())
        return;

    if (player->isPlaying())
    {
        player->stop();
    }
    else
    {
        // From here the 100 ms timer watches for the end. The button's shape is not touched here:
        // it follows the player's change message through changeListenerCallback.
        player->loadFile (thumbnail->getFile(), false, nullptr, 0);
        startTimer (100);
    }
}

void AudioFileThumbnailPlayer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateShape();
}

void AudioFileThumbnailPlayer::timerCallback()
{
    checkForEnd();
}

void AudioFileThumbnailPlayer::checkForEnd()
{
    const auto length = player->getPreviewEnd();

    // Without a view state there is no position to read, and a length of zero would make the
    // division below meaningless.
    if (player->viewState == nullptr || length <= 0.0)
        return;

    const double position = player->viewState->cursorPosition.get();

    // With a length of 8 seconds, position 7.9 gives 0.9875 and playback goes on; 8.0 or more is
    // clamped to 1.0 and counts as the end.
    if (juce::jlimit (0.0, 1.0, position / length) < 1.0)
        return;

    stopTimer();
    player->stop();

    if (player->transport != nullptr)
    {
        // Rewinds, so that the preview does not stay parked at its end.
        player->transport->setCurrentPosition (0.0, false, false);
        player->sendChangeMessage();
    }

    // Change messages are delivered later by JUCE, so the shape is also updated directly.
    updateShape();
}
