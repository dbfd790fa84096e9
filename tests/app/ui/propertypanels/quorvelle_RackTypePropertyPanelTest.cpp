// The rack type's properties panel: its rows, renaming, the channel menus, deleting the
// rack with its instances, pasting into it, and the drag that makes new instances.

#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/RackTypePropertyPanel.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Holds one rack with a single instance on the first track, enough to see whether an action on
    // the rack type also reaches the instances made from it.
    class RackTypePropertyPanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.addFilters = [] (int, AudioFilterList&) {};
            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);
            rack = getRackList (*edit)->addNewRackType();
            ASSERT_NE (rack, nullptr);
            rack->rackName = "Splitter";
            track = edit->getTracksOfType<AudioTrack>()[0];
            // The instance is not kept in a member, since tests that delete the rack delete it
            // too. They ask instancesOnTrack() instead.
            track->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
        }

        void TearDown() override
        {
            // The track belongs to the edit, so its pointer is cleared first. The counted
            // reference to the rack is also given up before the edit is destroyed.
            track = nullptr;
            rack = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        SelectableClassWithPropertyPanel& panelClass()
        {
            // The selection is the rack type itself, not an instance of it, and that is what leads
            // the lookup to this panel class.
            auto* c = SelectableClassWithPropertyPanel::findPanelClassFor (selectionOf ({ rack.get() }));
            EXPECT_NE (dynamic_cast<RackFilterTypeSelectableClass*> (c), nullptr);
            return *c;
        }

        // The value defaults to a void var for rows that work as buttons, where the write itself
        // triggers the action and carries no data.
        void write (const char* id, const juce::var& value = {})
        {
            panelClass().setProperty (writeRequest (selectionOf ({ rack.get() }), id, value, edit.get()));
        }

        // Looks at the first track only, where SetUp put the one instance. Plug-ins of other kinds
        // are not counted.
        int instancesOnTrack() const
        {
            int n = 0;

            for (auto* f : track->getFilterList()->getFilters())
                if (dynamic_cast<RackFilter*> (f) != nullptr)
                    ++n;

            return n;
        }

        std::unique_ptr<Edit> edit;
        RackFilterType::Ptr rack;
        AudioTrack* track = nullptr;
    };
}

TEST_F (RackTypePropertyPanelTest, TheRowsAreTheNameChannelsDragAreaAndDelete)
{
    auto set = panelClass().createPropertySet (selectionOf ({ rack.get() }));
    const auto ids = rowIdsOf (set);

    // The order matters, as the arrays are compared element by element. The delete rows tested
    // below show that an id ending in <p> opens a menu when it is written.
    EXPECT_EQ (ids, juce::StringArray ({ "Name", "Preset", "New Input Channel", "Rename Input Channel<p>", "Delete Input Channel<p>",
                                         "New Output Channel", "Rename Output Channel<p>", "Delete Output Channel<p>",
                                         "New Plugin", "Delete Rack" }));
    EXPECT_EQ (panelClass().getProperty (readRequest (selectionOf ({ rack.get() }), "Name", edit.get())).toString(), "Splitter");
    EXPECT_TRUE (describeRows (set).contains ("Preset@0,7,8"));

    // Two rack types: no preset row, and the drag area makes instances of the first.
    RackFilterType::Ptr other (getRackList (*edit)->addNewRackType());
    const auto two = describeRows (panelClass().createPropertySet (selectionOf ({ rack.get(), other.get() })));
    // The rows are joined first because contains() on a string array matches whole entries only,
    // and an entry also carries the grid position. Searching the joined text finds the row
    // wherever it might stand.
    EXPECT_FALSE (two.joinIntoString (" ").contains ("Preset")) << two.joinIntoString (" ");
    EXPECT_TRUE (two.contains ("New Plugin@27,0,5"));
}

TEST_F (RackTypePropertyPanelTest, RenamingKeepsTheTextAsTypedWithUndo)
{
    // Opens one transaction for both writes below. The single undo at the end must then skip the
    // intermediate names and return straight to "Splitter".
    edit->getUndoManager().beginNewTransaction();
    write ("Name", "  Wide  ");
    // The spaces around the text are kept: the panel does not trim a name.
    EXPECT_EQ (rack->rackName.get(), "  Wide  ");
    write ("Name", "");
    EXPECT_EQ (rack->rackName.get(), "");
    edit->getUndoManager().undo();
    EXPECT_EQ (rack->rackName.get(), "Splitter");
}

TEST_F (RackTypePropertyPanelTest, TheChannelMenusListTheAudioPinsAndActOnThePinChosen)
{
    struct Case { const char* row; int answer; juce::StringArray inputs, outputs; };
    // Answers count the menu items from 1, and 0 means the menu was dismissed. Answer 2 in the
    // input menu removes "input 2 (right)", and answer 1 in the output menu removes "output 1
    // (left)".
    const Case cases[] = {
        { "Delete Input Channel<p>",  2, { "midi input", "input 1 (left)" },  { "midi output", "output 1 (left)", "output 2 (right)" } },
        { "Delete Output Channel<p>", 1, { "midi input", "input 1 (left)", "input 2 (right)" }, { "midi output", "output 2 (right)" } },
        { "Delete Output Channel<p>", 0, { "midi input", "input 1 (left)", "input 2 (right)" }, { "midi output", "output 1 (left)", "output 2 (right)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " " + juce::String (c.answer));
        responder.menusShown.clear();
        // The answer has to be queued before the write, because the menu opens and is answered
        // while the write runs.
        responder.menuAnswers.push_back (c.answer);
        edit->getUndoManager().beginNewTransaction();
        write (c.row);

        ASSERT_EQ (responder.menusShown.size(), 1u);
        // Two items are offered although each side has three pins: the midi pin is left out of the
        // menu, which is why item 1 is the first audio pin.
        EXPECT_EQ (responder.menusShown[0].size(), 2);
        EXPECT_EQ (rack->getInputNames(), c.inputs);
        EXPECT_EQ (rack->getOutputNames(), c.outputs);

        // A dismissed menu changes nothing and leaves no step to take back. An undo in that case
        // would reach back to something done before it.
        if (c.answer > 0)
        {
            edit->getUndoManager().beginNewTransaction();
            edit->getUndoManager().undo();
        }

        // Both sides must have their three pins again, since the next case expects to start from
        // the full set.
        EXPECT_EQ (rack->getInputNames().size(), 3);
        EXPECT_EQ (rack->getOutputNames().size(), 3);
    }
}

TEST_F (RackTypePropertyPanelTest, DeletingTheRackAsksFirstAndTakesItsInstancesWithIt)
{
    ASSERT_EQ (instancesOnTrack(), 1);

    // Cancelled: nothing goes.
    write ("Delete Rack");
    // No answer was queued, so the box counts as cancelled. It must still have appeared exactly
    // once.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Delete Plugin Rack");
    EXPECT_EQ (getRackList (*edit)->size(), 1);
    EXPECT_EQ (instancesOnTrack(), 1);

    // Queues a confirmation for the next box, so the same write now goes through.
    responder.okCancelAnswers.push_back (true);
    write ("Delete Rack");
    EXPECT_EQ (getRackList (*edit)->size(), 0);
    // The instance has to leave its track together with the rack type, otherwise it would refer to
    // a rack that is no longer in the edit.
    EXPECT_EQ (instancesOnTrack(), 0);
}

TEST_F (RackTypePropertyPanelTest, TheDragAreaMakesANewInstanceForEachDrop)
{
    // The set stays in a local variable because the pointer found below refers to one of its rows
    // and is used after the loop.
    auto set = panelClass().createPropertySet (selectionOf ({ rack.get() }));
    DragToCreateNewInstanceComp* inSet = nullptr;

    for (auto* row : set.rows)
        if (auto* d = dynamic_cast<DragToCreateNewInstanceComp*> (row))
            inSet = d;

    ASSERT_NE (inSet, nullptr);
    EXPECT_EQ (inSet->rackType.get(), rack.get());

    // What a drop of the drag area's drag makes: a new instance each time.
    DragToCreateNewInstanceComp::RackFilterDrag drag (*rack);
    // The drag reports that it does not create a new filter, yet createFilter() below returns a
    // fresh instance per call. Code that handles the drop must not take the flag to mean that one
    // object is reused.
    EXPECT_FALSE (drag.createsNewFilter());
    auto first = drag.createFilter (*edit, 0, true);
    auto second = drag.createFilter (*edit, 2, false);
    ASSERT_NE (dynamic_cast<RackFilter*> (first.get()), nullptr);
    ASSERT_NE (dynamic_cast<RackFilter*> (second.get()), nullptr);
    // Both instances are still held here, so different pointers do mean two separate objects.
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (dynamic_cast<RackFilter*> (first.get())->getRackType(), rack.get());
}
