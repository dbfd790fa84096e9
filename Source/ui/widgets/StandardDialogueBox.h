// The base of the settings-style dialogs: a grid of property rows that edit the dialog
// itself, a help strip that follows the mouse, and a row of buttons along the bottom.
#pragma once

#include <ui/properties/UIPropertyPanel.h>
#include <ui/properties/UIPropertySet.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

/** A dialog of property rows. Its rows edit the dialog through an internal selectable
    whose panel class forwards every read and write to getProperty and setProperty with
    the row's translated caption, so a subclass only adds rows and answers by caption.
*/
class StandardDialogueBox  : public juce::DialogWindow
{
public:
    StandardDialogueBox (const juce::String& title, int numColumns, int numRows, int columnWidth);
    ~StandardDialogueBox() override;

    /** The window that gets the keyboard focus back when a dialogue box closes, unless a
        modal component blocks it: the application sets it to find its front main window
        while it runs. Unset, or giving null, the focus stays where it is.
    */
    static std::function<juce::Component*()> findWindowToFocusAfterClosing;

    /** The button texts, left to right. */
    virtual juce::StringArray getButtonNames()      { return {}; }

    /** A button was pressed; index 0 closes by default. */
    virtual void dialogButtonPressed (int buttonIndex);

    /** The name of the button at this index as the content shows it (the list may have
        changed since the buttons were made); from getButtonNames without content.
    */
    juce::String getShownButtonName (int buttonIndex);

    virtual void setProperty (const juce::String& caption, const juce::var& value) = 0;
    virtual juce::var getProperty (const juce::String& caption) = 0;

    /** Builds (or rebuilds) the content: the rows, the help strip and the buttons. */
    void createButtons();

    /** Builds the content again from a row's write: the row that wrote may still be
        running, so the old content is only taken out of the window here and deleted
        once the message loop is idle.
    */
    void rebuildContentFromRow();

    /** Builds the content if there is none, centres the window and runs it modally
        through the dialog seam; the modal result (0 when it was hidden by Escape).
    */
    int runModal();

    /** Refreshes every row of the content, last first; nothing for other components. */
    static void refreshDialogPropertyComps (juce::Component* content);

    /** The front modal box brought to the front (as when a menu of one of its rows
        closes) keeps the other modal windows, such as the window that opened it, behind
        itself.
    */
    void broughtToFront() override;

    /** The object the rows edit. */
    class InternalSelectable  : public quorvelle_engine::Selectable
    {
    public:
        explicit InternalSelectable (StandardDialogueBox&);
        ~InternalSelectable() override;

        juce::String getSelectableDescription() override    { return owner.getName(); }

        StandardDialogueBox& owner;
        quorvelle_engine::SelectableList selection;
        std::unique_ptr<UIPropertySet> propertySet;
    };

protected:
    int numRows, numColumns, columnWidth, rowHeight = 24;
    std::unique_ptr<InternalSelectable> internalSelectable;

private:
    /** Puts every other modal window behind this one, when this is the front one. */
    void keepOtherModalWindowsBehind();

    struct Restacker  : public juce::AsyncUpdater
    {
        explicit Restacker (StandardDialogueBox& o) : owner (o) {}
        void handleAsyncUpdate() override   { owner.keepOtherModalWindowsBehind(); }
        StandardDialogueBox& owner;
    };

    Restacker restacker { *this };
};

/** A dialog with one button that closes it. */
class SimpleDialogBox  : public StandardDialogueBox
{
public:
    SimpleDialogBox (const juce::String& title, int numColumns, int numRows, int columnWidth,
                     const juce::String& buttonText);

    juce::StringArray getButtonNames() override     { return buttonNames; }
    void dialogButtonPressed (int) override         { closeButtonPressed(); }

protected:
    juce::StringArray buttonNames;
};

/** A dialog with a cancelling button on the left and a confirming one on the right. */
class OkCancelDialogBox  : public StandardDialogueBox
{
public:
    OkCancelDialogBox (const juce::String& title, int numColumns, int numRows, int columnWidth,
                       const juce::String& cancelText, const juce::String& okText);

    juce::StringArray getButtonNames() override     { return buttonNames; }
    void dialogButtonPressed (int index) override;

    virtual void okPressed() = 0;

protected:
    juce::StringArray buttonNames;
};

//==============================================================================
/** The row of push buttons along the bottom of a dialog. */
class DialogButtonHolderComponent  : public juce::Component,
                                     private juce::Button::Listener
{
public:
    class DialogButton  : public juce::Button
    {
    public:
        explicit DialogButton (const juce::String& name) : juce::Button (name) {}
        void paintButton (juce::Graphics&, bool isOver, bool isDown) override;
    };

    explicit DialogButtonHolderComponent (const juce::StringArray& names);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::OwnedArray<DialogButton> buttons;

private:
    void buttonClicked (juce::Button*) override;
};

/** A dialog's content: its rows, the help line and the buttons. */
class DialogueContentPane  : public juce::Component,
                             private juce::Timer
{
public:
    DialogueContentPane (const UIPropertySet&, int numColumns, int numRows, const juce::StringArray& buttonNames);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Looks at the component under the mouse; the timer's tick (150 ms). */
    void timerCallback() override;

    const juce::String& getHelpText() const noexcept    { return helpText; }

    /** What the help strip shows: the tooltip's visible part, in the running form. */
    juce::String getShownHelpText() const;
    juce::Rectangle<int> getHelpArea() const noexcept   { return helpArea; }

    UIPropertyPanel propertyPanel;
    DialogButtonHolderComponent buttonHolder;

private:
    juce::String helpText;
    juce::Rectangle<int> helpArea;
    juce::Component* lastComponentUnderMouse = nullptr;
};

//==============================================================================
/** The panel class of every dialog's internal selectable: rows read and write the
    dialog by their translated caption.
*/
class StandardDialogueBoxSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
