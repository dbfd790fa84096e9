// A recorder project imported into an edit that is open in a tab of a main window: the
// tab then shows the whole edit across and fits its tracks into its track area; a file
// that cannot be imported says so and leaves the tab's view alone.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_EditTabTestSupport.h"
#include "../quorvelle_InProcessAppSupport.h"

#include <import/MackieHDR.h>
#include <import/RADAR.h>
#include <ui/edit/StripWindow.h>

#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ArrangementImportScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            openNewEdit ("Take", { 20, 20, 1000, 700 });

            if (HasFatalFailure())
                return;

            ASSERT_TRUE (waitUntilSettled (tab));
            ASSERT_NE (tab->getStripWindow(), nullptr);

            // A RADAR recorder's folder: one 3-second take that starts 20 s in.
            recorder = temp.folder.getChildFile ("RADAR");
            quorvelle_test::WaveFileFormat format;
            format.seconds = 3.0;
            const auto take = recorder.getChildFile ("Audio Files/T1R1.wav");
            take.getParentDirectory().createDirectory();
            ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (1, format).copyFileTo (take));
            songFile = recorder.getChildFile ("Project/song.txt");
            songFile.getParentDirectory().createDirectory();
        }


        /** Zooms the tab's view into the first two seconds and makes its tracks taller. */
        void zoomIn()
        {
            auto& view = *tab->getViewState();
            view.setVisibleTimeRange (true, 0.0, 2.0);
            view.scaleTrackHeights (3.0f);
        }

        juce::File recorder, songFile;
    };
}

TEST_F (ArrangementImportScreenTest, AnImportedRecorderProjectIsShownWholeAndAFailedOneLeavesTheViewAlone)
{
    auto& view = *tab->getViewState();
    const int areaHeight = tab->getStripWindow()->getTrackAreaBounds().getHeight();
    ASSERT_GT (areaHeight, 100);

    // A file that is no RADAR project: the warning, and the view as it was.
    songFile.replaceWithText ("this is not a RADAR project\n");
    zoomIn();
    const auto bottomBefore = view.getTrackYs().getLast();
    responder.fileAnswers.push_back ({ songFile });
    RADAR::importRadarProject (*tab->getEdit());
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, TRANS("Couldn't parse the file correctly"));
    EXPECT_DOUBLE_EQ (view.viewLeft.get(), 0.0);
    EXPECT_DOUBLE_EQ (view.viewRight.get(), 2.0);
    EXPECT_DOUBLE_EQ (view.getTrackYs().getLast(), bottomBefore);

    // The take, 20 s to 23 s on the first track: the view spans it with two seconds on
    // either side, and the tracks share the track area's height.
    songFile.replaceWithText ("BEGIN=Song\nSongName=Live\nSampleRate=AC44\nTrackName00=Drums\nEND=Song\n"
                              "BEGIN=RegionList\nRegionCount=1\nEND=RegionList\n"
                              "BEGIN=Region\nFileID=T1R1\nStartSample=D7550\nFileOffset=0\nRegionLength=204CC\nEND=Region\n");
    zoomIn();
    responder.fileAnswers.push_back ({ songFile });
    RADAR::importRadarProject (*tab->getEdit());
    EXPECT_EQ (responder.boxes.size(), 1u) << responder.boxes.back().message;
    ASSERT_EQ (tab->getEdit()->getTracksOfType<AudioTrack>()[0]->getClips().size(), 1);
    EXPECT_NEAR (view.viewLeft.get(), 18.0, 0.01);
    EXPECT_NEAR (view.viewRight.get(), 25.0, 0.01);
    EXPECT_NEAR (view.getTrackYs().getLast(), areaHeight, 2.0);

    // A Mackie project file that cannot be read: its warning, nothing fitted again.
    zoomIn();
    const auto prj = recorder.getChildFile ("broken.prj");
    ASSERT_TRUE (prj.replaceWithText ("not a Mackie project"));
    responder.fileAnswers.push_back ({ prj });
    MackieHDR::importMackieProject (*tab->getEdit());
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].message, TRANS("Couldn't parse the file correctly"));
    EXPECT_DOUBLE_EQ (view.viewRight.get(), 2.0);
}
