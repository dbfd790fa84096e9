// The panel of selected automation points: time, value, label and curvature of one
// point; displacing, scaling, simplifying and copying a run of points; deleting.
#pragma once

#include "../properties/UIPropertySet.h"

class AutomationCurveEditor;
class AutomationCurveEditorPoint;

/** Copies, deletes and extends the selection of automation points, and serves their rows. */
class AutomationCurveEditorPointSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    void selectOtherObjects (const SelectOtherParams&) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The distinct automation points of the list, in list order. */
    static juce::Array<AutomationCurveEditorPoint*> getSelectedAutomationPoints (const quorvelle_engine::SelectableList&);

    /** The editor of a point while it exists and shows a parameter, else null. */
    static AutomationCurveEditor* getBoundEditor (const AutomationCurveEditorPoint&);
};
