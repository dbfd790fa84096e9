// The registrations of the track, LFO, parameter and tempo-track item panel classes.
#pragma once

/** Registers the panel classes of tracks, LFOs, automatable parameters, tempo points,
    time signatures and key changes for their objects, once (later calls do nothing).
    Message thread; the properties panels call it before they look a class up.
*/
void registerPropertyPanelClasses();
