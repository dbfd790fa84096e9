// The volume-and-pan, VCA and text panels against real plug-ins: rows, group moves that
// keep the faders' distances, mute captions, pan law and flags with undo, and titles.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/VolumeFilterPanels.h>

#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** 20 ln p + 6, written out here so the test does not lean on the engine's own law. */
    double levelOf (float position)     { return position > 0.0f ? 20.0 * std::log ((double) position) + 6.0 : -100.0; }
    // Inverse of levelOf for positions above 0, with 0.05 standing for 1/20: 0 dB gives exp(-0.3)
    // = 0.7408182, the literal checked below, and -6 dB gives exp(-0.6), about 0.549. It never
    // returns 0, so silence has no inverse here.
    float positionOf (double dB)        { return (float) std::exp ((dB - 6.0) * 0.05); }

    class VolumePanelsTest  : public PluginPanelTest
    {
    protected:
        // Returns the first volume filter in the track's list and inserts one when the search
        // finds none, so a test need not know whether its track already has one.
        VolumeAndPanFilter* volumeOn (int track)
        {
            for (auto* f : listOf (track).getFilters())
                if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                    return v;

            return insert<VolumeAndPanFilter> (track, "volume");
        }

        /** The VCA a new folder track (not a submix) gets. */
        static VcaFilter* vcaOf (FolderTrack& folder)
        {
            for (auto* f : folder.getFilterList()->getFilters())
                if (auto* v = dynamic_cast<VcaFilter*> (f))
                    return v;

            // A null result means the folder has no VCA, so callers assert on it before they use
            // the pointer.
            return nullptr;
        }
    };
}

TEST_F (VolumePanelsTest, VolumePanelRowsAndTheIgnoreVcaRowOnlyInsideAFolder)
{
    auto* v = volumeOn (0);
    const auto s = selectionOf ({ v });
    const auto rows = describeRows (panelFor (s));

    // Read as name@column,row,width: the top row's cells start at 0, 18 and 26 and end at column
    // 32, so a change to one width moves its neighbours or leaves a gap.
    for (const char* r : { "Volume@0,0,18", "Reset Volume to 0 dB@18,0,8", "Mute/Unmute@26,0,6", "Pan@0,1,18",
                           "Centre Panning@18,1,8", "Pan Law@0,2,9", "Apply to MIDI Velocities@0,3,8",
                           "Enabled@20,7,6", "Delete@26,7,6", "Remap on Tempo Change@26,6,6" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    EXPECT_FALSE (hasRow (panelFor (s), "Ignore VCA"));

    // A track inside a folder gets the row.
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto* inner = edit->insertNewAudioTrack ({ folder->itemID, {} }, nullptr);
    ASSERT_NE (inner, nullptr);
    // volumeOn takes a track index, so the new track has to be in tracks before tracks.size() - 1
    // can name it.
    tracks.add (inner);
    EXPECT_TRUE (hasRow (panelFor (selectionOf ({ volumeOn (tracks.size() - 1) })), "Ignore VCA"));

    // A volume plug-in selected with the folder's VCA: the standard rows only.
    auto* vca = vcaOf (*folder);
    ASSERT_NE (vca, nullptr);
    // Delete tells the two layouts apart: it is 6 wide at column 26 in the volume panel, but 8
    // wide at column 24 once the VCA joins the selection.
    const auto mixed = describeRows (panelFor (selectionOf ({ v, vca })));
    EXPECT_FALSE (mixed.contains ("Volume@0,0,18"));
    EXPECT_TRUE (mixed.contains ("Delete@24,7,8"));
}

TEST_F (VolumePanelsTest, DraggingTheFirstOfSeveralVolumesKeepsTheirDistances)
{
    auto* a = volumeOn (0);
    auto* b = volumeOn (1);
    // The faders start 6 dB apart, and the checks below expect that gap in decibels, not in
    // positions, where the distance would change with the level.
    a->volumeParameter->setParameter (positionOf (-6.0), false);
    b->volumeParameter->setParameter (positionOf (-12.0), false);
    edit->getUndoManager().clearUndoHistory();

    // The selection is made after the levels are set, because the distances are taken when it is
    // made. The first object selected is the one whose level the Volume row sets.
    manager->select (a, false);
    manager->select (b, true);
    const auto s = manager->getSelectedObjects();

    // The three Volume writes that follow share this transaction, which is why the single undo
    // further down goes straight back to -6 and -12 dB.
    newTransaction();
    // The first fader rises from -6 to 0 dB, a move of +6, so the second goes from -12 to -6 dB.
    set (s, "Volume", 0.0);
    EXPECT_NEAR (levelOf (a->volume.get()), 0.0, 1.0e-3);
    EXPECT_NEAR (levelOf (b->volume.get()), -6.0, 1.0e-3);
    EXPECT_EQ (shownText (get (s, "Volume")), "+0.00 dB");

    // The offsets stay those taken at the selection, so a second move keeps them.
    set (s, "Volume", -3.0);
    EXPECT_NEAR (levelOf (b->volume.get()), -9.0, 1.0e-3);

    // The bottom of the range must store position 0 exactly; the plain formula would leave
    // exp(-5.3), about 0.005. At 0 the caption offers Unmute and the text reads -INF.
    set (s, "Volume", -100.0);
    EXPECT_FLOAT_EQ (a->volume.get(), 0.0f);
    EXPECT_FLOAT_EQ (b->volume.get(), 0.0f);
    EXPECT_EQ (get (s, "Mute/Unmute").toString(), "Unmute");
    EXPECT_EQ (shownText (get (s, "Volume")), "-INF dB");

    undo();
    EXPECT_NEAR (levelOf (a->volume.get()), -6.0, 1.0e-3);
    EXPECT_NEAR (levelOf (b->volume.get()), -12.0, 1.0e-3);
    EXPECT_EQ (get (s, "Mute/Unmute").toString(), "Mute");

    // Unlike a drag, the reset drops the 6 dB gap: both faders land on exp(-0.3), which is 0 dB.
    set (s, "Reset Volume to 0 dB");
    EXPECT_NEAR (a->volume.get(), 0.7408182f, 1.0e-6);
    EXPECT_NEAR (b->volume.get(), 0.7408182f, 1.0e-6);
}

TEST_F (VolumePanelsTest, PanMovesTogetherSnapsToCentreAndIsLimited)
{
    auto* a = volumeOn (0);
    auto* b = volumeOn (1);
    a->panParameter->setParameter (0.2f, false);
    b->panParameter->setParameter (-0.3f, false);
    manager->select (a, false);
    manager->select (b, true);
    const auto s = manager->getSelectedObjects();

    struct Case { double requested; float a, b; };
    // The second pan stays 0.5 left of the first. The cases run on without a reset, so the third
    // shows that the distance comes from the selection: measured from the snapped pair it would
    // give 1.0 - 0.503 = 0.497, not 0.5.
    const Case cases[] =
    {
        { 0.5,   0.5f,  -0.0f },        // b: 0.5 - 0.2 - 0.3 = 0, exactly centre
        { 0.503, 0.503f, 0.0f },        // b within 0.005 of centre snaps
        { 1.0,   1.0f,  0.5f },
        { -0.9,  -0.9f, -1.0f },        // b limited
    };

    for (const auto& c : cases)
    {
        set (s, "Pan", c.requested);
        EXPECT_NEAR (a->pan.get(), c.a, 1.0e-5) << c.requested;
        // Exact comparison is meant here, since a snapped or limited pan must be the very value;
        // -0.0f and 0.0f compare equal.
        EXPECT_EQ (b->pan.get(), c.b) << c.requested;
    }

    // Centring applies to the first pan and the second keeps its distance, 0 - 0.5 = -0.5,
    // although the last case had pushed it against the limit at -1.
    set (s, "Centre Panning");
    EXPECT_EQ (a->pan.get(), 0.0f);
    EXPECT_NEAR (b->pan.get(), -0.5f, 1.0e-5);
}

TEST_F (VolumePanelsTest, PanLawAndFlagsAreWrittenToEachPluginWithUndo)
{
    auto* a = volumeOn (0);
    auto* b = volumeOn (1);
    const auto s = selectionOf ({ a, b });
    const auto choices = VolumeAndPanFilterSelectableClass::getPanLawChoices();
    ASSERT_EQ (choices.size(), 6);
    const int lawBefore = a->panLaw.get();
    // If the law were already 2, the write below would change nothing and the test would prove
    // nothing.
    ASSERT_NE (lawBefore, 2);

    newTransaction();
    // The list starts with the default entry, stored as -1, so a law sits at index law + 1 and
    // choices[3] stores 2.
    set (s, "Pan Law", choices[3]);
    EXPECT_EQ (a->panLaw.get(), 2);
    EXPECT_EQ (b->panLaw.get(), 2);
    EXPECT_EQ (get (s, "Pan Law").toString(), choices[3]);
    set (s, "Pan Law", "no such law");
    EXPECT_EQ (a->panLaw.get(), 2);

    set (s, "Apply to MIDI Velocities", true);
    // The write reaches the plug-ins by row name, even though the first test finds no such row for
    // a track outside a folder.
    set (s, "Ignore VCA", true);
    EXPECT_TRUE (b->applyToMidi.get());
    EXPECT_TRUE (b->ignoreVca.get());
    EXPECT_TRUE ((bool) get (s, "Ignore VCA"));

    undo();
    EXPECT_EQ (a->panLaw.get(), lawBefore);
    EXPECT_FALSE (b->applyToMidi.get());
    EXPECT_FALSE (b->ignoreVca.get());
    EXPECT_EQ (get (s, "Pan Law").toString(), choices[lawBefore + 1]);

    // The default entry stores -1.
    set (s, "Pan Law", choices[0]);
    EXPECT_EQ (b->panLaw.get(), -1);
}

TEST_F (VolumePanelsTest, VcaPanelHasNoDeleteRowCannotBeCutAndMovesItsLevel)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    auto* vca = vcaOf (*folder);
    ASSERT_NE (vca, nullptr);
    edit->getUndoManager().clearUndoHistory();
    const auto s = selectionOf ({ vca });
    const auto rows = describeRows (panelFor (s));

    // Enabled takes the cell at column 26, row 7 that the volume panel gives to Delete.
    for (const char* r : { "Volume@0,0,18", "Reset Volume to 0 dB@18,0,8", "Mute/Unmute@26,0,6", "Enabled@26,7,6",
                           "Remap on Tempo Change@26,6,6" })
        EXPECT_TRUE (rows.contains (r)) << r;

    EXPECT_FALSE (hasRow (panelFor (s), "Delete"));
    EXPECT_FALSE (panelOf (s).canCutSelected (s));

    newTransaction();
    set (s, "Volume", -20.0);
    EXPECT_NEAR (levelOf (vca->volume.get()), -20.0, 1.0e-3);
    EXPECT_EQ (shownText (get (s, "Volume")), "-20.00 dB");
    set (s, "Mute/Unmute");
    EXPECT_EQ (get (s, "Mute/Unmute").toString(), "Unmute");
    // Level and mute were written in one transaction, so one undo restores the starting position,
    // which is 0 dB.
    undo();
    EXPECT_NEAR (vca->volume.get(), 0.7408182f, 1.0e-6);
}

TEST_F (VolumePanelsTest, APlainFoldersVcaIsNeitherDeletedNorCopiedWithTheSelection)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    ASSERT_FALSE (folder->isSubmixFolder());
    auto* vca = vcaOf (*folder);
    ASSERT_NE (vca, nullptr);
    auto* volume = volumeOn (0);
    ASSERT_NE (volume, nullptr);

    SelectableClass::CopyParams copy;
    copy.items = selectionOf ({ vca });
    copy.edit = edit.get();
    panelOf (copy.items).addClipboardEntriesFor (copy);
    // An empty list shows that the VCA was passed over when the clipboard entries were gathered.
    EXPECT_EQ (copy.list.size(), 0);

    // Deleted together with a track's plug-in: only that one goes.
    const int trackFilters = listOf (0).getFilters().size();
    newTransaction();
    panelOf (copy.items).deleteSelected (selectionOf ({ vca, volume }), false);
    // Comparing pointers shows that the same VCA object stayed in the folder, not a replacement.
    // The volume pointer must not be used from here on.
    EXPECT_EQ (vcaOf (*folder), vca);
    EXPECT_EQ (listOf (0).getFilters().size(), trackFilters - 1);
}

TEST_F (VolumePanelsTest, TextPanelWritesTheTitleOfEverySelectedTextPlugin)
{
    auto* a = insert<TextFilter> (0, "text");
    auto* b = insert<TextFilter> (1, "text");
    const auto s = selectionOf ({ a, b });
    const auto rows = describeRows (panelFor (s));

    for (const char* r : { "Name@0,0,16", "Description@0,1,32", "Delete@24,7,8" })
        EXPECT_TRUE (rows.contains (r)) << r;

    EXPECT_FALSE (hasRow (panelFor (s), "Enabled"));
    EXPECT_TRUE (panelFor (s).pageNames.isEmpty());

    // The second plug-in already holds the title about to be written, so one write meets both a
    // plug-in that changes and one that does not.
    b->title = "Shared";
    edit->getUndoManager().clearUndoHistory();

    newTransaction();
    set (s, "Name", "Shared");
    set (s, "Description", "line one\nline two");
    EXPECT_EQ (a->title.get(), "Shared");
    EXPECT_EQ (b->body.get(), "line one\nline two");
    EXPECT_EQ (get (s, "Name").toString(), "Shared");

    undo();
    EXPECT_EQ (a->title.get(), "");
    EXPECT_EQ (b->title.get(), "Shared");       // it was not written, so undo leaves it
    EXPECT_EQ (b->body.get(), "");
}
