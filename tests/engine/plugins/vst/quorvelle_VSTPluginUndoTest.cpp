// An external plug-in's settings in the edit's undo history: a change made by hand (as its
// window or a row makes it) is an undo step of its own, whose undo and redo give the
// instance the state before and after; and a plug-in that leaves the edit in an undoable
// step (removed, its track deleted, its insert undone) comes back with the settings it had
// when it left. For one of the suite's effects and for a VST3 plug-in.

#include "../../../effects/quorvelle_SuiteEffectInEditTest.h"
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace quorvelle_VSTPluginUndoTest
{
    /** A plug-in and the parameter of its instance that the tests turn. */
    struct Kind
    {
        const char* name;
        std::function<juce::PluginDescription()> describe;
        const char* parameterName;
    };

    class VSTPluginUndoTest  : public SuiteEffectInEditTest
    {
    protected:
        std::vector<Kind> kinds()
        {
            return { { "the suite's compressor", [this] { return description ("#QCompressor"); }, "Threshold" },
                     { "a VST3 plug-in", [] { return scanIntoKnownList ("VST3", testGainBundle().getFullPathName()); }, "Gain" } };
        }

        /** The instance's parameter of that name on the edit's external plug-in. */
        static juce::AudioProcessorParameter* instanceParameter (Edit& e, const char* name)
        {
            if (auto* plugin = findExternalPlugin (e))
                if (auto* instance = plugin->getAudioPluginInstance())
                    for (auto* p : instance->getParameters())
                        if (p->getName (100) == name)
                            return p;

            return nullptr;
        }

        /** Lets the open undo step close, as it does once a gesture is over. */
        static ::testing::AssertionResult stepClosed (Edit& e)
        {
            if (pumpUntil ([&] { return e.getUndoManager().getNumActionsInCurrentTransaction() == 0; }, 2000))
                return ::testing::AssertionSuccess();

            return ::testing::AssertionFailure() << "the step stayed open";
        }

        /** An edit whose first track had the plug-in inserted by a step of its own. */
        Edit& editWithInsertedPlugin (const Kind& kind)
        {
            TestEditSetup setup;
            setup.clipFile = [this] (int) { return sine; };
            edits.add (createTestEdit (setup).release());
            auto& e = *edits.getLast();
            pumpMessageLoop (200);
            e.getUndoManager().clearUndoHistory();

            e.getUndoManager().beginNewTransaction();
            e.getTracksOfType<AudioTrack>().getFirst()->getFilterList()->insertFilter (VSTPlugin::create (kind.describe()), -1);
            EXPECT_TRUE (stepClosed (e));
            pumpMessageLoop (400);    // past the echo of the state the new instance was given
            return e;
        }
    };
}

using namespace quorvelle_VSTPluginUndoTest;

TEST_F (VSTPluginUndoTest, AChangeByHandIsAnUndoStepOfItsOwnAndRedoGivesItBack)
{
    for (auto& kind : kinds())
    {
        SCOPED_TRACE (kind.name);
        auto& e = editWithInsertedPlugin (kind);
        auto& um = e.getUndoManager();
        auto* p = instanceParameter (e, kind.parameterName);
        ASSERT_NE (p, nullptr);
        const float before = p->getValue();
        const float turned = before > 0.5f ? before - 0.3f : before + 0.3f;

        // As a knob of the plug-in's window turns it: the instance tells its listeners.
        p->setValueNotifyingHost (turned);
        ASSERT_TRUE (pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() > 0; }, 2000)) << "the turn was never recorded";
        ASSERT_TRUE (stepClosed (e));

        // One undo takes back the turn alone; the plug-in stays.
        e.undoOrRedo (true);
        ASSERT_NE (findExternalPlugin (e), nullptr) << "the undo took the insert back too";
        p = instanceParameter (e, kind.parameterName);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (p->getValue(), before, 1.0e-3f);

        // The echo of the state given back is no new step: the redo is still there.
        pumpMessageLoop (500);
        ASSERT_TRUE (um.canRedo());
        e.undoOrRedo (false);
        EXPECT_NEAR (instanceParameter (e, kind.parameterName)->getValue(), turned, 1.0e-3f);

        // Then the insert is the step before.
        pumpMessageLoop (500);
        e.undoOrRedo (true);
        e.undoOrRedo (true);
        EXPECT_EQ (findExternalPlugin (e), nullptr);
    }
}

TEST_F (VSTPluginUndoTest, APluginThatLeavesTheEditComesBackWithTheSettingsItHadThen)
{
    // The instance's setting changed without a word to the host (as an inner state does),
    // so only what the plug-in writes as it leaves can bring it back.
    struct Way
    {
        const char* name;
        std::function<void (Edit&, VSTPlugin&)> leave;
        std::function<void (Edit&)> bringBack;
    };

    const Way ways[] = {
        { "removed", [] (Edit& e, VSTPlugin& p) { e.restartUndoTransactionTimer(); p.removeFilter(); },
                     [] (Edit& e) { e.undoOrRedo (true); } },
        { "its track deleted", [] (Edit& e, VSTPlugin&) { e.restartUndoTransactionTimer(); e.deleteTrack (e.getTracksOfType<AudioTrack>().getFirst()); },
                               [] (Edit& e) { e.undoOrRedo (true); } },
        { "its insert undone", [] (Edit& e, VSTPlugin&) { e.undoOrRedo (true); },
                               [] (Edit& e) { e.undoOrRedo (false); } },
    };

    for (auto& kind : kinds())
    {
        for (auto& way : ways)
        {
            SCOPED_TRACE (juce::String (kind.name) + ", " + way.name);
            auto& e = editWithInsertedPlugin (kind);
            auto* plugin = findExternalPlugin (e);
            auto* p = instanceParameter (e, kind.parameterName);
            ASSERT_TRUE (plugin != nullptr && p != nullptr);
            const float turned = p->getValue() > 0.5f ? p->getValue() - 0.3f : p->getValue() + 0.3f;
            p->setValue (turned);

            way.leave (e, *plugin);
            ASSERT_EQ (findExternalPlugin (e), nullptr);
            ASSERT_TRUE (stepClosed (e));
            way.bringBack (e);

            ASSERT_NE (findExternalPlugin (e), nullptr);
            p = instanceParameter (e, kind.parameterName);
            ASSERT_NE (p, nullptr);
            EXPECT_NEAR (p->getValue(), turned, 1.0e-3f);
        }
    }
}
