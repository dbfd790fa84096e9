// The edit's table of MIDI controllers bound to automatable parameters, stored as CONTROLLERMAPPINGS.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>

namespace quorvelle_engine
{

class Edit;
class AudioFilter;
struct ParameterTreeNode;

//==============================================================================
/** Remembers the parameter the user last moved while MIDI learn (or the application's
    parameter-learn window) waits for one.
*/
class ParameterChangeHandler  : public juce::ChangeBroadcaster
{
public:
    /** Off while a tempo change moves automation points. */
    std::atomic<bool> enabled { true };
    /** Counts the parameter-learn windows open on the edit: while any waits for a
        parameter movement, moved parameters are remembered. Each window begins once
        when it opens and ends once when it closes, so closing one leaves the others
        learning.
    */
    void beginParameterLearn() noexcept         { ++parameterLearnHolders; }
    void endParameterLearn() noexcept;
    bool isParameterLearnActive() const noexcept { return parameterLearnHolders.load() > 0; }

    /** A parameter was moved or its curve changed. */
    void parameterChanged (AutomatableParameter&);

    /** Whether a moved parameter is waiting to be taken. */
    bool isParameterPending() const;
    /** The waiting parameter, left in the handler (null when none). */
    AutomatableParameter::Ptr getPendingParameter() const;
    /** Takes the waiting parameter out of the handler (null when none). */
    AutomatableParameter::Ptr takePendingParameter();

    /** Forgets the waiting parameter and waits instead for the next MIDI message to bind
        to a controller action (a MIDI-learn menu choice); tells the listeners.
    */
    void setPendingAction (int actionID);

    /** The controller action waiting for its MIDI message, or -1. */
    int getPendingActionID() const;

    /** Takes the waiting controller action (-1 when none), so that one MIDI message binds
        it once; tells the listeners when there was one. Any thread.
    */
    int takePendingActionID();

    /** The lock that guards the waiting parameter and action. */
    const juce::CriticalSection& getLock() const noexcept   { return lock; }

private:
    juce::CriticalSection lock;
    AutomatableParameter::Ptr pendingParameter;
    int pendingActionID = -1;
    std::atomic<int> parameterLearnHolders { 0 };
};

//==============================================================================
/** Rows of (controller id, MIDI channel, parameter). Controller ids: 0x10000 + n for
    control change n, 0x20000 + number for an NRPN data entry, 0x30000 + number for an
    RPN data entry, 0x40000 for channel pressure, 0 for none.
*/
class ParameterControlMappings  : public juce::ChangeBroadcaster,
                                  private juce::AsyncUpdater
{
public:
    explicit ParameterControlMappings (Edit&);
    ~ParameterControlMappings() override;

    /** Replaces the table from a CONTROLLERMAPPINGS tree: a MAP whose parameter is not
        found (by full name and, unless it is the master volume or pan, owner id) is
        dropped, as is one with controller id 0.
    */
    void loadFrom (const juce::ValueTree&);

    /** Rewrites a CONTROLLERMAPPINGS tree (without undo) from the rows that have both a
        parameter and a controller.
    */
    void saveTo (juce::ValueTree&);

    /** Finds again, by stored full name, the parameters of rows whose parameter object
        is gone from the edit.
    */
    void relinkParameters();

    /** One incoming controller value (0..1): moves every mapped parameter of that
        controller and channel, or, while learning, only remembers the controller.
    */
    void sendChange (int controllerID, int channel, float value);

    /** Starts learning a row (the row count names the empty row at the end). */
    void setLearningRow (int row);
    int getLearningRow() const noexcept                 { return learnRow; }

    /** Writes the last controller into the learnt row; ends learning unless asked to
        keep on.
    */
    void setLearntParam (bool keepLearning);

    void removeMapping (int row);

    /** Shows the mappings in a dialog made from the options and waits until it closes:
        first ends any learning (no row learns, the last controller is forgotten, the
        listeners are told) and finds again the parameters of rows whose parameter has
        gone; the dialog is run modally by the function given (it is put on the desktop
        only where there is a display); afterwards tells the listeners again and writes a
        controller moved for a row still learning into it, ending the learning
        (setLearntParam with false).
    */
    void showMappingsEditor (juce::DialogWindow::LaunchOptions&,
                             const std::function<int (juce::Component&)>& runModally);

    struct Mapping
    {
        AutomatableParameter::Ptr parameter;
        int controllerID = 0, channel = 0;
    };

    /** The row's values; null, 0, 0 out of range. */
    Mapping getMapping (int row) const;
    int getNumMappings() const;

    /** The texts of a row in the mappings window: controller, then parameter. */
    std::pair<juce::String, juce::String> getRowText (int row) const;

    //==============================================================================
    /** The stored mapping presets ("FilterControlMappingPresets" of the user settings),
        newest first: each a preset name and the name of the plug-in it was saved from.
    */
    static juce::Array<std::pair<juce::String, juce::String>> getPresets();

    /** Stores the mapping of every row that has a parameter under a name, for plug-ins
        named like the given one; a preset of the same name is replaced and the new one
        goes first. A blank name stores nothing; answers whether it stored.
    */
    bool savePreset (const juce::String& presetName, AudioFilter& savedFrom);

    /** Appends one row per mapping of the stored preset at the index, bound to the
        plug-in's parameter of the stored id (none when it has no such parameter).
    */
    void applyPreset (int presetIndex, AudioFilter& target);

    /** The plug-ins of the edit that a stored preset can be applied to (those named as
        the one it was saved from).
    */
    juce::Array<AudioFilter*> getPluginsForPreset (int presetIndex) const;

    /** Removes the stored preset at the index. */
    static void deletePreset (int presetIndex);

    /** Writes parameters into consecutive rows from a row on, appending rows as needed;
        the rows keep their controllers.
    */
    void setParametersFromRow (int row, const juce::Array<AutomatableParameter*>&);

    //==============================================================================
    /** Ids of the row menu's choices. The preset choices are their range's base plus a
        position; parameter items are numbered above every preset range.
    */
    enum RowMenuIDs
    {
        savePresetBaseID     = 50000,
        loadPresetBaseID     = 60000,
        deletePresetBaseID   = 70000,
        presetRangeSize      = 1000,
        firstParameterItemID = 71000
    };

    /** A parameter that a menu item (a parameter, or an "Add all parameters") names. */
    struct MenuEntry
    {
        AutomatableParameter::Ptr parameter;
        int itemID = 0;
    };

    /** The menu of a row's parameter half, with what its ids stand for. */
    struct RowMenu
    {
        juce::PopupMenu menu;
        juce::Array<MenuEntry> entries;
        juce::Array<AudioFilter*> savePresetPlugins;   // in the order of "Save preset"
    };

    /** The presets, the master, rack and track plug-ins and their parameters. */
    RowMenu buildMenu();

    /** Adds one level of a parameter tree: an item per parameter (disabled when it is not
        active), a sub-menu per group with its own "Add all parameters". Every item takes
        the next number of the counter; each active parameter adds an entry for its item
        and, when addAllID is not 0, one for the enclosing "Add all parameters".
    */
    static void addParameterTreeToMenu (const ParameterTreeNode&, juce::PopupMenu&, juce::Array<MenuEntry>&,
                                        int& itemCounter, int addAllID);

    /** A menu of 202 or more items (separators not counted) loses its first item, and a
        separator that would then end it.
    */
    static void removeFirstItemOfLongMenu (juce::PopupMenu&);

    /** Shows the row's menu at the mouse and carries out the choice: a preset saved,
        loaded or deleted, or the chosen parameters written into the rows from this one.
    */
    void showMappingsListForRow (int row);

    /** The name of a plug-in in menus: its track's name, " >> " and its own, or its own
        name alone when it is on no track.
    */
    juce::String getPluginMenuName (AudioFilter&) const;

    /** The display name of a controller id on a channel. */
    static juce::String getControllerName (int controllerID, int channel);

    int getLastControllerID() const noexcept            { return lastControllerID; }
    int getLastControllerChannel() const noexcept       { return lastControllerChannel; }
    float getLastControllerValue() const noexcept       { return lastControllerValue; }

    /** Whether the edit is the application's current one; MIDI learn only captures for
        that edit's table. The application assigns it at start-up; while it is empty
        (programs without the application) every edit counts as current.
    */
    static std::function<bool (const Edit&)> isCurrentEdit;

    /** The edit's record of the last parameter moved, which MIDI learn binds. */
    ParameterChangeHandler& getChangeHandler() noexcept  { return changeHandler; }

    juce::CriticalSection lock;

private:
    Edit& edit;
    juce::Array<int> controllerIDs, channels;
    juce::ReferenceCountedArray<AutomatableParameter> parameters;
    juce::StringArray parameterFullNames;
    int lastControllerID = 0, lastControllerChannel = 0;
    float lastControllerValue = 0.0f;
    int learnRow = -1;
    ParameterChangeHandler changeHandler;

    bool isLearning() const;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (ParameterControlMappings)
};

} // namespace quorvelle_engine
