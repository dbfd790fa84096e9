// Which edit a property row acts on: the rooms above the rows (edit tabs, the properties
// panel, the main windows) say so through these interfaces, so the rows need not know them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class EditViewState; class SelectionManager; }

/** The edit a property row acts on, and its view state; both null when none is found. */
struct EditAndViewState
{
    quorvelle_engine::Edit* edit = nullptr;
    quorvelle_engine::EditViewState* viewState = nullptr;
};

/** A component all of whose rows act on one edit, however deep inside it they lie
    (an edit's tab).
*/
class EditOfRowsInside
{
public:
    virtual ~EditOfRowsInside() = default;

    /** The edit and view state; null while there are none (a tab still loading). */
    virtual EditAndViewState getEditOfRowsInside() const = 0;
};

/** A panel that shows the rows of a selection (the properties panel): rows in it act on
    the edit of its selection manager's view state.
*/
class SelectionRowsPanel
{
public:
    virtual ~SelectionRowsPanel() = default;

    virtual quorvelle_engine::SelectionManager& getSelectionManagerOfRows() const = 0;
};

/** A window that shows one edit at a time (a main window): the edit whose undo
    transactions its rows' typing belongs to.
*/
class EditShownInWindow
{
public:
    virtual ~EditShownInWindow() = default;

    /** The edit shown now; null when the window shows none. */
    virtual quorvelle_engine::Edit* getEditShownNow() const = 0;
};

/** The edit and view state for a component: those of the first component above it that
    all rows inside act on; else those of the selection manager of the first panel of a
    selection's rows at or above it; else those of the selection manager of the first
    component with a selection manager above it.
*/
EditAndViewState findEditAndSelectionFor (const juce::Component*);
