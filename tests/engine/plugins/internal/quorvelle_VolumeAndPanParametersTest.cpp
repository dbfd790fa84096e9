/*
 * Pins down the arithmetic behind volume and pan faders, from the bare position, decibel and gain
 * conversions up to the parameters that show and parse them as text. The free functions are
 * compared with formulas worked out again in double, so a slip in the engine's formula does not
 * carry over into the expected value. The parameter classes are built on the fixture's element,
 * have their texts converted in both directions, and then serve to test muting and the reading of
 * an automation curve. The application's pan law is shared state, so the test that changes it puts
 * the old value back.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include "model/automation/quorvelle_PlainElementTestFixture.h"

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    using quorvelle_test::PlainElement;

    // Gives the parameter tests the plain element they construct parameters on. The fader law, the
    // pan laws and the dB text are free functions and need no fixture.
    class FaderParameterTest  : public quorvelle_test::PlainElementTest
    {
    };
}

//==============================================================================
TEST (VolumeFaderLaw, PositionsDecibelsAndGains)
{
    // dB = 20 ln p + 6; gain = 10^(dB / 20); computed here in double.
    for (double p : { 1.0, 0.7408182, 0.5, 0.25, 0.1, 0.01 })
    {
        // std::log is the natural logarithm, so position 0.5 is 20 * -0.6931 + 6 = -7.86 dB. 0 dB
        // falls where ln p = -0.3, at p = 0.7408182.
        const double dB = 20.0 * std::log (p) + 6.0;
        EXPECT_NEAR (VolumeFader::positionToDb ((float) p), dB, 1.0e-4) << p;
        // The tolerance scales with the gain: a fixed 1.0e-6 would be 2 % of the gain of about
        // 0.00005 at position 0.01.
        EXPECT_NEAR (VolumeFader::positionToGain ((float) p), std::pow (10.0, dB / 20.0), 1.0e-6 * std::pow (10.0, dB / 20.0)) << p;
        EXPECT_NEAR (VolumeFader::dbToPosition ((float) dB), p, 1.0e-6) << p;
    }

    EXPECT_NEAR (VolumeFader::positionToGain (VolumeFader::unityPosition), 1.0f, 1.0e-6f);
    EXPECT_NEAR (VolumeFader::positionToGain (1.0f), std::pow (10.0, 0.3), 1.0e-6);
    // A logarithm has no value at 0, so the bottom of the fader is a case of its own: position 0
    // has gain 0 and reads -100 dB, and -100 dB goes back to exactly 0. There is a step beside it,
    // as -99.9 dB still gives exp (-105.9 / 20), about 0.005.
    EXPECT_EQ (VolumeFader::positionToGain (0.0f), 0.0f);
    EXPECT_EQ (VolumeFader::positionToGain (-0.1f), 0.0f);
    EXPECT_EQ (VolumeFader::positionToDb (0.0f), -100.0f);
    EXPECT_EQ (VolumeFader::dbToPosition (-100.0f), 0.0f);
    EXPECT_GT (VolumeFader::dbToPosition (-99.9f), 0.0f);
    EXPECT_NEAR (VolumeFader::dbToPosition (12.0f), 1.3498588f, 1.0e-6f);   // not limited to 1
}

TEST (PanLawGains, EveryLawAtSeveralPositions)
{
    // Indexed by law number. Entry 0 only fills its place, as law 0 is linear and takes the branch
    // without a power.
    const double exponents[] = { 0.0, 0.8333333, 1.0, 1.5, 2.0 };

    for (int law = 0; law <= 4; ++law)
    {
        for (double pan : { -1.0, -0.5, -0.1, 0.0, 0.3, 0.75, 1.0 })
        {
            const double g = 0.8;
            double left, right;

            if (law == 0)
            {
                // The linear law leaves both sides at g in the centre and doubles one side at a
                // hard pan: pan 1 gives 0 and 1.6.
                left = g * (1.0 - pan);
                right = g * (1.0 + pan);
            }
            else
            {
                // Maps pan -1 to 1 onto an angle from 0 to a quarter turn. With exponent 1 the
                // squares of the two sides then add up to g squared at any pan.
                const double theta = (pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
                left = g * std::pow (std::cos (theta), exponents[law]);
                right = g * std::pow (std::sin (theta), exponents[law]);
            }

            // No expected gain here is negative, so an output that getGains left unwritten fails
            // the comparison.
            float l = -1.0f, r = -1.0f;
            PanLaw::getGains ((float) g, (float) pan, law, l, r);
            EXPECT_NEAR (l, left, 2.0e-6) << "law " << law << " pan " << pan;
            EXPECT_NEAR (r, right, 2.0e-6) << "law " << law << " pan " << pan;
        }
    }

    // The figures the laws are named after: the level of each side at the centre.
    const double centreDb[] = { 0.0, -2.5, -3.0, -4.5, -6.0 };

    for (int law = 0; law <= 4; ++law)
    {
        float l, r;
        PanLaw::getGains (1.0f, 0.0f, law, l, r);
        EXPECT_EQ (l, r);
        // Both sides are 0.7071 to the law's power at the centre, which is -3.01 dB times the
        // exponent. Exponent 1.5 gives -4.52 dB, and the 0.03 allows for the rounded names.
        EXPECT_NEAR (20.0 * std::log10 (l), centreDb[law], 0.03) << law;
    }

    // An unknown law is the sine law without a power.
    float l, r, l2, r2;
    PanLaw::getGains (1.0f, 0.4f, 9, l, r);
    PanLaw::getGains (1.0f, 0.4f, PanLaw::sineMinus3dB, l2, r2);
    EXPECT_EQ (l, l2);
    EXPECT_EQ (r, r2);
}

TEST (PanLawGains, DefaultLawFollowsTheApplicationSetting)
{
    // The setting outlives this test. The checks below are EXPECTs, which carry on after a
    // failure, so the line that restores it is still reached.
    const int saved = applicationPanLaw.load();

    for (int appLaw : { 0, 2, 4 })
    {
        applicationPanLaw = appLaw;
        float l, r, expectedL, expectedR;
        // Once the default is resolved both calls ask for the same law, so the results are
        // compared exactly.
        PanLaw::getGains (0.5f, -0.25f, PanLaw::useDefault, l, r);
        PanLaw::getGains (0.5f, -0.25f, appLaw, expectedL, expectedR);
        EXPECT_EQ (l, expectedL) << appLaw;
        EXPECT_EQ (r, expectedR) << appLaw;
    }

    applicationPanLaw = saved;
}

//==============================================================================
TEST (GainDbText, SignDecimalsAndSilence)
{
    // The floor is the level at or below which the text is "-INF dB": -97 dB is silent with a
    // floor of -96, while -99.9 dB is still printed with a floor of -100.
    struct Case { float dB; int decimals; float floor; const char* text; };

    for (auto& c : { Case { 0.0f, 1, -100.0f, "+0.0 dB" }, Case { -12.5f, 1, -100.0f, "-12.5 dB" },
                     Case { 6.0f, 2, -100.0f, "+6.00 dB" }, Case { -100.0f, 2, -100.0f, "-INF dB" },
                     Case { -99.9f, 1, -100.0f, "-99.9 dB" }, Case { -97.0f, 1, -96.0f, "-INF dB" },
                     Case { -120.0f, 2, -100.0f, "-INF dB" } })
        EXPECT_EQ (getGainDbText (c.dB, c.decimals, c.floor), c.text) << c.dB;
}

TEST_F (FaderParameterTest, VolumeTextsBothWays)
{
    juce::ReferenceCountedObjectPtr<AutomatableParameter> vol (new VolAutomatableParameter ("volume", "Volume", *element, 0.0f, 1.0f));
    juce::ReferenceCountedObjectPtr<AutomatableParameter> vca (new VcaAutomatableParameter ("vca", "VCA", *element, 0.0f, 1.0f));

    // Position 0 prints as a number, not as "-INF dB". The sign is that of the unrounded level:
    // 0.7407 is about -0.003 dB and so prints as "-0.00 dB".
    struct ToText { float position; const char* text; };

    for (auto* p : { vol.get(), vca.get() })
        for (auto& c : { ToText { 0.7408182f, "+0.00 dB" }, ToText { 1.0f, "+6.00 dB" }, ToText { 0.5f, "-7.86 dB" },
                         ToText { 0.0f, "-100.00 dB" }, ToText { 0.7407f, "-0.00 dB" } })
            EXPECT_EQ (p->valueToString (c.position), c.text) << c.position;

    // "-INF dB" is understood although these parameters do not write it. A text without a number
    // counts as 0 dB, so "loud" gives the unity position.
    struct ToValue { const char* text; float position; };

    for (auto* p : { vol.get(), vca.get() })
        for (auto& c : { ToValue { "-INF dB", 0.0f }, ToValue { "-6.00 dB", 0.5488116f }, ToValue { "+6.00 dB", 1.0f },
                         ToValue { "+12 dB", 1.3498588f }, ToValue { "-100", 0.0f }, ToValue { "loud", 0.7408182f },
                         ToValue { "+0.00 dB", 0.7408182f } })
            EXPECT_NEAR (p->stringToValue (c.text), c.position, 1.0e-6f) << c.text;

    // The range is applied only when the value is set.
    vol->setParameter (vol->stringToValue ("+12 dB"), false);
    EXPECT_EQ (vol->getCurrentValue(), 1.0f);
}

TEST_F (FaderParameterTest, PanTextsBothWays)
{
    juce::ReferenceCountedObjectPtr<AutomatableParameter> pan (new PanAutomatableParameter ("pan", "Pan", *element, -1.0f, 1.0f));

    EXPECT_EQ (pan->valueToString (0.0005f), "Centre");
    EXPECT_EQ (pan->valueToString (-0.5f), "-0.500 Left");
    EXPECT_EQ (pan->valueToString (0.25f), "+0.250 Right");

    // The word decides the side, whatever sign the number has: "0.3 Left" and "-0.300 Left" are
    // both -0.3. Without a word the number's own sign counts.
    struct ToValue { const char* text; float pan; };

    for (auto& c : { ToValue { "Centre", 0.0f }, ToValue { "0.3 Left", -0.3f }, ToValue { "-0.300 Left", -0.3f },
                     ToValue { "+0.250 Right", 0.25f }, ToValue { "0.875 Right", 0.875f }, ToValue { "-0.4", -0.4f } })
        EXPECT_NEAR (pan->stringToValue (c.text), c.pan, 1.0e-6f) << c.text;
}

TEST_F (FaderParameterTest, MasterParametersAreDescribedByTheirOwnName)
{
    juce::ReferenceCountedObjectPtr<AutomatableParameter> vol (new MasterVolParameter ("master volume", "Master volume", *element, 0.0f, 1.0f));
    juce::ReferenceCountedObjectPtr<AutomatableParameter> pan (new MasterPanParameter ("master pan", "Master pan", *element, -1.0f, 1.0f));

    EXPECT_EQ (vol->getPluginAndParamName(), "Master volume");
    EXPECT_EQ (vol->getFullName(), "Master volume");
    EXPECT_EQ (pan->getPluginAndParamName(), "Master pan");
    EXPECT_EQ (pan->getFullName(), "Master pan");

    // The texts are the ordinary faders'.
    EXPECT_EQ (vol->valueToString (1.0f), "+6.00 dB");
    EXPECT_EQ (pan->valueToString (-1.0f), "-1.000 Left");
}

TEST_F (FaderParameterTest, MuteRemembersTheLevelAndRestoresIt)
{
    juce::ReferenceCountedObjectPtr<AutomatableParameter> fader (new VcaAutomatableParameter ("vca", "VCA", *element, 0.0f, 1.0f));

    struct Case { float startDb; float restoredDb; };

    // An audible fader is muted and comes back to its level; -3 dB as on a VCA, 0 dB and
    // +6 dB as on the volume fader.
    for (auto& c : { Case { -3.0f, -3.0f }, Case { 0.0f, 0.0f }, Case { 6.0f, 6.0f }, Case { -89.0f, -89.0f } })
    {
        float levelBeforeMute = 0.0f;
        fader->setParameter (VolumeFader::dbToPosition (c.startDb), false);

        // The caller keeps the remembered level, in dB, and hands it in by reference: the first
        // call writes it and drops the fader to 0, the second finds the fader silent and reads it
        // back. -89 dB lies just above the silence limit, so it is muted rather than raised.
        toggleFaderMute (*fader, levelBeforeMute);
        EXPECT_EQ (fader->getCurrentValue(), 0.0f) << c.startDb;
        EXPECT_NEAR (levelBeforeMute, c.startDb, 1.0e-4f);

        toggleFaderMute (*fader, levelBeforeMute);
        EXPECT_NEAR (VolumeFader::positionToDb (fader->getCurrentValue()), c.restoredDb, 1.0e-3f) << c.startDb;
    }

    // Never muted and sitting at 0: the fader comes up at 0 dB.
    {
        float levelBeforeMute = 0.0f;
        fader->setParameter (0.0f, false);
        toggleFaderMute (*fader, levelBeforeMute);
        EXPECT_NEAR (fader->getCurrentValue(), VolumeFader::unityPosition, 1.0e-6f);
    }

    // Below -90 dB counts as silent: the fader goes to the remembered level; a remembered
    // level below -100 is replaced by 0 dB.
    {
        float levelBeforeMute = -120.0f;
        fader->setParameter (VolumeFader::dbToPosition (-95.0f), false);
        toggleFaderMute (*fader, levelBeforeMute);
        // The replacement is also written back to the caller's variable, not just applied to the
        // fader.
        EXPECT_EQ (levelBeforeMute, 0.0f);
        EXPECT_NEAR (fader->getCurrentValue(), VolumeFader::unityPosition, 1.0e-6f);
    }
}

//==============================================================================
TEST_F (FaderParameterTest, CurveValuesAtSampleTimesMatchTheCurve)
{
    juce::ReferenceCountedObjectPtr<AutomatableParameter> vol (new VolAutomatableParameter ("volume", "Volume", *element, 0.0f, 1.0f));
    element->addAutomatableParameter (vol.get());

    float values[600];
    EXPECT_FALSE (element->getCurveValues (*vol, 0.0, 0.001, values, 10));   // no curve yet

    auto& curve = vol->getCurve();
    curve.addPoint (0.1, 0.2f, 0.0f);
    curve.addPoint (0.2, 0.9f, 0.4f);    // a bent segment follows
    curve.addPoint (0.3, 0.5f, -0.8f);   // and one with flat ends
    curve.addPoint (0.4, 0.7f, 0.0f);
    element->updateInterpolatedPoints();

    // Before the first point, across every segment and past the last one.
    const double start = 0.05, interval = 1.0 / 1000.0;
    // 600 values 1 ms apart run from 0.05 s to 0.649 s, which takes in the stretches outside the
    // points at 0.1 s and 0.4 s.
    ASSERT_TRUE (element->getCurveValues (*vol, start, interval, values, 600));

    // The match is exact, with each time computed as start + interval * i. Adding the interval up
    // step by step could drift by rounding and break it.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (values[i], curve.getValueAt (start + interval * i)) << i;

    // A recording parameter is left to the recorder.
    vol->isRecording = true;
    EXPECT_FALSE (element->getCurveValues (*vol, start, interval, values, 1));
    vol->isRecording = false;
}
