// The search pane's "Set Tags..." opens the tag dialog for the selected results, and the
// dialog's OK tags them.

#include "quorvelle_SearchTestSupport.h"
#include "../../../projects/quorvelle_LibraryDialogTestSupport.h"

#include <projects/TagDialog.h>
#include <ui/edit/sidebar/FilePreviewSet.h>
#include <ui/edit/sidebar/SearchPanel.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TagDialogFromSearchTest  : public SearchTest
    {
    protected:
        // The pane holds references to the preview set and to the edit's view state, so it goes
        // first, then the previews, and only then does the base class tear down its own state.
        void TearDown() override
        {
            pane.reset();
            previews.reset();
            SearchTest::TearDown();
        }

        // Runs no filter: the test hands its items straight to showItemMenu, so the table's rows
        // don't matter here.
        SearchPanel& makePane()
        {
            makeEdit (1);
            previews = std::make_unique<FilePreviewSet> (*edit);
            pane = std::make_unique<SearchPanel> (edit->getViewState(), *previews);
            pane->setBounds (0, 0, 300, 500);
            return *pane;
        }

        std::unique_ptr<FilePreviewSet> previews;
        std::unique_ptr<SearchPanel> pane;
    };
}

TEST_F (TagDialogFromSearchTest, SetTagsOpensTheDialogForTheSelectedItemsAndItsOkTagsThem)
{
    const auto first = addPreset ("A");
    const auto second = addPreset ("B");
    auto& p = makePane();

    // Both answers are queued before showItemMenu, because the menu and the dialog have already
    // run when it returns.
    responder.menuAnswers.push_back (1);
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        // A cast to a reference throws if another kind of dialog opens, so the test can't go on
        // with the wrong one.
        auto& dialog = dynamic_cast<TagDialogueBox&> (c);
        EXPECT_EQ (dialog.items.size(), 2);
        typeIntoDialogRow (dialog, "Add Tag", "Strings");
        pressDialogButton (dialog, 1);
        // The pressed button applies the tags, not this value: the second run below also returns 0
        // and changes nothing.
        return 0;
    });

    p.model.showItemMenu ({ first, second });
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][0], "Set Tags...");
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "Tags");
    // ValueTree copies share their data, so these handles see what the dialog wrote.
    EXPECT_EQ (first[ModelIds::tags].toString(), "Strings");
    EXPECT_EQ (second[ModelIds::tags].toString(), "Strings");

    // Escape (a run that ends without OK or Cancel) leaves the items alone.
    responder.menuAnswers.push_back (1);
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        typeIntoDialogRow (dynamic_cast<juce::DialogWindow&> (c), "Add Tag", "Other");
        return 0;
    });

    p.model.showItemMenu ({ first });
    EXPECT_EQ (first[ModelIds::tags].toString(), "Strings");
}
