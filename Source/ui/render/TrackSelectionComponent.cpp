// The "Tracks to Render" row of an edit clip's render rows.

#include "TrackSelectionComponent.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeel.h"

#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>

using namespace quorvelle_engine;

// Shows the source edit's audio tracks as a tick list whose state lives in the property's value, a
// string of track ids. A click on a row or on the switch builds a new id list and writes it
// through setChosenIds, and refresh then reads the value back into selectedTrackIds, from which
// the ticks are drawn. Rows count audio tracks only, so a row number must go through
// getTrackIndexOfRow before it indexes the source edit's arrays.
TrackSelectionComponent::TrackSelectionComponent (const PropertyID& pid, const juce::String& tip, const SelectableList& list)
    : PropertyComp (pid, tip, list)
{
    allNoneButton.setButtonText (TRANS("Select tracks all/none:"));
    allNoneButton.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    allNoneButton.addListener (this);
    addAndMakeVisible (allNoneButton);

    trackList = std::make_unique<ToggleListBoxComponent> (*this, TRANS("No tracks in Edit"));
    trackList->setRowHeight (18);
    trackList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    trackList->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentWhite);
    trackList->setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
    addAndMakeVisible (*trackList);

    // Pixels at the right of a row for the two letters that paintItemExtras draws.
    extraRightWidth = 20;
    lookAndFeelChanged();
}

TrackSelectionComponent::~TrackSelectionComponent()
{
    allNoneButton.removeListener (this);
}

void TrackSelectionComponent::resized()
{
    // The switch takes up to 18 pixels and the list the rest: at a height of 12 the list gets 0,
    // never a negative height.
    const int t = std::min (getHeight(), 18);
    allNoneButton.setBounds (0, 0, getWidth(), t);
    trackList->setBounds (0, t, getWidth(), getHeight() - t);
}

void TrackSelectionComponent::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        lf->drawFramedBox (g, area, true, false);
    }
}

void TrackSelectionComponent::lookAndFeelChanged()
{
    // The switch's and the list's text follow the colour scheme shown now.
    allNoneButton.setColour (juce::ToggleButton::textColourId, schemeColours.schemeTextColour);
    allNoneButton.setColour (juce::ToggleButton::tickColourId, schemeColours.schemeTextColour);

    // The list is made after the switch, so a call that comes before it exists must not touch it.
    if (trackList != nullptr)
        trackList->setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

void TrackSelectionComponent::refresh()
{
    selectedTrackIds = trackIdsFromString (getValue().toString());
    // On means at least one track is chosen, so a click with 2 of 5 ticked clears them. A
    // notification here would run buttonClicked and overwrite the value just read.
    allNoneButton.setToggleState (! selectedTrackIds.isEmpty(), juce::dontSendNotification);
    trackList->updateContent();
    repaint();
    trackList->repaint();
}

void TrackSelectionComponent::buttonClicked (juce::Button* b)
{
    if (b != &allNoneButton)
        return;

    juce::Array<ProjectItemID> ids;

    // The button has already flipped when this runs, so its state is the wanted one. Without a
    // source edit the list stays empty and the choice is cleared.
    if (allNoneButton.getToggleState())
        if (auto* source = getSourceEdit())
            ids = source->trackIDs;

    setChosenIds (ids);
}

void TrackSelectionComponent::setChosenIds (const juce::Array<ProjectItemID>& ids)
{
    setValue (trackIdsToString (ids));
    refresh();
}

XmlEdit* TrackSelectionComponent::getSourceEdit() const
{
    if (auto* clip = dynamic_cast<EditClip*> (getSelection().getFirst()))
        return clip->getSourceEdit();

    return nullptr;
}

int TrackSelectionComponent::getTrackIndexOfRow (int row) const
{
    auto* source = getSourceEdit();

    if (source == nullptr || row < 0)
        return -1;

    // The counter moves on at audio tracks only, as && skips it for the others. With flags 0, 1,
    // 0, 1, row 1 passes index 1 (counter 0) and returns index 3.
    for (int i = 0, listed = 0; i < source->numTracks; ++i)
        if (source->audioTrackFlags[i] && listed++ == row)
            return i;

    return -1;
}

int TrackSelectionComponent::getNumRows()
{
    auto* source = getSourceEdit();
    // Counts the same flags that getTrackIndexOfRow walks, so each row from 0 to this count less
    // one has a track.
    return source != nullptr ? source->audioTrackFlags.countNumberOfSetBits() : 0;
}

juce::String TrackSelectionComponent::getItemName (int row)
{
    const int i = getTrackIndexOfRow (row);
    // An index of 0 or more implies a source edit, so the pointer needs no second check.
    return i >= 0 ? getSourceEdit()->trackNames[i] : juce::String();
}

bool TrackSelectionComponent::isItemToggled (int row)
{
    const int i = getTrackIndexOfRow (row);
    return i >= 0 && selectedTrackIds.contains (getSourceEdit()->trackIDs[i]);
}

void TrackSelectionComponent::toggleItem (int row)
{
    const int i = getTrackIndexOfRow (row);

    if (i < 0)
        return;

    // Works on a copy: the member changes only when refresh reads the stored value back.
    auto ids = selectedTrackIds;
    const auto id = getSourceEdit()->trackIDs[i];

    if (ids.contains (id))
        ids.removeAllInstancesOf (id);
    else
        ids.add (id);

    setChosenIds (ids);
}

void TrackSelectionComponent::paintItemExtras (int row, juce::Graphics& g, int width, int height, bool)
{
    const int i = getTrackIndexOfRow (row);

    if (i < 0)
        return;

    auto& source = *getSourceEdit();
    // Splits the 20 pixels in two: M gets the left 10, S or SI the right 10.
    const int e = extraRightWidth, e2 = std::min (e / 2, e);
    const bool soloIsolated = source.soloIsolateFlags[i];
    g.setFont (0.6f * (float) height);

    // Solo and solo isolation light the letter alike, but isolation decides the text, so a track
    // with both shows SI.
    g.setColour (source.soloFlags[i] || soloIsolated ? schemeColours.soloButton.darker (0.2f)
                                                    : schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x3f));
    g.drawText (soloIsolated ? "SI" : "S", width - e2, 0, e2, height, juce::Justification::centred, false);

    g.setColour (source.muteFlags[i] ? schemeColours.muteButton.darker (0.2f)
                                     : schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x33));
    g.drawText ("M", width - e, 0, e - e2, height, juce::Justification::centred, false);
}
