// What an ARA plug-in reads from the host: tempo entries and bar signatures of the
// edit, note readers of audio sources, archives; its playback requests and assertions.
#include <quorvelle_TestSupport.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARAMusicalContent.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARAHostFunctions.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Extends the edit fixture with one helper that drains a tempo reader into plain values, so
    // the tests can compare entries after the reader is gone.
    class ARAHostTest  : public EditTest
    {
    protected:
        std::vector<ARAContent::TempoEntry> tempoEntries (const ARAContent::TimeRange* range = nullptr)
        {
            // The reader belongs to this unique_ptr and dies on return, so nothing may keep a
            // pointer into it.
            std::unique_ptr<ARATimeEventReaderBase> r (ARAContentAccess::createMusicalContextContentReader (edit.get(), ARAContent::tempoEntries, range));
            std::vector<ARAContent::TempoEntry> out;

            // Each entry is copied through the untyped pointer. The cast holds because the reader
            // was created for tempoEntries. A null reader counts zero events, so the result would
            // be an empty vector.
            for (int i = 0; i < ARAContentAccess::getContentReaderEventCount (r.get()); ++i)
                out.push_back (*static_cast<const ARAContent::TempoEntry*> (ARAContentAccess::getContentReaderDataForEvent (r.get(), i)));

            return out;
        }
    };
}

TEST_F (ARAHostTest, AConstantTempoGivesOneEntryPerBeatForThirtySeconds)
{
    const auto entries = tempoEntries();
    // Both ends count: 30 s at 0.5 s per beat is 60 beats, which gives the entries 0 to 60.
    ASSERT_EQ (entries.size(), 61u);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_NEAR (entries[i].timePosition, 0.5 * (double) i, 1e-9);
        EXPECT_NEAR (entries[i].quarterPosition, (double) i, 1e-9);
    }

    // The second number is a duration, so the range runs from 10 to 12 s. Beats at 10.0, 10.5,
    // 11.0 and 11.5 s qualify, while the one at 12.0 s does not, because the end is exclusive.
    const ARAContent::TimeRange range { 10.0, 2.0 };
    const auto inRange = tempoEntries (&range);
    ASSERT_EQ (inRange.size(), 4u);
    EXPECT_NEAR (inRange.front().timePosition, 10.0, 1e-9);
    EXPECT_NEAR (inRange.back().timePosition, 11.5, 1e-9);
}

TEST_F (ARAHostTest, ABeatAcrossATempoChangeIsCountedAtBothTempos)
{
    // 120 bpm until beat 2.5 would be 1.25 s; tempo points sit on whole beats, so put the
    // change at beat 3 (1.5 s) with the previous beat at 1.0 s and check the split beat.
    auto& ts = edit->getTempoSequence();
    auto t = ts.insertTempo (1.25, &edit->getUndoManager());
    ASSERT_NE (t, nullptr);
    // Passing the tempo's own start beat back leaves it where the insertion put it and changes
    // only the rate to 60 bpm.
    t->set (t->getStartBeat(), 60.0, 0.0f, false);
    // Changes to the sequence can still be pending here. They are applied before any time is read,
    // so that getStartTime and the reader see the new tempo.
    ts.flushPendingUpdates();

    // The time is taken from the sequence instead of being written out, so the gap checks hold for
    // whichever beat the insertion landed on.
    const double change = t->getStartTime();
    const auto entries = tempoEntries();
    ASSERT_GE (entries.size(), 4u);

    // Every entry lies on a whole beat: the quarter positions count 0, 1, 2 …
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_NEAR (entries[i].quarterPosition, (double) i, 1e-9) << i;

    // Entries before the change are 0.5 s apart, after it 1 s apart.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const double gap = entries[i].timePosition - entries[i - 1].timePosition;

        // An entry exactly at the change closes a 120 bpm beat and still belongs here. With the
        // change at 1.5 s, the entry at 1.5 s follows 1.0 s by 0.5 s, and the next one at 2.5 s
        // falls in the branch below with a gap of 1 s. The tolerance keeps rounding from moving an
        // entry to the wrong side.
        if (entries[i].timePosition <= change + 1e-9)
        {
            EXPECT_NEAR (gap, 0.5, 1e-9) << i;
        }
        else if (entries[i - 1].timePosition >= change - 1e-9)
        {
            EXPECT_NEAR (gap, 1.0, 1e-9) << i;
        }
    }
}

TEST_F (ARAHostTest, BarSignaturesComeFromTheTimeSignatures)
{
    auto& ts = edit->getTempoSequence();
    // The edit already has a first signature, which is altered in place. With the one inserted
    // below that makes exactly two events.
    ts.getTimeSig (0)->setStringTimeSig ("3/4");
    auto second = ts.insertTimeSig (6.0, &edit->getUndoManager());
    ASSERT_NE (second, nullptr);
    second->setStringTimeSig ("7/8");
    ts.flushPendingUpdates();

    std::unique_ptr<ARATimeEventReaderBase> r (ARAContentAccess::createMusicalContextContentReader (edit.get(), ARAContent::barSignatures, nullptr));
    ASSERT_EQ (r->getNumEvents(), 2);
    auto* a = static_cast<const ARAContent::Signature*> (r->getEvent (0));
    auto* b = static_cast<const ARAContent::Signature*> (r->getEvent (1));
    EXPECT_EQ (a->numerator, 3);
    EXPECT_EQ (a->denominator, 4);
    EXPECT_EQ (a->position, 0.0);
    EXPECT_EQ (b->numerator, 7);
    EXPECT_EQ (b->denominator, 8);
    // The position is in beats, not seconds. It is compared with the signature's own start beat,
    // so the check does not depend on how 6.0 s was converted.
    EXPECT_EQ (b->position, (double) second->startBeat.get());
    // One past the end and a negative index both give null.
    EXPECT_EQ (r->getEvent (2), nullptr);
    EXPECT_EQ (r->getEvent (-1), nullptr);

    // Only what starts inside a range.
    const ARAContent::TimeRange late { 1.0, 100.0 };
    // The range covers 1 to 101 s. The 3/4 signature starts at 0 and is left out although it still
    // applies at 1 s, so only the 7/8 one remains.
    std::unique_ptr<ARATimeEventReaderBase> ranged (ARAContentAccess::createMusicalContextContentReader (edit.get(), ARAContent::barSignatures, &late));
    EXPECT_EQ (ranged->getNumEvents(), 1);
}

TEST_F (ARAHostTest, ContentTypesTheHostDoesNotOfferGiveNoReaders)
{
    EXPECT_TRUE (ARAContentAccess::isMusicalContextContentAvailable (edit.get(), ARAContent::tempoEntries));
    EXPECT_TRUE (ARAContentAccess::isMusicalContextContentAvailable (edit.get(), ARAContent::barSignatures));
    EXPECT_FALSE (ARAContentAccess::isMusicalContextContentAvailable (edit.get(), 30));
    // Creation has to agree with the availability query above: a type that is not offered gives
    // null, not an empty reader.
    EXPECT_EQ (ARAContentAccess::createMusicalContextContentReader (edit.get(), 30, nullptr), nullptr);
    EXPECT_EQ (ARAContentAccess::createMusicalContextContentReader (nullptr, ARAContent::tempoEntries, nullptr), nullptr);
    EXPECT_EQ (ARAContentAccess::getMusicalContextContentGrade (edit.get(), 20), 3);

    // The address of an int is enough as a source reference, since these calls only tell null from
    // non-null.
    int source = 0;
    EXPECT_TRUE (ARAContentAccess::isAudioSourceContentAvailable (&source, ARAContent::notes));
    EXPECT_FALSE (ARAContentAccess::isAudioSourceContentAvailable (&source, ARAContent::tempoEntries));
    auto* notes = ARAContentAccess::createAudioSourceContentReader (&source, ARAContent::notes, nullptr);
    ASSERT_NE (notes, nullptr);
    // Notes are offered but there are none, so the plug-in gets a real reader with zero events. It
    // must still be destroyed, here by hand because the pointer is raw.
    EXPECT_EQ (ARAContentAccess::getContentReaderEventCount (notes), 0);
    ARAContentAccess::destroyContentReader (notes);
    EXPECT_EQ (ARAContentAccess::createAudioSourceContentReader (&source, ARAContent::barSignatures, nullptr), nullptr);
    EXPECT_EQ (ARAContentAccess::createAudioSourceContentReader (nullptr, ARAContent::notes, nullptr), nullptr);
    EXPECT_EQ (ARAContentAccess::getContentReaderEventCount (nullptr), 0);
    EXPECT_EQ (ARAContentAccess::getContentReaderDataForEvent (nullptr, 0), nullptr);
}

TEST_F (ARAHostTest, ArchiveReadsStayInsideTheBlockAndWritesLandWhereAsked)
{
    const char text[] = "0123456789";
    // Ten bytes leave out the terminating zero of the text, so offset 10 is the end of the
    // archive.
    juce::MemoryBlock block (text, 10);
    char buffer[16] = {};

    struct Case { juce::int64 position, length; bool ok; };
    // A read may end exactly at the end (4 + 6 = 10) but not beyond it (4 + 7 = 11). An empty read
    // is accepted at offset 10 and refused at 11. In the last case position plus length does not
    // fit in 64 bits, so the bounds check must not depend on that sum.
    const Case cases[] = { { 0, 10, true }, { 4, 6, true }, { 4, 7, false }, { 10, 0, true }, { 11, 0, false },
                           { -1, 2, false }, { 2, -1, false }, { 1, std::numeric_limits<juce::int64>::max(), false } };

    for (auto& c : cases)
        EXPECT_EQ (ARAArchiving::readBytesFromArchive (&block, c.position, c.length, buffer), c.ok) << c.position << " " << c.length;

    ASSERT_TRUE (ARAArchiving::readBytesFromArchive (&block, 3, 4, buffer));
    EXPECT_EQ (juce::String (buffer, 4), "3456");
    EXPECT_EQ (ARAArchiving::getArchiveSize (&block), 10);
    EXPECT_EQ (ARAArchiving::getArchiveSize (nullptr), 0);
    EXPECT_FALSE (ARAArchiving::readBytesFromArchive (nullptr, 0, 1, buffer));

    juce::MemoryBlock out;
    {
        // The false makes the stream start at the beginning of the block instead of appending. The
        // inner scope matters: the stream trims the block to the bytes written when it is
        // destroyed, and only then is the block read.
        juce::MemoryOutputStream stream (out, false);
        EXPECT_TRUE (ARAArchiving::writeBytesToArchive (&stream, 0, 4, "abcd"));
        // Writing at 2 replaces "cd" and extends the archive by one byte, giving "abXYZ".
        EXPECT_TRUE (ARAArchiving::writeBytesToArchive (&stream, 2, 3, "XYZ"));
        EXPECT_FALSE (ARAArchiving::writeBytesToArchive (nullptr, 0, 1, "a"));
    }
    EXPECT_EQ (out.toString(), "abXYZ");
}

TEST_F (ARAHostTest, PlaybackRequestsMoveTheEditsLoopAndCursor)
{
    auto& vs = edit->getViewState();
    // The arguments are start and duration, so the marked region ends at 10 + 5 = 15 s.
    ARAPlaybackRequests::requestSetCycleRange (&vs, 10.0, 5.0);
    EXPECT_DOUBLE_EQ (vs.getMarkedRegion().getStart(), 10.0);
    EXPECT_DOUBLE_EQ (vs.getMarkedRegion().getEnd(), 15.0);

    ARAPlaybackRequests::requestEnableCycle (&vs, 2);
    EXPECT_TRUE (vs.loopPlayback.get());
    ARAPlaybackRequests::requestEnableCycle (&vs, 0);
    EXPECT_FALSE (vs.loopPlayback.get());

    ARAPlaybackRequests::requestSetPlaybackPosition (&vs, 3.5);
    EXPECT_DOUBLE_EQ (vs.cursorPosition.get(), 3.5);

    // Null references do nothing.
    ARAPlaybackRequests::requestSetCycleRange (nullptr, 1.0, 1.0);
    ARAPlaybackRequests::requestStartPlayback (nullptr);
}

TEST_F (ARAHostTest, AssertionsAreLoggedWithTheirCategory)
{
    // The logger has to exist before the handler is called, or the lines would not be captured.
    CapturingLogger log;
    ARAAssertHandler (-2, nullptr, "region outside source");
    // A category without a name and a null text must still produce a line, with "(Unknown)" and an
    // empty message.
    ARAAssertHandler (7, nullptr, nullptr);

    EXPECT_EQ (log.getLines(), juce::StringArray ({ "*** ERROR: ARA assertion -> \"Invalid State\": region outside source",
                                                    "*** ERROR: ARA assertion -> \"(Unknown)\": " }));

    const std::pair<int, const char*> names[] = { { 0, "Unspecified" }, { -1, "Invalid Argument" }, { -3, "Invalid Thread" }, { 1, "(Unknown)" } };

    for (auto& [category, name] : names)
        EXPECT_EQ (getARAAssertCategoryName (category), name);
}
