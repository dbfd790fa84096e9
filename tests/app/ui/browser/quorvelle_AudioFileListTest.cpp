// The Files pane's list without a window: the preview strip's layout, the rows as drawn
// in both schemes, which rows travel and tag, the file description of the first
// selected row, its options menu acting on the preview set and the settings, and "Set
// tags" bringing new loops into the library before the tag dialog edits the entries.

#include "../edit/sidebar/quorvelle_SearchTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../projects/quorvelle_LibraryDialogTestSupport.h"

#include <projects/TagDialog.h>
#include <ui/browser/AudioFileList.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PreviewManager.h>
#include <ui/PreviewVolume.h>
#include <ui/edit/sidebar/Thumbnail.h>
#include <ui/widgets/SmallWidgets.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    /** A preview of the set that writes down what the set asked of it. */
    struct RecordingPreview  : public FilePreviewSetCallback
    {
        void startPreview() override      { calls.add ("start"); }
        void stopPreview() override       { calls.add ("stop"); }
        bool isPreviewPlaying() override  { return false; }

        juce::StringArray calls;
    };

    class AudioFileListTest  : public SearchTest
    {
    protected:
        void SetUp() override
        {
            SearchTest::SetUp();
            makeEdit (1);
            previews = std::make_unique<FilePreviewSet> (*edit);
            list = std::make_unique<AudioFileList> (*previews);
            list->setBounds (0, 0, 300, 400);
        }

        void TearDown() override
        {
            list.reset();
            previews.reset();
            instances().setLightColourScheme (false);
            instances().refreshFontsAndColours();
            SearchTest::TearDown();
        }

        juce::File writeText (const juce::String& relativePath)
        {
            auto f = temp.folder.getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("x");
            return f;
        }

        void select (std::initializer_list<int> rows)
        {
            list->listBox.deselectAllRows();

            for (int r : rows)
                list->listBox.selectRow (r, false, false);
        }

        /** Clicks the options button and answers its menu with the item. */
        void chooseOption (int item)
        {
            const auto before = responder.menusShown.size();
            responder.menuAnswers.push_back (item);
            list->optionsButton.triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return responder.menusShown.size() > before; }, 2000));
        }

        std::unique_ptr<FilePreviewSet> previews;
        std::unique_ptr<AudioFileList> list;
    };
}

TEST_F (AudioFileListTest, TheStripIsLaidOutFromTheRightAndClampsAtSmallSizes)
{
    using R = juce::Rectangle<int>;
    struct Case { int w, h; R meter, volume, play, options, thumbnail, info, info2, rows; };
    const Case cases[] =
    {
        { 300, 400, { 279, 366, 21, 34 }, { 256, 366, 21, 34 }, { 0, 380, 20, 20 }, { 22, 380, 20, 20 },
                    { 44, 380, 210, 20 }, { 0, 366, 127, 14 }, { 127, 366, 127, 14 }, { 0, 0, 300, 362 } },
        { 60, 34,   { 39, 0, 21, 34 },    { 16, 0, 21, 34 },    { 0, 14, 14, 20 },  { 16, 14, 0, 20 },
                    { 18, 14, 0, 20 },    { 0, 0, 7, 14 },      { 7, 0, 7, 14 },      { 0, 0, 60, 0 } },
        { 30, 10,   { 9, 0, 21, 10 },     { 0, 0, 7, 10 },      { 0, 0, 0, 10 },    { 2, 0, 0, 10 },
                    { 4, 0, 0, 10 },      { 0, 0, 0, 0 },       { 0, 0, 0, 0 },       { 0, 0, 30, 0 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        list->setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (list->meterFrame->getBounds(), c.meter);
        EXPECT_EQ (list->volumeControl->getBounds(), c.volume);
        EXPECT_EQ (list->playButton.getBounds(), c.play);
        EXPECT_EQ (list->stopButton.getBounds(), c.play);
        EXPECT_EQ (list->optionsButton.getBounds(), c.options);
        EXPECT_EQ (list->thumbnail->getBounds(), c.thumbnail);
        EXPECT_EQ (list->infoLabel.getBounds(), c.info);
        EXPECT_EQ (list->infoLabel2.getBounds(), c.info2);
        EXPECT_EQ (list->listBox.getBounds(), c.rows);
    }
}

TEST_F (AudioFileListTest, RowsShowTheSelectionAndAnIconOnlyForFilesThatExistInBothSchemes)
{
    const auto wave = writeWave ("rows/Loop.wav");
    const auto missing = temp.folder.getChildFile ("rows/gone.wav");
    list->setFiles ({ temp.folder.getChildFile ("rows"), wave, missing });
    select ({ 1 });

    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "light" : "dark");
        instances().setLightColourScheme (lightScheme);
        instances().refreshFontsAndColours();
        list->sendLookAndFeelChange();

        const auto backdrop = lightScheme ? juce::Colours::white : juce::Colours::black;
        const auto image = paintComponent (list->listBox, backdrop);
        writeForPeople (paintComponent (*list, schemeColours.containerBackground),
                        juce::String ("file list ") + (lightScheme ? "light" : "dark") + ".png");
        const int rowHeight = list->listBox.getRowHeight();
        const auto ink = [&] (int row, juce::Rectangle<int> area)
        {
            int n = 0;
            area = area.translated (0, row * rowHeight);

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += coloursMatch (image.getPixelAt (x, y), backdrop, 40) ? 0 : 1;

            return n;
        };

        // The selected row is filled with the highlight to its right end; the others are not.
        EXPECT_COLOUR_NEAR (image.getPixelAt (280, rowHeight + rowHeight / 2), backdrop.overlaidWith (schemeColours.mediaListHighlight));
        EXPECT_EQ (ink (0, { 250, 0, 40, rowHeight }), 0);

        // The folder and the audio file have their icon, the missing file none, but its text.
        const juce::Rectangle<int> iconArea (4, 2, rowHeight - 4, rowHeight - 4);
        EXPECT_GT (ink (0, iconArea), 10);
        EXPECT_EQ (ink (2, iconArea), 0);
        EXPECT_GT (ink (2, { rowHeight + 4, 0, 150, rowHeight }), 20);
    }
}

TEST_F (AudioFileListTest, OnlyPlayableMidiAndEditFilesAreSelectedFilesAndTheFirstRowDrivesTheStrip)
{
    const auto folder = temp.folder.getChildFile ("mix");
    folder.createDirectory();
    const auto wave = writeWave ("mix/Loop.wav");
    const juce::Array<juce::File> rows { folder, temp.folder.getChildFile ("mix/missing.wav"), writeText ("mix/notes.txt"),
                                         writeText ("mix/broken.wav"), wave, writeText ("mix/song.mid"),
                                         writeText ("mix/song.qvledit"), writeText ("mix/old.quorvelleedit") };
    list->setFiles (rows);

    juce::SparseSet<int> all;
    all.addRange ({ 0, rows.size() });
    EXPECT_EQ (list->getSelectedFiles (all), (juce::Array<juce::File> { wave, rows[5], rows[6], rows[7] }));

    // With several rows selected the first one counts: the broken file first, nothing to
    // play, describe or draw.
    select ({ 3, 4 });
    EXPECT_FALSE (list->playButton.isEnabled());
    EXPECT_TRUE (list->infoLabel.getText().isEmpty());
    EXPECT_EQ (list->thumbnail->getWaveform(), nullptr);

    select ({ 4, 5 });
    EXPECT_TRUE (list->playButton.isEnabled());
    EXPECT_TRUE (list->infoLabel.getText().startsWith ("44.1 kHz")) << list->infoLabel.getText();
    EXPECT_NE (list->thumbnail->getWaveform(), nullptr);

    // A MIDI file travels and tags but has no audio to preview.
    select ({ 5 });
    EXPECT_FALSE (list->playButton.isEnabled());
    EXPECT_TRUE (list->infoLabel.getText().isEmpty());
    EXPECT_EQ (list->thumbnail->getWaveform(), nullptr);
}

TEST_F (AudioFileListTest, TheListIsOneOfThePreviewSetsPreviewsWhileItLives)
{
    RecordingPreview other;
    previews->addCallback (&other);
    ASSERT_EQ (previews->callbacks.size(), 2);
    EXPECT_EQ (previews->callbacks[0], list.get());

    // Off screen, "play all" from the set leaves the list idle.
    list->setFiles ({ writeWave ("set/Loop.wav") });
    select ({ 0 });
    previews->playAll();
    EXPECT_EQ (list->player->edit, nullptr);
    EXPECT_EQ (other.calls, juce::StringArray ({ "stop", "start" }));

    list.reset();
    ASSERT_EQ (previews->callbacks.size(), 1);
    EXPECT_EQ (previews->callbacks[0], &other);
    previews->removeCallback (&other);
}

TEST_F (AudioFileListTest, TheOptionsMenuActsOnTheSetAndFlipsTheStoredSettings)
{
    auto& settings = UserSettings::getInstance();
    RecordingPreview other;
    previews->addCallback (&other);

    chooseOption (AudioFileList::playAllItem);
    auto texts = responder.menusShown.back();
    texts.removeEmptyStrings();     // the separators
    EXPECT_EQ (texts.joinIntoString ("|"), juce::String ("Play all|Stop all|Re-trigger on play|Auto-play|Loop"));
    EXPECT_EQ (other.calls, juce::StringArray ({ "stop", "start" }));

    other.calls.clear();
    chooseOption (AudioFileList::stopAllItem);
    EXPECT_EQ (other.calls, juce::StringArray ({ "stop" }));

    struct Case { int item; const char* key; bool defaultValue; std::function<bool()> member; };
    const Case cases[] =
    {
        { AudioFileList::retriggerItem, "retriggerPreview",      false, nullptr },
        { AudioFileList::autoPlayItem,  "audioFileListAutoPlay", true,  [&] { return list->autoPlay; } },
        { AudioFileList::loopItem,      "audioFileListLoopPlay", true,  [&] { return list->loopPlay; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);

        for (bool expected : { ! c.defaultValue, c.defaultValue })
        {
            chooseOption (c.item);
            EXPECT_EQ (settings.getBool (c.key, c.defaultValue), expected);

            if (c.member)
            {
                EXPECT_EQ (c.member(), expected);
            }
        }
    }

    // A list made later reads what was stored.
    settings.setString ("audioFileListAutoPlay", "0");
    settings.setString ("audioFileListLoopPlay", "0");
    AudioFileList later (*previews);
    EXPECT_FALSE (later.autoPlay);
    EXPECT_FALSE (later.loopPlay);

    // A dismissed menu changes nothing.
    other.calls.clear();
    chooseOption (0);
    EXPECT_TRUE (other.calls.isEmpty());
    previews->removeCallback (&other);
}

TEST_F (AudioFileListTest, SetTagsAddsNewFilesOfTheLoopFoldersThenTagsTheSelectedEntries)
{
    const auto loops = temp.folder.getChildFile ("loops");
    GlobalFunctions::setProperty ("loopPaths", loops.getFullPathName());

    const auto fresh = writeWave ("loops/sub/fresh.wav");            // in a loop folder, not yet a loop
    const auto known = writeWave ("loops/known.wav", 2);            // already a loop
    const auto outside = writeWave ("elsewhere/outside.wav", 3);    // in no loop folder, no loop
    const auto midi = writeText ("loops/tune.mid");                 // a loop folder's MIDI file
    addLoop (known, "Old");

    list->setFiles ({ fresh, known, temp.folder.getChildFile ("loops"), outside, midi });
    select ({ 0, 1, 2, 3, 4 });

    juce::StringArray itemPaths;
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<TagDialogueBox&> (c);

        for (auto* item : dialog.items)
            itemPaths.add (item->isValid() ? (*item)[ModelIds::path].toString() : "(none)");

        typeIntoDialogRow (dialog, "Add Tag", "Drums");
        pressDialogButton (dialog, 1);
        return 0;
    });

    list->handleRowMenuResult (AudioFileList::setTagsItem, fresh);

    // The folder row is left out; the file outside the loop folders has no entry.
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (itemPaths.joinIntoString ("|"),
               fresh.getFullPathName() + "|" + known.getFullPathName() + "|(none)|" + midi.getFullPathName());

    auto& library = *manager().loopLibrary;
    const auto entryOf = [&] (const juce::File& f) { return library.state.getChildWithProperty (ModelIds::path, f.getFullPathName()); };
    ASSERT_TRUE (entryOf (fresh).isValid());
    EXPECT_TRUE (getTagsFromTree (entryOf (fresh)).contains ("Drums"));
    EXPECT_EQ (getTagsFromTree (entryOf (known)), juce::StringArray ({ "Old", "Drums" }));
    EXPECT_TRUE (getTagsFromTree (entryOf (midi)).contains ("Drums"));
    EXPECT_FALSE (entryOf (outside).isValid());
    EXPECT_EQ (library.state.getNumChildren(), 3);

    // A selection of nothing that tags (the folder only) opens no dialog.
    select ({ 2 });
    list->handleRowMenuResult (AudioFileList::setTagsItem, temp.folder.getChildFile ("loops"));
    EXPECT_EQ (responder.dialogsRun.size(), 1u);
}

TEST_F (AudioFileListTest, ARightClickOutsideAMainWindowShowsNoMenu)
{
    list->setFiles ({ writeWave ("menu/Loop.wav") });
    select ({ 0 });
    auto e = mouseEventOn (list->listBox, { 20.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
    list->listBoxItemClicked (0, e);
    EXPECT_TRUE (responder.menusShown.empty());
}

TEST_F (AudioFileListTest, TheEndWatchAndTheOptionsFollowTheLoadedPreview)
{
    const auto wave = writeWave ("end/Loop.wav");
    list->setFiles ({ wave });
    select ({ 0 });

    // Loaded through its player, the stop button replaces the play button; the end watch
    // of a preview that does not loop unloads it at its end, not before.
    list->player->loadFile (wave, false, nullptr, 0);
    ASSERT_NE (list->player->edit, nullptr);
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_TRUE (list->stopButton.isVisible());
    EXPECT_FALSE (list->playButton.isVisible());

    const double end = list->player->getPreviewEnd();
    ASSERT_GT (end, 0.0);
    list->player->viewState->cursorPosition = 0.5 * end;
    EXPECT_NEAR (list->previewTransport->getProgress(), 0.5f, 1.0e-3f);
    list->checkForEnd();
    EXPECT_NE (list->player->edit, nullptr);
    list->player->viewState->cursorPosition = end;
    EXPECT_FLOAT_EQ (list->previewTransport->getProgress(), 1.0f);
    list->checkForEnd();
    EXPECT_EQ (list->player->edit, nullptr);
    EXPECT_TRUE (list->playButton.isVisible());
    EXPECT_FLOAT_EQ (list->previewTransport->getProgress(), 0.0f);

    // "Loop" switched on while a one-shot preview plays makes that preview loop, and the
    // end watch leaves it alone.
    ASSERT_TRUE (list->loopPlay);
    list->handleOptionsMenuResult (AudioFileList::loopItem);
    list->player->loadFile (wave, false, nullptr, 0);
    list->handleOptionsMenuResult (AudioFileList::loopItem);
    EXPECT_TRUE (list->player->isLooping());
    list->player->viewState->cursorPosition = end;
    list->checkForEnd();
    EXPECT_NE (list->player->edit, nullptr);

    // The stop button unloads it; so does switching auto-play.
    quorvelle_test::pumpMessageLoop (20);
    list->stopButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return list->player->edit == nullptr; }, 2000));
    list->player->loadFile (wave, true, nullptr, 0);
    list->handleOptionsMenuResult (AudioFileList::autoPlayItem);
    EXPECT_EQ (list->player->edit, nullptr);
}

TEST_F (AudioFileListTest, TheRowRingFillsClockwiseWithItsGapAtSixAndTakesClicksOnlyAtTheRowsEnd)
{
    const auto wave = writeWave ("ring/Loop.wav");
    list->setFiles ({ wave });
    select ({ 0 });
    list->player->loadFile (wave, false, nullptr, 0);
    ASSERT_NE (list->player->edit, nullptr);
    const double end = list->player->getPreviewEnd();
    ASSERT_GT (end, 0.0);

    // A row 60 by 18: the ring's square is the last 18 pixels but one, centred at (49, 9).
    auto& ring = *list->previewTransport;
    ring.setSize (60, 18);

    struct HitCase { int x; bool takesClick; };
    for (auto c : { HitCase { 0, false }, HitCase { 41, false }, HitCase { 42, false }, HitCase { 43, true }, HitCase { 59, true } })
        EXPECT_EQ (ring.hitTest (c.x, 9), c.takesClick) << c.x;

    // The ring starts at 216 degrees and runs clockwise through nine o'clock (270); six
    // o'clock lies in the gap and is never drawn.
    const auto inkAt = [&] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 40; };

    struct PaintCase { double progress; bool atNine, atSix; };
    const PaintCase cases[] =
    {
        { 0.0,  false, false },
        { 0.1,  false, false },
        { 0.25, true,  false },
        { 1.0,  true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        list->player->viewState->cursorPosition = c.progress * end;
        const auto image = paintComponent (ring);
        EXPECT_EQ (inkAt (image, 42, 9), c.atNine);
        EXPECT_EQ (inkAt (image, 49, 16), c.atSix);
        EXPECT_TRUE (inkAt (image, 47, 9));     // the play sign in the middle
    }
}
