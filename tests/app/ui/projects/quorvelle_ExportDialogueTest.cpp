// The "Create Archive" dialog: the rows each export type shows (the compression only for
// an archive, the handles and library files only for one edit), painted in both schemes,
// and the destination a typed or chosen path gives, or the message a relative one gets.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/projects/ExportDialogue.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives the archive dialog without putting it on screen: the tests set its properties by
    // label, then read back its rows, its destination members and the files on disk. Every test
    // gets a fresh project holding one edit item, under the temporary folder of the look-and-feel
    // fixture it builds on. Message boxes and file choosers are met by the responder, which
    // records each request and hands out answers queued beforehand. The last test leaves the
    // dialog out and calls the export function itself.
    class ExportDialogueTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            projects.setUp (temp.folder.getChildFile ("projects"));
            item = createEditItem (*projects.project, "archive");
            // A fatal failure here keeps the test body from running, so the tests use the item
            // without checking it again.
            ASSERT_NE (item, nullptr);
        }

        void TearDown() override
        {
            // The reference is dropped before the projects go, and the base fixture goes last, the
            // reverse of the order in SetUp.
            item = nullptr;
            projects.tearDown();
            LookAndFeelTest::TearDown();
        }

        static DialogueContentPane* paneOf (ExportDialogue& d)
        {
            // Gives null when the content is missing or of another type, so callers check the
            // result.
            return dynamic_cast<DialogueContentPane*> (d.getContentComponent());
        }

        /** The rows of the dialog's content, in grid order, by label. */
        static juce::StringArray rowsOf (ExportDialogue& d)
        {
            // The result follows the order of this list, not that of the panel's children:
            // comparisons show which rows exist, not where they stand. A row whose label is not
            // listed here goes unnoticed, so a new row needs its label added.
            const char* const labels[] = { "Export Type", "Destination", "Handle Size", "Compression",
                                           "Include Files from Library Projects" };
            juce::StringArray shown;

            if (auto* pane = paneOf (d))
                for (auto* label : labels)
                    for (auto* c : pane->propertyPanel.getChildren())
                        if (auto* row = dynamic_cast<PropertyComp*> (c); row != nullptr && row->propertyID == PropertyID (label))
                            shown.addIfNotAlreadyThere (label);

            return shown;
        }

        EditTabProjects projects;
        ProjectItem::Ptr item;
    };
}

TEST_F (ExportDialogueTest, EachExportTypeShowsItsRowsAndTheDialogPaintsInBothSchemes)
{
    ExportDialogue dialogue (item, projects.project, false);
    EXPECT_EQ (rowsOf (dialogue), juce::StringArray ({ "Export Type", "Destination", "Handle Size", "Compression",
                                                       "Include Files from Library Projects" }));
    EXPECT_EQ (dialogue.getProperty ("Handle Size").toString(), "Use handles of 1 second");
    EXPECT_TRUE ((bool) dialogue.getProperty ("Include Files from Library Projects"));

    dialogue.setProperty ("Export Type", "Export as files in a directory");
    EXPECT_EQ (rowsOf (dialogue), juce::StringArray ({ "Export Type", "Destination", "Handle Size",
                                                       "Include Files from Library Projects" }));

    // An unknown type changes nothing.
    dialogue.setProperty ("Export Type", "Export by carrier pigeon");
    EXPECT_EQ (dialogue.getProperty ("Export Type").toString(), "Export as files in a directory");

    // No item and a last argument of true stand for the whole project, which drops the two rows
    // that concern a single edit.
    ExportDialogue whole (nullptr, projects.project, true);
    EXPECT_EQ (rowsOf (whole), juce::StringArray ({ "Export Type", "Destination", "Compression" }));

    const auto schemes = getColourSchemes();

    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (schemes[s].name);
        applyColourScheme (schemes[s]);
        // Built after the scheme is applied, and anew in each pass, so no colours carry over from
        // the pass before.
        ExportDialogue shown (item, projects.project, false);
        auto* pane = paneOf (shown);
        ASSERT_NE (pane, nullptr);
        pane->setLookAndFeel (s == 0 ? &dark() : &light());
        // The expected size is 612 by 250 pixels, whichever scheme is applied.
        EXPECT_EQ (pane->getWidth(), 12 * 50 + 12);
        EXPECT_EQ (pane->getHeight(), 8 * 24 + 58);
        ASSERT_EQ (pane->buttonHolder.buttons.size(), 2);
        EXPECT_EQ (pane->buttonHolder.buttons[1]->getName(), "Create Archive");

        const auto image = paintComponent (*pane, schemeColours.containerBackground);
        saveScreenshot (image, "create archive dialog " + schemes[s].name);
        // The image covers the whole pane, so the panel's bounds are first converted to the pane's
        // coordinates.
        EXPECT_GT (countPixelsUnlike (image, pane->getLocalArea (&pane->propertyPanel, pane->propertyPanel.getLocalBounds()),
                                      schemeColours.containerBackground, 40), 500) << "no rows painted";
        // The pane does not own its look and feel, so it lets go of it before the dialog is
        // destroyed at the end of the pass.
        pane->setLookAndFeel (nullptr);
    }
}

TEST_F (ExportDialogueTest, ATypedDestinationBecomesTheArchiveOrTheFolderAndARelativeOneIsRefused)
{
    ExportDialogue dialogue (item, projects.project, false);
    const auto folder = temp.folder.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());

    // Archive mode: any extension becomes ".qvlarch"; its folder is remembered.
    dialogue.setProperty ("Destination", folder.getChildFile ("Mix.wav").getFullPathName());
    EXPECT_EQ (dialogue.archiveFile, folder.getChildFile ("Mix.qvlarch"));
    EXPECT_EQ (dialogue.destinationFolder, folder);
    EXPECT_EQ (GlobalFunctions::getProperty ("lastExportFolder", {}).toString(), folder.getFullPathName());

    // Folder mode: the archive keeps its name in the new folder.
    dialogue.setProperty ("Export Type", "Export as files in a directory");
    const auto other = temp.folder.getChildFile ("elsewhere");
    dialogue.setProperty ("Destination", other.getFullPathName());
    EXPECT_EQ (dialogue.getProperty ("Destination").toString(), other.getFullPathName());
    EXPECT_EQ (dialogue.archiveFile, other.getChildFile ("Mix.qvlarch"));

    // A relative path would land wherever the program runs: refused with a message.
    const auto boxes = responder.boxes.size();
    dialogue.setProperty ("Destination", "relative/place");
    // Fatal, because the next line reads the last box; comparing with the earlier count shows that
    // this one path raised exactly one message.
    ASSERT_EQ (responder.boxes.size(), boxes + 1);
    EXPECT_EQ (responder.boxes.back().message, "The destination must be a full path");
    // The refused path leaves the folder typed in the step before in place.
    EXPECT_EQ (dialogue.destinationFolder, other);

    // Browsing asks for a folder in folder mode and takes the choice.
    responder.fileAnswers.push_back ({ folder });
    // This value is a request to open the chooser, not a path. The answer must be queued before
    // the call, since the checks below expect the choice to be taken by the time it returns.
    dialogue.setProperty ("Destination", "$browse");
    ASSERT_FALSE (responder.fileRequests.empty());
    EXPECT_EQ (responder.fileRequests.back().title, "Select destination directory");
    EXPECT_EQ (dialogue.destinationFolder, folder);

    // A new dialogue starts in the folder last used, with a number not yet taken.
    ASSERT_TRUE (folder.getChildFile (item->getName() + " Archive 1.qvlarch").replaceWithText ("taken"));
    ExportDialogue next (item, projects.project, false);
    EXPECT_EQ (next.archiveFile, folder.getChildFile (item->getName() + " Archive 2.qvlarch"));
}

TEST_F (ExportDialogueTest, AWholeProjectTakesWhatItsEditsUseFromOtherProjectsAlong)
{
    // The project's edit plays a recording of another listed project.
    auto other = createListedProject (*projects.manager, temp.folder.getChildFile ("elsewhere"), "Other");
    ASSERT_NE (other, nullptr);
    const auto take = other->getProjectFolder().getChildFile ("Riff.wav");
    {
        juce::AudioBuffer<float> b (1, 4410);
        // A new buffer's samples are not initialised, so they are cleared to silence. The 4410
        // samples at 44100 Hz last 0.1 seconds, the length of the clip inserted below.
        b.clear();
        juce::WavAudioFormat wav;
        // The writer takes over the stream. The enclosing block destroys it, which completes the
        // file, before the project item is made from that file.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (take), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    auto riff = other->createNewItem (take, "wave", "Riff", {}, ProjectItem::recorded, true);
    ASSERT_NE (riff, nullptr);
    {
        Edit edit (item->getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);
        edit.ensureNumberOfAudioTracks (1);
        auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
        // The clip refers to its recording by the ID of the other project's item, the link that
        // the export has to replace.
        ASSERT_NE (insertNewClipWithNewID (*track, "Riff", TrackItem::Type::wave, riff->getID(), false, false, 0.0, 0.1, 0.0, {}),
                   nullptr);
        // The edit must be on disk before the export, as only the project is passed on, not this
        // object.
        ASSERT_TRUE (edit.writeToFile (item->getSourceFile()));
    }

    // A sibling of both project folders, so the search below finds copies only and not the
    // original recording.
    const auto dest = temp.folder.getChildFile ("exported");
    ASSERT_TRUE (ExportDialogue::performExport (nullptr, nullptr, projects.project, true, false, dest, 0.0, true, 0,
                                                false, true, true));

    // The recording is in the copy, and the project's own edit plays an item of the
    // project for it.
    EXPECT_EQ (dest.findChildFiles (juce::File::findFiles, true, "Riff*.wav").size(), 1);
    // Looked up by the recording's original path: the project gains an item of its own for the
    // file where it lies in the other project.
    auto mine = projects.project->getProjectItemForFile (take);
    ASSERT_NE (mine, nullptr);
    juce::StringArray sources;

    // Reads the saved file directly, to see the reference as stored. If it cannot be parsed, the
    // list stays empty and the comparison below fails.
    if (auto xml = juce::parseXML (item->getSourceFile()))
        for (auto* t : xml->getChildWithTagNameIterator ("TRACK"))
            for (auto* c : t->getChildWithTagNameIterator ("CLIP"))
                sources.add (c->getStringAttribute ("source"));

    // Comparing the whole list also proves that there is one clip. Its source was the other
    // project's ID before the export, so the project's own edit file was rewritten, not just the
    // exported copy.
    EXPECT_EQ (sources, juce::StringArray (mine->getID().toString()));
}
