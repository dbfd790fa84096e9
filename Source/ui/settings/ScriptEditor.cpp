// The macro script editor of the Keyboard Shortcuts page.

#include "ScriptEditor.h"
#include "KeyMappingEditorComponent.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../plugins/PluginWindowBase.h"
#include "../widgets/MousePointer.h"
#include "../widgets/ScriptCallTips.h"
#include "../widgets/SmallWidgets.h"
#include "../../commands/MacrosManager.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace scriptEditorIds
{
    // Runs the panel in which a macro's name and script are edited, next to the key-mapping editor
    // whose tree selection decides which macro is loaded. A change of selection reaches
    // setMacro(), which stores what is still pending for the old macro and then loads the new one
    // into the shared code document. Edits to that document start a short timer; when it ends, or
    // when the panel switches macro or closes, applyPendingScript() checks the text and writes it
    // to the macro if it has no error. The running timer is the sole mark that an edit is waiting,
    // so stopping it elsewhere would lose that edit. Separately, the code editor works out which
    // script function surrounds a position, and uses that for its help bubble and for the argument
    // choices in its context menu.
    const juce::Identifier MACRO ("MACRO"), nameId ("name"), scriptId ("script"), commandIDId ("commandID"),
                           keyId ("key"), signatureId ("signature");
}

namespace
{
    // Milliseconds. Both delays count from the latest key press or edit, because startTimer() on a
    // running timer begins the wait again.
    constexpr int helpDelayMs = 1500, testRunDelayMs = 300;

    /** The colour's alpha multiplied, rounded and capped at 255. */
    juce::Colour withScaledAlpha (juce::Colour c, float factor)
    {
        // The cap is applied before the cast, since a larger value would wrap round in eight bits.
        // An alpha of 200 with a factor of 0.25 gives 50; with a factor of 1.5 it would be 300 and
        // becomes 255.
        return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * factor)));
    }

    // Takes the name from the second token, or from the third when the second is "call": {
    // Quorvelle, foo, a } and { Quorvelle, call, foo, a } both give "foo". Any other first token
    // gives an empty name, and so does a list that is too short, because StringArray returns an
    // empty string for an index out of range.
    juce::String getFunctionName (const juce::StringArray& tokens)
    {
        if (tokens[0] != "Quorvelle")
            return {};

        return tokens[1].trim() != "call" ? tokens[1].trim() : tokens[2];
    }

    /** The call tokens of the statement around the token at the position. */
    juce::StringArray getCallTokensAt (juce::CodeDocument& document, juce::CodeDocument::Position position,
                                       juce::String& tokenText)
    {
        juce::CodeDocument::Position start, end;
        document.findTokenContaining (position, start, end);
        tokenText = document.getTextBetween (start, end);
        return findScriptCallTokens (document, start, end);
    }

    /** The command manager's key-mapping set, when the application has one. */
    juce::KeyPressMappingSet* getKeyMappingSet()
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getCommandManager().getKeyMappings();

        return nullptr;
    }

    void setShape (EmptyShapeButton& b, const juce::Path& path)
    {
        b.setShape (path, false, true, true);
    }
}

//==============================================================================
juce::CodeEditorComponent::ColourScheme QuorvelleCodeTokeniser::getDefaultColourScheme()
{
    const auto text = schemeColours.schemeTextColour;

    // The code editor looks up a colour by token type number, which is the position in the scheme,
    // so the order of these entries has to follow the tokeniser's numbering. Identifiers and
    // brackets follow the application's text colour; the rest are fixed.
    const std::pair<const char*, juce::Colour> types[] = {
        { "Error",             juce::Colour (0xffcc0000) },
        { "Comment",           juce::Colour (0xff4ad257) },
        { "Keyword",           juce::Colour (0xffcf38a5) },
        { "Operator",          juce::Colour (0xffceeb1e) },
        { "Identifier",        text },
        { "Integer",           juce::Colour (0xff8885fb) },
        { "Float",             juce::Colour (0xff8885fb) },
        { "String",            juce::Colour (0xffff4647) },
        { "Bracket",           text },
        { "Punctuation",       juce::Colour (0xffcfbeff) },
        { "Preprocessor Text", juce::Colour (0xffec905a) },
    };

    juce::CodeEditorComponent::ColourScheme scheme;

    for (auto& [name, colour] : types)
        scheme.set (name, colour);

    return scheme;
}

// Returns the first action that has a signature and whose script calls the function, or an invalid
// tree when there is none. Callers may read properties of the invalid tree, which come back as
// empty values.
juce::ValueTree findActionForScriptFunction (const MacrosManager& manager, const juce::String& functionName)
{
    if (functionName.isEmpty())
        return {};

    for (auto& action : manager.getActionList())
    {
        if (! action.hasProperty (scriptEditorIds::signatureId))
            continue;

        const auto script = action[scriptEditorIds::scriptId].toString();

        // Compares the text between the first dot and the first bracket after it: "Quorvelle.foo
        // ('a')" gives "foo " and, trimmed, "foo". The match is case-sensitive and must be of the
        // whole name.
        if (script.startsWith ("Quorvelle.")
             && script.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("(", false, false).trim() == functionName)
            return action;
    }

    return {};
}

juce::StringArray getArgumentChoices (const juce::ValueTree& action, int argumentIndex)
{
    if (! action.isValid())
        return {};

    // The signature helper takes a var object and not a ValueTree, so the action's signature is
    // copied into a temporary object under the same property name.
    auto description = std::make_unique<juce::DynamicObject>();
    description->setProperty (scriptEditorIds::signatureId, action[scriptEditorIds::signatureId]);
    // The var takes over the object through its reference count, so the unique_ptr has to release
    // it; otherwise it would be deleted twice.
    return getSignatureArgumentChoices (juce::var (description.release()), argumentIndex);
}

//==============================================================================
ScriptEditor::HelpProcesser::HelpProcesser (MacroCodeEditorComponent& o)
    : owner (o), inactivityDetector (o)
{
    // The processer listens to the editor that owns it, for keys directly and for mouse movement
    // through the detector. Its destructor undoes both registrations, so it has to go while the
    // editor still exists.
    owner.addKeyListener (this);
    inactivityDetector.addListener (this);
    inactivityDetector.setMouseMoveTolerance (1);
}

ScriptEditor::HelpProcesser::~HelpProcesser()
{
    inactivityDetector.removeListener (this);
    owner.removeKeyListener (this);
}

// Fires once per pause, because updateHelp() stops the timer before anything else.
void ScriptEditor::HelpProcesser::timerCallback()                { owner.updateHelp (false); }
void ScriptEditor::HelpProcesser::mouseBecameActive()            { stopTimer(); }
void ScriptEditor::HelpProcesser::mouseBecameInactive()          { owner.updateHelp (false); }

// Each key press pushes the help back by the full delay. Returning false leaves the key
// unconsumed, so the editor still receives it as typing.
bool ScriptEditor::HelpProcesser::keyPressed (const juce::KeyPress&, juce::Component*)
{
    startTimer (helpDelayMs);
    return false;
}

//==============================================================================
ScriptEditor::MacroCodeEditorComponent::MacroCodeEditorComponent (juce::CodeDocument& d, juce::CodeTokeniser* t)
    : juce::CodeEditorComponent (d, t)
{
}

ScriptEditor::MacroCodeEditorComponent::~MacroCodeEditorComponent()
{
    // The processer removes itself from this component's key listeners as it is destroyed, so it
    // is deleted here, while all the editor's other members are still alive.
    helpProcesser.reset();
}

// Splits the statement around the position into function, matching action and arguments. For the
// tokens { Quorvelle, call, foo, a, b } with the position on b, the name is "foo", the arguments
// are { a, b } and the index is 1.
ScriptEditor::CallInfo ScriptEditor::MacroCodeEditorComponent::findCallInfo (juce::CodeDocument::Position position) const
{
    CallInfo info;
    juce::String tokenText;
    const auto tokens = getCallTokensAt (getDocument(), position, tokenText);

    info.functionName = getFunctionName (tokens);
    info.action = findActionForScriptFunction (*macrosManager, info.functionName);
    info.arguments = tokens;
    info.arguments.removeString ("Quorvelle");
    info.arguments.removeString ("call");

    // An empty name means that no script function was recognised, so there is nothing more to take
    // out of the list.
    if (info.functionName.isNotEmpty())
        info.arguments.removeString (info.functionName);

    // The index is found by the token's text, after the call's own words have been removed. It is
    // -1 when the position is on the function name or on another token that is not an argument.
    info.argumentIndex = info.arguments.indexOf (tokenText);
    return info;
}

void ScriptEditor::MacroCodeEditorComponent::updateCallInfo (juce::CodeDocument::Position position)
{
    // Keeps the result for addPopupMenuItems(), which reads the action and argument index from it.
    callInfo = findCallInfo (position);
}

// Turns the action's signature into a shorter help line by cutting out each part from a colon to
// the end of its argument. "f (a: int, b: text)" becomes "f (a, b: text)" after one pass and "f
// (a, b)" after the next. Without a matching action the text is empty.
juce::String ScriptEditor::MacroCodeEditorComponent::getHelpTextAt (juce::CodeDocument::Position position) const
{
    const auto startTime = juce::Time::getMillisecondCounter();
    auto text = findCallInfo (position).action[scriptEditorIds::signatureId].toString();

    // The time limit bounds the work on the message thread; if it is reached, the remaining colons
    // stay in the text.
    while (text.containsChar (':') && juce::Time::getMillisecondCounter() - startTime <= 500)
    {
        const int h = text.indexOfChar (':');
        const auto rest = text.substring (h);
        int i = rest.indexOfChar (',');

        // A bracket ends the part when no comma follows the colon, which is the case for the last
        // argument.
        if (i < 0)
            i = rest.indexOfChar (')');

        // With neither a comma nor a bracket left, the end of the part is unknown, so the rest of
        // the text stays as it is.
        if (i < 0)
            break;

        // The cut starts at the colon and ends before the separator, which is kept. At least the
        // colon goes in each pass, so the loop moves on.
        text = text.substring (0, h) + text.substring (h + i);
    }

    return text;
}

// Has two uses. With atCaret it refreshes the stored call info for the context menu and shows
// nothing; without it, it works at the mouse position, refreshes the info there and shows the help
// bubble.
void ScriptEditor::MacroCodeEditorComponent::updateHelp (bool atCaret)
{
    if (helpProcesser != nullptr)
        helpProcesser->stopTimer();

    if (helpProcesser == nullptr || helpProcesser->positionCallback == nullptr)
        return;

    if (atCaret)
    {
        helpProcesser->positionCallback (getCaretPos());
        return;
    }

    auto& pointer = MousePointer::get();

    // Help that a pause in typing brings up also refers to the token under the mouse, so it is
    // dropped when the pointer is over something else.
    if (pointer.getComponentUnderMouse() != this)
        return;

    const auto local = getLocalPoint (nullptr, pointer.getScreenPosition()).roundToInt();
    const auto position = getPositionAt (local.x, local.y);
    helpProcesser->positionCallback (position);

    lastHelpText = getHelpTextAt (position);
    // The bubble points at a single character cell, so the width and height are set from the
    // font's metrics and not left to the bounds of the character itself.
    const auto cell = getCharacterBounds (position).withWidth (juce::roundToInt (getCharWidth())).withHeight (getLineHeight());
    BubbleController::showBubbleMessage (lastHelpText, this, cell, juce::BubbleComponent::above);
}

void ScriptEditor::MacroCodeEditorComponent::lookAndFeelChanged()
{
    juce::CodeEditorComponent::lookAndFeelChanged();
    const auto text = schemeColours.schemeTextColour;

    // Fully transparent, so the frame that the parent panel paints shows through. This relies on
    // the editor having been set non-opaque.
    setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0x00ffffff));
    setColour (juce::CodeEditorComponent::highlightColourId, withScaledAlpha (text, 0.25f));
    setColour (juce::CodeEditorComponent::defaultTextColourId, text);
    setColour (juce::CodeEditorComponent::lineNumberBackgroundId, text.withAlpha ((juce::uint8) 0x28));
    setColour (juce::CodeEditorComponent::lineNumberTextId, withScaledAlpha (text, 0.8f));
    setColour (juce::CaretComponent::caretColourId, text.withAlpha (1.0f));

    // The low-contrast setting swaps the application's own syntax colours for the stock scheme of
    // JUCE's C++ tokeniser.
    if (UserSettings::getInstance().getBool ("lowContrastUI", false))
        setColourScheme (juce::CPlusPlusCodeTokeniser().getDefaultColourScheme());
    else
        setColourScheme (QuorvelleCodeTokeniser().getDefaultColourScheme());
}

void ScriptEditor::MacroCodeEditorComponent::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    // Must come before the argument choices are read below, because it updates callInfo for the
    // token at the caret; until then callInfo may describe the last place the mouse rested.
    updateHelp (true);
    juce::CodeEditorComponent::addPopupMenuItems (menu, e);

    menu.addSeparator();
    menu.addSectionHeader (TRANS("Actions"));
    // Emptied and filled again for each menu, and kept as a member so that
    // performPopupMenuAction() can turn the chosen item ID back into an action.
    menuActions = {};
    macrosManager->addMacrosToMenu (menu, menuActions);

    // Also kept for performPopupMenuAction(): the item ID is firstArgumentItemID plus the position
    // in this list.
    menuArguments = getArgumentChoices (callInfo.action, callInfo.argumentIndex);

    if (menuArguments.isEmpty())
        return;

    juce::PopupMenu arguments;

    for (int i = 0; i < menuArguments.size(); ++i)
        arguments.addItem (firstArgumentItemID + i, menuArguments[i]);

    menu.addSeparator();
    menu.addSubMenu (TRANS("Arguments"), arguments);
}

// Tries the chosen ID as an argument, then as a macro action, and hands what is left, such as cut
// and paste, to the base class.
void ScriptEditor::MacroCodeEditorComponent::performPopupMenuAction (int menuItemID)
{
    // An ID of firstArgumentItemID + 2 gives index 2, which is valid with three or more choices.
    // IDs below the range give a negative index and fail the test.
    if (const int index = menuItemID - firstArgumentItemID; juce::isPositiveAndBelow (index, menuArguments.size()))
    {
        const auto value = menuArguments[index].unquoted();

        if (value.isNotEmpty())
        {
            juce::CodeDocument::Position start, end;
            getDocument().findTokenContaining (getCaretPos(), start, end);

            // A choice replaces the token at the caret. With no token there, the code falls
            // through to the other lookups.
            if (getDocument().getTextBetween (start, end).isNotEmpty())
            {
                getDocument().replaceSection (start.getPosition(), end.getPosition(), value);
                return;
            }
        }
    }

    if (auto action = macrosManager->findActionForMenuItem (menuActions, menuItemID); action.isValid())
    {
        // Inserting replaces any selected text, which after a right click may be the token that
        // mouseDown() selected. The line break puts the caret on a new line for the next
        // statement.
        insertTextAtCaret (action[scriptEditorIds::scriptId].toString() + "\r\n");
        return;
    }

    juce::CodeEditorComponent::performPopupMenuAction (menuItemID);
}

void ScriptEditor::MacroCodeEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        juce::CodeEditorComponent::mouseDown (e);
        return;
    }

    // As the framework does, but the menu goes through the dialog seam.
    if (getHighlightedRegion().isEmpty())
    {
        // With nothing highlighted, the token under the pointer is selected first. That moves the
        // caret to it, and the menu's argument choices are worked out at the caret. An existing
        // selection is left alone.
        juce::CodeDocument::Position start, end;
        getDocument().findTokenContaining (getPositionAt (e.x, e.y), start, end);

        if (start.getPosition() < end.getPosition())
            selectRegion (start, end);
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    addPopupMenuItems (menu, &e);

    // The call below returns after the menu has closed, and the editor may have been deleted
    // meanwhile, so it is reached through a safe pointer afterwards. A result of 0 means that the
    // menu was dismissed.
    juce::Component::SafePointer<MacroCodeEditorComponent> safe (this);
    const int result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition());

    if (safe != nullptr && result != 0)
        performPopupMenuAction (result);
}

//==============================================================================
ScriptEditor::ParseIndicator::ParseIndicator()
    : tickButton (std::make_unique<EmptyShapeButton>()), crossButton (std::make_unique<EmptyShapeButton>()),
      spinner (std::make_unique<SpinningWaitComponent>())
{
    auto& graphics = PredefinedGraphics::getInstance();
    setShape (*tickButton, graphics.tick);
    setShape (*crossButton, graphics.cross);

    // The three symbols share one place and take turns being visible. They ignore the mouse, so a
    // click on the cross arrives at the indicator itself, whose mouseUp() shows the error.
    for (juce::Component* c : { (juce::Component*) spinner.get(), (juce::Component*) tickButton.get(), (juce::Component*) crossButton.get() })
    {
        addChildComponent (c);
        c->setInterceptsMouseClicks (false, false);
    }

    errorText.clear();
    spinner->setVisible (false);
    tickButton->setVisible (true);
    crossButton->setVisible (false);
    // Called by hand to give the symbols their first colours.
    lookAndFeelChanged();
}

ScriptEditor::ParseIndicator::~ParseIndicator() = default;

// Leaves the last error text in place; showResult() replaces it when the check has run.
void ScriptEditor::ParseIndicator::showPending()
{
    spinner->setVisible (true);
    tickButton->setVisible (false);
    crossButton->setVisible (false);
}

// An empty string stands for a script without errors and selects the tick; any other text selects
// the cross and is kept for the bubble.
void ScriptEditor::ParseIndicator::showResult (const juce::String& error)
{
    errorText = error;
    spinner->setVisible (false);
    tickButton->setVisible (error.isEmpty());
    crossButton->setVisible (error.isNotEmpty());
}

void ScriptEditor::ParseIndicator::mouseUp (const juce::MouseEvent&)
{
    if (errorText.isNotEmpty())
        BubbleController::showBubbleMessage (errorText, this, getLocalBounds(), 0);
}

void ScriptEditor::ParseIndicator::lookAndFeelChanged()
{
    // On a light background the colours are darkened so that they stand out: a channel of 210
    // becomes 150. On a dark one k is 1 and just the alpha is reduced.
    const float k = schemeColours.containerBackground.getPerceivedBrightness() > 0.6f ? 1.0f / 1.4f : 1.0f;

    auto dim = [k] (juce::Colour c)
    {
        return juce::Colour::fromRGBA ((juce::uint8) juce::roundToInt (c.getRed() * k), (juce::uint8) juce::roundToInt (c.getGreen() * k),
                                       (juce::uint8) juce::roundToInt (c.getBlue() * k),
                                       (juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.9f)));
    };

    const auto green = dim (schemeColours.green), red = dim (schemeColours.red);
    tickButton->setColours (green, green, green);
    crossButton->setColours (red, red, red);
}

void ScriptEditor::ParseIndicator::resized()
{
    for (auto* c : getChildren())
        c->setBounds (getLocalBounds());
}

//==============================================================================
ScriptEditor::ScriptEditor (MacroKeyMappingEditorComponent& editor)
    : importButton (TRANS("Import")), exportButton (TRANS("Export")), deleteButton (TRANS("Delete")),
      addButton (TRANS("Add a new macro")), keyMappingEditor (&editor)
{
    // Differs from the 0 passed to setMacro() at the end of the constructor. With equal values
    // setMacro() would return early and leave the buttons, label and editor without their first
    // state.
    currentCommandID = -1;

    nameLabel.setEditable (false, true, false);
    macroIcon = std::make_unique<EmptyShapeButton>();
    setShape (*macroIcon, PredefinedGraphics::getInstance().macro);
    macroIcon->setBorderSize (juce::BorderSize<int> (2));
    macroIcon->setInterceptsMouseClicks (false, false);

    codeEditor = std::make_unique<MacroCodeEditorComponent> (document, &tokeniser);
    codeEditor->setOpaque (false);
    codeEditor->helpProcesser = std::make_unique<HelpProcesser> (*codeEditor);
    // The raw pointer is sound here because the editor owns the processer that holds this
    // callback, so the callback goes with it.
    codeEditor->helpProcesser->positionCallback = [ed = codeEditor.get()] (juce::CodeDocument::Position p) { ed->updateCallInfo (p); };
    codeEditor->lookAndFeelChanged();

    parseIndicator = std::make_unique<ParseIndicator>();

    importButton.setTooltip (TRANS("Browse to import script files (you can also drag files directly onto this page to import them)"));

    for (juce::Component* c : { (juce::Component*) macroIcon.get(), (juce::Component*) &nameLabel,
                                (juce::Component*) &importButton, (juce::Component*) &exportButton,
                                (juce::Component*) &deleteButton, (juce::Component*) &addButton,
                                (juce::Component*) codeEditor.get(), (juce::Component*) parseIndicator.get() })
        addAndMakeVisible (c);

    for (auto* b : { &importButton, &exportButton, &deleteButton, &addButton })
        b->addListener (this);

    // Registered before the first setMacro(), so loading a script counts as a change as well: it
    // starts the timer, and the indicator then shows the check of the loaded text.
    document.addListener (this);
    keyMappingEditor->addChangeListener (this);
    // ValueTree listeners belong to the ValueTree object and not to the data it refers to, so the
    // tree is held as a member for as long as the panel listens.
    userMacros = macrosManager->getUserMacros();
    userMacros.addListener (this);

    codeEditor->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));

    lookAndFeelChanged();
    setMacro (0);
}

ScriptEditor::~ScriptEditor()
{
    userMacros.removeListener (this);
    keyMappingEditor->removeChangeListener (this);
    // Saves an edit whose delay has not yet run out. It has to happen while the document, the
    // indicator and the timer still exist.
    applyPendingScript();
    document.removeListener (this);
    // Makes the weak references held by queued callbacks return null, so a callback that runs
    // later does nothing.
    masterReference.clear();
}

bool ScriptEditor::isBuiltIn (const juce::ValueTree& macro) const
{
    // The place in the tree decides: whatever lies below the manager's actions is built in. An
    // invalid macro counts as not built in.
    return macro.isValid() && macro.isAChildOf (macrosManager->getActions());
}

// Looks at the first selected row and gives -1 for a row without a command, which setMacro()
// treats as read-only.
juce::CommandID ScriptEditor::getSelectedCommandID() const
{
    const auto id = MacroKeyMappingEditorComponent::getCommandOfItem (keyMappingEditor->getTree().getSelectedItem (0));
    return id != 0 ? id : -1;
}

void ScriptEditor::setMacro (juce::CommandID id)
{
    if (id == currentCommandID)
        return;

    // Has to come before currentCommandID changes, because the pending text is written to the
    // macro with that ID; the other way round, the old script would end up in the new macro.
    applyPendingScript();
    currentCommandID = id;

    auto macro = macrosManager->getMacro (id);
    const bool builtIn = id == -1 || isBuiltIn (macro);
    const bool editable = ! builtIn;

    exportButton.setVisible (editable);
    deleteButton.setVisible (editable);
    codeEditor->setReadOnly (builtIn);

    auto tooltip = TRANS("Shortcut name");

    if (editable)
        tooltip << " (" << TRANS("Double click to Edit") << ")";

    nameLabel.setTooltip (tooltip);
    nameLabel.setEditable (false, editable, false);

    // Ties the label to the macro's name property, so a rename is stored as soon as the label's
    // text changes. Without a macro the label gets a fresh Value, which cuts its link to the
    // previous one.
    if (macro.isValid())
        nameLabel.getTextValue().referTo (macro.getPropertyAsValue (scriptEditorIds::nameId, nullptr));
    else
        nameLabel.getTextValue().referTo (juce::Value());

    codeEditor->loadContent (macro[scriptEditorIds::scriptId].toString());
    // The ID 0 stands for no macro, as at the start or after a deletion, and leaves the editor
    // empty and disabled.
    codeEditor->setEnabled (id != 0);
    // The export and delete buttons may have just appeared or gone, and the layout gives hidden
    // buttons no room.
    resized();
}

// Checks the text and stores it in the current macro. It returns at once when no timer is running,
// so callers can use it freely to flush an edit early. A script with an error stays in the editor
// but is not stored, and the indicator keeps the message.
void ScriptEditor::applyPendingScript()
{
    if (! isTimerRunning())
        return;

    stopTimer();
    const auto text = document.getAllContent();
    const auto error = macrosManager->checkScript (text);
    parseIndicator->showResult (error);

    if (error.isNotEmpty())
        return;

    auto macro = macrosManager->getMacro (currentCommandID);

    // Built-in macros are not written to. Text equal to the stored script, as after a plain load,
    // is skipped too.
    if (macro.isValid() && ! isBuiltIn (macro) && macro[scriptEditorIds::scriptId].toString() != text)
        macro.setProperty (scriptEditorIds::scriptId, text, nullptr);
}

// Each insertion or deletion restarts the wait, so a run of typing is checked once, after it
// pauses.
void ScriptEditor::documentChanged()
{
    parseIndicator->showPending();
    startTimer (testRunDelayMs);
}

void ScriptEditor::codeDocumentTextInserted (const juce::String&, int)   { documentChanged(); }
void ScriptEditor::codeDocumentTextDeleted (int, int)                    { documentChanged(); }
void ScriptEditor::timerCallback()                                       { applyPendingScript(); }
void ScriptEditor::focusLost (FocusChangeType)                           { applyPendingScript(); }
// Keys that the child components leave unused end here and do not travel on to the parent
// components.
bool ScriptEditor::keyPressed (const juce::KeyPress&)                    { return true; }
bool ScriptEditor::keyStateChanged (bool)                                { return true; }

juce::String ScriptEditor::getTooltip()
{
    return TRANS("Edit scripts for macros in Javascript. Right click to show a list of actions.");
}

void ScriptEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != keyMappingEditor)
        return;

    setMacro (getSelectedCommandID());
}

void ScriptEditor::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (! child.hasType (scriptEditorIds::MACRO) || (int) child[scriptEditorIds::commandIDId] == 0)
        return;

    // The callback runs after this notification has finished and may outlive the panel, so it
    // holds a weak reference and a copy of the ID.
    juce::WeakReference<ScriptEditor> weak (this);
    const juce::CommandID id = child[scriptEditorIds::commandIDId];

    juce::MessageManager::callAsync ([weak, id]
    {
        if (auto* editor = weak.get())
            editor->scrollToKeepMacroOnScreen (id, false);
    });
}

void ScriptEditor::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // Clears the panel when the removed macro is the selected one or the loaded one; the two can
    // differ while a change of selection is still on its way.
    if (child.hasType (scriptEditorIds::MACRO) && (int) child[scriptEditorIds::commandIDId] == getSelectedCommandID())
        setMacro (0);
    else if (child.hasType (scriptEditorIds::MACRO) && (int) child[scriptEditorIds::commandIDId] == currentCommandID)
        setMacro (0);
}

//==============================================================================
void ScriptEditor::buttonClicked (juce::Button* b)
{
    if (b == &addButton)
        scrollToKeepMacroOnScreen (macrosManager->createNewMacro(), true);
    else if (b == &deleteButton)
        deleteSelectedMacro();
    else if (b == &exportButton)
        exportSelectedMacro();
    else if (b == &importButton)
        importScripts();
}

void ScriptEditor::deleteSelectedMacro()
{
    auto macro = macrosManager->getMacro (getSelectedCommandID());

    // With no macro selected this test is false and the parent below is invalid, so nothing is
    // removed.
    if (isBuiltIn (macro))
    {
        showBubbleMessageError (TRANS("Unable to delete built in shortcuts"));
        return;
    }

    if (auto parent = macro.getParent(); parent.isValid())
        parent.removeChild (macro, nullptr);
}

void ScriptEditor::exportSelectedMacro()
{
    const auto macro = macrosManager->getMacro (getSelectedCommandID());

    if (! macro.hasType (scriptEditorIds::MACRO))
    {
        showBubbleMessageError (TRANS("Select a macro from the table to export it"));
        return;
    }

    // A fresh tree with the name, the script and any keys. The command ID is left out of the
    // exported file.
    juce::ValueTree exported (scriptEditorIds::MACRO);
    exported.setProperty (scriptEditorIds::nameId, macro[scriptEditorIds::nameId], nullptr);
    exported.setProperty (scriptEditorIds::scriptId, macro[scriptEditorIds::scriptId], nullptr);

    if (auto* keys = getKeyMappingSet())
    {
        juce::StringArray descriptions;

        for (auto& key : keys->getKeyPressesAssignedToCommand ((int) macro[scriptEditorIds::commandIDId]))
            descriptions.add (key.getTextDescription());

        // Several shortcuts share one property, separated by bars, such as "ctrl + A|F5". Without
        // shortcuts the property is left out.
        if (! descriptions.isEmpty())
            exported.setProperty (scriptEditorIds::keyId, descriptions.joinIntoString ("|"), nullptr);
    }

    // The name only proposes a file: it may hold characters that are no file name's.
    const auto last = getLastUsedPath ("scriptFile");
    // Keeps the folder and extension of the last script file: after /a/old.quorvellescript, a
    // macro named New proposes /a/New.quorvellescript.
    const auto proposed = last.getSiblingFile (juce::File::createLegalFileName (macro[scriptEditorIds::nameId].toString()))
                              .withFileExtension (last.getFileExtension());

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Export Script");
    request.initialLocation = proposed;
    request.filePatterns = "*.quorvellescript";
    request.warnAboutOverwriting = true;

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    const auto target = chosen.getFirst().withFileExtension (".quorvellescript");
    setLastUsedPath ("scriptFile", target);

    // The text goes to a temporary file first, so an existing file at the target stays intact if
    // the writing fails.
    juce::TemporaryFile temp (target);
    bool written = false;

    {
        // The inner scope closes the stream before the temporary file replaces the target, as some
        // systems refuse to move an open file.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (out.openedOk())
        {
            out.writeText (exported.toXmlString(), false, false, nullptr);
            out.flush();
            // Read after the flush, because an error in writing the buffered text may not show
            // until then. A stream that did not open leaves this false.
            written = out.getStatus().wasOk();
        }
    }

    if (written && temp.getFile().existsAsFile())
        written = temp.overwriteTargetFileWithTemporary();

    if (! written)
        juce::MessageManager::callAsync ([]
        {
            UIInteraction::showWarningBox (TRANS("Couldn't Save Script"),
                                           TRANS("There was an error saving the script to the selected destination, please ensure you have have valid permissions to write to the folder and try again."));
        });
}

void ScriptEditor::importScripts()
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFiles;
    request.title = TRANS("Import Scripts");
    request.initialLocation = getLastUsedPath ("scriptFile");
    request.filePatterns = "*.quorvellescript";

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    // The first of the chosen files sets the folder in which the next import or export starts.
    setLastUsedPath ("scriptFile", chosen.getFirst());
    macrosManager->importMacroFiles (chosen);
}

void ScriptEditor::scrollToKeepMacroOnScreen (juce::CommandID id, bool editName)
{
    // The work is done in a later message, when the table or the panel may be gone, so both are
    // held through safe pointers.
    juce::Component::SafePointer<MacroKeyMappingEditorComponent> editor (keyMappingEditor);
    juce::Component::SafePointer<juce::Label> label (&nameLabel);

    juce::MessageManager::callAsync ([editor, label, id, editName]
    {
        if (editor == nullptr || label == nullptr)
            return;

        // A depth-first search that returns the first item with the command. It is a std::function
        // so that it can call itself, and a null root gives null.
        std::function<juce::TreeViewItem* (juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* parent) -> juce::TreeViewItem*
        {
            for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            {
                auto* child = parent->getSubItem (i);

                if (MacroKeyMappingEditorComponent::getCommandOfItem (child) == id)
                    return child;

                if (auto* found = find (child))
                    return found;
            }

            return nullptr;
        };

        auto* item = find (editor->getTree().getRootItem());

        if (item == nullptr)
            return;

        editor->getTree().scrollToKeepItemVisible (item);
        // Deselects the other rows and notifies, so the table's listeners learn of the new
        // selection.
        item->setSelected (true, true, juce::sendNotification);

        // Opening the name editor waits for one more message, so whatever the selection has
        // already queued runs first. The label is tested again because it may go in between.
        if (editName)
            juce::MessageManager::callAsync ([label]
            {
                if (label != nullptr)
                    label->showEditor();
            });
    });
}

//==============================================================================
void ScriptEditor::lookAndFeelChanged()
{
    const auto text = schemeColours.schemeTextColour;
    const auto iconColour = withScaledAlpha (text, 0.8f);
    macroIcon->setColours (iconColour, iconColour, iconColour);

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    // The instances are not created just to ask for the typeface; while there are none, the
    // smaller size is used.
    nameLabel.setFont (juce::Font (instances != nullptr && instances->isUsingDefaultTypeface() ? 18.0f : 15.0f, juce::Font::plain));
    nameLabel.setColour (juce::Label::textColourId, text);
    nameLabel.setColour (juce::Label::textWhenEditingColourId, text);
    nameLabel.setColour (juce::TextEditor::textColourId, text);
    nameLabel.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    nameLabel.setColour (juce::TextEditor::highlightColourId, schemeColours.glow.withAlpha ((juce::uint8) 0x66));

    for (auto* b : { &importButton, &exportButton, &deleteButton, &addButton })
        b->setColour (juce::TextButton::textColourOffId, text);
}

void ScriptEditor::paint (juce::Graphics& g)
{
    // A look-and-feel without these methods draws no frame.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        methods->drawFramedBox (g, area, true, false);
    }
}

// Lays out a top row from right to left, with the code below it. At 400 by 300, b is 392 and r is
// 20; the add button takes 100 at x = 296 and c, the width still free, is 292.
void ScriptEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int b = juce::jmax (0, w - 8);
    const int rowH = juce::jmin (h, 28);
    const int r = juce::jmax (0, rowH - 8);

    const int a = juce::jmin (b, 100);
    addButton.setBounds (4 + (b - a), 4, a, r);
    int c = b - a;

    // Each visible button takes up to 50 from the right end of the free width. Starting from 292,
    // the three sit at x = 246, 196 and 146 and leave 142. The minimum keeps c from going below
    // zero in a narrow panel.
    for (auto* button : { &deleteButton, &exportButton, &importButton })
    {
        if (! button->isVisible())
            continue;

        const int bw = juce::jmin (c, 50);
        button->setBounds (4 + c - bw, 4, bw, r);
        c -= bw;
    }

    const int iconW = juce::jmin (r, c);
    macroIcon->setBounds (4, 4, iconW, r);
    // The name gets what is left after the icon, 122 in the same example, and more when buttons
    // are hidden.
    nameLabel.setBounds (4 + iconW, 4, c - iconW, r);

    codeEditor->setBounds (4, rowH + 4, b, juce::jmax (0, h - rowH - 8));

    const int iw = juce::jmin (w, 20), ih = juce::jmin (h, 20);
    // Covers the bottom right corner of the code editor. It stays in front because the constructor
    // adds it last.
    parseIndicator->setBounds (w - iw - 4, h - ih - 4, iw, ih);
}
