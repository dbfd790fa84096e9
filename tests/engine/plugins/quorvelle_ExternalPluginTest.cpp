// External plug-ins in an edit: the VST3 test plug-in that the build makes, loaded,
// played, automated, given programs, saved and loaded again; and every kind of bad
// plug-in kept unavailable with its state untouched.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Edits holding one sine clip and one external plug-in are rendered, and the output is
    // compared with the same sine times an expected gain. The fixture scans the test plug-in into
    // the known list first, since that is where a stored state finds its plug-in. States are then
    // changed through parameters, programs, curves or the tree itself, written to a file and
    // loaded again. The edits made stay alive until TearDown, so a test can compare an old one
    // with its reloaded twin. Plug-ins that fail to load or to process must let the audio through
    // and keep their tree.
    constexpr double externalRate = 44100.0;
    constexpr double externalSeconds = 1.0;
    constexpr int externalNumFrames = (int) (externalRate * externalSeconds);

    class ExternalPluginTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
            sine = writeSineFile (temp.folder.getChildFile ("sine.wav"), externalSeconds);
            // The reference is read back from the file, so it is exactly what the clip plays,
            // including any rounding by the file format.
            sineSamples = readWholeFile (sine);
        }

        void TearDown() override
        {
            // The edits and the plug-in instances they own go first, while what the base class set
            // up is still there.
            edits.clear();
            EditTest::TearDown();
        }

        Edit& makeEdit (const juce::ValueTree& filterState)
        {
            // The array takes ownership, so the returned reference stays good when a test makes
            // further edits.
            edits.add (createEditWithPlugin (sine, filterState).release());
            return *edits.getLast();
        }

        Edit& loadEdit (const juce::File& f)
        {
            // Opens the whole saved edit, whereas makeEditFromSavedFile below takes only the
            // plug-in's state and puts it into a newly built edit.
            edits.add (new Edit (ProjectItemID(), 0, nullptr, 1, f));

            // The instances report the values their restored state gave them
            // asynchronously; let those notices arrive before anything plays.
            pumpMessageLoop (100);
            return *edits.getLast();
        }

        /** A fresh edit playing the same clip through the plug-in state that the saved
            file holds: the plug-in as a reloaded edit makes it.
        */
        Edit& makeEditFromSavedFile (const juce::File& f)
        {
            auto saved = readSavedFilterState (f);
            // An ASSERT cannot be used in a function that returns a value, so an invalid state is
            // recorded as a failure and the test carries on.
            EXPECT_TRUE (saved.isValid());
            auto& e = makeEdit (saved);
            pumpMessageLoop (100);
            return e;
        }

        juce::AudioBuffer<float> render (Edit& e, const juce::String& name)
        {
            return renderEdit (e, temp.folder.getChildFile (name), externalSeconds, externalRate);
        }

        /** The largest difference between the render and the input times a gain over a
            range of frames, on both channels.
        */
        float worstError (const juce::AudioBuffer<float>& out, float gain, int start, int end, int inputOffset = 0) const
        {
            float worst = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = start; i < end; ++i)
                    worst = std::max (worst, std::abs (out.getSample (c, i) - gain * sineSamples.getSample (c, i + inputOffset)));

            return worst;
        }

        ScopedTempFolder temp;
        juce::PluginDescription description;
        juce::File sine;
        juce::AudioBuffer<float> sineSamples;
        juce::OwnedArray<Edit> edits;
    };
}

//==============================================================================
TEST_F (ExternalPluginTest, TheStateOfANewPluginNamesItsIdentity)
{
    ASSERT_EQ (description.name, "QuorvelleTestGain");

    struct Case { int uniqueId; const char* uid; };
    // The id is written as unsigned, lower-case hexadecimal without leading zeros: 0x0a becomes
    // "a", and 0x8000abcd, negative as an int, becomes "8000abcd" and not a number with a minus
    // sign.
    const Case cases[] = { { 0x0a, "a" }, { (int) 0x8000abcdu, "8000abcd" }, { 0x4D44416A, "4d44416a" } };

    for (auto& c : cases)
    {
        auto d = description;
        d.uniqueId = c.uniqueId;
        auto v = VSTPlugin::create (d);
        EXPECT_EQ (v[ModelIds::type].toString(), "vst");
        EXPECT_EQ (v[ModelIds::uid].toString(), c.uid);
        EXPECT_EQ (v[ModelIds::filename].toString(), d.fileOrIdentifier);
        EXPECT_EQ (v[ModelIds::name].toString(), "QuorvelleTestGain");
        EXPECT_EQ (v[ModelIds::manufacturer].toString(), "Quorvelle Tests");
    }
}

TEST_F (ExternalPluginTest, PlaysAtItsGainAlignedDespiteItsLatencyAndComesBackTheSameAfterSaving)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();
    EXPECT_EQ (plugin->getSelectableDescription(), "QuorvelleTestGain (VST3 Plugin)");

    auto* gain = findParameter (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);
    // Set on the live parameter only; nothing in the test puts it into the tree by hand, so after
    // the reload it can only come from what saving wrote.
    gain->setParameter (0.5f, false);

    auto first = render (e, "first.wav");
    ASSERT_EQ (first.getNumSamples(), externalNumFrames);
    EXPECT_EQ (plugin->getLatencySamples(), 100);

    // The plug-in delays by 100 samples and says so: compensated, its output lines up
    // with the input sample for sample.
    EXPECT_LT (worstError (first, 0.5f, 1024, externalNumFrames - 1024), 1.0e-6f);

    auto file = temp.folder.getChildFile ("gain.quorvelleedit");
    ASSERT_TRUE (e.writeToFile (file));
    // A detached copy is needed because the tree itself can change later; it is the reference for
    // the last check of the test.
    auto saved = findExternalPlugin (e)->state.createCopy();
    EXPECT_TRUE (saved.hasProperty (ModelIds::state));

    auto& reloaded = makeEditFromSavedFile (file);
    auto* again = findExternalPlugin (reloaded);
    ASSERT_NE (again, nullptr);
    ASSERT_NE (again->getAudioPluginInstance(), nullptr);
    EXPECT_FLOAT_EQ (findParameter (*again, "Gain")->getCurrentValue(), 0.5f);

    auto second = render (reloaded, "second.wav");
    ASSERT_EQ (second.getNumSamples(), externalNumFrames);

    // The clip's edges aside, sample for sample the same.
    for (int c = 0; c < 2; ++c)
        for (int i = 1024; i < externalNumFrames - 1024; ++i)
            ASSERT_EQ (second.getSample (c, i), first.getSample (c, i)) << c << ", " << i;

    // Asking the reloaded instance for its state again must give the same text, so a save and
    // reload neither loses nor adds anything.
    again->flushPluginStateToValueTree();
    EXPECT_EQ (again->state[ModelIds::state], saved[ModelIds::state]);
}

TEST_F (ExternalPluginTest, AnAutomatedParameterFollowsItsCurveAndTheCurveIsSaved)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    auto* gain = findParameter (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);

    // Two points at the same time make a step: the gain stays at 1.0 up to 0.5 s and is 0.25 from
    // there to the end.
    gain->getCurve().addPoint (0.0, 1.0f, 0.0f);
    gain->getCurve().addPoint (0.5, 1.0f, 0.0f);
    gain->getCurve().addPoint (0.5, 0.25f, 0.0f);
    gain->getCurve().addPoint (1.0, 0.25f, 0.0f);
    plugin->updateInterpolatedPoints();

    auto out = render (e, "automated.wav");
    ASSERT_EQ (out.getNumSamples(), externalNumFrames);
    // The step falls on frame 22050. Leaving 2048 frames out on either side keeps the check
    // independent of the exact frame at which the new value reaches the plug-in.
    EXPECT_LT (worstError (out, 1.0f, 2048, externalNumFrames / 2 - 2048), 1.0e-6f);
    EXPECT_LT (worstError (out, 0.25f, externalNumFrames / 2 + 2048, externalNumFrames - 2048), 1.0e-6f);

    auto file = temp.folder.getChildFile ("automated.quorvelleedit");
    ASSERT_TRUE (e.writeToFile (file));
    auto& reloaded = makeEditFromSavedFile (file);
    auto* again = findExternalPlugin (reloaded);
    ASSERT_NE (again, nullptr);
    again->updateInterpolatedPoints();
    auto second = render (reloaded, "automated2.wav");
    ASSERT_EQ (second.getNumSamples(), externalNumFrames);
    // A new instance starts at a gain of 1.0, so 0.25 in the second half can only come from the
    // saved curve.
    EXPECT_LT (worstError (second, 0.25f, externalNumFrames / 2 + 2048, externalNumFrames - 2048), 1.0e-6f);
}

TEST_F (ExternalPluginTest, ProgramsAreClampedNumberedAndBringTheParametersAlong)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 3);

    EXPECT_EQ (plugin->getNumberedProgramName (0), "1 - Unity");
    EXPECT_EQ (plugin->getNumberedProgramName (2), "3 - Quarter");

    plugin->setCurrentProgram (1, true);
    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    // The number is in the tree as soon as the program is chosen, before any flush.
    EXPECT_EQ ((int) plugin->state[ModelIds::programNum], 1);

    // The program number is saved with the state, and the instance's own state block
    // carries the program's settings.
    plugin->flushPluginStateToValueTree();
    EXPECT_EQ ((int) plugin->state[ModelIds::programNum], 1);

    // With three programs the valid numbers are 0 to 2, so 99 ends at 2 and -5 at 0.
    plugin->setCurrentProgram (99, true);
    EXPECT_EQ (plugin->getCurrentProgram(), 2);

    plugin->setCurrentProgram (-5, true);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    // Selecting the program that is current writes nothing.
    plugin->state.setProperty (ModelIds::programNum, 42, nullptr);
    plugin->setCurrentProgram (0, true);
    EXPECT_EQ ((int) plugin->state[ModelIds::programNum], 42);

    // Not an instrument: no MIDI program names.
    juce::String name;
    EXPECT_FALSE (plugin->getMidiProgramName (0, 0, name));
}

TEST_F (ExternalPluginTest, HiddenWindowsAreDeletedExceptThoseOfOneMaker)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->windowState.deletesWindowWhenHidden());

    // The answer changes on a plug-in that already exists, so the maker's name has to be looked up
    // at each call and not remembered from loading.
    plugin->description.manufacturerName = "LOUD Technologies Inc.";
    EXPECT_FALSE (plugin->windowState.deletesWindowWhenHidden());

    // Without a window maker (no user interface) showing makes no window.
    plugin->windowState.show();
    // A null window is a normal result here, so callers of show() cannot count on having one.
    EXPECT_EQ (plugin->windowState.getWindow(), nullptr);
}

TEST_F (ExternalPluginTest, DeletingItsTrackClosesThePluginsWindowWhileThePluginLivesOn)
{
    // The creator is static and shared by all plug-ins in the process, so the previous one is kept
    // and put back at the end.
    auto previous = VSTPlugin::WindowState::windowCreator;
    // A bare component is enough of a window here: the test follows only whether it exists.
    VSTPlugin::WindowState::windowCreator = [] (VSTPlugin&) { return std::make_unique<juce::Component>(); };

    // Deleted on its own, and inside a folder that is deleted.
    for (bool inFolder : { false, true })
    {
        auto& e = makeEdit (VSTPlugin::create (description));
        // This reference keeps the plug-in alive once its track is gone, so its window state can
        // still be asked afterwards.
        juce::ReferenceCountedObjectPtr<VSTPlugin> plugin (findExternalPlugin (e));
        ASSERT_NE (plugin, nullptr);
        auto* track = e.getTracksOfType<AudioTrack>().getFirst();
        Track* toDelete = track;

        if (inFolder)
        {
            auto* folder = e.insertNewFolderTrack ({}, nullptr, false);
            ASSERT_NE (folder, nullptr);
            // The id is noted before the move and the track is looked up by it afterwards, so the
            // checks do not rely on the track object surviving the move.
            const auto id = track->itemID;
            e.moveTrack (track, TrackPlacement (folder->itemID, {}));
            ASSERT_NE (e.findTrackForID (id), nullptr);
            ASSERT_EQ (e.findTrackForID (id)->getParentTrack(), folder);
            toDelete = folder;
        }

        plugin->windowState.show();
        // A SafePointer turns null when the component is destroyed. It therefore tells a window
        // that was deleted from one that was merely hidden or forgotten by the plug-in.
        juce::Component::SafePointer<juce::Component> window (plugin->windowState.getWindow());
        ASSERT_NE (window, nullptr) << inFolder;

        e.deleteTrack (toDelete);
        EXPECT_EQ (window, nullptr) << "the window went with the track" << (inFolder ? " in its folder" : "");
        EXPECT_EQ (plugin->windowState.getWindow(), nullptr);
    }

    VSTPlugin::WindowState::windowCreator = previous;
}

TEST_F (ExternalPluginTest, DryAndWetLevelsMixTheInputBackIn)
{
    struct Case { float dry, wet, expectedGain; };
    // The expected gain is dry plus wet, as 1.0 + 0.5 = 1.5 shows, except that a dry level of
    // 0.00004 counts as none. The sum holds only if the dry signal is delayed along with the
    // plug-in's 100 samples; otherwise the two sines would be out of step.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f }, { 0.00004f, 1.0f, 1.0f }, { 0.5f, 0.0f, 0.5f }, { 1.0f, 0.5f, 1.5f } };

    for (auto& c : cases)
    {
        // The levels go into the tree before the plug-in exists, so this also covers reading them
        // from a stored state.
        auto v = VSTPlugin::create (description);
        v.setProperty (ModelIds::dry, c.dry, nullptr);
        v.setProperty (ModelIds::wet, c.wet, nullptr);
        auto& e = makeEdit (v);
        auto out = render (e, "mix.wav");
        ASSERT_EQ (out.getNumSamples(), externalNumFrames);
        EXPECT_LT (worstError (out, c.expectedGain, 1024, externalNumFrames - 1024), 1.0e-5f) << c.dry << " " << c.wet;
    }

    // Needs a plug-in to belong to, so it borrows the one in the last edit. The text is in
    // decibels: -6.0 gives 10^(-6/20), about 0.5012. Silence has a text of its own, which must
    // read back as exactly 0.
    VSTWetDryAutomatableParam level ("wet level", "Wet Level", *findExternalPlugin (*edits.getLast()), 0.0f, 1.0f);
    EXPECT_EQ (level.valueToString (1.0f), "+0.0 dB");
    EXPECT_EQ (level.valueToString (0.0f), "-INF dB");
    EXPECT_NEAR (level.stringToValue ("-6.0 dB"), 0.5011872f, 1.0e-6f);
    EXPECT_EQ (level.stringToValue ("-INF dB"), 0.0f);
}

TEST_F (ExternalPluginTest, ABlockThatFailsIsPassedOnUnprocessedAndReportedOnce)
{
    for (const float faultValue : { 0.5f, 1.0f })   // the NaN and the throwing mode
    {
        CapturingLogger logger;
        // Both the logger and this list start empty on each pass, so the counts at the end belong
        // to one fault mode.
        TestCallouts::get().bubbleErrors.clear();

        auto& e = makeEdit (VSTPlugin::create (description));
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        auto* fault = findParameter (*plugin, "Fault");
        ASSERT_NE (fault, nullptr);
        fault->setParameter (faultValue, false);

        auto out = render (e, "fault.wav");
        ASSERT_EQ (out.getNumSamples(), externalNumFrames);

        // Every block failed, so every block is the input the plug-in was given, which
        // is played ahead by the 100 samples of latency it reports; playback went on.
        EXPECT_EQ (worstError (out, 1.0f, 1024, externalNumFrames - 1024, 100), 0.0f) << faultValue;
        // Once the render is over the plug-in must not be left marked as failed.
        EXPECT_FALSE (plugin->hasFailedWhileProcessing());

        // The reports are counted only after the message loop has run, so one that is delivered
        // through it is included.
        pumpMessageLoop (50);
        int reports = 0;

        for (auto& line : logger.getLines())
            if (line.startsWith ("*** ERROR: ") && line.contains ("failed while processing"))
                ++reports;

        EXPECT_EQ (reports, 1) << faultValue;
        EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), 1) << faultValue;
    }
}

//==============================================================================
TEST_F (ExternalPluginTest, PluginsThatCannotBeLoadedKeepTheirStateByteForByte)
{
    // Bundles that exist but cannot be loaded: a module of garbage, and a module built
    // for another processor (an ELF header for AArch64).
    auto makeBundle = [&] (const juce::String& name, const juce::MemoryBlock& moduleBytes)
    {
        auto bundle = temp.folder.getChildFile (name + ".vst3");
        // This is where a VST3 bundle keeps its Linux module. With the file in the right place,
        // loading fails because of its contents and not because nothing was found.
        auto module = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (name + ".so");
        module.getParentDirectory().createDirectory();
        module.replaceWithData (moduleBytes.getData(), moduleBytes.getSize());
        return bundle;
    };

    juce::MemoryBlock garbage ("not a shared library at all", 27);
    // The block is zeroed first, so the bytes after the short header that is copied in have a
    // defined value.
    juce::MemoryBlock otherArch (64, true);
    const unsigned char elfHeader[] = { 0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0xb7, 0 };
    otherArch.copyFrom (elfHeader, 0, sizeof (elfHeader));

    auto knownAs = [&] (const juce::File& bundle)
    {
        auto d = description;
        d.name = bundle.getFileNameWithoutExtension();
        d.fileOrIdentifier = bundle.getFullPathName();
        // An id made from the bundle's own name keeps it apart from the real test plug-in, which
        // could otherwise be found by its id and loaded instead.
        d.uniqueId = (int) (juce::uint32) bundle.getFileNameWithoutExtension().hashCode();
        // Once in the known list the bundle is found like an installed plug-in, so the failure
        // comes from opening it and not from looking it up.
        filterManager().knownPluginList.addType (d);
        return VSTPlugin::create (d);
    };

    // File, name and id are all replaced, since a match on any one of them would find the real
    // plug-in.
    auto missing = VSTPlugin::create (description);
    missing.setProperty (ModelIds::filename, temp.folder.getChildFile ("Gone.vst3").getFullPathName(), nullptr);
    missing.setProperty (ModelIds::name, "Gone", nullptr);
    missing.setProperty (ModelIds::uid, "ABCDEF01", nullptr);   // upper case: must come back as written
    // Beyond the three programs the plug-in has: with no instance to clamp it, the 7 must be kept
    // as it is.
    missing.setProperty (ModelIds::programNum, 7, nullptr);
    missing.setProperty (ModelIds::state, "c29tZSBzdGF0ZQ==", nullptr);

    // Well encoded, but not a state this plug-in's format ever wrote.
    auto corrupt = VSTPlugin::create (description);
    corrupt.setProperty (ModelIds::state, juce::MemoryBlock ("not the state of this plug-in", 29).toBase64Encoding(), nullptr);

    auto undecodable = VSTPlugin::create (description);
    undecodable.setProperty (ModelIds::state, "@@@ not base 64 @@@", nullptr);

    auto legacy = VSTPlugin::create (description);
    // The older form keeps the state in a child node. DATA is empty here, so __TEXT is used, and
    // that text cannot be decoded.
    legacy.appendChild (juce::ValueTree (ModelIds::VSTDATA, { { ModelIds::DATA, "" }, { "__TEXT", "%%%" } }), nullptr);

    struct Case { const char* what; juce::ValueTree state; };
    const Case cases[] = { { "missing file", missing },
                           { "unloadable file", knownAs (makeBundle ("Garbage", garbage)) },
                           { "other architecture", knownAs (makeBundle ("OtherArch", otherArch)) },
                           { "corrupt state", corrupt },
                           { "undecodable state", undecodable },
                           { "corrupt older state", legacy } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturingLogger logger;
        TestCallouts::get().bubbleErrors.clear();

        // ValueTree handles share their data, so without the copy the edit would work on the tree
        // held in the table.
        auto& e = makeEdit (c.state.createCopy());
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        // True for the cases with a bad state as well, where the plug-in file itself is fine: an
        // instance that could not take its state does not count as working.
        EXPECT_TRUE (plugin->hasNoWorkingInstance());
        EXPECT_TRUE (plugin->getLoadError().isNotEmpty());
        // The user hears of the failure twice, in the log and in a bubble, while the edit itself
        // still opens.
        EXPECT_TRUE (logger.hasLineStartingWith ("*** ERROR: "));
        EXPECT_FALSE (TestCallouts::get().bubbleErrors.isEmpty());

        // Taken after loading, so it shows whether the render or the save below changes anything
        // in the tree.
        const auto before = plugin->state.toXmlString();

        // It passes its input on, and saving writes its tree back as it was read.
        auto out = render (e, "unavailable.wav");
        ASSERT_EQ (out.getNumSamples(), externalNumFrames);
        // The difference must be exactly zero and without an offset: the input is passed on
        // untouched and no latency is being made up for.
        EXPECT_EQ (worstError (out, 1.0f, 1024, externalNumFrames - 1024), 0.0f);

        auto file = temp.folder.getChildFile ("unavailable.quorvelleedit");
        ASSERT_TRUE (e.writeToFile (file));
        EXPECT_EQ (plugin->state.toXmlString(), before);

        // Loaded again, an older child form is in the current form, holding the same text.
        auto expected = plugin->state.createCopy();

        // Only the last case has this child. Its text moves to the state property and the child
        // goes; for the other cases the tree must come back identical.
        if (auto older = expected.getChildWithName (ModelIds::VSTDATA); older.isValid())
        {
            expected.setProperty (ModelIds::state, older.getProperty ("__TEXT"), nullptr);
            expected.removeChild (older, nullptr);
        }

        // Opens the complete file, so the plug-in goes through the same loading as in a user's
        // edit and fails a second time without losing its state.
        auto& reloaded = loadEdit (file);
        auto* again = findExternalPlugin (reloaded);
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->state.toXmlString(), expected.toXmlString());
    }

    // A stored state in the older child form is read from __TEXT when DATA is empty.
    {
        juce::MemoryBlock block;
        {
            auto& e = makeEdit (VSTPlugin::create (description));
            auto* p = findExternalPlugin (e);
            // Program 2 sets the gain to a quarter, and the block is taken straight from the
            // instance. It is then a genuine state, unlike the ones above.
            p->setCurrentProgram (2, true);
            p->getAudioPluginInstance()->getStateInformation (block);
        }

        auto v = VSTPlugin::create (description);
        v.appendChild (juce::ValueTree (ModelIds::VSTDATA, { { ModelIds::DATA, "" }, { "__TEXT", block.toBase64Encoding() } }), nullptr);
        auto& e = makeEdit (v);
        auto* p = findExternalPlugin (e);
        ASSERT_NE (p->getAudioPluginInstance(), nullptr) << p->getLoadError();
        // The test plug-in starts at 1.0, so 0.25 shows that the older child was really read and
        // applied.
        EXPECT_FLOAT_EQ (findParameter (*p, "Gain")->getCurrentValue(), 0.25f);
    }
}

TEST_F (ExternalPluginTest, AnEditOpenedOnlyToBeExaminedMakesNoInstanceAndKeepsTheState)
{
    auto v = VSTPlugin::create (description);
    v.setProperty (ModelIds::state, "c29tZSBzdGF0ZQ==", nullptr);
    TestEditSetup setup;
    // Under this role the plug-in's entry is kept in the edit but no instance is made for it,
    // although the plug-in itself is installed and known.
    setup.role = Edit::roleNoExternalPlugins;
    setup.addFilters = [v] (int, AudioFilterList& list) { list.insertFilter (v, -1); };
    auto e = createTestEdit (setup);
    auto* plugin = findExternalPlugin (*e);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getAudioPluginInstance(), nullptr);

    const auto before = plugin->state.toXmlString();
    // There is no instance to ask for a state, so the flush must leave the stored one alone and
    // not replace it with an empty one.
    plugin->flushPluginStateToValueTree();
    EXPECT_EQ (plugin->state.toXmlString(), before);
}

TEST_F (ExternalPluginTest, AStoredPluginIsFoundByTheFirstMatchingRule)
{
    // Each stored identity names the test plug-in through one rule only; the others are
    // made not to match.
    struct Case { const char* rule; juce::String filename, name, uid; };
    // The file is tried with a wrong name and id, the id with a wrong file and name, and the name
    // with a wrong file and id. The id is stored as hexadecimal text, the form that
    // VSTPlugin::create writes.
    const Case cases[] = {
        { "file", description.fileOrIdentifier, "Another name", "0" },
        { "unique id", "/nowhere/Else.vst3", "Another name", juce::String::toHexString ((int) (juce::uint32) description.uniqueId) },
        { "name", "/nowhere/Else.vst3", "QuorvelleTestGain", "0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.rule);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "vst", nullptr);
        v.setProperty (ModelIds::filename, c.filename, nullptr);
        v.setProperty (ModelIds::name, c.name, nullptr);
        v.setProperty (ModelIds::uid, c.uid, nullptr);
        auto& e = makeEdit (v);
        auto* plugin = findExternalPlugin (e);
        ASSERT_NE (plugin, nullptr);
        EXPECT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();
        // The plug-in ends up with the description from the known list, so the path that led
        // nowhere has been replaced by the real one.
        EXPECT_EQ (plugin->description.fileOrIdentifier, description.fileOrIdentifier);
    }
}

TEST_F (ExternalPluginTest, TurningProcessingOffReleasesTheInstanceAndOnRebuildsIt)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    const int withInstance = plugin->getNumAutomatableParameters();
    auto* gain = findParameter (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);
    gain->setParameter (0.5f, false);

    // Assigning to the property acts at once: the instance is gone by the next line, without the
    // message loop having to run.
    plugin->process = false;
    EXPECT_EQ (plugin->getAudioPluginInstance(), nullptr);
    EXPECT_EQ (plugin->getParameterForIndex (0), nullptr);

    // A value set while there is no instance goes nowhere, and nothing breaks.
    gain->setParameter (0.75f, false);

    plugin->process = true;
    ASSERT_NE (plugin->getAudioPluginInstance(), nullptr);
    EXPECT_EQ (plugin->getNumAutomatableParameters(), withInstance);
    // The existing object is connected to the new instance instead of being replaced, so pointers
    // held elsewhere and its automation stay good.
    EXPECT_EQ (plugin->getParameterForIndex (0), gain) << "the same parameter, with its curve";
    // Neither the 0.5 set before nor the 0.75 set in between comes back, as no flush was made in
    // this test before processing went off.
    EXPECT_FLOAT_EQ (gain->getCurrentValue(), 1.0f) << "the new instance's own value";
}

TEST_F (ExternalPluginTest, APluginMirroringAnotherTakesOverItsChangesHalfASecondLater)
{
    auto& e = makeEdit (VSTPlugin::create (description));
    auto* master = findExternalPlugin (e);
    ASSERT_NE (master, nullptr);

    // The mirror sits on a clip, the other on a second track: both are reached.
    auto* track = e.getTracksOfType<AudioTrack>().getFirst();
    auto* clip = track->getClips().getFirst();
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (clip->getFilterList(), nullptr);
    auto onClip = clip->getFilterList()->insertFilter (VSTPlugin::create (description), -1);
    auto* secondTrack = e.insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (secondTrack, nullptr);
    auto onTrack = secondTrack->getFilterList()->insertFilter (VSTPlugin::create (description), 0);

    auto* clipMirror = dynamic_cast<VSTPlugin*> (onClip.get());
    auto* trackMirror = dynamic_cast<VSTPlugin*> (onTrack.get());
    ASSERT_TRUE (clipMirror != nullptr && trackMirror != nullptr);
    ASSERT_TRUE (clipMirror->setMasterPlugin (master));
    ASSERT_TRUE (trackMirror->setMasterPlugin (master));

    // The instances' own gain parameter, as the plug-in itself reports it.
    const auto instanceGain = [] (VSTPlugin& p)
    {
        if (auto* instance = p.getAudioPluginInstance())
            for (auto* param : instance->getParameters())
                if (param->getName (64) == "Gain")
                    return param->getValue();

        return -1.0f;
    };

    ASSERT_GE (instanceGain (*master), 0.0f);
    // The new value is at least 0.3 away from the present one, for example 0.2 when the gain is
    // 1.0, so the wait below cannot succeed on the starting value.
    const float moved = instanceGain (*master) > 0.5f ? 0.2f : 0.8f;

    auto* gain = findParameter (*master, "Gain");
    ASSERT_NE (gain, nullptr);
    gain->setParameter (moved, false);
    // The plug-in that is changed has the new value at once; only its mirrors follow later.
    ASSERT_NEAR (instanceGain (*master), moved, 1.0e-4f);

    // The mirrors need the message loop to run before they follow. Waiting up to 3 s leaves ample
    // room beyond the half second, and the wait ends as soon as both have the value.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (instanceGain (*clipMirror) - moved) < 1.0e-4f
                                          && std::abs (instanceGain (*trackMirror) - moved) < 1.0e-4f; }, 3000));
}
