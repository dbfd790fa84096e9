// A clip's chain of offline effects: the list and its hashes, the settling of changes,
// each effect's rendered audio, and the background render of the whole chain.

#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_ClipEffectTestHelpers.h"
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectRenderJobs.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Writes a 32-bit float WAV file of the buffer. */
    juce::File writeBuffer (const juce::File& file, const juce::AudioBuffer<float>& b, double rate = clipTestRate)
    {
        // A juce::FileOutputStream opened on an existing file goes on at its end, so the old file
        // has to go first. The chain test depends on this when it writes over an effect's result.
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                         (unsigned int) b.getNumChannels(), 32, {}, 0));
        EXPECT_NE (w, nullptr);
        EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        // Destroying the writer completes the WAV header and closes the stream it owns. This has
        // to come before anything opens the file for reading.
        w.reset();
        // The same path may have been read by the engine before, so its file manager is told to
        // let go of it before the new content is used.
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    }

    /** A mono file whose every sample is 1. */
    juce::File writeOnes (const juce::File& file, int frames)
    {
        juce::AudioBuffer<float> b (1, frames);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, frames);
        return writeBuffer (file, b);
    }

    // Gives all channels the same sine, which starts at phase 0 in frame 0. One period takes rate
    // / hz frames.
    juce::AudioBuffer<float> sine (int channels, int frames, double hz, float amplitude, double rate = clipTestRate)
    {
        juce::AudioBuffer<float> b (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

        return b;
    }

    /** Counts the upward zero crossings of a channel's frames [from, to). */
    int countUpwardCrossings (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        // A crossing is a step from strictly below zero to zero or above, so a sample of exactly 0
        // is not counted twice: -0.2, 0, 0.3 gives one crossing. The loop starts at from + 1
        // because it looks back one frame.
        int n = 0;

        for (int i = from + 1; i < to; ++i)
            if (b.getSample (channel, i - 1) < 0.0f && b.getSample (channel, i) >= 0.0f)
                ++n;

        return n;
    }

    /** Captures the log lines written while it lives. */
    struct LogCapture  : public juce::Logger
    {
        // JUCE keeps one current logger for the process and does not own it. The destructor sets
        // none instead of restoring an earlier one, so captures should not be nested.
        LogCapture()            { juce::Logger::setCurrentLogger (this); }
        ~LogCapture() override  { juce::Logger::setCurrentLogger (nullptr); }
        // Render jobs may log from their own threads while the test searches the lines, hence the
        // lock here and in contains().
        void logMessage (const juce::String& m) override    { const juce::ScopedLock sl (lock); lines.add (m); }

        bool contains (const juce::String& text)
        {
            const juce::ScopedLock sl (lock);

            for (auto& l : lines)
                if (l.contains (text))
                    return true;

            return false;
        }

        juce::CriticalSection lock;
        juce::StringArray lines;
    };

    /** Holds back the reads of a source while a test looks at a reversal under way:
        reads that start before the held frame wait until the gate opens (for at most a
        minute). A reversal reads its source from the end backwards, block by block, so a
        gate held from the start of its last block stops the job at its second block, with
        the first block written and reported.
    */
    struct ReversalSourceGate
    {
        // The engine makes its readers itself through the registered format, so a test has no way
        // to hand them a gate. One shared object links the test with the reader on the job's
        // thread.
        static ReversalSourceGate& get()
        {
            static ReversalSourceGate gate;
            return gate;
        }

        // The event is reset before the frame is set. In the other order a read could see the new
        // frame while the event was still signalled from last time, and slip through.
        void holdReadsBefore (juce::int64 frame)  { opened.reset(); heldBefore = frame; }
        // With the held frame at 0, reads that come later pass without waiting, and the signal
        // frees those already waiting.
        void open()                               { heldBefore = 0; opened.signal(); }

        void waitIfHeld (juce::int64 start)
        {
            // The held frame itself passes, since only smaller starts wait. A read that spans the
            // frame is judged by its start alone.
            if (start < heldBefore.load())
                opened.wait (60000);
        }

        // Atomic because the test's thread sets it while a render thread reads it.
        std::atomic<juce::int64> heldBefore { 0 };
        // Manual reset: once signalled it stays so until the next hold, and releases all waiting
        // readers instead of one.
        juce::WaitableEvent opened { true };
    };

    /** A WAV reader whose reads pass the gate first. */
    struct GatedWavReader  : public juce::AudioFormatReader
    {
        // The base class gets no stream, because it would delete it: the inner reader already owns
        // the stream. The public fields have to be copied, since users of a reader look at them
        // directly. Without usesFloatingPointData, for example, float samples would be taken for
        // integers.
        explicit GatedWavReader (std::unique_ptr<juce::AudioFormatReader> r)
            : juce::AudioFormatReader (nullptr, "Gated WAV file"), inner (std::move (r))
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;
            lengthInSamples = inner->lengthInSamples;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
            metadataValues = inner->metadataValues;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
        {
            // The wait comes before the inner read, so a held block has delivered nothing yet when
            // the test looks at the job.
            ReversalSourceGate::get().waitIfHeld (start);
            return inner->readSamples (dest, numDest, offset, start, num);
        }

        std::unique_ptr<juce::AudioFormatReader> inner;
    };

    /** Reads WAV data from files whose names end in ".gatedwav" through the gate. */
    struct GatedWavFormat  : public juce::AudioFormat
    {
        // No file extensions are registered; canHandleFile() decides by the file's name instead.
        // Ordinary ".wav" files therefore stay with the usual format and do not meet the gate.
        GatedWavFormat() : juce::AudioFormat ("Gated WAV file", juce::StringArray()) {}

        bool canHandleFile (const juce::File& f) override     { return f.getFileName().endsWith (".gatedwav"); }
        juce::Array<int> getPossibleSampleRates() override    { return {}; }
        juce::Array<int> getPossibleBitDepths() override      { return { 32 }; }
        bool canDoStereo() override                           { return true; }
        bool canDoMono() override                             { return true; }

        // The WAV format does the parsing and takes over the stream. Data it can't read gives no
        // inner reader, and that becomes a nullptr here too.
        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (in, deleteStreamIfOpeningFails));
            return r != nullptr ? new GatedWavReader (std::move (r)) : nullptr;
        }

        using juce::AudioFormat::createWriterFor;

        // The format is for reading only, so a request for a writer gets nullptr.
        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

        /** Makes the engine's readers know the format (once in the process). */
        static void registerWithTheEngine()
        {
            // The list of readable formats outlives a single test, so an earlier test may have
            // added the format already. It is looked for by its class, not its name.
            auto& readable = AudioFileFormatManager::getInstance()->readableFormats;

            for (int i = 0; i < readable.getNumKnownFormats(); ++i)
                if (dynamic_cast<GatedWavFormat*> (readable.getKnownFormat (i)) != nullptr)
                    return;

            // The format manager takes ownership of the new object. The false keeps it from
            // becoming the default format.
            readable.registerFormat (new GatedWavFormat(), false);
        }
    };

    // Counts each kind of message from a list. The tests keep it on the stack while the list lives
    // on in the edit, so it must be removed from the list before the test's scope ends.
    struct CountingListener  : public ClipEffects::Listener
    {
        void effectChainChanged() override      { ++chainChanges; }
        void effectsReordered() override        { ++reorders; }
        void effectRemoved (ClipEffect*) override   { ++removals; }
        int chainChanges = 0, reorders = 0, removals = 0;
    };
}

// Fixture for tests that need a clip with an effect list. An effect can be rendered alone with
// renderEffect(), or the clip can render its whole chain in the background, which waitForRender()
// waits for.
class ClipEffectsTest  : public AudioClipTestBase
{
protected:
    void TearDown() override
    {
        // Lets messages and deferred updates that are still queued run while the edit and its
        // clips exist, before the base class takes its setup down.
        pumpMessageLoop (50);
        AudioClipTestBase::TearDown();
    }

    /** A clip as long as the file, with an "EFFECTS" child holding one "EFFECT" per
        entry of types (each with its properties).
    */
    WaveAudioClip* addEffectClip (const juce::File& file,
                                  std::initializer_list<std::pair<juce::String, juce::NamedValueSet>> effects,
                                  const juce::NamedValueSet& clipProperties = {})
    {
        const auto info = AudioFile (file).getInfo();
        auto* clip = addClip (0.0, (double) info.lengthInSamples / info.sampleRate, 0.0, clipProperties, file);

        if (clip == nullptr)
            return nullptr;

        // The list is filled while it is still detached, so the clip meets it complete, in a
        // single change of its tree, and not effect by effect.
        juce::ValueTree list (ModelIds::EFFECTS);

        for (auto& e : effects)
        {
            juce::ValueTree v (ModelIds::EFFECT);
            v.setProperty (ModelIds::type, e.first, nullptr);

            for (auto& p : e.second)
                v.setProperty (p.name, p.value, nullptr);

            list.appendChild (v, nullptr);
        }

        // The clip answers the new child by making its ClipEffects object, without a pass of the
        // message loop. A reversed clip would make none, so this helper is not for clips with
        // isReversed set.
        clip->state.appendChild (list, nullptr);
        EXPECT_NE (clip->getClipEffects(), nullptr);
        return clip;
    }

    static bool runStep (ClipEffect::ClipEffectRenderJob& job)    { return runClipEffectStep (job); }

    /** Renders one effect of a clip from the given source. */
    juce::AudioBuffer<float> renderEffect (ClipEffect& effect, const juce::File& source)
    {
        // The source goes straight into the effect's step, whatever comes before it in the chain.
        // That lets one clip carry many effects which are each tested alone. On failure the buffer
        // is empty, so a check of its sample count fails as well.
        const auto info = AudioFile (source).getInfo();
        auto job = effect.createRenderJob (AudioFile (source), (double) info.lengthInSamples / info.sampleRate);
        EXPECT_NE (job, nullptr);

        if (job == nullptr || ! runStep (*job))
        {
            ADD_FAILURE() << "the step failed";
            return {};
        }

        return readWholeFile (job->destinationFile.file);
    }

    /** Waits until the clip has rendered its chain and plays the render. */
    bool waitForRender (WaveAudioClip& clip)
    {
        // No single condition is enough. There is also no job before the first one starts, and the
        // clip can name its render before the file has been written. After a change to a chain
        // that was already rendered, the old render still meets all three, so callers must first
        // wait until the clip's file has changed.
        return pumpUntil ([&]
        {
            const auto f = clip.getAudioFile();
            return clip.getRenderJob() == nullptr && f.file.getFileName().startsWith ("render_")
                     && f.file.existsAsFile();
        }, 60000);
    }

    ScopedTempFolder temp;
};

//==============================================================================
TEST_F (ClipEffectsTest, TypeTextsLabelsAndTheMenuFollowTheTable)
{
    struct Case { const char* text; ClipEffectKind kind; const char* label; };

    const Case cases[] =
    {
        { "volume", volume, "Volume" },         { "fadeInOut", fadeInOut, "Fade In/Out" },
        { "tapeStartStop", tapeStartStop, "Tape Stop/Start" }, { "stepVolume", stepVolume, "Step Volume" },
        { "pitchShift", pitchShift, "Pitch Shift" }, { "warpTime", warpTime, "Warp Time" },
        { "normalise", normalise, "Normalise" }, { "makeMono", makeMono, "Mono" },
        { "reverse", reverse, "Reverse" },       { "invert", invert, "Phase Invert" },
        { "filter", filter, "Plugin" }
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ClipEffect::parseEffectType (c.text), c.kind);
        EXPECT_EQ (ClipEffect::effectTypeText (c.kind).toString(), c.text);
        EXPECT_EQ (ClipEffect::getEffectTypeLabel (c.kind), c.label);
    }

    // Comparison is exact; anything else is no type at all.
    for (auto* text : { "Volume", "mono", "", " reverse" })
        EXPECT_EQ (ClipEffect::parseEffectType (text), none);

    // Values that aren't text, here a void and a number, give no type either.
    EXPECT_EQ (ClipEffect::parseEffectType (juce::var()), none);
    EXPECT_EQ (ClipEffect::parseEffectType (7), none);
    EXPECT_TRUE (ClipEffect::effectTypeText (none).isVoid());
    // 12 lies just past 11, the highest id in the menu below, and 40 far past it. Both must fall
    // back to a void text and "<None>" instead of reading beyond a table.
    EXPECT_TRUE (ClipEffect::effectTypeText ((ClipEffectKind) 12).isVoid());
    EXPECT_EQ (ClipEffect::getEffectTypeLabel (none), "<None>");
    EXPECT_EQ (ClipEffect::getEffectTypeLabel ((ClipEffectKind) 40), "<None>");

    juce::PopupMenu menu;
    ClipEffect::fillEffectTypeMenu (menu);
    juce::StringArray seen;
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        seen.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    // "Volume" comes twice: first as a section heading, then as the effect. The ids below tell
    // them apart, as headings have id 0 and effects a positive one.
    EXPECT_EQ (seen.joinIntoString ("|"), "Volume|Volume|Fade In/Out|Step Volume|Time/Pitch|Pitch Shift|Tape Stop/Start|"
                                          "Warp Time|Effects|Plugin|Reverse|Mastering|Normalise|Mono|Phase Invert");
    // The ids belong to the effects, not to the rows: Step Volume (4) stands above Tape Stop/Start
    // (3). Sorting the menu anew must leave them as they are.
    EXPECT_EQ (ids, juce::Array<int> ({ 0, 1, 2, 4, 0, 5, 3, 6, 0, 11, 9, 0, 7, 8, 10 }));
}

TEST_F (ClipEffectsTest, TreeHashesSeeValuesPositionsAndChildrenButNotPropertyNames)
{
    juce::ValueTree a ("EFFECT"), b ("EFFECT");
    a.setProperty ("x", 1, nullptr);
    b.setProperty ("x", 2, nullptr);
    EXPECT_NE (hashStateTree (0, a), hashStateTree (0, b));

    // Same type and same value under another name: the hash does not change.
    juce::ValueTree renamed ("EFFECT");
    renamed.setProperty ("y", 1, nullptr);
    EXPECT_EQ (hashStateTree (0, a), hashStateTree (0, renamed));
    // The first argument is a seed that enters the result.
    EXPECT_NE (hashStateTree (0, a), hashStateTree (5, a));

    // The node's own property still counts once it has children.
    juce::ValueTree child ("FILTER");
    child.setProperty ("v", 0.5, nullptr);
    a.appendChild (child, nullptr);
    const auto withChild = hashStateTree (0, a);
    a.setProperty ("x", 3, nullptr);
    EXPECT_NE (hashStateTree (0, a), withChild);
    // Setting the value back brings the old hash back, so the hash depends on the content alone
    // and not on how often it was changed.
    a.setProperty ("x", 1, nullptr);
    EXPECT_EQ (hashStateTree (0, a), withChild);
    // A juce::ValueTree is a handle to a shared node, so this changes the child inside a, and the
    // parent's hash has to follow.
    child.setProperty ("v", 0.25, nullptr);
    EXPECT_NE (hashStateTree (0, a), withChild);

    // The place under a parent enters.
    juce::ValueTree parent ("EFFECTS"), first ("EFFECT"), second ("EFFECT");
    parent.appendChild (first, nullptr);
    parent.appendChild (second, nullptr);
    EXPECT_NE (hashStateTree (0, first), hashStateTree (0, second));
}

TEST_F (ClipEffectsTest, UnknownTypesGetNoObjectButKeepTheirPlaceInTheHashes)
{
    // Has to exist before the clip, because the unknown type is logged while the list makes its
    // effect objects.
    LogCapture log;
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 4096);
    auto* clip = addEffectClip (source, { { "volume", {} }, { "sparkle", {} }, { "reverse", {} } });
    ASSERT_NE (clip, nullptr);
    auto& list = *clip->getClipEffects();

    // Three states but two objects, so an index into getEffects() is not always the index of the
    // state's child.
    ASSERT_EQ (list.getEffects().size(), 2);
    EXPECT_NE (dynamic_cast<VolumeEffect*> (list.getEffects()[0]), nullptr);
    auto* rev = dynamic_cast<ReverseEffect*> (list.getEffects()[1]);
    ASSERT_NE (rev, nullptr);
    EXPECT_TRUE (log.contains ("unknown type \"sparkle\""));

    auto* vol = list.getEffects()[0];
    // Each effect's own hash is multiplied by the place of its state, counted from one, and XORed
    // in. The reverse effect is the second object but the third state, so its factor is 3; the
    // volume effect's is 1. The arithmetic is unsigned so that the product may wrap.
    const auto expected = (juce::int64) ((juce::uint64) (2 ^ clip->itemID.getRawID())
                                          ^ (juce::uint64) vol->getOwnHash()
                                          ^ (juce::uint64) rev->getOwnHash() * 3u);
    EXPECT_EQ (rev->getHash(), expected);
    // A list's hash is that of its last effect, which already takes in the effects before it.
    EXPECT_EQ (list.getHash(), expected);
    // The file name holds the clip's id and the hash in hex, so a changed chain asks for another
    // file and an unchanged one finds its old result.
    EXPECT_EQ (rev->getResultFile().file.getFileName(),
               "clip_" + clip->itemID.toFileNameForm() + "_" + juce::String::toHexString (expected) + ".wav");
    EXPECT_TRUE (rev->getResultFile().file.isAChildOf (edit->getTempDirectory (false)));

    // The clip's render hash follows the chain.
    EXPECT_TRUE (clip->needsRenderedFile());
    // The source's path is mixed in with XOR, so the same chain on another file gives another
    // render.
    EXPECT_EQ (clip->getHash(), AudioFile::hashPath (source.getFullPathName()) ^ expected);
}

TEST_F (ClipEffectsTest, ReorderingRenamesBothResultsAndAChangeLeavesEarlierEffectsAlone)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 4096);
    auto* clip = addEffectClip (source, { { "invert", {} }, { "normalise", { { ModelIds::level, -3.0 } } } });
    ASSERT_NE (clip, nullptr);
    auto& list = *clip->getClipEffects();
    CountingListener listener;
    list.addListener (&listener);

    auto* inv = list.getEffects()[0];
    auto* norm = list.getEffects()[1];
    const auto invFile = inv->getResultFile(), normFile = norm->getResultFile();

    // A change of the second effect: the first keeps its name.
    norm->state.setProperty (ModelIds::level, -6.0, &edit->getUndoManager());
    EXPECT_TRUE (list.isSettling());
    // Called by hand in place of waiting for the timer, so the change settles at this point and
    // the count below is exact.
    list.timerCallback();
    EXPECT_EQ (listener.chainChanges, 1);
    EXPECT_EQ (inv->getResultFile(), invFile);
    EXPECT_NE (norm->getResultFile(), normFile);

    // Moving the first behind the second renames both.
    const auto invBefore = inv->getResultFile(), normBefore = norm->getResultFile();
    // A move is reported at once, with no settling in between. The factors swap: invert goes from
    // 1 to 2 and normalise from 2 to 1, which gives both a new hash and so a new file name.
    list.state.moveChild (0, 1, nullptr);
    EXPECT_EQ (listener.reorders, 1);
    EXPECT_EQ (list.getEffects()[0], norm);
    EXPECT_NE (inv->getResultFile(), invBefore);
    EXPECT_NE (norm->getResultFile(), normBefore);

    list.removeListener (&listener);
}

TEST_F (ClipEffectsTest, QuickChangesSettleIntoOneChainChangeAndHoldsDelayIt)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 4096);
    auto* clip = addEffectClip (source, { { "normalise", {} } });
    ASSERT_NE (clip, nullptr);
    auto& list = *clip->getClipEffects();
    CountingListener listener;
    list.addListener (&listener);
    auto* norm = list.getEffects()[0];

    // Five different levels, -1 to -5. Setting a property to the value it already has would send
    // no change message and would not test the timer.
    for (int i = 0; i < 5; ++i)
        norm->state.setProperty (ModelIds::level, -1.0 - i, nullptr);

    EXPECT_EQ (listener.chainChanges, 0);
    ASSERT_TRUE (pumpUntil ([&] { return listener.chainChanges > 0; }, 3000));
    // Keeps the loop running after the first message, so that a second one for the same five
    // changes would be caught.
    pumpMessageLoop (700);
    EXPECT_EQ (listener.chainChanges, 1);

    // While a hold lives the timer does nothing and keeps running.
    {
        // The hold counts for as long as this object lives. The loop is not pumped inside the
        // block, so the call by hand is the one tick that meets it. The result keeps its old name
        // until the change has settled.
        ClipEffects::RenderHold hold (list);
        norm->state.setProperty (ModelIds::level, -9.0, nullptr);
        const auto file = norm->getResultFile();
        list.timerCallback();
        EXPECT_EQ (listener.chainChanges, 1);
        EXPECT_TRUE (list.isSettling());
        EXPECT_EQ (norm->getResultFile(), file);
    }

    // The hold has gone with its block, so the same call now reports the change that was kept
    // waiting and ends the settling.
    list.timerCallback();
    EXPECT_EQ (listener.chainChanges, 2);
    EXPECT_FALSE (list.isSettling());
    list.removeListener (&listener);
}

TEST_F (ClipEffectsTest, ClipTimingChangesClearTheHashAndStretchChangesTheFilesToo)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 4096);
    auto* clip = addEffectClip (source, { { "fadeInOut", { { ModelIds::fadeIn, 0.01 } } } });
    ASSERT_NE (clip, nullptr);
    auto& list = *clip->getClipEffects();
    auto* fade = list.getEffects()[0];

    const auto hashBefore = list.getHash();
    const auto fileBefore = fade->getResultFile();

    // The offset does not change what a clip that does not loop renders: same file.
    clip->state.setProperty (ModelIds::offset, 0.01, nullptr);
    // Gives a deferred update the chance to run. Without it the two checks below would pass merely
    // because nothing had happened yet.
    pumpMessageLoop (20);
    EXPECT_EQ (list.getHash(), hashBefore);
    EXPECT_EQ (fade->getResultFile(), fileBefore);

    // The speed does: the chain hash follows at once, the cached file once the deferred
    // update has run.
    clip->state.setProperty (ModelIds::speed, 2.0, nullptr);
    EXPECT_NE (list.getHash(), hashBefore);
    EXPECT_EQ (fade->getResultFile(), fileBefore);
    pumpMessageLoop (20);
    EXPECT_NE (fade->getResultFile(), fileBefore);
}

TEST_F (ClipEffectsTest, RenderTimeFollowsSpeedLoopsAndTheTempo)
{
    // Ten seconds of silence: the test needs the length, not the sound.
    juce::AudioBuffer<float> b (1, (int) clipTestRate * 10);
    b.clear();
    auto source = writeBuffer (temp.folder.getChildFile ("ten.wav"), b);
    auto* clip = addEffectClip (source, { { "invert", {} } }, { { ModelIds::speed, 2.0 } });
    ASSERT_NE (clip, nullptr);

    {
        const ClipEffectRenderTimeInfo t (*clip->getClipEffects());
        EXPECT_DOUBLE_EQ (t.start, 0.0);
        // 10 s of source played at double speed last 5 s.
        EXPECT_DOUBLE_EQ (t.end, 5.0);
        EXPECT_DOUBLE_EQ (t.speedRatio, 2.0);
    }

    // A source of 120 bpm (20 beats in 10 s) on an edit at 90 bpm.
    clip->loopInfo.setDouble (ModelIds::numBeats, 20.0);
    edit->getTempoSequence().getTempo (0)->set (0, 90.0, 0.0f, false);
    // From here the ratio comes from the tempos, 90 / 120 = 0.75. The clip's own speed of 2 no
    // longer enters.
    clip->state.setProperty (ModelIds::autoTempo, true, nullptr);
    const ClipEffectRenderTimeInfo t (*clip->getClipEffects());
    EXPECT_NEAR (t.speedRatio, 0.75, 1.0e-9);
}

//==============================================================================
TEST_F (ClipEffectsTest, SampleEffectsRenderTheirTransformations)
{
    const int frames = 40000;   // not a multiple of the block size
    juce::AudioBuffer<float> src (2, frames);

    // The channels differ in shape and level, a sine up to 0.4 and a ramp from -0.1 to 0.1, so
    // swapped or wrongly mixed channels would show.
    for (int i = 0; i < frames; ++i)
    {
        src.setSample (0, i, 0.4f * (float) std::sin (i * 0.01));
        src.setSample (1, i, (float) i / frames * 0.2f - 0.1f);
    }

    auto source = writeBuffer (temp.folder.getChildFile ("stereo.wav"), src);
    // The clip merely carries the seven effects. renderEffect() gives each of them the original
    // source, so their order has no effect on the results.
    auto* clip = addEffectClip (source, { { "normalise", {} }, { "normalise", { { ModelIds::level, -6.0 } } },
                                          { "makeMono", {} }, { "makeMono", { { ModelIds::channels, 2 } } },
                                          { "makeMono", { { ModelIds::channels, 7 } } },
                                          { "reverse", {} }, { "invert", {} } });
    ASSERT_NE (clip, nullptr);
    const auto& fx = clip->getClipEffects()->getEffects();
    ASSERT_EQ (fx.size(), 7);

    const auto peakOf = [] (const juce::AudioBuffer<float>& b)
    {
        float p = 0.0f;

        for (int c = 0; c < b.getNumChannels(); ++c)
            p = std::max (p, b.getMagnitude (c, 0, b.getNumSamples()));

        return p;
    };

    const float srcPeak = peakOf (src);
    auto n0 = renderEffect (*fx[0], source);
    ASSERT_EQ (n0.getNumSamples(), frames);
    EXPECT_NEAR (peakOf (n0), 1.0f, 1.0e-5f);
    // One gain for both channels, taken from the louder one. It is about 1 / 0.4 = 2.5, so the
    // quiet ramp reaches only about 0.25 and the balance between the channels stays.
    EXPECT_NEAR (n0.getSample (1, 1234), src.getSample (1, 1234) / srcPeak, 1.0e-5f);

    auto n6 = renderEffect (*fx[1], source);
    // -6 dB as a factor is 10^(-6 / 20) = 0.501187.
    EXPECT_NEAR (peakOf (n6), 0.501187f, 1.0e-4f);

    auto mean = renderEffect (*fx[2], source);
    ASSERT_EQ (mean.getNumChannels(), 1);
    EXPECT_NEAR (mean.getSample (0, 777), 0.5f * (src.getSample (0, 777) + src.getSample (1, 777)), 1.0e-6f);

    // The choice counts from one: 2 takes the second channel, which is index 1 in the buffer.
    auto right = renderEffect (*fx[3], source);
    EXPECT_FLOAT_EQ (right.getSample (0, 777), src.getSample (1, 777));

    // Made only now, so the message it finds must come from the effect with the unusable choice.
    LogCapture log;
    auto fallback = renderEffect (*fx[4], source);   // an unusable channel choice is reported, then averaged
    EXPECT_TRUE (log.contains ("\"channels\" (7)"));
    EXPECT_FLOAT_EQ (fallback.getSample (0, 777), mean.getSample (0, 777));

    auto reversed = renderEffect (*fx[5], source);
    ASSERT_EQ (reversed.getNumSamples(), frames);

    // The comparison is exact, since reversing moves samples without calculating and the source is
    // a 32-bit float file. Frames 7231 and 7232 lie on both sides of 40000 - 32768, where blocks
    // of 32768 frames read from the end would meet.
    for (int i : { 0, 7231, 7232, 20000, frames - 1 })
        EXPECT_EQ (reversed.getSample (0, i), src.getSample (0, frames - 1 - i)) << i;

    auto inverted = renderEffect (*fx[6], source);

    // 32768 is the first frame after a block of that size; the last frame lies in the shorter
    // remainder.
    for (int i : { 0, 100, 32768, frames - 1 })
        EXPECT_EQ (inverted.getSample (1, i), -src.getSample (1, i)) << i;
}

TEST_F (ClipEffectsTest, NormalisingSilenceGivesSilence)
{
    // Silence has a peak of 0, from which no finite gain follows. The result must be exact zeros
    // of full length, not an error or invalid samples.
    juce::AudioBuffer<float> silent (1, 5000);
    silent.clear();
    auto source = writeBuffer (temp.folder.getChildFile ("silent.wav"), silent);
    auto* clip = addEffectClip (source, { { "normalise", {} } });
    ASSERT_NE (clip, nullptr);

    auto out = renderEffect (*clip->getClipEffects()->getEffects()[0], source);
    ASSERT_EQ (out.getNumSamples(), 5000);
    EXPECT_EQ (out.getMagnitude (0, 0, 5000), 0.0f);
}

TEST_F (ClipEffectsTest, FadesFollowTheirCurvesAndSilenceOutsideTheRange)
{
    const int frames = (int) clipTestRate * 2;
    // With a source of ones the output is the gain curve itself, so its samples can be compared
    // with the expected gains directly.
    auto source = writeOnes (temp.folder.getChildFile ("ones.wav"), frames);
    auto* clip = addEffectClip (source, { { "fadeInOut", { { ModelIds::fadeIn, 0.5 }, { ModelIds::fadeOut, 0.25 },
                                                           { ModelIds::fadeOutType, 2 } } },
                                          { "fadeInOut", {} } });
    ASSERT_NE (clip, nullptr);
    auto* fade = dynamic_cast<FadeInOutEffect*> (clip->getClipEffects()->getEffects()[0]);
    ASSERT_NE (fade, nullptr);

    auto out = renderEffect (*fade, source);
    ASSERT_EQ (out.getNumSamples(), frames);
    const auto rate = clipTestRate;

    EXPECT_NEAR (out.getSample (0, (int) (0.25 * rate)), 0.5f, 0.01f);     // linear fade-in half way
    EXPECT_NEAR (out.getSample (0, (int) (1.0 * rate)), 1.0f, 1.0e-6f);
    // The fade-out covers the last 0.25 s, from 1.75 s to 2 s, so 1.875 s is its middle.
    EXPECT_NEAR (out.getSample (0, (int) (1.875 * rate)),
                 (float) AudioFadeCurve::getGain (2, 0.5), 0.01f);          // convex fade-out half way
    EXPECT_LT (std::abs (out.getSample (0, frames - 1)), 0.01f);

    // Both lengths 0: the source unchanged.
    auto plain = renderEffect (*clip->getClipEffects()->getEffects()[1], source);
    EXPECT_EQ (plain.getMagnitude (0, 0, frames), 1.0f);
    EXPECT_EQ (plain.getSample (0, frames / 3), 1.0f);

    // The setters keep the two fades inside the range (2 s of source here).
    struct Case { double fadeOutFirst, setIn, expectIn, expectOut; };
    // First case: 1.5 + 1.0 = 2.5 s do not fit into 2 s, so both are scaled by 2 / 2.5 = 0.8, to
    // 1.2 and 0.8. Second: a negative length becomes 0 and the fade-out stays. Third: 10 s alone
    // is cut to the whole 2 s.
    const Case cases[] = { { 1.0, 1.5, 1.2, 0.8 }, { 1.0, -1.0, 0.0, 1.0 }, { 0.0, 10.0, 2.0, 0.0 } };

    for (auto& c : cases)
    {
        // Assigned directly and not through a setter, so the starting value isn't adjusted against
        // the fade-in left by the case before.
        fade->fadeOut = c.fadeOutFirst;
        fade->setFadeIn (c.setIn);
        EXPECT_NEAR (fade->fadeIn.get(), c.expectIn, 1.0e-9) << c.setIn;
        EXPECT_NEAR (fade->fadeOut.get(), c.expectOut, 1.0e-9) << c.setIn;
    }
}

TEST_F (ClipEffectsTest, StepVolumeStartsAlternatingAndGatesTheNotes)
{
    // 2 seconds at 120 bpm: 4 beats, 16 notes of a quarter beat.
    const int frames = (int) clipTestRate * 2;
    auto source = writeOnes (temp.folder.getChildFile ("ones.wav"), frames);
    auto* clip = addEffectClip (source, { { "stepVolume", {} } });
    ASSERT_NE (clip, nullptr);
    auto* step = dynamic_cast<StepVolumeEffect*> (clip->getClipEffects()->getEffects()[0]);
    ASSERT_NE (step, nullptr);

    EXPECT_EQ (step->countNotes(), 16);
    // The clip gave the effect no properties, so these values are defaults the effect has written
    // into its own state.
    EXPECT_DOUBLE_EQ ((double) step->state[ModelIds::noteLength], 0.25);
    EXPECT_DOUBLE_EQ ((double) step->state[ModelIds::crossfadeLength], 0.01);
    // The pattern reads as a binary number with note 0 as its last digit. The even notes 0 to 14
    // are on, which makes 15 digits; the 0 of note 15 would be a leading zero and is not written.
    EXPECT_EQ (step->state[ModelIds::pattern].toString(), "101010101010101");

    // Notes of 0.125 s; note 0 sounds, note 1 is silent, hard edges without a crossfade.
    step->crossfadeLength = 0.0;
    auto gated = renderEffect (*step, source);
    ASSERT_EQ (gated.getNumSamples(), frames);
    // The three times are the middles of notes 0, 1 and 2: 0.0625, 0.1875 and 0.3125 s.
    EXPECT_EQ (gated.getSample (0, (int) (0.0625 * clipTestRate)), 1.0f);
    EXPECT_EQ (gated.getSample (0, (int) (0.1875 * clipTestRate)), 0.0f);
    EXPECT_EQ (gated.getSample (0, (int) (0.3125 * clipTestRate)), 1.0f);

    // Neighbouring notes that are both on sound as one range.
    step->writePatternBits (juce::BigInteger (3));
    const auto ranges = step->getSoundingRanges();
    ASSERT_EQ (ranges.size(), 1);
    EXPECT_NEAR (ranges[0].getEnd(), 0.25, 1.0e-9);

    // An empty pattern turns all notes off, and the render is silent throughout instead of passing
    // the source on.
    step->writePatternBits ({});
    auto silent = renderEffect (*step, source);
    EXPECT_EQ (silent.getMagnitude (0, 0, frames), 0.0f);

    // Pattern operations.
    step->pattern = "1011";
    step->shiftNotes (false);
    EXPECT_EQ (step->pattern.get(), "101");
    step->pattern = "1011";
    step->shiftNotes (true);
    EXPECT_EQ (step->pattern.get(), "10110");
    step->pattern = juce::String();
    step->shiftNotes (true);
    EXPECT_EQ (step->pattern.get(), "");
    // An index below zero is allowed and counts as off.
    EXPECT_FALSE (step->isNoteOn (-1));

    // Twenty digits for a clip of 16 notes. Counted from the right, notes 0, 3, 6, 9, 12 and 15
    // stay on and the others up to 15 go off. The four digits beyond the clip's notes keep their
    // 1.
    step->pattern = "11111111111111111111";
    step->setEveryNthNote (3);
    EXPECT_EQ (step->pattern.get(), "11111001001001001001");
}

TEST_F (ClipEffectsTest, VolumeEffectAppliesItsGainAndPitchShiftRaisesThePitch)
{
    const int frames = (int) clipTestRate * 2;
    auto source = writeBuffer (temp.folder.getChildFile ("sine.wav"), sine (2, frames, 441.0, 0.5f));
    auto* clip = addEffectClip (source, { { "volume", {} }, { "pitchShift", {} } });
    ASSERT_NE (clip, nullptr);
    auto* vol = dynamic_cast<VolumeEffect*> (clip->getClipEffects()->getEffects()[0]);
    auto* pitch = dynamic_cast<PitchShiftEffect*> (clip->getClipEffects()->getEffects()[1]);
    ASSERT_NE (vol, nullptr);
    ASSERT_NE (pitch, nullptr);

    // The list gave the effect no such child: the effect has made its plug-in's state itself, with
    // the fader at unity so that a new effect leaves the level alone.
    const auto volState = vol->state.getChildWithName (ModelIds::FILTER);
    ASSERT_TRUE (volState.isValid());
    EXPECT_NEAR ((double) volState[ModelIds::volume], VolumeEffect::unityFaderPosition, 1.0e-9);
    EXPECT_EQ (pitch->state.getChildWithName (ModelIds::FILTER)[ModelIds::type].toString(), "pitchShifter");

    // -6 dB on the fader halves the sine (give or take the fader's law).
    vol->plugin->state.setProperty (ModelIds::volume, std::exp (-12.0 / 20.0), nullptr);
    // A change of the plug-in makes the effect hold back the clip's render for a while.
    // renderEffect() runs the step directly and does not wait for that.
    EXPECT_TRUE (vol->isHoldingRender());
    auto quieter = renderEffect (*vol, source);
    ASSERT_EQ (quieter.getNumSamples(), frames);
    // Only the middle half is measured, so that what happens at the ends of the file doesn't
    // enter.
    EXPECT_NEAR (quieter.getMagnitude (0, frames / 4, frames / 2), 0.5f * 0.501187f, 0.01f);

    // An octave up doubles the crossings, within the stretcher's tolerance.
    pitch->plugin->state.setProperty (ModelIds::semitonesUp, 12.0f, nullptr);
    auto higher = renderEffect (*pitch, source);
    ASSERT_EQ (higher.getNumSamples(), frames);
    const int from = frames / 4, to = frames * 3 / 4;
    const double seconds = (to - from) / clipTestRate;
    EXPECT_NEAR (countUpwardCrossings (higher, 0, from, to) / seconds, 882.0, 882.0 * 0.03);
}

//==============================================================================
TEST_F (ClipEffectsTest, TheChainRendersInTheBackgroundAndReusesUnchangedResults)
{
    const int frames = 20000;
    juce::AudioBuffer<float> src (1, frames);

    for (int i = 0; i < frames; ++i)
        src.setSample (0, i, 0.25f * (float) std::sin (i * 0.02));

    auto source = writeBuffer (temp.folder.getChildFile ("chain.wav"), src);
    auto* clip = addEffectClip (source, { { "invert", {} }, { "normalise", { { ModelIds::level, -6.0 } } } });
    ASSERT_NE (clip, nullptr);

    ASSERT_TRUE (waitForRender (*clip));
    auto out = readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (out.getNumSamples(), frames);
    // The source's peak is 0.25, so the gain is about 2. The minus sign in the check below comes
    // from the invert effect, which shows that both steps have run.
    const float gain = 0.501187f / src.getMagnitude (0, 0, frames);

    for (int i : { 10, 5000, frames - 1 })
        EXPECT_NEAR (out.getSample (0, i), -src.getSample (0, i) * gain, 1.0e-4f) << i;

    // A change of the second effect renders only the second again: the first one's
    // file is reused as it is, so silence put into it shows up in the result.
    auto& list = *clip->getClipEffects();
    const auto firstResult = list.getEffects()[0]->getResultFile().file;
    ASSERT_TRUE (firstResult.existsAsFile());
    juce::AudioBuffer<float> silence (1, frames);
    silence.clear();
    // Result files are named by the hashes of the states, not by what is in them. The overwritten
    // file keeps its valid name, so the chain goes on treating it as the first effect's result.
    writeBuffer (firstResult, silence);

    // The old name has to be kept: waitForRender() alone would return at once with the old render,
    // so the test first waits until the clip names another file.
    const auto oldRender = clip->getAudioFile().file;
    list.getEffects()[1]->state.setProperty (ModelIds::level, -12.0, &edit->getUndoManager());
    ASSERT_TRUE (pumpUntil ([&] { return clip->getAudioFile().file != oldRender; }, 5000));
    ASSERT_TRUE (waitForRender (*clip));

    out = readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (out.getNumSamples(), frames);
    // Normalised silence stays silent. Had the first effect been rendered again, the peak would be
    // about 0.25 here.
    EXPECT_EQ (out.getMagnitude (0, 0, frames), 0.0f);
    EXPECT_TRUE (clip->usesFile (AudioFile (firstResult)));
    EXPECT_EQ (clip->getRenderStatusText(), "");

    // A change of the first renders both again.
    list.getEffects()[0]->state.setProperty ("note", "changed", &edit->getUndoManager());
    // Though read after the change, this is still the old render, because the new name comes only
    // when the change has settled. The wait below relies on it, so don't pump the message loop in
    // between.
    const auto secondRender = clip->getAudioFile().file;
    ASSERT_TRUE (pumpUntil ([&] { return clip->getAudioFile().file != secondRender; }, 5000));
    ASSERT_TRUE (waitForRender (*clip));
    out = readWholeFile (clip->getAudioFile().file);
    // -12 dB is 10^(-12 / 20) = 0.251189. A peak above zero shows that the silenced first result
    // has been replaced.
    EXPECT_NEAR (out.getMagnitude (0, 0, frames), 0.251189f, 1.0e-4f);
}

TEST_F (ClipEffectsTest, AnEmptyListCopiesTheSourceAndDroppingItPlaysTheSourceAgain)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 1, 3000);
    auto* clip = addEffectClip (source, {});
    ASSERT_NE (clip, nullptr);
    // -1 is the hash of a list without effects. The clip still makes a render of its own, here a
    // plain copy of its source.
    EXPECT_EQ (clip->getClipEffects()->getHash(), -1);

    ASSERT_TRUE (waitForRender (*clip));
    auto out = readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (out.getNumSamples(), 3000);
    EXPECT_EQ (out.getSample (0, 1000), generatedSample (0, 1000));

    clip->state.removeChild (clip->state.getChildWithName (ModelIds::EFFECTS), nullptr);
    EXPECT_EQ (clip->getClipEffects(), nullptr);
    EXPECT_FALSE (clip->needsRenderedFile());
    EXPECT_EQ (clip->getAudioFile().file, source);

    // A reversed clip has no effect list; turning the reverse off makes it.
    auto* reversed = addClip (0.0, 0.05, 0.0, { { ModelIds::isReversed, true } }, source);
    ASSERT_NE (reversed, nullptr);
    // The state holds the list, but while the clip is reversed no object is made for it. Once
    // isReversed is off, the object is made from the child that is already there.
    reversed->state.appendChild (juce::ValueTree (ModelIds::EFFECTS), nullptr);
    EXPECT_EQ (reversed->getClipEffects(), nullptr);
    reversed->state.setProperty (ModelIds::isReversed, false, nullptr);
    EXPECT_NE (reversed->getClipEffects(), nullptr);
}

TEST_F (ClipEffectsTest, AChangeDuringTheRenderStopsItAndTheNewChainIsRendered)
{
    // Pitch shifting twenty seconds takes long enough to change the chain meanwhile.
    const int frames = (int) clipTestRate * 20;
    auto source = writeBuffer (temp.folder.getChildFile ("long.wav"), sine (1, frames, 100.0, 0.3f));
    auto* clip = addEffectClip (source, { { "pitchShift", {} }, { "invert", {} } });
    ASSERT_NE (clip, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return clip->getRenderJob() != nullptr; }, 5000));
    // The clip lets go of the job when its chain changes. This reference keeps the job alive so
    // that its end can be examined.
    RenderManager::Job::Ptr job (clip->getRenderJob());
    auto& list = *clip->getClipEffects();
    // Clears messages from earlier on, so that the check below speaks of this render alone.
    quorvelle_test::TestCallouts::get().bubbleErrors.clear();
    // Changes the second effect while the job is under way. The request to stop and the clip's
    // release of the job follow within this call, as no message loop runs before the two checks.
    list.getEffects()[1]->state.setProperty ("note", "changed", nullptr);
    EXPECT_TRUE (job->shouldExit());
    EXPECT_NE (clip->getRenderJob(), job.get());

    // Meanwhile the clip plays none of its unprocessed audio.
    EXPECT_NE (clip->getAudioFile().file, source);

    // shouldExit() is merely a request. The job's thread notices it in its own time, so the end
    // has to be waited for.
    ASSERT_TRUE (pumpUntil ([&] { return job->isFinished(); }, 20000));
    EXPECT_FALSE (job->hasCompletedOk());
    EXPECT_FALSE (job->getDestination().file.existsAsFile());
    // Gives up the test's reference, so that the stopped job can be destroyed before the new
    // chain's render is awaited.
    job = nullptr;

    // A render stopped because its chain changed is no failure: nothing is reported.
    EXPECT_NE (clip->getAudioFile().file, source);
    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors.isEmpty());

    // Once the change has settled the new chain renders.
    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_EQ (readWholeFile (clip->getAudioFile().file).getNumSamples(), frames);

    // The stopped step's partial file is gone too.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return edit->getTempDirectory (false).findChildFiles (juce::File::findFiles, false, "temp_effect_*").isEmpty();
    }, 5000));
}

TEST_F (ClipEffectsTest, AChainWhoseSourceHasGoneFailsAndSaysWhy)
{
    LogCapture log;
    auto gone = temp.folder.getChildFile ("gone.wav");
    auto dest = AudioFile (temp.folder.getChildFile ("out.wav"));
    // No steps at all: such a job would copy its source to the destination, so the missing source
    // is the only reason left for it to fail.
    juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> none;

    {
        // The job is made without a clip and nothing here starts it; making it is enough. A failed
        // job must leave no destination file, and the log must name the missing source.
        RenderManager::Job::Ptr job (new AggregateJob (dest, AudioFile (gone), none, "test"));
        ASSERT_TRUE (pumpUntil ([&] { return job->isFinished(); }, 10000));
        EXPECT_FALSE (job->hasCompletedOk());
        EXPECT_FALSE (dest.file.exists());
        EXPECT_TRUE (log.contains (gone.getFullPathName()));
    }

}

TEST_F (ClipEffectsTest, AnEffectRenderHasTheIdleTransportPurgeUnusedResultsWithoutReleasingFiles)
{
    auto& flush = *edit->getTransportControl().fileFlushTimer;
    // From here the timer works only when the test calls timerCallback(), so the counts can be
    // exact. It should stay stopped, because the functions set below refer to the test's local
    // counters.
    flush.stopTimer();
    int releases = 0, checks = 0;
    // Fixed to true, so the result doesn't depend on whether the test's window has the focus.
    flush.isApplicationActive = [] { return true; };
    flush.releaseAllFiles = [&releases] { ++releases; };
    flush.checkFilesForChanges = [&checks] { ++checks; };
    flush.timerCallback();
    ASSERT_EQ (checks, 1);

    // A reversed clip's render asks for no purge.
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 1, 3000);
    auto* reversed = addClip (0.0, 0.05, 0.0, { { ModelIds::isReversed, true } }, source);
    ASSERT_NE (reversed, nullptr);
    ASSERT_TRUE (waitForRender (*reversed));
    // skipRelease is how a render asks for the purge: the next tick then deletes unused results
    // instead of releasing files.
    EXPECT_FALSE (flush.skipRelease);

    auto* clip = addEffectClip (source, { { "invert", {} } });
    ASSERT_NE (clip, nullptr);
    const auto folder = edit->getTempDirectory (true);
    // Named like a result of this very clip, but with a hash that belongs to no effect. The purge
    // must therefore go by what is in use and not by the clip's id.
    const auto staleResult = folder.getChildFile ("clip_" + clip->itemID.toFileNameForm() + "_7e57.wav");
    const auto staleRender = folder.getChildFile ("render_7e57.wav");
    writeGeneratedFile (staleResult, 1, 100);
    writeGeneratedFile (staleRender, 1, 100);

    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_TRUE (flush.skipRelease);
    const auto result = clip->getClipEffects()->getEffects()[0]->getResultFile().file;
    ASSERT_TRUE (result.existsAsFile());

    // The next idle tick purges what no clip uses, and keeps the file cache.
    flush.timerCallback();
    EXPECT_FALSE (staleResult.exists());
    EXPECT_FALSE (staleRender.exists());
    EXPECT_TRUE (result.existsAsFile());
    EXPECT_TRUE (clip->getAudioFile().file.existsAsFile());
    EXPECT_TRUE (reversed->getAudioFile().file.existsAsFile());
    // The purge must not empty the file cache, so nothing may have been released. The request is
    // also used up by one tick.
    EXPECT_EQ (releases, 0);
    EXPECT_FALSE (flush.skipRelease);

    // Then the timer is back to watching the application: nothing more is purged.
    flush.timerCallback();
    EXPECT_EQ (checks, 2);
    writeGeneratedFile (staleRender, 1, 100);
    // The same stale file as before, but with no request pending, so this tick leaves it in place.
    flush.timerCallback();
    EXPECT_TRUE (staleRender.existsAsFile());
}

TEST_F (ClipEffectsTest, AReversedClipRendersItsSourceBackwards)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("fwd.wav"), 2, 5000);
    auto* clip = addClip (0.0, 5000 / clipTestRate, 0.0, { { ModelIds::isReversed, true } }, source);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_FALSE (clip->lastRenderFailed);

    auto out = readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (out.getNumSamples(), 5000);

    // Frame i of the render is frame 4999 - i of the source, compared exactly. The second channel
    // is used, so a reversal that handled the first alone would fail.
    for (int i : { 0, 1, 2500, 4999 })
        EXPECT_EQ (out.getSample (1, i), generatedSample (1, 4999 - i)) << i;
}

TEST_F (ClipEffectsTest, AReversedClipsRenderReportsItsProgressWhileItRunsAndOneAtTheEnd)
{
    // Three blocks of the reversal and a piece: the job is held before its second block,
    // however fast or slow it runs, until the test has seen the first block's progress.
    constexpr int reverseBlock = 65536;
    constexpr int frames = reverseBlock * 3 + 1000;
    // Must come before the engine first opens the file, or nothing would recognise its name
    // ending.
    GatedWavFormat::registerWithTheEngine();
    auto source = writeGeneratedFile (temp.folder.getChildFile ("long.gatedwav"), 1, frames);

    auto& gate = ReversalSourceGate::get();
    // Set before the clip exists, because the clip starts its render by itself. Of the 197608
    // frames the first block read starts at 132072 and passes; the second starts at 66536 and
    // waits.
    gate.holdReadsBefore (frames - reverseBlock);
    // Opens the gate on the way out as well when an ASSERT leaves the test early. Otherwise the
    // render thread would sit in its read for up to a minute. Opening it a second time changes
    // nothing.
    struct Opener { ~Opener() { ReversalSourceGate::get().open(); } } openAtTheEnd;

    auto* clip = addClip (0.0, frames / clipTestRate, 0.0, { { ModelIds::isReversed, true } }, source);
    ASSERT_NE (clip, nullptr);

    RenderManager::Job::Ptr job;
    const bool reported = pumpUntil ([&]
    {
        // The job is picked up as soon as it appears and kept, since the clip drops it at the end
        // and the final checks still need it.
        if (job == nullptr)
            job = clip->getRenderJob();

        return job != nullptr && job->getCurrentTaskProgress() > 0.0f;
    }, 30000);

    ASSERT_NE (job, nullptr) << "the clip started no render";
    ASSERT_TRUE (reported) << "no progress while the job ran: " << job->getCurrentTaskProgress();
    const float during = job->getCurrentTaskProgress();
    // One block of 65536 out of 197608 frames is 0.3317, which the status text shows as 33%.
    EXPECT_FLOAT_EQ (during, (float) reverseBlock / (float) frames);
    EXPECT_FALSE (job->isFinished());
    EXPECT_EQ (clip->getRenderStatusText(), "Reversing: 33%");

    gate.open();
    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_TRUE (job->isFinished());
    EXPECT_TRUE (job->hasCompletedOk());
    EXPECT_EQ (job->getCurrentTaskProgress(), 1.0f);
    EXPECT_EQ (clip->getRenderStatusText(), "");

    auto out = readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (out.getNumSamples(), frames);

    // Frames 65535 and 65536 lie on both sides of the joint between the first two blocks, and the
    // last frame comes from the short piece of 1000.
    for (int i : { 0, reverseBlock - 1, reverseBlock, frames - 1 })
        EXPECT_EQ (out.getSample (0, i), generatedSample (0, frames - 1 - i)) << i;
}

TEST_F (ClipEffectsTest, RendersIntoWavLeaveOutAnAiffSourcesOwnMetadataAndKeepOtherMetadata)
{
    // An AIFF file's instrument chunk reads as AIFF-only keys; written into a WAV file they
    // would come back as a sampler chunk with two empty loops.
    const auto writeSource = [this] (const juce::String& name, juce::AudioFormat& format, const juce::StringPairArray& meta)
    {
        auto file = temp.folder.getChildFile (name);
        const auto b = sine (1, 20000, 300.0, 0.3f);
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), clipTestRate,
                                                                            1, 24, meta, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        }

        // Closes the file and completes its header before the engine looks at it.
        w.reset();
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    };

    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    juce::StringPairArray instrument, broadcast;
    instrument.set ("MidiUnityNote", "64");
    broadcast.set (juce::WavAudioFormat::bwavDescription, "kept");
    // Makes sure of the starting point: if the AIFF keys did not come back from the file, the
    // checks for their absence below would prove nothing.
    ASSERT_EQ (AudioFile (writeSource ("check.aiff", aiff, instrument)).getMetadata()["MetaDataSource"], "AIFF");

    // A null effect stands for a clip without an effect list that is warped itself.
    struct Case { const char* source; const char* effect; bool aiffSource; };
    const Case cases[] =
    {
        { "a1.aiff", "invert", true },      // a block by block step
        { "a2.aiff", "warpTime", true },    // the warp effect's step
        { "a3.aiff", "filter", true },      // a step through a node graph
        { "a4.aiff", nullptr, true },       // a warped clip's own render
        { "w1.wav", "invert", false },
        { "w2.wav", "warpTime", false },
        { "w3.wav", nullptr, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " " + (c.effect != nullptr ? c.effect : "warped"));
        auto source = c.aiffSource ? writeSource (c.source, aiff, instrument) : writeSource (c.source, wav, broadcast);
        WaveAudioClip* clip = nullptr;

        if (c.effect != nullptr)
        {
            clip = addEffectClip (source, { { c.effect, {} } });
        }
        else if ((clip = addClip (0.0, 20000 / clipTestRate, 0.0, {}, source)) != nullptr)
        {
            // Turning warping on makes the clip need a render of its own, through another path
            // than the effect chain.
            clip->setWarpTime (true);
        }

        // Covers both branches above, as either of them may leave the pointer null.
        ASSERT_NE (clip, nullptr);
        ASSERT_TRUE (waitForRender (*clip));

        const auto meta = AudioFile (clip->getAudioFile().file).getMetadata();

        if (c.aiffSource)
        {
            // A juce::StringPairArray gives an empty string for a key it doesn't have, so "" means
            // that the key is absent.
            EXPECT_EQ (meta["MidiUnityNote"], "");
            EXPECT_EQ (meta["NumSampleLoops"], "");
        }
        else
        {
            EXPECT_EQ (meta[juce::WavAudioFormat::bwavDescription], "kept");
        }
        // Shows that the metadata belongs to a real render. The length is compared loosely because
        // not all of these paths need to keep it to the frame.
        EXPECT_GT (readWholeFile (clip->getAudioFile().file).getNumSamples(), 19000);
        // Takes the clip out, so that the next case starts without it and its renders.
        clip->removeFromParent();
    }
}

TEST_F (ClipEffectsTest, NewStatesGoWhereAskedAndAutomatedValuesStartNoRender)
{
    auto source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 4096);
    auto* clip = addEffectClip (source, { { "invert", {} } });
    ASSERT_NE (clip, nullptr);
    auto& list = *clip->getClipEffects();

    // Index 0 puts the state first, while -1 and an index past the end, like 99, put it last. The
    // order becomes volume, invert, reverse, makeMono.
    ClipEffect::insertNewEffectState (*edit, list.state, volume, 0);
    ClipEffect::insertNewEffectState (*edit, list.state, reverse, -1);
    // Starts a new undo step, so that the undo below takes back the last insertion alone and
    // leaves three.
    edit->getUndoManager().beginNewTransaction();
    ClipEffect::insertNewEffectState (*edit, list.state, makeMono, 99);
    ASSERT_EQ (list.state.getNumChildren(), 4);
    EXPECT_EQ (list.state.getChild (0)[ModelIds::type].toString(), "volume");
    EXPECT_EQ (list.state.getChild (3)[ModelIds::type].toString(), "makeMono");
    ASSERT_EQ (list.getEffects().size(), 4);
    EXPECT_NE (dynamic_cast<VolumeEffect*> (list.getEffects()[0]), nullptr);

    edit->getUndoManager().undo();
    EXPECT_EQ (list.state.getNumChildren(), 3);

    // With the fader automated, the values automation writes are no edits; a new point is.
    auto* vol = dynamic_cast<VolumeEffect*> (list.getEffects()[0]);
    ASSERT_NE (vol, nullptr);
    auto* fader = vol->plugin->getAutomatableParameter (0);
    ASSERT_NE (fader, nullptr);
    // Two points with different values make a real curve. That the parameter is automated is
    // noticed later, on the message loop, hence the wait.
    fader->getCurve().addPoint (0.0, 0.2f, 0.0f);
    fader->getCurve().addPoint (0.1, 0.7f, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return vol->plugin->hasActiveAutomation(); }, 3000));

    // The effect's timer goes first: the plug-in's change has made the effect hold the render, and
    // the list's timer does nothing while a hold lives. In the other order the list would still be
    // settling.
    vol->timerCallback();
    list.timerCallback();
    ASSERT_FALSE (list.isSettling());
    const auto hash = vol->getOwnHash();

    // Stands for a value written by automation during playback. It must neither start the settling
    // nor enter the hash, or playing the edit would keep starting new renders.
    vol->plugin->state.setProperty (ModelIds::volume, 0.3, nullptr);
    EXPECT_FALSE (list.isSettling());
    EXPECT_EQ (vol->getOwnHash(), hash);

    // The curve is part of what the effect renders, so a new point changes the hash at once and
    // starts the settling.
    fader->getCurve().addPoint (0.05, 0.5f, 0.0f);
    EXPECT_TRUE (list.isSettling());
    EXPECT_NE (vol->getOwnHash(), hash);
}
