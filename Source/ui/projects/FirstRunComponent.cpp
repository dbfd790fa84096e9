// The first-run panel of the projects tab: the getting-started tasks, which of them are
// done, and the progress over all of them.

#include "FirstRunComponent.h"

#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../../misc/SetupTasks.h"

// Lists the setup tasks with a tick box each, under a line that counts those done. The component
// is the list's own model and holds no task state: each paint, click and tooltip reads the shared
// SetupTaskManager. The manager's change messages trigger the repaint that brings a newly finished
// task into view.
FirstRunComponent::FirstRunComponent()
{
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);
    SetupTaskManager::getInstance()->addChangeListener (this);
}

FirstRunComponent::~FirstRunComponent()
{
    // The panel must leave the listener list before it goes, or a later change message would reach
    // a deleted object.
    if (auto* manager = SetupTaskManager::getInstance())
        manager->removeChangeListener (this);
}

int FirstRunComponent::getPreferredHeight()
{
    return headingHeight + rowHeight * SetupTaskManager::getInstance()->tasks.size() + 4;
}

juce::String FirstRunComponent::getProgressText()
{
    auto* manager = SetupTaskManager::getInstance();
    int done = 0;

    // Counting goes through the listed tasks, so a completed ID that belongs to no listed task
    // can't push the count above the total.
    for (auto* task : manager->tasks)
        if (manager->completedTasks.contains (task->getID()))
            ++done;

    return TRANS("Setup Progress") + ": " + juce::String (done) + " / " + juce::String (manager->tasks.size());
}

void FirstRunComponent::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getProgressText(), getLocalBounds().removeFromTop (headingHeight).reduced (4, 0),
                juce::Justification::centredLeft, true);
}

void FirstRunComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (headingHeight);
    list.setBounds (area);
}

int FirstRunComponent::getNumRows()
{
    return SetupTaskManager::getInstance()->tasks.size();
}

void FirstRunComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* manager = SetupTaskManager::getInstance();
    auto* task = manager->tasks[row];

    // A ListBox can ask for rows past the last one to fill its space, and the array gives null for
    // those.
    if (task == nullptr)
        return;

    const bool done = manager->completedTasks.contains (task->getID());
    const auto text = schemeColours.schemeTextColour.withMultipliedAlpha (task->isAvailable() ? 1.0f : 0.4f);
    // The box is centred in the row: a height of 24 puts its top at 6.
    const auto box = juce::Rectangle<float> (4.0f, (height - 12) * 0.5f, 12.0f, 12.0f);

    g.setColour (text.withMultipliedAlpha (0.7f));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    if (done)
        g.fillPath (PredefinedGraphics::getInstance().tick,
                    PredefinedGraphics::getInstance().tick.getTransformToScaleToFit (box.reduced (2.0f), true));

    g.setColour (done ? text.withMultipliedAlpha (0.6f) : text);
    g.setFont ((float) height * 0.65f);
    g.drawText (TRANS(task->getName()), 22, 0, width - 26, height, juce::Justification::centredLeft, true);
}

void FirstRunComponent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    auto* manager = SetupTaskManager::getInstance();

    // A click on a task that isn't available does nothing; its tooltip gives the reason.
    if (auto* task = manager->tasks[row]; task != nullptr && task->isAvailable())
        manager->startTask (task->getID());
}

juce::String FirstRunComponent::getTooltipForRow (int row)
{
    if (auto* task = SetupTaskManager::getInstance()->tasks[row])
        return task->isAvailable() ? TRANS(task->getDescription())
                                   : TRANS(task->getDescription()) + " (" + task->getUnavailableReason() + ")";

    return {};
}

void FirstRunComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The list draws the ticks and this component draws the count, so both are repainted.
    list.repaint();
    repaint();
}
