// What the ARA plug-in reads of the edit's musical time (tempo entries and bar
// signatures) and of an audio source's notes, through the host's content readers.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <limits>

namespace quorvelle_engine
{

class Edit;

/** The content records and types exchanged with an ARA plug-in. */
namespace ARAContent
{
    enum ContentType
    {
        notes           = 10,
        tempoEntries    = 20,
        barSignatures   = 21
    };

    /** A tempo entry: a time and its quarter-note position. */
    struct TempoEntry
    {
        double timePosition = 0.0;
        double quarterPosition = 0.0;
    };

    /** A bar signature from a position on. */
    struct Signature
    {
        juce::int32 numerator = 4, denominator = 4;
        double position = 0.0;
    };

    /** A note the plug-in found in an audio source; times in the source's seconds. */
    struct Note
    {
        juce::int32 pitchNumber = 0;
        double volume = 0.0;
        double startPosition = 0.0;
        double noteDuration = 0.0;
    };

    /** The pitch number of a note without a definite pitch. */
    constexpr juce::int32 invalidPitch = std::numeric_limits<juce::int32>::min();

    /** A time range: start and duration in seconds. */
    struct TimeRange
    {
        double start = 0.0, duration = 0.0;

        /** True when t is at least the start and less than start + duration. */
        bool contains (double t) const noexcept     { return t >= start && t < start + duration; }
    };

    /** The grade the host gives all its content: the highest, set by the user. */
    constexpr int contentGrade = 3;
}

//==============================================================================
/** A content reader the host hands to the plug-in: a list of event records made when the
    reader is made; later changes of the edit do not reach a reader that exists.
*/
class ARATimeEventReaderBase
{
public:
    virtual ~ARATimeEventReaderBase() = default;

    virtual int getNumEvents() const = 0;

    /** The record at the index, or null when the index (taken as unsigned) is beyond the list. */
    virtual const void* getEvent (int index) const = 0;
};

template <typename Record>
class ARATimeEventReaderHelper  : public ARATimeEventReaderBase
{
public:
    int getNumEvents() const override                   { return events.size(); }

    const void* getEvent (int index) const override
    {
        return (unsigned int) index < (unsigned int) events.size() ? &events.getReference (index) : nullptr;
    }

    juce::Array<Record> events;
};

/** The tempo entries of the edit: one per beat from time 0 to the edit's end, and at
    least to 30 s; a beat that crosses a tempo change is counted at each tempo for its
    part, so every entry falls on a whole beat counted from 0.
*/
class ARATempoReader  : public ARATimeEventReaderHelper<ARAContent::TempoEntry>
{
public:
    ARATempoReader (Edit&, const ARAContent::TimeRange* range);
};

/** The edit's time signatures, each at its start beat. */
class ARATimeSigReader  : public ARATimeEventReaderHelper<ARAContent::Signature>
{
public:
    ARATimeSigReader (Edit&, const ARAContent::TimeRange* range);
};

/** The notes of an audio source: the host claims note content but has none. */
class ARAMidiNoteReader  : public ARATimeEventReaderHelper<ARAContent::Note> {};

//==============================================================================
/** The content-access host functions: the host reference is the edit (for the musical
    context) or the clip's audio source wrapper (for audio sources); null references
    give no readers.
*/
namespace ARAContentAccess
{
    bool isMusicalContextContentAvailable (const void* contextHostRef, int contentType);
    int getMusicalContextContentGrade (const void* contextHostRef, int contentType);
    ARATimeEventReaderBase* createMusicalContextContentReader (Edit* contextHostRef, int contentType,
                                                               const ARAContent::TimeRange* range);

    bool isAudioSourceContentAvailable (const void* sourceHostRef, int contentType);
    int getAudioSourceContentGrade (const void* sourceHostRef, int contentType);
    ARATimeEventReaderBase* createAudioSourceContentReader (const void* sourceHostRef, int contentType,
                                                            const ARAContent::TimeRange* range);

    int getContentReaderEventCount (const ARATimeEventReaderBase*);
    const void* getContentReaderDataForEvent (const ARATimeEventReaderBase*, int index);
    void destroyContentReader (ARATimeEventReaderBase*);
}

} // namespace quorvelle_engine
