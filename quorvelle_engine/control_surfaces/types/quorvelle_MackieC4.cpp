// The Mackie C4 driver: its state, what it sends to the device and how it reads the device.
#include "quorvelle_MackieC4.h"
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>
#include <cstring>

namespace quorvelle_engine
{

using namespace SurfaceDriverHelpers;

namespace
{
    // Fader position that a push on a level pot sets in mixer mode, on the 0 to 1 scale that
    // potValues uses.
    constexpr float c4ZeroDbPosition = 0.7408182f;
    constexpr int numPots = 32;
    // Column 55 is the gap after the last of the eight cells, so leaving it out loses no text.
    constexpr int rowWidth = 56;    // columns 0 .. 55 of a row are used; 55 is never sent

    /** Guards updateDisplayAndPots against the calls it causes itself. */
    bool isUpdatingDisplay = false;

    // The index is the pot number, and runFunction switches on the same number, so entries must
    // not be moved without changing the cases there and the pot numbers in updateFunctionLights. A
    // slash splits a name over the two display rows: "Fit/Tracks" shows "Fit" above "Tracks".
    const char* const functionNames[numPots] =
    {
        "Proj.", "Sett.", "Edit", "Fit/Tracks", "Fit/Edit", "Big/Meters", "Show/Inputs", "Show/Filts",
        "Loop", "Punch", "Click", "Snap", "E-to-E", "Scroll", "Chase", "TC/Mode",
        "Cut", "Copy", "Paste", "Delete", "Mark-In", "Mark-Out", "Undo", "Redo",
        "Rtz", "Stop", "Play", "Record", "<<", ">>", "Auto/Play", "Auto/Rec."
    };

    // Compares the start of a message with a pattern, where a negative entry matches whatever byte
    // is there. The length is not checked here, so the caller must first make sure that data holds
    // at least as many bytes as the pattern.
    bool bytesMatch (const juce::uint8* data, std::initializer_list<int> expected)
    {
        int i = 0;

        for (auto b : expected)
        {
            if (b >= 0 && data[i] != (juce::uint8) b)
                return false;

            ++i;
        }

        return true;
    }
}

//==============================================================================
MackieC4::MackieC4 (ExternalControllerManager& m)
    : ControlSurface (m)
{
    surfaceName = "Mackie C4";
    needsMidiInput = true;
    needsMidiOutput = true;
    // This count fits track select, the starting mode, with one track per pot. enterMode and
    // pluginSelectionChanged change it later, as the other modes use the pots differently.
    numChannels = 32;
    // A display cell is seven columns wide and the last is kept blank as a gap, which leaves six
    // for text.
    trackNameLength = 6;
    numParameterSlots = 32;
    parameterLabelLength = 6;
    auxLabelLength = 6;
    usesAuxBanks = true;
}

MackieC4::~MackieC4()
{
    // Both callbacks use members of this object, so neither may be left pending once destruction
    // begins.
    stopTimer();
    cancelPendingUpdate();
}

// Gives the full name with its slash, or an empty string for a pot outside 0 to 31.
const char* MackieC4::getFunctionName (int pot)
{
    return juce::isPositiveAndBelow (pot, numPots) ? functionNames[pot] : "";
}

//==============================================================================
void MackieC4::initialiseDevice (bool)
{
    // The standard MIDI identity request. acceptMidiMessage sets identityReceived when the reply
    // arrives, and until then handleAsyncUpdate sends no text.
    sendBytes (*this, { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 });

    // Zero marks a column as not yet sent. sendDisplayRow turns zeros in the wanted text into
    // spaces, so after this each column differs from what was sent and the rows go out in full.
    std::memset (sentText, 0, sizeof (sentText));
    std::memset (wantedText, 0, sizeof (wantedText));
    triggerAsyncUpdate();

    mode = Mode::trackSelect;
    pluginLocked = relockPending = false;
    trackOffset = 0;

    for (int pot = numPots; --pot >= 0;)
    {
        // No ring is ever set to -1, so the setPotRing call below cannot be skipped as unchanged
        // and the device is told to switch the ring off.
        potRingStates[pot] = -1;
        potValues[pot] = 0.0f;
        setPotRing (pot, -1.0f);
    }

    // Set to true first because setSignalMetersEnabled returns early when nothing changes. This
    // way the messages that turn the meters off are really sent, whatever state the device was in.
    metersEnabled = true;
    setSignalMetersEnabled (false);
    updateDisplayAndPots();
}

void MackieC4::shutDownDevice()
{
    sendBytes (*this, { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x63, 0xf7 });
    // From here on no text is sent and buttons and pots are ignored, until a new identity reply
    // arrives.
    identityReceived = false;
}

void MackieC4::updateOtherIndicators()
{
    updateButtonLights();
    updateDisplayAndPots();
}

//==============================================================================
void MackieC4::sendRing (int pot, int state)
{
    // Each ring has its own controller number, starting at 0x20, so pot 3 uses 0x23. States above
    // 11 are sent as 11, which is how the lit state 12 from setPotLight reaches the device.
    if (juce::isPositiveAndBelow (pot, numPots))
        send (*this, juce::MidiMessage (0xb0, (0x20 + pot) & 0x7f, juce::jmin (state & 0x0f, 11)));
}

// Sends a ring only when its state differs from the last one stored, which keeps repeated
// refreshes from flooding the MIDI output. Indexes 32 to 39 are stored too, but sendRing drops
// them.
void MackieC4::setRingState (int pot, int state)
{
    if (! juce::isPositiveAndBelow (pot, 40) || potRingStates[pot] == state)
        return;

    potRingStates[pot] = state;
    sendRing (pot, state);
}

// Shows a value from 0 to 1 as ring states 1 to 11: 0 gives 1, 0.5 gives 6 and 1 gives 11. A
// negative value or NaN gives state 0, so callers pass -1 to switch a ring off.
void MackieC4::setPotRing (int pot, float value)
{
    int state = 0;

    if (value >= 0.0f && ! std::isnan (value))
        state = juce::jlimit (1, 11, (int) std::nearbyint (value * 10.0f + 1.0f));

    setRingState (pot, state);
}

// Uses the ring as an on/off lamp. State 12 lies outside the 1 to 11 of setPotRing, so the stored
// state tells a lit lamp from a value at maximum.
void MackieC4::setPotLight (int pot, bool lit)
{
    setRingState (pot, lit ? 12 : 0);
}

// Does nothing unless the state changes, so updateDisplayAndPots can call it on each refresh
// without sending the sixteen messages again.
void MackieC4::setSignalMetersEnabled (bool on)
{
    if (on == metersEnabled)
        return;

    metersEnabled = on;

    // The meters sit on the odd pots, which are the pan pots of mixer mode: k = 3 addresses pot 7.
    for (int k = 0; k < 16; ++k)
        sendBytes (*this, { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x20, 2 * k + 1, on ? 0x02 : 0x00, 0xf7 });

    if (! on)
    {
        // The text the meters covered goes to the device again.
        for (int pot = 1; pot < numPots; pot += 2)
            std::memset (sentText[pot / 8][1] + 7 * (pot % 8), 0, 7);

        triggerAsyncUpdate();
    }
}

// Writes one cell of the wanted text and leaves the sending to handleAsyncUpdate, so a run of
// changes can go out together. Pots outside 0 to 31 and rows other than 0 and 1 are ignored, which
// callers such as clearAuxSend rely on.
void MackieC4::setDisplaySegment (int pot, int row, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (pot, numPots) || ! juce::isPositiveAndBelow (row, 2))
        return;

    auto cell = toDeviceText (text).substring (0, 7);
    const int n = cell.length();

    // Centres short text: "Pan" has three letters, so (7 - 3) / 2 = 2 spaces go in front and
    // padding adds two behind. Text of six or seven letters starts at the left edge.
    if (7 - n > 1)
        cell = juce::String::repeatedString (" ", (7 - n) / 2) + cell;

    cell = cell.paddedRight (' ', 7);

    auto* dest = wantedText[pot / 8][row] + 7 * (pot % 8);

    for (int i = 0; i < 6; ++i)
        dest[i] = (char) cell[i];

    // The seventh column stays blank even for a seven-letter text, so that neighbouring cells
    // don't run together. sendDisplayRow may draw a divider in this column.
    dest[6] = ' ';
    triggerAsyncUpdate();
}

void MackieC4::handleAsyncUpdate()
{
    // The wanted text is kept, not lost: the identity reply triggers this update again and the
    // rows are then compared and sent.
    if (! identityReceived)
        return;

    for (int d = 0; d < 4; ++d)
        for (int r = 0; r < 2; ++r)
            sendDisplayRow (d, r);
}

// Sends one row of one of the four displays as a single SysEx message that runs from the first to
// the last changed column. Unchanged columns in between are sent along with it.
void MackieC4::sendDisplayRow (int d, int r)
{
    auto* wanted = wantedText[d][r];
    auto* sent = sentText[d][r];

    for (int i = 0; i < rowWidth; ++i)
        if (wanted[i] == 0)
            wanted[i] = ' ';

    if (mode == Mode::mixer)
    {
        // Dividers go in the gap columns after pots 1, 3 and 5, since each mixer channel takes two
        // neighbouring pots. They are put in before the comparison, so they count as part of the
        // text.
        wanted[13] = wanted[27] = wanted[41] = '|';
    }
    else if (mode == Mode::pluginParameters && d == 0 && owner != nullptr
              && (owner->parameterBankStart == 0 || owner->parameterBankStart == 1))
    {
        // Bank start 0 puts the divider in column 13, after pot 1, and bank start 1 puts it in
        // column 6, after pot 0. It thus moves with the parameters as the bank scrolls by one.
        wanted[13 - 7 * owner->parameterBankStart] = '|';
    }

    int first = -1, last = -1;

    for (int i = 0; i < rowWidth; ++i)
    {
        if (wanted[i] != sent[i])
        {
            if (first < 0)
                first = i;

            last = i;
        }
    }

    if (first < 0)
        return;

    // The whole row is stored before the test below. If column 55 is the sole difference nothing
    // is sent, and the next update won't find that same difference again.
    std::memcpy (sent, wanted, rowWidth);

    if (first > 54)
        return;

    juce::MemoryBlock data;
    // The position byte counts on from row 0 into row 1: column 5 of row 1 is 5 + 56 = 61. The
    // largest value is 54 + 56 = 110, which still fits a MIDI data byte.
    const juce::uint8 header[] = { 0xf0, 0x00, 0x00, 0x66, 0x17, (juce::uint8) (0x30 + d), (juce::uint8) (first + 56 * r) };
    data.append (header, sizeof (header));
    // The end is included, hence the + 1: changes in columns 5 to 10 send six characters.
    data.append (wanted + first, (size_t) (juce::jmin (last, 54) - first + 1));
    const juce::uint8 end = 0xf7;
    data.append (&end, 1);
    send (*this, juce::MidiMessage (data.getData(), (int) data.getSize()));
}

//==============================================================================
void MackieC4::updateDisplayAndPots()
{
    if (isUpdatingDisplay)
        return;

    // The flag goes back to false on leaving the method, whichever way it is left.
    const juce::ScopedValueSetter<bool> busy (isUpdatingDisplay, true);

    // Done before any text is written: leaving the mixer clears the sent text under the meters, so
    // the new mode's cells there are sent even where they match the old text.
    setSignalMetersEnabled (mode == Mode::mixer);

    switch (mode)
    {
        case Mode::trackSelect:
        {
            for (int p = numPots; --p >= 0;)
                setPotRing (p, -1.0f);

            for (int i = 0; i < numPots; ++i)
            {
                auto* track = manager.getChannelTrack (trackOffset + i);
                setDisplaySegment (i, 0, track != nullptr ? shortenName (track->getName(), 6) : juce::String());
                setDisplaySegment (i, 1, {});
            }

            break;
        }

        case Mode::pluginSelect:
        {
            for (int p = numPots; --p >= 0;)
                setPotRing (p, -1.0f);

            if (auto* track = manager.getChannelTrack (selectedTrackIndex))
            {
                juce::Array<AudioFilter*> filters;

                if (auto* list = track->getFilterList())
                    filters = list->getFilters();

                for (int i = 0; i < numPots; ++i)
                {
                    // A juce::Array returns a null pointer for an index past its end, so pots
                    // beyond the last filter get blank cells.
                    auto* f = filters[i];
                    setDisplaySegment (i, 0, f != nullptr ? shortenName (f->getShortName(), 6) : juce::String());
                    setDisplaySegment (i, 1, {});
                }
            }

            break;
        }

        case Mode::pluginParameters:
            if (owner != nullptr)
                owner->updateDeviceStateAndParameters();
            break;

        case Mode::mixer:
            if (! isSafeRecording() && owner != nullptr)
                owner->changeFaderBank (0, bankFollowsSelectedTrack);
            break;

        case Mode::auxSends:
            if (! isSafeRecording() && owner != nullptr)
            {
                owner->changeFaderBank (0, bankFollowsSelectedTrack);

                // Checked again because changeFaderBank has run in between.
                if (! isSafeRecording() && owner->surface != nullptr)
                {
                    owner->auxBank = juce::jlimit (-1, 7, owner->auxBank);
                    auxSendBankChanged (owner->auxBank);
                    owner->updateAuxSends();
                }
            }
            break;

        case Mode::functions:
            for (int i = 0; i < numPots; ++i)
            {
                // The rings are switched off here and updateFunctionLights lights them afterwards.
                // In the other order the lamps would be wiped out.
                const juce::String name (functionNames[i]);
                const int slash = name.indexOfChar ('/');
                setDisplaySegment (i, 0, slash < 0 ? name : name.substring (0, slash));
                setDisplaySegment (i, 1, slash < 0 ? juce::String() : name.substring (slash + 1));
                setPotRing (i, -1.0f);
            }

            updateFunctionLights();
            break;
    }

    updateButtonLights();
}

// Sends all six lights each time, with no stored state to compare. The two arrays are paired by
// index, and the notes are those handleButton receives from the same buttons. The lock light stays
// on while a lock is merely waiting in relockPending.
void MackieC4::updateButtonLights()
{
    const bool lights[] = { mode == Mode::trackSelect || mode == Mode::pluginSelect || mode == Mode::pluginParameters,
                            mode == Mode::mixer,
                            mode == Mode::auxSends,
                            mode == Mode::functions,
                            pluginLocked || relockPending,
                            mode == Mode::pluginParameters && pluginBypassed };
    const int notes[] = { 0x05, 0x06, 0x07, 0x08, 0x03, 0x04 };

    for (int i = 0; i < 6; ++i)
        send (*this, juce::MidiMessage (0x90, notes[i], lights[i] ? 0x7f : 0x00));
}

// Lights the pots whose function is a switch. The numbers are indexes into functionNames, so 8 is
// "Loop" and 31 is "Auto/Rec.".
void MackieC4::updateFunctionLights()
{
    if (mode != Mode::functions || editViewState == nullptr)
        return;

    auto& view = *editViewState;
    auto& edit = view.edit;
    auto& record = getAutomationRecordManager (edit);

    setPotLight (8, view.loopPlayback.get());
    setPotLight (9, edit.isRecordPunchInOut());
    setPotLight (10, edit.isClickTrackActive());
    setPotLight (11, view.snapToTimecode.get());
    // Counts as on when the property has not been set.
    setPotLight (12, (bool) edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::endToEnd, true));
    setPotLight (13, view.scrollWhenPlaying.get());
    setPotLight (14, edit.isMidiTimecodeEnabled());
    setPotLight (30, record.isReadingAutomation());
    setPotLight (31, record.isWritingAutomation());
}

//==============================================================================
void MackieC4::moveFader (int channel, float position)
{
    if (mode != Mode::mixer || ! juce::isPositiveAndBelow (2 * channel, numPots))
        return;

    // Channel 5 is shown on pot 10. The position is also stored in potValues, so the next turn of
    // the pot starts from where the fader now stands.
    potValues[2 * channel] = position;
    setPotRing (2 * channel, position);
}

void MackieC4::movePanPot (int channel, float pan)
{
    if (mode != Mode::mixer || ! juce::isPositiveAndBelow (2 * channel + 1, numPots))
        return;

    // Maps a pan of -1 to 1 onto the pot's 0 to 1, so 0.5 becomes 0.75. handleRotation applies the
    // reverse.
    const float value = pan * 0.5f + 0.5f;
    potValues[2 * channel + 1] = value;
    setPotRing (2 * channel + 1, value);
}

void MackieC4::moveAuxSend (int channel, const char*, float position)
{
    // The first eight pots choose the bus, so channel 0 is on pot 8 and channel 23 on pot 31.
    const int pot = channel + 8;

    if (mode != Mode::auxSends || ! juce::isPositiveAndBelow (pot, numPots))
        return;

    potValues[pot] = position;
    setDisplaySegment (pot, 1, getGainText (positionToDecibels (position)));
    setPotRing (pot, position);
}

void MackieC4::clearAuxSend (int channel)
{
    const int pot = channel + 8;

    // Indexes up to 39 pass this test, but setDisplaySegment and sendRing both ignore those above
    // 31, so just the stored ring state changes for them.
    if (mode != Mode::auxSends || ! juce::isPositiveAndBelow (pot, 40))
        return;

    setDisplaySegment (pot, 1, {});

    if (potRingStates[pot] != 0)
    {
        potRingStates[pot] = 0;
        sendRing (pot, 0);
    }
}

void MackieC4::faderBankChanged (int, const juce::StringArray& names)
{
    const juce::String sevenSpaces ("       ");

    if (mode == Mode::mixer)
    {
        for (int k = 0; k < 16; ++k)
        {
            // A juce::StringArray gives an empty string past its end, so a bank with fewer than 16
            // names blanks the remaining pairs of cells.
            const auto name = names[k];

            if (name.isNotEmpty())
            {
                setDisplaySegment (2 * k, 1, name);
                setDisplaySegment (2 * k, 0, TRANS ("Level"));
                setDisplaySegment (2 * k + 1, 0, TRANS ("Pan"));
            }
            else
            {
                for (int row = 0; row < 2; ++row)
                {
                    setDisplaySegment (2 * k, row, sevenSpaces);
                    setDisplaySegment (2 * k + 1, row, sevenSpaces);
                }
            }
        }
    }
    else if (mode == Mode::auxSends)
    {
        for (int p = 0; p < numPots; ++p)
            setPotRing (p, -1.0f);

        if (editViewState == nullptr)
            return;

        // Comes after the loop that switches the rings off, so that the lamp of the current bus is
        // lit again.
        setPotLight (auxBankPot, true);

        for (int i = 0; i < 8; ++i)
        {
            auto busName = EditMidiSync::getAuxBusName (editViewState->edit, i);

            // Buses without a name are numbered from 1, so bus 0 shows as "Bus #1", which just
            // fills the six usable columns.
            if (busName.isEmpty())
                busName = TRANS ("Bus") + " #" + juce::String (i + 1);

            setDisplaySegment (i, 0, busName);
            setDisplaySegment (i, 1, {});
        }

        for (int j = 0; j < 24; ++j)
        {
            const auto name = names[j];
            setDisplaySegment (8 + j, 0, name.isNotEmpty() ? name : sevenSpaces);
            setDisplaySegment (8 + j, 1, sevenSpaces);
        }
    }
}

void MackieC4::channelLevelChanged (int channel, float level)
{
    if (mode != Mode::mixer)
        return;

    // The meter of a channel is on its pan pot, the odd one of the pair.
    const int b = 2 * channel + 1;

    if (b < 0 || b > 63)
        return;

    const int v = juce::jlimit (0, 12, (int) std::nearbyint (level * 12.0f));
    // The status byte picks a group of eight pots, the high half of the data byte the pot within
    // it and the low half the level. Channel 5 at level 0.5 is pot 11 with v = 6, so 0xd1 and 0x36
    // are sent.
    send (*this, juce::MidiMessage (0xd0 + b / 8, (b % 8) * 0x10 + v));
}

void MackieC4::parameterSlotChanged (int slot, const ParameterSlotState& state)
{
    if (mode != Mode::pluginParameters || ! juce::isPositiveAndBelow (slot, numPots))
        return;

    // Keeps the pot in step with the parameter, because handleRotation adds its steps to this
    // stored value.
    potValues[slot] = state.value;
    setPotRing (slot, state.value);
    setDisplaySegment (slot, 0, juce::String (juce::CharPointer_UTF8 (state.label)));
    setDisplaySegment (slot, 1, juce::String (juce::CharPointer_UTF8 (state.valueText)));
}

void MackieC4::clearParameterSlot (int slot)
{
    if (mode != Mode::pluginParameters || ! juce::isPositiveAndBelow (slot, numPots))
        return;

    potValues[slot] = 0.0f;
    setPotRing (slot, -1.0f);
    setDisplaySegment (slot, 0, "       ");
    setDisplaySegment (slot, 1, "       ");
}

void MackieC4::auxSendBankChanged (int auxBank)
{
    if (mode != Mode::auxSends)
        return;

    // The old lamp goes off before the new one goes on, so choosing the same bus again leaves it
    // lit. A bank of -1 lights nothing, as setRingState ignores it.
    setPotLight (auxBankPot, false);
    setPotLight (auxBank, true);
    auxBankPot = auxBank;
}

// Moves on to the parameters when a plugin is selected while tracks or plugins are being browsed.
// A lock that applyLockRelease had set aside becomes active again here. The mixer, aux and
// functions modes stay as they are.
void MackieC4::pluginSelectionChanged()
{
    if (mode == Mode::trackSelect || mode == Mode::pluginSelect)
    {
        numChannels = 16;
        mode = Mode::pluginParameters;
        pluginLocked = relockPending;
        relockPending = false;
        updateButtonLights();
    }
    else if (mode == Mode::pluginParameters)
    {
        pluginLocked = relockPending;
        relockPending = false;
    }
}

void MackieC4::pluginBypassChanged (bool isBypassed)
{
    pluginBypassed = isBypassed;
    updateButtonLights();
}

void MackieC4::timerCallback()
{
    // The timer keeps running until the identity reply has arrived and there is an owner. It then
    // stops, so the refresh happens once per start.
    if (! identityReceived || owner == nullptr)
        return;

    stopTimer();
    owner->updateDeviceStateAndParameters();
}

//==============================================================================
void MackieC4::acceptMidiMessage (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    // Drops empty messages and those that don't begin with a status byte, so the code below can
    // read data[0].
    if (size <= 0 || data[0] < 0x80)
        return;

    if (data[0] == 0xf0)
    {
        if (size == 18 && bytesMatch (data, { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x01 }))
        {
            // On this message the device is set up from scratch, with mode, text and rings reset.
            // The timer then repeats the parameter refresh once the identity is known.
            initialiseDevice (true);

            if (owner != nullptr)

                owner->updateDeviceStateAndParameters();

            startTimer (500);
            return;
        }

        // The identity reply. The two -1 entries let bytes 8 and 9 be anything, and the size test
        // comes first so that reading data[16] stays within the message.
        if (size == 17 && bytesMatch (data, { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, -1, -1, 0x17, 0x00 })
              && data[16] == 0xf7)
        {
            if (! identityReceived)
            {
                identityReceived = true;
                triggerAsyncUpdate();   // the text that waited for the reply
            }

            return;
        }

        // These two kinds of message are dropped without a log line; other SysEx messages are
        // logged below.
        if ((size == 14 && bytesMatch (data, { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x1b }))
             || (size == 12 && bytesMatch (data, { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x14 })))
            return;

        writeLogLine (surfaceName + ": ignored a SysEx message of " + juce::String (size) + " bytes: "
                        + juce::String::toHexString (data, juce::jmin (size, 24)) + (size > 24 ? " ..." : ""));
        return;
    }

    // Controls are ignored until the device has identified itself. The size test also guarantees
    // the three bytes read next.
    if (! identityReceived || size != 3)
        return;

    const int status = data[0], number = data[1], value = data[2];

    if (status == 0xb0 && number <= 0x1f)
    {
        // The low four bits hold the number of steps and bit 0x40 the direction: 0x03 gives 3 and
        // 0x43 gives -3.
        const int steps = (value & 0x0f) * ((value & 0x40) != 0 ? -1 : 1);
        handleRotation (number, steps);
        return;
    }

    if (status != 0x90 || number > 0x3f)
        return;

    const bool pressed = value != 0;

    // Notes 0x3c and 0x3d are the pushes of pots 28 and 29, "<<" and ">>". They are handled before
    // releases are dropped below, because winding has to know when the button comes up.
    if (mode == Mode::functions && (number == 0x3c || number == 0x3d))
    {
        if (transport != nullptr && ! isSafeRecording())
        {
            if (number == 0x3c)
                transport->setRewindButtonDown (pressed);
            else
                transport->setFastForwardButtonDown (pressed);
        }

        return;
    }

    if (! pressed)
        return;

    // Notes 0x00 to 0x1f are buttons and 0x20 to 0x3f are pot pushes, so 0x25 is a push on pot 5.
    if (number < 0x20)
        handleButton (number);
    else
        handlePush (number - 0x20);
}

// Both pots of a pair lead to the same track: with channelStart 8, pots 10 and 11 give track 13.
// The result is null without an owner, and setTrackPan receives it as it is.
Track* MackieC4::getMixerTrack (int pot) const
{
    return owner != nullptr ? manager.getChannelTrack (pot / 2 + owner->channelStart) : nullptr;
}

void MackieC4::handleRotation (int p, int steps)
{
    // One step is a fortieth of the range, so three steps add 0.075. The pots send movement, not
    // position, which is why the value is kept here; moveFader, movePanPot, moveAuxSend and
    // parameterSlotChanged overwrite it with the real one.
    potValues[p] = juce::jlimit (0.0f, 1.0f, potValues[p] + 0.025f * (float) steps);

    if (owner == nullptr)
        return;

    switch (mode)
    {
        case Mode::pluginParameters:
        {
            if (isSafeRecording() || p >= owner->parameters.size())
                break;

            AutomatableParameter::Ptr param (owner->parameters[p]);

            if (param != nullptr && Selectable::isAlive (param.get()))
                setNormalisedValue (*param, potValues[p]);

            break;
        }

        case Mode::mixer:
            if (isSafeRecording())
                break;

            if (p % 2 == 0)
                manager.userMovedFader (p / 2 + owner->channelStart, potValues[p]);
            else
                setTrackPan (getMixerTrack (p), 2.0f * potValues[p] - 1.0f);

            break;

        case Mode::auxSends:
            if (p >= 8)
                userMovedAuxSend (p - 8, potValues[p]);

            break;

        case Mode::trackSelect:
        case Mode::pluginSelect:
        case Mode::functions:
            break;
    }
}

// Changes the state and nothing else, so callers have to redraw the display and button lights
// themselves. The channel count depends on the mode: 32 tracks, 24 aux sends, or 16 where a mixer
// channel takes two pots.
void MackieC4::enterMode (Mode newMode, int channels)
{
    mode = newMode;
    numChannels = channels;
}

void MackieC4::refresh()
{
    updateDisplayAndPots();
    updateButtonLights();

    if (owner != nullptr)
    {
        owner->repaintParamSource();
        owner->redrawTracks();
    }
}

void MackieC4::changeBankGuarded (int delta)
{
    if (! isSafeRecording() && owner != nullptr)
        owner->changeFaderBank (delta, bankFollowsSelectedTrack);
}

// Lifts the lock for the moment but remembers it in relockPending. pluginSelectionChanged then
// turns it back on, so the lock moves to the newly selected plugin.
void MackieC4::applyLockRelease()
{
    if (pluginLocked)
    {
        pluginLocked = false;
        relockPending = true;
    }
}

void MackieC4::handleButton (int note)
{
    if (owner == nullptr)
        return;

    switch (note)
    {
        case 0x00:
            showBubbleMessageError (TRANS ("Sorry - C4-split mode is not yet implemented!"));
            break;

        case 0x03:
            if (mode == Mode::pluginParameters)
            {
                // A waiting lock counts as on, as its light is lit, so pressing the button then
                // cancels it rather than locking again.
                pluginLocked = ! pluginLocked && ! relockPending;
                relockPending = false;
                updateButtonLights();
            }
            break;

        case 0x04:
            // shownPlugin may have been deleted since it was stored, so it is checked with isAlive
            // before the cast touches it.
            if (owner->shownPlugin != nullptr && Selectable::isAlive (owner->shownPlugin))
                if (auto* f = dynamic_cast<AudioFilter*> (owner->shownPlugin))
                    f->setEnabled (! f->isEnabled());
            break;

        case 0x05:
            enterMode (Mode::trackSelect, 32);
            selectedTrackIndex = 0;

            if (pluginLocked)
                pluginLocked = relockPending = false;

            changeBankGuarded (0);
            refresh();
            break;

        case 0x06:
        case 0x07:
        case 0x08:
            enterMode (note == 0x06 ? Mode::mixer : note == 0x07 ? Mode::auxSends : Mode::functions,
                       note == 0x07 ? 24 : 16);
            pluginLocked = relockPending = false;
            refresh();
            break;

        case 0x09:
        case 0x0a:
        {
            const int delta = note == 0x09 ? -8 : 8;

            if (mode == Mode::trackSelect)
            {
                if (editViewState != nullptr)
                {
                    changeBankGuarded (delta);
                    // The track list takes its start from the bank the owner arrived at, so the
                    // names match the fader bank.
                    trackOffset = owner->channelStart;
                    updateDisplayAndPots();
                }
                else if (note == 0x0a)
                {
                    break;
                }

                if (note == 0x09)
                    owner->redrawTracks();
            }
            else if (mode == Mode::pluginParameters)
            {
                changeParamBank (delta);
            }
            else if (mode == Mode::mixer || mode == Mode::auxSends)
            {
                changeBankGuarded (delta);
            }
            break;
        }

        case 0x0b:
        case 0x0c:
        {
            const int delta = note == 0x0b ? -1 : 1;

            if (mode == Mode::trackSelect)
            {
                auto* view = manager.getCurrentEditViewState();
                const int n = view != nullptr ? manager.getNumChannelTracks() : 0;
                // Keeps the last page full: with 40 tracks the offset stops at 8. With fewer than
                // 32 tracks n - 32 is negative, and the outer jmax brings the offset back to 0.
                trackOffset = juce::jmax (0, juce::jmin (trackOffset + delta, n - 32));
                updateDisplayAndPots();
            }
            else if (mode == Mode::pluginParameters)
            {
                changeParamBank (delta);
            }
            else if (mode == Mode::mixer)
            {
                changeBankGuarded (delta);
            }
            break;
        }

        case 0x0d:
            // Goes back one level, from parameters to plugins or from plugins to tracks. The mode
            // has to change before updateDisplayAndPots below, which draws according to it.
            if (mode == Mode::pluginParameters)
            {
                enterMode (Mode::pluginSelect, 16);
                updateButtonLights();
            }
            else if (mode == Mode::pluginSelect)
            {
                enterMode (Mode::trackSelect, 32);
                updateButtonLights();
            }

            applyLockRelease();
            changeBankGuarded (0);
            updateDisplayAndPots();
            owner->repaintParamSource();
            owner->redrawTracks();
            break;

        case 0x0e:
            if (mode == Mode::pluginParameters && owner->shownPlugin != nullptr && Selectable::isAlive (owner->shownPlugin))
                if (auto* f = dynamic_cast<AudioFilter*> (owner->shownPlugin))
                    if (auto* track = f->getEdit().getTrackContainingFilter (f))
                        track->setSolo (! track->isSolo (false));
            break;

        case 0x0f:  owner->changePluginProgram (-1); break;
        case 0x10:  owner->changePluginProgram (1); break;

        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
            // Turns the four notes 0x11 to 0x14 into directions 0 to 3.
            moveSelection (note - 0x11);
            break;

        default:
            break;
    }
}

void MackieC4::moveSelection (int direction)
{
    applyLockRelease();

    if (editViewState == nullptr)
        return;

    auto* sm = findSelectionManagerFor (editViewState);

    if (sm == nullptr)
        return;

    auto* shown = owner != nullptr ? owner->shownPlugin : nullptr;

    // The move is relative to the selection, so the plugin shown on the device is selected first
    // if it isn't already. Otherwise the step would start from some other object.
    if (shown != nullptr && Selectable::isAlive (shown) && ! sm->isSelected (shown))
        sm->select (shown, false);

    sm->selectRelatedObjects (direction, false);
}

void MackieC4::handlePush (int p)
{
    if (owner == nullptr)
        return;

    switch (mode)
    {
        case Mode::trackSelect:
            // Pot 3 with an offset of 8 selects track 11. updateDisplayAndPots uses this index to
            // list the plugins.
            selectedTrackIndex = trackOffset + p;
            enterMode (Mode::pluginSelect, 16);
            refresh();
            break;

        case Mode::pluginSelect:
        {
            auto* track = manager.getChannelTrack (selectedTrackIndex);
            auto* list = track != nullptr ? track->getFilterList() : nullptr;
            auto* filter = list != nullptr ? list->getFilters()[p] : nullptr;

            if (filter == nullptr)
                break;

            // The mode changes before the selection does, so if select leads to
            // pluginSelectionChanged, that method finds parameter mode already set.
            enterMode (Mode::pluginParameters, 16);
            pluginLocked = relockPending;
            relockPending = false;

            if (editViewState != nullptr)
                if (auto* sm = findSelectionManagerFor (editViewState))
                    sm->select (filter, false);

            updateButtonLights();
            owner->repaintParamSource();
            owner->redrawTracks();
            // An active lock is set aside again at the end, so that a selection change reported
            // later can turn it back on.
            applyLockRelease();
            break;
        }

        case Mode::pluginParameters:
        {
            if (isSafeRecording() || p >= owner->parameters.size())
                break;

            AutomatableParameter::Ptr param (owner->parameters[p]);

            if (param != nullptr && Selectable::isAlive (param.get()))
                stepToNextState (*param);

            break;
        }

        case Mode::mixer:
            if (isSafeRecording())
                break;

            // Pushing a pot resets it: an odd one centres the pan, an even one moves the fader to
            // c4ZeroDbPosition.
            if (p % 2 != 0)
                setTrackPan (getMixerTrack (p), 0.0f);
            else
                manager.userMovedFader (p / 2 + owner->channelStart, c4ZeroDbPosition);

            break;

        case Mode::auxSends:
            if (p >= 8)
            {
                userPressedAuxSend (p - 8);
            }
            else
            {
                // While auxBank and auxBankPot agree, the two cancel out and the pushed pot is the
                // new bus: 5 + 2 - 2 = 5.
                const int newBank = juce::jlimit (-1, 7, p + owner->auxBank - auxBankPot);

                if (! isSafeRecording() && owner->surface != nullptr)
                {
                    owner->auxBank = newBank;
                    auxSendBankChanged (newBank);
                    owner->updateAuxSends();
                }
            }
            break;

        case Mode::functions:
            if (transport == nullptr || juce::String (functionNames[p]).isEmpty() || isSafeRecording())
                break;

            runFunction (p);
            break;
    }
}

// Works on the current edit, looked up at each call. There may be none, so the cases that use the
// edit, its view or its transport test the pointer first. Pots 28 and 29 have no case because
// acceptMidiMessage handles them.
void MackieC4::runFunction (int pot)
{
    auto* edit = ::getCurrentEdit();
    auto* view = edit != nullptr ? &edit->getViewState() : nullptr;
    auto* editTransport = edit != nullptr ? edit->getTransport() : nullptr;

    switch (pot)
    {
        case 0:  EngineActions::showProjectScreen(); break;
        case 1:  EngineActions::showSettingsScreen(); break;
        case 2:  break;
        // The height is tested as well, so tracks are not scaled to an area with no height.
        case 3:  if (view != nullptr && getCurrentTrackAreaHeight() > 0) view->rescaleTracksToFit (getCurrentTrackAreaHeight()); break;
        case 4:  if (view != nullptr) view->zoomToFitHorizontally(); break;
        case 5:  setBigInputLevelMetersShown (! areBigInputLevelMetersShown()); break;
        case 6:  EngineActions::toggleInputsPanel(); break;
        case 7:  EngineActions::togglePluginsPanel(); break;
        case 8:  if (view != nullptr) view->setLoopPlayback (! view->loopPlayback.get()); break;
        case 9:  EngineActions::togglePunchRecording(); break;
        case 10: EngineActions::toggleClick(); break;
        case 11: if (view != nullptr) view->setSnapToTimecode (! view->snapToTimecode.get()); break;
        case 12: EngineActions::togglePlayAudioEngineWhenStopped(); break;
        case 13: if (view != nullptr) view->enableScrollWhenPlaying (! view->scrollWhenPlaying.get()); break;
        case 14: if (edit != nullptr) EditMidiSync::setMidiTimecodeEnabled (*edit, ! edit->isMidiTimecodeEnabled()); break;
        case 15: EngineActions::toggleTimecodeFormat(); break;
        case 16: EngineActions::cutSelected(); break;
        case 17: EngineActions::copy(); break;
        case 18: EngineActions::paste(); break;
        case 19: EngineActions::deleteSelected(); break;
        case 20: if (view != nullptr) view->setMarkIn (view->cursorPosition.get()); break;
        case 21: if (view != nullptr) view->setMarkOut (view->cursorPosition.get()); break;
        case 22: if (edit != nullptr) edit->undoOrRedo (true); break;
        case 23: if (edit != nullptr) edit->undoOrRedo (false); break;
        case 24: EngineActions::moveTransportToStart(); break;
        case 25:
            // Holding Ctrl on the computer keyboard while pushing the pot changes the last
            // argument of stop.
            if (editTransport != nullptr)
                editTransport->stop (false, false, true, juce::ModifierKeys::getCurrentModifiers().isCtrlDown());
            break;
        case 26: if (editTransport != nullptr) editTransport->play (false); break;
        case 27: EngineActions::record(); break;
        case 30:
            if (edit != nullptr)
            {
                auto& record = getAutomationRecordManager (*edit);
                record.setReadingAutomation (! record.isReadingAutomation());
            }
            break;
        case 31:
            if (edit != nullptr)
                getAutomationRecordManager (*edit).toggleWritingAutomation();
            break;
        default:
            break;
    }
}

} // namespace quorvelle_engine
