#include "quorvelle_TestSupport.h"

namespace quorvelle_test
{

void pumpMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        pumpMessageLoop (5);
    }

    return true;
}

ScopedTempFolder::ScopedTempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("qvtest", {}, false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}

TestCallouts& TestCallouts::get()
{
    static TestCallouts callouts;
    return callouts;
}

void TestCallouts::reset()
{
    yesNoCancelAnswers.clear();
    questionsAsked.clear();
    bubbleErrors.clear();
    numCpus = 4;
    activeEdit = nullptr;
}

} // namespace quorvelle_test
