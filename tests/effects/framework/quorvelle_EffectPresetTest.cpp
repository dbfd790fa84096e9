// User presets of an effect: saving, saving again, reloading, deleting to the trash, the
// file name and form, and the defaults with a message for damaged or newer files.

#include "../quorvelle_EffectTestHelpers.h"

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // The error messages live in an object shared between tests, so they are cleared before each
    // one and the counts below cover that test alone. The presets folder is a fixture member: it
    // exists before the test body creates an effect and outlasts the effects local to that body.
    class EffectPresetTest  : public ::testing::Test
    {
    protected:
        void SetUp() override      { TestCallouts::get().bubbleErrors.clear(); }

        ScopedPresetsFolder presets { "#QFive Knobs" };

        // Names are added in program order, so a position found here can be passed to
        // setCurrentProgram. A missing name gives -1, which the callers rule out by requiring at
        // least 2, the first index after the factory programs.
        juce::StringArray namesOf (QuorvelleAudioProcessor& p)
        {
            juce::StringArray names;

            for (int i = 0; i < p.getNumPrograms(); ++i)
                names.add (p.getProgramName (i));

            return names;
        }
    };
}

TEST_F (EffectPresetTest, APresetIsWrittenAsOneProgramFileAndFoundByLaterInstances)
{
    FiveKnobEffect fx;
    fx.set (1, 7.5f);
    // The parameter's value reaches the stored state through the message loop, so the test waits
    // for it before creating the preset whose file must hold 7.5.
    ASSERT_TRUE (pumpUntil ([&] { return (double) fx.stored ("bravo") == 7.5; }));

    ASSERT_TRUE (fx.createUserPreset ("Warm"));
    // Programs 0 and 1 are the factory ones, so the new preset becomes number 2. Creating it also
    // selects it and leaves the state unmarked as dirty.
    EXPECT_EQ (fx.getCurrentProgram(), 2);
    EXPECT_FALSE ((bool) fx.parameterState.state[EffectIds::programDirty]);
    EXPECT_TRUE (fx.isCurrentProgramUserPreset());

    const auto file = presets.folder.getChildFile ("Warm.preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (fx.getPresetsFolder(), presets.folder);

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROGRAM"));
    const juce::StringArray attributes { "userProgram", "pluginID", "programVersion", "name" };

    // Attributes are looked up by index, so their order in the file is fixed as well as their
    // names.
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("userProgram"), "1");
    EXPECT_EQ (xml->getStringAttribute ("pluginID"), "#QFive Knobs");
    // One child for each of the five parameters, in parameter order: child 1 is "bravo", the
    // parameter set through index 1 above.
    ASSERT_EQ (xml->getNumChildElements(), 5);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), "bravo");
    EXPECT_DOUBLE_EQ (xml->getChildElement (1)->getDoubleAttribute ("value"), 7.5);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // A new instance lists it after the factory programs, on its own start-up.
    FiveKnobEffect later;
    // No reload is requested here; running the message loop has to be enough for the saved file to
    // appear in the list.
    ASSERT_TRUE (pumpUntil ([&] { return later.getNumPrograms() == 3; }));
    EXPECT_EQ (namesOf (later), (juce::StringArray { "Full", "Partial", "Warm" }));

    later.setCurrentProgram (2);
    EXPECT_NEAR (later.get (1), 7.5f, 1.0e-4f);

    // Reloading never removes the factory programs nor doubles the presets.
    later.reloadUserPrograms();
    later.reloadUserPrograms();
    EXPECT_EQ (later.getNumPrograms(), 3);
}

TEST_F (EffectPresetTest, SavingWritesTheNewValuesAndDeletingMovesTheFileToTheTrash)
{
    FiveKnobEffect fx;
    // The effect starts on a factory program, so saving and deleting both refuse, and the folder
    // must still be empty afterwards.
    EXPECT_FALSE (fx.saveCurrentPreset());      // a factory program is never written
    EXPECT_FALSE (fx.deleteCurrentPreset());
    EXPECT_EQ (presets.folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    ASSERT_TRUE (fx.createUserPreset ("A#1"));
    const auto file = presets.folder.getChildFile ("A1.preset");   // '#' is no file-name character
    ASSERT_TRUE (file.existsAsFile());

    fx.set (0, 0.125f);
    ASSERT_TRUE (pumpUntil ([&] { return (double) fx.stored ("alpha") == 0.125; }));
    // Unlike createUserPreset, this writes to the file of the preset already selected, so the same
    // path is parsed again for the new value.
    ASSERT_TRUE (fx.saveCurrentPreset());
    EXPECT_NEAR (juce::parseXML (file)->getChildElement (0)->getDoubleAttribute ("value"), 0.125, 1.0e-6);

    // Saving leaves the dirty mark as it is.
    EXPECT_TRUE ((bool) fx.parameterState.state[EffectIds::programDirty]);

    // JUCE expands the leading tilde to the home folder, and the rest is the usual trash location
    // on Linux desktops, so the check below depends on that layout.
    const auto trash = juce::File ("~/.local/share/Trash/files");
    trash.deleteRecursively();

    ASSERT_TRUE (fx.deleteCurrentPreset());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (fx.getNumPrograms(), 2);
    // Deleting the selected preset leaves no program selected (-1) instead of moving on to a
    // neighbour.
    EXPECT_EQ (fx.getCurrentProgram(), -1);
    EXPECT_TRUE (trash.getChildFile ("A1.preset").existsAsFile());

    // "Save as" over an existing file leaves only the new preset in it.
    ASSERT_TRUE (fx.createUserPreset ("Twice"));
    fx.set (0, 0.75f);
    ASSERT_TRUE (pumpUntil ([&] { return (double) fx.stored ("alpha") == 0.75; }));
    ASSERT_TRUE (fx.createUserPreset ("Twice"));
    auto twice = juce::parseXML (presets.folder.getChildFile ("Twice.preset"));
    ASSERT_NE (twice, nullptr);
    EXPECT_NEAR (twice->getChildElement (0)->getDoubleAttribute ("value"), 0.75, 1.0e-6);
    // Saving may go through a temporary file, and none may remain beside the preset once it is
    // done.
    EXPECT_EQ (presets.folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

TEST_F (EffectPresetTest, DamagedAndNewerPresetFilesLoadTheDefaultsWithAMessage)
{
    // The text stops inside an attribute, so it cannot be parsed as XML.
    presets.folder.getChildFile ("Broken.preset").replaceWithText ("<PROGRAM name=\"Broken\"><PARAM id=\"alpha\" val");
    // Well-formed, but its programVersion is 2 where a saved preset of this effect is loaded with
    // 1. Its alpha of 0.9 differs from the default 0.25, so applying the file by mistake would
    // show.
    presets.folder.getChildFile ("Future.preset").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROGRAM userProgram=\"1\" pluginID=\"#QFive Knobs\" programVersion=\"2\" name=\"Future\">"
        "<PARAM id=\"alpha\" value=\"0.9\"/></PROGRAM>");
    presets.folder.getChildFile ("sub").createDirectory();
    presets.folder.getChildFile ("sub/Deep.preset").replaceWithText (
        "<PROGRAM userProgram=\"1\" pluginID=\"#QFive Knobs\" programVersion=\"1\" name=\"Deep\">"
        "<PARAM id=\"bravo\" value=\"99\"/><PARAM id=\"unknown\" value=\"1\"/><PARAM id=\"charlie\" value=\"-5\"/></PROGRAM>");

    FiveKnobEffect fx;
    fx.reloadUserPrograms();
    // Two factory programs and three files: the unreadable and the newer file are listed too, and
    // their problems are reported only on selection.
    ASSERT_EQ (fx.getNumPrograms(), 5);

    // A hand-written program from a subfolder: values clamped, unknown ids skipped.
    const int deep = namesOf (fx).indexOf ("Deep");
    ASSERT_GE (deep, 2);
    fx.setCurrentProgram (deep);
    // The file's 99 for bravo is held at 10 and its -5 for charlie is raised to 20, without any
    // message.
    EXPECT_NEAR (fx.get (1), 10.0f, 1.0e-4f);
    EXPECT_NEAR (fx.get (2), 20.0f, 1.0e-2f);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());

    // Default values in parameter index order, compared one by one after each failed load.
    const float defaults[] = { 0.25f, 0.0f, 1000.0f, 1.0f, -6.0f };

    struct Case { const char* name; const char* messagePart; };
    const Case cases[] = { { "Broken", "damaged" }, { "Future", "newer version" } };

    for (auto& c : cases)
    {
        // Each case starts from the same factory program, and messages are cleared after that
        // switch so that only loading the bad file is counted.
        fx.setCurrentProgram (0);
        TestCallouts::get().bubbleErrors.clear();

        const int index = namesOf (fx).indexOf (c.name);
        ASSERT_GE (index, 2) << c.name;
        fx.setCurrentProgram (index);

        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (fx.get (i), defaults[i], 1.0e-3f) << c.name << " " << i;

        // The bad preset stays selected although the defaults were loaded, and exactly one message
        // gives both its name and the reason.
        EXPECT_EQ (fx.getCurrentProgram(), index);
        ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1) << c.name;
        EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains (c.name));
        EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains (c.messagePart)) << TestCallouts::get().bubbleErrors[0];
    }
}

TEST_F (EffectPresetTest, AFileThatCannotBeWrittenIsReportedAndThePresetStaysListed)
{
    FiveKnobEffect fx;

    // A folder where the file should go: neither it nor a temporary sibling can replace it.
    presets.folder.getChildFile ("Blocked.preset").createDirectory();
    // The file inside keeps the folder from being empty and is looked for again at the end, to
    // show that the failed save removed nothing.
    presets.folder.getChildFile ("Blocked.preset/keep").replaceWithText ("x");

    // The failure is reported twice, by the false result and by one message, while the preset
    // still joins the end of the program list.
    EXPECT_FALSE (fx.createUserPreset ("Blocked"));
    EXPECT_EQ (fx.getProgramName (fx.getNumPrograms() - 1), "Blocked");
    ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors[0].contains ("could not be written"));
    EXPECT_TRUE (presets.folder.getChildFile ("Blocked.preset/keep").existsAsFile());
}
