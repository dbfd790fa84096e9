// The render progress row: what it shows for the file its value names, with no render,
// while a render job writes that file, and once the job has finished.

#include "../properties/quorvelle_PropertyRowTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/render/RenderDialogRows.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_TestSupport.h>

#include <cmath>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A render of the row's file that reports the progress the test gives it and ends,
        writing a short WAV file, once the test opens its gate.
    */
    struct ControlledJob  : public RenderManager::Job
    {
        ControlledJob (const juce::File& f, const juce::File& source)  : Job (AudioFile (f), "row test render"), result (source) {}
        ~ControlledJob() override   { gate.signal(); }

        // The render loop never writes progress itself, so a value set here stays until the test
        // sets the next one.
        void setProgress (float p)          { progress = p; }

        bool setUpRender() override         { return true; }
        // True means the render is done. The wait gives up after 5 ms and returns false, so the
        // job keeps asking for blocks until the gate opens or it is told to exit.
        bool renderNextBlock() override     { return gate.wait (5) || shouldExit(); }
        // The whole WAV file arrives in one copy at the end, so this job writes nothing to the
        // destination while its progress is being shown.
        bool completeRender() override      { return result.copyFileTo (destination.file); }

        // Manual reset: once signalled, the gate stays open for any later wait.
        juce::WaitableEvent gate { true };
        const juce::File result;
    };

    class ThumbnailProgressCompTest  : public PropertyRowTest
    {
    protected:
        // Each row made here reads the same target, so a later call changes the path under an
        // earlier row that is still alive. Finish checking one row before making the next.
        std::unique_ptr<ThumbnailProgressComp> makeRow (const juce::String& path)
        {
            target.set (PropertyID ("Render Progress"), path);
            auto row = std::make_unique<ThumbnailProgressComp> (PropertyID ("Render Progress"), juce::String(), listOf (&target));
            row->setSize (300, 48);
            // Reads the value straight away, so a test can check the row before the message loop
            // has run.
            row->refresh();
            return row;
        }

        juce::File wave() const
        {
            return quorvelle_test::getGeneratedWaveFile (4, { 44100.0, 16, 1.0 });
        }

        /** The pixel where a bar is drawn: the middle of the row. */
        static juce::Colour middle (ThumbnailProgressComp& row)
        {
            return paintComponent (row).getPixelAt (row.getWidth() / 2, row.getHeight() / 2);
        }
    };
}

//==============================================================================
TEST_F (ThumbnailProgressCompTest, AFileWithoutSoundShowsNeitherPictureNorLabel)
{
    const auto emptyWave = temp.folder.getChildFile ("empty.wav");
    {
        // The block's end destroys the writer, which finishes the file: a valid WAV header with no
        // samples after it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (emptyWave.createOutputStream().release(),
                                                                                 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
    }

    const auto garbage = temp.folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("this is not audio at all, just some text"));

    struct Case { const char* what; juce::String path; };
    const Case cases[] = {
        { "no path",           {} },
        { "a missing file",    temp.folder.getChildFile ("missing.wav").getFullPathName() },
        { "an empty file",     emptyWave.getFullPathName() },
        { "an unreadable one", garbage.getFullPathName() },
        { "a missing MIDI file", temp.folder.getChildFile ("missing.mid").getFullPathName() },
    };

    // The reference picture comes from a row without a path, destroyed before the cases set paths
    // of their own.
    const auto blank = [&]
    {
        auto row = makeRow ({});
        return middle (*row);
    }();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto row = makeRow (c.path);
        // Nothing is expected to change, so there is no condition to wait for. The pause gives a
        // wrong label or picture time to turn up.
        pump (150);
        EXPECT_FALSE (row->hasThumbnail());
        EXPECT_EQ (row->getJob(), nullptr);
        EXPECT_TRUE (row->getShownText().isEmpty()) << row->getShownText();
        EXPECT_LT (row->getShownProgress(), 0.0);
        EXPECT_COLOUR_NEAR (middle (*row), blank);
    }
}

TEST_F (ThumbnailProgressCompTest, AFinishedMidiFileShowsAFullBarAndAnAudioFileItsWaveformOnceLoaded)
{
    const auto blank = [&] { auto row = makeRow ({}); return middle (*row); }();

    const auto midi = temp.folder.getChildFile ("song.mid");
    // Four letters are no playable MIDI file, so the full bar must not depend on reading music
    // from it.
    ASSERT_TRUE (midi.replaceWithText ("MThd"));
    auto midiRow = makeRow (midi.getFullPathName());
    EXPECT_EQ (midiRow->getShownText(), "Export Complete");
    EXPECT_DOUBLE_EQ (midiRow->getShownProgress(), 1.0);
    EXPECT_FALSE (coloursMatch (middle (*midiRow), blank, 8)) << "no bar";

    auto waveRow = makeRow (wave().getFullPathName());
    // The thumbnail is there at once, but the label has to be waited for, as it appears when
    // loading is done.
    EXPECT_TRUE (waveRow->hasThumbnail());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return waveRow->getShownText() == "Export Complete"; }))
        << waveRow->getShownText();
    EXPECT_DOUBLE_EQ (waveRow->getShownProgress(), 1.0);

    // Replaced on disk by a file without sound: the picture goes at the next look.
    const auto copy = temp.folder.getChildFile ("copy.wav");
    // The test overwrites this file, so it works on a copy and leaves the generated one whole.
    ASSERT_TRUE (wave().copyFileTo (copy));
    auto copyRow = makeRow (copy.getFullPathName());
    ASSERT_TRUE (copyRow->hasThumbnail());
    ASSERT_TRUE (copy.replaceWithText ("gone"));
    // A rewrite this soon after the copy could carry the same time stamp; five seconds ahead makes
    // the change plain.
    copy.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! copyRow->hasThumbnail(); }));
    EXPECT_TRUE (copyRow->getShownText().isEmpty());
}

TEST_F (ThumbnailProgressCompTest, ARenderOfTheFileShowsItsProgressThenTheSpinnerThenTheResult)
{
    // This local file hides the fixture's target, which makeRow still uses to hold the path.
    const auto target = temp.folder.getChildFile ("render.wav");
    auto row = makeRow (target.getFullPathName());
    EXPECT_EQ (row->getJob(), nullptr);

    RenderManager::Job::Ptr job (new ControlledJob (target, wave()));
    auto& controlled = dynamic_cast<ControlledJob&> (*job);

    // The row finds the job that writes its file by itself.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getJob() == job.get(); }));

    // Percentages are cut, not rounded: 0.989 is 98.9 and reads 98%. From 0.99 the label and
    // spinner take over, before the render reaches 1.
    struct Step { float progress; const char* label; bool spinner; };
    const Step steps[] = {
        { 0.0f,   "Exporting: 0%", false },
        { 0.5f,   "Exporting: 50%", false },
        { 0.989f, "Exporting: 98%", false },
        { 0.99f,  "Completing Export...", true },
        { 1.0f,   "Completing Export...", true },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.progress);
        controlled.setProgress (s.progress);
        // The last two steps share a label, so the progress is compared as well; otherwise the 1.0
        // step could pass on what 0.99 left behind.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getShownText() == s.label && std::abs (row->getShownProgress() - s.progress) < 1.0e-6; }))
            << row->getShownText() << " " << row->getShownProgress();
        EXPECT_EQ (row->isShowingSpinner(), s.spinner);
    }

    // The finished job is let go; the row then shows the file it wrote.
    controlled.gate.signal();
    // The test still holds its own reference here, so the row must drop the job because it
    // finished, not because the job was deleted.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getJob() == nullptr; }));
    job = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getShownText() == "Export Complete"; }, 10000)) << row->getShownText();
    EXPECT_TRUE (row->hasThumbnail());
    EXPECT_FALSE (row->isShowingSpinner());
}

TEST_F (ThumbnailProgressCompTest, AnEditRenderUnderWayShowsTheWaveformWrittenSoFarInsteadOfABar)
{
    // An edit of one track playing a quiet tone, rendered at play speed into the row's file.
    const auto tone = temp.folder.getChildFile ("tone.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (tone.createOutputStream().release(),
                                                                                 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Four seconds of mono, 176400 samples, as long as the render's time range below.
        juce::AudioBuffer<float> sine (1, 44100 * 4);

        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (0, i, 0.2f * std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()));
    }

    quorvelle_test::TestEditSetup setup;
    setup.clipFile = [&] (int) { return tone; };
    auto edit = quorvelle_test::createTestEdit (setup);

    const auto target = temp.folder.getChildFile ("edit render.wav");
    auto row = makeRow (target.getFullPathName());

    Renderer::Parameters p (*edit);
    p.tracksToRender.setRange (0, 32, true);
    p.destFile = target;
    p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
    p.time = { 0.0, 4.0 };
    // At play speed the four seconds take about that long to render, which leaves time to paint
    // the row while the file is partly written.
    p.realTime = true;

    auto job = EditRenderJob::findOrStartRenderJob (p);
    ASSERT_NE (job, nullptr);
    ASSERT_NE (job->getThumbnail(), nullptr) << "an audio render pictures what it writes";
    // Past 0.3 the render is well beyond the pixel checked at a tenth of the width, and far from
    // the one near the right end.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getJob() == job.get() && job->getCurrentTaskProgress() > 0.3f; }, 10000));
    EXPECT_GT (job->getThumbnail()->getNumSamplesFinished(), 0);
    EXPECT_TRUE (row->getShownText().startsWith ("Exporting: ")) << row->getShownText();

    // Left channel in the upper half: in the part written so far the tone's narrow band
    // about its middle, and nothing above it where a bar of the progress would stand;
    // at the right end, not yet written, nothing.
    const int w = row->getWidth(), x = 3 + (w - 6) / 10, late = w - 8;
    // With a height of 48 these are 13 and 20: the middle of the left channel, and seven pixels
    // from it, outside the quiet tone's band but inside a bar.
    const int leftMiddle = 3 + (row->getHeight() - 6) / 4, aboveTheBand = row->getHeight() / 2 - 4;
    const auto unlike = [] (juce::Colour a, juce::Colour b)
    {
        // Differences of the three channels are summed: 2 in each makes 6 and still counts as
        // alike, 7 does not.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 6;
    };

    const auto schemes = getColourSchemes();

    for (int i = 0; i < std::min (2, schemes.size()); ++i)
    {
        SCOPED_TRACE (schemes[i].name);
        applyColourScheme (schemes[i]);
        // Uses a property that was not given a path. Calling makeRow with an empty path would
        // clear the one the rendering row is reading.
        ThumbnailProgressComp empty (PropertyID ("No File"), {}, listOf (&this->target));
        empty.setSize (row->getWidth(), row->getHeight());
        empty.refresh();
        const auto blank = paintComponent (empty);
        const auto shot = paintComponent (*row);

        EXPECT_TRUE (unlike (shot.getPixelAt (x, leftMiddle), blank.getPixelAt (x, leftMiddle))) << "no waveform";
        EXPECT_FALSE (unlike (shot.getPixelAt (x, aboveTheBand), blank.getPixelAt (x, aboveTheBand))) << "a bar instead of the waveform";
        EXPECT_FALSE (unlike (shot.getPixelAt (late, leftMiddle), blank.getPixelAt (late, leftMiddle))) << "drawn ahead of the render";
    }

    // Puts the first scheme back, since the loop may have left the second applied.
    applyColourScheme (schemes[0]);
    // Cancelling ends the render early, and the row must let go of a cancelled job just as it does
    // of a finished one.
    job->cancel();
    job = nullptr;
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return row->getJob() == nullptr; }, 10000));
    row.reset();
}
