/*
 * Reads and writes the binary project file, which holds a header, properties, item records, an
 * item index and a keyword index, in that order. The write method puts zeros where the two index
 * offsets belong and fills them in at the end; readContents follows the first of them to list item
 * ids with their record offsets, without reading the records. Those offsets go to readItemRecord
 * one at a time, while readKeywordIndex loads the search words separately. The readers move the
 * position of the stream they are given, so a shared stream needs a lock around each call.
 */
#include "quorvelle_ProjectFileFormat.h"

#include <algorithm>
#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // A stream that cannot tell its length reports a negative one. The result is then the largest
    // value, so the size checks pass and the reads themselves have to find the end.
    juce::int64 bytesLeft (juce::InputStream& in)
    {
        const auto total = in.getTotalLength();

        if (total < 0)
            return std::numeric_limits<juce::int64>::max();

        return juce::jmax ((juce::int64) 0, total - in.getPosition());
    }

    // Only ASCII letters and digits count, so an accented letter splits a word: "Café 2" gives
    // "caf" and "2".
    bool isProjectWordCharacter (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    /** Text from bytes that may not be valid UTF-8: every byte that does not belong to a
        well-formed sequence becomes U+FFFD, so the string the program works with is
        always valid (its iterators rely on that) and writes back as it reads.
    */
    juce::String decodeUtf8 (const char* data, size_t numBytes)
    {
        auto* bytes = reinterpret_cast<const juce::uint8*> (data);

        if (juce::CharPointer_UTF8::isValidString (data, (int) numBytes))
            return juce::String::fromUTF8 (data, (int) numBytes);

        // Each byte yields at most one character, so numBytes plus the closing zero is enough
        // room.
        juce::Array<juce::juce_wchar> chars;
        chars.ensureStorageAllocated ((int) numBytes + 1);

        for (size_t i = 0; i < numBytes;)
        {
            const auto b = bytes[i];
            int extra = 0;
            juce::uint32 c = 0, minimum = 0;

            // The lead byte tells how many continuation bytes follow, and minimum is the smallest
            // code point that needs a sequence of that length. The bytes C0 80 decode to 0, which
            // is below 0x80, so this overlong form is refused.
            if (b < 0x80)                 { c = b; }
            else if ((b & 0xe0) == 0xc0)  { c = b & 0x1fu; extra = 1; minimum = 0x80; }
            else if ((b & 0xf0) == 0xe0)  { c = b & 0x0fu; extra = 2; minimum = 0x800; }
            else if ((b & 0xf8) == 0xf0)  { c = b & 0x07u; extra = 3; minimum = 0x10000; }
            else                          { chars.add (0xfffd); ++i; continue; }

            bool ok = i + (size_t) extra < numBytes;

            for (int k = 1; ok && k <= extra; ++k)
            {
                const auto cont = bytes[i + (size_t) k];
                ok = (cont & 0xc0) == 0x80;
                c = (c << 6) | (cont & 0x3fu);
            }

            // Only the lead byte is given up and decoding resumes at the very next one, so good
            // text after a broken sequence survives. In 41 C3 42, C3 expects a continuation byte
            // but finds 42, and the result is "A", U+FFFD, "B".
            if (! ok || c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            {
                chars.add (0xfffd);
                ++i;
                continue;
            }

            chars.add ((juce::juce_wchar) c);
            i += (size_t) extra + 1;
        }

        // The String constructor reads up to a zero character, so the array must end with one.
        chars.add (0);
        return juce::String (juce::CharPointer_UTF32 (chars.getRawDataPointer()));
    }

    // Gives the text before the first '|', or all of it when there is none.
    juce::String descriptionPart (const juce::String& descriptionText)
    {
        const int bar = descriptionText.indexOfChar ('|');
        return bar < 0 ? descriptionText : descriptionText.substring (0, bar);
    }
}

//==============================================================================
juce::String ProjectFileFormat::readString (juce::InputStream& in)
{
    // Stops at a zero byte or at the end of the stream, so the text can never be longer
    // than what the file still holds.
    juce::MemoryOutputStream bytes;

    for (;;)
    {
        char buffer[256];
        const auto start = in.getPosition();
        const int numRead = in.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        auto* end = std::find (buffer, buffer + numRead, 0);
        bytes.write (buffer, (size_t) (end - buffer));

        if (end != buffer + numRead)
        {
            // A block usually reads past the string, so the stream is put back just behind the
            // zero byte. For "Kick" starting at position 100, the zero is at index 4 and the next
            // read begins at 105. The stream must therefore be seekable.
            in.setPosition (start + (end - buffer) + 1);
            break;
        }
    }

    return decodeUtf8 (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
}

// Fills in as much as the file yields and describes trouble in problem. The damaged flag is set
// when the file has its index offsets but content is missing or out of bounds, or when the
// properties are cut short; a later problem text replaces an earlier one.
ProjectFileFormat::Contents ProjectFileFormat::readContents (juce::InputStream& in)
{
    Contents c;

    char magic[4] = {};

    if (in.read (magic, 4) != 4 || std::memcmp (magic, "QP01", 4) != 0)
    {
        c.problem = "not a project file (no \"QP01\" at its start)";
        return c;
    }

    c.hasMagic = true;

    if (bytesLeft (in) < headerSize - 4)
    {
        c.problem = "the project file is cut short inside its header";
        return c;
    }

    // The id stays in a local until both index offsets prove to be present, so the returns before
    // that leave c.projectId at its default.
    const int projectId = in.readInt();
    c.itemIndexOffset = in.readInt();
    c.keywordIndexOffset = in.readInt();
    const int numProperties = in.readInt();

    for (int i = 0; i < numProperties; ++i)
    {
        if (in.isExhausted())
        {
            c.damaged = true;
            c.problem = "the project file is cut short inside its properties";
            // This leaves the loop, not the method: the item index is found by its offset, so the
            // items may still be readable.
            break;
        }

        const auto name = readString (in);
        const int size = in.readInt();
        juce::String value;

        if (size > 0)
        {
            // Never more than the file can still supply.
            const auto toRead = (size_t) juce::jmin ((juce::int64) size, bytesLeft (in));
            juce::MemoryBlock block (toRead + 1, true);
            const auto numRead = in.read (block.getData(), toRead);
            auto* bytes = static_cast<const char*> (block.getData());
            // The stored size counts the closing zero byte, so "abc" has size 4 and the value ends
            // at the first zero, after 3 bytes.
            const auto length = std::find (bytes, bytes + juce::jmax ((juce::int64) 0, (juce::int64) numRead), 0) - bytes;
            value = decodeUtf8 (bytes, (size_t) length);
        }

        c.properties.set (name, value);
    }

    // Zero is what the write method puts here until everything else has been written, so a file
    // whose writing stopped midway is recognised by it.
    if (c.itemIndexOffset <= 0 || c.keywordIndexOffset <= 0)
    {
        c.problem = "the project file has no item index";
        return c;
    }

    c.projectId = projectId;

    const auto total = in.getTotalLength();

    // The four bytes are those of the entry count. In a file of 1000 bytes an index at 996 is
    // accepted and one at 997 is not. The sum is made in 64 bits, since an offset near the top of
    // the int range would overflow.
    if (c.itemIndexOffset < headerSize || (total >= 0 && (juce::int64) c.itemIndexOffset + 4 > total)
         || ! in.setPosition (c.itemIndexOffset))
    {
        c.damaged = true;
        c.problem = "the item index of the project file lies outside the file";
        return c;
    }

    const int count = in.readInt();

    // An empty project is sound, so it returns without the damaged flag.
    if (count == 0)
        return c;

    if (count < 0 || count > maxItemIndexCount)
    {
        c.damaged = true;
        c.problem = "the item index of the project file holds " + juce::String (count) + " entries";
        return c;
    }

    int numPairs = count;

    // Each entry takes 8 bytes, an id and an offset. With a count of 10 and 37 bytes left, 4 whole
    // entries are read and the rest are reported as missing.
    if (bytesLeft (in) < (juce::int64) count * 8)
    {
        numPairs = (int) (bytesLeft (in) / 8);
        c.damaged = true;
        c.problem = "the item index of the project file is cut short";
    }

    for (int i = 0; i < numPairs; ++i)
    {
        const int id = in.readInt();
        const int offset = in.readInt();

        if (offset > 0 && id != 0)
        {
            // Records lie between the header and the item index. An entry that points elsewhere
            // marks the file as damaged but is still listed, and readItemRecord checks the offset
            // against the file length again.
            if (offset < headerSize || offset >= c.itemIndexOffset)
            {
                c.damaged = true;
                c.problem = "an item record of the project file lies outside the record area";
            }

            c.entries.add ({ id, offset });
        }
    }

    return c;
}

// Returns false only when the offset cannot be reached. A record cut short by the end of the file
// gives the text it still holds and a length of 0. The order of the fields must match the one in
// the write method.
bool ProjectFileFormat::readItemRecord (juce::InputStream& in, juce::int64 offset, ItemRecord& r)
{
    const auto total = in.getTotalLength();

    if (offset <= 0 || (total >= 0 && offset >= total) || ! in.setPosition (offset))
        return false;

    r.name = readString (in);
    r.type = readString (in);
    r.descriptionText = readString (in);
    r.file = readString (in);
    r.length = bytesLeft (in) >= 8 ? in.readDouble() : 0.0;

    // Infinity and NaN can be stored in a double's bytes, and they would spread through later
    // arithmetic on the length.
    if (! std::isfinite (r.length))
        r.length = 0.0;

    return true;
}

//==============================================================================
juce::StringArray ProjectFileFormat::splitIntoWords (const juce::String& text)
{
    juce::StringArray words;
    auto t = text.getCharPointer();
    int index = 0;

    while (! t.isEmpty())
    {
        if (! isProjectWordCharacter (*t))
        {
            ++t;
            ++index;
            continue;
        }

        const int start = index;
        juce::String word;

        while (! t.isEmpty() && isProjectWordCharacter (*t))
        {
            word += juce::CharacterFunctions::toLowerCase (*t);
            ++t;
            ++index;
        }

        // A one-character word is dropped only at the very start of the text: "B Kick 2" gives
        // "kick" and "2", while "Kick B" keeps its "b".
        if (! (start == 0 && word.length() == 1))
            words.add (word);
    }

    return words;
}

// The comparison is exact, so the word must already be in lower case, as splitIntoWords returns
// it.
bool ProjectFileFormat::isStopWord (const juce::String& word)
{
    static const char* const stopWords[] = { "a", "the", "of", "to", "for", "from", "and", "in", "on",
                                             "at", "by", "or", "some", "into", "onto", "as", "it", "is",
                                             "few", "are", "if", "like", "then", "that", "this", "not", "but" };

    for (auto* s : stopWords)
        if (word == s)
            return true;

    return false;
}

// Returns the position of the word, which is also the position of its id list in itemIds, or -1.
// The binary search needs words to be sorted by String::compare.
int ProjectFileFormat::KeywordIndex::indexOf (const juce::String& word) const
{
    auto begin = words.begin(), end = words.end();
    auto pos = std::lower_bound (begin, end, word, [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return (pos != end && *pos == word) ? (int) (pos - begin) : -1;
}

void ProjectFileFormat::KeywordIndex::addWord (const juce::String& word, int itemId)
{
    auto begin = words.begin(), end = words.end();
    auto pos = std::lower_bound (begin, end, word, [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    const int index = (int) (pos - begin);

    if (pos != end && *pos == word)
    {
        auto& ids = itemIds.getReference (index);

        // An item that has the word twice is listed once. The cap exists because the file stores
        // the number of ids as a 16-bit value; once it is reached, further items are left out for
        // this word.
        if (! ids.contains (itemId) && ids.size() < maxIdsPerWord)
            ids.add (itemId);

        return;
    }

    // Both arrays get their new element at the same index, which keeps them parallel and words
    // sorted. Adding "drum" to "bass", "kick" inserts at index 1 in each.
    words.insert (index, word);
    juce::Array<int> ids;
    ids.add (itemId);
    itemIds.insert (index, ids);
}

// Name and description share one set of words. The name "The Kick" with the description "Deep and
// round|x" files the item under "kick", "deep" and "round"; the stop words and the part after the
// bar are skipped.
void ProjectFileFormat::KeywordIndex::addItem (int itemId, const juce::String& name, const juce::String& descriptionText)
{
    auto candidates = splitIntoWords (name);
    candidates.addArray (splitIntoWords (descriptionPart (descriptionText)));

    for (auto& w : candidates)
        if (w.isNotEmpty() && ! isStopWord (w))
            addWord (w, itemId);
}

// Words are appended to index in file order and not sorted again, so indexOf relies on the order
// they were written in. After a false return the index may already hold some words and should be
// discarded.
bool ProjectFileFormat::readKeywordIndex (juce::InputStream& in, juce::int64 offset, KeywordIndex& index)
{
    const auto total = in.getTotalLength();

    if (offset <= 0 || (total >= 0 && offset + 4 > total) || ! in.setPosition (offset))
        return false;

    const int numWords = in.readInt();

    if (numWords < 0)
        return false;

    for (int i = 0; i < numWords; ++i)
    {
        // The shortest possible entry is an empty word's zero byte and a two-byte count.
        if (bytesLeft (in) < 3)
            return false;

        const auto word = readString (in);
        const int numIds = (int) in.readShort();

        // Checked before the storage is allocated, so a wrong count cannot ask for more memory
        // than the ids in the file would need.
        if (numIds < 0 || bytesLeft (in) < (juce::int64) numIds * 4)
            return false;

        juce::Array<int> ids;
        ids.ensureStorageAllocated (numIds);

        for (int j = 0; j < numIds; ++j)
            ids.add (in.readInt());

        index.words.add (word);
        index.itemIds.add (ids);
    }

    return true;
}

//==============================================================================
bool ProjectFileFormat::writeString (juce::OutputStream& out, const juce::String& s)
{
    const auto utf8 = s.toUTF8();
    return out.write (utf8.getAddress(), utf8.sizeInBytes());   // includes the zero byte
}

// The stream must be at position 0 and able to seek, because stored offsets count from the start
// of the file. itemIds and records are parallel arrays. A false return leaves incomplete output
// behind, which the caller must not use as a project file.
bool ProjectFileFormat::write (juce::OutputStream& out, int projectId, const juce::StringPairArray& properties,
                               const juce::Array<int>& itemIds, const juce::Array<ItemRecord>& records,
                               WrittenLayout& layout)
{
    jassert (itemIds.size() == records.size());

    auto position = [&out] { return out.getPosition(); };
    // Offsets are stored as 32-bit ints, so a section starting beyond 2147483647 makes the write
    // fail instead of storing a wrapped number.
    auto fitsInOffset = [] (juce::int64 p) { return p >= 0 && p <= (juce::int64) std::numeric_limits<int>::max(); };

    if (! (out.write ("QP01", 4) && out.writeInt (projectId) && out.writeInt (0) && out.writeInt (0)
            && out.writeInt (properties.size())))
        return false;

    auto& keys = properties.getAllKeys();
    auto& values = properties.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto value = values[i].toUTF8();

        if (! (writeString (out, keys[i]) && out.writeInt ((int) value.sizeInBytes())
                && out.write (value.getAddress(), value.sizeInBytes())))
            return false;
    }

    // The caller's layout may hold offsets from an earlier write, and the index below picks them
    // by record number.
    layout.recordOffsets.clearQuick();

    for (auto& r : records)
    {
        const auto start = position();

        if (! fitsInOffset (start))
            return false;

        layout.recordOffsets.add ((int) start);

        if (! (writeString (out, r.name) && writeString (out, r.type) && writeString (out, r.descriptionText)
                && writeString (out, r.file) && out.writeDouble (r.length)))
            return false;
    }

    if (! fitsInOffset (position()))
        return false;

    layout.itemIndexOffset = (int) position();

    if (! out.writeInt (itemIds.size()))
        return false;

    for (int i = 0; i < itemIds.size(); ++i)
        if (! (out.writeInt (itemIds[i]) && out.writeInt (layout.recordOffsets[i])))
            return false;

    if (! fitsInOffset (position()))
        return false;

    layout.keywordIndexOffset = (int) position();

    KeywordIndex keywords;

    // The keyword index is built anew from the records on each write, so words of removed or
    // renamed items do not linger.
    for (int i = 0; i < records.size(); ++i)
        keywords.addItem (itemIds[i], records.getReference (i).name, records.getReference (i).descriptionText);

    if (! out.writeInt (keywords.words.size()))
        return false;

    for (int i = 0; i < keywords.words.size(); ++i)
    {
        auto& ids = keywords.itemIds.getReference (i);

        if (! (writeString (out, keywords.words[i]) && out.writeShort ((short) ids.size())))
            return false;

        for (auto id : ids)
            if (! out.writeInt (id))
                return false;
    }

    const auto end = position();

    // The item index offset sits at byte 8, behind the 4 bytes of "QP01" and the 4 of the project
    // id, and the keyword index offset follows it. Writing them last means they are non-zero only
    // after all other writes succeeded.
    if (! out.setPosition (8))
        return false;

    if (! (out.writeInt (layout.itemIndexOffset) && out.writeInt (layout.keywordIndexOffset)))
        return false;

    // Leaves the stream at the end of the data, not in the middle of the header.
    return out.setPosition (end);
}

} // namespace quorvelle_engine
