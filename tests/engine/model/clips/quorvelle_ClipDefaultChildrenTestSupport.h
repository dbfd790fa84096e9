// What the tests of a clip's default children made on first need share: an edit loaded
// from a text, its saved file in a form that compares, and the comparison of each stage's
// file with the fixture written by the build that made the children as it loaded.
#pragma once

#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace quorvelle_test
{

class ClipDefaultChildrenTest  : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();

        if (quorvelle_engine::SelectableUpdateTimer::getInstance() == nullptr)
            quorvelle_engine::SelectableUpdateTimer::createInstance();
    }

    std::unique_ptr<quorvelle_engine::Edit> load (const juce::String& text, const juce::String& name = "Shapes")
    {
        auto file = temp.folder.getChildFile (name + ".quorvelleedit");
        file.replaceWithText (text);
        return std::make_unique<quorvelle_engine::Edit> (quorvelle_engine::ProjectItemID (1, 0x7fff),
                                                         quorvelle_engine::Edit::roleNotLiveEdit, nullptr, 30, file);
    }

    /** The saved file without its root's start tag (which holds the save's time and
        user) and without ids (the tracks and plug-ins loading adds, and new clips,
        draw new ones).
    */
    static std::string savedText (quorvelle_engine::Edit& edit)
    {
        EXPECT_TRUE (edit.save (false, false, true, false));
        auto text = edit.getEditFile().loadFileAsString().toStdString();
        const auto rootEnd = text.find ('>', text.find ("<EDIT"));
        return std::regex_replace (text.substr (rootEnd + 1), std::regex (" (mediaId|id)=\"[^\"]*\""), "");
    }

    /** Each stage's saved file, by the stage's name. */
    using Stages = std::vector<std::pair<std::string, std::string>>;

    /** Compares each stage with the fixture "<folder>/<scenario>-<stage>.txt". */
    static void expectStagesMatchFixtures (const juce::String& folder, const juce::String& scenario, const Stages& stages)
    {
        ASSERT_FALSE (stages.empty()) << scenario;

        for (auto& [stage, text] : stages)
        {
            const auto fixture = getTestDataFile (folder + "/" + scenario + "-" + juce::String (stage) + ".txt");
            ASSERT_TRUE (fixture.existsAsFile()) << fixture.getFullPathName();
            EXPECT_EQ (withoutTheYear (text), withoutTheYear (fixture.loadFileAsString().toStdString())) << scenario << " / " << stage;
        }
    }

    /** A saved text without the year its metadata holds: an edit whose file has no
        metadata is given the year it is loaded in, so a fixture written in another
        year differs there and nowhere else.
    */
    static std::string withoutTheYear (const std::string& text)
    {
        return std::regex_replace (text, std::regex ("(<ID3VORBISMETADATA[^>]*) date=\"[0-9]+\""), "$1");
    }

    ScopedTempFolder temp;
};

} // namespace quorvelle_test
