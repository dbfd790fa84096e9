// The search box under the projects tree: finds the media items of the open projects by
// the words of their names and descriptions.
#pragma once

#include "../plugins/SearchBox.h"

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/project/quorvelle_ProjectSearch.h>

//==============================================================================
/** Typed keywords become a query that a thread of its own runs over the keyword index
    of every open project; the matches of each project reach the Projects tab's media
    list under a heading that quotes the typed text. The options button picks the
    projects that are searched. Clearing the text shows the project chosen in the tree
    again.
*/
class SearchComponent  : public SearchBox,
                         public juce::TooltipClient
{
public:
    SearchComponent();
    ~SearchComponent() override;

    void searchTextChanged (const juce::String&) override;
    void searchButtonClicked (juce::Component*) override;
    juce::String getTooltip() override;

    /** The words of a query as typed: lower case, only word characters, spaces, "-" and
        "+" kept; "-" becomes the word "Not" and "+" the word "And" (both translated);
        stop words dropped unless they are "Not", "Or" or "And" (translated).
    */
    static juce::StringArray normaliseQuery (const juce::String& text);

    /** The heading of the results of the text. */
    static juce::String getResultsTitle (const juce::String& typedText);

    /** Runs the search for the text now (what the timer does after a pause). */
    void search (const juce::String& text);

    /** The ids of the projects that are not searched. */
    juce::Array<int> excludedProjectIds;

    //==============================================================================
    /** The thread that runs one query over the open projects, one project at a time. */
    class SearchTask  : public juce::Thread,
                        public juce::MessageListener
    {
    public:
        SearchTask (SearchComponent& owner, std::unique_ptr<quorvelle_engine::SearchOperation>,
                    const juce::String& query, const juce::String& resultsTitle, const juce::Array<int>& excluded);
        ~SearchTask() override;

        void run() override;
        void handleMessage (const juce::Message&) override;

        /** The matches of one project, posted to the message thread. */
        struct AddMediaMessage  : public juce::Message
        {
            juce::Array<quorvelle_engine::ProjectItemID> itemIds;
            juce::String title;
        };

        SearchComponent& owner;
        const std::unique_ptr<quorvelle_engine::SearchOperation> operation;
        const juce::String query, resultsTitle;
        const juce::Array<int> excludedProjectIds;
    };

    /** The running or finished search, or null. */
    std::unique_ptr<SearchTask> task;

    //==============================================================================
    /** The pop-up list of the projects to search: "(Select all)", "(Select none)", then
        each open project with a tick when it is searched.
    */
    class ProjectPanel  : public juce::PopupMenu::CustomComponent,
                          public juce::ListBoxModel
    {
    public:
        explicit ProjectPanel (SearchComponent&);
        ~ProjectPanel() override;

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void resized() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        /** What a click on the row does: all, none, or that project's tick. */
        void toggleRow (int row);

        /** The ids of the project rows that are not ticked. */
        juce::Array<int> getUntickedProjectIds() const;

        juce::StringArray rowNames;
        juce::Array<int> rowIds;
        juce::Array<bool> ticked;
        juce::ListBox list;
        juce::Path tick;
        juce::Component::SafePointer<SearchComponent> owner;
    };

private:
    void stopTask();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchComponent)
};
