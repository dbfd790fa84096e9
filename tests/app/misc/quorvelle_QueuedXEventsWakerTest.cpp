// Input that Xlib has already read from the display is handled while the application
// is otherwise idle: a close request and a click on a real window of this process.

#include "../quorvelle_InProcessDisplay.h"
#include "quorvelle_QueuedXEventsSupport.h"

#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>
#include <quorvelle_TestSupport.h>

using namespace quorvelle_app_test;
using quorvelle_engine::QueuedXEventsWaker;

namespace
{
    /** A top-level window that records, in order, the clicks on it and the requests to close it. */
    struct RecordingWindow  : public juce::DocumentWindow
    {
        struct Content  : public juce::Component
        {
            explicit Content (juce::StringArray& r) : received (r)  { setSize (300, 200); }
            void mouseDown (const juce::MouseEvent& e) override   { received.add ("down " + e.getPosition().toString()); }
            void mouseUp (const juce::MouseEvent&) override       { received.add ("up"); }

            juce::StringArray& received;
        };

        RecordingWindow()
            : DocumentWindow ("Queued events", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, false)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new Content (received), true);
            setTopLeftPosition (40, 40);
            addToDesktop();
            setVisible (true);
        }

        void closeButtonPressed() override    { received.add ("close"); }

        bool isOnScreen() const    { return getPeer() != nullptr && isShowing() && getScreenBounds().getWidth() > 0; }

        /** A press or release at a point of the content. */
        QueuedXEvent button (QueuedXEvent::Kind kind, juce::Point<int> inContent) const
        {
            auto* content = getContentComponent();
            return { kind, getLocalPoint (content, inContent), content->localPointToGlobal (inContent) };
        }

        juce::StringArray received;
    };

    const QueuedXEvent closeRequest { QueuedXEvent::Kind::closeRequest, {}, {} };
}

class QueuedXEventsWakerTest : public InProcessScreenTest {};

TEST_F (QueuedXEventsWakerTest, ACloseRequestAlreadyReadFromTheDisplayIsHandledWhileNothingElseHappens)
{
    QueuedXEventsWaker waker;
    ASSERT_TRUE (waker.isWatching());

    RecordingWindow window;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window.isOnScreen(); }, 10000));
    ASSERT_TRUE (queueXEventsFor (*window.getPeer(), { closeRequest }));

    // Nothing else reaches the display's socket: only the waker brings the request in.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return window.received.contains ("close"); }, 2000))
        << window.received.joinIntoString (", ");
}

TEST_F (QueuedXEventsWakerTest, AClickAndACloseRequestWaitingInXlibsQueueAreHandledInTheOrderTheyCame)
{
    QueuedXEventsWaker waker;
    RecordingWindow window;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window.isOnScreen(); }, 10000));

    const juce::Point<int> clickAt { 120, 70 };
    ASSERT_TRUE (queueXEventsFor (*window.getPeer(), { window.button (QueuedXEvent::Kind::buttonPress, clickAt),
                                                       window.button (QueuedXEvent::Kind::buttonRelease, clickAt),
                                                       closeRequest }));

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window.received.size() >= 3; }, 2000))
        << window.received.joinIntoString (", ");

    EXPECT_EQ (window.received, juce::StringArray (juce::String ("down ") + clickAt.toString(), "up", "close"));
}
