// Rewriting the layouts of edit files written by older versions into the current layout.
#include "quorvelle_OldEditConversion.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <vector>

namespace quorvelle_engine
{

namespace
{
    // Rewrites an edit's XML into the current layout in place, and can tell beforehand whether a
    // state tree holds an old layout. convertDocument runs the steps in a fixed order: tempos and
    // view-state markers, MIDI event times, plug-in and step-clip elements, and last the nesting
    // of tracks into folders. The order matters, because the MIDI step needs a TEMPOSEQUENCE that
    // the first step may create, and it visits root-level tracks that the last step may move away.
    // needsConversion follows the same steps as a read-only walk over a ValueTree, its helpers
    // sharing one TypeFlags cache.
    bool hasTagIgnoringCase (const juce::XmlElement& e, const juce::Identifier& tag)
    {
        return e.getTagName().equalsIgnoreCase (tag.toString());
    }

    // Returns a list of pointers taken before any change, so callers can delete or move the
    // children while they walk it. Deleting under the child iterator would break its way to the
    // next element.
    juce::Array<juce::XmlElement*> childrenWithTagIgnoringCase (juce::XmlElement& parent, const juce::Identifier& tag)
    {
        juce::Array<juce::XmlElement*> result;

        for (auto* child : parent.getChildIterator())
            if (hasTagIgnoringCase (*child, tag))
                result.add (child);

        return result;
    }

    // Looks at direct children only and stops at the first match, so a second element with the
    // same tag is not considered.
    juce::XmlElement* firstChildWithTagIgnoringCase (juce::XmlElement& parent, const juce::Identifier& tag)
    {
        for (auto* child : parent.getChildIterator())
            if (hasTagIgnoringCase (*child, tag))
                return child;

        return nullptr;
    }

    // A missing attribute reads as 0, and so does ramped when a tempo entry lacks it.
    int intAttribute (const juce::XmlElement& e, const juce::Identifier& name)
    {
        return e.getIntAttribute (name, 0);
    }

    double doubleAttribute (const juce::XmlElement& e, const juce::Identifier& name, double defaultValue = 0.0)
    {
        return e.getDoubleAttribute (name, defaultValue);
    }

    void logLine (const juce::String& text)
    {
        juce::Logger::writeToLog (text);
    }

    /** The parent of an element among the root and its descendants, or null. */
    juce::XmlElement* findParentOf (juce::XmlElement& root, const juce::XmlElement* target)
    {
        // An XmlElement has no link to its parent, so the tree is searched from the top. The root
        // itself has no parent here and gives null.
        for (auto* child : root.getChildIterator())
        {
            if (child == target)
                return &root;

            if (auto* found = findParentOf (*child, target))
                return found;
        }

        return nullptr;
    }

    // True only for elements strictly below outer. An element is not inside itself, which is why
    // nestTracksByParentId tests that case separately.
    bool isInside (const juce::XmlElement& outer, const juce::XmlElement* inner)
    {
        for (auto* child : outer.getChildIterator())
            if (child == inner || isInside (*child, inner))
                return true;

        return false;
    }

    bool isTrackElement (const juce::XmlElement& e)
    {
        // Matched exactly: the framework's own tag test ignores letter case.
        for (auto* tag : { &ModelIds::TRACK, &ModelIds::FOLDERTRACK, &ModelIds::AUTOMATIONTRACK,
                           &ModelIds::MARKERTRACK, &ModelIds::TEMPOTRACK })
            if (e.getTagName() == tag->toString())
                return true;

        return false;
    }

    // The caller must hand the returned element to a parent, which then owns and deletes it.
    juce::XmlElement* makeTimeSig (int startBeat, int numerator, int denominator, int triplets)
    {
        auto* timeSig = new juce::XmlElement (ModelIds::TIMESIG);
        timeSig->setAttribute (ModelIds::startBeat, startBeat);
        timeSig->setAttribute (ModelIds::numerator, numerator);
        timeSig->setAttribute (ModelIds::denominator, denominator);
        timeSig->setAttribute (ModelIds::triplets, triplets);
        return timeSig;
    }

    void convertTopLevelTempos (juce::XmlElement& root, const juce::Array<juce::XmlElement*>& oldTempos)
    {
        auto* sequence = firstChildWithTagIgnoringCase (root, ModelIds::TEMPOSEQUENCE);

        if (sequence == nullptr)
            sequence = root.createNewChildElement (ModelIds::TEMPOSEQUENCE);

        // One old entry becomes a TEMPO and a TIMESIG at the same startBeat, because the current
        // layout keeps tempo and time signature apart.
        for (auto* old : oldTempos)
        {
            const int startBeat = intAttribute (*old, ModelIds::startBeat);

            auto* tempo = sequence->createNewChildElement (ModelIds::TEMPO);
            tempo->setAttribute (ModelIds::startBeat, startBeat);
            tempo->setAttribute (ModelIds::bpm, OldEditConversion::numberToText (doubleAttribute (*old, ModelIds::bpm)));
            // The flag turns round: a ramped entry gets curve 0, one that isn't ramped gets curve
            // 1.
            tempo->setAttribute (ModelIds::curve, intAttribute (*old, ModelIds::ramped) != 0 ? 0 : 1);

            sequence->addChildElement (makeTimeSig (startBeat,
                                                    intAttribute (*old, ModelIds::numerator),
                                                    intAttribute (*old, ModelIds::denominator),
                                                    intAttribute (*old, ModelIds::triplets)));

            // Deletes the old entry, so this must come after all its values are read. The loop
            // walks the caller's array rather than the root's children, so removing one doesn't
            // disturb it.
            root.removeChildElement (old, true);
        }
    }

    void splitCombinedTempoEntries (juce::XmlElement& sequence)
    {
        // The entries are collected first because the second loop appends time signatures to the
        // same sequence.
        juce::Array<juce::XmlElement*> combined;

        // One of the three attributes is enough to mark an entry as combined. They are all removed
        // below, so a second run finds nothing left to split.
        for (auto* child : sequence.getChildIterator())
            if (hasTagIgnoringCase (*child, ModelIds::TEMPO)
                 && (child->hasAttribute (ModelIds::numerator) || child->hasAttribute (ModelIds::denominator)
                      || child->hasAttribute (ModelIds::triplets)))
                combined.add (child);

        for (auto* tempo : combined)
        {
            auto* timeSig = makeTimeSig (intAttribute (*tempo, ModelIds::startBeat),
                                         intAttribute (*tempo, ModelIds::numerator),
                                         intAttribute (*tempo, ModelIds::denominator),
                                         intAttribute (*tempo, ModelIds::triplets));

            // Must come before the removal below, which takes ramped away.
            tempo->setAttribute (ModelIds::curve, intAttribute (*tempo, ModelIds::ramped) != 0 ? 0 : 1);

            for (auto* name : { &ModelIds::numerator, &ModelIds::denominator, &ModelIds::triplets, &ModelIds::ramped })
                tempo->removeAttribute (*name);

            sequence.addChildElement (timeSig);
        }
    }

    void convertViewStateMarkers (juce::XmlElement& root)
    {
        auto* viewState = firstChildWithTagIgnoringCase (root, ModelIds::VIEWSTATE);

        if (viewState == nullptr)
            return;

        auto markers = childrenWithTagIgnoringCase (*viewState, ModelIds::MARKER);

        // Returning here keeps an edit without old markers from getting an empty marker track.
        if (markers.isEmpty())
            return;

        auto* markerTrack = firstChildWithTagIgnoringCase (root, ModelIds::MARKERTRACK);

        if (markerTrack == nullptr)
        {
            markerTrack = root.createNewChildElement (ModelIds::MARKERTRACK);
            markerTrack->setAttribute (ModelIds::name, TRANS("Marker"));
            markerTrack->setAttribute (ModelIds::trackType, 0);
        }

        // Number and time are carried over and the length is fixed. A marker with number 4 and
        // time 12.5 becomes a clip with markerId 4, start 12.5 and length 2.
        for (auto* marker : markers)
        {
            auto* clip = markerTrack->createNewChildElement (ModelIds::CLIP);
            clip->setAttribute (ModelIds::name, "Marker");
            clip->setAttribute (ModelIds::markerId, intAttribute (*marker, ModelIds::number));
            clip->setAttribute (ModelIds::type, "absoluteMarker");
            clip->setAttribute (ModelIds::start, OldEditConversion::numberToText (doubleAttribute (*marker, ModelIds::time)));
            clip->setAttribute (ModelIds::length, OldEditConversion::numberToText (2.0));
        }

        // The markers now live on the marker track. Left in the view state, they would be
        // converted again at every load, and each save would keep one more copy of them.
        for (auto* marker : markers)
            viewState->removeChildElement (marker, true);
    }

    // Tells an empty element from one with content that isn't plain text: an attribute with a
    // value or a child element counts, text alone does not.
    bool holdsData (const juce::XmlElement& e)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (e.getAttributeValue (i).isNotEmpty())
                return true;

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                return true;

        return false;
    }

    // VSTDATA is looked for first and ends the method, so the aux send's gain is reached only by a
    // filter without such an element.
    void convertFilter (juce::XmlElement& filter)
    {
        if (auto* vstData = firstChildWithTagIgnoringCase (filter, ModelIds::VSTDATA))
        {
            // The state is the element's text; states that went through a state tree keep
            // it in "DATA" or "__TEXT".
            auto text = vstData->getAllSubText().trim();

            if (text.isEmpty())
                text = vstData->getStringAttribute (ModelIds::DATA).trim();

            if (text.isEmpty())
                text = vstData->getStringAttribute ("__TEXT").trim();

            // An element that holds something other than a state is kept as it is: turning
            // it into an empty state would throw the plug-in's data away.
            if (text.isEmpty() && holdsData (*vstData))
                return;

            // An element with neither text nor other data also ends up here: the filter gets an
            // empty state and the element goes.
            filter.setAttribute (ModelIds::state, text);
            filter.removeChildElement (vstData, true);
            return;
        }

        if (filter.getStringAttribute (ModelIds::type) == "auxsend" && filter.hasAttribute (ModelIds::gain))
        {
            const float gainDb = (float) filter.getDoubleAttribute (ModelIds::gain);
            // A gain of 6 dB gives position 1, and 0 dB gives exp (-0.3), about 0.741. At -100 dB
            // or below the position is exactly 0, which the exponential alone would never reach.
            const float position = gainDb > -100.0f ? std::exp ((gainDb - 6.0f) * 0.05f) : 0.0f;
            filter.setAttribute (ModelIds::auxSendSliderPos, OldEditConversion::numberToText ((double) position));
            // With gain gone, a second run doesn't convert the send again.
            filter.removeAttribute (ModelIds::gain);
        }
    }

    void convertStepClip (juce::XmlElement& clip)
    {
        auto channels = childrenWithTagIgnoringCase (clip, ModelIds::CHANNEL);
        auto patterns = childrenWithTagIgnoringCase (clip, ModelIds::PATTERN);

        // A converted clip holds CHANNELS and PATTERNS, which match neither tag, so it is left
        // alone when the conversion runs again.
        if (channels.isEmpty() && patterns.isEmpty())
            return;

        auto* newPatterns = new juce::XmlElement (ModelIds::PATTERNS);
        auto* newChannels = new juce::XmlElement (ModelIds::CHANNELS);

        // The elements are copied whole because deleteAllChildElements below frees the originals.
        for (auto* p : patterns)
            newPatterns->addChildElement (new juce::XmlElement (*p));

        for (auto* c : channels)
            newChannels->addChildElement (new juce::XmlElement (*c));

        clip.deleteAllChildElements();
        clip.addChildElement (newChannels);
        clip.addChildElement (newPatterns);

        for (auto* pattern : newPatterns->getChildIterator())
            for (auto* channel : childrenWithTagIgnoringCase (*pattern, ModelIds::CHANNEL))
            {
                // The steps are the element's text, which is itself a child, so it is read before
                // the children are deleted and then kept as the pattern attribute.
                const auto text = channel->getAllSubText().trim();
                channel->deleteAllChildElements();
                channel->setAttribute (ModelIds::pattern, text);
            }

        // Renames noteNumber to note and noteValue to velocity on the clip's own channels. The
        // channels inside patterns carry steps and are not touched here.
        for (auto* channel : newChannels->getChildIterator())
        {
            channel->setAttribute (ModelIds::note, channel->getStringAttribute (ModelIds::noteNumber));
            channel->removeAttribute (ModelIds::noteNumber);
            channel->setAttribute (ModelIds::velocity, channel->getStringAttribute (ModelIds::noteValue));
            channel->removeAttribute (ModelIds::noteValue);
        }
    }
}

//==============================================================================
juce::String OldEditConversion::numberToText (double value)
{
    // The fewest significant digits that read back as the same double: never trailing
    // zeros, never more than 17 digits.
    char buffer[40] = {};

    // Most short decimals pass at 15 digits: 0.1 gives "0.1". One third fails at 15, because the
    // text reads back as another double, and passes at 16. At 17 digits every finite double reads
    // back exactly.
    for (int digits = 15; digits <= 17; ++digits)
    {
        std::snprintf (buffer, sizeof (buffer), "%.*g", digits, value);

        if (std::strtod (buffer, nullptr) == value)
            break;
    }

    const juce::String text (buffer);
    // Negative zero equals zero but prints with a sign, so it is written as plain "0".
    return text == "-0" ? juce::String ("0") : text;
}

void OldEditConversion::convert (juce::XmlElement& root)
{
    CRASH_TRACER;

    // Collected before anything changes, since convertTopLevelTempos deletes these elements from
    // the root and may add a sequence to it.
    juce::Array<juce::XmlElement*> oldTempos;

    for (auto* child : root.getChildIterator())
        if (hasTagIgnoringCase (*child, ModelIds::TEMPO))
            oldTempos.add (child);

    if (! oldTempos.isEmpty())
    {
        // The TEMPO entries written here carry no numerator, so the search that follows finds only
        // entries the file's own sequence already had.
        convertTopLevelTempos (root, oldTempos);

        // Entries of both kinds cannot both be right: the top-level ones were the only
        // ones older versions wrote, so the sequence's own combined entries stay as they are.
        if (auto* sequence = firstChildWithTagIgnoringCase (root, ModelIds::TEMPOSEQUENCE))
            for (auto* child : sequence->getChildIterator())
                if (hasTagIgnoringCase (*child, ModelIds::TEMPO) && child->hasAttribute (ModelIds::numerator))
                {
                    logLine ("Edit conversion: time signatures inside TEMPOSEQUENCE were left as they are, "
                             "because the file also holds top-level tempo entries");
                    break;
                }
    }
    else if (auto* sequence = firstChildWithTagIgnoringCase (root, ModelIds::TEMPOSEQUENCE))
    {
        // Reached only when the root holds no tempo entries of its own.
        splitCombinedTempoEntries (*sequence);
    }

    convertViewStateMarkers (root);
}

void OldEditConversion::convertMidiVersion (juce::XmlElement& root)
{
    CRASH_TRACER;

    auto* sequence = firstChildWithTagIgnoringCase (root, ModelIds::TEMPOSEQUENCE);

    // Without a tempo sequence there is no factor to turn times into beats, so the events stay as
    // they are.
    if (sequence == nullptr)
        return;

    const double beatsPerSecond = doubleAttribute (*sequence, ModelIds::bpm) / 60.0;

    // Visits only clips directly on root-level tracks. That is why this step has to run before
    // nestTracksByParentId moves tracks into folders.
    for (auto* track : root.getChildWithTagNameIterator (ModelIds::TRACK))
        for (auto* clip : track->getChildWithTagNameIterator (ModelIds::CLIP))
        {
            // A clip without a speed counts as running at 1. At speed 2 its events get half the
            // factor.
            const double speed = doubleAttribute (*clip, ModelIds::speed, 1.0);
            convertMidiSequenceTimes (*clip, beatsPerSecond / speed);
        }
}

// Multiplies event times by k in each sequence older than version 1, at whatever depth it lies.
// The search stops at a sequence and doesn't look for another one inside it.
void OldEditConversion::convertMidiSequenceTimes (juce::XmlElement& element, double k)
{
    for (auto* child : element.getChildIterator())
    {
        if (! hasTagIgnoringCase (*child, ModelIds::MIDISEQUENCE))
        {
            convertMidiSequenceTimes (*child, k);
            continue;
        }

        // A sequence of version 1 or later already counts in beats, and scaling it again would
        // shift its events. A missing ver means old.
        if (child->hasAttribute (ModelIds::ver) && child->getIntAttribute (ModelIds::ver) >= 1)
            continue;

        for (auto* event : child->getChildIterator())
        {
            if (hasTagIgnoringCase (*event, ModelIds::NOTE))
            {
                // With k = 2, a note with t 1.5 and l 0.25 gets b 3 and l 0.5. Both values are
                // read first, because l is overwritten under its own name.
                const double start = doubleAttribute (*event, ModelIds::t);
                const double length = doubleAttribute (*event, ModelIds::l);
                event->removeAttribute (ModelIds::t);
                event->setAttribute (ModelIds::b, numberToText (start * k));
                // A negative length becomes 0, and so does one that isn't a number, since the
                // comparison is false for it.
                event->setAttribute (ModelIds::l, numberToText (length * k > 0.0 ? length * k : 0.0));
            }
            else if (hasTagIgnoringCase (*event, ModelIds::CONTROL))
            {
                const double time = doubleAttribute (*event, ModelIds::time);
                event->removeAttribute (ModelIds::time);
                event->setAttribute (ModelIds::b, numberToText (time * k));
            }
            else if (hasTagIgnoringCase (*event, ModelIds::SYSEX))
            {
                // A sysex event keeps the attribute name time, and only its value is scaled. Notes
                // and controllers move theirs to b.
                event->setAttribute (ModelIds::time, numberToText (doubleAttribute (*event, ModelIds::time) * k));
            }
        }
    }
}

void OldEditConversion::convertOldElements (juce::XmlElement* first)
{
    for (auto* e = first; e != nullptr; e = e->getNextElement())
    {
        // Children are converted before their parent, so when convertStepClip copies a clip's
        // channels and patterns, anything inside them has already been handled. Neither converter
        // removes the element passed to it, so the step to the next sibling stays valid.
        convertOldElements (e->getFirstChildElement());

        if (hasTagIgnoringCase (*e, ModelIds::FILTER))
            convertFilter (*e);
        else if (hasTagIgnoringCase (*e, ModelIds::CLIP))
            convertStepClip (*e);
    }
}

// Lists a folder before the tracks in it. Only track elements are entered, so a track below some
// other element is not found.
void OldEditConversion::collectTrackElements (juce::Array<juce::XmlElement*>& result, juce::XmlElement* first)
{
    for (auto* e = first; e != nullptr; e = e->getNextElement())
    {
        if (! isTrackElement (*e))
            continue;

        result.add (e);
        collectTrackElements (result, e->getFirstChildElement());
    }
}

void OldEditConversion::nestTracksByParentId (juce::XmlElement& root)
{
    juce::Array<juce::XmlElement*> tracks;
    // Tracks are moved only after the whole list is made, so each is handled once, in document
    // order, wherever it ends up.
    collectTrackElements (tracks, root.getFirstChildElement());

    for (auto* track : tracks)
    {
        const auto parentText = track->getStringAttribute (ModelIdsExtra::parentId);
        // Removed whether or not the track can be moved, so the next load doesn't try again.
        track->removeAttribute (ModelIdsExtra::parentId);

        if (ProjectItemID::fromString (parentText).isInvalid())
            continue;

        juce::XmlElement* parent = nullptr;

        // Ids are compared as text, and the first track with the id wins if two share it.
        for (auto* candidate : tracks)
            if (candidate->getStringAttribute (ModelIds::mediaId) == parentText)
            {
                parent = candidate;
                break;
            }

        if (parent == nullptr)
        {
            logLine ("Edit conversion: the folder " + parentText + " of track " + track->getStringAttribute (ModelIds::mediaId)
                       + " doesn't exist; the track stays where it is");
            continue;
        }

        // Moving a track below itself would cut the whole branch off the document. If A and B name
        // each other, A moves into B first, and then B stays where it is because A is now inside
        // it.
        if (parent == track || isInside (*track, parent))
        {
            logLine ("Edit conversion: track " + track->getStringAttribute (ModelIds::mediaId)
                       + " names itself or a track inside it as its folder; it stays where it is");
            continue;
        }

        if (auto* currentParent = findParentOf (root, track))
        {
            // Taken out without being deleted, because the same element is added to its folder
            // next. It goes to the end, so tracks moved to one folder keep their order.
            currentParent->removeChildElement (track, false);
            parent->addChildElement (track);
        }
    }
}

// convert comes first because convertMidiVersion does nothing without a TEMPOSEQUENCE, which
// convert may have to build. Nesting comes last because the MIDI step sees only tracks directly
// below the root.
void OldEditConversion::convertDocument (juce::XmlElement& root)
{
    convert (root);
    convertMidiVersion (root);
    convertOldElements (root.getFirstChildElement());
    nestTracksByParentId (root);
}

//==============================================================================
namespace
{
    /** What the conversions look for in a tree's type, in any letter case as the element
        tests do, found once for each name. A tree's type is matched against the names
        seen before in place (an identifier's text is pooled, so comparing two is comparing
        their addresses), the name matched last first: the walks below ask for every
        element of an edit, and most elements repeat the type of the one before.
    */
    enum TypeFlag
    {
        // One bit each, because a type can carry several: "TRACK" sets both isTrackInAnyCase and
        // isTrackTag, while "track" sets only the first.
        isTempo = 1 << 0, isTempoSequence = 1 << 1, isViewState = 1 << 2, isMarker = 1 << 3,
        isTrackInAnyCase = 1 << 4, isClip = 1 << 5, isMidiSequence = 1 << 6, isMidiEvent = 1 << 7,
        isFilter = 1 << 8, isVstData = 1 << 9, isStepPart = 1 << 10, isTrackTag = 1 << 11
    };

    // Meant for one walk: an object is made per needsConversion call and passed by reference, so
    // all the helpers fill and use the same cache.
    class TypeFlags
    {
    public:
        int of (const juce::ValueTree& v)
        {
            if (! cache.empty())
            {
                if (v.hasType (cache[lastMatch].first))
                    return cache[lastMatch].second;

                // The cache holds one entry per distinct type name, so this search depends on the
                // number of names in the edit, not on its number of elements.
                for (size_t i = 0; i < cache.size(); ++i)
                {
                    if (i != lastMatch && v.hasType (cache[i].first))
                    {
                        lastMatch = i;
                        return cache[i].second;
                    }
                }
            }

            auto type = v.getType();
            const int flags = flagsOf (type.toString());
            // The size before the insertion is the new entry's index, so the next element is
            // compared with this type first. The flags are worked out before the type is moved
            // into the cache.
            lastMatch = cache.size();
            cache.emplace_back (std::move (type), flags);
            return flags;
        }

    private:
        static int flagsOf (const juce::String& name)
        {
            auto is = [&name] (const juce::Identifier& id)  { return name.equalsIgnoreCase (id.toString()); };
            int flags = 0;

            if (is (ModelIds::TEMPO))           flags |= isTempo;
            if (is (ModelIds::TEMPOSEQUENCE))   flags |= isTempoSequence;
            if (is (ModelIds::VIEWSTATE))       flags |= isViewState;
            if (is (ModelIds::MARKER))          flags |= isMarker;
            if (is (ModelIds::TRACK))           flags |= isTrackInAnyCase;
            if (is (ModelIds::CLIP))            flags |= isClip;
            if (is (ModelIds::MIDISEQUENCE))    flags |= isMidiSequence;
            if (is (ModelIds::NOTE) || is (ModelIds::CONTROL) || is (ModelIds::SYSEX))  flags |= isMidiEvent;
            if (is (ModelIds::FILTER))          flags |= isFilter;
            if (is (ModelIds::VSTDATA))         flags |= isVstData;
            if (is (ModelIds::CHANNEL) || is (ModelIds::PATTERN))  flags |= isStepPart;

            // Compared with letter case, as isTrackElement does. The tests above ignore case, as
            // the XML helpers do.
            for (auto* tag : { &ModelIds::TRACK, &ModelIds::FOLDERTRACK, &ModelIds::AUTOMATIONTRACK,
                               &ModelIds::MARKERTRACK, &ModelIds::TEMPOTRACK })
                if (name == tag->toString())
                    flags |= isTrackTag;

            return flags;
        }

        std::vector<std::pair<juce::Identifier, int>> cache;
        size_t lastMatch = 0;
    };

    bool anyChild (const juce::ValueTree& v, TypeFlags& types, int flag)
    {
        for (const auto& c : v)
            if ((types.of (c) & flag) != 0)
                return true;

        return false;
    }

    // Gives an invalid tree when no child has the flag, so callers test isValid before they use
    // the result.
    juce::ValueTree firstChild (const juce::ValueTree& v, TypeFlags& types, int flag)
    {
        for (const auto& c : v)
            if ((types.of (c) & flag) != 0)
                return c;

        return {};
    }

    /** A MIDI sequence below the element (not inside another sequence) that is older
        than version 1 and holds events to convert.
    */
    bool holdsOldMidi (const juce::ValueTree& element, TypeFlags& types)
    {
        for (const auto& c : element)
        {
            // Elements that aren't sequences are searched further down, while a sequence is judged
            // itself and not entered, just as convertMidiSequenceTimes walks the XML.
            if ((types.of (c) & isMidiSequence) == 0)
            {
                if (holdsOldMidi (c, types))
                    return true;

                continue;
            }

            const auto* ver = c.getPropertyPointer (ModelIds::ver);
            // A ver that is not held as text counts as old here. That can only lead to a
            // conversion, which tests the attribute again itself.
            const bool current = ver != nullptr && ver->isString() && ver->toString().getIntValue() >= 1;

            if (! current && anyChild (c, types, isMidiEvent))
                return true;
        }

        return false;
    }

    /** Plug-in states, aux sends or step clips of the old kinds, at or below the element. */
    bool holdsOldElements (const juce::ValueTree& element, TypeFlags& types)
    {
        // The filter and clip tests match what convertFilter and convertStepClip look for. The
        // children are searched either way, since plug-ins and clips can lie at any depth.
        const int flags = types.of (element);

        if ((flags & isFilter) != 0)
        {
            // The presence of the element is enough, even if convertFilter then decides to keep it
            // because it holds other data.
            if (anyChild (element, types, isVstData))
                return true;

            const auto* type = element.getPropertyPointer (ModelIds::type);

            // A type that isn't text can't be compared with "auxsend" here, so together with a
            // gain it is reported as possibly old.
            if (type != nullptr && (! type->isString() || type->toString() == "auxsend") && element.hasProperty (ModelIds::gain))
                return true;
        }
        else if ((flags & isClip) != 0 && anyChild (element, types, isStepPart))
        {
            return true;
        }

        for (const auto& c : element)
            if (holdsOldElements (c, types))
                return true;

        return false;
    }

    // Enters only track elements, like collectTrackElements. The mere presence of parentId counts,
    // since the conversion removes the attribute even when the track stays.
    bool anyTrackNamesAFolder (const juce::ValueTree& parent, TypeFlags& types)
    {
        for (const auto& c : parent)
        {
            if ((types.of (c) & isTrackTag) == 0)
                continue;

            if (c.hasProperty (ModelIdsExtra::parentId) || anyTrackNamesAFolder (c, types))
                return true;
        }

        return false;
    }
}

// Each test stands for one conversion, so an old layout known only to its converter would be
// reported as needing none. The cheap look at the root's children comes before the walks through
// the whole tree.
bool OldEditConversion::needsConversion (const juce::ValueTree& root)
{
    CRASH_TRACER;
    TypeFlags types;

    if (anyChild (root, types, isTempo))
        return true;

    // Only the first sequence is looked at, as in convert. It is kept for the MIDI test below.
    const auto sequence = firstChild (root, types, isTempoSequence);

    if (sequence.isValid())
        for (const auto& c : sequence)
            if ((types.of (c) & isTempo) != 0
                 && (c.hasProperty (ModelIds::numerator) || c.hasProperty (ModelIds::denominator) || c.hasProperty (ModelIds::triplets)))
                return true;

    if (auto viewState = firstChild (root, types, isViewState); viewState.isValid() && anyChild (viewState, types, isMarker))
        return true;

    // convertMidiVersion changes nothing without a sequence, so old MIDI is not looked for then
    // either. Top-level tempos, from which a sequence would be made, have already returned true.
    if (sequence.isValid())
        for (const auto& track : root)
            if ((types.of (track) & isTrackInAnyCase) != 0)
                for (const auto& clip : track)
                    if ((types.of (clip) & isClip) != 0 && holdsOldMidi (clip, types))
                        return true;

    for (const auto& c : root)
        if (holdsOldElements (c, types))
            return true;

    return anyTrackNamesAFolder (root, types);
}

bool OldEditConversion::skippedElementMayNeedConversion (const XmlTreeReader::SkippedTag& tag)
{
    const auto name = tag.type.toString();
    auto is = [&name] (const juce::Identifier& id)  { return name.equalsIgnoreCase (id.toString()); };
    size_t length = 0;

    // Plug-in states, step clips' parts and MIDI events are judged by the elements
    // around them, which are not at hand: any of them might be old.
    if (is (ModelIds::VSTDATA) || is (ModelIds::CHANNEL) || is (ModelIds::PATTERN))
        return true;

    if (is (ModelIds::MIDISEQUENCE))
    {
        // A sequence without ver counts as old, as it does in convertMidiSequenceTimes.
        const auto* ver = tag.findAttribute ("ver", length);
        return ver == nullptr || juce::String (juce::CharPointer_UTF8 (ver), length).getIntValue() < 1;
    }

    // An attribute named "base64:" and a name becomes that property, holding a block.
    auto has = [&tag] (const char* attribute)
    {
        // Only the presence matters here, so the length that findAttribute reports is not used.
        size_t n = 0;
        return tag.findAttribute (attribute, n) != nullptr
                || tag.findAttribute ((juce::String ("base64:") + attribute).toRawUTF8(), n) != nullptr;
    };

    if (is (ModelIds::FILTER))
    {
        // An aux send's old gain: its type "auxsend", or a type held as a block.
        const auto* type = tag.findAttribute ("type", length);
        const bool oldKind = (type != nullptr && juce::String (juce::CharPointer_UTF8 (type), length) == "auxsend")
                               || tag.findAttribute ("base64:type", length) != nullptr;
        // Both signs are needed: a gain on another kind of filter is no old aux send, and a send
        // without a gain has nothing to convert.
        return oldKind && has ("gain");
    }

    // A track needs work only when it names a folder, so the other tracks don't force a
    // conversion. The names are matched with letter case, as in isTrackElement.
    for (auto* trackTag : { &ModelIds::TRACK, &ModelIds::FOLDERTRACK, &ModelIds::AUTOMATIONTRACK,
                            &ModelIds::MARKERTRACK, &ModelIds::TEMPOTRACK })
        if (name == trackTag->toString())
            return has ("parentId");

    return false;
}

//==============================================================================
void Edit::convertOldLayout (juce::XmlElement& root)
{
    // Changes the given document in place.
    OldEditConversion::convertDocument (root);
}

} // namespace quorvelle_engine
