// The "Clipboard" pane of the side panel: what the engine's clipboard holds, one row per
// copied clip or item; clip sets are dragged from it onto tracks.
#pragma once

#include "../trackitems/WarningComponent.h"

namespace quorvelle_engine { class Clipboard; }
class TrackComponentHolder;

//==============================================================================
/** A component from which items can be dragged onto the clipboard list. */
class ClipboardDragSource
{
public:
    virtual ~ClipboardDragSource() = default;

    /** Copies the component's selected items to the clipboard. */
    virtual void copySelectionToClipboard() = 0;
};

//==============================================================================
/** The rows of the clipboard: one per clip of a clip set ("CLIPSET"; one row for a clip
    set without clips), one per other item, in order. Media items dragged from a
    project's media list ("__mediaclipdrag") are copied to the clipboard when dropped.
*/
class ClipboardContentsComponent  : public juce::ListBox,
                                    public juce::ListBoxModel,
                                    private juce::ChangeListener,
                                    public juce::DragAndDropTarget
{
public:
    ClipboardContentsComponent();
    ~ClipboardContentsComponent() override;

    /** The number of rows the clipboard's items give. */
    static int getNumClipboardRows();

    /** The item a row belongs to and, for a row of a clip set with clips, its clip
        element (null otherwise); false for a row beyond the last item.
    */
    static bool findRow (int row, juce::XmlElement*& item, juce::XmlElement*& clip);

    /** The text of a row: the name in single quotes, or "Unnamed Item". */
    static juce::String getRowText (int row);

    /** Takes the row's clip (or, for a clip set of fewer than two clips, its whole item)
        out of the clipboard; nothing for a row that no longer exists.
    */
    static void removeRow (int row);

    void lookAndFeelChanged() override;
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override   {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    juce::String getTooltip() override;
    void paintOverChildren (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    bool dragHighlight = false;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipboardContentsComponent)
};

//==============================================================================
/** One row of the clipboard list: its text; a right-click offers removal, a drag of a
    clip set row pastes the clip set where it is dropped on a track.
*/
class ClipboardListRowComponent  : public juce::Component
{
public:
    ClipboardListRowComponent();

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Pastes the row's clip set onto the track under the screen position; false when
        there is no track there.
    */
    bool pasteAt (juce::Point<int> screenPosition, bool altHeld);

    /** Pastes the row's clip set onto the track at the point of the track list, at the
        time there (not snapped), as one undo step; false when no track is there.
    */
    bool pasteOnto (TrackComponentHolder&, juce::Point<int> localPosition, bool altHeld);

    int row = -1;
    bool selected = false, dragging = false;
};

//==============================================================================
/** The pane named "Clipboard": a title with the number of rows over the list. */
class ClipboardPanel  : public Panel
{
public:
    ClipboardPanel();

    /** "Clipboard (N Items)", or "(1 Item)". */
    static juce::String getTitle (int numRows);

    void paint (juce::Graphics&) override;
    void resized() override;

    ClipboardContentsComponent contents;
};
