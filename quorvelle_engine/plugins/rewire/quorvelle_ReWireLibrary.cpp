// The ReWire entry-point table, record fields and the platform's bundle search.
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireLibrary.h>

#include <cstring>

namespace quorvelle_engine
{

// Supplies the three low-level pieces the ReWire code rests on: a bundle search that answers null
// here whatever the name, a table of entry points filled by name, and accessors for fields in raw
// byte records. The table is all or nothing: resolve either fills it completely or leaves it null.
// The accessors take a record and a byte offset and check no bounds, so callers must keep offsets
// within the record's size.
std::unique_ptr<ReWireBundle> findReWireBundle (const juce::String&)
{
    return {};
}

//==============================================================================
const char* const ReWireEntryPoints::names[20] =
{
    "RWM2OpenImp", "RWM2IsCloseOKImp", "RWM2CloseImp", "RWM2GetDeviceCountImp", "RWM2GetDeviceInfoImp",
    "RWM2GetDeviceInfoByHandleImp", "RWM2OpenDeviceImp", "RWM2IsCloseDeviceOKImp", "RWM2CloseDeviceImp",
    "RWM2DriveAudioImp", "RWM2IdleImp", "RWM2LaunchPanelAppImp", "RWM2IsPanelAppLaunchedImp",
    "RWM2QuitPanelAppImp", "RWM2GetEventInfoImp", "RWM2GetEventBusInfoImp", "RWM2GetEventChannelInfoImp",
    "RWM2GetControllerInfoImp", "RWM2GetNoteInfoImp", "RWM2SetAudioInfoImp"
};

namespace
{
    // The function type comes from the table field passed in, and the cast cannot check it against
    // the real entry point. A name paired with the wrong field would compile and then be called
    // with the wrong arguments.
    template <typename Fn>
    bool lookUp (ReWireBundle& bundle, const char* name, Fn& fn)
    {
        fn = reinterpret_cast<Fn> (bundle.findEntryPoint (name));
        return fn != nullptr;
    }
}

bool ReWireEntryPoints::resolve (ReWireBundle& b)
{
    // Every lookup is made (no short cut), so the table holds all that the bundle has
    // until it is cleared below.
    const bool found[] = {
        lookUp (b, names[0], open),             lookUp (b, names[1], isCloseOK),
        lookUp (b, names[2], close),            lookUp (b, names[3], getDeviceCount),
        lookUp (b, names[4], getDeviceInfo),    lookUp (b, names[5], getDeviceInfoByHandle),
        lookUp (b, names[6], openDevice),       lookUp (b, names[7], isCloseDeviceOK),
        lookUp (b, names[8], closeDevice),      lookUp (b, names[9], driveAudio),
        lookUp (b, names[10], idle),            lookUp (b, names[11], launchPanelApp),
        lookUp (b, names[12], isPanelAppLaunched), lookUp (b, names[13], quitPanelApp),
        lookUp (b, names[14], getEventInfo),    lookUp (b, names[15], getEventBusInfo),
        lookUp (b, names[16], getEventChannelInfo), lookUp (b, names[17], getControllerInfo),
        lookUp (b, names[18], getNoteInfo),     lookUp (b, names[19], setAudioInfo) };

    for (auto f : found)
    {
        if (! f)
        {
            // Also wipes the entries that were found, so isLoaded, which looks at `open` alone,
            // cannot report a partly filled table as loaded.
            clear();
            return false;
        }
    }

    return true;
}

void ReWireEntryPoints::clear()
{
    *this = ReWireEntryPoints();
}

//==============================================================================
namespace ReWireRecords
{
    static const juce::uint8* at (const void* r, int offset) noexcept   { return static_cast<const juce::uint8*> (r) + offset; }
    static juce::uint8* at (void* r, int offset) noexcept               { return static_cast<juce::uint8*> (r) + offset; }

    juce::int32 getInt32 (const void* r, int offset) noexcept
    {
        return (juce::int32) juce::ByteOrder::littleEndianInt (at (r, offset));
    }

    // Copies bytes, so the offset need not be aligned. The value 128 is stored as 80 00 00 00 in
    // hexadecimal on either kind of machine.
    void setInt32 (void* r, int offset, juce::int32 value) noexcept
    {
        const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
        std::memcpy (at (r, offset), &v, sizeof (v));
    }

    // The result is signed: stored bytes FF FF read as -1, so callers wanting 0 to 65535 cast to
    // uint16.
    juce::int16 getInt16 (const void* r, int offset) noexcept
    {
        return (juce::int16) juce::ByteOrder::littleEndianShort (at (r, offset));
    }

    void setInt16 (void* r, int offset, juce::int16 value) noexcept
    {
        const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint16) value);
        std::memcpy (at (r, offset), &v, sizeof (v));
    }

    // Fields such as the event pointer at offset 20 are not on an 8-byte boundary, hence memcpy
    // and not a direct read. No byte swapping is done, as the pointer has meaning only within this
    // process.
    void* getPointer (const void* r, int offset) noexcept
    {
        void* p = nullptr;
        std::memcpy (&p, at (r, offset), sizeof (p));
        return p;
    }

    void setPointer (void* r, int offset, const void* pointer) noexcept
    {
        std::memcpy (at (r, offset), &pointer, sizeof (pointer));
    }

    juce::String getString (const void* r, int offset, int maxBytes)
    {
        auto* s = reinterpret_cast<const char*> (at (r, offset));
        int length = 0;

        // The length is tested first, so a name that fills its field without a terminator is read
        // to the last byte and no further.
        while (length < maxBytes && s[length] != 0)
            ++length;

        return juce::String::fromUTF8 (s, length);
    }

    // maxBytes must be at least 1, because the last byte is always written. Zeroing the field
    // first leaves no remains of a longer earlier text after the new one.
    void setString (void* r, int offset, const juce::String& text, int maxBytes)
    {
        auto* d = reinterpret_cast<char*> (at (r, offset));
        std::memset (d, 0, (size_t) maxBytes);
        text.copyToUTF8 (d, (size_t) maxBytes);
        d[maxBytes - 1] = 0;
    }

    // Bit 10 of a field at offset 28 is in byte 28 + 1 = 29, under mask 1 << 2 = 4.
    bool getBit (const void* r, int offset, int bit) noexcept
    {
        return (*at (r, offset + bit / 8) & (1u << (bit % 8))) != 0;
    }

    // Changes the one bit and keeps its seven neighbours, so channels can be marked one after
    // another in a zeroed field.
    void setBit (void* r, int offset, int bit, bool value) noexcept
    {
        auto* b = at (r, offset + bit / 8);
        const auto mask = (juce::uint8) (1u << (bit % 8));
        *b = value ? (juce::uint8) (*b | mask) : (juce::uint8) (*b & ~mask);
    }
}

} // namespace quorvelle_engine
