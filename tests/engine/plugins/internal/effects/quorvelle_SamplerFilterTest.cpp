// The sampler: its sounds in the state and their loading, notes at the right pitch,
// time and level, releases, voice limits, all-notes-off, and sounds without a file.
#include "quorvelle_EffectTestHelpers.h"
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Also the default rate of the test files, so a sound played on its key note reads its file
    // one sample per output sample. Times turn into sample numbers with it: 0.1 s is 4410 samples.
    constexpr double rate = 44100.0;

    // A sampler made by the FilterManager for an edit of its own, next to a listed project whose
    // items the sounds refer to by ID. A test adds sounds, calls rebuildSounds() so that they are
    // loaded at once, then prepare() and render().
    class SamplerFilterTest  : public ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            // The pan law is shared by the whole application, so it is kept here and put back in
            // TearDown(). The level tests count on law 0: gain 1 on both sides at the centre, and
            // 2 on the left at full left.
            savedPanLaw = applicationPanLaw.load();
            applicationPanLaw = 0;
            edit = Edit::createNewEdit();
            project = createListedProject ("Samples");

            juce::ValueTree s (ModelIds::FILTER);
            s.setProperty (ModelIds::type, "sampler", nullptr);
            filter = FilterManager::getInstance()->createBuiltInFilter ("sampler", AudioFilterCreationInfo (*edit, s, true));
            // A failed ASSERT in SetUp() skips the test's body, so the tests can dereference
            // sampler() without a check of their own. TearDown() still runs then, which is why it
            // tests the filter for null.
            ASSERT_NE (sampler(), nullptr);
        }

        void TearDown() override
        {
            // Several tests never call prepare(), so the filter is only deinitialised if it was
            // initialised. It was made for the edit and is therefore let go before it.
            if (filter != nullptr && filter->getInitialiseCount() > 0)
                filter->baseClassDeinitialise();

            filter = nullptr;
            edit.reset();
            project = nullptr;
            applicationPanLaw = savedPanLaw;
            ProjectTest::TearDown();
        }

        SamplerFilter* sampler()    { return dynamic_cast<SamplerFilter*> (filter.get()); }

        /** A mono WAV of a sine of a frequency and amplitude, as an item of the project. */
        ProjectItemID addSineItem (const juce::String& name, double frequency, float amplitude, double seconds,
                                   double fileRate = rate)
        {
            const auto file = temp.folder.getChildFile (name + ".wav");
            const int n = (int) (seconds * fileRate);
            juce::AudioBuffer<float> b (1, n);

            for (int i = 0; i < n; ++i)
                b.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fileRate));

            {
                // The writer lives in a scope of its own: its destruction completes the WAV header
                // and closes the file, which has to happen before the project takes the file as an
                // item. The writer owns the stream once it has been created.
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), fileRate, 1, 24, {}, 0));
                EXPECT_NE (w, nullptr);
                w->writeFromAudioSampleBuffer (b, 0, n);
            }

            AudioFileManager::getInstance()->releaseFile (AudioFile (file));
            auto item = project->createNewItem (file, "wave", name, {}, 0, false);
            EXPECT_NE (item, nullptr);
            return item->getID();
        }

        // Called at most once in a test, as TearDown() deinitialises once.
        void prepare (int blockSize = 512)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = rate;
            info.blockSizeSamples = blockSize;
            filter->baseClassInitialise (info);
        }

        /** Renders silence with the MIDI messages (time stamps in seconds from the start). */
        juce::AudioBuffer<float> render (int numSamples, const juce::Array<juce::MidiMessage>& messages, int channels = 2,
                                         int blockSize = 512)
        {
            juce::AudioBuffer<float> out (channels, numSamples);
            out.clear();

            // Each call counts its time from 0 again, but the sampler's voices live on from one
            // call to the next. Tests that need a clean start call stopAllNotes() first, while the
            // voice tests use several calls in a row to follow a fade.
            for (int start = 0; start < numSamples; start += blockSize)
            {
                const int num = std::min (blockSize, numSamples - start);
                MidiMessageArray midi;

                for (const auto& m : messages)
                {
                    // Makes the time relative to the block. A message at 0.02 s (sample 882)
                    // belongs to the block from 512 to 1023 and gets 0.02 - 512 / 44100, about
                    // 0.0084 s, or sample 370 of that block. The range is half open, so a message
                    // on a block's border goes to the later block only; one at or after the end of
                    // the render is dropped.
                    const double t = m.getTimeStamp() - start / rate;

                    if (t >= 0.0 && t < num / rate)
                        midi.add (m.withTimeStamp (t));
                }

                juce::AudioBuffer<float> block (channels, num);
                block.clear();
                AudioRenderContext rc { playHead, { start / rate, (start + num) / rate }, &block, 0, num, &midi };
                filter->applyToBuffer (rc);

                for (int c = 0; c < block.getNumChannels(); ++c)
                    out.copyFrom (c, start, block, c, 0, num);

                // The sampler may reduce the block's channels, as it does from three to two. The
                // result then shrinks with it, and the last argument keeps the samples already
                // copied from earlier blocks.
                if (block.getNumChannels() < channels)
                    out.setSize (block.getNumChannels(), numSamples, true);
            }

            return out;
        }

        static juce::MidiMessage at (const juce::MidiMessage& m, double t)   { return m.withTimeStamp (t); }

        std::unique_ptr<Edit> edit;
        Project::Ptr project;
        AudioFilter::Ptr filter;
        PlayHead playHead;
        int savedPanLaw = 0;
    };
}

TEST_F (SamplerFilterTest, SoundsLiveInTheStateWithTheirDefaultsAndLimits)
{
    auto& s = *sampler();
    const auto id = addSineItem ("a", 440.0, 0.5f, 1.0);

    EXPECT_TRUE (s.addSound (id, "A", 0.0, 0.0, 0.0f).isEmpty());
    // An added sound has key note 72 and reaches two octaves to either side: 72 - 24 = 48 and 72 +
    // 24 = 96. Several tests below play note 72 for that reason.
    EXPECT_EQ (s.getKeyNote (0), 72);
    EXPECT_EQ (s.getMinKey (0), 48);
    EXPECT_EQ (s.getMaxKey (0), 96);
    EXPECT_EQ (s.getSoundPan (0), 0.0f);
    EXPECT_FALSE (s.isSoundOpenEnded (0));

    // The arguments are key note, then the two ends of the range, here given the wrong way round:
    // 80 and 40 come back as minimum 40 and maximum 80.
    s.setSoundParams (0, 60, 80, 40);
    EXPECT_EQ (s.getKeyNote (0), 60);
    EXPECT_EQ (s.getMinKey (0), 40);
    EXPECT_EQ (s.getMaxKey (0), 80);

    // Each value is limited to the MIDI notes 0 to 127 by itself.
    s.setSoundParams (0, 200, -5, 300);
    EXPECT_EQ (s.getKeyNote (0), 127);
    EXPECT_EQ (s.getMinKey (0), 0);
    EXPECT_EQ (s.getMaxKey (0), 127);

    s.setSoundGains (0, 60.0f, -3.0f);
    EXPECT_EQ (s.getSoundGainDb (0), 48.0f);
    EXPECT_EQ (s.getSoundPan (0), -1.0f);

    // Starts at 1 because one sound is there already: 63 more make 64, the most a sampler takes.
    // The next one is refused with a text and leaves the count alone.
    for (int i = 1; i < 64; ++i)
        EXPECT_TRUE (s.addSound (id, "A", 0.0, 0.0, 0.0f).isEmpty());

    EXPECT_EQ (s.addSound (id, "B", 0.0, 0.0, 0.0f), "Can't load any more samples");
    EXPECT_EQ (s.getNumSounds(), 64);

    // Beyond the sounds: empty answers, no writes.
    EXPECT_EQ (s.getKeyNote (99), 0);
    s.setSoundName (99, "x");
    EXPECT_EQ (s.getNumSounds(), 64);
}

TEST_F (SamplerFilterTest, ExcerptsAreLimitedToTheFile)
{
    auto& s = *sampler();
    const auto id = addSineItem ("b", 440.0, 0.5f, 3.0);

    // The file lasts 3 s. A negative start moves to 0 and keeps its length; 2.5 + 2.0 runs past
    // the end and leaves 0.5; a length of 0 means up to the end, 3 - 1 = 2; and ten samples are
    // raised to the minimum of 32.
    struct Case { double start, length, expectedStart, expectedLength; };
    const Case cases[] =
    {
        { -1.0, 1.0, 0.0, 1.0 },
        { 2.5, 2.0, 2.5, 0.5 },
        { 1.0, 0.0, 1.0, 2.0 },
        { 0.5, 10.0 / rate, 0.5, 32.0 / rate },
    };

    for (const auto& c : cases)
    {
        SamplerFilter::SamplerSound sound;
        sound.mediaId = id;
        // Static, so it works on a sound that belongs to no sampler; the media ID must be set
        // before the call, as the limits come from the file.
        SamplerFilter::setExcerpt (sound, c.start, c.length);
        EXPECT_NEAR (sound.startTime, c.expectedStart, 1.0e-9) << c.start << " " << c.length;
        EXPECT_NEAR (sound.length, c.expectedLength, 1.0e-9);
        EXPECT_EQ (sound.numSamples, (int) std::lround (c.expectedLength * rate));
        // The buffer holds 32 samples more than the excerpt, and they must be silent even where
        // the file goes on. The next check reads one of them.
        EXPECT_EQ (sound.audio.getNumSamples(), sound.numSamples + 32);
        EXPECT_EQ (sound.audio.getSample (0, sound.numSamples + 5), 0.0f);
    }

    s.addSound (id, "B", 1.0, 0.0, 0.0f);
    // The sound was added with length 0; after the rebuild it reports the length found from the
    // file, 3 - 1 = 2 s.
    s.rebuildSounds();
    EXPECT_NEAR (s.getSoundLength (0), 2.0, 1.0e-9);
}

TEST_F (SamplerFilterTest, ExcerptStartingInsideAWaveformFadesIn)
{
    const auto id = addSineItem ("c", 440.0, 0.5f, 1.0);
    // About 0.00057 s, or 25 samples. Sample 40 of the excerpt is thus sample 65 of the file,
    // hence the 40 + 25 below.
    const double quarterCycle = 1.0 / (4.0 * 440.0);   // the sine's peak

    SamplerFilter::SamplerSound onPeak, onZero;
    onPeak.mediaId = onZero.mediaId = id;
    SamplerFilter::setExcerpt (onPeak, quarterCycle, 0.1);
    SamplerFilter::setExcerpt (onZero, 0.0, 0.1);

    EXPECT_EQ (onPeak.audio.getSample (0, 0), 0.0f);
    // The file has about 0.41 here (its sample 35), so a value below 0.1 shows the fade at work.
    // By sample 40 it must be over and the file's own level reached.
    EXPECT_LT (std::abs (onPeak.audio.getSample (0, 10)), 0.1f);
    EXPECT_NEAR (std::abs (onPeak.audio.getSample (0, 40)), std::abs (0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (40 + 25) / rate)), 0.05f);

    // Starting on a zero crossing: no fade.
    EXPECT_NEAR (onZero.audio.getSample (0, 10), 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * 10 / rate), 1.0e-4f);
}

TEST_F (SamplerFilterTest, NotesPlayAtThePitchOfTheirDistanceFromTheKeyNote)
{
    auto& s = *sampler();
    const auto id = addSineItem ("d", 441.0, 0.5f, 2.0);
    s.addSound (id, "D", 0.0, 0.0, 0.0f);
    s.setSoundParams (0, 60, 0, 127);
    s.rebuildSounds();
    prepare();

    struct Case { int note; double expectedFrequency; };
    // The key note is 60, and each semitone away from it multiplies the frequency by 2^(1/12): an
    // octave doubles or halves it, and seven semitones give 441 × 1.498, about 660.7 Hz.
    const Case cases[] = { { 60, 441.0 }, { 72, 882.0 }, { 48, 220.5 }, { 67, 441.0 * std::pow (2.0, 7.0 / 12.0) } };

    for (const auto& c : cases)
    {
        // The sound is longer than one render, so the note of the case before would otherwise
        // still be heard in this one.
        s.stopAllNotes();
        auto out = render (22050, { at (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 127), 0.0) });
        // The tolerance is 0.2 %, while a semitone is about 6 %, so a note off by one step cannot
        // pass.
        EXPECT_NEAR (zeroCrossingFrequency (out, 0, 2000, 16000, rate), c.expectedFrequency, c.expectedFrequency * 0.002) << c.note;
    }
}

TEST_F (SamplerFilterTest, AFileAtAnotherRatePlaysAtItsOwnPitch)
{
    auto& s = *sampler();
    const auto id = addSineItem ("e", 480.0, 0.5f, 1.0, 48000.0);
    s.addSound (id, "E", 0.0, 0.0, 0.0f);
    s.rebuildSounds();
    prepare();

    // Note 72 is the default key note, so only the difference in rates counts. Read one sample per
    // output sample, the file would sound at 480 × 44100 / 48000 = 441 Hz, far outside the
    // tolerance of 1 Hz.
    auto out = render (22050, { at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), 0.0) });
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 2000, 16000, rate), 480.0, 1.0);
}

TEST_F (SamplerFilterTest, NotesStartAtTheirTimeWithTheirLevel)
{
    auto& s = *sampler();
    const auto id = addSineItem ("f", 441.0, 0.5f, 1.0);
    s.addSound (id, "F", 0.0, 0.0, 0.0f);
    s.setSoundParams (0, 60, 0, 127);
    s.rebuildSounds();
    prepare();

    // Velocity 127 is 0 dB, 64 about -9.92 dB; a note at 0.01 s starts 441 samples in.
    struct Case { int velocity; double expectedDb; };
    // The level is linear in decibels, not in amplitude: 20 × (64 / 127 - 1) is -9.92 dB, where an
    // amplitude of 64 / 127 would be only -5.95 dB.
    const Case cases[] = { { 127, 0.0 }, { 64, 20.0 * (64.0 / 127.0 - 1.0) } };

    for (const auto& c : cases)
    {
        s.stopAllNotes();
        auto out = render (8192, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) c.velocity), 0.01) });
        EXPECT_EQ (out.getMagnitude (0, 0, 441), 0.0f);
        // The sine itself begins at zero, so the start is looked for a little after sample 441.
        EXPECT_GT (std::abs (out.getSample (0, 443)) + std::abs (out.getSample (0, 444)), 0.0f);

        const double level = rms (out, 0, 1000, 4000) * std::sqrt (2.0);   // the sine's peak
        EXPECT_NEAR (20.0 * std::log10 (level / 0.5), c.expectedDb, 0.05) << c.velocity;
        EXPECT_NEAR (rms (out, 1, 1000, 4000), rms (out, 0, 1000, 4000), 1.0e-6);   // linear law, centre
    }
}

TEST_F (SamplerFilterTest, ReleasesFadeOverAHundredSamples)
{
    auto& s = *sampler();
    const auto id = addSineItem ("g", 441.0, 0.5f, 1.0);
    s.addSound (id, "G", 0.0, 0.0, 0.0f);
    s.setSoundParams (0, 60, 0, 127);
    s.rebuildSounds();
    prepare();

    // On and off together: 8 samples, then the fade; nothing after sample 108.
    auto out = render (2048, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0.0),
                               at (juce::MidiMessage::noteOff (1, 60), 0.0) });
    EXPECT_GT (out.getMagnitude (0, 0, 108), 0.01f);
    // Samples 110 to 2009. The voice must also be gone from the count, not merely be silent.
    EXPECT_EQ (out.getMagnitude (0, 110, 1900), 0.0f);
    EXPECT_EQ (s.getNumPlayingVoices(), 0);

    // An open-ended sound ignores the note-off and plays its whole excerpt of 0.1 s.
    s.setSoundExcerpt (0, 0.0, 0.1);
    s.setSoundOpenEnded (0, true);
    s.rebuildSounds();
    auto open = render (8192, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0.0),
                                at (juce::MidiMessage::noteOff (1, 60), 0.0) });
    // Just before the excerpt's end at sample 4410. Had the note-off been obeyed, there would be
    // silence here since about sample 108.
    EXPECT_GT (open.getMagnitude (0, 4000, 400), 0.3f);
    // After the excerpt's end it allows the same 110 samples as above before it asks for silence.
    EXPECT_EQ (open.getMagnitude (0, 4410 + 110, 3000), 0.0f);
}

TEST_F (SamplerFilterTest, ASecondNoteOnReleasesTheFirstAndTwoSoundsGiveTwoVoices)
{
    auto& s = *sampler();
    const auto a = addSineItem ("h1", 441.0, 0.3f, 1.0);
    const auto b = addSineItem ("h2", 882.0, 0.3f, 1.0);
    s.addSound (a, "H1", 0.0, 0.0, 0.0f);
    // Both sounds keep the default range of 48 to 96, so one note 72 starts a voice for each.
    s.addSound (b, "H2", 0.0, 0.0, 0.0f);
    s.rebuildSounds();
    prepare();

    render (512, { at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0.0) });
    EXPECT_EQ (s.getNumPlayingVoices(), 2);

    // Again at 0.011 s (sample 485): the two first voices begin their fade there and go on
    // fading in the next block, while two new ones start.
    render (512, { at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0.011) });
    EXPECT_EQ (s.getNumPlayingVoices(), 4);
    render (512, {});
    // The fade of a hundred samples that began at 485 runs out some 73 samples into this block,
    // which leaves the second pair.
    EXPECT_EQ (s.getNumPlayingVoices(), 2);

    juce::String name;
    EXPECT_TRUE (s.getMidiNoteName (72, 1, name));
    EXPECT_EQ (name, "H1 + H2");
    // A note outside the ranges of all sounds still gets an answer, an empty one. The string holds
    // the earlier name before the call, so this also shows that it is overwritten.
    EXPECT_TRUE (s.getMidiNoteName (20, 1, name));
    EXPECT_EQ (name, "");
}

TEST_F (SamplerFilterTest, NoMoreThanThirtyTwoVoicesAndAllNotesOffSilencesAtOnce)
{
    auto& s = *sampler();
    const auto id = addSineItem ("i", 441.0, 0.05f, 2.0);
    s.addSound (id, "I", 0.0, 0.0, 0.0f);
    s.setSoundParams (0, 60, 0, 127);
    s.rebuildSounds();
    prepare();

    juce::Array<juce::MidiMessage> notes;

    // Forty notes, 30 to 69, at the same moment, which is eight more than there are voices.
    for (int k = 30; k < 70; ++k)
        notes.add (at (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0.0));

    render (512, notes);
    EXPECT_EQ (s.getNumPlayingVoices(), 32);

    for (const auto& stop : { juce::MidiMessage::allNotesOff (1), juce::MidiMessage::allSoundOff (1), juce::MidiMessage (0xfd) })
    {
        // Each message is tried against a full set of 32 new voices, whatever the round before
        // left playing.
        s.stopAllNotes();
        render (512, notes);
        EXPECT_EQ (s.getNumPlayingVoices(), 32);
        auto out = render (512, { at (stop, 0.0) });
        EXPECT_EQ (s.getNumPlayingVoices(), 0);
        // Unlike a note-off, which fades, these messages leave nothing to hear even in the block
        // that brings them.
        EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    }
}

TEST_F (SamplerFilterTest, ChannelsAndTheTrackSignal)
{
    auto& s = *sampler();
    const auto id = addSineItem ("j", 441.0, 0.5f, 1.0);
    s.addSound (id, "J", 0.0, 0.0, 0.0f);
    s.setSoundParams (0, 60, 0, 127);
    s.setSoundGains (0, 0.0f, -1.0f);   // full left: the left gain is 2x with the linear law
    s.rebuildSounds();
    prepare();

    auto mono = render (4096, { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0.0) }, 1);
    EXPECT_EQ (mono.getNumChannels(), 1);
    // The mono output carries the left gain: a sine of peak 0.5 times 2 gives 1.0.
    EXPECT_NEAR (rms (mono, 0, 1000, 2000) * std::sqrt (2.0), 1.0, 0.01);

    s.stopAllNotes();
    auto three = render (1024, {}, 3);
    EXPECT_EQ (three.getNumChannels(), 2);

    // The incoming audio passes unchanged.
    juce::AudioBuffer<float> in (2, 256);
    // The voices were stopped above, so nothing is added to the input and it can be compared
    // exactly. A sampler that cleared its block would give 0 here.
    juce::FloatVectorOperations::fill (in.getWritePointer (0), 0.25f, 256);
    juce::FloatVectorOperations::fill (in.getWritePointer (1), 0.25f, 256);
    MidiMessageArray midi;
    AudioRenderContext rc { playHead, { 0.0, 256 / rate }, &in, 0, 256, &midi };
    filter->applyToBuffer (rc);
    EXPECT_EQ (in.getSample (1, 100), 0.25f);
}

TEST_F (SamplerFilterTest, MissingOrUnreadableFilesAreReportedAndStaySilent)
{
    auto& s = *sampler();
    // A real item of the project whose file exists but holds text, unlike the sound "Lost" below,
    // whose ID names an item that was never created.
    const auto broken = temp.folder.getChildFile ("broken.wav");
    broken.replaceWithText ("this is not audio");
    auto item = project->createNewItem (broken, "wave", "broken", {}, 0, false);
    ASSERT_NE (item, nullptr);

    // Set up before the sounds are added, so that errors are caught whether they are reported on
    // adding or on rebuilding.
    CapturingLogger log;
    s.addSound (ProjectItemID (project->getProjectId(), 123456), "Lost", 0.0, 0.0, 0.0f);
    s.addSound (item->getID(), "Broken", 0.0, 0.0, 0.0f);
    s.rebuildSounds();

    EXPECT_TRUE (log.contains ("*** ERROR: Sampler sound \"Lost\""));
    EXPECT_TRUE (log.contains ("*** ERROR: Sampler sound \"Broken\""));

    juce::Array<ProjectItemID> ids;
    juce::Array<double> starts, lengths;
    // Sounds that failed to load stay in the state and still count as references to their items.
    s.collectReferencedItems (ids, starts, lengths);
    EXPECT_EQ (ids.size(), 2);

    prepare();
    auto out = render (4096, { at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), 0.0) });
    EXPECT_EQ (out.getMagnitude (0, 4096), 0.0f);
    // Note 72 lies in the default range of both sounds, yet a sound without audio takes up no
    // voice.
    EXPECT_EQ (s.getNumPlayingVoices(), 0);
}

TEST_F (SamplerFilterTest, ChangingTheStateRebuildsTheSoundsAndReassigningMovesTheStart)
{
    auto& s = *sampler();
    const auto id = addSineItem ("k", 441.0, 0.5f, 1.0);
    s.addSound (id, "K", 10.0, 0.0, 0.0f);
    // There is no call of rebuildSounds() here: the change of the state has to bring the rebuild
    // about while messages are pumped. The note's name shows when it has happened.
    EXPECT_TRUE (pumpUntil ([&] { juce::String n; s.getMidiNoteName (72, 1, n); return n == "K"; }));

    s.replaceReferencedItem (0, id, 2.5);
    // The new start is the old one less the given offset, 10 - 2.5 = 7.5. It is not limited to the
    // file's length of 1 s.
    EXPECT_EQ (s.getSoundStartTime (0), 7.5);

    // Restoring a state into a sampler of an edit keeps its state object.
    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty (ModelIds::type, "sampler", nullptr);
    juce::ValueTree sound (ModelIds::SOUND);
    sound.setProperty ("name", "Other", nullptr);
    other.addChild (sound, -1, nullptr);

    // Gives the sampler's state a parent, as it has inside an edit.
    juce::ValueTree parent ("PARENT");
    parent.addChild (s.state, -1, nullptr);
    const auto before = s.state;
    s.restorePluginStateFromValueTree (other);
    // Comparing two ValueTrees asks whether they refer to the same object, not whether their
    // contents match. The restore must therefore fill the existing object, so that whoever holds
    // it sees the new contents.
    EXPECT_EQ (s.state, before);
    // The restored sound replaces "K" and is not added to it.
    EXPECT_EQ (s.getNumSounds(), 1);
    EXPECT_EQ (s.getSoundName (0), "Other");
}
