// External plug-ins hosted in a child process: they render exactly as in this process,
// and a child that crashes, hangs, is killed or breaks the channel's rules is reported,
// silenced and replaced while the rest of the edit plays on.

#include "../quorvelle_ExternalPluginTestHelpers.h"
#include "../../quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/plugins/vst/quorvelle_PluginInstanceWrapper.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Every test file is written and rendered at this rate, so a number of seconds times this
    // value is a number of frames in a render: 5 s are 220,500 frames. The MIDI test also divides
    // sample positions by it to get time stamps in seconds.
    constexpr double rate = 44100.0;

    // SetUp() makes this JUCE's current logger, so each line written through juce::Logger lands
    // here, from whichever thread wrote it; the lock lets a test search while another thread still
    // logs. Lines are kept for the whole test: contains() answers for everything logged since
    // SetUp(), not for one case of a loop.
    struct CapturingLogger  : public juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> l (lock);
            lines.add (message);
        }

        bool contains (const juce::String& text)
        {
            const std::lock_guard<std::mutex> l (lock);

            for (auto& line : lines)
                if (line.contains (text))
                    return true;

            return false;
        }

        std::mutex lock;
        juce::StringArray lines;
    };

    /** Whether a child of this process is gone for good: ended and reaped, so that no
        zombie is left behind.
    */
    bool childWasReaped (int pid)
    {
        siginfo_t info {};
        // WNOWAIT leaves an ended child waitable, so that asking does not reap it and change the
        // answer. WNOHANG makes waitid() return 0 at once for a child that still runs, and it also
        // returns 0 for a zombie; only when no such child is left does it fail with ECHILD. A pid
        // that never was a child of this process gives true as well.
        return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
    }

    /** Whether every thread of a process has stopped (after SIGSTOP reached it). */
    bool processIsStopped (int pid)
    {
        // Each thread has a folder of its own under task, and one thread still running is enough
        // to answer a call, so each of them has to be stopped. If the process has gone there is no
        // folder to look at and the answer is true, so ask only about a process that is known to
        // exist.
        for (auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = task.getChildFile ("stat").loadFileAsString();

            // The stat line reads "pid (name) state ...", and the name may itself hold spaces and
            // brackets. Cutting after the last ")" copes with that: "41 (a) b) T 7" leaves "T 7",
            // whose first letter is the state.
            if (! stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("T"))
                return false;
        }

        return true;
    }

    /** The children of this process that exist, running or ended but not reaped. */
    juce::Array<int> childrenOfThisProcess()
    {
        juce::Array<int> children;

        for (auto& d : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = d.getChildFile ("stat").loadFileAsString();
            // After the bracketed name come the state and then the parent's id: "77 (sh) S 42 ..."
            // gives fields[0] "S" and fields[1] "42". A process that ends between the listing and
            // this read gives an empty text, which the size check below passes over.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            // /proc also holds folders that are not processes, such as "sys"; only names made of
            // digits are process ids. Zombies still have an entry, which is what lets the
            // start-failure test notice a child that was ended but not reaped.
            if (d.getFileName().containsOnly ("0123456789") && fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid())
                children.add (d.getFileName().getIntValue());
        }

        return children;
    }

    // Lists the shared memory segments that carry this process's id in their name, so that other
    // processes using the same folder do not disturb a test. The "_" after the id matters: without
    // it, process 12 would also match the segments of process 123.
    juce::StringArray segmentsOfThisProcess()
    {
        juce::StringArray names;
        const auto prefix = juce::String (SharedMemoryChannel::namePrefix) + juce::String ((int) ::getpid()) + "_";

        for (auto& f : SharedMemoryChannel::getSegmentFolder().findChildFiles (juce::File::findFiles, false, prefix + "*"))
            names.add (f.getFileName());

        return names;
    }

    // Fixture for tests that compare a plug-in hosted in a child process with the same one in this
    // process. makeEdit() builds an edit of either kind, hostedOf() tells which kind it got,
    // render() and maxDifference() compare the sound, and crashWasReported() checks what the user
    // and the log were told. The edits keep the hosted instances alive, and the manager with its
    // child goes once those are gone, which finishHosting() waits for.
    class PluginHostTest  : public EditTest
    {
    protected:
        // The logger is installed before the scan, so messages from scanning are kept too. The two
        // files differ in level (0.25 and 0.125), so that losing one track cannot look like losing
        // the other. The offline time-out is shared by the whole process, hence it is remembered
        // here for TearDown() to put back.
        void SetUp() override
        {
            EditTest::SetUp();
            juce::Logger::setCurrentLogger (&logger);
            description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
            loud = writeSineFile (temp.folder.getChildFile ("loud.wav"), 3.0, rate, 0.25f);
            quiet = writeSineFile (temp.folder.getChildFile ("quiet.wav"), 3.0, rate, 0.125f);
            savedOfflineTimeout = PluginProcessManager::offlineProcessTimeoutMs.load();
        }

        // The order matters: the edits go first, then the manager and child that served them, and
        // only then the logger, because ending a child may still log. The logger is a member of
        // this fixture, so it must no longer be JUCE's current logger when the fixture is
        // destroyed.
        void TearDown() override
        {
            edit.reset();
            finishHosting();
            PluginProcessManager::offlineProcessTimeoutMs = savedOfflineTimeout;
            juce::Logger::setCurrentLogger (nullptr);
            EditTest::TearDown();
        }

        /** Deletes the edits and waits until their instances, and with them the manager
            and its child, are gone.
        */
        void finishHosting()
        {
            // Deleting the edits releases their plug-ins, but the instances may be deleted later
            // by AsyncPluginDeleter. It is drained next, if it exists at all, and then the message
            // loop is run until the manager has gone. Anything a test took from an edit or from
            // the manager, such as an instance or a channel, is invalid after this.
            edits.clear();

            if (auto* deleter = AsyncPluginDeleter::getInstanceWithoutCreating())
                deleter->drain (1000);

            // The result of the wait is not used here; the check that follows asks again and so
            // reports a manager that is still there after ten seconds. Without this wait the next
            // case of a loop could be served by the previous case's child.
            waitFor ([] { return PluginProcessManager::getInstanceWithoutCreating() == nullptr; }, 10000);
            EXPECT_EQ (PluginProcessManager::getInstanceWithoutCreating(), nullptr);
        }

        // Looks without creating, so asking can never bring a manager into being and spoil a check
        // that there is none. It is null when nothing is hosted, so tests first assert that they
        // have a hosted instance and then use the result directly.
        static PluginProcessManager* getManager()       { return PluginProcessManager::getInstanceWithoutCreating(); }

        /** An edit of two tracks: the loud file through the test plug-in on the first
            (no clip there when firstTrackPlays is false), the quiet file on the second.
        */
        Edit& makeEdit (bool hosted, bool firstTrackPlays = true, juce::ValueTree filterState = {})
        {
            // The setting is read while the edit makes its plug-in instances, so it is on only
            // while the edit is built and off again before returning. An edit keeps the kind of
            // instance it was built with, and a test can hold a local and a hosted edit side by
            // side.
            UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", hosted);

            if (! filterState.isValid())
                filterState = VSTPlugin::create (description);

            TestEditSetup setup;
            setup.numTracks = 2;
            // Local copies for the lambda to capture: naming the members in it would capture this
            // instead of the files.
            const auto a = loud, b = quiet;
            // An empty file means no clip, but the first track and its plug-in are still there.
            // Such an edit yields the quiet track alone, which is the reference for what must be
            // heard once the first track's plug-in is silenced.
            setup.clipFile = [=] (int t) { return t == 0 ? (firstTrackPlays ? a : juce::File()) : b; };
            setup.addFilters = [filterState] (int t, AudioFilterList& list)
            {
                // A ValueTree is a handle to shared data and can have only one parent, so each
                // edit gets a copy of its own. The caller can go on using the state it passed in,
                // even when that came from another edit.
                if (t == 0)
                    list.insertFilter (filterState.createCopy(), -1);
            };

            edits.add (createTestEdit (setup).release());
            UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", false);
            return *edits.getLast();
        }

        // Null has two causes: the edit has no external plug-in, or its plug-in runs in this
        // process. The tests use the second meaning to make sure that their reference edit is
        // really not hosted.
        static HostedPluginInstance* hostedOf (Edit& e)
        {
            auto* p = findExternalPlugin (e);
            return p != nullptr ? dynamic_cast<HostedPluginInstance*> (p->getAudioPluginInstance()) : nullptr;
        }

        juce::AudioBuffer<float> render (Edit& e, double seconds)
        {
            // The counter gives each render a file name of its own, so a later render never writes
            // over the file of an earlier one.
            return renderEdit (e, temp.folder.getChildFile ("render" + juce::String (++renders) + ".wav"), seconds, rate);
        }

        // The largest difference of any sample in frames start up to, but not including, end, over
        // the first two channels. Zero means that the two are equal sample for sample. An empty
        // range, or two silent buffers, give zero as well, so tests pair this with a check of the
        // peak or the length. Both buffers need two channels and at least end frames.
        static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
        {
            float worst = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = start; i < end; ++i)
                    worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

            return worst;
        }

        static bool waitFor (const std::function<bool()>& condition, int milliseconds)
        {
            // The condition is asked before any waiting, so one that already holds costs nothing.
            // Between two tries the message loop runs, because reports, window changes and
            // restarts arrive as messages; hence this belongs on the message thread, and the
            // condition may see state change only while the loop is pumped.
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

            while (! condition())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                pumpMessageLoop (10);
            }

            return true;
        }

        /** Kills the child once the instance has processed the number of blocks: a
            plug-in of unity gain put before it on its track does so on the thread that
            renders the track, as it gets the next block, so that the kill lands at that
            block however fast the render runs and however late any other thread is
            scheduled.
        */
        static void killChildAfter (Edit& e, HostedPluginInstance& instance, int pid, int numBlocks)
        {
            // The assertions in this helper leave only the helper, not the test that called it.
            // Callers therefore check HasFatalFailure() right after it; otherwise a render would
            // go on with nothing there to kill the child.
            auto* external = findExternalPlugin (e);
            ASSERT_NE (external, nullptr);
            auto* list = external->getOwnerList();
            ASSERT_NE (list, nullptr);
            // Inserting at the plug-in's own index moves the plug-in one place on, so the new
            // filter gets each block first. With it behind the plug-in, the kill would come after
            // the block that was meant to be lost.
            auto f = list->insertFilter (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, TestGainFilter::getTypeName() } }),
                                         list->indexOf (external));
            auto* killer = dynamic_cast<TestGainFilter*> (f.get());
            ASSERT_NE (killer, nullptr);
            ASSERT_LT (list->indexOf (killer), list->indexOf (external));
            killer->recordCalls = false;
            // Called for each block on the rendering thread. With numBlocks at 20 it lets blocks 0
            // to 19 through, sees a count of 20 at the next one and kills the child before the
            // plug-in is asked for that block; at 512 samples a block, the first 10,240 samples
            // are therefore intact. The flag lives in the lambda and makes it fire once, so that a
            // pid is not signalled again after it was reaped. The instance is held by reference
            // and must outlive the filter's use.
            killer->onBlock = [&instance, pid, numBlocks, killed = false] () mutable
            {
                if (! killed && instance.getNumBlocksProcessed() >= numBlocks)
                {
                    killed = true;
                    ::kill (pid, SIGKILL);
                }
            };
        }

        /** The "Audio Engine Crashed" boxes shown so far. */
        static juce::StringArray crashBoxes()
        {
            // Other warnings may be shown during a test, so only those with the title and opening
            // words of the crash box count. Tests that expect exactly one box clear warningsShown
            // first, since the list is shared and keeps growing.
            juce::StringArray boxes;

            for (auto& w : TestCallouts::get().warningsShown)
                if (w.startsWith ("Audio Engine Crashed: The audio engine has crashed while playing the plugins listed below"))
                    boxes.add (w);

            return boxes;
        }

        /** Waits for a crash box that lists the plug-in of the edit's first track with
            that track's name, and for its log line.
        */
        bool crashWasReported (Edit* e = nullptr)
        {
            // With an edit given, the expected entry is "plug-in name (track name)"; without one,
            // only the test plug-in's name is looked for. The text is built before the wait
            // starts, so the edit's plug-in is looked up once and not on each try.
            juce::String listed ("QuorvelleTestGain");

            if (e != nullptr)
                if (auto* p = findExternalPlugin (*e))
                    listed = p->getName() + " (" + (p->getOwnerTrack() != nullptr ? p->getOwnerTrack()->getName() : juce::String()) + ")";

            return waitFor ([this, listed]
                            {
                                // The entry must follow directly on the last words of the box's
                                // introduction, so the plug-in has to be the first one listed. If
                                // the box is there but its log line is not yet, this try fails and
                                // the wait goes on until both are seen.
                                for (auto& b : crashBoxes())
                                    if (b.contains ("shortly.\r\n\r\n" + listed + "\r\n"))
                                        return logger.contains ("  ** Plugin crashed: " + listed);

                                return false;
                            }, 10000);
        }

        // Declared first and so destroyed last: the edits further down are gone before the logger
        // and the folder that holds their files.
        CapturingLogger logger;
        ScopedTempFolder temp;
        juce::PluginDescription description;
        juce::File loud, quiet;
        // Owns each edit that makeEdit() returns a reference to. Clearing it, or removing one edit
        // from it, is how a test closes edits, and it ends the references and plug-in pointers
        // taken from them.
        juce::OwnedArray<Edit> edits;
        int renders = 0;
        int savedOfflineTimeout = 0;
    };
}

//==============================================================================
TEST_F (PluginHostTest, AHostedPluginRendersExactlyAsTheSamePluginInThisProcess)
{
    // A negative gain or program means that this case leaves it alone. The third case sets no
    // gain, so that the program alone decides the level of what is heard.
    struct Case { const char* name; float gain; int program; };
    const Case cases[] = {
        { "unity",                 1.0f,  -1 },
        { "gain set by the edit",  0.5f,  -1 },
        { "program Quarter",       -1.0f,  2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& local = makeEdit (false);
        auto& hosted = makeEdit (true);

        auto* hostedInstance = hostedOf (hosted);
        ASSERT_NE (hostedInstance, nullptr) << logger.lines.joinIntoString ("\n");
        // Without this the comparison could pass for the wrong reason, as two edits of the same
        // kind would render alike whatever the channel does.
        EXPECT_EQ (hostedOf (local), nullptr);
        ASSERT_NE (getManager(), nullptr);
        EXPECT_GT (getManager()->getChildProcessId(), 0);
        EXPECT_NE (getManager()->getChildProcessId(), (int) ::getpid());

        for (auto* e : { &local, &hosted })
        {
            auto* plugin = findExternalPlugin (*e);
            ASSERT_NE (plugin, nullptr);
            // Run for both edits: the program names and count must come across the channel just as
            // they come from the plug-in itself. Setting the parameter and the program through the
            // same calls on both is what makes the renders comparable.
            EXPECT_EQ (plugin->getNumPrograms(), 3);
            EXPECT_EQ (plugin->getProgramName (1), "Half");

            if (c.gain >= 0.0f)
            {
                auto* gain = findParameter (*plugin, "Gain");
                ASSERT_NE (gain, nullptr);
                gain->setParameter (c.gain, false);
            }

            if (c.program >= 0)
                plugin->setCurrentProgram (c.program, true);
        }

        const auto expected = render (local, 1.0);
        const auto out = render (hosted, 1.0);
        ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());
        // Two silent renders would also be equal, so the reference must be clearly audible before
        // the equality below means something.
        EXPECT_GT (peakOf (expected, 0, 0, expected.getNumSamples()), 0.1f);
        // Exactly zero, not a tolerance: the child runs the same plug-in code, and samples sent as
        // floats arrive unchanged.
        EXPECT_EQ (maxDifference (out, expected, 0, out.getNumSamples()), 0.0f);
        // Shows that the hosted instance really took part in the render and the result was not
        // produced without it.
        EXPECT_GT (hostedInstance->getNumBlocksProcessed(), 0);
        // The engine lines up the tracks by this figure, so a hosted plug-in has to report the
        // latency that it would report here; a wrong one would shift one track against the other
        // and show in the comparison above.
        EXPECT_EQ (findExternalPlugin (hosted)->getLatencySamples(), 100);

        edits.clear();
    }
}

TEST_F (PluginHostTest, TheStateOfAPluginCrossesTheChannelBothWays)
{
    // Each pass builds the source as one kind and the copy as the other, so a state is written by
    // a child and read here, and then the reverse.
    for (const bool fromHosted : { true, false })
    {
        SCOPED_TRACE (fromHosted ? "hosted to local" : "local to hosted");
        auto& source = makeEdit (fromHosted);
        auto* plugin = findExternalPlugin (source);
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (hostedOf (source) != nullptr, fromHosted);
        auto* gain = findParameter (*plugin, "Gain");
        ASSERT_NE (gain, nullptr);
        gain->setParameter (0.25f, false);
        // The gain so far lives in the plug-in instance. This writes the instance's state into the
        // edit's tree, and that tree is all that the second edit is built from.
        plugin->flushPluginStateToValueTree();
        ASSERT_TRUE (plugin->state[ModelIds::state].toString().isNotEmpty());

        auto& copy = makeEdit (! fromHosted, true, plugin->state.createCopy());
        EXPECT_EQ (hostedOf (copy) != nullptr, ! fromHosted);

        const auto expected = render (source, 1.0);
        const auto out = render (copy, 1.0);
        EXPECT_EQ (maxDifference (out, expected, 0, out.getNumSamples()), 0.0f);

        // The gain came with the state: the copy does not play at unity.
        const auto unity = render (makeEdit (false), 1.0);
        // If the state were lost on the way, source and copy would differ, but if the gain never
        // took effect in either of them, both would play at unity and still be equal. Comparing
        // with an untouched edit rules that out.
        EXPECT_GT (maxDifference (out, unity, 0, out.getNumSamples()), 0.01f);
        edits.clear();
    }
}

TEST_F (PluginHostTest, AChildKilledWhilePlayingIsReportedAndTheRestOfTheEditPlaysOn)
{
    // The child dies after about 0.23 s (10,240 samples), so twenty seconds leave a long stretch
    // in which the rest of the edit has to play on. The fixture's three-second files are too short
    // for it, hence the new ones.
    constexpr double seconds = 20.0;
    loud = writeSineFile (temp.folder.getChildFile ("loud20.wav"), seconds, rate, 0.25f);
    quiet = writeSineFile (temp.folder.getChildFile ("quiet20.wav"), seconds, rate, 0.125f);
    // The two references: everything, for the time before the kill, and the second track alone,
    // for the time after it. Both come from plug-ins in this process and so do not depend on any
    // child.
    const auto full = render (makeEdit (false), seconds);
    const auto otherTrackOnly = render (makeEdit (false, false), seconds);
    const int frames = full.getNumSamples();

    auto& hosted = makeEdit (true);
    auto* plugin = findExternalPlugin (hosted);
    auto* instance = hostedOf (hosted);
    ASSERT_NE (instance, nullptr);
    // Taken while the child is alive. The later checks flush again, after the child has died and
    // after it was replaced, and expect this same text, so a dead plug-in must not overwrite its
    // last good state.
    plugin->flushPluginStateToValueTree();
    const auto savedState = plugin->state[ModelIds::state].toString();
    ASSERT_TRUE (savedState.isNotEmpty());

    const int pid = getManager()->getChildProcessId();
    constexpr int blocksBeforeKill = 20;
    // The kill is only armed here; it happens inside the render below, on the thread that renders
    // the plug-in's track.
    killChildAfter (hosted, *instance, pid, blocksBeforeKill);
    ASSERT_FALSE (HasFatalFailure());

    const auto out = render (hosted, seconds);

    // Before the kill: everything; after it: the other track alone, without a gap.
    EXPECT_EQ (maxDifference (out, full, 0, blocksBeforeKill * 512), 0.0f);
    // Compares only the last five seconds: with 882,000 frames that is from frame 661,500 on. What
    // is heard just around the kill is left open, while a second track that stopped or slipped
    // would show here.
    EXPECT_EQ (maxDifference (out, otherTrackOnly, frames - 5 * (int) rate, frames), 0.0f);
    // Makes sure that the stretch just compared holds sound, so that an edit gone silent as a
    // whole cannot pass.
    EXPECT_GT (peakOf (otherTrackOnly, 0, frames - 5 * (int) rate, 5 * (int) rate), 0.1f);

    EXPECT_TRUE (crashWasReported (&hosted));
    EXPECT_TRUE (childWasReaped (pid));
    // The crash leaves a restart pending rather than done. The test then restarts the child itself
    // instead of waiting for the timer, which keeps the order of the next steps fixed.
    EXPECT_TRUE (getManager()->isRestartPending());
    EXPECT_FALSE (instance->isLinkUp());

    // The edit keeps the plug-in and its last state.
    ASSERT_EQ (findExternalPlugin (hosted), plugin);
    plugin->flushPluginStateToValueTree();
    EXPECT_EQ (plugin->state[ModelIds::state].toString(), savedState);

    // What the restart timer does: a new child, without the plug-in that was running
    // when the child died, so that it cannot take the new one down too.
    getManager()->restartChildProcess();
    ASSERT_TRUE (getManager()->isChildRunning());
    EXPECT_NE (getManager()->getChildProcessId(), pid);
    EXPECT_FALSE (getManager()->isRestartPending());
    // Failed and not linked are two different things: each instance loses its link when the child
    // dies, but the one that was running in it is also marked failed and is therefore left out of
    // the new child.
    EXPECT_TRUE (instance->hasFailed());
    EXPECT_FALSE (instance->isLinkUp());

    const auto again = render (hosted, seconds);
    // Compared from the first frame this time, as the plug-in is silent for the whole render.
    EXPECT_EQ (maxDifference (again, otherTrackOnly, 0, frames), 0.0f);
    // Rendering with a plug-in that has failed must not report it a second time.
    EXPECT_EQ (crashBoxes().size(), 1);

    plugin->flushPluginStateToValueTree();
    EXPECT_EQ (plugin->state[ModelIds::state].toString(), savedState);

    // A new instance of the same plug-in plays in the new child.
    const auto fresh = render (makeEdit (true), seconds);
    EXPECT_EQ (maxDifference (fresh, full, 0, frames), 0.0f);
}

TEST_F (PluginHostTest, APluginThatCrashesOrHangsInTheChildIsSilencedAndTheChildReplaced)
{
    const auto full = render (makeEdit (false), 1.0);
    const auto otherTrackOnly = render (makeEdit (false, false), 1.0);
    // Keeps the hang case short, because an offline block waits this long before the child is
    // taken to be hung. TearDown() restores the saved value.
    PluginProcessManager::offlineProcessTimeoutMs = 300;

    // The misbehave value is given to the plug-in's parameter, where 0.5 makes it crash and 1.0
    // makes it hang. A null logged text means that the case expects no line beyond the crash
    // report.
    struct Case { const char* name; float misbehave; const char* logged; };
    const Case cases[] = {
        { "crash", 0.5f, nullptr },
        { "hang",  1.0f, "The plugin host stopped responding" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The boxes of the previous case would otherwise be counted by the check for exactly one
        // box at the end of this one.
        TestCallouts::get().warningsShown.clear();
        auto& hosted = makeEdit (true);
        auto* plugin = findExternalPlugin (hosted);
        ASSERT_NE (hostedOf (hosted), nullptr);
        const int pid = getManager()->getChildProcessId();

        auto* misbehave = findParameter (*plugin, "Misbehave");
        ASSERT_NE (misbehave, nullptr);
        misbehave->setParameter (c.misbehave, false);

        const auto out = render (hosted, 1.0);
        // Equal from frame 0 on, since the parameter is set before the render and the very first
        // block is already lost. Nothing of the first track may be heard, not even the dry signal.
        EXPECT_EQ (maxDifference (out, otherTrackOnly, 0, out.getNumSamples()), 0.0f);

        EXPECT_TRUE (crashWasReported (&hosted));
        // Reporting the crash and reaping the child need not happen at the same moment, so the
        // reaping is awaited on its own.
        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));

        if (c.logged != nullptr)
        {
            EXPECT_TRUE (logger.contains (c.logged)) << logger.lines.joinIntoString ("\n");
        }

        // The plug-in that took the child down stays out of the new one; a new
        // instance of it plays there.
        misbehave->setParameter (0.0f, false);
        getManager()->restartChildProcess();
        ASSERT_TRUE (getManager()->isChildRunning());

        // The parameter is back at zero by now, so the silence comes from the instance having been
        // left out of the new child, not from it misbehaving again.
        const auto again = render (hosted, 1.0);
        EXPECT_EQ (maxDifference (again, otherTrackOnly, 0, again.getNumSamples()), 0.0f);

        const auto fresh = render (makeEdit (true), 1.0);
        EXPECT_EQ (maxDifference (fresh, full, 0, fresh.getNumSamples()), 0.0f);
        EXPECT_EQ (crashBoxes().size(), 1);
        // Ends this case's child and manager, so that the next case starts with a new child and
        // its own pid.
        finishHosting();
    }
}

TEST_F (PluginHostTest, AChildLeavesNothingInTheTemporaryFolderWhetherItEndsOrIsKilled)
{
    // A folder used by nothing but the children of this test, so that a single file left in it is
    // a failure.
    const auto tmp = temp.folder.getChildFile ("tmp");
    ASSERT_TRUE (tmp.createDirectory());

    {
        // The children started from here take this as their temporary folder.
        ScopedEnvironmentVariable temporaryFolder ("TMPDIR", tmp.getFullPathName());
        auto& hosted = makeEdit (true);
        ASSERT_NE (hostedOf (hosted), nullptr);
        // The child has put its LV2 bundles there. Without this check the empty folder at the end
        // would prove nothing, as the child might have used some other place.
        EXPECT_FALSE (lv2BundlesIn (tmp).isEmpty()) << namesIn (tmp);

        // Killed, as a crash ends it; then the child that replaces it.
        const int pid = getManager()->getChildProcessId();
        ASSERT_EQ (::kill (pid, SIGKILL), 0);
        // Both have to be true before going on: the old child reaped, and its loss noticed by the
        // manager. Restarting sooner would ask a manager that still takes the dead child to be
        // running.
        ASSERT_TRUE (waitFor ([pid] { return childWasReaped (pid) && getManager()->isRestartPending(); }, 10000));
        getManager()->restartChildProcess();
        ASSERT_TRUE (getManager()->isChildRunning());
        ASSERT_NE (getManager()->getChildProcessId(), pid);
    }

    // The last child ends as its parent lets it go.
    finishHosting();
    // A process ended by SIGKILL runs no cleanup of its own, so an empty folder also means that
    // the killed child's files were removed by somebody else. It is polled because the last child
    // may still be removing its files while it ends.
    EXPECT_TRUE (waitFor ([&] { return tmp.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty(); }, 10000))
        << namesIn (tmp);
}

TEST_F (PluginHostTest, AChildThatNeverReportsThatItStartedIsEndedAndReapedAndThePluginFails)
{
    // The first child opens both ends of its connection once they exist, so that it takes
    // messages, and then hangs; the second ends at once and would be left as a zombie.
    struct Case { const char* name; const char* script; const char* logged; };
    // In the first script ${1#--*:} cuts the option's name off the first argument: "--x:abc"
    // leaves "abc", and the two pipes are then /tmp/abc_in and /tmp/abc_out. Opening them with
    // "<>" for reading and writing does not block on a pipe whose other end is not open yet. "exec
    // sleep" replaces the shell, so the process that hangs has the pid that was started and keeps
    // both pipes open.
    const Case cases[] = {
        { "hangs after connecting",
          "#!/bin/sh\npipe=/tmp/${1#--*:}\n"
          "while [ ! -p \"${pipe}_in\" ] || [ ! -p \"${pipe}_out\" ]; do sleep 0.01; done\n"
          "exec 3<>\"${pipe}_out\" 4<>\"${pipe}_in\"\nexec sleep 60\n",
          "did not report that it started within 1000 ms: it is ended" },
        { "ends before connecting", "#!/bin/sh\nexit 3\n", "did not report that it started (it took no messages): it is ended" },
    };

    // Shared by the whole process and not covered by TearDown(), so it is put back at the end of
    // this test. The 1000 set below also appears in the log line that the first case expects.
    const int savedStartTimeout = PluginProcessManager::startTimeoutMs.load();
    PluginProcessManager::startTimeoutMs = 1000;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto child = temp.folder.getChildFile ("child.sh");
        // The line end is given as a plain "\n": with "\r\n" the kernel would look for an
        // interpreter whose name ends in a carriage return.
        ASSERT_TRUE (child.replaceWithText (c.script, false, false, "\n"));
        ASSERT_TRUE (child.setExecutePermission (true));
        // Captures the file by value, since the function is static and outlives this round of the
        // loop. It is reset below, or later tests would start the script instead of the real
        // child.
        PluginProcessManager::childExecutableOverride = [child] { return child; };

        // The list taken before the start lets the check below blame this start only for children
        // that were not there already.
        const auto childrenBefore = childrenOfThisProcess();
        juce::String error;
        // Called directly instead of through an edit, because the error text is wanted. The call
        // returns after the child was given its time to report; on failure it returns null and
        // leaves no manager behind.
        auto instance = PluginProcessManager::createHostedInstance (description, rate, 512, error);

        EXPECT_EQ (instance, nullptr);
        EXPECT_TRUE (error.contains ("did not start")) << error;
        EXPECT_TRUE (logger.contains (c.logged)) << logger.lines.joinIntoString ("\n");
        EXPECT_EQ (PluginProcessManager::getInstanceWithoutCreating(), nullptr);

        // Killed and reaped: nothing of the child is left, not even a zombie.
        for (auto pid : childrenOfThisProcess())
            EXPECT_TRUE (childrenBefore.contains (pid)) << "child " << pid << " was left behind";
    }

    PluginProcessManager::childExecutableOverride = nullptr;
    PluginProcessManager::startTimeoutMs = savedStartTimeout;
}

TEST_F (PluginHostTest, AMalformedMessageFromTheChildIsRefusedAndEndsTheChildOnly)
{
    constexpr int numSamples = 128;

    // What a broken child writes as its answer to one block; the size it returns.
    using Reply = std::function<std::size_t (char* data, std::size_t capacity, int numParameters)>;

    // Writes the start of a well-formed reply: channel count, sample count and then the samples.
    // They are 0.5 and not zero on purpose: if the parent took over the audio of a refused reply,
    // the silence check after the block would notice.
    auto header = [] (MessageWriter& w, int channels, int samples)
    {
        w.write ((std::int32_t) channels);
        w.write ((std::int32_t) samples);

        for (int i = 0; i < channels * samples; ++i)
            w.write (0.5f);
    };

    struct Case { const char* name; Reply reply; };
    // A reply goes: channels, samples, audio, number of MIDI events, the events, number of
    // parameter changes, the changes, and one more number. Each case breaks that in one place and
    // is well-formed up to there, so each is caught by a different check on the reading side.
    const Case cases[] = {
        { "larger than its lane", [] (char*, std::size_t capacity, int) { return capacity + 1; } },
        { "another block's size", [&] (char* d, std::size_t cap, int)
                                  {
                                      MessageWriter w (d, cap);
                                      // Well-formed in itself, but for 256 samples when the block
                                      // asked for has 128. Taking it at its word would write past
                                      // the end of the caller's buffer.
                                      header (w, 2, numSamples * 2);
                                      return w.getSize();
                                  } },
        { "MIDI after the block", [&] (char* d, std::size_t cap, int)
                                  {
                                      MessageWriter w (d, cap);
                                      header (w, 2, numSamples);
                                      w.write ((std::int32_t) 1);
                                      // Position 133 in a block whose last sample is 127. The
                                      // event itself is a complete three-byte note-on, so the
                                      // position is its only fault.
                                      w.write ((std::int32_t) numSamples + 5);
                                      w.write ((std::uint16_t) 3);
                                      const juce::uint8 noteOn[] = { 0x90, 60, 100 };
                                      w.writeBytes (noteOn, 3);
                                      return w.getSize();
                                  } },
        { "an unknown parameter", [&] (char* d, std::size_t cap, int numParameters)
                                  {
                                      MessageWriter w (d, cap);
                                      header (w, 2, numSamples);
                                      w.write ((std::int32_t) 0);
                                      w.write ((std::int32_t) 1);
                                      // Valid indices end at numParameters - 1, so with 4
                                      // parameters this writes index 7. The value and the closing
                                      // number are correct, which leaves the index as the reason
                                      // to refuse.
                                      w.write ((std::int32_t) numParameters + 3);
                                      w.write (0.5f);
                                      w.write ((std::int32_t) 0);
                                      return w.getSize();
                                  } },
        { "a count beyond the parameters", [&] (char* d, std::size_t cap, int numParameters)
                                  {
                                      MessageWriter w (d, cap);
                                      header (w, 2, numSamples);
                                      w.write ((std::int32_t) 0);
                                      // No entries follow, so the count has to be refused by
                                      // comparing it with the number of parameters.
                                      w.write ((std::int32_t) numParameters + 1);
                                      return w.getSize();
                                  } },
        { "bytes after the reply", [&] (char* d, std::size_t cap, int)
                                  {
                                      MessageWriter w (d, cap);
                                      header (w, 2, numSamples);
                                      w.write ((std::int32_t) 0);
                                      w.write ((std::int32_t) 0);
                                      w.write ((std::int32_t) 0);
                                      // The reply is complete before this number; the parent must
                                      // notice that bytes are left over and not ignore them.
                                      w.write ((std::int32_t) 7);
                                      return w.getSize();
                                  } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& hosted = makeEdit (true);
        auto* instance = hostedOf (hosted);
        ASSERT_NE (instance, nullptr);
        // The size agreed on here is 128 samples, and the replies below are measured against it.
        instance->prepareToPlay (rate, numSamples);

        // The block waits for this thread's reply however late the thread is scheduled:
        // in real time it would give up after a block and a half, and the child would be
        // ended as hung, not as the sender of a malformed message.
        instance->setNonRealtime (true);
        PluginProcessManager::offlineProcessTimeoutMs = 5000;

        const int pid = getManager()->getChildProcessId();
        auto* channel = getManager()->getChannel();
        const int numParameters = instance->getParameters().size();

        // The real child is held, and this thread answers in its place.
        ASSERT_EQ (::kill (pid, SIGSTOP), 0);
        ASSERT_TRUE (waitFor ([pid] { return processIsStopped (pid); }, 5000));
        std::atomic<bool> served { false };

        juce::String error;
        // Attaches a second child's end to the running channel from within this process; it serves
        // the calls that the stopped child cannot.
        auto childEnd = channel->openChildEndForTests (error);
        ASSERT_NE (childEnd, nullptr) << error;

        std::thread brokenChild ([&]
        {
            // Answers exactly one call and then returns, with or without a caller within 5 s, so
            // the join below always comes back. The assertions inside leave only the lambda;
            // whether the call was served is carried out through the flag.
            served = childEnd->serveOne (5000, [&] (QuorvelleArgs& args)
            {
                SharedMemoryChannel::Request r;
                ASSERT_TRUE (childEnd->readRequest (args, r));
                EXPECT_EQ (r.lane, instance->getLane());
                auto* data = childEnd->getLaneData (r.lane);
                const auto capacity = childEnd->getLaneCapacity (r.lane);
                // Hands over a status of 0 with the size that the case returned. In the first case
                // nothing was written and only the size is a lie: capacity + 1.
                SharedMemoryChannel::writeReply (args, 0, c.reply (data, capacity, numParameters));
            });
        });

        // Filled with sound, so that the silence expected afterwards must come from processBlock()
        // clearing the buffer.
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, numSamples);

        // Sends the block and waits for the reply of the thread above. The join follows at once,
        // because that thread uses the channel and locals of this loop.
        instance->processBlock (buffer, midi);
        brokenChild.join();

        EXPECT_TRUE (served.load());
        EXPECT_EQ (buffer.getMagnitude (0, numSamples), 0.0f);
        EXPECT_TRUE (midi.isEmpty());

        // A stopped process cannot come to an end by itself, so its being reaped shows that the
        // parent killed it.
        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));
        EXPECT_TRUE (logger.contains ("The plugin host sent a malformed message")) << logger.lines.joinIntoString ("\n");
        EXPECT_FALSE (getManager()->isChildRunning());
        EXPECT_FALSE (instance->isLinkUp());
        finishHosting();
    }
}

TEST_F (PluginHostTest, AnUnexpectedMessageOnTheChildsConnectionEndsTheChild)
{
    // The size is given apart from the bytes because some messages contain zeros: measured as a C
    // string, the third would end after nine bytes instead of twelve. The last case is a message
    // of no bytes at all.
    struct Case { const char* bytes; size_t size; };
    const Case cases[] = {
        { "__ipc_st", 8 },                       // a second start: as unexpected as any other once it runs
        { "garbage!", 8 },
        { "__ipc_ec\x01\x00\x00\x00", 12 },      // a reply to a call that this side never makes
        { "", 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bytes, c.size));
        auto& hosted = makeEdit (true);
        ASSERT_NE (hostedOf (hosted), nullptr);
        const int pid = getManager()->getChildProcessId();

        TestCallouts::get().warningsShown.clear();
        // Handed straight to the manager's handler on this thread, as if it had come over the
        // connection; the real child goes on running undisturbed until the manager ends it.
        getManager()->handleMessageFromChild (juce::MemoryBlock (c.bytes, c.size));

        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));
        EXPECT_TRUE (logger.contains ("The plugin host sent a malformed message"));

        // The child ran no plug-in when it was ended: the box names none, and the
        // plug-in is made again in the next child.
        EXPECT_TRUE (waitFor ([] { return crashBoxes().size() == 1; }, 10000));
        // The box must end with its introduction, which means that no plug-in is listed after it.
        EXPECT_TRUE (crashBoxes()[0].endsWith ("shortly.\r\n\r\n")) << crashBoxes()[0];
        EXPECT_FALSE (hostedOf (hosted)->hasFailed());
        finishHosting();
    }
}

//==============================================================================
TEST_F (PluginHostTest, TheSegmentIsPrivateAndItsNameGoesOnceTheChildAttached)
{
    // Two channels are made without any child, just to look at their segments. The pid in both
    // names is the same, so the names can only differ in their last part.
    juce::String error;
    auto a = SharedMemoryChannel::create (error);
    auto b = SharedMemoryChannel::create (error);
    ASSERT_NE (a, nullptr) << error;
    ASSERT_NE (b, nullptr) << error;
    EXPECT_NE (a->getName(), b->getName());
    EXPECT_TRUE (SharedMemoryChannel::isValidName (a->getName()));

    struct stat st {};
    const auto path = SharedMemoryChannel::getSegmentFolder().getChildFile (a->getName()).getFullPathName();
    // lstat() does not follow links, so the mode, owner and size are those of the entry that
    // carries the name.
    ASSERT_EQ (::lstat (path.toRawUTF8(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions, so the mode
    // must be exactly read and write for the owner and nothing else.
    EXPECT_EQ (st.st_mode & 07777, 0600u);
    EXPECT_EQ (st.st_uid, ::geteuid());
    EXPECT_EQ ((std::size_t) st.st_size, SharedMemoryChannel::segmentSize);

    auto opened = SharedMemoryChannel::open (a->getName(), error);
    ASSERT_NE (opened, nullptr) << error;
    // The creator counts as one and the opened end as a second; deleting that end brings the
    // number back to one.
    EXPECT_EQ (a->getNumAttached(), 2);
    opened.reset();
    EXPECT_EQ (a->getNumAttached(), 1);

    // A segment that others could read or write is refused.
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0644), 0);
    EXPECT_TRUE (SharedMemoryChannel::open (a->getName(), error) == nullptr);
    EXPECT_TRUE (error.contains ("other users")) << error;

    // Takes away the name only. The parent's end lives on, but nobody can open the segment any
    // more, neither through the folder nor through open().
    a->removeName();
    EXPECT_FALSE (juce::File (path).exists());
    EXPECT_TRUE (SharedMemoryChannel::open (a->getName(), error) == nullptr);

    // Deleting the parent's end removes its name.
    const auto pathB = SharedMemoryChannel::getSegmentFolder().getChildFile (b->getName());
    EXPECT_TRUE (pathB.exists());
    b.reset();
    EXPECT_FALSE (pathB.exists());

    // With a child running, no segment of this process is left under a name.
    auto& hosted = makeEdit (true);
    ASSERT_NE (hostedOf (hosted), nullptr);
    // The first segment's name was removed above and the second went with its channel, so whatever
    // is listed here belongs to the running child's channel, whose name should have gone once the
    // child attached.
    EXPECT_TRUE (segmentsOfThisProcess().isEmpty()) << segmentsOfThisProcess().joinIntoString (", ");
}

TEST_F (PluginHostTest, OnlyNamesOfThisSystemAreOpened)
{
    const juce::String hex32 ("0123456789abcdef0123456789abcdef");

    // A name is the fixed prefix, a process id in decimal digits, "_" and 32 lower-case
    // hexadecimal digits. Each refused case spoils one part: a path in front or behind, capitals,
    // 31 or 33 digits, an id that is missing, or one with a letter in it.
    struct Case { juce::String name; bool valid; };
    const Case cases[] = {
        { "quorvelle_ipc_123_" + hex32,                   true },
        { "",                                             false },
        { "../quorvelle_ipc_123_" + hex32,                false },
        { "quorvelle_ipc_123_" + hex32.toUpperCase(),     false },
        { "quorvelle_ipc_123_" + hex32.substring (1),     false },
        { "quorvelle_ipc_123_" + hex32 + "0",             false },
        { "quorvelle_ipc__" + hex32,                      false },
        { "quorvelle_ipc_12a_" + hex32,                   false },
        { "quorvelle_ipc_123_" + hex32 + "/x",            false },
        { "SharedMemoryManagerMemory",                    false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (SharedMemoryChannel::isValidName (c.name), c.valid) << c.name;

        if (! c.valid)
        {
            juce::String error;
            // open() has to refuse such a name itself, with an error text, so that a caller who
            // did not ask isValidName() first is covered too.
            EXPECT_TRUE (SharedMemoryChannel::open (c.name, error) == nullptr) << c.name;
            EXPECT_TRUE (error.isNotEmpty());
        }
    }
}

TEST_F (PluginHostTest, SegmentsLeftByRunsThatEndedAreRemovedAtStart)
{
    // A process id that is certainly gone: a child that has ended and been reaped.
    const pid_t dead = ::fork();

    // _exit() ends the copy at once, without running exit handlers or flushing stream buffers that
    // it shares with the test process by copy.
    if (dead == 0)
        ::_exit (0);

    // A negative value means that fork() failed and there is no id to test with. The waitpid()
    // after it is needed because an ended child keeps its process id as a zombie until it is
    // reaped.
    ASSERT_GT (dead, 0);
    ::waitpid (dead, nullptr, 0);

    const juce::String hex32 ("00112233445566778899aabbccddeeff");
    const auto folder = SharedMemoryChannel::getSegmentFolder();

    // One leftover of a process that has ended, one that names process 1, which is running, and
    // one whose last part is not 32 hexadecimal digits. Only the first may be removed: a live
    // owner or a name of another form protects a file.
    struct Case { juce::String name; bool removed; };
    const Case cases[] = {
        { juce::String (SharedMemoryChannel::namePrefix) + juce::String ((int) dead) + "_" + hex32, true },
        { juce::String (SharedMemoryChannel::namePrefix) + "1_" + hex32,                             false },   // a live process
        { juce::String (SharedMemoryChannel::namePrefix) + juce::String ((int) dead) + "_stale",     false },   // not a name of ours
    };

    for (auto& c : cases)
    {
        // O_EXCL makes the test fail rather than take over a file that is already there, which the
        // clean-up below would then delete.
        const int fd = ::open (folder.getChildFile (c.name).getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE (fd, 0) << c.name;
        ::close (fd);
    }

    // At least one, not exactly one, since earlier runs may have left segments of their own in the
    // same folder.
    EXPECT_GE (SharedMemoryChannel::removeStaleSegments(), 1);

    for (auto& c : cases)
    {
        EXPECT_EQ (! folder.getChildFile (c.name).exists(), c.removed) << c.name;
        // Deletes the two files that had to survive; for the one already removed this has no
        // effect.
        folder.getChildFile (c.name).deleteFile();
    }
}

TEST_F (PluginHostTest, CallsOnTheChannelWaitABoundedTime)
{
    juce::String error;
    auto channel = SharedMemoryChannel::create (error);
    ASSERT_NE (channel, nullptr) << error;
    auto child = channel->openChildEndForTests (error);
    ASSERT_NE (child, nullptr) << error;

    // Nobody answers: the call ends at its time-out, and the lane stays busy.
    {
        // The call has 50 ms and nobody serves it. The limit of two seconds is wide enough for a
        // loaded machine and still tells a bounded wait from an endless one.
        const auto start = juce::Time::getMillisecondCounter();
        SharedMemoryChannel::Call call (*channel, 1, 50);
        ASSERT_TRUE (call.isOpen());
        EXPECT_EQ (call.send (HostCall::process, 7, 0), CallResult::timedOut);
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    }

    {
        // The call that timed out is still in the queue, and its late answer may yet be written to
        // the lane. Using the lane again now would mix the two, so a new call is not even opened
        // and says busy.
        SharedMemoryChannel::Call call (*channel, 1, 50);
        EXPECT_FALSE (call.isOpen());
        EXPECT_EQ (call.getResult(), CallResult::busy);
    }

    // The late answer frees the lane; then a call is answered within its time-out.
    auto answer = [&] (std::int32_t value)
    {
        return child->serveOne (2000, [&child, value] (QuorvelleArgs& args)
        {
            SharedMemoryChannel::Request r;
            ASSERT_TRUE (child->readRequest (args, r));
            EXPECT_EQ (r.pluginID, 7);
            MessageWriter w (child->getLaneData (r.lane), child->getLaneCapacity (r.lane));
            w.write (value);
            SharedMemoryChannel::writeReply (args, 0, w.getSize());
        });
    };

    // Serves the call that was given up. Nobody waits for the 1 any more, and it must not turn up
    // as the answer to the next call.
    EXPECT_TRUE (answer (1));
    EXPECT_FALSE (channel->isLaneBusy (1));

    std::thread server ([&] { answer (42); });

    {
        SharedMemoryChannel::Call call (*channel, 1, 5000);
        ASSERT_TRUE (call.isOpen());
        ASSERT_EQ (call.send (HostCall::process, 7, 0), CallResult::done);
        MessageReader r (call.getReplyData(), call.getReplySize());
        // 42 and not 1: the caller gets the answer to its own call and not the late one.
        // isFinished() then shows that the reply's size was exactly that of the number.
        EXPECT_EQ (r.read<std::int32_t>(), 42);
        EXPECT_TRUE (r.isFinished());
    }

    server.join();

    // A reply larger than its lane breaks the rules.
    std::thread liar ([&]
    {
        // Claims one byte more than a lane holds without writing anything; the parent has to
        // refuse by the size alone, before it reads.
        child->serveOne (2000, [] (QuorvelleArgs& args) { SharedMemoryChannel::writeReply (args, 0, SharedMemoryChannel::audioCapacity + 1); });
    });

    {
        SharedMemoryChannel::Call call (*channel, 2, 5000);
        ASSERT_TRUE (call.isOpen());
        EXPECT_EQ (call.send (HostCall::process, 7, 0), CallResult::malformed);
    }

    liar.join();

    // Closing the channel ends a waiting call at once, not at its time-out.
    std::thread closer ([&] { juce::Thread::sleep (50); channel->close(); });
    // Taken before the call is opened. The call may wait up to ten seconds while the channel is
    // closed after about 50 ms, so returning within three seconds shows that closing woke it.
    const auto start = juce::Time::getMillisecondCounter();

    {
        SharedMemoryChannel::Call call (*channel, 3, 10000);
        ASSERT_TRUE (call.isOpen());
        EXPECT_EQ (call.send (HostCall::process, 7, 0), CallResult::closed);
    }

    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    closer.join();

    // On a closed channel a call is refused as it is made, and so has its result without anything
    // being sent.
    SharedMemoryChannel::Call afterClose (*channel, 4, 1000);
    EXPECT_EQ (afterClose.getResult(), CallResult::closed);
}

TEST_F (PluginHostTest, CallBlocksComeBackToTheirFreeListAndAsynchronousCallsNeedNoWaiter)
{
    juce::String error;
    auto channel = SharedMemoryChannel::create (error);
    ASSERT_NE (channel, nullptr) << error;
    auto child = channel->openChildEndForTests (error);
    ASSERT_NE (child, nullptr) << error;

    // More calls than there are call blocks in a queue: each block is given back.
    std::atomic<int> executed { 0 };
    std::atomic<bool> stop { false };
    // Serves in short turns of 20 ms, so that the loop looks at the flag often and the join after
    // it does not take long. The server and the test's thread share the counter, hence the atomic.
    std::thread server ([&]
    {
        while (! stop)
            child->serveOne (20, [&] (QuorvelleArgs& args) { ++executed; SharedMemoryChannel::writeReply (args, 0, 0); });
    });

    // (A processing lane: the control lane's calls run on the child's message thread.)
    for (int i = 0; i < 3 * SharedMemoryChannel::numCallBlocksPerQueue; ++i)
    {
        SharedMemoryChannel::Call call (*channel, 1, 5000);
        ASSERT_TRUE (call.isOpen());
        // Three times as many calls as there are blocks: if a block were lost on each call, the
        // free list would run dry after the first third and this would fail, naming the call.
        ASSERT_EQ (call.send (HostCall::reset, i, 0), CallResult::done) << i;
    }

    EXPECT_EQ (executed.load(), 3 * SharedMemoryChannel::numCallBlocksPerQueue);
    EXPECT_EQ (channel->getNumWaitingCallers(), 0);
    stop = true;
    server.join();

    // The child's calls without a reply are executed by the parent's call threads once
    // each, and their blocks go back to the child's free list.
    struct CountingEnd  : public SharedMemoryChannel
    {
        // A parent's end that counts what arrives instead of handing it to a manager. It builds
        // its segment in a separate make() because a constructor could not return the error.
        CountingEnd() : SharedMemoryChannel (true) {}
        // The call threads must be stopped here and not in the base class: by then this part of
        // the object would be gone, and a thread still running could call an executeCall() that no
        // longer exists.
        ~CountingEnd() override { setNumCallThreads (0); }
        bool make (juce::String& e) { return makeSegment (e); }

        // Runs on up to three call threads at once, hence the atomic sum and count. The first four
        // bytes are the index that the sender wrote; the value after it is not looked at.
        void executeCall (QuorvelleArgs& args) override
        {
            if (args.type == (std::int32_t) ChildCall::parameterChanged)
            {
                std::int32_t index = 0;
                std::memcpy (&index, args.data, 4);
                sum += index;
                ++count;
            }
        }

        std::atomic<int> sum { 0 }, count { 0 };
    };

    CountingEnd parent;
    ASSERT_TRUE (parent.make (error)) << error;
    auto childOfParent = parent.openChildEndForTests (error);
    ASSERT_NE (childOfParent, nullptr);
    parent.setNumCallThreads (3);
    EXPECT_EQ (parent.getNumCallThreads(), 3);

    int expectedSum = 0;

    // Twice as many calls as blocks, numbered from 1 so that each adds to the sum.
    for (int i = 1; i <= 2 * SharedMemoryChannel::numCallBlocksPerQueue; ++i)
    {
        auto sendOnce = [&]
        {
            SharedMemoryChannel::Call call (*childOfParent, SharedMemoryChannel::noLane, 5000);
            MessageWriter w (call.getRequestData(), call.getCapacity());
            w.write ((std::int32_t) i);
            w.write (0.5f);
            // The last argument says that no reply is wanted, so send() returns once the call is
            // handed over and not when it has been executed.
            return call.send (ChildCall::parameterChanged, 1, false);
        };

        // A full free list only means waiting for the parent's threads to catch up.
        CallResult r = sendOnce();

        // Only a busy result is tried again, up to 500 times with 2 ms between them, which is
        // about a second. Any other result ends the loop and is judged by the assertion below.
        for (int tries = 0; r == CallResult::busy && tries < 500; ++tries)
        {
            juce::Thread::sleep (2);
            r = sendOnce();
        }

        ASSERT_EQ (r, CallResult::done) << i;
        expectedSum += i;
    }

    // The last calls may still be in the queue when the loop above ends, as they were not waited
    // for, so the count is given up to five seconds to be reached.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (parent.count.load() < 2 * SharedMemoryChannel::numCallBlocksPerQueue && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    EXPECT_EQ (parent.count.load(), 2 * SharedMemoryChannel::numCallBlocksPerQueue);
    // Count and sum together: a call that ran twice in place of one that was lost would leave the
    // count right but the sum wrong. For calls 1 to 4 the sum is 10; with 3 run twice and 2 lost
    // it would be 11.
    EXPECT_EQ (parent.sum.load(), expectedSum);

    // Stopping the call threads stops them all.
    parent.setNumCallThreads (0);
    EXPECT_EQ (parent.getNumCallThreads(), 0);
}

TEST_F (PluginHostTest, AChildThatSpoilsTheSegmentNeverHoldsUpTheParent)
{
    // What a plug-in in the child may do to the segment: every byte of it is the
    // child's to write, its locks, conditions, queue chains and counts included.
    struct Case { const char* name; bool whileCalling; std::function<void (char*, std::size_t, juce::Random&)> spoil; };
    // The condition i + 4 <= n keeps the last write inside the mapping. The third case steps by 4
    // * 97 = 388 bytes, so a pass is quick and leaves most words as they were, which lets a call
    // get further before it meets a spoilt one.
    const Case cases[] = {
        { "random words",        false, [] (char* p, std::size_t n, juce::Random& r) { for (std::size_t i = 0; i + 4 <= n; i += 4) { const auto v = (std::uint32_t) r.nextInt(); std::memcpy (p + i, &v, 4); } } },
        { "every bit set",       false, [] (char* p, std::size_t n, juce::Random&) { std::memset (p, 0xff, n); } },
        { "random words while the parent calls", true,
          [] (char* p, std::size_t n, juce::Random& r) { for (std::size_t i = 0; i + 4 <= n; i += 4 * 97) { const auto v = (std::uint32_t) r.nextInt(); std::memcpy (p + i, &v, 4); } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        auto channel = SharedMemoryChannel::create (error);
        ASSERT_NE (channel, nullptr) << error;
        auto child = channel->openChildEndForTests (error);
        ASSERT_NE (child, nullptr);
        // Fixed seeds, here and in the thread, make each run write the same sequence of values.
        juce::Random random (42);

        std::atomic<bool> stop { false };
        std::thread spoiler;

        if (c.whileCalling)
            spoiler = std::thread ([&]
            {
                juce::Random r (7);

                while (! stop)
                    c.spoil (child->getMappedAddress(), SharedMemoryChannel::segmentSize, r);
            });
        else
            c.spoil (child->getMappedAddress(), SharedMemoryChannel::segmentSize, random);

        // Every call ends within its time-out, whatever it finds.
        const auto start = juce::Time::getMillisecondCounter();

        for (int i = 0; i < 20; ++i)
        {
            // Goes round lanes 1 to 4: calls 0 to 3 use them in turn and call 4 is back at lane 1.
            // A lane left busy, or a channel already closed, yields a call that is not open, and
            // that is accepted here.
            SharedMemoryChannel::Call call (*channel, 1 + i % 4, 100);

            if (call.isOpen())
            {
                const auto result = call.send (HostCall::process, 7, 64);
                // Nobody serves this channel, so no call can have been answered. A result of done
                // would mean that random bytes were taken for a reply.
                EXPECT_NE (result, CallResult::done);
            }
        }

        stop = true;

        if (spoiler.joinable())
            spoiler.join();

        // Twenty calls of at most 100 ms are 2 s, and 3 s are added for a slow machine, so five
        // seconds is the limit.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 20u * 100u + 3000u);

        // Closing and deleting the parent's end take no lock for long.
        const auto closing = juce::Time::getMillisecondCounter();
        channel->close();
        EXPECT_TRUE (channel->isClosed());
        child.reset();
        channel.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - closing, 6000u);
    }
}

TEST_F (PluginHostTest, MessagesAreReadOnlyWithinTheirBytes)
{
    char buffer[256] {};

    // write makes a message that is fine as bytes, and read takes it as the parent would. Each
    // message is wrong in what it claims: a string said to be 1000 bytes long with four following,
    // a count of 5 where 4 is the limit, or an event at sample 64 of a block of 64, whose last
    // sample is 63.
    struct Case { const char* name; std::function<void (MessageWriter&)> write; std::function<void (MessageReader&)> read; };
    const Case cases[] = {
        { "a string longer than the message", [] (MessageWriter& w) { w.write ((std::uint32_t) 1000); w.write ((std::int32_t) 0); },
                                              [] (MessageReader& r) { r.readString(); } },
        { "a string that is not UTF-8",       [] (MessageWriter& w) { w.write ((std::uint32_t) 2); w.write ((std::uint16_t) 0xffff); },
                                              [] (MessageReader& r) { r.readString(); } },
        { "a count over its limit",           [] (MessageWriter& w) { w.write ((std::int32_t) 5); },
                                              [] (MessageReader& r) { r.readCount (4); } },
        { "a negative count",                 [] (MessageWriter& w) { w.write ((std::int32_t) -1); },
                                              [] (MessageReader& r) { r.readCount (4); } },
        { "a block longer than the message",  [] (MessageWriter& w) { w.write ((std::uint64_t) 1) ; w.write ((std::uint64_t) 1 << 62); },
                                              [] (MessageReader& r) { std::size_t n; r.readBlock (n); r.readBlock (n); } },
        { "a number cut short",               [] (MessageWriter& w) { w.write ((std::uint16_t) 1); },
                                              [] (MessageReader& r) { r.read<std::int32_t>(); } },
        { "a MIDI event of no bytes",         [] (MessageWriter& w) { w.write ((std::int32_t) 1); w.write ((std::int32_t) 0); w.write ((std::uint16_t) 0); },
                                              [] (MessageReader& r) { juce::MidiBuffer m; readMidi (r, m, 64); } },
        { "a MIDI event at the block's end",  [] (MessageWriter& w) { w.write ((std::int32_t) 1); w.write ((std::int32_t) 64); w.write ((std::uint16_t) 1); w.write ((std::uint8_t) 0xf8); },
                                              [] (MessageReader& r) { juce::MidiBuffer m; readMidi (r, m, 64); } },
        { "a parameter value that is no number", [] (MessageWriter& w)
                                              {
                                                  HostedParameterInfo p;
                                                  p.value = std::numeric_limits<float>::quiet_NaN();
                                                  writeParameterInfo (w, p);
                                              },
                                              [] (MessageReader& r) { readParameterInfo (r); } },
    };

    for (auto& c : cases)
    {
        MessageWriter w (buffer, sizeof (buffer));
        c.write (w);
        // The writer must have succeeded, so that the failure expected below comes from reading
        // the contents and not from a message that was never complete.
        ASSERT_FALSE (w.hasFailed()) << c.name;
        // The reader is given the message's own size and not the 256 bytes of the buffer, so
        // reading on into what an earlier case left there counts as a failure.
        MessageReader r (buffer, w.getSize());
        c.read (r);
        EXPECT_TRUE (r.hasFailed()) << c.name;
    }

    // A writer never goes past its capacity.
    MessageWriter small (buffer, 6);
    // Takes four of the six bytes. The second number would need eight in all, so it is refused as
    // a whole: the writer is marked as failed and its size stays at 4, with no half-written
    // number.
    small.write ((std::int32_t) 1);
    small.write ((std::int32_t) 2);
    EXPECT_TRUE (small.hasFailed());
    EXPECT_EQ (small.getSize(), 4u);
}

TEST_F (PluginHostTest, PositionsAndMidiArriveAsTheyWereSent)
{
    std::vector<char> data (4096);

    // Each field gets a value of its own, so that two fields swapped on the way would be noticed.
    // The host time is left unset on purpose: an absent field must arrive as absent and not as
    // zero.
    juce::AudioPlayHead::PositionInfo p;
    p.setTimeInSamples (123456789);
    p.setTimeInSeconds (2.75);
    p.setBpm (133.5);
    p.setBarCount (17);
    p.setPpqPositionOfLastBarStart (64.0);
    p.setPpqPosition (66.25);
    p.setEditOriginTime (0.5);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    p.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 24.0 });
    p.setFrameRate (juce::AudioPlayHead::FrameRate (juce::AudioPlayHead::fps2997drop));
    p.setIsPlaying (true);
    p.setIsLooping (true);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 31);
    // A system exclusive message is longer than the three bytes of the channel messages above, and
    // it sits on sample 127, the last one that a block of 128 allows.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0x02, 0xf7 };
    midi.addEvent (sysex, 5, 127);

    MessageWriter w (data.data(), data.size());
    // A filled position, an empty one and the MIDI go one after another into the same message.
    // They come back right only if each reader takes exactly the bytes that its writer wrote.
    writePosition (w, p);
    writePosition (w, {});
    writeMidi (w, midi);
    ASSERT_FALSE (w.hasFailed());

    MessageReader r (data.data(), w.getSize());
    const auto back = readPosition (r);
    const auto none = readPosition (r);
    juce::MidiBuffer midiBack;
    readMidi (r, midiBack, 128);
    ASSERT_FALSE (r.hasFailed());
    EXPECT_TRUE (r.isFinished());

    ASSERT_TRUE (back.hasValue());
    EXPECT_FALSE (none.hasValue());
    EXPECT_EQ (*back->getTimeInSamples(), 123456789);
    EXPECT_EQ (*back->getTimeInSeconds(), 2.75);
    EXPECT_EQ (*back->getBpm(), 133.5);
    EXPECT_EQ (*back->getBarCount(), 17);
    EXPECT_EQ (*back->getPpqPositionOfLastBarStart(), 64.0);
    EXPECT_EQ (*back->getPpqPosition(), 66.25);
    EXPECT_EQ (*back->getEditOriginTime(), 0.5);
    EXPECT_FALSE (back->getHostTimeNs().hasValue());
    EXPECT_EQ (back->getTimeSignature()->numerator, 7);
    EXPECT_EQ (back->getTimeSignature()->denominator, 8);
    EXPECT_EQ (back->getLoopPoints()->ppqEnd, 24.0);
    EXPECT_EQ (back->getFrameRate()->getType(), juce::AudioPlayHead::fps2997drop);
    EXPECT_TRUE (back->getIsPlaying());
    EXPECT_FALSE (back->getIsRecording());
    EXPECT_TRUE (back->getIsLooping());

    ASSERT_EQ (midiBack.getNumEvents(), 3);
    auto it = midiBack.begin();

    for (const auto original : midi)
    {
        const auto copy = *it++;
        EXPECT_EQ (copy.samplePosition, original.samplePosition);
        // Fatal, because the comparison of bytes that follows reads this many from both events.
        ASSERT_EQ (copy.numBytes, original.numBytes);
        EXPECT_EQ (std::memcmp (copy.data, original.data, (size_t) copy.numBytes), 0);
    }
}

//==============================================================================
TEST_F (PluginHostTest, MidiGoesThroughAHostedPluginAsThroughOneInThisProcess)
{
    // x42's MIDI pass-through sends out what it is sent.
    constexpr const char* passThroughURI = "http://gareus.org/oss/lv2/midifilter#passthru";
    constexpr int blockSize = 256;
    const auto passThrough = scanIntoKnownList ("LV2", passThroughURI);
    ASSERT_EQ (passThrough.fileOrIdentifier, passThroughURI) << "is x42-plugins installed (scripts/setup.sh)?";

    // Time stamps are in seconds from the start of the block. 255 is the last sample of a
    // 256-sample block, and the last message in the list, at sample 17, is earlier than the two
    // before it, so the order of the output is tested too.
    const juce::MidiMessage messages[] = {
        juce::MidiMessage (0x90, 60, 100, 0.0),
        juce::MidiMessage (0xb3, 7, 64, 100 / rate),
        juce::MidiMessage (0x80, 60, 0, 255 / rate),
        juce::MidiMessage::pitchWheel (2, 9000).withTimeStamp (17 / rate),
    };

    juce::StringArray outputs[2];
    PlayHead playHead;

    for (const bool hosted : { false, true })
    {
        SCOPED_TRACE (hosted ? "hosted" : "in this process");
        // As in makeEdit(), the setting is on only while the plug-in is created. Here the filter
        // is put on the track of the fixture's own edit and driven block by block, without a
        // render.
        UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", hosted);
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        auto filter = track->getFilterList()->insertFilter (VSTPlugin::create (passThrough), -1);
        UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", false);

        auto* plugin = dynamic_cast<VSTPlugin*> (filter.get());
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (dynamic_cast<HostedPluginInstance*> (plugin->getAudioPluginInstance()) != nullptr, hosted);
        ASSERT_TRUE (plugin->takesMidiInput());

        AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = blockSize;
        info.playHead = &playHead;
        filter->baseClassInitialise (info);

        for (int block = 0; block < 3; ++block)
        {
            MidiMessageArray midi;

            for (auto& m : messages)
                midi.add (m);

            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            // Each block covers the time right after the one before: block 1 runs from 256 / rate
            // to 512 / rate. The MIDI array is both input and output, so after the call it holds
            // what the plug-in sent.
            AudioRenderContext rc { playHead, { block * blockSize / rate, (block + 1) * blockSize / rate }, &audio, 0, blockSize, &midi, 0.0 };
            filter->applyToBuffer (rc);

            // Writes each message as its bytes and its sample, so the note-on at the start of a
            // block becomes "90 3c 64 @0". Rounding undoes the division by the rate and leaves no
            // tiny differences in the time stamps.
            for (auto& m : midi)
                outputs[hosted ? 1 : 0].add (juce::String::toHexString (m.getRawData(), m.getRawDataSize())
                                               + " @" + juce::String (juce::roundToInt (m.getTimeStamp() * rate)));
        }

        filter->baseClassDeinitialise();
        track->getFilterList()->removeAllFilters();
    }

    // Three blocks of four messages make twelve. Without the count, two empty lists would be equal
    // and pass.
    EXPECT_EQ (outputs[0].size(), 3 * (int) std::size (messages)) << outputs[0].joinIntoString (", ");
    // Compares the lists in order, so a hosted plug-in must give the same messages at the same
    // samples and in the same sequence.
    EXPECT_EQ (outputs[1], outputs[0]) << outputs[1].joinIntoString (", ");
}

//==============================================================================
namespace
{
    /** The bundles of the misbehaving LV2 test effects (the module's folder), made
        visible to plug-in host children (they look in ~/.lv2, and the tests' home is
        their own) and loaded into this process's LV2 format.
    */
    void installFaultyLV2Bundles()
    {
        for (auto* module : { QUORVELLE_FAULTY_LV2_MODULE, QUORVELLE_HOSTILE_LV2_MODULE })
        {
            // The module's file sits in its LV2 bundle, and the bundle's folder is what gets
            // linked.
            const auto bundle = juce::File (module).getParentDirectory();
            const auto link = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                  .getChildFile (".lv2").getChildFile (bundle.getFileName());

            // Several tests call this, so a link made earlier is kept.
            if (! link.exists())
            {
                link.getParentDirectory().createDirectory();
                ASSERT_TRUE (bundle.createSymbolicLink (link, true));
            }
        }

        auto* lv2 = findFormat ("LV2");
        ASSERT_NE (lv2, nullptr);
        // The children find the bundles in the home folder by themselves, while this process has
        // to be told to search there before it can scan the effects.
        lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                              .getChildFile (".lv2").getFullPathName()), false, false);
    }

    constexpr const char* hostileURI = "urn:qvrel:hostile";

    /** The hostile effect's "mode" (0 to 16) is set on its plug-in, and waited for until
        the instance has it.
    */
    bool setHostileMode (VSTPlugin& plugin, int mode)
    {
        // Returns false when the plug-in has no such parameter or no instance, or when the value
        // does not arrive within five seconds.
        auto* param = findParameter (plugin, "Mode");

        if (param == nullptr)
            return false;

        // Parameters run from 0 to 1, so mode 14 is set as 14 / 16 = 0.875. The check below
        // multiplies by 16 again and allows 0.01 of a mode for rounding.
        param->setParameter ((float) mode / 16.0f, false);
        auto* instance = plugin.getAudioPluginInstance();

        // The new value may reach the instance only after messages have been handled, so the loop
        // is pumped until the parameter itself shows it. Going on sooner would let an effect run
        // in its old mode.
        return instance != nullptr && pumpUntil ([instance, mode]
        {
            for (auto* p : instance->getParameters())
                if (p->getName (64) == "Mode")
                    return std::abs (p->getValue() * 16.0f - (float) mode) < 0.01f;

            return false;
        }, 5000);
    }
}

TEST_F (PluginHostTest, AFaultyPluginIsReportedAndSilencedWhileTheEditPlaysOnAndSavesUnchanged)
{
    installFaultyLV2Bundles();
    const auto otherTrackOnly = render (makeEdit (false, false), 1.0);
    PluginProcessManager::offlineProcessTimeoutMs = 300;

    // A crash that kills the child while the render runs fails the plug-in before the
    // render ends (the render, on this thread, keeps the message loop from running).
    struct Case { const char* name; const char* uri; int hostileMode; int cleanRenders; bool failedWhenTheRenderEnds; };
    const Case cases[] = {
        { "overwrites the segment from run()",                "urn:quorvelle:test:scribble",         -1, 0, false },
        { "crashes in run()",                                 "urn:quorvelle:test:crash-in-run",     -1, 0, true },
        { "crashes in cleanup() once it ran",                 "urn:quorvelle:test:crash-in-cleanup", -1, 1, true },
        { "never returns from run()",                         "urn:quorvelle:test:hang",             -1, 0, false },
        { "crashes in cleanup() as it is made anew (hostile)", hostileURI,                            14, 1, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto faulty = scanIntoKnownList ("LV2", c.uri);
        ASSERT_TRUE (faulty.fileOrIdentifier.isNotEmpty());
        TestCallouts::get().warningsShown.clear();

        auto& hosted = makeEdit (true, true, VSTPlugin::create (faulty));
        auto* instance = hostedOf (hosted);
        ASSERT_NE (instance, nullptr);
        auto* plugin = findExternalPlugin (hosted);

        if (c.hostileMode >= 0)
        {
            ASSERT_TRUE (setHostileMode (*plugin, c.hostileMode));
        }

        // After the mode was set, so that the saved text includes it. The whole of the plug-in's
        // tree is compared later and not only its state property.
        plugin->flushPluginStateToValueTree();
        const auto savedPlugin = plugin->state.toXmlString();
        const int pid = getManager()->getChildProcessId();
        EXPECT_FALSE (plugin->hasNoWorkingInstance());

        // Until it misbehaves the effect passes its input through.
        for (int i = 0; i < c.cleanRenders; ++i)
        {
            const auto clean = render (hosted, 1.0);
            // The loud track has to be heard in a clean render, so it must differ clearly from the
            // quiet track alone.
            EXPECT_GT (maxDifference (clean, otherTrackOnly, 0, clean.getNumSamples()), 0.1f);
        }

        // The render in which the effect fails. The first track must be silent from frame 0, also
        // in the cases where the render before it was fine.
        const auto out = render (hosted, 1.0);
        EXPECT_EQ (maxDifference (out, otherTrackOnly, 0, out.getNumSamples()), 0.0f);

        if (c.failedWhenTheRenderEnds)
        {
            EXPECT_TRUE (instance->hasFailed());
            EXPECT_FALSE (getManager()->isChildRunning());
        }

        EXPECT_TRUE (crashWasReported (&hosted)) << crashBoxes().joinIntoString ("\n");
        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));
        // Asked again for all cases, since the effects that hang or overwrite the segment may be
        // marked as failed only after the render, once messages are handled.
        EXPECT_TRUE (instance->hasFailed());
        EXPECT_TRUE (plugin->hasNoWorkingInstance());

        // The next child runs without it; the edit plays on and keeps it as it was.
        getManager()->restartChildProcess();
        ASSERT_TRUE (getManager()->isChildRunning());
        EXPECT_FALSE (instance->isLinkUp());
        EXPECT_TRUE (plugin->hasNoWorkingInstance());

        const auto again = render (hosted, 1.0);
        EXPECT_EQ (maxDifference (again, otherTrackOnly, 0, again.getNumSamples()), 0.0f);
        EXPECT_EQ (crashBoxes().size(), 1);
        // The new child has survived a render of the edit, so the effect that ended the first one
        // was indeed kept out of it.
        EXPECT_TRUE (getManager()->isChildRunning());

        ASSERT_EQ (findExternalPlugin (hosted), plugin);
        plugin->flushPluginStateToValueTree();
        EXPECT_EQ (plugin->state.toXmlString(), savedPlugin);
        finishHosting();
    }
}

TEST_F (PluginHostTest, APluginThatCrashesTheChildAsItIsCleanedUpIsNamedAndTheOthersPlayOnInTheNextChild)
{
    // Closing an edit ends its plug-ins in the child, where the hostile effect in mode 14
    // crashes in cleanup(): the instance has left the hosted list by then, yet the
    // crash box names it with its track, and the plug-in of another edit, silenced with
    // the child, plays again in the next one.
    installFaultyLV2Bundles();
    const auto hostile = scanIntoKnownList ("LV2", hostileURI);
    ASSERT_TRUE (hostile.fileOrIdentifier.isNotEmpty());
    const auto full = render (makeEdit (false), 1.0);
    TestCallouts::get().warningsShown.clear();

    // Both edits are served by the same child, so the crash of the first one's effect takes the
    // second one's plug-in down with it.
    auto& closing = makeEdit (true, true, VSTPlugin::create (hostile));
    auto& staying = makeEdit (true);
    auto* closingPlugin = findExternalPlugin (closing);
    auto* stayingInstance = hostedOf (staying);
    ASSERT_NE (hostedOf (closing), nullptr);
    ASSERT_NE (stayingInstance, nullptr);
    // Put together now, as the plug-in and its track are deleted with the edit, before the box
    // appears.
    const juce::String listed = closingPlugin->getName() + " (" + closingPlugin->getOwnerTrack()->getName() + ")";
    const int pid = getManager()->getChildProcessId();

    ASSERT_TRUE (setHostileMode (*closingPlugin, 14));
    // The effect has to have run before its cleanup() will crash.
    render (closing, 0.5);

    // Deletes the edit, and closing, closingPlugin and its instance are invalid from here on. The
    // crash comes when the child is told to end the instance, which the drain after it brings
    // about.
    edits.removeObject (&closing);

    if (auto* deleter = AsyncPluginDeleter::getInstanceWithoutCreating())
        deleter->drain (1000);

    EXPECT_TRUE (waitFor ([&]
                          {
                              // endsWith() demands that the closed edit's plug-in is the only
                              // entry: the one that was merely in the same child must not be
                              // blamed.
                              for (auto& b : crashBoxes())
                                  if (b.endsWith ("shortly.\r\n\r\n" + listed + "\r\n"))
                                      return logger.contains ("  ** Plugin crashed: " + listed);

                              return false;
                          }, 10000)) << crashBoxes().joinIntoString ("\n");
    EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));

    // The other edit's plug-in went silent with the child, and did not fail.
    EXPECT_FALSE (stayingInstance->hasFailed());

    getManager()->restartChildProcess();
    ASSERT_TRUE (getManager()->isChildRunning());
    // No new instance is made here. The one that went silent has been set up again in the new
    // child and must render just like the reference.
    const auto again = render (staying, 1.0);
    EXPECT_EQ (maxDifference (again, full, 0, again.getNumSamples()), 0.0f);
    EXPECT_EQ (crashBoxes().size(), 1);
}

TEST_F (PluginHostTest, ABlockTheChannelCannotCarryFailsThePluginAndIsReported)
{
    // 64 channels are the most a block may carry, 65,536 samples the longest, and the
    // whole block must fit its lane (1.5 MiB): a block beyond any of these is never
    // sent, and the instance fails and is reported instead of playing silence unnoticed.
    struct Case { const char* name; int channels, samples; };
    const Case cases[] = {
        { "more channels than a block carries", 65, 64 },
        { "more samples than a block carries",  2,  65537 },
        { "more than its lane holds",           32, 16384 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCallouts::get().bubbleErrors.clear();
        auto& hosted = makeEdit (true);
        auto* instance = hostedOf (hosted);
        ASSERT_NE (instance, nullptr);
        const auto listed = findExternalPlugin (hosted)->getName() + " (" + findExternalPlugin (hosted)->getOwnerTrack()->getName() + ")";

        instance->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> small (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 512; ++i)
            small.setSample (0, i, 0.5f);

        // A block it can carry goes through first.
        instance->processBlock (small, midi);
        // The plug-in reports a latency of 100 samples, so by sample 100 the 0.5 that was put in
        // must have come out again.
        EXPECT_EQ (small.getSample (0, 100), 0.5f);

        juce::AudioBuffer<float> large (c.channels, c.samples);

        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (large.getWritePointer (ch), 0.5f, c.samples);

        // The buffer is full of sound when it goes in, and it has to come back silent over its
        // whole size, although that is larger than anything the channel carries.
        instance->processBlock (large, midi);
        EXPECT_EQ (large.getMagnitude (0, c.samples), 0.0f);
        EXPECT_TRUE (instance->hasFailed());

        EXPECT_TRUE (waitFor ([&] { return TestCallouts::get().bubbleErrors.joinIntoString ("\n").contains (listed); }, 5000));
        EXPECT_TRUE (logger.contains ("  ** Plugin failed: " + listed)) << logger.lines.joinIntoString ("\n");

        // Reported once; the child runs on for the others.
        instance->processBlock (small, midi);
        // Gives a second report the time to arrive, if there were one, before the number is
        // checked.
        pumpMessageLoop (50);
        EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
        EXPECT_TRUE (getManager()->isChildRunning());
        finishHosting();
    }
}

TEST_F (PluginHostTest, AHungCallNamesItsPluginInTheCrashBoxWhenTheChildsLogCannotBeRead)
{
    // The child's log of the plug-ins it is in is gone (a cleaned temporary folder), so
    // the parent's own record of its calls must name the plug-in whose call hung: also
    // when a later call of that plug-in was answered, and when the hung call's caller
    // has not returned yet as the lost child is reported.
    installFaultyLV2Bundles();
    const auto hang = scanIntoKnownList ("LV2", "urn:quorvelle:test:hang");
    ASSERT_TRUE (hang.fileOrIdentifier.isNotEmpty());

    struct Case { const char* name; bool callerStillWaits; };
    const Case cases[] = { { "a later call was answered", false }, { "the caller still waits", true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCallouts::get().warningsShown.clear();
        auto& hosted = makeEdit (true, true, VSTPlugin::create (hang));
        auto* instance = hostedOf (hosted);
        ASSERT_NE (instance, nullptr) << logger.lines.joinIntoString ("\n");
        const int pid = getManager()->getChildProcessId();
        // The id under which the child knows the plug-in. It is copied because the lambda below is
        // used while the instance is busy in a call.
        const auto id = instance->getHostedID();

        instance->prepareToPlay (rate, 512);
        instance->setNonRealtime (true);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // True once the child has noted in its log that it is in this plug-in. The log exists for
        // 32 and 64 bits, so both are read. This is used only until the logs are deleted below.
        auto childIsIn = [id]
        {
            juce::Array<std::int64_t> ids;
            PluginProcessManager::readCrashedPluginIDs (ids, true);
            PluginProcessManager::readCrashedPluginIDs (ids, false);
            return ids.contains (id);
        };

        std::thread caller;

        if (c.callerStillWaits)
        {
            // Its caller waits for the block while another call finds the child stopped.
            PluginProcessManager::offlineProcessTimeoutMs = 3000;
            // Three seconds of time-out keep this caller waiting while the test deletes the logs
            // and reports the child as stopped. The thread uses locals by reference, so it must be
            // joined before they go, on each path.
            caller = std::thread ([&] { buffer.clear(); instance->processBlock (buffer, midi); });
            // Not fatal: the caller's thread is joined below, once the child is ended.
            EXPECT_TRUE (waitFor (childIsIn, 5000)) << "the child never ran the plug-in";
        }
        else
        {
            // An offline block gets no answer in time: the child is to be ended. Before
            // that happens, a call the child can still answer is answered.
            PluginProcessManager::offlineProcessTimeoutMs = 300;
            instance->processBlock (buffer, midi);
            // The block has been given up, but the child is still inside the plug-in, and its log
            // says so.
            EXPECT_TRUE (childIsIn());
            // Another call of the same plug-in, which the child answers while its processing
            // hangs. The parent's record of the hung call must survive that answer, or there would
            // be nobody left to name.
            instance->getProgramName (0);
        }

        // From here on the parent has only its own record to go by.
        for (const bool is64Bit : { false, true })
            PluginSlaveProcess::getPluginLogFile (is64Bit).deleteFile();

        // Comes from another call's point of view while the first caller still waits, so the
        // report must find the plug-in in a call that has not returned.
        if (c.callerStillWaits)
            getManager()->childStoppedResponding ("another call got no answer");

        EXPECT_TRUE (crashWasReported (&hosted)) << crashBoxes().joinIntoString ("\n");
        EXPECT_EQ (crashBoxes().size(), 1);

        // Before finishHosting(), which deletes the instance that the thread is calling.
        if (caller.joinable())
            caller.join();

        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));
        EXPECT_TRUE (instance->hasFailed());
        finishHosting();
    }
}

TEST_F (PluginHostTest, AChildKilledWhileAnEditPlaysARealLV2PluginShowsTheCrashBoxAndTheEditPlaysOn)
{
    const auto balance = scanIntoKnownList ("LV2", x42BalanceURI);

    // The effect comes from a package that need not be installed; the scan then finds nothing, and
    // there is nothing to test with.
    if (balance.fileOrIdentifier.isEmpty())
        GTEST_SKIP() << "x42-plugins is not installed";

    constexpr double seconds = 20.0;
    loud = writeSineFile (temp.folder.getChildFile ("loud20.wav"), seconds, rate, 0.25f);
    quiet = writeSineFile (temp.folder.getChildFile ("quiet20.wav"), seconds, rate, 0.125f);
    const auto full = render (makeEdit (false, true, VSTPlugin::create (balance)), seconds);
    const auto otherTrackOnly = render (makeEdit (false, false), seconds);
    const int frames = full.getNumSamples();
    TestCallouts::get().warningsShown.clear();

    auto& hosted = makeEdit (true, true, VSTPlugin::create (balance));
    auto* plugin = findExternalPlugin (hosted);
    auto* instance = hostedOf (hosted);
    ASSERT_NE (instance, nullptr);
    plugin->flushPluginStateToValueTree();
    // The whole tree of the plug-in as text, taken while the child is alive, for the comparison
    // after the crash.
    const auto savedPlugin = plugin->state.toXmlString();
    auto* track = plugin->getOwnerTrack();
    ASSERT_NE (track, nullptr);
    const int numTracks = hosted.getTracksOfType<AudioTrack>().size();
    const int pid = getManager()->getChildProcessId();
    constexpr int blocksBeforeKill = 20;
    killChildAfter (hosted, *instance, pid, blocksBeforeKill);
    ASSERT_FALSE (HasFatalFailure());

    const auto out = render (hosted, seconds);

    EXPECT_EQ (maxDifference (out, full, 0, blocksBeforeKill * 512), 0.0f);
    EXPECT_EQ (maxDifference (out, otherTrackOnly, frames - 5 * (int) rate, frames), 0.0f);
    EXPECT_TRUE (crashWasReported (&hosted)) << crashBoxes().joinIntoString ("\n");
    EXPECT_EQ (crashBoxes().size(), 1);

    // Nothing of the edit is lost: its tracks, the plug-in on its track and the
    // plug-in's state are as they were.
    EXPECT_EQ (hosted.getTracksOfType<AudioTrack>().size(), numTracks);
    // The same object as before, not an equal one made anew: the crash must not replace or remove
    // the plug-in in the edit.
    ASSERT_EQ (findExternalPlugin (hosted), plugin);
    EXPECT_EQ (plugin->getOwnerTrack(), track);
    plugin->flushPluginStateToValueTree();
    EXPECT_EQ (plugin->state.toXmlString(), savedPlugin);

    getManager()->restartChildProcess();
    ASSERT_TRUE (getManager()->isChildRunning());
    // The old instance was running when the child died, so it stays silent in the new one from the
    // first frame on.
    const auto again = render (hosted, seconds);
    EXPECT_EQ (maxDifference (again, otherTrackOnly, 0, frames), 0.0f);
}

TEST_F (PluginHostTest, TheDeviceManagerStopsTheCallThreadsOfTheChannel)
{
    // Without a manager there is nothing to stop, and none is made.
    PluginProcessManager::stopCallThreads();
    EXPECT_EQ (getManager(), nullptr);

    auto& hosted = makeEdit (true);
    ASSERT_NE (hostedOf (hosted), nullptr);
    auto* channel = getManager()->getChannel();
    ASSERT_NE (channel, nullptr);
    EXPECT_EQ (channel->getNumCallThreads(), SharedMemoryChannel::defaultNumCallThreads);

    // A device manager of the test's own. Updating its number of CPUs is expected to bring the
    // running channel's call threads to zero, whichever device manager it is.
    DeviceManager devices;
    devices.updateNumberOfCpus();
    EXPECT_EQ (channel->getNumCallThreads(), 0);

    // The plug-in plays on: its blocks do not need the call threads.
    const auto out = render (hosted, 1.0);
    EXPECT_GT (peakOf (out, 0, 0, out.getNumSamples()), 0.1f);
}

//==============================================================================
namespace
{
    /** A window state whose window is a plain component, kept when hidden if asked. */
    struct TestWindowState  : public PluginWindowState
    {
        // Decides what hiding does: false lets the window be deleted, true keeps it, which is how
        // the test gets a window that exists but is not visible.
        bool keepsWindow = false;

        bool deletesWindowWhenHidden() override     { return ! keepsWindow; }

    protected:
        std::unique_ptr<juce::Component> createWindow() override     { return std::make_unique<juce::Component>(); }
    };

    struct ChildCallOutcome
    {
        // Starts as closed, so that a call that was never made cannot be taken for one that was
        // answered.
        CallResult result = CallResult::closed;
        juce::MemoryBlock reply;
    };

    // Adds the other direction: calls that the child makes and this process answers. They are sent
    // from a child's end opened in this process, so a test can send anything, including calls that
    // a sound child never makes, while the real child keeps running.
    class ChildCallTest  : public PluginHostTest
    {
    protected:
        /** Makes a call of the child on the running channel, from a child's end of its
            own in this process and a thread of its own; this thread runs the message
            loop meanwhile unless told not to. The reply is the rest of the call's
            argument area.
        */
        ChildCallOutcome callAsChild (ChildCall type, std::int64_t id, const std::function<void (MessageWriter&)>& arguments = {},
                                      bool runMessageLoop = true)
        {
            ChildCallOutcome outcome;
            std::atomic<bool> done { false };
            auto* channel = getManager()->getChannel();

            juce::String error;
            auto childEnd = channel->openChildEndForTests (error);
            EXPECT_NE (childEnd, nullptr) << error;

            if (childEnd == nullptr)
                return outcome;

            std::thread child ([&]
            {
                // Opened on the calling thread with its own time limit of 5 s, so the join further
                // down comes back even if nobody answers.
                SharedMemoryChannel::Call call (*childEnd, SharedMemoryChannel::noLane, 5000);

                if (call.isOpen())
                {
                    MessageWriter w (call.getRequestData(), call.getCapacity());

                    if (arguments)
                        arguments (w);

                    outcome.result = call.send (type, id);

                    // The reply lies in the shared segment and belongs to the call, so it is
                    // copied while the call object still exists.
                    if (outcome.result == CallResult::done)
                        outcome.reply.append (call.getReplyData(), call.getReplySize());
                }
                else
                {
                    outcome.result = call.getResult();
                }

                done = true;
            });

            // Some calls are answered with the help of the message thread, which this is, so it
            // has to pump while the other thread waits. With runMessageLoop false it goes straight
            // to the join, and then only a call that needs no message thread can be answered.
            if (runMessageLoop)
                waitFor ([&] { return done.load(); }, 10000);

            child.join();
            return outcome;
        }

        static bool boolReply (const ChildCallOutcome& o)
        {
            // A bool travels as one byte that is 0 or 1, and what follows it in the reply is not
            // looked at. The checks do not stop the test; an answer that is too short counts as
            // false.
            EXPECT_EQ (o.result, CallResult::done);
            EXPECT_GE (o.reply.getSize(), 1u);
            EXPECT_LE ((int) o.reply[0], 1);
            return o.reply.getSize() >= 1 && o.reply[0] == 1;
        }

        HostedPluginInstance& startHosted()
        {
            auto* hosted = hostedOf (makeEdit (true));
            EXPECT_NE (hosted, nullptr);
            return *hosted;
        }
    };
}

TEST_F (ChildCallTest, WindowBoundsAndTheWindowFlagCrossTheChannel)
{
    auto& e = makeEdit (true);
    auto* hosted = hostedOf (e);
    ASSERT_NE (hosted, nullptr);
    auto& windowState = findExternalPlugin (e)->windowState;
    const auto id = hosted->getHostedID();

    const auto bounds = callAsChild (ChildCall::setLastWindowBounds, id, [] (MessageWriter& w)
    {
        for (std::int32_t v : { -40, 25, 640, 480 })
            w.write (v);
    });
    EXPECT_EQ (bounds.result, CallResult::done);
    // The call is answered before the bounds are necessarily stored, so the new value is waited
    // for.
    ASSERT_TRUE (waitFor ([&] { return windowState.lastBounds == juce::Rectangle<int> (-40, 25, 640, 480); }, 5000));

    auto readBounds = [&] (std::int64_t whose)
    {
        const auto o = callAsChild (ChildCall::getLastWindowBounds, whose);
        EXPECT_EQ (o.result, CallResult::done);
        MessageReader r (static_cast<const char*> (o.reply.getData()), o.reply.getSize());
        // Read into named values first, because declarations are carried out from left to right,
        // whereas the order in which a function's arguments are evaluated is not fixed, and the
        // numbers could change places.
        const auto x = r.read<std::int32_t>(), y = r.read<std::int32_t>(), w = r.read<std::int32_t>(), h = r.read<std::int32_t>();
        EXPECT_FALSE (r.hasFailed());
        return juce::Rectangle<int> (x, y, w, h);
    };

    EXPECT_EQ (readBounds (id), juce::Rectangle<int> (-40, 25, 640, 480));
    // An id that belongs to no plug-in gets empty bounds and not an error. A child may ask about a
    // plug-in that has just gone, so that does not count as breaking the rules, and the child runs
    // on.
    EXPECT_EQ (readBounds (id + 1), juce::Rectangle<int>());

    EXPECT_FALSE (boolReply (callAsChild (ChildCall::getWindowFlag, id)));
    EXPECT_EQ (callAsChild (ChildCall::setWindowFlag, id, [] (MessageWriter& w) { w.write ((std::uint8_t) 1); }).result, CallResult::done);
    EXPECT_TRUE (windowState.hostedWindowFlag);
    EXPECT_TRUE (boolReply (callAsChild (ChildCall::getWindowFlag, id)));
    EXPECT_FALSE (boolReply (callAsChild (ChildCall::getWindowFlag, id + 1)));
    EXPECT_TRUE (getManager()->isChildRunning());
}

TEST_F (ChildCallTest, ClosingFromTheChildClosesAShownWindowOnlyWhileItsStateLives)
{
    enum class Window { shown, hiddenAndKept, stateDeleted };
    // closed is what must be true of the window afterwards. A window that the user has only hidden
    // is kept, and a state that was deleted in the meantime must simply not be touched.
    struct Case { const char* name; Window window; bool byEscape; bool closed; };
    const Case cases[] = {
        { "shown, closed",           Window::shown,         false, true },
        { "shown, escape",           Window::shown,         true,  true },
        { "hidden by the user",      Window::hiddenAndKept, false, false },
        { "state deleted, escape",   Window::stateDeleted,  true,  false },
        { "state deleted, closed",   Window::stateDeleted,  false, false },
    };

    auto& hosted = startHosted();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = std::make_unique<TestWindowState>();
        state->keepsWindow = c.window == Window::hiddenAndKept;
        state->showAtOnce();

        if (c.window == Window::hiddenAndKept)
            state->getWindow()->setVisible (false);

        hosted.setWindowState (state.get(), 1);
        TestCallouts::get().hostedWindowKeys.clear();

        // The call is answered without the message thread; the closing is posted to it.
        const auto outcome = c.byEscape
            ? callAsChild (ChildCall::keyPressed, hosted.getHostedID(), [] (MessageWriter& w)
                           {
                               w.write ((std::int32_t) juce::KeyPress::escapeKey);
                               w.write ((std::int32_t) 0);
                               w.write ((std::int32_t) 27);
                           }, false)
            : callAsChild (ChildCall::closeWindowExplicitly, hosted.getHostedID(), {}, false);

        EXPECT_EQ (outcome.result, CallResult::done);

        if (c.byEscape)
        {
            EXPECT_TRUE (boolReply (outcome));
        }

        // The call has been answered but no message was handled yet, so the closing is still on
        // its way. Deleting the state at this point tests that the message finds out and does not
        // use the old pointer.
        if (c.window == Window::stateDeleted)
            state.reset();

        pumpMessageLoop (100);
        // Escape is used up by closing the window and is not passed on to the application's key
        // mappings.
        EXPECT_TRUE (TestCallouts::get().hostedWindowKeys.isEmpty());

        if (state != nullptr)
        {
            // Both are checked: that the user's closing was noted, and that the window itself has
            // gone.
            EXPECT_EQ (state->wasClosedByUser(), c.closed);
            EXPECT_EQ (state->getWindow() == nullptr, c.closed);
        }
    }

    EXPECT_TRUE (getManager()->isChildRunning());
}

TEST_F (ChildCallTest, OtherKeysAndKeyStatesReachTheApplicationsKeyMappings)
{
    auto& hosted = startHosted();
    auto& callouts = TestCallouts::get();

    // Both answers are tried, as a reply that is fixed would otherwise go unnoticed.
    for (bool answer : { false, true })
    {
        SCOPED_TRACE (answer);
        callouts.hostedWindowKeys.clear();
        callouts.hostedWindowKeyStates.clear();
        callouts.hostedWindowKeyAnswer = answer;
        callouts.hostedWindowKeyStateAnswer = answer;

        EXPECT_EQ (boolReply (callAsChild (ChildCall::keyPressed, hosted.getHostedID(), [] (MessageWriter& w)
                   {
                       w.write ((std::int32_t) 'a');
                       w.write ((std::int32_t) juce::ModifierKeys::shiftModifier);
                       w.write ((std::int32_t) 'A');
                   })), answer);

        // Exactly one key must have arrived, with its code, modifiers and character each in the
        // right place: 'a' is the key and 'A' the character typed with shift.
        ASSERT_EQ (callouts.hostedWindowKeys.size(), 1);
        EXPECT_EQ (callouts.hostedWindowKeys[0], juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 'A'));

        EXPECT_EQ (boolReply (callAsChild (ChildCall::keyStateChanged, hosted.getHostedID(),
                                           [] (MessageWriter& w) { w.write ((std::uint8_t) 1); })), answer);
        EXPECT_EQ (callouts.hostedWindowKeyStates, juce::Array<bool> (true));
    }
}

TEST_F (ChildCallTest, TheEditIsOnScreenUnlessItsShownNowhere)
{
    auto& e = makeEdit (true);
    auto* hosted = hostedOf (e);
    ASSERT_NE (hosted, nullptr);

    // An unknown plug-in counts as on screen, so the answer is false only when the plug-in's edit
    // is known and shown nowhere.
    struct Case { const char* name; bool knownPlugin; bool editShown; bool expected; };
    const Case cases[] = {
        { "no such plug-in",    false, false, true },
        { "the edit is shown",  true,  true,  true },
        { "the edit is hidden", true,  false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCallouts::get().editsShowing.clear();

        if (c.editShown)
            TestCallouts::get().editsShowing.add (e.getInstanceNumber());

        const auto id = c.knownPlugin ? hosted->getHostedID() : hosted->getHostedID() + 1;
        EXPECT_EQ (boolReply (callAsChild (ChildCall::isEditShowing, id)), c.expected);
    }
}

TEST_F (ChildCallTest, AMalformedCallOfTheChildIsRefusedAndEndsTheChild)
{
    // The type is an int because 60 is not one of the values of ChildCall; it is cast only when it
    // is sent.
    struct Case { const char* name; int type; std::function<void (MessageWriter&)> arguments; };
    // Each value is just outside what is allowed: a negative width, 0x110000, which is one above
    // the last Unicode character 0x10FFFF, and a bool of 7. In the last case the type itself is
    // unknown.
    const Case cases[] = {
        { "bounds of negative width", (int) ChildCall::setLastWindowBounds,
          [] (MessageWriter& w) { for (std::int32_t v : { 0, 0, -5, 10 }) w.write (v); } },
        { "a character outside Unicode", (int) ChildCall::keyPressed,
          [] (MessageWriter& w) { w.write ((std::int32_t) 'a'); w.write ((std::int32_t) 0); w.write ((std::int32_t) 0x110000); } },
        { "a flag that is not a bool", (int) ChildCall::keyStateChanged,
          [] (MessageWriter& w) { w.write ((std::uint8_t) 7); } },
        { "an unknown call", 60, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& hosted = startHosted();
        const int pid = getManager()->getChildProcessId();
        TestCallouts::get().hostedWindowKeyStates.clear();

        // The outcome is not checked, because ending the child may close the channel before the
        // caller gets its answer.
        callAsChild ((ChildCall) c.type, hosted.getHostedID(), c.arguments);

        EXPECT_TRUE (waitFor ([pid] { return childWasReaped (pid); }, 5000));
        EXPECT_TRUE (logger.contains ("The plugin host sent a malformed message"));
        EXPECT_FALSE (getManager()->isChildRunning());
        // The refused flag must not have reached the application before the call was found to be
        // malformed.
        EXPECT_TRUE (TestCallouts::get().hostedWindowKeyStates.isEmpty());
        finishHosting();
    }
}

TEST_F (ChildCallTest, ParameterChangesPositionsTempoAndAutomationStateAreAnsweredOnTheChannel)
{
    auto& e = makeEdit (true);
    auto* hosted = hostedOf (e);
    ASSERT_NE (hosted, nullptr);
    const auto id = hosted->getHostedID();

    // A value that the plug-in set in the child reaches the hosted parameter.
    int gainIndex = -1;

    // The parameter is looked up by name, as its position in the list is not fixed by the
    // plug-in's "Gain" alone.
    for (int i = 0; i < hosted->getParameters().size(); ++i)
        if (hosted->getParameters()[i]->getName (100) == "Gain")
            gainIndex = i;

    ASSERT_GE (gainIndex, 0);
    EXPECT_EQ (callAsChild (ChildCall::parameterChanged, id, [&] (MessageWriter& w) { w.write ((std::int32_t) gainIndex); w.write (0.25f); }).result,
               CallResult::done);
    EXPECT_FLOAT_EQ (hosted->getParameters()[gainIndex]->getValue(), 0.25f);

    // The play head's position goes into a block of the memory pool.
    struct FixedPlayHead  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            p.setBpm (97.0);
            p.setTimeInSamples (4410);
            p.setIsPlaying (true);
            return p;
        }
    } playHead;

    // The instance keeps a plain pointer to this local object; it is set back to null further
    // down, before the object goes.
    hosted->setPlayHead (&playHead);
    juce::String error;
    auto childEnd = getManager()->getChannel()->openChildEndForTests (error);
    ASSERT_NE (childEnd, nullptr);
    // The child takes the block and passes its number with the call; the parent writes the
    // position into it. Valid numbers start at 1, and 0 is among the refused ones below.
    const int slot = childEnd->takeMemoryBlock();
    ASSERT_GE (slot, 1);

    auto askPosition = [&] (std::int64_t whose, std::int32_t slotIndex)
    {
        return boolReply (callAsChild (ChildCall::getPlayHeadPosition, whose, [slotIndex] (MessageWriter& w) { w.write (slotIndex); }));
    };

    ASSERT_TRUE (askPosition (id, slot));
    std::size_t capacity = 0;
    juce::AudioPlayHead::CurrentPositionInfo info;
    // The position is stored as a plain CurrentPositionInfo, so its bytes can be copied out. It
    // must show the values that the fixed play head gives.
    std::memcpy (&info, childEnd->getMemoryBlockData (slot, capacity), sizeof (info));
    EXPECT_EQ (info.bpm, 97.0);
    EXPECT_EQ (info.timeInSamples, 4410);
    EXPECT_TRUE (info.isPlaying);

    // Below, before and just after the valid numbers, which end at numPoolSlots - 1. These are
    // answered with false and do not end the child.
    for (auto badSlot : { 0, -1, SharedMemoryChannel::numPoolSlots })
        EXPECT_FALSE (askPosition (id, badSlot)) << badSlot;

    EXPECT_FALSE (askPosition (id + 1, slot));
    // A known plug-in without a play head is also answered with false, like an unknown one.
    hosted->setPlayHead (nullptr);
    EXPECT_FALSE (askPosition (id, slot));
    childEnd->releaseMemoryBlock (slot);

    // The tempo at a sample position: the last setting that starts at or before it.
    auto tempoAt = [&] (std::int64_t whose, std::int64_t position)
    {
        const auto o = callAsChild (ChildCall::getTempoAt, whose, [position] (MessageWriter& w) { w.write (position); });
        EXPECT_EQ (o.result, CallResult::done);
        MessageReader r (static_cast<const char*> (o.reply.getData()), o.reply.getSize());
        return r.read<std::int64_t>();
    };

    auto& tempos = e.getTempoSequence();
    tempos.getTempo (0)->set (0, 90.0, 0.0f, false);
    auto second = tempos.insertTempo (4.0, nullptr);
    ASSERT_NE (second, nullptr);
    second->set (8, 60.0, 0.0f, false);
    // Brings the start times up to date, because the test works out its sample positions from the
    // second tempo's start.
    tempos.flushPendingUpdates();
    ASSERT_EQ (tempos.getNumTempos(), 2);
    const auto secondStart = tempos.getTempo (1)->getStartTime();

    // Positions are at the audio device's rate, 44100 without one.
    auto* devices = DeviceManager::getInstanceIfExists();
    // The positions below are worked out at the same rate that the answer uses. Where an audio
    // device is open, that can differ from the rate of the renders.
    const double deviceRate = devices != nullptr && devices->currentSampleRate.load() > 0.0 ? devices->currentSampleRate.load() : 44100.0;

    ASSERT_GT (secondStart, 1.0);

    EXPECT_EQ (tempoAt (id, 44100), 900000);
    // Half a second on either side of the second tempo. Answers are in ten-thousandths of a beat
    // per minute: 90 comes back as 900,000 and 60 as 600,000.
    EXPECT_EQ (tempoAt (id, (std::int64_t) ((secondStart - 0.5) * deviceRate)), 900000) << deviceRate;
    EXPECT_EQ (tempoAt (id, (std::int64_t) ((secondStart + 0.5) * deviceRate)), 600000) << deviceRate;
    EXPECT_EQ (tempoAt (id + 1, 44100), 0);

    // The automation modes of the edit.
    struct Modes { bool read, write; std::int32_t expected; };
    // The expected number is 1, plus 1 when reading, plus 2 when writing, so reading and writing
    // together make 4.
    const Modes modes[] = { { false, false, 1 }, { true, false, 2 }, { false, true, 3 }, { true, true, 4 } };
    auto& records = getAutomationRecordManager (e);

    for (auto& m : modes)
    {
        records.setReadingAutomation (m.read);

        // Writing can only be toggled, not set, so it is toggled just when it differs from what
        // the case needs.
        if (records.isWritingAutomation() != m.write)
            records.toggleWritingAutomation();

        const auto o = callAsChild (ChildCall::getAutomationState, id);
        MessageReader r (static_cast<const char*> (o.reply.getData()), o.reply.getSize());
        EXPECT_EQ (r.read<std::int32_t>(), m.expected) << m.read << m.write;
    }

    const auto unknown = callAsChild (ChildCall::getAutomationState, id + 1);
    MessageReader r (static_cast<const char*> (unknown.reply.getData()), unknown.reply.getSize());
    // Zero stands apart from the four modes and says that no such plug-in is known.
    EXPECT_EQ (r.read<std::int32_t>(), 0);
    EXPECT_TRUE (getManager()->isChildRunning());
}
