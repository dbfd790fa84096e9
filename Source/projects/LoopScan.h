// The background scan that rebuilds the loop library from the loop folders on disk.
#pragma once

#include "LoopLibrary.h"

/** Starts a loop scan unless one runs already (then it says so in a bubble). With
    clearDatabase the library is rebuilt from nothing; otherwise its entries, and the
    tags the user gave them, are kept. Message thread.
*/
void scanForLoops (bool clearDatabase, bool showMessages);

/** The job behind scanForLoops: it works on a copy of the library's tree, finds the loop
    files of the enabled file groups in the loop folders, drops entries whose files are
    gone, adds new files, re-reads the tags of new and changed files, reads their tempo
    and key through the engine (marking files no format can read as "unreadable"), and
    installs its tree in the library at the end. Stopping it leaves the library as it was.
*/
class LoopScanJob  : public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    LoopScanJob (juce::ValueTree startingTree, bool clearDatabase, bool showMessages);
    ~LoopScanJob() override;

    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return progress; }
    bool canCancel() override                   { return true; }

    /** The file groups of the loop settings that a scan keeps. A scan reads them once,
        before it sorts out the files it found, so that every file is judged alike.
    */
    struct FileGroups
    {
        bool rex = true, appleLoops = true, acidLoops = true, waveAiff = true, others = false;

        /** The five switches as the user settings hold them now. */
        static FileGroups fromUserSettings();

        /** Whether a file of that name is kept by the groups switched on. */
        bool keeps (const juce::File&) const;
    };

    juce::SharedResourcePointer<LoopLibrary> library;
    std::atomic<float> progress { 0.0f };
    juce::ValueTree tree;
    const bool cleared, showMessages;

    /** The property that marks a loop whose file no format can read. */
    static const juce::Identifier unreadable;

private:
    static void readTempoAndKey (juce::ValueTree& loop);
};
