// The media preview row and the area over its waveform.

#include "MediaPreviewComponent.h"

#include "../../ColourScheme.h"
#include "../../PreviewManager.h"
#include "../../PreviewVolume.h"
#include "../../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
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
    jassert (player != nullptr);
    player->addChangeListener (this);
}

MediaPreviewOverlayComponent::~MediaPreviewOverlayComponent()
{
    player->removeChangeListener (this);
    file = juce::File();
    item = nullptr;
    player.reset();
    stopTimer();
}

double MediaPreviewOverlayComponent::xToTime (double x) const
{
    return getWidth() > 0 ? viewStart + x * (viewEnd - viewStart) / getWidth() : viewStart;
}

double MediaPreviewOverlayComponent::timeToX (double t) const
{
    return viewEnd > viewStart ? getWidth() * (t - viewStart) / (viewEnd - viewStart) : 0.0;
}

juce::Range<double> MediaPreviewOverlayComponent::getHighlightedRange() const
{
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
    if (player->transport == nullptr)
        return;

    player->transport->setCurrentPosition (t, false, false);
    player->sendChangeMessage();
}

void MediaPreviewOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    const double t = xToTime (e.position.x);

    if (e.mods.isShiftDown() && highlightEnabled && (highlightStart != t || highlightEnd != t))
    {
        highlightStart = highlightEnd = t;
        repaint();
    }

    mouseDrag (e);
    player->stop();
    lastMouseTime = t;
    moveTransportTo (t);
}

void MediaPreviewOverlayComponent::mouseDrag (const juce::MouseEvent& e)
{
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
    if (player->edit == nullptr)
        playFile();

    const double t = juce::jlimit (loopStart, std::max (loopStart, loopEnd), xToTime (e.position.x));
    lastMouseTime = t;
    moveTransportTo (t);
    player->play();
}

void MediaPreviewOverlayComponent::repaintStripAround (double t)
{
    const int x = (int) timeToX (t);
    repaint (juce::Rectangle<int> (x - 3, 0, 6, getHeight()).getIntersection (getLocalBounds()));
}

void MediaPreviewOverlayComponent::timerCallback()
{
    const bool buttonDown = isMouseButtonDown();

    if (! buttonDown && player->edit == nullptr)
    {
        if (playheadTime >= 0.0)
            repaintStripAround (playheadTime);

        playheadTime = -1.0;
        return;
    }

    double t = buttonDown ? lastMouseTime
                          : (player->transport != nullptr && player->viewState != nullptr
                               ? player->viewState->cursorPosition.get() : 0.0);
    t = juce::jlimit (loopStart, std::max (loopStart, loopEnd), t);

    if (t > viewEnd)
    {
        player->unloadFile();
        repaint();
        return;
    }

    if (t != playheadTime)
    {
        repaintStripAround (t);

        if (playheadTime >= 0.0)
            repaintStripAround (playheadTime);

        playheadTime = t;
    }
}

void MediaPreviewOverlayComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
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
    livePreviews().removeAllInstancesOf (this);
    livePreviews().minimiseStorageOverheads();
    inMarker.reset();
    outMarker.reset();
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
    if (clip == nullptr)
        return { 0, lengthInSamples };

    const auto in = juce::jlimit ((juce::int64) 0, lengthInSamples, clip->loopInfo.getInMarker());
    const auto out = clip->loopInfo.getOutMarker();
    return { in, out < 0 ? lengthInSamples : juce::jlimit (in, lengthInSamples, out) };
}

void MediaPreviewComponent::updateMarkers()
{
    if (overlay == nullptr || clip == nullptr || sampleRate <= 0.0)
        return;

    const auto loop = getClipLoopSamples();
    const double w = overlay->getWidth(), span = overlay->viewEnd - overlay->viewStart;

    auto place = [&] (InOutMarker* m, juce::int64 samples)
    {
        if (m == nullptr || span <= 0.0)
            return;

        const double f = ((double) samples / sampleRate - overlay->viewStart) / span;
        m->setBounds (std::max ((int) (w * f - 2.0), 0) + overlay->getX(), 1, 4, getHeight() - 2);
        m->toFront (false);
    };

    place (inMarker.get(), loop.getStart());
    place (outMarker.get(), loop.getEnd());
    overlay->loopStart = (double) loop.getStart() / sampleRate;
    overlay->loopEnd = (double) loop.getEnd() / sampleRate;
    repaint();
}

bool MediaPreviewComponent::isInReadOnlyProject() const
{
    if (item == nullptr)
        return false;

    if (auto* manager = ProjectManager::getInstance())
        if (auto project = manager->findProjectWithId (item->getID().getProjectID()))
            return project->isReadOnly();

    return false;
}

//==============================================================================
MediaPreviewComponent::InOutMarker::InOutMarker (MediaPreviewComponent& o, bool out)
    : owner (o), isOut (out)
{
    setRepaintsOnMouseActivity (true);
}

juce::String MediaPreviewComponent::InOutMarker::getTooltip()
{
    return TRANS("Marks an interesting point in the wave file - drag left/right to move") + "$previewmarker";
}

void MediaPreviewComponent::InOutMarker::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.warning.withAlpha ((juce::uint8) 0x7f));
    g.setColour (schemeColours.warning);
    g.fillRect (1, 0, 2, getHeight());
}

void MediaPreviewComponent::InOutMarker::mouseDown (const juce::MouseEvent& e)
{
    mouseDownX = e.x;
    dragging = rangeChanged = false;
}

void MediaPreviewComponent::InOutMarker::mouseDrag (const juce::MouseEvent& e)
{
    if (owner.overlay == nullptr || owner.clip == nullptr)
        return;

    if (! dragging)
    {
        const auto offset = e.getOffsetFromDragStart();

        if (std::abs (offset.x) < 4 && std::abs (offset.y) <= 10)
            return;

        if (owner.isInReadOnlyProject())
        {
            BubbleController::showBubbleMessage (TRANS("Can't change the markers in a read-only project"), this);
            return;
        }

        dragging = true;
    }

    auto& overlay = *owner.overlay;
    const double w = overlay.getWidth();

    if (w <= 0.0)
        return;

    const double px = juce::jlimit (0.0, w, (double) (e.x + getX() + getWidth() / 2 - mouseDownX) - overlay.getX());
    const auto value = (juce::int64) (owner.sampleRate * (overlay.viewStart + (overlay.viewEnd - overlay.viewStart) * px / w));

    // A copy of the clip's loop info, changed and written back whole: the clip's own tree
    // takes the new values through the edit's undo manager.
    LoopInfo info (owner.clip->loopInfo);
    juce::int64 a = isOut ? info.getInMarker() : value;
    juce::int64 b = isOut ? value : info.getOutMarker();

    if (b != -1 && b < a)
        std::swap (a, b);

    const auto limit = owner.lengthInSamples;
    info.setInt64 (ModelIds::inMarker, juce::jlimit ((juce::int64) 0, limit, a));
    info.setInt64 (ModelIds::outMarker, juce::jlimit ((juce::int64) -1, limit, b));
    owner.clip->setLoopInfo (info);
    owner.updateMarkers();
    rangeChanged = true;
}

void MediaPreviewComponent::InOutMarker::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // A new loop range needs the beats found again.
    if (rangeChanged && owner.clip != nullptr && owner.clip->autoDetectBeats.get())
        owner.clip->setAutoDetectBeats (true);

    repaint();
}

juce::String MediaPreviewComponent::describeFile (double seconds, const AudioFileInfo& info, juce::int64 fileSize)
{
    auto text = seconds == 0.0 ? juce::String ("0") : juce::RelativeTime (seconds).getDescription ("0");
    text << ", " << (juce::int64) info.sampleRate << " Hz, " << info.bitsPerSample << " bit"
         << (info.numChannels > 1 ? " stereo" : " mono") << ", ";

    const double kb = (double) fileSize / 1024.0;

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

    if (thumbnail != nullptr && thumbnail->file.hash == f.hash)
        return;

    if (f.hash != 0 && info.sampleRate > 0.0)
    {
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
        audioFile = AudioFile();
        const auto message = clip->getRenderStatusText();
        infoText = "(" + (message.isNotEmpty() ? message : TRANS("Rendering preview")) + ")";
        return;
    }

    infoText = "(" + TRANS("File missing") + ")";
}

void MediaPreviewComponent::readMidiFile (const juce::File& f)
{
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

    midiFile.convertTimestampTicksToSeconds();

    for (int i = 0; i < midiFile.getNumTracks(); ++i)
    {
        if (auto* track = midiFile.getTrack (i))
        {
            for (auto* e : *track)
                if (e->message.getTimeStamp() >= 0.0 && e->message.getTimeStamp() < 1000000.0)
                    midiEvents.addEvent (e->message);

            midiEvents.sort();
        }
    }

    midiEvents.updateMatchedPairs();
    length = midiEvents.getNumEvents() > 0 ? midiEvents.getEndTime() : 0.0;

    if (length > 0.001)
    {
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
    const double px = area.getWidth() / length;
    const float row = area.getHeight() / 128.0f;

    g.setColour (juce::Colours::lightgreen);

    for (auto* e : midiEvents)
    {
        const auto& m = e->message;

        if (m.isNoteOn() || m.isNoteOff())
            continue;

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

        if (end <= 0.0)
            continue;

        g.fillRect ((float) (area.getX() + m.getTimeStamp() * px), area.getY() + (127 - m.getNoteNumber()) * row,
                    (float) std::max ((end - m.getTimeStamp()) * px, 0.1), 1.0f);
    }
}

void MediaPreviewComponent::rebuild()
{
    length = 0.0;

    if (clip != nullptr)
        setAudioFile (clip->getAudioFile());
    else if (item != nullptr && item->getType() == "wave")
        setAudioFile (AudioFile (item->getSourceFile()));
    else if (item != nullptr && item->getType() == "midi")
        readMidiFile (item->getSourceFile());

    overlay.reset();

    volume = PreviewVolComp::create (0);
    volume->setVisible (false);
    addChildComponent (*volume);

    playButton = std::make_unique<PlayButton>();
    playButton->setVisible (false);
    addChildComponent (*playButton);

    if (length > 0.0)
    {
        auto overlayFile = item != nullptr ? item->getSourceFile() : juce::File();

        if (clip != nullptr && (clip->hasAnyTakes() || clip->needsRenderedFile() || overlayFile == juce::File()))
            overlayFile = clip->getAudioFile().file;

        overlay = std::make_unique<MediaPreviewOverlayComponent> (item, overlayFile, 0.0, length,
                                                                  std::make_unique<FilePreviewPlayer>());
        addAndMakeVisible (*overlay);
        volume->setVisible (true);
        playButton->setVisible (true);
        playButton->player = overlay->player.get();
    }

    // A clip's in and out markers, over the overlay.
    inMarker.reset();
    outMarker.reset();

    if (forClip)
    {
        inMarker = std::make_unique<InOutMarker> (*this, false);
        outMarker = std::make_unique<InOutMarker> (*this, true);
        addAndMakeVisible (*inMarker);
        addAndMakeVisible (*outMarker);
    }

    updateMarkers();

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

            auto xOf = [&] (juce::int64 s) { return area.getX() + (int) (s / sampleRate * area.getWidth() / length); };
            const auto drawSpan = [&] (juce::int64 from, juce::int64 to)
            {
                if (to > from)
                    thumbnail->drawChannels (g, area.withLeft (xOf (from)).withRight (xOf (to)),
                                             from / sampleRate, to / sampleRate, 1.0f);
            };

            drawSpan (0, in);
            drawSpan (in, out);
            drawSpan (out, lengthInSamples);

            // The loop's beats, evenly between the in and out markers.
            if (inMarker != nullptr && outMarker != nullptr)
            {
                const double beats = clip->loopInfo.getNumBeats();
                const int lo = std::min (inMarker->getX(), outMarker->getX());
                const int hi = std::max (inMarker->getX(), outMarker->getX());
                g.setColour (juce::Colours::grey.withAlpha ((juce::uint8) 0x7f));

                for (int i = 0; i < beats; ++i)
                    g.fillRect (juce::Rectangle<float> ((float) (lo + 0.5 + i * (hi - lo) / beats), 2.0f,
                                                        1.0f, (float) (getHeight() - 2)));
            }
        }
    }

    g.setFont (14.0f);
    const int textWidth = (int) std::ceil (g.getCurrentFont().getStringWidthFloat (infoText));
    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0xcc));
    g.fillRect (8, getHeight() - 18, textWidth + 6, 16);
    g.setColour (schemeColours.warning.withAlpha ((juce::uint8) 0x99));
    g.drawText (infoText, 10, getHeight() - 20, getWidth() - 14, 20, juce::Justification::centredLeft, true);
}

void MediaPreviewComponent::resized()
{
    const int W = std::max (getWidth() - 4, 0), C = std::min (W, 24), H = std::max (getHeight() - 4, 0);
    const int X = W - C + 4, cw = std::max (C - 4, 0);

    const int vh = std::min (getHeight() / 3, H);

    if (volume != nullptr)
        volume->setBounds (X, H + 2 - vh, cw, vh);

    const int r = H - vh - std::min (H - vh, 4);
    const int bh = std::min (getHeight() / 4, r);

    if (playButton != nullptr)
        playButton->setBounds (X, r - bh + 2, cw, bh);

    if (overlay != nullptr)
        overlay->setBounds (2, 2, W - C - std::min (W - C, 2), H);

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

    if (p.edit != nullptr && p.isPlaying())
    {
        overlay.stopPreview();
        return;
    }

    overlay.playFile();
}

void MediaPreviewComponent::PlayButton::updateColours (bool playing)
{
    wasPlaying = playing;
    setColours (playing ? &schemeColours.greenAtCC : nullptr, playing ? &schemeColours.contrastOnContainerColour : nullptr);
    repaint();
}

void MediaPreviewComponent::PlayButton::timerCallback()
{
    if (player == nullptr)
        return;

    if (player->viewState != nullptr)
    {
        const double end = player->getPreviewEnd();

        if (end > 0.0 && juce::jlimit (0.0, 1.0, player->viewState->cursorPosition.get() / end) > 0.999)
        {
            player->stop();

            if (player->transport != nullptr)
                player->transport->setCurrentPosition (0.0, false, false);

            player->sendChangeMessage();
        }
    }

    const bool playing = player->edit != nullptr && player->isPlaying();

    if (playing != wasPlaying)
        updateColours (playing);
}
