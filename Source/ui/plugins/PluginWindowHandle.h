#pragma once

// How a plug-in's window state reaches its open editor window, and where a new window
// opens on screen.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class PluginWindowState; }

class PluginWindowBase;

//==============================================================================
/** The record that ties an editor window to the window state of its plug-in and to the
    edit that holds the plug-in. The window state owns the window and the window owns
    its handle, so the two go together; every operation here does nothing (or answers
    false) once the window has gone. Message thread only.
*/
class PluginWindowHandle
{
public:
    PluginWindowHandle (quorvelle_engine::PluginWindowState&, quorvelle_engine::Edit&, PluginWindowBase*);

    /** Brings the window to the front, taking the keyboard focus when asked. */
    void toFront (bool grabKeyboardFocus);

    /** Makes the window invisible. */
    void hide();

    /** Whether the window is on screen. */
    bool isShowing() const;

    /** The state's lock: a locked window stays open when nothing asks to show it. */
    bool isWindowLocked() const;
    void setWindowLocked (bool);

    /** The user closed the window (its close button, Escape): nothing when it is not
        visible; otherwise the state marks it closed by the user and hides it, which
        deletes the window (and this handle) unless the plug-in's windows are kept.
    */
    void closeWindowByUser();

    quorvelle_engine::PluginWindowState& state;
    quorvelle_engine::Edit& edit;
    juce::Component::SafePointer<PluginWindowBase> window;

    //==============================================================================
    /** The default place and size of a window that has no usable saved bounds. */
    static constexpr int defaultX = 100, defaultY = 100, defaultWidth = 600, defaultHeight = 500;

    /** How far right and down a new window opens from the window that has the focus. */
    static constexpr int cascadeOffset = 80;

    /** Where a new window opens. The saved bounds stay when their width and height are
        positive and the part of them a person grabs — the middle third of the width,
        from 40 pixels below the top edge down to the bottom — lies within the displays'
        user areas. Otherwise 600 × 500 at 100, 100, or, when a component has the
        keyboard focus, 80 pixels right and down from that component's top-level window.
    */
    static juce::Rectangle<int> chooseWindowBounds (juce::Rectangle<int> saved,
                                                    const juce::RectangleList<int>& displayUserAreas,
                                                    const juce::Component* focused);

    /** The user areas of all displays. */
    static juce::RectangleList<int> getDisplayUserAreas();

    /** Places and makes a window for a state that has none: the bounds are chosen (and
        written back) as chooseWindowBounds says, the factory makes the window from
        them, and the component that had the keyboard focus gets it back afterwards, so
        opening a plug-in window leaves the focus where it was.
    */
    static std::unique_ptr<juce::Component> openWindowAt (juce::Rectangle<int>& lastWindowBounds,
                                                          const std::function<std::unique_ptr<juce::Component>()>& factory);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowHandle)
};
