// The pop-out keyboard of a track's MIDI view: its keys, grab bars, menu and hide timer.
#include "MidiPopoutKeyboard.h"
#include "MidiStrip.h"
#include "MidiToolStatus.h"
#include "MidiStripToolbar.h"

#include "../edit/TrackComponent.h"
#include "../edit/TrackItemHolder.h"
#include "../edit/TrackComponentHolder.h"
#include "../edit/StripWindow.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../ColourScheme.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const juce::Colour blackKeyColour (0xff262c3d), highlightColour (0xff808085);

    // The alpha of 0xeb leaves the key background slightly see-through, so whatever lies under the
    // pop-out shows faintly.
    juce::Colour keyboardBackground()   { return schemeColours.light.withAlpha ((juce::uint8) 0xeb); }

    // The setting is read from the user settings once and then kept here; popupOnLeftRead tells a
    // value that has been read from the initial default.
    bool popupOnLeftRead = false, popupOnLeft = true;

    /** The live pop-outs; they go when their row goes or another row makes one. */
    struct PopoutList  : private juce::DeletedAtShutdown
    {
        ~PopoutList() override          { clearSingletonInstance(); }

        // The array owns the pop-outs, so removing an entry deletes the component, and any pointer
        // returned by findFor or showFor is dangling from then on.
        juce::OwnedArray<MidiPopoutKeyboard> popouts;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PopoutList)
    };

    JUCE_IMPLEMENT_SINGLETON (PopoutList)

    juce::uint16 barClickCount = 0;
}

bool isMidiPopupOnLeft()
{
    if (! popupOnLeftRead)
    {
        popupOnLeft = UserSettings::getInstance().getBool ("midiPopupOnLeft", true);
        popupOnLeftRead = true;
    }

    return popupOnLeft;
}

// Marking the value as read matters when this runs before the first isMidiPopupOnLeft(): otherwise
// that call would go back to the settings instead of using the cached value.
void setMidiPopupOnLeft (bool onLeft)
{
    popupOnLeft = onLeft;
    popupOnLeftRead = true;
    UserSettings::getInstance().setString ("midiPopupOnLeft", onLeft ? "1" : "0");
}

//==============================================================================
int MidiRowGeometry::yOf (double v) const noexcept
{
    // The 22 pixels are the 18 above the notes and the 4 below them. v runs from 0 at the top of
    // note 127 to 1 at the bottom of note 0. With a row height of 150, proportion 1 and offset 0,
    // the area is 128 and v = 0.5 gives 64 + 18 = 82.
    const double area = rowHeight - 22;
    return proportion > 0.0 ? (int) ((v - offset) * area / proportion) + 18 : 18;
}

// The inverse of yOf, turned upside down because note numbers rise as y falls. In a row of height
// 150 with proportion 1 and offset 0, y = 82 gives (64 / 128) * 128 = 64, so note 63. The result
// is not limited to 0..127: y = 17 gives 128.
int MidiRowGeometry::noteAt (int y) const noexcept
{
    const double area = rowHeight - 22;

    if (area <= 0.0)
        return 0;

    return 127 - (int) (((y - 18) * proportion / area + offset) * 128.0);
}

int MidiRowGeometry::offsetInPixels() const noexcept
{
    // The area divided by the proportion is the height all 128 notes would take at this zoom, and
    // the offset is the share of it above the visible part. A row height of 278, proportion 0.5
    // and offset 0.25 give 256 / 0.5 * 0.25 = 128 pixels.
    return proportion > 0.0 ? juce::roundToInt ((rowHeight - 22) / proportion * offset) : 0;
}

int MidiRowGeometry::semitoneHeight() const noexcept
{
    // The fraction of a pixel is dropped, and the floor of 2 keeps keys visible in very low rows.
    // A row height of 278 at proportion 0.5 gives 512 / 128 = 4.
    return juce::jmax (2, proportion > 0.0 ? (int) ((rowHeight - 22) / proportion / 128.0) : 0);
}

MidiRowGeometry MidiRowGeometry::of (const AudioTrack& t, int rowHeight)
{
    return { rowHeight, t.midiVProp.get(), t.midiVOffset.get() };
}

//==============================================================================
KeyboardComp::KeyboardComp (TrackComponent& r, MidiToolStatus& s)
    : row (&r), dispatcher (MidiInputDevice::MidiKeyChangeDispatcher::retain()), status (s)
{
}

KeyboardComp::~KeyboardComp() = default;

// Null both when the row has been deleted and when its track is not an audio track. Callers treat
// the two alike and do nothing.
AudioTrack* KeyboardComp::getAudioTrack() const
{
    return row != nullptr ? dynamic_cast<AudioTrack*> (row->getTrack()) : nullptr;
}

MidiRowGeometry KeyboardComp::geometry() const
{
    if (auto* t = getAudioTrack())
        return MidiRowGeometry::of (*t, row->getHeight());

    return {};
}

// The geometry is measured from the row's top, while the keys start below the top bar. With the
// pop-out level with the row and a bar of 18 pixels, y = 0 here is y = 18 in the row.
int KeyboardComp::toRowY (int y) const
{
    return row != nullptr ? row->getLocalPoint (this, juce::Point<int> (0, y)).y : y;
}

int KeyboardComp::fromRowY (int rowY) const
{
    return row != nullptr ? getLocalPoint (row.getComponent(), juce::Point<int> (0, rowY)).y : rowY;
}

int KeyboardComp::getNoteAt (int y) const
{
    if (getAudioTrack() == nullptr)
        return 0;

    return geometry().noteAt (toRowY (y));
}

int KeyboardComp::getGuideChannel() const
{
    // The channel comes from the current clip's sequence, which is asked for only when the clip
    // has at least one take; in all other cases the guide notes use channel 1.
    if (auto* strip = findMidiStripFor (getAudioTrack()); strip != nullptr && strip->hasClip())
        if (strip->getMidiClip().getNumTakes (true) > 0)
            return strip->getMidiClip().getSequence().getMidiChannel();

    return 1;
}

juce::String KeyboardComp::getTooltip()
{
    return TRANS("Drag this keyboard with the left mouse button to scroll, right-click for options") + "$midikeyboardpopup";
}

void KeyboardComp::updateMouseInfo (const juce::Array<int>& notes)
{
    CRASH_TRACER;

    // Mouse moves arrive far more often than the key under the mouse changes, so an unchanged set
    // costs no repaint.
    if (notes != highlighted)
    {
        highlighted = notes;
        repaint();
    }
}

void KeyboardComp::repaintRow()
{
    // The row must be redrawn along with the keys, since both follow the same vertical position
    // stored in the track.
    repaint();

    if (row != nullptr)
        row->repaint();
}

void KeyboardComp::paint (juce::Graphics& g)
{
    if (row == nullptr || row->getWidth() == 0 || ! row->isVisible())
        return;

    const int W = getWidth();
    g.fillAll (keyboardBackground());

    auto* track = getAudioTrack();
    const auto geo = geometry();
    // Without an audio track the semitone height is 0, which also suppresses the octave labels
    // further down.
    const int s = track != nullptr ? geo.semitoneHeight() : 0;
    auto yOfLowerEdge = [&] (int note) { return (float) fromRowY (geo.lowerEdgeOf (note)); };

    // The separators between white keys: a dark line between two light ones.
    juce::RectangleList<float> dark, light;

    for (int o = 0; o <= 120; o += 12)
    {
        // The lowest octave starts at the very bottom of the note range, yOf (1.0); the others
        // start at the lower edge of their C.
        const float yb = o == 0 ? (float) fromRowY (geo.yOf (1.0)) : yOfLowerEdge (o);
        // The height of a white key, each octave being split into seven equal parts. It is
        // negative because higher notes have smaller y: an octave 70 pixels high gives k = -10.
        const float k = (yOfLowerEdge (o + 12) - yb) / 7.0f;

        for (int i = 0; i < 7; ++i)
        {
            const float y = yb + (float) i * k;
            dark.addWithoutMerging ({ 1.0f, y, (float) (W - 2), 0.5f });
            light.addWithoutMerging ({ 1.0f, y - 1.0f, (float) (W - 2), 0.5f });
            light.addWithoutMerging ({ 1.0f, y + 1.0f, (float) (W - 2), 0.5f });
        }
    }

    g.setColour (schemeColours.light);
    g.fillRectList (light);
    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0xcc));
    g.fillRectList (dark);

    const int whiteOffsets[] = { 0, 2, 4, 5, 7, 9, 11 };
    const int blackOffsets[] = { 1, 3, 6, 8, 10 };
    const int bw = juce::roundToInt (0.6 * W);
    g.setFont (juce::jmin (1.3f * (float) s, 10.0f));

    for (int o = 0; o <= 120; o += 12)
    {
        const float yb = o == 0 ? (float) fromRowY (geo.yOf (1.0)) : yOfLowerEdge (o);
        const float k = (yOfLowerEdge (o + 12) - yb) / 7.0f;

        for (int i = 0; i < 7; ++i)
        {
            if (highlighted.contains (o + whiteOffsets[i]))
            {
                // yi is the key's lower edge and the key extends upwards from it. With yi = 200
                // and k = -10 the fill runs from 190.5 to 200, leaving half a pixel for the
                // separator.
                const float yi = yb + (float) i * k;
                g.setColour (highlightColour);
                g.fillRect (juce::Rectangle<float> (1.0f, yi + 0.5f - std::abs (k), (float) (W - 2), std::abs (k) - 0.5f));
            }
        }

        // The black keys come after the white highlights because a white key is filled over the
        // full width and would otherwise cover them.
        for (int offset : blackOffsets)
        {
            // The lower edge of the next note up is the upper edge of this key, so the rectangle
            // of height s starts here.
            const int yk = (int) yOfLowerEdge (o + offset + 1);

            if (highlighted.contains (o + offset))
            {
                g.setColour (highlightColour);
                g.fillRect (0, yk, bw, s);
            }
            else
            {
                g.setColour (blackKeyColour);
                g.fillRect (0, yk, bw, s);
                g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x28));
                g.drawRect (juce::Rectangle<float> (-1.0f, (float) yk + 1.0f, (float) juce::jmax (bw, 2), (float) juce::jmax (s - 2, 0)), 1.0f);
            }

            g.setColour (schemeColours.dark);
            g.drawRect (juce::Rectangle<float> (-1.0f, (float) yk, (float) (bw + 1), (float) s), 1.0f);
        }

        // Labels are left out when a semitone is 5 pixels or less. For o = 60 the octave number is
        // 5 + getMiddleCOctave() - 5, so note 60 always carries the configured middle C octave.
        if (s > 5)
        {
            g.setColour (blackKeyColour);
            g.drawSingleLineText ("C" + juce::String (o / 12 + getMiddleCOctave() - 5),
                                  juce::roundToInt (0.7 * W), (int) (yb - (float) (s / 3)));
        }
    }

    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0x51));
    g.fillRect (W - 2, 0, 1, getHeight());
    g.setColour (schemeColours.dark);
    g.fillRect (0, 0, 1, getHeight());
    g.fillRect (W - 1, 0, 1, getHeight());
}

//==============================================================================
void KeyboardComp::mouseMove (const juce::MouseEvent& e)
{
    updateMouseInfo ({ getNoteAt (e.y) });
}

void KeyboardComp::mouseExit (const juce::MouseEvent&)
{
    updateMouseInfo ({});
}

// Records the state at the press, from which later drag positions are computed, so rounding
// doesn't build up over a drag. The end of the keyboard farther from the press becomes the fixed
// point: a press in the upper half anchors the bottom (offset + proportion, at y = height), one in
// the lower half anchors the top (offset, at y = 0).
void KeyboardComp::beginGesture (int y)
{
    auto* track = getAudioTrack();

    if (track == nullptr)
        return;

    const auto geo = geometry();
    pressY = y;
    pressOffsetPixels = geo.offsetInPixels();
    pressProportion = geo.proportion;
    const int upper = y <= getHeight() / 2 ? 1 : 0;
    anchorValue = upper * pressProportion + geo.offset;
    anchorY = getHeight() * upper;
}

// Changes the zoom while one position of the note range stays put. f says where that position
// lies: 1 at the top of the view, 0 at the bottom. With anchor 0.75, f = 0 and a new proportion of
// 0.5, the offset becomes 0.25, so the view still ends at 0.75.
void KeyboardComp::setVerticalScale (double anchor, double f, double newProportion)
{
    if (auto* track = getAudioTrack())
    {
        // The limit comes before the offset is worked out, so the anchor also holds when the zoom
        // has reached 0.1 or 1.
        const double p = juce::jlimit (0.1, 1.0, newProportion);
        track->setMidiVerticalPos (p, anchor + (f - 1.0) * p);
        repaintRow();
    }
}

// Scales the proportion at the press by the ratio of the old to the new distance from the anchor,
// so the grabbed key follows the mouse. On 200-pixel keys, a press at y = 50 anchors at 200 and d
// is -150; dragging to y = 125 makes b = -75, and the proportion doubles. Needs beginGesture
// first.
void KeyboardComp::rescaleDrag (int y)
{
    const int d = pressY - anchorY;
    const int b = y - anchorY;

    // Close to the anchor the ratio would jump wildly with each pixel, so such positions leave the
    // zoom as it is.
    if (std::abs (d) < 7 || std::abs (b) < 9)
        return;

    // Keeps the divisor on the same side as d when the mouse passes the anchor. With d = -150 and
    // b = 20 the divisor is -8, so the proportion stays positive and is then limited to 1, instead
    // of turning negative.
    const int divisor = d > 0 ? juce::jmax (b, 8) : juce::jmin (b, -8);
    setVerticalScale (anchorValue, anchorY > getHeight() / 2 ? 0.0 : 1.0, d * pressProportion / divisor);
}

void KeyboardComp::mouseDown (const juce::MouseEvent& e)
{
    auto* track = getAudioTrack();

    if (track == nullptr)
        return;

    // A command-click works on every note of the clicked pitch in the clip: if all are selected
    // already they are deselected, otherwise all are added to the selection.
    if (Mods::isCommand (e.mods))
    {
        const int n = getNoteAt (e.y);

        if (auto* strip = findMidiStripFor (track); strip != nullptr && strip->hasClip())
        {
            juce::Array<MidiNote*> ofPitch;

            for (auto* note : strip->getMidiClip().getSequence().getNotes())
                if (note->getNoteNumber() == n)
                    ofPitch.add (note);

            auto& events = strip->ensureSelectedEvents();
            // With no note of this pitch the loop leaves this true, and the branch below then sets
            // the selection to the same notes it had.
            bool allSelected = true;

            for (auto* note : ofPitch)
                allSelected = allSelected && events.isSelectedAnywhere() && events.isSelected (*note);

            if (allSelected)
            {
                // Rebuilds the selection from the notes of other pitches, which stay selected.
                juce::Array<MidiNote*> remaining;

                for (auto* note : events.selectedNotes)
                    if (! ofPitch.contains (note))
                        remaining.add (note);

                events.setSelected (strip->getSelectionManager(), remaining, false);
            }
            else
            {
                events.setSelected (strip->getSelectionManager(), ofPitch, true);
            }

            strip->repaint();
        }
    }

    pressX = e.x;
    // Started for either button, because both a command-drag with the left button and a drag with
    // the right one measure from the press.
    beginGesture (e.y);

    if (e.mods.isLeftButtonDown())
        playNoteAtMouse (e);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void KeyboardComp::mouseDrag (const juce::MouseEvent& e)
{
    if (getAudioTrack() == nullptr)
        return;

    if (e.mods.isLeftButtonDown())
    {
        if (Mods::isCommand (e.mods))
        {
            // Scrolling is relative to the offset at the press: with 100 pixels then, a press at y
            // = 80 and the mouse now at 50, the offset becomes 130 and lower notes come into view.
            if (row != nullptr)
                row->setVerticalOffset (pressOffsetPixels + pressY - e.y);

            repaint();
        }
        else
        {
            // Without the command key a left drag plays each key it crosses, as a glissando.
            playNoteAtMouse (e);
        }
    }
    else if (e.mods.isRightButtonDown())
    {
        rescaleDrag (e.y);
    }
}

void KeyboardComp::mouseUp (const juce::MouseEvent& e)
{
    CRASH_TRACER;
    // Forgets the last key, so that pressing the same one again sounds it; playNoteAtMouse ignores
    // a repeated note.
    lastNotePlayed = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (auto* track = getAudioTrack())
        track->turnOffGuideNotes (getGuideChannel());

    // The right button also rescales by dragging, so the menu opens only if the mouse stayed put.
    // The guide notes are already off by then and don't sound on behind the menu.
    if (! e.mouseWasDraggedSinceMouseDown() && e.mods.isPopupMenu())
        showOptionsMenu();
}

void KeyboardComp::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    CRASH_TRACER;
    auto* track = getAudioTrack();

    if (track == nullptr || getHeight() <= 0)
        return;

    const auto geo = geometry();
    const float dy = wheel.deltaY;

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // The note position under the mouse is the fixed point of the zoom: at a quarter of the
        // height, f = 0.25 and the anchor lies a quarter into the visible range. A deltaY of 1.25
        // halves the proportion, as 2 to the power of 0.8 * 1.25 is 2.
        const double f = e.y / (double) getHeight();
        setVerticalScale (geo.proportion * f + geo.offset, 1.0 - f, geo.proportion / std::pow (2.0, 0.8 * dy));
    }
    else if (row != nullptr)
    {
        // A deltaY of 0.5 moves the view by 40 pixels towards the higher notes.
        row->setVerticalOffset (juce::roundToInt (-80.0 * dy + geo.offsetInPixels()));
        repaint();
    }

    if (auto* strip = findMidiStripFor (track))
        strip->notifyStripChanged();
}

void KeyboardComp::playNoteAtMouse (const juce::MouseEvent& e)
{
    const int a = getNoteAt (e.y);

    // Called for each mouse move of a drag; the note is restarted only when the mouse reaches
    // another key.
    if (a == lastNotePlayed)
        return;

    if (a != status.lastNoteNumber)
    {
        status.lastNoteNumber = juce::jlimit (0, 127, a);
        status.notifyPropertyChanged();
    }

    lastNotePlayed = a;
    const juce::Array<int> notes { a };
    // The velocity follows the horizontal position, from 0 at the left edge to 127 at the right: x
    // = 14 on keys 42 wide gives 42.
    const juce::Array<int> velocities { getWidth() > 0 ? juce::roundToInt (e.x / (double) getWidth() * 127.0) : 0 };
    updateMouseInfo (notes);

    // During step entry the key is lit and the status listeners hear of the note, but nothing is
    // sounded or dispatched from here.
    if (status.stepEntryEnabled)
        return;

    if (auto* track = getAudioTrack())
    {
        track->playGuideNotes (notes, getGuideChannel(), velocities, true);
        dispatcher->dispatch (track, notes, velocities);
    }
}

void KeyboardComp::showOptionsMenu()
{
    auto* track = getAudioTrack();

    if (track == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, TRANS("Show 1 octave"));
    menu.addItem (2, TRANS("Show 2 octaves"));
    menu.addItem (3, TRANS("Show 3 octaves"));
    menu.addItem (4, TRANS("Show 4 octaves"));
    menu.addItem (10, TRANS("Show full scale"));
    menu.addSeparator();
    menu.addItem (1000, TRANS("Show keyboard to left of the track"), true, isMidiPopupOnLeft());

    const int r = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition());

    if (r >= 1 && r <= 10)
    {
        // The item id is the number of octaves, so "Show 2 octaves" sets the proportion to 24 /
        // 128 = 0.1875. The offset stays, which keeps the top of the view in place.
        track->setMidiVerticalPos (juce::jmin (12 * r, 128) / 128.0, track->midiVOffset.get());
        repaintRow();
    }
    else if (r == 1000)
    {
        setMidiPopupOnLeft (! isMidiPopupOnLeft());

        // The row is checked again here, since it may have been deleted while the menu was open.
        if (row != nullptr)
            row->resized();
    }
}

//==============================================================================
KeyboardResizerComp::KeyboardResizerComp (bool top, KeyboardComp& k)
    : isTop (top), keys (k)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

juce::String KeyboardResizerComp::getTooltip()
{
    return TRANS("Drag this button up/down to rescale the keyboard");
}

void KeyboardResizerComp::mouseDown (const juce::MouseEvent& e)
{
    // The gesture works in the coordinates of the keys. A position on the top bar becomes negative
    // there, so it counts as the upper half and anchors the bottom; the bottom bar lies below the
    // keys and anchors the top.
    keys.beginGesture (keys.getLocalPoint (this, e.getPosition()).y);
}

void KeyboardResizerComp::mouseDrag (const juce::MouseEvent& e)
{
    keys.rescaleDrag (keys.getLocalPoint (this, e.getPosition()).y);
}

void KeyboardResizerComp::mouseUp (const juce::MouseEvent& e)
{
    repaint();

    // A finished drag has already done its work; what follows is for plain clicks.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (e.mods.isPopupMenu())
    {
        keys.showOptionsMenu();
        return;
    }

    // The hint shows on the 2nd click, then on the 18th, the 34th and so on. The count is shared
    // by the bars of all pop-outs, and its wrap at 65536 keeps the rhythm, being a multiple of 16.
    if (++barClickCount % 16 == 2)
        BubbleController::showBubbleMessage (TRANS("Don't click this button! Drag it up or down instead!"), this);
}

void KeyboardResizerComp::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto c = schemeColours.midiEditorToolbarBackground;

    // Laying the colour over itself makes a translucent bar more opaque under the mouse; a fully
    // opaque colour would not change.
    if (isMouseOverOrDragging())
        c = c.overlaidWith (c);

    g.fillAll (c);
    g.setColour (c);
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, w - 2.0f, h - 2.0f), 1.0f);

    // p is the height of the triangle's base and q that of its tip, so the top bar's triangle
    // points up and the bottom bar's points down.
    const float p = isTop ? 0.6f : 0.4f, q = isTop ? 0.3f : 0.7f;
    juce::Path triangle;
    triangle.addTriangle (0.38f * w, p * h, 0.62f * w, p * h, 0.5f * w, q * h);
    g.setColour ((isMouseButtonDown() ? schemeColours.dark : schemeColours.light).withAlpha ((juce::uint8) 0x99));
    g.fillPath (triangle);
}

//==============================================================================
MidiPopoutKeyboard::MidiPopoutKeyboard (TrackComponent& r, MidiToolStatus& s)
    : row (&r), status (s), keys (r, s), topBar (true, keys), bottomBar (false, keys)
{
    addAndMakeVisible (keys);
    addAndMakeVisible (topBar);
    addAndMakeVisible (bottomBar);
    startTimer (300);
}

MidiPopoutKeyboard::~MidiPopoutKeyboard()
{
    // Guide notes still sounding are turned off here, while the keys and the row can still be
    // reached. The toolbar holds a pointer to this pop-out, so it must go first.
    hidePopup();
    toolbar.reset();
}

void MidiPopoutKeyboard::deletePopoutOf (const TrackComponent& r)
{
    // Asking for the list without creating it avoids bringing one to life just to find it empty,
    // for instance during shutdown. The loop runs backwards because removing shifts the later
    // entries.
    if (auto* list = PopoutList::getInstanceWithoutCreating())
        for (int i = list->popouts.size(); --i >= 0;)
            if (list->popouts[i]->row == &r)
                list->popouts.remove (i);
}

void MidiPopoutKeyboard::deleteAllPopouts()
{
    if (auto* list = PopoutList::getInstanceWithoutCreating())
        list->popouts.clear();
}

MidiPopoutKeyboard* MidiPopoutKeyboard::findFor (const TrackComponent& r)
{
    if (auto* list = PopoutList::getInstanceWithoutCreating())
        for (auto* p : list->popouts)
            if (p->row == &r)
                return p;

    return nullptr;
}

void MidiPopoutKeyboard::toggleAllToolbars()
{
    auto* app = QuorvelleApp::getApp();

    if (app == nullptr)
        return;

    for (auto* window : app->getWindowManager().getMainWindows())
    {
        auto* strip = window->getContent().getCurrentStripWindow();
        auto* list = strip != nullptr ? dynamic_cast<TrackComponentHolder*> (strip->getTrackList()) : nullptr;

        if (list == nullptr)
            continue;

        // Each visible pop-out flips its own toolbar, so toolbars in different states stay
        // different. Rows without a pop-out, or whose pop-out is hidden, are passed over.
        for (int i = 0; i < list->getNumRows(); ++i)
            if (auto* popout = findFor (*list->getRow (i)); popout != nullptr && popout->isVisible())
                if (auto* bar = popout->getToolbar())
                    bar->setVisible (! bar->isVisible());
    }
}

MidiPopoutKeyboard* MidiPopoutKeyboard::showFor (TrackComponent& r, MidiStrip& strip)
{
    CRASH_TRACER;
    auto& list = PopoutList::getInstance()->popouts;
    auto* popout = findFor (r);

    // Besides the other pop-out of the same track list, this clears out those whose row has been
    // deleted.
    if (popout == nullptr)
    {
        // A track list has one pop-out at a time.
        for (int i = list.size(); --i >= 0;)
            if (list[i]->getParentComponent() == r.getParentComponent() || list[i]->row == nullptr)
                list.remove (i);

        popout = list.add (new MidiPopoutKeyboard (r, MidiToolStatus::getInstance()));
    }

    // Placing comes first, because it gives the pop-out its parent, and mouseEnteredStrip creates
    // the toolbar only when there is one.
    popout->placeBeside (strip);
    popout->mouseEnteredStrip();
    return popout;
}

TrackComponent* MidiPopoutKeyboard::getRow() const noexcept
{
    return row.getComponent();
}

void MidiPopoutKeyboard::placeBeside (MidiStrip& strip)
{
    auto* r = row.getComponent();

    if (r == nullptr)
        return;

    auto* parent = r->getParentComponent();

    if (parent == nullptr)
        return;

    // Added without being shown; mouseEnteredStrip makes it visible once it has its bounds.
    if (getParentComponent() != parent)
        parent->addChildComponent (this);

    auto& lane = r->getTrackItemHolder();
    const int laneLeft = parent->getLocalPoint (&lane, juce::Point<int> (0, 0)).x;
    const int stripLeft = parent->getLocalPoint (&strip, juce::Point<int> (0, 0)).x;
    // On the strip's side the keyboard never goes further left than the lane's start, even when
    // the strip is scrolled past it: with the lane at 200, a strip at -50 gives 200, and one at
    // 320 gives 320 and an x of 278.
    const int right = isMidiPopupOnLeft() ? laneLeft : juce::jmax (laneLeft, stripLeft);
    const int top = parent->getLocalPoint (r, juce::Point<int> (0, 0)).y;
    setBounds (right - 42, top, 42, r->getHeight());
    toFront (false);
}

// Returns false only when the keyboard belongs beside a strip and the mouse is over neither a
// strip nor this pop-out; the bounds are then left alone. A missing row or parent counts as true,
// as there is nothing to follow.
bool MidiPopoutKeyboard::followRow (juce::Component* underMouse)
{
    CRASH_TRACER;
    auto* r = row.getComponent();
    auto* parent = getParentComponent();

    if (r == nullptr || parent == nullptr)
        return true;

    auto& lane = r->getTrackItemHolder();
    juce::Rectangle<int> area (r->getLocalPoint (&lane, juce::Point<int>()).x - 42, 0, 42, r->getHeight());

    if (! isMidiPopupOnLeft())
    {
        bool found = false;

        // Walks up from the component under the mouse, since that may be a child deep inside a
        // strip.
        for (auto* c = underMouse; c != nullptr && ! found; c = c->getParentComponent())
        {
            if (c == this)
            {
                found = true;
            }
            else if (dynamic_cast<MidiStrip*> (c) != nullptr)
            {
                area.setX (r->getLocalPoint (c, juce::Point<int>()).x - 42);
                found = true;
            }
        }

        if (! found)
            return false;
    }

    setBounds (parent->getLocalArea (r, area));
    moved();   // the toolbar follows even when only the row's height changed
    mouseEnteredStrip();
    return true;
}

void MidiPopoutKeyboard::mouseEnteredStrip()
{
    CRASH_TRACER;
    setVisible (true);

    // hidePopup deletes the toolbar, so it is built anew each time the pop-out comes back.
    if (toolbar == nullptr && row != nullptr && getParentComponent() != nullptr)
    {
        toolbar = std::make_unique<MidiStripToolbar> (this, &row->getSelectionManager());
        // The toolbar is a sibling of the pop-out, not its child, so it can lie outside the
        // pop-out's 42 pixels without being clipped.
        getParentComponent()->addChildComponent (*toolbar);

        if (UserSettings::getInstance().getBool ("autoShowMidiToolbar", true))
            toolbar->setVisible (true);

        // The pop-out may have received its bounds before the toolbar existed, so the toolbar has
        // to be positioned here.
        moved();
    }

    if (toolbar != nullptr)
        toolbar->toFront (false);

    // Restarts the countdown, so the next check for hiding is a full 300 ms away.
    startTimer (300);
}

void MidiPopoutKeyboard::moved()
{
    if (toolbar == nullptr || row == nullptr || toolbar->getParentComponent() == nullptr)
        return;

    // The row's clips draw their notes from 18 pixels below its top to 4 above its bottom:
    // the toolbar goes just above the row, or just below it where there is no room above,
    // and only where neither fits over the clips' headers at the row's top.
    auto* parent = toolbar->getParentComponent();
    const int rowTop = parent->getLocalPoint (row.getComponent(), juce::Point<int>()).y;
    const int rowBottom = rowTop + row->getHeight(), h = toolbar->getHeight();
    int top = rowTop - h;

    // With the row from 20 to 120 and a toolbar 30 high, above would be -10, so it goes to 120 if
    // the parent is at least 150 high, and otherwise to 20.
    if (top < 0)
        top = rowBottom + h <= parent->getHeight() ? rowBottom : std::max (0, rowTop);

    toolbar->setTopLeftPosition (getRight(), top);
}

void MidiPopoutKeyboard::updateMouseInfo (const juce::Array<int>& notes)
{
    if (notes == lastMouseInfo)
        return;

    lastMouseInfo = notes;
    keys.updateMouseInfo (notes);
    keys.repaint();
}

void MidiPopoutKeyboard::hidePopup()
{
    if (isVisible())
    {
        if (auto* track = keys.getAudioTrack())
            track->turnOffGuideNotes (keys.getGuideChannel());

        setVisible (false);
    }

    // Outside the visibility check, so the toolbar also goes when the pop-out was already hidden.
    toolbar.reset();
}

void MidiPopoutKeyboard::resized()
{
    const int W = getWidth();
    int h = getHeight();

    if (row != nullptr && row->findParentComponentOfClass<TrackComponentHolder>() != nullptr)
    {
        // The keys line up with the note editor above the strip's lane: the velocity
        // lane is the one the strips show below it.
        auto& vs = row->getTrackItemHolder().getViewState();

        // With a height of 200 and a velocity share of 0.25, 150 pixels remain: 18 for each bar
        // and 114 for the keys between them.
        if (status.showVelocities)
            h -= juce::jmin (h, juce::roundToInt (h * vs.midiVelocityHeight.get()));
    }

    // The top bar takes its space first, then the bottom bar, and the keys get the rest, so no
    // height goes negative: with 10 pixels left, the top bar gets all 10 and the others none.
    const int t = juce::jmin (h, 18);
    const int b = juce::jmin (h - t, 18);
    topBar.setBounds (0, 0, W, t);
    bottomBar.setBounds (0, h - b, W, b);
    keys.setBounds (0, t, W, h - t - b);
}

void MidiPopoutKeyboard::paintOverChildren (juce::Graphics& g)
{
    // An empty bar is left out, so the frame spans only what is there; with both present it
    // encloses the keys as well.
    auto area = topBar.getBounds().isEmpty() ? bottomBar.getBounds()
                                             : (bottomBar.getBounds().isEmpty() ? topBar.getBounds()
                                                                                 : topBar.getBounds().getUnion (bottomBar.getBounds()));
    g.setColour (schemeColours.dark);
    g.drawRect (area, 1);
}

void MidiPopoutKeyboard::mouseMove (const juce::MouseEvent&)
{
    startTimer (300);
}

void MidiPopoutKeyboard::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    keys.mouseWheelMove (e.getEventRelativeTo (&keys), wheel);
}

void MidiPopoutKeyboard::timerCallback()
{
    CRASH_TRACER;
    auto* r = row.getComponent();

    // With its row gone the pop-out can only hide; it stays in the list until showFor or
    // deleteAllPopouts removes it.
    if (r == nullptr)
    {
        setVisible (false);
        stopTimer();
        return;
    }

    // An open menu or a held button keeps the pop-out up, so a drag may leave the keyboard without
    // it vanishing midway. The timer keeps running and checks again later.
    if (juce::Component::getCurrentlyModalComponent() != nullptr
         || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    auto* track = dynamic_cast<AudioTrack*> (r->getTrack());

    if (track == nullptr)
        return;

    bool hasMidi = false;

    for (auto* c : track->getClips())
        hasMidi = hasMidi || c->isMidi();

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const auto mr = r->getLocalPoint (nullptr, mouse);
    const auto mp = getLocalPoint (nullptr, mouse);
    // The area that counts reaches from the pop-out's left edge to the row's right edge over the
    // row's height, so moving between keyboard and clips doesn't hide it.
    bool over = (mp.x >= 0 && mr.y >= 0 && mr.x < r->getWidth() && mr.y < r->getHeight()) || contains (mp);

    // The toolbar stands outside the row (clear of its notes): the mouse on it still counts.
    if (! over && toolbar != nullptr)
        over = toolbar->contains (toolbar->getLocalPoint (nullptr, mouse));

    // The mouse position alone isn't enough: the pop-out also goes when the track has no MIDI clip
    // left or no strip is found for it. Repeated calls while hidden do no harm.
    if (! (over && hasMidi && findMidiStripFor (track) != nullptr))
        hidePopup();
}
