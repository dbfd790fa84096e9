// The quantisation and groove chooser row on real MIDI clips: the text it shows, the
// cursor keys, the menu, undo, the zero-amount warning and groove templates.

#include "quorvelle_MidiPanelTestSupport.h"
#include "../../edit/quorvelle_StripWindowTestSupport.h"

#include <ui/propertypanels/clips/QuantisationChooser.h>
#include <ui/midi/GrooveTemplateEditor.h>
#include <misc/UIInteraction.h>

#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Fixture for the chooser row: two clips on the first track, plus helpers that build a row,
    // press keys on it and read back what the clip stored.
    class QuantisationChooserTest  : public MidiPanelTest
    {
    protected:
        // The base SetUp must run first, as it makes the edit and track that addClip needs. At 120
        // bpm each two-second clip spans four beats, and a two-second gap keeps the clips apart.
        // Clearing the history last leaves undo with only what a test itself changes.
        void SetUp() override
        {
            MidiPanelTest::SetUp();
            a = addClip (0.0, 2.0);
            b = addClip (4.0, 2.0);
            ASSERT_NE (a, nullptr);
            ASSERT_NE (b, nullptr);
            undo().clearUndoHistory();
        }

        // Puts a complete quantisation on the clip, so a test starts from a known type and amount.
        // The amount defaults to full, which keeps the zero-amount warning out of tests that are
        // not about it.
        static void setType (MidiClip& c, const juce::String& type, float amount = 1.0f)
        {
            QuantisationType q;
            q.setAmount (amount);
            q.setType (type);
            c.setQuantisation (q);
        }

        // The row has no parent to lay it out, so it gets its size here; the chooser's width comes
        // from what the label leaves of the 240 pixels. The caller owns the row and may delete it
        // early.
        std::unique_ptr<QuantisationChooserHolder> makeRow (const SelectableList& s, int mode)
        {
            auto row = std::make_unique<QuantisationChooserHolder> (s, mode == 0 ? "Quantise" : "Groove", "tip", mode);
            row->setBounds (0, 0, 240, 20);
            return row;
        }

        // Also expects the key to be consumed, which holds even at the ends of the list, where the
        // type stays as it was.
        void press (QuantisationChooserHolder& row, int keyCode)
        {
            EXPECT_TRUE (row.getChooser().keyPressed (juce::KeyPress (keyCode)));
        }

        // Reads the type's name from the clip's state, so a test checks what was written to the
        // model and not merely what the row displays.
        static juce::String storedType (const MidiClip& c)
        {
            return c.getQuantisation().state.getProperty (ModelIds::type).toString();
        }

        // Both point at clips held by the track, so they are valid only until TearDown drops the
        // edit.
        MidiClip* a = nullptr;
        MidiClip* b = nullptr;
    };
}

TEST_F (QuantisationChooserTest, MixedTypesShowMixedAndCursorDownClearsBoth)
{
    setType (*a, "1/16 beat");
    setType (*b, "1/8 beat");
    auto row = makeRow (selectionOf ({ a, b }), QuantisationChooserHolder::quantiseMode);
    EXPECT_EQ (row->getChooser().getShownText(), "(Mixed)");

    // Separates the key press from the setup above, so that one undo brings back both clips' own
    // types.
    newTransaction();
    // With mixed types there is no common position to step from, so both clips go to index 0. Had
    // each stepped by itself, the first would have gone from "1/16 beat" to "1/12 beat".
    press (*row, juce::KeyPress::downKey);
    EXPECT_EQ (a->getQuantisation().typeIndex, 0);
    EXPECT_EQ (b->getQuantisation().typeIndex, 0);
    EXPECT_EQ (row->getChooser().getShownText(), "(none)");

    undo().undo();
    EXPECT_EQ (storedType (*a), "1/16 beat");
    EXPECT_EQ (storedType (*b), "1/8 beat");
}

TEST_F (QuantisationChooserTest, CursorKeysStepThroughTheTypes)
{
    struct Case { const char* from; int key; const char* to; };
    // Up moves towards "(none)" at the top of the list and down towards "1 beat" at the bottom.
    // The last two cases press against each end: the type neither wraps round nor changes.
    const Case cases[] = { { "1/16 beat", juce::KeyPress::upKey, "1/24 beat" },
                           { "1/16 beat", juce::KeyPress::downKey, "1/12 beat" },
                           { "1/16 beat", juce::KeyPress::homeKey, "(none)" },
                           { "1/16 beat", juce::KeyPress::endKey, "1 beat" },
                           { "(none)", juce::KeyPress::upKey, "(none)" },
                           { "1 beat", juce::KeyPress::downKey, "1 beat" } };

    for (auto& c : cases)
    {
        setType (*a, c.from);
        auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);
        press (*row, c.key);
        EXPECT_EQ (storedType (*a), c.to) << c.from << " key " << c.key;
        EXPECT_EQ (row->getChooser().getShownText(), c.to);
    }

    auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);
    // A key the chooser has no use for is reported as unhandled, which lets JUCE offer it to the
    // parent components.
    EXPECT_FALSE (row->getChooser().keyPressed (juce::KeyPress ('x')));
}

TEST_F (QuantisationChooserTest, MenuChoosesATypeAndTicksTheCurrentOne)
{
    setType (*a, "1/16 beat");
    auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);

    struct Case { int answer; const char* stored; };
    // Type items are numbered from 10 plus the type's index, so 11 is index 1, "1/64 beat"; None
    // is 1, and 0 is a menu dismissed without a choice. The cases run on the same clip, each
    // starting from the result before it, so the dismissal starts at "(none)" and stays there.
    const Case cases[] = { { 22, "1 beat" }, { 11, "1/64 beat" }, { 1, "(none)" }, { 0, "(none)" } };

    for (auto& c : cases)
    {
        responder.menuAnswers.push_back (c.answer);
        row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
        EXPECT_EQ (storedType (*a), c.stored) << c.answer;
    }

    ASSERT_FALSE (responder.menusShown.empty());
    // The first menu shown, opened while the clip was still at "1/16 beat". Its item reads "None",
    // whereas the row's text and the stored type use "(none)".
    const auto& items = responder.menusShown.front();
    EXPECT_TRUE (items.contains ("None"));
    EXPECT_TRUE (items.contains ("1/64 beat"));
    EXPECT_TRUE (items.contains ("1 beat"));
    EXPECT_FALSE (items.contains ("(none)"));
}

namespace quorvelle_QuantisationChooserTest
{
    /** Answers as the test responder does and keeps the options of each menu shown. */
    struct MenuOptionsRecorder  : public TestResponder
    {
        int showPopupMenu (const juce::PopupMenu& m, const juce::PopupMenu::Options& o) override
        {
            // Stored before the base call, so the options are kept whatever happens to the row
            // while the menu is up.
            options.push_back (o);
            return TestResponder::showPopupMenu (m, o);
        }

        std::vector<juce::PopupMenu::Options> options;
    };
}

TEST_F (QuantisationChooserTest, TheMenuDropsFromTheRowAndARowGoneWhileItShowsChangesNothing)
{
    setType (*a, "1/16 beat");
    quorvelle_QuantisationChooserTest::MenuOptionsRecorder recorder;
    // From here menus go to the recorder, so answers must be queued on it and not on the fixture's
    // responder.
    UIInteraction::setResponder (&recorder);

    for (int mode : { (int) QuantisationChooserHolder::quantiseMode, (int) QuantisationChooserHolder::grooveMode })
    {
        SCOPED_TRACE (mode);
        auto row = makeRow (selectionOf ({ a }), mode);
        auto& chooser = row->getChooser();
        recorder.options.clear();
        chooser.mouseDown (makeMouseEvent (chooser, { 5.0f, 5.0f }));
        ASSERT_EQ (recorder.options.size(), 1u);
        EXPECT_EQ (recorder.options[0].getTargetComponent(), &chooser);
    }

    // The panel rebuilds its rows while the menu shows: the answer goes nowhere.
    auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);
    // This reference dies with the row during the mouseDown below, so nothing after that call may
    // use it.
    auto& chooser = row->getChooser();
    recorder.menuAnswers.push_back (22);          // "1 beat"
    // Deletes the chooser while its own mouseDown is still on the stack, so the chooser must find
    // out that it is gone before it acts on the answer 22.
    recorder.whileMenuShows = [&row] { row.reset(); };
    chooser.mouseDown (makeMouseEvent (chooser, { 5.0f, 5.0f }));
    // Shows that the callback really ran; otherwise the unchanged type would prove nothing.
    EXPECT_EQ (row, nullptr);
    EXPECT_EQ (storedType (*a), "1/16 beat");

    UIInteraction::setResponder (&responder);
}

TEST_F (QuantisationChooserTest, ZeroAmountWarnsButStillApplies)
{
    a->getQuantisation().setAmount (0.0f);
    auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);
    responder.bubbles.clear();
    // 14 is 10 plus index 4, "1/16 beat".
    responder.menuAnswers.push_back (14);
    row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
    EXPECT_EQ (storedType (*a), "1/16 beat");
    // The bubble may arrive only after messages have been dispatched, so the test pumps the loop
    // until one is there. The list was emptied beforehand, so it belongs to this choice.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! responder.bubbles.empty(); }));
    EXPECT_TRUE (responder.bubbles.back().text.contains ("amount is set to 0%"));
}

TEST_F (QuantisationChooserTest, GrooveModeShowsAndWritesTemplateNames)
{
    // Hides the fixture's selection manager of the same name for the rest of this test.
    auto* manager = GrooveTemplateManager::getInstance();
    // Tests that ran before in this process may have left other templates, or none.
    manager->reloadTemplates (GrooveTemplateManager::createBuiltInTemplates().get());
    ASSERT_GT (manager->getNumTemplates(), 0);
    const auto first = manager->getTemplate (0)->name;

    auto row = makeRow (selectionOf ({ a, b }), QuantisationChooserHolder::grooveMode);
    EXPECT_EQ (row->getChooser().getShownText(), "(none)");

    newTransaction();
    // Groove items are numbered from 100 plus the template's index, so 100 is the first template.
    responder.menuAnswers.push_back (100);
    row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
    EXPECT_EQ (a->getGrooveTemplate(), first);
    EXPECT_EQ (b->getGrooveTemplate(), first);
    EXPECT_EQ (row->getChooser().getShownText(), first);

    responder.menuAnswers.push_back (1);       // None
    row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
    EXPECT_TRUE (a->getGrooveTemplate().isEmpty());

    // One past the last valid item: with three templates the items are 100 to 102, and 103 matches
    // none.
    responder.menuAnswers.push_back (100 + manager->getNumTemplates());   // gone meanwhile: no groove
    row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
    EXPECT_TRUE (a->getGrooveTemplate().isEmpty());

    // Home picks the first template here, unlike in quantise mode, where it goes to "(none)".
    press (*row, juce::KeyPress::homeKey);
    EXPECT_EQ (a->getGrooveTemplate(), first);
    undo().undo();
    EXPECT_TRUE (a->getGrooveTemplate().isEmpty());

    // The menu's last item opens the templates' editor, and chooses no groove.
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.front().contains ("Edit groove templates..."));
    setType (*a, "1/16 beat");
    responder.menuAnswers.push_back (999);
    row->getChooser().mouseDown (makeMouseEvent (row->getChooser(), { 5.0f, 5.0f }));
    // mouseDown has already returned, so the dialog is modal without blocking and can be looked up
    // here.
    auto* editor = dynamic_cast<GrooveTemplateEditor*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (editor, nullptr) << "the groove templates dialog did not open";
    EXPECT_TRUE (a->getGrooveTemplate().isEmpty());
    // Closes the dialog, so that no modal component is left over for later tests.
    editor->dialogButtonPressed (0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (QuantisationChooserTest, PaintsTheChoiceCentredInTheSchemesTextColour)
{
    setType (*a, "1/16 beat");
    auto row = makeRow (selectionOf ({ a }), QuantisationChooserHolder::quantiseMode);
    auto& chooser = row->getChooser();
    EXPECT_EQ (chooser.getX(), row->getLabelWidthInPixels());       // the chooser sits right of the label
    EXPECT_EQ (chooser.getRight(), row->getWidth());

    // The chooser draws no background: over black, ink is whatever is not black, and it
    // leans towards the scheme's text colour.
    const auto image = paintComponent (chooser, juce::Colours::black);
    const auto text = schemeColours.schemeTextColour;
    // Counts the pixels in columns x0 up to but not including x1 that are brighter than 30% of the
    // text colour's brightness. For a text brightness of 0.8 the limit is 0.24, which leaves out
    // the faintest smoothed edges.
    auto inkIn = [&] (int x0, int x1)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f * text.getBrightness())
                    ++n;

        return n;
    };

    const int w = image.getWidth();
    // The middle third must hold ink while the outer four columns on each side hold none, so text
    // pushed against either edge would fail.
    EXPECT_GT (inkIn (w / 3, 2 * w / 3), 5);      // the text, centred
    EXPECT_EQ (inkIn (0, 4), 0);                  // nothing drawn in the margins
    EXPECT_EQ (inkIn (w - 4, w), 0);
}
