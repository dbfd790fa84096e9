#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class WindowManager;
class MainWindowContent;

//==============================================================================
/** A top-level window of the application, named "Quorvelle": a document window whose
    content is a MainWindowContent (the tab bar and its tabs), and the container that
    drags start from.
*/
class MainWindow  : public juce::DocumentWindow,
                    public juce::DragAndDropContainer
{
public:
    explicit MainWindow (WindowManager&);
    ~MainWindow() override;

    /** The size of a window that has no saved layout. */
    static constexpr int defaultWidth = 1200, defaultHeight = 800;

    /** The main window that contains the component, or null. */
    static MainWindow* findFor (juce::Component*);

    MainWindowContent& getContent() const noexcept   { return *content; }

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    /** The document window's own handling, then the look-and-feels take the current
        fonts and colours again, and the window takes the scheme's background.
    */
    void lookAndFeelChanged() override;

private:
    WindowManager& windowManager;
    MainWindowContent* content = nullptr;   // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
