#pragma once

// Shared set-up of the audio clip tests: generated audio files, clips on the edit's first
// audio track, and block-by-block rendering of a node chain.

#include "quorvelle_TestSupport.h"
#include "model/clips/quorvelle_ClipStateTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

namespace quorvelle_test
{
    // A power of two, so that block boundaries and fade edges fall on exact seconds.
    constexpr double clipTestRate = 32768.0;

    /** The value of a generated file's sample: distinct per channel and frame. */
    inline float generatedSample (int channel, int frame)
    {
        // In 64 bits: the product passes the range of an int for frames past 271,000.
        return (float) (((juce::int64) frame * 7919 + channel * 104729) % 100003 - 50001) / 65536.0f;
    }

    /** Writes a file of the generated samples in the format the extension names. */
    inline juce::File writeGeneratedFile (const juce::File& file, int channels, int frames,
                                          double rate = clipTestRate, int bits = 32)
    {
        juce::AudioBuffer<float> b (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, generatedSample (c, i));

        std::unique_ptr<juce::AudioFormat> format;

        if (file.hasFileExtension ("flac"))     format = std::make_unique<juce::FlacAudioFormat>();
        else if (file.hasFileExtension ("ogg")) format = std::make_unique<juce::OggVorbisAudioFormat>();
        else                                    format = std::make_unique<juce::WavAudioFormat>();

        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (new juce::FileOutputStream (file), rate,
                                                                             (unsigned int) channels, bits, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, frames));
        }

        w.reset();
        quorvelle_engine::AudioFileManager::getInstance()->releaseFile (quorvelle_engine::AudioFile (file));
        return file;
    }

    /** The file's frames as the framework's own reader sees them. */
    inline juce::AudioBuffer<float> readWholeFile (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        return b;
    }

    /** An edit fixture whose tests put wave clips on the first audio track. */
    class AudioClipTestBase  : public EditTest
    {
    protected:
        quorvelle_engine::AudioTrack& audioTrack()
        {
            return *edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        }

        /** A wave clip made by the track (the first audio track when none is given) from
            a new CLIP tree, with extra properties.
        */
        quorvelle_engine::WaveAudioClip* addClip (double start, double length, double offset = 0.0,
                                                  const juce::NamedValueSet& properties = {},
                                                  const juce::File& file = {},
                                                  quorvelle_engine::AudioTrack* track = nullptr)
        {
            using namespace quorvelle_engine;
            auto v = makeClipState ("wave", "clip", start, length, offset, properties);

            auto& target = track != nullptr ? *track : audioTrack();
            target.state.appendChild (v, nullptr);

            for (auto* c : target.getClips())
                if (c->state == v)
                    if (auto* w = dynamic_cast<WaveAudioClip*> (c))
                    {
                        if (file != juce::File())
                            w->setSourceItemFile (file);

                        return w;
                    }

            ADD_FAILURE() << "no wave clip was made";
            return nullptr;
        }

        /** Maps the file in the reader cache so that live blocks find it. */
        void mapFile (const juce::File& file)
        {
            using namespace quorvelle_engine;
            auto& cache = AudioFileManager::getInstance()->cache;
            held.add (cache.createReader (AudioFile (file)));
            ASSERT_TRUE (pumpUntil ([&] { return cache.isFileMapped (AudioFile (file)); }));
        }

        void TearDown() override
        {
            held.clear();
            EditTest::TearDown();
        }

        juce::ReferenceCountedArray<quorvelle_engine::AudioFileCache::Reader> held;
    };

    /** Plays a node from an edit time in blocks and returns what it rendered. */
    inline juce::AudioBuffer<float> renderChain (quorvelle_engine::AudioNode& node, double fromTime, int numSamples,
                                                 int blockSize, int channels = 2, double rate = clipTestRate,
                                                 bool offline = true)
    {
        using namespace quorvelle_engine;
        PlayHead playHead;
        AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = blockSize;
        info.playHead = &playHead;
        node.prepareAudioNodeToPlay (info);
        playHead.setCurrentStreamTime (0.0);
        playHead.play (fromTime, 100000.0, false);

        juce::AudioBuffer<float> out (channels, numSamples), block (channels, blockSize);
        juce::int64 stream = 0;

        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const int n = std::min (blockSize, numSamples - pos);
            const double t0 = (double) stream / rate, t1 = (double) (stream + n) / rate;
            playHead.setCurrentStreamTime (t0);

            AudioRenderContext rc { playHead, { t0, t1 }, &block, 0, n, nullptr, 0.0,
                                    (int) AudioRenderContext::contiguous,
                                    offline };
            node.prepareForNextBlock (rc);
            node.renderOver (rc);

            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, pos, block, c, 0, n);

            stream += n;
        }

        node.releaseAudioNodeResources();
        return out;
    }
}
