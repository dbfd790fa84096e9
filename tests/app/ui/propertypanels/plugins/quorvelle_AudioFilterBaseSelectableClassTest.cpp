// The plug-in panel base against real plug-ins on tracks: the standard rows and their
// values, copying in track order, deleting as one undo step, keyboard navigation between
// tiles, and the MIDI controller mappings tab with its value bars.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/AudioFilterBaseSelectableClass.h>
#include <ui/propertypanels/plugins/MappedParamPropertyComp.h>
#include <ui/MidiLearnComponents.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Exercises the panel shared by plug-ins, and the components of its mappings tab, on plug-ins
    // inserted into the tracks of a test edit. Row tests build a selection, read or write rows by
    // id, and compare plug-in state before and after an undo. Copying, pasting and keyboard
    // navigation go through base(), which finds the panel class for a selection and calls it
    // directly. The last tests build a mapped-parameter row without a panel, send it made-up mouse
    // events, and check the parameter, the mapping table or the painted pixels.
    class FilterPanelBaseTest  : public PluginPanelTest
    {
    protected:
        // Looks up the panel class from the first item alone, so the selection must not be empty,
        // and a selection of several plug-ins is handled by the class found for its first one.
        AudioFilterBaseSelectableClass& base (const SelectableList& s)
        {
            auto* c = dynamic_cast<AudioFilterBaseSelectableClass*> (SelectableClass::findClassFor (s.getFirst()));
            EXPECT_NE (c, nullptr);
            return *c;
        }

        // Assigns the plug-in's first count parameters to the edit's mapping table, starting at
        // row 0. The count must not exceed the number of parameters the plug-in has.
        void mapParameters (AudioFilter& f, int count)
        {
            juce::Array<AutomatableParameter*> params;

            for (int i = 0; i < count; ++i)
                params.add (f.getAutomatableParameter (i));

            getParameterControlMappings (*edit).setParametersFromRow (0, params);
        }

        SelectableList selected() const     { return manager->getSelectedObjects(); }

        // Sends one navigation command from the current selection, which must hold a plug-in. The
        // tests below use 0 for up, 1 for down, 2 for left, 3 for right and 6 for the whole track.
        // With keep set, the new plug-in joins the selection instead of replacing it.
        void navigate (int direction, bool keep = false)
        {
            SelectableClass::SelectOtherParams p;
            p.selectionManager = manager.get();
            p.items = selected();
            p.direction = direction;
            p.keepOldSelection = keep;
            base (p.items).selectOtherObjects (p);
        }
    };
}

//==============================================================================
TEST_F (FilterPanelBaseTest, SelectingAPluginFindsItsPanelAndMixedTypesMayBeSelectedTogether)
{
    auto* reverb = insert (0, "reverb");
    auto* delay = insert (1, "delay");

    for (auto* f : { reverb, delay })
        EXPECT_NE (dynamic_cast<AudioFilterBaseSelectableClass*> (SelectableClass::findClassFor (f)), nullptr)
            << f->getName();

    manager->select (reverb, false);
    // The second argument adds to the selection instead of replacing it. The first plug-in
    // selected keeps index 0, which matters because base() picks the panel from the first item.
    manager->select (delay, true);
    EXPECT_EQ (manager->getNumObjectsSelected(), 2);
    EXPECT_EQ (manager->getSelectedObject (0), reverb);
}

TEST_F (FilterPanelBaseTest, StandardRowsDependOnTheSelection)
{
    auto* reverb = insert (0, "reverb");
    auto* delay = insert (0, "delay");
    auto* chorus = insert (1, "chorus");
    auto* text = insert (1, "text");

    struct Case
    {
        SelectableList selection;
        bool remapRow, presetRow;
    };

    // The remap row needs one plug-in with parameters: the second case has it although the chorus
    // has none. The preset row needs several plug-ins, whether or not they have parameters.
    const Case cases[] =
    {
        { selectionOf ({ reverb }),                 true,  false },
        { selectionOf ({ reverb, delay, chorus }),  true,  true },
        { selectionOf ({ text, chorus }),           false, true },    // neither has parameters
    };

    for (const auto& c : cases)
    {
        // The rows come from a static function, so no panel has to be open or selected.
        const auto set = AudioFilterBaseSelectableClass::addStandardFilterProperties (c.selection);
        const auto rows = describeRows (set);
        SCOPED_TRACE (rows.joinIntoString (" "));

        // The expected strings carry the row's place in the grid after the @, so moving a row
        // fails this test just as removing it does.
        EXPECT_TRUE (rows.contains ("Delete@24,7,8"));
        EXPECT_TRUE (rows.contains ("Enabled@24,6,8"));
        EXPECT_EQ (rows.contains ("Remap on Tempo Change@24,4,8"), c.remapRow);
        EXPECT_EQ (rows.contains ("Save As Preset@24,5,8"), c.presetRow);

        // The row is absent in the first case, and whether it should be there has been checked
        // above, so a null result here is simply skipped.
        if (auto* row = findRow (set, "Save As Preset"))
        {
            EXPECT_TRUE (row->isEnabled());
            EXPECT_EQ (row->tooltip, "Save the selected plugins as a preset");
        }
    }

    // Neither the chorus nor the text plug-in has automatable parameters.
    for (auto* f : { chorus, text })
        EXPECT_FALSE (hasRow (AudioFilterBaseSelectableClass::addStandardFilterProperties (selectionOf ({ f })),
                              "Remap on Tempo Change")) << f->getName();
}

TEST_F (FilterPanelBaseTest, EnabledFollowsTheMajorityAndSwitchesEveryPluginWithUndo)
{
    auto* a = insert (0, "reverb");
    auto* b = insert (0, "delay");
    auto* c = insert (1, "phaser");
    b->setEnabled (false);
    // Keeps the setup change to b out of the history, so that it cannot be undone by the test.
    edit->getUndoManager().clearUndoHistory();

    EXPECT_TRUE ((bool) get (selectionOf ({ a, b }), "Enabled"));        // a tie counts as on
    EXPECT_FALSE ((bool) get (selectionOf ({ b }), "Enabled"));

    c->setEnabled (false);
    edit->getUndoManager().clearUndoHistory();
    // One of three plug-ins is on, which is less than half, so the row reads as off. One of two
    // was enough above.
    EXPECT_FALSE ((bool) get (selectionOf ({ a, b, c }), "Enabled"));

    const auto s = selectionOf ({ a, b });
    newTransaction();
    // Turns off both plug-ins, of which b was off already.
    set (s, "Enabled", false);
    EXPECT_FALSE (a->isEnabled());
    EXPECT_FALSE (b->isEnabled());

    undo();
    // The undo brings back each plug-in's own earlier state: a is on again, while b stays off.
    EXPECT_TRUE (a->isEnabled());
    EXPECT_FALSE (b->isEnabled());

    // The button's text follows the number of plug-ins selected.
    EXPECT_EQ (get (selectionOf ({ a }), "Delete").toString(), "Delete Plugin");
    EXPECT_EQ (get (s, "Delete").toString(), "Delete Plugins");
}

TEST_F (FilterPanelBaseTest, RemapOnTempoChangeIsWrittenToEachPluginAndUndone)
{
    auto* a = insert (0, "reverb");
    auto* b = insert (1, "delay");
    const auto s = selectionOf ({ a, b });

    EXPECT_FALSE ((bool) get (s, "Remap on Tempo Change"));
    newTransaction();
    set (s, "Remap on Tempo Change", true);
    // The write is checked in the state tree, which shows that it is stored with the plug-in, and
    // the undo is checked through the member that mirrors it.
    EXPECT_TRUE ((bool) a->state.getProperty ("remapOnTempoChange"));
    EXPECT_TRUE ((bool) b->state.getProperty ("remapOnTempoChange"));
    EXPECT_TRUE ((bool) get (s, "Remap on Tempo Change"));

    undo();
    EXPECT_FALSE (a->remapOnTempoChange.get());
    EXPECT_FALSE (b->remapOnTempoChange.get());
}

TEST_F (FilterPanelBaseTest, CopyingListsPluginsFromTheLastTrackToTheFirst)
{
    // Makes sure there is a third track for trackAtRow (2).
    addTrack();
    auto* onThird = insert (trackAtRow (2), "reverb");
    auto* onFirst = insert (trackAtRow (0), "delay");
    auto* onSecond = insert (trackAtRow (1), "phaser");
    auto* alsoOnFirst = insert (trackAtRow (0), "chorus");

    SelectableClass::CopyParams p;
    // The selection order matches neither the track order nor its reverse, so the result has to
    // come from sorting by position.
    p.items = selectionOf ({ onThird, onFirst, onSecond, alsoOnFirst });
    p.edit = edit.get();
    base (p.items).addClipboardEntriesFor (p);

    juce::StringArray names;

    for (auto* e : p.list)
        names.add (e->getStringAttribute ("name"));

    // Last track first, and on the first track the later plug-in first.
    EXPECT_EQ (names.joinIntoString ("|"), onThird->getName() + "|" + onSecond->getName() + "|"
                                             + alsoOnFirst->getName() + "|" + onFirst->getName());
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ (p.list.size(), 4);
    EXPECT_EQ (p.list[0]->getStringAttribute ("type"), "reverb");

    // Without an edit nothing is copied.
    SelectableClass::CopyParams none;
    none.items = p.items;
    base (none.items).addClipboardEntriesFor (none);
    EXPECT_EQ (none.list.size(), 0);
}

TEST_F (FilterPanelBaseTest, CopyingMasterPluginsListsThemInTheirListsOrderReversed)
{
    auto* master = edit->getMasterFilterList();
    ASSERT_NE (master, nullptr);
    // The master list may hold plug-ins already, so the test counts from what it finds.
    const int before = master->getFilters().size();

    // Builds a minimal plug-in state from just its type and appends it with index -1. The raw
    // pointer that is returned stays usable after f goes out of scope because the master list
    // holds the plug-in.
    auto add = [&] (const char* type)
    {
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, type, nullptr);
        auto f = master->insertFilter (v, -1);
        EXPECT_NE (f, nullptr) << type;
        return f.get();
    };

    auto* first = add ("reverb");
    auto* second = add ("delay");
    auto* third = add ("phaser");
    ASSERT_EQ (master->getFilters().size(), before + 3);

    SelectableClass::CopyParams p;
    // Selected as delay, phaser, reverb. The expected phaser, delay, reverb is therefore the list
    // order reversed and not the selection order.
    p.items = selectionOf ({ second, third, first });
    p.edit = edit.get();
    base (p.items).addClipboardEntriesFor (p);

    juce::StringArray types;

    for (auto* e : p.list)
        types.add (e->getStringAttribute ("type"));

    EXPECT_EQ (types.joinIntoString ("|"), "phaser|delay|reverb");
}

TEST_F (FilterPanelBaseTest, DeletingSeveralPluginsIsOneUndoStep)
{
    auto* a = insert (0, "reverb");
    auto* b = insert (0, "delay");
    auto* c = insert (1, "phaser");
    // Tracks may come with plug-ins of their own, so the checks compare against these counts
    // instead of fixed numbers.
    const int before0 = listOf (0).size(), before1 = listOf (1).size();

    // All three deletions fall into this one transaction, although they touch two tracks, so a
    // single undo has to restore both lists.
    newTransaction();
    set (selectionOf ({ a, b, c }), "Delete");
    EXPECT_EQ (listOf (0).size(), before0 - 2);
    EXPECT_EQ (listOf (1).size(), before1 - 1);

    undo();
    EXPECT_EQ (listOf (0).size(), before0);
    EXPECT_EQ (listOf (1).size(), before1);
}

TEST_F (FilterPanelBaseTest, PastingOutsideARackIsLeftToTheCaller)
{
    auto* a = insert (0, "reverb");
    // A false result tells the caller that nothing was pasted here. It is the same with a plug-in
    // selected and with an empty selection.
    EXPECT_FALSE (base (selectionOf ({ a })).pasteClipboard (selectionOf ({ a }), nullptr));
    EXPECT_FALSE (base (selectionOf ({ a })).pasteClipboard ({}, nullptr));
}

TEST_F (FilterPanelBaseTest, ArrowKeysMoveBetweenNeighbouringPlugins)
{
    // The top track gets three more plug-ins than the one below it.
    const int top = trackAtRow (0), below = trackAtRow (1);
    // Inserted at index 0, so r0 is the first plug-in of the top track whatever was there before.
    auto* r0 = insert (top, "reverb", 0);
    insert (top, "delay");
    insert (top, "phaser");
    const int lastTop = listOf (top).size() - 1;
    const int lastBelow = listOf (below).size() - 1;
    // The moves between tracks below need the top track to reach further right than the lower one,
    // otherwise limiting the position would go unnoticed.
    ASSERT_GT (lastTop, lastBelow);

    // True when f is the sole item selected, so a move that wrongly kept the old selection fails
    // too.
    auto selectedIs = [this] (AudioFilter* f) { return manager->getNumObjectsSelected() == 1 && manager->isSelected (f); };

    // Up from the top track changes nothing.
    manager->select (r0, false);
    navigate (0);
    EXPECT_TRUE (selectedIs (r0));

    // Down from the top track's last plug-in lands on the last plug-in of the track below,
    // which has fewer; up from there goes back to the same place on the top track.
    manager->select (listOf (top).getFilters()[lastTop], false);
    navigate (1);
    EXPECT_TRUE (selectedIs (listOf (below).getFilters()[lastBelow]));
    // The original position is not remembered. If the top track ends at index 4 and the lower one
    // at 1, down goes from 4 to 1 and up then goes from 1 to 1, not back to 4.
    navigate (0);
    EXPECT_TRUE (selectedIs (listOf (top).getFilters()[lastBelow]));

    // Left from a track's first plug-in does nothing; right moves one on.
    manager->select (listOf (top).getFilters()[0], false);
    navigate (2);
    // The selection does not wrap round to the other end of the track.
    EXPECT_TRUE (selectedIs (listOf (top).getFilters()[0]));
    navigate (3);
    EXPECT_TRUE (selectedIs (listOf (top).getFilters()[1]));

    // Right with the last one selected does nothing; with keep-selection left extends.
    manager->select (listOf (top).getFilters()[lastTop], false);
    navigate (3);
    EXPECT_TRUE (selectedIs (listOf (top).getFilters()[lastTop]));
    navigate (2, true);
    // The last plug-in stays selected and its left neighbour joins it, which makes two.
    EXPECT_EQ (manager->getNumObjectsSelected(), 2);
    EXPECT_TRUE (manager->isSelected (listOf (top).getFilters()[lastTop - 1]));

    // "All" selects every plug-in of the track.
    manager->select (r0, false);
    navigate (6);
    // Compared with the whole list, so plug-ins that were on the track before this test's own have
    // to be included.
    EXPECT_EQ (manager->getNumObjectsSelected(), listOf (top).size());
}

TEST_F (FilterPanelBaseTest, MappingsTabHoldsTheExplanationOrOneRowPerMappedParameter)
{
    auto* reverb = insert (0, "reverb");
    auto* text = insert (0, "text");
    const auto s = selectionOf ({ reverb });

    // No mappings: the tab holds only the explanation.
    {
        UIPropertySet set (s);
        AudioFilterBaseSelectableClass::addMidiMappingProperties (set, s);
        // Fatal, since pageNames[0] is read next.
        ASSERT_EQ (set.pageNames.size(), 1);
        EXPECT_EQ (set.pageNames[0], "MIDI Controller Mappings");
        // The explanation is a row of its own that sits on the tab's page and spans the width of
        // four parameter cells, 4 * 8 = 32.
        EXPECT_EQ (describeRows (set).joinIntoString (" "), "noMappedParamsProp@0,0,32/p1");
        EXPECT_EQ (get (s, "noMappedParamsProp").toString(), AudioFilterBaseSelectableClass::getNoMappedParamsText());
    }

    // Six mapped parameters fill four across, then the next line.
    mapParameters (*reverb, 6);
    {
        UIPropertySet set (s);
        AudioFilterBaseSelectableClass::addMidiMappingProperties (set, s);
        juce::StringArray cells;

        // Every row on the tab must be a mapped-parameter row whose id is the parameter's name.
        // Collecting the positions in order checks the layout and the row order together.
        for (auto* row : set.rows)
        {
            auto* mapped = dynamic_cast<MappedParamPropertyComp*> (row);
            ASSERT_NE (mapped, nullptr);
            cells.add (juce::String (row->gridX) + "," + juce::String (row->gridY) + "/" + juce::String (row->page));
            EXPECT_EQ (row->propertyID.text, mapped->getParameter().getParameterName());
        }

        // Cells are 8 units wide with four to a line: row i sits at x = (i % 4) * 8 and y = i / 4.
        // Row 5, for example, lands at 8,1.
        EXPECT_EQ (cells.joinIntoString (" "), "0,0/1 8,0/1 16,0/1 24,0/1 0,1/1 8,1/1");
    }

    // No tab for a plug-in without parameters, nor for two plug-ins.
    for (const auto& other : { selectionOf ({ text }), selectionOf ({ reverb, text }) })
    {
        // The reverb still has its six mappings at this point, so in the second selection it is
        // the number of plug-ins that removes the tab.
        UIPropertySet set (other);
        AudioFilterBaseSelectableClass::addMidiMappingProperties (set, other);
        EXPECT_TRUE (set.pageNames.isEmpty());
        EXPECT_EQ (set.rows.size(), 0);
    }
}

//==============================================================================
TEST_F (FilterPanelBaseTest, MappedParameterBarShowsAndDragsTheValue)
{
    auto* reverb = dynamic_cast<ReverbFilter*> (insert (0, "reverb"));
    ASSERT_NE (reverb, nullptr);
    auto& p = *reverb->roomSizeParameter;
    // A known value of one half gives the text, the proportion and the painted width something
    // definite to match.
    p.setParameter (0.5f, false);

    MappedParamPropertyComp row (p, selectionOf ({ reverb }));
    row.setBounds (0, 0, 300, 24);
    auto& bar = *row.getSlider();
    // The bar's size is set directly after the row has laid itself out. 204 pixels leave 200
    // between the 2-pixel margins, which keeps the numbers below round.
    bar.setSize (204, 24);
    bar.refresh();

    // The shown text ends with a space, which belongs to the comparison.
    EXPECT_EQ (bar.getShownText(), p.getParameterName() + ": " + p.getCurrentValueAsString() + " ");
    EXPECT_FLOAT_EQ (bar.getShownProportion(), 0.5f);

    // The bar is filled from x = 2 over half of (w - 4) = 100 pixels.
    const auto image = paintComponent (bar, juce::Colours::black);
    // At one half the fill runs from x = 2 to x = 102, so 95 lies inside it and 104 just past its
    // end.
    EXPECT_NE (image.getPixelAt (95, 21).getARGB(), juce::Colours::black.getARGB());     // inside the bar, below the text
    EXPECT_EQ (image.getPixelAt (104, 21).getARGB(), juce::Colours::black.getARGB());    // past its end
    EXPECT_EQ (image.getPixelAt (190, 21).getARGB(), juce::Colours::black.getARGB());

    // Plays a press followed by one move, both in the bar's own coordinates. The second event
    // carries the same press position as the first, because the distance dragged is measured from
    // there. No release is sent, and each call begins with a new press.
    auto drag = [&] (juce::Point<float> down, juce::Point<float> to, juce::ModifierKeys mods)
    {
        const juce::MouseEvent d (juce::Desktop::getInstance().getMainMouseSource(), down, mods, 1.0f, 0, 0, 0, 0,
                                  &bar, &bar, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
        bar.mouseDown (d);
        const juce::MouseEvent m (juce::Desktop::getInstance().getMainMouseSource(), to, mods, 1.0f, 0, 0, 0, 0,
                                  &bar, &bar, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, true);
        bar.mouseDrag (m);
    };

    // Plain drags follow x, limited to the bar.
    drag ({ 100.0f, 10.0f }, { -30.0f, 10.0f }, {});
    EXPECT_FLOAT_EQ (p.getCurrentValue(), 0.0f);
    drag ({ 100.0f, 10.0f }, { 400.0f, 10.0f }, {});
    EXPECT_FLOAT_EQ (p.getCurrentValue(), 1.0f);
    drag ({ 100.0f, 10.0f }, { 51.0f, 10.0f }, {});
    // The value is x over the full width of 204, without the painted margins: 51 / 204 = 0.25.
    EXPECT_NEAR (p.getCurrentValue(), 51.0f / 204.0f, 1.0e-6);

    // Moving more than 80 pixels away puts back the value at mouse-down.
    const float atDown = p.getCurrentValue();
    drag ({ 51.0f, 10.0f }, { 150.0f, 10.0f + 81.0f }, {});
    // Without the limit on distance, x = 150 would have given 150 / 204, about 0.735.
    EXPECT_FLOAT_EQ (p.getCurrentValue(), atDown);

    // Fine drags: 20 pixels on a 204-pixel bar move by (400 - 2) * 0.5 / 204².
    p.setParameter (0.5f, false);
    // The parameter was changed from outside the bar, so the bar is brought up to date before the
    // next drag starts from it.
    bar.refresh();
    drag ({ 100.0f, 10.0f }, { 120.0f, 10.0f }, juce::ModifierKeys::shiftModifier);
    // The step is 398 * 0.5 / 41616, about 0.0048, so the value reaches about 0.5048. A plain drag
    // to x = 120 would have jumped to about 0.588.
    EXPECT_NEAR (p.getCurrentValue(), 0.5f + 398.0f * 0.5f / (204.0f * 204.0f), 1.0e-6);
    drag ({ 100.0f, 10.0f }, { 99.0f, 10.0f }, juce::ModifierKeys::ctrlModifier);
    // Ctrl gives a fine drag as well and carries on from the value just reached. One pixel to the
    // left takes off 0.5 / 204², about 0.000012, which is still well above the tolerance of
    // 0.000001.
    EXPECT_NEAR (p.getCurrentValue(), 0.5f + 398.0f * 0.5f / (204.0f * 204.0f) - 0.5f / (204.0f * 204.0f), 1.0e-6);
}

TEST_F (FilterPanelBaseTest, AMappedRowShowsItsControllerWhileLearningAndShiftClickRemovesIt)
{
    auto* reverb = dynamic_cast<ReverbFilter*> (insert (0, "reverb"));
    ASSERT_NE (reverb, nullptr);
    auto& p = *reverb->roomSizeParameter;

    // Controller 7 on channel 2 learnt for the room size.
    auto& table = getParameterControlMappings (*edit);
    // The order matters. Row 0 has to be the learning row before the controller change is sent, so
    // that the change is caught there, and the parameter is then put into that same row to
    // complete the mapping.
    table.setLearningRow (0);
    table.sendChange (7, 2, 0.5f);
    table.setLearntParam (false);
    table.setParametersFromRow (0, { &p });
    ASSERT_EQ (table.getNumMappings(), 1);

    MappedParamPropertyComp row (p, selectionOf ({ reverb }));
    row.setBounds (0, 0, 300, 24);
    // The badge's position comes from the layout functions for a row with one assignment, so the
    // test holds no fixed coordinates for it.
    const auto cells = getAssignmentCells (row.getLocalBounds(), 1);
    ASSERT_EQ (cells.size(), 1);
    const auto badge = getBadgeArea (cells[0]);

    // Learn mode is shared by the whole process. The destructor switches it off however the test
    // ends, so that it does not leak into later tests.
    struct LearnOff { ~LearnOff() { MidiLearn::setActive (false); } } learnOff;
    // Painted before learn mode is switched on. The two pictures differ in that mode alone.
    const auto plain = paintComponent (row, juce::Colours::black);
    MidiLearn::setActive (true);
    const auto learning = paintComponent (row, juce::Colours::black);

    // The badge shows over the row only while MIDI learn is on.
    int changed = 0;

    for (int y = badge.getY(); y < badge.getBottom(); ++y)
        for (int x = badge.getX(); x < badge.getRight(); ++x)
            changed += plain.getPixelAt (x, y) != learning.getPixelAt (x, y) ? 1 : 0;

    // Asks for more than half of the badge's pixels to differ, so a few changed pixels at an edge
    // are not enough.
    EXPECT_GT (changed, badge.getWidth() * badge.getHeight() / 2);

    // Sends a single press at a point in the row's own coordinates, with the given modifier keys.
    const auto press = [&] (juce::Point<int> at, juce::ModifierKeys mods)
    {
        row.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0, 0, 0, 0,
                         &row, &row, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false });
    };

    struct Case { const char* what; juce::Point<int> at; juce::ModifierKeys mods; int mappingsAfter; };
    // Learn mode is still on here. The order of the cases counts, because the last one removes the
    // single mapping: the first shows that the position alone is not enough, the second that Shift
    // alone is not enough.
    const Case cases[] = {
        { "a plain click on the badge",      badge.getCentre(), {},                               1 },
        { "a shift-click beside the badge",  { 2, 12 },         juce::ModifierKeys::shiftModifier, 1 },
        { "a shift-click on the badge",      badge.getCentre(), juce::ModifierKeys::shiftModifier, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        press (c.at, c.mods);
        EXPECT_EQ (table.getNumMappings(), c.mappingsAfter);
    }
}

TEST_F (FilterPanelBaseTest, MappedParameterBarTooltipEndsWithTheSliderHelpKey)
{
    auto* reverb = dynamic_cast<ReverbFilter*> (insert (0, "reverb"));
    ASSERT_NE (reverb, nullptr);
    MappedParamPropertyComp row (*reverb->dampingParameter, selectionOf ({ reverb }));

    // The whole string is compared, so the key after the $ has to follow the sentence directly,
    // without a space.
    EXPECT_EQ (row.getSlider()->getTooltip(),
               "Shows parameter assignments. Shift-click an assignment to remove it.$slidercontrol");
}
