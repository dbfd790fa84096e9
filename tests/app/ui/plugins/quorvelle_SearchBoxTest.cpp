// The search field: when it reports its text, what Escape and Return do, its limit, its
// layout and its colours.

#include "../../quorvelle_AppTestSupport.h"
#include "../settings/quorvelle_SettingsTestSupport.h"

#include <ui/plugins/SearchBox.h>
#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    /** A box that records its reports. */
    struct RecordingBox  : public SearchBoxWithCallbacks
    {
        // The lambdas hold this, so a box must stay at the address where it was built.
        RecordingBox()
        {
            textChangedCallback = [this] (const juce::String& t) { reports.add (t); };
            escapePressedCallback = [this] { ++escapes; };
            buttonClickedCallback = [this] (juce::Component* b) { clickedButton = b; };
        }

        juce::StringArray reports;
        int escapes = 0;
        juce::Component* clickedButton = nullptr;
    };

    using SearchBoxTest = DefaultSchemeAppTest;
}

TEST_F (SearchBoxTest, QuickTypingReportsOnceWithTheWholeText)
{
    RecordingBox box;
    box.setSize (150, 30);

    for (auto c : juce::String ("reverb").substring (0, 5))
        box.editor.insertTextAtCaret (juce::String::charToString (c));

    EXPECT_TRUE (box.reports.isEmpty());     // still waiting for a pause
    ASSERT_TRUE (dispatchUntil ([&] { return ! box.reports.isEmpty(); }, 2000));
    // The extra 300 ms give a second report time to arrive, and comparing the whole array would
    // then fail.
    quorvelle_test::pumpMessageLoop (300);
    EXPECT_EQ (box.reports, juce::StringArray ("rever"));
}

TEST_F (SearchBoxTest, ReturnReportsAtOnceEvenWithoutAChange)
{
    RecordingBox box;
    // With false the editor sends no change message, so only Return can cause the report.
    box.editor.setText ("delay", false);
    const auto start = juce::Time::getMillisecondCounter();
    box.textEditorReturnKeyPressed (box.editor);
    ASSERT_TRUE (dispatchUntil ([&] { return box.reports.size() == 1; }, 2000));
    // The 2000 ms above is just a cap for a failing run; this is the real limit. The unsigned
    // subtraction stays right if the counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 140u);
    EXPECT_EQ (box.reports[0], "delay");
}

TEST_F (SearchBoxTest, EscapeTellsTheOwnerThenClearsTheText)
{
    RecordingBox box;
    box.editor.setText ("comp", false);
    box.textEditorEscapeKeyPressed (box.editor);
    // These two checks come before any dispatching, so the owner must be told and the text cleared
    // within the call itself.
    EXPECT_EQ (box.escapes, 1);
    EXPECT_EQ (box.editor.getText(), "");
    ASSERT_TRUE (dispatchUntil ([&] { return box.reports.size() == 1; }, 2000));
    EXPECT_EQ (box.reports[0], "");

    // An owner that deletes the box on Escape: nothing is touched afterwards.
    auto* doomed = new SearchBoxWithCallbacks();
    doomed->editor.setText ("text", false);
    bool deleted = false;
    // The flag is set before the delete because the lambda is stored in the box and its captures
    // can go with it.
    doomed->escapePressedCallback = [&] { deleted = true; delete doomed; };
    doomed->textEditorEscapeKeyPressed (doomed->editor);
    EXPECT_TRUE (deleted);
    // Dispatching for 250 ms lets anything still queued or timed for the deleted box come due.
    quorvelle_test::pumpMessageLoop (250);
}

TEST_F (SearchBoxTest, TheFieldTakesAHundredCharactersAtMost)
{
    RecordingBox box;
    // All 101 characters arrive in one insert: the surplus one is dropped, not the whole insert.
    box.editor.insertTextAtCaret (juce::String::repeatedString ("x", 101));
    EXPECT_EQ (box.editor.getText().length(), 100);
}

TEST_F (SearchBoxTest, TheLayoutFollowsTheBoxHeight)
{
    struct Case { int w, h; float font; juce::Rectangle<int> editor, button; };

    // With 4 pixels off each side, a height of 30 leaves 22, and the button is a square of that
    // size at the right: 150 - 4 - 22 = 124. The fonts fit 0.8 of the inner height but no less
    // than 16: 22 gives 17.6 and 32 gives 25.6, while 12 would give 9.6 and 16 is expected. At a
    // width of 10 only 2 pixels remain, so the button narrows to 2.
    for (auto c : { Case { 150, 30, 17.6f, { 4, 4, 142, 22 }, { 124, 4, 22, 22 } },
                    Case { 150, 20, 16.0f, { 4, 4, 142, 12 }, { 134, 4, 12, 12 } },
                    Case { 10, 40, 25.6f, { 4, 4, 2, 32 }, { 4, 4, 2, 32 } } })
    {
        RecordingBox box;
        box.editor.setText ("abc", false);
        box.setSize (c.w, c.h);
        EXPECT_EQ (box.editor.getBounds(), c.editor) << c.h;
        EXPECT_EQ (box.searchButton.getBounds(), c.button) << c.h;
        EXPECT_NEAR (box.editor.getFont().getHeight(), c.font, 0.01f) << c.h;
    }
}

TEST_F (SearchBoxTest, TheButtonReportsItselfAndAnEmptyBoxIgnoresEverything)
{
    RecordingBox box;
    box.buttonClicked (&box.searchButton);
    EXPECT_EQ (box.clickedButton, &box.searchButton);

    // Without function objects, typing, Escape and clicks reach nothing.
    SearchBoxWithCallbacks plain;
    // The dispatching below lasts long enough for a delayed report of this change to come due with
    // no callback set.
    plain.editor.insertTextAtCaret ("abc");
    plain.textEditorReturnKeyPressed (plain.editor);
    plain.buttonClicked (&plain.searchButton);
    plain.textEditorEscapeKeyPressed (plain.editor);
    quorvelle_test::pumpMessageLoop (200);
    EXPECT_EQ (plain.editor.getText(), "");
}

TEST_F (SearchBoxTest, ColoursComeFromTheSchemeText)
{
    RecordingBox box;
    const auto t = schemeColours.schemeTextColour;
    const int a = t.getAlpha();

    EXPECT_EQ (box.editor.findColour (juce::TextEditor::textColourId), t);
    EXPECT_EQ (box.editor.findColour (juce::CaretComponent::caretColourId).getAlpha(), 255);
    // A quarter of the text's alpha: an opaque 255 gives 63.75, rounded to 64.
    EXPECT_EQ (box.editor.findColour (juce::TextEditor::highlightColourId).getAlpha(), juce::roundToInt (a * 0.25));
    EXPECT_EQ (box.editor.getTextToShowWhenEmpty(), "Search");
    EXPECT_EQ (box.editor.findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0);

    // The glass is drawn in the text colour.
    box.setSize (150, 30);
    juce::Image image (juce::Image::ARGB, 150, 30, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Painting the button itself puts its top left at 0, 0 of the image. In a box 30 high it
        // is 22 by 22, the square scanned below.
        box.searchButton.paintEntireComponent (g, false);
    }

    float brightest = 0.0f;

    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());

    EXPECT_GT (brightest, 0.2f);
}
