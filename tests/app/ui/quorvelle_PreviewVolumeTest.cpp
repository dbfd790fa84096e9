// The preview gains and the preview volume plug-ins that the engine's plug-in cache makes
// through the application: limits, unknown indexes, the plug-ins' levels and saving.

#include "../quorvelle_AppTestSupport.h"

#include <ui/PreviewVolume.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;

namespace
{
    struct PreviewVolumeTest  : public AppTest
    {
        void SetUp() override
        {
            AppTest::SetUp();
            PreviewVolume::deleteInstance();
            GlobalFunctions::setProperty ("audioFilepreviewDb", {});
            edit = quorvelle_engine::Edit::createNewEdit();
        }

        void TearDown() override
        {
            edit.reset();
            PreviewVolume::deleteInstance();
            AppTest::TearDown();
        }

        juce::ValueTree previewState (int index)
        {
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, "PreviewVolume", nullptr);
            v.setProperty ("previewIndex", index, nullptr);
            return v;
        }

        std::unique_ptr<quorvelle_engine::Edit> edit;
    };
}

TEST_F (PreviewVolumeTest, GainsAreLimitedAndIndexesNotStoredReadZeroDecibels)
{
    auto& volume = PreviewVolume::getInstance();
    volume.setGainDb (2, -30.0f);
    EXPECT_NEAR (volume.getGainDb (0), 0.0f, 1.0e-4f);
    EXPECT_NEAR (volume.getGainDb (1), 0.0f, 1.0e-4f);
    EXPECT_NEAR (volume.getGainDb (2), -20.0f, 1.0e-4f);

    volume.setGainDb (0, 10.0f);
    EXPECT_NEAR (volume.getGainDb (0), 6.0f, 1.0e-4f);
}

TEST_F (PreviewVolumeTest, ThePluginCacheMakesPreviewVolumePluginsAtTheirIndexesGain)
{
    auto& volume = PreviewVolume::getInstance();
    volume.setGainDb (1, -6.0f);
    auto* cache = edit->getFilterCache();

    auto atOne = cache->getOrCreateFilterForState (previewState (1));
    auto* filter = dynamic_cast<PreviewVolumeFilter*> (atOne.get());
    ASSERT_NE (filter, nullptr);
    EXPECT_EQ (filter->previewIndex, 1);
    // The plug-in's volume is a fader position (20 ln (p) + 6 dB): -6 dB is exp (-0.6).
    EXPECT_NEAR (filter->volumeParameter->getCurrentValue(), std::exp (-0.6f), 1.0e-5f);

    // An index beyond the stored gains is silent; a later change reaches the plug-ins.
    auto atFive = cache->getOrCreateFilterForState (previewState (5));
    auto* beyond = dynamic_cast<PreviewVolumeFilter*> (atFive.get());
    ASSERT_NE (beyond, nullptr);
    EXPECT_EQ (beyond->volumeParameter->getCurrentValue(), 0.0f);

    volume.setGainDb (1, 0.0f);
    EXPECT_NEAR (filter->volumeParameter->getCurrentValue(), std::exp (-0.3f), 1.0e-5f);

    // Other types are not the application's.
    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty (ModelIds::type, "previewvolume", nullptr);
    EXPECT_EQ (cache->getOrCreateFilterForState (other), nullptr);
}

TEST_F (PreviewVolumeTest, TheGainsAreStoredInDecibelsWhenTheObjectGoes)
{
    auto& volume = PreviewVolume::getInstance();
    volume.setGainDb (0, 0.0f);
    volume.setGainDb (1, -6.0206f);
    PreviewVolume::deleteInstance();

    const auto stored = juce::StringArray::fromTokens (GlobalFunctions::getProperty ("audioFilepreviewDb").toString(), ",", {});
    ASSERT_EQ (stored.size(), 2);
    EXPECT_NEAR (stored[0].getDoubleValue(), 0.0, 1.0e-4);
    EXPECT_NEAR (stored[1].getDoubleValue(), -6.0206, 1.0e-3);

    // Read back when made again.
    EXPECT_NEAR (PreviewVolume::getInstance().getGainDb (1), -6.0206f, 1.0e-3f);
}

TEST_F (PreviewVolumeTest, AnEmptyStoredTextAndANewIndexPlayAtZeroDecibels)
{
    // The property holds an empty text (it was cleared in SetUp): index 0 reads 0 dB.
    EXPECT_NEAR (PreviewVolume::getInstance().getGainDb (0), 0.0f, 1.0e-4f);

    // A preview edit for an index never stored gets its plug-in first among the master
    // plug-ins, at unity (fader position exp (-0.3)), not silent.
    addPreviewVolumeFilter (*edit, 3);
    auto* masters = edit->getMasterFilterList();
    ASSERT_NE (masters, nullptr);
    ASSERT_GT (masters->size(), 0);
    auto* first = dynamic_cast<PreviewVolumeFilter*> (masters->getFilters()[0]);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->previewIndex, 3);
    EXPECT_NEAR (first->volumeParameter->getCurrentValue(), std::exp (-0.3f), 1.0e-5f);
}

TEST_F (PreviewVolumeTest, TheFaderMapsPositionsToTheStoredLevel)
{
    auto fader = PreviewVolComp::create (1);

    struct Case { float position, storedDb; };
    const Case cases[] =
    {
        { std::exp (-0.3f), 0.0f },      // unity
        { 1.0f, 6.0f },                  // the top
        { std::exp (-0.8f), -10.0f },
        { 0.01f, -20.0f },               // below the range: limited to -20 dB
        { 0.0f, -20.0f },                // silence asked: -100 dB, limited likewise
    };

    for (auto& c : cases)
    {
        fader->setVolumeFaderPosition (c.position);
        EXPECT_NEAR (PreviewVolume::getInstance().getGainDb (1), c.storedDb, 1.0e-3f) << c.position;
        EXPECT_NEAR (fader->getVolumeFaderPosition (false), std::exp ((c.storedDb - 6.0f) * 0.05f), 1.0e-4f);
    }

    fader->resetToDefault();
    EXPECT_NEAR (PreviewVolume::getInstance().getGainDb (1), 0.0f, 1.0e-4f);
    EXPECT_EQ (fader->getPan (false), 0.0f);
}
