// Building the state tree of a checked XML document straight from its text.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <limits>

namespace quorvelle_engine
{

/** Reads XML text into the juce::ValueTree that the framework's parser followed by
    juce::ValueTree::fromXml would make of it: the same types, the same properties in the
    same order, the same values, child trees in the same order; text, CDATA sections and
    comments leave nothing in the tree, as there.

    It checks the text as it reads it, in the same pass: it gives up (returns an invalid
    tree) on all that SafeXmlParser's scan refuses (nesting deeper than its limit, a
    name that is not ASCII, an attribute without a quoted value, a reference the scan
    does not accept, in a value or in text, a processing instruction or declaration
    inside an element, text ending inside a tag, comment or section), and on anything
    else it is not sure to read as the framework would; the caller then has the scan say
    why, or the framework read the text, whose answer stands. It skips the first
    document type declaration before the root as the scan does, so that nothing in it is
    ever read.

    It makes no XmlElement tree on the way and looks each of the document's distinct
    names up in the framework's string pool only once, through a table of its own.
    Properties are written into a tree that has no parent and no listener yet, and an
    element whose attributes the framework would keep differently from a plain
    setProperty (the same name twice, a "base64:" name, or so many attributes that the
    search for each name before it is written would cost time that grows with the
    square of their number) has its start tag read by the framework's parser itself.
*/
struct XmlTreeReader
{
    struct Result
    {
        juce::ValueTree tree;            ///< invalid when the reader gave up

        /** True when juce::ValueTree::createXml makes of the tree the very element tree
            that the framework's parser makes of the text: no element holds text or a
            CDATA section (the framework keeps them as text elements, the tree has no
            place for them), and every element's attributes were written directly (no
            name twice, no "base64:" name, not too many to write one by one).
        */
        bool sameElementsFromTree = false;

        /** True when the reader stopped at an attribute name beyond the number of
            distinct ones it was allowed (the tree is then invalid).
        */
        bool tooManyNames = false;
    };

    /** Elements with more attributes than this have their start tag read by the
        framework's parser, whose attribute list is appended to without a search.
    */
    static constexpr int maxAttributesWrittenDirectly = 48;

    /** The start tag of an element inside one that is left out: its name, and its
        attributes' values as they stand in the text (references not read).
    */
    struct SkippedTag
    {
        const juce::Identifier& type;

        /** The raw value of the attribute, or null when the tag has none of that name. */
        const char* findAttribute (const char* name, size_t& valueLength) const noexcept;

        const char* attributesStart;
        const char* attributesEnd;
    };

    /** What may leave elements out of the tree as it is read: an element left out is
        skipped in the text, and neither it nor anything inside it is built.
    */
    struct ElementFilter
    {
        virtual ~ElementFilter() = default;

        /** A start tag below the root was read, inside an element that is kept: the tree
            holds the element's type and properties, without children. False leaves the
            element, and all inside it, out.
        */
        virtual bool keepElement (const juce::ValueTree& element) = 0;

        /** A kept element below the root ended. */
        virtual void keptElementEnded() = 0;

        /** An element inside one that was left out started (its start tag). */
        virtual void skippedElementStarted (const SkippedTag&) = 0;

        /** An element inside one that was left out ended; the last call for a left-out
            element is for its own end.
        */
        virtual void skippedElementEnded() = 0;
    };

    /** Reads and checks the NUL-terminated UTF-8 text. With a filter, the elements it
        refuses are left out as the text is read; when the reader gives up, the filter
        may have heard of some of the elements before the point where it did. The reader
        stops at the first attribute name beyond maxDistinctAttributeNames distinct ones
        (see Result::tooManyNames).
    */
    static Result read (const char* utf8Text, ElementFilter* filter = nullptr,
                        size_t maxDistinctAttributeNames = std::numeric_limits<size_t>::max());
};

} // namespace quorvelle_engine
