// The host functions an ARA plug-in calls for archiving, playback requests and
// assertions.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class EditViewState;

/** Archiving: the reader is the block being restored, the writer the stream being stored
    into. Null references do nothing.
*/
namespace ARAArchiving
{
    /** The block's size in bytes. */
    juce::int64 getArchiveSize (const juce::MemoryBlock* reader);

    /** Copies length bytes from the position when they lie wholly inside the block;
        otherwise copies nothing and answers false.
    */
    bool readBytesFromArchive (const juce::MemoryBlock* reader, juce::int64 position, juce::int64 length, void* buffer);

    /** Moves the stream to the position and writes the bytes; true when both succeed. */
    bool writeBytesToArchive (juce::MemoryOutputStream* writer, juce::int64 position, juce::int64 length, const void* buffer);
}

/** Playback requests from the plug-in, on the edit of the view state given. */
namespace ARAPlaybackRequests
{
    void requestStartPlayback (EditViewState*);
    void requestStopPlayback (EditViewState*);
    void requestSetPlaybackPosition (EditViewState*, double timeSeconds);

    /** Marks start … start + duration. */
    void requestSetCycleRange (EditViewState*, double start, double duration);

    /** Loop playback on for any non-zero value. */
    void requestEnableCycle (EditViewState*, int enable);
}

/** The name of an ARA assertion category: 0 "Unspecified", -1 "Invalid Argument",
    -2 "Invalid State", -3 "Invalid Thread", any other "(Unknown)".
*/
juce::String getARAAssertCategoryName (int category);

/** Logs an ARA assertion as one error line; never stops the program. */
void ARAAssertHandler (int category, const void* problematicArgument, const char* diagnosis);

} // namespace quorvelle_engine
