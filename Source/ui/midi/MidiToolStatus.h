// The one process-wide record of how the MIDI editor is used: the current tool, the values
// new notes get, which lanes are open, guide notes and step entry, and the tool cursors.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvelle_engine { class SelectionManager; class MidiNote; }

/** The MIDI editor's tools, by their script names "selection", "pencil", "eraser", "line". */
enum class MidiTool
{
    selection = 0,
    pencil = 1,
    eraser = 2,
    line = 3
};

//==============================================================================
/** Shared by every MIDI editing panel, the MIDI toolbar and the macro actions. Message
    thread only, apart from getInstance, which may be called from any thread.
*/
class MidiToolStatus
{
public:
    /** The controller type codes that the controller lane can show besides 0..127. */
    enum ControllerTypes
    {
        programChangeType = 4097,
        noteVelocitiesType = 4099,
        aftertouchType = 4100,
        pitchWheelType = 4101,
        sysexType = 4102,
        channelPressureType = 4103
    };

    /** The singleton, made on first call (again after shutdown deleted it). */
    static MidiToolStatus& getInstance();

    /** The singleton when it exists, else null. */
    static MidiToolStatus* getInstanceIfExists();

    ~MidiToolStatus();

    //==============================================================================
    /** Told about changes; the panels and the toolbar register in their constructors. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** After the current tool changed. Panels ignore it: they read the tool per event. */
        virtual void currentToolChanged (MidiToolStatus&, MidiTool newTool)   { juce::ignoreUnused (newTool); }

        /** After any other value changed. */
        virtual void toolPropertyChanged (MidiToolStatus&) = 0;
    };

    /** Adds a listener (once). */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Tells every listener toolPropertyChanged, the last added first. */
    void notifyPropertyChanged();

    //==============================================================================
    /** Makes the tool current, remembering the one before; nothing when already current. */
    void setCurrentTool (MidiTool);

    /** Refreshes the mouse cursor of the component under the mouse (after a tool change). */
    static void showCursorUnderMouse();

    /** Stores the velocity for new notes and gives it, limited to 0..127, to the notes of
        the first note selection in the manager, through its edit's undo manager.
    */
    void setDefaultVelocity (quorvelle_engine::SelectionManager&, int newVelocity);

    /** Stores whether notes sound while edited, also in the user setting "playMidiGuideNotes". */
    void setPlayGuideNotes (bool);

    /** Takes velocity, length, colour and note number from a note. */
    void takeValuesFromNote (const quorvelle_engine::MidiNote&);

    /** Turns the velocity lane on or off; turning it on closes the controller lane. */
    void toggleVelocitiesPanel();

    /** Turns the controller lane on or off; turning it on closes the velocity lane. */
    void toggleControllersPanel();

    /** Picks a tool by its script name; a held key (released after more than 500 ms)
        returns to the tool before. An unknown name shows an error bubble.
    */
    void pickToolFromKey (const juce::String& toolName, bool isKeyDown, int millisecsSinceKeyPressed);

    /** The actions without arguments that the macro system offers to scripts. */
    std::vector<std::pair<std::string, std::function<void()>>> getShortcutsMap();

    /** The one script action with a name, a key-down flag and a time: "midiTool". */
    std::vector<std::pair<std::string, std::function<void (const juce::String&, bool, int)>>> getVoidStringBoolIntShortcutsMap();

    /** Moves the edit cursor on by the default note length while step entry is on and the
        strip used last shows its editor; nothing while its transport plays.
    */
    static void insertStepRest();

    /** Flips the user setting "autoShowMidiToolbar" (default true), and with it the
        toolbars of the pop-out keyboards on screen.
    */
    static void toggleToolbarAutoShow();

    /** The script name of a tool, and the tool of a name (false for an unknown name). */
    static juce::String getToolName (MidiTool);
    static bool getToolForName (const juce::String&, MidiTool&);

    //==============================================================================
    int defaultVelocity = 96;
    /** Ticks of 1/960 beat. */
    int defaultNoteLength = 3840;
    int controllerType = 7;
    int programBank = 0;
    int lastNoteNumber = 0;
    MidiTool currentTool = MidiTool::pencil;
    MidiTool previousTool = MidiTool::pencil;
    int defaultColour = 0;
    bool showVelocities = false;
    bool showControllers = false;
    bool playGuideNotes = true;
    bool stepEntryEnabled = false;
    bool useIncomingVelocities = false;
    juce::MouseCursor pencilCursor, eraserCursor;

    static constexpr int ticksPerBeat = 960;

private:
    MidiToolStatus();

    juce::ListenerList<Listener> listeners;
    bool keyPickedTool = false;
    MidiTool toolPickedByKey = MidiTool::pencil;

    JUCE_DECLARE_NON_COPYABLE (MidiToolStatus)
};
