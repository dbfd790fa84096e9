#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class ThreadPoolJobWithProgress; }

//==============================================================================
/** Everything the application asks the user, or shows in a window of its own for a
    while, passes through the one current responder: message boxes, OK/Cancel and
    Yes/No/Cancel questions, file choosers, pop-up menu results, bubble messages and
    tasks run with a progress bar.

    The default responder shows JUCE's real windows. Tests install one that answers
    from a queue and records what it was asked.
*/
class UIResponder
{
public:
    virtual ~UIResponder() = default;

    /** A modal box with one button; returns when it is dismissed. */
    virtual void showMessageBox (juce::MessageBoxIconType, const juce::String& title,
                                 const juce::String& message, const juce::String& buttonText,
                                 juce::Component* associatedComponent) = 0;

    /** A modal question; true for the first (OK) button. */
    virtual bool showOkCancelBox (juce::MessageBoxIconType, const juce::String& title,
                                  const juce::String& message, const juce::String& button1,
                                  const juce::String& button2, juce::Component* associatedComponent) = 0;

    /** A modal question; 1 for the first button, 2 for the second, 0 for the third or
        when the box is dismissed.
    */
    virtual int showYesNoCancelBox (juce::MessageBoxIconType, const juce::String& title,
                                    const juce::String& message, const juce::String& button1,
                                    const juce::String& button2, const juce::String& button3,
                                    juce::Component* associatedComponent) = 0;

    /** A modal question with a tick box under the message and a note below it: 1 for
        the first button, 2 for the second. The tick box's final state is handed back.
        Responders that show no such box answer like showOkCancelBox and leave it.
    */
    virtual int showQuestionWithToggle (juce::MessageBoxIconType icon, const juce::String& title,
                                        const juce::String& message, const juce::String& toggleText,
                                        const juce::String& note, const juce::String& button1,
                                        const juce::String& button2, bool& toggleState)
    {
        juce::ignoreUnused (toggleState);
        return showOkCancelBox (icon, title, message + "\n\n" + note, button1, button2, nullptr) ? 1 : 2;
    }

    struct FileChooserRequest
    {
        enum class Mode { openFile, openFiles, saveFile, chooseFolder };

        Mode mode = Mode::openFile;
        juce::String title;
        juce::File initialLocation;
        juce::String filePatterns;            // e.g. "*.wav;*.aif"
        bool warnAboutOverwriting = true;     // saveFile only
        juce::FilePreviewComponent* preview = nullptr;   // shown beside the list (open modes)
    };

    /** A modal file chooser; the chosen files, empty when it was cancelled. */
    virtual juce::Array<juce::File> chooseFiles (const FileChooserRequest&) = 0;

    /** Shows the menu modally; the chosen item's id, 0 when it was dismissed. */
    virtual int showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&) = 0;

    /** A menu shown without waiting for it: the callback gets the chosen item, or 0 when
        the menu is dismissed, later on the message thread.
    */
    virtual void showPopupMenuAsync (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                     std::function<void (int)> callback) = 0;

    struct Bubble
    {
        juce::String text;
        juce::Component::SafePointer<juce::Component> target;  // null: no window to show it in
        juce::Rectangle<int> area;        // in the target's coordinates
        int allowedPlacement = 0;         // juce::BubbleComponent::BubblePlacement bits
        int durationMs = 0;
    };

    /** Shows the single bubble message, replacing any shown (message thread). */
    virtual void showBubble (const Bubble&) = 0;

    /** Hides the bubble message if one is shown (message thread). */
    virtual void hideBubble() = 0;

    /** Runs the job on a thread of its own with a modal progress display over the
        given component (null: no window to cover). True when the job ran to its end,
        false when it was cancelled; the job's body has returned either way.
    */
    virtual bool runTaskWithProgressBar (juce::Component* host,
                                         quorvelle_engine::ThreadPoolJobWithProgress&) = 0;

    /** Runs a thread that brings its own modal progress window with Cancel
        (juce::ThreadWithProgressWindow::runThread, the message loop running meanwhile).
        True when the thread ran to its end, false when the user pressed Cancel; the
        thread's body has returned either way.
    */
    virtual bool runThreadWithProgressWindow (juce::ThreadWithProgressWindow&) = 0;

    /** Runs a window that is already on the desktop as a modal dialog until it leaves
        its modal state (or is hidden, which gives 0); returns its modal result.
    */
    virtual int runModalDialog (juce::Component& dialog) = 0;

    /** Shows the content in a call-out box pointing at a screen area and returns at
        once; the box owns the content and deletes it when it is dismissed.
    */
    virtual void launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea) = 0;

    /** Puts a window that stays up while the user goes on working (its owner deletes
        it to close it) on the desktop, in front, and returns at once.
    */
    virtual void showModelessWindow (juce::Component& window) = 0;
};

//==============================================================================
namespace UIInteraction
{
    /** The current responder: the one installed, else the default one. */
    UIResponder& getResponder();

    /** Installs a responder (null: back to the default one). The caller keeps it alive
        for as long as it is installed.
    */
    void setResponder (UIResponder*);

    /** Installs a responder for the lifetime of this object. */
    struct ScopedResponder
    {
        explicit ScopedResponder (UIResponder& r)   { setResponder (&r); }
        ~ScopedResponder()                          { setResponder (nullptr); }

        ScopedResponder (const ScopedResponder&) = delete;
        ScopedResponder& operator= (const ScopedResponder&) = delete;
    };

    /** The responder that shows JUCE's real windows. */
    UIResponder& getDefaultResponder();

    //==============================================================================
    // The calls the rest of the application makes. Texts are already translated by
    // the caller; empty button texts get the translated default texts here.

    void showMessageBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                         const juce::String& buttonText = {}, juce::Component* associatedComponent = nullptr);

    /** A warning box. */
    void showWarningBox (const juce::String& title, const juce::String& message,
                         juce::Component* associatedComponent = nullptr);

    bool showOkCancelBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                          const juce::String& button1 = {}, const juce::String& button2 = {},
                          juce::Component* associatedComponent = nullptr);

    int showYesNoCancelBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                            const juce::String& button1 = {}, const juce::String& button2 = {},
                            const juce::String& button3 = {}, juce::Component* associatedComponent = nullptr);

    juce::Array<juce::File> chooseFiles (const UIResponder::FileChooserRequest&);

    int showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options& = {});

    void showPopupMenuAsync (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> callback);

    int runModalDialog (juce::Component& dialog);

    /** Runs a dialog that is a plain component: on a display it is first put on the desktop
        as a window of its own, centred at its size, and taken off again afterwards.
    */
    int runModalDialogWindow (juce::Component& dialog);

    /** A bubble message's text, in the colour that reads on the bubble's fill. */
    juce::AttributedString createBubbleText (const juce::String& text);

    /** True when there is a display to put windows on (false in headless runs). */
    bool canShowWindows();

    void launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea);

    void showModelessWindow (juce::Component& window);
}
