// The audio clip panels: the rows, values and writes shared by wave and edit clips, and
// the two panels registered for those clip kinds.
#pragma once

#include "ClipPropertyPanelBase.h"

class ButtonPropertyComp;

namespace quorvelle_engine { class AudioClipBase; class EditClip; class WaveAudioClip; }

//==============================================================================
/** The panel of audio clips: gain, pan, fades, channels, time-stretching and pitch, the
    loop page and the source and beat actions, on top of the common clip rows.
*/
class AudioClipBaseSelectableClass  : public ClipSelectableClass
{
public:
    AudioClipBaseSelectableClass() = default;
    ~AudioClipBaseSelectableClass() override = default;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The audio clips of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::AudioClipBase*> getSelectedAudioClips (const quorvelle_engine::SelectableList&);

    /** The stretch, speed and pitch rows in column 16. */
    static void addTimeStretchProperties (quorvelle_engine::Edit&, const quorvelle_engine::SelectableList&, UIPropertySet&);

    /** The button that opens the options of the Pro stretch mode (not yet added to a set). */
    static ButtonPropertyComp* createStretchOptionsButton (const quorvelle_engine::SelectableList&);

    /** The mode the panel shows a clip in: its own, or 6 when it has none but follows the
        tempo or key or shifts its pitch.
    */
    static int getEffectiveStretchMode (const quorvelle_engine::AudioClipBase&);

    /** The mode names the "Stretch" row offers: "No Time-Stretching", then the modes. */
    static juce::StringArray getStretchChoices();

    /** The "Root Note" entries: "<None>" and the twelve pitch-class names. */
    static juce::StringArray getRootNoteChoices();

    /** Crossfades the clip with the clips that overlap its start and end (asking which
        when both do); a bubble says so when none overlaps it.
    */
    static void doAutoCrossfade (quorvelle_engine::AudioClipBase&);

    /** Stops a looping clip from looping, or asks how many times to loop it. */
    static void showLoopCountMenu (quorvelle_engine::Clip&);

    //==============================================================================
    /** The item of the beat-points menu that sets the clip's beat sensitivity with a
        slider while the menu stays open; movements reach the clip at most every 100 ms,
        each replacing the one before in the open undo transaction.
    */
    class BeatSensitivityComp  : public juce::PopupMenu::CustomComponent,
                                 private juce::Slider::Listener,
                                 private juce::Timer
    {
    public:
        explicit BeatSensitivityComp (quorvelle_engine::AudioClipBase&);
        ~BeatSensitivityComp() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

        /** Writes pendingSensitivity to the clip when it differs by more than 0.001,
            switching beat detection on.
        */
        static void applyPendingSensitivity (quorvelle_engine::AudioClipBase&);

        /** The last value chosen on any item's slider. */
        static float pendingSensitivity;

        juce::Slider slider;
        float labelProportion = 0.5f;

    private:
        void sliderValueChanged (juce::Slider*) override;
        void timerCallback() override;

        quorvelle_engine::AudioClipBase& clip;
    };

    // The values before a multi-clip gain or pan drag, retaken when the selection changes.
    juce::Array<float> originalGains, originalPans;
    int lastSelectionChangeCount = 0;

private:
    void setGainOrPan (const SetPropertyParams&, const juce::Array<quorvelle_engine::AudioClipBase*>&,
                       quorvelle_engine::SelectionManager*, bool gain);
    static void runSourceAction (const SetPropertyParams&, quorvelle_engine::AudioClipBase& first,
                                 quorvelle_engine::SelectionManager*);
};

//==============================================================================
/** The panel of wave clips: the audio clip panel's rows and writes. */
class WaveAudioClipSelectableClass  : public AudioClipBaseSelectableClass
{
public:
    void setProperty (const SetPropertyParams&) override;
};

//==============================================================================
/** The panel of edit clips: the audio clip panel's rows, and for one clip the page of
    its source edit.
*/
class EditClipSelectableClass  : public AudioClipBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The edit clips of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::EditClip*> getEditClips (const quorvelle_engine::SelectableList&);

    /** The loop-point menu of "Clip Loop Points<p>". */
    static void showLoopPointMenu (quorvelle_engine::EditClip&);

    /** The source-edit menu of "Source Edit". */
    static void showSourceEditMenu (quorvelle_engine::EditClip&);
};
