#pragma once

// The plug-in chooser's window: the plug-in type tree in a borderless window beside the
// mouse, closed by a click on a plug-in, a key, a click outside or the application
// losing the focus.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <ui/widgets/StandardButton.h>

class FilterType;
class FilterSubset;

//==============================================================================
/** One row of a plug-in type tree: a type (which a click chooses when the row is in a
    FilterPopup) or a folder (whose clicks go to the tree view, which opens it).
*/
class FilterTreeComponent  : public juce::Component
{
public:
    /** type is null for a folder row. */
    FilterTreeComponent (FilterType* type, const juce::String& name);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    FilterType* const type;
    const juce::String name;
};

//==============================================================================
/** The window. Its modal run returns 1 when a plug-in was clicked (chosenType is then
    that type), 0 when it was dismissed. Folder openness passes from one window to the
    next; "Open/close all folders" is remembered until the program quits.
*/
class FilterPopup  : public juce::Component,
                     private juce::Button::Listener,
                     private juce::Timer
{
public:
    /** Takes the root; placed beside the mouse on the screen of the focused component. */
    explicit FilterPopup (std::unique_ptr<FilterSubset> root);
    ~FilterPopup() override;

    /** Closes the window with the type chosen (1) or with nothing (0, type null). */
    void close (FilterType* type);

    /** The window's bounds for a screen area and a mouse position (in screen pixels):
        30 % of the area wide, 80 % high, the mouse three quarters across and a quarter
        down, kept 8 pixels inside the area's edges.
    */
    static juce::Rectangle<int> getPlacement (juce::Rectangle<int> area, juce::Point<int> mouse);

    /** Whether "Open/close all folders" has been switched on since the program started. */
    static bool areAllFoldersOpen();

    /** Forgets what the windows of this run left for the next one: the openness of the
        last window's tree and the folder button's choice. The next window opens as the
        first of a run does.
    */
    static void forgetWhatEarlierWindowsLeft();

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    juce::TreeView tree;
    StandardButton openCloseButton;
    FilterType* chosenType = nullptr;

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<FilterSubset> rootItem;
    bool applicationWasActive = false;

    JUCE_DECLARE_NON_COPYABLE (FilterPopup)
};
