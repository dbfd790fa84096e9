#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class WindowManager;

//==============================================================================
/** A top-level window of the application, named "Quorvelle". */
class MainWindow  : public juce::DocumentWindow,
                    public juce::DragAndDropContainer
{
public:
    explicit MainWindow (WindowManager&);
    ~MainWindow() override;

    /** The main window that contains the component, or null. */
    static MainWindow* findFor (juce::Component*);

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

private:
    WindowManager& windowManager;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
