// Reading, writing and safely unpacking project archives.
#include "quorvelle_ArchiveFile.h"
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileChecks.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_set>

namespace quorvelle_engine
{

namespace
{
    const char magic[4] = { 'Q', 'Z', 'V', 'A' };

    // Bounds on what an index may claim, whatever the file says.
    constexpr int maxNameBytes = 4096;
    constexpr int maxProperties = 64;
    constexpr int maxPropertyBytes = 4096;
    constexpr int minEntryBytes = 4 + 8 + 8 + 8 + 1 + 4 + 4;

    //==============================================================================
    struct Crc32
    {
        Crc32()
        {
            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto c = i;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                table[i] = c;
            }
        }

        juce::uint32 update (juce::uint32 crc, const void* data, size_t num) const noexcept
        {
            auto c = ~crc;
            auto* d = static_cast<const juce::uint8*> (data);

            for (size_t i = 0; i < num; ++i)
                c = table[(c ^ d[i]) & 0xff] ^ (c >> 8);

            return ~c;
        }

        juce::uint32 table[256];
    };

    const Crc32& crcTable()
    {
        static const Crc32 t;
        return t;
    }

    juce::uint32 crcOf (const void* data, size_t num)
    {
        return crcTable().update (0, data, num);
    }

    /** Forwards to a stream it does not own, counting the bytes and their CRC. */
    struct CountingOutputStream  : public juce::OutputStream
    {
        struct Totals { juce::uint32 crc = 0; juce::int64 bytes = 0; bool failed = false; };

        CountingOutputStream (juce::OutputStream& d, Totals& t) : dest (d), totals (t) {}

        void flush() override                   { dest.flush(); }
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override      { return totals.bytes; }

        bool write (const void* data, size_t num) override
        {
            totals.crc = crcTable().update (totals.crc, data, num);
            totals.bytes += (juce::int64) num;

            if (! dest.write (data, num))
                totals.failed = true;

            return ! totals.failed;
        }

        juce::OutputStream& dest;
        Totals& totals;
    };

    /** Reads a region of the archive, counting the CRC of what passed. */
    struct CrcInputStream  : public juce::InputStream
    {
        CrcInputStream (juce::InputStream* s) : source (s) {}

        juce::int64 getTotalLength() override   { return source->getTotalLength(); }
        bool isExhausted() override             { return source->isExhausted(); }
        juce::int64 getPosition() override      { return source->getPosition(); }
        bool setPosition (juce::int64) override { return false; }

        int read (void* dest, int num) override
        {
            const int n = source->read (dest, num);

            if (n > 0)
                crc = crcTable().update (crc, dest, (size_t) n);

            return n;
        }

        std::unique_ptr<juce::InputStream> source;
        juce::uint32 crc = 0;
    };

    bool isAudioName (const juce::String& name)
    {
        return name.endsWithIgnoreCase (".wav") || name.endsWithIgnoreCase (".aif") || name.endsWithIgnoreCase (".aiff");
    }

    std::unique_ptr<juce::AudioFormat> formatForName (const juce::String& name)
    {
        if (name.endsWithIgnoreCase (".wav"))
            return std::make_unique<juce::WavAudioFormat>();

        if (isAudioName (name))
            return std::make_unique<juce::AiffAudioFormat>();

        return {};
    }

    /** Syncs everything written to the file system that holds the folder; false when
        the system cannot.
    */
    bool syncFilesystemOf (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return false;

       #if defined (__linux__)
        const bool synced = ::syncfs (fd) == 0;
       #else
        const bool synced = false;
       #endif
        ::close (fd);
        return synced;
    }

    /** Syncs a file's data (or a folder's entries) to the disk. */
    bool syncFile (const juce::File& f, bool isFolder = false)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));

        if (fd < 0)
            return false;

        const bool synced = ::fsync (fd) == 0;
        ::close (fd);
        return synced;
    }

    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept   { return (size_t) s.hashCode64(); }
    };

    /** Why the member may not be written below the folder because a link is on its way:
        a folder of its path that exists and is a link, or a file that is a link or a
        folder. Empty when there is none. Folders found plain are remembered in checked.
    */
    juce::String findLinkOnTheWay (const juce::File& targetFolder, const juce::String& storedName, const juce::File& target,
                                   std::unordered_set<juce::String, StringHash>& checked)
    {
        auto folder = targetFolder;
        const auto parts = juce::StringArray::fromTokens (storedName, "/", {});

        for (int p = 0; p < parts.size() - 1; ++p)
        {
            folder = folder.getChildFile (parts[p]);
            const auto path = folder.getFullPathName();

            if (checked.count (path) != 0)
                continue;

            if (folder.isSymbolicLink())
                return TRANS("An archive member's folder is a link") + ": " + storedName;

            // A folder that is not there yet has nothing below it to check.
            if (! folder.exists())
                break;

            checked.insert (path);
        }

        if (target.isSymbolicLink() || target.isDirectory())
            return TRANS("An archive member would replace a link or a folder") + ": " + storedName;

        return {};
    }

    /** The most channels a member is encoded with: FLAC's own limit, and well inside the
        fixed number of channels that juce::AudioFormatWriter::writeFromAudioReader copies.
    */
    constexpr unsigned int maxEncodedChannels = 8;

    /** A reader of the audio file when its samples may be encoded: its header passes the
        engine's checks, it has 1 to maxEncodedChannels channels, a rate the codecs take,
        and it claims no more frames than the file holds (the reader delivers only those,
        so encoding would not give the file back). Null otherwise, and the file is then
        stored as its bytes.
    */
    std::unique_ptr<juce::AudioFormatReader> createReaderToEncode (const juce::File& source, const juce::String& storedName)
    {
        auto format = formatForName (storedName);

        if (format == nullptr)
            return {};

        juce::int64 framesClaimed = 0;
        auto reader = AudioFileChecks::createReader (*format, source, nullptr, &framesClaimed);

        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > maxEncodedChannels
             || ! (reader->sampleRate >= 1.0 && reader->sampleRate <= 655350.0)
             || reader->bitsPerSample < 8 || reader->lengthInSamples < 0 || framesClaimed != reader->lengthInSamples)
            return {};

        return reader;
    }

    /** Reads what an index writes: a bounded reader over a memory block. */
    struct IndexReader
    {
        IndexReader (const juce::MemoryBlock& b) : data (static_cast<const juce::uint8*> (b.getData())), size (b.getSize()) {}

        bool has (size_t n) const noexcept      { return ok && size - pos >= n; }

        juce::uint64 readUnsigned (int numBytes)
        {
            if (! has ((size_t) numBytes)) { ok = false; return 0; }

            juce::uint64 v = 0;

            for (int i = 0; i < numBytes; ++i)
                v |= (juce::uint64) data[pos + (size_t) i] << (8 * i);

            pos += (size_t) numBytes;
            return v;
        }

        juce::int64 readInt64()                 { return (juce::int64) readUnsigned (8); }

        /** Text of up to maxBytes of UTF-8. A string cannot hold a NUL, so each NUL byte is
            read as the two characters "\0" (which a stored name, allowed no backslash, can
            never be) instead of cutting the text short there.
        */
        juce::String readText (int maxBytes)
        {
            const auto n = (size_t) readUnsigned (4);

            if (n > (size_t) maxBytes || ! has (n)) { ok = false; return {}; }

            auto* start = reinterpret_cast<const char*> (data + pos);
            pos += n;

            juce::String text;

            for (size_t done = 0; done <= n;)
            {
                auto* nul = static_cast<const char*> (std::memchr (start + done, 0, n - done));
                const auto partLength = (nul != nullptr ? (size_t) (nul - start) : n) - done;

                if (! juce::CharPointer_UTF8::isValidString (start + done, (int) partLength)) { ok = false; return {}; }

                text += juce::String::fromUTF8 (start + done, (int) partLength);
                done += partLength + 1;

                if (nul != nullptr)
                    text += "\\0";
            }

            return text;
        }

        const juce::uint8* data;
        size_t size, pos = 0;
        bool ok = true;
    };

    void writeUnsigned (juce::MemoryOutputStream& out, juce::uint64 v, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.writeByte ((char) ((v >> (8 * i)) & 0xff));
    }

    void writeText (juce::MemoryOutputStream& out, const juce::String& s)
    {
        const auto utf8 = s.toUTF8();
        const auto n = utf8.sizeInBytes() - 1;
        writeUnsigned (out, (juce::uint64) n, 4);
        out.write (utf8.getAddress(), n);
    }
}

//==============================================================================
ArchiveFile::ArchiveFile (const juce::File& f)  : file (f) {}

ArchiveFile::~ArchiveFile()
{
    writeIndex();
}

void ArchiveFile::discard()
{
    entries.clear();
    indexPosition = headerSize;
    valid = needsWriting = false;
    file.deleteFile();
}

int ArchiveFile::indexOfFile (const juce::String& storedName) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getUnchecked (i)->storedName == storedName)
            return i;

    return -1;
}

void ArchiveFile::readIndex()
{
    entries.clear();
    valid = false;
    needsWriting = false;
    indexPosition = headerSize;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return;

    const auto total = in.getTotalLength();
    char header[headerSize];

    if (total < headerSize + 8 || in.read (header, headerSize) != headerSize || memcmp (header, magic, 4) != 0)
        return;

    juce::int64 indexPos = 0;

    for (int i = 0; i < 8; ++i)
        indexPos |= (juce::int64) (juce::uint8) header[4 + i] << (8 * i);

    // The index ends the file, followed only by its own CRC.
    if (indexPos < headerSize || indexPos > total - 8)
        return;

    const auto indexSize = total - indexPos;

    if (indexSize > (juce::int64) 64 * 1024 * 1024)
        return;

    juce::MemoryBlock indexData;
    in.setPosition (indexPos);

    if (in.readIntoMemoryBlock (indexData, (ssize_t) indexSize) != (size_t) indexSize)
        return;

    IndexReader r (indexData);
    const auto storedCrc = (juce::uint32) [&]
    {
        juce::uint32 c = 0;
        auto* d = static_cast<const juce::uint8*> (indexData.getData()) + indexData.getSize() - 4;

        for (int i = 0; i < 4; ++i)
            c |= (juce::uint32) d[i] << (8 * i);

        return c;
    }();

    if (crcOf (indexData.getData(), indexData.getSize() - 4) != storedCrc)
        return;

    r.size -= 4;
    const auto count = r.readUnsigned (4);

    if (count > (r.size - r.pos) / minEntryBytes)
        return;

    juce::OwnedArray<Entry> readEntries;

    for (juce::uint64 i = 0; i < count && r.ok; ++i)
    {
        auto e = std::make_unique<Entry>();
        e->storedName = r.readText (maxNameBytes);
        e->offset = r.readInt64();
        e->storedLength = r.readInt64();
        e->originalLength = r.readInt64();
        e->compression = (int) r.readUnsigned (1);
        e->crc = (juce::uint32) r.readUnsigned (4);

        const auto numProps = r.readUnsigned (4);

        if (numProps > maxProperties)
            return;

        for (juce::uint64 p = 0; p < numProps && r.ok; ++p)
        {
            auto key = r.readText (maxPropertyBytes);
            auto value = r.readText (maxPropertyBytes);
            e->properties.set (key, value);
        }

        if (! r.ok || e->offset < headerSize || e->storedLength < 0 || e->originalLength < 0
             || e->storedLength > indexPos - e->offset || e->compression < storedAsIs || e->compression > flac
             || (e->compression == storedAsIs && e->storedLength != e->originalLength))
            return;

        readEntries.add (e.release());
    }

    if (! r.ok || r.pos != r.size)
        return;

    entries.swapWith (readEntries);
    indexPosition = indexPos;
    valid = true;
}

//==============================================================================
juce::String ArchiveFile::checkStoredName (const juce::String& name)
{
    if (name.isEmpty())
        return TRANS("An archive member has no name");

    // A leading "~" is the home folder (or another user's) to juce::File.
    if (name.startsWithChar ('~'))
        return TRANS("An archive member's name starts in the home folder") + ": " + name;

    if (name.startsWithChar ('/') || (name.length() > 1 && name[1] == ':'))
        return TRANS("An archive member has an absolute path") + ": " + name;

    if (name.containsChar ('\\'))
        return TRANS("An archive member's name holds a backslash or a NUL") + ": " + name;

    for (auto& part : juce::StringArray::fromTokens (name, "/", {}))
    {
        if (part.isEmpty() || part == "." || part == "..")
            return TRANS("An archive member's path leaves its folder") + ": " + name;

        if (juce::File::createLegalFileName (part) != part)
            return TRANS("An archive member has an illegal name") + ": " + name;
    }

    return {};
}

juce::Result ArchiveFile::checkMember (const Entry& e) const
{
    // The stored bytes are checked whole before any of them is decoded.
    auto* fin = new juce::FileInputStream (file);

    if (fin->failedToOpen())
    {
        delete fin;
        return juce::Result::fail (TRANS("Couldn't read the archive"));
    }

    CrcInputStream in (new juce::SubregionStream (fin, e.offset, e.storedLength, true));
    juce::HeapBlock<char> buffer (65536);
    juce::int64 done = 0;

    while (done < e.storedLength)
    {
        const int n = in.read (buffer, (int) std::min ((juce::int64) 65536, e.storedLength - done));

        if (n <= 0)
            break;

        done += n;
    }

    if (done != e.storedLength || in.crc != e.crc)
        return juce::Result::fail (TRANS("The archive is damaged") + ": " + e.storedName);

    return juce::Result::ok();
}

juce::Result ArchiveFile::extractTo (const Entry& e, FileReplacement& replacement)
{
    const auto& target = replacement.getTargetFile();

    if (auto r = checkMember (e); r.failed())
        return r;

    auto* fin = new juce::FileInputStream (file);

    if (fin->failedToOpen())
    {
        delete fin;
        return juce::Result::fail (TRANS("Couldn't read the archive"));
    }

    std::unique_ptr<juce::InputStream> stored (new juce::SubregionStream (fin, e.offset, e.storedLength, true));
    auto damaged = [&e] { return juce::Result::fail (TRANS("The archive is damaged") + ": " + e.storedName); };

    if (e.compression == storedAsIs || e.compression == gzip)
    {
        std::unique_ptr<juce::InputStream> source;

        if (e.compression == gzip)
            source = std::make_unique<juce::GZIPDecompressorInputStream> (stored.release(), true,
                                                                         juce::GZIPDecompressorInputStream::gzipFormat,
                                                                         e.originalLength);
        else
            source = std::move (stored);

        std::shared_ptr<const CheckedFileOutputStream::Status> written;

        {
            CheckedFileOutputStream out (replacement.getFile());
            written = out.getStatus();

            if (! out.openedOk())
                return juce::Result::fail (TRANS("Couldn't create the file") + ": " + target.getFullPathName());

            juce::HeapBlock<char> buffer (65536);
            juce::int64 done = 0;

            // Never more than the index promised: a bomb of a gzip member stops there.
            while (done < e.originalLength)
            {
                const int n = source->read (buffer, (int) std::min ((juce::int64) 65536, e.originalLength - done));

                if (n <= 0)
                    break;

                if (! out.write (buffer, (size_t) n))
                    return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)"));

                done += n;
            }

            if (done != e.originalLength)
                return damaged();
        }

        if (written->checkComplete (replacement.getFile()).failed())
            return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)"));
    }
    else
    {
        std::unique_ptr<juce::AudioFormat> codec;

        if (e.compression == flac)
            codec = std::make_unique<juce::FlacAudioFormat>();
        else
            codec = std::make_unique<juce::OggVorbisAudioFormat>();

        std::unique_ptr<juce::AudioFormatReader> reader (codec->createReaderFor (stored.release(), true));
        auto targetFormat = formatForName (e.storedName);

        if (reader == nullptr || targetFormat == nullptr || reader->numChannels == 0 || reader->numChannels > 64
             || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
            return damaged();

        const int bits = e.properties.getValue ("bits", "16").getIntValue();

        // Never more audio than the original file could hold.
        const auto bytesPerFrame = (juce::int64) reader->numChannels * std::max (1, bits / 8);

        if (reader->lengthInSamples > e.originalLength / bytesPerFrame)
            return damaged();

        auto stream = std::make_unique<CheckedFileOutputStream> (replacement.getFile());
        const auto written = stream->getStatus();

        if (! stream->openedOk())
            return juce::Result::fail (TRANS("Couldn't create the file") + ": " + target.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (targetFormat->createWriterFor (
            stream.get(), reader->sampleRate, reader->numChannels,
            targetFormat->getPossibleBitDepths().contains (bits) ? bits : 24, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail (TRANS("Couldn't create the file") + ": " + target.getFullPathName());

        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
            return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)"));

        // The writer finishes the header when it goes; only then is the file complete.
        writer.reset();

        if (written->checkComplete (replacement.getFile()).failed())
            return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)"));
    }

    return juce::Result::ok();
}

bool ArchiveFile::extractFile (int index, const juce::File& destinationFolder)
{
    auto* e = entries[index];

    if (e == nullptr || checkStoredName (e->storedName).isNotEmpty())
        return false;

    const auto name = e->storedName.fromLastOccurrenceOf ("/", false, false);

    if (destinationFolder.isSymbolicLink() && ! destinationFolder.isDirectory())
        return false;

    if (! destinationFolder.createDirectory())
        return false;

    const auto target = destinationFolder.getChildFile (name);

    if (target.isSymbolicLink() || target.isDirectory())
        return false;

    FileReplacement replacement (target);
    return extractTo (*e, replacement).wasOk() && replacement.replaceTarget().wasOk();
}

juce::Result ArchiveFile::extractAll (const juce::File& targetFolder, juce::Array<juce::File>& filesWritten,
                                      const juce::StringArray& skip, juce::ThreadPoolJob* job,
                                      std::atomic<float>* progress)
{
    if (! valid)
        return juce::Result::fail (TRANS("This file wasn't a valid quorvelle archive file"));

    // Every name is checked, and every target worked out, before anything is written:
    // in one pass over the names, with the names seen so far in a hash set, so that the
    // time grows with the number of members and not with its square.
    juce::Array<juce::File> targets;
    targets.ensureStorageAllocated (entries.size());
    std::unordered_set<juce::String, StringHash> names, folders;
    names.reserve ((size_t) entries.size());

    for (auto* e : entries)
    {
        const auto& name = e->storedName;

        if (auto problem = checkStoredName (name); problem.isNotEmpty())
            return juce::Result::fail (problem);

        if (! names.insert (name).second)
            return juce::Result::fail (TRANS("An archive member's name is used twice") + ": " + name);

        for (int slash = name.indexOfChar ('/'); slash > 0; slash = name.indexOfChar (slash + 1, '/'))
            folders.insert (name.substring (0, slash));

        targets.add (targetFolder.getChildFile (name));
    }

    // A member may not be both a file and the folder of another member.
    for (auto& folder : folders)
        if (names.count (folder) != 0)
            return juce::Result::fail (TRANS("An archive member's name is used twice") + ": " + folder);

    // Nothing may be written through a link: no folder on a member's way that is there
    // already, nor the member's file itself, may be one (or, for the file, a folder).
    {
        std::unordered_set<juce::String, StringHash> foldersChecked;

        for (int i = 0; i < entries.size(); ++i)
        {
            const auto& name = entries.getUnchecked (i)->storedName;

            if (auto problem = findLinkOnTheWay (targetFolder, name, targets.getReference (i), foldersChecked); problem.isNotEmpty())
                return juce::Result::fail (problem);
        }
    }

    if (! targetFolder.createDirectory())
        return juce::Result::fail (TRANS("Couldn't create this target directory"));

    juce::Array<juce::File> foldersMade;
    juce::Array<juce::File> written;
    std::vector<std::unique_ptr<FileReplacement>> replacements;   // written, not yet in place

    // Files that members replace are moved aside first and put back when unpacking fails,
    // so a failed unpack never loses what was there before.
    juce::Array<std::pair<juce::File, juce::File>> movedAside;

    auto undo = [&]
    {
        replacements.clear();   // deletes the files not moved into place

        for (auto& f : written)
            f.deleteFile();

        for (auto& [original, aside] : movedAside)
            if (! original.existsAsFile())
                aside.moveFileTo (original);

        for (int i = foldersMade.size(); --i >= 0;)
            foldersMade.getReference (i).deleteFile();   // only removes empty folders
    };

    juce::int64 totalBytes = 1, doneBytes = 0;

    for (auto* e : entries)
        totalBytes += e->storedLength;

    const std::unordered_set<juce::String, StringHash> skipped (skip.begin(), skip.end());
    std::unordered_set<juce::String, StringHash> foldersReady;   // made or checked in this run

    for (int i = 0; i < entries.size(); ++i)
    {
        if (job != nullptr && job->shouldExit())
        {
            undo();
            return juce::Result::fail (TRANS("Unpacking was stopped"));
        }

        auto* e = entries.getUnchecked (i);

        if (skipped.count (e->storedName) != 0)
            continue;

        const auto target = targets.getReference (i);

        // Each folder on the way is made here, and none may be a link that leads away
        // (checked again: the folder may have changed since the names were checked).
        auto folder = targetFolder;
        const auto parts = juce::StringArray::fromTokens (e->storedName, "/", {});

        for (int p = 0; p < parts.size() - 1; ++p)
        {
            folder = folder.getChildFile (parts[p]);

            if (foldersReady.count (folder.getFullPathName()) != 0)
                continue;

            if (folder.isSymbolicLink())
            {
                undo();
                return juce::Result::fail (TRANS("An archive member's folder is a link") + ": " + e->storedName);
            }

            if (! folder.isDirectory())
            {
                if (! folder.createDirectory())
                {
                    undo();
                    return juce::Result::fail (TRANS("Couldn't create this target directory") + ": " + folder.getFullPathName());
                }

                foldersMade.add (folder);
            }

            foldersReady.insert (folder.getFullPathName());
        }

        if (target.isSymbolicLink() || target.isDirectory())
        {
            undo();
            return juce::Result::fail (TRANS("An archive member would replace a link or a folder") + ": " + e->storedName);
        }

        // The member is written beside its target; all of them move into place at the end.
        auto replacement = std::make_unique<FileReplacement> (target);

        if (auto r = extractTo (*e, *replacement); r.failed())
        {
            undo();
            return r;
        }

        replacements.push_back (std::move (replacement));
        doneBytes += e->storedLength;

        if (progress != nullptr)
            *progress = (float) ((double) doneBytes / (double) totalBytes);
    }

    // One sync of the file system instead of one per member (each sync waits for the
    // disk, and for thousands of small members those waits were nearly all the time).
    if (! syncFilesystemOf (targetFolder))
        for (auto& r : replacements)
            if (! syncFile (r->getFile()))
            {
                undo();
                return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)") + ": " + r->getFile().getFullPathName());
            }

    std::unordered_set<juce::String, StringHash> foldersToSync;

    for (auto& r : replacements)
    {
        const auto& target = r->getTargetFile();

        if (target.existsAsFile())
        {
            const auto aside = target.getSiblingFile ("." + target.getFileName() + ".unpacking-"
                                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

            if (! target.moveFileTo (aside))
            {
                undo();
                return juce::Result::fail (TRANS("Couldn't replace this file") + ": " + target.getFullPathName());
            }

            movedAside.add ({ target, aside });
        }

        if (auto moved = r->replaceTarget (false); moved.failed())
        {
            undo();
            return moved;
        }

        written.add (target);
        foldersToSync.insert (target.getParentDirectory().getFullPathName());
    }

    // The new names survive a power cut once their folders are synced, each folder once.
    for (auto& folder : foldersToSync)
        syncFile (juce::File (folder), true);

    for (auto& moved : movedAside)
        moved.second.deleteFile();

    filesWritten.addArray (written);
    return juce::Result::ok();
}

//==============================================================================
bool ArchiveFile::addFile (const juce::File& source, const juce::String& storedName, int compressionCode)
{
    if (! source.existsAsFile() || checkStoredName (storedName).isNotEmpty() || indexOfFile (storedName) >= 0)
        return false;

    // A new archive starts with its header; an existing one keeps its members.
    if (! file.existsAsFile() || file.getSize() < headerSize)
    {
        entries.clear();
        indexPosition = headerSize;

        juce::MemoryOutputStream header;
        header.write (magic, 4);
        writeUnsigned (header, (juce::uint64) headerSize, 8);

        if (FileReplacement::replaceFileContent (file, header.getMemoryBlock()).failed())
            return false;
    }
    else if (! valid && ! needsWriting)
    {
        readIndex();

        if (! valid)
            return false;
    }

    auto entry = std::make_unique<Entry>();
    entry->storedName = storedName;
    entry->offset = indexPosition;
    entry->originalLength = source.getSize();

    juce::FileOutputStream out (file);

    if (out.failedToOpen() || ! out.setPosition (indexPosition))
        return false;

    // The member overwrites the old index: whatever happens now, the index is written
    // again at the end of the members that made it.
    needsWriting = true;

    CountingOutputStream::Totals totals;
    CountingOutputStream counted (out, totals);

    // The audio encoders seek back to finish their headers, so they write to a file of
    // their own, which is then copied in.
    std::unique_ptr<juce::TemporaryFile> encodedFile;

    if (compressionCode >= 2 && isAudioName (storedName))
    {
        const bool lossless = compressionCode == 2;
        auto reader = createReaderToEncode (source, storedName);

        if (reader != nullptr && (! lossless || (! reader->usesFloatingPointData
                                                  && (reader->bitsPerSample == 16 || reader->bitsPerSample == 24))))
        {
            std::unique_ptr<juce::AudioFormat> codec;

            if (lossless)
                codec = std::make_unique<juce::FlacAudioFormat>();
            else
                codec = std::make_unique<juce::OggVorbisAudioFormat>();

            const auto qualities = codec->getQualityOptions();
            const int quality = lossless ? 0 : juce::jlimit (0, std::max (0, qualities.size() - 1),
                                                             compressionCode == 3 ? qualities.size() - 1
                                                           : compressionCode == 4 ? qualities.size() / 2 : 0);

            encodedFile = std::make_unique<juce::TemporaryFile> (file);
            auto stream = std::make_unique<CheckedFileOutputStream> (encodedFile->getFile());

            if (! stream->openedOk())
                return false;

            const auto written = stream->getStatus();
            std::unique_ptr<juce::AudioFormatWriter> writer (codec->createWriterFor (
                stream.get(), reader->sampleRate, reader->numChannels,
                lossless ? (int) reader->bitsPerSample : 16, {}, quality));

            if (writer != nullptr)
            {
                stream.release();   // the writer owns it now

                if (! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
                    return false;

                writer.reset();

                if (written->checkComplete (encodedFile->getFile()).failed())
                    return false;

                entry->compression = lossless ? flac : oggVorbis;
                entry->properties.set ("bits", juce::String ((int) reader->bitsPerSample));
            }
            else
            {
                stream.reset();
                encodedFile.reset();
            }
        }
    }

    if (encodedFile != nullptr)
    {
        juce::FileInputStream in (encodedFile->getFile());

        if (in.failedToOpen() || counted.writeFromInputStream (in, -1) != in.getTotalLength())
            return false;
    }
    else
    {
        juce::FileInputStream in (source);

        if (in.failedToOpen())
            return false;

        if (compressionCode == 0)
        {
            counted.writeFromInputStream (in, -1);
            entry->compression = storedAsIs;
        }
        else
        {
            {
                juce::GZIPCompressorOutputStream zipped (counted, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
                zipped.writeFromInputStream (in, -1);
                zipped.flush();
            }
            entry->compression = gzip;
        }

        if (totals.failed || (compressionCode == 0 && totals.bytes != entry->originalLength))
            return false;
    }

    out.flush();

    if (totals.failed || out.getStatus().failed())
        return false;

    entry->storedLength = totals.bytes;
    entry->crc = totals.crc;
    indexPosition += totals.bytes;
    entries.add (entry.release());
    needsWriting = true;
    return true;
}

bool ArchiveFile::writeIndex()
{
    if (! needsWriting)
        return true;

    juce::MemoryOutputStream index;
    writeUnsigned (index, (juce::uint64) entries.size(), 4);

    for (auto* e : entries)
    {
        writeText (index, e->storedName);
        writeUnsigned (index, (juce::uint64) e->offset, 8);
        writeUnsigned (index, (juce::uint64) e->storedLength, 8);
        writeUnsigned (index, (juce::uint64) e->originalLength, 8);
        writeUnsigned (index, (juce::uint64) e->compression, 1);
        writeUnsigned (index, e->crc, 4);
        writeUnsigned (index, (juce::uint64) e->properties.size(), 4);

        for (int i = 0; i < e->properties.size(); ++i)
        {
            writeText (index, e->properties.getAllKeys()[i]);
            writeText (index, e->properties.getAllValues()[i]);
        }
    }

    writeUnsigned (index, crcOf (index.getData(), index.getDataSize()), 4);

    juce::FileOutputStream out (file);

    if (out.failedToOpen() || ! out.setPosition (indexPosition) || ! out.write (index.getData(), index.getDataSize()))
        return false;

    out.flush();

    if (out.truncate().failed() || ! out.setPosition (4))
        return false;

    juce::MemoryOutputStream pos;
    writeUnsigned (pos, (juce::uint64) indexPosition, 8);

    if (! out.write (pos.getData(), pos.getDataSize()))
        return false;

    out.flush();

    if (out.getStatus().failed())
        return false;

    needsWriting = false;
    valid = true;
    return true;
}

} // namespace quorvelle_engine
