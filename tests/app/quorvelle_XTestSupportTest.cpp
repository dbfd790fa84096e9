// The real application under Xvfb, ended by the screen tests' own helper: an application
// that cannot end when its run closes it fails the test, with where its threads were.

#include "quorvelle_XTestSupport.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

using namespace quorvelle_app_test;

namespace
{
    class ApplicationOnScreenTest  : public AppTest {};

    /** The failures that closing the application reports, each message a line of its own. */
    std::vector<std::string> failuresOfClose (ApplicationOnScreen& app, int timeoutMs)
    {
        ::testing::TestPartResultArray results;

        {
            ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                                  &results);
            app.close (timeoutMs);
        }

        std::vector<std::string> messages;

        for (int i = 0; i < results.size(); ++i)
            messages.push_back (results.GetTestPartResult (i).message());

        return messages;
    }
}

TEST_F (ApplicationOnScreenTest, AnApplicationThatCannotEndFailsItsCloseWithItsStacksUnlessEndedAtOnce)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession screen;
    ASSERT_TRUE (screen.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));

    struct Case
    {
        const char* what;
        int closeTimeoutMs;
        bool stopped;           // the process stopped: it takes no request
        const char* failure;    // what the failure says, or null for none
    };

    const Case cases[] = {
        { "an application that ends",                 10000, false, nullptr },
        { "a stopped application, closed",             3000, true,  "did not quit within 3000 ms" },
        { "a stopped application, ended at once",         0, true,  nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const AppHome home (temp.folder.getChildFile (juce::String (c.what).removeCharacters (" ,")));
        ApplicationOnScreen app (screen);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto pid = app.child.pid;

        if (c.stopped)
        {
            ASSERT_EQ (::kill (pid, SIGSTOP), 0);
        }

        const auto failures = failuresOfClose (app, c.closeTimeoutMs);

        if (c.failure == nullptr)
        {
            EXPECT_TRUE (failures.empty()) << failures.front();
        }
        else
        {
            ASSERT_EQ (failures.size(), 1u);

            // It says so, names the windows still showing and where the threads waited.
            EXPECT_THAT (failures.front(), ::testing::HasSubstr (c.failure));
            EXPECT_THAT (failures.front(), ::testing::HasSubstr ("the windows:"));
            EXPECT_THAT (failures.front(), ::testing::ContainsRegex ("#[0-9]+ .* in "));
        }

        // Closed: a second close does nothing.
        EXPECT_TRUE (failuresOfClose (app, c.closeTimeoutMs).empty());
        EXPECT_EQ (app.window, 0u);
        EXPECT_TRUE (waitFor ([&] { return app.child.waitForExit (0); }, 5000)) << "the application still runs";
        EXPECT_TRUE (screen.x->findViewableWindows ("Quorvelle").empty());
    }
}

//==============================================================================
TEST (SteadyPictureTest, APictureHoldsStillOnlyOnceThreeGrabsInARowAgreeAndACaretsBlinkDoesNotCountAsChange)
{
    // Each grab draws one more bar until the fifth; after it only a caret of 2 x 12 pixels
    // blinks on and off.
    int grabs = 0;
    const auto drawing = [&]
    {
        juce::Image image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);

        for (int bar = 0; bar < juce::jmin (grabs, 5); ++bar)
            g.fillRect (bar * 20, 0, 10, 100);

        if (grabs++ % 2 == 1)
            g.fillRect (95, 40, 2, 12);

        return image;
    };

    juce::Image shot;
    ASSERT_TRUE (waitForSteadyPicture (drawing, shot, 5000));
    EXPECT_GE (grabs, 8);   // the five bars drawn, then three grabs that agree
    EXPECT_EQ (countPixelsUnlike (shot, { 0, 0, 90, 100 }, juce::Colours::black, 10), 5 * 10 * 100);

    // A picture that goes on changing past the time is a failure that says so.
    int frame = 0;
    const auto moving = [&]
    {
        juce::Image image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect ((frame++ * 10) % 100, 0, 10, 100);
        return image;
    };

    const auto result = waitForSteadyPicture (moving, 600);
    EXPECT_FALSE (result);
    EXPECT_THAT (result.message(), ::testing::HasSubstr ("still changed after 600 ms"));
}

TEST (SteadyPictureTest, OnlyTheAreaAskedForMustHoldStillAndWithNoPixelsAllowedACaretsBlinkCounts)
{
    // A gauge of 10 x 100 pixels at the left grows by a column on every grab; a caret of
    // 2 x 12 pixels at the right blinks on and off.
    const auto gaugeArea = juce::Rectangle<int> (0, 0, 10, 100), caretArea = juce::Rectangle<int> (90, 40, 10, 20);
    int grabs = 0;
    const auto live = [&]
    {
        juce::Image image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect (gaugeArea.withWidth (grabs % 10 + 1));

        if (grabs++ % 2 == 1)
            g.fillRect (95, 40, 2, 12);

        return image;
    };

    struct Case { const char* what; SteadyArea steady; bool holdsStill; };
    const Case cases[] = {
        { "the whole picture, the gauge in it",  {},                                  false },
        { "the area right of the gauge",         { { 20, 0, 80, 100 } },              true },
        { "the caret's area, a blink allowed",   { caretArea },                       true },
        { "the caret's area, no pixel allowed",  { caretArea, 0 },                    false },
        { "an area where nothing changes",       { { 20, 0, 60, 100 }, 0 },           true },
    };

    for (const auto& c : cases)
    {
        grabs = 0;
        juce::Image shot;
        EXPECT_EQ ((bool) waitForSteadyPicture (live, shot, 800, c.steady), c.holdsStill) << c.what;

        // What is kept is the whole picture, whatever was compared.
        EXPECT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 100, 100)) << c.what;
    }
}

TEST (SteadyPictureTest, ChangedPixelsCountTheSameInOpaqueAndTransparentPicturesAndOnlyBeyondTheTolerance)
{
    // Pixels changed in one channel by a step; the opaque pictures go byte by byte, the
    // others colour by colour.
    struct Case { int step, tolerance, changed; };
    const Case cases[] = { { 0, 0, 0 }, { 1, 0, 3 }, { 40, 40, 0 }, { 41, 40, 3 }, { 200, 40, 3 } };

    for (const auto& c : cases)
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            juce::Image before (format, 50, 20, true), after (format, 50, 20, true);
            before.clear (before.getBounds(), juce::Colour (0xff102030));
            after.clear (after.getBounds(), juce::Colour (0xff102030));

            // Three pixels in rows of their own and in the row's first, middle and last place;
            // a fourth outside the area counted.
            for (auto p : { juce::Point<int> { 0, 2 }, { 25, 9 }, { 39, 15 }, { 45, 15 } })
                after.setPixelAt (p.x, p.y, juce::Colour ((juce::uint8) 0x10, (juce::uint8) (0x20 + c.step / 2),
                                                          (juce::uint8) (0x30 + c.step), (juce::uint8) 0xff));

            EXPECT_EQ (countPixelsChanged (before, after, { 0, 0, 40, 20 }, c.tolerance), c.changed)
                << "step " << c.step << ", tolerance " << c.tolerance << (format == juce::Image::RGB ? ", opaque" : ", transparent");
        }
}
