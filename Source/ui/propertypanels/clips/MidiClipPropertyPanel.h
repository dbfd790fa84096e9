// The panel of MIDI clips: channel, velocity, quantisation, groove, channels for
// overlapping notes, program changes and the MIDI content actions.
#pragma once

#include "ClipPropertyPanelBase.h"

namespace quorvelle_engine { class MidiClip; }

/** The panel class of MIDI clips. Rows it does not own go to the shared clip rows. */
class MidiClipSelectableClass  : public ClipSelectableClass
{
public:
    /** Selectable with any clip panel's class. */
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;

    /** Pastes MIDI notes into the one selected clip through a MIDI editor strip. */
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    /** The rows outside an edit window: all but the current-program row. */
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;

    /** The rows, with the current-program row for one clip in an edit window. */
    UIPropertySet createPropertySetForView (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The MIDI clips of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::MidiClip*> getMidiClips (const quorvelle_engine::SelectableList&);

    /** "Single channel mode", then "1 channel", "2 channels" ... "16 channels"; the index
        of a text is the number of channels it stands for.
    */
    static juce::StringArray getMultiChannelChoices();

    /** The velocity row's percentage for a clip level: 100 at 0 dB, 0 at -100 dB. */
    static double getVelocityPercentage (float volDb);

    /** The clip level of a velocity percentage, within -100 and 0 dB. */
    static float getVolDbForVelocityPercentage (double percentage);

    //==============================================================================
    // Shared by the MIDI, step and collection clip panels.

    /** True when the list holds at most one object, or objects of one dynamic type. */
    static bool holdsOneKind (const quorvelle_engine::SelectableList&);

    /** The name row (its id given) at the top left and, with an edit, the start, length,
        end and offset rows below it, as every clip panel lays them out.
    */
    static void addNameAndTimeRows (UIPropertySet&, const quorvelle_engine::SelectableList&, const char* nameID,
                                    quorvelle_engine::Edit*);

    /** True when the id is one of the named properties: those a panel writes itself,
        every other one going to the shared clip writes.
    */
    static bool isOneOf (const PropertyID&, std::initializer_list<const char*>);

private:
    static void showDeleteContentMenu (const juce::Array<quorvelle_engine::MidiClip*>&);
    static void showProgramChangeMenu (quorvelle_engine::MidiClip&, quorvelle_engine::EditViewState&);
};
