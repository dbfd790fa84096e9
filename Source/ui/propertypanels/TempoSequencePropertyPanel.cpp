// The panel of the whole tempo curve.

#include "TempoSequencePropertyPanel.h"
#include "../edit/TrackComponent.h"
#include "../edit/TrackComponentHolder.h"
#include "../edit/TrackItemHolder.h"
#include "../edit/TrackViewHelpers.h"
#include "../edit/StripWindow.h"
#include "../edit/automation/TempoCurveEditor.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/WindowManager.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoCurveClipboard.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Edits a tempo curve as a whole: it shifts or scales the tempos, deletes points, and copies and
// pastes sections. A slider drag runs from setProperty through dragValue to applyValueDragStep,
// which opens a value gesture on the curve's editor, applies each step there and closes the
// gesture when the value contains "release". The marked-region switch and the gesture flag are
// static, so they are shared by all panels of this class and last from one call to the next.
// Pasting picks the tempo sections out of the clipboard and passes over other entries.
bool TempoSequenceSelectableClass::onlyInMarkedRegion = false;
bool TempoSequenceSelectableClass::valueGestureUnderWay = false;

namespace
{
    // Stands for "no end": 10000000000 seconds is more than 300 years, so a range from 0 up to it
    // takes in the whole of a real curve.
    constexpr double wholeCurveEnd = 10000000000.0;

    // The tag is matched in any mix of upper and lower case. The paste menu and
    // pasteTempoCurveSections both use this test, so they agree on what counts as a section.
    bool isTempoCurveSection (const juce::XmlElement& e)
    {
        return e.getTagName().equalsIgnoreCase ("TEMPOCURVESECTION");
    }

    bool clipboardHasTempoCurveSection()
    {
        for (auto* e : Clipboard::getInstance()->getItems())
            if (e != nullptr && isTempoCurveSection (*e))
                return true;

        return false;
    }

    // Null when nothing is selected or the first object is not a tempo sequence; later objects are
    // not looked at.
    TempoSequence* firstTempoSequence (const SelectableList& selection)
    {
        return selection.isEmpty() ? nullptr : dynamic_cast<TempoSequence*> (selection.getFirst());
    }

    // Both ends belong to the range: with points at 2.0 and 5.0, the range 5.0 to 8.0 contains
    // one.
    bool hasPointBetween (TempoSequence& seq, double start, double end)
    {
        for (int i = 0; i < seq.getNumTempos(); ++i)
        {
            const double t = seq.getTempo (i)->getStartTime();

            if (t >= start && t <= end)
                return true;
        }

        return false;
    }

    /** x rounded to the nearest whole number, halves to the even one. */
    int roundHalfToEven (double x)
    {
        // Relies on the default floating-point rounding mode, in which 2.5 gives 2, 3.5 gives 4
        // and -2.5 gives -2.
        return (int) std::nearbyint (x);
    }
}

//==============================================================================
UIPropertySet TempoSequenceSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Displace Curve"),
                                                    TRANS("Adds/Subtracts from the values of points in the curve"),
                                                    selection, true, -280.0, 280.0, 0.56), 0, 0, 14, 1);
    // The value is a power of ten, worked out in dragValue, so the range of -1 to 1 means factors
    // from 0.1 to 10, with 0 leaving the curve as it is.
    set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Scale Curve"),
                                                    TRANS("Scales the values of points in the curve by using a multiplication factor"),
                                                    selection, true, -1.0, 1.0, 0.003), 0, 1, 14, 1);
    set.addToggleButtonProperty (PropertyID ("Only Displace/Scale the Marked Region"), {}, 3, 0, 3, 14);
    set.addButtonProperty (PropertyID ("Delete Points from Curve<p>"),
                           TRANS("Deletes all the points from the curve, or just a subset"), 2, 22, 0, 10);
    set.addButtonProperty (PropertyID ("Copy Marked Region to Clipboard"),
                           TRANS("Copy the marked section of the curve to the clipboard") + " %%copy%%", 1, 22, 2, 10);
    set.addButtonProperty (PropertyID ("Paste from Clipboard<p>"),
                           TRANS("Paste any curves on the clipboard in at the cursor position"), 1, 22, 3, 10);
    return set;
}

// The switch is the one row with a lasting value. The sliders carry the distance of a drag, which
// is applied to the curve and not kept here.
juce::var TempoSequenceSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (is (params.propertyID, "Only Displace/Scale the Marked Region"))
        return onlyInMarkedRegion;

    return {};
}

void TempoSequenceSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    // The marked region comes from the view state and pasting needs it too, so without one no row
    // does anything, not even the switch.
    if (params.editViewState == nullptr)
        return;

    auto& view = *params.editViewState;
    const auto& id = params.propertyID;

    if (is (id, "Copy Marked Region to Clipboard"))
    {
        TrackViewHelpers::invokeCommand (copyCommand);
    }
    else if (is (id, "Paste from Clipboard<p>"))
    {
        const bool any = clipboardHasTempoCurveSection();
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Paste curves in at cursor position"), 1, pasteCommand, TrackViewHelpers::getCommandManager(), any);
        addItemWithShortcut (m, TRANS("Paste curves in to fit between in/out markers"), 2, 0, nullptr, any);
        const int r = showMenuAtButtonUnderMouse (m);

        // Item 1 goes through the application's paste command, while item 2 calls the paste
        // directly, because pasteClipboard always passes false for fit. A dismissed menu gives 0
        // and matches neither.
        if (r == 1)
            TrackViewHelpers::invokeCommand (pasteCommand);
        else if (r == 2)
            pasteTempoCurveSections (params.selection, view, true);
    }
    else if (is (id, "Delete Points from Curve<p>"))
    {
        if (auto* seq = firstTempoSequence (params.selection))
            deletePoints (params, *seq);
    }
    else if (is (id, "Only Displace/Scale the Marked Region"))
    {
        onlyInMarkedRegion = (bool) params.value;
    }
    else if (is (id, "Displace Curve") || is (id, "Scale Curve"))
    {
        if (auto* seq = firstTempoSequence (params.selection))
            dragValue (params, *seq, is (id, "Scale Curve"));
    }
}

// The marked region is read after the menu has closed. Dismissing the menu gives 0, which no
// branch handles, so the curve stays unchanged.
void TempoSequenceSelectableClass::deletePoints (const SetPropertyParams& params, TempoSequence& seq)
{
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Delete all points from the curve"), 1, 0, nullptr);
    addItemWithShortcut (m, TRANS("Delete points within the marked region"), 2, 0, nullptr);
    addItemWithShortcut (m, TRANS("Delete points in the marked region and close the gap"), 3, 0, nullptr);
    const int r = showMenuAtButtonUnderMouse (m);

    const auto region = params.editViewState->getMarkedRegion();
    const double lo = region.getStart(), hi = region.getEnd();

    if (r == 1)
    {
        seq.removeTemposBetween (0.0, wholeCurveEnd);
    }
    else if (r == 2)
    {
        // Checked first so that the user gets a message when the region holds no points, instead
        // of a command that seems to do nothing.
        if (hasPointBetween (seq, lo, hi))
            seq.removeTemposBetween (lo, hi);
        else
            showBubbleMessageError (TRANS("Couldn't find any points inside the marked region"));
    }
    else if (r == 3)
    {
        // The later points are remembered by counted pointer, not by index, because the removal
        // renumbers them: if points 1 and 2 of 0 to 4 go, the old point 3 becomes point 1.
        juce::ReferenceCountedArray<TempoSetting> after;

        for (int i = 0; i < seq.getNumTempos(); ++i)
            if (seq.getTempo (i)->getStartTime() > hi)
                after.add (seq.getTempo (i));

        // Both positions are converted before the removal, because taking tempos away changes how
        // times map to beats.
        const double beatsAtLo = seq.timeToBeats (lo), beatsAtHi = seq.timeToBeats (hi);
        seq.removeTemposBetween (lo, hi);
        // The result is negative, so that the later points move back, and it is in whole beats: a
        // region from beat 4 to beat 8 gives -4, and one from beat 4 to beat 9.5 gives -5.5,
        // rounded to -6.
        const int delta = roundHalfToEven (beatsAtLo - beatsAtHi);

        for (auto* t : after)
        {
            // The index is looked up again for each point, since the removal and the moves before
            // it may have changed it. The points are taken in sequence order, so an earlier one
            // has moved back before the next one follows.
            for (int i = 0; i < seq.getNumTempos(); ++i)
                if (seq.getTempo (i) == t)
                {
                    seq.moveTempoStart (i, delta);
                    break;
                }
        }
    }
}

//==============================================================================
TempoCurveEditor* TempoSequenceSelectableClass::findTempoCurveEditor (Edit& edit)
{
    // Follows the chain from the application to the edit's tab, its strip window, the track list
    // and the tempo track's row, which holds the editor. Any link may be missing, and the result
    // is then null; applyValueDragStep does nothing in that case, so the sliders need an existing
    // editor to have an effect.
    auto* app = QuorvelleApp::getApp();
    auto* tab = app != nullptr ? app->getWindowManager().findEditTabForEdit (&edit) : nullptr;

    if (tab == nullptr || tab->getEdit() != &edit || tab->getStripWindow() == nullptr)
        return nullptr;

    auto* tempoTrack = edit.getTempoTrack();
    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    auto* row = tempoTrack != nullptr && list != nullptr ? list->getRowFor (tempoTrack) : nullptr;

    return row != nullptr ? row->getTrackItemHolder().getTempoCurveEditor() : nullptr;
}

void TempoSequenceSelectableClass::dragValue (const SetPropertyParams& params, TempoSequence& seq, bool scale)
{
    double start = 0.0, end = wholeCurveEnd;

    if (onlyInMarkedRegion)
    {
        const auto region = params.editViewState->getMarkedRegion();
        start = region.getStart();
        end = region.getEnd();
    }

    // The value may be text, as the test for "release" further on shows; JUCE then converts the
    // number at its start.
    const float v = (float) (double) params.value;
    // Scaling passes 10 to the power v with no offset: 0 gives 1, 0.3 gives about 2 and -1 gives
    // 0.1. Displacing passes a factor of 1 and v itself as the offset.
    applyValueDragStep (seq, params.value, scale ? std::pow (10.0f, v) : 1.0f, scale ? 0.0f : v,
                        start, end, valueGestureUnderWay);
}

// One step of a scaling or displacing drag. The caller owns the gesture flag and has to pass the
// same one for all steps, ending with a value that contains "release"; otherwise the gesture stays
// open. When the edit or its editor is gone, the method returns before it touches the flag.
void TempoSequenceSelectableClass::applyValueDragStep (TempoSequence& seq, const juce::var& value, float factor, float offset,
                                                       double start, double end, bool& gestureUnderWay)
{
    if (! Selectable::isAlive (&seq.getEdit()))
        return;

    auto* editor = findTempoCurveEditor (seq.getEdit());

    if (editor == nullptr)
        return;

    // Each step of a drag carries the slider's distance from its press, so every step
    // is taken from the tempos the curve had when the drag began; a gesture left open
    // by an editor since deleted starts again on this one.
    if (! gestureUnderWay || ! editor->isInValueGesture())
    {
        gestureUnderWay = true;
        editor->beginValueGesture();
    }

    // The message appears just while a mouse button is down, and the step carries on after it,
    // because the release has to reach the end of the method to close the gesture.
    if (! hasPointBetween (seq, start, end) && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
            BubbleController::showBubbleMessage (TRANS("This region of the curve doesn't contain any points to move"),
                                                 under, under->getLocalBounds());

    // A scaling drag back at its starting point has a factor of 1 and an offset of 0. It takes the
    // offset branch, which comes to the same as scaling by 1.
    if (factor != 1.0f)
        editor->scaleValues (factor, start, end);
    else
        editor->offsetValues (offset, start, end);

    editor->repaint();

    // Tested after the values have been applied, so the slider's final position still counts as
    // part of the gesture.
    if (value.toString().contains ("release"))
    {
        gestureUnderWay = false;
        editor->endValueGesture();
    }
}

//==============================================================================
void TempoSequenceSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    if (params.editViewState == nullptr)
        return;

    const auto region = params.editViewState->getMarkedRegion();
    const double lo = region.getStart(), hi = region.getEnd();
    // Keeps a sequence that occurs twice among the items from being copied twice.
    juce::Array<TempoSequence*> done;

    for (auto* s : params.items)
    {
        auto* seq = dynamic_cast<TempoSequence*> (s);

        if (seq == nullptr || done.contains (seq))
            continue;

        done.add (seq);

        // A region shorter than 0.01 seconds is refused: 4.0 to 4.005 is too short, 4.0 to 4.02 is
        // copied. The region is the same for all sequences, so this ends the whole copy. As the
        // test sits inside the loop, the message does not appear when no tempo sequence is among
        // the items.
        if (hi < lo + 0.01)
        {
            showBubbleMessageError (TRANS("The marked region of this curve was too short to copy to the clipboard"));
            return;
        }

        // A null section adds nothing. release() gives up ownership, so from here on the list is
        // responsible for the element.
        if (auto section = copyTempoSection (*seq, lo, hi))
            params.list.add (section.release());
    }
}

bool TempoSequenceSelectableClass::pasteClipboard (const SelectableList& selection, EditViewState* view)
{
    return view != nullptr && pasteTempoCurveSections (selection, *view, false);
}

// Returns true when at least one section was pasted. Null entries and those of other kinds are
// skipped, so a clipboard without tempo sections gives false and leaves the curve alone.
bool TempoSequenceSelectableClass::pasteTempoCurveSections (const SelectableList& selection, EditViewState& view, bool fit)
{
    CRASH_TRACER;
    auto* seq = firstTempoSequence (selection);
    const auto& items = Clipboard::getInstance()->getItems();

    if (seq == nullptr || items.isEmpty())
        return false;

    bool pasted = false;

    for (auto* e : items)
    {
        if (e == nullptr || ! isTempoCurveSection (*e))
            continue;

        // Without fitting, the marked region is not consulted, so a short or empty one does not
        // stop the paste; the range is passed as 0.0 to 0.0.
        if (! fit)
        {
            pasteTempoSection (*seq, *e, view, 0.0, 0.0);
            pasted = true;
            continue;
        }

        const auto region = view.getMarkedRegion();

        // Fitting needs more than 0.01 seconds between the markers, so 2.0 to 2.005 is refused
        // with a message. With several sections on the clipboard, each is fitted to the marked
        // region in turn, not placed one after another.
        if (! (region.getStart() < region.getEnd() - 0.01))
        {
            showBubbleMessageError (TRANS("The marked region was too short to paste into"));
            return false;
        }

        pasteTempoSection (*seq, *e, view, region.getStart(), region.getEnd());
        pasted = true;
    }

    return pasted;
}
