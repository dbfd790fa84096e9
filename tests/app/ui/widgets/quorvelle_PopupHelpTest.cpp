// Pop-up help: the table of help texts, the delays, turning it on and off, hiding on
// any press, and where the bubble goes beside its control.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/widgets/PopupHelp.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    /** A command manager with the looping action mapped to the given keys. */
    struct LoopCommand  : public juce::ApplicationCommandTarget
    {
        explicit LoopCommand (std::initializer_list<juce::KeyPress> keys)
        {
            manager.registerAllCommandsForTarget (this);

            for (auto& k : keys)
                manager.getKeyMappings()->addKeyPress (1, k);
        }

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (1); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Turn looping on/off", {}, "Transport", 0);
        }
        bool perform (const InvocationInfo&) override                        { return true; }

        juce::ApplicationCommandManager manager;
    };

    class PopupHelpTest  : public LookAndFeelTest
    {
    protected:
        void TearDown() override
        {
            delete PopupHelp::getInstanceWithoutCreating();
            LookAndFeelTest::TearDown();
        }

        PopupHelp& help()   { return PopupHelp::getInstance(); }
    };
}

TEST_F (PopupHelpTest, TheTableHoldsEveryKeyAndSevenOfThemHaveNoText)
{
    const auto keys = PopupHelp::getHelpKeys();
    EXPECT_EQ (keys.size(), 231);
    EXPECT_EQ (keys[0], "propertiespanel");
    EXPECT_EQ (keys[230], "collectionclip");

    juce::StringArray empty;

    for (auto& key : keys)
    {
        if (PopupHelp::getHelpTextForKey (key).isEmpty())
            empty.add (key);
    }

    auto unique = keys;
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 231);

    EXPECT_EQ (empty, juce::StringArray ({ "medialistheader", "midicontrollermutebutton", "createeditcopybutton",
                                           "shrinkgrowtracks", "midiinputquantisebutton", "midicontrollertype", "midimute" }));

    // Keys are matched exactly.
    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("Undoredo").isEmpty());
    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("undoredo").startsWith ("<b>Undo/Redo</b>\r\n\nQuorvelle keeps a list"));
    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("undoredo").endsWith ("for more info)."));
}

TEST_F (PopupHelpTest, AnActionReferenceShowsTheActionsKeyOrLeavesAnEmptyParagraph)
{
    LoopCommand mapped { juce::KeyPress ('l') }, unmapped {};

    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("looptogglebutton", &mapped.manager).endsWith ("recording passes.\r\n\n[Shortcut: 'L']"));
    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("looptogglebutton", &unmapped.manager).endsWith ("recording passes.\r\n\n"));

    // In the bubble paragraphs are separated by one empty line, and the PC form shows.
    const auto shown = PopupHelp::createBubbleText (PopupHelp::getHelpTextForKey ("clipboard")).getText();
    EXPECT_TRUE (shown.contains ("(or of course by using CTRL+C)")) << shown;
    EXPECT_TRUE (shown.contains ("on this panel.\n\nYou can") || shown.contains ("clipboard.\n\nYou can")) << shown;
    EXPECT_TRUE (shown.contains ("\nRight-click an item")) << shown;
    EXPECT_FALSE (shown.contains ("\r"));
    EXPECT_TRUE (shown.endsWith ("*** To get rid of this pop-up help, click on the 'help' button at the bottom-left of the screen."));

    // The level meter's entry ends in a section without an end tag: its first paragraph still shows.
    EXPECT_TRUE (PopupHelp::createBubbleText (PopupHelp::getHelpTextForKey ("biglevelmeter")).getText().contains ("until you click the meter."));
}

TEST_F (PopupHelpTest, TheLongDelayGrowsByThreeMillisecondsEachTimeUpToTwoSeconds)
{
    GlobalFunctions::setProperty ("longPopupDelay", true);
    EXPECT_EQ (help().getDelayMs(), 1500);

    juce::Component control;
    help().showHelpForKey ("undoredo", &control, false);
    EXPECT_EQ (help().getCurrentTimerInterval(), 1500);
    help().timerCallback();
    EXPECT_EQ (help().getDelayMs(), 1503);
    EXPECT_EQ (help().getBubble(), nullptr);   // the control is not on screen

    for (int i = 0; i < 300; ++i)
        help().timerCallback();

    EXPECT_EQ (help().getDelayMs(), 2000);

    // Turning pop-up help on again, or switching the delay, starts from the base again.
    help().setPopupHelpEnabled (false);
    help().setPopupHelpEnabled (true);
    EXPECT_EQ (help().getDelayMs(), 1500);
    help().setLongDelay (false);
    EXPECT_EQ (help().getDelayMs(), 100);
    EXPECT_FALSE ((bool) GlobalFunctions::getProperty ("longPopupDelay", true));
}

TEST_F (PopupHelpTest, WhenTurnedOffOnlyAnImmediateRequestShowsAnything)
{
    juce::Component control;
    help().setPopupHelpEnabled (false);
    EXPECT_EQ (UserSettings::getInstance().getString ("popupHelpEnabled"), "0");

    help().showHelpForKey ("undoredo", &control, false);
    EXPECT_TRUE (help().getPendingText().isEmpty());
    EXPECT_EQ (help().getCurrentTimerInterval(), 0);

    help().showHelpForKey ("undoredo", &control, true);
    EXPECT_FALSE (help().getPendingText().isEmpty());
    EXPECT_EQ (help().getCurrentTimerInterval(), 1);

    // An empty entry, an unknown key or any press anywhere returns to idle.
    help().showHelpForKey ("midimute", &control, true);
    EXPECT_TRUE (help().getPendingText().isEmpty());
    EXPECT_EQ (help().getCurrentTimerInterval(), 0);

    help().setPopupHelpEnabled (true);
    EXPECT_EQ (UserSettings::getInstance().getString ("popupHelpEnabled"), "1");
    help().showHelpForKey ("clipboard", &control, false);
    EXPECT_EQ (help().getCurrentTimerInterval(), 100);
    help().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, &control, &control, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_TRUE (help().getPendingText().isEmpty());
    EXPECT_EQ (help().getCurrentTimerInterval(), 0);
}

TEST_F (PopupHelpTest, TheSameTextForAnotherControlKeepsTheTextAndRestartsTheDelay)
{
    juce::Component first, second;
    help().showHelpForKey ("markerslistadd", &first, false);
    const auto text = help().getPendingText();
    help().showHelpForKey ("markerslistadd", &second, false);
    EXPECT_EQ (help().getPendingText(), text);
    EXPECT_EQ (help().getCurrentTimerInterval(), 100);
}

TEST_F (PopupHelpTest, TheBubbleGoesOnTheSideWithTheMostRoom)
{
    struct Case { juce::Rectangle<int> control; int arrow; juce::Point<int> topLeft; };
    const Case cases[] =
    {
        // Top-left corner: more room below than to the right (as a share of each dimension).
        { { 0, 0, 40, 20 }, 0, { 0, 20 } },
        { { 0, 0, 40, 200 }, 3, { 40, 50 } },
        // Middle of the bottom edge: above, centred on the control.
        { { 380, 580, 40, 20 }, 2, { 300, 480 } },
        // Right edge: to the left, centred vertically.
        { { 760, 290, 40, 20 }, 1, { 560, 250 } },
        // Top middle: below.
        { { 380, 0, 40, 20 }, 0, { 300, 20 } },
    };

    for (const auto& c : cases)
    {
        int arrow = -1;
        const auto r = PopupHelp::getBubblePlacement (c.control, 800, 600, 200, 100, arrow);
        EXPECT_EQ (arrow, c.arrow) << c.control.toString();
        EXPECT_EQ (r.getPosition(), c.topLeft) << c.control.toString();
        EXPECT_EQ (r.getWidth(), 200);
    }

    // Kept inside the window.
    int arrow = -1;
    EXPECT_EQ (PopupHelp::getBubblePlacement ({ 5, 590, 10, 10 }, 800, 600, 200, 100, arrow).getPosition(),
               juce::Point<int> (0, 490));
}

TEST_F (PopupHelpTest, ABubbleWrapsAtFiveHundredAndTwelvePixelsAndPointsAtItsControl)
{
    juce::Component window, control;
    window.setSize (1200, 800);
    window.addAndMakeVisible (control);
    control.setBounds (580, 700, 40, 20);

    std::unique_ptr<PopupHelpComponent> longBubble (PopupHelp::showBubble (window, control, PopupHelp::getHelpTextForKey ("undoredo")));
    EXPECT_EQ (longBubble->getParentComponent(), &window);
    EXPECT_LE (longBubble->getWidth(), 572);
    EXPECT_GT (longBubble->getWidth(), 500);
    EXPECT_EQ (longBubble->getWidth(), (int) longBubble->layout.getWidth() + 60);
    EXPECT_EQ (longBubble->getHeight(), (int) longBubble->layout.getHeight() + 60);

    // Above the control (most room there), its arrow at the control's centre.
    EXPECT_EQ (longBubble->arrowPlacement, 2);
    EXPECT_EQ (longBubble->getBottom(), 700);
    EXPECT_EQ (window.getLocalPoint (longBubble.get(), longBubble->arrowTip), juce::Point<int> (600, 710));
    EXPECT_FALSE (longBubble->hitTest (50, 50));

    // The outline's arrow tip touches the bubble's lower edge at the tip's x, limited to 42 .. w - 42.
    const auto outline = PopupHelpComponent::createOutline (300, 200, 2, { 10, 500 });
    EXPECT_TRUE (outline.getBounds().getBottom() > 198.0f);
    EXPECT_TRUE (outline.contains (42.0f, 197.0f));
    EXPECT_FALSE (outline.contains (20.0f, 190.0f));

    // Painted: the fill is the scheme's background, the text drawn over it.
    longBubble->setLookAndFeel (&dark());
    const auto image = paintComponent (*longBubble, juce::Colours::transparentBlack);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (25, 25), schemeColours.background.withAlpha ((juce::uint8) 0xe6), 8))
        << describe (image.getPixelAt (25, 25));
    longBubble->setLookAndFeel (nullptr);
}

TEST_F (PopupHelpTest, ABubbleKeepsClearOfThePointerOrIsNotShown)
{
    struct Case { const char* what; juce::Rectangle<int> control, keepClear; int bubbleWidth, bubbleHeight; int arrow; juce::Rectangle<int> expected; };
    const Case cases[] =
    {
        { "nothing to keep clear: the roomiest side", { 380, 580, 40, 20 }, {},                     200, 100, 2, { 300, 480, 200, 100 } },
        { "clear of the pointer: above",              { 380, 580, 40, 20 }, { 100, 100, 40, 40 },   200, 100, 2, { 300, 480, 200, 100 } },
        // Above would cover the pointer, and left (as roomy as right, and before it) too.
        { "the pointer above the control",            { 380, 580, 40, 20 }, { 350, 500, 40, 40 },   200, 100, 3, { 420, 500, 200, 100 } },
        // A control that fills the window: beside the pointer, inside the window.
        { "a control as large as the window",         { 0, 0, 800, 600 },   { 390, 290, 40, 40 },   200, 100, 1, { 0, 250, 200, 100 } },
        { "a bubble as large as the window",          { 380, 580, 40, 20 }, { 350, 500, 40, 40 },   800, 600, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int arrow = -1;
        const auto r = PopupHelp::getBubblePlacement (c.control, 800, 600, c.bubbleWidth, c.bubbleHeight, arrow, c.keepClear);
        EXPECT_EQ (r, c.expected);
        EXPECT_EQ (arrow, c.arrow);
        EXPECT_FALSE (r.intersects (c.keepClear));
    }

    // Shown in a window: beside the pointer over the control, or not at all.
    juce::Component window, control;
    window.setSize (1200, 800);
    window.addAndMakeVisible (control);
    control.setBounds (580, 700, 40, 20);
    const auto text = PopupHelp::getHelpTextForKey ("clipboard");
    const auto pointer = PopupHelp::getPointerArea ({ 600, 650 });
    EXPECT_TRUE (pointer.contains (600, 650));
    EXPECT_TRUE (pointer.contains (620, 675)) << "the pointer's image below and right of its hot spot";

    std::unique_ptr<PopupHelpComponent> beside (PopupHelp::showBubble (window, control, text, pointer));
    ASSERT_NE (beside, nullptr);
    EXPECT_FALSE (beside->getBounds().intersects (pointer));
    EXPECT_FALSE (beside->getBounds().intersects (control.getBounds()));

    window.setSize (300, 800);
    control.setBounds (130, 700, 40, 20);
    std::unique_ptr<PopupHelpComponent> none (PopupHelp::showBubble (window, control, text, { 0, 0, 300, 800 }));
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 2);   // the control and the first bubble only
}

TEST_F (PopupHelpTest, AMenuOrDialogUpCoversThePopupHelpAndOpeningOneTakesItDown)
{
    EXPECT_FALSE (PopupHelp::isHelpCovered());

    juce::Component dialog;
    dialog.setSize (100, 100);
    dialog.enterModalState (false);
    EXPECT_TRUE (PopupHelp::isHelpCovered());
    dialog.exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (PopupHelp::isHelpCovered());

    // What a menu or dialog does before it shows: the pending help goes.
    juce::Component control;
    help().showHelpForKey ("clipboard", &control, false);
    ASSERT_FALSE (help().getPendingText().isEmpty());
    PopupHelp::dismissIfShowing();
    EXPECT_TRUE (help().getPendingText().isEmpty());
    EXPECT_EQ (help().getCurrentTimerInterval(), 0);
}
