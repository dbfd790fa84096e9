// File previews in private preview edits, and the process-wide list of their players.
#include "PreviewManager.h"
#include "PreviewVolume.h"
#include "../misc/ProcessSingleton.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    ProcessSingleton<PreviewManager> previewManagerSingleton;

    // Read from the settings at each call, so one player can load under one value and stop under
    // another; unloadFile therefore leaves the synced list without asking this.
    bool arePreviewsSynced()       { return UserSettings::getInstance().getBool ("loopPreviewsSynced", true); }
}

//==============================================================================
PreviewManager& PreviewManager::getInstance()
{
    // The constructor is private, so the lambda that calls it has to be written inside a member of
    // the class.
    return previewManagerSingleton.get ([] { return new PreviewManager(); });
}

PreviewManager* PreviewManager::getInstanceIfExists()
{
    // Used on teardown paths, where asking for the manager must not create a new one.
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

    // Walks a copy of the list, so players that register or unregister meanwhile cannot upset the
    // loop.
    for (auto* p : juce::Array<FilePreviewPlayer*> (players))
        p->unloadFile();
}

StripPreview* PreviewManager::addStripPreview (juce::Component& strip, Clip& clip)
{
    // The match is by strip alone: a second call for the same strip keeps the running audition,
    // whatever clip is passed.
    if (stripPreview != nullptr && stripPreview->belongsTo (strip))
        return stripPreview.get();

    // Ended before the new one is built; assigning over it would construct the new audition while
    // the old one still existed.
    stripPreview.reset();

    if (hasAudibleSource (clip))
        stripPreview = std::make_unique<StripPreview> (strip, clip);

    return stripPreview.get();
}

bool PreviewManager::hasAudibleSource (const Clip& clip)
{
    auto* audio = dynamic_cast<const AudioClipBase*> (&clip);

    if (audio == nullptr)
        return false;

    const auto file = audio->getAudioFile();

    if (! file.isValid())
        return false;

    // Both values must be above 0, so a known file that holds no samples is also refused.
    const auto info = file.getInfo();
    return info.sampleRate > 0 && info.lengthInSamples > 0;
}

void PreviewManager::endStripPreviewOf (const juce::Component& strip)
{
    if (stripPreview != nullptr && stripPreview->belongsTo (strip))
        stripPreview.reset();
}

//==============================================================================
StripPreview::StripPreview (juce::Component& s, Clip& c)
    : strip (&s), clip (&c), edit (Edit::createEditForPreviewingClip (c))
{
    // Anything but this audition's own scrub that moves the cursor of the edit the strip
    // shows (a click in its time bar, its own playback) ends the audition.
    if (auto* timeline = s.findParentComponentOfClass<TimelineOfStrips>())
    {
        // Shares the property's own value source rather than copying the number, so later cursor
        // changes reach valueChanged.
        cursorValue.referTo (timeline->getTimelineViewState().cursorPosition.getPropertyAsValue());
        cursorValue.addListener (this);
    }
}

StripPreview::~StripPreview()
{
    // The timer and the listener go first, so neither can call into a half-destroyed object;
    // playback is then stopped while the edit that owns the transport still exists.
    stopTimer();
    cursorValue.removeListener (this);
    stopAndDropPlayback();
    arrow.reset();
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
    // The start is inclusive and the end has a small tolerance: for a clip from 2 s to 5 s, 2.0
    // and 5.005 are inside, 5.02 is not.
    return t >= clip->getStartTime() && t < clip->getEndTime() + 0.01;
}

void StripPreview::setPosition (double editTime)
{
    // A pending end waits on the 1 ms timer. Going on would stop that timer and the audition would
    // never be removed.
    if (endRequested)
        return;

    // No timer runs during a drag, so the audition cannot be ended by the arrow leaving the strip;
    // letPlay starts it again.
    stopTimer();

    if (! liesInClip (editTime))
    {
        // Only playback is dropped, not this object: when the mouse comes back into the clip, the
        // code below allocates a context again and restarts.
        stopAndDropPlayback();
        arrow.reset();
        return;
    }

    auto& transport = getTransport();

    // The context may have been released by an earlier move outside the clip. The position is set
    // before play, so that sound starts at the time pointed at.
    transport.ensureContextAllocated (false);
    transport.setCurrentPosition (editTime, false, false);

    if (! transport.playing)
        transport.play (false);

    transport.setUserDragging (true);
    update (false);
}

void StripPreview::moveEditCursor (TransportControl& editTransport, double time)
{
    editTransport.setCurrentPosition (time, false, false);
    // Read back from the view state instead of storing the requested time, because valueChanged
    // compares for exact equality and must match what was really stored.
    ownCursorTime = editTransport.edit.getViewState().cursorPosition.get();
}

void StripPreview::valueChanged (juce::Value&)
{
    // The notice comes after the change: a cursor still where the scrub put it is the
    // scrub's own move.
    if (ownCursorTime.has_value() && (double) cursorValue.getValue() == *ownCursorTime)
        return;

    // While a mouse button is held on the strip, cursor moves are taken as part of the drag and do
    // not end the audition.
    if (strip != nullptr && strip->isMouseButtonDown())
        return;

    // Ended from the timer: the value that calls here must outlive its own notice.
    endRequested = true;
    // Replaces a running 41 ms timer, so the end comes at the next chance, outside this notice.
    startTimer (1);
}

void StripPreview::letPlay()
{
    getTransport().setUserDragging (false);

    // With an end pending, restarting at 41 ms would only put off the removal.
    if (! endRequested)
        startTimer (41);
}

bool StripPreview::isPlaying() const
{
    return getTransport().playing;
}

void StripPreview::timerCallback()
{
    if (endRequested)
    {
        // Deletes this object, so nothing after it may touch a member.
        PreviewManager::getInstance().removeStripPreview();
        return;
    }

    // Has to stay the last statement: update may delete this object, and its result is not checked
    // here.
    update (true);
}

bool StripPreview::update (bool fromTimer)
{
    auto& transport = getTransport();

    // Trimming or moving the clip while it is auditioned is heard.
    if (auto* track = edit->getTracksOfType<AudioTrack>().getFirst())
        if (auto* copy = track->getClips().getFirst())
            copy->setPosition (clip->getStartTime(), clip->getLength(), clip->getOffset());

    // Both pointers end up at the same object, the nearest enclosing track list: one as the
    // interface for times, the other as the component for coordinates. They stay null when the
    // strip has gone, so past the next block the strip is known to exist.
    TimelineOfStrips* timeline = nullptr;
    juce::Component* holder = nullptr;

    if (strip != nullptr)
        for (auto* p = strip->getParentComponent(); p != nullptr && timeline == nullptr; p = p->getParentComponent())
            if ((timeline = dynamic_cast<TimelineOfStrips*> (p)) != nullptr)
                holder = p;

    if (holder == nullptr)
    {
        // With no track list to show it in, the audition ends past the clip's end, where
        // there is nothing more to hear, or once its strip has gone.
        if (fromTimer && transport.playing
             && (strip == nullptr || edit->getViewState().cursorPosition.get() >= clip->getEndTime() + 0.01))
        {
            // The audition itself stays in the manager, silent, until it is removed or replaced;
            // hence the true result below.
            stopTimer();
            transport.stop (false, false, false, false);
        }

        return true;
    }

    auto* top = holder->getTopLevelComponent();

    // Made on first need and again after setPosition took it away. It is a child of the top-level
    // component, so that its triangles can extend beyond the strip.
    if (arrow == nullptr)
    {
        arrow = std::make_unique<ArrowComponent>();
        top->addAndMakeVisible (*arrow);
    }

    auto& view = timeline->getTimelineViewState();
    const auto clipArea = timeline->getTimelineClipArea();
    const double viewStart = view.viewLeft.get();
    // The lower limit keeps the division below from dividing by zero when the visible range is
    // empty.
    const double viewLength = juce::jmax (1.0e-9, view.viewRight.get() - viewStart);
    const int viewWidth = juce::jmax (1, clipArea.getLength());
    // Maps time to pixels linearly: with 10 s to 20 s visible over x 100 to 600, a cursor at 12 s
    // gives 100 + 2 × 500 / 10 = 200.
    const double x = clipArea.getStart() + (edit->getViewState().cursorPosition.get() - viewStart) * viewWidth / viewLength;
    const auto stripArea = holder->getLocalArea (strip.getComponent(), strip->getLocalBounds());
    const juce::Rectangle<float> line ((float) x, (float) stripArea.getY(), 1.0f, (float) stripArea.getHeight());
    arrow->place (arrow->getParentComponent()->getLocalArea (holder, line));

    // A drag returns before the check that can delete this object, so setPosition never loses it
    // midway.
    if (! fromTimer)
        return true;

    // Converted back to the strip's coordinates and widened by 2 pixels, so a play position right
    // at the strip's edge still counts as on it.
    const auto around = strip->getLocalArea (arrow->getParentComponent(), arrow->getArea().expanded (2.0f));

    if (! strip->isShowing() || ! around.intersects (strip->getLocalBounds().toFloat()))
    {
        // This object is gone after the call; only a constant may be returned.
        PreviewManager::getInstance().removeStripPreview();
        return false;
    }

    return true;
}

//==============================================================================
StripPreview::ArrowComponent::ArrowComponent()
{
    setInterceptsMouseClicks (false, false);
}

void StripPreview::ArrowComponent::place (juce::Rectangle<float> newArea)
{
    if (newArea != area)
    {
        area = newArea;
        repaint();
    }

    // The edges are computed in 64 bits so that the sums cannot overflow an int; a negative size
    // becomes 2 and one beyond the int range becomes 0.
    const auto clampWidth = [] (juce::int64 w) { return w < 0 ? 2 : (w > std::numeric_limits<int>::max() ? 0 : (int) w); };
    const auto left = (juce::int64) std::floor (area.getX()), top = (juce::int64) std::floor (area.getY());
    const auto right = (juce::int64) std::ceil (area.getRight()), bottom = (juce::int64) std::ceil (area.getBottom());

    // Leaves room for the triangles plus one pixel for their outline. A line at x 200, y 50, 1
    // wide and 40 high gives bounds of x 191, y 37, width 19, height 66.
    setBounds ((int) (left - triangleHalfWidth - 1), (int) (top - triangleHeight - 1),
               clampWidth (right + 2 * triangleHalfWidth - left + 2),
               clampWidth (bottom + 2 * triangleHeight - top + 2));
}

void StripPreview::ArrowComponent::paint (juce::Graphics& g)
{
    // The line's position inside this component, with its fraction kept for smooth movement. In
    // the example of place it is 9, and the tips fall at 12 and 54, one pixel outside the strip's
    // top and bottom.
    const float dx = area.getX() - (float) getX();
    const float h = (float) getHeight();
    const float w = (float) triangleHalfWidth, th = (float) triangleHeight;

    juce::Path p;
    p.addTriangle (dx - w, 0.0f, dx + w, 0.0f, dx, th);
    p.addTriangle (dx - w, h, dx + w, h, dx, h - th);

    // The cast picks the overload that takes alpha as 0 to 255, not the one taking a float from 0
    // to 1.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (p);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x7f));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
FilePreviewPlayer::FilePreviewPlayer()
{
    PreviewManager::getInstance().players.add (this);
}

FilePreviewPlayer::~FilePreviewPlayer()
{
    // Unloads while still registered, so the edit leaves the synced list before it is freed.
    unloadFile();

    if (auto* manager = PreviewManager::getInstanceIfExists())
        manager->players.removeAllInstancesOf (this);
}

void FilePreviewPlayer::loadFile (const juce::File& fileToLoad, bool loop, Edit* editToFollow, int previewIndex)
{
    // Also takes this player's old edit off the synced list, so the new preview cannot pick it as
    // its reference.
    unloadFile();

    auto& manager = PreviewManager::getInstance();
    const bool synced = arePreviewsSynced();
    Edit* reference = editToFollow;
    bool followingPreview = false;

    // A preview already in sync takes precedence over the edit passed in, so that further loops
    // are fitted to the first one.
    if (synced && ! manager.syncedEdits.isEmpty())
    {
        reference = manager.syncedEdits.getFirst();
        followingPreview = true;
    }

    // Mode 1 matches tempo only, 2 pitch only, 3 both; other values match neither.
    const int mode = UserSettings::getInstance().getInt ("loopPreviewMode", 3);
    const bool matchTempo = mode == 1 || mode == 3;
    const bool matchPitch = mode == 2 || mode == 3;

    // What this preview plays shows on the meters of the edit it follows.
    PreviewLevelSource::Ptr levelSource;

    if (editToFollow != nullptr)
    {
        levelSource = editToFollow->getPreviewLevelSource();

        // Created once per followed edit and then reused, so successive previews feed the same
        // source.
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

    // Members are set only once the new edit has proved playable. The two raw pointers belong to
    // the edit and are valid just as long as it is.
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
        // Joins the reference's playback only if the file was fitted to it and it is running. This
        // comes before the edit is added to the list and before play starts it.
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
        // Done whatever the sync setting says: the list holds plain pointers, and this edit is
        // about to be freed.
        if (auto* manager = PreviewManager::getInstanceIfExists())
            manager->syncedEdits.removeFirstMatchingValue (edit.get());

        // Needs the transport, so it runs before the pointers are cleared; the edit that owns them
        // goes last.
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

    // A preview that was stopped left the list, so playing it again puts it back; one just loaded
    // is already there and is not added twice.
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

    // Set before stopOtherPlayers, which reads it to decide whether other loops may go on.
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

    // Takes the larger mark, so the result holds whichever way round the two are set.
    return std::max (viewState->markIn.get(), viewState->markOut.get());
}

bool FilePreviewPlayer::hasPlayedToItsEnd() const
{
    const double end = getPreviewEnd();

    // An end of 0, as when idle, also leaves here, which protects the division below.
    if (end <= 0.0 || looping)
        return false;

    const double position = transport != nullptr ? viewState->cursorPosition.get() : 0.0;
    // For a preview of 2 s, a cursor at 1.999 s gives 0.9995 and counts as ended; 1.99 s gives
    // 0.995 and does not.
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
