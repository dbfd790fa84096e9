// The comp editor: rows of the comp and its takes, the hover test that picks what a drag
// does, the gestures, and its painting.
#include "CompEditor.h"
#include "StripComponent.h"
#include "WarningComponent.h"
#include "../CompEditing.h"

#include "../../ColourScheme.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // A section stores only its end; it starts where the one before it ends, and the first starts
    // at 0.
    double getEndTimeOf (const juce::ValueTree& section)    { return section[ModelIds::endTime]; }
    // A section without the property reads as -1, the number mouseDrag passes to addSection for a
    // silent stretch.
    int getTakeIndexOf (const juce::ValueTree& section)     { return section.getProperty (ModelIds::takeIndex, -1); }
}

CompEditor::CompEditor (StripComponent& s, CompManager& cm, int beats)
    : strip (s), compManager (cm), useBeats (beats), compManagerRef (&cm)
{
    // The take numbers are painted only while the mouse is over or pressed, so a repaint is needed
    // whenever that changes.
    setRepaintsOnMouseActivity (true);
}

CompEditor::~CompEditor()
{
    warning.reset();
    // compManager is a plain reference kept alive by this pointer, so nothing may use it after
    // this release.
    compManagerRef = nullptr;
}

// The sign is rebuilt only when its text differs, so repeated calls with the same warning keep the
// existing component. The closing resized() is what gives a newly made sign its bounds.
void CompEditor::updateWarning()
{
    const auto text = compManager.getWarning();

    if (text.isEmpty())
    {
        warning.reset();
    }
    else if (warning == nullptr || warning->getMessage() != text)
    {
        warning = std::make_unique<WarningComponent> (text);
        addAndMakeVisible (*warning);
    }
    else
    {
        warning->setVisible (true);
    }

    resized();
}

void CompEditor::resized()
{
    // The scale for audio positions: a view from 2 to 4 over 200 pixels gives 0.01 per pixel. It
    // depends on the visible range too, so after a change to visibleStart or visibleEnd it is
    // stale until this runs again.
    unitsPerPixel = getWidth() > 0 ? (visibleEnd - visibleStart) / getWidth() : 1.0;

    if (warning != nullptr)
    {
        const int h = getHeight();
        warning->setBounds (1, h - 16 - juce::jmin (h, 14), juce::jmin (getWidth(), 14), juce::jmin (h, 14));
    }
}

//==============================================================================
double CompEditor::getContentStartBeat() const
{
    auto& clip = compManager.clip;
    // A clip at 10 s with an offset of 2 s has content that begins at 8 s, which is beat 16 at a
    // steady 120 quarter-note beats a minute.
    return clip.edit.getTempoSequence().timeToBeats (clip.getStartTime() - clip.getOffset());
}

double CompEditor::xToPosition (double x) const
{
    if (useBeats == 0)
        return visibleStart + x * unitsPerPixel;

    // Beats have no fixed width in pixels when the tempo changes, so x becomes an edit time
    // between the strip's edges first, and only then a beat counted from the content's start.
    const double w = juce::jmax (1, strip.getWidth());
    const double t = strip.leftEdgeTime + (strip.rightEdgeTime - strip.leftEdgeTime) * x / w;
    return compManager.clip.edit.getTempoSequence().timeToBeats (t) - getContentStartBeat();
}

// The inverse of xToPosition, up to rounding to a whole pixel. A view without length gives 0
// instead of a division by zero.
int CompEditor::positionToX (double position) const
{
    if (useBeats == 0)
        return unitsPerPixel != 0.0 ? juce::roundToInt ((position - visibleStart) / unitsPerPixel) : 0;

    const double t = compManager.clip.edit.getTempoSequence().beatsToTime (position + getContentStartBeat());
    const double span = strip.rightEdgeTime - strip.leftEdgeTime;
    return span > 0.0 ? juce::roundToInt (strip.getWidth() * (t - strip.leftEdgeTime) / span) : 0;
}

int CompEditor::getNumRows() const
{
    return compManager.getNumTakes() + 1;
}

int CompEditor::getRowAt (int y) const
{
    // Integer division makes the top row -1: at height 90 with two takes a row is 91 / 3 = 30
    // pixels, and y 65 gives 65 / 30 - 1 = take 1.
    const int rowHeight = juce::jmax (1, juce::jmax (1, getHeight() + 1) / getNumRows());
    return y / rowHeight - 1;
}

juce::Range<int> CompEditor::getRowExtent (int row) const
{
    // Both edges round the same fractional height, so neighbouring rows meet without gap or
    // overlap: 100 pixels with two takes give 0 to 33, 33 to 67 and 67 to 100.
    const double rowHeight = getHeight() / (double) getNumRows();
    const int start = juce::roundToInt ((row + 1) * rowHeight);
    return { start, juce::jmax (start, juce::roundToInt ((row + 2) * rowHeight)) };
}

//==============================================================================
void CompEditor::updateHoverState (juce::Point<int> p)
{
    mode = none;
    const double t = xToPosition (p.x);
    const int row = getRowAt (p.y);

    const auto timeAtX = [this] (double x) { return xToPosition (x); };
    const auto hit = useBeats == 0 ? CompEditing::getEdgeWindow (timeAtX, p.x, visibleEnd)
                                   : CompEditing::getEdgeWindow (timeAtX, p.x);

    bool startsTake = false;
    const int edge = compManager.findSectionEdge (hit, row, startsTake);

    // An edge within reach wins over the section beneath it; otherwise a boundary could not be
    // grabbed from inside a section.
    if (edge >= 0)
    {
        sectionIndex = edge;
        mode = startsTake ? boundaryStartingTake : boundary;
    }
    else
    {
        const auto section = compManager.findSectionAtTime (t);
        // With no section at this place the index is -1, and the mode chosen below is one that
        // draws rather than moves.
        sectionIndex = section.isValid() ? section.getParent().indexOf (section) : -1;

        // Without a comp there is nothing to move yet. With one, the row decides: over a section
        // that plays take 2, row 2 moves the section and another take's row draws across it.
        if (! compManager.isTakeComp (compManager.clip.getCurrentTake()))
            mode = noCompYet;
        else
            mode = section.isValid() && getTakeIndexOf (section) == row ? moveWholeSection : drawFromTake;
    }

    updateMouseCursor();
}

void CompEditor::updateMouseCursor()
{
    using CompEditing::Gesture;
    auto gesture = Gesture::none;

    switch (mode)
    {
        case boundaryStartingTake:
        case boundary:          gesture = Gesture::moveBorder; break;
        case drawFromTake:
        case drawing:           gesture = Gesture::drawSection; break;
        case moveWholeSection:  gesture = Gesture::moveSection; break;
        default:                break;
    }

    setMouseCursor (CompEditing::getCursorFor (gesture));
}

void CompEditor::mouseMove (const juce::MouseEvent& e)
{
    updateHoverState (e.getPosition());
}

void CompEditor::mouseEnter (const juce::MouseEvent& e)
{
    // This component covers its parent, which would otherwise take the mouse to have left it; the
    // event is passed on in the parent's coordinates.
    if (auto* parent = getParentComponent())
        parent->mouseEnter (e.getEventRelativeTo (parent));
}

void CompEditor::mouseExit (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseExit (e.getEventRelativeTo (parent));
}

void CompEditor::mouseDown (const juce::MouseEvent& e)
{
    isMouseDown = true;
    lastX = e.x;
    mouseDownTime = xToPosition (e.x);

    const auto source = compManager.getCompRange();
    pressedInsideSource = mouseDownTime >= source.getStart() && mouseDownTime < source.getEnd();

    // Must come before the lines below, which use the section index it sets. The mode it picks is
    // the one the first drag event acts on.
    updateHoverState (e.getPosition());
    sectionEndAtMouseDown = compManager.getSectionTimes (compManager.clip.getCurrentTake(), sectionIndex).getEnd();
    // Keeps the grabbed point under the mouse: a section ending at 6.0 pressed at 4.5 gives 1.5,
    // so a drag to 5.0 asks moveSection for an end at 6.5.
    grabOffset = sectionEndAtMouseDown - mouseDownTime;

    compManager.clip.edit.restartUndoTransactionTimer();
}

void CompEditor::mouseDrag (const juce::MouseEvent& e)
{
    wasDragged = true;

    if (! pressedInsideSource)
    {
        lastX = e.x;
        return;
    }

    const double t = xToPosition (e.x);

    switch (mode)
    {
        case boundaryStartingTake:
        case boundary:
            sectionIndex = compManager.moveSectionEndTime (sectionIndex, t);
            break;

        case moveWholeSection:
            sectionIndex = compManager.moveSection (sectionIndex, t + grabOffset);
            break;

        case noCompYet:
            // This event only makes the comp; lastX is stored at the end, and the next event draws
            // from there.
            compManager.addNewComp();
            mode = drawing;
            break;

        case drawFromTake:
            mode = drawing;
            break;

        case drawing:
        {
            // Drawing needs two x values, so the section starts at the previous drag event's
            // place, not at the press.
            const double t1 = xToPosition (lastX), t2 = t;
            const int row = getRowAt (e.y);
            const bool rightwards = lastX < e.x;

            // Split where the new section begins (dragging right) or where the mouse is
            // (dragging left); with no section there, a silent one ends there instead.
            const double cut = rightwards ? t1 : t2;

            if (compManager.splitSectionAtTime (cut) < 0)
                compManager.addSection (-1, cut);

            if (rightwards)
            {
                // The new section ends at the mouse, so later events drag its own end: from 2.0 to
                // 2.3 it cuts at 2.0 and adds a section ending at 2.3.
                sectionIndex = compManager.addSection (row, t2);
                mode = boundary;
            }
            else
            {
                // The new section ends at t1 and its start is the end of the section before it,
                // hence the - 1: later events drag that earlier end.
                sectionIndex = compManager.addSection (row, t1) - 1;
                mode = boundaryStartingTake;
            }

            updateMouseCursor();
            break;
        }

        default:
            break;
    }

    isDraggingBoundary = mode == boundaryStartingTake || mode == boundary;
    repaint();
    lastX = e.x;
}

void CompEditor::mouseUp (const juce::MouseEvent& e)
{
    const double position = xToPosition (e.x);
    const auto source = compManager.getCompRange();

    if (juce::roundToInt (e.getDistanceFromDragStart()) == 0 && position >= source.getStart() && position < source.getEnd())
    {
        const int row = getRowAt (e.y);

        if (e.mods.isShiftDown())
            compManager.removeSectionAtTime (row, position);
        else
            compManager.setTakeAtTime (row, position);
    }

    isMouseDown = wasDragged = isDraggingBoundary = pressedInsideSource = false;
    repaint();
}

//==============================================================================
void CompEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto top = getRowExtent (-1);
    auto& clip = compManager.clip;
    auto comp = compManager.takesTree.getChild (clip.getCurrentTake());

    juce::RectangleList<int> inUse;

    if (w > 0 && top.getLength() > 0)
        inUse.addWithoutMerging ({ 0, top.getStart(), w, top.getLength() });

    juce::Array<int> endXs;
    int draggedEndX = -1;

    // An index without a take gives an invalid tree, for which this falls back to false, so no
    // sections are painted.
    if (comp.getProperty (ModelIds::isComp, false))
    {
        double start = 0.0;

        for (int i = 0; i < comp.getNumChildren(); ++i)
        {
            auto section = comp.getChild (i);
            const double end = getEndTimeOf (section);

            if (visibleStart < juce::jmax (end, start) && start < visibleEnd)
            {
                const int x0 = positionToX (start), x1 = positionToX (end);
                const int take = getTakeIndexOf (section);

                if (take >= 0)
                {
                    const auto row = getRowExtent (take);
                    inUse.addWithoutMerging ({ x0, row.getStart(), x1 - x0, row.getLength() });
                }

                endXs.add (x1);
            }

            if (i == sectionIndex)
                draggedEndX = positionToX (end);

            // Sections follow each other in time, so the remaining ones start beyond the view.
            if (end > visibleEnd)
                break;

            start = end;
        }
    }

    // The section being dragged may lie left of the view: its line still follows it.
    if (isDraggingBoundary && sectionIndex >= 0 && draggedEndX < 0)
        draggedEndX = positionToX (compManager.getSectionTimes (clip.getCurrentTake(), sectionIndex).getEnd());

    g.setColour (schemeColours.green.withAlpha ((juce::uint8) 0x99));
    g.fillRectList (inUse);

    juce::RectangleList<int> unused (getLocalBounds());
    // Subtracting keeps the two translucent fills apart; where they overlapped, their colours
    // would mix.
    unused.subtract (inUse);
    g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x99));
    g.fillRectList (unused);

    const auto contrast = schemeColours.background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
    juce::RectangleList<float> lines;

    for (auto x : endXs)
        lines.addWithoutMerging ({ (float) x - 0.75f, 0.0f, 1.5f, (float) top.getEnd() });

    if (isDraggingBoundary && h > 0 && draggedEndX >= 0)
        lines.addWithoutMerging ({ (float) draggedEndX - 0.75f, (float) top.getEnd(), 1.5f, (float) h });

    g.setColour (contrast.withAlpha ((juce::uint8) 0xcc));
    g.fillRectList (lines);

    if (isMouseOver (true) || isMouseDown)
    {
        g.setFont (juce::Font (13.0f, juce::Font::plain));

        for (int t = 0; t < compManager.getNumTakes(); ++t)
        {
            const auto row = getRowExtent (t);

            // The number's box is 16 pixels high. Rows are equally high apart from rounding, so
            // the loop stops at the first one that is too low.
            if (row.getLength() < 18)
                break;

            g.setColour (schemeColours.automationPointBackground.withAlpha ((juce::uint8) 0x7f));
            g.fillRect (0, row.getStart(), 16, 16);
            g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0xcc));
            g.drawText (juce::String (t + 1) + ".", juce::Rectangle<int> (0, row.getStart(), 16, 16), juce::Justification::centred, false);
        }
    }

    // Clamped at 0 so that a range ending left of the view shades exactly the full width.
    const int sourceEndX = juce::jmax (0, positionToX (compManager.getCompRange().getEnd()));

    if (sourceEndX < w)
    {
        g.setColour (contrast.withAlpha ((juce::uint8) 0x51));
        g.fillRect (sourceEndX, 0, w - sourceEndX, h);
    }
}
