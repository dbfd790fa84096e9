#pragma once

#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_TestProjects.h"
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

namespace quorvelle_test
{

/** Fresh settings, a fresh project list and a temporary folder for each test. */
class ProjectTest  : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        manager = quorvelle_engine::ProjectManager::getInstance();
        ASSERT_NE (manager, nullptr);
        manager->loadList();
        quorvelle_engine::ProjectItem::getCallouts() = {};
        quorvelle_engine::ProjectManager::getCallouts() = {};
    }

    void TearDown() override
    {
        for (auto* p : unlisted)
            manager->removeUnlistedProject (p);

        unlisted.clear();
        manager->loadList();   // drops this test's projects
        quorvelle_engine::ProjectItem::getCallouts() = {};
        quorvelle_engine::ProjectManager::getCallouts() = {};
        EngineTest::TearDown();
    }

    /** A new, valid project file of that name in the folder, listed in ACTIVE. */
    quorvelle_engine::Project::Ptr createListedProject (const juce::String& name, juce::File folder = {})
    {
        return quorvelle_test::createListedProject (*manager, folder == juce::File() ? temp.folder.getChildFile (name) : folder, name);
    }

    /** Makes the project findable by id without listing it (removed in TearDown). */
    void addUnlisted (quorvelle_engine::Project* p)
    {
        manager->addUnlistedProject (p);
        unlisted.add (p);
    }

    static juce::File writeWav (const juce::File& file, int numFrames, double rate = 44100.0)
    {
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, numFrames);
        b.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
        EXPECT_NE (w, nullptr);
        EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, numFrames));
        w.reset();

        if (auto* m = quorvelle_engine::AudioFileManager::getInstance())
            m->releaseFile (quorvelle_engine::AudioFile (file));

        return file;
    }

    static juce::MemoryBlock readBytes (const juce::File& f)
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        return mb;
    }

    quorvelle_engine::ProjectManager* manager = nullptr;
    ScopedTempFolder temp;
    juce::ReferenceCountedArray<quorvelle_engine::Project> unlisted;   // kept alive until TearDown
};

} // namespace quorvelle_test
