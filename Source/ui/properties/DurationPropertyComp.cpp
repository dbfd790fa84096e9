// The duration field and its row.
#include "DurationPropertyComp.h"

DurationComp::DurationComp (quorvelle_engine::Edit& e, bool isLength, int timeFormat)
    : TimeCodeComponent ({}, e, isLength, false, false, timeFormat)
{
}

DurationComp::~DurationComp()
{
    // The watched panel is held through a pointer that turns null when the panel is deleted, so
    // either of the two may go first.
    if (auto* p = watchedPanel.getComponent())
        p->removeComponentListener (this);
}

void DurationComp::parentHierarchyChanged()
{
    TimeCodeComponent::parentHierarchyChanged();

    // The old panel is let go before the new one is looked up; otherwise it would keep calling a
    // field that has moved elsewhere or been deleted.
    if (auto* old = watchedPanel.getComponent())
        old->removeComponentListener (this);

    watchedPanel = findParentComponentOfClass<UIPropertyPanel>();

    if (auto* p = watchedPanel.getComponent())
        p->addComponentListener (this);
}

void DurationComp::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Only a change of the panel's size lays the field out again; a mere move is ignored.
    if (&c == watchedPanel.getComponent() && wasResized)
        resized();
}

void DurationComp::startedDragging()
{
    restartUndoTimerFor (this);
}

void DurationComp::stoppedDragging()
{
    restartUndoTimerFor (this);
}

void DurationComp::timeChanged()
{
    auto* row = getParentRow (this);
    const double stored = row != nullptr ? (double) row->getValue() : 0.0;

    // Stops a write when nothing changed: with 2.5 stored, a field at 3.0 writes 3.0, and a
    // further call at 3.0 returns here. Without a row the comparison is with 0.
    if (getTime() == stored)
        return;

    juce::Component::SafePointer<DurationComp> self (this);

    if (row != nullptr)
        row->setValue (getTime());

    // The row's write may have deleted this field, so the base class is told only if it still
    // exists.
    if (self != nullptr)
        TimeCodeComponent::timeChanged();
}

void DurationComp::refresh()
{
    auto* row = getParentRow (this);
    // Falls back to 0 without a row, the same value timeChanged() compares with.
    setTime (row != nullptr ? (double) row->getValue() : 0.0, false);
}

//==============================================================================
DurationPropertyComp::DurationPropertyComp (quorvelle_engine::Edit* edit, const PropertyID& id, const juce::String& tip,
                                            const quorvelle_engine::SelectableList& list, bool isLength,
                                            float width, int timeFormat)
    : LabeledPropertyComp (id, tip, list, width)
{
    // The edit is dereferenced just below, so callers must pass one; the assertion checks this in
    // debug builds only.
    jassert (edit != nullptr);
    showLabel = true;
    content = new DurationComp (*edit, isLength, timeFormat);
    addAndMakeVisible (content);
    // The content was set only now, so the row is laid out once by hand.
    resized();
}
