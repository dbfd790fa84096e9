// The Render dialog's own rows: the render's progress and result, its error text and the
// spinner shown while a render waits to start.

#include "RenderDialogRows.h"
#include "../ColourScheme.h"
#include "../widgets/SmallWidgets.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

using namespace quorvelle_engine;

//==============================================================================
ThumbnailProgressComp::ThumbnailProgressComp (const PropertyID& id, const juce::String& tip, const SelectableList& s)
    : PropertyComp (id, tip, s)
{
    startTimer (pollIntervalMs);
}

ThumbnailProgressComp::~ThumbnailProgressComp()
{
    stopTimer();
}

void ThumbnailProgressComp::refresh()
{
    file = juce::File (getValue().toString());
    update();
}

void ThumbnailProgressComp::timerCallback()
{
    update();
}

void ThumbnailProgressComp::update()
{
    juce::String text;
    double progress = -1.0;

    if (file != juce::File())
    {
        RenderManager::Job::Ptr job;

        if (auto* manager = RenderManager::getInstanceWithoutCreating())
            job = manager->findJob (AudioFile (file).hash);

        if (job != nullptr && ! job->isFinished())
        {
            progress = juce::jlimit (0.0, 1.0, (double) job->getCurrentTaskProgress());
            text = TRANS("Exporting") + " " + juce::String (juce::roundToInt (progress * 100.0)) + "%";
        }
        else if (file.existsAsFile())
        {
            progress = 1.0;
            text = TRANS("Export Complete") + ": " + file.getFileName();
        }
    }

    if (text != shownText || progress != shownProgress)
    {
        shownText = text;
        shownProgress = progress;
        repaint();
    }
}

void ThumbnailProgressComp::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (2);
    const auto text = findColour (juce::Label::textColourId);

    // The empty part is a tint of the text colour, so that the text reads on it in
    // every scheme.
    if (shownProgress >= 0.0)
    {
        g.setColour (text.withAlpha (0.15f));
        g.fillRect (area);
        g.setColour (findColour (juce::ProgressBar::foregroundColourId).withAlpha (0.6f));
        g.fillRect (area.withWidth (juce::roundToInt (area.getWidth() * shownProgress)));
    }

    g.setColour (text);
    g.drawFittedText (shownText, area, juce::Justification::centred, 1);
}

//==============================================================================
ErrorPropertyComp::ErrorPropertyComp (const PropertyID& id, const juce::String& tip, const SelectableList& s)
    : PropertyComp (id, tip, s)
{
    setInterceptsMouseClicks (false, false);
}

void ErrorPropertyComp::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.red.darker (0.4f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void ErrorPropertyComp::refresh()
{
    const auto t = getValue().toString();

    if (t != text)
    {
        text = t;
        repaint();
    }
}

//==============================================================================
PreparingPropertyComp::PreparingPropertyComp (const PropertyID& id, const juce::String& tip, const SelectableList& s)
    : PropertyComp (id, tip, s), spinner (std::make_unique<SpinningWaitComponent>())
{
    addChildComponent (*spinner);
}

PreparingPropertyComp::~PreparingPropertyComp() = default;

juce::Component& PreparingPropertyComp::getSpinner() noexcept
{
    return *spinner;
}

void PreparingPropertyComp::resized()
{
    const int s = std::max (0, std::min ({ getWidth() - 4, getHeight() - 4, 25 }));
    spinner->setBounds (getLocalBounds().withSizeKeepingCentre (s, s));
}

void PreparingPropertyComp::refresh()
{
    const bool value = getValue();

    if (value != shown)
    {
        shown = value;
        spinner->setVisible (shown);
    }
}
