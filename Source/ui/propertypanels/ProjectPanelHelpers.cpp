// What the panels of projects and their items share.

#include "ProjectPanelHelpers.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"

MainWindow* ProjectPanelHelpers::getFrontWindow()
{
    if (auto* app = QuorvelleApp::getApp())
        return app->getWindowManager().getFrontWindow();

    return nullptr;
}
