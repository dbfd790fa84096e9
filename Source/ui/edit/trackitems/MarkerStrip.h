// The component of a marker on a marker track: its number and name, the button that
// switches it between absolute time and bars and beats, and a flag-shaped bar with the
// two handles that move its start and end.
#pragma once

#include "StripComponent.h"
#include "StripComponentButtons.h"

#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

class MarkerStrip  : public StripComponent
{
public:
    MarkerStrip (quorvelle_engine::MarkerClip&, quorvelle_engine::SelectionManager&);
    ~MarkerStrip() override;

    /** The colour the text and the toggle's icon are drawn in: black on a light
        estimate of the marker's background, white on a dark one.
    */
    static juce::Colour getContrastColour (const quorvelle_engine::MarkerClip&);

    /** Where the text starts: right of the toggle while it shows, else at 4. */
    int getTextX() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void createOverlay() override;
    juce::String getTooltip() override;
    void editIsBeingDeleted() override;

    /** Switches the marker between absolute time and bars and beats. */
    class ToggleSyncButton  : public juce::Button
    {
    public:
        explicit ToggleSyncButton (quorvelle_engine::MarkerClip&);
        ~ToggleSyncButton() override;

        void clicked() override;
        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;
        juce::String getTooltip() override;

        quorvelle_engine::MarkerClip* marker;
    };

    ToggleSyncButton& getToggleSyncButton() noexcept    { return toggleSyncButton; }

private:
    quorvelle_engine::MarkerClip* marker;
    ToggleSyncButton toggleSyncButton;

    JUCE_DECLARE_NON_COPYABLE (MarkerStrip)
};

//==============================================================================
/** The marker's bar: a flag with a start handle and an end handle; it never stretches. */
class MarkerStripButtons  : public StripComponentButtons
{
public:
    MarkerStripButtons (quorvelle_engine::MarkerClip&, MarkerStrip& owner);
    ~MarkerStripButtons() override;

    void paint (juce::Graphics&) override;
    void resized() override;
};
