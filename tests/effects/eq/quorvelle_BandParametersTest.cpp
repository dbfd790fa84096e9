// The parameter ids of the effects of bands, by which saved states and automation name
// their parameters: each against the parameter of its index, in the order they were saved.

#include <quorvelle_effects/eq/quorvelle_CrossoverAudioProcessor.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <gtest/gtest.h>
#include <functional>

using namespace quorvelle;

TEST (BandParametersTest, EachParameterHasTheIdThatSavedStatesNameItBy)
{
    // Each of a band's words, the ends of the bands and each effect's own parameters: the
    // id of the index and the name of the parameter there.
    struct Spot { int index; const char* id; const char* name; };
    struct Case
    {
        std::function<std::unique_ptr<QuorvelleAudioProcessor>()> create;
        int numParameters;
        std::vector<Spot> spots;
    };

    const std::vector<Spot> firstBand = {
        { 0, "band1State", "Band 1 State" }, { 1, "band1Frequency", "Band 1 Frequency" }, { 2, "band1Gain", "Band 1 Gain" },
        { 3, "band1Q", "Band 1 Q" }, { 4, "band1Shape", "Band 1 Shape" }, { 5, "band1Slope", "Band 1 Slope" },
        { 6, "band2State", "Band 2 State" }
    };

    auto with = [&firstBand] (std::vector<Spot> more)
    {
        more.insert (more.begin(), firstBand.begin(), firstBand.end());
        return more;
    };

    const Case cases[] = {
        { [] { return std::make_unique<EqualiserAudioProcessor>(); }, 34,
          with ({ { 29, "band5Slope", "Band 5 Slope" }, { 30, "outputGain", "Output Gain" }, { 31, "soloBand", "Solo Band" },
                  { 32, "soloGain", "Solo Gain" }, { 33, "analyserMode", "Analyser Mode" } }) },
        { [] { return std::make_unique<CrossoverAudioProcessor>(); }, 20,
          with ({ { 17, "band3Slope", "Band 3 Slope" }, { 18, "outputGain", "Output Gain" },
                  { 19, "analyserMode", "Analyser Mode" } }) },
    };

    for (auto& c : cases)
    {
        const auto fx = c.create();
        ASSERT_EQ (fx->getParameters().size(), c.numParameters);

        for (auto& s : c.spots)
        {
            EXPECT_STREQ (fx->getParameterIdentifier (s.index), s.id) << fx->getName();
            EXPECT_EQ (fx->getParameters()[s.index]->getName (100), juce::String (s.name)) << fx->getName() << " " << s.index;
        }

        // No two parameters share an id, and there is none past them.
        for (int i = 0; i < c.numParameters; ++i)
            EXPECT_EQ (fx->findParameterIndex (fx->getParameterIdentifier (i)), i) << fx->getName() << " " << i;

        EXPECT_STREQ (fx->getParameterIdentifier (-1), "") << fx->getName();
        EXPECT_STREQ (fx->getParameterIdentifier (c.numParameters), "") << fx->getName();
    }
}
