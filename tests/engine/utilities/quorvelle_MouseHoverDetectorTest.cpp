// Hover detection (one call per rest, children only when asked), the enter-and-leave
// watcher, the all-events tree listener and the counted tree holder.
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>

#include <gtest/gtest.h>

using namespace quorvelle_engine;

namespace
{
    struct CountingDetector  : public MouseHoverDetector
    {
        CountingDetector() : MouseHoverDetector (200)   { getMouseScreenPosition = [this] { return mouse; }; }

        void mouseHovered (int x, int y) override       { ++hovers; lastX = x; lastY = y; }
        void mouseMovedAfterHover() override            { ++movesAfter; }

        juce::Point<float> mouse;
        int hovers = 0, movesAfter = 0, lastX = -1, lastY = -1;
    };

    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    /** A source 100 × 100 at (10, 10) of a top-level parent, with a child at (50, 50). */
    struct Scene
    {
        Scene()
        {
            top.setBounds (0, 0, 200, 200);
            top.addAndMakeVisible (source);
            source.setBounds (10, 10, 100, 100);
            source.addAndMakeVisible (child);
            child.setBounds (50, 50, 20, 20);
        }

        juce::Component top, source, child;
    };
}

TEST (MouseHoverDetectorTest, ARestCallsBackOnceAndTheNextMoveOrPressReportsItOnce)
{
    Scene s;
    CountingDetector d;
    d.setHoverComponent (&s.source, false);

    // A move starts the timer; its tick with the mouse still there is the hover.
    d.mouse = { 30.0f, 40.0f };                     // (20, 30) in the source
    d.internalTimer.mouseMove (eventAt (s.source, { 20.0f, 30.0f }));
    EXPECT_TRUE (d.internalTimer.isTimerRunning());
    EXPECT_EQ (d.internalTimer.getTimerInterval(), 200);
    d.internalTimer.timerCallback();
    EXPECT_EQ (d.hovers, 1);
    EXPECT_EQ (d.lastX, 20);
    EXPECT_EQ (d.lastY, 30);
    EXPECT_FALSE (d.internalTimer.isTimerRunning());

    // A move to the same integer point is no move.
    d.internalTimer.mouseMove (eventAt (s.source, { 20.4f, 30.2f }));
    EXPECT_FALSE (d.internalTimer.isTimerRunning());
    EXPECT_EQ (d.movesAfter, 0);

    // The first press after the hover reports once; a second does not.
    d.internalTimer.mouseDown (eventAt (s.source, { 20.0f, 30.0f }));
    d.internalTimer.mouseDown (eventAt (s.source, { 20.0f, 30.0f }));
    EXPECT_EQ (d.movesAfter, 1);

    // A real move after another hover reports too.
    d.internalTimer.mouseMove (eventAt (s.source, { 25.0f, 30.0f }));
    d.internalTimer.timerCallback();
    EXPECT_EQ (d.hovers, 2);
    d.internalTimer.mouseMove (eventAt (s.source, { 26.0f, 30.0f }));
    EXPECT_EQ (d.movesAfter, 2);
}

TEST (MouseHoverDetectorTest, ARestOverAChildCountsOnlyWithChildrenIncludedAndOutsideNever)
{
    for (bool includeChildren : { false, true })
    {
        SCOPED_TRACE (includeChildren);
        Scene s;
        CountingDetector d;
        d.setHoverComponent (&s.source, includeChildren);

        d.mouse = { 70.0f, 70.0f };                 // over the child
        d.internalTimer.mouseMove (eventAt (s.source, { 60.0f, 60.0f }));
        d.internalTimer.timerCallback();
        EXPECT_EQ (d.hovers, includeChildren ? 1 : 0);

        d.mouse = { 150.0f, 150.0f };               // outside the source
        d.internalTimer.mouseMove (eventAt (s.source, { 140.0f, 140.0f }));
        d.internalTimer.timerCallback();
        EXPECT_EQ (d.hovers, includeChildren ? 1 : 0);
    }
}

TEST (MouseHoverDetectorTest, WithoutASourceNothingStartsAndTheDestructorLetsGoOfTheSource)
{
    Scene s;
    auto d = std::make_unique<CountingDetector>();
    d->internalTimer.mouseMove (eventAt (s.source, { 5.0f, 5.0f }));
    EXPECT_FALSE (d->internalTimer.isTimerRunning());
    d->internalTimer.timerCallback();
    EXPECT_EQ (d->hovers, 0);

    d->setHoverComponent (&s.source, false);
    EXPECT_EQ (d->getHoverComponent(), &s.source);
    d.reset();

    // The source no longer calls the gone listener.
    s.source.mouseMove (eventAt (s.source, { 5.0f, 5.0f }));
    SUCCEED();
}

TEST (HoverWatcherTest, EnterAndExitEachCallTheFunctionAndAnEmptyFunctionThrows)
{
    int calls = 0;
    juce::Component c;
    HoverWatcher w ([&] { ++calls; });
    w.mouseEnter (eventAt (c, {}));
    w.mouseExit (eventAt (c, {}));
    EXPECT_EQ (calls, 2);

    HoverWatcher empty ({});
    EXPECT_THROW (empty.mouseEnter (eventAt (c, {})), std::bad_function_call);
}

TEST (ValueTreeAllEventListenerTest, EachOfTheSixTreeCallbacksGivesExactlyOneChange)
{
    struct Counter  : public ValueTreeAllEventListener
    {
        void valueTreeChanged() override    { ++count; }
        int count = 0;
    };

    juce::ValueTree parent ("PARENT"), tree ("TREE"), a ("A"), b ("B"), other ("OTHER");
    tree.appendChild (a, nullptr);
    tree.appendChild (b, nullptr);

    Counter counter;
    tree.addListener (&counter);

    const std::function<void()> steps[] = {
        [&] { tree.setProperty ("x", 1, nullptr); },               // property changed
        [&] { tree.appendChild (juce::ValueTree ("C"), nullptr); },  // child added
        [&] { tree.removeChild (2, nullptr); },                     // child removed
        [&] { tree.moveChild (0, 1, nullptr); },                    // child order changed
        [&] { parent.appendChild (tree, nullptr); },                // parent changed
        [&] { tree = other; },                                      // redirected
    };

    for (int i = 0; i < 6; ++i)
    {
        const int before = counter.count;
        steps[i]();
        EXPECT_EQ (counter.count, before + 1) << "step " << i;
    }

    tree.removeListener (&counter);
}

TEST (ReferenceCountedValueTreeTest, TheHolderSharesTheTreeAndTakesItsOwnListenersAwayWhenItGoes)
{
    struct Counter  : public ValueTreeAllEventListener
    {
        void valueTreeChanged() override    { ++count; }
        int count = 0;
    };

    juce::ValueTree tree ("TREE");
    Counter counter;

    {
        ReferenceCountedValueTree::Ptr holder (new ReferenceCountedValueTree (tree));
        EXPECT_EQ (holder->tree, tree);
        holder->tree.addListener (&counter);
        tree.setProperty ("x", 1, nullptr);
        EXPECT_EQ (counter.count, 1);
    }

    // The shared tree lives on; the listener added through the holder hears nothing.
    tree.setProperty ("x", 2, nullptr);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ ((int) tree["x"], 2);
}
