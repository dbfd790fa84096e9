// The preview area under the search pane's results: a loop plays through an audio
// preview; a preset or plug-in shows its description and plug-in chain and can be tried
// live or applied to the selected track.
#pragma once

#include "FilePreviewSet.h"
#include "../../widgets/StandardButton.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

namespace quorvelle_engine { class AudioTrack; class Edit; class InputDeviceInstance; class TransportControl; }
class FilePreviewPlayer;
class FramedComponent;
class LevelMeterComponent;
class PreviewVolComp;
class Thumbnail;
class WarningComponent;

//==============================================================================
/** Holds at most one of the two previews, chosen by the kind of the item shown. */
class PreviewComponent  : public juce::Component
{
public:
    explicit PreviewComponent (FilePreviewSet&);
    ~PreviewComponent() override;

    /** A LOOP shows in the audio preview, a PRESET or PLUGIN in the preset preview;
        anything else empties the preview that is there.
    */
    void setPreviewItem (const juce::ValueTree& item);

    void resized() override;

    //==============================================================================
    /** Plays a loop's file, shows two lines about it, its waveform, a preview volume and,
        while playing, an output meter. One of the previews of the edit window's set.
    */
    class AudioPreview  : public juce::Component,
                          public FilePreviewSetCallback,
                          private juce::Button::Listener,
                          private juce::MultiTimer,
                          private juce::ChangeListener
    {
    public:
        AudioPreview (FilePreviewSet&, int sidePanelIndex);
        ~AudioPreview() override;

        /** Shows the file (and plays it when auto-play is on). */
        void setFile (const juce::File&);

        /** Plays the shown file, when it reads as audio and the preview is on screen in
            a main window.
        */
        void startPlaying();

        void startPreview() override;
        void stopPreview() override;
        bool isPreviewPlaying() override;

        void lookAndFeelChanged() override;
        void resized() override;

        /** Enables the play button when the shown file reads as audio. */
        void updatePlayButton();

        /** The result of the options menu (play all, stop all, re-trigger, auto-play, loop). */
        void handleOptionsMenuResult (int result);

        /** The end check: a preview that does not loop is unloaded once it has played. */
        void checkForEnd();

        static constexpr int endCheckTimer = 2;

        FilePreviewSet* filePreviewSet;
        StandardButton playButton, stopButton, optionsButton;
        juce::Label firstLineLabel, secondLineLabel;
        std::unique_ptr<FilePreviewPlayer> player;
        std::unique_ptr<Thumbnail> thumbnail;
        std::unique_ptr<PreviewVolComp> volumeControl;
        std::unique_ptr<LevelMeterComponent> outputMeter;
        std::unique_ptr<FramedComponent> meterFrame;
        bool autoPlay = true, loopPlay = true;
        quorvelle_engine::AudioFile file;

    private:
        void buttonClicked (juce::Button*) override;
        void timerCallback (int timerId) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPreview)
    };

    //==============================================================================
    /** Shows a preset's or plug-in's description and plug-in chain; with "Preview" on
        the preset's plug-ins play live in a private single-track edit, with "Apply" on
        each preset shown is applied to the first selected audio track.
    */
    class PresetPreview  : public juce::Component,
                           private juce::Button::Listener
    {
    public:
        explicit PresetPreview (int sidePanelIndex);
        ~PresetPreview() override;

        /** Brings the preview edit and, in apply mode, the selected track up to date. */
        void updatePreview (bool rebuild);

        /** Shows the item's description. */
        void updateDescription();

        /** Makes the preview edit when there is none. */
        void createPreviewEdit();

        /** The preview edit while live preview is on, else deletes it. */
        void updateLivePreview (bool rebuild);

        /** Releases the preview edit's playback and deletes it. */
        void freePreviewEdit();

        /** Puts the MIDI inputs named in "presetPreviewInputs" (at most four) on the
            preview track and sets the warning sign's text.
        */
        void updatePreviewInputs();

        /** Sends the preview track to the output named in "previewOutput". */
        void updatePreviewOutput();

        /** The MIDI input instances of the preview edit's playback context, in its order. */
        juce::Array<quorvelle_engine::InputDeviceInstance*> getPreviewMidiInputs() const;

        /** The inputs menu (a choice flips an input) and the outputs menu (a choice
            picks the output).
        */
        void showInputsMenu();
        void showOutputsMenu();

        /** The name an input is known by: its alias when not blank, else its device name. */
        static juce::String getInputName (const quorvelle_engine::InputDeviceInstance&);

        /** The content that a preset would put on a track: a TRACK tree, or invalid when
            the item has nothing to preview or apply.
        */
        static juce::ValueTree getTrackContentForItem (const juce::ValueTree& item);

        /** Applies the preset tree (made by createPresetTree) to the first audio track
            selected in the current edit's tab; false when there is no such track.
        */
        bool applyToSelectedTrack (juce::ValueTree presetTree);

        /** Puts the preset tree's content on the track, with undo: a whole-track preset's
            properties replace the track's (its name, height, media id and id stay), the
            plug-ins replace the track's, and a volume and a meter are added when the
            preset has none.
        */
        static void applyPresetToTrack (quorvelle_engine::AudioTrack&, const juce::ValueTree& presetTree);

        void resized() override;

        //==============================================================================
        /** The preset's plug-in chain as a row of blocks; a block dragged out carries
            that plug-in (or rack) as a one-item preset.
        */
        class PresetThumbnail  : public juce::Component
        {
        public:
            PresetThumbnail();

            /** Rebuilds the blocks from item. */
            void refresh();

            void mouseDrag (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            void resized() override;

            /** The block under a point, or -1. */
            int getBlockAt (juce::Point<int>) const;

            /** Whether the point lies on the "P" badge of block i. */
            bool isOnBadge (int i, juce::Point<int>) const;

            /** The PRESET tree a drag from the point carries (empty with no block). */
            juce::ValueTree createDragPreset (juce::Point<int>) const;

            struct Block
            {
                juce::ValueTree state;
                juce::String label;
                bool isRack = false;
            };

            juce::ValueTree item;
            juce::Array<Block> blocks;
            juce::Path blockShape, blockOutline;

        private:
            juce::Colour getBlockColour (const Block&) const;
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetThumbnail)
        };

        juce::ValueTree item;
        StandardButton livePreviewButton, applyButton, inputsButton, outputsButton;
        juce::TextEditor descriptionEditor;
        PresetThumbnail thumbnail;
        std::unique_ptr<PreviewVolComp> volumeControl;
        std::unique_ptr<WarningComponent> inputWarning;
        std::unique_ptr<quorvelle_engine::Edit> previewEdit;
        quorvelle_engine::TransportControl* previewTransport = nullptr;

    private:
        void buttonClicked (juce::Button*) override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPreview)
    };

    FilePreviewSet& filePreviewSet;
    std::unique_ptr<AudioPreview> audioPreview;
    std::unique_ptr<PresetPreview> presetPreview;
    int sidePanelIndex = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewComponent)
};
