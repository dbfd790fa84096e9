// The first-run panel of the projects tab: the getting-started tasks, which of them are
// done, and the progress over all of them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One entry per first-run task (its name, and its description as the entry's
    tooltip); a click on an entry starts the task. The heading shows "Setup Progress" with
    the completed share. Follows the task manager's change messages.
*/
class FirstRunComponent  : public juce::Component,
                           private juce::ListBoxModel,
                           private juce::ChangeListener
{
public:
    FirstRunComponent();
    ~FirstRunComponent() override;

    /** The height that shows every entry. */
    static int getPreferredHeight();

    /** The heading's text: "Setup Progress" and the completed tasks out of all. */
    static juce::String getProgressText();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ListBox list;

    static constexpr int headingHeight = 22, rowHeight = 20;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::String getTooltipForRow (int row) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstRunComponent)
};
