// One row of the track list: header, clip lane and plug-in column.
#include "TrackComponent.h"
#include "TrackComponentHolder.h"
#include "TrackCompEditor.h"
#include "TrackItemHolder.h"
#include "InputDeviceComponent.h"
#include "LFOComponent.h"
#include "LFOConnectorComponent.h"
#include "MuteSoloComponent.h"
#include "RenameItemCallback.h"
#include "TrackViewHelpers.h"
#include "plugins/FilterComponent.h"
#include "plugins/FilterConnectorComponent.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../KeptPicture.h"
#include "../widgets/ImageChooser.h"
#include "../widgets/ImageLibrary.h"
#include "../widgets/MenuHelpers.h"
#include "../LookAndFeelInstances.h"
#include "trackitems/TrackItemComponent.h"
#include "../../misc/Mods.h"
#include "../../projects/PresetOperations.h"
#include "../midi/MidiEditingStrip.h"
#include "../midi/MidiPopoutKeyboard.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;
using namespace TrackViewHelpers;

// Lays out, paints and edits through one row of the track list. The track is the source of truth:
// selectableChanged refreshes the child components from it, and resized then divides the row at
// the clip edges that the surrounding list supplies. layoutPluginColumn sets pluginRowY and
// pluginRowHeight, which the drop places and paint read afterwards. A track drag carries a
// DraggedTracks object; the row under the mouse picks a mode in itemDragMove, keeps it in its drag
// indicator, and itemDropped turns that mode into a placement. The anchor below is shared by the
// rows: it is a position in the flat track list, with -1 for no anchor.
int TrackComponent::shiftSelectAnchorIndex = -1;

//==============================================================================
DraggedTracks::DraggedTracks (const juce::Array<Track*>& t)
{
    for (auto* track : t)
        tracks.add (track);
}

DraggedTracks::~DraggedTracks()
{
    for (int i = tracks.size(); --i >= 0;)
        tracks.remove (i);
}

// Gives null when the description holds no object or one of another kind, so callers can use the
// result as the test for a track drag.
DraggedTracks* DraggedTracks::getFrom (const juce::var& description)
{
    return dynamic_cast<DraggedTracks*> (description.getObject());
}

//==============================================================================
PlusButton::PlusButton (EditViewState& vs, Track& t)
    : juce::Button ({}), viewState (vs), track (t)
{
    setWantsKeyboardFocus (false);
}

void PlusButton::clicked()
{
    // The button keeps no open state of its own; it flips what the track holds at the moment of
    // the click, so a change made elsewhere cannot put the two out of step.
    const bool expand = ! track.expanded.get();
    track.setExpanded (expand);
    juce::ignoreUnused (viewState);
}

void PlusButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    getLookAndFeel().drawTreeviewPlusMinusBox (g, getLocalBounds().toFloat(), schemeColours.background,
                                               track.expanded.get(), isMouseOver);
}

//==============================================================================
TrackWarningComponent::TrackWarningComponent()
{
    // The row adds its clip lane after this component and places the triangle inside that lane, so
    // without this flag the lane would cover it.
    setAlwaysOnTop (true);
}

void TrackWarningComponent::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    juce::Path p;
    p.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
    g.setColour (schemeColours.warning);
    g.fillPath (p);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (r.getHeight() * 0.8f, juce::Font::bold));
    // The mark is centred in the lower 80 percent, where the triangle is wide enough for it. In a
    // 16 pixel square the triangle is 14 high, the font 11.2, and 2.8 pixels are left free at the
    // top.
    g.drawText ("!", r.withTrimmedTop (r.getHeight() * 0.2f), juce::Justification::centred, false);
}

void TrackWarningComponent::mouseEnter (const juce::MouseEvent&)
{
    if (warning.isNotEmpty())
        BubbleController::showBubbleMessage (warning, this);
}

void TrackWarningComponent::mouseExit (const juce::MouseEvent&)
{
    hideBubbleMessage();
}

void TrackWarningComponent::mouseDown (const juce::MouseEvent& e)
{
    // The triangle takes the press away from the row beneath, so it hands it on in the row's
    // coordinates and a press here still selects the track.
    if (auto* row = dynamic_cast<TrackComponent*> (getParentComponent()))
        row->userPressedMouse (e.getEventRelativeTo (row));
}

//==============================================================================
TrackComponent::TrackImage::TrackImage()
{
    // Presses fall through to the row, so the picture can be used like the rest of the header to
    // select or drag the track.
    setInterceptsMouseClicks (false, false);
    imageComponent.setInterceptsMouseClicks (false, false);
    imageComponent.setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    addAndMakeVisible (imageComponent);
}

// Stores the id even when the library has no picture for it. selectableChanged compares against
// this id, so an id that cannot be found is not looked up again on each change. The result serves
// the callers as the visibility.
bool TrackComponent::TrackImage::setImageId (const juce::String& id)
{
    imageId = id;
    imageComponent.setImage (id.isEmpty() ? juce::Image() : ImageLibrary::getImageForID (id));
    return hasImage();
}

void TrackComponent::TrackImage::resized()
{
    imageComponent.setBounds (getLocalBounds());
}

void TrackComponent::FrozenTrackCover::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));
    g.setColour (juce::Colours::black);
    // The text takes 90 percent of the height up to 11 pixels, so a cover 10 pixels high gets 9.
    // The lower limit keeps the font height above zero in a collapsed row.
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, juce::jmin (0.9f * getHeight(), 11.0f)), juce::Font::italic));
    g.drawText ("(" + TRANS("Frozen") + ")", getLocalBounds(), juce::Justification::centred, false);
}

void TrackComponent::FrozenTrackCover::mouseDown (const juce::MouseEvent& e)
{
    if (auto* row = dynamic_cast<TrackComponent*> (getParentComponent()))
        row->userPressedMouse (e.getEventRelativeTo (row));
}

TrackComponent::DragDestinationIndicator::DragDestinationIndicator (TrackComponent& o)  : owner (o)
{
    // A drag looks for its target under the mouse. If the mark could be hit, it would hide the row
    // beneath it, the row would get itemDragExit and delete the mark, and the two would flicker.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

void TrackComponent::DragDestinationIndicator::paint (juce::Graphics& g)
{
    // Mode 1 means the drop lands in this row itself, so the whole area is tinted. The other modes
    // mark a border between rows with the band below.
    if (mode == 1)
    {
        g.fillAll (withAlphaByte (schemeColours.red, 0x66));
        return;
    }

    const float h = (float) getHeight();
    juce::ColourGradient grad (schemeColours.red.withAlpha ((juce::uint8) 0), 0.0f, 0.1f * h,
                               schemeColours.red.withAlpha ((juce::uint8) 0), 0.0f, 0.9f * h, false);
    // The band is strongest at half height and gone at 10 and 90 percent. itemDragMove shifts the
    // mark by half a row, which puts that peak on the border: for a row at 100 with height 40,
    // mode 2 places the mark at 120 and the peak at 140, the row's lower edge.
    grad.addColour (0.5, withAlphaByte (schemeColours.red, 0xb3));
    g.setGradientFill (grad);
    g.fillAll();
}

//==============================================================================
TrackComponent::AutomationReadout::AutomationReadout (Track& t)
    : track (&t)
{
    setInterceptsMouseClicks (false, false);
    // Called by hand so that textColour is set before the first paint.
    lookAndFeelChanged();
    startTimer (100);
}

TrackComponent::AutomationReadout::~AutomationReadout()
{
    // Unregisters from the parameter, which would otherwise go on calling a listener that no
    // longer exists.
    setParameter (nullptr);
}

void TrackComponent::AutomationReadout::setParameter (AutomatableParameter* p)
{
    // updateAutomationReadout calls this on each change of the track, mostly with the same
    // parameter. Returning here leaves the registration as it is.
    if (p == parameter.get())
        return;

    // The old parameter has to be released before the member is overwritten, since the member is
    // the pointer used to reach it.
    if (parameter != nullptr)
        parameter->removeSelectableListener (this);

    parameter = p;

    if (parameter != nullptr)
        parameter->addSelectableListener (this);

    // Also needed for a null parameter: the text then becomes empty, so the last value of the old
    // one does not stay behind.
    updateText();
}

void TrackComponent::AutomationReadout::updateText()
{
    juce::String newText;

    if (parameter != nullptr)
    {
        // The parameter's own wording for the value comes first; if it has none, the text is the
        // value followed by the unit.
        newText = parameter->getLabelForValue (parameter->getCurrentValue());

        if (newText.isEmpty())
            newText = parameter->getCurrentValueAsString() + " " + parameter->getLabel();
    }

    // Repaints only when the wording differs, so repeated calls with an unchanged value cost no
    // drawing.
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void TrackComponent::AutomationReadout::lookAndFeelChanged()
{
    const auto c = schemeColours.defaultTrackColour;
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // Perceived brightness from 0 to 1, with green weighing most. Full green gives about 0.83 and
    // so black text, while full red gives about 0.49 and full blue about 0.26, both with white
    // text.
    const float brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    textColour = brightness >= 0.6f ? juce::Colours::black : juce::Colours::white;
    repaint();
}

void TrackComponent::AutomationReadout::paint (juce::Graphics& g)
{
    if (parameter == nullptr)
        return;

    // At most 12 pixels, and 2 less than the component's height: a readout 10 high gets 8, or 9.6
    // with the default typeface. In one under 2 pixels high this is not positive, which the 0.1
    // limit below catches.
    float height = juce::jmin ((float) getHeight() - 2.0f, 12.0f);

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating(); instances != nullptr && instances->isUsingDefaultTypeface())
        height *= 1.2f;

    g.setColour (textColour);
    g.setFont (juce::jmax (0.1f, height));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

void TrackComponent::AutomationReadout::selectableObjectChanged (Selectable* s)
{
    if (s == parameter.get())
        repaint();
}

void TrackComponent::AutomationReadout::selectableObjectDeleted (Selectable* s)
{
    if (s != parameter.get())
        return;

    // With the pointer cleared, updateText yields an empty text and paint returns at once, so
    // nothing reaches for the deleted parameter.
    parameter->removeSelectableListener (this);
    parameter = nullptr;
    updateText();
    repaint();
}

//==============================================================================
TrackComponent::GhostTrackContainer::GhostTrackContainer (EditViewState& vs)
    : viewState (vs)
{
    setInterceptsMouseClicks (false, false);
    // The fade of 0.2 is set once for the whole container, so paint needs no transparency of its
    // own.
    setAlpha (51.0f / 255.0f);
}

TrackComponent::GhostTrackContainer::~GhostTrackContainer()
{
    // Setting an empty list unregisters this listener from the tracks still shown.
    setGhostTracks ({});
}

void TrackComponent::GhostTrackContainer::setGhostTracks (const juce::Array<Track*>& tracks)
{
    // The whole old set is unregistered before the list is replaced. A track that is in both sets
    // is therefore removed and added again, and ends up registered once.
    for (auto* t : ghostTracks)
        t->removeSelectableListener (this);

    ghostTracks = tracks;

    for (auto* t : ghostTracks)
        t->addSelectableListener (this);
}

void TrackComponent::GhostTrackContainer::paint (juce::Graphics& g)
{
    if (getHeight() < 10 || findParentComponentOfClass<TrackComponentHolder>() == nullptr)
        return;

    // Without a manager there are no clip components to draw, and painting should not be what
    // creates one.
    auto* manager = TrackItemComponentManager::getInstanceWithoutCreating();

    if (manager == nullptr)
        return;

    const double start = viewState.viewLeft.get();
    // The end is held at or after the start, so a view whose right edge lies before its left one
    // gives an empty range instead of a reversed one.
    const juce::Range<double> visible (start, juce::jmax (start, viewState.viewRight.get()));

    manager->startTimer (1000);   // the components stay alive while they are drawn

    for (auto* t : ghostTracks)
    {
        auto* clipTrack = dynamic_cast<ClipTrack*> (t);

        if (clipTrack == nullptr)
            continue;

        const auto& clips = clipTrack->getClips();

        for (int i = clips.size(); --i >= 0;)
        {
            // Ghosts are drawn from clip components that exist already; a clip for which the
            // manager finds none is left out.
            if (auto* comp = manager->findComponentFor (clips.getUnchecked (i)))
            {
                const auto range = comp->getTimeRange();

                // The range test is strict: with 10 to 20 seconds in view, a clip from 5 to 10 is
                // skipped and one from 5 to 10.5 is drawn. The x and width come from the clip's
                // own component and fit here because this container has the bounds of the clip
                // lane; the height is this row's.
                if (range.getStart() < visible.getEnd() && range.getEnd() > visible.getStart() && comp->getWidth() >= 1)
                    comp->paintGhost (g, { comp->getX(), 0, comp->getWidth(), getHeight() });
            }
        }
    }
}

void TrackComponent::GhostTrackContainer::selectableObjectDeleted (Selectable* s)
{
    // Runs from the back, so that removing an entry does not make the loop skip the one after it.
    for (int i = ghostTracks.size(); --i >= 0;)
        if (ghostTracks.getUnchecked (i) == s)
            ghostTracks.remove (i);
}

//==============================================================================
TrackComponent::TrackComponent (EditViewState& vs, SelectionManager& sm, Track& t)
    : SelectableComponent (&t, sm), track (&t), editViewState (vs), selectionManager (sm)
{
    component = this;

    frozenCover = std::make_unique<FrozenTrackCover>();
    frozenCover->setAlwaysOnTop (true);
    // Made before the update calls below, because updateFilters writes its warning text into this
    // component.
    warningComponent = std::make_unique<TrackWarningComponent>();
    setOpaque (true);

    // The row keeps its picture: the list's repaints and its own redraw it where they ask,
    // while the cursor and the marks moving over it only copy it.
    KeptPicture::setFor (*this);
    addAssignment (TRANS("Select"), selectActionID);
    addChildComponent (*warningComponent);

    // Has to exist before updateGhostTracks runs, which copies the lane's bounds for its
    // container.
    trackItemHolder = std::make_unique<TrackItemHolder> (vs, t, sm);
    addAndMakeVisible (*trackItemHolder);
    addChildComponent (*frozenCover);

    if (t.type == Track::audioTrack || t.type == Track::folderTrack)
    {
        plusButton = std::make_unique<PlusButton> (vs, t);
        addAndMakeVisible (*plusButton);
    }

    if (t.type == Track::audioTrack)
        updateInputComponents();

    if (t.canShowImage())
    {
        trackImage = std::make_unique<TrackImage>();
        // Visibility also tells resized whether to reserve room for a picture, so it is set from
        // whether the id gave one.
        trackImage->setVisible (trackImage->setImageId (t.imageIdOrData.get()));
        addChildComponent (*trackImage);
    }

    frozenCover->setVisible (t.isFrozen (Track::anyFreeze));
    updateFilters();
    updateLFOs();
    updateGhostTracks();
    updateAutomationReadout();
    updateCompEditor();
}

TrackComponent::~TrackComponent()
{
    compEditor.reset();
    // An anchor on this row would leave the next shift-click starting from a row that is gone.
    // This runs while the track is still held, since getTrackIndex looks it up.
    if (shiftSelectAnchorIndex >= 0 && shiftSelectAnchorIndex == getTrackIndex())
        shiftSelectAnchorIndex = -1;

    dragIndicator.reset();
    // Its callback captures this row and reads filterConnectors, so it goes before they are
    // cleared.
    filterDropArea.reset();
    muteSoloComponent.reset();
    ghostTrackContainer.reset();
    automationReadout.reset();
    trackImage.reset();
    trackItemHolder.reset();
    frozenCover.reset();
    warningComponent.reset();
    plusButton.reset();
    inputComponents.clear();
    filterConnectors.clear();
    filterComponents.clear();
    lfoConnectors.clear();
    lfoComponents.clear();
}

juce::Component* TrackComponent::getTrackImage() const noexcept   { return trackImage.get(); }
juce::Component* TrackComponent::getFrozenCover() const noexcept  { return frozenCover.get(); }
juce::Component* TrackComponent::getDragIndicator() const noexcept { return dragIndicator.get(); }

// Null as long as the row is not inside a list, so callers have to test the result; resized, for
// one, does no layout then.
TrackComponentHolder* TrackComponent::findTrackList() const
{
    return findParentComponentOfClass<TrackComponentHolder>();
}

// Rebuilds the set from the track's ghost list, leaving out the track itself, duplicates and
// tracks that are no longer in the edit. Tracks other than audio tracks have no ghosts.
void TrackComponent::updateGhostTracks()
{
    auto* audioTrack = dynamic_cast<AudioTrack*> (track.get());

    if (audioTrack == nullptr)
        return;

    juce::Array<Track*> ghosts;

    // A deleted track stays alive for its undo, but is no ghost any more.
    for (auto& g : audioTrack->ghostTrackList)
        if (auto* t = g.get(); t != nullptr && t != track.get() && track->edit.containsTrack (t))
            ghosts.addIfNotAlreadyThere (t);

    if (ghosts.isEmpty())
    {
        // Deleting the container also unregisters it from the tracks it listened to.
        ghostTrackContainer.reset();
        return;
    }

    if (ghostTrackContainer == nullptr)
    {
        // Over the lane, faint and deaf to the mouse: behind it, the lane's opaque
        // background would hide it.
        ghostTrackContainer = std::make_unique<GhostTrackContainer> (editViewState);
        addAndMakeVisible (*ghostTrackContainer);
        ghostTrackContainer->setBounds (trackItemHolder->getBounds());
    }

    ghostTrackContainer->setGhostTracks (ghosts);
    // The set may have changed while the bounds stayed the same, in which case nothing else would
    // cause a redraw.
    ghostTrackContainer->repaint();
}

// Brings the editor in line with the comp that the track's group number names: none without such a
// comp, the existing one if it already edits that comp, otherwise a new one.
void TrackComponent::updateCompEditor()
{
    TrackCompManager::TrackComp* comp = nullptr;
    auto* audioTrack = dynamic_cast<AudioTrack*> (track.get());

    if (audioTrack != nullptr)
        comp = track->edit.getTrackCompManager().getTrackComp (audioTrack->compGroup.get());

    if (audioTrack == nullptr || comp == nullptr)
    {
        compEditor.reset();
        return;
    }

    // The editor holds the state of a running gesture. Keeping it when the comp is the same lets a
    // refresh arrive in the middle of a drag without ending that drag.
    if (compEditor != nullptr && &compEditor->getTrackComp() == comp)
        return;

    compEditor = std::make_unique<CompEditor> (*audioTrack, *comp);
    compEditor->setAlwaysOnTop (true);
    addAndMakeVisible (*compEditor);
    // Gives the new editor the bounds of the lane and sets its visibility from trackCompsVisible,
    // overriding the plain show above. The view range comes afterwards, when the width is known.
    resized();
    compEditor->setViewRange (editViewState.viewLeft.get(), editViewState.viewRight.get());
}

void TrackComponent::updateAutomationReadout()
{
    if (track->type != Track::automationTrack)
        return;

    if (automationReadout == nullptr)
    {
        automationReadout = std::make_unique<AutomationReadout> (*track);
        addAndMakeVisible (*automationReadout);
    }

    // The track may have no current parameter; the readout accepts null and then shows nothing.
    automationReadout->setParameter (track->getCurrentAutoParam());
}

// A track does not know who shows it as a ghost, so the ghost lists of the edit's audio tracks are
// searched for it.
void TrackComponent::repaintGhostTrackOwners()
{
    if (track == nullptr || track->type != Track::audioTrack)
        return;

    if (auto* list = findTrackList())
        for (auto* t : track->edit.getTracksOfType<AudioTrack>())
            for (auto& g : t->ghostTrackList)
                if (g.get() == track.get())
                    if (auto* row = list->getRowFor (t))
                    {
                        if (auto* ghosts = row->getGhostTrackContainer())
                            ghosts->repaint();

                        row->repaint();
                        // Leaves only the search through this owner's list; the loop over the
                        // audio tracks goes on, as several of them may show the same ghost.
                        break;
                    }
}

void TrackComponent::repaintContainingFolderRows()
{
    if (track == nullptr || track->type != Track::audioTrack)
        return;

    // Climbs through the nested folders up to the top. A folder without a row is passed over, but
    // its parents are still visited.
    if (auto* list = findTrackList())
        for (auto* folder = track->getParentFolderTrack(); folder != nullptr; folder = folder->getParentFolderTrack())
            if (auto* row = list->getRowFor (folder))
                row->repaint();
}

// The position in the flat list, or -1 for a track that is not in it. shiftSelectAnchorIndex
// counts the same way, so the two can be compared directly.
int TrackComponent::getTrackIndex() const
{
    return getFlatTracks (track->edit).indexOf (track.get());
}

// Empty for tracks other than audio tracks, which hides the triangle.
juce::String TrackComponent::getWarningText() const
{
    if (auto* audioTrack = dynamic_cast<AudioTrack*> (track.get()))
        return audioTrack->getClipsInaudibleWarning();

    return {};
}

//==============================================================================
void TrackComponent::updateFilters()
{
    auto* list = track->getFilterList();
    const auto filters = list != nullptr ? list->getFilters() : juce::Array<AudioFilter*>();

    // An empty column counts as changed. Otherwise the first call for a track without plug-ins
    // would find zero tiles for zero plug-ins and return before making the drop place and the mute
    // and solo buttons.
    bool same = filters.size() == filterComponents.size() && ! filterComponents.isEmpty();

    // Compares object by object at the same position, so a mere change of order rebuilds the tiles
    // too.
    for (int i = 0; same && i < filters.size(); ++i)
        same = &filterComponents.getUnchecked (i)->getFilter() == filters.getUnchecked (i);

    if (same)
        return;

    filterConnectors.clear();
    filterComponents.clear();

    for (auto* f : filters)
    {
        auto tile = createFilterComponent (*f, selectionManager);
        tile->setTrack (track.get());
        addAndMakeVisible (*tile);
        // The array takes over ownership of the tile here.
        filterComponents.add (tile.release());
    }

    // A drop place before each tile and one after the last, and over them all the area
    // that hands a plug-in dropped anywhere in the column to the nearest place.
    if (list != nullptr)
    {
        for (int i = 0; i <= filters.size(); ++i)
            addAndMakeVisible (filterConnectors.add (new TrackFilterConnectorComponent (*track, i)));

        if (filterDropArea == nullptr)
        {
            // Made once and kept through later rebuilds: the callback collects the current drop
            // places each time it is asked, so it does not hold on to deleted ones.
            filterDropArea = std::make_unique<FilterConnectorDropArea> ([this]
            {
                juce::Array<FilterConnectorComponent*> places;

                for (auto* c : filterConnectors)
                    places.add (c);

                return places;
            });

            addChildComponent (*filterDropArea);
        }
    }

    muteSoloComponent.reset();

    if (track->type == Track::audioTrack || track->type == Track::folderTrack)
    {
        muteSoloComponent = std::make_unique<MuteSoloComponent> (*track);
        addAndMakeVisible (*muteSoloComponent);
    }

    if (const auto w = getWarningText(); w != warningComponent->getWarning())
    {
        warningComponent->setWarning (w);
        warningComponent->setVisible (w.isNotEmpty());
    }

    // New tiles and drop places have no bounds until the row is laid out again.
    resized();
}

void TrackComponent::updateLFOs()
{
    auto* list = track->getLFOList();
    const auto lfos = list != nullptr ? list->getLFOs() : juce::ReferenceCountedArray<LFO>();

    // A track without LFOs keeps its one slot too, so that a drag resting on it keeps its
    // highlight through the row's refreshes.
    bool same = lfos.size() == lfoComponents.size() && lfoConnectors.size() == lfos.size() + 1;

    // The same LFOs in another order count as a change, because the slots carry insert positions.
    for (int i = 0; same && i < lfos.size(); ++i)
        same = lfoComponents.getUnchecked (i)->getLFO() == lfos.getObjectPointerUnchecked (i);

    if (same)
        return;

    lfoConnectors.clear();
    lfoComponents.clear();

    // A slot before each tile and one after the last; the slots lie over the tiles' edges
    // and take the mouse only during an LFO or parameter drag.
    for (int i = 0; i < lfos.size(); ++i)
    {
        addAndMakeVisible (lfoComponents.add (new LFOComponent (*lfos.getObjectPointerUnchecked (i), selectionManager)));
        addAndMakeVisible (lfoConnectors.add (new LFOConnectorComponent (track->edit, *track, i)));
    }

    // The slot's index is the position at which a drop inserts, so this last one appends. Two LFOs
    // give slots 0, 1 and 2; none gives slot 0 alone.
    addAndMakeVisible (lfoConnectors.add (new LFOConnectorComponent (track->edit, *track, lfos.size())));
    resized();
}

// Moves the clips and the comp editor to the current view range. A full update also brings the
// warning, the plug-in tiles and the LFO tiles up to date; selectableChanged asks for the short
// form.
void TrackComponent::updateClipPositions (bool full)
{
    CRASH_TRACER;
    // The time range goes first, since the clip positions are worked out from it.
    trackItemHolder->setTimeRange (editViewState.viewLeft.get(), editViewState.viewRight.get());
    trackItemHolder->updateClipPositions (full);
    updateMidiPopupPosition();

    if (compEditor != nullptr)
        compEditor->setViewRange (editViewState.viewLeft.get(), editViewState.viewRight.get());

    if (full)
    {
        // Checked here as well because updateFilters returns early while the plug-ins are
        // unchanged, and a warning can come or go without any change to them.
        if (const auto w = getWarningText(); w != warningComponent->getWarning())
        {
            warningComponent->setWarning (w);
            warningComponent->setVisible (w.isNotEmpty());
            resized();
        }

        updateFilters();
        updateLFOs();
    }
}

// Compares depth, name and button with what was last laid out, so the name is fitted again only
// when one of them has changed.
void TrackComponent::updateNameAndIndent()
{
    bool plusChanged = false;

    if (plusButton != nullptr)
    {
        const bool show = track->getSubTrackList() != nullptr;
        // The button takes up to 16 pixels in front of the name, so its coming or going moves the
        // name even if the text is the same.
        plusChanged = show != plusButton->isVisible();
        plusButton->setVisible (show);
    }

    bool compEditorChanged = false;

    if (compEditor != nullptr)
    {
        const bool show = editViewState.trackCompsVisible.get();
        compEditorChanged = show != compEditor->isVisible();
        compEditor->setVisible (show);
    }

    int levels = 0;

    // Counts the folders around the track; each level indents the row by 10 pixels.
    for (auto* p = track->getParentFolderTrack(); p != nullptr; p = p->getParentFolderTrack())
        ++levels;

    if (levels == indentLevel && track->getName() == trackName && ! plusChanged)
    {
        // With the name and indent unchanged, a switched comp editor needs a new layout but no new
        // name.
        if (compEditorChanged)
            resized();

        return;
    }

    indentLevel = levels;
    trackName = track->getName();
    resized();
    repaint();
}

void TrackComponent::updateInputComponents()
{
    auto* at = dynamic_cast<AudioTrack*> (track.get());

    if (at == nullptr)
        return;

    while (inputComponents.size() < at->maxInputs.get())
    {
        // The array's size is read before the new selector is added, so it becomes that selector's
        // index: the first gets 0, the second 1.
        auto* c = inputComponents.add (new InputDeviceComponent (track->edit, selectionManager, *this, inputComponents.size()));
        addAndMakeVisible (c);
    }

    // Selectors are taken from the end, so the remaining ones keep matching indexes.
    while (inputComponents.size() > at->maxInputs.get())
        inputComponents.removeLast();

    resized();
}

//==============================================================================
void TrackComponent::selectableChanged()
{
    updateGhostTracks();
    updateAutomationReadout();
    updateCompEditor();
    trackItemHolder->updateAutomationCurve();
    updateClipPositions (false);
    trackItemHolder->repaint();
    frozenCover->setVisible (track->isFrozen (Track::anyFreeze));

    if (trackImage != nullptr && track->imageChanged)
    {
        // The flag belongs to the track and is used up here; the picture itself is reloaded only
        // if the id differs.
        track->imageChanged = false;

        if (track->imageIdOrData.get() != trackImage->getImageId())
            trackImage->setVisible (trackImage->setImageId (track->imageIdOrData.get()));
    }

    // Catches an id that changed without the flag being set.
    if (trackImage != nullptr && track->imageIdOrData.get() != trackImage->getImageId())
        trackImage->setVisible (trackImage->setImageId (track->imageIdOrData.get()));

    if (muteSoloComponent != nullptr)
        muteSoloComponent->updateAppearance();

    updateNameAndIndent();
    // Runs even if name and indent are unchanged, because the layout also fetches the output's
    // name that paint draws.
    resized();
    repaint();
}

void TrackComponent::selectionStatusChanged (bool isNowSelected)
{
    const bool shift = juce::ModifierKeys::currentModifiers.isShiftDown();

    if (isNowSelected)
    {
        // While something holds the insert point, selecting a track leaves it where it is.
        if (editViewState.insertPointHoldCount == 0)
        {
            editViewState.insertPointTrackID = track->itemID;
            // A cursor before the start of the edit gives an insert point at 0.
            editViewState.insertPointTime = juce::jmax (0.0, editViewState.cursorPosition.get());
            editViewState.insertPointFollowsSelection = false;
        }

        // A selection made without shift starts a new range at this row. With shift the existing
        // anchor stays, so a range can be stretched or shortened from the same end.
        if (shiftSelectAnchorIndex == -1 || ! shift)
            shiftSelectAnchorIndex = getTrackIndex();
    }
    else if (! shift && shiftSelectAnchorIndex == getTrackIndex())
    {
        // With shift held the anchor is kept, because a range selection first deselects
        // everything, the anchor's row included.
        shiftSelectAnchorIndex = -1;
    }

    repaint();
}

void TrackComponent::userPressedMouse (const juce::MouseEvent& e)
{
    // A press without shift, or with no anchor to measure from, is an ordinary selection; the
    // command key keeps the other selected objects.
    if (! e.mods.isShiftDown() || shiftSelectAnchorIndex < 0)
    {
        if (! Mods::isCommand (e))
            selectionManager.deselectAll();

        shiftSelectAnchorIndex = getTrackIndex();
        SelectableComponent::userPressedMouse (e);
        return;
    }

    const auto flat = getFlatTracks (track->edit);
    const int a = shiftSelectAnchorIndex, b = getTrackIndex();
    // Selecting and deselecting can run selectionStatusChanged on rows, which writes the shared
    // anchor. The copy is put back at the end so that the next shift-click starts from the same
    // row.
    const int anchor = shiftSelectAnchorIndex;
    selectionManager.deselectAll();

    // Works in both directions and includes both ends: anchor 5 and a press on row 2 select 2 to
    // 5. An index beyond the list, left from before tracks were removed, gives null and is
    // skipped.
    for (int i = juce::jmin (a, b); i <= juce::jmax (a, b); ++i)
        if (auto* t = flat[i])
            selectionManager.select (t, true);

    shiftSelectAnchorIndex = anchor;
}

void TrackComponent::mouseDown (const juce::MouseEvent& e)
{
    isDraggingTracks = false;
    // The manager knows at once; the selected flag follows on its next change message.
    const bool wasSelected = selectionManager.isSelected (track.get());

    // A press taken as an assignment goes no further, so it does not change the selection.
    if (triggerAssignment())
        return;

    // A menu press on a row that is not selected selects that row alone first, so that
    // the menu's items for "the selected track" act on the row that was pressed.
    if (! wasSelected)
    {
        if (Mods::isPopupClick (e))
            selectionManager.select (track.get(), false);
        else
            userPressedMouse (e);
    }

    // Remembered for mouseUp, so that a press which has just changed the selection is not applied
    // a second time on release.
    selectionChangedOnMouseDown = selectionManager.isSelected (track.get()) != wasSelected;
    restartUndoGrouping (track->edit);
}

void TrackComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The mouse has to move more than 5 whole pixels, so a slightly unsteady click stays a click:
    // 5.4 rounds to 5 and does nothing, 5.6 rounds to 6 and starts the drag.
    if (! isDraggingTracks && e.mods.isLeftButtonDown() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        startDraggingTracks();
}

void TrackComponent::startDraggingTracks()
{
    // A single track that cannot be moved stops the whole drag. Automation tracks are the
    // exception: they do not stop it, but are left out of what is dragged.
    auto tracks = getSelectedTracks (selectionManager);

    for (auto* t : tracks)
        if (! t->isMovable() && t->type != Track::automationTrack)
            return;

    juce::Array<Track*> toDrag;

    for (auto* t : tracks)
    {
        if (t->type == Track::automationTrack)
            continue;

        bool inside = false;

        // A track inside another selected one travels with it. Listing it as well would pull it
        // out of its folder on the drop.
        for (auto* other : tracks)
            if (other != t && other->findAllSubTracks (true).contains (t))
                inside = true;

        if (! inside)
            toDrag.add (t);
    }

    if (toDrag.isEmpty())
        return;

    // Set before looking for a container, so that without one the following drag events do not go
    // through the same work again.
    isDraggingTracks = true;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // The empty image makes JUCE take a snapshot of the row as the drag picture. The row
        // counts as not opaque just for that, so the snapshot can have transparent parts. The var
        // keeps the DraggedTracks object alive for the length of the drag.
        setOpaque (false);
        container->startDragging (juce::var (new DraggedTracks (toDrag)), this, juce::ScaledImage(), false);
        setOpaque (true);
    }
}

void TrackComponent::mouseUp (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e))
    {
        // A dismissed menu gives 0, which falls to the default case and does nothing.
        handleMenuResult (showMenuAtButtonUnderMouse (createContextMenu()));
        return;
    }

    // A press on a selected row leaves the selection alone, so that several selected tracks can be
    // dragged together. If no drag followed, the click is applied here: with three tracks
    // selected, a plain click on one of them leaves that one selected.
    if (! e.mouseWasDraggedSinceMouseDown() && ! selectionChangedOnMouseDown)
        userPressedMouse (e);
}

void TrackComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! Mods::isPopupClick (e))
        editViewState.growShrinkTrack (*track);
}

juce::MouseCursor TrackComponent::getMouseCursor()
{
    // The hand shows while a button is held on a track that can be moved; otherwise the row takes
    // over its parent's cursor.
    if (track->isMovable() && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return juce::MouseCursor::DraggingHandCursor;

    if (auto* p = getParentComponent())
        return p->getMouseCursor();

    return {};
}

//==============================================================================
void TrackComponent::addInsertItemsToMenu (ClipTrack& t, juce::PopupMenu& m)
{
    auto* cm = getCommandManager();
    const int k = t.type;

    // Type 0 is offered both kinds of marker, type 1 the bars and beats marker and type 2 the
    // timecode marker.
    if (k == 0 || k == 1)
        m.addItem (10004, TRANS("Add bars and beats marker"));

    if (k == 0 || k == 2)
        m.addItem (10005, TRANS("Add absolute timecode marker"));

    if (k == Track::audioTrack)
    {
        addItemWithShortcut (m, TRANS("Insert new MIDI Clip"), 10001, (juce::CommandID) 0xc0be433e, cm);
        m.addItem (10000, TRANS("Insert new Audio Clip"));
        m.addItem (10002, TRANS("Insert new Edit Clip"));
        addItemWithShortcut (m, TRANS("Insert new Step Clip"), 10003, (juce::CommandID) 0xcceeffaa, cm);
    }
}

juce::PopupMenu TrackComponent::createContextMenu()
{
    auto& edit = track->edit;
    auto* cm = getCommandManager();
    const auto all = getFlatTracks (edit);
    int numClipTracks = 0;

    for (auto* t : all)
        if (dynamic_cast<ClipTrack*> (t) != nullptr)
            ++numClipTracks;

    const int numAudioTracks = edit.getTracksOfType<AudioTrack>().size();
    const int numSelectedTracks = getSelectedTracks (selectionManager).size();
    // Relies on the order of the type values: the marker tracks come first, up to
    // timecodeMarkerTrack. A new type placed among them would lose its copy, delete and create
    // items.
    const bool markerOrTempo = track->type <= Track::timecodeMarkerTrack || track->type == Track::tempoTrack;
    auto* clipTrack = dynamic_cast<ClipTrack*> (track.get());

    juce::PopupMenu m;

    if (numSelectedTracks > 0 && ! markerOrTempo)
    {
        addItemWithShortcut (m, numSelectedTracks == 1 ? TRANS("Copy the selected track to clipboard")
                                                       : TRANS("Copy selected tracks to clipboard"), 1, (juce::CommandID) 0x2eaf75, cm);
        addItemWithShortcut (m, numSelectedTracks == 1 ? TRANS("Delete the selected track") : TRANS("Delete selected tracks"),
                             2, (juce::CommandID) 0xb06685ab, cm);
    }

    if (auto* clipboard = Clipboard::getInstance(); clipboard != nullptr && ! clipboard->getItems().isEmpty())
    {
        addItemWithShortcut (m, TRANS("Insert clipboard at cursor position"), 5, (juce::CommandID) 0xb6e1153c, cm);
        m.addSeparator();
    }

    if (! markerOrTempo)
    {
        m.addItem (11, TRANS("Create a new track"));
        m.addItem (12, TRANS("Create a new folder track"));
        m.addItem (13, TRANS("Create folder track containing") + "...");
        m.addItem (14, TRANS("Create submix track containing") + "...");

        if (auto* folder = dynamic_cast<FolderTrack*> (track.get()))
        {
            // The VCA item is offered only while the folder's plug-in list holds none.
            bool hasVca = false;

            if (auto* list = folder->getFilterList())
                for (auto* f : list->getFilters())
                    hasVca = hasVca || dynamic_cast<VcaFilter*> (f) != nullptr;

            if (! hasVca)
                m.addItem (15, TRANS("Insert VCA plugin") + "...");
        }

        m.addSeparator();
    }

    if (clipTrack != nullptr)
    {
        addInsertItemsToMenu (*clipTrack, m);
        m.addSeparator();
    }

    if (numClipTracks > 0)
    {
        if (numAudioTracks > 1 && ! markerOrTempo)
            m.addItem (10, TRANS("Select all tracks"));

        if (clipTrack != nullptr && ! clipTrack->getClips().isEmpty())
        {
            const bool one = clipTrack->getClips().size() == 1;
            // Looks at the whole selection, not just this track's clips, so the deselect item is
            // greyed out while no clip is selected at all.
            const bool anyClipSelected = ! selectionManager.getSelectedObjects().getItemsOfType<Clip>().isEmpty();
            m.addItem (7, one ? TRANS("Select the clip in this track") : TRANS("Select all clips in this track"));
            m.addItem (6, one ? TRANS("Deselect the clip in this track") : TRANS("Deselect all clips in this track"), anyClipSelected);
        }

        if (track->type > Track::timecodeMarkerTrack)
        {
            m.addSeparator();
            addItemWithShortcut (m, TRANS("Expand track"), 3, (juce::CommandID) 0xcdc56cf5, cm);
            m.addItem (4, TRANS("Shrink track"));

            if (track->type == Track::audioTrack || track->type == Track::folderTrack)
                addItemWithShortcut (m, numAudioTracks < 2 ? TRANS("Fit track on screen") : TRANS("Fit all tracks on screen"),
                                     8, (juce::CommandID) 0x5078a356, cm);

            m.addSeparator();
        }
    }

    if (track->type == Track::audioTrack)
    {
        juce::PopupMenu presets;
        showTrackPresetMenu (presets);
        m.addSubMenu (TRANS("Save preset"), presets);
    }

    if (track->canShowImage())
        m.addItem (26, TRANS("Set image"));

    // The command's text and key, but chosen here: the rename is this row's, and the menu
    // must not also run the command itself.
    if (track->isMovable())
        addItemWithShortcut (m, TRANS("Rename the selected track"), 27, (juce::CommandID) 0x82944962, cm);

    return m;
}

// The numbers are the item ids given out in createContextMenu and addInsertItemsToMenu, so the two
// sides have to be changed together.
void TrackComponent::handleMenuResult (int result)
{
    auto& edit = track->edit;
    auto* clipTrack = dynamic_cast<ClipTrack*> (track.get());

    switch (result)
    {
        case 1:   invokeCommand ((juce::CommandID) 0x2eaf75); break;
        case 2:   invokeCommand ((juce::CommandID) 0xb06685ab); break;
        case 3:   editViewState.trackManager->increaseTrackHeight (*track); break;
        case 4:   editViewState.trackManager->decreaseTrackHeight (*track); break;
        case 5:   insertSpaceAndPaste (editViewState); break;

        case 6:
            if (clipTrack != nullptr)
                for (int i = clipTrack->getClips().size(); --i >= 0;)
                    selectionManager.deselect (clipTrack->getClips()[i]);
            break;

        case 7:
            if (clipTrack != nullptr)
                for (int i = clipTrack->getClips().size(); --i >= 0;)
                    selectionManager.select (clipTrack->getClips()[i], true);
            break;

        case 8:   invokeCommand ((juce::CommandID) 0x5078a356); break;

        case 10:
            // Audio tracks alone end up selected: everything else, folders included, is deselected
            // first and not picked again.
            selectionManager.deselectAll();
            for (auto* t : edit.getTracksOfType<AudioTrack>())
                selectionManager.select (t, true);
            break;

        case 11:
            edit.insertNewAudioTrack (track->getSiblingInsertPosition (false), &selectionManager);
            restartUndoGrouping (edit);
            break;

        case 12:
            edit.insertNewFolderTrack (track->getSiblingInsertPosition (false), &selectionManager, false);
            restartUndoGrouping (edit);
            break;

        case 13:  createFolderTrackContaining (false); break;
        case 14:  createFolderTrackContaining (true); break;

        case 15:
            // Position 0 puts the new plug-in in front of those already in the folder.
            if (auto* list = track->getFilterList())
                list->insertFilter (VcaFilter::create(), 0);
            break;

        case 26:
        {
            ImageLibrary::ImageChooser::TrackArray tracks;

            for (auto* t : getSelectedTracks (selectionManager))
                tracks.add (t);

            // The pressed row's track gets the picture even if the selection does not include it.
            if (! tracks.contains (track))
                tracks.add (track);

            auto& library = ImageLibrary::getInstance();
            library.startLoading();
            // The chooser is shown against the header, the part of the row left of the clip lane,
            // in screen coordinates.
            const auto area = localAreaToGlobal (juce::Rectangle<int> (0, 0, juce::jmin (trackItemHolder->getX(), getWidth()), getHeight()));
            ImageLibrary::ImageChooser::show (tracks, area, library);
            break;
        }

        case 27:  showTrackNameEditor(); break;

        case trackInputsItem: case trackOutputsItem: case trackPluginsItem: case wholeTrackItem:
        {
            // The shared pointer keeps the library alive while the preset is being saved.
            juce::SharedResourcePointer<PresetLibrary> library;
            saveTrackPreset (*library, *track, result);
            break;
        }

        case 10000: case 10001: case 10002: case 10003: case 10004: case 10005:
        {
            // Indexed by the item id minus 10000, so the order has to follow the ids: 10003 gives
            // a step clip, and 10004 and 10005 both give a marker, the second of which is then
            // switched to absolute time.
            static const TrackItem::Type kinds[] = { TrackItem::Type::wave, TrackItem::Type::midi, TrackItem::Type::edit,
                                                     TrackItem::Type::step, TrackItem::Type::marker, TrackItem::Type::marker };
            if (clipTrack != nullptr)
                if (auto* c = insertClipAtNewPosition (*clipTrack, editViewState, kinds[result - 10000], &selectionManager))
                    if (auto* marker = dynamic_cast<MarkerClip*> (c); marker != nullptr && result == 10005)
                        marker->setSyncType (Clip::syncAbsolute, editViewState.markerMode.get());   // as the menu says
            break;
        }

        default:
            break;
    }
}

void TrackComponent::createFolderTrackContaining (bool submix)
{
    auto tracks = getSelectedTracks (selectionManager);
    auto& edit = track->edit;

    if (tracks.isEmpty())
        return;

    if (auto* folder = edit.insertNewFolderTrack (tracks.getFirst()->getSiblingInsertPosition (true), &selectionManager, submix))
    {
        while (! tracks.isEmpty())
        {
            // An empty second id in the placement means the first place in the folder. Taking the
            // tracks from last to first therefore keeps their order: with A and B, B goes in first
            // and A then lands in front of it.
            auto* last = tracks.getLast();
            const auto inside = last->findAllSubTracks (true);

            // Tracks inside the one being moved go along with it, so they are taken off the list
            // and keep their place within it.
            for (int i = tracks.size(); --i >= 0;)
                if (inside.contains (tracks[i]))
                    tracks.remove (i);

            edit.moveTrack (last, TrackPlacement (folder->itemID, {}));
            tracks.removeFirstMatchingValue (last);
        }
    }

    restartUndoGrouping (edit);
}

void TrackComponent::showTrackNameEditor()
{
    auto* list = findTrackList();
    const int clipLeft = list != nullptr ? list->getClipLeft() : trackItemHolder->getX();
    // The room for a name in the header. With the clips starting at 200, two levels of indent and
    // a 16 pixel button this is 200 - 20 - 16 - 3 = 161. The box below is at least 20 by 14, so it
    // stays usable when the row is too low to show its name.
    const int w = clipLeft - 10 * indentLevel - (plusButton != nullptr && plusButton->isVisible() ? plusButton->getWidth() : 0) - 3;
    const juce::Rectangle<int> box (nameBounds.getX(), nameBounds.getY(), juce::jmax (20, w), juce::jmax (14, nameBounds.getHeight()));

    // The callback holds the track itself and not the row, so a rename still has a valid track if
    // the row is deleted while the box is open.
    Track::Ptr t (track);
    new RenameItemCallback ([t] (const juce::String& text)
                            {
                                // An empty name would leave the track unnamed: keep the old one.
                                if (text.trim().isNotEmpty())
                                    t->setName (text);
                            }, *this, box);
}

//==============================================================================
juce::String TrackComponent::getMidiAssignableDescription() const
{
    return getTrackDisplayName (*this) + TRANS("Select");
}

// The header alone, up to the clip lane; paintOverChildren draws the assignment overlay over the
// same area.
juce::Rectangle<int> TrackComponent::getLearnArea() const
{
    return { 0, 0, trackItemHolder->getX(), getHeight() };
}

juce::String TrackComponent::getTooltip()
{
    // The key is appended after the translation, so it reads the same in every language.
    const auto key = track->type <= Track::timecodeMarkerTrack ? "$markertrack"
                   : track->type == Track::tempoTrack ? "$globaltrack" : "$track";
    return TRANS("Click to select this track; double-click to expand or shrink it") + key;
}

//==============================================================================
juce::Font TrackComponent::getHeaderFont() const
{
    // 80 percent of the row's height up to 16 pixels, times the typeface's scale. At scale 1 a row
    // of 15 gets 12 and a row of 30 gets 16; an automation track of 30 gets 12.8.
    const float h = getDefaultTypefaceScale() * juce::jmin (0.8f * getHeight(), 16.0f)
                     * (track->type == Track::automationTrack ? 0.8f : 1.0f);
    return juce::Font (juce::jlimit (0.1f, 10000.0f, h), juce::Font::plain);
}

// Fills the area from right to left and top to bottom, with selectors of equal width. The area is
// a copy, so the caller's rectangle stays as it was.
void TrackComponent::layoutInputComponents (juce::Rectangle<int> area)
{
    const int n = inputComponents.size();

    if (n == 0)
        return;

    const int h = area.getHeight();
    // Each line needs 20 pixels, and there are no more lines than selectors. Three selectors in
    // 100 by 50 give two lines of 25 and, with two selectors to a line, a width of 50: the first
    // at x 50, the second at 0, the third at x 50 in the second line.
    const int rows = h < 20 ? 1 : juce::jmin (h / 20, n);
    const int g = juce::jmin (h / rows, 30);
    const int c = area.getWidth() / ((n + rows - 1) / rows);
    auto row = area.removeFromTop (juce::jmin (g, h));
    int left = row.getWidth();

    for (auto* sel : inputComponents)
    {
        // Too little is left in this line for a full selector, so the next one starts at the right
        // end of a new line.
        if (left < c)
        {
            row = area.removeFromTop (juce::jmin (g, area.getHeight()));
            left = row.getWidth();
        }

        const int w = juce::jmin (c, left);
        sel->setBounds (row.getX() + left - w, row.getY(), w, row.getHeight());
        left -= w;
        sel->setVisible (editViewState.inputsVisible.get());
    }
}

void TrackComponent::resized()
{
    CRASH_TRACER;
    // Cleared before the early return, so a row outside a list is not left with the measures of an
    // earlier layout.
    pluginRowY = pluginRowHeight = 0;
    auto* list = findTrackList();

    if (list == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    const int clipLeft = list->getClipLeft(), clipRight = list->getClipRight();
    const int pluginColumnWidth = list->getPluginColumnWidth();

    // Header.
    nameGlyphs.clear();
    // Empty bounds tell paint that there is no name to draw, which is the case in a low row
    // without room for it.
    nameBounds = {};
    auto area = juce::Rectangle<int> (0, 0, juce::jmin (W, clipLeft), H);
    const int indent = juce::jmin (10 * indentLevel, area.getWidth());
    area.removeFromLeft (indent);

    if (plusButton != nullptr && plusButton->isVisible())
    {
        const int s = juce::jmin (area.getWidth(), 16);
        plusButton->setBounds (indent, 0, s, juce::jmin (H, 16));
        area.removeFromLeft (s);
    }

    const auto font = getHeaderFont();
    const bool imageShown = trackImage != nullptr && trackImage->isVisible();

    auto boundsOfGlyphs = [this]
    {
        const auto b = nameGlyphs.getBoundingBox (0, -1, true);
        // Rounded outwards to whole pixels, so the glyphs lie inside the bounds that paint tests
        // against the clip region.
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (b.getX()), (int) std::floor (b.getY()),
                                                         (int) std::ceil (b.getRight()), (int) std::ceil (b.getBottom()));
    };

    // From 30 pixels on, the name stands on top, on as many lines as fit, and the inputs and
    // picture share the space below. Lower rows put everything on one line.
    if (H >= 30)
    {
        nameGlyphs.addFittedText (font, trackName, (float) area.getX() + 2, (float) area.getY() + 2,
                                  (float) area.getWidth() - 2, (float) H - 1, juce::Justification::topLeft,
                                  juce::jmax (1, (int) (H / font.getHeight())));
        nameBounds = boundsOfGlyphs();

        const int n = juce::jmin (nameBounds.getHeight() + 1, H);
        area = area.withTop (n).withHeight (H - n);
        const int x0 = area.getX(), w0 = area.getWidth();
        area.removeFromLeft (juce::jmin (w0, 4));
        auto inputsArea = area;
        layoutInputComponents (inputsArea);

        if (imageShown)
        {
            int used = 0;

            // The lowest edge of the selectors just laid out; the picture may use what is left
            // under them.
            for (auto* c : inputComponents)
                used = juce::jmax (used, c->getBottom() - area.getY());

            auto rest = area.withTrimmedTop (inputComponents.isEmpty() ? 0 : used);

            if (rest.getHeight() >= 31)
            {
                trackImage->setBounds (rest);
            }
            else
            {
                // With less than 31 pixels left, the picture goes to the left of the inputs
                // instead, at most 30 wide, and the inputs are laid out a second time in the
                // narrower rest.
                const int c = juce::jmin (w0, 30);
                trackImage->setBounds (x0, n, c, H - n);
                layoutInputComponents ({ x0 + c, n, w0 - c, H - n });
            }
        }
    }
    else
    {
        // What remains for the name after 24 pixels per input. A header 200 wide with two inputs
        // leaves 152; in a row 20 high a square picture takes 20 of that and leaves 132.
        int C = area.getWidth() - 24 * inputComponents.size();

        if (imageShown)
        {
            if (C > H)
            {
                const int w = juce::jmin (area.getWidth(), H);
                trackImage->setBounds (area.getX(), area.getY(), w, H);
                area.removeFromLeft (w);
                C -= H;
            }
            else
            {
                // Made empty and not hidden, because the visibility records that the track has a
                // picture and is read again at the next layout.
                trackImage->setBounds (0, 0, 0, 0);
            }
        }

        // With 20 pixels or less the name is left out and the inputs get the whole area.
        if (C > 20)
        {
            nameGlyphs.addFittedText (font, trackName, (float) area.getX() + 2, (float) area.getY(),
                                      (float) C - 2, (float) area.getHeight(), juce::Justification::centredLeft, 1);
            nameBounds = boundsOfGlyphs();
            area.removeFromLeft (juce::jmin (nameBounds.getWidth() + 3, area.getWidth()));
        }

        layoutInputComponents (area);
    }

    layoutPluginColumn (clipRight, pluginColumnWidth);

    if (auto* at = dynamic_cast<AudioTrack*> (track.get()))
        outputDescription = at->getOutput().getDescriptiveOutputName();

    // Clip lane and its covers.
    const juce::Rectangle<int> lane (clipLeft, 0, clipRight - clipLeft, H);
    // Ghosts and comp editor get exactly the lane's bounds, so that an x in them means the same
    // place as an x among the clips.
    trackItemHolder->setBounds (lane);

    if (ghostTrackContainer != nullptr)
        ghostTrackContainer->setBounds (lane);

    if (compEditor != nullptr)
    {
        compEditor->setBounds (lane);
        compEditor->setVisible (editViewState.trackCompsVisible.get());
    }

    const int s = juce::jmin (H - 2, 16);
    const int e = H - s - 6;
    // 16 pixels down where the row is high enough, less in lower rows: height 40 gives 16, height
    // 30 gives 8. At height 20 there is no room to move it down and it sits at 1.
    warningComponent->setBounds (clipLeft + 3, e > 0 ? juce::jmin (e, 16) : 1, s, s);

    // On an audio track the cover ends with the lane, which leaves the plug-in column free to use;
    // on other tracks it reaches the row's right end.
    frozenCover->setBounds (track->type == Track::audioTrack ? lane : juce::Rectangle<int> (clipLeft, 0, W - clipLeft, lane.getHeight()));
    frozenCover->setVisible (track->isFrozen (Track::anyFreeze));
    repaint();
    updateMidiPopupPosition();
}

void TrackComponent::moved()
{
    updateMidiPopupPosition();
}

void TrackComponent::updateMidiPopupPosition()
{
    CRASH_TRACER;
    auto* popout = MidiPopoutKeyboard::findFor (*this);

    if (popout == nullptr || ! popout->isVisible())
        return;

    // If the keyboard cannot follow the row to its new place, it is deleted.
    if (! popout->followRow (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()))
        MidiPopoutKeyboard::deletePopoutOf (*this);
}

void TrackComponent::layoutPluginColumn (int clipRight, int pluginColumnWidth)
{
    const int H = getHeight();
    // Below 13 pixels, or while the track is frozen in a group, the column shows no tiles. The
    // automation readout is placed before that decision and so stays.
    const bool shown = H >= 13 && ! track->isFrozen (Track::groupFreeze);
    const int P = pluginColumnWidth - 3;
    const int x0 = clipRight + 3;

    if (automationReadout != nullptr)
    {
        const int W = getWidth();
        const int m = juce::jmin (P, W);
        automationReadout->setBounds (W - m, 0, m, H);
    }

    // Up to 60 pixels, centred in the row: height 100 gives 60 starting at 20, height 40 gives 39
    // starting at 0.
    pluginRowHeight = juce::jmin (H - 1, 60);
    pluginRowY = (H - pluginRowHeight) / 2;

    if (! shown)
    {
        // Tiles and drop places keep their bounds from the last layout, so each group has to be
        // hidden here or it would stay on screen.
        for (auto* f : filterComponents)
            f->setVisible (false);

        for (auto* c : filterConnectors)
            c->setVisible (false);

        if (filterDropArea != nullptr)
            filterDropArea->setVisible (false);

        for (auto* l : lfoComponents)
            l->setVisible (false);

        for (auto* c : lfoConnectors)
            c->setVisible (false);

        if (muteSoloComponent != nullptr)
            muteSoloComponent->setVisible (false);

        return;
    }

    const int S = filterComponents.size();
    int K = 0;

    // The LFO row sits just above the plug-in row; LFO tiles push a plug-in row that
    // leaves no room above it down, and without them the row only takes what is free.
    int lfoRowY = 0, L = 0;

    const auto placeLFORow = [&]
    {
        // A third of the height, at most 20. Height 100 puts this row at 0 to 20, right above the
        // plug-ins. At height 60 the plug-ins start at 0, so with LFOs they are pushed down to 20
        // and shrink from 59 to 39; without LFOs this row gets height 0.
        L = juce::jmin (H / 3, 20);
        lfoRowY = pluginRowY - L;

        if (pluginRowY < L)
        {
            lfoRowY = 0;

            if (! lfoComponents.isEmpty())
            {
                // Limited to the plug-in row's height, so that height cannot become negative.
                const int push = juce::jmin (L - pluginRowY, pluginRowHeight);
                pluginRowY += push;
                pluginRowHeight -= push;
            }
            else
            {
                L = juce::jmax (pluginRowY, 0);
            }
        }
    };

    if (muteSoloComponent != nullptr || S > 0)
    {
        // With plug-ins or mute and solo buttons the LFOs get a row of their own. In an otherwise
        // empty column the branches below give them the plug-in row itself, or its middle 24 or 25
        // pixels when it is at least 25 high.
        placeLFORow();
    }
    else if (pluginRowHeight < 25)
    {
        lfoRowY = pluginRowY;
        L = pluginRowHeight;
    }
    else
    {
        const int m = (pluginRowHeight - 24) / 2;
        L = pluginRowHeight - 2 * m;
        lfoRowY = pluginRowY + m;
    }

    if (S == 0)
    {
        if (muteSoloComponent != nullptr)
        {
            K = juce::jmin (P, 30);
            muteSoloComponent->setBounds (clipRight + pluginColumnWidth - K, pluginRowY, K, pluginRowHeight);
        }
    }
    else
    {
        // The nominal width per tile after 30 pixels for the buttons and the 3 pixel gap. One line
        // is enough if that is over 35 or at least the row's height. In a column of 200, three
        // plug-ins get 55 each, while six would get 27 and go on two lines of three once the row
        // is over 27 high.
        int I = (pluginColumnWidth - 33) / S;
        int rowY = pluginRowY, rowH = pluginRowHeight;
        bool twoRows = false;

        if (! (I > 35 || I >= pluginRowHeight))
        {
            twoRows = true;
            pluginRowHeight = juce::jmin (H - 1, 100);
            pluginRowY = (H - pluginRowHeight) / 2;
            // The row's place and height were just set anew, so the room for the LFOs has to be
            // worked out again.
            placeLFORow();
            const int b = pluginRowHeight / 2;
            // Filling starts with the lower line, which also takes the mute and solo buttons.
            rowY = pluginRowY + pluginRowHeight - b;
            rowH = b;
            I = (pluginColumnWidth - 33) / ((S + 1) / 2);
        }

        if (muteSoloComponent != nullptr)
        {
            K = juce::jmin (P, 30);
            muteSoloComponent->setBounds (clipRight + pluginColumnWidth - K, rowY, K, rowH);
        }

        int J = P - K;
        // How many tiles go on a line, at least one. The inner limit avoids a division by zero or
        // by a negative width in a very narrow column.
        int r = juce::jmax (J / juce::jmax (1, I), 1);

        // Goes from the last tile to the first, right to left and from the lower line to the
        // upper, so the plug-ins read in their order. With six on two lines, 5, 4 and 3 fill the
        // lower line and 2, 1 and 0 the upper.
        for (int i = S; --i >= 0;)
        {
            if (r <= 0)
            {
                // This line is full: start again at the right, at the top of the plug-in row, with
                // the height that lies above the lower line.
                J = P - K;
                r = juce::jmax (J / juce::jmax (1, I), 1);
                const int above = rowY - pluginRowY;
                rowH = juce::jmin (rowH, twoRows ? above : rowH);
                rowY = pluginRowY;
            }

            // Dividing what is left by the tiles still to come spreads the rounding: 167 pixels
            // for three become 55, 56 and 56. Each tile is made 8 pixels wider than its share and
            // so overlaps its neighbour on the right.
            const int w = juce::jmin (J / r, J);
            auto* tile = filterComponents.getUnchecked (i);
            tile->setBounds (x0 + J - w, rowY, w + 8, rowH);
            tile->setVisible (true);
            J -= w;
            --r;
        }
    }

    if (muteSoloComponent != nullptr)
        muteSoloComponent->setVisible (pluginColumnWidth > 3);

    // Comes after the tiles, since the drop places take their bounds from them.
    layoutFilterConnectors (x0, juce::jmax (0, P - K));
    layoutLFOs (x0, P, lfoRowY, L);

    // The whole column, in front of everything in it.
    if (filterDropArea != nullptr)
    {
        filterDropArea->setBounds (clipRight, 0, juce::jmax (0, pluginColumnWidth), H);
        filterDropArea->setVisible (pluginColumnWidth > 0);
        // Done last, because layoutFilterConnectors has just brought each drop place to the front.
        filterDropArea->toFront (false);
    }
}

void TrackComponent::layoutLFOs (int columnX, int columnWidth, int rowY, int rowHeight)
{
    const int n = lfoComponents.size();

    if (n > 0)
    {
        // Square tiles at most, 4 pixels apart, centred in the column when they leave room.
        int a = juce::jmax (0, columnWidth), start = columnX;
        // With a column 167 wide and a row 20 high, three LFOs get tiles of 20. Together with the
        // gaps they take 68, so 49 pixels stay free on either side, and the odd pixel left over
        // lies before the first tile.
        const int w = juce::jmin (a / n, rowHeight);
        const int total = n * (w + 4) - 4;

        if (total < a)
        {
            const int margin = (a - total) / 2;
            start += margin;
            a -= 2 * margin;
        }

        for (int i = n; --i >= 0;)
        {
            auto* tile = lfoComponents.getUnchecked (i);
            const int width = juce::jmin (w, a);
            tile->setBounds (start + a - width, rowY, width, rowHeight);
            tile->setVisible (true);
            a -= width;
            // When space is short, the gap shrinks to what is left, so the width for the next tile
            // does not go below zero.
            a -= juce::jmin (4, a);
        }
    }

    // Each slot is as big as a tile and centred on a tile's left edge; the last one on the
    // last tile's right edge. Without tiles the one slot covers the row.
    for (int i = 0; i < lfoConnectors.size(); ++i)
    {
        auto* c = lfoConnectors.getUnchecked (i);

        // An index past the last tile gives null, which leads the extra slot to the branch for the
        // last tile's right edge.
        if (n == 0)
            c->setBounds (columnX, rowY, juce::jmax (0, columnWidth), rowHeight);
        else if (auto* tile = lfoComponents[i])
            c->setBounds (tile->getX() - tile->getWidth() / 2, tile->getY(), tile->getWidth(), tile->getHeight());
        else if (auto* last = lfoComponents.getLast())
            c->setBounds (last->getX() + last->getWidth() / 2, last->getY(), last->getWidth(), last->getHeight());

        c->setVisible (true);
    }
}

void TrackComponent::layoutFilterConnectors (int columnX, int columnWidth)
{
    // Narrow strips over the joins of the tiles; with no tile, the whole free column.
    constexpr int w = 8;

    for (int i = 0; i < filterConnectors.size(); ++i)
    {
        auto* c = filterConnectors.getUnchecked (i);

        // The strip starts 3 pixels before its tile: a tile at 100 gets one from 97 to 105. The
        // strip after the last tile ends 2 pixels inside its right edge.
        if (filterComponents.isEmpty())
            c->setBounds (columnX, pluginRowY, columnWidth, pluginRowHeight);
        else if (auto* tile = filterComponents[i])
            c->setBounds (tile->getX() - w / 2 + 1, tile->getY(), w, tile->getHeight());
        else if (auto* last = filterComponents.getLast())
            c->setBounds (last->getRight() - w - 2, last->getY(), w, last->getHeight());

        c->setVisible (true);
        // The strips overlap the tiles and have to lie above them to be reached.
        c->toFront (false);
    }
}

void TrackComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();

    if (indentLevel > 0)
    {
        // The indent is painted in the list's background, so the row seems to begin further in
        // although the component spans the full width.
        const int iw = juce::jmin (10 * indentLevel, W);
        g.setColour (schemeColours.background);
        g.fillRect (0, 0, iw, H);
        area.removeFromLeft (iw);
    }

    // The clip lane is opaque and paints its own part of the row.
    const auto lane = trackItemHolder->getBounds();
    const auto colour = getTrackColour (*track);

    // The two parts are the header to the left of the lane and the plug-in column to its right.
    // Each pass draws the header shape over the whole area and lets the clip region cut it, so
    // both parts show pieces of one continuous shape.
    for (auto part : { area.withRight (juce::jmin (area.getRight(), lane.getX())), area.withLeft (juce::jmax (area.getX(), lane.getRight())) })
    {
        if (part.isEmpty() || ! g.clipRegionIntersects (part))
            continue;

        // Restores the clip region after each pass; without it the second part would be clipped to
        // the first and show nothing.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (part);

        // The header's edges are anti-aliased: under them lies the list's background, as
        // an opaque row must draw every pixel of itself.
        fillRectOpaque (g, part, schemeColours.background);

        if (auto* m = getMethods (*this))
            m->drawTrackHeader (g, area, colour);
        else
            g.fillAll (colour);
    }

    if (g.getClipBounds().intersects (nameBounds) && ! nameBounds.isEmpty())
    {
        g.setColour (schemeColours.schemeTextColour);
        nameGlyphs.draw (g);
    }

    if (track->type == Track::audioTrack)
    {
        const int o = pluginRowY + pluginRowHeight;

        // The output's name needs more than 16 pixels under the plug-in row. A row of 100 whose
        // plug-ins end at 80 leaves 20 and shows it; a row of 60 leaves 1 and does not.
        if (H - o > 16)
        {
            const juce::Rectangle<int> box (trackItemHolder->getRight(), o, W - trackItemHolder->getRight(), H - o);

            if (! box.isEmpty() && g.getClipBounds().intersects (box))
            {
                g.setColour (schemeColours.schemeTextColour);
                g.setFont (getDefaultTypefaceScale() > 1.0f ? 14.4f : 12.0f);
                g.drawText (outputDescription, box, juce::Justification::centredTop, true);
            }
        }
    }
}

void TrackComponent::paintOverChildren (juce::Graphics& g)
{
    // The outline goes over the children, since the clip lane and tiles would cover it if paint
    // drew it. It starts after the indent.
    if (isSelected())
        if (auto* m = getMethods (*this))
            m->drawTrackHeaderOutline (g, { 10 * indentLevel, 0, juce::jmax (0, getWidth() - 10 * indentLevel), getHeight() });

    paintOverlay (g, getLearnArea());
}

//==============================================================================
bool TrackComponent::isInterestedInDragSource (const SourceDetails& d)
{
    // A description that holds tracks is decided here, by whether the list is empty; the preset
    // tests below apply to other drags.
    if (auto* dragged = DraggedTracks::getFrom (d.description))
        return ! dragged->tracks.isEmpty();

    return (track->type == Track::audioTrack && isDraggedPresetOfType (d, trackPreset))
        || (track->type == Track::folderTrack && isDraggedPresetOfType (d, outputPreset));
}

void TrackComponent::itemDragEnter (const SourceDetails& d)
{
    dragIndicator.reset();
    itemDragMove (d);
}

void TrackComponent::itemDragMove (const SourceDetails& d)
{
    auto* dragged = DraggedTracks::getFrom (d.description);
    const bool preset = (dragged == nullptr || dragged->tracks.isEmpty())
                          && (isDraggedPresetOfType (d, trackPreset) || isDraggedPresetOfType (d, outputPreset));

    if (dragIndicator == nullptr && ((dragged != nullptr && ! dragged->tracks.isEmpty()) || preset))
    {
        dragIndicator = std::make_unique<DragDestinationIndicator> (*this);

        // The mark belongs to the row's parent because it can straddle two rows, and a child of
        // this row would be cut off at its edge. Its bounds below are therefore in the parent's
        // coordinates.
        if (auto* p = getParentComponent())
            p->addAndMakeVisible (*dragIndicator);
    }

    if (dragIndicator != nullptr)
    {
        // Over the row the drag started from there is no mark.
        if (d.sourceComponent.get() == this)
        {
            dragIndicator->setVisible (false);
        }
        else if (track->isMovable() && preset)
        {
            // A preset lands on the row itself.
            dragIndicator->mode = 1;
            dragIndicator->setBounds (getBounds());
            dragIndicator->setVisible (true);
            dragIndicator->repaint();
        }
        else if (track->isMovable() && dragged != nullptr)
        {
            // The position as a fraction of the height; the added 1 keeps it below 1 and avoids a
            // division by zero. In a folder row 99 high, y 20 gives 0.2 and a place before the
            // row, 50 gives 0.5 and a place inside it, and 80 gives 0.8 and a place after it.
            // Other tracks have just the two halves.
            const double B = d.localPosition.y / (double) (getHeight() + 1);
            int mode;

            if (track->type == Track::folderTrack)
                mode = B < 0.3 ? 0 : (B > 0.7 ? 2 : 1);
            else
                mode = B >= 0.5 ? 2 : 0;

            dragIndicator->mode = mode;
            int top = getY();
            bool show = true;

            if (mode == 2)
            {
                // Placing this track after itself would change nothing, so no mark is shown when
                // it is one of the dragged ones.
                show = ! dragged->tracks.contains (track.get());
                top = getY() + getHeight() / 2;
            }
            else if (mode == 0)
            {
                // In the same way, the place before this row is already taken by the dragged
                // tracks if the one in front is among them.
                if (auto* prev = track->getSiblingTrack (-1, true))
                    show = ! dragged->tracks.contains (prev);

                top = getY() - getHeight() / 2;
            }

            dragIndicator->setBounds (getX(), top, getWidth(), getHeight());
            dragIndicator->setVisible (show);
            dragIndicator->repaint();
        }
        else
        {
            dragIndicator->setVisible (false);
        }
    }

    autoScrollForDrag (d.localPosition);
}

void TrackComponent::autoScrollForDrag (juce::Point<int> p)
{
    auto* list = findTrackList();

    if (list == nullptr)
        return;

    auto* window = list->getEditWindow();
    // Measured in the edit window, because the scroll zones lie at its edges and not at the row's.
    // The y is limited to the window's height, so a mouse beyond the edge counts as on it.
    const auto pos = window->getLocalPoint (this, p);
    const int h = window->getHeight();
    const int y = juce::jlimit (0, h, pos.y);

    if (y < juce::roundToInt (0.1 * h))
        editViewState.scrollTracksBy (list->getHeight(), y - 10);
    else if (y > juce::roundToInt (0.9 * h))
        editViewState.scrollTracksBy (list->getHeight(), y + 10 - h);

    // Makes JUCE repeat the drag events every 50 ms while the mouse rests, so scrolling goes on
    // without any movement.
    juce::Desktop::getInstance().beginDragAutoRepeat (50);
}

void TrackComponent::itemDragExit (const SourceDetails&)
{
    dragIndicator.reset();
}

void TrackComponent::itemDropped (const SourceDetails& d)
{
    auto* dragged = DraggedTracks::getFrom (d.description);

    // The indicator has to exist, because the mode it holds says where the tracks go.
    if (dragged != nullptr && ! dragged->tracks.isEmpty() && dragIndicator != nullptr)
    {
        CRASH_TRACER;
        auto& edit = track->edit;
        const auto flat = getFlatTracks (edit);
        juce::Array<Track*> sorted;

        for (auto* t : dragged->tracks)
            sorted.add (t);

        // The drag holds the tracks in the order of the selection; sorting them by the flat list
        // makes the drop keep the order seen on screen.
        std::sort (sorted.begin(), sorted.end(), [&] (Track* a, Track* b) { return flat.indexOf (a) < flat.indexOf (b); });

        auto* T = track.get();
        const int mode = dragIndicator->mode;
        const auto parentID = T->getParentFolderTrack() != nullptr ? T->getParentFolderTrack()->itemID : ProjectItemID();
        TrackPlacement place;

        if (mode == 2)
        {
            // Right under an open folder's row lies its first child, so a drop there goes into the
            // folder, at the front. Under a closed folder it goes behind the folder, on the same
            // level.
            if (T->type == Track::folderTrack && T->expanded.get())
                place = TrackPlacement (T->itemID, {});
            else
                place = TrackPlacement (parentID, T->itemID);
        }
        else if (mode == 1)
        {
            if (T->type == Track::folderTrack)
                place = TrackPlacement (T->itemID, {});
            else
                place = TrackPlacement (parentID, T->itemID);
        }
        else
        {
            auto* prev = T->getSiblingTrack (-1, true);
            // An empty second id means there is no track in front, so the dragged ones become the
            // first in the parent.
            place = TrackPlacement (parentID, prev != nullptr ? prev->itemID : ProjectItemID());
        }

        // Each track is put at the same place, so the last one goes first: dropping A and B after
        // X gives X B and then X A B. The row's own track is skipped, since it cannot be placed
        // relative to itself.
        for (int i = sorted.size(); --i >= 0;)
            if (sorted[i] != T)
                edit.moveTrack (sorted[i], place);

        restartUndoGrouping (edit);
    }
    else if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (d.description.getObject()))
    {
        if (isDraggedPresetOfType (d, outputPreset))
            handleDroppedOutputPreset (holder->tree);
        else if (track->type == Track::audioTrack && isDraggedPresetOfType (d, trackPreset))
            handleDroppedTrackPreset (holder->tree);
    }

    dragIndicator.reset();
}

void TrackComponent::handleDroppedOutputPreset (const juce::ValueTree& preset)
{
    CRASH_TRACER;
    // Missing children give invalid trees, whose properties read as empty, so a preset without a
    // device name ends at the test below and changes nothing.
    const auto name = preset.getChildWithName (ModelIds::OUTPUTDEVICES).getChildWithName (ModelIds::DEVICE)[ModelIds::name].toString();

    if (name.isEmpty())
        return;

    if (auto* folder = dynamic_cast<FolderTrack*> (track.get()))
    {
        // Reaches the audio tracks in nested folders too; the folder reports its change once,
        // after the last of them.
        for (auto* t : folder->findAllSubTracks (true))
            if (auto* audio = dynamic_cast<AudioTrack*> (t))
                audio->getOutput().setOutputFromName (name);

        folder->changed();
    }
    else if (auto* audio = dynamic_cast<AudioTrack*> (track.get()))
    {
        audio->getOutput().setOutputFromName (name);
    }
}

void TrackComponent::handleDroppedTrackPreset (const juce::ValueTree& preset)
{
    CRASH_TRACER;
    auto* audio = dynamic_cast<AudioTrack*> (track.get());

    if (audio == nullptr)
        return;

    juce::PopupMenu m;
    m.addItem (1, TRANS("Replace items"));
    // Keeps the track object in memory while the menu is open. The track may still be deleted from
    // the edit in that time, so isAlive is asked before the preset is applied.
    Track::Ptr held (track);
    const int result = showMenuAtButtonUnderMouse (m);

    if (result == 0 || ! Selectable::isAlive (audio))
        return;

    restartUndoGrouping (audio->edit);
    PresetLibrary::applyPreset (preset, *audio, result);
}

void TrackComponent::setVerticalOffset (int pixels)
{
    auto* audioTrack = dynamic_cast<quorvelle_engine::AudioTrack*> (track.get());

    if (audioTrack == nullptr)
        return;

    // 22 pixels of the row do not count as note area. In a row of 22 or less nothing would be
    // left, and the division below would be by zero or a negative height.
    const auto noteAreaHeight = getHeight() - 22;

    if (noteAreaHeight <= 0)
        return;

    const auto proportion = audioTrack->midiVProp.get();
    // Turns pixels into a share of the full note range: the visible part times the part of the
    // area moved. In a row 122 high with half the range visible, 10 pixels give 10 * 0.5 / 100 =
    // 0.05.
    audioTrack->setMidiVerticalPos (proportion, pixels * proportion / noteAreaHeight);

    // The clips keep their places, so it is enough to repaint the strips that line up with the
    // notes.
    for (auto* child : trackItemHolder->getChildren())
        if (dynamic_cast<MidiEditingStrip*> (child) != nullptr)
            child->repaint();

    // The pop-out's keys line up with the notes.
    if (auto* popout = MidiPopoutKeyboard::findFor (*this))
        popout->repaintKeyboard();
}
