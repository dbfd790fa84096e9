#pragma once

#include "quorvelle_Edit.h"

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

    Edit& edit;
    juce::ValueTree state;

private:
    void childAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child);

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

} // namespace quorvelle_engine
