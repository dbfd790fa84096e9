// The panel of the channels of a step clip: note, velocity, MIDI channel, groove, name,
// the pattern buttons, the destination menu and the on-screen keyboard.
#pragma once

#include "../../properties/UIPropertySet.h"

#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>

namespace quorvelle_engine { class AudioTrack; class AudioFilter; class RackFilterType; }

/** The panel class of StepClip::Channel objects. Every write goes to the channels of
    the selection (each once, in list order) through the edit's undo manager.
*/
class StepClipChannelSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** "Drums  -  Channel 3", or "Drums  -  Channels 2, 5, 1, 3, ..." for several. */
    juce::String getDescriptionOfSelectedGroup (const quorvelle_engine::SelectableList&) override;
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;

    /** Only channels of one step clip go together. */
    bool canObjectsBeSelectedTogether (quorvelle_engine::Selectable*, quorvelle_engine::Selectable*) override;

    /** Removes the channels from the clip, the highest index first. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Up and down select the neighbouring channel (clamped), "all" adds every channel. */
    void selectOtherObjects (const SelectOtherParams&) override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The step channels of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::StepClip::Channel*> getChannels (const quorvelle_engine::SelectableList&);

    /** The note a typed text names: "C#4", "Db4" (any case) or a leading number. */
    static double noteTextToNumber (const juce::String&);

    /** The sharp name and octave of a note, such as C4 for 60 with the default setting;
        empty outside 0..127.
    */
    static juce::String getNoteName (int note, bool flat = false);

    /** Sounds the channel's note for one second on its clip's audio track. */
    static void playTestNote (quorvelle_engine::StepClip::Channel&);

    /** Lets the user pick a MIDI-capable plug-in of the first channel's track, puts it in
        a rack when it is in none, and routes each channel to it through a MIDI patch bay.
    */
    static void showDestinationMenu (const juce::Array<quorvelle_engine::StepClip::Channel*>&);

    /** Moves the plug-in's position in the rack down (or right) past the others that sit
        within 0.05 of where it is.
    */
    static void placeFilterClearOfOthers (quorvelle_engine::RackFilterType&, quorvelle_engine::AudioFilter&);

    //==============================================================================
    /** Ends a test note: after one second it turns off the guide notes of its MIDI
        channel on the track, then deletes itself.
    */
    class NoteTester  : private juce::Timer,
                        private juce::DeletedAtShutdown
    {
    public:
        NoteTester (quorvelle_engine::AudioTrack&, int midiChannel);
        ~NoteTester() override;

        /** The testers waiting to end their notes, oldest first. */
        static const juce::Array<NoteTester*>& getPendingTesters();

        const int midiChannel;

    private:
        void timerCallback() override;
        juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioTrack> track;
    };

    //==============================================================================
    /** "Note On Every": buttons 1 to 8, 16 and 32 that send their interval. */
    class NoteTogglerPropertyComponent  : public LabeledPropertyComp
    {
    public:
        NoteTogglerPropertyComponent (const quorvelle_engine::SelectableList&, SelectableClassWithPropertyPanel&);

        class Togglers  : public juce::Component,
                          private juce::Button::Listener
        {
        public:
            Togglers (const quorvelle_engine::SelectableList&, SelectableClassWithPropertyPanel&);
            ~Togglers() override;

            struct IntervalButton  : public juce::TextButton
            {
                explicit IntervalButton (int n);
                const int interval;
            };

            void resized() override;
            juce::OwnedArray<IntervalButton> buttons;

        private:
            void buttonClicked (juce::Button*) override;
            quorvelle_engine::SelectableList selection;
            SelectableClassWithPropertyPanel& panelClass;
        };

        Togglers& getTogglers() const noexcept  { return *togglers; }

        /** The row draws no frame around its buttons. */
        void paint (juce::Graphics&) override   {}

    private:
        Togglers* togglers;
    };

    //==============================================================================
    /** "Shift Notes": "<" and ">" send false and true. */
    class ShiftNotesPropertyComponent  : public LabeledPropertyComp
    {
    public:
        ShiftNotesPropertyComponent (const quorvelle_engine::SelectableList&, SelectableClassWithPropertyPanel&);

        class Shifters  : public juce::Component,
                          private juce::Button::Listener
        {
        public:
            Shifters (const quorvelle_engine::SelectableList&, SelectableClassWithPropertyPanel&);
            ~Shifters() override;

            void resized() override;
            juce::TextButton left { "<" }, right { ">" };

        private:
            void buttonClicked (juce::Button*) override;
            quorvelle_engine::SelectableList selection;
            SelectableClassWithPropertyPanel& panelClass;
        };

        Shifters& getShifters() const noexcept  { return *shifters; }

        /** The row draws no frame around its buttons. */
        void paint (juce::Graphics&) override   {}

    private:
        Shifters* shifters;
    };

    //==============================================================================
    /** The keyboard row: a click on a key sets note and velocity of the channels, a click
        or drag along the strip above the keys sets their note; each pick sounds the note.
        An arrow marks the first channel's note.
    */
    class KeySelectorComponent  : public PropertyComp,
                                  private juce::MidiKeyboardStateListener,
                                  private juce::ChangeListener
    {
    public:
        explicit KeySelectorComponent (const quorvelle_engine::SelectableList&);
        ~KeySelectorComponent() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent& e) override     { mouseDown (e); }
        void paint (juce::Graphics&) override;
        void resized() override;
        void refresh() override                                 { repaint(); }

        /** The x of the arrow that marks the note, in this component. */
        float getMarkerX (int note) const;

        /** The key at the top edge of the keys under x (a black key wins over the white
            ones beside it); -1 beyond the keys or under the keyboard's scroll buttons.
        */
        int getNoteAtTopOfKeys (float x) const;

        juce::MidiKeyboardState keyboardState;
        juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };

    private:
        void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { repaint(); }

        int lastNotePicked = -1;
    };
};
