// MIDI learn: the mode and its listeners, the assignment choices of a control, and handing a chosen action to the current edit.
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Records what it is told into a shared log. */
    struct RecordingListener  : public MidiLearn::Listener
    {
        // The log is held by reference and has to outlive the listener. Nothing registers a
        // listener by hand in these tests: constructing one is enough for it to be told, and
        // destroying it ends that.
        RecordingListener (juce::StringArray& l, const juce::String& n) : log (l), name (n) {}

        void midiLearnStatusChanged (bool isActive) override
        {
            log.add (name + (isActive ? " on" : " off"));

            // This deletes the object inside its own callback, so it has to come last: no member
            // may be touched after it.
            if (removeSelfWhenTold)
                self.reset();
        }

        void midiLearnAssignmentChanged (MidiLearn::AssignmentChangeType type) override
        {
            log.add (name + (type == MidiLearn::assignmentMade ? " made" : " removed"));
        }

        juce::StringArray& log;
        juce::String name;
        bool removeSelfWhenTold = false;
        // Empty unless a test gives the object to itself. Resetting it then deletes the listener
        // that holds it.
        std::unique_ptr<RecordingListener> self;
    };

    class MidiLearnTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        void TearDown() override
        {
            // The mode is shared by the whole process, so it is switched off here, while the edit
            // still exists, to keep it from reaching the next test.
            MidiLearn::setActive (false);
            EditTest::TearDown();
        }
    };
}

//==============================================================================
TEST_F (MidiLearnTest, ListenersAreToldLastFirstEvenWithoutAChangeAndMayLeaveMeanwhile)
{
    juce::StringArray log;
    RecordingListener first (log, "first");
    auto* leaving = new RecordingListener (log, "leaving");
    leaving->self.reset (leaving);
    leaving->removeSelfWhenTold = true;
    RecordingListener last (log, "last");

    MidiLearn::setActive (true);
    EXPECT_TRUE (MidiLearn::isActive());
    // Going from last to first means that when "leaving" deletes itself, the listeners still to be
    // told keep their places, and "first" is not skipped.
    EXPECT_EQ (log, juce::StringArray ({ "last on", "leaving on", "first on" }));

    log.clear();
    MidiLearn::setActive (true);   // the same mode still tells everyone left
    EXPECT_EQ (log, juce::StringArray ({ "last on", "first on" }));

    log.clear();
    MidiLearn::assignmentChanged (MidiLearn::assignmentRemoved);
    EXPECT_EQ (log, juce::StringArray ({ "last removed", "first removed" }));

    MidiLearn::setActive (false);
    EXPECT_FALSE (MidiLearn::isActive());
}

TEST_F (MidiLearnTest, AListenerOutlivingTheModeObjectLeavesQuietly)
{
    juce::StringArray log;
    auto listener = std::make_unique<RecordingListener> (log, "late");
    ASSERT_NE (MidiLearn::getInstanceWithoutCreating(), nullptr);

    // The mode object goes first, so the listener's destructor runs with nothing to leave. It must
    // neither fail nor create the object again, and isActive has to answer false without one.
    MidiLearn::deleteInstance();
    listener.reset();
    EXPECT_EQ (MidiLearn::getInstanceWithoutCreating(), nullptr);
    EXPECT_FALSE (MidiLearn::isActive());
}

TEST_F (MidiLearnTest, AnAssignmentIdIsAddedOnce)
{
    MidiAssignable control;
    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Pan", 1700);
    control.addAssignment ("Level", 1800);

    // The id decides what counts as a duplicate. "Level" reuses 1800 and is dropped, so the
    // earlier name "Volume" stays.
    ASSERT_EQ (control.getAssignments().size(), 2);
    EXPECT_EQ (control.getAssignments()[0].name, "Volume");
    EXPECT_EQ (control.getAssignments()[1].id, 1700);
    EXPECT_EQ (control.getTrack(), nullptr);
}

TEST_F (MidiLearnTest, AChosenActionWaitsInTheCurrentEditOnlyWhileLearning)
{
    auto& handler = getParameterControlMappings (*edit).getChangeHandler();
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);

    struct Case { const char* what; bool learning; bool withEdit; int id; int expected; };
    const Case cases[] = {
        { "learn off",        false, true,  5, -1 },
        { "id 0",             true,  true,  0, -1 },
        { "negative id",      true,  true, -3, -1 },
        { "no current edit",  true,  false, 5, -1 },
        { "taken",            true,  true,  5,  5 },
    };

    for (auto& c : cases)
    {
        // Clears what an earlier case may have left, so that -1 afterwards means this case stored
        // nothing.
        handler.setPendingAction (-1);
        MidiLearn::setActive (c.learning);
        TestCallouts::get().activeEdit = c.withEdit ? edit.get() : nullptr;

        // The parameter the user moved last is forgotten once an action is chosen.
        f->gainParam->setParameter (f->gainParam->getCurrentValue() + 0.5f, false);

        MidiLearn::handleMenuResult (c.id);
        EXPECT_EQ (handler.getPendingActionID(), c.expected) << c.what;
        // A moved parameter is remembered only while learning, and it stays pending until an
        // action is taken. With learning off nothing is remembered, and in the "taken" case action
        // 5 replaces it.
        EXPECT_EQ (handler.isParameterPending(), c.learning && c.expected < 0) << c.what;
        // Empties the pending parameter so the next case starts without one.
        handler.takePendingParameter();
    }
}
