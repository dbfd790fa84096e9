// Feeds arbitrary bytes to the project archive reader and unpacks what it accepts: nothing
// may crash, hang, write outside the target folder, or stay behind after a failed unpack.

#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    /** The run's work folder, deleted when the fuzzer ends (its end calls exit). */
    juce::File workFolder()
    {
        struct WorkFolder
        {
            juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("qvl_archive_fuzz_" + juce::String ((int) ::getpid()));
            ~WorkFolder()   { folder.deleteRecursively(); }
        };

        static const WorkFolder f;
        return f.folder;
    }

    int countFiles (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    }

    /** Seeds of the current format: plain, gzip, FLAC and Ogg-Vorbis members, in folders. */
    void writeSeeds (const juce::File& corpus)
    {
        if (! corpus.isDirectory() || countFiles (corpus) > 0)
            return;

        auto src = workFolder().getChildFile ("seed_sources");
        src.createDirectory();
        src.getChildFile ("song.quorvelle").replaceWithText ("project");
        src.getChildFile ("notes.txt").replaceWithText (juce::String::repeatedString ("abc", 100));

        juce::AudioBuffer<float> b (2, 300);

        for (int i = 0; i < 300; ++i)
            b.setSample (i & 1, i, (float) ((i * 37) % 200 - 100) / 128.0f);

        juce::WavAudioFormat wav;
        {
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (src.getChildFile ("a.wav")),
                                                                            44100.0, 2, 16, {}, 0));
            w->writeFromAudioSampleBuffer (b, 0, 300);
        }

        const std::pair<const char*, int> members[] = { { "song.quorvelle", 0 }, { "notes.txt", 1 }, { "a.wav", 2 }, { "a.wav", 4 } };
        int n = 0;

        for (auto& [name, code] : members)
        {
            auto archiveFile = corpus.getChildFile ("seed" + juce::String (n++));
            ArchiveFile a (archiveFile);
            a.addFile (src.getChildFile (name), juce::String ("Audio/") + name, code);
            a.addFile (src.getChildFile ("notes.txt"), "notes.txt", 0);
        }

        src.deleteRecursively();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    workFolder().createDirectory();

    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-')
            writeSeeds (juce::File ((*argv)[i]));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto folder = workFolder();
    auto archiveFile = folder.getChildFile ("input.qvlarch");
    auto target = folder.getChildFile ("out");
    auto single = folder.getChildFile ("single");

    archiveFile.replaceWithData (data, size);

    ArchiveFile archive (archiveFile);
    archive.readIndex();

    if (archive.isValid())
    {
        juce::Array<juce::File> written;
        const auto result = archive.extractAll (target, written);

        for (auto& f : written)
            if (! f.isAChildOf (target))
                abort();   // written outside the target folder

        if (result.failed() && countFiles (target) != 0)
            abort();   // a failed unpack left something behind

        if (result.wasOk() && written.size() != archive.getNumFiles())
            abort();

        for (int i = 0; i < archive.getNumFiles(); ++i)
            archive.extractFile (i, single);
    }

    // Only the three names of this run may be in the work folder.
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f != archiveFile && f != target && f != single)
            abort();

    for (auto& f : single.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (f.isDirectory())
            abort();   // a single member is written flat

    target.deleteRecursively();
    single.deleteRecursively();
    return 0;
}
