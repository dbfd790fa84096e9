// The spectrum line: nothing before a frame, a loud bin drawn at its frequency and level,
// its peak held 50 ms and then falling 24 dB a second, and a new bin count starting afresh.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_Spectroscope.h>

using namespace quorvelle;

TEST (SpectroscopeTest, ALoudBinIsDrawnAtItsFrequencyAndLevel)
{
    BufferGenerator feed;
    Spectroscope scope (feed);
    scope.setSize (1000, 100);

    // Before a frame: nothing.
    scope.timerCallback();
    EXPECT_TRUE (scope.getPath().isEmpty());

    // One bin at full scale (1024 before the 1/numBins scaling): bin 93 is 2002.6 Hz.
    std::vector<float> frame (1024, 0.0f);
    frame[93] = 1024.0f;
    scope.newSpectrum (frame.data(), 1024, 44100.0);
    scope.timerCallback();
    ASSERT_FALSE (scope.getPath().isEmpty());

    // 0 dB on the -58.06 .. +3.52 dB axis, at the bin's place on the 20 Hz .. 20 kHz axis.
    const auto bounds = scope.getPath().getBounds();
    EXPECT_NEAR (bounds.getY(), 100.0f * (1.0f - 58.0618f / (58.0618f + 3.521825f)), 0.5f);

    juce::Path::Iterator i (scope.getPath());
    float peakX = -1.0f, peakY = 1.0e9f;

    while (i.next())
        if (i.y1 < peakY)
        {
            peakY = i.y1;
            peakX = i.x1;
        }

    EXPECT_NEAR (peakX, 1000.0f * std::log10 (93.0f / 1024.0f * 22050.0f / 20.0f) / 3.0f, 0.5f);
    EXPECT_GE (bounds.getX(), 1.0f) << "the 0 Hz bin is below 20 Hz and not drawn";
}

TEST (SpectroscopeTest, PeaksHoldThenFallAndANewBinCountStartsAfresh)
{
    struct Case { juce::uint32 after; float factor; };

    for (auto c : { Case { 0, 1.0f }, Case { 50, 1.0f }, Case { 550, 0.2511886f }, Case { 1050, 0.0630957f }, Case { 4250, 0.0f } })
        EXPECT_NEAR (Spectroscope::getDecay (1000, 1000 + c.after), c.factor, 1.0e-5f) << c.after;

    BufferGenerator feed;
    Spectroscope scope (feed);
    scope.setSize (1000, 100);
    std::vector<float> loud (1024, 0.0f);
    loud[200] = 1024.0f;
    scope.newSpectrum (loud.data(), 1024, 44100.0);

    // Silence in a frame of another size: the loud peak is gone at once.
    std::vector<float> quiet (512, 0.0f);
    scope.newSpectrum (quiet.data(), 512, 44100.0);
    scope.timerCallback();
    EXPECT_GT (scope.getPath().getBounds().getY(), 100.0f) << "everything at the bottom, below the area";
}
