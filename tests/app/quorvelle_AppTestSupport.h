#pragma once

// Helpers shared by the application's tests: a UI responder that answers from queues
// and records what it was asked, a logger that keeps the lines written to it, and a
// fixture that gives each test its own settings files.

#include "quorvelle_TestSupport.h"
#include "quorvelle_ScopedFileSizeLimit.h"

#include <misc/UIInteraction.h>
#include "quorvelle_TestProjects.h"

#include <deque>
#include <functional>
#include <vector>

namespace quorvelle_app_test
{

//==============================================================================
class TestResponder  : public UIResponder
{
public:
    TestResponder();
    ~TestResponder() override;

    struct Box
    {
        enum class Kind { message, okCancel, yesNoCancel };

        Kind kind;
        juce::MessageBoxIconType icon;
        juce::String title, message;
        juce::StringArray buttons;
    };

    struct ShownBubble
    {
        juce::String text;
        juce::Component* target;
        juce::Rectangle<int> area;
        int allowedPlacement;
        int durationMs;
        bool onMessageThread;
    };

    struct Task
    {
        juce::String name;
        bool reportedFinished;
    };

    // Answers, taken from the front; when a queue is empty the answer is Cancel (false,
    // 0, no files, menu dismissed).
    std::deque<bool> okCancelAnswers;
    std::deque<int> yesNoCancelAnswers;
    std::deque<juce::Array<juce::File>> fileAnswers;
    std::deque<int> menuAnswers;

    /** Menu answers by the text of an item (the first item with that text, sub-menus
        included; dismissed when none has it), taken when menuAnswers is empty.
    */
    std::deque<juce::String> menuTextAnswers;

    /** Run by a menu shown waiting before it answers, as the messages its own loop
        handles would run while it shows (a change of the edit or of a list, say).
    */
    std::function<void()> whileMenuShows;

    /** Answers to modal dialogs: each acts on the dialog (presses its buttons, say)
        and gives the result the modal run returns; without one the run returns 0, as
        Escape would.
    */
    std::deque<std::function<int (juce::Component&)>> dialogAnswers;

    /** When set, tasks run with a progress bar are cancelled as if the user pressed
        "Cancel" at once: the job is asked to stop and its body then runs to its return.
    */
    bool cancelTasks = false;

    /** Called with each thread run with its own progress window, once its body (run on
        the calling thread, as the tasks' are) has returned and before the caller reads
        what it did. Such a run is recorded among the tasks under its window's title.
    */
    std::function<void (juce::ThreadWithProgressWindow&)> afterProgressWindowThread;

    /** Called with each file chooser's request while the chooser shows, before it is
        answered: its preview component is there only then.
    */
    std::function<void (const FileChooserRequest&)> whileChooserShows;

    // What was asked.
    std::vector<Box> boxes;
    std::vector<FileChooserRequest> fileRequests;
    std::vector<juce::StringArray> menusShown;   // the item texts of each menu

    /** A menu shown without waiting: while an answer is queued (menuAnswers,
        menuTextAnswers) it takes that answer at once, as a menu shown waiting does, and
        its callback is called with it before the menu call returns; otherwise it is kept
        here, and the test answers it by calling its callback. Its texts are in
        menusShown either way.
    */
    struct AsyncMenu
    {
        juce::StringArray texts;
        juce::PopupMenu::Options options;
        std::function<void (int)> callback;
    };

    std::vector<AsyncMenu> asyncMenus;
    std::vector<juce::Array<bool>> menuItemsEnabled;   // whether each of those items was enabled
    std::vector<juce::StringArray> menuShortcuts;      // the key each of those items shows ("" for none)
    std::vector<ShownBubble> bubbles;

    /** The texts of the bubbles shown so far, in order. */
    juce::StringArray getBubbleTexts() const;
    int numBubbleHides = 0;
    std::vector<Task> tasks;
    std::vector<juce::String> dialogsRun;     // the name of each dialog run modally

    /** The contents of the call-out boxes launched, kept until the test ends. */
    std::vector<std::unique_ptr<juce::Component>> callOutContents;
    std::vector<juce::Rectangle<int>> callOutAreas;

    //==============================================================================
    void showMessageBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                         const juce::String& buttonText, juce::Component*) override;
    bool showOkCancelBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                          const juce::String& button1, const juce::String& button2, juce::Component*) override;
    int showYesNoCancelBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                            const juce::String& button1, const juce::String& button2, const juce::String& button3,
                            juce::Component*) override;
    juce::Array<juce::File> chooseFiles (const FileChooserRequest&) override;
    int showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&) override;
    void showPopupMenuAsync (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>) override;
    void showBubble (const Bubble&) override;
    void hideBubble() override;
    bool runTaskWithProgressBar (juce::Component*, quorvelle_engine::ThreadPoolJobWithProgress&) override;
    bool runThreadWithProgressWindow (juce::ThreadWithProgressWindow&) override;
    int runModalDialog (juce::Component&) override;
    void launchCallOutBox (std::unique_ptr<juce::Component>, juce::Rectangle<int>) override;
    void showModelessWindow (juce::Component&) override;

    /** The windows shown to stay up; an entry turns null once its owner deletes it. */
    std::vector<juce::Component::SafePointer<juce::Component>> modelessWindows;

private:
    /** Records a menu's item texts and enabled states as shown; returns the texts. */
    juce::StringArray recordMenu (const juce::PopupMenu&);
};

//==============================================================================
using quorvelle_test::CapturingLogger;

//==============================================================================
using TempFolder = quorvelle_test::ScopedTempFolder;

//==============================================================================
/** Each test gets its own properties and user settings files in a temporary folder,
    a test responder and a capturing logger.
*/
class AppTest  : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File getPropertiesFile() const   { return temp.folder.getChildFile ("Quorvelle.settings"); }
    juce::File getUserSettingsFile() const { return temp.folder.getChildFile ("CurrentUserSettings.qvlsettings"); }

    TempFolder temp;
    TestResponder responder;
    std::unique_ptr<CapturingLogger> log;
};

/** An AppTest whose look-and-feels exist and draw in the "Default" scheme. */
class DefaultSchemeAppTest  : public AppTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};

using quorvelle_test::ScopedFileSizeLimit;

/** The component itself or its first descendant of the type, depth first; null when none. */
template <typename ComponentType>
ComponentType* findFirstDescendantOfType (juce::Component& c)
{
    if (auto* found = dynamic_cast<ComponentType*> (&c))
        return found;

    for (auto* child : c.getChildren())
        if (auto* found = findFirstDescendantOfType<ComponentType> (*child))
            return found;

    return nullptr;
}

/** The state of a clip of the type ("wave", "midi", "edit", ...) with its name (none when
    empty), start and length in seconds, for a test to add to a track's state.
*/
juce::ValueTree newClipState (const juce::String& type, const juce::String& name, double start, double length);

/** A new project of that name in a folder of that name under the parent, listed among
    the active projects.
*/
inline quorvelle_engine::Project::Ptr createListedProject (quorvelle_engine::ProjectManager& manager,
                                                           const juce::File& parentFolder, const juce::String& name)
{
    return quorvelle_test::createListedProject (manager, parentFolder.getChildFile (name), name);
}

} // namespace quorvelle_app_test
