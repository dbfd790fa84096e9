// The "Keyboard Shortcuts" settings page: the key-mapping tree, the key-mapping presets,
// the printable list of keys, and saving and loading ".quorvellekeys" files.

#include "KeySettingsPanel.h"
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
    QuorvelleCommandManager& getCommandManager()
    {
        return QuorvelleApp::getApp()->getCommandManager();
    }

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
        request.warnAboutOverwriting = false;
        return request;
    }

    void warnAboutFile (const juce::String& message)
    {
        juce::MessageManager::callAsync ([message] { UIInteraction::showWarningBox (TRANS("Key Mappings"), message); });
    }
}

//==============================================================================
KeySettingsPanel::KeySettingsPanel()
    : SettingsPanelComponent (TRANS("Keyboard Shortcuts"))
{
    keyMappingEditor = std::make_unique<QuorvelleKeyMappingEditorComponent> (*getCommandManager().getKeyMappings());
    addAndMakeVisible (*keyMappingEditor);

    resetButton = std::make_unique<StandardButton> (TRANS("Reset to Defaults") + "<p>", 3, TRANS("Restores all the default key-mappings"));
    viewAsHtmlButton = std::make_unique<StandardButton> (TRANS("View as HTML") + "...", 3, TRANS("Shows a HTML version of this list (for printing)"));
    saveButton = std::make_unique<StandardButton> (TRANS("Save Key-Mappings") + "...", 3, TRANS("Saves the key-mappings to a file"));
    loadButton = std::make_unique<StandardButton> (TRANS("Load Key-Mappings") + "...", 3, TRANS("Reloads some previously-saved key-mappings from a file"));

    // The macro script editor and the custom menu tree are not part of this version:
    // their buttons stay disabled and say so.
    showScriptEditorButton = std::make_unique<StandardButton> (TRANS("Show Script Editor"), 1,
                                                               TRANS("The macro script editor is not available yet"));
    showScriptTreeButton = std::make_unique<StandardButton> (TRANS("Show Script Tree Editor"), 1,
                                                             TRANS("The custom script menu editor is not available yet"));

    for (auto* b : { resetButton.get(), viewAsHtmlButton.get(), saveButton.get(), loadButton.get(),
                     showScriptEditorButton.get(), showScriptTreeButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    showScriptEditorButton->setEnabled (false);
    showScriptTreeButton->setEnabled (false);
    lookAndFeelChanged();
}

KeySettingsPanel::~KeySettingsPanel()
{
    if (auto* app = QuorvelleApp::getApp())
        app->getCommandManager().saveKeyMappings();
}

juce::String KeySettingsPanel::getDescription()
{
    return makeDescription ({ TRANS("This page lets you view and edit the shortcut key-mappings.") });
}

void KeySettingsPanel::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawPanelBackground (g, getLocalBounds());
        auto box = keyMappingEditor->getBounds().withHeight (keyMappingEditor->getHeight() + 2);
        methods->drawFramedBox (g, box, true, false);
    }
}

void KeySettingsPanel::resized()
{
    const int avail = juce::jmax (0, getHeight() - 12);
    const int width = juce::jmin (juce::jmax (0, getWidth() - 12), 800);

    const int rowH = juce::jmin (avail, 30);
    const int buttonH = juce::jmax (0, rowH - 8);
    const int buttonY = avail - rowH + 10;
    const int content = avail - rowH;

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
    keyMappingEditor->setBounds (6, 6, width, content - gap);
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
    if (b == resetButton.get())          showPresetMenu();
    else if (b == viewAsHtmlButton.get()) viewAsHtml();
    else if (b == saveButton.get())      chooseFileToSave();
    else if (b == loadButton.get())      chooseFileToLoad();
}

void KeySettingsPanel::showPresetMenu()
{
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

    if (! juce::isPositiveAndBelow (item - 3, 3))
        return false;

    int size = 0;
    auto* data = BinaryData::getNamedResource (presetResources[item - 3], size);
    auto xml = data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;

    if (xml == nullptr)
        return false;

    // Presets are differences from the defaults.
    set.resetToDefaultMappings();
    return commands.applyKeyMappings (*xml).wasOk();
}

void KeySettingsPanel::viewAsHtml()
{
    const auto file = getCommandManager().writeShortcutKeysHtml();

    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        Launcher::openDocument (file);
}

bool KeySettingsPanel::saveKeyMappings (juce::File file, bool complete)
{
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

    auto& commands = getCommandManager();
    commands.getKeyMappings()->resetToDefaultMappings();

    if (const auto result = commands.applyKeyMappings (*xml); result.failed())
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

    const auto file = chosen.getFirst().withFileExtension (".quorvellekeys");
    setLastUsedPath ("keymap", file.getParentDirectory());

    if (file.exists()
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS("Key Mappings"),
                                              TRANS("The file you've chosen already exists - are you sure you want to overwrite it?"),
                                              TRANS("Overwrite"), TRANS("Cancel"), this))
        return;

    saveKeyMappings (file, juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
}

void KeySettingsPanel::chooseFileToLoad()
{
    const auto chosen = UIInteraction::chooseFiles (createKeyFileRequest (UIResponder::FileChooserRequest::Mode::openFile,
                                                                          TRANS("Select a key mappings file to load")));

    if (chosen.isEmpty())
        return;

    setLastUsedPath ("keymap", chosen.getFirst().getParentDirectory());
    loadKeyMappings (chosen.getFirst());
}
