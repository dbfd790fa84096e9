// The processor-load gauge of a main window.

#include "CPUMeterComponent.h"
#include "CpuUsageViewer.h"
#include "EditTab.h"
#include "MainWindowContent.h"
#include "StatusDisplays.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace
{
    constexpr float firstSegmentStart = 3.820177f, segmentStep = 0.25132737f;
    constexpr float segmentEndOffset = 3.9709735f - 3.820177f;

    const juce::Colour lowColour { 0xff008000 }, middleColour { 0xfffcc558 }, highColour { 0xffff0000 };
    const juce::Colour warningFill { 0xffff3f56 };
}

//==============================================================================
CPUMeterComponent::CPUMeterComponent()
{
    setOpaque (false);
}

CPUMeterComponent::~CPUMeterComponent() = default;

float CPUMeterComponent::getCurrentLoad()
{
    if (auto* devices = quorvelle_engine::DeviceManager::getInstanceIfExists())
        return (float) devices->currentLoad.load();

    return 0.0f;
}

void CPUMeterComponent::timerCallback()
{
    update (getCurrentLoad(), juce::Time::currentTimeMillis());
}

void CPUMeterComponent::update (float load, juce::int64 nowMs)
{
    smoothedLoad += (load - smoothedLoad) * 0.1f;

    const int lit = juce::roundToInt ((float) numSegments * load);
    const int percent = juce::roundToInt (100.0f * smoothedLoad);

    if (lit != litSegments || percent != shownPercent)
    {
        litSegments = lit;
        shownPercent = percent;
        repaint();
    }

    if (load > overloadThreshold)
    {
        if (overloadTicks < ticksBeforeWarning)
            ++overloadTicks;
        else
            handleOverload();
    }
    else
    {
        overloadTicks = 0;
    }

    if (auto* files = quorvelle_engine::AudioFileManager::getInstanceWithoutCreating())
        if (files->cache.readFailed.exchange (false))
            lastReadProblemTime = nowMs;

    const bool warn = lastReadProblemTime != 0 && nowMs - lastReadProblemTime < readWarningMs;

    if (warn != showReadWarning)
    {
        showReadWarning = warn;
        repaint();
    }
}

void CPUMeterComponent::handleOverload()
{
    CRASH_TRACER;

    BubbleController::showBubbleMessage (TRANS("CPU Overload!")
                                           + "\n\n" + TRANS("This edit is using too much CPU power to be played correctly!")
                                           + "\n\n(" + TRANS("Running the playback engine when stopped will now be disabled") + ")",
                                         this, getLocalBounds());

    auto* tab = getCurrentEditTab();
    auto* edit = tab != nullptr ? tab->getEdit() : nullptr;

    if (edit != nullptr)
    {
        auto& view = edit->getViewState().state;

        if ((bool) view.getProperty (ModelIds::endToEnd, true))
            view.setProperty (ModelIds::endToEnd, false, nullptr);
    }

    if (overloadTicks++ >= ticksBeforeStopping)
    {
        if (tab != nullptr)
            if (auto* transport = tab->getTransport())
                transport->stop (false, false, true, false);

        overloadTicks = 0;
    }
}

void CPUMeterComponent::mouseDown (const juce::MouseEvent&)
{
    if (auto* tab = getCurrentEditTab())
        if (auto* edit = tab->getEdit())
            CpuUsageViewer::showWindowForEdit (*edit);
}

EditTab* CPUMeterComponent::getCurrentEditTab() const
{
    if (auto* content = findParentComponentOfClass<MainWindowContent>())
        return content->getCurrentEditTab();

    return nullptr;
}

juce::String CPUMeterComponent::getTooltip()
{
    return TRANS("CPU usage. Click for a more detailed display") + "$cpumeter";
}

void CPUMeterComponent::resized()
{
    const int w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);
    const float r = (float) juce::jmin (w / 2, h / 2);

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    const bool builtInTypeface = instances == nullptr || instances->isUsingDefaultTypeface();
    font = juce::Font (juce::jlimit (0.1f, 10000.0f, r * (builtInTypeface ? 0.96f : 0.8f)), juce::Font::bold);
}

void CPUMeterComponent::paint (juce::Graphics& g)
{
    const auto square = getStatusGaugeSquare (getWidth(), getHeight());
    const auto dim = RetrospectiveDisplay::getDimTextColour();

    juce::Path groups[4];   // low, middle and high lit segments, then the unlit ones

    for (int i = 0; i < numSegments; ++i)
    {
        const float from = firstSegmentStart + segmentStep * (float) i;
        const int group = i > litSegments ? 3 : (i <= 8 ? 0 : (i <= 15 ? 1 : 2));
        groups[group].addPieSegment (square, from, from + segmentEndOffset, 0.7f);
    }

    const juce::Colour colours[] = { lowColour, middleColour, highColour, dim };

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (colours[i]);
        g.fillPath (groups[i]);
    }

    const int w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);

    if (showReadWarning)
    {
        const float r = (float) juce::jmin (w / 2, h / 2);
        const auto centre = juce::Rectangle<int> (1, 1, w, h).toFloat().getCentre();
        const auto area = juce::Rectangle<float> (r, r).withCentre (centre);
        auto icon = PredefinedGraphics::getInstance().warning;
        icon.applyTransform (icon.getTransformToScaleToFit (area, true));

        g.setColour (warningFill);
        g.fillPath (icon);
        g.setColour (juce::Colours::white);
        g.strokePath (icon, juce::PathStrokeType (1.0f));
        return;
    }

    g.setColour (dim);
    g.setFont (font);
    g.drawFittedText (juce::String (shownPercent), getLocalBounds(), juce::Justification::centred, 1);
}
