// The one place where the application's panel classes enter the registry of selectable
// classes, in their fixed order.
#pragma once

#include <juce_core/juce_core.h>

/** Makes every panel class registration of the application, in the fixed order; a
    second call does nothing. The registry has no lock, so this runs on the message
    thread at start-up, before any window or selection exists. The registrations live
    until unregisterPanelClasses, or until the framework shuts down.
*/
void registerPanelClasses();

/** Removes the registrations, the last first; objects of their types then have no class. */
void unregisterPanelClasses();

/** The number of registrations made now. */
int getNumPanelClassRegistrations();
