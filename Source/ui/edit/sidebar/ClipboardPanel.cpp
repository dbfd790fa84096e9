// The "Clipboard" pane of the side panel.
#include "ClipboardPanel.h"
#include "SearchPanelModel.h"
#include "../TrackComponentHolder.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../mainwindow/MainWindow.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

using namespace quorvelle_engine;

namespace
{
    // The letter case of the tag is ignored. This test decides whether a row stands for a clip,
    // and whether the row can be dragged and pasted.
    bool isClipSet (const juce::XmlElement& e)   { return e.getTagName().equalsIgnoreCase ("CLIPSET"); }

    // A clip set with three clips gives 3 rows. One without clips still gives 1, so it can be seen
    // and removed.
    int rowsOf (const juce::XmlElement& e)
    {
        return isClipSet (e) ? std::max (1, e.getNumChildElements()) : 1;
    }
}

//==============================================================================
ClipboardContentsComponent::ClipboardContentsComponent()  : juce::ListBox ({}, nullptr)
{
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    setRowHeight (20);
    Clipboard::getInstance()->changeBroadcaster.addChangeListener (this);
    setModel (this);
    // Called directly so that the text colour is set from the start, not only when the
    // look-and-feel next changes.
    lookAndFeelChanged();
}

ClipboardContentsComponent::~ClipboardContentsComponent()
{
    // When the clipboard singleton is already gone there is nothing to unregister from, and
    // getInstance() would create a new one just for this.
    if (auto* c = Clipboard::getInstanceWithoutCreating())
        c->changeBroadcaster.removeChangeListener (this);

    // The object is its own model, and the ListBox base is destroyed after the ListBoxModel base,
    // so the list must let go of the model first.
    setModel (nullptr);
}

// Counted afresh from the items on each call, with the same rowsOf() that findRow() uses, so that
// row numbers and the count agree.
int ClipboardContentsComponent::getNumClipboardRows()
{
    int n = 0;

    for (auto* item : Clipboard::getInstance()->getItems())
        n += rowsOf (*item);

    return n;
}

// Walks the items, with start as the first row of the current one. With a set of three clips
// followed by another item, row 3 fails 3 < 0 + 3, start becomes 3, and 3 < 3 + 1 picks the second
// item with a null clip. The elements stay the clipboard's own, so callers look them up again for
// each use instead of keeping them.
bool ClipboardContentsComponent::findRow (int row, juce::XmlElement*& item, juce::XmlElement*& clip)
{
    item = nullptr;
    clip = nullptr;
    int start = 0;

    if (row < 0)
        return false;

    for (auto* i : Clipboard::getInstance()->getItems())
    {
        const int n = rowsOf (*i);

        if (row < start + n)
        {
            item = i;

            // For a set without clips there is no child 0, so clip stays null and callers fall
            // back on the item.
            if (isClipSet (*i))
                clip = i->getChildElement (row - start);

            return true;
        }

        start += n;
    }

    return false;
}

juce::String ClipboardContentsComponent::getRowText (int row)
{
    juce::XmlElement* item = nullptr;
    juce::XmlElement* clip = nullptr;

    if (! findRow (row, item, clip))
        return {};

    // A clip's own name wins; the item's name serves for other items and for empty sets.
    const auto name = (clip != nullptr ? clip : item)->getStringAttribute ("name");
    return name.isEmpty() ? TRANS("Unnamed Item") : name.quoted ('\'');
}

void ClipboardContentsComponent::removeRow (int row)
{
    juce::XmlElement* item = nullptr;
    juce::XmlElement* clip = nullptr;

    if (! findRow (row, item, clip))
        return;

    auto& clipboard = *Clipboard::getInstance();

    // With two or more clips only the one clip goes. The last clip takes its whole set with it, so
    // no empty set is left as a row.
    if (clip != nullptr && item->getNumChildElements() >= 2)
        clipboard.discard (*clip);
    else
        clipboard.discard (*item);
}

void ClipboardContentsComponent::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

int ClipboardContentsComponent::getNumRows()
{
    return getNumClipboardRows();
}

// The list hands over ownership of the existing component, so it must be either returned or
// deleted here. A row past the end gets -1, which paint() and mouseDrag() ignore. The repaint is
// explicit because the text can change while the row number stays the same.
juce::Component* ClipboardContentsComponent::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* c = dynamic_cast<ClipboardListRowComponent*> (existing);

    if (c == nullptr)
    {
        delete existing;
        c = new ClipboardListRowComponent();
    }

    c->row = row < getNumRows() ? row : -1;
    c->selected = isSelected;
    c->repaint();
    return c;
}

juce::String ClipboardContentsComponent::getTooltip()
{
    return TRANS("Shows the current contents of the clipboard") + "$clipboard";
}

void ClipboardContentsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateContent();

    // The parent panel's title shows the number of rows, so it has to be redrawn along with the
    // list.
    if (auto* p = getParentComponent())
        p->repaint();
}

// Drawn after the children, so the rows cannot cover the drag outline.
void ClipboardContentsComponent::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    if (dragHighlight)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x7f));
        g.drawRect (getLocalBounds(), 1);
    }
}

bool ClipboardContentsComponent::isInterestedInDragSource (const SourceDetails& d)
{
    return d.description.toString() == "__mediaclipdrag";
}

void ClipboardContentsComponent::itemDragEnter (const SourceDetails& d)
{
    dragHighlight = d.description.toString() == "__mediaclipdrag";
    repaint();
}

void ClipboardContentsComponent::itemDragExit (const SourceDetails&)
{
    dragHighlight = false;
    repaint();
}

void ClipboardContentsComponent::itemDropped (const SourceDetails& d)
{
    // A drop is not followed by itemDragExit(), so the highlight is cleared here, before any early
    // return.
    dragHighlight = false;
    repaint();

    if (d.description.toString() != "__mediaclipdrag" || d.sourceComponent == nullptr)
        return;

    // The drag may start from the source itself or from a direct child of it, such as a row;
    // ancestors further up are not tried.
    if (auto* source = dynamic_cast<ClipboardDragSource*> (d.sourceComponent.get()))
        source->copySelectionToClipboard();
    else if (auto* parentSource = dynamic_cast<ClipboardDragSource*> (d.sourceComponent->getParentComponent()))
        parentSource->copySelectionToClipboard();
}

//==============================================================================
ClipboardListRowComponent::ClipboardListRowComponent() = default;

void ClipboardListRowComponent::paint (juce::Graphics& g)
{
    if (row < 0)
        return;

    if (selected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 2.0f);
        g.setColour (getSelectedListRowTextColour());
    }
    else
    {
        g.setColour (schemeColours.schemeTextColour);
    }

    // With the list's row height of 20 this gives a 12 point high text.
    g.setFont (0.6f * (float) getHeight());
    g.drawText (ClipboardContentsComponent::getRowText (row), 10, 0, getWidth() - 12, getHeight(),
                juce::Justification::centredLeft, true);
}

void ClipboardListRowComponent::mouseEnter (const juce::MouseEvent&)
{
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ClipboardListRowComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* list = findParentComponentOfClass<juce::ListBox>())
        list->selectRow (row);

    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Remove item from clipboard"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Clear clipboard"), 2, 0, nullptr);
        // Copied before the menu runs, since refreshComponentForRow() can give this component
        // another row in the meantime. A dismissed menu falls to the default case.
        const int r = row;

        switch (showMenuAtButtonUnderMouse (m))
        {
            case 1:  ClipboardContentsComponent::removeRow (r); break;
            case 2:  Clipboard::getInstance()->clear(); break;
            default: break;
        }
    }

    dragging = false;
}

void ClipboardListRowComponent::mouseDrag (const juce::MouseEvent&)
{
    // Drag events keep coming while the mouse moves; the flag lets only the first one start a
    // drag.
    if (dragging || row < 0)
        return;

    juce::XmlElement* item = nullptr;
    juce::XmlElement* clip = nullptr;

    if (! ClipboardContentsComponent::findRow (row, item, clip) || ! isClipSet (*item))
        return;

    dragging = true;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // This only shows the drag image; the paste is done by mouseUp() from the pointer's screen
    // position, not by a drop target.
    if (auto* main = MainWindow::findFor (this))
        main->startDragging (TRANS("Clipboard"), this, juce::ScaledImage(), true);
}

void ClipboardListRowComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    setMouseCursor (juce::MouseCursor::NormalCursor);
    dragging = false;
    pasteAt (e.getScreenPosition(), e.mods.isAltDown());
}

bool ClipboardListRowComponent::pasteAt (juce::Point<int> screenPosition, bool altHeld)
{
    // When the button is released the drag image still lies over the point in a window
    // of its own, and the desktop's look-up then finds no window there: the row's own
    // window is asked first, the desktop only for a drop into another window.
    juce::Component* under = nullptr;

    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->getScreenBounds().contains (screenPosition))
        under = top->getComponentAt (top->getLocalPoint (nullptr, screenPosition));

    if (under == nullptr)
        under = juce::Desktop::getInstance().findComponentAt (screenPosition);
    auto* holder = dynamic_cast<TrackComponentHolder*> (under);

    // The component found is often a child lying inside the track list, so its parents are
    // searched too.
    if (holder == nullptr && under != nullptr)
        holder = under->findParentComponentOfClass<TrackComponentHolder>();

    if (holder == nullptr)
        return false;

    return pasteOnto (*holder, holder->getLocalPoint (nullptr, screenPosition), altHeld);
}

bool ClipboardListRowComponent::pasteOnto (TrackComponentHolder& list, juce::Point<int> local, bool altHeld)
{
    auto* holder = &list;
    auto* track = holder->getViewState().getTrackAtY (local.y);

    if (track == nullptr)
        return false;

    juce::XmlElement* item = nullptr;
    juce::XmlElement* clip = nullptr;

    // Looked up again at the drop, as the clipboard may have changed since the drag began.
    if (! ClipboardContentsComponent::findRow (row, item, clip) || ! isClipSet (*item))
        return false;

    // The paste is one undo step; the drop time is not snapped.
    holder->getEdit().restartUndoTransactionTimer();
    // The whole set is pasted, whichever of its clips the row shows. The Alt state is passed
    // inverted.
    pasteClipSet (holder->getEdit(), holder->getViewState(), *item, track, false, false, holder->xToTime (local.x),
                  false, 0, ! altHeld, false);
    return true;
}

//==============================================================================
ClipboardPanel::ClipboardPanel()
{
    setName ("Clipboard");
    addAndMakeVisible (contents);
}

juce::String ClipboardPanel::getTitle (int n)
{
    // Only 1 takes the singular, so an empty clipboard reads "Clipboard (0 Items)".
    return TRANS("Clipboard") + " (" + juce::String (n) + " " + (n == 1 ? TRANS("Item") : TRANS("Items")) + ")";
}

void ClipboardPanel::resized()
{
    // A panel of 200 by 300 gives a list of 180 by 260: 30 pixels stay free above for the title
    // and 10 on the other sides. The limits keep a tiny panel from giving negative sizes.
    contents.setBounds (10, 30, std::max (0, getWidth() - 20), std::max (0, getHeight() - 40));
}

void ClipboardPanel::paint (juce::Graphics& g)
{
    // The frame is drawn 4 pixels outside the list, and only by a look-and-feel that offers these
    // methods.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto box = contents.getBounds().expanded (4);
        methods->drawFramedBox (g, box, true, false);
    }

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (schemeColours.schemeTextColour);
    g.drawText (getTitle (ClipboardContentsComponent::getNumClipboardRows()), 9, 0, std::max (0, getWidth() - 18),
                std::max (0, std::min (getHeight(), 26)), juce::Justification::centredLeft, true);
}
