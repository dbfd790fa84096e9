// Generated WAV files and edits of audio tracks with clips and plug-ins, for tests and
// benchmarks.

#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <map>
#include <mutex>
#include <thread>
#include <tuple>

using namespace quorvelle_engine;

namespace quorvelle_test
{

namespace
{
    /** The folder of generated files: the one QUORVELLE_BENCH_MEDIA names, whose files
        stay for later runs, or else a temporary folder of the process, deleted at exit.
    */
    struct GeneratedFiles
    {
        GeneratedFiles()
        {
            const auto kept = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_BENCH_MEDIA", {});

            // A relative path counts as no folder named, so the temporary folder is used for it
            // too.
            if (juce::File::isAbsolutePath (kept))
            {
                folder = juce::File (kept);
                keepFiles = true;
            }
            else
            {
                // createTempFile only picks an unused name. Nothing is on disk until
                // createDirectory below.
                folder = juce::File::createTempFile ("qvl_generated_audio");
            }

            folder.createDirectory();
        }

        ~GeneratedFiles()
        {
            if (! keepFiles)
                folder.deleteRecursively();
        }

        juce::File folder;
        bool keepFiles = false;
        struct Entry
        {
            // A once_flag can be neither copied nor moved, so the map holds each Entry by pointer.
            // Entries are not removed, which lets a thread go on using one after the map's lock is
            // released.
            std::once_flag written;
            juce::File file;
        };

        // Guards the map alone. An entry's file is guarded by its own once_flag, so a long write
        // does not hold up requests for other files.
        std::mutex lock;
        std::map<std::tuple<int, double, int, double>, std::unique_ptr<Entry>> files;

        static GeneratedFiles& get()
        {
            // Made on first use, by whichever thread comes first, and destroyed at exit, which is
            // when the destructor deletes a temporary folder.
            static GeneratedFiles g;
            return g;
        }
    };

    /** A repeatable value in [-1, 1) from three integers. */
    float hashToUnit (int seed, int channel, juce::int64 frame)
    {
        // The multiplications bind tighter than the XORs. All of it is unsigned 64-bit arithmetic,
        // which wraps on overflow, so the same three integers give the same bits in every run.
        auto x = (juce::uint64) frame * 0x9E3779B97F4A7C15ull ^ ((juce::uint64) (juce::uint32) seed << 32)
                   ^ (juce::uint64) (juce::uint32) channel * 0xBF58476D1CE4E5B9ull;
        x ^= x >> 31;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 29;
        // The shift leaves the top 24 bits, which a float holds exactly. 0 gives -1, 8388608 gives
        // 0 and 16777215 gives just under 1.
        return (float) (x >> 40) / (float) (1 << 23) - 1.0f;
    }

    /** True when the file is a whole WAV file of the format (its header read). */
    bool isWholeWaveFile (const juce::File& file, const WaveFileFormat& format)
    {
        if (! file.existsAsFile())
            return false;

        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true has the stream deleted when no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        // The length must come from the same rounding as in writeFile, or a good file would be
        // written again in each run. Neither the seed nor the samples are compared: the seed is
        // only in the file's name.
        return reader != nullptr && reader->numChannels == 2 && reader->sampleRate == format.sampleRate
                 && (int) reader->bitsPerSample == format.bitDepth
                 && reader->lengthInSamples == (juce::int64) std::llround (format.seconds * format.sampleRate);
    }

    void writeFile (const juce::File& file, int seed, const WaveFileFormat& format)
    {
        const auto numFrames = (juce::int64) std::llround (format.seconds * format.sampleRate);
        constexpr int chunk = 65536;
        juce::AudioBuffer<float> buffer (2, chunk);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                              format.sampleRate, 2,
                                                                              format.bitDepth, {}, 0));
        // An exception that leaves call_once does not count as done, so a later request for the
        // same file tries to write it again.
        if (writer == nullptr)
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

        for (juce::int64 start = 0; start < numFrames; start += chunk)
        {
            // The last chunk is usually a short one: 1.5 s at 44100 Hz is 66150 frames, written as
            // 65536 and then 614.
            const int n = (int) std::min ((juce::int64) chunk, numFrames - start);

            // The buffer is filled from its start each time, but the value is asked for by the
            // frame's place in the file, so the sound runs on across chunks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, generatedSampleValue (seed, c, start + i, format.sampleRate));

            writer->writeFromAudioSampleBuffer (buffer, 0, n);
        }
    }
}

// Depends on nothing but its arguments, so a test can work out the expected value of any frame
// without reading the file. Seed 0 gives 110 Hz on channel 0 and 220 Hz on channel 1, and seed 1
// gives 150.7 and 301.4 Hz. Seeds 13 apart share their frequencies and differ only in the noise.
// The peak stays within 0.21, so nothing clips when it is quantised.
float generatedSampleValue (int seed, int channel, juce::int64 frame, double sampleRate)
{
    const double frequency = 110.0 * (1.0 + 0.37 * (seed % 13)) * (channel + 1);
    // Whole cycles are dropped before the multiplication by two pi, which keeps the sine's
    // argument small and so exact enough late in a long file.
    const double phase = juce::MathConstants<double>::twoPi * std::fmod ((double) frame * frequency / sampleRate, 1.0);
    return 0.2f * (float) std::sin (phase) + 0.01f * hashToUnit (seed, channel, frame);
}

juce::File getGeneratedWaveFile (int seed, const WaveFileFormat& format)
{
    auto& g = GeneratedFiles::get();
    GeneratedFiles::Entry* entry = nullptr;

    {
        const std::lock_guard<std::mutex> l (g.lock);
        // A new key gets a null pointer here, which the next lines fill while the lock is still
        // held.
        auto& e = g.files[std::make_tuple (seed, format.sampleRate, format.bitDepth, format.seconds)];

        if (e == nullptr)
            e = std::make_unique<GeneratedFiles::Entry>();

        entry = e.get();
    }

    // Different files are written at the same time; the same one only once.
    std::call_once (entry->written, [&]
    {
        auto file = g.folder.getChildFile ("source_" + juce::String (seed) + "_" + juce::String ((int) format.sampleRate)
                                           + "_" + juce::String (format.bitDepth) + "_" + juce::String (format.seconds)
                                           + ".wav");
        // A kept file is written under another name and moved into place once whole, so
        // that a run stopped while writing leaves no short file for the next one to take.
        if (! g.keepFiles)
        {
            // The temporary folder starts out empty and this runs once for each entry, so there is
            // no earlier file to look for.
            writeFile (file, seed, format);
        }
        else if (! isWholeWaveFile (file, format))
        {
            const auto partial = file.withFileExtension ("partial");
            writeFile (partial, seed, format);

            if (! partial.moveFileTo (file))
                throw std::runtime_error ("cannot keep " + file.getFullPathName().toStdString());
        }

        // Set last, so that an entry with a file is one that was written. call_once makes every
        // caller wait for this, which is why the return below needs no lock.
        entry->file = file;
    });

    return entry->file;
}

Renderer::Parameters wholeEditWaveRender (Edit& edit, const juce::File& destination, double rate, double seconds)
{
    Renderer::Parameters p (edit);
    p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
    p.destFile = destination;
    p.sampleRate = rate;
    p.bitDepth = 16;
    p.blockSize = 512;
    p.time = { 0.0, seconds };
    // Sets one bit for each track the edit has now: three tracks set 0, 1 and 2. Tracks added
    // after this call are not in the render.
    p.tracksToRender.setRange (0, edit.getTotalNumTracks(), true);
    return p;
}

// The worker threads only make files; the edit itself is built on the calling thread once they
// have all ended. Throws when a file cannot be made or read.
std::unique_ptr<Edit> createTestEdit (const TestEditSetup& setup)
{
    if (SelectableUpdateTimer::getInstance() == nullptr)
        SelectableUpdateTimer::createInstance();

    // The files are made first, on several threads: long files take a while to write.
    std::vector<juce::File> files ((size_t) setup.numTracks);

    if (setup.clipFile)
    {
        // Shared by the writers: each increment hands one track index to one thread, and a thread
        // that draws numTracks or more ends.
        std::atomic<int> next { 0 };
        std::exception_ptr error;
        std::mutex errorLock;
        std::vector<std::thread> writers;

        // hardware_concurrency may answer 0 when the number is not known, and then one writer
        // still has to run.
        for (unsigned w = 0; w < std::max (1u, std::thread::hardware_concurrency()); ++w)
            writers.emplace_back ([&]
            {
                for (int t = next++; t < setup.numTracks; t = next++)
                {
                    // An exception that left a thread's function would end the process, so it is
                    // carried to the calling thread instead. The other tracks are still worked
                    // through, and the last failure is the one kept.
                    try
                    {
                        // The vector has its full size already and each thread sets a different
                        // element, so no lock is needed. The callback itself runs on several
                        // threads at once and has to allow that.
                        files[(size_t) t] = setup.clipFile (t);
                    }
                    catch (...)
                    {
                        const std::lock_guard<std::mutex> l (errorLock);
                        error = std::current_exception();
                    }
                }
            });

        // The files and the error may be read only after every writer has ended, and destroying a
        // thread that was not joined would end the process.
        for (auto& w : writers)
            w.join();

        if (error != nullptr)
            std::rethrow_exception (error);
    }

    auto edit = Edit::createNewEdit (setup.itemID, setup.role);
    edit->ensureNumberOfAudioTracks (setup.numTracks);
    // Taken after the tracks were made, since the loop below indexes it up to numTracks.
    auto tracks = edit->getTracksOfType<AudioTrack>();

    for (int t = 0; t < setup.numTracks; ++t)
    {
        auto& track = *tracks[t];
        const auto& file = files[(size_t) t];

        if (file != juce::File())
        {
            juce::WavAudioFormat wav;
            auto reader = quorvelle_test::createReaderFor (wav, file);

            if (reader == nullptr)
                throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "wave", nullptr);
            v.setProperty (ModelIds::start, 0.0, nullptr);
            // In seconds: 66150 frames at 44100 Hz give 1.5.
            v.setProperty (ModelIds::length, (double) reader->lengthInSamples / reader->sampleRate, nullptr);
            track.state.appendChild (v, nullptr);

            // Relies on the track having made its clip object from the appended state by now, as
            // the last of its clips. If it is no wave clip, the source file is left unset without
            // an error.
            if (auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast()))
                clip->setSourceItemFile (file);
        }

        if (setup.addFilters)
        {
            auto& list = *track.getFilterList();
            list.removeAllFilters();
            setup.addFilters (t, list);
        }

        if (setup.outputToDefaultDevice)
            track.getOutput().setOutputToDefaultDevice (false);
    }

    edit->updateMuteSoloStatuses();
    return edit;
}

void addVolumeAndPan (AudioFilterList& list, float volumeSliderPosition, float pan)
{
    if (auto f = list.insertFilter (VolumeAndPanFilter::create(), -1))
    {
        // The cast is unchecked and rests on the inserted plug-in being the one described by
        // VolumeAndPanFilter::create().
        auto& vp = static_cast<VolumeAndPanFilter&> (*f);
        vp.volumeParameter->setParameter (volumeSliderPosition, false);
        vp.panParameter->setParameter (pan, false);
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> createLargeEditDocument (int numTracks, int clipsPerTrack)
{
    auto root = std::make_unique<juce::XmlElement> ("EDIT");
    root->setAttribute ("appVersion", "Quorvelle bench");

    for (int t = 0; t < numTracks; ++t)
    {
        auto* track = root->createNewChildElement ("TRACK");
        track->setAttribute ("mediaId", quorvelle_engine::ProjectItemID (1, t + 1).toString());
        track->setAttribute ("name", "Track " + juce::String (t + 1));

        // Three clips are written with starts 4, 2 and 0. Each lasts 1.5 s, so half a second lies
        // between neighbours.
        for (int c = clipsPerTrack; --c >= 0;)
        {
            auto* clip = track->createNewChildElement ("CLIP");
            clip->setAttribute ("type", "wave");
            // Each track has a block of 1000 numbers: clip 5 of the second track is 101005. Beyond
            // 1000 clips per track the blocks would overlap and the IDs repeat.
            clip->setAttribute ("mediaId", quorvelle_engine::ProjectItemID (1, 100000 + t * 1000 + c).toString());
            clip->setAttribute ("start", c * 2.0);
            clip->setAttribute ("length", 1.5);
            clip->setAttribute ("source", "1/" + juce::String::toHexString (c + 1));
        }
    }

    return root;
}

juce::MemoryBlock createCrowdedEditText (CrowdedEdit crowd, int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EDIT appVersion=\"Quorvelle bench\">\n"
        << "<TRACK mediaId=\"1/1\" name=\"Ordinary\"><CLIP type=\"wave\" start=\"1\" length=\"2\"/></TRACK>\n";

    if (crowd == CrowdedEdit::markers)
    {
        out << "<MARKERTRACK name=\"Marker\" trackType=\"2\" mediaId=\"1/2\">";

        for (int i = 0; i < count; ++i)
            out << "<CLIP type=\"marker\" start=\"" << i << "\" length=\"1\" markerId=\"" << i << "\"/>";

        out << "</MARKERTRACK>\n";
    }
    else if (crowd == CrowdedEdit::trackAttributes)
    {
        // Each attribute has a name of its own (a0, a1 and so on), because XML does not allow one
        // name twice in an element.
        out << "<TRACK mediaId=\"1/2\"";

        for (int i = 0; i < count; ++i)
            out << " a" << i << "=\"" << i << "\"";

        out << "/>\n";
    }
    else
    {
        const char* type = crowd == CrowdedEdit::waveClips ? "wave" : "midi";
        // These clips start on whole seconds and last half a second, so the extra one below, from
        // 1.5 to 1.75 s, overlaps none. It is out of order only when count is at least 3, and it
        // makes count + 1 clips in all.
        out << "<TRACK mediaId=\"1/2\">";

        for (int i = 0; i < count; ++i)
            out << "<CLIP type=\"" << type << "\" start=\"" << i << "\" length=\"0.5\"/>";

        // One more clip near the start, last: the track is out of order and is put in
        // order as it loads.
        out << "<CLIP type=\"" << type << "\" start=\"1.5\" length=\"0.25\"/></TRACK>\n";
    }

    out << "</EDIT>\n";
    return out.getMemoryBlock();
}

} // namespace quorvelle_test
