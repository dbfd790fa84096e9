// The component of an audio clip on its lane: its waveform from the engine's thumbnail,
// fades and their handles, loop boundaries, file markers, plug-in tiles and takes button.
#pragma once

#include "StripComponent.h"
#include "AudioStripPainting.h"

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

namespace quorvelle_engine { class WaveAudioClip; class EditViewState; }
class FilterComponent;
class TakesButton;
class CompEditor;
class MelodyneButton;
class ClipEffectsEditor;

//==============================================================================
class AudioStripBase  : public StripComponent,
                        public juce::DragAndDropTarget
{
public:
    AudioStripBase (quorvelle_engine::AudioClipBase&, quorvelle_engine::SelectionManager&);
    ~AudioStripBase() override;

    class FadeDragger;
    class StripRepainter;
    class ClipEffectsDeleter;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The edit time at a position across the strip. */
    double getEditTimeAt (int x) const;

    /** The same time measured from the clip's start. */
    double getClipTimeAt (int x) const;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void updatePosition (TrackItemHolder&) override;
    void paintGhost (juce::Graphics&, juce::Rectangle<int>) override;
    void selectionStatusChanged (bool isNowSelected) override;
    void changeToSelectable() override;

    juce::String getTooltip() override;

    /** Lets go of the clip, its thumbnails and every child that refers to it. */
    void editIsBeingDeleted() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** A bracketed explanation in italics, centred in the rectangle, on strips taller
        than 35 pixels.
    */
    virtual void drawMessage (juce::Graphics&, const juce::String& text, juce::Rectangle<int>);
    virtual void drawFades (juce::Graphics&, quorvelle_engine::AudioClipBase&, juce::Rectangle<int> area, int top);
    virtual void drawMarkers (juce::Graphics&, int y);
    virtual void drawTimeLoopLines (juce::Graphics&, quorvelle_engine::AudioClipBase&, int x0, int x1);
    virtual void drawBeatLoopLines (juce::Graphics&, quorvelle_engine::AudioClipBase&, int x0, int x1);

    //==============================================================================
    /** Points the thumbnail at the file the clip plays (its proxy or render where it
        plays one), or drops it and sets the status message when there is nothing to
        read.
    */
    void updateThumbnail();

    /** Places the fade handles at the ends of the fades; hidden on strips narrower
        than 17 pixels.
    */
    void positionFadeDraggers();

    /** The index of the loop boundary under x (k ≥ 1), or -1. */
    int getLoopLineIndexAt (int x) const;

    /** The strip's time range from the clip's start, snapped to whole pixels of the
        edit window; (0, 0) outside one.
    */
    juce::Range<double> getEditorTimeRange() const;

    /** The waveform over the uncovered, then the covered parts of the strip. */
    void drawWaveformRegions (juce::Graphics&, quorvelle_engine::AudioClipBase&, juce::AudioThumbnailBase&,
                              juce::Rectangle<int> area, int y, int h);

    void drawWaveformSection (juce::Graphics&, quorvelle_engine::AudioClipBase&, juce::AudioThumbnailBase&,
                              juce::Colour, int x0, int x1, int y, int h, int xOffset, bool withLoopLines);

    /** Where the strip lies in time, for the painting helpers. */
    AudioStripPainting::Geometry getGeometry() const;

    /** The edit's view state: the lane's, else that of the edit tab showing the edit. */
    quorvelle_engine::EditViewState* findEditViewState() const;

    /** The audio clips of the strip's selection, in selection order. */
    juce::Array<quorvelle_engine::AudioClipBase*> getSelectedAudioClips() const;

    //==============================================================================
    /** The shown clip and the same as a wave clip (or null); both null once the edit
        is being deleted.
    */
    quorvelle_engine::AudioClipBase* audioClip;
    quorvelle_engine::WaveAudioClip* waveClip;
    bool dropHighlight = false, mouseOverLoopLine = false, previewing = false;
    std::unique_ptr<FadeDragger> fadeInDragger, fadeOutDragger;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail;
    std::unique_ptr<StripRepainter> repainter;
    AudioStripPainting::LastPicture lastPicture;
    int draggedLoopLine = -1;
    bool loopDragChangesLength = true;
    double loopDragStartTime = 0.0;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> rebuildHold;
    juce::String statusMessage;
    juce::Array<double> markerTimes;
    std::vector<std::unique_ptr<FilterComponent>> pluginTiles;
    std::unique_ptr<TakesButton> takesButton;

    /** The comp editor over the take lanes while a wave clip shows its takes. */
    std::unique_ptr<CompEditor> compEditor;
    std::unique_ptr<MelodyneButton> melodyneButton;
    juce::OwnedArray<quorvelle_engine::SmartThumbnail> takeThumbnails;
    std::unique_ptr<ClipEffectsEditor> clipEffectsEditor;
    std::unique_ptr<ClipEffectsDeleter> clipEffectsDeleter;

private:
    /** The take lanes of a wave clip that shows its takes. */
    void drawTakeLanes (juce::Graphics&, juce::Rectangle<int> area, int margin, int waveTop);
    quorvelle_engine::TransportControl* getTransport() const;

    /** Makes the fade handles for a selected clip, deletes them for an unselected one. */
    void updateFadeDraggers (bool isNowSelected);

    /** Creates, updates or deletes the clip-effects editor to match the clip. */
    void updateClipEffectsEditor();

    /** Deletes the children and thumbnails that refer to the clip. */
    void releaseClip();

    /** Makes, shows, hides or deletes the comp editor for the clip's takes. */
    void updateCompEditor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioStripBase)
};

//==============================================================================
/** Repaints the strip every 200 ms while its clip is being rendered, and once more
    after.
*/
class AudioStripBase::StripRepainter  : public juce::Timer
{
public:
    explicit StripRepainter (AudioStripBase& s) : strip (s) {}
    void timerCallback() override;

    AudioStripBase& strip;
};

//==============================================================================
/** Deletes the strip's clip-effects editor as soon as the clip's EFFECTS child goes. */
class AudioStripBase::ClipEffectsDeleter  : public juce::ValueTree::Listener
{
public:
    ClipEffectsDeleter (AudioStripBase& s, const juce::ValueTree& clipState) : strip (s), state (clipState)
    {
        state.addListener (this);
    }

    ~ClipEffectsDeleter() override     { state.removeListener (this); }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;

    AudioStripBase& strip;
    juce::ValueTree state;
};
