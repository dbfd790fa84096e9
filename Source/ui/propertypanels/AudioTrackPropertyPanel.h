// The panel of audio tracks: the shared track rows, inserting a new clip, the track
// comp editor menu and taking tracks out of folders.
#pragma once

#include "TrackPropertyPanelBase.h"

/** The panel class of audio tracks. Selectable with folder and automation tracks. */
class AudioTrackSelectableClass  : public TrackSelectableClass
{
public:
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;

    /** The item ids of the new-clip menu and the clip kinds they insert. */
    static quorvelle_engine::TrackItem::Type getClipTypeForMenuItem (int itemID);
};
