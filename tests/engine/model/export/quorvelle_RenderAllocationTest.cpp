// Counts heap allocations made by the rendering thread while a graph renders.
//
// This file replaces the global allocation functions of the test binary. They forward
// to the C library unchanged and only count while the calling thread's flag is set (or,
// for the mixer threads, while their count is switched on), so every other test runs as
// it would without them. The malloc family is counted too, because the framework's
// buffers and arrays allocate through it rather than new.

#include "quorvelle_AudioNodeTestNodes.h"
#include "quorvelle_PluginTestFilters.h"
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_CombiningAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MidiAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PlayHeadAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_BufferingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SubSampleWaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SpeedRampAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>

#include <cstdlib>
#include <new>
#include <functional>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Set by the thread that wants its own allocations counted. Being thread_local, it leaves out
    // what other threads allocate meanwhile. A constant initial value matters, since malloc runs
    // before the binary's dynamic initialisers do.
    thread_local bool countOnThisThread = false;
    // Runs on through the whole test binary and is not reset; tests take the difference between
    // two readings.
    std::atomic<long> allocationCount { 0 };

    // The kernel ids of the mixer threads whose allocations are counted.
    constexpr int maxCountedThreads = 16;
    // A test can't set the thread_local flag of a thread it does not run on, so the mixer threads
    // are recognised by id while this is on.
    std::atomic<bool> countOnMixerThreads { false };
    // Zero marks a free slot. It is no thread's id, so free slots match nobody.
    std::atomic<long> mixerThreadIds[maxCountedThreads] {};
    std::atomic<long> mixerThreadAllocationCount { 0 };

    // Called from inside malloc, so it must not allocate itself, or it would call itself without
    // end. It touches only atomics, a flag and a system call.
    inline void noteAllocation() noexcept
    {
        if (countOnThisThread)
            allocationCount.fetch_add (1, std::memory_order_relaxed);

        if (countOnMixerThreads.load (std::memory_order_relaxed))
        {
            // Asked of the kernel directly, because this is the number that names a thread's
            // folder in /proc/self/task, where startCountingOnMixerThreads() gets its ids. The
            // call is made only while the mixer count is on, which spares other tests its cost.
            const long tid = (long) ::syscall (SYS_gettid);

            for (auto& id : mixerThreadIds)
                if (id.load (std::memory_order_relaxed) == tid)
                    mixerThreadAllocationCount.fetch_add (1, std::memory_order_relaxed);
        }
    }

    // std::malloc is the counting version below, so one new adds two to the count. That does no
    // harm, as the tests ask only for zero or for a minimum. A size of 0 becomes 1 because new
    // must give a pointer that is not null, which malloc (0) need not.
    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    // Returns null on failure; the aligned operators below turn that into bad_alloc.
    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteAllocation();
        const auto a = (std::size_t) alignment;
        // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100
        // bytes aligned to 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
        return std::aligned_alloc (a, ((size == 0 ? 1 : size) + a - 1) / a * a);
    }
}

extern "C"
{
    // The C library's own entry points under their internal names. Calling malloc from the
    // replacement below would only lead back to the replacement.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)                   { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)    { noteAllocation(); return __libc_calloc (n, size); }
    // Counted on each call, even one that leaves the block where it is, since the caller can't
    // rely on that.
    void* realloc (void* p, std::size_t size)         { noteAllocation(); return __libc_realloc (p, size); }
    // Releasing memory is passed on without being counted, so a free on the rendering thread does
    // not show in these tests.
    void free (void* p)                               { __libc_free (p); }
}

void* operator new (std::size_t size)                                    { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                  { return allocateOrThrow (size); }
// The nothrow forms hand a null from malloc on to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept    { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept  { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                { if (auto* p = allocateAligned (size, a)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t size, std::align_val_t a)              { if (auto* p = allocateAligned (size, a)) return p; throw std::bad_alloc(); }
// The deletes can share std::free because the news above take their memory from malloc or
// aligned_alloc, and free accepts both. Sizes and alignments passed in are not needed.
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept           { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept         { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

using namespace quorvelle_test;

namespace
{
    /** Finds the mixer threads by name and counts their allocations from now on;
        returns how many were found.
    */
    int startCountingOnMixerThreads()
    {
        int n = 0;

        // Each folder here is one thread of the process, named by its kernel id, and its comm file
        // holds the thread's name followed by a line break, hence the trim(). Matches beyond the
        // sixteen slots are left out of both the list and the result.
        for (auto& t : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (t.getChildFile ("comm").loadFileAsString().trim() == "mixer" && n < maxCountedThreads)
                mixerThreadIds[n++] = t.getFileName().getLargeIntValue();

        // The ids are in place and the count is back at zero before counting is switched on, so a
        // run starts clean of the one before.
        mixerThreadAllocationCount = 0;
        countOnMixerThreads = true;
        return n;
    }

    void stopCountingOnMixerThreads()
    {
        // Switched off before the ids are cleared. The count itself is kept, because the tests
        // read it after the stop.
        countOnMixerThreads = false;

        for (auto& id : mixerThreadIds)
            id = 0;
    }

    // Stands in for a clip as far as the MIDI node needs one: a level, a mute and a counted object
    // that the node can be given along with them.
    struct ClipValues : juce::ReferenceCountedObject
    {
        ClipValues()
        {
            level.referTo (state, "level", nullptr, -3.0f);
            mute.referTo (state, "mute", nullptr, false);
        }

        // Declared ahead of level and mute, which are constructed with it; members are initialised
        // in the order of declaration.
        CachedPropertyGroup properties;
        juce::ValueTree state { "CLIP" };
        CachedProperty<float> level { properties };
        CachedProperty<bool> mute { properties };
    };

    // One controller and sixteen notes, 40 to 55, starting 0.125 s apart and lasting 0.3 s, so
    // that up to three sound at once. The last two end at 2.05 s and 2.175 s, which means a loop
    // that jumps back at 2.0 s does so with notes still held.
    juce::MidiMessageSequence makeNotes()
    {
        juce::MidiMessageSequence s;
        s.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90).withTimeStamp (0.0));

        for (int i = 0; i < 16; ++i)
        {
            s.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100).withTimeStamp (i * 0.125));
            s.addEvent (juce::MidiMessage::noteOff (1, 40 + i).withTimeStamp (i * 0.125 + 0.3));
        }

        // Links each note-on with its note-off, so it has to follow the last addEvent().
        s.updateMatchedPairs();
        return s;
    }

    /** A stereo WAV file of 3 s of a quiet sine, released from the reader cache. */
    AudioFile writeWaveFile (const juce::File& file)
    {
        juce::AudioBuffer<float> b (2, 3 * 44100);

        // The second channel runs at twice the frequency of the first, so the two differ.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.2f * std::sin ((float) i * 0.05f * (float) (c + 1)));

        {
            juce::WavAudioFormat wav;
            // The writer owns the stream. Its destruction at the end of the block finishes the WAV
            // header and closes the file, which has to happen before the file is opened as an
            // AudioFile.
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
            w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        }

        AudioFile f (file);
        AudioFileManager::getInstance()->releaseFile (f);
        return f;
    }

    /** Every node kind of the graph: tracks of clips (audio files, generated audio and
        MIDI) in combining nodes, with fades and buffering, summed on the mixer threads in
        double precision, behind the play-head gate and the preview level tap. The
        sources that play throughout are listed in `busy`, and keep their processor busy
        long enough for the mixer to share its blocks out.
    */
    std::unique_ptr<AudioNode> makeGraph (juce::ReferenceCountedObjectPtr<ClipValues> clip,
                                          PreviewLevelSource::Ptr previewLevel, const AudioFile& waveFile,
                                          std::vector<NoiseSourceNode*>& busy)
    {
        // Nodes are handed to the node above them as they are made, so the returned pointer owns
        // the graph. The pointers in `busy` own nothing and are good only while that graph lives.
        auto* mixer = new MixerAudioNode (true, true);

        for (int t = 0; t < 12; ++t)
        {
            auto* track = new CombiningAudioNode();
            // Ends at 1.5 s while the next input starts at 1.0 s. A loop from 0 to 2 s therefore
            // passes a clip start, an overlap, a fade-out and a clip end each time round.
            track->addInput (0.0, 1.5, new FadeInOutAudioNode (new NoiseSourceNode (t), { 0.0, 0.2 }, { 1.2, 1.5 }, 2, 3, true));
            busy.push_back (new NoiseSourceNode (100 + t));
            busy.back()->busyMicroseconds = 6;
            track->addInput (1.0, 30.0, busy.back());
            // The twelve tracks share one clip object, and with it one level and one mute.
            track->addInput (0.0, 30.0, new MidiAudioNode (makeNotes(), { 0.0, 30.0 }, 1, clip->level, clip->mute, clip));

            // Tracks 0, 3, 6 and 9. Track 6, for example, starts its file at 0.6 s with an offset
            // of 0.3 s and loops the section from 0.5 to 1.25 s; tracks 3 and 9 play without a
            // loop section.
            if (t % 3 == 0)   // looped sections, offsets and the play head's loop jumps
                track->addInput (0.1 * t, 30.0, new WaveAudioNode (waveFile, { 0.1 * t, 30.0 }, 0.05 * t,
                                                                   t % 2 == 0 ? juce::Range<double> (0.5, 1.25) : juce::Range<double>(),
                                                                   1.0, nullptr, nullptr, nullptr, true, true));
            // Tracks 0, 4 and 8 go through a buffering node, so buffered and direct inputs meet in
            // one mix.
            mixer->addInput (t % 4 == 0 ? (AudioNode*) new BufferingAudioNode (track, 512) : track);
        }

        return std::make_unique<PreviewLevelAudioNode> (new PlayHeadAudioNode (mixer), previewLevel);
    }

    /** Renders numBlocks of the driver's blocks on a thread of its own and returns the
        allocations that thread made after its first block (which may prepare what the
        later ones need). afterEachBlock (when given) sees the driver after each block, on
        that thread.
    */
    long allocationsAfterTheFirstBlock (BlockDriver& driver, int numBlocks, const std::function<void()>& afterEachBlock = {})
    {
        // Counting starts at block 1, so numBlocks has to be at least 2 for the result to mean
        // anything.
        long allocations = -1;

        std::thread renderer ([&]
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == 1)
                {
                    // The starting value is taken on the renderer itself after block 0. What the
                    // main thread allocates to start the thread is not counted either, as its flag
                    // is off.
                    allocations = allocationCount.load();
                    countOnThisThread = true;
                }

                // clearQuick() empties the array but keeps its storage; giving the storage up
                // would make the next block allocate again.
                driver.midi.clearQuick();
                driver.renderBlock();

                // Runs with the flag still set, so whatever the callback allocates is counted as
                // well.
                if (afterEachBlock)
                    afterEachBlock();
            }

            countOnThisThread = false;
            allocations = allocationCount.load() - allocations;
        });

        renderer.join();
        return allocations;
    }
}

// A guard for the other tests here: if the replaced functions were not linked in or did not count,
// their zeros would mean nothing.
TEST (RenderAllocationTest, CounterSeesNewAndTheFrameworksBuffers)
{
    long seen = 0;

    std::thread ([&seen]
    {
        countOnThisThread = true;
        const long before = allocationCount.load();
        auto v = std::make_unique<std::vector<int>> (100);
        juce::AudioBuffer<float> b (2, 1000);
        juce::Array<int> a;
        a.add (1);
        seen = allocationCount.load() - before;
        countOnThisThread = false;
    }).join();

    // At least one each for the vector object, its 100 ints, the audio buffer's samples and the
    // array's first element.
    EXPECT_GE (seen, 4);
}

TEST (RenderAllocationTest, NoHeapAllocationOnTheRenderingThreadAfterTheFirstBlock)
{
    TestCallouts::get().numCpus = 4;
    MultiCPU::updateNumCPUs();
    // Four CPUs give three mixer threads beside the rendering one. They need a moment to start and
    // take their name, so the search is repeated for up to 2 s. It only checks that they can be
    // found; the count that matters starts after the first block.
    ASSERT_TRUE (pumpUntil ([] { return startCountingOnMixerThreads() == 3; }, 2000));
    stopCountingOnMixerThreads();

    juce::ReferenceCountedObjectPtr<ClipValues> clip (new ClipValues());
    PreviewLevelSource::Ptr previewLevel (new PreviewLevelSource());
    LevelWatcher previewWatcher, outputWatcher;
    previewLevel->measurer.addClient (previewWatcher);

    LevelMeasurer outputLevel;
    outputLevel.setMidiEnabled (true);
    outputLevel.addClient (outputWatcher);

    ScopedTempFolder temp;
    const auto waveFile = writeWaveFile (temp.folder.getChildFile ("clip.wav"));
    std::vector<NoiseSourceNode*> busySources;
    auto root = makeGraph (clip, previewLevel, waveFile, busySources);
    PlayHead playHead;
    BlockDriver driver (*root, playHead, 2, 128);
    driver.prepare();

    // The file players read from the cache's map from the first block on.
    auto& cache = AudioFileManager::getInstance()->cache;
    EXPECT_TRUE (pumpUntil ([&] { return cache.isFileMapped (waveFile); }, 5000));
    // Cleared after the wait, so that a read that failed before the file was mapped is not held
    // against the rendering.
    cache.readFailed = false;
    // 2 s are 88200 frames, or 689.06 blocks of 128, so the loop end falls inside a block rather
    // than between two.
    playHead.play (0.0, 2.0, true);   // loops, so blocks are split at the loop end

    constexpr int numBlocks = 20000;  // about 58 s of audio at 44.1 kHz
    long allocationsAfterFirstBlock = -1;
    int blocksWithMidi = 0;

    std::thread renderer ([&]
    {
        // Taken on the renderer, before its first block: a source then counts a render as made
        // elsewhere when a mixer thread ran it.
        for (auto* s : busySources)
            s->homeThread = juce::Thread::getCurrentThreadId();

        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == 1)
            {
                // Reads folders and files and so allocates; it therefore comes before this
                // thread's own flag is set.
                startCountingOnMixerThreads();
                allocationsAfterFirstBlock = allocationCount.load();
                countOnThisThread = true;
            }

            driver.midi.clearQuick();
            driver.renderBlock();
            // The meters are fed from the audio thread in playback too, so their work is inside
            // the count.
            outputLevel.processBuffer (driver.buffer, 0, 128);
            outputLevel.processMidi (driver.midi);

            if (! driver.midi.isEmpty())
                ++blocksWithMidi;
        }

        // The flag goes off first, so that winding up the mixer count can't add to this thread's
        // total.
        countOnThisThread = false;
        stopCountingOnMixerThreads();
        allocationsAfterFirstBlock = allocationCount.load() - allocationsAfterFirstBlock;
    });

    renderer.join();

    int rendersOnMixerThreads = 0;

    for (auto* s : busySources)
        rendersOnMixerThreads += s->numRendersOnOtherThreads.load();

    // Zero allocations would also come from a graph that did nothing. The checks after these two
    // show that threads, MIDI, audio and file reads were really at work.
    EXPECT_EQ (allocationsAfterFirstBlock, 0);
    EXPECT_EQ (mixerThreadAllocationCount.load(), 0);
    // The mixer threads really rendered. On a busy machine the mixer finds sharing slower
    // and shares only its probe blocks, so only "some" is certain.
    EXPECT_GT (rendersOnMixerThreads, 0);
    EXPECT_GT (blocksWithMidi, 100);                        // the MIDI clips really played
    EXPECT_GT (outputWatcher.levels[0].dB, -40.0f);         // and so did the audio
    EXPECT_GT (previewWatcher.levels[1].dB, -40.0f);
    EXPECT_FALSE (cache.readFailed.load());                 // every file read was delivered

    // The CPU count is shared by the whole test binary, so it goes back to one for the tests that
    // follow.
    TestCallouts::get().numCpus = 1;
    MultiCPU::updateNumCPUs();
}

namespace
{
    class PluginRenderAllocationTest  : public EditTest {};
}

TEST_F (PluginRenderAllocationTest, PluginChainsRenderWithoutHeapAllocation)
{
    SelectableUpdateTimer::createInstance();
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);
    auto& list = *tracks[0]->getFilterList();
    list.removeAllFilters();

    // An automated plug-in (sub-block node), a delaying one and a side-chained one.
    auto* automated = insertTestFilter<TestGainFilter> (list);
    auto* delaying = insertTestFilter<LatencyTestFilter> (list);
    auto* sidechained = insertTestFilter<TestGainFilter> (list);
    ASSERT_TRUE (automated != nullptr && delaying != nullptr && sidechained != nullptr);
    // Keeps the test filters' own record of their calls out of the measurement.
    automated->recordCalls = sidechained->recordCalls = false;

    auto* gain = automated->getAutomatableParameter (0);
    gain->getCurve().addPoint (0.0, 0.5f, 0.0f);
    gain->getCurve().addPoint (2.0, 1.5f, 0.0f);
    // The curve has to be turned into interpolated points before the parameter counts as
    // automated, which the next line relies on.
    automated->updateInterpolatedPoints();
    ASSERT_TRUE (automated->hasActiveAutomation());

    // The source is named by the track's number, a full stop and its name. The check after it
    // makes sure that the name was resolved to a track, as an unknown one would leave the side
    // chain untested.
    sidechained->setSidechainSourceByName ("2. " + tracks[1]->getName());
    ASSERT_TRUE (sidechained->sidechainSourceID.get().isValid());

    AudioNode* chain = new NoiseSourceNode (1, 2, true);

    // Each filter wraps the node built so far, so the last filter in the list ends up outermost.
    // Only the first is told that it is the first.
    for (auto* f : list.getFilters())
        chain = f->createAudioNode (chain, f == list.getFilters().getFirst());

    auto* mixer = new MixerAudioNode (false, false);
    mixer->addInput (chain);
    // Feeds the second track's signal under the id that the side-chained filter looks for. The
    // send and the receiving chain sit in the same mixer, so both run in each block.
    mixer->addInput (new SidechainSendAudioNode (new NoiseSourceNode (2), tracks[1]->itemID));
    std::unique_ptr<AudioNode> root (mixer);

    PlayHead playHead;
    BlockDriver driver (*root, playHead, 2, 512);
    driver.prepare();
    playHead.play (0.0, 3.0, true);

    EXPECT_EQ (allocationsAfterTheFirstBlock (driver, 3000), 0);
    // The automated filter runs 512 / 128 = 4 times per block, 12000 times in all, and the
    // side-chained one once per block. The figures include the first block, and they prove that no
    // filter was bypassed.
    EXPECT_EQ (automated->numApplied, 4 * 3000);   // four sub-blocks of 128 per block
    EXPECT_EQ (sidechained->numApplied, 3000);
    EXPECT_FALSE (automated->hasFailedWhileProcessing());
}

TEST (RenderAllocationTest, SpeedRampsOverTheResamplingPlayerAllocateNothing)
{
    ScopedTempFolder temp;
    const auto waveFile = writeWaveFile (temp.folder.getChildFile ("ramped.wav"));
    // The player is given the addresses of these two, so they are declared before it and outlive
    // the root node.
    const float gain = 0.8f, pan = 0.25f;
    auto* player = new SubSampleWaveAudioNode (waveFile, { 0.0, 3.0 }, 0.0, {}, 1.0, &gain, &pan, nullptr, true, true);
    SpeedRampAudioNode root (player, { 0.0, 1.0 }, { 2.0, 3.0 }, AudioFadeCurve::sCurve, AudioFadeCurve::convex);

    PlayHead playHead;
    BlockDriver driver (root, playHead, 2, 128);
    driver.prepare();

    auto& cache = AudioFileManager::getInstance()->cache;
    EXPECT_TRUE (pumpUntil ([&] { return cache.isFileMapped (waveFile); }, 5000));
    playHead.play (0.0, 3.0, true);   // every pass goes through both ramps

    long allocations = -1;
    float loudest = 0.0f;

    std::thread renderer ([&]
    {
        // The first block may still set things up, so it is rendered before the flag is set.
        driver.renderBlock (128, false);
        const long before = allocationCount.load();
        countOnThisThread = true;

        // 3000 blocks of 128 frames are about 8.7 s, which is nearly three passes of the 3 s loop.
        for (int block = 0; block < 3000; ++block)
        {
            driver.renderBlock (128, false);
            loudest = std::max (loudest, driver.buffer.getMagnitude (0, 128));
        }

        countOnThisThread = false;
        allocations = allocationCount.load() - before;
    });

    renderer.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (loudest, 0.05f);
}

TEST (RenderAllocationTest, StretchingAllocatesNothingAfterItIsPrepared)
{
    for (auto mode : { TimeStretcher::elastiquePro, TimeStretcher::elastiqueEfficient })
    {
        TimeStretcher ts;
        ts.initialise (44100.0, 512, 2, mode, {}, false);
        ts.setSpeedAndPitch (1.5f, 0.0f);

        // Both queues are made for the largest request the stretcher can have, with 2000 frames to
        // spare, so that neither has to grow while playing.
        AudioFifo input (2, ts.getMaxFramesNeeded() + 2000), output (2, ts.getMaxFramesNeeded() + 2000);
        juce::AudioBuffer<float> source (2, ts.getMaxFramesNeeded()), played (2, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (c, i, 0.3f * std::sin ((float) i * 0.06f + (float) c));

        long allocations = -1;
        int blocksPlayed = 0;

        std::thread audioThread ([&]
        {
            auto playBlocks = [&] (int numBlocks)
            {
                for (int b = 0; b < numBlocks; ++b)
                {
                    // Works by demand: as long as less than a block is ready, the stretcher says
                    // how much input it wants, the input is topped up by just the missing part,
                    // and the result joins the output queue. One pass may give less or more than
                    // 512 frames; the rest waits for the next block.
                    while (output.getNumReady() < 512)
                    {
                        const int need = ts.getFramesNeeded();

                        // With 300 frames left and 1000 needed, 700 are written. That can't run
                        // past the end of `source`, which is as long as the largest need.
                        if (input.getNumReady() < need)
                            input.write (source, 0, need - input.getNumReady());

                        ts.processData (input, need, output);
                    }

                    output.read (played, 0, 512);
                    ++blocksPlayed;
                }
            };

            // Twenty blocks go uncounted before the measurement starts, to let the stretcher get
            // going.
            playBlocks (20);
            const long before = allocationCount.load();
            countOnThisThread = true;

            // The flag stays on over the reset and the new settings below, since these too happen
            // on the audio thread.
            playBlocks (400);

            // A seek, as a preview does it, and a change of speed and pitch.
            ts.reset();
            ts.setSpeedAndPitch (1.25f, 2.0f);
            playBlocks (400);

            countOnThisThread = false;
            allocations = allocationCount.load() - before;
        });

        audioThread.join();
        EXPECT_EQ (allocations, 0) << (int) mode;
        // 20 + 400 + 400 blocks. Anything less would mean that the playing stopped early.
        EXPECT_EQ (blocksPlayed, 820);
    }
}

//==============================================================================
namespace
{
    class EffectRenderAllocationTest  : public ProjectTest {};

    /** Something that changes between blocks while a built-in effect plays. */
    using BlockChange = std::function<void (AudioFilter&, int block)>;

    // Compares the parameter's id, not its shown name. It gives null when there is no match, and
    // the changes below use the result directly, so their ids have to be exact.
    AutomatableParameter* findEffectParameter (AudioFilter& f, const juce::String& id)
    {
        for (int i = 0; i < f.getNumAutomatableParameters(); ++i)
            if (f.getAutomatableParameter (i)->getParamID() == id)
                return f.getAutomatableParameter (i);

        return nullptr;
    }

    // The -1 keeps a run that measured nothing from passing as one without allocations.
    struct PlayedBlocks { long allocations = -1; float loudest = 0.0f; };

    /** Plays 1500 blocks of sines (512 samples at 44.1 kHz) through a prepared plug-in on a
        thread of its own and counts the heap allocations of every block after the first:
        those of applyToBuffer and of `counted` (the audio thread's own work), not those of
        `uncounted` (the message thread's work, done between blocks). With notes, 40
        note-ons every 8 blocks (more than there are voices) and offs 5 blocks later.
    */
    PlayedBlocks playBlocksCountingAllocations (AudioFilter& f, int numChannels, bool withNotes,
                                                const std::function<void (int block)>& uncounted,
                                                const std::function<void (int block)>& counted)
    {
        juce::AudioBuffer<float> buffer (numChannels, 512);
        MidiMessageArray midi;
        // Room for more than the 40 events of the fullest block, so the test's own list stays
        // within its storage.
        midi.ensureStorageAllocated (64);
        PlayHead playHead;
        PlayedBlocks result;

        std::thread audioThread ([&]
        {
            long total = 0;

            for (int block = 0; block < 1500; ++block)
            {
                // Runs with the flag off and ahead of the block, so the effect meets the change on
                // its next call to applyToBuffer().
                if (uncounted)
                    uncounted (block);

                midi.clearQuick();

                // The times go from 0 to 9 ms and start over every ten notes, so they are not in
                // ascending order and four notes share each time. The block lasts 11.6 ms, so they
                // all fall inside it.
                if (withNotes && block % 8 == 0)
                    for (int k = 0; k < 40; ++k)
                        midi.add (juce::MidiMessage::noteOn (1, 40 + k, (juce::uint8) 100).withTimeStamp (std::fmod (0.001 * k, 0.01)));

                // Only every other note is released, 20 of the 40. The rest ring on, and the next
                // 40 note-ons have to find voices while these are still held.
                if (withNotes && block % 8 == 5)
                    for (int k = 0; k < 40; k += 2)
                        midi.add (juce::MidiMessage::noteOff (1, 40 + k).withTimeStamp (0.002));

                // An effect may have changed the channel count, so the shape is restored each
                // time. The last argument reuses the storage where it is big enough, and the call
                // is made before the flag is set.
                buffer.setSize (numChannels, 512, false, false, true);   // the effects may leave fewer

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, 0.3f * std::sin ((float) (block * 512 + i) * 0.03f * (float) (ch + 1)));

                const long before = allocationCount.load();
                countOnThisThread = true;

                if (counted)
                    counted (block);

                // The edit time moves on by exactly one block each time: block 100, for instance,
                // covers 1.161 s to 1.173 s.
                AudioRenderContext rc { playHead, { block * 512 / 44100.0, (block + 1) * 512 / 44100.0 }, &buffer, 0, 512, &midi };
                f.applyToBuffer (rc);
                countOnThisThread = false;

                // Block 0 is played like the others, but what it allocates is left out of the
                // total.
                if (block > 0)
                    total += allocationCount.load() - before;

                // An effect may leave the buffer without channels, in which case there is no level
                // to read.
                if (buffer.getNumChannels() > 0)
                    result.loudest = std::max (result.loudest, buffer.getMagnitude (0, 0, 512));
            }

            result.allocations = total;
        });

        audioThread.join();
        return result;
    }

    /** The suite's effect of the description as an edit's plug-in, prepared at 44.1 kHz in
        blocks of 512 (for playBlocksCountingAllocations).
    */
    AudioFilter::Ptr createPreparedSuiteEffect (Edit& edit, const juce::PluginDescription& description)
    {
        // Built as a filter of the edit and then made ready in two steps: initialiseFully() first,
        // then the sample rate and block size. The caller has to call baseClassDeinitialise() when
        // done.
        AudioFilter::Ptr f (new VSTPlugin (AudioFilterCreationInfo (edit, VSTPlugin::create (description), true)));
        f->initialiseFully();

        AudioNodePrepareInfo info;
        info.sampleRate = 44100.0;
        info.blockSizeSamples = 512;
        f->baseClassInitialise (info);
        return f;
    }
}

TEST_F (EffectRenderAllocationTest, BuiltInEffectsAllocateNothingWhilePlaying)
{
    auto edit = Edit::createNewEdit();
    const auto wave = writeWaveFile (temp.folder.getChildFile ("sampled.wav"));
    auto project = createListedProject ("Effects");
    auto item = project->createNewItem (wave.file, "wave", "sampled", {}, 0, false);
    ASSERT_NE (item, nullptr);

    struct Case { const char* type; BlockChange change; };
    // The changes are called at blocks 4, 8, 12 and so on, and get their value from the block
    // number. The delay's length, for example, is 153 at block 4, 301 at block 8 and 41 at block
    // 28.
    const Case cases[] =
    {
        { "4bandEq", [] (AudioFilter& f, int b)
            {
                findEffectParameter (f, "Mid gain 1")->setParameter ((b % 3) * 4.0f, true);
                findEffectParameter (f, "Low-pass freq")->setParameter (100.0f + (float) (b % 7) * 50.0f, true);
            } },
        { "lowpass", [] (AudioFilter& f, int b)
            {
                findEffectParameter (f, "frequency")->setParameter (500.0f + (float) (b % 11) * 300.0f, true);
                f.state.setProperty ("mode", b % 2 == 0 ? "highpass" : "lowpass", nullptr);
            } },
        { "compressor", [] (AudioFilter& f, int b)
            {
                findEffectParameter (f, "attack")->setParameter (1.0f + (float) (b % 5), true);
                f.state.setProperty ("sidechainTrigger", b % 2 == 0, nullptr);
            } },
        { "delay", [] (AudioFilter& f, int b)
            {
                // Growing and shrinking while playing: the lines were made for the longest.
                f.state.setProperty ("length", 5 + (b * 37) % 1000, nullptr);
            } },
        { "reverb", [] (AudioFilter& f, int b) { findEffectParameter (f, "room size")->setParameter ((float) (b % 10) * 0.1f, true); } },
        { "chorus", [] (AudioFilter& f, int b) { f.state.setProperty ("depthMs", 0.5f + (float) (b % 20), nullptr); } },
        { "phaser", [] (AudioFilter& f, int b) { f.state.setProperty ("rate", 0.1f + (float) (b % 9), nullptr); } },
        { "pitchShifter", [] (AudioFilter& f, int b) { findEffectParameter (f, "semitones up")->setParameter ((float) (b % 25) - 12.0f, true); } },
        { "sampler", {} },
    };

    for (const auto& c : cases)
    {
        auto state = AudioFilterList::createDefaultFilterState (c.type);
        auto f = FilterManager::getInstance()->createBuiltInFilter (c.type, AudioFilterCreationInfo (*edit, state, true));
        ASSERT_NE (f, nullptr) << c.type;

        // The sampler makes sound only from what it has been given, so without this step it would
        // fail the loudness check. The sound covers notes 0 to 127, which takes in the 40 to 79
        // that are played.
        if (auto* sampler = dynamic_cast<SamplerFilter*> (f.get()))
        {
            sampler->addSound (item->getID(), "Sampled", 0.0, 0.5, 0.0f);
            sampler->setSoundParams (0, 60, 0, 127);
            sampler->rebuildSounds();
        }

        AudioNodePrepareInfo info;
        info.sampleRate = 44100.0;
        info.blockSizeSamples = 512;
        f->baseClassInitialise (info);

        // The changes are the message thread's work: not counted.
        const auto played = playBlocksCountingAllocations (*f, 3, true, [&] (int block)
        {
            // Changes are spaced four blocks apart, so the effect also plays some blocks with
            // settled values. The first block is left alone.
            if (c.change && block % 4 == 0 && block > 0)
                c.change (*f, block);
        }, {});

        EXPECT_EQ (played.allocations, 0) << c.type;
        EXPECT_GT (played.loudest, 0.01f) << c.type;
        f->baseClassDeinitialise();
    }
}

TEST (RenderAllocationTest, ABufferWithRoomForTwoChannelsBecomesStereoInPlace)
{
    struct Case
    {
        const char* name;
        int channels;
        bool markedClear;
        // The part of the buffer to be made stereo. The first case leaves samples on both sides of
        // it to show that nothing is copied there.
        int regionStart, regionLength;
    };

    const Case cases[] = {
        { "mono, the middle of the buffer", 1, false, 40, 50 },
        { "mono, the whole buffer", 1, false, 0, 128 },
        { "mono marked clear", 1, true, 0, 128 },
        { "four channels", 4, false, 0, 128 },
    };

    for (const auto& c : cases)
    {
        // Storage made for four channels, then narrowed as a plug-in narrows a block.
        juce::AudioBuffer<float> buffer (4, 128);

        // The value tells where a sample came from: 1005 is sample 5 of channel 1. Old content
        // that shows up in a new second channel is thereby recognised.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (ch, i, (float) (ch * 1000 + i));

        // Asks for the content to be kept and the storage not to be reallocated, so the room for
        // four channels remains behind a buffer that reports only one.
        buffer.setSize (c.channels, 128, true, false, true);

        // Sets the buffer's own "cleared" mark as well as its samples, and that mark has to
        // survive the change to stereo.
        if (c.markedClear)
            buffer.clear();

        long allocations = 0;

        std::thread ([&]
        {
            // The scratch pool gives this thread its first buffer here, as the first
            // block of a playback does.
            { AudioScratchBuffer s (1, 128); }

            countOnThisThread = true;
            const long before = allocationCount.load();
            makeBufferStereo (buffer, c.regionStart, c.regionLength);
            allocations = allocationCount.load() - before;
            countOnThisThread = false;
        }).join();

        SCOPED_TRACE (c.name);
        EXPECT_EQ (allocations, 0);
        ASSERT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.hasBeenCleared(), c.markedClear);

        for (int i = 0; i < 128; ++i)
        {
            // In the first case these are samples 40 to 89. There the right channel repeats the
            // left, and elsewhere it has to be silent rather than show the 1000s left in the
            // storage. With four channels, the second keeps its own samples and the count drops to
            // two.
            const bool inRegion = i >= c.regionStart && i < c.regionStart + c.regionLength;
            const float left = c.markedClear ? 0.0f : (float) i;
            const float right = c.markedClear ? 0.0f
                              : c.channels > 1 ? (float) (1000 + i)
                              : inRegion ? (float) i : 0.0f;
            ASSERT_EQ (buffer.getSample (0, i), left) << i;
            ASSERT_EQ (buffer.getSample (1, i), right) << i;
        }
    }
}

TEST (RenderAllocationTest, ATracksMidiInputTapHandsOnItsNotesWithoutAllocating)
{
    // The track's own MIDI input, enabled as if another track listened to it, metered.
    VirtualMidiInputDevice input ("1/2 M", InputDevice::trackMidiDevice);
    input.enabled = true;
    LevelWatcher watcher;
    input.levelMeasurer.addClient (watcher);

    // The tap wraps a source that also makes notes and passes them on to the input device while
    // the block goes through.
    MidiInputDevice::MidiInputDeviceAudioNode tap (input, new NoiseSourceNode (3, 2, true));
    PlayHead playHead;
    BlockDriver driver (tap, playHead, 2, 128);
    driver.prepare();
    playHead.play (0.0, 2.0, true);

    int notesHeard = 0;
    // The callback is inside the count, but it only adds up a size and so allocates nothing.
    const long allocations = allocationsAfterTheFirstBlock (driver, 2000, [&] { notesHeard += driver.midi.size(); });
    // The watcher is destroyed before the input, having been declared after it, so it is taken off
    // the measurer first.
    input.levelMeasurer.removeClient (watcher);

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (notesHeard, 1000);                          // the track's notes passed on
    EXPECT_TRUE (input.hasNoteActivity (3));              // and reached the input
}

//==============================================================================
TEST_F (EffectRenderAllocationTest, TheEffectSuitesEffectsAllocateNothingWhilePlayedAndAutomated)
{
    auto* manager = FilterManager::getInstance();
    manager->initialise();
    quorvelle::installEffectSuite (*manager);
    auto edit = Edit::createNewEdit();

    // The list comes from the suite itself, so an effect added to it is tested without a change
    // here.
    for (auto* type : quorvelle::PluginTypeBase::getAllTypes())
    {
        const auto description = type->getPluginDescription();
        auto f = createPreparedSuiteEffect (*edit, description);
        auto* plugin = dynamic_cast<VSTPlugin*> (f.get());
        // The filter can exist without its plug-in instance, and the automation below goes
        // straight to the instance.
        ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << description.name;

        // Automation moves every parameter of the effect on the audio thread, as the
        // engine's automation does. The sidechain is silent here: the switches that let it
        // drive the effect or take the output stay off, so that the effect is still heard.
        const auto played = playBlocksCountingAllocations (*f, 2, false, {}, [&] (int block)
        {
            // Every third block, the parameters move to a value between 0.5 and 0.995: block 3
            // gives 0.5 + 0.5 * 21 / 100 = 0.605. Staying in the upper half keeps levels and mixes
            // from being turned down to nothing.
            if (block % 3 == 0)
                for (auto* param : plugin->getAudioPluginInstance()->getParameters())
                    if (param->getName (100) != "Monitor Sidechain" && param->getName (100) != "Use Sidechain Trigger")
                        param->setValue (0.5f + 0.5f * (float) ((block * 7) % 100) / 100.0f);
        });

        EXPECT_EQ (played.allocations, 0) << description.name;
        EXPECT_GT (played.loudest, 0.01f) << description.name;
        f->baseClassDeinitialise();
    }
}

TEST_F (EffectRenderAllocationTest, TheDelaysAllocateNothingWhileTheirEditorsShowTheirOutput)
{
    auto* manager = FilterManager::getInstance();
    manager->initialise();
    quorvelle::installEffectSuite (*manager);
    auto edit = Edit::createNewEdit();
    const juce::StringArray delays { "#QStereo Delay", "#QTape Delay", "#QEcho Workbench" };
    juce::StringArray tried;

    for (auto* type : quorvelle::PluginTypeBase::getAllTypes())
    {
        const auto description = type->getPluginDescription();

        // The names have to match exactly. One that is found nowhere is not passed over in
        // silence, because the comparison at the end reports it.
        if (! delays.contains (description.name))
            continue;

        tried.add (description.name);

        auto f = createPreparedSuiteEffect (*edit, description);
        auto* plugin = dynamic_cast<VSTPlugin*> (f.get());
        ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << description.name;

        // The open editor takes every block into its waveform and the tempo for its knobs.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getAudioPluginInstance()->createEditor());
        ASSERT_NE (editor, nullptr) << description.name;

        const auto played = playBlocksCountingAllocations (*f, 2, false, {}, {});
        EXPECT_EQ (played.allocations, 0) << description.name;
        EXPECT_GT (played.loudest, 0.01f) << description.name;

        // An editor refers to its processor and has to go before it, so it is deleted while the
        // plug-in is still there.
        editor.reset();
        f->baseClassDeinitialise();
    }

    // The order in which the suite lists its types does not matter here, so both lists are sorted
    // before they are compared.
    tried.sort (false);
    auto expected = delays;
    expected.sort (false);
    EXPECT_EQ (tried, expected);
}
