// The safe-record window: shown once for a recording transport through the dialog seam,
// closed by that transport's stop only, and its button stops the recording.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_XTestSupport.h"

#include <ui/transport/SafeRecordWindow.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using quorvelle_engine::Edit;
using Dialog = GlobalFunctions::SafeRecordDialog;

namespace
{
    // Shows the safe-record window for the transport of a new edit and follows it through the
    // responder, which records modeless windows instead of the test searching the desktop for
    // them. A window is tied to one transport: that transport's stop, called directly or through
    // the window's button, ends it. The dialog's state changes at once, while the window itself is
    // deleted later by the message loop, so tests pump messages before they expect it gone.
    struct SafeRecordDialogTest  : public DefaultSchemeAppTest
    {
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            edit = Edit::createNewEdit();
        }

        void TearDown() override
        {
            others.clear();
            edit.reset();
            // Gives messages still pending from the edits a short time to arrive before the base
            // fixture is torn down.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            DefaultSchemeAppTest::TearDown();
        }

        // Returns the window recorded last, or null when none was recorded, when it has been
        // deleted since or when it is of another class.
        SafeRecordWindow* shownWindow()
        {
            if (responder.modelessWindows.empty())
                return nullptr;

            return dynamic_cast<SafeRecordWindow*> (responder.modelessWindows.back().getComponent());
        }

        std::unique_ptr<Edit> edit;
        // Further edits whose transports compete with the one under test; kept here so that they
        // live until TearDown.
        std::vector<std::unique_ptr<Edit>> others;
    };
}

TEST_F (SafeRecordDialogTest, OneWindowShowsForTheTransportAndOnlyItsStopClosesIt)
{
    auto& transport = edit->getTransportControl();
    Dialog::show (transport);
    // The second call for the same transport must not add a window; the count below stays 1.
    Dialog::show (transport);

    ASSERT_EQ (responder.modelessWindows.size(), 1u);
    auto* window = shownWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), TRANS("Safe Record"));
    EXPECT_TRUE (Dialog::isShowingFor (transport));

    // Another transport neither gets a window of its own nor closes this one.
    others.push_back (Edit::createNewEdit());
    auto& other = others.back()->getTransportControl();
    Dialog::show (other);
    EXPECT_EQ (responder.modelessWindows.size(), 1u);
    EXPECT_FALSE (Dialog::isShowingFor (other));
    other.stop (false, false, false, false);
    EXPECT_TRUE (Dialog::isShowingFor (transport));

    transport.stop (false, false, false, false);
    EXPECT_FALSE (Dialog::isShowingFor (transport));
    // The entry stays in the list and turns null once its window is deleted, so back() remains
    // valid here.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.modelessWindows.back() == nullptr; }, 2000));
}

TEST_F (SafeRecordDialogTest, TheButtonStopsTheRecording)
{
    auto& transport = edit->getTransportControl();
    // The flags are set directly, with no call to record, so the button has a recording state to
    // end.
    transport.playing = transport.recording = transport.safeRecording = true;
    Dialog::show (transport);
    auto* window = shownWindow();
    ASSERT_NE (window, nullptr);

    // triggerClick only posts the click, so the effect shows after messages have been pumped.
    window->stopButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! transport.recording; }, 2000));
    EXPECT_FALSE (transport.safeRecording);
    EXPECT_FALSE (Dialog::isShowingFor (transport));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.modelessWindows.back() == nullptr; }, 2000));
}

TEST_F (SafeRecordDialogTest, TheWindowPaintsItsNoticeAndItsButton)
{
    auto& transport = edit->getTransportControl();
    Dialog::show (transport);
    auto* window = shownWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_TRUE (window->getLocalBounds().contains (window->stopButton.getBounds()));
    EXPECT_TRUE (window->getLocalBounds().contains (window->message.getBounds()));
    EXPECT_FALSE (window->stopButton.getBounds().intersects (window->message.getBounds()));
    EXPECT_TRUE (window->message.getText().contains (TRANS("Stop Recording")));

    // Starts out transparent, so a window that painted nothing would fail the colour check.
    juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    {
        // The scope ends the Graphics before pixels are read from the image.
        juce::Graphics g (image);
        window->paintEntireComponent (g, true);
    }

    // The scheme's container background, not the framework's window grey.
    const auto background = getSchemeColour ("Default", "containerBackground");
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), background.getARGB());
    transport.stop (false, false, false, false);
}
