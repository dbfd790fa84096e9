// Learnable controls: the bindings found for a control, their badges and texts, removing
// one by a click, the overlay painted over a control while learning, the track prefix
// of a control's name, and the learnable button.

#include "quorvelle_MidiLearnTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <ui/edit/ControlSurfaceMidiLearnManager.h>
#include <ui/widgets/VolumeControlComponent.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_app_test;
using quorvelle_engine::MidiLearn;

namespace
{
    // Both colours are fully opaque, so a badge painted in one of them can be compared pixel by
    // pixel whatever lies under it.
    const juce::Colour red (0xffff0000), blue (0xff0000ff);

    // Fixture whose user-mapped controllers live in process-wide lists, so each test must leave
    // those lists as it found them.
    class MidiLearnComponentsTest  : public LookAndFeelTest
    {
    protected:
        // Googletest destroys the fixture's members only after TearDown. Without this override the
        // controllers would outlive what the base class takes down.
        void TearDown() override
        {
            // Ends the helper first: its destructor switches learning off, lets go of the current
            // edit and shuts the manager down while the base fixture is still standing.
            controllers.reset();
            LookAndFeelTest::TearDown();
        }

        // Held by pointer so that TearDown can end it at a chosen moment. It exists before SetUp
        // runs, so tests and derived fixtures can add controllers straight away.
        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
    };

    /** "channel/text" of every binding, in order. */
    juce::StringArray textsOf (const juce::Array<MidiLearnMapping>& mappings)
    {
        juce::StringArray texts;

        for (auto& m : mappings)
            texts.add (getAssignmentText (m));

        return texts;
    }

    // Builds a mouse event to hand directly to a component's handlers, with no window or real
    // pointer. The point serves both as the current and as the mouse-down position, there are no
    // modifiers, and it counts as one undragged click.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    // Records each assignment change in the order it arrives. The tests never register it: having
    // been constructed is enough to be told, so it must exist before the removal it should see.
    // Codes are kept as ints so that whole arrays can be compared.
    struct RemovalCounter  : public MidiLearn::Listener
    {
        void midiLearnStatusChanged (bool) override {}
        void midiLearnAssignmentChanged (MidiLearn::AssignmentChangeType t) override   { codes.add ((int) t); }
        juce::Array<int> codes;
    };
}

TEST_F (MidiLearnComponentsTest, BadgeTextsNameTheChannelAndTheMessage)
{
    // A note of 0 or more decides the text and the controller is then ignored; with note -1 the
    // controller id does.
    struct Case { int channel, note, controller; const char* text; };

    // Octaves are note / 12 - 1, so 60 gives C4 and 0 gives C-1. For the larger ids the low part
    // is the number shown: 0x2012c is 0x20000 + 300, hence NRPN #300, and 130 - 128 leaves 2. A
    // note or id outside the known ranges keeps the channel and slash with nothing after them.
    const Case cases[] =
    {
        { 1, 61, 0, "1/C#4" },
        { 1, 60, 0, "1/C4" },
        { 1, 0, 0, "1/C-1" },
        { 2, -1, 7, "2/7" },
        { 2, -1, 0x10007, "2/7" },          // a control change row of a user-mapped controller
        { 4, -1, 130, "4/2" },              // above 127: the low 7 bits only
        { 3, -1, 0x2012c, "3/NRPN #300" },
        { 5, -1, 0x30005, "5/RPN #5" },
        { 1, -1, 0x40000, "1/CP" },
        { -1, -1, -1, "-1/CP" },            // a parameter without a mapping
        { 1, 200, 0, "1/" },
        { 1, -1, -5, "1/" },
    };

    for (auto& c : cases)
    {
        MidiLearnMapping m;
        m.channel = c.channel;
        m.noteNumber = c.note;
        m.controllerID = c.controller;
        EXPECT_EQ (getAssignmentText (m), c.text) << c.channel << " " << c.note << " " << c.controller;
    }
}

TEST_F (MidiLearnComponentsTest, BadgeCellsRunRightToLeftThenDownWhileTheyFit)
{
    using R = juce::Rectangle<int>;

    // The cells are listed in the order they are handed out, which is also the order in which
    // bindings take them.
    struct Case { R area; int count; juce::Array<R> cells; };

    // Each cell is 34 by 18. In the third case the right edge is 90, so cells start at 56 and 22;
    // the next would start at -12, left of the area's 10. Width must fit whole, as 33 pixels give
    // none, but a row only needs its top inside: height 19 still takes the row at 18, while height
    // 36 refuses one at 36, which drops the fifth cell.
    const Case cases[] =
    {
        { { 0, 0, 34, 16 }, 3, { R (0, 0, 34, 18) } },
        { { 0, 0, 33, 16 }, 3, {} },
        { { 10, 5, 80, 16 }, 3, { R (56, 5, 34, 18), R (22, 5, 34, 18) } },
        { { 0, 0, 68, 36 }, 5, { R (34, 0, 34, 18), R (0, 0, 34, 18), R (34, 18, 34, 18), R (0, 18, 34, 18) } },
        { { 0, 0, 68, 19 }, 4, { R (34, 0, 34, 18), R (0, 0, 34, 18), R (34, 18, 34, 18), R (0, 18, 34, 18) } },
        { { 0, 0, 100, 16 }, 0, {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (getAssignmentCells (c.area, c.count), c.cells) << c.area.toString() << " " << c.count;

    // The badge is its cell drawn in by 2 pixels on every side: 34 - 4 = 30 wide and 18 - 4 = 14
    // high.
    EXPECT_EQ (getBadgeArea ({ 34, 18, 34, 18 }), R (36, 20, 30, 14));
}

TEST_F (MidiLearnComponentsTest, AnActionsBindingsComeFromTheActiveUserMappedControllersLastRowFirst)
{
    // Controllers are reported in the order they were added, and only the rows inside one
    // controller are reversed. "Off" sits between the two enabled ones to show that it is skipped
    // without ending the search.
    auto& first = controllers->add ("First", red);
    auto& off = controllers->add ("Off", juce::Colours::green, false);
    auto& second = controllers->add ("Second", blue);

    // Rows are appended, so source order is row order. For action 17 the first controller has
    // usable rows 0 and 2, which come out as 1/C#4 and then 2/7.
    ScopedCustomControllers::map (first, 17, 0x10007, -1, 2);
    ScopedCustomControllers::map (first, 18, 0x10008, -1, 2);     // another action
    ScopedCustomControllers::map (first, 17, 0, 61, 1);
    ScopedCustomControllers::map (first, 17, 0x10009, -1, 0);     // no channel: not a binding
    ScopedCustomControllers::map (off, 17, 0x1000a, -1, 3);
    ScopedCustomControllers::map (second, 17, 0x2012c, -1, 3);

    MidiLearnControl control (17, nullptr, juce::Colours::black);
    const auto mappings = getAllMappings (control);

    EXPECT_EQ (textsOf (mappings), juce::StringArray ({ "1/C#4", "2/7", "3/NRPN #300" }));
    ASSERT_EQ (mappings.size(), 3);
    EXPECT_EQ (mappings[0].colour, red);
    EXPECT_EQ (mappings[0].controllerName, "First");
    EXPECT_EQ (mappings[2].colour, blue);
    EXPECT_EQ (mappings[2].controllerName, "Second");
    // A binding found through an action carries no parameter; that field is for bindings of
    // automatable parameters.
    EXPECT_EQ (mappings[2].parameter, nullptr);

    // With neither an action nor a parameter there is nothing to look up, so the list is empty
    // rather than holding a placeholder.
    MidiLearnControl nothing (-1, nullptr, juce::Colours::black);
    EXPECT_TRUE (getAllMappings (nothing).isEmpty());
}

TEST_F (MidiLearnComponentsTest, ARemovalTakesTheLaterOfTwoIdenticalRowsAndTellsTheListeners)
{
    // Rows 0 and 2 are identical on purpose: only the order of what remains can tell which of them
    // was taken.
    auto& surface = controllers->add ("Pads", red);
    ScopedCustomControllers::map (surface, 14, 0x10007, -1, 2);
    ScopedCustomControllers::map (surface, 14, 0, 60, 1);
    ScopedCustomControllers::map (surface, 14, 0x10007, -1, 2);

    MidiLearnControl control (14, nullptr, juce::Colours::black);
    // Exactly three cells wide: 102 = 3 * 34, giving cells at x 68, 34 and 0. In the wider area of
    // 110 used below they start at 76, 42 and 8, which leaves the gap that x = 3 falls into.
    const juce::Rectangle<int> area (0, 0, 102, 16);
    RemovalCounter counter;

    // Three badges, right to left: 2/7 (row 2), 1/C4 (row 1), 2/7 (row 0).
    ASSERT_EQ (textsOf (getAllMappings (control)), juce::StringArray ({ "2/7", "1/C4", "2/7" }));

    // The gap left of the last cell, and a point below the badges, remove nothing.
    EXPECT_FALSE (removeAssignmentAtPoint (control, { 0, 0, 110, 16 }, { 3, 5 }));
    // The area is 16 high, so there is a single row of cells ending at y = 18, and y = 35 is below
    // it.
    EXPECT_FALSE (removeAssignmentAtPoint (control, area, { 90, 17 + 18 }));
    EXPECT_TRUE (counter.codes.isEmpty());

    EXPECT_TRUE (removeAssignmentAtPoint (control, area, { 68, 0 }));   // the first cell's top-left corner
    // Row 2 went. Had the removal matched by value from the front, row 0 would have gone and the
    // note row would now come first.
    ASSERT_EQ (surface.mappings.size(), 2);
    EXPECT_EQ (surface.mappings[0]->id, 0x10007);
    EXPECT_EQ (surface.mappings[1]->note, 60);
    // Comparing the whole array also proves that listeners are told once, not once per identical
    // row.
    EXPECT_EQ (counter.codes, juce::Array<int> ({ (int) MidiLearn::assignmentRemoved }));

    // The removal is stored with the controller's settings.
    auto* stored = UserSettings::getInstance().getSettingElement ("customMidiControllers");
    ASSERT_NE (stored, nullptr);
    // Rows are counted over all stored controllers, since each child element is a controller and
    // its children are its rows.
    int storedRows = 0;

    for (auto* controller : stored->getChildIterator())
        storedRows += controller->getNumChildElements();

    EXPECT_EQ (storedRows, 2) << stored->toString();

    // Once the controller has gone its badges go with it: nothing to remove, nobody told.
    controllers->manager().shutdown();
    // This point hit the first badge's cell while the controller existed, so the refusal comes
    // from the missing binding and not from the position.
    EXPECT_FALSE (removeAssignmentAtPoint (control, area, { 90, 5 }));
    EXPECT_EQ (counter.codes.size(), 1);
}

TEST_F (MidiLearnComponentsTest, AParametersBindingIsItsRowOfTheEditsControllerTable)
{
    quorvelle_test::TestEditSetup setup;
    // Gives the test edit a volume and pan filter, whose two parameters are the ones bound below.
    setup.addFilters = [] (int, quorvelle_engine::AudioFilterList& list) { quorvelle_test::addVolumeAndPan (list, 0.5f, 0.0f); };
    auto edit = quorvelle_test::createTestEdit (setup);
    ASSERT_NE (edit, nullptr);

    // Ends up as the last such filter found. Any one will do, as long as both parameters come from
    // the same filter.
    quorvelle_engine::VolumeAndPanFilter* filter = nullptr;

    for (auto* t : edit->getAllTracks (false))
        if (t->getFilterList() != nullptr)
            for (auto* f : t->getFilterList()->getFilters())
                if (auto* vp = dynamic_cast<quorvelle_engine::VolumeAndPanFilter*> (f))
                    filter = vp;

    ASSERT_NE (filter, nullptr);

    MidiLearnControl control (5, nullptr, juce::Colours::black);
    control.setParameter (filter->volumeParameter);
    // Setting a parameter drops action 5: a control stands for either an action or a parameter,
    // not both. The last lines of this test check the opposite direction.
    EXPECT_EQ (control.getActionID(), -1);

    // Not in the table: one badge of channel -1.
    auto mappings = getAllMappings (control);
    EXPECT_EQ (textsOf (mappings), juce::StringArray ({ "-1/CP" }));
    // An unbound parameter still yields a white placeholder badge, unlike an unbound action, which
    // yields none.
    EXPECT_EQ (mappings[0].colour, juce::Colours::white);
    EXPECT_EQ (mappings[0].parameter.get(), filter->volumeParameter.get());

    auto& table = quorvelle_engine::getParameterControlMappings (*edit);
    // The order matters: row 0 is put into learning, the incoming change gives it controller 7 on
    // channel 2, and learning ends before parameters are assigned. Filling from row 0 with two
    // parameters then puts pan in row 0, beside that controller, and volume in a new row 1.
    table.setLearningRow (0);
    table.sendChange (7, 2, 0.5f);
    table.setLearntParam (false);
    table.setParametersFromRow (0, { filter->panParameter.get(), filter->volumeParameter.get() });
    ASSERT_EQ (table.getNumMappings(), 2);

    EXPECT_EQ (textsOf (getAllMappings (control)), juce::StringArray ({ "0/0" }));   // row 1 has no controller

    control.setParameter (filter->panParameter);
    EXPECT_EQ (textsOf (getAllMappings (control)), juce::StringArray ({ "2/7" }));

    RemovalCounter counter;
    // An area of 34 by 16 holds a single cell, so (10, 10) can only hit the one badge.
    EXPECT_TRUE (removeAssignmentAtPoint (control, { 0, 0, 34, 16 }, { 10, 10 }));
    EXPECT_EQ (table.getNumMappings(), 1);
    // Only the pan row went, and the volume row moved up to index 0.
    EXPECT_EQ (table.getMapping (0).parameter.get(), filter->volumeParameter.get());
    EXPECT_EQ (counter.codes.size(), 1);

    // Gone from the table: the click finds it nowhere and stops there.
    EXPECT_FALSE (removeAssignmentAtPoint (control, { 0, 0, 34, 16 }, { 10, 10 }));
    EXPECT_EQ (counter.codes.size(), 1);

    control.setActionID (3);
    EXPECT_EQ (control.getParameter(), nullptr);
}

TEST_F (MidiLearnComponentsTest, DrawingFillsTheAreaAndPutsEachBadgeInItsControllersColour)
{
    auto& surface = controllers->add ("Keys", red);
    ScopedCustomControllers::map (surface, 10, 0x10007, -1, 2);

    // The third argument is the colour the area is filled with before the badges are drawn.
    MidiLearnControl control (10, nullptr, juce::Colour (0xff202080));
    // The one cell spans x 46 to 80, so x = 5 shows the plain fill.
    const auto image = paintImage (80, 20, juce::Colours::black, [&] (juce::Graphics& g) { drawAssignments (control, g, { 0, 0, 80, 20 }); });

    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 10), juce::Colour (0xff202080));
    EXPECT_COLOUR_NEAR (image.getPixelAt (49, 14), red);                       // inside the badge (48, 2, 30, 14)
    EXPECT_COLOUR_NEAR (image.getPixelAt (46, 10), juce::Colour (0xff202080)); // the cell's margin
    // The outline is a much darker shade of the controller's colour, so a sample exactly on the
    // badge's edge must not expect the plain colour.
    EXPECT_COLOUR_NEAR (image.getPixelAt (48, 10), red.darker (0.9f));         // its outline
}

TEST_F (MidiLearnComponentsTest, TheOverlayMarksLearnableControlsAndTheOnesWithABinding)
{
    auto& surface = controllers->add ("Keys", blue);
    ScopedCustomControllers::map (surface, 17, 0x10007, -1, 2);
    // This surface differs from the other in being disabled: its row for action 13 must not count
    // as a binding.
    auto& offSurface = controllers->add ("Off", blue, false);
    ScopedCustomControllers::map (offSurface, 13, 0x10007, -1, 2);

    const auto background = juce::Colours::black;
    // The expected tint is worked out by the same blend over the same background: 0x4c is 76 of
    // 255, about 30 per cent. Another background would need its own value.
    const auto tint = background.overlaidWith (schemeColours.midiLearnControls.withAlpha ((juce::uint8) 0x4c));

    struct Case
    {
        const char* what;
        bool learning;
        int action;           // 0: no choice
        bool drawsBadges;
        bool tinted, triangle;
    };

    // Tint follows from learning plus a choice, the corner triangle additionally from an active
    // binding. The last row shows that hiding badges takes away neither.
    const Case cases[] =
    {
        { "learn off",                      false, 17, true,  false, false },
        { "no choice",                      true,  0,  true,  false, false },
        { "a choice without a binding",     true,  11, true,  true,  false },
        { "a bound choice",                 true,  17, true,  true,  true },
        { "bound on a switched-off surface", true, 13, true,  true,  false },
        { "badges not drawn",               true,  17, false, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiLearn::setActive (c.learning);

        TestLearnable control;
        control.setSize (100, 40);
        control.drawsLearnControl = c.drawsBadges;

        if (c.action != 0)
            control.setSingleAssignment (c.action, "Choice");

        const auto image = paintComponent (control, background);
        // Far from the top right, where the single cell (x 66 to 100, y 0 to 18) and the triangle
        // are, so only the tint can change this pixel.
        const auto inside = image.getPixelAt (20, 30);
        EXPECT_COLOUR_NEAR (inside, c.tinted ? tint : background);

        // This point also lies inside the badge at (68, 2, 30, 14). Yellow is expected here even
        // with a blue badge, so the triangle has to be painted after the badges.
        const auto corner = image.getPixelAt (96, 3);

        if (c.triangle)
        {
            EXPECT_GT (corner.getRed(), 150) << describe (corner);
            EXPECT_GT (corner.getGreen(), 150) << describe (corner);
            EXPECT_LT (corner.getBlue(), 120) << describe (corner);
        }
        else
        {
            EXPECT_LT (corner.getGreen(), 150) << describe (corner);
        }

        // The badge of the binding, in its controller's colour, in the right-hand cell.
        const bool badge = c.triangle && c.drawsBadges;
        // x = 70 is just inside the badge's left edge, clear of the triangle.
        EXPECT_COLOUR_NEAR (image.getPixelAt (70, 12), badge ? blue : (c.tinted ? tint : background));
    }
}

TEST_F (MidiLearnComponentsTest, OneAssignmentIsKeptOnceAndBecomesTheControlsAction)
{
    TestLearnable control;
    control.learnControl.setParameter (nullptr);
    control.setSingleAssignment (17, "Add Marker");
    // The same id again adds nothing, and the first name stays.
    control.setSingleAssignment (17, "Again");

    ASSERT_EQ (control.getAssignments().size(), 1);
    EXPECT_EQ (control.getAssignments()[0].name, "Add Marker");
    EXPECT_EQ (control.learnControl.getActionID(), 17);

    // A different id is added beside the first, not in its place, and the control's action moves
    // to the newest.
    control.setSingleAssignment (14, "Previous Marker");
    EXPECT_EQ (control.getAssignments().size(), 2);
    EXPECT_EQ (control.learnControl.getActionID(), 14);

    // Without a name the command table of the user-mapped controllers names it.
    TestLearnable unnamed;
    unnamed.setSingleAssignment (17, {});
    EXPECT_EQ (unnamed.getAssignments()[0].name, "");

    // One controller is enough to make the command names available. The names are looked up when
    // the assignment is set, so this must come before it.
    controllers->add ("Keys", blue);
    TestLearnable named;
    named.setSingleAssignment (17, {});
    named.setSingleAssignment (108, {});
    EXPECT_EQ (named.getAssignments()[0].name, "Add Marker");
    EXPECT_EQ (named.getAssignments()[1].name, "Toggle selection mode");

    // Learnable only while learning.
    EXPECT_FALSE (control.hasLearnAssignment());
    MidiLearn::setActive (true);
    EXPECT_TRUE (control.hasLearnAssignment());

    TestLearnable empty;
    // Learning is still on here: what is lacking is an assignment, and that alone makes the
    // control not learnable.
    EXPECT_FALSE (empty.hasLearnAssignment());
}

TEST_F (MidiLearnComponentsTest, StartingAnAssignmentNeedsLearningAndAMenuOnlyForAChoice)
{
    TestResponder responder;
    // Sends menus to the responder for this scope, so that nothing opens or waits for a person.
    const UIInteraction::ScopedResponder scoped (responder);

    TestLearnable single;
    single.setSingleAssignment (17, "Add Marker");
    // Learning is still off, so having an assignment is not enough.
    EXPECT_FALSE (single.triggerAssignment());

    MidiLearn::setActive (true);
    EXPECT_TRUE (single.triggerAssignment());
    EXPECT_TRUE (responder.menusShown.empty());

    TestLearnable two;
    two.addAssignment ("Volume", 1800);
    two.addAssignment ("Pan", 1700);
    // The answer must be queued before the trigger, because the menu is shown and answered within
    // that call.
    responder.menuAnswers.push_back (1700);
    EXPECT_TRUE (two.triggerAssignment());
    ASSERT_EQ (responder.menusShown.size(), 1u);
    // Entries keep the order in which they were added, not the order of their ids.
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Volume", "Pan" }));

    // A clip selection goes through the numbered menu even alone: with no learning
    // controller it is empty, and dismissing it is still a started assignment.
    TestLearnable clips;
    clips.addAssignment ("Select clip in track", 1900);
    EXPECT_TRUE (clips.triggerAssignment());
    EXPECT_EQ (responder.menusShown.size(), 2u);
}

TEST_F (MidiLearnComponentsTest, AButtonClickStartsAnAssignmentWhileLearningInsteadOfItsAction)
{
    TestResponder responder;
    const UIInteraction::ScopedResponder scoped (responder);

    MidiLearnButton button ("Zoom", nullptr, 3, {}, 0.4f);
    // Two assignments, so that starting one has to ask which is meant; the menu is the visible
    // sign that learning took the click over.
    button.setSingleAssignment (100, "Zoom in");
    button.setSingleAssignment (101, "Zoom out");
    button.setSize (100, 24);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // The press is always inside the button and only the release moves, which is what separates a
    // click from a press that is dragged off.
    auto click = [&] (juce::Point<float> at)
    {
        button.mouseDown (eventOn (button, { 10.0f, 10.0f }));
        button.mouseUp (eventOn (button, at));
    };

    click ({ 10.0f, 10.0f });
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_EQ (button.getMidiAssignableDescription(), "");

    MidiLearn::setActive (true);
    click ({ 10.0f, 10.0f });
    // The count stays at 1: while learning, the button's own action must not run as well.
    EXPECT_EQ (clicks, 1);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Zoom in", "Zoom out" }));
    EXPECT_EQ (button.getMidiAssignableDescription(), "Zoom in");

    // Released away from the button: nothing starts.
    click ({ 150.0f, 10.0f });
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (clicks, 1);

    auto& surface = controllers->add ("Keys", blue);
    // Bound to 101, the assignment set last; the button shows the mark although 100 has no
    // binding.
    ScopedCustomControllers::map (surface, 101, 0x10007, -1, 2);
    const auto image = paintComponent (button, juce::Colours::black);
    const auto corner = image.getPixelAt (96, 3);
    EXPECT_GT (corner.getRed(), 150) << describe (corner);
    EXPECT_LT (corner.getBlue(), 120) << describe (corner);
}

//==============================================================================
namespace
{
    // Adds an edit of four tracks, each with one volume and pan filter, so that controls can be
    // tied to a numbered fader channel.
    class TrackLearnTest  : public MidiLearnComponentsTest
    {
    protected:
        void SetUp() override
        {
            MidiLearnComponentsTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.addFilters = [] (int, quorvelle_engine::AudioFilterList& list) { quorvelle_test::addVolumeAndPan (list, 0.5f, 0.0f); };
            edit = quorvelle_test::createTestEdit (setup);
            // A fatal failure in SetUp makes googletest skip the test body, so the tests may use
            // the edit and filters without checking them.
            ASSERT_NE (edit, nullptr);

            for (auto* t : edit->getTracksOfType<quorvelle_engine::AudioTrack>())
                for (auto* f : t->getFilterList()->getFilters())
                    if (auto* vp = dynamic_cast<quorvelle_engine::VolumeAndPanFilter*> (f))
                        filters.add (vp);

            // The filters were gathered in track order, one per track, which is why the tests can
            // take filters[2] as the third track's.
            ASSERT_EQ (filters.size(), 4);
        }

        void TearDown() override
        {
            // Must come first: the helper's destructor clears the manager's current edit, which
            // has to happen while that edit still exists. The base fixture's TearDown is then
            // called past MidiLearnComponentsTest, whose only other job has been done here.
            controllers.reset();
            filters.clear();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        // Borrowed pointers into the edit, valid only as long as it is.
        juce::Array<quorvelle_engine::VolumeAndPanFilter*> filters;
    };
}

TEST_F (TrackLearnTest, ATrackControlIsNamedAfterItsFaderChannel)
{
    VolumeAndPanControl third (*filters[2], true);
    TestLearnable noTrack;

    // Without a learning controller no track has a fader index.
    EXPECT_EQ (getTrackDisplayName (third), "");
    EXPECT_EQ (third.getMidiAssignableDescription(), "Vol/Pan");

    controllers->add ("Keys", blue);
    // Faders belong to the edit the manager is showing; the numbering below, which counts from 1,
    // is expected only after this call.
    controllers->manager().setCurrentEdit (&edit->getViewState(), nullptr);

    EXPECT_EQ (getTrackDisplayName (third), "Track #3: ");
    EXPECT_EQ (third.getMidiAssignableDescription(), "Track #3: Vol/Pan");
    EXPECT_EQ (getTrackDisplayName (noTrack), "");

    VolumeAndPanControl first (*filters[0], true);
    EXPECT_EQ (getTrackDisplayName (first), "Track #1: ");

    ASSERT_EQ (third.getAssignments().size(), 2);
    EXPECT_EQ (third.getAssignments()[0].name, "Volume");
    // The ids stay those of the first channel even on the third track. The channel is added when
    // bindings are looked up: 1800 + 2 for this track's volume.
    EXPECT_EQ (third.getAssignments()[0].id, 1800);
    EXPECT_EQ (third.getAssignments()[1].id, 1700);
}

TEST_F (TrackLearnTest, ATrackControlsBindingsAreThoseOfItsChannelsActions)
{
    auto& surface = controllers->add ("Keys", blue);
    controllers->manager().setCurrentEdit (&edit->getViewState(), nullptr);
    MidiLearn::setActive (true);

    VolumeAndPanControl third (*filters[2], true);
    third.setSize (120, 40);

    // Paints afresh on every call, so each check sees the mappings as they are at that moment.
    auto cornerOf = [&] { return paintComponent (third, juce::Colours::black).getPixelAt (116, 3); };
    auto isYellow = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 120; };
    const auto unbound = cornerOf();
    EXPECT_FALSE (isYellow (unbound)) << describe (unbound);

    // 1800 + 0 belongs to the first channel, so the third track's picture must not change.
    ScopedCustomControllers::map (surface, 1800, 0x10007, -1, 1);    // the volume of the first channel
    EXPECT_COLOUR_NEAR (cornerOf(), unbound);
    EXPECT_FALSE (third.hasAssignment());

    // 1700 + 2, with the channel counted from 0.
    ScopedCustomControllers::map (surface, 1702, 0x10008, -1, 1);    // the pan of the third
    EXPECT_TRUE (isYellow (cornerOf())) << describe (cornerOf());
    EXPECT_TRUE (third.hasAssignment());

    // A track outside the bank is not learnable, and shows what it shows without learning.
    surface.owner->channelStart = 3;
    EXPECT_FALSE (third.hasLearnAssignment());
    EXPECT_EQ (getTrackDisplayName (third), "");
    const auto outside = paintComponent (third, juce::Colours::black);

    MidiLearn::setActive (false);
    const auto notLearning = paintComponent (third, juce::Colours::black);

    // One point in the marked corner and one in the body, so that neither the triangle nor the
    // tint can remain unnoticed.
    for (auto p : { juce::Point<int> (116, 3), juce::Point<int> (60, 30) })
        EXPECT_COLOUR_NEAR (outside.getPixelAt (p.x, p.y), notLearning.getPixelAt (p.x, p.y));
}

TEST_F (TrackLearnTest, TheOverlayRowsOfATrackControlShowTheBindingsOfItsChannel)
{
    auto& surface = controllers->add ("Keys", blue);
    controllers->manager().setCurrentEdit (&edit->getViewState(), nullptr);
    ScopedCustomControllers::map (surface, 1800, 0x10007, -1, 1);    // the first channel's volume
    ScopedCustomControllers::map (surface, 1802, 0x10009, -1, 1);    // the third's

    juce::DocumentWindow window ("Main", juce::Colours::black, 0, false);
    juce::Component content;
    window.setContentNonOwned (&content, false);
    window.setSize (600, 400);

    VolumeAndPanControl third (*filters[2], true);
    content.addAndMakeVisible (third);
    third.setBounds (100, 100, 120, 40);

    auto* manager = ControlSurfaceMidiLearnManager::getInstance();
    // Declared after the window and the control, so it runs before they are destroyed: the
    // manager's functions refer to the window and its overlay to the control. It also runs when an
    // ASSERT leaves the test early.
    const juce::ScopeGuard deleteManager { [] { ControlSurfaceMidiLearnManager::deleteInstance(); } };
    // Stands in for the real front window, so the outcome does not depend on what has focus on the
    // desktop.
    manager->getFrontWindow = [&]() -> juce::Component* { return &window; };
    manager->isMainWindow = [&] (const juce::Component& c) { return &c == &window; };

    MidiLearn::setActive (true);
    // Stops the manager's periodic work, so that the target and the rows are set only by the two
    // explicit calls below.
    manager->stopTimer();
    auto& overlay = manager->getOverlay();
    overlay.setTarget (&third);
    overlay.rebuild();

    EXPECT_EQ (overlay.getNameLabel().getText(), "Track #3: Vol/Pan");
    auto& rows = overlay.getAssignmentsComp();
    ASSERT_EQ (rows.controls.size(), 2);
    // Rows carry the channel's own ids, 1800 + 2 and 1700 + 2, in the order of the control's
    // assignments.
    EXPECT_EQ (rows.controls[0]->getActionID(), 1802);
    EXPECT_EQ (rows.controls[1]->getActionID(), 1702);
    // Only 1/9 appears. The first channel's 1/7 would show up here if the row had kept the base id
    // 1800.
    EXPECT_EQ (textsOf (getAllMappings (*rows.controls[0])), juce::StringArray ({ "1/9" }));
    EXPECT_TRUE (getAllMappings (*rows.controls[1]).isEmpty());
}
