// Building the state tree of a checked XML document straight from its text.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Reads text that SafeXmlParser's scan has accepted into the juce::ValueTree that the
    framework's parser followed by juce::ValueTree::fromXml would make of it: the same
    types, the same properties in the same order, the same values, child trees in the
    same order; text, CDATA sections and comments leave nothing in the tree, as there.

    It makes no XmlElement tree on the way and looks each of the document's distinct
    names up in the framework's string pool only once, through a table of its own.
    Properties are written into a tree that has no parent and no listener yet, and an
    element whose attributes the framework would keep differently from a plain
    setProperty (the same name twice, a "base64:" name, or so many attributes that the
    search for each name before it is written would cost time that grows with the
    square of their number) has its start tag read by the framework's parser itself.

    The reader gives up (returns an invalid tree) on anything that the scan should have
    refused; the caller then hands the text to the framework, whose answer stands.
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

    /** Reads the NUL-terminated UTF-8 text. The document type declaration, if the scan
        found one, lies at [doctypeStart, doctypeEnd) and is skipped. With a filter, the
        elements it refuses are left out as the text is read.
    */
    static Result read (const char* utf8Text, size_t doctypeStart, size_t doctypeEnd, ElementFilter* filter = nullptr);
};

} // namespace quorvelle_engine
