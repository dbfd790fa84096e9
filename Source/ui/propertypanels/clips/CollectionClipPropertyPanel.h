// The panel of collection clips (clip groups and a folder track's overlapping clips):
// it shows the first member's values and writes every member.
#pragma once

#include "ClipPropertyPanelBase.h"

/** The panel class of CollectionClip objects. Time, name, colour, mute, gain, pan,
    speed, channel, velocity and offset go to every member of every selected collection,
    keeping the members' layout and their gain and pan offsets from the first member.
*/
class CollectionClipSelectableClass  : public ClipSelectableClass
{
public:
    /** "Group (2 clips)" for groups on ordinary tracks; otherwise the clip description. */
    juce::String getDescriptionOfSelectedGroup (const quorvelle_engine::SelectableList&) override;
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;

    /** Removes every member of the selected collections, with undo. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Each listed collection's members (a gone member as a null entry), then each
        listed clip itself.
    */
    static juce::Array<quorvelle_engine::Clip*> getExpandedClips (const quorvelle_engine::SelectableList&);

    /** The gains and pans of the audio members when the selection last changed, the
        base of a gain or pan gesture.
    */
    juce::Array<float> gainSnapshot, panSnapshot;
    int snapshotChangeCount = 0;
};
