// The Novation ReMOTE SL driver.
#include "quorvelle_NovationRemoteSl.h"
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cmath>

namespace quorvelle_engine
{

using namespace SurfaceDriverHelpers;

namespace
{
    // A display line is eight cells of nine characters, 8 * 9 = 72. formatCell() and blankCell()
    // have to keep to that cell width, or later cells drift away from their controls.
    constexpr int lineLength = 72;

    const juce::String& blankLine()
    {
        static const juce::String spaces (juce::String::repeatedString (" ", lineLength));
        return spaces;
    }

    const juce::String& blankCell()
    {
        static const juce::String spaces (juce::String::repeatedString (" ", 9));
        return spaces;
    }

    // Levels and pans share one light. The three numbers are also the controllers of the buttons
    // that choose these modes in handleController().
    int rightModeLight (NovationRemoteSl::RightMode m)
    {
        switch (m)
        {
            case NovationRemoteSl::RightMode::mutes:  return 0x56;
            case NovationRemoteSl::RightMode::solos:  return 0x57;
            case NovationRemoteSl::RightMode::levels:
            case NovationRemoteSl::RightMode::pans:   break;
        }

        return 0x55;
    }

    bool isParameterMode (NovationRemoteSl::LeftMode m)
    {
        return m == NovationRemoteSl::LeftMode::encoderParameters || m == NovationRemoteSl::LeftMode::controlParameters;
    }
}

//==============================================================================
NovationRemoteSl::NovationRemoteSl (ExternalControllerManager& m)
    : ControlSurface (m)
{
    surfaceName = "Novation ReMOTE SL";
    needsMidiInput = true;
    needsMidiOutput = true;
    flagsOutputDevice = true;
    numChannels = 8;
    trackNameLength = 8;
    // Slots 0 to 7 belong to the encoder page and 8 to 15 to the control page, matching
    // controllers 0x00 to 0x0f one to one.
    numParameterSlots = 16;
    parameterLabelLength = 8;
}

NovationRemoteSl::~NovationRemoteSl()
{
    // An update still queued would otherwise call handleAsyncUpdate() on a destroyed object.
    cancelPendingUpdate();
}

// Several requests before the callback runs lead to one redraw. Offline nothing is queued, but the
// dirty flags stay set, and coming online marks all four lines dirty anyway.
void NovationRemoteSl::requestUpdate()
{
    if (online)
        triggerAsyncUpdate();
}

void NovationRemoteSl::sendLight (int controller, bool on)
{
    send (*this, juce::MidiMessage (0xb0, controller, on ? 1 : 0));
}

// The body is passed without the 0xf0 start, the three bytes after it or the closing 0xf7. They
// are added here because the message is built from raw bytes and has to be complete.
void NovationRemoteSl::sendSysEx (std::initializer_list<int> body)
{
    juce::MemoryBlock data;
    const juce::uint8 header[] = { 0xf0, 0x00, 0x20, 0x29 };
    data.append (header, sizeof (header));

    for (auto b : body)
    {
        const auto byte = (juce::uint8) b;
        data.append (&byte, 1);
    }

    const juce::uint8 end = 0xf7;
    data.append (&end, 1);
    send (*this, juce::MidiMessage (data.getData(), (int) data.getSize()));
}

//==============================================================================
void NovationRemoteSl::initialiseDevice (bool)
{
    for (int i = 0; i < 8; ++i)
    {
        muteStates[i] = soloStates[i] = false;
        trackNames[i] = {};
        panValues[i] = faderLevelsDb[i] = 0.0f;
        parameterSlots[i] = {};
    }

    sendSysEx ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01 });
    clearLeftDisplay();
    clearRightDisplay();
    // The lights are cleared before the modes are set, because setRightMode() and setLeftMode()
    // switch on the lights of their own modes. The other way round, those would go dark again.
    clearAllLights();
    setRightMode (RightMode::levels);
    setLeftMode (LeftMode::tracks);
}

void NovationRemoteSl::shutDownDevice()
{
    clearLeftDisplay();
    clearRightDisplay();
    clearAllLights();
    // This is the opening message of initialiseDevice() with its last byte 0 instead of 1, sent
    // after the displays and lights have been cleared.
    sendSysEx ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x00 });
}

void NovationRemoteSl::clearLeftDisplay()
{
    if (online)
        sendSysEx ({ 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x02, 0x04 });

    sentLines[1] = sentLines[3] = blankLine();
}

void NovationRemoteSl::clearRightDisplay()
{
    if (online)
        sendSysEx ({ 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x02, 0x05 });

    sentLines[2] = sentLines[4] = blankLine();
}

void NovationRemoteSl::clearAllLights()
{
    if (! online)
        return;

    sendLight (0x4c, false);

    for (int c = 0x50; c <= 0x57; ++c)
        sendLight (c, false);
}

void NovationRemoteSl::setRightMode (RightMode m)
{
    // The old light goes off before the new one comes on. Between levels and pans both are 0x55,
    // so the reverse order would leave it dark.
    sendLight (rightModeLight (rightMode), false);
    rightMode = m;
    sendLight (rightModeLight (rightMode), true);
    rightBottomDirty = true;
    requestUpdate();
}

void NovationRemoteSl::setLeftMode (LeftMode m)
{
    if (leftMode == LeftMode::controlParameters)
        sendLight (0x53, false);
    else if (leftMode == LeftMode::encoderParameters)
        sendLight (0x51, false);

    leftMode = m;

    // Leaving the parameter pages suspends a plug-in lock instead of losing it. Locked on the
    // encoder page, a move to the plug-in list sets pluginLocked false and relockPending true;
    // returning to either parameter page swaps them back.
    if (! isParameterMode (m) && pluginLocked)
    {
        if (online)
            sendLight (0x50, true);

        pluginLocked = false;
        relockPending = true;
    }
    else if (isParameterMode (m) && relockPending)
    {
        if (online)
            sendLight (0x50, true);

        pluginLocked = true;
        relockPending = false;
    }

    // Entering the track or plug-in list starts again at its first entry, so an earlier scroll
    // position is not kept.
    switch (m)
    {
        case LeftMode::tracks:              trackOffset = 0; break;
        case LeftMode::plugins:             pluginOffset = 0; break;
        case LeftMode::encoderParameters:   sendLight (0x51, true); break;
        case LeftMode::controlParameters:   sendLight (0x53, true); break;
    }

    leftTopDirty = leftBottomDirty = true;
    requestUpdate();
}

// Text is centred, with the odd space on the right. "Bass" has 4 characters: (9 - 4) / 2 = 2
// spaces go in front and three behind. Eight characters get a single space behind, and nine or
// more are cut to nine.
juce::String NovationRemoteSl::formatCell (const juce::String& text)
{
    const int n = text.length();

    if (n >= 9)
        return text.substring (0, 9);

    juce::String cell;

    if (9 - n > 1)
        cell = juce::String::repeatedString (" ", (9 - n) / 2);

    return (cell + text).paddedRight (' ', 9);
}

//==============================================================================
void NovationRemoteSl::moveFader (int channel, float position)
{
    if (! juce::isPositiveAndBelow (channel, 8))
        return;

    // The level is stored in every mode, so a later switch to levels shows the current value. A
    // redraw is asked for only when levels are on display now.
    faderLevelsDb[channel] = positionToDecibels (position);

    if (rightMode == RightMode::levels)
    {
        rightBottomDirty = true;
        requestUpdate();
    }
}

void NovationRemoteSl::movePanPot (int channel, float pan)
{
    if (! juce::isPositiveAndBelow (channel, 8))
        return;

    panValues[channel] = pan;

    if (rightMode == RightMode::pans)
    {
        rightBottomDirty = true;
        requestUpdate();
    }
}

void NovationRemoteSl::soloAndMuteChanged (int channel, int flags, bool isBright)
{
    if (! juce::isPositiveAndBelow (channel, 8))
        return;

    // Bits 1 and 8 mean steadily on; bits 2 and 16 count only in the bright phase, which makes
    // them flash. Flags of 18 (2 + 16) give solo and mute both on when isBright is true and both
    // off when it is false.
    soloStates[channel] = (flags & 1) != 0 || ((flags & 2) != 0 && isBright);
    muteStates[channel] = (flags & 8) != 0 || ((flags & 16) != 0 && isBright);

    if (rightMode == RightMode::mutes || rightMode == RightMode::solos)
    {
        rightBottomDirty = true;
        requestUpdate();
    }
}

void NovationRemoteSl::anySoloChanged (bool)
{
    // The channel states themselves arrive through soloAndMuteChanged(); here the line is only
    // marked for redrawing.
    if (rightMode == RightMode::solos)
    {
        rightBottomDirty = true;
        requestUpdate();
    }
}

void NovationRemoteSl::recordStateChanged (bool isRecording)
{
    if (online)
        sendLight (0x4c, isRecording);
}

void NovationRemoteSl::faderBankChanged (int, const juce::StringArray& names)
{
    // A bank with fewer than eight names is fine: an index past the end of a StringArray gives an
    // empty string, which replaces the old name.
    for (int i = 0; i < 8; ++i)
        trackNames[i] = names[i];

    // The bottom line depends on the names too, since buildRightBottom() leaves the cell of an
    // unnamed strip blank.
    rightTopDirty = rightBottomDirty = true;

    if (leftMode == LeftMode::tracks)
        leftTopDirty = leftBottomDirty = true;

    requestUpdate();
}

void NovationRemoteSl::parameterSlotChanged (int slot, const ParameterSlotState& state)
{
    if (! juce::isPositiveAndBelow (slot, 16))
        return;

    parameterSlots[slot] = state;

    // Both lines: a bank move changes the labels as well as the values.
    if (isParameterMode (leftMode))
    {
        leftTopDirty = leftBottomDirty = true;
        requestUpdate();
    }
}

void NovationRemoteSl::clearParameterSlot (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 16))
        return;

    // The emptied label also disables the encoder of this slot, because handleController() ignores
    // turns on a slot without a label.
    parameterSlots[slot] = {};

    if (isParameterMode (leftMode))
    {
        leftTopDirty = leftBottomDirty = true;
        requestUpdate();
    }
}

bool NovationRemoteSl::isDriverMessage (const juce::MidiMessage& m)
{
    if (m.isController())
    {
        const int c = m.getControllerNumber();
        // These ranges are wider than what handleController() acts on: 0x25 to 0x27 are claimed
        // here but end in its default case.
        return c <= 0x1f || (c >= 0x25 && c <= 0x37) || (c >= 0x48 && c <= 0x4d)
                || c == 0x50 || c == 0x51 || (c >= 0x53 && c <= 0x5b) || c == 0x5e || c == 0x5f;
    }

    return m.isSysEx();
}

bool NovationRemoteSl::wantsMessage (const juce::MidiMessage& m)
{
    return isDriverMessage (m);
}

void NovationRemoteSl::pluginSelectionChanged()
{
    // Offline, the current page is kept. Online, a new plug-in selection brings the encoder page
    // forward, whatever was showing before.
    if (! online)
        return;

    const bool wasPending = relockPending;
    setLeftMode (LeftMode::encoderParameters);
    leftTopDirty = leftBottomDirty = true;
    requestUpdate();

    if (wasPending)
    {
        pluginLocked = true;
        relockPending = false;
    }
}

bool NovationRemoteSl::isShowingPluginParameters()
{
    return isParameterMode (leftMode);
}

//==============================================================================
void NovationRemoteSl::updateDisplayLine (const juce::String& lineText, int line)
{
    // The comparison is made on the converted text, because sentLines holds lines in that form.
    const auto text = toDeviceText (lineText);
    auto& sent = sentLines[line];

    if (text == sent)
        return;

    const int length = text.length();
    int first = 0;

    // Only the changed middle part is sent. If the device shows "AB12CD" and the new text is
    // "AB34CD", two characters match in front and two behind, so "34" goes out for column 2.
    while (first < length && first < sent.length() && text[first] == sent[first])
        ++first;

    int trailing = 0;

    // Characters are matched at the same column, not by distance from each string's end. The limit
    // of length - first keeps the matching tail from overlapping the matching front.
    while (trailing < length - first && length - 1 - trailing < sent.length()
            && text[length - 1 - trailing] == sent[length - 1 - trailing])
        ++trailing;

    juce::MemoryBlock data;
    // The start column and line number travel in the header. The column is limited to 0x7f because
    // data bytes inside a SysEx message have seven bits.
    const juce::uint8 header[] = { 0xf0, 0x00, 0x20, 0x29, 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x01,
                                   (juce::uint8) juce::jlimit (0, 0x7f, first), (juce::uint8) line, 0x04 };
    data.append (header, sizeof (header));
    appendDeviceText (data, text.substring (first, length - trailing));
    const juce::uint8 end = 0xf7;
    data.append (&end, 1);
    send (*this, juce::MidiMessage (data.getData(), (int) data.getSize()));

    // The whole line is remembered, not just the part sent, as the next comparison covers every
    // column.
    sent = text;
}

juce::String NovationRemoteSl::buildLeftTop()
{
    juce::String line;

    switch (leftMode)
    {
        case LeftMode::tracks:
            for (int i = 0; i < 8; ++i)
            {
                // Past the last track there is no track to name, and the blank cell keeps the
                // following cells in their columns.
                auto* track = manager.getChannelTrack (trackOffset + i);
                line += track != nullptr ? formatCell (track->getName()) : blankCell();
            }
            break;

        case LeftMode::plugins:
        {
            auto* track = manager.getChannelTrack (selectedTrackIndex);

            if (track == nullptr)
                return blankLine();

            juce::Array<AudioFilter*> filters;

            if (auto* list = track->getFilterList())
                filters = list->getFilters();

            for (int i = 0; i < 8; ++i)
            {
                // An index beyond the end of a juce::Array of pointers gives null, so a list
                // shorter than the page fills up with blank cells.
                auto* f = filters[pluginOffset + i];
                line += f != nullptr ? formatCell (f->getName()) : blankCell();
            }
            break;
        }

        case LeftMode::encoderParameters:
        case LeftMode::controlParameters:
        {
            // Page and slots have to agree with handleController(): encoder c uses slot c, while
            // the second row, starting at controller 0x08, uses slots 8 to 15.
            const int base = leftMode == LeftMode::encoderParameters ? 0 : 8;

            for (int i = 0; i < 8; ++i)
                line += formatCell (juce::String (juce::CharPointer_UTF8 (parameterSlots[base + i].label)));

            break;
        }
    }

    return line;
}

juce::String NovationRemoteSl::buildLeftBottom()
{
    // The track and plug-in lists use just the top line, so old parameter values are overwritten
    // with spaces here.
    if (! isParameterMode (leftMode))
        return blankLine();

    const int base = leftMode == LeftMode::encoderParameters ? 0 : 8;
    juce::String line;

    for (int i = 0; i < 8; ++i)
        line += formatCell (juce::String (juce::CharPointer_UTF8 (parameterSlots[base + i].valueText)));

    return line;
}

juce::String NovationRemoteSl::buildRightBottom()
{
    juce::String line;

    for (int i = 0; i < 8; ++i)
    {
        // A strip without a track name stays blank in every mode, so stored levels or pans of
        // unused strips do not show.
        if (trackNames[i].isEmpty())
        {
            line += blankCell();
            continue;
        }

        switch (rightMode)
        {
            case RightMode::levels:
            {
                // A level within rounding of 0 dB reads 0.00, never -0.00.
                const float level = std::abs (faderLevelsDb[i]) < 0.005f ? 0.0f : faderLevelsDb[i];
                // -12.5 gives "-12.50 db", exactly the nine characters of a cell. Anything longer
                // loses its end in formatCell().
                line += formatCell (juce::String::formatted ("%.2f db", (double) level));
                break;
            }

            case RightMode::pans:
            {
                const float pan = panValues[i];
                // The sign becomes a letter: -0.25 reads "0.25 L" and 0.25 reads "0.25 R". C
                // appears only for exactly zero, so a tiny offset reads "0.00" with L or R.
                line += formatCell (juce::String::formatted ("%.2f", (double) std::abs (pan)) + " "
                                      + (pan < 0.0f ? "L" : pan > 0.0f ? "R" : "C"));
                break;
            }

            case RightMode::mutes:
                line += muteStates[i] ? formatCell (TRANS ("Mute")) : blankCell();
                break;

            case RightMode::solos:
                line += soloStates[i] ? formatCell (TRANS ("Solo")) : blankCell();
                break;
        }
    }

    return line;
}

void NovationRemoteSl::handleAsyncUpdate()
{
    // Without an edit there is nothing to draw. The flags are cleared too, so text marked before
    // the edit went away is not drawn by a later update.
    if (editViewState == nullptr)
    {
        clearLeftDisplay();
        clearRightDisplay();
        leftTopDirty = leftBottomDirty = rightTopDirty = rightBottomDirty = false;
        return;
    }

    // buildLeftTop() and the other builders read the state as it is now, so several changes since
    // the request appear together as their final result.
    if (leftTopDirty)
        updateDisplayLine (buildLeftTop(), 1);

    if (leftBottomDirty)
        updateDisplayLine (buildLeftBottom(), 3);

    if (rightTopDirty)
    {
        juce::String line;

        for (auto& name : trackNames)
            line += formatCell (name);

        updateDisplayLine (line, 2);
    }

    if (rightBottomDirty)
        updateDisplayLine (buildRightBottom(), 4);

    leftTopDirty = leftBottomDirty = rightTopDirty = rightBottomDirty = false;
}

//==============================================================================
void NovationRemoteSl::acceptMidiMessage (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    // SysEx is handled before the online test below, because this is how the device reports itself
    // online. Testing first would leave the driver offline for good.
    if (size > 0 && data[0] == 0xf0)
    {
        if (size == 13 && data[1] == 0x00 && data[2] == 0x20 && data[3] == 0x29 && data[8] == 0x03 && data[10] == 0x01)
        {
            // The same message also takes the driver offline, when this byte is anything other
            // than 1.
            online = data[11] == 0x01;

            if (online)
            {
                // What the device shows at this point is unknown. Filling the record with stars
                // makes even a blank line differ from it in every column, so it is sent in full.
                const auto stars = juce::String::repeatedString ("*", lineLength);

                for (int line = 1; line <= 4; ++line)
                    sentLines[line] = stars;

                leftTopDirty = leftBottomDirty = rightTopDirty = rightBottomDirty = true;
                requestUpdate();
            }

            return;
        }

        // At most 24 bytes are written out, so a long dump cannot flood the log.
        writeLogLine (surfaceName + ": ignored a SysEx message of " + juce::String (size) + " bytes: "
                        + juce::String::toHexString (data, juce::jmin (size, 24)) + (size > 24 ? " ..." : ""));
        return;
    }

    // The mask drops the channel number, so controllers are accepted on any MIDI channel, but only
    // once the device has come online.
    if (! online || size != 3 || (data[0] & 0xf0) != 0xb0)
        return;

    handleController (data[1], data[2]);
}

void NovationRemoteSl::handleController (int c, int v)
{
    // Only the value 1 counts as a press; 0 and every other value do not. Knobs and faders below
    // use v directly instead.
    const bool press = v == 1;

    // The ranges are tested in rising order and each block returns, so each upper limit implies
    // that c lies above the one before.
    if (c <= 0x07)
    {
        if (! isParameterMode (leftMode))
            return;

        // Turning an encoder while the control page is showing brings up the encoder page first,
        // so the display follows the hand. The second row does the opposite.
        if (leftMode == LeftMode::controlParameters)
            setLeftMode (LeftMode::encoderParameters);

        auto& slot = parameterSlots[c];

        if (slot.label[0] == 0)
            return;

        // Encoders send relative steps around 64. A value of 79 adds 15 / 150 = 0.1 and 49 takes
        // 0.1 away, with the result held within 0 to 1.
        slot.value = juce::jlimit (0.0f, 1.0f, slot.value + (float) (v - 64) / 150.0f);

        if (! isSafeRecording() && owner != nullptr && c < owner->parameters.size())
        {
            AutomatableParameter::Ptr param (owner->parameters[c]);

            if (param != nullptr && Selectable::isAlive (param.get()))
                setNormalisedValue (*param, slot.value);
        }

        return;
    }

    if (c <= 0x0f)
    {
        if (! isParameterMode (leftMode))
            return;

        if (leftMode == LeftMode::encoderParameters)
            setLeftMode (LeftMode::controlParameters);

        // This row sends absolute positions, so v / 127 is the new value and nothing is added up.
        // Here c is already 8 to 15, the index of the parameter as well as of its slot.
        if (! isSafeRecording() && owner != nullptr && c < owner->parameters.size())
        {
            AutomatableParameter::Ptr param (owner->parameters[c]);

            if (param != nullptr && Selectable::isAlive (param.get()))
                setNormalisedValue (*param, (float) v / 127.0f);
        }

        return;
    }

    if (c <= 0x17)
    {
        const int k = c - 0x10;

        // Mutes and solos have no use for a continuous control, so the display returns to levels.
        // The same message then already moves the fader below.
        if (rightMode == RightMode::mutes || rightMode == RightMode::solos)
            setRightMode (RightMode::levels);

        if (isSafeRecording() || owner == nullptr)
            return;

        // v * 2 / 127 - 1 maps 0 to -1 and 127 to 1. No whole v gives exactly 0: 63 and 64 land
        // about 0.008 to either side.
        if (rightMode == RightMode::pans)
            setTrackPan (manager.getChannelTrack (k + owner->channelStart), (float) v * 2.0f / 127.0f - 1.0f);
        else if (rightMode == RightMode::levels)
            manager.userMovedFader (k + owner->channelStart, (float) v / 127.0f);

        return;
    }

    if (c <= 0x1f)
    {
        if (! press)
            return;

        const int b = c - 0x18;

        if (leftMode == LeftMode::tracks)
        {
            // The absolute track index is kept, so the plug-in list stays with this track even if
            // the track list is scrolled later.
            selectedTrackIndex = b + trackOffset;
            setLeftMode (LeftMode::plugins);
        }
        else if (leftMode == LeftMode::plugins)
        {
            auto* track = manager.getChannelTrack (selectedTrackIndex);

            if (track == nullptr)
                return;

            const bool wasPending = relockPending;

            if (auto* sm = findSelectionManagerFor (editViewState))
            {
                auto* list = track->getFilterList();

                // A button past the last plug-in finds null and selects nothing, yet the page
                // still changes to the encoder parameters.
                if (auto* filter = list != nullptr ? list->getFilters()[b + pluginOffset] : nullptr)
                    sm->select (filter, false);
            }

            setLeftMode (LeftMode::encoderParameters);

            // setLeftMode() has just turned a pending lock into a real one. It is made pending
            // again, so the lock is taken by the next pluginSelectionChanged() or the next entry
            // to a parameter page.
            if (wasPending)
            {
                pluginLocked = false;
                relockPending = true;
            }
        }

        return;
    }

    if ((c >= 0x28 && c <= 0x2f) || (c >= 0x30 && c <= 0x37))
    {
        const bool isMute = c <= 0x2f;
        const int k = c - (isMute ? 0x28 : 0x30);
        const auto wanted = isMute ? RightMode::mutes : RightMode::solos;

        // The display changes mode for any value, a release included, and also while changes to
        // tracks are held back by the test below.
        if (rightMode != wanted)
            setRightMode (wanted);

        if (! press || isSafeRecording() || owner == nullptr)
            return;

        // Strip and bank start add up to the track: controller 0x32 is solo button 2, which with a
        // channelStart of 8 toggles track 10. Strips past the last track do nothing.
        if (auto* track = manager.getChannelTrack (k + owner->channelStart))
        {
            if (isMute)
                track->setMute (! track->isMuted (false));
            else
                track->setSolo (! track->isSolo (false));
        }

        return;
    }

    switch (c)
    {
        // These two buttons act while held, so the release has to get through as well. A test for
        // a press alone would leave the transport winding.
        case 0x48:
        case 0x49:
            if (transport != nullptr && ! isSafeRecording())
            {
                if (c == 0x48)
                    transport->setRewindButtonDown (v == 1);
                else
                    transport->setFastForwardButtonDown (v == 1);
            }
            break;

        case 0x4a:
            if (press && transport != nullptr && ! isSafeRecording())
            {
                // The first press stops playing or recording; a press when already stopped goes
                // back to time 0.
                if (transport->playing || transport->recording)
                    transport->stop (false, false, true, false);
                else
                    transport->setCurrentPosition (0.0, false, true);
            }
            break;

        case 0x4b:  if (press && ! isSafeRecording()) EngineActions::startStopPlayback(); break;
        case 0x4c:  if (press && ! isSafeRecording()) EngineActions::record(); break;
        case 0x4d:  if (press && ! isSafeRecording()) EngineActions::toggleLoop(); break;

        case 0x50:
            if (press && isParameterMode (leftMode))
            {
                // The button turns the lock on only if it is neither set nor pending. A set lock
                // is released, and a pending one is cancelled without ever taking hold.
                const bool newLock = ! pluginLocked && ! relockPending;

                if (relockPending || newLock != pluginLocked)
                {
                    if (online)
                        sendLight (0x50, newLock);

                    pluginLocked = newLock;
                    relockPending = false;
                }
            }
            break;

        case 0x51:
            if (press && leftMode == LeftMode::controlParameters)
                setLeftMode (LeftMode::encoderParameters);
            break;

        case 0x53:
            if (press && leftMode == LeftMode::encoderParameters)
                setLeftMode (LeftMode::controlParameters);
            break;

        case 0x54:
            // This button climbs one level per message, from parameters to the plug-in list and
            // from there to the tracks. The else matters: setLeftMode() has already changed
            // leftMode, and a second plain test would climb twice.
            if (isParameterMode (leftMode) && press)
                setLeftMode (LeftMode::plugins);
            else if (leftMode == LeftMode::plugins && v != 0)
                setLeftMode (LeftMode::tracks);
            break;

        case 0x55:
            // From mutes or solos the button returns to levels; only a press while levels are
            // showing leads to pans.
            if (press)
                setRightMode (rightMode == RightMode::levels ? RightMode::pans : RightMode::levels);
            break;

        case 0x56:
        case 0x57:
        {
            const auto wanted = c == 0x56 ? RightMode::mutes : RightMode::solos;

            if (press && rightMode != wanted)
                setRightMode (wanted);

            break;
        }

        case 0x58:
        case 0x59:
        {
            if (! press)
                break;

            const bool next = c == 0x59;

            if (leftMode == LeftMode::plugins)
            {
                if (! next)
                {
                    pluginOffset = juce::jmax (0, pluginOffset - 8);
                }
                else if (auto* track = manager.getChannelTrack (selectedTrackIndex))
                {
                    const int count = track->getFilterList() != nullptr ? track->getFilterList()->getFilters().size() : 0;
                    // The last page is kept full. With 10 plug-ins, next moves the offset from 0
                    // to min (8, 2) = 2, showing 2 to 9. With 5 the limit is -3, and jmax holds
                    // the offset at 0.
                    pluginOffset = juce::jmax (0, juce::jmin (pluginOffset + 8, count - 8));
                }
            }
            else if (leftMode == LeftMode::tracks)
            {
                // Without a followed edit the count is 0, which brings the offset back to 0 on
                // next.
                const int count = manager.getCurrentEditViewState() != nullptr ? manager.getNumChannelTracks() : 0;
                trackOffset = next ? juce::jmax (0, juce::jmin (trackOffset + 8, count - 8))
                                   : juce::jmax (0, trackOffset - 8);
            }
            else
            {
                changeParamBank (next ? 8 : -8);
            }

            leftTopDirty = leftBottomDirty = true;
            requestUpdate();
            break;
        }

        case 0x5a:
        case 0x5b:
            if (press && ! isSafeRecording() && owner != nullptr)
                owner->changeFaderBank (c == 0x5a ? -8 : 8, bankFollowsSelectedTrack);
            break;

        case 0x5e:
            // The tempo comes in two parts. This one replaces the upper part and keeps the low
            // seven bits, but changes nothing in the edit until 0x5f arrives.
            tempoValue = (tempoValue & 0x7f) + v * 128;
            break;

        case 0x5f:
            // The low seven bits are replaced and the full value is applied. A 1 on 0x5e followed
            // by 12 here gives 128 + 12 = 140.
            tempoValue = (tempoValue & ~0x7f) + v;

            if (editViewState != nullptr)
            {
                auto& tempos = editViewState->edit.getTempoSequence();
                // The tempo in force at the cursor is the one changed, with the first tempo as a
                // fallback. Its start beat and curve are passed back unchanged, so only the bpm
                // differs.
                auto* setting = tempos.getTempoAt (editViewState->cursorPosition.get());

                if (setting == nullptr)
                    setting = tempos.getTempo (0);

                // The tempo setter keeps the bpm within 20 .. 300.
                if (setting != nullptr)
                    setting->set (setting->getStartBeat(), (double) tempoValue, setting->getCurve(), false);
            }
            break;

        default:
            break;
    }
}

} // namespace quorvelle_engine
