// Rendering the comps of wave clips: the comp file's samples, format and length, the
// comp the clip plays, and flattening a comp into the clip's only take.
#include "quorvelle_CompTestHelpers.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>

using namespace quorvelle_engine;
using quorvelle_test::takeRate;
using quorvelle_test::takeSample;

namespace
{
    using Sections = std::vector<std::pair<int, double>>;

    // Reads a whole WAV file as floats and reports its format. If the file can't be opened, the
    // test is marked as failed, an empty buffer comes back and bits and rate keep the values they
    // came in with.
    juce::AudioBuffer<float> readFile (const juce::File& file, int& bits, double& rate)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the stream; the true argument has the stream deleted as well when
        // no reader can be made from it.
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (file), true));

        if (r == nullptr)
        {
            ADD_FAILURE() << "unreadable: " << file.getFullPathName();
            return {};
        }

        bits = (int) r->bitsPerSample;
        rate = r->sampleRate;
        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        return b;
    }

    juce::AudioBuffer<float> readFile (const juce::File& file)
    {
        int bits = 0;
        double rate = 0;
        return readFile (file, bits, rate);
    }

    // Covers two routes to a comp file: render hands a job straight to the proxy generator with a
    // comp tree that belongs to no clip, while startComp builds a real clip whose manager starts
    // the render itself.
    class CompRenderTest  : public quorvelle_test::TakesTest
    {
    protected:
        void SetUp() override
        {
            TakesTest::SetUp();
            // The fixed file that render writes to. Tests that go through a clip ignore it and ask
            // WaveCompManager for the path.
            target = AudioFile (edit->getTempDirectory (true).getChildFile ("comp_test.wav"));
        }

        // Adds two takes to the items already there. Sections address takes by position in that
        // list, so a test that wants fresh takes at 0 and 1 has to clear it first.
        void addTakes (int frames = 4 * (int) takeRate, double rate = takeRate, int channels = 1, int bits = 32,
                       const juce::StringPairArray& metadata = {}, const juce::String& name = "Guitar")
        {
            for (int i = 0; i < 2; ++i)
                items.add (addTakeItem (name + "_take_" + juce::String (i + 1), i, frames, rate, channels, bits, metadata));
        }

        /** Renders the sections through the proxy generator and waits for the job. */
        bool render (const Sections& sections, double crossfade = 0.02, double maxLength = 4.0)
        {
            auto context = std::make_unique<CompRenderContext>();

            // The order of the IDs matters: a section's take index is a position in this list.
            for (auto& item : items)
                context->takes.add (item->getID());

            context->comp = juce::ValueTree (ModelIds::TAKE);
            context->comp.setProperty (ModelIds::isComp, true, nullptr);
            quorvelle_test::setSections (context->comp, sections);
            context->maxTakeLength = maxLength;
            context->crossfadeLength = crossfade;

            auto& generator = AudioFileManager::getInstance()->proxyGenerator;
            // The job takes over the context, so nothing in it may be used after this line.
            generator.beginJob (new CompGeneratorJob (target, std::move (context)));
            // True means the job has ended within 20 s, not that it made a file. The tests of
            // failing renders rely on this and check the file themselves.
            return quorvelle_test::pumpUntil ([&] { return ! generator.isProxyBeingGenerated (target); }, 20000);
        }

        /** The expected sample at a frame where no crossfade applies; -1 plays nothing. */
        static float plain (int take, int frame)
        {
            // Reads channel 0, which is enough because the sample checks are made on mono takes.
            return take < 0 ? 0.0f : takeSample (take, 0, frame);
        }

        /** A clip over both takes whose current take is a new comp playing the take up
            to the time and silence after it.
        */
        WaveCompManager* startComp (WaveAudioClip*& clip, int take, double end)
        {
            addTakes();
            clip = addClipWithTakes (items);
            auto* cm = clip->getCompManager();
            // The comp has to be current before addSection. The section then ends at the given
            // time and silence fills the rest, so (0, 2.0) gives take 0 up to 2 s and silence up
            // to 4 s.
            cm->addNewComp();
            cm->addSection (take, end);
            return cm;
        }

        AudioFile target;
        juce::Array<ProjectItem::Ptr> items;
    };
}

//==============================================================================
TEST_F (CompRenderTest, TwoSectionsPlayTheirTakesWithAConvexCrossfadeBetween)
{
    addTakes();
    ASSERT_TRUE (render ({ { 0, 2.0 }, { 1, 4.0 } }));

    const auto out = readFile (target.file);
    ASSERT_EQ (out.getNumSamples(), 4 * (int) takeRate);

    // The 20 ms crossfade is centred on the boundary at 2.0 s, so it runs from 1.99 to 2.01. The
    // start is rounded down and the end up, and the checks below leave one more frame on either
    // side for rounding.
    const int fadeStart = (int) (1.99 * takeRate), fadeEnd = (int) std::ceil (2.01 * takeRate);
    // Mismatches are counted and tested once after the loop, so a wrong render gives one failure
    // instead of one for every frame.
    int mismatches = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float v = out.getSample (0, i);

        if (i < fadeStart - 1)
        {
            mismatches += v != plain (0, i) ? 1 : 0;
        }
        else if (i > fadeEnd + 1)
        {
            mismatches += v != plain (1, i) ? 1 : 0;
        }
        else
        {
            // Inside the overlap both takes sound, each through its convex fade.
            const double alpha = juce::jlimit (0.0, 1.0, ((double) i / takeRate - 1.99) / 0.02);
            // Alpha runs from 0 to 1 across the overlap: at 2.0 s it is 0.5 and both takes have
            // the same gain. At either end one gain is full and the other zero, which meets the
            // exact comparisons outside.
            const double expected = AudioFadeCurve::getGain (AudioFadeCurve::convex, 1.0 - alpha) * plain (0, i)
                                     + AudioFadeCurve::getGain (AudioFadeCurve::convex, alpha) * plain (1, i);
            EXPECT_NEAR (v, expected, 0.01) << "frame " << i;
        }
    }

    EXPECT_EQ (mismatches, 0) << "outside the crossfade the comp is bit-identical to its takes";
}

TEST_F (CompRenderTest, SilenceAndMissingTakesLeaveGapsWithFadedEdges)
{
    addTakes();
    // Take 5 does not exist, as there are two takes. Its section must behave like the silent one
    // before it, which makes a single gap from 1.0 to 3.0.
    ASSERT_TRUE (render ({ { 0, 1.0 }, { -1, 2.0 }, { 5, 3.0 }, { 1, 4.0 } }));
    const auto out = readFile (target.file);
    ASSERT_EQ (out.getNumSamples(), 4 * (int) takeRate);

    struct Span { double from, to; int take; };

    // The fades reach 10 ms to either side of a boundary; the spans stay 15 ms away, so every
    // frame in them must match exactly. The gap is checked as one span, which also shows that no
    // fade sounds at 2.0, between the two silent sections.
    for (auto span : { Span { 0.0, 0.985, 0 }, Span { 1.015, 2.985, -1 }, Span { 3.015, 4.0, 1 } })
    {
        int mismatches = 0;

        for (int i = (int) (span.from * takeRate); i < (int) (span.to * takeRate); ++i)
            mismatches += out.getSample (0, i) != plain (span.take, i) ? 1 : 0;

        EXPECT_EQ (mismatches, 0) << span.from << " .. " << span.to;
    }

    // The first take fades out over 0.99 .. 1.01 and the last fades in over 2.99 .. 3.01.
    EXPECT_NEAR (out.getSample (0, (int) (1.0 * takeRate)),
                 AudioFadeCurve::getGain (AudioFadeCurve::convex, 0.5) * plain (0, (int) (1.0 * takeRate)), 0.01);
    // The fade in mirrors the fade out: 3.0 s is the middle of 2.99 to 3.01, so the gain is again
    // that of 0.5.
    EXPECT_NEAR (out.getSample (0, (int) (3.0 * takeRate)),
                 AudioFadeCurve::getGain (AudioFadeCurve::convex, 0.5) * plain (1, (int) (3.0 * takeRate)), 0.01);
}

TEST_F (CompRenderTest, WithoutACrossfadeSectionsMeetSampleExactly)
{
    addTakes();
    ASSERT_TRUE (render ({ { 0, 2.0 }, { 1, 4.0 } }, 0.0));
    const auto out = readFile (target.file);
    ASSERT_EQ (out.getNumSamples(), 4 * (int) takeRate);
    int mismatches = 0;

    // Without an overlap the takes change at one frame: 2 * takeRate - 1 is the last of take 0 and
    // 2 * takeRate the first of take 1.
    for (int i = 0; i < out.getNumSamples(); ++i)
        mismatches += out.getSample (0, i) != plain (i < 2 * (int) takeRate ? 0 : 1, i) ? 1 : 0;

    EXPECT_EQ (mismatches, 0);
}

TEST_F (CompRenderTest, TheCompFileTakesTheFirstTakesFormat)
{
    juce::StringPairArray aiffMeta, wavMeta;
    aiffMeta.set ("MetaDataSource", "AIFF");
    wavMeta.set (juce::WavAudioFormat::bwavDescription, "take");

    // The bit depth wanted is listed apart from the takes' own because the two can differ: 8-bit
    // takes give a 16-bit comp, while 16 and 24 bits are kept. Of the metadata, the broadcast WAV
    // description is carried over and the AIFF marker brings none.
    struct Case { double rate; int channels, bits; juce::StringPairArray meta; int expectedBits; bool keepsMeta; };
    const Case cases[] =
    {
        { 48000.0, 2, 24, {}, 24, false },
        { 44100.0, 1, 8, {}, 16, false },
        { 44100.0, 1, 16, wavMeta, 16, true },
    };

    int caseNumber = 0;

    for (auto& c : cases)
    {
        // Without this, index 0 would still be a take of the case before, and the comp would get
        // that take's format.
        items.clear();
        // A file of its own per case: file times have whole-second resolution here, so a
        // file rewritten at once could pass for the one read before.
        target = AudioFile (target.file.getSiblingFile ("comp_format_" + juce::String (caseNumber + 1) + ".wav"));
        target.deleteFile();
        // Half a second of frames, to match the section end and the maximum length of 0.5 passed
        // to render. The counter goes up here, after the target was named with caseNumber + 1, so
        // the takes and the comp file carry the same number.
        addTakes ((int) c.rate / 2, c.rate, c.channels, c.bits, c.meta, "Format" + juce::String (++caseNumber));
        ASSERT_TRUE (render ({ { 0, 0.5 } }, 0.02, 0.5));

        int bits = 0;
        double rate = 0;
        const auto out = readFile (target.file, bits, rate);
        EXPECT_EQ (bits, c.expectedBits);
        EXPECT_EQ (rate, c.rate);
        EXPECT_EQ (out.getNumChannels(), c.channels);
        EXPECT_EQ (out.getNumSamples(), (int) c.rate / 2);
        EXPECT_EQ (AudioFile (target.file).getMetadata()[juce::WavAudioFormat::bwavDescription].isNotEmpty(), c.keepsMeta);
        AudioFileManager::getInstance()->releaseFile (target);
    }
}

TEST_F (CompRenderTest, TheLengthIsTheLongestTakeRoundedToWholeSamples)
{
    addTakes();
    // The section asks for 9 s, but the file ends at the maximum take length. That length is no
    // whole number of samples on purpose, so the rounding shows in the count.
    ASSERT_TRUE (render ({ { 0, 9.0 } }, 0.02, 1.23456789));
    const auto out = readFile (target.file);
    EXPECT_EQ (out.getNumSamples(), (int) std::llround (1.23456789 * takeRate));

    int mismatches = 0;

    // This runs over the first and last frames too: fades belong to boundaries between sections,
    // and a comp of one section has none.
    for (int i = 0; i < out.getNumSamples(); ++i)
        mismatches += out.getSample (0, i) != plain (0, i) ? 1 : 0;

    EXPECT_EQ (mismatches, 0) << "one section of one take plays it unchanged, without fades";
}

TEST_F (CompRenderTest, NoTakeFileMeansNoCompFileAndNoTemporaryFile)
{
    addTakes();

    // The project items stay, so the IDs in the context still lead to items, but to items whose
    // files are gone.
    for (auto& item : items)
        item->getSourceFile().deleteFile();

    // The render still counts as finished: the job ends without output instead of hanging or
    // timing out.
    ASSERT_TRUE (render ({ { 0, 2.0 }, { 1, 4.0 } }));
    EXPECT_FALSE (target.file.existsAsFile());
    // The render's temporary files lie in the same folder as the target, so that is where
    // leftovers would show.
    EXPECT_EQ (target.file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp_comp_*").size(), 0);
}

TEST_F (CompRenderTest, DeletingTheCompWhileItRendersLeavesNoFiles)
{
    // Takes of a minute give the job enough work that it is unlikely to be done before deleteProxy
    // is called.
    addTakes (60 * (int) takeRate);
    auto context = std::make_unique<CompRenderContext>();

    for (auto& item : items)
        context->takes.add (item->getID());

    context->comp = juce::ValueTree (ModelIds::TAKE);
    quorvelle_test::setSections (context->comp, { { 0, 30.0 }, { 1, 60.0 } });
    context->maxTakeLength = 60.0;

    auto& generator = AudioFileManager::getInstance()->proxyGenerator;
    generator.beginJob (new CompGeneratorJob (target, std::move (context)));
    // Called straight after the start, without running the message loop, so the job may be waiting
    // or already writing. In both cases it must be gone from the generator when the call returns.
    generator.deleteProxy (target);

    EXPECT_FALSE (generator.isProxyBeingGenerated (target));
    // Gives late messages from the stopped job time to arrive, so a file they brought back would
    // be caught by the checks below.
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_FALSE (target.file.existsAsFile());
    EXPECT_EQ (target.file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp_comp_*").size(), 0);
}

TEST_F (CompRenderTest, ACompFileThatCannotBeWrittenWholeIsNotMade)
{
    addTakes();

    {
        // The comp's 4 s of 32-bit floats need 512 KB: the disk is full after 100 KB.
        quorvelle_test::ScopedFileSizeLimit limit (100000);
        // The limit holds for this block alone. The job has to end by itself after the failed
        // write, since render waits for that and not for a file.
        ASSERT_TRUE (render ({ { 0, 2.0 }, { 1, 4.0 } }));
    }

    // A cut comp would pass for a whole one: there is none, and nothing is left beside it.
    EXPECT_FALSE (target.file.exists());
    EXPECT_EQ (target.file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp_comp_*").size(), 0);

    // Room again: the whole comp is made.
    ASSERT_TRUE (render ({ { 0, 2.0 }, { 1, 4.0 } }));
    // The same target is used again, so this also shows that a failed render does not stop a later
    // one to that path.
    EXPECT_EQ (readFile (target.file).getNumSamples(), 4 * (int) takeRate);
}

//==============================================================================
TEST_F (CompRenderTest, TheClipPlaysItsCompAndFlatteningKeepsItAsThePlainClip)
{
    addTakes();
    auto* clip = addClipWithTakes (items);
    auto* cm = clip->getCompManager();
    ASSERT_NE (cm, nullptr);

    cm->addNewComp();
    // Gives take 0 up to 2.0 and silence up to 4.0; the next call then puts take 1 in place of the
    // silence.
    ASSERT_EQ (cm->addSection (0, 2.0), 0);
    cm->setTakeAtTime (1, 3.0);
    const int compIndex = clip->getCurrentTake();
    ASSERT_EQ (compIndex, 2);

    // The path is built from the comp's hash, so it has to be asked for after the last edit. It
    // can be had before the file exists.
    const auto compFile = WaveCompManager::getCompFile (*clip, cm->getCompHash (compIndex));
    EXPECT_TRUE (compFile.file.getFileName().startsWith ("comp_" + clip->itemID.toFileNameForm() + "_"));

    // Waits for the file and for full progress, because the comparisons below need the finished
    // render.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return compFile.file.existsAsFile() && cm->getRenderProgress() >= 1.0f; }, 20000));
    EXPECT_EQ (clip->getAudioFile().file, compFile.file) << "the clip plays its comp";
    EXPECT_EQ (clip->getOriginalFile(), compFile.file);
    const auto rendered = readFile (compFile.file);
    // Both samples lie far from the crossfade at 2.0 s, so they equal their takes exactly.
    EXPECT_EQ (rendered.getSample (0, 100), plain (0, 100));
    EXPECT_EQ (rendered.getSample (0, 3 * (int) takeRate), plain (1, 3 * (int) takeRate));

    // Passing false keeps the files of the takes, which the loop at the end checks. The takes
    // leave the clip later, from the message loop, hence the wait.
    cm->flatten (nullptr, compIndex, false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clip->hasAnyTakes(); }, 5000));

    const auto flattened = project->getProjectFolder().getChildFile ("Guitar_clip_1_comp_2.wav");
    ASSERT_TRUE (flattened.existsAsFile());
    auto item = project->getProjectItemForFile (flattened);
    ASSERT_NE (item, nullptr);
    // The flattened file has become an item of the project, and the clip refers to that item
    // instead of to a take.
    EXPECT_EQ (clip->sourceId.get(), item->getID());
    EXPECT_EQ (clip->getSourceItemFile(), flattened);

    const auto after = readFile (flattened);
    ASSERT_EQ (after.getNumSamples(), rendered.getNumSamples());
    // A bytewise comparison: flattening must carry the comp's samples over unchanged, not render
    // them again with other rounding.
    EXPECT_EQ (0, std::memcmp (after.getReadPointer (0), rendered.getReadPointer (0), sizeof (float) * (size_t) after.getNumSamples()));

    for (auto& i : items)
        EXPECT_TRUE (i->getSourceFile().existsAsFile()) << "the takes' files stay unless asked";
}

TEST_F (CompRenderTest, FlatteningAClipShowingItsTakesFoldsItsTakeLanesBackToOneRow)
{
    addTakes();
    auto* clip = addClipWithTakes (items);
    auto* cm = clip->getCompManager();
    ASSERT_NE (cm, nullptr);
    auto* track = clip->getTrack();
    ASSERT_NE (track, nullptr);
    // Taken before the lanes open, as this is the height the track has to return to.
    const double rowHeight = track->height.get();

    cm->addNewComp();
    ASSERT_EQ (cm->addSection (0, 2.0), 0);
    const int compIndex = clip->getCurrentTake();
    const auto compFile = WaveCompManager::getCompFile (*clip, cm->getCompHash (compIndex));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return compFile.file.existsAsFile() && cm->getRenderProgress() >= 1.0f; }, 20000));

    // Opened after the render is complete, so the flattening below starts with the lanes showing
    // and has to close them itself.
    clip->setShowingTakes (true);
    ASSERT_GT (track->height.get(), rowHeight) << "the take lanes open";

    cm->flatten (nullptr, compIndex, false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clip->hasAnyTakes(); }, 5000));

    // The flag and the height are checked apart, since clearing the flag alone would leave the
    // track tall. The height may differ by up to 1.0.
    EXPECT_FALSE (clip->isShowingTakes());
    EXPECT_NEAR (track->height.get(), rowHeight, 1.0) << "one row once no takes are left to show";
}

TEST_F (CompRenderTest, TheCompFileOfAReversedClipIsKeptWhileItsRenderPlays)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = startComp (clip, 0, 2.0);
    const auto comp = WaveCompManager::getCompFile (*clip, cm->getCompHash (clip->getCurrentTake()));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return comp.file.existsAsFile() && cm->getRenderProgress() >= 1.0f; }, 20000));

    // Reversed, the clip plays a render made from the comp, and the comp file is still
    // one of its files: the edit's clean-up leaves it alone.
    clip->setIsReversed (true);
    // Waits until the clip has left the comp file. Before that, the file would count as used
    // simply because the clip plays it.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getAudioFile().file != comp.file; }, 20000));
    EXPECT_TRUE (clip->usesFile (comp));
    edit->purgeOrphanFreezeAndProxyFiles();
    EXPECT_TRUE (comp.file.existsAsFile());
}

TEST_F (CompRenderTest, ChangingTheCompReplacesItsFile)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = startComp (clip, 0, 2.0);
    const auto first = WaveCompManager::getCompFile (*clip, cm->getCompHash (clip->getCurrentTake()));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return first.file.existsAsFile() && cm->getRenderProgress() >= 1.0f; }, 20000));

    // Time 1.0 lies in the first section, which changes from take 0 to take 1. The hash changes
    // with it, and so does the path of the comp file.
    cm->setTakeAtTime (1, 1.0);
    const auto second = WaveCompManager::getCompFile (*clip, cm->getCompHash (clip->getCurrentTake()));
    ASSERT_NE (first, second);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return second.file.existsAsFile() && cm->getRenderProgress() >= 1.0f; }, 20000));

    // Checked once the new render is complete, when the clip no longer needs the earlier file.
    EXPECT_FALSE (first.file.existsAsFile()) << "the earlier comp's file goes";
    EXPECT_EQ (clip->getAudioFile().file, second.file);

    clip->setCurrentTake (0);
    // No wait is needed here: the take's file already exists, so the clip changes over within the
    // call.
    EXPECT_EQ (clip->getAudioFile().file, items[0]->getSourceFile()) << "a plain take plays its own file again";
}

TEST_F (CompRenderTest, FlatteningWaitsForTheRenderAndThenUsesTheLatestRequest)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = startComp (clip, 1, 1.0);
    const int compIndex = clip->getCurrentTake();

    // Asked for right after the comp was made, before the message loop has run, so there is no
    // comp file to flatten yet. The request is kept and carried out when the render is done.
    cm->flatten (nullptr, compIndex, false);
    EXPECT_TRUE (cm->isFlattenPending()) << "nothing happens before the comp file exists";
    EXPECT_TRUE (clip->hasAnyTakes());

    // Nothing asks a second time: running the message loop is enough for the render to end and the
    // pending request to follow.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clip->hasAnyTakes(); }, 20000));
    EXPECT_TRUE (project->getProjectFolder().getChildFile ("Guitar_clip_1_comp_2.wav").existsAsFile());
}

TEST_F (CompRenderTest, DeletingUnusedTakesWithACompCurrentOffersToFlattenIt)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = startComp (clip, 0, 2.0);
    auto& callouts = quorvelle_test::TestCallouts::get();

    // The answers are set before the call that asks. Here 2 refuses and 1 further down accepts.
    callouts.yesNoCancelAnswers = { 2 };
    clip->deleteAllUnusedTakes();
    ASSERT_EQ (callouts.questionsAsked.size(), 1);
    EXPECT_EQ (callouts.questionsAsked[0].title, "Flatten Takes");
    EXPECT_FALSE (cm->isFlattenPending()) << "refused";
    // The count with true includes the comp: two takes and one comp make 3, so refusing has
    // removed nothing.
    EXPECT_EQ (clip->getNumTakes (true), 3);

    callouts.yesNoCancelAnswers = { 1 };
    // Ticks the box in the question, which makes the flattening delete the takes' items as well.
    callouts.toggleAnswers = { true };
    clip->deleteAllUnusedTakes();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! clip->hasAnyTakes(); }, 20000));

    EXPECT_TRUE (project->getProjectFolder().getChildFile ("Guitar_clip_1_comp_2.wav").existsAsFile());
    // The fixture's own references keep the item objects alive, so their IDs can still be read
    // after the project has dropped them.
    EXPECT_EQ (project->getProjectItemForID (items[0]->getID()), nullptr) << "the tick box deletes the takes' files";
    EXPECT_EQ (project->getProjectItemForID (items[1]->getID()), nullptr);
}

TEST_F (CompRenderTest, AClipLoadedWithACompCurrentRendersAndPlaysIt)
{
    addTakes();
    // The comp has an ID from the edit instead of a project item, as no source file of the project
    // stands behind it.
    const auto compId = edit->createNewItemID();

    // As an edit file holds it: two takes and a comp, the comp being the source.
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::name, "loaded", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 4.0, nullptr);
    v.setProperty (ModelIds::mediaId, edit->createNewItemID().toString(), nullptr);
    // Naming the comp's ID as the source is what makes the comp the current take on loading.
    v.setProperty (ModelIds::source, compId.toString(), nullptr);
    juce::ValueTree takes (ModelIds::TAKES);

    for (auto& item : items)
    {
        juce::ValueTree t (ModelIds::TAKE);
        t.setProperty (ModelIds::mediaId, item->getID().toString(), nullptr);
        takes.appendChild (t, nullptr);
    }

    juce::ValueTree comp (ModelIds::TAKE);
    comp.setProperty (ModelIds::mediaId, compId.toString(), nullptr);
    comp.setProperty (ModelIds::isComp, true, nullptr);
    // Take 1 comes first and take 0 second, the reverse of their order in the tree, so a render
    // that went by position would fail the sample checks.
    quorvelle_test::setSections (comp, { { 1, 1.0 }, { 0, 4.0 } });
    takes.appendChild (comp, nullptr);
    v.appendChild (takes, nullptr);
    // Added to the track last, when the takes and the comp are in place, so the clip is created
    // from a complete state just as on loading.
    firstTrack().state.appendChild (v, nullptr);

    WaveAudioClip* clip = nullptr;

    // Comparing ValueTrees with == asks whether both refer to the same shared data, so this finds
    // the clip made from v and not one that merely looks like it.
    for (auto* c : firstTrack().getClips())
        if (c->state == v)
            clip = dynamic_cast<WaveAudioClip*> (c);

    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->isCurrentTakeComp());
    auto* cm = clip->getCompManager();
    ASSERT_NE (cm, nullptr);
    // Index 2 is the comp, after the two plain takes. Nothing in the test asks for a render:
    // loading the clip has to start it.
    const auto compFile = WaveCompManager::getCompFile (*clip, cm->getCompHash (2));

    // The clip's own file is part of the condition because the clip must also have changed over to
    // the finished comp.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return compFile.file.existsAsFile() && cm->getRenderProgress() >= 1.0f
                                                            && clip->getAudioFile().file == compFile.file; }, 20000));
    const auto rendered = readFile (compFile.file);
    // The boundary is at 1.0 s: 0.5 s lies in the section of take 1 and 3.0 s in that of take 0,
    // both well clear of the crossfade.
    EXPECT_EQ (rendered.getSample (0, (int) (0.5 * takeRate)), plain (1, (int) (0.5 * takeRate)));
    EXPECT_EQ (rendered.getSample (0, (int) (3.0 * takeRate)), plain (0, (int) (3.0 * takeRate)));
}
