#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class EditTab;

//==============================================================================
/** Decides when an edit tab writes its edit's temporary copy: once the edit has had
    unsaved changes that can be undone for the user's "autoSaveInterval" (minutes,
    default 5, at most 60, 0 or less: never), and only while no mouse button is held,
    no task with a progress bar runs over the tab's window and the transport neither
    plays nor records. A save of the edit or an auto-save holds it off for holdOffMs.
*/
class AutoSaveTimer  : private juce::Timer
{
public:
    explicit AutoSaveTimer (EditTab&);
    ~AutoSaveTimer() override;

    static constexpr int periodMs = 3000;
    static constexpr int holdOffMs = 5000;

    void start()                                    { startTimer (periodMs); }

    /** One tick of the timer. */
    void attemptAutoSave();

    /** Called after an auto-save: nothing is pending and the next waits holdOffMs. */
    void autoSaveDone();

    /** Holds auto-saving off for holdOffMs from now (the transport moves). */
    void deferAutoSave()                            { notBefore = now() + holdOffMs; }

    /** When the pending change was first seen (0: none), and the time before which no
        auto-save happens, in milliseconds since 1970.
    */
    juce::int64 getChangedSince() const noexcept    { return changedSince; }
    juce::int64 getNotBefore() const noexcept       { return notBefore; }

    /** The clock and the mouse, replaceable by tests. */
    std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };
    std::function<bool()> isMouseButtonDown = []
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };

private:
    EditTab& owner;
    juce::int64 notBefore = 0, changedSince = 0;

    void timerCallback() override   { attemptAutoSave(); }

    JUCE_DECLARE_NON_COPYABLE (AutoSaveTimer)
};
