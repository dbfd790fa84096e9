// Replacing a file with new content so that a failed or interrupted write never costs the old one.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Replaces a file without ever leaving it half-written or missing. The new content goes
    to a hidden sibling of the target first; only a sibling whose every byte was written
    and synced to the disk is renamed over the target, in one step that leaves either the
    old file or the complete new one. The target is never deleted first.

    The sibling is named after the target (".<name>.part-<8 hex digits>"), so that one left
    behind by a process that was killed while writing can be recognised and removed by
    the next replacement of the same target. It is deleted when the object goes without
    having replaced the target.

    juce::FileOutputStream and juce::XmlElement::writeTo (File) let a short write(2) pass
    (a full disk, a file size limit): their status stays "ok" and the truncated file is
    moved into place. Everything that replaces a file goes through this class instead.
*/
class FileReplacement
{
public:
    /** Prepares the replacement of the target; nothing is written yet. */
    explicit FileReplacement (const juce::File& target);

    /** Deletes the sibling unless it has become the target. */
    ~FileReplacement();

    /** The file that is to be replaced. */
    const juce::File& getTargetFile() const noexcept    { return target; }

    /** The sibling that receives the new content. A caller that writes it itself (an audio
        file writer) does so before calling replaceTarget().
    */
    const juce::File& getFile() const noexcept          { return file; }

    /** Creates the sibling (it must not exist yet, so this is called once) and writes the
        bytes as its whole content. A short write is continued until
        the system reports why it stopped; the sibling is then synced, closed, and its size
        on disk compared with numBytes. Any failure gives its reason and deletes the sibling.
    */
    juce::Result write (const void* data, size_t numBytes);

    /** Moves the written sibling over the target (moveFileOver). On failure the target is
        as it was and the sibling is deleted. Without sync, neither the sibling nor the
        folder is synced: for a caller that writes many files and syncs them together.
    */
    juce::Result replaceTarget (bool sync = true);

    /** Asks the system to start writing what the sibling holds so far to the disk, without
        waiting for it. A writer of a long file calls it now and then, so that the sync
        before the replacement finds little left to write.
    */
    void startWritingBack() const;

    /** Moves the written siblings of several replacements over their targets, all or none:
        the targets that are there are kept under a second name (a hard link) first, and
        when one move fails the moves before it are taken back (older files return, new
        targets go) and the reason is returned. On a file system without hard links an
        older file that was already replaced cannot return. Once all moves succeeded the
        second names go at once, and the older files are freed on a thread of their own.
    */
    static juce::Result replaceTargets (const juce::Array<FileReplacement*>&);

    /** Writes the bytes and replaces the target with them: write() and replaceTarget() in one. */
    static juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes);

    /** The same for the content of a memory block. */
    static juce::Result replaceFileContent (const juce::File& target, const juce::MemoryBlock& content);

    /** True when the file is a sibling that a replacement of the target writes. */
    static bool isIntermediateFileOf (const juce::File& file, const juce::File& target);

    /** Deletes the siblings that replacements of the target left behind when they were cut
        short by a crash or a kill. Other files, the target itself among them, are never
        touched. Returns how many were deleted.
    */
    static int removeStrayFiles (const juce::File& target);

private:
    juce::File target, file;
    bool replaced = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileReplacement)
};

/** Moves a complete file over the target in one rename(2): the source is synced first,
    takes the target's permission bits when the target exists, and the folder is synced
    afterwards so that the new name survives a power cut (both syncs left out without
    sync, for a caller that syncs itself). A failed move leaves the target as it was; the
    source is not deleted.
*/
juce::Result moveFileOver (const juce::File& source, const juce::File& target, bool sync = true);

} // namespace quorvelle_engine
