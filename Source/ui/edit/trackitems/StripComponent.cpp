// Clip strips: the shared base, its label cache, shading and covered regions.
#include "StripComponent.h"
#include "StripComponentButtons.h"

#include "../TrackViewHelpers.h"
#include "../../DrawingHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    bool hasLineOrCurve (const juce::Path& p)
    {
        for (juce::Path::Iterator i (p); i.next();)
            if (i.elementType == juce::Path::Iterator::lineTo
                 || i.elementType == juce::Path::Iterator::quadraticTo
                 || i.elementType == juce::Path::Iterator::cubicTo)
                return true;

        return false;
    }

    int roundHalfEven (double v)    { return (int) std::nearbyint (v); }
}

//==============================================================================
StripNameLabel::StripNameLabel() = default;

void StripNameLabel::draw (juce::Graphics& g, juce::Component& strip, const juce::String& newText, bool drawBackground,
                           const juce::Path& icon, juce::Colour colour)
{
    auto* parent = strip.getParentComponent();

    if (parent == nullptr)
        return;

    // The part of the strip within its parent, in strip coordinates, so the name stays in view
    // when the strip runs off the left. A strip at x = -30, 100 wide, in a wide enough parent
    // gives an area from 30 to 100.
    const auto visible = strip.getBounds().getIntersection (parent->getLocalBounds()) - strip.getPosition();
    const auto area = visible.isEmpty() ? juce::Rectangle<int>() : visible;
    const auto newIconBounds = icon.getBounds();
    const bool withIcon = hasLineOrCurve (icon);

    // Of the visible area, the size counts here and the position does not. The glyphs are laid out
    // from a local origin and shifted by vx and vy when drawn, so scrolling a fully visible strip
    // costs no new layout.
    if (! laidOut || area.getWidth() != visibleArea.getWidth() || area.getHeight() != visibleArea.getHeight()
         || newIconBounds != iconBounds || newText != text)
    {
        laidOut = true;
        ++numLayouts;
        text = newText;
        visibleArea = area;
        iconBounds = newIconBounds;
        glyphs.clear();

        const float height = 13.0f * TrackViewHelpers::getDefaultTypefaceScale();
        const juce::Font font (height, juce::Font::plain);
        const float baseline = (float) juce::jmax (area.getHeight() - 6, 11);

        glyphs.addCurtailedLineOfText (font, text, 4.0f, baseline, (float) (area.getWidth() - 6), true);

        auto box = glyphs.getBoundingBox (0, -1, true);
        labelBox = { box.getX() - 2.0f, box.getY(), box.getWidth() + 4.0f, box.getHeight() };

        if (withIcon)
        {
            // Moving the text right by the box height leaves a square for the icon, and the union
            // keeps that space in the box. Text from 4 to 54 in a box 13 high moves to 17 to 67,
            // and the label then runs from 2 to 69.
            glyphs.moveRangeOfGlyphs (0, -1, box.getHeight(), 0.0f);
            box = glyphs.getBoundingBox (0, -1, true);
            labelBox = labelBox.getUnion ({ box.getX() - 2.0f, box.getY(), box.getWidth() + 4.0f, box.getHeight() });
        }
    }
    else
    {
        visibleArea = area;
    }

    const float vx = (float) area.getX(), vy = (float) area.getY();

    if (drawBackground)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xf3));
        g.fillRect (labelBox.translated (vx, vy));
    }

    g.setColour (colour.contrasting (1.0f));

    if (withIcon && ! g.getClipBounds().isEmpty())
    {
        const float side = juce::jmax (juce::jmin (labelBox.getHeight(), labelBox.getWidth()) - 2.0f, 0.0f);
        const juce::Rectangle<float> target (vx + 1.0f + labelBox.getX(), vy + 1.0f + labelBox.getY(),
                                             side, juce::jmax (labelBox.getHeight() - 2.0f, 0.0f));

        // A flat line passes hasLineOrCurve() but has empty bounds, so both rectangles are tested
        // before scaling.
        if (! target.isEmpty() && ! icon.getBounds().isEmpty())
            g.fillPath (icon, icon.getTransformToScaleToFit (target, true, juce::Justification::centred));
    }

    glyphs.draw (g, juce::AffineTransform::translation (vx, vy));
}

//==============================================================================
StripComponent::StripComponent (Clip& c, SelectionManager& sm)
    : TrackItemComponent (c, sm, true), clip (&c), nameLabel (std::make_unique<StripNameLabel>())
{
}

StripComponent::~StripComponent()
{
    // The overlay was built on the clip and this strip, so it is taken away before the clip
    // pointer is cleared.
    setOverlayComponent (nullptr);
    deleteAllChildren();
    nameLabel.reset();
    clip = nullptr;
}

void StripComponent::editIsBeingDeleted()
{
    // From here on a null clip marks the strip as dead: it takes no mouse, draws no label and gets
    // no new overlay.
    clip = nullptr;
    TrackItemComponent::editIsBeingDeleted();
}

juce::String StripComponent::getTooltip()
{
    return TRANS("Click to select this clip; hold down shift/command/alt to select multiple clips") + "$clip";
}

bool StripComponent::hitTest (int, int)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();

    if (mods.isShiftDown() && mods.isAltDown())
        return false;

    return clip != nullptr && ! clip->isPartOfGroup();
}

void StripComponent::createOverlay()
{
    if (getOverlayComponent() == nullptr && clip != nullptr)
        setOverlayComponent (new StripComponentButtons (*clip, *this));
}

//==============================================================================
juce::Colour StripComponent::getLabelColour (juce::Colour clipColour)
{
    return getPaletteColourForHue (clipColour.getHue());
}

void StripComponent::drawNameLabel (juce::Graphics& g, const juce::String& text, bool drawBackground, const juce::Path& icon)
{
    if (clip != nullptr)
        nameLabel->draw (g, *this, text, drawBackground, icon, getLabelColour (clip->getColour()));
}

void StripComponent::shadeOutsideRange (juce::Graphics& g, double startOffset, double endOffset)
{
    const double span = rightEdgeTime - leftEdgeTime;

    if (span <= 0.0)
        return;

    const auto shade = juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x4c);
    // Both offsets count from itemStart. With edges at 10 and 20, itemStart 10, offsets 2 and 9
    // and a width of 200, left is 2 and shades 40 pixels, right is 1 and shades 20.
    const double left = (itemStart + startOffset) - leftEdgeTime;
    const double right = rightEdgeTime - (itemStart + endOffset);

    g.setColour (shade);

    // Limited to the strip, so that clips of any length stay within int pixels.
    if (left > 0)
        g.fillRect (0, 0, roundHalfEven (juce::jmin ((double) getWidth(), getWidth() * left / span)), getHeight());

    if (right > 0)
    {
        const int w = roundHalfEven (juce::jmin ((double) getWidth(), getWidth() * right / span));
        g.fillRect (getWidth() - w, 0, w, getHeight());
    }
}

void StripComponent::getOverlapRegions (juce::RectangleList<int>& covered, juce::RectangleList<int>& uncovered)
{
    covered.clear();
    // The work is done in the parent's coordinates, where the other strips' bounds are, and moved
    // to the strip's own at the end. Without a parent, manager or clip, the whole strip counts as
    // uncovered.
    uncovered = juce::RectangleList<int> (getBounds());

    auto* parent = getParentComponent();
    auto* manager = TrackItemComponentManager::getInstanceWithoutCreating();

    if (parent != nullptr && manager != nullptr && clip != nullptr)
    {
        const int ownIndex = parent->getIndexOfChildComponent (this);
        auto* track = clip->getTrack();

        for (int i = 0; i < manager->getNumComponents(); ++i)
        {
            auto* c = manager->getComponent (i);

            if (c == this || c->getParentComponent() == nullptr || ! c->isItemAlive() || c->getItem().getTrack() != track)
                continue;

            if (dynamic_cast<CollectionClip*> (&c->getItem()) != nullptr
                 && dynamic_cast<FolderTrack*> (c->getItem().getTrack()) == nullptr)
                continue;

            // A higher child index means further in front, so just those strips cover this one. A
            // component with another parent has index -1 and is skipped here too.
            if (parent->getIndexOfChildComponent (c) <= ownIndex)
                continue;

            const auto b = c->getBounds();
            // One pixel column at each side is not subtracted, so the two results overlap there:
            // bounds from 100 to 150 are covered in full but subtracted only from 101 to 149.
            uncovered.subtract (juce::Rectangle<int> (b.getX() + 1, b.getY(), juce::jmax (b.getWidth() - 2, 0), juce::jmax (b.getHeight(), 0)));
            covered.add (b);
        }
    }

    uncovered.consolidate();
    covered.clipTo (getBounds());
    covered.consolidate();
    uncovered.offsetAll (-getPosition());
    covered.offsetAll (-getPosition());
}

//==============================================================================
void StripComponent::dragLoopBoundaryTo (Clip& clip, EditViewState* vs, double t, juce::ModifierKeys mods,
                                         int boundary, bool changeLength, double startTime)
{
    if (vs != nullptr)
    {
        const bool modifier = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();

        // A modifier inverts the setting: with snapping on it frees the drag from the grid, with
        // snapping off it turns snapping on. Without a view state t is taken as it is.
        if (vs->snapToTimecode.get() != modifier)
        {
            auto& ts = clip.edit.getTempoSequence();
            const double editTime = t + clip.getStartTime();
            auto* sig = ts.getTimeSigAt (editTime);
            const bool triplets = sig != nullptr && sig->triplets.get();
            t = vs->getBestSnapType().roundTime (ts, triplets, editTime, 0.4999999999) - clip.getStartTime();
        }
    }

    // Each step replaces the previous one within the drag's transaction.
    auto& um = clip.edit.getUndoManager();

    // This must come before the loop values are read, so that each step works from the state
    // before the drag and not from the last step. The transaction must hold nothing else, as
    // undo() takes all of it back.
    if (um.getNumActionsInCurrentTransaction() > 0)
        um.undo();

    const double loopStart = juce::jmax (0.0, clip.getLoopStart());

    // For the length, boundary divides the distance to the dragged edge: t = 6, offset 0 and
    // boundary 3 give 2. Otherwise the length stays and the start moves against the mouse: loop
    // start 5, startTime 2 and t = 3 give 4. Starts are held at 0 or above and lengths at 0.01 or
    // above.
    if (changeLength)
        clip.setLoopRange (loopStart, juce::jmax (0.01, (t + clip.getOffset()) / juce::jmax (1, boundary)));
    else
        clip.setLoopRange (juce::jmax (0.0, loopStart - t + startTime), juce::jmax (clip.getLoopLength(), 0.01));
}
