/*
 * Loads edits from short XML texts, generated documents and kept test files, then checks the state
 * tree, tracks, clips and shared file record that come out. Most tests write their XML into the
 * fixture's temporary folder, construct an Edit on that file and compare child order, property
 * values and ids with what the text should give. Loading fills in missing children, sorts them,
 * repairs bad values and leaves no undo step, so many tests end by asking the undo manager. The
 * later tests also save the edit and read the file again, to show that a second load and save adds
 * or changes nothing.
 */
#include "../support/quorvelle_TestSupport.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_OldEditConversion.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_EditElement.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;

namespace
{

    // Google Test builds a new fixture object for each test, so tests can reuse a file name such
    // as Song.quorvelleedit with a temp member of their own. Within one test the folder is shared,
    // and a later write to the same name replaces the earlier document.
    class EditLoadTest  : public quorvelle_test::EngineTest
    {
    protected:
        // This override hides the base fixture's set-up, so it has to call it by name. The timer
        // instance is made after that and before the test body runs, so it is there when the first
        // Edit is constructed.
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        // Writes the text to a fixed file name and loads it with no load context and an undo depth
        // of 1. A second call in the same test overwrites the file, so a test must not expect the
        // first document to be on disk afterwards. Role 0 gives a live edit; the tests of the file
        // record pass roleNotLiveEdit to get the other kind. The caller owns the edit.
        std::unique_ptr<Edit> loadEdit (const juce::String& xmlText, ProjectItemID id = {}, int role = 0)
        {
            auto file = temp.folder.getChildFile ("Song.quorvelleedit");
            file.replaceWithText (xmlText);
            return std::make_unique<Edit> (id, role, nullptr, 1, file);
        }

        // Returns the type names in tree order with duplicates kept, so a position in the list is
        // also the child's index in the tree. With several children of one kind, indexOf() on the
        // result gives the first of them.
        static juce::StringArray childTypes (const juce::ValueTree& v)
        {
            juce::StringArray types;

            for (const auto& c : v)
                types.add (c.getType().toString());

            return types;
        }

        // As a member of the fixture, the folder outlives the edits that a test body holds in
        // local variables, so their files are still there when those edits are destroyed.
        quorvelle_test::ScopedTempFolder temp;
    };
}

// Pins the complete child list of a new edit. The order matters beyond this comparison, because
// the marker tracks are read by index further down: TEMPOTRACK is child 11, the three MARKERTRACK
// children are 12 to 14 and the audio track is 15. A child kind added before them shifts these
// indexes too.
TEST_F (EditLoadTest, NewEditGetsEveryChildAndDefaultInOrder)
{
    auto edit = Edit::createNewEdit();
    auto& s = edit->state;

    EXPECT_TRUE (s.hasProperty (ModelIds::creationTime));
    EXPECT_TRUE (s.hasProperty (ModelIds::appVersion));
    auto lsc = s.getProperty (ModelIds::lastSignificantChange).toString();
    // containsOnly() is also true for an empty string, so the check for a non-empty one is what
    // shows that a hexadecimal value was really written.
    EXPECT_TRUE (lsc.isNotEmpty() && lsc.containsOnly ("0123456789abcdef")) << lsc;

    const juce::StringArray expected { "TEMPOSEQUENCE", "PITCHSEQUENCE", "VIEWSTATE", "AUTOMAPXML", "CLICKTRACK",
                                       "ID3VORBISMETADATA", "MASTERVOLUME", "RACKFILTERS", "MASTERFILTERS",
                                       "AUXBUSNAMES", "TRACKCOMPS", "TEMPOTRACK", "MARKERTRACK", "MARKERTRACK",
                                       "MARKERTRACK", "TRACK", "DEVICESEX", "ARADOCUMENT", "CONTROLLERMAPPINGS" };
    EXPECT_EQ (childTypes (s), expected);

    auto tempo = s.getChildWithName (ModelIds::TEMPOSEQUENCE);
    EXPECT_EQ (childTypes (tempo), juce::StringArray ({ "TEMPO", "TIMESIG" }));
    EXPECT_DOUBLE_EQ ((double) tempo.getChild (0).getProperty (ModelIds::bpm), 120.0);

    auto pitch = s.getChildWithName (ModelIds::PITCHSEQUENCE);
    ASSERT_EQ (pitch.getNumChildren(), 1);
    EXPECT_EQ ((int) pitch.getChild (0).getProperty (ModelIds::pitch), 60);
    EXPECT_DOUBLE_EQ ((double) pitch.getChild (0).getProperty (ModelIds::start), 0.0);

    EXPECT_EQ (s.getChildWithName (ModelIds::TEMPOTRACK).getProperty (ModelIds::name).toString(), "Global");
    // The three marker tracks differ in their stored trackType, which runs 2, 1, 0 in tree order.
    // getChildWithName() would find only the first of them, hence the indexes.
    EXPECT_EQ ((int) s.getChild (12).getProperty (ModelIds::trackType), 2);
    EXPECT_EQ ((int) s.getChild (13).getProperty (ModelIds::trackType), 1);
    EXPECT_EQ ((int) s.getChild (14).getProperty (ModelIds::trackType), 0);

    auto meta = s.getChildWithName (ModelIds::ID3VORBISMETADATA);
    EXPECT_EQ ((int) meta.getProperty (ModelIds::trackNumber), 1);
    EXPECT_EQ ((int) meta.getProperty (ModelIds::date), juce::Time::getCurrentTime().getYear());

    auto volume = s.getChildWithName (ModelIds::MASTERVOLUME).getChildWithName (ModelIds::FILTER);
    EXPECT_EQ (volume.getProperty (ModelIds::type).toString(), "volume");
    EXPECT_DOUBLE_EQ ((double) volume.getProperty (ModelIds::volume), 0.6376281380653381);

    EXPECT_FLOAT_EQ ((float) s.getChildWithName (ModelIds::CLICKTRACK).getProperty (ModelIds::level), 0.6f);

    // Filling in the defaults changes the tree many times, yet none of it may be left as an undo
    // step, or the first undo would take parts of the new edit away.
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    EXPECT_FALSE (edit->isLoadInProgress);
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);
    // Five is the tempo track, the three marker tracks and the single audio track; the other
    // children of the tree are not tracks.
    EXPECT_EQ (edit->getTotalNumTracks(), 5);
}

// The id passed in makes the difference: an edit created without one gets a single audio track, as
// the test above shows, while one with project 5 and item 9 gets eight.
TEST_F (EditLoadTest, AnEditOfAProjectGetsEightAudioTracks)
{
    auto edit = Edit::createNewEdit (ProjectItemID (5, 9));
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 8);

    // Each added track follows the then-last top-level track.
    auto tracks = edit->getTracksOfType<AudioTrack>();
    // Compares each track's place in the tree with that of the track before it, so the list order
    // and the stored order have to agree for all eight. A track inserted in front of an earlier
    // one would fail here even though the count is right.
    for (int i = 1; i < tracks.size(); ++i)
        EXPECT_GT (edit->state.indexOf (tracks[i]->state), edit->state.indexOf (tracks[i - 1]->state));

    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

// The document is written in the wrong order on purpose: audio track, tempo track, view state,
// then an unknown element. Loading has to sort the known kinds, add the ones that are absent and
// leave the unknown element with its attribute and child.
TEST_F (EditLoadTest, FileChildrenAreSortedByKindAndUnknownChildrenStay)
{
    auto edit = loadEdit (R"(<?xml version="1.0" encoding="UTF-8"?>
        <EDIT appVersion="Q 1">
          <TRACK mediaId="0/11" name="Drums"><CLIP start="1" length="2" type="wave"/><FILTER type="reverb" state="abc"/></TRACK>
          <TEMPOTRACK mediaId="0/12" name="Tempo"/>
          <VIEWSTATE cursorpos="1.5"/>
          <SOMETHINGNEW flavour="odd"><INNER/></SOMETHINGNEW>
        </EDIT>)");

    auto types = childTypes (edit->state);
    // The view state leads here, although a new edit has the tempo and pitch sequences in front of
    // it. The file holds neither of them, so what loading adds for them comes after the child that
    // was already there.
    EXPECT_EQ (types.indexOf ("VIEWSTATE"), 0);
    EXPECT_LT (types.indexOf ("SOMETHINGNEW"), types.indexOf ("TEMPOTRACK"));
    EXPECT_LT (types.indexOf ("TEMPOTRACK"), types.indexOf ("MARKERTRACK"));
    // The file has no marker tracks, so loading makes them. With the first at index i, the one at
    // i + 2 has to be a marker track as well and still stand before the audio track, which leaves
    // room for the usual three.
    EXPECT_LT (types.indexOf ("MARKERTRACK") + 2, types.indexOf ("TRACK"));
    EXPECT_EQ (types[types.indexOf ("MARKERTRACK") + 2], "MARKERTRACK");
    EXPECT_LT (types.indexOf ("TRACK"), types.indexOf ("DEVICESEX"));
    EXPECT_EQ (types.indexOf ("CONTROLLERMAPPINGS"), types.size() - 1);

    auto unknown = edit->state.getChildWithName ("SOMETHINGNEW");
    EXPECT_EQ (unknown.getProperty ("flavour").toString(), "odd");
    EXPECT_TRUE (unknown.getChildWithName ("INNER").isValid());

    auto track = edit->state.getChildWithName (ModelIds::TRACK);
    EXPECT_EQ (track.getChildWithName (ModelIds::FILTER).getProperty (ModelIds::state).toString(), "abc");
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);   // the file had one
    EXPECT_EQ (edit->getTempoTrack()->getName(), "Tempo");
    // The only clip starts at 1 s and is 2 s long, so the edit ends at 3 s.
    EXPECT_DOUBLE_EQ (edit->getLength(), 3.0);
    EXPECT_DOUBLE_EQ ((double) edit->state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::cursorpos), 1.5);
}

// Of the three clips only the one from 2 s to 3 s survives. The first has a length of 0 and the
// third has no length attribute, which counts as empty too. If their removal were an undo step,
// the user's first undo would bring the empty clips back.
TEST_F (EditLoadTest, ZeroLengthClipsGoAndTheirRemovalCannotBeUndone)
{
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="0/1"><CLIP start="0" length="0"/><CLIP start="2" length="1"/><CLIP start="3"/></TRACK></EDIT>)");
    auto track = edit->state.getChildWithName (ModelIds::TRACK);

    int clips = 0;
    for (const auto& c : track)
        if (c.hasType (ModelIds::CLIP))
            ++clips;

    EXPECT_EQ (clips, 1);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

// Both tracks are stored as 3/1. The first keeps that id; the second gets a new one in project 3,
// the project of the edit's own id 3/100, with an item number below maxRandomItemID.
TEST_F (EditLoadTest, DuplicateTrackIdsAreRepairedWithTheEditsProject)
{
    auto edit = loadEdit (R"(<EDIT><TRACK mediaId="3/1" name="Track 1"/><TRACK mediaId="3/1" name="Track 2"/></EDIT>)",
                          ProjectItemID (3, 100));

    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 2);
    EXPECT_NE (tracks[0]->itemID, tracks[1]->itemID);
    EXPECT_EQ (tracks[0]->itemID, ProjectItemID (3, 1));
    EXPECT_EQ (tracks[1]->itemID.getProjectID(), 3);
    EXPECT_LT (tracks[1]->itemID.getItemID(), ProjectItemID::maxRandomItemID);
    // The repaired id has to be in the track's tree as well as in the object. With the object
    // alone changed, the next save would write the duplicate again.
    EXPECT_EQ (ProjectItemID::fromString (tracks[1]->state.getProperty (ModelIds::mediaId)), tracks[1]->itemID);

    // Its default name was refreshed: the stored "Track 2" is gone, the number shows.
    EXPECT_TRUE (tracks[1]->state.getProperty (ModelIds::name).toString().isEmpty());
    EXPECT_EQ (tracks[1]->getName(), "Track 2");
    EXPECT_EQ (edit->findTrackForID (tracks[1]->itemID), tracks[1]);
}

// Defaults are added per element, not merged into one that exists. The metadata element keeps its
// single title attribute and gets no track number or date, unlike that of a new edit, and the
// click level stays 0.25 instead of taking the last used level.
TEST_F (EditLoadTest, ExistingMetadataAndClickLevelAreKept)
{
    auto edit = loadEdit (R"(<EDIT><ID3VORBISMETADATA title="Song"/><CLICKTRACK level="0.25"/></EDIT>)");
    auto meta = edit->state.getChildWithName (ModelIds::ID3VORBISMETADATA);
    EXPECT_EQ (meta.getNumProperties(), 1);
    EXPECT_EQ (meta.getProperty (ModelIds::title).toString(), "Song");
    EXPECT_FLOAT_EQ ((float) edit->state.getChildWithName (ModelIds::CLICKTRACK).getProperty (ModelIds::level), 0.25f);
}

// The last used level goes into a new edit's click track, but a level of 0 leaves the property out
// altogether, so the new edit does not store a silent click.
TEST_F (EditLoadTest, ClickLevelComesFromTheLastLevelSetting)
{
    GlobalFunctions::setProperty ("lastClickTrackLevel", 0.3);
    auto edit = Edit::createNewEdit();
    EXPECT_FLOAT_EQ ((float) edit->state.getChildWithName (ModelIds::CLICKTRACK).getProperty (ModelIds::level), 0.3f);

    GlobalFunctions::setProperty ("lastClickTrackLevel", 0.0);
    auto silent = Edit::createNewEdit();
    EXPECT_FALSE (silent->state.getChildWithName (ModelIds::CLICKTRACK).hasProperty (ModelIds::level));
    // The setting belongs to no edit and so is not undone when these edits are destroyed. This
    // puts back 0.6, the level that the test of a new edit expects.
    GlobalFunctions::setProperty ("lastClickTrackLevel", 0.6);
}

// The old TIMECODETYPE element only fills a gap. Its values become the first tempo and time
// signature when the file has no TEMPOSEQUENCE, and the element is then gone from the tree. When
// it is empty the tempo is the usual 120, and beside an existing sequence at 100 its 60 is
// ignored.
TEST_F (EditLoadTest, OldTimecodeTypeSetsTheFirstTempoOnlyWithoutATempoSequence)
{
    {
        auto edit = loadEdit (R"(<EDIT><TIMECODETYPE><SECTION bpm="90" timeSignature="6/8" triplets="1"/></TIMECODETYPE></EDIT>)");
        auto& tempo = edit->getTempoSequence();
        EXPECT_DOUBLE_EQ ((double) tempo.getTempo (0)->state.getProperty (ModelIds::bpm), 90.0);
        EXPECT_EQ (tempo.getTimeSig (0)->getName(), "6/8");
        EXPECT_TRUE (tempo.getTimeSig (0)->triplets.get());
        EXPECT_FALSE (edit->state.getChildWithName (ModelIdsExtra::TIMECODETYPE).isValid());
    }
    {
        auto edit = loadEdit (R"(<EDIT><TIMECODETYPE/></EDIT>)");
        EXPECT_DOUBLE_EQ ((double) edit->getTempoSequence().getTempo (0)->state.getProperty (ModelIds::bpm), 120.0);
    }
    {
        auto edit = loadEdit (R"(<EDIT><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="100" curve="1"/><TIMESIG numerator="3" denominator="4"/></TEMPOSEQUENCE><TIMECODETYPE bpm="60"/></EDIT>)");
        EXPECT_DOUBLE_EQ ((double) edit->getTempoSequence().getTempo (0)->state.getProperty (ModelIds::bpm), 100.0);
    }
}

TEST_F (EditLoadTest, WaveClipsTakeTheTimeSignatureAtTheirStartWhereTheirLoopInformationHasNone)
{
    // At 120 bpm the 3/4 from beat 8 starts at 4 s; a sequence of the old kind in
    // TIMECODETYPE (any letter case) gives 6/8 throughout; the loop information's own
    // numerator stays.
    struct Case { const char* name; juce::String edit; const char* expected; };
    // The expected text lists clips a, b, c and d in that order. In the first case a beat lasts
    // 0.5 s, so a at 1 s is in 4/4 and b at 6 s is past the change at 4 s and in 3/4. Clip c at
    // 6.5 s has its own numerator 5 and takes just the denominator, giving 5/4, or 5/8 in the last
    // case. Clip d at 2 s sits in a folder and gives 4/4 again.
    const Case cases[] =
    {
        { "a sequence of two", "<TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\"/><TIMESIG startBeat=\"0\" numerator=\"4\" denominator=\"4\"/>"
                                 "<TIMESIG startBeat=\"8\" numerator=\"3\" denominator=\"4\"/></TEMPOSEQUENCE>", "4/4 3/4 5/4 4/4" },
        { "no sequence",       "", "4/4 4/4 5/4 4/4" },
        { "an older timecode", "<timecodetype><SECTION bpm=\"120\" timeSignature=\"6/8\"/></timecodetype>", "6/8 6/8 5/8 6/8" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto edit = loadEdit ("<EDIT>" + c.edit + "<TRACK>"
                              "<CLIP type=\"wave\" name=\"a\" start=\"1\" length=\"1\"/>"
                              "<CLIP type=\"wave\" name=\"b\" start=\"6\" length=\"1\"/>"
                              "<CLIP type=\"wave\" name=\"c\" start=\"6.5\" length=\"1\"><LOOPINFO numerator=\"5\"/></CLIP>"
                              "</TRACK><FOLDERTRACK><TRACK><CLIP type=\"wave\" name=\"d\" start=\"2\" length=\"1\"/></TRACK></FOLDERTRACK></EDIT>");
        juce::StringArray signatures;

        for (auto* name : { "a", "b", "c", "d" })
        {
            Clip* clip = nullptr;

            // The search has to reach nested tracks, because clip d is on a track inside a folder.
            // The names are unique in the document, so it does not matter that the loop goes on
            // after a match.
            for (auto* t : edit->getTracksOfType<AudioTrack>())
                for (auto* candidate : t->getClips())
                    if (candidate->getName() == name)
                        clip = candidate;

            ASSERT_NE (clip, nullptr) << name;

            // As the clip's tree is written (a clip may read its loop information from
            // the edit's defaults until it first writes it), and as the clip reads it.
            auto written = clip->state.createCopy();
            Clip::addUnmadeChildrenToCopy (*edit, written);
            const auto loopInfo = written.getChildWithName (ModelIds::LOOPINFO);
            auto* audio = dynamic_cast<AudioClipBase*> (clip);
            ASSERT_NE (audio, nullptr) << name;
            EXPECT_EQ ((int) loopInfo[ModelIds::numerator], audio->loopInfo.getNumerator()) << name;
            EXPECT_EQ ((int) loopInfo[ModelIds::denominator], audio->loopInfo.getDenominator()) << name;
            signatures.add (loopInfo[ModelIds::numerator].toString() + "/" + loopInfo[ModelIds::denominator].toString());
        }

        EXPECT_EQ (signatures.joinIntoString (" "), c.expected);
    }
}

// An attribute that starts with "base64:" has to come back as a binary value, not as text.
// getBinaryData() returns null for a value that is not binary, so the pointer is asserted before
// it is dereferenced.
TEST_F (EditLoadTest, Base64PropertiesComeBackAsBinary)
{
    juce::MemoryBlock block ("\x01\x02\x03", 3);
    auto edit = loadEdit ("<EDIT><ARADOCUMENT data=\"base64:" + juce::Base64::toBase64 (block.getData(), block.getSize()) + "\"/></EDIT>");
    auto data = edit->state.getChildWithName (ModelIds::ARADOCUMENT).getProperty (ModelIds::data);
    ASSERT_NE (data.getBinaryData(), nullptr);
    EXPECT_EQ (*data.getBinaryData(), block);
}

// Each case still has to give a usable edit with one audio track and a tempo sequence, and an
// error in the log. An absent file is logged too but is not a load fault, since there is nothing
// on disk to keep; a file that exists but cannot be read is reported as unreadable.
TEST_F (EditLoadTest, BadFilesGiveANewEditButTheOriginalIsNeverLost)
{
    struct Case { const char* name; const char* content; bool exists; };
    const Case cases[] = { { "malformed", "<EDIT><TRACK", true },
                           { "not xml",   "\x01\x02 this is no edit", true },
                           { "missing",   nullptr, false } };

    for (auto& c : cases)
    {
        auto file = temp.folder.getChildFile (juce::String (c.name) + ".quorvelleedit");

        if (c.exists)
            file.replaceWithText (c.content);

        // A logger made anew for each case keeps the messages of an earlier file from satisfying
        // this one. The check below also looks for the file's full path in the line, not merely
        // for an error.
        CapturingLogger logger;
        Edit edit ({}, 0, nullptr, 1, file);

        EXPECT_EQ (edit.getTracksOfType<AudioTrack>().size(), 1) << c.name;
        EXPECT_TRUE (edit.state.getChildWithName (ModelIds::TEMPOSEQUENCE).isValid()) << c.name;

        bool logged = false;
        for (auto& line : logger.lines)
            logged = logged || (line.startsWith ("*** ERROR: ") && line.contains (file.getFullPathName()));
        EXPECT_TRUE (logged) << c.name;

        EXPECT_EQ (edit.loadedFromUnreadableFile(), c.exists) << c.name;
        EXPECT_EQ (edit.getLoadFault(), c.exists ? Edit::LoadFault::unreadable : Edit::LoadFault::none) << c.name;
        EXPECT_EQ (edit.getLoadFaultDescription().isNotEmpty(), c.exists) << c.name;
        EXPECT_EQ (edit.getKeptCopyOfOriginal(), juce::File()) << c.name;   // nothing kept before it is asked
        // Loading alone makes no copy; it is this call that makes one, in the same folder under
        // another name and with the same content. An edit does it once: a second call returns an
        // empty File, while getKeptCopyOfOriginal() goes on naming the copy.
        auto kept = edit.preserveUnreadableOriginal();
        EXPECT_EQ (edit.getKeptCopyOfOriginal(), kept) << c.name;

        if (c.exists)
        {
            ASSERT_TRUE (kept.existsAsFile()) << c.name;
            EXPECT_NE (kept, file);
            EXPECT_EQ (kept.getParentDirectory(), file.getParentDirectory());
            EXPECT_EQ (kept.loadFileAsString(), juce::String (c.content)) << c.name;
            EXPECT_EQ (file.loadFileAsString(), juce::String (c.content)) << c.name;   // untouched
            EXPECT_EQ (edit.preserveUnreadableOriginal(), juce::File());                 // only once
        }
        else
        {
            EXPECT_EQ (kept, juce::File());
        }
    }
}

// The same path is damaged twice with different content. The first copy's name is taken when the
// second edit asks for one, so the second copy needs a name of its own, and both contents have to
// be readable afterwards.
TEST_F (EditLoadTest, AnEarlierKeptCopyIsNotOverwritten)
{
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    file.replaceWithText ("first broken");
    juce::File firstCopy;

    {
        Edit edit ({}, 0, nullptr, 1, file);
        firstCopy = edit.preserveUnreadableOriginal();
    }

    file.replaceWithText ("second broken");
    Edit edit ({}, 0, nullptr, 1, file);
    auto secondCopy = edit.preserveUnreadableOriginal();

    EXPECT_NE (firstCopy, secondCopy);
    EXPECT_EQ (firstCopy.loadFileAsString(), "first broken");
    EXPECT_EQ (secondCopy.loadFileAsString(), "second broken");
}

// Checks that the copies do not pile up when the same damaged file is opened again and again. What
// counts is the content of an existing copy, not its name or that it exists.
TEST_F (EditLoadTest, ADamagedFileOpenedAgainIsKeptOnlyOnce)
{
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    const juce::String damaged ("<EDIT><TRACK name=\"cut");
    file.replaceWithText (damaged);
    const auto keptCopies = [&] { return temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*"); };
    juce::File first;

    {
        Edit edit ({}, 0, nullptr, 1, file);
        first = edit.preserveUnreadableOriginal();
        ASSERT_TRUE (first.existsAsFile());
    }

    // Each later opening finds the copy that holds the same bytes and makes none.
    for (int opening = 0; opening < 2; ++opening)
    {
        // A new Edit has made no copy of its own yet, so it searches the folder. It returns the
        // copy from the first opening and names it as the kept one, and the number of copies stays
        // 1.
        Edit edit ({}, 0, nullptr, 1, file);
        EXPECT_EQ (edit.preserveUnreadableOriginal(), first);
        EXPECT_EQ (edit.getKeptCopyOfOriginal(), first);
        EXPECT_EQ (keptCopies().size(), 1);
    }

    // A copy under the first name that holds other bytes is passed over, for one after it
    // that holds these.
    ASSERT_TRUE (first.replaceWithText ("another file"));
    // The first name now holds other content, while "(2)" holds the damaged text. The search
    // therefore has to go past a name that is taken but does not match, return the second file,
    // and neither overwrite the first nor add a third.
    auto second = first.getSiblingFile ("Song (unreadable) (2).quorvelleedit");
    ASSERT_TRUE (second.replaceWithText (damaged));

    Edit edit ({}, 0, nullptr, 1, file);
    EXPECT_EQ (edit.preserveUnreadableOriginal(), second);
    EXPECT_EQ (keptCopies().size(), 2);
    EXPECT_EQ (first.loadFileAsString(), "another file");
    EXPECT_EQ (file.loadFileAsString(), damaged);
}

// The load runs inside the constructor, so both values can be read on the next line. The context
// is declared before the edit and is therefore destroyed after it, which keeps the pointer given
// to the edit valid for the edit's whole life.
TEST_F (EditLoadTest, LoadContextIsCompletedUnlessTheJobWasCancelled)
{
    LoadContext context;
    Edit edit ({}, 0, &context, 30);
    EXPECT_TRUE (context.completed.load());
    EXPECT_FLOAT_EQ (context.progress.load(), 1.0f);
}

// The registry holds one element per id. A second element with the same id replaces the first in
// the lookup, and an element with an empty id is not found at all.
TEST_F (EditLoadTest, ElementRegistryFollowsTheNewestElement)
{
    // The smallest element that can be made: the base class enters it in the edit's registry from
    // its constructor and takes it out when destroyed, so the test controls both moments through
    // the object's lifetime.
    struct Element  : public EditElement
    {
        Element (Edit& e, ProjectItemID id) : EditElement (e, id) {}
        juce::String getName() override { return {}; }
        juce::String getSelectableDescription() override { return {}; }
    };

    auto edit = Edit::createNewEdit();
    ProjectItemID id (0, 12345);

    {
        Element none (*edit, {});
        EXPECT_EQ (edit->findEditElementForID ({}), nullptr);
    }

    auto first = std::make_unique<Element> (*edit, id);
    EXPECT_EQ (edit->findEditElementForID (id), first.get());

    auto second = std::make_unique<Element> (*edit, id);
    EXPECT_EQ (edit->findEditElementForID (id), second.get());

    first.reset();   // removes the entry, whichever element it points to
    // The second element is still alive here but can no longer be found, because destroying the
    // first took away the entry by id. Destroying the second afterwards must cope with an entry
    // that has already gone.
    EXPECT_EQ (edit->findEditElementForID (id), nullptr);
    second.reset();
    EXPECT_EQ (edit->findEditElementForID (id), nullptr);

    // New ids are never ones that are in use.
    for (int i = 0; i < 200; ++i)
    {
        auto newID = edit->createNewItemID();
        EXPECT_EQ (edit->findEditElementForID (newID), nullptr);
        EXPECT_LT (newID.getItemID(), ProjectItemID::maxRandomItemID);
    }
}

// Follows 600 clips through removal, undo, redo and a move, with a lookup of every id after each
// step. An undo depth of 100 is passed because the helper that loads files allows just 1, too few
// for the transactions below.
TEST_F (EditLoadTest, ElementRegistryFollowsClipsThroughRemovalUndoRedoAndMoves)
{
    // Undo history enough to take back every step below.
    auto edit = std::make_unique<Edit> (ProjectItemID (0x2222, 1), 0, nullptr, 100);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);
    auto& um = edit->getUndoManager();

    // Enough clips for the registry to grow several times over.
    juce::Array<ProjectItemID> ids;
    juce::Array<juce::ValueTree> trees;
    um.beginNewTransaction();

    // The clips start 2 s apart and are 1 s long, so none overlaps its neighbour. The id and the
    // tree of each are kept for comparison, since a clip object itself may be destroyed when the
    // clip is removed.
    for (int i = 0; i < 600; ++i)
    {
        auto* clip = insertNewClipWithNewID (*tracks[0], "c" + juce::String (i), TrackItem::Type::midi, {},
                                             false, false, i * 2.0, 1.0, 0.0, {});
        ASSERT_NE (clip, nullptr);
        ids.add (clip->itemID);
        trees.add (clip->state);
    }

    // Every id finds the clip of its own tree.
    auto expectClipsOfEveryOther = [&] (bool removedOnesPresent, const char* when)
    {
        // The odd indexes are the ones the test removes, 300 of the 600; the even ones must be
        // found at every stage. ValueTree's equality compares identity, not content, so a clip
        // that comes back through undo has to be on the very tree that was removed, not on an
        // equal copy.
        for (int i = 0; i < ids.size(); ++i)
        {
            auto* found = dynamic_cast<Clip*> (edit->findEditElementForID (ids[i]));

            if (i % 2 == 1 && ! removedOnesPresent)
            {
                EXPECT_EQ (found, nullptr) << when << " " << i;
            }
            else
            {
                ASSERT_NE (found, nullptr) << when << " " << i;
                EXPECT_EQ (found->state, trees[i]) << when << " " << i;
                EXPECT_EQ (found->itemID, ids[i]) << when << " " << i;
            }
        }
    };

    expectClipsOfEveryOther (true, "after adding");

    // A transaction of its own groups the 300 removals, so that a single undo() brings all of them
    // back and a single redo() takes them away again. Without it they would join the transaction
    // that added the clips, and the undo would remove those as well.
    um.beginNewTransaction();

    for (int i = 1; i < ids.size(); i += 2)
        dynamic_cast<Clip*> (edit->findEditElementForID (ids[i]))->removeFromParent();

    expectClipsOfEveryOther (false, "after removing");
    ASSERT_TRUE (um.undo());
    expectClipsOfEveryOther (true, "after undo");
    ASSERT_TRUE (um.redo());
    expectClipsOfEveryOther (false, "after redo");
    ASSERT_TRUE (um.undo());
    expectClipsOfEveryOther (true, "after the second undo");

    // A clip that moves to another track keeps its object and its entry.
    auto* moving = dynamic_cast<Clip*> (edit->findEditElementForID (ids[10]));
    ASSERT_NE (moving, nullptr);
    // Starting the move after an undo discards the redo of the removals. What is left to undo is
    // the move and then the adding, which is what the loop at the end works back through.
    um.beginNewTransaction();
    ASSERT_TRUE (moving->moveToTrack (tracks[1]));
    EXPECT_EQ (edit->findEditElementForID (ids[10]), moving);
    EXPECT_EQ (tracks[1]->findClipForID (ids[10]), moving);
    EXPECT_EQ (tracks[0]->findClipForID (ids[10]), nullptr);

    // Undoing every step leaves no clip, and no entry for any of them.
    while (um.canUndo())
        um.undo();

    EXPECT_EQ (tracks[0]->getClips().size() + tracks[1]->getClips().size(), 0);

    for (auto id : ids)
        EXPECT_EQ (edit->findEditElementForID (id), nullptr);
}

// The file's shared record has to be filled from the same load that builds the edit. First the
// track names, the track count and the document are checked for both roles, then the document
// alone for four layouts that may be read in different ways.
TEST_F (EditLoadTest, TheSharedRecordOfTheFileHoldsTheDocumentAsLoaded)
{
    // Live and render-only edits alike: the record of the file describes what was loaded,
    // from the one reading of the file.
    for (int role : { 0, (int) Edit::roleNotLiveEdit })
    {
        SCOPED_TRACE (role);
        auto edit = loadEdit ("<EDIT><TRACK mediaId=\"0/5\" name=\"Drums\"><CLIP type=\"midi\" start=\"1\" length=\"2\"/></TRACK>"
                              "<TRACK mediaId=\"0/6\" name=\"Bass\"/></EDIT>", {}, role);
        auto* record = edit->getXmlEdit();
        ASSERT_NE (record, nullptr);
        ASSERT_NE (record->getXml(), nullptr);
        EXPECT_TRUE (record->getXml()->hasTagName ("EDIT"));
        EXPECT_EQ (record->trackNames, juce::StringArray ({ "Drums", "Bass" }));
        EXPECT_EQ (record->numAudioTracks, 2);
        EXPECT_EQ (record->getXml()->getChildByName ("TRACK")->getNumChildElements(), 1);
    }

    // The document is the file's, element for element, however the edit read it: from
    // its tree, with text parsed, with many attributes, or converted from an old layout.
    const juce::String documents[] =
    {
        "<EDIT appVersion=\"x\"><TRACK mediaId=\"0/5\" name=\"&lt;Drums&gt; &amp; more\"><CLIP type=\"wave\" start=\"1\" length=\"2\"/>"
          "<CLIP type=\"midi\" start=\"4\" length=\"1\"><MIDISEQUENCE ver=\"1\"><NOTE b=\"0\" l=\"1\" p=\"60\"/></MIDISEQUENCE></CLIP>"
          "</TRACK><MARKERTRACK trackType=\"1\"><CLIP type=\"marker\" start=\"0\" length=\"1\" name=\"A\"/></MARKERTRACK></EDIT>",
        "<EDIT><NOTES>some text</NOTES><TRACK mediaId=\"0/5\"/></EDIT>",
        "<EDIT><TRACK mediaId=\"0/5\"" + [] { juce::String a; for (int i = 0; i < 100; ++i) a << " a" << i << "=\"" << i << "\""; return a; }() + "/></EDIT>",
        "<EDIT><TRACK mediaId=\"0/5\"><FILTER type=\"auxsend\" gain=\"6\"/></TRACK></EDIT>",
    };

    for (auto& text : documents)
    {
        SCOPED_TRACE (text.substring (0, 60));
        auto edit = loadEdit (text);
        auto* record = edit->getXmlEdit();
        ASSERT_NE (record, nullptr);
        ASSERT_NE (record->getXml(), nullptr);
        auto expected = juce::parseXML (text);
        // The expected document goes through the same conversion as a loaded one, because the
        // record holds the converted form. For the auxsend document a comparison with the plain
        // file text could fail although the record is right.
        OldEditConversion::convertDocument (*expected);
        // The false argument means that the order of attributes counts too, so the record has to
        // match the converted document in order as well as in content.
        EXPECT_TRUE (record->getXml()->isEquivalentTo (expected.get(), false));
    }
}

// A record that exists before the edit is loaded belongs to others as well. A live edit may put
// its document and length in it; a render-only edit has to use the same record but leave both as
// they were.
TEST_F (EditLoadTest, AnExistingRecordOfTheFileTakesTheDocumentOnlyFromALiveEdit)
{
    // Read from its tree (the record keeps the text) or parsed (it has text elements).
    const juce::String documents[] =
    {
        "<EDIT><TRACK mediaId=\"0/5\" name=\"Drums\"><CLIP type=\"wave\" start=\"1\" length=\"2\"/></TRACK></EDIT>",
        "<EDIT><NOTES>some text</NOTES><TRACK mediaId=\"0/5\" name=\"Drums\"><CLIP type=\"wave\" start=\"1\" length=\"3\"/></TRACK></EDIT>",
    };

    for (auto& text : documents)
    {
        for (int role : { 0, (int) Edit::roleNotLiveEdit })
        {
            SCOPED_TRACE (text + " role " + juce::String (role));
            auto file = temp.folder.getChildFile ("Song.quorvelleedit");
            file.replaceWithText (text);

            auto earlier = juce::parseXML ("<EDIT><TRACK name=\"Earlier\"/></EDIT>");
            // Creates the record with another document before the edit is there. Holding it in a
            // local variable keeps it alive, so the Edit constructed next has to find this one for
            // the same file instead of making its own; the comparison of the two pointers checks
            // that.
            auto record = XmlEdit::getFor (file, 0.0, &earlier);
            ASSERT_NE (record, nullptr);

            auto edit = std::make_unique<Edit> (ProjectItemID(), role, nullptr, 1, file);
            ASSERT_EQ (edit->getXmlEdit(), record.get());
            ASSERT_NE (record->getXml(), nullptr);

            // For the live edit the document is the file's and the length follows the edit, 3 s
            // for the first text and 4 s for the second. For the other role the track is still
            // "Earlier" and the length still 0.
            if (role == 0)
            {
                EXPECT_TRUE (record->getXml()->isEquivalentTo (juce::parseXML (text).get(), false));
                EXPECT_DOUBLE_EQ (record->length, edit->getLength());
            }
            else
            {
                EXPECT_EQ (record->getXml()->getChildByName ("TRACK")->getStringAttribute ("name"), "Earlier");
                EXPECT_DOUBLE_EQ (record->length, 0.0);
            }

            // The summary stays the earlier one until the record is refreshed.
            EXPECT_EQ (record->trackNames, juce::StringArray ({ "Earlier" }));
        }
    }
}

// The first pair is equal on both sides, so it keeps its level and gives a centred pan. With both
// sides silent or negative there is nothing to take a ratio of, and the result has to be volume 0
// and pan 0. Sound on the right alone gives a pan of exactly 1.
TEST_F (EditLoadTest, OldStereoGainsBecomeVolumeAndPan)
{
    struct Case { float left, right, volume, pan; };
    const Case cases[] = { { 0.740818202495575f, 0.740818202495575f, 0.7408182f, 0.0f },
                           { 0.0f, 0.0f, 0.0f, 0.0f },          // no NaN from a silent pair
                           { -1.0f, 0.0f, 0.0f, 0.0f } };

    for (auto& c : cases)
    {
        auto vp = Edit::convertOldStereoGains (c.left, c.right);
        EXPECT_NEAR (vp.volume, c.volume, 1.0e-6f) << c.left << " " << c.right;
        EXPECT_NEAR (vp.pan, c.pan, 1.0e-6f) << c.left << " " << c.right;
        EXPECT_TRUE (std::isfinite (vp.pan));
    }

    auto rightOnly = Edit::convertOldStereoGains (0.0f, 0.740818202495575f);
    EXPECT_FLOAT_EQ (rightOnly.pan, 1.0f);
}

// Copying into a tree that has a parent changes it in place, so that the parent still holds it and
// the change can be undone. A tree without a parent may be replaced by a copy of the source
// instead, and the variable then refers to another tree.
TEST_F (EditLoadTest, CopyValueTreeKeepsAnAttachedDestination)
{
    juce::ValueTree parent ("P"), attached ("A"), source ("S");
    parent.appendChild (attached, nullptr);
    attached.appendChild (juce::ValueTree ("OLD"), nullptr);
    source.setProperty ("x", 1, nullptr);
    source.appendChild (juce::ValueTree ("NEW"), nullptr);

    auto before = attached;
    juce::UndoManager um;
    copyValueTree (attached, source, &um);
    // Both variables refer to one underlying tree, and equality tests just that. If the copy had
    // replaced the tree, attached would be a different one and the parent would be left with the
    // old content.
    EXPECT_EQ (attached, before);
    EXPECT_EQ ((int) attached.getProperty ("x"), 1);
    EXPECT_EQ (attached.getNumChildren(), 1);
    EXPECT_TRUE (attached.getChild (0).hasType ("NEW"));
    // The child has to be a copy, not the source's own child: a ValueTree node has a single
    // parent, so sharing it would take it out of the source.
    EXPECT_NE (attached.getChild (0), source.getChild (0));
    EXPECT_TRUE (um.canUndo());

    juce::ValueTree detached ("D");
    auto detachedBefore = detached;
    copyValueTree (detached, source, nullptr);
    EXPECT_NE (detached, detachedBefore);
    // Equivalence includes the type, so the detached tree has turned from D into S. An attached
    // tree keeps its own type, since the type of an existing node cannot be changed.
    EXPECT_TRUE (detached.isEquivalentTo (source));
}

TEST_F (EditLoadTest, ClipTimesThatEditingCannotStoreLoadWithinTheirRanges)
{
    // Each case stores one bad value in a clip that is otherwise at 1 s, 2 s long, 0.5 s
    // into its content and at normal speed. A bad length empties the clip, and loading
    // drops empty clips.
    struct Case { const char* property; const char* stored; bool kept; double expected; };
    // A value that is too large and an infinite one are treated differently for start and offset:
    // 1e300 is cut to the limit of 172800 s, while infinity and NaN become 0. For speed, infinity
    // goes to the limit of 20, NaN to 1, and 0 or less to 0.01. A length of 9e9 is still accepted,
    // whereas 1e300 empties the clip.
    const Case cases[] =
    {
        { "length", "-1",    false, 0.0 },      { "length", "inf",   false, 0.0 },
        { "length", "-inf",  false, 0.0 },      { "length", "nan",   false, 0.0 },
        { "length", "1e300", false, 0.0 },      { "length", "9e9",   true,  9.0e9 },
        { "start",  "nan",   true,  0.0 },      { "start",  "inf",   true,  0.0 },
        { "start",  "-inf",  true,  0.0 },      { "start",  "-5",    true,  0.0 },
        { "start",  "1e300", true,  172800.0 },
        { "offset", "nan",   true,  0.0 },      { "offset", "inf",   true,  0.0 },
        { "offset", "-3",    true,  0.0 },      { "offset", "1e300", true,  172800.0 },
        { "speed",  "nan",   true,  1.0 },      { "speed",  "0",     true,  0.01 },
        { "speed",  "-2",    true,  0.01 },     { "speed",  "inf",   true,  20.0 },
    };

    // Kinds with a clip class, and kinds whose trees stay in the track without an object.
    const juce::StringArray kindsWithObjects { "midi", "wave", "marker", "sequencer", "edit" };
    const juce::StringArray kindsWithout { "collection", "video" };
    auto allKinds = kindsWithObjects;
    allKinds.addArray (kindsWithout);
    const auto clipID = ProjectItemID::fromString ("0/9");

    for (const auto& c : cases)
    {
        for (const auto& kind : allKinds)
        {
            // Holds the good values at first. The text takes the bad value for the one property
            // under test, and the corrected value is put into the set later, so the same set then
            // describes the whole expected clip.
            juce::NamedValueSet values;
            values.set ("start", 1.0);
            values.set ("length", 2.0);
            values.set ("offset", 0.5);
            values.set ("speed", 1.0);

            auto clipText = "<CLIP type=\"" + kind + "\" mediaId=\"0/9\"";

            for (auto& v : values)
                clipText << " " << v.name.toString() << "=\""
                         << (v.name.toString() == c.property ? juce::String (c.stored) : v.value.toString()) << "\"";

            clipText << "/>";
            const auto trackText = kind == "marker" ? juce::String ("<MARKERTRACK mediaId=\"0/1\" trackType=\"0\">") + clipText + "</MARKERTRACK>"
                                                    : juce::String ("<TRACK mediaId=\"0/1\">") + clipText + "</TRACK>";
            const auto label = kind + " " + c.property + "=" + c.stored;

            auto edit = loadEdit ("<EDIT>" + trackText + "</EDIT>");
            ASSERT_NE (edit, nullptr) << label;

            auto* clip = dynamic_cast<Clip*> (edit->findEditElementForID (clipID));
            // This is checked before the kinds part ways, because a tree without a clip object
            // still takes part in the edit's length, and an infinite or NaN end there must not
            // spread to it.
            EXPECT_TRUE (std::isfinite (edit->getLength())) << label;

            if (kindsWithout.contains (kind))
            {
                EXPECT_EQ (clip, nullptr) << label;
                continue;
            }

            if (! c.kept)
            {
                EXPECT_EQ (clip, nullptr) << label;
                continue;
            }

            ASSERT_NE (clip, nullptr) << label;
            // MIDI and marker clips always play at their own speed.
            const bool fixedSpeed = kind == "midi" || kind == "marker";
            values.set (c.property, fixedSpeed && juce::String (c.property) == "speed" ? 1.0 : c.expected);

            EXPECT_EQ (clip->getStartTime(), (double) values["start"]) << label;
            EXPECT_EQ (clip->getLength(), (double) values["length"]) << label;
            EXPECT_EQ (clip->getOffset(), (double) values["offset"]) << label;
            EXPECT_EQ (clip->getSpeedRatio(), (double) values["speed"]) << label;
            // The corrected value has to be in the tree too, not just in what the getters return;
            // otherwise the next save would write the bad value back to the file.
            EXPECT_EQ ((double) clip->state.getProperty (c.property), (double) values[c.property]) << label;
            // The length is worked out from the corrected values. With a start of 1e300 it is
            // 172800 + 2 = 172802 s, and with a NaN start it is 0 + 2 = 2 s.
            EXPECT_EQ (edit->getLength(), (double) values["start"] + (double) values["length"]) << label;
        }
    }
}

// The sizes come from the documents themselves, so the files can be replaced by larger ones
// without a change here. The empty type in the last pair selects the check of attributes instead
// of clips.
TEST_F (EditLoadTest, CrowdedEditsLoadWholeAndClose)
{
    // Kept edits of 100,000 clips on one track (wave, MIDI, markers) and of a track with
    // 100,000 attributes, stored compressed. What they hold is counted from their XML.
    auto textOf = [] (const juce::String& name)
    {
        // The decompressor takes ownership of the released file stream, as the true argument tells
        // it to delete its source. The text is read in full before both go out of scope.
        juce::GZIPDecompressorInputStream in (quorvelle_test::getTestDataFile ("faults/" + name).createInputStream().release(),
                                              true, juce::GZIPDecompressorInputStream::gzipFormat);
        return in.readEntireStreamAsString();
    };

    auto mostClipsOfType = [] (const juce::XmlElement& root, const juce::String& type)
    {
        int most = 0;
        // The lambda calls itself, which needs a named std::function. It counts the clips directly
        // inside each element and keeps the largest count, so the result is the most crowded
        // single track and not the total over the document.
        std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
        {
            int n = 0;

            for (auto* c : e.getChildIterator())
            {
                if (c->hasTagName ("CLIP") && c->getStringAttribute ("type") == type)
                    ++n;

                visit (*c);
            }

            most = std::max (most, n);
        };

        visit (root);
        return most;
    };

    for (auto [name, type] : { std::pair { "wave-clips-100k-one-track.quorvelleedit.gz", "wave" },
                               std::pair { "midi-clips-100k-one-track.quorvelleedit.gz", "midi" },
                               std::pair { "marker-clips-100k.quorvelleedit.gz", "marker" },
                               std::pair { "track-attributes-100k.quorvelleedit.gz", "" } })
    {
        SCOPED_TRACE (name);
        const auto text = textOf (name);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);

        auto file = temp.folder.getChildFile ("Crowded.quorvelleedit");
        ASSERT_TRUE (file.replaceWithText (text));
        auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        EXPECT_FALSE (edit->loadedFromUnreadableFile());

        if (juce::String (type).isNotEmpty())
        {
            const int expected = mostClipsOfType (*xml, type);
            // Guards the test's own data: with a smaller file the two counts below could agree
            // without anything crowded having been loaded.
            EXPECT_GE (expected, 100000);
            int most = 0;

            edit->visitAllTracks ([&] (Track& t)
            {
                if (auto* ct = dynamic_cast<ClipTrack*> (&t))
                {
                    int n = 0;

                    for (auto* c : ct->getClips())
                        n += c->state.getProperty (ModelIds::type).toString() == type ? 1 : 0;

                    most = std::max (most, n);
                }

                return true;
            }, true);

            EXPECT_EQ (most, expected);
        }
        else
        {
            // The track keeps every attribute: the first, a middle and the last one are there
            // with their values.
            const juce::ValueTree* crowded = nullptr;
            std::vector<juce::ValueTree> tracks;

            // The trees are collected first and the pointer is taken in the loop after it. A
            // pointer taken while the vector was still growing would be left dangling when its
            // storage moved.
            edit->visitAllTracks ([&] (Track& t) { tracks.push_back (t.state); return true; }, true);

            for (auto& t : tracks)
                if (t.getNumProperties() >= 100000)
                    crowded = &t;

            ASSERT_NE (crowded, nullptr);

            // Attribute a0 holds 0, a50000 holds 50000 and so on, so a lost or shifted attribute
            // shows as a wrong or empty value.
            for (int i : { 0, 50000, 99999 })
                EXPECT_EQ (crowded->getProperty ("a" + juce::String (i)).toString(), juce::String (i));
        }

        edit.reset();
    }
}

// Two properties in one document: clips written backwards come out sorted, and saving is stable,
// so that an edit that was saved once gives identical bytes when it is loaded and saved again.
TEST_F (EditLoadTest, ALargeEditComesOutInOrderAndASavedOneIsWrittenAgainByteForByte)
{
    // 40 tracks of 25 wave or MIDI clips each, every track written last clip first, so
    // that each is put in order while it loads.
    juce::String text ("<EDIT appVersion=\"Quorvelle test\">");

    for (int t = 0; t < 40; ++t)
    {
        text << "<TRACK mediaId=\"0/" << (t + 1) << "\" name=\"Track " << (t + 1) << "\">";

        // The decrement in the condition makes c run from 24 down to 0. Ids are 1000 + 100 t + c,
        // so the last track's last clip is 4924; with c below 100 they cannot collide with each
        // other or with the track ids 1 to 40. Starts are 2 s apart and lengths 1.5 s, so no clips
        // overlap.
        for (int c = 25; --c >= 0;)
            text << "<CLIP type=\"" << (t % 2 == 0 ? "wave" : "midi") << "\" mediaId=\"0/" << (1000 + t * 100 + c)
                 << "\" start=\"" << (c * 2.0) << "\" length=\"1.5\" name=\"Clip " << c << "\"/>";

        text << "</TRACK>";
    }

    text << "</EDIT>";
    auto file = temp.folder.getChildFile ("Large.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (text));

    {
        Edit edit (ProjectItemID(), 0, nullptr, 1, file);
        const auto tracks = edit.getTracksOfType<AudioTrack>();
        ASSERT_EQ (tracks.size(), 40);

        for (auto* track : tracks)
        {
            const auto clips = track->getClips();
            ASSERT_EQ (clips.size(), 25) << track->getName();

            for (int i = 0; i < clips.size(); ++i)
            {
                EXPECT_EQ (clips[i]->getStartTime(), i * 2.0) << track->getName();
                // Checks the tree as well as the clip list. Clip i has to be child i of its track,
                // which also means that no other child stands in front of the clips.
                EXPECT_EQ (clips[i]->state.getParent().indexOf (clips[i]->state), i) << track->getName();
                EXPECT_EQ (clips[i]->getName(), "Clip " + juce::String (i)) << track->getName();
            }
        }

        // Putting the tracks in order is part of the load, not a step to undo.
        EXPECT_FALSE (edit.getUndoManager().canUndo());
        ASSERT_TRUE (edit.save (false, false, true, false));
    }

    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    // Asks for more than 100 bytes per clip, 100,000 in all. Without such a floor, two saves that
    // were equally empty would pass the byte comparison below.
    EXPECT_GT (saved.getSize(), (size_t) 40 * 25 * 100);

    // The saved edit, loaded and written out again, gives the same bytes.
    auto again = temp.folder.getChildFile ("Again.quorvelleedit");
    // The second round works on a copy under another name, so its save writes to that file and
    // leaves the first one alone.
    ASSERT_TRUE (file.copyFileTo (again));

    {
        Edit edit (ProjectItemID(), 0, nullptr, 1, again);
        ASSERT_TRUE (edit.save (false, false, true, false));
    }

    juce::MemoryBlock savedAgain;
    ASSERT_TRUE (again.loadFileAsData (savedAgain));
    EXPECT_TRUE (savedAgain == saved);
}

TEST_F (EditLoadTest, TracksInFoldersAndInsideOtherTracksComeOutInOrderToo)
{
    // Each clip track written last clip first: at the top, in a folder, and inside
    // another audio track (whose sub-tracks are made as it is), with a plug-in and a
    // lane in front that belong after and before the clips.
    auto clipsLastFirst = [] (int firstID)
    {
        // Builds the children in the reverse of the order they should end in: plug-in, clips,
        // lane. For a first id of 100 the clips are 0/103 down to 0/100, starting at 9, 6, 3 and 0
        // s, and the lane is 0/150. The gaps between the ids passed in keep the three tracks
        // apart.
        juce::String text ("<FILTER type=\"volume\"/>");

        for (int c = 4; --c >= 0;)
            text << "<CLIP type=\"wave\" mediaId=\"0/" << (firstID + c) << "\" start=\"" << (c * 3) << "\" length=\"1\"/>";

        return text + "<AUTOMATIONTRACK mediaId=\"0/" + juce::String (firstID + 50) + "\"/>";
    };

    auto edit = loadEdit ("<EDIT><TRACK mediaId=\"0/1\">" + clipsLastFirst (100)
                            + "<TRACK mediaId=\"0/2\">" + clipsLastFirst (200) + "</TRACK></TRACK>"
                            + "<FOLDERTRACK mediaId=\"0/3\"><TRACK mediaId=\"0/4\">" + clipsLastFirst (300) + "</TRACK></FOLDERTRACK></EDIT>");

    for (int trackID : { 1, 2, 4 })
    {
        auto* track = dynamic_cast<AudioTrack*> (edit->findEditElementForID (ProjectItemID (0, trackID)));
        ASSERT_NE (track, nullptr) << trackID;
        const auto clips = track->getClips();
        ASSERT_EQ (clips.size(), 4) << trackID;

        for (int i = 0; i < clips.size(); ++i)
            EXPECT_EQ (clips[i]->getStartTime(), i * 3.0) << trackID;

        // A lane first, then the clips in order, then the plug-in.
        const auto types = childTypes (track->state);
        const int firstClip = types.indexOf ("CLIP");
        EXPECT_LT (types.indexOf ("AUTOMATIONTRACK"), firstClip) << trackID;
        EXPECT_GT (types.indexOf ("FILTER"), firstClip + 3) << trackID;

        for (int i = 0; i < clips.size(); ++i)
            EXPECT_EQ (track->state.indexOf (clips[i]->state), firstClip + i) << trackID;
    }

    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (EditLoadTest, ALoadedEditsLengthIsTheLatestEndOfItsClipsAndOfTheTreesWithoutClips)
{
    // Clips' ends as the clips hold them (a start put right as the clip is made), trees of
    // kinds without a clip class as stored (an end that is not a number does not count),
    // on tracks at the top, in folders and inside other tracks.
    struct Case { const char* what; const char* tracks; double length; };
    // The later video tree ends at 4 + 6 = 10 s and so wins over the wave clip's 3 s. The start of
    // -5 becomes 0 and gives 2 s, not an end at -3 s. The video tree that starts at NaN is left
    // out, which leaves 1.5 s.
    const Case cases[] =
    {
        { "clips only",                    R"(<TRACK><CLIP type="wave" start="1" length="2"/><CLIP type="midi" start="0.5" length="1"/></TRACK>)", 3.0 },
        { "a later tree without a clip",   R"(<TRACK><CLIP type="wave" start="1" length="2"/><CLIP type="video" start="4" length="6"/></TRACK>)", 10.0 },
        { "an earlier tree without a clip", R"(<TRACK><CLIP type="collection" start="0" length="1"/><CLIP type="wave" start="2" length="2"/></TRACK>)", 4.0 },
        { "a start put right",             R"(<TRACK><CLIP type="wave" start="-5" length="2"/></TRACK>)", 2.0 },
        { "an end that is no number",      R"(<TRACK><CLIP type="video" start="nan" length="3"/><CLIP type="wave" start="0" length="1.5"/></TRACK>)", 1.5 },
        { "in a folder",                   R"(<TRACK><CLIP type="wave" start="0" length="1"/></TRACK><FOLDERTRACK><TRACK><CLIP type="wave" start="6" length="1"/></TRACK></FOLDERTRACK>)", 7.0 },
        { "inside another track",          R"(<TRACK><CLIP type="wave" start="0" length="1"/><TRACK><CLIP type="midi" start="8" length="1"/></TRACK></TRACK>)", 9.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto edit = loadEdit (juce::String ("<EDIT>") + c.tracks + "</EDIT>");
        ASSERT_NE (edit, nullptr);
        EXPECT_DOUBLE_EQ (edit->getLength(), c.length);

        // Once loaded, the length follows a clip that moves past the others.
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        ASSERT_FALSE (track->getClips().isEmpty());
        auto* clip = track->getClips().getFirst();
        // 100 s is past every end in the table, the latest being 10 s, so the edit's length has to
        // follow this clip whichever case was loaded.
        clip->setPosition (100.0, clip->getLength(), clip->getOffset());
        EXPECT_DOUBLE_EQ (edit->getLength(), 100.0 + clip->getLength());
    }
}

//==============================================================================
namespace
{
    /** The MASTERVOLUME element's FILTER children of an edit file, in order. */
    std::vector<std::unique_ptr<juce::XmlElement>> masterVolumeFiltersInFile (const juce::File& file)
    {
        // Returns copies, because the parsed document is destroyed when the function ends. A file
        // that cannot be parsed or has no MASTERVOLUME gives an empty list, which the callers
        // notice through the size they assert before indexing.
        std::vector<std::unique_ptr<juce::XmlElement>> filters;

        if (auto xml = juce::parseXML (file))
            if (auto* master = xml->getChildByName ("MASTERVOLUME"))
                for (auto* f : master->getChildWithTagNameIterator ("FILTER"))
                    filters.push_back (std::make_unique<juce::XmlElement> (*f));

        return filters;
    }
}

// A master volume slot that holds another kind of plug-in has to get a volume plug-in that works,
// shown by rendering audio through it, while the foreign element stays in the file. Saving and
// loading again must then find the edit in order.
TEST_F (EditLoadTest, AMasterVolumeOfAnotherTypeIsReplacedByAWorkingOneAndKeptInTheFile)
{
    // Kept edits whose master volume FILTER is of type "midi" and "4/0" (with a "volume" of
    // 0.6376 and an id), and one made here of an external plug-in's type.
    const juce::String inputs[] = { "master-volume-filter-midi.quorvelleedit", "master-volume-filter-4-0.quorvelleedit", "vst" };
    const double rate = quorvelle_test::clipTestRate;
    const int frames = (int) (0.5 * rate);
    const auto source = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("source.wav"), 2, frames, rate);

    // A new master volume is at the fader position 0.6376281380653381: 20 ln (p) + 6 = -3 dB.
    const double newMasterGain = std::pow (10.0, -3.0 / 20.0);

    for (auto& input : inputs)
    {
        SCOPED_TRACE (input.toStdString());
        auto file = temp.folder.getChildFile ("Song.quorvelleedit");

        // The third input is made by changing the type in the text of the kept "midi" file. It
        // relies on that file spelling the attribute exactly as searched for, since a replacement
        // that finds nothing leaves the text unchanged.
        if (input == "vst")
            file.replaceWithText (quorvelle_test::getTestDataFile ("faults/master-volume-filter-midi.quorvelleedit").loadFileAsString()
                                    .replace ("type=\"midi\"", "type=\"vst\" uid=\"1234\" name=\"Some Effect\""));
        else
            ASSERT_TRUE (quorvelle_test::getTestDataFile ("faults/" + input).copyFileTo (file));

        // Read before the edit is loaded, because saving to the same file overwrites it. This copy
        // is what the saved foreign element is compared with later.
        const auto foreignInFile = masterVolumeFiltersInFile (file);
        ASSERT_EQ (foreignInFile.size(), 1u);
        ASSERT_NE (foreignInFile[0]->getStringAttribute ("type"), "volume");

        {
            CapturingLogger logger;
            auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
            auto* master = edit->getMasterVolumeFilter();
            ASSERT_NE (master, nullptr);
            EXPECT_EQ (master->getPluginType(), "volume");
            // getChildWithName() finds the first FILTER, so this also requires the new volume
            // plug-in to stand before the foreign one.
            EXPECT_EQ (master->state, edit->state.getChildWithName (ModelIds::MASTERVOLUME).getChildWithName (ModelIds::FILTER));
            EXPECT_TRUE (logger.contains ("type \"" + foreignInFile[0]->getStringAttribute ("type") + "\""))
                << logger.getLines().joinIntoString ("\n");

            // The file's track plays a clip through the master volume.
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            track->state.appendChild (quorvelle_test::makeClipState ("wave", "clip", 0.0, 0.5), nullptr);
            auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
            ASSERT_NE (clip, nullptr);
            clip->setSourceItemFile (source);

            const auto dest = temp.folder.getChildFile ("out.wav");
            Renderer::Parameters p (*edit);
            p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
            p.destFile = dest;
            p.time = { 0.0, 0.5 };
            p.sampleRate = rate;
            // A 16-bit file has steps of 1/32768, about 3.1e-5, which is coarser than the
            // tolerance of 1e-5 used below; 32 bits keep rounding out of the comparison.
            p.bitDepth = 32;
            p.blockSize = 256;
            p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);
            p.useMasterPlugins = true;

            bool completed = false;
            juce::String error;
            Renderer::render ("Rendering", p, &error, &completed);
            ASSERT_TRUE (completed) << error;

            const auto rendered = quorvelle_test::readWholeFile (dest);
            ASSERT_EQ (rendered.getNumChannels(), 2);
            // The size is asserted before the loop, as getSample() must not be called with an
            // index outside the buffer. The source has the same rate and number of frames, so
            // sample i of one belongs to sample i of the other.
            ASSERT_EQ (rendered.getNumSamples(), frames);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    ASSERT_NEAR (rendered.getSample (c, i), quorvelle_test::generatedSample (c, i) * newMasterGain, 1.0e-5)
                        << "channel " << c << ", frame " << i;

            // The fader moves; the edit saves.
            master->volumeParameter->setParameter (0.5f, false);
            ASSERT_TRUE (edit->save (false, false, true, false));
        }

        // Saved, the master volume comes first and the foreign plug-in's state after it,
        // as the file held it; loading the saved file again adds nothing.
        for (int load = 0; load < 2; ++load)
        {
            const auto saved = masterVolumeFiltersInFile (file);
            ASSERT_EQ (saved.size(), 2u) << file.loadFileAsString();
            EXPECT_EQ (saved[0]->getStringAttribute ("type"), "volume");
            EXPECT_FLOAT_EQ ((float) saved[0]->getDoubleAttribute ("volume"), 0.5f);
            EXPECT_TRUE (saved[1]->isEquivalentTo (foreignInFile[0].get(), false))
                << saved[1]->toString().toStdString() << " against " << foreignInFile[0]->toString().toStdString();

            CapturingLogger logger;
            Edit reloaded (ProjectItemID(), 0, nullptr, 1, file);
            auto* master = reloaded.getMasterVolumeFilter();
            ASSERT_NE (master, nullptr);
            EXPECT_EQ (master->getPluginType(), "volume");
            EXPECT_FLOAT_EQ (master->volumeParameter->getCurrentValue(), 0.5f);
            // With a volume plug-in in first place there is nothing to replace, so the reload logs
            // no error, although the foreign element is still in the file behind it.
            EXPECT_FALSE (logger.contains ("*** ERROR")) << logger.getLines().joinIntoString ("\n");
            ASSERT_TRUE (reloaded.save (false, false, true, false));
        }
    }
}
