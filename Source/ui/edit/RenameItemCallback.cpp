// The one-line editor put over part of a component to rename something in place.
#include "RenameItemCallback.h"

RenameItemCallback::RenameEditor::RenameEditor()  : juce::TextEditor ({}, 0) {}

void RenameItemCallback::RenameEditor::inputAttemptWhenModal()
{
    exitModalState (0);
}

RenameItemCallback::RenameItemCallback (std::function<void (const juce::String&)> action,
                                        juce::Component& parent, juce::Rectangle<int> area)
    : editor (std::make_unique<RenameEditor>()), onRename (std::move (action))
{
    // The editor is set up and made visible before it joins the parent, since addChildComponent
    // leaves the visible flag as it is.
    editor->setMultiLine (false, false);
    editor->setPopupMenuEnabled (false);
    editor->setSelectAllWhenFocused (true);
    editor->addListener (this);

    editor->setText ({}, true);
    editor->setBounds (area);
    editor->setVisible (true);
    parent.addChildComponent (*editor);

    // The manager takes over this callback, not the editor: the last argument is false because the
    // unique_ptr already owns the editor, which must not be deleted twice.
    editor->enterModalState (true, this, false);
}

RenameItemCallback::~RenameItemCallback()
{
    // Stops a focus loss during the editor's own destruction from calling back into this object.
    if (editor != nullptr)
        editor->removeListener (this);
}

void RenameItemCallback::modalStateFinished (int result)
{
    // Only Return ends the modal state with 1; 0 is a cancel.
    if (result != 0 && onRename != nullptr)
        onRename (editor->getText());
}

void RenameItemCallback::textEditorReturnKeyPressed (juce::TextEditor& e)  { e.exitModalState (1); }
void RenameItemCallback::textEditorEscapeKeyPressed (juce::TextEditor& e)  { e.exitModalState (0); }
void RenameItemCallback::textEditorFocusLost (juce::TextEditor& e)         { e.exitModalState (0); }
