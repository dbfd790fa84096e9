// Collection clip strips: the member bars on folder tracks and the group label elsewhere.
#include "CollectionClipStrip.h"
#include "StripComponentButtons.h"

#include "../../PredefinedGraphics.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

#include <set>

using namespace quorvelle_engine;

namespace
{
    // Takes a pointer and accepts null, so it can be used before the member is set as well as on
    // it.
    bool isFolder (const CollectionClip* cc)
    {
        return cc != nullptr && dynamic_cast<FolderTrack*> (cc->getTrack()) != nullptr;
    }
}

// The base class is built before collectionClip is initialised, so the folder test has to use the
// constructor's argument.
CollectionClipStrip::CollectionClipStrip (CollectionClip& cc, SelectionManager& sm)
    : TrackItemComponent (cc, sm, ! isFolder (&cc)), collectionClip (&cc),
      nameLabel (std::make_unique<StripNameLabel>())
{
}

CollectionClipStrip::~CollectionClipStrip()
{
    nameLabel.reset();
}

bool CollectionClipStrip::isOnFolderTrack() const
{
    // The alive check comes first, so the clip's track is not looked up for an item that has gone.
    return isItemAlive() && isFolder (collectionClip);
}

juce::String CollectionClipStrip::getLabelText() const
{
    return TRANS("Group") + " (" + juce::String (collectionClip->getNumClips()) + " " + TRANS("clips") + ")";
}

juce::Colour CollectionClipStrip::getBarColour (const Clip& clip)
{
    // Bars are part transparent, about 60%, so overlapping clips remain visible; muted ones drop
    // to about 30% and lose nearly all their colour.
    const auto c = StripComponent::getLabelColour (clip.getColour()).withAlpha ((juce::uint8) 0x99);
    return clip.isMuted() ? c.withSaturation (0.1f).withAlpha ((juce::uint8) 0x4c) : c;
}

juce::String CollectionClipStrip::getTooltip()
{
    return TRANS("Click to select this item; hold down shift, command or alt to select several") + "$collectionclip$";
}

void CollectionClipStrip::createOverlay()
{
    // Leaves an existing overlay in place, so repeated calls create one at most. On a folder track
    // the buttons drag only sideways.
    if (getOverlayComponent() != nullptr || ! isItemAlive())
        return;

    auto* buttons = new StripComponentButtons (*collectionClip, *this);
    buttons->dragsHorizontally = true;
    buttons->dragsVertically = ! isFolder (collectionClip);
    setOverlayComponent (buttons);
}

void CollectionClipStrip::updatePosition (TrackItemHolder& lane)
{
    TrackItemComponent::updatePosition (lane);

    if (auto* overlay = getOverlayComponent())
        overlay->resized();
}

void CollectionClipStrip::paint (juce::Graphics& g)
{
    if (! isItemAlive())
        return;

    const int w = getWidth(), h = getHeight();

    if (isSelected())
        g.reduceClipRegion (1, 1, w - 2, h - 2);

    if (! isFolder (collectionClip))
    {
        // The label takes its colour from the first member, so an empty collection draws no label.
        if (auto* first = collectionClip->getTrackItem (0))
            nameLabel->draw (g, *this, getLabelText(), true, PredefinedGraphics::getInstance().stackedPages,
                             StripComponent::getLabelColour (first->getColour()));

        return;
    }

    const auto rows = collectionClip->getTrack()->findAllAudioSubTracks (true);

    // Also keeps the row height from being divided by zero.
    if (rows.isEmpty() || collectionClip->getNumClips() == 0)
        return;

    const float rowHeight = (float) h / (float) rows.size();
    const double span = rightEdgeTime - leftEdgeTime;
    std::set<const TrackItem*> groupsDrawn;

    for (int i = 0; i < collectionClip->getNumClips(); ++i)
    {
        auto* clip = collectionClip->getTrackItem (i);

        if (clip == nullptr || ! Selectable::isAlive (clip))
            continue;

        double start = clip->getStartTime(), end = clip->getEndTime();

        if (clip->isPartOfGroup())
        {
            auto* group = dynamic_cast<CollectionClip*> (clip->getGroupClip());

            // Members of a nested group share one bar over the group's whole time range. insert
            // reports false for a group already in the set, so only its first member reached here
            // draws, in its own track's row and colour.
            if (group == nullptr || ! groupsDrawn.insert (group).second)
                continue;

            start = group->getStartTime();
            end = group->getEndTime();
        }

        if (span <= 0.0)
            continue;

        // With 500 pixels showing 20 to 30 s, a clip from 22 to 27 s gives a bar from 100 to 350.
        // Bars wholly to one side are skipped below.
        const double x0 = w * (start - leftEdgeTime) / span, x1 = w * (end - leftEdgeTime) / span;

        if (! (x1 > 0.0 && x0 < w))
            continue;

        // The row is the track's place among the folder's audio tracks. indexOf gives -1 for a
        // track that is not in the list, which puts the bar above the strip's top edge.
        const int row = rows.indexOf (dynamic_cast<AudioTrack*> (clip->getTrack()));
        const float left = (float) juce::jmax (x0, 0.0), right = (float) juce::jmin (x1, 10000.0);

        g.setColour (getBarColour (*clip));
        g.fillRect (juce::Rectangle<float> (left, (float) row * rowHeight, right - left, rowHeight));
    }
}
