// The audio clip panel: its rows and values, its writes, its source, marker and beat
// actions, the beat-sensitivity menu item, and the wave clip panel.

#include "AudioClipPropertyPanel.h"
#include "ClipPanelRows.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../edit/WarpTimePreviewComponent.h"
#include "../../projects/import/AudioFilePreviewComponent.h"
#include "../../projects/import/MissingFileSearch.h"
#include "../../projects/media/MediaPreviewComponent.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/ButtonPropertyComp.h"
#include "../../properties/ChoicePropertyComp.h"
#include "../../properties/DurationPropertyComp.h"
#include "../../properties/HuePropertyComp.h"
#include "../../properties/StringPropertyComp.h"
#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../widgets/TextHelpers.h"
#include "../../../misc/UIInteraction.h"
#include "../../../online/MarketplaceListing.h"
#include "../../../projects/AddToLibraryDialog.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    // The mode number that getEffectiveStretchMode falls back to when a clip has no algorithm of
    // its own but still has to be stretched, and the one mode that brings up the options button
    // beside the Stretch row.
    constexpr int proMode = 6;

    // The Root Note row offers this text and setProperty compares the chosen text with it, so both
    // sides have to build it here; a differing spelling would make "none" fall through to the note
    // search.
    juce::String audioClipNoneText()     { return "<" + TRANS("None") + ">"; }

    // Takes back what the current transaction has done so far, so that the next value of a dragged
    // control replaces the previous one instead of stacking on it. The count is tested first
    // because undo() on an empty transaction would step back into the one before it, which may be
    // an unrelated edit. Callers write straight afterwards.
    void undoAudioClipPanelTransaction (Edit& edit)
    {
        auto& um = edit.getUndoManager();

        if (um.getNumActionsInCurrentTransaction() > 0)
            um.undo();
    }

    /** The closed unit-square icon of a fade shape (1 linear, 2 convex, 3 concave, 4 S-curve). */
    juce::Path* createFadeIcon (bool fadeIn, int shape)
    {
        // The path is handed out as a raw pointer, so whoever receives it takes over its
        // ownership.
        auto* p = new juce::Path();
        // The outline starts at the silent bottom corner, runs along the base, climbs the loud
        // side and lets the curve lead back to the start. Y grows downwards, so 1 is the base. A
        // fade-in starts at x 0 and climbs at x 1; a fade-out is the same figure with x replaced
        // by 1 - x.
        const float cornerX = fadeIn ? 1.0f : 0.0f, startX = fadeIn ? 0.0f : 1.0f;
        p->startNewSubPath (startX, 1.0f);
        p->lineTo (cornerX, 1.0f);
        p->lineTo (cornerX, 0.0f);

        switch (shape)
        {
            // The control point decides which side of the diagonal the curve bulges to. For a
            // fade-in, (0.2, 0.2) puts the middle of the curve at (0.35, 0.35), where the straight
            // line would be at height 0.65, so the filled area grows. Shape 3 mirrors this and
            // shrinks it.
            case 2:  p->quadraticTo (fadeIn ? 0.2f : 0.8f, 0.2f, startX, 1.0f); break;
            case 3:  p->quadraticTo (fadeIn ? 0.8f : 0.2f, 0.8f, startX, 1.0f); break;
            case 4:
                // Two curves meet at the centre of the square. Their control points, (0.55, 0.1)
                // and (0.45, 0.9) for a fade-in, mirror each other about that centre, which keeps
                // the joint smooth.
                p->quadraticTo (fadeIn ? 0.55f : 0.45f, 0.1f, 0.5f, 0.5f);
                p->quadraticTo (fadeIn ? 0.45f : 0.55f, 0.9f, startX, 1.0f);
                break;
            default: p->lineTo (startX, 1.0f); break;
        }

        p->closeSubPath();
        return p;
    }

    /** The shape buttons: id, fade-in or out, shape. */
    struct FadeShapeButton { const char* id; bool fadeIn; int shape; };
    // This table drives the buttons, their lit state and their writes: addFadeProperties,
    // getProperty and setProperty look the ids up here. The order is the left-to-right order on
    // screen, and the eight entries fill a row eight columns wide, so a further entry would run
    // into the next block of the panel.
    constexpr FadeShapeButton fadeShapeButtons[] = { { "fiv", true, 2 }, { "fil", true, 1 }, { "fic", true, 3 }, { "fis", true, 4 },
                                                     { "fov", false, 2 }, { "fol", false, 1 }, { "foc", false, 3 }, { "fos", false, 4 } };

    bool sourceFileIsMissing (const AudioClipBase& clip)
    {
        // An empty path, a path with nothing at it and a folder count as missing alike, because
        // none of them can be read as audio.
        const auto& f = clip.currentSourceFile;
        return f.getFullPathName().isEmpty() || ! f.exists() || f.isDirectory();
    }

    /** Why the clip's Melodyne actions cannot run, or the empty String when they can. The
        clip is set up quietly first, so that one whose playback has not been built yet
        gets its reader now.
    */
    juce::String whyMelodyneIsUnavailable (AudioClipBase& clip)
    {
        // The mode is tested before the set-up call, so asking about a clip that uses another
        // algorithm does not start a Melodyne set-up for it.
        if (clip.elastiqueMode.get() != AudioClipBase::modeMelodyne)
            return TRANS("the first selected clip does not use Melodyne");

        if (clip.setUpARA (clip.edit, true))
            return {};

        // The cause is looked for after set-up has failed. Having no plugin manager or no Melodyne
        // description explains the failure by itself; otherwise the plugin is there and the clip
        // is what could not be set up.
        auto* manager = FilterManager::getInstance();

        if (manager == nullptr || manager->getMelodyneDescriptions().isEmpty())
            return TRANS("no ARA-compatible plugins were found");

        return TRANS("Melodyne could not be set up for this clip");
    }

    /** Shows the last row added greyed out. */
    void disableLast (UIPropertySet& set)
    {
        // Acts on whichever row was added last, so it has to be called directly after the add.
        // With no row in the set it does nothing.
        if (auto* row = set.rows.getLast().get())
            row->setEnabled (false);
    }

    /** Refreshes the panels of every selection that holds the clip. */
    void refreshSelectionsOf (Clip& c)
    {
        SelectionManager::refreshSelectionsContaining (&c);
    }
}

//==============================================================================
float AudioClipBaseSelectableClass::BeatSensitivityComp::pendingSensitivity = 0.0f;

// The menu owns this component and destroys it on closing, while the chosen value is needed after
// that. It is therefore kept in the static pendingSensitivity, which runSourceAction applies
// through applyPendingSensitivity when the menu returns this item. The static is shared, so it
// holds the value of the latest menu opened.
AudioClipBaseSelectableClass::BeatSensitivityComp::BeatSensitivityComp (AudioClipBase& c)
    : juce::PopupMenu::CustomComponent (true), clip (c)
{
    slider.setName (TRANS("Sensitivity"));
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setRange (0.0, 1.0, 0.0);
    // The notification is asynchronous, so it can still reach the listener added on the next line.
    // That echo carries the clip's own value, which lies within the tolerance of
    // applyPendingSensitivity, and so it writes nothing.
    slider.setValue (clip.beatSensitivity.get(), juce::sendNotificationAsync);
    slider.addListener (this);
    labelProportion = 0.5f;
    // Seeds the shared value from this clip. Without it, choosing the item before the slider has
    // reported a move could apply a value left over from another clip's menu.
    pendingSensitivity = clip.beatSensitivity.get();
}

AudioClipBaseSelectableClass::BeatSensitivityComp::~BeatSensitivityComp()
{
    slider.removeListener (this);
    stopTimer();
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::PopupMenu::textColourId));
    g.setFont (juce::Font (0.6f * (float) getHeight()));
    g.drawFittedText (TRANS("Beat sensitivity") + ": ", 6, 0, juce::roundToInt ((float) getWidth() * (labelProportion - 0.01f)),
                      getHeight(), juce::Justification::centred, 1, 0.0f);
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::resized()
{
    slider.setBoundsRelative (labelProportion, 0.0f, 1.0f - labelProportion, 1.0f);
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::getIdealSize (int& w, int& h)
{
    w = 230;
    h = 24;
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::sliderValueChanged (juce::Slider*)
{
    // The value is stored at once but applied by the timer. A running timer is not restarted, so a
    // long drag reaches the clip about every 100 ms while the mouse moves, instead of waiting
    // until it rests.
    pendingSensitivity = (float) slider.getValue();

    if (! isTimerRunning())
        startTimer (100);
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::timerCallback()
{
    // Makes the timer fire once per start; the next slider move starts it again.
    stopTimer();

    // The clip can be deleted while the menu is open, and this component holds a plain reference
    // to it, so it is looked up among the living objects before it is touched.
    if (Selectable::isAlive (&clip))
        applyPendingSensitivity (clip);
}

void AudioClipBaseSelectableClass::BeatSensitivityComp::applyPendingSensitivity (AudioClipBase& c)
{
    // Differences up to 0.001 count as no change: with 0.5 stored, 0.5005 is dropped and 0.51 is
    // written. This also makes it harmless to apply the same value twice, once from the timer and
    // once when the menu closes.
    if (std::abs ((double) (pendingSensitivity - c.beatSensitivity.get())) <= 0.001)
        return;

    // Undoing first leaves a drag as one undo step. It has to come before the auto-detect test,
    // because the undo can switch detection off again when the previous step of the same drag had
    // switched it on.
    undoAudioClipPanelTransaction (c.edit);

    if (! c.autoDetectBeats.get())
        c.setAutoDetectBeats (true);

    c.setBeatSensitivity (pendingSensitivity);
}

//==============================================================================
juce::Array<AudioClipBase*> AudioClipBaseSelectableClass::getSelectedAudioClips (const SelectableList& list)
{
    return list.getItemsOfType<AudioClipBase>();
}

int AudioClipBaseSelectableClass::getEffectiveStretchMode (const AudioClipBase& c)
{
    // Gives the mode the clip plays with, not the one stored. A chosen algorithm is returned as it
    // is. A clip with stretching disabled but a pitch change of 2 semitones, auto-tempo or
    // auto-pitch reports proMode; with none of these it reports 0. The Stretch row and its options
    // button follow this value.
    const int mode = c.elastiqueMode.get();

    if (mode != AudioClipBase::modeDisabled)
        return mode;

    return (c.autoTempo.get() || c.autoPitch.get() || c.pitchChange.get() != 0.0f) ? proMode : 0;
}

juce::StringArray AudioClipBaseSelectableClass::getStretchChoices()
{
    // The first choice is not one of the stretcher's modes, so setProperty does not find its text
    // in getPossibleModes and takes that as mode 0. An algorithm at index i of the stretcher's
    // list sits at i + 1 here.
    juce::StringArray choices (TRANS("No Time-Stretching"));
    choices.addArray (TimeStretcher::getPossibleModes (false));
    return choices;
}

juce::StringArray AudioClipBaseSelectableClass::getRootNoteChoices()
{
    // "None" comes first, followed by twelve note texts, one for each semitone of an octave. The
    // choice is written back by its text rather than its index, so the texts have to match what
    // getMidiNoteNames gives for the same notes.
    juce::StringArray choices (audioClipNoneText());

    for (int i = 0; i < 12; ++i)
        choices.add (getMidiNoteText (i));

    return choices;
}

ButtonPropertyComp* AudioClipBaseSelectableClass::createStretchOptionsButton (const SelectableList& list)
{
    // Only the Pro mode has options; the options icon is the information mark.
    return new ButtonPropertyComp (PropertyID ("Stretch Options"), TRANS("Time-stretch algorithm options to use for this clip"),
                                   list, 3, 0, 0.6f, false, new juce::Path (PredefinedGraphics::getInstance().information), nullptr);
}

//==============================================================================
void ClipSelectableClass::addFadeProperties (Edit& edit, UIPropertySet& set, int c, int g)
{
    // The block takes three rows from g downwards and eight columns from c: the two lengths, then
    // the shape buttons. Called with 8 and 3 it fills rows 3 to 5 of the second column block,
    // which other rows must leave free.
    const int format = getTimeFormatFor (edit);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Fade In"), TRANS("Length of fade-in"),
                                               set.selection, true, 3.0f, format), c, g, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Fade Out"), TRANS("Length of fade-out"),
                                               set.selection, true, 3.0f, format), c, g + 1, 8);

    // The buttons are one column wide, so stepping through the table places them at c to c + 7,
    // exactly under the two length rows.
    int column = c;

    for (const auto& b : fadeShapeButtons)
        set.addIconButtonProperty (PropertyID (b.id),
                                   (b.fadeIn ? TRANS("Set the shape of the fade-in curve") : TRANS("Set the shape of the fade-out curve"))
                                     + "$fadeshape",
                                   column++, g + 2, 1, 0.5f, createFadeIcon (b.fadeIn, b.shape));
}

void AudioClipBaseSelectableClass::addTimeStretchProperties (Edit& edit, const SelectableList& list, UIPropertySet& set)
{
    // Counts how many clips are in auto-tempo (t), auto-pitch (p), Melodyne (m) and effective Pro
    // mode (e). Comparing a count with n tells "the whole selection" from "none" and "some", which
    // picks the rows below. n is the size of the list, so an item that is not an audio clip would
    // prevent "the whole selection" from being reached.
    const auto clips = getSelectedAudioClips (list);
    const int n = list.size();
    int t = 0, p = 0, m = 0, e = 0;

    for (auto* c : clips)
    {
        t += c->autoTempo.get() ? 1 : 0;
        p += c->autoPitch.get() ? 1 : 0;
        m += c->elastiqueMode.get() == AudioClipBase::modeMelodyne ? 1 : 0;
        e += getEffectiveStretchMode (*c) == proMode ? 1 : 0;
    }

    // The row gives up its last column when the options button is shown: 16 + 7 leaves column 23
    // for it. A selection in which just some clips are Pro gets the full width and no button.
    set.addChoiceProperty (PropertyID ("Stretch"), getStretchChoices(),
                           TRANS("The type of time-stretch algorithm to use for this clip") + "$timestretchmode",
                           16, 0, e == n ? 7 : 8);

    if (e == n)
        set.addProperty (createStretchOptionsButton (list), 23, 0, 1);

    juce::ignoreUnused (edit);

    // A mixed selection gets neither row. With three clips of which one is in auto-tempo, t is 1,
    // so it equals neither 3 nor 0: a manual speed would clash with that one clip, and the
    // explanation would be wrong for the other two.
    if (t == n)
    {
        set.addTextProperty (PropertyID ("Speed Info"),
                             TRANS("To manually control the clip's speed disable Auto-Tempo from the Loop Properties page"),
                             16, 1, 8, 0.0f, 2, juce::Colour(), juce::Colour());
    }
    else if (t == 0)
    {
        set.addNumberProperty (PropertyID ("Speed"), TRANS("Playback speed ratio") + "$timestretchspeed$",
                               16, 1, 8, 0.01, 10.0, 0.001, 2.5f, 0.3, false);
        set.addButtonProperty (PropertyID ("Change Speed<p>"), TRANS("Sets the playback speed") + "$timestretchchangespeed$",
                               3, 16, 2, 8);
    }

    // One Melodyne clip in the selection is enough to replace the pitch rows, since both use rows
    // 3 and 4. If the first clip is not the Melodyne one, the buttons appear greyed with that as
    // the reason.
    if (m > 0)
    {
        // Both act on the first clip through its Melodyne reader: without a working one
        // they show greyed, saying why.
        const auto unavailable = whyMelodyneIsUnavailable (*clips.getFirst());

        auto addMelodyneButton = [&] (const char* id, const juce::String& tip, int row)
        {
            set.addButtonProperty (PropertyID (id), unavailable.isEmpty() ? tip : tip + " (" + unavailable + ")", 1, 16, row, 8);

            if (unavailable.isNotEmpty())
                disableLast (set);
        };

        addMelodyneButton ("Show Melodyne UI", TRANS("Show Melodyne's editor"), 3);
        addMelodyneButton ("Convert to MIDI clip", TRANS("Use Melodyne to convert this audio clip to MIDI."), 4);
    }
    else if (p == n)
    {
        // Pitch follows the same three-way rule as speed: an explanation when the whole selection
        // is in auto-pitch, controls when no clip is, and nothing for a mixture.
        set.addTextProperty (PropertyID ("Pitch Info"),
                             TRANS("To manually control the clip's pitch disable Auto-Pitch from the Loop Properties page"),
                             16, 3, 8, 0.0f, 2, juce::Colour(), juce::Colour());
    }
    else if (p == 0)
    {
        set.addNumberProperty (PropertyID ("Pitch"), TRANS("Playback pitch ratio") + "$timestretchpitch$",
                               16, 3, 8, -48.0, 48.0, 0.001, 2.5f, 1.0, false);
        set.addButtonProperty (PropertyID ("Change Pitch<p>"), TRANS("Sets the playback pitch") + "$timestretchchangepitch$",
                               3, 16, 4, 8);
    }
}

//==============================================================================
UIPropertySet AudioClipBaseSelectableClass::createPropertySet (const SelectableList& list)
{
    // The rows below suit a single kind of clip. The exact runtime type of every item is compared
    // with the first, so even two related audio clip classes together get the rows common to all
    // clips.
    if (list.size() > 1)
        for (auto* s : list)
            if (s == nullptr || list.getFirst() == nullptr || typeid (*s) != typeid (*list.getFirst()))
                return createCommonClipPropertySet (list);

    // The panel is a grid, and the closing arguments of the adds are column, row and width, with a
    // height too for the previews. The blocks are eight columns wide and start at columns 0, 8, 16
    // and 24. Rows are placed by number, so a new one needs a free cell.
    UIPropertySet set (list);
    auto* clip = list.isEmpty() ? nullptr : dynamic_cast<AudioClipBase*> (list.getFirst());

    if (clip == nullptr)
        return set;

    auto& edit = clip->edit;
    const int n = list.size();
    const int format = getTimeFormatFor (edit);

    // Table A: every audio clip selection.
    set.addProperty (new StringPropertyComp (PropertyID (n == 1 ? "Name" : "Rename"), TRANS("Name of the clip"),
                                             list, false, false, 2.5f), 0, 0, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Start"), TRANS("Start time of the clip"),
                                               list, false, 2.5f, format), 0, 1, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Length"), TRANS("Length of the clip"),
                                               list, true, 2.5f, format), 0, 2, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("End"), TRANS("End time of the clip"),
                                               list, false, 2.5f, format), 0, 3, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Offset"),
                                               TRANS("Offset of the clip's contents, relative to its start"),
                                               list, true, 2.5f, format), 0, 4, 8);
    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 16, 5, 8);

    // Offered for one clip at a time, and not in Melodyne mode. The cell it would take, row 6 of
    // the first block, is used by the Colour row when several clips are selected.
    if (n == 1 && clip->elastiqueMode.get() != AudioClipBase::modeMelodyne)
        set.addButtonProperty (PropertyID ("Looping"), TRANS("Change this clip's loop properties") + "$cliploopingbutton",
                               3, 0, 6, 8);

    set.addButtonProperty (PropertyID ("Apply Edge Fade"),
                           TRANS("Applies a small fade to the edges of the clip to smooth avoid clicks when trimming"), 0, 0, 7, 8);
    set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 15, 0, 1, 0.5f,
                               new juce::Path (PredefinedGraphics::getInstance().speaker));
    set.addNumberProperty (PropertyID ("Gain"), TRANS("Gain"), 8, 0, 7, -100.0, 24.0, 0.01, 2.0f, 3.0, false);
    set.addNumberProperty (PropertyID ("Pan"), TRANS("Pan"), 8, 1, 8, -1.0, 1.0, (double) 0.01f, 2.0f, 1.0, false);
    set.addButtonProperty (PropertyID ("Apply X-Fade"),
                           TRANS("Automatically creates a crossfade between overlapping clips") + "$autocrossfade", 0, 8, 6, 4);
    set.addToggleButtonProperty (PropertyID ("Drag X-Fade"),
                                 TRANS("Automatically crossfades overlapping clips when the clip is moved"), 3, 12, 6, 4);

    if (n > 1)
    {
        // Table C: several audio clips of one kind.
        addCommonClipButtons (set, list, true);
        addFadeProperties (edit, set, 8, 3);
        addTimeStretchProperties (edit, list, set);
        // Sits in row 6, which the Looping button leaves free for several clips. A single clip has
        // its Colour row one higher, in row 5.
        set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$",
                                              list, false, 4.0f), 0, 6, 8);
        set.addButtonProperty (PropertyID ("Create Comp"), TRANS("Combine the selected clips to a new comp clip"), 1, 16, 6, 8);
        set.addButtonProperty (PropertyID ("Render Clip"), TRANS("Render the selected clips to a new audio clip"), 1, 16, 7, 8);
        return set;
    }

    // Table B: one audio clip, first page.
    if (clip->getWaveInfo().numChannels > 1)
        set.addProperty (new ChannelChooserComponent (list), 8, 2, 8);

    addFadeProperties (edit, set, 8, 3);
    set.addButtonProperty (PropertyID ("Copy Fade to Automation"), TRANS("Copy fade curves to automation"), 3, 8, 7, 8);
    addTimeStretchProperties (edit, list, set);
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$",
                                          list, false, 2.5f), 0, 5, 8);

    // These three decide which source button fills column 16, row 7. A clip that plays a rendered
    // file can have no source of its own and still be in order, so a missing source alone does not
    // mean there is something to search for.
    const bool missing = sourceFileIsMissing (*clip);
    const bool rendered = clip->needsRenderedFile();
    const bool ownMedia = dynamic_cast<WaveAudioClip*> (clip) != nullptr;

    // A wave clip without source or render is offered the search. A clip with a present source, or
    // with a render, is offered the source view. A clip of another kind with neither gets no
    // button, because it has no file of its own to replace.
    if (missing && ! rendered && ownMedia)
    {
        set.addButtonProperty (PropertyID ("Set Source File..."),
                               TRANS("Searches for the missing audio file that this clip refers to") + "$searchformissingaudiobutton",
                               3, 16, 7, 8);
    }
    else if (! missing || rendered)
    {
        set.addButtonProperty (PropertyID ("View Source Info"), TRANS("Click to view the info for this clip's source media"),
                               1, 16, 7, 8);
    }

    const bool melodyne = clip->elastiqueMode.get() == AudioClipBase::modeMelodyne;

    // Reverse is left out in Melodyne mode, matching setProperty, which switches reversing off
    // when a clip changes to Melodyne.
    if (! melodyne)
        set.addToggleButtonProperty (PropertyID ("Reverse"), TRANS("Reverses the source file non-destructively"), 3, 16, 6, 8);

    addCommonClipButtons (set, list, true);

    set.addButtonProperty (PropertyID ("Adjust Markers<p>"), TRANS("Adds/removes markers from this clip"), 3, 24, 5, 8);
    set.addButtonProperty (PropertyID ("Render Clip"), TRANS("Render the selected clips to a new audio clip"), 1, 24, 6, 8);

    // The loop page.
    set.pageNames.add (TRANS("Loop Properties"));
    // Rows added from here on belong to the second page, so their numbering starts again at column
    // 0, row 0 without colliding with the rows above.
    set.currentPage = 1;

    // A wave clip has one more row, for warp time, and w moves the rest down to make room. The
    // time signature lands in row 2 for a wave clip and row 1 for another, and the Stretch row in
    // 7 or 6.
    const int w = ownMedia ? 1 : 0;
    const int r = 1 + w;

    set.addToggleButtonProperty (PropertyID ("Auto-Pitch"),
                                 TRANS("Adjust the clip's pitch to match the master key-signature") + "$autopitch$", 3, 0, 0, 4);
    set.addToggleButtonProperty (PropertyID ("Auto-Tempo"),
                                 TRANS("Adjust the clip's tempo to match the master tempo") + "$autotempo$", 3, 4, 0, 4);

    if (ownMedia)
    {
        // The row is kept and explains itself in Melodyne mode rather than vanishing, so the rows
        // counted from r stay where they are in both cases.
        if (melodyne)
            set.addTextProperty (PropertyID ("Warp Info"), TRANS("Warp time is disabled when using Melodyne to stretch the clip"),
                                 0, 1, 8, 0.0f, 1, juce::Colour(), juce::Colour());
        else
            set.addToggleButtonProperty (PropertyID ("Warp Time"), TRANS("Enable warp time for this clip") + "$warptime$",
                                         1, 0, 1, 8);
    }

    auto* timeSig = new TimeSigComp (list);
    timeSig->tooltipText = TRANS("Time signature") + "$looptimesig$";
    set.addProperty (timeSig, 0, r, 8);
    set.addProperty (new StringPropertyComp (PropertyID ("Root Tempo"), TRANS("Root tempo") + "$looproottempo$",
                                             list, false, false, 4.0f), 0, r + 1, 8);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Root Note"), TRANS("Root note") + "$looprootnote$", list,
                                             getRootNoteChoices(), nullptr), 0, r + 2, 8);
    set.addNumberProperty (PropertyID ("Beats"), TRANS("Length in beats") + "$loopbeats$", 0, r + 3, 8, 1.0, 512.0, 1.0, 4.0f, 1.0, false);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Pitch Offset"), TRANS("Pitch") + "$looppitchoffset$", list,
                                             getTransposeChoices (*clip), nullptr), 0, r + 4, 8);

    const bool pro = getEffectiveStretchMode (*clip) == proMode;
    set.addChoiceProperty (PropertyID ("Stretch"), getStretchChoices(),
                           TRANS("The type of time-stretch algorithm to use for this clip") + "$timestretchmode",
                           0, r + 5, pro ? 7 : 8);

    if (pro)
        set.addProperty (createStretchOptionsButton (list), 7, r + 5, 1);

    // The warp editor is shown just when warping is in effect and the clip has a warp manager to
    // give it. Without that manager the ordinary preview is used even though the toggle is on.
    const bool warpPreview = ownMedia && ! melodyne && clip->warpTime.get() && clip->getWarpTimeManager() != nullptr;

    // The warp editor takes the full eight rows, which leaves no room for the loop buttons. The
    // ordinary preview is 6 + w rows high, so for a wave clip it covers rows 0 to 6 and the three
    // buttons follow in row 7.
    if (warpPreview)
    {
        set.addProperty (new WarpTimePreviewComponent (*clip, list), 8, 0, 24, 8);
    }
    else
    {
        set.addProperty (new MediaPreviewComponent (*clip, list), 8, 0, 24, 6 + w);
        set.addButtonProperty (PropertyID ("Loop Start/End<p>"), TRANS("Automatically sets the loop start and end points"),
                               3, 8, 6 + w, 8);
        set.addButtonProperty (PropertyID ("Beat Points<p>"), TRANS("Searches the source file for beat points") + "$loopbeatpoints$",
                               3, 16, 6 + w, 8);
        set.addButtonProperty (PropertyID ("Add to Library"), TRANS("Adds the current file to the loop library") + "$loopaddtolibrary$",
                               3, 24, 6 + w, 8);
    }

    return set;
}

//==============================================================================
juce::var AudioClipBaseSelectableClass::getProperty (const GetPropertyParams& params)
{
    // The values shown come from the first selected audio clip, also when several are selected. A
    // selection without audio clips, and an id not handled below, go on to the values common to
    // all clips.
    const auto clips = getSelectedAudioClips (params.selection);

    if (clips.isEmpty())
        return getCommonClipProperty (params);

    auto& c = *clips.getFirst();
    const auto& id = params.propertyID;

    if (is (id, "Gain"))
        return createValueWithSuffix (c.getGainDb(), getGainText (c.getGainDb(), 2, -100.0));

    if (is (id, "Pan"))
    {
        // The number comes first and the text to display follows in quotes: a pan of 0.25 gives
        // 0.250000"+0.25". The sign is kept so that left and right can be told apart.
        const double pan = c.getPan();
        return juce::String::formatted ("%f\"%+.2f\"", pan, pan);
    }

    // Inverted, because the button shows a speaker that is lit while the clip can be heard.
    // setProperty turns it back: the value "1" unmutes and others mute.
    if (is (id, "Mute"))            return ! c.isMuted();
    if (is (id, "Drag X-Fade"))     return c.autoCrossfade.get();

    if (is (id, "Fade In") || is (id, "Fade Out"))
    {
        const bool in = is (id, "Fade In");
        double v;

        // While an automatic crossfade is in effect at this end, the length comes from the
        // overlap, so that is shown instead of the stored fade. With auto-crossfade on but no
        // neighbour overlapping there, the stored fade still counts.
        if (c.autoCrossfade.get() && c.getOverlappingClip (in ? AudioClipBase::ClipSide::start : AudioClipBase::ClipSide::end) != nullptr)
        {
            v = in ? c.getAutoFadeIn() : c.getAutoFadeOut();
        }
        else
        {
            v = in ? c.fadeIn.get() : c.fadeOut.get();
            // Fades that together exceed the clip are shown scaled down in proportion so that they
            // just meet. Stored fades of 3 s and 2 s in a 4 s clip are shown as 3 * 4 / 5 = 2.4 s
            // and 1.6 s. The stored values stay as they are, so a longer clip gets them back.
            const double sum = c.fadeIn.get() + c.fadeOut.get();

            if (sum > c.getLength() && sum > 0.0)
                v *= c.getLength() / sum;
        }

        return juce::String (v);
    }

    for (const auto& b : fadeShapeButtons)
        if (is (id, b.id))
            return (b.fadeIn ? c.fadeInType.get() : c.fadeOutType.get()) == b.shape;

    if (is (id, "Copy Fade to Automation"))
        return translateLabel (id) + "<p>";

    // The label names what a press will do. The "<p>" goes just on the text for a clip that is not
    // looping, since that press opens the loop-count menu; a looping clip is switched off at once
    // by showLoopCountMenu.
    if (is (id, "Looping"))
        return c.isLooping() ? TRANS("Disable Looping") : TRANS("Loop this Clip") + "<p>";

    if (is (id, "Auto-Pitch"))      return c.autoPitch.get();
    if (is (id, "Auto-Tempo"))      return c.autoTempo.get();
    if (is (id, "Warp Time"))       return c.warpTime.get();
    if (is (id, "Reverse"))         return c.isReversed.get();

    // The loop info works in beats per second, so 2 beats per second reads "120.00 bpm". The unit
    // does no harm when the text is written back, as setProperty reads the leading number.
    if (is (id, "Root Tempo"))
        return juce::String (c.getLoopInfoBeatsPerSecond (c.getWaveInfo()) * 60.0, 2) + " bpm";

    if (is (id, "Root Note"))
    {
        const int root = c.getLoopInfoRootNote();
        return root < 0 ? audioClipNoneText() : getMidiNoteText (root);
    }

    if (is (id, "Stretch"))
    {
        const int mode = getEffectiveStretchMode (c);
        return mode != 0 ? TimeStretcher::getNameOfMode (mode) : translateLabel (PropertyID ("No Time-Stretching"));
    }

    if (is (id, "Pitch Offset"))
    {
        // The choices run downwards from the highest transposition, so the index is the top value
        // minus the transposition: 0 is entry 24 and +3 is entry 21. Melodyne's list starts at 12
        // instead. The "Pitch Offset" branch of setProperty does the reverse and must use the same
        // tops.
        const int top = c.elastiqueMode.get() == AudioClipBase::modeMelodyne ? 12 : 24;
        return getTransposeChoices (c)[top - c.transpose.get()];
    }

    if (is (id, "Beats"))
        return c.getLoopInfoNumBeats();

    if (is (id, "Time Signature"))
    {
        // Both numbers are read under one lock, so a change on another thread cannot pair the old
        // numerator with the new denominator.
        const LoopInfo::ScopedLock sl (c.loopInfo.getLock());
        return juce::String (c.loopInfo.getNumerator()) + "/" + juce::String (c.loopInfo.getDenominator());
    }

    if (is (id, "Pitch"))           return juce::String (c.pitchChange.get(), 3);
    if (is (id, "Speed"))           return juce::String (c.getSpeedRatio(), 3);
    if (is (id, "Speed Info"))      return TRANS("Speed controls are currently unavailable as the clip is in Auto-Tempo mode");
    if (is (id, "Pitch Info"))      return TRANS("Pitch controls are currently unavailable as the clip is in Auto-Pitch mode");
    if (is (id, "Warp Info"))       return TRANS("Disable Melodyne to warp time");

    if (is (id, "File"))
    {
        const auto& f = c.currentSourceFile;

        // A file that exists is shown with its full path. Otherwise the project item still gives
        // the name the file had, which tells the user what to look for, and failing that the text
        // says the file is unknown.
        if (f.existsAsFile())
            return f.getFullPathName();

        if (auto* pm = ProjectManager::getInstance())
            if (auto item = pm->getProjectItem (c.sourceId.get()))
                if (auto name = item->getSourceFile().getFileName(); name.isNotEmpty())
                    return name;

        return "(" + TRANS("Unknown file") + ")";
    }

    return getCommonClipProperty (params);
}

//==============================================================================
void AudioClipBaseSelectableClass::doAutoCrossfade (AudioClipBase& clip)
{
    CRASH_TRACER;

    // The overlapping neighbours decide the course: with two the user picks an end, with one its
    // end is used without asking, and with none an error is shown. Both pointers can be null, and
    // the writes below rely on atStart implying prev and atEnd implying next.
    auto* prev = clip.getOverlappingClip (AudioClipBase::ClipSide::start);
    auto* next = clip.getOverlappingClip (AudioClipBase::ClipSide::end);
    bool atStart = false, atEnd = false;

    if (prev != nullptr && next != nullptr)
    {
        juce::PopupMenu m;
        m.addItem (1, TRANS("Crossfade at the start of this clip"));
        m.addItem (2, TRANS("Crossfade at the end of this clip"));

        // Both ends are offered just when the neighbours leave a gap between them. If the previous
        // clip ended at 6 s and the next began at 5 s, the fade-in and fade-out would run into
        // each other inside this clip.
        if (prev->getEndTime() < next->getStartTime())
            m.addItem (3, TRANS("Crossfade both ends of this clip"));

        // The item numbers work as two bits: 1 is the start, 2 the end and 3 both. A dismissed
        // menu gives 0, so neither flag is set and the method leaves below without touching a
        // clip.
        const int r = showMenuAtButtonUnderMouse (m);
        atStart = (r & 1) != 0;
        atEnd = (r & 2) != 0;
    }
    else if (prev != nullptr || next != nullptr)
    {
        atStart = prev != nullptr;
        atEnd = next != nullptr;
    }
    else
    {
        showBubbleMessageError (TRANS("To use auto-crossfade, first select a clip that partially overlaps another"));
        return;
    }

    if (! (atStart || atEnd))
        return;

    // Shape 2 is the convex curve. A clip that already has it is still told that it changed,
    // without the type being written again.
    auto setConvex = [] (AudioClipBase& c, bool fadeIn)
    {
        auto& type = fadeIn ? c.fadeInType : c.fadeOutType;

        if (type.get() == 2)
            c.changed();
        else if (fadeIn)
            c.setFadeInType (2);
        else
            c.setFadeOutType (2);
    };

    // Restarting the undo grouping here and again at the end sets the crossfade apart from the
    // edits around it, so the fades of both clips are undone together and nothing else with them.
    TrackViewHelpers::restartUndoGrouping (clip.edit);

    if (atStart)
    {
        // The overlap becomes the fade length on both sides. If the previous clip ends at 10 s and
        // this one starts at 8 s, this clip fades in over 2 s while the previous one fades out
        // over the same 2 s.
        const double o = prev->getEndTime() - clip.getStartTime();
        clip.setFadeIn (o);
        prev->setFadeOut (o);
        setConvex (clip, true);
        setConvex (*prev, false);
    }

    if (atEnd)
    {
        // The same sum at the other end: a clip ending at 20 s over one that starts at 19 s gives
        // both a fade of 1 s.
        const double o = clip.getEndTime() - next->getStartTime();
        clip.setFadeOut (o);
        next->setFadeIn (o);
        setConvex (clip, false);
        setConvex (*next, true);
    }

    TrackViewHelpers::restartUndoGrouping (clip.edit);
}

void AudioClipBaseSelectableClass::showLoopCountMenu (Clip& clip)
{
    // One button serves for both directions. A looping clip stops looping at once; for another the
    // menu's item numbers are the loop counts themselves, and 0 from a dismissed menu changes
    // nothing.
    if (clip.isLooping())
    {
        clip.disableLooping();
        return;
    }

    juce::PopupMenu m;

    for (int n : { 2, 3, 4, 8, 16, 32 })
        m.addItem (n, TRANS("Loop") + " x" + juce::String (n));

    if (const int r = showMenuAtButtonUnderMouse (m); r > 0)
        clip.setNumberOfLoops (r);
}

//==============================================================================
void AudioClipBaseSelectableClass::setGainOrPan (const SetPropertyParams& params, const juce::Array<AudioClipBase*>& clips,
                                                 SelectionManager* w, bool gain)
{
    // Gain is held to -100 to 24 dB and pan to -1 to 1. Pans closer to the centre than 0.01 snap
    // to exactly 0, so the centre is easy to hit with a drag: 0.005 becomes 0, while 0.02 is kept.
    auto limit = [gain] (float v)
    {
        if (gain)
            return juce::jlimit (-100.0f, 24.0f, v);

        return std::abs (v) < 0.01f ? 0.0f : juce::jlimit (-1.0f, 1.0f, v);
    };

    auto apply = [gain] (AudioClipBase& c, float v)
    {
        if (gain ? c.getGainDb() == v : c.getPan() == v)
            return;

        if (gain)
            c.setGainDb (v);
        else
            c.setPan (v);
    };

    auto& edit = clips.getFirst()->edit;

    // A single clip takes the value as it is, with no need for the stored originals used below.
    if (clips.size() == 1)
    {
        undoAudioClipPanelTransaction (edit);
        apply (*clips.getFirst(), limit ((float) (double) params.value));
        return;
    }

    // Several clips move together from the levels they had when they were selected. Those are
    // stored on the first write after a change of selection, in the order of the clips, and then
    // kept for the whole drag. Gain and pan are stored together because one change count guards
    // both.
    if (w != nullptr && w->getChangeCount() != lastSelectionChangeCount)
    {
        lastSelectionChangeCount = w->getChangeCount();
        originalGains.clearQuick();
        originalPans.clearQuick();

        for (auto* c : clips)
        {
            originalGains.add (c->getGainDb());
            originalPans.add (c->getPan());
        }
    }

    undoAudioClipPanelTransaction (edit);

    const float v = (float) (double) params.value;
    const auto& originals = gain ? originalGains : originalPans;
    // The value from the row applies to the first clip, and the others move by the same distance.
    // With originals of -6 and 0 dB, setting -3 gives d = 3 and results of -3 and 3 dB. Starting
    // from the originals means that a clip held at a limit regains its distance when the drag
    // turns back.
    const float d = v - (originals.isEmpty() ? 0.0f : originals.getFirst());

    for (int i = 0; i < clips.size(); ++i)
        apply (*clips.getUnchecked (i), limit (originals[i] + d));
}

void AudioClipBaseSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    const auto clips = getSelectedAudioClips (params.selection);

    if (clips.isEmpty())
    {
        setCommonClipProperty (params);
        return;
    }

    // The actions that need one clip use the first. w is the selection manager that holds the
    // first selected item; it stays null when no manager does, so it is tested wherever it is
    // used.
    auto* first = clips.getFirst();
    SelectionManager* w = nullptr;

    for (auto* m : SelectionManager::getAllSelectionManagers())
    {
        if (m->isSelected (params.selection.getFirst()))
        {
            w = m;
            break;
        }
    }

    const auto& id = params.propertyID;
    const auto& value = params.value;

    if (is (id, "Gain") || is (id, "Pan"))
    {
        setGainOrPan (params, clips, w, is (id, "Gain"));
    }
    else if (is (id, "Change Speed<p>"))
    {
        juce::PopupMenu m;

        // The item numbers are percentages with their sign, and 10000 lies outside them to mean a
        // reset. Zero has to stay unused, as it stands for a dismissed menu.
        for (int k : { 100, 50, 20, 10, 1 })
            m.addItem (k, "+ " + juce::String (k) + "%");

        m.addSeparator();
        m.addItem (10000, TRANS("Reset to original speed"));
        m.addSeparator();

        for (int k : { 1, 10, 20, 50 })
            m.addItem (-k, "- " + juce::String (k) + "%");

        const int r = showMenuAtButtonUnderMouse (m);

        if (r == 0)
            return;

        for (auto* c : getSelectedAudioClips (params.selection))
        {
            const double s = c->getSpeedRatio();

            if (r == 10000)
            {
                // The length is scaled together with the speed, so the clip keeps covering the
                // same material. Going back from speed 2 to 1 scales by 2: a 4 s clip becomes 8 s
                // long, with its start staying in place.
                c->scaleAround (c->getStartTime(), s);
                c->setSpeed (1.0);
            }
            else
            {
                // The percentage is taken of the present speed, so repeated steps compound: +10%
                // twice gives 1.21. At speed 1, +50% gives 1.5 and a length factor of 1 / 1.5,
                // which turns 6 s into 4 s. s is read before scaling because both results depend
                // on the old speed.
                const double s2 = s + s * r * 0.01;
                c->scaleAround (c->getStartTime(), s / s2);
                c->setSpeed (s2);
            }
        }
    }
    else if (is (id, "Mute"))
    {
        for (auto* c : clips)
            c->setMuted (value.toString() != "1");
    }
    else if (is (id, "File") || is (id, "View Source Info") || is (id, "Set Source File...") || is (id, "Loop Start/End<p>")
              || is (id, "Beat Points<p>") || is (id, "Adjust Markers<p>"))
    {
        runSourceAction (params, *first, w);
    }
    else if (is (id, "Show Melodyne UI"))
    {
        if (auto* reader = first->getMelodyneReader())
            reader->showPluginWindow();
    }
    else if (is (id, "Convert to MIDI clip"))
    {
        // A reader whose set-up failed has no notes to give: nothing to convert or report.
        if (auto* reader = first->getMelodyneReader(); reader != nullptr && reader->isValid())
            first->convertToMidiClip();
    }
    else if (is (id, "Sell In Marketplace"))
    {
        MarketplaceListing::createMarketplaceListing (*first, MarketplaceListing::findListingBrowser());
    }
    else if (is (id, "Add to Library"))
    {
        // The library stays loaded while the clips are added one after another.
        juce::SharedResourcePointer<LoopLibrary> library;

        // The loop works on its own array of clips, taken from the selection at the top of the
        // method, so clearing the selection before the dialogs open does not shorten it.
        if (w != nullptr)
            w->deselectAll();

        for (auto& c : clips)
            showAddToLibraryDialog (*c);
    }
    else if (is (id, "Fade In") || is (id, "Fade Out"))
    {
        // A drag sends many lengths in a row; taking the last one back first leaves a single undo
        // step for the whole drag.
        undoAudioClipPanelTransaction (first->edit);

        for (auto* c : clips)
        {
            if (is (id, "Fade In"))
                c->setFadeIn ((double) value);
            else
                c->setFadeOut ((double) value);
        }
    }
    else if (auto* shape = std::find_if (std::begin (fadeShapeButtons), std::end (fadeShapeButtons),
                                          [&id] (const FadeShapeButton& b) { return is (id, b.id); });
             shape != std::end (fadeShapeButtons))
    {
        // A clip that already has the shape is told that it changed without a new write, as in
        // doAutoCrossfade.
        for (auto* c : clips)
        {
            if ((shape->fadeIn ? c->fadeInType.get() : c->fadeOutType.get()) == shape->shape)
                c->changed();
            else if (shape->fadeIn)
                c->setFadeInType (shape->shape);
            else
                c->setFadeOutType (shape->shape);
        }
    }
    else if (is (id, "Apply X-Fade"))
    {
        doAutoCrossfade (*first);
    }
    else if (is (id, "Drag X-Fade"))
    {
        for (auto* c : clips)
            c->setAutoCrossfade ((bool) value);
    }
    else if (is (id, "Copy Fade to Automation"))
    {
        // The action needs the clip to be on an audio track; for a clip held elsewhere it ends
        // before a menu appears.
        if (dynamic_cast<AudioTrack*> (first->getTrack()) == nullptr)
            return;

        juce::PopupMenu m;
        m.addItem (1, TRANS("Transfer Fade-in to Automation"));
        m.addItem (2, TRANS("Transfer Fade-out to Automation"));

        if (const int r = showMenuAtButtonUnderMouse (m); r != 0)
            copyFadeToAutomation (*first, r == 1, true);
    }
    else if (is (id, "Apply Edge Fade"))
    {
        for (auto* c : clips)
        {
            // 0.005 s is a minimum, not a fixed length: a fade of 1 ms is raised to 5 ms, and one
            // of 2 s is left alone. The two ends are looked at separately.
            if (c->fadeIn.get() < 0.005)    c->setFadeIn (0.005);
            if (c->fadeOut.get() < 0.005)   c->setFadeOut (0.005);
        }
    }
    else if (is (id, "Stretch"))
    {
        const auto modes = TimeStretcher::getPossibleModes (false);
        const int i = modes.indexOf (value.toString());
        // Turns a position in the stretcher's list into a mode number, so it depends on the order
        // in which getPossibleModes returns its names: the first is mode 6, the fifth mode 5. Text
        // that is not in the list, such as the "No Time-Stretching" choice, gives 0, and a sixth
        // entry or later gives proMode.
        const int modeForIndex[] = { 6, 7, 8, 9, 5 };
        const int mode = i < 0 ? 0 : (i < 5 ? modeForIndex[i] : proMode);

        for (auto* c : clips)
        {
            c->setTimeStretchMode (mode);

            // Tests the mode the clip ended up with rather than the one asked for. Reverse and
            // warp time have no rows to switch them off in Melodyne mode, so they are cleared as
            // the clip enters it.
            if (c->elastiqueMode.get() == AudioClipBase::modeMelodyne)
            {
                if (c->isReversed.get())    c->setIsReversed (false);
                if (c->warpTime.get())      c->setWarpTime (false);
            }
        }

        // Closes this change off as its own undo group. The selection is then reported as changed
        // because the rows themselves depend on the mode, such as the options button, Reverse and
        // the warp row.
        TrackViewHelpers::restartUndoGrouping (first->edit);

        if (w != nullptr)
            w->selectionChanged();
    }
    else if (is (id, "Stretch Options"))
    {
        // The options are stored as one string in the clip. They are unpacked here, changed in a
        // copy and written back if the copy differs, so choosing the stereo mode already in use
        // writes nothing.
        auto options = TimeStretcher::ElastiqueProOptions::fromString (first->elastiqueOptions.get());

        juce::PopupMenu m;
        m.addItem (1, TRANS("Stereo Mode: L/R"), true, ! options.stereoMidSide);
        m.addItem (2, TRANS("Stereo Mode: M/S"), true, options.stereoMidSide);
        m.addSeparator();
        m.addItem (3, TRANS("Synchronize Timestretch / Pitchshift"), true, options.syncStretchAndPitch);
        m.addItem (4, TRANS("Preserve Formants"), true, options.preserveFormants);
        m.addSeparator();

        // The lengths serve as menu item numbers too. The smallest is 8, which keeps them clear of
        // items 1 to 4 and lets the switch below recognise them by being above 7. A shorter length
        // would need another numbering.
        const std::pair<int, const char*> peaks[] = { { 512, "E2 / 86Hz" }, { 256, "E3 / 172Hz" }, { 128, "E4 / 344Hz" },
                                                      { 64, "E5 / 689Hz" }, { 32, "E6 / 1378Hz" }, { 16, "E7 / 2756Hz" },
                                                      { 8, "E8 / 5512Hz" } };

        // The peak pitch belongs to formant preservation, so these items are greyed until that
        // option is on.
        for (auto [order, name] : peaks)
            m.addItem (order, TRANS("Peak Pitch:") + " " + name, options.preserveFormants, options.peakPitchLength == order);

        const int r = showMenuAtButtonUnderMouse (m);
        auto changed = options;

        switch (r)
        {
            case 0:  return;
            case 1:  changed.stereoMidSide = false; break;
            case 2:  changed.stereoMidSide = true; break;
            case 3:  changed.syncStretchAndPitch = ! changed.syncStretchAndPitch; break;
            case 4:  changed.preserveFormants = ! changed.preserveFormants; break;
            default: if (r > 7) changed.peakPitchLength = r; break;
        }

        if (changed != options)
            first->elastiqueOptions = changed.toString();
    }
    else if (is (id, "Looping"))
    {
        // The whole selection is checked before anything happens. A clip without source length has
        // nothing to repeat, but one that is already looping passes, so that its loop can still be
        // switched off.
        for (auto* c : clips)
        {
            if (c->getSourceLength() <= 0.0 && ! c->isLooping())
            {
                showBubbleMessageError (TRANS("Only clips which refer to a valid source be looped"));
                return;
            }
        }

        showLoopCountMenu (*first);
    }
    else if (is (id, "Auto-Pitch"))
    {
        // This pass runs before the first write, so one clip without a root note stops the change
        // for the whole selection instead of leaving some clips switched and others not.
        for (auto* c : clips)
        {
            if (c->getLoopInfoRootNote() < 0)
            {
                showBubbleMessageError (TRANS("Auto-Pitch") + "\n\n" + TRANS("A clip must have a root note set before it can be set to auto-pitch"));
                return;
            }
        }

        for (auto* c : clips)
        {
            c->setAutoPitch ((bool) value);
            // The panel shows either manual pitch rows or an explanation depending on this flag,
            // so panels showing the clip are refreshed. Auto-tempo does the same for the speed
            // rows.
            refreshSelectionsOf (*c);
        }
    }
    else if (is (id, "Auto-Tempo"))
    {
        for (auto* c : clips)
        {
            c->setAutoTempo ((bool) value);
            refreshSelectionsOf (*c);
        }
    }
    else if (is (id, "Warp Time"))
    {
        for (auto* c : clips)
        {
            c->setWarpTime ((bool) value);
            refreshSelectionsOf (*c);
        }
    }
    else if (is (id, "Reverse"))
    {
        for (auto* c : clips)
            c->setIsReversed ((bool) value);
    }
    else if (is (id, "Root Tempo"))
    {
        // Reads the number at the front and ignores what follows, so "120.00 bpm", as getProperty
        // writes it, comes back as 120.
        const double bpm = value.toString().getDoubleValue();

        for (auto* c : clips)
        {
            c->loopInfo.setBpm (bpm, c->getWaveInfo());
            c->changed();
        }
    }
    else if (is (id, "Root Note"))
    {
        const auto text = value.toString();

        for (auto* c : clips)
        {
            if (text == audioClipNoneText())
            {
                // -1 is the stored form of "no root note"; getProperty shows negative values as
                // none. Auto-pitch needs a root to work from, so it is switched off along with it.
                c->loopInfo.setInt (ModelIds::rootNote, -1);

                if (c->autoPitch.get())
                    c->setAutoPitch (false);
            }
            else
            {
                // The text is looked for among the notes 60 to 71, so the fourth name in the
                // octave is stored as 63. A text that matches none of them is stored as 60.
                int note = 60;

                for (int i = 0; i < 12; ++i)
                {
                    const auto names = getMidiNoteNames (60 + i);

                    // A note can go by more than one name, so a single name is accepted as well as
                    // the names joined by " / ".
                    if (names.contains (text) || text == names.joinIntoString (" / "))
                    {
                        note = 60 + i;
                        break;
                    }
                }

                c->loopInfo.setInt (ModelIds::rootNote, note);
            }

            c->changed();
            refreshSelectionsOf (*c);
        }
    }
    else if (is (id, "Pitch Offset"))
    {
        for (auto* c : clips)
        {
            // The inverse of getProperty: entry 21 of a list that starts at 24 is a transposition
            // of 3. The list is fetched for each clip because Melodyne clips have a shorter one. A
            // text not in a clip's list leaves that clip unchanged.
            const int e = getTransposeChoices (*c).indexOf (value.toString());

            if (e >= 0)
            {
                const int top = c->elastiqueMode.get() == AudioClipBase::modeMelodyne ? 12 : 24;
                c->setTranspose (juce::jlimit (-24, 24, top - e));
            }
        }
    }
    else if (is (id, "Beats"))
    {
        for (auto* c : clips)
        {
            c->loopInfo.setDouble (ModelIds::numBeats, (double) value);
            c->changed();
        }
    }
    else if (is (id, "Time Signature"))
    {
        const auto text = value.toString();
        // Takes what stands before the first slash and after the last one, so "3/4" gives 3 and 4.
        // Without a slash both calls return the whole text, so a bare "4" is read as 4/4.
        const int num = TimeSigComp::readLeadingInt (text.upToFirstOccurrenceOf ("/", false, false));
        const int den = TimeSigComp::readLeadingInt (text.fromLastOccurrenceOf ("/", false, false));

        for (auto* c : clips)
        {
            c->loopInfo.setInt (ModelIds::numerator, num);
            c->loopInfo.setInt (ModelIds::denominator, den);
            c->changed();
        }
    }
    else if (is (id, "Pitch"))
    {
        const float p = juce::jlimit (-48.0f, 48.0f, (float) value.toString().getDoubleValue());

        for (auto* c : clips)
            if (c->pitchChange.get() != p)
                c->setPitchChange (p);
    }
    else if (is (id, "Change Pitch<p>"))
    {
        // The item numbers are cents with their sign, turned into semitones below. 10000 is larger
        // than the steps offered and stands for the reset.
        juce::PopupMenu m;
        m.addItem (1200, TRANS("+1 octave"));
        m.addSeparator();
        m.addItem (200, TRANS("+2 semitones"));
        m.addItem (100, TRANS("+1 semitone"));
        m.addSeparator();
        m.addItem (10, TRANS("+10 cents"));
        m.addItem (1, TRANS("+1 cent"));
        m.addSeparator();
        m.addItem (10000, TRANS("Reset to original pitch"));
        m.addSeparator();
        m.addItem (-1, TRANS("-1 cent"));
        m.addItem (-10, TRANS("-10 cents"));
        m.addSeparator();
        m.addItem (-100, TRANS("-1 semitone"));
        m.addItem (-200, TRANS("-2 semitones"));
        m.addSeparator();
        m.addItem (-1200, TRANS("-1 octave"));

        const int r = showMenuAtButtonUnderMouse (m);

        if (r == 0)
            return;

        for (auto* c : clips)
        {
            if (r == 10000)
            {
                if (c->pitchChange.get() != 0.0f)
                    c->setPitchChange (0.0f);

                continue;
            }

            // A hundredth of the item number is the change in semitones: 200 adds 2, and -10 takes
            // off 0.1. It adds to the present pitch, so repeated choices build up.
            float p = c->pitchChange.get() + (float) r * 0.01f;

            // Melodyne clips stay within an octave either way: 11.5 plus one semitone stops at 12.
            // The wider limit after this holds for the other modes and changes nothing here.
            if (c->elastiqueMode.get() == AudioClipBase::modeMelodyne)
                p = juce::jlimit (-12.0f, 12.0f, p);

            p = juce::jlimit (-48.0f, 48.0f, p);

            if (p != c->pitchChange.get())
                c->setPitchChange (p);
        }
    }
    else
    {
        // An id not known here belongs to the rows shared by all clips, so it is passed on rather
        // than dropped.
        setCommonClipProperty (params);
    }
}

//==============================================================================
void AudioClipBaseSelectableClass::runSourceAction (const SetPropertyParams& params, AudioClipBase& first, SelectionManager* w)
{
    // Carries out the rows that deal with the source file, its markers and its beats. These ids
    // act on the first clip, except "File", which is written to the whole selection. Most branches
    // ask the user through a menu or dialog first, and a cancelled choice changes nothing in the
    // clip.
    const auto& id = params.propertyID;

    if (is (id, "File"))
    {
        for (auto* c : getSelectedAudioClips (params.selection))
            c->setSourceFile (juce::File (params.value.toString()), true);

        return;
    }

    if (is (id, "View Source Info"))
    {
        auto* pm = ProjectManager::getInstance();
        // The project item can be missing for two reasons, no project manager or an id it does not
        // know. Both end as a null item, so one test covers them.
        auto item = pm != nullptr ? pm->getProjectItem (first.sourceId.get()) : nullptr;

        if (item != nullptr)
        {
            if (w != nullptr)
                w->select (item.get(), false);

            return;
        }

        // A clip with takes gets its own message, because there the remedy is to flatten the comp
        // and not to look for a file.
        showBubbleMessageError (first.hasAnyTakes() ? TRANS("Flatten the comp first to view its source file")
                                                    : TRANS("Couldn't find the source media for this clip"));
        return;
    }

    if (is (id, "Set Source File..."))
    {
        auto* pm = ProjectManager::getInstance();
        auto item = pm != nullptr ? pm->getProjectItem (first.sourceId.get()) : nullptr;
        const auto& current = first.currentSourceFile;
        juce::String name;

        // There is a name to search for just when the project item is known and the present file
        // is gone. Without a name the directory question is skipped and the file browser opens
        // directly.
        if (item != nullptr && (current.getFullPathName().isEmpty() || ! current.exists()))
            name = item->getSourceFile().getFileName();

        juce::File start;

        // The chooser opens in the folder of the project that owns the source item, or else in
        // that of the edit's own project. With neither, the start location stays empty.
        if (auto project = item != nullptr && pm != nullptr ? pm->findProjectWithId (item->getID().getProjectID()) : nullptr)
            start = project->getProjectFolder();
        else if (auto editProject = first.edit.getProject())
            start = editProject->getProjectFolder();

        if (name.isNotEmpty())
        {
            const int r = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Search for file"),
                                                             TRANS("Do you want to search through a directory for a file called \"XFNX\", "
                                                                   "or browse for a new file to use?").replace ("XFNX", name),
                                                             TRANS("Search Directory"), TRANS("Browse"), TRANS("Cancel"));

            // The box returns 0 for cancel and 2 for browsing. Clearing the name in the latter
            // case sends the code below down its browse branch; with the name kept it searches a
            // directory.
            if (r == 0)
            {
                refreshSelectionsOf (first);
                return;
            }

            if (r == 2)
                name = {};
        }

        UIResponder::FileChooserRequest request;
        request.initialLocation = start;

        if (name.isNotEmpty())
        {
            request.title = TRANS("Directory to search");
            request.filePatterns = "*";
            request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
            const auto folders = UIInteraction::chooseFiles (request);

            if (! folders.isEmpty())
            {
                // The walk runs on its own thread with a progress bar, walks each folder
                // once however links lead back into it, and looks for the name as it is.
                const auto folder = folders.getFirst();
                MissingFileSearch::SearchJob job (folder, name);

                // A search that was stopped leaves the clip's source alone, even if some matches
                // had been found by then, and shows no "nothing found" message.
                if (! runTaskWithProgressBar (nullptr, job) || job.wasStopped())
                {
                    refreshSelectionsOf (first);
                    return;
                }

                const auto& found = job.getResults();

                // The matches are offered one at a time. Declining one moves on to the next, and
                // accepting one ends the loop, so at most one becomes the source.
                for (const auto& f : found)
                {
                    if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Found file"),
                                                        TRANS("Do you want to use the file \"XFNX\" as the source for this clip?")
                                                          .replace ("XFNX", f.getFullPathName())))
                    {
                        first.setSourceFile (f, true);
                        first.markSourceChanged();
                        break;
                    }
                }

                // Depends on what was found, not on what was accepted: a user who declined each
                // match is not told that there were none.
                if (found.isEmpty())
                    UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Search for lost material"),
                                                   TRANS("No matching files were found in XFNX").replace ("XFNX", folder.getFullPathName()));
            }
        }
        else
        {
            request.title = TRANS("Select the new file that this clip should refer to");
            request.filePatterns = dynamic_cast<WaveAudioClip*> (&first) != nullptr
                                     ? "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex" : "*";
            request.mode = UIResponder::FileChooserRequest::Mode::openFile;
            // The request holds a plain pointer to this local preview, so it has to stay alive
            // until chooseFiles has returned.
            AudioFilePreviewComponent preview;
            request.preview = &preview;
            const auto files = UIInteraction::chooseFiles (request);

            if (! files.isEmpty() && files.getFirst().existsAsFile())
                first.setSourceFile (files.getFirst(), true);
        }

        refreshSelectionsOf (first);
        return;
    }

    if (is (id, "Adjust Markers<p>"))
    {
        // The actions are measured from the cursor, whose position comes from the view state, so
        // without one there is nothing to do.
        if (params.editViewState == nullptr)
            return;

        auto* pm = ProjectManager::getInstance();
        auto item = pm != nullptr ? pm->getProjectItem (first.sourceId.get()) : nullptr;

        if (item == nullptr)
        {
            showBubbleMessageError (TRANS("This clip doesn't refer back to any source material"));
            return;
        }

        // pm needs no test of its own here, since an item can have been found just through a
        // manager that exists. Markers are stored with the media, so a read-only project refuses
        // the change before the menu opens.
        if (auto project = pm->findProjectWithId (item->getID().getProjectID()); project != nullptr && project->isReadOnly())
        {
            showBubbleMessageError (TRANS("Can't change the markers for media belonging to a read-only project"));
            return;
        }

        // The cursor is measured from the start of the clip, and the end does not count as inside.
        // For a clip from 10 s to 14 s, a cursor at 10 s gives 0 and is inside, while one at 14 s
        // gives 4 and is not.
        const double t = params.editViewState->cursorPosition.get() - first.getStartTime();
        const bool inside = t >= 0.0 && t < first.getLength();
        const int count = first.getRescaledMarkPoints().size();
        auto& settings = UserSettings::getInstance();
        const bool markersShown = settings.getViewOption (UserSettings::waveformMarkersVisible);

        juce::PopupMenu m;
        // Adding and moving place a mark at the cursor and so need it inside the clip. Deleting
        // takes the nearest mark, which works from outside too as long as there is one.
        m.addItem (1, TRANS("Add a marker at the cursor position"), inside);
        m.addItem (2, TRANS("Move the nearest marker to the cursor position"), inside && count > 0);
        m.addSeparator();
        m.addItem (3, TRANS("Delete the marker nearest to the cursor"), count > 0);
        m.addItem (4, TRANS("Show Markers"), true, markersShown);

        const int r = showMenuAtButtonUnderMouse (m);

        // Showing markers is a setting of the user's view, so it returns before the clip is
        // reported as changed.
        if (r == 4)
        {
            settings.setViewOption (UserSettings::waveformMarkersVisible, ! markersShown);
            return;
        }

        // The marks belong to the source item, which every clip of the file shares: the
        // clip's own operations map the cursor back to source time through its offset,
        // speed, loop and tempo, and change only the one stored mark that is meant.
        if (r == 1)
            addMark (first, t);
        else if (r == 2)
            moveNearestMark (first, t);
        else if (r == 3)
            removeNearestMark (first, t);
        else
            return;

        first.changed();
        return;
    }

    if (is (id, "Loop Start/End<p>"))
    {
        juce::PopupMenu m;
        m.addItem (1, TRANS("Set loop start to clip start"));
        m.addItem (2, TRANS("Set loop end to clip end"));
        m.addItem (3, TRANS("Set loop start/end to clip start/end"));

        const int r = showMenuAtButtonUnderMouse (m);
        const bool setStart = r == 1 || r == 3, setEnd = r == 2 || r == 3;
        const auto info = first.getWaveInfo();

        // The loop points are stored as sample positions, so without a sample rate they cannot be
        // worked out. The same test ends the action for a dismissed menu.
        if (info.sampleRate <= 0.0 || (! setStart && ! setEnd))
            return;

        const double rate = info.sampleRate;

        if (first.autoTempo.get())
        {
            // An auto-tempo clip is laid out in beats, so positions are worked out in beats and
            // turned into source time with the source's own beats per second. That is the divisor
            // below, so zero or less ends the action.
            const double bps = first.getLoopInfoBeatsPerSecond (info);

            if (bps <= 0.0)
                return;

            auto* tempo = first.edit.getTempoSequence().getTempoAt (first.getStartTime());
            const double bpm = tempo != nullptr ? tempo->getBpm() : 120.0;
            // A looping clip knows its start in beats already; otherwise the offset is converted
            // at the tempo at the clip's start. An offset of 2 s at 120 bpm is 4 beats. With a
            // source of 1.5 beats per second at 44100 Hz, the in marker becomes 4 / 1.5 * 44100 =
            // 117600.
            const double startBeats = first.isLooping() ? first.getLoopStartBeats() : first.getOffset() * (bpm / 60.0);

            if (setStart)
                first.loopInfo.setInt64 (ModelIds::inMarker, (juce::int64) (startBeats / bps * rate));

            if (setEnd)
            {
                // The end is the start plus the length before conversion, so both ends share one
                // scale. With 4 beats of start, 8 beats of length and the same source, it falls at
                // 12 / 1.5 = 8 s, or sample 352800.
                const double lengthBeats = first.isLooping() ? first.getLoopLengthBeats() : first.getLengthInBeats();
                first.loopInfo.setInt64 (ModelIds::outMarker, (juce::int64) ((startBeats + lengthBeats) / bps * rate));
            }
        }
        else
        {
            // Without auto-tempo the sum is in seconds, and the offset of a looping clip counts
            // from its loop start. An offset of 1.5 s into a loop that starts at 2 s gives 3.5 s,
            // which is sample 154350 at 44100 Hz.
            const double s = first.getOffset() + (first.isLooping() ? first.getLoopStart() : 0.0);

            if (setStart)
                first.loopInfo.setInt64 (ModelIds::inMarker, (juce::int64) (s * rate));

            if (setEnd)
            {
                // A looping clip can be longer than its loop, and the part beyond it is
                // repetition, so the shorter length is used. A 10 s clip with a 4 s loop and s at
                // 3.5 ends at 7.5 s.
                const double len = first.isLooping() ? std::min (first.getLength(), first.getLoopLength()) : first.getLength();
                first.loopInfo.setInt64 (ModelIds::outMarker, (juce::int64) ((s + len) * rate));
            }
        }

        first.changed();
        return;
    }

    if (is (id, "Beat Points<p>"))
    {
        juce::PopupMenu m;
        m.addItem (5, TRANS("Auto detect tempo"));
        m.addItem (6, TRANS("Double tempo"));
        m.addItem (7, TRANS("Half tempo"));
        m.addSeparator();
        m.addItem (1, TRANS("Auto detect beat points"), true, first.autoDetectBeats.get());
        // This item works in two ways: the slider changes the clip while the menu is open, and
        // closing the menu on it returns 4, which applies the last value. The component refers to
        // the clip directly, so both act on the same one.
        m.addCustomItem (4, std::make_unique<BeatSensitivityComp> (first), nullptr);
        m.addItem (2, TRANS("Add beat points at each beat"));
        m.addSeparator();
        m.addItem (3, TRANS("Clear all beat points"), first.loopInfo.getNumLoopPoints() > 0);

        const int r = showMenuAtButtonUnderMouse (m);

        switch (r)
        {
            // Reads the value the slider left in the shared static, as the slider itself may be
            // gone by now. If the timer has already applied it, nothing is written.
            case 4: BeatSensitivityComp::applyPendingSensitivity (first); break;
            case 1: first.setAutoDetectBeats (! first.autoDetectBeats.get()); break;
            case 5: first.detectTempo(); break;

            case 6:
            case 7:
                // The tempo is changed through the number of beats counted in the same stretch of
                // audio: twice the beats means twice the tempo. The result stays within the 1 to
                // 512 range of the Beats row, so doubling 300 gives 512.
                first.loopInfo.setDouble (ModelIds::numBeats,
                                          juce::jlimit (1.0, 512.0, first.getLoopInfoNumBeats() * (r == 6 ? 2.0 : 0.5)));
                break;

            case 2:
            case 3:
            {
                // Deletes from the last point to the first, so that removing one does not shift
                // the indexes still to come.
                for (int i = first.loopInfo.getNumLoopPoints(); --i >= 0;)
                    first.loopInfo.deleteLoopPoint (i);

                // Clearing or placing points by hand replaces detection, so it is switched off.
                // This happens before the new points are added, which keeps the switch from acting
                // on them.
                if (first.autoDetectBeats.get())
                    first.setAutoDetectBeats (false);

                if (r == 2)
                {
                    const auto info = first.getWaveInfo();
                    // Negative markers mean that none is set: the in marker then counts as the
                    // start of the file and the out marker as its end.
                    const juce::int64 in = std::max<juce::int64> (0, first.loopInfo.getInMarker());
                    const juce::int64 out = first.loopInfo.getOutMarker() < 0 ? info.lengthInSamples : first.loopInfo.getOutMarker();
                    const double beats = first.getLoopInfoNumBeats();

                    // Spaces the points evenly from the in marker. With in at 1000, out at 89200
                    // and 4 beats, they fall at 1000, 23050, 45100 and 67150; the out marker gets
                    // none, since it is where the next round begins. A fractional count keeps its
                    // exact spacing but gives whole points, so 4.5 beats make 4. Adding 0.5 rounds
                    // to the nearest sample.
                    if (info.lengthInSamples > 0 && beats >= 1.0)
                        for (int i = 0; i < (int) beats; ++i)
                            first.loopInfo.addLoopPoint ((juce::int64) (i * (double) (out - in) / beats + (double) in + 0.5), 0);
                }

                // Ends the undo group after the whole replacement, so that a later edit does not
                // join the deletions and additions made here.
                TrackViewHelpers::restartUndoGrouping (first.edit);
                first.changed();
                break;
            }

            default:
                break;
        }
    }
}

//==============================================================================
void WaveAudioClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    // Wave clips take the shared audio clip handling for all their writes; the parts that differ
    // for them are decided there by testing the clip's type.
    AudioClipBaseSelectableClass::setProperty (params);
}
