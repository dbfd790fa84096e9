/*
 * Checks raw MIDI file bytes in one forward pass and returns a text for the first problem met, or
 * an empty string. findMidiFileProblem reads the header through a Reader, whose position is the
 * cursor shared by the header and the chunk loop, then steps from chunk to chunk. Each MTrk body
 * goes to checkTrack, which walks its events with a position of its own and cannot pass the
 * chunk's end. Lengths are compared with the bytes left before they are used to advance, so the
 * order of test, read and advance matters throughout.
 */
#include <quorvelle_engine/midi/quorvelle_MidiFileCheck.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    struct Reader
    {
        const juce::uint8* data;
        // pos must not exceed size: remaining() subtracts unsigned values and would wrap to a huge
        // count, letting reads run past the data.
        size_t size, pos = 0;

        size_t remaining() const noexcept           { return size - pos; }

        // A failed read leaves both result and pos as they were. The bytes 00 00 01 E0 give 480.
        bool readUint32 (juce::uint32& result) noexcept
        {
            if (remaining() < 4)
                return false;

            result = juce::ByteOrder::bigEndianInt (data + pos);
            pos += 4;
            return true;
        }

        bool readUint16 (juce::uint16& result) noexcept
        {
            if (remaining() < 2)
                return false;

            result = juce::ByteOrder::bigEndianShort (data + pos);
            pos += 2;
            return true;
        }
    };

    /** A variable-length quantity of at most four bytes inside [pos, end). */
    bool readVariableLength (const juce::uint8* d, size_t& pos, size_t end, juce::uint32& value) noexcept
    {
        // Each byte adds seven bits, high bits first: 81 48 gives (1 << 7) | 0x48 = 200. Four
        // bytes fill at most 28 bits, so the shift cannot overflow. pos may have moved even when
        // the read fails, which is why checkTrack saves positions for its messages.
        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (pos >= end)
                return false;

            const auto byte = d[pos++];
            value = (value << 7) | (juce::uint32) (byte & 0x7f);

            if ((byte & 0x80) == 0)
                return true;
        }

        return false;
    }

    // Expects a channel status, 0x80 to 0xef; checkTrack handles 0xf0 and above before calling
    // this. Program change and channel pressure carry one data byte.
    int dataBytesOfStatus (juce::uint8 status) noexcept
    {
        switch (status & 0xf0)
        {
            case 0xc0: case 0xd0:   return 1;
            default:                return 2;
        }
    }

    juce::String hex (size_t offset)    { return "0x" + juce::String::toHexString ((juce::int64) offset); }

    juce::String checkTrack (const juce::uint8* d, size_t start, size_t end, int trackIndex)
    {
        const auto where = [trackIndex] (size_t offset)
        {
            return " in track " + juce::String (trackIndex + 1) + " at byte " + hex (offset);
        };

        size_t pos = start;
        // 0 means no status yet, which no real status can equal because those have the top bit
        // set.
        juce::uint8 runningStatus = 0;

        while (pos < end)
        {
            juce::uint32 delta = 0;
            const auto deltaPos = pos;

            if (! readVariableLength (d, pos, end, delta))
                return "Bad or truncated delta time" + where (deltaPos);

            if (pos >= end)
                return "Track ends after a delta time with no event" + where (deltaPos);

            const auto eventPos = pos;
            const auto first = d[pos];

            if (first == 0xff)
            {
                if (end - pos < 2)
                    return "Truncated meta event" + where (eventPos);

                // Skips FF and the type byte, so that the length comes next. FF 2F 00 moves pos by
                // three in all and leaves runningStatus alone.
                pos += 2;
                juce::uint32 length = 0;

                if (! readVariableLength (d, pos, end, length))
                    return "Bad or truncated meta event length" + where (eventPos);

                if (length > end - pos)
                    return "A meta event claims " + juce::String ((juce::int64) length)
                             + " bytes, more than its track holds" + where (eventPos);

                pos += length;
            }
            else if (first == 0xf7)
            {
                return "Split or escaped system-exclusive events (F7) cannot be read" + where (eventPos);
            }
            else if (first == 0xf0)
            {
                ++pos;
                juce::uint32 length = 0;

                if (! readVariableLength (d, pos, end, length))
                    return "Bad or truncated system-exclusive length" + where (eventPos);

                if (length > end - pos)
                    return "A system-exclusive event claims " + juce::String ((juce::int64) length)
                             + " bytes, more than its track holds" + where (eventPos);

                // The message must close with its own F7: the reader finds the end of a
                // system-exclusive message by that byte, not by the stored length.
                if (length == 0 || d[pos + length - 1] != 0xf7)
                    return "Unterminated system-exclusive event" + where (eventPos);

                // i + 1 < length leaves out the closing F7 checked above; a length of 1 means no
                // bytes to test.
                for (size_t i = 0; i + 1 < length; ++i)
                    if (d[pos + i] >= 0x80)
                        return "Status byte inside a system-exclusive event" + where (pos + i);

                pos += length;
            }
            else if (first >= 0xf1)
            {
                return "Unexpected status byte " + hex (first) + where (eventPos);
            }
            else
            {
                // With running status the byte at pos is already the first data byte, so pos
                // stays. After 90 3C 40, the bytes 00 3E 40 are a delta of 0 and a second message
                // with status 0x90.
                juce::uint8 status = runningStatus;

                if (first >= 0x80)
                {
                    status = first;
                    ++pos;
                }
                else if (status == 0)
                {
                    return "Running status without a prior status byte" + where (eventPos);
                }

                const auto needed = (size_t) dataBytesOfStatus (status);

                if (end - pos < needed)
                    return "Truncated channel message" + where (eventPos);

                for (size_t i = 0; i < needed; ++i)
                    if (d[pos + i] >= 0x80)
                        return "Status byte inside a channel message" + where (pos + i);

                pos += needed;
                runningStatus = status;
            }
        }

        return {};
    }
}

juce::String findMidiFileProblem (const void* sourceData, size_t numBytes)
{
    CRASH_TRACER;

    if (sourceData == nullptr || numBytes == 0)
        return "The file is empty";

    Reader r { static_cast<const juce::uint8*> (sourceData), numBytes };
    juce::uint32 chunkType = 0;

    if (! r.readUint32 (chunkType))
        return "The file is too short to hold a MIDI header";

    if (chunkType != juce::ByteOrder::bigEndianInt ("MThd"))
    {
        bool found = false;

        if (chunkType == juce::ByteOrder::bigEndianInt ("RIFF"))
        {
            // Looks at up to eight further four-byte words. With RIFF, size, RMID, data, size
            // before it, MThd is the fifth word read here, and the cursor then stands right after
            // it as in a bare file.
            for (int i = 0; i < 8 && ! found; ++i)
            {
                if (! r.readUint32 (chunkType))
                    break;

                found = (chunkType == juce::ByteOrder::bigEndianInt ("MThd"));
            }
        }

        if (! found)
            return "No MIDI header (\"MThd\") at the start of the file";
    }

    juce::uint32 headerLength = 0;
    juce::uint16 format = 0, numTracks = 0, division = 0;

    if (! r.readUint32 (headerLength) || ! r.readUint16 (format)
         || ! r.readUint16 (numTracks) || ! r.readUint16 (division))
        return "Truncated MIDI header";

    // The first test keeps headerLength - 6 from wrapping. The six bytes of fields are already
    // read, so just the excess is compared with what remains.
    if (headerLength < 6 || headerLength - 6 > r.remaining())
        return "Bad MIDI header length " + juce::String ((juce::int64) headerLength);

    if (headerLength != 6)
        return "Unsupported MIDI header length " + juce::String ((juce::int64) headerLength);

    if (format > 2)
        return "Unknown MIDI file format " + juce::String ((int) format);

    if (numTracks == 0)
        return "The MIDI header claims 0 tracks";

    if (format == 0 && numTracks != 1)
        return "A format 0 MIDI file must hold one track, but the header claims " + juce::String ((int) numTracks);

    if (numTracks > 0x7fff)
        return "The MIDI header claims " + juce::String ((int) numTracks) + " tracks, more than can be read";

    if (division == 0)
        return "The MIDI file's time division is 0";

    if ((division & 0x8000) != 0)
    {
        // The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 gives
        // 25 frames of 40 ticks. 29 stands for 30 drop-frame.
        const int framesPerSecond = -(int) (juce::int8) (division >> 8);
        const int ticksPerFrame = division & 0xff;

        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            return "Bad SMPTE frame rate " + juce::String (framesPerSecond) + " in the MIDI file's time division";

        if (ticksPerFrame == 0)
            return "The MIDI file's SMPTE time division has 0 ticks per frame";
    }

    // A chunk that is not MTrk is stepped over by its length but still uses up one of the
    // numTracks turns.
    for (int track = 0; track < numTracks; ++track)
    {
        const auto chunkPos = r.pos;
        juce::uint32 length = 0;

        if (r.remaining() == 0)
            return "The MIDI header claims " + juce::String ((int) numTracks)
                     + " tracks, but the file holds " + juce::String (track);

        if (! r.readUint32 (chunkType) || ! r.readUint32 (length))
            return "Truncated chunk header at byte " + hex (chunkPos);

        // Past this test r.pos + length lies within the data, which checkTrack relies on for its
        // end.
        if (length > r.remaining())
            return "Chunk at byte " + hex (chunkPos) + " claims " + juce::String ((juce::int64) length)
                     + " bytes, past the end of the file";

        if (chunkType == juce::ByteOrder::bigEndianInt ("MTrk"))
        {
            auto problem = checkTrack (r.data, r.pos, r.pos + length, track);

            if (problem.isNotEmpty())
                return problem;
        }

        r.pos += length;
    }

    if (r.remaining() != 0)
        return juce::String ((juce::int64) r.remaining()) + " bytes follow the last of the "
                 + juce::String ((int) numTracks) + " tracks the MIDI header claims";

    return {};
}

} // namespace quorvelle_engine
