// The one seam for boxes, choosers, menus, bubbles and progress tasks, and the
// start-up check that goes through it.

#include "quorvelle_AppTestSupport.h"

#include <misc/QuorvelleApp.h>
#include <misc/ProgressOverlay.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

#include <thread>

using namespace quorvelle_app_test;
using Box = TestResponder::Box;

namespace
{
    /** Counts up to a number of steps, one per call, reporting its progress. */
    struct CountingJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
        CountingJob (int steps, int msPerStep = 0)
            : ThreadPoolJobWithProgress ("Counting"), numSteps (steps), stepMs (msPerStep) {}

        // Does one step per call and asks to be run again until the last. With 50 steps, calls 1
        // to 49 return jobNeedsRunningAgain and call 50 returns jobHasFinished. The exit request
        // is looked at before the step, so a cancelled call adds nothing to done.
        JobStatus runJob() override
        {
            inBody = true;
            // Clears the flag on every way out of the body, the early return included. Tests read
            // inBody to learn whether the runner came back while a step was still going on.
            const auto leaving = juce::ScopeGuard { [this] { inBody = false; } };

            if (shouldExit())
            {
                sawExitRequest = true;
                return jobHasFinished;
            }

            if (stepMs > 0)
                juce::Thread::sleep (stepMs);

            return ++done >= numSteps ? jobHasFinished : jobNeedsRunningAgain;
        }

        // The casts keep this from being an integer division, which would give 0 until the last
        // step. After 5 of 20 steps it gives 0.25.
        float getCurrentTaskProgress() override   { return (float) done / (float) numSteps; }

        const int numSteps, stepMs;
        // Atomic because the overlay runs the job on a thread of its own while the test's thread
        // reads these values.
        std::atomic<int> done { 0 };
        std::atomic<bool> sawExitRequest { false }, inBody { false };
    };

    // Searches depth first: each child is compared before its own children are searched, and the
    // first button with exactly this text wins. The parent itself is not compared. Gives nullptr
    // when there is no such button.
    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                return b;

            if (auto* b = findButton (*c, text))
                return b;
        }

        return nullptr;
    }
}

class UIInteractionTest : public AppTest {};

TEST_F (UIInteractionTest, QuestionsTakeQueuedAnswersAndRecordTheirTexts)
{
    // Answers are taken from the front, one per question. The third question below finds the queue
    // empty and gets 0, the same as Cancel.
    responder.yesNoCancelAnswers = { 2, 1 };

    EXPECT_EQ (showYesNoCancelBoxAsync ("Save Edit", "Save the changes?"), 2);
    EXPECT_EQ (showYesNoCancelBoxAsync ("Replace", "Replace the file?", "Replace", "Keep Both", "Stop"), 1);
    EXPECT_EQ (showYesNoCancelBoxAsync ("Again", "No answer queued"), 0);

    ASSERT_EQ (responder.boxes.size(), 3u);
    EXPECT_EQ (responder.boxes[0].kind, Box::Kind::yesNoCancel);
    EXPECT_EQ (responder.boxes[0].title, "Save Edit");
    EXPECT_EQ (responder.boxes[0].message, "Save the changes?");
    EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ("Yes", "No", "Cancel"));
    EXPECT_EQ (responder.boxes[1].buttons, juce::StringArray ("Replace", "Keep Both", "Stop"));

    // One answer for two questions: the first gets true, and the second finds the queue empty and
    // gets false.
    responder.okCancelAnswers = { true };
    EXPECT_TRUE (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete", "Delete it?"));
    EXPECT_FALSE (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete", "Again?", "Delete"));
    // The record runs on through the whole test. The three questions above hold places 0 to 2, so
    // these two boxes are 3 and 4.
    EXPECT_EQ (responder.boxes[3].buttons, juce::StringArray ("OK", "Cancel"));
    EXPECT_EQ (responder.boxes[4].buttons, juce::StringArray ("Delete", "Cancel"));

    UIInteraction::showWarningBox ("Warning", "Careful");
    EXPECT_EQ (responder.boxes.back().kind, Box::Kind::message);
    EXPECT_EQ (responder.boxes.back().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (responder.boxes.back().buttons, juce::StringArray ("OK"));
}

TEST_F (UIInteractionTest, TheDeleteFilesQuestionFallsBackToAnOkCancelBoxWithItsNote)
{
    responder.okCancelAnswers = { true, false };
    // Starts as true so that the check below proves the call itself set it to false, rather than
    // leaving it alone.
    bool deleteFiles = true;

    EXPECT_EQ (showDeleteFilesQuestion ("Delete Unused Takes", "Sure?", deleteFiles), 1);
    EXPECT_FALSE (deleteFiles) << "a responder without a tick box never deletes files";
    // The second queued answer is false, which comes back as 2. The first one, true, came back as
    // 1.
    EXPECT_EQ (showDeleteFilesQuestion ("Delete Unused Takes", "Sure?", deleteFiles), 2);

    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[0].kind, Box::Kind::okCancel);
    EXPECT_EQ (responder.boxes[0].title, "Delete Unused Takes");
    EXPECT_EQ (responder.boxes[0].message, "Sure?\n\n(This will also delete these from any other Edits in this project)");
    EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::QuestionIcon);
}

TEST_F (UIInteractionTest, FileChoosersAndMenusAnswerFromTheQueue)
{
    const auto wav = temp.folder.getChildFile ("take.wav");
    // Each entry is the whole list of files for one chooser. Only one is queued, so the second
    // request comes back empty, as if the user had cancelled.
    responder.fileAnswers.push_back ({ wav });

    UIResponder::FileChooserRequest request;
    request.title = "Import Audio";
    request.filePatterns = "*.wav;*.aif";

    EXPECT_EQ (UIInteraction::chooseFiles (request), juce::Array<juce::File> ({ wav }));
    EXPECT_TRUE (UIInteraction::chooseFiles (request).isEmpty());   // cancelled
    ASSERT_EQ (responder.fileRequests.size(), 2u);
    EXPECT_EQ (responder.fileRequests[0].title, "Import Audio");

    juce::PopupMenu menu;
    menu.addItem (10, "Cut");
    menu.addItem (11, "Copy");
    responder.menuAnswers = { 11 };

    // The answer is the id given to addItem, not the position in the menu: Copy is the second item
    // but answers 11. That leaves 0 free to mean dismissed.
    EXPECT_EQ (UIInteraction::showPopupMenu (menu), 11);
    EXPECT_EQ (UIInteraction::showPopupMenu (menu), 0);   // dismissed
    ASSERT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ("Cut", "Copy"));
}

TEST_F (UIInteractionTest, TextAndChoiceQuestionsShowTheirFieldAndHandBackTheAnswer)
{
    // The rest of the test looks inside real windows, so without a display only the fallback can
    // be checked. The empty dialogsRun shows that no box reached the responder.
    if (! UIInteraction::canShowWindows())
    {
        // Without a display the questions are not put at all: cancelled, the text kept.
        juce::String text ("Test Gain");
        EXPECT_FALSE (askForText ("Filter mapping preset", "Create a new filter mapping preset", "setName", "Name:", text));
        EXPECT_EQ (text, "Test Gain");
        EXPECT_EQ (askForChoice ("Select filter", "Select filter to apply preset to:", { "Keys >> Gain" }), 0);
        EXPECT_TRUE (responder.dialogsRun.empty());
        return;
    }

    // Looks only at the box's direct children, which is where the combo box is expected.
    const auto findCombo = [] (juce::Component& box) -> juce::ComboBox*
    {
        for (auto* c : box.getChildren())
            if (auto* combo = dynamic_cast<juce::ComboBox*> (c))
                return combo;

        return nullptr;
    };

    // Each queued function plays the user for one dialog: it is given the box, may look at it and
    // change it, and returns the result it closes with, 1 for OK and 0 for cancel.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto* box = dynamic_cast<juce::AlertWindow*> (&c);
        EXPECT_NE (box, nullptr);

        // EXPECT_NE records a failure but carries on, so null has to be handled again before the
        // box is used. ASSERT_NE cannot stand here, because it returns nothing and this function
        // must return an int.
        if (box == nullptr || box->getTextEditor ("setName") == nullptr)
            return 0;

        EXPECT_EQ (box->getTextEditorContents ("setName"), "Test Gain");
        EXPECT_NE (findButton (c, "OK"), nullptr);
        EXPECT_NE (findButton (c, "Cancel"), nullptr);
        // Typed over the preset text. The caller must get this back in its own variable, which
        // proves that the field is read after the box is answered.
        box->getTextEditor ("setName")->setText ("Strip");
        return 1;
    });

    juce::String text ("Test Gain");
    EXPECT_TRUE (askForText ("Filter mapping preset", "Create a new filter mapping preset", "setName", "Name:", text));
    EXPECT_EQ (text, "Strip");

    // Cancelled: the variable passed in must keep the text it had, here the Strip from the
    // question before.
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    EXPECT_FALSE (askForText ("Filter mapping preset", "Create a new filter mapping preset", "setName", "Name:", text));
    EXPECT_EQ (text, "Strip");

    responder.dialogAnswers.push_back ([&findCombo] (juce::Component& c)
    {
        auto* combo = findCombo (c);
        EXPECT_NE (combo, nullptr);

        if (combo == nullptr)
            return 0;

        EXPECT_EQ (combo->getBounds().getWidth(), 200);
        EXPECT_EQ (combo->getBounds().getHeight(), 20);
        EXPECT_EQ (combo->getNumItems(), 2);
        EXPECT_EQ (combo->getSelectedItemIndex(), 0);
        // Picks the second entry by its index, 1. askForChoice then answers 2, since it counts
        // from one and keeps 0 for a cancelled question.
        combo->setSelectedItemIndex (1);
        return 1;
    });

    EXPECT_EQ (askForChoice ("Select filter", "Select filter to apply preset to:", { "Keys >> Gain", "Bass >> Gain" }), 2);

    responder.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    EXPECT_EQ (askForChoice ("Select filter", "Select filter to apply preset to:", { "Keys >> Gain" }), 0);
}

TEST_F (UIInteractionTest, TheCrashGuardLeftByALastRunIsShownClearedAndLogged)
{
    const juce::String guard ("The MIDI input device \"Keys\" crashed Quorvelle last time - it has been disabled");
    // Puts the settings in the state a crashed run leaves behind: the guard text is stored and
    // already written to disk before the start-up check looks at it.
    GlobalFunctions::setProperty ("deadMansPedal", guard);
    GlobalFunctions::saveSettings();

    QuorvelleApp::checkDeadMansPedal();

    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].kind, Box::Kind::message);
    EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (responder.boxes[0].title, "Warning");
    EXPECT_EQ (responder.boxes[0].message, guard);

    // The default differs from the expected value on purpose. An empty result means that the key
    // is still there with its text cleared, while a missing key would give the word unset.
    EXPECT_EQ (GlobalFunctions::getProperty ("deadMansPedal", "unset").toString(), "");
    EXPECT_TRUE (log->getLines().contains (guard));

    // Cleared on disk at once, so that a crash right now would not show it again.
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsBinary;
    // A second object reads the settings file afresh, so it sees what was really written and not
    // the values the application holds in memory.
    juce::PropertiesFile onDisk (getPropertiesFile(), o);
    EXPECT_TRUE (onDisk.containsKey ("deadMansPedal"));
    EXPECT_EQ (onDisk.getValue ("deadMansPedal", "unset"), "");

    // The next start finds nothing to show.
    QuorvelleApp::checkDeadMansPedal();
    // Still the one box from the first check: an empty guard text counts as nothing to report.
    EXPECT_EQ (responder.boxes.size(), 1u);
}

TEST_F (UIInteractionTest, ABubbleErrorFromAnotherThreadArrivesOnTheMessageThread)
{
    const juce::String text ("The disk is full");
    std::thread worker ([&] { showBubbleMessageError (text); });
    // The worker has ended before anything is checked, and the message loop has not run since. The
    // bubble can therefore only be waiting in the queue, which makes the next check free of
    // timing.
    worker.join();

    EXPECT_TRUE (responder.bubbles.empty());   // posted, not shown on the worker
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! responder.bubbles.empty(); }));

    const auto& b = responder.bubbles[0];
    EXPECT_TRUE (b.onMessageThread);
    EXPECT_EQ (b.text, text);
    // The time shown grows with the text: 2 seconds plus 62 ms a character. These 16 characters
    // give 2000 + 992 = 2992 ms.
    EXPECT_EQ (b.durationMs, 2000 + 62 * text.length());
}

TEST_F (UIInteractionTest, BubblePlacementIsKeptUntilTheBubbleEnds)
{
    juce::Component target;
    // The position differs from 0, 0 so that the area check below can tell local bounds (0, 0,
    // 300, 40) from the bounds within a parent.
    target.setBounds (10, 20, 300, 40);

    // Both bubbles are posted from one thread, so they arrive in the order of the calls and can be
    // told apart by their place in the record.
    std::thread worker ([&]
    {
        BubbleController::showBubbleMessage ("Simplified 12 points", &target, {}, 3);
        BubbleController::showBubbleMessage ("Again", &target, { 5, 5, 10, 10 }, 0);
    });
    worker.join();

    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.bubbles.size() == 2; }));
    EXPECT_TRUE (responder.bubbles[0].onMessageThread);
    EXPECT_EQ (responder.bubbles[0].target, &target);
    EXPECT_EQ (responder.bubbles[0].area, target.getLocalBounds());   // empty area: the whole target
    EXPECT_EQ (responder.bubbles[0].allowedPlacement, 3);
    EXPECT_EQ (responder.bubbles[1].area, juce::Rectangle<int> (5, 5, 10, 10));
    EXPECT_EQ (responder.bubbles[1].allowedPlacement, 3);            // 0 keeps it

    hideBubbleMessage();
    // Hiding is delivered through the message loop too, so it has to be pumped before the next
    // bubble is shown. The kept placement ends with this hide.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.numBubbleHides == 1; }));

    BubbleController::showBubbleMessage ("After hiding", &target, {}, 0);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.bubbles.size() == 3; }));
    EXPECT_EQ (responder.bubbles[2].allowedPlacement, 15);           // back to any side

    // A text that is blank hides rather than shows.
    BubbleController::showBubbleMessage ("  \n ", &target);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.numBubbleHides == 2; }));
    EXPECT_EQ (responder.bubbles.size(), 3u);
}

TEST_F (UIInteractionTest, ABubbleEndsAfterItsTimeAndNotForADeletedTarget)
{
    auto target = std::make_unique<juce::Component>();
    target->setSize (50, 50);

    BubbleController::showBubbleMessage ("Short", target.get(), {}, 2);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.bubbles.size() == 1; }));

    const auto shown = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return responder.numBubbleHides == 1; }, 6000));
    // The text has 5 characters, so the bubble should stay for 2000 + 310 = 2310 ms. The clock is
    // read only after the bubble was seen to arrive, a little late, so 50 ms are taken off and
    // 2260 is enough. The 6000 ms limit above leaves ample room.
    EXPECT_GE ((int) (juce::Time::getMillisecondCounter() - shown), 2000 + 62 * 5 - 50);

    // The target goes before the message is delivered: nothing is shown.
    BubbleController::showBubbleMessage ("Too late", target.get());
    // Deleted before the loop runs again, so the message is still undelivered and must notice that
    // its target has gone. Pumping for 100 ms then gives a bubble the chance to appear wrongly.
    target.reset();
    quorvelle_test::pumpMessageLoop (100);
    EXPECT_EQ (responder.bubbles.size(), 1u);
}

TEST_F (UIInteractionTest, ProgressTasksRunThroughTheSeam)
{
    // Without a delay per step the 50 steps run straight through, and done proves that the job was
    // repeated until it said it had finished.
    CountingJob job (50);
    EXPECT_TRUE (runTaskWithProgressBar (nullptr, job));
    EXPECT_EQ (job.done.load(), 50);

    // Makes the responder cancel the next task. The job must be run once more after the request to
    // see it, which sawExitRequest records, and the result is then false although the job itself
    // returned jobHasFinished.
    responder.cancelTasks = true;
    CountingJob cancelled (50);
    EXPECT_FALSE (runTaskWithProgressBar (nullptr, cancelled));
    EXPECT_TRUE (cancelled.sawExitRequest);

    ASSERT_EQ (responder.tasks.size(), 2u);
    EXPECT_EQ (responder.tasks[0].name, "Counting");
    EXPECT_TRUE (responder.tasks[0].reportedFinished);
    EXPECT_FALSE (responder.tasks[1].reportedFinished);
}

TEST_F (UIInteractionTest, TheProgressOverlayRunsTheJobOnItsOwnThreadUntilItEnds)
{
    juce::Component window;
    window.setSize (800, 600);

    // 20 steps of at least 5 ms keep the overlay up for 100 ms or more, so the job is really seen
    // running beside it.
    CountingJob job (20, 5);
    EXPECT_TRUE (runJobWithProgressOverlay (&window, job));
    EXPECT_EQ (job.done.load(), 20);
    // The call may return only once the last step has left its body, because the job lives on this
    // test's stack.
    EXPECT_FALSE (job.inBody);
    EXPECT_EQ (window.getNumChildComponents(), 0);   // the overlay is gone
}

TEST_F (UIInteractionTest, CancellingTheProgressOverlayWaitsForTheJobBody)
{
    juce::Component window;
    window.setSize (800, 600);

    // At 2 ms a step this would take at least 200 seconds, so the job cannot end by itself before
    // the click and a false result can only come from cancelling.
    CountingJob job (100000, 2);

    // The delayed call comes through the message loop, so it is delivered while
    // runJobWithProgressOverlay waits below. By then the overlay is a child of the window and its
    // button can be found there.
    juce::Timer::callAfterDelay (100, [&window]
    {
        if (auto* cancel = findButton (window, "Cancel"))
            cancel->triggerClick();
    });

    EXPECT_FALSE (runJobWithProgressOverlay (&window, job));
    EXPECT_TRUE (job.shouldExit());
    EXPECT_FALSE (job.inBody);   // the job may be deleted now

    // And it is not run any more.
    const int stepsWhenReturned = job.done;
    // The job had really begun when it was cancelled; otherwise an unchanged count would prove
    // nothing.
    EXPECT_GT (stepsWhenReturned, 0);
    // Long enough for up to 25 more steps of 2 ms, so a job still being run would show in the
    // count.
    juce::Thread::sleep (50);
    EXPECT_EQ (job.done.load(), stepsWhenReturned);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}
