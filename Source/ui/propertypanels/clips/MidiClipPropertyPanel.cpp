// The MIDI clip panel: its rows and values, their writes, and the menus of its buttons.

#include "MidiClipPropertyPanel.h"
#include "../../render/RenderingHelpers.h"
#include "AudioClipPropertyPanel.h"
#include "MidiCurrentProgramComp.h"
#include "QuantisationChooser.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/ChoicePropertyComp.h"
#include "../../properties/DurationPropertyComp.h"
#include "../../properties/HuePropertyComp.h"
#include "../../properties/StringPropertyComp.h"
#include "../../widgets/MenuHelpers.h"
#include "../../mainwindow/EditTab.h"
#include "../../mainwindow/WindowManager.h"
#include "../../midi/MidiStrip.h"
#include "../../edit/trackitems/TrackItemComponent.h"
#include "../../../misc/QuorvelleApp.h"

#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LiveMidiInjectingAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{

    // Program items are numbered base + bank * 256 + program, so one id carries action, bank and
    // program. Inserting program 5 of bank 2 is 0x10000 + 512 + 5 = 0x10205. Bits 16 to 23 tell
    // the two actions apart, 2 for setting and 1 for inserting.
    constexpr int setProgramBase = 0x20000, insertProgramBase = 0x10000;
    // Ids at the top of the int range can't meet a program id: with 16 banks the largest of those
    // is 0x20000 + 15 * 256 + 127 = 135039.
    constexpr int removeProgramChanges = 2147483647, toggleBankChange = 2147483646;
    // The end of the beat range, counted from 0, in which program changes are removed. An event
    // beyond it would be left in the clip.
    constexpr double wholeRangeBeats = 172800.0;
}

//==============================================================================
juce::Array<MidiClip*> MidiClipSelectableClass::getMidiClips (const SelectableList& list)
{
    return list.getItemsOfType<MidiClip>();
}

juce::StringArray MidiClipSelectableClass::getMultiChannelChoices()
{
    juce::StringArray choices;
    // The position in this list is the stored channel count: 0 is single channel mode, 1 is "1
    // channel" and 16 is "16 channels". getProperty() indexes with maxNumChannels and
    // setProperty() stores the index, so no entry may be put in between.
    choices.add (TRANS("Single channel mode"));

    for (int n = 1; n <= 16; ++n)
        choices.add (juce::String (n) + " " + (n == 1 ? TRANS("channel") : TRANS("channels")));

    return choices;
}

double MidiClipSelectableClass::getVelocityPercentage (float volDb)
{
    // The curve uses the natural exponential, not the usual power of ten. 0 dB gives 134.98589 *
    // exp (-0.3) = 100 %, -20 dB gives about 36.8 %, and -100 dB or less counts as silent.
    // getVolDbForVelocityPercentage() is the inverse, so the two formulas must be changed
    // together.
    return volDb <= -100.0f ? 0.0 : 134.98589 * std::exp (0.05 * ((double) volDb - 6.0));
}

float MidiClipSelectableClass::getVolDbForVelocityPercentage (double percentage)
{
    const float p = (float) percentage * 0.0074081817f;
    // The natural logarithm undoes the exponential above: 50 % gives p = 0.3704 and 20 * ln (p) +
    // 6 = -13.86 dB. Zero has no logarithm and goes straight to -100.
    const float db = p > 0.0f ? 20.0f * std::log (p) + 6.0f : -100.0f;
    // More than 100 % ends at 0 dB. Below about 0.67 % the curve falls under -100 dB and is held
    // there, so 0.5 % is stored as -100 and reads back as 0 %.
    return juce::jlimit (-100.0f, 0.0f, db);
}

bool MidiClipSelectableClass::holdsOneKind (const SelectableList& list)
{
    // The comparison is of exact dynamic classes, so a subclass counts as another kind. An empty
    // list passes and a null item fails.
    for (auto* s : list)
        if (s == nullptr || list.getFirst() == nullptr || typeid (*s) != typeid (*list.getFirst()))
            return false;

    return true;
}

// The caller chooses the name row's ID because one clip is named and several are renamed. Without
// an edit there is nothing to format times with, so the name row stands alone.
void MidiClipSelectableClass::addNameAndTimeRows (UIPropertySet& set, const SelectableList& list, const char* nameID, Edit* edit)
{
    set.addProperty (new StringPropertyComp (PropertyID (nameID), TRANS("Name of the clip"), list, false, false, 2.5f), 0, 0, 8);

    if (edit == nullptr)
        return;

    const int format = getTimeFormatFor (*edit);
    set.addProperty (new DurationPropertyComp (edit, PropertyID ("Start"), TRANS("Start time of the clip"),
                                               list, false, 2.5f, format), 0, 1, 8);
    set.addProperty (new DurationPropertyComp (edit, PropertyID ("Length"), TRANS("Length of the clip"),
                                               list, true, 2.5f, format), 0, 2, 8);
    set.addProperty (new DurationPropertyComp (edit, PropertyID ("End"), TRANS("End time of the clip"),
                                               list, false, 2.5f, format), 0, 3, 8);
    set.addProperty (new DurationPropertyComp (edit, PropertyID ("Offset"),
                                               TRANS("Offset of the clip's contents, relative to its start"),
                                               list, true, 2.5f, format), 0, 4, 8);
}

bool MidiClipSelectableClass::isOneOf (const PropertyID& id, std::initializer_list<const char*> names)
{
    for (auto* n : names)
        if (id == PropertyID (n))
            return true;

    return false;
}

bool MidiClipSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    // MIDI clips may be selected along with clips of any other class; createPropertySetForView()
    // then falls back to the rows common to all clips.
    return other == this || dynamic_cast<const ClipSelectableClass*> (other) != nullptr;
}

bool MidiClipSelectableClass::pasteClipboard (const SelectableList& list, EditViewState* view)
{
    // Pasting needs a single target clip and the view whose cursor gives the position; otherwise
    // the paste is refused with false.
    if (view == nullptr || list.size() != 1 || dynamic_cast<MidiClip*> (list.getFirst()) == nullptr)
        return false;

    // The strip of this clip in the views of the selection manager of this view state
    // pastes into the clip at the cursor.
    SelectionManager* manager = nullptr;

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->editViewState == view)
        {
            manager = sm;
            break;
        }

    if (manager == nullptr)
        return false;

    auto* clip = dynamic_cast<MidiClip*> (list.getFirst());

    if (auto* strip = dynamic_cast<MidiStrip*> (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(),
                                                                                        clip, *manager, true)))
        return strip->pasteFromClipboard();

    // If the clip has no strip among the components of that manager, getMidiStripFor() is asked
    // for one before the paste is given up.
    if (auto* strip = getMidiStripFor (nullptr))
        return strip->pasteFromClipboard();

    return false;
}

//==============================================================================
UIPropertySet MidiClipSelectableClass::createPropertySet (const SelectableList& list)
{
    // Without a view the set has no current program row; the rest is the same.
    return createPropertySetForView (list, nullptr);
}

UIPropertySet MidiClipSelectableClass::createPropertySetForView (const SelectableList& list, EditViewState* view)
{
    // The rows below are for MIDI clips alone, so a mixed selection gets the common set.
    if (! holdsOneKind (list))
        return createCommonClipPropertySet (list);

    UIPropertySet set (list);
    auto* first = list.isEmpty() ? nullptr : dynamic_cast<MidiClip*> (list.getFirst());
    const int n = list.size();

    // The ID depends on the count: "Name" for exactly one clip, "Rename" for the rest.
    addNameAndTimeRows (set, list, n == 1 ? "Name" : "Rename", first != nullptr ? &first->edit : nullptr);

    if (n >= 1)
    {
        set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$",
                                              list, false, 2.5f), 0, 5, 8);
        set.addProperty (new NumberPropertyComp (PropertyID ("MIDI Channel"),
                                                 TRANS("This MIDI channel number for notes in this clip") + "$midichannelforclip",
                                                 list, true, true, 1.0, 16.0, 1.0, 2.0f, 1.0, true, nullptr, true,
                                                 nullptr, nullptr, nullptr), 8, 0, 8);
        set.addProperty (new NumberPropertyComp (PropertyID ("Velocity"),
                                                 TRANS("The scaling factor to apply to the note velocities on the output of this clip"),
                                                 list, true, false, 0.0, 100.0, 0.1, 2.0f, 1.0, true, nullptr, true,
                                                 nullptr, nullptr, nullptr), 8, 1, 7);
        set.addProperty (new QuantisationChooserHolder (list, TRANS("Quantise"),
                                                        TRANS("The type of quantisation to apply. Click to change this, "
                                                              "or use by dragging the cursor up/down"),
                                                        QuantisationChooserHolder::quantiseMode), 16, 0, 8);
        set.addProperty (new NumberPropertyComp (PropertyID ("Amount"),
                                                 TRANS("Lets you adjust how tightly quantised the notes are") + "$quantiseamount",
                                                 list, true, false, 0.0, 100.0, 1.0, 2.5f, 1.0, false, nullptr, true,
                                                 nullptr, nullptr, nullptr), 16, 1, 8);
        set.addProperty (new QuantisationChooserHolder (list, TRANS("Groove"),
                                                        TRANS("The groove template to apply to this clip. Click to change this, "
                                                              "or use by dragging the cursor up/down"),
                                                        QuantisationChooserHolder::grooveMode), 16, 2, 8);
        set.addProperty (new ChoicePropertyComp (PropertyID ("Multi Channel"),
                                                 TRANS("Sets the number of channels to use for overlapping notes"),
                                                 list, getMultiChannelChoices(), nullptr), 16, 3, 8);
        // The Velocity row above is 7 wide from column 8, one less than its neighbours, which
        // leaves column 15 free for this icon.
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 15, 1, 1, 0.5f,
                                   new juce::Path (PredefinedGraphics::getInstance().speaker));
    }

    if (n == 1 && first != nullptr)
    {
        set.addButtonProperty (PropertyID ("Show/Hide MIDI Editor"),
                               TRANS("Shows/hides the MIDI editor for this track") + "$showhidemidieditor", 3, 0, 6, 8);
        set.addButtonProperty (PropertyID ("Insert Program Change<p>"),
                               TRANS("Inserts a program change message into this clip") + "$insertprogramchange", 3, 8, 2, 8);
        set.addButtonProperty (PropertyID ("Delete MIDI Content<p>"), {}, 2, 8, 6, 8);
        // It follows the cursor of an edit window, so only a panel in one has it.
        if (view != nullptr)
            set.addProperty (new MidiCurrentProgramComp (PropertyID ("currentProg"),
                                                         TRANS("Shows the program number in the selected clips at the current cursor position"),
                                                         list), 8, 7, 16);
        set.addButtonProperty (PropertyID ("Looping"), TRANS("Change this clip's loop properties") + "$cliploopingbutton",
                               3, 8, 3, 8);
        set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 8, 4, 8);
        set.addToggleButtonProperty (PropertyID ("Show Note Automation"), TRANS("Shows or hides not automation for this clip"),
                                     1, 8, 5, 8);

        // Rendering takes into a comp needs at least two of them. This button and Merge MIDI Clips
        // share column 16, row 5, which works because they belong to opposite branches of the clip
        // count.
        if (first->getNumTakes (false) > 1)
        {
            set.addButtonProperty (PropertyID ("Create Audio Comp<p>"), TRANS("Creates a new audio clip with rendered takes"),
                                   1, 16, 5, 8);
        }
    }
    else if (n >= 2)
    {
        set.addButtonProperty (PropertyID ("Merge MIDI Clips"),
                               TRANS("Merges the selected MIDI clips together into one single clip") + "$mergemidi", 3, 16, 5, 8);
        set.addButtonProperty (PropertyID ("Create Comp"), TRANS("Combine the selected clips to a new comp clip"), 1, 16, 7, 8);
    }

    set.addButtonProperty (PropertyID ("Render Clip"), TRANS("Render the selected clips to a new audio clip"), 1, 16, 6, 8);
    addCommonClipButtons (set, list, true);
    return set;
}

juce::var MidiClipSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* clip = params.selection.isEmpty() ? nullptr : dynamic_cast<MidiClip*> (params.selection.getFirst());

    // A selection led by another kind of clip is answered by the common clip code.
    if (clip == nullptr)
        return getCommonClipProperty (params);

    const auto& id = params.propertyID;

    // A clip without takes reads as channel 1 without its sequence being asked; other values are
    // held within 1 to 16.
    if (is (id, "MIDI Channel"))
        return clip->getNumTakes (true) == 0 ? 1 : juce::jlimit (1, 16, clip->getSequence().getMidiChannel());

    if (is (id, "Quantise"))
    {
        const int index = clip->getQuantisation().typeIndex;
        // A type index outside the name list gives an empty text instead of a read past its end.
        return juce::isPositiveAndBelow (index, QuantisationType::numTypes) ? QuantisationType::getTypeNames (true)[index]
                                                                            : juce::String();
    }

    // The button shows a speaker, so on means audible. The value is inverted here and inverted
    // back in setProperty().
    if (is (id, "Mute"))                    return ! clip->isMuted();
    if (is (id, "Multi Channel"))           return getMultiChannelChoices()[clip->maxNumChannels.get()];
    if (is (id, "Show Note Automation"))    return clip->isShowingNoteAutomation();
    if (is (id, "Create Audio Comp<p>"))    return {};

    // The button's text follows the clip's state. Since + binds tighter than the conditional,
    // "<p>" is joined to the second text alone.
    if (is (id, "Looping"))
        return clip->isLooping() ? TRANS("Disable Looping") : TRANS("Loop this Clip") + "<p>";

    if (is (id, "Amount"))
    {
        // The whole percent, cut off; the small allowance keeps a stored 0.02f (just
        // under 2 in single precision) from reading 1 %.
        const double a = clip->getQuantisation().getAmount() * 100.0;
        return createValueWithSuffix ((float) a, juce::String ((int) (a + 1.0e-4)) + " %");
    }

    if (is (id, "Velocity"))
    {
        const double p = getVelocityPercentage (clip->getVolumeDb());
        // The number is kept unrounded beside its text, so the row shows one decimal while the
        // value stays exact to float precision.
        return createValueWithSuffix ((float) p, juce::String (p, 1) + "%");
    }

    return getCommonClipProperty (params);
}

//==============================================================================
void MidiClipSelectableClass::showDeleteContentMenu (const juce::Array<MidiClip*>& clips)
{
    juce::PopupMenu m;
    const char* const items[] = { "Delete notes beyond the start of the clip", "Delete notes beyond the end of the clip",
                                  "Delete notes beyond the start and end of clip", "Delete all notes from the clip",
                                  "Delete all controllers from the clip", "Delete all SysEx messages from the clip" };

    // The ids 1 to 6 follow the order of the texts, and the branches below depend on it. For 1 to
    // 3 the id is even used as a pair of flags.
    for (int i = 0; i < 6; ++i)
        addItemWithShortcut (m, TRANS(items[i]), i + 1, 0, nullptr);

    // The menu is shown once and its answer applied to each clip. A dismissed menu gives 0, which
    // matches no branch, so no content is removed.
    const int r = showMenuAtButtonUnderMouse (m);

    for (auto* clip : clips)
    {
        auto& edit = clip->edit;
        auto* um = &edit.getUndoManager();
        edit.restartUndoTransactionTimer();
        auto sequence = clip->getSequence().state;

        auto removeChildrenOfType = [&] (const juce::Identifier& type)
        {
            // Running backwards keeps the indexes still to be visited valid, since removing a
            // child shifts just the ones after it.
            for (int i = sequence.getNumChildren(); --i >= 0;)
                if (sequence.getChild (i).hasType (type))
                    sequence.removeChild (i, um);
        };

        if (r >= 1 && r <= 3)
        {
            // Bit 0 stands for the start and bit 1 for the end: 1 trims before the start, 2 trims
            // after the end, and 3 has both bits set and trims both.
            clip->deleteNotesBeyondEnds ((r & 1) != 0, (r & 2) != 0, um);
        }
        else if (r == 4)
        {
            removeChildrenOfType (ModelIds::NOTE);
        }
        else if (r == 5)
        {
            // Removing the events changes the clip, not what already sounds, so pitch wheel
            // messages also go live to the track. Status 0xe0 + c - 1 addresses channel c, and
            // data bytes 0 and 64 make 64 * 128 = 8192, the wheel's centre.
            removeChildrenOfType (ModelIds::CONTROL);

            // Centre the pitch wheel on every channel, so no note stays bent.
            if (auto* track = dynamic_cast<AudioTrack*> (clip->getTrack()))
                for (int c = 1; c <= 16; ++c)
                    if (! LiveMidiInjectingAudioNode::injectMessage (*track, juce::MidiMessage ((juce::uint8) (0xe0 + c - 1),
                                                                                              (juce::uint8) 0, (juce::uint8) 64)))
                        edit.warnOfWastedMidiMessages (nullptr, track);
        }
        else if (r == 6)
        {
            removeChildrenOfType (ModelIds::SYSEX);
        }
    }
}

void MidiClipSelectableClass::showProgramChangeMenu (MidiClip& clip, EditViewState& view)
{
    auto* track = dynamic_cast<AudioTrack*> (clip.getTrack());
    auto& settings = UserSettings::getInstance();
    // The bank count is a user setting, not part of the clip, and is 1 until another number has
    // been picked.
    const int numBanks = (int) settings.getValue ("numberOfMidiBanks", 1);

    auto programMenu = [&] (int bank, int base)
    {
        juce::PopupMenu m;
        const bool zeroBased = track != nullptr && track->areMidiPatchesZeroBased();

        for (int j = 0; j < 128; ++j)
        {
            // Without an audio track there are no names of its own to ask for, so the General MIDI
            // names stand in.
            const auto name = track != nullptr ? track->getNameForProgramNumber (j, bank)
                                               : TRANS(juce::MidiMessage::getGMInstrumentName (j));
            // Only the label follows the track's zero-based or one-based numbering. The id carries
            // the zero-based program j in either case, so decoding needs no correction.
            addItemWithShortcut (m, juce::String (zeroBased ? j : j + 1) + ".  " + name, base + bank * 256 + j, 0, nullptr);
        }

        return m;
    };

    auto bankMenus = [&] (int base)
    {
        // With a single bank the program list is returned directly, which saves a level of
        // submenus.
        if (numBanks == 1)
            return programMenu (0, base);

        juce::PopupMenu m;

        for (int b = 0; b < numBanks; ++b)
            m.addSubMenu (track != nullptr ? track->getNameForBank (b) : TRANS("Bank") + " " + juce::String (b + 1),
                          programMenu (b, base));

        return m;
    };

    // The cursor is read before the menu opens, and the same value is used for the insertion, so
    // the event lands where the cursor was when the menu was built.
    const double cursor = view.cursorPosition.get();
    // The start belongs to the clip and the end does not: a clip from 10 with length 4 accepts
    // cursor positions from 10 up to just below 14.
    const bool cursorInClip = cursor - clip.getStartTime() >= 0.0 && cursor - clip.getStartTime() < clip.getLength();

    juce::PopupMenu m;
    m.addSubMenu (TRANS("Set the program for this entire clip"), bankMenus (setProgramBase));

    // Outside the clip the entry stays visible but is disabled, so its id 1 can't come back as a
    // choice.
    if (cursorInClip)
        m.addSubMenu (TRANS("Insert a program change at the cursor position"), bankMenus (insertProgramBase));
    else
        addItemWithShortcut (m, TRANS("Insert a program change at the cursor position"), 1, 0, nullptr, false);

    m.addSeparator();
    juce::PopupMenu banks;

    // The ids 50 to 65 stand for 1 to 16 banks, and the current number is ticked. They lie below
    // the program ids and the r > 1000 test further down.
    for (int i = 1; i <= 16; ++i)
        addItemWithShortcut (banks, juce::String (i), 49 + i, 0, nullptr, true, {}, i == numBanks);

    m.addSubMenu (TRANS("Number of banks to display"), banks);
    addItemWithShortcut (m, TRANS("Remove all program-change messages from this clip"), removeProgramChanges, 0, nullptr);
    addItemWithShortcut (m, TRANS("Send bank-change message on program change"), toggleBankChange, 0, nullptr, true, {},
                         clip.getSendBankChange());

    const int r = showMenuAtButtonUnderMouse (m);

    if (r >= 50 && r <= 65)
    {
        // Id 53 stores 4 banks. This returns before any undo step or change notice, because the
        // clip itself is untouched.
        settings.setValue ("numberOfMidiBanks", juce::String (r - 49));
        return;
    }

    if (r == 0)
        return;

    // The undo step begins here, after the dismissed menu and the bank setting have returned, so
    // it is started for choices that concern the clip.
    auto& edit = clip.edit;
    auto* um = &edit.getUndoManager();
    edit.restartUndoTransactionTimer();
    auto& sequence = clip.getSequence();
    const int type = MidiControllerEvent::programChangeType;

    // The two special ids are compared before the r > 1000 test, which they would pass as well and
    // then be decoded as programs.
    if (r == toggleBankChange)
    {
        clip.sendBankChange = ! clip.getSendBankChange();
    }
    else if (r == removeProgramChanges)
    {
        sequence.removeControllerEventsInRange (type, 0.0, wholeRangeBeats, um);
    }
    else if (r > 1000)
    {
        // The reverse of the numbering in programMenu(): 0x20205 gives program 5 and bank 2.
        const int program = r & 0xff, bank = (r >> 8) & 0xff;

        if (((r >> 16) & 0xff) == 1)
        {
            // An insertion leaves the other program changes alone. The cursor is a time in the
            // edit and is converted to a beat in the clip's content. The program is passed
            // multiplied by 128, so program 5 becomes 640.
            sequence.addControllerEvent (type, program * 128, bank, clip.timeToContentBeat (cursor), um);
        }
        else
        {
            // Setting the whole clip first clears the existing program changes; otherwise a later
            // one would take over from the new event at beat 0.
            sequence.removeControllerEventsInRange (type, 0.0, wholeRangeBeats, um);
            sequence.addControllerEvent (type, program * 128, bank, 0.0, um);
        }
    }

    clip.changed();
}

void MidiClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;
    const auto& id = params.propertyID;
    const auto clips = getMidiClips (params.selection);

    if (is (id, "Delete MIDI Content<p>"))
    {
        showDeleteContentMenu (clips);
        return;
    }

    if (is (id, "Merge MIDI Clips"))
    {
        // Merging works on the whole selection at once, so it returns before the loop that treats
        // clips one by one.
        MidiClip::mergeMidiClips (clips);
        return;
    }

    // The editor inside the clip's track, in the first tab that shows the clip's edit.
    if (is (id, "Show/Hide MIDI Editor"))
    {
        if (auto* clip = clips.getFirst())
            if (auto* track = clip->getTrack())
                if (auto* app = QuorvelleApp::getApp())
                    if (auto* tab = app->getWindowManager().findEditTabForEdit (&clip->edit))
                        tab->showOrHideTrackEditor (*track);

        return;
    }

    if (is (id, "Create Audio Comp<p>"))
    {
        // The comp is built from the takes of one clip and needs the view, so any other selection
        // does nothing. In the menu, 2 replaces the clip and 1 leaves it in place.
        if (clips.size() == 1 && params.editViewState != nullptr)
        {
            juce::PopupMenu m;
            m.addItem (1, TRANS("Create a new audio comp clip"));
            m.addItem (2, TRANS("Replace with a new audio comp clip"));

            if (const int r = showMenuAtButtonUnderMouse (m); r != 0)
                createAudioCompFromTakes (*params.editViewState, *clips.getFirst(), r == 2);
        }

        return;
    }

    // Each ID handled in the loop below has to be listed here as well. One that is missing would
    // go to the common clip code and its branch would not be reached.
    if (! isOneOf (id, { "MIDI Channel", "Quantise", "Amount", "Multi Channel", "Insert Program Change<p>",
                         "Velocity", "Mute", "Show Note Automation", "Looping" }))
    {
        setCommonClipProperty (params);
        return;
    }

    for (auto* clip : clips)
    {
        auto& edit = clip->edit;
        auto* um = &edit.getUndoManager();

        if (is (id, "MIDI Channel"))
        {
            // Restarting the transaction timer marks off this change from earlier edits in the
            // undo history.
            edit.restartUndoTransactionTimer();
            clip->getSequence().setMidiChannel ((int) params.value);
        }
        else if (is (id, "Quantise"))
        {
            auto& q = clip->getQuantisation();
            const auto name = params.value.toString();

            // The type is set just when the name differs, so choosing the current one again causes
            // no change.
            if (name != q.getType())
                q.setType (name);
        }
        else if (is (id, "Amount"))
        {
            auto& q = clip->getQuantisation();
            // One-point steps must pass: the threshold sits below a single-precision 1 %.
            float a = (float) (int) params.value * 0.01f;

            // The cast above drops decimals, so 37.8 is taken as 37 %. Going from 49 to 50 is a
            // difference of 0.01 and passes, while an unchanged percentage is not written again.
            if (std::abs (a - q.getAmount()) > 0.005f)
            {
                // Clamping can land on the stored value, hence the second comparison: 150 becomes
                // 1.0, and a clip already at 100 % is left alone.
                a = juce::jlimit (0.0f, 1.0f, a);

                if (a != q.getAmount())
                    q.setAmount (a);
            }
        }
        else if (is (id, "Multi Channel"))
        {
            // An unknown text has index -1 and is clamped to 0, single channel mode.
            const int index = juce::jlimit (0, 16, getMultiChannelChoices().indexOf (params.value.toString()));

            if (index != clip->maxNumChannels.get())
                clip->maxNumChannels = index;
        }
        else if (is (id, "Insert Program Change<p>"))
        {
            if (params.editViewState != nullptr)
                showProgramChangeMenu (*clip, *params.editViewState);
        }
        else if (is (id, "Velocity"))
        {
            edit.restartUndoTransactionTimer();
            // The row works in percent but the clip stores decibels: 100 is written as about 0 dB
            // and 0 as -100 dB.
            const float db = getVolDbForVelocityPercentage ((double) params.value);

            // Writing to the state tree with the undo manager is what makes the change undoable.
            if (db != clip->getVolumeDb())
                clip->state.setProperty (ModelIds::volDb, db, um);
        }
        else if (is (id, "Mute"))
        {
            // The value means audible, the reverse of muted, to match getProperty().
            clip->setMuted (! (bool) params.value);
        }
        else if (is (id, "Show Note Automation"))
        {
            const bool b = (bool) params.value;

            // The flag is part of the clip's state, so showing or hiding note automation can be
            // undone like an edit.
            if (b != clip->isShowingNoteAutomation())
                clip->state.setProperty (ModelIds::showingNoteAutomation, b, um);
        }
        else if (is (id, "Looping"))
        {
            // The value passed in is not used: a press opens the loop menu for the clip, whichever
            // of the two texts the button shows.
            AudioClipBaseSelectableClass::showLoopCountMenu (*clip);
        }
    }
}
