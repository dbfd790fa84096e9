// Drops on and from the Projects tab's media list in the real application under Xvfb,
// driven by real X input: the recording's row dragged with the mouse onto the edit's tab
// button brings the edit to the front with the recording pasted on its first track, which
// the saved edit holds; a WAV file dropped from the desktop (a file manager's XDND drag)
// onto the media list is copied into the project and listed there, which the saved
// project holds. In both colour schemes.

#include "quorvelle_ProjectsTabScreenTestSupport.h"
#include "../../../quorvelle_XdndSource.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <X11/keysym.h>

using namespace quorvelle_app_test;

namespace
{
    class MediaListDropsScreenTest  : public ProjectsTabScreenTest
    {
    protected:
        /** The names of the project's items in its file as last saved. */
        static juce::StringArray savedItemNames (const juce::File& projectFile)
        {
            quorvelle_engine::Project p (projectFile);
            juce::Array<quorvelle_engine::ProjectItemID> ids;
            p.getAllProjectItemIDs (ids);
            juce::StringArray names;

            for (auto id : ids)
                if (auto item = p.getProjectItemForID (id))
                    names.add (item->getName());

            return names;
        }

        /** Presses ctrl+S with no click before it (the drag's image, which had the keys,
            gives them back to the edit window when it goes): a failure saying which did
            not happen, the keys reaching the window or the save within 10 s.
        */
        static ::testing::AssertionResult saveTheEdit (const Screen& s)
        {
            const auto before = s.made.editFile.getLastModificationTime();

            if (! waitForInputFocus (s.x, s.window, 5000))
                return ::testing::AssertionFailure() << "the edit window did not take the keys back after the drop";

            if (! (s.xdo ({ "key", "ctrl+s" })
                    && waitFor ([&] { return s.made.editFile.getLastModificationTime() != before; }, 10000)))
                return ::testing::AssertionFailure() << "ctrl+S did not save the edit";

            return ::testing::AssertionSuccess();
        }
    };
}

TEST_F (MediaListDropsScreenTest, TheRecordingDraggedOntoTheEditTabAndAFileDroppedFromTheDesktopArrive)
{
    runOnTheProjectsItems ("media drops", [&] (Screen& s, const ProjectsTab& tab)
    {
        // The recording's row dragged onto the edit's tab button: the edit window comes up.
        const auto projectsShot = s.grab();
        ASSERT_TRUE (s.drag (tab.recordingRow.getCentre().translated (-60, 0), tab.editTab, "dragging to the edit tab"));
        // The Projects tab's clipboard list, which no edit window has, gives way.
        const auto clipboardArea = tab.clipboardList;
        EXPECT_TRUE (waitFor ([&] { return countDifferentPixels (projectsShot.getClippedImage (clipboardArea),
                                                                 s.grab().getClippedImage (clipboardArea), 30) > clipboardArea.getWidth(); }, 10000))
            << "the edit tab did not come to the front";
        s.shot ("dropped on the edit tab");

        // Saved, the edit holds the recording on its first track.
        ASSERT_TRUE (saveTheEdit (s))
            << "the edit was not saved: " << s.home.getLogFile().loadFileAsString();
        s.shot ("edit saved");
        // The edit is written beside its file and moved over it whole.
        const auto clips = readSavedClips (s.made.editFile);
        ASSERT_EQ (clips.size(), (size_t) 1) << s.made.editFile.loadFileAsString();
        EXPECT_EQ (clips[0].trackIndex, 0);
        EXPECT_EQ (clips[0].type, juce::String ("wave"));
        EXPECT_NEAR (clips[0].length, 2.0, 1.0e-6);

        if (auto xml = juce::parseXML (s.made.editFile))
            if (auto* track = xml->getChildByName ("TRACK"))
                if (auto* clip = track->getChildByName ("CLIP"))
                {
                    EXPECT_EQ (clip->getStringAttribute ("source"), s.made.itemID);
                }

        // Back on the Projects tab, a WAV file from outside the project dropped from the
        // desktop onto the media list: Return answers the copy question with "Make Copy".
        ASSERT_TRUE (s.click (tab.projectsTab));
        const auto container = getSchemeColour (s.scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.recordingRow, container) > 40; }, 10000));
        const auto shaker = s.made.projectFile.getParentDirectory().getSiblingFile ("Shaker.wav");
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 1.0 }).copyFileTo (shaker));
        const auto dropAt = tab.recordingRow.getCentre().translated (0, 120);
        ASSERT_TRUE (dropFilesOnWindow (s.display, s.window, s.origin + dropAt, { shaker }));

        unsigned long question = 0;
        ASSERT_TRUE (waitFor ([&] { question = s.x.findViewableWindow ("Import"); return question != 0; }, 10000))
            << "the drop asked nothing\n" << s.home.getLogFile().loadFileAsString();
        juce::Image questionShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return s.x.grabScreen (s.x.getScreenBounds (question)); }, questionShot)) << "the question";
        saveScreenshot (questionShot, s.name + " copy question");
        s.x.sendKey (question, XK_Return);
        EXPECT_TRUE (waitFor ([&] { return s.x.findViewableWindow ("Import") == 0; }, 10000));

        // The copy joins the project, listed under the recording, and is kept in the file.
        EXPECT_TRUE (waitFor ([&] { return savedItemNames (s.made.projectFile).contains ("Shaker"); }, 15000))
            << savedItemNames (s.made.projectFile).joinIntoString (",");
        const auto secondRow = tab.recordingRow.translated (0, 18);
        EXPECT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), secondRow, container) > 40; }, 10000)) << "the list shows no second row";
        s.shot ("file dropped");
        EXPECT_FALSE (s.made.projectFile.getParentDirectory().findChildFiles (juce::File::findFiles, true, "Shaker*.wav").isEmpty())
            << "no copy in the project's folder";
    });
}
