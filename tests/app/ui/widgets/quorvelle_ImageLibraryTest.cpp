// The track image library: loading its file in the background, adding, de-duplicating
// and removing user images, damaged files, and pictures for track image values.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/widgets/ImageLibrary.h>

using namespace quorvelle_app_test;

namespace
{
    // The libraries that a test makes through loadLibrary() share one file in the temporary
    // folder, so a second one shows what the first really stored. Errors are observed through the
    // log and the recorded message boxes.
    class ImageLibraryTest  : public AppTest
    {
    protected:
        juce::File libraryFile() const      { return temp.folder.getChildFile ("TrackImages.qvlimages"); }

        /** A library on the test's file, loaded. */
        std::unique_ptr<ImageLibrary> loadLibrary()
        {
            auto library = std::make_unique<ImageLibrary> (libraryFile());
            library->startLoading();
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            // The load completes while the message loop runs, so it is pumped in slices of 10 ms,
            // for ten seconds at most. After that the check below records the failure and the test
            // goes on with the library as it is.
            while (! library->isLoaded() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            EXPECT_TRUE (library->isLoaded());
            return library;
        }

        /** A picture file of the given size and format (by extension), in a colour. */
        juce::File writePicture (const juce::String& fileName, int w, int h, juce::Colour colour = juce::Colours::orange)
        {
            juce::Image image (juce::Image::RGB, w, h, true);
            juce::Graphics (image).fillAll (colour);

            const auto file = temp.folder.getChildFile (fileName);
            // A FileOutputStream on an existing file adds to its end, so an earlier picture of
            // that name is removed first.
            file.deleteFile();
            juce::FileOutputStream out (file);

            // An extension that no format claims leaves an empty file behind.
            if (auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file))
                format->writeImageToStream (image, out);

            return file;
        }

        /** Whether an error line was logged after the first `fromLine` lines. */
        bool loggedError (int fromLine = 0) const
        {
            const auto lines = log->getLines();

            for (int i = fromLine; i < lines.size(); ++i)
                if (lines[i].startsWith ("*** ERROR: "))
                    return true;

            return false;
        }
    };
}

TEST_F (ImageLibraryTest, AMissingFileGivesAnEmptyLibraryAndTheLogLineSaysSo)
{
    auto library = loadLibrary();
    EXPECT_EQ (library->getNumUserImages(), 0);
    // The tree has its type even with nothing loaded, so images can be added to it directly.
    EXPECT_EQ (library->images.getType().toString(), "IMAGES");

    bool found = false;

    // The time taken varies from run to run, so just the text on either side of it is compared.
    for (auto& line : log->getLines())
        found = found || (line.startsWith ("Image database loaded 0 images in ") && line.endsWith (" seconds"));

    EXPECT_TRUE (found) << log->getLines().joinIntoString ("\n");
    EXPECT_FALSE (loggedError());
    EXPECT_FALSE (libraryFile().exists()) << "nothing is written before a change";
}

TEST_F (ImageLibraryTest, AddedImagesAreThumbnailsThatSurviveAReload)
{
    // The two shapes show how thumbnails are scaled: the width becomes 128 and the height follows.
    // 400 x 200 gives 128 x 64; 100 x 300 is enlarged to 128 x 384, with no limit on its height.
    const auto red = writePicture ("red.png", 400, 200, juce::Colours::red);
    const auto tall = writePicture ("tall.PNG", 100, 300, juce::Colours::blue);

    juce::String redValue, tallValue;

    {
        // The block ends the first library's life before the file is read again, so what is found
        // later comes from disk.
        auto library = loadLibrary();
        redValue = library->addImageFromFile (red);
        tallValue = library->addImageFromFile (tall);
        ASSERT_TRUE (redValue.isNotEmpty());
        ASSERT_TRUE (tallValue.isNotEmpty());
        EXPECT_EQ (library->getNumUserImages(), 2);

        const auto first = library->images.getChild (0);
        EXPECT_EQ (first["name"].toString(), "red");
        // The digest is that of the original file, not of the thumbnail made from it.
        EXPECT_EQ (first["thumbMd5"].toString(), juce::MD5 (red).toHexString());
        // The tree keeps the thumbnail as binary data. Its text form is the very value that
        // addImageFromFile() returned for the tracks.
        EXPECT_NE (first["thumb"].getBinaryData(), nullptr);
        EXPECT_EQ (first["thumb"].toString(), redValue);
    }

    struct Case { juce::String value; int w, h; juce::Colour colour; };

    for (const auto& c : { Case { redValue, 128, 64, juce::Colours::red }, Case { tallValue, 128, 384, juce::Colours::blue } })
    {
        const auto picture = ImageLibrary::getImageForID (c.value);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.w);
        EXPECT_EQ (picture.getHeight(), c.h);
        // The middle is well away from the edges, and the tolerance of 8 leaves room for small
        // changes from scaling.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (c.w / 2, c.h / 2), c.colour, 8));
    }

    auto reloaded = loadLibrary();
    ASSERT_EQ (reloaded->getNumUserImages(), 2);
    EXPECT_EQ (reloaded->images.getChild (1)["name"].toString(), "tall");

    // Indices run through the drawings first and then the user images: with 30 drawings, red is
    // 30, tall is 31, and 32 is past the end and gives an empty string.
    const int builtIn = ImageLibrary::getEmbeddedImageNames().size();
    EXPECT_EQ (reloaded->getIDForIndex (builtIn), redValue);
    EXPECT_EQ (reloaded->getIDForIndex (builtIn + 1), tallValue);
    EXPECT_EQ (reloaded->getIDForIndex (builtIn + 2), "");
}

TEST_F (ImageLibraryTest, TheSameContentAddedAgainKeepsTheFirstImage)
{
    auto library = loadLibrary();
    const auto original = writePicture ("drums.png", 64, 64);
    // The copy has the same bytes under another name, so a match shows that content decides and
    // not the file name. The stored name remains that of the first file.
    const auto copy = temp.folder.getChildFile ("copy of drums.png");
    ASSERT_TRUE (original.copyFileTo (copy));

    const auto first = library->addImageFromFile (original);
    EXPECT_EQ (library->addImageFromFile (original), first);
    EXPECT_EQ (library->addImageFromFile (copy), first);
    ASSERT_EQ (library->getNumUserImages(), 1);
    EXPECT_EQ (library->images.getChild (0)["name"].toString(), "drums");
}

TEST_F (ImageLibraryTest, FormatsAreChosenByExtensionAndOthersAreRefusedWithAMessage)
{
    auto library = loadLibrary();

    const auto jpeg = writePicture ("photo.JPG", 256, 128);
    const auto value = library->addImageFromFile (jpeg);
    ASSERT_TRUE (value.isNotEmpty());

    // The value decodes back to the thumbnail's file data. An image that came from a JPEG is kept
    // as a JPEG, which the first two bytes show.
    juce::MemoryBlock thumb;
    ASSERT_TRUE (thumb.fromBase64Encoding (value));
    ASSERT_GE (thumb.getSize(), 3u);
    // The cast is needed because a MemoryBlock yields char, which may be signed; 0xff would then
    // compare as -1.
    EXPECT_EQ ((juce::uint8) thumb[0], 0xff);           // a JPEG stream
    EXPECT_EQ ((juce::uint8) thumb[1], 0xd8);

    const auto gif = writePicture ("anim.gif", 10, 10);   // the framework writes GIFs empty
    EXPECT_EQ (library->addImageFromFile (gif), "");

    // These bytes are a good JPEG, so it is the extension alone that gets the file refused.
    const auto bmp = temp.folder.getChildFile ("photo.bmp");
    ASSERT_TRUE (jpeg.copyFileTo (bmp));
    // Taken after the JPEG was stored, so the comparison below shows that the refusals from here
    // on leave the library file untouched.
    const auto filesBefore = libraryFile().loadFileAsString();
    EXPECT_EQ (library->addImageFromFile (bmp), "");

    // The reverse case: an accepted extension on content that can't be decoded.
    const auto notAPicture = temp.folder.getChildFile ("fake.png");
    notAPicture.replaceWithText ("hello");
    EXPECT_EQ (library->addImageFromFile (notAPicture), "");

    EXPECT_EQ (library->getNumUserImages(), 1);
    EXPECT_EQ (libraryFile().loadFileAsString(), filesBefore);

    // One message for each refusal: the GIF, the BMP and the fake PNG.
    ASSERT_EQ (responder.boxes.size(), 3u);

    for (auto& box : responder.boxes)
    {
        EXPECT_EQ (box.title, "Unable to add image");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (box.message.contains ("standard JPEG, PNG or GIF image"));
    }
}

TEST_F (ImageLibraryTest, RemovingAnImageRewritesTheFile)
{
    {
        auto library = loadLibrary();
        // Three different colours, since equal content would be stored once and the indices below
        // would be wrong.
        library->addImageFromFile (writePicture ("a.png", 20, 20, juce::Colours::red));
        library->addImageFromFile (writePicture ("b.png", 20, 20, juce::Colours::green));
        library->addImageFromFile (writePicture ("c.png", 20, 20, juce::Colours::blue));

        // The index counts user images alone, from 0, so this removes "b". Two are left, which
        // puts index 2 past the end; that and -1 return false and change nothing.
        EXPECT_TRUE (library->removeImage (1));
        EXPECT_FALSE (library->removeImage (2));
        EXPECT_FALSE (library->removeImage (-1));
    }

    auto reloaded = loadLibrary();
    ASSERT_EQ (reloaded->getNumUserImages(), 2);
    EXPECT_EQ (reloaded->images.getChild (0)["name"].toString(), "a");
    EXPECT_EQ (reloaded->images.getChild (1)["name"].toString(), "c");
}

TEST_F (ImageLibraryTest, TheXmlFormOfTheTreeIsReadToo)
{
    juce::MemoryOutputStream png;
    juce::Image image (juce::Image::RGB, 128, 32, true);
    juce::PNGImageFormat().writeImageToStream (image, png);

    juce::ValueTree tree ("IMAGES");
    juce::ValueTree child ("IMAGE");
    child.setProperty ("name", "xml", nullptr);
    // In the XML form the binary thumbnail is written as base64 text, and reading it must turn it
    // back into binary data for the picture to decode.
    child.setProperty ("thumb", png.getMemoryBlock(), nullptr);
    child.setProperty ("thumbMd5", "0123456789abcdef0123456789abcdef", nullptr);
    tree.appendChild (child, nullptr);
    ASSERT_TRUE (libraryFile().replaceWithText (tree.toXmlString()));

    auto library = loadLibrary();
    ASSERT_EQ (library->getNumUserImages(), 1);
    // The size comes back as 128 x 32, so a stored thumbnail is used as it is.
    const auto picture = ImageLibrary::getImageForID (library->images.getChild (0)["thumb"].toString());
    EXPECT_EQ (picture.getWidth(), 128);
    EXPECT_EQ (picture.getHeight(), 32);
    EXPECT_FALSE (loggedError());
}

TEST_F (ImageLibraryTest, ADamagedFileIsReportedKeptAsideAndTheLibraryStartsEmpty)
{
    // A good file of two images, then cut in the middle of the second.
    {
        auto library = loadLibrary();
        library->addImageFromFile (writePicture ("a.png", 50, 50, juce::Colours::red));
        library->addImageFromFile (writePicture ("b.png", 50, 50, juce::Colours::green));
    }

    juce::MemoryBlock good;
    ASSERT_TRUE (libraryFile().loadFileAsData (good));

    struct Case { const char* what; juce::MemoryBlock content; };
    std::vector<Case> cases;
    // Cutting 40 bytes off the end leaves the first image whole, yet the library must not keep
    // that half: the expected count is 0.
    cases.push_back ({ "truncated", juce::MemoryBlock (good.getData(), good.getSize() - 40) });
    cases.push_back ({ "garbage", juce::MemoryBlock ("\x01\x02not a tree at all", 19) });
    // Well-formed XML, but the root has another type than "IMAGES", which counts as damage too.
    cases.push_back ({ "other xml", juce::MemoryBlock ("<OTHER/>", 8) });
    // Each of the 200000 elements is closed, so nothing but the depth is wrong. The load has to
    // report it like the other cases and not exhaust the stack.
    const auto deep = juce::String::repeatedString ("<OTHER>", 200000) + juce::String::repeatedString ("</OTHER>", 200000);
    cases.push_back ({ "nested too deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) });

    for (auto& c : cases)
    {
        // Files set aside by the case before are deleted, so that exactly one is expected below.
        for (auto& f : temp.folder.findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
            f.deleteFile();

        // Also replaces the fresh library that the previous round wrote at its end.
        ASSERT_TRUE (libraryFile().replaceWithData (c.content.getData(), c.content.getSize()));
        const int mark = log->getLines().size();

        auto library = loadLibrary();
        EXPECT_EQ (library->getNumUserImages(), 0) << c.what;
        EXPECT_TRUE (loggedError (mark)) << c.what;

        const auto aside = temp.folder.findChildFiles (juce::File::findFiles, false, "TrackImages.qvlimages.unreadable*");
        ASSERT_EQ (aside.size(), 1) << c.what;
        juce::MemoryBlock kept;
        aside[0].loadFileAsData (kept);
        EXPECT_EQ (kept, c.content) << c.what;
        // The damaged file is moved, not copied: its bytes are found unchanged under the new name
        // and the old name is free.
        EXPECT_FALSE (libraryFile().exists()) << c.what;

        // The next change writes a fresh library.
        EXPECT_TRUE (library->addImageFromFile (writePicture ("new.png", 30, 30)).isNotEmpty());
        EXPECT_TRUE (libraryFile().existsAsFile());
    }

    // An empty file is no damage: an empty library, nothing logged.
    libraryFile().replaceWithText ({});
    // The mark is taken anew, as the log already contains the errors of the four cases above.
    const int mark = log->getLines().size();
    auto library = loadLibrary();
    EXPECT_EQ (library->getNumUserImages(), 0);
    EXPECT_FALSE (loggedError (mark));
    EXPECT_TRUE (libraryFile().existsAsFile());
}

TEST_F (ImageLibraryTest, AnImageAddedBeforeTheLoadJoinsTheLoadedLibraryWithoutLosingIt)
{
    {
        auto library = loadLibrary();
        library->addImageFromFile (writePicture ("stored.png", 40, 40, juce::Colours::red));
    }

    ImageLibrary early (libraryFile());
    // This image is added while the stored ones are still unread. Writing the file from the tree
    // as it stands now would lose "stored", which the checks after the load would show.
    const auto value = early.addImageFromFile (writePicture ("early.png", 40, 40, juce::Colours::green));
    EXPECT_TRUE (value.isNotEmpty());
    EXPECT_FALSE (early.isLoaded());

    early.startLoading();
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (! early.isLoaded() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_EQ (early.getNumUserImages(), 2);
    // Stored images keep their places and the early one goes after them, with the value it was
    // given before the load still valid.
    EXPECT_EQ (early.images.getChild (0)["name"].toString(), "stored");
    EXPECT_EQ (early.images.getChild (1)["name"].toString(), "early");
    EXPECT_EQ (early.images.getChild (1)["thumb"].toString(), value);

    // The merged library is found on disk without a further change being made, so the load itself
    // saves the early image.
    auto reloaded = loadLibrary();
    EXPECT_EQ (reloaded->getNumUserImages(), 2);
}

TEST_F (ImageLibraryTest, TheThirtyBuiltInDrawingsRenderAt128Pixels)
{
    const auto names = ImageLibrary::getEmbeddedImageNames();
    ASSERT_EQ (names.size(), 30);
    // The positions matter as well as the names: getIDForIndex() and the chooser's cells both
    // count by this order.
    EXPECT_EQ (names[0], "TrackImage_Acoustic_Guitar_1_svg");
    // The spelling is part of the ID by which tracks refer to the drawing, so it must stay exactly
    // like this.
    EXPECT_EQ (names[2], "TrackImage_Bass_Buitar_1_svg");
    EXPECT_EQ (names[6], "TrackImage_Drums_1_svg");
    EXPECT_EQ (names[15], "TrackImage_Keyboard_2_svg");
    EXPECT_EQ (names[16], "TrackImage_Kick_1_svg");
    EXPECT_EQ (names[29], "TrackImage_Viola_2_svg");

    const auto drums = ImageLibrary::getImageForID ("id:TrackImage_Drums_1_svg");
    ASSERT_TRUE (drums.isValid());
    EXPECT_EQ (drums.getWidth(), 128);
    EXPECT_EQ (drums.getHeight(), 128);
    // A failed rendering could still give an image of the right size, but a fully transparent one.
    EXPECT_GT (drums.getPixelAt (64, 64).getAlpha(), 0);

    // The "id:" prefix is case-sensitive, an unknown name gives no picture, and text that merely
    // resembles encoded data must fail to decode without harm.
    for (const auto* value : { "", "id:", "id:TrackImage_Nothing_svg", "ID:TrackImage_Drums_1_svg", "12.garbage" })
        EXPECT_FALSE (ImageLibrary::getImageForID (value).isValid()) << value;

    // This library hasn't been loaded: the drawings can be looked up by index without the file.
    // The -1 just before the first drawing gives a bare "id:", which has no picture.
    ImageLibrary library (libraryFile());
    EXPECT_EQ (library.getIDForIndex (-1), "id:");
    EXPECT_EQ (library.getIDForIndex (6), "id:TrackImage_Drums_1_svg");
}
