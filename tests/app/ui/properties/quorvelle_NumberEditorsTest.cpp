// The number box, the endless slider, the slider bar and the duration field: what they
// show of their row's value, what typing and dragging write, and what they refuse.

#include "quorvelle_PropertyRowTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <ui/properties/NumberPropertyComp.h>
#include <ui/properties/SliderPropertyComp.h>
#include <ui/properties/DurationPropertyComp.h>

using namespace quorvelle_app_test;

namespace
{
    // Constructed during static initialisation, so RowTarget is paired with its panel class before
    // any test body runs.
    const quorvelle_engine::SelectableClass::ClassInstance<RowTargetPanelClass, RowTarget> rowTargetRegistration;

    /** A row without a label of its own, around one editor. */
    struct BareRow  : public PropertyComp
    {
        // Takes ownership of `e`: the caller passes a newly created editor and must not delete it.
        BareRow (const PropertyID& id, const juce::String& tip, const quorvelle_engine::SelectableList& s, juce::Component* e)
            : PropertyComp (id, tip, s), editor (e)
        {
            addAndMakeVisible (editor.get());
        }

        void resized() override     { editor->setBounds (getLocalBounds()); }
        // An editor that is not Refreshable is simply left alone.
        void refresh() override     { if (auto* r = dynamic_cast<Refreshable*> (editor.get())) r->refresh(); }

        // Destroyed before the PropertyComp base, so the editor can still detach itself from a
        // living parent.
        std::unique_ptr<juce::Component> editor;
    };

    // juce::Slider has no accessor for its text box, so the label is looked for among its
    // children. The result belongs to the slider and is null if it has no label.
    juce::Label* textBoxOf (juce::Slider& s)
    {
        for (auto* c : s.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return l;

        return nullptr;
    }

    // The row refers to `t`, so `t` has to outlive it; the tests declare the target first for that
    // reason. The size is set before the refresh, and gives the box a width of 198 pixels, one
    // less on each side.
    std::unique_ptr<NumberPropertyComp> makeNumberRow (RowTarget& t, double min, double max, double interval,
                                                       bool sendOnRelease = false, bool wheel = true)
    {
        auto row = std::make_unique<NumberPropertyComp> (PropertyID ("Gain"), "", listOf (&t), true, false, min, max,
                                                         interval, 4.0f, 1.0, sendOnRelease, nullptr, wheel,
                                                         nullptr, nullptr, nullptr);
        row->setSize (200, 24);
        row->refresh();
        return row;
    }
}

class NumberEditorsTest  : public PropertyRowTest {};

TEST_F (NumberEditorsTest, ANumberRowShowsItsValueAndWritesWhatIsTypedWithinItsRange)
{
    // A null `shown` or `shownAfter` skips that check, an empty `typed` means that nothing is
    // typed, and a null `written` means that no write may happen. Stored text may carry a display
    // text in quotes after the number, which is shown in place of the number.
    struct Case { const char* stored; double min, max, interval; const char* shown; juce::String typed; const char* written; const char* shownAfter; };
    // For "-1.5e3" the "e" goes and "-1.53" is left, so the result is -1.53 and not -1500,
    // although the range would allow both. Ten thousand nines are far beyond what a double can
    // hold and still end at the upper limit of 100.
    const Case cases[] =
    {
        { "0.5\"-6 dB\"", 0, 1, 0.01, "Gain: -6 dB", {},            nullptr, "Gain: -6 dB" },
        { "0.25",         0, 1, 0.01, "Gain: 0.25",  "0.75",        "0.75",  "Gain: 0.75" },
        { "50",           0, 100, 1,  "Gain: 50",    "12abc",       "12",    "Gain: 12" },
        // The letter is dropped before the number is read.
        { "0",            -10000, 10000, 0, nullptr, "-1.5e3",      "-1.53", nullptr },
        // Out of range: clamped to the nearer end.
        { "50",           0, 100, 1,  "Gain: 50",    "500",         "100",   "Gain: 100" },
        { "50",           0, 100, 1,  "Gain: 50",    "-20",         "0",     "Gain: 0" },
        { "50",           0, 100, 1,  "Gain: 50",    juce::String::repeatedString ("9", 10000), "100", "Gain: 100" },
        // No digit at all: refused, the value is kept.
        { "50",           0, 100, 1,  "Gain: 50",    "abc",         nullptr, "Gain: 50" },
        { "50",           0, 100, 1,  "Gain: 50",    juce::String::repeatedString ("x", 10000), nullptr, "Gain: 50" },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Gain"), juce::String (c.stored));
        auto row = makeNumberRow (t, c.min, c.max, c.interval);
        auto* editor = row->getEditor();
        ASSERT_NE (editor, nullptr);
        auto* box = textBoxOf (*editor);
        ASSERT_NE (box, nullptr);

        if (c.shown != nullptr)
        {
            EXPECT_EQ (box->getText(), c.shown) << c.stored;
        }

        // The synchronous notification makes the slider react before setText returns, so the
        // writes can be checked without pumping messages.
        if (c.typed.isNotEmpty())
            box->setText (c.typed, juce::sendNotificationSync);

        if (c.written != nullptr)
        {
            // Stops here if nothing was written, as front() on an empty list is undefined. The
            // typed text is cut to 20 characters to keep the message short for the very long
            // cases.
            ASSERT_FALSE (t.writes.empty()) << c.typed.substring (0, 20);
            EXPECT_EQ (t.writes.front().value.toString(), c.written);
            // A number row stores its value as text, unlike the duration field, which writes a
            // double.
            EXPECT_TRUE (t.writes.front().value.isString());
        }
        else
        {
            EXPECT_TRUE (t.writes.empty()) << c.typed.substring (0, 20);
            // A refused entry leaves the whole stored text in place, including any display text in
            // quotes.
            EXPECT_EQ (t.get (PropertyID ("Gain")).toString(), c.stored);
        }

        if (c.shownAfter != nullptr)
        {
            EXPECT_EQ (box->getText(), c.shownAfter) << c.typed.substring (0, 20);
        }
    }
}

TEST_F (NumberEditorsTest, OnlyTabbingOntoANumberRowOpensItsTypingField)
{
    RowTarget t;
    t.set (PropertyID ("Gain"), juce::String ("0.5"));
    auto row = makeNumberRow (t, 0, 1, 0.01);
    auto* box = textBoxOf (*row->getEditor());
    ASSERT_NE (box, nullptr);

    // Focus that is given directly (a window taking it back) leaves the field closed, so
    // nothing holds the window modal.
    row->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (box->isBeingEdited());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    row->focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (box->isBeingEdited());

    // Tabbing is the one kind of focus here that opens the label's editor, which also makes the
    // label modal.
    row->focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_TRUE (box->isBeingEdited());
    // Closes the editor and discards its contents, so no modal component is left behind for the
    // next test.
    box->hideEditor (true);
}

TEST_F (NumberEditorsTest, AnUnlabelledNumberBoxShowsOnlyTheDisplayTextAndKeepsTheNumberAsItsPosition)
{
    target.set (PropertyID ("Gain"), "0.5\"-6 dB\"");
    // Created with new because BareRow takes it over; the plain pointer stays usable as long as
    // `row` lives.
    auto* number = new NumberComp (true, false, false, true, nullptr, 0.0, 1.0, 0.01, 1.0, nullptr, nullptr);
    BareRow row (PropertyID ("Gain"), {}, listOf (&target), number);
    row.setSize (200, 24);
    row.refresh();

    // The row has no label of its own and the box does not add the property name either, so the
    // "Gain: " prefix of a number row is absent.
    EXPECT_EQ (textBoxOf (*number)->getText(), "-6 dB");
    EXPECT_DOUBLE_EQ (number->getValue(), 0.5);

    // Without a row the box reads 0 and writes nothing.
    NumberComp loose (true, false, false, true, nullptr, 0.0, 1.0, 0.01, 1.0, nullptr, nullptr);
    EXPECT_EQ (loose.getCurrentValue(), 0.0);
    loose.writeValue (0.7);
    // Covers both halves of the test: neither refreshing the first box nor writing through the
    // loose one may reach the target.
    EXPECT_TRUE (target.writes.empty());
}

TEST_F (NumberEditorsTest, OnlyAMoveOfAtLeastTheIntervalIsWritten)
{
    struct Case { double interval; const char* stored; double moveTo; const char* written; };
    // With an interval of 1, going from 3 to 3.4 is a change of 0.4 and is dropped, while 4.0 and
    // 2.0 are exactly one interval away and are written. An interval of 0 lets even a change of
    // 0.001 through.
    const Case cases[] =
    {
        { 1.0, "3", 3.4, nullptr },
        { 1.0, "3", 4.0, "4" },
        { 1.0, "3", 2.0, "2" },
        { 0.0, "3", 3.001, "3.001" },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Gain"), c.stored);
        auto row = makeNumberRow (t, 0.0, 10.0, c.interval);

        // The slider snaps to its interval; write the raw value as a drag step does.
        row->getEditor()->writeValue (c.moveTo);

        if (c.written == nullptr)
        {
            EXPECT_TRUE (t.writes.empty()) << c.moveTo;
        }
        else
        {
            EXPECT_EQ (writtenTexts (t), juce::StringArray (c.written)) << c.moveTo;
        }
    }
}

TEST_F (NumberEditorsTest, TheWheelMovesOnlyABoxThatAllowsItAndNeverReachesThePanel)
{
    // By default a JUCE component hands wheel events on to its parent. As the parent here, this
    // one counts any that the box lets through.
    struct WheelCatcher  : public juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override   { ++wheels; }
        int wheels = 0;
    };

    for (const bool wheelEnabled : { true, false })
    {
        RowTarget t;
        t.set (PropertyID ("Gain"), "5");
        auto row = makeNumberRow (t, 0.0, 10.0, 0.1, false, wheelEnabled);
        WheelCatcher panel;
        panel.addAndMakeVisible (*row);
        auto* editor = row->getEditor();

        juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
        editor->mouseWheelMove (rowMouseEvent (*editor, { 50.0f, 10.0f }), wheel);

        // A write happens exactly when the wheel is allowed. The count below must be 0 either way,
        // so a box that ignores the wheel still has to swallow the event.
        EXPECT_EQ (t.writes.empty(), ! wheelEnabled);
        EXPECT_EQ (panel.wheels, 0);
        panel.removeChildComponent (row.get());
    }
}

TEST_F (NumberEditorsTest, TheTooltipGetsTheFineDragHintOnlyWhenShortAndTheBoxIsWideEnough)
{
    const juce::String hint = " (Press CTRL whist dragging to move more accurately)";
    // Lengths on both sides of the limit: a tip of 39 characters still gets the hint, one of 40
    // does not.
    const auto of39 = juce::String::repeatedString ("a", 39), of40 = juce::String::repeatedString ("a", 40);

    struct Case { juce::String parentTip; int width; juce::String expected; };
    // Text from the first "$" on is not part of the visible tip, so the hint goes in front of it:
    // "The gain$gainhelp" becomes the gain, the hint, then "$gainhelp" and the box's own suffix.
    const Case cases[] =
    {
        { of39, 200, of39 + hint + "$numbercontrol" },
        { of40, 200, of40 + "$numbercontrol" },
        { "The gain$gainhelp", 200, "The gain" + hint + "$gainhelp$numbercontrol" },
        // Narrower than 50 pixels the box drags by speed: no hint.
        { of39, 49, of39 + "$numbercontrol" },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        NumberPropertyComp row (PropertyID ("Gain"), c.parentTip, listOf (&t), true, false, 0, 1, 0.01, 4.0f, 1.0,
                                false, nullptr, true, nullptr, nullptr, nullptr);
        // The box is inset by one pixel on each side, so the row is made 2 pixels wider to give
        // the box exactly `c.width`.
        row.setSize (c.width + 2, 24);
        EXPECT_EQ (row.getEditor()->getTooltip(), c.expected) << c.width;
    }

    // The bar's rule has no width condition.
    RowTarget t;
    SliderPropertyComp slider (nullptr, PropertyID ("Pan"), of39, listOf (&t), nullptr, 0.0f, 1.0f, 1.0f);
    // Far below the 50 pixels that a number box needs, yet the hint is still expected.
    slider.setSize (20, 20);
    EXPECT_EQ (slider.getEditor()->getTooltip(), of39 + hint + "$slidercontrol");
}

TEST_F (NumberEditorsTest, AReleaseWritesTheValueWithTheReleaseMarkerAndARowDeletedByAWriteIsLeftAlone)
{
    target.set (PropertyID ("Gain"), "2");
    // The last argument turns on the extra write at release.
    auto row = makeNumberRow (target, 0.0, 10.0, 0.5, true);
    auto* editor = row->getEditor();
    editor->setSize (200, 22);

    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    // Press at x 100, drag 50 pixels to the right, then release with no button held. The last
    // argument of the drag and release events is the point of the press.
    editor->mouseDown (rowMouseEvent (*editor, { 100.0f, 10.0f }, down));
    editor->mouseDrag (rowMouseEvent (*editor, { 150.0f, 10.0f }, down, { 100.0f, 10.0f }));
    editor->mouseUp (rowMouseEvent (*editor, { 150.0f, 10.0f }, {}, { 100.0f, 10.0f }));

    const auto texts = writtenTexts (target);
    // The drag may write several values, so only a minimum is required; two are needed for the
    // comparison of the last two writes below.
    ASSERT_GE (texts.size(), 2);
    EXPECT_TRUE (texts[texts.size() - 1].endsWith ("\"release\""));
    // The release repeats the last dragged value with the marker in quotes behind it. Cutting at
    // the first quote must therefore give the text of the write before.
    EXPECT_EQ (texts[texts.size() - 1].upToFirstOccurrenceOf ("\"", false, false), texts[texts.size() - 2]);
    EXPECT_NE (texts[texts.size() - 2], "2");

    // The panel rebuilds its rows while the release is written: nothing touches the
    // deleted box afterwards.
    RowTarget other;
    other.set (PropertyID ("Gain"), "2");
    auto doomed = makeNumberRow (other, 0.0, 10.0, 0.5, true);
    // Runs inside the write, so the row and its box are deleted while the box's own mouseUp is
    // still on the call stack. The lambda captures `doomed` by reference to be able to do that.
    other.afterWrite = [&] (const juce::var& v) { if (v.toString().contains ("release")) doomed.reset(); };
    // This pointer dangles once mouseUp below has returned, so nothing may use it after that call.
    auto* doomedEditor = doomed->getEditor();
    doomedEditor->setSize (200, 22);
    doomedEditor->mouseDown (rowMouseEvent (*doomedEditor, { 100.0f, 10.0f }, down));
    doomedEditor->mouseDrag (rowMouseEvent (*doomedEditor, { 150.0f, 10.0f }, down, { 100.0f, 10.0f }));
    doomedEditor->mouseUp (rowMouseEvent (*doomedEditor, { 150.0f, 10.0f }, {}, { 100.0f, 10.0f }));
    // Proves that the release was written and did delete the row; without it the test could pass
    // with the deletion never happening.
    EXPECT_EQ (doomed, nullptr);
}

TEST_F (NumberEditorsTest, ANumberRowTwoPixelsHighGivesItsBoxNoNegativeHeight)
{
    auto row = makeNumberRow (target, 0.0, 1.0, 0.1);
    row->setSize (100, 2);
    // One pixel of inset on each side leaves 2 - 2 = 0 in height. In the 1 by 1 row below the
    // subtraction would give -1, which has to be held at 0.
    EXPECT_EQ (row->getEditor()->getBounds(), juce::Rectangle<int> (1, 1, 98, 0));
    row->setSize (1, 1);
    EXPECT_EQ (row->getEditor()->getBounds(), juce::Rectangle<int> (1, 1, 0, 0));
}

TEST_F (NumberEditorsTest, TheEndlessSliderWritesTheStepsDraggedAndSpringsBackToZero)
{
    EndlessSliderPropertyComp row (PropertyID ("Nudge"), {}, listOf (&target), false, -280.0, 280.0, 0.56);
    row.setSize (400, 24);
    auto* slider = row.getEditor();
    // Gives any message posted while the row was built a chance to run, so the check shows that
    // merely creating the slider writes nothing.
    pump();
    EXPECT_TRUE (target.writes.empty());

    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    slider->mouseDown (rowMouseEvent (*slider, { 50.0f, 10.0f }, down));
    slider->mouseDrag (rowMouseEvent (*slider, { 150.0f, 10.0f }, down, { 50.0f, 10.0f }));
    pump();
    ASSERT_FALSE (target.writes.empty());
    // The drag covers 150 - 50 = 100 pixels at one step of 0.56 each, which makes 56. The value is
    // parsed back from text, hence the small tolerance.
    EXPECT_NEAR (target.writes.back().value.toString().getDoubleValue(), 56.0, 1.0e-9);

    slider->mouseDrag (rowMouseEvent (*slider, { 650.0f, 10.0f }, down, { 50.0f, 10.0f }));
    pump();
    // 600 pixels from the press would be 336 at the same rate, so the value stops at the end of
    // the range, 280.
    EXPECT_EQ (target.writes.back().value.toString(), "280");

    slider->mouseUp (rowMouseEvent (*slider, { 650.0f, 10.0f }, {}, { 50.0f, 10.0f }));
    // Checked without pumping first: the release has to be written before mouseUp returns. It
    // carries the last dragged value, not the zero that the slider returns to.
    EXPECT_EQ (target.writes.back().value.toString(), "280\"release\"");
    pump();
    EXPECT_EQ (slider->getValue(), 0.0);

    // The wheel does nothing on it.
    const auto numWrites = target.writes.size();
    slider->mouseWheelMove (rowMouseEvent (*slider, { 50.0f, 10.0f }), { 0.0f, 0.5f, false, false, false });
    pump();
    // The write count is compared, not the last value, because a repeated write of the same text
    // would otherwise go unnoticed.
    EXPECT_EQ (target.writes.size(), numWrites);
    EXPECT_EQ (slider->getValue(), 0.0);
}

TEST_F (NumberEditorsTest, TheSliderBarWritesTheValueUnderTheMouseAFineStepOrTheValueAtThePress)
{
    // The press is at y 10 in each case; `toY` is where the drag and the release happen.
    struct Case { const char* stored; float skew; float fromX, toX, toY; juce::ModifierKeys mods; double expected; };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The bar is 200 pixels wide for a range of 0 to 10, so x 50 means 2.5. In fine mode 80 pixels
    // would give 80 squared, 6400 units, but the expected step ends at 6399, and 200 pixels give
    // no more: both arrive at about 5.9992. A y of 91 is 81 pixels below the press and restores
    // the value, while 90 is 80 pixels and still counts.
    const Case cases[] =
    {
        { "5", 1.0f, 100, 50, 10, plain, 2.5 },
        // Skew 2: a quarter of the width is the square root of a quarter.
        { "0", 2.0f, 100, 50, 10, plain, 5.0 },
        // Fine steps: 1/12800 of the range per pixel, growing with the square of the step.
        { "5", 1.0f, 100, 101, 10, shift, 5.0 + 10.0 / 12800.0 },
        { "5", 1.0f, 100, 99, 10, shift, 5.0 - 10.0 / 12800.0 },
        { "1", 1.0f, 100, 180, 10, shift, 1.0 + 10.0 * 6399.0 / 12800.0 },
        { "1", 1.0f, 100, 300, 10, shift, 1.0 + 10.0 * 6399.0 / 12800.0 },
        // 81 pixels off the bar goes back to the value at the press.
        { "3", 1.0f, 100, 150, 91, plain, 3.0 },
        { "3", 1.0f, 100, 150, 90, plain, 7.5 },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Pan"), c.stored);
        SliderPropertyComp row (nullptr, PropertyID ("Pan"), {}, listOf (&t), nullptr, 0.0f, 10.0f, c.skew);
        row.setSize (200, 20);
        row.refresh();
        auto* bar = row.getEditor();
        // The x positions in the table assume a bar as wide as the row, so a label taking up space
        // would make the expected values wrong.
        ASSERT_EQ (bar->getBounds(), row.getLocalBounds());

        bar->mouseDown (rowMouseEvent (*bar, { c.fromX, 10.0f }, c.mods));
        bar->mouseDrag (rowMouseEvent (*bar, { c.toX, c.toY }, c.mods, { c.fromX, 10.0f }));
        bar->mouseUp (rowMouseEvent (*bar, { c.toX, c.toY }, {}, { c.fromX, 10.0f }));

        // Press, drag and release together may leave just one write, which also means that going
        // back to the value at the press is written once.
        ASSERT_EQ (t.writes.size(), 1u) << c.toX;
        // The tolerance is smaller than one fine step, 10 / 12800 or about 0.00078, so a fine drag
        // that moved nothing would still fail.
        EXPECT_NEAR (t.writes[0].value.toString().getDoubleValue(), c.expected, 1.0e-4) << c.toX << " " << c.toY;
    }
}

TEST_F (NumberEditorsTest, TheSliderBarShowsTheNameAndTextAndDrawsItsBarThroughTheSkew)
{
    target.set (PropertyID ("Pan"), "5\"Centre\"");
    SliderPropertyComp row (nullptr, PropertyID ("Pan"), {}, listOf (&target), nullptr, 0.0f, 10.0f, 2.0f);
    row.setSize (205, 20);
    row.refresh();
    EXPECT_EQ (row.getEditor()->getDisplayText(), "Pan: Centre");
    // The proportion is the plain position of 5 between 0 and 10. The skew comes in only when the
    // bar is drawn.
    EXPECT_FLOAT_EQ (row.getEditor()->getProportion(), 0.5f);

    // The bar is drawn at 0.5 squared: a quarter of 200 pixels plus 2, from x 2.
    const auto image = paintComponent (*row.getEditor(), juce::Colours::black);
    // The bar ends at x 52, so x 30 and x 50 lie inside it and x 80 outside. Drawn without the
    // skew it would reach about x 102, and x 80 would be as bright as the rest.
    const auto inside = image.getPixelAt (30, 17), outside = image.getPixelAt (80, 17);
    EXPECT_GT (inside.getBrightness(), outside.getBrightness() + 0.05f);
    EXPECT_GT (image.getPixelAt (50, 17).getBrightness(), outside.getBrightness() + 0.05f);

    // A stored number out of the range shows at the nearer end.
    target.set (PropertyID ("Pan"), "40");
    row.refresh();
    EXPECT_FLOAT_EQ (row.getEditor()->getProportion(), 1.0f);
    // Only the bar is limited to the range; the text still shows the stored 40.
    EXPECT_EQ (row.getEditor()->getDisplayText(), "Pan: 40");
}

//==============================================================================
class DurationEditorTest  : public PropertyRowTest
{
protected:
    // The edit is created after the base set-up and released before the base tear-down, so it
    // exists only while the fixture is ready.
    void SetUp() override
    {
        PropertyRowTest::SetUp();
        edit = quorvelle_test::createTestEdit ({});
    }

    void TearDown() override
    {
        edit.reset();
        PropertyRowTest::TearDown();
    }

    std::unique_ptr<quorvelle_engine::Edit> edit;
};

TEST_F (DurationEditorTest, TheFieldShowsTheStoredTimeNeverBelowZeroAndWritesOnlyAChangedTime)
{
    // A negative time and text that is not a number both show as 0, while a number stored as text
    // is read as a time.
    struct Case { juce::var stored; double shown; };
    const Case cases[] = { { 1.5, 1.5 }, { -2.0, 0.0 }, { "3.25", 3.25 }, { "not a time", 0.0 } };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Length"), c.stored);
        DurationPropertyComp row (edit.get(), PropertyID ("Length"), {}, listOf (&t), true, 2.0f, 0);
        row.setSize (300, 22);
        row.refresh();
        EXPECT_DOUBLE_EQ (row.getEditor()->getTime(), c.shown) << c.stored.toString();
        // Showing 0 for a stored -2.0 must not correct the stored value: refreshing only reads.
        EXPECT_TRUE (t.writes.empty());
    }

    target.set (PropertyID ("Length"), 2.0);
    DurationPropertyComp row (edit.get(), PropertyID ("Length"), {}, listOf (&target), true, 2.0f, 0);
    row.refresh();
    auto* field = row.getEditor();

    // Notification is on, but the time equals the stored one, so there is nothing to write.
    field->setTime (2.0, true);
    EXPECT_TRUE (target.writes.empty());

    field->setTime (4.5, true);
    ASSERT_EQ (target.writes.size(), 1u);
    // The time is stored as a number, not as text, even though the field also accepts stored text.
    EXPECT_TRUE (target.writes[0].value.isDouble());
    EXPECT_DOUBLE_EQ ((double) target.writes[0].value, 4.5);

    // A time set without notice (a refresh) writes nothing.
    field->setTime (7.0, false);
    EXPECT_EQ (target.writes.size(), 1u);
}

TEST_F (DurationEditorTest, TheFieldFollowsThePanelItLivesIn)
{
    UIPropertySet set (listOf (&target));
    auto* row = new DurationPropertyComp (edit.get(), PropertyID ("Start"), {}, set.selection, false, 2.0f, 0);
    set.addProperty (row, 0, 0, 8);
    auto* field = row->getEditor();
    // The row is in a set but not yet in a panel, so there is nothing to watch.
    EXPECT_EQ (field->getWatchedPanel(), nullptr);

    {
        // The panel has a scope of its own so that it is destroyed before the set. The row is used
        // again after that, so it must not die with the panel.
        UIPropertyPanel panel (set, 8, 1);
        EXPECT_EQ (field->getWatchedPanel(), &panel);
        panel.setSize (400, 24);
        // The panel leaves 2 pixels free on each side: 400 - 4 = 396.
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (2, 0, 396, 24));
    }

    // The field has to let go of the panel when the panel is destroyed; otherwise it would keep a
    // pointer to a dead component.
    EXPECT_EQ (field->getWatchedPanel(), nullptr);
}
