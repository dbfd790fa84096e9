// The clip lane of a track row.
#include "TrackItemHolder.h"
#include "automation/AutomationCurveEditor.h"
#include "automation/TempoCurveEditor.h"
#include "TrackComponentHolder.h"
#include "TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "TrackComponent.h"
#include "StripWindow.h"
#include "NewItemGenerators.h"
#include "trackitems/TrackItemComponent.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../widgets/BigHorizontalLevelMeterHolder.h"
#include "../widgets/LevelMeterComponent.h"
#include "../../import/DroppedFileImport.h"
#include "../../misc/Mods.h"
#include "../../projects/PresetOperations.h"

#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Visits the wave inputs first, then the MIDI ones, and stops as soon as fn returns true.
    // Callers use that to keep the first match, so a wave input wins over a MIDI input that would
    // match too.
    template <typename Fn>
    void forEachInstance (EditPlaybackContext& c, Fn&& fn)
    {
        for (auto* i : c.waveInputs)  if (fn (*i)) return;
        for (auto* i : c.midiInputs)  if (fn (*i)) return;
    }

    // One flag shared by every lane. Setting it changes nothing on screen by itself: a lane
    // creates or drops its meter cover the next time its resized() runs.
    bool bigInputMetersShown = false;
}

//==============================================================================
DummyRecordingTrackItem::DummyRecordingTrackItem (Edit& e, Track& t)
    : TrackItem (e, {}, (TrackItem::Type) itemTypeNumber), track (t) {}

DummyRecordingTrackItem::~DummyRecordingTrackItem()
{
    // Sent from this destructor's body, while the object's own members still exist.
    notifyListenersOfDeletion();
}

// Recomputes the item's time range from the play head, cut to the visible part of the edit.
// Without a playback context the range keeps its last values.
void DummyRecordingTrackItem::updateRecordingRange (EditViewState& vs)
{
    auto* context = getPlaybackContext (edit);

    if (context == nullptr)
        return;

    auto& ph = context->playHead;
    // A negative start time stands for "not set" and falls back to the start of the transport's
    // play range.
    double a = recordStartTime;

    if (a < 0)
        a = edit.getTransport()->playRangeStart;

    double p, loopStart, loopEnd;
    bool looping;

    {
        // The play head's fields are copied under its lock so that they all belong to one moment;
        // the sums afterwards work on the copies. With stream time 12, stream sync 10, speed 1 and
        // source sync 4, the position is 6. It is not wrapped at the loop end, which the next test
        // relies on.
        const juce::ScopedLock sl (ph.lock);
        p = (ph.currentStreamTime - ph.streamSyncTime) * ph.speed + ph.sourceSyncTime;
        loopStart = ph.loopStart;
        loopEnd = ph.loopEnd;
        looping = ph.looping;
    }

    // Once the first pass has reached the loop end, the strip covers the whole loop. With a loop
    // from 4 to 8 and a recording begun at 6, a position of 9 gives a strip from 4 to 8.
    if (looping && p >= loopEnd)
    {
        p = loopEnd;
        a = juce::jmin (a, loopStart);
    }
    else if (edit.isRecordPunchInOut())
    {
        // Both ends are held inside the marked region. With marks at 4 and 8, a start of 1 and a
        // position of 2 both become 4, so the strip has no length until the play head passes the
        // first mark.
        const auto marks = vs.getMarkedRegion();
        p = marks.clipValue (p);
        a = marks.clipValue (a);
    }

    // The end is limited after the start and against it, so the range may be empty but not
    // negative, even when the recording lies wholly outside the view.
    startTime = juce::jmax (a, vs.viewLeft.get());
    endTime = juce::jmax (juce::jmin (p, vs.viewRight.get()), startTime);
}

//==============================================================================
struct TrackItemHolder::DragTargetPimpl  : public TrackDragTarget
{
    DragTargetPimpl (TrackItemHolder& l)
        : TrackDragTarget (l.viewState, l.viewState.edit, l.selectionManager), lane (l) {}

    double xToTime (int x) override             { return lane.xToTime (x); }
    int timeToX (double t) override             { return lane.timeToX (t); }
    juce::Component* getComponent() override    { return &lane; }
    Track* getTrack() override                  { return &lane.track; }

    // A plain new clip dropped on a marker track is a marker.
    int getNewClipType() override               { return lane.track.type < Track::audioTrack ? (int) TrackItem::Type::marker : 0; }

    TrackItemHolder& lane;
};

//==============================================================================
TrackItemHolder::TrackItemHolder (EditViewState& vs, Track& t, SelectionManager& sm)
    : TimeWindow (vs), track (t), selectionManager (sm)
{
    // The lane forwards its drag callbacks to this object, which reaches back through its
    // reference to the lane for time conversion and the track. It must not outlive the lane.
    dragTarget = std::make_unique<DragTargetPimpl> (*this);
    selectionManager.addChangeListener (this);
    setOpaque (true);

    // Track types outside these two branches get no editor, so curveEditor may be null for the
    // lane's whole life and each use has to check it.
    if (t.type == Track::audioTrack || t.type == Track::folderTrack || t.type == Track::automationTrack)
        curveEditor = std::make_unique<AutomationCurveEditor> (vs, sm, &t);
    else if (t.type == Track::tempoTrack)
        curveEditor = std::make_unique<TempoCurveEditor> (vs, sm, t);

    if (curveEditor != nullptr)
    {
        // The editor keeps its own copy of the time range. It is filled in here before the first
        // update from the model, and setTimeRange() keeps it in step later.
        curveEditor->startTime = startTime;
        curveEditor->endTime = endTime;
        addAndMakeVisible (*curveEditor);
        curveEditor->updateFromModel();
    }
}

TrackItemHolder::~TrackItemHolder()
{
    curveEditor.reset();
    selectionManager.removeChangeListener (this);
    bigMeterCover.reset();
    // The strip is destroyed before recordingItem is let go, because the strip's timer callback
    // and painting work on that item.
    recordingStrip.reset();
    pendingFileDrops.clear();
    recordingItem = nullptr;
    dragTarget.reset();
    stopTimer();
}

bool TrackItemHolder::isBigInputMeterShown()            { return bigInputMetersShown; }
void TrackItemHolder::setBigInputMeterShown (bool b)    { bigInputMetersShown = b; }

// Keeps the span above zero, as other code divides by it: a range of 5 to 5 becomes 5 to 5.000001.
// The editor is repainted only when its copy of the range differs, so repeated calls with the same
// view cost little.
void TrackItemHolder::setTimeRange (double start, double end)
{
    startTime = start;
    endTime = juce::jmax (start + 1.0e-6, end);
    visibleLength = endTime - startTime;

    if (curveEditor != nullptr && (curveEditor->startTime != startTime || curveEditor->endTime != endTime))
    {
        curveEditor->startTime = startTime;
        curveEditor->endTime = endTime;
        curveEditor->repaint();
    }
}

void TrackItemHolder::updateAutomationCurve()
{
    if (curveEditor != nullptr)
        curveEditor->updateFromModel();
}

// Null both when the track has no editor and when its editor is the tempo one;
// getTempoCurveEditor() is the counterpart, so at most one of the two returns an editor.
AutomationCurveEditor* TrackItemHolder::getCurveEditor() const noexcept
{
    return dynamic_cast<AutomationCurveEditor*> (curveEditor.get());
}

TempoCurveEditor* TrackItemHolder::getTempoCurveEditor() const noexcept
{
    return dynamic_cast<TempoCurveEditor*> (curveEditor.get());
}

TrackComponentHolder* TrackItemHolder::findTrackList() const
{
    return findParentComponentOfClass<TrackComponentHolder>();
}

//==============================================================================
juce::Rectangle<float> TrackItemHolder::updateItemBounds (const TrackItem& item) const
{
    // Maps the item's times to lane pixels. With a view starting at 10 s, 20 s long and 1000
    // pixels wide, an item from 12 to 15 s starts at x 100 and is 150 wide.
    const double s = startTime, L = getVisibleLength();
    // The width counts as at least 1 because it is a divisor below, and a lane may be asked before
    // it has been given a size.
    const double w = juce::jmax (1, getWidth()), h = getHeight();
    const double a = item.getStartTime(), len = item.getLength();

    // Starts far to the left are pulled in to 50 pixels before the lane's edge, and the end is
    // treated likewise on the right. In a 1000 pixel view of 20 s from 10 s, an item starting at 2
    // s is taken to start at 9 s, x -50. Long items zoomed in close thus keep small coordinates,
    // with their cut edges out of sight.
    const double tl = juce::jmax (a, s - 50.0 * L / w);
    const float x = (float) std::floor (juce::jmax ((tl - s) * w / L, -10000.0) + 0.5);

    if (item.type == TrackItem::Type::pitch || item.type == TrackItem::Type::timeSig)
    {
        // Pitch and time signature items are 20 pixels wide whatever their length, and share the
        // height: on a lane 60 high the time signature takes the top 26.4 and the pitch the rest.
        const float k = (float) (juce::jmin (h, 40.0) * 0.66);

        if (item.type == TrackItem::Type::timeSig)
            return { x, 0.0f, 20.0f, k };

        return { x, k, 20.0f, (float) h - k };
    }

    // A negative length counts as zero, and the result is at least 2 pixels wide, so very short
    // items can still be seen.
    const double tr = juce::jmin (a + juce::jmax (len, 0.0), s + (w + 50.0) * L / w);
    const float r = (float) std::floor (juce::jmin ((tr - s) * w / L, 10000.0) + 0.5);
    return { x, 0.0f, juce::jmax (r - x, 2.0f), (float) h };
}

// Matches the child components to the items in view by mark and sweep: the marks on all item
// components are cleared, those of items in view are set again, and what stays unmarked is shrunk
// or removed. With full set, each placed component is refreshed through changeToSelectable()
// instead of only being repositioned.
void TrackItemHolder::updateClipPositions (bool full)
{
    CRASH_TRACER;
    updateBigMeter();

    for (auto* child : getChildren())
        if (auto* c = dynamic_cast<TrackItemComponent*> (child))
            c->placedByHolder = false;

    if (auto* folder = dynamic_cast<FolderTrack*> (&track))
        folder->generateCollectionClips (&selectionManager);

    // The row's height decides who shows the items. Below 10 they are not walked here, from 10 to
    // 15 the lane draws them itself in paint(), and from 16 each gets a component.
    const int H = getParentComponent() != nullptr ? getParentComponent()->getHeight() : getHeight();
    int inView = 0, drawn = 0;

    if (H >= 10)
    {
        const double t0 = viewState.viewLeft.get(), t1 = viewState.viewRight.get();
        auto* manager = H >= 16 ? TrackItemComponentManager::getInstance() : nullptr;

        // Moves the strip along with the view at once, instead of leaving it behind until its own
        // timer next fires.
        if (recordingStrip != nullptr)
            recordingStrip->timerCallback();

        for (int i = 0; i < track.getNumItems(); ++i)
        {
            auto* item = track.getItem (i);

            if (item == nullptr)
                continue;

            // Items are in order of start time, so nothing after this one can be in view. An item
            // that merely touches an edge is outside: in a view from 10 to 20, one from 5 to 10 is
            // skipped and one starting at 20 ends the walk.
            if (item->getStartTime() >= t1)
                break;

            if (item->getEndTime() <= t0)
                continue;

            // Counts items shown by components as well as those drawn by the lane, since the
            // selection highlight is painted over both kinds.
            ++inView;

            if (H < 16)
            {
                ++drawn;
                continue;
            }

            // No component may come back for an item; the item then stays in the count but has
            // nothing to place.
            if (auto* c = TrackItemComponent::createComponentFor (manager, item, selectionManager, true))
            {
                // Needed because addChildComponent() leaves a component's visibility as it was.
                c->setVisible (true);

                if (c->getParentComponent() != this)
                    addChildComponent (c);

                // Keeps the sweep below from removing the component.
                c->placedByHolder = true;

                if (full)
                    c->changeToSelectable();
                else
                    c->updatePosition (*this);
            }
        }
    }

    // Components of items that left the view: kept at zero size while pressed (so
    // that a drag in progress, across tracks too, keeps its mouse) or selected, else
    // taken out; a selected item that left the track (deleted, say) takes its
    // component with it.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* c = dynamic_cast<TrackItemComponent*> (getChildComponent (i)); c != nullptr && ! c->placedByHolder)
        {
            // The item is touched only once isItemAlive() has confirmed it, here and in the test
            // below, where onTrack guards the second getItem(). The loop counts down because
            // removing a child shortens the list it walks.
            const bool onTrack = c->isItemAlive() && track.containsItem (&c->getItem());

            if (c->isMouseButtonDown (true) || (onTrack && selectionManager.isSelected (&c->getItem())))
                c->setSize (0, 0);
            else
                removeChildComponent (c);
        }

    // Items drawn by the lane may have moved even when their number is the same, so they call for
    // a repaint on each update. Items shown by components call for one only when a count changes.
    if (drawn > 0 || inView != numItemsInView || drawn != numItemsDrawnByLane)
    {
        numItemsInView = inView;
        numItemsDrawnByLane = drawn;
        repaint();
    }

    if (curveEditor != nullptr)
    {
        if (curveEditor->isCurveAvailable())
        {
            const double t0 = viewState.viewLeft.get(), t1 = viewState.viewRight.get();
            // The range is taken afresh from the view so that the curve lines up with the items
            // just placed.
            setTimeRange (t0, t1);

            // Under a curve the items stay in sight as blocks, even on a row too low
            // to have counted them above.
            if (H < 10)
            {
                // The count starts from zero here: at this height the walk above was skipped, so
                // the counts stored just before were zero. Adding to it therefore does not pile up
                // over repeated updates.
                for (int i = 0; i < track.getNumItems(); ++i)
                    if (auto* item = track.getItem (i))
                    {
                        if (item->getStartTime() >= t1)
                            break;

                        if (item->getEndTime() > t0)
                            ++numItemsInView;
                    }
            }

            repaint();
        }

        // A curve is not edited on a row too low to aim at its points, over a frozen
        // track's fixed audio, or under the big input meter that covers the lane.
        curveEditor->setVisible (H >= minCurveEditorRowHeight && ! track.isFrozen (Track::anyFreeze)
                                  && bigMeterCover == nullptr);
    }
}

void TrackItemHolder::repaintDrawnItems()
{
    // Above zero only while the row is low enough for the lane to draw its items itself;
    // components repaint on their own.
    if (numItemsDrawnByLane > 0)
        repaint();
}

void TrackItemHolder::updateBigMeter()
{
    // Runs on each clip update, so it leaves at once when no cover is shown. A track that is not
    // an audio track, or has no input aimed at it, passes null on, which takes the meter off the
    // cover.
    if (bigMeterCover == nullptr)
        return;

    InputDeviceInstance* found = nullptr;

    if (auto* at = dynamic_cast<AudioTrack*> (&track))
        if (auto* context = getPlaybackContext (viewState.edit))
            forEachInstance (*context, [&] (InputDeviceInstance& i)
            {
                if (i.getTargetTrack() == at) { found = &i; return true; }
                return false;
            });

    bigMeterCover->setInput (found);
}

//==============================================================================
void TrackItemHolder::updateRecordingStrip()
{
    // Brings the strip into line with the transport: it is created when an input first records
    // onto this track, left alone while that goes on, and removed together with its item when no
    // such input is found.
    auto& edit = viewState.edit;
    auto* transport = edit.getTransport();
    auto* context = getPlaybackContext (edit);
    InputDeviceInstance* active = nullptr;

    if (transport != nullptr && transport->recording && context != nullptr)
        forEachInstance (*context, [&] (InputDeviceInstance& i)
        {
            if (i.isRecordingActive() && i.getTargetTrack() == &track) { active = &i; return true; }
            return false;
        });

    if (active == nullptr)
    {
        recordingStrip.reset();
        recordingItem = nullptr;
        return;
    }

    // An existing strip follows the play head by its own timer, so it must not be rebuilt on later
    // calls.
    if (recordingStrip != nullptr)
        return;

    recordingItem = new DummyRecordingTrackItem (edit, track);
    auto strip = std::make_unique<RecordingStripComponent> (*this, *recordingItem);

    if (auto* at = dynamic_cast<AudioTrack*> (&track))
    {
        // The context cannot be null here, since the active input was found through it. Each wave
        // input whose recording file already exists replaces the thumbnail of the slot before it,
        // so the last one found is shown.
        for (int slot = 0; slot < at->maxInputs.get(); ++slot)
            if (auto* device = at->getInputDevice (slot); device != nullptr && ! device->isMidi())
                if (auto* instance = context->getInputFor (*device))
                    if (const auto file = instance->getRecordingFile(); file != juce::File() && file.existsAsFile())
                        strip->thumbnail = RecordingThumbnailManager::getInstance()->getThumbnailFor (file);

        // A wave recording's own start time has priority. Only without a thumbnail is the punch-in
        // time of a recording MIDI input used; if there is none either, the item keeps its initial
        // start time.
        if (strip->thumbnail != nullptr)
            recordingItem->recordStartTime = strip->thumbnail->recordStartTime.load();
        else
            for (int slot = 0; slot < at->maxInputs.get(); ++slot)
                if (auto* device = at->getInputDevice (slot); device != nullptr && device->isMidi())
                    if (auto* instance = context->getInputFor (*device); instance != nullptr && instance->isRecordingActive())
                        recordingItem->recordStartTime = instance->getPunchInTime();
    }

    strip->startTimer (50);
    // Keeps the strip above item components that are added to the lane later.
    strip->setAlwaysOnTop (true);
    // Called once by hand so that the strip has its bounds and times before it is first shown, not
    // 50 ms later.
    strip->timerCallback();
    recordingStrip = std::move (strip);
    addAndMakeVisible (*recordingStrip);
}

//==============================================================================
TrackItemHolder::RecordingStripComponent::RecordingStripComponent (TrackItemHolder& l, DummyRecordingTrackItem& i)
    : lane (l), item (&i)
{
    // Clicks pass through the strip to the lane below it.
    setInterceptsMouseClicks (false, false);
}

TrackItemHolder::RecordingStripComponent::~RecordingStripComponent() = default;

void TrackItemHolder::RecordingStripComponent::timerCallback()
{
    // The range has to be updated first, as the bounds are worked out from it.
    item->updateRecordingRange (lane.viewState);

    const auto r = lane.updateItemBounds (*item).getSmallestIntegerContainer();
    setBounds (r);
    // The times are read back from the whole-pixel bounds, not from the item. The bounds are
    // rounded outwards, and paint() spreads leftTime to rightTime over the full width, so using
    // the item's times would shift the waveform slightly.
    leftTime = lane.xToTime (r.getX());
    rightTime = lane.xToTime (r.getRight());
    setVisible (true);

    // The waveform grows even when the bounds stay the same, as at the loop end. Without a
    // thumbnail there is nothing of that kind to refresh.
    if (thumbnail != nullptr)
        repaint();
}

void TrackItemHolder::RecordingStripComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto c = schemeColours.red;
    auto& edit = lane.viewState.edit;

    if (auto* m = TrackViewHelpers::getMethods (*this))
        m->drawItemBody (g, getLocalBounds().toFloat(), c);
    else
        g.fillAll (c);

    auto* context = getPlaybackContext (edit);

    if (thumbnail != nullptr && thumbnail->thumb != nullptr && context != nullptr
         && UserSettings::getInstance().getViewOption (UserSettings::waveformsVisible))
    {
        auto& thumb = *thumbnail->thumb;
        const double t = thumbnail->recordStartTime.load();
        const double rate = thumb.getSampleRate();
        // The time up to which audio has been analysed: 96000 finished samples at a rate of 48000
        // put it 2 s after the start. A rate of zero leaves it at the start, so nothing is drawn.
        const double d = t + (rate > 0 ? (double) thumb.getNumSamplesFinished() / rate : 0.0);
        // The tiny minimum span keeps the pixel conversions from dividing by zero.
        const double s0 = leftTime, s1 = juce::jmax (leftTime + 1.0e-9, rightTime);
        auto& ph = context->playHead;

        double cStart = t, bEnd = d;
        bool loopWrapped = false;

        {
            const juce::ScopedLock sl (ph.lock);

            // When the recording has run past the loop end, drawing starts at the loop start, or
            // at the recording's start if that is earlier, but not left of the view.
            if (ph.looping && d >= ph.loopEnd)
            {
                loopWrapped = true;
                cStart = juce::jmax (juce::jmin (t, ph.loopStart), lane.viewState.viewLeft.get());
            }
        }

        // After a wrap the waveform ends at the play head, since the audio beyond it belongs to a
        // pass not yet recorded.
        if (loopWrapped)
            bEnd = juce::jmin (ph.getPosition(), lane.viewState.viewRight.get());
        else if (edit.isRecordPunchInOut())
        {
            // The later of the two marks limits the drawing. With marks at 4 and 8, a recording
            // from 4 that has reached 9 is drawn from 4 to 8.
            const double v = juce::jmax (lane.viewState.markIn.get(), lane.viewState.markOut.get());
            cStart = juce::jmin (v, t);
            bEnd = juce::jlimit (t, juce::jmax (t, v), d);
        }

        const int x1 = juce::jmax (0, juce::roundToInt ((cStart - s0) * w / (s1 - s0)));
        const int x2 = juce::jmin (w, juce::roundToInt ((bEnd - s0) * w / (s1 - s0)));
        // If the end falls left of the start, the width becomes 0 and the test below skips the
        // drawing.
        const int left = juce::jmin (x1, x2), width = juce::jmax (0, x2 - x1), right = left + width;

        if (width >= 1 && width <= 9999)
        {
            const auto colour = schemeColours.containerBackground.overlaidWith (c.withAlpha (0.6f));
            const double ps = edit.getTransport()->playRangeStart;
            const double pe = juce::jmax (ps, edit.getTransport()->playRangeEnd);
            // The length of the complete passes so far. With a play range from 4 to 8 and audio up
            // to 17, (17 - 4) / 4 is cut to 3, giving 12 s. For a recording begun at 4, the pixel
            // at time 5 then shows the audio 5 + 12 - 4 = 13 s into the file, which is the newest
            // pass.
            const double loopOffset = pe > ps ? (double) (juce::int64) ((d - ps) / (pe - ps)) * (pe - ps) : 0.0;
            auto timeAt = [&] (int x) { return s0 + x * (s1 - s0) / w; };
            const double ta = timeAt (left) + loopOffset - t;
            const double tb = juce::jmax (timeAt (right), timeAt (left)) + loopOffset - t;
            // At least 1 because it divides the height; a thumbnail that reports no channels
            // simply skips the loop.
            const int n = juce::jmax (1, thumb.getNumChannels());

            g.setColour (colour);

            for (int i = 0; i < thumb.getNumChannels(); ++i)
            {
                // Both edges come from the same formula, so neighbouring channels meet without a
                // gap: two channels on a height of 25 take 0 to 12 and 12 to 25.
                const int y0 = (int) std::floor (i * h / (double) n), y1 = (int) std::floor ((i + 1) * h / (double) n);
                thumb.drawChannel (g, { left, y0, width, y1 - y0 }, ta, tb, i, 1.0f);
            }

            if (loopWrapped)
            {
                // Darkens what lies to the right of the play head, the part of the loop the
                // current pass has yet to reach.
                g.setColour (juce::Colours::black.withAlpha (0.1f));
                g.fillRect (juce::jmax (0, right), 0, w - juce::jmax (0, right), h);
            }
        }
    }

    const float fh = juce::jlimit (0.1f, 10000.0f, juce::jmin (0.7f * h, 14.0f));
    const juce::Font font (fh, juce::Font::italic);
    const auto text = TRANS("Recording") + "...";
    const auto t1 = TrackViewHelpers::contrastingBlackOrWhite (c, 0.5f);
    // The box behind the text takes the opposite of the text colour, so the label stays readable
    // over the waveform.
    const auto t2 = t1 == juce::Colours::black ? juce::Colours::white : juce::Colours::black;
    const int ifh = (int) fh;

    g.setColour (t2.withAlpha (0.75f));
    // Centred on a quarter of the height, because the text is centred in the top half. At a height
    // of 40 the font is 14 high and the box runs from 1 to 19, around the text's centre at 10.
    g.fillRect (2, h / 4 - (ifh + 4) / 2, (int) std::ceil (font.getStringWidthFloat (text)) + 4, ifh + 4);
    g.setColour (t1);
    g.setFont (font);
    g.drawText (text, 4, 0, w, h / 2, juce::Justification::centredLeft, true);
}

//==============================================================================
TrackItemHolder::BigTrackMeterComp::BigTrackMeterComp()
{
    setOpaque (true);
}

TrackItemHolder::BigTrackMeterComp::~BigTrackMeterComp() = default;

HorizontalLevelMeterComp* TrackItemHolder::BigTrackMeterComp::getMeter() const noexcept
{
    return holder != nullptr ? holder->getMeter() : nullptr;
}

void TrackItemHolder::BigTrackMeterComp::setInput (InputDeviceInstance* instance)
{
    if (instance == nullptr)
    {
        holder.reset();
        return;
    }

    auto& device = instance->owner;

    // Called on every clip update, so a meter that already shows this device is kept rather than
    // rebuilt.
    if (getMeter() != nullptr && getMeter()->getSource() == &device.levelMeasurer)
        return;

    bool stereo = false;

    // Stereo needs both channel indices to be set, which means not negative; a MIDI device is not
    // a wave device and stays mono.
    if (auto* wave = dynamic_cast<WaveInputDevice*> (&device))
        stereo = wave->getLeftChannel() >= 0 && wave->getRightChannel() >= 0;

    // The holder owns the meter.
    holder = std::make_unique<BigHorizontalLevelMeterHolder> (new HorizontalLevelMeterComp (device.levelMeasurer, juce::String(),
                                                                                            stereo, ! device.isMidi()),
                                                              ! device.isMidi());
    addAndMakeVisible (*holder);
    // The new holder has no bounds yet, and the cover's size has not changed, so nothing else
    // would lay it out.
    resized();
}

void TrackItemHolder::BigTrackMeterComp::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.containerBackground);
}

void TrackItemHolder::BigTrackMeterComp::resized()
{
    // Nine tenths of the height up to 60: a cover 50 high gives 45, one 100 high gives 60.
    if (holder != nullptr)
        holder->setBounds (4, 0, getWidth() - 32, juce::jmin (juce::roundToInt (0.9 * getHeight()), 60));
}

//==============================================================================
void TrackItemHolder::resized()
{
    // This is where a lane picks up the shared flag, creating the cover or dropping it.
    if (isBigInputMeterShown())
    {
        if (bigMeterCover == nullptr)
        {
            bigMeterCover = std::make_unique<BigTrackMeterComp>();
            bigMeterCover->setAlwaysOnTop (true);
            addAndMakeVisible (*bigMeterCover);
            // The cover lies over the whole lane, so the lane listens to it and its children to go
            // on receiving their mouse events.
            bigMeterCover->addMouseListener (this, true);
        }

        bigMeterCover->setBounds (getLocalBounds());
        bigMeterCover->toFront (false);
    }
    else if (bigMeterCover != nullptr)
    {
        // The cover must be gone before the update, which keeps the curve editor hidden for as
        // long as a cover exists.
        bigMeterCover.reset();
        updateClipPositions (true);
    }

    if (curveEditor != nullptr)
        curveEditor->setBounds (getLocalBounds());

    // Item positions are scaled by the lane's width, so each change of size has to place them
    // again.
    updateClipPositions (false);
}

void TrackItemHolder::lookAndFeelChanged()
{
    resized();
    repaint();
}

void TrackItemHolder::paint (juce::Graphics& g)
{
    auto* m = TrackViewHelpers::getMethods (*this);

    if (m != nullptr)
        m->drawClipLaneBackground (g);
    else
        g.fillAll (schemeColours.trackItemHolder);

    // The count is kept by updateClipPositions(), so a lane with nothing in view skips the walk
    // over its items.
    if (numItemsInView < 1 || m == nullptr)
        return;

    const auto clip = g.getClipBounds();

    forEachItemStartingBefore (clip.getRight(), [&] (TrackItem* item, juce::Rectangle<float> r)
    {
        // The walk stops at the right edge of the area being painted; this leaves out items that
        // end before its left edge.
        if (r.getRight() > (float) clip.getX())
            m->drawTrackItem (g, item, r);
    });
}

void TrackItemHolder::forEachItemStartingBefore (int right, const std::function<void (TrackItem*, juce::Rectangle<float>)>& visit)
{
    // The items are in time order: the first that starts past the right edge ends the walk.
    for (int i = 0; i < track.getNumItems(); ++i)
    {
        auto* item = track.getItem (i);

        // Members of a group are passed over, and the walk goes on with the next item.
        if (item == nullptr || item->isPartOfGroup())
            continue;

        const auto r = updateItemBounds (*item);

        // Stopping here is valid because updateItemBounds() keeps the order: starts cut off at the
        // left share one x, and later starts never get a smaller one.
        if (r.getX() >= (float) right)
            break;

        visit (item, r);
    }
}

void TrackItemHolder::paintOverChildren (juce::Graphics& g)
{
    // The highlight is drawn here and not in paint() because item components would cover it there.
    if (numItemsInView > 0)
        if (auto* m = TrackViewHelpers::getMethods (*this))
        {
            forEachItemStartingBefore (g.getClipBounds().getRight(), [&] (TrackItem* item, juce::Rectangle<float> r)
            {
                if (selectionManager.isSelected (item))
                    m->drawSelectedTrackItem (g, item, r);
            });
        }

    // Comes last, so the preview lies over the items and their highlights.
    dragTarget->paintDropPreview (g, getLocalBounds());
}

//==============================================================================
static void setInsertPoint (EditViewState& vs, double time, Track& t)
{
    // While something holds the insert point, time, track and follow flag all stay as they are.
    if (vs.insertPointHoldCount > 0)
        return;

    vs.insertPointTime = juce::jmax (0.0, time);
    vs.insertPointFollowsSelection = false;
    vs.insertPointTrackID = t.itemID;
}

void TrackItemHolder::mouseDown (const juce::MouseEvent& e)
{
    // Done before the gesture is chosen, so any left press places the insert point, even one that
    // goes on to draw a marquee.
    if (e.mods.isLeftButtonDown())
        setInsertPoint (viewState, xToTime (e.x), track);

    // Fixes the gesture until the button is released: alt draws a marquee, a plain press drags the
    // cursor, and ctrl, the right button or a press on an unselected item leaves drags to
    // dragView().
    marqueeMode = e.mods.isAltDown();

    if (marqueeMode)
    {
        cursorDragMode = false;

        if (auto* list = findTrackList())
            list->updateMarquee (e.getEventRelativeTo (list));

        return;
    }

    // Comes before the item lookup, which reads timeAtMouseDown.
    recordMouseDown (e);

    cursorDragMode = ! (e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isRightButtonDown());

    if (cursorDragMode)
    {
        if (auto* item = track.getNextItemAt (timeAtMouseDown))
        {
            // A tall, unfrozen MIDI item does not take the press, so the cursor can be dragged
            // across it.
            const bool tallMidi = item->type == TrackItem::Type::midi && ! track.isFrozen (Track::anyFreeze)
                                    && EditViewState::limitHeight (track, track.height.get()) > 180.0;

            // The lookup can return an item that starts after the press, hence the start time
            // test. A press on an unselected item leaves the cursor where it is; the click selects
            // the item in mouseUp().
            if (! tallMidi && item->getStartTime() <= timeAtMouseDown && ! selectionManager.isSelected (item))
            {
                cursorDragMode = false;
                return;
            }
        }

        // The cursor's own gesture: with shift the view scrolls under a fixed cursor.
        recordMouseDown (e);
        cursorTimeAtMouseDown = viewState.cursorPosition.get();
        cursorXAtMouseDown = timeToX (cursorTimeAtMouseDown);
        scrollInsteadOfMove = e.mods.isShiftDown();
        // Paired with the call in mouseUp() that switches it off again.
        edit.getTransportControl().setUserDragging (true);
        setCursorFromMouse (e.x, TimeWindow::snapsToClips (e.mods));
    }
}

void TrackItemHolder::dragView (const juce::MouseEvent& e)
{
    if (! mouseDownActive)
        return;

    if (UserSettings::getInstance().getViewOption (UserSettings::scrollTracksWhenDragging))
    {
        if (e.x != lastDragX)
        {
            // Measured from the press, so the content follows the pointer. With 20 s shown from 10
            // s over 1000 pixels, dragging 100 pixels to the right moves the view's start to 8 s.
            const double s = (mouseDownX - e.x) * visibleLength / std::max (1, getWidth()) + viewLeftAtMouseDown;
            viewState.setVisibleTimeRange (true, s, s + lengthAtMouseDown);
        }

        if (e.x != lastDragX || e.y != lastDragY)
        {
            // Screen coordinates are used because the row itself moves when the list scrolls,
            // which would change e.y under a still pointer.
            const auto screen = e.getScreenPosition();

            if (screen.y != mouseDownScreenPos.y)
                if (auto* list = findTrackList())
                    viewState.scrollTracksBy (list->getHeight(), screen.y - mouseDownScreenPos.y);

            lastDragX = e.x;
            lastDragY = e.y;
            // Vertical scrolling goes in steps, each measured from the last position handled,
            // unlike the horizontal one above.
            mouseDownScreenPos = screen;
        }

        return;
    }

    if (e.x == lastDragX)
        return;

    const int c = cursorXAtMouseDown;

    // Press and pointer must be on the same side of the cursor and more than 10 pixels away from
    // it. That keeps the divisor below from reaching zero and the scale positive.
    if ((e.x > c + 10 && mouseDownX > c + 10) || (e.x < c - 10 && mouseDownX < c - 10))
    {
        lastDragX = e.x;
        // Zooms so that the cursor stays at its pixel and the pressed time stays under the
        // pointer. With the cursor at x 200 and time 10, a press at time 14 dragged to x 600 gives
        // 4 / 400 = 0.01 s a pixel; on a lane 1000 wide the view becomes 8 to 18.
        const double k = (timeAtMouseDown - cursorTimeAtMouseDown) / (e.x - c);
        viewState.setVisibleTimeRange (true, timeAtMouseDown - e.x * k, cursorTimeAtMouseDown + (getWidth() - c) * k);
    }
}

void TrackItemHolder::mouseDrag (const juce::MouseEvent& e)
{
    if (marqueeMode)
    {
        if (auto* list = findTrackList())
            list->updateMarquee (e.getEventRelativeTo (list));

        return;
    }

    if (cursorDragMode)
    {
        setCursorFromMouse (e.x, TimeWindow::snapsToClips (e.mods));
        return;
    }

    dragView (e);

    if (auto* window = findParentComponentOfClass<StripWindow>())
        window->showQuantiseLevel (500);
}

void TrackItemHolder::mouseUp (const juce::MouseEvent& e)
{
    if (marqueeMode)
    {
        if (auto* list = findTrackList())
            list->endMarquee();
    }
    else if (cursorDragMode)
    {
        if (mouseDownActive)
        {
            // Without this the transport would go on treating the cursor as being dragged.
            edit.getTransportControl().setUserDragging (false);
            setCursorFromMouse (e.x, TimeWindow::snapsToClips (e.mods));
            mouseDownActive = false;
        }

        // The insert point goes to the row under the pointer, which may be another track's.
        Track* target = &track;

        // The event is converted to the list's coordinates to find the row; when there is no list
        // or row, the lane's own track is used.
        if (auto* list = findTrackList())
            if (auto* row = list->getRowAt (e.getEventRelativeTo (list).getPosition()))
                target = row->getTrack();

        setInsertPoint (viewState, xToTime (e.x), *target);
    }

    // Only a click changes the selection; a drag ends here.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    auto* item = track.getNextItemAt (xToTime (e.x));

    if (item == nullptr)
        return;

    // A click on a group's member counts for its group clip. The swap comes before the start test,
    // which then applies to the clip that would be selected.
    if (item->isPartOfGroup() && item->getGroupClip() != nullptr)
        item = item->getGroupClip();

    // The item found may start after the click: a click at 5 s with the next item at 7 s selects
    // nothing and leaves the selection alone.
    if (item->getStartTime() > xToTime (e.x) || (e.mods.isShiftDown() && e.mods.isAltDown()))
        return;

    // Command toggles this item and keeps the others; a plain click replaces the selection, and
    // shift adds to it.
    if (Mods::isCommand (e))
    {
        if (selectionManager.isSelected (item))
            selectionManager.deselect (item);
        else
            selectionManager.select (item, true);
    }
    else
    {
        selectionManager.select (item, e.mods.isShiftDown());
    }

    repaint();
}

void TrackItemHolder::mouseDoubleClick (const juce::MouseEvent&)
{
    TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Start/stop playing"));
}

juce::MouseCursor TrackItemHolder::getMouseCursor()
{
    if (auto* p = getParentComponent())
        return p->getMouseCursor();

    return {};
}

juce::String TrackItemHolder::getTooltip()
{
    // The key is joined on after translation, so one translated sentence serves all track types.
    const auto key = track.type <= Track::timecodeMarkerTrack ? "$markertrack"
                   : track.type == Track::tempoTrack ? "$globaltrack" : "$track";
    return TRANS("Click and drag to move the cursor; right-button-drag to zoom") + key;
}

void TrackItemHolder::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Items drawn by the lane, and the highlight it draws over every selected item in
    // view, follow the selection.
    if (numItemsInView > 0)
        repaint();

    if (curveEditor != nullptr)
        curveEditor->updateFromModel();
}

//==============================================================================
bool TrackItemHolder::isInterestedInDragSource (const SourceDetails& d)
{
    // Each kind of drag is answered by its own test, and only a drag that is neither files nor a
    // new clip reaches the preset test.
    if (FileDragList::getFrom (d.description) != nullptr)
        return track.type == Track::audioTrack;

    // New clips go on marker and audio tracks; a clip preset goes wherever its paste takes it.
    if (getNewClipDrag (d.description) != nullptr)
        return track.type < Track::folderTrack;

    return isDraggedPresetOfType (d, clipPreset);
}

void TrackItemHolder::itemDragEnter (const SourceDetails& d)    { dragTarget->itemDragEnter (d); }
void TrackItemHolder::itemDragMove (const SourceDetails& d)     { dragTarget->itemDragMove (d); }
void TrackItemHolder::itemDragExit (const SourceDetails& d)     { dragTarget->itemDragExit (d); }
void TrackItemHolder::itemDropped (const SourceDetails& d)      { dragTarget->itemDropped (d); }
bool TrackItemHolder::shouldDrawDragImageWhenOver()
{
    if (track.type == Track::audioTrack)
        return true;

    // On other tracks the drag image is kept only for new clips; without a drag container there is
    // nothing to ask, and the answer is no.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    return container != nullptr && getNewClipDrag (container->getCurrentDragDescription()) != nullptr;
}

static bool isProjectOrArchive (const juce::String& path)
{
    return juce::File (path).hasFileExtension ("qvlarch;quorvelle");
}

bool TrackItemHolder::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A single project or archive among the files turns down the whole drag, not just that file.
    for (auto& f : files)
        if (isProjectOrArchive (f))
            return false;

    return true;
}

void TrackItemHolder::filesDropped (const juce::StringArray& files, int x, int)
{
    if (auto* top = getTopLevelComponent())
        top->toFront (true);

    for (auto& f : files)
        if (isProjectOrArchive (f))
            return;

    if (track.type != Track::audioTrack)
        return;

    // The files are queued and imported from the timer, after this callback has returned.
    auto* drop = pendingFileDrops.add (new PendingDrop());
    drop->files = files;
    // The time is settled now because the pointer and the command key may have changed by the time
    // the timer fires. With command held the files go to the cursor instead of the drop position.
    drop->time = Mods::isCommand (juce::ModifierKeys::getCurrentModifiersRealtime()) ? viewState.cursorPosition.get()
                                                                                      : xToTime (x);
    // A second drop within the 100 ms restarts the wait; both stay in the queue and are handled in
    // order.
    startTimer (100);
}

void TrackItemHolder::timerCallback()
{
    // Stopped before the work starts, so one start gives one run.
    stopTimer();

    while (! pendingFileDrops.isEmpty())
    {
        // The drop leaves the queue before it is handled and is freed at the end of its round. One
        // added in the meantime is picked up by the same loop.
        std::unique_ptr<PendingDrop> drop (pendingFileDrops.removeAndReturn (0));
        // The media import below is given neither a time nor a track, so the place has to be set
        // in the view state first.
        setInsertPoint (viewState, drop->time, track);

        juce::Array<juce::File> racks;
        juce::StringArray media;

        for (auto& path : drop->files)
        {
            // An absolute path is used as it is, and a relative one is taken from the working
            // directory. Folders and files that no longer exist are then skipped.
            const auto f = juce::File::getCurrentWorkingDirectory().getChildFile (path);

            if (! f.existsAsFile())
                continue;

            if (f.hasFileExtension ("qvlrack"))
                racks.add (f);
            else
                media.add (f.getFullPathName());
        }

        // Rack files go to the edit's rack list and not onto the track, so a mixed drop is split
        // between the two imports.
        if (! racks.isEmpty())
            if (auto* list = getRackList (viewState.edit))
                list->importRackFiles (racks);

        // The alt key is read when the import runs, not when the files were dropped.
        if (! media.isEmpty())
            DroppedFileImport::importDroppedFiles (viewState, media, false, false,
                                                   ! juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown());
    }
}
