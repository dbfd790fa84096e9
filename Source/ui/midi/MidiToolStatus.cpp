// The MIDI editor's shared tool state: its values, listeners, script actions and cursors.
#include "MidiToolStatus.h"
#include "MidiEditingStrip.h"
#include "MidiPopoutKeyboard.h"

#include "../../misc/ProcessSingleton.h"
#include "../edit/StripWindow.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Two small cursor pictures: black outline, white fill, transparent surround.
    const unsigned char pencilCursorGif[] = {71,73,70,56,57,97,16,0,16,0,129,0,0,0,0,0,255,255,255,128,128,128,0,0,0,33,249,4,1,0,0,2,0,44,0,0,0,0,16,0,16,0,0,2,145,148,40,81,162,68,137,18,37,74,132,40,81,162,68,137,18,37,74,4,40,81,162,68,137,18,37,74,68,8,81,162,68,137,18,37,74,20,152,16,162,68,137,18,37,74,148,136,48,160,68,137,18,37,74,148,40,48,33,68,137,18,37,74,148,40,17,97,64,137,18,37,74,148,40,81,96,66,136,18,37,74,148,40,81,34,194,128,18,37,74,148,40,81,162,192,132,16,37,74,148,40,81,162,68,132,1,37,74,148,40,81,162,68,129,9,33,74,148,40,81,162,68,137,8,1,74,148,40,81,162,68,137,2,1,74,148,40,81,162,68,137,18,37,74,5,0,59};
    const unsigned char eraserCursorGif[] = {71,73,70,56,57,97,15,0,9,0,129,0,0,0,0,0,255,255,255,128,128,128,0,0,0,33,249,4,1,0,0,2,0,44,0,0,0,0,15,0,9,0,0,2,77,148,40,17,32,64,128,0,1,74,148,136,48,97,194,132,9,33,74,68,152,48,97,194,132,0,37,34,76,152,48,97,66,132,16,1,2,4,8,16,96,66,136,2,19,38,76,152,16,33,68,137,8,19,38,76,24,16,162,68,129,0,1,2,4,8,81,162,68,137,18,37,74,148,40,81,162,10,0,59};

    // The hot spot is the pixel of the picture that counts as the mouse position. Picture data
    // that cannot be decoded gives the normal cursor instead of an empty one.
    juce::MouseCursor makeCursor (const void* gifData, size_t size, int hotSpotX, int hotSpotY)
    {
        auto image = juce::ImageFileFormat::loadFrom (gifData, size);

        if (! image.isValid())
            return juce::MouseCursor::NormalCursor;

        return juce::MouseCursor (image, hotSpotX, hotSpotY);
    }

    ProcessSingleton<MidiToolStatus>& getSingleton()
    {
        // A function-local static is built on first use, and C++ makes that step thread-safe,
        // which getInstance needs because it may be called from any thread.
        static ProcessSingleton<MidiToolStatus> singleton;
        return singleton;
    }
}

//==============================================================================
MidiToolStatus& MidiToolStatus::getInstance()
{
    // The constructor is private, so the object is made by a lambda inside a member function,
    // which has access to it.
    return getSingleton().get ([] { return new MidiToolStatus(); });
}

MidiToolStatus* MidiToolStatus::getInstanceIfExists()
{
    return getSingleton().getIfExists();
}

// Only the guide note choice is read from the user settings; the other values start from the
// defaults in the class.
MidiToolStatus::MidiToolStatus()
    : playGuideNotes (UserSettings::getInstance().getBool ("playMidiGuideNotes", true)),
      pencilCursor (makeCursor (pencilCursorGif, sizeof (pencilCursorGif), 0, 1)),
      eraserCursor (makeCursor (eraserCursorGif, sizeof (eraserCursorGif), 0, 0))
{
}

MidiToolStatus::~MidiToolStatus() = default;

void MidiToolStatus::addListener (Listener* l)
{
    listeners.add (l);   // a ListenerList never holds the same listener twice
}

void MidiToolStatus::removeListener (Listener* l)
{
    listeners.remove (l);
}

void MidiToolStatus::notifyPropertyChanged()
{
    listeners.call ([this] (Listener& l) { l.toolPropertyChanged (*this); });
}

//==============================================================================
void MidiToolStatus::setCurrentTool (MidiTool newTool)
{
    // Picking the current tool again must stop here. Otherwise previousTool would become the same
    // tool, and the one to return to would be lost.
    if (newTool == currentTool)
        return;

    previousTool = currentTool;
    currentTool = newTool;
    // Both tool fields are already updated at this point, so a listener that reads them sees the
    // finished change.
    listeners.call ([this, newTool] (Listener& l) { l.currentToolChanged (*this, newTool); });
}

void MidiToolStatus::setDefaultVelocity (SelectionManager& selectionManager, int newVelocity)
{
    if (newVelocity == defaultVelocity)
        return;

    defaultVelocity = newVelocity;
    // Listeners hear of the new default before the selected notes are changed, and also when there
    // is no selection to change.
    notifyPropertyChanged();

    auto* selection = SelectedMidiEvents::findIn (selectionManager);

    if (selection == nullptr)
        return;

    const auto velocity = juce::jlimit (0, 127, newVelocity);
    auto& undoManager = selection->clip.edit.getUndoManager();

    // Notes that already have the velocity are skipped, so the undo manager is only handed real
    // changes.
    for (auto* note : selection->selectedNotes)
        if (note->getVelocity() != velocity)
            note->setVelocity (velocity, &undoManager);

    selection->changed();
}

void MidiToolStatus::setPlayGuideNotes (bool shouldPlay)
{
    if (shouldPlay == playGuideNotes)
        return;

    playGuideNotes = shouldPlay;
    // Written as "1" or "0", which the constructor reads back with getBool at the next start.
    UserSettings::getInstance().setString ("playMidiGuideNotes", shouldPlay ? "1" : "0");
    notifyPropertyChanged();
}

void MidiToolStatus::takeValuesFromNote (const MidiNote& note)
{
    defaultVelocity = note.getVelocity();
    // Beats become whole ticks: a quarter of a beat gives 0.25 * 960 = 240, and a seventh, 137.14,
    // is rounded to 137.
    defaultNoteLength = juce::roundToInt (note.getLengthBeats() * ticksPerBeat);
    defaultColour = note.getColourIndex();
    lastNoteNumber = note.getNoteNumber();
    // One call covers all four values. The velocity is set directly rather than through
    // setDefaultVelocity, which would also rewrite the selected notes.
    notifyPropertyChanged();
}

void MidiToolStatus::toggleVelocitiesPanel()
{
    showVelocities = ! showVelocities;

    // Only opening this lane closes the other one. Closing it opens nothing, so both flags can be
    // false, but these two toggles never leave both true.
    if (showVelocities)
        showControllers = false;

    notifyPropertyChanged();
}

void MidiToolStatus::toggleControllersPanel()
{
    showControllers = ! showControllers;

    if (showControllers)
        showVelocities = false;

    notifyPropertyChanged();
}

//==============================================================================
juce::String MidiToolStatus::getToolName (MidiTool tool)
{
    switch (tool)
    {
        case MidiTool::selection:   return "selection";
        case MidiTool::pencil:      return "pencil";
        case MidiTool::eraser:      return "eraser";
        case MidiTool::line:        return "line";
    }

    // Reached only by a value outside the four enumerators, which gets an empty name.
    return {};
}

bool MidiToolStatus::getToolForName (const juce::String& name, MidiTool& tool)
{
    // Compares with the names from getToolName, so both directions share one spelling. Case
    // matters, and on failure the caller's tool is left untouched.
    for (auto t : { MidiTool::selection, MidiTool::pencil, MidiTool::eraser, MidiTool::line })
    {
        if (name == getToolName (t))
        {
            tool = t;
            return true;
        }
    }

    return false;
}

// Called on the press and again on the release of a tool key. With the pencil current, pressing
// the eraser key picks the eraser; a release after 800 ms brings the pencil back, while one after
// 300 ms keeps the eraser.
void MidiToolStatus::pickToolFromKey (const juce::String& toolName, bool isKeyDown, int millisecsSinceKeyPressed)
{
    // Has no starting value, so it may be read only after getToolForName has returned true.
    MidiTool tool;

    if (! getToolForName (toolName, tool))
    {
        showBubbleMessageError (TRANS("Unknown MIDI tool"));
        return;
    }

    if (isKeyDown)
    {
        // Cleared before the comparison, so a press that changes no tool does not inherit the flag
        // from an earlier press.
        keyPickedTool = false;

        if (tool == currentTool)
            return;

        setCurrentTool (tool);
        keyPickedTool = true;
        toolPickedByKey = tool;
    }
    else
    {
        // Only the release of the key that picked the tool can return to the one before:
        // holding the key of the tool that was already current changes nothing.
        const bool thisKeyPicked = keyPickedTool && toolPickedByKey == tool;
        // The flag is used up by this release, whether or not the tool goes back.
        keyPickedTool = false;

        // A short press leaves the new tool picked; a held key used it for a moment.
        if (! thisKeyPicked || millisecsSinceKeyPressed <= 500 || previousTool == currentTool)
            return;

        // setCurrentTool swaps the pair: after going back from eraser to pencil, the eraser is the
        // previous tool.
        setCurrentTool (previousTool);
    }

    // Only reached when the tool really changed; the other paths have returned by now.
    showCursorUnderMouse();
}

void MidiToolStatus::showCursorUnderMouse()
{
    // Without a message manager there is no running user interface whose cursor could be
    // refreshed, and asking for the desktop would be wrong.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    source.revealCursor();
    source.forceMouseCursorUpdate();
}

//==============================================================================
void MidiToolStatus::insertStepRest()
{
    auto& status = getInstance();
    auto* strip = MidiEditingStrip::findLastUsed (nullptr);

    if (strip == nullptr || ! strip->isShowingEditors() || ! status.stepEntryEnabled)
        return;

    auto* window = strip->getStripComponent().findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    auto& edit = window->edit;

    // An edit without a transport counts as not playing, so the rest is still inserted.
    if (auto* transport = edit.getTransport(); transport != nullptr && transport->playing)
        return;

    auto& tempo = edit.getTempoSequence();
    auto& viewState = window->viewState;
    // The step is added in beats and then turned back into time, so it follows the tempo. From
    // beat 2, the default 3840 ticks lead to beat 6. The cast matters: 480 / 960 in whole numbers
    // would be 0 instead of half a beat.
    const auto beats = tempo.timeToBeats (viewState.cursorPosition.get())
                         + status.defaultNoteLength / (double) ticksPerBeat;
    viewState.setCursorPosition (tempo.beatsToTime (beats), false);
}

void MidiToolStatus::toggleToolbarAutoShow()
{
    auto& settings = UserSettings::getInstance();
    // A setting that was never stored reads as true, so the first toggle writes "0".
    settings.setString ("autoShowMidiToolbar", settings.getBool ("autoShowMidiToolbar", true) ? "0" : "1");
    MidiPopoutKeyboard::toggleAllToolbars();
}

std::vector<std::pair<std::string, std::function<void()>>> MidiToolStatus::getShortcutsMap()
{
    // The entries that capture this must not be called after the singleton is deleted. Step entry
    // has no setter, so its entry notifies the listeners itself.
    return {
        { "toggleMidiVelocitiesPanel",  [this] { toggleVelocitiesPanel(); } },
        { "toggleMidiControllersPanel", [this] { toggleControllersPanel(); } },
        { "toggleMidiNotePreview",      [this] { setPlayGuideNotes (! playGuideNotes); } },
        { "toggleMidiStepEntry",        [this] { stepEntryEnabled = ! stepEntryEnabled; notifyPropertyChanged(); } },
        { "insertMidiStepRest",         [] { insertStepRest(); } },
        { "toggleMidiToolbarAutoHide",  [] { toggleToolbarAutoShow(); } },
    };
}

std::vector<std::pair<std::string, std::function<void (const juce::String&, bool, int)>>> MidiToolStatus::getVoidStringBoolIntShortcutsMap()
{
    // The arguments reach pickToolFromKey unchanged, so the script has to send both the press and
    // the release for a held key to return to the earlier tool.
    return {
        { "midiTool", [this] (const juce::String& name, bool isKeyDown, int ms) { pickToolFromKey (name, isKeyDown, ms); } },
    };
}
