// The Render dialog's own rows: the render's progress and result, its error text and the
// spinner shown while a render waits to start.
#pragma once

#include "../properties/PropertyComp.h"

#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

class SpinningWaitComponent;

//==============================================================================
/** Shows the render of the file its value names: "Exporting" with the share done while a
    render job writes it, then "Export Complete" with the file's name and length once the
    file is there. Polls every 100 ms while it is showing.
*/
class ThumbnailProgressComp  : public PropertyComp,
                               private juce::Timer
{
public:
    ThumbnailProgressComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~ThumbnailProgressComp() override;

    void paint (juce::Graphics&) override;
    void refresh() override;

    /** What the row shows now: the text, and the bar's share (negative for no bar). */
    juce::String getShownText() const       { return shownText; }
    double getShownProgress() const         { return shownProgress; }

    static constexpr int pollIntervalMs = 100;

private:
    juce::File file;
    juce::String shownText;
    double shownProgress = -1.0;

    void timerCallback() override;
    void update();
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
