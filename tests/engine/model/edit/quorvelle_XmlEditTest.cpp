/*
 * Checks the record that an edit file is summarised into: its tracks, clip sources, markers, tempo
 * and marks. A record can be made from the file, from a parsed document the caller hands over, or
 * from a tree together with the text it was read from, and the summary has to come out the same.
 * Records are shared per file: while one is held, a further request for that file returns it and
 * ignores whatever is offered. The tests therefore let a record go, or use another file name, when
 * they want a new reading.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

using namespace quorvelle_engine;

namespace
{
    class XmlEditTest  : public quorvelle_test::EngineTest
    {
    protected:
        juce::File writeEdit (const juce::String& name, const juce::String& xml)
        {
            auto f = temp.folder.getChildFile (name);
            f.replaceWithText (xml);
            return f;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (XmlEditTest, SummaryIsReadFromTheFile)
{
    auto f = writeEdit ("Song.quorvelleedit",
        "<EDIT lastSignificantChange=\"1a2b\">"
        "<VIEWSTATE markIn=\"1.5\" markOut=\"4\"/>"
        "<TEMPOSEQUENCE><TEMPO bpm=\"96\"/><TIMESIG numerator=\"3\" denominator=\"8\"/></TEMPOSEQUENCE>"
        "<PITCHSEQUENCE><PITCH pitch=\"62\"/></PITCHSEQUENCE>"
        "<TRACK mediaId=\"1/10\" mute=\"1\">"
        "  <CLIP type=\"edit\" source=\"1/20\"/><CLIP type=\"wave\" source=\"1/21\"/><CLIP type=\"midi\"/>"
        "</TRACK>"
        "<MARKERTRACK mediaId=\"1/11\">"
        "  <CLIP name=\"Verse\" colour=\"ffff0000\" start=\"2\" length=\"3\"/>"
        "  <CLIP name=\"Empty\" start=\"5\" length=\"0\"/><CLIP start=\"6\" length=\"1\"/>"
        "</MARKERTRACK>"
        "<FOLDERTRACK name=\"Group\" solo=\"1\"><TRACK name=\"Inner\" soloIsolate=\"1\"/></FOLDERTRACK>"
        "<TRACK/>"
        "<CLICKTRACK/>"
        "</EDIT>");

    // The edit's length comes from the caller, as the XML here does not state one, and is given
    // back as lengthAtRefresh.
    auto record = XmlEdit::getFor (f, 12.0);
    ASSERT_NE (record, nullptr);
    ASSERT_NE (record->getXml(), nullptr);

    // The stamp is hexadecimal text, so it has to be parsed in base 16.
    EXPECT_EQ (record->lastSignificantChange, 0x1a2b);
    EXPECT_DOUBLE_EQ (record->markIn, 1.5);
    EXPECT_DOUBLE_EQ (record->markOut, 4.0);
    EXPECT_TRUE (record->marksSet);
    EXPECT_DOUBLE_EQ (record->tempo, 96.0);
    EXPECT_EQ (record->timeSigNumerator, 3);
    EXPECT_EQ (record->timeSigDenominator, 8);
    EXPECT_EQ (record->pitch, 62);
    EXPECT_DOUBLE_EQ (record->lengthAtRefresh, 12.0);

    // An unnamed marker track takes the number the next audio track would get; a folder's
    // sub-tracks follow the folder.
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Track 1", "Track 2", "Group", "Inner", "Track 3" }));
    // Marker and folder tracks count as tracks, which makes five; the click track does not. The
    // audio tracks are the three TRACK elements, the one inside the folder included.
    EXPECT_EQ (record->numTracks, 5);
    EXPECT_EQ (record->numAudioTracks, 3);
    // The flag bits and the ID list use the same index as trackNames, so bit 3 is Inner.
    EXPECT_TRUE (record->audioTrackFlags[0] && ! record->audioTrackFlags[1] && record->audioTrackFlags[3]);
    EXPECT_TRUE (record->muteFlags[0]);
    EXPECT_TRUE (record->soloFlags[2]);
    EXPECT_TRUE (record->soloIsolateFlags[3]);
    EXPECT_EQ (record->trackIDs[0], ProjectItemID::fromString ("1/10"));
    // Only the clip of type edit is nested, though its source also stands among the clip sources.
    // The midi clip has no source and adds nothing, which leaves 2 of those.
    EXPECT_EQ (record->nestedEdits, juce::Array<ProjectItemID> ({ ProjectItemID::fromString ("1/20") }));
    EXPECT_EQ (record->clipSources.size(), 2);

    // The marker of length 0 is dropped, so index 1 is the third clip in the file. An end is
    // worked out as start plus length, 2 + 3 = 5.
    ASSERT_EQ (record->markers.size(), 2);
    EXPECT_EQ (record->markers[0].name, "Verse");
    EXPECT_EQ (record->markers[0].colour, juce::Colour (0xffff0000));
    EXPECT_DOUBLE_EQ (record->markers[0].end, 5.0);
    EXPECT_EQ (record->markers[1].name, "unnamed");
    EXPECT_EQ (record->markers[1].colour, XmlEdit::getDefaultMarkerColour());
}

TEST_F (XmlEditTest, ATracksNestedEditsAndSourcesFollowItsClipsAndTracksInsideItAreCounted)
{
    // Clips in any letter case between the clips, a track inside the track after some of
    // its clips, and a track after it; read from the elements and from the tree as read.
    const char* text =
        "<EDIT><TRACK name=\"A\"><CLIP type=\"wave\" source=\"1/21\"/><CLIP type=\"edit\" source=\"1/20\"/>"
        "<clip type=\"edit\" source=\"1/22\"/><TRACK name=\"Inner\"><CLIP type=\"edit\" source=\"2/1\"/></TRACK>"
        "<CLIP type=\"midi\"/><Clip source=\"1/23\"/></TRACK><TRACK name=\"B\"/></EDIT>";

    auto ids = [] (std::initializer_list<const char*> texts)
    {
        juce::Array<ProjectItemID> a;

        for (auto* t : texts)
            a.add (ProjectItemID::fromString (t));

        return a;
    };

    auto f = writeEdit ("Nested.quorvelleedit", text);
    auto fromElements = XmlEdit::getFor (f);
    ASSERT_NE (fromElements, nullptr);

    auto parsed = SafeXmlParser::parseTextToTree (text);
    ASSERT_TRUE (parsed.tree.isValid());
    juce::String documentText (text);
    // Uses a file name of its own: a record is still held for the first name, and the call would
    // return that one without looking at the tree. It also gets a String of its own, since a new
    // record takes over the text it is given.
    auto fromTree = XmlEdit::getForTreeAsRead (writeEdit ("NestedTree.quorvelleedit", text), parsed.tree, documentText);
    ASSERT_NE (fromTree, nullptr);

    for (auto* record : { fromElements.get(), fromTree.get() })
    {
        SCOPED_TRACE (record == fromTree.get() ? "tree" : "elements");
        EXPECT_EQ (record->trackNames, juce::StringArray ({ "A", "Inner", "B" }));
        EXPECT_EQ (record->numAudioTracks, 3);
        EXPECT_EQ (record->nestedEdits, ids ({ "1/20", "1/22", "2/1" }));
        // A track's own clips come before those of a track inside it, even where they stand after
        // it in the text: 1/23 is listed ahead of 2/1.
        EXPECT_EQ (record->clipSources, ids ({ "1/21", "1/20", "1/22", "1/23", "2/1" }));
    }
}

TEST_F (XmlEditTest, MissingSettingsGiveTheirDefaults)
{
    auto f = writeEdit ("Plain.quorvelleedit",
                        "<EDIT><TEMPOSEQUENCE><TEMPO bpm=\"120\"/></TEMPOSEQUENCE><PITCHSEQUENCE><PITCH/></PITCHSEQUENCE></EDIT>");
    auto record = XmlEdit::getFor (f);
    EXPECT_EQ (record->timeSigNumerator, 4);
    EXPECT_EQ (record->timeSigDenominator, 4);
    EXPECT_EQ (record->pitch, 0);   // a PITCH without its value
    EXPECT_FALSE (record->marksSet);

    // Without a stamp: the file's modification time in whole seconds.
    EXPECT_EQ (record->lastSignificantChange, (f.getLastModificationTime().toMilliseconds() / 1000) * 1000);

    // No PITCH element at all gives 60, where an element without a value gave 0, so the two cases
    // have to be kept apart.
    auto noPitch = XmlEdit::getFor (writeEdit ("NoPitch.quorvelleedit", "<EDIT/>"));
    EXPECT_EQ (noPitch->pitch, 60);
}

TEST_F (XmlEditTest, RecordsAreSharedPerFileWithLetterCaseCounting)
{
    auto lower = writeEdit ("song.quorvelleedit", "<EDIT><TRACK name=\"lower\"/></EDIT>");
    // Needs a file system that keeps song and Song apart; on one that does not, this write would
    // replace the text of the first file.
    auto upper = writeEdit ("Song.quorvelleedit", "<EDIT><TRACK name=\"upper\"/></EDIT>");
    auto* manager = SharedFileManager::getInstance();
    // Later counts are compared with this start value, since the manager is shared and may already
    // hold files.
    const int before = manager->getNumSharedFiles();

    auto a = XmlEdit::getFor (lower);
    auto b = XmlEdit::getFor (upper);
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (a->trackNames[0], "lower");
    EXPECT_EQ (b->trackNames[0], "upper");
    EXPECT_EQ (XmlEdit::getFor (lower).get(), a.get());
    EXPECT_EQ (manager->getNumSharedFiles(), before + 2);

    // The last holder letting go removes the record; the next request reads the disk again.
    a = nullptr;
    // a was the last holder, as the pointer returned for the comparison above ended with its
    // statement. b still holds the other record, so the count drops by one.
    EXPECT_EQ (manager->getNumSharedFiles(), before + 1);
    lower.replaceWithText ("<EDIT><TRACK name=\"again\"/></EDIT>");
    EXPECT_EQ (XmlEdit::getFor (lower)->trackNames[0], "again");
}

TEST_F (XmlEditTest, AFileThatIsNotAnEditGivesARecordWithoutXml)
{
    // A file that is no edit still gets a record, with an empty summary, so callers have to test
    // getXml and not just the record pointer. The empty File below is the case that gives null.
    auto record = XmlEdit::getFor (writeEdit ("Other.quorvelleedit", "<PROJECT><TRACK/></PROJECT>"));
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getXml(), nullptr);
    EXPECT_EQ (record->numTracks, 0);

    auto broken = XmlEdit::getFor (writeEdit ("Broken.quorvelleedit", "<<<"));
    EXPECT_EQ (broken->getXml(), nullptr);
    EXPECT_EQ (XmlEdit::getFor ({}), nullptr);
}

TEST_F (XmlEditTest, ANewRecordTakesTheDocumentItIsGivenAndAnExistingOneLeavesItAlone)
{
    // The file says one thing and the document given another: the new record reads the
    // document, not the file.
    auto f = writeEdit ("Given.quorvelleedit", "<EDIT><TRACK name=\"On disk\"/></EDIT>");
    auto given = juce::parseXML ("<EDIT><TRACK name=\"Given 1\"/><TRACK name=\"Given 2\"/></EDIT>");
    ASSERT_NE (given, nullptr);

    // The unique_ptr goes in by address so that the call can settle who owns the document: a new
    // record moves it out and leaves null, an existing one leaves it with the caller.
    auto record = XmlEdit::getFor (f, 3.0, &given);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (given, nullptr);
    ASSERT_NE (record->getXml(), nullptr);
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Given 1", "Given 2" }));
    EXPECT_DOUBLE_EQ (record->lengthAtRefresh, 3.0);

    auto another = juce::parseXML ("<EDIT><TRACK name=\"Another\"/></EDIT>");
    // Kept as a raw pointer so that the check after the call can tell that the very same document
    // is still owned here.
    auto* anotherElement = another.get();
    EXPECT_EQ (XmlEdit::getFor (f, 0.0, &another), record);
    EXPECT_EQ (another.get(), anotherElement);
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Given 1", "Given 2" }));

    // A given document that is no edit leaves a new record without one, as such a file would.
    auto g = writeEdit ("NotAnEdit.quorvelleedit", "<EDIT><TRACK/></EDIT>");
    auto project = juce::parseXML ("<PROJECT><TRACK/></PROJECT>");
    // The file itself holds an edit, so the null document below shows that the file is not read as
    // a fallback when the given one is refused.
    auto other = XmlEdit::getFor (g, 0.0, &project);
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getXml(), nullptr);
    EXPECT_EQ (other->numTracks, 0);
}

namespace
{
    /** Every part of a record's summary, as text, so that two records can be compared
        in one go and a difference shows where it is.
    */
    juce::String describeSummary (const XmlEdit& r)
    {
        // A field left out here is one in which the two readers could differ unnoticed, so a new
        // part of the summary has to be added to this text. The document itself is not described,
        // since asking for it would make a record built from a tree parse its text.
        juce::StringArray parts;
        auto ids = [] (const juce::Array<ProjectItemID>& a)
        {
            juce::StringArray s;

            for (auto& id : a)
                s.add (id.toString());

            return s.joinIntoString (",");
        };

        parts.add ("change " + juce::String (r.lastSignificantChange));
        parts.add ("tracks " + juce::String (r.numTracks) + "/" + juce::String (r.numAudioTracks));
        parts.add ("names " + r.trackNames.joinIntoString ("|"));
        // Bits print highest first and without leading zeros, so track 0 is the rightmost digit:
        // audio tracks at 0, 3 and 4 read as 11001.
        parts.add ("flags " + r.audioTrackFlags.toString (2) + " " + r.muteFlags.toString (2) + " "
                     + r.soloFlags.toString (2) + " " + r.soloIsolateFlags.toString (2));
        parts.add ("ids " + ids (r.trackIDs) + " nested " + ids (r.nestedEdits) + " sources " + ids (r.clipSources));
        parts.add ("length " + juce::String (r.lengthAtRefresh) + " marks " + juce::String (r.markIn) + "-"
                     + juce::String (r.markOut) + (r.marksSet ? " set" : ""));
        parts.add ("tempo " + juce::String (r.tempo) + " " + juce::String (r.timeSigNumerator) + "/"
                     + juce::String (r.timeSigDenominator) + " pitch " + juce::String (r.pitch));

        for (auto& m : r.markers)
            parts.add ("marker " + m.name + " " + m.colour.toString() + " " + juce::String (m.start) + "-" + juce::String (m.end));

        return parts.joinIntoString ("\n");
    }
}

TEST_F (XmlEditTest, ASummaryReadFromTheTreeAsReadIsTheOneReadFromTheElements)
{
    // Names in other letter cases, flags and numbers in the forms the element reader
    // reads its own way, settings missing or empty, tracks inside folders.
    const char* documents[] =
    {
        "<EDIT lastSignificantChange=\"1a2b\"><VIEWSTATE markIn=\"1.5\" markOut=\"4\"/>"
          "<TEMPOSEQUENCE><TEMPO bpm=\"96\"/><TIMESIG numerator=\"3\" denominator=\"8\"/></TEMPOSEQUENCE>"
          "<PITCHSEQUENCE><PITCH pitch=\"62\"/></PITCHSEQUENCE>"
          "<TRACK mediaId=\"1/10\" mute=\"1\"><CLIP type=\"edit\" source=\"1/20\"/><CLIP type=\"wave\" source=\"1/21\"/><CLIP type=\"midi\"/></TRACK>"
          "<MARKERTRACK mediaId=\"1/11\"><CLIP name=\"Verse\" colour=\"ffff0000\" start=\"2\" length=\"3\"/>"
          "<CLIP name=\"Empty\" start=\"5\" length=\"0\"/><CLIP start=\"6\" length=\"1\"/></MARKERTRACK>"
          "<FOLDERTRACK name=\"Group\" solo=\"1\"><TRACK name=\"Inner\" soloIsolate=\"1\"/></FOLDERTRACK><TRACK/><CLICKTRACK/></EDIT>",
        "<edit lastSignificantChange=\"ff\"><viewState markIn=\" 2\" markOut=\"2.0\"/><tempoSequence><Tempo bpm=\"1e2\"/>"
          "<timesig numerator=\"x\"/></tempoSequence><pitchsequence><pitch/></pitchsequence>"
          "<Track name=\"a\" mute=\"yes\" solo=\" true\" soloIsolate=\"0\"/><track mute=\"T\" solo=\"no\" soloIsolate=\"Y\"/>"
          "<markerTrack><clip name=\"\" colour=\"\" start=\"1\" length=\"2\"/><CLIP colour=\"12\" start=\"x\" length=\"-1\"/></markerTrack>"
          "<tempotrack name=\"T\"/><FolderTrack><foldertrack><TRACK><CLIP type=\"Edit\" source=\"3/4\"/></TRACK></foldertrack></FolderTrack></edit>",
        "<EDIT lastSignificantChange=\"\"><TEMPOSEQUENCE/><PITCHSEQUENCE/><VIEWSTATE/><TRACK mediaId=\"junk\"><CLIP source=\"\"/></TRACK></EDIT>",
        "<PROJECT lastSignificantChange=\"5\"><TRACK name=\"not an edit\"/></PROJECT>",
    };

    for (auto* text : documents)
    {
        SCOPED_TRACE (text);
        auto f = writeEdit ("Summary.quorvelleedit", text);

        auto fromElements = XmlEdit::getFor (f);
        ASSERT_NE (fromElements, nullptr);
        // Turned into text at once, so that the record can be let go while its summary is kept for
        // the comparison.
        const auto expected = describeSummary (*fromElements);
        // Let go before the tree is read: with this record still held, the next request for the
        // file would return it and the test would compare it with itself. fromTree ends with each
        // round, which matters for the same reason, as the documents share one file name.
        fromElements = nullptr;

        auto parsed = SafeXmlParser::parseTextToTree (text);
        ASSERT_TRUE (parsed.tree.isValid());
        juce::String documentText (text);
        auto fromTree = XmlEdit::getForTreeAsRead (f, parsed.tree, documentText);
        ASSERT_NE (fromTree, nullptr);
        EXPECT_EQ (describeSummary (*fromTree), expected);
    }
}

TEST_F (XmlEditTest, ARecordMadeFromTheTreeAsReadParsesItsTextWhenTheDocumentIsAskedFor)
{
    const juce::String text ("<EDIT><TRACK name=\"Drums\" mute=\"1\"><CLIP type=\"wave\" start=\"1\" length=\"2\"/></TRACK></EDIT>");
    auto f = writeEdit ("Kept.quorvelleedit", "<EDIT><TRACK name=\"On disk\"/></EDIT>");
    auto tree = SafeXmlParser::parseTextToTree (text).tree;

    // A copy, because the record takes the text it is given and the original is needed below to
    // build the expected document.
    auto kept = text;
    auto record = XmlEdit::getForTreeAsRead (f, tree, kept);
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (kept.isEmpty());
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Drums" }));

    // The document is the text's, not the file's, and stays the one object once made.
    auto expected = juce::parseXML (text);
    auto* document = record->getXml();
    ASSERT_NE (document, nullptr);
    // With false, the attributes have to agree in their order as well as in their values.
    EXPECT_TRUE (document->isEquivalentTo (expected.get(), false));
    EXPECT_EQ (record->getXml(), document);

    // An existing record is left as it is, and so is the text offered.
    auto other = juce::String ("<EDIT><TRACK name=\"Other\"/></EDIT>");
    EXPECT_EQ (XmlEdit::getForTreeAsRead (f, SafeXmlParser::parseTextToTree (other).tree, other), record);
    EXPECT_TRUE (other.isNotEmpty());
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Drums" }));

    // A refresh reads the summary from the document; text given later replaces it.
    record->setXmlText (other, 7.0);
    // Putting in new text and reading the summary from it are two steps, and the names checked
    // next come from this one. The document pointer taken earlier is not used past this point,
    // since the record now answers with another document.
    record->updateInfoFromXml();
    EXPECT_EQ (record->trackNames, juce::StringArray ({ "Other" }));
    EXPECT_DOUBLE_EQ (record->lengthAtRefresh, 7.0);
    ASSERT_NE (record->getXml(), nullptr);
    EXPECT_EQ (record->getXml()->getChildByName ("TRACK")->getStringAttribute ("name"), "Other");

    // A tree that is not an edit gives a new record without a document, and keeps its text.
    auto g = writeEdit ("Project.quorvelleedit", "<PROJECT/>");
    auto projectText = juce::String ("<PROJECT><TRACK/></PROJECT>");
    auto project = XmlEdit::getForTreeAsRead (g, SafeXmlParser::parseTextToTree (projectText).tree, projectText);
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->getXml(), nullptr);
    EXPECT_EQ (project->numTracks, 0);
    EXPECT_TRUE (projectText.isNotEmpty());
}
