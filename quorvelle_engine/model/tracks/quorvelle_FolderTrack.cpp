#include "quorvelle_FolderTrack.h"
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

FolderTrack::FolderTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
    : Track (e, v, folderTrack, projectIDForNewItemIDs, 50.0, 2000.0)
{
    mute.referTo (state, ModelIds::mute, nullptr, false);
    solo.referTo (state, ModelIds::solo, nullptr, false);
    soloIsolate.referTo (state, ModelIds::soloIsolate, nullptr, false);
}

FolderTrack::~FolderTrack()
{
    notifyListenersOfDeletion();

    // The sub-tracks go while this is still a whole folder: their clips mark the folders
    // above them as they are released.
    releaseSubTracks();
}

bool FolderTrack::isSubmixFolder() const
{
    for (const auto& child : state)
    {
        if (! child.hasType (ModelIds::FILTER))
            continue;

        auto pluginType = child.getProperty (ModelIds::type).toString();

        if (pluginType != "vca" && pluginType != "text")
            return true;
    }

    return false;
}

bool FolderTrack::acceptsFilter (AudioFilter& f)
{
    return f.getPluginType() != "freezePoint";
}

bool FolderTrack::acceptFilter (AudioFilter& f)
{
    if (! acceptsFilter (f))
        return false;

    const auto pluginType = f.getPluginType();

    if (pluginType == "text")
        return true;

    if (pluginType == VcaFilter::xmlTypeName)
    {
        if (auto* list = getFilterList())
            for (auto* existing : list->getFilters())
                if (dynamic_cast<VcaFilter*> (existing) != nullptr)
                    return false;

        return true;
    }

    if (! isSubmixFolder())
        showBubbleMessageError (TRANS("Converted to submix track"));

    return true;
}

float FolderTrack::getVcaDb (double editTime) const
{
    if (auto* list = getFilterList())
        for (auto* f : list->getFilters())
            if (auto* vca = dynamic_cast<VcaFilter*> (f))
                if (vca->isEnabled())
                    return vca->getVcaDb (editTime);

    return 0.0f;
}

juce::String FolderTrack::getKindWord() const
{
    return isSubmixFolder() ? TRANS("Submix") : TRANS("Folder");
}

juce::String FolderTrack::getSelectableDescription()
{
    return getKindWord() + " - \"" + getName() + "\"";
}

int FolderTrack::getFolderTrackNumber() const
{
    int number = 1;

    edit.visitAllTracks ([&] (Track& t)
                         {
                             if (&t == this)
                                 return false;

                             if (dynamic_cast<FolderTrack*> (&t) != nullptr)
                                 ++number;

                             return true;
                         }, true);

    return number;
}

juce::String FolderTrack::getName()
{
    auto n = name.get();

    if (n.isNotEmpty())
        return n;

    return getKindWord() + " " + juce::String (getFolderTrackNumber());
}

bool FolderTrack::isFolderDefaultName (const juce::String& n, const juce::String& kindWord)
{
    if (! (n.startsWithIgnoreCase ("Folder ") || n.startsWithIgnoreCase (kindWord + " ")))
        return false;

    return n.substring (7).trim().containsOnly ("0123456789");
}

void FolderTrack::checkDefaultName()
{
    auto n = name.get();

    if (isFolderDefaultName (n, TRANS("Folder")) || isFolderDefaultName (n, TRANS("Submix")))
        clearName();
}

bool FolderTrack::isFrozen (int freezeType) const
{
    for (auto* t : findAllAudioSubTracks (true))
        if (t->isFrozen (freezeType))
            return true;

    return false;
}

bool FolderTrack::isMuted (bool includeParents) const
{
    if (mute.get())
        return true;

    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isMuted (true);

    return false;
}

bool FolderTrack::isSolo (bool includeParents) const
{
    if (solo.get())
        return true;

    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSolo (true);

    return false;
}

bool FolderTrack::isSoloIsolate (bool includeParents) const
{
    if (soloIsolate.get())
        return true;

    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSoloIsolate (true);

    return false;
}

void FolderTrack::setMute (bool b)          { if (b != mute.get()) mute = b; }
void FolderTrack::setSolo (bool b)          { if (b != solo.get()) solo = b; }
void FolderTrack::setSoloIsolate (bool b)   { if (b != soloIsolate.get()) soloIsolate = b; }

} // namespace quorvelle_engine
