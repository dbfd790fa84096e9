/*
 * Tests the volume, VCA and level meter filters where they live, on the tracks of an edit. VCA
 * levels on enclosing folders are combined with a track's own fader, and the result is read back
 * as the gain of a unit signal. Filters prepared through the fixture are kept in a list and
 * released at tear-down, so a test that releases one itself must take it off that list. Meters are
 * observed through a watcher added to their measurer, and the watcher is removed again before it
 * goes out of scope. The last test compares a mixer with a sum made by hand, sample for sample.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TrackMutingAudioNode.h>
#include <tests/support/quorvelle_TestSupport.h>
#include "quorvelle_AudioNodeTestNodes.h"

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    constexpr double tracksSampleRate = 44100.0;
    constexpr int tracksBlockSize = 64;

    // Returns the first filter of the given type in list order, or null if the track has no filter
    // list or no such filter. The caller gets a plain pointer and does not own the filter.
    template <typename FilterType>
    FilterType* findFilter (Track& t)
    {
        if (auto* list = t.getFilterList())
            for (auto* f : list->getFilters())
                if (auto* found = dynamic_cast<FilterType*> (f))
                    return found;

        return nullptr;
    }

    class PluginsOnTracksTest  : public quorvelle_test::EditTest
    {
    protected:
        void TearDown() override
        {
            // Each entry stands for one initialise() still to be balanced. This runs before the
            // base tear-down, while the edit's filters can still be released in order.
            for (auto& f : initialised)
                f->baseClassDeinitialise();

            initialised.clear();
            EditTest::TearDown();
        }

        void initialise (AudioFilter& f)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = tracksSampleRate;
            info.blockSizeSamples = tracksBlockSize;
            f.baseClassInitialise (info);
            // A filter that a test releases by hand has to be removed from this array, or
            // TearDown() would deinitialise it a second time.
            initialised.add (&f);
        }

        /** The gain a unit signal comes out with, after one block to settle the ramp. */
        float renderedGain (AudioFilter& f)
        {
            juce::AudioBuffer<float> b (2, tracksBlockSize);

            // The first pass may ramp from the previous gains to the new ones. The second starts
            // where that ended and is steady, so the value returned is the settled gain.
            for (int pass = 0; pass < 2; ++pass)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, tracksBlockSize);

                AudioRenderContext rc { playHead, { 0.0, tracksBlockSize / tracksSampleRate }, &b, 0, tracksBlockSize, nullptr };
                f.applyToBuffer (rc);
            }

            // Compares the first left sample with the last right one, which catches a leftover
            // ramp and unequal sides at once. It therefore needs a centred pan.
            EXPECT_EQ (b.getSample (0, 0), b.getSample (1, tracksBlockSize - 1));
            return b.getSample (0, tracksBlockSize - 1);
        }

        // Turns a fader position into a gain through 20 ln(position) + 6 dB; 0.7408182 gives 1.0
        // and 0 gives exact silence.
        static float gainOf (float position)    { return position > 0.0f ? (float) std::pow (10.0, (20.0 * std::log (position) + 6.0) / 20.0) : 0.0f; }
        // The inverse in dB: -6 gives exp(-0.6) = 0.5488 and +6 gives 1. At -100 and below the
        // position is 0, as the exponential alone would never get there.
        static float positionOf (double dB)     { return dB > -100.0 ? (float) std::exp ((dB - 6.0) * 0.05) : 0.0f; }

        PlayHead playHead;
        juce::ReferenceCountedArray<AudioFilter> initialised;
    };
}

//==============================================================================
TEST_F (PluginsOnTracksTest, NewTracksAndTheRegistryMakeThesePlugins)
{
    auto* track = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (track, nullptr);
    auto filters = track->getFilterList()->getFilters();
    ASSERT_EQ (filters.size(), 2);
    // The order counts: with the volume ahead of the meter, the meter shows the level after the
    // fader.
    EXPECT_NE (dynamic_cast<VolumeAndPanFilter*> (filters[0]), nullptr);
    EXPECT_NE (dynamic_cast<LevelMeterFilter*> (filters[1]), nullptr);

    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    ASSERT_EQ (folder->getFilterList()->size(), 1);
    EXPECT_NE (dynamic_cast<VcaFilter*> (folder->getFilterList()->getFilters()[0]), nullptr);

    auto* manager = FilterManager::getInstance();
    ASSERT_NE (manager, nullptr);
    // The built-in types are asked for by name below, so the manager is initialised first.
    manager->initialise();

    struct Case { const char* type; bool made; };

    // The last entry differs from the first only in its capital letter. Type names are matched
    // exactly, and an unknown one gives null instead of a filter.
    for (auto& c : { Case { "volume", true }, Case { "vca", true }, Case { "level", true }, Case { "Volume", false } })
    {
        auto f = manager->createBuiltInFilter (c.type, AudioFilterCreationInfo (*edit, AudioFilterList::createDefaultFilterState (c.type), true));
        EXPECT_EQ (f != nullptr, c.made) << c.type;

        if (f != nullptr)
        {
            EXPECT_EQ (f->getPluginType(), c.type);
        }
    }
}

TEST_F (PluginsOnTracksTest, VcaFadersOfEnclosingFoldersAddToTheFader)
{
    auto* outer = edit->insertNewFolderTrack ({}, nullptr, false);
    // The insertion point names the parent, which nests the tracks as outer, inner, audio track.
    // The assertion on getParentTrack() checks that the inner folder took the track.
    auto* inner = edit->insertNewFolderTrack ({ outer->itemID, {} }, nullptr, false);
    auto* track = edit->insertNewAudioTrack ({ inner->itemID, {} }, nullptr);
    ASSERT_NE (track, nullptr);
    ASSERT_EQ (track->getParentTrack(), inner);

    auto* volPan = findFilter<VolumeAndPanFilter> (*track);
    auto* outerVca = findFilter<VcaFilter> (*outer);
    auto* innerVca = findFilter<VcaFilter> (*inner);
    ASSERT_TRUE (volPan != nullptr && outerVca != nullptr && innerVca != nullptr);

    // Under the linear law a centred pan has a factor of 1, so the rendered gain is the fader gain
    // with nothing to divide out.
    volPan->panLaw = 0;
    initialise (*volPan);

    // The expected value is kept as a fader position, since that is the scale on which the offsets
    // add; gainOf() converts it when compared.
    struct Case { double fader, innerDb, outerDb; bool innerEnabled; float expectedPosition; };

    // The VCA offsets add as fader positions: each folder contributes pos(dB) - pos(0 dB).
    const float unity = 0.7408182f;
    // Adding positions is not adding dB. For -6 and -3 dB the sum is 0.5488 + 0.6376 - 0.7408 =
    // 0.4456, or about -10.2 dB rather than -9. A sum below zero is held at 0, as with two folders
    // at -40 dB. The -100 dB row stays silent even under an outer folder at +6 dB, where the plain
    // sum would give 0.2592.
    const Case cases[] =
    {
        { 0.0,  0.0,   0.0,  true,  unity },
        { 0.0, -6.0,   0.0,  true,  positionOf (-6.0) },
        { 0.0, -6.0,  -3.0,  true,  positionOf (-6.0) + positionOf (-3.0) - unity },
        { 3.0,  2.0,  -1.0,  true,  positionOf (3.0) + positionOf (2.0) - unity + positionOf (-1.0) - unity },
        { 0.0, -97.0,  0.0,  true,  0.0f },                          // below -96 dB: silent at 0 dB ...
        { 6.0, -97.0,  0.0,  true,  1.0f - unity },                  // ... and position 0.2591818 from +6 dB
        { 0.0, -100.0, 6.0,  true,  0.0f },
        { 0.0, -40.0, -40.0, true,  std::max (0.0f, 2.0f * (positionOf (-40.0) - unity) + unity) },
        { 0.0, -97.0, -3.0,  false, positionOf (-3.0) },             // a disabled VCA counts as 0 dB
    };

    for (auto& c : cases)
    {
        // The volume filter was prepared once, before the loop, so each case also shows that fader
        // and VCA changes are picked up while it runs.
        volPan->volumeParameter->setParameter (positionOf (c.fader), false);
        innerVca->vcaParameter->setParameter (positionOf (c.innerDb), false);
        outerVca->vcaParameter->setParameter (positionOf (c.outerDb), false);
        // Set for every case, not just for the disabled one, so that no case inherits the flag
        // from the one before.
        innerVca->setEnabled (c.innerEnabled);

        EXPECT_NEAR (renderedGain (*volPan), gainOf (c.expectedPosition), 2.0e-6f + 4.0e-6f * gainOf (c.expectedPosition))
            << c.fader << " " << c.innerDb << " " << c.outerDb;
    }
}

TEST_F (PluginsOnTracksTest, NoVcaIsFollowedWhenIgnoredOrOutsideAudioTracks)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* track = edit->insertNewAudioTrack ({ folder->itemID, {} }, nullptr);
    auto* vca = findFilter<VcaFilter> (*folder);
    auto* volPan = findFilter<VolumeAndPanFilter> (*track);
    ASSERT_TRUE (vca != nullptr && volPan != nullptr);
    // At -12 dB a followed VCA would bring the gain down to 0.2512, far from the 1.0 expected
    // while it is ignored.
    vca->vcaParameter->setParameter (positionOf (-12.0), false);

    // Set before initialise(), because the setting is taken up when the filter is prepared.
    volPan->ignoreVca = true;
    initialise (*volPan);
    EXPECT_NEAR (renderedGain (*volPan), 1.0f, 1.0e-6f);

    // A volume plug-in on the folder itself follows no VCA either.
    auto submixVolume = folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
    ASSERT_NE (submixVolume, nullptr);
    initialise (*submixVolume);
    EXPECT_NEAR (renderedGain (*submixVolume), 1.0f, 1.0e-6f);

    // Turning ignoreVca off takes effect when the plug-in is prepared again.
    volPan->ignoreVca = false;
    volPan->baseClassDeinitialise();
    // initialise() below adds the filter again. Without this removal it would be listed twice and
    // released twice at tear-down.
    initialised.removeObject (volPan);
    initialise (*volPan);
    EXPECT_NEAR (renderedGain (*volPan), gainOf (positionOf (-12.0)), 1.0e-6f);
}

TEST_F (PluginsOnTracksTest, FirstBlockAfterPreparingRampsToTheVcaLevel)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* track = edit->insertNewAudioTrack ({ folder->itemID, {} }, nullptr);
    auto* vca = findFilter<VcaFilter> (*folder);
    auto* volPan = findFilter<VolumeAndPanFilter> (*track);
    // The VCA is already down before the filter is prepared, and still the first block begins at
    // the fader's own gain of 1.0.
    vca->vcaParameter->setParameter (0.0f, false);   // -100 dB
    volPan->panLaw = 0;
    initialise (*volPan);

    juce::AudioBuffer<float> b (2, tracksBlockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, tracksBlockSize);

    AudioRenderContext rc { playHead, { 0.0, tracksBlockSize / tracksSampleRate }, &b, 0, tracksBlockSize, nullptr };
    volPan->applyToBuffer (rc);

    // The ramp falls by 1/64 per sample, so sample 9 is at 0.859375 and sample 63 at 0.015625,
    // with silence reached on the next block.
    for (int i = 0; i < tracksBlockSize; i += 9)
        EXPECT_NEAR (b.getSample (0, i), 1.0f - (float) i / tracksBlockSize, 1.0e-6f) << i;
}

//==============================================================================
TEST_F (PluginsOnTracksTest, VcaPluginRules)
{
    auto* plain = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* vca = findFilter<VcaFilter> (*plain);
    ASSERT_NE (vca, nullptr);

    EXPECT_EQ (vca->getPluginType(), "vca");
    EXPECT_EQ (vca->getName(), "VCA");
    EXPECT_EQ (vca->getSelectableDescription(), "VCA");
    EXPECT_FALSE (vca->canBeAddedToClip());
    EXPECT_FALSE (vca->canBeAddedToRack());
    EXPECT_FALSE (vca->needsWholeBlocks());
    // The count is checked before the single parameter is used by name.
    ASSERT_EQ (vca->getNumAutomatableParameters(), 1);
    EXPECT_EQ (vca->vcaParameter->getParamID(), "vca");
    EXPECT_NEAR (vca->vcaParameter->getCurrentValue(), 0.7408182f, 1.0e-7f);

    // On a plain folder the selection leaves the VCA alone; on a submix it goes along.
    EXPECT_FALSE (vca->mayBeCopiedOrDeleted());
    // Inserting a volume filter is what turns the plain folder into a submix here, so the same VCA
    // now gives the other answer.
    ASSERT_NE (plain->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1), nullptr);
    EXPECT_TRUE (vca->mayBeCopiedOrDeleted());

    // A VCA can be switched off; audio passes it untouched either way.
    vca->setEnabled (false);
    EXPECT_FALSE (vca->isEnabled());

    juce::AudioBuffer<float> b (2, tracksBlockSize);
    b.clear();
    b.setSample (0, 3, 0.5f);
    AudioRenderContext rc { playHead, { 0.0, 0.001 }, &b, 0, tracksBlockSize, nullptr };
    // The VCA takes no part in the audio itself. Its level is picked up by the volume filters of
    // the tracks inside the folder.
    vca->applyToBuffer (rc);
    EXPECT_EQ (b.getSample (0, 3), 0.5f);

    // The mute button: -3 dB to silence and back.
    vca->vcaParameter->setParameter (positionOf (-3.0), false);
    vca->muteOrUnmute();
    EXPECT_EQ (vca->vcaParameter->getCurrentValue(), 0.0f);
    vca->muteOrUnmute();
    // Reads the restored position back as dB: exp(-0.45) = 0.6376 gives 20 x (-0.45) + 6 = -3.
    EXPECT_NEAR (20.0 * std::log (vca->vcaParameter->getCurrentValue()) + 6.0, -3.0, 1.0e-4);
}

TEST_F (PluginsOnTracksTest, VcaLevelComesFromItsCurveWhenItHasPoints)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* vca = findFilter<VcaFilter> (*folder);
    vca->vcaParameter->setParameter (0.5f, false);
    // With no points on the curve the time passed in makes no difference and the parameter's own
    // value counts: position 0.5 is -7.86 dB.
    EXPECT_NEAR (vca->getVcaDb (3.0), 20.0 * std::log (0.5) + 6.0, 1.0e-4);

    auto& curve = vca->vcaParameter->getCurve();
    curve.addPoint (0.0, 1.0f, 0.0f);
    curve.addPoint (4.0, 0.0f, 0.0f);
    // Called once the points are in and before any level is read, so that the reads below see the
    // new curve.
    vca->updateInterpolatedPoints();

    // A quarter of the way down a straight line from 1 to 0 the position is 0.75, which is about
    // +0.25 dB. The parameter value of 0.5 set earlier no longer counts.
    EXPECT_NEAR (vca->getVcaDb (1.0), 20.0 * std::log (0.75) + 6.0, 1.0e-4);
    // Position 0 has no finite dB value, so it is reported as the fixed floor of -100.
    EXPECT_EQ (vca->getVcaDb (4.0), -100.0f);
}

//==============================================================================
TEST_F (PluginsOnTracksTest, LevelMeterMeasuresWithoutChangingTheAudio)
{
    auto* track = edit->insertNewAudioTrack ({}, nullptr);
    auto* meter = findFilter<LevelMeterFilter> (*track);
    ASSERT_NE (meter, nullptr);

    EXPECT_EQ (meter->getPluginType(), "level");
    EXPECT_EQ (meter->getName(), "Level Meter");
    EXPECT_EQ (meter->getSelectableDescription(), "Level Meter Plugin");
    EXPECT_EQ (meter->getShortName(), "Meter");
    EXPECT_EQ (meter->getTooltip(), "Level meter plugin$levelmeterplugin");

    // The output count follows the input count up to a limit of two channels.
    struct Case { int inputs, outputs; };
    for (auto& c : { Case { 1, 1 }, Case { 2, 2 }, Case { 6, 2 } })
        EXPECT_EQ (meter->getNumOutputChannels (c.inputs), c.outputs) << c.inputs;

    // It cannot be switched off, and it measures whatever the flag says.
    meter->setEnabled (false);
    EXPECT_TRUE (meter->isEnabled());

    initialise (*meter);
    // Checked after initialise(), because preparing the meter is what gives it the index of its
    // track.
    EXPECT_EQ (meter->getTrackIndex(), track->getIndexInEditTrackList());

    LevelWatcher watcher;
    // A watcher has to be registered before the block is rendered, as the measurer works only for
    // the clients it has.
    meter->measurer.addClient (watcher);

    juce::AudioBuffer<float> b (2, tracksBlockSize);
    b.clear();
    b.setSample (0, 10, 0.5f);
    // A negative sample shows that the peak is taken by magnitude: -0.25 has to read as about
    // -12.04 dB, next to -6.02 dB for the 0.5 on the other side.
    b.setSample (1, 20, -0.25f);
    AudioRenderContext rc { playHead, { 0.0, 0.001 }, &b, 0, tracksBlockSize, nullptr };
    meter->applyToBuffer (rc);

    EXPECT_EQ (b.getSample (0, 10), 0.5f);
    EXPECT_EQ (b.getSample (1, 20), -0.25f);
    EXPECT_NEAR (watcher.levels[0].dB, 20.0 * std::log10 (0.5), 0.01);
    EXPECT_NEAR (watcher.levels[1].dB, 20.0 * std::log10 (0.25), 0.01);

    // Six channels are cut to two; a mono buffer stays mono.
    juce::AudioBuffer<float> six (6, tracksBlockSize);
    six.clear();
    AudioRenderContext rc6 { playHead, { 0.0, 0.001 }, &six, 0, tracksBlockSize, nullptr };
    meter->applyToBuffer (rc6);
    // The meter shortens the caller's buffer in place, so the object passed in is the one to look
    // at.
    EXPECT_EQ (six.getNumChannels(), 2);

    juce::AudioBuffer<float> mono (1, tracksBlockSize);
    mono.clear();
    AudioRenderContext rc1 { playHead, { 0.0, 0.001 }, &mono, 0, tracksBlockSize, nullptr };
    meter->applyToBuffer (rc1);
    EXPECT_EQ (mono.getNumChannels(), 1);

    // The watcher is a local variable and the meter outlives it, so it has to be unregistered
    // before the test returns.
    meter->measurer.removeClient (watcher);
}

TEST_F (PluginsOnTracksTest, LevelMeterMeasuresOnlyWhileAMeterIsShownOnIt)
{
    // A track's own meter plug-in, initialised as a render initialises it, with no meter
    // shown on it: its measurer has nobody to measure for.
    auto* track = edit->insertNewAudioTrack ({}, nullptr);
    auto* meter = findFilter<LevelMeterFilter> (*track);
    ASSERT_NE (meter, nullptr);
    initialise (*meter);
    EXPECT_EQ (meter->measurer.getNumClients(), 0);

    juce::AudioBuffer<float> loud (2, tracksBlockSize);
    // A steady 0.5 would read as -6.02 dB, clearly apart from the quieter block that is rendered
    // once the meter is shown.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (loud.getWritePointer (c), 0.5f, tracksBlockSize);

    AudioRenderContext rc { playHead, { 0.0, 0.001 }, &loud, 0, tracksBlockSize, nullptr };
    meter->applyToBuffer (rc);

    // A meter shown afterwards starts from silence and sees the blocks from then on.
    LevelWatcher shown;
    meter->measurer.addClient (shown);
    EXPECT_EQ (meter->measurer.getNumClients(), 1);
    // If the measurer had kept the peak of the loud block, it would turn up here.
    EXPECT_EQ (shown.levels[0].dB, -100.0f);

    juce::AudioBuffer<float> quieter (2, tracksBlockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (quieter.getWritePointer (c), 0.25f, tracksBlockSize);

    AudioRenderContext rc2 { playHead, { 0.0, 0.001 }, &quieter, 0, tracksBlockSize, nullptr };
    meter->applyToBuffer (rc2);
    // 0.25 is about -12.04 dB. The louder peak from before must not be held over it.
    EXPECT_NEAR (shown.levels[0].dB, 20.0 * std::log10 (0.25), 0.01);
    EXPECT_NEAR (shown.levels[1].dB, 20.0 * std::log10 (0.25), 0.01);

    // Hidden again, nobody is measured for.
    meter->measurer.removeClient (shown);
    EXPECT_EQ (meter->measurer.getNumClients(), 0);
}

TEST_F (PluginsOnTracksTest, LevelMeterMeasuresMidiOnlyWhenShown)
{
    auto* track = edit->insertNewAudioTrack ({}, nullptr);
    auto* meter = findFilter<LevelMeterFilter> (*track);
    initialise (*meter);

    LevelWatcher watcher;
    meter->measurer.addClient (watcher);

    // Off comes first, so the level seen in the second round can't be left over from a round that
    // was measured.
    for (bool show : { false, true })
    {
        meter->showMidi = show;
        // Puts the watcher back to silence, so each round is judged by its own block.
        watcher.clear();

        MidiMessageArray midi;
        midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127));
        AudioRenderContext rc { playHead, { 0.0, 0.001 }, nullptr, 0, tracksBlockSize, &midi };
        meter->applyToBuffer (rc);

        // The measurer takes the setting over while a block is processed, so the flag is read
        // after applyToBuffer().
        EXPECT_EQ (meter->measurer.isMidiEnabled(), show);
        EXPECT_EQ (watcher.midiLevel.dB > -100.0f, show) << show;
        // Measuring must not use up the message, since filters further along the chain still need
        // it.
        EXPECT_EQ (midi.size(), 1);
    }

    meter->measurer.removeClient (watcher);
}

TEST_F (PluginsOnTracksTest, LevelMeterOffTheTracksHasNoTrackIndex)
{
    auto* masterList = edit->getMasterFilterList();
    ASSERT_NE (masterList, nullptr);
    auto meter = masterList->insertFilter (LevelMeterFilter::create(), -1);
    ASSERT_NE (meter, nullptr);

    initialise (*meter);
    // The value -1 stands for no track: the master list belongs to the edit and not to any track
    // in it.
    EXPECT_EQ (static_cast<LevelMeterFilter&> (*meter).getTrackIndex(), -1);

    // Released, a meter on a track forgets its index too.
    auto* track = edit->insertNewAudioTrack ({}, nullptr);
    auto* trackMeter = findFilter<LevelMeterFilter> (*track);
    initialise (*trackMeter);
    EXPECT_GE (trackMeter->getTrackIndex(), 0);
    trackMeter->baseClassDeinitialise();
    // Released by hand just above, so it has to leave the list that TearDown() works through.
    initialised.removeObject (trackMeter);
    EXPECT_EQ (trackMeter->getTrackIndex(), -1);
}

//==============================================================================
TEST_F (PluginsOnTracksTest, EditHasAMasterVolumeWithMasterParameters)
{
    auto* master = dynamic_cast<VolumeAndPanFilter*> (edit->getMasterVolumeFilter());
    ASSERT_NE (master, nullptr);
    EXPECT_TRUE (master->isMasterVolume);
    // JUCE compares value trees by identity, so this shows that the master filter works on the
    // very node stored in the edit and not on a copy with equal contents.
    EXPECT_EQ (master->state, edit->state.getChildWithName (ModelIds::MASTERVOLUME).getChildWithName (ModelIds::FILTER));
    EXPECT_EQ (master->volumeParameter->getParamID(), "master volume");
    EXPECT_EQ (master->panParameter->getParamID(), "master pan");

    // A new edit's master starts at the stored default position.
    EXPECT_NEAR (master->volumeParameter->getCurrentValue(), 0.6376281f, 1.0e-6f);

    auto withMaster = edit->getAllFilters (true);
    auto withoutMaster = edit->getAllFilters (false);
    // The master is the one filter that the flag adds, and it comes last, after those of the
    // tracks.
    EXPECT_EQ (withMaster.size(), withoutMaster.size() + 1);
    EXPECT_EQ (withMaster.getLast().get(), master);
    EXPECT_FALSE (withoutMaster.contains (master));

    // Every audio track carries its own volume plug-in, none of them the master's.
    for (auto* t : edit->getTracksOfType<AudioTrack>())
    {
        auto* volPan = findFilter<VolumeAndPanFilter> (*t);
        ASSERT_NE (volPan, nullptr);
        EXPECT_FALSE (volPan->isMasterVolume);
        EXPECT_EQ (volPan->volumeParameter->getParamID(), "volume");
    }
}

TEST_F (PluginsOnTracksTest, FolderVcaLevelIsItsFirstEnabledVca)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    auto* first = findFilter<VcaFilter> (*folder);
    // A folder takes no second VCA when asked, but an edit written elsewhere may hold two.
    EXPECT_EQ (folder->getFilterList()->insertFilter (VcaFilter::create(), -1), nullptr);
    // Appending to the state goes round the check in insertFilter(), and the list builds a filter
    // for the new child. The array is fetched afterwards so that it holds both.
    folder->state.appendChild (VcaFilter::create(), nullptr);
    auto filters = folder->getFilterList()->getFilters();
    ASSERT_TRUE (first != nullptr && filters.size() == 2 && dynamic_cast<VcaFilter*> (filters[1]) != nullptr);
    auto& secondVca = static_cast<VcaFilter&> (*filters[1]);

    first->vcaParameter->setParameter (positionOf (-6.0), false);
    secondVca.vcaParameter->setParameter (positionOf (-12.0), false);
    // The first enabled VCA decides alone. Were the two added together, the result would lie far
    // below -6 dB.
    EXPECT_NEAR (folder->getVcaDb (0.0), -6.0f, 1.0e-4f);

    first->setEnabled (false);
    EXPECT_NEAR (folder->getVcaDb (0.0), -12.0f, 1.0e-4f);

    secondVca.setEnabled (false);
    // With every VCA switched off the folder is neutral at 0 dB, not silent, so its tracks play at
    // their own level.
    EXPECT_EQ (folder->getVcaDb (0.0), 0.0f);

    first->setEnabled (true);
    first->vcaParameter->setParameter (0.0f, false);
    // An enabled VCA pulled right down gives the -100 dB floor, which must not be confused with
    // the 0 dB of a disabled one.
    EXPECT_EQ (folder->getVcaDb (0.0), -100.0f);
}

TEST_F (PluginsOnTracksTest, ATracksSteadyGainsAreAppliedAsAMixerSumsItsBlock)
{
    // Five tracks' chains (a source, the volume, the meter, the muting) summed by a
    // double-precision mixer, and five twins with the same settings whose blocks are
    // rendered over one by one and summed here as the mixer sums: in groups of four, in
    // order, in double precision. Whether a volume leaves its gains to the mixer (steady)
    // or applies them itself (a ramp, silence, a meter that is read), the mix is the same
    // bit for bit, and a meter that is read measures the track after its volume.
    constexpr int numTracks = 5;
    std::vector<AudioTrack*> tracks, twins;

    // The first five new tracks become the mixer's and the next five their twins, so equal indices
    // belong together.
    for (int t = 0; t < 2 * numTracks; ++t)
        (t < numTracks ? tracks : twins).push_back (edit->insertNewAudioTrack ({}, nullptr));

    // Builds the chain from the source outwards, each node wrapping the one before, and returns
    // the outermost. Source, volume, meter and muting must keep this order, because the meter is
    // to read the level after the volume.
    auto chainOf = [] (AudioTrack& track, int seed) -> AudioNode*
    {
        AudioNode* node = new quorvelle_test::NoiseSourceNode (seed);
        node = findFilter<VolumeAndPanFilter> (track)->createAudioNode (node, false);
        node = findFilter<LevelMeterFilter> (track)->createAudioNode (node, false);
        return new TrackMutingAudioNode (track, node, false);
    };

    auto setFader = [&] (int t, float position, float pan)
    {
        // Both tracks of a pair are set in one call, as the comparison holds only while their
        // settings agree.
        for (auto* track : { tracks[(size_t) t], twins[(size_t) t] })
        {
            auto* volume = findFilter<VolumeAndPanFilter> (*track);
            volume->volumeParameter->setParameter (position, false);
            volume->panParameter->setParameter (pan, false);
        }
    };

    for (int t = 0; t < numTracks; ++t)
        setFader (t, 0.3f + 0.1f * (float) t, -0.4f + 0.2f * (float) t);

    MixerAudioNode mixer (true, false);
    std::vector<std::unique_ptr<AudioNode>> references;

    for (int t = 0; t < numTracks; ++t)
    {
        // The seed 20 + t is the same for a track and its twin, so both get the same noise, while
        // different tracks get different noise.
        mixer.addInput (chainOf (*tracks[(size_t) t], 20 + t));
        references.emplace_back (chainOf (*twins[(size_t) t], 20 + t));
    }

    playHead.play (0.0, 100.0, false);
    quorvelle_test::BlockDriver driver (mixer, playHead, 2, tracksBlockSize);
    driver.prepare();
    std::vector<std::unique_ptr<quorvelle_test::BlockDriver>> referenceDrivers;

    for (auto& r : references)
    {
        referenceDrivers.push_back (std::make_unique<quorvelle_test::BlockDriver> (*r, playHead, 2, tracksBlockSize));
        referenceDrivers.back()->prepare();
    }

    LevelWatcher shown, shownOnTwin;

    struct Step { const char* name; std::function<void()> change; };
    // The steps run in order on the same chains and each starts from the state the last one left.
    // A change is followed by a steady block where the two ways of applying gains could part.
    const Step steps[] = {
        { "steady gains",                     [] {} },
        { "still steady",                     [] {} },
        { "a fader moved: its gains ramp",    [&] { setFader (0, 0.8f, 0.5f); } },
        { "steady at the new gains",          [] {} },
        { "a meter is shown on a track",      [&] { findFilter<LevelMeterFilter> (*tracks[1])->measurer.addClient (shown);
                                                    findFilter<LevelMeterFilter> (*twins[1])->measurer.addClient (shownOnTwin); } },
        { "a fader down to silence",          [&] { setFader (2, 0.0f, 0.0f); } },
        { "a silent track",                   [] {} },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Applied before either side renders, so the mixer and the twins meet the change in the
        // same block.
        step.change();

        std::vector<const juce::AudioBuffer<float>*> sounding;

        for (auto& d : referenceDrivers)
        {
            // Lines each twin up with the block the mixer is about to render. The mixer's driver
            // runs only after this loop, so its position has not moved on yet.
            d->samplesDone = driver.samplesDone;
            d->renderBlock (-1, false);

            // A cleared buffer is left out altogether and not added as zeros, because it would
            // take a place in a group. With track 2 silent the other four fill a single group.
            if (! d->buffer.hasBeenCleared())
                sounding.push_back (&d->buffer);
        }

        driver.renderBlock (-1, false);
        // Two silent mixes would match trivially, so the mix must contain some signal.
        EXPECT_GT (driver.buffer.getMagnitude (0, 0, tracksBlockSize), 0.0f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tracksBlockSize; ++i)
            {
                double sum = 0.0;

                // Floating-point sums depend on the order of the additions. Exact equality
                // therefore needs the mixer's own grouping: inputs 0 to 3 are summed first, then
                // input 4 is added as a group of its own.
                for (size_t first = 0; first < sounding.size(); first += MixerAudioNode::inputsPerGroup)
                {
                    double group = (double) sounding[first]->getSample (c, i);

                    for (size_t k = first + 1; k < std::min (sounding.size(), first + MixerAudioNode::inputsPerGroup); ++k)
                        group += (double) sounding[k]->getSample (c, i);

                    sum += group;
                }

                // The sum is rounded to float only here, once, after all the additions in double;
                // rounding any earlier could change the last bit.
                ASSERT_EQ (driver.buffer.getSample (c, i), (float) sum) << "channel " << c << ", sample " << i;
            }
    }

    EXPECT_GT (shown.levels[0].dB, -100.0f);
    // The readings must match exactly, which shows that the meter in the mixer's chain sees the
    // same samples after the volume as the meter on the twin.
    EXPECT_EQ (shown.levels[0].dB, shownOnTwin.levels[0].dB);
    EXPECT_EQ (shown.levels[1].dB, shownOnTwin.levels[1].dB);

    // Both watchers are locals, so they are taken off the measurers before the function ends.
    findFilter<LevelMeterFilter> (*tracks[1])->measurer.removeClient (shown);
    findFilter<LevelMeterFilter> (*twins[1])->measurer.removeClient (shownOnTwin);
}
