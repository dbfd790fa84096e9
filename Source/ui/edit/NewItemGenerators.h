// The tiles from which the user drags a new clip, plug-in or LFO into the edit, and the
// drag descriptions they start.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine { class AudioFilter; class Edit; }

//==============================================================================
/** The description of a new-clip drag: an empty list asks the drop target for a new
    clip of a kind the user picks; a non-empty list names edits to drop as clips.
*/
struct NewClipDrag  : public juce::ReferenceCountedObject
{
    juce::Array<quorvelle_engine::ProjectItemID> itemIDs;
};

/** The new-clip drag of a drag description: the description itself, or what a dragged
    edit tab carries; null for anything else.
*/
NewClipDrag* getNewClipDrag (const juce::var& description);

/** A dragged LFO. */
struct LFODragSource  : public juce::ReferenceCountedObject
{
    /** The LFO being dragged, none for a new one. */
    virtual juce::ReferenceCountedObject* getLFO()          { return nullptr; }
    virtual bool createsNewInstance()                       { return true; }
};

/** The description of a new-LFO drag. */
struct NewLFODrag  : public LFODragSource {};

/** A dragged plug-in: the drop target asks it for the plug-in to put there. */
struct FilterDragSource  : public juce::ReferenceCountedObject
{
    /** The plug-in to insert for a drop on a place of the chooser mode (0 tracks and the
        master, 1 text only, 2 clips), or none. A target that only asks what the drag
        would do passes create false, and no plug-in is made.
    */
    virtual juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int mode, bool create) = 0;

    /** True when a drop makes a new plug-in, false when it moves an existing one. */
    virtual bool createsNewFilter() = 0;

    /** The name of the plug-in a drop makes, when the drag itself names one (a type from
        a list); empty when the drop asks the user which (the chooser) or moves an existing
        plug-in, where no plug-in is no failure.
    */
    virtual juce::String getNameOfNewFilter()               { return {}; }
};

/** Starts a plug-in drag from the component through the nearest drag-and-drop
    container above it; nothing without one.
*/
void startFilterDrag (FilterDragSource*, juce::Component& source);

/** The plug-in a drop on the target (a place of the chooser mode) makes from the drag.
    When a drag that names its plug-in gives none, a bubble over the target says so: that
    only a text plug-in goes to a place of mode 1, else that the plug-in could not be made.
*/
juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createDroppedFilter (FilterDragSource&, quorvelle_engine::Edit&,
                                                                                    int mode, juce::Component& target);

//==============================================================================
/** A tile the user drags a new item from. A click explains itself in a bubble; a drag
    of 3 pixels starts the tile's drag description.
*/
class NewItemTile  : public juce::Component,
                     public juce::TooltipClient
{
public:
    explicit NewItemTile (const juce::String& tooltip);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    juce::String getTooltip() override                      { return tooltip; }

    /** Whether the current gesture started a drag. */
    bool hasStartedDrag() const noexcept                    { return dragStarted; }

protected:
    /** The description a drag of the tile starts. */
    virtual juce::ReferenceCountedObject* createDragDescription() = 0;

    /** What a click without a drag tells the user. */
    virtual juce::String getClickHint() const = 0;

private:
    juce::String tooltip;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewItemTile)
};

/** The new-clip tile: its drag is a NewClipDrag. */
class NewClipGenerator  : public NewItemTile
{
public:
    explicit NewClipGenerator (const juce::String& tooltip)  : NewItemTile (tooltip) {}

    void paint (juce::Graphics&) override;

private:
    juce::ReferenceCountedObject* createDragDescription() override;
    juce::String getClickHint() const override;
};

/** The new-LFO tile: its drag is a NewLFODrag. */
class NewLFOGenerator  : public NewItemTile
{
public:
    explicit NewLFOGenerator (const juce::String& tooltip)  : NewItemTile (tooltip) {}

    void paint (juce::Graphics&) override;

private:
    juce::ReferenceCountedObject* createDragDescription() override;
    juce::String getClickHint() const override;
};

/** The new-plug-in tile, drawn as a plug-in block. A drag opens the tracks' plug-in
    areas for the drop (closing them again afterwards when the drag opened them); a
    click with a modifier or the right button shows the plug-in selector.
*/
class NewFilterGenerator  : public juce::Component,
                            public juce::TooltipClient
{
public:
    explicit NewFilterGenerator (const juce::String& tooltip);

    /** The drag description of the tile: asks the plug-in chooser for the plug-in. */
    struct NewFilterDragSource  : public FilterDragSource
    {
        juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int mode, bool create) override;
        bool createsNewFilter() override                    { return true; }
    };

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override                      { return tooltip; }

    bool hasStartedDrag() const noexcept                    { return dragStarted; }

private:
    juce::String tooltip;
    bool dragStarted = false, filtersShownByDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewFilterGenerator)
};
