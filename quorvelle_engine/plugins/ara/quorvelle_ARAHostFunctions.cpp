// The ARA host functions for archiving, playback requests and assertions.
#include <quorvelle_engine/plugins/ara/quorvelle_ARAHostFunctions.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cstring>

namespace quorvelle_engine
{

namespace ARAArchiving
{
    juce::int64 getArchiveSize (const juce::MemoryBlock* reader)
    {
        return reader != nullptr ? (juce::int64) reader->getSize() : 0;
    }

    // With a 100-byte block, position 90 and length 10 succeeds, while length 20 fails because
    // only 10 bytes remain. Position 100 with length 0 succeeds and copies nothing.
    bool readBytesFromArchive (const juce::MemoryBlock* reader, juce::int64 position, juce::int64 length, void* buffer)
    {
        if (reader == nullptr || buffer == nullptr || position < 0 || length < 0)
            return false;

        // Written so that no sum can overflow: a huge position or length from the plug-in
        // must not wrap round into the block.
        const auto size = (juce::int64) reader->getSize();

        // The position is tested first, so the subtraction cannot go negative.
        if (position > size || length > size - position)
            return false;

        std::memcpy (buffer, static_cast<const char*> (reader->getData()) + position, (size_t) length);
        return true;
    }

    bool writeBytesToArchive (juce::MemoryOutputStream* writer, juce::int64 position, juce::int64 length, const void* buffer)
    {
        if (writer == nullptr || buffer == nullptr || position < 0 || length < 0)
            return false;

        // A MemoryOutputStream refuses a position past its end. After 50 bytes, position 20
        // overwrites, 50 appends, and 60 answers false without writing, so the archive cannot get
        // gaps.
        return writer->setPosition (position) && writer->write (buffer, (size_t) length);
    }
}

namespace ARAPlaybackRequests
{
    // Gives null for a null view state, which turns the transport requests below into no-ops.
    static TransportControl* transportOf (EditViewState* vs)
    {
        return vs != nullptr ? &vs->edit.getTransportControl() : nullptr;
    }

    void requestStartPlayback (EditViewState* vs)
    {
        if (auto* tc = transportOf (vs))
            tc->play (false);
    }

    void requestStopPlayback (EditViewState* vs)
    {
        if (auto* tc = transportOf (vs))
            tc->stop (false, false, true, false);
    }

    void requestSetPlaybackPosition (EditViewState* vs, double time)
    {
        if (auto* tc = transportOf (vs))
            tc->setCurrentPosition (time, false, false);
    }

    void requestSetCycleRange (EditViewState* vs, double start, double duration)
    {
        // The region is set by its two ends: start 4 with duration 2 marks 4 to 6. Only the marked
        // region changes here; looping is switched by requestEnableCycle.
        if (vs != nullptr)
            vs->setMarkedRegion (start, start + duration);
    }

    void requestEnableCycle (EditViewState* vs, int enable)
    {
        // The plug-in sends an int, so -1 switches looping on just as 1 does.
        if (vs != nullptr)
            vs->setLoopPlayback (enable != 0);
    }
}

// Categories run downwards from zero, so a positive 1 is as unknown as -4.
juce::String getARAAssertCategoryName (int category)
{
    switch (category)
    {
        case 0:     return "Unspecified";
        case -1:    return "Invalid Argument";
        case -2:    return "Invalid State";
        case -3:    return "Invalid Thread";
        default:    return "(Unknown)";
    }
}

// The problematic argument is left out of the log, since its type is not known here. The diagnosis
// is decoded as UTF-8, and a null one leaves the text after the category empty.
void ARAAssertHandler (int category, const void*, const char* diagnosis)
{
    writeErrorLine ("ARA assertion -> \"" + getARAAssertCategoryName (category) + "\": "
                      + (diagnosis != nullptr ? juce::String::fromUTF8 (diagnosis) : juce::String()));
}

} // namespace quorvelle_engine
