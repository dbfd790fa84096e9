// A test fixture for the tagged libraries: a preferences folder of the test's own and
// waits for the libraries' background loads.
#pragma once

#include "../quorvelle_AppTestSupport.h"

#include <projects/LoopLibrary.h>
#include <projects/PresetLibrary.h>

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
        configHome.reset();
        AppTest::TearDown();
    }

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
    std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
};

} // namespace quorvelle_app_test
