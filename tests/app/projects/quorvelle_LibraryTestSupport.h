// A test fixture for the tagged libraries: a preferences folder of the test's own and
// waits for the libraries' background loads.
#pragma once

#include "../quorvelle_AppTestSupport.h"

#include <projects/LibraryManager.h>
#include <projects/LoopLibrary.h>
#include <projects/PresetLibrary.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{

/** Points the preferences folder at a folder of the test's own while it runs. */
class LibraryTest  : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        configFolder = temp.folder.getChildFile ("config");
        configFolder.createDirectory();
        configHome.emplace ("XDG_CONFIG_HOME", configFolder.getFullPathName());
    }

    void TearDown() override
    {
        libraries.reset();
        configHome.reset();
        AppTest::TearDown();
    }

    /** Makes the shared libraries and waits for the loop and preset libraries to load,
        then leaves tags only on what the test adds: the loop and preset libraries are
        emptied and the plug-in library's entries (which outlive the test) lose theirs.
    */
    ::testing::AssertionResult openLibrariesWithoutTags()
    {
        libraries = std::make_unique<juce::SharedResourcePointer<LibraryManager>>();

        if (! waitUntilLoaded (*manager().loopLibrary) || ! waitUntilLoaded (*manager().presetLibrary))
            return ::testing::AssertionFailure() << "the loop and preset libraries did not load";

        manager().loopLibrary->setLibraryTree (juce::ValueTree (ModelIds::LOOPS));
        manager().presetLibrary->setLibraryTree (juce::ValueTree (ModelIds::PRESETS));

        for (auto entry : manager().pluginLibrary->state)
            entry.removeProperty (ModelIds::tags, nullptr);

        return ::testing::AssertionSuccess();
    }

    /** The libraries that openLibrariesWithoutTags made. */
    LibraryManager& manager()   { return libraries->get(); }

    /** The preferences folder as the libraries find it. */
    juce::File prefs() const    { return configFolder.getChildFile ("Quorvelle"); }

    /** Waits until the library's load job has installed its tree. */
    template <typename Library>
    static bool waitUntilLoaded (Library& library)
    {
        return quorvelle_test::pumpUntil ([&] { return library.state.isValid(); }, 10000);
    }

    /** An item of that type with that stored tags text (and path) in the library. */
    static juce::ValueTree addItem (TaggedLibrary& library, const juce::Identifier& type, const juce::String& tagText,
                                    const juce::String& path = {})
    {
        juce::ValueTree item (type);

        if (path.isNotEmpty())
            item.setProperty (ModelIds::path, path, nullptr);

        if (tagText.isNotEmpty())
            item.setProperty (ModelIds::tags, tagText, nullptr);

        library.state.appendChild (item, nullptr);
        return item;
    }

    juce::File configFolder;
    std::unique_ptr<juce::SharedResourcePointer<LibraryManager>> libraries;
    std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
};

} // namespace quorvelle_app_test
