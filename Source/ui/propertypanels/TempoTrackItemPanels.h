// The panels of the items on the tempo track: tempo points, time signatures and key
// changes, each with its rows, its writes and deletion.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

//==============================================================================
/** The panel of tempo points: time, tempo, curvature and tap tempo for one point,
    inserting a tempo change and deleting.
*/
class TempoSettingSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** Appends the stretch of the tempo curve from the first to the last selected point. */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Removes the selected points (never the first of the edit) in one undo step,
        taking them out of every selection first.
    */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Through the points' curve editor: left and right select the point before the
        first or after the last, top and bottom every point before or after them, all
        every point.
    */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** Scrolls the edit's view so that the points (and the edit) are in view. */
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override;

    /** One point: time, tempo, curvature, tap tempo, insert and delete. Several points
        that follow each other on the curve: displace, scale, copy and delete. Others:
        delete.
    */
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The tempo points of the selection, each once, by start time. */
    static juce::Array<quorvelle_engine::TempoSetting*> getSelectedTempoSettings (const quorvelle_engine::SelectableList&);

    /** From the first to the last selected point's time; empty for no points. */
    static juce::Range<double> getTimeRange (const quorvelle_engine::SelectableList&);

    /** True for two or more points of one tempo curve with no other point between them. */
    static bool arePointsNeighbours (const quorvelle_engine::SelectableList&);

private:
    static bool valueGestureUnderWay;
};

//==============================================================================
/** The panel of time signatures: time, signature, triplets, inserting and deleting. */
class TimeSigSettingSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Left and right select the neighbouring time signature, top and bottom all those
        before or after the selection.
    */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** Scrolls the edit's view so that the time signatures (and the edit) are in view. */
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The time signatures of the selection, each once, in selection order. */
    static juce::Array<quorvelle_engine::TimeSigSetting*> getSelectedTimeSigs (const quorvelle_engine::SelectableList&);
};

//==============================================================================
/** The panel of key changes: time and key, inserting and deleting. */
class PitchSettingSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** As for time signatures: the neighbouring key changes. */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** Scrolls the edit's view to the key changes, up to the end of the last one. */
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The key changes of the selection, each once, in selection order. */
    static juce::Array<quorvelle_engine::PitchSetting*> getSelectedPitchSettings (const quorvelle_engine::SelectableList&);

    /** The twelve key names the Key row offers: those of notes 60 to 71. */
    static juce::StringArray getKeyChoices();

    /** The note 60 to 71 one of whose names is the text; 60 when none is. */
    static int getPitchForKeyName (const juce::String&);

    /** The time display format for the edit: 0 seconds, 1 bars and beats, 2 to 4 frames
        at 24, 25 and 30 per second.
    */
    static int getTimeFormatFor (quorvelle_engine::Edit&);

    static constexpr juce::CommandID insertPitchChangeCommand = (juce::CommandID) 0x5864241a;
};
