#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

namespace quorvelle_engine
{

class Track;

/** A selectable that names one point of a curve by its position in one curve editor.
    It keeps no copy of the point's data; subclasses supply the description (and, for
    tempo, the setting itself).

    The index is set at construction; it is not updated when points are inserted or
    removed. A point that outlives its selection (a tempo point) has its index and
    editor set again by the editor that selects it.
*/
class CurveEditorPoint  : public Selectable
{
public:
    /** What a point asks of the curve editor that made it. The curve editor component
        implements this; a component that does not counts as "not a curve editor".
    */
    struct Editor
    {
        virtual ~Editor() = default;

        /** Recomputes the editor's line thickness (and repaints when it changes). */
        virtual void updateLineThickness() = 0;

        /** The time in seconds of the point at the index. */
        virtual double getPointTime (int index) = 0;

        /** The track whose lane the editor draws over, or null when it belongs to none. */
        virtual Track* getCurveTrack() const noexcept   { return nullptr; }
    };

    /** The editor may be null. */
    CurveEditorPoint (int pointIndex, juce::Component* curveEditor);
    ~CurveEditorPoint() override;

    /** If the editor still exists, has it recompute its line thickness and repaint. */
    void selectionStateChanged (bool isNowSelected) override;

    /** The point's curve editor, or null once it has been deleted or when the
        component is not a curve editor. */
    Editor* getEditor() const;

    /** True when the distinct curve points of the list have indices without gaps and
        all belong to one editor (an empty list, or one without points, is contiguous).
    */
    static bool areIndicesContiguous (const SelectableList&);

    /** From the time of the smallest index to the time of the largest (never shorter
        than empty), asked of the editor of the list's last point; 0 to 0 when that
        editor is gone or there are no points.
    */
    static juce::Range<double> getTimeRange (const SelectableList&);

    int index;
    juce::WeakReference<juce::Component> editor;

private:
    JUCE_DECLARE_NON_COPYABLE (CurveEditorPoint)
};

/** The curve points among the selection's entries, in order, duplicates kept. */
juce::Array<CurveEditorPoint*> getCurveEditorPoints (const juce::Array<Selectable*>&);

} // namespace quorvelle_engine
