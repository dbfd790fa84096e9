// The crowded edits kept among the test inputs (tests/data/faults), unpacked for the
// benchmarks that load them.
#pragma once

#include <benchmark/benchmark.h>
#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_bench
{
    /** Unpacks the kept edit "name.quorvelleedit.gz" into the file (one of the run's own,
        a juce::TemporaryFile, so that two runs never share it). False, with the
        benchmark skipped and the reason given, when the input is missing or the file
        cannot be written.
    */
    inline bool unpackFaultFileEdit (benchmark::State& state, const char* name, const juce::File& destination)
    {
        const auto gz = juce::File (QUORVELLE_TEST_DATA_FOLDER).getChildFile ("faults")
                          .getChildFile (juce::String (name) + ".quorvelleedit.gz");
        juce::FileInputStream in (gz);

        if (! in.openedOk())
        {
            state.SkipWithError ("the test input is missing");
            return false;
        }

        juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
        juce::MemoryBlock text;
        unzipped.readIntoMemoryBlock (text);

        if (! destination.replaceWithData (text.getData(), text.getSize()))
        {
            state.SkipWithError ("the test input could not be unpacked");
            return false;
        }

        return true;
    }
}
