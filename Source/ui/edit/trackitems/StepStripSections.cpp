// The sections of a step strip: the cell grid, painting cells with the mouse, the footer
// and its pattern menu, and the velocity/gate editor of the selected channel.
#include "StepStrip.h"

#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>
#include <cmath>

using namespace quorvelle_engine;

namespace
{
    juce::Colour sectionColourWithAlpha (juce::Colour c, int alpha)    { return c.withAlpha ((juce::uint8) alpha); }

    bool anyModifier (juce::ModifierKeys m)
    {
        return m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown();
    }

    /** Right click: the menu. (On Linux a ctrl click is no menu click: ctrl fills cells.) */
    bool isMenuClick (const juce::MouseEvent& e)    { return e.mods.isPopupMenu(); }

    /** The first index i with x < ends[i], -1 when none. */
    template <typename Value>
    int firstEndAbove (const juce::Array<Value>& ends, int x)
    {
        if (x < 0)
            return -1;

        // The ends must be in ascending order for the binary search. A position equal to an end
        // belongs to the next entry: with ends 10, 20, 30, x = 9 gives 0, x = 10 gives 1 and x =
        // 30 gives -1.
        const auto it = std::upper_bound (ends.begin(), ends.end(), (Value) x);
        return it == ends.end() ? -1 : (int) (it - ends.begin());
    }
}

//==============================================================================
void StepStrip::showChannelInEditors (int channel)
{
    // A channel of -1 is a valid request: the editor then looks up the selected channel in
    // getSelectedChannel(). mouseDown() passes it when the press lands outside the rows. Editors
    // already on the channel are left alone, which saves rebuilding their bars.
    for (auto* v : variations)
    {
        if (auto* editor = v->velocityGateEditor.get(); editor != nullptr && editor->channelIndex != channel)
        {
            editor->channelIndex = channel;
            editor->updateBarPath();
        }
    }
}

void StepStrip::refreshCells (int patternIndex)
{
    // One pattern can be used by several sections, so an edit in one of them has to rebuild the
    // paths of every section with that pattern index. A negative index rebuilds all sections, as
    // needed after the sequence itself has changed.
    for (auto* v : variations)
    {
        if (patternIndex < 0 || v->patternInstance->patternIndex == patternIndex)
        {
            v->updateCellPaths();
            v->repaint();
        }
    }
}

//==============================================================================
StepStrip::VariationComponent::VariationComponent (StepStrip& s, StepClip::PatternInstance* instance, bool repeat)
    : owner (s), patternInstance (instance), isRepeat (repeat)
{
    setPaintingIsUnclipped (true);
}

StepStrip::VariationComponent::~VariationComponent()
{
    footer.reset();
    velocityGateEditor.reset();
    patternInstance = nullptr;
}

juce::String StepStrip::VariationComponent::getTooltip()
{
    return TRANS("Left-click to flip cells; Hold shift to clear cells; Hold ctrl to fill cells; Right-click for options");
}

int StepStrip::VariationComponent::getStepAt (int x) const
{
    return firstEndAbove (stepEnds, x);
}

juce::Range<float> StepStrip::VariationComponent::getStepEdges (int i) const
{
    // Steps are stored by their right edge, so the left one is the end of the step before, or 0
    // for the first. With ends 10 and 25, step 1 runs from 10 to 25. An index past the last step
    // gives an empty range, because juce::Array returns 0 there and the jmax holds the end at x0.
    const float x0 = i > 0 ? stepEnds[i - 1] : 0.0f;
    return { x0, juce::jmax (x0, stepEnds[i]) };
}

void StepStrip::VariationComponent::resized()
{
    // Only a section on a tall strip that is not a repeat has children; otherwise they are
    // deleted. Other code therefore tests velocityGateEditor and footer for null.
    if (owner.isTall() && ! isRepeat)
    {
        const bool wantsEditor = owner.editorUpdater->stepVelocityVisible.get() && owner.getHeight() >= 180;

        if (! wantsEditor)
        {
            velocityGateEditor.reset();
        }
        else if (velocityGateEditor == nullptr)
        {
            velocityGateEditor = std::make_unique<VelocityGateEditor> (*this);
            addAndMakeVisible (*velocityGateEditor);
        }

        if (footer == nullptr)
        {
            footer = std::make_unique<FooterComp> (*this);
            addAndMakeVisible (*footer);
        }

        // The footer takes the bottom 18 pixels, or the whole height if there is less, and the
        // editor a share of what remains directly above it. With a height of 200 and a share of
        // 0.4, 182 pixels remain, the editor gets 73 of them and its top lies at 109.
        const int h = getHeight(), w = getWidth();
        const int f = juce::jmin (h, 18);
        footer->setBounds (0, h - f, w, f);

        if (velocityGateEditor != nullptr)
        {
            const int e = h - f;
            const int v = juce::jmin (e, juce::roundToInt (e * owner.editorUpdater->stepVelocityHeight.get()));
            velocityGateEditor->setBounds (0, e - v, w, v);
        }
    }
    else
    {
        velocityGateEditor.reset();
        footer.reset();
    }
}

bool StepStrip::VariationComponent::hitTest (int, int)
{
    // Repeats and low strips let the mouse through to whatever lies beneath, so a press reaches
    // the handlers below only on sections that show grid lines.
    return owner.isTall() && ! isRepeat;
}

//==============================================================================
bool StepStrip::VariationComponent::updateHoveredCell (const juce::MouseEvent& e)
{
    if (owner.isTall())
    {
        const int x = e.getPosition().x, y = e.getPosition().y;
        const int step = getStepAt (x);
        const int channel = firstEndAbove (owner.rowBottoms, y);

        // The result tells mouseDrag() whether the mouse has entered another cell. Step and
        // channel are found independently, so one can be -1 while the other is valid, for instance
        // below the last row; callers check both before setting a cell.
        if (step == hoverStep && channel == hoverChannel)
            return false;

        hoverStep = step;
        hoverChannel = channel;
        resized();
        repaint();
        return true;
    }

    clearHoveredCell();
    return false;
}

void StepStrip::VariationComponent::clearHoveredCell()
{
    if (hoverStep < 0 && hoverChannel < 0)
        return;

    hoverStep = hoverChannel = -1;
    resized();
    repaint();
}

void StepStrip::VariationComponent::mouseMove (const juce::MouseEvent& e)     { updateHoveredCell (e); }
void StepStrip::VariationComponent::mouseExit (const juce::MouseEvent&)       { clearHoveredCell(); }

void StepStrip::VariationComponent::mouseDown (const juce::MouseEvent& e)
{
    owner.getSelectionManager().select (patternInstance.get(), false);

    if (isMenuClick (e))
    {
        clearHoveredCell();
        showPatternMenu (nullptr);
        return;
    }

    updateHoveredCell (e);
    owner.showChannelInEditors (hoverChannel);

    auto& clip = owner.clip;
    const int patternIndex = patternInstance->patternIndex;

    // The press fixes paintValue for the whole drag. Shift clears and wins over ctrl, which fills;
    // a plain press inverts the first cell, and the drag then gives that same value to the cells
    // it enters. Starting on a filled cell thus clears along the way and does not flip each cell.
    if (e.mods.isShiftDown())
        paintValue = false;
    else if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        paintValue = true;
    else
        paintValue = ! clip.getCell (patternIndex, hoverChannel, hoverStep);

    clip.edit.restartUndoTransactionTimer();

    if (hoverChannel >= 0 && hoverStep >= 0)
    {
        clip.setCell (patternIndex, hoverChannel, hoverStep, paintValue);
        owner.refreshCells (patternIndex);
    }
}

void StepStrip::VariationComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (isMenuClick (e))
        return;

    // updateHoveredCell() is true only on entering a different cell, so a cell is written once per
    // entry and not for each pixel of movement.
    if (updateHoveredCell (e) && hoverChannel >= 0 && hoverStep >= 0)
    {
        owner.clip.setCell (patternInstance->patternIndex, hoverChannel, hoverStep, paintValue);
        owner.refreshCells (patternInstance->patternIndex);
    }
}

void StepStrip::VariationComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! isMenuClick (e))
        updateHoveredCell (e);
}

//==============================================================================
void StepStrip::VariationComponent::updateCellPaths()
{
    cellsPath.clear();
    playingCellsPath.clear();

    if (! owner.isItemAlive())
        return;

    const float cornerLimit = owner.isTall() ? 2.0f : 0.5f;
    // lastPlayheadX is relative to the strip but the step edges are relative to this section,
    // hence the subtraction of getX().
    const float p = lastPlaying ? lastPlayheadX - (float) getX() : -1.0f;
    const auto pattern = getPattern();
    const int numChannels = juce::jmin (owner.clip.getChannels().size(), owner.rowBottoms.size());
    const int numSteps = stepEnds.size();

    for (int k = 0; k < numChannels; ++k)
    {
        const auto row = owner.getRowRange (k);
        const float t = (float) row.getStart(), rh = (float) row.getLength();
        // The inset is an eighth of the row height within limits. On a tall strip a 20 pixel row
        // gives 2.5, limited to 2, so the cell is 16 high; an 8 pixel row gives 1 and a cell 6
        // high. The width below follows the same rule.
        const float r = juce::jlimit (0.5f, cornerLimit, rh * 0.125f);
        const float y = t + r, height = juce::jmax (0.0f, rh - 2.0f * r);
        const auto steps = pattern.getChannelSteps (k);

        // Only the pattern's own steps are drawn, whatever the stored row holds beyond them.
        for (int i = steps.findNextSetBit (0); i >= 0 && i < numSteps; i = steps.findNextSetBit (i + 1))
        {
            const auto edges = getStepEdges (i);
            const float x0 = edges.getStart(), x1 = edges.getEnd();
            const float c = juce::jlimit (0.5f, cornerLimit, (x1 - x0) * 0.125f);
            const float cx = x0 + c, cw = juce::jmax (0.0f, x1 - x0 - 2.0f * c);

            // The interval is half open, so a playhead exactly on the border of two steps colours
            // just the later one.
            if (lastPlaying && x0 <= p && p < x1)
                playingCellsPath.addRoundedRectangle (cx, y, cw, height, 2.0f);
            else
                cellsPath.addRoundedRectangle (cx, y, cw, height, 2.0f);
        }
    }

    // The bars share stepEnds and the pattern with the cells, so they are rebuilt together;
    // refreshCells() needs no separate call for the editor.
    if (velocityGateEditor != nullptr)
        velocityGateEditor->updateBarPath();
}

void StepStrip::VariationComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto contrast = schemeColours.contrastOnContainerColour;

    if (owner.isTall() && ! isRepeat)
    {
        juce::RectangleList<int> lines;

        if (w >= 1)
            lines.addWithoutMerging ({ 0, 0, w, 1 });

        if (w > 0)
            for (auto r : owner.rowBottoms)
                lines.addWithoutMerging ({ 0, r, w, 1 });

        // Vertical lines are left out when the steps get narrower than 2 pixels, by integer
        // division: a width of 100 holds 32 steps at 3 pixels, but 64 steps give 1 and no lines.
        // The isEmpty test comes first to prevent a division by zero.
        if (! stepEnds.isEmpty() && w / stepEnds.size() >= 2)
        {
            const int gridBottom = footer != nullptr ? footer->getY() : h;

            for (auto e : stepEnds)
                if (e < (float) (w - 1))
                    lines.addWithoutMerging ({ (int) e, 0, 1, gridBottom });

            if (h > 0)
                lines.addWithoutMerging ({ 0, 0, 1, h });
        }

        if (w > 0)
            lines.addWithoutMerging ({ 0, h - 1, w, 1 });

        g.setColour (sectionColourWithAlpha (contrast, 0x19));
        g.fillRectList (lines);
    }

    g.setColour (sectionColourWithAlpha (contrast, isRepeat ? 0x4c : 0xb3));
    g.fillPath (cellsPath);

    g.setColour (schemeColours.red);
    g.fillPath (playingCellsPath);

    if (hoverStep >= 0 && hoverChannel >= 0 && hoverChannel < owner.rowBottoms.size())
    {
        const float x0 = hoverStep > 0 ? stepEnds[hoverStep - 1] : 0.0f;
        // hoverStep may be left from a layout with more steps. The right edge then becomes 0, the
        // thickness is not positive and no outline is drawn.
        const float x1 = hoverStep < stepEnds.size() ? stepEnds[hoverStep] : 0.0f;
        const auto row = owner.getRowRange (hoverChannel);
        const float t = (float) row.getStart(), b = (float) row.getEnd();
        const float thickness = juce::jmin (2.0f, 0.2f * (x1 - x0), 0.2f * (b - t));

        g.setColour (contrast.withAlpha (1.0f));

        if (thickness > 0.0f)
            g.drawRoundedRectangle (x0 + 0.5f, t + 1.0f, juce::jmax (0.0f, x1 - x0 - 1.0f), juce::jmax (0.0f, b - t - 2.0f), 2.0f, thickness);
    }
}

//==============================================================================
void StepStrip::VariationComponent::showPatternMenu (FooterComp* attachTo)
{
    auto& clip = owner.clip;
    juce::PopupMenu m;
    m.addItem (1, TRANS("New pattern"));
    m.addItem (2, TRANS("Copy to new pattern"));
    m.addItem (3, TRANS("Clear all notes"));
    m.addItem (4, TRANS("Randomise each step"));
    m.addSeparator();
    m.addItem (5, TRANS("Insert duplicate section"));
    m.addItem (6, TRANS("Append duplicate section"));
    m.addItem (7, TRANS("Remove section"), clip.getPatternInstances().size() > 1);
    m.addSeparator();

    const int numPatterns = clip.getPatterns().size();

    // Ids 1 to 7 are commands and patterns start at 10, so id 12 is pattern index 2, shown as 3.
    // The number replaces a placeholder after translation, so one translated text serves all
    // patterns.
    for (int j = 0; j < numPatterns; ++j)
        m.addItem (10 + j, TRANS("Pattern 123").replace ("123", juce::String (j + 1)));

    auto options = attachTo != nullptr ? juce::PopupMenu::Options().withTargetComponent (attachTo)
                                       : juce::PopupMenu::Options().withMousePosition();

    // The result reaches the section only while it still exists.
    showMenuWithCallback (m, options, *this, [this] (int result) { patternMenuFinished (result); });
}

void StepStrip::VariationComponent::patternMenuFinished (int result)
{
    // The menu answers later, so the clip may have gone or the sequence may have changed since it
    // opened. Result 0 means that it was dismissed. The index is looked up now for the same
    // reason, and a section no longer in the sequence does nothing.
    if (result == 0 || ! owner.isItemAlive())
        return;

    auto& clip = owner.clip;
    clip.edit.restartUndoTransactionTimer();

    // This list is a working copy: the cases edit it, and setPatternSequence() below hands it to
    // the clip. Commands that change only the pattern's content leave the list as it was.
    auto list = clip.getPatternInstances();
    const int index = list.indexOf (patternInstance.get());

    if (index < 0)
        return;

    auto* um = &clip.edit.getUndoManager();
    const int ownPattern = patternInstance->patternIndex;
    auto newInstance = [&clip] (int patternIndex) { return StepClip::PatternInstance::Ptr (new StepClip::PatternInstance (clip, patternIndex)); };

    switch (result)
    {
        case 1:
            list.set (index, newInstance (clip.insertNewPattern (-1) - 1));
            break;

        case 2:
            list.set (index, newInstance (clip.insertPattern (getPattern(), -1) - 1));
            break;

        case 3:
        {
            auto tree = getPattern().state;

            // Counting down keeps the remaining indices valid while children are removed, and
            // passing the undo manager makes each removal undoable.
            for (int i = tree.getNumChildren(); --i >= 0;)
                tree.removeChild (i, um);

            break;
        }

        case 4:
            getPattern().randomiseSteps();
            break;

        // Inserting at the section's own index puts the new one before it; appending puts it at
        // the end of the sequence. Both reuse the same pattern index, so the sections share one
        // pattern and an edit in one shows in the other.
        case 5:  list.insert (index, newInstance (ownPattern)); break;
        case 6:  list.add (newInstance (ownPattern)); break;
        case 7:
            if (list.size() > 1)
                list.remove (index);

            break;

        default:
            if (result >= 10)
                list.set (index, newInstance (result - 10));

            break;
    }

    clip.setPatternSequence (list);

    // The strip shows the result at once; this section may be gone after the rebuild.
    auto& strip = owner;
    strip.rebuildSections();
    strip.refreshCells (-1);
}

//==============================================================================
StepStrip::VariationComponent::FooterComp::FooterComp (VariationComponent& o)
    : owner (o)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);
}

juce::String StepStrip::VariationComponent::FooterComp::getTooltip()
{
    return TRANS("Click to select this pattern. When selected, click to change the pattern");
}

void StepStrip::VariationComponent::FooterComp::resized()
{
    const int w = getWidth();
    const int x = juce::jmin (w, 10);
    textArea = { x, 0, juce::jmin (w - x, 54), getHeight() };
}

void StepStrip::VariationComponent::FooterComp::paint (juce::Graphics& g)
{
    // Painting unclipped, a fillAll would cover whatever its section repaints, cells
    // and all: only the footer's own area is filled.
    g.setColour (sectionColourWithAlpha (owner.isSelectedSection ? schemeColours.red : schemeColours.dark, 0x7f));
    g.fillRect (getLocalBounds());

    const int number = owner.patternInstance->patternIndex + 1;
    g.setFont ((float) textArea.getHeight() * 0.95f);
    g.setColour (isMouseOver (true) ? schemeColours.light.withAlpha (1.0f) : sectionColourWithAlpha (schemeColours.light, 153));
    g.drawText (number < 0 ? juce::String ("-") : juce::String (number), textArea, juce::Justification::centred, false);
}

void StepStrip::VariationComponent::FooterComp::mouseDown (const juce::MouseEvent& e)
{
    const bool menu = isMenuClick (e);
    // Read before select() runs, so that the click which selects the section does not also open
    // the menu; the next click does. A menu click opens it at once and leaves the selection alone.
    const bool wasSelected = owner.isSelectedSection;

    if (! menu)
        owner.owner.getSelectionManager().select (owner.patternInstance.get(), anyModifier (e.mods));

    if (wasSelected || menu)
        owner.showPatternMenu (this);
}

//==============================================================================
StepStrip::VariationComponent::VelocityGateEditor::VelocityGateEditor (VariationComponent& o)
    : owner (o)
{
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);
}

StepStrip::VariationComponent::VelocityGateEditor::~VelocityGateEditor()
{
    // Releases the hold if the editor is deleted in the middle of a drag, when no mouseUp() comes.
    playbackHold.reset();
}

juce::String StepStrip::VariationComponent::VelocityGateEditor::getTooltip()
{
    return TRANS("Click to change velocity and gate; Hold shift to edit velocity; Hold alt to edit gate; Hold-ctrl to ignore snapping or enter notes");
}

StepClip::Channel* StepStrip::VariationComponent::VelocityGateEditor::getSelectedChannel()
{
    auto& strip = owner.owner;

    if (! strip.isItemAlive())
        return nullptr;

    const auto& channels = strip.clip.getChannels();

    // The selection is searched only while channelIndex is -1. Once found, the index is kept, and
    // selecting another channel does not change it; showChannelInEditors() does. Callers have to
    // test the result for null, as there may be no selected channel.
    if (channelIndex == -1)
        for (auto* c : channels)
            if (strip.getSelectionManager().isSelected (c))
            {
                channelIndex = c->getIndex();
                break;
            }

    return channels[channelIndex];
}

juce::Rectangle<float> StepStrip::VariationComponent::VelocityGateEditor::getRectangleToDraw (float x0, float x1, int velocity,
                                                                                               double gate, int height)
{
    // The bar fills the gate's share of the step from the left and the velocity's share of the
    // height from the bottom, less a small inset. A step from 0 to 40 at gate 0.5, velocity 127
    // and height 100 gives 20 by 100, which inset by 2 becomes x 2, y 2, width 16, height 96.
    const float G = (juce::jmax (x1, x0) - x0) * (float) gate;
    const float a = juce::jlimit (0.5f, 2.0f, G * 0.125f);
    const float H = (float) velocity * (float) height / 127.0f;
    const float b = juce::jlimit (0.5f, 2.0f, H * 0.125f);
    return { x0 + a, (float) height - H + b, juce::jmax (0.0f, G - 2.0f * a), juce::jmax (0.0f, H - 2.0f * b) };
}

int StepStrip::VariationComponent::VelocityGateEditor::velocityAtY (int y, int height)
{
    // Velocity runs linearly from 127 at y = 2 down to 0 at y = height - 2, and positions beyond
    // are held at those ends. At a height of 131 one pixel is one unit of velocity, so y = 66
    // gives 63.
    const int u = juce::jmax (2, height - 2);

    // Too low an editor has no range between its top and bottom two pixels: the top half
    // gives full velocity, the bottom half none.
    if (u - 2 <= 0)
        return y < height / 2 ? 127 : 0;

    const double v = 127.0 - (127.0 / (u - 2)) * (y < 2 ? 0 : juce::jmin (y, u) - 2);
    return juce::jlimit (0, 127, juce::roundToInt (v));
}

void StepStrip::VariationComponent::VelocityGateEditor::updateBarPath()
{
    barsPath.clear();

    if (! owner.isVisible())
        return;

    if (auto* channel = getSelectedChannel())
    {
        const int k = channel->getIndex();
        const StepClip::Pattern::CachedChannel data (owner.getPattern(), k);
        const int numSteps = owner.stepEnds.size();
        const int h = getHeight();

        for (int i = data.steps.findNextSetBit (0); i >= 0 && i < numSteps; i = data.steps.findNextSetBit (i + 1))
        {
            // The cached arrays can be shorter than the row of steps; a missing velocity counts as
            // 127 and a missing gate as 1. isGateUnderPixel() and showCaption() use the same
            // defaults, and the three have to agree.
            const int v = i < data.velocities.size() ? data.velocities.getUnchecked (i) : 127;
            const double gate = i < data.gates.size() ? data.gates.getUnchecked (i) : 1.0;

            if (v > 0 && gate > 0.0)
            {
                const auto edges = owner.getStepEdges (i);
                const auto r = getRectangleToDraw (edges.getStart(), edges.getEnd(), v, gate, h);
                barsPath.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 2.0f);
            }
        }
    }

    repaint();
}

bool StepStrip::VariationComponent::VelocityGateEditor::isGateUnderPixel (int x, int y)
{
    auto* channel = getSelectedChannel();
    const int i = owner.getStepAt (x);

    if (channel == nullptr || i < 0)
        return false;

    const StepClip::Pattern::CachedChannel data (owner.getPattern(), channel->getIndex());
    const int v = i < data.velocities.size() ? data.velocities.getUnchecked (i) : 127;
    const double gate = i < data.gates.size() ? data.gates.getUnchecked (i) : 1.0;

    if (! data.steps[i] || v <= 0 || gate <= 0.0)
        return false;

    // Uses the rectangle that updateBarPath() draws, so the grab zone follows the visible right
    // edge: with a bar from 2 to 18, x from 17 to 19 hits. Positions above the top of the bar do
    // not.
    const auto edges = owner.getStepEdges (i);
    const auto r = getRectangleToDraw (edges.getStart(), edges.getEnd(), v, gate, getHeight());
    return (float) y > r.getY() && std::abs ((float) x - r.getRight()) <= 1.0f;
}

void StepStrip::VariationComponent::VelocityGateEditor::updateEditMode (const juce::MouseEvent& e)
{
    const bool wasResizing = resizing;
    resizing = editVelocity = editGate = false;
    const int x = e.getPosition().x, y = e.getPosition().y;

    if (y == 0 || y == 1)
    {
        resizing = true;

        if (! wasResizing)
            repaint (0, 0, getWidth(), juce::jmin (getHeight(), 2));

        return;
    }

    editVelocity = e.mods.isShiftDown();
    editGate = e.mods.isAltDown();

    // Without shift or alt the position decides: the right edge of a bar edits the gate, anywhere
    // else the velocity. With both keys held, both flags are set and one drag edits both.
    if (! editVelocity && ! editGate)
    {
        if (isGateUnderPixel (x, y))
            editGate = true;
        else
            editVelocity = true;
    }

    if (wasResizing)
        repaint (0, 0, getWidth(), juce::jmin (getHeight(), 2));
}

juce::MouseCursor StepStrip::VariationComponent::VelocityGateEditor::getMouseCursor()
{
    if (editVelocity && editGate)   return juce::MouseCursor::UpDownLeftRightResizeCursor;
    if (resizing || editVelocity)   return juce::MouseCursor::UpDownResizeCursor;
    if (editGate)                   return juce::MouseCursor::LeftRightResizeCursor;
    return juce::MouseCursor::NormalCursor;
}

void StepStrip::VariationComponent::VelocityGateEditor::mouseMove (const juce::MouseEvent& e)   { updateEditMode (e); }
void StepStrip::VariationComponent::VelocityGateEditor::mouseExit (const juce::MouseEvent& e)   { updateEditMode (e); }

void StepStrip::VariationComponent::VelocityGateEditor::mouseDown (const juce::MouseEvent& e)
{
    // The hold is on the transport of the clip's edit, the one its edit window plays.
    auto& clip = owner.owner.clip;
    playbackHold.reset();

    if (auto* transport = clip.edit.getTransport())
        playbackHold = std::make_unique<TransportControl::ScopedRebuildHold> (*transport);

    // The note state is read once, before the first edit. Later events of the drag on this step
    // rely on it, so the drag can go on even if its own edits have changed the note.
    mouseDownStep = owner.getStepAt (e.getPosition().x);
    auto* channel = getSelectedChannel();
    noteOnAtMouseDown = mouseDownStep >= 0 && channel != nullptr
                         && owner.getPattern().getChannelSteps (channel->getIndex())[mouseDownStep];

    updateEditMode (e);

    if (! editVelocity && ! editGate)
        return;

    clip.edit.restartUndoTransactionTimer();
    setVelocityAndGate (e.getPosition(), editVelocity, editGate, e.mods.isCtrlDown() || e.mods.isCommandDown());
}

void StepStrip::VariationComponent::VelocityGateEditor::mouseDrag (const juce::MouseEvent& e)
{
    // The mode is not worked out again here, so it stays as chosen at mouse down even when the
    // mouse crosses the resize handle or a bar's edge.
    if (editVelocity || editGate)
    {
        setVelocityAndGate (e.getPosition(), editVelocity, editGate, e.mods.isCtrlDown() || e.mods.isCommandDown());
        return;
    }

    if (resizing)
    {
        auto& strip = owner.owner;
        const int hs = owner.getHeight();
        const int f = strip.isTall() ? 18 : 0;
        // The position is taken relative to the section because the editor itself moves while
        // being resized. The fraction is the inverse of the layout in resized(): at 200 pixels
        // with an 18 pixel footer, y = 91 gives 1 - 91 / 182 = 0.5, before limiting.
        const int y = e.getEventRelativeTo (&owner).getPosition().y;

        if (hs - f <= 0)
            return;

        const float fraction = juce::jlimit (StripEditorUpdater::minVelocityHeight, StripEditorUpdater::maxVelocityHeight,
                                             1.0f - (float) y / (float) (hs - f));

        if (fraction != strip.editorUpdater->stepVelocityHeight.get())
            strip.editorUpdater->stepVelocityHeight = fraction;
    }
}

void StepStrip::VariationComponent::VelocityGateEditor::mouseUp (const juce::MouseEvent&)
{
    playbackHold.reset();
    resizing = editGate = editVelocity = false;
    mouseDownStep = -1;
}

double StepStrip::VariationComponent::VelocityGateEditor::snapGate (double gate, int stripX) const
{
    auto& strip = owner.owner;
    auto& tempo = strip.clip.edit.getTempoSequence();
    const double time = strip.xToTime (stripX);
    int parts = 4;

    if (tempo.getNumTimeSigs() > 0)
    {
        TimeSigSetting* sig = tempo.getTimeSig (0);

        // The last signature starting at or before the time wins, which relies on their being in
        // time order. When all start later, the first one is used.
        for (int i = 0; i < tempo.getNumTimeSigs(); ++i)
            if (auto* s = tempo.getTimeSig (i); s != nullptr && s->getStartTime() <= time)
                sig = s;

        parts = sig == nullptr ? 4 : (sig->triplets.get() ? 3 : sig->numerator.get());
    }

    if (parts <= 0)
        return gate;

    // Rounds to the nearest of the parts, with an exact half going down: with 4 parts, 0.7 becomes
    // 0.75, while 0.6 and 0.625 become 0.5. Gates below an eighth then snap to 0.
    return std::floor (gate * parts + 0.4999999999) / parts;
}

void StepStrip::VariationComponent::VelocityGateEditor::setVelocityAndGate (juce::Point<int> pos, bool velocity, bool gate, bool force)
{
    auto* channel = getSelectedChannel();

    if (channel == nullptr)
        return;

    const int k = channel->getIndex();
    auto pattern = owner.getPattern();
    const int t = owner.getStepAt (pos.x);

    if (t < 0)
        return;

    const auto edges = owner.getStepEdges (t);
    const bool sameStep = t == mouseDownStep;
    // Gate edits stay on the step that was pressed, wherever the mouse goes, while a pure velocity
    // edit applies to the step under the mouse and so can run across several steps.
    const int o = (gate || sameStep) ? mouseDownStep : t;
    const bool known = (gate || sameStep) ? noteOnAtMouseDown : false;

    if (o < 0)
        return;

    if (! known && ! force && ! pattern.getChannelSteps (k)[o])
    {
        lastCaption = TRANS("No note at step");
        BubbleController::showBubbleMessage (lastCaption, this, { (int) edges.getEnd(), 0, 1, getHeight() },
                                             juce::BubbleComponent::above | juce::BubbleComponent::below);
        return;
    }

    if (velocity)
        pattern.setVelocity (k, o, velocityAtY (pos.y, getHeight()));

    if (gate)
    {
        double g;

        // Inside the pressed step the gate follows the mouse: at x = 15 in a step from 10 to 20 it
        // is 0.5 before snapping. Outside, it is full to the right and zero to the left.
        if (sameStep)
        {
            const float x0 = edges.getStart(), x1 = edges.getEnd();
            g = x1 > x0 ? juce::jlimit (0.0, 1.0, (double) (pos.x - x0) / (double) (x1 - x0)) : 1.0;

            const auto mods = juce::ModifierKeys::getCurrentModifiers();

            if (! (mods.isCtrlDown() || mods.isCommandDown()))
                g = snapGate (g, owner.owner.getLocalPoint (this, pos).x);
        }
        else
        {
            g = t > mouseDownStep ? 1.0 : 0.0;
        }

        pattern.setGate (k, o, g);
    }

    // The caption reads the values back from the pattern, so it has to come after the edits.
    showCaption (o, gate, pos.x);
    owner.owner.refreshCells (owner.patternInstance->patternIndex);
}

void StepStrip::VariationComponent::VelocityGateEditor::showCaption (int o, bool gateEdited, int x)
{
    auto* channel = getSelectedChannel();

    if (channel == nullptr)
        return;

    const StepClip::Pattern::CachedChannel data (owner.getPattern(), channel->getIndex());
    const int v = data.steps[o] ? (o < data.velocities.size() ? data.velocities.getUnchecked (o) : 127) : -1;
    const bool downOn = mouseDownStep >= 0 && data.steps[mouseDownStep];
    const double g = downOn ? (mouseDownStep < data.gates.size() ? data.gates.getUnchecked (mouseDownStep) : 1.0) : 0.0;

    juce::String text;

    if ((gateEdited || o == mouseDownStep) && (v <= 0 || g == 0.0))
    {
        text = TRANS("Off");
    }
    else
    {
        // The factor is 100 / 127, so velocity 127 reads 100% and 64 reads 50%.
        if (editVelocity)
            text = TRANS("Velocity") + ": " + (v <= 0 ? TRANS("Off") : juce::String (juce::roundToInt (v * 0.7874015748031495)) + "%");

        if (gateEdited)
        {
            if (text.isNotEmpty())
                text << "\r\n";

            // Zeros are trimmed before the point, so 0.750000 becomes 0.75 and 1.000000 becomes 1.
            text << TRANS("Gate") << ": " << (g > 0.0 ? juce::String (g, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : TRANS("Off"));
        }
    }

    lastCaption = text;
    BubbleController::showBubbleMessage (text, this, { x, 0, 1, getHeight() },
                                         juce::BubbleComponent::above | juce::BubbleComponent::below);
}

void StepStrip::VariationComponent::VelocityGateEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto contrast = schemeColours.contrastOnContainerColour;

    // Unclipped, as the footer: only the editor's own area is filled.
    g.setColour (sectionColourWithAlpha (schemeColours.dark, 0x33));
    g.fillRect (getLocalBounds());

    // The gradient spans the editor and not each bar, so taller bars reach into its stronger upper
    // part.
    g.setGradientFill (juce::ColourGradient (sectionColourWithAlpha (contrast, 0x7f), 0.0f, 0.0f,
                                             sectionColourWithAlpha (contrast, 0x19), 0.0f, (float) h, false));
    g.fillPath (barsPath);

    g.setColour (sectionColourWithAlpha (contrast, 0x66));

    if (getSelectedChannel() == nullptr)
        g.drawText (TRANS("No channel selected"), juce::Rectangle<int> (5, 5, juce::jmax (0, w - 10), juce::jmax (0, h - 10)),
                    juce::Justification::centred, true);

    if (resizing)
        g.fillRect (0, 0, w, juce::jmin (h, 2));
}
