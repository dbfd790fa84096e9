// The boxes that name a rack's new input or output channel and rename one, on a display:
// what they ask, the name they give the pin (trimmed, "Unnamed" when empty), Cancel,
// a full rack, a pin that is not there, and undo.

#include "../../quorvelle_InProcessDisplay.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/RackChannelDialogs.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives the rack channel boxes inside the test process, with no clicks. A test first queues a
    // scripted reply with answer(), then calls the show function; the reply runs when the box
    // appears, records it in asked, fills in the name and returns the button's result. The tests
    // then compare the rack's pin names from before and after. SetUp builds a fresh edit with one
    // new rack for each test, so names, undo history and recorded boxes don't carry over.
    class RackChannelDialogsScreenTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            // The display comes first: the framework reads the screens once.
            haveDisplay = findProgram ("Xvfb").existsAsFile() && ! getDisplayForThisProcess().empty();
            LookAndFeelTest::SetUp();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            edit = quorvelle_test::createTestEdit (setup);
            // A fatal failure here skips the test body but TearDown still runs, so TearDown has to
            // cope with a null edit or rack.
            ASSERT_NE (edit, nullptr);
            rack = getRackList (*edit)->addNewRackType();
            ASSERT_NE (rack, nullptr);
        }

        void TearDown() override
        {
            // The rack reference goes before the edit it was made in, so the fixture doesn't hold
            // a rack whose edit is gone.
            rack = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        struct Asked
        {
            juce::String title, initialText;
            juce::StringArray buttons;
        };

        /** Answers the next box: notes what it asks, types the text into its "Name" box and
            presses the button with that result (1 OK, 0 Cancel).
        */
        void answer (juce::String typed, int result)
        {
            // The typed text and result are captured by value because answer() has returned by the
            // time the reply runs.
            responder.dialogAnswers.push_back ([this, typed, result] (juce::Component& c)
            {
                auto* box = dynamic_cast<juce::AlertWindow*> (&c);
                EXPECT_NE (box, nullptr);

                // EXPECT_NE carries on after a failure, and ASSERT can't be used in a lambda that
                // returns int, so this return is what prevents a null dereference below.
                if (box == nullptr)
                    return 0;

                Asked a;
                a.title = box->getName();

                // Labels are gathered in child order, so a comparison with a fixed list checks the
                // order of the buttons too.
                for (auto* child : box->getChildren())
                    if (auto* b = dynamic_cast<juce::TextButton*> (child))
                        a.buttons.add (b->getButtonText());

                if (auto* editor = box->getTextEditor ("Name"))
                {
                    a.initialText = editor->getText();
                    editor->setText (typed, false);
                }
                else
                {
                    ADD_FAILURE() << "the box has no \"Name\" text box";
                }

                asked.push_back (a);
                return result;
            });
        }

        // True only if Xvfb was found and a display was obtained; each test skips itself
        // otherwise.
        bool haveDisplay = false;
        std::unique_ptr<Edit> edit;
        RackFilterType::Ptr rack;
        // In order of appearance, and it grows through the whole test: asked[1] is the second box
        // answered.
        std::vector<Asked> asked;
    };
}

TEST_F (RackChannelDialogsScreenTest, ANewChannelTakesTheTrimmedNameOrUnnamed)
{
    if (! haveDisplay)
        GTEST_SKIP() << "no Xvfb";

    struct Case { bool input; const char* typed; const char* expected; };

    for (auto c : { Case { true, "  Sidechain  ", "Sidechain" }, Case { false, "Aux L", "Aux L" },
                    Case { true, "   ", "Unnamed" }, Case { false, "", "Unnamed" } })
    {
        SCOPED_TRACE (c.typed);
        auto before = c.input ? rack->getInputNames() : rack->getOutputNames();

        answer (c.typed, 1);
        showNewChannelDialog (*rack, c.input);

        auto after = c.input ? rack->getInputNames() : rack->getOutputNames();
        ASSERT_EQ (after.size(), before.size() + 1);
        EXPECT_EQ (after[after.size() - 1], c.expected);
        // Cutting the joined list at its last "|" drops the new pin: "A|B|Aux L" becomes "A|B",
        // which must equal the old list. This shows that the pin was appended and the others kept
        // their names and order.
        EXPECT_EQ (after.joinIntoString ("|").upToLastOccurrenceOf ("|", false, false), before.joinIntoString ("|"));
    }

    ASSERT_EQ (asked.size(), 4u);
    EXPECT_EQ (asked[0].title, "Create New Channel");
    EXPECT_EQ (asked[0].initialText, "");
    EXPECT_EQ (asked[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
}

TEST_F (RackChannelDialogsScreenTest, RenamingShowsThePinsNameAndUndoBringsItBack)
{
    if (! haveDisplay)
        GTEST_SKIP() << "no Xvfb";

    const auto outputs = rack->getOutputNames();
    ASSERT_GE (outputs.size(), 2);

    // Starts a new transaction so that the undo below takes back the rename and not the rack's
    // creation in SetUp.
    edit->getUndoManager().beginNewTransaction();
    answer (" Main Left ", 1);
    showRenameChannelDialog (*rack, false, 1);

    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "Rename Output Channel");
    EXPECT_EQ (asked[0].initialText, outputs[1]);
    EXPECT_EQ (rack->getOutputNames()[1], "Main Left");

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (rack->getOutputNames(), outputs);

    // The input box is titled for inputs.
    answer ("In", 0);
    showRenameChannelDialog (*rack, true, 1);
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[1].title, "Rename Input Channel");
}

TEST_F (RackChannelDialogsScreenTest, CancelAFullRackAndAMissingPinChangeNothing)
{
    if (! haveDisplay)
        GTEST_SKIP() << "no Xvfb";

    const auto inputs = rack->getInputNames();

    answer ("Never", 0);
    showNewChannelDialog (*rack, true);
    answer ("Never", 0);
    showRenameChannelDialog (*rack, true, 1);
    EXPECT_EQ (rack->getInputNames(), inputs);

    // A pin past the last one: the box starts empty, and OK changes nothing.
    answer ("Ghost", 1);
    // With 2 inputs this asks for index 7, well beyond the last pin.
    showRenameChannelDialog (*rack, true, inputs.size() + 5);
    ASSERT_EQ (asked.size(), 3u);
    EXPECT_EQ (asked[2].initialText, "");
    EXPECT_EQ (rack->getInputNames(), inputs);

    // A rack with 64 inputs takes no more.
    while (rack->getInputNames().size() < 64)
        rack->addInput (-1, "in");

    answer ("Sixty-fifth", 1);
    showNewChannelDialog (*rack, true);
    EXPECT_EQ (rack->getInputNames().size(), 64);
    // The count alone would still be 64 if an existing pin had been renamed or replaced.
    EXPECT_FALSE (rack->getInputNames().contains ("Sixty-fifth"));
}
