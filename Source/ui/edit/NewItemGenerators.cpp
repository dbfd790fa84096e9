// The new-item tiles of the edit window's item-visibility panel.

#include "NewItemGenerators.h"
#include "StripWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../plugins/PluginChooser.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int dragThreshold = 3;

    bool isFarEnough (const juce::MouseEvent& e)
    {
        // The distance is rounded first, so 2.6 pixels counts as 3 and starts a drag while 2.4 is
        // still a click.
        return juce::roundToInt (e.getDistanceFromDragStart()) >= dragThreshold;
    }

    void startDrag (juce::ReferenceCountedObject* description, juce::Component& source)
    {
        // Held here, so that a description that no container takes is freed.
        const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> held (description);

        // Without a drag container above the source nothing starts, and the description is
        // released when held goes out of scope. The empty image makes JUCE drag a snapshot of the
        // component, and the last argument lets the drag leave the window.
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&source))
            container->startDragging (juce::var (held.get()), &source, juce::ScaledImage(), true);
    }

    juce::Path createPlus()
    {
        // Two bars 3 thick, centred in a 20 by 20 square: 8.5 + 3 + 8.5 = 20. fillFitted() scales
        // this to the tile.
        juce::Path p;
        p.addRectangle (0.0f, 8.5f, 20.0f, 3.0f);
        p.addRectangle (8.5f, 0.0f, 3.0f, 20.0f);
        return p;
    }

    void fillFitted (juce::Graphics& g, const juce::Path& p, juce::Rectangle<float> area, juce::Colour colour)
    {
        g.setColour (colour);

        // An area without width or height gives no usable scale, so the path is drawn at its own
        // size and place. Otherwise it is scaled to fit with its proportions kept.
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            g.fillPath (p);
        else
            g.fillPath (p, p.getTransformToScaleToFit (area, true));
    }

    QuorvelleLookAndFeelMethods* methodsOf (juce::Component& c)
    {
        // Null when the component uses another kind of look-and-feel; each paint() tests for it
        // and leaves out the styled parts.
        return dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel());
    }

    const float tileAlphas[2] = { 0.6f, 1.0f };

    // Functions rather than constants, so the colour is read from the scheme at each paint and
    // follows a change of scheme.
    juce::Colour clipTileColour()   { return schemeColours.audioClipBackground; }
    juce::Colour lfoTileColour()    { return schemeColours.purple; }
}

// Accepts a source fresh from new: startDrag() holds the reference, so the caller must not delete
// it or keep a plain pointer to it.
void startFilterDrag (FilterDragSource* source, juce::Component& component)
{
    startDrag (source, component);
}

juce::ReferenceCountedObjectPtr<AudioFilter> createDroppedFilter (FilterDragSource& source, Edit& edit, int mode, juce::Component& target)
{
    // createFilter() may open a popup and run for a while. This reference keeps the source alive
    // meanwhile, and the safe pointer below turns null if the target component is deleted.
    const juce::ReferenceCountedObjectPtr<FilterDragSource> held (&source);
    const juce::Component::SafePointer<juce::Component> place (&target);

    auto filter = source.createFilter (edit, mode, true);

    // Failure is reported only while the target still exists and the source can name its filter;
    // an empty name keeps it silent. The caller gets null either way.
    if (filter == nullptr && place != nullptr)
        if (const auto name = source.getNameOfNewFilter(); name.isNotEmpty())
            BubbleController::showBubbleMessage (mode == ChooserMode::textOnly ? TRANS("Can't insert that type of filter here!")
                                                                               : TRANS("Unable to create plugin") + ": " + name,
                                                 place.getComponent(), place->getLocalBounds());

    return filter;
}

//==============================================================================
NewItemTile::NewItemTile (const juce::String& t)  : tooltip (t) {}

void NewItemTile::mouseDown (const juce::MouseEvent&)
{
    // Reset on each press, because mouseUp() uses the flag to tell a click from a drag.
    dragStarted = false;
}

void NewItemTile::mouseDrag (const juce::MouseEvent& e)
{
    // Once a drag has begun, further movement in the same press is ignored, so one press starts at
    // most one drag.
    if (dragStarted || ! isFarEnough (e))
        return;

    dragStarted = true;
    startDrag (createDragDescription(), *this);
}

void NewItemTile::mouseUp (const juce::MouseEvent&)
{
    // A press that never became a drag creates nothing, so it explains how the tile is used
    // instead.
    if (! dragStarted)
        BubbleController::showBubbleMessage (getClickHint(), this);
}

juce::MouseCursor NewItemTile::getMouseCursor()
{
    return juce::MouseCursor::DraggingHandCursor;
}

//==============================================================================
NewClipDrag* getNewClipDrag (const juce::var& description)
{
    // Two kinds of drag can carry a new clip: the tile's own description, or a tab drag that holds
    // one inside. The pointer returned does not own the object, so use it only while the
    // description lives.
    if (auto* drag = dynamic_cast<NewClipDrag*> (description.getObject()))
        return drag;

    if (auto* tabDrag = MainWindowContent::getTabDragInfo (description))
        return tabDrag->newClipDrag.get();

    return nullptr;
}

// Returned without an owner; startDrag() takes the first reference as soon as it gets it.
juce::ReferenceCountedObject* NewClipGenerator::createDragDescription()   { return new NewClipDrag(); }

juce::String NewClipGenerator::getClickHint() const
{
    return TRANS("To create a new clip, drag this button onto a track");
}

void NewClipGenerator::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (auto* methods = methodsOf (*this))
    {
        methods->drawItemBody (g, getLocalBounds().toFloat(), juce::Colour (255, 76, 76));
        // The width is kept from going negative on a tile narrower than 2 pixels.
        juce::Rectangle<float> bar (1.0f, 1.0f, (float) std::max (0, w - 2), 8.0f);
        methods->drawStripButton (g, bar, 1.0f);
        methods->drawGeneratorTile (g, getLocalBounds(), clipTileColour(), tileAlphas, false);
    }

    // The plus starts at y 10, just below the bar that ends at 9. A 48 by 48 tile gives it a 34 by
    // 34 area; at 14 or less it is left out, as fillFitted() would otherwise draw it unscaled.
    if (w > 14 && h > 14)
        fillFitted (g, createPlus(), { 7.0f, 10.0f, (float) (w - 14), (float) (h - 14) },
                    schemeColours.schemeTextColour.withMultipliedAlpha (0.8f));
}

//==============================================================================
juce::ReferenceCountedObject* NewLFOGenerator::createDragDescription()    { return new NewLFODrag(); }

juce::String NewLFOGenerator::getClickHint() const
{
    return TRANS("To create a new LFO, drag this button onto a track");
}

void NewLFOGenerator::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (auto* methods = methodsOf (*this))
    {
        methods->drawItemBody (g, getLocalBounds().toFloat(), lfoTileColour());
        methods->drawGeneratorTile (g, getLocalBounds(), lfoTileColour(), tileAlphas, false);
    }

    // Inset by 7 on each side, so a 48 by 48 tile gives the symbol 34 by 34. There is no bar here,
    // so it starts higher than the plus of the clip tile.
    fillFitted (g, PredefinedGraphics::getInstance().lfoSymbol, { 7.0f, 7.0f, (float) (w - 14), (float) (h - 14) },
                schemeColours.schemeTextColour.withMultipliedAlpha (0.8f));
}

//==============================================================================
juce::ReferenceCountedObjectPtr<AudioFilter> NewFilterGenerator::NewFilterDragSource::createFilter (Edit& edit, int mode, bool create)
{
    // With create false nothing is made and no popup opens, so a caller can ask without disturbing
    // the user.
    if (! create)
        return {};

    auto plugin = showPluginSelectionPopup (mode, edit);

    // The popup can end without a plugin. When there is one, the tempo remapping is applied before
    // the caller receives it.
    if (plugin != nullptr)
        applyTempoRemappingToNewFilter (*plugin);

    return plugin;
}

NewFilterGenerator::NewFilterGenerator (const juce::String& t)  : tooltip (t)
{
    setVisible (true);
}

void NewFilterGenerator::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void NewFilterGenerator::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || ! isFarEnough (e))
        return;

    // Set before the drag starts, so later movement cannot start a second one and the release is
    // not taken for a click.
    dragStarted = true;
    startFilterDrag (new NewFilterDragSource(), *this);

    // Shows the filters for the length of the drag. The flag is set only when they were hidden, so
    // mouseUp() does not hide filters the user already had on display.
    if (auto* window = findParentComponentOfClass<StripWindow>())
        if (! window->viewState.filtersVisible.get())
        {
            window->viewState.filtersVisible = true;
            filtersShownByDrag = true;
        }
}

void NewFilterGenerator::mouseUp (const juce::MouseEvent& e)
{
    if (! dragStarted)
    {
        // The event of a release still includes the button just let go, so a right click is
        // recognised here.
        const bool modified = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown()
                               || e.mods.isCommandDown() || e.mods.isRightButtonDown();

        auto* window = findParentComponentOfClass<StripWindow>();

        // A modified click outside a strip window has no selector to open and falls back to the
        // hint.
        if (modified && window != nullptr)
            window->showPluginSelector (true);
        else
            BubbleController::showBubbleMessage (TRANS("To create a new filter, drag this button onto a track's outputs or an audio clip. Right click to show the plugin selector"), this);
    }

    // Undoes what the drag changed. If the filters were hidden again in the meantime, the view
    // state is not written a second time.
    if (filtersShownByDrag)
        if (auto* window = findParentComponentOfClass<StripWindow>())
            if (window->viewState.filtersVisible.get())
                window->viewState.filtersVisible = false;

    // Cleared even when no window was found, so this drag cannot affect the next release.
    filtersShownByDrag = false;
}

juce::MouseCursor NewFilterGenerator::getMouseCursor()
{
    // The copying cursor needs a held button and a current drag whose source makes a new filter.
    // Without a drag the description holds no object, the cast gives null and the dragging hand is
    // used.
    if (juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown())
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            if (auto* source = dynamic_cast<FilterDragSource*> (container->getCurrentDragDescription().getObject()))
                if (source->createsNewFilter())
                    return juce::MouseCursor::CopyingCursor;

    return juce::MouseCursor::DraggingHandCursor;
}

void NewFilterGenerator::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The 1 pixel inset leaves room for the outline, whose stroke reaches half a pixel beyond the
    // block's edge.
    const auto area = getLocalBounds().toFloat().reduced (1.0f);

    juce::Path block;
    block.addRoundedRectangle (area, 3.0f);
    juce::Path outline;
    juce::PathStrokeType (1.0f).createStrokedPath (outline, block);

    // Goes 208/255, about 82 percent, of the way from white to the track colour, then lies over
    // the background at alpha 140, about 55 percent.
    const auto tint = juce::Colours::white.interpolatedWith (schemeColours.defaultTrackColour, 208.0f / 255.0f)
                                          .withAlpha ((juce::uint8) 140);
    // The block is filled before the look-and-feel is consulted, so the tile stays visible without
    // those methods.
    g.setColour (schemeColours.background.overlaidWith (tint));
    g.fillPath (block);

    if (auto* methods = methodsOf (*this))
        methods->drawPluginBlock (g, area, block, outline, schemeColours.light, true);

    // Clamped at 0 for narrow tiles. The plus area is 3 narrower still: 48 by 48 gives inner 32
    // and an area of 29 by 32, in which the plus is scaled to 29 by 29. The test below keeps both
    // sides positive.
    const int inner = std::max (0, w - 16);

    if (h > 16 && inner > 3)
        fillFitted (g, createPlus(), { 8.0f, 8.0f, (float) (inner - 3), (float) (h - 16) },
                    schemeColours.schemeTextColour.withMultipliedAlpha (0.6f));
}
