// The getting-started tasks offered after installation, which of them are done, and the
// quick start guide and tutorial video that two of them show.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SetupTaskManager;

//==============================================================================
/** One first-run task. A task either completes at once or takes the user to the right
    place and makes the buttons attached to it there blink for five seconds (or until
    one of them is clicked); the screens that carry out the work report it completed.
*/
class SetupTask  : public juce::Button::Listener,
                   public juce::MultiTimer
{
public:
    ~SetupTask() override;

    void buttonClicked (juce::Button*) override     { stopHighlighting(); }
    void buttonStateChanged (juce::Button*) override {}

    virtual int getID() const = 0;
    virtual juce::String getName() const = 0;
    virtual juce::String getDescription() const     { return {}; }
    virtual void perform() {}

    /** False when what the task leads to is not part of this build; the first-run
        panel then shows the task without letting it be started.
    */
    virtual bool isAvailable() const                { return true; }

    /** Why the task cannot be started here, for the user; empty while it can. */
    virtual juce::String getUnavailableReason() const { return {}; }

    void timerCallback (int timerId) override;

    /** Flashes the attached StandardButtons, blinks the other attached buttons, and
        stops after five seconds.
    */
    void highlightComponents();
    void stopHighlighting();

    enum { blinkTimerId = 1, stopTimerId = 2 };

    SetupTaskManager* manager = nullptr;
    juce::Array<juce::WeakReference<juce::Component>> components;
};

//==============================================================================
/** The nine tasks and the ids of the completed ones, kept in the user setting
    "completedTasks" (ascending, joined by ","). A completion counts only for the task the
    user last started from the first-run panel. Message thread only.
*/
class SetupTaskManager  : public juce::ChangeBroadcaster,
                          public juce::DeletedAtShutdown
{
public:
    ~SetupTaskManager() override;

    /** The ids of the tasks that the settings pages complete. */
    static constexpr int audioTaskId = 2, pluginTaskId = 4, loopsTaskId = 5;

    static SetupTaskManager* getInstance();
    static void deleteInstance();

    /** Records the task as completed when it is the current task and not yet done. */
    void setTaskCompleted (int taskId);

    /** Attaches a component (or an empty reference) to every task with the id. */
    void attachTaskComponent (int taskId, juce::Component*);

    /** Takes from every task with the id the first entry that refers to the component. */
    void detachTaskComponent (int taskId, juce::Component*);

    /** Starts the task from the first-run panel: it becomes the current task. */
    void startTask (int taskId);

    /** The task with the id, or null. */
    SetupTask* getTask (int taskId) const;

    void saveCompletedTasks();

    int currentTask = 0;
    juce::SortedSet<int> completedTasks;
    juce::OwnedArray<SetupTask> tasks;

private:
    SetupTaskManager();

    static SetupTaskManager* instance;

    JUCE_DECLARE_NON_COPYABLE (SetupTaskManager)
};

/** Extracts the quick start guide from the copy the application carries into the cache
    folder and opens it with the desktop's viewer; says "Can't find the help
    documentation!" when that fails.
*/
void showQuickStartGuide();

/** The file the quick start guide is extracted to. */
juce::File getQuickStartGuideFile();
