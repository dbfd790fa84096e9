// The rollover help line (what it reads under the mouse and what it tells the pop-up
// help), the retrospective-record button (its colours, its buffer menu, its click) and
// the marker-key display.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../widgets/quorvelle_FakeMousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <ui/widgets/PopupHelp.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    struct TipComp  : public juce::Component,
                      public juce::SettableTooltipClient
    {
    };

    /** A chain of five components, the first the outermost; the last is under the mouse. */
    struct Chain
    {
        Chain()
        {
            for (int i = 1; i < 5; ++i)
                comps[(size_t) i - 1].addAndMakeVisible (comps[(size_t) i]);
        }

        TipComp& leaf()                 { return comps[4]; }
        TipComp& ancestor (int depth)   { return comps[(size_t) (4 - depth)]; }

        std::array<TipComp, 5> comps;
    };

    class StatusDisplaysTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            PopupHelp::getInstance().setPopupHelpEnabled (true);
        }

        void TearDown() override
        {
            delete PopupHelp::getInstanceWithoutCreating();
            LookAndFeelTest::TearDown();
        }

        /** Forgets what the pop-up help was told, so that a new call shows. */
        static void clearPopupHelp()
        {
            // Asked at once, it clears even while pop-up help is off.
            PopupHelp::getInstance().showHelpForKey ({}, nullptr, true);
        }

        static juce::String pendingHelp()   { return PopupHelp::getInstance().getPendingText(); }

        /** The pointer moves a little, then the display looks under it. */
        void moveAndUpdate (RolloverHelpDisplay& display)
        {
            mouse.position += juce::Point<float> (3.0f, 1.0f);
            display.update();
        }

        FakeMousePointer mouse;
    };
}

//==============================================================================
TEST_F (StatusDisplaysTest, TheHelpKeyIsTheTextAfterTheFirstDollarUpToTheNext)
{
    struct Case { const char* tooltip; const char* key; const char* visible; };
    const Case cases[] = {
        { "Shows the time$timebar",       "timebar",  "Shows the time" },
        { "Plain tooltip",                "",         "Plain tooltip" },
        { "Two keys$ cpumeter $timebar",  "cpumeter", "Two keys" },
        { "$timebar",                     "timebar",  "" },
        { "Ends in a dollar$",            "",         "Ends in a dollar" },
        { "",                             "",         "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tooltip);
        EXPECT_EQ (RolloverHelpDisplay::getHelpKey (c.tooltip), c.key);
        EXPECT_EQ (RolloverHelpDisplay::getVisibleText (c.tooltip), c.visible);
    }
}

TEST_F (StatusDisplaysTest, TheDisplayFindsTheTooltipUnderTheMouseAndFeedsThePopupHelp)
{
    // depth: which component carries the tooltip (0 the one under the mouse).
    struct Case
    {
        const char* what;
        int depth;
        const char* tooltip;
        bool popupHelpOn;
        const char* expectedText;
        int expectedDepth;          // of the component the display keeps
        const char* expectedKey;    // whose help text the pop-up help is pending with
    };

    const Case cases[] = {
        { "own tooltip with a key",         0, "Time bar$timebar",           true,  "Time bar$timebar",           0, "timebar" },
        { "own tooltip without a key",      0, "Plain tooltip",              true,  "Plain tooltip",              0, "" },
        { "two dollars",                    0, "Meter$cpumeter$timebar",     true,  "Meter$cpumeter$timebar",     0, "cpumeter" },
        { "pop-up help off",                0, "Time bar$timebar",           false, "Time bar$timebar",           0, "" },
        { "the parent's tooltip",           1, "Parent$timebar",             true,  "Parent$timebar",             1, "timebar" },
        { "the grandparent's tooltip",      2, "Grandparent$cpumeter",       true,  "Grandparent$cpumeter",       2, "cpumeter" },
        { "three parents up",               3, "Far$timebar",                true,  "Far$timebar",                3, "timebar" },
        { "four parents up is too far",     4, "Too far$timebar",            true,  "",                           3, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Chain chain;
        chain.ancestor (c.depth).setTooltip (c.tooltip);
        mouse.underMouse = &chain.leaf();

        PopupHelp::getInstance().setPopupHelpEnabled (c.popupHelpOn);
        clearPopupHelp();

        RolloverHelpDisplay display;
        moveAndUpdate (display);

        EXPECT_EQ (display.getHelpText(), c.expectedText);
        EXPECT_EQ (display.getLastComponent(), &chain.ancestor (c.expectedDepth));

        const juce::String key (c.expectedKey);
        EXPECT_EQ (pendingHelp(), key.isEmpty() ? juce::String() : PopupHelp::getHelpTextForKey (key));
    }
}

TEST_F (StatusDisplaysTest, ThePopupHelpIsToldOnlyWhenTheComponentOrItsTooltipChanges)
{
    Chain chain;
    chain.leaf().setTooltip ("Time bar$timebar");
    mouse.underMouse = &chain.leaf();

    RolloverHelpDisplay display;
    moveAndUpdate (display);
    ASSERT_FALSE (pendingHelp().isEmpty());

    // Nothing changed, whether the pointer rests or moves over the same control: the
    // pop-up help hears nothing again.
    clearPopupHelp();
    display.update();
    EXPECT_TRUE (pendingHelp().isEmpty());
    moveAndUpdate (display);
    EXPECT_TRUE (pendingHelp().isEmpty());

    // A new tooltip on the same component is told.
    chain.leaf().setTooltip ("CPU$cpumeter");
    moveAndUpdate (display);
    EXPECT_EQ (pendingHelp(), PopupHelp::getHelpTextForKey ("cpumeter"));
    EXPECT_EQ (display.getHelpText(), "CPU$cpumeter");

    // Another component with the same text is told too.
    clearPopupHelp();
    chain.ancestor (1).setTooltip ("CPU$cpumeter");
    chain.leaf().setTooltip ({});
    moveAndUpdate (display);
    EXPECT_EQ (display.getLastComponent(), &chain.ancestor (1));
    EXPECT_EQ (pendingHelp(), PopupHelp::getHelpTextForKey ("cpumeter"));

    // Nothing under the mouse: the pop-up help is given an empty key, the text clears.
    mouse.underMouse = nullptr;
    moveAndUpdate (display);
    EXPECT_TRUE (pendingHelp().isEmpty());
    EXPECT_EQ (display.getLastComponent(), nullptr);
    EXPECT_TRUE (display.getHelpText().isEmpty());
}

TEST_F (StatusDisplaysTest, AControlThatAppearsUnderARestingPointerOrADragGetsHelpOnlyOnceThePointerMoves)
{
    Chain first, second;
    first.leaf().setTooltip ("Track$track");
    second.leaf().setTooltip ("Clip$clip");
    mouse.underMouse = &first.leaf();

    // Present under the pointer when the display starts: no help until the pointer moves.
    RolloverHelpDisplay display;
    display.update();
    EXPECT_EQ (display.getHelpText(), "Track$track");
    EXPECT_TRUE (pendingHelp().isEmpty());
    moveAndUpdate (display);
    EXPECT_EQ (pendingHelp(), PopupHelp::getHelpTextForKey ("track"));

    // A click, and what it made appears under the resting pointer (a menu's choice, a
    // rebuilt panel, a dropped clip): the help that was pending goes, none comes.
    PopupHelp::getInstance().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                          0.0f, 0.0f, 0.0f, &first.leaf(), &first.leaf(), juce::Time(), {},
                                                          juce::Time(), 1, false));
    mouse.underMouse = &second.leaf();
    display.update();
    EXPECT_EQ (display.getHelpText(), "Clip$clip");
    EXPECT_TRUE (pendingHelp().isEmpty());
    display.update();
    EXPECT_TRUE (pendingHelp().isEmpty());

    // The next move, even over the same control, asks for its help.
    moveAndUpdate (display);
    EXPECT_EQ (pendingHelp(), PopupHelp::getHelpTextForKey ("clip"));

    // Dragging (a button held) onto another control takes the help down and asks none;
    // once released, moving asks for the control's help.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    mouse.underMouse = &first.leaf();
    moveAndUpdate (display);
    EXPECT_TRUE (pendingHelp().isEmpty());
    juce::ModifierKeys::currentModifiers = {};
    display.update();
    EXPECT_TRUE (pendingHelp().isEmpty());
    moveAndUpdate (display);
    EXPECT_EQ (pendingHelp(), PopupHelp::getHelpTextForKey ("track"));
}

TEST_F (StatusDisplaysTest, TheDisplayDrawsTheVisibleTextRightJustifiedOnTheTabBarColour)
{
    TipComp tip;
    tip.setTooltip ("Shows the time$timebar");
    mouse.underMouse = &tip;

    RolloverHelpDisplay display;
    display.setSize (400, 30);
    EXPECT_FALSE (display.hitTest (200, 15));
    EXPECT_FLOAT_EQ (display.getFont().getHeight(), 14.4f);
    EXPECT_TRUE (display.getFont().isItalic());

    const auto empty = paintComponent (display);
    EXPECT_TRUE (empty.getPixelAt (396, 15).isTransparent());

    display.update();
    const auto shot = paintComponent (display);

    // The box hugs the text at the right end: the left part stays clear, the box's
    // edge just inside the right end is the bar's colour, and text is drawn in it.
    EXPECT_TRUE (shot.getPixelAt (10, 15).isTransparent());
    EXPECT_COLOUR_NEAR (shot.getPixelAt (399, 15), schemeColours.tabBarBackground);

    const auto textColour = schemeColours.tabBarBackground.contrasting (0.8f);
    int textPixels = 0, boxStart = -1;

    for (int x = 0; x < 400; ++x)
    {
        if (boxStart < 0 && ! shot.getPixelAt (x, 15).isTransparent())
            boxStart = x;

        for (int y = 0; y < 30; ++y)
            if (coloursMatch (shot.getPixelAt (x, y), textColour, 40))
                ++textPixels;
    }

    EXPECT_GT (textPixels, 30);
    EXPECT_GT (boxStart, 200) << "a short text makes a short box at the right";

    // The key after the "$" is not shown: the same text without it draws the same.
    tip.setTooltip ("Shows the time");
    display.update();
    const auto withoutKey = paintComponent (display);

    for (int x = 0; x < 400; x += 3)
        ASSERT_EQ (withoutKey.getPixelAt (x, 15).getARGB(), shot.getPixelAt (x, 15).getARGB()) << x;
}

//==============================================================================
TEST_F (StatusDisplaysTest, TheRetrospectiveButtonDrawsInTheDimTextColourAndBrightensUnderTheMouse)
{
    RetrospectiveDisplay button;
    button.setSize (22, 22);

    EXPECT_EQ (button.getName(), "Retrospective record");
    EXPECT_EQ (button.getTooltip(), "Creates clips from previously captured audio and MIDI input");

    const auto dim = RetrospectiveDisplay::getDimTextColour();
    EXPECT_COLOUR_NEAR (dim, schemeColours.contrastOnContainerColour.withAlpha (0.5f));

    struct Case { juce::Button::ButtonState state; juce::Colour expected; };
    const Case cases[] = {
        { juce::Button::buttonNormal, dim },
        { juce::Button::buttonOver,   dim.overlaidWith (schemeColours.light.withAlpha ((juce::uint8) 0x28)) },
        { juce::Button::buttonDown,   dim.overlaidWith (schemeColours.light.withAlpha ((juce::uint8) 0x51)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        button.setState (c.state);

        // The record dot fills the middle of the icon.
        const auto shot = paintComponent (button);
        const auto middle = shot.getPixelAt (11, 11);
        EXPECT_TRUE (coloursMatch (middle, c.expected, 4))
            << describe (middle) << " instead of " << describe (c.expected);
    }
}

TEST_F (StatusDisplaysTest, TheBufferMenuTicksTheCurrentLengthAndAChoiceIsStored)
{
    const std::pair<int, const char*> expectedItems[] = {
        { 1000, "Disabled" }, { 1030, "30 second buffer" }, { 1060, "1 minute buffer" },
        { 1120, "2 minute buffer" }, { 1300, "5 minute buffer" }, { 1600, "10 minute buffer" },
    };

    auto tickedItems = []
    {
        juce::Array<int> ticked, all;

        const auto menu = RetrospectiveDisplay::createBufferMenu();

        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        {
            all.add (i.getItem().itemID);

            if (i.getItem().isTicked)
                ticked.add (i.getItem().itemID);
        }

        return std::make_pair (all, ticked);
    };

    // The default is 30 seconds.
    auto [all, ticked] = tickedItems();
    ASSERT_EQ (all.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (all[i], expectedItems[i].first);

    EXPECT_EQ (ticked, juce::Array<int> ({ 1030 }));

    // A right click shows the menu; the answer is stored in decimal text.
    RetrospectiveDisplay button;
    struct Answer { int itemId; int seconds; };

    // A dismissed menu (0) changes nothing.
    for (const auto& a : { Answer { 1120, 120 }, Answer { 0, 120 }, Answer { 1000, 0 }, Answer { 1600, 600 } })
    {
        SCOPED_TRACE (a.itemId);
        responder.menuAnswers.push_back (a.itemId);
        button.clicked (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));

        EXPECT_EQ (RetrospectiveDisplay::getCurrentBufferSeconds(), a.seconds);
        EXPECT_EQ (UserSettings::getInstance().getString ("retrospectiveRecord", {}), juce::String (a.seconds));
    }

    ASSERT_EQ (responder.menusShown.size(), 4u);
    juce::StringArray texts;

    for (auto& item : expectedItems)
        texts.add (item.second);

    EXPECT_EQ (responder.menusShown.front(), texts);
    EXPECT_EQ (tickedItems().second, juce::Array<int> ({ 1600 }));
}

TEST_F (StatusDisplaysTest, ALeftClickRecordsFromTheCapturedInputOfTheEditAndShowsItsError)
{
    // Without an edit nothing happens.
    RetrospectiveDisplay::recordFromCapturedInput (nullptr);
    RetrospectiveDisplay button;
    button.clicked (juce::ModifierKeys());
    EXPECT_TRUE (responder.bubbles.empty());
    EXPECT_TRUE (responder.menusShown.empty());

    // An edit without a transport: nothing either.
    auto edit = quorvelle_test::createTestEdit ({});
    ASSERT_NE (edit, nullptr);
    RetrospectiveDisplay::recordFromCapturedInput (edit.get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (responder.bubbles.empty());

    // With a transport whose inputs feed no track, its retrospective record's error is
    // shown as a bubble.
    edit->getTransportControl();

    struct Case { int seconds; const char* error; };
    const Case cases[] = {
        { 30, "Unable to perform retrospective record, no inputs are assigned to a track" },
        { 0,  "Retrospective record is currently disabled" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        responder.bubbles.clear();
        RetrospectiveDisplay::setBufferSeconds (c.seconds, edit.get());
        RetrospectiveDisplay::recordFromCapturedInput (edit.get());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        ASSERT_EQ (responder.bubbles.size(), 1u);
        EXPECT_TRUE (responder.bubbles.front().text.contains (c.error)) << responder.bubbles.front().text;
    }
}

TEST_F (StatusDisplaysTest, AChosenLengthReachesEveryLiveInputOfTheEdit)
{
    // A fake device with two inputs; the callback is left to the test, so no block runs.
    auto setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    quorvelle_engine::DeviceManager manager;
    manager.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));
    manager.initialise();
    manager.deviceManager.removeAudioCallback (&manager);
    ASSERT_GE (manager.waveInputs.size(), 1);

    auto edit = quorvelle_test::createTestEdit ({});
    ASSERT_NE (edit, nullptr);
    auto& transport = edit->getTransportControl();
    transport.ensureContextAllocated (false);
    ASSERT_NE (transport.playbackContext, nullptr);
    ASSERT_EQ (transport.playbackContext->waveInputs.size(), manager.waveInputs.size());

    for (int seconds : { 0, 120, 600 })
    {
        SCOPED_TRACE (seconds);
        RetrospectiveDisplay::setBufferSeconds (seconds, edit.get());
        EXPECT_EQ (UserSettings::getInstance().getString ("retrospectiveRecord"), juce::String (seconds));

        for (auto* input : manager.waveInputs)
        {
            if (input->retrospective != nullptr)
            {
                EXPECT_DOUBLE_EQ (input->retrospective->lengthSeconds, (double) seconds) << input->getName();
            }
        }
    }

    int buffers = 0;

    for (auto* input : manager.waveInputs)
        buffers += input->retrospective != nullptr ? 1 : 0;

    EXPECT_GT (buffers, 0) << "the physical inputs keep retrospective buffers";

    transport.playbackContext.reset();
    edit.reset();
}

//==============================================================================
TEST_F (StatusDisplaysTest, TheMainWindowContentPutsTheDisplaysAtTheRightOfTheTabBarsRow)
{
    MainWindowContent content;
    content.setSize (1000, 600);

    auto& retro = content.getRetrospectiveDisplay();
    auto& rollover = content.getRolloverHelpDisplay();

    EXPECT_EQ (retro.getParentComponent(), &content);
    EXPECT_EQ (rollover.getParentComponent(), &content);
    EXPECT_TRUE (retro.isVisible());
    EXPECT_TRUE (rollover.isVisible());

    auto& markerKeys = content.getMarkerKeyDisplay();
    EXPECT_EQ (markerKeys.getParentComponent(), &content);
    EXPECT_TRUE (markerKeys.isVisible());

    // Right of them: the task progress display and the CPU meter.
    const int gauges = 2 * (MainWindowContent::gaugeSize + 4);
    EXPECT_EQ (retro.getBounds(), juce::Rectangle<int> (1000 - gauges - 27, 4, 22, 22));
    EXPECT_EQ (markerKeys.getBounds(), juce::Rectangle<int> (1000 - gauges - 32 - 43, 4, MainWindowContent::markerKeyDisplayWidth, 22));
    EXPECT_EQ (rollover.getRight(), 1000 - gauges - 32 - 46);
    EXPECT_EQ (rollover.getWidth(), MainWindowContent::rolloverHelpWidth);
    EXPECT_EQ (rollover.getHeight(), MainWindowContent::tabBarDepth);
    EXPECT_EQ (content.getTabBar().getRight(), rollover.getX());

    // The row behind them continues the tab bar's colour.
    const auto shot = paintComponent (content);
    EXPECT_COLOUR_NEAR (shot.getPixelAt (rollover.getX() + 5, 15), schemeColours.tabBarBackground);
    EXPECT_COLOUR_NEAR (shot.getPixelAt (998, 2), schemeColours.tabBarBackground);

    // A narrow window keeps half the row for the tabs.
    content.setSize (300, 200);
    EXPECT_EQ (content.getTabBar().getWidth(), 150);
}

TEST_F (StatusDisplaysTest, TheMarkerKeyDisplayShowsTheLastThreeDigitsOnGreenOrRedAndReturnActsOnTheMarker)
{
    using namespace quorvelle_engine;
    auto edit = quorvelle_test::createTestEdit ({});
    ASSERT_NE (edit, nullptr);

    for (int kind : { 0, 1, 2 })
        edit->ensureMarkerTrack (kind);

    // Marker 34 at 6 s.
    {
        auto v = newClipState ("marker", "Marker 34", 6.0, 1.0);
        v.setProperty (ModelIds::markerId, 34, nullptr);
        edit->getMarkerTrack (1)->state.appendChild (v, nullptr);
    }

    auto& view = edit->getViewState();
    EditViewState* shown = &view;
    MarkerKeyDisplay display;
    display.getShownView = [&] { return shown; };
    display.setSize (40, 22);

    auto type = [&] (const juce::String& keys)
    {
        for (auto c : keys)
            EXPECT_TRUE (display.keyPressed (juce::KeyPress (c, {}, c), nullptr));
    };

    auto centreOf = [&]
    {
        juce::Image image (juce::Image::ARGB, 40, 22, true);
        juce::Graphics g (image);
        display.paint (g);
        return image.getPixelAt (2, 2);   // a corner: the fill, clear of the digits
    };

    // A fourth digit drops the oldest.
    type ("1234");
    EXPECT_EQ (display.getMarkerNumber(), 234);
    EXPECT_TRUE (coloursMatch (centreOf(), schemeColours.red, 4)) << centreOf().toDisplayString (true);

    // Another key clears the number and goes on to the key mappings.
    EXPECT_FALSE (display.keyPressed (juce::KeyPress ('x', {}, 'x'), nullptr));
    EXPECT_EQ (display.getMarkerNumber(), -1);
    EXPECT_EQ (centreOf().getAlpha(), 0);

    type ("34");
    EXPECT_TRUE (coloursMatch (centreOf(), schemeColours.green, 4)) << centreOf().toDisplayString (true);

    // Nothing shows while the selected tab has no edit view.
    shown = nullptr;
    EXPECT_EQ (centreOf().getAlpha(), 0);
    shown = &view;

    // Return moves the play position to the marker and clears the number.
    ASSERT_TRUE (display.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_EQ (display.getMarkerNumber(), -1);
    EXPECT_NEAR (view.cursorPosition.get(), 6.0, 1.0e-9);

    // A number without a marker makes one there.
    type ("7");
    ASSERT_TRUE (display.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_NE (MarkerManager (*edit).getMarkerByID (7), nullptr);

    // Without an edit view Return is left to the key mappings.
    shown = nullptr;
    type ("5");
    EXPECT_FALSE (display.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_EQ (display.getMarkerNumber(), -1);
}

TEST_F (StatusDisplaysTest, TheMarkerKeyDisplayClearsItselfTwoSecondsAfterTheLastDigit)
{
    MarkerKeyDisplay display;
    EXPECT_TRUE (display.keyPressed (juce::KeyPress ('4', {}, '4'), nullptr));
    EXPECT_EQ (display.getMarkerNumber(), 4);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    EXPECT_EQ (display.getMarkerNumber(), 4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2500);
    EXPECT_EQ (display.getMarkerNumber(), -1);
}
