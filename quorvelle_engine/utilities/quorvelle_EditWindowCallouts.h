#pragma once

// What control surfaces ask of the application's edit windows. The application defines
// these; the engine tests link stand-ins.

/** Whether the edit windows show the big input level meters (the edit options item
    "Show big input level meters"), and switching them: every main window is then told
    of a look-and-feel change so that it redraws. Message thread.
*/
bool areBigInputLevelMetersShown();
void setBigInputLevelMetersShown (bool);

/** The height of the track area of the current edit's tab; 0 when no tab shows the
    current edit. Message thread.
*/
int getCurrentTrackAreaHeight();
