#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The byte layout of a project file (".quorvelle") and its reading and writing.

    Every integer is a little-endian two's-complement number, every string UTF-8 text
    followed by one zero byte, the length of an item an 8-byte little-endian double.

        header            "QP01", int32 project id, int32 item index offset,
                          int32 keyword index offset, int32 number of properties
        properties        per property: name string, int32 value size, value bytes
                          (UTF-8 and a zero byte)
        item records      per item: name, type, description text, file (strings),
                          length (double)
        item index        int32 count, then per item: int32 item id, int32 record offset
        keyword index     int32 word count, then per word (in ascending character-code
                          order): the word, int16 id count, int32 item ids

    The reader treats the file as untrusted: every string, count and size is bounded by
    the bytes the stream still holds, and offsets are checked against the file's length,
    so that no input can make it allocate more than the file could supply or read
    outside the file. This part has no dependency beyond the framework, so that it can be
    fuzzed on its own.
*/
struct ProjectFileFormat
{
    static constexpr int headerSize = 20;
    static constexpr int maxItemIndexCount = 19999;
    static constexpr int maxIdsPerWord = 32767;

    /** The fields of one item record, in file order. */
    struct ItemRecord
    {
        juce::String name, type, descriptionText, file;
        double length = 0.0;

        bool operator== (const ItemRecord& other) const
        {
            return name == other.name && type == other.type && descriptionText == other.descriptionText
                    && file == other.file && length == other.length;
        }
    };

    /** One pair of the item index. */
    struct IndexEntry
    {
        int itemId = 0;
        int fileOffset = 0;
    };

    /** What opening a file reads: the header, the properties and the item index. */
    struct Contents
    {
        /** False when the stream does not begin with the magic (or is shorter). */
        bool hasMagic = false;

        /** The project id; 0 when the file is not a usable project file. */
        int projectId = 0;
        int itemIndexOffset = 0;
        int keywordIndexOffset = 0;

        /** The named properties in file order; names compared case-sensitively. */
        juce::StringPairArray properties { false };

        /** The index pairs with an offset above 0 and an id other than 0, in file order. */
        juce::Array<IndexEntry> entries;

        /** True when the file holds a project id but its index could not be read whole
            (an index outside the file, a count outside 1..19999 other than 0, pairs
            beyond the end, records outside the area before the index): the items that
            were read are not all the file's items, so it must not be written over.
        */
        bool damaged = false;

        /** Why the file is not usable or is damaged; empty when it is sound. */
        juce::String problem;
    };

    /** Reads the header, the properties and the item index. */
    static Contents readContents (juce::InputStream&);

    /** Reads the item record starting at the offset. False when the offset does not lie
        inside the stream; a record cut short by the end of the stream leaves the
        missing fields empty.
    */
    static bool readItemRecord (juce::InputStream&, juce::int64 offset, ItemRecord&);

    /** A zero-terminated string; at the end of the stream it ends there. */
    static juce::String readString (juce::InputStream&);

    //==============================================================================
    /** The words of the keyword index with the ids of the items that hold them. */
    struct KeywordIndex
    {
        juce::StringArray words;              // ascending character-code order
        juce::Array<juce::Array<int>> itemIds; // parallel to words

        /** Adds the words of an item's name and description (the description text
            before its first "|") under the item's id.
        */
        void addItem (int itemId, const juce::String& name, const juce::String& descriptionText);

        /** Adds one word (already lower case, letters and digits only) for the item. */
        void addWord (const juce::String& word, int itemId);

        int indexOf (const juce::String& word) const;
    };

    /** The words of a text: maximal runs of ASCII letters and digits, in lower case,
        except a single-character run at the very start of the text.
    */
    static juce::StringArray splitIntoWords (const juce::String&);

    /** Whether the word is one of the 27 words that are never indexed. */
    static bool isStopWord (const juce::String&);

    /** Reads the keyword index at the offset; false when it is cut short or the offset
        lies outside the stream.
    */
    static bool readKeywordIndex (juce::InputStream&, juce::int64 offset, KeywordIndex&);

    //==============================================================================
    /** Where write put things. */
    struct WrittenLayout
    {
        int itemIndexOffset = 0;
        int keywordIndexOffset = 0;
        juce::Array<int> recordOffsets;   // parallel to the records written
    };

    /** Writes a whole file: header, properties, one record per item in the given order,
        the item index (ids and record offsets) and the keyword index built from the
        records. The stream must start at position 0 and be able to move back to patch
        the two offsets in the header. False when any write fails or the file would
        outgrow the 32-bit offsets.
    */
    static bool write (juce::OutputStream&, int projectId, const juce::StringPairArray& properties,
                       const juce::Array<int>& itemIds, const juce::Array<ItemRecord>& records,
                       WrittenLayout&);

    static bool writeString (juce::OutputStream&, const juce::String&);
};

} // namespace quorvelle_engine
