// Edit clips: a clip that plays another edit of the project through a render of it.
#include "quorvelle_ProjectTestHelpers.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_HeldRenderFile.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    constexpr double rate = 44100.0;

    class EditClipTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
            project = createListedProject ("Nest");
            ASSERT_NE (project, nullptr);

            auto waveFile = quorvelle_test::writeGeneratedFile (project->getProjectFolder().getChildFile ("tone.wav"),
                                                                2, (int) rate, rate, 32);
            wave = project->createNewItem (waveFile, "wave", "tone", {}, ProjectItem::imported, false);
            ASSERT_NE (wave, nullptr);
        }

        void TearDown() override
        {
            edits.clear();
            quorvelle_test::pumpUntil ([] { return RenderManager::getInstance()->getNumRunningJobs() == 0; }, 20000);
            quorvelle_test::pumpMessageLoop (50);
            wave = nullptr;
            project = nullptr;
            ProjectTest::TearDown();
        }

        /** A new edit item of the project whose file holds one audio track with the given
            clips, at 120 bpm, with the length stored in the item.
        */
        ProjectItem::Ptr writeEdit (const juce::String& clips, double length, const juce::String& stamp = "1a2b",
                                    const juce::String& tempo = "<TEMPO startBeat=\"0.0\" bpm=\"120.0\"/>")
        {
            auto item = project->createNewEdit();
            EXPECT_NE (item, nullptr);
            const auto trackId = ProjectItemID (project->getProjectId(), 1000 + ++numTracksWritten);

            juce::String text;
            text << "<EDIT mediaId=\"" << item->getID().toString() << "\" lastSignificantChange=\"" << stamp << "\">"
                 << "<TEMPOSEQUENCE>" << tempo << "<TIMESIG startBeat=\"0.0\" numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE>"
                 << "<TRACK mediaId=\"" << trackId.toString() << "\" name=\"A\">" << clips << "</TRACK></EDIT>";

            EXPECT_TRUE (item->getSourceFile().replaceWithText (text));
            item->setLength (length);
            return item;
        }

        juce::String waveClip (double start, double length) const
        {
            return "<CLIP type=\"wave\" name=\"w\" start=\"" + juce::String (start) + "\" length=\"" + juce::String (length)
                     + "\" offset=\"0\" source=\"" + wave->getID().toString() + "\"/>";
        }

        static juce::String editClipText (const ProjectItem& source, double length)
        {
            return "<CLIP type=\"edit\" name=\"e\" start=\"0\" length=\"" + juce::String (length)
                     + "\" offset=\"0\" source=\"" + source.getID().toString() + "\"/>";
        }

        Edit& openEdit (const ProjectItem& item, int role = 0)
        {
            edits.add (new Edit (item.getID(), role, nullptr, 10));
            return *edits.getLast();
        }

        static AudioTrack& firstTrack (Edit& e)
        {
            return *e.getTracksOfType<AudioTrack>().getFirst();
        }

        /** Adds an edit clip of the source to the edit's first track; null when refused. */
        static EditClip* addEditClip (Edit& e, const ProjectItem& source, double length = 1.0)
        {
            auto& track = firstTrack (e);
            const int before = track.getClips().size();
            auto xml = juce::parseXML (editClipText (source, length));
            track.state.addChild (juce::ValueTree::fromXml (*xml), -1, nullptr);

            if (track.getClips().size() == before)
                return nullptr;

            return dynamic_cast<EditClip*> (track.getClips().getLast());
        }

        /** An edit clip of the source in a new, open host edit of one second. */
        EditClip* playInNewHost (const ProjectItem& source)
        {
            auto host = writeEdit ({}, 1.0);
            return addEditClip (openEdit (*host), source);
        }

        /** A new host edit of one second at 60 bpm, opened from its file (its track
            holds its output devices before any clip joins it), with nothing to undo.
        */
        Edit& openHostWithNothingToUndo()
        {
            auto& hostEdit = openEdit (*writeEdit ({}, 1.0));
            hostEdit.getTempoSequence().getTempo (0)->set (0, 60.0, 0.0f, false);
            hostEdit.getUndoManager().clearUndoHistory();
            return hostEdit;
        }

        /** Waits until the clip has no render job and its render file is readable. */
        static bool waitForRender (EditClip& clip)
        {
            return quorvelle_test::pumpUntil ([&]
            {
                const auto f = clip.getAudioFile();
                return clip.getRenderJob() == nullptr && f.file.existsAsFile() && f.getInfo().sampleRate > 0.0;
            }, 30000);
        }

        /** Renders the edit's tracks over the range into a 32-bit file at the test rate. */
        juce::AudioBuffer<float> renderEdit (Edit& e, const juce::String& name, double seconds)
        {
            Renderer::Parameters p (e);
            p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
            p.destFile = temp.folder.getChildFile (name + ".wav");
            p.sampleRate = rate;
            p.bitDepth = 32;
            p.time = { 0.0, seconds };
            p.tracksToRender.setRange (0, e.getTotalNumTracks(), true);

            auto job = EditRenderJob::findOrStartRenderJob (p);
            EXPECT_NE (job, nullptr);

            if (job == nullptr || ! quorvelle_test::pumpUntil ([&] { return job->isFinished(); }, 30000))
                return {};

            EXPECT_TRUE (job->hasCompletedOk()) << job->getErrorMessage();
            return quorvelle_test::readWholeFile (p.destFile);
        }

        static double rms (const juce::AudioBuffer<float>& b)
        {
            double sum = 0.0;

            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    sum += (double) b.getSample (c, i) * b.getSample (c, i);

            return std::sqrt (sum / juce::jmax (1, b.getNumChannels() * b.getNumSamples()));
        }

        Project::Ptr project;
        ProjectItem::Ptr wave;
        juce::OwnedArray<Edit> edits;
        int numTracksWritten = 0;
    };
}

//==============================================================================
TEST_F (EditClipTest, AnEditPlayingAnotherRendersLikeThatEditRenderedAlone)
{
    auto source = writeEdit (waveClip (0.25, 0.5), 1.0);
    auto* clip = playInNewHost (*source);
    ASSERT_NE (clip, nullptr);
    auto& hostEdit = clip->edit;
    EXPECT_EQ (clip->getSelectableDescription(), "Edit Clip - \"e\"");

    // Its first look at the source chooses every track of the source edit.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSourceEdit() != nullptr; }));
    EXPECT_EQ (clip->getRenderOptions()->getTrackIds(), clip->getSourceEdit()->trackIDs);
    EXPECT_EQ (clip->getSourceLength(), 1.0);
    ASSERT_TRUE (waitForRender (*clip)) << clip->getRenderStatusText();

    const auto renderFile = clip->getAudioFile().file;
    EXPECT_EQ (renderFile, hostEdit.getTempDirectory (false).getChildFile ("render_" + juce::String (clip->getHash()) + ".wav"));
    EXPECT_TRUE (clip->usesFile (AudioFile (renderFile)));

    auto& sourceEdit = openEdit (*source, Edit::roleNotLiveEdit);
    const auto alone = renderEdit (sourceEdit, "alone", 1.0);
    ASSERT_EQ (alone.getNumSamples(), (int) rate);
    ASSERT_GT (rms (alone), 0.01);

    const auto rendered = quorvelle_test::readWholeFile (renderFile);
    ASSERT_EQ (rendered.getNumSamples(), alone.getNumSamples());

    // The clip follows the host's tempo; played at its own speed it must give back the
    // source edit exactly.
    clip->setAutoTempo (false);
    const auto mixed = renderEdit (hostEdit, "host", 1.0);
    ASSERT_EQ (mixed.getNumSamples(), alone.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < alone.getNumSamples(); ++i)
        {
            ASSERT_NEAR (rendered.getSample (c, i), alone.getSample (c, i), 1.0e-6f) << c << " " << i;
            ASSERT_NEAR (mixed.getSample (c, i), alone.getSample (c, i), 1.0e-6f) << c << " " << i;
        }

    // A second clip with equal settings plays the same file without another render.
    auto* second = addEditClip (hostEdit, *source);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return second->getSourceEdit() != nullptr; }));
    EXPECT_EQ (second->getHash(), clip->getHash());
    EXPECT_EQ (second->getAudioFile().file, renderFile);
    EXPECT_EQ (second->getRenderJob(), nullptr);
}

TEST_F (EditClipTest, AReversedClipRendersTheSourceBackwardsIntoAnotherFile)
{
    auto source = writeEdit (waveClip (0.0, 0.5), 1.0);
    auto* clip = playInNewHost (*source);
    ASSERT_NE (clip, nullptr);
    auto& hostEdit = clip->edit;
    ASSERT_TRUE (waitForRender (*clip));

    const auto forwardHash = clip->getHash();
    const auto forward = quorvelle_test::readWholeFile (clip->getAudioFile().file);

    clip->setIsReversed (true);
    EXPECT_EQ (clip->getHash(), forwardHash ^ 768);
    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_EQ (clip->getAudioFile().file.getFileName(), "render_" + juce::String (forwardHash ^ 768) + ".wav");

    const auto backward = quorvelle_test::readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (backward.getNumSamples(), forward.getNumSamples());
    const int n = forward.getNumSamples();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; i += 7)
            ASSERT_NEAR (backward.getSample (c, i), forward.getSample (c, n - 1 - i), 1.0e-6f) << i;

    EXPECT_FALSE (hostEdit.getTempDirectory (false).getChildFile ("forward_" + clip->getAudioFile().file.getFileName()).exists());
}

TEST_F (EditClipTest, AReversedRenderStoppedOnceItsForwardFileIsInPlaceLeavesNoFileOfItsOwn)
{
    auto source = writeEdit (waveClip (0.0, 0.5), 1.0);
    auto* clip = playInNewHost (*source);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (waitForRender (*clip));

    // The forward render's older file is a pipe. The render keeps it under a second name
    // until its own file is in place, then opens it to let it go, and the opening of a
    // pipe waits for its other end: the job is held just after its forward file went into
    // place, before it turns it round, until the test opens the other end.
    const auto dest = temp.folder.getChildFile ("reversed.wav");
    const auto forward = temp.folder.getChildFile ("forward_reversed.wav");
    ASSERT_TRUE (quorvelle_test::makeHoldingPipe (forward));

    auto job = EditRenderJob::createForEditClip (AudioFile (dest), std::make_unique<RenderOptions> (clip->state.createCopy(), nullptr),
                                                 source->getID(), true, "Reversed");
    ASSERT_NE (job, nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return quorvelle_test::isPlainFile (forward); }, 60000))
        << "the forward render went into place";
    EXPECT_FALSE (job->isFinished()) << "held before its end";
    job->signalJobShouldExit();
    ASSERT_TRUE (quorvelle_test::letHeldRenderGoOn (temp.folder, ".forward_reversed.wav.part-*"));

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return job->isFinished(); }, 20000));
    EXPECT_FALSE (job->hasCompletedOk());
    job = nullptr;

    // Neither the forward render nor a reversed file is left, nor any file beside them.
    const auto left = temp.folder.findChildFiles (juce::File::findFiles, false, "*reversed*");
    juce::StringArray names;

    for (auto& f : left)
        names.add (f.getFileName());

    EXPECT_TRUE (names.isEmpty()) << names.joinIntoString (", ");
}

TEST_F (EditClipTest, NestedEditsRenderFirstAndASignificantSaveRendersANewFile)
{
    // host plays middle, middle plays inner, inner plays the wave.
    auto inner = writeEdit (waveClip (0.0, 1.0), 1.0);
    auto middle = writeEdit (editClipText (*inner, 1.0), 1.0);
    auto host = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    auto* clip = addEditClip (hostEdit, *middle);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSourceEdit() != nullptr; }));
    ASSERT_EQ (clip->getReferencedEdits().size(), 2);
    ASSERT_TRUE (waitForRender (*clip));

    // The inner edit's audio reaches the host through the middle edit's own render.
    auto& innerAlone = openEdit (*inner, Edit::roleNotLiveEdit);
    const auto expected = renderEdit (innerAlone, "inner", 1.0);
    const auto first = quorvelle_test::readWholeFile (clip->getAudioFile().file);
    ASSERT_EQ (first.getNumSamples(), (int) rate);
    EXPECT_NEAR (rms (first), rms (expected), rms (expected) * 0.25);

    // The first save writes the whole document, with what the clips filled in once
    // loaded, which counts as a change.
    auto& innerLive = openEdit (*inner);
    quorvelle_test::pumpMessageLoop (100);
    ASSERT_TRUE (innerLive.save (false, false, true, false));
    quorvelle_test::pumpMessageLoop (700);
    ASSERT_TRUE (waitForRender (*clip));

    const auto firstFile = clip->getAudioFile().file;
    const auto firstHash = clip->getHash();

    // A save that changes nothing keeps the hash and the file.
    ASSERT_TRUE (innerLive.save (false, false, true, false));
    quorvelle_test::pumpMessageLoop (700);
    EXPECT_EQ (clip->getHash(), firstHash);
    EXPECT_EQ (clip->getAudioFile().file, firstFile);
    EXPECT_EQ (clip->getRenderJob(), nullptr);

    // A real change, two levels down, gives a new hash and, after the file timer, a new
    // render under the new name.
    firstTrack (innerLive).getClips().getFirst()->setName ("changed");
    ASSERT_TRUE (innerLive.save (false, false, true, false));
    EXPECT_NE (clip->getHash(), firstHash);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getAudioFile().file != firstFile; }, 5000));
    ASSERT_TRUE (waitForRender (*clip));
    EXPECT_EQ (clip->getAudioFile().file.getFileName(), "render_" + juce::String (clip->getHash()) + ".wav");
}

TEST_F (EditClipTest, AnEditThatWouldContainItselfIsRefused)
{
    auto host = writeEdit ({}, 1.0);
    auto other = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    // "through" plays the host; "deeper" plays "through".
    auto through = writeEdit (editClipText (*host, 1.0), 1.0);
    auto deeper = writeEdit (editClipText (*through, 1.0), 1.0);

    struct Case { const char* what; ProjectItem* source; };
    const Case cases[] = { { "itself", host.get() }, { "through one edit", through.get() }, { "through two edits", deeper.get() } };

    for (auto& c : cases)
    {
        TestCallouts::get().warningsShown.clear();
        quorvelle_test::CapturingLogger log;
        EXPECT_EQ (addEditClip (hostEdit, *c.source), nullptr) << c.what;
        EXPECT_EQ (TestCallouts::get().warningsShown,
                   juce::StringArray ("Can't Import Edit: You can't add an Edit which contains this Edit as a clip to itself")) << c.what;
        EXPECT_TRUE (log.contains ("refused")) << c.what;
    }

    EXPECT_TRUE (firstTrack (hostEdit).getClips().isEmpty());

    // The same edits are fine in an edit they don't contain.
    auto& otherEdit = openEdit (*other);
    TestCallouts::get().warningsShown.clear();
    EXPECT_NE (addEditClip (otherEdit, *deeper), nullptr);
    EXPECT_TRUE (TestCallouts::get().warningsShown.isEmpty());
}

TEST_F (EditClipTest, NestedEditsThatReferToEachOtherAreListedOnce)
{
    auto a = project->createNewEdit();
    auto b = project->createNewEdit();
    ASSERT_TRUE (a != nullptr && b != nullptr);
    const auto track = [] (const ProjectItem& source) { return "<TRACK><CLIP type=\"edit\" source=\"" + source.getID().toString() + "\"/></TRACK>"; };
    ASSERT_TRUE (a->getSourceFile().replaceWithText ("<EDIT>" + track (*b) + track (*a) + "</EDIT>"));
    ASSERT_TRUE (b->getSourceFile().replaceWithText ("<EDIT>" + track (*a) + "</EDIT>"));

    auto shared = EditClip::findXmlEdit (a->getID());
    ASSERT_NE (shared, nullptr);
    juce::ReferenceCountedArray<XmlEdit> list;
    EditClip::getNestedEditObjects (*shared, list);

    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0]->file, a->getSourceFile());
    EXPECT_EQ (list[1]->file, b->getSourceFile());
}

TEST_F (EditClipTest, AMissingOrBrokenSourceIsLoggedAndLeavesASilentClip)
{
    auto host = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    auto broken = project->createNewEdit();
    ASSERT_TRUE (broken->getSourceFile().replaceWithText ("<EDIT><TRACK"));
    broken->setLength (2.0);

    auto noEdit = project->createNewEdit();
    ASSERT_TRUE (noEdit->getSourceFile().replaceWithText ("<SOMETHING/>"));
    noEdit->setLength (2.0);

    struct Case { const char* what; ProjectItemID source; const char* logged; };
    const Case cases[] = {
        { "no such item", ProjectItemID (project->getProjectId(), 999999), "is not in any open project" },
        { "broken file", broken->getID(), "could not be read" },
        { "not an edit", noEdit->getID(), "could not be read" },
    };

    for (auto& c : cases)
    {
        quorvelle_test::CapturingLogger log;
        auto xml = juce::parseXML ("<CLIP type=\"edit\" name=\"e\" start=\"0\" length=\"1\" source=\"" + c.source.toString() + "\"/>");
        auto& track = firstTrack (hostEdit);
        track.state.addChild (juce::ValueTree::fromXml (*xml), -1, nullptr);
        auto* clip = dynamic_cast<EditClip*> (track.getClips().getLast());
        ASSERT_NE (clip, nullptr) << c.what;
        quorvelle_test::pumpMessageLoop (700);

        EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: ")) << c.what;
        EXPECT_TRUE (log.contains (c.logged)) << c.what;
        EXPECT_FALSE (clip->needsRenderedFile()) << c.what;
        EXPECT_EQ (clip->getRenderJob(), nullptr) << c.what;
        EXPECT_TRUE (clip->getAudioFile().isNull()) << c.what;
        EXPECT_EQ (clip->getClipStatusText(), "No tracks selected to render") << c.what;
        EXPECT_EQ (clip->createAudioNode(), nullptr) << c.what;
        EXPECT_EQ (clip->getWaveInfo().lengthInSamples, (juce::int64) (5.0 * 44100)) << c.what;
    }

    EXPECT_TRUE (TestCallouts::get().warningsShown.isEmpty());
}

TEST_F (EditClipTest, StatusTextsFollowSourceTracksAndTheRenderSwitch)
{
    // Long enough that the render is still running when it is switched off, even on a
    // fast machine, which renders five minutes of this edit in under a second.
    auto source = writeEdit (waveClip (0.0, 1.0) + waveClip (3000.0, 1.0), 3001.0);
    auto host = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    auto& track = firstTrack (hostEdit);
    track.state.addChild (juce::ValueTree::fromXml (*juce::parseXML ("<CLIP type=\"edit\" name=\"n\" start=\"0\" length=\"1\"/>")), -1, nullptr);
    auto* unset = dynamic_cast<EditClip*> (track.getClips().getLast());
    ASSERT_NE (unset, nullptr);
    EXPECT_EQ (unset->getClipStatusText(), "No source set");

    auto* clip = addEditClip (hostEdit, *source);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getRenderJob() != nullptr; }));
    EXPECT_EQ (clip->getClipStatusText(), "");
    EXPECT_TRUE (clip->getRenderStatusText().startsWith ("Rendering ")) << clip->getRenderStatusText();

    // A second clip with the same settings shares the running job.
    RenderManager::Job::Ptr job (clip->getRenderJob());
    auto* twin = addEditClip (hostEdit, *source);
    ASSERT_NE (twin, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return twin->getSourceEdit() != nullptr; }));
    EXPECT_EQ (twin->getRenderJob(), job.get());
    ASSERT_FALSE (job->isFinished()) << "the render ended before the test could stop it";

    // Switching rendering off stops the job, which ends as not completed: no failure
    // of the clip switched off, one of its twin, whose render it also was.
    TestCallouts::get().bubbleErrors.clear();
    clip->state.setProperty (ModelIds::renderEnabled, false, nullptr);
    EXPECT_TRUE (job->isFinished());
    EXPECT_FALSE (job->hasCompletedOk());
    EXPECT_EQ (clip->getClipStatusText(), "Rendering disabled");
    EXPECT_FALSE (clip->needsRenderedFile());
    quorvelle_test::pumpMessageLoop (800);
    EXPECT_FALSE (clip->getAudioFile().file.existsAsFile());
    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_TRUE (twin->lastRenderFailed);
    EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    job = nullptr;

    // Switching it on renders at once (the whole hour is not waited for: switched off
    // again, the new job stops too and leaves no file).
    clip->state.setProperty (ModelIds::renderEnabled, true, nullptr);
    ASSERT_NE (clip->getRenderJob(), nullptr);
    job = clip->getRenderJob();
    clip->state.setProperty (ModelIds::renderEnabled, false, nullptr);
    EXPECT_TRUE (job->isFinished());
    job = nullptr;
    clip->state.setProperty (ModelIds::renderEnabled, true, nullptr);

    clip->setTracksToRender ({});
    EXPECT_EQ (clip->getClipStatusText(), "No tracks selected to render");
}

TEST_F (EditClipTest, TheSourceTempoSetsBeatsAndLength)
{
    struct Case { const char* what; double sourceBpm; double start; double expectedLength; };
    const Case cases[] = {
        { "120 bpm source in a 60 bpm host", 120.0, 0.0, 20.0 },
        { "near the end of the timeline", 120.0, 172790.0, 10.0 },
        { "400 bpm or more keeps its length", 400.0, 0.0, 1.0 },
    };

    for (auto& c : cases)
    {
        auto source = writeEdit ({}, 10.0, "1", "<TEMPO startBeat=\"0.0\" bpm=\"" + juce::String (c.sourceBpm) + "\"/>");
        auto host = writeEdit ({}, 1.0);
        auto& hostEdit = openEdit (*host);
        hostEdit.getTempoSequence().getTempo (0)->set (0, 60.0, 0.0f, false);

        auto* clip = addEditClip (hostEdit, *source, 1.0);
        ASSERT_NE (clip, nullptr) << c.what;
        clip->setPosition (c.start, 1.0, 0.0);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSourceEdit() != nullptr; })) << c.what;

        EXPECT_NEAR (clip->getLength(), c.expectedLength, 1.0e-6) << c.what;
        EXPECT_NEAR (clip->getLoopInfoNumBeats(), c.sourceBpm * 10.0 / 60.0, 1.0e-6) << c.what;
        EXPECT_TRUE (clip->autoTempo.get()) << c.what;
        EXPECT_EQ (clip->getLoopInfoRootNote(), 60) << c.what;
    }
}

TEST_F (EditClipTest, AnEditClipIsSavedAndReloadedUnchanged)
{
    auto source = writeEdit (waveClip (0.0, 1.0), 1.0);
    auto host = writeEdit ({}, 1.0);
    juce::String before;
    juce::int64 hash = 0;

    {
        auto& hostEdit = openEdit (*host);
        auto* clip = addEditClip (hostEdit, *source);
        ASSERT_NE (clip, nullptr);
        clip->copyColour = true;
        clip->setIsReversed (true);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSourceEdit() != nullptr; }));

        // A choice of tracks made by the user survives the reload.
        clip->setTracksToRender ({});
        hash = clip->getHash();
        before = clip->state.toXmlString();
        ASSERT_TRUE (hostEdit.save (false, false, true, false));
        edits.clear();
    }

    auto& reloaded = openEdit (*host);
    auto* clip = dynamic_cast<EditClip*> (firstTrack (reloaded).getClips().getFirst());
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSourceEdit() != nullptr; }));
    EXPECT_EQ (clip->state.toXmlString(), before);
    EXPECT_EQ (clip->getHash(), hash);
    EXPECT_TRUE (clip->getRenderOptions()->getTrackIds().isEmpty());
    EXPECT_TRUE (clip->copyColour.get());
    EXPECT_EQ (clip->getRenderOptions()->type.get(), (int) RenderOptions::editClip);
}

TEST_F (EditClipTest, CopiesOfItemsGetUniqueCopyNames)
{
    struct Case { const char* name; juce::StringArray expected; };
    const Case cases[] = {
        { "Song (3)", { "Copy of Song ", "Copy of Song (2)" } },
        { "Copy of Song", { "Copy of Song(2)", "Copy of Song(3)" } },
        { "Take 12", { "Copy of Take 12", "Copy of Take 12(2)" } },
    };

    for (auto& c : cases)
    {
        auto item = writeEdit ({}, 1.0);
        item->setName (c.name, 2);

        for (auto& expected : c.expected)
        {
            auto copy = createCopyOfProjectItem (*item);
            ASSERT_NE (copy, nullptr) << c.name;
            EXPECT_EQ (copy->getName(), expected) << c.name;
            EXPECT_TRUE (copy->getSourceFile().existsAsFile()) << c.name;
            EXPECT_NE (copy->getSourceFile(), item->getSourceFile()) << c.name;
            EXPECT_EQ (copy->getSourceFile().loadFileAsString(), item->getSourceFile().loadFileAsString()) << c.name;
        }
    }
}

//==============================================================================
namespace
{
    /** Renders nothing and never completes until its gate opens; its progress is set by
        the test.
    */
    struct HeldJob  : public RenderManager::Job
    {
        HeldJob (const AudioFile& f, juce::WaitableEvent& g) : Job (f, "held"), gate (g) {}
        ~HeldJob() override                 { gate.signal(); }

        bool setUpRender() override         { return true; }
        bool renderNextBlock() override     { return gate.wait (5) || shouldExit(); }
        bool completeRender() override      { return false; }
        void setProgress (float p)          { progress = p; }

        juce::WaitableEvent& gate;
    };

    /** An edit clip whose render job the test holds. */
    struct HeldRenderClip  : public EditClip
    {
        using EditClip::EditClip;

        RenderManager::Job::Ptr createRenderJob (const AudioFile& f) override
        {
            held = new HeldJob (f, gate);
            return held;
        }

        juce::WaitableEvent gate { true };
        HeldJob* held = nullptr;
    };

    /** An edit clip of the source on the host's first track whose render the test holds. */
    juce::ReferenceCountedObjectPtr<HeldRenderClip> addHeldRenderClip (Edit& host, const ProjectItem& source)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "edit", nullptr);
        v.setProperty (ModelIds::length, 1.0, nullptr);
        juce::ReferenceCountedObjectPtr<HeldRenderClip> clip (new HeldRenderClip (v, host.createNewItemID(), source.getID(),
                                                                                  *host.getTracksOfType<AudioTrack>().getFirst()));
        clip->initialise();
        return clip;
    }
}

TEST_F (EditClipTest, TheRenderTextTellsTheProgressOrTheJobsWaiting)
{
    auto source = writeEdit (waveClip (0.0, 1.0), 1.0);
    auto host = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    auto clip = addHeldRenderClip (hostEdit, *source);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->held != nullptr; }));
    EXPECT_EQ (clip->getRenderJob(), clip->held);

    juce::WaitableEvent otherGate { true };
    RenderManager::Job::Ptr others[] = { new HeldJob (AudioFile (temp.folder.getChildFile ("a.wav")), otherGate),
                                         new HeldJob (AudioFile (temp.folder.getChildFile ("b.wav")), otherGate) };
    ASSERT_EQ (RenderManager::getInstance()->getNumRunningJobs(), 3);

    EXPECT_EQ (clip->getRenderStatusText(), "Rendering referenced Edits... (3 remaining)");
    clip->held->setProgress (0.426f);
    EXPECT_EQ (clip->getRenderStatusText(), "Rendering Edit: 43%");

    otherGate.signal();
    clip->gate.signal();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getRenderJob() == nullptr; }, 10000));
    EXPECT_EQ (clip->getRenderStatusText(), "");
    EXPECT_TRUE (clip->lastRenderFailed);
    clip = nullptr;
}

TEST_F (EditClipTest, APendingRenderFileIsNotReadUntilItExists)
{
    quorvelle_test::CapturingLogger log;
    auto source = writeEdit (waveClip (0.0, 1.0), 1.0);
    auto host = writeEdit ({}, 1.0);
    auto& hostEdit = openEdit (*host);

    const auto unreadRenders = [&log]
    {
        juce::StringArray found;

        for (auto& line : log.getLines())
            if (line.contains ("Unable to read the audio file") && line.contains ("render_"))
                found.add (line);

        return found.joinIntoString ("\n");
    };

    // While the render is held back its file does not exist, and nothing tries to read it:
    // neither the clip nor the graph that plays it.
    auto held = addHeldRenderClip (hostEdit, *source);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return held->held != nullptr; }));
    const auto pending = held->getAudioFile();
    ASSERT_TRUE (pending.file.getFileName().startsWith ("render_"));
    EXPECT_FALSE (pending.file.existsAsFile());
    {
        auto node = held->createAudioNode();
        ASSERT_NE (node, nullptr);
        const auto out = quorvelle_test::renderChain (*node, 0.0, 4096, 512, 2, rate, false);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
        EXPECT_FALSE (node->isReadyToRender());
        quorvelle_test::pumpMessageLoop (300);
        EXPECT_FALSE (node->isReadyToRender());

        // Not even a read that maps on its own thread tries the file.
        auto probe = AudioFileManager::getInstance()->cache.createReader (held->getProxyFileForClip());
        ASSERT_NE (probe, nullptr);
        juce::AudioBuffer<float> block (2, 512);
        EXPECT_FALSE (probe->readSamples (512, block, 0, true, true, -1));
    }

    EXPECT_EQ (unreadRenders(), "");

    held->gate.signal();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return held->getRenderJob() == nullptr; }, 10000));
    held = nullptr;

    // A render that runs to its end is read once its file is there.
    auto* clip = addEditClip (hostEdit, *source);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (waitForRender (*clip)) << clip->getRenderStatusText();
    EXPECT_GT (clip->getAudioFile().getInfo().lengthInSamples, 0);
    EXPECT_NE (clip->createAudioNode(), nullptr);
    EXPECT_EQ (unreadRenders(), "");
}

TEST_F (EditClipTest, OnlyALiveEditPurgesTheTemporaryFolderItSharesWithItsCopies)
{
    auto item = writeEdit (waveClip (0.0, 1.0), 1.0);
    auto& live = openEdit (*item);

    // A render no clip of the saved edit uses: the live edit's clips may have changed
    // since the save, and a copy sees only the saved ones.
    const auto render = live.getTempDirectory (true).getChildFile ("render_987654321.wav");
    ASSERT_TRUE (render.replaceWithText ("x"));

    openEdit (*item, Edit::roleNotLiveEdit);
    EXPECT_TRUE (render.existsAsFile()) << "a copy loaded to render deleted the live edit's file";

    openEdit (*item);
    EXPECT_FALSE (render.existsAsFile()) << "a live edit keeps its folder clear of unused files";
}

TEST_F (EditClipTest, OneUndoTakesAnAddedClipAwayAndRedoBringsItBackWithWhatItsSourceTold)
{
    auto source = writeEdit ({}, 10.0, "1", "<TEMPO startBeat=\"0.0\" bpm=\"120\"/>");
    auto& hostEdit = openHostWithNothingToUndo();
    auto& um = hostEdit.getUndoManager();

    // Added as a drop adds it; the edit's grouping timer then closes the step before the
    // clip has taken in its source.
    auto& track = firstTrack (hostEdit);
    auto* clip = dynamic_cast<EditClip*> (insertNewClipWithNewID (track, "e", TrackItem::Type::edit, source->getID(),
                                                                  false, false, 0.0, 1.0, 0.0, {}));
    ASSERT_NE (clip, nullptr);
    um.beginNewTransaction();

    // A 10 s source at 120 bpm in a 60 bpm host: 20 beats, stretched to 20 s.
    const auto holdsWhatItsSourceTold = [&track]
    {
        auto* c = dynamic_cast<EditClip*> (track.getClips().getLast());
        return c != nullptr && std::abs (c->getLoopInfoNumBeats() - 20.0) < 1.0e-6
                 && std::abs (c->getLength() - 20.0) < 1.0e-6 && c->autoTempo.get();
    };
    const auto tookInItsSource = [&]
    {
        auto* c = dynamic_cast<EditClip*> (track.getClips().getLast());
        return c != nullptr && c->getSourceEdit() != nullptr && holdsWhatItsSourceTold();
    };

    ASSERT_TRUE (quorvelle_test::pumpUntil (tookInItsSource));
    quorvelle_test::pumpMessageLoop (100);

    ASSERT_TRUE (um.undo());
    EXPECT_TRUE (track.getClips().isEmpty()) << "the first undo left the clip";

    ASSERT_TRUE (um.redo());
    ASSERT_EQ (track.getClips().size(), 1);
    EXPECT_TRUE (holdsWhatItsSourceTold()) << "the clip came back without what its source told";
    EXPECT_TRUE (quorvelle_test::pumpUntil (tookInItsSource)) << "the clip lost it again";
    EXPECT_FALSE (um.canRedo());

    // A source chosen afterwards is the user's change: undone with what follows from it.
    auto other = writeEdit ({}, 5.0, "2", "<TEMPO startBeat=\"0.0\" bpm=\"120\"/>");
    um.beginNewTransaction();
    auto* back = dynamic_cast<EditClip*> (track.getClips().getLast());
    back->sourceId = other->getID();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return std::abs (back->getLength() - 10.0) < 1.0e-6; }));
    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    quorvelle_test::pumpMessageLoop (100);
    EXPECT_NEAR (back->getLength(), 20.0, 1.0e-6);
    EXPECT_EQ (back->sourceId.get(), source->getID());
}

TEST_F (EditClipTest, OneUndoTakesAWaveClipAddedBesideTheEditClipsAway)
{
    auto& hostEdit = openHostWithNothingToUndo();
    auto& um = hostEdit.getUndoManager();

    auto& track = firstTrack (hostEdit);
    ASSERT_NE (insertNewClipWithNewID (track, "w", TrackItem::Type::wave, wave->getID(), false, false, 2.0, 1.0, 0.0, {}), nullptr);
    um.beginNewTransaction();

    // The 1 s file at 60 bpm: one beat, in the edit's 4/4.
    const auto filled = [&track]
    {
        auto* c = dynamic_cast<AudioClipBase*> (track.getClips().getLast());
        return c != nullptr && std::abs (c->getLoopInfoNumBeats() - 1.0) < 1.0e-6 && c->loopInfo.getNumerator() == 4;
    };

    ASSERT_TRUE (quorvelle_test::pumpUntil (filled));
    quorvelle_test::pumpMessageLoop (100);

    ASSERT_TRUE (um.undo());
    EXPECT_TRUE (track.getClips().isEmpty()) << "the first undo left the clip";
    ASSERT_TRUE (um.redo());
    EXPECT_TRUE (filled()) << "the clip came back without its loop information";
}
