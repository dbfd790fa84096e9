// The macro script editor over the application's command manager: what it shows for the
// row selected in the key-mapping tree, test runs that store a script only when it runs,
// its buttons, its context menu and signature help, its layout and its drawing.

#include "../../commands/quorvelle_ScriptTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../widgets/quorvelle_FakeMousePointer.h"

#include <ui/settings/KeyMappingEditorComponent.h>
#include <ui/settings/ScriptEditor.h>
#include <ui/plugins/PluginWindowBase.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_app_test;

namespace
{
    constexpr juce::CommandID startStopPlay = 0xdfa6e9d, firstMacro = 16384;

    class ScriptEditorTest  : public ScriptAppTest
    {
    protected:
        void SetUp() override
        {
            ScriptAppTest::SetUp();
            keys = std::make_unique<QuorvelleKeyMappingEditorComponent> (*(*app)->getCommandManager().getKeyMappings());
            keys->setSize (600, 400);
            holder.addAndMakeVisible (*keys);   // the tree fills once it has a parent
            editor = std::make_unique<ScriptEditor> (*keys);
            editor->setSize (600, 300);
        }

        void TearDown() override
        {
            editor.reset();
            keys.reset();
            ScriptAppTest::TearDown();
        }

        /** The row of the key-mapping tree for the command, or the category row. */
        juce::TreeViewItem* findRow (const std::function<bool (juce::TreeViewItem*)>& matches)
        {
            std::function<juce::TreeViewItem* (juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* parent) -> juce::TreeViewItem*
            {
                for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
                {
                    if (matches (parent->getSubItem (i)))
                        return parent->getSubItem (i);

                    if (auto* found = find (parent->getSubItem (i)))
                        return found;
                }

                return nullptr;
            };

            return find (keys->getTree().getRootItem());
        }

        void select (juce::CommandID id)
        {
            auto* row = findRow ([id] (juce::TreeViewItem* i) { return MacroKeyMappingEditorComponent::getCommandOfItem (i) == id; });
            ASSERT_NE (row, nullptr) << id;
            row->setSelected (true, true);
            quorvelle_test::pumpMessageLoop (10);
        }

        /** Replaces the text as typing would, and waits for the test run after the pause. */
        void type (const juce::String& text)
        {
            editor->document.replaceAllContent (text);
            ASSERT_TRUE (editor->isPending());
            ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! editor->isPending(); }, 8000));
        }

        juce::String storedScript (juce::CommandID id)   { return getMacros().getMacro (id)["script"].toString(); }

        juce::Component holder;
        std::unique_ptr<QuorvelleKeyMappingEditorComponent> keys;
        std::unique_ptr<ScriptEditor> editor;
    };
}

TEST_F (ScriptEditorTest, WhatIsShownFollowsTheRowSelectedInTheKeyTree)
{
    getMacros().getMacro (firstMacro).setProperty ("script", "var mine = 1;", nullptr);

    struct Case { const char* what; std::function<void()> choose; bool readOnly, buttons, enabled; juce::String text; };
    const Case cases[] = {
        { "a user macro", [&] { select (firstMacro); }, false, true, true, "var mine = 1;" },
        { "a built-in action", [&] { select (startStopPlay); }, true, false, true, storedScript (startStopPlay) },
        { "a category row", [&] { findRow ([] (juce::TreeViewItem* i) { return i->getUniqueName().endsWith ("_cat"); })->setSelected (true, true);
                                  quorvelle_test::pumpMessageLoop (10); }, true, false, true, storedScript (startStopPlay) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.choose();
        EXPECT_EQ (editor->getCodeEditor().isReadOnly(), c.readOnly);
        EXPECT_EQ (editor->exportButton.isVisible(), c.buttons);
        EXPECT_EQ (editor->deleteButton.isVisible(), c.buttons);
        EXPECT_EQ (editor->nameLabel.isEditableOnDoubleClick(), ! c.readOnly);
        EXPECT_EQ (editor->getCodeEditor().isEnabled(), c.enabled);
        EXPECT_EQ (editor->nameLabel.getTooltip().contains ("Double click to Edit"), ! c.readOnly);
    }

    // A category row shows nothing: the name is no macro's and the text is empty.
    EXPECT_EQ (editor->getCurrentCommandID(), -1);
    EXPECT_EQ (editor->document.getAllContent(), "");
    EXPECT_EQ (editor->nameLabel.getText(), "");

    // With Export and Delete hidden the name label takes their room.
    select (firstMacro);
    const int narrow = editor->nameLabel.getWidth();
    select (startStopPlay);
    EXPECT_EQ (editor->nameLabel.getWidth(), narrow + 100);
    EXPECT_EQ (editor->nameLabel.getText(), "Start/stop playing");
}

TEST_F (ScriptEditorTest, ATypedScriptIsStoredOnlyWhenItsTestRunSucceeds)
{
    auto* edit = openEdit();
    edit->insertNewAudioTrack ({}, nullptr);
    auto* track = edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
    track->setName ("Before");

    select (firstMacro);
    ASSERT_EQ (storedScript (firstMacro), "");

    // The test run acts on nothing: the track keeps its name, the script is stored.
    const juce::String rename ("var t = Quorvelle.getEditElements ('track');\nQuorvelle.setName (t, 'Renamed');");
    type (rename);
    EXPECT_EQ (storedScript (firstMacro), rename);
    EXPECT_EQ (track->getName(), "Before");
    EXPECT_TRUE (editor->getParseIndicator().tickButton->isVisible());
    EXPECT_TRUE (editor->getParseIndicator().errorText.isEmpty());

    struct Case { const char* what; const char* text; };
    const Case failing[] = {
        { "a syntax error",      "var x = (;" },
        { "an unknown function", "Quorvelle.noSuchFunction();" },
        { "a thrown error",      "throw 'stop';" },
        { "an endless loop",     "while (true) {}" },   // stopped at the engine's time limit
    };

    for (auto& c : failing)
    {
        SCOPED_TRACE (c.what);
        type (c.text);
        EXPECT_EQ (storedScript (firstMacro), rename);
        EXPECT_TRUE (editor->getParseIndicator().crossButton->isVisible());
        EXPECT_FALSE (editor->getParseIndicator().tickButton->isVisible());
        EXPECT_TRUE (editor->getParseIndicator().errorText.isNotEmpty());
    }

    // A click on the cross shows the error in a bubble.
    responder.bubbles.clear();
    auto& indicator = editor->getParseIndicator();
    indicator.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &indicator, &indicator, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    quorvelle_test::pumpMessageLoop (20);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, indicator.errorText);

    // Test runs share no globals with the scripts that act: a variable the running
    // scripts define is unknown to a test run.
    ASSERT_EQ (getMacros().runScript ("var sharedByScripts = 1;", juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    EXPECT_NE (getMacros().checkScript ("if (sharedByScripts != 1) throw 'x';"), "");
    EXPECT_FALSE (getMacros().isCheckingScript);
}

TEST_F (ScriptEditorTest, AScriptEditedHereRunsOnTheEditAndUndoes)
{
    auto* edit = openEdit();
    edit->insertNewAudioTrack ({}, nullptr);
    auto* track = edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
    track->setName ("Before");
    edit->getUndoManager().clearUndoHistory();

    select (firstMacro);
    type ("var t = Quorvelle.getEditElements ('track');\nQuorvelle.setName (t, 'From the editor');");

    // The macro is a command: invoked as its key would, it renames the track.
    juce::ApplicationCommandTarget::InvocationInfo invocation (firstMacro);
    invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    EXPECT_TRUE (getMacros().perform (invocation));
    EXPECT_EQ (track->getName(), "From the editor");

    edit->getUndoManager().beginNewTransaction();
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (track->getName(), "Before");

    // The library is written with the new script shortly after the change.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([] { return MacrosManager::getLibraryFile().loadFileAsString().contains ("From the editor"); }, 3000));
}

TEST_F (ScriptEditorTest, ABuiltInActionCanBeTestedButNeverChanges)
{
    select (startStopPlay);
    const auto original = storedScript (startStopPlay);

    // Read-only for typing; even a change made to the document itself is only tested.
    editor->document.insertText (0, "// mine\n");
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! editor->isPending(); }, 3000));
    EXPECT_TRUE (editor->getParseIndicator().tickButton->isVisible());
    EXPECT_EQ (storedScript (startStopPlay), original);

    responder.bubbles.clear();
    editor->deleteButton.triggerClick();
    quorvelle_test::pumpMessageLoop (20);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "Unable to delete built in shortcuts");
    EXPECT_TRUE (getMacros().getMacro (startStopPlay).isValid());

    editor->exportButton.triggerClick();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (responder.bubbles.back().text, "Select a macro from the table to export it");
    EXPECT_TRUE (responder.fileRequests.empty());
}

TEST_F (ScriptEditorTest, AddingRenamingAndDeletingAMacro)
{
    editor->addButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return keys->getSelectedCommand() == firstMacro + 1; }, 2000));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return editor->nameLabel.isBeingEdited(); }, 2000));
    EXPECT_EQ (editor->getCurrentCommandID(), firstMacro + 1);
    EXPECT_EQ (editor->nameLabel.getText(), "Untitled Macro");

    // The label renames the macro at once, and the command follows.
    editor->nameLabel.getCurrentTextEditor()->setText ("Renamed macro", juce::sendNotification);
    editor->nameLabel.hideEditor (false);
    EXPECT_EQ (getMacros().getMacroName (firstMacro + 1), "Renamed macro");
    EXPECT_EQ ((*app)->getCommandManager().getCommandForID (firstMacro + 1)->shortName, "Renamed macro");

    // Deleting the macro shown leaves no macro: the code editor is disabled.
    select (firstMacro + 1);
    editor->deleteButton.triggerClick();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_FALSE (getMacros().getMacro (firstMacro + 1).isValid());
    EXPECT_EQ (editor->getCurrentCommandID(), 0);
    EXPECT_FALSE (editor->getCodeEditor().isEnabled());
}

TEST_F (ScriptEditorTest, ExportWritesTheNameScriptAndKeysAndABadTargetIsReported)
{
    auto macro = getMacros().getMacro (firstMacro);
    macro.setProperty ("name", "Two keys", nullptr);
    macro.setProperty ("script", "var two = 2;", nullptr);
    auto& set = *(*app)->getCommandManager().getKeyMappings();
    set.addKeyPress (firstMacro, juce::KeyPress (juce::KeyPress::F13Key));
    set.addKeyPress (firstMacro, juce::KeyPress (juce::KeyPress::F14Key));
    select (firstMacro);

    // A name with another extension gets the script extension.
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("out.txt") });
    editor->exportButton.triggerClick();
    quorvelle_test::pumpMessageLoop (30);
    const auto written = temp.folder.getChildFile ("out.quorvellescript");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (temp.folder.getChildFile ("out.txt").exists());
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Export Script");
    EXPECT_TRUE (responder.fileRequests[0].warnAboutOverwriting);

    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MACRO"));
    EXPECT_EQ (xml->getStringAttribute ("name"), "Two keys");
    EXPECT_EQ (xml->getStringAttribute ("script"), "var two = 2;");
    EXPECT_EQ (xml->getStringAttribute ("key"), juce::KeyPress (juce::KeyPress::F13Key).getTextDescription() + "|"
                                                  + juce::KeyPress (juce::KeyPress::F14Key).getTextDescription());
    EXPECT_FALSE (xml->hasAttribute ("commandID"));

    // Without keys there is no key attribute; the next chooser starts where this one ended.
    set.clearAllKeyPresses();
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("none") });
    editor->exportButton.triggerClick();
    quorvelle_test::pumpMessageLoop (30);
    ASSERT_EQ (responder.fileRequests.size(), 2u);
    EXPECT_EQ (responder.fileRequests[1].initialLocation.getParentDirectory(), temp.folder);
    xml = juce::parseXML (temp.folder.getChildFile ("none.quorvellescript"));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("key"));

    // Targets that cannot be written (this test may run with every permission, so no
    // permission bit stops it): a folder of that name, which stays as it was, and a
    // file below a plain file. Each is reported.
    const auto folderTarget = temp.folder.getChildFile ("kept.quorvellescript");
    ASSERT_TRUE (folderTarget.getChildFile ("inside.txt").create());
    const auto plain = temp.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("plain"));

    for (auto& target : { folderTarget, plain.getChildFile ("below.quorvellescript") })
    {
        SCOPED_TRACE (target.getFullPathName());
        responder.boxes.clear();
        responder.fileAnswers.push_back ({ target });
        editor->exportButton.triggerClick();
        quorvelle_test::pumpMessageLoop (30);
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes.back().title, "Couldn't Save Script");
    }

    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_TRUE (folderTarget.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (plain.loadFileAsString(), "plain");
    EXPECT_TRUE (temp.folder.findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());
}

TEST_F (ScriptEditorTest, ImportedScriptsComeThroughTheManagerAndADamagedOneLosesNothing)
{
    const auto good = temp.folder.getChildFile ("Good.quorvellescript");
    const auto damaged = temp.folder.getChildFile ("Damaged.quorvellescript");
    ASSERT_TRUE (good.replaceWithText ("<MACRO name=\"Imported\" script=\"var imported = 1;\"/>"));
    ASSERT_TRUE (damaged.replaceWithText ("<MACRO name=\"Half"));
    const auto before = getMacros().getUserMacros().createCopy();

    responder.fileAnswers.push_back ({ damaged });
    editor->importButton.triggerClick();
    quorvelle_test::pumpMessageLoop (30);
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Import Scripts");
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::openFiles);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Unable to Import Script");
    EXPECT_EQ (responder.boxes.back().message, "The file didn't contain a valid script");
    EXPECT_TRUE (getMacros().getUserMacros().isEquivalentTo (before));

    // The good one is shown first, comes in when the user says so, and is selected.
    responder.fileAnswers.push_back ({ good });
    responder.okCancelAnswers.push_back (true);
    editor->importButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return keys->getSelectedCommand() == firstMacro + 1; }, 2000));
    EXPECT_EQ (getMacros().getMacroName (firstMacro + 1), "Imported");
    EXPECT_EQ (editor->document.getAllContent(), "var imported = 1;");
    EXPECT_EQ (getLastUsedPath ("scriptFile"), good);
}

TEST_F (ScriptEditorTest, TheContextMenuOffersTheArgumentsOfTheCallAndTheActions)
{
    select (firstMacro);
    auto& code = editor->getCodeEditor();
    code.loadContent ("Quorvelle.selectItem ('none');");

    const auto rightClickAt = [&] (int column)
    {
        const auto cell = code.getCharacterBounds ({ editor->document, 0, column });
        const auto p = cell.getCentre().toFloat();
        code.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier),
                                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &code, &code, juce::Time::getCurrentTime(), p,
                                          juce::Time::getCurrentTime(), 1, false));
    };

    // On the quoted argument: the eight choices of the signature, quotes kept; one of
    // them replaces the argument.
    responder.menuTextAnswers.push_back ("'left'");
    rightClickAt (23);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& shown = responder.menusShown[0];

    for (auto* choice : { "'none'", "'up'", "'down'", "'left'", "'right'", "'top'", "'bottom'", "'all'" })
        EXPECT_TRUE (shown.contains (choice)) << choice;

    EXPECT_TRUE (shown.contains ("Arguments"));
    EXPECT_TRUE (shown.contains ("Start/stop playing"));
    EXPECT_EQ (editor->document.getAllContent(), "Quorvelle.selectItem ('left');");

    // An action chosen from the menu inserts its script at the caret.
    code.loadContent ("");
    responder.menuTextAnswers.push_back ("Start/stop playing");
    rightClickAt (0);
    EXPECT_EQ (editor->document.getAllContent(), storedScript (startStopPlay) + "\r\n");

    // A function whose signature stands only among the basic actions has no choices;
    // neither does a statement that is no call of the script object.
    for (auto* text : { "Quorvelle.changeWindowTabIndex (1);", "var x = selectItem ('none');" })
    {
        code.loadContent (text);
        responder.menusShown.clear();
        rightClickAt (juce::String (text).indexOf ("(") + 2);
        ASSERT_EQ (responder.menusShown.size(), 1u) << text;
        EXPECT_FALSE (responder.menusShown[0].contains ("Arguments")) << text;
    }

    EXPECT_TRUE (code.getCallInfo().functionName.isEmpty());
    EXPECT_EQ (code.getCallInfo().argumentIndex, -1);
}

TEST_F (ScriptEditorTest, RestingTheMouseOnACallShowsItsSignatureWithoutTheValueLists)
{
    FakeMousePointer pointer;
    select (firstMacro);
    auto& code = editor->getCodeEditor();
    code.loadContent ("Quorvelle.selectItem ('none');\nvar other = 1;");

    const auto restOn = [&] (int line, int column)
    {
        pointer.underMouse = &code;
        pointer.position = code.localPointToGlobal (code.getCharacterBounds ({ editor->document, line, column }).getCentre()).toFloat();
        responder.bubbles.clear();
        code.getHelpProcesser().mouseBecameInactive();
        quorvelle_test::pumpMessageLoop (20);
    };

    restOn (0, 13);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "void selectItem (string identifier)");
    EXPECT_EQ (responder.bubbles.back().allowedPlacement, juce::BubbleComponent::above);
    EXPECT_EQ (responder.bubbles.back().target, &code);

    // Outside any call the bubble is hidden.
    restOn (1, 5);
    EXPECT_EQ (code.lastHelpText, "");

    // A key press that reaches the code editor asks again once the keys have paused,
    // for the word under the mouse.
    restOn (1, 5);
    pointer.position = code.localPointToGlobal (code.getCharacterBounds ({ editor->document, 0, 13 }).getCentre()).toFloat();
    responder.bubbles.clear();
    const auto pressed = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (code.getHelpProcesser().keyPressed (juce::KeyPress ('x'), &code));   // not consumed
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }, 4000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - pressed, 1400u);
    EXPECT_EQ (responder.bubbles.back().text, "void selectItem (string identifier)");

    // Over another component nothing is asked.
    pointer.underMouse = editor.get();
    responder.bubbles.clear();
    code.getHelpProcesser().mouseBecameInactive();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_TRUE (responder.bubbles.empty());
}

TEST_F (ScriptEditorTest, LayoutLeavesNoNegativeSizeAndTheIndicatorSitsInTheCorner)
{
    select (firstMacro);

    struct Case { int w, h; };
    for (auto c : { Case { 600, 300 }, Case { 150, 20 }, Case { 5, 5 }, Case { 0, 0 } })
    {
        editor->setSize (c.w, c.h);

        for (auto* child : editor->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << c.w << "x" << c.h;
            EXPECT_GE (child->getHeight(), 0) << c.w << "x" << c.h;
        }
    }

    editor->setSize (600, 300);
    EXPECT_EQ (editor->addButton.getBounds(), juce::Rectangle<int> (496, 4, 100, 20));
    EXPECT_EQ (editor->deleteButton.getBounds(), juce::Rectangle<int> (446, 4, 50, 20));
    EXPECT_EQ (editor->exportButton.getBounds(), juce::Rectangle<int> (396, 4, 50, 20));
    EXPECT_EQ (editor->importButton.getBounds(), juce::Rectangle<int> (346, 4, 50, 20));
    EXPECT_EQ (editor->getMacroIcon().getBounds(), juce::Rectangle<int> (4, 4, 20, 20));
    EXPECT_EQ (editor->nameLabel.getBounds(), juce::Rectangle<int> (24, 4, 322, 20));
    EXPECT_EQ (editor->getCodeEditor().getBounds(), juce::Rectangle<int> (4, 32, 592, 264));
    EXPECT_EQ (editor->getParseIndicator().getBounds(), juce::Rectangle<int> (576, 276, 20, 20));
}

TEST_F (ScriptEditorTest, ItDrawsItsScriptInTheColoursOfEachScheme)
{
    auto* instances = LookAndFeelInstances::getInstance();

    if (instances->lookAndFeel == nullptr)
        instances->createLookAndFeels();

    select (firstMacro);

    for (const bool light : { false, true })
    {
        const char* scheme = light ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        instances->setLightColourScheme (light);
        editor->sendLookAndFeelChange();
        editor->getCodeEditor().loadContent ("// a comment line that is long enough to count\nvar keyword = 'a string';");
        ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! editor->isPending(); }, 3000));

        const auto image = paintComponent (*editor, schemeColours.containerBackground);
        saveScreenshot (image, juce::String ("script editor ") + scheme);
        const auto code = editor->getCodeEditor().getBounds();

        // Both schemes draw the comment line; the dark one colours strings in the
        // editor's red, the light one takes the framework's own colours, whose strings
        // are not red.
        EXPECT_GT (countPixelsUnlike (image, code.withHeight (18), schemeColours.containerBackground, 40), 40);
        const int red = [&]
        {
            int n = 0;
            for (int y = code.getY() + 14; y < code.getY() + 34; ++y)
                for (int x = code.getX(); x < code.getRight(); ++x)
                    n += coloursMatch (image.getPixelAt (x, y), juce::Colour (0xffff4647), 40) ? 1 : 0;
            return n;
        }();
        EXPECT_EQ (red > 5, ! light) << red;

        // The tick of a script that runs is drawn in the corner.
        EXPECT_GT (countPixelsUnlike (image, editor->getParseIndicator().getBounds(), schemeColours.containerBackground, 40), 5);
    }

    instances->setLightColourScheme (false);
}
