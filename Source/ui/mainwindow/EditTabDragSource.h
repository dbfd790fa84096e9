// What a drag dropped on an edit tab's button hands its items to.
#pragma once

class MainWindow;

//==============================================================================
/** A component whose dragged items can be dropped on an edit tab's button of a main
    window: the tab's edit then takes them.
*/
class EditTabDragSource
{
public:
    virtual ~EditTabDragSource() = default;

    /** The items being dragged were dropped on an edit tab of the window, which is
        now the tab shown.
    */
    virtual void droppedOntoEditTab (MainWindow&) = 0;
};
