// The Render dialog's own rows: the render's progress and result, its error text and the
// spinner shown while a render waits to start.
#pragma once

#include "../properties/PropertyComp.h"

#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

namespace quorvelle_engine { class SmartThumbnail; class QuorvelleThumbnail; }

class SpinningWaitComponent;

//==============================================================================
/** Shows the render of the file its value names. While a render job writes that file
    (found by the hash of its path): "Exporting: n%" over a bar of the job's progress (or,
    for an edit render that pictures what it writes, over that waveform so far), then
    a spinner beside "Completing Export..." from 99 %. Once no job writes it: the file's
    waveform with the completion text ("Export Complete" unless another is given) when it
    is fully loaded, or for a MIDI file a full bar with that text. A file that is missing,
    empty or unreadable shows nothing.
*/
class ThumbnailProgressComp  : public PropertyComp,
                               private quorvelle_engine::RenderManager::Job::Listener,
                               private juce::Timer
{
public:
    ThumbnailProgressComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                           const juce::String& completeText = TRANS("Export Complete"));
    ~ThumbnailProgressComp() override;

    /** The text shown over a finished file. */
    const juce::String& getCompleteText() const noexcept   { return completeText; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    /** The label shown, and the bar's share (negative for no bar; 1 once the export is
        shown complete).
    */
    juce::String getShownText() const       { return shownText; }
    double getShownProgress() const         { return shownProgress; }

    /** The render job followed, or null. */
    quorvelle_engine::RenderManager::Job* getJob() const noexcept     { return job.get(); }
    bool hasThumbnail() const noexcept      { return thumbnail != nullptr; }
    bool isShowingSpinner() const noexcept;

    /** How often the row repaints while a job runs. */
    static constexpr int repaintIntervalMs = 40;

    /** While the row is showing, it looks for a job or a changed file this often. */
    static constexpr int pollIntervalMs = 100;

private:
    const juce::String completeText;
    juce::String path;
    juce::int64 pathHash = 0, modificationTime = 0;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail;
    std::unique_ptr<SpinningWaitComponent> spinner;
    quorvelle_engine::RenderManager::Job::Ptr job;
    juce::Font font { 12.0f };
    juce::String shownText;
    double shownProgress = -1.0;

    /** The picture that the followed job fills as it writes its file, or null. */
    quorvelle_engine::QuorvelleThumbnail* getJobThumbnail() const;

    void renderJobFinished (quorvelle_engine::RenderManager::Job&, bool completedOk) override;
    void timerCallback() override;
    void releaseJob();
    void updateShownState();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThumbnailProgressComp)
};

//==============================================================================
/** Shows its value's text, centred in dark red; lets clicks through to the rows beneath. */
class ErrorPropertyComp  : public PropertyComp
{
public:
    ErrorPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);

    void paint (juce::Graphics&) override;
    void refresh() override;

    const juce::String& getText() const noexcept    { return text; }

private:
    juce::String text;
};

//==============================================================================
/** Shows a spinner, at most 25 pixels square, while its value is true. */
class PreparingPropertyComp  : public PropertyComp
{
public:
    PreparingPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~PreparingPropertyComp() override;

    void resized() override;
    void refresh() override;

    juce::Component& getSpinner() noexcept;

private:
    bool shown = false;
    std::unique_ptr<SpinningWaitComponent> spinner;
};
