// Reading a Mackie HDR ".prj" project file and rebuilding its arrangement in an edit.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; }

namespace MackieHDR
{
    struct MackieLane
    {
        int index = 0;
        juce::String name;
        bool used = false;
        int editTrackIndex = 0;
    };

    struct MackieTrack
    {
        int id = 0, activeLane = 0, muted = 0;
        juce::String name;
        MackieLane lanes[8];
    };

    struct MackieEvent
    {
        juce::String name, sourceFile;
        double start = 0, length = 0, offset = 0;
        int trackIndex = 0, lane = 0;
    };

    /** What a project file holds, read whole before the edit is touched. */
    struct Project
    {
        int sampleRate = 0;
        juce::Array<MackieTrack> tracks;
        juce::Array<int> sourceIds;
        juce::StringArray sourceFiles;
        juce::Array<MackieEvent> events;
    };

    /** Reads the chunks of the file's data into the model; an error text, empty on
        success. The data are distrusted: every chunk header and record must lie inside
        them and no chunk may be larger than 4 MB.
    */
    juce::String process (const juce::MemoryBlock& fileData, Project&);

    /** Reads the file and rebuilds its arrangement in the edit: a track per used lane
        of each recorder track, named "<track>-<lane>" and muted unless it is the active
        lane, and a clip per event. Sources that name files outside the file's folder
        are left out with a bubble. An error text, empty on success; on failure the
        edit is unchanged.
    */
    juce::String import (const juce::File& prjFile, quorvelle_engine::Edit&);

    /** Picks a ".prj" file and imports it into the edit, warning when it cannot. */
    void importMackieProject (quorvelle_engine::Edit&);
}
