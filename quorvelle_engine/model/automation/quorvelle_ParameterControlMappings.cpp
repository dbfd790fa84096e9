// Loading, saving, learning and playing the edit's MIDI controller mappings.
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Keeps an edit's table of MIDI controllers bound to automatable parameters, reads and writes it
// as a ValueTree, and applies incoming controller values. The table is four parallel arrays
// (controller id, channel, parameter, full name), so code that adds or removes a row must change
// all four while holding the lock. A value enters through sendChange, which remembers it, may
// trigger handleAsyncUpdate for learning, and otherwise sets the parameters mapped to it. Learning
// ends in setLearntParam, which writes the remembered controller into learnRow.
// ParameterChangeHandler holds either a moved parameter or a controller action under a lock of its
// own.
std::function<bool (const Edit&)> ParameterControlMappings::isCurrentEdit;

ParameterControlMappings::ParameterControlMappings (Edit& e)
    : edit (e)
{
}

ParameterControlMappings::~ParameterControlMappings()
{
    // An update triggered by sendChange may still be queued; cancelling it here keeps
    // handleAsyncUpdate from being called on an object being destroyed.
    cancelPendingUpdate();
}

//==============================================================================
namespace
{
    /** Edits saved by earlier versions name the parameter of a track without a name of
        its own with an empty track name (" >> Volume & Pan Plugin >> Volume"); their
        mappings still find it.
    */
    bool isEarlierFullNameOf (const AutomatableParameter& p, const juce::String& name)
    {
        // Dropping the four characters of " >> " leaves "Volume & Pan Plugin >> Volume", which is
        // compared with the parameter's name without its track. The second test limits this to
        // parameters whose full name has more in front of it today.
        return name.startsWith (" >> ") && name.substring (4) == p.getPluginAndParamName()
                 && p.getFullName() != p.getPluginAndParamName();
    }
}

void ParameterControlMappings::loadFrom (const juce::ValueTree& tree)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    controllerIDs.clear();
    channels.clear();
    parameters.clear();
    parameterFullNames.clear();

    // The table is already cleared, so a tree of another type leaves the edit with no mappings.
    if (! tree.hasType (ModelIds::CONTROLLERMAPPINGS))
        return;

    const auto all = edit.getAllAutomatableParams (true);
    const auto masterVolume = TRANS("Master volume"), masterPan = TRANS("Master pan");

    // Every child is read as a mapping, whatever its type: files written by hand or by
    // older versions name them differently, and the controller id decides.
    for (const auto& map : tree)
    {
        // A missing id reads as 0, which means no controller and skips the child; a missing
        // channel reads as 1.
        const int id = map.getProperty (ModelIds::id, 0);
        const int channel = map.getProperty (ModelIds::channel, 1);
        const auto name = map.getProperty (ModelIds::param).toString();
        const auto ownerID = map.getProperty (ModelIds::filterid).toString();

        if (id == 0)
            continue;

        // The owner id tells apart plug-ins whose parameters share a full name. It is not compared
        // when the tree has none, or for the two master parameters, which are recognised by their
        // translated names.
        const bool checkOwner = ownerID.isNotEmpty() && name != masterVolume && name != masterPan;
        bool found = false;

        // Searches from the end and stops at the first hit, so when several parameters match, the
        // last one in the edit's list is bound and a child never makes more than one row.
        for (int i = all.size(); --i >= 0 && ! found;)
        {
            auto* p = all.getObjectPointerUnchecked (i);

            if (p->getFullName() != name && ! isEarlierFullNameOf (*p, name))
                continue;

            if (checkOwner && p->getOwnerID().toString() != ownerID)
                continue;

            controllerIDs.add (id);
            channels.add (channel);
            parameters.add (p);
            // Stores the parameter's present name, not the one in the tree, so a mapping found by
            // its earlier name is saved under the new one next time.
            parameterFullNames.add (p->getFullName());
            found = true;
        }

        if (! found)
            writeLogLine ("Controller mapping dropped: no parameter \"" + name + "\" in the edit");
    }
}

void ParameterControlMappings::saveTo (juce::ValueTree& tree)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    // Rows are written from their parameter objects, so stale ones are looked up again first. The
    // lock is taken a second time inside the call, which juce::CriticalSection allows on the same
    // thread.
    relinkParameters();
    tree.removeAllChildren (nullptr);
    tree.removeAllProperties (nullptr);

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i].get();

        // A half-filled row, with only a controller or only a parameter, stays in the table but is
        // not stored.
        if (p == nullptr || controllerIDs[i] == 0)
            continue;

        juce::ValueTree map (ModelIds::MAP);
        map.setProperty (ModelIds::id, controllerIDs[i], nullptr);
        map.setProperty (ModelIds::channel, channels[i], nullptr);
        map.setProperty (ModelIds::param, p->getFullName(), nullptr);
        map.setProperty (ModelIds::filterid, p->getOwnerID().toString(), nullptr);
        tree.appendChild (map, nullptr);
    }
}

// A reference count of 1 means that only this table keeps the parameter alive, so the edit has
// dropped it and the row needs the object that now bears the name.
void ParameterControlMappings::relinkParameters()
{
    const juce::ScopedLock sl (lock);
    juce::ReferenceCountedArray<AutomatableParameter> all;
    bool collected = false;

    for (int i = parameters.size(); --i >= 0;)
    {
        auto* p = parameters[i].get();

        // Someone besides this table still holds the parameter: it is alive in the edit.
        if (p != nullptr && p->getReferenceCount() > 1)
            continue;

        // A row that was given a controller but never a parameter has no name to search for.
        if (p == nullptr && parameterFullNames[i].isEmpty())
            continue;

        // The edit's parameters are collected at most once per call, and not at all when every row
        // is still linked.
        if (! collected)
        {
            all = edit.getAllAutomatableParams (true);
            collected = true;
        }

        AutomatableParameter* found = nullptr;

        // There is no break, so the last match wins, as in loadFrom's backward search. Here the
        // full name alone decides.
        for (auto* candidate : all)
            if (candidate->getFullName() == parameterFullNames[i])
                found = candidate;

        // With no match the row's parameter becomes null, but its name stays in
        // parameterFullNames, so a later call can link it again if the parameter returns.
        parameters.set (i, found);
    }
}

//==============================================================================
bool ParameterControlMappings::isLearning() const
{
    // With no isCurrentEdit function assigned, MidiLearn alone decides.
    return MidiLearn::isActive() && (isCurrentEdit == nullptr || isCurrentEdit (edit));
}

void ParameterControlMappings::sendChange (int controllerID, int channel, float value)
{
    const juce::ScopedLock sl (lock);

    lastControllerID = controllerID;
    lastControllerChannel = channel;
    lastControllerValue = value;

    const bool learning = isLearning();

    // The table is not changed here: learning is finished in handleAsyncUpdate, which JUCE calls
    // on the message thread. Several values arriving before then may share one call, which uses
    // the latest controller.
    if (learning || learnRow >= 0)
        triggerAsyncUpdate();

    // MIDI learn stops playback of the mappings, while a row waiting in learnRow does not. Id 0
    // must stop here because rows without a controller hold 0 and would otherwise match it.
    if (learning || controllerID == 0)
        return;

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (controllerIDs[i] != controllerID || channels[i] != channel)
            continue;

        if (auto p = parameters[i])
        {
            // Maps 0..1 onto the parameter's range before snapping: for a range of -1 to 1, a
            // value of 0.75 gives -1 + 0.75 * 2 = 0.5.
            const auto range = p->getValueRange();
            p->setParameter (p->snapToState (range.getStart() + value * range.getLength()), false);
        }
    }
}

// Handles two kinds of learning. Under MIDI learn, a parameter moved beforehand is bound to the
// controller just received; otherwise the controller goes to the row chosen with setLearningRow.
void ParameterControlMappings::handleAsyncUpdate()
{
    if (MidiLearn::isActive() && changeHandler.isParameterPending())
    {
        // The parameter may have been taken since the check above, so the result is tested again.
        if (auto p = changeHandler.takePendingParameter())
        {
            {
                const juce::ScopedLock sl (lock);
                // A parameter that already has a row gets the new controller in that row instead
                // of a second row.
                const int existing = parameters.indexOf (p.get());

                if (existing >= 0)
                {
                    learnRow = existing;
                }
                else
                {
                    controllerIDs.add (lastControllerID);
                    channels.add (lastControllerChannel);
                    parameters.add (p);
                    parameterFullNames.add (p->getFullName());
                    learnRow = parameters.size() - 1;
                }
            }

            // Writes the controller into learnRow and resets it to -1, so one assignment ends the
            // learning.
            setLearntParam (false);
            SelectionManager::refreshAllPropertyPanels();
            MidiLearn::assignmentChanged (MidiLearn::assignmentMade);
            return;
        }
    }

    const int numRows = getNumMappings();

    // Equality is allowed because learnRow may name the empty row at the end: with 3 rows, 3 is
    // accepted and setLearntParam appends it. Learning goes on, so moving another controller
    // replaces the choice.
    if (juce::isPositiveAndNotGreaterThan (learnRow, numRows))
        setLearntParam (true);
}

//==============================================================================
void ParameterChangeHandler::parameterChanged (AutomatableParameter& p)
{
    // Ordinary parameter movements are ignored unless something is waiting for one.
    if (! enabled.load() || ! (MidiLearn::isActive() || isParameterLearnActive()))
        return;

    {
        const juce::ScopedLock sl (lock);
        // A waiting parameter and a waiting action exclude each other; setPendingAction clears the
        // parameter in the same way.
        pendingActionID = -1;
        pendingParameter = &p;
    }

    sendChangeMessage();
}

// A failed exchange reloads n with the current count, so the loop retries with a fresh value and
// stops if another thread has brought it to zero.
void ParameterChangeHandler::endParameterLearn() noexcept
{
    // A window that ends without having begun leaves the count at zero.
    for (int n = parameterLearnHolders.load(); n > 0;)
        if (parameterLearnHolders.compare_exchange_weak (n, n - 1))
            break;
}

bool ParameterChangeHandler::isParameterPending() const
{
    const juce::ScopedLock sl (lock);
    return pendingParameter != nullptr;
}

AutomatableParameter::Ptr ParameterChangeHandler::getPendingParameter() const
{
    const juce::ScopedLock sl (lock);
    return pendingParameter;
}

AutomatableParameter::Ptr ParameterChangeHandler::takePendingParameter()
{
    const juce::ScopedLock sl (lock);
    auto p = pendingParameter;
    pendingParameter = nullptr;
    return p;
}

void ParameterChangeHandler::setPendingAction (int actionID)
{
    {
        const juce::ScopedLock sl (lock);
        pendingParameter = nullptr;
        pendingActionID = actionID;
    }

    sendChangeMessage();
}

int ParameterChangeHandler::getPendingActionID() const
{
    const juce::ScopedLock sl (lock);
    return pendingActionID;
}

int ParameterChangeHandler::takePendingActionID()
{
    int taken = -1;

    {
        const juce::ScopedLock sl (lock);
        // Reading and resetting to -1 happen under one lock, so two threads cannot both take the
        // same action.
        std::swap (taken, pendingActionID);
    }

    if (taken != -1)
        sendChangeMessage();

    return taken;
}

void ParameterControlMappings::setLearningRow (int row)
{
    {
        const juce::ScopedLock sl (lock);
        learnRow = row;
        // Forgetting the last controller keeps one moved earlier from being written into the new
        // row; 0 also makes getRowText ask for a controller to be moved.
        lastControllerID = 0;
        lastControllerChannel = 0;
    }

    sendChangeMessage();
}

void ParameterControlMappings::setLearntParam (bool keepLearning)
{
    {
        const juce::ScopedLock sl (lock);

        if (learnRow < 0)
            return;

        // While no controller has moved since learning began the id is 0, and the row keeps what
        // it had.
        if (lastControllerID > 0)
        {
            // The empty row at the end becomes real only now, with placeholders in all four arrays
            // so that the indices still agree.
            if (learnRow >= parameters.size())
            {
                controllerIDs.add (0);
                channels.add (0);
                parameters.add (nullptr);
                parameterFullNames.add ({});
                learnRow = parameters.size() - 1;
            }

            controllerIDs.set (learnRow, lastControllerID);
            channels.set (learnRow, lastControllerChannel);
            SelectionManager::refreshAllPropertyPanels();
        }

        if (! keepLearning)
        {
            learnRow = -1;
            lastControllerID = 0;
            lastControllerChannel = 0;
        }
    }

    sendChangeMessage();
}

void ParameterControlMappings::removeMapping (int row)
{
    {
        const juce::ScopedLock sl (lock);

        if (! juce::isPositiveAndBelow (row, parameters.size()))
            return;

        controllerIDs.remove (row);
        channels.remove (row);
        parameters.remove (row);
        parameterFullNames.remove (row);
    }

    SelectionManager::refreshAllPropertyPanels();
}

void ParameterControlMappings::showMappingsEditor (juce::DialogWindow::LaunchOptions& options,
                                                   const std::function<int (juce::Component&)>& runModally)
{
    CRASH_TRACER;

    // A row left learning before the window opens stops here: the window starts with no
    // row following the controllers.
    setLearningRow (-1);
    // Done before the window opens so that its rows show parameters that are in the edit now.
    relinkParameters();

    struct MappingsDialog  : public juce::DialogWindow
    {
        // The last base class argument puts the window on the desktop only if there is a display.
        // Without one it is neither centred nor shown, but runModally is still called.
        explicit MappingsDialog (juce::DialogWindow::LaunchOptions& o)
            : juce::DialogWindow (o.dialogTitle, o.dialogBackgroundColour, o.escapeKeyTriggersCloseButton,
                                  ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            setUsingNativeTitleBar (o.useNativeTitleBar);

            // Ownership of the content follows the options. Either way release() empties them, so
            // the same options cannot supply the content again.
            if (o.content.willDeleteObject())
                setContentOwned (o.content.release(), true);
            else
                setContentNonOwned (o.content.release(), true);

            if (isOnDesktop())
                centreAroundComponent (o.componentToCentreAround, getWidth(), getHeight());

            setResizable (o.resizable, o.useBottomRightCornerResizer);
        }

        void closeButtonPressed() override
        {
            // Ends the modal state without deleting the window, which is a local variable of
            // showMappingsEditor.
            exitModalState (0);
            setVisible (false);
        }
    };

    {
        MappingsDialog dialog (options);

        if (dialog.isOnDesktop())
            dialog.setVisible (true);

        if (runModally != nullptr)
            runModally (dialog);
    }

    // setLearntParam returns without a message when no row is learning, so the listeners are told
    // separately here.
    sendChangeMessage();
    setLearntParam (false);
}

ParameterControlMappings::Mapping ParameterControlMappings::getMapping (int row) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (row, parameters.size()))
        return {};

    return { parameters[row], controllerIDs[row], channels[row] };
}

int ParameterControlMappings::getNumMappings() const
{
    const juce::ScopedLock sl (lock);
    return parameters.size();
}

//==============================================================================
std::pair<juce::String, juce::String> ParameterControlMappings::getRowText (int row) const
{
    const juce::ScopedLock sl (lock);
    juce::String controllerText;

    // The learning row shows the live controller instead of its stored one; a last value of 0.5
    // reads as "50%".
    if (row == learnRow)
    {
        if (lastControllerID == 0)
            controllerText = "(" + TRANS("Move a MIDI controller") + ")";
        else
            controllerText = getControllerName (lastControllerID, lastControllerChannel) + ": "
                               + juce::String (juce::roundToInt (lastControllerValue * 100.0f)) + "%";
    }
    else if (juce::isPositiveAndBelow (row, controllerIDs.size()) && controllerIDs[row] != 0)
    {
        controllerText = getControllerName (controllerIDs[row], channels[row]);
    }
    else
    {
        controllerText = TRANS("Click here to choose a controller");
    }

    auto p = juce::isPositiveAndBelow (row, parameters.size()) ? parameters[row] : nullptr;
    return { controllerText, p != nullptr ? p->getFullName() : TRANS("Choose Parameter") + "..." };
}

// Each test is only a lower bound, so the ranges must be tested from the highest down: 0x30002 is
// also above 0x20000 but has to become "RPN #2". Ids below 0x10000, including 0, give an empty
// string.
juce::String ParameterControlMappings::getControllerName (int id, int channel)
{
    const auto suffix = " [" + juce::String (channel) + "]";

    if (id >= 0x40000)
        return TRANS("Channel Pressure Controller") + "# " + suffix;

    if (id >= 0x30000)
        return "RPN #" + juce::String (id & 0x7fff) + suffix;

    if (id >= 0x20000)
        return "NRPN #" + juce::String (id & 0x7fff) + suffix;

    if (id >= 0x10000)
    {
        auto text = TRANS("Controller") + " #" + juce::String (id & 0x7f);

        // JUCE returns null for controller numbers without a standard name; those show the number
        // alone.
        if (auto* standardName = juce::MidiMessage::getControllerName (id & 0x7f))
            if (auto name = TRANS(standardName); name.isNotEmpty())
                text << " (" << name << ")";

        return text + suffix;
    }

    return {};
}

} // namespace quorvelle_engine
