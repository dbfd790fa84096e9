// The rack instance's properties panel: its rows, the standard plug-in rows and the
// mappings tab, the routing choices, the levels and their links, and renaming the rack
// through an instance.

#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/RackInstancePropertyPanel.h>
#include <ui/propertypanels/plugins/MappedParamPropertyComp.h>
#include <ui/propertypanels/plugins/VSTPluginPanel.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Keeps two instances of one rack, on separate tracks, so a test can tell what belongs to the
    // instance (routing, enablement) from what the instances share through the rack (its name).
    class RackInstancePropertyPanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            // The callback adds no plug-ins of its own, so what the tests count and list on a
            // track comes from the inserts made here and in the test bodies.
            setup.addFilters = [] (int, AudioFilterList&) {};
            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);
            rack = getRackList (*edit)->addNewRackType();
            rack->rackName = "Bus";
            auto tracks = edit->getTracksOfType<AudioTrack>();
            // The cast gives null if the insert yields no rack instance, which the asserts below
            // catch. Only raw pointers are kept, so the instances live as long as something else,
            // such as the track's filter list, holds them.
            first = dynamic_cast<RackFilter*> (tracks[0]->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
            second = dynamic_cast<RackFilter*> (tracks[1]->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
            ASSERT_NE (first, nullptr);
            ASSERT_NE (second, nullptr);
        }

        void TearDown() override
        {
            // The raw pointers are cleared and the counted reference to the rack is released while
            // the edit still exists; the edit goes before the base class tears down what it set
            // up.
            first = second = nullptr;
            rack = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        // Looks the panel class up through the first instance, so that pointer must be valid on
        // each call. A test that deletes the instance has to fetch the reference beforehand.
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

        // Writes with only the first instance selected. That lets the tests check the second one
        // for changes that should, or should not, reach it.
        void write (const char* id, const juce::var& v)    { panelClass().setProperty (writeRequest (selectionOf ({ first }), id, v, edit.get())); }
        // Counts rack instances by type instead of comparing pointers, so it still works after a
        // delete and an undo, when the old pointers may no longer be valid.
        static int racksOn (AudioTrack& t)
        {
            int n = 0;

            for (auto* f : t.getFilterList()->getFilters())
                n += dynamic_cast<RackFilter*> (f) != nullptr ? 1 : 0;

            return n;
        }

        // Goes through the panel's getter, so it returns what the row shows. For the levels that
        // is a decibel text, not the parameter's raw value.
        juce::var read (const char* id)                     { return panelClass().getProperty (readRequest (selectionOf ({ first }), id, edit.get())); }

        std::unique_ptr<Edit> edit;
        RackFilterType::Ptr rack;
        RackFilter* first = nullptr;
        RackFilter* second = nullptr;
    };
}

TEST_F (RackInstancePropertyPanelTest, TheRowsFollowTheSelection)
{
    // An instance whose rack type is not in the edit, and a plug-in of another kind.
    juce::ValueTree orphanState (ModelIds::FILTER);
    orphanState.setProperty (ModelIds::type, RackFilter::xmlTypeName, nullptr);
    // The id matches no rack in the edit, so the instance is created but its rack type stays null,
    // as the assert below confirms before the rows are compared.
    orphanState.setProperty (ModelIds::rackType, "7fffabcd", nullptr);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    auto* orphan = dynamic_cast<RackFilter*> (tracks[1]->getFilterList()->insertFilter (orphanState, -1).get());
    ASSERT_NE (orphan, nullptr);
    ASSERT_EQ (orphan->getRackType(), nullptr);

    juce::ValueTree reverbState (ModelIds::FILTER);
    reverbState.setProperty (ModelIds::type, "reverb", nullptr);
    auto* reverb = tracks[1]->getFilterList()->insertFilter (reverbState, -1).get();
    ASSERT_NE (reverb, nullptr);

    // Each entry is the row's id, then its column, line and width in the grid. The three standard
    // rows sit side by side and end at column 32: 14 + 6 = 20, 20 + 6 = 26, 26 + 6 = 32.
    const juce::String standard = "Delete@26,7,6 Enabled@20,7,6 Remap on Tempo Change@14,7,6";
    // The name row joins the standard ones whenever the selection holds rack instances only, even
    // for an instance whose rack type is missing.
    const juce::String name = standard + " Name@0,0,12";

    struct Case { const char* what; SelectableList selection; juce::String rows; };
    // The full set needs exactly one instance with a rack type. A second instance or a missing
    // rack leaves the standard rows and the name, and a plug-in of another kind removes the name
    // too. The suffix /p1 marks rows on the second page.
    const Case cases[] = {
        { "one instance", selectionOf ({ first }),
          name + " PW@31,0,1 Wet@0,6,10 Dry@0,7,10 Left Input Goes to:@0,2,12 Left Input Level@12,2,15 Link Inputs@27,2,5"
               " Right Input Goes to:@0,3,12 Right Input Level@12,3,15 Left Output Comes From:@0,4,12 Left Output Level@12,4,15"
               " Link Outputs@27,4,5 Right Output Comes From:@0,5,12 Right Output Level@12,5,15"
               " PW@31,0,1/p1 noMappedParamsProp@0,0,32/p1" },
        { "two instances",             selectionOf ({ first, second }), name },
        { "an instance without rack",  selectionOf ({ orphan }),        name },
        { "an instance and a reverb",  selectionOf ({ first, reverb }), standard },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto set = panelClass().createPropertySet (c.selection);
        EXPECT_EQ (describeRows (set).joinIntoString (" "), c.rows);
        // Page names exist only when there is a second page to switch to, so the list must be
        // empty for a multiple selection and for the instance without a rack.
        EXPECT_EQ (set.pageNames.isEmpty(), c.selection.size() != 1 || c.selection.getFirst() == orphan);
    }

    // Both window rows ask for the rack type's editor window, not the instance's.
    const auto set = panelClass().createPropertySet (selectionOf ({ first }));
    int showers = 0;

    // One shower stands on the main page and one on the mappings page, the two PW entries in the
    // expected rows above.
    for (auto* row : set.rows)
        showers += dynamic_cast<PluginWindowShower*> (row) != nullptr ? 1 : 0;

    EXPECT_EQ (showers, 2);
}

TEST_F (RackInstancePropertyPanelTest, TheMappingsTabShowsTheInstancesMappedParameters)
{
    // Maps two parameters of the first instance in one call, starting at row 0. Their order here
    // is the order the tab is expected to show.
    getParameterControlMappings (*edit).setParametersFromRow (0, { first->wetParam.get(), first->leftOutParam.get() });
    const auto set = panelClass().createPropertySet (selectionOf ({ first }));
    juce::StringArray mapped;

    for (auto* row : set.rows)
        if (auto* m = dynamic_cast<MappedParamPropertyComp*> (row))
        {
            EXPECT_EQ (row->page, 1);
            // Name and position are joined into one text, so a wrong parameter, order or grid cell
            // shows up in a single comparison.
            mapped.add (m->getParameter().getParameterName() + "@" + juce::String (row->gridX) + "," + juce::String (row->gridY));
        }

    juce::StringArray expected;
    expected.add (first->wetParam->getParameterName() + "@0,0");
    // The second parameter sits 8 columns to the right on the same line, so mapped rows fill a
    // line before a new one is needed.
    expected.add (first->leftOutParam->getParameterName() + "@8,0");
    EXPECT_EQ (mapped, expected);
    // The placeholder row belongs to an instance with nothing mapped and must give way once there
    // is a mapped parameter to show.
    EXPECT_FALSE (describeRows (set).joinIntoString (" ").contains ("noMappedParamsProp"));
}

TEST_F (RackInstancePropertyPanelTest, TheStandardRowsActOnEverySelectedInstanceWithUndo)
{
    auto& um = edit->getUndoManager();
    const auto both = selectionOf ({ first, second });
    // Fetched once and kept, because panelClass() selects the first instance and that pointer is
    // set to null after the delete below.
    auto& c = panelClass();
    // Drops the steps recorded during set-up, so the undo calls below can only take back writes
    // made in this test.
    um.clearUndoHistory();

    // Enabled and remapping: written to both, read back from the first.
    c.setProperty (writeRequest (both, "Enabled", false, edit.get()));
    EXPECT_FALSE (first->isEnabled());
    EXPECT_FALSE (second->isEnabled());
    EXPECT_FALSE ((bool) c.getProperty (readRequest (both, "Enabled", edit.get())));

    c.setProperty (writeRequest (both, "Remap on Tempo Change", true, edit.get()));
    EXPECT_TRUE (first->remapOnTempoChange.get());
    EXPECT_TRUE (second->remapOnTempoChange.get());

    um.beginNewTransaction();
    // Undo runs in reverse order: this call takes back the remapping, and after the next one both
    // instances are enabled again.
    um.undo();
    EXPECT_FALSE (first->remapOnTempoChange.get());
    um.undo();
    EXPECT_TRUE (first->isEnabled());
    EXPECT_TRUE (second->isEnabled());

    // Delete takes both instances off their tracks in one step; undo brings them back.
    auto tracks = edit->getTracksOfType<AudioTrack>();
    um.beginNewTransaction();
    c.setProperty (writeRequest (both, "Delete", true, edit.get()));
    // The deleted instances may be gone, and undo may build new objects in their place. The
    // pointers are dropped here and the rest of the test counts instances on the tracks.
    first = second = nullptr;
    EXPECT_EQ (racksOn (*tracks[0]), 0);
    EXPECT_EQ (racksOn (*tracks[1]), 0);
    um.beginNewTransaction();
    // One undo has to restore the instances on both tracks, which shows that the delete of a
    // multiple selection is a single step.
    um.undo();
    EXPECT_EQ (racksOn (*tracks[0]), 1);
    EXPECT_EQ (racksOn (*tracks[1]), 1);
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
        // The fallback -99 is none of the pin values used here, so it marks a property that was
        // not set. The last check passes the same value as its fallback, which lets a property
        // that undo removed again compare equal.
        const int before = first->state.getProperty (c.property, -99);
        // The second instance shares the rack but has its own routing, so a write to the first
        // must leave this value as it is.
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
        // A single undo has to bring back the earlier pin, so the refused text must not have added
        // an undo step of its own.
        edit->getUndoManager().undo();
        EXPECT_EQ ((int) first->state.getProperty (c.property, before), before);
    }
}

TEST_F (RackInstancePropertyPanelTest, LevelsShowTheirDecibelsAndTheRightFollowsTheLeftWhileLinked)
{
    // Wet and dry take a plain gain, not decibels. A gain of 0 has no finite decibel value and
    // shows as INF, while 0.5 gives 20 * log10 (0.5), about -6.02 dB.
    write ("Wet", 0.0);
    EXPECT_FLOAT_EQ (first->wetParam->getCurrentValue(), 0.0f);
    EXPECT_TRUE (read ("Wet").toString().contains ("INF")) << read ("Wet").toString();
    write ("Dry", 0.5);
    EXPECT_TRUE (read ("Dry").toString().contains ("-6.02")) << read ("Dry").toString();

    // The input levels are written in decibels, unlike wet and dry, and the parameter holds the
    // same number: -3 in, -3 stored. The two sides get different values so that linking has a
    // visible effect.
    write ("Left Input Level", -12.0);
    write ("Right Input Level", -3.0);
    EXPECT_FLOAT_EQ (first->rightInParam->getCurrentValue(), -3.0f);

    write ("Link Inputs", true);
    // While linked, the right row reads the left side's -12.
    EXPECT_TRUE (read ("Right Input Level").toString().startsWith ("-12")) << read ("Right Input Level").toString();
    write ("Link Inputs", false);
    EXPECT_FALSE (first->inputsLinked);
    // The right side's own -3 is back once the link is off, so linking only covers that value and
    // does not overwrite it.
    EXPECT_TRUE (read ("Right Input Level").toString().startsWith ("-3")) << read ("Right Input Level").toString();
}

TEST_F (RackInstancePropertyPanelTest, NamingAnInstanceRenamesItsRackAndAnEmptyNameBecomesUnnamed)
{
    write ("Name", "Return bus");
    EXPECT_EQ (rack->rackName.get(), "Return bus");
    // The name lives in the rack type, so the second instance shows the new one although only the
    // first was selected for the write.
    EXPECT_EQ (second->getName(), "Return bus");
    write ("Name", "");
    // An empty name typed on an instance is replaced by a default. The rack type's own panel
    // differs here: it stores an empty name as it is.
    EXPECT_EQ (rack->rackName.get(), "Unnamed");
}
