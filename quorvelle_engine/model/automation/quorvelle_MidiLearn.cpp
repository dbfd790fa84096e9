// The MIDI-learn mode and its listeners, and the hand-over of a chosen controller action to the current edit.
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

JUCE_IMPLEMENT_SINGLETON (MidiLearn)

MidiLearn::~MidiLearn()
{
    // Resets the static pointer, so that getInstanceWithoutCreating() returns null from now on and
    // listeners destroyed later skip their removal.
    clearSingletonInstance();
}

MidiLearn::Listener::Listener()
{
    getInstance()->listeners.addIfNotAlreadyThere (this);
}

MidiLearn::Listener::~Listener()
{
    // At shutdown the singleton may have gone first; it is never made again for this.
    if (auto* m = getInstanceWithoutCreating())
        m->listeners.removeFirstMatchingValue (this);
}

template <typename Callback>
void MidiLearn::callListeners (Callback&& callback)
{
    // The count is read again after each call: a listener may remove itself (or others).
    for (int i = listeners.size(); --i >= 0;)
    {
        // With three listeners, the call at index 2 may remove two of them; index 1 is then past
        // the end and is skipped, and the round goes on at 0.
        if (i >= listeners.size())
            continue;

        callback (*listeners.getUnchecked (i));
    }
}

bool MidiLearn::isActive() noexcept
{
    // Asking for the mode must not create the singleton, since that belongs to the message thread.
    // The flag is atomic, so other threads can read it.
    if (auto* m = getInstanceWithoutCreating())
        return m->active.load();

    return false;
}

void MidiLearn::setActive (bool shouldBeActive)
{
    auto* m = getInstance();
    // Stored before the listeners are called, so one that asks isActive() from its callback
    // already sees the new mode.
    m->active = shouldBeActive;
    m->callListeners ([shouldBeActive] (Listener& l) { l.midiLearnStatusChanged (shouldBeActive); });
    SelectionManager::refreshAllPropertyPanels();
}

void MidiLearn::assignmentChanged (AssignmentChangeType type)
{
    getInstance()->callListeners ([type] (Listener& l) { l.midiLearnAssignmentChanged (type); });
}

void MidiLearn::handleMenuResult (int actionID)
{
    // A popup menu returns 0 when it is dismissed without a choice, so such results end here.
    if (! isActive() || actionID <= 0)
        return;

    // Without an active edit the choice is dropped silently.
    if (auto* edit = getActiveEdit())
        getParameterControlMappings (*edit).getChangeHandler().setPendingAction (actionID);
}

//==============================================================================
namespace
{
    /** The first active controller whose surface takes learnt assignments. */
    ExternalController* findLearningController()
    {
        // Does not create the manager just to search it; with no manager there is no controller.
        if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
            for (auto* c : surfaces->getControllers())
                if (c->supportsMidiLearn && c->isActive())
                    return c;

        return nullptr;
    }

    // The actions that come in one numbered item per parameter control.
    constexpr int parameterActionBase = 1600, selectClipActionBase = 1900, selectFilterActionBase = 2000;
}

int MidiLearn::getFaderIndex (const MidiAssignable& assignable)
{
    auto* track = assignable.getTrack();

    if (track == nullptr)
        return -1;

    auto* controller = findLearningController();

    if (controller == nullptr)
        return -1;

    // Turns the track's place in the edit into a fader position within the controller's current
    // bank. A track on channel 10 with a bank starting at 8 is fader 2; with 8 channels, channel
    // 17 would be 9, outside the bank, so the result is -1.
    const int channel = ExternalControllerManager::getInstance().mapTrackNumToChannelNum (track->getIndexInEditTrackList())
                          - controller->channelStart;

    return juce::isPositiveAndBelow (channel, controller->surface->numChannels) ? channel : -1;
}

void MidiLearn::buildMenu (const MidiAssignable& assignable, juce::PopupMenu& menu)
{
    for (auto& a : assignable.getAssignments())
    {
        // These three ids are the first of a run, with one id per parameter control. The item
        // number starts at 1 but the id offset at 0, so "Parameter #3" has the id 1602. Without a
        // learning controller the number of controls is unknown and the entry is left out.
        if (a.id == parameterActionBase || a.id == selectClipActionBase || a.id == selectFilterActionBase)
        {
            if (auto* controller = findLearningController())
            {
                const auto word = a.id == parameterActionBase ? TRANS ("Parameter") : TRANS ("Track");
                juce::PopupMenu sub;

                for (int k = 1; k <= controller->surface->numParameterSlots; ++k)
                    sub.addItem (a.id + k - 1, word + " #" + juce::String (k));

                menu.addSubMenu (a.name, sub);
            }
        }
        else
        {
            menu.addItem (a.id + (assignable.getTrack() != nullptr ? getFaderIndex (assignable) : 0), a.name);
        }
    }
}

void MidiAssignable::addAssignment (const juce::String& name, int id)
{
    // The id is what the menu returns for a choice, so two entries sharing one could not be told
    // apart. The first one added stays, along with its name.
    for (auto& a : assignments)
        if (a.id == id)
            return;

    assignments.add ({ name, id });
}

} // namespace quorvelle_engine
