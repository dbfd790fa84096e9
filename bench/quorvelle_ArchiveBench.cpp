// Archives a 1 GB project (a project file, an edit file and 100 stereo 24-bit 48 kHz WAV
// files of 10 MB of noise-like audio each) and unpacks it again, against plain copying of
// the same files: stored as is, gzip and FLAC archives; unpacking of each; and a copy.
// Reports bytes per second over the project's size. Also unpacks archives of many small
// members (2,000 and 20,000 in 100 folders), whose time per member must not grow with
// their number.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int numAudioFiles = 100;
    constexpr double archiveRate = 48000.0;
    constexpr int archiveFramesPerFile = (10 * 1024 * 1024) / 6;   // 6 bytes per stereo 24-bit frame

    struct BenchProject
    {
        BenchProject()
        {
            folder = juce::File::createTempFile ("qvl_archive_bench");
            folder.getChildFile ("project/Audio").createDirectory();
            auto project = folder.getChildFile ("project");
            project.getChildFile ("Bench.quorvelle").replaceWithText (juce::String::repeatedString ("project data ", 2000));
            project.getChildFile ("Bench Edit 1.quorvelleedit").replaceWithText (juce::String::repeatedString ("<CLIP/>", 20000));

            juce::WavAudioFormat wav;
            juce::AudioBuffer<float> block (2, 48000);
            juce::Random random (42);

            for (int n = 0; n < numAudioFiles; ++n)
            {
                auto f = project.getChildFile ("Audio/take" + juce::String (n) + ".wav");
                std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), archiveRate, 2, 24, {}, 0));

                for (int done = 0; done < archiveFramesPerFile; done += block.getNumSamples())
                {
                    // A tone with a little noise: compresses like recorded audio, not like silence.
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < block.getNumSamples(); ++i)
                            block.setSample (c, i, 0.5f * (float) std::sin (0.03 * (done + i) * (c + 1 + n))
                                                     + 0.05f * (random.nextFloat() - 0.5f));

                    w->writeFromAudioSampleBuffer (block, 0, std::min (block.getNumSamples(), archiveFramesPerFile - done));
                }
            }

            for (auto& f : project.findChildFiles (juce::File::findFiles, true))
            {
                files.add (f);
                totalBytes += f.getSize();
            }
        }

        ~BenchProject()     { folder.deleteRecursively(); }

        juce::File project() const  { return folder.getChildFile ("project"); }

        juce::File archive (int code) const
        {
            auto a = folder.getChildFile ("bench" + juce::String (code) + ".qvlarch");

            if (! a.existsAsFile())
            {
                ArchiveFile archive (a);

                for (auto& f : files)
                    archive.addFile (f, f.getRelativePathFrom (project()), code);
            }

            return a;
        }

        juce::File folder;
        juce::Array<juce::File> files;
        juce::int64 totalBytes = 0;
    };

    BenchProject& getProject()
    {
        static auto& p = quorvelle_bench::keepForRun<BenchProject>();
        return p;
    }

    void BM_ArchiveProject (benchmark::State& state)
    {
        auto& p = getProject();
        const int code = (int) state.range (0);
        auto file = p.folder.getChildFile ("written.qvlarch");

        for (auto _ : state)
        {
            file.deleteFile();
            ArchiveFile archive (file);

            for (auto& f : p.files)
                if (! archive.addFile (f, f.getRelativePathFrom (p.project()), code))
                    state.SkipWithError ("a member could not be added");

            archive.writeIndex();
        }

        state.counters["archive MB"] = (double) file.getSize() / 1.0e6;
        state.SetBytesProcessed ((int64_t) state.iterations() * p.totalBytes);
        file.deleteFile();
    }

    void BM_UnpackProject (benchmark::State& state)
    {
        auto& p = getProject();
        ArchiveFile archive (p.archive ((int) state.range (0)));
        archive.readIndex();
        auto target = p.folder.getChildFile ("unpacked");

        for (auto _ : state)
        {
            target.deleteRecursively();
            juce::Array<juce::File> written;

            if (archive.extractAll (target, written).failed())
                state.SkipWithError ("unpacking failed");
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * p.totalBytes);
        target.deleteRecursively();
    }

    /** An archive of the given number of small members, spread over 100 folders, stored
        as they are and gzip-compressed in turn.
    */
    juce::File crowdedArchive (int numMembers)
    {
        struct Folder
        {
            Folder()    { folder = juce::File::createTempFile ("qvl_crowded_archive_bench"); }
            ~Folder()   { folder.deleteRecursively(); }
            juce::File folder;
        };

        static Folder base;
        auto folder = base.folder.getChildFile (juce::String (numMembers));
        auto archiveFile = folder.getChildFile ("crowded.qvlarch");

        if (! archiveFile.existsAsFile())
        {
            auto sources = folder.getChildFile ("sources");
            ArchiveFile archive (archiveFile);

            for (int i = 0; i < numMembers; ++i)
            {
                const auto name = "folder" + juce::String (i % 100) + "/member" + juce::String (i) + ".txt";
                auto f = sources.getChildFile (name);
                f.getParentDirectory().createDirectory();
                f.replaceWithText ("member " + juce::String (i) + " of the crowd");
                archive.addFile (f, name, i % 2);
            }

            archive.writeIndex();
            sources.deleteRecursively();
        }

        return archiveFile;
    }

    void BM_UnpackManyMembers (benchmark::State& state)
    {
        const int numMembers = (int) state.range (0);
        ArchiveFile archive (crowdedArchive (numMembers));
        archive.readIndex();
        auto target = archive.getFile().getSiblingFile ("unpacked");

        for (auto _ : state)
        {
            state.PauseTiming();
            target.deleteRecursively();
            state.ResumeTiming();

            juce::Array<juce::File> written;

            if (archive.extractAll (target, written).failed() || written.size() != numMembers)
                state.SkipWithError ("unpacking failed");
        }

        // Members per second: the same figure for both counts when the time is linear.
        state.SetItemsProcessed ((int64_t) state.iterations() * numMembers);
        target.deleteRecursively();
    }

    void BM_CopyProjectFiles (benchmark::State& state)
    {
        auto& p = getProject();
        auto target = p.folder.getChildFile ("copied");

        for (auto _ : state)
        {
            target.deleteRecursively();

            if (! p.project().copyDirectoryTo (target))
                state.SkipWithError ("copying failed");
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * p.totalBytes);
        target.deleteRecursively();
    }
}

// 0: stored as is, 1: gzip, 2: lossless (FLAC for the audio).
BENCHMARK (BM_ArchiveProject)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_UnpackProject)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_UnpackManyMembers)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_CopyProjectFiles)->Unit (benchmark::kMillisecond)->Iterations (2);
