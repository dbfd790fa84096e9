// The search box under the projects tree.

#include "SearchComponent.h"
#include "ProjectListComponent.h"
#include "../mainwindow/ProjectTab.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectFileFormat.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

SearchComponent::SearchComponent()
{
    setName ("Project search");
}

SearchComponent::~SearchComponent()
{
    stopTask();
}

void SearchComponent::stopTask()
{
    if (task != nullptr)
    {
        task->stopThread (10000);
        task = nullptr;
    }
}

juce::String SearchComponent::getTooltip()
{
    return TRANS("Searches for the keywords in all selected projects") + "$searchstartbutton";
}

juce::StringArray SearchComponent::normaliseQuery (const juce::String& text)
{
    static const juce::String wordCharacters = juce::CharPointer_UTF8 (
        "abcdefghijklmnopqrstuvwxyz0123456789"
        "\xc3\xa0\xc3\xa1\xc3\xa2\xc3\xa3\xc3\xa4\xc3\xa5\xc3\xa6\xc3\xa7\xc3\xa8\xc3\xa9\xc3\xaa\xc3\xab"
        "\xc3\xac\xc3\xad\xc3\xae\xc3\xaf\xc3\xb0\xc3\xb1\xc3\xb2\xc3\xb3\xc3\xb4\xc3\xb5\xc3\xb6\xc3\xb8"
        "\xc3\xb9\xc3\xba\xc3\xbb\xc3\xbc\xc3\xbd\xc3\xbf\xc3\x9f");

    const auto notWord = TRANS("Not"), andWord = TRANS("And"), orWord = TRANS("Or");

    juce::String kept;

    for (auto c : text)
    {
        // The accented capitals of Latin-1 have their small letters 0x20 above them,
        // whatever the locale's own case tables say.
        if (c >= 0xc0 && c <= 0xde && c != 0xd7)
            c += 0x20;
        else
            c = juce::CharacterFunctions::toLowerCase (c);

        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '-' || c == '+' || wordCharacters.containsChar (c))
            kept += juce::String::charToString (c);
    }

    kept = kept.replace ("-", " " + notWord + " ").replace ("+", " " + andWord + " ");

    juce::StringArray words;
    words.addTokens (kept.trim(), " \n\r\t", {});
    words.trim();
    words.removeEmptyStrings();

    for (int i = words.size(); --i >= 0;)
        if (ProjectFileFormat::isStopWord (words[i]) && words[i] != notWord && words[i] != orWord && words[i] != andWord)
            words.remove (i);

    return words;
}

juce::String SearchComponent::getResultsTitle (const juce::String& typedText)
{
    return TRANS("Search Results for \"XZZX\"").replace ("XZZX", typedText);
}

void SearchComponent::searchTextChanged (const juce::String& text)
{
    search (text);
}

void SearchComponent::search (const juce::String& text)
{
    CRASH_TRACER;

    if (text.isEmpty())
    {
        stopTask();

        if (auto* list = findParentComponentOfClass<ProjectListComponent>())
            list->showSelectedProjectInMediaList();

        return;
    }

    if (auto* tab = findParentComponentOfClass<ProjectTab>())
        tab->clearMediaList();

    const auto words = normaliseQuery (text);
    std::unique_ptr<SearchOperation> query;

    if (! words.isEmpty())
        query = createSearchOperation (words, 0, words.size());

    if (query == nullptr)
        query = std::make_unique<FalseOperation>();

    stopTask();
    task = std::make_unique<SearchTask> (*this, std::move (query), text, getResultsTitle (text), excludedProjectIds);
    task->startThread (juce::Thread::Priority::low);
}

void SearchComponent::searchButtonClicked (juce::Component* button)
{
    juce::PopupMenu m;
    m.addCustomItem (1, std::make_unique<ProjectPanel> (*this), nullptr, TRANS("Projects"));

    // The panel writes the choice back when the menu deletes it.
    UIInteraction::showPopupMenuAsync (m, juce::PopupMenu::Options().withTargetComponent (button), [] (int) {});
}

//==============================================================================
SearchComponent::SearchTask::SearchTask (SearchComponent& o, std::unique_ptr<SearchOperation> op,
                                         const juce::String& q, const juce::String& title, const juce::Array<int>& excluded)
    : juce::Thread (TRANS("Searching") + "..."), owner (o), operation (std::move (op)),
      query (q), resultsTitle (title), excludedProjectIds (excluded)
{
}

SearchComponent::SearchTask::~SearchTask()
{
    stopThread (10000);
}

void SearchComponent::SearchTask::run()
{
    CRASH_TRACER;
    auto* manager = ProjectManager::getInstance();

    if (manager == nullptr)
        return;

    juce::ReferenceCountedArray<Project> projects;

    {
        const juce::ScopedLock sl (manager->lock);
        manager->findAllProjects (manager->getListRoot(), projects);
    }

    for (auto* project : projects)
    {
        if (threadShouldExit())
            return;

        juce::Array<ProjectItemID> found;

        if (! excludedProjectIds.contains (project->getProjectId()))
        {
            // The index is written with the file, so unsaved changes are saved first.
            if (project->needsSaving())
                project->save();

            found = project->findItemsMatching (*operation);
        }

        if (threadShouldExit())
            return;

        auto* message = new AddMediaMessage();
        message->itemIds = found;
        message->title = resultsTitle;
        postMessage (message);
    }
}

void SearchComponent::SearchTask::handleMessage (const juce::Message& m)
{
    if (auto* message = dynamic_cast<const AddMediaMessage*> (&m))
        if (auto* tab = owner.findParentComponentOfClass<ProjectTab>())
            tab->addItemsToMediaList (message->itemIds, message->title);
}

//==============================================================================
SearchComponent::ProjectPanel::ProjectPanel (SearchComponent& o)
    : juce::PopupMenu::CustomComponent (false), owner (&o)
{
    rowNames.add ("(" + TRANS("Select all") + ")");
    rowNames.add ("(" + TRANS("Select none") + ")");
    rowIds.add (-1);
    rowIds.add (-2);
    ticked.add (false);
    ticked.add (false);

    if (auto* manager = ProjectManager::getInstance())
    {
        juce::ReferenceCountedArray<Project> projects;

        {
            const juce::ScopedLock sl (manager->lock);
            manager->findAllProjects (manager->getListRoot(), projects);
        }

        for (auto* p : projects)
        {
            rowNames.add (p->getName());
            rowIds.add (p->getProjectId());
            ticked.add (! o.excludedProjectIds.contains (p->getProjectId()));
        }
    }

    list.setName (TRANS("Projects"));
    list.setModel (this);
    list.setRowHeight (18);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setWantsKeyboardFocus (false);
    addAndMakeVisible (list);

    tick = juce::LookAndFeel_V4().getTickShape (30.0f);
}

SearchComponent::ProjectPanel::~ProjectPanel()
{
    if (owner != nullptr)
        owner->excludedProjectIds = getUntickedProjectIds();

    list.setModel (nullptr);
}

juce::Array<int> SearchComponent::ProjectPanel::getUntickedProjectIds() const
{
    juce::Array<int> ids;

    for (int i = 2; i < rowIds.size(); ++i)
        if (! ticked[i])
            ids.add (rowIds[i]);

    return ids;
}

void SearchComponent::ProjectPanel::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 320;
    idealHeight = std::min (getNumRows() * 18 + 30, 600);
}

void SearchComponent::ProjectPanel::resized()
{
    list.setBounds (getLocalBounds().reduced (4));
}

int SearchComponent::ProjectPanel::getNumRows()
{
    return rowNames.size();
}

void SearchComponent::ProjectPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, rowNames.size()))
        return;

    juce::Font font ((float) height * 0.8f);

    if (row < 2)
    {
        font = font.boldened();
        g.setColour (juce::Colours::black);
    }
    else if (ticked[row])
    {
        g.setColour (juce::Colour (0, 100, 0));
        g.fillPath (tick, tick.getTransformToScaleToFit (juce::Rectangle<float> (0.0f, 0.25f * (float) height,
                                                                                 0.1f * (float) width, 0.6f * (float) height), true));
    }
    else
    {
        g.setColour (juce::Colour (139, 0, 0));
    }

    g.setFont (font);
    g.drawText (rowNames[row], width / 8, 0, width - width / 8, height, juce::Justification::centredLeft, true);
}

void SearchComponent::ProjectPanel::toggleRow (int row)
{
    if (row == 0 || row == 1)
    {
        for (int i = 2; i < ticked.size(); ++i)
            ticked.set (i, row == 0);
    }
    else if (juce::isPositiveAndBelow (row, ticked.size()))
    {
        ticked.set (row, ! ticked[row]);
    }

    list.repaint();
}

void SearchComponent::ProjectPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    toggleRow (row);
}
