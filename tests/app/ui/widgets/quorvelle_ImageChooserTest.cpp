// The track image chooser: its grid over the library, what a click on each kind of cell
// gives the tracks, deleting user images, and waiting for the library to load.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/widgets/ImageChooser.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using quorvelle_engine::Track;

namespace
{
    // Gives each test an edit whose tracks are sorted by whether they can show a picture, with
    // helpers that reach a grid cell by its index and press it without a real mouse.
    class ImageChooserTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture is set up before the edit and torn down after it, so the edit
            // exists entirely within it.
            LookAndFeelTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;
            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);

            // Asking the track itself, not its type, is what sorts them. The tests rely on exactly
            // three tracks that take pictures and at least one that doesn't.
            for (auto* t : edit->getAllTracks (false))
                (t->canShowImage() ? audioTracks : otherTracks).add (t);

            ASSERT_EQ (audioTracks.size(), 3);
            ASSERT_FALSE (otherTracks.isEmpty());
        }

        void TearDown() override
        {
            // Both arrays are emptied first, so that they hold no track when the edit is
            // destroyed.
            audioTracks.clear();
            otherTracks.clear();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        // The loading runs in the background and is waited for here. A library that isn't ready in
        // time is still returned, with the failure recorded.
        std::unique_ptr<ImageLibrary> loadLibrary()
        {
            auto library = std::make_unique<ImageLibrary> (temp.folder.getChildFile ("TrackImages.qvlimages"));
            library->startLoading();
            waitUntil ([&] { return library->isLoaded(); });
            EXPECT_TRUE (library->isLoaded());
            return library;
        }

        // Runs the message loop in slices of 10 ms until the condition holds or ten seconds have
        // passed. It doesn't report which of the two happened, so callers check the condition
        // again themselves.
        static void waitUntil (const std::function<bool()>& condition)
        {
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            while (! condition() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        // Writes a plain 64 x 32 PNG. Give each picture of a test its own name, as a
        // FileOutputStream on an existing file adds to its end. The stream is flushed when it goes
        // out of scope, so the file is complete once the caller has it.
        juce::File writePicture (const juce::String& name, juce::Colour colour)
        {
            juce::Image image (juce::Image::RGB, 64, 32, true);
            juce::Graphics (image).fillAll (colour);
            const auto file = temp.folder.getChildFile (name);
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
            return file;
        }

        /** The cell of an index, from the grid's rows on screen. */
        static juce::Component* cell (ImageLibrary::ImageChooser& chooser, int index)
        {
            // Six cells to a row: index 32 is row 5, place 2. The list box has components just for
            // rows it is showing, so for a row out of view the result is null.
            if (auto* row = chooser.getListBox().getComponentForRowNumber (index / 6))
                return row->getChildComponent (index % 6);

            return nullptr;
        }

        // Hands the cell a made-up press at (5, 5) straight away. There is no release after it, so
        // the cells must act on the mouse going down.
        static void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            c.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                           0.0f, &c, &c, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false });
        }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        ImageLibrary::ImageChooser::TrackArray audioTracks, otherTracks;
    };
}

TEST_F (ImageChooserTest, TheGridHoldsTheAddAndNoneCellsTheDrawingsAndTheUserImages)
{
    auto library = loadLibrary();

    // The colours differ in their blue part (0x30, 0x50, 0x70, 0x90), because the library keeps a
    // single image for files of the same content.
    for (int i = 0; i < 4; ++i)
        library->addImageFromFile (writePicture ("picture" + juce::String (i) + ".png", juce::Colour ((juce::uint32) (0xff102030 + i * 0x20))));

    ImageLibrary::ImageChooser chooser (audioTracks, *library);
    EXPECT_EQ (chooser.getWidth(), 308);
    EXPECT_EQ (chooser.getHeight(), 300);
    EXPECT_EQ (chooser.getSpinner(), nullptr);
    // The plus sign and "NONE" make 2, the drawings 30 and the user images 4: 36 cells, which fill
    // six rows exactly. The 37th then needs a seventh row.
    EXPECT_EQ (chooser.getNumItems(), 36);
    EXPECT_EQ (chooser.getNumRows(), 6);

    library->addImageFromFile (writePicture ("fifth.png", juce::Colours::green));
    // The picture went straight into the library, so the chooser is told to count again.
    chooser.updateItemCount();
    EXPECT_EQ (chooser.getNumItems(), 37);
    EXPECT_EQ (chooser.getNumRows(), 7);

    // Six 50-pixel cells a row; the drawings render, the user image shows its thumbnail.
    auto* row = chooser.getListBox().getComponentForRowNumber (0);
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (row->getNumChildComponents(), 6);
    EXPECT_EQ (row->getChildComponent (3)->getBounds(), juce::Rectangle<int> (150, 0, 50, 50));

    // Takes the first child of a cell to be its ImageComponent. The plus and "NONE" cells have one
    // too, but with no image in it.
    auto image = [] (juce::Component* c) { return dynamic_cast<juce::ImageComponent*> (c->getChildComponent (0))->getImage(); };
    EXPECT_FALSE (image (cell (chooser, 0)).isValid());
    EXPECT_FALSE (image (cell (chooser, 1)).isValid());
    // Cell 2 is the first drawing and cell 2 + 30 = 32 the first user image, whose 64 x 32
    // original has become a 128 x 64 thumbnail.
    EXPECT_EQ (image (cell (chooser, 2)).getWidth(), 128);
    EXPECT_EQ (image (cell (chooser, 32)).getWidth(), 128);
    EXPECT_EQ (image (cell (chooser, 32)).getHeight(), 64);

    // The plus sign and "NONE" are drawn in the scheme's text colour.
    chooser.setLookAndFeel (&dark());
    const auto plus = paintComponent (*cell (chooser, 0), juce::Colours::black);
    // The bars of the plus cross in the middle of the 50-pixel cell, at (25, 25); the corner at
    // (5, 5) must still show the black it was painted over.
    EXPECT_GT (plus.getPixelAt (25, 25).getBrightness(), 0.5f);
    EXPECT_LT (plus.getPixelAt (5, 5).getBrightness(), 0.1f);
    const auto none = paintComponent (*cell (chooser, 1), juce::Colours::black);
    // Where the letters fall depends on the font, so one bright pixel anywhere along the middle
    // line is enough.
    bool ink = false;
    for (int x = 0; x < 50; ++x)
        ink = ink || none.getPixelAt (x, 25).getBrightness() > 0.5f;
    EXPECT_TRUE (ink);
    chooser.setLookAndFeel (nullptr);
}

TEST_F (ImageChooserTest, AWithoutUserImagesTheLastOfSixRowsHoldsTwoCells)
{
    auto library = loadLibrary();
    ImageLibrary::ImageChooser chooser (audioTracks, *library);
    EXPECT_EQ (chooser.getNumItems(), 32);
    EXPECT_EQ (chooser.getNumRows(), 6);
    // 2 + 30 = 32 cells: five full rows take 30 and the sixth the other two. Its four empty places
    // get no component.
    ASSERT_NE (chooser.getListBox().getComponentForRowNumber (5), nullptr);
    EXPECT_EQ (chooser.getListBox().getComponentForRowNumber (5)->getNumChildComponents(), 2);
}

TEST_F (ImageChooserTest, AClickGivesTheCellsPictureToEveryTrackUndoably)
{
    auto library = loadLibrary();
    const auto names = ImageLibrary::getEmbeddedImageNames();

    {
        ImageLibrary::ImageChooser chooser (audioTracks, *library);
        // The two special cells come before the drawings, so cell 8 holds drawing 6.
        click (*cell (chooser, 2 + 6));
    }

    for (auto& t : audioTracks)
        EXPECT_EQ (t->getTrackImage(), "id:" + names[6]);

    EXPECT_EQ (names[6], "TrackImage_Drums_1_svg");

    {
        ImageLibrary::ImageChooser chooser (audioTracks, *library);
        click (*cell (chooser, 1));
    }

    for (auto& t : audioTracks)
        EXPECT_TRUE (t->getTrackImage().isEmpty());

    // One undo takes back the "NONE" click and leaves the drums of the click before, so the two
    // clicks were separate steps.
    edit->getUndoManager().undo();
    EXPECT_EQ (audioTracks.getLast()->getTrackImage(), "id:" + names[6]);

    // A first track that takes no picture keeps its value and hands it to the others.
    ImageLibrary::ImageChooser::TrackArray mixed { otherTracks.getFirst(), audioTracks[0] };
    ImageLibrary::ImageChooser chooser (mixed, *library);
    // Cell 3 holds a drawing, yet the audio track ends up empty: it is given the value the first
    // track has after the click, and that track refused the picture.
    click (*cell (chooser, 3));
    EXPECT_TRUE (otherTracks.getFirst()->getTrackImage().isEmpty());
    EXPECT_TRUE (audioTracks[0]->getTrackImage().isEmpty());

    // Without tracks a click changes nothing.
    ImageLibrary::ImageChooser noTracks ({}, *library);
    // With an empty track array there is no first track to read a value from, and the click has to
    // cope with that.
    click (*cell (noTracks, 4));
}

TEST_F (ImageChooserTest, TheAddCellAsksForAFileAfterTheChooserHasGone)
{
    auto library = loadLibrary();
    audioTracks[1]->setTrackImage ("id:TrackImage_Sax_1_svg");
    const auto picture = writePicture ("own.png", juce::Colours::purple);
    // The answer must be waiting before the click, since the request for a file is answered from
    // this queue.
    responder.fileAnswers.push_back ({ picture });

    {
        ImageLibrary::ImageChooser::TrackArray tracks { audioTracks[1], audioTracks[2] };
        ImageLibrary::ImageChooser chooser (tracks, *library);
        // The click copies the sax from the first track to the second at once, although no file
        // has been picked yet.
        click (*cell (chooser, 0));

        // Until a file is chosen the others take the first track's picture.
        EXPECT_EQ (audioTracks[2]->getTrackImage(), "id:TrackImage_Sax_1_svg");
    }

    // The chooser is destroyed by now. The request and the import that follows happen while the
    // message loop runs, so they can depend on the library and the tracks but not on the chooser.
    waitUntil ([&] { return ! responder.fileRequests.empty() && library->getNumUserImages() == 1; });
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Browse for image to load...");
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.jpg;*.jpeg;*.png;*.gif");
    ASSERT_EQ (library->getNumUserImages(), 1);

    // A user image is given to a track as the text form of its thumbnail data, not as an "id:"
    // name.
    const auto value = library->images.getChild (0)["thumb"].toString();
    EXPECT_EQ (audioTracks[1]->getTrackImage(), value);
    EXPECT_EQ (audioTracks[2]->getTrackImage(), value);

    // A cancelled file chooser leaves the tracks with the picture they had after the click.
    audioTracks[0]->setTrackImage ("id:TrackImage_Viola_2_svg");

    {
        ImageLibrary::ImageChooser chooser (audioTracks, *library);
        // No answer is queued this time, which stands for a cancelled file chooser. The click
        // itself still gives the viola to the other two tracks.
        click (*cell (chooser, 0));
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (responder.fileRequests.size(), 2u);
    EXPECT_EQ (library->getNumUserImages(), 1);

    for (auto& t : audioTracks)
        EXPECT_EQ (t->getTrackImage(), "id:TrackImage_Viola_2_svg");
}

TEST_F (ImageChooserTest, OnlyUserImagesCanBeDeletedAndTheirTracksKeepThePicture)
{
    auto library = loadLibrary();
    const auto value = library->addImageFromFile (writePicture ("mine.png", juce::Colours::teal));
    audioTracks[0]->setTrackImage (value);

    ImageLibrary::ImageChooser chooser (audioTracks, *library);
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // No menu on the plus sign or "NONE"; a drawing's menu can't delete.
    click (*cell (chooser, 0), right);
    click (*cell (chooser, 1), right);
    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_TRUE (responder.fileRequests.empty());

    // The first item is picked although it reads "Can't Delete", and the count stays at 2 + 30 + 1
    // = 33.
    responder.menuAnswers.push_back (1);
    click (*cell (chooser, 5), right);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ("Can't Delete"));
    EXPECT_EQ (chooser.getNumItems(), 33);

    responder.menuAnswers.push_back (1);
    // User image 0 sits in cell 32. The count falls to 32 without a call to updateItemCount() from
    // here, so the chooser refreshes itself after a deletion.
    click (*cell (chooser, 32), right);
    ASSERT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (responder.menusShown[1], juce::StringArray ("Delete Image"));
    EXPECT_EQ (library->getNumUserImages(), 0);
    EXPECT_EQ (chooser.getNumItems(), 32);
    // The track's value contains the picture data itself, so it can still be decoded when the
    // library no longer has the image.
    EXPECT_EQ (audioTracks[0]->getTrackImage(), value);
    EXPECT_TRUE (ImageLibrary::getImageForID (value).isValid());
}

TEST_F (ImageChooserTest, BeforeTheLibraryHasLoadedOnlyTheSpinnerShows)
{
    ImageLibrary library (temp.folder.getChildFile ("TrackImages.qvlimages"));
    ImageLibrary::ImageChooser chooser (audioTracks, library);
    ASSERT_NE (chooser.getSpinner(), nullptr);
    // Centred in the 308 x 300 chooser: (308 - 80) / 2 = 114 and (300 - 80) / 2 = 110.
    EXPECT_EQ (chooser.getSpinner()->getBounds(), juce::Rectangle<int> (114, 110, 80, 80));
    EXPECT_FALSE (chooser.getListBox().isVisible());

    // Called directly to avoid waiting for the timer. While the library isn't loaded, a tick must
    // leave the spinner in place.
    chooser.timerCallback();
    EXPECT_NE (chooser.getSpinner(), nullptr);

    library.startLoading();
    waitUntil ([&] { return library.isLoaded(); });
    // The first tick after the load swaps the spinner for the list. The chooser's own timer may
    // already have done so during the wait, in which case this call has to be harmless.
    chooser.timerCallback();
    EXPECT_EQ (chooser.getSpinner(), nullptr);
    EXPECT_TRUE (chooser.getListBox().isVisible());
    EXPECT_EQ (chooser.getNumItems(), 32);
}

TEST_F (ImageChooserTest, ShowingTheChooserLaunchesACallOutBoxAtTheArea)
{
    auto library = loadLibrary();
    ImageLibrary::ImageChooser::show (audioTracks, { 10, 20, 30, 40 }, *library);
    ASSERT_EQ (responder.callOutContents.size(), 1u);
    EXPECT_NE (dynamic_cast<ImageLibrary::ImageChooser*> (responder.callOutContents[0].get()), nullptr);
    EXPECT_EQ (responder.callOutAreas[0], juce::Rectangle<int> (10, 20, 30, 40));
    // The responder keeps the chooser it was given. It is destroyed here, because otherwise it
    // would outlive the local library it was made with.
    responder.callOutContents.clear();
}

TEST_F (ImageChooserTest, AChosenPictureIsAStepOfItsOwnThatTheNextChangeDoesNotJoin)
{
    auto library = loadLibrary();
    auto& um = edit->getUndoManager();
    Track::Ptr track = audioTracks[0];
    // The ID is what finds the track again after the deletion and the undo.
    const auto trackID = track->itemID;
    const auto names = ImageLibrary::getEmbeddedImageNames();
    quorvelle_test::pumpMessageLoop (300);   // what making the edit asked for is over
    // Starts from an empty transaction, so that the actions counted below are those of the click.
    um.beginNewTransaction();

    {
        ImageLibrary::ImageChooser::TrackArray tracks;
        tracks.add (track);
        ImageLibrary::ImageChooser chooser (tracks, *library);
        click (*cell (chooser, 2 + 6));
    }

    ASSERT_EQ (track->getTrackImage(), "id:" + names[6]);
    // A count of zero means a new transaction has begun. It comes about while the message loop
    // runs, which is why the test pumps it before deleting the track.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 2000))
        << "the picture's step stayed open";

    // Delete Track, as the track's panel and the Delete key do it.
    quorvelle_engine::SelectionManager manager;
    manager.edit = edit.get();
    manager.select (track.get(), false);
    manager.deleteSelected();
    ASSERT_EQ (edit->findTrackForID (trackID), nullptr);

    // One undo brings the track back with its picture; the picture is the step before.
    edit->undoOrRedo (true);
    auto* back = edit->findTrackForID (trackID);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getTrackImage(), "id:" + names[6]);
    ASSERT_TRUE (um.canUndo());
    edit->undoOrRedo (true);
    EXPECT_TRUE (back->getTrackImage().isEmpty());
}
