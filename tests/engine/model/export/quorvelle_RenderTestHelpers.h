// Renders an edit to a WAV file for tests that compare what an edit sounds like.
#pragma once

#include <gtest/gtest.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

namespace quorvelle_test
{

/** Renders all the edit's tracks over `time` to a WAV file at dest with Renderer::render,
    and expects the render to complete.
*/
inline void renderEditToWav (quorvelle_engine::Edit& e, const juce::File& dest, juce::Range<double> time,
                             double sampleRate, int bitDepth, int blockSize)
{
    using namespace quorvelle_engine;
    Renderer::Parameters p (e);
    p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
    p.destFile = dest;
    p.sampleRate = sampleRate;
    p.bitDepth = bitDepth;
    p.blockSize = blockSize;
    p.time = time;
    p.tracksToRender.setRange (0, e.getTotalNumTracks(), true);

    juce::String error;
    bool completed = false;
    Renderer::render ("Rendering", p, &error, &completed);
    EXPECT_TRUE (completed) << error;
}

/** renderEditToWav, then the bytes of the file. */
inline juce::MemoryBlock renderEditToWavBytes (quorvelle_engine::Edit& e, const juce::File& dest, juce::Range<double> time,
                                               double sampleRate, int bitDepth, int blockSize)
{
    renderEditToWav (e, dest, time, sampleRate, bitDepth, blockSize);
    juce::MemoryBlock bytes;
    dest.loadFileAsData (bytes);
    return bytes;
}

} // namespace quorvelle_test
