// Tests of the render options: stored state, hash, user defaults, formats and parameters.
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Strings are appended in the order given and duplicates stay, so comparing the result with a
    // list of names also checks the order of the names.
    juce::StringArray textList (std::initializer_list<juce::String> texts)
    {
        juce::StringArray result;

        for (auto& t : texts)
            result.add (t);

        return result;
    }

    class RenderOptionsTest  : public quorvelle_test::AudioClipTestBase
    {
    protected:
        // Render jobs may still be using the edit and files in the temp folder, so the wait for
        // running jobs has to come before the base class teardown. The folder is a member of the
        // fixture and is destroyed only after this method has returned.
        void TearDown() override
        {
            quorvelle_test::pumpUntil ([] { return RenderManager::getInstance()->getNumRunningJobs() == 0; });
            AudioClipTestBase::TearDown();
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

//==============================================================================
TEST_F (RenderOptionsTest, TrackIdsReadAndWriteTheirBarSeparatedText)
{
    // ids serves both ways: it is the expected result of parsing text and the input for writing.
    // written is kept apart from text because reading and writing need not give back the same
    // string.
    struct Case { const char* text; juce::Array<ProjectItemID> ids; const char* written; };
    // Both halves of an ID are hexadecimal, so "1a/2b" is 0x1a and 0x2b. In the last row the empty
    // pieces between and after the bars are skipped, so "1/2||3/4|" parses to two IDs and is
    // written back as "1/2|3/4".
    const Case cases[] =
    {
        { "",                {},                                                  "" },
        { "1a/2b",           { ProjectItemID (0x1a, 0x2b) },                      "1a/2b" },
        { "1/2|3/4",         { ProjectItemID (1, 2), ProjectItemID (3, 4) },       "1/2|3/4" },
        { "1/2||3/4|",       { ProjectItemID (1, 2), ProjectItemID (3, 4) },       "1/2|3/4" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (trackIdsFromString (c.text), c.ids) << c.text;
        EXPECT_EQ (trackIdsToString (c.ids), juce::String (c.written)) << c.text;
    }
}

TEST_F (RenderOptionsTest, NewOptionsHaveTheirDefaults)
{
    RenderOptions o;
    EXPECT_TRUE (o.state.hasType ("RENDER"));

    struct Case { int value; int expected; const char* name; };
    // The enum-like options are compared with plain numbers, so renumbering an enum so that a
    // default gets another value fails here too.
    const Case cases[] =
    {
        { o.type.get(), 4, "renderType" },
        { o.format.get(), 0, "renderFormat" },
        { o.sampleRate.get(), 44100, "renderSampleRate" },
        { o.bitDepth.get(), 32, "renderBitDepth" },
        { o.qualityIndex.get(), 4, "renderQualityIndex" },
        { o.addRenderOptions.get(), 5, "renderOptions" },
        { (int) o.stereo.get(), 1, "renderStereo" },
        { (int) o.usePlugins.get(), 1, "renderFilter" },
        { (int) o.removeSilence.get(), 0, "renderRemoveSilence" },
        { (int) o.normalise.get(), 0, "renderNormalise" },
        { (int) o.addRenderToLibrary.get(), 0, "addRenderToLibrary" },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.value, c.expected) << c.name;

    // The cached values read the tree's own properties.
    o.state.setProperty ("renderBitDepth", 16, nullptr);
    EXPECT_EQ (o.bitDepth.get(), 16);
}

TEST_F (RenderOptionsTest, EveryOptionAndEveryTrackChangesTheHash)
{
    RenderOptions o;
    o.setTrackIds ({ ProjectItemID (1, 2) });
    // This hash is the reference for the whole test, so the state must be back to one track and
    // unchanged options before each later comparison with it.
    const auto base = o.getHash();

    // Each value has to differ from the option's default, otherwise the hash would rightly stay
    // the same: bit depth 24 against 32, stereo false against true. An option that is not listed
    // here is not checked by the loop.
    const std::pair<const char*, juce::var> changes[] =
    {
        { "renderType", 2 }, { "renderFormat", 2 }, { "renderStereo", false }, { "renderSampleRate", 48000 },
        { "renderBitDepth", 24 }, { "renderQualityIndex", 7 }, { "renderRMSLevelDb", -6.0 },
        { "renderPeakLevelDb", -1.0 }, { "renderRemoveSilence", true }, { "renderNormalise", true },
        { "renderDither", true }, { "renderAdjustBasedOnRMS", true }, { "renderTracksToSeparateFiles", true },
        { "renderRealTime", true }, { "reverseRender", true }, { "renderAddMetadata", true },
        { "renderMarkedRegion", true }, { "renderFilter", false }, { "renderOptions", 1 },
        { "addRenderToLibrary", true }, { "renderSelectedTracks", true }, { "renderSelectedClips", true },
    };

    for (auto& [name, value] : changes)
    {
        const juce::Identifier id (name);
        // This is void when the tree has no such property, which means the option is running on
        // its default.
        const auto old = o.state[id];
        o.state.setProperty (id, value, nullptr);
        EXPECT_NE (o.getHash(), base) << name;
        o.state.setProperty (id, old, nullptr);

        // Writing the void value back leaves a property that exists but is empty, and a cached
        // value would read that as 0 or false instead of its default. Removing the property brings
        // the default back.
        if (old.isVoid())
            o.state.removeProperty (id, nullptr);

        EXPECT_EQ (o.getHash(), base) << name;
    }

    // An option set to the value it had by default is no change.
    o.state.setProperty ("renderStereo", true, nullptr);
    // Stereo and bit depth are now present in the tree where they were absent before, yet the hash
    // matches: it depends on the values in force, not on which properties are stored.
    o.state.setProperty ("renderBitDepth", 32, nullptr);
    EXPECT_EQ (o.getHash(), base);

    // A change of the chosen tracks updates the list and the cached hash by itself.
    o.state.setProperty ("renderTracks", "1/2|1/3", nullptr);
    // The text was written straight to the tree, without setTrackIds, so the parsed list has to
    // follow the property change: "1/2|1/3" gives two IDs.
    EXPECT_EQ (o.getTrackIds().size(), 2);
    EXPECT_NE (o.getCachedHash(), base);

    // Going back to the single ID must bring the cached hash back to base, which came from
    // getHash, so the two ways of getting a hash agree.
    o.setTrackIds ({ ProjectItemID (1, 2) });
    EXPECT_EQ (o.getCachedHash(), base);
}

TEST_F (RenderOptionsTest, TheFactoriesChooseTypeTracksAndAddMode)
{
    edit->ensureNumberOfAudioTracks (3);
    juce::Array<Track*> all;
    edit->findAllTracks (all, true);

    auto whole = RenderOptions::forEditRender (*edit);
    EXPECT_EQ (whole->type.get(), (int) RenderOptions::wholeEdit);
    ASSERT_EQ (whole->getTrackIds().size(), all.size());

    // The order counts as well as the contents: the IDs follow the order in which findAllTracks
    // returned the tracks.
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (whole->getTrackIds()[i], all[i]->itemID);

    auto replace = RenderOptions::forTrackRender ({ all[1] }, RenderOptions::replaceTrack);
    EXPECT_EQ (replace->type.get(), (int) RenderOptions::tracks);
    EXPECT_EQ (replace->addRenderOptions.get(), (int) RenderOptions::replaceTrack);
    EXPECT_EQ (replace->getTrackIds(), juce::Array<ProjectItemID> ({ all[1]->itemID }));
    EXPECT_EQ (RenderOptions::forTrackRender ({ all[1] }, RenderOptions::addTrack)->addRenderOptions.get(), 0);

    auto* clip = addClip (0.0, 1.0);
    ASSERT_NE (clip, nullptr);

    // The flag selects the render type and also switches silence removal: on for MIDI notes, off
    // for clips. The add mode and the track list are the same in both cases.
    for (bool notes : { false, true })
    {
        auto o = RenderOptions::forClipRender ({ clip }, notes);
        ASSERT_NE (o, nullptr);
        EXPECT_EQ (o->type.get(), notes ? (int) RenderOptions::selectedMidiNotes : (int) RenderOptions::selectedClips);
        EXPECT_EQ (o->removeSilence.get(), notes);
        EXPECT_EQ (o->addRenderOptions.get(), (int) RenderOptions::nextTrack);
        EXPECT_EQ (o->getTrackIds(), juce::Array<ProjectItemID> ({ audioTrack().itemID }));
    }

    // An empty clip list gives a null pointer rather than empty options, so callers have to check
    // the result.
    EXPECT_TRUE (RenderOptions::forClipRender ({}) == nullptr);
}

TEST_F (RenderOptionsTest, NamesOfferedDependOnTheRenderType)
{
    RenderOptions o;
    const juce::StringArray allAddNames { "Add Rendered Tracks", "Replace Rendered Tracks", "Insert Into Next Track",
                                          "Insert Into This Track", "Replace Clips", "None" };
    EXPECT_EQ (o.getAddRenderOptionNames(), allAddNames);

    auto* fm = AudioFileFormatManager::getInstance();
    EXPECT_EQ (o.getFormatNames(), textList ({ fm->formatWav->getFormatName(), fm->formatAiff->getFormatName(),
                                               fm->formatFlac->getFormatName(), fm->formatOgg->getFormatName(),
                                               "MP3 file", "MIDI file" }));

    // A track render offers fewer choices. The two add modes that remain are the first two of the
    // full list, so their positions do not shift.
    o.type = (int) RenderOptions::tracks;
    EXPECT_EQ (o.getAddRenderOptionNames(), juce::StringArray ({ "Add Rendered Tracks", "Replace Rendered Tracks" }));
    EXPECT_EQ (o.getFormatNames(), textList ({ fm->formatWav->getFormatName(), fm->formatAiff->getFormatName() }));
}

TEST_F (RenderOptionsTest, FormatsByNameKeepExtensionRateAndDepthConsistent)
{
    auto* fm = AudioFileFormatManager::getInstance();
    RenderOptions o;
    // The name must be set before the loop, because choosing a format rewrites the extension of
    // destFile: "mix.wav" becomes "mix.flac" in the first case.
    o.destFile = temp.folder.getChildFile ("mix.wav");
    // Neither starting value survives the first case: the rate 32768 is replaced by 44100, and
    // FLAC brings the depth of 32 down to 24.
    o.sampleRate = 32768;
    o.bitDepth = 32;

    struct Case { juce::String name; int format; const char* extension; int rate; int depth; };
    const Case cases[] =
    {
        { fm->formatFlac->getFormatName(), RenderOptions::flac, ".flac", 44100, 24 },
        { fm->formatAiff->getFormatName(), RenderOptions::aiff, ".aiff", 44100, 24 },
        { "MIDI file",                     RenderOptions::midi, ".mid",  44100, 24 },
        { "something else",                RenderOptions::wav,  ".wav",  44100, 24 },
    };

    // One options object goes through all the cases, so their order matters. The depth lowered by
    // FLAC is not raised again, which is why even the WAV row at the end expects 24. That row also
    // shows that an unknown name selects WAV.
    for (auto& c : cases)
    {
        o.setFormatByName (c.name);
        EXPECT_EQ (o.format.get(), c.format) << c.name;
        EXPECT_EQ (o.destFile.getFileExtension(), juce::String (c.extension)) << c.name;
        EXPECT_EQ (o.sampleRate.get(), c.rate) << c.name;
        EXPECT_EQ (o.bitDepth.get(), c.depth) << c.name;
    }

    // A rate that is not accepted becomes 44100 instead of being stored or ignored, while 96000 is
    // kept as given.
    o.setSampleRate (12345);
    EXPECT_EQ (o.sampleRate.get(), 44100);
    o.setSampleRate (96000);
    EXPECT_EQ (o.sampleRate.get(), 96000);

    // MIDI has no audio format, so a null result is normal here and callers must allow for it.
    o.format = (int) RenderOptions::midi;
    EXPECT_EQ (o.getAudioFormat(), nullptr);
}

TEST_F (RenderOptionsTest, Mp3WithoutTheLameProgramFallsBackToWav)
{
    auto* fm = AudioFileFormatManager::getInstance();
    const quorvelle_test::ScopedNoMp3Encoder noEncoder;

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", temp.folder.getFullPathName().toRawUTF8(), 1);
    // No file called "lame" is created in the temp folder, so both the configured path and the
    // search through PATH find nothing.
    GlobalFunctions::setProperty ("lameEncoder", temp.folder.getChildFile ("lame").getFullPathName());

    RenderOptions o;
    o.format = (int) RenderOptions::mp3;
    // The lookup happens inside this call, so it must run while PATH is still redirected.
    auto* format = o.getAudioFormat();
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_EQ (format, fm->formatWav.get());
    // The fallback is written into the options too, so asking for a format can change the stored
    // one from MP3 to WAV and set rowsChanged.
    EXPECT_EQ (o.format.get(), (int) RenderOptions::wav);
    EXPECT_TRUE (o.rowsChanged);
}

TEST_F (RenderOptionsTest, TheConfiguredLameProgramIsUsedAndLogged)
{
    const quorvelle_test::ScopedNoMp3Encoder noEncoder;
    auto fake = temp.folder.getChildFile ("my-lame");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\n"));
    ::chmod (fake.getFullPathName().toRawUTF8(), 0755);

    // PATH is pointed at a missing folder so that an encoder installed on the machine cannot be
    // found in place of the fake one.
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", "/nonexistent", 1);
    GlobalFunctions::setProperty ("lameEncoder", fake.getFullPathName());

    // The logger has to exist before the lookup, since the message checked at the end is written
    // during the calls below.
    quorvelle_test::CapturingLogger log;
    EXPECT_EQ (Renderer::findLameProgram(), fake);
    auto* format = Renderer::getMp3Format();
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    // A failed ASSERT leaves the test at once, so PATH is restored before this line.
    ASSERT_NE (format, nullptr);
    EXPECT_TRUE (log.contains ("LAME: using exe: " + fake.getFullPathName()));
}

TEST_F (RenderOptionsTest, UserDefaultsAreKeptPerRenderType)
{
    RenderOptions whole;
    whole.bitDepth = 16;
    whole.normalise = true;
    whole.setTrackIds ({ ProjectItemID (1, 2) });
    whole.saveToUserSettings();

    RenderOptions clip;
    clip.type = (int) RenderOptions::editClip;
    clip.bitDepth = 24;
    clip.saveToUserSettings();

    EXPECT_NE (UserSettings::getInstance().getSettingElement ("editClip"), nullptr);

    RenderOptions loaded;
    loaded.loadFromUserSettings();
    EXPECT_EQ (loaded.bitDepth.get(), 16);
    EXPECT_TRUE (loaded.normalise.get());
    EXPECT_TRUE (loaded.getTrackIds().isEmpty()) << "the chosen tracks are not a default";
    // The lambda clears the saved object's tracks before hashing it, as the loaded object has
    // none. Equal hashes then show that the other hashed options came through the settings
    // unchanged.
    EXPECT_EQ (loaded.getHash(), [&] { whole.setTrackIds ({}); return whole.getHash(); }());

    RenderOptions loadedClip;
    // The type must be set before loading because it picks which stored set is read. With the
    // default type this would load the depth of 16 instead of 24.
    loadedClip.type = (int) RenderOptions::editClip;
    loadedClip.loadFromUserSettings();
    EXPECT_EQ (loadedClip.bitDepth.get(), 24);
    // Normalising was saved as true for the other type only, so it must not show up here.
    EXPECT_FALSE (loadedClip.normalise.get());
    EXPECT_EQ (loadedClip.type.get(), (int) RenderOptions::editClip);

    RenderOptions none;
    none.type = (int) RenderOptions::tracks;
    none.loadFromUserSettings();
    EXPECT_EQ (none.bitDepth.get(), 32) << "nothing stored for this type";
}

TEST_F (RenderOptionsTest, ParametersFollowTheOptions)
{
    edit->ensureNumberOfAudioTracks (3);
    juce::Array<Track*> all;
    edit->findAllTracks (all, true);

    auto* clip = addClip (1.0, 2.0);
    ASSERT_NE (clip, nullptr);

    auto o = RenderOptions::forTrackRender ({ all[2] }, RenderOptions::addTrack);
    o->destFile = temp.folder.getChildFile ("t.wav");
    o->bitDepth = 24;
    o->normalise = true;
    o->usePlugins = false;

    // With no marked region and an empty range, the render covers the edit from 0 to its full
    // length.
    auto p = o->getRenderParameters (*edit, nullptr, {});
    EXPECT_EQ (p.tracksToRender.countNumberOfSetBits(), 1);
    // The bit number is the track's index in the findAllTracks list, so all[2] sets bit 2 and no
    // other.
    EXPECT_TRUE (p.tracksToRender[2]);
    EXPECT_EQ (p.time, juce::Range<double> (0.0, edit->getLength()));
    EXPECT_EQ (p.bitDepth, 24);
    EXPECT_TRUE (p.normalise);
    EXPECT_FALSE (p.usePlugins);
    EXPECT_FALSE (p.useMasterPlugins);
    EXPECT_EQ (p.destFile, o->destFile);
    EXPECT_EQ (p.addToProjectType, (int) ProjectItem::rendered);

    // The range passed in is used once this flag is set.
    o->markedRegion = true;
    EXPECT_EQ (o->getRenderParameters (*edit, nullptr, { 0.5, 0.75 }).time, juce::Range<double> (0.5, 0.75));

    auto whole = RenderOptions::forEditRender (*edit);
    auto wp = whole->getRenderParameters (*edit, nullptr, {});
    EXPECT_EQ (wp.tracksToRender.countNumberOfSetBits(), all.size());
    EXPECT_TRUE (wp.useMasterPlugins);
    EXPECT_EQ (wp.addToProjectType, 0) << "\"None\" adds nothing";

    // Selected clips render the clips' range on their tracks only.
    SelectionManager selection;
    selection.select (clip, false);
    auto clips = RenderOptions::forClipRender ({ clip });
    auto cp = clips->getRenderParameters (*edit, &selection, {});
    EXPECT_EQ (cp.allowedClips, juce::Array<Clip*> ({ clip }));
    // The clip starts at 1.0 and is 2.0 long, which gives the range 1.0 to 3.0.
    EXPECT_EQ (cp.time, juce::Range<double> (1.0, 3.0));
    EXPECT_TRUE (cp.tracksToRender[all.indexOf (&audioTrack())]);
    EXPECT_EQ (cp.tracksToRender.countNumberOfSetBits(), 1);
}

TEST_F (RenderOptionsTest, ARenderJobFromTheOptionsWritesTheirFile)
{
    using quorvelle_test::generatedSample;

    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, 44100, 44100.0);
    ASSERT_NE (addClip (0.25, 0.5, 0.0, {}, src), nullptr);

    auto o = RenderOptions::forTrackRender ({ &audioTrack() }, RenderOptions::addTrack);
    // Plugins are left out so that the output can be compared directly with the samples of the
    // source file.
    o->usePlugins = false;
    o->destFile = temp.folder.getChildFile ("mix.wav");

    auto job = o->createRenderJob (*edit, nullptr, {});
    ASSERT_NE (job, nullptr);
    // Asking again with the same options returns the existing job instead of starting a second one
    // that would write the same file.
    EXPECT_EQ (o->createRenderJob (*edit, nullptr, {}), job);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return job->isFinished(); }, 20000));
    ASSERT_TRUE (job->hasCompletedOk()) << job->getErrorMessage();

    // The file may be read only after the job has finished. At 44100 samples per second the clip
    // covers samples 11025 to 33074, so output sample i matches source sample i - 11025, and the
    // rest must be silent.
    auto b = quorvelle_test::readWholeFile (o->destFile);
    ASSERT_EQ (b.getNumSamples(), (int) std::llround (edit->getLength() * 44100.0));

    // The clip plays from 0.25 s to 0.75 s.
    for (int i = 0; i < b.getNumSamples(); i += 13)
        ASSERT_NEAR (b.getSample (1, i), i >= 11025 && i < 33075 ? generatedSample (1, i - 11025) : 0.0f, 1.0e-5f) << i;

    // Nothing to render: no destination, or MIDI notes without a selected MIDI clip.
    o->destFile = juce::File();
    EXPECT_EQ (o->createRenderJob (*edit, nullptr, {}), nullptr);
    // The destination is valid again, so the null result below comes from the missing MIDI
    // selection alone.
    o->destFile = temp.folder.getChildFile ("notes.wav");
    o->type = (int) RenderOptions::selectedMidiNotes;
    EXPECT_EQ (o->createRenderJob (*edit, nullptr, {}), nullptr);
}
