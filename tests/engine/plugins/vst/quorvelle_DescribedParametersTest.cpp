// External plug-in parameters named and stepped by a VSTXML description that lies beside
// the plug-in: full names through their groups, short names, discrete states and labels.
#include "../quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/plugins/vst/quorvelle_VSTXML.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The test plug-in's parameters by index: 0 "Gain", 1 "Probe", 2 "Fault", 3 "Misbehave".
    const char* const description = R"(<?xml version="1.0" encoding="utf-8"?>
<VSTPluginProperties>
  <VSTParametersStructure>
    <ValueType name="level">
      <Entry name="Quiet" value="[0, 0.25["/>
      <Entry name="Loud" value="[0.25, 1]"/>
    </ValueType>
    <Group name="Filter">
      <Group name="Env">
        <Param name="Amount" shortName="Cut, Cutoff, Cutoff Freq" id="0" type="level" numberOfStates="2"/>
      </Group>
    </Group>
    <Param name="Probe" id="1" type="switch"/>
    <Param name="Fault" id="2" numberOfStates="5"/>
  </VSTParametersStructure>
</VSTPluginProperties>)";

    class DescribedParametersTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();

            // A copy of the test plug-in with its description beside it.
            const auto bundle = temp.folder.getChildFile (testGainBundle().getFileName());
            ASSERT_TRUE (testGainBundle().copyDirectoryTo (bundle));
            ASSERT_TRUE (bundle.withFileExtension ("vstxml").replaceWithText (description));

            pluginDescription = scanIntoKnownList ("VST3", bundle.getFullPathName());
            ASSERT_EQ (pluginDescription.name, "QuorvelleTestGain");
            sine = writeSineFile (temp.folder.getChildFile ("sine.wav"), 0.5);
            edit = createEditWithPlugin (sine, VSTPlugin::create (pluginDescription));
            plugin = findExternalPlugin (*edit);
            ASSERT_NE (plugin, nullptr);
            plugin->initialiseFully();
            ASSERT_NE (plugin->getParameterDescription(), nullptr) << plugin->getLoadError();
        }

        void TearDown() override
        {
            plugin = nullptr;
            edit.reset();

            // The copy goes with the temporary folder: a known-list entry left behind would
            // be found first by later tests that look the test plug-in up by id or name.
            filterManager().knownPluginList.removeType (pluginDescription);
            EditTest::TearDown();
        }

        VSTAutomatableParameter& parameter (int index)
        {
            auto* p = plugin->getParameterForIndex (index);
            EXPECT_NE (p, nullptr) << index;
            return *p;
        }

        ScopedTempFolder temp;
        juce::PluginDescription pluginDescription;
        juce::File sine;
        VSTPlugin* plugin = nullptr;
    };
}

TEST_F (DescribedParametersTest, NamesComeFromTheDescriptionThroughTheirGroups)
{
    EXPECT_EQ (parameter (0).getParameterName(), "Filter >> Env >> Amount");
    EXPECT_EQ (parameter (1).getParameterName(), "Probe");

    // A parameter the description leaves out keeps the plug-in's own name.
    ASSERT_NE (plugin->getParameterForIndex (3), nullptr);
    EXPECT_EQ (parameter (3).getParameterName(), "Misbehave");
    EXPECT_FALSE (parameter (3).isDiscrete());

    struct Case { int maximum; const char* expected; };
    for (auto c : { Case { 100, "Filter >> Env >> Amount" }, Case { 4, "Cut" }, Case { 6, "Cut" }, Case { 2, "Cutoff Freq" } })
        EXPECT_EQ (parameter (0).getParameterShortName (c.maximum), juce::String (c.expected)) << c.maximum;
}

TEST_F (DescribedParametersTest, ASwitchHasTwoStatesNamedOffAndOn)
{
    auto& p = parameter (1);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_EQ (p.getNumberOfStates(), 2);
    EXPECT_TRUE (p.hasLabels());
    EXPECT_EQ (p.getLabelForValue (0.49f), TRANS("Off"));
    EXPECT_EQ (p.getLabelForValue (0.5f), TRANS("On"));
    EXPECT_EQ (p.getAllLabels(), juce::StringArray (TRANS("Off"), TRANS("On")));
}

TEST_F (DescribedParametersTest, StatesWithoutAValueTypeAreEvenSteps)
{
    auto& p = parameter (2);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_EQ (p.getNumberOfStates(), 5);
    EXPECT_FLOAT_EQ (p.getValueForState (1), 0.25f);
    EXPECT_EQ (p.getStateForValue (0.5f), 2);
    EXPECT_EQ (p.getStateForValue (1.0f), 4);
    EXPECT_FALSE (p.hasLabels());
    EXPECT_TRUE (p.getAllLabels().isEmpty());

    // Set values snap to a state's value.
    EXPECT_FLOAT_EQ (p.snapToState (0.3f), 0.25f);
    p.setParameter (0.3f, false);
    EXPECT_FLOAT_EQ (p.getCurrentValue(), 0.25f);
}

TEST_F (DescribedParametersTest, AValueTypeGivesTheStatesTheirRangesAndNames)
{
    auto& p = parameter (0);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_EQ (p.getNumberOfStates(), 2);
    EXPECT_FLOAT_EQ (p.getValueForState (0), 0.125f);
    EXPECT_FLOAT_EQ (p.getValueForState (1), 0.625f);
    EXPECT_EQ (p.getStateForValue (0.1f), 0);
    EXPECT_EQ (p.getStateForValue (0.25f), 1);     // the lower bound of "Loud" is included
    EXPECT_TRUE (p.hasLabels());
    EXPECT_EQ (p.getLabelForValue (0.2f), "Quiet");
    EXPECT_EQ (p.getLabelForValue (0.9f), "Loud");
    EXPECT_EQ (p.getAllLabels(), juce::StringArray ("Quiet", "Loud"));
    EXPECT_FLOAT_EQ (p.snapToState (0.9f), 0.625f);
}

TEST (DescribedParameters, ADescriptionThatIsMissingHugeOrBrokenGivesNone)
{
    ScopedTempFolder temp;
    const auto pluginFile = temp.folder.getChildFile ("Plug.vst3");
    ASSERT_TRUE (pluginFile.createDirectory());

    juce::PluginDescription d;
    d.fileOrIdentifier = pluginFile.getFullPathName();
    EXPECT_EQ (VSTPlugin::findParameterDescription (d), nullptr);

    const auto sidecar = temp.folder.getChildFile ("Plug.vstxml");
    ASSERT_TRUE (sidecar.replaceWithText ("<VSTParametersStructure><Param"));
    EXPECT_EQ (VSTPlugin::findParameterDescription (d), nullptr);

    ASSERT_TRUE (sidecar.replaceWithText (juce::String (description) + juce::String::repeatedString (" ", 5 * 1024 * 1024)));
    EXPECT_EQ (VSTPlugin::findParameterDescription (d), nullptr);

    ASSERT_TRUE (sidecar.replaceWithText (description));
    EXPECT_NE (VSTPlugin::findParameterDescription (d), nullptr);

    // An identifier that is no path (an LV2 URI) has no file beside it.
    d.fileOrIdentifier = "http://example.org/plug";
    EXPECT_EQ (VSTPlugin::findParameterDescription (d), nullptr);
}
