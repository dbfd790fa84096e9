// The sampler editor's waveform of the selected sound: the thumbnail of its excerpt,
// dragging its ends, and finding a missing file.

#include "SamplerWaveformComp.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../../misc/UIInteraction.h"
#include "../../projects/import/AudioFilePreviewComponent.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Shows one sound's excerpt and edits it through the sampler, keeping only the sound's index, a
// thumbnail and the state of a drag. setSoundIndex is the one place that builds the thumbnail, so
// a new selection or file shows only once it is called again. Moving the mouse chooses the end a
// drag will work on, the press stores the excerpt, and the drag scales those stored values. The
// find button turns a chosen file into a project item, which the sound then refers to.
SamplerWaveformComp::SamplerWaveformComp (SamplerFilter* s)
    : sampler (s),
      findButton (TRANS("Find missing file") + "...", 3, TRANS("Searches for a new file to use for this sample"))
{
    addChildComponent (findButton);
    findButton.addListener (this);
}

SamplerWaveformComp::~SamplerWaveformComp()
{
    findButton.removeListener (this);
    removeChildComponent (&findButton);
    // The thumbnail was built with a reference to this component, so it goes while the component
    // is still whole.
    thumbnail.reset();
}

AudioFile SamplerWaveformComp::getSoundFile (SamplerFilter& s, int index)
{
    if (index < 0 || index >= s.getNumSounds())
        return {};

    juce::Array<ProjectItemID> ids;
    juce::Array<double> starts, lengths;
    // Only the ids are used; the lookup relies on their being in the order of the sounds.
    s.collectReferencedItems (ids, starts, lengths);

    AudioFile file (ids[index]);
    // A file without a sample rate could not be read as audio and counts as missing, so callers
    // need only check isValid().
    return file.isValid() && file.getInfo().sampleRate > 0.0 ? file : AudioFile();
}

void SamplerWaveformComp::setSoundIndex (int index)
{
    soundIndex = index;
    // The old thumbnail goes first, so that a sound without a readable file is left with none and
    // not with the previous sound's picture.
    thumbnail.reset();

    if (sampler != nullptr)
        if (const auto file = getSoundFile (*sampler, index); file.isValid())
            thumbnail = std::make_unique<SmartThumbnail> (file, *this, &sampler->getEdit());

    findButton.setVisible (thumbnail == nullptr && sampler != nullptr && sampler->getNumSounds() > 0);
    repaint();
}

void SamplerWaveformComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto area = getLocalBounds();

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawFramedBox (g, area, true, false);

    g.setColour (schemeColours.schemeTextColour);

    if (thumbnail != nullptr && sampler != nullptr)
    {
        const double start = sampler->getSoundStartTime (soundIndex);
        // The excerpt is read from the sampler at each paint, so a changed start or length needs
        // only a repaint, not a new thumbnail.
        const double end = start + sampler->getSoundLength (soundIndex);
        thumbnail->drawChannels (g, { 1, 0, std::max (0, w - 2), std::max (0, h) }, start, end, 1.0f);
    }
    else
    {
        g.setFont (14.0f);
        g.drawText ("(" + TRANS("File missing") + ")", 0, 0, w, h, juce::Justification::centred, false);
    }
}

void SamplerWaveformComp::resized()
{
    findButton.setBoundsRelative (0.65f, 0.2f, 0.3f, 0.6f);
}

void SamplerWaveformComp::mouseMove (const juce::MouseEvent& e)
{
    const float w = (float) getWidth();
    // At a width of 500, x below 200 takes the start and x above 300 the end; the fifth between
    // takes neither. No mouseMove comes while a button is down, so the choice holds for the whole
    // drag.
    draggingStart = e.x < juce::roundToInt (0.4f * w);
    draggingEnd = e.x > juce::roundToInt (0.6f * w);
    setMouseCursor (draggingStart || draggingEnd ? juce::MouseCursor::LeftRightResizeCursor
                                                 : juce::MouseCursor::NormalCursor);
}

void SamplerWaveformComp::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void SamplerWaveformComp::mouseDown (const juce::MouseEvent&)
{
    if (sampler == nullptr)
        return;

    // Each drag step is worked out from these values and not from the last step's result, so
    // rounding does not build up and moving back restores the excerpt.
    startAtPress = sampler->getSoundStartTime (soundIndex);
    lengthAtPress = sampler->getSoundLength (soundIndex);
}

void SamplerWaveformComp::mouseDrag (const juce::MouseEvent& e)
{
    // The sound may have gone since the press, and an excerpt without length has nothing to scale.
    if (sampler == nullptr || soundIndex < 0 || soundIndex >= sampler->getNumSounds() || lengthAtPress <= 0.0)
        return;

    const int w = getWidth();
    const int p = juce::roundToInt (e.getMouseDownPosition().x);
    const double end0 = startAtPress + lengthAtPress;

    // The pointer is held short of the opposite side, where the divisor would reach
    // zero: the excerpt keeps a positive, finite length.
    if (draggingStart)
    {
        if (w - p <= 0)
            return;

        const int x = std::min (e.x, w - 1);
        // Scales the length so that the time pressed on stays under the pointer. With start 2,
        // length 4, width 400 and a press at 100, moving to 200 gives 4 * 300 / 200 = 6 and start
        // 0; the time at the pointer is 3 before and after.
        const double length = lengthAtPress * (double) (w - p) / (double) (w - x);
        const double start = end0 - length;

        // A start before the file's beginning is held at 0, with the length cut to end0 so that
        // the end still stays put.
        if (start < 0.0)
            sampler->setSoundExcerpt (soundIndex, 0.0, end0);
        else
            sampler->setSoundExcerpt (soundIndex, start, length);
    }
    else if (draggingEnd)
    {
        if (p <= 0)
            return;

        const int x = std::max (e.x, 1);
        // The same scaling measured from the left: with start 2, length 4 and a press at 300,
        // moving to 200 gives 4 * 300 / 200 = 6, so the end goes from 6 to 8.
        sampler->setSoundExcerpt (soundIndex, startAtPress, lengthAtPress * (double) p / (double) x);
    }
}

juce::String SamplerWaveformComp::getTooltip()
{
    return TRANS("Drag the ends to change the extent of the sample") + "$samplerwaveform";
}

void SamplerWaveformComp::buttonClicked (juce::Button* b)
{
    if (b != &findButton || sampler == nullptr)
        return;

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select the new file that this sample should use");
    request.initialLocation = getLastUsedPath ("findSampleDir");
    request.filePatterns = "*";
    AudioFilePreviewComponent preview;
    // The request holds only a pointer, so the preview has to live until chooseFiles returns.
    request.preview = &preview;

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    const auto file = chosen.getFirst();

    // A file that cannot be read as audio leaves the sound and the remembered folder as they were.
    if (file.getFullPathName().isEmpty() || ! (AudioFile (file).getInfo().sampleRate > 0.0))
        return;

    setLastUsedPath ("findSampleDir", file.getParentDirectory());

    // Without a project there is nowhere to keep the file's item: the same refusal.
    ProjectItem::Ptr item;

    if (auto project = sampler->getEdit().getProject())
        item = project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {}, 5, true);

    if (item != nullptr)
        sampler->setSoundMedia (soundIndex, item->getID());
    else
        BubbleController::showBubbleMessage (TRANS("Couldn't import this file!"), this);
}
