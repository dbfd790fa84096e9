// The preset library: its load from the binary library file, the built-in rack presets,
// the one-time import of presets older versions kept in the user settings, duplicates,
// damaged files, adding presets and the raw-text conversions of old XML.

#include "quorvelle_LibraryTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Compared in this order, so it must not be sorted by the names shown: "Delayed High Feedback
    // Buzz Delay" stands before "Delay (chorus)". There are 15 names, and tests use the size as
    // the index of the first preset after them.
    const juce::StringArray builtInNames
    {
        // The resources sorted ignoring case, as the job appends them.
        "Bass Buzz Delay", "Big Mess", "Crossover - 2 Band", "Crossover - 4 Band", "Dance Kick",
        "Delayed High Feedback Buzz Delay", "Delay (chorus)", "Delay (Haas)", "Delay (phaser)",
        "MIDI channel splitter", "Mono Pass Thru", "MS Matrix", "Phased Delay", "Sampler Rack", "Stereo Pass Thru"
    };

    // A preset with a single FILTER child. Two calls with the same arguments give separate trees
    // with equal content, which the duplicate test depends on.
    juce::ValueTree makePreset (const juce::String& name, const juce::String& filterType)
    {
        juce::ValueTree preset (ModelIds::PRESET);
        preset.setProperty (ModelIds::name, name, nullptr);
        preset.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, filterType } }), nullptr);
        return preset;
    }

    juce::StringArray namesOf (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (const auto& c : tree)
            names.add (c[ModelIds::name].toString());

        return names;
    }

    // Prepares a library file or old user settings, then lets the shared PresetLibrary load them
    // and checks the order, tags and content of its presets. The library is created by the first
    // SharedResourcePointer, so both inputs have to be in place before that line, and
    // waitUntilLoaded must succeed before the tree is read. What has been saved is checked by
    // reading the file again with readTreeFromFile.
    class PresetLibraryTest  : public LibraryTest
    {
    protected:
        juce::File libraryFile() const     { return prefs().getChildFile ("Presets.qvlpresets"); }

        void writeLibraryFile (const juce::ValueTree& tree)
        {
            prefs().createDirectory();
            juce::FileOutputStream out (libraryFile());
            // A FileOutputStream opens an existing file at its end, so it has to be rewound and
            // cut to nothing for the tree to be the whole content. Leaving the function closes the
            // stream.
            out.setPosition (0);
            out.truncate();
            tree.writeToStream (out);
        }

        void setOldSettings (const juce::String& xmlText)
        {
            // The fragments get one common root because XML allows just one. The result is passed
            // on as the complete settings document, so a test gives all its old settings in a
            // single call.
            auto xml = juce::parseXML ("<USERSETTINGS>" + xmlText + "</USERSETTINGS>");
            ASSERT_NE (xml, nullptr);
            UserSettings::getInstance().replaceXml (std::move (xml));
        }
    };
}

TEST_F (PresetLibraryTest, FirstLoadHasTheBuiltInRacksThenTheImportedPresets)
{
    // "Empty" has no filter and is not imported. The Reverb list puts its name before the preset
    // and on its tag, while the plug-in list gives "Bright" neither. "RackPresetsOld" only begins
    // like the rack setting's name and is ignored.
    setOldSettings ("<SETTING name=\"presets_Reverb\"><PRESETS>"
                    "  <PRESET name=\"Warm\"><FILTER type=\"reverb\" roomSize=\"0.8\"/></PRESET>"
                    "  <PRESET name=\"Empty\"/>"
                    "</PRESETS></SETTING>"
                    "<SETTING name=\"presets_PLUGIN_ID_VST3-Thing\"><PRESETS>"
                    "  <PRESET name=\"Bright\"><FILTER type=\"vst\"><VSTDATA>QUJD</VSTDATA></FILTER></PRESET>"
                    "</PRESETS></SETTING>"
                    "<SETTING name=\"RackPresets\"><RACKPRESETS>"
                    "  <RACKFILTER name=\"Big Mess\" id=\"12\"/>"
                    "  <RACKFILTER name=\"Crossover - 2 Band\" id=\"13\"/>"
                    "  <RACKFILTER name=\"My Rack\" id=\"14\"/>"
                    "</RACKPRESETS></SETTING>"
                    "<SETTING name=\"RackPresetsOld\"><RACKPRESETS><RACKFILTER name=\"Ignored\" id=\"15\"/></RACKPRESETS></SETTING>");

    juce::SharedResourcePointer<PresetLibrary> library;
    ASSERT_TRUE (waitUntilLoaded (*library));
    const auto& tree = library->state;
    // This mark is stored with the tree and keeps later loads from importing again.
    EXPECT_TRUE ((bool) tree[ModelIds::importedUserSettingsPresets]);

    auto expected = builtInNames;
    // "Big Mess" was dropped as a copy of the built-in one; "Crossover - 2 Band" is not the
    // name made from its resource ("Crossover  2 Band") and comes in beside it.
    expected.addArray ({ "Reverb: Warm", "Bright", "Crossover - 2 Band", "My Rack" });
    EXPECT_EQ (namesOf (tree).joinIntoString ("\n"), expected.joinIntoString ("\n"));

    for (int i = 0; i < builtInNames.size(); ++i)
    {
        const auto preset = tree.getChild (i);
        EXPECT_TRUE ((bool) preset[ModelIds::builtIn]) << i;
        EXPECT_EQ (preset[ModelIds::tags].toString(), "Rack") << i;
        EXPECT_TRUE (preset.getChild (0).hasType (ModelIds::RACKFILTER)) << i;
    }

    // Index 15, the first one after the built-in presets.
    const auto warm = tree.getChild (builtInNames.size());
    EXPECT_EQ (warm[ModelIds::tags].toString(), "Reverb");
    EXPECT_EQ (warm.getChild (0)["roomSize"].toString(), "0.8");

    const auto bright = tree.getChild (builtInNames.size() + 1);
    EXPECT_EQ (bright[ModelIds::tags].toString(), "");
    // The text inside VSTDATA has become its DATA property, since a ValueTree has no place for
    // text between tags.
    EXPECT_EQ (bright.getChild (0).getChildWithName ("VSTDATA")[ModelIds::DATA].toString(), "QUJD");

    EXPECT_EQ (tree.getChild (builtInNames.size() + 2)[ModelIds::tags].toString(), "Rack");
    // 15 built-in presets and 4 imported ones make 19. The line may come after the load is done,
    // hence the wait.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return log->hasLineStartingWith ("Preset database loaded 19 presets in "); }));
}

TEST_F (PresetLibraryTest, ALaterLoadKeepsUserPresetsFirstAndImportsNothingAgain)
{
    juce::ValueTree stored (ModelIds::PRESETS);
    // With the mark already set, the "Warm" preset put into the settings below must not appear.
    stored.setProperty (ModelIds::importedUserSettingsPresets, true, nullptr);
    auto oldBuiltIn = makePreset ("Stale built-in", "reverb");
    // Stored built-in presets are replaced by the current ones on loading, so this name must be
    // gone.
    oldBuiltIn.setProperty (ModelIds::builtIn, true, nullptr);
    stored.appendChild (oldBuiltIn, nullptr);
    stored.appendChild (makePreset ("Mine", "delay"), nullptr);
    stored.appendChild (makePreset ("Mine", "delay"), nullptr);            // an equal copy
    stored.appendChild (makePreset ("Mine", "chorus"), nullptr);           // same name, other content

    // Two presets that hold another preset in place of a filter. The one with a vst filter inside
    // is kept and the one with reverb is dropped.
    for (auto* type : { "vst", "reverb" })
    {
        juce::ValueTree outer (ModelIds::PRESET);
        outer.setProperty (ModelIds::name, juce::String ("nested ") + type, nullptr);
        outer.appendChild (makePreset ("inner", type), nullptr);
        stored.appendChild (outer, nullptr);
    }

    writeLibraryFile (stored);
    setOldSettings ("<SETTING name=\"presets_Reverb\"><PRESETS><PRESET name=\"Warm\"><FILTER type=\"reverb\"/></PRESET></PRESETS></SETTING>");

    juce::SharedResourcePointer<PresetLibrary> library;
    ASSERT_TRUE (waitUntilLoaded (*library));

    // Of the three called "Mine" the equal copy goes and the one with other content stays. User
    // presets now come before the built-in ones, the reverse of a first load.
    juce::StringArray expected { "Mine", "Mine", "nested vst" };
    expected.addArray (builtInNames);
    EXPECT_EQ (namesOf (library->state).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (library->state.getChild (1).getChild (0)[ModelIds::type].toString(), "chorus");
}

TEST_F (PresetLibraryTest, ADamagedFileIsKeptAsideAndTheBuiltInsRemain)
{
    prefs().createDirectory();
    juce::MemoryOutputStream damaged;
    // Follows the layout of ValueTree's binary form: type name, number of properties, number of
    // children. The header reads as valid and the data ends right after it.
    damaged.writeString ("PRESETS");
    damaged.writeCompressedInt (0);
    damaged.writeCompressedInt (0x7fffffff);   // two billion children that are not there
    ASSERT_TRUE (libraryFile().replaceWithData (damaged.getData(), damaged.getDataSize()));

    {
        juce::SharedResourcePointer<PresetLibrary> library;
        ASSERT_TRUE (waitUntilLoaded (*library));
        EXPECT_EQ (namesOf (library->state), builtInNames);
        library->addPreset (makePreset ("Kept", "delay"));
    }

    juce::MemoryBlock aside;
    ASSERT_TRUE (prefs().getChildFile ("Presets (damaged).qvlpresets").loadFileAsData (aside));
    // The file put aside must match the damaged one byte for byte.
    EXPECT_EQ (aside, damaged.getMemoryBlock());

    const auto saved = TaggedLibrary::readTreeFromFile (libraryFile());
    ASSERT_TRUE (saved.hasType (ModelIds::PRESETS));
    EXPECT_EQ (namesOf (saved).joinIntoString (","), builtInNames.joinIntoString (",") + ",Kept");
}

TEST_F (PresetLibraryTest, AddingAPresetListsItsTagsAndSavesAtOnce)
{
    juce::SharedResourcePointer<PresetLibrary> library;
    ASSERT_TRUE (waitUntilLoaded (*library));
    const auto before = library->state.getNumChildren();

    library->addPreset (juce::ValueTree (ModelIds::LOOP));   // not a preset: nothing happens
    EXPECT_EQ (library->state.getNumChildren(), before);
    // Neither loading nor the refused tree has written a library file, so the file read further
    // down comes from the accepted preset.
    EXPECT_FALSE (libraryFile().exists());

    auto preset = makePreset ("Lead", "delay");
    // "|" separates tags, so this string stands for two of them, "Lead" and "Warm".
    preset.setProperty (ModelIds::tags, "Lead|Warm", nullptr);
    library->addPreset (preset);
    EXPECT_EQ (library->state.getNumChildren(), before + 1);
    EXPECT_TRUE (library->allTags.contains ("Warm"));

    const auto saved = TaggedLibrary::readTreeFromFile (libraryFile());
    // The new preset is last, at the index equal to the old count. The tree read back is a
    // separate object, so its content is compared.
    EXPECT_TRUE (saved.getChild (before).isEquivalentTo (preset));
}

TEST (PresetTextDataTest, TextContentOfOldXmlBecomesADataAttribute)
{
    // The XML comment splits the text into "AB" and "CD", which must be joined again. Y lies two
    // levels down and shows that the conversion goes through nested elements.
    auto xml = juce::parseXML ("<FILTER type=\"vst\"><VSTDATA>AB<!-- c -->CD</VSTDATA><X><Y>deep</Y></X><Z/></FILTER>");
    ASSERT_NE (xml, nullptr);
    PresetLibrary::moveTextElementsToAttribute (*xml);

    auto* data = xml->getChildByName ("VSTDATA");
    EXPECT_EQ (data->getStringAttribute ("DATA"), "ABCD");
    // Text counts as a child element in JUCE, so 0 shows that it was moved and not copied.
    EXPECT_EQ (data->getNumChildElements(), 0);
    EXPECT_EQ (xml->getChildByName ("X")->getChildByName ("Y")->getStringAttribute ("DATA"), "deep");
    // Elements without text of their own get no DATA attribute, not even an empty one.
    EXPECT_FALSE (xml->hasAttribute ("DATA"));
    EXPECT_FALSE (xml->getChildByName ("Z")->hasAttribute ("DATA"));
}
