// The stored preview gains and the preview volume plug-ins that apply them.
#include "PreviewVolume.h"
#include "../misc/ProcessSingleton.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include "ColourScheme.h"
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include "widgets/TextHelpers.h"

#include <cmath>

namespace
{
    // The destructors in this file ask getIfExists instead of getInstance, so a plug-in or fader
    // that is deleted after deleteInstance does not bring a new object to life.
    ProcessSingleton<PreviewVolume> previewVolumeSingleton;

    // Zero and negative gains have no logarithm, so they become -100, the value that the fader
    // code takes as silence.
    float gainToDb (float gain)     { return gain <= 0.0f ? -100.0f : 20.0f * std::log10 (gain); }
}

//==============================================================================
PreviewVolumeFilter::PreviewVolumeFilter (const quorvelle_engine::AudioFilterCreationInfo& info)
    : VolumeAndPanFilter (info),
      previewIndex ((int) info.state.getProperty ("previewIndex"))
{
    PreviewVolume::getInstance().addFilter (*this);
}

PreviewVolumeFilter::~PreviewVolumeFilter()
{
    if (auto* volume = previewVolumeSingleton.getIfExists())
        volume->removeFilter (*this);
}

//==============================================================================
PreviewVolume& PreviewVolume::getInstance()
{
    return previewVolumeSingleton.get ([] { return new PreviewVolume(); });
}

void PreviewVolume::deleteInstance()
{
    previewVolumeSingleton.destroy();
}

PreviewVolume::PreviewVolume()
{
    const auto text = GlobalFunctions::getProperty ("audioFilepreviewDb", 0).toString();

    // Each token is a level in dB and becomes a linear gain of 10^(dB/20): "-20,0,6" gives 0.1, 1
    // and about 1.995. The place in the text is the preview index, so loading and saving must keep
    // the same order.
    for (auto& token : juce::StringArray::fromTokens (text, ",", {}))
        gains.add (std::pow (10.0f, (float) token.getDoubleValue() * 0.05f));

    // An empty stored text reads like a missing one: index 0 at 0 dB, never silence.
    if (gains.isEmpty())
        gains.add (1.0f);
}

PreviewVolume::~PreviewVolume()
{
    juce::StringArray texts;

    for (auto g : gains)
        texts.add (juce::String ((double) gainToDb (g)));

    GlobalFunctions::setProperty ("audioFilepreviewDb", texts.joinIntoString (","));
}

void PreviewVolume::extendGainsTo (int index)
{
    // Fills every place up to the index with unity gain: with two stored gains, index 4 adds the
    // entries 2, 3 and 4. A negative index adds nothing.
    while (gains.size() <= index)
        gains.add (1.0f);
}

void PreviewVolume::setGainDb (int index, float dB)
{
    if (index < 0)
        return;

    extendGainsTo (index);
    // The lower limit sits in the exponent: a fader pulled down to zero sends -100 and is stored
    // as 10^-1 = 0.1, which is -20 dB. The list has to reach the index before this, because
    // juce::Array::set appends when the index lies past the end.
    gains.set (index, std::pow (10.0f, dB < -20.0f ? -1.0f : std::min (dB, 6.0f) * 0.05f));
    applyGainsToFilters();
    sendChangeMessage();
}

float PreviewVolume::getGainDb (int index)
{
    if (index < 0)
        return 0.0f;

    extendGainsTo (index);
    return gainToDb (gains[index]);
}

void PreviewVolume::applyGainsToFilters()
{
    // A plug-in leaves the list in its own destructor, which waits for this lock. The pointers and
    // their base class members therefore stay valid for the whole loop.
    const juce::ScopedLock sl (filterLock);

    // The plug-in's volume is a fader position (0 dB at 0.7408), so the stored gain is
    // written as the position of its level: 0 dB plays at unity, -20 dB at a tenth.
    for (auto* f : filters)
        if (f->volumeParameter != nullptr)
        {
            const float gain = juce::isPositiveAndBelow (f->previewIndex, gains.size()) ? gains[f->previewIndex] : 0.0f;
            f->volumeParameter->setParameter (gain > 0.0f ? quorvelle_engine::VolumeFader::dbToPosition (gainToDb (gain)) : 0.0f, false);
        }
}

void PreviewVolume::addFilter (PreviewVolumeFilter& f)
{
    const juce::ScopedLock sl (filterLock);
    filters.addIfNotAlreadyThere (&f);
}

void PreviewVolume::removeFilter (PreviewVolumeFilter& f)
{
    const juce::ScopedLock sl (filterLock);
    filters.removeAllInstancesOf (&f);
}

//==============================================================================
void addPreviewVolumeFilter (quorvelle_engine::Edit& edit, int previewIndex)
{
    juce::ValueTree state (ModelIds::FILTER);
    state.setProperty (ModelIds::type, PreviewVolumeFilter::xmlTypeName, nullptr);
    state.setProperty ("previewIndex", previewIndex, nullptr);

    // The index gets its stored level now (0 dB when it has none yet), as its fader
    // shows it; a preview is never silenced for want of a stored entry.
    auto& volume = PreviewVolume::getInstance();
    volume.getGainDb (previewIndex);

    quorvelle_engine::AudioFilter::Ptr filter;

    if (auto* cache = edit.getFilterCache())
        filter = cache->getOrCreateFilterForState (state);

    // The plug-in registers itself in its constructor, so the levels are applied after the cache
    // call; before it, a newly made plug-in would be missed.
    volume.applyGainsToFilters();

    if (filter != nullptr)
        if (auto* masters = edit.getMasterFilterList())
            masters->insertFilter (filter->state, 0);
}

//==============================================================================
std::unique_ptr<PreviewVolComp> PreviewVolComp::create (int index)
{
    return std::unique_ptr<PreviewVolComp> (new PreviewVolComp (index));
}

PreviewVolComp::PreviewVolComp (int index)
    : VolumeControlComponent (false), previewIndex (index)
{
    PreviewVolume::getInstance().addChangeListener (this);
}

PreviewVolComp::~PreviewVolComp()
{
    deletePopups();

    if (auto* volume = previewVolumeSingleton.getIfExists())
        volume->removeChangeListener (this);
}

void PreviewVolComp::setVolumeFaderPosition (float p)
{
    // The curve uses the natural logarithm and must stay the inverse of getVolumeFaderPosition:
    // position 1 is +6 dB, 0.7408 is 0 dB and 0.5 is about -7.9 dB. Zero has no logarithm and is
    // sent as -100.
    PreviewVolume::getInstance().setGainDb (previewIndex, p > 0.0f ? 20.0f * std::log (p) + 6.0f : -100.0f);
}

float PreviewVolComp::getVolumeFaderPosition (bool)
{
    const auto d = PreviewVolume::getInstance().getGainDb (previewIndex);
    // Undoes the curve of setVolumeFaderPosition: 0 dB gives exp (-0.3) = 0.7408, and the lowest
    // level setGainDb stores, -20 dB, gives about 0.27.
    return d > -100.0f ? std::exp ((d - 6.0f) * 0.05f) : 0.0f;
}

void PreviewVolComp::resetToDefault()
{
    PreviewVolume::getInstance().setGainDb (previewIndex, 0.0f);
}

juce::String PreviewVolComp::getVolumeText()
{
    return getGainDbText (PreviewVolume::getInstance().getGainDb (previewIndex), 1, -100.0f);
}

juce::String PreviewVolComp::getVolumeTooltip()
{
    return TRANS ("Drag here to change the preview volume");
}

juce::Colour PreviewVolComp::getControlColour()
{
    return schemeColours.dark;
}

void PreviewVolComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}
