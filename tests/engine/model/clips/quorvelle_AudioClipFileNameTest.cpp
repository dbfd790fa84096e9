// The names of the files an audio clip derives from its source (proxies, stretched
// renders, self-renders): which settings call for which file, that a changed setting
// renames the file and an unrelated one does not, that the names never leave the edit's
// temporary folder, and a frozen record of the render hash.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <map>
#include <vector>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class AudioClipFileNameTest  : public AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            wav = writeGeneratedFile (temp.folder.getChildFile ("source.wav"), 2, 3 * 32768);
        }

        juce::File tempFolder()     { return edit->getTempDirectory (false); }

        ScopedTempFolder temp;
        juce::File wav;
    };

    bool isSafeDerivedName (const juce::String& name)
    {
        if (! (name.startsWith ("clip_") || name.startsWith ("proxy_") || name.startsWith ("render_")) || ! name.endsWith (".wav"))
            return false;

        return name.upToLastOccurrenceOf (".wav", false, false).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_-");
    }
}

TEST_F (AudioClipFileNameTest, EachSettingPlaysTheFileItCallsFor)
{
    struct Case { const char* name; juce::NamedValueSet properties; const char* expectedPrefix; };

    const Case cases[] = {
        { "defaults play the source",             {},                                                     nullptr },
        { "a pitch change needs a render",        { { "pitchChange", 0.5 } },                             "clip_" },
        { "following the tempo",                  { { "autoTempo", true } },                              "clip_" },
        { "following the key",                    { { "autoPitch", true } },                              "clip_" },
        { "the Melodyne mode",                    { { "elastiqueMode", 5 } },                             "clip_" },
        { "a speed within 0.00001 of 1",          { { "speed", 1.000005 }, { "elastiqueMode", 6 } },      nullptr },
        { "a speed beyond it",                    { { "speed", 1.00002 }, { "elastiqueMode", 6 } },       "clip_" },
        { "a speed without a stretch mode",       { { "speed", 1.5 } },                                   nullptr },
        { "gain changes nothing",                 { { "gain", -6.0 } },                                   nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (0.0, 2.0, 0.0, c.properties, wav);
        const auto f = clip->getProxyFileForClip();

        if (c.expectedPrefix == nullptr)
        {
            EXPECT_EQ (f.file, wav);
        }
        else
        {
            EXPECT_EQ (f.file.getParentDirectory(), tempFolder());
            EXPECT_EQ (f.file.getFileName(), "clip_" + clip->itemID.toFileNameForm() + "_"
                                              + juce::String::toHexString (clip->getRenderHash()) + ".wav");
        }

        EXPECT_EQ (f.hash, AudioFile (f.file).hash);
    }
}

TEST_F (AudioClipFileNameTest, ClipsThatMayMakeNoFilesPlayTheirSource)
{
    auto* preview = addClip (0.0, 2.0, 0.0, { { "pitchChange", 1.0 } }, wav);
    preview->proxyAllowed = false;
    EXPECT_EQ (preview->getProxyFileForClip().file, wav);

    auto noProxies = Edit::createNewEdit ({}, Edit::roleNoProxies);
    auto* track = noProxies->getTracksOfType<AudioTrack>().getFirst();
    juce::ValueTree v (ModelIds::CLIP, { { ModelIds::type, "wave" }, { ModelIds::length, 2.0 }, { ModelIds::pitchChange, 1.0 } });
    track->state.appendChild (v, nullptr);
    auto* clip = dynamic_cast<AudioClipBase*> (track->getClips().getFirst());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (wav);
    EXPECT_EQ (clip->getProxyFileForClip().file, wav);

    // Nor do they start the timer that would make them.
    const int starts = clip->getNumFileTimerStarts();
    clip->setGainDb (-1.0f);
    EXPECT_EQ (clip->getNumFileTimerStarts(), starts);
}

TEST_F (AudioClipFileNameTest, SlowFormatsPlayAProxyNamedByTheClipHash)
{
    // Look for file names whose path hash is negative and positive. The hash multiplies
    // by each character, so names of different lengths give unrelated signs, while names
    // of one length that differ near their end share the folder's sign.
    juce::File negative, positive;

    for (int i = 0; i < 64 && (negative == juce::File() || positive == juce::File()); ++i)
    {
        auto f = temp.folder.getChildFile ("slow" + juce::String::repeatedString ("x", i) + ".flac");
        (AudioFile::hashPath (f.getFullPathName()) < 0 ? negative : positive) = f;
    }

    ASSERT_NE (negative, juce::File());
    ASSERT_NE (positive, juce::File());

    for (auto& f : { negative, positive })
    {
        writeGeneratedFile (f, 2, 4096, clipTestRate, 16);
        auto* clip = addClip (0.0, 0.1, 0.0, {}, f);
        const auto proxy = clip->getProxyFileForClip();

        EXPECT_EQ (proxy.file, tempFolder().getChildFile ("proxy_" + juce::String (clip->getHash()) + ".wav"));
        EXPECT_EQ (proxy.file.getFileName().startsWith ("proxy_-"), clip->getHash() < 0);
    }
}

TEST_F (AudioClipFileNameTest, TheRenderNameFollowsEverySettingThatChangesTheSound)
{
    auto* clip = addClip (1.0, 2.0, 0.25, { { "pitchChange", 2.0 }, { "elastiqueMode", 6 } }, wav);
    const auto original = clip->getProxyFileForClip().file;

    const std::function<void()> changes[] = {
        [&] { clip->setPitchChange (2.5f); },
        [&] { clip->setTimeStretchMode (7); },
        [&] { clip->elastiqueOptions = juce::String ("1/1/0/1/128"); },
        [&] { clip->setPosition (1.0, 2.5, 0.25); },
        [&] { clip->setPosition (1.0, 2.0, 0.5); },
        [&] { clip->setLoopRange (0.5, 1.0); },
        [&] { clip->setSpeed (1.25); },
        [&] { clip->setIsReversed (true); },
    };

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        edit->getUndoManager().beginNewTransaction();
        changes[i]();
        EXPECT_NE (clip->getProxyFileForClip().file, original) << "change " << i;
        edit->getUndoManager().undo();
        EXPECT_EQ (clip->getProxyFileForClip().file, original) << "change " << i;
    }

    // Moving the clip, its gain, pan and fades leave the name alone.
    clip->setPosition (5.0, 2.0, 0.25);
    clip->setGainDb (-3.0f);
    clip->setPan (0.5f);
    clip->setFadeIn (0.5);
    EXPECT_EQ (clip->getProxyFileForClip().file, original);
}

TEST_F (AudioClipFileNameTest, ATempoChangeRenamesTheRenderOfATempoFollowingClip)
{
    auto* clip = addClip (0.0, 2.0, 0.0, { { "autoTempo", true } }, wav);
    clip->loopInfo.setDouble (ModelIds::numBeats, 6.0);   // 3 s of source: 120 bpm
    const auto before = clip->getProxyFileForClip().file;

    edit->getTempoSequence().getTempo (0)->set (0, 90.0, 0.0f, false);
    edit->getTempoSequence().flushPendingUpdates();
    EXPECT_NE (clip->getProxyFileForClip().file, before);
}

TEST_F (AudioClipFileNameTest, EachTempoChangeRenamesTheRenderOfATempoFollowingClipAgain)
{
    // The render name follows the tempo the clip's cached segments were made under: a
    // change after a name was read, and changes in a row with none read between them,
    // must each leave the next name that of the tempo then in force.
    auto* clip = addClip (0.0, 2.0, 0.0, { { "autoTempo", true } }, wav);
    clip->loopInfo.setDouble (ModelIds::numBeats, 6.0);

    auto setTempo = [this] (double bpm)
    {
        edit->getTempoSequence().getTempo (0)->set (0, bpm, 0.0f, false);
        edit->getTempoSequence().flushPendingUpdates();
    };

    std::map<double, juce::File> nameAt;

    for (double bpm : { 90.0, 140.0 })
    {
        setTempo (bpm);
        nameAt[bpm] = clip->getProxyFileForClip().file;
    }

    ASSERT_NE (nameAt[90.0], nameAt[140.0]);

    struct Step { std::vector<double> tempos; double expected; };
    const Step steps[] = {
        { { 90.0 }, 90.0 },                 // one change after a name was read
        { { 140.0 }, 140.0 },
        { { 90.0, 140.0 }, 140.0 },         // two in a row, none read between them
        { { 60.0, 140.0, 90.0 }, 90.0 },
    };

    for (auto& step : steps)
    {
        for (auto bpm : step.tempos)
            setTempo (bpm);

        EXPECT_EQ (clip->getProxyFileForClip().file, nameAt[step.expected]) << "after changes ending at " << step.expected;
    }
}

TEST_F (AudioClipFileNameTest, DerivedNamesNeverLeaveTheEditsTemporaryFolder)
{
    const ProjectItemID ids[] = { { 0, 1 }, { 0x7fffffff, 0x7fffffff }, { -1, -1 }, { 0x12, 0x3ffffff } };
    const juce::int64 hashes[] = { 0, -1, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max(), 1234567 };

    for (auto& h : hashes)
    {
        const auto render = AudioClipBase::getRenderFileForClip (tempFolder(), h);
        EXPECT_EQ (render.file.getParentDirectory(), tempFolder());
        EXPECT_TRUE (isSafeDerivedName (render.file.getFileName())) << render.file.getFileName();
    }

    EXPECT_EQ (AudioClipBase::getRenderFileForClip (tempFolder(), -5).file.getFileName(), "render_-5.wav");

    for (auto& id : ids)
    {
        juce::ValueTree v (ModelIds::CLIP, { { ModelIds::type, "wave" }, { ModelIds::length, 1.0 },
                                             { ModelIds::mediaId, id.toString() }, { ModelIds::pitchChange, 3.0 },
                                             { ModelIds::name, "../../escape" } });
        audioTrack().state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<AudioClipBase*> (audioTrack().getClips().getLast());
        ASSERT_NE (clip, nullptr);
        clip->setSourceItemFile (temp.folder.getChildFile ("../x/../../source.flac"));

        const auto f = clip->getProxyFileForClip().file;
        EXPECT_EQ (f.getParentDirectory(), tempFolder());
        EXPECT_TRUE (isSafeDerivedName (f.getFileName())) << f.getFileName();

        clip->setPitchChange (0.0f);
        const auto proxy = clip->getProxyFileForClip().file;
        EXPECT_EQ (proxy.getParentDirectory(), tempFolder());
        EXPECT_TRUE (isSafeDerivedName (proxy.getFileName())) << proxy.getFileName();
        clip->removeFromParent();
    }
}

TEST_F (AudioClipFileNameTest, AClipUsesItsSourceAndItsPlaybackFileOnly)
{
    auto* clip = addClip (0.0, 2.0, 0.0, { { "pitchChange", 1.0 } }, wav);

    EXPECT_TRUE (clip->usesFile (AudioFile (wav)));
    EXPECT_TRUE (clip->usesFile (clip->getProxyFileForClip()));
    EXPECT_FALSE (clip->usesFile (AudioFile (temp.folder.getChildFile ("other.wav"))));
    EXPECT_FALSE (clip->usesFile (AudioClipBase::getRenderFileForClip (tempFolder(), clip->getHash())));
}

TEST_F (AudioClipFileNameTest, AReversedClipPlaysItsOwnRender)
{
    auto* clip = addClip (0.0, 2.0, 0.0, {}, wav);
    clip->setIsReversed (true);

    const auto render = AudioClipBase::getRenderFileForClip (tempFolder(), clip->getHash());
    EXPECT_EQ (clip->getAudioFile().file, render.file);
    EXPECT_EQ (clip->getHash(), AudioFile::hashPath (wav.getFullPathName()) ^ 768);
    EXPECT_EQ (clip->getSourceItemFile(), wav);

    clip->setIsReversed (false);
    EXPECT_EQ (clip->getAudioFile().file, wav);
}

TEST_F (AudioClipFileNameTest, RenderSegmentsCoverTheClip)
{
    // Not looping: one stretch from the offset on, unbounded.
    auto* plain = addClip (0.0, 2.0, 0.5, { { "pitchChange", 1.0 } }, wav);
    auto segments = plain->getLoopRenderSegments().segments;
    ASSERT_EQ (segments.size(), 1);
    EXPECT_EQ (segments[0].sourceStart, (juce::int64) (0.5 * clipTestRate));
    EXPECT_EQ (segments[0].sourceLength, (juce::int64) (2.0 * clipTestRate));
    EXPECT_EQ (segments[0].pitch, 1.0f);
    EXPECT_TRUE (segments[0].isUnbounded);

    // Looping: one pass per repetition, crossfaded into the next.
    auto* looped = addClip (4.0, 2.5, 0.25, { { "pitchChange", 1.0 }, { "loopStart", 0.5 }, { "loopLength", 1.0 } }, wav);
    segments = looped->getLoopRenderSegments().segments;
    ASSERT_EQ (segments.size(), 3);
    EXPECT_EQ (segments[0].sourceStart, (juce::int64) (0.75 * clipTestRate));
    EXPECT_DOUBLE_EQ (segments[0].length, 0.75 + 0.01);
    EXPECT_DOUBLE_EQ (segments[1].start, 0.75);
    EXPECT_EQ (segments[1].sourceStart, (juce::int64) (0.5 * clipTestRate));
    EXPECT_FALSE (segments[0].fadeIn);
    EXPECT_TRUE (segments[0].fadeOut);
    EXPECT_TRUE (segments[1].fadeIn && segments[1].fadeOut);
    EXPECT_TRUE (segments[2].fadeIn);
    EXPECT_FALSE (segments[2].fadeOut);
    EXPECT_TRUE (segments[2].isUnbounded);
    EXPECT_FALSE (segments[1].isUnbounded);

    // Following the tempo: split where the tempo changes, each piece stretched for it.
    auto* following = addClip (10.0, 4.0, 0.0, { { "autoTempo", true } }, wav);
    following->loopInfo.setDouble (ModelIds::numBeats, 6.0);   // 120 bpm source
    auto& tempo = edit->getTempoSequence();
    auto second = tempo.insertTempo (12.0, nullptr);
    ASSERT_NE (second, nullptr);
    second->set (second->getStartBeat(), 60.0, 0.0f, false);
    tempo.flushPendingUpdates();
    segments = following->getLoopRenderSegments().segments;
    ASSERT_EQ (segments.size(), 2);
    EXPECT_FLOAT_EQ (segments[0].stretchRatio, 1.0f);
    EXPECT_FLOAT_EQ (segments[1].stretchRatio, 0.5f);   // half the tempo: half the source per second
    EXPECT_NEAR (segments[1].start, tempo.getTempo (1)->getStartTime() - 10.0, 1.0e-9);

    // A loop far shorter than the clip ends in a bounded list.
    auto* tiny = addClip (20.0, 3000.0, 0.0, { { "pitchChange", 1.0 }, { "loopStart", 0.0 }, { "loopLength", 0.001 } }, wav);
    EXPECT_LE (tiny->getLoopRenderSegments().segments.size(), 65536);
}

TEST_F (AudioClipFileNameTest, TheRenderHashIsFrozen)
{
    // The render hash names every "clip_" file that edits have already made: any change
    // to it makes them all be rendered again. Its settings part (the hash without the
    // source's) is recorded here for fixed settings and a fixed source.
    struct Case { const char* name; juce::NamedValueSet properties; juce::int64 expected; };

    const Case cases[] = {
        { "pitch change",         { { "length", 2.0 }, { "offset", 0.5 }, { "pitchChange", 2.0 } },                          (juce::int64) -1235514554870532863LL },
        { "speed and mode",       { { "length", 1.5 }, { "speed", 1.5 }, { "elastiqueMode", 7 } },                            (juce::int64) -1235514557386031152LL },
        { "looped",               { { "length", 3.0 }, { "pitchChange", -1.0 }, { "loopStart", 0.5 }, { "loopLength", 1.0 } }, (juce::int64) -1235514558731417604LL },
        { "tempo following",      { { "length", 2.0 }, { "autoTempo", true } },                                               (juce::int64) -1235514557386131592LL },
        { "options",              { { "length", 2.0 }, { "pitchChange", 0.25 }, { "elastiqueMode", 6 },
                                    { "elastiqueOptions", "1/1/1/1/256" } },                                                  (juce::int64) 4351067848883237109LL },
    };

    for (auto& c : cases)
    {
        auto* clip = addClip (0.0, 1.0, 0.0, c.properties, wav);
        clip->loopInfo.setDouble (ModelIds::numBeats, 6.0);
        EXPECT_EQ (clip->getRenderHash() ^ clip->getHash(), c.expected) << c.name;
    }

    // Without segments the formula can be followed by hand: the Melodyne mode, 2 s long,
    // offset 0.5 s, at speed 1.
    auto* melodyne = addClip (0.0, 2.0, 0.5, { { "elastiqueMode", 5 } }, wav);
    const juce::int64 expected = (juce::int64) 5 ^ AudioFile::hashPath ("1/0/0/0/64") ^ 20010 ^ 4998 ^ 877;
    EXPECT_EQ (melodyne->getRenderHash() ^ melodyne->getHash(), expected);
}
