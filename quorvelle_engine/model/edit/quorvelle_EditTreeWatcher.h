#pragma once

#include "quorvelle_Edit.h"

#include <map>

namespace quorvelle_engine
{

//==============================================================================
/** The one listener on the EDIT tree: from the type of the tree that changed and the
    name of the property it decides whether the edit has unsaved changes, whether the
    playback graph must be rebuilt, whether the cached length is stale and whether the
    link groups or the mute and solo statuses need work.
*/
class Edit::TreeWatcher  : public juce::ValueTree::Listener
{
public:
    TreeWatcher (Edit&, const juce::ValueTree&);
    ~TreeWatcher() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;

    /** True from creation and after any clip was added or removed or changed its link
        id, until the link-group index is rebuilt.
    */
    bool linkGroupsDirty = true;

    /** The clips whose "linkId" is the id, in track order and within a track in clip
        order; the index is rebuilt first when clips, tracks or link ids changed since.
    */
    juce::Array<Clip*> getClipsInLinkGroup (ProjectItemID linkId);

    Edit& edit;
    juce::ValueTree state;

private:
    void childAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child);

    std::map<ProjectItemID, juce::Array<Clip*>> linkGroups;

    JUCE_DECLARE_NON_COPYABLE (TreeWatcher)
};

//==============================================================================
/** Clears the changed flag that loading left, 200 ms after initialisation. */
struct Edit::EditChangeResetterTimer  : public juce::Timer
{
    explicit EditChangeResetterTimer (Edit& e) : edit (e) {}
    ~EditChangeResetterTimer() override { stopTimer(); }
    void timerCallback() override;
    Edit& edit;
};

/** Stamps "lastPluginChange" 500 ms after the last parameter value forwarded to an
    external plug-in.
*/
struct Edit::PluginChangeTimer  : public juce::Timer
{
    explicit PluginChangeTimer (Edit& e) : edit (e) {}
    ~PluginChangeTimer() override { stopTimer(); }
    void timerCallback() override;
    Edit& edit;
};

/** Holds the plug-ins whose state changed and, 500 ms after the last change, hands each
    to every plug-in of the edit; while the edit loads it keeps firing and waits.
*/
struct Edit::MirroredPluginUpdateTimer  : public juce::Timer
{
    explicit MirroredPluginUpdateTimer (Edit&);
    ~MirroredPluginUpdateTimer() override;

    /** Queues the plug-in once (holding it) and restarts the 500 ms wait. */
    void queue (AudioFilter&);
    void timerCallback() override;

    Edit& edit;
    juce::ReferenceCountedArray<AudioFilter> filtersToUpdate;
};

} // namespace quorvelle_engine
