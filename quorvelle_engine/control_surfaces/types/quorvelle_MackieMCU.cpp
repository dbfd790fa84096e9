// The Mackie Control Universal driver: what the boxes show, and what their buttons, encoders,
// faders and jog wheel do.
#include "quorvelle_MackieMCU.h"
#include "quorvelle_MackieXT.h"
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace quorvelle_engine
{

namespace
{
    // These bytes name the kind of box in a SysEx header. Outgoing messages carry 0x14 for the
    // unit at unitIndex and 0x15 for the others, while handleUnitMessage reads only incoming
    // messages marked 0x14.
    constexpr juce::uint8 mcuDevice = 0x14, xtDevice = 0x15;
    // The fader position that a V-pot push sets while flipped. By the formula of auxLevelText it
    // is 0 dB: 20 * ln (0.7408182) + 6 = -6 + 6 = 0.
    constexpr float mcuZeroDbPosition = 0.7408182f;

    /** The longest message of the boxes that this driver reads (the announcement with
        what follows it); longer ones are damaged or not the boxes'.
    */
    constexpr int maxSysExDataSize = 32;

    /** Nearest integer, halves to the even one, in double precision. */
    int nearest (double x)       { return (int) std::nearbyint (x); }

    /** The ring value 1..11 of a value 0..1 (6 is the centre). */
    int ringForUnitValue (float v)      { return juce::jlimit (1, 11, nearest (10.0 * (double) v - 5.0) + 6); }

    /** The display's character of a code point: 7-bit ASCII, "?" for anything else. */
    juce::uint8 toDisplayByte (juce::juce_wchar c)
    {
        // Keeps every display byte between 0x20 and 0x7e. A byte of 0x80 or above would count as a
        // MIDI status byte and break the SysEx message that carries the text.
        if (c >= 0x20 && c < 0x7f)
            return (juce::uint8) c;

        return (juce::uint8) '?';
    }

    /** A text cut to n characters of 7-bit ASCII, as the boxes show it. */
    juce::String toDisplayText (const juce::String& text, int n)
    {
        // The cut counts code points, not UTF-8 bytes, so an accented letter takes one column as a
        // single "?" and the cells after it stay aligned.
        juce::String result;
        auto p = text.getCharPointer();

        for (int i = 0; i < n && ! p.isEmpty(); ++i)
            result << (char) toDisplayByte (p.getAndAdvance());

        return result;
    }

    // Makes a small zone around the centre exactly 0, because a hand on a fader rarely hits the
    // middle step. A fader at 0.501 gives 2 * 0.501 - 1 = 0.002, which becomes 0.
    float snapPan (float v)
    {
        if (std::abs (v) < 0.005f)
            v = 0.0f;

        return juce::jlimit (-1.0f, 1.0f, v);
    }

    /** The edit's switch for running the audio engine while stopped (its view state's "endToEnd"). */
    bool isPlayingAudioEngineWhenStopped (Edit& edit)
    {
        // A missing view state node or a missing property reads as true, since getProperty on an
        // invalid tree returns the default. The first press of button 0x58 on such an edit
        // therefore writes false.
        return edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::endToEnd, true);
    }

    // Returns null when the track has no volume filter, so callers must test the result. The
    // pointer is borrowed from the filter and is meant for immediate use, not for keeping.
    AutomatableParameter* mcuPanParameterOf (Track* t)
    {
        auto* vp = SurfaceDriverHelpers::findTrackVolumeFilter (t);
        return vp != nullptr ? vp->panParameter.get() : nullptr;
    }
}

//==============================================================================
class MackieMCU::CpuMeterTimer  : public juce::Timer
{
public:
    explicit CpuMeterTimer (MackieMCU& m) : mcu (m) {}
    // Unlike the two timers below, this one keeps repeating until button 0x34 is released or the
    // device is initialised or shut down.
    void timerCallback() override   { mcu.showCpuUsage(); }
    MackieMCU& mcu;
};

// Brings the bus names back after level readouts. Each aux movement restarts it with 2000 ms, so
// the names return two seconds after the last movement, not after the first. It stops itself
// because a juce::Timer would otherwise repeat.
class MackieMCU::AuxTimer  : public juce::Timer
{
public:
    explicit AuxTimer (MackieMCU& m) : mcu (m) {}
    void timerCallback() override   { stopTimer(); mcu.restoreAuxNames(); }
    MackieMCU& mcu;
};

/** The second half of the start-up, 100 ms after the first, so that the box has taken
    the reset before its meters and modes are set up; the message thread goes on meanwhile.
*/
class MackieMCU::StartupTimer  : public juce::Timer
{
public:
    explicit StartupTimer (MackieMCU& m) : mcu (m) {}
    // The timer stops before the call, so isInitialising() already answers false while
    // finishInitialising() runs.
    void timerCallback() override   { stopTimer(); mcu.finishInitialising(); }
    MackieMCU& mcu;
};

//==============================================================================
MackieMCU::MackieMCU (ExternalControllerManager& m)
    : ControlSurface (m),
      cpuMeterTimer (std::make_unique<CpuMeterTimer> (*this)),
      auxTimer (std::make_unique<AuxTimer> (*this)),
      startupTimer (std::make_unique<StartupTimer> (*this))
{
    surfaceName = "Mackie Control Universal";
    needsMidiInput = true;
    needsMidiOutput = true;
    // Counts for a single unit of eight strips. addExtender and removeExtender recompute the
    // channel, parameter and marker counts whenever the set of units changes.
    numChannels = 8;
    trackNameLength = 6;
    numParameterSlots = 8;
    parameterLabelLength = 6;
    numMarkerSlots = 8;
    markerLabelLength = 6;
    auxLabelLength = 6;
    usesAuxBanks = true;

    // INT_MAX lies far from every real position (0 .. 16383), so the first move of each fader
    // passes the small-change test and is sent.
    for (auto& unit : faderPositions)
        for (auto& p : unit)
            p = INT_MAX;

    // -1 equals no meter step (0 .. 13) and no arm state (0 or 1), which makes the first report of
    // each channel go out.
    meterLevels.fill (-1);
    armLights.fill (-1);
}

MackieMCU::~MackieMCU()
{
    // Callbacks are stopped before any member goes, because the helper timers hold a plain
    // reference to this object and the async update reads its display buffers.
    stopTimer();
    cancelPendingUpdate();
    startupTimer.reset();
    cpuMeterTimer.reset();
    auxTimer.reset();

    // The extenders' wrappers come after this one's and go first.
    jassert (extenders.isEmpty());
}

// The list holds plain pointers, so an extender has to remove itself before it is destroyed.
// Adding one twice has no effect. With two units the three counts become 16, and the base class
// then deals in 16 channels.
void MackieMCU::addExtender (MackieXT* x)
{
    extenders.addIfNotAlreadyThere (x);
    numChannels = numParameterSlots = numMarkerSlots = 8 * numUnits();
}

void MackieMCU::removeExtender (MackieXT* x)
{
    extenders.removeFirstMatchingValue (x);
    numChannels = numParameterSlots = numMarkerSlots = 8 * numUnits();
}

bool MackieMCU::isInitialising() const
{
    return startupTimer != nullptr && startupTimer->isTimerRunning();
}

float MackieMCU::getPotValue (int channel) const
{
    return isValidChannel (channel) ? potValues[channel] : 0.0f;
}

//==============================================================================
ExternalController* MackieMCU::wrapperOfUnit (int unit) const
{
    // This driver may sit at any place in the row of units, so its own index is compared first and
    // the extenders are then searched by theirs. Null means that no box has that index, and
    // sendToUnit drops the message.
    if (unit == unitIndex)
        return owner;

    for (auto* x : extenders)
        if (x->unitIndex == unit)
            return x->owner;

    return nullptr;
}

// Sends at once on the calling thread. A unit without a wrapper or without an output device is
// skipped silently, so callers need not check for a box that is absent.
void MackieMCU::sendToUnit (int unit, const juce::uint8* bytes, int length)
{
    if (auto* wrapper = wrapperOfUnit (unit))
        if (auto* device = wrapper->backChannelDevice)
            device->sendMessageNow (juce::MidiMessage (bytes, length));
}

void MackieMCU::sendToUnit (int unit, std::initializer_list<juce::uint8> bytes)
{
    sendToUnit (unit, bytes.begin(), (int) bytes.size());
}

// Button lamps are note-ons with the number of the button itself: velocity 0x7f lights one and 0
// darkens it. Nothing is cached here, so every call is sent.
void MackieMCU::lightUpButton (int unit, int note, bool on)
{
    sendToUnit (unit, { 0x90, (juce::uint8) note, (juce::uint8) (on ? 0x7f : 0x00) });
}

// Codes for the two-character assignment display and the timecode digits, not for the LCD. Letters
// become 1 .. 26 whatever their case, so "pn" is sent as 16 and 14. Digits keep their ASCII code
// and everything else turns blank.
juce::uint8 MackieMCU::displayCharacter (juce::juce_wchar c)
{
    if (c >= 'a' && c <= 'z')   return (juce::uint8) (c - 'a' + 1);
    if (c >= 'A' && c <= 'Z')   return (juce::uint8) (c - 'A' + 1);
    if (c >= '0' && c <= '9')   return (juce::uint8) c;
    return 0x20;
}

void MackieMCU::setDisplaySegment (int unit, int segment, int line, const juce::String& text)
{
    if (! isValidUnit (unit))
        return;

    // The padding overwrites whatever a longer earlier text left in the cell.
    const auto field = toDisplayText (text, 6).paddedRight (' ', 6);
    const int start = segment * 7 + line * 56;

    for (int i = 0; i < 6; ++i)
        if (juce::isPositiveAndBelow (start + i, lcdUsed))
            wantedText[unit][start + i] = (juce::uint8) field[i];

    triggerAsyncUpdate();
}

void MackieMCU::setDisplaySegmentCentred (int unit, int segment, int line, const juce::String& text)
{
    auto t = text;

    // Only texts of up to four characters need an indent: "Vol" gets (6 - 3) / 2 = 1 space and
    // "FX" gets 2. Five characters would give (6 - 5) / 2 = 0, and longer texts are cut by
    // setDisplaySegment.
    if (t.length() <= 4)
        t = juce::String::repeatedString (" ", (6 - t.length()) / 2) + t;

    setDisplaySegment (unit, segment, line, t);
}

void MackieMCU::setDisplay (int unit, const juce::String& upper, const juce::String& lower)
{
    if (! isValidUnit (unit))
        return;

    // Zero marks an unwritten column, which handleAsyncUpdate sends as a space. Each text is cut
    // to 56 characters, so the upper one cannot run into the lower line, which starts at column
    // 56.
    std::memset (wantedText[unit], 0, lcdSize);
    int i = 0;

    for (auto c : toDisplayText (upper, 56))
        wantedText[unit][i++] = (juce::uint8) c;

    i = 56;

    for (auto c : toDisplayText (lower, 56))
        wantedText[unit][i++] = (juce::uint8) c;

    triggerAsyncUpdate();
}

// Blanks only the wanted text. If new text is written before the async update runs, the device
// never shows the empty state and gets only the columns that really differ.
void MackieMCU::clearAllDisplays()
{
    for (int u : { unitIndex })
        if (isValidUnit (u))
            std::memset (wantedText[u], 0, lcdSize);

    for (auto* x : extenders)
        if (isValidUnit (x->unitIndex))
            std::memset (wantedText[x->unitIndex], 0, lcdSize);

    triggerAsyncUpdate();
}

// Compares the wanted text of each unit with what was last sent and sends one message that spans
// the first to the last difference. If only columns 14 and 20 changed, it carries offset 14 and
// seven characters, including the unchanged ones between them.
void MackieMCU::handleAsyncUpdate()
{
    for (int u = 0; u < numUnits(); ++u)
    {
        juce::uint8 text[lcdSize];

        for (int i = 0; i < lcdSize; ++i)
            text[i] = wantedText[u][i] == 0 ? (juce::uint8) ' ' : wantedText[u][i];

        // Draws a bar in the spacer column after the second cell of both lines (13, and 56 + 13 =
        // 69). It goes into the local copy and not into wantedText, so it disappears by itself
        // once the mode or the bank changes.
        if (u == 0 && assignmentMode == pluginParameters && owner != nullptr && owner->parameterBankStart <= 1)
            text[13] = text[69] = (juce::uint8) '|';

        int first = -1, last = -1;

        for (int i = 0; i < lcdUsed; ++i)
        {
            if (text[i] != sentText[u][i])
            {
                if (first < 0)
                    first = i;

                last = i;
            }
        }

        if (last < 0)
            continue;

        juce::MemoryBlock message;
        const juce::uint8 header[] = { 0xf0, 0x00, 0x00, 0x66, u == unitIndex ? mcuDevice : xtDevice, 0x12, (juce::uint8) first };
        message.append (header, sizeof (header));
        message.append (text + first, (size_t) (last - first + 1));
        const juce::uint8 end = 0xf7;
        message.append (&end, 1);
        sendToUnit (u, static_cast<const juce::uint8*> (message.getData()), (int) message.getSize());

        // The copy holds the text after zeros became spaces. It therefore never contains 0 or
        // 0xff, and filling sentText with either value forces every column to be sent again.
        std::memcpy (sentText[u], text, lcdSize);
    }
}

void MackieMCU::setAssignmentDisplayText (const juce::String& text)
{
    // The left character goes to controller 0x4b and the right one to 0x4a. A text that is too
    // short leaves blanks, so old characters cannot remain.
    const auto left = text.length() > 0 ? text[0] : ' ';
    const auto right = text.length() > 1 ? text[1] : ' ';
    sendToUnit (unitIndex, { 0xb0, 0x4b, displayCharacter (left) });
    sendToUnit (unitIndex, { 0xb0, 0x4a, displayCharacter (right) });
}

// Goes through the eight strips of one unit, with the device byte chosen by the kind of box.
// Switching on also sends a channel pressure byte per strip, with the strip in the high four bits:
// strip 2 gives 2 * 16 + 15 = 0x2f.
void MackieMCU::setSignalMetersEnabled (int unit, bool on)
{
    for (juce::uint8 s = 0; s < 8; ++s)
    {
        const juce::uint8 device = unit == unitIndex ? mcuDevice : xtDevice;
        sendToUnit (unit, { 0xf0, 0x00, 0x00, 0x66, device, 0x20, s, (juce::uint8) (on ? 0x03 : 0x00), 0xf7 });

        if (on)
        {
            sendToUnit (unit, { 0xf0, 0x00, 0x00, 0x66, device, 0x21, 0x00, 0xf7 });
            sendToUnit (unit, { 0xd0, (juce::uint8) (s * 16 + 0x0f) });
        }
    }
}

void MackieMCU::showCpuUsage()
{
    // A tick that arrives after the button was released must not overwrite the mode letters, which
    // timerCallback has put back by then.
    if (! cpuDisplayActive)
        return;

    double load = 0.0;

    // A getCpuLoad function, when one is set, takes precedence over the device manager. With
    // neither of them the load stays 0 and "00" is shown.
    if (getCpuLoad)
        load = getCpuLoad();
    else if (auto* dm = DeviceManager::getInstanceIfExists())
        load = dm->deviceManager.getCpuUsage();

    // The display has two characters, so a full load reads 99. A load of 0.426 becomes 42.6 and
    // shows as "43"; 0.07 shows as "07".
    const int percent = juce::jlimit (0, 99, nearest (load * 100.0));
    setAssignmentDisplayText (juce::String (percent).paddedLeft ('0', 2));
}

juce::String MackieMCU::getModeLetters() const
{
    switch (assignmentMode)
    {
        case pluginParameters:  return "pl";
        // Bank -1 has no number and shows "Au". Banks 0 .. 7 are shown counting from one, as "a1"
        // to "a8".
        case auxSends:          return lastAuxBank < 0 ? "Au" : "a" + juce::String (lastAuxBank + 1);
        case markers:           return "mm";
        default:                return "pn";
    }
}

// Ends the time in which the bank number is shown and puts the mode letters back. It is also
// called directly, by setAssignmentMode and on the release of button 0x34, so it has to cancel any
// wait still running.
void MackieMCU::timerCallback()
{
    stopTimer();
    bankNumberShowing = false;
    setAssignmentDisplayText (getModeLetters());
}

//==============================================================================
void MackieMCU::moveChannelFader (int channel, int p)
{
    if (! isValidChannel (channel))
        return;

    // Channels count through all units in rows of eight: channel 11 is strip 3 of unit 1.
    const int unit = channel / 8, strip = channel % 8;

    // Moves of fewer than 3 steps are dropped to keep the motors quiet. The cache keeps the last
    // sent position, not the dropped one, so a slow drift adds up and is sent once it reaches 3
    // steps.
    if (std::abs ((juce::int64) p - (juce::int64) faderPositions[unit][strip]) < 3)
        return;

    faderPositions[unit][strip] = p;
    // A pitch bend message carries 14 bits, low seven first. Position 8191 goes out as 0x7f, 0x3f,
    // because 63 * 128 + 127 = 8191.
    sendToUnit (unit, { (juce::uint8) (0xe0 + strip), (juce::uint8) (p & 0x7f), (juce::uint8) (p >> 7) });
}

void MackieMCU::moveChannelFaderTo (int channel, float value)
{
    moveChannelFader (channel, juce::jlimit (0, 16383, (int) (value * 16383.0f)));
}

// The value is kept as -1 .. 1 because handleEncoder adds its steps to it. Without this copy the
// next turn would start from an old value and the parameter would jump. The ring number is
// separate and only tells the box which LEDs to show.
void MackieMCU::setPot (int channel, float value, int ring)
{
    if (! isValidChannel (channel))
        return;

    potValues[channel] = value;
    sendToUnit (channel / 8, { 0xb0, (juce::uint8) (0x30 + channel % 8), (juce::uint8) ring });
}

// Rests a strip that has nothing to control. The control that is in use moves: the fader goes to
// the bottom when flipped, otherwise the ring goes to its centre, 6.
void MackieMCU::resetStrip (int channel)
{
    if (! isValidChannel (channel))
        return;

    if (flipped)
    {
        const int unit = channel / 8, strip = channel % 8;

        // A fader already within 2 steps of the bottom gets no message, while an unknown position
        // (INT_MAX) does.
        if (std::abs ((juce::int64) faderPositions[unit][strip]) > 2)
            sendToUnit (unit, { (juce::uint8) (0xe0 + strip), 0x00, 0x00 });

        faderPositions[unit][strip] = 0;
    }
    else
    {
        setPot (channel, 0.0f, 6);
    }
}

// Flipping shows the level on the ring instead of the fader. Position 0.75 is stored as 0.5, and
// its ring is nearest (2.5) + 6 = 8, since halves round to the even number. handleEncoder reverses
// the mapping with (value + 1) / 2.
void MackieMCU::moveFader (int channel, float position)
{
    if (flipped)
        setPot (channel, 2.0f * position - 1.0f, ringForUnitValue (position));
    else
        moveChannelFaderTo (channel, position);
}

void MackieMCU::moveMasterLevelFader (float left, float right)
{
    if (! isValidUnit (unitIndex))
        return;

    // Averages both sides and scales in one step: two full levels give 2 * 8191.5 = 16383. The
    // result is cached in the ninth slot of this unit, after its eight strips, and flipping does
    // not affect it.
    const int p = juce::jlimit (0, 16383, (int) ((left + right) * 8191.5f));
    auto& cached = faderPositions[unitIndex][8];

    if (std::abs ((juce::int64) p - (juce::int64) cached) <= 2)
        return;

    cached = p;
    sendToUnit (unitIndex, { 0xe8, (juce::uint8) (p & 0x7f), (juce::uint8) (p >> 7) });
}

void MackieMCU::movePanPot (int channel, float panValue)
{
    // Pan -1, 0 and 1 become fader positions 0, 8191 and 16383 when flipped, or rings 1, 6 and 11
    // otherwise. The ring is driven only in pan mode, as the other modes use it for their own
    // values.
    if (flipped)
        moveChannelFader (channel, juce::jlimit (0, 16383, (int) ((panValue + 1.0f) * 8191.5f)));
    else if (assignmentMode == pan)
        setPot (channel, panValue, juce::jlimit (1, 11, nearest (5.0 * (double) panValue) + 6));
}

juce::String MackieMCU::auxLevelText (float level) const
{
    // The level follows a natural logarithm, so 1.0 reads +6 dB. Zero has no logarithm and is
    // given -100, below the -96 limit passed on to the formatter.
    const float db = level > 0.0f ? 20.0f * std::log (level) + 6.0f : -100.0f;
    return getGainDbText (db, 1, -96.0f);
}

void MackieMCU::showAuxLevel (int channel)
{
    const int unit = channel / 8, strip = channel % 8;

    // A channel on the readout list shows its level, the others their bus name. handleEncoder and
    // handleFader put channels on the list, and restoreAuxNames empties it.
    if (auxReadoutChannels.contains (channel))
        setDisplaySegment (unit, strip, 1, auxLevelText (auxLevels[channel]));
    else
        setDisplaySegment (unit, strip, 1, juce::String (auxBusNames[channel]));
}

void MackieMCU::moveAuxSend (int channel, const char* busName, float level)
{
    if (! isValidChannel (channel))
        return;

    // The name is cut before the comparison below, because the stored one was cut as well. A long
    // name would otherwise look changed on every call. A null name counts as empty.
    const auto name = toDisplayText (juce::String::fromUTF8 (busName != nullptr ? busName : ""), 6);

    if (level == auxLevels[channel] && name == juce::String (auxBusNames[channel]))
        return;

    // Level and name are stored in every mode, while the box is touched only in aux mode.
    // faderBankChanged later reads these levels to fill the lower line.
    auxLevels[channel] = level;
    name.copyToUTF8 (auxBusNames[channel], sizeof (auxBusNames[channel]));

    if (assignmentMode != auxSends)
        return;

    if (flipped)
        moveChannelFaderTo (channel, level);
    else
        setPot (channel, 2.0f * level - 1.0f, ringForUnitValue (level));

    showAuxLevel (channel);
}

void MackieMCU::clearAuxSend (int channel)
{
    if (assignmentMode != auxSends || ! isValidChannel (channel))
        return;

    setDisplaySegment (channel / 8, channel % 8, 1, "      ");
    resetStrip (channel);
}

void MackieMCU::restoreAuxNames()
{
    // Swapping empties the list before the loop, so showAuxLevel, reached through moveAuxSend,
    // finds no channel on it and writes names instead of levels.
    juce::Array<int> channels;
    channels.swapWith (auxReadoutChannels);

    for (int i = channels.size(); --i >= 0;)
    {
        const int c = channels.getUnchecked (i);
        const float level = auxLevels[c];
        // No real level equals -1000, so the call below does not return early as unchanged,
        // although the level and the name it gets are the old ones.
        auxLevels[c] = -1000.0f;
        const juce::String name (auxBusNames[c]);
        moveAuxSend (c, name.toRawUTF8(), level);
    }
}

void MackieMCU::auxSendBankChanged (int bank)
{
    // The impossible level and the empty names make the first report for each channel of the new
    // bank count as a change.
    for (auto& l : auxLevels)
        l = -1000.0f;

    auxTimer->stopTimer();

    for (auto& n : auxBusNames)
        n[0] = 0;

    auxReadoutChannels.clear();
    // Must be set before the mode letters are written again, because getModeLetters takes the bank
    // number from here.
    lastAuxBank = bank;

    // A bank number on the display keeps its 1.5 s; a full refresh ends here too.
    if (! bankNumberShowing)
        startTimer (10);
}

// Each lamp has a steady bit and a blinking bit: 1 and 2 for solo, 8 and 16 for mute. A blinking
// bit lights its lamp only while isBright is true, so flags of 18 (2 + 16) make both lamps follow
// the blink.
void MackieMCU::soloAndMuteChanged (int channel, int flags, bool isBright)
{
    if (! isValidChannel (channel))
        return;

    const int unit = channel / 8, strip = channel % 8;
    lightUpButton (unit, 0x08 + strip, (flags & 1) != 0 || (isBright && (flags & 2) != 0));
    lightUpButton (unit, 0x10 + strip, (flags & 8) != 0 || (isBright && (flags & 16) != 0));
}

void MackieMCU::anySoloChanged (bool b)                 { lightMcu (0x73, b); }
// From here to punchChanged, each lamp has the note number that handleGlobalButton reads for the
// matching button. 0x51 toggles automation reading there and lights up here, so the two numbers
// have to change together.
void MackieMCU::automationReadModeChanged (bool b)      { lightMcu (0x51, b); }
void MackieMCU::automationWriteModeChanged (bool b)     { lightMcu (0x50, b); }
void MackieMCU::clickChanged (bool b)                   { lightMcu (0x56, b); }
void MackieMCU::snapChanged (bool b)                    { lightMcu (0x57, b); }
void MackieMCU::loopChanged (bool b)                    { lightMcu (0x54, b); }
void MackieMCU::slaveChanged (bool b)                   { lightMcu (0x5a, b); }
void MackieMCU::punchChanged (bool b)                   { lightMcu (0x55, b); }

void MackieMCU::undoStateChanged (bool canUndo, bool canRedo)
{
    lightMcu (0x4e, canUndo);
    lightMcu (0x4f, canRedo);
}

void MackieMCU::playStateChanged (bool isPlaying)
{
    lightMcu (0x5e, isPlaying);
    lightMcu (0x5d, ! isPlaying);
}

void MackieMCU::recordStateChanged (bool isRecording)
{
    lightMcu (0x5f, isRecording);

    // Recording darkens the stop lamp by itself. The end of a recording does not light it again
    // here; playStateChanged does that when playback stops.
    if (isRecording)
        lightMcu (0x5d, false);
}

void MackieMCU::faderBankChanged (int firstChannel, const juce::StringArray& names)
{
    // The plug-in and marker modes use the same display cells for their own labels, which track
    // names would overwrite.
    if (assignmentMode != pan && assignmentMode != auxSends)
        return;

    // Only a real move shows the bank number, so a refresh of the same bank leaves the mode
    // letters in place.
    const bool bankMoved = firstChannel != lastShownBank;

    if (bankMoved)
    {
        lastShownBank = firstChannel;
        // Shows the first channel, counted from one, as two ASCII digits, the units on the right.
        // First channel 23 gives 24 and appears as "24"; 104 gives 105 and appears as "05".
        sendToUnit (unitIndex, { 0xb0, 0x4a, (juce::uint8) (0x30 + (firstChannel + 1) % 10) });
        sendToUnit (unitIndex, { 0xb0, 0x4b, (juce::uint8) (0x30 + ((firstChannel + 1) / 10) % 10) });
    }

    clearAllDisplays();

    for (int u = 0; u < numUnits(); ++u)
    {
        for (int k = 0; k < 8; ++k)
        {
            // StringArray returns an empty string for an index beyond its end, so strips past the
            // last track come out blank.
            setDisplaySegmentCentred (u, k, 0, names[u * 8 + k]);

            if (assignmentMode == auxSends)
                setDisplaySegment (u, k, 1, auxLevelText (auxLevels[u * 8 + k]));
        }
    }

    // The bank number stays on the display for 1.5 s before the mode letters return.
    if (bankMoved)
    {
        // The flag tells auxSendBankChanged not to replace this wait with its own 10 ms one.
        bankNumberShowing = true;
        startTimer (1500);
    }
}

void MackieMCU::channelLevelChanged (int channel, float level)
{
    if (assignmentMode != pan || ! isValidChannel (channel))
        return;

    // The meter has 14 steps, 0 .. 13, and exact halves round to the even one: level 0.5 gives 6.5
    // and so 6. For strip 3 the byte sent is 3 * 16 + 6 = 0x36. Levels that stay on the same step
    // send nothing.
    const int v = juce::jlimit (0, 13, nearest ((double) (13.0f * level)));

    if (v == meterLevels[(size_t) channel])
        return;

    meterLevels[(size_t) channel] = v;
    sendToUnit (channel / 8, { 0xd0, (juce::uint8) ((channel % 8) * 16 + v) });
}

void MackieMCU::trackSelectedChanged (int channel, bool isSelected)
{
    if (isValidChannel (channel))
        lightUpButton (channel / 8, 0x18 + channel % 8, isSelected);
}

void MackieMCU::trackArmChanged (int channel, bool isArmed)
{
    if (! isValidChannel (channel) || armLights[(size_t) channel] == (int) isArmed)
        return;

    armLights[(size_t) channel] = (int) isArmed;
    lightUpButton (channel / 8, channel % 8, isArmed);
}

void MackieMCU::timecodeChanged (int barsOrHours, int beatsOrMinutes, int ticksOrSeconds,
                                 int millisecsOrFrames, bool isBarsBeats, bool isFrames)
{
    // All three layouts give ten characters for values that fit their fields. Bar 12, beat 3, tick
    // 45 becomes " 1203  045".
    char text[16] = {};

    if (isBarsBeats)
        formatText (text, sizeof (text), "%3d%02d  %03d", barsOrHours, beatsOrMinutes, ticksOrSeconds);
    else if (isFrames)
        formatText (text, sizeof (text), " %02d%02d%02d %02d", barsOrHours, beatsOrMinutes, ticksOrSeconds, millisecsOrFrames);
    else
        formatText (text, sizeof (text), " %02d%02d%02d%03d", barsOrHours, beatsOrMinutes, ticksOrSeconds, millisecsOrFrames);

    // Character 0 belongs to controller 0x49 and character 9 to 0x40. Only characters that differ
    // from the last ones are sent, which keeps the traffic low while the time runs. A zeroed cache
    // matches no printed character, so it forces all ten out.
    for (int i = 0; i < 10; ++i)
    {
        if (text[i] != timecodeCharacters[i])
        {
            timecodeCharacters[i] = text[i];
            sendToUnit (unitIndex, { 0xb0, (juce::uint8) (0x49 - i), displayCharacter ((juce::juce_wchar) (juce::uint8) text[i]) });
        }
    }

    // The stored value starts at -1, which is neither state, so the first call sets both format
    // lamps.
    if ((int) isBarsBeats != lastTimecodeWasBarsBeats)
    {
        lastTimecodeWasBarsBeats = (int) isBarsBeats;
        lightMcu (0x71, ! isBarsBeats);
        lightMcu (0x72, isBarsBeats);
    }
}

void MackieMCU::parameterSlotChanged (int slot, const ParameterSlotState& state)
{
    // The controller may report slots while another mode owns the display, and such reports are
    // dropped. Slot 9 is cell 1 of unit 1.
    if (assignmentMode != pluginParameters || ! isValidChannel (slot))
        return;

    setDisplaySegmentCentred (slot / 8, slot % 8, 0, juce::String::fromUTF8 (state.label));
    setDisplaySegmentCentred (slot / 8, slot % 8, 1, juce::String::fromUTF8 (state.valueText));

    if (flipped)
        moveChannelFaderTo (slot, state.value);
    else
        setPot (slot, 2.0f * state.value - 1.0f, ringForUnitValue (state.value));
}

void MackieMCU::clearParameterSlot (int slot)
{
    if (assignmentMode != pluginParameters || ! isValidChannel (slot))
        return;

    setDisplaySegment (slot / 8, slot % 8, 0, "      ");
    setDisplaySegment (slot / 8, slot % 8, 1, "      ");
    resetStrip (slot);
}

void MackieMCU::markerSlotChanged (int slot, const MarkerSlotState& state)
{
    if (assignmentMode != markers || ! isValidChannel (slot))
        return;

    setDisplaySegment (slot / 8, slot % 8, 0, juce::String (state.number));
    setDisplaySegment (slot / 8, slot % 8, 1, juce::String::fromUTF8 (state.label));
    // A marker has no value to show, so its strip is put at rest.
    resetStrip (slot);
}

void MackieMCU::clearMarkerSlot (int slot)
{
    if (assignmentMode != markers || ! isValidChannel (slot))
        return;

    setDisplaySegment (slot / 8, slot % 8, 0, "      ");
    setDisplaySegment (slot / 8, slot % 8, 1, "      ");
    resetStrip (slot);
}

void MackieMCU::updateOtherIndicators()
{
    const bool hasEdit = editViewState != nullptr;
    lightMcu (0x58, hasEdit && isPlayingAudioEngineWhenStopped (editViewState->edit));
    lightMcu (0x59, hasEdit && editViewState->scrollWhenPlaying.get());
    lightMcu (0x4a, areBigInputLevelMetersShown());
}

//==============================================================================
void MackieMCU::setAssignmentMode (AssignmentMode newMode)
{
    // The same mode again does nothing, which is why finishInitialising first stores a different
    // one.
    if (newMode == assignmentMode)
        return;

    // Zeroed sent text matches no display character, so the next async update sends each display
    // in full.
    for (auto& unit : sentText)
        std::memset (unit, 0, lcdSize);

    auxTimer->stopTimer();

    for (auto& n : auxBusNames)
        n[0] = 0;

    auxReadoutChannels.clear();
    // Set before the owner is asked for anything, because the slot, marker and aux methods ignore
    // reports that belong to another mode.
    assignmentMode = newMode;

    if (owner != nullptr)
        owner->repaintParamSource();

    startTimer (10);

    lightMcu (0x28, newMode == pan);
    lightMcu (0x29, newMode == auxSends);
    lightMcu (0x2a, newMode == pluginParameters);
    lightMcu (0x2b, newMode == markers);

    const bool safeRecording = isSafeRecording();
    auto metersOnEveryUnit = [this] (bool on)
    {
        for (int u = 0; u < numUnits(); ++u)
            setSignalMetersEnabled (u, on);
    };

    switch (newMode)
    {
        case pan:
            metersOnEveryUnit (true);

            if (! safeRecording && owner != nullptr)
                owner->changeFaderBank (0, owner->bankFollowsSelectedTrack);

            break;

        case pluginParameters:
            metersOnEveryUnit (false);
            clearAllDisplays();
            changeParamBank (0);
            break;

        case auxSends:
            metersOnEveryUnit (false);
            clearAllDisplays();

            if (! safeRecording && owner != nullptr)
            {
                if (owner->surface != nullptr)
                {
                    // Entering aux mode goes back to bank -1 when the owner's bank is the one last
                    // reported: 2 - 2 - 1 = -1. If they differ, the difference remains: 2 - 1 - 1
                    // = 0. The limits keep the result within the banks that getModeLetters can
                    // name.
                    owner->auxBank = juce::jlimit (-1, 7, owner->auxBank - lastAuxBank - 1);
                    auxSendBankChanged (owner->auxBank);
                    owner->updateAuxSends();
                }

                owner->changeFaderBank (0, owner->bankFollowsSelectedTrack);
            }

            break;

        case markers:
            metersOnEveryUnit (false);
            clearAllDisplays();

            if (! safeRecording && owner != nullptr && owner->surface != nullptr)
                owner->updateMarkers();

            break;
    }

    // Shows the new letters at once and cancels the timer started above, so no bank number from
    // the old mode lingers.
    timerCallback();
}

// Faders and encoders swap roles, so every strip shows the wrong value until the owner sends the
// whole state again. The flag has to change first, since the refresh looks at it to choose the
// control.
void MackieMCU::toggleFlip()
{
    flipped = ! flipped;
    lightMcu (0x32, flipped);

    if (owner != nullptr)

        owner->updateDeviceStateAndParameters();
}

// Makes every cached value one that cannot occur, so whatever is reported next is sent in full.
// The wanted text stays, and the async update writes the same display contents again.
void MackieMCU::forgetLastSentState()
{
    for (auto& unit : faderPositions)
        for (auto& p : unit)
            p = INT_MAX;

    for (auto& unit : sentText)
        std::memset (unit, 0xff, lcdSize);

    std::memset (timecodeCharacters, 0, sizeof (timecodeCharacters));
    lastTimecodeWasBarsBeats = -1;
    meterLevels.fill (-1);
    armLights.fill (-1);
    triggerAsyncUpdate();
}

// First half of the start-up: it puts the caches and the strip lamps in a known state and starts
// the timer for the second half. It also runs when the box announces itself, so it must cope with
// being called again at any time.
void MackieMCU::initialiseDevice (bool)
{
    recordButtonHeld = false;
    lastShownBank = 0;

    for (auto& unit : faderPositions)
        for (auto& p : unit)
            p = INT_MAX;

    std::fill (std::begin (potValues), std::end (potValues), 0.0f);
    std::memset (timecodeCharacters, 0, sizeof (timecodeCharacters));
    zoomMode = false;
    // Here 0 means known to be dark, not unknown: the loop below switches off the arm lamps, so a
    // report of "not armed" need not be sent.
    meterLevels.fill (0);
    armLights.fill (0);
    lastTimecodeWasBarsBeats = -1;
    std::fill (std::begin (auxLevels), std::end (auxLevels), 0.0f);

    for (auto& n : auxBusNames)
        n[0] = 0;

    lightMcu (0x54, false);
    lightMcu (0x55, false);
    lightMcu (0x64, zoomMode);
    lightMcu (0x33, navigationMode);

    // Notes 0x00 .. 0x1f are the arm, solo, mute and select rows of this unit.
    for (int note = 0; note < 0x20; ++note)
        lightMcu (note, false);

    for (auto& unit : sentText)
        std::memset (unit, 0xff, lcdSize);

    for (auto& unit : wantedText)
        std::memset (unit, 0, lcdSize);

    setDisplay (unitIndex, "             - Mackie Control Universal - ", {});

    cpuDisplayActive = false;
    cpuMeterTimer->stopTimer();

    // The rest follows once the box has had 100 ms to take the reset.
    startupTimer->startTimer (100);
}

void MackieMCU::finishInitialising()
{
    setSignalMetersEnabled (unitIndex, true);

    // Stores a mode other than pan without any side effects, so that setAssignmentMode (pan) does
    // not return early and really sets up lamps, meters and display.
    assignmentMode = pluginParameters;
    setAssignmentMode (pan);

    // The same device for flipping: from true, toggleFlip ends at false, darkens the lamp and has
    // the owner send its full state.
    flipped = true;
    toggleFlip();

    updateOtherIndicators();
}

void MackieMCU::shutDownDevice()
{
    cpuMeterTimer->stopTimer();
    // Keeps the second half of the start-up from running after the closing message below.
    startupTimer->stopTimer();
    sendToUnit (unitIndex, { 0xf0, 0x00, 0x00, 0x66, mcuDevice, 0x08, 0x00, 0xf7 });
}

//==============================================================================
void MackieMCU::acceptMidiMessage (const juce::MidiMessage& m)
{
    handleUnitMessage (unitIndex, m);
}

Track* MackieMCU::getChannelTrack (int channel) const
{
    // Surface channels are relative to the current bank: with channelStart at 8, channel 3 asks
    // the manager for channel 11.
    return owner != nullptr ? manager.getChannelTrack (channel + owner->channelStart) : nullptr;
}

AutomatableParameter* MackieMCU::getParameterSlot (int channel) const
{
    // Callers get null for a strip beyond the bank, an empty slot or a parameter that no longer
    // exists, so one null test covers all three. The pointer is not owned and should not be kept.
    if (owner == nullptr || ! juce::isPositiveAndBelow (channel, owner->parameters.size()))
        return nullptr;

    auto* p = owner->parameters.getUnchecked (channel).get();
    return p != nullptr && Selectable::isAlive (p) ? p : nullptr;
}

void MackieMCU::handleUnitMessage (int unit, const juce::MidiMessage& m)
{
    if (m.isSysEx())
    {
        const auto* data = m.getSysExData();
        const int size = m.getSysExDataSize();
        const juce::uint8 header[] = { 0x00, 0x00, 0x66 };

        if (size > maxSysExDataSize)
        {
            writeLogLine ("Mackie Control Universal: a SysEx message of " + juce::String (size) + " bytes is too long; ignored");
            return;
        }

        // getSysExData leaves out the 0xf0 and 0xf7 frame, so the three header bytes, the device
        // byte and the command byte make five. Checking this first keeps the reads of data[3] and
        // data[4] inside the message.
        if (size < 5)
        {
            writeLogLine ("Mackie Control Universal: a truncated SysEx message; ignored");
            return;
        }

        if (std::memcmp (data, header, 3) != 0 || data[3] != mcuDevice)
        {
            writeLogLine ("Mackie Control Universal: a SysEx message for another device; ignored");
            return;
        }

        if (data[4] == 0x01)
            handleAnnouncement (unit);

        return;
    }

    const auto* raw = m.getRawData();
    const int size = m.getRawDataSize();

    // Two-byte messages such as channel pressure end here, so both data bytes exist below.
    if (size < 3)
        return;

    const int status = raw[0], d1 = raw[1] & 0x7f, d2 = raw[2] & 0x7f;

    if (status == 0xb0)
    {
        if (d1 == 0x3c)
        {
            // The jog wheel sends its direction in bit 0x40. The size of the turn is ignored, and
            // each message scrubs by 0.5 either way.
            if (transport != nullptr && ! isSafeRecording())
                transport->scrub (true, (d2 & 0x40) != 0 ? -0.5 : 0.5);
        }
        else if (d1 >= 0x10 && d1 <= 0x17)
        {
            handleEncoder (unit, d1 - 0x10, d2);
        }
    }
    else if (status >= 0xe0 && status <= 0xe8)
    {
        handleFader (unit, status - 0xe0, d1, d2);
    }
    else if (status == 0x90)
    {
        // A note-on with velocity 0 is the release of a button.
        handleButton (unit, d1, d2 > 0);
    }
}

void MackieMCU::handleAnnouncement (int unit)
{
    if (unit == unitIndex)
    {
        // A box that has just announced itself has lost its lamps and text, so the start-up runs
        // again and the owner then reports the full state.
        initialiseDevice (true);

        if (owner != nullptr)

            owner->updateDeviceStateAndParameters();

        return;
    }

    // Walks over a copy, so the loop stays valid if the list of extenders changes during a call.
    for (auto* x : juce::Array<MackieXT*> (extenders))
        if (x->unitIndex == unit)
            x->initialiseDevice (true);
}

void MackieMCU::handleEncoder (int unit, int strip, int v)
{
    if (! isValidUnit (unit))
        return;

    const int c = unit * 8 + strip;
    // The low four bits count the steps and bit 0x40 is the sign. A value of 0x43 means 3 steps
    // down: -3 * 0.02 = -0.06. From one end of the range to the other takes 100 steps.
    float delta = (float) (v & 0x0f) * 0.02f;

    if ((v & 0x40) != 0)
        delta = -delta;

    potValues[c] = juce::jlimit (-1.0f, 1.0f, potValues[c] + delta);
    const float value = potValues[c];
    // Levels and parameters run from 0 to 1, so a pot value of 0.5 is passed on as 0.75. Pan uses
    // the pot value directly.
    const float q = (value + 1.0f) / 2.0f;

    if (flipped)
    {
        if (! isSafeRecording() && owner != nullptr)
            manager.userMovedFader (c + owner->channelStart, q);

        return;
    }

    switch (assignmentMode)
    {
        case pan:
            if (! isSafeRecording())
                if (auto* p = mcuPanParameterOf (getChannelTrack (c)))
                    p->setParameter (juce::jmax (-1.0f, std::abs (value) < 0.005f ? 0.0f : value), false);

            break;

        case pluginParameters:
            if (! isSafeRecording())
                if (auto* p = getParameterSlot (c))
                    SurfaceDriverHelpers::setNormalisedValue (*p, q);

            break;

        case auxSends:
            userMovedAuxSend (c, q);
            auxReadoutChannels.addIfNotAlreadyThere (c);
            auxTimer->startTimer (2000);
            break;

        default:
            break;
    }
}

void MackieMCU::handleFader (int unit, int strip, int ll, int hh)
{
    // Full scale is reached at 16240 (hh 126, ll 112), slightly below the 14-bit top of 16383, so
    // the end of the travel gives 1.0 in any case. The clamp catches the steps above it. hh 64
    // with ll 0 gives 8192 / 16240 = 0.504.
    const float f = juce::jlimit (0.0f, 1.0f, (float) (hh * 128 + ll) * (1.0f / 16240.0f));

    // Echoed at once so that the motor holds the fader where the hand left it.
    sendToUnit (unit, { (juce::uint8) (0xe0 + strip), (juce::uint8) ll, (juce::uint8) hh });

    // The ninth fader is the master. It is handled before the flip test, so it sets the master
    // volume in every mode.
    if (strip == 8)
    {
        if (! isSafeRecording() && editViewState != nullptr)
            if (auto* master = editViewState->edit.getMasterVolumeFilter())
                master->volumeParameter->setParameter (f, false);

        return;
    }

    if (! isValidUnit (unit) || owner == nullptr)
        return;

    const int c = unit * 8 + strip;

    if (! flipped)
    {
        if (! isSafeRecording())
            manager.userMovedFader (c + owner->channelStart, f);

        return;
    }

    switch (assignmentMode)
    {
        case pan:
            if (! isSafeRecording())
                if (auto* p = mcuPanParameterOf (getChannelTrack (c)))
                    p->setParameter (snapPan (2.0f * f - 1.0f), false);

            break;

        case auxSends:
            userMovedAuxSend (c, f);
            auxReadoutChannels.addIfNotAlreadyThere (c);
            auxTimer->startTimer (2000);
            break;

        case pluginParameters:
            if (! isSafeRecording())
                if (auto* p = getParameterSlot (c))
                    SurfaceDriverHelpers::setNormalisedValue (*p, f);

            break;

        default:
            break;
    }
}

void MackieMCU::handleButton (int unit, int note, bool pressed)
{
    // These five matter for as long as they are held: the CPU display, shift, rewind, fast forward
    // and record. For all other buttons the release is dropped, or each press would act twice.
    const bool actsOnRelease = note == 0x34 || note == 0x46 || note == 0x5b || note == 0x5c || note == 0x5f;

    if (! pressed && ! actsOnRelease)
        return;

    // Notes below 0x28 form five rows of eight strip buttons, and their unit decides the channel.
    // Higher notes act on the whole surface, so the unit is not passed on.
    if (note < 0x28)
    {
        if (isValidUnit (unit))
            handleStripButton (unit, note % 8, note);

        return;
    }

    handleGlobalButton (note, pressed);
}

void MackieMCU::handleStripButton (int unit, int strip, int note)
{
    const int c = unit * 8 + strip;
    const bool guarded = isSafeRecording();

    // The row picks the function: 0 arm, 1 solo, 2 mute, 3 select, 4 V-pot push. Note 0x12 is 18,
    // so it is row 2, strip 2: the mute button of the third strip.
    switch (note / 8)
    {
        case 0:
            userPressedRecordArm (c, shiftHeld);
            break;

        case 1:
            if (! guarded)
                if (auto* t = getChannelTrack (c))
                {
                    if (shiftHeld)
                        t->setSoloIsolate (! t->isSoloIsolate (false));
                    else
                        t->setSolo (! t->isSolo (false));
                }

            break;

        case 2:
            if (! guarded)
                if (auto* t = getChannelTrack (c))
                {
                    if (! shiftHeld)
                        t->setMute (! t->isMuted (false));
                    else if (t->isAudioTrack())
                        if (auto* vp = ExternalController::findFirstFilter<VolumeAndPanFilter> (*t))
                            vp->muteOrUnmute();
                }

            break;

        case 3:
            if (! shiftHeld)
            {
                userSelectedChannelPlugin (c);
            }
            else if (! guarded)
            {
                if (auto* sm = manager.getCurrentSelectionManager())
                    if (auto* t = getChannelTrack (c))
                        if (t->getNumItems() > 0)
                            sm->select (t->getItem (0), false);
            }

            break;

        case 4:
        {
            // A push returns the pot to its centre, so the next turn counts from 0.
            potValues[c] = 0.0f;

            if (flipped)
            {
                if (! guarded && owner != nullptr)
                    manager.userMovedFader (c + owner->channelStart, mcuZeroDbPosition);

                break;
            }

            switch (assignmentMode)
            {
                case pan:
                    if (! guarded)
                        if (auto* p = mcuPanParameterOf (getChannelTrack (c)))
                            p->setParameter (0.0f, false);

                    break;

                case pluginParameters:
                    if (! guarded)
                    {
                        // Only discrete parameters react to a push. Each one moves to the next
                        // state and wraps at the end: with three states, state 2 gives 3, which
                        // becomes 0.
                        if (auto* p = getParameterSlot (c); p != nullptr && p->isDiscrete())
                        {
                            int step = p->getStateForValue (p->getCurrentValue()) + 1;

                            if (step >= p->getNumberOfStates())
                                step = 0;

                            p->setParameter (p->getValueForState (step), false);
                        }
                    }

                    break;

                case auxSends:
                    userPressedAuxSend (c);
                    break;

                case markers:
                    if (! guarded && transport != nullptr && editViewState != nullptr && owner != nullptr)
                    {
                        const auto list = MarkerManager (editViewState->edit).getMarkers();

                        // The strip counts from the start of the marker page. A strip without a
                        // marker gives null and leaves the position as it is.
                        if (auto* marker = list[c + owner->markerBankStart].get())
                            transport->setCurrentPosition (marker->getStartTime(), false, true);
                    }

                    break;

                default:
                    break;
            }

            break;
        }

        default:
            break;
    }
}

// Parameters and markers move by a full page over all units, so two units step by 16. Aux sends
// move one bank at a time within -1 .. 7. Pan mode has no pages here; buttons 0x2e to 0x31 move
// its tracks.
void MackieMCU::stepBank (int direction)
{
    const int units = numUnits();

    switch (assignmentMode)
    {
        case pluginParameters:
            changeParamBank (direction * 8 * units);
            break;

        case auxSends:
            if (! isSafeRecording() && owner != nullptr && owner->surface != nullptr)
            {
                owner->auxBank = juce::jlimit (-1, 7, owner->auxBank + direction);
                auxSendBankChanged (owner->auxBank);
                owner->updateAuxSends();

                if (! isSafeRecording())
                    owner->changeFaderBank (0, owner->bankFollowsSelectedTrack);
            }

            break;

        case markers:
            if (! isSafeRecording() && owner != nullptr && owner->surface != nullptr)
            {
                owner->markerBankStart += direction * 8 * units;
                owner->updateMarkers();
            }

            break;

        default:
            break;
    }
}

void MackieMCU::handleRewind (bool pressed)
{
    const bool canTransport = transport != nullptr && ! isSafeRecording();

    if (pressed)
    {
        const auto now = getMillisecondCounter();

        // A second press within 300 ms goes to the start instead of winding. With presses at 1000
        // and 1250 the second is below 1300, so it jumps. The stored time stays that of the first
        // press.
        if (now < lastRewindPressTime + 300)
        {
            if (! isSafeRecording())
                EngineActions::moveTransportToStart();

            return;
        }

        lastRewindPressTime = now;

        if (canTransport)
            transport->setRewindButtonDown (true);
    }
    else if (canTransport)
    {
        transport->setRewindButtonDown (false);
    }

    lightMcu (0x5b, pressed);
}

void MackieMCU::handleCursor (int note)
{
    const bool guarded = isSafeRecording();
    auto* view = EngineActions::getCurrentViewState();

    // The cursor buttons zoom, move the selection or scroll, in that order of precedence. Buttons
    // 0x33 and 0x64 each clear the other's flag when they switch their own.
    if (zoomMode)
    {
        if (guarded || view == nullptr)
            return;

        switch (note)
        {
            case 0x60:  view->scaleTrackHeights (1.1f); break;
            case 0x61:
                if (shiftHeld)
                {
                    if (transport != nullptr)
                        EngineActions::zoomAroundSelection();
                }
                else
                {
                    // The reciprocal of the 1.1 used for the opposite button, so one press up and
                    // one down cancel out.
                    view->scaleTrackHeights (0.9090909f);
                }
                break;
            case 0x62:  EngineActions::zoomOut(); break;
            case 0x63:  EngineActions::zoomIn(); break;
            default:    break;
        }

        return;
    }

    if (navigationMode)
    {
        if (auto* sm = SurfaceDriverHelpers::findSelectionManagerFor (editViewState))
        {
            // Selects the plug-in on the display first, if it still exists, so that the move
            // starts from what the user sees and not from an older selection.
            if (assignmentMode == pluginParameters && owner != nullptr
                 && owner->shownPlugin != nullptr && Selectable::isAlive (owner->shownPlugin)
                 && ! sm->isSelected (owner->shownPlugin))
                sm->select (owner->shownPlugin, false);

            sm->selectRelatedObjects (note - 0x60, false);
        }

        return;
    }

    if (guarded)
        return;

    switch (note)
    {
        case 0x60:  EngineActions::scrollTracksVertically (30.0); break;
        case 0x61:  EngineActions::scrollTracksVertically (-30.0); break;
        case 0x62:  EngineActions::scrollTracksHorizontally (-0.1); break;
        case 0x63:  EngineActions::scrollTracksHorizontally (0.1); break;
        default:    break;
    }
}

void MackieMCU::handleGlobalButton (int note, bool pressed)
{
    const bool guarded = isSafeRecording();
    // Combines both conditions, so the cases that test hasTransport need no safe-recording check
    // of their own.
    const bool hasTransport = transport != nullptr && ! guarded;
    auto* currentEdit = getCurrentEdit();
    auto* view = EngineActions::getCurrentViewState();

    // An application action on the current edit; none while safe-recording.
    auto action = [guarded] (void (*f)()) { if (! guarded) f(); };

    switch (note)
    {
        case 0x28:  setAssignmentMode (pan); break;
        case 0x29:  setAssignmentMode (auxSends); break;
        case 0x2a:  setAssignmentMode (pluginParameters); break;
        case 0x2b:  setAssignmentMode (markers); break;

        case 0x2c:
        case 0x2d:
        {
            const int direction = note == 0x2c ? -1 : 1;

            if (shiftHeld)
            {
                if (owner != nullptr)
                    owner->changePluginProgram (direction);
            }
            else
            {
                stepBank (direction);
            }

            break;
        }

        case 0x2e: case 0x2f: case 0x30: case 0x31:
            if (! guarded && owner != nullptr)
            {
                // 0x2e and 0x2f move by a bank, 0x30 and 0x31 by one channel; even notes go down.
                // With two units 0x2f moves by +16 and 0x30 by -1.
                const int step = note < 0x30 ? 8 * numUnits() : 1;
                owner->changeFaderBank ((note % 2 == 0) ? -step : step, owner->bankFollowsSelectedTrack);
            }

            break;

        case 0x32:  toggleFlip(); break;

        case 0x33:
            navigationMode = ! navigationMode;
            zoomMode = false;
            lightMcu (0x33, navigationMode);
            lightMcu (0x64, false);
            break;

        case 0x34:
            if (pressed)
            {
                // The load shows only while the button is held. The flag has to be set before
                // showCpuUsage, which does nothing without it, and the direct call spares the user
                // the wait for the first tick.
                cpuDisplayActive = true;
                cpuMeterTimer->startTimer (497);
                showCpuUsage();
            }
            else
            {
                cpuDisplayActive = false;
                cpuMeterTimer->stopTimer();
                timerCallback();
            }

            break;

        case 0x35:  action (EngineActions::toggleTimecodeFormat); break;

        case 0x36:
            // The pointer may outlive its plug-in, so isAlive comes before the cast that looks
            // into the object.
            if (owner != nullptr && owner->shownPlugin != nullptr && Selectable::isAlive (owner->shownPlugin))
                if (auto* plugin = dynamic_cast<AudioFilter*> (owner->shownPlugin))
                    if (auto* t = plugin->edit.getTrackContainingFilter (plugin))
                        t->flipAllFiltersEnablement();

            break;

        case 0x37:
            if (hasTransport && editViewState != nullptr)
            {
                if (auto* list = editViewState->edit.getMasterFilterList())
                {
                    // Two passes make the filters end up alike: if at least one is off, all go on;
                    // only when all are on do they all go off.
                    bool anyDisabled = false;

                    for (auto* f : list->getFilters())
                        anyDisabled = anyDisabled || ! f->isEnabled();

                    for (auto* f : list->getFilters())
                        f->setEnabled (anyDisabled);
                }
            }

            break;

        case 0x38:
        case 0x39:
            if (! guarded && view != nullptr)
            {
                if (! shiftHeld)
                {
                    if (note == 0x38)
                        view->setMarkIn (view->cursorPosition.get());
                    else
                        view->setMarkOut (view->cursorPosition.get());
                }
                else if (auto* t = EngineActions::getCurrentTransport())
                {
                    const auto region = view->getMarkedRegion();
                    t->setCurrentPosition (note == 0x38 ? region.getStart() : region.getEnd(), false, true);
                }
            }

            break;

        case 0x3a:  action (EngineActions::cutSelected); break;
        case 0x3b:  action (EngineActions::copy); break;

        case 0x3c:
            if (! shiftHeld)
                action (EngineActions::paste);
            else if (! guarded && view != nullptr)
                insertSpaceAndPaste (*view);

            break;

        case 0x3d:
            if (! shiftHeld)
                action (EngineActions::deleteSelected);
            else
                action (EngineActions::deleteMarkedRegion);

            break;

        case 0x3e:
            if (! guarded && view != nullptr)
            {
                // With shift the horizontal fit comes first, followed by the track heights.
                if (shiftHeld)
                    view->zoomToFitHorizontally();

                view->rescaleTracksToFit (getCurrentTrackAreaHeight());
            }

            break;

        case 0x3f:
            if (! guarded && view != nullptr)
                view->zoomToFitHorizontally();

            break;

        case 0x40:  action (EngineActions::moveTransportToPreviousMarker); break;
        case 0x41:  action (EngineActions::moveTransportToNextMarker); break;
        case 0x42:  action (shiftHeld ? EngineActions::insertTimeSigChange : EngineActions::insertTempoChange); break;
        case 0x43:  if (hasTransport) EngineActions::showProjectScreen(); break;
        case 0x44:  if (hasTransport) EngineActions::showSettingsScreen(); break;
        case 0x45:  if (hasTransport) EngineActions::showEditScreen(); break;

        case 0x46:  shiftHeld = pressed; break;

        case 0x47:
            if (shiftHeld)
            {
                action (EngineActions::insertPitchChange);
            }
            else if (! guarded && editViewState != nullptr && &editViewState->edit == currentEdit)
            {
                MarkerManager markerManager (editViewState->edit);
                markerManager.createMarker (*editViewState, -1, markerManager.getDefaultMarkerType(),
                                            SurfaceDriverHelpers::findSelectionManagerFor (editViewState),
                                            editViewState->cursorPosition.get(), 0.0);
            }

            break;

        case 0x48:  action (EngineActions::nudgeSelectedLeft); break;
        case 0x49:  action (EngineActions::nudgeSelectedRight); break;

        case 0x4a:
            setBigInputLevelMetersShown (! areBigInputLevelMetersShown());
            // The lamp has no change report in this driver, so it is refreshed here by hand.
            updateOtherIndicators();
            break;

        case 0x4d:
            if (! guarded && currentEdit != nullptr)
            {
                if (shiftHeld)
                    currentEdit->saveAs();
                else
                    currentEdit->save (true, true, true, false);
            }

            break;

        case 0x4e:
        case 0x4f:
            if (! guarded && currentEdit != nullptr)
                currentEdit->undoOrRedo (note == 0x4e);

            break;

        case 0x50:
            if (! guarded && editViewState != nullptr)
                getAutomationRecordManager (editViewState->edit).toggleWritingAutomation();

            break;

        case 0x51:
            if (! guarded && editViewState != nullptr)
            {
                auto& recorder = getAutomationRecordManager (editViewState->edit);
                recorder.setReadingAutomation (! recorder.isReadingAutomation());
            }

            break;

        case 0x52:  EngineActions::resetOverloads(); break;

        case 0x54:
            if (! guarded && view != nullptr)
                view->setLoopPlayback (! view->loopPlayback.get());

            break;

        case 0x55:  action (EngineActions::togglePunchRecording); break;
        case 0x56:  action (EngineActions::toggleClick); break;

        case 0x57:
            if (! guarded && view != nullptr)
                view->setSnapToTimecode (! view->snapToTimecode.get());

            break;

        case 0x58:
            if (editViewState != nullptr)
                editViewState->edit.state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr)
                    .setProperty (ModelIds::endToEnd, ! isPlayingAudioEngineWhenStopped (editViewState->edit), nullptr);

            break;

        case 0x59:
            if (! guarded && view != nullptr)
                view->enableScrollWhenPlaying (! view->scrollWhenPlaying.get());

            break;

        case 0x5a:
            if (shiftHeld)
                action (EngineActions::toggleVideoPanel);
            else if (! guarded && currentEdit != nullptr)
                EditMidiSync::setMidiTimecodeEnabled (*currentEdit, ! currentEdit->isMidiTimecodeEnabled());

            break;

        case 0x5b:  handleRewind (pressed); break;

        case 0x5c:
            if (hasTransport)
                transport->setFastForwardButtonDown (pressed);

            lightMcu (0x5c, pressed);
            break;

        case 0x5d:
            if (hasTransport)
            {
                // One button has two jobs: it stops a running transport, and pressed again when
                // stopped it returns to time 0.
                if (transport->playing || transport->recording)
                    transport->stop (false, false, true, false);
                else
                    transport->setCurrentPosition (0.0, false, true);
            }

            break;

        case 0x5e:
            // Record alone starts nothing. It has to be held while this button is pressed,
            // otherwise playback is started or stopped.
            action (recordButtonHeld ? EngineActions::record : EngineActions::startStopPlayback);
            break;

        case 0x5f:
            // Follows both press and release, so the flag is true exactly while the button is
            // down. Only the press together with shift has an effect of its own.
            recordButtonHeld = pressed;

            if (pressed && shiftHeld)
                action (EngineActions::armOrDisarmAllInputs);

            break;

        case 0x60: case 0x61: case 0x62: case 0x63:
            handleCursor (note);
            break;

        case 0x64:
            zoomMode = ! zoomMode;
            navigationMode = false;
            lightMcu (0x64, zoomMode);
            lightMcu (0x33, false);
            break;

        case 0x66:
        case 0x67:
            SurfaceDriverHelpers::sendKeyToFocusedComponent (juce::KeyPress (note == 0x66 ? 0x123001 : 0x123002));

            break;

        default:
            break;
    }
}

} // namespace quorvelle_engine
