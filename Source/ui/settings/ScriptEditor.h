// The macro script editor of the Keyboard Shortcuts page: the name and JavaScript text of
// the macro selected in the key-mapping tree, test-run as the user types, with the
// actions and argument choices in its context menu and signatures shown on mouse rest.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include "../../commands/MacrosManager.h"

class MacroKeyMappingEditorComponent;
class EmptyShapeButton;
class SpinningWaitComponent;

//==============================================================================
/** The framework's C-style tokeniser with the macro editor's colours. */
class QuorvelleCodeTokeniser  : public juce::CPlusPlusCodeTokeniser
{
public:
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

/** The first action of the macros manager's action list with a "signature" whose script
    is a call of the function ("Quorvelle.name (..."); invalid for an empty name or none.
*/
juce::ValueTree findActionForScriptFunction (const MacrosManager&, const juce::String& functionName);

/** The allowed values of an argument of an action's "signature", quotes kept. */
juce::StringArray getArgumentChoices (const juce::ValueTree& action, int argumentIndex);

//==============================================================================
class ScriptEditor  : public juce::Component,
                      public juce::TooltipClient,
                      private juce::CodeDocument::Listener,
                      private juce::Timer,
                      private juce::ChangeListener,
                      private juce::Button::Listener,
                      private juce::ValueTree::Listener
{
public:
    explicit ScriptEditor (MacroKeyMappingEditorComponent&);
    ~ScriptEditor() override;

    /** What the code editor knows of the script-function call at a document position. */
    struct CallInfo
    {
        juce::ValueTree action;
        juce::String functionName;
        juce::StringArray arguments;
        int argumentIndex = -1;
    };

    //==============================================================================
    class HelpProcesser;

    class MacroCodeEditorComponent  : public juce::CodeEditorComponent
    {
    public:
        MacroCodeEditorComponent (juce::CodeDocument&, juce::CodeTokeniser*);
        ~MacroCodeEditorComponent() override;

        /** Fills callInfo for a position of the document. */
        void updateCallInfo (juce::CodeDocument::Position);

        void lookAndFeelChanged() override;
        void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) override;
        void performPopupMenuAction (int menuItemID) override;

        /** The context menu goes through the application's dialog seam. */
        void mouseDown (const juce::MouseEvent&) override;

        /** Shows the signature of the call under the mouse (or, at the caret, only
            refreshes callInfo).
        */
        void updateHelp (bool atCaret);

        /** The signature help for a document position: the bubble's text. */
        juce::String getHelpTextAt (juce::CodeDocument::Position) const;

        const CallInfo& getCallInfo() const noexcept     { return callInfo; }
        HelpProcesser& getHelpProcesser() noexcept      { return *helpProcesser; }

        /** The last text the help bubble was given (empty: hidden). */
        juce::String lastHelpText;

    private:
        friend class ScriptEditor;
        CallInfo findCallInfo (juce::CodeDocument::Position) const;

        juce::SharedResourcePointer<MacrosManager> macrosManager;
        CallInfo callInfo;

        // What the items of the context menu last shown stand for: the actions by their
        // nodes, the argument choices by their index from firstArgumentItemID.
        static constexpr int firstArgumentItemID = 0x8000;
        MacrosManager::MenuItems menuActions;
        juce::StringArray menuArguments;
        std::unique_ptr<HelpProcesser> helpProcesser;
    };

    //==============================================================================
    class HelpProcesser  : public juce::Timer,
                           public juce::KeyListener,
                           public juce::MouseInactivityDetector::Listener
    {
    public:
        explicit HelpProcesser (MacroCodeEditorComponent&);
        ~HelpProcesser() override;

        void timerCallback() override;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        void mouseBecameActive() override;
        void mouseBecameInactive() override;

        MacroCodeEditorComponent& owner;
        juce::MouseInactivityDetector inactivityDetector;
        std::function<void (juce::CodeDocument::Position)> positionCallback;
    };

    //==============================================================================
    class ParseIndicator  : public juce::Component
    {
    public:
        ParseIndicator();
        ~ParseIndicator() override;

        void mouseUp (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void resized() override;

        /** Pending (spinner), succeeded (tick) or failed (cross). */
        void showPending();
        void showResult (const juce::String& error);

        std::unique_ptr<EmptyShapeButton> tickButton, crossButton;
        std::unique_ptr<SpinningWaitComponent> spinner;
        juce::String errorText;
    };

    //==============================================================================
    /** Shows the macro of a command id: -1 nothing selected, 0 no macro. */
    void setMacro (juce::CommandID);

    /** Test-runs the pending text and stores it into the macro when it runs. */
    void applyPendingScript();

    /** Selects and reveals the command's row of the key-mapping tree (posted), and
        opens the name for typing when asked.
    */
    void scrollToKeepMacroOnScreen (juce::CommandID, bool editName);

    juce::CommandID getCurrentCommandID() const noexcept   { return currentCommandID; }
    bool isPending() const noexcept                        { return isTimerRunning(); }

    juce::String getTooltip() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void timerCallback() override;

    juce::Label nameLabel;
    juce::TextButton importButton, exportButton, deleteButton, addButton;
    juce::CodeDocument document;

    MacroCodeEditorComponent& getCodeEditor() noexcept    { return *codeEditor; }
    ParseIndicator& getParseIndicator() noexcept         { return *parseIndicator; }
    EmptyShapeButton& getMacroIcon() noexcept            { return *macroIcon; }

private:
    void codeDocumentTextInserted (const juce::String&, int) override;
    void codeDocumentTextDeleted (int, int) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override              {}
    void valueTreeParentChanged (juce::ValueTree&) override                            {}
    void valueTreeRedirected (juce::ValueTree&) override                               {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    void documentChanged();
    bool isBuiltIn (const juce::ValueTree& macro) const;
    juce::CommandID getSelectedCommandID() const;
    void deleteSelectedMacro();
    void exportSelectedMacro();
    void importScripts();

    MacroKeyMappingEditorComponent* keyMappingEditor;
    juce::SharedResourcePointer<MacrosManager> macrosManager;
    juce::CommandID currentCommandID = -1;
    std::unique_ptr<EmptyShapeButton> macroIcon;
    QuorvelleCodeTokeniser tokeniser;
    std::unique_ptr<MacroCodeEditorComponent> codeEditor;
    std::unique_ptr<ParseIndicator> parseIndicator;
    juce::ValueTree userMacros;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptEditor)
};
