// Marker strips: text, sync toggle, flag bar and its handles.
#include "MarkerStrip.h"

#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../mainwindow/EditTab.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
namespace Types = StripDraggerButtonTypes;

//==============================================================================
MarkerStrip::MarkerStrip (MarkerClip& m, SelectionManager& sm)
    : StripComponent (m, sm), marker (&m), toggleSyncButton (m)
{
    addAndMakeVisible (toggleSyncButton);
    // The false keeps the toggle from taking the keyboard focus as it comes to the front.
    toggleSyncButton.toFront (false);
}

MarkerStrip::~MarkerStrip()
{
    // The toggle is a member and is destroyed before the base class, so it leaves the child list
    // first.
    removeChildComponent (&toggleSyncButton);
}

void MarkerStrip::editIsBeingDeleted()
{
    // Both pointers to the marker are cleared before the base is told, as the strip and its toggle
    // can outlive the marker. The painting, overlay and click code checks for null for this
    // reason.
    marker = nullptr;
    toggleSyncButton.marker = nullptr;
    StripComponent::editIsBeingDeleted();
}

juce::Colour MarkerStrip::getContrastColour (const MarkerClip& m)
{
    // The marker's colour is laid over the track colour at 0x4c, about 30 percent, so the track
    // colour weighs more in the choice between black and white.
    const auto backdrop = schemeColours.defaultTrackColour
                             .overlaidWith (getLabelColour (m.getColour()).withAlpha ((juce::uint8) 0x4c));
    return backdrop.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
}

int MarkerStrip::getTextX() const
{
    // With the toggle's bounds from resized() this is 4 + 15 + 4 = 23 while it shows.
    return toggleSyncButton.isVisible() ? toggleSyncButton.getRight() + 4 : 4;
}

juce::String MarkerStrip::getTooltip()
{
    return TRANS("Click to select this marker; hold down shift/command/alt to select multiple markers") + "$markerclip";
}

void MarkerStrip::resized()
{
    StripComponent::resized();
    // A strip of 40 pixels hides the toggle and one of 41 shows it. getTextX() reads this
    // visibility, so the text moves left when the toggle goes.
    toggleSyncButton.setVisible (getWidth() > 40);
    toggleSyncButton.setBounds (4, 20, 15, 15);
}

void MarkerStrip::paint (juce::Graphics& g)
{
    if (marker == nullptr)
        return;

    g.setFont (juce::Font (13.0f));
    g.setColour (getContrastColour (*marker).withAlpha ((juce::uint8) 0xcc));

    const int x = getTextX();
    const auto number = juce::String (marker->getMarkerID());

    // Up to 48 pixels high, number and name share one line beside the toggle, such as "3 Verse".
    // Above that the name gets its own line at the bottom, starting at 4 because it lies below the
    // toggle: at height 60 its baseline is 56.
    if (getHeight() <= 48)
    {
        g.drawSingleLineText (number + " " + marker->getName(), x, 32);
    }
    else
    {
        g.drawSingleLineText (marker->getName(), 4, juce::jmax (getHeight() - 4, 11));
        g.drawSingleLineText (number, x, 32);
    }
}

void MarkerStrip::createOverlay()
{
    // An existing overlay is kept, so repeated calls do not replace the handles. Without a marker
    // there is nothing to build them for.
    if (getOverlayComponent() == nullptr && marker != nullptr)
        setOverlayComponent (new MarkerStripButtons (*marker, *this));
}

//==============================================================================
MarkerStrip::ToggleSyncButton::ToggleSyncButton (MarkerClip& m)
    : juce::Button ({}), marker (&m)
{
    setWantsKeyboardFocus (false);
}

MarkerStrip::ToggleSyncButton::~ToggleSyncButton() = default;

juce::String MarkerStrip::ToggleSyncButton::getTooltip()
{
    return TRANS("Click to toggle this marker's type");
}

void MarkerStrip::ToggleSyncButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    // The backdrop comes before the null check, so the button still shows its highlight after the
    // marker is gone.
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) (isHighlighted ? 0x7f : 0x3f)));

    if (marker == nullptr)
        return;

    auto& icons = PredefinedGraphics::getInstance();
    const auto& icon = marker->syncType.get() != 0 ? icons.clock : icons.notes;
    const juce::Rectangle<float> area (2.0f, 2.0f, (float) juce::jmax (getWidth() - 4, 0), (float) juce::jmax (getHeight() - 4, 0));

    // Scaling a path to fit divides by its size, so an empty icon or area has to stop here.
    if (g.getClipBounds().isEmpty() || icon.isEmpty() || area.isEmpty())
        return;

    g.setColour (getContrastColour (*marker));
    g.fillPath (icon, icon.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void MarkerStrip::ToggleSyncButton::clicked()
{
    auto* tab = findParentComponentOfClass<EditTab>();

    // The tab is looked up on each click because it supplies the selection manager and view state;
    // a toggle that is not inside a tab does nothing.
    if (tab == nullptr || marker == nullptr)
        return;

    auto* sm = tab->getSelectionManager();
    auto* vs = sm != nullptr ? sm->editViewState : nullptr;

    if (vs == nullptr)
        return;

    // The strip may go while the marker changes track: keep what is needed.
    juce::ReferenceCountedObjectPtr<MarkerClip> m (marker);
    m->setSyncType (m->syncType.get() == Clip::syncAbsolute ? Clip::syncBarsBeats : Clip::syncAbsolute,
                    vs->markerMode.get());
    // Uses locals only, since this button may have been deleted along with its strip by the call
    // above.
    sm->select (m.get(), false);
}

//==============================================================================
MarkerStripButtons::MarkerStripButtons (MarkerClip& m, MarkerStrip& o)
    : StripComponentButtons (m, o, { Types::markerStart, Types::markerEnd })
{
    dragsHorizontally = true;
    dragsVertically = true;
    allowsStretch = false;
}

MarkerStripButtons::~MarkerStripButtons() = default;

void MarkerStripButtons::resized()
{
    const int W = getWidth(), H = getHeight();
    // A handle takes a fifth of the width but is no wider than the bar is high: 100 by 20 gives
    // 20, 60 by 20 gives 12.
    const int b = juce::jmin (H, juce::roundToInt (W * 0.2));
    auto* start = getButton (Types::markerStart);
    auto* end = getButton (Types::markerEnd);

    // Handles of 2 pixels or less could not be grabbed, so both are hidden; a later resize to a
    // larger width shows them again.
    if (b <= 2 || dynamic_cast<StripComponent*> (&owner) == nullptr)
    {
        for (auto* button : { start, end })
            if (button != nullptr)
                button->setVisible (false);

        return;
    }

    auto* parent = owner.getParentComponent();

    if (start != nullptr)
    {
        start->setBounds (2, 0, b, H);
        // A handle shows only while its end of the strip lies within the parent, so a marker
        // running out of view on the left offers no start handle.
        start->setVisible (owner.getX() >= 0);
    }

    if (end != nullptr)
    {
        // The 10 pixels left free match the flag's slanted corner: at width 100 with b 20 the
        // handle spans 70 to 90.
        end->setBounds (W - b - 10, 0, b, H);
        end->setVisible (parent == nullptr || owner.getRight() <= parent->getWidth());
    }
}

void MarkerStripButtons::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();

    juce::Path flag;
    flag.startNewSubPath (1.0f, 1.0f);
    flag.lineTo (W - 10.0f, 1.0f);
    // Cuts the top right corner, which gives the bar its flag shape.
    flag.lineTo (W - 1.0f, 10.0f);
    flag.lineTo (W - 1.0f, H);
    flag.lineTo (1.0f, H);
    flag.closeSubPath();

    g.setColour (isItemSelected() ? schemeColours.red : schemeColours.red.withAlpha ((juce::uint8) 0x7f));

    if (! g.getClipBounds().isEmpty())
        g.fillPath (flag);
}
