#pragma once
// Project archives written by hand, member by member as the format lays them out, so that
// tests can give them names and contents the archive writer would refuse; and the listing
// of a folder that tells what unpacking left there.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <string>
#include <vector>

namespace quorvelle_test
{
/** A CRC-32 (the common reflected polynomial), bit by bit. */
inline juce::uint32 referenceCrc (const void* data, size_t size)
{
    juce::uint32 c = 0xffffffffu;

    for (size_t i = 0; i < size; ++i)
    {
        c ^= static_cast<const juce::uint8*> (data)[i];

        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }

    return ~c;
}

/** Writes an archive member by member as the format is laid out, with any names. */
struct HandMadeArchive
{
    // A name is kept as its bytes, so that it may hold a NUL.
    struct Member { std::string name; juce::MemoryBlock data; };
    std::vector<Member> members;

    HandMadeArchive& add (const juce::String& name, const juce::String& text)
    {
        return addBytes (name.toStdString(), text);
    }

    HandMadeArchive& addBytes (const std::string& name, const juce::String& text)
    {
        members.push_back ({ name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
        return *this;
    }

    static void put (juce::MemoryOutputStream& o, juce::uint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            o.writeByte ((char) (v >> (8 * i)));
    }

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream data, index;
        juce::int64 pos = 12;

        for (auto& m : members)
        {
            data.write (m.data.getData(), m.data.getSize());
            put (index, (juce::uint64) m.name.size(), 4);
            index.write (m.name.data(), m.name.size());
            put (index, (juce::uint64) pos, 8);
            put (index, m.data.getSize(), 8);
            put (index, m.data.getSize(), 8);
            put (index, 0, 1);
            put (index, referenceCrc (m.data.getData(), m.data.getSize()), 4);
            put (index, 0, 4);
            pos += (juce::int64) m.data.getSize();
        }

        juce::MemoryOutputStream whole;
        whole.write ("QZVA", 4);
        put (whole, (juce::uint64) pos, 8);
        whole << data.getMemoryBlock();

        juce::MemoryOutputStream counted;
        put (counted, members.size(), 4);
        counted << index.getMemoryBlock();
        const auto crc = referenceCrc (counted.getData(), counted.getDataSize());
        whole << counted.getMemoryBlock();
        put (whole, crc, 4);
        return whole.getMemoryBlock();
    }
};

/** The paths of everything below the folder, relative to it, sorted: what a test compares
    to tell that unpacking wrote nothing it should not have.
*/
inline juce::StringArray listAll (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names;
}
} // namespace quorvelle_test
