// The LFO tile of a track row: painting, selection, its menu and its two kinds of drop.
#include "LFOComponent.h"
#include "plugins/FilterComponent.h"

#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../mainwindow/MainWindow.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>

using namespace quorvelle_engine;

namespace
{
    /** A press that moves less than this (rounded) starts no drag. */
    constexpr int lfoDragThreshold = 5;

    const float lfoTileAlphas[2] = { 0.6f, 1.0f };

    // Turns a path into the closed area its stroke would cover, so callers fill the result instead
    // of stroking. Half the width falls on each side of the line: a width of 2 reaches 1 pixel
    // inwards and 1 outwards.
    juce::Path strokedOutline (const juce::Path& p, float width)
    {
        juce::Path result;
        juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (result, p);
        return result;
    }
}

//==============================================================================
LFOComponent::LFOComponent (LFO& l, SelectionManager& sm)
    : SelectableComponent (&l, sm),
      lfo (&l),
      shownColour (l.colour.get()),
      shownWave (l.wave.get()),
      shownEnabled (l.enabled.get())
{
    // Collected up front so that the first selectableChanged() compares against the real list and
    // does not report a change that never happened.
    modulatedFilterIds = collectModulatedFilterIds();
}

LFOComponent::~LFOComponent() = default;

//==============================================================================
juce::Colour LFOComponent::lfoPaletteColour (juce::Colour lfoColour)
{
    static const juce::uint32 palette[] = { 0xffff4c4c, 0xffc5d962, 0xff93d962, 0xff41d980, 0xff4cc3ff,
                                            0xff4c88ff, 0xff9d62d9, 0xffd9418d, 0xffd941a5 };

    // The hue runs from 0 to 1 and is rounded to the nearest ninth. Hue 0.33 gives 2.97, so index
    // 3; hue 0.96 gives 8.64, so index 9, which is past the table and falls through to white.
    const int i = juce::roundToInt (9.0f * lfoColour.getHue());

    if (juce::isPositiveAndBelow (i, (int) std::size (palette)))
        return juce::Colour (palette[i]);

    return juce::Colours::white;
}

// Returns by value because paint() scales and moves the icon in place, which must not alter the
// shared graphic. The table's order is the meaning of the wave index, so entries can't be
// reordered on their own.
juce::Path LFOComponent::getWaveIcon (int waveIndex)
{
    auto& g = PredefinedGraphics::getInstance();
    const juce::Path* icons[] = { &g.lfoSymbol, &g.lfoTriangle, &g.lfoRisingSaw, &g.lfoFallingSaw, &g.lfoSquare,
                                  &g.lfoRisingSteps, &g.lfoFallingSteps, &g.lfoRisingRamp, &g.lfoFallingRamp };

    if (juce::isPositiveAndBelow (waveIndex, (int) std::size (icons)))
        return *icons[waveIndex];

    return {};
}

//==============================================================================
juce::Array<AudioFilter*> LFOComponent::findModulatedFilters() const
{
    juce::Array<AudioFilter*> filters;

    if (lfo == nullptr)
        return filters;

    // Goes from the parameters back to their owners. A plug-in with three parameters on this LFO
    // is added once, and an owner that is not an AudioFilter, such as another LFO, is dropped by
    // the cast.
    for (auto* p : lfo->getEdit().getAllAutomatableParams (true))
        if (p->getAutomationSource() == lfo.get())
            if (auto* f = dynamic_cast<AudioFilter*> (&p->getOwner()))
                filters.addIfNotAlreadyThere (f);

    return filters;
}

// Ids are kept between calls instead of pointers, so the stored list can be compared later even if
// a plug-in has been deleted since.
juce::Array<ProjectItemID> LFOComponent::collectModulatedFilterIds() const
{
    juce::Array<ProjectItemID> ids;

    for (auto* f : findModulatedFilters())
        ids.addIfNotAlreadyThere (f->itemID);

    return ids;
}

// Searches the edit afresh instead of using the stored ids. A plug-in without a live tile is
// skipped.
void LFOComponent::refreshModulatedFilterTiles()
{
    for (auto* f : findModulatedFilters())
        if (auto* tile = AudioFilterComponent::findTileFor (f))
            tile->updateColour();
}

//==============================================================================
void LFOComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto c = lfoPaletteColour (shownColour);

    // Under a look-and-feel without these methods the tile gets no background, but the icon, frame
    // and cross are still drawn.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawItemBody (g, { 0.0f, 0.0f, (float) w, (float) h }, c);
        methods->drawGeneratorTile (g, { 0, 0, w, h }, c, lfoTileAlphas, false);
    }

    auto icon = getWaveIcon (juce::roundToInt (shownWave));
    const auto b = icon.getBounds();

    // Guards the division and the sign of the scale: an unknown wave index gives an empty path
    // with zero bounds, and a tile of 6 pixels or less leaves no room inside the margin.
    if (w > 6 && h > 6 && b.getWidth() > 0 && b.getHeight() > 0)
    {
        // The smaller ratio keeps the proportions and a margin of 3 pixels a side. A 10 x 10 icon
        // on a 46 x 26 tile gets min (4, 2) = 2 and is drawn 20 x 20, centred on (23, 13).
        const float scale = juce::jmin (((float) w - 6.0f) / b.getWidth(), ((float) h - 6.0f) / b.getHeight());
        icon.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                               .scaled (scale)
                               .translated ((float) w * 0.5f, (float) h * 0.5f));
    }

    g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (icon);

    if (isSelected())
    {
        juce::Path frame;
        // Inset by 1 so that the 2-pixel outline covers the outermost 2 pixels and is not clipped
        // at the tile's edge.
        frame.addRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 2.0f);
        g.setColour (schemeColours.red);
        g.fillPath (strokedOutline (frame, 2.0f));
    }

    if (juce::roundToInt (shownEnabled) == 0)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x99));
        g.fillPath (disabledCross);
    }
}

void LFOComponent::paintOverChildren (juce::Graphics& g)
{
    if (isDragOver)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    }
}

void LFOComponent::resized()
{
    // The cross keeps 2 pixels from each edge: a width of 40 gives x from 2 to 38. Below 4 pixels
    // the length stops at 0 instead of turning negative.
    const float a = (float) juce::jmax (getWidth() - 4, 0) + 2.0f;
    const float b = (float) juce::jmax (getHeight() - 4, 0) + 2.0f;

    juce::Path lines;
    lines.startNewSubPath (2.0f, 2.0f);
    lines.lineTo (a, b);
    lines.startNewSubPath (2.0f, b);
    lines.lineTo (a, 2.0f);
    disabledCross = strokedOutline (lines, 3.0f);
}

//==============================================================================
void LFOComponent::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;

    // Last: the tile may be gone once its menu has run.
    if (Mods::isPopupClick (e))
    {
        userPressedMouse (e);
        showContextMenu();
    }
}

void LFOComponent::showContextMenu()
{
    if (lfo == nullptr)
        return;

    juce::PopupMenu m;
    m.addItem (toggleEnabledItem, lfo->enabled.get() != 0.0f ? TRANS("Disable") : TRANS("Enable"));
    m.addItem (deleteItem, TRANS("Delete"));

    // The tile may go while the menu is open (a rebuild of the row); the result is then
    // dropped.
    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int r) { handleMenuResult (r); });
}

void LFOComponent::handleMenuResult (int itemId)
{
    if (lfo == nullptr || itemId == 0)
        return;

    // Comes before either change below, the same order as in assignParameter().
    lfo->getEdit().restartUndoTransactionTimer();

    if (itemId == toggleEnabledItem)
    {
        // Any non-zero value counts as enabled and becomes 0. The tile goes on drawing
        // shownEnabled until selectableChanged() copies the new value.
        lfo->enabled = lfo->enabled.get() == 0.0f ? 1.0f : 0.0f;
    }
    else if (itemId == deleteItem)
    {
        // The row deletes this tile when it sees the LFO go; keep the LFO until then.
        const LFO::Ptr keep (lfo);
        // No member may be used after this call, as the tile can already be deleted.
        keep->removeFromEdit();
    }
}

void LFOComponent::mouseUp (const juce::MouseEvent& e)
{
    // A plain click selects on release, so starting a drag leaves the selection alone. Popup
    // clicks were already passed on in mouseDown().
    if (! e.mouseWasDraggedSinceMouseDown() && ! Mods::isPopupClick (e))
        userPressedMouse (e);
}

void LFOComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || juce::roundToInt (e.getDistanceFromDragStart()) < lfoDragThreshold)
        return;

    // Set before the window lookup, so one press makes at most one attempt, even when no window is
    // found.
    dragStarted = true;

    auto* window = MainWindow::findFor (this);

    if (window == nullptr)
        return;

    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    window->startDragging (juce::var (AutomationDragDropTarget::dragDescription), this,
                           juce::ScaledImage (snapshot), true);
}

//==============================================================================
void LFOComponent::selectionStatusChanged (bool)
{
    // Runs for both selecting and deselecting, since the highlight on the modulated plug-ins'
    // tiles has to follow either way.
    refreshModulatedFilterTiles();
    repaint();
}

// Compares the LFO with the copies that paint() uses and repaints only if a drawn value differs. A
// changed plug-in list alone refreshes the other tiles, not this one.
void LFOComponent::selectableChanged()
{
    if (lfo == nullptr)
        return;

    bool listChanged = false, needsRepaint = false;

    // The comparison depends on order, so the same plug-ins met in a different order also count as
    // a change.
    if (auto ids = collectModulatedFilterIds(); ids != modulatedFilterIds)
    {
        modulatedFilterIds = std::move (ids);
        listChanged = true;
    }

    if (lfo->wave.get() != shownWave)
    {
        shownWave = lfo->wave.get();
        needsRepaint = true;
    }

    if (lfo->enabled.get() != shownEnabled)
    {
        shownEnabled = lfo->enabled.get();
        needsRepaint = true;
    }

    // A new colour refreshes the plug-ins' tiles whether or not the list changed, so the list
    // matters only while the colour is the same, and the refresh runs once at most.
    if (lfo->colour.get() == shownColour)
    {
        if (listChanged)
            refreshModulatedFilterTiles();
    }
    else
    {
        shownColour = lfo->colour.get();
        refreshModulatedFilterTiles();
        needsRepaint = true;
    }

    if (needsRepaint)
        repaint();
}

juce::String LFOComponent::getTooltip()
{
    return TRANS("Drag this onto a plugin to control it's parameters with an LFO");
}

//==============================================================================
AutomatableParameter::Ptr LFOComponent::getParameterForDrop (bool& startLearn)
{
    // Set before any return so the caller always reads a defined value; no path here makes it
    // true.
    startLearn = false;

    if (lfo == nullptr)
        return {};

    const auto& params = lfo->getAutomatableParameters();
    const auto& root = lfo->getParameterTreeRoot();

    juce::PopupMenu m;
    FilterComponent::addParameterMenuItems (*lfo, 1, root, m, nullptr, false);

    const int chosen = showMenuAtButtonUnderMouse (m);

    // Item ids start at 1 because 0 means the menu was dismissed: item 3 is params[2]. Anything
    // outside the list yields null.
    if (chosen > 0 && chosen - 1 < params.size())
        return params[chosen - 1];

    return {};
}

void LFOComponent::assignParameter (AutomatableParameter::Ptr parameter)
{
    if (parameter == nullptr || lfo == nullptr)
        return;

    // A single curve point is enough to refuse. Both refusals return before the edit is touched.
    if (parameter->getCurve().getNumPoints() > 0)
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                       TRANS("This parameter can not be controlled by a LFO, it is already being controlled by an automation curve"));
        return;
    }

    // The cast brings both pointers to the same base type so that their addresses can be compared.
    if (&parameter->getOwner() == static_cast<AutomatableEditElement*> (lfo.get()))
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                       TRANS("You can't assign LFOs to themselves"));
        return;
    }

    lfo->getEdit().restartUndoTransactionTimer();
    // From here findModulatedFilters() matches this parameter; the stored ids catch up at the next
    // selectableChanged().
    parameter->setAutomationSource (lfo.get());
}
