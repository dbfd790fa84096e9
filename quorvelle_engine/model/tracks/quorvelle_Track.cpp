#include "quorvelle_Track.h"
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include "quorvelle_TrackList.h"
#include "quorvelle_FolderTrack.h"
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_engine
{

ProjectItemID Track::readOrCreateID (Edit& edit, const juce::ValueTree& tree, int projectID)
{
    auto id = ProjectItemID::fromProperty (tree, ModelIds::mediaId);

    if (id.isValid())
        return id;

    do
    {
        id = ProjectItemID::createNewID (projectID);
    }
    while (id.isInvalid() || edit.findEditElementForID (id) != nullptr);

    juce::ValueTree (tree).setProperty (ModelIds::mediaId, id.toString(), nullptr);
    return id;
}

Track::Track (Edit& e, const juce::ValueTree& v, int t, int projectIDForNewItemIDs,
              double defaultH, double maximumH)
    : EditElement (e, readOrCreateID (e, v, projectIDForNewItemIDs)),
      defaultHeight (defaultH), maximumHeight (maximumH), state (v), type (t)
{
    auto* um = &edit.getUndoManager();

    name.referTo (state, ModelIds::name, um);
    height.referTo (state, ModelIds::height, nullptr, defaultHeight);
    expanded.referTo (state, ModelIds::expanded, nullptr, true);
    hidden.referTo (state, ModelIds::hidden, um, false);
    process.referTo (state, ModelIds::process, um, true);
    currentAutoParamFilter.referTo (state, ModelIds::currentAutoParamFilter, um);
    currentAutoParamTag.referTo (state, ModelIds::currentAutoParamTag, um);
    colour.referTo (state, ModelIds::colour, um);
    tagsProperty.referTo (state, ModelIds::tags, um);

    updateLFOList();
    state.addListener (this);
}

Track::~Track()
{
    notifyListenersOfDeletion();
    cachedParentFolderTrack = nullptr;
    masterReference.clear();
    state.removeListener (this);
    currentAutoParam = nullptr;
    cachedParentTrack = nullptr;
    releaseSubTracks();
    lfoList.reset();
    filterList.reset();
}

void Track::releaseSubTracks()
{
    if (subTrackList == nullptr)
        return;

    // A sub-track that something else still holds outlives this track, so it must stop
    // pointing here. The others keep their links while they go: this track is still whole.
    for (int i = 0; i < subTrackList->size(); ++i)
    {
        if (auto* sub = subTrackList->getTrack (i); sub != nullptr && sub->getReferenceCount() > 1)
        {
            sub->cachedParentTrack = nullptr;
            sub->cachedParentFolderTrack = nullptr;
        }
    }

    subTrackList.reset();
}

void Track::setTrackImage (const juce::String& value)
{
    if (canShowImage() && value != imageIdOrData.get())
        imageIdOrData = value;
}

juce::String Track::getTrackImage() const
{
    return canShowImage() ? imageIdOrData.get() : juce::String();
}

void Track::initialise()
{
    CRASH_TRACER;

    if (type == audioTrack || type == folderTrack)
    {
        imageIdOrData.referTo (state, ModelIds::imageIdOrData, &edit.getUndoManager());

        if (imageIdOrData.get().isNotEmpty())
            imageChanged = true;
    }

    tags = juce::StringArray::fromTokens (tagsProperty.get(), "|", "\"");
    tags.removeEmptyStrings();

    // The FILTER children stay in the tree; the plug-in list builds its objects from them.
    filterList = std::make_unique<AudioFilterList> (edit, this);
    filterList->initialise (state);

    updateTrackList();
    updateCachedParent();
}

juce::String Track::getName()
{
    return name.get();
}

void Track::setName (const juce::String& newName)
{
    auto n = newName.substring (0, 64);

    if (n != name.get())
        name = n;
}

void Track::clearName()
{
    if (name.get().isNotEmpty())
        name = juce::String();
}

bool Track::shouldBeAudible (bool anyTrackSoloed) const
{
    if (anyTrackSoloed && ! isSolo (true) && ! isSoloIsolate (true))
        return false;

    return ! isMuted (true);
}

//==============================================================================
bool Track::isTrackTreeType (const juce::Identifier& t)
{
    return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK
        || t == ModelIds::MARKERTRACK || t == ModelIds::TEMPOTRACK;
}

bool Track::isSubTrackTreeType (const juce::Identifier& t)
{
    return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK;
}

void Track::updateTrackList()
{
    bool hasSubTracks = false;

    for (int i = state.getNumChildren(); --i >= 0;)
        if (isSubTrackTreeType (state.getChild (i).getType()))
        {
            hasSubTracks = true;
            break;
        }

    if (hasSubTracks)
    {
        if (subTrackList == nullptr)
            subTrackList = std::make_unique<TrackList> (edit, state);
    }
    else
    {
        subTrackList.reset();
    }
}

void Track::updateCachedParent()
{
    // The folder held before, read through the weak reference: one deleted meanwhile is
    // not walked.
    auto* oldFolder = dynamic_cast<FolderTrack*> (cachedParentTrack.get());
    auto parent = state.getParent();

    if (parent.isValid() && isTrackTreeType (parent.getType()))
    {
        auto parentID = ProjectItemID::fromProperty (parent, ModelIds::mediaId);

        if (auto* t = dynamic_cast<Track*> (edit.findEditElementForID (parentID)))
            cachedParentTrack = t;
    }
    else
    {
        cachedParentTrack = nullptr;
    }

    auto* newFolder = dynamic_cast<FolderTrack*> (cachedParentTrack.get());

    // A track that moves into or out of a folder changes what the folders above it
    // collect: the old chain and the new one build their collection clips again. Each
    // walk stops after a folder whose own parent is gone.
    if (newFolder != oldFolder)
    {
        for (auto* folder : { oldFolder, newFolder })
        {
            for (auto* f = folder; f != nullptr;)
            {
                f->collectionClipsDirty = true;
                f = f->getParentTrack() != nullptr ? f->getParentFolderTrack() : nullptr;
            }
        }
    }

    cachedParentFolderTrack = newFolder;
}

juce::Array<Track*> Track::findAllSubTracks (bool recursive) const
{
    juce::Array<Track*> result;

    if (subTrackList != nullptr)
        subTrackList->visitAllTracks ([&result] (Track& t) { result.add (&t); return true; }, recursive);

    return result;
}

juce::Array<AudioTrack*> Track::findAllAudioSubTracks (bool recursive) const
{
    juce::Array<AudioTrack*> result;

    for (auto* t : findAllSubTracks (recursive))
        if (auto* at = dynamic_cast<AudioTrack*> (t))
            result.addIfNotAlreadyThere (at);

    return result;
}

int Track::getIndexInEditTrackList() const
{
    int index = 0;
    bool found = false;

    edit.visitAllTracks ([&] (Track& t)
                         {
                             if (&t == this)
                             {
                                 found = true;
                                 return false;
                             }

                             ++index;
                             return true;
                         }, true);

    return found ? index : -1;
}

bool Track::isProcessedWithParents() const
{
    for (auto* t = this; t != nullptr; t = t->getParentTrack())
        if (! t->process.get())
            return false;

    return true;
}

FolderTrack* Track::getEnclosingSubmixFolder() const
{
    for (auto* f = getParentFolderTrack(); f != nullptr; f = f->getParentFolderTrack())
        if (f->isSubmixFolder())
            return f;

    return nullptr;
}

bool Track::isPartOfSubmix() const
{
    if (cachedParentTrack == nullptr)
        return false;

    for (auto* f = cachedParentFolderTrack; f != nullptr;)
    {
        if (f->isSubmixFolder())
            return true;

        if (f->getParentTrack() == nullptr)
            break;

        f = f->getParentFolderTrack();
    }

    return false;
}

int Track::getMuteSoloFlags() const
{
    int flags = 0;

    if (isMuted (false))        flags |= 8;
    else if (isMuted (true))    flags |= 16;

    if (isSolo (false))             flags |= 1;
    else if (isSolo (true))         flags |= 2;
    else if (isSoloIsolate (true))
        flags |= (! isMuted (true) && edit.areAnyTracksSolo()) ? 5 : 4;

    return flags;
}

TrackPlacement Track::getSiblingInsertPosition (const Track& t)
{
    auto* parent = t.getParentTrack();
    return { parent != nullptr ? parent->itemID : ProjectItemID(), t.itemID };
}

TrackPlacement Track::getSiblingInsertPosition (bool before) const
{
    TrackPlacement result;
    auto* parent = getParentTrack();
    juce::Array<Track*> siblings;

    if (parent != nullptr)
    {
        result.parentTrackID = parent->itemID;
        siblings = parent->findAllSubTracks (false);
    }
    else
    {
        siblings = edit.getAllTracks (false);
    }

    const int index = siblings.indexOf (const_cast<Track*> (this));

    if (index < 0)
        return result;

    if (index == 0)
    {
        if (! before && parent != nullptr)
            result.precedingTrackID = siblings.getFirst()->itemID;

        return result;
    }

    result.precedingTrackID = before ? siblings[index - 1]->itemID : itemID;
    return result;
}

Track* Track::getSiblingTrack (int delta, bool sameLevelOnly) const
{
    juce::Array<Track*> list;

    if (sameLevelOnly)
    {
        if (auto* parent = getParentFolderTrack())
            list = parent->findAllSubTracks (false);
        else if (getParentTrack() == nullptr)
            list = edit.getAllTracks (false);
        else
            list = getParentTrack()->findAllSubTracks (false);
    }
    else
    {
        list = edit.getAllTracks (true);
    }

    const int p = list.indexOf (const_cast<Track*> (this));

    if (p < 0)
        return nullptr;

    return list[p + delta];
}

void Track::setTags (const juce::String& commaSeparatedTags)
{
    const auto joined = TrackManager::joinTags (juce::StringArray::fromTokens (commaSeparatedTags, ",", "\""));

    if (joined != tagsProperty.get())
        tagsProperty = joined;
}

void Track::updateCurrentAutomationParameter()
{
    currentAutoParamFilter.forceUpdateOfCachedValue();
    currentAutoParamTag.forceUpdateOfCachedValue();

    // The parameter is looked for among the plug-ins (rack contents included: they come
    // from the same cache), then among the LFOs; a missing id or tag always means none.
    AutomatableParameter::Ptr found;
    const auto ownerID = currentAutoParamFilter.get();
    const auto paramID = currentAutoParamTag.get();

    auto findIn = [&paramID] (AutomatableEditElement& element) -> AutomatableParameter*
    {
        for (auto* p : element.getAutomatableParameters())
            if (p->getParamID() == paramID)
                return p;

        return nullptr;
    };

    if (ownerID.isValid() && paramID.isNotEmpty())
    {
        if (auto* cache = edit.getFilterCache())
            if (auto f = cache->getFilterFor (ownerID))
                if (f->state.getRoot() == edit.state)   // a deleted plug-in shows nothing
                    found = findIn (*f);

        if (found == nullptr)
            for (auto* lfo : edit.getAllLFOs())
                if (lfo->itemID == ownerID)
                    if ((found = findIn (*lfo)) != nullptr)
                        break;
    }

    if (found != currentAutoParam)
    {
        currentAutoParam = found;
        changed();
    }
}

void Track::setCurrentAutoParam (AutomatableParameter* param)
{
    auto* um = &edit.getUndoManager();
    const auto newOwner = param != nullptr ? param->getOwnerID() : ProjectItemID();
    const auto newTag = param != nullptr ? param->getParamID() : juce::String();

    if (currentAutoParamFilter.get() != newOwner)
        state.setProperty (ModelIds::currentAutoParamFilter, newOwner.toString(), um);

    if (currentAutoParamTag.get() != newTag)
        state.setProperty (ModelIds::currentAutoParamTag, newTag, um);
}

juce::Array<AutomatableEditElement*> Track::getAllAutomatableEditElements() const
{
    juce::Array<AutomatableEditElement*> result;
    juce::ReferenceCountedArray<AudioFilter> filters;
    collectFilters (filters);

    for (auto* f : filters)
        result.add (f);

    if (lfoList != nullptr)
        for (auto* l : lfoList->getLFOs())
            result.add (l);

    return result;
}

void Track::updateLFOList()
{
    auto lfos = state.getChildWithName (ModelIds::LFOS);

    if (! lfos.isValid())
        lfoList.reset();
    else if (lfoList == nullptr || lfoList->parentTree != lfos)
        lfoList = std::make_unique<LFOList> (*this, lfos);
}

LFO* Track::insertNewLFO (int index, SelectionManager* sm)
{
    auto lfo = LFOList::pasteLFO (*this, index, juce::ValueTree (ModelIds::LFO), sm);

    if (lfo != nullptr
         && (bool) GlobalFunctions::getProperty ("remapPluginAutomationOnTempo", false)
         && ! lfo->remapOnTempoChange.get())
        lfo->remapOnTempoChange = true;

    return lfo.get();
}

void Track::removeLFO (LFO& lfo)
{
    auto* um = &edit.getUndoManager();
    auto lfos = state.getChildWithName (ModelIds::LFOS);

    if (! lfos.isValid() || lfo.state.getParent() != lfos)
        return;

    lfos.removeChild (lfo.state, um);

    if (lfos.getNumChildren() == 0)
        state.removeChild (lfos, um);
}

//==============================================================================
void Track::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v != state)
        return;

    if (id == ModelIds::tags)
    {
        tagsProperty.forceUpdateOfCachedValue();
        tags = juce::StringArray::fromTokens (tagsProperty.get(), "|", "\"");
        tags.removeEmptyStrings();
        changed();
    }
    else if (id == ModelIds::name)
    {
        changed();

        // Every properties panel that shows the track (or something on it) shows the new
        // name: each selection manager's views rebuild.
        juce::MessageManager::callAsync ([]
        {
            for (auto* sm : SelectionManager::getAllSelectionManagers())
                sm->selectionChanged();
        });
    }
    else if (id == ModelIds::colour || id == ModelIds::expanded)
    {
        changed();
    }
    else if (id == ModelIds::imageIdOrData)
    {
        imageChanged = true;
        changed();
    }
    else if (id == ModelIds::currentAutoParamFilter || id == ModelIds::currentAutoParamTag)
    {
        updateCurrentAutomationParameter();
    }
    else if (id == ModelIds::process)
    {
        process.forceUpdateOfCachedValue();
        updateFilterProcessing();
    }
}

void Track::updateFilterProcessing()
{
    // Every plug-in the track holds, its clips' included, processes only while the track
    // and every track above it do.
    auto update = [] (Track& t)
    {
        juce::ReferenceCountedArray<AudioFilter> filters;
        t.collectFilters (filters);
        const bool effective = t.isProcessedWithParents();

        for (auto* f : filters)
            if (f->process.get() != effective)
                f->process = effective;

        return true;
    };

    update (*this);

    if (subTrackList != nullptr)
        subTrackList->visitAllTracks (update, true);
}

void Track::flushPluginStates()
{
    if (filterList != nullptr)
        for (auto* f : filterList->getFilters())
            f->flushPluginStateToValueTree();
}

bool Track::containsFilter (const AudioFilter* f) const
{
    return filterList != nullptr && filterList->contains (f);
}

bool Track::containsFreezePoint() const
{
    if (filterList != nullptr)
        for (auto* f : filterList->getFilters())
            if (f != nullptr && f->getPluginType() == "freezePoint")
                return true;

    return false;
}

void Track::sendMirrorUpdateToAllPlugins (AudioFilter& changed)
{
    if (filterList != nullptr)
        for (auto* f : filterList->getFilters())
            if (f != &changed)
                f->masterPluginChanged (changed);
}

void Track::collectFilters (juce::ReferenceCountedArray<AudioFilter>& result) const
{
    if (filterList != nullptr)
        filterList->addFiltersTo (result);
}

Clip* Track::findClipForID (ProjectItemID id) const
{
    for (auto* t : findAllSubTracks (false))
        if (auto* clip = t->findClipForID (id))
            return clip;

    return nullptr;
}

void Track::insertSpaceIntoTrack (double time, double amount)
{
    if (filterList == nullptr)
        return;

    for (auto* filter : filterList->getFilters())
    {
        auto params = filter->getAutomatableParameters();

        for (int p = params.size(); --p >= 0;)
        {
            auto& curve = params.getUnchecked (p)->getCurve();

            // From the last point back, so that a moved point never passes one still to move.
            for (int i = curve.getNumPoints(); --i >= 0;)
                if (const double t = curve.getPointTime (i); t >= time)
                    curve.setPointTime (i, t + amount);
        }
    }
}

void Track::flipAllFiltersEnablement()
{
    if (filterList == nullptr)
        return;

    juce::Array<AudioFilter*> eligible;

    for (auto* f : filterList->getFilters())
        if (dynamic_cast<VolumeAndPanFilter*> (f) == nullptr && f->canBeDisabled())
            eligible.add (f);

    bool anyEnabled = false;

    for (auto* f : eligible)
        anyEnabled = anyEnabled || f->isEnabled();

    for (auto* f : eligible)
        f->setEnabled (! anyEnabled);
}

void Track::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != state)
        return;

    if (isTrackTreeType (child.getType()))
        updateTrackList();
    else if (child.hasType (ModelIds::LFOS))
        updateLFOList();
}

void Track::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != state)
        return;

    if (isTrackTreeType (child.getType()))
        updateTrackList();
    else if (child.hasType (ModelIds::LFOS))
        updateLFOList();
}

void Track::valueTreeParentChanged (juce::ValueTree& v)
{
    if (v == state)
        updateCachedParent();
}

} // namespace quorvelle_engine
