#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

class AudioTrack;

//==============================================================================
/** Marks how far an individual freeze of an audio track reaches: the plug-ins before it
    are rendered into the track's freeze file, it and the ones after it keep running on
    the frozen audio. It passes audio through unchanged and cannot be switched off.
    Moving it on a frozen track makes the track freeze again.
*/
class FreezePointFilter  : public AudioFilter
{
public:
    explicit FreezePointFilter (const AudioFilterCreationInfo&);
    ~FreezePointFilter() override;

    static const char* xmlTypeName;

    /** A new state: a FILTER of type "freezePoint" and nothing else. */
    static juce::ValueTree create();

    juce::String getSelectableDescription() override        { return TRANS("Freeze Point Plugin"); }
    void initialiseFully() override                         { updateFreezeIndex(); }
    juce::String getName() override                         { return TRANS("Freeze"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getTooltip() override                      { return TRANS("Track will freeze up to this plugin"); }
    void initialiseFilter (const AudioNodePrepareInfo&) override   {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override         {}
    bool canBeAddedToClip() override                        { return false; }
    bool canBeAddedToRack() override                        { return false; }
    bool canBeAddedToMasterList() override                  { return false; }
    bool canBeDisabled() override                           { return false; }
    bool needsWholeBlocks() override                        { return false; }

    /** Looks up the track and position; when the point moved within an individually
        frozen track (outside loading), unfreezes it and asks it to freeze again.
    */
    void updateFreezeIndex();

    /** Switches the individual freeze of the track that holds the point (if any). */
    void setTrackFrozen (bool);

    /** Made before a plug-in is moved or inserted in a track's list and deleted after:
        on deletion, a freeze point that left an individually frozen track makes its new
        track freeze (when "autoFreeze" is on) and updates its index.
    */
    struct ScopedTrackUnfreezer
    {
        ScopedTrackUnfreezer (FreezePointFilter&, ProjectItemID trackID, bool wasFrozen);
        ~ScopedTrackUnfreezer();

        const ProjectItemID trackID;
        FreezePointFilter& freezePoint;
        const bool wasFrozen;

        JUCE_DECLARE_NON_COPYABLE (ScopedTrackUnfreezer)
    };

    /** None for a plug-in that is not a freeze point. */
    static std::unique_ptr<ScopedTrackUnfreezer> createTrackUnfreezer (AudioFilter*);

    int getFreezeIndex() const noexcept                     { return freezeIndex; }

private:
    int freezeIndex = -1;
    ProjectItemID trackID;

    AudioTrack* findAudioTrack() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezePointFilter)
};

} // namespace quorvelle_engine
