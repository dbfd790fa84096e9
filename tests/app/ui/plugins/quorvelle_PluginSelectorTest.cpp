// The plug-in selector panel: its layout, zoom, search and keys (on a display, what is
// typed while it is open goes to its search box), its rows and tiles, the edit window
// that shows and deletes it, and the plug-ins that its drags and the new-plug-in drag
// make in a real edit.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_InProcessDisplay.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"
#include "../settings/quorvelle_SettingsTestSupport.h"
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <ui/plugins/PluginChooser.h>
#include <ui/plugins/PluginSelector.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/plugins/PluginThumbnailImages.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/transport/MasterFilterChain.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PredefinedGraphics.h>

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using Row = PluginSelector::PluginListModel::RowComponent;
    using SelectorTile = PluginSelector::PluginListModel::Thumbnail;

    // Identifies the LV2 plug-in to scan for. Both tests that use it cope with a machine that
    // lacks it: one skips itself, the other leaves out that single case.
    constexpr const char* selectorLspEqualiserURI = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

    /** A folder of types named "Type 0", "Type 1", … (built-in kind, type "volume"). */
    std::unique_ptr<FilterSubset> makeFolder (int numTypes)
    {
        // The sub-items are added as raw pointers, and the arrays that flattenTree returns point
        // at these same objects. Whoever keeps such an array or a tile made from it must therefore
        // keep the returned folder alive as well.
        auto root = std::make_unique<FilterSubset> ("Plugins");

        for (int i = 0; i < numTypes; ++i)
        {
            juce::PluginDescription d;
            d.name = "Type " + juce::String (i);
            // Identifiers count from one while names count from zero, so "Type 0" gets
            // "1_qvlbuiltin". No two types of a folder share an identifier.
            d.fileOrIdentifier = juce::String (i + 1) + "_qvlbuiltin";
            root->addSubItem (new FilterType (d, "volume", false));
        }

        return root;
    }

    // Reads the list model's filtered array rather than the tiles, so it tells what the search let
    // through, in order, even for rows that are scrolled away or that the list never built.
    juce::StringArray shownNames (PluginSelector& s)
    {
        juce::StringArray names;

        for (auto* t : s.listModel->types)
            names.add (t->description.name);

        return names;
    }

    class PluginSelectorTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            // The known plug-ins are reached through a global accessor, not through the fixture,
            // so they would carry over from one test to the next. Emptying the list here means
            // that a tree built later holds no external plug-ins but those the test itself scans.
            quorvelle_test::filterManager().knownPluginList.clear();
        }

        void TearDown() override
        {
            quorvelle_test::filterManager().knownPluginList.clear();
            DefaultSchemeAppTest::TearDown();
        }
    };
}

//==============================================================================
TEST_F (PluginSelectorTest, TheHeaderPlacesItsControlsAndTheListTakesTheRest)
{
    // The size given to the panel, then the bounds expected of each control, all relative to the
    // panel.
    struct Case { int w, h; juce::Rectangle<int> close, search, slider, list; };

    // The header is 40 high, or the whole panel if that is less. The close button is inset by 3,
    // so 40 - 6 = 34 high, or 20 - 6 = 14 in the last case. The search box keeps its 150 x 30 and
    // stays centred even when it doesn't fit: (20 - 150) / 2 = -65 across, (20 - 30) / 2 = -5
    // down. The list gets what is below the header and shrinks to no height rather than a negative
    // one.
    const Case cases[] =
    {
        { 600, 400, { 3, 3, 24, 34 }, { 225, 5, 150, 30 }, { 500, 8, 100, 24 }, { 0, 40, 600, 360 } },
        { 20,  300, { 3, 3, 14, 34 }, { -65, 5, 150, 30 }, { -30, 8, 100, 24 }, { 0, 40, 20, 260 } },
        { 300, 20,  { 3, 3, 24, 14 }, { 75, -5, 150, 30 }, { 200, -2, 100, 24 }, { 0, 20, 300, 0 } },
    };

    for (auto& c : cases)
    {
        PluginSelector s (makeFolder (3));
        s.setSize (c.w, c.h);
        EXPECT_EQ (s.closeButton.getBounds(), c.close) << c.w << "x" << c.h;
        EXPECT_EQ (s.searchBox.getBounds(), c.search) << c.w << "x" << c.h;
        EXPECT_EQ (s.zoomSlider.getBounds(), c.slider) << c.w << "x" << c.h;
        EXPECT_EQ (s.list.getBounds(), c.list) << c.w << "x" << c.h;
    }

    // The label sits left of the slider.
    PluginSelector s (makeFolder (3));
    s.setSize (600, 400);
    EXPECT_EQ (s.sizeLabel.getText(), "Size:");
    EXPECT_EQ (s.sizeLabel.getRight(), s.zoomSlider.getX());
    EXPECT_EQ (s.sizeLabel.getY(), s.zoomSlider.getY());
}

TEST_F (PluginSelectorTest, TilesFillRowsOfTheListWidthOverTheTileSize)
{
    // Set before the selectors are built, so that they start with 100-pixel tiles instead of the
    // default 200.
    UserSettings::getInstance().setString (PluginSelector::zoomSettingName, "100");

    struct Case { int width, numTypes; int rows, lastRowTiles, tileWidth; };

    // The columns are the width over the tile size, rounded down, and the tiles then share the
    // width evenly. At 350 that is 3 columns of 350 / 3 = 116 pixels, and 7 types need 3 rows with
    // 1 tile in the last. At 1000 there is room for 10 columns, so 4 types make one row and each
    // is still 1000 / 10 = 100 wide, not stretched to 250.
    const Case cases[] =
    {
        { 350, 7, 3, 1, 116 },      // 3 columns; the last row keeps the full rows' tile width
        { 350, 6, 2, 3, 116 },
        { 1000, 4, 1, 4, 100 },
        { 99, 7, 0, 0, 0 },         // not even one column: no rows at all
    };

    for (auto& c : cases)
    {
        PluginSelector s (makeFolder (c.numTypes));
        s.setSize (c.width, 400);
        ASSERT_EQ (s.listModel->getNumRows(), c.rows) << c.width << " " << c.numTypes;
        EXPECT_EQ (s.list.getRowHeight(), 100);

        // Without rows there is no row component to ask for, and the checks below would fail on a
        // null row.
        if (c.rows == 0)
            continue;

        auto* last = dynamic_cast<Row*> (s.list.getComponentForRowNumber (c.rows - 1));
        ASSERT_NE (last, nullptr);
        EXPECT_EQ (last->getNumThumbnails(), c.lastRowTiles);
        EXPECT_EQ (last->getThumbnail (0)->getWidth(), c.tileWidth);
        // The first tile of the last row has the index of all the tiles in the rows above. With 7
        // types at 350 wide this is 2 * 3 = 6, so "Type 6"; with 6 types it is 1 * 3, so "Type 3".
        EXPECT_EQ (last->getThumbnail (0)->getType()->description.name, "Type " + juce::String ((c.rows - 1) * (c.width / 100)));
    }

    // Widening the narrow list brings the rows back.
    PluginSelector s (makeFolder (7));
    // 50 / 100 gives no column, which must neither divide by zero nor leave the list stuck at no
    // rows. 250 / 100 gives 2 columns, and 7 types over 2 columns round up to 4 rows.
    s.setSize (50, 400);
    EXPECT_EQ (s.listModel->getNumRows(), 0);
    s.setSize (250, 400);
    EXPECT_EQ (s.listModel->getNumRows(), 4);
}

TEST_F (PluginSelectorTest, TheZoomIsStoredAndKeepsTheScrolledPlaceInView)
{
    {
        // This selector lives in a block of its own, so it is gone before the setting is written
        // by hand for the second half of the test.
        PluginSelector s (makeFolder (3));
        EXPECT_EQ (s.zoomSlider.getValue(), 200.0);
        EXPECT_EQ (s.list.getRowHeight(), 200);
        EXPECT_EQ (UserSettings::getInstance().getString (PluginSelector::zoomSettingName), "200");

        // The synchronous notification runs the slider's listener before setValue returns. The
        // setting, the model and the row height can thus be checked at once, without running the
        // message loop.
        s.zoomSlider.setValue (40.0, juce::sendNotificationSync);
        EXPECT_EQ (UserSettings::getInstance().getString (PluginSelector::zoomSettingName), "40");
        EXPECT_EQ (s.listModel->thumbSize, 40);
        EXPECT_EQ (s.list.getRowHeight(), 40);

        // The slider's range: 40 to 500.
        s.zoomSlider.setValue (1000.0, juce::sendNotificationSync);
        EXPECT_EQ (UserSettings::getInstance().getString (PluginSelector::zoomSettingName), "500");
    }

    // 100 types at 100 pixels in a 400-wide list: 25 rows, scrolled half-way.
    UserSettings::getInstance().setString (PluginSelector::zoomSettingName, "100");
    PluginSelector s (makeFolder (100));
    // The header takes 40 of the 440, which leaves the list 400 high. The 10 pixels of extra width
    // leave the column count at 4 for 100-pixel tiles. The 25 rows are 2500 high, so there are
    // 2500 - 400 = 2100 pixels to scroll.
    s.setSize (410, 440);
    auto* vp = s.list.getViewport();
    // The scrolled place as a fraction of the way down, since pixel positions can't be compared
    // between zooms. If everything fits there is nothing to divide by, and the -1 makes the
    // comparison with 0.5 fail instead of passing by chance.
    const auto relativePlace = [vp]
    {
        const int range = vp->getViewedComponent()->getHeight() - vp->getViewHeight();
        return range > 0 ? vp->getViewPositionY() / (double) range : -1.0;
    };

    const int range = vp->getViewedComponent()->getHeight() - vp->getViewHeight();
    ASSERT_GT (range, 0);
    vp->setViewPosition (0, range / 2);

    // Each zoom starts from where the one before left the list, so drift would add up. The content
    // changes a lot: at 200 there are 2 columns and 50 rows, 10000 pixels high, while at 50 there
    // are 8 columns and 13 rows, only 650 high. There the 0.05 allowed is about 12 of the 250
    // pixels of scroll range.
    for (double zoom : { 200.0, 50.0, 120.0 })
    {
        s.zoomSlider.setValue (zoom, juce::sendNotificationSync);
        EXPECT_NEAR (relativePlace(), 0.5, 0.05) << zoom;
    }
}

TEST_F (PluginSelectorTest, TheSearchKeepsTypesWhoseNameOrMakerHoldsTheText)
{
    auto root = std::make_unique<FilterSubset> ("Plugins");
    // A plain pointer is kept so that types can still be put into the folder once it hangs in the
    // tree.
    auto* folder = new FilterSubset ("Effects");
    root->addSubItem (folder);

    struct Plugin { const char* name; const char* maker; };

    for (auto p : { Plugin { "Compressor", "Studio" }, Plugin { "Echo", "Acompany" }, Plugin { "Reverb", "Studio" } })
    {
        juce::PluginDescription d;
        d.name = p.name;
        d.manufacturerName = p.maker;
        d.pluginFormatName = "LV2";
        d.fileOrIdentifier = juce::String ("urn:") + p.name;
        folder->addSubItem (new FilterType (d, "vst", true));
    }

    // Put beside the folder rather than in it, and after it, so that the expected order shows
    // whether the walk finishes a folder before it goes on to the folder's next sibling.
    juce::PluginDescription top;
    top.name = "Gate";
    root->addSubItem (new FilterType (top, "gate", false));

    PluginSelector s (std::move (root));
    s.setSize (800, 600);

    // Folders are walked depth first, in the tree's order.
    EXPECT_EQ (shownNames (s), juce::StringArray ({ "Compressor", "Echo", "Reverb", "Gate" }));

    struct Case { const char* text; juce::StringArray shown; };

    // "comp" finds the Compressor by its name and the Echo by its maker, "Acompany", so a match
    // may lie in the middle of a word. "STUDIO" shows that case is ignored. An empty text lets
    // everything through again.
    for (auto& c : { Case { "comp", { "Compressor", "Echo" } }, Case { "STUDIO", { "Compressor", "Reverb" } },
                     Case { "zzz", {} }, Case { "", { "Compressor", "Echo", "Reverb", "Gate" } } })
    {
        s.filterBySearchText (c.text);
        EXPECT_EQ (shownNames (s), c.shown) << c.text;
        // At 800 wide the default 200-pixel tiles make 4 columns, so even all four types fit in
        // one row. Only a search without a match leaves no row.
        EXPECT_EQ (s.listModel->getNumRows(), c.shown.isEmpty() ? 0 : 1) << c.text;
    }

    // The row already shown takes the new types even though its range is the same.
    s.filterBySearchText ("reverb");
    auto* row = dynamic_cast<Row*> (s.list.getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (row->getNumThumbnails(), 1);
    EXPECT_EQ (row->getThumbnail (0)->getType()->description.name, "Reverb");
}

TEST_F (PluginSelectorTest, RowsReuseTheirTilesAndOnlyAForcedRefreshTakesNewTypes)
{
    // Both folders have to outlive the row, whose tiles point at their types. The two have the
    // same names, so the checks below compare pointers to tell which folder a tile shows.
    auto first = makeFolder (5), second = makeFolder (5);
    auto types = PluginSelector::flattenTree (*first);

    // The row refers to this very array and doesn't copy it. That is why assigning to the array
    // further down changes what the row can show, and why the array must outlive the row.
    Row row (types);
    row.setSize (400, 100);

    // A range partly beyond the list: tiles for the types that exist, at the full rows' width.
    row.setRange (3, 7, false);
    ASSERT_EQ (row.getNumThumbnails(), 2);
    EXPECT_EQ (row.getThumbnail (0)->getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (row.getThumbnail (1)->getBounds(), juce::Rectangle<int> (100, 0, 100, 100));

    row.setRange (0, 4, false);
    ASSERT_EQ (row.getNumThumbnails(), 4);
    auto* kept = row.getThumbnail (0);

    // The range stays 0 to 4 while the types under it are exchanged. Without the force flag the
    // row sees an unchanged range and keeps its old types. With it the same tile objects are given
    // the new ones, which is what the kept pointer shows.
    types = PluginSelector::flattenTree (*second);
    row.setRange (0, 4, false);
    EXPECT_EQ (row.getThumbnail (0)->getType(), first->getSubItem (0));
    row.setRange (0, 4, true);
    EXPECT_EQ (row.getThumbnail (0), kept);
    EXPECT_EQ (row.getThumbnail (0)->getType(), second->getSubItem (0));

    // A shorter range drops the tiles it no longer needs, and the one that is left takes the whole
    // width, 400 / 1.
    row.setRange (0, 1, false);
    EXPECT_EQ (row.getNumThumbnails(), 1);
    EXPECT_EQ (row.getThumbnail (0)->getWidth(), 400);
}

TEST_F (PluginSelectorTest, TilesShowIconsForRacksAndBuiltInsAndAQuestionMarkForPlugins)
{
    struct Case { const char* typeName; bool external; const char* format; bool icon; };

    juce::OwnedArray<FilterType> types;
    auto& graphics = PredefinedGraphics::getInstance();

    // Being external doesn't by itself mean a question mark: the last case is an external type
    // too, but its format is the internal one and so it gets an icon.
    for (auto c : { Case { "rack", false, "", true }, Case { "volume", false, "", true },
                    Case { "vst", true, "LV2", false }, Case { "vst", true, "QuorvelleInternal", true } })
    {
        juce::PluginDescription d;
        d.name = "Name";
        d.pluginFormatName = c.format;
        auto* type = types.add (new FilterType (d, c.typeName, c.external));

        SelectorTile tile;
        tile.setType (type);
        tile.setSize (120, 100);
        EXPECT_EQ (tile.getPlaceholderIcon() != nullptr, c.icon) << c.typeName << " " << c.format;

        if (c.icon && juce::String (c.typeName) != "rack")
        {
            EXPECT_EQ (dynamic_cast<const juce::DrawableComposite*> (tile.getPlaceholderIcon()) != nullptr,
                       dynamic_cast<const juce::DrawableComposite*> (graphics.logoGrey.get()) != nullptr);
        }

        // Painted on black: without an icon the faint "?" fills the middle, with one the
        // icon does; the name is drawn near the bottom either way.
        juce::Image image (juce::Image::ARGB, 120, 100, true);
        {
            // The graphics context ends with this block, so the drawing is complete before the
            // pixels are read.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            tile.paint (g);
        }

        // The middle is counted from a brightness of just 0.02, since the "?" is faint on the
        // black. The strip with the name further down asks for 0.5, so that only properly drawn
        // text counts.
        int lit = 0;

        for (int y = 20; y < 70; ++y)
            for (int x = 30; x < 90; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.02f)
                    ++lit;

        EXPECT_GT (lit, 0) << c.typeName << " " << c.format;

        int nameLit = 0;

        for (int y = 82; y < 95; ++y)
            for (int x = 40; x < 80; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++nameLit;

        EXPECT_GT (nameLit, 0) << c.typeName;
    }
}

TEST_F (PluginSelectorTest, AnExternalPluginsTileShowsItsStoredPictureInsteadOfTheQuestionMark)
{
    juce::PluginDescription d;
    d.name = "Pictured";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/plugins/Pictured.vst3";
    d.uniqueId = 21;

    // Holds the shared library for the whole test, so the picture is stored in the same object
    // that other holders of the shared pointer in this process get.
    juce::SharedResourcePointer<PluginLibrary> library;
    juce::Image picture (juce::Image::ARGB, 200, 100, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    // The picture is stored under the plug-in's description before the tile is given the type, so
    // that it is there when the tile's view looks for it by the plug-in's key.
    ASSERT_TRUE (PluginThumbnailImages::savePluginImage (*library, d, picture).isNotEmpty());

    FilterType type (d, "vst", true);
    SelectorTile tile;
    tile.setSize (120, 100);
    tile.setType (&type);
    const auto& view = tile.getThumbComponent();
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.idString, PluginLibrary::getPluginKey (d));

    // The picture leaves room for one line of text under it.
    const int fontHeight = (int) tile.getFont().getHeight();
    // A margin of 2 all round gives 120 - 4 = 116 across. Downwards the line of text and a gap of
    // 2 come off as well: with a font 12 high that is 100 - 4 - 12 - 2 = 82.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (2, 2, 116, 100 - 4 - fontHeight - 2));

    // What the tile is asked to draw anew while the picture arrives: the whole place of
    // the picture, margins included, so the "?" under it goes everywhere.
    struct RepaintRecorder  : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                                  { areas.add ({ 0, 0, 1 << 20, 1 << 20 }); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override   { areas.add (area); return true; }
        void releaseResources() override {}
        juce::RectangleList<int> areas;
    };

    // The tile takes ownership of the recorder. The raw pointer is good until the cached image is
    // set back to null, which deletes the recorder, so its areas have to be read before that.
    auto* recorder = new RepaintRecorder();
    // A hidden component ignores repaint requests, and the recorder would then see nothing.
    tile.setVisible (true);
    tile.setCachedComponentImage (recorder);
    ASSERT_TRUE (dispatchUntil ([&] { return view.getThumb() != nullptr && view.getThumb()->isLoaded; }, 5000));
    // The condition is never met, so this just runs the message loop for 50 ms and lets repaints
    // that follow the loading arrive.
    dispatchUntil ([] { return false; }, 50);
    EXPECT_TRUE (recorder->areas.containsRectangle (view.getBounds())) << recorder->areas.getBounds().toString();
    tile.setCachedComponentImage (nullptr);

    // The tile's own drawing leaves the middle to the picture: no "?" any more.
    juce::Image own (juce::Image::ARGB, 120, 100, true);
    {
        juce::Graphics g (own);
        g.fillAll (juce::Colours::black);
        // Calling paint directly draws the tile alone, without its children. The picture is a
        // child's work, so the middle has to stay black here, while the snapshot below includes
        // the children and must show red.
        tile.paint (g);
    }

    EXPECT_EQ (countPixelsUnlike (own, { 30, 20, 60, 40 }, juce::Colours::black, 3), 0);

    // Painted whole, the picture is there.
    const auto whole = tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f);
    const auto middle = whole.getPixelAt (60, 45);
    EXPECT_GT (middle.getRed(), 200) << middle.toDisplayString (true);
    EXPECT_LT (middle.getGreen(), 60) << middle.toDisplayString (true);

    // A rack or a built-in type hides the picture view.
    juce::PluginDescription rack;
    rack.name = "Rack";
    FilterType rackType (rack, "rack", false);
    // The same tile changes from a plug-in to a rack, as happens when a row reuses its tiles. A
    // view left visible would show the earlier plug-in's picture over the rack's icon.
    tile.setType (&rackType);
    EXPECT_FALSE (view.isVisible());
}

TEST_F (PluginSelectorTest, TileFontsAndBordersFollowTheTileHeight)
{
    // The default typeface is drawn a fifth larger, so the expected heights depend on which
    // typeface is in use on the machine.
    const float scale = LookAndFeelInstances::getInstance()->isUsingDefaultTypeface() ? 1.2f : 1.0f;

    struct Case { int height; float font; int border; };

    // The values fit a font of a tenth of the height, held between 10 and 14: 120 gives 12, while
    // 200 stops at 14 and 40 is raised to 10. The border is a twentieth of the height, so 200
    // gives 10 and 40 gives 2.
    for (auto c : { Case { 100, 10.0f, 5 }, Case { 200, 14.0f, 10 }, Case { 40, 10.0f, 2 }, Case { 120, 12.0f, 6 } })
    {
        SelectorTile tile;
        tile.setSize (150, c.height);
        EXPECT_FLOAT_EQ (tile.getFont().getHeight(), c.font * scale) << c.height;
        EXPECT_EQ (tile.getBorder(), juce::BorderSize<int> (c.border)) << c.height;
    }
}

TEST_F (PluginSelectorTest, TheSelectorPaintsItsDarkBackgroundOverWhatLiesBelow)
{
    PluginSelector s (makeFolder (2));
    s.setSize (300, 300);
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        s.paintEntireComponent (g, false);
    }

    // An alpha of 0xE6 is 230 of 255, about nine tenths, so a little of the white must shine
    // through. An opaque background or a missing one would both miss this colour. The 2 steps
    // allowed are for rounding in the blending.
    const auto expected = juce::Colours::white.overlaidWith (schemeColours.dark.withAlpha ((juce::uint8) 0xE6));
    const auto probe = image.getPixelAt (290, 290);     // below the tiles, right of them
    EXPECT_NEAR (probe.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (probe.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (probe.getBlue(), expected.getBlue(), 2);
}

//==============================================================================
TEST_F (PluginSelectorTest, TheEditWindowShowsTheSelectorOverItsTracksAndDeletesItWhenClosed)
{
    EditWindowFixture fixture;
    auto& window = *fixture.window;
    window.setSize (1200, 700);
    EXPECT_EQ (window.getPluginSelector(), nullptr);

    // A plain click on the new-plug-in tile explains itself; a right click opens the selector.
    auto& tile = window.itemVisibilityPanel->newPluginTile;
    tile.mouseDown (makeMouseEvent (tile, { 3.0f, 3.0f }));
    tile.mouseUp (makeMouseEvent (tile, { 3.0f, 3.0f }));
    EXPECT_EQ (window.getPluginSelector(), nullptr);
    // The bubble doesn't come within the click itself, so the message loop has to run until it is
    // there.
    ASSERT_TRUE (dispatchUntil ([&] { return ! responder.bubbles.empty(); }, 2000));
    EXPECT_TRUE (responder.bubbles.back().text.contains ("Right click to show the plugin selector"));

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    tile.mouseDown (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    tile.mouseUp (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    auto* selector = window.getPluginSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_TRUE (selector->isVisible());
    EXPECT_TRUE (selector->isAlwaysOnTop());
    const int x = window.getTrackAreaBounds().getX();
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (x, 0, 1200 - x, 700));
    // The last child is the one drawn in front, so this shows that the selector lies over the
    // tracks and everything else in the window.
    EXPECT_EQ (window.getIndexOfChildComponent (selector), window.getNumChildComponents() - 1);

    // The tree of the track chooser: built-in types and the new empty rack among them.
    const auto names = shownNames (*selector);
    EXPECT_EQ (names[0], "Volume and Pan");
    EXPECT_TRUE (names.contains ("Sampler"));
    EXPECT_TRUE (names.contains ("Create New Empty Rack"));

    // Showing it again neither rebuilds it nor changes its visibility; a new size follows.
    window.showPluginSelector (true);
    // The same pointer coming back means that the first panel was kept, so the selector variable
    // may still be used below.
    EXPECT_EQ (window.getPluginSelector(), selector);
    window.setSize (1000, 600);
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (window.getTrackAreaBounds().getX(), 0,
                                                            1000 - window.getTrackAreaBounds().getX(), 600));

    // The close button: with no drag going on, it goes at once.
    selector->closeButton.triggerClick();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (window.getPluginSelector(), nullptr);

    window.showPluginSelector (false);     // nothing to hide
    EXPECT_EQ (window.getPluginSelector(), nullptr);
}

TEST_F (PluginSelectorTest, TheNewPluginTilesPopupHelpNamesTheGesturesThatWork)
{
    EditWindowFixture fixture;
    auto& window = *fixture.window;
    window.setSize (1200, 700);
    auto& tile = window.itemVisibilityPanel->newPluginTile;

    // The key the rollover display takes from the tooltip: after the first "$".
    const auto key = tile.getTooltip().fromFirstOccurrenceOf ("$", false, false).upToFirstOccurrenceOf ("$", false, false).trim();
    const auto help = PopupHelp::getHelpTextForKey (key);
    ASSERT_TRUE (help.isNotEmpty()) << key;

    // A plain click shows no selector, so the help offers none for it; a right click
    // shows it, and the help says so.
    tile.mouseDown (makeMouseEvent (tile, { 3.0f, 3.0f }));
    tile.mouseUp (makeMouseEvent (tile, { 3.0f, 3.0f }));
    EXPECT_EQ (window.getPluginSelector(), nullptr);
    EXPECT_FALSE (help.containsIgnoreCase ("or click it to choose")) << help;

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    tile.mouseDown (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    tile.mouseUp (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    EXPECT_NE (window.getPluginSelector(), nullptr);
    EXPECT_TRUE (help.contains ("Right-click it")) << help;
    EXPECT_TRUE (help.contains ("plugin selector")) << help;

    // A drag goes to a track's plug-in area (or a clip), where the drops are taken.
    EXPECT_TRUE (help.contains ("plugin area")) << help;
}

TEST_F (PluginSelectorTest, EscapeClosesTheSelectorAndALetterStartsASearch)
{
    EditWindowFixture fixture;
    auto& window = *fixture.window;
    window.setSize (1200, 700);

    window.showPluginSelector (true);
    auto* selector = window.getPluginSelector();
    ASSERT_NE (selector, nullptr);

    // The key press carries the character as well as the key code, as real typing does. The true
    // result says that the selector has used the key, so it isn't passed on to the edit window.
    EXPECT_TRUE (selector->keyPressed (juce::KeyPress ('r', {}, 'r')));
    EXPECT_EQ (selector->searchBox.editor.getText(), "r");
    // The text is in the box at once but the list follows later, hence the wait. "Volume and Pan"
    // has no "r" in it, so its disappearance is the sign that the filter has been applied.
    ASSERT_TRUE (dispatchUntil ([&] { return ! shownNames (*selector).contains ("Volume and Pan"); }, 2000));
    EXPECT_TRUE (shownNames (*selector).contains ("Reverb"));
    EXPECT_TRUE (shownNames (*selector).contains ("Create New Empty Rack"));

    // Escape in the search field closes the panel too.
    selector->searchBox.textEditorEscapeKeyPressed (selector->searchBox.editor);
    EXPECT_EQ (window.getPluginSelector(), nullptr);

    window.showPluginSelector (true);
    selector = window.getPluginSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->searchBox.editor.getText(), "");      // a new panel starts unfiltered
    EXPECT_TRUE (selector->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (window.getPluginSelector(), nullptr);
}

namespace
{
    /** An edit window of this process on the display, as an edit tab shows it. */
    class PluginSelectorKeysScreenTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            // A skip or a fatal failure in the base's SetUp only leaves that function, so it has
            // to be asked for here. The fixture then stays null, which TearDown copes with.
            if (IsSkipped() || HasFatalFailure())
                return;

            // This class doesn't derive from PluginSelectorTest, so it has to empty the shared
            // list by itself.
            quorvelle_test::filterManager().knownPluginList.clear();
            fixture = std::make_unique<EditWindowFixture> (2);
            auto& w = *fixture->window;
            w.setBounds (40, 40, 1200, 700);
            w.addToDesktop (0);
            w.setVisible (true);
            // A window appears on the display some time after it is asked to. The tests need its
            // peer for the keys, so SetUp waits until it is really showing.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return w.isShowing() && w.getPeer() != nullptr; }, 5000));
        }

        void TearDown() override
        {
            // The window goes first, while what the base class has set up for it still exists.
            fixture.reset();
            AppTest::TearDown();
        }

        std::unique_ptr<EditWindowFixture> fixture;
    };
}

TEST_F (PluginSelectorKeysScreenTest, KeysTypedWhileTheSelectorIsOpenGoToItsSearchBox)
{
    auto& window = *fixture->window;
    window.setWantsKeyboardFocus (true);
    window.toFront (true);
    // The focus is asked for again on each turn, because a request made before the window has
    // become active may be lost. The true argument accepts focus on a child of the window too.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { window.grabKeyboardFocus(); return window.hasKeyboardFocus (true); }, 5000));

    // Opened as a musician opens it, with a right click on the new-plug-in tile.
    auto& tile = window.itemVisibilityPanel->newPluginTile;
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    tile.mouseDown (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    tile.mouseUp (makeMouseEvent (tile, { 3.0f, 3.0f }, right));
    auto* selector = window.getPluginSelector();
    ASSERT_NE (selector, nullptr);
    // The false argument leaves out children, so it is the text field itself that must have the
    // focus, not just something within the panel.
    EXPECT_TRUE (selector->searchBox.editor.hasKeyboardFocus (false));

    // What the window's peer is given as typed goes into the search box, not to the
    // edit window's own keys.
    const bool snapping = fixture->view().snapToTimecode.get();

    for (auto c : juce::String ("rev"))
        window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));

    EXPECT_EQ (selector->searchBox.editor.getText(), "rev");
    EXPECT_EQ (fixture->view().snapToTimecode.get(), snapping);
    ASSERT_TRUE (dispatchUntil ([&] { return ! shownNames (*selector).contains ("Volume and Pan"); }, 2000));
    EXPECT_TRUE (shownNames (*selector).contains ("Reverb"));
}

TEST_F (PluginSelectorTest, ATileStartsNoDragBelowFivePixelsOrOutsideAnEditWindow)
{
    // The tile points at a type inside this tree, so the tree has to stay for as long as the tile
    // is used.
    auto root = makeFolder (1);
    auto types = PluginSelector::flattenTree (*root);
    SelectorTile tile;
    tile.setType (types[0]);
    tile.setSize (100, 100);

    // No edit window above it: nothing happens whatever the distance.
    for (float dx : { 4.0f, 30.0f })
        tile.mouseDrag (makeMouseEvent (tile, { 10.0f + dx, 10.0f }, {}, 1, { 10.0f, 10.0f }));

    EditWindowFixture fixture;
    fixture.window->setSize (1200, 700);
    fixture.window->showPluginSelector (true);
    auto* selector = fixture.window->getPluginSelector();
    auto* row = dynamic_cast<Row*> (selector->list.getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    auto* inWindow = row->getThumbnail (0);
    // The mouse went down at 10 and is now at 14, so it has moved 4 pixels, one short of the
    // threshold. That the selector is still there and visible shows that no drag has begun.
    inWindow->mouseDrag (makeMouseEvent (*inWindow, { 14.0f, 10.0f }, {}, 1, { 10.0f, 10.0f }));
    EXPECT_EQ (fixture.window->getPluginSelector(), selector);
    EXPECT_TRUE (selector->isVisible());
}

//==============================================================================
namespace
{
    // Adds a real edit and its first track, so that what a drag creates can be put into a track's
    // list, undone and redone. The track belongs to the edit and is only borrowed here, which is
    // why TearDown lets go of it before the edit is deleted.
    class PluginDropTest  : public PluginSelectorTest
    {
    protected:
        void SetUp() override
        {
            PluginSelectorTest::SetUp();
            edit = quorvelle_test::createTestEdit ({});
            ASSERT_NE (edit, nullptr);
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
        }

        void TearDown() override
        {
            track = nullptr;
            edit.reset();
            PluginSelectorTest::TearDown();
        }

        /** Inserts the plug-in at the end of the track's list as a drop there does. */
        void dropOnTrack (AudioFilter& plugin)
        {
            edit->restartUndoTransactionTimer();
            track->getFilterList()->insertFilterAndSelect (plugin, -1, nullptr);
            // Closes the transaction after the insertion, so that later changes don't join it and
            // a single undo takes out just this plug-in.
            edit->getUndoManager().beginNewTransaction();
        }

        juce::StringArray trackPluginNames()
        {
            juce::StringArray names;

            for (auto* f : track->getFilterList()->getFilters())
                names.add (f->getName());

            return names;
        }

        std::unique_ptr<Edit> edit;
        AudioTrack* track = nullptr;
    };
}

TEST_F (PluginDropTest, ATileOfTheLspEqualiserDroppedOnATrackAddsItWithUndo)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", selectorLspEqualiserURI);

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    // The tile's type as the selector of the edit window gets it.
    auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
    FilterType* type = nullptr;

    for (auto* t : PluginSelector::flattenTree (*root))
        if (t->description.createIdentifierString() == eq.createIdentifierString())
            type = t;

    ASSERT_NE (type, nullptr);
    juce::ReferenceCountedObjectPtr<FilterTypeDragSource> drag (new FilterTypeDragSource (*type));
    root.reset();     // the drag keeps its own copy of the type

    EXPECT_TRUE (drag->createsNewFilter());
    // With the last argument false the drag makes nothing and returns null, although it says that
    // it can create a plug-in.
    EXPECT_EQ (drag->createFilter (*edit, ChooserMode::trackPlugins, false), nullptr);

    const auto before = trackPluginNames();
    auto plugin = drag->createFilter (*edit, ChooserMode::clipPlugins, true);     // the mode is not looked at
    ASSERT_NE (plugin, nullptr);
    auto* vst = dynamic_cast<VSTPlugin*> (plugin.get());
    ASSERT_NE (vst, nullptr);
    // The plug-in object can exist even when its library failed to load. The instance is therefore
    // checked on its own, and the load error is printed to say why it is missing.
    ASSERT_NE (vst->getAudioPluginInstance(), nullptr) << vst->getLoadError();

    dropOnTrack (*plugin);
    // The whole list of names is compared, so the plug-in has to be added at the end and the ones
    // already there must stay in their order.
    auto after = before;
    after.add (eq.name);
    EXPECT_EQ (trackPluginNames(), after);
    EXPECT_EQ (track->getFilterList()->getFilters().getLast(), plugin.get());

    edit->getUndoManager().undo();
    EXPECT_EQ (trackPluginNames(), before);
    edit->getUndoManager().redo();
    EXPECT_EQ (trackPluginNames(), after);
}

TEST_F (PluginDropTest, ATileDroppedOnTheMasterChainLandsInTheMasterList)
{
    // Declared before the chain, which refers to it, and so destroyed after it.
    SelectionManager selection;
    MasterFilterChainComponent chain (*edit, selection);
    chain.setSize (300, 30);
    chain.updateFilterComponents();

    auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
    FilterType* reverb = nullptr;

    for (auto* t : PluginSelector::flattenTree (*root))
        if (t->typeName == "reverb")
            reverb = t;

    ASSERT_NE (reverb, nullptr);
    // The var holds a reference to the drag source, which keeps it alive through the drop and
    // deletes it at the end of the test.
    const juce::var description (new FilterTypeDragSource (*reverb));
    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails details (description, &source, { 10, 10 });
    ASSERT_TRUE (chain.isInterestedInDragSource (details));

    const int before = chain.getFilters().size();
    chain.itemDropped (details);
    ASSERT_EQ (chain.getFilters().size(), before + 1);
    // A drop 10 pixels from the left edge goes in at the front of the chain, so the new plug-in is
    // the first, not the last.
    EXPECT_EQ (chain.getFilters().getFirst()->getPluginType(), "reverb");

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (chain.getFilters().size(), before);
}

TEST_F (PluginDropTest, ANewPluginDragMakesTheKindItNames)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", selectorLspEqualiserURI);

    // A null madeType means that no plug-in may come back. The mode and the create flag are varied
    // one at a time on "volume", which does work in the first case, so each refusal has one cause.
    struct Case { juce::String id; int mode; bool create; const char* madeType; };

    std::vector<Case> cases =
    {
        { "volume",   ChooserMode::trackPlugins, true,  "volume" },
        { "sampler",  ChooserMode::clipPlugins,  true,  "sampler" },      // instruments too, on clips
        { "volume",   ChooserMode::textOnly,     true,  nullptr },
        { "volume",   ChooserMode::trackPlugins, false, nullptr },
        { "no such type", ChooserMode::trackPlugins, true, nullptr },
    };

    // Where the equaliser isn't installed just this case is left out and the built-in ones still
    // run.
    if (eq.name.isNotEmpty())
        cases.push_back ({ eq.createIdentifierString(), ChooserMode::trackPlugins, true, "vst" });

    for (auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<NewPluginDragSource> drag (new NewPluginDragSource (c.id));
        EXPECT_TRUE (drag->createsNewFilter());
        auto plugin = drag->createFilter (*edit, c.mode, c.create);

        if (c.madeType == nullptr)
        {
            EXPECT_EQ (plugin, nullptr) << c.id << " " << c.mode;
            continue;
        }

        ASSERT_NE (plugin, nullptr) << c.id;
        EXPECT_EQ (plugin->getPluginType(), c.madeType) << c.id;
        EXPECT_FALSE (plugin->remapOnTempoChange.get()) << c.id;     // the remapping setting is off

        if (juce::String (c.madeType) == "vst")
        {
            EXPECT_EQ (plugin->getName(), eq.name);
        }
    }

    // The message comes from the case with the unknown name: such a drag returns null and also
    // leaves a line in the log.
    EXPECT_TRUE (log->contains ("Failed to create plugin: no such type"));
}

TEST_F (PluginDropTest, NewPluginsFollowTheTempoRemappingSetting)
{
    // The setting is read at the first plug-in made from this test's properties file.
    GlobalFunctions::setProperty ("remapPluginAutomationOnTempo", true);

    auto marked = NewPluginDragSource ("delay").createFilter (*edit, ChooserMode::trackPlugins, true);
    ASSERT_NE (marked, nullptr);
    EXPECT_TRUE (marked->remapOnTempoChange.get());

    // The second way to a new plug-in, straight from a state without a drag. It has to follow the
    // setting just as the drag above does.
    auto fromState = createFilterFromState (*edit, AudioFilterList::createDefaultFilterState ("reverb"));
    ASSERT_NE (fromState, nullptr);
    EXPECT_TRUE (fromState->remapOnTempoChange.get());

    // Undoing the mark leaves the plug-in as its state made it.
    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_FALSE (fromState->remapOnTempoChange.get());
}

TEST_F (PluginDropTest, ANewPluginIsMarkedToFollowTempoOnlyWhenTheSettingIsOnAndKeepsItsStatesOwnMark)
{
    // This plug-in is a bundle belonging to the tests, so not finding it is a failure here, where
    // the missing LV2 equaliser only means a skip.
    const auto gain = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_TRUE (gain.name.isNotEmpty());

    struct Case { bool setting, stateMarked, external; };
    // All eight combinations of the three flags, since the setting and the state's mark can each
    // set the property and external plug-ins get their state in another way than built-in ones.
    const Case cases[] =
    {
        { false, false, false }, { false, true, false }, { true, false, false }, { true, true, false },
        { false, false, true },  { false, true, true },  { true, false, true },  { true, true, true },
    };

    int run = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("setting ") + (c.setting ? "on" : "off") + (c.stateMarked ? ", state marked" : ", state unmarked")
                        + (c.external ? ", the gain VST3" : ", the built-in delay"));

        // Each case is a program run of its own: the setting is read from a new
        // properties file at the first plug-in made.
        GlobalFunctions::PropsFileHolder::getInstance().setFile (temp.folder.getChildFile ("run " + juce::String (++run) + ".settings"));
        GlobalFunctions::setProperty ("remapPluginAutomationOnTempo", c.setting);

        auto state = c.external ? VSTPlugin::create (gain) : AudioFilterList::createDefaultFilterState ("delay");

        if (c.stateMarked)
            state.setProperty (ModelIds::remapOnTempoChange, true, nullptr);

        // The edit is shared by all the cases. With the history emptied, canUndo below tells only
        // of what making this plug-in has added.
        edit->getUndoManager().clearUndoHistory();
        auto plugin = createFilterFromState (*edit, state);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->getPluginType(), c.external ? "vst" : "delay");
        EXPECT_EQ (plugin->remapOnTempoChange.get(), c.setting || c.stateMarked);

        // Only a mark the setting made is an undoable change; undone, the state's own
        // value is back.
        EXPECT_EQ (edit->getUndoManager().canUndo(), c.setting && ! c.stateMarked);
        edit->getUndoManager().beginNewTransaction();
        // In the six cases without such a change the history is empty and undo does nothing, so
        // the same check holds for them too: the value stays what the state says.
        edit->getUndoManager().undo();
        EXPECT_EQ (plugin->remapOnTempoChange.get(), c.stateMarked);
    }

    // Goes back to the fixture's own properties file, so that what follows doesn't use the file of
    // the last case.
    GlobalFunctions::PropsFileHolder::getInstance().setFile (getPropertiesFile());
}
