// Small things every part of the track list shares: the contrast rule, track colours,
// the look-and-feel's own drawing operations, the header text scale and invoking an
// application command.
#pragma once

#include "../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>

namespace TrackViewHelpers
{
    /** sqrt (0.241 r² + 0.691 g² + 0.068 b²) with channels 0..1. */
    float perceivedBrightness (juce::Colour);

    /** Black on colours of brightness 0.6 or more, white on darker ones. */
    juce::Colour contrastingBlackOrWhite (juce::Colour background, float threshold = 0.6f);

    /** The track's own colour when it has one, else the scheme's colour for its kind
        (marker and tempo tracks have their own). Always opaque.
    */
    juce::Colour getTrackColour (const quorvelle_engine::Track&);

    /** The component's look-and-feel as the application's drawing operations, or null. */
    QuorvelleLookAndFeelMethods* getMethods (juce::Component&);

    /** 1.2 while the interface uses its built-in default typeface, else 1. */
    float getDefaultTypefaceScale();

    /** The application's command manager, or null (no application, as in most tests). */
    juce::ApplicationCommandManager* getCommandManager();

    /** Installs another command manager for as long as the object lives (null: none). */
    struct ScopedCommandManager
    {
        explicit ScopedCommandManager (juce::ApplicationCommandManager*);
        ~ScopedCommandManager();
        juce::ApplicationCommandManager* previous;
    };

    /** Invokes the command synchronously; false when there is no command manager or
        no target took it.
    */
    bool invokeCommand (juce::CommandID);

    /** Restarts the edit's undo grouping (made on first use) so that what follows
        becomes one undo step.
    */
    void restartUndoGrouping (quorvelle_engine::Edit&);

    /** Every track of the edit, depth first, sub-tracks included. */
    juce::Array<quorvelle_engine::Track*> getFlatTracks (quorvelle_engine::Edit&);

    /** The edit's time display format, from its "timecodeFormat" and "fps". */
    quorvelle_engine::TimecodeFormat getEditTimeFormat (quorvelle_engine::Edit&);

    /** A time as the edit's time display writes it. */
    juce::String formatTime (quorvelle_engine::Edit&, double time);

    /** The tracks among the selected objects, in selection order. */
    juce::Array<quorvelle_engine::Track*> getSelectedTracks (quorvelle_engine::SelectionManager&);
}
