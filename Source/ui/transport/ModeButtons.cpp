// The mode buttons of the transport: loop, punch, automation lock, snap, click, scroll,
// MIDI timecode chase and MIDI learn, each lit while its mode is on.

#include "ModeButtons.h"
#include "TransportComponent.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"

#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // One row per button. The key text is appended to the translated tooltip untranslated, and an
    // actionID of 9999 marks a button without an assignable action.
    struct ModeInfo { const char* name; const char* tooltip; const char* key; int actionID; };

    // Indexed by ButtonType, so the rows must stay in the order of that enum: loop is row 0,
    // midiLearn row 7. A row added or moved here needs the same change in the enum and in the
    // cells table of resized().
    const ModeInfo modeInfo[] =
    {
        { "Loop",       "Toggle looping of playback", " %%turn looping on/off%%$looptogglebutton", 51 },
        { "Punch",      "Toggles recording punch in/out based on mark-in/mark-out positions", " %%turn punch-in on/off%%$punchtogglebutton", 52 },
        { "Auto Lock",  "Locks automation curves to clips", "%%turn lock automation to clip on/off%%$autolock", 9999 },
        { "Snap",       "Turns snapping on/off when dragging clips", " %%turn snapping on/off%%$snaptogglebutton", 54 },
        { "Click",      "Enables the metronome click", "", 53 },
        { "Scroll",     "Whether the display should continuously scroll when playing", "$scrolltogglebutton", 57 },
        { "MTC",        "Chase Incoming MTC On/Off", "$extmtc$", 55 },
        { "MIDI Learn", "Turns MIDI learn mode on/off to automatically assign parameters to MIDI controls", "$midilearn", 9999 }
    };

    // The type is left unnamed because only the ButtonFactory signature needs it. The new button
    // belongs to the caller, which puts it in the OwnedArray.
    StandardButton* createDefaultButton (int, const juce::String& name, const juce::String& tooltip, int actionID)
    {
        if (actionID == 9999)
            return new StandardButton (name, nullptr, 3, tooltip, 0.4f);

        auto* b = new MidiLearnButton (name, nullptr, 3, tooltip, 0.4f);
        b->setSingleAssignment (actionID, {});
        return b;
    }

    /** Where the edit keeps a mode: the view-state tree, or the click track's tree,
        with the undo manager its cached value is bound to.
    */
    struct ModeValue
    {
        // A ValueTree is a handle to shared data, so writing through this copy changes the edit's
        // own state.
        juce::ValueTree tree;
        juce::Identifier property;
        juce::UndoManager* undo;

        // A property that was never set reads as a void var and so as false; the first flip() then
        // turns the mode on.
        bool get() const    { return (bool) tree.getProperty (property); }
        void flip()         { tree.setProperty (property, ! get(), undo); }
    };

    // Meant for punch, autoLock, mtc and click only. Any other type falls to the default case and
    // would read or flip the click track, so loop, snap and scroll must go through the view state
    // instead. Only autoLock carries the undo manager; with the null pointer of the others a flip
    // can't be undone.
    ModeValue getModeValue (Edit& edit, int type)
    {
        // A missing child is created without an undo manager, so merely reading a mode adds no
        // undo step.
        auto view = edit.state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);

        switch (type)
        {
            case ModeButtons::punch:    return { view, ModelIds::recordPunchInOut, nullptr };
            case ModeButtons::autoLock: return { view, ModelIds::automationLocked, &edit.getUndoManager() };
            case ModeButtons::mtc:      return { view, ModelIds::midiTimecodeEnabled, nullptr };
            default:                    return { edit.state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr), ModelIds::active, nullptr };
        }
    }

    void stopRecording (TransportControl& t)
    {
        if (t.recording)
            t.stop (false, false, true, false);
    }
}

//==============================================================================
ModeButtons::ModeButtons (EditViewState& vs, TransportControl& t, ButtonFactory factory)
    : viewState (vs), transport (t)
{
    // The factory comes in as an argument because a virtual method called from this constructor
    // would not reach the subclass.
    if (! factory)
        factory = createDefaultButton;

    // Buttons are added in enum order, which is what lets buttons[type] and indexOf() convert
    // between a button and its type.
    for (int i = 0; i < numButtons; ++i)
    {
        auto& info = modeInfo[i];
        auto* b = buttons.add (factory (i, TRANS(info.name), TRANS(info.tooltip) + info.key, info.actionID));
        addAndMakeVisible (b);
        b->addListener (this);
    }

    startTimer (250);
}

ModeButtons::~ModeButtons()
{
    stopTimer();
}

int ModeButtons::getActionID (int type)
{
    // A type outside 0 .. 7 gives 9999, the same answer as for autoLock and midiLearn, which have
    // no action.
    return juce::isPositiveAndBelow (type, (int) numButtons) ? modeInfo[type].actionID : 9999;
}

// Reads the live state, never a button's highlight, so the result also holds for a mode changed
// elsewhere. MIDI learn is asked through a static call and does not depend on this edit.
bool ModeButtons::isModeOn (int type) const
{
    auto& edit = viewState.edit;

    switch (type)
    {
        case loop:      return viewState.loopPlayback.get();
        case punch:     return getModeValue (edit, punch).get();
        case autoLock:  return getModeValue (edit, autoLock).get();
        case snap:      return viewState.snapToTimecode.get();
        case click:     return edit.isClickTrackActive();
        case scroll:    return viewState.scrollWhenPlaying.get();
        case mtc:       return getModeValue (edit, mtc).get();
        case midiLearn: return MidiLearn::isActive();
        default:        return false;
    }
}

void ModeButtons::timerCallback()
{
    // Restarting the timer matters when a click calls this directly: the next poll then comes a
    // full 250 ms after that refresh.
    startTimer (250);

    for (int i = 0; i < numButtons; ++i)
        buttons[i]->setHighlighted (isModeOn (i));
}

void ModeButtons::buttonClicked (juce::Button* clicked)
{
    // A button of another class casts to null, which is not in the array, so indexOf() gives -1
    // and the click is ignored.
    const int type = buttons.indexOf (dynamic_cast<StandardButton*> (clicked));

    if (type < 0)
        return;

    // While MIDI learn is on, a click on an assignable button must not switch its mode. The two
    // exempt types are the ones with action id 9999; without the exemption for midiLearn, this
    // button could not turn learning off again.
    if (MidiLearn::isActive() && type != autoLock && type != midiLearn)
        return;

    auto& edit = viewState.edit;
    auto* b = buttons[type];

    switch (type)
    {
        case loop:
            // A running recording is stopped before looping changes, so the change is never made
            // in the middle of a take; punch does the same.
            stopRecording (transport);
            viewState.setLoopPlayback (! viewState.loopPlayback.get());
            // Read back after the set, so the button shows what the view state holds, not what was
            // asked for.
            b->setHighlighted (viewState.loopPlayback.get());
            break;

        case punch:
            stopRecording (transport);
            getModeValue (edit, punch).flip();
            b->setHighlighted (isModeOn (punch));
            break;

        case autoLock:
            getModeValue (edit, autoLock).flip();
            b->setHighlighted (isModeOn (autoLock));
            break;

        case snap:
            viewState.setSnapToTimecode (! viewState.snapToTimecode.get());
            b->setHighlighted (viewState.snapToTimecode.get());
            break;

        case click:
            getModeValue (edit, click).flip();
            // The call is virtual: in the transport bar it also recolours the icons at once,
            // without waiting for the next tick.
            timerCallback();
            break;

        case scroll:
            viewState.enableScrollWhenPlaying (! viewState.scrollWhenPlaying.get());
            timerCallback();
            break;

        case mtc:
            // Switched through EditMidiSync and not by flipping the tree. The highlight is not
            // touched here, so it follows at the next poll, within 250 ms.
            EditMidiSync::setMidiTimecodeEnabled (edit, ! isModeOn (mtc));
            break;

        case midiLearn:
            MidiLearn::setActive (! MidiLearn::isActive());
            timerCallback();
            break;

        default:
            break;
    }
}

void ModeButtons::resized()
{
    // One pair per type in enum order, giving the first two numbers for getTransportGridCell(). No
    // pair may occur twice, or two buttons would cover each other.
    static constexpr int cells[numButtons][2] =
    {
        { 0, 5 },   // loop
        { 4, 6 },   // punch
        { 0, 6 },   // auto lock
        { 0, 7 },   // snap
        { 4, 5 },   // click
        { 4, 7 },   // scroll
        { 4, 8 },   // mtc
        { 0, 8 }    // midi learn
    };

    // A button taken out of its parent is still owned by the array but is not placed.
    for (int i = 0; i < numButtons; ++i)
        if (buttons[i]->getParentComponent() != nullptr)
            buttons[i]->setBounds (getTransportGridCell (*this, cells[i][0], cells[i][1], 4, 1, 13, 4, 0, 0));
}

//==============================================================================
TransportBarModeButtons::TransportBarModeButtons (EditViewState& vs, TransportControl& t)
    : ModeButtons (vs, t, createBarButton)
{
    // This list is the display order: the first four fill the upper row, the rest the lower one.
    // It holds plain pointers; the buttons stay owned by the base class.
    for (int type : { loop, snap, scroll, midiLearn, click, autoLock, punch, mtc })
    {
        layoutOrder.add (buttons[type]);
        // -1 equals neither 0 nor 1, so the first timerCallback() colours every button.
        shownColours.add (-1);
    }

    // Sets highlights and colours straight away; the timer started by the base constructor would
    // leave the icons uncoloured for the first 250 ms.
    timerCallback();
}

StandardButton* TransportBarModeButtons::createBarButton (int type, const juce::String& name,
                                                          const juce::String& tooltip, int actionID)
{
    // Stays null for mtc, whose button is made without a shape, as the default buttons are. The
    // predefined graphics are copied, so each button gets a path of its own.
    juce::Path* shape = nullptr;

    switch (type)
    {
        case loop:      shape = createGlyphPath (0xf021); break;
        case autoLock:  shape = createGlyphPath (0xf023); break;
        case snap:      shape = createGlyphPath (0xf076); break;
        case punch:     shape = new juce::Path (PredefinedGraphics::getInstance().punch); break;
        case click:     shape = new juce::Path (PredefinedGraphics::getInstance().metronome); break;
        case scroll:    shape = new juce::Path (PredefinedGraphics::getInstance().scroll); break;
        case midiLearn: shape = new juce::Path (PredefinedGraphics::getInstance().midiLearn); break;
        case mtc:       break;
        default:        shape = new juce::Path(); break;
    }

    if (actionID == 9999)
        return new StandardButton (name, shape, 4, tooltip, 0.8f);

    auto* b = new MidiLearnButton (name, shape, 4, tooltip, 0.6f);
    b->setSingleAssignment (actionID, {});
    return b;
}

void TransportBarModeButtons::resized()
{
    // Integer division drops the remainders. At a height of 41 the upper row gets 20 pixels and
    // the lower one 41 - 20 = 21, so no gap is left below; at a width of 203 each column is 50
    // wide and 3 pixels stay free on the right.
    const int c = getWidth() / 4, top = getHeight() / 2;

    for (int i = 0; i < layoutOrder.size(); ++i)
    {
        const int col = i % 4;
        const bool lower = i >= 4;
        layoutOrder[i]->setBounds (col * c, lower ? top : 0, c, lower ? getHeight() - top : top);
    }
}

void TransportBarModeButtons::timerCallback()
{
    // The base class must run first, since it updates the highlights that the loop compares.
    ModeButtons::timerCallback();
    auto& sc = schemeColours;

    for (int i = 0; i < layoutOrder.size(); ++i)
    {
        auto* b = layoutOrder[i];
        const int shown = b->isHighlighted() ? 1 : 0;

        // Colours are set only when a state has changed, so the regular poll causes no repaint
        // here while nothing happens.
        if (shownColours[i] != shown)
        {
            shownColours.set (i, shown);
            b->setColours (nullptr, shown != 0 ? &sc.glowAtCC : &sc.dimmedTextColour);
            b->repaint();
        }
    }
}
