// Reading a Mackie HDR ".prj" project file and rebuilding its arrangement in an edit.
#include "MackieHDR.h"

#include "ArrangementImport.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace MackieHDR
{
    namespace
    {
        // Turns the bytes of a chunked binary file into a Project model and then applies that
        // model to an edit. import loads the file and hands it to process, which finds four chunks
        // by tag through Reader and appends tracks, sources and events to the model. Only when
        // that succeeds do addTracks and addClips run, in that order, because addClips places
        // clips by the edit track indexes that addTracks stores in the lanes. Failures while
        // reading travel back as error texts, so the edit is not touched by a half-read file.
        constexpr size_t padding = 8192;
        // The limit holds for chunks findChunk steps over as well as for the one it looks for; a
        // chunk of exactly this size still passes.
        constexpr juce::uint32 maxChunkSize = 0x400000;

        /** Bounds-checked little-endian reads over the padded file data. */
        struct Reader
        {
            const juce::uint8* data;
            // Counts the file's own bytes without the padding, so has refuses a read that reaches
            // into the zeros.
            size_t size;

            // Subtracting, rather than adding pos and bytes, keeps large values from wrapping
            // round, and the first test keeps size - pos from going below zero. With size 100, has
            // (98, 4) compares 4 with 2 and fails.
            bool has (size_t pos, size_t bytes) const     { return pos <= size && bytes <= size - pos; }

            // The number reads do no checking themselves: the caller tests has first or relies on
            // the padding.
            juce::uint32 u32 (size_t pos) const           { return juce::ByteOrder::littleEndianInt (data + pos); }
            int i32 (size_t pos) const                    { return (int) u32 (pos); }
            juce::int64 i64 (size_t pos) const            { return (juce::int64) juce::ByteOrder::littleEndianInt64 (data + pos); }

            /** The short text at pos; advances pos past it. False when it runs past the data. */
            bool text (size_t& pos, juce::String& result) const
            {
                if (! has (pos, 1))
                    return false;

                // One length byte comes first, so a text holds at most 255 bytes.
                const size_t n = data[pos];

                if (! has (pos + 1, n))
                    return false;

                juce::String s;

                for (size_t i = 0; i < n; ++i)
                {
                    const auto c = data[pos + 1 + i];

                    // A zero ends the text early, but pos still moves by the full stored length.
                    // Length 5 followed by "Kick" and a zero gives "Kick" and moves pos by 6.
                    if (c == 0)
                        break;

                    // Each byte becomes the character with the same code; no multi-byte decoding
                    // takes place.
                    s += juce::String::charToString ((juce::juce_wchar) c);
                }

                result = s;
                pos += 1 + n;
                return true;
            }

            /** The start of the first chunk with the tag, or an error. */
            bool findChunk (const char* tag, size_t& chunkStart, juce::String& error) const
            {
                // Each search starts at the beginning of the file, so the chunks may come in any
                // order and the first one with the tag wins.
                size_t pos = 0;

                while (has (pos, 8))
                {
                    const auto chunkSize = u32 (pos + 4);

                    if (chunkSize > maxChunkSize)
                    {
                        error = "A chunk claims more than 4 MB";
                        return false;
                    }

                    if (std::memcmp (data + pos, tag, 4) == 0)
                    {
                        // A chunk cut short means a file cut short.
                        if (! has (pos + 8, chunkSize))
                        {
                            error = juce::String ("The \"") + tag + "\" chunk runs past the end of the file";
                            return false;
                        }

                        // This is the position of the tag, not of the contents, which start 8
                        // bytes further on after the tag and the size.
                        chunkStart = pos;
                        return true;
                    }

                    // The size leaves out the 8 header bytes: a chunk at 0 with size 20 puts the
                    // next one at 28. A jump past the end stops the loop and gives the "no chunk"
                    // error.
                    pos += 8 + chunkSize;
                }

                error = juce::String ("The file has no \"") + tag + "\" chunk";
                return false;
            }
        };

        // Reads 10 fixed bytes, two texts and eight lane names. It works on a copy of pos, so pos
        // moves only when the whole record was read.
        bool readTrack (const Reader& r, size_t& pos, MackieTrack& t)
        {
            if (! r.has (pos, 10))
                return false;

            t.id = r.i32 (pos);
            // The byte is signed, so 0xFF becomes -1. That matches no lane, and addTracks then
            // mutes every used lane of the track.
            t.activeLane = (int) (juce::int8) r.data[pos + 8];
            t.muted = r.data[pos + 9];
            size_t p = pos + 10;
            juce::String unused;

            // The second text is not kept, but it has to be read because its length decides where
            // the lane names start.
            if (! r.text (p, t.name) || ! r.text (p, unused))
                return false;

            for (int i = 0; i < 8; ++i)
            {
                t.lanes[i].index = i;

                if (! r.text (p, t.lanes[i].name))
                    return false;
            }

            pos = p;
            return true;
        }

        // The same scheme as readTrack, with 14 fixed bytes and two texts, of which the first is
        // the file name.
        bool readSource (const Reader& r, size_t& pos, int& id, juce::String& file)
        {
            if (! r.has (pos, 14))
                return false;

            id = r.i32 (pos);
            size_t p = pos + 14;
            juce::String unused;

            if (! r.text (p, file) || ! r.text (p, unused))
                return false;

            pos = p;
            return true;
        }

        /** Reads one event record; false when it runs past the data. An event that is
            skipped or has no source is left out of the model.
        */
        bool processAudioEvent (const Reader& r, size_t& pos, Project& project)
        {
            if (! r.has (pos, 66))
                return false;

            const int sourceId = r.i32 (pos + 8);
            const int trackId = r.i32 (pos + 12);
            const int lane = (int) (juce::int8) r.data[pos + 16];
            const bool skip = r.data[pos + 17] != 0;
            const auto length = r.u32 (pos + 20);
            const auto start = r.i64 (pos + 24);
            const auto offset = r.u32 (pos + 32);
            size_t p = pos + 66;
            juce::String name;

            if (! r.text (p, name))
                return false;

            // Moved on before the event is judged, so that an event left out below still leaves
            // pos at the next record.
            pos = p;

            if (skip)
                return true;

            int source = -1;

            // Searching from the end means that the last source wins when an id occurs twice. The
            // index found also fits sourceFiles, which process fills in step with sourceIds.
            for (int i = project.sourceIds.size(); --i >= 0;)
                if (project.sourceIds.getUnchecked (i) == sourceId)
                {
                    source = i;
                    break;
                }

            if (source < 0)
                return true;

            // An event whose track id is not in the list keeps index 0, the first track. With no
            // tracks at all, laneIsValid rejects that index later.
            int trackIndex = 0;

            for (int i = project.tracks.size(); --i >= 0;)
                if (project.tracks.getReference (i).id == trackId)
                {
                    trackIndex = i;
                    break;
                }

            const double rate = project.sampleRate;
            // Positions are stored in samples and kept in seconds: at 44100 Hz a start of 88200
            // becomes 2.0. process has made sure by now that the rate is above 0.
            project.events.add ({ name, project.sourceFiles[source], (double) start / rate, length / rate,
                                  offset / rate, trackIndex, lane });
            return true;
        }

        // Lanes count from 1 in events but from 0 in the lanes array, so 1 to 8 maps to 0 to 7.
        // addTracks and addClips both ask this, which ensures that a lane receiving a clip was
        // marked as used.
        bool laneIsValid (const Project& p, const MackieEvent& e)
        {
            return juce::isPositiveAndBelow (e.trackIndex, p.tracks.size()) && e.lane >= 1 && e.lane <= 8;
        }

        void addTracks (Edit& edit, Project& project)
        {
            // All lanes must be marked before the counting below, since the marks decide how many
            // edit tracks are needed.
            for (auto& e : project.events)
                if (laneIsValid (project, e))
                    project.tracks.getReference (e.trackIndex).lanes[e.lane - 1].used = true;

            int needed = 0;

            for (auto& t : project.tracks)
            {
                int used = 0;

                for (auto& l : t.lanes)
                    used += l.used ? 1 : 0;

                // A track without used lanes still gets one edit track. If one track uses lanes 1
                // and 3 and another uses none, 2 + 1 = 3 are needed.
                needed += juce::jmax (1, used);
            }

            ArrangementImport::ensureTrackCount (edit, needed);
            const auto editTracks = ArrangementImport::getTracks (edit);
            // Runs over the edit tracks in the same order as the counting, so it ends equal to
            // needed.
            int j = 0;

            for (auto& t : project.tracks)
            {
                bool anyUsed = false;

                for (auto& l : t.lanes)
                {
                    if (! l.used)
                        continue;

                    anyUsed = true;

                    if (auto* track = editTracks[j])
                    {
                        track->setName (t.name + "-" + l.name);
                        // index counts from 0 and activeLane from 1: with activeLane 2, only the
                        // lane with index 1 can sound, and only if the track itself is not muted.
                        track->setMute (t.muted != 0 || l.index + 1 != t.activeLane);
                    }

                    // Stored and advanced even when there is no edit track at j, so later lanes
                    // keep their places; addClips tests for a null track again.
                    l.editTrackIndex = j++;
                }

                if (! anyUsed)
                {
                    if (auto* track = editTracks[j])
                    {
                        track->setName (t.name);
                        track->setMute (t.muted != 0);
                    }

                    ++j;
                }
            }
        }

        void addClips (Edit& edit, const Project& project, const juce::File& folder)
        {
            const auto editTracks = ArrangementImport::getTracks (edit);
            juce::StringArray refused;

            for (auto& e : project.events)
            {
                if (! laneIsValid (project, e))
                    continue;

                // Relies on addTracks having run: until then editTrackIndex is 0 for every lane
                // and all clips would land on one track.
                auto* track = editTracks[project.tracks.getReference (e.trackIndex).lanes[e.lane - 1].editTrackIndex];

                if (track == nullptr)
                    continue;

                const auto audio = ArrangementImport::resolveInside (folder, e.sourceFile);

                if (audio == juce::File())
                {
                    // Collected once per name and shown in a single message after the loop,
                    // however many events use the source.
                    refused.addIfNotAlreadyThere (e.sourceFile);
                    continue;
                }

                ArrangementImport::addAudioClip (edit, *track, audio, e.name, e.start, e.length, e.offset);
            }

            if (! refused.isEmpty())
                showBubbleMessageError (TRANS("These sources name files outside the project's folder and were left out")
                                          + ": " + refused.joinIntoString (", "));
        }
    }

    //==============================================================================
    juce::String process (const juce::MemoryBlock& fileData, Project& project)
    {
        CRASH_TRACER;

        // The zeros after the data keep every fixed-size read in bounds; what is read must
        // still lie inside the file's own bytes, so that a file cut short is refused.
        juce::MemoryBlock padded (fileData);
        padded.append (juce::MemoryBlock (padding, true).getData(), padding);
        // The reader only points into padded, which must therefore stay alive and unchanged while
        // r is used.
        const Reader r { static_cast<const juce::uint8*> (padded.getData()), fileData.getSize() };
        juce::String error;
        size_t chunk = 0;

        if (! r.findChunk ("digc", chunk, error))
            return error;

        project.sampleRate = r.i32 (chunk + 8);

        // Tested before any event is read, because processAudioEvent divides by the rate. A "digc"
        // chunk that ends the file without contents reads 0 from the padding and stops here.
        if (project.sampleRate <= 0)
            return "The sample rate is not above 0";

        if (! r.findChunk ("trkl", chunk, error))
            return error;

        // A count that is negative as a signed number (2^31 and above) is no count a
        // recorder writes: the file is damaged.
        const auto readCount = [&] (size_t pos) { return r.has (pos, 4) ? r.i32 (pos) : -1; };
        const auto countError = juce::String ("A record count is out of range");
        const auto recordError = juce::String ("A record runs past the end of the file");

        {
            size_t pos = chunk + 12;

            const int n = readCount (chunk + 8);

            if (n < 0)
                return countError;

            // A count far too large does no long work: the loop returns at the first record that
            // does not fit in the file.
            for (int i = 0; i < n; ++i)
            {
                MackieTrack t;

                if (! readTrack (r, pos, t))
                    return recordError;

                project.tracks.add (t);
            }
        }

        if (! r.findChunk ("srcl", chunk, error))
            return error;

        {
            // The count sits 4 bytes further into this chunk than in "trkl" and "plyl", and the
            // records follow it.
            size_t pos = chunk + 16;

            const int n = readCount (chunk + 12);

            if (n < 0)
                return countError;

            for (int i = 0; i < n; ++i)
            {
                int id = 0;
                juce::String file;

                if (! readSource (r, pos, id, file))
                    return recordError;

                // Added in pairs, so that one index serves both lists.
                project.sourceIds.add (id);
                project.sourceFiles.add (file);
            }
        }

        // Read last, because events are resolved against the tracks and sources already in the
        // model.
        if (! r.findChunk ("plyl", chunk, error))
            return error;

        {
            size_t pos = chunk + 12;

            const int n = readCount (chunk + 8);

            if (n < 0)
                return countError;

            for (int i = 0; i < n; ++i)
                if (! processAudioEvent (r, pos, project))
                    return recordError;
        }

        return {};
    }

    juce::String import (const juce::File& prjFile, Edit& edit)
    {
        juce::MemoryBlock data;

        if (! prjFile.existsAsFile() || ! prjFile.loadFileAsData (data))
            return TRANS("Couldn't parse the file correctly");

        Project project;

        if (const auto error = process (data, project); error.isNotEmpty())
        {
            // The precise reason goes to the log only; the caller gets a general, translated text.
            juce::Logger::writeToLog ("*** Mackie import of " + prjFile.getFullPathName() + ": " + error);
            return TRANS("Couldn't parse the file correctly");
        }

        addTracks (edit, project);
        addClips (edit, project, prjFile.getParentDirectory());
        return {};
    }

    void importMackieProject (Edit& edit)
    {
        ArrangementImport::chooseAndImport (edit, TRANS("Import Mackie .prj project file"), "hdrImport", "*.prj",
                                            [&] (const juce::File& f) { return import (f, edit); });
    }
}
