// Making presets from a real edit's tracks, plug-ins and racks, the details dialog,
// exporting and importing preset files, and preparing a preset's content for an edit:
// fresh ids, rack types, the drop kinds and the plug-in preset menu.

#include "quorvelle_LibraryTestSupport.h"
#include "../../support/quorvelle_TestEdits.h"

#include <projects/PresetOperations.h>
#include <projects/PresetDetailsDialog.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/edit/plugins/FilterConnectorComponent.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/plugins/FilterType.h>
#include <ui/transport/MasterFilterChain.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include "../ui/propertypanels/quorvelle_PanelTestSupport.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Fixture with a loaded preset library and a one-track test edit. Loading already puts
    // built-in presets into the library, so tests count from builtIns instead of from zero.
    // Dialogs, menus and message boxes are answered through the responder, whose answers have to
    // be queued before the call that opens them.
    class PresetOperationsTest  : public LibraryTest
    {
    protected:
        void SetUp() override
        {
            LibraryTest::SetUp();
            // The shared pointer sits in a unique_ptr so that TearDown can give up this reference
            // at a chosen moment. As a plain member it would last until the fixture's destructor,
            // after LibraryTest::TearDown has already run.
            library = std::make_unique<juce::SharedResourcePointer<PresetLibrary>>();
            // The load has to be finished before the next line counts the presets, or builtIns
            // would be too low and each later "builtIns + 1" would be wrong. A failure here also
            // keeps the test body from running.
            ASSERT_TRUE (waitUntilLoaded (lib()));
            builtIns = lib().state.getNumChildren();

            quorvelle_test::TestEditSetup setup;
            setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (1, {}); };
            // Gives the track a plug-in to start with, so saving its plug-ins has something to
            // store and the tests that insert or replace plug-ins have an existing list to compare
            // with.
            setup.addFilters = [] (int, AudioFilterList& list) { quorvelle_test::addVolumeAndPan (list, 0.5f, 0.0f); };
            edit = quorvelle_test::createTestEdit (setup);
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            // The name matters: it ends up in the default preset names, for example "Inputs:
            // Lead", and is what the drop test expects to find again after an undo.
            track->setName ("Lead");
        }

        void TearDown() override
        {
            // The edit owns the track, so the raw pointer is cleared before the edit is destroyed.
            // The edit goes before the library reference, and both go before the base class cleans
            // up.
            track = nullptr;
            edit.reset();
            library.reset();
            LibraryTest::TearDown();
        }

        PresetLibrary& lib()     { return library->get(); }

        /** Answers the next details dialog: fills its fields (unless null) and presses a button. */
        void answerDetails (int button, const char* name = nullptr, const char* description = nullptr, const char* tags = nullptr)
        {
            // The lambda runs later, when the dialog opens, so it captures by value. That copies
            // the char pointers and not their text, which means callers should pass string
            // literals or other text that lives until the dialog is answered.
            responder.dialogAnswers.push_back ([=] (juce::Component& c)
            {
                // A cast to a reference throws std::bad_cast if some other dialog comes up, so a
                // wrong dialog cannot be answered by mistake.
                auto& w = dynamic_cast<PresetDetailsDialog&> (c);
                EXPECT_EQ (w.getName(), TRANS("Preset Details"));

                // A null argument leaves the field as the dialog filled it, which is how the tests
                // reach the default name and tags. Any other text replaces the field's content.
                if (name != nullptr)         w.nameEditor.setText (name);
                if (description != nullptr)  w.descriptionEditor.setText (description);
                if (tags != nullptr)         w.tagsEditor.setText (tags);

                return button;
            });
        }

        // New presets are appended, so the newest one is the last child. The returned tree shares
        // its data with the library: a change made through it is a change in the library itself.
        juce::ValueTree lastPreset()     { return lib().state.getChild (lib().state.getNumChildren() - 1); }

        RackFilterType::Ptr addRackWithOneGain()
        {
            auto* racks = getRackList (*edit);
            auto rack = racks->addNewRackType();
            rack->rackName = "My Rack";
            // Index 0 puts the rack ahead of the plug-ins the track already has. The plug-in only
            // refers to the rack type, which lives in the edit's rack list, so a saved preset has
            // to bring the definition along separately.
            track->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
            return rack;
        }

        std::unique_ptr<juce::SharedResourcePointer<PresetLibrary>> library;
        std::unique_ptr<Edit> edit;
        AudioTrack* track = nullptr;
        int builtIns = 0;
    };

    juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
    {
        // Only the description is filled in; there is no source component and the position is
        // zero. A reference-counted object passed as the description is kept alive by the var, so
        // the callers' "new ReferenceCountedValueTree" needs no delete.
        return { description, nullptr, {} };
    }
}

TEST_F (PresetOperationsTest, TrackPresetsKeepWhatTheMenuItemNames)
{
    // Button 1 without any field text accepts the dialog as it was prefilled, so the checks below
    // see the default name and tags that saveTrackPreset proposes.
    answerDetails (1);
    saveTrackPreset (lib(), *track, trackInputsItem);
    auto inputs = lastPreset();
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    // The default name is the translated item name, a colon and the track's name. The tag is
    // compared with the plain English word, because it is stored untranslated.
    EXPECT_EQ (inputs[ModelIds::name].toString(), TRANS("Inputs") + ": Lead");
    EXPECT_EQ (inputs[ModelIds::tags].toString(), "Inputs");
    ASSERT_EQ (inputs.getNumChildren(), 1);
    EXPECT_TRUE (inputs.getChild (0).hasType (ModelIds::TRACK));
    // The inputs item stores a bare TRACK: its properties, such as the name, but no children.
    // Plug-ins, clips and output devices therefore stay out of the preset.
    EXPECT_EQ (inputs.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (inputs.getChild (0)[ModelIds::name].toString(), "Lead");

    answerDetails (1);
    saveTrackPreset (lib(), *track, trackPluginsItem);
    auto plugins = lastPreset();
    EXPECT_EQ (plugins[ModelIds::tags].toString(), "Plugin");
    // With no children the loop below would pass without checking anything, so an empty preset has
    // to fail here.
    ASSERT_GT (plugins.getNumChildren(), 0);

    for (const auto& child : plugins)
        EXPECT_TRUE (child.hasType (ModelIds::FILTER));

    // Saving is kept in the library file at once.
    EXPECT_TRUE (TaggedLibrary::readTreeFromFile (lib().getLibraryFile()).isEquivalentTo (lib().state));
}

TEST_F (PresetOperationsTest, AWholeTrackPresetHasNoClipsAndItsRackCarriesItsDefinition)
{
    // Without a clip on the track, the zero count at the end would prove nothing about clips being
    // left out.
    ASSERT_GT (track->getClips().size(), 0);
    auto rack = addRackWithOneGain();

    answerDetails (1);
    saveTrackPreset (lib(), *track, wholeTrackItem);
    const auto content = lastPreset().getChild (0);
    ASSERT_TRUE (content.hasType (ModelIds::TRACK));
    EXPECT_EQ (lastPreset()[ModelIds::tags].toString(), "Track");

    int filters = 0, clips = 0;

    for (const auto& child : content)
    {
        if (child.hasType (ModelIds::FILTER))
        {
            ++filters;

            if (child[ModelIds::type].toString() == "rack")
            {
                // The definition is nested inside the rack's own FILTER. That makes the preset
                // self-contained: extractRackTypes can later take the definition out and add it to
                // an edit that has no such rack type.
                const auto definition = child.getChildWithName (ModelIds::RACKFILTER);
                ASSERT_TRUE (definition.isValid());
                EXPECT_EQ (definition[ModelIds::name].toString(), "My Rack");
            }
        }

        // Automation children are counted together with clips, so a single zero covers both. The
        // type name is searched without regard to case, which catches each child type with
        // "automation" somewhere in its name.
        if (child.hasType (ModelIds::CLIP) || child.getType().toString().containsIgnoreCase ("AUTOMATION"))
            ++clips;
    }

    // One FILTER per plug-in in the list, including the rack inserted above, shows that none was
    // dropped or stored twice.
    EXPECT_EQ (filters, track->getFilterList()->size());
    EXPECT_EQ (clips, 0);
}

TEST_F (PresetOperationsTest, NothingToSaveIsSaidAndNothingIsAdded)
{
    // Strips every OUTPUTDEVICES child so that the outputs item has nothing to store. The lookup
    // is repeated after each removal and yields an invalid tree when none is left, which ends the
    // loop. The null undo manager makes the removal permanent for this test.
    for (auto child = track->state.getChildWithName (ModelIds::OUTPUTDEVICES); child.isValid();
         child = track->state.getChildWithName (ModelIds::OUTPUTDEVICES))
        track->state.removeChild (child, nullptr);

    // No details answer is queued, because the check for content comes first: the user gets the
    // message box and is not asked to name a preset that would be empty.
    saveTrackPreset (lib(), *track, trackOutputsItem);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, TRANS("Empty Preset"));
    EXPECT_EQ (lib().state.getNumChildren(), builtIns);
    EXPECT_TRUE (responder.dialogsRun.empty());
}

TEST_F (PresetOperationsTest, TheDetailsDialogStoresWhatWasTypedOrNothingOnCancel)
{
    // Building the preset does not add it to the library; only savePresetWithDetails does. The
    // same tree can therefore be used for the cancelled attempt and then for the real one.
    auto preset = createPresetFromPlugins (track->getFilterList()->getFilters());
    ASSERT_TRUE (preset.isValid());

    // Text is typed and then button 2 is pressed, so this checks that a cancel discards the input
    // as well as the preset. The library file must not exist afterwards, which also shows that
    // loading the library had not written it.
    answerDetails (2, "ignored");
    EXPECT_FALSE (savePresetWithDetails (lib(), preset, "Volume: ", "Plugin"));
    EXPECT_EQ (lib().state.getNumChildren(), builtIns);
    EXPECT_FALSE (lib().getLibraryFile().exists());

    answerDetails (1, "", "first words", "drums, Big Room,, fx");
    ASSERT_TRUE (savePresetWithDetails (lib(), preset, "Volume: ", "Plugin"));
    auto saved = lastPreset();
    EXPECT_EQ (saved[ModelIds::name].toString(), TRANS("unamed"));
    EXPECT_EQ (saved[ModelIds::description].toString(), "first words");
    // The typed "drums, Big Room,, fx" is split at the commas, the blank entry between the double
    // comma is dropped, the space inside a tag becomes an underscore, and the parts are joined
    // with "|".
    EXPECT_EQ (saved[ModelIds::tags].toString(), "drums|Big_Room|fx");
    // The library's list of known tags is updated by the save and holds the stored form with the
    // underscore, not the form that was typed.
    EXPECT_TRUE (lib().allTags.contains ("Big_Room"));

    // Editing again: a cleared description keeps the earlier one; the field shows the
    // tags with blanks.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto& w = dynamic_cast<PresetDetailsDialog&> (c);
        EXPECT_EQ (w.tagsEditor.getText(), "drums, Big Room, fx");
        w.descriptionEditor.setText ({});
        w.nameEditor.setText ("Kit");
        return 1;
    });
    // The dialog edits the given tree in place. As "saved" shares its data with the library's
    // child, the new name is in the library without a second preset being added.
    ASSERT_TRUE (showPresetDetailsDialog (lib(), saved));
    EXPECT_EQ (saved[ModelIds::name].toString(), "Kit");
    EXPECT_EQ (saved[ModelIds::description].toString(), "first words");
}

TEST_F (PresetOperationsTest, ExportAndImportOfSingleFiles)
{
    juce::ValueTree preset (ModelIds::PRESET);
    preset.setProperty (ModelIds::name, "Out", nullptr);
    preset.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, "delay" } }), nullptr);

    // Another extension becomes ".qvlpreset".
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("out.txt") });
    exportPreset (preset);
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, TRANS("Export Preset"));
    // The extension is replaced and not appended: choosing "out.txt" gives "out.qvlpreset", and no
    // file is left under the name that was chosen.
    const auto written = temp.folder.getChildFile ("out.qvlpreset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (temp.folder.getChildFile ("out.txt").exists());

    responder.fileAnswers.push_back ({ written });
    importPreset (lib());
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    // Compares the whole tree, properties and children, so the trip through the file must neither
    // lose nor add anything.
    EXPECT_TRUE (lastPreset().isEquivalentTo (preset));

    // The right extension with other content is refused with a message; another
    // extension is ignored without one.
    const auto notAPreset = temp.folder.getChildFile ("loop.qvlpreset");
    juce::MemoryOutputStream loopTree;
    // This is a well-formed serialised tree whose root is LOOPS and not PRESET. The refusal is
    // therefore due to the type of the content, not to bytes that cannot be read.
    juce::ValueTree (ModelIds::LOOPS).writeToStream (loopTree);
    notAPreset.replaceWithData (loopTree.getData(), loopTree.getDataSize());
    EXPECT_FALSE (importPresetFile (lib(), notAPreset));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, TRANS("Unable to Import Preset"));

    // The file does not exist and does not need to, since the extension alone decides. The box
    // count stays at the 1 left by the refusal above, so this case was silent.
    EXPECT_FALSE (importPresetFile (lib(), temp.folder.getChildFile ("x.wav")));
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (lib().state.getNumChildren(), builtIns + 1);

    // An exported built-in preset comes back and goes again at the next load.
    ASSERT_TRUE (writePresetFile (lib().state.getChild (0), temp.folder.getChildFile ("builtin")));
    // The export was given "builtin" without an extension and wrote "builtin.qvlpreset". The
    // builtIn flag is stored in the file like any other property, so the imported copy still
    // carries it.
    EXPECT_TRUE (importPresetFile (lib(), temp.folder.getChildFile ("builtin.qvlpreset")));
    EXPECT_TRUE ((bool) lastPreset()[ModelIds::builtIn]);
}

TEST (PresetTreeTest, CopiesGetFreshIdsAndConnectionsFollowTheirPlugins)
{
    // A rack plug-in with its definition inside: two plug-ins, 0/21 and 0/22, and three
    // connections that run 0/0 to 0/21, 0/21 to 0/22 and 0/22 to 0/0. Everything that refers to an
    // id appears here, so a copy that renewed ids without their references would be caught.
    auto xml = juce::parseXML ("<PRESET><FILTER type=\"rack\" id=\"0/11\" rackType=\"abc\">"
                               "  <RACKFILTER id=\"abc\">"
                               "    <FILTERINSTANCE><FILTER type=\"delay\" id=\"0/21\" DATA=\"raw\"/></FILTERINSTANCE>"
                               "    <FILTERINSTANCE><FILTER type=\"reverb\" id=\"0/22\"/></FILTERINSTANCE>"
                               "    <FILTERCONNECTION src=\"0/0\" srcPin=\"1\" dst=\"0/21\" dstPin=\"1\"/>"
                               "    <FILTERCONNECTION src=\"0/21\" srcPin=\"1\" dst=\"0/22\" dstPin=\"1\"/>"
                               "    <FILTERCONNECTION src=\"0/22\" srcPin=\"1\" dst=\"0/0\" dstPin=\"1\"/>"
                               "  </RACKFILTER></FILTER></PRESET>");
    const auto original = juce::ValueTree::fromXml (*xml);
    const auto copy = createPresetTree (original);
    ASSERT_TRUE (copy.isValid());
    EXPECT_FALSE (createPresetTree ({}).isValid());

    const auto filter = copy.getChild (0);
    const auto rack = filter.getChild (0);
    EXPECT_NE (filter[ModelIds::id].toString(), "0/11");
    EXPECT_NE (rack[ModelIds::id].toString(), "abc");
    // The plug-in finds its definition through this pair of ids, so both have to change to the
    // same new value. Renewing just one of them would leave the rack without its type.
    EXPECT_EQ (filter[ModelIds::rackType].toString(), rack[ModelIds::id].toString());

    // The rack's children keep their order in the copy: 0 and 1 are the plug-in instances, 2 to 4
    // the connections. The checks below rely on those positions.
    const auto delayId = rack.getChild (0).getChild (0)[ModelIds::id].toString();
    const auto reverbId = rack.getChild (1).getChild (0)[ModelIds::id].toString();
    EXPECT_NE (delayId, "0/21");
    EXPECT_NE (delayId, reverbId);
    // No plug-in in the tree has the id 0/0, so this end of the connection is not remapped and its
    // raw id must stay 0. The same goes for the far end of the last connection.
    EXPECT_EQ (ProjectItemID::fromString (rack.getChild (2)[ModelIds::src].toString()).getRawID(), 0);
    // The connection that ended at 0/21 must now end at the delay's new id. The next one leads
    // from that id to the reverb's, so the chain has the same shape as before.
    EXPECT_EQ (rack.getChild (2)[ModelIds::dst].toString(), delayId);
    EXPECT_EQ (rack.getChild (3)[ModelIds::src].toString(), delayId);
    EXPECT_EQ (rack.getChild (3)[ModelIds::dst].toString(), reverbId);
    EXPECT_EQ (rack.getChild (4)[ModelIds::src].toString(), reverbId);
    EXPECT_EQ (ProjectItemID::fromString (rack.getChild (4)[ModelIds::dst].toString()).getRawID(), 0);

    // The raw data is handed to the edit as "__TEXT"; the original is untouched.
    EXPECT_EQ (rack.getChild (0).getChild (0)[ModelIds::__TEXT].toString(), "raw");
    EXPECT_EQ (original.getChild (0).getChild (0).getChild (0).getChild (0)[ModelIds::DATA].toString(), "raw");
}

TEST_F (PresetOperationsTest, RackDefinitionsBecomeRackTypesOfTheEdit)
{
    auto* racks = getRackList (*edit);
    const int before = racks->size();

    juce::ValueTree rack (ModelIds::RACKFILTER);
    rack.setProperty (ModelIds::id, "1234", nullptr);
    rack.setProperty (ModelIds::name, "Dropped", nullptr);

    for (int drop = 1; drop <= 2; ++drop)
    {
        // createPresetTree gives the definition a fresh id on each pass, as for a real drop. That
        // is why the same rack dropped twice makes two rack types, before + 1 and then before + 2.
        auto copy = createPresetTree (createTrackTreeForRack (rack));
        // This handle and the new id are taken before the extraction. The handle shares its data
        // with the copy, so it shows afterwards that the definition was moved out of the plug-in,
        // while rackType still tells which type to look for.
        const auto filter = copy.getChild (0);
        const auto newId = filter[ModelIds::rackType].toString();
        extractRackTypes (*edit, nullptr, copy);

        EXPECT_FALSE (filter.getChildWithName (ModelIds::RACKFILTER).isValid());
        ASSERT_EQ (racks->size(), before + drop);
        // The id is stored as hexadecimal text in the tree but is a number in the rack list, hence
        // the conversion.
        auto type = racks->getRackTypeForID (newId.getHexValue32());
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (type->rackName.get(), "Dropped");
    }

    // The same definition again reuses the rack type it already made.
    juce::ValueTree same = racks->getRackType (racks->size() - 1)->state.createCopy();
    juce::ValueTree holder ("TRACK");
    // The definition goes in without createPresetTree, so it keeps the id that the edit already
    // knows, and extractRackTypes adds nothing. It is a copy because a tree that already has a
    // parent cannot be appended to another one.
    holder.appendChild (same, nullptr);
    extractRackTypes (*edit, nullptr, holder);
    EXPECT_EQ (racks->size(), before + 2);
}

TEST (PresetKindTest, DropKindsFollowTheContent)
{
    auto tree = [] (const char* xml) { return juce::ValueTree::fromXml (*juce::parseXML (xml)); };

    // One row per content and kind. For inputs, the number in the property name has to be below
    // maxInputs: inputDevice2 counts when maxInputs is 3 but not when it is 2. Plug-ins are also
    // found inside a TRACK, whereas a DEVICE counts directly under the TRACK but not inside its
    // OUTPUTDEVICES.
    struct Case { const char* content; int kind; bool expected; };
    const Case cases[] =
    {
        { "<TRACK/>",                                            trackPreset,   true },
        { "<OUTPUTDEVICES/>",                                    trackPreset,   true },
        { "<FILTER/>",                                           trackPreset,   false },
        { "<INPUTS/>",                                           inputPreset,   true },
        { "<TRACK inputDevice=\"a\"/>",                          inputPreset,   true },
        { "<TRACK inputDevice2=\"a\" maxInputs=\"3\"/>",         inputPreset,   true },
        { "<TRACK inputDevice2=\"a\" maxInputs=\"2\"/>",         inputPreset,   false },
        { "<TRACK inputDevice1=\"a\"/>",                         inputPreset,   false },   // maxInputs absent: "inputDevice" only
        { "<FILTER/>",                                           pluginPreset,  true },
        { "<RACKFILTER/>",                                       pluginPreset,  true },
        { "<TRACK><FILTER/></TRACK>",                            pluginPreset,  true },
        { "<TRACK/>",                                            pluginPreset,  false },
        { "<VSTDATA/>",                                          pluginDataPreset, true },
        { "<TRACK><DEVICE/></TRACK>",                            outputPreset,  true },
        { "<TRACK><OUTPUTDEVICES><DEVICE/></OUTPUTDEVICES></TRACK>", outputPreset, false },
        { "<INPUT/>",                                            singleInputPreset, true },
        { "<CLIP/>",                                             clipPreset,    true },
        { "<CLIP/>",                                             6,             false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree preset (ModelIds::PRESET);
        preset.appendChild (tree (c.content), nullptr);
        EXPECT_EQ (isDraggedPresetOfType (dragOf (new ReferenceCountedValueTree (preset)), c.kind), c.expected)
            << c.content << " kind " << c.kind;
    }

    // A preset without content matches no kind, and a drag whose description is plain text, not a
    // wrapped tree, is turned down without failing.
    EXPECT_FALSE (isDraggedPresetOfType (dragOf (new ReferenceCountedValueTree (juce::ValueTree (ModelIds::PRESET))), trackPreset));
    EXPECT_FALSE (isDraggedPresetOfType (dragOf ("a file name"), trackPreset));
}

TEST_F (PresetOperationsTest, ThePluginPresetMenuOffersSinglePresetsOfTheType)
{
    auto add = [this] (const juce::String& name, std::initializer_list<const char*> types, bool builtIn)
    {
        juce::ValueTree preset (ModelIds::PRESET);
        preset.setProperty (ModelIds::name, name, nullptr);

        if (builtIn)
            preset.setProperty (ModelIds::builtIn, true, nullptr);

        for (auto* t : types)
            preset.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, t } }), nullptr);

        lib().state.appendChild (preset, nullptr);
        // The count after appending is the preset's index plus one, and that is the item id the
        // menu is expected to use. Starting at 1 keeps the ids clear of 0, which a PopupMenu
        // returns when it is dismissed.
        return lib().state.getNumChildren();
    };

    const int a = add ("A delay", { "delay" }, false);
    // A preset with two plug-ins cannot be loaded into a single one, so it is not offered even
    // though both have the right type.
    add ("Two", { "delay", "delay" }, false);
    const int b = add ("Factory delay", { "delay" }, true);
    add ("", { "delay" }, false);
    add ("A reverb", { "reverb" }, false);

    juce::PopupMenu user, all;
    EXPECT_EQ (addPresetsToMenu (lib(), user, "delay", false), 1);
    // The flag adds the built-in presets: without it only "A delay" is counted, with it "Factory
    // delay" as well.
    EXPECT_EQ (addPresetsToMenu (lib(), all, "delay", true), 2);

    juce::Array<int> ids;
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (all); it.next();)
    {
        ids.add (it.getItem().itemID);
        names.add (it.getItem().text);
    }

    // The built-in preset is listed first, although it was added after the user's one and sorts
    // behind it by name. The ids still point to the library positions, here builtIns + 3 and then
    // builtIns + 1.
    EXPECT_EQ (names.joinIntoString ("|"), "Factory delay|A delay");
    EXPECT_EQ (ids, juce::Array<int> ({ b, a }));

    // Racks: the built-in rack presets are offered for the type "rack".
    juce::PopupMenu racksMenu;
    // The count equals builtIns, so each built-in preset is a rack, and the five plug-in presets
    // added above are left out.
    EXPECT_EQ (addPresetsToMenu (lib(), racksMenu, "rack", true), builtIns);
}

TEST (PresetKindTest, APresetFitsThePluginsOfItsTypeOrUniqueIdAndOldSuitePresetsTheirEffect)
{
    const auto filter = [] (const char* type, const char* uid, const char* name)
    {
        juce::ValueTree f (ModelIds::FILTER);
        f.setProperty (ModelIds::type, type, nullptr);

        // A null uid leaves the property out altogether, so the table can tell "no id" apart from
        // the old id "0".
        if (uid != nullptr)
            f.setProperty (ModelIds::uid, uid, nullptr);

        f.setProperty (ModelIds::name, name, nullptr);
        return f;
    };

    PresetKind compressor ("436f6d70");        // an effect of the suite, by its code
    // Setting this name turns on the fallback for old presets. It is used just for a "vst" tree
    // whose id is 0 or absent: a different real id rules the preset out even when the name
    // matches, and so does a type other than "vst".
    compressor.ownEffectName = "#QCompressor";
    const PresetKind hosted ("1a2b3c4d"), delay ("delay");

    struct Case { const char* what; const PresetKind* kind; juce::ValueTree tree; bool fits; };
    const Case cases[] =
    {
        { "the code",                        &compressor, filter ("vst", "436f6d70", "#QCompressor"), true },
        { "the code in capitals",            &compressor, filter ("vst", "436F6D70", "#QCompressor"), true },
        { "the old id 0, its name",          &compressor, filter ("vst", "0", "#QCompressor"),        true },
        { "no id at all, its name",          &compressor, filter ("vst", nullptr, "#QCompressor"),    true },
        { "the old id, another effect",      &compressor, filter ("vst", "0", "#QLimiter"),           false },
        { "another code, its name",          &compressor, filter ("vst", "4c696d74", "#QCompressor"), false },
        { "the old id, a built-in type",     &compressor, filter ("compressor", "0", "#QCompressor"), false },
        { "a hosted plug-in's own id",       &hosted,     filter ("vst", "1a2b3c4d", "Gain"),         true },
        { "a hosted plug-in: no name match", &hosted,     filter ("vst", "0", "Gain"),                false },
        { "a built-in type",                 &delay,      filter ("delay", nullptr, "Delay"),         true },
        { "another built-in type",           &delay,      filter ("reverb", nullptr, "Reverb"),       false },
        { "an invalid tree",                 &delay,      juce::ValueTree(),                          false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.kind->fits (c.tree), c.fits) << c.what;

    // A default-constructed kind describes no plug-in and must not take the fallback for the old
    // id 0.
    EXPECT_FALSE (PresetKind().fits (filter ("vst", "0", "")));
}

TEST_F (PresetOperationsTest, APresetDroppedOnAConnectorInsertsItsPluginsInOrderWithUndo)
{
    juce::ValueTree preset (ModelIds::PRESET);
    preset.setProperty (ModelIds::name, "Three", nullptr);

    // The ids are chosen so that they can be recognised: after the drop the test looks for them
    // again to make sure that none was carried over into the edit.
    for (auto [type, id] : { std::pair<const char*, const char*> { "delay", "0/97" }, { "chorus", "0/98" }, { "reverb", "0/99" } })
        preset.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, type }, { ModelIds::id, id } }), nullptr);

    auto* list = track->getFilterList();
    const auto before = list->getFilters();
    ASSERT_FALSE (before.isEmpty());

    // The connector at index 1 sits behind the first plug-in. The drop should leave that one at 0
    // and place the new ones at 1, 2 and 3 in the preset's order.
    TrackFilterConnectorComponent connector (*track, 1);
    const auto drag = dragOf (new ReferenceCountedValueTree (preset));
    ASSERT_TRUE (connector.isInterestedInDragSource (drag));
    EXPECT_FALSE (connector.isInterestedInDragSource (dragOf (new ReferenceCountedValueTree (juce::ValueTree (ModelIds::PRESET)))));

    // Starts a transaction here so that the undo further down takes back the drop and not the
    // earlier set-up of the edit.
    edit->getUndoManager().beginNewTransaction();
    connector.itemDragEnter (drag);
    connector.itemDropped (drag);

    const auto after = list->getFilters();
    ASSERT_EQ (after.size(), before.size() + 3);
    EXPECT_EQ (after[0], before[0]);

    juce::StringArray types;

    for (int i = 1; i <= 3; ++i)
        types.add (after[i]->getPluginType());

    EXPECT_EQ (types.joinIntoString (","), "delay,chorus,reverb");

    // Each copy has an id of its own, none of them the preset's.
    juce::StringArray ids;

    // Duplicates are skipped when adding, so a final size of 3 means that the three ids differ.
    for (int i = 1; i <= 3; ++i)
        ids.addIfNotAlreadyThere (after[i]->itemID.toString());

    EXPECT_EQ (ids.size(), 3);

    for (auto* old : { "0/97", "0/98", "0/99" })
        EXPECT_FALSE (ids.contains (old)) << old;

    // Closes the drop's transaction. With no action recorded since, this leaves no empty step
    // behind, so the single undo below reverts all three insertions together.
    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (list->getFilters(), before);
}

TEST_F (PresetOperationsTest, ARackPresetDroppedOnAConnectorAddsOneRackTypeEachTime)
{
    const auto builtIn = lib().state.getChild (0);   // "Bass Buzz Delay"
    // This preset holds the RACKFILTER directly, with no plug-in around it. The drop has to create
    // the rack plug-in itself as well as the rack type.
    ASSERT_TRUE (builtIn.getChild (0).hasType (ModelIds::RACKFILTER));

    auto* racks = getRackList (*edit);
    const int typesBefore = racks->size();
    TrackFilterConnectorComponent connector (*track, 0);

    // Dropping the same preset twice must give two independent rack types. Reusing the first would
    // make an edit to one rack change the other too.
    for (int drop = 1; drop <= 2; ++drop)
    {
        const auto drag = dragOf (new ReferenceCountedValueTree (builtIn));
        connector.itemDragEnter (drag);
        connector.itemDropped (drag);
        ASSERT_EQ (racks->size(), typesBefore + drop);

        // The connector is at index 0, so the latest drop is at the front of the plug-in list,
        // while its rack type is at the end of the rack list.
        auto* first = track->getFilterList()->getFilters().getFirst();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getPluginType(), "rack");
        const auto type = racks->getRackType (racks->size() - 1);
        // Compared as numbers, so the case of the hexadecimal text and any leading zeros do not
        // matter.
        EXPECT_EQ (first->state[ModelIds::rackType].toString().getHexValue32(), type->rackId);
        EXPECT_EQ (type->rackName.get(), "Bass Buzz Delay");
        EXPECT_EQ (type->getFilters().size(), 3);
    }
}

TEST_F (PresetOperationsTest, TheChoosersNewFromPresetMakesARackTypeFromTheLibrary)
{
    juce::KnownPluginList::PluginTree none;
    FilterSubset root (*edit, none, 0);
    juce::TreeViewItem* racks = nullptr;

    // The subset is looked up by its translated name and not by position, because other entries of
    // the chooser may come before it.
    for (int i = 0; i < root.getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<FilterSubset*> (root.getSubItem (i)); sub != nullptr && sub->name == TRANS("Plugin Racks"))
            racks = sub;

    ASSERT_NE (racks, nullptr);
    auto* fromPreset = dynamic_cast<FilterSubset*> (racks->getSubItem (0));
    ASSERT_NE (fromPreset, nullptr);
    ASSERT_EQ (fromPreset->getNumSubItems(), builtIns);

    // In the order of their ids ("rackpreset::0" first); each item names its preset's
    // index, the last library preset being index 0.
    auto* item = dynamic_cast<FilterType*> (fromPreset->getSubItem (0));
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->description.name, "Bass Buzz Delay");
    EXPECT_EQ (item->description.fileOrIdentifier, "rackpreset::0");

    auto* types = getRackList (*edit);
    const int before = types->size();
    // Creating the plug-in has a side effect: the "rackpreset::0" identifier makes the cache add a
    // rack type to the edit and return a rack plug-in that refers to it. The new type is last, so
    // its index is the earlier count.
    auto rack = edit->getFilterCache()->createNewFilter (item->typeName, item->description);
    ASSERT_NE (rack, nullptr);
    ASSERT_EQ (types->size(), before + 1);
    const auto type = types->getRackType (before);
    EXPECT_EQ (type->rackName.get(), "Bass Buzz Delay");
    EXPECT_EQ (rack->state[ModelIds::rackType].toString().getHexValue32(), type->rackId);

    // The library's own definition keeps its id; the edit's copy has another.
    EXPECT_NE (juce::String::toHexString (type->rackId), lib().state.getChild (0).getChild (0)[ModelIds::id].toString());
}

TEST_F (PresetOperationsTest, TheTrackPanelsCreatePresetButtonOffersTheTrackPresetMenu)
{
    auto* panel = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (track));
    ASSERT_NE (panel, nullptr);

    auto set = panel->createPropertySet (selectionOf ({ track }));
    auto* row = set.findProperty ("Create Preset<p>");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isEnabled());

    // Two answers are needed, as the button first opens the menu and then, for the chosen item,
    // the details dialog. Both run inside setProperty, so they are queued beforehand.
    responder.menuAnswers.push_back (wholeTrackItem);
    answerDetails (1, "Whole lead");
    // Writing true to the property is how a press of the button reaches the panel.
    panel->setProperty (writeRequest (selectionOf ({ track }), "Create Preset<p>", true, edit.get()));

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Track inputs", "Track outputs", "Track plugins", "", "Whole track" }));
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    EXPECT_EQ (lastPreset()[ModelIds::name].toString(), "Whole lead");
    EXPECT_TRUE (lastPreset().getChild (0).hasType (ModelIds::TRACK));

    // Dismissing the menu saves nothing.
    panel->setProperty (writeRequest (selectionOf ({ track }), "Create Preset<p>", true, edit.get()));
    EXPECT_EQ (lib().state.getNumChildren(), builtIns + 1);
}

TEST_F (PresetOperationsTest, TheTrackHeaderMenusSavePresetItemsSaveWhatTheyName)
{
    // The look-and-feels have to exist before the track components are created and laid out.
    LookAndFeelInstances::getInstance()->createLookAndFeels();
    // Declared before the list, so it is destroyed after it and stays valid for as long as the
    // list may refer to it.
    SelectionManager selection;
    TrackComponentHolder list (*edit, edit->getViewState(), selection);
    list.setBounds (0, 0, 1000, 400);
    auto* row = list.getRowFor (track);
    ASSERT_NE (row, nullptr);

    // The header menu's "Save preset" holds the track preset items, all live.
    const juce::PopupMenu::Item* sub = nullptr;
    // The menu is kept in a local variable because "sub" points to an item inside it; iterating
    // over a temporary would leave that pointer dangling.
    const auto menu = row->createContextMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == TRANS("Save preset"))
            sub = &it.getItem();

    ASSERT_NE (sub, nullptr);
    ASSERT_NE (sub->subMenu, nullptr);
    EXPECT_TRUE (sub->isEnabled);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (*sub->subMenu); it.next();)
    {
        items.add (it.getItem().text);
        EXPECT_TRUE (it.getItem().isSeparator || it.getItem().isEnabled) << it.getItem().text;
    }

    EXPECT_EQ (items, juce::StringArray ({ "Track inputs", "Track outputs", "Track plugins", "", "Whole track" }));

    // "Track plugins" saves the track's plug-ins, named after the track.
    answerDetails (1);
    // The menu is not shown; its result is handed straight to the row. The item ids are the ones
    // saveTrackPreset takes, so the header menu and the function have to agree on them.
    row->handleMenuResult (trackPluginsItem);
    ASSERT_EQ (lib().state.getNumChildren(), builtIns + 1);
    EXPECT_EQ (lastPreset()[ModelIds::name].toString(), TRANS("Plugins") + ": Lead");
    ASSERT_EQ (lastPreset().getNumChildren(), track->getFilterList()->size());

    for (const auto& child : lastPreset())
        EXPECT_TRUE (child.hasType (ModelIds::FILTER));

    // "Whole track", cancelled in its details box, saves nothing.
    answerDetails (2);
    row->handleMenuResult (wholeTrackItem);
    EXPECT_EQ (lib().state.getNumChildren(), builtIns + 1);
}

TEST_F (PresetOperationsTest, PresetsDroppedOnTrackHeadersSetTheTrackOrTheFoldersOutputs)
{
    LookAndFeelInstances::getInstance()->createLookAndFeels();
    auto* folder = edit->insertNewFolderTrack (TrackPlacement(), nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The folder's id is given as the parent, which places this track inside it. It is the one
    // that the folder's output drop has to reach.
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);

    // The tempo track needs a visible row to be asked about the drag, so it is switched on before
    // the list is built.
    edit->getViewState().tempoTrackVisible = true;
    SelectionManager selection;
    TrackComponentHolder list (*edit, edit->getViewState(), selection);
    list.setBounds (0, 0, 1000, 600);
    auto* row = list.getRowFor (track);
    auto* folderRow = list.getRowFor (folder);
    auto* tempoRow = list.getRowFor (edit->getTempoTrack());
    ASSERT_NE (tempoRow, nullptr);
    ASSERT_NE (row, nullptr);
    ASSERT_NE (folderRow, nullptr);

    auto presetOf = [] (const char* xml)
    {
        juce::ValueTree preset (ModelIds::PRESET);
        preset.appendChild (juce::ValueTree::fromXml (*juce::parseXML (xml)), nullptr);
        return preset;
    };

    // The content has one plug-in and an output but neither a volume nor a meter, so the check
    // after the drop can show that these are added to it.
    const auto wholeTrack = presetOf ("<TRACK name=\"Bass\"><FILTER type=\"reverb\" id=\"0/5\"/>"
                                      "<OUTPUTDEVICES><DEVICE name=\"Studio Out\"/></OUTPUTDEVICES></TRACK>");
    const auto output = presetOf ("<OUTPUTDEVICES><DEVICE name=\"Side Out\"/></OUTPUTDEVICES>");

    // Who takes what: an audio track both kinds, a folder only outputs, fixed tracks none.
    struct Interest { const char* name; TrackComponent* target; const juce::ValueTree& preset; bool interested; };
    const Interest interests[] = {
        { "a track preset on an audio track",   row,       wholeTrack, true  },
        { "an output preset on an audio track", row,       output,     true  },
        { "a track preset on a folder",         folderRow, wholeTrack, false },
        { "an output preset on a folder",       folderRow, output,     true  },
        { "an output preset on the tempo track", tempoRow, output,     false },
    };

    for (auto& c : interests)
    {
        SCOPED_TRACE (c.name);
        // Interest depends on the pair of target and content. The same output preset is welcome on
        // a folder and refused by the tempo track, and the folder refuses the whole-track preset.
        EXPECT_EQ (c.target->isInterestedInDragSource (dragOf (new ReferenceCountedValueTree (c.preset))), c.interested);
    }

    const auto drop = [] (TrackComponent& target, const juce::ValueTree& preset)
    {
        const auto drag = dragOf (new ReferenceCountedValueTree (preset));
        target.itemDragEnter (drag);
        target.itemDropped (drag);
    };

    // A whole-track preset, its "Replace items" menu dismissed: nothing changes.
    edit->getUndoManager().beginNewTransaction();
    const auto before = track->getFilterList()->getFilters();
    // 0 is what a PopupMenu returns when it is dismissed, so the drop has to stop before it
    // touches the track.
    responder.menuAnswers.push_back (0);
    drop (*row, wholeTrack);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Replace items" }));
    EXPECT_EQ (track->getName(), "Lead");
    EXPECT_EQ (track->getFilterList()->getFilters(), before);

    // Chosen: the name, the preset's plug-ins with a volume and a meter after them, and
    // the output; one undo puts the track back.
    responder.menuAnswers.push_back (1);
    // No new transaction is needed here: the dismissed drop recorded no change, so all the edits
    // of this one, name, plug-ins and output, fall into the transaction begun before it and are
    // undone in one step.
    drop (*row, wholeTrack);
    EXPECT_EQ (track->getName(), "Bass");
    juce::StringArray types;

    for (auto* f : track->getFilterList()->getFilters())
        types.add (f->getPluginType());

    // The track's own plug-ins are replaced and not added to: just one volume is left, and it
    // comes after the preset's reverb.
    EXPECT_EQ (types, juce::StringArray ({ "reverb", VolumeAndPanFilter::xmlTypeName, LevelMeterFilter::xmlTypeName }));
    EXPECT_TRUE (track->getOutput().outputsToDevice ("Studio Out", false));

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getName(), "Lead");
    EXPECT_FALSE (track->getOutput().outputsToDevice ("Studio Out", false));
    EXPECT_EQ (track->getFilterList()->size(), before.size());

    // An output preset on the folder sets the output of the track inside it, not others.
    drop (*folderRow, output);
    // A folder passes the output on to the track it contains. The check on the other track below
    // makes sure that the change does not spread beyond the folder.
    EXPECT_TRUE (inner->getOutput().outputsToDevice ("Side Out", false));
    EXPECT_FALSE (track->getOutput().outputsToDevice ("Side Out", false));

    // A preset whose content cannot be read says so and changes nothing.
    responder.bubbles.clear();
    PresetLibrary::applyPreset (juce::ValueTree (ModelIds::PRESET), *track, 1);
    EXPECT_EQ (track->getName(), "Lead");
    // The message may appear after the call has returned, so the wait goes on until a bubble with
    // this text turns up or the time limit is reached.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] {
        for (auto& b : responder.bubbles) if (b.text.contains ("Unable to read preset")) return true;
        return false; }, 2000));
}

TEST_F (PresetOperationsTest, TheDetailsBoxPaintsItsFieldsAndItsButtonsEndIt)
{
    LookAndFeelInstances::getInstance()->createLookAndFeels();
    PresetDetailsDialog dialog ("A name", "Words", "a, b");
    dialog.setLookAndFeel (LookAndFeelInstances::getInstance()->lookAndFeel);

    // Headless: every field sits inside the box, one under the other, and the box is
    // painted in the look-and-feel's alert background.
    const auto box = dialog.getLocalBounds();
    // Holds the bottom edge of the field above. Each field must start at or below it, so the loop
    // proves both the order and that no two fields overlap.
    int lastBottom = 0;

    for (auto* e : { &dialog.nameEditor, &dialog.descriptionEditor, &dialog.tagsEditor })
    {
        EXPECT_TRUE (box.contains (e->getBounds()));
        EXPECT_GE (e->getY(), lastBottom);
        EXPECT_GT (e->getWidth(), 200);
        lastBottom = e->getBottom();
    }

    EXPECT_GE (dialog.okButton.getY(), lastBottom);
    EXPECT_EQ (dialog.okButton.getY(), dialog.cancelButton.getY());

    juce::Image image (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
    juce::Graphics g (image);
    dialog.paintEntireComponent (g, true);
    // Samples the middle of the top edge, above the fields, where only the background is painted.
    // Both colours are made opaque first, so the comparison ignores transparency.
    EXPECT_EQ (image.getPixelAt (dialog.getWidth() / 2, 2).withAlpha ((juce::uint8) 255),
               dialog.findColour (juce::AlertWindow::backgroundColourId).withAlpha ((juce::uint8) 255));

    // The buttons end the modal run with 1 (OK) and 2 (Cancel).
    for (auto [button, expected] : { std::pair<juce::Button*, int> { &dialog.okButton, 1 }, { &dialog.cancelButton, 2 } })
    {
        // -1 means that no result has come yet, as both real results are positive. The click and
        // the end of the modal state are delivered through the message loop, so the test waits for
        // the value to change before this local goes out of scope.
        int result = -1;
        dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
        button->triggerClick();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return result >= 0; }));
        EXPECT_EQ (result, expected);
    }

    // Takes the shared look-and-feel off again, so the dialog holds no reference to it when it is
    // destroyed.
    dialog.setLookAndFeel (nullptr);
}

TEST_F (PresetOperationsTest, AWholeTrackPresetDroppedOnTheEmptyMasterChainPutsOnlyItsPluginsThere)
{
    auto* master = edit->getMasterFilterList();
    ASSERT_NE (master, nullptr);

    // The case under test is a master chain with no plug-ins at all, so whatever the edit put
    // there is removed first. The undo at the end is measured against this zero.
    master->removeAllFilters();
    ASSERT_EQ (master->size(), 0);

    juce::ValueTree preset (ModelIds::PRESET);
    // The clip stands between the two plug-ins on purpose: it has to be skipped without ending the
    // insertion early or changing the order.
    auto trackTree = juce::ValueTree::fromXml (*juce::parseXML ("<TRACK name=\"T\"><FILTER type=\"delay\" id=\"0/5\"/>"
                                                                "<CLIP type=\"audio\"/><FILTER type=\"reverb\" id=\"0/6\"/></TRACK>"));
    preset.appendChild (trackTree, nullptr);

    SelectionManager selection;
    MasterFilterChainComponent row (*edit, selection);
    row.setBounds (0, 0, 300, 40);
    row.updateFilterComponents();
    const auto drag = dragOf (new ReferenceCountedValueTree (preset));
    ASSERT_TRUE (row.isInterestedInDragSource (drag));

    edit->getUndoManager().beginNewTransaction();
    row.itemDropped (drag);

    juce::StringArray types;

    for (auto* f : master->getFilters())
        types.add (f->getPluginType());

    EXPECT_EQ (types.joinIntoString (","), "delay,reverb");
    // The preset holds a whole TRACK, but on the master chain only its plug-ins are used. The
    // count is still the fixture's single track.
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 1);   // no track was made

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (master->size(), 0);
}
