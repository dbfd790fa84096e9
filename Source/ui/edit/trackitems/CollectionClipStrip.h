// The component of a collection clip on its lane: a miniature of its member clips on a
// folder track, a name label such as "Group (3 clips)" anywhere else.
#pragma once

#include "StripComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>

//==============================================================================
/** Shows a collection clip. On a folder track each member clip is a bar on the row of its
    audio sub-track, over the member's time (or its group's, once per group); elsewhere
    only the label is drawn. Selection, hover overlay and dragging are the base's and the
    strip buttons' (which drag only in time on a folder track).
*/
class CollectionClipStrip  : public TrackItemComponent,
                             public juce::TooltipClient
{
public:
    CollectionClipStrip (quorvelle_engine::CollectionClip&, quorvelle_engine::SelectionManager&);
    ~CollectionClipStrip() override;

    /** True when the collection lies on a folder track. */
    bool isOnFolderTrack() const;

    /** The label text: "Group (N clips)". */
    juce::String getLabelText() const;

    /** The bar colour of a member clip: its label colour at 0x99, or desaturated at half
        that alpha when it is muted.
    */
    static juce::Colour getBarColour (const quorvelle_engine::Clip&);

    void paint (juce::Graphics&) override;
    void updatePosition (TrackItemHolder&) override;
    void createOverlay() override;
    juce::String getTooltip() override;

    quorvelle_engine::CollectionClip* collectionClip;
    std::unique_ptr<StripNameLabel> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionClipStrip)
};
