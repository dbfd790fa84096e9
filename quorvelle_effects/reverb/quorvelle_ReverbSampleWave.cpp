// Rendering, analysis and hand-over of the reverb's offline response.
#include "quorvelle_ReverbSampleWave.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Renders the reverb's reply to a noise burst on a worker thread and measures it. A parameter
// change restarts a 15 ms timer, whose callback queues this object as the job of its own
// one-thread pool. The worker fills a Results of its own and posts it to the message thread, where
// takeResults replaces the shown members, so the threads never share a half-filled result.
ReverbSampleWave::ReverbSampleWave (ReverbAudioProcessor& p)
    : juce::ThreadPoolJob ("ReverbSampleWave"), processor (p)
{
    // Made here, so that the worker only copies a reference whose shared part already exists; that
    // part is created on first use, without a lock.
    self = this;

    for (int i = 0; i < ReverbAudioProcessor::numParameters; ++i)
    {
        auto* v = parameterValues.add (new juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i))));
        v->addListener (this);
    }

    startTimer (15);
}

ReverbSampleWave::~ReverbSampleWave()
{
    for (auto* v : parameterValues)
        v->removeListener (this);

    // With the listeners gone no change can restart the timer, and once it is stopped no callback
    // can add a job after the pool is emptied.
    stopTimer();

    // The hand-over is posted, never waited for, so waiting here for the worker to stop
    // cannot meet a wait of the worker's.
    pool.removeAllJobs (true, -1);
}

bool ReverbSampleWave::isComputing() const
{
    return isTimerRunning() || pool.getNumJobs() > 0;
}

void ReverbSampleWave::timerCallback()
{
    stopTimer();
    pool.removeAllJobs (true, 200);
    // False keeps the pool from deleting the job, which is this object itself.
    pool.addJob (this, false);
}

juce::ThreadPoolJob::JobStatus ReverbSampleWave::runJob()
{
    auto results = std::make_shared<Results>();

    if (renderResponse (*results))
    {
        juce::MessageManager::callAsync ([weak = self, results]
        {
            if (auto* wave = weak.get())
                wave->takeResults (*results);
        });
    }

    return jobHasFinished;
}

void ReverbSampleWave::newSpectrum (const float* m, int n, double)
{
    if (collecting == nullptr || n <= 0)
        return;

    auto* b = collecting->spectra.add (new juce::AudioBuffer<float> (1, n));
    const float scale = 1.0f / (float) n;

    for (int i = 0; i < n; ++i)
        b->setSample (0, i, m[i] * scale);
}

bool ReverbSampleWave::renderResponse (Results& r)
{
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, renderedSamples);
    buffer->clear();

    // Gaussian noise by the polar method, seed 0: left first, then right.
    juce::Random random (0);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = buffer->getWritePointer (ch);

        for (int i = 0; i < burstSamples; ++i)
        {
            float u, v, s;

            // Rejects points outside the unit circle, and 0, for which the logarithm and the
            // division below fail. With u = v = 0.5, s is 0.5 and the sample is 0.5 * sqrt
            // (2.7726), about 0.83.
            do
            {
                const float a = random.nextFloat(), b = random.nextFloat();
                u = 2.0f * b - 1.0f;
                v = 2.0f * a - 1.0f;
                s = u * u + v * v;
            }
            while (s >= 1.0f || s == 0.0f);

            d[i] = u * std::sqrt (-2.0f * std::log (s) / s);
        }
    }

    auto engine = std::make_unique<ReverbEngine>();
    engine->sampleRate = (float) sampleRate;
    engine->refreshInterval = 44;
    engine->reset();
    processor.updateParameters (*engine);
    // Repeated once the settings are in, so that lengths and taps are computed after them and the
    // burst meets empty lines.
    engine->reset();

    auto* left = buffer->getWritePointer (0);
    auto* right = buffer->getWritePointer (1);

    for (int pos = 0; pos < renderedSamples; pos += 1000)
    {
        if (shouldExit())
            return false;

        const int n = juce::jmin (1000, renderedSamples - pos);
        engine->process (left + pos, right + pos, left + pos, right + pos, n);
    }

    r.wave.setSize (1, responseSamples);
    r.decaySamples = 0;

    if (shouldExit())
        return false;

    float envelope = 0.0f;
    int hold = 0, found = 0, length = responseSamples;
    auto* out = r.wave.getWritePointer (0);

    for (int k = 0; k < renderedSamples; ++k)
    {
        const float w = (left[k] + right[k]) * 0.5f;
        const float a = std::abs (w);

        // A rise covers about 8.7 % of the distance to the new peak, so a first peak of 1 gives
        // 0.087; the value then holds for 22 samples before it falls.
        if (a > envelope)
        {
            envelope = (envelope - a) * 0.91328895f + a;
            hold = 22;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            envelope = (envelope - a) * 0.98202294f + a;
        }

        if (std::abs (envelope) <= 1.0e-8f)
            envelope = 0.0f;

        envelope = juce::jlimit (0.0f, 1.0f, envelope);

        if (k < burstSamples)
            continue;

        const int d = k - burstSamples;

        if (d >= responseSamples)
            break;

        out[d] = w;
        const float level = envelope <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (envelope));

        // Looks only at whole seconds: a tail first found below -50 dB at 3 s gives 132300. A hit
        // at d = 0 stores 0, the same as not found, and the search goes on.
        if (d % 44100 == 0 && found == 0 && level < -50.0f)
        {
            r.decaySamples = d;
            found = d;
        }

        // The tail can be cut at 0, 5, 10 or 15 s; a silent one ends at d = 0 and leaves an empty
        // wave without spectra.
        if (d % 220500 == 0 && level < -90.0f)
        {
            length = d;
            break;
        }
    }

    r.wave.setSize (1, length, true);
    buffer.reset();
    engine.reset();

    // The spectra, one per 2048 samples of the wave.
    BufferGenerator generator;
    generator.prepare (sampleRate, 512);
    generator.addListener (this);
    collecting = &r;

    for (int pos = 0; pos < length; pos += 512)
    {
        if (shouldExit())
        {
            // The results belong to runJob and may end with it, so no pointer to them stays
            // behind.
            collecting = nullptr;
            return false;
        }

        generator.push (r.wave.getReadPointer (0, pos), juce::jmin (512, length - pos));
    }

    collecting = nullptr;
    generator.removeListener (this);
    return true;
}

void ReverbSampleWave::takeResults (Results& r)
{
    wave.makeCopyOf (r.wave);
    spectra.swapWith (r.spectra);
    decaySamples = r.decaySamples;
    ++numResults;
    sendSynchronousChangeMessage();
}

} // namespace quorvelle
