// The panels of marker clips, of a track's comp groups and of an edit.
#pragma once

#include "ClipPropertyPanelBase.h"

namespace quorvelle_engine { class MarkerClip; }

//==============================================================================
/** The panel of marker clips: name, number, type, place, colour and the clip buttons. */
class MarkerClipSelectableClass  : public ClipSelectableClass
{
public:
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override   { return false; }

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The marker clips of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::MarkerClip*> getMarkerClips (const quorvelle_engine::SelectableList&);

    /** The time display format of a marker's rows: its own kind of time first. */
    static int getTimeFormatFor (quorvelle_engine::MarkerClip&);
};

//==============================================================================
/** The panel of a track's comp groups: name, time format and section colours. */
class TrackCompSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** "Seconds/milliseconds" and "Bars/beats", translated. */
    static juce::StringArray getTimeFormatNames();
};

//==============================================================================
/** The panel of an edit: its name, which is its project item's. */
class EditSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
