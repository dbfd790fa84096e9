// The format registry: which formats it holds, in which order, and how files and names
// are matched to them.

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;

namespace
{
    juce::StringArray namesOf (const juce::AudioFormatManager& m)
    {
        juce::StringArray names;

        for (int i = 0; i < m.getNumKnownFormats(); ++i)
            names.add (m.getKnownFormat (i)->getFormatName());

        return names;
    }

    juce::StringArray namesOf (const juce::Array<juce::AudioFormat*>& list)
    {
        juce::StringArray names;

        for (auto* f : list)
            names.add (f->getFormatName());

        return names;
    }
}

TEST (AudioFormatManager, ListsHoldTheFormatsInTheirOrder)
{
    // The MP3 encoder joins the output formats on its first use only.
    const quorvelle_test::ScopedNoMp3Encoder noEncoder;
    auto* m = AudioFileFormatManager::getInstance();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (AudioFileFormatManager::getInstance(), m);

    const juce::StringArray readable { "WAV file", "AIFF file", "Quorvelle audio file", "Ogg-Vorbis file", "FLAC file", "REX2 file",
                                       "MP3 file" };
    EXPECT_EQ (namesOf (m->readableFormats), readable);
    EXPECT_EQ (namesOf (m->formatList), readable);
    EXPECT_EQ (namesOf (m->mappableFormats), juce::StringArray ({ "WAV file", "AIFF file", "Quorvelle audio file" }));
    EXPECT_EQ (namesOf (m->outputFormats), juce::StringArray ({ "WAV file", "AIFF file", "Ogg-Vorbis file", "FLAC file" }));
    EXPECT_EQ (m->readableFormats.getDefaultFormat()->getFormatName(), "WAV file");
    EXPECT_EQ (m->mappableFormats.getDefaultFormat()->getFormatName(), "WAV file");

    // The lists point at the single members; the managers own copies of their own.
    EXPECT_EQ (m->formatList[0], m->formatWav.get());
    EXPECT_EQ (m->formatList.getLast(), m->formatMp3.get());
    EXPECT_NE (m->readableFormats.getKnownFormat (0), m->formatWav.get());
    EXPECT_TRUE (m->isOutputFormat (m->formatFlac.get()));
    EXPECT_FALSE (m->isOutputFormat (m->formatFloat.get()));
    EXPECT_FALSE (m->isOutputFormat (m->readableFormats.getKnownFormat (0)));
    EXPECT_EQ (m->formatLame, nullptr);
}

TEST (AudioFormatManager, FindsTheFormatForAFileAndForAName)
{
    auto* m = AudioFileFormatManager::getInstance();

    struct Case { const char* path; const char* format; };
    const Case cases[] = { { "/a/b.wav", "WAV file" }, { "/a/b.bwf", "WAV file" }, { "/a/b.aif", "AIFF file" },
                           { "/a/b.aiff", "AIFF file" }, { "/a/b.qvlaudio", "Quorvelle audio file" },
                           { "/a/b.freeze", "Quorvelle audio file" }, { "/a/b.ogg", "Ogg-Vorbis file" },
                           { "/a/b.flac", "FLAC file" }, { "/a/b.rx2", "REX2 file" },
                           { "/a/b.rex", "REX2 file" }, { "/a/b.rcy", "REX2 file" }, { "/a/b.txt", nullptr }, { "/a/b", nullptr } };

    for (auto& c : cases)
    {
        auto* found = m->findFormatForFile (juce::File (c.path));
        auto* readable = m->findReadableFormatForFile (juce::File (c.path));

        if (c.format == nullptr)
        {
            EXPECT_EQ (found, nullptr) << c.path;
            EXPECT_EQ (readable, nullptr) << c.path;
        }
        else
        {
            ASSERT_NE (found, nullptr) << c.path;
            EXPECT_EQ (found->getFormatName(), c.format) << c.path;
            EXPECT_EQ (readable->getFormatName(), c.format) << c.path;
        }
    }

    // ".freeze" is no registered extension, so JUCE's own lookup by extension misses it.
    EXPECT_EQ (m->readableFormats.findFormatForFileExtension (".freeze"), nullptr);
    EXPECT_TRUE (m->isMappableFile (juce::File ("/a/b.freeze")));
    EXPECT_FALSE (m->isMappableFile (juce::File ("/a/b.flac")));

    EXPECT_EQ (m->findFormatWithName ("FLAC file"), m->formatFlac.get());
    EXPECT_EQ (m->findFormatWithName ("flac file"), m->formatWav.get());
    EXPECT_EQ (m->findFormatWithName ("MP3 file"), m->formatMp3.get());
    EXPECT_FALSE (m->isOutputFormat (m->formatMp3.get()));
}

TEST (AudioFormatManager, IsNeverCreatedAgainAfterItWasDeleted)
{
    // Deleting the registry ends it for the whole process. (A forked child would inherit
    // the state of the threads of the tests before this one, without the threads.)
    if (! quorvelle_test::runsInAProcessOfItsOwn())
        return;

    auto* m = AudioFileFormatManager::getInstance();
    ASSERT_NE (m, nullptr);
    delete m;
    EXPECT_EQ (AudioFileFormatManager::getInstance(), nullptr);
}
