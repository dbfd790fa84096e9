#pragma once

#include "../quorvelle_JuceHeaders.h"

/*  The engine's call-outs to the application.

    The engine declares these functions and classes; the application defines them
    (Source/misc). Programs that link the engine without the application (the engine's
    own tests and benchmarks) link a small stand-in implementation of this header.
    Plain process-wide values that the engine itself reads (isSecondaryProcess, the
    tempo-remap flags, the MIDI timing flag) are defined by the engine.
*/

namespace quorvelle_engine
{
    class AudioFilter;
    struct AudioFilterCreationInfo;
    class AudioTrack;
    class RackFilterType;
    class Edit;
    class SelectionManager;
    class ThreadPoolJobWithProgress;
    class TransportControl;
}

//==============================================================================
/** True when this process runs as the plug-in scanner, the plug-in thumbnail scanner
    or the sandboxed plug-in host, or when it handed its command line to an instance
    that was already running. The crash report is not written in such a process.
*/
extern std::atomic<bool> isSecondaryProcess;

/** Whether changing the tempo moves audio clips, tempo-following automation, MIDI
    clips and plug-in automation along with it. Read from the application properties by
    loadRemapOnTempoSettings; the edit view toggles them.
*/
extern std::atomic<bool> remapAudioOnTempo;
extern std::atomic<bool> remapAutoTempoOnTempo;
extern std::atomic<bool> remapMidiOnTempo;
extern std::atomic<bool> remapPluginAutomationOnTempo;

/** True when MIDI input keeps the time stamps the MIDI driver gave a message (the
    "alternate timing" option); set by getAlternateTiming and by the MIDI settings page.
*/
extern std::atomic<bool> MidiTimingFlag;

/** The number of transports that are playing or recording: raised by one when a
    transport starts playing or recording, lowered by one for each such start when it
    stops or is destroyed. Readers only test whether it is above 0.
*/
extern std::atomic<int> playingTransportCount;

/** The default pan law of the volume plug-ins that ask for it and of the sampler's voices:
    0 linear, 1 to 4 the sine law with -2.5, -3.0, -4.5 and -6.0 dB at the centre. The
    application sets it from its "panLaw" setting; the audio code only reads it.
*/
extern std::atomic<int> applicationPanLaw;

namespace GlobalFunctions
{
    void saveSettings();

    /** Holder of the application's properties file "Quorvelle.settings".

        Changes reach the disk a few seconds after they are made, on saveSettings and
        when the holder is deleted at shutdown. The file object never saves itself:
        write it through saveSettings, not through juce::PropertiesFile::save.
    */
    class PropsFileHolder
    {
    public:
        static PropsFileHolder& getInstance();

        juce::PropertiesFile& getPropertiesFile();

        /** Closes the current file (after saving it) and opens the given one instead.
            Used at start-up and by tests that want their own file.
        */
        void setFile (const juce::File&);

        /** Saves the file and deletes the holder; the application calls this at shutdown. */
        static void deleteInstance();

    private:
        PropsFileHolder();
        ~PropsFileHolder();

        struct Pimpl;
        std::unique_ptr<Pimpl> pimpl;
        friend struct std::default_delete<PropsFileHolder>;
        friend void saveSettings();
    };

    /** The value stored under the name, as text; the default's text when absent. */
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {});

    /** Stores the value's text under the name (in memory until the file is saved). */
    void setProperty (const juce::String& name, const juce::var& value);

    /** A newly parsed element from the XML text stored under the key, or null when the
        key is absent or its text is not XML.
    */
    std::unique_ptr<juce::XmlElement> getXmlProperty (const juce::String& key);

    /** Stores the element as XML text, or the empty text for null. */
    void setXmlProperty (const juce::String& key, const juce::XmlElement* element);

    /** Writes the properties file now, logging the outcome and the time taken. */
    void saveSettings();

    /** The safe-record window: while a transport records in safe mode, a window that
        says so and whose button is the way to stop the recording. One at a time,
        reachable through a process-wide weak reference. Message thread.
    */
    class SafeRecordDialog
    {
    public:
        /** Shows the window for the transport; nothing when one is showing already. */
        static void show (quorvelle_engine::TransportControl&);

        /** Closes the window when it was shown for this transport. */
        static void close (quorvelle_engine::TransportControl&);

        /** True while the window is showing for this transport. */
        static bool isShowingFor (const quorvelle_engine::TransportControl&);
    };
}

//==============================================================================
/** The per-user store of user-interface preferences, "CurrentUserSettings.qvlsettings". */
class UserSettings
{
public:
    static UserSettings& getInstance();

    juce::var getValue (const juce::String& name, const juce::var& defaultValue = {}) const;
    juce::String getString (const juce::String& name, const juce::String& defaultValue = {}) const;
    bool getBool (const juce::String& name, bool defaultValue) const;
    int getInt (const juce::String& name, int defaultValue) const;
    double getDouble (const juce::String& name, double defaultValue) const;

    void setValue (const juce::String& name, const juce::var& value);
    void setString (const juce::String& name, const juce::String& value);

    /** Stores a copy of the element as the only child of the named setting. */
    void setSettingElement (const juce::String& name, const juce::XmlElement& element);

    /** The element stored under the name, or null. */
    const juce::XmlElement* getSettingElement (const juce::String& name) const;

    /** Removes every setting of that name (compared ignoring case). */
    void removeSetting (const juce::String& name);

    /** Writes the file when there are unsaved changes. */
    void save();

    /** Saves pending changes, then reads the given file instead of the current one.
        Used by tests that want their own file.
    */
    void setFile (const juce::File&);
    juce::File getFile() const;

    /** A deep copy of the whole document (root "USERSETTINGS"). */
    std::unique_ptr<juce::XmlElement> getXml() const;

    /** Replaces the whole document (an imported settings file) and re-reads the cached
        options. A null or wrongly named element gives an empty document.
    */
    void replaceXml (std::unique_ptr<juce::XmlElement>);

    bool needsSaving() const;
    void setNeedsSaving (bool);

    //==============================================================================
    enum PanelPosition { left = 0, right = 1, top = 2 };

    /** The indexes of the view options. */
    enum ViewOption
    {
        waveformsVisible = 0,
        hiResWaveforms,
        clipNamesVisible,
        midiCCVisible,
        canScrollOverMidiClips,
        canScrollOverClips,
        needShiftMouseWheelToScroll,
        timelineScrubbing,
        scrollTracksWhenDragging,
        autoHideNoteAutomation,
        waveformMarkersVisible,
        reservedViewOption,
        autoshowPanels,
        highlightLFODestinations,
        numViewOptions
    };

    /** The cached flag of a view option; an index outside the list reads false. */
    bool getViewOption (int index) const;

    /** Stores the option as "1"/"0" under its name and updates the cached flag. */
    void setViewOption (int index, bool);

    /** Sets the cached panel position and stores "sidePanelPosition" as decimal text;
        values outside the enumeration are stored unchanged.
    */
    void setSidePanelPosition (int);

    /** Re-reads the cached options from the document. */
    void readCachedOptions();

    // Cached options, readable from any thread.
    std::atomic<bool> snapCursor { false };
    std::atomic<bool> snapToNeighbouringClips { false };
    std::atomic<int> sidePanelPosition { left };

    struct Pimpl;

private:
    UserSettings();
    ~UserSettings();
    std::unique_ptr<Pimpl> pimpl;
    friend struct std::default_delete<UserSettings>;
};

//==============================================================================
/** The application's name, a blank and its version text. */
juce::String getApplicationNameAndVersion();

/** The user setting "userName", or the system's full user name when that is empty. */
juce::String getUserName();

/** The application's preferences folder, created when missing. */
juce::File getPreferencesFolder();

/** The application's cache folder, created when missing; a failure is logged and the
    folder is still returned.
*/
juce::File getCacheFolder();

/** Shows an already translated text as an error bubble. Callable from any thread: the
    display is posted to the message thread.
*/
void showBubbleMessageError (const juce::String& text);

/** Shows a modal Yes/No/Cancel question and waits for the answer: 1 for the first
    button, 2 for the second, 0 for cancel or dismissal. Empty button texts read
    "Yes", "No" and "Cancel".
*/
int showYesNoCancelBoxAsync (const juce::String& title, const juce::String& message,
                             const juce::String& button1 = {},
                             const juce::String& button2 = {},
                             const juce::String& button3 = {});

/** Shows a modal question with two buttons and waits for the answer: true for the first
    (OK) button, false for cancel or dismissal. Empty button texts read "OK" and "Cancel".
*/
bool showOkCancelBoxAsync (const juce::String& title, const juce::String& message,
                           const juce::String& okButton = {}, const juce::String& cancelButton = {});

/** Shows an already translated warning in a box with one button, without waiting. */
void showWarningMessageBox (const juce::String& title, const juce::String& message);

/** Shows the menu at the mouse position and waits: the chosen item's id, 0 when it was
    dismissed.
*/
int showPopupMenuAtMouse (const juce::PopupMenu&);

/** Shows the menu attached to the target component (below it, at least minimumWidth
    pixels wide) and waits: the chosen item's id, 0 when it was dismissed.
*/
int showPopupMenuAttachedTo (const juce::PopupMenu&, juce::Component& target, int minimumWidth = 0);

/** Adds the strings to the menu in alphabetical order (ignoring case, numbers by their
    value), each item with the id baseId + the string's index in the array. Defined by
    the engine.
*/
void addSortedItemsToMenu (juce::PopupMenu&, const juce::StringArray&, int baseId);

/** Shows an already translated message in a box with the information icon and one
    "OK" button, without waiting.
*/
void showInformationMessageBox (const juce::String& title, const juce::String& message);

/** Asks for a text in a modal question box (made by the look-and-feel) with one text
    field, "OK" (return key) and "Cancel" (escape key). The field starts with text; on
    OK text receives what the field holds and the answer is true. Texts are already
    translated.
*/
bool askForText (const juce::String& title, const juce::String& message, const juce::String& fieldName,
                 const juce::String& fieldLabel, juce::String& text);

/** Asks the user to pick one of the choices from a combo box (200 by 20 pixels, the first
    one selected) in a modal question box with "OK" (return key) and "Cancel" (escape
    key): the chosen choice's index from 1, or 0 for cancel. Texts are already translated.
*/
int askForChoice (const juce::String& title, const juce::String& message, const juce::StringArray& choices);

/** Asks a modal question about deleting takes: the message, a "Delete Source Files?"
    tick box that starts unticked and the note that other edits of the project lose the
    files too, with "OK" (1) and "Cancel" (2). deleteSourceFiles receives the box's final
    state. Texts are already translated.
*/
int showDeleteFilesQuestion (const juce::String& title, const juce::String& message, bool& deleteSourceFiles);

/** Asks a modal question (question icon) with two buttons and waits for the answer:
    true for the first button, false for the second or when the box is dismissed. Texts
    are already translated.
*/
bool askQuestion (const juce::String& title, const juce::String& message,
                  const juce::String& button1, const juce::String& button2);

/** Asks a modal question (question icon) about laying out several dropped files, with
    the buttons "One track" (0) and "Separate tracks" (1) and a "Snap to BWAV" tick box
    of 200 by 20 pixels that starts unticked; snapToBWav receives the box's final state.
    Closing the box without a button answers 0. Texts are already translated.
*/
int askForMultipleFilePlacement (const juce::String& title, const juce::String& message, bool& snapToBWav);
/** Shows a modal file chooser for a file to save and waits for the answer: the chosen
    file, or no file when the user cancelled. The chooser does not ask about overwriting.
*/
juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                             const juce::String& filePatterns);

/** Asks the user which plug-in to insert and makes it in the edit, without inserting
    it anywhere. Modes: 0 plug-ins of tracks and the master chain (everything), 1 places
    that take only the text plug-in, 2 plug-ins on clips (no instruments, no racks).
    Null when the user chose nothing, the mode is another one or the plug-in could not
    be made. Message thread; runs a modal loop, so hold no locks across it.
*/
juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> showPluginSelectionPopup (int mode, quorvelle_engine::Edit&);

/** The application's part of making plug-ins from their states: for a FILTER state of
    type "PreviewVolume" (compared exactly) the preview volume plug-in of that state's
    "previewIndex"; null for every other type. The edit's plug-in cache asks it about
    states that no built-in type makes.
*/
juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createPreviewVolumeFilter (const quorvelle_engine::AudioFilterCreationInfo&);

/** A new rack type in the edit, made from the rack preset with that number in the
    application's preset library (counted as the plug-in chooser counts them); null when
    the library holds no such preset. Message thread.
*/
juce::ReferenceCountedObjectPtr<quorvelle_engine::RackFilterType> createNewRackFilterState (int presetNumber, quorvelle_engine::Edit&);

/** The edit of the front main window's current tab, else the application's current edit. */
quorvelle_engine::Edit* getActiveEdit();

/** The edit that the window manager holds as the application's current one, or null. */
quorvelle_engine::Edit* getCurrentEdit();

/** The selection manager of the tab selected in the front main window; null when there
    is no front window, no selected tab or the tab has none.
*/
quorvelle_engine::SelectionManager* getCurrentSelectionManager();

/** The selection manager of the open rack editor window that shows the rack type; null
    when no such window is open. Message thread.
*/
quorvelle_engine::SelectionManager* findRackEditorWindowFor (quorvelle_engine::RackFilterType&);

/** Shows an already translated text as a bubble over the front main window's edit tab;
    nothing when its selected tab is no edit tab.
*/
void showClipboardFeedback (const juce::String& text);

/** Marks every level meter's overload indicators for clearing at its next refresh, as
    a click on a meter does.
*/
void resetAllLevelMeterOverloads();

/** When the front main window shows its Projects tab, pastes the clip sets on the
    clipboard into the project that tab's media list shows (which says so when it shows
    none) and returns true; false, doing nothing, on any other tab or without a window.
*/
bool pasteIntoShownProject();

/** The tabs of a main window that showMainScreen brings forward. */
enum class MainScreen { projects, settings, edit };

/** Selects the projects tab, the settings tab, or the tab of the window's own current
    edit, in the front main window; nothing when that screen is already in front.
*/
void showMainScreen (MainScreen);

/** The application property "cpu" (default: the core count), clamped to 1 … the core count. */
int getNumCpusToUse();

/** The location last stored for the purpose under "lastpath_" + key; else the given
    default when there is one, else the user's documents folder.
*/
juce::File getLastUsedPath (const juce::String& key, const juce::File& defaultLocation = {});

/** Remembers the full path of the file or folder under "lastpath_" + key. */
void setLastUsedPath (const juce::String& key, const juce::File&);

/** Reads the four tempo-remap flags from the application properties, once for each
    properties file opened; later calls do nothing until another file is opened.
*/
void loadRemapOnTempoSettings();

/** Once for each properties file opened, sets MidiTimingFlag to the inverse of the
    property "alternateTiming" (default false); every call returns MidiTimingFlag.
*/
bool getAlternateTiming();

/** What the engine asks of one of the application's MIDI editor strips. */
class MidiEditorStrip
{
public:
    virtual ~MidiEditorStrip() = default;

    /** Pastes the notes (and controller events) of the clipboard's "MIDINOTES" entry
        into the strip's clip at the edit cursor. True when the clipboard held such an
        entry, whether or not a note could be added.
    */
    virtual bool pasteFromClipboard() = 0;
};

/** The MIDI editor strip most recently clicked among those showing a clip of the track;
    with no track, among all strips. Null when no such strip exists. Message thread.
*/
MidiEditorStrip* getMidiStripFor (quorvelle_engine::AudioTrack*);

/** A key that was pressed in the window of a plug-in hosted in the plug-in host child,
    given to the application's key mappings as if pressed in one of its own windows;
    true when a command took it. Message thread.
*/
bool keyPressedInHostedPluginWindow (const juce::KeyPress&);

/** A key went down or up in the window of a hosted plug-in: the application's key
    mappings are told; true when they used it. Message thread.
*/
bool keyStateChangedInHostedPluginWindow (bool isKeyDown);

/** Whether the edit of the instance number (Edit::getInstanceNumber) is shown on screen
    in one of the application's main windows. Message thread.
*/
bool isEditShowingOnScreen (int editInstanceNumber);

/** The octave number of MIDI note 60: the user setting "middleC_Octave" (default 4),
    read once and cached.
*/
int getMiddleCOctave();

/** Changes the cached octave number of MIDI note 60 (the MIDI page stores the setting). */
void setMiddleCOctave (int);

/** The user setting "playMidiGuideNotes", default true. */
bool shouldPlayMidiGuideNotes();

//==============================================================================
/** The single bubble message of the application. Callable from any thread: the message
    is posted to the message thread, where it replaces any bubble shown.
*/
class BubbleController
{
public:
    /** Shows the text next to the area of the target (its whole bounds when the area is
        empty). The placement is a set of juce::BubbleComponent::BubblePlacement bits;
        0 keeps the allowed placement as it was. A text that is empty after trimming
        hides the bubble.
    */
    static void showBubbleMessage (const juce::String& text, juce::Component* target,
                                   juce::Rectangle<int> area = {}, int placement = 0);

    struct BubbleMessage;
};

/** Hides the bubble that is showing (posts an empty bubble message). */
void hideBubbleMessage();

/** Runs the job on a thread of its own while a modal progress overlay with a "Cancel"
    button covers the main window (the given window or content, else the front main
    window). Returns true when the job ran to its end, false when it was cancelled; in
    both cases the job's body has returned.
*/
bool runTaskWithProgressBar (juce::Component* windowOrContent,
                             quorvelle_engine::ThreadPoolJobWithProgress& job);
