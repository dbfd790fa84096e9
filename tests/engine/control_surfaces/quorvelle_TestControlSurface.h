/*
 * Turns each callback a surface gets into a short line of text, a counter or a stored value, so
 * that a test can act on the engine and then read what reached the surface. Callbacks with a line
 * in the log share one list, which therefore also shows their order relative to each other. The
 * scoped helper builds a surface, hands it to the process-wide manager and gives the test a plain
 * reference to read from. Its destructor shuts that manager down, so such references must not be
 * used afterwards.
 */
#pragma once

// A control surface for the tests: it records what the engine tells it.

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>

#include <atomic>
#include <mutex>

namespace quorvelle_test
{

struct TestControlSurface  : public quorvelle_engine::ControlSurface
{
    explicit TestControlSurface (quorvelle_engine::ExternalControllerManager& m, const juce::String& name = "Test Surface")
        : ControlSurface (m)
    {
        surfaceName = name;
        numChannels = 8;
        trackNameLength = 6;
    }

    void initialiseDevice (bool connected) override     { log ("initialise " + juce::String (connected ? "on" : "off")); }
    void shutDownDevice() override                      { log ("shutDown"); }
    // Counted apart from the log, so refreshes don't appear between the lines a test compares.
    void updateOtherIndicators() override               { ++numFullRefreshes; }

    void acceptMidiMessage (const juce::MidiMessage& m) override
    {
        received.add (m);
        // Once false this stays false: a single message delivered off the message thread is
        // remembered whatever follows.
        receivedOnMessageThread = receivedOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    bool wantsMessage (const juce::MidiMessage& m) override
    {
        // Overwritten on each call, so it tells only about the latest question. It is atomic
        // because the question may come from another thread than the one reading the answer.
        askedOffMessageThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        return ! onlyControllers || m.isController();
    }

    bool takesWholePort() override                      { return wholePort; }

    void automationReadModeChanged (bool b) override    { log ("read " + juce::String ((int) b)); }
    void automationWriteModeChanged (bool b) override   { log ("write " + juce::String ((int) b)); }
    void snapChanged (bool b) override                  { log ("snap " + juce::String ((int) b)); }
    void loopChanged (bool b) override                  { log ("loop " + juce::String ((int) b)); }
    void clickChanged (bool b) override                 { log ("click " + juce::String ((int) b)); }
    void punchChanged (bool b) override                 { log ("punch " + juce::String ((int) b)); }
    void channelLevelChanged (int channel, float level) override
    {
        // Zero levels are dropped, so silence adds no lines to the log.
        if (level > 0.0f)
            log ("level " + juce::String (channel) + " " + juce::String (level));
    }

    void timecodeChanged (int a, int b, int c, int d, bool isBarsBeats, bool isFrames) override
    {
        // For example 1, 2, 3, 4 with isBarsBeats set gives "time 1 2 3 4 bars".
        log ("time " + juce::String (a) + " " + juce::String (b) + " " + juce::String (c) + " " + juce::String (d)
             + (isBarsBeats ? " bars" : "") + (isFrames ? " frames" : ""));
    }

    void moveFader (int channel, float position) override
    {
        log ("fader " + juce::String (channel) + " " + juce::String (position, 4));
    }

    void parameterSlotChanged (int slot, const quorvelle_engine::ParameterSlotState& state) override
    {
        // Only the label goes in the log. The value text is kept per slot, and a later one
        // replaces it.
        log ("slot " + juce::String (slot) + " " + juce::String (juce::CharPointer_UTF8 (state.label)));
        slotValueTexts.set (slot, juce::String (juce::CharPointer_UTF8 (state.valueText)));
    }

    void pluginSelectionChanged() override              { log ("pluginSelection"); }

    void faderBankChanged (int first, const juce::StringArray& names) override
    {
        log ("bank " + juce::String (first) + ": " + names.joinIntoString ("|"));
    }

    void currentEditChanged (quorvelle_engine::EditViewState* vs, quorvelle_engine::TransportControl* t) override
    {
        log (vs == nullptr ? "edit none" : "edit");
        ControlSurface::currentEditChanged (vs, t);
    }

    void log (const juce::String& s)    { calls.add (s); }

    /** The calls that begin with the prefix, in order. */
    juce::StringArray callsStartingWith (const juce::String& prefix) const
    {
        juce::StringArray result;

        // A plain text prefix: "edit" also finds "edit none", and "fader 1" also finds "fader 12
        // ...".
        for (auto& c : calls)
            if (c.startsWith (prefix))
                result.add (c);

        return result;
    }

    juce::StringArray calls;
    juce::HashMap<int, juce::String> slotValueTexts;   // the last value text each parameter slot got
    juce::Array<juce::MidiMessage> received;
    bool receivedOnMessageThread = true;
    std::atomic<bool> askedOffMessageThread { false };
    bool onlyControllers = false, wholePort = true;
    int numFullRefreshes = 0;
};

/** Adds test surfaces to the process-wide manager and takes every controller away
    again when it goes, so that no surface outlives its test.
*/
struct ScopedTestSurfaces
{
    ~ScopedTestSurfaces()
    {
        manager().shutdown();
        // The counter is a replaceable function on the shared manager, so a clock put in by one
        // test would otherwise carry over into the next.
        manager().getMillisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    }

    static quorvelle_engine::ExternalControllerManager& manager()
    {
        return quorvelle_engine::ExternalControllerManager::getInstance();
    }

    /** A new surface; configure runs before the wrapper is made. */
    TestControlSurface& add (const juce::String& name = "Test Surface",
                             const std::function<void (TestControlSurface&)>& configure = {})
    {
        // The raw pointer is taken first because the move below empties the unique_ptr, while the
        // object itself stays where it is.
        auto surface = std::make_unique<TestControlSurface> (manager(), name);
        auto* raw = surface.get();

        if (configure)
            configure (*raw);

        manager().addController (std::move (surface));
        return *raw;
    }
};

} // namespace quorvelle_test
