// The preset row against real plug-ins, rack types and the real preset library: where the
// panels put it, its layout and painting in both schemes, the Load, Save and Del menus,
// applying a preset with undo, changing and deleting stored presets, built-in presets
// kept, and rack files written and read back, damaged ones refused.

#include "quorvelle_PluginPanelTestSupport.h"
#include "../../../projects/quorvelle_LibraryTestSupport.h"

#include <projects/PresetDetailsDialog.h>
#include <projects/PresetOperations.h>
#include <ui/ColourScheme.h>
#include <ui/propertypanels/plugins/FilterPresetComponent.h>
#include <ui/propertypanels/RackTypePropertyPanel.h>
#include <ui/propertypanels/plugins/VSTPluginPanel.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs each test on a private, freshly loaded preset library and a scripted responder that
    // answers the menus, boxes, choosers and dialogs a row opens. A test queues its answers,
    // presses a button through click(), then reads the plug-in, the library, the undo history and
    // what the responder recorded. Menu ids are library positions plus one, so 0 is left to mean a
    // dismissed menu and a removal shifts every id behind it.
    class FilterPresetComponentTest  : public PluginPanelTest
    {
    protected:
        // The base class comes first because temp is used right after it. The configuration folder
        // has to be redirected before the library is created, otherwise the library would be
        // looked up under the real user's settings.
        void SetUp() override
        {
            PluginPanelTest::SetUp();
            auto config = temp.folder.getChildFile ("config");
            config.createDirectory();
            configHome.emplace ("XDG_CONFIG_HOME", config.getFullPathName());
            library = std::make_unique<juce::SharedResourcePointer<PresetLibrary>>();
            // The library fills its state while messages are pumped, so it is not usable straight
            // after construction. A fatal failure here keeps the test body from running against an
            // invalid tree.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return lib().state.isValid(); }, 10000));
            // Counted before a test adds anything, so the first preset a test stores is found at
            // index builtIns.
            builtIns = lib().state.getNumChildren();
        }

        // Takes things down in the reverse of the order they were built: rows before the library
        // they work on, and the library before the environment variable. Left to the destructor,
        // the members would go in reverse declaration order, with configHome first, while the
        // library still existed.
        void TearDown() override
        {
            rows.clear();
            library.reset();
            configHome.reset();
            PluginPanelTest::TearDown();
        }

        // Valid only between SetUp and TearDown. A reference kept across library.reset() would
        // dangle, so the tests call this afresh each time.
        PresetLibrary& lib()    { return library->get(); }

        /** A stored preset of one reverb with that room size; its menu id. */
        int addReverbPreset (const juce::String& name, float roomSize, bool builtIn = false)
        {
            juce::ValueTree preset (ModelIds::PRESET);
            preset.setProperty (ModelIds::name, name, nullptr);

            // The property is set only when true, so an ordinary preset lacks it altogether, and
            // reading it then gives a void value that counts as false.
            if (builtIn)
                preset.setProperty (ModelIds::builtIn, true, nullptr);

            juce::ValueTree filter (ModelIds::FILTER);
            filter.setProperty (ModelIds::type, "reverb", nullptr);
            // A fixed id that the plug-in under test should not take over; the Load test checks
            // that the reverb does not end up with it.
            filter.setProperty (ModelIds::id, "1234", nullptr);
            filter.setProperty ("roomSize", roomSize, nullptr);
            preset.appendChild (filter, nullptr);
            lib().addPreset (preset);
            // indexOf compares nodes by identity, not by content, so this finds the preset only
            // because the library holds this very tree; for a copy it would give -1 and so the id
            // 0. The first preset added after n built-in ones sits at index n and gets id n + 1.
            return lib().state.indexOf (preset) + 1;
        }

        /** The row for one object, sized as a panel cell of 8 columns. */
        FilterPresetComponent& rowFor (Selectable& s, const juce::String& typeName = "kind")
        {
            auto* row = new FilterPresetComponent (selectionOf ({ &s }), typeName);
            // The array takes a reference, which keeps the row alive until TearDown although only
            // a plain reference is returned.
            rows.add (row);
            // 240 pixels over 8 columns makes 30 pixels a column.
            row->setSize (240, 24);
            return *row;
        }

        /** Clicks the button as the user does (the click arrives through the message loop)
            and waits until the row has asked something or shown a bubble.
        */
        void click (juce::Button& b)
        {
            // Sums all the kinds of reaction, because the caller does not say which to expect:
            // with stored presets Load shows a menu, without them a bubble. A file chooser need
            // not be counted, since in these tests a menu comes before it.
            const auto asked = [this] { return responder.menusShown.size() + responder.bubbles.size()
                                                 + responder.boxes.size() + responder.dialogsRun.size(); };
            // Must be taken before the click is triggered. The comparison is with this starting
            // count, so tests may empty the responder's lists between clicks.
            const auto before = asked();
            b.triggerClick();
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return asked() != before; }, 5000));
        }

        /** The item texts of the last menu shown, without its separators. */
        juce::StringArray lastMenu() const
        {
            // Before the first menu this gives an empty array instead of reading the back of an
            // empty list, so a test can also ask that something was not offered when no menu
            // appeared at all.
            auto texts = responder.menusShown.empty() ? juce::StringArray() : responder.menusShown.back();
            texts.removeEmptyStrings();
            return texts;
        }

        /** Answers the next details dialog with OK and that name. */
        void answerDetails (const char* name)
        {
            // The lambda copies the pointer and not the text, so the name must outlive the dialog;
            // the tests pass string literals. The cast is to a reference, so any other kind of
            // dialog throws instead of being answered by mistake.
            responder.dialogAnswers.push_back ([=] (juce::Component& c)
            {
                auto& w = dynamic_cast<PresetDetailsDialog&> (c);
                w.nameEditor.setText (name);
                return 1;
            });
        }

        // Creates a rack type together with one plug-in instance of it at the front of list 0. The
        // history is cleared last, so canUndo() afterwards speaks only of what the test itself
        // did.
        RackFilterType::Ptr addRack()
        {
            auto rack = getRackList (*edit)->addNewRackType();
            rack->rackName = "My Rack";
            listOf (0).insertFilter (RackFilter::create (*rack), 0);
            edit->getUndoManager().clearUndoHistory();
            return rack;
        }

        // SharedResourcePointer creates its object as soon as it is constructed. Wrapping it in a
        // unique_ptr delays that until SetUp has redirected the configuration folder, and lets a
        // test drop the library and load it again from its file.
        std::unique_ptr<juce::SharedResourcePointer<PresetLibrary>> library;
        juce::ReferenceCountedArray<PropertyComp> rows;
        // Optional because the value is known only once the temporary folder exists; reset() ends
        // the redirection at a chosen moment.
        std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
        int builtIns = 0;
    };
}

//==============================================================================
TEST_F (FilterPresetComponentTest, EachPanelPutsTheRowInItsCellForOneObjectOnly)
{
    // The cell reads as label@column,row,width: "Preset@24,5,8" starts at column 24, row 5, and is
    // 8 columns wide.
    struct Case { const char* type; const char* cell; };
    const Case cases[] =
    {
        { "reverb",     "Preset@24,5,8" }, { "phaser",  "Preset@24,5,8" }, { "delay",   "Preset@24,5,8" },
        { "chorus",     "Preset@24,5,8" }, { "compressor", "Preset@24,5,8" },
        { "4bandEq",    "Preset@16,7,8" }, { "sampler", "Preset@10,7,8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto* a = insert (0, c.type);
        // A second plug-in of the same type, so that the row's absence for the pair comes from the
        // number of objects and not from mixed types.
        auto* b = insert (1, c.type);
        const auto one = panelFor (selectionOf ({ a }));
        EXPECT_TRUE (describeRows (one).contains (c.cell)) << describeRows (one).joinIntoString (" ");
        EXPECT_NE (dynamic_cast<FilterPresetComponent*> (findRow (one, "Preset")), nullptr);
        EXPECT_FALSE (hasRow (panelFor (selectionOf ({ a, b })), "Preset"));
    }

    // Not every plug-in has presets of its own: the volume and text panels have no row.
    for (const char* type : { "volume", "text", "lowpass" })
        EXPECT_FALSE (hasRow (panelFor (selectionOf ({ insert (0, type) })), "Preset")) << type;

    // A rack type alone gets the row of the kind "rack" at the bottom left.
    auto rack = addRack();
    const auto rackRows = describeRows (panelOf (selectionOf ({ rack.get() })).createPropertySet (selectionOf ({ rack.get() })));
    EXPECT_TRUE (rackRows.contains ("Preset@0,7,8")) << rackRows.joinIntoString (" ");
    // Likewise a second rack type: two selected together get no row, although each alone would.
    auto other = getRackList (*edit)->addNewRackType();
    EXPECT_FALSE (hasRow (panelOf (selectionOf ({ rack.get() })).createPropertySet (selectionOf ({ rack.get(), other.get() })), "Preset"));
}

TEST_F (FilterPresetComponentTest, AnExternalPluginsRowSitsBelowItsProgramsAndIsKeyedByItsUniqueId)
{
    const auto d = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_FALSE (d.name.isEmpty());
    // The pointer returned by insertFilter is kept in f, because p below is a plain pointer that
    // owns nothing.
    auto f = listOf (0).insertFilter (VSTPlugin::create (d), 0);
    auto* p = dynamic_cast<VSTPlugin*> (f.get());
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (VSTPluginSelectableClass::isLoaded (*p));

    const auto set = panelFor (selectionOf ({ p }));
    auto* row = dynamic_cast<FilterPresetComponent*> (findRow (set, "Preset"));
    ASSERT_NE (row, nullptr);
    // The programs, when there are any, take row 0 of the grid and push the preset row down to 1;
    // without them it starts at 0. Both outcomes are accepted since the number depends on the
    // plug-in.
    EXPECT_EQ (row->gridY, p->getNumPrograms() > 0 ? 1 : 0);
    EXPECT_EQ (row->gridWidth, 8);
    EXPECT_EQ (row->getTypeName(), "PLUGIN_ID_" + d.createIdentifierString());
    // The id is written as unsigned 32-bit hex without padding: 0x1234 gives "1234" and -1 gives
    // "ffffffff". The cast through uint32 keeps a negative id at eight digits.
    EXPECT_EQ (row->getPresetKey(), juce::String::toHexString ((int) (juce::uint32) d.uniqueId));
    // Keys are compared as text, so the case of the digits matters.
    EXPECT_EQ (row->getPresetKey(), row->getPresetKey().toLowerCase());
}

TEST_F (FilterPresetComponentTest, APresetFileOfASuiteEffectSavedBeforeItHadAUniqueIdStillFitsIt)
{
    auto& known = quorvelle_test::filterManager().knownPluginList;
    // The known-plug-in list belongs to the shared filter manager and outlives this test. A
    // destructor empties it on every way out, including the early returns of the ASSERT macros, so
    // the suite's entries do not leak into other tests.
    const struct KnownListCleaner { juce::KnownPluginList& list; ~KnownListCleaner() { list.clear(); } } cleaner { known };
    quorvelle::installEffectSuite (quorvelle_test::filterManager());

    // Finds a suite effect by its exact name. A name that is not found gives an empty description,
    // whose uniqueId is 0; the check on compressorType below catches that.
    const auto typeNamed = [&] (const char* name)
    {
        for (const auto& d : known.getTypes())
            if (d.pluginFormatName == "QuorvelleInternal" && d.name == name)
                return d;

        return juce::PluginDescription();
    };

    const auto compressorType = typeNamed ("#QCompressor"), limiterType = typeNamed ("#QLimiter");
    ASSERT_NE (compressorType.uniqueId, 0);
    auto* compressor = dynamic_cast<VSTPlugin*> (listOf (0).insertFilter (VSTPlugin::create (compressorType), 0).get());
    auto* limiter = dynamic_cast<VSTPlugin*> (listOf (0).insertFilter (VSTPlugin::create (limiterType), 1).get());
    ASSERT_NE (compressor, nullptr);
    ASSERT_NE (limiter, nullptr);
    ASSERT_NE (compressor->getAudioPluginInstance(), nullptr);

    // A preset of the compressor as this program wrote it before the suite's effects had
    // codes of their own: its FILTER carries the unique id 0, in a preset file.
    auto* first = compressor->getAudioPluginInstance()->getParameters()[0];
    // Moves the parameter to the other side of the middle, so the saved value differs clearly from
    // the one it started with: from 0.5 it goes to 0.2, from 0.3 to 0.8.
    first->setValueNotifyingHost (first->getValue() < 0.5f ? 0.8f : 0.2f);
    const float saved = first->getValue();     // as the parameter holds it
    // Drives the parameter to the end farther from the saved value: 0.8 goes to 0, 0.2 goes to 1.
    // Without this a later check for the saved value would pass even if nothing had been loaded.
    // The ASSERT inside leaves only the lambda, not the test.
    const auto other = [&]
    {
        first->setValueNotifyingHost (saved < 0.5f ? 1.0f : 0.0f);
        ASSERT_GT (std::abs (first->getValue() - saved), 0.1f);
    };
    auto preset = createPresetFromPlugins ({ compressor });
    ASSERT_TRUE (preset.isValid());
    auto filter = preset.getChildWithName (ModelIds::FILTER);
    // Confirms that a fresh preset carries the compressor's real id, so that writing "0" over it
    // below really produces the older form.
    ASSERT_EQ (filter[ModelIds::uid].toString(), juce::String::toHexString ((int) (juce::uint32) compressorType.uniqueId));
    filter.setProperty (ModelIds::uid, "0", nullptr);
    preset.setProperty (ModelIds::name, "Old Squeeze", nullptr);
    const auto file = temp.folder.getChildFile ("Old Squeeze.qvlpreset");
    // The preset goes through a file instead of straight into the library, so both writing and
    // importing have to keep an id of 0.
    ASSERT_TRUE (writePresetFile (preset, file));
    ASSERT_TRUE (importPresetFile (lib(), file));
    // Called after the preset was taken, so the live setting and the stored one now differ.
    other();

    // The compressor's Load menu offers it and loading it brings the setting back; the
    // limiter, another effect of the suite, is not offered it.
    auto& limiterRow = rowFor (*limiter);
    click (limiterRow.loadButton);
    EXPECT_FALSE (lastMenu().contains ("Old Squeeze"));
    EXPECT_EQ (responder.bubbles.size(), 1u);      // "There aren't any presets defined for this plugin type"

    auto& row = rowFor (*compressor);
    // The import builds its own tree, so the preset is looked up by name here and not by node. If
    // it were missing, the index would be -1 and the answer 0, which merely dismisses the menu;
    // hence the check that follows.
    const int index = lib().state.indexOf (lib().state.getChildWithProperty (ModelIds::name, "Old Squeeze"));
    ASSERT_GE (index, 0);
    responder.menuAnswers.push_back (index + 1);
    click (row.loadButton);
    EXPECT_TRUE (lastMenu().contains ("Old Squeeze"));
    EXPECT_NEAR (first->getValue(), saved, 0.01f);

    // Dragged onto the tiles (as the preset pane's badge drags it), it fits the
    // compressor's alone.
    const auto stored = lib().state.getChild (index);
    juce::ValueTree dragged (ModelIds::PRESET);
    juce::ValueTree data (ModelIds::VSTDATA);
    // A tree node has one parent at a time. Appending the stored FILTER itself would take it out
    // of the library's preset, so a copy travels in the drag.
    data.appendChild (stored.getChildWithName (ModelIds::FILTER).createCopy(), nullptr);
    dragged.appendChild (data, nullptr);
    // The description holds the tree through a reference-counted wrapper, which keeps it alive for
    // as long as the drag details exist. There is no source component and the position is the
    // origin.
    const juce::DragAndDropTarget::SourceDetails drag (new ReferenceCountedValueTree (dragged), nullptr, {});
    SelectionManager selection;
    auto compressorTile = createFilterComponent (*compressor, selection);
    auto limiterTile = createFilterComponent (*limiter, selection);
    EXPECT_TRUE (compressorTile->isInterestedInDragSource (drag));
    EXPECT_FALSE (limiterTile->isInterestedInDragSource (drag));

    // Dropped there, it brings the setting back.
    other();
    // The setting is moved away again just before, because the Load menu has already restored it
    // and the drop would otherwise have nothing to show.
    compressorTile->itemDropped (drag);
    EXPECT_NEAR (first->getValue(), saved, 0.01f);
}

TEST_F (FilterPresetComponentTest, ButtonsFillTheRightOfTheRowAndTheLabelIsPaintedLeftOfThemInBothSchemes)
{
    auto* reverb = insert (0, "reverb");
    auto& row = rowFor (*reverb);
    row.setSize (300, 24);

    // Each button a little under a quarter of the row wide, Del 2 pixels inside the right edge.
    const int w = (int) std::floor (0.23333333 * 300);
    EXPECT_EQ (row.deleteButton.getBounds(), juce::Rectangle<int> (298 - w, 2, w, 20));
    EXPECT_EQ (row.saveButton.getBounds(), juce::Rectangle<int> (298 - 2 * w, 2, w, 20));
    EXPECT_EQ (row.loadButton.getBounds(), juce::Rectangle<int> (298 - 3 * w, 2, w, 20));
    EXPECT_EQ (row.loadButton.getName(), "Load");
    EXPECT_EQ (row.deleteButton.getName(), "Del");
    EXPECT_TRUE (row.loadButton.getTooltip().endsWith ("$restorepluginpresetbutton"));

    const auto schemes = getColourSchemes();

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        applyColourScheme (chooseColourScheme (schemes, scheme));
        // The look and feel has to match the scheme just applied, since painting can draw on both.
        row.setLookAndFeel (juce::String (scheme) == "Default" ? &dark() : &light());

        const auto fill = schemeColours.containerBackground.withAlpha (1.0f);
        // The same background with nothing painted on it, as the reference for telling whether the
        // row has drawn its box.
        const auto bare = paintImage (300, 24, fill, [] (juce::Graphics&) {});
        const auto image = paintImage (300, 24, fill, [&] (juce::Graphics& g) { row.paint (g); });

        // The framed box covers the row, beside the label too.
        const auto box = image.getPixelAt (row.loadButton.getX() - 3, 12);
        EXPECT_NE (box.getARGB(), bare.getPixelAt (row.loadButton.getX() - 3, 12).getARGB());

        // The label's strokes lean from the box's colour towards the label colour, and lie
        // between 6 pixels from the left and the Load button.
        const float towards = schemeColours.schemeTextColour.getPerceivedBrightness() - box.getPerceivedBrightness();
        int labelPixels = 0, strayPixels = 0;

        for (int y = 4; y < 20; ++y)
            for (int x = 0; x < row.deleteButton.getRight(); ++x)
                if ((image.getPixelAt (x, y).getPerceivedBrightness() - box.getPerceivedBrightness()) * towards > 0.12f * std::abs (towards))
                    ++(x >= 6 && x < row.loadButton.getX() ? labelPixels : strayPixels);

        EXPECT_GT (labelPixels, 20);
        // A tolerance instead of zero, because the scan starts at x = 0 and so takes in the left
        // edge of the box.
        EXPECT_LT (strayPixels, labelPixels / 4);
        // Detached in each pass, so the row does not keep pointing to a look and feel that may go
        // away before it does.
        row.setLookAndFeel (nullptr);
    }

    // The scheme colours are shared beyond this test, so the default set is put back for whatever
    // runs next.
    applyColourScheme (chooseColourScheme (schemes, "Default"));
}

TEST_F (FilterPresetComponentTest, LoadListsThePresetsOfTheKindAndAppliesTheChosenOneWithUndo)
{
    auto* reverb = insert<ReverbFilter> (0, "reverb");
    reverb->roomSize = 0.2f;
    // Setting the room size may itself have left an undo step. With the history empty, the single
    // undo below can only belong to the preset.
    edit->getUndoManager().clearUndoHistory();

    // Presets are appended, so this id stays right while two more are added behind it.
    const int hall = addReverbPreset ("Hall", 0.9f);
    addReverbPreset ("Factory Room", 0.5f, true);
    // A preset of another kind, stored last: it would head the menu if the row did not filter by
    // plug-in type.
    juce::ValueTree delayPreset (ModelIds::PRESET);
    delayPreset.setProperty (ModelIds::name, "Echo", nullptr);
    delayPreset.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, "delay" } }), nullptr);
    lib().addPreset (delayPreset);

    auto& row = rowFor (*reverb);
    // Queued before the click, because the menu asks for its answer while the click is being
    // handled.
    responder.menuAnswers.push_back (hall);
    click (row.loadButton);

    // Built-in presets of the kind are offered too, the last stored first; others' are not.
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "Factory Room", "Hall" }));
    EXPECT_FLOAT_EQ (reverb->roomSize.get(), 0.9f);

    // One undo step takes the preset back; the reverb keeps its own id.
    EXPECT_NE (reverb->state[ModelIds::id].toString(), "1234");
    EXPECT_TRUE (undo());
    EXPECT_FLOAT_EQ (reverb->roomSize.get(), 0.2f);
    // Nothing is left after one undo, so the whole preset went in as a single transaction.
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // Dismissing the menu changes nothing.
    click (row.loadButton);
    EXPECT_FLOAT_EQ (reverb->roomSize.get(), 0.2f);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (FilterPresetComponentTest, APresetWithoutUsableContentChangesNothing)
{
    auto* reverb = insert<ReverbFilter> (0, "reverb");
    reverb->roomSize = 0.3f;
    edit->getUndoManager().clearUndoHistory();
    auto& row = rowFor (*reverb);

    struct Case { const char* what; juce::ValueTree preset; };
    // The type and the room size are right and only the node's name is wrong, so a preset judged
    // by its properties alone would be taken here.
    juce::ValueTree junk (ModelIds::PRESET);
    junk.appendChild (juce::ValueTree ("JUNK", { { ModelIds::type, "reverb" }, { "roomSize", 0.9f } }), nullptr);
    juce::ValueTree otherType (ModelIds::PRESET);
    otherType.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, "delay" }, { "roomSize", 0.9f } }), nullptr);

    const Case cases[] = { { "empty", juce::ValueTree (ModelIds::PRESET) }, { "no plug-in", junk },
                           { "another type", otherType }, { "invalid", {} } };

    // Applied directly and not through the menu, since such presets would not all be listed. The
    // room size of 0.9 differs from the current 0.3, so even a partly applied preset would show,
    // and an empty history rules out a step that was recorded without effect.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (row.applyPreset (c.preset)) << c.what;
        EXPECT_FLOAT_EQ (reverb->roomSize.get(), 0.3f) << c.what;
        EXPECT_FALSE (edit->getUndoManager().canUndo()) << c.what;
    }
}

TEST_F (FilterPresetComponentTest, WithoutStoredPresetsLoadAndDelSaySoAndSaveGoesStraightToANewPreset)
{
    auto* delay = insert (0, "delay");
    auto& row = rowFor (*delay);

    click (row.loadButton);
    click (row.deleteButton);
    ASSERT_EQ (responder.bubbles.size(), 2u);
    EXPECT_TRUE (responder.menusShown.empty());

    // Bubble 0 belongs to Load and bubble 1 to Del, in the order of the clicks. The cast in the
    // first pair fixes the element type, so the second button's pointer converts to it.
    for (auto [bubble, button] : { std::pair { 0, (juce::Component*) &row.loadButton }, { 1, &row.deleteButton } })
    {
        EXPECT_EQ (responder.bubbles[(size_t) bubble].text, "There aren't any presets defined for this plugin type");
        EXPECT_EQ (responder.bubbles[(size_t) bubble].target, button);
    }

    // Save opens the details dialog at once; confirmed, the preset holds the delay.
    answerDetails ("Slapback");
    click (row.saveButton);
    EXPECT_TRUE (responder.menusShown.empty());
    // The presets shipped with the library are for racks, so a delay starts with none. The new one
    // is appended and therefore sits at index builtIns.
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    const auto saved = lib().state.getChild (builtIns);
    EXPECT_EQ (saved[ModelIds::name].toString(), "Slapback");
    EXPECT_EQ (getFilterTreeFromPreset (saved)[ModelIds::type].toString(), "delay");
    EXPECT_TRUE (bubbleShown ("New preset added"));

    // Now Save offers the stored one, and Load lists it.
    click (row.saveButton);
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "Slapback", "Create new preset..." }));
    click (row.loadButton);
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "Slapback" }));
}

TEST_F (FilterPresetComponentTest, SavingOverAStoredPresetAsksFirstAndKeepsItsNameBuiltInOnesStay)
{
    auto* reverb = insert<ReverbFilter> (0, "reverb");
    const int id = addReverbPreset ("Hall", 0.9f);
    const int factory = addReverbPreset ("Factory", 0.4f, true);
    auto& row = rowFor (*reverb);
    // Changed after the presets were stored, so 0.25 can reach the library only by saving over
    // one.
    reverb->roomSize = 0.25f;

    // The Save menu lists stored presets but no built-in ones.
    responder.menuAnswers.push_back (id);
    // The box is asked for but no answer is queued, which counts as Cancel: the stored room size
    // has to stay 0.9.
    click (row.saveButton);
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "Hall", "Create new preset..." }));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Are you sure you want to modify this preset?");
    EXPECT_EQ (responder.boxes[0].message, "Once applied, this change can not be undone");
    // Turns the menu id back into a library index by taking one off.
    EXPECT_FLOAT_EQ ((float) getFilterTreeFromPreset (lib().state.getChild (id - 1))["roomSize"], 0.9f);

    responder.menuAnswers.push_back (id);
    responder.okCancelAnswers.push_back (true);
    click (row.saveButton);
    const auto changed = lib().state.getChild (id - 1);
    EXPECT_EQ (changed[ModelIds::name].toString(), "Hall");
    // The content is replaced and not added to, so there is still a single plug-in in the preset.
    EXPECT_EQ (changed.getNumChildren(), 1);
    EXPECT_FLOAT_EQ ((float) getFilterTreeFromPreset (changed)["roomSize"], 0.25f);
    EXPECT_TRUE (bubbleShown ("Existing preset changed"));

    // A built-in preset is never changed, even when its id is chosen.
    ASSERT_TRUE ((bool) lib().state.getChild (factory - 1)[ModelIds::builtIn]);
    // The responder returns this id although the menu does not list it, so the refusal has to come
    // from the code that saves and not just from the menu's filter. The confirmation is queued as
    // well, so a Cancel cannot be what protects the preset.
    responder.menuAnswers.push_back (factory);
    responder.okCancelAnswers.push_back (true);
    click (row.saveButton);
    EXPECT_TRUE (bubbleShown ("Can not change built in presets"));
    EXPECT_FLOAT_EQ ((float) getFilterTreeFromPreset (lib().state.getChild (factory - 1))["roomSize"], 0.4f);

    // Reloaded from its file, the library has the change.
    library.reset();
    library = std::make_unique<juce::SharedResourcePointer<PresetLibrary>>();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return lib().state.isValid(); }, 10000));
    juce::ValueTree reread;

    // Found by name, so the check does not depend on the order in which the file was read back.
    for (auto p : lib().state)
        if (p[ModelIds::name].toString() == "Hall")
            reread = p;

    EXPECT_FLOAT_EQ ((float) getFilterTreeFromPreset (reread)["roomSize"], 0.25f);
}

TEST_F (FilterPresetComponentTest, DelRemovesTheChosenStoredPresetFromTheLibraryFile)
{
    auto* reverb = insert (0, "reverb");
    const int first = addReverbPreset ("One", 0.1f);
    addReverbPreset ("Two", 0.2f);
    const int factory = addReverbPreset ("Factory", 0.4f, true);
    auto& row = rowFor (*reverb);

    responder.menuAnswers.push_back (first);
    click (row.deleteButton);
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "Two", "One" }));
    EXPECT_TRUE (bubbleShown ("Deleted"));

    juce::StringArray names;

    // Reads the file itself and not the library's state, so the deletion has to be on disk by the
    // time the bubble has appeared.
    for (auto p : TaggedLibrary::readTreeFromFile (lib().getLibraryFile()))
        names.add (p[ModelIds::name].toString());

    EXPECT_FALSE (names.contains ("One"));
    EXPECT_TRUE (names.contains ("Two"));

    // A built-in preset stays.
    const int factoryNow = factory - 1;
    responder.menuAnswers.push_back (factoryNow);
    click (row.deleteButton);
    EXPECT_TRUE (bubbleShown ("Can not delete built in presets"));
    EXPECT_EQ (lib().state.getChild (factoryNow - 1)[ModelIds::name].toString(), "Factory");
}

TEST_F (FilterPresetComponentTest, ARackTypeLoadsBuiltInRackPresetsAndImportsAndExportsRackFiles)
{
    auto rack = addRack();
    const int pin = rack->addInput (-1, "Side L");
    ASSERT_GE (pin, 0);
    edit->getUndoManager().clearUndoHistory();
    auto& row = rowFor (*rack, "rack");
    EXPECT_EQ (row.getPresetKey(), "rack");

    // Load lists the built-in rack presets and the import entry; Save and Del none of them.
    click (row.loadButton);
    const auto loadMenu = lastMenu();
    EXPECT_GT (builtIns, 0);
    // Equality with the whole library holds because all the presets in it are for racks here and
    // this test adds none; the extra entry is the import item.
    EXPECT_EQ (loadMenu.size(), lib().state.getNumChildren() + 1);
    EXPECT_EQ (loadMenu[loadMenu.size() - 1], "Import...");

    click (row.saveButton);
    // "No presets" stands in for an empty list. The menu still appears for a rack, since exporting
    // needs no stored preset.
    EXPECT_EQ (lastMenu(), juce::StringArray ({ "No presets", "Create new preset...", "Export..." }));
    click (row.deleteButton);
    EXPECT_EQ (responder.bubbles.back().text, "There aren't any presets defined for this plugin type");

    // Export writes the rack's definition; the folder is remembered.
    const auto file = temp.folder.getChildFile ("racks/Split");
    file.getParentDirectory().createDirectory();
    // One id serves both menus: it means export in the Save menu and import in the Load menu.
    responder.menuAnswers.push_back (FilterPresetComponent::rackFileItem);
    responder.fileAnswers.push_back ({ file });
    click (row.saveButton);
    ASSERT_FALSE (responder.fileRequests.empty());
    EXPECT_EQ (responder.fileRequests.back().title, "Select the file to save");
    EXPECT_EQ (responder.fileRequests.back().filePatterns, "*.qvlrack");
    EXPECT_EQ (responder.fileRequests.back().initialLocation.getFileName(), "My Rack.qvlrack");
    const auto written = file.withFileExtension ("qvlrack");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (responder.boxes.empty());
    // Taken straight after the export, as the state that the import has to reproduce in full.
    const auto exported = rack->createStateCopy (false).toXmlString();

    // Changed afterwards, then imported: the rack is as exported; one undo brings the change back.
    rack->renameInput (pin, "Changed");
    rack->rackName = "Renamed";
    // Closes off the two changes above. Without it the import could join their transaction, and
    // one undo would then take the rack back past "Renamed".
    edit->getUndoManager().beginNewTransaction();
    responder.menuAnswers.push_back (FilterPresetComponent::rackFileItem);
    responder.fileAnswers.push_back ({ written });
    click (row.loadButton);
    EXPECT_EQ (responder.fileRequests.back().initialLocation, file.getParentDirectory());
    EXPECT_EQ (rack->rackName.get(), "My Rack");
    EXPECT_EQ (rack->createStateCopy (false).toXmlString(), exported);
    EXPECT_TRUE (undo());
    EXPECT_EQ (rack->rackName.get(), "Renamed");
}

TEST_F (FilterPresetComponentTest, ADamagedRackFileIsRefusedWithAMessageAndChangesNothing)
{
    auto rack = addRack();
    auto& row = rowFor (*rack, "rack");
    const auto before = rack->createStateCopy (false).toXmlString();

    const auto folder = temp.folder.getChildFile ("damaged");
    folder.createDirectory();
    juce::MemoryBlock noise (4096);

    // A fixed pattern in place of random data, so a failure can be repeated. 73 is odd, so the low
    // byte runs through all 256 values, zero and control characters included, before it repeats.
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (i * 73 + 11);

    // Each case writes its own file into the folder. The missing one writes nothing, so the import
    // gets a path with no file behind it.
    struct Case { const char* name; std::function<void (const juce::File&)> write; };
    const Case cases[] =
    {
        { "cut.qvlrack",     [&] (const juce::File& f) { f.replaceWithText (before.substring (0, before.length() / 2)); } },
        { "noise.qvlrack",   [&] (const juce::File& f) { f.replaceWithData (noise.getData(), noise.getSize()); } },
        { "track.qvlrack",   [&] (const juce::File& f) { f.replaceWithText ("<TRACK name=\"x\"/>"); } },
        // Deep enough to exhaust a recursive parser's stack.
        { "deep.qvlrack",    [&] (const juce::File& f) { f.replaceWithText ("<RACKFILTER>" + juce::String::repeatedString ("<FILTER>", 200000)
                                                                              + juce::String::repeatedString ("</FILTER>", 200000) + "</RACKFILTER>"); } },
        { "empty.qvlrack",   [&] (const juce::File& f) { f.create(); } },
        { "missing.qvlrack", [&] (const juce::File&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = folder.getChildFile (c.name);
        c.write (f);
        // Emptied for each case, so the message found below belongs to this file and there is
        // exactly one.
        responder.boxes.clear();
        responder.menuAnswers.push_back (FilterPresetComponent::rackFileItem);
        responder.fileAnswers.push_back ({ f });
        click (row.loadButton);

        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Load qvlrack file");
        EXPECT_EQ (responder.boxes[0].message, "An error occurred when loading this file");
        EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (rack->createStateCopy (false).toXmlString(), before);
        // addRack() left the history empty, so a refused file must not even have opened an undo
        // step.
        EXPECT_FALSE (edit->getUndoManager().canUndo());
    }

    // Cancelling the chooser says nothing.
    responder.boxes.clear();
    responder.menuAnswers.push_back (FilterPresetComponent::rackFileItem);
    // The import entry is chosen but no file is queued, which stands for a cancelled chooser.
    click (row.loadButton);
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (FilterPresetComponentTest, AnExportThatCannotBeWrittenIsReportedAndLeavesTheOldFile)
{
    auto rack = addRack();
    auto& row = rowFor (*rack, "rack");

    // A folder that does not exist cannot take the file.
    responder.menuAnswers.push_back (FilterPresetComponent::rackFileItem);
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("nowhere/rack.qvlrack") });
    click (row.saveButton);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Save preset file");
    EXPECT_EQ (responder.boxes[0].message, "An error occurred when saving this file");

    // A file too small for the rack (the file-size limit of the process) stays as it was.
    const auto existing = temp.folder.getChildFile ("old.qvlrack");
    ASSERT_TRUE (existing.replaceWithText ("<RACKFILTER name=\"old\"/>"));

    // The names alone come to more than 4600 bytes, well past the limit of 1024 set below, so the
    // write has to fail partway.
    for (int i = 0; i < 200; ++i)
        rack->addInput (-1, "Input with a long name " + juce::String (i));

    {
        // The limit applies to the whole process, so its scope covers only the one export and ends
        // before anything else is written.
        ScopedFileSizeLimit limit (1024);
        EXPECT_FALSE (FilterPresetComponent::exportRackFile (*rack, existing));
    }

    EXPECT_EQ (existing.loadFileAsString(), "<RACKFILTER name=\"old\"/>");
    // The same rack and the same file succeed once the limit is gone, so the refusal above was due
    // to the limit and not to the rack.
    EXPECT_TRUE (FilterPresetComponent::exportRackFile (*rack, existing));
    EXPECT_TRUE (existing.loadFileAsString().contains ("Input with a long name"));
    // Confirms that the definition really was larger than the limit.
    EXPECT_GT (existing.getSize(), 1024);
}

TEST_F (FilterPresetComponentTest, AnExternalPluginsPresetRestoresItsStateWithUndo)
{
    const auto d = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_FALSE (d.name.isEmpty());
    auto f = listOf (0).insertFilter (VSTPlugin::create (d), 0);
    auto* p = dynamic_cast<VSTPlugin*> (f.get());
    ASSERT_NE (p, nullptr);
    auto* instance = p->getAudioPluginInstance();
    ASSERT_NE (instance, nullptr);
    auto* gain = instance->getParameters()[0];
    ASSERT_NE (gain, nullptr);

    // Three distinct moments are needed: 0.8 when the preset is made, 0.1 before it is loaded, and
    // 0.8 again after loading.
    gain->setValueNotifyingHost (0.8f);
    auto preset = createPresetFromPlugins ({ p });
    ASSERT_TRUE (preset.isValid());
    preset.setProperty (ModelIds::name, "Loud", nullptr);
    lib().addPreset (preset);
    const int id = lib().state.indexOf (preset) + 1;

    gain->setValueNotifyingHost (0.1f);
    // Moving the parameter may have been recorded. Cleared here, the undo below can only take back
    // the loaded preset.
    edit->getUndoManager().clearUndoHistory();
    auto& row = rowFor (*p);
    responder.menuAnswers.push_back (id);
    click (row.loadButton);
    EXPECT_TRUE (lastMenu().contains ("Loud"));
    // Compared with a tolerance, because the value passes through the plug-in's own saved state
    // and need not come back bit for bit.
    EXPECT_NEAR (gain->getValue(), 0.8f, 0.01f);

    EXPECT_TRUE (undo());
    EXPECT_NEAR (gain->getValue(), 0.1f, 0.01f);
    EXPECT_TRUE (edit->getUndoManager().redo());
    EXPECT_NEAR (gain->getValue(), 0.8f, 0.01f);
}

TEST_F (FilterPresetComponentTest, SeveralSelectedPluginsAreSavedAsOnePresetThroughTheStandardRow)
{
    auto* reverb = insert (0, "reverb");
    auto* delay = insert (0, "delay");
    const auto s = selectionOf ({ delay, reverb });
    ASSERT_TRUE (hasRow (panelFor (s), "Save As Preset"));

    // Cancelled, nothing is stored; confirmed, one preset holds both plug-ins.
    set (s, "Save As Preset", "Save As Preset...");
    EXPECT_EQ (lib().state.getNumChildren(), builtIns);

    answerDetails ("Both");
    set (s, "Save As Preset", "Save As Preset...");
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    const auto preset = lib().state.getChild (builtIns);
    EXPECT_EQ (preset[ModelIds::name].toString(), "Both");
    juce::StringArray types;

    for (auto child : preset)
        types.add (child[ModelIds::type].toString());

    // Sorted because the order of the plug-ins within the preset is not what is being tested.
    types.sort (false);
    EXPECT_EQ (types, juce::StringArray ({ "delay", "reverb" }));
}

//==============================================================================
TEST_F (FilterPresetComponentTest, APluginsOwnPresetFilesAreOfferedOnlyWhereItsFormatHasThem)
{
    // The formats hosted here have no files of their own: a VST3 and an LV2 plug-in in
    // their panel, and a built-in effect in its own.
    const auto vst3 = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_FALSE (vst3.name.isEmpty());
    const auto lv2 = quorvelle_test::scanIntoKnownList ("LV2", quorvelle_test::x42BalanceURI);

    // This plug-in comes from the machine the test runs on, so its absence skips the test, whereas
    // a failed scan of the test's own VST3 bundle above is an error.
    if (lv2.name.isEmpty())
        GTEST_SKIP() << "x42-plugins is not installed";

    struct Case { const char* what; Selectable* object; bool external; };
    const Case cases[] = {
        { "VST3", listOf (0).insertFilter (VSTPlugin::create (vst3), 0).get(), true },
        { "LV2", listOf (0).insertFilter (VSTPlugin::create (lv2), 0).get(), true },
        { "built-in", insert (0, "reverb"), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.object, nullptr);
        auto set = panelFor (selectionOf ({ c.object }));
        auto* row = dynamic_cast<FilterPresetComponent*> (findRow (set, "Preset"));
        ASSERT_NE (row, nullptr);
        // The row came from the panel's property set; the extra reference keeps it alive alongside
        // the other rows until TearDown.
        rows.add (row);
        row->setSize (240, 24);
        // The three lists are emptied so that the counts below start at zero for each plug-in.
        responder.menusShown.clear();
        responder.bubbles.clear();
        responder.dialogsRun.clear();

        // Load: nothing stored, nothing of the format's own: the bubble.
        click (row->loadButton);
        EXPECT_TRUE (responder.menusShown.empty());
        ASSERT_EQ (responder.bubbles.size(), 1u);
        EXPECT_EQ (responder.bubbles[0].text, "There aren't any presets defined for this plugin type");

        // Save: an external plug-in's shows its menu without file items (nothing stored
        // yet); a built-in effect goes straight to a new preset.
        responder.menuAnswers.push_back (0);
        click (row->saveButton);

        if (c.external)
        {
            EXPECT_EQ (lastMenu(), juce::StringArray ({ "No presets", "Create new preset..." }));
            EXPECT_TRUE (responder.dialogsRun.empty());
        }
        else
        {
            EXPECT_TRUE (responder.menusShown.empty());
            EXPECT_EQ (responder.dialogsRun.size(), 1u);
            // The built-in effect showed no menu, so the queued 0 was never used and would
            // otherwise answer some later one.
            responder.menuAnswers.clear();
        }
    }
}

TEST_F (FilterPresetComponentTest, TheFormatsWithFilesOfTheirOwnListThemAndSayWhenTheyCannotBeRead)
{
    // Plug-ins of the two formats that have files of their own, which this build cannot
    // load: their rows list the files, and a file chosen cannot be applied.
    struct Case { const char* format; const char* file; juce::StringArray load, save; const char* wildcard; const char* key; };
    const Case cases[] = {
        { "VST", "Patch.fxp", { "No presets", "fxb/fxp Files", "Patch", "Load from an fxb/fxp file..." },
          { "No presets", "Create new preset...", "Save a bank file (fxb)...", "Save a preset file (fxp)..." }, "*.fxb;*.fxp", "fxb" },
        { "AudioUnit", "Warm.aupreset", { "No presets", "AU Preset Files", "Warm", "Load from an aupreset file..." },
          { "No presets", "Create new preset...", "Save an aupreset file..." }, "*.aupreset", "aupreset" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        juce::PluginDescription d;
        d.name = juce::String ("Old ") + c.format;
        d.manufacturerName = "Maker";
        d.pluginFormatName = c.format;
        d.fileOrIdentifier = "/nonexistent/plugins/old.so";
        d.uniqueId = 0x1234;
        // The plug-in is created although its file does not exist: the object is there with a
        // description but without a loaded instance, which is enough for the row to build its
        // menus.
        auto f = listOf (0).insertFilter (VSTPlugin::create (d), 0);
        auto* p = dynamic_cast<VSTPlugin*> (f.get());
        ASSERT_NE (p, nullptr);

        // Its description as a known-plug-in list written elsewhere would give it (no
        // format of these two is hosted here, so no scan finds one).
        p->description = d;

        // A preset file in the maker's folder of the user's presets.
        const auto presets = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Audio/Presets/Maker").getChildFile (d.name);
        ASSERT_TRUE (presets.createDirectory().wasOk());
        ASSERT_TRUE (presets.getChildFile (c.file).replaceWithText ("not a real preset"));

        // The third argument asks for the format's own files, as the panel of an external plug-in
        // does. rowFor() leaves it out, so the row is built by hand here.
        auto* row = new FilterPresetComponent (selectionOf ({ p }), "kind", true);
        rows.add (row);
        row->setSize (240, 24);

        responder.menuAnswers.push_back (0);
        click (row->loadButton);
        EXPECT_EQ (lastMenu(), c.load);
        responder.menuAnswers.push_back (0);
        click (row->saveButton);
        EXPECT_EQ (lastMenu(), c.save);

        // The file chosen through the chooser cannot be applied: the box says so, and the
        // file is remembered for the next time.
        responder.boxes.clear();
        // Chosen by its text and not by an id: the last entry of the Load menu is the one that
        // opens the file chooser.
        responder.menuTextAnswers.push_back (c.load[c.load.size() - 1]);
        responder.fileAnswers.push_back ({ presets.getChildFile (c.file) });
        click (row->loadButton);
        ASSERT_FALSE (responder.fileRequests.empty());
        EXPECT_EQ (responder.fileRequests.back().filePatterns, c.wildcard);
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, juce::String ("Load ") + c.key + " file");
        EXPECT_EQ (responder.boxes[0].message, "An error occurred when loading this file");
        // The path is kept per file kind and plug-in name, as "fxbDir_" or "aupresetDir_" followed
        // by the name, and it is stored even though the file could not be applied.
        EXPECT_EQ (GlobalFunctions::getProperty (juce::String (c.key) + "Dir_" + p->getName()).toString(),
                   presets.getChildFile (c.file).getFullPathName());

        // A cancelled chooser says nothing.
        responder.boxes.clear();
        responder.menuTextAnswers.push_back (c.load[c.load.size() - 1]);
        click (row->loadButton);
        EXPECT_TRUE (responder.boxes.empty());
    }

    // Without the external panel's request the same plug-in is offered no files.
    juce::PluginDescription d;
    d.name = "Plain VST";
    d.pluginFormatName = "VST";
    d.fileOrIdentifier = "/nonexistent/plugins/plain.so";
    auto f = listOf (0).insertFilter (VSTPlugin::create (d), 0);
    ASSERT_NE (dynamic_cast<VSTPlugin*> (f.get()), nullptr);
    dynamic_cast<VSTPlugin*> (f.get())->description = d;
    // A row without the third argument. Had the file entry been offered, a menu would have
    // appeared in place of the bubble, even with nothing in the preset folder.
    auto& plain = rowFor (*f);
    click (plain.loadButton);
    EXPECT_EQ (responder.bubbles.back().text, "There aren't any presets defined for this plugin type");
}
