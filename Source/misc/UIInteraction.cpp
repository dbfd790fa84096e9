#include "UIInteraction.h"
#include "AlertBox.h"
#include "ProgressOverlay.h"
#include "ProcessSingleton.h"

#include <ui/ColourScheme.h>
#include <ui/widgets/FocusReturningDragContainer.h>
#include <ui/widgets/OpenFilesChooser.h>
#include <ui/widgets/PopupHelp.h>

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    //==============================================================================
    /** The window a menu is shown over: its target component's, its parent component's,
        else the one under the middle of its target area; null when none shows there.
    */
    juce::ComponentPeer* findWindowOfMenu (const juce::PopupMenu::Options& options)
    {
        for (auto* c : { options.getTargetComponent(), options.getParentComponent() })
            if (auto* peer = c != nullptr ? c->getPeer() : nullptr)
                return peer;

        if (auto* window = FocusReturningDragContainer::findWindowAt (options.getTargetScreenArea().getCentre()))
            return window->getPeer();

        return nullptr;
    }

    /** A menu closes at once while no window of the program has the keyboard focus, as the
        menu of a program in the background does. A drop leaves the program so when the
        drag's image was a window of its own: it had the focus (for Escape), and has just
        gone without giving it back to any. The window the menu is shown over takes the
        focus first, so that a menu shown at a drop (or any other) waits for the user.
    */
    void takeFocusForMenu (const juce::PopupMenu::Options& options)
    {
        if (FocusReturningDragContainer::anyWindowHasKeyboardFocus())
            return;

        if (auto* peer = findWindowOfMenu (options))
            peer->grabFocus();
    }

    //==============================================================================
    /** Shows JUCE's own windows. The boxes block in a modal loop. Whatever it shows for
        the user to answer first takes down the pop-up help, whose bubble would otherwise
        stay over it: the press that opens a menu reaches the pop-up help only once its
        control has handled it, after the menu has been answered.
    */
    class DefaultResponder  : public UIResponder
    {
    public:
        void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             const juce::String& buttonText, juce::Component* associated) override
        {
            PopupHelp::dismissIfShowing();
            juce::AlertWindow::showMessageBox (icon, title, message, buttonText, associated);
        }

        bool showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& button1, const juce::String& button2,
                              juce::Component* associated) override
        {
            PopupHelp::dismissIfShowing();
            return juce::AlertWindow::showOkCancelBox (icon, title, message, button1, button2, associated, nullptr);
        }

        int showYesNoCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                juce::Component* associated) override
        {
            PopupHelp::dismissIfShowing();
            return juce::AlertWindow::showYesNoCancelBox (icon, title, message, button1, button2, button3,
                                                          associated, nullptr);
        }

        int showQuestionWithToggle (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                    const juce::String& toggleText, const juce::String& note,
                                    const juce::String& button1, const juce::String& button2, bool& toggleState) override
        {
            PopupHelp::dismissIfShowing();
            auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
            std::unique_ptr<juce::AlertWindow> w (lf.createAlertWindow (title, message, {}, {}, {}, icon, 0, nullptr));

            juce::ToggleButton toggle (toggleText);
            AlertBox::prepareTickBox (toggle, *w, 400);
            toggle.setToggleState (toggleState, juce::dontSendNotification);
            w->addCustomComponent (&toggle);
            w->addTextBlock (note);
            w->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey));
            w->addButton (button2, 2, juce::KeyPress (juce::KeyPress::escapeKey));

            const int result = w->runModalLoop();
            toggleState = toggle.getToggleState();
            w->removeCustomComponent (0);
            return result;
        }

        juce::Array<juce::File> chooseFiles (const FileChooserRequest& request) override
        {
            PopupHelp::dismissIfShowing();

            // JUCE's own chooser for several files keeps its "file:" box read-only.
            if (request.mode == FileChooserRequest::Mode::openFiles)
                return OpenFilesChooser (request.title, request.initialLocation, request.filePatterns,
                                         true, request.preview).runModally();

            // JUCE's own chooser on every platform: one a test under Xvfb can type into.
            juce::FileChooser chooser (request.title, request.initialLocation, request.filePatterns, false);
            const bool chosen = request.mode == FileChooserRequest::Mode::saveFile
                                  ? chooser.browseForFileToSave (request.warnAboutOverwriting)
                                  : request.mode == FileChooserRequest::Mode::chooseFolder
                                      ? chooser.browseForDirectory()
                                      : chooser.browseForFileToOpen (request.preview);

            return chosen ? chooser.getResults() : juce::Array<juce::File>();
        }

        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            PopupHelp::dismissIfShowing();
            takeFocusForMenu (options);
            return juce::PopupMenu (menu).showMenu (options);
        }

        void showPopupMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                 std::function<void (int)> callback) override
        {
            PopupHelp::dismissIfShowing();
            takeFocusForMenu (options);
            juce::PopupMenu (menu).showMenuAsync (options, std::move (callback));
        }

        void showBubble (const Bubble& b) override
        {
            auto* target = b.target.getComponent();

            if (target == nullptr)
            {
                // No window to show it in: keep the text where it can still be read.
                juce::Logger::writeToLog (b.text);
                return;
            }

            auto* host = target->getTopLevelComponent();

            if (bubble == nullptr)
                bubble = std::make_unique<juce::BubbleMessageComponent>();

            if (bubble->getParentComponent() != host)
                host->addChildComponent (*bubble);

            bubble->setAllowedPlacement (b.allowedPlacement);
            bubble->toFront (false);
            bubble->showAt (host->getLocalArea (target, b.area), UIInteraction::createBubbleText (b.text),
                            b.durationMs, true, false);
        }

        void hideBubble() override
        {
            if (bubble != nullptr)
                bubble->setVisible (false);
        }

        bool runTaskWithProgressBar (juce::Component* host, quorvelle_engine::ThreadPoolJobWithProgress& job) override
        {
            PopupHelp::dismissIfShowing();
            return runJobWithProgressOverlay (host, job);
        }

        bool runThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread) override
        {
            PopupHelp::dismissIfShowing();
            return thread.runThread (juce::Thread::Priority::normal);
        }

        int runModalDialog (juce::Component& dialog) override
        {
            PopupHelp::dismissIfShowing();
            dialog.enterModalState (true, nullptr, false);
            return dialog.runModalLoop();
        }

        void launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea) override
        {
            PopupHelp::dismissIfShowing();
            juce::CallOutBox::launchAsynchronously (std::move (content), screenArea, nullptr);
        }

        void showModelessWindow (juce::Component& window) override
        {
            if (! UIInteraction::canShowWindows())
                return;

            window.setAlwaysOnTop (true);
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);
            window.centreWithSize (window.getWidth(), window.getHeight());
            window.setVisible (true);
            window.toFront (true);
        }

    private:
        std::unique_ptr<juce::BubbleMessageComponent> bubble;
    };

    std::atomic<UIResponder*> installedResponder { nullptr };

    juce::String orDefault (const juce::String& text, const char* fallback)
    {
        return text.isNotEmpty() ? text : juce::translate (fallback);
    }
}

//==============================================================================
UIResponder& UIInteraction::getDefaultResponder()
{
    // Deleted with the framework's singletons, while the message manager still exists.
    static ProcessSingleton<DefaultResponder> singleton;
    return singleton.get ([] { return new DefaultResponder(); });
}

UIResponder& UIInteraction::getResponder()
{
    if (auto* r = installedResponder.load())
        return *r;

    return getDefaultResponder();
}

void UIInteraction::setResponder (UIResponder* r)
{
    installedResponder = r;
}

void UIInteraction::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                    const juce::String& buttonText, juce::Component* associated)
{
    CRASH_TRACER;
    getResponder().showMessageBox (icon, title, message, orDefault (buttonText, "OK"), associated);
}

void UIInteraction::showWarningBox (const juce::String& title, const juce::String& message, juce::Component* associated)
{
    showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, {}, associated);
}

bool UIInteraction::showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2, juce::Component* associated)
{
    CRASH_TRACER;
    return getResponder().showOkCancelBox (icon, title, message, orDefault (button1, "OK"),
                                           orDefault (button2, "Cancel"), associated);
}

int UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                       const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                       juce::Component* associated)
{
    CRASH_TRACER;
    return getResponder().showYesNoCancelBox (icon, title, message, orDefault (button1, "Yes"),
                                              orDefault (button2, "No"), orDefault (button3, "Cancel"), associated);
}

juce::Array<juce::File> UIInteraction::chooseFiles (const UIResponder::FileChooserRequest& request)
{
    CRASH_TRACER;
    return getResponder().chooseFiles (request);
}

int UIInteraction::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    CRASH_TRACER;
    return getResponder().showPopupMenu (menu, options);
}

void UIInteraction::showPopupMenuAsync (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                        std::function<void (int)> callback)
{
    getResponder().showPopupMenuAsync (menu, options, std::move (callback));
}

//==============================================================================
int showYesNoCancelBoxAsync (const juce::String& title, const juce::String& message,
                             const juce::String& button1, const juce::String& button2, const juce::String& button3)
{
    return UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                              button1, button2, button3);
}

void showWarningMessageBox (const juce::String& title, const juce::String& message)
{
    UIInteraction::showWarningBox (title, message);
}

int showPopupMenuAtMouse (const juce::PopupMenu& menu)
{
    return UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition());
}

int showPopupMenuAttachedTo (const juce::PopupMenu& menu, juce::Component& target, int minimumWidth)
{
    return UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&target)
                                                                         .withMinimumWidth (minimumWidth));
}

void showInformationMessageBox (const juce::String& title, const juce::String& message)
{
    UIInteraction::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message);
}

namespace
{
    /** A question box (question icon) made by the look-and-feel, without buttons yet:
        runQuestionBox adds "OK" (1, return key) and "Cancel" (0, escape key).
    */
    std::unique_ptr<juce::AlertWindow> createQuestionBox (const juce::String& title, const juce::String& message)
    {
        std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel()
                                                   .createAlertWindow (title, message, {}, {}, {},
                                                                       juce::MessageBoxIconType::QuestionIcon, 0, nullptr));
        return box;
    }

    int runQuestionBox (juce::AlertWindow& box)
    {
        box.addButton (TRANS("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        box.addButton (TRANS("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

        if (UIInteraction::canShowWindows())
            box.centreAroundComponent (nullptr, box.getWidth(), box.getHeight());

        return UIInteraction::runModalDialog (box);
    }
}

bool askForText (const juce::String& title, const juce::String& message, const juce::String& fieldName,
                 const juce::String& fieldLabel, juce::String& text)
{
    CRASH_TRACER;

    // A question box measures itself against a display: without one the question goes
    // unanswered, as if cancelled.
    if (! UIInteraction::canShowWindows())
        return false;

    auto box = createQuestionBox (title, message);
    box->addTextEditor (fieldName, text, fieldLabel);

    // The box's buttons come first in its focus order: without an order of its own the
    // field would not get the keys, and Return would answer with what it holds.
    if (auto* editor = box->getTextEditor (fieldName))
        editor->setExplicitFocusOrder (1);

    if (runQuestionBox (*box) != 1)
        return false;

    text = box->getTextEditorContents (fieldName);
    return true;
}

int askForChoice (const juce::String& title, const juce::String& message, const juce::StringArray& choices)
{
    CRASH_TRACER;

    if (! UIInteraction::canShowWindows())
        return 0;

    // A custom component keeps its own size in the box's layout; it outlives the box.
    juce::ComboBox combo ("choice");
    combo.addItemList (choices, 1);
    combo.setSelectedItemIndex (0, juce::dontSendNotification);
    combo.setSize (200, 20);

    auto box = createQuestionBox (title, message);
    box->addCustomComponent (&combo);

    if (runQuestionBox (*box) != 1)
        return 0;

    return combo.getSelectedItemIndex() + 1;
}

int showDeleteFilesQuestion (const juce::String& title, const juce::String& message, bool& deleteSourceFiles)
{
    CRASH_TRACER;
    deleteSourceFiles = false;
    return UIInteraction::getResponder().showQuestionWithToggle (juce::MessageBoxIconType::QuestionIcon, title, message,
                                                                 TRANS("Delete Source Files?"),
                                                                 TRANS("(This will also delete these from any other Edits in this project)"),
                                                                 TRANS("OK"), TRANS("Cancel"), deleteSourceFiles);
}

bool askQuestion (const juce::String& title, const juce::String& message,
                  const juce::String& button1, const juce::String& button2)
{
    return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                           button1, button2, nullptr);
}

int askForMultipleFilePlacement (const juce::String& title, const juce::String& message, bool& snapToBWav)
{
    CRASH_TRACER;
    snapToBWav = false;

    // Without a display the box cannot lay itself out: the responder answers it as a
    // plain question and the tick box stays as it started.
    if (! UIInteraction::canShowWindows())
        return UIInteraction::getResponder().showQuestionWithToggle (juce::MessageBoxIconType::QuestionIcon, title, message,
                                                                     TRANS("Snap to BWAV"), {},
                                                                     TRANS("One track"), TRANS("Separate tracks"),
                                                                     snapToBWav) == 2 ? 1 : 0;

    // The tick box is a custom component: it keeps its own size and outlives the box.
    juce::ToggleButton snap (TRANS("Snap to BWAV"));
    auto box = createQuestionBox (title, message);
    AlertBox::prepareTickBox (snap, *box, 200);
    box->addCustomComponent (&snap);
    box->addButton (TRANS("One track"), 0, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (TRANS("Separate tracks"), 1);
    box->centreAroundComponent (nullptr, box->getWidth(), box->getHeight());

    const int result = UIInteraction::runModalDialog (*box);
    snapToBWav = snap.getToggleState();
    box->removeCustomComponent (0);
    return result == 1 ? 1 : 0;
}

juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                             const juce::String& filePatterns)
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = title;
    request.initialLocation = initialFile;
    request.filePatterns = filePatterns;
    request.warnAboutOverwriting = false;
    return UIInteraction::chooseFiles (request).getFirst();
}

bool showOkCancelBoxAsync (const juce::String& title, const juce::String& message,
                           const juce::String& okButton, const juce::String& cancelButton)
{
    return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                           okButton, cancelButton, nullptr);
}

int UIInteraction::runModalDialog (juce::Component& dialog)
{
    CRASH_TRACER;
    return getResponder().runModalDialog (dialog);
}

int UIInteraction::runModalDialogWindow (juce::Component& dialog)
{
    if (canShowWindows())
    {
        dialog.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
        dialog.setVisible (true);
        dialog.toFront (true);
    }

    const int result = runModalDialog (dialog);
    dialog.removeFromDesktop();
    return result;
}

void UIInteraction::showModelessWindow (juce::Component& window)
{
    CRASH_TRACER;
    getResponder().showModelessWindow (window);
}

void UIInteraction::launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea)
{
    CRASH_TRACER;
    getResponder().launchCallOutBox (std::move (content), screenArea);
}

//==============================================================================
// The alert boxes of AlertBox.h.

namespace
{
    /** The screen a process without a display lends its alert windows to measure against. */
    juce::Displays::Display makeStandInScreen()
    {
        juce::Displays::Display d {};
        d.isMain = true;
        d.totalArea = d.userArea = { 0, 0, 1920, 1080 };
        d.topLeftPhysical = {};
        d.scale = 1.0;
        d.dpi = 96.0;
        return d;
    }

    bool matchesStandInScreen (const juce::Displays::Display& d)
    {
        const auto standIn = makeStandInScreen();
        return d.isMain && d.totalArea == standIn.totalArea && d.userArea == standIn.userArea
                && d.dpi == standIn.dpi && d.scale == standIn.scale;
    }

    int numStandInUsers = 0;   // message thread

    juce::Displays& getDesktopDisplays()
    {
        // The desktop's own list, which is no constant object: only the stand-in is added
        // to it and taken from it here.
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }
}

//==============================================================================
struct AlertBox::StandInScreen
{
    StandInScreen()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (numStandInUsers++ == 0)
            getDesktopDisplays().displays.add (makeStandInScreen());
    }

    ~StandInScreen()
    {
        if (--numStandInUsers == 0)
            getDesktopDisplays().displays.removeIf (matchesStandInScreen);
    }
};

bool AlertBox::isStandInScreen (const juce::Displays::Display& d)
{
    return numStandInUsers > 0 && matchesStandInScreen (d);
}

//==============================================================================
AlertBox::AlertBox (juce::MessageBoxIconType icon, const juce::String& title,
                    const juce::String& message, juce::Component* associatedComponent)
{
    if (! UIInteraction::canShowWindows())
        standInScreen = std::make_unique<StandInScreen>();

    window.reset (juce::LookAndFeel::getDefaultLookAndFeel()
                    .createAlertWindow (title, message, {}, {}, {}, icon, 0, associatedComponent));

    // Without a display there is no window to put it in.
    if (standInScreen != nullptr)
        window->removeFromDesktop();
}

AlertBox::~AlertBox()
{
    // The custom components belong to the caller, and may go before the box does.
    while (window->getNumCustomComponents() > 0)
        window->removeCustomComponent (0);

    window.reset();
    standInScreen.reset();
}

//==============================================================================
ProgressWindowScreen::ProgressWindowScreen()
{
    if (! UIInteraction::canShowWindows())
        standInScreen = std::make_unique<AlertBox::StandInScreen>();
}

ProgressWindowScreen::~ProgressWindowScreen() = default;

void ProgressWindowScreen::keepOffTheDesktopWithoutDisplay (juce::ThreadWithProgressWindow& thread)
{
    if (standInScreen != nullptr)
        if (auto* window = thread.getAlertWindow())
            window->removeFromDesktop();
}

void AlertBox::prepareTickBox (juce::ToggleButton& tick, const juce::AlertWindow& box, int width)
{
    tick.setName ({});
    tick.setSize (width, 20);
    const auto text = box.findColour (juce::AlertWindow::textColourId);
    tick.setColour (juce::ToggleButton::textColourId, text);
    tick.setColour (juce::ToggleButton::tickColourId, text);
    tick.setColour (juce::ToggleButton::tickDisabledColourId, text.withMultipliedAlpha (0.5f));
}

void AlertBox::addTickBox (juce::ToggleButton& tick, int width)
{
    prepareTickBox (tick, *window, width);
    window->addCustomComponent (&tick);
}

int AlertBox::run()
{
    CRASH_TRACER;
    return UIInteraction::runModalDialog (*window);
}

//==============================================================================
bool UIInteraction::canShowWindows()
{
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        if (! AlertBox::isStandInScreen (d))
            return true;

    return false;
}

juce::AttributedString UIInteraction::createBubbleText (const juce::String& text)
{
    // The bubble is filled with the container colour: its text takes that colour's contrast.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (14.0f), schemeColours.contrastOnContainerColour);
    return s;
}
