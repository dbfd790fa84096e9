/*
 * Gives each test a library manager whose files live under the temporary folder, with empty loop,
 * preset and plug-in trees. SetUp points XDG_CONFIG_HOME at that folder before it takes hold of
 * the shared manager, and TearDown lets go in the reverse order. In between, the add methods
 * append entries straight to the library trees through manager(), without undo.
 */
#pragma once

// The fixture of the search pane tests: an edit with its track list, the three libraries
// in a preferences folder of the test's own with trees the test fills, and wave files.

#include "../quorvelle_TrackListTestSupport.h"

#include <projects/LibraryManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{
    class SearchTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            // The base goes first because temp.folder is used right after it.
            TrackListTest::SetUp();
            auto config = temp.folder.getChildFile ("config");
            config.createDirectory();
            configHome.emplace ("XDG_CONFIG_HOME", config.getFullPathName());

            libraries = std::make_unique<juce::SharedResourcePointer<LibraryManager>>();
            // The loop and preset trees must be valid before they are replaced below. On a timeout
            // the assertion leaves SetUp here, with the libraries not emptied.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return manager().loopLibrary->state.isValid()
                                                                  && manager().presetLibrary->state.isValid(); }, 10000));

            manager().loopLibrary->setLibraryTree (juce::ValueTree (ModelIds::LOOPS));
            manager().presetLibrary->setLibraryTree (juce::ValueTree (ModelIds::PRESETS));
            manager().pluginLibrary->setLibraryTree (juce::ValueTree (ModelIds::PLUGINS));
            quorvelle_test::pumpMessageLoop (20);
        }

        void TearDown() override
        {
            // The plug-in library lives on while anything else holds it: it goes back to
            // the built-in and known plug-ins, without this test's entries and tags.
            manager().pluginLibrary->setLibraryTree (juce::ValueTree (ModelIds::PLUGINS));
            manager().pluginLibrary->updateFromKnownList();
            libraries.reset();
            // The variable outlasts the manager, so a manager destroyed by the line above still
            // sees the test's folder.
            configHome.reset();
            TrackListTest::TearDown();
        }

        // Valid only from SetUp's make_unique to TearDown's reset; outside that it would
        // dereference null.
        LibraryManager& manager()   { return libraries->get(); }

        /** A 2-second wave file at the path under the test's folder. */
        juce::File writeWave (const juce::String& relativePath, int seed = 1)
        {
            quorvelle_test::WaveFileFormat format;
            format.seconds = 2.0;
            auto f = temp.folder.getChildFile (relativePath);
            // Lets a path such as "look/kick 01.wav" name a folder that does not exist yet.
            f.getParentDirectory().createDirectory();
            quorvelle_test::getGeneratedWaveFile (seed, format).copyFileTo (f);
            return f;
        }

        juce::ValueTree addLoop (const juce::File& f, const juce::String& tags = {})
        {
            juce::ValueTree loop (ModelIds::LOOP);
            loop.setProperty (ModelIds::path, f.getFullPathName(), nullptr);

            // Without tags the property is absent, not an empty string.
            if (tags.isNotEmpty())
                loop.setProperty (ModelIds::tags, tags, nullptr);

            manager().loopLibrary->state.appendChild (loop, nullptr);
            // A ValueTree refers to shared data, so changing the returned tree changes the
            // library's entry.
            return loop;
        }

        // The content must not have a parent yet, as a tree can sit in only one; the default is a
        // new TRACK tree on each call.
        juce::ValueTree addPreset (const juce::String& name, const juce::String& tags = {},
                                   juce::ValueTree content = juce::ValueTree (ModelIds::TRACK))
        {
            juce::ValueTree preset (ModelIds::PRESET);
            preset.setProperty (ModelIds::name, name, nullptr);

            if (tags.isNotEmpty())
                preset.setProperty (ModelIds::tags, tags, nullptr);

            preset.appendChild (content, nullptr);
            manager().presetLibrary->state.appendChild (preset, nullptr);
            return preset;
        }

        juce::ValueTree addPlugin (const juce::String& name, const juce::String& format, const juce::String& idString,
                                   const juce::String& tags = {})
        {
            juce::ValueTree plugin (ModelIds::PLUGIN);
            plugin.setProperty (ModelIds::name, name, nullptr);
            plugin.setProperty (ModelIds::format, format, nullptr);
            plugin.setProperty (ModelIds::idString, idString, nullptr);

            if (tags.isNotEmpty())
                plugin.setProperty (ModelIds::tags, tags, nullptr);

            manager().pluginLibrary->state.appendChild (plugin, nullptr);
            return plugin;
        }

        // Held by pointer because constructing a SharedResourcePointer creates the manager if none
        // exists, which has to wait until configHome is set.
        std::unique_ptr<juce::SharedResourcePointer<LibraryManager>> libraries;
        std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
    };
}
