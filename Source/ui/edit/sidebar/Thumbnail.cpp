// The small waveform view of a file list's preview.
#include "Thumbnail.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../PreviewManager.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;

// Shows a preview file's waveform and keeps a marker in step with the player. The player's change
// messages start and stop a timer that moves the marker, while mouse presses set the transport's
// position and make the player send such a message in turn. The player is only referred to and
// must outlive this view, whose destructor unregisters from it.
Thumbnail::Thumbnail (FilePreviewPlayer& p)  : player (p)
{
    addAndMakeVisible (positionMarker);
    // Presses on the marker must fall through to this view, because the mouse methods ignore
    // events from other components.
    positionMarker.setInterceptsMouseClicks (false, false);
    positionMarker.setVisible (false);
    player.addChangeListener (this);
    lookAndFeelChanged();
}

Thumbnail::~Thumbnail()
{
    player.removeChangeListener (this);
    stopTimer();
    waveform.reset();
}

void Thumbnail::setFile (const AudioFile& file)
{
    if (file.isNull())
    {
        waveform.reset();
        updatePositionMarker();
        repaint();
        return;
    }

    // Setting the same file again keeps the waveform that is already loaded.
    if (waveform != nullptr && waveform->file == file)
        return;

    // A thumbnail stays bound to its file, so another file gets a thumbnail of its own.
    waveform = std::make_unique<SmartThumbnail> (file, *this, nullptr);
    updatePositionMarker();
    repaint();
}

void Thumbnail::lookAndFeelChanged()
{
    positionMarker.setFill (juce::FillType (schemeColours.glow.withAlpha (1.0f)));
}

void Thumbnail::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        methods->drawFramedBox (g, area, true, false);
    }

    g.setColour (schemeColours.schemeTextColour);

    if (waveform != nullptr)
    {
        waveform->drawChannels (g, { 1, 1, std::max (0, getWidth() - 2), std::max (0, getHeight() - 2) },
                                0.0, waveform->getTotalLength(), 1.0f);
        return;
    }

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    g.setFont ((instances != nullptr && instances->isUsingDefaultTypeface()) ? 14.4f : 12.0f);
    g.drawFittedText (TRANS("No File Selected"), getLocalBounds(), juce::Justification::centred, 1);
}

void Thumbnail::updatePositionMarker()
{
    // The player may be playing a file other than the one shown, in which case the marker stays
    // hidden. Paths are compared ignoring case.
    const bool playingThisFile = waveform != nullptr && player.isPlaying()
                                  && player.file.getFullPathName().equalsIgnoreCase (waveform->file.file.getFullPathName());
    positionMarker.setVisible (playingThisFile);

    double f = 0.0;
    const double length = player.getPreviewEnd();

    if (player.viewState != nullptr && length > 0.0 && player.transport != nullptr)
        f = juce::jlimit (0.0, 1.0, player.viewState->cursorPosition.get() / length);

    // Half the marker's 1.5 pixel width is taken off to centre it: 3 s into a 12 s preview at
    // width 200 gives a centre of 50 and a left edge of 49.25.
    positionMarker.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> ((float) (f * getWidth() - 0.75), 0.5f,
                                                                                      1.5f, (float) getHeight() - 1.0f)));
}

void Thumbnail::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (player.isPlaying())
        startTimer (40);
    else
        stopTimer();

    updatePositionMarker();
    repaint();
}

// Callers make sure the width is above zero. At width 200, x 50 in a 12 s preview gives 3 s, and a
// press beyond the right edge gives the preview's end.
void Thumbnail::seekTo (const juce::MouseEvent& e)
{
    if (player.viewState == nullptr || player.transport == nullptr)
        return;

    // A press left of the view gives a negative time, which the transport limits.
    const double t = std::min ((double) e.x / getWidth(), 1.0) * player.getPreviewEnd();
    player.transport->setCurrentPosition (t, false, false);
    player.sendChangeMessage();
}

void Thumbnail::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || getWidth() <= 0)
        return;

    // The transport is told of the drag before the first seek, and mouseUp takes that back.
    if (player.transport != nullptr)
        player.transport->setUserDragging (true);

    seekTo (e);
}

void Thumbnail::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && getWidth() > 0)
        seekTo (e);
}

void Thumbnail::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && getWidth() > 0 && player.transport != nullptr)
        player.transport->setUserDragging (false);
}
