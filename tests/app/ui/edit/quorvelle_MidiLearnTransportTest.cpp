// The MIDI-learn strip: the edit window making it when MIDI learn is switched on, the
// learn targets and their actions, the board's layout at several sizes, hiding it, the
// status line with its fading band, the menus of the targets with numbered choices, and
// its picture in both schemes.

#include "quorvelle_StripWindowTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/edit/MidiLearnTransport.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/LookAndFeelInstances.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Holds an edit window fixture and, when a test asks for one, a strip that stands alone
    // outside that window. Tests may return with MIDI learn still switched on, because TearDown
    // switches it off.
    class MidiLearnTransportTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (2);
        }

        // The order matters: the strip goes before the fixture because it was built on the change
        // handler of the fixture's edit, and the track list leaves the window while the edit and
        // the selection it was given still exist.
        void TearDown() override
        {
            // The switch is static and outlives a test. Left on, it would give the next edit
            // window a strip from the start, and the first test's check for no strip would fail.
            MidiLearn::setActive (false);
            strip.reset();

            // The fixture is null when SetUp did not get as far as making it, and TearDown runs
            // even then.
            if (fixture != nullptr)
                fixture->window->setTrackList (nullptr, {});

            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        // The handler belongs to the fixture's edit, and the strip is built on the same one, so an
        // action set pending here is what the strip's status line reports.
        ParameterChangeHandler& handler()   { return getParameterControlMappings (*fixture->edit).getChangeHandler(); }

        // Setting the size lays the strip out at once, without a window. Each call destroys the
        // strip of the call before, so a reference from an earlier call must not be used
        // afterwards.
        MidiLearnTransport& makeStrip (int w, int h)
        {
            strip = std::make_unique<MidiLearnTransport> (handler());
            strip->setSize (w, h);
            return *strip;
        }

        // Declared before the fixture so that it is destroyed after it: the track list given to
        // the fixture's window is built with a reference to this object.
        SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
        std::unique_ptr<MidiLearnTransport> strip;
    };

    // Keeps the order of the assignments, and comparing two arrays depends on order, so the
    // expected ids must be written in the order the target offers them.
    juce::Array<int> idsOf (const MidiAssignable& a)
    {
        juce::Array<int> ids;

        for (auto& choice : a.getAssignments())
            ids.add (choice.id);

        return ids;
    }
}

TEST_F (MidiLearnTransportTest, TheEditWindowShowsTheStripOverItsClipLanesOnlyWhileMidiLearnIsOn)
{
    auto& window = *fixture->window;

    // The track list as the edit tab gives it to the window: headers on the left, the
    // plug-in column on the right of the clip lanes.
    auto tracks = std::make_unique<TrackComponentHolder> (*fixture->edit, fixture->view(), selection);
    // The window takes ownership of the list two lines down, so a plain pointer is kept for
    // reading the lane edges later. It is valid until TearDown takes the list out.
    auto* list = tracks.get();
    list->setEditWindow (&window);
    // The window gets a function and not a fixed range, so it can ask for the lane edges again
    // after the columns have moved.
    window.setTrackList (std::move (tracks), [list] { return juce::Range<int> (list->getClipLeft(), list->getClipRight()); });
    window.setSize (1200, 800);
    EXPECT_EQ (window.getMidiLearnTransport(), nullptr);

    MidiLearn::setActive (true);
    // No message loop runs between the switch and this check, so the window has to make its strip
    // within the call to setActive.
    auto* shown = window.getMidiLearnTransport();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getParentComponent(), &window);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_TRUE (shown->isAlwaysOnTop());

    // From the clip lanes' left edge to their right edge, from the top of the track rows
    // down to the zoom bar.
    const auto rows = window.getTrackAreaBounds();
    // Both asserts make sure there is a column on each side of the lanes. Without them, a strip
    // across the full width of the rows could also pass the comparison below.
    ASSERT_GT (list->getClipLeft(), 0);
    ASSERT_LT (list->getClipRight(), rows.getWidth());
    // The clip edges are measured from the left of the track rows, so the rows' x is added to the
    // position. The width is a difference of two edges and needs no offset.
    const juce::Rectangle<int> lanes (rows.getX() + list->getClipLeft(), rows.getY(),
                                      list->getClipRight() - list->getClipLeft(), window.horizontalZoom->getY() - rows.getY());
    EXPECT_EQ (shown->getBounds(), lanes);

    // It follows the lanes when the plug-in column is made wider.
    window.setFilterAreaProportion (0.6f);
    const juce::Rectangle<int> narrower (rows.getX() + list->getClipLeft(), rows.getY(),
                                         list->getClipRight() - list->getClipLeft(), window.horizontalZoom->getY() - rows.getY());
    // Shows that the new proportion really moved the lane edge; otherwise the next check would
    // also pass for a strip that had never been laid out again.
    EXPECT_LT (narrower.getWidth(), lanes.getWidth());
    EXPECT_EQ (shown->getBounds(), narrower);

    MidiLearn::setActive (false);
    EXPECT_EQ (window.getMidiLearnTransport(), nullptr);

    // A window made while learning is on has its strip from the start.
    MidiLearn::setActive (true);
    StripWindow another (*fixture->edit, fixture->view(), fixture->edit->getTransportControl(), nullptr);
    EXPECT_NE (another.getMidiLearnTransport(), nullptr);
}

TEST_F (MidiLearnTransportTest, EachTargetStandsForItsControllerActions)
{
    ScopedCustomControllers controllers;
    controllers.add ("Keys", juce::Colours::red);
    auto& s = makeStrip (1000, 700);

    // An empty text marks a target that is not a MidiLearnButton, for which only the ids are
    // compared.
    struct Case { MidiAssignable* target; juce::Array<int> ids; juce::String text; };
    const Case cases[] =
    {
        { &s.markIn, { 10 }, {} },
        { s.previousMarker.get(), { 14 }, TRANS("Previous Marker") },
        { s.addMarker.get(), { 17 }, TRANS("Add Marker") },
        { s.nextMarker.get(), { 13 }, TRANS("Next Marker") },
        { &s.markOut, { 11 }, {} },
        { &s.selectedFilter, { 24, 1600 }, {} },
        { s.bankButtons[0], { 202 }, TRANS("Left") + " 8" },
        { s.bankButtons[1], { 201 }, TRANS("Left") + " 4" },
        { s.bankButtons[2], { 200 }, TRANS("Left") + " 1" },
        { s.bankButtons[3], { 208 }, TRANS("Left") },
        { s.bankButtons[5], { 209 }, TRANS("Right") },
        { s.bankButtons[6], { 203 }, TRANS("Right") + " 1" },
        { s.bankButtons[7], { 204 }, TRANS("Right") + " 4" },
        { s.bankButtons[8], { 205 }, TRANS("Right") + " 8" },
        { s.scrollButtons[0], { 102 }, TRANS("Up") },
        { s.scrollButtons[3], { 105 }, TRANS("Right") },
        { s.zoomButtons[0], { 106 }, TRANS("Zoom In") },
        { s.zoomButtons[1], { 107 }, TRANS("Zoom Out") },
        { s.zoomButtons[2], { 101 }, TRANS("Zoom Out") },
        { s.zoomButtons[3], { 100 }, TRANS("Zoom In") },
        { s.selectMode.get(), { 108 }, TRANS("Select Mode") },
        { s.selectButtons[0], { 111 }, TRANS("Up") },
        { s.selectButtons[1], { 112 }, TRANS("Down") },
        { s.selectButtons[2], { 109 }, TRANS("Left") },
        { s.selectButtons[3], { 110 }, TRANS("Right") },
        { s.selectClip.get(), { 1900 }, TRANS("Select Clip") },
        { s.selectPlugin.get(), { 2000 }, TRANS("Select Plugin") },
        { &s.jog, { 20 }, {} },
        { s.nudgeLeft.get(), { 15 }, TRANS("Nudge Left") },
        { s.nudgeRight.get(), { 16 }, TRANS("Nudge Right") },
        { s.abort.get(), { 18 }, TRANS("Abort") },
        { s.abortAndRestart.get(), { 19 }, TRANS("Abort & Restart") },
    };

    for (auto& c : cases)
    {
        ASSERT_NE (c.target, nullptr);
        // Ids are what tell targets apart, since texts repeat: "Zoom In" is 106 on the first zoom
        // button and 100 on the fourth, and "Right" is used for bank, scroll and select buttons
        // alike.
        EXPECT_EQ (idsOf (*c.target), c.ids) << c.text;

        if (auto* button = dynamic_cast<MidiLearnButton*> (c.target))
        {
            EXPECT_EQ (button->getButtonText(), c.text);
            EXPECT_FALSE (button->drawsLearnControl) << c.text;
            EXPECT_TRUE (button->getTooltip().isEmpty()) << c.text;
        }
    }

    // The bank row has nine places, four buttons to the left and four to the right. The middle one
    // has no button, so code that walks the array must expect a null there.
    EXPECT_EQ (s.bankButtons[4], nullptr);
    EXPECT_EQ (s.bankLabel.getText(), TRANS("Bank"));

    // Choices without a name of their own take the controller's command-table name.
    EXPECT_EQ (s.addMarker->getAssignments()[0].name, CustomControlSurface::getNameForActionID (17));
    EXPECT_EQ (s.zoomButtons[2]->getAssignments()[0].name, CustomControlSurface::getNameForActionID (101));
    EXPECT_EQ (s.selectedFilter.getAssignments()[0].name, TRANS("Quick control parameter"));
    EXPECT_EQ (s.selectedFilter.getAssignments()[1].name, TRANS("Automatable parameters"));
    EXPECT_EQ (s.markIn.getMidiAssignableDescription(), TRANS("Mark-In"));
    EXPECT_EQ (s.markOut.getMidiAssignableDescription(), TRANS("Mark-Out"));
    EXPECT_EQ (s.jog.getMidiAssignableDescription(), TRANS("Jog"));
    EXPECT_EQ (s.selectedFilter.getMidiAssignableDescription(), TRANS("Selected Plugin"));
}

TEST_F (MidiLearnTransportTest, TheBoardKeepsItsProportionsAndShrinksToFit)
{
    // The bar takes 40 pixels. The board is as wide as the height left, 700 - 40 = 660, and three
    // quarters as high, 495, centred in the rest. At 500x500 only 460 are left, below the least
    // width of 600, so a 600x450 board is scaled to 500x375. At a height of 30 nothing is left and
    // the board is empty.
    struct Case { int w, h; juce::Rectangle<int> hide, status, board; };
    const Case cases[] =
    {
        { 1000, 700, { 965, 5, 30, 30 }, { 5, 5, 950, 30 }, { 170, 122, 660, 495 } },
        { 1600, 900, { 1565, 5, 30, 30 }, { 5, 5, 1550, 30 }, { 370, 147, 860, 645 } },
        { 500, 500, { 465, 5, 30, 30 }, { 5, 5, 450, 30 }, { 0, 82, 500, 375 } },   // scaled down from 600
        { 300, 30, { 265, 5, 30, 20 }, { 5, 5, 250, 20 }, { 150, 30, 0, 0 } },      // no room under the bar
    };

    for (auto& c : cases)
    {
        auto& s = makeStrip (c.w, c.h);
        // The button sits 35 pixels from the right edge and is 30 high, or the strip's height less
        // 10 when that is smaller: 30 - 10 = 20 in the last case.
        EXPECT_EQ (s.hideButton.getBounds(), c.hide) << c.w << "x" << c.h;
        EXPECT_EQ (s.status.getBounds(), c.status) << c.w << "x" << c.h;
        EXPECT_EQ (s.board.getBounds(), c.board) << c.w << "x" << c.h;

        // Nothing on the board reaches outside it.
        for (auto* child : s.board.getChildren())
            if (s.board.getWidth() > 0)
            {
                // This holds the centre of each child to the board, with one pixel to spare for
                // rounding. Whole bounds are compared in the next loop.
                EXPECT_TRUE (s.board.getLocalBounds().expanded (1).contains (child->getBounds().withSizeKeepingCentre (0, 0)))
                    << c.w << "x" << c.h << " " << child->getName();
            }
    }

    // Every control lies wholly on the board, at sizes where the board is large, at its
    // least width and scaled down.
    for (auto [w, h] : { std::pair<int, int> { 1000, 700 }, { 1600, 900 }, { 600, 490 }, { 500, 500 }, { 1578, 640 }, { 700, 300 } })
    {
        auto& s = makeStrip (w, h);

        // Hidden children and those without an area are passed over, as they have no place on the
        // board to check.
        for (auto* child : s.board.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
            {
                EXPECT_TRUE (s.board.getLocalBounds().contains (child->getBounds()))
                    << w << "x" << h << " " << child->getName() << " " << child->getBounds().toString()
                    << " on " << s.board.getLocalBounds().toString();
            }
    }

    // At the first size: the four rows from the top, the crosses around their centres.
    auto& s = makeStrip (1000, 700);
    // Row height, gap between rows and inset of a control within its cell, in pixels. They hold
    // for this strip size only.
    const int u = 50, g = 20, m = 7;
    EXPECT_EQ (s.previousMarker->getY(), m);
    // The second row starts below one row and one gap, so its buttons are at 50 + 20 + 7 = 77.
    EXPECT_EQ (s.bankButtons[0]->getY(), u + g + m);
    // Neighbouring cells each inset their control by 7, which leaves 14 pixels between the two.
    EXPECT_EQ (s.scrollLabel.getY() - s.scrollButtons[0]->getBottom(), 2 * m);
    EXPECT_EQ (s.scrollButtons[3]->getX() - s.scrollLabel.getRight(), 2 * m);
    EXPECT_EQ (s.selectClip->getX(), s.selectButtons[1]->getX());
    EXPECT_EQ (s.selectClip->getY() - s.selectButtons[1]->getBottom(), 2 * m);
    EXPECT_EQ (s.selectPlugin->getX(), s.selectButtons[3]->getX());
    EXPECT_GT (s.jog.getX(), s.nudgeLeft->getRight());
    EXPECT_GT (s.nudgeRight->getX(), s.jog.getRight());
    EXPECT_EQ (s.abort->getBottom(), s.abortAndRestart->getBottom());
    EXPECT_GT (s.selectedFilter.getX(), s.nextMarker->getRight());
    EXPECT_FLOAT_EQ (s.bankLabel.getFont().getHeight(), 0.33f * u);
}

TEST_F (MidiLearnTransportTest, HidingLeavesOnlyTheHideButtonAndLetsClicksThrough)
{
    auto& s = makeStrip (1000, 700);
    EXPECT_EQ (s.hideButton.getTooltip(), TRANS("Hides the assignment overlay to enable clip plugin assignments"));

    const auto shown = paintComponent (s);
    // The sampled point lies left of the board, which starts at x = 170, so it shows the bare
    // veil, 0xbf of 0xff or about three quarters opaque.
    EXPECT_EQ (shown.getPixelAt (20, 600).getAlpha(), 0xbf);

    s.hideButton.triggerClick();
    // triggerClick only posts a message, so the toggle state and the visibility change once the
    // message loop has run.
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (s.hideButton.getToggleState());
    EXPECT_FALSE (s.board.isVisible());
    EXPECT_FALSE (s.status.isVisible());
    // Both flags start as the opposite of what is expected, so the checks cannot pass on values
    // that were never written.
    bool selfClicks = true, childClicks = false;
    s.getInterceptsMouseClicks (selfClicks, childClicks);
    // The strip itself lets clicks fall through to what is below it, while its children still take
    // them. Without the second flag the hide button could not bring the board back.
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);

    // Transparent everywhere but the button, which now shows its filled circle.
    const auto hidden = paintComponent (s);
    EXPECT_EQ (hidden.getPixelAt (20, 600).getAlpha(), 0);
    EXPECT_EQ (hidden.getPixelAt (500, 300).getAlpha(), 0);
    const auto centre = s.hideButton.getBounds().getCentre();
    EXPECT_GT (hidden.getPixelAt (centre.x + 7, centre.y).getAlpha(), 0xa0);

    s.hideButton.triggerClick();
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (s.board.isVisible());
    s.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
}

TEST_F (MidiLearnTransportTest, TheStatusLineTellsWhatIsAwaitedAndFlashesAfterEachAssignment)
{
    ScopedCustomControllers controllers;
    controllers.add ("Keys", juce::Colours::red);

    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, "reverb", nullptr);
    auto* reverb = fixture->edit->getTracksOfType<AudioTrack>()[0]->getFilterList()->insertFilter (v, -1).get();
    ASSERT_NE (reverb, nullptr);

    auto& s = makeStrip (1000, 700);
    // The test sets the time by hand, which makes the progress of the flash exact and independent
    // of how long the message loop runs.
    juce::int64 clock = 1000000;
    s.status.now = [&clock] { return clock; };
    EXPECT_EQ (s.status.getStatusText(), TRANS("Listening") + "...");

    // A parameter moved while learning: its plug-in and name.
    MidiLearn::setActive (true);
    auto* p = reverb->getAutomatableParameter (0);
    p->setParameter (p->getValueRange().getEnd(), false);
    // What is awaited reaches the status line through the message loop, so it is pumped before
    // reading the text. The outcome of an assignment further down is there at once, without
    // pumping.
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (s.status.getStatusText(), TRANS("Parameter waiting to be assigned") + ": " + reverb->getName() + " - " + p->getParameterName());

    // A chosen control: its command-table name; the outcome flashes for a second.
    handler().setPendingAction (17);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (s.status.getStatusText(), TRANS("Control waiting to be assigned") + ": " + CustomControlSurface::getNameForActionID (17));

    MidiLearn::assignmentChanged (MidiLearn::assignmentMade);
    EXPECT_EQ (s.status.getStatusText(), TRANS("Assignment made") + ": " + CustomControlSurface::getNameForActionID (17));
    // The clock has not moved since the assignment, so the flash is at its very start.
    EXPECT_FLOAT_EQ (s.status.getFlashProgress(), 0.0f);
    EXPECT_TRUE (s.status.isTimerRunning());
    EXPECT_EQ (s.status.getTimerInterval(), 40);

    clock += 500;
    // Called directly instead of waiting for the 40 ms timer: 500 of 1000 ms have passed, which
    // gives 0.5.
    s.status.timerCallback();
    EXPECT_FLOAT_EQ (s.status.getFlashProgress(), 0.5f);
    const auto band = paintComponent (s.status);
    // Sampled close to the right edge, so that the band is measured and not the text.
    EXPECT_GT (band.getPixelAt (s.status.getWidth() - 5, s.status.getHeight() / 2).getAlpha(), 0x20);

    // A removal followed by a change within the second: the new waiting state shows at
    // once while the band goes on fading.
    MidiLearn::assignmentChanged (MidiLearn::assignmentRemoved);
    EXPECT_EQ (s.status.getStatusText(), TRANS("Assignment removed"));
    // The removal started the flash anew at 500 ms, so 300 ms later the progress is 0.3. Had the
    // first flash gone on, it would be 0.8.
    clock += 300;
    // -1 means that no action is pending, which brings the line back to listening.
    handler().setPendingAction (-1);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (s.status.getStatusText(), TRANS("Listening") + "...");
    s.status.timerCallback();
    EXPECT_FLOAT_EQ (s.status.getFlashProgress(), 0.3f);

    // Now 2300 ms after the removal: the progress stops at 1 instead of reaching 2.3, and the
    // timer ends itself, so an idle status line causes no more repaints.
    clock += 2000;
    s.status.timerCallback();
    EXPECT_FLOAT_EQ (s.status.getFlashProgress(), 1.0f);
    EXPECT_FALSE (s.status.isTimerRunning());
    EXPECT_EQ (paintComponent (s.status).getPixelAt (s.status.getWidth() - 5, s.status.getHeight() / 2).getAlpha(), 0);
}

TEST_F (MidiLearnTransportTest, NumberedChoicesOpenMenusOfTracksAndParameters)
{
    ScopedCustomControllers controllers;
    auto& surface = controllers.add ("Keys", juce::Colours::red);
    // The menu of automatable parameters is checked below for at least two numbered entries, which
    // need a controller with parameter slots.
    ASSERT_GT (surface.numParameterSlots, 0);
    auto& s = makeStrip (1000, 700);
    MidiLearn::setActive (true);

    EXPECT_TRUE (s.selectClip->triggerAssignment());
    ASSERT_EQ (responder.menusShown.size(), (size_t) 1);
    const auto& clipMenu = responder.menusShown[0];
    ASSERT_GE (clipMenu.size(), 3);
    // The first entry names the choice, so track number n is found at index n.
    EXPECT_EQ (clipMenu[0], TRANS("Select clip in track"));
    EXPECT_EQ (clipMenu[1], TRANS("Track") + " #1");
    EXPECT_EQ (clipMenu[2], TRANS("Track") + " #2");

    juce::PopupMenu menu;
    // Built directly and not through triggerAssignment, because the item ids are to be compared as
    // well as the texts.
    MidiLearn::buildMenu (s.selectedFilter, menu);
    juce::StringArray texts;
    juce::Array<int> ids;

    // The iterator also goes into submenus, so the numbered parameters follow their parent entry
    // in one flat list, and a text and its id share an index.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    EXPECT_EQ (texts[0], TRANS("Quick control parameter"));
    EXPECT_EQ (ids[0], 24);
    EXPECT_EQ (texts[1], TRANS("Automatable parameters"));
    EXPECT_EQ (texts[2], TRANS("Parameter") + " #1");
    // Numbered choices count up from the id of their assignment: parameter #1 has 1600 itself and
    // #2 has 1601.
    EXPECT_EQ (ids[2], 1600);
    EXPECT_EQ (ids[3], 1601);

    // A plain target hands its action over at once, without a menu.
    EXPECT_TRUE (s.nudgeLeft->triggerAssignment());
    // The count is still the one from "Select Clip", so this call opened no menu.
    EXPECT_EQ (responder.menusShown.size(), (size_t) 1);
}

TEST_F (MidiLearnTransportTest, TheStripDrawsInBothSchemes)
{
    ScopedCustomControllers controllers;
    controllers.add ("Keys", juce::Colours::red);
    MidiLearn::setActive (true);

    for (bool lightScheme : { false, true })
    {
        instances().setLightColourScheme (lightScheme);
        auto& s = makeStrip (1000, 700);
        // Makes the strip and its children take up the colours of the scheme just set before they
        // are painted.
        s.sendLookAndFeelChange();
        const auto image = paintComponent (s, juce::Colours::darkgrey);
        saveScreenshot (image, juce::String ("midi learn strip ") + (lightScheme ? "light" : "dark"));

        // The jog's disc in the warning colour over the dark veil, the mark flag opaque.
        const auto jogCentre = s.jog.getBounds().getCentre() + s.board.getPosition();
        // A child's bounds are relative to the board, so the board's position was added. The
        // comparison colour is the grey ground under the veil; a pixel that differs from it shows
        // that the jog was painted there.
        EXPECT_FALSE (coloursMatch (image.getPixelAt (jogCentre.x, jogCentre.y + s.jog.getHeight() / 4),
                                    juce::Colours::darkgrey.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0xbf)), 10));
        // A point 5 pixels in and 25 down from the corner of the mark-in target, which lies on the
        // flag's bar.
        const auto bar = s.markIn.getPosition() + s.board.getPosition() + juce::Point<int> (5, 25);
        EXPECT_COLOUR_NEAR (image.getPixelAt (bar.x, bar.y), schemeColours.warning);
    }

    // The loop ends in the light scheme, so the dark one is put back before the test returns.
    instances().setLightColourScheme (false);
}
