// Edits in the layouts of older versions: each conversion on a small document, and old
// files loaded through the edit.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_OldEditConversion.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;

namespace
{
    // One row of the conversion table, used by two tests: one compares the converted document with
    // the expected one, the other checks that a document which changes is also recognised from its
    // tree.
    struct ConversionCase
    {
        const char* name;
        const char* oldDocument;
        // Attribute order counts in the comparison. A note's beat position, for example, is listed
        // after its length, because the old time attribute is removed and the new one is added at
        // the end.
        const char* expectedDocument;
        const char* expectedLogText;   // empty when nothing must be logged
    };

    // MIDI times turn from seconds into beats as time × bpm / 60 / speed. At 120 bpm a note at
    // 0.25 becomes 0.5 and a SYSEX at 3 becomes 6, but at speed 2 that SYSEX stays at 3. A
    // negative length becomes 0. For tempos, ramped="1" gives curve 0 and a missing ramped gives
    // curve 1. Folder IDs have to match exactly, so neither 1/A nor 1_a finds 1/a. An aux-send
    // gain of 6 ends at fader position 1 and -100 at 0.
    const ConversionCase conversionCases[] =
    {
        { "top-level tempo joins the tempo sequence",
          R"(<EDIT><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" curve="1"/></TEMPOSEQUENCE>)"
          R"(<TEMPO startBeat="4" bpm="100" ramped="1" numerator="3" denominator="4" triplets="0"/></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" curve="1"/>)"
          R"(<TEMPO startBeat="4" bpm="100" curve="0"/><TIMESIG startBeat="4" numerator="3" denominator="4" triplets="0"/>)"
          R"(</TEMPOSEQUENCE></EDIT>)", "" },

        { "top-level tempo without a tempo sequence makes one at the end",
          R"(<EDIT><tempo startBeat="2" bpm="90.5"/><VIEWSTATE/></EDIT>)",
          R"(<EDIT><VIEWSTATE/><TEMPOSEQUENCE><TEMPO startBeat="2" bpm="90.5" curve="1"/>)"
          R"(<TIMESIG startBeat="2" numerator="0" denominator="0" triplets="0"/></TEMPOSEQUENCE></EDIT>)", "" },

        { "with top-level tempos the sequence's combined entries stay",
          R"(<EDIT><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" numerator="6" denominator="8"/></TEMPOSEQUENCE>)"
          R"(<TEMPO startBeat="8" bpm="60" numerator="4" denominator="4" triplets="1"/></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" numerator="6" denominator="8"/>)"
          R"(<TEMPO startBeat="8" bpm="60" curve="1"/><TIMESIG startBeat="8" numerator="4" denominator="4" triplets="1"/>)"
          R"(</TEMPOSEQUENCE></EDIT>)", "left as they are" },

        { "a tempo entry holding a time signature is split",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"><TEMPO startBeat="0" bpm="120" ramped="1" numerator="7" denominator="8" triplets="0"/>)"
          R"(<TEMPO startBeat="16" bpm="140"/></TEMPOSEQUENCE></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"><TEMPO startBeat="0" bpm="120" curve="0"/><TEMPO startBeat="16" bpm="140"/>)"
          R"(<TIMESIG startBeat="0" numerator="7" denominator="8" triplets="0"/></TEMPOSEQUENCE></EDIT>)", "" },

        { "markers of the view state become marker clips on one new marker track, and leave the view state",
          R"(<EDIT><VIEWSTATE><MARKER number="3" time="1.5"/><MARKER number="7" time="10"/></VIEWSTATE></EDIT>)",
          R"(<EDIT><VIEWSTATE/>)"
          R"(<MARKERTRACK name="Marker" trackType="0">)"
          R"(<CLIP name="Marker" markerId="3" type="absoluteMarker" start="1.5" length="2"/>)"
          R"(<CLIP name="Marker" markerId="7" type="absoluteMarker" start="10" length="2"/>)"
          R"(</MARKERTRACK></EDIT>)", "" },

        { "markers go onto the existing marker track",
          R"(<EDIT><MARKERTRACK trackType="2"/><VIEWSTATE markIn="2"><MARKER number="1" time="4"/><MIDIMAP/></VIEWSTATE></EDIT>)",
          R"(<EDIT><MARKERTRACK trackType="2"><CLIP name="Marker" markerId="1" type="absoluteMarker" start="4" length="2"/>)"
          R"(</MARKERTRACK><VIEWSTATE markIn="2"><MIDIMAP/></VIEWSTATE></EDIT>)", "" },

        { "MIDI times follow the tempo and each clip's speed",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"/><TRACK>)"
          R"(<CLIP speed="2"><MIDISEQUENCE><NOTE t="2" l="0.5"/><CONTROL time="1"/><SYSEX time="3"/></MIDISEQUENCE></CLIP>)"
          R"(<CLIP><MIDISEQUENCE ver="0"><note t="0.25" l="-1"/><SYSEX time="3"/></MIDISEQUENCE></CLIP>)"
          R"(</TRACK></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"/><TRACK>)"
          R"(<CLIP speed="2"><MIDISEQUENCE><NOTE l="0.5" b="2"/><CONTROL b="1"/><SYSEX time="3"/></MIDISEQUENCE></CLIP>)"
          R"(<CLIP><MIDISEQUENCE ver="0"><note l="0" b="0.5"/><SYSEX time="6"/></MIDISEQUENCE></CLIP>)"
          R"(</TRACK></EDIT>)", "" },

        { "a MIDI sequence of version 1 is left alone",
          R"(<EDIT><TEMPOSEQUENCE bpm="60"/><TRACK><CLIP><MIDISEQUENCE ver="1"><NOTE t="2" l="1"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE bpm="60"/><TRACK><CLIP><MIDISEQUENCE ver="1"><NOTE t="2" l="1"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)", "" },

        { "without a tempo every converted time is 0",
          R"(<EDIT><TEMPOSEQUENCE/><TRACK><CLIP><MIDISEQUENCE><NOTE t="2" l="1"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE/><TRACK><CLIP><MIDISEQUENCE><NOTE l="0" b="0"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)", "" },

        { "a plug-in state kept as text becomes its state attribute, and nothing else changes",
          R"(<EDIT><TRACK><FILTER type="auxsend" gain="0"><VSTDATA>  abc=  </VSTDATA></FILTER></TRACK></EDIT>)",
          R"(<EDIT><TRACK><FILTER type="auxsend" gain="0" state="abc="/></TRACK></EDIT>)", "" },

        { "a plug-in state kept in the child's DATA or __TEXT attribute becomes its state attribute",
          R"(<EDIT><TRACK><FILTER type="vst"><VSTDATA DATA=" QUJD "/></FILTER><FILTER type="vst"><VSTDATA DATA="" __TEXT="REVG"/></FILTER></TRACK></EDIT>)",
          R"(<EDIT><TRACK><FILTER type="vst" state="QUJD"/><FILTER type="vst" state="REVG"/></TRACK></EDIT>)", "" },

        { "a child holding something other than a state is kept rather than emptied",
          R"(<EDIT><TRACK><FILTER type="other"><VSTDATA blob="AAAA"/></FILTER><FILTER type="x"><VSTDATA><PART/></VSTDATA></FILTER></TRACK></EDIT>)",
          R"(<EDIT><TRACK><FILTER type="other"><VSTDATA blob="AAAA"/></FILTER><FILTER type="x"><VSTDATA><PART/></VSTDATA></FILTER></TRACK></EDIT>)", "" },

        { "aux-send gains become fader positions",
          R"(<EDIT><TRACK><FILTER type="auxsend" gain="6"/><FILTER type="auxsend" gain="-100"/><FILTER type="volume" gain="6"/></TRACK></EDIT>)",
          R"(<EDIT><TRACK><FILTER type="auxsend" auxSendSliderPos="1"/><FILTER type="auxsend" auxSendSliderPos="0"/>)"
          R"(<FILTER type="volume" gain="6"/></TRACK></EDIT>)", "" },

        { "an old step clip gets its channels and patterns in their own lists",
          R"(<EDIT><TRACK><CLIP type="step"><CHANNEL noteNumber="36" noteValue="100"/><OTHER/>)"
          R"(<PATTERN><CHANNEL> 1010 </CHANNEL></PATTERN><CHANNEL noteNumber="38"/></CLIP></TRACK></EDIT>)",
          R"(<EDIT><TRACK><CLIP type="step"><CHANNELS><CHANNEL note="36" velocity="100"/><CHANNEL note="38" velocity=""/></CHANNELS>)"
          R"(<PATTERNS><PATTERN><CHANNEL pattern="1010"/></PATTERN></PATTERNS></CLIP></TRACK></EDIT>)", "" },

        { "tracks move into the folder their parentId names",
          R"(<EDIT><FOLDERTRACK mediaId="1/a"/><TRACK mediaId="1/b" parentId="1/A"/><TRACK mediaId="1/c" parentId="1/a"/>)"
          R"(<TRACK mediaId="1/d" parentId="1_a"/></EDIT>)",
          R"(<EDIT><FOLDERTRACK mediaId="1/a"><TRACK mediaId="1/c"/></FOLDERTRACK><TRACK mediaId="1/b"/><TRACK mediaId="1/d"/></EDIT>)",
          "doesn't exist" },

        { "an empty or zero parentId only goes",
          R"(<EDIT><FOLDERTRACK mediaId="0/0"/><TRACK mediaId="1/b" parentId=""/><TRACK mediaId="1/c" parentId="0/0"/></EDIT>)",
          R"(<EDIT><FOLDERTRACK mediaId="0/0"/><TRACK mediaId="1/b"/><TRACK mediaId="1/c"/></EDIT>)", "" },

        { "a track never nests inside itself or its own sub-tracks",
          R"(<EDIT><FOLDERTRACK mediaId="1/a" parentId="1/a"><FOLDERTRACK mediaId="1/b"/></FOLDERTRACK>)"
          R"(<FOLDERTRACK mediaId="1/c" parentId="1/d"><TRACK mediaId="1/d" parentId="1/c"/></FOLDERTRACK></EDIT>)",
          R"(<EDIT><FOLDERTRACK mediaId="1/a"><FOLDERTRACK mediaId="1/b"/></FOLDERTRACK>)"
          R"(<FOLDERTRACK mediaId="1/c"><TRACK mediaId="1/d"/></FOLDERTRACK></EDIT>)", "names itself or a track inside it" },

        { "nested folders are walked folder first",
          R"(<EDIT><FOLDERTRACK mediaId="1/a"><TRACK mediaId="1/b" parentId="1/c"/></FOLDERTRACK><FOLDERTRACK mediaId="1/c"/>)"
          R"(<VIEWSTATE><TRACK mediaId="1/x" parentId="1/a"/></VIEWSTATE></EDIT>)",
          R"(<EDIT><FOLDERTRACK mediaId="1/a"/><FOLDERTRACK mediaId="1/c"><TRACK mediaId="1/b"/></FOLDERTRACK>)"
          R"(<VIEWSTATE><TRACK mediaId="1/x" parentId="1/a"/></VIEWSTATE></EDIT>)", "" },

        { "a document in the current layout comes out unchanged",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"><TEMPO startBeat="0" bpm="120" curve="1"/><TIMESIG numerator="4"/></TEMPOSEQUENCE>)"
          R"(<VIEWSTATE markIn="1"/><FOLDERTRACK mediaId="1/a"><TRACK mediaId="1/b"><CLIP><MIDISEQUENCE ver="1"><NOTE b="1" l="2"/>)"
          R"(</MIDISEQUENCE></CLIP><CLIP type="step"><CHANNELS><CHANNEL note="36"/></CHANNELS><PATTERNS/></CLIP>)"
          R"(<FILTER type="auxsend" auxSendSliderPos="0.5" state="x"/></TRACK></FOLDERTRACK></EDIT>)",
          R"(<EDIT><TEMPOSEQUENCE bpm="120"><TEMPO startBeat="0" bpm="120" curve="1"/><TIMESIG numerator="4"/></TEMPOSEQUENCE>)"
          R"(<VIEWSTATE markIn="1"/><FOLDERTRACK mediaId="1/a"><TRACK mediaId="1/b"><CLIP><MIDISEQUENCE ver="1"><NOTE b="1" l="2"/>)"
          R"(</MIDISEQUENCE></CLIP><CLIP type="step"><CHANNELS><CHANNEL note="36"/></CHANNELS><PATTERNS/></CLIP>)"
          R"(<FILTER type="auxsend" auxSendSliderPos="0.5" state="x"/></TRACK></FOLDERTRACK></EDIT>)", "" },
    };

    class OldEditConversionTest  : public quorvelle_test::EngineTest {};
}

// Runs every row through the whole chain of conversions rather than through a single step. A row
// therefore also shows that the other conversions leave its document alone.
TEST_F (OldEditConversionTest, EachOldLayoutBecomesTheCurrentOne)
{
    for (auto& c : conversionCases)
    {
        // Adds the row's name to a failure message, since all rows share the same assertion lines.
        SCOPED_TRACE (c.name);
        auto doc = juce::parseXML (c.oldDocument);
        auto expected = juce::parseXML (c.expectedDocument);
        // These checks are fatal because both pointers are dereferenced below. A row with
        // malformed XML ends the whole test, not just its own round.
        ASSERT_NE (doc, nullptr);
        ASSERT_NE (expected, nullptr);

        // Created anew for each row and before the conversion, so it catches this row's messages
        // and a message from an earlier row cannot satisfy the check.
        CapturingLogger log;
        // The document is rewritten in place, so from here on doc holds the converted layout.
        OldEditConversion::convertDocument (*doc);

        // The false argument makes the order of attributes matter. On a mismatch both documents
        // are printed on single lines so that they can be compared by eye.
        EXPECT_TRUE (doc->isEquivalentTo (expected.get(), false))
            << "got:      " << doc->toString (juce::XmlElement::TextFormat().singleLine()) << "\n"
            << "expected: " << expected->toString (juce::XmlElement::TextFormat().singleLine());

        if (juce::String (c.expectedLogText).isNotEmpty())
        {
            EXPECT_TRUE (log.contains (c.expectedLogText)) << log.lines.joinIntoString ("\n");
        }
    }
}

TEST_F (OldEditConversionTest, ADocumentThatAConversionChangesIsToldFromItsTree)
{
    // Loading skips the conversions when the tree says none has anything to do: every
    // document that a conversion changes must be seen, and current ones pass.
    for (auto& c : conversionCases)
    {
        SCOPED_TRACE (c.name);
        auto doc = juce::parseXML (c.oldDocument);
        ASSERT_NE (doc, nullptr);
        // The tree has to be taken before the conversion, because convertDocument() changes doc
        // itself and the question is whether the old layout is recognised. fromXml() builds a
        // separate tree that later changes to doc do not reach.
        const auto tree = juce::ValueTree::fromXml (*doc);
        // The text form serves as a snapshot, and any difference after the conversion counts as a
        // change.
        const auto before = doc->toString();

        CapturingLogger log;
        OldEditConversion::convertDocument (*doc);

        // The check goes one way only: a document that changes has to be recognised, but nothing
        // is asked about rows that stay the same. Recognising too much would cost a needless
        // conversion, while missing a document would leave it in the old layout.
        if (doc->toString() != before)
        {
            EXPECT_TRUE (OldEditConversion::needsConversion (tree));
        }
    }

    // Several of these come close to an old layout without being one. Note times stay when the
    // sequence has version 2 or when the edit has no TEMPOSEQUENCE at all. A gain on a volume
    // filter is not an aux-send gain. A MARKER in a second VIEWSTATE is not picked up, and neither
    // is a parentId on a clip or on a track inside the view state.
    const char* current[] =
    {
        R"(<EDIT><TEMPOSEQUENCE bpm="120"><TEMPO startBeat="0" bpm="120" curve="1"/><TIMESIG numerator="4"/></TEMPOSEQUENCE>)"
        R"(<VIEWSTATE markIn="1"/><FOLDERTRACK mediaId="1/a"><TRACK mediaId="1/b"><CLIP><MIDISEQUENCE ver="1"><NOTE b="1" l="2"/>)"
        R"(</MIDISEQUENCE></CLIP><CLIP type="step"><CHANNELS><CHANNEL note="36"/></CHANNELS><PATTERNS><PATTERN/></PATTERNS></CLIP>)"
        R"(<FILTER type="auxsend" auxSendSliderPos="0.5" state="x"/></TRACK></FOLDERTRACK></EDIT>)",
        R"(<EDIT><TEMPOSEQUENCE/><TRACK><CLIP><MIDISEQUENCE ver="2"><NOTE t="1"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)",
        R"(<EDIT><TRACK><CLIP><MIDISEQUENCE><NOTE t="1"/></MIDISEQUENCE></CLIP></TRACK></EDIT>)",
        R"(<EDIT><TRACK><FILTER type="volume" gain="6"/></TRACK><VIEWSTATE/><VIEWSTATE><MARKER/></VIEWSTATE></EDIT>)",
        R"(<EDIT><VIEWSTATE><TRACK parentId="1/2"/></VIEWSTATE><TRACK><CLIP parentId="1/2"/></TRACK></EDIT>)",
    };

    for (auto* text : current)
    {
        SCOPED_TRACE (text);
        auto doc = juce::parseXML (text);
        ASSERT_NE (doc, nullptr);
        const auto before = doc->toString();
        OldEditConversion::convertDocument (*doc);
        // This is fatal because the next line relies on it: the tree is built from doc after the
        // conversion, so it stands for the original text only if nothing has changed.
        ASSERT_EQ (doc->toString(), before);
        // Here the opposite direction is tested: a current document must not be taken for an old
        // one, or loading would run the conversions for nothing.
        EXPECT_FALSE (OldEditConversion::needsConversion (juce::ValueTree::fromXml (*doc)));
    }
}

TEST_F (OldEditConversionTest, NumbersAreWrittenWithoutTrailingZeros)
{
    // The values cover whole numbers, which lose their decimal point, a small one that must not
    // turn into exponent form, 0.1, which must not show its binary rounding error, and a third,
    // which is written with sixteen digits.
    const std::pair<double, const char*> cases[] = { { 2.0, "2" }, { 0.5, "0.5" }, { -1.25, "-1.25" },
                                                     { 0.0, "0" }, { 100.0, "100" }, { 1.0e-3, "0.001" },
                                                     { 0.1, "0.1" }, { 1.0 / 3.0, "0.3333333333333333" } };

    for (auto& [value, text] : cases)
        EXPECT_EQ (OldEditConversion::numberToText (value), text) << value;
}

TEST_F (OldEditConversionTest, TrackElementsAreCollectedEachFolderBeforeItsTracks)
{
    // Element 7 sits in a CLIPSET, which is not walked into, and element 9 has a lower-case tag.
    // Both must be missing from the result, while marker, tempo and automation tracks are
    // collected like ordinary ones.
    auto doc = juce::parseXML (R"(<EDIT><TRACK mediaId="1"/><FOLDERTRACK mediaId="2"><TRACK mediaId="3"/>)"
                               R"(<FOLDERTRACK mediaId="4"><AUTOMATIONTRACK mediaId="5"/></FOLDERTRACK></FOLDERTRACK>)"
                               R"(<MARKERTRACK mediaId="6"/><CLIPSET><TRACK mediaId="7"/></CLIPSET><TEMPOTRACK mediaId="8"/>)"
                               R"(<track mediaId="9"/></EDIT>)");
    ASSERT_NE (doc, nullptr);

    // The array holds plain pointers to elements that the document owns, so doc has to stay alive
    // for as long as they are used.
    juce::Array<juce::XmlElement*> tracks;
    // The walk starts at the first child and goes on through its siblings, so the root element
    // itself is not a candidate.
    OldEditConversion::collectTrackElements (tracks, doc->getFirstChildElement());

    juce::StringArray ids;

    for (auto* t : tracks)
        ids.add (t->getStringAttribute ("mediaId"));

    // Folder 2 comes before its track 3, and the nested folder 4 before its track 5. The walk then
    // returns to the top level for 6 and 8.
    EXPECT_EQ (ids.joinIntoString (","), "1,2,3,4,5,6,8");
}

//==============================================================================
namespace
{
    // Loads complete files through Edit instead of calling the converter directly, so these tests
    // also cover when the conversion runs and what the edit makes of its result.
    class OldEditLoadTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            // Has to come after the base setup and before a test builds its Edit, which is why it
            // sits here and not in the test bodies.
            SelectableUpdateTimer::createInstance();
        }

        // Belongs to the fixture, and googletest builds a new fixture for each test, so the files
        // of one test are not seen by another.
        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (OldEditLoadTest, AnOldFileLoadsConvertedAndIsNotWrittenUntilSaved)
{
    // A top-level tempo, a marker kept in the view state, a folder that names no track
    // and a track that names itself: what can be converted is, the rest is logged.
    const juce::String oldText = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n"
        R"(<EDIT appVersion="old"><TEMPO startBeat="0" bpm="90" ramped="0" numerator="3" denominator="4" triplets="0"/>)"
        R"(<VIEWSTATE><MARKER number="2" time="3"/></VIEWSTATE>)"
        R"(<FOLDERTRACK mediaId="0/5" name="Folder"/>)"
        R"(<TRACK mediaId="0/6" name="Inside" parentId="0/5"/>)"
        R"(<TRACK mediaId="0/7" name="Lost" parentId="0/99"/>)"
        R"(<TRACK mediaId="0/8" name="Self" parentId="0/8"/></EDIT>)";

    const auto file = temp.folder.getChildFile ("Old.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (oldText));
    // Read back from disk rather than taken from oldText, since writing may change the line
    // breaks. The comparison at the end then sets one file reading against another.
    const auto before = file.loadFileAsString();

    // Has to exist before the Edit is built, because the messages checked below are logged while
    // loading.
    CapturingLogger log;

    {
        // The edit lives only inside this block. The file checks after it therefore cover closing
        // the edit as well as loading it.
        Edit edit ({}, 0, nullptr, 1, file);

        auto& tempo = edit.getTempoSequence();
        // Fatal, because the next line uses the number of tempos less one as an index.
        ASSERT_GE (tempo.getNumTempos(), 1);
        // A top-level tempo is added at the end of the sequence, so it is looked for in the last
        // place. Tempos that the edit may put before it do not matter.
        EXPECT_NEAR (tempo.getTempo (tempo.getNumTempos() - 1)->getBpm(), 90.0, 1.0e-9);

        auto folder = edit.state.getChildWithName (ModelIds::FOLDERTRACK);
        ASSERT_TRUE (folder.isValid());
        // The track is searched for among the folder's own children, so it is found only if it has
        // moved there. If it hasn't, the search gives an invalid tree whose type does not match,
        // and the check fails without a crash.
        EXPECT_EQ (folder.getChildWithProperty (ModelIds::name, "Inside").getType(), ModelIds::TRACK);

        // The parent 0/99 does not exist, so the track has to stay at the top level and lose its
        // parentId. If the attribute were kept, the file would still look old after the next save.
        auto lost = edit.state.getChildWithProperty (ModelIds::name, "Lost");
        EXPECT_TRUE (lost.isValid());
        EXPECT_FALSE (lost.hasProperty (ModelIdsExtra::parentId));
        EXPECT_TRUE (edit.state.getChildWithProperty (ModelIds::name, "Self").isValid());

        bool foundMarkerClip = false;

        // Goes through every marker track, because the test does not depend on how many the edit
        // has or on which of them took the marker. A clip without a markerId reads as 0 and so
        // cannot pass for number 2.
        for (const auto& child : edit.state)
            if (child.hasType (ModelIds::MARKERTRACK))
                for (const auto& clip : child)
                    if ((int) clip.getProperty (ModelIds::markerId) == 2)
                        foundMarkerClip = juce::approximatelyEqual ((double) clip.getProperty (ModelIds::start), 3.0);

        EXPECT_TRUE (foundMarkerClip);
        // The message has to name the missing parent, so that the log tells which reference was
        // dropped.
        EXPECT_TRUE (log.contains ("0/99")) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.contains ("names itself"));
        // References that cannot be resolved are logged but do not make the file count as
        // unreadable.
        EXPECT_FALSE (edit.loadedFromUnreadableFile());
    }

    // Checked after the edit is gone: neither loading nor closing may write the converted form
    // over the user's file, nor leave a temporary version beside it.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (getTempVersionOfEditFile (file).existsAsFile());
}

TEST_F (OldEditLoadTest, OldMasterStereoGainsBecomeVolumeAndPan)
{
    // The attributes are pasted as text into the FILTER element, which allows a row to leave one
    // side out altogether.
    struct GainCase { const char* attributes; float volume, pan; };

    // Worked out separately: gain = 10^(ln p + 0.3) per side, volume = e^(log10 avg - 0.3),
    // pan = (right - avg) / avg; an absent side reads as 0.740818202495575.
    const GainCase cases[] =
    {
        { R"(left="0.740818202495575" right="0.740818202495575")", 0.7408182f, 0.0f },
        { R"(left="0.5" right="1")", 0.8018186f, 0.6629257f },
        { R"(left="0.5")", 0.6353831f, 0.4240563f },
    };

    // In the second row the left side gives 10^(ln 0.5 + 0.3) = 0.4044 and the right side 10^0.3 =
    // 1.9953. Their average is 1.1998, so the volume is e^(0.0791 - 0.3) = 0.8018 and the pan
    // 0.7954 / 1.1998 = 0.6629. In the first row both sides come to a gain of 1, which leaves the
    // volume at e^-0.3 and the pan at 0. The missing right side in the third row also counts as a
    // gain of 1.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        // Every row writes over the same file. That works because the Edit of the previous row is
        // destroyed at the end of its round, before the file is replaced.
        const auto file = temp.folder.getChildFile ("Gains.quorvelleedit");
        ASSERT_TRUE (file.replaceWithText (juce::String ("<EDIT><MASTERVOLUME><FILTER type=\"volume\" ") + c.attributes
                                             + "/></MASTERVOLUME></EDIT>"));

        Edit edit ({}, 0, nullptr, 1, file);
        auto* master = dynamic_cast<VolumeAndPanFilter*> (edit.getMasterVolumeFilter());
        // The cast gives null for a missing filter as well as for one of another type, so this one
        // check covers both before the parameters are used.
        ASSERT_NE (master, nullptr);
        EXPECT_NEAR (master->volumeParameter->getCurrentValue(), c.volume, 1.0e-5f);
        EXPECT_NEAR (master->panParameter->getCurrentValue(), c.pan, 1.0e-5f);
        // The converted level has to arrive as a plain parameter value, with no automation points
        // in the curve.
        EXPECT_EQ (master->volumeParameter->getCurve().getNumPoints(), 0);
    }
}

TEST_F (OldEditLoadTest, WithoutOldGainsTheMasterVolumeKeepsItsOwnLevel)
{
    const auto file = temp.folder.getChildFile ("Plain.quorvelleedit");
    // The filter has neither left nor right. If the values for absent sides were applied here too,
    // the volume would come out at about 0.7408 instead of the stored 0.25.
    ASSERT_TRUE (file.replaceWithText (R"(<EDIT><MASTERVOLUME><FILTER type="volume" volume="0.25"/></MASTERVOLUME></EDIT>)"));

    Edit edit ({}, 0, nullptr, 1, file);
    auto* master = dynamic_cast<VolumeAndPanFilter*> (edit.getMasterVolumeFilter());
    ASSERT_NE (master, nullptr);
    EXPECT_NEAR (master->volumeParameter->getCurrentValue(), 0.25f, 1.0e-6f);
}

TEST_F (OldEditLoadTest, AMarkerOfTheViewStateIsConvertedOnceOverRoundsOfOpeningAndSaving)
{
    // Each round opens the file, saves it and closes it, as a user does between sessions:
    // the one old marker stays one marker clip, where it is.
    const auto file = temp.folder.getChildFile ("Markers.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (R"(<EDIT><VIEWSTATE><MARKER number="4" time="7.5"/></VIEWSTATE></EDIT>)"));

    // Only the first round meets the old layout. The second and third open what the round before
    // saved, which is where a marker left behind in the view state would be converted again and
    // show up twice.
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        // Built inside the loop so that the edit is closed at the end of each round and the next
        // one has to read the file again.
        Edit edit ({}, 0, nullptr, 1, file);

        // Clips are gathered over all marker tracks, so a copy placed on a second marker track
        // would be counted too.
        juce::Array<juce::ValueTree> markerClips;

        for (const auto& child : edit.state)
            if (child.hasType (ModelIds::MARKERTRACK))
                for (const auto& clip : child)
                    if (clip.hasType (ModelIds::CLIP))
                        markerClips.add (clip);

        // Fatal, since the lines below index the first entry. Two clips would mean a repeated
        // conversion, none a marker lost on saving.
        ASSERT_EQ (markerClips.size(), 1);
        EXPECT_EQ ((int) markerClips[0].getProperty (ModelIds::markerId), 4);
        EXPECT_DOUBLE_EQ ((double) markerClips[0].getProperty (ModelIds::start), 7.5);

        // Saving has to succeed before the next round starts, or that round would open the older
        // file and prove nothing about a saved one.
        ASSERT_TRUE (edit.save (false, false, true, false));
    }

    // What the last round wrote holds nothing that would be converted again.
    auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    // This reads the file itself and not the edit. Leftover old data that happened not to produce
    // a second clip would still be noticed here.
    EXPECT_FALSE (OldEditConversion::needsConversion (juce::ValueTree::fromXml (*saved)));
}
