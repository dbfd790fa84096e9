#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <atomic>
#include <cstdlib>
#include <malloc.h>

#if defined (__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The framework's own step of its dispatch loops: runs the next pending message or
// timer callback, or returns false when none is waiting (with true as its argument).
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace quorvelle_test
{

void pumpMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

double runMessagesUntilQuiet (int quietMilliseconds)
{
    double busyMilliseconds = 0.0;
    auto lastMessage = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        if (juce::dispatchNextMessageOnSystemQueue (true))
        {
            lastMessage = juce::Time::getMillisecondCounterHiRes();
            busyMilliseconds += lastMessage - start;
            continue;
        }

        if (start - lastMessage >= quietMilliseconds)
            return busyMilliseconds;

        juce::Thread::sleep (1);
    }
}

std::unique_ptr<juce::AudioFormatReader> createReaderFor (juce::AudioFormat& format, const juce::File& file)
{
    auto in = file.createInputStream();

    if (in == nullptr)
        return {};

    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (in.release(), true));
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

namespace
{
    void removeMp3Encoder()
    {
        if (auto* fm = quorvelle_engine::AudioFileFormatManager::getInstance())
        {
            fm->outputFormats.removeAllInstancesOf (fm->formatLame.get());
            fm->formatLame.reset();
        }
    }
}

bool runsInAProcessOfItsOwn()
{
    static const char* const variable = "QUORVELLE_TEST_IN_ITS_OWN_PROCESS";

    if (std::getenv (variable) != nullptr)
        return true;

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String name = juce::String (test->test_suite_name()) + "." + test->name();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;

    // The child runs the one test whole: a run of this binary in shards (GTEST_TOTAL_SHARDS)
    // would otherwise hand it the shard's part of a list of one test, which may be nothing.
    if (! child.start (juce::StringArray { "/usr/bin/env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                           juce::String (variable) + "=1", self.getFullPathName(),
                                           "--gtest_filter=" + name }))
    {
        ADD_FAILURE() << "the test binary could not be started again";
        return false;
    }

    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (120000)) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return false;
}

size_t heapBytesInUse()
{
   #if defined (__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}

ScopedNoMp3Encoder::ScopedNoMp3Encoder()     { removeMp3Encoder(); }
ScopedNoMp3Encoder::~ScopedNoMp3Encoder()    { removeMp3Encoder(); }

ScopedTempFolder::ScopedTempFolder()
{
    // Inside the process's own home folder: test processes run in parallel, and a free
    // name in a folder they all share could be picked by two of them at once.
    // Each folder of a process gets a name of its own, so that a test never finds its
    // files at the paths of an earlier test's files, which the engine's caches may still
    // know (they tell files apart by path and by modification time in whole seconds).
    static std::atomic<int> numFoldersMade { 0 };
    auto parent = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("tmp");
    parent.createDirectory();
    folder = parent.getNonexistentChildFile ("qvtest" + juce::String (++numFoldersMade), {}, false);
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
    toggleAnswers.clear();
    warningsShown.clear();
    bubbleErrors.clear();
    bubblesShown.clear();
    filesToChoose.clear();
    fileRequests.clear();
    menuAnswers.clear();
    menusShown.clear();
    menuTargets.clear();
    informationShown.clear();
    textAnswers.clear();
    choiceAnswers.clear();
    choicesOffered.clear();
    numCpus = 4;
    activeEdit = nullptr;
    currentEdit = nullptr;
    currentSelectionManager = nullptr;
    clipboardFeedback.clear();
    screensShown.clear();
    overloadResets = 0;
    midiStrip = nullptr;
    midiStripTracksAsked.clear();
    hostedWindowKeys.clear();
    hostedWindowKeyAnswer = false;
    hostedWindowKeyStates.clear();
    hostedWindowKeyStateAnswer = false;
    editsShowing.clear();
    safeRecordDialogFor = nullptr;
    safeRecordDialogsShown = 0;
    previewVolumeFilterMaker = nullptr;
    previewVolumeTypesAsked.clear();
    rackPresetMaker = nullptr;
    rackPresetsAsked.clear();
    rackInEditor = nullptr;
    rackEditorSelection = nullptr;
}

//==============================================================================
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variable, const juce::String& value)
    : name (variable)
{
    const auto* old = std::getenv (name);

    if (old == nullptr)
    {
        ADD_FAILURE() << name << " is not in the environment: the test main puts it there before any thread starts";
        return;
    }

    previous = old;
    replaced = true;
    setenv (name, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (replaced)
        setenv (name, previous.c_str(), 1);
}

} // namespace quorvelle_test
