// One input slot of an audio track's header.
#include "InputDeviceComponent.h"
#include "TrackComponent.h"
#include "TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../widgets/LevelMeterComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"
#include "../../projects/PresetOperations.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

#include <map>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    // Collects the playback context's input instances, wave inputs before MIDI ones, and gives an
    // empty list when the edit has no context. createInputMenu() relies on that order to place its
    // submenu ahead of the first MIDI device.
    juce::Array<InputDeviceInstance*> getAllInstances (Edit& edit)
    {
        juce::Array<InputDeviceInstance*> result;

        if (auto* c = getPlaybackContext (edit))
        {
            for (auto* i : c->waveInputs)  result.add (i);
            for (auto* i : c->midiInputs)  result.add (i);
        }

        return result;
    }

    const char* moveInputDescription = "move input";

    /** The device's alias when it has one, else its name: what the user knows it by. */
    juce::String getAliasOrName (const InputDevice& d)
    {
        return d.getAlias().trim().isNotEmpty() ? d.getAlias() : d.getName();
    }

    /** The armed state of each instance of a list, by the name the user knows its device
        by; several instances of one name keep their states in the list's order.
    */
    using ArmedStatesByName = std::map<juce::String, std::vector<bool>>;

    // Two devices both known as "Mic", the first armed and the second not, give the entry "Mic" ->
    // {true, false}. Names are used as keys, not pointers, so the record can be matched against
    // the list as it stands after a rebuild.
    ArmedStatesByName recordArmedStates (const juce::OwnedArray<InputDeviceInstance>& instances)
    {
        ArmedStatesByName states;

        for (auto* i : instances)
            states[getAliasOrName (i->owner)].push_back (i->recordingEnabled);

        return states;
    }

    /** Gives every instance of the list the state recorded under its name (the n-th
        instance of a name takes the n-th state); an instance beyond what was recorded,
        such as one added since, counts as disarmed. An instance whose state changes stops
        the recording it makes, or, newly armed while the transport records, punches in;
        nothing is stored in the edit.
    */
    void putBackArmedStates (const juce::OwnedArray<InputDeviceInstance>& instances, const ArmedStatesByName& states)
    {
        // Counts how many instances of each name have been passed so far. The post-increment below
        // gives the first one n = 0, the second n = 1, and so on, matching the order in which
        // recordArmedStates() pushed them.
        std::map<juce::String, size_t> seen;

        for (auto* i : instances)
        {
            const auto name = getAliasOrName (i->owner);
            const auto n = seen[name]++;
            const auto recorded = states.find (name);
            // The order of the tests matters: the name must be found before its vector is read,
            // and n checked against the size before it is used as an index. With {true, false}
            // recorded for "Mic", a third "Mic" has n = 2 and comes out disarmed.
            const bool armed = recorded != states.end() && n < recorded->second.size() && recorded->second[n];

            i->setRecordingEnabled (armed, false);
        }
    }

    /** The inputs an input preset names, one entry a slot from the first: the "name" of
        each INPUT of an INPUTS content, or, for a track's inputs saved as a preset (a
        TRACK), the device in each of its slots below its "maxInputs" (empty for an empty
        slot). A track has no more slots than the engine's, so entries beyond them go.
    */
    juce::StringArray getInputPresetEntries (const juce::ValueTree& preset)
    {
        // A preset without children gives an invalid tree here, which matches neither type below,
        // so the result is an empty list and inputPresetDropped() then does nothing.
        const auto content = preset.getChild (0);
        juce::StringArray entries;

        if (content.hasType (ModelIds::INPUTS))
        {
            for (const auto& input : content)
                if (input.hasType (ModelIds::INPUT))
                    entries.add (input[ModelIds::name].toString());
        }
        else if (content.hasType (ModelIds::TRACK))
        {
            // A content with no "maxInputs" property reads as 0 and is raised to 1, so the first
            // slot is looked at in any case; a larger number than the engine has slots is cut down
            // to that limit.
            const int slots = juce::jlimit (1, (int) AudioTrack::numInputSlots, (int) content[ModelIds::maxInputs]);

            for (int slot = 0; slot < slots; ++slot)
                entries.add (content[AudioTrack::getInputDeviceIdentifier (slot)].toString());
        }

        // The count given may reach past the end of the list: JUCE clips the range, so a list that
        // is already short enough stays as it is.
        entries.removeRange (AudioTrack::numInputSlots, entries.size());
        return entries;
    }

    /** Refuses (with a warning) the track's own output as its input. */
    bool acceptsAsInputOf (AudioTrack* track, InputDeviceInstance& instance)
    {
        // Compares addresses, so it is this very track's audio or MIDI output that is refused; the
        // output of another track passes. With no track there is nothing to compare against and
        // the instance is accepted.
        if (track != nullptr
             && (&instance.owner == &track->getWaveInputDevice() || &instance.owner == (InputDevice*) &track->getMidiInputDevice()))
        {
            UIInteraction::showWarningBox (TRANS("Can't add input!"), TRANS("You can't add a track's output to its own input!"));
            return false;
        }

        return true;
    }
}

//==============================================================================
InputDeviceComponent::RecButton::RecButton (InputDeviceComponent& o)
    : juce::Button ({}), owner (o)
{
    component = this;
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAssignment (TRANS("Arm"), armActionID);
}

// Builds the button as a box with a pointed right end, inset by one pixel. For a 30 x 30 button
// with a tipLength of 11.5, the straight edges run from x = 1 to 16.5 and the tip is at (28, 15).
// The owner must set tipLength before this runs.
void InputDeviceComponent::RecButton::resized()
{
    const float c = (float) juce::jmax (getWidth() - 2, 0), d = (float) juce::jmax (getHeight() - 2, 0);
    shape.clear();
    shape.startNewSubPath (1.0f, 1.0f);
    shape.lineTo (c - tipLength, 1.0f);
    shape.lineTo (c, d / 2.0f + 1.0f);
    shape.lineTo (c - tipLength, d + 1.0f);
    shape.lineTo (1.0f, d + 1.0f);
    shape.closeSubPath();
    shapeOutline.clear();
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (shapeOutline, shape);
}

void InputDeviceComponent::RecButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const bool on = getToggleState();
    const auto fill = on ? schemeColours.muteButton : schemeColours.light;
    const auto dot = on ? schemeColours.schemeTextColour : schemeColours.muteButton;

    if (auto* m = TrackViewHelpers::getMethods (*this))
        m->drawRecordButton (g, shape.getBounds(), shape, shapeOutline, fill, on);

    const auto b = shape.getBounds();
    // R is the dot's diameter, half the button's height but at most 6 pixels: a height of 8 gives
    // 4, a height of 20 gives 6. The dot sits 2 pixels left of the shape's centre, away from the
    // pointed end.
    const float R = (float) juce::jmin (juce::roundToInt (getHeight() / 2.0f), 6);
    g.setColour (dot);
    g.fillEllipse (b.getCentreX() - 2.0f - R / 2.0f, b.getCentreY() - R / 2.0f, R, R);

    if (isMouseOver || isButtonDown)
    {
        g.setColour (withAlphaByte (schemeColours.light, 0x33));
        g.fillPath (shape);
    }

    paintOverlay (g, getLocalBounds());
}

juce::String InputDeviceComponent::RecButton::getTooltip()
{
    return TRANS("Click to enable/disable recording from this input device");
}

Track* InputDeviceComponent::RecButton::getTrack() const
{
    return owner.trackComponent.getTrack();
}

juce::String InputDeviceComponent::RecButton::getMidiAssignableDescription() const
{
    return getTrackDisplayName (*this) + TRANS("Arm");
}

//==============================================================================
InputDeviceComponent::InputDeviceComponent (Edit& e, SelectionManager& sm, TrackComponent& tc, int index)
    : edit (e), editState (e.state), selectionManager (sm), trackComponent (tc), inputIndex (index)
{
    // The button has to exist before updateInputInfo() runs, since that method and resized() use
    // it without a check. It starts as a hidden child and is shown once the slot has an input.
    recButton = std::make_unique<RecButton> (*this);
    addChildComponent (*recButton);
    recButton->addListener (this);
    updateInputInfo();
    selectionManager.addChangeListener (this);
    // Listeners hear only of later changes, so the callback is run once by hand to pick up the
    // present selection. It ignores its argument, which is why null will do.
    changeListenerCallback (nullptr);
    setRepaintsOnMouseActivity (true);
    editState.addListener (this);
}

InputDeviceComponent::~InputDeviceComponent()
{
    // Both listeners go first, so that no callback can reach updateInputInfo() once the button and
    // the meter it uses are gone.
    editState.removeListener (this);
    selectionManager.removeChangeListener (this);
    levelMeter.reset();
    recButton.reset();
}

juce::Button& InputDeviceComponent::getRecButton() const noexcept   { return *recButton; }

AudioTrack* InputDeviceComponent::getAudioTrack() const
{
    return dynamic_cast<AudioTrack*> (trackComponent.getTrack());
}

// Finds the instance that feeds this slot by searching on every call; the component keeps no
// pointer to it. Null means that the track is not an audio track, that there is no playback
// context, or that the slot is empty, so callers have to check the result.
InputDeviceInstance* InputDeviceComponent::getInputInstance() const
{
    auto* track = getAudioTrack();

    if (track == nullptr)
        return nullptr;

    for (auto* i : getAllInstances (edit))
        if (i->getTargetTrack() == track && i->getTargetIndex() == inputIndex)
            return i;

    return nullptr;
}

// The suffix tells a track's two outputs apart: a device known as "Bass" is shown as "Bass (A)"
// for the audio output and "Bass (M)" for the MIDI one. inputPresetDropped() also matches preset
// entries against this form, so changing the suffixes changes which presets find their inputs.
juce::String InputDeviceComponent::getShownName (InputDevice& d)
{
    auto name = getAliasOrName (d);

    if (d.getDeviceType() == InputDevice::trackWaveDevice)  name << " (A)";
    if (d.getDeviceType() == InputDevice::trackMidiDevice)  name << " (M)";

    return name;
}

// Brings the name, meter, arm button and selection mark in line with the engine. The listeners and
// the editing methods call it freely: the meter is rebuilt and the layout redone only when the
// shown name has changed.
void InputDeviceComponent::updateInputInfo()
{
    auto* instance = getInputInstance();
    bool nowSelected = false;

    if (instance != nullptr)
    {
        const auto name = getShownName (instance->owner);

        if (name != getName())
        {
            setName (name);
            repaint();
            levelMeter.reset();

            bool stereo = false;

            // Two meter channels are shown only for a real wave device that has both a left and a
            // right channel (indices of 0 or more). Track outputs and MIDI devices get a single
            // one.
            if (auto* wave = dynamic_cast<WaveInputDevice*> (&instance->owner))
                stereo = wave->getDeviceType() == InputDevice::waveDevice
                          && wave->getLeftChannel() >= 0 && wave->getRightChannel() >= 0;

            levelMeter = std::make_unique<HorizontalLevelMeterComp> (instance->owner.levelMeasurer, TRANS("Current input level"), stereo);
            levelMeter->setInterceptsMouseClicks (false, true);
            addAndMakeVisible (*levelMeter);
            // These two calls come after the meter has been created because both test for it: the
            // first picks its colour, and the second gives it bounds, builds the box behind it and
            // copies the new name into displayName.
            lookAndFeelChanged();
            resized();
        }

        recButton->setVisible (true);
        // Sent without notification, as a notified change would arrive in buttonClicked() and
        // toggle the arming that is merely being displayed here.
        recButton->setToggleState (instance->recordingEnabled, juce::dontSendNotification);
        nowSelected = selectionManager.isSelected (&instance->owner);
    }
    else
    {
        recButton->setVisible (false);
        levelMeter.reset();

        // The component's name doubles as the mark of a filled slot. Once it is empty, further
        // calls for an empty slot skip the repaint and the layout.
        if (getName().isNotEmpty())
        {
            setName ({});
            repaint();
            resized();
        }
    }

    if (nowSelected != isSelected)
    {
        isSelected = nowSelected;
        repaint();
    }
}

// A text brightness of 0.6 or more stores black, anything darker stores white. paint() tests the
// stored colour in the same way and fills the meter's backdrop with the opposite one, so the two
// places have to change together.
void InputDeviceComponent::lookAndFeelChanged()
{
    if (levelMeter != nullptr)
        meterColour = TrackViewHelpers::perceivedBrightness (schemeColours.schemeTextColour) >= 0.6f ? juce::Colours::black
                                                                                                        : juce::Colours::white;
}

// Lays out the slot from its size, whether a meter exists, and the name. At 100 x 30 with a meter,
// the arm button is 30 wide and starts at bx = 70, its tip is 98.5 - 87 = 11.5 long, and the meter
// gets the bounds (4, 17, 62, 9), which leaves the upper half for the name.
void InputDeviceComponent::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    tagPath.clear();
    tagPath.startNewSubPath (1.5f, 1.5f);
    tagPath.lineTo (0.87f * w, 1.5f);
    tagPath.lineTo (w - 1.5f, h / 2.0f);
    tagPath.lineTo (0.87f * w, h - 1.5f);
    tagPath.lineTo (1.5f, h - 1.5f);
    tagPath.closeSubPath();
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    tagOutline.clear();
    stroke.createStrokedPath (tagOutline, tagPath);

    recButton->tipLength = (w - 1.5f) - 0.87f * w;
    // The button takes 30% of the width, but not less than 14 pixels, and never more than the
    // component has: a width of 40 gives 14 rather than 12, and a width of 10 gives 10.
    const int bw = juce::jmin (getWidth(), juce::jmax (14, juce::roundToInt (0.3f * w)));
    recButton->setBounds (getWidth() - bw, 0, bw, getHeight());
    const int bx = getWidth() - bw;

    meterBackdrop.clear();
    boxPath.clear();
    boxOutline.clear();

    if (levelMeter != nullptr)
    {
        const int free = juce::jmax (0, bx - 4);
        // A meter with little room is hidden but kept, so paint() still draws the box for an
        // assigned input while the name gets the full height.
        levelMeter->setVisible (free > 10);
        const int H = juce::jmax (0, getHeight() - 4), half = H / 2;
        // Below a height of 20 (H < 16) the meter uses the whole height from y = 4; from 20
        // upwards it takes the lower half only. At a height of 20, H = 16 and half = 8, so the
        // meter starts at y = 12.
        const int top = H < 16 ? 4 : half + 4;
        const int rowH = H < 16 ? H : H - half;
        meterBackdrop.addRoundedRectangle (3.0f, (float) top - 1.0f, (float) juce::jmax (0, free - 2),
                                           (float) juce::jmax (0, rowH - 2), 2.0f);
        levelMeter->setBounds (4, top, juce::jmax (0, free - 4), juce::jmax (0, rowH - 4));

        const float x1 = (float) juce::jmin (bx - 1, 1);
        const float x2 = (float) juce::jmax (bx - 2, 0) + x1;
        juce::Path box;
        box.addRectangle (x1, 1.0f, x2 - x1, (float) juce::jmax (getHeight() - 2, 0));
        boxPath = UserSettings::getInstance().getBool ("renderLowDetail", false) ? box : box.createPathWithRoundedCorners (2.0f);
        stroke.createStrokedPath (boxOutline, boxPath);
    }

    displayName = getName();

    // With 19 pixels or less beside the button, a name that contains digits is cut down to them,
    // so "Input 12" shows as "12". A name without digits is kept whole.
    if (bx <= 19 && displayName.containsAnyOf ("0123456789"))
        displayName = displayName.retainCharacters ("0123456789");

    // setBounds() triggers resized() only when the size changes, but the tip can change on its
    // own: at widths of 40 and 44 the button is 14 wide both times, while tipLength goes from 3.7
    // to 4.22. Without this call the old shape would stay.
    recButton->resized();
}

void InputDeviceComponent::paint (juce::Graphics& g)
{
    auto* m = TrackViewHelpers::getMethods (*this);
    const int bx = recButton->getX();

    if (levelMeter != nullptr)
    {
        // The assigned-input box: the colour is all but transparent when not lit, so the
        // name drawn over it keeps the header's contrast in every scheme.
        if (m != nullptr)
            m->drawRecordButton (g, boxPath.getBounds(), boxPath, boxOutline, schemeColours.light, false);

        g.setColour (TrackViewHelpers::perceivedBrightness (meterColour) >= 0.6f ? juce::Colours::black : juce::Colours::white);
        g.fillPath (meterBackdrop);
    }
    else if (m != nullptr)
    {
        m->drawInputShape (g, tagPath, tagOutline, withAlphaByte (schemeColours.background, 0x4c));
    }

    if (isMouseOverOrDragging (false))
    {
        g.setColour (withAlphaByte (schemeColours.light, 0x33));
        g.fillPath (levelMeter != nullptr ? boxPath : tagPath);
    }

    // The name gets the space above a visible meter, else nearly the full height. At a height of
    // 30 the meter starts at 17, which leaves 13 pixels for the text; at a height of 18 it starts
    // at 4, and the test below drops the name altogether.
    const int limit = levelMeter != nullptr && levelMeter->isVisible() ? levelMeter->getY() : getHeight() - 1;

    if (limit >= 11)
    {
        const int th = limit - 4;
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (juce::jmin (0.9f * th, 11.0f));
        g.drawFittedText (displayName, 2, 3, bx - 3, th, juce::Justification::centred, juce::jmax (1, th / 10), 0.9f);
    }
}

// Drawn after the children, so that the selection outline and the drop highlight lie over the
// meter and the arm button instead of being covered by them.
void InputDeviceComponent::paintOverChildren (juce::Graphics& g)
{
    if (isSelected)
    {
        g.setColour (schemeColours.red);
        g.strokePath (tagPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (dropHighlight)
    {
        const auto c = getLocalBounds().getCentre().toFloat();
        g.setGradientFill (juce::ColourGradient (withAlphaByte (schemeColours.red, 0xcc), c.x, c.y,
                                                 schemeColours.red.withAlpha ((juce::uint8) 0), -10.0f, -10.0f, true));
        g.fillPath (tagPath);
    }
}

//==============================================================================
void InputDeviceComponent::toggleArm()
{
    // Passes true where putBackArmedStates() passes false, the form that stores nothing in the
    // edit. With an empty slot nothing is toggled and only the display is refreshed.
    if (auto* instance = getInputInstance())
        instance->setRecordingEnabled (! instance->recordingEnabled, true);

    updateInputInfo();
}

void InputDeviceComponent::buttonClicked (juce::Button*)
{
    // When this returns true the click has been used up, and the input must not be armed or
    // disarmed as well.
    if (recButton->triggerAssignment())
        return;

    toggleArm();
}

// An empty slot opens the menu at once. On a filled slot the first plain click only selects the
// device, with menuSuppressed holding back the menu in mouseUp(); a click on a device that is
// already selected leaves the flag clear, so the menu opens on release. A popup click selects and
// opens the menu straight away.
void InputDeviceComponent::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = menuSuppressed = false;
    auto* instance = getInputInstance();

    if (instance == nullptr)
    {
        showInputMenu();
        return;
    }

    const bool wasSelected = selectionManager.isSelected (&instance->owner);
    selectionManager.select (&instance->owner, false);

    if (Mods::isPopupClick (e))
        showInputMenu();
    else if (! wasSelected)
        menuSuppressed = true;
}

void InputDeviceComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The drag starts once per press, after 5 pixels, and only for a slot that has an input to
    // move. The description string is what isInterestedInDragSource() recognises, and
    // itemDropped() finds the input through the component passed as the source.
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= 5 && ! dragStarted && getInputInstance() != nullptr)
    {
        dragStarted = menuSuppressed = true;

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            container->startDragging (moveInputDescription, this, juce::ScaledImage(), false);
    }
}

void InputDeviceComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && ! menuSuppressed)
        showInputMenu();

    dragStarted = menuSuppressed = false;
}

// Leaves out the tracks' own outputs, which the menu offers in its two track submenus. A device's
// position in this list plus 1 is its menu id, and inputMenuFinished() builds the list again to
// decode it, so both calls depend on the same order.
juce::Array<InputDeviceInstance*> InputDeviceComponent::getMenuInputs() const
{
    juce::Array<InputDeviceInstance*> result;

    for (auto* i : getAllInstances (edit))
        if (! i->owner.isTrackDevice())
            result.add (i);

    return result;
}

juce::Colour InputDeviceComponent::getInputItemColour()
{
    // The scheme's green, darkened on bright containers so that it reads on them.
    const auto green = schemeColours.green;

    // Scales the three colour channels by 5/7 and keeps the alpha: a green channel of 0.7 becomes
    // 0.5.
    if (schemeColours.containerBackground.getPerceivedBrightness() > 0.6f)
        return juce::Colour::fromFloatRGBA (green.getFloatRed() * 5.0f / 7.0f, green.getFloatGreen() * 5.0f / 7.0f,
                                            green.getFloatBlue() * 5.0f / 7.0f, green.getFloatAlpha());

    return green;
}

// Builds the menu whose ids inputMenuFinished() decodes: 1 and up for devices, 1000 to 1003 for
// the single actions, 4001 to 4004 for the number of inputs, 5000 and up for audio tracks, 6000
// and up for MIDI tracks. The ranges must stay apart, so device ids have to remain below 1000 and
// track indices below 1000 too.
juce::PopupMenu InputDeviceComponent::createInputMenu()
{
    auto* instance = getInputInstance();
    auto* track = getAudioTrack();
    juce::PopupMenu m;

    if (instance != nullptr && getHeight() <= 20)
    {
        m.addItem (1003, TRANS("Record"), true, instance->recordingEnabled);
        m.addSeparator();
    }

    m.addItem (1000, "<" + TRANS("No input") + ">", true, instance == nullptr);
    m.addSeparator();

    juce::PopupMenu audioTracks, midiTracks;
    const auto tracks = edit.getTracksOfType<AudioTrack>();

    for (int i = 0; i < tracks.size(); ++i)
    {
        // The track cannot feed itself, so it is left out, but the others keep their place in the
        // full list: for the second of three tracks the items are "1." with id 5000 and "3." with
        // id 5002.
        if (tracks[i] == track)
            continue;

        const auto text = juce::String (i + 1) + ". " + tracks[i]->getName();
        audioTracks.addItem (5000 + i, text);
        midiTracks.addItem (6000 + i, text);
    }

    const auto inputs = getMenuInputs();
    bool submenusAdded = false;

    for (int i = 0; i < inputs.size(); ++i)
    {
        auto& d = inputs[i]->owner;

        // Puts the audio tracks between the wave and the MIDI devices, as soon as the first MIDI
        // device turns up. When there is none, the block after the loop adds them at the end.
        if (d.isMidi() && ! submenusAdded)
        {
            m.addSubMenu (TRANS("Audio Tracks"), audioTracks);
            m.addSeparator();
            submenusAdded = true;
        }

        addColouredItemWithShortcut (m, getAliasOrName (d), i + 1,
                                     getInputItemColour(), true, inputs[i] == instance);
    }

    if (! submenusAdded)
    {
        m.addSubMenu (TRANS("Audio Tracks"), audioTracks);
        m.addSeparator();
    }

    m.addSubMenu (TRANS("MIDI Tracks"), midiTracks);
    m.addSeparator();

    juce::PopupMenu numInputs;

    for (int i = 1; i <= 4; ++i)
        numInputs.addItem (4000 + i, juce::String (i), true, track != nullptr && track->maxInputs.get() == i);

    m.addSubMenu (TRANS("Number of inputs"), numInputs);
    m.addSeparator();
    m.addItem (1001, TRANS("Assign all inputs to consecutive tracks"));
    addItemWithShortcut (m, TRANS("Enable/Disable all devices for recording"), 1002,
                         getBuiltInCommandID ("Arm or disarm all input devices"), TrackViewHelpers::getCommandManager());
    return m;
}

void InputDeviceComponent::showInputMenu()
{
    if (dragStarted)
        return;

    // Set before the menu opens, so that the mouse release belonging to the same press does not
    // open it a second time.
    menuSuppressed = true;

    if (getAudioTrack() == nullptr)
        return;

    // The component can be deleted while the menu is open, so the result is passed on through the
    // safe pointer and no member is touched after the menu returns.
    juce::Component::SafePointer<InputDeviceComponent> safe (this);
    const int result = showMenuAtButtonUnderMouse (createInputMenu());

    if (safe != nullptr)
        safe->inputMenuFinished (result);
}

// Finishes a change of assignment: stores it in the edit, restarts playback, and refreshes the
// display last, because updateInputInfo() reads the instances from the playback context.
void InputDeviceComponent::commonEnding()
{
    edit.storeInputDeviceAssignments();
    edit.restartPlayback();
    updateInputInfo();
}

// Carries out the chosen menu item. The single actions return early; what remains either picks a
// target instance or, for id 1000, leaves it null, and the shared end then swaps the slot's input
// for that target.
void InputDeviceComponent::inputMenuFinished (int result)
{
    menuSuppressed = true;
    auto* track = getAudioTrack();
    auto* current = getInputInstance();

    if (result == 0 || track == nullptr)
        return;

    if (result == 1003)
    {
        toggleArm();
        return;
    }

    if (result == 1002)
    {
        TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Arm or disarm all input devices"));
        return;
    }

    if (result > 4000 && result < 5000)
    {
        track->setMaxInputs (result - 4000);
        // Id 4002 asks for two inputs. Lowering the number can remove this very component, so the
        // method returns without using it again.
        trackComponent.updateInputComponents();
        return;
    }

    if (result == 1001)
    {
        const auto tracks = edit.getTracksOfType<AudioTrack>();
        // Hands the wave inputs out from this track onwards, one per track and into slot 0: for
        // the track at index 2, three inputs go to the tracks at 2, 3 and 4. MIDI inputs are left
        // alone, and nothing is stored or restarted when there was no wave input to assign.
        int n = tracks.indexOf (track);
        bool any = false;

        if (auto* c = getPlaybackContext (edit))
            for (auto* i : c->waveInputs)
            {
                i->setTargetTrack (tracks[n], 0);
                ++n;
                any = true;
            }

        if (any)
            commonEnding();

        return;
    }

    InputDeviceInstance* target = nullptr;

    if (result >= 5000 && result < 7000)
    {
        const auto tracks = edit.getTracksOfType<AudioTrack>();
        // Turns the id back into the track index that createInputMenu() added: 5002 is the audio
        // output and 6002 the MIDI output of the track at index 2.
        auto* source = tracks[result >= 6000 ? result - 6000 : result - 5000];
        auto* c = getPlaybackContext (edit);

        if (source == nullptr || c == nullptr)
            return;

        InputDevice& device = result >= 6000 ? (InputDevice&) source->getMidiInputDevice()
                                              : (InputDevice&) source->getWaveInputDevice();

        device.setEnabled (true);

        // Giving the output an instance rebuilds the context's graph: the inputs are
        // armed afterwards as they were before, known by their names, and the new one,
        // which was not there to be recorded, comes up disarmed.
        const auto waveStates = recordArmedStates (c->waveInputs);
        const auto midiStates = recordArmedStates (c->midiInputs);

        // A track output that already has an instance is reused, so picking it again does not add
        // a second one. The instance is looked up afterwards in both cases.
        if (c->getInputFor (device) == nullptr)
        {
            if (device.isMidi())
                c->addMidiInputDeviceInstance (device);
            else
                c->addWaveInputDeviceInstance (device);
        }

        putBackArmedStates (c->waveInputs, waveStates);
        putBackArmedStates (c->midiInputs, midiStates);

        target = c->getInputFor (device);
    }
    else if (result != 1000)
    {
        // Device ids start at 1, since 0 means that the menu was dismissed; id 3 is therefore the
        // entry at index 2. An index outside the list gives null.
        target = getMenuInputs()[result - 1];
    }

    // Choosing the input the slot already has, or "No input" for an empty slot, changes nothing,
    // so playback is not interrupted.
    if (target == current)
        return;

    if (current != nullptr)
    {
        // Read before the removal, since changes to the edit's state can lead to
        // updateInputInfo(), which clears isSelected once the slot is empty.
        const bool wasShownSelected = isSelected;
        current->removeFromTracks();

        if (wasShownSelected)
            selectionManager.deselectAll();
    }

    if (target != nullptr)
    {
        if (! canAcceptInput (*target))
            return;

        // An input feeds one slot of the edit at a time, so taking it here takes it
        // from the slot it fed: the user is told, as that slot empties out of view.
        auto* previousTrack = target->getTargetTrack();
        target->setTargetTrack (track, inputIndex);
        selectionManager.select (&target->owner, false);

        // The message appears only when the input really came from another slot and the engine has
        // put it in this one; a first assignment needs no explanation.
        if (previousTrack != nullptr && target->getTargetTrack() == track && target->getTargetIndex() == inputIndex)
            BubbleController::showBubbleMessage (getInputMovedText (target->owner, *previousTrack, *track), this);
    }

    commonEnding();
}

// The names replace the placeholders after translation, so a translation can put them wherever its
// sentence needs them. The text for a move within one track has no YZZY, and the second
// replacement then changes nothing.
juce::String InputDeviceComponent::getInputMovedText (InputDevice& input, AudioTrack& from, AudioTrack& to)
{
    const auto text = &from == &to ? TRANS("XZZX has moved here from another input slot of this track")
                                   : TRANS("XZZX has moved here from the track \"YZZY\": an input feeds one track at a time");

    return text.replace ("XZZX", getShownName (input)).replace ("YZZY", from.getName());
}

bool InputDeviceComponent::canAcceptInput (InputDeviceInstance& instance)
{
    return acceptsAsInputOf (getAudioTrack(), instance);
}

void InputDeviceComponent::inputPresetDropped (const juce::ValueTree& preset)
{
    CRASH_TRACER;
    const auto entries = getInputPresetEntries (preset);
    auto* track = getAudioTrack();

    if (track == nullptr || entries.isEmpty())
        return;

    // A preset of fewer inputs than the track has takes the surplus selectors away, this
    // one among them perhaps: what follows holds the edit and the track, not this.
    juce::Component::SafePointer<InputDeviceComponent> safe (this);
    auto& e = edit;
    int firstSlot = inputIndex;

    // A preset with one entry fills the slot it was dropped on. A longer one describes the whole
    // track: it sets the number of inputs and starts at slot 0, whichever slot received the drop.
    if (entries.size() > 1)
    {
        track->setMaxInputs (entries.size());
        trackComponent.updateInputComponents();
        firstSlot = 0;
    }

    // The engine keeps the number of inputs while one of them records: the slots it
    // refused stay empty.
    const int usedSlots = track->maxInputs.get();
    bool assigned = false;

    for (int k = 0; k < entries.size(); ++k)
    {
        const auto& name = entries[k];
        const int slot = firstSlot + k;

        // An empty entry leaves its slot as it is but still counts as a position: "Mic", "",
        // "Line" go to slots 0 and 2. Had the track stayed at two inputs, "Line" would be skipped.
        if (name.isEmpty() || slot >= usedSlots)
            continue;

        // From the last to the first: the slot ends with the first input of that name.
        const auto instances = getAllInstances (e);

        for (int i = instances.size(); --i >= 0;)
        {
            auto* instance = instances[i];

            // An entry may hold the device's own name or the name shown to the user, alias and
            // suffix included. The check for the track's own output comes second, so its warning
            // box appears only for an input the preset names.
            if ((instance->owner.getName() == name || getShownName (instance->owner) == name)
                 && acceptsAsInputOf (track, *instance))
            {
                instance->setTargetTrack (track, slot);
                assigned = true;
            }
        }
    }

    // With no entry matched to an input there is no assignment to store, and playback carries on
    // undisturbed.
    if (! assigned)
        return;

    e.storeInputDeviceAssignments();
    e.restartPlayback();

    if (safe != nullptr)
        updateInputInfo();
}

//==============================================================================
juce::String InputDeviceComponent::getTooltip()
{
    return TRANS("Shows the input device for this track - click to select the device or change it") + "$pertrackinput$";
}

void InputDeviceComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* instance = getInputInstance();
    const bool nowSelected = instance != nullptr && selectionManager.isSelected (&instance->owner);

    if (nowSelected != isSelected)
    {
        isSelected = nowSelected;
        repaint();
    }

    updateInputInfo();
}

void InputDeviceComponent::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&)
{
    // Reacts to a change in any INPUTDEVICE node of the edit, not just this slot's, because an
    // input taken by another slot may have left this one. updateInputInfo() works out whether
    // anything differs here.
    if (t.hasType (ModelIds::INPUTDEVICE))
        updateInputInfo();
}

bool InputDeviceComponent::isInterestedInDragSource (const SourceDetails& d)
{
    return d.description == juce::var (moveInputDescription) || isDraggedPresetOfType (d, inputPreset);
}

void InputDeviceComponent::itemDragEnter (const SourceDetails& d)
{
    // A slot dragged over itself gets no highlight, and as itemDropped() acts only while the
    // highlight is on, letting go there does nothing. A preset is let through even when this
    // component is the drag's source.
    if (d.sourceComponent.get() == this && ! isDraggedPresetOfType (d, inputPreset))
        return;

    dropHighlight = true;
    repaint();
}

void InputDeviceComponent::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void InputDeviceComponent::itemDropped (const SourceDetails& d)
{
    // Dropping a preset can reduce the track's inputs and delete this component, so the highlight
    // is cleared at the end only if it still exists.
    juce::Component::SafePointer<InputDeviceComponent> safe (this);

    if (dropHighlight)
    {
        // Null when the drag did not start at an input slot, as with a preset; the drop then falls
        // through to the preset branch.
        auto* source = dynamic_cast<InputDeviceComponent*> (d.sourceComponent.get());

        if (auto* instance = source != nullptr ? source->getInputInstance() : nullptr)
        {
            if (canAcceptInput (*instance))
            {
                // The move comes first, so that the source slot's refresh finds its input gone and
                // clears its name and meter. commonEnding() then stores the change and refreshes
                // this slot.
                instance->setTargetTrack (getAudioTrack(), inputIndex);
                source->updateInputInfo();
                selectionManager.select (&instance->owner, false);
                commonEnding();
            }
        }
        else if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (d.description.getObject());
                 holder != nullptr && isDraggedPresetOfType (d, inputPreset))
        {
            inputPresetDropped (holder->tree);
        }
    }

    if (safe != nullptr)
    {
        dropHighlight = false;
        repaint();
    }
}
