// Copies audio clip fades into the volume automation of their tracks.
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

namespace quorvelle_engine
{

// The plug-ins are tried in list order, so with several volume plug-ins the earliest one is used.
// A track without a plug-in list gives null too.
VolumeAndPanFilter* getVolumePlugin (AudioTrack& track)
{
    if (auto* list = track.getFilterList())
        for (auto* f : list->getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                return v;

    return nullptr;
}

// Shapes the fade as a small curve of its own, running from time 0 to the fade's length, then
// merges that into the track's volume curve between start and end.
void copyFadeToAutomation (AudioClipBase& clip, bool fadeIn, bool removeClipFade)
{
    CRASH_TRACER;

    const double length = juce::jmax (0.0, fadeIn ? clip.getFadeInLength() : clip.getFadeOutLength());
    // A fade-out is counted back from the clip's end: a clip ending at 14 s with a 1.5 s fade-out
    // covers 12.5 s to 14 s.
    const double start = fadeIn ? clip.getStartTime() : clip.getEndTime() - length;
    const double end = start + length;
    const auto problem = TRANS("Could not create automation.") + "\r\n\r\n";

    if (! (length > 0.0))
    {
        showBubbleMessageError (problem + TRANS("No fade found for this clip"));
        return;
    }

    auto* track = dynamic_cast<AudioTrack*> (clip.getTrack());

    if (track == nullptr)
        return;

    auto* volume = getVolumePlugin (*track);
    auto* param = volume != nullptr ? volume->volumeParameter.get() : nullptr;

    if (param == nullptr)
    {
        showBubbleMessageError (problem + TRANS("No volume filter was found for this track, please insert one and try again"));
        return;
    }

    auto& curve = param->getCurve();

    // Nothing has been changed up to here, so cancelling leaves both the automation and the clip's
    // fade as they were.
    if (countPointsInRange (curve, start, end) > 0
         && ! showOkCancelBoxAsync (TRANS("Overwrite Existing Automation?"),
                                    TRANS("There is already automation in this region, applying the curve will overwrite it. Is this OK?")))
        return;

    // The level is read at the fade's loud end, and before the merge replaces the points there. A
    // level of 0.8 gives low 0 and span 0.8, so the fade runs between 0 and 0.8.
    const float level = curve.getValueAt (fadeIn ? end : start);
    const float low = juce::jmin (level, 0.0f);
    const float span = juce::jmax (level, 0.0f) - low;
    const int shape = (int) clip.state.getProperty (fadeIn ? ModelIds::fadeInType : ModelIds::fadeOutType, 1);

    juce::ValueTree points (ModelIds::AUTOMATIONCURVE);

    auto addPoint = [&points] (double t, float v)
    {
        points.appendChild (AutomationCurve::createPointState (t, v, 0.0f), nullptr);
    };

    // Type 1, the default, and any type outside 2 to 4 become a straight line, for which two
    // points are enough.
    if (shape < 2 || shape > 4)
    {
        addPoint (0.0, fadeIn ? low : span);
        addPoint (length, fadeIn ? span : low);
    }
    else
    {
        const float ninth = 0.11111111f;
        const double halfPi = juce::MathConstants<double>::halfPi;

        for (int i = 0; i < 10; ++i)
        {
            const double step = i / 9.0;
            // A fade-out walks the same shape backwards: x starts at 1, the full level, and falls
            // to 0.
            const double x = fadeIn ? step : 1.0 - step;
            double g;

            if (shape == 2)
            {
                // Rises quickly, then flattens: a third of the way in, the gain is already sin 30°
                // = 0.5.
                g = std::sin (x * halfPi);
            }
            else if (shape == 3)
            {
                // Starts slowly: the gain reaches 0.5 only at x = 2/3, where the cosine is 0.5.
                g = 1.0 - std::cos (x * halfPi);
            }
            else
            {
                // Nine steps of the angle make a quarter turn. The gain moves from the slow cosine
                // shape to the fast sine shape as a fade-in proceeds; at i = 3 it is 0.134 * 2/3 +
                // 0.5 * 1/3, about 0.26.
                const double a = fadeIn ? i * 0.17453294 : halfPi - i * 0.17453294;
                g = fadeIn ? (1.0 - std::cos (a)) * (1.0 - step) + std::sin (a) * step
                           : (1.0 - std::cos (a)) * step + std::sin (a) * (1.0 - step);
            }

            addPoint (i * ninth * length, (float) (low + span * g));
        }
    }

    const AutomationCurve fadeCurve ({}, points);
    curve.mergeOtherCurve (fadeCurve, true, true, start, end, 0.0, 0.0);

    // The window ends before the second point of a curved fade, which lies at a ninth of the
    // length.
    if (fadeIn && countPointsInRange (curve, 0.0, start + 0.09 * length) == 2)
    {
        curve.state.removeChild (0, &param->getEdit().getUndoManager());
        curve.checkParentState();
    }

    // Cleared only now, since the length and type were read from the clip above. A fade left in
    // place would act on top of the automation.
    if (removeClipFade)
    {
        if (fadeIn)  clip.setFadeIn (0.0);
        else         clip.setFadeOut (0.0);
    }

    // The track shows the curve the fade went into.
    track->setCurrentAutoParam (param);

    // The copy settles into an undo step of its own.
    clip.edit.restartUndoTransactionTimer();
}

} // namespace quorvelle_engine
