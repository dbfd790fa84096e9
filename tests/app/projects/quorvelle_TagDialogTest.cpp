// The "Tags" dialog: the tags it offers and selects (partial ones at half opacity), what OK
// gives and takes on each item, typed tags, its layout, what it does with loops outside
// the loop folders.

#include "quorvelle_LibraryDialogTestSupport.h"
#include "../ui/quorvelle_LookAndFeelTestSupport.h"

#include <projects/TagDialog.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the "Tags" dialog over items of the loop, preset and plug-in libraries and checks what
    // ends up in each item's tags property. A test first adds items to a library, since the
    // offered tags are gathered from there, then opens the dialog on handles of some of them. It
    // clicks tag buttons or types into "Add Tag", and presses button 1 (OK) or 0 (Cancel). That
    // press deletes the dialog, so results are read from the items, and a SafePointer is used
    // where the deletion itself is checked. The last two tests follow OK further, into the loop
    // scan and the stored loop paths.
    class TagDialogTest  : public LibraryDialogTest
    {
    protected:
        /** A dialog over handles of the items (sharing their data), not yet run. */
        TagDialogueBox* open (const juce::Array<juce::ValueTree>& items)
        {
            // A copied ValueTree refers to the same data as its source, so what the dialog writes
            // through these handles shows up in the test's own trees.
            juce::OwnedArray<juce::ValueTree> handles;

            for (auto& item : items)
                handles.add (new juce::ValueTree (item));

            // The fixture doesn't own the returned dialog: each test has to end by pressing one of
            // its buttons, which deletes it, and must not use the raw pointer after that.
            auto* dialog = new TagDialogueBox (handles);
            EXPECT_TRUE (handles.isEmpty()) << "the dialog takes the items over";
            dialog->tagComponent.setSize (560, 280);
            return dialog;
        }

        // A missing property also reads as an empty string here, so a test that cares about the
        // difference has to ask hasProperty as well.
        static juce::String tagsOf (const juce::ValueTree& item)   { return item[ModelIds::tags].toString(); }
    };
}

TEST_F (TagDialogTest, SharedTagsOpenSelectedPartialOnesAtHalfOpacityAndUntouchedOkChangesNothing)
{
    // Both opened items have "Bass", so it is shared; only the first has "Dark", so it is partial.
    // "Keys" belongs to an item the dialog isn't given, which makes it offered but not selected.
    auto a = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Dark");
    auto b = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass");
    addItem (*manager().loopLibrary, ModelIds::LOOP, "Keys");
    juce::Component::SafePointer<TagDialogueBox> dialog (open ({ a, b }));

    EXPECT_EQ (dialog->getName(), "Tags");
    EXPECT_EQ (shownTagButtons (dialog->tagComponent), juce::StringArray ({ "Bass", "Dark", "Keys" }));
    // A partial tag counts as selected too; only findPartialTags and the button's opacity tell it
    // from a shared one.
    EXPECT_EQ (dialog->tagManager.selectedTags, juce::StringArray ({ "Bass", "Dark" }));
    EXPECT_EQ (dialog->findPartialTags(), juce::StringArray ({ "Dark" }));
    EXPECT_TRUE (dialog->tagManager.touchedTags.isEmpty()) << "the selection made on opening counts as untouched";

    struct Expected { const char* tag; bool on; float alpha; };
    for (auto& e : { Expected { "Bass", true, 1.0f }, Expected { "Dark", true, 0.5f }, Expected { "Keys", false, 1.0f } })
    {
        auto* bt = findTagButton (dialog->tagComponent, e.tag);
        ASSERT_NE (bt, nullptr) << e.tag;
        EXPECT_EQ (bt->getToggleState(), e.on) << e.tag;
        // JUCE stores a component's alpha in 8 bits, so 0.5 doesn't come back exactly; the
        // tolerance covers that rounding.
        EXPECT_NEAR (bt->getAlpha(), e.alpha, 0.01f) << e.tag;
    }

    // "Dark" is selected at this point but untouched. If OK wrote every selected tag instead of
    // the touched ones, the second item would become "Bass|Dark".
    pressDialogButton (*dialog, 1);
    EXPECT_EQ (dialog.getComponent(), nullptr) << "OK deletes the dialog";
    EXPECT_EQ (tagsOf (a), "Bass|Dark");
    EXPECT_EQ (tagsOf (b), "Bass");
}

TEST_F (TagDialogTest, OkGivesSelectedTagsToEveryItemAndTakesDeselectedOnesOffEveryItem)
{
    struct Case { const char* name; std::vector<const char*> clicks; const char* first; const char* second; };
    // Each case starts with "Bass|Dark" on the first item and "Bass" on the second; the last two
    // strings are their tags after OK. In the "library tag" case one click turns "Keys" on and
    // both items get it, while "Dark", still partial and untouched, is not given to the second
    // item.
    const Case cases[] =
    {
        // Off and on again: the tag is touched, so every item gets it.
        { "touched partial tag", { "Dark", "Dark" }, "Bass|Dark", "Bass|Dark" },
        // Turned off: gone from both.
        { "deselected tag",      { "Bass" },         "Dark",      "" },
        // A tag of the library neither item had, selected: both get it.
        { "library tag",         { "Keys" },         "Bass|Dark|Keys", "Bass|Keys" },
        // A partial tag turned off once is taken from the item that had it.
        { "partial tag off",     { "Dark" },         "Bass",      "Bass" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Empties the library so that each case offers only the tags of its own three items, not
        // those an earlier case left behind.
        manager().loopLibrary->state.removeAllChildren (nullptr);
        auto a = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Dark");
        auto b = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass");
        addItem (*manager().loopLibrary, ModelIds::LOOP, "Keys");
        auto* dialog = open ({ a, b });

        // The clicks go in the listed order and each one toggles: "Dark" twice goes from on to off
        // to on, ending as it began but touched.
        for (auto* tag : c.clicks)
            clickTagButton (dialog->tagComponent, tag);

        pressDialogButton (*dialog, 1);
        EXPECT_EQ (tagsOf (a), juce::String (c.first));
        EXPECT_EQ (tagsOf (b), juce::String (c.second));
        // In the "deselected tag" case the second item loses its only tag. tagsOf would return an
        // empty string even if an empty property were left, so the property itself is checked.
        EXPECT_EQ (b.hasProperty (ModelIds::tags), juce::String (c.second).isNotEmpty()) << "no tags: no property";
    }
}

TEST_F (TagDialogTest, ATypedTagIsTrimmedSelectedAtOnceAndStoredWithUnderscores)
{
    auto a = addItem (*manager().presetLibrary, ModelIds::PRESET, "Pad");
    // This item starts without tags, so "Pad" is partial and the typed tag is the only one it can
    // end up with.
    auto b = addItem (*manager().presetLibrary, ModelIds::PRESET, {});
    auto* dialog = open ({ a, b });

    typeIntoDialogRow (*dialog, "Add Tag", " Deep House ");
    // The dialog works with the trimmed name and its inner space; the underscore appears only in
    // the stored property, checked after OK.
    EXPECT_TRUE (dialog->tagManager.selectedTags.contains ("Deep House"));
    ASSERT_NE (findTagButton (dialog->tagComponent, "Deep House"), nullptr) << shownTagButtons (dialog->tagComponent).joinIntoString (",");
    EXPECT_TRUE (findTagButton (dialog->tagComponent, "Deep House")->getToggleState());
    // A button that was never given bounds has its bottom at 0 and would be invisible although it
    // exists.
    EXPECT_GT (findTagButton (dialog->tagComponent, "Deep House")->getBottom(), 0) << "the new button is laid out";

    auto* field = dynamic_cast<StringPropertyComp*> (dialogRow (*dialog, "Add Tag"))->getEditor();
    EXPECT_EQ (field->getText(), "") << "the field is emptied";

    // Blanks alone add nothing.
    typeIntoDialogRow (*dialog, "Add Tag", "   ");
    EXPECT_FALSE (dialog->tagManager.newTags.contains (""));

    pressDialogButton (*dialog, 1);
    EXPECT_EQ (tagsOf (a), "Pad|Deep_House") << "the partial 'Pad' stays where it was";
    EXPECT_EQ (tagsOf (b), "Deep_House");
}

TEST_F (TagDialogTest, APopupClickTogglesATagAndOffersNoRemoval)
{
    auto a = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass");
    addItem (*manager().loopLibrary, ModelIds::LOOP, "Dark");
    auto* dialog = open ({ a });

    // The right button must act as a plain toggle: the responder would have recorded a menu if one
    // had been shown.
    clickTagButton (dialog->tagComponent, "Dark", juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (responder.menusShown.empty()) << "no \"Remove tag\" menu";
    EXPECT_TRUE (dialog->tagManager.selectedTags.contains ("Dark"));

    clickTagButton (dialog->tagComponent, "Bass", juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (dialog->tagManager.selectedTags.contains ("Bass"));

    pressDialogButton (*dialog, 1);
    // Both tags were touched: "Dark" was turned on and is added, "Bass" was turned off and is
    // removed, so "Bass" becomes "Dark".
    EXPECT_EQ (tagsOf (a), "Dark");
}

TEST_F (TagDialogTest, TheOfferedTagsAreThoseOfTheItemsLibrariesAndOfTheItemsThemselves)
{
    // This tag must stay out of the first two cases, which hold no loop; it shows that the
    // libraries of other item types aren't gathered.
    addItem (*manager().loopLibrary, ModelIds::LOOP, "LoopOnly");
    addItem (*manager().presetLibrary, ModelIds::PRESET, "PresetTag");
    auto preset = addItem (*manager().presetLibrary, ModelIds::PRESET, "Mine");
    auto plugin = addItem (*manager().pluginLibrary, ModelIds::PLUGIN, "Fx");

    // An item with a tag no library lists (an item of another library kept it) is offered too.
    juce::ValueTree loose (ModelIds::PRESET);
    // The tree has no parent, yet the case that uses it expects "Mine" and "PresetTag" as well:
    // its PRESET type is enough to bring in the preset library.
    loose.setProperty (ModelIds::tags, "Loose", nullptr);

    struct Case { const char* name; juce::Array<juce::ValueTree> items; juce::StringArray offered; };
    // The offered names are compared in order, so they must be sorted and without duplicates. For
    // the preset and the plug-in, "Fx" comes from the plug-in library, "Mine" and "PresetTag" from
    // the preset library.
    const Case cases[] =
    {
        { "preset and plug-in", { preset, plugin },          { "Fx", "Mine", "PresetTag" } },
        { "an item's own tag",  { plugin, loose },           { "Fx", "Loose", "Mine", "PresetTag" } },
        // A file without a library entry gives no library: only the loop's library is offered.
        { "file without entry", { juce::ValueTree(), manager().loopLibrary->state.getChild (0) }, { "LoopOnly" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component::SafePointer<TagDialogueBox> dialog (open (c.items));
        EXPECT_EQ (shownTagButtons (dialog->tagComponent), c.offered);
        pressDialogButton (*dialog, 0);
        EXPECT_EQ (dialog.getComponent(), nullptr) << "Cancel deletes the dialog";
    }

    EXPECT_EQ (tagsOf (preset), "Mine") << "Cancel changes nothing";
    EXPECT_EQ (tagsOf (plugin), "Fx");

    // OK skips the invalid item and writes the loop.
    auto loop = manager().loopLibrary->state.getChild (0);
    auto* dialog = open ({ juce::ValueTree(), loop });
    // The loop's only tag opens selected, so this click turns it off, and OK then removes the
    // whole property.
    clickTagButton (dialog->tagComponent, "LoopOnly");
    pressDialogButton (*dialog, 1);
    EXPECT_FALSE (loop.hasProperty (ModelIds::tags));
}

TEST_F (TagDialogTest, TheRowsSitInTheGridAndTheTagButtonsAreDrawn)
{
    addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Dark");
    auto b = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass");
    auto a = manager().loopLibrary->state.getChild (0);
    juce::Component::SafePointer<TagDialogueBox> dialog (open ({ a, b }));
    auto& content = dialogPane (*dialog);

    // 24 columns of 25 pixels (plus the margins) by 16 rows of 24 pixels (plus the help
    // strip and the buttons).
    EXPECT_EQ (content.getWidth(), 24 * 25 + 12);
    // That makes 612 by 442 pixels in all.
    EXPECT_EQ (content.getHeight(), 16 * 24 + 58);
    ASSERT_EQ (content.buttonHolder.buttons.size(), 2);
    EXPECT_EQ (content.buttonHolder.buttons[0]->getName(), "Cancel");
    EXPECT_EQ (content.buttonHolder.buttons[1]->getName(), "OK");

    // The dialog isn't run here, so the layout is done by hand, outer component first, before the
    // row bounds are read.
    content.resized();
    content.propertyPanel.resized();
    auto* tagsRow = dialogRow (*dialog, "Tags");
    auto* addRow = dialogRow (*dialog, "Add Tag");
    ASSERT_NE (tagsRow, nullptr);
    ASSERT_NE (addRow, nullptr);
    EXPECT_EQ (tagsRow->getY(), 0);
    EXPECT_EQ (tagsRow->getHeight(), 12 * 24);
    EXPECT_EQ (tagsRow->getWidth(), addRow->getWidth());
    EXPECT_GE (tagsRow->getWidth(), content.propertyPanel.getWidth() - 8) << "both rows span the grid";
    // The tags take rows 0 to 11 and row 12 stays empty, so the field starts at 312 pixels. The
    // screen tests' addTagAndPressOk clicks at the same row offset, so moving this row means
    // changing it there too.
    EXPECT_EQ (addRow->getY(), 13 * 24);
    EXPECT_EQ (addRow->getHeight(), 24);
    EXPECT_TRUE (tagsRow->isParentOf (&dialog->tagComponent)) << "the tag buttons sit in the \"Tags\" row";

    // The buttons are drawn: the full "Bass" more strongly than the half-opacity "Dark".
    const auto background = schemeColours.containerBackground;
    const auto image = paintComponent (content, background);
    // Measures how far one pixel of the button stands out from the background. The absolute
    // difference makes it work whether the button is lighter or darker than what lies behind it.
    const auto inkAt = [&] (TagSelectorButton* bt)
    {
        // The image shows the whole pane, so the button's bounds are converted to the pane's
        // coordinates first. The point lies 3 pixels inside the left edge, at half height.
        const auto centre = content.getLocalArea (bt, bt->getLocalBounds()).getCentre().withX (content.getLocalArea (bt, bt->getLocalBounds()).getX() + 3);
        const auto c = image.getPixelAt (centre.x, centre.y);
        return std::abs (c.getPerceivedBrightness() - background.getPerceivedBrightness());
    };

    auto* bass = findTagButton (dialog->tagComponent, "Bass");
    auto* dark = findTagButton (dialog->tagComponent, "Dark");
    ASSERT_NE (bass, nullptr);
    ASSERT_NE (dark, nullptr);
    EXPECT_GT (inkAt (bass), 0.05f);
    // Half opacity mixes "Dark" with the background and brings its pixel closer to it; the margin
    // keeps rounding from deciding the result.
    EXPECT_GT (inkAt (bass), inkAt (dark) + 0.02f);
    pressDialogButton (*dialog, 0);
}

TEST_F (TagDialogTest, LoopsOutsideTheLoopFoldersAreImportedOrTheirFoldersAddedAsTheStoredModeSays)
{
    const auto outsideFolder = temp.folder.getChildFile ("elsewhere");

    struct Case { const char* name; int mode; bool copied; bool pathAdded; };
    // The number is the stored "newLoopMode": 0 copies the file into the user's loop folder, 1
    // adds the file's folder to the loop paths, and 2 asks.
    const Case cases[] =
    {
        { "import",   0, true,  false },
        { "add path", 1, false, true },
        // Asked, and no display to ask on: as if cancelled.
        { "ask",      2, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A scan started by the previous case must have ended before the library is emptied, or it
        // could put entries back into it.
        ASSERT_TRUE (waitUntilNoLoopScan());
        manager().loopLibrary->state.removeAllChildren (nullptr);
        userLoopFolder.deleteRecursively();
        // The search paths are reset to the one loop folder, so "elsewhere" is outside them again
        // after the "add path" case added it.
        GlobalFunctions::setProperty ("loopPaths", loopFolder.getFullPathName());
        UserSettings::getInstance().setString ("newLoopMode", juce::String (c.mode));

        const auto file = writeWave (outsideFolder.getChildFile ("Outside Bass.wav"), 2000);
        auto loop = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass", file.getFullPathName());
        auto* dialog = open ({ loop });
        typeIntoDialogRow (*dialog, "Add Tag", "Mine");
        pressDialogButton (*dialog, 1);

        // The tags are written whatever became of the file.
        EXPECT_EQ (tagsOf (loop), "Bass|Mine");

        const auto copy = userLoopFolder.getChildFile (file.getFileName());
        EXPECT_EQ (copy.existsAsFile(), c.copied);
        EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString().contains (outsideFolder.getFullPathName()), c.pathAdded)
            << GlobalFunctions::getProperty ("loopPaths").toString();

        if (c.pathAdded)
        {
            // The new folder goes to the end, after a semicolon, and the existing path stays.
            EXPECT_EQ (GlobalFunctions::getProperty ("loopPaths").toString(),
                       loopFolder.getFullPathName() + ";" + outsideFolder.getFullPathName());
        }

        const auto findEntry = [&] (const juce::File& f)
        {
            // Reads the library's state anew on each call, because the tree may have changed while
            // a scan ran.
            return manager().loopLibrary->state.getChildWithProperty (ModelIds::path, f.getFullPathName()).isValid();
        };

        if (c.copied)
        {
            // The scan adds the copy; the loop that was copied keeps its entry.
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return findEntry (copy); }, 20000));
            EXPECT_TRUE (findEntry (file));

            // The scan's tree keeps the tags written while it ran.
            ASSERT_TRUE (waitUntilNoLoopScan());
            // The entry is looked up in the library again instead of using the loop handle, which
            // would show its own tags even if the scan's tree had lost them.
            EXPECT_EQ (tagsOf (manager().loopLibrary->state.getChildWithProperty (ModelIds::path, file.getFullPathName())),
                       "Bass|Mine");
        }
        else if (c.pathAdded)
        {
            EXPECT_TRUE (waitUntilNoLoopScan());
            EXPECT_TRUE (findEntry (file));
        }
        else
        {
            EXPECT_FALSE (isLoopScanQueued()) << "nothing is scanned after a cancelled question";
        }
    }
}

TEST_F (TagDialogTest, LoopsInsideTheFoldersStartAScanOnlyWhenOneHasNoEntry)
{
    const auto inside = writeWave (loopFolder.getChildFile ("In.wav"), 2000);
    // The file lies in a loop folder and has an entry under its full path, so neither an import
    // nor a scan is needed.
    auto loop = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass", inside.getFullPathName());

    auto* dialog = open ({ loop });
    pressDialogButton (*dialog, 1);
    EXPECT_FALSE (isLoopScanQueued()) << "every loop is in the folders and in the library";

    // A handle to a loop tree the library does not hold: the scan is started to add it.
    const auto other = writeWave (loopFolder.getChildFile ("Other.wav"), 2000);
    juce::ValueTree detached (ModelIds::LOOP);
    detached.setProperty (ModelIds::path, other.getFullPathName(), nullptr);
    // One loop without an entry is enough to start the scan, even next to one that has its entry.
    dialog = open ({ loop, detached });
    pressDialogButton (*dialog, 1);
    // The scan finishes later, so the message loop is pumped for up to 20 seconds until the entry
    // appears.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        return manager().loopLibrary->state.getChildWithProperty (ModelIds::path, other.getFullPathName()).isValid();
    }, 20000));
}
