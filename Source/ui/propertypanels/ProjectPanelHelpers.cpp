// What the panels of projects and their items share.

#include "ProjectPanelHelpers.h"
#include "../properties/ButtonPropertyComp.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"

MainWindow* ProjectPanelHelpers::getFrontWindow()
{
    if (auto* app = QuorvelleApp::getApp())
        return app->getWindowManager().getFrontWindow();

    return nullptr;
}

void ProjectPanelHelpers::addUnavailableButton (UIPropertySet& set, const char* id, const juce::String& tooltip,
                                                const juce::String& helpKey, int style, int x, int y, int width)
{
    set.addButtonProperty (PropertyID (id), tooltip + " " + TRANS("(not available in this version)") + helpKey, style, x, y, width);

    if (auto* row = dynamic_cast<ButtonPropertyComp*> (set.rows.getLast().get()))
        if (auto* button = row->getEditor())
            button->setEnabled (false);
}
