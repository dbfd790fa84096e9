// The track image row and the track output row against a real edit: what they show for
// a selection, the files the image row takes, and the output menu with its routing.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"

#include <ui/propertypanels/TrackPropertyPanelBase.h>
#include <ui/widgets/ImageLibrary.h>
#include <ui/ColourScheme.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The texts of the menu's items at every depth, submenus' own names included. */
    void collectTexts (const juce::PopupMenu& m, juce::StringArray& texts, std::vector<bool>* ticks = nullptr)
    {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            auto& item = it.getItem();

            // Separators are skipped before anything is stored, so neither list gets an entry for
            // them.
            if (item.isSeparator)
                continue;

            texts.add (item.text);

            // One tick is pushed for each text added, in the same order, so an index found in
            // texts also addresses ticks. This holds only if both lists start out empty and are
            // filled by the same calls.
            if (ticks != nullptr)
                ticks->push_back (item.isTicked);

            // The iterator stays on one level, so submenus are walked by recursion. A submenu's
            // own name comes first, directly followed by its contents.
            if (item.subMenu != nullptr)
                collectTexts (*item.subMenu, texts, ticks);
        }
    }

    // Gives each test a fresh edit with four named audio tracks, a[0] to a[3]. The tests refer to
    // them by index, and the expected row and menu texts are built from these names.
    class TrackRowsTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (4);
            auto a = audio();
            // "Track 3" deliberately starts with the word the output texts use as a prefix. The
            // others show up as number plus name, such as "Track 2 (Bass)".
            const char* names[] = { "Drums", "Bass", "Track 3", "Keys" };

            for (int i = 0; i < 4; ++i)
                a[i]->setName (names[i]);
        }

        void TearDown() override
        {
            // The edit is destroyed while the base fixture is still set up, the reverse of the
            // order in SetUp.
            edit.reset();
            AppTest::TearDown();
        }

        // Builds a new array on each call, but the tracks belong to the edit. Tests fetch it once
        // at the start, so a[3] still means "Keys" after that track has been moved into a folder.
        juce::Array<AudioTrack*> audio() const      { return edit->getTracksOfType<AudioTrack>(); }

        std::unique_ptr<Edit> edit;
    };
}

//==============================================================================
TEST_F (TrackRowsTest, ImageRowSaysNoneOrMultipleUnlessOneImageIsShared)
{
    auto a = audio();
    // Tracks 0 and 1 stay without an image, which gives the cases below a selection with none, one
    // with two different ids, and one mixing an id with no image.
    a[2]->setTrackImage ("id:first");
    a[3]->setTrackImage ("id:second");

    struct Case { SelectableList selection; juce::String text; juce::String id; };
    // The last case shows that a track without an image doesn't count as a different one: a[0] has
    // none and a[2] has "id:first", so the row shows "id:first" and no text.
    const Case cases[] = {
        { selectionOf ({ a[0], a[1] }), "None",            "" },
        { selectionOf ({ a[2], a[3] }), "Multiple Images", "" },
        { selectionOf ({ a[0], a[2] }), "",                "id:first" },
    };

    for (auto& c : cases)
    {
        TrackImagePropertyComp row (c.selection);
        row.setSize (200, 40);
        row.refresh();
        EXPECT_EQ (row.getImageComp().noImageText, c.text);
        EXPECT_EQ (row.getImageComp().currentImageID, c.id);
        EXPECT_EQ (row.getImageComp().getBounds(), row.getLocalBounds());   // no label: the view fills the row
    }
}

TEST_F (TrackRowsTest, ImageRowTakesOnlyImageFilesAndHighlightsWhileOneHovers)
{
    auto a = audio();
    TrackImagePropertyComp row (selectionOf ({ a[0], a[1] }));
    row.setSize (100, 40);
    auto& comp = row.getImageComp();

    struct Case { const char* file; bool wanted; };
    // None of these files is created here, so the answer has to come from the name alone. The
    // upper case "JPG" checks that case is ignored.
    const Case cases[] = { { "/tmp/a.png", true }, { "/tmp/a.JPG", true }, { "/tmp/a.jpeg", true },
                           { "/tmp/a.gif", true }, { "/tmp/a.txt", false }, { "", false } };

    for (auto& c : cases)
        EXPECT_EQ (comp.isInterestedInFileDrag (juce::StringArray (c.file)), c.wanted) << c.file;

    // An empty list is a different input from the last case above, which is a list holding one
    // empty name.
    EXPECT_FALSE (comp.isInterestedInFileDrag ({}));

    comp.fileDragEnter ({ "/tmp/a.png" }, 1, 1);
    // The image starts fully transparent, so the alpha read back below comes from what the
    // component painted.
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        comp.paintEntireComponent (g, false);
    }
    const auto pixel = image.getPixelAt (50, 35), red = schemeColours.red;
    // At alpha 0xb3 (179 of 255) one step of a stored premultiplied channel is about 1.4 steps of
    // the colour read back, hence the small tolerance.
    EXPECT_NEAR (pixel.getRed(), red.getRed(), 3);      // within the premultiplied rounding
    EXPECT_NEAR (pixel.getGreen(), red.getGreen(), 3);
    EXPECT_NEAR (pixel.getAlpha(), 0xb3, 2);

    comp.fileDragExit ({ "/tmp/a.png" });
    EXPECT_FALSE (comp.isDragOver);
}

TEST_F (TrackRowsTest, DroppingAnImageFileGivesTheFirstFilesImageToEveryTrack)
{
    auto a = audio();
    TrackImagePropertyComp row (selectionOf ({ a[0], a[1] }));
    auto& comp = row.getImageComp();

    auto file = temp.folder.getChildFile ("picture.png");
    {
        // The inner scope closes the output stream, which flushes the PNG to disk before the drop
        // reads it.
        juce::Image picture (juce::Image::RGB, 16, 16, true);
        juce::Graphics (picture).fillAll (juce::Colours::orange);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Entering first puts the view in its hover state, so the check after the drop shows that
    // dropping also ends it.
    comp.fileDragEnter ({ file.getFullPathName() }, 1, 1);
    comp.filesDropped ({ file.getFullPathName(), "/tmp/other.png" }, 1, 1);
    EXPECT_FALSE (comp.isDragOver);

    const auto id = a[0]->getTrackImage();
    ASSERT_TRUE (id.isNotEmpty());
    EXPECT_EQ (a[1]->getTrackImage(), id);
    // The third track isn't selected and must stay untouched.
    EXPECT_TRUE (a[2]->getTrackImage().isEmpty());

    row.refresh();
    EXPECT_TRUE (comp.noImageText.isEmpty());
    EXPECT_TRUE (comp.imageComponent.isVisible());
    EXPECT_TRUE (comp.imageComponent.getImage().isValid());
}

//==============================================================================
TEST_F (TrackRowsTest, OutputRowNamesTheSharedDestinationOrSaysMultipleOrNone)
{
    auto a = audio();
    // Four kinds of destination: another track, the default audio device, the default MIDI device
    // and a name that matches no device.
    a[0]->getOutput().setOutputToTrack (a[1]);
    a[1]->getOutput().setOutputToDefaultDevice (false);
    a[2]->getOutput().setOutputToDefaultDevice (true);
    a[3]->getOutput().setOutputFromName ("no such device");

    struct Case { SelectableList selection; juce::String text; };
    const Case cases[] = {
        { selectionOf ({ a[0] }),       "Track 2 (Bass)" },
        { selectionOf ({ a[1] }),       DeviceManager::getDefaultAudioOutDeviceName (true) },
        { selectionOf ({ a[1], a[2] }), "<Multiple outputs>" },
        { selectionOf ({ a[3] }),       "<No outputs>" },
    };

    for (auto& c : cases)
    {
        TrackOutputComp row (c.selection);
        row.setSize (200, 40);
        row.refresh();
        EXPECT_EQ (row.nameComp->getName(), c.text);
        // In a 200 by 40 row this leaves 4 pixels at each side (200 - 8 = 192) and 2 below (22 +
        // 16 = 38).
        EXPECT_EQ (row.nameComp->getBounds(), juce::Rectangle<int> (4, 22, 192, 16));
    }

    a[1]->getOutput().setOutputToTrack (a[2]);
    TrackOutputComp row (selectionOf ({ a[1] }));
    row.refresh();
    EXPECT_EQ (row.nameComp->getName(), "Track 3");   // its name starts "Track ": no repeat
    EXPECT_NE (row.nameComp->icon, nullptr);
}

TEST_F (TrackRowsTest, OutputMenuLeavesOutTheSelectionAndWhatFeedsItAndRoutesEveryTrack)
{
    auto a = audio();
    auto* folder = edit->insertNewFolderTrack (a[3]->getSiblingInsertPosition (false), nullptr, false);
    edit->moveTrack (a[3], TrackPlacement (folder->itemID, {}));
    // Offering this track as a destination would allow a loop, a[0] to a[2] and back to a[0], so
    // the menu has to omit it although it isn't selected.
    a[2]->getOutput().setOutputToTrack (a[0]);     // feeds the selection

    const auto selected = juce::Array<AudioTrack*> { a[0], a[1] };
    juce::StringArray names;
    // createMenu also fills names with the output devices, and applyMenuResult needs that same
    // list to turn a device item back into a name.
    const auto menu = TrackOutputComp::OutputNameComp::createMenu (selected, names);

    juce::StringArray texts;
    collectTexts (menu, texts);
    EXPECT_FALSE (texts.contains ("Track 1 (Drums)"));
    EXPECT_FALSE (texts.contains ("Track 2 (Bass)"));
    EXPECT_FALSE (texts.contains ("Track 3"));
    EXPECT_TRUE (texts.contains (folder->getName()));     // as a submenu
    EXPECT_TRUE (texts.contains ("Track 4 (Keys)"));
    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (names[0], TrackOutput::defaultAudioOutputName);

    // Route both into the track inside the folder: its id is its full position + 1.
    const int keysItem = edit->getAllTracks (true).indexOf (a[3]) + 2;
    // Item ids are the index in the full track list plus 2, so a track at index 5 has id 7. The
    // list has to include nested tracks, or the one in the folder wouldn't be found.
    TrackOutputComp::OutputNameComp::applyMenuResult (selected, names, keysItem);
    EXPECT_EQ (a[0]->getOutput().getDestinationTrack(), a[3]);
    EXPECT_EQ (a[1]->getOutput().getDestinationTrack(), a[3]);

    // The track item of the current destination is ticked now.
    juce::StringArray after;
    std::vector<bool> ticks;
    // The menu is built again because the earlier one was made before the routing changed.
    collectTexts (TrackOutputComp::OutputNameComp::createMenu (selected, names), after, &ticks);
    EXPECT_TRUE (ticks[(size_t) after.indexOf ("Track 4 (Keys)")]);

    // A device item routes them all to that device; a dismissal changes nothing.
    TrackOutputComp::OutputNameComp::applyMenuResult (selected, names, 100001);
    EXPECT_TRUE (a[0]->getOutput().outputsToDevice (TrackOutput::defaultMidiOutputName, false));
    // JUCE reports 0 when a menu is dismissed, so no item may use that id. The other track is
    // checked afterwards, which covers both the device choice and the dismissal.
    TrackOutputComp::OutputNameComp::applyMenuResult (selected, names, 0);
    EXPECT_TRUE (a[1]->getOutput().outputsToDevice (TrackOutput::defaultMidiOutputName, false));
}

TEST_F (TrackRowsTest, OutputMenuOfAFolderRoutesTheTracksInsideItThroughTheSeam)
{
    auto a = audio();
    auto* folder = edit->insertNewFolderTrack (a[3]->getSiblingInsertPosition (false), nullptr, false);
    edit->moveTrack (a[3], TrackPlacement (folder->itemID, {}));

    // Only the folder is selected, so the row has to find a[3] inside it and route that track.
    TrackOutputComp row (selectionOf ({ folder }));
    row.setSize (200, 40);
    // The answer must be queued before the click, since the menu is answered by the test responder
    // and not by a user.
    responder.menuAnswers.push_back (edit->getAllTracks (true).indexOf (a[0]) + 2);
    row.nameComp->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                               0.0f, 0.0f, 0.0f, row.nameComp, row.nameComp, juce::Time(), {},
                                               juce::Time(), 1, false));

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (a[3]->getOutput().getDestinationTrack(), a[0]);

    // A folder with no audio track inside opens no menu.
    auto* empty = edit->insertNewFolderTrack (a[0]->getSiblingInsertPosition (false), nullptr, false);
    TrackOutputComp emptyRow (selectionOf ({ empty }));
    emptyRow.nameComp->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                                                    0.0f, 0.0f, 0.0f, 0.0f, emptyRow.nameComp, emptyRow.nameComp,
                                                    juce::Time(), {}, juce::Time(), 1, false));
    // The count is still the one from the first click, and no second answer was queued.
    EXPECT_EQ (responder.menusShown.size(), 1u);
}
