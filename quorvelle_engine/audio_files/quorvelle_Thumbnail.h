#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class QuorvelleThumbnailCache;

/** A waveform overview of an audio source: for every block of samplesPerLevelPoint
    samples the lowest and highest value of each channel, as two signed bytes.

    Levels are read on the cache's background thread (or fed in through reset and
    addBlock while recording), stored in a compact byte format by the cache, and drawn
    for any time range: from the stored levels, or straight from the audio when zoomed in
    so far that a pixel spans less than half a level point.
*/
class QuorvelleThumbnail  : public juce::AudioThumbnailBase
{
public:
    QuorvelleThumbnail (int samplesPerLevelPoint, juce::AudioFormatManager& readingFormats,
                        QuorvelleThumbnailCache&);
    ~QuorvelleThumbnail() override;

    /** The minimum and maximum of a block of samples on the scale -127..127. A pair made
        from audio always has min < max; (0, 0) is empty storage and (1, 0) "no data".
    */
    struct LevelPair
    {
        juce::int8 minValue = 0, maxValue = 0;

        static LevelPair fromRange (float lowest, float highest) noexcept;
        bool hasData() const noexcept     { return minValue < maxValue; }
    };

    void clear() override;
    bool setSource (juce::InputSource*) override;
    void setReader (juce::AudioFormatReader*, juce::int64 hashCode) override;

    /** As setReader; true when the thumbnail then has a rate and a length. */
    bool setReaderWithResult (juce::AudioFormatReader*, juce::int64 hashCode);

    /** Reads the stored format; false (changing nothing) for wrong magic bytes or counts
        that do not fit the data that follows.
    */
    bool loadFrom (juce::InputStream&) override;
    void saveTo (juce::OutputStream&) const override;

    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;
    void drawChannel (juce::Graphics&, const juce::Rectangle<int>& area, double startTime, double endTime,
                      int channel, float verticalZoom) override;
    void drawChannels (juce::Graphics&, const juce::Rectangle<int>& area, double startTime, double endTime,
                       float verticalZoom) override;
    bool isFullyLoaded() const noexcept override;
    juce::int64 getNumSamplesFinished() const noexcept override;
    float getApproximatePeak() const override;
    void getApproximateMinMax (double startTime, double endTime, int channel,
                               float& minValue, float& maxValue) const noexcept override;
    juce::int64 getHashCode() const override;

    /** Prepares empty levels for blocks that arrive through addBlock (recordings). */
    void reset (int numChannels, double sampleRate, juce::int64 totalSamples) override;
    void addBlock (juce::int64 startSample, const juce::AudioBuffer<float>&, int startOffset, int numSamples) override;

    /** The stored pair of a level point, or (0, 0) when it does not exist. */
    LevelPair getLevelPair (int channel, int point) const;
    int getNumLevelPoints (int channel) const;
    int getSamplesPerLevelPoint() const noexcept    { return samplesPerLevelPoint; }
    double getSampleRate() const noexcept;

    /** Whether waveforms are drawn as one filled outline (true) or as columns. */
    static std::atomic<bool> drawHiRes;

    /** The size of the stored format's header. */
    static constexpr int headerSize = 52;

    class LevelDataSource;

protected:
    QuorvelleThumbnailCache& cache;

private:
    struct ChannelLevels
    {
        std::vector<LevelPair> pairs;
        mutable int peak = -1;

        void ensureSize (size_t n)      { if (pairs.size() < n) pairs.resize (n); }
        int getPeak() const;
    };

    struct DrawCache
    {
        std::vector<LevelPair> pairs;
        double cachedStart = 0, cachedTimePerPixel = 0;
        int numChannelsCached = 0, numPixelsCached = 0;
        bool needsRefill = true;
    };

    juce::AudioFormatManager& formatManager;
    std::unique_ptr<LevelDataSource> source;
    DrawCache drawCache;
    std::vector<ChannelLevels> channels;
    const int samplesPerLevelPoint;
    juce::int64 totalSamples = 0, numSamplesFinished = 0;
    int numChannels = 0;
    double sampleRate = 0;
    juce::CriticalSection lock;

    bool adoptSource (std::unique_ptr<LevelDataSource>);
    void createChannels (int numPoints);
    void clearChannelData();
    void writeLevels (const LevelPair* const* pairsPerChannel, int firstPoint, int numChannelsGiven, int numPoints);
    bool refillDrawCache (int width, double startTime, double timePerPixel);
    void fillFromLevels (double startTime, double timePerPixel, int width);
    void fillFromAudio (double startTime, double timePerPixel, int width);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelleThumbnail)
};

} // namespace quorvelle_engine
