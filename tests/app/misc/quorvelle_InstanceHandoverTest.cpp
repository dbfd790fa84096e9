// A second instance hands its command line to the running one.

#include "quorvelle_AppTestSupport.h"

#include <misc/InstanceHandover.h>

namespace
{
    // Both ends derive the pipe name from the same TempFolder, so a sender reaches only the
    // listener that was given that folder.
    juce::String makePipeName (const quorvelle_app_test::TempFolder& temp)
    {
        return temp.folder.getChildFile ("handover").getFullPathName();
    }
}

TEST (InstanceHandoverTest, CommandLinesArriveOnTheMessageThreadOneAfterAnother)
{
    quorvelle_app_test::TempFolder temp;
    juce::StringArray received;
    bool allOnMessageThread = true;

    InstanceHandover listener (makePipeName (temp), [&] (const juce::String& commandLine)
    {
        // The result is and-ed in, so one callback on a wrong thread leaves the flag false for
        // good and a later correct one cannot hide it.
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        received.add (commandLine);
    });

    ASSERT_TRUE (listener.isListening());

    // Each sender is another process in real use; here each one connects, sends and
    // goes, and the listener stays ready for the next.
    EXPECT_TRUE (InstanceHandover::sendToRunningInstance (makePipeName (temp), "\"/music/My Song.quorvelle\""));
    EXPECT_TRUE (InstanceHandover::sendToRunningInstance (makePipeName (temp), juce::String::fromUTF8 ("/music/Ünder.qvlarch")));

    // A send that returned true does not mean the callback has run: it runs on the message thread,
    // so the loop is pumped until both lines are in. The index checks below then also prove the
    // order.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return received.size() == 2; }));
    EXPECT_EQ (received[0], "\"/music/My Song.quorvelle\"");
    EXPECT_EQ (received[1], juce::String::fromUTF8 ("/music/Ünder.qvlarch"));
    EXPECT_TRUE (allOnMessageThread);
}

TEST (InstanceHandoverTest, SendingFailsWithinTheTimeOutWhenNobodyListens)
{
    quorvelle_app_test::TempFolder temp;
    const auto start = juce::Time::getMillisecondCounter();

    EXPECT_FALSE (InstanceHandover::sendToRunningInstance (makePipeName (temp), "x", 300));
    // Ten times the 300 ms asked for: roomy enough for a slow machine, yet it catches a sender
    // that ignores its time-out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
}

TEST (InstanceHandoverTest, OversizedCommandLinesAreRefused)
{
    quorvelle_app_test::TempFolder temp;
    int received = 0;
    InstanceHandover listener (makePipeName (temp), [&] (const juce::String&) { ++received; });

    // One byte past the limit, the smallest size that must be refused. "a" takes one byte in
    // UTF-8, so characters and bytes count the same here.
    const auto huge = juce::String::repeatedString ("a", (int) InstanceHandover::maximumCommandLineBytes + 1);
    EXPECT_FALSE (InstanceHandover::sendToRunningInstance (makePipeName (temp), huge, 500));
    // Gives a wrongly accepted line time to arrive; without the wait the count would be 0 whatever
    // happened.
    quorvelle_test::pumpMessageLoop (200);
    EXPECT_EQ (received, 0);
}

TEST (InstanceHandoverTest, NamesDependOnTheSettingsFolder)
{
    const juce::File a ("/home/a/.config/Quorvelle"), b ("/tmp/test-home/.config/Quorvelle");

    // Two processes work out the name separately, so the same folder must give the same name on
    // each call.
    EXPECT_EQ (InstanceHandover::getPipeName (a), InstanceHandover::getPipeName (a));
    EXPECT_NE (InstanceHandover::getPipeName (a), InstanceHandover::getPipeName (b));
    EXPECT_NE (InstanceHandover::getLockName (a), InstanceHandover::getLockName (b));
}

TEST (InstanceHandoverTest, ForeignBytesOnThePipeDoNotStopTheListener)
{
    quorvelle_app_test::TempFolder temp;
    juce::StringArray received;
    InstanceHandover listener (makePipeName (temp), [&] (const juce::String& cl) { received.add (cl); });

    {
        // The inner scope closes this end of the pipe before the genuine sender connects.
        juce::NamedPipe intruder;
        ASSERT_TRUE (intruder.openExisting (makePipeName (temp)));
        const char junk[] = "definitely not a framed message";
        // sizeof counts the closing zero as well, so 32 bytes are written and all 32 must be
        // taken.
        ASSERT_EQ (intruder.write (junk, (int) sizeof (junk), 1000), (int) sizeof (junk));
    }

    quorvelle_test::pumpMessageLoop (300);

    EXPECT_TRUE (InstanceHandover::sendToRunningInstance (makePipeName (temp), "after the junk"));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return received.contains ("after the junk"); }));
    // Exactly one: the junk was dropped and not passed on as a command line.
    EXPECT_EQ (received.size(), 1);
}
