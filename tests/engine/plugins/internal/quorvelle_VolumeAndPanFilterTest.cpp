/*
 * Tests the volume and pan filter on its own, by rendering short blocks and comparing them with
 * gains worked out independently in double precision. The fixture builds a filter on the test edit
 * before each test and offers helpers to prepare it, set its two parameters and render a block in
 * place. The order of calls matters: gains set before initialise() hold from the first sample,
 * while gains set after it are reached by a ramp over the next block. The application-wide pan law
 * is global state, so the fixture saves it and puts it back. Other tests cover MIDI velocities,
 * automation inside a block and the mute toggle.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <tests/support/quorvelle_TestSupport.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 128;

    /** The gains the laws give, written out here in double from their definitions. */
    double faderGain (double position)
    {
        // A position p stands for 20 ln(p) + 6 dB, with a natural logarithm, and the dB value then
        // becomes a gain in the usual base ten. Position 1 gives +6 dB (1.9953), 0.7408182 =
        // exp(-0.3) gives 0 dB (1.0) and 0.5 gives -7.86 dB (0.4044). Position 0 is taken apart,
        // so the result is exactly 0 and no logarithm of 0 is needed.
        return position > 0.0 ? std::pow (10.0, (20.0 * std::log (position) + 6.0) / 20.0) : 0.0;
    }

    // Hands the two channel gains back through left and right. The caller must resolve the value
    // -1 to a real law first, because here it would fall through to the exponent 1 of law 2.
    void expectedPanGains (double gain, double pan, int law, double& left, double& right)
    {
        if (law == 0)
        {
            // The linear law lets a side rise above the fader gain: at pan 0.5 the factors are 0.5
            // and 1.5, and they sum to 2 at every pan.
            left = gain * (1.0 - pan);
            right = gain * (1.0 + pan);
            return;
        }

        // The exponent bends one sine/cosine curve into four laws. The centre factor is 0.7071 to
        // the power k: 0.749 (-2.5 dB) for law 1, 0.707 (-3 dB) for law 2, 0.595 (-4.5 dB) for law
        // 3 and 0.5 (-6 dB) for law 4.
        const double k = law == 1 ? 0.8333333 : law == 3 ? 1.5 : law == 4 ? 2.0 : 1.0;
        // Maps pan -1..1 to an angle of 0..pi/2, so the centre falls on pi/4, where sine and
        // cosine are equal.
        const double theta = (pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
        // Rounding near pi/2 may leave the cosine a hair below zero, and std::pow of a negative
        // base with a fractional exponent is NaN, hence the clamp.
        left = gain * std::pow (std::max (0.0, std::cos (theta)), k);
        right = gain * std::pow (std::max (0.0, std::sin (theta)), k);
    }

    // An absolute part for results near zero plus a relative part for float rounding: 2e-6 for an
    // expected 0, 6e-6 for an expected 1.
    double tolerance (double expected)      { return 2.0e-6 + 4.0e-6 * std::abs (expected); }

    class VolumeAndPanFilterTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up has to come first, because makeFilter() builds the filter on the
            // fixture's edit.
            EditTest::SetUp();
            savedPanLaw = applicationPanLaw.load();
            makeFilter (false);
        }

        void TearDown() override
        {
            // Tests that prepare the filter in a loop release it themselves and arrive here with a
            // count of 0, while the others leave one initialise() to be balanced.
            if (filter != nullptr && filter->getInitialiseCount() > 0)
                filter->baseClassDeinitialise();

            // The reference is dropped before the base tear-down, since the filter was built on
            // the edit that the base class looks after.
            filter = nullptr;
            applicationPanLaw = savedPanLaw;
            EditTest::TearDown();
        }

        void makeFilter (bool isMaster)
        {
            // Assigning to the reference-counted pointer lets go of the filter held before, so a
            // test can call this again to swap in a master filter.
            filter = new VolumeAndPanFilter (AudioFilterCreationInfo (*edit, VolumeAndPanFilter::create(), true), isMaster);
        }

        // The unchecked cast holds because makeFilter() is the one place that fills the pointer,
        // and it creates just this type.
        VolumeAndPanFilter& volPan()    { return static_cast<VolumeAndPanFilter&> (*filter); }

        void initialise()
        {
            // Rendered blocks must not be longer than the size announced here; the tests use
            // exactly blockSize samples.
            AudioNodePrepareInfo info;
            info.sampleRate = sampleRate;
            info.blockSizeSamples = blockSize;
            filter->baseClassInitialise (info);
        }

        void setFader (float position, float pan)
        {
            volPan().volumeParameter->setParameter (position, false);
            volPan().panParameter->setParameter (pan, false);
        }

        /** Fills both channels with a known signal, different on each side. */
        static void fillInput (juce::AudioBuffer<float>& b)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (ch, i, (float) std::sin (0.05 * (i + 1) * (ch + 1)) * 0.8f);
        }

        // Repeats the expression in fillInput() so that the original sample is still known after
        // the filter has overwritten the buffer. The two must be changed together.
        static float input (int channel, int i)    { return (float) std::sin (0.05 * (i + 1) * (channel + 1)) * 0.8f; }

        /** Renders one block of the given buffer at a stream (here also edit) time. */
        void render (juce::AudioBuffer<float>& b, double time, MidiMessageArray* midi = nullptr)
        {
            // The time range is derived from the buffer length, so 128 samples at 44100 Hz span
            // about 0.0029 s.
            AudioRenderContext rc { playHead, { time, time + b.getNumSamples() / sampleRate }, &b, 0, b.getNumSamples(), midi };
            filter->applyToBuffer (rc);
        }

        PlayHead playHead;
        AudioFilter::Ptr filter;
        int savedPanLaw = 0;
    };
}

//==============================================================================
TEST_F (VolumeAndPanFilterTest, AnswersAndDefaults)
{
    EXPECT_EQ (filter->getPluginType(), "volume");
    EXPECT_EQ (filter->getName(), "Volume & Pan Plugin");
    EXPECT_EQ (filter->getSelectableDescription(), "Volume & Pan Plugin");
    EXPECT_EQ (filter->getShortName(), "VolPan");
    EXPECT_EQ (filter->getNumOutputChannels (1), 2);
    EXPECT_EQ (filter->getNumOutputChannels (6), 2);
    EXPECT_FALSE (filter->needsWholeBlocks());

    // Defaults read from an empty state, and not written into it.
    EXPECT_NEAR (volPan().volumeParameter->getCurrentValue(), 0.7408182f, 1.0e-7f);
    EXPECT_EQ (volPan().panParameter->getCurrentValue(), 0.0f);
    EXPECT_EQ (volPan().panLaw.get(), 0);
    EXPECT_FALSE (filter->state.hasProperty (ModelIds::volume));
    EXPECT_FALSE (filter->state.hasProperty (ModelIds::panLaw));

    // Asserted rather than expected, because the lines below index into the parameters.
    ASSERT_EQ (filter->getNumAutomatableParameters(), 2);
    EXPECT_EQ (filter->getAutomatableParameter (0)->getParamID(), "volume");
    EXPECT_EQ (filter->getAutomatableParameter (0)->getParameterName(), "Volume");
    EXPECT_EQ (filter->getAutomatableParameter (1)->getParamID(), "pan");
    EXPECT_EQ (filter->getAutomatableParameter (1)->getValueRange(), juce::Range<float> (-1.0f, 1.0f));

    // A master filter has the same two parameters in the same order, but under IDs of their own,
    // so automation can tell them from a track's.
    makeFilter (true);
    ASSERT_EQ (filter->getNumAutomatableParameters(), 2);
    EXPECT_EQ (filter->getAutomatableParameter (0)->getParamID(), "master volume");
    EXPECT_EQ (filter->getAutomatableParameter (0)->getFullName(), "Master volume");
    EXPECT_EQ (filter->getAutomatableParameter (1)->getParamID(), "master pan");
    EXPECT_EQ (filter->getAutomatableParameter (1)->getPluginAndParamName(), "Master pan");
}

TEST_F (VolumeAndPanFilterTest, ParametersFollowTheStateBothWays)
{
    auto& vp = volPan();
    // This direction goes from the parameter to the state; the next step writes the state and
    // expects the parameter to follow at once.
    vp.volumeParameter->setParameter (0.5f, false);
    EXPECT_EQ ((float) filter->state.getProperty (ModelIds::volume), 0.5f);

    filter->state.setProperty (ModelIds::pan, -0.25f, &edit->getUndoManager());
    EXPECT_EQ (vp.panParameter->getCurrentValue(), -0.25f);

    // Restoring takes only the properties present, and only when they differ.
    juce::ValueTree source (ModelIds::FILTER);
    source.setProperty (ModelIds::panLaw, 3, nullptr);
    source.setProperty (ModelIds::applyToMidi, true, nullptr);
    filter->restorePluginStateFromValueTree (source);
    EXPECT_EQ (vp.panLaw.get(), 3);
    EXPECT_TRUE (vp.applyToMidi.get());
    // Volume and pan are missing from the source tree, so the values set above must survive
    // instead of going back to their defaults.
    EXPECT_EQ (vp.volumeParameter->getCurrentValue(), 0.5f);
    EXPECT_EQ (vp.panParameter->getCurrentValue(), -0.25f);
    // A property missing from the source must not be written into the state as a default either.
    EXPECT_FALSE (filter->state.hasProperty (ModelIds::ignoreVca));
}

//==============================================================================
TEST_F (VolumeAndPanFilterTest, OutputFollowsTheGainAndPanLaws)
{
    const double levels[] = { -100.0 /* position 0 */, -24.0, -6.0, 0.0, 3.5, 6.0 };
    const float pans[] = { -1.0f, -0.5f, 0.0f, 0.3f, 1.0f };

    // The value -1 in the loop below defers to this setting. Law 3 differs from the default 0, so
    // a filter that ignored it would give other gains.
    applicationPanLaw = 3;

    for (int law : { 0, 1, 2, 3, 4, -1 })
    {
        for (double dB : levels)
        {
            for (float pan : pans)
            {
                // The inverse of faderGain(): exp((dB - 6) / 20). So 0 dB gives 0.7408, +6 dB
                // gives 1, and the entry -100 is mapped to position 0 by hand.
                const float position = dB <= -100.0 ? 0.0f : (float) std::exp ((dB - 6.0) * 0.05);
                volPan().panLaw = law;
                setFader (position, pan);
                initialise();   // starts from these gains, so the block holds no ramp

                juce::AudioBuffer<float> b (2, blockSize);
                fillInput (b);
                render (b, 1.0);

                double left, right;
                expectedPanGains (faderGain (position), pan, law < 0 ? 3 : law, left, right);

                // Every seventh sample from 0 to 126 is enough to expose a ramp left at either end
                // of the block.
                for (int i = 0; i < blockSize; i += 7)
                {
                    ASSERT_NEAR (b.getSample (0, i), input (0, i) * left, tolerance (input (0, i) * left))
                        << "law " << law << " dB " << dB << " pan " << pan << " sample " << i;
                    ASSERT_NEAR (b.getSample (1, i), input (1, i) * right, tolerance (input (1, i) * right))
                        << "law " << law << " dB " << dB << " pan " << pan << " sample " << i;
                }

                // Each combination needs its own preparation, or the next one would ramp from the
                // gains of this one.
                filter->baseClassDeinitialise();
            }
        }
    }
}

TEST_F (VolumeAndPanFilterTest, NamedCentreAndEndGains)
{
    struct Case { int law; float pan; double leftFactor, rightFactor; };

    // Relative to the fader gain: linear gives g at the centre and 2g / 0 at full left;
    // the -3 dB law 0.7071 each side at the centre, the -6 dB law 0.5.
    for (auto& c : { Case { 0, 0.0f, 1.0, 1.0 }, Case { 0, -1.0f, 2.0, 0.0 }, Case { 0, 1.0f, 0.0, 2.0 },
                     Case { 2, 0.0f, 0.7071068, 0.7071068 }, Case { 4, 0.0f, 0.5, 0.5 },
                     Case { 2, -1.0f, 1.0, 0.0 }, Case { 4, 1.0f, 0.0, 1.0 } })
    {
        // Law, fader and pan are all set before initialise(), so the sample read from the middle
        // of the block carries the final gains.
        volPan().panLaw = c.law;
        setFader (0.5f, c.pan);
        initialise();

        juce::AudioBuffer<float> b (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, blockSize);

        // The buffer holds ones, so each output sample is the channel's gain itself.
        render (b, 0.0);
        // About 0.4044. The linear law at full left should then give 0.8089 and 0, law 2 at the
        // centre 0.2860 on each side and law 4 0.2022.
        const double g = faderGain (0.5);
        EXPECT_NEAR (b.getSample (0, 64), g * c.leftFactor, 1.0e-6) << c.law << " " << c.pan;
        EXPECT_NEAR (b.getSample (1, 64), g * c.rightFactor, 1.0e-6) << c.law << " " << c.pan;
        filter->baseClassDeinitialise();
    }
}

TEST_F (VolumeAndPanFilterTest, ChangedGainsRampOverOneBlock)
{
    volPan().panLaw = 2;
    setFader (0.7408182f, 0.0f);
    initialise();

    juce::AudioBuffer<float> b (2, blockSize);
    fillInput (b);
    // This block runs steadily at the prepared gains, about 0.7071 a side, and leaves them as the
    // start of the ramp below.
    render (b, 0.0);

    double oldLeft, oldRight;
    expectedPanGains (faderGain (0.7408182), 0.0, 2, oldLeft, oldRight);

    // The new targets are about 0.0385 on the left and 0.1186 on the right: a gain of 0.1247 times
    // the cosine and sine of 72 degrees.
    setFader (0.3f, 0.6f);
    fillInput (b);
    render (b, blockSize / sampleRate);

    double newLeft, newRight;
    expectedPanGains (faderGain (0.3), 0.6, 2, newLeft, newRight);

    for (int i = 0; i < blockSize; ++i)
    {
        // Dividing by blockSize makes sample 0 carry the old gain exactly and sample 127 stop one
        // step short. The new gain itself is first heard on sample 0 of the next block.
        const double l = oldLeft + i * (newLeft - oldLeft) / blockSize;
        const double r = oldRight + i * (newRight - oldRight) / blockSize;
        ASSERT_NEAR (b.getSample (0, i), input (0, i) * l, tolerance (input (0, i) * l)) << i;
        ASSERT_NEAR (b.getSample (1, i), input (1, i) * r, tolerance (input (1, i) * r)) << i;
    }

    // The next block holds the new gains throughout.
    fillInput (b);
    render (b, 2 * blockSize / sampleRate);
    EXPECT_NEAR (b.getSample (0, 0), input (0, 0) * newLeft, tolerance (newLeft));
    EXPECT_NEAR (b.getSample (1, blockSize - 1), input (1, blockSize - 1) * newRight, tolerance (newRight));
}

TEST_F (VolumeAndPanFilterTest, FaderAtZeroFallsSilentAfterOneRamp)
{
    initialise();
    juce::AudioBuffer<float> b (2, blockSize);
    fillInput (b);
    render (b, 0.0);

    setFader (0.0f, 0.0f);
    fillInput (b);
    // The start times leave gaps longer than a block, yet the ramp still begins at the gain the
    // last block ended with, not at one derived from the time.
    render (b, 0.01);
    EXPECT_NE (b.getSample (0, 1), 0.0f);        // still ramping down
    // The stored gain is already the target, although the last sample of this block was still
    // played at 1/128 of the old gain.
    EXPECT_EQ (volPan().getPreviousLeftGain(), 0.0f);

    fillInput (b);
    render (b, 0.02);
    // Exactly zero, with no tolerance: once the gains have arrived at 0 nothing may be left of the
    // input.
    EXPECT_EQ (b.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (b.getMagnitude (1, 0, blockSize), 0.0f);
}

TEST_F (VolumeAndPanFilterTest, MonoBlockBecomesStereoFirst)
{
    volPan().panLaw = 0;
    setFader (0.5f, 0.5f);
    initialise();

    juce::AudioBuffer<float> b (1, blockSize);
    fillInput (b);
    render (b, 0.0);

    // The filter widens the caller's own buffer, so the check is on the object passed in, and it
    // guards the reads of channel 1 below.
    ASSERT_EQ (b.getNumChannels(), 2);
    double left, right;
    expectedPanGains (faderGain (0.5), 0.5, 0, left, right);

    for (int i = 0; i < blockSize; i += 5)
    {
        EXPECT_NEAR (b.getSample (0, i), input (0, i) * left, tolerance (left)) << i;
        // The right side is compared with input channel 0, because that is the signal copied
        // across before panning. With the linear law at pan 0.5 the gains are 0.2022 and 0.6067.
        EXPECT_NEAR (b.getSample (1, i), input (0, i) * right, tolerance (right)) << i;
    }
}

TEST_F (VolumeAndPanFilterTest, ClearBufferStaysClearButTheGainsMoveOn)
{
    initialise();
    // Set after initialise(), so a change of gain is pending when the clear block arrives.
    setFader (0.2f, 0.0f);

    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    render (b, 0.0);
    // JUCE drops this flag as soon as a write pointer is taken, so it also shows that the filter
    // did not touch the samples.
    EXPECT_TRUE (b.hasBeenCleared());
    EXPECT_NEAR (volPan().getPreviousLeftGain(), faderGain (0.2), 1.0e-6);

    // The next block starts from the gains of the clear one: no ramp.
    fillInput (b);
    render (b, 0.01);
    // Sample 0 is the telling one: a ramp would still have the old gain of 1.0 there instead of
    // about 0.049.
    EXPECT_NEAR (b.getSample (0, 0), input (0, 0) * faderGain (0.2), 1.0e-6);
}

TEST_F (VolumeAndPanFilterTest, DefaultPanLawFollowsTheApplicationAtTheNextBlock)
{
    volPan().panLaw = -1;
    applicationPanLaw = 0;
    setFader (0.7408182f, 0.0f);
    initialise();

    juce::AudioBuffer<float> b (2, blockSize);
    fillInput (b);
    render (b, 0.0);
    EXPECT_NEAR (b.getSample (0, 100), input (0, 100), 1.0e-6);

    // Only the global changes here. The filter is neither told nor prepared again, and has to
    // notice while rendering.
    applicationPanLaw = 4;
    fillInput (b);
    render (b, 0.01);   // ramps to the new law's gains
    fillInput (b);
    render (b, 0.02);
    // Law 4 has a centre factor of 0.5 and the fader stands at 0 dB. Under law 0 the same settings
    // left the signal unchanged.
    EXPECT_NEAR (b.getSample (0, 100), input (0, 100) * 0.5, 1.0e-6);
    EXPECT_NEAR (b.getSample (1, 100), input (1, 100) * 0.5, 1.0e-6);
}

TEST_F (VolumeAndPanFilterTest, DisabledPluginTouchesNothing)
{
    volPan().applyToMidi = true;
    // Silence, full right and MIDI scaling are all asked for, so anything the disabled filter
    // still did would show up.
    setFader (0.0f, 1.0f);
    initialise();
    filter->setEnabled (false);

    juce::AudioBuffer<float> b (2, blockSize);
    fillInput (b);
    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    render (b, 0.0, &midi);

    EXPECT_EQ (b.getSample (0, 10), input (0, 10));
    EXPECT_EQ (b.getSample (1, 10), input (1, 10));
    EXPECT_EQ (midi[0].getVelocity(), 100);
}

TEST_F (VolumeAndPanFilterTest, MidiVelocitiesFollowTheFaderAlone)
{
    struct Case { float position; int velocityIn; int velocityOut; };

    volPan().applyToMidi = true;

    // 0 dB keeps velocities; -6.02 dB halves them; +6 dB doubles them up to 127; position
    // 0 silences every note. The pan never changes velocities.
    for (auto& c : { Case { 0.7408182f, 100, 100 }, Case { 0.0f, 100, 0 },
                     Case { (float) std::exp ((-6.0206 - 6.0) * 0.05), 100, 50 }, Case { 1.0f, 50, 100 }, Case { 1.0f, 100, 127 } })
    {
        // The pan is at full left in every case, so a velocity that depended on it would come out
        // wrong.
        setFader (c.position, -1.0f);
        MidiMessageArray midi;
        midi.add (juce::MidiMessage::noteOn (3, 60, (juce::uint8) c.velocityIn));
        midi.add (juce::MidiMessage::noteOff (16, 61, (juce::uint8) c.velocityIn));
        midi.add (juce::MidiMessage::controllerEvent (1, 7, 100));
        midi.add (juce::MidiMessage::aftertouchChange (1, 60, 100));

        // There is no audio buffer and the filter has not been initialised: the velocities are
        // scaled from the MIDI array alone.
        AudioRenderContext rc { playHead, { 0.0, 0.01 }, nullptr, 0, blockSize, &midi };
        filter->applyToBuffer (rc);

        // The raw bytes are read because a note-on with velocity 0 counts as a note-off in MIDI,
        // so the message's own accessors would hide which status it kept.
        const auto* on = midi.getReference (0).getRawData();
        const auto* off = midi.getReference (1).getRawData();
        // Status and channel stay as they were: 0x92 is a note-on for channel 3, and 0x8f below is
        // a note-off for channel 16.
        EXPECT_EQ (on[0], 0x92);
        // At +6 dB the factor is 1.995, so 50 gives 99.8 and rounds to 100, while 100 would give
        // 199.5 and is held at the 7-bit limit of 127.
        EXPECT_EQ ((int) on[2], c.velocityOut) << c.position << " " << c.velocityIn;
        EXPECT_EQ (off[0], 0x8f);
        EXPECT_EQ ((int) off[2], c.velocityOut) << c.position << " " << c.velocityIn;
        EXPECT_EQ (midi[2].getControllerValue(), 100);
        EXPECT_EQ (midi[3].getAfterTouchValue(), 100);
    }

    // Without the setting MIDI passes unchanged.
    volPan().applyToMidi = false;
    // Position 0 would silence the note if the fader still reached it.
    setFader (0.0f, 0.0f);
    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    AudioRenderContext rc { playHead, { 0.0, 0.01 }, nullptr, 0, blockSize, &midi };
    filter->applyToBuffer (rc);
    EXPECT_EQ (midi[0].getVelocity(), 90);
}

//==============================================================================
TEST_F (VolumeAndPanFilterTest, AutomationRampIsFollowedSampleBySampleInsideOneBlock)
{
    // A volume ramp and a bent pan curve that both change inside the block rendered.
    auto& vp = volPan();
    vp.panLaw = 2;
    auto& volumeCurve = vp.volumeParameter->getCurve();
    volumeCurve.addPoint (1.0, 0.2f, 0.0f);
    volumeCurve.addPoint (1.001, 0.95f, 0.0f);   // 44 samples up
    volumeCurve.addPoint (1.002, 0.5f, 0.0f);    // and down again
    auto& panCurve = vp.panParameter->getCurve();
    // These two points lie outside the block on either side, so the whole block runs along the
    // bent part of the pan curve.
    panCurve.addPoint (0.999, -0.8f, 0.35f);
    panCurve.addPoint (1.003, 0.6f, 0.0f);

    initialise();
    playHead.play (0.0, 100.0, false);

    // The block covers 0.9995 to about 1.0024, which puts the three volume points near samples 22,
    // 66 and 110. One ramp across the block would miss the peak.
    const double blockStart = 0.9995;
    // With both sync times at 0 the block's stream time is also its edit time, which the expected
    // values below depend on.
    playHead.streamSyncTime = 0.0;
    playHead.sourceSyncTime = 0.0;

    juce::AudioBuffer<float> b (2, blockSize);
    fillInput (b);
    AudioRenderContext rc { playHead, { blockStart, blockStart + blockSize / sampleRate }, &b, 0, blockSize, nullptr };
    filter->applyToBufferWithAutomation (rc);

    for (int i = 0; i < blockSize; ++i)
    {
        // The expected gain is taken from the curves themselves at each sample's own time, so the
        // test doesn't repeat their interpolation.
        const double t = blockStart + i / sampleRate;
        double left, right;
        expectedPanGains (faderGain (volumeCurve.getValueAt (t)), panCurve.getValueAt (t), 2, left, right);
        ASSERT_NEAR (b.getSample (0, i), input (0, i) * left, tolerance (input (0, i) * left)) << i;
        ASSERT_NEAR (b.getSample (1, i), input (1, i) * right, tolerance (input (1, i) * right)) << i;
    }

    // With the transport stopped the block ramps to the value of the position instead.
    playHead.stop();
    fillInput (b);
    AudioRenderContext stopped { playHead, { 10.0, 10.0 + blockSize / sampleRate }, &b, 0, blockSize, nullptr };
    // Read before rendering, because the call replaces it with the gain at the end of the block.
    const float leftBefore = vp.getPreviousLeftGain();
    filter->applyToBufferWithAutomation (stopped);

    double left, right;
    expectedPanGains (faderGain (vp.volumeParameter->getCurrentValue()), vp.panParameter->getCurrentValue(), 2, left, right);
    EXPECT_NEAR (b.getSample (0, 0), input (0, 0) * leftBefore, tolerance (leftBefore));
    EXPECT_NEAR (vp.getPreviousLeftGain(), left, 1.0e-6);
}

TEST_F (VolumeAndPanFilterTest, MuteAndUnmuteTheFader)
{
    auto& vp = volPan();
    // The first call has to remember the level, as the second one gets no argument to restore it
    // from.
    vp.muteOrUnmute();
    EXPECT_EQ (vp.volumeParameter->getCurrentValue(), 0.0f);
    vp.muteOrUnmute();
    EXPECT_NEAR (vp.volumeParameter->getCurrentValue(), 0.7408182f, 1.0e-6f);

    // The changes are ordinary ones: they reach the state and the undo history.
    EXPECT_NEAR ((float) filter->state.getProperty (ModelIds::volume), 0.7408182f, 1.0e-6f);
}
