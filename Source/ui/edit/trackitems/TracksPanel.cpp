// Rows of the tracks pane: layout, painting and the two buttons.
#include "TracksPanel.h"

#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"
#include "../../widgets/ImageLibrary.h"
#include "../../widgets/StandardButton.h"

#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

using namespace quorvelle_engine;

namespace TracksPanel
{

//==============================================================================
TrackTreeViewItem::TrackTreeViewItem (Edit& e, ProjectItemID id) : edit (e), trackID (id) {}

TrackTreeViewItem::~TrackTreeViewItem()
{
    masterReference.clear();
}

Track* TrackTreeViewItem::getTrack() const
{
    return edit.findTrackForID (trackID);
}

bool TrackTreeViewItem::mightContainSubItems()
{
    return dynamic_cast<FolderTrack*> (getTrack()) != nullptr;
}

std::unique_ptr<juce::Component> TrackTreeViewItem::createItemComponent()
{
    return std::make_unique<TrackTreeViewItemComponent> (*this);
}

//==============================================================================
TrackTreeViewItemComponent::TrackTreeViewItemComponent (TrackTreeViewItem& i)
    : edit (i.edit), trackID (i.trackID),
      hideButton (std::make_unique<StandardButton> (TRANS("Hide"), 3, juce::String())),
      disableButton (std::make_unique<StandardButton> (TRANS("Disable"), 3, juce::String())),
      item (&i)
{
    for (auto* b : { hideButton.get(), disableButton.get() })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    setInterceptsMouseClicks (false, true);
    updateHighlights();
}

TrackTreeViewItemComponent::~TrackTreeViewItemComponent()
{
    hideButton->removeListener (this);
    disableButton->removeListener (this);
}

Track* TrackTreeViewItemComponent::getTrack() const
{
    return edit.findTrackForID (trackID);
}

void TrackTreeViewItemComponent::updateHighlights()
{
    if (auto* t = getTrack())
    {
        hideButton->setHighlighted (t->hidden.get());
        disableButton->setHighlighted (! t->process.get());
    }
}

void TrackTreeViewItemComponent::resized()
{
    const int a = juce::jmax (getWidth() - 8, 0), b = juce::jmax (getHeight() - 4, 0);
    const int w1 = juce::jmin (3 * b, a);
    const int w2 = juce::jmin (3 * b, a - w1);
    hideButton->setBounds (a + 2 - w1, 2, w1, b);
    disableButton->setBounds (a - w1 - w2 + 2, 2, w2, b);
}

void TrackTreeViewItemComponent::paint (juce::Graphics& g)
{
    auto* track = getTrack();

    if (item == nullptr || track == nullptr)
        return;

    updateHighlights();

    const int w = getWidth(), h = getHeight();
    const bool selected = item->isSelected();

    if (auto* m = TrackViewHelpers::getMethods (*this))
    {
        if (selected)
            m->drawColouredPanel (g, { 0, 0, w - 2, h }, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        else
            m->drawTrackHeader (g, { 0, 0, w - 2, h }, TrackViewHelpers::getTrackColour (*track));
    }

    const auto reference = track->imageIdOrData.get();

    if (reference != imageReference)
    {
        imageReference = reference;
        trackImage = reference.isEmpty() ? juce::Image() : ImageLibrary::getImageForID (reference);
    }

    int x = 4, available = w;

    if (trackImage.isValid())
    {
        const int side = juce::jmin (h, w);
        g.drawImageWithin (trackImage, 2, 2, juce::jmax (side - 4, 0), juce::jmax (h - 4, 0), juce::RectanglePlacement::centred);
        x = side + 4;
        available -= side;
    }

    const auto textColour = selected ? schemeColours.containerBackground.contrasting (1.0f) : schemeColours.schemeTextColour;
    g.setColour (textColour);
    g.setFont (juce::Font (h * 0.7f * TrackViewHelpers::getDefaultTypefaceScale()));
    g.drawText (track->getName(), x, 0, juce::jmax (available - 8, 0), h, juce::Justification::centredLeft, true);
}

juce::Array<Track*> TrackTreeViewItemComponent::getSelectedTracks (juce::TreeView& tree)
{
    juce::Array<Track*> tracks;

    for (int i = tree.getNumSelectedItems(); --i >= 0;)
        if (auto* row = dynamic_cast<TrackTreeViewItem*> (tree.getSelectedItem (i)))
            if (auto* t = row->getTrack())
                tracks.add (t);

    return tracks;
}

void TrackTreeViewItemComponent::buttonClicked (juce::Button* b)
{
    auto* track = getTrack();

    if (item == nullptr || track == nullptr || item->getOwnerView() == nullptr)
        return;

    if (! item->isSelected())
        item->setSelected (true, true);

    const auto tracks = getSelectedTracks (*item->getOwnerView());

    if (b == hideButton.get())
    {
        const bool hide = ! track->hidden.get();

        for (auto* t : tracks)
            if (t->hidden.get() != hide)
                t->hidden = hide;
    }
    else if (b == disableButton.get())
    {
        const bool process = ! track->process.get();

        for (auto* t : tracks)
            if (t->process.get() != process)
                t->process = process;
    }

    updateHighlights();
}

} // namespace TracksPanel
