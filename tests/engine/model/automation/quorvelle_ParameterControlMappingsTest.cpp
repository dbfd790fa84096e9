// MIDI controller mappings: moving parameters, MIDI learn, storing with the edit and finding parameters again.
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiTimecodeReader.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // A controller ID carries its kind above the low 16 bits and its number within them, so
    // controller 7 is 0x10007. The NRPN test below uses 0x20000 in the same way.
    constexpr int mappedCc7 = 0x10000 + 7, mappedCc10 = 0x10000 + 10;

    class MappingsTest  : public FirstTrackEditTest
    {
    protected:
        // Set in the constructor so that the flag already holds its value when SetUp runs.
        MappingsTest()   { removeStandardFilters = false; }

        void SetUp() override
        {
            FirstTrackEditTest::SetUp();

            // A failed ASSERT in the base SetUp only returns from that function. Without this
            // check the lines below would go on to use a track that may not have been set up.
            if (HasFatalFailure())
                return;

            // Track, plug-in and parameter name together form the full name, here "Keys >> Test
            // Gain >> Gain". The loading and relinking tests look parameters up by exactly this
            // text.
            track->name = "Keys";
            a = insertTestFilter<TestGainFilter> (*track->getFilterList());
            b = insertTestFilter<TestGainFilter> (*track->getFilterList());
            ASSERT_NE (a, nullptr);
            ASSERT_NE (b, nullptr);
            // Both plug-ins are of the same type, so without a name of its own b's gain would
            // share a's full name, and lookups by name or by preset could not tell the two apart.
            b->name = "Other Gain";
        }

        void TearDown() override
        {
            // Learn mode is static and outlives the edit. A test that stops at a failed ASSERT
            // would otherwise leave it on for the next one, where controllers would then bind
            // instead of moving parameters.
            MidiLearn::setActive (false);
            EditTest::TearDown();
        }

        ParameterControlMappings& mappings()    { return getParameterControlMappings (*edit); }

        /** Appends a row binding a controller on a channel to a parameter. */
        void map (AutomatableParameter& p, int controller, int channel)
        {
            // The row equal to the number of mappings is the empty last one, and filling it
            // appends. The parameter goes in first, then the row is set learning, so that the
            // change sent next supplies its controller and channel. Ending the learning last keeps
            // later changes from binding the row again; callers read the row without pumping the
            // message loop.
            auto& m = mappings();
            const int row = m.getNumMappings();
            m.setParametersFromRow (row, { &p });
            m.setLearningRow (row);
            m.sendChange (controller, channel, 0.0f);
            m.setLearntParam (false);
        }

        TestGainFilter* a = nullptr;
        TestGainFilter* b = nullptr;
    };
}

//==============================================================================
TEST_F (MappingsTest, AControllerMovesItsParametersOnItsChannelOnly)
{
    // Two rows share one controller and channel, and b's gain also has a second row. Neither a
    // controller nor a parameter has to be unique in the table.
    map (*a->gainParam, mappedCc7, 1);
    map (*b->gainParam, mappedCc7, 1);
    map (*b->gainParam, mappedCc10, 2);
    ASSERT_EQ (mappings().getNumMappings(), 3);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc7);
    EXPECT_EQ (mappings().getMapping (2).channel, 2);

    // The cases run in order on the same parameters, so a case that moves nothing expects the
    // values left by the one before. The gain runs from 0 to 4: a controller value of 0.25 gives
    // 1.0 and 0.5 gives 2.0.
    struct Case { int controller, channel; float value; float expectedA, expectedB; };
    const Case cases[] =
    {
        { mappedCc7, 1, 0.0f, 0.0f, 0.0f },     // both rows of the controller, the minimum
        { mappedCc7, 1, 1.0f, 4.0f, 4.0f },     // the maximum
        { mappedCc7, 1, 0.25f, 1.0f, 1.0f },
        { mappedCc7, 2, 0.75f, 1.0f, 1.0f },    // another channel: nothing
        { mappedCc10, 2, 0.5f, 1.0f, 2.0f },
        { 0, 1, 1.0f, 1.0f, 2.0f },       // no controller never matches
    };

    for (const auto& c : cases)
    {
        // The parameters are checked straight after the call, without pumping messages, so a
        // change has to be applied before sendChange returns.
        mappings().sendChange (c.controller, c.channel, c.value);
        EXPECT_FLOAT_EQ (a->gainParam->getCurrentValue(), c.expectedA) << c.controller << " ch " << c.channel << " " << c.value;
        EXPECT_FLOAT_EQ (b->gainParam->getCurrentValue(), c.expectedB) << c.controller << " ch " << c.channel << " " << c.value;
    }

    // Rows outside the table, here 7 of 3 and -1, give an empty mapping with no parameter and
    // controller 0, so callers need no range check of their own.
    EXPECT_EQ (mappings().getMapping (7).parameter, nullptr);
    EXPECT_EQ (mappings().getMapping (-1).controllerID, 0);
}

TEST_F (MappingsTest, ControllersParsedFromAPortMoveTheActiveEditsMappedParameters)
{
    map (*a->gainParam, mappedCc7, 1);
    // The number of an NRPN is its high part times 128 plus its low part: 1 * 128 + 2 = 130. The
    // messages sent further down carry the same 1 and 2 in controllers 99 and 98.
    map (*b->gainParam, 0x20000 + 1 * 128 + 2, 3);   // an NRPN on channel 3
    // Both start at 1.0, which none of the messages below would produce (127 gives 4.0 and 0 gives
    // 0.0), so a value that was dropped can be told from one that arrived.
    a->gainParam->setParameter (1.0f, false);
    b->gainParam->setParameter (1.0f, false);

    auto playInto = [] (MidiControllerParser& parser, std::initializer_list<std::vector<juce::uint8>> messages)
    {
        for (auto& bytes : messages)
            parser.processMessage (juce::MidiMessage (bytes.data(), (int) bytes.size()));

        // Parsed values wait in the parser until its async update. Calling the handler directly
        // delivers them at once, without a running message loop.
        parser.handleAsyncUpdate();
    };

    // Without an active edit the values are dropped.
    MidiControllerParser parser;
    playInto (parser, { { 0xb0, 7, 127 } });
    EXPECT_FLOAT_EQ (a->gainParam->getCurrentValue(), 1.0f);
    // The values are gone rather than kept back, so making an edit active later does not replay
    // old controller moves into it.
    EXPECT_TRUE (parser.takePending().empty());

    // With it, every value reaches the mappings in the order it came.
    TestCallouts::get().activeEdit = edit.get();
    // Status 0xb0 is a controller on channel 1 and 0xb2 one on channel 3. Controllers 99 and 98
    // select NRPN 130 and controller 6 brings its value, where 127 is full scale and gives 4.0.
    // Controller 7 goes to 127 and then to 0, so delivery in reverse order would leave a at 4.0.
    playInto (parser, { { 0xb0, 7, 127 }, { 0xb2, 99, 1 }, { 0xb2, 98, 2 }, { 0xb2, 6, 127 }, { 0xb0, 7, 0 } });
    EXPECT_FLOAT_EQ (a->gainParam->getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (b->gainParam->getCurrentValue(), 4.0f);
    // The callouts are shared by all tests and hold a plain pointer, which must not outlast this
    // test's edit. The checks above are EXPECTs, so this line is reached even when one fails.
    TestCallouts::get().activeEdit = nullptr;
}

TEST_F (MappingsTest, WhileMidiLearnIsOnAMovedParameterIsBoundToTheNextController)
{
    struct AssignmentCounter  : public MidiLearn::Listener
    {
        void midiLearnStatusChanged (bool) override {}
        // Only completed assignments count; other kinds of change add nothing.
        void midiLearnAssignmentChanged (MidiLearn::AssignmentChangeType t) override   { made += t == MidiLearn::assignmentMade ? 1 : 0; }
        int made = 0;
    } listener;

    map (*a->gainParam, mappedCc7, 1);
    MidiLearn::setActive (true);

    // A mapped controller moves nothing now; only the last controller is remembered.
    a->gainParam->setParameter (2.0f, false);
    // Moving a while learning made it the pending parameter. Taking it clears that, so the
    // controller sent next finds nothing to bind; otherwise this step would bind a instead of
    // showing that a mapped controller is held back.
    mappings().getChangeHandler().takePendingParameter();
    mappings().sendChange (mappedCc7, 1, 1.0f);
    EXPECT_FLOAT_EQ (a->gainParam->getCurrentValue(), 2.0f);
    EXPECT_EQ (mappings().getLastControllerID(), mappedCc7);
    // Gives any deferred handling of this change time to run while nothing is pending, before b is
    // moved.
    quorvelle_test::pumpMessageLoop (20);

    // Moving b, then controller 10 on channel 3: a new row.
    b->gainParam->setParameter (3.0f, false);
    mappings().sendChange (mappedCc10, 3, 0.5f);
    quorvelle_test::pumpMessageLoop (20);

    // b had no row, so one is appended after a's. A parameter that already has a row gets that row
    // changed instead, as the next step shows.
    ASSERT_EQ (mappings().getNumMappings(), 2);
    EXPECT_EQ (mappings().getMapping (1).parameter.get(), b->gainParam);
    EXPECT_EQ (mappings().getMapping (1).controllerID, mappedCc10);
    EXPECT_EQ (mappings().getMapping (1).channel, 3);
    // No row stays learning after the binding, though learn mode itself is still on, and the next
    // parameter moved can be bound in turn.
    EXPECT_EQ (mappings().getLearningRow(), -1);
    // Just the binding of b is counted; the row made by map() before learn mode was switched on is
    // not reported as an assignment.
    EXPECT_EQ (listener.made, 1);

    // Moving a again, then controller 10 on channel 1: a's row is bound anew.
    a->gainParam->setParameter (1.0f, false);
    mappings().sendChange (mappedCc10, 1, 0.5f);
    quorvelle_test::pumpMessageLoop (20);

    ASSERT_EQ (mappings().getNumMappings(), 2);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc10);
    EXPECT_EQ (mappings().getMapping (0).channel, 1);

    // With learn mode off the same controller moves parameters again, now through the new binding:
    // 1.0 on channel 1 takes a to its maximum of 4.0.
    MidiLearn::setActive (false);
    mappings().sendChange (mappedCc10, 1, 1.0f);
    EXPECT_FLOAT_EQ (a->gainParam->getCurrentValue(), 4.0f);
}

TEST_F (MappingsTest, MovedParametersAreRememberedWhileAnyParameterLearnerIsOpen)
{
    auto& handler = mappings().getChangeHandler();

    // Nobody learning: nothing is remembered.
    a->gainParam->setParameter (1.5f, false);
    EXPECT_FALSE (handler.isParameterPending());

    // Two learners; the first to end leaves the other learning.
    handler.beginParameterLearn();
    handler.beginParameterLearn();
    handler.endParameterLearn();
    EXPECT_TRUE (handler.isParameterLearnActive());
    a->gainParam->setParameter (2.5f, false);
    EXPECT_EQ (handler.getPendingParameter().get(), a->gainParam);
    EXPECT_TRUE (handler.isParameterPending());     // looking leaves it there

    // The last one ends it; an end too many does not let a later begin go unnoticed.
    handler.endParameterLearn();
    // The learners are counted and the count stops at zero. Were it to fall to -1 here, the next
    // begin would only bring it back to 0 and learning would seem to be off.
    handler.endParameterLearn();
    EXPECT_FALSE (handler.isParameterLearnActive());
    handler.beginParameterLearn();
    EXPECT_TRUE (handler.isParameterLearnActive());
    handler.endParameterLearn();

    // Ending the learning does not discard what was remembered: a is still pending and has to be
    // taken. Once it is, moving b with no learner open leaves nothing pending.
    EXPECT_EQ (handler.takePendingParameter().get(), a->gainParam);
    b->gainParam->setParameter (2.0f, false);
    EXPECT_FALSE (handler.isParameterPending());
}

TEST_F (MappingsTest, TheMappingsDialogRunsModallyAndEndsLearningWhenItCloses)
{
    juce::Component content;
    content.setSize (300, 200);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Mappings";
    // The content lives on the stack, so the dialog must not take ownership and delete it when it
    // closes.
    options.content.setNonOwned (&content);

    juce::String shownTitle;
    juce::Component* shownContent = nullptr;

    // The callback runs in place of a modal loop and gets the open dialog, so the test does not
    // block. The locals it captures are read once showMappingsEditor has returned.
    mappings().showMappingsEditor (options, [&] (juce::Component& dialog)
    {
        shownTitle = dialog.getName();

        if (auto* window = dynamic_cast<juce::DialogWindow*> (&dialog))
            shownContent = window->getContentComponent();

        // While it runs, the empty last row learns controller 7.
        mappings().setLearningRow (0);
        mappings().sendChange (mappedCc7, 2, 0.3f);
        return 0;
    });

    EXPECT_EQ (shownTitle, "Mappings");
    EXPECT_EQ (shownContent, &content);
    // Closing the dialog ends the learning but keeps what was learnt: the row has controller 7 on
    // channel 2 and needs no parameter to stay.
    EXPECT_EQ (mappings().getLearningRow(), -1);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc7);
    EXPECT_EQ (mappings().getMapping (0).channel, 2);
}

TEST_F (MappingsTest, OpeningTheMappingsWindowEndsTheLearningLeftFromBefore)
{
    map (*a->gainParam, mappedCc7, 1);
    mappings().setLearningRow (1);     // the empty last row, left learning, nothing moved yet

    juce::Component content;
    content.setSize (300, 200);
    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned (&content);
    // Starts at 0 rather than -1, so the check below also fails if the callback never runs.
    int learningWhileShown = 0;

    mappings().showMappingsEditor (options, [&] (juce::Component&)
    {
        learningWhileShown = mappings().getLearningRow();

        // A controller moved while the window is open binds to no row the user did not pick.
        mappings().sendChange (mappedCc10, 3, 0.5f);
        quorvelle_test::pumpMessageLoop (20);
        return 0;
    });

    // Pumps once more after closing, so that a binding that arrives late would still show in the
    // checks below.
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (learningWhileShown, -1);
    EXPECT_EQ (mappings().getLearningRow(), -1);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc7);
    EXPECT_EQ (mappings().getMapping (0).channel, 1);
}

TEST_F (MappingsTest, LearningTheEmptyLastRowAppendsARowOnTheFirstController)
{
    mappings().setLearningRow (0);
    EXPECT_EQ (mappings().getRowText (0).first, "(Move a MIDI controller)");

    mappings().sendChange (mappedCc7, 4, 0.5f);
    // The text shows the controller and its current value (0.5 as 50%) before the message loop has
    // run. The value is shown only while the row learns and is gone from the text once learning
    // ends.
    EXPECT_EQ (mappings().getRowText (0).first, "Controller #7 (Volume (coarse)) [4]: 50%");
    quorvelle_test::pumpMessageLoop (20);

    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc7);
    EXPECT_EQ (mappings().getMapping (0).parameter, nullptr);
    EXPECT_EQ (mappings().getLearningRow(), 0);   // still learning: the row follows the controllers

    mappings().setLearntParam (false);
    EXPECT_EQ (mappings().getLearningRow(), -1);
    EXPECT_EQ (mappings().getRowText (0).first, "Controller #7 (Volume (coarse)) [4]");
    EXPECT_EQ (mappings().getRowText (0).second, "Choose Parameter...");
    // The new row took index 0, so the empty last row has moved on to index 1.
    EXPECT_EQ (mappings().getRowText (1).first, "Click here to choose a controller");
}

TEST_F (MappingsTest, ControllerNames)
{
    // The part above the low 16 bits picks the kind and the rest is the number: 0x20082 is NRPN
    // 0x82, which is 130. Channel pressure has no number, which leaves two spaces after the #. IDs
    // below 0x10000 have no kind and give an empty name.
    struct Case { int id, channel; const char* name; };
    const Case cases[] =
    {
        { 0x10007, 1, "Controller #7 (Volume (coarse)) [1]" },
        { 0x10000 + 3, 2, "Controller #3 [2]" },
        { 0x20082, 5, "NRPN #130 [5]" },
        { 0x30000 + 6, 16, "RPN #6 [16]" },
        { 0x40000, 3, "Channel Pressure Controller#  [3]" },
        { 0, 1, "" },
        { 0x0fff, 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterControlMappings::getControllerName (c.id, c.channel), c.name) << c.id;
}

TEST_F (MappingsTest, MappingsAreSavedWithTheEditAndSurviveReloading)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Mapped.quorvelleedit");

    {
        // The edit lives in a scope of its own and is destroyed before the file is opened again,
        // so the second edit can get its mappings only from what was saved.
        auto saved = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        auto* t = saved->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (t, nullptr);
        t->name = "Bass";
        auto f = t->getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
        auto* g = dynamic_cast<TestGainFilter*> (f.get());
        ASSERT_NE (g, nullptr);

        auto& m = getParameterControlMappings (*saved);
        // The same order of calls as in map(), written out because map() works on the fixture's
        // edit.
        m.setParametersFromRow (0, { g->gainParam });
        m.setLearningRow (0);
        m.sendChange (mappedCc7, 2, 0.0f);
        m.setLearntParam (false);
        m.setParametersFromRow (1, { g->gainParam });   // a row without controller is not stored

        ASSERT_TRUE (saved->save (false, false, true, false));

        auto stored = saved->state.getChildWithName (ModelIds::CONTROLLERMAPPINGS);
        ASSERT_EQ (stored.getNumChildren(), 1);
        EXPECT_EQ ((int) stored.getChild (0).getProperty (ModelIds::id), mappedCc7);
        EXPECT_EQ (stored.getChild (0).getProperty (ModelIds::param).toString(), "Bass >> Test Gain >> Gain");
        // The plug-in's ID is stored beside the full name. Loading uses it to reject a parameter
        // that has the right name but another owner.
        EXPECT_EQ (stored.getChild (0).getProperty (ModelIds::filterid).toString(), g->itemID.toString());
    }

    auto loaded = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    auto& m = getParameterControlMappings (*loaded);
    ASSERT_EQ (m.getNumMappings(), 1);
    auto p = m.getMapping (0).parameter;
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getFullName(), "Bass >> Test Gain >> Gain");
    EXPECT_EQ (m.getMapping (0).channel, 2);

    // Shows that the row is tied to the live parameter of the loaded edit and not just to its
    // name: 0.5 of the range 0 to 4 is 2.0.
    m.sendChange (mappedCc7, 2, 0.5f);
    EXPECT_FLOAT_EQ (p->getCurrentValue(), 2.0f);
}

TEST_F (MappingsTest, LoadingDropsMappingsWhoseParameterIsGoneOrWhoseOwnerDiffers)
{
    CapturingLogger log;
    juce::ValueTree tree (ModelIds::CONTROLLERMAPPINGS);

    const auto addMap = [&tree] (int id, juce::var channel, const juce::String& param, const juce::String& owner,
                                 const juce::Identifier& type = ModelIds::MAP)
    {
        juce::ValueTree map (type);
        map.setProperty (ModelIds::id, id, nullptr);

        // A void channel leaves the property out altogether, which is how the first entry below
        // tests the default channel.
        if (! channel.isVoid())
            map.setProperty (ModelIds::channel, channel, nullptr);

        map.setProperty (ModelIds::param, param, nullptr);
        map.setProperty (ModelIds::filterid, owner, nullptr);
        tree.appendChild (map, nullptr);
    };

    addMap (mappedCc7, {}, "Keys >> Test Gain >> Gain", a->itemID.toString());             // no channel: 1
    addMap (mappedCc10, 4, "Keys >> Test Gain >> Gain", b->itemID.toString());             // the wrong owner
    addMap (mappedCc10, 4, "Keys >> Vanished >> Gain", {});                                // no such parameter
    addMap (0, 1, "Keys >> Other Gain >> Gain", {});                                 // no controller
    addMap (mappedCc10, 5, "Keys >> Other Gain >> Gain", {});
    addMap (mappedCc7, 6, "Keys >> Other Gain >> Gain", {}, "MAPPING");                  // another type: read alike

    mappings().loadFrom (tree);
    // Of six entries the first, fifth and sixth remain. Dropped entries leave no gaps, so the
    // fifth becomes row 1 and the sixth row 2.
    ASSERT_EQ (mappings().getNumMappings(), 3);
    EXPECT_EQ (mappings().getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (mappings().getMapping (0).channel, 1);
    EXPECT_EQ (mappings().getMapping (1).parameter.get(), b->gainParam);
    EXPECT_EQ (mappings().getMapping (2).parameter.get(), b->gainParam);
    EXPECT_EQ (mappings().getMapping (2).channel, 6);
    EXPECT_TRUE (log.contains ("Vanished")) << log.getLines().joinIntoString ("\n");

    // Loading replaces the table instead of adding to it, so a tree without children leaves no
    // rows.
    mappings().loadFrom (juce::ValueTree (ModelIds::MAP));
    EXPECT_EQ (mappings().getNumMappings(), 0);
}

TEST_F (MappingsTest, MappingsSavedWithAnEmptyNameForATrackWithoutOneStillFindTheirParameter)
{
    // Earlier versions named the parameters of a track without a name of its own with an
    // empty track name; the track list shows it as "Track 1".
    track->name = juce::String();
    // Confirms the setup: the full name now uses the shown "Track 1", so the stored names that
    // begin with " >> " cannot match by plain comparison.
    ASSERT_EQ (a->gainParam->getFullName(), "Track 1 >> Test Gain >> Gain");

    juce::ValueTree tree (ModelIds::CONTROLLERMAPPINGS);

    // The first entry needs the fallback for an empty track name and the second matches directly.
    // The third has the empty track name too but no such plug-in, so the fallback must not accept
    // it.
    for (auto [id, name] : { std::pair<int, const char*> { mappedCc7, " >> Test Gain >> Gain" },
                             std::pair<int, const char*> { mappedCc10, "Track 1 >> Other Gain >> Gain" },
                             std::pair<int, const char*> { mappedCc7 + 1, " >> Vanished >> Gain" } })
    {
        juce::ValueTree map (ModelIds::MAP);
        map.setProperty (ModelIds::id, id, nullptr);
        map.setProperty (ModelIds::param, name, nullptr);
        tree.appendChild (map, nullptr);
    }

    mappings().loadFrom (tree);
    ASSERT_EQ (mappings().getNumMappings(), 2);
    EXPECT_EQ (mappings().getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (mappings().getMapping (1).parameter.get(), b->gainParam);

    // Saved again, they carry the names the track list shows.
    juce::ValueTree saved (ModelIds::CONTROLLERMAPPINGS);
    mappings().saveTo (saved);
    ASSERT_EQ (saved.getNumChildren(), 2);
    // The name is written from the parameter's current full name and not copied from the text it
    // was loaded with, so the old form disappears with the next save.
    EXPECT_EQ (saved.getChild (0)[ModelIds::param].toString(), "Track 1 >> Test Gain >> Gain");
}

TEST_F (MappingsTest, ARowWhoseParameterLeftTheEditFindsAnotherByItsName)
{
    struct PlainElement  : public AutomatableEditElement
    {
        PlainElement (Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v) {}
    };

    // A parameter that only the table holds has left the edit; its stored full name is
    // that of b's gain.
    {
        juce::ValueTree state (ModelIds::FILTER);
        PlainElement element (*edit, state);
        // Its full name equals that of b's gain, but its range is 0 to 1 instead of 0 to 4. After
        // this block the table holds the last reference to it.
        AutomatableParameter::Ptr gone (new AutomatableParameter ("gain", "Keys >> Other Gain >> Gain", element, 0.0f, 1.0f));
        element.addAutomatableParameter (gone.get());
        map (*gone, mappedCc7, 1);
        map (*a->gainParam, mappedCc10, 1);
        ASSERT_EQ (mappings().getMapping (0).parameter, gone);
    }

    // Still alive through the table alone until relinked: a's row, held by its plug-in too, stays.
    mappings().relinkParameters();
    EXPECT_EQ (mappings().getMapping (0).parameter.get(), b->gainParam);
    EXPECT_EQ (mappings().getMapping (1).parameter.get(), a->gainParam);

    // The row kept its controller and channel through the relinking. A result of 4.0 is the
    // maximum of b's gain; the old parameter ended at 1.0.
    mappings().sendChange (mappedCc7, 1, 1.0f);
    EXPECT_FLOAT_EQ (b->gainParam->getCurrentValue(), 4.0f);

    // A row whose name matches nothing is left without a parameter and says so.
    mappings().setParametersFromRow (2, { nullptr });
    EXPECT_EQ (mappings().getRowText (2).second, "Choose Parameter...");
}

TEST_F (MappingsTest, PresetsStoreTheRowsAndApplyThemToAPluginOfTheSameName)
{
    // Presets belong to the user settings and not to an edit, so the list is emptied first to keep
    // earlier entries out of the counts.
    UserSettings::getInstance().setSettingElement ("FilterControlMappingPresets", juce::XmlElement ("FILTERMAPPINGPRESETS"));
    EXPECT_TRUE (ParameterControlMappings::getPresets().isEmpty());

    map (*a->gainParam, mappedCc7, 2);
    map (*b->gainParam, mappedCc10, 1);

    // A name made only of spaces is refused and stores nothing.
    EXPECT_FALSE (mappings().savePreset ("  ", *a));
    EXPECT_TRUE (mappings().savePreset ("Faders", *a));
    EXPECT_TRUE (mappings().savePreset ("Knobs", *b));
    EXPECT_TRUE (mappings().savePreset ("Faders", *a));   // replaces the first and goes on top

    // The newest preset comes first and a name occurs once. The list grows from Faders to Knobs,
    // Faders, and saving Faders again turns it into Faders, Knobs.
    const auto presets = ParameterControlMappings::getPresets();
    ASSERT_EQ (presets.size(), 2);
    EXPECT_EQ (presets[0], std::make_pair (juce::String ("Faders"), juce::String ("Test Gain")));
    EXPECT_EQ (presets[1], std::make_pair (juce::String ("Knobs"), juce::String ("Other Gain")));

    // Applied to a fresh edit's plug-in of that name: both rows come back, bound by parameter id.
    auto other = Edit::createNewEdit();
    auto* t = other->getTracksOfType<AudioTrack>().getFirst();
    auto* target = insertTestFilter<TestGainFilter> (*t->getFilterList());
    ASSERT_NE (target, nullptr);

    auto& m = getParameterControlMappings (*other);
    // Presets find plug-ins by name: "Test Gain" matches the new one, while "Other Gain" has no
    // match in this edit. Index 5 lies past the two presets and gives an empty list.
    ASSERT_EQ (m.getPluginsForPreset (0), juce::Array<AudioFilter*> ({ target }));
    EXPECT_TRUE (m.getPluginsForPreset (1).isEmpty());
    EXPECT_TRUE (m.getPluginsForPreset (5).isEmpty());

    m.applyPreset (0, *target);
    // The preset saved for a holds the whole table, including b's row. Both parameters have the
    // same ID within their plug-ins, so both rows bind to the target's gain.
    ASSERT_EQ (m.getNumMappings(), 2);
    EXPECT_EQ (m.getMapping (0).parameter.get(), target->gainParam);
    EXPECT_EQ (m.getMapping (0).controllerID, mappedCc7);
    EXPECT_EQ (m.getMapping (0).channel, 2);
    EXPECT_EQ (m.getMapping (1).controllerID, mappedCc10);

    m.sendChange (mappedCc7, 2, 0.75f);
    EXPECT_FLOAT_EQ (target->gainParam->getCurrentValue(), 3.0f);

    // Deletes by position in the list, so the other presets move up and indexes read earlier no
    // longer fit.
    ParameterControlMappings::deletePreset (0);
    ASSERT_EQ (ParameterControlMappings::getPresets().size(), 1);
    EXPECT_EQ (ParameterControlMappings::getPresets()[0].first, "Knobs");
}

TEST_F (MappingsTest, APresetRowWhoseParameterThePluginLacksAddsARowWithoutParameter)
{
    juce::XmlElement list ("FILTERMAPPINGPRESETS");
    auto* preset = list.createNewChildElement ("filter");
    preset->setAttribute ("name", "Odd");
    preset->setAttribute ("filter", "Test Gain");
    auto* known = preset->createNewChildElement ("mapping");
    known->setAttribute ("controller", mappedCc7);
    known->setAttribute ("channel", 1);
    known->setAttribute ("parameter", "gain");
    // Has neither controller nor channel, and names a parameter that the gain plug-in does not
    // have. Its row is still added, with controller 0 and no parameter, so the rows keep their
    // places.
    auto* unknown = preset->createNewChildElement ("mapping");
    unknown->setAttribute ("parameter", "cutoff");
    UserSettings::getInstance().setSettingElement ("FilterControlMappingPresets", list);

    mappings().applyPreset (0, *a);
    ASSERT_EQ (mappings().getNumMappings(), 2);
    EXPECT_EQ (mappings().getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (mappings().getMapping (1).parameter, nullptr);
    EXPECT_EQ (mappings().getMapping (1).controllerID, 0);

    // Filling rows from the middle keeps their controllers and appends what is missing.
    mappings().setParametersFromRow (1, { b->gainParam, a->gainParam });
    ASSERT_EQ (mappings().getNumMappings(), 3);
    EXPECT_EQ (mappings().getMapping (0).parameter.get(), a->gainParam);
    EXPECT_EQ (mappings().getMapping (1).parameter.get(), b->gainParam);
    EXPECT_EQ (mappings().getMapping (2).parameter.get(), a->gainParam);
    EXPECT_EQ (mappings().getMapping (0).controllerID, mappedCc7);
}
