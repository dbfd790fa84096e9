// The rack instance's properties panel: its rows, the routing choices, the levels and
// their links, and renaming the rack through an instance.

#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/RackInstancePropertyPanel.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class RackInstancePropertyPanelTest  : public LookAndFeelTest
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
            rack->rackName = "Bus";
            auto tracks = edit->getTracksOfType<AudioTrack>();
            first = dynamic_cast<RackFilter*> (tracks[0]->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
            second = dynamic_cast<RackFilter*> (tracks[1]->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
            ASSERT_NE (first, nullptr);
            ASSERT_NE (second, nullptr);
        }

        void TearDown() override
        {
            first = second = nullptr;
            rack = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        SelectableClassWithPropertyPanel& panelClass()
        {
            auto* c = SelectableClassWithPropertyPanel::findPanelClassFor (selectionOf ({ first }));
            EXPECT_NE (dynamic_cast<RackFilterSelectableClass*> (c), nullptr);
            return *c;
        }

        juce::StringArray rowsFor (const SelectableList& s)
        {
            juce::StringArray ids;

            for (auto* row : panelClass().createPropertySet (s).rows)
                ids.add (row->propertyID.text);

            return ids;
        }

        void write (const char* id, const juce::var& v)    { panelClass().setProperty (writeRequest (selectionOf ({ first }), id, v, edit.get())); }
        juce::var read (const char* id)                     { return panelClass().getProperty (readRequest (selectionOf ({ first }), id, edit.get())); }

        std::unique_ptr<Edit> edit;
        RackFilterType::Ptr rack;
        RackFilter* first = nullptr;
        RackFilter* second = nullptr;
    };
}

TEST_F (RackInstancePropertyPanelTest, OneInstanceShowsRoutingAndLevelsTwoOnlyTheName)
{
    const auto one = rowsFor (selectionOf ({ first }));
    EXPECT_EQ (one, juce::StringArray ({ "Name", "Wet", "Dry", "Left Input Goes to:", "Left Input Level", "Link Inputs",
                                         "Right Input Goes to:", "Right Input Level", "Left Output Comes From:",
                                         "Left Output Level", "Link Outputs", "Right Output Comes From:", "Right Output Level" }));
    EXPECT_EQ (rowsFor (selectionOf ({ first, second })), juce::StringArray ({ "Name" }));
    EXPECT_TRUE (rowsFor (selectionOf ({ first, rack.get() })).isEmpty());
}

TEST_F (RackInstancePropertyPanelTest, TheRoutingChoicesStorePinNumbersWithUndo)
{
    struct Case { const char* row; juce::String choice; const juce::Identifier& property; int stored; const char* shown; };
    const Case cases[] = {
        { "Left Input Goes to:",      "<none>",               ModelIds::leftTo,    -1, "<none>" },
        { "Right Input Goes to:",     "1. input 1 (left)",    ModelIds::rightTo,    1, "1. input 1 (left)" },
        { "Left Output Comes From:",  "2. output 2 (right)",  ModelIds::leftFrom,   2, "2. output 2 (right)" },
        { "Right Output Comes From:", "<none>",               ModelIds::rightFrom, -1, "<none>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const int before = first->state.getProperty (c.property, -99);
        const auto otherBefore = second->state.getProperty (c.property);
        edit->getUndoManager().beginNewTransaction();
        write (c.row, c.choice);
        EXPECT_EQ ((int) first->state.getProperty (c.property), c.stored);
        EXPECT_EQ (read (c.row).toString(), c.shown);
        EXPECT_EQ (second->state.getProperty (c.property), otherBefore);

        // A text that is no choice changes nothing.
        write (c.row, "9. nowhere");
        EXPECT_EQ ((int) first->state.getProperty (c.property), c.stored);

        edit->getUndoManager().beginNewTransaction();
        edit->getUndoManager().undo();
        EXPECT_EQ ((int) first->state.getProperty (c.property, before), before);
    }
}

TEST_F (RackInstancePropertyPanelTest, LevelsShowTheirDecibelsAndTheRightFollowsTheLeftWhileLinked)
{
    write ("Wet", 0.0);
    EXPECT_FLOAT_EQ (first->wetParam->getCurrentValue(), 0.0f);
    EXPECT_TRUE (read ("Wet").toString().contains ("INF")) << read ("Wet").toString();
    write ("Dry", 0.5);
    EXPECT_TRUE (read ("Dry").toString().contains ("-6.02")) << read ("Dry").toString();

    write ("Left Input Level", -12.0);
    write ("Right Input Level", -3.0);
    EXPECT_FLOAT_EQ (first->rightInParam->getCurrentValue(), -3.0f);

    write ("Link Inputs", true);
    EXPECT_TRUE (read ("Right Input Level").toString().startsWith ("-12")) << read ("Right Input Level").toString();
    write ("Link Inputs", false);
    EXPECT_FALSE (first->inputsLinked);
    EXPECT_TRUE (read ("Right Input Level").toString().startsWith ("-3")) << read ("Right Input Level").toString();
}

TEST_F (RackInstancePropertyPanelTest, NamingAnInstanceRenamesItsRackAndAnEmptyNameBecomesUnnamed)
{
    write ("Name", "Return bus");
    EXPECT_EQ (rack->rackName.get(), "Return bus");
    EXPECT_EQ (second->getName(), "Return bus");
    write ("Name", "");
    EXPECT_EQ (rack->rackName.get(), "Unnamed");
}
