// Rewriting the layouts of edit files written by older versions into the current layout.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_XmlTreeReader.h>

namespace quorvelle_engine
{

/** The conversions run on a parsed edit document before it becomes the edit's tree.
    Each one leaves a document in the current layout unchanged; none of them fails:
    absent attributes read as 0 and absent elements mean there is nothing to convert.
    What cannot be converted (a folder that names no track, a track that would nest
    inside itself) is logged and left where it was.
*/
namespace OldEditConversion
{
    /** Every conversion, in the order loading runs them: tempo, time signatures and
        markers, MIDI times, plug-in states, aux sends and step clips, folder nesting.
    */
    void convertDocument (juce::XmlElement& root);

    /** Top-level TEMPO elements (or TEMPO entries of TEMPOSEQUENCE that also hold a time
        signature) become TEMPO and TIMESIG entries; markers kept in VIEWSTATE become
        marker clips on a marker track and leave VIEWSTATE, so that they are converted
        only once.
    */
    void convert (juce::XmlElement& root);

    /** Converts the MIDI of the clips of the top-level tracks from seconds to beats,
        using the tempo of TEMPOSEQUENCE and each clip's speed.
    */
    void convertMidiVersion (juce::XmlElement& root);

    /** Converts the MIDI sequences below an element that are older than version 1:
        note, controller and system-exclusive times (seconds) are multiplied by the
        factor (beats per second).
    */
    void convertMidiSequenceTimes (juce::XmlElement&, double beatsPerSecond);

    /** Plug-in states kept as VSTDATA text, aux-send gains in decibels and step clips
        with their channels and patterns as direct children, in the sibling list that
        starts at the element and below it.
    */
    void convertOldElements (juce::XmlElement* firstSibling);

    /** Appends the track elements of the sibling list that starts at the element, each
        followed by the track elements inside it (depth first).
    */
    void collectTrackElements (juce::Array<juce::XmlElement*>&, juce::XmlElement* firstSibling);

    /** Moves every track element whose "parentId" names the "mediaId" of another track
        element into that element, as its last child, and removes the attribute.
    */
    void nestTracksByParentId (juce::XmlElement& root);

    /** False only when convertDocument would leave the document unchanged, judged from
        the tree that juce::ValueTree::fromXml makes of it (which holds everything the
        conversions read). True may also mean "perhaps": a value the tree holds as a
        Base64 block, whose element attribute has another name, counts as one that
        could start a conversion.
    */
    bool needsConversion (const juce::ValueTree& root);

    /** For a reader that leaves tracks out of a document without building them: whether
        an element inside such a track could be one that needsConversion looks for (a
        plug-in state kept as VSTDATA, an aux send's gain of the old kind, a step clip's
        part, a MIDI sequence older than version 1, a track naming its folder by
        "parentId"), from its name and its attributes as they stand in the text. True
        when unsure.
    */
    bool skippedElementMayNeedConversion (const XmlTreeReader::SkippedTag&);

    /** A number as the conversions write it: decimal, with the fewest significant digits
        that read back as the same double and no trailing zeros (2.0 is "2").
    */
    juce::String numberToText (double);
}

} // namespace quorvelle_engine
