#pragma once

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_test
{

/** A fixture for tests that load edits written out as XML text: each text goes into a
    file of its own in a temporary folder and is loaded from there as a saved edit.
*/
class EditFromTextTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        quorvelle_engine::SelectableUpdateTimer::createInstance();
    }

    std::unique_ptr<quorvelle_engine::Edit> loadEdit (const juce::String& xmlText)
    {
        auto file = temp.folder.getChildFile ("Loaded" + juce::String (++fileCount) + ".quorvelleedit");
        file.replaceWithText (xmlText);
        return std::make_unique<quorvelle_engine::Edit> (quorvelle_engine::ProjectItemID(), 0, nullptr, 10, file);
    }

    ScopedTempFolder temp;
    int fileCount = 0;
};

} // namespace quorvelle_test
