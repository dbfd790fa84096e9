// The automation buttons of a track's curve: glyphs, parameter drags, clicks and the
// automation-track menu.

#include "AutomationButtons.h"
#include "AutomationParameterMenu.h"
#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

// Starts false, is set by droppedOntoParameterTarget, and reaches showAutomationMenu negated
// through AutomationButton::handleClick. Being static, a drop from one button counts for them all.
bool AutomationButtonBase::automationButtonHintSeen = false;

AutomationButtonBase::AutomationButtonBase (Track* t, bool drag)
    : track (t), canDrag (drag)
{
    // paint picks its opacity from the mouse state, so the button must be redrawn when the mouse
    // enters, leaves or presses.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void AutomationButtonBase::mouseDown (const juce::MouseEvent&)
{
    // Cleared on the press and not on the release, so that mouseUp can still tell a finished drag
    // from a click.
    isDragging = false;
}

void AutomationButtonBase::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is rounded to whole pixels: 4.4 counts as 4 and stays a click, 4.6 counts as 5
    // and starts the drag. Testing isDragging limits each press to one drag, as this is called for
    // every further movement.
    if (! canDrag || isDragging || juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < 5)
        return;

    // Set before a container is looked for, so even where none is found the gesture counts as a
    // drag and mouseUp does not click.
    isDragging = true;

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The inner block ends the Graphics before the image is handed on, so that all drawing has
        // reached it.
        juce::Graphics g (image);
        g.fillAll (schemeColours.containerBackground);
        g.setColour (getContrastingColour (schemeColours.containerBackground).withAlpha ((juce::uint8) 0xb3));
        // The transform applies to this drawing only; glyphPath keeps the size that paint needs.
        g.fillPath (glyphPath, glyphPath.getTransformToScaleToFit ({ 2.0f, 2.0f, 16.0f, 16.0f }, true));
    }

    // The final true lets the drag leave this window for other JUCE windows.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging (AutomationDragDropTarget::dragDescription, this, juce::ScaledImage (image), true);
}

void AutomationButtonBase::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the button cancels the click.
    if (! isDragging && getLocalBounds().contains (e.getPosition()))
        handleClick();
}

void AutomationButtonBase::paint (juce::Graphics& g)
{
    auto c = schemeColours.automationButtonBackground;

    if (isMouseOverOrDragging())
        c = c.withAlpha (1.0f);

    g.setColour (c);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    // Black or white is chosen for contrast: brightness 0.7 gives black at alpha 0.8, 0.55 gives
    // white at 0.8, and 0.3 gives opaque white.
    const float brightness = c.getPerceivedBrightness();
    g.setColour ((brightness >= 0.6f ? juce::Colours::black : juce::Colours::white).withAlpha (brightness >= 0.5f ? 0.8f : 1.0f));
    g.fillPath (glyphPath);
}

void AutomationButtonBase::resized()
{
    updateGlyphs (labelText, labelMargin);
}

void AutomationButtonBase::droppedOntoParameterTarget()
{
    automationButtonHintSeen = true;
}

void AutomationButtonBase::handleClick()
{
    // Calling an empty std::function would throw. The subclasses below override handleClick
    // without calling this, so onClick has no effect on them.
    if (onClick)
        onClick();
}

// Builds the outline afresh on each call, because the scaling is baked into glyphPath. It
// therefore has to run again whenever the size changes, which is why the resized methods call it.
void AutomationButtonBase::updateGlyphs (const juce::String& text, int margin)
{
    glyphPath.clear();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font ("Arial", 11.0f, juce::Font::bold | juce::Font::italic), text, 0.0f, 0.0f);
    glyphs.createPath (glyphPath);

    // An empty path has no bounds to scale from. A 12 by 12 button with margin 2 leaves an 8 by 8
    // area; jmax keeps the area from going negative when the button is smaller than its two
    // margins.
    if (! glyphPath.isEmpty())
        glyphPath.applyTransform (glyphPath.getTransformToScaleToFit (
            juce::Rectangle<int> (margin, margin, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, getHeight() - 2 * margin)).toFloat(),
            true));
}

//==============================================================================
AutomationButton::AutomationButton (Track* t, SelectionManager* sm)
    : AutomationButtonBase (t, true), selectionManager (sm)
{
}

void AutomationButton::resized()
{
    updateGlyphs ("A", 2);
}

void AutomationButton::handleClick()
{
    if (track == nullptr)
        return;

    auto* owner = track;

    // On an automation track the owner is the parent, while the menu still receives the button's
    // own track as its first argument. Without a parent no menu opens.
    if (track->type == Track::automationTrack)
        owner = track->getParentTrack();

    if (owner == nullptr)
        return;

    showAutomationMenu (*track, selectionManager, owner, ! automationButtonHintSeen);
}

void AutomationButton::assignParameter (AutomatableParameter::Ptr q)
{
    // The null tests must come first, since the last test dereferences q. A refused parameter
    // leaves both track and selection as they were.
    if (q == nullptr || track == nullptr || refuseSourceDrivenParameter (*q))
        return;

    track->setCurrentAutoParam (q.get());

    if (selectionManager != nullptr)
        selectionManager->select (q.get(), false);
}

juce::String AutomationButton::getTooltip()
{
    // The suffix stays outside TRANS, so the translation key is the sentence alone.
    return TRANS("Click to choose an automatable parameter, or drag this onto a filter or parameter") + "$automationbutton";
}

//==============================================================================
AutomationTrackButton::AutomationTrackButton (Track* t)
    : AutomationButtonBase (t, true)
{
}

void AutomationTrackButton::resized()
{
    updateGlyphs ("+", 3);
}

void AutomationTrackButton::handleClick()
{
    const auto mods = juce::ModifierKeys::currentModifiers;

    // Any of the modifiers skips the menu and adds an empty track. A null track also comes this
    // way, and addAutomationTrack then returns without doing anything.
    if (track == nullptr || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
    {
        addAutomationTrack (nullptr);
        return;
    }

    Track* audioTrack = nullptr;

    if (track->isAudioTrack())
        audioTrack = track;
    else if (auto* parent = track->getParentTrack(); parent != nullptr && parent->isAudioTrack())
        audioTrack = parent;

    showAutomationTrackMenu (audioTrack);
}

void AutomationTrackButton::showAutomationTrackMenu (Track* t)
{
    juce::PopupMenu m;
    m.addItem (addEmptyItem, TRANS("Add an empty automation track"));
    m.addSeparator();
    m.addItem (addActiveItem, TRANS("Add automation tracks for each active parameter on this track"));

    juce::ReferenceCountedArray<AutomatableParameter> all, active;

    if (t != nullptr)
    {
        // The list covers the whole edit and is filtered below. Item ids are the index in this
        // full list plus one, because 0 means a dismissed menu: index 4 becomes id 5 and is read
        // back as all[4]. The fixed items use very high ids to stay clear of these.
        all = t->edit.getAllAutomatableParams (true);
        const int current = all.indexOf (t->getCurrentAutoParam());
        juce::PopupMenu sub;

        for (int i = 0; i < all.size(); ++i)
        {
            auto* p = all.getObjectPointerUnchecked (i);
            const bool live = p->getAutomationSource() != nullptr;

            // Keeps parameters of this track that have a curve point or an automation source; one
            // with a source but no points is still listed.
            if (getParameterOwnerTrack (*p) != t || ! (p->getCurve().getNumPoints() > 0 || live))
                continue;

            active.add (p);
            addColouredItemWithShortcut (sub, p->getFullName() + (live ? " (LFO)" : ""), i + 1,
                                         schemeColours.automatedParameterColour, true, i == current);
        }

        m.addSubMenu (TRANS("Active parameter curves for this track"), sub, sub.getNumItems() > 0);
    }

    // The lists travel with the callback, which runs only while the button exists.
    showMenuWithCallback (m, juce::PopupMenu::Options().withMousePosition(), *this, [this, all, active] (int result)
    {
        if (result == 0)
            return;

        if (result == addActiveItem)
        {
            // Each track is inserted directly after the button's track, so going backwards keeps
            // the list order: inserting C, B, A leaves A, B, C.
            for (int i = active.size(); --i >= 0;)
                addAutomationTrack (active.getObjectPointerUnchecked (i));
        }
        else if (result == addEmptyItem)
        {
            addAutomationTrack (nullptr);
        }
        else
        {
            addAutomationTrack (all[result - 1].get());
        }
    });
}

void AutomationTrackButton::addAutomationTrack (AutomatableParameter* q)
{
    if (track == nullptr)
        return;

    // A new track becomes a sibling of an automation track but a child of any other. With ids 7
    // for a track and 9 for its automation track, the placement is (7, 7) from the first and (7,
    // 9) from the second.
    auto* parent = track->type == Track::automationTrack ? track->getParentTrack() : track;
    const TrackPlacement placement (parent != nullptr ? parent->itemID : ProjectItemID(), track->itemID);
    auto* sm = SelectionManager::findSelectionManager (this);

    // The insertion may yield no track, and a null q leaves the new track without a chosen
    // parameter.
    if (auto* newTrack = track->edit.insertNewAutomationTrack (placement, sm); newTrack != nullptr && q != nullptr)
        newTrack->setCurrentAutoParam (q);
}

void AutomationTrackButton::assignParameter (AutomatableParameter::Ptr q)
{
    // Unlike a drop from the "A" button, this leaves the parameter shown on the existing track
    // alone.
    if (q != nullptr && ! refuseSourceDrivenParameter (*q))
        addAutomationTrack (q.get());
}

juce::String AutomationTrackButton::getTooltip()
{
    return TRANS("Click to add a new automation track. Hold shift to insert an empty one");
}

//==============================================================================
RemoveAutomationTrackButton::RemoveAutomationTrackButton (Track* t)
    : AutomationButtonBase (t, false)
{
}

void RemoveAutomationTrackButton::resized()
{
    updateGlyphs ("-", 3);
}

void RemoveAutomationTrackButton::handleClick()
{
    // Kept as the last action, so no member is read once the track has been deleted.
    if (track != nullptr)
        track->edit.deleteTrack (track);
}

juce::String RemoveAutomationTrackButton::getTooltip()
{
    return TRANS("Click to remove this automation track");
}
