// Plug-in editor pictures without a window system: their sizes and crops, storing and
// finding them through the plug-in library, and the shared cache and view that load
// and show them.

#include "../../quorvelle_AppTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/plugins/PluginThumbnailCache.h>
#include <ui/plugins/PluginThumbnailImages.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/widgets/SmallWidgets.h>
#include <ui/ColourScheme.h>
#include <ui/PredefinedGraphics.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace PluginThumbClasses;

namespace
{
    const juce::Colour fieldColour (0xff2060d0), markColour (0xffe0c020);

    /** A picture of the size: one colour, with a 10 × 10 mark of another at (x, y). */
    juce::Image makePicture (int width, int height, juce::Point<int> mark)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (fieldColour);
        g.setColour (markColour);
        g.fillRect (mark.x, mark.y, 10, 10);
        return image;
    }

    /** The bounding box of the pixels near the colour. */
    juce::Rectangle<int> boxOf (const juce::Image& image, juce::Colour colour)
    {
        juce::Rectangle<int> box;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), colour, 12))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    box = any ? box.getUnion (pixel) : pixel;
                    any = true;
                }

        return box;
    }

    juce::PluginDescription makeDescription (const juce::String& format, const juce::String& name, int uid)
    {
        juce::PluginDescription d;
        d.pluginFormatName = format;
        d.name = name;
        d.manufacturerName = "Quorvelle Tests";
        d.fileOrIdentifier = "/plugins/" + name + "." + format.toLowerCase();
        d.uniqueId = uid;
        d.deprecatedUid = uid;
        return d;
    }

    class PluginThumbnailTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            FilterManager::getInstance()->knownPluginList.clear();
            PluginThumbnailImages::getPluginImagesFolder().deleteRecursively();
            library = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();
        }

        void TearDown() override
        {
            library.reset();
            FilterManager::getInstance()->knownPluginList.clear();
            DefaultSchemeAppTest::TearDown();
        }

        PluginLibrary& getLibrary()     { return library->get(); }

        /** Makes the plug-in known, so that the library has an entry for it. */
        juce::ValueTree addToLibrary (const juce::PluginDescription& d)
        {
            FilterManager::getInstance()->knownPluginList.addType (d);
            const auto key = PluginLibrary::getPluginKey (d);
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return getLibrary().findPlugin (key).isValid(); }));
            return getLibrary().findPlugin (key);
        }

        std::unique_ptr<juce::SharedResourcePointer<PluginLibrary>> library;
    };
}

//==============================================================================
TEST (PluginThumbnailImages, StoredPicturesJustFitIntoTheLargestSizeWithTheirProportions)
{
    struct Case { int width, height; juce::Rectangle<int> stored; };
    const Case cases[] = {
        { 300, 200,   { 512, 341 } },      // enlarged
        { 1024, 2048, { 256, 512 } },      // reduced, the height limits
        { 512, 512,   { 512, 512 } },
        { 2000, 100,  { 512, 25 } },       // the width limits
        { 7, 3,       { 512, 219 } },
        { 0, 100,     {} },
        { 100, 0,     {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (PluginThumbnailImages::getStoredSize (c.width, c.height), c.stored) << c.width << " x " << c.height;
}

TEST (PluginThumbnailImages, TheCropRemovesTheTitleBarAndTheBorderAtTheDisplayScale)
{
    struct Case { int width, height; double scale; juce::Rectangle<int> kept; };
    const Case cases[] = {
        { 330, 231, 1.0, { 1, 27, 328, 203 } },
        { 100, 80,  2.0, { 2, 54, 96, 24 } },     // 2 from the left, 54 from the top
        { 100, 80,  1.5, { 2, 41, 96, 37 } },     // 1.5 rounds to 2, 39 stays
        { 100, 28,  1.0, {} },                    // only the title bar and border
        { 2, 100,   1.0, {} },                    // only the border
    };

    for (auto& c : cases)
    {
        // Each pixel's colour tells where it came from.
        juce::Image picture (juce::Image::ARGB, c.width, c.height, true);

        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) y, 0x80));

        const auto cropped = PluginThumbnailImages::cropWindowSnapshot (picture, c.scale);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " + juce::String (c.scale));

        if (c.kept.isEmpty())
        {
            EXPECT_FALSE (cropped.isValid());
            continue;
        }

        ASSERT_TRUE (cropped.isValid());
        EXPECT_EQ (cropped.getBounds(), c.kept.withZeroOrigin());
        EXPECT_EQ (cropped.getPixelAt (0, 0), picture.getPixelAt (c.kept.getX(), c.kept.getY()));
        EXPECT_EQ (cropped.getPixelAt (c.kept.getWidth() - 1, c.kept.getHeight() - 1),
                   picture.getPixelAt (c.kept.getRight() - 1, c.kept.getBottom() - 1));
    }

    EXPECT_FALSE (PluginThumbnailImages::cropWindowSnapshot ({}, 1.0).isValid());
}

TEST_F (PluginThumbnailTest, ASavedPictureIsScaledStoredUnderItsKeyAndRecordedAsTheEntrysIcon)
{
    const auto d = makeDescription ("VST3", "Squasher", 0x1234);
    auto entry = addToLibrary (d);
    ASSERT_TRUE (entry.isValid());

    const auto path = PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (300, 200, { 30, 20 }));
    const juce::File expectedFile = PluginThumbnailImages::getPluginImagesFolder()
                                        .getChildFile (juce::File::createLegalFileName (d.createIdentifierString()) + ".png");
    ASSERT_EQ (path, expectedFile.getFullPathName());
    EXPECT_EQ (entry[ModelIds::icon].toString(), path);

    // 300 × 200 enlarged to 512 × 341: the mark at (30, 20) lands at (51, 34), 17 wide.
    const auto stored = juce::ImageFileFormat::loadFrom (expectedFile);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (512, 341));
    const auto mark = boxOf (stored, markColour);
    EXPECT_NEAR (mark.getX(), 51, 1);
    EXPECT_NEAR (mark.getY(), 34, 1);
    EXPECT_NEAR (mark.getWidth(), 17, 2);

    EXPECT_EQ (PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (d)), expectedFile);

    // A second picture replaces the first in the same file.
    EXPECT_EQ (PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (1024, 2048, { 0, 0 })), path);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (expectedFile).getBounds(), juce::Rectangle<int> (256, 512));
    EXPECT_EQ (PluginThumbnailImages::getPluginImagesFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PluginThumbnailTest, APictureIsFoundByItsIconOrByItsFileAndAPluginWithoutEntryStillGetsOne)
{
    // Not in the library: the picture is written and found by its name only.
    const auto loose = makeDescription ("LV2", "Loose", 7);
    const auto loosePath = PluginThumbnailImages::savePluginImage (getLibrary(), loose, makePicture (64, 64, { 5, 5 }));
    ASSERT_TRUE (juce::File (loosePath).existsAsFile());
    EXPECT_EQ (PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (loose)).getFullPathName(), loosePath);

    // An entry without an icon whose file exists gets the file as its icon when asked.
    const auto d = makeDescription ("VST3", "Later", 9);
    PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (64, 64, { 5, 5 }));
    auto entry = addToLibrary (d);
    ASSERT_FALSE (entry.hasProperty (ModelIds::icon));
    const auto file = PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (d));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (entry[ModelIds::icon].toString(), file.getFullPathName());

    // An icon whose file has gone is still the answer; no file in the folder: the
    // folder's name for it, and no icon is written.
    file.deleteFile();
    EXPECT_EQ (PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (d)), file);

    const auto none = makeDescription ("VST3", "Never", 11);
    auto noneEntry = addToLibrary (none);
    const auto noneFile = PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (none));
    EXPECT_FALSE (noneFile.exists());
    EXPECT_EQ (noneFile.getParentDirectory(), PluginThumbnailImages::getPluginImagesFolder());
    EXPECT_FALSE (noneEntry.hasProperty (ModelIds::icon));
}

TEST_F (PluginThumbnailTest, LookingUpAPictureWithoutStoringItChangesNoEntryAndIgnoresARelativeIcon)
{
    const auto d = makeDescription ("VST3", "Looked Up", 13);
    const auto key = PluginLibrary::getPluginKey (d);
    PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (32, 32, { 2, 2 }));
    const auto stored = PluginThumbnailImages::getDefaultImageFile (key);
    ASSERT_TRUE (stored.existsAsFile());

    // An entry without an icon: the folder's file is found and the entry stays as it was.
    auto entry = addToLibrary (d);
    EXPECT_EQ (PluginThumbnailImages::findPluginImageFile (getLibrary(), key), stored);
    EXPECT_FALSE (entry.hasProperty (ModelIds::icon));

    // A relative "icon" (a hand-edited library) is not read from the working folder, by
    // either lookup.
    entry.setProperty (ModelIds::icon, "pictures/other.png", nullptr);
    EXPECT_EQ (PluginThumbnailImages::findPluginImageFile (getLibrary(), key), stored);
    EXPECT_EQ (PluginThumbnailImages::getPluginImageFile (getLibrary(), key), stored);
    EXPECT_EQ (entry[ModelIds::icon].toString(), "pictures/other.png");

    // A full path is the answer, whether or not its file exists.
    const auto elsewhere = stored.getSiblingFile ("elsewhere.png");
    entry.setProperty (ModelIds::icon, elsewhere.getFullPathName(), nullptr);
    EXPECT_EQ (PluginThumbnailImages::findPluginImageFile (getLibrary(), key), elsewhere);
}

TEST_F (PluginThumbnailTest, KeysWithDotsOrSlashesMakeFilesInsideTheImageFolder)
{
    struct Case { const char* name; };
    const Case cases[] = { { "Squasher 1.5" }, { "../../escape" }, { "a/b\\c:d" }, { "..." } };

    for (auto& c : cases)
    {
        const auto d = makeDescription ("VST3", c.name, 3);
        const auto path = PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (20, 20, { 0, 0 }));
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (path.isNotEmpty());

        const juce::File file (path);
        EXPECT_EQ (file.getParentDirectory(), PluginThumbnailImages::getPluginImagesFolder());
        EXPECT_TRUE (file.getFileName().endsWith (".png"));
        EXPECT_EQ (PluginThumbnailImages::getPluginImageFile (getLibrary(), PluginLibrary::getPluginKey (d)), file);
    }

    // A version number in the key stays in the file's name.
    const auto versioned = makeDescription ("VST3", "Squasher 1.5", 3);
    EXPECT_TRUE (PluginThumbnailImages::getDefaultImageFile (PluginLibrary::getPluginKey (versioned)).getFileName().contains ("Squasher 1.5"));
}

TEST_F (PluginThumbnailTest, NoPictureOrAFailedWriteStoresNothingAndKeepsTheOldPicture)
{
    const auto d = makeDescription ("VST3", "Blocked", 5);
    auto entry = addToLibrary (d);
    EXPECT_EQ (PluginThumbnailImages::savePluginImage (getLibrary(), d, {}), juce::String());
    EXPECT_EQ (PluginThumbnailImages::getPluginImagesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A folder where the picture should go cannot be replaced: the failure is reported
    // and logged, the folder and the entry stay as they were.
    const auto target = PluginThumbnailImages::getDefaultImageFile (PluginLibrary::getPluginKey (d));
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("keep").replaceWithText ("x"));

    EXPECT_EQ (PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (40, 40, { 0, 0 })), juce::String());
    EXPECT_TRUE (target.getChildFile ("keep").existsAsFile());
    EXPECT_FALSE (entry.hasProperty (ModelIds::icon));
    EXPECT_TRUE (log->getLines().joinIntoString ("\n").contains ("*** ERROR: The plugin image could not be written"));

    // No temporary file is left beside it.
    EXPECT_EQ (PluginThumbnailImages::getPluginImagesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==============================================================================
namespace
{
    class PluginThumbCacheTest  : public PluginThumbnailTest
    {
    protected:
        /** A stored picture for the key of the name, as the snapshots store them. */
        juce::String storePicture (const juce::String& name, int width, int height, juce::Point<int> mark)
        {
            const auto d = makeDescription ("VST3", name, 21);
            PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (width, height, mark));
            return PluginLibrary::getPluginKey (d);
        }

        static bool loaded (PluginThumbComponent& view)
        {
            return view.getThumb() != nullptr && view.getThumb()->isLoaded && view.getSpinner() == nullptr;
        }

        static std::unique_ptr<PluginThumbComponent> makeView (const juce::String& id, int width, int height)
        {
            auto view = std::make_unique<PluginThumbComponent>();
            view->idString = id;
            view->setSize (width, height);
            view->updateThumb();
            return view;
        }

        static juce::Image paint (PluginThumbComponent& view)
        {
            return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        }
    };
}

TEST_F (PluginThumbCacheTest, ViewsOfOnePluginAtOneSizeShareOnePictureFittedAndCentred)
{
    // 512 × 256 stored (the 200 × 100 picture enlarged); the mark at (20, 10) → (51, 25).
    const auto id = storePicture ("Wide", 200, 100, { 20, 10 });

    auto a = makeView (id, 100, 100);
    auto b = makeView (id, 100, 100);
    auto c = makeView (id, 80, 60);
    ASSERT_TRUE (a->getSpinner() != nullptr || loaded (*a));

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*a) && loaded (*b) && loaded (*c); }));
    EXPECT_EQ (a->getThumb(), b->getThumb());
    EXPECT_NE (a->getThumb(), c->getThumb());

    // Fitted into 100 × 100: 100 × 50, centred, transparent above and below.
    const auto& image = a->getThumb()->image;
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (100, 100));
    EXPECT_EQ (boxOf (image, fieldColour), juce::Rectangle<int> (0, 25, 100, 50));
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
    EXPECT_EQ (juce::Point<float>().transformedBy (a->getThumb()->placement), juce::Point<float> (0.0f, 25.0f));

    const auto mark = boxOf (image, markColour);
    EXPECT_NEAR (mark.getX(), 10, 1);
    EXPECT_NEAR (mark.getY(), 30, 1);
    EXPECT_EQ (c->getThumb()->image.getBounds(), juce::Rectangle<int> (80, 60));

    // Shown: the image view, shrunk to 90 % about its centre while not highlighted.
    EXPECT_TRUE (a->getImageView().isVisible());
    // 100 × 50 at 90 %: 90 × 45 from (5, 27.5); the rows at its edges are blended.
    const auto shown = boxOf (paint (*a), fieldColour);
    EXPECT_NEAR (shown.getX(), 5, 1);
    EXPECT_NEAR (shown.getRight(), 95, 1);
    EXPECT_NEAR (shown.getY(), 27.5, 1);
    EXPECT_NEAR (shown.getBottom(), 72.5, 1);

    a->isHighlighted = true;
    a->resized();
    EXPECT_EQ (boxOf (paint (*a), fieldColour).getWidth(), 100);
}

TEST_F (PluginThumbCacheTest, APluginWithoutPictureEndsLoadedWithNothingAndAnEmptyViewAsksForNothing)
{
    auto none = makeView ("VST3-Nothing-1-2", 50, 40);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*none); }));
    EXPECT_FALSE (none->getThumb()->image.isValid());
    EXPECT_TRUE (none->getThumb()->placement.isIdentity());
    EXPECT_TRUE (none->getImageView().isVisible());
    EXPECT_FALSE (none->getImageView().getImage().isValid());

    const auto entries = PluginThumbCache::getInstance()->getNumEntries();

    for (auto [w, h] : { std::pair<int, int> { 0, 40 }, { 40, 0 }, { -3, 10 } })
    {
        auto empty = makeView (storePicture ("Empty", 20, 20, {}), w, h);
        EXPECT_EQ (empty->getThumb(), nullptr);
        EXPECT_EQ (empty->getSpinner(), nullptr);
        EXPECT_FALSE (empty->getImageView().isVisible());
    }

    EXPECT_EQ (PluginThumbCache::getInstance()->getNumEntries(), entries);
}

TEST_F (PluginThumbCacheTest, AResizeAsksForANewPictureAndTheOldEntryIsPurgedAfterItsLastViewLetsGo)
{
    const auto id = storePicture ("Zoomed", 100, 100, { 0, 0 });

    // The entries of earlier views are purged first, so that only this test's count.
    PluginThumbCache::getInstance()->timerCallback();
    auto view = makeView (id, 60, 60);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*view); }));
    const std::weak_ptr<PluginThumb> before = view->getThumb();
    const auto entries = PluginThumbCache::getInstance()->getNumEntries();

    // Zoomed: a new record, loaded in turn; the old one dies with its last holder.
    view->setSize (120, 120);
    EXPECT_NE (view->getThumb(), before.lock());
    EXPECT_EQ (view->getThumb()->area, juce::Rectangle<int> (120, 120));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*view); }));
    EXPECT_TRUE (before.expired());
    EXPECT_EQ (PluginThumbCache::getInstance()->getNumEntries(), entries + 1);

    // The dead entry goes with the purge a few seconds later.
    EXPECT_TRUE (PluginThumbCache::getInstance()->isPurgePending());
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return PluginThumbCache::getInstance()->getNumEntries() == entries; },
                                           PluginThumbCache::purgeDelayMs + 2000));

    // The live one is still shared.
    auto second = makeView (id, 120, 120);
    EXPECT_EQ (second->getThumb(), view->getThumb());
}

TEST_F (PluginThumbCacheTest, RequestsThatArriveWhileTheLoaderRunsAreAllLoaded)
{
    std::vector<juce::String> ids;

    for (int i = 0; i < 6; ++i)
        ids.push_back (storePicture ("Many " + juce::String (i), 400, 300, { i * 10, i * 10 }));

    std::vector<std::unique_ptr<PluginThumbComponent>> views;

    // Requests keep coming, at many sizes, as the loader works on the earlier ones.
    for (int round = 0; round < 10; ++round)
    {
        for (auto& id : ids)
            views.push_back (makeView (id, 40 + round, 30 + round));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        return std::all_of (views.begin(), views.end(), [] (auto& v) { return loaded (*v); });
    }, 20000));

    for (auto& v : views)
        EXPECT_TRUE (v->getThumb()->image.isValid()) << v->idString;

    EXPECT_TRUE (quorvelle_test::pumpUntil ([] { return ! PluginThumbCache::getInstance()->isLoading(); }));
}

TEST_F (PluginThumbCacheTest, TheFormatBadgeShowsOnlyWhileHighlightedInTheCornerOfThePicture)
{
    const auto& graphics = PredefinedGraphics::getInstance();
    struct Case { const char* id; const juce::Drawable* badge; };
    const Case cases[] = {
        { "AudioUnit-Filter-aufx", graphics.audioUnitBadge.get() },
        { "VST3-Squasher-1234-5678", graphics.vst3Badge.get() },
        { "VST-Old-1-2", graphics.vstBadge.get() },
        { "LV2-Balance-1-2", nullptr },
        { "vst3-lower-1-2", nullptr },
    };

    for (auto& c : cases)
        EXPECT_EQ (PluginThumbComponent::getBadgeFor (c.id), c.badge) << c.id;

    // A picture fitted into 100 × 100 (100 × 50 at y 25): the badge at its corner.
    const auto d = makeDescription ("VST3", "Badged", 31);
    PluginThumbnailImages::savePluginImage (getLibrary(), d, makePicture (200, 100, { 180, 80 }));
    auto view = makeView (PluginLibrary::getPluginKey (d), 100, 100);
    ASSERT_TRUE (view->idString.startsWith ("VST3"));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*view); }));

    EXPECT_TRUE (view->getBadgeArea().isEmpty());
    const auto plain = paint (*view);

    view->isHighlighted = true;
    view->resized();
    EXPECT_EQ (view->getBadgeArea(), juce::Rectangle<int> (0, 25, 24, 24));

    // The box is dark over the picture, with the badge drawn in it.
    const auto badged = paint (*view);
    const auto boxColour = schemeColours.dark.withAlpha ((juce::uint8) 0xb3);
    EXPECT_TRUE (coloursMatch (badged.getPixelAt (1, 26), fieldColour.overlaidWith (boxColour), 12))
        << describe (badged.getPixelAt (1, 26)) << " against " << describe (fieldColour.overlaidWith (boxColour));
    EXPECT_TRUE (coloursMatch (plain.getPixelAt (50, 50), fieldColour, 12));
    int inked = 0;

    for (int y = 27; y < 47; ++y)
        for (int x = 2; x < 22; ++x)
            inked += coloursMatch (badged.getPixelAt (x, y), fieldColour.overlaidWith (boxColour), 30) ? 0 : 1;

    EXPECT_GT (inked, 20);

    // Without a picture (identity placement) on a 20 × 10 view: the box is the view.
    auto small = makeView ("VST3-NoPicture-1-2", 20, 10);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*small); }));
    small->isHighlighted = true;
    small->resized();
    EXPECT_EQ (small->getBadgeArea(), juce::Rectangle<int> (20, 10));

    auto other = makeView ("LV2-NoBadge-1-2", 40, 40);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*other); }));
    other->isHighlighted = true;
    other->resized();
    EXPECT_TRUE (other->getBadgeArea().isEmpty());
}

TEST_F (PluginThumbCacheTest, AViewDeletedWhileItsPictureLoadsIsNeverCalled)
{
    std::vector<juce::String> ids;

    for (int i = 0; i < 4; ++i)
        ids.push_back (storePicture ("Gone " + juce::String (i), 512, 512, { 0, 0 }));

    // Views that come and go before their pictures arrive: nothing reaches a dead one.
    for (int round = 0; round < 20; ++round)
        for (auto& id : ids)
            makeView (id, 30 + round, 30 + round).reset();

    auto last = makeView (ids.front(), 90, 90);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return loaded (*last); }, 20000));
}
