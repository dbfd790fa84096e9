// The "Keyboard Shortcuts" settings page: the key-mapping tree, the macro script editor,
// the custom macro menu tree, the key-mapping presets, the printable list of keys, and
// saving and loading ".quorvellekeys" files.
#pragma once

#include "SettingsPanelComponent.h"
#include "KeyMappingEditorComponent.h"
#include "../widgets/SmallWidgets.h"
#include "../widgets/StandardButton.h"
#include "../edit/sidebar/SearchPanel.h"

class ScriptEditor;
class ArrangeableTreeView;

/** The page edits the application command manager's key mappings in place; they are
    saved when the page is destroyed.
*/
class KeySettingsPanel  : public SettingsPanelComponent,
                          private juce::Button::Listener
{
public:
    KeySettingsPanel();
    ~KeySettingsPanel() override;

    juce::String getDescription() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The presets of the reset menu, by item: 1 the defaults, 2 no keys at all, 3 to 5
        the alternative, 'Ableton Live' and 'Cubase' style documents applied over the
        defaults. True when the set changed; a preset document that cannot be applied
        changes nothing and says why in a warning box.
    */
    bool applyPreset (int menuItem);

    /** Writes the set to the file, with the ".quorvellekeys" extension: the differences
        from the defaults, or every mapping when complete. False when writing failed.
    */
    bool saveKeyMappings (juce::File file, bool complete);

    /** Replaces the mappings by the file's KEYMAPPINGS (on top of the defaults unless it
        says otherwise); false, after a warning box and with the mappings as they were,
        when the file is no key-mappings document or gives one key to two commands.
    */
    bool loadKeyMappings (const juce::File&);

    QuorvelleKeyMappingEditorComponent& getEditor() noexcept   { return *keyMappingEditor; }
    StandardButton& getResetButton() noexcept                  { return *resetButton; }
    StandardButton& getViewAsHtmlButton() noexcept             { return *viewAsHtmlButton; }
    StandardButton& getSaveButton() noexcept                   { return *saveButton; }
    StandardButton& getLoadButton() noexcept                   { return *loadButton; }
    StandardButton& getShowScriptEditorButton() noexcept       { return *showScriptEditorButton; }
    StandardButton& getShowScriptTreeButton() noexcept         { return *showScriptTreeButton; }
    ScriptEditor& getScriptEditor() noexcept                   { return *scriptEditor; }
    SearchPanel::Resizer& getEditorResizer() noexcept          { return *editorResizer; }
    ArrangeableTreeView& getScriptTree() noexcept              { return *scriptTree; }
    FramedComponent& getScriptTreeFrame() noexcept             { return scriptTreeFrame; }

    /** Shows or hides the script editor (and its resizer), or the script tree, keeping
        the choice in the user settings.
    */
    void toggleScriptEditor();
    void toggleScriptTree();

private:
    void buttonClicked (juce::Button*) override;
    void showPresetMenu();
    void viewAsHtml();
    void chooseFileToSave();
    void chooseFileToLoad();

    void editorResized (float share);
    juce::Range<int> getResizerRange() const;

    std::unique_ptr<QuorvelleKeyMappingEditorComponent> keyMappingEditor;
    std::unique_ptr<ScriptEditor> scriptEditor;
    std::unique_ptr<SearchPanel::Resizer> editorResizer;
    std::unique_ptr<StandardButton> resetButton, viewAsHtmlButton, saveButton, loadButton,
                                    showScriptEditorButton, showScriptTreeButton;
    std::unique_ptr<ArrangeableTreeView> scriptTree;
    FramedComponent scriptTreeFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeySettingsPanel)
};
