// The tagged library of loop files, read from and written to "LoopLibrary.xml" in the
// preferences folder, and the functions that find the tags of a loop file.
#pragma once

#include "TaggedLibrary.h"
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

/** The library of loop files: LOOPS > LOOP (path, size, time, tags).

    Reached through juce::SharedResourcePointer<LoopLibrary>. Construction queues a
    background job that reads "LoopLibrary.xml" and installs the tree; the last pointer
    going writes the tree back, and so does a quiet moment after loops were added or
    retagged, so that a crash loses no more than the last few seconds. A file that cannot
    be read as a loop library is kept aside under another name and the library starts
    empty.
*/
class LoopLibrary  : public TaggedLibrary,
                     private juce::Timer
{
public:
    LoopLibrary();
    ~LoopLibrary() override;

    /** The preferences folder's "LoopLibrary.xml"; safe on any thread. */
    juce::File getLibraryFile() const override      { return getLoopLibraryFile(); }

    /** The same file, found without a library (the load job uses it, so that a job that
        outlives its library never makes a new one).
    */
    static juce::File getLoopLibraryFile();

    bool isTagProperty (const juce::ValueTree&, const juce::Identifier&) const override;
    bool itemHasTags (const juce::ValueTree& parent, const juce::ValueTree& child) const override;

    /** Adds a LOOP for the file unless one with the same path (exact text) exists;
        returns whether it added one. Does nothing (false) before the library is loaded.
    */
    bool addLoopFile (const juce::File&);

    /** Adds the tags that the loop's file yields to the loop's own (any LOOP tree; may run
        on a worker thread for a tree that no other thread uses).
    */
    static void updateLoopTags (juce::ValueTree& loop);

    /** Writes the tree as XML to the library file through a temporary file beside it. */
    void saveLoopLibrary();

    /** How long after the last addition or tag change the library is written. */
    static constexpr int saveDelayMs = 2000;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    /** The background job that reads the library file. */
    class LoadTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        /** A load for the library with that serial number. */
        explicit LoadTask (juce::uint32 librarySerial);
        JobStatus runJob() override;
        float getCurrentTaskProgress() override    { return progress; }

        /** Reads the file into loadedTree (an empty LOOPS tree when it is missing or
            damaged; a damaged one is set aside first).
        */
        void load();

        const juce::uint32 librarySerial;
        juce::ValueTree loadedTree;
        std::atomic<float> progress { 0.0f };
    };

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (LoopLibrary)
};

//==============================================================================
/** The tags of a loop file: its AIFF or WAV metadata, else its loop information, else
    the words of its name and folder. Keeps no state; any thread.
*/
juce::StringArray getTagsForFile (const juce::File&);
juce::StringArray getTagsFromAiff (const juce::File&);
juce::StringArray getTagsFromWav (const juce::File&);
juce::StringArray getTagsFromLoopInfo (const juce::File&);
juce::StringArray getTagsFromFileName (const juce::File&);

/** A reader from the first format of the engine's list that handles the file, over a
    buffered stream; null when none handles it or it cannot be opened.
*/
std::unique_ptr<juce::AudioFormatReader> createReaderForFile (const juce::File&);
