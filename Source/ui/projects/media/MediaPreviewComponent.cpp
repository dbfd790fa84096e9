// The media preview row and the area over its waveform.

#include "MediaPreviewComponent.h"

#include "../../ColourScheme.h"
#include "../../PreviewManager.h"
#include "../../PreviewVolume.h"
#include "../../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

//==============================================================================
MediaPreviewOverlayComponent::MediaPreviewOverlayComponent (ProjectItem::Ptr i, const juce::File& f,
                                                            double start, double end,
                                                            std::unique_ptr<FilePreviewPlayer> p)
    : player (std::move (p)), item (std::move (i)), file (f), viewStart (start), viewEnd (end)
{
    // The constructor takes over the player and needs a real one: the next line registers with it,
    // and the other methods use it without a null test.
    jassert (player != nullptr);
    player->addChangeListener (this);
}

MediaPreviewOverlayComponent::~MediaPreviewOverlayComponent()
{
    // Unregistering has to come before player.reset() below, because the pointer is null after
    // that.
    player->removeChangeListener (this);
    file = juce::File();
    item = nullptr;
    player.reset();
    stopTimer();
}

double MediaPreviewOverlayComponent::xToTime (double x) const
{
    // A linear map from pixels to seconds: with a view of 0 to 10 s and a width of 200, x = 50
    // gives 2.5 s. A zero width yields viewStart instead of a division by zero. The result isn't
    // clamped, so a drag past the edge gives a time outside the view, and callers limit it where
    // that matters.
    return getWidth() > 0 ? viewStart + x * (viewEnd - viewStart) / getWidth() : viewStart;
}

double MediaPreviewOverlayComponent::timeToX (double t) const
{
    // The inverse of xToTime, also unclamped; an empty view maps each time to 0.
    return viewEnd > viewStart ? getWidth() * (t - viewStart) / (viewEnd - viewStart) : 0.0;
}

juce::Range<double> MediaPreviewOverlayComponent::getHighlightedRange() const
{
    // A drag to the left leaves highlightEnd below highlightStart, and between() puts the two in
    // order.
    return juce::Range<double>::between (highlightStart, highlightEnd);
}

juce::String MediaPreviewOverlayComponent::getTooltip()
{
    return TRANS("Click and drag to preview this clip") + "$clippreviewwindow";
}

void MediaPreviewOverlayComponent::stopPreview()
{
    player->unloadFile();
    repaint();
}

void MediaPreviewOverlayComponent::startPlayheadTimer()
{
    // The line starts at the loop's start until the first tick, 40 ms later, reads the real
    // position.
    playheadTime = loopStart;
    startTimer (40);
}

void MediaPreviewOverlayComponent::playFile()
{
    player->loadFile (file, false, nullptr, 0);
    startPlayheadTimer();
}

void MediaPreviewOverlayComponent::moveTransportTo (double t)
{
    // With no transport, a press or drag only records lastMouseTime; mouseUp seeks again once it
    // has loaded the file.
    if (player->transport == nullptr)
        return;

    player->transport->setCurrentPosition (t, false, false);
    player->sendChangeMessage();
}

void MediaPreviewOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    const double t = xToTime (e.position.x);

    // A shift press collapses the highlight to a single point, which paint treats as no highlight,
    // and the drag then stretches it from there.
    if (e.mods.isShiftDown() && highlightEnabled && (highlightStart != t || highlightEnd != t))
    {
        highlightStart = highlightEnd = t;
        repaint();
    }

    mouseDrag (e);
    // Playback is held while the button is down, so dragging only moves the position; mouseUp
    // starts it again.
    player->stop();
    lastMouseTime = t;
    moveTransportTo (t);
}

void MediaPreviewOverlayComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Kept unclamped here, since timerCallback limits it to the loop before drawing the line.
    lastMouseTime = xToTime (e.position.x);

    // A shift-drag stretches the marked part from where it was pressed to the pointer,
    // within the media.
    if (e.mods.isShiftDown() && highlightEnabled)
    {
        const double end = juce::jlimit (viewStart, viewEnd, lastMouseTime);

        if (end != highlightEnd)
        {
            highlightEnd = end;
            repaint();
        }
    }

    moveTransportTo (lastMouseTime);
}

void MediaPreviewOverlayComponent::mouseUp (const juce::MouseEvent& e)
{
    // A null edit means no file is loaded, so the first click loads it. This must precede the seek
    // below, which needs the transport.
    if (player->edit == nullptr)
        playFile();

    // A release outside the loop is pulled to its nearer end: with a loop of 2 to 6 s, letting go
    // at 9 s seeks to 6 s. The std::max keeps the limits in order for jlimit if loopEnd lies below
    // loopStart.
    const double t = juce::jlimit (loopStart, std::max (loopStart, loopEnd), xToTime (e.position.x));
    lastMouseTime = t;
    moveTransportTo (t);
    player->play();
}

void MediaPreviewOverlayComponent::repaintStripAround (double t)
{
    // The six pixel strip covers the 2.2 pixel line that paint draws, including the fraction lost
    // when x is truncated, so moving the line doesn't repaint the whole waveform.
    const int x = (int) timeToX (t);
    repaint (juce::Rectangle<int> (x - 3, 0, 6, getHeight()).getIntersection (getLocalBounds()));
}

void MediaPreviewOverlayComponent::timerCallback()
{
    const bool buttonDown = isMouseButtonDown();

    // Nothing is loaded and nobody is dragging: the old line is erased once, and -1 then marks
    // that there is no line, so later ticks find nothing to erase.
    if (! buttonDown && player->edit == nullptr)
    {
        if (playheadTime >= 0.0)
            repaintStripAround (playheadTime);

        playheadTime = -1.0;
        return;
    }

    // While the button is down the line follows the mouse, even before a file is loaded; otherwise
    // it follows the player's cursor, or 0 when there is none.
    double t = buttonDown ? lastMouseTime
                          : (player->transport != nullptr && player->viewState != nullptr
                               ? player->viewState->cursorPosition.get() : 0.0);
    t = juce::jlimit (loopStart, std::max (loopStart, loopEnd), t);

    // After the clamp, t can pass viewEnd only when the loop's own limits reach beyond the view.
    if (t > viewEnd)
    {
        player->unloadFile();
        repaint();
        return;
    }

    if (t != playheadTime)
    {
        // Both the new and the old position need repainting, or the previous line would stay on
        // screen.
        repaintStripAround (t);

        if (playheadTime >= 0.0)
            repaintStripAround (playheadTime);

        playheadTime = t;
    }
}

void MediaPreviewOverlayComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Seeking also sends change messages, so only one that finds no edit ends the timer and
    // removes the line.
    if (player->edit == nullptr)
    {
        stopTimer();
        playheadTime = -1.0;
        repaint();
    }
}

void MediaPreviewOverlayComponent::paint (juce::Graphics& g)
{
    if (highlightStart != highlightEnd)
    {
        // The ends may be in either order after a leftward drag, hence the min and abs below.
        const int x1 = (int) timeToX (highlightStart), x2 = (int) timeToX (highlightEnd);
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (std::min (x1, x2), 0, std::abs (x2 - x1), getHeight());
    }

    if (playheadTime >= 0.0)
    {
        g.setColour (schemeColours.warning.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (juce::Rectangle<float> ((float) timeToX (playheadTime) - 1.1f, 0.0f, 2.2f, (float) getHeight()));
    }
}

//==============================================================================
namespace
{
    // The list holds plain pointers that it doesn't own. rebuild() adds a component and the
    // destructor removes it, so no entry outlives its component. Being a function static, it is
    // built on first use.
    juce::Array<MediaPreviewComponent*>& livePreviews()
    {
        static juce::Array<MediaPreviewComponent*> list;
        return list;
    }

    juce::Path makePlayShape()
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
        return p;
    }
}

MediaPreviewComponent::MediaPreviewComponent (AudioClipBase& c, const SelectableList& selection)
    : PropertyComp (PropertyID ("preview"), TRANS("preview of the media file"), selection),
      forClip (true), clip (&c)
{
    // The item is looked up before rebuild(), which takes the length and the file to play from it.
    // It can stay null, and then setAudioFile leaves the length at 0 and no overlay is made.
    if (auto* manager = ProjectManager::getInstance())
        item = manager->getProjectItem (c.sourceId.get());

    rebuild();
}

MediaPreviewComponent::MediaPreviewComponent (ProjectItem::Ptr i, const SelectableList& selection)
    : PropertyComp (PropertyID ("preview"), TRANS("preview of the media file"), selection),
      item (std::move (i)), forClip (false)
{
    rebuild();
}

MediaPreviewComponent::~MediaPreviewComponent()
{
    // Leaving the list comes first, so that getLivePreviews() doesn't offer a component whose
    // parts are already gone.
    livePreviews().removeAllInstancesOf (this);
    livePreviews().minimiseStorageOverheads();
    markers.clear();
    markerMaker.reset();
    inMarker.reset();
    outMarker.reset();
    // The play button holds a plain pointer to the overlay's player. It goes right after the
    // overlay, and as timers fire on the message thread, its callback can't run in between.
    overlay.reset();
    playButton.reset();
    volume.reset();
    item = nullptr;
    thumbnail.reset();
}

const juce::Array<MediaPreviewComponent*>& MediaPreviewComponent::getLivePreviews()
{
    return livePreviews();
}

void MediaPreviewComponent::refresh()
{
    if (clip == nullptr)
        return;

    // A different hash means that the clip now has another file, which needs a full rebuild. The
    // new children have no bounds yet, so resized() must follow. With the same file only the
    // markers are brought up to date.
    if (clip->getAudioFile().hash != audioFile.hash)
    {
        rebuild();
        resized();
        repaint();
    }
    else if (isShowing())
    {
        updateMarkers();
    }
}

juce::Range<juce::int64> MediaPreviewComponent::getClipLoopSamples() const
{
    // Without a clip the whole file counts as the loop.
    if (clip == nullptr)
        return { 0, lengthInSamples };

    const auto in = juce::jlimit ((juce::int64) 0, lengthInSamples, clip->loopInfo.getInMarker());
    const auto out = clip->loopInfo.getOutMarker();
    // A negative out marker stands for the end of the file, and an out marker before the in marker
    // is raised to it, giving an empty range. With 48000 samples and in at 12000, out = -1 gives
    // 12000 to 48000, and out = 6000 gives 12000 to 12000.
    return { in, out < 0 ? lengthInSamples : juce::jlimit (in, lengthInSamples, out) };
}

LoopInfo MediaPreviewComponent::getLoopInfo() const
{
    if (clip == nullptr)
        return LoopInfo();

    // addMarker and deleteMarker change the returned object and then hand it back through
    // setLoopInfo.
    return LoopInfo (clip->loopInfo);
}

void MediaPreviewComponent::updateMarkers()
{
    if (overlay == nullptr)
        return;

    const double w = overlay->getWidth(), start = overlay->viewStart, span = overlay->viewEnd - overlay->viewStart;

    // Everything below divides by the span, so an empty view is left alone.
    if (span <= 0.0)
        return;

    // Over the waveform: the x of this component where a time is drawn.
    auto xOf = [&] (double t) { return overlay->getX() + w * (t - start) / span; };

    // The stored positions, in seconds, and for a clip whether each is a detected beat.
    juce::Array<double> positions;
    // Filled in step with positions, but only for clips; for an item it stays empty, which is why
    // place() tests forClip before reading it.
    juce::Array<bool> detected;

    if (forClip)
    {
        if (clip != nullptr && sampleRate > 0.0)
        {
            const auto info = getLoopInfo();

            for (int i = 0; i < info.getNumLoopPoints(); ++i)
            {
                const auto point = info.getLoopPoint (i);
                positions.add ((double) point.value / sampleRate);
                detected.add (point.type == 1);
            }
        }
    }
    else if (item != nullptr)
    {
        positions = item->getMarkedPoints();
    }

    auto place = [&] (MarkerComponent& m, int i)
    {
        // The index ties a marker to its stored position, and deleteMarker expects that same
        // number, so it is renewed on each pass.
        m.index = i;
        m.typeOne = forClip && detected[i];
        m.setBounds ((int) (xOf (positions[i]) - 7.0), 1, 14, 18);
    };

    // Markers are matched to positions by order: surplus ones are dropped from the end, the rest
    // are reused and moved, and new ones are made only for what is left over.
    while (markers.size() > positions.size())
        markers.removeLast();

    for (int i = 0; i < markers.size(); ++i)
        place (*markers.getUnchecked (i), i);

    for (int i = markers.size(); i < positions.size(); ++i)
    {
        auto* m = markers.add (new MarkerComponent (*this, MarkerComponent::Kind::point, forClip));
        addAndMakeVisible (*m);
        place (*m, i);
    }

    // The maker goes home unless it is being dragged; one dropped far off shows again.
    if (markerMaker != nullptr && ! markerMaker->isBeingDragged())
    {
        markerMaker->deletePending = false;
        // Home is centred at 97.5 % of the width: at 400 pixels the centre is 390 and the left
        // edge 383.
        markerMaker->setBounds (juce::roundToInt (getWidth() * 0.975) - 7, 6, 14, 18);
        markerMaker->repaint();
    }

    if (clip != nullptr && sampleRate > 0.0)
    {
        const auto loop = getClipLoopSamples();

        auto placeInOut = [&] (MarkerComponent* m, juce::int64 samples)
        {
            if (m == nullptr)
                return;

            // The fraction of the view at which the marker sits: sample 240000 at 48000 Hz is 5 s,
            // or 0.5 of a view of 0 to 10 s. Taking off 2 centres the 4 pixel marker, and the max
            // keeps it from starting left of the overlay.
            const double f = ((double) samples / sampleRate - start) / span;
            m->setBounds (std::max ((int) (w * f - 2.0), 0) + overlay->getX(), 1, 4, getHeight() - 2);
            // Point markers may have been added since, so these are raised above them, without
            // taking the keyboard focus.
            m->toFront (false);
        };

        placeInOut (inMarker.get(), loop.getStart());
        placeInOut (outMarker.get(), loop.getEnd());
        // The overlay gets the loop in seconds here; it limits its playhead and the position of a
        // released click by these two values.
        overlay->loopStart = (double) loop.getStart() / sampleRate;
        overlay->loopEnd = (double) loop.getEnd() / sampleRate;
    }

    repaint();
}

void MediaPreviewComponent::addMarker (int x)
{
    if (overlay == nullptr || overlay->getWidth() <= 0)
        return;

    const double w = overlay->getWidth();
    // x is in this component's coordinates, and a drop beside the overlay lands on its nearer
    // edge. With the overlay at 2, 200 wide and showing 0 to 10 s, x = 52 gives 2.5 s.
    const double t = overlay->viewStart + (overlay->viewEnd - overlay->viewStart) * juce::jlimit (0.0, w, (double) (x - overlay->getX())) / w;

    if (forClip)
    {
        if (clip == nullptr || sampleRate <= 0.0)
            return;

        auto info = getLoopInfo();
        // Adding 0.5 rounds to the nearest sample, as the cast alone would cut the fraction off.
        // The type is 0, whereas updateMarkers takes type 1 as a detected beat.
        info.addLoopPoint ((juce::int64) (t * sampleRate + 0.5), 0);
        clip->setLoopInfo (info);
    }
    else if (item != nullptr)
    {
        auto points = item->getMarkedPoints();

        // At the limit the drop is ignored, but updateMarkers still runs and can send the maker
        // home.
        if (points.size() < maxItemMarkers)
        {
            points.add (t);
            setMarkedPoints (*item, points);
        }
    }

    updateMarkers();
}

void MediaPreviewComponent::deleteMarker (int index)
{
    if (forClip)
    {
        if (clip == nullptr)
            return;

        auto info = getLoopInfo();
        info.deleteLoopPoint (index);
        clip->setLoopInfo (info);
    }
    else if (item != nullptr)
    {
        auto points = item->getMarkedPoints();

        // An index that no longer matches a point leaves the item untouched.
        if (juce::isPositiveAndBelow (index, points.size()))
        {
            points.remove (index);
            setMarkedPoints (*item, points);
        }
    }

    updateMarkers();
}

bool MediaPreviewComponent::isInReadOnlyProject() const
{
    // Without an item, a manager or a project that can be found, the answer is false, so the
    // marker maker isn't hidden on that account.
    if (item == nullptr)
        return false;

    if (auto* manager = ProjectManager::getInstance())
        if (auto project = manager->findProjectWithId (item->getID().getProjectID()))
            return project->isReadOnly();

    return false;
}

//==============================================================================
juce::String MediaPreviewComponent::describeFile (double seconds, const AudioFileInfo& info, juce::int64 fileSize)
{
    auto text = seconds == 0.0 ? juce::String ("0") : juce::RelativeTime (seconds).getDescription ("0");
    text << ", " << (juce::int64) info.sampleRate << " Hz, " << info.bitsPerSample << " bit"
         << (info.numChannels > 1 ? " stereo" : " mono") << ", ";

    const double kb = (double) fileSize / 1024.0;

    // Sizes switch unit at 1024 KB: 524288 bytes read "512.0 KB" and 1572864 bytes read "1.5 MB".
    if (kb < 1024.0)
        text << juce::String (kb, 1) << " KB";
    else
        text << juce::String ((double) fileSize / 1048576.0, 1) << " MB";

    return text;
}

void MediaPreviewComponent::setAudioFile (const AudioFile& f)
{
    audioFile = f;

    // The file cache may still know a file that has gone; a file that is not there is missing.
    const auto info = f.file.existsAsFile() ? f.getInfo() : AudioFileInfo();
    length = item != nullptr && info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;

    // The same file keeps its thumbnail and text. This return has to come after length is set,
    // because rebuild() zeroes it first and makes an overlay only if it is above 0.
    if (thumbnail != nullptr && thumbnail->file.hash == f.hash)
        return;

    if (f.hash != 0 && info.sampleRate > 0.0)
    {
        // The tolerance of 1 ms keeps rounding differences from marking the item as changed each
        // time it is shown.
        if (item != nullptr && std::abs (item->getLengthInSeconds() - length) > 0.001)
        {
            item->setLength (length);
            item->markChanged();
        }

        thumbnail = std::make_unique<SmartThumbnail> (f, *this, nullptr);
        sampleRate = info.sampleRate;
        lengthInSamples = info.lengthInSamples;
        infoText = describeFile (length, info, f.file.existsAsFile() ? f.file.getSize() : 0);
        return;
    }

    if (clip != nullptr && clip->needsRenderedFile())
    {
        // Forgetting the file leaves refresh() to compare with an empty one, so it rebuilds when
        // the clip's file has a different hash.
        audioFile = AudioFile();
        const auto message = clip->getRenderStatusText();
        infoText = "(" + (message.isNotEmpty() ? message : TRANS("Rendering preview")) + ")";
        return;
    }

    infoText = "(" + TRANS("File missing") + ")";
}

void MediaPreviewComponent::readMidiFile (const juce::File& f)
{
    // Cleared before anything can fail, so an unreadable file doesn't keep the notes of an earlier
    // read.
    midiEvents.clear();
    const auto cantRead = "(" + TRANS("Can't read this file") + ")";
    std::unique_ptr<juce::FileInputStream> in (f.existsAsFile() ? f.createInputStream().release() : nullptr);

    if (in == nullptr || ! in->openedOk())
    {
        infoText = f.existsAsFile() ? cantRead : "(" + TRANS("File missing") + ")";
        return;
    }

    juce::MidiFile midiFile;

    if (! midiFile.readFrom (*in))
    {
        infoText = cantRead;
        return;
    }

    // Time stamps are in ticks until this call; the range test below, the length and the painting
    // all take them as seconds.
    midiFile.convertTimestampTicksToSeconds();

    for (int i = 0; i < midiFile.getNumTracks(); ++i)
    {
        if (auto* track = midiFile.getTrack (i))
        {
            // Events with time stamps outside 0 to 1000000 s are dropped, so that a stray one
            // can't stretch the length.
            for (auto* e : *track)
                if (e->message.getTimeStamp() >= 0.0 && e->message.getTimeStamp() < 1000000.0)
                    midiEvents.addEvent (e->message);

            midiEvents.sort();
        }
    }

    // Pairing needs the events of all tracks merged and in time order. paintMidi depends on it to
    // find where each note ends.
    midiEvents.updateMatchedPairs();
    length = midiEvents.getNumEvents() > 0 ? midiEvents.getEndTime() : 0.0;

    if (length > 0.001)
    {
        // Two seconds of room follow the last event: one at 8 s gives a length of 10 s. The item
        // is used unchecked below, as rebuild() comes here only when there is one.
        length += 2.0;

        if (std::abs (item->getLengthInSeconds() - length) > 0.001)
        {
            item->setLength (length);
            item->markChanged();
        }
    }
}

void MediaPreviewComponent::paintMidi (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // length must be above 0, which paint checks before calling.
    const double px = area.getWidth() / length;
    const float row = area.getHeight() / 128.0f;

    g.setColour (juce::Colours::lightgreen);

    for (auto* e : midiEvents)
    {
        const auto& m = e->message;

        // The first pass draws everything except notes, so the notes of the second pass lie on
        // top.
        if (m.isNoteOn() || m.isNoteOff())
            continue;

        // Events without a value of their own get a full height line; for the kinds below, a
        // larger value gives a taller one.
        int v = 127;

        if (m.isProgramChange())                         v = m.getProgramChangeNumber();
        else if (m.isPitchWheel())                       v = m.getRawData()[2];
        else if (m.isAftertouch() || m.isController())   v = m.getRawData()[2];

        const float y = (127 - v) * row;
        g.fillRect ((float) (area.getX() + m.getTimeStamp() * px), y, 1.0f, area.getHeight() - y);
    }

    g.setColour (juce::Colours::black);

    for (int i = 0; i < midiEvents.getNumEvents(); ++i)
    {
        const auto& m = midiEvents.getEventPointer (i)->message;

        if (! m.isNoteOn() || m.getTimeStamp() >= length)
            continue;

        const double end = midiEvents.getTimeOfMatchingKeyUp (i);

        // A note without a matching key-up reports 0 as its end and is skipped.
        if (end <= 0.0)
            continue;

        // Each of the 128 notes has its own row with the highest on top, so note 60 lies 67 rows
        // down. The minimum width keeps very short notes from vanishing.
        g.fillRect ((float) (area.getX() + m.getTimeStamp() * px), area.getY() + (127 - m.getNoteNumber()) * row,
                    (float) std::max ((end - m.getTimeStamp()) * px, 0.1), 1.0f);
    }
}

void MediaPreviewComponent::rebuild()
{
    // The readers below set the length only on success, so 0 afterwards means that there is
    // nothing to show or play, and no overlay is made.
    length = 0.0;

    if (clip != nullptr)
        setAudioFile (clip->getAudioFile());
    else if (item != nullptr && item->getType() == "wave")
        setAudioFile (AudioFile (item->getSourceFile()));
    else if (item != nullptr && item->getType() == "midi")
        readMidiFile (item->getSourceFile());

    overlay.reset();
    markers.clear();

    // The volume and play button are remade hidden and shown only once there is an overlay to use
    // them with.
    volume = PreviewVolComp::create (0);
    volume->setVisible (false);
    addChildComponent (*volume);

    playButton = std::make_unique<PlayButton>();
    playButton->setVisible (false);
    addChildComponent (*playButton);

    if (length > 0.0)
    {
        auto overlayFile = item != nullptr ? item->getSourceFile() : juce::File();

        // The item's source file is what gets played, unless the clip has takes, needs a rendered
        // file or has no source file to go by; then it is the clip's current audio file.
        if (clip != nullptr && (clip->hasAnyTakes() || clip->needsRenderedFile() || overlayFile == juce::File()))
            overlayFile = clip->getAudioFile().file;

        overlay = std::make_unique<MediaPreviewOverlayComponent> (item, overlayFile, 0.0, length,
                                                                  std::make_unique<FilePreviewPlayer>());
        addAndMakeVisible (*overlay);
        volume->setVisible (true);
        playButton->setVisible (true);
        // The overlay owns the player, so each rebuild must give the new button the new pointer.
        playButton->player = overlay->player.get();
    }

    // The marker maker, shown while there is a waveform to drop it on in a project that
    // may change; a clip's in and out markers, over the overlay.
    markerMaker = std::make_unique<MarkerComponent> (*this, MarkerComponent::Kind::maker, forClip);
    addChildComponent (*markerMaker);
    markerMaker->setVisible (overlay != nullptr && ! isInReadOnlyProject());
    inMarker.reset();
    outMarker.reset();

    if (forClip)
    {
        inMarker = std::make_unique<MarkerComponent> (*this, MarkerComponent::Kind::inOut, true);
        outMarker = std::make_unique<MarkerComponent> (*this, MarkerComponent::Kind::inOut, true);
        addAndMakeVisible (*inMarker);
        addAndMakeVisible (*outMarker);
    }

    updateMarkers();

    // rebuild() can run many times for one component, so the test keeps it from being listed
    // twice.
    if (! livePreviews().contains (this))
        livePreviews().add (this);

    setOpaque (true);
}

juce::Colour MediaPreviewComponent::getWaveformColour() const
{
    // The waveform is drawn over the framed box, which a scheme may fill with a colour
    // of its own over "dark" (the Light scheme's box is light): it takes the colour that
    // reads over what the box shows below its shaded top.
    auto background = schemeColours.dark;

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        juce::Image probe (juce::Image::ARGB, 16, 16, true);
        {
            // The inner scope ends the Graphics object, and with it the drawing, before the pixel
            // is read.
            juce::Graphics pg (probe);
            pg.fillAll (schemeColours.dark);
            juce::Rectangle<int> box (0, 0, 16, 16);
            methods->drawFramedBox (pg, box, true, false);
        }
        background = probe.getPixelAt (8, 13);
    }

    return getContrastingColour (background);
}

void MediaPreviewComponent::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.dark);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto frame = getLocalBounds();
        methods->drawFramedBox (g, frame, true, false);
    }

    // A length without a thumbnail means that the length came from a MIDI file.
    if (length > 0.0 && overlay != nullptr && thumbnail == nullptr)
        paintMidi (g, overlay->getBounds());

    if (length > 0.0 && overlay != nullptr && thumbnail != nullptr)
    {
        const auto area = overlay->getBounds();
        g.setColour (getWaveformColour());

        if (clip == nullptr || lengthInSamples <= 0)
        {
            thumbnail->drawChannels (g, area, 0.0, length, 1.0f);
        }
        else
        {
            // A clip shows the part of its file between its loop's in and out points.
            const auto loop = getClipLoopSamples();
            const auto in = loop.getStart(), out = loop.getEnd();

            // Sample to pixel: at 48000 Hz, sample 96000 is 2 s, which in an 8 s file drawn 400
            // wide lies 100 pixels in.
            auto xOf = [&] (juce::int64 s) { return area.getX() + (int) (s / sampleRate * area.getWidth() / length); };
            const auto drawSpan = [&] (juce::int64 from, juce::int64 to)
            {
                if (to > from)
                    thumbnail->drawChannels (g, area.withLeft (xOf (from)).withRight (xOf (to)),
                                             from / sampleRate, to / sampleRate, 1.0f);
            };

            // The three spans share their edges through xOf, so they join without a gap, and
            // drawSpan skips the empty ones.
            drawSpan (0, in);
            drawSpan (in, out);
            drawSpan (out, lengthInSamples);

            // The loop's beats, evenly between the in and out markers.
            const double beats = clip->loopInfo.getNumBeats();

            // The upper bound keeps an absurd beat count from drawing lines without end.
            if (inMarker != nullptr && outMarker != nullptr && beats > 0.0 && beats < 10000.0)
            {
                const auto lo = (double) std::min (inMarker->getX(), outMarker->getX());
                const auto hi = (double) std::max (inMarker->getX(), outMarker->getX());
                g.setColour (juce::Colours::grey.withAlpha ((juce::uint8) 0x7f));

                // With markers at 10 and 210 and 4 beats, the lines fall at 10.5, 60.5, 110.5 and
                // 160.5; none is drawn at the far end.
                for (int i = 0; i < beats; ++i)
                    g.fillRect (juce::Rectangle<float> ((float) (lo + 0.5 + i * (hi - lo) / beats), 2.0f, 1.0f, (float) getHeight() - 2.0f));
            }
        }
    }

    g.setFont (14.0f);
    // The text is measured so that the shaded patch behind it is just wide enough to keep it
    // readable over the waveform.
    const int textWidth = (int) std::ceil (g.getCurrentFont().getStringWidthFloat (infoText));
    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0xcc));
    g.fillRect (8, getHeight() - 18, textWidth + 6, 16);
    g.setColour (schemeColours.warning.withAlpha ((juce::uint8) 0x99));
    g.drawText (infoText, 10, getHeight() - 20, getWidth() - 14, 20, juce::Justification::centredLeft, true);
}

void MediaPreviewComponent::resized()
{
    // A column of up to 24 pixels on the right holds the volume and play button, and the overlay
    // takes the rest. At 300 by 100, W is 296 and H is 96: the volume is at 276, 65, sized 20 by
    // 33, and the overlay at 2, 2, sized 270 by 96. The max and min calls keep tiny sizes from
    // going negative.
    const int W = std::max (getWidth() - 4, 0), C = std::min (W, 24), H = std::max (getHeight() - 4, 0);
    const int X = W - C + 4, cw = std::max (C - 4, 0);

    const int vh = std::min (getHeight() / 3, H);

    if (volume != nullptr)
        volume->setBounds (X, H + 2 - vh, cw, vh);

    // The height left above the volume after a gap of up to 4 pixels; the play button sits at the
    // bottom of it.
    const int r = H - vh - std::min (H - vh, 4);
    const int bh = std::min (getHeight() / 4, r);

    if (playButton != nullptr)
        playButton->setBounds (X, r - bh + 2, cw, bh);

    if (overlay != nullptr)
        overlay->setBounds (2, 2, W - C - std::min (W - C, 2), H);

    // Last, because the markers are placed from the overlay's new bounds.
    updateMarkers();
}

//==============================================================================
MediaPreviewComponent::PlayButton::PlayButton()
    : StandardButton ("Play", new juce::Path (makePlayShape()), 3, TRANS("Start/stop playing this preview"), 0.4f)
{
    updateColours (false);
    startTimer (200);
}

MediaPreviewComponent::PlayButton::~PlayButton()
{
    stopTimer();
}

void MediaPreviewComponent::PlayButton::clicked()
{
    auto* preview = findParentComponentOfClass<MediaPreviewComponent>();

    if (preview == nullptr || preview->overlay == nullptr)
        return;

    auto& overlay = *preview->overlay;
    auto& p = overlay.getPlayer();

    // A click during playback unloads the file, while any other click loads it afresh, even if one
    // is still loaded.
    if (p.edit != nullptr && p.isPlaying())
    {
        overlay.stopPreview();
        return;
    }

    overlay.playFile();
}

void MediaPreviewComponent::PlayButton::updateColours (bool playing)
{
    // Remembering the state here lets the timer recolour the button only when playback starts or
    // stops, whichever control caused it.
    wasPlaying = playing;
    setColours (playing ? &schemeColours.greenAtCC : nullptr, playing ? &schemeColours.contrastOnContainerColour : nullptr);
    repaint();
}

void MediaPreviewComponent::PlayButton::timerCallback()
{
    // The button has no player until rebuild() gives it one, which happens only along with an
    // overlay.
    if (player == nullptr)
        return;

    if (player->viewState != nullptr)
    {
        const double end = player->getPreviewEnd();

        // The end counts as reached just before it: a 10 s preview stops once the cursor passes
        // 9.99 s. An end of 0 is ruled out before the division.
        if (end > 0.0 && juce::jlimit (0.0, 1.0, player->viewState->cursorPosition.get() / end) > 0.999)
        {
            player->stop();

            // Rewinding also keeps the next tick from finding the cursor at the end again.
            if (player->transport != nullptr)
                player->transport->setCurrentPosition (0.0, false, false);

            player->sendChangeMessage();
        }
    }

    const bool playing = player->edit != nullptr && player->isPlaying();

    if (playing != wasPlaying)
        updateColours (playing);
}
