// The MIDI clip strip: its miniature, its takes face, loop-boundary drags, mouse handling,
// the look-up of the strip last used, and paste and step entry into its clip.
#include "MidiStrip.h"
#include "MidiToolStatus.h"
#include "MidiPopoutKeyboard.h"
#include "MidiNoteEditorPanel.h"
#include "MidiVelocityEditorPanel.h"
#include "MidiControllerEditorPanel.h"
#include "MidiSysexEditorPanel.h"

#include "../edit/TrackComponent.h"
#include "../edit/TrackItemHolder.h"
#include "../edit/trackitems/CompEditor.h"
#include "../edit/trackitems/TakesButton.h"
#include "../edit/trackitems/WarningComponent.h"
#include "../ColourScheme.h"
#include "../edit/TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../mainwindow/EditTab.h"
#include "../widgets/MenuHelpers.h"
#include "../PredefinedGraphics.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    bool viewOption (int index)
    {
        return UserSettings::getInstance().getViewOption (index);
    }

    // Smallest strip height in pixels at which the editing panels replace the miniature: a strip
    // 180 pixels high still paints the miniature, one of 181 gets the panels, unless its clip is
    // grouped or shows its takes.
    constexpr int editorFaceHeight = 181;
}

//==============================================================================
MidiStrip::MidiStrip (MidiClip& c, SelectionManager& sm)
    : StripComponent (c, sm), midiClip (&c)
{
    // Runs the same set-up as a later change of the clip, so a new strip has its takes button,
    // comp editor and channel warning from the start.
    changeToSelectable();
    MidiToolStatus::getInstance().addListener (this);
}

MidiStrip::~MidiStrip()
{
    // The clip pointer is null once editIsBeingDeleted() has run, and the track may be gone before
    // its strip, hence the tests before the guide notes are stopped. A clip without takes has no
    // sequence to ask for its channel, so channel 1 stands in.
    if (midiClip != nullptr && Selectable::isAlive (midiClip) && trackComponent != nullptr)
        if (auto* t = dynamic_cast<AudioTrack*> (trackComponent->getTrack()); t != nullptr && Selectable::isAlive (t))
            t->turnOffGuideNotes (midiClip->getNumTakes (true) > 0 ? midiClip->getSequence().getMidiChannel() : 1);

    // Unregistering comes before the panels go, so a tool change cannot reach layOutEditorPanels()
    // while the strip is being taken apart.
    MidiToolStatus::getInstance().removeListener (this);
    releaseSelectedEvents();
    takesButton.reset();
    deleteEditorPanels();
    overlapWarning.reset();
    compEditor.reset();
}

// The four panels are made and dropped as one set, because resized() and layOutEditorPanels() test
// noteEditor alone to learn whether there are panels to place.
void MidiStrip::deleteEditorPanels()
{
    controllerEditor.reset();
    sysexEditor.reset();
    velocityEditor.reset();
    noteEditor.reset();
}

void MidiStrip::toolPropertyChanged (MidiToolStatus&)
{
    // Which lanes are shown decides how much height the note editor gets, so a change of tool
    // state means a new layout. Without panels the call returns at once.
    layOutEditorPanels();
}

void MidiStrip::releaseSelectedEvents()
{
    if (selectedEvents != nullptr)
    {
        // Undoes the two registrations made in ensureSelectedEvents() before the object goes, so
        // its deletion cannot call back into this strip.
        selectedEvents->removeSelectableListener (this);
        selectedEvents->removeChangeListener (this);
        selectedEvents.reset();
    }
}

void MidiStrip::editIsBeingDeleted()
{
    // What was built on the clip goes first, and the pointer is cleared after it. From then on a
    // null midiClip is the sign for the other methods to do nothing. The flag is set directly
    // because setShowingEditors() would also lay out, repaint and delete the pop-out keyboard.
    deleteEditorPanels();
    showingEditors = false;
    releaseSelectedEvents();
    takesButton.reset();
    overlapWarning.reset();
    compEditor.reset();
    midiClip = nullptr;
    StripComponent::editIsBeingDeleted();
}

//==============================================================================
MidiStrip::Colours MidiStrip::getColours()
{
    // Marks are black on a background of brightness 0.6 or more and white on a darker one. The
    // alphas differ in strength: 0xcc is 80%, 0x7f about 50%, 0x66 40% and 0x33 20%.
    const auto c = schemeColours.background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
    const auto opposite = c == juce::Colours::black ? juce::Colours::white : juce::Colours::black;

    return { c.withAlpha ((juce::uint8) 0xcc), c.withAlpha ((juce::uint8) 0x66), opposite.withAlpha ((juce::uint8) 0x7f),
             c.withAlpha ((juce::uint8) 0x33), c.withAlpha ((juce::uint8) 0xcc) };
}

double MidiStrip::timeAtX (double x) const noexcept
{
    // Linear between the edge times: with a width of 200 showing 10 s to 14 s, x = 50 gives 11 s.
    // Positions outside the strip are extrapolated, not clamped, which findLoopBoundaryAt() needs
    // for its x - 2 and x + 2. A strip of no width gives its left edge time.
    const int w = getWidth();
    return w > 0 ? leftEdgeTime + x * (rightEdgeTime - leftEdgeTime) / w : leftEdgeTime;
}

double MidiStrip::xOfTime (double t) const noexcept
{
    // The inverse of timeAtX(), likewise unclamped, so times before the left edge give negative
    // positions. An empty time span gives 0 instead of a division by zero.
    const double span = rightEdgeTime - leftEdgeTime;
    return span > 0.0 ? getWidth() * (t - leftEdgeTime) / span : 0.0;
}

double MidiStrip::sequenceBeatAt (double editTime) const
{
    if (midiClip == nullptr)
        return 0.0;

    // Content beats are counted from where the clip's content begins, but a looping clip begins at
    // its loop start within the sequence: content beat 2 with a loop start of 4 is sequence beat
    // 6.
    double b = midiClip->timeToContentBeat (editTime);

    if (midiClip->isLooping())
        b += midiClip->getLoopStartBeats();

    return b;
}

TrackItemHolder* MidiStrip::findHolder() const
{
    return findParentComponentOfClass<TrackItemHolder>();
}

//==============================================================================
void MidiStrip::drawMidiSequenceNotes (juce::Graphics& g, juce::Colour noteColour, juce::Colour controllerColour,
                                       const MidiList& list, const MidiClip& clip, bool drawControllers,
                                       float rx, float ry, float rw, float rh, double t0, double t1)
{
    CRASH_TRACER;

    // t0 and t1 are seconds from the clip's start, not edit times. Written as a negated comparison
    // so that a NaN is turned away too, as well as an empty span, before the division by t1 - t0
    // below.
    if (! (t1 > t0))
        return;

    auto& ts = clip.edit.getTempoSequence();
    auto& quantisation = clip.getQuantisation();
    // s is pixels per second and d pixels per note number: the 128 pitches share the height, so a
    // height of 64 leaves half a pixel for each.
    const double s = rw / (t1 - t0);
    const double d = rh / 128.0;
    const double clipStart = clip.getStartTime();
    // The edit beat on which sequence beat 0 falls. For a clip starting at 10 s with an offset of
    // 2 s that is the beat at 8 s, which is beat 16 at a steady 120 bpm.
    const double b0 = ts.timeToBeats (clipStart - clip.getOffset());
    const double first = ts.timeToBeats (t0 + clipStart);
    const double last = ts.timeToBeats (t1 + clipStart);

    // Rounding is done on edit beats, after b0 is added, so that events snap to the edit's grid
    // even when the clip itself starts between grid lines.
    auto editBeat = [&] (double sequenceBeat) { return quantisation.roundBeatToNearest (sequenceBeat + b0); };
    auto u = [&] (double B) { return (float) ((ts.beatsToTime (B) - t0 - clipStart) * s); };

    if (drawControllers)
    {
        juce::RectangleList<float> bars;

        // Sysex events become full-height bars with no range test here; those outside the span are
        // cut off by the clip region that the callers set.
        if (rh > 0.0f)
            for (auto* e : list.getSysexEvents())
                bars.addWithoutMerging ({ rx + (float) ((e->getEditTime (clip) - t0 - clipStart) * s), ry, 1.0f, rh });

        for (auto* e : list.getControllerEvents())
        {
            const double B = editBeat (e->getBeatPosition());

            if (B < first || B > last)
                continue;

            const float x = u (B);

            if (x < -1.0f || x >= rw + 1.0f)
                continue;

            // Controller values have 14 bits, and the shift keeps the upper 7: 8192 becomes 64, so
            // with d = 0.5 the bar starts 31.5 pixels down and reaches to the bottom. The highest
            // value, 16383, fills the whole height.
            const float top = (float) ((127 - (e->getControllerValue() >> 7)) * d);

            if (rh - top > 0.0f)
                bars.addWithoutMerging ({ rx + x, ry + top, 1.0f, rh - top });
        }

        if (! bars.isEmpty())
        {
            g.setColour (controllerColour);
            g.fillRectList (bars);
        }
    }

    juce::RectangleList<float> notes;

    for (auto* n : list.getNotes())
    {
        // Quantisation moves the start and leaves the length alone: with whole-beat rounding, a
        // note at 1.1 of length 0.5 is drawn from 1.0 to 1.5.
        const double B = editBeat (n->getStartBeat());

        if (B > last)
            continue;

        const double E = B + n->getLengthBeats();

        // A note that starts before the span but reaches into it is kept, so long notes do not
        // vanish when just their tail is repainted.
        if (E < first)
            continue;

        const float xb = u (B), xe = u (E);

        if (xb >= rw || xe < -1.0f)
            continue;

        notes.addWithoutMerging ({ rx + xb, ry - 1.0f + (float) ((127 - n->getNoteNumber()) * d), juce::jmax (xe - xb, 2.0f), 2.0f });
    }

    if (! notes.isEmpty())
    {
        g.setColour (noteColour);
        g.fillRectList (notes);
    }
}

//==============================================================================
juce::String MidiStrip::getDisplayName() const
{
    // Needs a clip: the caller tests midiClip first. Takes are numbered from 0 inside the clip and
    // from 1 in the label.
    auto text = midiClip->getName();

    if (midiClip->hasAnyTakes())
        text << " [" << TRANS("take") << " " << (midiClip->getCurrentTake() + 1) << "]";

    return text;
}

void MidiStrip::drawLoopMarks (juce::Graphics& g, juce::Colour colour)
{
    auto& clip = *midiClip;

    if (! clip.isLooping())
        return;

    // The loop length is a divisor below, so zero, negative and NaN lengths draw nothing.
    const double Lb = clip.getLoopLengthBeats();

    if (! (Lb > 0.0))
        return;

    auto& ts = clip.edit.getTempoSequence();
    auto* tempo = ts.getTempoAt (clip.getStartTime());
    const double bpm = tempo != nullptr ? tempo->getBpm() : 120.0;
    // An upper bound for the loop count: the loops in the clip's length plus those its offset
    // hides, taking the offset at the tempo of the clip's start. A clip of 10 beats with a loop of
    // 4 and an offset of 1 s at 120 bpm gives 3 + 1 = 4, so boundaries 1 to 3 are tried.
    const double n = std::ceil (clip.getLengthInBeats() / Lb) + std::ceil (clip.getOffset() * bpm / 60.0 / Lb);
    // The limit is applied while the value is still a double, since converting an oversized double
    // to int is undefined, and it also bounds the loop below.
    const int N = (int) juce::jlimit (0.0, 100000.0, n);
    const int H = getHeight();

    g.setColour (colour);

    for (int i = 1; i < N; ++i)
    {
        const double xi = xOfTime (clip.contentBeatToTime (i * Lb));

        // Boundaries run from left to right, so those left of the strip are skipped and the first
        // one past the right edge ends the walk.
        if (xi < 0.0)
            continue;

        if (xi > getWidth())
            break;

        const double xn = xOfTime (clip.contentBeatToTime ((i + 1) * Lb));
        // The mark's thickness is a twentieth of the loop's width on screen, between 0.1 and 2
        // pixels, so that tightly packed loops fade instead of filling the strip: a loop 20 pixels
        // wide gets 1 pixel, one of 40 or more gets 2.
        const float w = (float) juce::jlimit (0.1, 2.0, (xn - xi) * 0.05);
        g.fillRect (juce::Rectangle<float> ((float) xi - w / 2.0f, 1.0f, w, (float) (H - 2)));
    }
}

void MidiStrip::paint (juce::Graphics& g)
{
    CRASH_TRACER;

    if (midiClip == nullptr)
        return;

    auto& clip = *midiClip;
    const int W = getWidth(), H = getHeight();
    const auto colours = getColours();
    const bool muted = clip.isMuted();
    const bool drawControllers = W >= 65 && viewOption (UserSettings::midiCCVisible);

    // A strip under 11 pixels high or 33 wide gets neither face, at most its name. The takes face
    // wins over the miniature when both could be drawn.
    if (H >= 11 && W >= 33 && isShowingTakesFace())
    {
        paintTakeBands (g);
    }
    else if (H >= 11 && W >= 33)
    {
        if (viewOption (UserSettings::waveformsVisible) && ! showingEditors)
        {
            // The miniature is drawn in two passes with different colours, so that the covered
            // parts of the clip look fainter than the rest. A muted clip uses one colour for both.
            juce::RectangleList<int> covered, uncovered;
            getOverlapRegions (covered, uncovered);
            const auto clipRegion = g.getClipBounds();

            if (H >= 21 && clip.getNumTakes (true) > 0)
            {
                auto& sequence = clip.getSequenceLooped();

                auto drawRegions = [&] (const juce::RectangleList<int>& regions, juce::Colour noteColour, juce::Colour controllerColour)
                {
                    for (auto r : regions)
                    {
                        // Just the part of the region being repainted is drawn. The times passed
                        // on come from the same x0 and x1, so a partial repaint lines up exactly
                        // with what is already on screen.
                        const int x0 = juce::jmax (r.getX(), clipRegion.getX());
                        const int x1 = juce::jmin (r.getRight(), clipRegion.getRight());

                        if (x1 <= x0)
                            continue;

                        juce::Graphics::ScopedSaveState save (g);
                        g.reduceClipRegion (x0, 0, x1 - x0, H);
                        // The notes start 19 pixels down and stop one short of the bottom, which
                        // the test for H >= 21 keeps at least one pixel high. Subtracting
                        // itemStart turns edit times into the clip-relative times that the drawing
                        // expects.
                        drawMidiSequenceNotes (g, noteColour, controllerColour, sequence, clip, drawControllers,
                                               (float) x0, 19.0f, (float) (x1 - x0), (float) (H - 20),
                                               timeAtX (x0) - itemStart, timeAtX (x1) - itemStart);
                    }
                };

                const juce::Colour mutedColour (Colours::muted);
                drawRegions (uncovered, muted ? mutedColour : colours.note, muted ? mutedColour : colours.controller);
                drawRegions (covered, muted ? mutedColour : colours.coveredNote, muted ? mutedColour : colours.coveredController);
            }

            // Drawn once over both passes, because the marks belong to the whole strip and not to
            // an overlap region.
            drawLoopMarks (g, colours.loopMark);
        }

        shadeOutsideRange (g, -clip.getOffset(), 1.0e10);
    }

    if (showingEditors && isSelected())
        return;

    if (! clip.isPartOfGroup() && viewOption (UserSettings::clipNamesVisible))
    {
        juce::Path icon;

        if (clip.linkId.get().isValid())
            icon = PredefinedGraphics::getInstance().link;

        drawNameLabel (g, getDisplayName(), viewOption (UserSettings::waveformsVisible), icon);
    }
}

bool MidiStrip::isShowingTakesFace() const
{
    // Visibility is tested as well as existence, because updateCompEditor() keeps a hidden comp
    // editor while the clip still has takes.
    return midiClip != nullptr && compEditor != nullptr && compEditor->isVisible() && midiClip->hasAnyTakes();
}

void MidiStrip::paintTakeBands (juce::Graphics& g)
{
    auto& clip = *midiClip;
    auto* cm = clip.getCompManager();

    if (cm == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    const auto colours = getColours();
    const juce::Colour mutedColour (Colours::muted);
    const bool muted = clip.isMuted();
    const auto noteColour = muted ? mutedColour : colours.note;
    const auto controllerColour = muted ? mutedColour : colours.controller;
    const bool drawControllers = W >= 65 && viewOption (UserSettings::midiCCVisible);

    const int n = cm->getNumTakes();
    auto* header = getOverlayComponent();
    // With the header showing on a selected strip the bands start on its last pixel row, else at y
    // = 1. That is one pixel below the top that resized() gives the comp editor, so the two stay
    // in step and must change together.
    const float top = header != nullptr && header->isVisible() && isSelected() ? (float) (header->getHeight() - 1) : 1.0f;
    // One band more than there are takes, so the divisor is at least 1. With H = 101, top = 1 and
    // 3 takes, the bands are 25 pixels high and start at 1, 26, 51 and 76.
    const float L = ((float) H - top) / (float) (n + 1);

    const auto clipRegion = g.getClipBounds();
    // The bands are limited to the area being repainted. When that misses the strip no band is
    // drawn, though the loop marks below still are.
    const int x0 = juce::jmax (0, clipRegion.getX()), x1 = juce::jmin (clipRegion.getRight(), W);

    if (x1 > x0)
    {
        const int w = x1 - x0;
        const double t0 = timeAtX (x0) - itemStart, t1 = timeAtX (x1) - itemStart;

        auto drawBand = [&] (const MidiList& list, float y)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (x0, (int) y, w, (int) L);
            drawMidiSequenceNotes (g, noteColour, controllerColour, list, clip, drawControllers,
                                   (float) x0, y, (float) w, L, t0, t1);
        };

        // The top band is the clip as it plays; below it one band per recorded take.
        drawBand (clip.getSequenceLooped(), top);

        juce::RectangleList<float> separators;

        for (int k = 1; k <= n; ++k)
        {
            // Band k shows take k - 1, since band 0 is the clip itself. For a looping clip the
            // comp manager supplies a looped copy, so the take repeats along the strip like the
            // sequence above it. A take without a list leaves its band empty but keeps its
            // separator.
            const MidiList* list = clip.isLooping() ? cm->getLoopedTakeCopy (k - 1) : clip.getTakes()[k - 1];
            // The offset is cut to a whole pixel before top is added: with L = 24.6 and top = 1,
            // band 2 starts at 49 + 1 = 50.
            const float yk = (float) (int) ((float) k * L) + top;

            if (list != nullptr)
                drawBand (*list, yk);

            // Separators sit on the last pixel row of their band and are collected so that they
            // can be painted after the notes, which would otherwise cover them.
            separators.addWithoutMerging ({ (float) x0, yk + L - 1.0f, (float) w, 1.0f });
        }

        g.setColour (juce::Colour (Colours::takeSeparator));
        g.fillRectList (separators);
    }

    drawLoopMarks (g, colours.loopMark);
}

void MidiStrip::paintGhost (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (midiClip == nullptr || midiClip->getNumTakes (true) == 0)
        return;

    auto& clip = *midiClip;
    const auto colours = getColours();
    const juce::Colour mutedColour (Colours::muted);
    const bool muted = clip.isMuted();
    const auto cb = g.getClipBounds();
    // The right limit uses the strip's own width, not the area's, because the ghost keeps the
    // strip's time scale.
    const int x0 = juce::jmax (cb.getX(), area.getX()), x1 = juce::jmin (cb.getRight(), area.getX() + getWidth());

    if (x1 <= x0)
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (x0, 0, x1 - x0, area.getHeight());
    // The area's left edge stands for the strip's x = 0, so it is subtracted before the time is
    // looked up: with the area at 300, x = 320 shows the time at strip position 20.
    drawMidiSequenceNotes (g, muted ? mutedColour : colours.note, muted ? mutedColour : colours.controller,
                           clip.getSequenceLooped(), clip, getWidth() > 64,
                           (float) x0, (float) area.getY(), (float) (x1 - x0), (float) area.getHeight(),
                           timeAtX (x0 - area.getX()) - itemStart, timeAtX (x1 - area.getX()) - itemStart);
}

//==============================================================================
void MidiStrip::resized()
{
    StripComponent::resized();
    const int W = getWidth(), H = getHeight();

    if (noteEditor != nullptr)
    {
        if (velocityEditor != nullptr)
            velocityEditor->setVisible (MidiToolStatus::getInstance().showVelocities);

        layOutEditorPanels();
    }

    if (compEditor != nullptr)
    {
        auto* header = getOverlayComponent();
        // On a selected strip the comp editor starts under the header and overlaps it by 2 pixels:
        // a header 20 high gives a top of 18. This dependence on the selection is why
        // selectionStatusChanged() calls resized().
        const int a = header != nullptr && header->isVisible() && isSelected() ? header->getHeight() - 2 : 0;
        compEditor->setBounds (0, a, W, juce::jmax (0, H - a));
    }

    if (takesButton != nullptr)
    {
        // The button needs 41 pixels of height. Its bounds are set even while it is hidden,
        // because the warning below takes its position from them.
        takesButton->setVisible (H >= 41);
        takesButton->setBounds (W - 18, H - 17, 14, 14);

        if (H >= 41)
            takesButton->toFront (false);
    }

    if (overlapWarning != nullptr)
    {
        overlapWarning->setVisible (H >= 31);

        // The warning sits above the takes button, its 14 pixels plus a gap of 2, or takes the
        // button's corner when there is none. In a strip 50 high the button is at y = 33 and the
        // warning at 17.
        if (takesButton != nullptr)
            overlapWarning->setBounds (takesButton->getBounds().translated (0, -16));
        else
            overlapWarning->setBounds (W - 18, H - 17, 14, 14);

        if (H >= 31)
            overlapWarning->toFront (false);
    }
}

void MidiStrip::updatePosition (TrackItemHolder& holder)
{
    StripComponent::updatePosition (holder);
    notifyStripChanged();

    if (midiClip == nullptr)
        return;

    // A clip showing its takes has no editing panels, however tall the strip is; the height
    // decides in the other case.
    if (midiClip->isShowingTakes() && compEditor != nullptr)
    {
        setCompEditorRange();
        setShowingEditors (false);
    }
    else
    {
        // Costs nothing when the answer is unchanged, as setShowingEditors() returns at once, so
        // it can run on each placement.
        setShowingEditors (getHeight() >= editorFaceHeight && ! midiClip->isPartOfGroup());
    }
}

void MidiStrip::setCompEditorRange()
{
    // The comp editor works in beats of the clip's content, counted from where the
    // clip's beat 0 lies (its start less its offset).
    auto& ts = midiClip->edit.getTempoSequence();
    const double bL = ts.timeToBeats (leftEdgeTime), bR = ts.timeToBeats (rightEdgeTime);
    // The edit beat of content beat 0. With the clip at beat 16 and an offset of 2 beats this is
    // 14, so a left edge at beat 18 becomes a visible start of 4.
    const double b0 = ts.timeToBeats (midiClip->getStartTime() - midiClip->getOffset());
    compEditor->visibleStart = bL - b0;
    // The right edge is held at or after the left one, so the comp editor gets an empty range at
    // worst, not a reversed one.
    compEditor->visibleEnd = juce::jmax (bR, bL) - b0;
    // Called directly because a new range has to be laid out even when the comp editor's size
    // stays the same.
    compEditor->resized();
}

void MidiStrip::updateCompEditor()
{
    // Needs a clip: changeToSelectable() tests for one before calling.
    const bool manyTakes = midiClip->hasAnyTakes();

    if (midiClip->isShowingTakes() && manyTakes)
    {
        auto* cm = midiClip->getCompManager();

        // The comp editor is tied to the comp manager it was made with, so it is made again when
        // the clip has a different one.
        if (cm != nullptr && (compEditor == nullptr || &compEditor->compManager != cm))
        {
            compEditor = std::make_unique<CompEditor> (*this, *cm, 1);
            // Position 0 puts it behind the strip's other children, so the takes button and the
            // warning stay on top and clickable.
            addAndMakeVisible (*compEditor, 0);
        }

        if (compEditor != nullptr)
        {
            compEditor->updateWarning();
            compEditor->setVisible (true);
            setCompEditorRange();

            // The takes face replaces the editing face at once, not only at the lane's
            // next placement.
            setShowingEditors (false);
        }
    }
    else if (compEditor != nullptr)
    {
        compEditor->setVisible (false);

        // Takes that are merely hidden keep their comp editor for the next time. When the clip has
        // none left it is deleted, and the height decides again whether the editing panels come
        // back.
        if (! manyTakes)
        {
            compEditor.reset();
            setShowingEditors (getHeight() >= editorFaceHeight && ! midiClip->isPartOfGroup());
        }
    }
}

void MidiStrip::selectionStatusChanged (bool isNowSelected)
{
    if (compEditor != nullptr)
        resized();

    StripComponent::selectionStatusChanged (isNowSelected);
}

void MidiStrip::changeToSelectable()
{
    StripComponent::changeToSelectable();

    if (midiClip == nullptr || ! isItemAlive())
        return;

    // Dropped and made again on each change, so that the button goes away when the clip has lost
    // its takes.
    takesButton.reset();

    if (midiClip->hasAnyTakes())
    {
        takesButton = std::make_unique<TakesButton> (*this);
        takesButton->setWantsKeyboardFocus (false);
        addAndMakeVisible (*takesButton);
    }

    updateCompEditor();

    if (midiClip->hasChannelOverflow() && midiClip->getMaxNumChannels() >= 1)
    {
        if (overlapWarning == nullptr)
        {
            overlapWarning = std::make_unique<WarningComponent> (TRANS("This clip has more overlapping notes than the current maximum number of channels to play. "
                                                                       "Either increase the multi-channel property or set the clip to single channel mode."));
            addAndMakeVisible (*overlapWarning);
        }
    }
    else
    {
        overlapWarning.reset();
    }

    if (auto* audioTrack = dynamic_cast<AudioTrack*> (midiClip->getTrack()))
    {
        // The clip may now lie on another track, and the open note editor has to follow it.
        if (noteEditor != nullptr)
            noteEditor->track = audioTrack;

        if (! viewOption (UserSettings::autoHideNoteAutomation))
            applyNoteAutomationRule();
    }

    // Children made above have no bounds until this call, so it comes last.
    resized();
}

void MidiStrip::removeTakesButton()
{
    takesButton.reset();
}

void MidiStrip::parentHierarchyChanged()
{
    // Null while the strip is outside a track's row, which is why the uses of trackComponent test
    // it first.
    trackComponent = findParentComponentOfClass<TrackComponent>();
}

//==============================================================================
SelectedMidiEvents& MidiStrip::ensureSelectedEvents()
{
    // Made on first use, and needs a clip because it is built on *midiClip. The two registrations
    // here are matched by releaseSelectedEvents().
    if (selectedEvents == nullptr)
    {
        selectedEvents = std::make_unique<SelectedMidiEvents> (*midiClip);
        selectedEvents->addSelectableListener (this);
        selectedEvents->addChangeListener (this);
    }

    return *selectedEvents;
}

void MidiStrip::selectableObjectChanged (Selectable* s)
{
    // A change of the strip's own event selection needs no more than a repaint; the base class
    // handles changes of other objects.
    if (s != nullptr && s == selectedEvents.get())
        repaint();
    else
        StripComponent::selectableObjectChanged (s);
}

void MidiStrip::selectableObjectDeleted (Selectable* s)
{
    // The selection object belongs to this strip and is let go in releaseSelectedEvents(), so its
    // end is not passed on as if a shown item had been deleted.
    if (s != nullptr && s == selectedEvents.get())
        return;

    StripComponent::selectableObjectDeleted (s);
}

void MidiStrip::changeListenerCallback (juce::ChangeBroadcaster* b)
{
    StripComponent::changeListenerCallback (b);

    if (b != nullptr && b == selectedEvents.get())
    {
        repaint();

        if (! viewOption (UserSettings::autoHideNoteAutomation))
            applyNoteAutomationRule();
    }
}

void MidiStrip::applyNoteAutomationRule()
{
    if (noteEditor == nullptr || midiClip == nullptr)
        return;

    // One selected note of a clip that shows note automation gets its lane.
    if (selectedEvents != nullptr && midiClip->isShowingNoteAutomation()
         && selectedEvents->selectedNotes.size() == 1 && selectedEvents->selectedSysexEvents.isEmpty())
    {
        // A note removed from its sequence has a state without a parent; such a note gets no lane,
        // and the call at the end hides any lane still open.
        if (auto* note = selectedEvents->selectedNotes.getFirst(); note != nullptr && note->state.getParent().isValid())
        {
            noteEditor->showNoteAutomation (note);
            return;
        }
    }

    noteEditor->showNoteAutomation (nullptr);
}

//==============================================================================
int MidiStrip::findLoopBoundaryAt (int x) const
{
    auto* clip = midiClip;

    if (clip == nullptr || ! clip->isLooping())
        return -1;

    const double L = clip->getLoopLengthBeats();

    // A loop length of zero or NaN has no boundaries and would make the division below
    // meaningless.
    if (! (L > 0.0))
        return -1;

    // The mouse may be 2 pixels off to either side, so the search covers the beats between x - 2
    // and x + 2. With a loop of 4 beats and a range of 7.9 to 8.1, the walk starts at k = 1,
    // rejects beat 4 and returns 2 for beat 8. Indices start at 1, which leaves -1 free for no
    // match.
    const double b1 = clip->timeToContentBeat (timeAtX (x - 2));
    const double b2 = clip->timeToContentBeat (timeAtX (x + 2));

    // Only the boundaries between b1 and b2 can match: start the walk there.
    for (double k = juce::jmax (1.0, std::floor (b1 / L)); k * L < b2; k += 1.0)
        if (b1 <= k * L && k * L <= b2)
            return (int) juce::jmin (k, (double) std::numeric_limits<int>::max());

    return -1;
}

void MidiStrip::dragLoopBoundary (LoopDrag& state, int x, juce::ModifierKeys mods)
{
    auto* vs = findViewState();

    // An index below 0 means that no boundary is held.
    if (state.index < 0 || vs == nullptr || midiClip == nullptr)
        return;

    // The drag is passed on as seconds from the clip's start, together with what mouseDown()
    // recorded about the press.
    const double t = timeAtX (x) - midiClip->getStartTime();
    dragLoopBoundaryTo (*midiClip, vs, t, mods, state.index, state.plain, state.offset);
}

void MidiStrip::layOutEditorPanels()
{
    if (noteEditor == nullptr)
        return;

    const int W = getWidth(), H = getHeight();

    if (auto* holder = findHolder())
    {
        auto& vs = holder->getViewState();
        const auto& status = MidiToolStatus::getInstance();
        const bool laneShown = status.showVelocities || MidiControllerEditorPanel::shouldBeShown (status)
                                 || MidiSysexEditorPanel::shouldBeShown (status);
        // The lanes share one fraction of the strip's height below the notes. With
        // midiVelocityHeight at 0.25, H = 200 and a header ending at 20, the note editor covers 20
        // to 150 and the lanes 150 to 200. With no lane shown the notes get it all.
        const double share = laneShown ? 1.0 - vs.midiVelocityHeight.get() : 1.0;
        auto* header = getOverlayComponent();
        const int top = header != nullptr ? header->getBottom() : 0;
        noteEditor->setBounds (0, top, W, juce::jmax (0, juce::roundToInt (share * H) - top));
    }

    // The three lanes get the same rectangle under the note editor; which of them is seen depends
    // on their visibility, not on their bounds.
    const int B = noteEditor->getBottom();

    for (auto* lane : { (juce::Component*) velocityEditor.get(), (juce::Component*) controllerEditor.get(),
                        (juce::Component*) sysexEditor.get() })
        if (lane != nullptr)
            lane->setBounds (0, B, W, juce::jmax (0, H - B));

    // The pop-out keyboard lines up with the notes, so it has to be laid out again whenever the
    // note area may have moved.
    if (trackComponent != nullptr)
        if (auto* popout = MidiPopoutKeyboard::findFor (*trackComponent))
            popout->resized();
}

void MidiStrip::setShowingEditors (bool show)
{
    // Leaving early when nothing changes keeps the open panels; without it each placement of the
    // strip would throw them away and build new ones.
    if (showingEditors == show || midiClip == nullptr)
        return;

    showingEditors = show;
    deleteEditorPanels();

    if (show)
    {
        auto& status = MidiToolStatus::getInstance();
        noteEditor = std::make_unique<MidiNoteEditorPanel> (status, *this, getSelectionManager());
        addAndMakeVisible (*noteEditor);
        noteEditor->toFront (false);

        velocityEditor = std::make_unique<MidiVelocityEditorPanel> (status, *this, getSelectionManager());
        // Added without being made visible, unlike the note editor, because the tool state decides
        // whether this lane shows.
        addChildComponent (*velocityEditor);
        velocityEditor->setVisible (status.showVelocities);

        // The controller and sysex lanes set their own visibility from the tool state.
        controllerEditor = std::make_unique<MidiControllerEditorPanel> (status, *this, getSelectionManager());
        addChildComponent (*controllerEditor);
        sysexEditor = std::make_unique<MidiSysexEditorPanel> (status, *this, getSelectionManager());
        addChildComponent (*sysexEditor);
    }

    // Places the new panels, or the takes button and warning after the panels have gone.
    resized();
    repaint();

    if (trackComponent != nullptr)
    {
        // When the panels appear under a mouse that is already over the strip, no mouseEnter()
        // follows to bring up the keyboard, so it is shown here. It goes together with the panels.
        if (show && isMouseOver (false))
            MidiPopoutKeyboard::showFor (*trackComponent, *this);
        else if (! show)
            MidiPopoutKeyboard::deletePopoutOf (*trackComponent);
    }
}

//==============================================================================
void MidiStrip::mouseMove (const juce::MouseEvent& e)
{
    // Remembered for getMouseCursor() and getTooltip(), which are given no position. Strips of 16
    // pixels or less offer no boundaries, so that they can still be clicked and moved; mouseDown()
    // uses the same limit.
    mouseOverLoopBoundary = getWidth() > 16 && findLoopBoundaryAt (e.x) >= 0;
    StripComponent::mouseMove (e);
}

juce::MouseCursor MidiStrip::getMouseCursor()
{
    // The order sets the priority: the alt key's crosshair, then the loop boundary, then whatever
    // cursor the parent has.
    if (juce::ModifierKeys::currentModifiers.isAltDown())
        return juce::MouseCursor::CrosshairCursor;

    if (mouseOverLoopBoundary)
        return juce::MouseCursor::LeftRightResizeCursor;

    if (auto* p = getParentComponent())
        return p->getMouseCursor();

    return {};
}

juce::String MidiStrip::getTooltip()
{
    if (mouseOverLoopBoundary)
        return TRANS("Drag here to change the loop length (hold down ctrl to slip the loop contents)") + "$loopline";

    return StripComponent::getTooltip();
}

void MidiStrip::mouseEnter (const juce::MouseEvent& e)
{
    StripComponent::mouseEnter (e);

    if (showingEditors && trackComponent != nullptr)
        MidiPopoutKeyboard::showFor (*trackComponent, *this);
}

void MidiStrip::mouseExit (const juce::MouseEvent& e)
{
    // Clears the highlighted keys, which would otherwise stay lit after the mouse has left the
    // notes.
    if (trackComponent != nullptr)
        if (auto* popout = MidiPopoutKeyboard::findFor (*trackComponent))
            popout->updateMouseInfo ({});

    StripComponent::mouseExit (e);
}

void MidiStrip::mouseDown (const juce::MouseEvent& e)
{
    auto* holder = findHolder();

    if (holder == nullptr || midiClip == nullptr)
        return;

    // Repeats the drag callback every 50 ms while the button is held, so a drag goes on even when
    // the mouse stands still.
    juce::Desktop::getInstance().beginDragAutoRepeat (50);
    pressPassedToHolder = false;

    // Presses are tried in a fixed order: loop boundary, edit cursor, editing panels, then the
    // base class. mouseDrag() and mouseUp() follow the choice through loopDrag.index,
    // pressPassedToHolder and mouseDownPassedToBase.
    loopDrag.index = getWidth() > 16 ? findLoopBoundaryAt (e.x) : -1;

    if (loopDrag.index >= 0)
    {
        // Called at the press and again in mouseUp(), which sets the drag apart from other edits
        // in the undo history.
        midiClip->edit.restartUndoTransactionTimer();
        loopDrag.offset = timeAtX (e.x) - itemStart;
        loopDrag.plain = ! (e.mods.isShiftDown() || e.mods.isAltDown() || e.mods.isCommandDown());
        return;
    }

    auto& vs = holder->getViewState();

    // The cast drops the fraction, so a press 8.9 pixels from the cursor line still grabs it and
    // one at 9 does not. The holder then gets the whole gesture, up to the release.
    if ((int) std::abs (xOfTime (vs.cursorPosition.get()) - e.x) < 9)
    {
        pressPassedToHolder = true;
        holder->mouseDown (e.getEventRelativeTo (holder));
        return;
    }

    // With the editors showing, a press goes to the parent and bypasses the base class. Holding
    // alt skips this branch and treats the strip like one without editors.
    if (showingEditors && ! e.mods.isAltDown())
    {
        mouseDownPassedToBase = false;
        noteEditingMouseDown();

        if (auto* p = getParentComponent())
            p->mouseDown (e.getEventRelativeTo (p));

        return;
    }

    mouseDownPassedToBase = true;
    StripComponent::mouseDown (e);
}

void MidiStrip::mouseDrag (const juce::MouseEvent& e)
{
    auto* holder = findHolder();

    if (holder == nullptr)
        return;

    if (loopDrag.index >= 0)
    {
        dragLoopBoundary (loopDrag, e.x, e.mods);
        return;
    }

    // The base class gets a drag only when it also got the press; other drags go to the holder.
    if (! pressPassedToHolder && ! showingEditors && mouseDownPassedToBase)
        StripComponent::mouseDrag (e);
    else
        holder->mouseDrag (e.getEventRelativeTo (holder));
}

void MidiStrip::mouseUp (const juce::MouseEvent& e)
{
    auto* holder = findHolder();

    if (holder == nullptr)
        return;

    if (loopDrag.index >= 0)
    {
        // Resetting the index ends the loop drag; left set, later drag events would go on moving
        // the boundary.
        loopDrag.index = -1;

        if (midiClip != nullptr)
            midiClip->edit.restartUndoTransactionTimer();

        return;
    }

    if (pressPassedToHolder)
    {
        pressPassedToHolder = false;
        holder->mouseUp (e.getEventRelativeTo (holder));
        return;
    }

    if (! showingEditors || mouseDownPassedToBase)
    {
        StripComponent::mouseUp (e);
        return;
    }

    // With the editors showing, a right-click that did not drag opens the note menu over
    // a note, and the edit's operations elsewhere.
    if (! e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown() || midiClip == nullptr)
        return;

    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();

    if (noteEditor != nullptr)
    {
        // findNoteAt() works in the note editor's coordinates, which start below the strip's
        // header, so the position is converted first.
        const auto p = e.getEventRelativeTo (noteEditor.get()).getPosition();

        if (auto* note = noteEditor->findNoteAt (p.x, p.y))
        {
            showNoteMenu (*note);
            return;
        }
    }

    auto& sm = getSelectionManager();

    // Puts the clip under the mouse into the selection before the edit's menu opens, and leaves a
    // selection that already holds it as it is.
    if (! sm.isSelected (midiClip))
        sm.select (midiClip, false);

    if (auto* tab = findParentComponentOfClass<EditTab>())
        tab->createEditOpsMenu();
}

void MidiStrip::showNoteMenu (MidiNote& note)
{
    CRASH_TRACER;
    using namespace TrackViewHelpers;
    auto* commands = getCommandManager();
    juce::PopupMenu menu;

    // Numbered from 1 because a menu closed without a choice returns 0, which then falls to the
    // default case.
    enum { deleteItem = 1, cutItem, copyItem, addItem, removeItem, automationItem };

    // Without an event selection object there is nothing to delete, cut, copy or extend, so the
    // menu offers just the automation item.
    if (selectedEvents != nullptr)
    {
        addItemWithShortcut (menu, TRANS("Delete selected"), deleteItem, getBuiltInCommandID ("Delete"), commands);
        addItemWithShortcut (menu, TRANS("Cut selected"), cutItem, getBuiltInCommandID ("Cut"), commands);
        addItemWithShortcut (menu, TRANS("Copy selected"), copyItem, getBuiltInCommandID ("Copy"), commands);

        if (selectedEvents->isSelectedAnywhere() && selectedEvents->isSelected (note))
            menu.addItem (removeItem, TRANS("Remove from selection"));
        else
            menu.addItem (addItem, TRANS("Add to selection"));
    }

    menu.addSeparator();
    menu.addItem (automationItem, TRANS("Show Note Automation"), true, midiClip->isShowingNoteAutomation());

    // The menu runs its own event loop, during which the strip or its clip can be deleted. Both
    // are tested again before the result is used.
    juce::Component::SafePointer<MidiStrip> self (this);
    const int result = showMenuAtButtonUnderMouse (menu);

    if (self == nullptr || midiClip == nullptr)
        return;

    switch (result)
    {
        case deleteItem:    invokeCommand (getBuiltInCommandID ("Delete")); break;
        case cutItem:       invokeCommand (getBuiltInCommandID ("Cut")); break;
        case copyItem:      invokeCommand (getBuiltInCommandID ("Copy")); break;
        case addItem:       if (selectedEvents != nullptr) selectedEvents->addSelectedEvent (&note, true); break;
        case removeItem:    if (selectedEvents != nullptr) selectedEvents->removeSelectedEvent (&note); break;
        case automationItem:
            // Starts a new transaction so that switching note automation is an undo step of its
            // own.
            midiClip->edit.getUndoManager().beginNewTransaction();
            midiClip->showingNoteAutomation = ! midiClip->isShowingNoteAutomation();
            break;
        default:            break;
    }
}

void MidiStrip::mouseDoubleClick (const juce::MouseEvent&)
{
    // Read before the track changes size, so the test below asks how tall the strip was when it
    // was double-clicked, not how tall it has become.
    const int H = getHeight();
    auto* holder = findHolder();

    if (holder == nullptr || midiClip == nullptr)
        return;

    if (auto* t = midiClip->getTrack())
        holder->getViewState().growShrinkTrack (*t);

    if (H < 180 && isSelected())
        getSelectionManager().scrollToShowSelection();
}

//==============================================================================
MidiStrip* findMidiStripFor (AudioTrack* track)
{
    // Asks for the manager without creating one: if it does not exist there are no strips to find.
    auto* manager = TrackItemComponentManager::getInstanceWithoutCreating();

    if (manager == nullptr)
        return nullptr;

    MidiStrip* best = nullptr;

    for (int i = manager->getNumComponents(); --i >= 0;)
    {
        auto* strip = dynamic_cast<MidiStrip*> (manager->getComponent (i));

        if (strip == nullptr || ! strip->hasClip() || ! strip->isItemAlive())
            continue;

        // A null track matches the strips of every track, which makes the search one for the strip
        // last used anywhere.
        if (track != nullptr && strip->getMidiClip().getTrack() != track)
            continue;

        // The latest mouse press wins. Between equal times, such as strips not yet clicked, the
        // first one met in this backward walk stays.
        if (best == nullptr || strip->getLastMouseDownTime() > best->getLastMouseDownTime())
            best = strip;
    }

    return best;
}

//==============================================================================
bool MidiStrip::pasteFromClipboard()
{
    CRASH_TRACER;
    auto* holder = findHolder();

    if (holder == nullptr || midiClip == nullptr)
        return false;

    const juce::XmlElement* entry = nullptr;

    for (auto* item : Clipboard::getInstance()->getItems())
    {
        if (item->getTagName().equalsIgnoreCase ("MIDINOTES"))
        {
            entry = item;
            break;
        }
    }

    if (entry == nullptr)
        return false;

    // Finds the earliest start beat among the copied notes, which is the point that lands on the
    // paste position. An entry without a "b" attribute counts as beat 0.
    double m = 1.0e10;

    for (auto* child : entry->getChildIterator())
        m = juce::jmin (m, child->getDoubleAttribute ("b", 0.0));

    auto& vs = holder->getViewState();
    const double c = sequenceBeatAt (vs.cursorPosition.get());
    const double l = sequenceBeatAt (leftEdgeTime), r = sequenceBeatAt (rightEdgeTime);
    // Pastes at the edit cursor when it is inside the visible span, else in the middle of that
    // span. With beats 0 to 16 visible and the cursor at 20 the target is 8, so notes whose
    // earliest is at 5 move by 3.
    const double target = (l <= c && c < r) ? c : (l + r) / 2.0;
    double shift = target - m;

    if (vs.snapToTimecode.get())
    {
        // The snap applies to the common shift and not to single notes, which keeps their spacing.
        // The size of the shift is measured from the content start, rounded as an edit time, and
        // then given its sign back: with a one-beat snap and the content starting on a beat, -3.2
        // becomes -3.
        auto& ts = midiClip->edit.getTempoSequence();
        const double contentStart = midiClip->getContentStartBeat();
        const double editTime = ts.beatsToTime (contentStart + std::abs (shift));
        auto* sig = ts.getTimeSigAt (editTime);
        const bool triplets = sig != nullptr && sig->triplets.get();
        const double snapped = ts.timeToBeats (vs.getBestSnapType().roundTime (ts, triplets, editTime, 0.4999999999)) - contentStart;
        shift = std::copysign (juce::jmax (0.0, snapped), shift);
    }

    // Clears the old selection first, so that afterwards just the pasted notes are selected.
    getSelectionManager().deselectAll();
    auto& um = midiClip->edit.getUndoManager();

    for (auto* child : entry->getChildIterator())
    {
        auto tree = juce::ValueTree::fromXml (*child);

        if (! tree.isValid())
            continue;

        MidiNote note (tree);
        // Notes that would land before the sequence's beginning are held at beat 0. This note is a
        // temporary one outside the edit, so the change needs no undo; adding its copy below does.
        note.setStartAndLength (juce::jmax (0.0, note.getStartBeat() + shift), note.getLengthBeats(), nullptr);

        if (auto* added = midiClip->getSequence().addNoteCopy (note, &um))
        {
            // Notes join the selection one at a time with the existing ones kept, so the whole
            // paste ends up selected. A copy that could not be added is passed over.
            auto& events = ensureSelectedEvents();
            events.addSelectedEvent (added, true);
            getSelectionManager().select (&events, false);
            repaint();
        }
    }

    // True means that a notes entry was found on the clipboard, even if none of its children gave
    // a valid note.
    return true;
}


//==============================================================================
bool MidiStrip::enterSteppedNotes (const juce::Array<int>& notes, const juce::Array<int>& velocities,
                                   const StepEntrySettings& settings)
{
    CRASH_TRACER;
    auto* holder = findHolder();

    if (holder == nullptr || midiClip == nullptr)
        return false;

    auto& clip = *midiClip;
    auto& edit = clip.edit;

    // One burst of played notes is one undo step.
    edit.restartUndoTransactionTimer();

    auto& vs = holder->getViewState();
    const double t = vs.cursorPosition.get();

    // The clip's end is excluded, so a cursor exactly there enters nothing.
    if (t < clip.getStartTime() || t >= clip.getEndTime())
        return false;

    auto& ts = edit.getTempoSequence();
    const double contentStart = ts.timeToBeats (clip.getStartTime() - clip.getOffset());
    // The cursor as a beat of the sequence: for a clip at beat 16 with an offset of 2 beats the
    // content starts at 14, so a cursor at beat 18 writes to beat 4.
    const double start = ts.timeToBeats (t) - contentStart;
    // Lengths come in ticks, 960 to a beat, so 480 ticks make half a beat.
    const double length = settings.lengthTicks / 960.0;
    auto& um = edit.getUndoManager();

    for (int i = notes.size(); --i >= 0;)
    {
        // The velocity list may be shorter than the note list; notes without an entry fall back to
        // the set velocity. The result is then limited to 0..127.
        const int velocity = settings.useIncomingVelocities && juce::isPositiveAndBelow (i, velocities.size())
                                ? velocities[i] : settings.velocity;

        if (auto* note = clip.getSequence().addNote (notes[i], start, length, juce::jlimit (0, 127, velocity),
                                                     settings.colour, &um))
        {
            auto& events = ensureSelectedEvents();
            // Each added note replaces the selection, so after a chord the note added last is the
            // one selected: notes[0], since the loop runs backwards. The test avoids selecting
            // again what is already the sole selection.
            const bool alreadyOnlySelected = events.selectedNotes.size() == 1
                                              && events.isSelected (*note) && events.isSelectedAnywhere();

            if (! alreadyOnlySelected)
            {
                events.addSelectedEvent (note, false);
                getSelectionManager().select (&events, false);
            }

            repaint();
        }
    }

    // During playback the notes go in but the cursor is left alone, as the transport is moving.
    if (auto* transport = edit.getTransport(); transport != nullptr && transport->playing)
        return true;

    if (selectedEvents != nullptr && ! selectedEvents->selectedNotes.isEmpty())
    {
        auto* n = selectedEvents->selectedNotes.getFirst();
        // Moves the cursor to the end of the selected note, using its quantised start as the
        // miniature does, so the next note follows on. A half-beat note at edit beat 18 leaves the
        // cursor at 18.5.
        const double B = clip.getQuantisation().roundBeatToNearest (contentStart + n->getStartBeat());
        vs.setCursorPosition (ts.beatsToTime (B + n->getLengthBeats()), false);
    }

    return true;
}

//==============================================================================
MidiStrip::StepEntryDispatcher::StepEntryDispatcher()
    : dispatcher (MidiInputDevice::MidiKeyChangeDispatcher::retain())
{
    // The shared pointer keeps the dispatcher alive while this listener is registered, so the
    // destructor can still unregister from it.
    dispatcher->addListener (this);
}

MidiStrip::StepEntryDispatcher::~StepEntryDispatcher()
{
    dispatcher->removeListener (this);
}

void MidiStrip::StepEntryDispatcher::midiKeyStateChanged (AudioTrack* track, const juce::Array<int>& notes,
                                                          const juce::Array<int>& velocities)
{
    // Asks for the tool state without creating it, since without one step entry cannot have been
    // switched on.
    auto* status = MidiToolStatus::getInstanceIfExists();

    if (status == nullptr || ! status->stepEntryEnabled)
        return;

    // Of the track's strips the one clicked last receives the notes, and just while its editors
    // show, so played keys do not change a clip that is not open for editing.
    auto* strip = findMidiStripFor (track);

    if (strip == nullptr || ! strip->isShowingEditors())
        return;

    StepEntrySettings settings;
    settings.lengthTicks = status->defaultNoteLength;
    settings.velocity = status->defaultVelocity;
    settings.colour = status->defaultColour;
    settings.useIncomingVelocities = status->useIncomingVelocities;
    strip->enterSteppedNotes (notes, velocities, settings);
}
