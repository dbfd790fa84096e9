// A wave input's instance on its own: the input gain, the live-input node's timing and
// backlog rules, a one-channel input, the trigger and start padding of a recording, a full
// queue, closing a file whose audio cannot be written, and the retrospective buffer's capacity.

#include "quorvelle_RecordingTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Runs instances without an audio callback: a test hands in blocks and renders the node
    // itself, so the order of input and output is fixed. Tests declare the device before the
    // instance and the instance before its node, so that they are destroyed in the reverse order.
    struct WaveInputInstanceTest  : public ProjectRecordingTest
    {
        /** An input of its own (not in the device manager's list) on the edit's context. */
        std::unique_ptr<WaveInputDevice> makeInput (int left, int right)
        {
            // Callers dereference the playback context right after this call, so it is allocated
            // here. A right channel of -1 makes an input of one channel.
            transport().ensureContextAllocated (false);
            return std::make_unique<WaveInputDevice> ("Instance test input " + juce::String (left) + juce::String (right),
                                                      TRANS("Wave Audio Input"), left, right, InputDevice::waveDevice);
        }

        /** Hands one block of constant values to the instance, as the audio callback does. */
        static void accept (WaveInputDeviceInstance& i, float left, float right, int n = blockSize)
        {
            // Two device channels are passed even to a one-channel input, which has to pick its
            // own by index. The arrays live only for the duration of the call.
            std::vector<float> a ((size_t) n, left), b ((size_t) n, right);
            const float* chans[] = { a.data(), b.data() };
            i.acceptInputBuffer (chans, 2, n, nullptr, nullptr, 0.0, true);
        }

        /** Renders one block of the node into two channels. */
        juce::AudioBuffer<float> render (AudioNode& node)
        {
            juce::AudioBuffer<float> out (2, blockSize);
            // Starts from silence, so a node that adds nothing reads as 0 and not as leftover
            // memory.
            out.clear();
            // The stream time is the same first block on each call. What the live node returns
            // depends on the blocks queued before it and on its clock.
            AudioRenderContext rc { transport().playbackContext->playHead, { 0.0, blockSize / sampleRate }, &out, 0, blockSize };
            node.renderOver (rc);
            return out;
        }

        static void prepare (AudioNode& node)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = sampleRate;
            info.blockSizeSamples = blockSize;
            node.prepareAudioNodeToPlay (info);
        }

        /** True when every sample of the channel is the value. */
        static bool allEqual (const juce::AudioBuffer<float>& b, int channel, float value)
        {
            // Compares exactly, without a tolerance, so it suits values that must pass through
            // unchanged.
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (b.getSample (channel, i) != value)
                    return false;

            return true;
        }
    };
}

TEST_F (WaveInputInstanceTest, TheInputGainScalesTheBlockAndAGainOfNothingClearsIt)
{
    struct Case { float gainDb, expectedLeft; };

    // Gains very close to 0 dB must leave the samples alone: 0.005 dB, if applied, would turn 0.5
    // into about 0.50029. At -6 dB the factor is 10 to the power -0.3, about 0.501, giving about
    // 0.2506.
    for (auto c : { Case { 0.0f, 0.5f }, Case { 0.005f, 0.5f }, Case { -0.005f, 0.5f },
                    Case { -6.0f, 0.5f * std::pow (10.0f, -0.3f) }, Case { -1000.0f, 0.0f } })
    {
        SCOPED_TRACE (c.gainDb);
        auto input = makeInput (0, 1);
        input->inputGainDb = c.gainDb;
        WaveInputDeviceInstance instance (*input, *transport().playbackContext);
        std::unique_ptr<AudioNode> node (instance.createLiveInputNode());
        prepare (*node);

        accept (instance, 0.5f, -0.25f);
        const auto out = render (*node);
        EXPECT_NEAR (out.getSample (0, 0), c.expectedLeft, 1.0e-7f);
        // The right input of -0.25 is -0.5 times the left one, so its expected value follows from
        // the left. Reading the last sample here and the first above covers both ends of the
        // block.
        EXPECT_NEAR (out.getSample (1, blockSize - 1), -0.5f * c.expectedLeft, 1.0e-7f);

        if (c.expectedLeft == 0.5f)
        {
            EXPECT_TRUE (allEqual (out, 0, 0.5f) && allEqual (out, 1, -0.25f)) << "the samples were changed";
        }
    }
}

TEST_F (WaveInputInstanceTest, TheLiveNodeDropsStaleInputAndABacklogOfMoreThanOneBlock)
{
    // Blocks of input (values 1, 2, 3 ...) arrive before each render; the clock advances by
    // the gap before the first render.
    struct Case { int blocksBefore; juce::uint32 gapMs; float firstRender, secondRender; };

    for (auto c : { Case { 1, 10, 1.0f, 0.0f },     // one block in, one out, nothing left
                    Case { 2, 10, 1.0f, 2.0f },     // one block behind: kept
                    Case { 3, 10, 1.0f, 0.0f },     // two behind: the backlog goes
                    Case { 1, 200, 0.0f, 0.0f } })  // not rendered for 200 ms: stale
    {
        SCOPED_TRACE (juce::String (c.blocksBefore) + " " + juce::String ((int) c.gapMs));
        auto input = makeInput (0, 1);
        WaveInputDeviceInstance instance (*input, *transport().playbackContext);
        // The cast gives access to the node's clock function, which the AudioNode base pointer
        // does not offer.
        std::unique_ptr<WaveInputDeviceInstance::InputAudioNode> node (
            dynamic_cast<WaveInputDeviceInstance::InputAudioNode*> (instance.createLiveInputNode()));
        ASSERT_NE (node, nullptr);
        juce::uint32 clock = 1000;
        // The clock is replaced before the node is prepared, so that no real time enters the
        // measurement and the gaps below are exact.
        node->now = [&clock] { return clock; };
        prepare (*node);

        for (int b = 1; b <= c.blocksBefore; ++b)
            accept (instance, (float) b, (float) b);

        clock += c.gapMs;
        // With three blocks queued, this render returns the first and discards the other two, so
        // the next one is silent. With two queued, the single block left over is kept and comes
        // out next.
        EXPECT_TRUE (allEqual (render (*node), 0, c.firstRender));
        clock += 10;
        EXPECT_TRUE (allEqual (render (*node), 1, c.secondRender));

        // Input that arrives afterwards is heard at once.
        accept (instance, 0.75f, 0.75f);
        // Ten milliseconds is a normal gap. The node must have recovered from whatever it dropped
        // above, with no old block coming out ahead of the new one.
        clock += 10;
        EXPECT_TRUE (allEqual (render (*node), 0, 0.75f));
    }
}

TEST_F (WaveInputInstanceTest, AnInputWithoutItsSecondChannelMonitorsAndRecordsOneChannel)
{
    auto input = makeInput (0, -1);
    ASSERT_EQ (input->getNumChannels(), 1);
    WaveInputDeviceInstance instance (*input, *transport().playbackContext);
    std::unique_ptr<AudioNode> node (instance.createLiveInputNode());
    prepare (*node);

    // The one channel reaches both outputs.
    accept (instance, 0.5f, -0.25f);
    // The -0.25 on the second device channel must not show up: the right output repeats the left.
    const auto out = render (*node);
    EXPECT_TRUE (allEqual (out, 0, 0.5f));
    EXPECT_TRUE (allEqual (out, 1, 0.5f));

    // An empty result means success; otherwise the string is the error, which the assertion
    // prints.
    ASSERT_EQ (instance.prepareToRecord (blockSize, false, 0.0, 0.0, sampleRate), juce::String());
    const auto file = instance.getRecordingFile();

    // The first block is silent and still belongs in the file, because the default trigger of -50
    // dB does not wait for a level. The 0.9 on the unused channel would stand out if it were
    // recorded.
    for (int b = 0; b < 8; ++b)
        accept (instance, 0.125f * (float) (b % 4), 0.9f);

    instance.closeRecordingFile();
    juce::WavAudioFormat wav;
    auto reader = quorvelle_test::createReaderFor (wav, file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 8 * blockSize);

    juce::AudioBuffer<float> samples (1, 8 * blockSize);
    reader->read (&samples, 0, 8 * blockSize, 0, true, false);

    // Reads one sample inside each block, which shows the order as well as the content. Multiples
    // of 0.125 are stored exactly in a 24-bit file, so no tolerance is needed.
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ (samples.getSample (0, b * blockSize + 7), 0.125f * (float) (b % 4)) << b;

    // The reader holds the file open, which on some platforms would prevent its deletion, so it
    // goes first.
    reader.reset();
    instance.discardRecordings();
    EXPECT_FALSE (file.exists());
}

TEST_F (WaveInputInstanceTest, TheRetrospectiveBufferKeepsItsCapacityLessOneAndDropsTheOldest)
{
    RetrospectiveRecordBuffer retro (30.0);
    // Thirty seconds at 48000 Hz make 1,440,000 samples.
    retro.setShape (1, 48000.0);
    EXPECT_EQ (retro.capacity, 1440000);

    // 1,500,000 samples of a count in blocks of 1000: the oldest 60,001 are gone.
    juce::AudioBuffer<float> block (1, 1000);
    int written = 0;

    while (written < 1500000)
    {
        // The sample values are their own positions. A float holds whole numbers exactly up to
        // 16,777,216, so the count stays exact up to 1,500,000.
        for (int i = 0; i < 1000; ++i)
            block.setSample (0, i, (float) (written + i));

        retro.writeBlock (block, 1000, written / 48000.0, 48000.0);
        written += 1000;
    }

    // One place of the queue stays free, as otherwise full and empty would look alike. The oldest
    // sample left is therefore number 60,001.
    ASSERT_EQ (retro.fifo->getNumReady(), 1439999);
    juce::AudioBuffer<float> first (1, 2);
    ASSERT_TRUE (retro.fifo->read (first, 0, 2));
    EXPECT_EQ (first.getSample (0, 0), (float) (1500000 - 1439999));
    EXPECT_EQ (first.getSample (0, 1), (float) (1500000 - 1439998));

    // A block as long as the whole capacity is not kept.
    RetrospectiveRecordBuffer tiny (0.01);
    juce::AudioBuffer<float> big (1, 480);
    big.clear();
    // This buffer had no setShape call, so writeBlock has to take the shape from the block: 0.01 s
    // at 48000 Hz gives 480 places, of which 479 can be filled.
    tiny.writeBlock (big, 480, 0.0, 48000.0);
    EXPECT_EQ (tiny.capacity, 480);
    EXPECT_EQ (tiny.fifo->getNumReady(), 0);
    tiny.writeBlock (big, 479, 0.01, 48000.0);
    EXPECT_EQ (tiny.fifo->getNumReady(), 479);
}

TEST_F (WaveInputInstanceTest, AStoppedEditKeepsItsLastPlayedTimeAndCountsTheSecondsSinceStopping)
{
    RetrospectiveRecordBuffer retro (30.0);
    retro.setShape (1, 48000.0);
    const ProjectItemID id (7, 9), other (7, 10);
    // The entry is made by hand because updatePosition changes existing entries and adds none. An
    // edit time of -1 means that no position has been seen yet.
    retro.positions.emplace (id, RetrospectiveRecordBuffer::Position());
    EXPECT_DOUBLE_EQ (retro.positions[id].editTime, -1.0);

    retro.updatePosition (id, true, 12.5, 480);

    // While stopped, the 99.0 passed in must be ignored. The count grows by 480 / 48000 = 0.01 s
    // per block, so 1000 blocks make 10 s.
    for (int b = 0; b < 1000; ++b)
        retro.updatePosition (id, false, 99.0, 480);

    EXPECT_DOUBLE_EQ (retro.positions[id].editTime, 12.5);
    EXPECT_NEAR (retro.positions[id].secondsSinceStopped, 10.0, 1.0e-9);

    // Moving again starts the count afresh; an edit without an entry gets none.
    retro.updatePosition (id, true, 13.0, 480);
    EXPECT_DOUBLE_EQ (retro.positions[id].secondsSinceStopped, 0.0);
    retro.updatePosition (other, true, 1.0, 480);
    // Uses count because operator[] would itself insert the missing entry.
    EXPECT_EQ (retro.positions.count (other), 0u);
}

TEST_F (WaveInputInstanceTest, TheTriggerLevelDecidesWhichBlockTheFileBeginsWith)
{
    // A block at -60 dB, then one at -40 dB.
    struct Case { float triggerDb; size_t expectedSamples; float firstValue; };

    // At -50 dB the trigger is off, so even the -60 dB block is recorded. At -49 dB the file
    // begins with the -40 dB block, and at -30 dB neither block is loud enough and the file stays
    // empty.
    for (auto c : { Case { -50.0f, 2 * blockSize, 0.001f }, Case { -49.0f, blockSize, 0.01f },
                    Case { -30.0f, 0, 0.0f } })
    {
        SCOPED_TRACE (c.triggerDb);
        auto input = makeInput (0, 1);
        input->recordTriggerDb = c.triggerDb;
        WaveInputDeviceInstance instance (*input, *transport().playbackContext);
        ASSERT_EQ (instance.prepareToRecord (blockSize, false, 0.0, 0.0, sampleRate), juce::String());
        const auto file = instance.getRecordingFile();

        accept (instance, 0.001f, 0.001f);
        accept (instance, 0.01f, 0.01f);
        EXPECT_EQ (instance.getRecordingContext()->triggered, c.expectedSamples > 0);
        instance.closeRecordingFile();

        const auto samples = readFile (file);
        ASSERT_EQ (samples.size(), c.expectedSamples);

        // Calling front on an empty vector is undefined, and the -30 dB case has no samples.
        if (! samples.empty())
        {
            EXPECT_NEAR (samples.front(), c.firstValue, 1.0e-6f);
        }

        instance.discardRecordings();
    }
}

TEST_F (WaveInputInstanceTest, AFirstBlockThatArrivesLateIsPrecededBySilenceLessTheLatency)
{
    // Recording from 0 with 10 ms to make up for; the first block belongs at 0.3 s.
    auto input = makeInput (0, 1);
    input->manualAdjustMs = 10.0;
    WaveInputDeviceInstance instance (*input, *transport().playbackContext);
    // The play head is placed before recording is prepared, so the first block arrives 0.3 s after
    // the requested start of 0.
    transport().playbackContext->playHead.setPosition (0.3);
    ASSERT_EQ (instance.prepareToRecord (blockSize, false, 0.0, 0.0, sampleRate), juce::String());
    const auto file = instance.getRecordingFile();

    accept (instance, 0.5f, 0.5f);
    instance.closeRecordingFile();

    const auto samples = readFile (file);
    // The two times are rounded to samples separately and then subtracted. At 44100 Hz that would
    // be 13230 - 441 = 12789 samples of silence.
    const size_t silence = (size_t) (juce::roundToInt (0.3 * sampleRate) - juce::roundToInt (0.01 * sampleRate));
    ASSERT_EQ (samples.size(), silence + blockSize);

    // A fatal assertion stops at the first wrong sample; a shift of the audio would otherwise
    // report thousands of failures.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ (samples[i], i < silence ? 0.0f : 0.5f) << i;

    instance.discardRecordings();
}

TEST_F (WaveInputInstanceTest, AFullQueueDropsTheBlockTellsTheUserAndKeepsWhatCameBefore)
{
    CapturingLogger log;
    const auto file = temp.folder.getChildFile ("overrun.wav");
    auto& formats = *AudioFileFormatManager::getInstance();

    {
        // The inner scope ends the context before the file is read back.
        RecordingContext context (file, nullptr);
        context.writer = std::make_unique<AudioFileWriter> (AudioFile (file), formats.formatWav.get(), 1, sampleRate, 24,
                                                            juce::StringPairArray(), 0);
        ASSERT_TRUE (context.writer->isOpen());
        context.allocateFifo (1, 0.0);   // the smallest queue: 4096 samples, of which 4095 hold audio

        // Seven blocks fit; the eighth finds no room before the thread has run.
        juce::AudioBuffer<float> block (1, blockSize);

        // With blocks of 512 samples, seven take 3584 of the 4095 places and the eighth would need
        // 4096. The values rise by 0.125 per block, so the last one kept is 0.875 and a wrongly
        // kept eighth would show as 1.0.
        for (int b = 0; b < 8; ++b)
        {
            juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.125f * (float) (b + 1), blockSize);
            context.addBlockToRecord (block, 0, blockSize);
        }

        EXPECT_TRUE (context.overrun.load());
        // A block that does not fit is dropped whole, not cut to the space left, so the count is a
        // full block.
        EXPECT_EQ (context.samplesDropped.load(), blockSize);

        auto* thread = WaveInputRecordingThread::getInstance();
        ASSERT_NE (thread, nullptr);
        // The context joins the thread only now. Had it been added earlier, the thread could have
        // emptied the queue between blocks and the overrun might not occur.
        thread->addContext (context);
        // The message comes from the recording thread's work, so the test has to keep pumping
        // until it appears.
        EXPECT_TRUE (pumpUntil ([] { return TestCallouts::get().bubbleErrors.joinIntoString ("|").contains ("Audio recording can't keep up!"); }))
            << TestCallouts::get().bubbleErrors.joinIntoString ("|");
        EXPECT_TRUE (log.contains ("*** ERROR: Audio recording can't keep up!"));
        // Closing succeeds despite the overrun: the result concerns the audio still queued, and
        // the seven blocks were written.
        EXPECT_TRUE (thread->closeFileWriter (context));
    }

    const auto samples = readFile (file);
    ASSERT_EQ (samples.size(), (size_t) (7 * blockSize));
    EXPECT_NEAR (samples.front(), 0.125f, 1.0e-6f);
    EXPECT_NEAR (samples.back(), 0.875f, 1.0e-6f);
}

TEST_F (WaveInputInstanceTest, ClosingAFileWhoseAudioCannotBeWrittenReturnsAndSaysWhatWasLost)
{
    // Queued audio that no running thread takes: closing waits no longer than it is given,
    // drops what is left, logs it and still leaves a readable (empty) file.
    CapturingLogger log;
    const auto file = temp.folder.getChildFile ("unwritten.wav");
    auto& formats = *AudioFileFormatManager::getInstance();
    auto* thread = WaveInputRecordingThread::getInstance();
    ASSERT_NE (thread, nullptr);
    // The context below is never added to the thread either, so nothing can take its queued block
    // while the close is waiting.
    ASSERT_EQ (thread->getNumContexts(), 0);

    RecordingContext context (file, nullptr);
    context.writer = std::make_unique<AudioFileWriter> (AudioFile (file), formats.formatWav.get(), 1, sampleRate, 24,
                                                        juce::StringPairArray(), 0);
    context.allocateFifo (1, 1.0);
    juce::AudioBuffer<float> block (1, blockSize);
    block.clear();
    context.addBlockToRecord (block, 0, blockSize);

    const auto started = juce::Time::getMillisecondCounter();
    // Gives up after 200 ms and returns false. The limit of two seconds below leaves room for a
    // slow machine but still catches a wait without end.
    EXPECT_FALSE (thread->closeFileWriter (context, 200));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);
    // The writer is released even on failure, which is what finishes the file so that it can be
    // opened below.
    EXPECT_EQ (context.writer, nullptr);
    EXPECT_EQ (context.samplesDropped.load(), blockSize);
    EXPECT_TRUE (log.contains ("its last " + juce::String (blockSize) + " samples were dropped")) << log.getLines().joinIntoString ("|");

    juce::WavAudioFormat wav;
    auto reader = quorvelle_test::createReaderFor (wav, file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 0);
}
