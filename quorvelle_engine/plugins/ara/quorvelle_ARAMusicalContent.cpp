// The host's content readers for the ARA plug-in.
#include <quorvelle_engine/plugins/ara/quorvelle_ARAMusicalContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

namespace quorvelle_engine
{

namespace
{
    // A null range sets no limit; otherwise only times within the half-open range pass.
    bool passes (const ARAContent::TimeRange* range, double t) noexcept
    {
        return range == nullptr || range->contains (t);
    }
}

ARATempoReader::ARATempoReader (Edit& edit, const ARAContent::TimeRange* range)
{
    const auto table = edit.getTempoSequence().getSections();
    // One default section stands in for a missing or empty table. It keeps s non-empty, since
    // size() - 1 on an empty vector would wrap round and s[i] would read past the end.
    const std::vector<TempoSection> fallback { TempoSection() };
    const auto& s = (table == nullptr || table->isEmpty()) ? fallback : table->sections;
    const size_t last = s.size() - 1;

    const double end = std::max (edit.getLength(), 30.0);
    double t = 0.0;
    size_t i = 0;

    while (t <= end)
    {
        // The bracket counts beats of the section's denominator, and 4 / denominator turns them
        // into quarter notes. In 6/8 a beat is an eighth, so two beats into the section add 2 * 4
        // / 8 = 1 quarter. Entries outside the range are skipped, but the walk still starts from 0
        // so that the beat grid stays the same.
        if (passes (range, t))
            events.add ({ t, (t - s[i].startTime) * s[i].beatsPerSecond * 4.0 / s[i].denominator + s[i].quarterNotesAtStart });

        double step = s[i].secondsPerBeat;

        if (i == last)
        {
            t += step;
            continue;
        }

        // The part of the beat before a section boundary goes at the old tempo, the rest
        // at the new one.
        double fraction = 1.0;

        // Each pass spends the part of the beat that lies before the next boundary and carries the
        // rest over, so one beat may cross several short sections. Take a beat at 1.5 s, 2 beats
        // per second and a boundary at 1.8 s: fraction becomes 1 - 0.3 * 2 = 0.4, and at 1 s per
        // beat the next entry falls at 2.2 s. A beat that lands exactly on the boundary leaves a
        // fraction of 0 and takes the new section.
        for (;;)
        {
            const double next = s[i + 1].startTime;

            if (t + step < next)
            {
                t += step;
                break;
            }

            fraction += (t - next) * s[i].beatsPerSecond;
            ++i;
            t = next;
            step = s[i].secondsPerBeat * fraction;

            if (i == last)
            {
                t += step;
                break;
            }
        }
    }
}

ARATimeSigReader::ARATimeSigReader (Edit& edit, const ARAContent::TimeRange* range)
{
    auto& ts = edit.getTempoSequence();

    // The range is tested in seconds, while the position stored in the record is the signature's
    // start beat.
    for (int i = 0; i < ts.getNumTimeSigs(); ++i)
        if (auto* sig = ts.getTimeSig (i))
            if (passes (range, sig->getStartTime()))
                events.add ({ sig->numerator.get(), sig->denominator.get(), (double) sig->startBeat.get() });
}

//==============================================================================
namespace ARAContentAccess
{
    bool isMusicalContextContentAvailable (const void*, int type)
    {
        return type == ARAContent::tempoEntries || type == ARAContent::barSignatures;
    }

    int getMusicalContextContentGrade (const void*, int)
    {
        return ARAContent::contentGrade;
    }

    // The caller owns the reader and gives it back through destroyContentReader. Types other than
    // the two that isMusicalContextContentAvailable accepts give null.
    ARATimeEventReaderBase* createMusicalContextContentReader (Edit* edit, int type, const ARAContent::TimeRange* range)
    {
        if (edit == nullptr)
            return nullptr;

        if (type == ARAContent::barSignatures)
            return new ARATimeSigReader (*edit, range);

        if (type == ARAContent::tempoEntries)
            return new ARATempoReader (*edit, range);

        return nullptr;
    }

    bool isAudioSourceContentAvailable (const void*, int type)
    {
        return type == ARAContent::notes;
    }

    int getAudioSourceContentGrade (const void*, int)
    {
        return ARAContent::contentGrade;
    }

    ARATimeEventReaderBase* createAudioSourceContentReader (const void* source, int type, const ARAContent::TimeRange*)
    {
        if (source == nullptr || type != ARAContent::notes)
            return nullptr;

        // This reader's list stays empty, so its event count is 0 and each index asked for gives
        // null.
        return new ARAMidiNoteReader();
    }

    int getContentReaderEventCount (const ARATimeEventReaderBase* reader)
    {
        return reader != nullptr ? reader->getNumEvents() : 0;
    }

    const void* getContentReaderDataForEvent (const ARATimeEventReaderBase* reader, int index)
    {
        // The pointer leads into the reader's own array, so it is good only until that reader is
        // destroyed.
        return reader != nullptr ? reader->getEvent (index) : nullptr;
    }

    void destroyContentReader (ARATimeEventReaderBase* reader)
    {
        delete reader;
    }
}

} // namespace quorvelle_engine
