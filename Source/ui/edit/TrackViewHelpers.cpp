// Small things every part of the track list shares.
#include "TrackViewHelpers.h"

#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace TrackViewHelpers
{
    // The weights add up to 1, so black gives 0 and white gives 1. Pure green comes out at about
    // 0.83, pure red at 0.49 and pure blue at 0.26, so equally saturated colours can fall on
    // different sides of a threshold. Alpha is ignored.
    float perceivedBrightness (juce::Colour c)
    {
        const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    }

    // A brightness equal to the threshold gets black. With a threshold of 0.5, pure red (0.49)
    // gets white and pure green (0.83) gets black.
    juce::Colour contrastingBlackOrWhite (juce::Colour background, float threshold)
    {
        return perceivedBrightness (background) >= threshold ? juce::Colours::black : juce::Colours::white;
    }

    namespace
    {
        // A colour stored in the track wins over the scheme's defaults. The result is opaque on
        // each path, which the tint in getTrackColour builds on.
        juce::Colour getOwnTrackColour (const quorvelle_engine::Track& t)
        {
            const juce::String text = t.colour.get();

            // The alpha is forced because a stored string of six hex digits, such as "ff0000",
            // parses with an alpha of 0 and would be invisible.
            if (text.isNotEmpty())
                return juce::Colour::fromString (text).withAlpha (1.0f);

            // The <= relies on the order of the track type enum: a type inserted before
            // timecodeMarkerTrack gets this background too.
            if (t.type == quorvelle_engine::Track::tempoTrack || t.type <= quorvelle_engine::Track::timecodeMarkerTrack)
                return schemeColours.tempoAndMarkerTrackBackground.withAlpha (1.0f);

            return schemeColours.defaultTrackColour.withAlpha (1.0f);
        }
    }

    juce::Colour getTrackColour (const quorvelle_engine::Track& t)
    {
        const auto colour = getOwnTrackColour (t);

        // A track that a control surface's bank shows is tinted with the surfaces' colour,
        // faintly, so that its own colour still shows through.
        if (auto* surfaces = quorvelle_engine::ExternalControllerManager::getInstanceIfExists())
        {
            // A negative index skips the tint, so it never reaches the surface manager.
            const int index = t.getIndexInEditTrackList();

            // 0x33 is 51 of 255, a fifth: an own channel of 200 under a surface channel of 100
            // ends up at 180.
            if (index >= 0 && surfaces->isFollowing (t.edit) && surfaces->shouldTrackBeColoured (index))
                return colour.overlaidWith (surfaces->getTrackColour (index).withAlpha ((juce::uint8) 0x33));
        }

        return colour;
    }

    // Null when the component's look and feel does not implement these methods, so callers must
    // check the result.
    QuorvelleLookAndFeelMethods* getMethods (juce::Component& c)
    {
        return dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel());
    }

    float getDefaultTypefaceScale()
    {
        if (auto* lf = LookAndFeelInstances::getInstanceWithoutCreating())
            return lf->isUsingDefaultTypeface() ? 1.2f : 1.0f;

        return 1.0f;
    }

    static juce::ApplicationCommandManager* installedManager = nullptr;
    // Kept apart from the pointer so that an installed null manager differs from none installed.
    static bool managerInstalled = false;

    // An installed manager takes precedence over the app's, even when it is null. Without either,
    // the result is null.
    juce::ApplicationCommandManager* getCommandManager()
    {
        if (managerInstalled)
            return installedManager;

        if (auto* app = QuorvelleApp::getApp())
            return &app->getCommandManager();

        return nullptr;
    }

    // The initialiser saves the current manager before the body overwrites it. Nested scopes must
    // end in reverse order.
    ScopedCommandManager::ScopedCommandManager (juce::ApplicationCommandManager* m)
        : previous (managerInstalled ? installedManager : nullptr)
    {
        installedManager = m;
        managerInstalled = true;
    }

    ScopedCommandManager::~ScopedCommandManager()
    {
        installedManager = previous;
        // With no earlier manager to go back to, lookups turn to the app again.
        managerInstalled = previous != nullptr;
    }

    // The false makes the call synchronous: the command has run by the time this returns. Without
    // a manager nothing runs and the result is false.
    bool invokeCommand (juce::CommandID id)
    {
        if (auto* m = getCommandManager())
            return m->invokeDirectly (id, false);

        return false;
    }

    void restartUndoGrouping (quorvelle_engine::Edit& edit)
    {
        edit.restartUndoTransactionTimer();
    }

    juce::Array<quorvelle_engine::Track*> getFlatTracks (quorvelle_engine::Edit& edit)
    {
        return edit.getAllTracks (true);
    }

    // Read from the edit's state on each call, so a changed format or frame rate shows at the next
    // formatting.
    quorvelle_engine::TimecodeFormat getEditTimeFormat (quorvelle_engine::Edit& edit)
    {
        return quorvelle_engine::TimecodeFormat::fromEditSettings (edit.state.getProperty (ModelIds::timecodeFormat).toString(),
                                                                   edit.state.getProperty (ModelIds::fps));
    }

    juce::String formatTime (quorvelle_engine::Edit& edit, double time)
    {
        return quorvelle_engine::TimecodeFormat::getBarsBeatsString (getEditTimeFormat (edit), edit.getTempoSequence(), false, time);
    }

    juce::Array<quorvelle_engine::Track*> getSelectedTracks (quorvelle_engine::SelectionManager& sm)
    {
        return sm.getSelectedObjects().getItemsOfType<quorvelle_engine::Track>();
    }
}
