// A parameter's control taking the drop of a control that wants a parameter.
#include "../../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

using namespace quorvelle_engine;

namespace
{
    // A parameter's control with both outcomes of a drop: by default the base class supplies the
    // parameter, and with learnInstead set it asks for learning.
    struct Target  : public juce::Component, public AutomationDragDropTarget
    {
        bool hasAnAutomatableParameter() override               { return parameter != nullptr; }
        AutomatableParameter::Ptr getAssociatedParameter() override    { return parameter; }

        AutomatableParameter::Ptr getParameterForDrop (bool& startLearn) override
        {
            if (learnInstead)
            {
                // The flag and the empty parameter go together: nothing is assigned, and the base
                // class calls startParameterLearn instead.
                startLearn = true;
                return {};
            }

            return AutomationDragDropTarget::getParameterForDrop (startLearn);
        }

        void startParameterLearn (ParameterisableDragDropSource* s) override    { learnStartedFor = s; }

        AutomatableParameter::Ptr parameter;
        bool learnInstead = false;
        ParameterisableDragDropSource* learnStartedFor = nullptr;
    };

    // A control that wants a parameter. It records the drop itself and the assignment separately,
    // since a drop that starts learning still counts as a drop.
    struct Source  : public juce::Component, public ParameterisableDragDropSource
    {
        void droppedOntoParameterTarget() override              { ++drops; }
        void assignParameter (AutomatableParameter::Ptr p) override    { assigned = p; }

        int drops = 0;
        AutomatableParameter::Ptr assigned;
    };

    struct AutomationDragDropTargetTest  : public quorvelle_test::EditTest
    {
        // Uses the first filter on the first audio track. A null result means there was no filter
        // or no parameter, so each test asserts on it before going on.
        AutomatableParameter::Ptr firstParameter()
        {
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            auto* filter = track->getFilterList()->getFilters().getFirst();
            return filter != nullptr ? filter->getAutomatableParameter (0) : nullptr;
        }
    };

    // The description string decides whether a drag is of interest, and the component is where the
    // target looks for the receiving source.
    juce::DragAndDropTarget::SourceDetails detailsOf (const juce::String& description, juce::Component* source)
    {
        return { juce::var (description), source, {} };
    }
}

TEST_F (AutomationDragDropTargetTest, OnlyParameterDragsAreTakenAndTheHighlightFollowsThem)
{
    Target target;
    Source source;
    EXPECT_FALSE (target.isInterestedInDragSource (detailsOf ("files", &source)));
    // Interest depends on the description alone here: the target has no parameter yet and still
    // says yes.
    EXPECT_TRUE (target.isInterestedInDragSource (detailsOf ("automatableParamDrag", &source)));

    // No parameter yet: nothing to highlight.
    target.itemDragEnter (detailsOf ("automatableParamDrag", &source));
    EXPECT_FALSE (target.isDragOver);

    target.parameter = firstParameter();
    ASSERT_NE (target.parameter, nullptr);
    target.itemDragEnter (detailsOf ("automatableParamDrag", &source));
    EXPECT_TRUE (target.isDragOver);
    // The highlight has to go when the drag leaves without a drop, just as it does after one.
    target.itemDragExit (detailsOf ("automatableParamDrag", &source));
    EXPECT_FALSE (target.isDragOver);
}

TEST_F (AutomationDragDropTargetTest, ADropHandsTheParameterOverOrStartsLearn)
{
    Target target;
    target.parameter = firstParameter();
    ASSERT_NE (target.parameter, nullptr);

    Source source;
    target.itemDragEnter (detailsOf ("automatableParamDrag", &source));
    target.itemDropped (detailsOf ("automatableParamDrag", &source));
    // The drop has to clear the highlight itself, since no exit call is made here.
    EXPECT_FALSE (target.isDragOver);
    EXPECT_EQ (source.drops, 1);
    EXPECT_EQ (source.assigned, target.parameter);
    // Handing over a parameter and starting to learn exclude each other.
    EXPECT_EQ (target.learnStartedFor, nullptr);

    // A target that lets the user pick instead.
    Source other;
    target.learnInstead = true;
    // Dropped without a prior enter: the drop must not depend on one.
    target.itemDropped (detailsOf ("automatableParamDrag", &other));
    EXPECT_EQ (other.drops, 1);
    EXPECT_EQ (other.assigned, nullptr);
    EXPECT_EQ (target.learnStartedFor, &other);

    // A component that wants no parameter is ignored.
    juce::Component plain;
    // Cleared because it still points to the previous source, which would hide whether this drop
    // set it.
    target.learnStartedFor = nullptr;
    target.itemDropped (detailsOf ("automatableParamDrag", &plain));
    EXPECT_EQ (target.learnStartedFor, nullptr);
}
