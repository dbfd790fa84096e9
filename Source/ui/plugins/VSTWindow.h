#pragma once

// The window that shows an external plug-in's own editor (or the framework's generic
// one), with its lock, its camera that keeps a picture of the editor and, for plug-ins
// that take a side-chain, the side-chain source and routing buttons; and the window
// factory the application installs in the engine.

#include "PluginWindowBase.h"
#include "../widgets/StandardButton.h"

namespace quorvelle_engine { class VSTPlugin; }

//==============================================================================
/** An external plug-in's editor window. It lives in the plug-in's window state, which
    deletes it (and with it the plug-in's editor) when it closes or the plug-in goes.
    It keeps its position in the window state whenever it moves.
*/
class VSTWindow  : public PluginWindowBase,
                   private juce::ValueTree::Listener
{
public:
    /** The window content: the plug-in's editor, which the content owns and follows in
        size; with no processor it stays an empty 8 × 8.
    */
    class ContentComp  : public juce::Component
    {
    public:
        explicit ContentComp (quorvelle_engine::VSTPlugin&);
        ~ContentComp() override;

        juce::Component* getEditor() const noexcept      { return editor.get(); }

        void resized() override;
        void childBoundsChanged (juce::Component*) override;

    private:
        quorvelle_engine::VSTPlugin& plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
    };

    /** Held in the modal state while the editor is made: clicks elsewhere in the
        application are swallowed silently until the window is there.
    */
    class Blocker  : public juce::Component
    {
    public:
        void inputAttemptWhenModal() override {}
    };

    VSTWindow (quorvelle_engine::VSTPlugin&, ContentComp*);
    ~VSTWindow() override;

    quorvelle_engine::VSTPlugin& getPlugin() const noexcept     { return plugin; }

    /** "<owner>: <plug-in>", the owner being the rack, clip or track that holds the
        plug-in; just the plug-in's name without one.
    */
    juce::String getWindowTitle() override;

    /** "Sidechain: <source track>" with a menu arrow; "<none>" when the source is not a
        track of the edit.
    */
    void updateSidechainButtonText();

    /** Shows the menu of side-chain sources and takes the one chosen. */
    void showSidechainMenu();

    /** Stores a picture of the editor as the plug-in's thumbnail: the window as it is on
        the screen without its title bar and border. The stored file's path; empty when
        the window has no native window or nothing could be captured.
    */
    juce::String captureSnapshot();

    /** Two seconds after the window opens: captures the editor unless the plug-in has
        a picture already. The stored file's path, empty when none was taken.
    */
    juce::String takeAutomaticSnapshot();

    /** The delay of the automatic snapshot after the window is made. */
    static constexpr int automaticSnapshotDelayMs = 2000;

    /** Plug-ins of "Loud Technologies" place their windows themselves. */
    void updateAlwaysOnTop (EditTab&) override;

    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    void moved() override;
    juce::BorderSize<int> getBorderThickness() override;
    juce::BorderSize<int> getContentComponentBorder() override;
    void buttonClicked (juce::Button*) override;

    /** The camera in the title bar, left of the lock. */
    EmptyShapeButton snapshotButton;

    /** Side-chain plug-ins only: the source menu and the routing editor. */
    StandardButton sidechainButton, sidechainEditorButton;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    quorvelle_engine::VSTPlugin& plugin;
    const bool hasSidechainButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTWindow)
};

//==============================================================================
/** Makes the editor window of an external plug-in at the window state's last bounds
    and shows it; null when the plug-in has no instance. The window holds its handle.
*/
std::unique_ptr<juce::Component> createVSTPluginConnection (quorvelle_engine::VSTPlugin&);

/** Installs, at start-up, what opens external plug-ins' windows: the engine's window
    maker places each new window (PluginWindowHandle::openWindowAt) and makes it with
    createVSTPluginConnection; the windows pass keys to the command manager's mappings
    and follow the edit tabs of the window manager.
*/
void installPluginWindows (juce::ApplicationCommandManager*, WindowManager*);
