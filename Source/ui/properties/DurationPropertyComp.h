// The duration row: a labelled time field showing a position or a length of the edit
// in one of its time formats.
#pragma once

#include "PropertyComp.h"
#include "UIPropertyPanel.h"

#include <ui/widgets/TimeCodeComponent.h>

/** A time field whose time is its row's value in seconds; a time the user sets is
    written to the row as a number. Negative times show as 0. It lays itself out again
    whenever the panel it lives in is resized.
*/
class DurationComp  : public TimeCodeComponent,
                      public Refreshable,
                      public juce::ComponentListener
{
public:
    DurationComp (quorvelle_engine::Edit&, bool isLength, int timeFormat);
    ~DurationComp() override;

    void parentHierarchyChanged() override;
    void startedDragging() override;
    void timeChanged() override;
    void stoppedDragging() override;
    void refresh() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** The panel whose resizes the field follows, or null. */
    UIPropertyPanel* getWatchedPanel() const noexcept   { return watchedPanel.getComponent(); }

private:
    juce::Component::SafePointer<UIPropertyPanel> watchedPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DurationComp)
};

/** The labelled duration row. The edit must not be null: the time field shows the
    edit's own time formats.
*/
class DurationPropertyComp  : public LabeledPropertyComp
{
public:
    DurationPropertyComp (quorvelle_engine::Edit*, const PropertyID&, const juce::String& tooltip,
                          const quorvelle_engine::SelectableList&, bool isLength, float labelWidth, int timeFormat);

    DurationComp* getEditor() const noexcept    { return dynamic_cast<DurationComp*> (content); }
};
