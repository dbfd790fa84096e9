// Reading, writing and safely unpacking project archives.
#include "quorvelle_ArchiveFile.h"
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>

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

        juce::String readText (int maxBytes)
        {
            const auto n = (size_t) readUnsigned (4);

            if (n > (size_t) maxBytes || ! has (n)) { ok = false; return {}; }

            auto* start = reinterpret_cast<const char*> (data + pos);
            pos += n;

            if (! juce::CharPointer_UTF8::isValidString (start, (int) n)) { ok = false; return {}; }

            return juce::String::fromUTF8 (start, (int) n);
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

    if (name.startsWithChar ('/') || name.containsChar ('\\') || (name.length() > 1 && name[1] == ':'))
        return TRANS("An archive member has an absolute path") + ": " + name;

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

juce::Result ArchiveFile::extractTo (const Entry& e, const juce::File& target)
{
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

    FileReplacement replacement (target);

    if (e.compression == storedAsIs || e.compression == gzip)
    {
        std::unique_ptr<juce::InputStream> source;

        if (e.compression == gzip)
            source = std::make_unique<juce::GZIPDecompressorInputStream> (stored.release(), true,
                                                                         juce::GZIPDecompressorInputStream::gzipFormat,
                                                                         e.originalLength);
        else
            source = std::move (stored);

        juce::FileOutputStream out (replacement.getFile());

        if (out.failedToOpen())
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

        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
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

        auto stream = std::make_unique<juce::FileOutputStream> (replacement.getFile());

        if (stream->failedToOpen())
            return juce::Result::fail (TRANS("Couldn't create the file") + ": " + target.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (targetFormat->createWriterFor (
            stream.get(), reader->sampleRate, reader->numChannels,
            targetFormat->getPossibleBitDepths().contains (bits) ? bits : 24, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail (TRANS("Couldn't create the file") + ": " + target.getFullPathName());

        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
            return juce::Result::fail (TRANS("Couldn't write to the file (the disk may be full)"));
    }

    return replacement.replaceTarget();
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

    return extractTo (*e, target).wasOk();
}

juce::Result ArchiveFile::extractAll (const juce::File& targetFolder, juce::Array<juce::File>& filesWritten,
                                      const juce::StringArray& skip, juce::ThreadPoolJob* job,
                                      std::atomic<float>* progress)
{
    if (! valid)
        return juce::Result::fail (TRANS("This file wasn't a valid quorvelle archive file"));

    // Every name is checked, and every target worked out, before anything is written.
    juce::Array<juce::File> targets;
    juce::StringArray paths;

    for (auto* e : entries)
    {
        if (auto problem = checkStoredName (e->storedName); problem.isNotEmpty())
            return juce::Result::fail (problem);

        if (paths.contains (e->storedName))
            return juce::Result::fail (TRANS("An archive member's name is used twice") + ": " + e->storedName);

        paths.add (e->storedName);
        targets.add (targetFolder.getChildFile (e->storedName));
    }

    // A member may not be both a file and the folder of another member.
    for (auto& p : paths)
        for (auto& other : paths)
            if (other.startsWith (p + "/"))
                return juce::Result::fail (TRANS("An archive member's name is used twice") + ": " + p);

    if (! targetFolder.createDirectory())
        return juce::Result::fail (TRANS("Couldn't create this target directory"));

    juce::Array<juce::File> foldersMade;
    juce::Array<juce::File> written;

    // Files that members replace are moved aside first and put back when unpacking fails,
    // so a failed unpack never loses what was there before.
    juce::Array<std::pair<juce::File, juce::File>> movedAside;

    auto undo = [&]
    {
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

    for (int i = 0; i < entries.size(); ++i)
    {
        if (job != nullptr && job->shouldExit())
        {
            undo();
            return juce::Result::fail (TRANS("Unpacking was stopped"));
        }

        auto* e = entries.getUnchecked (i);

        if (skip.contains (e->storedName))
            continue;

        const auto target = targets.getReference (i);

        // Each folder on the way is made here, and none may be a link that leads away.
        auto folder = targetFolder;
        const auto parts = juce::StringArray::fromTokens (e->storedName, "/", {});

        for (int p = 0; p < parts.size() - 1; ++p)
        {
            folder = folder.getChildFile (parts[p]);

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
        }

        if (target.isSymbolicLink() || target.isDirectory())
        {
            undo();
            return juce::Result::fail (TRANS("An archive member would replace a link or a folder") + ": " + e->storedName);
        }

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

        if (auto r = extractTo (*e, target); r.failed())
        {
            undo();
            return r;
        }

        written.add (target);
        doneBytes += e->storedLength;

        if (progress != nullptr)
            *progress = (float) ((double) doneBytes / (double) totalBytes);
    }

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
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

        const bool lossless = compressionCode == 2;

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
            auto stream = std::make_unique<juce::FileOutputStream> (encodedFile->getFile());

            if (stream->failedToOpen())
                return false;

            std::unique_ptr<juce::AudioFormatWriter> writer (codec->createWriterFor (
                stream.get(), reader->sampleRate, reader->numChannels,
                lossless ? (int) reader->bitsPerSample : 16, {}, quality));

            if (writer != nullptr)
            {
                stream.release();   // the writer owns it now

                if (! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
                    return false;

                writer.reset();
                entry->compression = lossless ? flac : oggVorbis;
                entry->properties.set ("bits", juce::String ((int) reader->bitsPerSample));
            }
            else
            {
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
