// The render rows of an edit clip's panel and their "Tracks to Render" list: the source
// edit's audio tracks with their mute and solo letters, ticks that choose the tracks of
// the clip's render (with undo), and the all/none switch.

#include "../../quorvelle_AppTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../edit/quorvelle_TrackListTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/properties/UIPropertySet.h>
#include <ui/propertypanels/clips/AudioClipPropertyPanel.h>
#include <ui/render/TrackSelectionComponent.h>

#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TrackSelectionTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            manager = ProjectManager::getInstance();
            manager->loadList();
            project = createListedProject (*manager, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);

            host = Edit::createNewEdit (project->createNewEdit()->getID());
            host->ensureNumberOfAudioTracks (1);
        }

        void TearDown() override
        {
            host.reset();
            project = nullptr;
            manager->loadList();
            LookAndFeelTest::TearDown();
        }

        /** A source edit item of four audio tracks ("Drums" muted, "Bass" soloed, "Keys"
            solo-isolated, "Voice" plain) with a marker track between them, whose id the
            list never shows.
        */
        ProjectItem::Ptr writeSourceEdit (bool withTracks = true)
        {
            auto item = project->createNewEdit();
            juce::String text;
            text << "<EDIT mediaId=\"" << item->getID().toString() << "\">";

            if (withTracks)
            {
                const auto idText = [&] (int n) { return ProjectItemID (project->getProjectId(), n).toString(); };
                text << "<TRACK mediaId=\"" << idText (1) << "\" name=\"Drums\" mute=\"1\"/>"
                     << "<TRACK mediaId=\"" << idText (2) << "\" name=\"Bass\" solo=\"1\"/>"
                     << "<MARKERTRACK mediaId=\"" << idText (3) << "\" name=\"Marks\"/>"
                     << "<TRACK mediaId=\"" << idText (4) << "\" name=\"Keys\" soloIsolate=\"1\"/>"
                     << "<TRACK mediaId=\"" << idText (5) << "\" name=\"Voice\"/>";
            }

            text << "</EDIT>";
            EXPECT_TRUE (item->getSourceFile().replaceWithText (text));
            item->setLength (4.0);
            return item;
        }

        EditClip* addEditClip (const ProjectItem& source)
        {
            auto& track = *host->getTracksOfType<AudioTrack>().getFirst();
            auto v = newClipState ("edit", "nested", 0.0, 4.0);
            v.setProperty (ModelIds::source, source.getID().toString(), nullptr);
            track.state.appendChild (v, nullptr);
            auto* clip = dynamic_cast<EditClip*> (track.getClips().getLast());

            // The clip finds its source edit once the message loop runs.
            if (clip != nullptr)
            {
                EXPECT_TRUE (quorvelle_test::pumpUntil ([clip] { return clip->getSourceEdit() != nullptr; }));
            }

            host->getUndoManager().clearUndoHistory();
            return clip;
        }

        static SelectableList selectionOf (Selectable* s)
        {
            SelectableList list;
            list.add (s);
            return list;
        }

        /** The edit clip panel's rows for the clip alone. */
        static UIPropertySet rowsFor (EditClip& clip)
        {
            auto* c = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (&clip));
            EXPECT_NE (c, nullptr);
            return c != nullptr ? c->createPropertySet (selectionOf (&clip)) : UIPropertySet (selectionOf (&clip));
        }

        static PropertyComp* findRow (const UIPropertySet& set, const char* id)
        {
            for (auto* row : set.rows)
                if (row->propertyID == PropertyID (id))
                    return row;

            return nullptr;
        }

        static juce::String cellOf (const UIPropertySet& set, const char* id)
        {
            if (auto* row = findRow (set, id))
                return juce::String (row->gridX) + "," + juce::String (row->gridY) + "," + juce::String (row->gridWidth)
                         + "," + juce::String (row->gridHeight);

            return "none";
        }

        static juce::String idOf (const Project& p, int n)
        {
            return ProjectItemID (p.getProjectId(), n).toString();
        }

        juce::StringArray chosenTracks (EditClip& clip)
        {
            juce::StringArray ids;

            for (auto& id : clip.getRenderOptions()->getTrackIds())
                ids.add (id.toString());

            return ids;
        }

        ProjectManager* manager = nullptr;
        Project::Ptr project;
        std::unique_ptr<Edit> host;
    };
}

TEST_F (TrackSelectionTest, OneEditClipGetsItsRenderRowsRightOfTheButtonsAndTheLevelRowFollowsTheSwitches)
{
    auto source = writeSourceEdit();
    auto* clip = addEditClip (*source);
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (clip->getRenderOptions(), nullptr);
    clip->getRenderOptions()->setFormatByName ("WAV file");

    struct Cell { const char* id; const char* cell; };

    {
        const auto set = rowsFor (*clip);

        for (auto c : { Cell { "Sample Rate", "8,0,8,1" }, Cell { "Sample Size", "8,1,8,1" }, Cell { "Dithering Enabled", "8,2,8,1" },
                        Cell { "Render at 1x Play-Speed", "8,3,8,1" }, Cell { "Stereo", "16,0,8,1" }, Cell { "Normalise", "16,1,8,1" },
                        Cell { "Adjust Level Based on RMS", "16,2,8,1" }, Cell { "Pass Through Plugins", "16,3,8,1" },
                        Cell { "Tracks to Render", "24,0,8,6" }, Cell { "Peak Level", "none" }, Cell { "File", "none" },
                        Cell { "Format", "none" } })
            EXPECT_EQ (cellOf (set, c.id), c.cell) << c.id;

        // They share the clip's own page with its switches and never cover them.
        ASSERT_NE (findRow (set, "Tracks to Render"), nullptr);
        EXPECT_EQ (findRow (set, "Tracks to Render")->page, findRow (set, "Enable Render")->page);
    }

    // Normalise on: the level row comes in and the plug-in switch moves down one row.
    clip->getRenderOptions()->normalise = true;

    {
        const auto set = rowsFor (*clip);
        EXPECT_EQ (cellOf (set, "Peak Level"), "16,3,8,1");
        EXPECT_EQ (cellOf (set, "Pass Through Plugins"), "16,4,8,1");
    }

    // Two clips get no render rows: only one clip's panel has its own page.
    auto* second = addEditClip (*source);
    SelectableList both;
    both.add (clip);
    both.add (second);
    auto* c = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (clip));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (findRow (c->createPropertySet (both), "Tracks to Render"), nullptr);
}

TEST_F (TrackSelectionTest, TicksChooseTheTracksOfTheRenderWithUndoAndTheSwitchTakesAllOrNone)
{
    auto source = writeSourceEdit();
    auto* clip = addEditClip (*source);
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (clip->getSourceEdit(), nullptr);

    const auto set = rowsFor (*clip);
    auto* row = dynamic_cast<TrackSelectionComponent*> (findRow (set, "Tracks to Render"));
    ASSERT_NE (row, nullptr);
    row->setVisible (true);
    row->setSize (240, 6 * 24);
    row->refresh();
    auto& list = *row->trackList;
    list.updateContent();
    list.resized();

    // The four audio tracks, in order; the marker track is not listed. A new edit clip
    // renders every track of its source.
    ASSERT_EQ (row->getNumRows(), 4);
    juce::StringArray names;

    for (int i = 0; i < 4; ++i)
        names.add (row->getItemName (i));

    EXPECT_EQ (names, juce::StringArray ("Drums", "Bass", "Keys", "Voice"));
    EXPECT_EQ (row->getItemName (4), "");
    const auto all = chosenTracks (*clip);
    EXPECT_EQ (all.size(), 5);
    EXPECT_TRUE (row->allNoneButton.getToggleState());

    // A click on the second row's tick box takes "Bass" out of the render, one undo step.
    host->getUndoManager().beginNewTransaction();
    // The list's own row components take the clicks, as the mouse gives them.
    const auto rowComponent = [&] (int r) { return list.getViewport()->getViewedComponent()->getComponentAt (20, r * 18 + 9); };
    auto* bassRow = rowComponent (1);
    ASSERT_NE (bassRow, nullptr);
    clickOn (*bassRow, { 8.0f, 9.0f });
    EXPECT_FALSE (chosenTracks (*clip).contains (idOf (*project, 2)));
    EXPECT_EQ (chosenTracks (*clip).size(), 4);
    EXPECT_FALSE (row->isItemToggled (1));
    EXPECT_TRUE (row->isItemToggled (0));

    // A click on its name only selects the row.
    clickOn (*bassRow, { 120.0f, 9.0f });
    EXPECT_EQ (chosenTracks (*clip).size(), 4);
    EXPECT_EQ (list.getSelectedRow(), 1);

    ASSERT_TRUE (host->getUndoManager().undo());
    row->refresh();
    EXPECT_EQ (chosenTracks (*clip), all);
    EXPECT_TRUE (row->isItemToggled (1));

    // The switch off chooses nothing; on, every track of the source, listed or not.
    row->allNoneButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (chosenTracks (*clip).isEmpty());
    EXPECT_FALSE (row->allNoneButton.getToggleState());
    EXPECT_EQ (clip->getClipStatusText(), TRANS("No tracks selected to render"));

    // One tick turns the switch back on.
    ASSERT_NE (rowComponent (3), nullptr);
    clickOn (*rowComponent (3), { 8.0f, 9.0f });
    EXPECT_EQ (chosenTracks (*clip), juce::StringArray (idOf (*project, 5)));
    EXPECT_TRUE (row->allNoneButton.getToggleState());

    row->allNoneButton.setToggleState (false, juce::sendNotificationSync);
    row->allNoneButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (chosenTracks (*clip), all);
    EXPECT_TRUE (chosenTracks (*clip).contains (idOf (*project, 3)));
}

TEST_F (TrackSelectionTest, TheLettersShowMuteAndSoloInTheirColoursAndAnEmptySourceSaysSo)
{
    for (bool lightScheme : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (lightScheme);
        auto source = writeSourceEdit();
        auto* clip = addEditClip (*source);
        ASSERT_NE (clip, nullptr);

        const auto set = rowsFor (*clip);
        auto* row = dynamic_cast<TrackSelectionComponent*> (findRow (set, "Tracks to Render"));
        ASSERT_NE (row, nullptr);
        row->setSize (240, 6 * 24);
        row->refresh();
        row->trackList->updateContent();

        // Each row's letters, straight from the row painter: "M" in the right-most 10
        // pixels but one half, "S" or "SI" in the last 10.
        const auto letterColours = [&] (int r, juce::Rectangle<int> area)
        {
            const int w = 220, h = 18;
            const auto image = paintImage (w, h, juce::Colours::transparentBlack,
                                           [&] (juce::Graphics& g) { row->paintItemExtras (r, g, w, h, false); });
            juce::Colour strongest = juce::Colours::transparentBlack;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                        strongest = image.getPixelAt (x, y);

            return strongest;
        };

        const juce::Rectangle<int> muteArea (200, 0, 10, 18), soloArea (210, 0, 10, 18);
        const auto mute = schemeColours.muteButton.darker (0.2f), solo = schemeColours.soloButton.darker (0.2f);

        // Drums is muted, Bass soloed, Keys solo-isolated, Voice neither.
        EXPECT_TRUE (coloursMatch (letterColours (0, muteArea).withAlpha ((juce::uint8) 255), mute, 40));
        EXPECT_LT (letterColours (0, soloArea).getAlpha(), 0x50);
        EXPECT_TRUE (coloursMatch (letterColours (1, soloArea).withAlpha ((juce::uint8) 255), solo, 40));
        EXPECT_LT (letterColours (1, muteArea).getAlpha(), 0x50);
        EXPECT_TRUE (coloursMatch (letterColours (2, soloArea).withAlpha ((juce::uint8) 255), solo, 40));
        EXPECT_LT (letterColours (3, muteArea).getAlpha(), 0x50);
        EXPECT_LT (letterColours (3, soloArea).getAlpha(), 0x50);

        // The whole row paints: the framed box, the switch and ticked boxes.
        const auto picture = paintComponent (*row);
        EXPECT_TRUE (picture.isValid());

        // A source without audio tracks: no rows, and the text in the list's upper half.
        auto empty = writeSourceEdit (false);
        auto* emptyClip = addEditClip (*empty);
        ASSERT_NE (emptyClip, nullptr);
        const auto emptySet = rowsFor (*emptyClip);
        auto* emptyRow = dynamic_cast<TrackSelectionComponent*> (findRow (emptySet, "Tracks to Render"));
        ASSERT_NE (emptyRow, nullptr);
        emptyRow->setSize (240, 6 * 24);
        emptyRow->refresh();
        EXPECT_EQ (emptyRow->getNumRows(), 0);
        const auto listImage = paintComponent (*emptyRow->trackList, schemeColours.containerBackground);
        const auto listArea = listImage.getBounds();
        int upper = 0, lower = 0;

        for (int y = 0; y < listArea.getHeight(); ++y)
            for (int x = 2; x < listArea.getWidth() - 2; ++x)
                if (! coloursMatch (listImage.getPixelAt (x, y), schemeColours.containerBackground, 40))
                    (y < listArea.getHeight() / 2 ? upper : lower)++;

        EXPECT_GT (upper, 20) << (lightScheme ? "light" : "dark");
        EXPECT_EQ (lower, 0);
        saveScreenshot (paintComponent (*row, schemeColours.containerBackground),
                        juce::String ("track selection row ") + (lightScheme ? "Light Scheme" : "Default"));
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}
