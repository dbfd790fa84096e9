// The search and clipboard panes as drawn in the dark and the light scheme: group header
// rows in the heading colour, the selected row in the highlight colour, readable text in
// the rows and the clipboard's title; the pictures go to QUORVELLE_SCREENSHOT_DIR when set.

#include "quorvelle_SearchTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/edit/sidebar/ClipboardPanel.h>
#include <ui/edit/sidebar/SearchPanel.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** How many pixels of the row band differ clearly from the backdrop. */
    int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour backdrop)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += coloursMatch (image.getPixelAt (x, y), backdrop, 40) ? 0 : 1;

        return n;
    }

    class SidePanelPanesLookTest  : public SearchTest
    {
    protected:
        void TearDown() override
        {
            Clipboard::getInstance()->clear();
            instances().setLightColourScheme (false);
            instances().refreshFontsAndColours();
            SearchTest::TearDown();
        }
    };
}

TEST_F (SidePanelPanesLookTest, TheSearchAndClipboardPanesReadOnBothSchemes)
{
    addLoop (writeWave ("look/kick 01.wav"), "Drums|Funk");
    addLoop (writeWave ("look/bass line.wav", 2), "Bass");
    addPreset ("Warm Pad", "Pad");
    addPlugin ("Reverb", "QuorvelleInternal", "reverb", "FX");
    makeEdit (1);
    edit->getViewState().searchPanelTagHeight = 0.2f;

    auto clipSet = juce::parseXML ("<CLIPSET><CLIP name=\"Drums\"/><CLIP name=\"Bass\"/></CLIPSET>");
    Clipboard::getInstance()->addItem (*clipSet);

    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "light" : "dark");
        instances().setLightColourScheme (lightScheme);
        instances().refreshFontsAndColours();

        FilePreviewSet previews (*edit);
        SearchPanel pane (edit->getViewState(), previews);
        pane.setBounds (0, 0, 320, 420);
        pane.sendLookAndFeelChange();
        pane.model.updateResults();
        quorvelle_test::pumpMessageLoop (30);
        pane.tagManager.sendSynchronousChangeMessage();
        pane.table.table.selectRow (1);
        quorvelle_test::pumpMessageLoop (30);

        const auto backdrop = schemeColours.containerBackground;
        const auto image = paintComponent (pane, backdrop);
        writeForPeople (image, juce::String ("search-pane-") + (lightScheme ? "light" : "dark") + ".png");

        // (Rows are as wide as all columns together; x = 150 lies in the name column after
        // the texts.) The first row is the loops' header in the heading colour; the second the selected loop.
        auto& table = pane.table.table;
        const auto rowArea = [&] (int row)
        {
            auto r = table.getRowPosition (row, true);
            return pane.getLocalArea (&table, r);
        };

        const auto header = rowArea (0), selected = rowArea (1), plain = rowArea (2);
        ASSERT_FALSE (header.isEmpty());

        // The rows lie over the framed box; below the last row the box shows on its own.
        const auto box = image.getPixelAt (header.getX() + 150, pane.getLocalArea (&table, table.getLocalBounds()).getBottom() - 20);
        // (The box's fill shades a little from top to bottom.)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (header.getX() + 150, header.getCentreY()), box.overlaidWith (schemeColours.mediaListHeading), 12));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (selected.getX() + 150, selected.getCentreY()), box.overlaidWith (schemeColours.mediaListHighlight), 12));
        EXPECT_GT (inkIn (image, plain.withWidth (std::min (plain.getWidth(), 180)), backdrop), 20);

        // The tag buttons sit in the tag area above the table.
        ASSERT_TRUE (pane.tagComponent->isVisible());
        EXPECT_GT (pane.tagComponent->content->buttons.size(), 3);
        EXPECT_GT (inkIn (image, pane.tagComponent->getBounds(), backdrop), 50);

        ClipboardPanel clipboard;
        clipboard.setBounds (0, 0, 260, 160);
        clipboard.sendLookAndFeelChange();
        quorvelle_test::pumpMessageLoop (20);
        const auto clipImage = paintComponent (clipboard, backdrop);
        writeForPeople (clipImage, juce::String ("clipboard-pane-") + (lightScheme ? "light" : "dark") + ".png");
        EXPECT_GT (inkIn (clipImage, { 9, 4, 150, 18 }, backdrop), 30);        // the title
        EXPECT_GT (inkIn (clipImage, { 14, 32, 100, 16 }, backdrop), 20);      // the first row's name
    }
}
