// The project archive file: named members, each stored plain or compressed, and their index.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class FileReplacement;

//==============================================================================
/** A project archive (".qvlarch").

    Layout, all numbers little-endian: the magic "QZVA", the 64-bit position of the index,
    the members one after the other, and the index, which ends the file. The index holds
    the number of members and for each its stored name (a relative path with "/"
    separators), position, stored and original sizes, how it is stored, a CRC-32 of the
    stored bytes and a few text properties; a CRC-32 of the index closes it.

    Members are stored as they are, gzip-compressed, or (audio files) as FLAC or
    Ogg-Vorbis, which unpack to the original file type with the original bit depth.

    Everything read from an archive is distrusted: an index that does not fit the file,
    a member that does not match its CRC, or a name that would land outside the target
    folder makes the archive (or the unpacking) fail before anything is left behind.
*/
class ArchiveFile
{
public:
    /** How a member is stored. */
    enum CompressionType
    {
        storedAsIs = 0,
        gzip = 1,
        oggVorbis = 2,
        flac = 3
    };

    /** One member of the index. */
    struct Entry
    {
        /** The name as the index holds it; a NUL byte in it reads as the two characters
            "\\0", so that the name is refused rather than cut short.
        */
        juce::String storedName;
        juce::int64 offset = 0, storedLength = 0, originalLength = 0;
        int compression = storedAsIs;
        juce::uint32 crc = 0;
        juce::StringPairArray properties;
    };

    /** The archive in the file (which need not exist yet: adding members creates it). */
    explicit ArchiveFile (const juce::File&);

    /** Writes a changed index. */
    ~ArchiveFile();

    const juce::File& getFile() const noexcept          { return file; }

    //==============================================================================
    /** Reads the index; afterwards isValid says whether the file is an archive with an
        intact index. A missing file gives an empty, invalid archive.
    */
    void readIndex();

    bool isValid() const noexcept                       { return valid; }

    int getNumFiles() const noexcept                    { return entries.size(); }

    /** The member at the index, or null. */
    const Entry* getEntry (int index) const noexcept    { return entries[index]; }

    /** The index of the member with this stored name, or -1. */
    int indexOfFile (const juce::String& storedName) const;

    //==============================================================================
    /** Writes the member into the folder (created when needed) under the part of its
        name after the last "/". The file appears only once it is complete and matches
        its CRC. False on any failure, with nothing left behind.
    */
    bool extractFile (int index, const juce::File& destinationFolder);

    /** Unpacks every member below the folder at its stored path, with nothing left
        behind on failure (what this run wrote is removed again). A name that checkStoredName
        refuses or that repeats another member's name, and a member whose way below the
        target passes a symbolic link (a folder on its path, or its file), fail the whole
        archive, with a message that names the member, before anything is written. skip
        lists stored names not to unpack. Any thread; the job (when given) can stop it, and
        progress (when given) receives the share done. The time grows linearly with the
        number of members.
    */
    juce::Result extractAll (const juce::File& targetFolder, juce::Array<juce::File>& filesWritten,
                             const juce::StringArray& skip = {}, juce::ThreadPoolJob* job = nullptr,
                             std::atomic<float>* progress = nullptr);

    /** Unpacks every member in a background job, "Unpacking archive...", under the
        progress display. With askBeforeOverwriting, an existing file is replaced only
        when the user agrees. Fills filesWritten, sets wasAborted when the user stopped
        it, and returns false when it failed or was stopped. Message thread.
    */
    bool extractAllAsTask (const juce::File& targetFolder, bool askBeforeOverwriting,
                           juce::Array<juce::File>& filesWritten, bool& wasAborted);

    //==============================================================================
    /** Appends the file as a member under the stored name. compressionCode: 0 stores it
        as it is; 1 gzip; 2 lossless (FLAC for 16- and 24-bit integer audio, gzip for
        everything else); 3, 4 and 5 Ogg-Vorbis for audio at the highest, middle and
        lowest quality (gzip for everything else). Audio is encoded only when its header
        passes the engine's checks, it has at most 8 channels and it claims no more frames
        than the file's size holds; a damaged file is stored as its bytes. The index is
        written by writeIndex or the destructor.
    */
    bool addFile (const juce::File&, const juce::String& storedName, int compressionCode);

    /** Writes the index when members were added; true when there was nothing to write or
        it was written.
    */
    bool writeIndex();

    /** Forgets every member and deletes the archive's file, so that an archive whose
        making was stopped or failed leaves nothing behind (nor writes its index later).
    */
    void discard();

    /** Why a stored name may not be unpacked (naming it); empty when it may. Refused:
        an empty name; one that starts with "~" (juce::File reads it as a home folder) or
        "/", or with a drive letter; one that holds a backslash or a NUL; one with a part
        that is empty, "." or "..", or that differs from its legal file name.
    */
    static juce::String checkStoredName (const juce::String&);

    /** The size of the header before the first member. */
    static constexpr int headerSize = 12;

private:
    juce::File file;
    juce::OwnedArray<Entry> entries;
    juce::int64 indexPosition = headerSize;
    bool valid = false, needsWriting = false;

    /** Writes the member into the replacement's file, checked whole first; the caller
        moves it into place.
    */
    juce::Result extractTo (const Entry&, FileReplacement&);
    juce::Result checkMember (const Entry&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveFile)
};

} // namespace quorvelle_engine
