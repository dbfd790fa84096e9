// The media preview row of the property panels: the waveform of a project item's audio
// file (or of an audio clip's file) with its information line, a play button and a
// preview volume, and the area over the waveform that is pressed and dragged to play
// the preview from a point and shift-dragged to mark a part of the file.
#pragma once

#include "MarkerComponent.h"
#include "../../properties/PropertyComp.h"
#include "../../widgets/StandardButton.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace quorvelle_engine { class AudioClipBase; class SmartThumbnail; }
class FilePreviewPlayer;
class PreviewVolComp;

//==============================================================================
/** Lies over a media preview's waveform. A press stops the preview and moves its
    position there, a drag moves the position, the release plays from there (loading the
    file first when the player is idle); while it plays the playhead is drawn. With shift
    held a press starts a marked (highlighted) part at the pressed time and the drag
    stretches it to the pointer; the project item panel copies that part. Owns the
    player. Message thread only.
*/
class MediaPreviewOverlayComponent  : public juce::Component,
                                      public juce::TooltipClient,
                                      private juce::Timer,
                                      private juce::ChangeListener
{
public:
    MediaPreviewOverlayComponent (quorvelle_engine::ProjectItem::Ptr, const juce::File&,
                                  double viewStart, double viewEnd, std::unique_ptr<FilePreviewPlayer>);
    ~MediaPreviewOverlayComponent() override;

    /** Unloads the player and repaints. */
    void stopPreview();

    /** Starts the playhead timer (40 ms) after the player was loaded from outside. */
    void startPlayheadTimer();

    /** Loads the file into the player, which plays it from its start, and follows it
        with the playhead from the loop start (the play button and a double-click on
        the item in the media list).
    */
    void playFile();

    /** The time under an x position and the x position of a time. */
    double xToTime (double x) const;
    double timeToX (double t) const;

    /** The marked part, its ends in order; empty when nothing is marked. */
    juce::Range<double> getHighlightedRange() const;

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    FilePreviewPlayer& getPlayer() const noexcept               { return *player; }

    std::unique_ptr<FilePreviewPlayer> player;
    quorvelle_engine::ProjectItem::Ptr item;
    juce::File file;
    double viewStart = 0.0, viewEnd = 0.0;
    double playheadTime = -1.0, lastMouseTime = 0.0;
    double highlightStart = 0.0, highlightEnd = 0.0;
    bool highlightEnabled = true;
    double loopStart = 0.0, loopEnd = 1e99;

private:
    void moveTransportTo (double t);
    void repaintStripAround (double t);
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaPreviewOverlayComponent)
};

//==============================================================================
/** The property row previewing a project item's media or an audio clip's file: the
    waveform (or, for a MIDI file, its notes and controller levels), a line of file
    information (or why there is nothing to show), a play button, the preview volume of
    index 0 and the markers (see MarkerComponent). Every row built is listed, in the
    order of building, so that the project item panel can find the part marked on the
    first.
*/
class MediaPreviewComponent  : public PropertyComp
{
public:
    /** A preview of the clip's file, for the clip's panel. */
    MediaPreviewComponent (quorvelle_engine::AudioClipBase&, const quorvelle_engine::SelectableList&);

    /** A preview of the item's media, for the item's panel. */
    MediaPreviewComponent (quorvelle_engine::ProjectItem::Ptr, const quorvelle_engine::SelectableList&);

    ~MediaPreviewComponent() override;

    /** The previews that exist, oldest first. */
    static const juce::Array<MediaPreviewComponent*>& getLivePreviews();

    /** Rebuilds for the clip's file when it changed (nothing for an item's preview). */
    void refresh() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The file information line: its duration, rate, depth, channels and size. */
    static juce::String describeFile (double lengthInSeconds, const quorvelle_engine::AudioFileInfo&, juce::int64 fileSize);

    /** A clip's loop in samples of its file (the in marker to the out marker, or to the
        file's end when there is none); the whole file for an item.
    */
    juce::Range<juce::int64> getClipLoopSamples() const;

    //==============================================================================
    /** The play and stop button: plays the overlay's file from the overlay's loop start,
        or stops it; lit while the preview plays.
    */
    class PlayButton  : public StandardButton,
                        private juce::Timer
    {
    public:
        PlayButton();
        ~PlayButton() override;

        void clicked() override;

        FilePreviewPlayer* player = nullptr;

    private:
        bool wasPlaying = false;
        void timerCallback() override;
        void updateColours (bool playing);
    };

    /** A private copy of the clip's loop info (written back whole with
        AudioClipBase::setLoopInfo), or without a clip a new one with the defaults.
    */
    quorvelle_engine::LoopInfo getLoopInfo() const;

    /** Places the markers over the overlay: one for each of the clip's loop points or the
        item's marked points (made or deleted to match), the marker maker right of the
        waveform, and a clip's in and out markers at its loop, which also bounds the
        overlay's play range. Nothing without an overlay.
    */
    void updateMarkers();

    /** Adds a point at that x of this component (over the waveform): a loop point of the
        clip, or a marked point of the item while it has fewer than 16.
    */
    void addMarker (int x);

    /** Removes the clip's loop point or the item's marked point of that index. */
    void deleteMarker (int index);

    /** At most this many marked points are added to an item. */
    static constexpr int maxItemMarkers = 16;

    /** True when the item's project is found and is read-only. */
    bool isInReadOnlyProject() const;

    double length = 0.0;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail;
    juce::MidiMessageSequence midiEvents;
    quorvelle_engine::ProjectItem::Ptr item;
    juce::String infoText;
    std::unique_ptr<PreviewVolComp> volume;
    std::unique_ptr<PlayButton> playButton;
    std::unique_ptr<MediaPreviewOverlayComponent> overlay;
    std::unique_ptr<MarkerComponent> markerMaker;
    std::unique_ptr<MarkerComponent> inMarker, outMarker;
    juce::OwnedArray<MarkerComponent> markers;
    const bool forClip;
    quorvelle_engine::AudioClipBase* clip = nullptr;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    quorvelle_engine::AudioFile audioFile;

private:
    void rebuild();
    void readMidiFile (const juce::File&);
    void paintMidi (juce::Graphics&, juce::Rectangle<int> area) const;
    void setAudioFile (const quorvelle_engine::AudioFile&);
    juce::Colour getWaveformColour() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaPreviewComponent)
};
