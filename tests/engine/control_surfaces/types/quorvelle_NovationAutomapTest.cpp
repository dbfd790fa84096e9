// The Automap surface and its mappings against a stand-in Automap library, and without one.
#include "quorvelle_AutomapTestHelpers.h"
#include "quorvelle_FakeAutomapLibrary.h"
#include "quorvelle_TestSupport.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_HostAutoMap.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_PluginAutoMap.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The delay goes in at index 0, ahead of the filters the track already has. The caller shares
    // ownership through the returned pointer, so a test that wants to see the plug-in deleted must
    // clear its own copy first.
    AudioFilter::Ptr addDelay (Track& track)
    {
        return track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (DelayFilter::xmlTypeName), 0);
    }

    // Counts exact matches, which lets a test tell a notice sent once from one sent twice;
    // `contains` would accept both.
    int countOf (const juce::StringArray& calls, const juce::String& call)
    {
        int n = 0;

        for (auto& c : calls)
            n += c == call ? 1 : 0;

        return n;
    }
}

/** A connected surface following the fixture's edit, native plug-ins mapped. */
class NovationAutomapTest : public EditTest
{
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        GlobalFunctions::setProperty ("AutomapNative", true);
        library = std::make_unique<FakeAutomapLibrary>();
        track = &appendAudioTrack (*edit);
        volumePlugin = findFirstFilter<VolumeAndPanFilter> (*track);
        ASSERT_NE (volumePlugin, nullptr);

        surface = std::make_unique<NovationAutomap> (ExternalControllerManager::getInstance());
        viewState = std::make_unique<EditViewState> (*edit);
        surface->initialiseDevice (true);
        surface->currentEditChanged (viewState.get(), &edit->getTransportControl());
        ASSERT_NE (surface->getMixerMapping(), nullptr);
    }

    // The explicit resets fix the order: the surface goes while the view state, the library and
    // the edit it works with still exist. Left to the members' own destruction, this would happen
    // after `EditTest::TearDown`, and `viewState`, declared after `surface`, would go before it.
    void TearDown() override
    {
        surface.reset();
        viewState.reset();
        library.reset();
        EditTest::TearDown();
    }

    /** The mixer's calls other than the 50 ms idle ticks. */
    juce::StringArray mixerCalls() const
    {
        // Idle ticks depend on how long a test pumps messages, so with them in the list, comparing
        // call counts before and after an action would be unreliable.
        auto calls = library->callsOf (surface->getMixerMapping());
        calls.removeString ("Idle");
        return calls;
    }

    /** The index of the first mixer entry of the fixture's track. */
    int firstEntryOfTrack() const
    {
        // A track's entries are consecutive, so the first match is its volume and fixed offsets
        // reach the rest: +1 is pan, +2 mute. Callers must rule out -1 before adding an offset.
        auto& entries = surface->getMixerMapping()->getMixerParams();

        for (int i = 0; i < entries.size(); ++i)
            if (entries[i]->track == track)
                return i;

        return -1;
    }

    std::unique_ptr<FakeAutomapLibrary> library;
    std::unique_ptr<NovationAutomap> surface;
    std::unique_ptr<EditViewState> viewState;
    // Neither raw pointer owns anything: both point into the fixture's edit and are valid only
    // while the track and its volume plug-in are there.
    AudioTrack* track = nullptr;
    VolumeAndPanFilter* volumePlugin = nullptr;
};

// Each audio track fills a block of five entries, in the edit's track order. If the fixture's
// track is the second of two, `number` is 2, its block starts at 5 * (2 - 1) = 5 and covers
// entries 5 to 9, and the mixer has 10 parameters in all.
TEST_F (NovationAutomapTest, TheMixerListsTheTrackAndConnectsLastSoItHasTheFocus)
{
    auto* mixer = surface->getMixerMapping();
    const auto audioTracks = edit->getTracksOfType<AudioTrack>();   // the new edit's own and ours
    const int numTracks = audioTracks.size();
    const int number = audioTracks.indexOf (track) + 1;
    // `indexOf` gives -1 for a track that is not listed, which would make `number` 0 and the block
    // start negative.
    ASSERT_GT (number, 0);
    ASSERT_EQ (mixer->GetNumParams(), 5 * numTracks);
    ASSERT_EQ (firstEntryOfTrack(), 5 * (number - 1));

    const char* expectedLabels[] = { "Vol", "Pan", "Mute", "Solo", "Arm" };
    // Volume and pan are continuous and report 255 steps; the three switches report 1.
    const int expectedSteps[] = { 255, 255, 1, 1, 1 };

    for (int i = 0; i < 5; ++i)
    {
        Automap::ParamInfo info;
        // The fill pattern makes untouched bytes recognisable. With a zeroed struct, a `flags`
        // field that was never written would pass for one set to 0.
        std::memset (&info, 0x55, sizeof (info));
        ASSERT_TRUE (mixer->GetParamInfo (5 * (number - 1) + i, &info));
        EXPECT_EQ (juce::String (info.name), juce::String (number) + ": " + expectedLabels[i]);
        EXPECT_EQ (info.numSteps, expectedSteps[i]);
        EXPECT_EQ (info.flags, 0);
        EXPECT_EQ (info.enabled, 1);
        EXPECT_EQ (info.unused[0], 0x55);   // bytes 32 to 35 are not written
    }

    // This is the first index past the end. The null pointer means the range has to be checked
    // before anything is written through it.
    EXPECT_FALSE (mixer->GetParamInfo (5 * numTracks, nullptr));
    // Connected, focused, then told the edit's mixer GUID.
    const auto calls = mixerCalls();
    ASSERT_EQ (calls.size(), 3);
    EXPECT_EQ (calls[0], "Initialise");
    EXPECT_EQ (calls[1], "SetFocus");
    EXPECT_TRUE (calls[2].startsWith ("LoadMapping {")) << calls[2];
    EXPECT_EQ (mixer->GetGuid(), HostAutoMap::getMixerGuid());
}

// Follows one volume change from the parameter to the mixer's connection: nothing is sent inside
// `setParameter`, one notice goes out once messages are pumped, and the value and text are then
// read back through `GetParamValue`.
TEST_F (NovationAutomapTest, AParameterChangeIsQueuedOnceAndReportedWithItsNewText)
{
    auto* mixer = surface->getMixerMapping();
    auto* volume = volumePlugin->volumeParameter.get();
    // The calls made during `SetUp` are already in the list, so later counts are taken relative to
    // this one.
    const auto before = mixerCalls().size();

    const int first = firstEntryOfTrack();
    ASSERT_GE (first, 0);
    const juce::String expectedCall = "ParamChanged " + juce::String (first) + " 0";

    volume->setParameter (0.3f, false);
    EXPECT_EQ (mixerCalls().size(), before);   // reported asynchronously

    ASSERT_TRUE (pumpUntil ([&] { return mixerCalls().contains (expectedCall); }, 2000));
    // The wait above ends at the first matching notice; this extra time gives a duplicate the
    // chance to arrive before the count is checked.
    pumpMessageLoop (30);
    EXPECT_EQ (countOf (mixerCalls(), expectedCall), 1);
    EXPECT_EQ (mixerCalls().size(), before + 1);

    // The display Automap refreshes on that notice shows the new value.
    char text[Automap::Client::textBufferSize] = {};
    // Values cross to Automap as a proportion of the parameter's range. In a range from -1 to 1, a
    // current value of 0.5 would be reported as (0.5 + 1) / 2 = 0.75.
    const float value = mixer->GetParamValue (first, text);
    const auto range = volume->getValueRange();
    EXPECT_FLOAT_EQ (value, (volume->getCurrentValue() - range.getStart()) / range.getLength());
    // A display text longer than 31 characters is expected to arrive cut to its first 31.
    EXPECT_EQ (juce::String (text), volume->getCurrentValueAsString().substring (0, 31));

    // The automation path (the audio thread's, while playing) queues it the same way.
    volume->setParameter (0.6f, true);
    // The list still holds the first report, so the second one brings the count to 2.
    ASSERT_TRUE (pumpUntil ([&] { return countOf (mixerCalls(), expectedCall) == 2; }, 2000));
}

// Covers the opposite direction, from Automap to the edit. The change must take effect within
// `SetParamValue`, and the pan entry must not be announced back to the side that set it.
TEST_F (NovationAutomapTest, AValueAutomapSetsIsAppliedButNotReportedBack)
{
    auto* mixer = surface->getMixerMapping();
    const int first = firstEntryOfTrack();
    ASSERT_GE (first, 0);
    mixer->SetParamValue (first + 1, 0.25f);   // pan
    auto* pan = volumePlugin->panParameter.get();
    const auto range = pan->getValueRange();
    // The proportion is mapped back onto the range: in a range from -1 to 1, 0.25 would become -1
    // + 0.25 * 2 = -0.5.
    EXPECT_NEAR (pan->getCurrentValue(), range.getStart() + 0.25f * range.getLength(), 1.0e-5f);

    mixer->SetParamValue (first + 2, 1.0f);    // mute
    EXPECT_TRUE (track->isMuted (false));
    mixer->SetParamValue (first + 2, 0.99f);   // anything but exactly 1 is off
    EXPECT_FALSE (track->isMuted (false));

    pumpMessageLoop (50);
    // The space after the index keeps the prefix from matching longer numbers: for entry 6,
    // "ParamChanged 6 " does not match "ParamChanged 60 0".
    for (auto& c : mixerCalls())
        EXPECT_FALSE (c.startsWith ("ParamChanged " + juce::String (first + 1) + " ")) << c;
}

TEST_F (NovationAutomapTest, APluginGetsAMappingAndLosesItWhenItGoes)
{
    auto delay = addDelay (*track);
    ASSERT_NE (delay, nullptr);
    // Mappings are made asynchronously after the insertion, so the list may only be indexed once
    // this wait has succeeded.
    ASSERT_TRUE (pumpUntil ([&] { return surface->getPluginMappings().size() == 1; }, 2000));

    auto* mapping = surface->getPluginMappings()[0];
    EXPECT_EQ (mapping->getTarget(), delay.get());
    // A plug-in mapping also connects and takes the focus, but unlike the mixer it is sent no
    // `LoadMapping`, as it has no GUID stored in the edit.
    EXPECT_EQ (library->callsOf (mapping), juce::StringArray ({ "Initialise", "SetFocus" }));

    char text[Automap::Client::textBufferSize];
    mapping->GetTypeName (text);
    EXPECT_STREQ (text, "Native");
    EXPECT_EQ (mapping->GetCurrentPreset (text), -1);

    // A change of one of its parameters reaches that mapping, with the parameter's index.
    auto* second = delay->getAutomatableParameter (1);
    const auto range = second->getValueRange();
    second->setParameter (range.getStart() + 0.5f * range.getLength(), false);
    ASSERT_TRUE (pumpUntil ([&] { return library->callsOf (mapping).contains ("ParamChanged 1 0"); }, 2000));

    // The plug-in removed from its track stays mapped (the mapping holds it) until the
    // surface lets go; then it is deleted with its mapping.
    auto* raw = delay.get();
    const Selectable* watched = raw;
    delay->removeFilter();
    // Gives up the test's own reference. While it was held, the plug-in would stay alive whatever
    // the mapping did, and both `isAlive` checks would say nothing about the mapping.
    delay = nullptr;
    pumpMessageLoop (30);
    EXPECT_TRUE (Selectable::isAlive (watched));
    ASSERT_EQ (surface->getPluginMappings().size(), 1);

    // The deletion notice drops the mapping, and with it the last hold on the plug-in.
    NovationAutomap::pluginBeingDeleted (*raw);
    EXPECT_TRUE (surface->getPluginMappings().isEmpty());
    // The mapping leaves the list at once, but the plug-in's deletion may need the message loop,
    // hence the wait.
    EXPECT_TRUE (pumpUntil ([&] { return ! Selectable::isAlive (watched); }, 3000));
    EXPECT_EQ (library->live.size(), 1);   // only the mixer's connection is left
}

TEST_F (NovationAutomapTest, VolumeMeterAndPluginsWithoutParametersGetNoMapping)
{
    EXPECT_TRUE (surface->getPluginMappings().isEmpty());   // the track's volume and meter plug-ins

    // Announcing the volume plug-in directly must not give it a mapping either, so the exclusion
    // also holds for later change notices.
    surface->filterChanged (*volumePlugin);
    EXPECT_TRUE (surface->getPluginMappings().isEmpty());

    // The same kind of plug-in does get a mapping while this flag is set, so the empty list below
    // comes from the flag.
    surface->mapNativePlugins = false;
    auto delay = addDelay (*track);
    // There is no event to wait for when nothing should happen, so the test allows a fixed time in
    // which a mapping could have appeared.
    pumpMessageLoop (50);
    EXPECT_TRUE (surface->getPluginMappings().isEmpty());
}

// Saving is what puts the mixer's GUID into the edit's state, and following an edit is what
// announces it. The test goes through both, then checks that only the edit the mixer currently
// follows has its GUID written.
TEST_F (NovationAutomapTest, TheMixerGuidRoundTripsThroughTheEditFile)
{
    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("automap.qvledit");

    ASSERT_TRUE (edit->writeToFile (file));
    const auto stored = edit->state.getChildWithName (ModelIds::AUTOMAPXML)[ModelIds::guid].toString();
    // A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    ASSERT_EQ (stored.length(), 38);
    EXPECT_TRUE (mixerCalls().contains ("SaveMapping " + stored));

    // Saving again keeps the stored GUID.
    ASSERT_TRUE (edit->writeToFile (file));
    EXPECT_EQ (edit->state.getChildWithName (ModelIds::AUTOMAPXML)[ModelIds::guid].toString(), stored);

    // The reloaded edit, once followed, announces the same GUID.
    auto reloaded = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 10, file);
    ASSERT_NE (reloaded, nullptr);
    EditViewState reloadedView (*reloaded);
    // This also moves the mixer off the fixture's edit, which the last save in this test relies
    // on.
    surface->currentEditChanged (&reloadedView, &reloaded->getTransportControl());
    EXPECT_TRUE (mixerCalls().contains ("LoadMapping " + stored));

    // Saving an edit the mixer does not follow empties its AUTOMAPXML.
    ASSERT_TRUE (edit->writeToFile (file));
    EXPECT_EQ (edit->state.getChildWithName (ModelIds::AUTOMAPXML).getNumProperties(), 0);
    // The surface belongs to the fixture and outlives this function, so it must let go of
    // `reloadedView` and `reloaded` before they are destroyed.
    surface->currentEditChanged (nullptr, nullptr);
}

// The mixer still lists parameters for such an edit, so the silence is not due to an empty
// mapping: a parameter change and a save both leave the call count where it was.
TEST_F (NovationAutomapTest, AnEditOpenedForRenderingSendsNothing)
{
    auto renderEdit = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);
    auto& renderTrack = appendAudioTrack (*renderEdit);
    EditViewState renderView (*renderEdit);
    surface->currentEditChanged (&renderView, &renderEdit->getTransportControl());
    auto* mixer = surface->getMixerMapping();
    ASSERT_NE (mixer, nullptr);
    ASSERT_GT (mixer->GetNumParams(), 0);
    const auto before = mixerCalls().size();

    findFirstFilter<VolumeAndPanFilter> (renderTrack)->volumeParameter->setParameter (0.2f, false);
    pumpMessageLoop (60);
    EXPECT_EQ (mixerCalls().size(), before);

    // Writing it leaves its AUTOMAPXML alone and tells Automap nothing.
    ScopedTempFolder temp;
    // The placeholder is not a GUID the mixer could produce, so rewriting or clearing the property
    // would show.
    renderEdit->state.getOrCreateChildWithName (ModelIds::AUTOMAPXML, nullptr).setProperty (ModelIds::guid, "kept", nullptr);
    ASSERT_TRUE (renderEdit->writeToFile (temp.folder.getChildFile ("render.qvledit")));
    EXPECT_EQ (renderEdit->state.getChildWithName (ModelIds::AUTOMAPXML)[ModelIds::guid].toString(), "kept");
    EXPECT_EQ (mixerCalls().size(), before);
    // The render edit and its view are local, so the surface must stop following them before they
    // go.
    surface->currentEditChanged (nullptr, nullptr);
}

TEST_F (NovationAutomapTest, PluginGuidsArePairedFromSettingsAndStoredAtOnce)
{
    // The GUID table is filled when the surface is constructed, as the checks before
    // `initialiseDevice` show. The fixture's surface was built before these settings were written,
    // so it is replaced.
    surface.reset();
    GlobalFunctions::setProperty ("AutomapGuids1", "a;b;c");
    GlobalFunctions::setProperty ("AutomapGuids2", "{00000000-0000-0000-0000-000000000001};{00000000-0000-0000-0000-000000000002}");
    surface = std::make_unique<NovationAutomap> (ExternalControllerManager::getInstance());
    // Names and GUIDs are paired by position. With three names and two GUIDs, "a" and "b" get a
    // pair and "c" is dropped.
    EXPECT_EQ (surface->pluginGuids.size(), 2);
    EXPECT_EQ (surface->pluginGuids["B"], "{00000000-0000-0000-0000-000000000002}");   // keys ignore case

    surface->initialiseDevice (true);
    surface->currentEditChanged (viewState.get(), &edit->getTransportControl());
    auto first = addDelay (*track);
    auto second = addDelay (*track);
    ASSERT_TRUE (pumpUntil ([&] { return surface->getPluginMappings().size() == 2; }, 2000));

    const auto guid = surface->getPluginMappings()[0]->GetGuid();
    // Without this check, two null GUIDs would satisfy the equality test below.
    EXPECT_FALSE (guid.isNull());
    EXPECT_EQ (surface->getPluginMappings()[1]->GetGuid(), guid);   // one GUID per kind
    // The new GUID must reach the settings while the surface is still alive, not just when it
    // shuts down.
    EXPECT_TRUE (GlobalFunctions::getProperty ("AutomapGuids2").toString().contains (guidToString (guid)));
    // Adding a pair keeps the stored ones: the list still begins with "a".
    EXPECT_EQ (GlobalFunctions::getProperty ("AutomapGuids1").toString().upToFirstOccurrenceOf (";", false, false), "a");
}

//==============================================================================
class AutomapWithoutLibraryTest : public EditTest {};

TEST_F (AutomapWithoutLibraryTest, WithoutTheLibraryOrASurfaceEveryNoticeIsANoOpAndLogsNothing)
{
    CapturingLogger logger;
    EXPECT_EQ (getAutomapLibraryStatus(), automapLibraryNotFound);
    EXPECT_EQ (NovationAutomap::getInstance(), nullptr);

    auto& t = appendAudioTrack (*edit);
    auto delay = addDelay (t);
    findFirstFilter<VolumeAndPanFilter> (t)->volumeParameter->setParameter (0.4f, false);
    edit->state.getOrCreateChildWithName (ModelIds::AUTOMAPXML, nullptr).setProperty (ModelIds::guid, "kept", nullptr);

    ScopedTempFolder temp;
    ASSERT_TRUE (edit->writeToFile (temp.folder.getChildFile ("plain.qvledit")));
    EXPECT_EQ (edit->state.getChildWithName (ModelIds::AUTOMAPXML)[ModelIds::guid].toString(), "kept");
    pumpMessageLoop (50);
    NovationAutomap::pluginBeingDeleted (*delay);
    NovationAutomap::editLoaded (*edit);
    EXPECT_EQ (countOf (logger.getLines(), "*** ERROR: Automap connection failed"), 0);
}

// The mixer mapping is created even if the connection fails, but it points at the shared null
// connection and lists no parameters, so its callers get an object either way.
TEST_F (AutomapWithoutLibraryTest, AMappingWithAFailedConnectionLogsAndStaysInert)
{
    struct Case { juce::int64 version; bool hasCreate; };

    // Versions 9 and 11 lie on either side of 10 and are refused although the create function
    // exists; version 10 is refused when that function is missing.
    for (auto c : { Case { 9, true }, Case { 11, true }, Case { 10, false } })
    {
        // Declared first in the loop body and so destroyed last, the library outlasts the surface
        // made below it.
        FakeAutomapLibrary library (c.version, true, c.hasCreate);
        EditViewState view (*edit);
        auto surface = std::make_unique<NovationAutomap> (ExternalControllerManager::getInstance());
        CapturingLogger logger;
        surface->initialiseDevice (true);
        surface->currentEditChanged (&view, &edit->getTransportControl());

        auto* mixer = surface->getMixerMapping();
        ASSERT_NE (mixer, nullptr);
        EXPECT_EQ (mixer->GetConnection(), &getNullAutomapConnection());
        EXPECT_EQ (mixer->GetNumParams(), 0);
        EXPECT_TRUE (logger.getLines().contains ("*** ERROR: Automap connection failed"));
        // The library must not have received a single call, so the failure is settled before any
        // mapping talks to it.
        EXPECT_TRUE (library.calls.empty());
        surface->currentEditChanged (nullptr, nullptr);
    }
}

// Code 6 carries the tempo both ways: in `TransportChanged` reports and in `OnTransport` requests.
// Reports are made from `timecodeChanged`, so each step calls it before counting.
TEST_F (NovationAutomapTest, TempoReportsSkipSmallMovesAndAutomapSetsTheTempoAtTheCursor)
{
    auto* tempo = edit->getTempoSequence().getTempo (0);
    ASSERT_NE (tempo, nullptr);
    const double start = tempo->getBpm();

    auto tempoReports = [this]
    {
        juce::StringArray result;

        for (auto& c : mixerCalls())
            if (c.startsWith ("TransportChanged 6 "))
                result.add (c);

        return result;
    };

    surface->timecodeChanged (0, 0, 0, 0, true, false);
    ASSERT_EQ (tempoReports().size(), 1);   // the first report comes for any tempo above 0.25
    // The cast matches the float in the report; the double could produce a different text.
    EXPECT_EQ (tempoReports()[0], "TransportChanged 6 " + juce::String ((float) start));

    // Exactly 0.25 tests the edge of the threshold: from a start of 120, 120.25 is applied to the
    // edit but not reported.
    surface->getMixerMapping()->OnTransport (6, (float) (start + 0.25));
    EXPECT_DOUBLE_EQ (tempo->getBpm(), start + 0.25);
    surface->timecodeChanged (0, 0, 0, 0, true, false);
    EXPECT_EQ (tempoReports().size(), 1);   // 0.25 bpm is not a move

    // From a start of 120 this sets 121, which is 1 bpm from the last reported tempo and so gives
    // a second report.
    surface->getMixerMapping()->OnTransport (6, (float) (start + 1.0));
    surface->timecodeChanged (0, 0, 0, 0, true, false);
    EXPECT_EQ (tempoReports().size(), 2);
}

// Fader bank notices are delayed, then compared with the tracks seen at the last rebuild; only a
// difference rebuilds the mixer's list and sends `ParamCountChanged`.
TEST_F (NovationAutomapTest, ANewTrackShowsInTheMixerAfterTheFaderBankSettles)
{
    auto* mixer = surface->getMixerMapping();
    const int before = mixer->GetNumParams();

    // The first notice has no snapshot to compare with, so it rebuilds once.
    surface->faderBankChanged (0, {});
    ASSERT_TRUE (pumpUntil ([&] { return countOf (mixerCalls(), "ParamCountChanged") == 1; }, 2000));
    EXPECT_EQ (mixer->GetNumParams(), before);

    surface->faderBankChanged (0, {});   // same tracks: nothing to rebuild
    // Waiting 250 ms is more than twice the 120 ms delay, so a rebuild caused by this notice would
    // have shown by now.
    pumpMessageLoop (250);
    EXPECT_EQ (countOf (mixerCalls(), "ParamCountChanged"), 1);

    appendAudioTrack (*edit);
    surface->faderBankChanged (0, {});
    EXPECT_EQ (mixer->GetNumParams(), before);   // not before the 120 ms delay
    ASSERT_TRUE (pumpUntil ([&] { return countOf (mixerCalls(), "ParamCountChanged") == 2; }, 2000));
    // One more track adds one more block of five entries.
    EXPECT_EQ (mixer->GetNumParams(), before + 5);
}

//==============================================================================
class ControllerStartUpTest : public EditTest
{
protected:
    // The manager is a singleton, so controllers left in it would carry over into the next test.
    // Tests here also shut it down themselves, so `shutdown` has to cope with a second call.
    void TearDown() override
    {
        ExternalControllerManager::getInstance().shutdown();
        EditTest::TearDown();
    }

    /** Runs the manager's start-up and returns its log lines. */
    juce::StringArray initialise()
    {
        // The logger lives only for this call, so the returned lines are those of the start-up and
        // not of later shutdowns.
        CapturingLogger logger;
        ExternalControllerManager::getInstance().initialise();
        return logger.getLines();
    }
};

TEST_F (ControllerStartUpTest, StartUpMakesTheAutomapControllerWhenItsLibraryConnects)
{
    FakeAutomapLibrary library;
    auto& manager = ExternalControllerManager::getInstance();
    const int before = manager.getNumControllers();

    const auto lines = initialise();
    const int created = lines.indexOf ("Creating Default Controllers...");
    const int loading = lines.indexOf ("Loading Custom Controllers...");
    EXPECT_GE (created, 0);
    // `indexOf` gives -1 for a missing line, so being greater than `created` proves both that the
    // second line was logged and that it came later.
    EXPECT_GT (loading, created);

    // The Mackie unit comes first, then the other hardware surfaces; the Automap surface is
    // the last built-in one.
    ASSERT_EQ (manager.getNumControllers(), before + 6);
    ASSERT_NE (NovationAutomap::getInstance(), nullptr);
    EXPECT_EQ (manager.getController (before)->surface->surfaceName, "Mackie Control Universal");
    auto* last = manager.getController (manager.getNumControllers() - 1);
    EXPECT_EQ (last->surface.get(), NovationAutomap::getInstance());
    EXPECT_EQ (last->surface->surfaceName, "Novation Automap Universal");

    manager.shutdown();
    // Shutting down empties the whole list, including controllers that were already there when
    // `before` was taken.
    EXPECT_EQ (manager.getNumControllers(), 0);
    EXPECT_EQ (NovationAutomap::getInstance(), nullptr);
}

TEST_F (ControllerStartUpTest, WithoutTheAutomapLibraryStartUpMakesTheAutomapControllerLastAndInactive)
{
    auto& manager = ExternalControllerManager::getInstance();
    const int before = manager.getNumControllers();
    EditViewState view (*edit);

    const auto lines = initialise();
    EXPECT_GE (lines.indexOf ("Creating Default Controllers..."), 0);
    EXPECT_GE (lines.indexOf ("Loading Custom Controllers..."), 0);
    ASSERT_EQ (manager.getNumControllers(), before + 6);
    EXPECT_EQ (manager.getController (before)->surface->surfaceName, "Mackie Control Universal");

    auto* last = manager.getController (manager.getNumControllers() - 1);
    // The controller holds its surface by a base type, so the cast both confirms the kind and
    // gives access to the mappings.
    auto* automap = dynamic_cast<NovationAutomap*> (last->surface.get());
    ASSERT_NE (automap, nullptr);
    EXPECT_EQ (NovationAutomap::getInstance(), automap);
    EXPECT_EQ (automap->surfaceName, "Novation Automap Universal");

    // Not enabled, it stays inactive and maps nothing, even with an edit to follow.
    EXPECT_FALSE (last->isActive());
    manager.setCurrentEdit (&view, nullptr);
    // An inactive surface has no mixer mapping at all, unlike an initialised one whose connection
    // failed, which has an inert mapping.
    EXPECT_EQ (automap->getMixerMapping(), nullptr);
    EXPECT_TRUE (automap->getPluginMappings().isEmpty());
    // The manager outlives `view`, so it must drop the pointer before this function returns.
    manager.setCurrentEdit (nullptr, nullptr);

    manager.shutdown();
    EXPECT_EQ (NovationAutomap::getInstance(), nullptr);
}
