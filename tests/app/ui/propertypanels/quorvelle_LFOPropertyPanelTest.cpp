// The LFO panel against a real edit: its rows for the sync mode and the selection, the
// values it shows, writes with undo, the parameters it drives and disconnecting them,
// the clipboard order and the drawing of the wave.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/LFOPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/plugins/ParameterLearnComponent.h>
#include <ui/edit/plugins/FilterComponentTypes.h>
#include <ui/widgets/StandardButton.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives the LFO panel class directly against a new edit of two audio tracks with one LFO
    // each. Tests send reads and writes through get and set, which wrap a selection and a property
    // id into the request a row would make, and then look at the LFOs, the undo manager or a
    // component built around the same selection. The LFO members are plain pointers into the edit,
    // valid only while the edit holds those LFOs. What the first LFO drives is taken from the
    // second track, so it has something other than itself to act on.
    class LFOPanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (2);
            auto tracks = edit->getTracksOfType<AudioTrack>();
            lfo = tracks[0]->insertNewLFO (0, nullptr);
            other = tracks[1]->insertNewLFO (0, nullptr);
            ASSERT_NE (lfo, nullptr);
            ASSERT_NE (other, nullptr);
            // Adding the tracks and LFOs is dropped from the history, so an undo in a test can
            // only reach what that test itself did.
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        void set (const SelectableList& s, const char* id, const juce::var& v)
        {
            panel.setProperty (writeRequest (s, id, v, edit.get()));
        }

        juce::var get (const SelectableList& s, const char* id)
        {
            // Reads go without an edit, which makes readRequest leave the view state null too, so
            // a property read this way has to be answered from the selection alone; set passes
            // both.
            return panel.getProperty (readRequest (s, id, nullptr));
        }

        std::unique_ptr<Edit> edit;
        LFO* lfo = nullptr;
        LFO* other = nullptr;
        LFOSelectableClass panel;
    };
}

//==============================================================================
TEST_F (LFOPanelTest, TheLFOsOwnClassServesItAndItsRowsFollowSyncAndSelection)
{
    EXPECT_NE (dynamic_cast<LFOSelectableClass*> (SelectableClass::findClassFor (lfo)), nullptr);

    // sync is a float used as a switch: 0 gives the Frequency row and 1 the Beat row. A set is
    // built from the values at the time of the call, so the change below needs a new set.
    lfo->sync = 0.0f;
    auto timeSet = panel.createPropertySet (selectionOf ({ lfo }));
    EXPECT_NE (timeSet.findProperty ("Frequency"), nullptr);
    EXPECT_EQ (timeSet.findProperty ("Beat"), nullptr);
    EXPECT_NE (timeSet.findProperty ("Learn"), nullptr);
    EXPECT_TRUE (timeSet.findProperty ("Learn")->isEnabled());

    lfo->sync = 1.0f;
    auto beatSet = panel.createPropertySet (selectionOf ({ lfo }));
    EXPECT_EQ (beatSet.findProperty ("Frequency"), nullptr);
    EXPECT_NE (beatSet.findProperty ("Beat"), nullptr);

    auto twoSet = panel.createPropertySet (selectionOf ({ lfo, other }));
    EXPECT_EQ (twoSet.findProperty ("Learn"), nullptr);
    bool hasList = false;

    for (auto* row : twoSet.rows)
        hasList = hasList || dynamic_cast<ParameterListComponent*> (row) != nullptr;

    EXPECT_FALSE (hasList);
    EXPECT_TRUE (panel.createPropertySet (selectionOf ({ edit.get() })).rows.isEmpty());
}

TEST_F (LFOPanelTest, LearnLetsTheLFODriveEveryParameterMovedWhileItsWindowIsOpen)
{
    set (selectionOf ({ lfo }), "Learn", TRANS("Learn"));
    auto* learn = ParameterLearnComponent::findOpenWindowFor (*edit);
    ASSERT_NE (learn, nullptr);

    // A parameter of the other track's plug-ins, and one of the LFO itself.
    AutomatableParameter* driven = nullptr;

    for (auto* element : edit->getTracksOfType<AudioTrack>()[1]->getAllAutomatableEditElements())
        if (driven == nullptr && element != other && element->getNumAutomatableParameters() > 0)
            driven = element->getAutomatableParameter (0);

    ASSERT_NE (driven, nullptr);
    auto* own = lfo->getAutomatableParameter (0);
    ASSERT_NE (own, nullptr);

    for (auto* p : { driven, own })
    {
        const auto r = p->getValueRange();
        // The new value has to differ from the present one, or there would be no move to learn. A
        // parameter above its lowest value goes to the lowest, and one already there goes to the
        // highest: in a range of 0 to 1, 0.5 becomes 0 and 0 becomes 1.
        p->setParameter (p->getCurrentValue() > r.getStart() ? r.getStart() : r.getEnd(), false);

        // The move reaches the window through the message loop, so the loop is pumped in up to 100
        // short turns. Running out of turns is not reported here but by the count after the loop.
        for (int i = 0; i < 100 && ! learn->getLearntParameters().contains (p); ++i)
            quorvelle_test::pumpMessageLoop (10);
    }

    // The LFO's own parameter is learnt like the other; it is left out only when OK assigns the
    // source, as the checks below show.
    ASSERT_EQ (learn->getLearntParameters().size(), 2);
    // A new transaction keeps the parameter moves above apart from the assignment, so the single
    // undo below takes back the assignment.
    edit->getUndoManager().beginNewTransaction();
    learn->getOKButton().triggerClick();

    for (int i = 0; i < 100 && ParameterLearnComponent::findOpenWindowFor (*edit) != nullptr; ++i)
        quorvelle_test::pumpMessageLoop (10);

    EXPECT_EQ (ParameterLearnComponent::findOpenWindowFor (*edit), nullptr);
    EXPECT_EQ (driven->getAutomationSource(), lfo);
    EXPECT_EQ (own->getAutomationSource(), nullptr);

    // One undo step takes the assignment back.
    edit->getUndoManager().undo();
    EXPECT_EQ (driven->getAutomationSource(), nullptr);
}

TEST_F (LFOPanelTest, ReadsTheSettingsAsTheRowsShowThem)
{
    lfo->frequency = 5.0f;
    lfo->phase = 90.0f;
    lfo->intensity = 25.0f;
    lfo->wave = 4.0f;
    lfo->beat = 9.0f;

    struct Case { const char* id; juce::String expected; };
    // A slider's value reads as its number followed by its display text in quotes, so a frequency
    // of 5 gives 5"5.0 Hz". The wave is an index read as a name, 4 being Square. An index outside
    // the choices and an unknown id both read as empty text.
    const Case cases[] = {
        { "Frequency", "5\"5.0 Hz\"" },
        { "Phase",     juce::String::fromUTF8 ("90\"90.0\xc2\xb0\"") },
        { "Intensity", "25\"25.00\"" },
        { "Wave",      "Square" },
        { "Beat",      "" },               // out of the list
        { "Delete",    "Delete LFO" },
        { "nothing",   "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (get (selectionOf ({ lfo }), c.id).toString(), c.expected) << c.id;

    // toString turns a void value into empty text, so the table cannot tell the two apart; this
    // asks for void itself when the selection holds no LFO.
    EXPECT_TRUE (get (selectionOf ({ edit.get() }), "Wave").isVoid());
}

TEST_F (LFOPanelTest, WritesGoToEverySelectedLFOWithUndo)
{
    lfo->wave = 0.0f;
    other->wave = 0.0f;
    edit->getUndoManager().beginNewTransaction();

    set (selectionOf ({ lfo, other }), "Wave", "Triangle");
    EXPECT_FLOAT_EQ (lfo->wave.get(), 1.0f);
    EXPECT_FLOAT_EQ (other->wave.get(), 1.0f);

    edit->getUndoManager().undo();
    EXPECT_FLOAT_EQ (lfo->wave.get(), 0.0f);

    set (selectionOf ({ lfo }), "Frequency", 12.5);
    EXPECT_FLOAT_EQ (lfo->frequency.get(), 12.5f);

    set (selectionOf ({ lfo }), "Wave", "Zigzag");           // not a shape: stored as no shape
    EXPECT_FLOAT_EQ (lfo->wave.get(), -1.0f);

    set (selectionOf ({ lfo }), "Colour", "ff112233");
    EXPECT_EQ (get (selectionOf ({ lfo }), "Colour").toString(), "ff112233");
}

TEST_F (LFOPanelTest, RemapReadsOnWhenAtLeastHalfTheSelectionHasIt)
{
    auto tracks = edit->getTracksOfType<AudioTrack>();
    auto* third = tracks[0]->insertNewLFO (1, nullptr);
    auto* fourth = tracks[1]->insertNewLFO (1, nullptr);

    // The two new LFOs start with the setting off. One of three is less than half and reads false;
    // after the next change two of four is exactly half, which already reads true.
    lfo->remapOnTempoChange = true;
    EXPECT_FALSE ((bool) get (selectionOf ({ lfo, other, third }), "Remap on Tempo Change"));

    other->remapOnTempoChange = true;
    EXPECT_TRUE ((bool) get (selectionOf ({ lfo, other, third, fourth }), "Remap on Tempo Change"));
}

TEST_F (LFOPanelTest, TheListShowsTheDrivenParametersAndItsButtonDisconnectsOne)
{
    // The second LFO's own parameters serve as targets, so no plug-in has to be added. Two are
    // needed to show that disconnecting one leaves the other.
    auto params = other->getAutomatableParameters();
    ASSERT_GE (params.size(), 2);
    params[0]->setAutomationSource (lfo);
    params[1]->setAutomationSource (lfo);

    ParameterListComponent list (selectionOf ({ lfo }));
    list.setSize (300, 140);
    ASSERT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getParameters()[0], params[0]);

    auto* row = dynamic_cast<ParameterListComponent::RowComponent*> (list.refreshComponentForRow (0, false, nullptr));
    ASSERT_NE (row, nullptr);
    // With no component passed in to reuse, the list model makes a new one that belongs to the
    // caller, so it is held here to be deleted at the end.
    std::unique_ptr<juce::Component> owned (row);
    row->deleteButton->triggerClick();
    // The click is posted, not delivered at once, so the loop runs before the source and the row
    // count are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (params[0]->getAutomationSource(), nullptr);
    EXPECT_EQ (params[1]->getAutomationSource(), lfo);
    EXPECT_EQ (list.getNumRows(), 1);

    // Out of range rows give no component.
    EXPECT_EQ (list.refreshComponentForRow (5, false, nullptr), nullptr);
}

TEST_F (LFOPanelTest, AListBuiltForAnLFOThatAlreadyDrivesParametersShowsTheirRowsAtOnce)
{
    auto params = other->getAutomatableParameters();
    ASSERT_GE (params.size(), 2);
    params[0]->setAutomationSource (lfo);
    params[1]->setAutomationSource (lfo);

    // No change comes after the list is made: its rows are there from the start.
    ParameterListComponent list (selectionOf ({ lfo }));
    list.setSize (300, 140);
    auto& box = list.getListBox();
    EXPECT_EQ (box.getModel(), &list);

    // Each row is where the list box lays out its rows, and is drawn there.
    const int h = box.getRowHeight();

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (box.getRowContainingPosition (10, i * h + h / 2), i);
        auto* row = dynamic_cast<ParameterListComponent::RowComponent*> (box.getComponentForRowNumber (i));
        ASSERT_NE (row, nullptr) << i;
        EXPECT_EQ (row->parameter, params[i]);
        EXPECT_TRUE (box.getViewport()->getViewedComponent()->getLocalBounds()
                        .contains (row->getParentComponent()->getBoundsInParent())) << i;
    }

    EXPECT_EQ (box.getRowContainingPosition (10, 2 * h + h / 2), -1);
}

// A row's delete button is named "Delete" and shows the icon font's cross: ink along both
// diagonals of the icon's square, none between its arms, in the scheme's text colour of
// each scheme (a button drawing its name instead shows the word).
TEST_F (LFOPanelTest, EachRowsDeleteButtonShowsTheIconFontsCross)
{
    for (const bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);

        ParameterListComponent::RowComponent row;
        row.setSize (300, 38);
        auto* button = dynamic_cast<StandardButton*> (row.deleteButton.get());
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), TRANS("Delete"));
        ASSERT_EQ (button->getBounds(), juce::Rectangle<int> (266, 4, 30, 30));

        const auto background = schemeColours.background;
        const auto image = paintComponent (*button, background);
        const auto ink = schemeColours.schemeTextColour;
        const auto area = button->getIconArea();
        const float side = juce::jmin (area.getWidth(), area.getHeight());
        const auto centre = area.getCentre();

        // A point counts as ink when its pixel is more than twice as near to the text colour as to
        // the background, which leaves out faint smoothed edges. Taking off half a pixel before
        // rounding gives the pixel that covers the point: 15.3 becomes 14.8, then pixel 15.
        const auto isInk = [&] (float dx, float dy)
        {
            const auto c = image.getPixelAt (juce::roundToInt (centre.x + dx - 0.5f), juce::roundToInt (centre.y + dy - 0.5f));
            return colourDistance (c, ink) < colourDistance (c, background) / 2;
        };

        // Offsets scale with the icon: for a side of 20 the arms are probed 6 away in x and y, and
        // the gaps 9 away along one axis, beyond the strokes that meet in the middle.
        const float d = side * 0.3f, e = side * 0.45f;
        EXPECT_TRUE (isInk (0, 0));

        for (auto diagonal : { juce::Point<float> (-d, -d), { d, -d }, { -d, d }, { d, d } })
            EXPECT_TRUE (isInk (diagonal.x, diagonal.y)) << diagonal.toString();

        for (auto between : { juce::Point<float> (-e, 0), { e, 0 }, { 0, -e }, { 0, e } })
            EXPECT_FALSE (isInk (between.x, between.y)) << between.toString();

        writeForPeople (image, juce::String ("LFO row delete button ") + (lightScheme ? "Light" : "Default") + ".png");
    }
}

TEST_F (LFOPanelTest, SelectPluginsAddsTheOwnersOfTheDrivenParameters)
{
    SelectionManager manager;
    manager.editViewState = &edit->getViewState();
    other->getAutomatableParameters()[0]->setAutomationSource (lfo);
    manager.select (lfo, false);

    set (selectionOf ({ lfo }), "Select Plugins", "Select Plugins");
    EXPECT_TRUE (manager.isSelected (other));
    EXPECT_TRUE (manager.isSelected (lfo));
}

TEST_F (LFOPanelTest, HighlightControlledPluginsOutlinesTheTilesOfTheDrivenPluginsAtOnce)
{
    SelectionManager manager;
    manager.editViewState = &edit->getViewState();
    juce::ValueTree state (ModelIds::FILTER);
    state.setProperty (ModelIds::type, "reverb", nullptr);
    auto driven = edit->getTracksOfType<AudioTrack>()[1]->getFilterList()->insertFilter (state, 0);
    // A ValueTree is a handle to shared data, so the second plug-in gets a copy; with the same
    // tree both would share one state.
    auto alone = edit->getTracksOfType<AudioTrack>()[1]->getFilterList()->insertFilter (state.createCopy(), 1);
    ASSERT_NE (driven, nullptr);
    ASSERT_NE (alone, nullptr);
    driven->getAutomatableParameters()[0]->setAutomationSource (lfo);
    lfo->colour = juce::Colour (0xff10f020);
    manager.select (lfo, false);

    auto drivenTile = createFilterComponent (*driven, manager);
    auto aloneTile = createFilterComponent (*alone, manager);

    // The outline's top edge, in the middle: the LFO's green, or the block's own colour.
    const auto edgeIsGreen = [] (FilterComponent& tile)
    {
        tile.setBounds (0, 0, 80, 40);
        const auto edge = tile.createComponentSnapshot (tile.getLocalBounds()).getPixelAt (40, 2);
        return edge.getGreen() > 150 && edge.getRed() < 120;
    };

    set (selectionOf ({ lfo }), "Highlight Controlled Plugins", false);
    EXPECT_FALSE (edgeIsGreen (*drivenTile));

    set (selectionOf ({ lfo }), "Highlight Controlled Plugins", true);
    EXPECT_TRUE (UserSettings::getInstance().getViewOption (UserSettings::highlightLFODestinations));
    EXPECT_TRUE (edgeIsGreen (*drivenTile));
    EXPECT_FALSE (edgeIsGreen (*aloneTile));

    set (selectionOf ({ lfo }), "Highlight Controlled Plugins", false);
    EXPECT_FALSE (edgeIsGreen (*drivenTile));
}

TEST_F (LFOPanelTest, CopyingTwoLFOsPutsTheSecondFirst)
{
    lfo->wave = 1.0f;
    other->wave = 4.0f;
    SelectableClass::CopyParams p;
    p.items = selectionOf ({ lfo, other });
    // Wave 1 is named Triangle and 4 Square. The entries come out in reverse of the selection, so
    // the LFO selected last heads the list.
    panel.addClipboardEntriesFor (p);

    ASSERT_EQ (p.list.size(), 2);
    EXPECT_EQ (p.list[0]->getStringAttribute ("name"), "LFO: Square");
    EXPECT_EQ (p.list[1]->getStringAttribute ("name"), "LFO: Triangle");
}

TEST_F (LFOPanelTest, ATriangleOfHalfASecondHasItsCornersEveryQuarterSecond)
{
    // At 2 Hz a period lasts 0.5 s, and a triangle turns twice in it, which puts a corner every
    // 0.25 s.
    lfo->sync = 0.0f;
    lfo->frequency = 2.0f;
    lfo->wave = 1.0f;
    lfo->phase = 0.0f;

    LFOWaveForm row (selectionOf ({ lfo }));
    const int w = 154, h = 54;     // an inner width of 150 pixels: 100 per second
    const auto path = row.createWavePath (w, h, 0.0);

    juce::Array<float> xs;

    for (juce::Path::Iterator it (path); it.next();)
        xs.add (it.x1);

    // Start, then a pair around each corner at 0.25, 0.5, ... 1.25 s, then the end.
    ASSERT_EQ (xs.size(), 1 + 2 * 5 + 1);

    for (int k = 1; k <= 5; ++k)
    {
        // The wave starts 2 pixels in, so corner 1 is at 2 + 25 = 27 and corner 5 at 127. Its pair
        // sits at indices 2k - 1 and 2k, that is 1 and 2 up to 9 and 10, with the start at 0 and
        // the end at 11.
        const float corner = 2.0f + 100.0f * 0.25f * (float) k;
        EXPECT_NEAR (xs[2 * k - 1], corner, 0.05f) << k;
        EXPECT_NEAR (xs[2 * k], corner, 0.05f) << k;
    }

    lfo->wave = 0.0f;    // a sine: thirty points per period
    int sinePoints = 0;

    const auto sine = row.createWavePath (w, h, 0.0);
    for (juce::Path::Iterator it (sine); it.next();)
        ++sinePoints;

    EXPECT_EQ (sinePoints, 1 + 89 + 1);   // 1.5 s is three periods, minus the point at 1.5
}

TEST_F (LFOPanelTest, PropertiesPanelOfASelectedLFOEmptiesWhenTheLFOIsDeleted)
{
    SelectionManager manager;
    manager.editViewState = &edit->getViewState();
    DetailComponentHolder holder (manager);
    holder.setBounds (0, 0, 1200, 220);

    manager.select (lfo, false);
    // The holder rebuilds its panel after the selection change arrives through the message loop,
    // so the panel is looked at only after a run of the loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    EXPECT_NE (holder.getPanel()->getPropertySet().findProperty ("Wave"), nullptr);

    set (selectionOf ({ lfo }), "Delete", "Delete LFO");
    lfo = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (holder.getPanel(), nullptr);
}
