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

    /** The functions without arguments that edit clips and tracks, size the track list
        and stop or reset playback, in registration order (part of getVoidActions).
    */
    std::vector<std::pair<std::string, std::function<void()>>> getEditingVoidActions();

    /** Adds the functions that take numbers, flags or identifier texts. */
    void addArgumentFunctions (ScriptFunctionMaps&);

    /** Adds the functions that take element objects (tracks, clips, plug-ins) and
        answer questions about them.
    */
    void addElementFunctions (ScriptFunctionMaps&);

    /** The edit tab, in any main window, that shows the application's current edit. */
    EditTab* getCurrentEditTab();

    /** The selection manager that script functions act on: the one of the front main
        window's selected tab, or null.
    */
    quorvelle_engine::SelectionManager* getFocusedSelectionManager();
}
