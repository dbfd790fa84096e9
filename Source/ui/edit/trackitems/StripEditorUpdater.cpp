// Loading, storing and broadcasting the shared step-strip view state.
#include "StripEditorUpdater.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    const juce::Identifier stateType (StripEditorUpdater::settingName);
    const juce::Identifier visibleId ("stepVelocityVisible"), heightId ("stepVelocityHeight");

    /** The stored tree (the user settings find the first setting of the name, letter case
        ignored, that has a child); a new empty one when it is missing or of another type.
    */
    juce::ValueTree loadState()
    {
        if (auto* e = UserSettings::getInstance().getSettingElement (StripEditorUpdater::settingName))
            if (auto v = juce::ValueTree::fromXml (*e); v.isValid() && v.hasType (stateType))
                return v;

        return juce::ValueTree (stateType);
    }
}

StripEditorUpdater::StripEditorUpdater()
    : state (loadState())
{
    stepVelocityVisible.referTo (state, visibleId, nullptr, false);
    stepVelocityHeight.referTo (state, heightId, nullptr, 0.5f);
    state.addListener (this);
}

StripEditorUpdater::~StripEditorUpdater()
{
    state.removeListener (this);

    if (state.isValid())
        if (auto xml = state.createXml())
            UserSettings::getInstance().setSettingElement (settingName, *xml);
}

void StripEditorUpdater::valueTreeChanged()
{
    stepVelocityVisible.forceUpdateOfCachedValue();
    stepVelocityHeight.forceUpdateOfCachedValue();
    listeners.call ([] (Listener& l) { l.viewStateChanged(); });
}

void StripEditorUpdater::toggleVelocityVisible()
{
    juce::SharedResourcePointer<StripEditorUpdater> updater;
    updater->stepVelocityVisible = ! updater->stepVelocityVisible.get();
}
