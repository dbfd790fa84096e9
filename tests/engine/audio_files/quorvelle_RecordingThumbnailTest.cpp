// The live waveform of a recording: filled with what the recording thread writes, shared
// by file through the manager, gone with its last holder, and not made with waveforms hidden.

#include "quorvelle_RecordingTestHelpers.h"
#include <quorvelle_engine/audio_files/quorvelle_RecordingThumbnailManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A sine whose loudness steps every 700 samples, so that neighbouring level points differ. */
    float steppedSine (juce::int64 g)
    {
        const float loudness = 0.1f + 0.2f * (float) ((g / 700) % 5);
        return loudness * std::sin ((float) g * 0.05f);
    }

    struct RecordingThumbnailTest  : public ProjectRecordingTest
    {
        WaveInputDeviceInstance& instance()
        {
            return *dynamic_cast<WaveInputDeviceInstance*> (transport().playbackContext->getInputFor (*manager->waveInputs[0]));
        }

        void armAndRecord()
        {
            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);
            instance().setTargetTrack (&track (0), 0);
            instance().setRecordingEnabled (true, true);
            edit->getViewState().cursorPosition = 0.0;
            transport().record (false);
            ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
        }

        static int numThumbnails()     { return RecordingThumbnailManager::getInstance()->getNumThumbnails(); }
    };
}

TEST_F (RecordingThumbnailTest, TheRecordingFillsAThumbnailWithTheLevelsOfItsFile)
{
    // 10 ms of adjustment skips 441 samples, so the thread's pieces do not start on level
    // points and later pieces add to points that earlier ones began.
    manager->waveInputs[0]->manualAdjustMs = 10.0;
    const int before = numThumbnails();
    armAndRecord();
    const auto file = instance().getRecordingFile();

    auto thumbnail = RecordingThumbnailManager::getInstance()->findThumbnailFor (file);
    ASSERT_NE (thumbnail, nullptr);
    EXPECT_EQ (thumbnail.get(), instance().getRecordingContext()->thumbnail.get());
    EXPECT_EQ (thumbnail->file, file);
    EXPECT_EQ (thumbnail->hash, file.getFullPathName().hashCode64());
    EXPECT_EQ (numThumbnails(), before + 1);
    const int numChannels = manager->waveInputs[0]->getNumChannels();
    EXPECT_EQ (thumbnail->thumb->getNumChannels(), numChannels);
    EXPECT_DOUBLE_EQ (thumbnail->thumb->getSampleRate(), sampleRate);
    EXPECT_DOUBLE_EQ (thumbnail->recordStartTime.load(), 0.0);

    // Asking again by the same path gives the same thumbnail, not a second one.
    EXPECT_EQ (RecordingThumbnailManager::getInstance()->getThumbnailFor (juce::File (file.getFullPathName())).get(),
               thumbnail.get());
    EXPECT_EQ (numThumbnails(), before + 1);

    feedBlocks (preRollBlocks() + 60, steppedSine);
    transport().stop (false, false, false, false);

    const auto recorded = readAllChannels (file);
    ASSERT_EQ (recorded.getNumChannels(), numChannels);
    ASSERT_GT (recorded.getNumSamples(), 50 * blockSize);
    auto& thumb = *thumbnail->thumb;
    const int numPoints = recorded.getNumSamples() / 256;
    ASSERT_GE (thumb.getNumLevelPoints (0), numPoints);
    EXPECT_GE (thumb.getNumSamplesFinished(), (juce::int64) numPoints * 256);

    int mismatches = 0, firstMismatch = -1;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int p = 0; p < numPoints; ++p)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (recorded.getReadPointer (ch, p * 256), 256);
            const auto expected = QuorvelleThumbnail::LevelPair::fromRange (range.getStart(), range.getEnd());
            const auto got = thumb.getLevelPair (ch, p);

            if (got.minValue != expected.minValue || got.maxValue != expected.maxValue)
            {
                ++mismatches;
                firstMismatch = firstMismatch < 0 ? p : firstMismatch;
            }
        }
    }

    EXPECT_EQ (mismatches, 0) << "first at point " << firstMismatch;

    // The recording has let go of it; the last holder takes it out of the list.
    EXPECT_EQ (thumbnail->getReferenceCount(), 1);
    thumbnail = nullptr;
    EXPECT_EQ (numThumbnails(), before);
    EXPECT_EQ (RecordingThumbnailManager::getInstance()->findThumbnailFor (file), nullptr);
}

TEST_F (RecordingThumbnailTest, APathDifferingOnlyInLetterCaseIsAnotherFile)
{
    // Linux file names are case-sensitive: "Take.wav" and "take.wav" are two recordings and
    // must not draw into one waveform.
    const auto a = temp.folder.getChildFile ("Take.wav"), b = temp.folder.getChildFile ("take.wav");
    auto& thumbnails = *RecordingThumbnailManager::getInstance();
    auto ta = thumbnails.getThumbnailFor (a);
    auto tb = thumbnails.getThumbnailFor (b);
    EXPECT_NE (ta.get(), tb.get());
    EXPECT_EQ (thumbnails.findThumbnailFor (a).get(), ta.get());
    EXPECT_EQ (thumbnails.findThumbnailFor (b).get(), tb.get());
}

TEST_F (RecordingThumbnailTest, AWaitingRecordingDatesItsThumbnailFromTheTriggeringBlock)
{
    manager->waveInputs[0]->recordTriggerDb = -20.0f;
    armAndRecord();
    auto thumbnail = instance().getRecordingContext()->thumbnail;
    ASSERT_NE (thumbnail, nullptr);

    // Quiet until 20 blocks after the record start, then loud.
    const juce::int64 loudFrom = (preRollBlocks() + 20) * (juce::int64) blockSize;
    feedBlocks (preRollBlocks() + 30, [loudFrom] (juce::int64 g) { return g >= loudFrom ? 0.5f : 0.001f; });

    const double triggerTime = instance().getRecordingContext()->recordStart;
    EXPECT_NEAR (triggerTime, 20 * blockSize / sampleRate, 1.0e-6);
    EXPECT_DOUBLE_EQ (thumbnail->recordStartTime.load(), triggerTime);
    transport().stop (false, false, false, false);

    // Only the loud part was recorded and drawn.
    EXPECT_EQ (thumbnail->thumb->getLevelPair (0, 0).maxValue, QuorvelleThumbnail::LevelPair::fromRange (0.5f, 0.5f).maxValue);
}

TEST_F (RecordingThumbnailTest, WithWaveformsHiddenARecordingMakesNoThumbnail)
{
    auto& settings = UserSettings::getInstance();
    settings.setViewOption (UserSettings::waveformsVisible, false);
    const int before = numThumbnails();
    armAndRecord();
    settings.setViewOption (UserSettings::waveformsVisible, true);

    EXPECT_EQ (instance().getRecordingContext()->thumbnail, nullptr);
    EXPECT_EQ (numThumbnails(), before);
    feedBlocks (preRollBlocks() + 10);
    EXPECT_EQ (RecordingThumbnailManager::getInstance()->findThumbnailFor (instance().getRecordingFile()), nullptr);
    transport().stop (false, false, false, false);
    EXPECT_FALSE (track (0).getClips().isEmpty());
}
