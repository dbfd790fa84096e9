// File previews in private preview edits, and the process-wide list of their players.
#include "PreviewManager.h"
#include "PreviewVolume.h"
#include "../misc/ProcessSingleton.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    ProcessSingleton<PreviewManager> previewManagerSingleton;

    bool arePreviewsSynced()       { return UserSettings::getInstance().getBool ("loopPreviewsSynced", true); }
}

//==============================================================================
PreviewManager& PreviewManager::getInstance()
{
    return previewManagerSingleton.get ([] { return new PreviewManager(); });
}

PreviewManager* PreviewManager::getInstanceIfExists()
{
    return previewManagerSingleton.getIfExists();
}

PreviewManager::~PreviewManager()
{
    // Players outlive the manager only at shutdown; they must not reach it then.
    for (auto* p : juce::Array<FilePreviewPlayer*> (players))
        p->unloadFile();
}

void PreviewManager::stopAll()
{
    stripPreview.reset();

    for (auto* p : juce::Array<FilePreviewPlayer*> (players))
        p->unloadFile();
}

StripPreview& PreviewManager::addStripPreview (juce::Component& strip, Clip& clip)
{
    if (stripPreview == nullptr || ! stripPreview->belongsTo (strip))
    {
        stripPreview.reset();
        stripPreview = std::make_unique<StripPreview> (strip, clip);
    }

    return *stripPreview;
}

void PreviewManager::endStripPreviewOf (const juce::Component& strip)
{
    if (stripPreview != nullptr && stripPreview->belongsTo (strip))
        stripPreview.reset();
}

//==============================================================================
StripPreview::StripPreview (juce::Component& s, Clip& clip)
    : strip (&s), edit (Edit::createEditForPreviewingClip (clip)),
      clipStart (clip.getStartTime()), clipEnd (clip.getEndTime())
{
}

StripPreview::~StripPreview()
{
    stopTimer();
    stopAndDropPlayback();
}

void StripPreview::stopAndDropPlayback()
{
    auto& transport = getTransport();
    transport.stop (false, false, false, false);
    transport.releasePlaybackContext();
}

TransportControl& StripPreview::getTransport() const
{
    return edit->getTransportControl();
}

bool StripPreview::liesInClip (double t) const
{
    return t >= clipStart && t <= clipEnd + 0.01;
}

void StripPreview::setPosition (double editTime)
{
    if (! liesInClip (editTime))
    {
        stopAndDropPlayback();
        return;
    }

    auto& transport = getTransport();

    transport.ensureContextAllocated (false);
    transport.setCurrentPosition (editTime, false, false);

    if (! transport.playing)
        transport.play (false);

    transport.setUserDragging (true);
}

void StripPreview::letPlay()
{
    getTransport().setUserDragging (false);
    startTimer (41);
}

bool StripPreview::isPlaying() const
{
    return getTransport().playing;
}

void StripPreview::timerCallback()
{
    auto& transport = getTransport();

    if (! transport.playing)
    {
        stopTimer();
        return;
    }

    // Past the clip there is nothing to hear: the audition ends there, as does one whose
    // strip has gone.
    if (strip == nullptr || edit->getViewState().cursorPosition.get() > clipEnd + 0.01)
    {
        stopTimer();
        transport.stop (false, false, false, false);
    }
}

//==============================================================================
FilePreviewPlayer::FilePreviewPlayer()
{
    PreviewManager::getInstance().players.add (this);
}

FilePreviewPlayer::~FilePreviewPlayer()
{
    unloadFile();

    if (auto* manager = PreviewManager::getInstanceIfExists())
        manager->players.removeAllInstancesOf (this);
}

void FilePreviewPlayer::loadFile (const juce::File& fileToLoad, bool loop, Edit* editToFollow, int previewIndex)
{
    unloadFile();

    auto& manager = PreviewManager::getInstance();
    const bool synced = arePreviewsSynced();
    Edit* reference = editToFollow;
    bool followingPreview = false;

    if (synced && ! manager.syncedEdits.isEmpty())
    {
        reference = manager.syncedEdits.getFirst();
        followingPreview = true;
    }

    const int mode = UserSettings::getInstance().getInt ("loopPreviewMode", 3);
    const bool matchTempo = mode == 1 || mode == 3;
    const bool matchPitch = mode == 2 || mode == 3;

    // What this preview plays shows on the meters of the edit it follows.
    PreviewLevelSource::Ptr levelSource;

    if (editToFollow != nullptr)
    {
        levelSource = editToFollow->getPreviewLevelSource();

        if (levelSource == nullptr)
        {
            levelSource = new PreviewLevelSource();
            editToFollow->setPreviewLevelSource (levelSource);
        }
    }

    bool fitted = false;
    auto newEdit = Edit::createEditForPreviewingFile (fileToLoad, reference, matchTempo, matchPitch, &fitted);

    // A file that no reader takes gives an edit with nothing to play: no preview.
    if (newEdit == nullptr || newEdit->getViewState().getMarkedRegion().getLength() <= 0.0)
        return;

    edit = std::move (newEdit);
    viewState = &edit->getViewState();
    transport = &edit->getTransportControl();
    looping = loop;
    addPreviewVolumeFilter (*edit, previewIndex);
    edit->setPreviewLevelSource (levelSource);

    file = fileToLoad;
    sendChangeMessage();

    transport->ensureContextAllocated (false);
    viewState->setLoopPlayback (loop);

    if (synced)
    {
        if (reference != nullptr && fitted && reference->getTransportControl().playing)
            transport->syncToEdit (reference, followingPreview);

        manager.syncedEdits.add (edit.get());
    }

    play();
}

void FilePreviewPlayer::unloadFile()
{
    if (edit != nullptr)
    {
        if (auto* manager = PreviewManager::getInstanceIfExists())
            manager->syncedEdits.removeFirstMatchingValue (edit.get());

        stop();
        transport->releasePlaybackContext();
        viewState = nullptr;
        transport = nullptr;
        edit.reset();
    }

    file = juce::File();
}

void FilePreviewPlayer::play()
{
    if (transport == nullptr)
        return;

    stopOtherPlayers();
    transport->play (false);
    sendChangeMessage();

    if (arePreviewsSynced())
        PreviewManager::getInstance().syncedEdits.addIfNotAlreadyThere (edit.get());
}

void FilePreviewPlayer::stop()
{
    if (transport == nullptr)
        return;

    transport->stop (false, false, true, false);
    sendChangeMessage();

    if (arePreviewsSynced())
        if (auto* manager = PreviewManager::getInstanceIfExists())
            manager->syncedEdits.removeFirstMatchingValue (edit.get());
}

void FilePreviewPlayer::setLooping (bool loop)
{
    if (viewState == nullptr || transport == nullptr)
        return;

    looping = loop;
    viewState->setLoopPlayback (loop);

    if (loop && viewState->cursorPosition.get() > getPreviewEnd())
    {
        stopOtherPlayers();
        transport->play (false);
        sendChangeMessage();

        if (arePreviewsSynced())
            PreviewManager::getInstance().syncedEdits.addIfNotAlreadyThere (edit.get());
    }
}

bool FilePreviewPlayer::isPlaying() const
{
    return transport != nullptr && transport->playing;
}

double FilePreviewPlayer::getPreviewEnd() const
{
    if (viewState == nullptr)
        return 0.0;

    return std::max (viewState->markIn.get(), viewState->markOut.get());
}

bool FilePreviewPlayer::hasPlayedToItsEnd() const
{
    const double end = getPreviewEnd();

    if (end <= 0.0 || looping)
        return false;

    const double position = transport != nullptr ? viewState->cursorPosition.get() : 0.0;
    return juce::jlimit (0.0, 1.0, position / end) >= 0.999;
}

void FilePreviewPlayer::stopOtherPlayers()
{
    // Loops may play together (a set of synced loop previews); a one-shot preview
    // silences the others, and no one-shot preview keeps playing under a new one.
    for (auto* other : juce::Array<FilePreviewPlayer*> (PreviewManager::getInstance().players))
        if (other != this && other->isPlaying() && (! looping || ! other->looping))
            other->stop();
}
