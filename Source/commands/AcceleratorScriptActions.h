#pragma once

// The native functions of the script object "Quorvelle".

#include "MacroClass.h"

class EditTab;

namespace quorvelle_engine { class Edit; class SelectionManager; }

/** The application's native script functions and the look-ups they start from. */
namespace AcceleratorScriptActions
{
    /** Every native function, each in the map of its signature. */
    ScriptFunctionMaps createFunctionMaps();

    /** The functions without arguments and without result, in registration order. */
    std::vector<std::pair<std::string, std::function<void()>>> getVoidActions();

    /** The edit tab, in any main window, that shows the application's current edit. */
    EditTab* getCurrentEditTab();

    /** The selection manager that script functions act on: the one of the front main
        window's selected tab, or null.
    */
    quorvelle_engine::SelectionManager* getFocusedSelectionManager();
}
