// The fade handles of an audio clip strip.

#include "AudioStripFadeDragger.h"
#include "../../../misc/Mods.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;

// Turns mouse drags on a fade handle into new fade lengths for the selected audio clips. A press
// records each clip's starting length, a drag works out new lengths from those starts plus the
// whole distance moved, and the release clears the record. A popup click branches off to the
// behaviour menu before any of that state is set up. The rebuild hold begins with the press and is
// let go on mouse-up or mouse-exit, whichever comes first.
AudioStripBase::FadeDragger::FadeDragger (AudioStripBase& s, bool fadeIn)
    : strip (s), clip (*s.audioClip), isFadeIn (fadeIn)
{
    setRepaintsOnMouseActivity (true);
}

AudioStripBase::FadeDragger::~FadeDragger() = default;

void AudioStripBase::FadeDragger::mouseExit (const juce::MouseEvent&)
{
    rebuildHold.reset();
}

void AudioStripBase::FadeDragger::mouseDown (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e.mods))
    {
        showBehaviourMenu();
        return;
    }

    if (auto* t = clip.edit.getTransport())
        rebuildHold = std::make_unique<TransportControl::ScopedRebuildHold> (*t);

    clip.edit.getUndoManager().beginNewTransaction();
    // Kept in the parent's coordinates: e.x is relative to the handle, which can itself move while
    // the fade changes.
    mouseDownX = e.x + getX();
    startLengths.clear();

    for (auto* c : strip.getSelectedAudioClips())
        startLengths.add (isFadeIn ? c->getFadeInLength() : c->getFadeOutLength());
}

void AudioStripBase::FadeDragger::mouseDrag (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e.mods) || strip.getWidth() <= 0)
        return;

    // Pixels become seconds at the strip's scale. With 10 s across 500 pixels, 25 pixels to the
    // right is 0.5 s: a 1 s fade-in grows to 1.5 s, while the sign flip below shortens a 1 s
    // fade-out to 0.5 s.
    double delta = (strip.rightEdgeTime - strip.leftEdgeTime) * (getX() + e.x - mouseDownX) / strip.getWidth();

    if (! isFadeIn)
        delta = -delta;

    const auto clips = strip.getSelectedAudioClips();

    for (int i = 0; i < clips.size(); ++i)
    {
        // Start lengths are matched to clips by index, so the selection must still give the same
        // clips in the same order as at the press. Only the lower bound of zero is applied here.
        const double length = juce::jmax (0.0, startLengths[i] + delta);

        if (isFadeIn)
            clips[i]->setFadeIn (length);
        else
            clips[i]->setFadeOut (length);
    }
}

void AudioStripBase::FadeDragger::mouseUp (const juce::MouseEvent&)
{
    rebuildHold.reset();
    clip.edit.restartUndoTransactionTimer();
    startLengths.clear();
}

void AudioStripBase::FadeDragger::showBehaviourMenu()
{
    const int b = isFadeIn ? clip.fadeInBehaviour.get() : clip.fadeOutBehaviour.get();
    juce::PopupMenu m;
    m.addItem (1, isFadeIn ? TRANS("Volume Fade In") : TRANS("Volume Fade Out"), true, b == 0);
    m.addItem (2, isFadeIn ? TRANS("Speed Up") : TRANS("Slow Down"), true, b != 0);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r != 1 && r != 2)
        return;

    const int behaviour = r == 1 ? AudioClipBase::gainFade : AudioClipBase::speedRamp;

    for (auto* c : strip.getSelectedAudioClips())
    {
        if (isFadeIn && c->fadeInBehaviour.get() != behaviour)
            c->setFadeInBehaviour (behaviour);
        else if (! isFadeIn && c->fadeOutBehaviour.get() != behaviour)
            c->setFadeOutBehaviour (behaviour);
    }
}

void AudioStripBase::FadeDragger::paint (juce::Graphics& g)
{
    paintHandle (g, getWidth(), getHeight(), isFadeIn, isMouseOverOrDragging (false));
}

void AudioStripBase::FadeDragger::paintHandle (juce::Graphics& g, int width, int height, bool isFadeIn, bool active)
{
    g.setColour (juce::Colours::white.withAlpha (active ? 1.0f : 0.8f));
    g.fillRect (0, 0, width, height);

    const float w = (float) width, h = (float) height;
    juce::Path p;
    // Even-odd filling leaves the inner rectangle empty, so only the one-pixel frame is painted;
    // an 8 × 8 handle has a 6 × 6 hole. The diagonal is a separate path so that it takes no part
    // in this.
    p.setUsingNonZeroWinding (false);
    p.addRectangle (0.0f, 0.0f, w, h);
    p.addRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    juce::Path diagonal;

    if (isFadeIn)
        diagonal.addLineSegment ({ w - 1.5f, 1.5f, 1.5f, h - 1.5f }, 1.0f);
    else
        diagonal.addLineSegment ({ 1.5f, 1.5f, w - 1.5f, h - 1.5f }, 1.0f);

    g.setColour (juce::Colours::black);
    g.fillPath (p);
    g.fillPath (diagonal);
}

juce::String AudioStripBase::FadeDragger::getTooltip()
{
    return TRANS("Changes the length of the fade in/out") + "$fadeinoutdragger";
}
