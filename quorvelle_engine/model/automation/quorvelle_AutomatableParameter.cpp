/*
 * Keeps one parameter's live value in step with the state tree, its automation curve, a modulating
 * LFO and whatever listens to it. Changes enter through setParameter, where hand moves are
 * written, recorded and announced at once, while automated ones reach the stored property later on
 * the message thread. Edits to the tree, including undo and redo, come back through the value tree
 * callbacks, which either take over the property's value or ask the owning element for a deferred
 * rebuild of its playback tables. The discrete variant at the end converts between values, state
 * numbers and labels.
 */
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

//==============================================================================
/** Writes values set by automation into the attached property later, on the message
    thread and without undo.
*/
struct AutomatableParameter::AttachedValue  : public juce::AsyncUpdater
{
    AttachedValue (AutomatableParameter& p, juce::CachedValue<float>& v) : parameter (p), value (v) {}
    // A write still pending here would otherwise be delivered to a destroyed object.
    ~AttachedValue() override   { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        // The value is read when the update runs, not when it was triggered, so a burst of
        // automated changes ends in one write of the latest value.
        const float current = parameter.getCurrentValue();

        if (value.get() != current)
        {
            // The property follows the parameter here, not the other way round: while this
            // write is announced, the tree callback must not set the parameter back to a
            // value that automation may already have moved on from.
            const juce::ScopedValueSetter<bool> svs (writingAutomatedValue, true);
            value.setValue (current, nullptr);
        }
    }

    AutomatableParameter& parameter;
    // A reference, not a copy: the cached value handed to attachToCurrentValue must outlive this
    // object.
    juce::CachedValue<float>& value;
    bool writingAutomatedValue = false;
};

//==============================================================================
AutomatableParameter::AutomatableParameter (const juce::String& id, const juce::String& name,
                                            AutomatableEditElement& ownerElement, float minimum, float maximum)
    : paramID (id), valueRange (minimum, maximum), owner (ownerElement), parameterName (name),
      parentState (ownerElement.getElementState())
{
    CRASH_TRACER;
    juce::ValueTree curveState;

    // There is no early exit, so if several curves carry this parameter's name the last one is
    // used. With none, the curve starts from an invalid tree.
    for (const auto& child : parentState)
        if (child.hasType (ModelIds::AUTOMATIONCURVE) && child.getProperty (ModelIds::name).toString() == paramID)
            curveState = child;

    curve = AutomationCurve (parentState, curveState);

    // A stored point at an infinite or undefined time, or with such a value, cannot be
    // drawn, played or moved; it goes before the curve has an owner, so without undo.
    if (curveState.isValid())
        curve.removeUnreadablePoints();

    curve.setOwnerParameter (this);
    curve.state.setProperty (ModelIds::name, paramID, nullptr);

    // Default text has three decimals, so 0.12345 shows as 0.123 and does not survive a round
    // trip. Text that holds no number reads back as 0.
    valueToStringFunction = [] (float v)                  { return juce::String ((double) v, 3); };
    stringToValueFunction = [] (const juce::String& s)    { return (float) s.getDoubleValue(); };

    // One listener on the element's state also hears changes in its children, so the curve and the
    // automation source need none of their own. It is added after the name is set above, which
    // keeps that write from calling back into a half-built parameter.
    parentState.addListener (this);

    if (getAutomationSourceID().isValid())
        loadFinishedCallback = std::make_unique<Edit::LoadFinishedCallback<AutomatableParameter>> (*this, getEdit());
}

AutomatableParameter::~AutomatableParameter()
{
    // Listeners are told first, while the parameter is still whole. The tree listeners go before
    // the attached value because valueTreePropertyChanged uses it.
    notifyListenersOfDeletion();
    loadFinishedCallback.reset();
    parentState.removeListener (this);

    if (attachedTree.isValid())
        attachedTree.removeListener (this);

    attachedValue.reset();

    // The recorder was given a reference to this parameter when recording began, so it has to hear
    // of the deletion.
    if (isRecording.load())
        if (auto* recorder = getAutomationRecordManagerIfExists (getEdit()))
            recorder->parameterBeingDeleted (*this);
}

juce::String AutomatableParameter::getSelectableDescription()
{
    return juce::translate ("Automation Parameter");
}

Edit& AutomatableParameter::getEdit() const noexcept   { return owner.getEdit(); }

juce::String AutomatableParameter::getPluginAndParamName() const
{
    auto* plugin = dynamic_cast<AudioFilter*> (&owner);
    auto* owningLFO = plugin == nullptr ? dynamic_cast<LFO*> (&owner) : nullptr;

    if (plugin != nullptr)
        return plugin->getName() + " >> " + getParameterName();

    if (owningLFO != nullptr)
    {
        // The wave is stored as a float and rounded to an index: 1.6 gives 2. A non-finite value
        // must not be cast to int, so it becomes -1, and an index outside the list leaves the
        // parentheses empty.
        const auto waveNames = LFO::getWaveNames();
        const float w = owningLFO->wave.get();
        const int waveIndex = std::isfinite (w) ? (int) std::nearbyint (w) : -1;

        return owningLFO->getName() + " (" + (juce::isPositiveAndBelow (waveIndex, waveNames.size()) ? waveNames[waveIndex] : juce::String())
                 + ")" + " >> " + getParameterName();
    }

    return getParameterName();
}

juce::String AutomatableParameter::getFullName() const
{
    Track* track = nullptr;

    if (auto* plugin = dynamic_cast<AudioFilter*> (&owner))
        track = getEdit().getTrackContainingFilter (plugin);
    else if (auto* owningLFO = dynamic_cast<LFO*> (&owner))
        track = getEdit().getTrackContainingLFO (owningLFO);

    // The track as the track list names it: a track without a name of its own is
    // "Track 2" and the like, never an empty text.
    if (track != nullptr)
        return track->getName() + " >> " + getPluginAndParamName();

    return getPluginAndParamName();
}

//==============================================================================
void AutomatableParameter::setParameter (float newValue, bool fromAutomation)
{
    // A non-finite value becomes the start of the range; others are limited to it and then
    // snapped. The comparison below therefore works on the value that would really be stored, and
    // a change too small to leave the current state does nothing.
    float v = valueRange.clipValue (std::isfinite (newValue) ? newValue : valueRange.getStart());
    v = snapToState (v);

    if (v == getCurrentValue())
        return;

    // Runs before the new value is stored, so getCurrentValue still gives the old one during this
    // call.
    parameterChanged (fromAutomation, v);

    if (fromAutomation)
    {
        NovationAutomap::parameterChanged (*this);
        currentValue.store (v);

        // Writing the property here would announce a tree change from inside playback, so it is
        // left to the message thread. This path also skips curveHasChanged, so automation does not
        // set off rebuilds of its own tables.
        if (attachedValue != nullptr)
            attachedValue->triggerAsyncUpdate();

        return;
    }

    // Stamps the time of the hand move, which lets the owner hold back its automation for a short
    // while and not undo it.
    owner.noteChangedByHand();
    curveHasChanged();

    if (auto* transport = getEdit().getTransport())
    {
        if (auto* context = transport->playbackContext.get(); context != nullptr && ! transport->userDragging)
        {
            auto& ph = context->playHead;
            auto* recorder = getAutomationRecordManagerIfExists (getEdit());
            double time = 0.0;
            bool moving = false;

            {
                // Speed, dragging and position are read under one lock so that they belong to the
                // same moment. The lock is released before the recorder is called.
                const juce::ScopedLock sl (ph.lock);
                moving = ph.speed != 0.0 && ! ph.userDragging;
                time = moving ? ph.getPosition() : 0.0;
            }

            if (moving && recorder != nullptr && recorder->isWritingAutomation())
            {
                // The first change of a pass also posts the value held before the move, giving the
                // recording its starting level. This relies on currentValue being stored further
                // down; storing it earlier would post the new value twice.
                if (! isRecording.load())
                {
                    isRecording = true;
                    recorder->postFirstAutomationChange (*this, getCurrentValue());
                }

                recorder->postAutomationChange (*this, time, v);
            }
            else if (curve.getNumPoints() == 1)
            {
                curve.movePoint (0, curve.getPointTime (0), v, false);
            }
        }
    }

    currentValue.store (v);

    if (attachedValue != nullptr)
    {
        // The hand change is written right now, through the cached value's own undo manager, so a
        // pending write without undo is no longer wanted. The assignment calls back into
        // valueTreePropertyChanged, which stores the same value again.
        attachedValue->cancelPendingUpdate();

        if (attachedValue->value.get() != v)
            attachedValue->value = v;
    }
}

// Also called for hand moves that leave the curve alone, so the owner's timer matters: a burst of
// calls leads to one rebuild.
void AutomatableParameter::curveHasChanged()
{
    owner.triggerDeferredCurveUpdate();
    NovationAutomap::parameterChanged (*this);

    // The edit makes its mapping table when it initialises; MIDI learn binds what moved.
    if (auto* mappings = getParameterControlMappingsIfExists (getEdit()))
        mappings->getChangeHandler().parameterChanged (*this);

    listeners.call ([] (Listener& l) { l.curveHasChanged(); });
}

void AutomatableParameter::attachToCurrentValue (juce::CachedValue<float>& v)
{
    CRASH_TRACER;

    // The listener on parentState belongs to the constructor and must survive a second attachment,
    // so just a separate tree is released here and listened to below.
    if (attachedTree.isValid() && attachedTree != parentState)
        attachedTree.removeListener (this);

    // A stored value outside the range (a damaged or hand-edited file) is taken limited.
    const float stored = v.get();
    // The limit applies to the live value alone; the property is not rewritten here. With a range
    // of 0 to 1, a stored 7 is taken as 1 and an infinite value as 0.
    currentValue.store (valueRange.clipValue (std::isfinite (stored) ? stored : valueRange.getStart()));
    attachedValue = std::make_unique<AttachedValue> (*this, v);
    attachedTree = v.getValueTree();

    if (attachedTree != parentState)
        attachedTree.addListener (this);
}

//==============================================================================
juce::ValueTree AutomatableParameter::getAutomationSourceTree() const
{
    // The first source naming this parameter wins.
    for (const auto& child : parentState)
        if (child.hasType (ModelIds::AUTOMATIONSOURCE) && child.getProperty (ModelIds::paramName).toString() == paramID)
            return child;

    return {};
}

ProjectItemID AutomatableParameter::getAutomationSourceID() const
{
    auto source = getAutomationSourceTree();

    if (! source.isValid())
        return {};

    return ProjectItemID::fromString (source.getProperty (ModelIds::lfoSource).toString());
}

void AutomatableParameter::setAutomationSource (LFO* lfo)
{
    // An LFO may not modulate its own parameters; the request is ignored and an existing source
    // stays.
    if (lfo != nullptr && &owner == static_cast<AutomatableEditElement*> (lfo))
        return;

    auto* um = &getEdit().getUndoManager();
    auto source = getAutomationSourceTree();

    if (lfo != nullptr)
    {
        if (! source.isValid())
        {
            source = juce::ValueTree (ModelIds::AUTOMATIONSOURCE);
            // The name is set before the child is added because valueTreeChildAdded matches on it.
            // It needs no undo step, since undoing the addition takes the whole child away.
            source.setProperty (ModelIds::paramName, paramID, nullptr);
            parentState.addChild (source, -1, um);
        }

        source.setProperty (ModelIds::lfoSource, lfo->itemID.toString(), um);
        lfo->changed();
    }
    else if (source.isValid())
    {
        parentState.removeChild (source, um);
    }
}

LFO* AutomatableParameter::getAutomationSource() const
{
    const auto id = getAutomationSourceID();

    if (! id.isValid())
        return nullptr;

    auto* lfo = dynamic_cast<LFO*> (getEdit().findEditElementForID (id));

    // The stored ID can name something that is gone, is not an LFO, is the owner itself or is no
    // longer in the edit. These cases count as having no source, though the source tree remains.
    if (lfo == nullptr || &owner == static_cast<AutomatableEditElement*> (lfo) || ! lfo->isInEdit())
        return nullptr;

    return lfo;
}

ProjectItemID AutomatableParameter::getOwnerID() const
{
    if (auto* f = dynamic_cast<AudioFilter*> (&owner))
        return f->itemID;

    if (auto* lfo = dynamic_cast<LFO*> (&owner))
        return lfo->itemID;

    return {};
}

void AutomatableParameter::updateAutomationSource()
{
    // The owner's rebuild finds the LFO the source names and drives the parameter by it.
    owner.triggerDeferredCurveUpdate();
}

void AutomatableParameter::editFinishedLoading()
{
    // A rebuild whose timer fires during loading is skipped by updateCurvePointsNow, so it is
    // asked for again here.
    updateAutomationSource();
}

//==============================================================================
void AutomatableParameter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Trees compare by identity, not content. The ancestor test catches edits to the points, which
    // are children of the curve.
    if (tree == curve.state || tree.isAChildOf (curve.state))
    {
        curveHasChanged();
    }
    else if (tree.hasType (ModelIds::AUTOMATIONSOURCE) && tree.getParent() == parentState
              && tree.getProperty (ModelIds::paramName).toString() == paramID)
    {
        updateAutomationSource();
    }
    else if (attachedValue != nullptr && tree == attachedTree && property == attachedValue->value.getPropertyID())
    {
        // An undo, a redo or another writer changed the property: taken as it is.
        attachedValue->value.forceUpdateOfCachedValue();

        // For an outside write the property leads and the live value follows. During the
        // parameter's own delayed write it is skipped, since automation may have moved from 0.4 to
        // 0.5 while 0.4 was being announced.
        if (! attachedValue->writingAutomatedValue)
            currentValue.store (attachedValue->value.get());
    }
}

void AutomatableParameter::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == curve.state)
    {
        curveHasChanged();
    }
    else if (parent == parentState)
    {
        if (child.hasType (ModelIds::AUTOMATIONCURVE) && child.getProperty (ModelIds::name).toString() == paramID)
        {
            // A different tree under the same name, for example one put in by another writer,
            // replaces the one held, so that later point edits are recognised as this curve's.
            const bool isNewContent = child != curve.state;
            curve.state = child;

            // The curve's first point was added before the element joined the owner's
            // state, so this is where its listeners hear of it.
            if (child.getNumChildren() > 0 || isNewContent)
                curveHasChanged();
        }
        else if (child.hasType (ModelIds::AUTOMATIONSOURCE) && child.getProperty (ModelIds::paramName).toString() == paramID)
        {
            updateAutomationSource();
        }
    }
}

void AutomatableParameter::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child has already lost its parent when this is called, so the parent argument is what
    // gets tested.
    if (parent == curve.state)
        curveHasChanged();
    else if (parent == parentState && child.hasType (ModelIds::AUTOMATIONSOURCE)
              && child.getProperty (ModelIds::paramName).toString() == paramID)
        updateAutomationSource();
}

void AutomatableParameter::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == curve.state)
        curveHasChanged();
}

//==============================================================================
float DiscreteLabelledParameter::getValueForState (int i) const
{
    if (numStates == 0)
        return 0.0f;

    const auto range = getValueRange();

    if (numStates == 1)
        return range.getStart();

    // States are spread evenly with both ends included: five states over 0 to 1 put state 3 at
    // 0.75. One state has no spacing to divide by, hence the return above.
    return range.getStart() + range.getLength() * (float) i / (float) (numStates - 1);
}

int DiscreteLabelledParameter::getStateForValue (float v) const
{
    const auto range = getValueRange();

    if (numStates == 0 || range.getLength() == 0.0f)
        return 0;

    // The inverse of getValueForState, rounded to the nearest state: with five states over 0 to 1,
    // 0.6 gives 2.4 and so state 2. The result is not limited, so 1.5 gives 6 and callers must
    // check it.
    return (int) std::nearbyint ((v - range.getStart()) * (float) (numStates - 1) / range.getLength());
}

juce::String DiscreteLabelledParameter::getLabelForValue (float v) const
{
    const int s = getStateForValue (v);

    // Catches the out-of-range states that getStateForValue can return; such values get an empty
    // label.
    if (s >= 0 && s < getNumberOfStates())
        return labels[s];

    return {};
}

float DiscreteLabelledParameter::snapToState (float v) const
{
    const int s = juce::jlimit (0, std::max (0, getNumberOfStates() - 1), (int) std::nearbyint (v));
    return getValueForState (s);
}

} // namespace quorvelle_engine
