// The one-line editor put over part of a component to rename something in place.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Opens an empty, modal, single-line editor over the rectangle of the component.
    Return hands the whole text to the rename action; Escape, losing the focus or a
    click elsewhere cancels. The modal component manager owns the callback and deletes
    it (and with it the editor) once the modal state ends: callers create it with new
    and keep no pointer.
*/
class RenameItemCallback  : public juce::ModalComponentManager::Callback,
                            private juce::TextEditor::Listener
{
public:
    RenameItemCallback (std::function<void (const juce::String&)> onRename,
                        juce::Component& parent, juce::Rectangle<int> area);
    ~RenameItemCallback() override;

    void modalStateFinished (int result) override;

    /** The editor, while the rename runs. */
    juce::TextEditor& getEditor() noexcept      { return *editor; }

    class RenameEditor  : public juce::TextEditor
    {
    public:
        RenameEditor();
        void inputAttemptWhenModal() override;
    };

private:
    std::unique_ptr<RenameEditor> editor;
    std::function<void (const juce::String&)> onRename;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    JUCE_DECLARE_NON_COPYABLE (RenameItemCallback)
};
