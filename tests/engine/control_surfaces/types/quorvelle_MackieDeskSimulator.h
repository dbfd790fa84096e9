#pragma once

// A Mackie Control Universal desk played by the tests: each box (the MCU and its XT
// extenders) sends its buttons, encoders, faders and SysEx into its own MIDI input port
// from a MIDI thread of its own, and keeps every message the engine sends to its output
// port, both as bytes and as what the box would show (lights, motor faders, encoder rings,
// meters, the LCD, the time and assignment displays).

#include "../../quorvelle_DeviceTestHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieMCU.h>

#include <thread>

namespace quorvelle_test
{

/** "E0 00 7F" as bytes. */
inline std::vector<juce::uint8> hexBytes (const juce::String& text)
{
    std::vector<juce::uint8> bytes;

    for (auto& token : juce::StringArray::fromTokens (text, " ", {}))
        if (token.isNotEmpty())
            bytes.push_back ((juce::uint8) token.getHexValue32());

    return bytes;
}

inline juce::String toHex (const std::vector<juce::uint8>& bytes)
{
    juce::StringArray parts;

    for (auto b : bytes)
        parts.add (juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase());

    return parts.joinIntoString (" ");
}

inline std::vector<juce::uint8> rawBytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

//==============================================================================
/** What one box was told, and what it shows because of it. */
struct MackieBox
{
    MackieBox (FakeMidiPorts& p, int in, int out) : ports (p), inPort (in), outPort (out)
    {
        std::fill (std::begin (lights), std::end (lights), -1);
        std::fill (std::begin (faders), std::end (faders), -1);
        std::fill (std::begin (rings), std::end (rings), -1);
        std::fill (std::begin (meters), std::end (meters), -1);
        lcd = juce::String::repeatedString (" ", 112);
        timeDisplay = juce::String::repeatedString (" ", 10);
    }

    /** Sends raw bytes from the box, on a MIDI thread, as its hardware would. */
    void send (const std::vector<juce::uint8>& bytes)
    {
        const juce::MidiMessage m (bytes.data(), (int) bytes.size());
        std::thread midiThread ([this, m] { ports.deliver (inPort, m); });
        midiThread.join();
    }

    void send (const juce::String& hex)             { send (hexBytes (hex)); }
    void press (int note)                           { send (std::vector<juce::uint8> { 0x90, (juce::uint8) note, 0x7f }); }
    void release (int note)                         { send (std::vector<juce::uint8> { 0x90, (juce::uint8) note, 0x00 }); }
    void click (int note)                           { press (note); release (note); }

    /** Takes what the engine sent to the box since the last call into the box's state;
        returns those messages' bytes.
    */
    std::vector<std::vector<juce::uint8>> collect()
    {
        std::vector<std::vector<juce::uint8>> fresh;
        const auto all = ports.sentTo (outPort);

        for (size_t i = numTaken; i < all.size(); ++i)
        {
            fresh.push_back (rawBytesOf (all[i]));
            apply (fresh.back());
        }

        numTaken = all.size();
        received.insert (received.end(), fresh.begin(), fresh.end());
        return fresh;
    }

    /** The messages received since the last forget(), as hex texts. */
    juce::StringArray receivedHex()
    {
        collect();
        juce::StringArray result;

        for (auto& b : received)
            result.add (toHex (b));

        return result;
    }

    void forget()       { collect(); received.clear(); }

    juce::String lcdLine (int line) const           { return lcd.substring (line * 56, line * 56 + 56); }
    /** The 6 characters of a strip's field of one LCD line. */
    juce::String lcdField (int strip, int line) const { return lcd.substring (line * 56 + strip * 7, line * 56 + strip * 7 + 6); }

    /** The assignment display as letters and digits (the box's character codes decoded). */
    juce::String assignmentText() const             { return juce::String::charToString (assignment[0]) + juce::String::charToString (assignment[1]); }

    int lights[128];
    int faders[9];
    int rings[8];
    int meters[8];
    juce::String lcd, timeDisplay;
    juce::juce_wchar assignment[2] = { ' ', ' ' };
    std::vector<std::vector<juce::uint8>> received;
    FakeMidiPorts& ports;
    int inPort, outPort;

private:
    static juce::juce_wchar decodeCharacter (int c)
    {
        if (c >= 1 && c <= 26)      return (juce::juce_wchar) ('a' + c - 1);
        if (c >= 0x30 && c <= 0x39) return (juce::juce_wchar) c;
        return ' ';
    }

    void apply (const std::vector<juce::uint8>& b)
    {
        if (b.size() >= 8 && b[0] == 0xf0 && b[5] == 0x12)
        {
            for (size_t i = 7; i + 1 < b.size(); ++i)
            {
                const int pos = b[6] + (int) (i - 7);

                if (pos < 112)
                    lcd = lcd.replaceSection (pos, 1, juce::String::charToString ((juce::juce_wchar) b[i]));
            }
        }
        else if (b.size() == 3 && b[0] == 0x90)
        {
            lights[b[1]] = b[2] == 0x7f ? 1 : 0;
        }
        else if (b.size() == 3 && b[0] >= 0xe0 && b[0] <= 0xe8)
        {
            faders[b[0] - 0xe0] = b[2] * 128 + b[1];
        }
        else if (b.size() == 3 && b[0] == 0xb0 && b[1] >= 0x30 && b[1] <= 0x37)
        {
            rings[b[1] - 0x30] = b[2];
        }
        else if (b.size() == 3 && b[0] == 0xb0 && b[1] >= 0x40 && b[1] <= 0x49)
        {
            timeDisplay = timeDisplay.replaceSection (0x49 - b[1], 1, juce::String::charToString (decodeCharacter (b[2])));
        }
        else if (b.size() == 3 && b[0] == 0xb0 && (b[1] == 0x4a || b[1] == 0x4b))
        {
            assignment[b[1] == 0x4b ? 0 : 1] = decodeCharacter (b[2]);
        }
        else if (b.size() == 2 && b[0] == 0xd0)
        {
            meters[b[1] >> 4] = b[1] & 0x0f;
        }
    }

    size_t numTaken = 0;
};

} // namespace quorvelle_test
