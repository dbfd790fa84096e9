/*
 * Checks the import of MIDI into lists, both from files and from sequences in memory. File tests
 * write bytes or a juce::MidiFile to a temporary folder, run them through import() and compare the
 * lists, tempo map, length and log lines gathered in an ImportResult. Chunks are put together by
 * hand where JUCE's writer would not produce the wanted bytes, such as running status or broken
 * lengths. The sequence tests need an Edit instead, for its tempo sequence and undo manager, and
 * so have their own fixture.
 */
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <tests/support/quorvelle_TestSupport.h>

using namespace quorvelle_engine;

namespace
{
    // Collects log lines while it is JUCE's current logger, so that tests can check the reason
    // given for a failed import.
    struct ImportLogger  : public juce::Logger
    {
        void logMessage (const juce::String& m) override    { lines.add (m); }
        juce::StringArray lines;
    };

    // Holds everything an import hands back. The length starts at -1, which no import should leave
    // behind, so a failed import that sets it to 0 can be told from one that never touched it.
    struct ImportResult
    {
        bool ok = false;
        juce::OwnedArray<MidiList> lists;
        juce::Array<double> tempoBeats, tempoBpms;
        juce::Array<int> numerators, denominators;
        double lengthInBeats = -1.0;
        juce::StringArray log;
    };

    class MidiFileImportTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            // JUCE has one current logger for the whole process and does not own it. The old one
            // is kept here so that TearDown() can put it back.
            previousLogger = juce::Logger::getCurrentLogger();
            juce::Logger::setCurrentLogger (&logger);
        }

        void TearDown() override
        {
            // Must happen before the fixture is destroyed, or JUCE would keep a pointer to a
            // logger that no longer exists.
            juce::Logger::setCurrentLogger (previousLogger);
            EngineTest::TearDown();
        }

        juce::File writeFile (const juce::String& name, const void* data, size_t size)
        {
            auto f = temp.folder.getChildFile (name);
            f.replaceWithData (data, size);
            return f;
        }

        juce::File writeFile (const juce::String& name, const std::vector<juce::uint8>& bytes)
        {
            return writeFile (name, bytes.data(), bytes.size());
        }

        juce::File writeFile (const juce::String& name, const juce::MidiFile& mf)
        {
            auto f = temp.folder.getChildFile (name);
            juce::FileOutputStream out (f);
            // A FileOutputStream on an existing file starts at its end. Going back to 0 and
            // truncating makes the file hold just this MIDI data.
            out.setPosition (0);
            out.truncate();
            EXPECT_TRUE (mf.writeTo (out));
            return f;
        }

        // The log is cleared first, so r.log has the lines of this import alone. The result is
        // passed in rather than returned, which lets a test fill it beforehand and see what a
        // failure leaves untouched.
        void import (const juce::File& f, ImportResult& r)
        {
            logger.lines.clear();
            r.ok = MidiList::readListsFromMidiFile (f, r.lists, r.tempoBeats, r.tempoBpms,
                                                   r.numerators, r.denominators, r.lengthInBeats);
            r.log = logger.lines;
        }

        quorvelle_test::ScopedTempFolder temp;
        ImportLogger logger;
        juce::Logger* previousLogger = nullptr;
    };

    // A track chunk around the given event bytes.
    std::vector<juce::uint8> track (std::vector<juce::uint8> events)
    {
        std::vector<juce::uint8> t { 'M', 'T', 'r', 'k' };
        // The chunk length is written high byte first and always matches the bytes given. Tests of
        // a wrong length therefore build their chunk by hand, and an end-of-track event has to be
        // among the events passed in.
        const auto n = (juce::uint32) events.size();
        t.insert (t.end(), { (juce::uint8) (n >> 24), (juce::uint8) (n >> 16), (juce::uint8) (n >> 8), (juce::uint8) n });
        t.insert (t.end(), events.begin(), events.end());
        return t;
    }

    // The format goes into one byte; the track count and division are cut to 16 bits and written
    // high byte first, so 65535 becomes ff ff and 0xe728 becomes e7 28. The values are not
    // checked, which the malformed cases rely on.
    std::vector<juce::uint8> header (int format, int numTracks, int division)
    {
        return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (juce::uint8) format,
                 (juce::uint8) (numTracks >> 8), (juce::uint8) numTracks,
                 (juce::uint8) (division >> 8), (juce::uint8) division };
    }

    // Joins the parts as they are, so a test can claim more tracks than it adds or put stray bytes
    // after the last one.
    std::vector<juce::uint8> concat (std::initializer_list<std::vector<juce::uint8>> parts)
    {
        std::vector<juce::uint8> all;

        for (auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());

        return all;
    }

    // Delta time 0 and the end-of-track meta event: the shortest complete track content.
    const std::vector<juce::uint8> endOfTrack { 0x00, 0xff, 0x2f, 0x00 };
}

//==============================================================================
TEST_F (MidiFileImportTest, Type1FileWrittenByJuceGivesListsPerTrackAndChannelWithItsTempoMap)
{
    // Times are in ticks, 960 to a quarter note as set on the file below. Tick 1920 is therefore
    // beat 2, and 600000 microseconds a quarter note is 100 bpm.
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 1920);
    conductor.addEvent (juce::MidiMessage::endOfTrack(), 3840);

    // Three channels and a SysEx message are mixed in one track, so the importer has to split them
    // up.
    juce::MidiMessageSequence music;
    music.addEvent (juce::MidiMessage::textMetaEvent (3, "Piano"), 0);
    music.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    music.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 110), 0);
    // JUCE adds the f0 and f7 around these two bytes, which is why the imported data reads
    // f04310f7.
    music.addEvent (juce::MidiMessage::createSysExMessage ("\x43\x10", 2), 0);
    music.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    music.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 30), 240);
    music.addEvent (juce::MidiMessage::noteOff (10, 36), 240);
    music.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 480);
    music.addEvent (juce::MidiMessage::channelPressureChange (1, 20), 480);
    music.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
    music.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 960);
    music.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 960);
    music.addEvent (juce::MidiMessage::noteOff (2, 62), 1920);

    juce::MidiFile mf;
    mf.setTicksPerQuarterNote (960);
    mf.addTrack (conductor);
    mf.addTrack (music);

    ImportResult r;
    import (writeFile ("type1.mid", mf), r);
    ASSERT_TRUE (r.ok);
    // A good file must import without logging anything.
    EXPECT_TRUE (r.log.isEmpty()) << r.log.joinIntoString ("\n");

    // The four tempo arrays run in parallel. The change at beat 2 sets only the tempo, so its
    // entry repeats the 3/4 signature in force.
    EXPECT_EQ (r.tempoBeats, juce::Array<double> ({ 0.0, 2.0 }));
    ASSERT_EQ (r.tempoBpms.size(), 2);
    EXPECT_DOUBLE_EQ (r.tempoBpms[0], 100.0);
    EXPECT_DOUBLE_EQ (r.tempoBpms[1], 60.0);
    EXPECT_EQ (r.numerators, juce::Array<int> ({ 3, 3 }));
    EXPECT_EQ (r.denominators, juce::Array<int> ({ 4, 4 }));
    // The conductor track ends at tick 3840, which is 3840 / 960 = 4 beats.
    EXPECT_GE (r.lengthInBeats, 4.0);

    // The conductor track's meta events make no list; the music track gives its sysex
    // list, then channels 1, 2 and 10.
    ASSERT_EQ (r.lists.size(), 4);
    EXPECT_EQ (r.lists[0]->importedName, "SysEx");
    EXPECT_EQ (r.lists[0]->getMidiChannel(), 1);
    ASSERT_EQ (r.lists[0]->getNumSysexEvents(), 1);
    EXPECT_EQ (r.lists[0]->getSysexEvents()[0]->state[ModelIds::data].toString(), "f04310f7");
    EXPECT_EQ (r.lists[0]->getNumNotes(), 0);

    auto& ch1 = *r.lists[1];
    EXPECT_EQ (ch1.getMidiChannel(), 1);
    EXPECT_EQ (ch1.importedName, "Piano");
    ASSERT_EQ (ch1.getNumNotes(), 1);
    EXPECT_EQ (ch1.getNotes()[0]->getNoteNumber(), 60);
    EXPECT_EQ (ch1.getNotes()[0]->getStartBeat(), 0.0);
    // The note runs from tick 0 to 960, one beat. The matching note-off comes after several other
    // events, including one for another note on channel 10.
    EXPECT_EQ (ch1.getNotes()[0]->getLengthBeats(), 1.0);
    EXPECT_EQ (ch1.getNotes()[0]->getVelocity(), 100);
    EXPECT_EQ (ch1.getNumSysexEvents(), 0);

    // Messages other than controllers get type numbers above 127. Seven-bit values are moved up by
    // seven bits, so 100 is stored as 12800, while the pitch wheel's 12000 already has 14 bits and
    // stays. Metadata holds the key for the aftertouch of a single note, and tick 240 is beat
    // 0.25.
    struct Expected { int type, value, metadata; double beat; };
    const Expected controllers[] = {
        { 4097, 5 << 7,   0,  0.0 },
        { 4100, 30 << 7,  60, 0.25 },
        { 7,    100 << 7, 0,  0.5 },
        { 4103, 20 << 7,  0,  0.5 },
        { 4101, 12000,    0,  1.0 },
    };

    // Together with the search below, the count shows that each expected event is there and
    // nothing else is.
    ASSERT_EQ (ch1.getNumControllerEvents(), 5);

    for (auto& e : controllers)
    {
        bool found = false;

        // Events are looked up by type, so the test does not depend on the order of those that
        // share a beat.
        for (auto* c : ch1.getControllerEvents())
            if (c->getType() == e.type)
            {
                found = true;
                EXPECT_EQ (c->getControllerValue(), e.value) << e.type;
                EXPECT_EQ (c->getMetadata(), e.metadata) << e.type;
                EXPECT_EQ (c->getBeatPosition(), e.beat) << e.type;
            }

        EXPECT_TRUE (found) << e.type;
    }

    EXPECT_EQ (r.lists[2]->getMidiChannel(), 2);
    EXPECT_EQ (r.lists[2]->importedName, "Piano");
    ASSERT_EQ (r.lists[2]->getNumNotes(), 1);
    EXPECT_EQ (r.lists[2]->getNotes()[0]->getStartBeat(), 1.0);

    EXPECT_EQ (r.lists[3]->getMidiChannel(), 10);
    // Channel 10 is named "Drums" even though the track has a name of its own.
    EXPECT_EQ (r.lists[3]->importedName, "Drums");
    ASSERT_EQ (r.lists[3]->getNumNotes(), 1);
    EXPECT_EQ (r.lists[3]->getNotes()[0]->getLengthBeats(), 0.25);
}

TEST_F (MidiFileImportTest, Type0FileWithRunningStatusAndEdgeCases)
{
    // At 96 ticks a quarter note, each delta of 0x60 is one beat. After the first note-on, the
    // following notes leave out the status byte and reuse 0x90.
    const auto bytes = concat ({ header (0, 1, 96), track ({
        0x00, 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,     // 6/8, no tempo
        0x00, 0xff, 0x03, 0x04, 'S', 'o', 'l', 'o',
        0x00, 0x90, 0x3c, 0x64,                             // note on 60
        0x60, 0x3c, 0x00,                                   // running status: velocity 0 ends it
        0x00, 0x3e, 0x50,                                   // running status: note on 62
        0x60, 0x3e, 0x00,
        0x00, 0x40, 0x40,                                   // note on 64 never ended
        0x00, 0xc1, 0x05,                                   // program change on channel 2
        0x00, 0xff, 0x2f, 0x00 }) });

    ImportResult r;
    import (writeFile ("type0.mid", bytes), r);
    ASSERT_TRUE (r.ok) << r.log.joinIntoString ("\n");

    ASSERT_EQ (r.tempoBeats.size(), 1);
    EXPECT_EQ (r.tempoBeats[0], 0.0);
    // With no tempo event the default is half a second a quarter note. The bpm counts the
    // signature's own unit, here eighths: 240 / (8 x 0.5 s) = 60.
    EXPECT_DOUBLE_EQ (r.tempoBpms[0], 60.0);
    EXPECT_EQ (r.numerators[0], 6);
    EXPECT_EQ (r.denominators[0], 8);

    ASSERT_EQ (r.lists.size(), 2);
    auto& ch1 = *r.lists[0];
    EXPECT_EQ (ch1.importedName, "Solo");
    ASSERT_EQ (ch1.getNumNotes(), 3);
    EXPECT_EQ (ch1.getNotes()[0]->getNoteNumber(), 60);
    // Note positions still count quarter notes in 6/8: 96 ticks are 1.0, not 2.0.
    EXPECT_EQ (ch1.getNotes()[0]->getLengthBeats(), 1.0);
    EXPECT_EQ (ch1.getNotes()[1]->getStartBeat(), 1.0);
    EXPECT_EQ (ch1.getNotes()[1]->getLengthBeats(), 1.0);
    // The note that is never ended is kept, with length 0, rather than dropped or stretched to the
    // end of the track.
    EXPECT_EQ (ch1.getNotes()[2]->getNoteNumber(), 64);
    EXPECT_EQ (ch1.getNotes()[2]->getLengthBeats(), 0.0);

    // A program change does not rename a list that already has the track's name.
    EXPECT_EQ (r.lists[1]->getMidiChannel(), 2);
    EXPECT_EQ (r.lists[1]->importedName, "Solo");
    // The program change is still imported as a controller event, and it alone is enough to give
    // channel 2 a list.
    EXPECT_EQ (r.lists[1]->getNumControllerEvents(), 1);
}

TEST_F (MidiFileImportTest, TempoMapGroupsAndNamesWithoutATrackName)
{
    // The first track has meta events only and so gives no list. The second has just a program
    // change on channel 3 and no track name, which leaves the instrument as the source of the
    // name.
    const auto bytes = concat ({ header (1, 2, 96),
        track ({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,        // 120 bpm ...
                 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40,        // ... then 60 bpm at the same tick
                 0x60, 0xff, 0x58, 0x04, 0x02, 0x02, 0x18, 0x08,  // 2/4 at beat 1
                 0x00, 0xff, 0x2f, 0x00 }),
        track ({ 0x00, 0xc2, 0x00, 0x00, 0xff, 0x2f, 0x00 }) });

    ImportResult r;
    import (writeFile ("tempo.mid", bytes), r);
    ASSERT_TRUE (r.ok) << r.log.joinIntoString ("\n");

    // Events on the same tick share one entry, and the later tempo wins. The signature at beat 1
    // gets its own entry although the tempo stays the same.
    EXPECT_EQ (r.tempoBeats, juce::Array<double> ({ 0.0, 1.0 }));
    EXPECT_DOUBLE_EQ (r.tempoBpms[0], 60.0);
    EXPECT_DOUBLE_EQ (r.tempoBpms[1], 60.0);   // 240 / (4 x 1 s)
    // Until the first time signature the map uses a numerator of 4.
    EXPECT_EQ (r.numerators, juce::Array<int> ({ 4, 2 }));

    ASSERT_EQ (r.lists.size(), 1);
    // Program 0 came from the file, so the list takes the General MIDI name for that program.
    EXPECT_EQ (r.lists[0]->importedName, juce::MidiMessage::getGMInstrumentName (0));
}

TEST_F (MidiFileImportTest, MetaOnlyFileGivesNoListsButATempoMap)
{
    // The tempo bytes 09 27 c0 are 600000 microseconds, or 100 bpm. The delta 0x83 0x60 is 3 x 128
    // + 96 = 480 ticks, one beat before the track ends.
    const auto bytes = concat ({ header (1, 1, 480),
        track ({ 0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0, 0x83, 0x60, 0xff, 0x2f, 0x00 }) });

    ImportResult r;
    import (writeFile ("meta.mid", bytes), r);
    ASSERT_TRUE (r.ok);
    EXPECT_TRUE (r.lists.isEmpty());
    ASSERT_EQ (r.tempoBpms.size(), 1);
    EXPECT_NEAR (r.tempoBpms[0], 100.0, 1.0e-9);
    // The length comes from the end-of-track event, as there are no notes to take it from.
    EXPECT_DOUBLE_EQ (r.lengthInBeats, 1.0);
}

// The high byte of the division, 0xe7, is -25 as a signed byte, which marks SMPTE time at 25
// frames a second; the low byte, 0x28, is the 40 ticks in each frame.
TEST_F (MidiFileImportTest, SmpteTimeIsReadAsSecondsAt120Bpm)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    const auto bytes = concat ({ header (0, 1, 0xe728),
        track ({ 0x83, 0x74, 0x90, 0x3c, 0x64,          // tick 500: note on
                 0x87, 0x68, 0x80, 0x3c, 0x00,          // tick 1500: note off
                 0x00, 0xff, 0x2f, 0x00 }) });

    ImportResult r;
    import (writeFile ("smpte.mid", bytes), r);
    ASSERT_TRUE (r.ok) << r.log.joinIntoString ("\n");
    ASSERT_EQ (r.lists.size(), 1);
    ASSERT_EQ (r.lists[0]->getNumNotes(), 1);
    // Tick 500 is 0.5 s, which is beat 1 at two beats a second. The note then lasts 0x87 0x68 = 7
    // x 128 + 104 = 1000 ticks, so 1 s or 2 beats.
    EXPECT_DOUBLE_EQ (r.lists[0]->getNotes()[0]->getStartBeat(), 1.0);
    EXPECT_DOUBLE_EQ (r.lists[0]->getNotes()[0]->getLengthBeats(), 2.0);
}

TEST_F (MidiFileImportTest, MalformedFilesFailWithTheReasonLogged)
{
    // The reason is a fragment that the logged message must contain, so the rest of the wording is
    // free to change.
    struct Case { const char* name; std::vector<juce::uint8> bytes; const char* reason; };

    // The cases follow the order of the file: header fields, then chunk sizes, then events inside
    // a track. In the SMPTE ones, 0xe700 has a valid rate but no ticks, and 0xec is -20, not a
    // SMPTE frame rate. The huge lengths ff ff ff 7f claim 268435455 bytes where only one or two
    // follow.
    const std::vector<Case> cases = {
        { "empty",                  {},                                                    "empty" },
        { "not midi",               { 'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E' }, "MThd" },
        { "truncated header",       { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 },             "Truncated MIDI header" },
        { "zero tracks",            header (1, 0, 96),                                     "0 tracks" },
        { "65535 tracks",           concat ({ header (1, 65535, 96), track (endOfTrack) }), "65535" },
        { "fewer tracks than claimed", concat ({ header (1, 3, 96), track (endOfTrack) }), "claims 3 tracks" },
        { "format 0 with 2 tracks", concat ({ header (0, 2, 96), track (endOfTrack), track (endOfTrack) }), "format 0" },
        { "zero division",          concat ({ header (0, 1, 0), track (endOfTrack) }),     "time division is 0" },
        { "smpte 0 ticks",          concat ({ header (0, 1, 0xe700), track (endOfTrack) }), "0 ticks per frame" },
        { "smpte bad rate",         concat ({ header (0, 1, 0xec28), track (endOfTrack) }), "frame rate" },
        { "truncated chunk header", concat ({ header (0, 1, 96), { 'M', 'T', 'r', 'k', 0, 0 } }), "Truncated chunk header" },
        { "track past the end",     concat ({ header (0, 1, 96), { 'M', 'T', 'r', 'k', 0, 0, 0, 100, 0, 0x90, 0x3c, 0x64 } }), "past the end" },
        { "running status without status", concat ({ header (0, 1, 96), track ({ 0x00, 0x3c, 0x64 }) }), "Running status" },
        { "huge sysex",             concat ({ header (0, 1, 96), track ({ 0x00, 0xf0, 0xff, 0xff, 0xff, 0x7f, 0x01, 0xf7 }) }), "system-exclusive" },
        { "huge meta",              concat ({ header (0, 1, 96), track ({ 0x00, 0xff, 0x01, 0xff, 0xff, 0xff, 0x7f, 'a' }) }), "meta event" },
        { "unterminated sysex",     concat ({ header (0, 1, 96), track ({ 0x00, 0xf0, 0x02, 0x43, 0x10 }) }), "Unterminated" },
        { "truncated delta",        concat ({ header (0, 1, 96), track ({ 0x00, 0x90, 0x3c, 0x64, 0x81 }) }), "delta time" },
        { "truncated note",         concat ({ header (0, 1, 96), track ({ 0x00, 0x90, 0x3c }) }), "Truncated channel message" },
        { "trailing bytes",         concat ({ header (0, 1, 96), track (endOfTrack), { 1, 2, 3 } }), "follow the last" },
    };

    for (const auto& c : cases)
    {
        ImportResult r;
        // The result is filled with values no case contains, to show that a failed import neither
        // clears nor adds to what the caller already had. The OwnedArray deletes the list.
        r.lists.add (new MidiList());
        r.tempoBeats.add (7.0);
        r.tempoBpms.add (99.0);
        r.numerators.add (5);
        r.denominators.add (8);

        import (writeFile (juce::String (c.name).replace (" ", "_") + ".mid", c.bytes), r);

        EXPECT_FALSE (r.ok) << c.name;
        EXPECT_EQ (r.lists.size(), 1) << c.name;
        EXPECT_EQ (r.tempoBeats, juce::Array<double> ({ 7.0 })) << c.name;
        EXPECT_EQ (r.tempoBpms, juce::Array<double> ({ 99.0 })) << c.name;
        // The length is the exception: it is reset to 0 on failure, not left at -1.
        EXPECT_EQ (r.lengthInBeats, 0.0) << c.name;
        // One failure gives one line, with no follow-on errors. The assertion also guards the
        // index used next.
        ASSERT_EQ (r.log.size(), 1) << c.name;
        EXPECT_TRUE (r.log[0].startsWith ("*** ERROR: ")) << r.log[0];
        EXPECT_TRUE (r.log[0].contains (c.reason)) << c.name << ": " << r.log[0];
    }

    // A path that does not exist must fail in the same way as bad content, with one logged error
    // and a length of 0.
    ImportResult missing;
    import (temp.folder.getChildFile ("no such file.mid"), missing);
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.lengthInBeats, 0.0);
    ASSERT_EQ (missing.log.size(), 1);
    EXPECT_TRUE (missing.log[0].startsWith ("*** ERROR: "));
}

//==============================================================================
namespace
{
    // Provides a fresh edit for each test. Nothing here captures the log, as these tests read no
    // files.
    class MidiSequenceImportTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();

            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();

            edit = Edit::createNewEdit();
            // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
            // edit without checking it again.
            ASSERT_NE (edit, nullptr);
        }

        void TearDown() override
        {
            // The edit goes first, while everything the base fixture set up is still there.
            edit.reset();
            EngineTest::TearDown();
        }

        std::unique_ptr<Edit> edit;
    };
}

TEST_F (MidiSequenceImportTest, EditTimesAreConvertedThroughTheTempoSequence)
{
    // A new edit plays at 120 bpm in 4/4: two beats a second.
    ASSERT_DOUBLE_EQ (edit->getTempoSequence().timeToBeats (1.0), 2.0);

    // Times in this sequence are seconds in the edit, not beats or ticks.
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 3.0);
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 2.5);
    seq.addEvent (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100), 2.0);   // other channel
    // Links each note-on to its note-off. Adding events does not do this, and without it the notes
    // would have no end to take a length from.
    seq.updateMatchedPairs();

    auto& um = edit->getUndoManager();
    // Starts a transaction so that the single undo() below takes back the whole import and nothing
    // else.
    um.beginNewTransaction();

    MidiList list;
    list.importMidiSequence (seq, edit.get(), 1.0, &um);

    ASSERT_EQ (list.getNumNotes(), 1);
    // The 1.0 passed to the import is taken off each time before conversion: the note at 2 s
    // becomes 1 s, which is beat 2, and the controller at 2.5 s becomes 1.5 s, which is beat 3.
    // The note's one second gives two beats.
    EXPECT_DOUBLE_EQ (list.getNotes()[0]->getStartBeat(), 2.0);
    EXPECT_DOUBLE_EQ (list.getNotes()[0]->getLengthBeats(), 2.0);
    ASSERT_EQ (list.getNumControllerEvents(), 1);
    EXPECT_DOUBLE_EQ (list.getControllerEvents()[0]->getBeatPosition(), 3.0);
    // The list keeps the events of channel 1 alone, so the note on channel 2 is left out, and the
    // name comes from the channel.
    EXPECT_EQ (list.importedName, "channel 1");

    um.undo();
    EXPECT_EQ (list.getNumNotes(), 0);
    EXPECT_EQ (list.getNumControllerEvents(), 0);
}

TEST_F (MidiSequenceImportTest, MpeChannelMessagesBecomeAutomationOfTheNotesOnTheirChannel)
{
    // Channel 2 holds two notes at once and channel 3 one, so the test can tell messages that
    // reach every note on a channel from those meant for a single key.
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOn (3, 67, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 1.0);
    seq.addEvent (juce::MidiMessage::pitchWheel (5, 9000), 1.0);       // no note on channel 5
    seq.addEvent (juce::MidiMessage::aftertouchChange (3, 67, 40), 2.0);
    seq.addEvent (juce::MidiMessage::aftertouchChange (2, 99, 40), 2.0); // no such key
    seq.addEvent (juce::MidiMessage::noteOff (2, 60), 4.0);
    seq.addEvent (juce::MidiMessage::noteOff (2, 64), 4.0);
    seq.addEvent (juce::MidiMessage::noteOff (3, 67), 4.0);
    seq.addEvent (juce::MidiMessage::pitchWheel (2, 100), 5.0);        // after the notes end
    seq.updateMatchedPairs();

    MidiList list;
    // With no edit there is no tempo sequence to convert with, so the times are taken as beats as
    // they stand.
    list.importMPEMidiSequence (seq, nullptr, 0.0, nullptr);

    ASSERT_EQ (list.getNumNotes(), 3);
    // Wheel and aftertouch messages must end up in the notes or nowhere, not in the list itself.
    EXPECT_EQ (list.getNumControllerEvents(), 0);

    for (auto* n : list.getNotes())
    {
        auto* automation = n->getNoteAutomationIfPresent();
        ASSERT_NE (automation, nullptr) << n->getNoteNumber();
        // Exactly one event per note shows that the strays were dropped: the wheel on channel 5,
        // the aftertouch for key 99 and the wheel at beat 5, after the notes ended at 4.
        ASSERT_EQ (automation->getNumControllerEvents(), 1) << n->getNoteNumber();
        auto* e = automation->getControllerEvents()[0];

        // Aftertouch needs both channel and key to match, so it reaches note 67 alone, with its
        // value moved up by seven bits: 40 becomes 5120.
        if (n->getNoteNumber() == 67)
        {
            EXPECT_EQ (e->getType(), 4100);
            EXPECT_EQ (e->getMetadata(), 67);
            EXPECT_EQ (e->getControllerValue(), 40 << 7);
            EXPECT_EQ (e->getBeatPosition(), 2.0);
        }
        else
        {
            // The single wheel message on channel 2 is copied to both notes sounding there, 60 and
            // 64, with its 14-bit value unchanged.
            EXPECT_EQ (e->getType(), 4101);
            EXPECT_EQ (e->getControllerValue(), 9000);
            EXPECT_EQ (e->getBeatPosition(), 1.0);
        }
    }
}
