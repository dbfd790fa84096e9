// Loading edit files that were made to hurt: nesting that would overflow the parser's
// stack, DOCTYPEs that name other files, and far more tracks or plug-ins than an edit
// may hold.

#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditLoadLimits.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;
using quorvelle_test::TestCallouts;

namespace
{
    class EditFileSafetyTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        juce::File writeEdit (const juce::String& text)
        {
            auto file = temp.folder.getChildFile ("Song.quorvelleedit");
            file.replaceWithText (text);
            return file;
        }

        std::unique_ptr<Edit> loadEdit (const juce::String& text)
        {
            return std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, writeEdit (text));
        }

        static juce::String wholeTree (const Edit& edit)
        {
            return edit.state.toXmlString();
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    int countFilterStates (const juce::ValueTree& owner)
    {
        int n = 0;

        for (const auto& child : owner)
            n += child.hasType (ModelIds::FILTER) ? 1 : 0;

        return n;
    }
}

TEST_F (EditFileSafetyTest, DeeplyNestedFileGivesANewEditAndIsKept)
{
    const auto text = "<EDIT>" + repeated ("<TRACK>", 30000) + repeated ("</TRACK>", 30000) + "</EDIT>";

    CapturingLogger logger;
    auto edit = loadEdit (text);

    EXPECT_TRUE (edit->loadedFromUnreadableFile());
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);   // a new edit's one track
    EXPECT_TRUE (logger.contains ("nested too deep")) << logger.getLines().joinIntoString ("\n");
    EXPECT_EQ (edit->getLoadFault(), Edit::LoadFault::unreadable);
    EXPECT_EQ (edit->getLoadFaultDescription(), "elements nested too deep");

    auto kept = edit->preserveUnreadableOriginal();
    EXPECT_EQ (kept.loadFileAsString(), text);
}

TEST_F (EditFileSafetyTest, AnEmptyFileIsANewEditNotAnUnreadableOne)
{
    // A project makes each new edit as an empty file before it is first opened.
    CapturingLogger logger;
    auto edit = loadEdit ({});
    const auto file = temp.folder.getChildFile ("Song.quorvelleedit");

    EXPECT_FALSE (edit->loadedFromUnreadableFile());
    EXPECT_EQ (edit->getLoadFault(), Edit::LoadFault::none);
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);
    EXPECT_FALSE (logger.contains ("*** ERROR")) << logger.getLines().joinIntoString ("\n");

    ASSERT_TRUE (edit->save (false, false, true, false));
    EXPECT_GT (file.getSize(), 0);
    EXPECT_TRUE (temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*").isEmpty());
}

TEST_F (EditFileSafetyTest, ADoctypeNeverReadsTheFilesItNames)
{
    auto markerFile = temp.folder.getChildFile ("names.dtd");
    markerFile.replaceWithText ("<!ENTITY t \"QVMARKER-5519\">");

    // The first line of the password file is one token: a parameter entity that names
    // the file puts it in the place of t's value.
    const auto passwdFirstLine = juce::File ("/etc/passwd").loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (passwdFirstLine.isNotEmpty() && ! passwdFirstLine.containsChar (' '));

    struct Case { juce::String doctype, secret; };
    const Case cases[] =
    {
        { "<!DOCTYPE EDIT SYSTEM \"" + markerFile.getFullPathName() + "\">", "QVMARKER-5519" },
        { "<!DOCTYPE EDIT [<!ENTITY % p SYSTEM \"" + markerFile.getFullPathName() + "\"> %p; ]>", "QVMARKER-5519" },
        { "<!DOCTYPE EDIT [<!ENTITY % p SYSTEM \"/etc/passwd\"> <!ENTITY t %p; > ]>", passwdFirstLine },
    };

    for (auto& c : cases)
    {
        auto edit = loadEdit (c.doctype + "<EDIT><TRACK name=\"&t;\" mediaId=\"0/5\"/></EDIT>");

        EXPECT_FALSE (wholeTree (*edit).contains (c.secret)) << c.doctype;
        EXPECT_FALSE (edit->loadedFromUnreadableFile()) << c.doctype;

        // The file's own content still loads.
        auto tracks = edit->getTracksOfType<AudioTrack>();
        ASSERT_EQ (tracks.size(), 1) << c.doctype;
        EXPECT_EQ (tracks[0]->itemID, ProjectItemID (0, 5));
        EXPECT_FALSE (tracks[0]->getName().contains (c.secret));
    }

    // The shared record of another edit's file reads it the same way.
    writeEdit (cases[0].doctype + "<EDIT><TRACK name=\"&t;\"/></EDIT>");
    auto record = XmlEdit::getFor (temp.folder.getChildFile ("Song.quorvelleedit"));
    ASSERT_NE (record, nullptr);
    ASSERT_EQ (record->trackNames.size(), 1);
    EXPECT_FALSE (record->trackNames[0].contains ("QVMARKER"));
}

TEST_F (EditFileSafetyTest, TracksBeyondTheLimitAreNotReadAndTheUserIsTold)
{
    // Up to the limits, nothing goes and nothing is said.
    struct Case { juce::String body; int audioTracks; };
    const Case cases[] =
    {
        // Exactly the limit, with the edit's own tracks present.
        { "<TEMPOTRACK/><MARKERTRACK trackType=\"0\"/><MARKERTRACK trackType=\"1\"/><MARKERTRACK trackType=\"2\"/>"
            + repeated ("<TRACK/>", Edit::maxNumTracks - 4), Edit::maxNumTracks - 4 },
        // Full lists of plug-ins.
        { "<TRACK>" + repeated ("<FILTER type=\"volume\"/>", AudioFilterList::maxNumTrackFilters) + "</TRACK>"
            "<MASTERFILTERS>" + repeated ("<FILTER type=\"volume\"/>", AudioFilterList::maxNumMasterFilters) + "</MASTERFILTERS>", 1 },
    };

    for (auto& c : cases)
    {
        auto edit = loadEdit ("<EDIT>" + c.body + "</EDIT>");
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), c.audioTracks);
        EXPECT_FALSE (edit->loadedFromUnreadableFile());
        EXPECT_EQ (edit->preserveUnreadableOriginal(), juce::File());
    }

    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());

    // Beyond them, the file is cut. The tempo and three marker tracks that the file
    // lacks are added by the edit beyond the limit, as for any file.
    const int fileTracks = 100000;
    const int expectedAudioTracks = Edit::maxNumTracks;

    CapturingLogger logger;
    auto edit = loadEdit ("<EDIT>" + repeated ("<TRACK/>", fileTracks) + "</EDIT>");

    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), expectedAudioTracks);
    EXPECT_EQ (edit->getTotalNumTracks(), Edit::maxNumTracks + 4);
    EXPECT_TRUE (edit->loadedFromUnreadableFile());   // so that the complete file is kept at the first save

    bool logged = false;

    for (auto& line : logger.getLines())
        logged = logged || (line.startsWith ("*** ERROR: ") && line.contains ("100000 tracks")
                             && line.contains ("first " + juce::String (expectedAudioTracks)));

    EXPECT_TRUE (logged) << logger.getLines().joinIntoString ("\n");
    EXPECT_EQ (edit->getLoadFault(), Edit::LoadFault::loadedInPart);
    EXPECT_TRUE (edit->getLoadFaultDescription().contains ("100000 tracks")) << edit->getLoadFaultDescription();

    // The user's own edit is reported by whoever opened it; an edit read only to render or
    // inspect the file says so in a bubble.
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
    {
        Edit inspected (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, temp.folder.getChildFile ("Song.quorvelleedit"));
        EXPECT_EQ (inspected.getLoadFault(), Edit::LoadFault::loadedInPart);
    }
    ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains ("\"Song\""));

    // Nothing more fits, and the loaded part works as an edit.
    EXPECT_EQ (edit->insertNewAudioTrack ({}, nullptr), nullptr);

    for (int i = 0; i < 5; ++i)
        edit->state.removeChild (edit->getTracksOfType<AudioTrack>().getLast()->state, nullptr);

    EXPECT_NE (edit->insertNewAudioTrack ({}, nullptr), nullptr);
}

TEST_F (EditFileSafetyTest, TheTreeTellsWhetherTheLimitsWouldCutAnything)
{
    // Loading takes the tree as read only when nothing would be cut: the check on the
    // tree must answer as cutting the elements does, on each side of each limit.
    const auto tracks = [] (int n) { return repeated ("<TRACK/>", n); };
    const auto filters = [] (int n) { return repeated ("<FILTER type=\"volume\"/>", n); };
    const auto ownTracks = juce::String ("<TEMPOTRACK/><MARKERTRACK trackType=\"0\"/><MARKERTRACK trackType=\"1\"/><MARKERTRACK trackType=\"2\"/>");
    const int max = Edit::maxNumTracks;

    const juce::String bodies[] =
    {
        tracks (max), tracks (max + 1), ownTracks + tracks (max), ownTracks + tracks (max + 1),
        "<TEMPOTRACK/><TEMPOTRACK/>" + tracks (max), "<TEMPOTRACK/><TEMPOTRACK/>" + tracks (max - 1),
        "<MARKERTRACK trackType=\"7\"/><MARKERTRACK/>" + tracks (max), "<MARKERTRACK trackType=\"x\"/><MARKERTRACK trackType=\"2\"/>" + tracks (max),
        "<FOLDERTRACK>" + tracks (max) + "</FOLDERTRACK>", "<FOLDERTRACK>" + tracks (max - 1) + "</FOLDERTRACK>",
        // A track's track children are tracks only beside a sub-track kind.
        "<TRACK><MARKERTRACK/>" + repeated ("<TEMPOTRACK/>", max) + "</TRACK>",
        "<TRACK><TRACK/>" + repeated ("<TEMPOTRACK/>", max) + "</TRACK>",
        "<TRACK>" + filters (AudioFilterList::maxNumTrackFilters) + "</TRACK>",
        "<TRACK>" + filters (AudioFilterList::maxNumTrackFilters + 1) + "</TRACK>",
        "<TRACK><CLIP>" + filters (AudioFilterList::maxNumClipFilters) + "</CLIP></TRACK>",
        "<TRACK><CLIP>" + filters (AudioFilterList::maxNumClipFilters + 1) + "</CLIP></TRACK>",
        "<TRACK><clip>" + filters (9) + "</clip><CLIP>" + filters (3) + "<OTHER/></CLIP></TRACK>",
        "<FOLDERTRACK><TRACK><CLIP>" + filters (AudioFilterList::maxNumClipFilters + 1) + "</CLIP></TRACK></FOLDERTRACK>",
        "<MASTERFILTERS>" + filters (AudioFilterList::maxNumMasterFilters) + "</MASTERFILTERS><MASTERFILTERS>" + filters (9) + "</MASTERFILTERS>",
        "<MASTERFILTERS>" + filters (AudioFilterList::maxNumMasterFilters + 1) + "</MASTERFILTERS>",
        "<OTHER>" + tracks (max + 1) + filters (40) + "</OTHER>",
    };

    int cut = 0;

    for (auto& body : bodies)
    {
        SCOPED_TRACE (body.substring (0, 80));
        auto xml = juce::parseXML ("<EDIT>" + body + "</EDIT>");
        ASSERT_NE (xml, nullptr);
        const auto tree = juce::ValueTree::fromXml (*xml);
        const bool dropped = EditLoadLimits::apply (*xml).anythingDropped();
        EXPECT_EQ (EditLoadLimits::wouldCut (tree), dropped);
        cut += dropped ? 1 : 0;
    }

    EXPECT_EQ (cut, 10);   // the table holds both sides
}

TEST_F (EditFileSafetyTest, WhatIsLeftOutAsTheFileIsReadIsWhatCuttingTheDocumentLeavesOut)
{
    // Tracks and plug-ins beyond the limits are left out as the text is read. Where the
    // reading says it cut as cutting the whole document does, the tree and the counts
    // are that cut's; where it cannot tell (tracks out of the edit's order with a cut,
    // a marker track found to be a track only later, something left out that needs
    // converting), it says so, and loading cuts the whole document instead.
    const auto tracks = [] (int n) { return repeated ("<TRACK/>", n); };
    const auto filters = [] (int n) { return repeated ("<FILTER type=\"volume\"/>", n); };
    const auto ownTracks = juce::String ("<TEMPOTRACK/><MARKERTRACK trackType=\"0\"/><MARKERTRACK trackType=\"1\"/><MARKERTRACK trackType=\"2\"/>");
    const int max = Edit::maxNumTracks;

    struct Case { juce::String body; bool exact; };
    const Case cases[] =
    {
        { tracks (max + 10), true },
        { ownTracks + tracks (max + 1), true },
        { "<TEMPOTRACK/><TEMPOTRACK/>" + tracks (max), true },
        { tracks (max) + "<TEMPOTRACK/><TEMPOTRACK/>", false },
        { tracks (5) + "<TEMPOTRACK/><MARKERTRACK/>", true },
        { "<MARKERTRACK trackType=\"7\"/><MARKERTRACK/><MARKERTRACK trackType=\"base64:MQ==\"/>" + tracks (max), true },
        { tracks (max - 1) + "<FOLDERTRACK><TRACK><TRACK/><MARKERTRACK/></TRACK><TRACK/></FOLDERTRACK><TRACK/>", true },
        { tracks (max) + "<FOLDERTRACK><TRACK><MARKERTRACK/></TRACK><CLIP><TRACK/></CLIP></FOLDERTRACK>", true },
        { "<TRACK><MARKERTRACK/>" + repeated ("<TEMPOTRACK/>", max) + "</TRACK>", true },
        { "<TRACK><TRACK/>" + repeated ("<TEMPOTRACK/>", max) + "</TRACK>", true },
        { "<TRACK><MARKERTRACK/><TRACK/>" + tracks (max) + "</TRACK>", false },
        { "<TRACK>" + filters (AudioFilterList::maxNumTrackFilters + 3) + "<CLIP>" + filters (AudioFilterList::maxNumClipFilters + 2)
            + "</CLIP></TRACK><MASTERFILTERS>" + filters (AudioFilterList::maxNumMasterFilters + 1) + "</MASTERFILTERS><MASTERFILTERS>"
            + filters (9) + "</MASTERFILTERS>", true },
        { "<TRACK><clip>" + filters (9) + "</clip><CLIP>" + filters (3) + "<OTHER/></CLIP></TRACK>", true },
        { "<OTHER>" + tracks (max + 1) + filters (40) + "</OTHER>", true },
        // Left out, but needing a conversion that runs before the cut.
        { tracks (max) + "<TRACK parentId=\"0/1\"/>", false },
        { tracks (max) + "<TRACK><FILTER type=\"auxsend\" gain=\"-3\"/></TRACK>", false },
        { tracks (max) + "<TRACK><CLIP type=\"midi\"><MIDISEQUENCE><NOTE p=\"60\"/></MIDISEQUENCE></CLIP></TRACK>", false },
        { tracks (max) + "<TRACK><CLIP type=\"midi\"><MIDISEQUENCE ver=\"1\"><NOTE p=\"60\"/></MIDISEQUENCE></CLIP></TRACK>", true },
        { "<TRACK>" + filters (AudioFilterList::maxNumTrackFilters) + "<FILTER type=\"auxsend\" gain=\"1\"/></TRACK>", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.body.substring (0, 120));
        const auto text = "<EDIT>" + c.body + "</EDIT>";
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        const auto expected = EditLoadLimits::apply (*xml);
        const auto expectedTree = juce::ValueTree::fromXml (*xml);

        EditLoadLimits::CuttingFilter cutter;
        auto read = SafeXmlParser::parseTextToTree (text, &cutter);
        ASSERT_TRUE (read.filtered);
        EXPECT_EQ (cutter.isExact(), c.exact);

        if (cutter.isExact())
        {
            EXPECT_TRUE (read.tree.isEquivalentTo (expectedTree)) << read.tree.toXmlString().substring (0, 400);
            EXPECT_EQ (cutter.getResult().numTracksInFile, expected.numTracksInFile);
            EXPECT_EQ (cutter.getResult().numTracksDropped, expected.numTracksDropped);
            EXPECT_EQ (cutter.getResult().numFiltersDropped, expected.numFiltersDropped);
        }
    }
}

TEST_F (EditFileSafetyTest, ATrackBeyondTheLimitThatNamesItsFolderIsNestedBeforeTheEditIsCut)
{
    // Nested into its folder by its "parentId", the last track of the file comes right
    // after the folder, where it fits: the edit is cut after the conversion moved it.
    juce::String body ("<FOLDERTRACK mediaId=\"0/1\" name=\"folder\"/>");

    for (int i = 0; i < Edit::maxNumTracks; ++i)
        body << "<TRACK name=\"t" << i << "\"/>";

    body << "<TRACK name=\"late\" parentId=\"0/1\"/>";
    auto edit = loadEdit ("<EDIT>" + body + "</EDIT>");

    auto folder = edit->state.getChildWithProperty (ModelIds::name, "folder");
    ASSERT_TRUE (folder.isValid());
    EXPECT_TRUE (folder.getChildWithProperty (ModelIds::name, "late").isValid());
    EXPECT_FALSE (edit->state.getChildWithProperty (ModelIds::name, "t" + juce::String (Edit::maxNumTracks - 2)).isValid());
    EXPECT_TRUE (edit->state.getChildWithProperty (ModelIds::name, "t" + juce::String (Edit::maxNumTracks - 3)).isValid());
    EXPECT_TRUE (edit->loadedFromUnreadableFile());
}

TEST_F (EditFileSafetyTest, PluginsBeyondTheirListsLimitsAreNotRead)
{
    const int filePlugins = 100000;

    CapturingLogger logger;
    auto edit = loadEdit ("<EDIT><TRACK mediaId=\"0/7\">" + repeated ("<FILTER type=\"volume\"/>", filePlugins)
                            + "<CLIP type=\"midi\" start=\"0\" length=\"1\">" + repeated ("<FILTER type=\"volume\"/>", 9) + "</CLIP>"
                            + "</TRACK><MASTERFILTERS>" + repeated ("<FILTER type=\"volume\"/>", 10) + "</MASTERFILTERS></EDIT>");

    auto* track = dynamic_cast<AudioTrack*> (edit->findTrackForID (ProjectItemID (0, 7)));
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (countFilterStates (track->state.getChildWithName (ModelIds::CLIP)), AudioFilterList::maxNumClipFilters);
    EXPECT_EQ (countFilterStates (track->state), AudioFilterList::maxNumTrackFilters);
    ASSERT_NE (track->getFilterList(), nullptr);
    EXPECT_EQ (track->getFilterList()->size(), AudioFilterList::maxNumTrackFilters);
    EXPECT_EQ (countFilterStates (edit->state.getChildWithName (ModelIds::MASTERFILTERS)), AudioFilterList::maxNumMasterFilters);

    // 99,984 on the track, 4 on the clip, 6 on the master list.
    const int expectedDropped = (filePlugins - 16) + (9 - 5) + (10 - 4);
    EXPECT_TRUE (logger.contains (juce::String (expectedDropped) + " plug-ins")) << logger.getLines().joinIntoString ("\n");
    EXPECT_TRUE (edit->loadedFromUnreadableFile());
    EXPECT_EQ (edit->getLoadFault(), Edit::LoadFault::loadedInPart);
    EXPECT_TRUE (edit->getLoadFaultDescription().contains (juce::String (expectedDropped) + " plug-ins")) << edit->getLoadFaultDescription();
}

TEST_F (EditFileSafetyTest, SavingAPartlyLoadedEditKeepsTheCompleteFile)
{
    const auto text = "<EDIT>" + repeated ("<TRACK/>", Edit::maxNumTracks + 10) + "</EDIT>";
    auto edit = loadEdit (text);
    const auto file = temp.folder.getChildFile ("Song.quorvelleedit");

    ASSERT_TRUE (edit->loadedFromUnreadableFile());
    ASSERT_TRUE (edit->save (false, false, true, false));

    auto kept = temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), text);

    // The saved edit is the part that was loaded; a second save keeps no second copy.
    auto reloaded = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    EXPECT_FALSE (reloaded->loadedFromUnreadableFile());
    EXPECT_EQ (reloaded->getTotalNumTracks(), Edit::maxNumTracks + 4);

    ASSERT_TRUE (edit->save (false, false, true, false));
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*").size(), 1);
}
