// The plug-in chooser's window on a real screen under Xvfb: the test binary shows the
// window in a child process of its own, and the test looks at the screen from outside.

#include "../../quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/plugins/FilterPopup.h>
#include <ui/plugins/FilterType.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    // The test main keeps every test away from displays; the child is told its own.
    const char* const displayVariable = "QUORVELLE_CHOOSER_WINDOW_DISPLAY";

    FilterTreeComponent* findRow (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* row = dynamic_cast<FilterTreeComponent*> (c); row != nullptr && row->name == name)
                return row;

            if (auto* row = findRow (*c, name))
                return row;
        }

        return nullptr;
    }

    juce::Rectangle<int> readRectangle (const juce::String& output, const juce::String& key)
    {
        for (auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + " "))
                return juce::Rectangle<int>::fromString (line.fromFirstOccurrenceOf (key + " ", false, false));

        return {};
    }
}

// Runs only as the child of the screen test. A plain test, so that nothing reaches the
// windowing system before the display is set.
TEST (PluginChooserScreenChild, ShowsTheChooserUntilClosed)
{
    const auto displayName = juce::SystemStats::getEnvironmentVariable (displayVariable, {});

    if (displayName.isEmpty())
        GTEST_SKIP() << "started by the chooser screen test only";

    prepareChildDisplay (displayName, false);

    auto edit = quorvelle_engine::Edit::createNewEdit();
    ASSERT_NE (edit, nullptr);
    juce::KnownPluginList::PluginTree none;

    FilterPopup popup (std::make_unique<FilterSubset> (*edit, none, ChooserMode::trackPlugins));
    popup.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    popup.setVisible (true);

    // Let the tree lay its rows out, then tell the test where things are.
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    if (auto* row = findRow (popup, "Volume and Pan"))
        std::cout << "ROW " << popup.getLocalArea (row, row->getLocalBounds()).toString() << std::endl;

    std::cout << "BUTTON " << popup.openCloseButton.getBounds().toString() << std::endl;
    std::cout << "TREE " << popup.tree.getBounds().toString() << std::endl;
    std::cout << "BACKGROUND " << schemeColours.background.toString() << std::endl;

    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (popup.isVisible() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

using PluginChooserScreenTest = XvfbScreenTest;

TEST_F (PluginChooserScreenTest, TheWindowShowsTheTreeBesideTheMouse)
{
    const AppHome home (temp.folder);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    auto env = home.getEnvironment (server.displayName);
    env.push_back (std::string (displayVariable) + "=" + server.displayName);

    const auto output = temp.folder.getChildFile ("child.txt");
    ChildProcess child;
    ASSERT_TRUE (child.start ({ self.getFullPathName().toStdString(), "--gtest_filter=PluginChooserScreenChild.*" },
                              env, output));

    unsigned long window = 0;
    EXPECT_TRUE (waitFor ([&] { return (window = x->findViewableWindow ("Plugins")) != 0 || child.waitForExit (0); }, 30000));
    ASSERT_NE (window, 0u) << output.loadFileAsString();
    EXPECT_TRUE (waitFor ([&] { return output.loadFileAsString().contains ("BACKGROUND"); }, 10000));

    // 30 % of the 1280 × 1024 screen wide and 80 % high, 8 pixels inside its edges.
    const auto area = x->getScreenBounds (window);
    EXPECT_EQ (area.getWidth(), 384);
    EXPECT_EQ (area.getHeight(), 819);
    EXPECT_GE (area.getX(), 8);
    EXPECT_GE (area.getY(), 8);
    EXPECT_LE (area.getBottom(), 1024 - 8);

    juce::Thread::sleep (500);
    const auto shot = x->grabScreen (area);
    saveScreenshot (shot, "plugin chooser");

    const auto text = output.loadFileAsString();
    const auto row = readRectangle (text, "ROW"), button = readRectangle (text, "BUTTON"), tree = readRectangle (text, "TREE");
    ASSERT_FALSE (row.isEmpty()) << text;
    ASSERT_FALSE (button.isEmpty()) << text;
    const auto background = juce::Colour::fromString (text.fromFirstOccurrenceOf ("BACKGROUND ", false, false).trim());

    // The margin is the scheme's background.
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (1, area.getHeight() / 2), background, 4))
        << shot.getPixelAt (1, area.getHeight() / 2).toString() << " " << background.toString();

    // The built-in row draws its icon and its name over the background.
    auto countInked = [&] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int py = r.getY(); py < r.getBottom(); ++py)
            for (int px = r.getX(); px < r.getRight(); ++px)
                if (! coloursMatch (shot.getPixelAt (px, py), background, 30))
                    ++n;

        return n;
    };

    const int h = row.getHeight();
    EXPECT_GT (countInked ({ row.getX() + 4, row.getY() + 2, h, h - 4 }), 10) << row.toString();
    EXPECT_GT (countInked ({ row.getX() + h + 10, row.getY(), 80, h }), 20) << row.toString();
    EXPECT_EQ (countInked ({ row.getX() + h + 10 + 220, row.getY(), 40, h }), 0) << row.toString();

    // The folder button with its text sits in the bottom right corner; the divider lies
    // under the tree, and the space left of the button is plain.
    EXPECT_EQ (button.getRight(), area.getWidth() - 3);
    EXPECT_EQ (button.getBottom(), area.getHeight() - 3);
    EXPECT_GT (countInked (button.reduced (2)), 100);
    EXPECT_EQ (countInked ({ 10, button.getY() + 2, button.getX() - 20, button.getHeight() - 4 }), 0);
    EXPECT_FALSE (coloursMatch (shot.getPixelAt (10, tree.getBottom()), background, 3));
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (10, tree.getBottom() + 2), background, 4));
}
