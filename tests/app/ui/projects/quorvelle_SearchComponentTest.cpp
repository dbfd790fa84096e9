// The project search: how typed text becomes query words, the search thread over the
// keyword indexes of real projects, the choice of projects to search, and clearing.

#include "quorvelle_ProjectTreeTestSupport.h"

#include <ui/projects/SearchComponent.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class SearchComponentTest  : public ProjectTreeTest
    {
    protected:
        ProjectItemID addItem (Project& p, const juce::String& name, const juce::String& description = {})
        {
            const auto file = p.getProjectFolder().getChildFile (name + ".wav");
            EXPECT_TRUE (file.create());
            auto item = p.createNewItem (file, "wave", name, description, 5, false);
            EXPECT_NE (item, nullptr);
            return item != nullptr ? item->getID() : ProjectItemID();
        }

        SearchComponent& search()       { return *list().getSearchComponent(); }

        /** Runs the search and waits for the results of every open project. */
        juce::Array<ProjectItemID> runSearch (const juce::String& text, int numProjects)
        {
            search().search (text);
            EXPECT_TRUE (pumpUntil ([&] { return tab->getItemsAddedToMediaList().size() == numProjects; })) << text;

            juce::Array<ProjectItemID> found;

            for (auto& entry : tab->getItemsAddedToMediaList())
            {
                EXPECT_EQ (entry.title, "Search Results for \"" + text + "\"");
                found.addArray (entry.itemIds);
            }

            return found;
        }
    };

    juce::String sorted (juce::Array<ProjectItemID> ids)
    {
        juce::StringArray s;

        for (auto id : ids)
            s.add (id.toString());

        s.sort (false);
        return s.joinIntoString (" ");
    }

    juce::String sorted (std::initializer_list<ProjectItemID> ids)     { return sorted (juce::Array<ProjectItemID> (ids)); }
}

TEST_F (SearchComponentTest, TypedTextBecomesTheQueryWords)
{
    struct Case { const char* typed; juce::StringArray words; };

    const Case cases[] = {
        { "drums -loop",            { "drums", "Not", "loop" } },
        { "drums+bass",             { "drums", "And", "bass" } },
        { "Kick, SNARE! (dry)",     { "kick", "snare", "dry" } },
        { "the loop of it",         { "loop" } },                      // stop words go
        { "\t bass \n",             { "bass" } },
        { "?!.,",                   {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (SearchComponent::normaliseQuery (c.typed), c.words) << c.typed;

    // The accented letters of the word list are kept, other letters are dropped.
    const juce::String accented (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\x9c" "ber \xc4\x8d" "a"));
    // ("\xc4\x8d" is not among them: what is left of "\xc4\x8d" "a" is the stop word "a".)
    ASSERT_EQ (SearchComponent::normaliseQuery (accented).size(), 2);
    EXPECT_EQ (SearchComponent::normaliseQuery (accented)[0], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    EXPECT_EQ (SearchComponent::normaliseQuery (accented)[1], juce::String (juce::CharPointer_UTF8 ("\xc3\xbc" "ber")));
}

TEST_F (SearchComponentTest, FindsItemsOfEveryOpenProjectByTheWordsOfTheirNamesAndDescriptions)
{
    auto first = addProject ("First");
    auto second = addProject ("Second");
    const auto drumLoop = addItem (*first, "Drums loop");
    const auto bassLine = addItem (*first, "Bass line", "played on the old bass");
    const auto drumFill = addItem (*second, "Drums fill");
    ASSERT_TRUE (first->save());
    ASSERT_TRUE (second->save());

    EXPECT_EQ (sorted (runSearch ("drums", 2)), sorted ({ drumLoop, drumFill }));
    EXPECT_EQ (sorted (runSearch ("drums -loop", 2)), sorted ({ drumFill }));
    EXPECT_EQ (sorted (runSearch ("old", 2)), sorted ({ bassLine }));
    EXPECT_EQ (runSearch ("nothing-like-it", 2).size(), 0);

    // Punctuation only: a search that finds nothing, one empty result per project.
    EXPECT_EQ (runSearch ("?!", 2).size(), 0);

    // An item added since the last save is found: the search saves the project first.
    const auto drumRoll = addItem (*second, "Drums roll");
    EXPECT_EQ (sorted (runSearch ("drums", 2)), sorted ({ drumLoop, drumFill, drumRoll }));
}

TEST_F (SearchComponentTest, TheOptionsListExcludesTheProjectsUntickedInItFromTheNextSearch)
{
    auto first = addProject ("First");
    auto second = addProject ("Second");
    auto third = addProject ("Third");
    const auto a = addItem (*first, "Drums a");
    addItem (*second, "Drums b");
    const auto c = addItem (*third, "Drums c");

    for (auto& p : { first, second, third })
        ASSERT_TRUE (p->save());

    {
        SearchComponent::ProjectPanel panel (search());
        EXPECT_EQ (panel.rowNames, juce::StringArray ({ "(Select all)", "(Select none)", "First", "Second", "Third" }));
        EXPECT_EQ (panel.ticked, juce::Array<bool> ({ false, false, true, true, true }));

        panel.toggleRow (1);    // none
        EXPECT_EQ (panel.getUntickedProjectIds().size(), 3);
        panel.toggleRow (0);    // all
        panel.toggleRow (3);    // Second off
        EXPECT_EQ (panel.getUntickedProjectIds(), juce::Array<int> ({ second->getProjectId() }));

        int w = 0, h = 0;
        panel.getIdealSize (w, h);
        EXPECT_EQ (w, 320);
        EXPECT_EQ (h, 5 * 18 + 30);
    }

    // Closing the list hands the choice to the search box.
    EXPECT_EQ (search().excludedProjectIds, juce::Array<int> ({ second->getProjectId() }));

    // The excluded project still answers, with nothing.
    EXPECT_EQ (sorted (runSearch ("drums", 3)), sorted ({ a, c }));

    // A list opened again shows the exclusion ticked off.
    SearchComponent::ProjectPanel again (search());
    EXPECT_EQ (again.ticked, juce::Array<bool> ({ false, false, true, false, true }));
}

TEST_F (SearchComponentTest, ClearingTheTextShowsTheProjectChosenInTheTreeAgain)
{
    auto song = addProject ("Song");
    addItem (*song, "Drums");
    ASSERT_TRUE (song->save());
    ASSERT_TRUE (list().selectProject (*song));

    // Typed: the search runs after the pause.
    search().editor.setText ("drums", true);
    ASSERT_TRUE (pumpUntil ([&] { return tab->getItemsAddedToMediaList().size() == 1; }));
    EXPECT_EQ (tab->getProjectShownInMediaList(), nullptr);

    // Escape clears the text; the empty text reaches the search after the pause.
    search().textEditorEscapeKeyPressed (search().editor);
    EXPECT_TRUE (pumpUntil ([&] { return tab->getProjectShownInMediaList() == song; }));
    EXPECT_TRUE (tab->getItemsAddedToMediaList().isEmpty());
}

TEST_F (SearchComponentTest, TheBoxTakesAHundredCharactersAndReportsOncePerPause)
{
    auto& box = search();
    box.editor.insertTextAtCaret (juce::String::repeatedString ("x", 150));
    EXPECT_EQ (box.editor.getText().length(), SearchBox::maxLength);

    // Five quick changes: the timer is restarted each time, so one report follows.
    SearchBoxWithCallbacks counting;
    int reports = 0;
    juce::String reported;
    counting.textChangedCallback = [&] (const juce::String& t) { ++reports; reported = t; };

    for (auto* t : { "d", "dr", "dru", "drum", "drums" })
        counting.editor.setText (t, true);

    EXPECT_TRUE (pumpUntil ([&] { return reports > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (reported, "drums");

    // A box 30 pixels high: an editor font of 17.6 and a button border of 1.
    counting.setSize (200, 30);
    EXPECT_NEAR (counting.editor.getFont().getHeight(), 17.6f, 0.01f);
    EXPECT_EQ (counting.searchButton.getBounds(), juce::Rectangle<int> (174, 4, 22, 22));
}

TEST_F (SearchComponentTest, TheOptionsButtonOffersTheProjectsListAsAMenuOfTheDialogSeamAtTheButton)
{
    addProject ("First");
    responder.asyncMenus.clear();

    search().searchButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! responder.asyncMenus.empty(); })) << "the button offered no menu";

    ASSERT_EQ (responder.asyncMenus.size(), (size_t) 1);
    EXPECT_EQ (responder.asyncMenus[0].texts, juce::StringArray ({ "Projects" }));
    EXPECT_EQ (responder.asyncMenus[0].options.getTargetComponent(), &search().searchButton);
}
