// Capturing parameter moves during playback and merging them into the curves at punch-out.
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

AutomationRecordManager::AutomationRecordManager (Edit& e)
    : edit (e)
{
    // Read once here; setGlideLength later changes only this manager's value, not the stored
    // setting.
    glideLength = UserSettings::getInstance().getDouble ("glideLength", 0.0);

    if ((edit.getRole() & Edit::roleNotLiveEdit) == 0)
    {
        // Edits load on pool threads: the transport is only joined with the message
        // manager's lock held.
        const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

        if (mml.lockWasGained())
        {
            edit.getTransportControl().addChangeListener (this);
            // Remembers that the listener was really added. When the lock is not gained, as when
            // the loading thread is told to exit, the destructor has nothing to remove.
            listeningToTransport = true;
        }
    }
}

AutomationRecordManager::~AutomationRecordManager()
{
    if (listeningToTransport)
        if (auto* transport = edit.getTransport())
            transport->removeChangeListener (this);

    // Also clears the isRecording flag of the parameters that still have a recording.
    discardRecordings();
}

//==============================================================================
bool AutomationRecordManager::isReadingAutomation() const
{
    return edit.isReadingAutomation();
}

void AutomationRecordManager::setReadingAutomation (bool b)
{
    if (b == isReadingAutomation())
        return;

    auto viewState = edit.state.getChildWithName (ModelIds::VIEWSTATE);

    if (! viewState.isValid())
    {
        // The view state is created on first need, and like the property below it is written
        // without undo, so switching the mode adds no undo step.
        viewState = juce::ValueTree (ModelIds::VIEWSTATE);
        edit.state.appendChild (viewState, nullptr);
    }

    viewState.setProperty (ModelIds::automationRead, b, nullptr);
    sendChangeMessage();
    tellSurfacesTheModes();
}

void AutomationRecordManager::toggleWritingAutomation()
{
    // Comes before the switch, so moves captured up to now reach their curves instead of being
    // left in the list.
    punchOut (false);
    writingAutomation = ! writingAutomation;
    sendChangeMessage();
    tellSurfacesTheModes();
}

void AutomationRecordManager::tellSurfacesTheModes() const
{
    // Without a manager there is no surface to tell.
    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        surfaces->automationModeChanged (isReadingAutomation(), isWritingAutomation());
}

bool AutomationRecordManager::isRecordingAutomation() const
{
    const juce::ScopedLock sl (lock);
    return ! recordings.isEmpty();
}

//==============================================================================
void AutomationRecordManager::postFirstAutomationChange (AutomatableParameter& p, float originalValue)
{
    // The punch-out itself sets parameters back to their values before recording.
    if (applyingRecordings)
    {
        // No recording is started here, so the parameter must not stay marked as having one.
        p.isRecording = false;
        return;
    }

    auto recording = std::make_unique<ParameterRecording>();
    recording->parameter = &p;
    recording->originalValue = originalValue;

    sendChangeMessage();

    const juce::ScopedLock sl (lock);
    // There is no check for an existing recording of the same parameter. postAutomationChange
    // appends to the first match, so this is to be called once per recording.
    recordings.add (recording.release());
}

void AutomationRecordManager::postAutomationChange (AutomatableParameter& p, double time, float newValue)
{
    const juce::ScopedLock sl (lock);

    // Changes caused by the merge itself must not be captured as new moves.
    if (applyingRecordings)
        return;

    for (auto* r : recordings)
    {
        if (r->parameter == &p)
        {
            r->changes.add ({ time, newValue });
            return;
        }
    }
}

juce::Array<std::pair<double, float>> AutomationRecordManager::getRecordedChanges (const AutomatableParameter& p) const
{
    const juce::ScopedLock sl (lock);

    // The array is copied while the lock is held, so the caller can read it while further changes
    // are posted.
    for (auto* r : recordings)
        if (r->parameter == &p)
            return r->changes;

    return {};
}

void AutomationRecordManager::parameterBeingDeleted (AutomatableParameter& p)
{
    // Recordings hold plain pointers to their parameters, so this must run while the parameter
    // still exists; otherwise a later punch-out would follow a dangling pointer.
    const juce::ScopedLock sl (lock);

    for (int i = recordings.size(); --i >= 0;)
        if (recordings.getUnchecked (i)->parameter == &p)
            recordings.remove (i);
}

void AutomationRecordManager::discardRecordings()
{
    const juce::ScopedLock sl (lock);

    // The flags come first, because clearing the list deletes the recordings that lead to the
    // parameters.
    for (auto* r : recordings)
        r->parameter->isRecording = false;

    recordings.clear (true);
}

//==============================================================================
double AutomationRecordManager::getCurrentPosition() const
{
    // The play head counts while a playback context exists; otherwise the cursor position stored
    // in the view state is used, or 0 when there is none.
    if (auto* transport = edit.getTransport())
        if (auto* context = transport->playbackContext.get())
            return context->playHead.getPosition();

    auto viewState = edit.state.getChildWithName (ModelIds::VIEWSTATE);
    return viewState.getProperty (ModelIds::cursorpos, 0.0);
}

void AutomationRecordManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* transport = edit.getTransport();

    if (transport == nullptr || source != transport)
        return;

    const bool playing = transport->playing || transport->recording;

    // The transport also sends messages for other changes, so only a change of this state is acted
    // on. Going from playing to recording leaves it true and does not punch out.
    if (playing == wasPlaying)
        return;

    wasPlaying = playing;

    if (! playing)
        punchOut (false);

    // Must follow the punch-out, or the take would be lost on stopping. On starting, it drops
    // whatever was captured before playback.
    discardRecordings();
}

void AutomationRecordManager::punchOut (bool toEnd)
{
    CRASH_TRACER;
    juce::OwnedArray<ParameterRecording> toApply;

    // The recordings are taken out under the lock and merged outside it, so that a change
    // posted meanwhile from another thread never waits for the curve writes.
    {
        const juce::ScopedLock sl (lock);
        toApply.swapWith (recordings);
    }

    if (toApply.isEmpty())
        return;

    // Stays set until the method returns, so parameter changes made by the merge are neither
    // recorded nor appended.
    const juce::ScopedValueSetter<bool> svs (applyingRecordings, true);

    for (auto* r : toApply)
    {
        const double now = getCurrentPosition();
        double end = now;

        if (toEnd)
        {
            auto& curve = r->parameter->getCurve();
            const int num = curve.getNumPoints();
            const double lastPointTime = num > 0 ? curve.getPointTime (num - 1) : 0.0;
            // The end lies at least 1 s behind the last point, so the merge covers the whole rest
            // of the curve. With the last point at 30 and the position at 12 it is 31; with the
            // position at 40 it is 40.
            end = std::max (lastPointTime + 1.0, now);
        }

        edit.restartUndoTransactionTimer();
        applyChangesToParameter (*r, end, toEnd);
        r->parameter->isRecording = false;
    }

    toApply.clear (true);
    sendChangeMessage();
}

// Works in two stages: the captures are first sorted into temporary curves, one per loop pass, and
// these are then merged in order, so a later pass overwrites an earlier one where they overlap.
void AutomationRecordManager::applyChangesToParameter (ParameterRecording& recording, double endTime, bool toEnd)
{
    auto& parameter = *recording.parameter;
    auto& curve = parameter.getCurve();
    const auto range = parameter.getValueRange();

    // The temporary curves belong to no edit: their points are written without undo, so
    // that the punch-out's undo step holds only the changes of the parameter's own curve.
    struct TemporaryCurve
    {
        explicit TemporaryCurve (AutomatableParameter& p)
            : curve ({}, juce::ValueTree (ModelIds::AUTOMATIONCURVE))
        {
            curve.state.setProperty (ModelIds::name, p.paramID, nullptr);
            curve.setOwnerParameter (&p);
        }

        void add (double t, float v)
        {
            int index = curve.getNumPoints();

            // A new point goes behind those with the same time, which keeps an old and new value
            // pair in the order of a step. With points at 1, 2 and 2, a point at 2 gets index 3
            // and one at 1.5 gets index 1.
            while (index > 0 && curve.getPointTime (index - 1) > t)
                --index;

            curve.state.addChild (AutomationCurve::createPointState (t, v, 0.0f), index, nullptr);
        }

        AutomationCurve curve;
    };

    juce::OwnedArray<TemporaryCurve> passes;
    passes.add (new TemporaryCurve (parameter));

    const auto changes = recording.changes;

    for (int i = 0; i < changes.size(); ++i)
    {
        const double t = changes.getReference (i).first;
        const float v = changes.getReference (i).second;

        // A jump back of more than 0.1 s is the transport looping: a new pass begins.
        if (i > 0 && t < changes.getReference (i - 1).first - 0.1 && passes.getLast()->curve.getNumPoints() > 0)
            passes.add (new TemporaryCurve (parameter));

        // After changes at 3.0 and 3.5, one at 1.0 starts a second pass, while one at 3.45 stays
        // in this pass and is sorted in by add().
        auto& pass = *passes.getLast();
        // The first change starts from the parameter's existing curve, later ones from what the
        // pass holds so far.
        const float oldValue = i == 0 ? curve.getValueAt (t) : pass.curve.getValueAt (t);
        const float newValue = parameter.snapToState (v);

        if (parameter.isDiscrete())
        {
            // Two points at one time make a step; with the new value alone, the curve would slide
            // through the states between.
            pass.add (t, oldValue);
            pass.add (t, newValue);
        }
        else
        {
            // Larger jumps get a point with the old value and so become steps, smaller ones become
            // ramps. In a range of length 2 the limit is 0.42: 0.5 to 1.0 is a step, 0.5 to 0.8 a
            // ramp. For the first change the old value sits a microsecond earlier, which also
            // moves the start of the merge there.
            if (std::abs (oldValue - newValue) > stepThreshold * range.getLength())
                pass.add (i == 0 ? t - 1.0e-6 : t, oldValue);

            pass.add (t, newValue);
        }
    }

    // A recording without changes leaves one empty pass, which has no first point for the loop
    // below to read.
    if (passes.getLast()->curve.getNumPoints() == 0)
        passes.removeLast();

    const bool simplifyAfterRecording = GlobalFunctions::getProperty ("simplifyAfterRecording", true);

    for (int k = 0; k < passes.size(); ++k)
    {
        auto& source = passes.getUnchecked (k)->curve;
        const double start = source.getPointTime (0);
        // Only the last pass runs on to the punch-out. With passes of 2 to 8 and 1.5 to 4 and a
        // punch-out at 5, the first covers 2 to 8 and the second then 1.5 to 5, so 5 to 8 keeps
        // the first pass, apart from the glide.
        const double end = k == passes.size() - 1 ? endTime : source.getPointTime (source.getNumPoints() - 1);

        // With no points in the curve, the value from before the move is known only to the
        // recording, so the parameter is put back to it ahead of the merge.
        if (curve.getNumPoints() == 0)
            parameter.setParameter (recording.originalValue, false);

        // The start is passed twice because the pass uses the edit's own times; pasteCurveSection
        // passes 0.0 there, as its sections count from 0.
        curve.mergeOtherCurve (source, false, toEnd, start, end + glideLength, start, glideLength);

        // The range is widened by 1 ms on both sides so that it takes in points lying right at its
        // ends.
        if (simplifyAfterRecording)
            curve.simplify (start - 0.001, end + glideLength + 0.001, 0.01, 0.002f);
    }
}

} // namespace quorvelle_engine
