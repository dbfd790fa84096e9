// The registrations of the plug-in panel classes.
#pragma once

/** Registers each built-in plug-in's panel class for its plug-in type, once (later
    calls do nothing). Message thread.
*/
void registerPluginPanelClasses();
