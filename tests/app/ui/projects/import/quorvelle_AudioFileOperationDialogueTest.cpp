// The "Basic Audio File Operations" dialogue: what it offers for a file, its rows as the
// chosen operation changes, the confirmation before "Render", and the rendered file.

#include "../../../import/quorvelle_ImportTestSupport.h"
#include "quorvelle_AudioFileOperationTestSupport.h"

#include <ui/projects/import/AudioFileOperationDialogue.h>
#include <ui/properties/PropertyComp.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Both channels climb in a saw that restarts every 100 frames, but with opposite signs and
    // different heights, so a test can tell left, right and their mean apart. At frame 57 the left
    // is 0.1425, the right -0.285 and the mean -0.07125; at a multiple of 100 both are zero and
    // tell nothing.
    float ramp (int channel, int frame)     { return (channel == 0 ? 0.25f : -0.5f) * (float) (frame % 100) / 100.0f; }

    class AudioFileOperationDialogueTest  : public ImportTest
    {
    protected:
        // Writes 4000 frames of the ramp into the project folder, then registers the file as a
        // recorded wave item named after it. Callers check the returned item for null before they
        // use it.
        ProjectItem::Ptr addWave (const juce::String& fileName, int channels, double rate, int bits, bool flac = false)
        {
            const auto f = writeAudio (project->getProjectFolder().getChildFile (fileName), channels, 4000, rate, bits, ramp, flac);
            return project->createNewItem (f, "wave", f.getFileNameWithoutExtension(), {}, ProjectItem::recorded, true);
        }

        /** The captions of the dialogue's rows, top to bottom. */
        static juce::StringArray rowsOf (AudioFileOperationDialogue& d)
        {
            juce::StringArray names;

            // A content component of another type gives an empty list, so a comparison with
            // expected rows fails instead of crashing. Children of the panel that aren't property
            // rows are skipped, and the order is that of the panel's children.
            if (auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent()))
                for (int i = 0; i < pane->propertyPanel.getNumChildComponents(); ++i)
                    if (auto* row = dynamic_cast<PropertyComp*> (pane->propertyPanel.getChildComponent (i)))
                        names.add (row->getName());

            return names;
        }
    };
}

TEST_F (AudioFileOperationDialogueTest, TheOperationsDepthsAndRatesFollowTheFile)
{
    struct Case
    {
        // These describe the file to write; the arrays below hold what the dialogue must offer for
        // it, in that order.
        const char* file; int channels; double rate; int bits; bool flac;
        juce::StringArray operations, depths, rates;
    };

    // The expected lists leave out what the file already is: a 16-bit WAV is offered only 24, the
    // 8-bit AIFF both 16 and 24, and no list has the file's own rate. "Make mono" is missing for
    // the mono file. The FLAC has a depth in its list and still no "Change bit depth" operation.
    const Case cases[] = {
        { "mono.wav", 1, 44100.0, 16, false,
          { "Trim silence", "Normalise", "Change sample rate", "Change bit depth", "Reverse" },
          { "24" }, { "22050", "48000", "88200", "96000", "176400", "192000" } },
        { "stereo.flac", 2, 48000.0, 24, true,
          { "Trim silence", "Normalise", "Make mono", "Change sample rate", "Reverse" },
          { "16" }, { "22050", "44100", "88200", "96000", "176400", "192000" } },
        { "stereo.aif", 2, 96000.0, 8, false,
          { "Trim silence", "Normalise", "Make mono", "Change sample rate", "Change bit depth", "Reverse" },
          { "16", "24" }, { "22050", "44100", "48000", "88200", "176400", "192000" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ProjectItem::Ptr item;

        // addWave can only choose FLAC or not, so the AIFF is written here by hand.
        if (juce::String (c.file).endsWith (".aif"))
        {
            juce::AiffAudioFormat aiff;
            const auto f = project->getProjectFolder().getChildFile (c.file);
            std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (new juce::FileOutputStream (f), c.rate,
                                                                              (unsigned int) c.channels, c.bits, {}, 0));
            ASSERT_NE (w, nullptr);
            juce::AudioBuffer<float> b (c.channels, 1000);
            // A new AudioBuffer has undefined contents, so it is cleared before it is written.
            b.clear();
            w->writeFromAudioSampleBuffer (b, 0, 1000);
            // Destroying the writer completes the header and closes the stream; this must come
            // before the item is made, or the file could be read half written.
            w.reset();
            item = project->createNewItem (f, "wave", "stereo", {}, ProjectItem::recorded, true);
        }
        else
        {
            item = addWave (c.file, c.channels, c.rate, c.bits, c.flac);
        }

        ASSERT_NE (item, nullptr);
        AudioFileOperationDialogue d (item);
        // The lists are compared straight after construction, with no rows built, so the
        // constructor must have examined the file by itself.
        EXPECT_EQ (d.operationNames, c.operations);
        EXPECT_EQ (d.bitDepths, c.depths);
        EXPECT_EQ (d.sampleRates, c.rates);
        EXPECT_EQ (d.getName(), "Basic Audio File Operations");
    }
}

TEST_F (AudioFileOperationDialogueTest, TheRowsFollowTheChosenOperation)
{
    auto item = addWave ("take.wav", 2, 44100.0, 16);
    ASSERT_NE (item, nullptr);
    AudioFileOperationDialogue d (item);
    d.rebuildRows();

    // It opens on trimming at -90 dB from both ends.
    EXPECT_EQ (rowsOf (d), juce::StringArray ({ "Operation type", "Threshold", "Trim start", "Trim end" }));
    EXPECT_EQ (d.getProperty ("Operation type").toString(), "Trim silence");
    // A level reads back as its number followed by the caption in quotes, while a plain number is
    // enough when setting it, as "-45.5" is further down.
    EXPECT_EQ (d.getProperty ("Threshold").toString(), "-90\"-90.0 dB\"");
    EXPECT_TRUE ((bool) d.getProperty ("Trim start"));
    EXPECT_TRUE ((bool) d.getProperty ("Trim end"));

    struct Case { const char* operation; juce::StringArray rows; };
    // Trimming comes last although the dialogue opened on it, so the loop also proves that its
    // three extra rows return after other operations have replaced them.
    const Case cases[] = {
        { "Normalise",          { "Operation type", "Peak level" } },
        { "Make mono",          { "Operation type", "Method" } },
        { "Change sample rate", { "Operation type", "New sample rate" } },
        { "Change bit depth",   { "Operation type", "New bit depth" } },
        { "Reverse",            { "Operation type" } },
        { "Trim silence",       { "Operation type", "Threshold", "Trim start", "Trim end" } },
    };

    for (auto& c : cases)
    {
        // Setting this property has to rebuild the rows on its own, as the loop never calls
        // rebuildRows. Comparing the full list also catches rows left over from the previous
        // operation.
        d.setProperty ("Operation type", c.operation);
        EXPECT_EQ (rowsOf (d), c.rows) << c.operation;
        EXPECT_EQ (d.getProperty ("Operation type").toString(), c.operation);
    }

    // Trimming is the current operation here, so the peak level is read while its row is not
    // shown: the values belong to the dialogue and not to the visible rows.
    EXPECT_EQ (d.getProperty ("Peak level").toString(), "0\"0.0 dB\"");

    // Values as the rows write them reach the options the job reads; a level out of its
    // row's range is held at the range's end, a text that is not a choice chooses nothing.
    d.setProperty ("Threshold", "-45.5");
    d.setProperty ("Trim end", false);
    d.setProperty ("Method", "Use right channel only");
    d.setProperty ("New sample rate", "48000");
    // 12 dB lies above the row's top end of 0 dB, so the options below must hold 0.0.
    d.setProperty ("Peak level", "12");
    auto o = d.getOptions();
    EXPECT_FLOAT_EQ (o.thresholdDb, -45.5f);
    EXPECT_TRUE (o.trimStart);
    EXPECT_FALSE (o.trimEnd);
    // The method travels as the index of the choice, and 2 stands for the right channel; the job's
    // own test uses the same number.
    EXPECT_EQ (o.method, 2);
    EXPECT_EQ (o.sampleRate, "48000");
    EXPECT_FLOAT_EQ (o.peakLevelDb, 0.0f);
    EXPECT_EQ (o.sourceFile, item->getSourceFile());

    // For this 16-bit file the only depth on offer is "24", so "12" matches no choice and both the
    // property and the option end up empty.
    d.setProperty ("New bit depth", "12");
    EXPECT_EQ (d.getProperty ("New bit depth").toString(), "");
    EXPECT_EQ (d.getOptions().bitDepth, "");
}

TEST_F (AudioFileOperationDialogueTest, RenderAsksFirstAndCancelKeepsTheDialogueOpen)
{
    auto item = addWave ("take.wav", 2, 44100.0, 16);
    ASSERT_NE (item, nullptr);
    AudioFileOperationDialogue d (item);
    d.rebuildRows();
    d.setProperty ("Operation type", "Reverse");
    // The dialogue becomes modal without a blocking loop, so the test keeps control and can use
    // the modal state to see whether a button closed it.
    d.enterModalState (false);
    ASSERT_TRUE (d.isCurrentlyModal());

    // The answer is queued before the press because the confirmation is answered during it. Button
    // 1 is "Render" and button 0 is "Cancel".
    responder.okCancelAnswers.push_back (false);
    d.dialogButtonPressed (1);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Reverse");
    EXPECT_TRUE (responder.boxes[0].message.startsWith ("This will permanently change the source file and can't be undone."));
    EXPECT_TRUE (d.isCurrentlyModal());
    EXPECT_EQ (d.getProperty ("Operation type").toString(), "Reverse");

    // The refused press left the dialogue usable, so the same object is pressed again; this time
    // the confirmation is accepted and it must close.
    responder.okCancelAnswers.push_back (true);
    d.dialogButtonPressed (1);
    EXPECT_FALSE (d.isCurrentlyModal());
    EXPECT_FALSE (d.isVisible());

    // Cancel asks nothing.
    AudioFileOperationDialogue other (item);
    other.rebuildRows();
    other.enterModalState (false);
    other.dialogButtonPressed (0);
    EXPECT_FALSE (other.isCurrentlyModal());
    // The two boxes are those of the two "Render" presses above; a third would mean that "Cancel"
    // had asked.
    EXPECT_EQ (responder.boxes.size(), 2u);
}

TEST_F (AudioFileOperationDialogueTest, RenderChangesTheFileAsChosenAndACancelledRenderLeavesIt)
{
    auto item = addWave ("take.wav", 2, 44100.0, 16);
    ASSERT_NE (item, nullptr);
    const auto file = item->getSourceFile();
    // The samples are kept in memory because a WAV source is overwritten by its own result.
    const auto before = readAudio (file).samples;

    // The raw bytes are compared too, so a rewritten header would show even if the audio were the
    // same.
    juce::MemoryBlock original;
    file.loadFileAsData (original);
    {
        AudioFileOperationDialogue d (item);
        d.setProperty ("Operation type", "Make mono");
        // This makes the test's responder cancel the task. The count of one task below proves that
        // a render did start, so the file isn't unchanged merely because nothing ran.
        responder.cancelTasks = true;
        EXPECT_FALSE (d.renderAsChosen (nullptr));
        juce::MemoryBlock now;
        file.loadFileAsData (now);
        EXPECT_TRUE (now == original);
        ASSERT_EQ (responder.tasks.size(), 1u);
    }

    // The flag stays set until it is changed, and would cancel the second render as well.
    responder.cancelTasks = false;
    AudioFileOperationDialogue d (item);
    d.setProperty ("Operation type", "Make mono");
    d.setProperty ("Method", "Use right channel only");
    ASSERT_TRUE (d.renderAsChosen (nullptr));

    const auto after = readAudio (file).samples;
    ASSERT_EQ (after.getNumChannels(), 1);
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());

    // At frames 1999 and 3999 the right channel is -0.495 and the left 0.2475, so taking the wrong
    // channel or the mean misses by far more than the tolerance, which is about three 16-bit
    // steps. Frames 0 and 3999 are the two ends of the file.
    for (int i : { 0, 57, 1999, 3999 })
        EXPECT_NEAR (after.getSample (0, i), before.getSample (1, i), 1.0e-4f) << i;

    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "temp*").isEmpty());
}

TEST_F (AudioFileOperationDialogueTest, AFileThatIsNotAudioGetsAnErrorAndNoDialogue)
{
    // The extension promises audio but the contents are plain text, so only an attempt to read the
    // file can reveal the problem.
    const auto f = project->getProjectFolder().getChildFile ("notes.wav");
    ASSERT_TRUE (f.replaceWithText ("these are words, not sound"));
    auto item = project->createNewItem (f, "wave", "notes", {}, ProjectItem::recorded, true);
    ASSERT_NE (item, nullptr);

    AudioFileOperationDialogue::showForItem (item);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Error");
    EXPECT_EQ (responder.boxes[0].message, "Couldn't parse this file correctly");
    EXPECT_TRUE (responder.dialogsRun.empty());
    EXPECT_EQ (f.loadFileAsString(), "these are words, not sound");

    // A readable file without a main window to work in shows nothing at all.
    auto take = addWave ("take.wav", 1, 44100.0, 16);
    // The box count below is still the one from the unreadable file, so it must not grow.
    AudioFileOperationDialogue::showForItem (take);
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_TRUE (responder.dialogsRun.empty());
}
