// The strip buttons bar: layout, icons, painting, clicks, menus and the drags it starts.
#include "StripComponentButtons.h"
#include "../../PreviewManager.h"
#include "TrackItemComponent.h"

#include "../DragClipsOperation.h"
#include "../StripWindow.h"

#include "../TrackViewHelpers.h"
#include "../../PredefinedGraphics.h"
#include "../../mainwindow/EditTab.h"
#include "../../../misc/Mods.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditTreeWatcher.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
namespace Types = StripDraggerButtonTypes;

namespace
{
    /** The clip-effects menu's own items. */
    constexpr int showClipEffectsItem = 65281, removeAllEffectsItem = 65282;

    /** The link menu's items. */
    constexpr int selectLinkedItem = 1, removeFromLinkGroupItem = 2, disbandLinkGroupItem = 3;

    /** Shows the menu on a later turn of the message loop and hands the result to the
        function only while the component still exists.
    */
    void showMenuLater (juce::Component& boundTo, juce::PopupMenu menu, std::function<void (int)> handler)
    {
        // The caller is still inside a mouse callback when it asks for the menu, so the menu is
        // opened from a later message. The strip can be deleted in between, which is why a
        // SafePointer is captured and not a reference.
        juce::Component::SafePointer<juce::Component> safe (&boundTo);

        juce::MessageManager::callAsync ([safe, menu, handler]
        {
            if (safe == nullptr)
                return;

            const int result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition());

            // The menu call blocks until a choice is made, and the component can go away
            // meanwhile, so the pointer is tested a second time before the handler runs. A
            // dismissed menu still reaches the handler, with result 0.
            if (safe != nullptr)
                handler (result);
        });
    }

    juce::Path makeTriangle (float x1, float y1, float x2, float y2, float x3, float y3)
    {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        return p;
    }
}

//==============================================================================
StripComponentButtons::StripComponentButtons (TrackItem& i, TrackItemComponent& o)
    : StripComponentButtons (i, o, { Types::trimStart, Types::trimStartWithContents, Types::moveEdges,
                                     Types::slipContents, Types::toggleLoop, Types::linkedCopy,
                                     Types::clipEffectsMenu, Types::trimEndWithContents, Types::trimEnd,
                                     Types::markerStart, Types::markerEnd })
{
}

StripComponentButtons::StripComponentButtons (TrackItem& i, TrackItemComponent& o,
                                              const juce::Array<StripDraggerButtonType>& types)
    : item (i), owner (o)
{
    // The order of the types is the order of the buttons in the array, so getButtonAt follows it
    // and getButton finds the earlier of two buttons with the same type.
    for (auto t : types)
        addDraggerButton (t);

    setVisible (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

StripComponentButtons::~StripComponentButtons()
{
    // getInstanceIfExists avoids creating a preview manager just to tell it that a strip's bar is
    // going away.
    if (auto* previews = PreviewManager::getInstanceIfExists())
        previews->endStripPreviewOf (owner);

    // The buttons go first: their destructors cancel pending updates, so no late step can reach
    // the drag. Deleting the operation then commits a drag still held. Left to the member
    // destructors the order would be reversed, as dragOperation is declared after buttons.
    buttons.clear();
    dragOperation.reset();
}

//==============================================================================
void StripComponentButtons::startDrag (const juce::MouseEvent& e, StripDraggerButtonType type, bool stretch)
{
    // Deleting the old operation commits it, and this has to happen before the new one is built.
    // The assignment below alone would construct the new operation first and delete the old one
    // afterwards. Without a StripWindow above the owner the pointer stays null, and showDragHint
    // and endDrag then do nothing.
    dragOperation.reset();

    if (auto* window = owner.findParentComponentOfClass<StripWindow>())
        dragOperation = std::make_unique<DragClipsOperation> (owner, *window, e, type, stretch);
}

void StripComponentButtons::showDragHint (juce::Point<int> screenPosition, juce::Component& bubbleTarget)
{
    if (dragOperation == nullptr)
        return;

    // The drag step itself happens in this call; the returned text is only the hint. An empty text
    // shows no bubble, but the step has still been made.
    const auto text = dragOperation->drag (screenPosition, dragOperation->restoreEachStep);

    if (text.isNotEmpty())
        BubbleController::showBubbleMessage (text, &bubbleTarget, {}, juce::BubbleComponent::above);
}

bool StripComponentButtons::endDrag()
{
    if (dragOperation == nullptr)
        return false;

    // The reset is the commit, since the operation finishes its work when it is deleted. The true
    // result tells the bar's mouseUp that the release ended a drag and must not be handled as a
    // click.
    dragOperation.reset();
    hideBubbleMessage();
    return true;
}

juce::Point<int> StripComponentButtons::getDragPosition (const juce::MouseEvent& e) const
{
    // A locked axis keeps its press coordinate. With dragsVertically false, a press at (10, 5) and
    // a pointer now at (30, 20) give (30, 5). The point is local to the component that got the
    // event, either the bar or one of its buttons, so that component converts it to screen
    // coordinates.
    const auto down = e.getMouseDownPosition().roundToInt();
    const juce::Point<int> p (dragsHorizontally ? e.x : down.x, dragsVertically ? e.y : down.y);
    return e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (p) : p;
}

StripComponentButtons::StripDraggerButton* StripComponentButtons::addDraggerButton (StripDraggerButtonType type)
{
    // The OwnedArray owns the button; adding it as a child component only places it in the
    // hierarchy. Clearing the array is therefore what deletes the buttons.
    auto* b = buttons.add (new StripDraggerButton (type, *this));
    addAndMakeVisible (b);
    return b;
}

StripComponentButtons::StripDraggerButton* StripComponentButtons::getButton (StripDraggerButtonType type) const
{
    for (auto* b : buttons)
        if (b->type == type)
            return b;

    return nullptr;
}

bool StripComponentButtons::isItemSelected() const
{
    // The lookup starts from the bar's place in the component tree. When that finds no manager,
    // the owner strip's own manager decides.
    if (auto* sm = SelectionManager::findSelectionManager (this))
        return sm->isSelected (&item);

    return owner.getSelectionManager().isSelected (&item);
}

juce::String StripComponentButtons::getTooltip()
{
    // The part from the dollar sign is appended outside TRANS, so it stays the same in every
    // language. The button tooltips that have such a suffix are built the same way.
    return TRANS("Click and drag to change this clip's position and track") + "$clipdraggerbar";
}

//==============================================================================
void StripComponentButtons::resized()
{
    const int W = getWidth(), H = getHeight();
    // The button width is a tenth of the bar, limited by its height. A 300 by 20 bar gives min(15,
    // 30) = 15. A 44 wide bar gives 4 and hides the buttons, while a 46 wide one gives 5 and shows
    // them if the height is at least 10.
    const int s = juce::jmin (H - 5, juce::roundToInt (W * 0.1));

    if (s <= 4)
    {
        for (auto* b : buttons)
            b->setVisible (false);

        return;
    }

    const int half = W / 2;
    auto* clip = dynamic_cast<Clip*> (&item);
    auto* audio = dynamic_cast<AudioClipBase*> (&item);
    auto* parent = owner.getParentComponent();
    // An edge that lies outside the parent has its trim buttons hidden. Without a parent the end
    // counts as visible. The moveEdges button needs just one of the two edges in view.
    const bool startVisible = owner.getX() >= 0;
    const bool endVisible = parent == nullptr || owner.getRight() <= parent->getWidth();

    for (auto* b : buttons)
    {
        int x = 0;
        bool visible = true;

        // The middle buttons are placed around half the width with integer division. For W = 300
        // and s = 15, moveEdges is at 150 - 26 = 124, slipContents at 139, toggleLoop at 161,
        // linkedCopy at 176 and clipEffectsMenu at 193; the end buttons are at 268 and 283. Types
        // without a case, such as the two marker types, skip the placing below and keep the bounds
        // they have.
        switch (b->type)
        {
            case Types::trimStart:              x = 2; visible = startVisible; break;
            case Types::trimStartWithContents:  x = s + 2; visible = startVisible; break;
            case Types::moveEdges:              x = half - (7 * s) / 4; visible = startVisible || endVisible; break;
            case Types::slipContents:           x = half - (3 * s) / 4; break;
            case Types::toggleLoop:             x = half + (3 * s) / 4; visible = clip != nullptr && clip->supportsLooping(); break;
            case Types::linkedCopy:             x = half + (7 * s) / 4; visible = clip != nullptr; break;
            case Types::clipEffectsMenu:
                x = half + (7 * s) / 4 + s + 2;
                visible = audio != nullptr && dynamic_cast<EditClip*> (audio) == nullptr
                            && audio->allowsClipEffects() && W > 165;
                break;
            case Types::trimEndWithContents:    x = W - 2 - 2 * s; visible = endVisible; break;
            case Types::trimEnd:                x = W - 2 - s; visible = endVisible; break;
            default:                            continue;
        }

        b->setBounds (x, 1, s, H - 2);
        b->setVisible (visible);
    }
}

void StripComponentButtons::paint (juce::Graphics& g)
{
    if (auto* m = TrackViewHelpers::getMethods (*this))
    {
        // The one pixel inset on each side would make the size negative for a bar under two
        // pixels, so both sides are held at zero or more.
        juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0));
        m->drawStripButton (g, r, isItemSelected() ? 1.0f : 0.5f);
    }
}

//==============================================================================
void StripComponentButtons::mouseDown (const juce::MouseEvent&)
{
    // Auto-repeat makes JUCE send mouseDrag about every 40 ms while the button is held, even when
    // the pointer rests, so drag steps continue without movement. It lasts for the current press
    // and so is requested on each one.
    juce::Desktop::getInstance().beginDragAutoRepeat (40);
    dragOperation.reset();
}

void StripComponentButtons::mouseDrag (const juce::MouseEvent& e)
{
    // (Ctrl is the command key here: a ctrl-drag copies the clips.)
    if (Mods::isPopupClick (e))
        return;

    if (dragOperation == nullptr)
    {
        // Small movements, including repeated events with no movement, do not start a drag, so a
        // slightly shaky click remains a click. The distance is rounded first: 3.4 pixels is
        // ignored and 3.6 starts the drag.
        if (juce::roundToInt (e.getDistanceFromDragStart()) < 4)
            return;

        startDrag (e, Types::wholeItem, false);
    }

    showDragHint (getDragPosition (e), *this);
}

void StripComponentButtons::mouseUp (const juce::MouseEvent& e)
{
    // The order matters: a release that ends a drag stops here, before the menu and the click
    // handling below.
    if (endDrag())
        return;

    if (Mods::isPopupClick (e))
    {
        if (auto* tab = findParentComponentOfClass<EditTab>())
            tab->createEditOpsMenu (true);

        return;
    }

    // The owner learns of the press only at release, once it is clear that no drag took place. The
    // event is converted because its coordinates are relative to the bar.
    owner.userPressedMouse (e.getEventRelativeTo (&owner));

    if (auto* vs = owner.findViewState())
        vs->insertPointFollowsSelection = true;
}

void StripComponentButtons::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* track = item.getTrack();
    auto* tab = findParentComponentOfClass<EditTab>();

    if (track != nullptr && tab != nullptr)
        tab->showOrHideTrackEditor (*track);
}

void StripComponentButtons::mouseExit (const juce::MouseEvent& e)
{
    // The parent does not otherwise hear that the pointer left this child, so the event is passed
    // on in the parent's coordinates. The dragger buttons send their own exits through this method
    // too, which takes them up the same path.
    if (auto* p = getParentComponent())
        p->mouseExit (e.getEventRelativeTo (p));
}

//==============================================================================
void StripComponentButtons::buttonToggled (StripDraggerButtonType type)
{
    auto* clip = dynamic_cast<Clip*> (&item);

    if (clip == nullptr)
        return;

    if (type == Types::toggleLoop)
    {
        // A clip that is not looping starts with two loops.
        if (clip->isLooping())
            clip->disableLooping();
        else
            clip->setNumberOfLoops (2);
    }
    else if (type == Types::linkedCopy)
    {
        // A click reaches this point only if the pointer did not travel far enough to start a
        // linked-copy drag. An unlinked clip has nothing to list in the menu, so the user is told
        // to drag instead.
        if (! clip->linkId.get().isValid())
            showBubbleMessageError (TRANS("Drag this button to create a linked copy of this clip."));
        else
            showLinkMenu();
    }
    else if (type == Types::clipEffectsMenu)
    {
        showClipEffectsMenu();
    }
}

void StripComponentButtons::showLinkMenu()
{
    auto* clip = dynamic_cast<Clip*> (&item);
    auto* sm = SelectionManager::findSelectionManager (this);

    if (clip == nullptr || sm == nullptr)
        return;

    juce::PopupMenu m;
    m.addItem (selectLinkedItem, TRANS("Select all linked clips"));
    m.addSeparator();
    m.addItem (removeFromLinkGroupItem, TRANS("Remove clip from link group"));
    m.addItem (disbandLinkGroupItem, TRANS("Disband link group"));

    Edit* edit = &clip->edit;
    const auto clipId = clip->itemID;
    juce::WeakReference<SelectionManager> manager;

    // The menu is bound to the owner strip and the handler does not capture this bar, so a choice
    // is still carried out if the hover bar has gone while the menu was open.
    showMenuLater (owner, m, [edit, clipId, sm] (int result)
    {
        // The clip is found again by its ID because it may have been deleted while the menu was
        // open. Result 0 means the menu was dismissed.
        auto* c = dynamic_cast<Clip*> (edit->findEditElementForID (clipId));

        if (c == nullptr || result == 0)
            return;

        // The group ID and its clips are collected before any link is changed, so disbanding walks
        // a fixed list while the IDs are being cleared. Without a tree watcher the list is empty.
        const auto group = c->linkId.get();
        auto linked = edit->getTreeWatcher() != nullptr ? edit->getTreeWatcher()->getClipsInLinkGroup (group)
                                                        : juce::Array<Clip*>();

        if (result == selectLinkedItem)
        {
            sm->deselectAll();

            for (auto* other : linked)
            {
                // A linked clip inside a group is represented by its group clip, which is selected
                // in its place.
                if (other->isPartOfGroup() && other->getGroupClip() != nullptr)
                    sm->select (other->getGroupClip(), true);
                else
                    sm->select (other, true);
            }
        }
        else if (result == removeFromLinkGroupItem)
        {
            // This clears the ID of the clicked clip alone; the rest of the group stays linked,
            // unlike the branch below.
            c->linkId = ProjectItemID();
        }
        else if (result == disbandLinkGroupItem)
        {
            for (auto* other : linked)
                other->linkId = ProjectItemID();
        }
    });
}

void StripComponentButtons::showClipEffectsMenu()
{
    auto* clip = dynamic_cast<AudioClipBase*> (&item);

    if (clip == nullptr)
        return;

    // The presence of the EFFECTS child decides the menu. Without it only "Add effect" is offered;
    // with it but hidden, only show and remove; with it visible, all three. PopupMenu ignores a
    // separator added before the first item, so the first case has no stray line.
    const bool hasEffects = clip->state.getChildWithName (ModelIds::EFFECTS).isValid();

    juce::PopupMenu m;

    if (hasEffects)
    {
        m.addItem (showClipEffectsItem, TRANS("Show Clip Effects"), true, clip->effectsVisible.get());
        m.addItem (removeAllEffectsItem, TRANS("Remove all Effects"));
    }

    if (! hasEffects || clip->effectsVisible.get())
    {
        juce::PopupMenu types;
        ClipEffect::fillEffectTypeMenu (types);
        m.addSeparator();
        m.addSubMenu (TRANS("Add effect"), types);
    }

    Edit* edit = &clip->edit;
    const auto clipId = clip->itemID;

    showMenuLater (owner, m, [edit, clipId, hasEffects] (int result)
    {
        auto* c = dynamic_cast<AudioClipBase*> (edit->findEditElementForID (clipId));

        if (c == nullptr || result == 0)
            return;

        // The EFFECTS child must exist before an effect can be inserted into it, so it is created
        // here for a clip that had none. In that case the menu held only effect types, so the
        // result goes on to the insertion below.
        if (! hasEffects)
            enableClipEffects (*c, true, false);

        // The submenu's item IDs are used directly as effect kinds, so a result that is neither of
        // the two own items is cast to ClipEffectKind. The own item numbers must therefore stay
        // clear of the effect kinds.
        if (result == showClipEffectsItem)
            c->effectsVisible = ! c->effectsVisible.get();
        else if (result == removeAllEffectsItem)
            enableClipEffects (*c, false, true);
        else
            ClipEffect::insertNewEffectState (*edit, c->state.getChildWithName (ModelIds::EFFECTS),
                                              (ClipEffectKind) result, -1);
    });
}

//==============================================================================
StripComponentButtons::StripDraggerButton::StripDraggerButton (StripDraggerButtonType t, StripComponentButtons& o)
    : type (t), owner (o), isClickButton (t == Types::toggleLoop || t == Types::clipEffectsMenu)
{
}

StripComponentButtons::StripDraggerButton::~StripDraggerButton()
{
    // A pending update would call back into a button that is being destroyed, and AsyncUpdater
    // expects none to be outstanding when it is deleted.
    cancelPendingUpdate();
}

juce::String StripComponentButtons::StripDraggerButton::getTooltip()
{
    switch (type)
    {
        case Types::trimStart:
            return TRANS("Moves the start of this clip, but keeps the contents fixed in relation to the other tracks (+ alt key to stretch the clip)") + "$clipdragbuttonstart";
        case Types::trimStartWithContents:
            return TRANS("Moves the start of this clip and the clip's contents, but keeps the end position fixed (+ alt key to stretch the clip)") + "$clipdragbuttonstartandcontents";
        case Types::moveEdges:
            return TRANS("Moves this clip's start and end, but keeps the contents fixed in relation to the other tracks") + "$clipdragmoveends";
        case Types::slipContents:
            return TRANS("Slips the contents of this clip, keeping the start and end points fixed") + "$clipdragslipping";
        case Types::toggleLoop:
            return TRANS("Toggles the loop state of this clip") + "$cliploopl";
        case Types::linkedCopy:
            return TRANS("Drag to create a linked copy of this clip");
        case Types::clipEffectsMenu:
            return TRANS("Shows the clip effects menu");
        case Types::trimEndWithContents:
            return TRANS("Changes the end time of this clip, also moving the clip's contents (+ alt key to stretch the clip)") + "$clipdragbuttonendandcontents";
        case Types::trimEnd:
            return TRANS("Changes the end time of this clip (+ alt key to stretch the clip)") + "$clipdragbuttonend";
        case Types::markerStart:
            return TRANS("Moves the start");
        case Types::markerEnd:
            return TRANS("Moves the end");
        default:
            return {};
    }
}

bool StripComponentButtons::StripDraggerButton::isOn() const
{
    // The state is read from the clip on each call and not cached in the button, so it cannot
    // drift from the model; a change shows at the next repaint.
    if (type == Types::toggleLoop)
        if (auto* c = dynamic_cast<Clip*> (&owner.item))
            return c->isLooping();

    if (type == Types::linkedCopy)
        if (auto* c = dynamic_cast<Clip*> (&owner.item))
            return c->linkId.get().isValid();

    if (type == Types::clipEffectsMenu)
        if (auto* c = dynamic_cast<AudioClipBase*> (&owner.item))
            return c->state.getChildWithName (ModelIds::EFFECTS).isValid();

    return false;
}

void StripComponentButtons::StripDraggerButton::paint (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging();
    g.setColour ((isOn() ? juce::Colours::lightgreen : juce::Colours::white).withAlpha (active ? 1.0f : 0.8f));

    // The icon is built for a square as tall as the button and is squeezed or widened here. A
    // button 15 wide and 18 high gets a horizontal scale of 15 / 18, about 0.83. The height test
    // also guards this division.
    if (! g.getClipBounds().isEmpty() && getHeight() > 0)
        g.fillPath (icon, juce::AffineTransform::scale ((float) juce::jmax (getWidth(), 1) / (float) getHeight(), 1.0f));
}

void StripComponentButtons::StripDraggerButton::resized()
{
    const float b = (float) getHeight(), c = (b - 1.0f) / 2.0f;
    icon.clear();
    // Even-odd filling turns a shape inside another into a hole. That is how an outlined icon
    // differs from a solid one: trimStart draws a triangle within a triangle, while
    // trimStartWithContents draws just the outer one.
    icon.setUsingNonZeroWinding (false);

    // The coordinates depend on the height alone. For b = 18 the tip of the triangles is at c =
    // 8.5 and the box is 15 by 13 at (1, 2). A very low button would give the box a negative size,
    // hence the tests in some cases below.
    auto box = juce::Rectangle<float> (1.0f, 2.0f, b - 3.0f, b - 5.0f);

    switch (type)
    {
        case Types::trimStart:
            icon.addPath (makeTriangle (1.0f, c, b - 2.0f, 2.0f, b - 2.0f, b - 3.0f));
            icon.addPath (makeTriangle (4.0f, c, b - 3.5f, 4.25f, b - 3.5f, b - 5.25f));
            break;

        case Types::trimStartWithContents:
        case Types::markerStart:
            icon.addPath (makeTriangle (1.0f, c, b - 2.0f, 2.0f, b - 2.0f, b - 3.0f));
            break;

        case Types::moveEdges:
            icon.addRectangle (box);
            icon.addRectangle (2.5f, 3.5f, b - 6.0f, b - 8.0f);
            break;

        case Types::slipContents:
            icon.addRectangle (box);
            break;

        case Types::toggleLoop:
            if (b - 3.0f > 0 && b - 5.0f > 0)
            {
                icon.addRectangle (box);
                icon.addRectangle (2.5f, 3.5f, 1.5f, b - 8.0f);
                icon.addRectangle (2.5f, b - 6.0f, b - 6.0f, 1.5f);
            }
            break;

        case Types::linkedCopy:
        {
            // This is a copy, so the scaling below does not alter the shared link graphic. An
            // empty path or box is not scaled, since the fit divides by the path's size.
            auto link = PredefinedGraphics::getInstance().link;

            if (! link.isEmpty() && ! box.isEmpty())
                link.applyTransform (link.getTransformToScaleToFit (box, true, juce::Justification::centred));

            icon.addPath (link);
            break;
        }

        case Types::clipEffectsMenu:
        {
            // The letters are laid out at the origin and then scaled into the inner rectangle, so
            // the font height here does not set their final size. With even-odd filling they
            // appear as holes in the box.
            juce::GlyphArrangement ga;
            ga.addLineOfText (juce::Font (10.0f, juce::Font::bold), "FX", 0.0f, 0.0f);
            juce::Path text;
            ga.createPath (text);
            const juce::Rectangle<float> inner (2.5f, 3.5f, b - 6.0f, b - 8.0f);

            if (! text.isEmpty() && ! inner.isEmpty())
                text.applyTransform (text.getTransformToScaleToFit (inner, true, juce::Justification::centred));

            icon.addRectangle (box);
            icon.addPath (text);
            break;
        }

        case Types::trimEndWithContents:
        case Types::markerEnd:
            icon.addPath (makeTriangle (b - 2.0f, c, 1.0f, 2.0f, 1.0f, b - 3.0f));
            break;

        case Types::trimEnd:
            icon.addPath (makeTriangle (b - 2.0f, c, 1.0f, 2.0f, 1.0f, b - 3.0f));
            icon.addPath (makeTriangle (b - 5.0f, c, 2.5f, 4.25f, 2.5f, b - 5.25f));
            break;

        default:
            break;
    }
}

void StripComponentButtons::StripDraggerButton::mouseEnter (const juce::MouseEvent&)
{
    isPressed = false;
    repaint();
}

void StripComponentButtons::StripDraggerButton::mouseExit (const juce::MouseEvent& e)
{
    isPressed = false;
    repaint();
    owner.mouseExit (e.getEventRelativeTo (&owner));
}

void StripComponentButtons::StripDraggerButton::mouseDown (const juce::MouseEvent& e)
{
    isPressed = true;

    // The click types act on release. A linked copy also waits, because it has both a click and a
    // drag action and only movement tells them apart. The remaining types start their drag at the
    // press, so their release is handled as the end of a drag.
    if (isClickButton || type == Types::linkedCopy)
        return;

    const bool stretchable = type == Types::trimStart || type == Types::trimStartWithContents
                              || type == Types::trimEndWithContents || type == Types::trimEnd;
    // Stretching is decided once, from the alt key at the moment of the press; the key's later
    // state does not change this flag. Only the four trim types can stretch, and only while the
    // bar allows it.
    owner.startDrag (e, type, e.mods.isAltDown() && stretchable && owner.allowsStretch);
}

void StripComponentButtons::StripDraggerButton::mouseDrag (const juce::MouseEvent& e)
{
    if (isClickButton)
        return;

    // The drag begins at a rounded distance of 4 pixels, the same limit as on the bar. Below it no
    // operation exists, and the deferred step has no effect.
    if (type == Types::linkedCopy && owner.getDragOperation() == nullptr
         && juce::roundToInt (e.getDistanceFromDragStart()) > 3)
        owner.startDrag (e, Types::linkedCopy, false);

    // Only the newest position is kept, and several triggers before the message loop gets round to
    // them result in one update. A burst of mouse events thus costs one drag step and not one for
    // each event.
    lastDragPosition = owner.getDragPosition (e);
    triggerAsyncUpdate();
}

void StripComponentButtons::StripDraggerButton::handleAsyncUpdate()
{
    // An update that arrives after the release must not move the clips, so a step needs a mouse
    // button to be down still.
    if (isClickButton || ! juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown())
        return;

    owner.showDragHint (lastDragPosition, *this);
}

void StripComponentButtons::StripDraggerButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isClickButton && owner.getDragOperation() != nullptr)
    {
        // The last position is stepped to at once (the release has already taken the
        // button off the current modifiers, which the deferred step looks at), then the
        // drag is committed.
        cancelPendingUpdate();
        lastDragPosition = owner.getDragPosition (e);
        owner.showDragHint (lastDragPosition, *this);

        // The press is used up by the drag, so it must not also count as a click.
        isPressed = false;
        owner.endDrag();
        return;
    }

    // Without a drag the release is a click, provided the press was not cancelled by the pointer
    // entering or leaving. For types with no click action, buttonToggled does nothing.
    if (isPressed)
    {
        isPressed = false;
        owner.buttonToggled (type);
    }
}
