// The drop places between plug-in tiles.
#include "FilterConnectorComponent.h"

#include "FilterComponent.h"
#include "../NewItemGenerators.h"
#include "../../ColourScheme.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

//==============================================================================
FilterConnectorComponent::FilterConnectorComponent (Edit& e, int m)
    : edit (e), mode (m)
{
    // Turning clipping off means nothing cuts off stray drawing, so whatever paint() draws has to
    // stay inside this component's bounds.
    setPaintingIsUnclipped (true);
}

bool FilterConnectorComponent::isPluginDrag (const juce::var& description, juce::Component* sourceComponent)
{
    // A description that holds no object, such as the void one given when no drag runs, makes the
    // cast yield nullptr, so the preset test alone then decides.
    return dynamic_cast<FilterDragSource*> (description.getObject()) != nullptr
            || isDraggedPresetOfType ({ description, sourceComponent, {} }, pluginPreset);
}

bool FilterConnectorComponent::isInterestedInDragSource (const SourceDetails& d)
{
    return isPluginDrag (d.description, d.sourceComponent.get());
}

// Searches the mouse sources from last to first and returns the description of the first drag
// found running. With none it returns a void var, which both hitTest() methods can pass on without
// a check of their own.
juce::var FilterConnectorComponent::getActiveDragDescription()
{
    // A drag in progress has a mouse button down over some component of the container
    // that runs it.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumMouseSources(); --i >= 0;)
        if (auto* source = desktop.getMouseSource (i); source != nullptr && source->isDragging())
            if (auto* under = source->getComponentUnderMouse())
                if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (under))
                    if (container->isDragAndDropActive())
                        return container->getCurrentDragDescription();

    return {};
}

bool FilterConnectorComponent::hitTest (int, int)
{
    // Outside a plug-in drag the place lets the mouse through, so it doesn't block clicks meant
    // for what lies beneath. dragOver keeps it hittable at the release, when no source counts as
    // dragging any more.
    return dragOver || isPluginDrag (getActiveDragDescription(), nullptr);
}

// A refused tile leaves dragOver false, and itemDropped() relies on that to ignore the drop. Other
// sources light the place at once, since their plug-in is tested only at the drop.
void FilterConnectorComponent::itemDragEnter (const SourceDetails& d)
{
    // A tile dragged here lights the place only when the place would take its plug-in.
    if (auto* tileDrag = dynamic_cast<FilterComponent::DragSource*> (d.description.getObject()))
        if (tileDrag->filter != nullptr && ! canAcceptFilter (*tileDrag->filter))
            return;

    dragOver = true;
    repaint();
}
void FilterConnectorComponent::itemDragExit (const SourceDetails&)     { dragOver = false; repaint(); }

void FilterConnectorComponent::itemDropped (const SourceDetails& d)
{
    // Only a place the drag lit takes it: one that refused the plug-in stays dark.
    if (! dragOver)
        return;

    // The light is put out before the drop is handled, because inserting a plug-in can rebuild the
    // row and delete this place.
    dragOver = false;
    repaint();

    auto* source = dynamic_cast<FilterDragSource*> (d.description.getObject());

    if (source == nullptr)
    {
        // A plug-in, rack or whole-track preset: its plug-ins go in here, in its order.
        if (isDraggedPresetOfType (d, pluginPreset))
            if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (d.description.getObject()))
            {
                edit.restartUndoTransactionTimer();
                presetDropped ({ edit, nullptr, this }, holder->tree);
            }

        return;
    }

    edit.restartUndoTransactionTimer();

    // createDroppedFilter() may give nothing, which ends the drop quietly. The plug-in is tested
    // here even after itemDragEnter(), which could test only plug-ins dragged as tiles.
    if (auto f = createDroppedFilter (*source, edit, mode, *this))
        if (canAcceptFilter (*f))
            filterDroppedOnConnector (f, true);
}

void FilterConnectorComponent::paint (juce::Graphics& g)
{
    if (dragOver)
    {
        const float w = (float) getWidth();
        // The glow is transparent at 10% and 90% of the width and strongest midway, at alpha 179
        // of 255. In a place 100 pixels wide it rises from x = 10 to x = 50 and fades out again by
        // x = 90.
        juce::ColourGradient gradient (schemeColours.glow.withAlpha ((juce::uint8) 0), 0.1f * w, 0.0f,
                                       schemeColours.glow.withAlpha ((juce::uint8) 0), 0.9f * w, 0.0f, false);
        gradient.addColour (0.5, schemeColours.glow.withAlpha ((juce::uint8) 0xb3));
        g.setGradientFill (gradient);
        g.fillRect (getLocalBounds());   // unclipped: its own area only
    }
}

//==============================================================================
FilterConnectorDropArea::FilterConnectorDropArea (std::function<juce::Array<FilterConnectorComponent*>()> f)
    : getConnectors (std::move (f))
{
}

// Measures from the point to each place's vertical middle line, counting height only above or
// below the place. For a place spanning x 100 to 110 and y 20 to 60, the point (108, 70) has dx =
// 3 and dy = 10, so about 10.4. On a tie the earlier place wins; without usable places the result
// is nullptr.
FilterConnectorComponent* FilterConnectorDropArea::findNearestConnector (juce::Point<int> p) const
{
    FilterConnectorComponent* nearest = nullptr;
    double best = 0.0;

    for (auto* c : getConnectors())
    {
        // A place's bounds are relative to its parent, so one without a parent can't be converted
        // to this area's coordinates.
        if (c == nullptr || c->getParentComponent() == nullptr)
            continue;

        // The place's middle line in this area's coordinates.
        const auto b = getLocalArea (c->getParentComponent(), c->getBounds());
        const double dx = p.x - b.toDouble().getCentreX();
        const double dy = p.y < b.getY() ? b.getY() - p.y : (p.y > b.getBottom() ? p.y - b.getBottom() : 0);
        const double d = std::sqrt (dx * dx + dy * dy);

        // The null test lets the first usable place in whatever its distance, so the starting
        // value of best is never compared.
        if (nearest == nullptr || d < best)
        {
            nearest = c;
            best = d;
        }
    }

    return nearest;
}

bool FilterConnectorDropArea::hitTest (int, int)
{
    // At the release the button is up already: the drag the area is showing still ends here.
    return dragInside || dynamic_cast<FilterDragSource*> (FilterConnectorComponent::getActiveDragDescription().getObject()) != nullptr;
}

bool FilterConnectorDropArea::isInterestedInDragSource (const SourceDetails& d)
{
    // Narrower than the places' own test: preset drags are not taken here, and hitTest() lets them
    // through to the places beneath.
    return dynamic_cast<FilterDragSource*> (d.description.getObject()) != nullptr;
}

juce::DragAndDropTarget::SourceDetails FilterConnectorDropArea::detailsFor (const FilterConnectorComponent& c, const SourceDetails& d) const
{
    // The position is converted to the place's own coordinates, as if the drag had reached it
    // directly.
    return { d.description, d.sourceComponent.get(), c.getLocalPoint (this, d.localPosition) };
}

// Keeps at most one place as the target: the old one gets its exit before the new one gets its
// enter. Passing nullptr just leaves the old one.
void FilterConnectorDropArea::moveTargetTo (FilterConnectorComponent* c, const SourceDetails& d)
{
    if (c == target.getComponent())
        return;

    if (auto* old = target.getComponent())
        old->itemDragExit (detailsFor (*old, d));

    target = nullptr;

    // A place that would not take the drag is not lit.
    if (c != nullptr && c->isVisible() && c->isInterestedInDragSource (detailsFor (*c, d)))
    {
        // The place becomes the target even if its itemDragEnter() then declines to light up.
        // itemDropped() tells the two cases apart with isDragOver().
        target = c;
        c->itemDragEnter (detailsFor (*c, d));
    }
}

void FilterConnectorDropArea::itemDragEnter (const SourceDetails& d)
{
    dragInside = true;
    moveTargetTo (findNearestConnector (d.localPosition), d);
}

void FilterConnectorDropArea::itemDragMove (const SourceDetails& d)
{
    moveTargetTo (findNearestConnector (d.localPosition), d);
}

void FilterConnectorDropArea::itemDragExit (const SourceDetails& d)
{
    dragInside = false;
    moveTargetTo (nullptr, d);
}

void FilterConnectorDropArea::itemDropped (const SourceDetails& d)
{
    // The drop goes where the drag was last shown.
    dragInside = false;
    auto* c = target.getComponent();

    if (c == nullptr)
        c = findNearestConnector (d.localPosition);

    // When no target was left from the drag, the nearest place is entered now, so it has the
    // chance to light up and take the drop.
    if (c != target.getComponent())
        moveTargetTo (c, d);

    // Forgotten before the drop is passed on, since the drop may delete the place. From here on
    // the local c is used, and not again once its itemDropped() has run.
    target = nullptr;

    if (c != nullptr && c->isDragOver())
    {
        c->itemDropped (detailsFor (*c, d));
        return;
    }

    if (c != nullptr)
        c->itemDragExit (detailsFor (*c, d));

    // A 4 by 4 box centred on the drop point: a drop at (50, 30) gives the box from (48, 28) to
    // (52, 32).
    BubbleController::showBubbleMessage (TRANS("Can't insert that type of filter here!"), this,
                                         juce::Rectangle<int> (d.localPosition.x - 2, d.localPosition.y - 2, 4, 4));
}

//==============================================================================
int getIndexForMove (const juce::Array<AudioFilter*>& filters, const AudioFilter& f, int target)
{
    // Turns a gap in the present order into an index counted with f already taken out. In A B C D,
    // moving B to gap 3 gives 2, and the order becomes A C B D. A plug-in from elsewhere has p =
    // -1 and keeps its target.
    const int p = filters.indexOf (const_cast<AudioFilter*> (&f));

    // A negative or too large target means the end of the list.
    if (target < 0 || target > filters.size())
        target = filters.size();

    // The gaps on either side of f would leave the order as it is, so -1 reports that there is
    // nothing to move.
    if (p >= 0 && (target == p || target == p + 1))
        return -1;

    return p >= 0 && target > p ? target - 1 : target;
}

bool moveFilterIntoList (AudioFilterList& list, AudioFilter& f, int target)
{
    // Taking the tree out of its old list could release the last other reference to f, so one is
    // held until the insertion is done.
    const AudioFilter::Ptr held (&f);
    const int index = getIndexForMove (list.getFilters(), f, target);

    // A move that changes nothing counts as success, so the caller still selects the plug-in and
    // checks for warnings.
    if (index < 0)
        return true;

    // The list takes the tree from wherever it is (another list, or none for a copy).
    return list.insertFilter (f.state, index) != nullptr;
}

//==============================================================================
TrackFilterConnectorComponent::TrackFilterConnectorComponent (Track& t, int i)
    : FilterConnectorComponent (t.edit, dynamic_cast<FolderTrack*> (&t) != nullptr ? 1 : 0),
      track (t), index (i)
{
}

bool TrackFilterConnectorComponent::canAcceptFilter (AudioFilter& f)
{
    return track.acceptsFilter (f);
}

bool TrackFilterConnectorComponent::isInterestedInDragSource (const SourceDetails& d)
{
    if (! FilterConnectorComponent::isInterestedInDragSource (d))
        return false;

    auto* audio = dynamic_cast<AudioTrack*> (&track);
    // This is nullptr for a preset drag, which then skips the freeze point rule and is judged by
    // the next plug-in and the track type.
    auto* source = dynamic_cast<FilterDragSource*> (d.description.getObject());

    // A freeze point dragged from its tile: a copy only onto a track that has none yet.
    if (auto* tileDrag = dynamic_cast<FilterComponent::DragSource*> (source))
        if (dynamic_cast<FreezePointFilter*> (tileDrag->filter.get()) != nullptr)
            return ! source->createsNewFilter() || audio == nullptr || ! audio->containsFreezePoint();

    // The array gives nullptr for an index out of range, so the place after the last plug-in,
    // index 3 of three, has no next plug-in to refuse for.
    if (auto* list = track.getFilterList())
        if (auto* next = list->getFilters()[index])
        {
            // A drop lands just before next, so a frozen next refuses it. For a freeze point on an
            // audio track the track's own frozen state is asked instead of the plug-in's flag.
            const bool freezePointOfAudioTrack = audio != nullptr && dynamic_cast<FreezePointFilter*> (next) != nullptr;

            if (freezePointOfAudioTrack ? audio->isFrozen (Track::anyFreeze) : next->frozen.get())
                return false;
        }

    return track.type == Track::audioTrack || track.type == Track::folderTrack;
}

// Checks that the list can take the plug-in, moves it, then selects it and shows any synth
// warning. The order matters, as the warning has to see the list with the plug-in in it.
void TrackFilterConnectorComponent::filterDroppedOnConnector (AudioFilter::Ptr f, bool selectIt)
{
    auto* list = track.getFilterList();

    if (list == nullptr || f == nullptr)
        return;

    // A freeze point moves on a track that is unfrozen meanwhile and frozen again after.
    const auto unfreezer = dynamic_cast<AudioTrack*> (&track) != nullptr ? FreezePointFilter::createTrackUnfreezer (f.get()) : nullptr;

    // A full list takes nothing, not even a move within it; a folder is asked about a
    // plug-in from elsewhere.
    auto* folder = dynamic_cast<FolderTrack*> (&track);

    if (list->size() >= list->getMaximumNumFilters()
         || (folder != nullptr && ! list->contains (f.get()) && ! folder->acceptFilter (*f)))
    {
        BubbleController::showBubbleMessage (TRANS("Can't insert that type of filter here!"), this, getLocalBounds());
        return;
    }

    // The row may rebuild its tiles and connectors while the list changes, deleting this
    // place: what is needed afterwards is held apart from it.
    const juce::Component::SafePointer<juce::Component> self (this), row (getParentComponent());
    // Taken before the move so that a warning can still point at this spot in the row if the place
    // itself is gone.
    const auto placeInRow = getBoundsInParent();
    // These refer to the track and edit themselves rather than going through this place, so they
    // can be used after it is deleted.
    auto& targetTrack = track;
    auto& targetEdit = edit;
    auto* sm = SelectionManager::findSelectionManager (this);
    const bool placed = moveFilterIntoList (*list, *f, index);

    if (placed && selectIt && self != nullptr && sm != nullptr)
        sm->select (f.get(), false);

    if (placed)
        if (const auto warning = getSynthWarning (targetTrack); warning.isNotEmpty())
        {
            if (self != nullptr)
                BubbleController::showBubbleMessage (warning, self.getComponent(), self->getLocalBounds());
            else if (row != nullptr)
                BubbleController::showBubbleMessage (warning, row.getComponent(), placeInRow);
        }

    targetEdit.restartUndoTransactionTimer();
}

// Works from the given track alone, so it can run after the place has been deleted. Tracks other
// than audio tracks get no warning.
juce::String TrackFilterConnectorComponent::getSynthWarning (Track& t)
{
    auto* audio = dynamic_cast<AudioTrack*> (&t);
    auto* list = t.getFilterList();

    if (audio == nullptr || list == nullptr)
        return {};

    // A synthesiser makes its own sound from the notes, dropping whatever audio the
    // plug-ins before it made.
    const auto filters = list->getFilters();
    // A plug-in counts if it is a synth that takes no audio input. For an equaliser, such a synth
    // and a reverb, the count is 1 and synthIndex is 1, which leads to the second warning below.
    int numSynths = 0, synthIndex = -1;

    for (int i = filters.size(); --i >= 0;)
        if (auto* f = filters.getUnchecked (i); f != nullptr && f->isSynth() && ! f->takesAudioInput())
        {
            ++numSynths;
            synthIndex = i;
        }

    // With several synths synthIndex would hold just the first, so the checks below apply to
    // exactly one.
    if (numSynths != 1)
        return {};

    // Tested first, so a track with both problems reports the output one.
    if (! audio->getOutput().outputsToAudioDevice())
        return TRANS("This track contains a synthesizer but doesn't output to a wave device, so the synth may not be audible");

    if (synthIndex > 0)
        return TRANS("This track contains a synthesizer after some other filters - these filters may not have any effect on the sound");

    return {};
}
