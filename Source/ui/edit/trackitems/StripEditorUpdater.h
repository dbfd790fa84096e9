// The view state every step strip shares: whether the velocity/gate editors show and how
// much of a strip they take, kept in the user settings between runs.
#pragma once

#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The shared step-strip view state: a STEPCLIPVIEWSTATE tree with "stepVelocityVisible"
    and "stepVelocityHeight", loaded from the user settings when the first holder takes
    it and stored again when the last one lets go.

    Reach it only through juce::SharedResourcePointer<StripEditorUpdater>. Every change
    of the tree re-reads the two values and tells the listeners. Message thread only.
*/
class StripEditorUpdater  : private quorvelle_engine::ValueTreeAllEventListener
{
public:
    StripEditorUpdater();
    ~StripEditorUpdater() override;

    /** Hears every change of the view state. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void viewStateChanged() = 0;
    };

    void addListener (Listener* l)          { listeners.add (l); }
    void removeListener (Listener* l)       { listeners.remove (l); }

    /** The name of the setting that stores the tree, and the tree's type. */
    static constexpr const char* settingName = "STEPCLIPVIEWSTATE";

    /** The smallest and largest share of a strip that dragging the editor's top edge gives. */
    static constexpr float minVelocityHeight = 0.1f, maxVelocityHeight = 0.7f;

    /** Flips "stepVelocityVisible" of the shared state, making (and storing) it for the
        call when no step strip holds it: what the "stepClipVelocity" visibility command does.
    */
    static void toggleVelocityVisible();

    /** Whether the velocity/gate editors show (default false). */
    juce::CachedValue<bool> stepVelocityVisible;

    /** The share of a strip's channel area that the velocity area takes (default 0.5). */
    juce::CachedValue<float> stepVelocityHeight;

    juce::ValueTree state;

private:
    juce::ListenerList<Listener> listeners;

    void valueTreeChanged() override;

    JUCE_DECLARE_NON_COPYABLE (StripEditorUpdater)
};
