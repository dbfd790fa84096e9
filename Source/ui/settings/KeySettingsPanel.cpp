// The "Keyboard Shortcuts" settings page: the key-mapping tree, the key-mapping presets,
// the printable list of keys, and saving and loading ".quorvellekeys" files.

#include "KeySettingsPanel.h"
#include "ArrangeableTreeView.h"
#include "ScriptEditor.h"
#include "ScriptTreeItem.h"
#include "../../commands/MacrosManager.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../widgets/MenuHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/Launcher.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace
{
    // Runs the shortcut page on the application's one key-mapping set, which the tree, the presets
    // and the file loading change in place. A click goes through buttonClicked to a menu or file
    // chooser, and from there to applyPreset, saveKeyMappings or loadKeyMappings, which ask the
    // user nothing and return whether they succeeded. The visibility of the script editor and
    // script tree, and the editor's share of the height, live in the user settings: the toggles
    // and the resizer write them there and then call resized, which computes the whole layout
    // again. The destructor saves the mappings.
    QuorvelleCommandManager& getCommandManager()
    {
        return QuorvelleApp::getApp()->getCommandManager();
    }

    // In the order of menu items 3, 4 and 5: applyPreset takes the entry at item - 3, so a preset
    // added or moved here must be moved in the menu too.
    const char* const presetResources[] = { "AlternativeMAC_quorvellekeys", "LiveMAC_quorvellekeys",
                                            "SteinbergMAC_quorvellekeys" };

    /** A chooser of one ".quorvellekeys" file in the folder last used for key mappings. */
    UIResponder::FileChooserRequest createKeyFileRequest (UIResponder::FileChooserRequest::Mode mode, const juce::String& title)
    {
        UIResponder::FileChooserRequest request;
        request.mode = mode;
        request.title = title + "...";
        request.initialLocation = getLastUsedPath ("keymap");
        request.filePatterns = "*.quorvellekeys";
        // The chooser's own overwrite warning is off because chooseFileToSave asks that question
        // itself, once the extension has been put on the name.
        request.warnAboutOverwriting = false;
        return request;
    }

    // Returns at once and shows the box later from the message loop, so the caller finishes first.
    // The lambda holds its own copy of the text and no pointer to the panel, so it does not matter
    // if the page has closed by then.
    void warnAboutFile (const juce::String& message)
    {
        juce::MessageManager::callAsync ([message] { UIInteraction::showWarningBox (TRANS("Key Mappings"), message); });
    }
}

//==============================================================================
KeySettingsPanel::KeySettingsPanel()
    : SettingsPanelComponent (TRANS("Keyboard Shortcuts"))
{
    // Made first, because the script editor below is built on this component, and
    // lookAndFeelChanged and resized use it without a null check. It keeps a reference to the
    // command manager's set, not a copy, so an edit in the tree is an edit of the live shortcuts.
    keyMappingEditor = std::make_unique<QuorvelleKeyMappingEditorComponent> (*getCommandManager().getKeyMappings());
    addAndMakeVisible (*keyMappingEditor);

    auto& settings = UserSettings::getInstance();
    const bool editorVisible = settings.getBool ("scriptEditorVisible", false);
    scriptEditor = std::make_unique<ScriptEditor> (*keyMappingEditor);
    // addChildComponent leaves the child hidden, so the stored setting alone decides whether it
    // shows; it starts hidden when nothing was stored.
    addChildComponent (*scriptEditor);
    scriptEditor->setVisible (editorVisible);

    // The resizer holds no layout of its own: it reports a new share to editorResized and asks
    // getResizerRange for the span it may move in. Both callbacks capture this, which is sound
    // because the panel owns the resizer.
    editorResizer = std::make_unique<SearchPanel::Resizer> ([this] (float v) { editorResized (v); },
                                                            [this] { return getResizerRange(); }, false);
    addChildComponent (*editorResizer);
    editorResizer->setVisible (editorVisible);

    resetButton = std::make_unique<StandardButton> (TRANS("Reset to Defaults") + "<p>", 3, TRANS("Restores all the default key-mappings"));
    viewAsHtmlButton = std::make_unique<StandardButton> (TRANS("View as HTML") + "...", 3, TRANS("Shows a HTML version of this list (for printing)"));
    saveButton = std::make_unique<StandardButton> (TRANS("Save Key-Mappings") + "...", 3, TRANS("Saves the key-mappings to a file"));
    loadButton = std::make_unique<StandardButton> (TRANS("Load Key-Mappings") + "...", 3, TRANS("Reloads some previously-saved key-mappings from a file"));
    showScriptEditorButton = std::make_unique<StandardButton> (TRANS("Show Script Editor"), 1,
                                                               TRANS("Shows or hides the macro script editor"));
    showScriptTreeButton = std::make_unique<StandardButton> (TRANS("Show Script Tree Editor"), 1,
                                                             TRANS("Shows or hides the custom script menu editor"));

    // Listeners are added here for the whole row at once; a new button must also go into the list
    // in resized, which places it, and into buttonClicked, which acts on it.
    for (auto* b : { resetButton.get(), viewAsHtmlButton.get(), saveButton.get(), loadButton.get(),
                     showScriptEditorButton.get(), showScriptTreeButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    showScriptEditorButton->setActive (editorVisible);
    showScriptTreeButton->setActive (settings.getBool ("scriptTreeEditorVisible", false));

    ArrangeableTreeView::Options options;
    options.title = TRANS("Custom Script Menu Tree");
    options.emptyText = TRANS("Script List Empty") + "\r\n" + TRANS("Drag scripts here to begin") + "...";
    options.settingName = "customScriptTree";
    options.opennessSettingName = "customScriptTreeOpenness";
    options.createRootItem = [] (const juce::ValueTree& tree, juce::UndoManager& um) -> juce::TreeViewItem*
    {
        return new ScriptTreeItem (tree, um);
    };

    addChildComponent (scriptTreeFrame);
    scriptTree = std::make_unique<ArrangeableTreeView> (std::move (options));
    // The frame is given a plain pointer, while the unique_ptr member remains the owner. As
    // members go in reverse order of declaration, the frame is destroyed before the tree it shows.
    scriptTreeFrame.setContentComponent (scriptTree.get(), 6, 0);
    scriptTreeFrame.setVisible (settings.getBool ("scriptTreeEditorVisible", false));
    scriptTree->treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);

    // The macros menu's "Custom Menu" shows the tree arranged here, and keeps it after the page closes.
    juce::SharedResourcePointer<MacrosManager>()->setCustomMenu (scriptTree->tree);

    // Called by hand so that the colours are right from the start; JUCE calls it again only when
    // the look-and-feel changes. It needs keyMappingEditor to exist.
    lookAndFeelChanged();
}

KeySettingsPanel::~KeySettingsPanel()
{
    // The application pointer is tested here, unlike in getCommandManager, so a page destroyed
    // when there is no application object skips the save and does not crash.
    if (auto* app = QuorvelleApp::getApp())
        app->getCommandManager().saveKeyMappings();
}

juce::String KeySettingsPanel::getDescription()
{
    return makeDescription ({ TRANS("This page lets you view and edit the shortcut key-mappings.") });
}

void KeySettingsPanel::paint (juce::Graphics& g)
{
    // With a look-and-feel that lacks the Quorvelle drawing methods nothing is painted, and the
    // children appear without background or frame.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawPanelBackground (g, getLocalBounds());
        auto box = keyMappingEditor->getBounds().withHeight (keyMappingEditor->getHeight() + 2);
        methods->drawFramedBox (g, box, true, false);
    }
}

// Works from the outside in: a margin of 6 on each side, the button row at the bottom, the script
// tree at the right, the script editor below, and the mapping tree in what is left. The jmin and
// jmax calls keep sizes from going negative in a tiny window: at height 20, avail and rowH are 8,
// and buttonH, content and free are 0.
void KeySettingsPanel::resized()
{
    const bool treeShown = scriptTreeFrame.isVisible();
    const int avail = juce::jmax (0, getHeight() - 12);
    // The cap is wider with the script tree, which takes up to 300 of it. A page 1000 wide gives
    // 988 with the tree and 800 without.
    int width = juce::jmin (juce::jmax (0, getWidth() - 12), treeShown ? 1100 : 800);

    const int rowH = juce::jmin (avail, 30);
    const int buttonH = juce::jmax (0, rowH - 8);
    const int buttonY = avail - rowH + 10;
    const int content = avail - rowH;

    // Taken before the script tree is subtracted from width, so the row keeps its size and runs on
    // below the tree. At 800 each of the six buttons is 133 wide, together 798.
    const int rowWidth = juce::jmin (width, 800);
    int x = 6, left = rowWidth;

    for (auto* b : { resetButton.get(), viewAsHtmlButton.get(), saveButton.get(), loadButton.get(),
                     showScriptEditorButton.get(), showScriptTreeButton.get() })
    {
        const int w = juce::jmin (juce::jmin (rowWidth / 6, 150), left);
        b->setBounds (x, buttonY, w, buttonH);
        x += w;
        left -= w;
    }

    const int gap = juce::jmin (content, 4);
    int free = content - gap;

    if (treeShown)
    {
        const int treeW = juce::jmin (width, 300);
        // At a page width of 1000 the frame starts at 988 + 10 - 300 = 698 and is 296 wide, so it
        // ends at 994, the right margin. The editors then share the remaining 688.
        scriptTreeFrame.setBounds (width + 10 - treeW, 6, juce::jmax (0, treeW - 4), free);
        width -= treeW;
    }

    if (scriptEditor->isVisible())
    {
        // The share is stored as text and limited again on reading, so an odd stored value cannot
        // squeeze out either editor. For a page 600 high, free is 554 and a share of 0.2 gives
        // 111: the editor sits at y 453 with height 107, the resizer at 448, and 443 is left for
        // the mapping tree.
        const auto share = juce::jlimit (0.1f, 0.8f, UserSettings::getInstance().getString ("scriptEditorHeight", "0.2").getFloatValue());
        const int editorH = juce::jmin (juce::roundToInt ((float) free * share), free);
        scriptEditor->setBounds (6, free + 10 - editorH, width, juce::jmax (0, editorH - 4));
        editorResizer->setBounds (6, scriptEditor->getY() - 5, width, juce::jmin (scriptEditor->getHeight(), 5));
        free -= editorH;
    }

    keyMappingEditor->setBounds (6, 6, width, free);
}

// Spans the same height that resized divides, from the top margin to the end of the content: 6 to
// 564 for a page 600 high. The jmax with 1 keeps the range from being empty, so its length can be
// divided by. Keep the 12 and 30 in step with resized.
juce::Range<int> KeySettingsPanel::getResizerRange() const
{
    const int avail = juce::jmax (0, getHeight() - 12);
    return { 6, 6 + juce::jmax (1, avail - juce::jmin (avail, 30)) };
}

void KeySettingsPanel::editorResized (float share)
{
    // Must be stored before the layout runs, because resized takes the share from the settings and
    // not from an argument.
    UserSettings::getInstance().setString ("scriptEditorHeight", juce::String (juce::jlimit (0.1f, 0.8f, share)));
    resized();
}

// The stored setting, not the component, is the state that is flipped. Editor, resizer and button
// must change together, and resized comes last because it tests whether the editor is visible.
void KeySettingsPanel::toggleScriptEditor()
{
    auto& settings = UserSettings::getInstance();
    const bool wasVisible = settings.getBool ("scriptEditorVisible", false);
    settings.setString ("scriptEditorVisible", wasVisible ? "0" : "1");
    scriptEditor->setVisible (! wasVisible);
    editorResizer->setVisible (! wasVisible);
    showScriptEditorButton->setActive (! wasVisible);
    resized();
}

void KeySettingsPanel::toggleScriptTree()
{
    auto& settings = UserSettings::getInstance();
    const bool wasVisible = settings.getBool ("scriptTreeEditorVisible", false);
    settings.setString ("scriptTreeEditorVisible", wasVisible ? "0" : "1");
    scriptTreeFrame.setVisible (! wasVisible);
    showScriptTreeButton->setActive (! wasVisible);
    resized();
}

void KeySettingsPanel::lookAndFeelChanged()
{
    keyMappingEditor->setColour (juce::KeyMappingEditorComponent::backgroundColourId, juce::Colours::transparentBlack);
    keyMappingEditor->setColour (juce::KeyMappingEditorComponent::textColourId, schemeColours.schemeTextColour);
    keyMappingEditor->getTree().setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
}

//==============================================================================
void KeySettingsPanel::buttonClicked (juce::Button* b)
{
    // Buttons are told apart by address, so their translated texts can change freely.
    if (b == resetButton.get())          showPresetMenu();
    else if (b == viewAsHtmlButton.get()) viewAsHtml();
    else if (b == saveButton.get())      chooseFileToSave();
    else if (b == loadButton.get())      chooseFileToLoad();
    else if (b == showScriptEditorButton.get()) toggleScriptEditor();
    else if (b == showScriptTreeButton.get())   toggleScriptTree();
}

void KeySettingsPanel::showPresetMenu()
{
    // The item numbers are passed to applyPreset as they are, and 0 means the menu was dismissed.
    // Nothing is changed until the question after the menu has been answered with "Overwrite".
    juce::PopupMenu menu;
    menu.addItem (1, TRANS("Restore default Quorvelle key mappings"));
    menu.addSeparator();
    menu.addItem (2, TRANS("Clear all mappings"));
    menu.addItem (3, TRANS("Use alternative Quorvelle key-mappings"));
    menu.addItem (4, TRANS("Use 'Ableton Live' style key-mappings"));
    menu.addItem (5, TRANS("Use 'Cubase' style key-mappings"));

    const int result = showMenuAtButtonUnderMouse (menu);

    if (result == 0)
        return;

    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS("Set All Key Mappings"),
                                          TRANS("This will overwrite all current key-mappings - are you sure you want to do this?"),
                                          TRANS("Overwrite"), TRANS("Cancel"), this))
        return;

    applyPreset (result);
}

bool KeySettingsPanel::applyPreset (int item)
{
    auto& commands = getCommandManager();
    auto& set = *commands.getKeyMappings();

    if (item == 1)
    {
        set.resetToDefaultMappings();
        return true;
    }

    if (item == 2)
    {
        set.clearAllKeyPresses();
        return true;
    }

    // Lets through items 3 to 5, as indices 0 to 2. Item 0 would give -3 and item 6 would give 3;
    // both return false with the mappings untouched.
    if (! juce::isPositiveAndBelow (item - 3, 3))
        return false;

    int size = 0;
    auto* data = BinaryData::getNamedResource (presetResources[item - 3], size);
    auto xml = data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;

    if (xml == nullptr)
        return false;

    // Presets are differences from the defaults. One that gives a key to two commands
    // (read with this keyboard's modifiers) changes nothing and says which key.
    if (const auto result = commands.applyKeyMappings (*xml); result.failed())
    {
        warnAboutFile (TRANS("The key-mapping preset could not be applied") + "\n\n" + result.getErrorMessage());
        return false;
    }

    return true;
}

void KeySettingsPanel::viewAsHtml()
{
    const auto file = getCommandManager().writeShortcutKeysHtml();

    // Opens the document only when a file was really written; an empty path or a file that is not
    // there ends quietly.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        Launcher::openDocument (file);
}

bool KeySettingsPanel::saveKeyMappings (juce::File file, bool complete)
{
    // Replaces any extension already there: "mine.xml" is written as "mine.quorvellekeys".
    file = file.withFileExtension (".quorvellekeys");
    auto xml = getCommandManager().createKeyMappingsXml (! complete);

    if (xml == nullptr || ! xml->writeTo (file))
    {
        warnAboutFile (TRANS("There was an error trying to write to this file.."));
        return false;
    }

    return true;
}

bool KeySettingsPanel::loadKeyMappings (const juce::File& file)
{
    auto xml = quorvelle_engine::SafeXmlParser::parseFile (file).xml;

    if (xml == nullptr)
    {
        warnAboutFile (TRANS("There was an error trying to load this file.."));
        return false;
    }

    // Checked whole before anything changes: a file that cannot be applied leaves the
    // mappings as they were.
    if (const auto result = getCommandManager().applyKeyMappings (*xml); result.failed())
    {
        warnAboutFile (TRANS("There was an error trying to load this file..") + "\n\n" + result.getErrorMessage());
        return false;
    }

    return true;
}

void KeySettingsPanel::chooseFileToSave()
{
    const auto chosen = UIInteraction::chooseFiles (createKeyFileRequest (UIResponder::FileChooserRequest::Mode::saveFile,
                                                                          TRANS("Select a key-mappings file to save")));

    if (chosen.isEmpty())
        return;

    // The extension is fixed before the test below, so the question concerns the file that will
    // really be written. If the user types "mine" and "mine.quorvellekeys" exists, it is found.
    const auto file = chosen.getFirst().withFileExtension (".quorvellekeys");
    setLastUsedPath ("keymap", file.getParentDirectory());

    if (file.exists()
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS("Key Mappings"),
                                              TRANS("The file you've chosen already exists - are you sure you want to overwrite it?"),
                                              TRANS("Overwrite"), TRANS("Cancel"), this))
        return;

    // Shift is read at this moment, after the chooser and any question have closed: held down, it
    // writes every mapping instead of the differences from the defaults.
    saveKeyMappings (file, juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
}

void KeySettingsPanel::chooseFileToLoad()
{
    const auto chosen = UIInteraction::chooseFiles (createKeyFileRequest (UIResponder::FileChooserRequest::Mode::openFile,
                                                                          TRANS("Select a key mappings file to load")));

    if (chosen.isEmpty())
        return;

    // The folder is remembered before loading, so it is offered again even if this file turns out
    // to be unusable.
    setLastUsedPath ("keymap", chosen.getFirst().getParentDirectory());
    loadKeyMappings (chosen.getFirst());
}
