// The marker clip, comp group and edit panels against a real edit: their rows, the
// renumbering of markers, the marker type and its time format, comp group writes.

#include "quorvelle_ClipPanelTestSupport.h"

#include <ui/propertypanels/clips/MarkerClipPropertyPanel.h>

#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks the panels for marker clips, edits and comp groups by selecting real objects and
    // going through panelOf, get and set. Row layouts are compared as ordered lists of text, while
    // writes are checked on the marker, comp group or project item behind the row. The fixture
    // puts numbered markers on the edit's marker track. Edits are tried both without a project
    // item and with one, since the Name row reads and writes that item.
    class MarkerPanelTest  : public ClipPanelTest
    {
    protected:
        // Returns null if there is no marker track or no clip could be added. EXPECT_NE reports a
        // missing track but does not stop, so the null checks are still needed.
        MarkerClip* marker (double start, int number)
        {
            auto* track = edit->getMarkerTrack (1);
            EXPECT_NE (track, nullptr);
            auto* m = track != nullptr ? addClip<MarkerClip> (*track, "marker", start, 2.0) : nullptr;

            if (m != nullptr)
                m->setMarkerID (number);

            return m;
        }
    };
}

TEST_F (MarkerPanelTest, OneMarkerShowsItsPlaceAndSeveralOnlyTheirNumberTypeAndColour)
{
    auto* a = marker (10.0, 1);
    auto* b = marker (20.0, 2);

    // Each text is the row's name, then its column, line and width; "Select Clips@24,0,8" starts
    // at column 24 and is 8 wide. The order of the rows counts as well.
    const auto one = describeRows (panelOf (selectionOf ({ a })).createPropertySet (selectionOf ({ a })));
    EXPECT_EQ (one, juce::StringArray ({ "Name@0,0,10", "Number@0,1,10", "Type@0,2,10", "Start@0,3,10", "Length@0,4,10",
                                         "End@0,5,10", "Colour@0,6,10", "Select Clips@24,0,8", "Set Edit Tempo@24,1,8",
                                         "Split Clips@24,2,8", "Move Clip@24,3,8", "Delete@24,7,8" }));

    const auto two = describeRows (panelOf (selectionOf ({ a, b })).createPropertySet (selectionOf ({ a, b })));
    EXPECT_EQ (two, juce::StringArray ({ "Number@0,0,10", "Type@0,1,10", "Colour@0,2,10", "Select Clips@24,0,8",
                                         "Split Clips@24,1,8", "Move Clip@24,2,8", "Delete@24,7,8" }));
}

TEST_F (MarkerPanelTest, RenumberingMovesMarkersThatHeldTheNumberToTheNextFreeOne)
{
    auto* a = marker (10.0, 1);
    auto* b = marker (20.0, 2);
    auto* c = marker (30.0, 3);

    // Marker c gives up 3 to take 1, which a holds. Looking for a free number for a, 2 is taken by
    // b and 3 has just been released, so a gets 3. This works only if c's old number counts as
    // free.
    set (selectionOf ({ c }), "Number", "1");
    EXPECT_EQ (c->getMarkerID(), 1);
    EXPECT_EQ (a->getMarkerID(), 3);
    EXPECT_EQ (b->getMarkerID(), 2);
    EXPECT_EQ ((int) get (selectionOf ({ c }), "Number"), 1);

    // A number nobody uses changes only the selected marker.
    set (selectionOf ({ b }), "Number", "9");
    EXPECT_EQ (b->getMarkerID(), 9);
    EXPECT_EQ (a->getMarkerID(), 3);
    EXPECT_EQ (c->getMarkerID(), 1);
}

TEST_F (MarkerPanelTest, TheTypeDecidesTheTimeFormatOfTheMarkersRows)
{
    auto* a = marker (10.0, 1);
    // The edit itself is set to bars and beats, so the format 0 expected for an absolute marker
    // shows that the marker's own type decides.
    edit->state.setProperty (ModelIds::timecodeFormat, "barsbeats", nullptr);

    // The row's choices are translated texts, so writes and comparisons go through TRANS too.
    set (selectionOf ({ a }), "Type", TRANS("Absolute"));
    EXPECT_EQ (a->getSyncType(), Clip::syncAbsolute);
    EXPECT_EQ (get (selectionOf ({ a }), "Type").toString(), TRANS("Absolute"));
    EXPECT_EQ (MarkerClipSelectableClass::getTimeFormatFor (*a), 0);

    set (selectionOf ({ a }), "Type", TRANS("Bars & Beats"));
    EXPECT_EQ (a->getSyncType(), Clip::syncBarsBeats);
    EXPECT_EQ (MarkerClipSelectableClass::getTimeFormatFor (*a), 1);

    // An unknown text leaves the type as it was, here the bars and beats set just before.
    set (selectionOf ({ a }), "Type", "neither");
    EXPECT_EQ (a->getSyncType(), Clip::syncBarsBeats);

    // Nothing is ever pasted onto a marker.
    EXPECT_FALSE (panelOf (selectionOf ({ a })).pasteClipboard (selectionOf ({ a }), &edit->getViewState()));
}

TEST_F (MarkerPanelTest, TheEditPanelAnswersNothingForAnEditWithoutItsProjectItem)
{
    const auto s = selectionOf ({ edit.get() });
    auto& panel = panelOf (s);
    EXPECT_EQ (describeRows (panel.createPropertySet (s)), juce::StringArray ("Name@0,0,8"));
    EXPECT_EQ (get (s, "Name").toString(), juce::String());
    set (s, "Name", "Other");       // no project item: nothing to rename, and no crash
    // An unknown row name gives a void value, unlike Name above, which gives an empty text.
    EXPECT_TRUE (get (s, "Other").isVoid());
}

TEST_F (MarkerPanelTest, CompGroupRowsShowTheFirstGroupAndWriteEveryOne)
{
    auto& comps = edit->getTrackCompManager();
    ASSERT_GE (comps.addGroup ("First"), 0);
    ASSERT_GE (comps.addGroup ("Second"), 0);

    ASSERT_GE (comps.getNumGroups(), 2);
    auto* first = comps.getTrackComp (0);
    auto* second = comps.getTrackComp (1);
    // The order matters: reads come from the first group in the selection, so Name shows "First",
    // while writes reach both.
    const auto s = selectionOf ({ first, second });

    EXPECT_EQ (get (s, "Name").toString(), "First");
    set (s, "Name", "Verse");
    // The colour travels as eight hex digits with alpha first, so ff makes it opaque.
    set (s, "Included Colour", "ff123456");
    set (s, "Time Format", TRANS("Bars/beats"));

    for (auto* c : { first, second })
    {
        EXPECT_EQ (c->name.get(), "Verse");
        EXPECT_EQ (c->includedColour.get(), juce::Colour (0xff123456));
        EXPECT_EQ (c->timeFormat.get(), TrackCompManager::TrackComp::beats);
    }

    EXPECT_EQ (get (s, "Included Colour").toString(), "ff123456");
    EXPECT_EQ (get (s, "Time Format").toString(), TRANS("Bars/beats"));

    // An unknown format falls back to seconds, replacing the beats set above, whereas an unknown
    // marker type changes nothing.
    set (s, "Time Format", "no such format");
    EXPECT_EQ (first->timeFormat.get(), TrackCompManager::TrackComp::seconds);
}

TEST_F (MarkerPanelTest, RenamingAnEditRenamesItsProjectItemToAtMost256Characters)
{
    auto* pm = ProjectManager::getInstance();
    pm->loadList();
    auto project = createListedProject (*pm, temp.folder, "Songs");
    ASSERT_NE (project, nullptr);
    auto item = project->createNewEdit();
    ASSERT_NE (item, nullptr);
    // Making the edit from the item's id ties it to that project item, which the fixture's own
    // edit lacks.
    auto named = Edit::createNewEdit (item->getID());
    const auto s = selectionOf ({ named.get() });

    EXPECT_EQ (get (s, "Name").toString(), item->getName());
    set (s, "Name", "Chorus");
    EXPECT_EQ (item->getName(), "Chorus");
    EXPECT_EQ (get (s, "Name").toString(), "Chorus");

    // Of the 300 characters the first 256 are kept; the name is cut rather than refused, or
    // "Chorus" would remain.
    set (s, "Name", juce::String::repeatedString ("x", 300));
    EXPECT_EQ (item->getName(), juce::String::repeatedString ("x", 256));
}
